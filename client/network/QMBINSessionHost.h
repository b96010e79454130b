#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "kernel/CommandBuffer.h"

#include <cstdint>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::CommandBuffer;
using Tovarin::EngineCore::String;

// What the QMBIN connections need of the running game and of the client's
// network state: the game's users (local and remote), its network key, the
// session's user-ID counter, delivery of received AI messages and the
// server and session statuses scripts see. The client game session provides
// it; every call is made on the window thread.
class QMBINSessionHost
{
public:
    struct LocalUser
    {
        uint32_t iUserID = 0;
        uint32_t iSceneID = 0;
    };

    virtual ~QMBINSessionHost() = default;

    virtual bool HasGame() const = 0;
    // The game's network identifier, or a value derived from its name.
    virtual uint32_t GetGameNetworkKey() const = 0;
    virtual uint32_t GetCurrentUserID() const = 0;
    virtual void GetLocalUsers(Array<LocalUser> &users) const = 0;
    virtual bool IsLocalUser(uint32_t userID) const = 0;
    virtual bool IsRemoteUser(uint32_t userID) const = 0;
    virtual void AddOrUpdateRemoteUser(uint32_t userID, uint32_t sceneID) = 0;
    virtual void RemoveRemoteUser(uint32_t userID) = 0;
    virtual void RemoveAllRemoteUsers() = 0;
    // A local user takes the identifier the server handed out.
    virtual void ChangeLocalUserID(uint32_t oldID, uint32_t newID) = 0;
    // The next identifier of the session's counter (starts at 5, raised
    // before each assignment).
    virtual uint32_t NextSessionUserID() = 0;
    virtual void SetUserDiffusionList(uint32_t userID, Array<uint32_t> const &users) = 0;
    // The users a user's voice goes to; false for an unknown user.
    virtual bool GetUserDiffusionList(uint32_t userID, Array<uint32_t> &users) const = 0;
    // Plays voice samples received from a user (format: channel count in
    // the high 16 bits, sample rate in the low 16 bits), panned from the
    // user's sound source as the sound device does it.
    virtual void PlayVoice(uint32_t userID, uint32_t format, unsigned char const *samples,
                           uint32_t count) = 0;
    // Records of the message manager's format, checked already.
    virtual void DeliverAIMessages(CommandBuffer const &records) = 0;

    // Network state shown to scripts (client side and the kernel's copy).
    virtual String GetCurrentSessionName() const = 0;
    // Whether a server and a session were chosen (their keys are set).
    virtual bool HasCurrentServer() const = 0;
    virtual bool HasCurrentSession() const = 0;
    virtual int32_t GetSessionStatus() const = 0;
    virtual void SetServerStatus(int32_t status) = 0;
    virtual void SetSessionStatus(int32_t status) = 0;
    // A server known under `address` with the session "Default"; both keys
    // become current (0 and empty clear them).
    virtual void SetCurrentServer(String const &address, uint32_t serverKey, uint32_t sessionKey) = 0;
    virtual void SetSessionList(Array<String> const &names, Array<uint32_t> const &userCounts) = 0;
    virtual void SetPing(float seconds) = 0;
    // Local network search: its status (0 none, 1 pending, 3 finished) and
    // a server found at `address` (its key is the CRC-32 of the address).
    virtual void SetSearchStatus(int32_t status) = 0;
    virtual void AddKnownServer(String const &address, int32_t port, uint32_t serverKey) = 0;
};

} // namespace Tovarin::ClientCore
