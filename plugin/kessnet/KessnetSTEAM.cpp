/*
 * Implements the online service on Steam and maps 64-bit Steam ids to small user ids. The
 * constructor starts the API, adds the null entry and then the local user; later identities are
 * appended by GetUserID. A user id is an index into aUsers, so entries must keep their places.
 */
#include "plugin/kessnet/KessnetSTEAM.h"

#include "platform/steam/SteamAPI.h"
#include "plugin/core/Log.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char kRegion[] = "eu";
// Steam's notification pop-ups go to the top right corner.
constexpr int kNotificationTopRight = 1;

unsigned char gUserIDData[8];

} // namespace

KessnetSTEAM::KessnetSTEAM()
{
    // The null id comes first whatever happens next: no identity met later
    // may get the invalid id 0.
    aUsers.push_back({0, "NULL_ID"});
    if (!SteamAPI_Init()) {
        LogMessage("SteamAPI_Init() failed");
        SteamAPI_Shutdown();
        return;
    }
    SteamClient()->SetWarningMessageHook(&KessnetSTEAM::WarningHook);
    SteamUtils()->SetOverlayNotificationPosition(kNotificationTopRight);
    // With the null entry in place, a local user with a non-zero Steam id gets user id 1.
    iMyID = GetUserID(SteamUser()->GetSteamID());
    sMyName = SteamFriends()->GetPersonaName();
    iStatus = kConnected;
}

KessnetSTEAM::~KessnetSTEAM() { SteamAPI_Shutdown(); }

void KessnetSTEAM::WarningHook(int severity, char const *text)
{
    if (severity > 0)
        LogMessage("STEAM ERROR: %s", text);
    else
        LogMessage("STEAM INFO: %s", text);
}

void KessnetSTEAM::Init() { sRegion = kRegion; }

void KessnetSTEAM::Update() { SteamAPI_RunCallbacks(); }

void KessnetSTEAM::Connect() { iConnectionStatus = kDisconnected; }

// Searches the table and appends only when nothing matches. Steam id 0 finds entry 0, so it never
// gets a second entry.
uint32_t KessnetSTEAM::GetUserID(uint64_t steamID)
{
    for (size_t i = 0; i < aUsers.size(); ++i)
        if (aUsers[i].iSteamID == steamID)
            return static_cast<uint32_t>(i);
    UserEntry entry{steamID, {}};
    // The text is the low 32 bits in decimal, at most 10 digits and the terminator, which fits the
    // 16 bytes. 0x0110000100000005 gives "5".
    snprintf(entry.aText, sizeof(entry.aText), "%u", static_cast<unsigned int>(steamID & 0xffffffffu));
    aUsers.push_back(entry);
    return static_cast<uint32_t>(aUsers.size() - 1);
}

// The text lies inside the table, so the pointer holds only until the next entry is added.
char const *KessnetSTEAM::GetUserIDString(uint32_t userID)
{
    return userID < aUsers.size() ? aUsers[userID].aText : "INVALID_ID";
}

unsigned char const *KessnetSTEAM::GetUserIDData(uint32_t userID)
{
    uint64_t const steamID = userID < aUsers.size() ? aUsers[userID].iSteamID : 0;
    memcpy(gUserIDData, &steamID, sizeof(gUserIDData));
    return gUserIDData;
}

void KessnetSTEAM::GetUserIDFromData(uint32_t &userID, void const *data)
{
    if (data == nullptr) {
        userID = 0;
        return;
    }
    uint64_t steamID = 0;
    memcpy(&steamID, data, sizeof(steamID));
    userID = GetUserID(steamID);
}

uint32_t KessnetSTEAM::FindUserIDFromData(void const *data)
{
    if (data == nullptr)
        return 0;
    uint64_t steamID = 0;
    memcpy(&steamID, data, sizeof(steamID));
    // Starts at 1 because 0, the null entry's index, already means not found.
    for (size_t i = 1; i < aUsers.size(); ++i)
        if (aUsers[i].iSteamID == steamID)
            return static_cast<uint32_t>(i);
    return 0;
}

void KessnetSTEAM::GetUserName(std::string &name, uint32_t userID)
{
    uint64_t const steamID = userID < aUsers.size() ? aUsers[userID].iSteamID : 0;
    ISteamFriends *friends = SteamFriends();
    name = friends != nullptr ? friends->GetFriendPersonaName(steamID) : "";
}
