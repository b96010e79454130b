// The Steam stand-in's lobby file, which any process of the machine may
// have written: the reader either refuses it with a message or gives a
// lobby of a known type whose members are within its limit, whose owner is a member, whose
// member entries have join numbers of their own no later than the lobby's last, and
// which it writes back into text that reads again as the same lobby and
// writes back the same again. (A file need not be written back byte for
// byte: data records may come in any order, and are written in key order.)
//
// Input: the file's text.

#include "platform/steam/SteamLobbyFile.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

void SteamLobbyFuzzCheck(bool condition)
{
    if (!condition)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    std::string const text(reinterpret_cast<char const *>(data), size);
    SteamStandIn::LobbyRecord lobby;
    std::string error;
    if (!SteamStandIn::ParseLobbyFile(text, lobby, error)) {
        SteamLobbyFuzzCheck(!error.empty());
        return 0;
    }
    SteamLobbyFuzzCheck(lobby.iType >= 0 && lobby.iType <= 3);
    SteamLobbyFuzzCheck(lobby.iLobbyID != 0 && lobby.iMaxMembers >= 1 &&
                        lobby.iMaxMembers <= SteamStandIn::kLobbyMaxMembers);
    SteamLobbyFuzzCheck(!lobby.aMembers.empty() && lobby.aMembers.size() <= size_t(lobby.iMaxMembers));
    SteamLobbyFuzzCheck(lobby.FindMember(lobby.iOwner) != nullptr);
    std::set<uint64_t> joins;
    for (SteamStandIn::LobbyMember const &member : lobby.aMembers)
        SteamLobbyFuzzCheck(member.iJoin >= 1 && member.iJoin <= lobby.iJoins &&
                            joins.insert(member.iJoin).second);
    std::string const again = SteamStandIn::FormatLobbyFile(lobby);
    SteamStandIn::LobbyRecord reread;
    SteamLobbyFuzzCheck(SteamStandIn::ParseLobbyFile(again, reread, error));
    SteamLobbyFuzzCheck(reread == lobby);
    SteamLobbyFuzzCheck(SteamStandIn::FormatLobbyFile(reread) == again);
    return 0;
}
