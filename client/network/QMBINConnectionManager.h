#pragma once

#include "client/network/QMBINSessionHost.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::IntegerHashTable;
using Tovarin::EngineCore::StringHashTable;
using Tovarin::EngineCore::Thread;
using Tovarin::EngineCore::Timer;

class ClientNetLink;
class QMBINRequest;

// The QMBIN connections of one player client. Its network thread (started
// on demand, ending by itself when idle) connects, reads, writes, keeps
// connections alive and, in server mode, accepts clients; its window-thread
// step hands received data to the game. It maps users to connections and,
// as a server, keeps one session, "Default".
//
// The network thread never touches game data: the window thread publishes
// a snapshot (local users with their scenes, the game key, the session
// name) under the connections lock each step, and frames built on the
// network thread read only that.
class QMBINConnectionManager : public Thread
{
public:
    static constexpr uint32_t kModeTCP = 1;
    static constexpr char const *kDefaultSession = "Default";
    static constexpr uint32_t kScratchUsers = 1024;
    static constexpr int32_t kMaxSleepMs = 10;
    static constexpr float kPingPeriodSeconds = 10.0f;
    static constexpr uint32_t kMaxMissedKeepAlives = 3;

    QMBINConnectionManager();
    ~QMBINConnectionManager() override;

    void SetLink(ClientNetLink *link) { pLink = link; }
    ClientNetLink *GetLink() const { return pLink; }
    void SetHost(QMBINSessionHost *host) { pHost = host; }
    QMBINSessionHost *GetSessionHost() const { return pHost; }
    void SetMarker(String const &marker) { sMarker = marker; }
    String GetMarker() const { return sMarker; }
    char const *GetMarkerText() const;
    bool IsServerMode() const { return bServerMode.load(); }
    float GetLastRoundTrip() const { return fLastRoundTrip; }
    void SetLastRoundTrip(float seconds) { fLastRoundTrip = seconds; }
    // Seconds since the last ping was built.
    float GetTimeSincePing();
    float GetTimeoutSeconds() const;

    void Step();
    void SetHost(String const &host, uint16_t port);
    bool CreateServer(int32_t port);
    void Restart();
    // Searches the local network (the machine's /24) for a server on the
    // port; -1 stops a search. The caller set the search status to 1.
    void SearchServers(int32_t port);
    // The address whose network is searched; empty means the machine's
    // own first IPv4 address.
    void SetScanAddress(String const &address) { sScanAddress = address; }
    // Search status (0 none, 1 pending, 3 finished) and the server found,
    // as the network thread left them; the step hands them to the host.
    int32_t GetSearchStatus() const { return iSearchStatus.load(); }
    void SetSearchStatus(int32_t status) { iSearchStatus = status; }
    bool TakeFoundServer(String &address, int32_t &port);
    // Asks the network thread to stop and waits for it.
    void StopThread();

    void CreateConnections();
    QMBINRequest *AddAcceptedConnection(int socket);
    void RemoveConnection(QMBINRequest *connection);
    QMBINRequest *GetPrimary() const { return pPrimary; }
    uint32_t GetConnectionCount();

    void MapUserControl(QMBINRequest *connection, uint32_t user);
    void MapUserStream(QMBINRequest *connection, uint32_t user);
    void UnmapUser(uint32_t user);
    QMBINRequest *FindControlConnection(uint32_t user);
    QMBINRequest *FindStreamConnection(uint32_t user);
    // The first user mapped to the connection, 0xFFFFFFFF when none.
    uint32_t GetUserOfConnection(QMBINRequest const *connection);
    bool IsUserMappedTo(uint32_t user, QMBINRequest const *connection);

    bool JoinSession(uint32_t user, String const &name);
    bool LeaveSession(uint32_t user, String const &name);
    String GetSessionOfUser(uint32_t user);
    bool GetSessionMembers(String const &name, Array<uint32_t> &members);
    uint32_t GetSessionMemberCount(String const &name);
    uint32_t GetSessionCount();
    String GetSessionNameAt(uint32_t index);
    void NotifySession(uint32_t code, uint32_t user, uint32_t extra);
    // Sends an AI message frame for the users of a scene: as a server to
    // every accepted connection that relays AI messages, as a client to the
    // server on the primary connection.
    void SendAIMessageFrame(Buffer const &frame);
    void SetUserScene(uint32_t user, uint32_t scene);
    bool GetUserScene(uint32_t user, uint32_t &scene);

    // Snapshot readers, safe on both threads.
    void GetSnapshotUsers(Array<QMBINSessionHost::LocalUser> &users);
    bool IsSnapshotLocalUser(uint32_t user);
    bool GetSnapshotUserScene(uint32_t user, uint32_t &scene);
    uint32_t GetSnapshotGameKey();
    uint32_t GetSnapshotCurrentUser();
    String GetSnapshotSessionName();
    bool HasSnapshotGame();
    void PublishSnapshot();

    // A disconnect asked while frames are handled runs at the end of Step.
    void RequestDisconnect() { bDisconnectRequested = true; }
    Thread::Mutex &GetConnectionsLock() { return oConnectionsLock; }

protected:
    unsigned int Run() override;
    virtual unsigned int RunClient();
    virtual unsigned int RunMode2() { return 0; }
    virtual unsigned int RunMode3() { return 0; }
    virtual unsigned int RunMode4() { return 0; }

private:
    void ResetStatuses();
    void DestroyConnections();
    void DestroyListener();
    void StartThread();
    void AcceptClients();
    bool ServiceConnection(QMBINRequest *connection);
    void KeepAlive(QMBINRequest *connection);
    void SendRegistration(QMBINRequest *connection, bool full);
    void RaiseSleep();
    void ScanStep();
    bool ProbeServer(uint32_t address, uint16_t port);
    uint32_t GetScanBase();

    QMBINRequest *pListener = nullptr;
    QMBINRequest *pPrimary = nullptr;
    QMBINRequest *pSecondary = nullptr;
    Array<QMBINRequest *> aConnections;
    Array<int> aAcceptedSockets;
    Array<uint32_t> aScratchUsers;
    StringHashTable<Array<uint32_t>> hSessions;
    IntegerHashTable<String> hSessionOfUser;
    IntegerHashTable<QMBINRequest *> hControlTable;
    IntegerHashTable<QMBINRequest *> hStreamTable;
    IntegerHashTable<uint32_t> hUserScenes;
    Thread::Mutex oConnectionsLock;
    Thread::Mutex oAcceptLock;
    ClientNetLink *pLink = nullptr;
    QMBINSessionHost *pHost = nullptr;
    Timer oPingTimer;
    float fLastRoundTrip = -1.0f;
    std::atomic<bool> bResetOnExit{true};
    std::atomic<bool> bServerMode{false};
    int32_t iSleepMs = 0;
    uint32_t iMode = kModeTCP;
    String sMarker;
    char aMarker[5] = {'S', 'M', 'N', '3', 0};
    bool bDisconnectRequested = false;
    // The network thread ended on its own: the statuses return to 0 in the
    // next step.
    std::atomic<bool> bStatusResetPending{false};

    std::atomic<int32_t> iScanPort{-1};
    std::atomic<uint32_t> iScanOctet{0};
    std::atomic<int32_t> iSearchStatus{0};
    String sScanAddress;
    Thread::Mutex oFoundLock;
    String sFoundServer;
    int32_t iFoundPort = 0;

    // Published by the window thread under the connections lock.
    Array<QMBINSessionHost::LocalUser> aSnapshotUsers;
    uint32_t iSnapshotGameKey = 0;
    uint32_t iSnapshotCurrentUser = 0;
    String sSnapshotSession;
    bool bSnapshotGame = false;
};

} // namespace Tovarin::ClientCore
