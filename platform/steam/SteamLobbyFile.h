#pragma once

// One lobby of the Steam stand-in as it is kept on disk, shared by the
// processes of one machine: "<lobby id>.lobby" in the application's
// "lobbies" folder. The file is text, one record a line:
//
//   vantile-steam-lobby 2
//   id <lobby id>
//   owner <user id>
//   type <0 private, 1 friends only, 2 public, 3 invisible>
//   joinable <0 or 1>
//   max <member limit, 1 to 250>
//   joins <the join number of the last member entry made, 0 before any>
//   server <IPv4 address as a number> <port> <server id>   (optional)
//   member <user id> <process id> <join number> <name>    (one a member)
//   memberdata <user id> <key> <value>                    (after the member)
//   data <key> <value>
//
// Ids and numbers are decimal. A name or value runs to the end of its line
// and may be empty. Each entry a member makes by joining gets the next join
// number (1, 2, ...), never given again in that lobby: a member who left and
// joined again between two looks at the file is told apart from the entry
// seen before. Another process may have written anything into the folder,
// so the reader refuses any file that breaks these rules, naming the
// problem; a file of the first format, which had no join numbers, is
// refused as such (the processes that share the folder are of one build).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace SteamStandIn {

constexpr int kLobbyMaxMembers = 250;
constexpr size_t kLobbyMaxKeyLength = 255;
constexpr size_t kLobbyMaxValueLength = 8192;
constexpr size_t kLobbyMaxNameLength = 128;
constexpr size_t kLobbyMaxDataEntries = 256;
constexpr size_t kLobbyMaxFileSize = 1 << 20;

struct LobbyMember
{
    uint64_t iSteamID = 0;
    int iProcess = 0;
    std::string sName;
    std::map<std::string, std::string> mData;
    uint64_t iJoin = 0; // the entry's join number; 0 until Join gives it one
};

struct LobbyRecord
{
    uint64_t iLobbyID = 0;
    uint64_t iOwner = 0;
    int iType = 0;
    bool bJoinable = true;
    int iMaxMembers = 0;
    uint64_t iJoins = 0; // the join number of the last member entry made
    uint32_t iServerIP = 0;
    uint16_t iServerPort = 0;
    uint64_t iServerID = 0;
    std::vector<LobbyMember> aMembers;
    std::map<std::string, std::string> mData;

    // Adds a member's entry with the next join number.
    void Join(LobbyMember member);
    LobbyMember *FindMember(uint64_t steamID);
    LobbyMember const *FindMember(uint64_t steamID) const;
    bool operator==(LobbyRecord const &other) const;
};

// A key: 1 to 255 printable characters, no blank.
bool IsValidLobbyKey(std::string const &key);
// A value or name of at most `limit` characters, none a control character.
bool IsValidLobbyText(std::string const &text, size_t limit);
// "<decimal id>.lobby" with a non-zero id that fits 64 bits; its id.
bool ParseLobbyFileName(std::string const &name, uint64_t &lobbyID);

// Reads a lobby file's text; false with `error` naming the first problem.
bool ParseLobbyFile(std::string const &text, LobbyRecord &lobby, std::string &error);
// The file's text of a lobby (which ParseLobbyFile reads back the same).
std::string FormatLobbyFile(LobbyRecord const &lobby);

} // namespace SteamStandIn
