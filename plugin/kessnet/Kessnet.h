#pragma once

// The plug-in's online service: starts and stops the platform's online API,
// knows the local user's name and id, and maps the platform's user
// identities to the small user ids (unsigned 32-bit, 0 the null id) that
// scripts and the network code use. It exists while a game runs (gKessnet):
// created second, destroyed last.

#include <cstdint>
#include <string>

class Kessnet
{
public:
    // Status values (the kessnet package's constants).
    static constexpr int kConnecting = 0;
    static constexpr int kConnected = 1;
    static constexpr int kDisconnected = 2;
    static constexpr int kSignedIn = 5;

    virtual ~Kessnet();
    virtual void Init() = 0;
    // Runs the platform's callbacks; once a frame and while the job thread
    // stops.
    virtual void Update() = 0;
    virtual void Connect() = 0;
    virtual int GetNetStatus() = 0;
    virtual bool IsOnlineParentalAllowed() = 0;
    virtual bool IsOnlineChatAllowed() = 0;
    virtual void OnPlatformData(void const *data, int size) = 0;
    virtual char const *GetUserIDString(uint32_t userID) = 0;
    // The size in bytes of a user's identity on the wire.
    virtual int GetUserIDSize() = 0;
    // The identity bytes of the user id, in one buffer that the next call
    // overwrites.
    virtual unsigned char const *GetUserIDData(uint32_t userID) = 0;
    // The user id of the identity bytes, added when new; 0 for null bytes.
    // For identities the platform gives (room members, leaderboard entries).
    virtual void GetUserIDFromData(uint32_t &userID, void const *data) = 0;
    // The user id of identity bytes a peer sent: a user already met, else 0.
    // Never adds one, so that peers cannot grow the table.
    virtual uint32_t FindUserIDFromData(void const *data) = 0;
    virtual void GetUserName(std::string &name, uint32_t userID) = 0;

    int GetStatus() const { return iStatus; }
    int GetConnectionStatus() const { return iConnectionStatus; }
    uint32_t GetMyID() const { return iMyID; }
    std::string const &GetMyName() const { return sMyName; }
    std::string const &GetRegion() const { return sRegion; }

protected:
    Kessnet();

    int iStatus = kDisconnected;
    int iConnectionStatus = kDisconnected;
    uint32_t iMyID = 0;
    std::string sMyName;
    std::string sRegion;
};

extern Kessnet *gKessnet;
