#pragma once

// The online service over the Steam API. A user id is an index into its id
// table; entry 0 is the Steam id 0, "NULL_ID", also when the Steam API did
// not start. Entries are added only for identities the platform gives
// (the local user, room members, leaderboard entries), never for what a
// peer sends, and are never removed while the service lives.

#include "plugin/kessnet/Kessnet.h"

#include <vector>

class KessnetSTEAM : public Kessnet
{
public:
    // Starts the Steam API; on failure the service stays disconnected.
    KessnetSTEAM();
    // Shuts the Steam API down.
    ~KessnetSTEAM() override;

    void Init() override;
    void Update() override;
    void Connect() override;
    int GetNetStatus() override { return iStatus; }
    bool IsOnlineParentalAllowed() override { return true; }
    bool IsOnlineChatAllowed() override { return true; }
    void OnPlatformData(void const *, int) override {}
    char const *GetUserIDString(uint32_t userID) override;
    int GetUserIDSize() override { return kUserIDSize; }
    unsigned char const *GetUserIDData(uint32_t userID) override;
    void GetUserIDFromData(uint32_t &userID, void const *data) override;
    uint32_t FindUserIDFromData(void const *data) override;
    void GetUserName(std::string &name, uint32_t userID) override;

    // The user id of a Steam id, added to the table when new.
    uint32_t GetUserID(uint64_t steamID);
    uint32_t GetUserIDCount() const { return static_cast<uint32_t>(aUsers.size()); }

private:
    static constexpr int kUserIDSize = 8;

    struct UserEntry
    {
        uint64_t iSteamID;
        char aText[16];
    };

    static void WarningHook(int severity, char const *text);

    std::vector<UserEntry> aUsers;
};
