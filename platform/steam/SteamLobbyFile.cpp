#include "platform/steam/SteamLobbyFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace SteamStandIn {

namespace {

constexpr char kLobbyFileHeader[] = "vantile-steam-lobby 2";
constexpr char kLobbyFileFirstHeader[] = "vantile-steam-lobby 1";
constexpr char kLobbyFileSuffix[] = ".lobby";

// A decimal number of at most 20 digits that fits `limit`; no sign, no
// blank, no leading zero (so that each number has one spelling).
bool LobbyParseNumber(std::string const &text, uint64_t limit, uint64_t &value)
{
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0'))
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        uint64_t const digit = uint64_t(c - '0');
        if (digit > limit || result > (limit - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

// Splits off the first blank-separated word; the rest follows the one
// blank after it.
std::string LobbyTakeWord(std::string &rest)
{
    size_t const blank = rest.find(' ');
    std::string word = rest.substr(0, blank);
    rest = blank == std::string::npos ? std::string() : rest.substr(blank + 1);
    return word;
}

struct LobbyFileReader
{
    LobbyRecord &lobby;
    std::string &error;
    bool bID = false, bOwner = false, bType = false, bJoinable = false, bMax = false, bJoins = false,
         bServer = false;

    // A problem of a line, or of the whole file (line 0).
    bool Fail(std::string const &problem, size_t line)
    {
        error = line != 0 ? "line " + std::to_string(line) + ": " + problem : problem;
        return false;
    }

    bool Number(std::string &rest, uint64_t limit, uint64_t &value, char const *what, size_t line)
    {
        if (!LobbyParseNumber(LobbyTakeWord(rest), limit, value))
            return Fail(std::string("bad ") + what, line);
        return true;
    }

    bool Once(bool &seen, char const *keyword, size_t line)
    {
        if (seen)
            return Fail(std::string("a second ") + keyword, line);
        seen = true;
        return true;
    }

    bool Data(std::map<std::string, std::string> &data, std::string rest, size_t line)
    {
        // The value follows one blank after the key, even when it is empty:
        // the file is written that way.
        if (rest.find(' ') == std::string::npos)
            return Fail("data without a value", line);
        std::string const key = LobbyTakeWord(rest);
        if (!IsValidLobbyKey(key))
            return Fail("bad data key", line);
        if (!IsValidLobbyText(rest, kLobbyMaxValueLength))
            return Fail("bad data value", line);
        if (data.count(key) != 0)
            return Fail("data key " + key + " given twice", line);
        if (data.size() >= kLobbyMaxDataEntries)
            return Fail("too many data entries", line);
        data[key] = rest;
        return true;
    }

    bool Member(std::string rest, size_t line)
    {
        uint64_t id = 0, process = 0, join = 0;
        if (!Number(rest, UINT64_MAX, id, "member id", line) ||
            !Number(rest, INT_MAX, process, "process id", line))
            return false;
        // The name follows one blank after the join number, even when empty.
        if (rest.find(' ') == std::string::npos)
            return Fail("member without a name", line);
        if (!Number(rest, UINT64_MAX, join, "join number", line))
            return false;
        if (id == 0 || process == 0)
            return Fail("member id or process id 0", line);
        if (!bJoins)
            return Fail("member before the joins record", line);
        if (join == 0 || join > lobby.iJoins)
            return Fail("join number not within the lobby's joins", line);
        for (LobbyMember const &other : lobby.aMembers)
            if (other.iJoin == join)
                return Fail("join number given twice", line);
        if (!IsValidLobbyText(rest, kLobbyMaxNameLength))
            return Fail("bad member name", line);
        if (lobby.FindMember(id) != nullptr)
            return Fail("member listed twice", line);
        if (lobby.aMembers.size() >= size_t(kLobbyMaxMembers))
            return Fail("too many members", line);
        lobby.aMembers.push_back({id, int(process), rest, {}, join});
        return true;
    }

    bool MemberData(std::string rest, size_t line)
    {
        uint64_t id = 0;
        if (!Number(rest, UINT64_MAX, id, "member id", line))
            return false;
        LobbyMember *member = lobby.FindMember(id);
        if (member == nullptr)
            return Fail("member data of no listed member", line);
        return Data(member->mData, rest, line);
    }

    bool Line(std::string rest, size_t line)
    {
        std::string const keyword = LobbyTakeWord(rest);
        bool const textual = keyword == "member" || keyword == "memberdata" || keyword == "data";
        // Names and values may end in blanks; numbers may not.
        if (!textual && !rest.empty() && rest.back() == ' ')
            return Fail("trailing text", line);
        uint64_t value = 0, port = 0;
        if (keyword == "id") {
            if (!Once(bID, "id", line) || !Number(rest, UINT64_MAX, lobby.iLobbyID, "lobby id", line))
                return false;
            if (lobby.iLobbyID == 0)
                return Fail("lobby id 0", line);
        } else if (keyword == "owner") {
            if (!Once(bOwner, "owner", line) || !Number(rest, UINT64_MAX, lobby.iOwner, "owner id", line))
                return false;
        } else if (keyword == "type") {
            if (!Once(bType, "type", line) || !Number(rest, 3, value, "lobby type", line))
                return false;
            lobby.iType = int(value);
        } else if (keyword == "joinable") {
            if (!Once(bJoinable, "joinable", line) || !Number(rest, 1, value, "joinable flag", line))
                return false;
            lobby.bJoinable = value != 0;
        } else if (keyword == "max") {
            if (!Once(bMax, "max", line) || !Number(rest, kLobbyMaxMembers, value, "member limit", line))
                return false;
            if (value == 0)
                return Fail("member limit 0", line);
            lobby.iMaxMembers = int(value);
        } else if (keyword == "joins") {
            if (!Once(bJoins, "joins", line) || !Number(rest, UINT64_MAX, lobby.iJoins, "joins", line))
                return false;
        } else if (keyword == "server") {
            if (!Once(bServer, "server", line) || !Number(rest, UINT32_MAX, value, "server address", line) ||
                !Number(rest, UINT16_MAX, port, "server port", line) ||
                !Number(rest, UINT64_MAX, lobby.iServerID, "server id", line))
                return false;
            lobby.iServerIP = uint32_t(value);
            lobby.iServerPort = uint16_t(port);
        } else if (keyword == "member") {
            return Member(rest, line);
        } else if (keyword == "memberdata") {
            return MemberData(rest, line);
        } else if (keyword == "data") {
            return Data(lobby.mData, rest, line);
        } else {
            return Fail("unknown record \"" + keyword.substr(0, 32) + "\"", line);
        }
        return rest.empty() || Fail("trailing text", line);
    }

    bool Finish()
    {
        if (!bID || !bOwner || !bType || !bJoinable || !bMax || !bJoins)
            return Fail("a required record (id, owner, type, joinable, max, joins) is missing", 0);
        if (lobby.aMembers.empty())
            return Fail("no member", 0);
        if (lobby.FindMember(lobby.iOwner) == nullptr)
            return Fail("the owner is not a member", 0);
        if (lobby.aMembers.size() > size_t(lobby.iMaxMembers))
            return Fail("more members than the limit", 0);
        return true;
    }
};

} // namespace

void LobbyRecord::Join(LobbyMember member)
{
    member.iJoin = ++iJoins;
    aMembers.push_back(std::move(member));
}

LobbyMember *LobbyRecord::FindMember(uint64_t steamID)
{
    for (LobbyMember &member : aMembers)
        if (member.iSteamID == steamID)
            return &member;
    return nullptr;
}

LobbyMember const *LobbyRecord::FindMember(uint64_t steamID) const
{
    return const_cast<LobbyRecord *>(this)->FindMember(steamID);
}

bool LobbyRecord::operator==(LobbyRecord const &other) const
{
    return FormatLobbyFile(*this) == FormatLobbyFile(other);
}

bool IsValidLobbyKey(std::string const &key)
{
    if (key.empty() || key.size() > kLobbyMaxKeyLength)
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c != 0x7f; });
}

bool IsValidLobbyText(std::string const &text, size_t limit)
{
    if (text.size() > limit)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c < 0 || c >= ' ') && c != 0x7f; });
}

bool ParseLobbyFileName(std::string const &name, uint64_t &lobbyID)
{
    size_t const suffix = sizeof(kLobbyFileSuffix) - 1;
    if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kLobbyFileSuffix) != 0)
        return false;
    uint64_t id = 0;
    if (!LobbyParseNumber(name.substr(0, name.size() - suffix), UINT64_MAX, id) || id == 0)
        return false;
    lobbyID = id;
    return true;
}

bool ParseLobbyFile(std::string const &text, LobbyRecord &lobby, std::string &error)
{
    lobby = LobbyRecord();
    if (text.size() > kLobbyMaxFileSize) {
        error = "larger than " + std::to_string(kLobbyMaxFileSize) + " bytes";
        return false;
    }
    LobbyFileReader reader{lobby, error};
    size_t start = 0;
    size_t line = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return reader.Fail("the last line has no end", line + 1);
        std::string const content = text.substr(start, end - start);
        start = end + 1;
        ++line;
        if (line == 1) {
            if (content == kLobbyFileFirstHeader)
                return reader.Fail("a lobby file of the first format, without join numbers", line);
            if (content != kLobbyFileHeader)
                return reader.Fail("not a lobby file", line);
            continue;
        }
        if (!reader.Line(content, line))
            return false;
    }
    if (line == 0)
        return reader.Fail("empty", 0);
    return reader.Finish();
}

std::string FormatLobbyFile(LobbyRecord const &lobby)
{
    std::string text = std::string(kLobbyFileHeader) + "\n";
    text += "id " + std::to_string(lobby.iLobbyID) + "\n";
    text += "owner " + std::to_string(lobby.iOwner) + "\n";
    text += "type " + std::to_string(lobby.iType) + "\n";
    text += "joinable " + std::string(lobby.bJoinable ? "1" : "0") + "\n";
    text += "max " + std::to_string(lobby.iMaxMembers) + "\n";
    text += "joins " + std::to_string(lobby.iJoins) + "\n";
    if (lobby.iServerIP != 0 || lobby.iServerPort != 0 || lobby.iServerID != 0)
        text += "server " + std::to_string(lobby.iServerIP) + " " + std::to_string(lobby.iServerPort) + " " +
                std::to_string(lobby.iServerID) + "\n";
    for (LobbyMember const &member : lobby.aMembers)
        text += "member " + std::to_string(member.iSteamID) + " " + std::to_string(member.iProcess) + " " +
                std::to_string(member.iJoin) + " " + member.sName + "\n";
    for (LobbyMember const &member : lobby.aMembers)
        for (auto const &entry : member.mData)
            text += "memberdata " + std::to_string(member.iSteamID) + " " + entry.first + " " + entry.second +
                    "\n";
    for (auto const &entry : lobby.mData)
        text += "data " + entry.first + " " + entry.second + "\n";
    return text;
}

} // namespace SteamStandIn
