/*
 * Keeps a game client or server connected over framed sockets, splitting the work between a
 * network thread and a window-thread step. The network thread runs RunClient, which scans,
 * accepts, connects, pings, receives and flushes; Step then creates and deletes connection
 * objects, processes what they collected and talks to the host. The connection list, user tables,
 * sessions and game snapshot are shared under oConnectionsLock, while accepted sockets and a found
 * server cross over under two smaller locks. SetHost and Restart stop the thread before they
 * rebuild the connections. Nested calls take oConnectionsLock again, so it has to be re-entrant.
 */
#include "client/network/QMBINConnectionManager.h"

#include "client/network/ClientNetLink.h"
#include "client/network/QMBINFrame.h"
#include "client/network/QMBINRequest.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Log;

namespace {

// What GetUserOfConnection returns for a connection without a control mapping.
constexpr uint32_t kNoUser = 0xFFFFFFFF;
// Passing this port to SetHost disconnects: the connections are rebuilt but the thread is not
// started.
constexpr uint16_t kDisconnectPort = 65535;
// The role values are bit masks: 3 | 4 = 7, so a stream-mapped connection carries the bits of both
// the primary and the secondary.
constexpr uint8_t kRolesPrimary = 3;
constexpr uint8_t kRolesSecondary = 4;
constexpr uint8_t kRolesStreamMapped = 7;
constexpr uint8_t kProtocolLevelTwo = 2;
constexpr int kStopWaitMs = 10;
// The network thread waits this long for sockets to become ready.
constexpr int kPollTimeoutMs = 0;
// Connections past this count are left out of the poll set, so they neither receive nor flush in
// that pass.
constexpr int kMaxPolledSockets = 1024;
constexpr float kFirstPingInterval = 0.1f;
// The scan covers last octets 1 to 246, because the end value is exclusive.
constexpr uint32_t kFirstScanOctet = 1;
constexpr uint32_t kEndScanOctet = 247;
constexpr int kProbeConnectMs = 1000;
constexpr int kLocalHostNameSize = 513;
// ScanStep probes only while the search status is pending; in another state it ends the scan.
constexpr int32_t kSearchPending = 1;
constexpr int32_t kSearchFinished = 3;

// Takes the address in host byte order. The 20-bit shift covers a whole range of second octets:
// 0xAC140101 >> 20 is 0xAC1 and matches, as do 0xAC10 to 0xAC1F in the upper half.
bool IsPrivateNetwork(uint32_t address)
{
    return (address >> 24) == 10 || (address >> 24) == 127 || (address >> 20) == 0xAC1 ||
           (address >> 16) == 0xC0A8;
}

// Zero or less returns at once, so a busy network thread with iSleepMs at 0 goes straight into its
// next pass.
void SleepMs(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

QMBINConnectionManager::QMBINConnectionManager()
{
    aScratchUsers.Reserve(kScratchUsers);
    SetName("QMBIN");
    // Server and session keys are CRC-32 values.
    Crc32::Init();
}

// The thread has to end first, because it walks the listener and the connections that are deleted
// next.
QMBINConnectionManager::~QMBINConnectionManager()
{
    StopThread();
    DestroyListener();
    DestroyConnections();
}

char const *QMBINConnectionManager::GetMarkerText() const { return aMarker; }

float QMBINConnectionManager::GetTimeSincePing()
{
    // The network thread restarts the timer during its pass, under this lock.
    oConnectionsLock.Lock();
    oPingTimer.Update();
    float const elapsed = oPingTimer.GetElapsed();
    oConnectionsLock.Unlock();
    return elapsed;
}

float QMBINConnectionManager::GetTimeoutSeconds() const
{
    return pLink != nullptr ? pLink->GetTimeoutSeconds() : ClientNetLink::kDefaultTimeoutSeconds;
}

// Blocks until the network thread has left its loop, with no time limit. Do not call it from that
// thread, which would wait for itself, or while holding oConnectionsLock, which the thread may
// need to finish its pass.
void QMBINConnectionManager::StopThread()
{
    // With no thread running, the stop flag is left as it was.
    if (!IsRunning())
        return;
    SetWantStop();
    while (IsRunning())
        SleepMs(kStopWaitMs);
}

void QMBINConnectionManager::StartThread()
{
    // A marker of another length is ignored and aMarker keeps its earlier content.
    if (sMarker.GetLength() == QMBINFrame::kMarkerSize)
        memcpy(aMarker, sMarker.GetBuffer(), QMBINFrame::kMarkerSize);
    // Published before the start so that the thread's first pass already sees the current game
    // data.
    PublishSnapshot();
    if (!IsRunning())
        Start();
}

// ---------------------------------------------------------------------------
// Snapshot of the game's data for the network thread

void QMBINConnectionManager::PublishSnapshot()
{
    // The user list is fetched before the lock is taken, so the network thread is not held up
    // during that call.
    Array<QMBINSessionHost::LocalUser> users;
    bool const hasGame = pHost != nullptr && pHost->HasGame();
    if (hasGame)
        pHost->GetLocalUsers(users);
    oConnectionsLock.Lock();
    bSnapshotGame = hasGame;
    aSnapshotUsers = users;
    // Without a game the key and current user become 0 and the session name empty, so stale values
    // do not outlive the game.
    iSnapshotGameKey = hasGame ? pHost->GetGameNetworkKey() : 0;
    iSnapshotCurrentUser = hasGame ? pHost->GetCurrentUserID() : 0;
    sSnapshotSession = hasGame ? pHost->GetCurrentSessionName() : String();
    // Add runs only when Set finds no entry to change. Users who have left the snapshot keep their
    // last scene here, since nothing is removed.
    for (uint32_t i = 0; i < users.GetCount(); ++i)
        hUserScenes.Set(users[i].iUserID, users[i].iSceneID) ||
            hUserScenes.Add(users[i].iUserID, users[i].iSceneID);
    oConnectionsLock.Unlock();
}

void QMBINConnectionManager::GetSnapshotUsers(Array<QMBINSessionHost::LocalUser> &users)
{
    oConnectionsLock.Lock();
    users = aSnapshotUsers;
    oConnectionsLock.Unlock();
}

// Reuses the scene lookup and drops the scene, so both methods agree on who is local.
bool QMBINConnectionManager::IsSnapshotLocalUser(uint32_t user)
{
    uint32_t scene = 0;
    return GetSnapshotUserScene(user, scene);
}

// Leaves scene untouched when the user is not in the snapshot, so check the result before using
// it.
bool QMBINConnectionManager::GetSnapshotUserScene(uint32_t user, uint32_t &scene)
{
    oConnectionsLock.Lock();
    bool found = false;
    for (uint32_t i = 0; i < aSnapshotUsers.GetCount() && !found; ++i) {
        if (aSnapshotUsers[i].iUserID == user) {
            scene = aSnapshotUsers[i].iSceneID;
            found = true;
        }
    }
    oConnectionsLock.Unlock();
    return found;
}

// Gives the value of the last PublishSnapshot, which lets the network thread read game data
// without calling the host.
uint32_t QMBINConnectionManager::GetSnapshotGameKey()
{
    oConnectionsLock.Lock();
    uint32_t const key = iSnapshotGameKey;
    oConnectionsLock.Unlock();
    return key;
}

uint32_t QMBINConnectionManager::GetSnapshotCurrentUser()
{
    oConnectionsLock.Lock();
    uint32_t const user = iSnapshotCurrentUser;
    oConnectionsLock.Unlock();
    return user;
}

String QMBINConnectionManager::GetSnapshotSessionName()
{
    oConnectionsLock.Lock();
    String const name = sSnapshotSession;
    oConnectionsLock.Unlock();
    return name;
}

bool QMBINConnectionManager::HasSnapshotGame()
{
    oConnectionsLock.Lock();
    bool const game = bSnapshotGame;
    oConnectionsLock.Unlock();
    return game;
}

// ---------------------------------------------------------------------------
// Window-thread step

void QMBINConnectionManager::Step()
{
    // While a stopping thread is still running its last pass, the whole step is skipped; the
    // restart check at the end of a later Step picks up from there.
    if (GetWantStop() && IsRunning())
        return;
    PublishSnapshot();
    // If the network thread holds the lock, the sockets wait for the next Step instead of blocking
    // the window thread. AddAcceptedConnection takes oConnectionsLock inside oAcceptLock;
    // RunClient releases oAcceptLock before it takes the other, so the two never nest the opposite
    // way round.
    if (!aAcceptedSockets.IsEmpty() && oAcceptLock.TryLock()) {
        for (uint32_t i = 0; i < aAcceptedSockets.GetCount(); ++i)
            AddAcceptedConnection(aAcceptedSockets[i]);
        aAcceptedSockets.RemoveAll(false);
        oAcceptLock.Unlock();
    }
    aScratchUsers.Reserve(hControlTable.GetCount());
    // The index advances only past a connection that stays, because removal moves the next one
    // into the same place.
    for (uint32_t i = 0; i < aConnections.GetCount();) {
        QMBINRequest *connection = aConnections[i];
        if (connection == nullptr || connection->IsFinished()) {
            // Unlinking under the lock comes before the delete. The network thread uses its
            // connection pointers only while holding that lock, so it cannot reach the object
            // afterwards.
            RemoveConnection(connection);
            // The two shortcuts point into the same list and would dangle after the delete.
            if (connection == pPrimary)
                pPrimary = nullptr;
            if (connection == pSecondary)
                pSecondary = nullptr;
            delete connection;
            continue;
        }
        if (connection->TakeControl())
            connection->ProcessControl();
        // The queue is emptied even without a game, so messages that arrive then are dropped
        // rather than delivered later.
        if (connection->TakeMessages()) {
            if (pHost != nullptr && pHost->HasGame())
                pHost->DeliverAIMessages(connection->GetMessageQueue());
            connection->GetMessageQueue().Empty(false);
        }
        if (connection->TakeStreams())
            connection->ProcessStreams();
        ++i;
    }
    // Handled after the loop because SetHost deletes the connections the loop is walking.
    if (bDisconnectRequested) {
        bDisconnectRequested = false;
        SetHost(String(), kDisconnectPort);
        return;
    }
    String found;
    int32_t foundPort = 0;
    // The found server is taken before pHost is tested, so without a host the address is consumed
    // and lost.
    if (TakeFoundServer(found, foundPort) && pHost != nullptr)
        pHost->AddKnownServer(found, foundPort, Crc32::Compute(found.GetBuffer(), 0));
    // The network thread only sets the atomic status; the host is told from here, on the window
    // thread, and again in each Step while the status stays finished.
    if (pHost != nullptr && iSearchStatus.load() == kSearchFinished)
        pHost->SetSearchStatus(kSearchFinished);
    // The exchange clears the mark as it reads it, so one thread exit causes one reset. The
    // running test comes first and leaves the mark in place until the thread is gone.
    if (!IsRunning() && bStatusResetPending.exchange(false))
        ResetStatuses();
    // The thread ended while users were still mapped, as after a lost connection. Restart empties
    // the control table, so this does not repeat on the next Step.
    if (GetWantStop() && !IsRunning() && !hControlTable.IsEmpty())
        Restart();
}

// ---------------------------------------------------------------------------
// Connections

void QMBINConnectionManager::CreateConnections()
{
    oConnectionsLock.Lock();
    // Replaces the old pair without touching the user tables; SetHost and Restart empty those
    // before they come here.
    for (QMBINRequest *old : {pPrimary, pSecondary}) {
        if (old == nullptr)
            continue;
        uint32_t index = 0;
        if (aConnections.Search(old, index))
            aConnections.RemoveAt(index, 1);
        delete old;
    }
    pPrimary = nullptr;
    pSecondary = nullptr;
    // Both connections are made or neither is, and with neither the two pointers stay null.
    if (pLink != nullptr || pHost != nullptr) {
        pPrimary = new QMBINRequest(this, pLink, iMode, kRolesPrimary);
        pSecondary = new QMBINRequest(this, pLink, iMode, kRolesSecondary);
        aConnections.Add(pPrimary);
        aConnections.Add(pSecondary);
    }
    oConnectionsLock.Unlock();
}

// The list owns the new connection, and Step deletes it once finished. It starts with no roles and
// gains them when MapUserControl or MapUserStream ties a user to it. Its socket and timers are set
// before the network thread can see it.
QMBINRequest *QMBINConnectionManager::AddAcceptedConnection(int socket)
{
    auto *connection = new QMBINRequest(this, pLink, iMode, 0);
    connection->AdoptSocket(socket);
    connection->RestartTimers();
    oConnectionsLock.Lock();
    aConnections.Add(connection);
    oConnectionsLock.Unlock();
    return connection;
}

uint32_t QMBINConnectionManager::GetConnectionCount()
{
    oConnectionsLock.Lock();
    uint32_t const count = aConnections.GetCount();
    oConnectionsLock.Unlock();
    return count;
}

// Drops the connection from the tables, sessions, host and list, but does not delete it; that is
// left to the caller. It calls other locking methods while holding the lock.
void QMBINConnectionManager::RemoveConnection(QMBINRequest *connection)
{
    oConnectionsLock.Lock();
    for (uint32_t i = 0; i < hControlTable.GetCount();) {
        if (*hControlTable.GetAt(i) != connection) {
            ++i;
            continue;
        }
        uint32_t const user = *hControlTable.GetKeyAt(i);
        // The notice has to go out before LeaveSession, because NotifySession finds its recipients
        // through the user's current session.
        if (IsServerMode())
            NotifySession(QMBINFrame::eCodeLeaveSession, user, 0);
        if (pHost != nullptr && pHost->IsRemoteUser(user))
            pHost->RemoveRemoteUser(user);
        String const session = GetSessionOfUser(user);
        if (!session.IsEmpty())
            LeaveSession(user, session);
        // The entry after this one moves into the same index, so the loop does not advance here.
        hControlTable.RemoveAt(i);
    }
    for (uint32_t i = 0; i < hStreamTable.GetCount();) {
        if (*hStreamTable.GetAt(i) == connection)
            hStreamTable.RemoveAt(i);
        else
            ++i;
    }
    uint32_t index = 0;
    if (aConnections.Search(connection, index))
        aConnections.RemoveAt(index, 1);
    oConnectionsLock.Unlock();
}

// Tears down without leave notices and without changing sessions or remote users, which is why
// SetHost clears the session tables itself.
void QMBINConnectionManager::DestroyConnections()
{
    oConnectionsLock.Lock();
    for (uint32_t i = 0; i < aConnections.GetCount(); ++i)
        delete aConnections[i];
    aConnections.RemoveAll();
    hControlTable.RemoveAll();
    hStreamTable.RemoveAll();
    pPrimary = nullptr;
    pSecondary = nullptr;
    oConnectionsLock.Unlock();
}

void QMBINConnectionManager::DestroyListener()
{
    delete pListener;
    pListener = nullptr;
    // Server mode lasts only as long as the listener exists.
    bServerMode = false;
}

void QMBINConnectionManager::MapUserControl(QMBINRequest *connection, uint32_t user)
{
    oConnectionsLock.Lock();
    // If live accepted connection A holds user 7 and accepted connection B claims it, B is refused
    // and keeps its old roles. Once A is finished, or if one of the two is an own end, the entry
    // passes to B.
    QMBINRequest **mapped = hControlTable.Get(user);
    // An identifier held by another live connection stays with it.
    bool const heldElsewhere = mapped != nullptr && *mapped != connection && !(*mapped)->IsFinished() &&
                               !(*mapped)->IsOwnEnd() && !connection->IsOwnEnd();
    if (heldElsewhere) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "QMBIN user %u already belongs to another connection.", user);
    } else {
        // Roles are granted only together with the mapping, so a refused connection does not start
        // to count as a control connection.
        connection->SetRoles(kRolesPrimary);
        if (mapped != nullptr)
            *mapped = connection;
        else
            hControlTable.Add(user, connection);
    }
    oConnectionsLock.Unlock();
}

// Unlike the control mapping, the newest connection takes the user over without a check on the
// former holder.
void QMBINConnectionManager::MapUserStream(QMBINRequest *connection, uint32_t user)
{
    oConnectionsLock.Lock();
    connection->SetRoles(kRolesStreamMapped);
    if (QMBINRequest **mapped = hStreamTable.Get(user))
        *mapped = connection;
    else
        hStreamTable.Add(user, connection);
    oConnectionsLock.Unlock();
}

// Removes the user from both tables only; the connections and the session membership stay.
void QMBINConnectionManager::UnmapUser(uint32_t user)
{
    oConnectionsLock.Lock();
    hControlTable.Remove(user);
    hStreamTable.Remove(user);
    oConnectionsLock.Unlock();
}

// A finished connection counts as absent even though its entry remains until Step removes it. The
// pointer is returned after the lock is released and Step may delete its target, so do not keep it
// across steps.
QMBINRequest *QMBINConnectionManager::FindControlConnection(uint32_t user)
{
    oConnectionsLock.Lock();
    QMBINRequest **mapped = hControlTable.Get(user);
    QMBINRequest *connection = mapped != nullptr && !(*mapped)->IsFinished() ? *mapped : nullptr;
    oConnectionsLock.Unlock();
    return connection;
}

QMBINRequest *QMBINConnectionManager::FindStreamConnection(uint32_t user)
{
    oConnectionsLock.Lock();
    QMBINRequest **mapped = hStreamTable.Get(user);
    QMBINRequest *connection = mapped != nullptr && !(*mapped)->IsFinished() ? *mapped : nullptr;
    oConnectionsLock.Unlock();
    return connection;
}

// The table is keyed by user, so the reverse lookup is a linear search that stops at the first
// match. A connection with only a stream mapping gives kNoUser.
uint32_t QMBINConnectionManager::GetUserOfConnection(QMBINRequest const *connection)
{
    oConnectionsLock.Lock();
    uint32_t user = kNoUser;
    for (uint32_t i = 0; i < hControlTable.GetCount(); ++i) {
        if (*hControlTable.GetAt(i) == connection) {
            user = *hControlTable.GetKeyAt(i);
            break;
        }
    }
    oConnectionsLock.Unlock();
    return user;
}

// Compares the mapping alone; a finished connection still counts until it is removed.
bool QMBINConnectionManager::IsUserMappedTo(uint32_t user, QMBINRequest const *connection)
{
    oConnectionsLock.Lock();
    QMBINRequest **mapped = hControlTable.Get(user);
    bool const mine = mapped != nullptr && *mapped == connection;
    oConnectionsLock.Unlock();
    return mine;
}

// ---------------------------------------------------------------------------
// Sessions

bool QMBINConnectionManager::JoinSession(uint32_t user, String const &name)
{
    // Other names are refused before any table is touched, so only the default session can exist.
    if (!(name == kDefaultSession))
        return false;
    oConnectionsLock.Lock();
    Array<uint32_t> *members = hSessions.Get(name);
    if (members == nullptr) {
        hSessions.AddEmpty(name);
        // Looked up again because the pointer from before the insertion was null.
        members = hSessions.Get(name);
    }
    // Joining twice leaves a single entry. hSessions and hSessionOfUser are two directions of the
    // same relation and have to change under one lock.
    members->AddIfNotPresent(user);
    if (String *session = hSessionOfUser.Get(user))
        *session = name;
    else
        hSessionOfUser.Add(user, name);
    oConnectionsLock.Unlock();
    return true;
}

bool QMBINConnectionManager::LeaveSession(uint32_t user, String const &name)
{
    if (!(name == kDefaultSession))
        return false;
    oConnectionsLock.Lock();
    if (Array<uint32_t> *members = hSessions.Get(name)) {
        members->Remove(user);
        // The last member takes the session with it, so a listed session has at least one member.
        if (members->IsEmpty())
            hSessions.Remove(name);
    }
    hSessionOfUser.Remove(user);
    oConnectionsLock.Unlock();
    return true;
}

// Returns an empty name for a user without a session, which RemoveConnection takes as nothing to
// leave.
String QMBINConnectionManager::GetSessionOfUser(uint32_t user)
{
    oConnectionsLock.Lock();
    String const *session = hSessionOfUser.Get(user);
    String const name = session != nullptr ? *session : String();
    oConnectionsLock.Unlock();
    return name;
}

// On false the members array is left as the caller passed it.
bool QMBINConnectionManager::GetSessionMembers(String const &name, Array<uint32_t> &members)
{
    oConnectionsLock.Lock();
    Array<uint32_t> const *found = hSessions.Get(name);
    if (found != nullptr)
        members = *found;
    oConnectionsLock.Unlock();
    return found != nullptr;
}

uint32_t QMBINConnectionManager::GetSessionMemberCount(String const &name)
{
    oConnectionsLock.Lock();
    Array<uint32_t> const *found = hSessions.Get(name);
    uint32_t const count = found != nullptr ? found->GetCount() : 0;
    oConnectionsLock.Unlock();
    return count;
}

uint32_t QMBINConnectionManager::GetSessionCount()
{
    oConnectionsLock.Lock();
    uint32_t const count = hSessions.GetCount();
    oConnectionsLock.Unlock();
    return count;
}

// The count and the name are read under separate locks, so an index can go stale in between; it
// then yields an empty name.
String QMBINConnectionManager::GetSessionNameAt(uint32_t index)
{
    oConnectionsLock.Lock();
    String const name = index < hSessions.GetCount() ? *hSessions.GetKeyAt(index) : String();
    oConnectionsLock.Unlock();
    return name;
}

void QMBINConnectionManager::NotifySession(uint32_t code, uint32_t user, uint32_t extra)
{
    oConnectionsLock.Lock();
    Array<uint32_t> members;
    // A user without a session leaves the array empty, so nobody is notified.
    GetSessionMembers(GetSessionOfUser(user), members);
    for (uint32_t i = 0; i < aConnections.GetCount(); ++i) {
        QMBINRequest *connection = aConnections[i];
        if (connection->IsOwnEnd() || connection->IsFinished() ||
            (connection->GetRoles() & QMBINRequest::kRoleControl) == 0)
            continue;
        // With members 5, 7 and 9 and a notice about 7, the connections serving 5 and 9 receive
        // it. A connection without a user gives kNoUser, which is not among the members.
        uint32_t const served = GetUserOfConnection(connection);
        if (served != user && members.Contains(served))
            connection->Send(true, extra, code, user);
    }
    oConnectionsLock.Unlock();
}

void QMBINConnectionManager::SendAIMessageFrame(Buffer const &frame)
{
    if (frame.IsEmpty())
        return;
    // A client has one route, its primary connection; a server passes the frame on to its accepted
    // connections that have the message role.
    if (!IsServerMode()) {
        if (pPrimary != nullptr)
            pPrimary->SendFrame(frame.GetDataSize(), frame.GetData());
        return;
    }
    oConnectionsLock.Lock();
    for (uint32_t i = 0; i < aConnections.GetCount(); ++i) {
        QMBINRequest *connection = aConnections[i];
        if (connection->IsOwnEnd() || connection->IsFinished() ||
            (connection->GetRoles() & QMBINRequest::kRoleMessages) == 0)
            continue;
        connection->RelayFrame(frame.GetDataSize(), frame.GetData());
    }
    oConnectionsLock.Unlock();
}

// PublishSnapshot writes the same table, so a value set here for a local user lasts until the next
// snapshot.
void QMBINConnectionManager::SetUserScene(uint32_t user, uint32_t scene)
{
    oConnectionsLock.Lock();
    if (uint32_t *stored = hUserScenes.Get(user))
        *stored = scene;
    else
        hUserScenes.Add(user, scene);
    oConnectionsLock.Unlock();
}

// Returns false and leaves scene unchanged when no scene is stored for the user.
bool QMBINConnectionManager::GetUserScene(uint32_t user, uint32_t &scene)
{
    oConnectionsLock.Lock();
    uint32_t const *stored = hUserScenes.Get(user);
    if (stored != nullptr)
        scene = *stored;
    oConnectionsLock.Unlock();
    return stored != nullptr;
}

// ---------------------------------------------------------------------------
// Host, server and restart

void QMBINConnectionManager::ResetStatuses()
{
    if (pHost == nullptr)
        return;
    pHost->SetServerStatus(0);
    pHost->SetSessionStatus(0);
    pHost->SetCurrentServer(String(), 0, 0);
}

void QMBINConnectionManager::SetHost(String const &host, uint16_t port)
{
    // Keeps the exiting thread from marking a status reset, which a later Step would otherwise
    // apply on top of the new connection. The flag must be down before StopThread and up again
    // after it.
    bResetOnExit = false;
    StopThread();
    bResetOnExit = true;
    DestroyConnections();
    oConnectionsLock.Lock();
    hSessions.RemoveAll();
    hSessionOfUser.RemoveAll();
    oConnectionsLock.Unlock();
    CreateConnections();
    // The pair is created together, so testing the primary covers the secondary as well.
    if (pPrimary != nullptr) {
        pPrimary->SetHost(host, port);
        pSecondary->SetHost(host, port);
    }
    // For a disconnect the new pair stays idle and the stop flag stays set. Step does not restart
    // from this state, because the control table is empty.
    if (host.IsEmpty() || port == kDisconnectPort) {
        DestroyListener();
        ResetStatuses();
        SetWantStop();
        return;
    }
    StartThread();
}

bool QMBINConnectionManager::CreateServer(int32_t port)
{
    if (iMode == kModeTCP && port == 0)
        StopThread();
    // Closing the server counts as success; false is reserved for a listener that could not be
    // opened.
    if (port == 0 || port == -1) {
        DestroyListener();
        ResetStatuses();
        return true;
    }
    if (pListener != nullptr) {
        // The network thread polls the listener's socket, so it has to end before that socket is
        // closed and reopened.
        StopThread();
        pListener->Close();
    } else {
        pListener = new QMBINRequest(this, pLink, iMode, 0);
    }
    if (!pListener->CreateListener(uint16_t(port))) {
        // A failed open leaves no listener behind, and server mode is off.
        DestroyListener();
        return false;
    }
    bServerMode = true;
    String address;
    address.Format("%s:%d", pListener->GetHost().GetBuffer(), int(port));
    // The server key is computed over the formatted "host:port" text, so the same host on another
    // port is a different text to hash.
    uint32_t const serverKey = Crc32::Compute(address.GetBuffer(), 0);
    uint32_t const sessionKey = Crc32::Compute(kDefaultSession, 0);
    if (pHost != nullptr) {
        pHost->SetCurrentServer(address, serverKey, sessionKey);
        pHost->SetServerStatus(2);
        pHost->SetSessionStatus(1);
    }
    if (pPrimary == nullptr)
        CreateConnections();
    pPrimary->SetLevels(kProtocolLevelTwo, kProtocolLevelTwo);
    pSecondary->SetLevels(kProtocolLevelTwo, kProtocolLevelTwo);
    // The registration below reads the current user from the snapshot, so that has to be fresh.
    PublishSnapshot();
    if (HasSnapshotGame())
        pPrimary->Send(false, 0, QMBINFrame::eCodeRegisterUser, GetSnapshotCurrentUser());
    // A running thread notices server mode by itself on its next pass. One that was asked to stop
    // must be waited for first, since StartThread does nothing while it still runs.
    if (GetWantStop() || !IsRunning()) {
        StopThread();
        StartThread();
    }
    return true;
}

void QMBINConnectionManager::Restart()
{
    // Read before StopThread, which makes it false. Called from Step after the thread has ended,
    // Restart therefore rebuilds the connections without starting the thread.
    bool const wasRunning = IsRunning();
    StopThread();
    DestroyListener();
    ResetStatuses();
    // Going through RemoveConnection, unlike DestroyConnections, also takes the users out of their
    // sessions and removes remote users from the host.
    while (!aConnections.IsEmpty()) {
        QMBINRequest *connection = aConnections[0];
        RemoveConnection(connection);
        delete connection;
    }
    pPrimary = nullptr;
    pSecondary = nullptr;
    oConnectionsLock.Lock();
    hControlTable.RemoveAll();
    hStreamTable.RemoveAll();
    oConnectionsLock.Unlock();
    CreateConnections();
    if (wasRunning)
        StartThread();
}

// ---------------------------------------------------------------------------
// Local network search

void QMBINConnectionManager::SearchServers(int32_t port)
{
    // A port other than -1 makes RunClient call ScanStep on each pass. The search status has to be
    // pending by then, or ScanStep cancels the scan and sets the port back to -1.
    iScanPort = port;
    iScanOctet = kFirstScanOctet;
    if (iMode == kModeTCP && port == 0)
        StopThread();
    if (port == -1 || port == 0)
        return;
    if (!IsRunning())
        StartThread();
}

// Emptying the slot hands out each stored address once. On false the outputs are unchanged.
bool QMBINConnectionManager::TakeFoundServer(String &address, int32_t &port)
{
    oFoundLock.Lock();
    bool const found = !sFoundServer.IsEmpty();
    if (found) {
        address = sFoundServer;
        port = iFoundPort;
        sFoundServer = String();
    }
    oFoundLock.Unlock();
    return found;
}

// Picks the network to scan, in host byte order: the configured address if it parses, else the
// first usable IPv4 address of this machine's own name, else loopback.
uint32_t QMBINConnectionManager::GetScanBase()
{
    in_addr parsed = {};
    if (!sScanAddress.IsEmpty() && inet_pton(AF_INET, sScanAddress.GetBuffer(), &parsed) == 1)
        return ntohl(parsed.s_addr);
    char name[kLocalHostNameSize] = {};
    uint32_t base = INADDR_LOOPBACK;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // The size passed is one less than the zero-filled buffer, so the name stays terminated even
    // if it is cut short.
    if (gethostname(name, sizeof(name) - 1) == 0 && getaddrinfo(name, nullptr, &hints, &found) == 0) {
        for (addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
            uint32_t const address =
                ntohl(reinterpret_cast<sockaddr_in const *>(entry->ai_addr)->sin_addr.s_addr);
            if (address != INADDR_BROADCAST) {
                base = address;
                break;
            }
        }
        freeaddrinfo(found);
    }
    return base;
}

// A reachable host that answers a ping frame with at least one byte.
bool QMBINConnectionManager::ProbeServer(uint32_t address, uint16_t port)
{
    // Non-blocking, so that an unreachable address costs at most kProbeConnectMs instead of the
    // system's own connect time-out.
    int const probe = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (probe < 0)
        return false;
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(address);
    target.sin_port = htons(port);
    bool reachable = ::connect(probe, reinterpret_cast<sockaddr *>(&target), sizeof(target)) == 0 ||
                     errno == EISCONN || errno == EALREADY;
    if (!reachable && errno == EINPROGRESS) {
        pollfd entry = {probe, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof(error);
        // Poll also reports a failed connect as ready; SO_ERROR tells the two apart.
        reachable = poll(&entry, 1, kProbeConnectMs) > 0 &&
                    getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    bool answered = false;
    if (reachable) {
        Buffer ping;
        // A temporary request that serves only to build the ping frame; the probe socket stays
        // separate from it.
        QMBINRequest builder(this, pLink, iMode, kRolesPrimary);
        builder.BuildMessage(QMBINFrame::eCodePing, QMBINRequest::kAllLocalUsers, 0, ping, false);
        // MSG_NOSIGNAL turns a connection closed by the peer into a failed send instead of a
        // SIGPIPE that could end the process.
        bool const sent =
            !ping.IsEmpty() && ::send(probe, ping.GetData(), ping.GetDataSize(), MSG_NOSIGNAL) > 0;
        // The server answers from its own frame step: wait up to the
        // time-out for the first byte.
        pollfd entry = {probe, POLLIN, 0};
        char reply[QMBINFrame::kHeaderSize];
        answered = sent && poll(&entry, 1, int(GetTimeoutSeconds() * 1000.0f)) > 0 &&
                   ::recv(probe, reply, sizeof(reply), 0) > 0;
    }
    ::close(probe);
    return answered;
}

// Probes at most one address per call, so RunClient can see a stop request between two addresses.
// A probe can block for the connect wait plus the reply time-out.
void QMBINConnectionManager::ScanStep()
{
    if (iSearchStatus.load() != kSearchPending) {
        iScanOctet = kFirstScanOctet;
        iScanPort = -1;
        return;
    }
    // The range is used up without an answer: the search finishes and no server is stored.
    if (iScanOctet.load() >= kEndScanOctet) {
        iScanPort = -1;
        iSearchStatus = kSearchFinished;
        return;
    }
    uint32_t const base = GetScanBase();
    uint32_t octet = iScanOctet.load();
    if (octet == 127)
        octet = 128;
    // Swaps the last octet only: base 0xC0A80114 with octet 5 gives 0xC0A80105.
    uint32_t const target = (base & 0xFFFFFF00u) | octet;
    // On a base outside the private ranges nothing is probed, and the octet just counts up to the
    // end of the scan.
    if (IsPrivateNetwork(base) && ProbeServer(target, uint16_t(iScanPort.load()))) {
        in_addr dotted = {htonl(target)};
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &dotted, text, sizeof(text));
        oFoundLock.Lock();
        // The address is stored before the status turns to finished, and setting the port to -1
        // keeps RunClient from scanning further.
        sFoundServer = String(text);
        iFoundPort = iScanPort.load();
        oFoundLock.Unlock();
        iScanPort = -1;
        iSearchStatus = kSearchFinished;
        return;
    }
    ++iScanOctet;
}

// ---------------------------------------------------------------------------
// Network thread

unsigned int QMBINConnectionManager::Run()
{
    unsigned int result = 0;
    // The mode picks the thread's loop; an unknown mode ends the thread at once.
    switch (iMode) {
    case 1:
        result = RunClient();
        break;
    case 2:
        result = RunMode2();
        break;
    case 3:
        result = RunMode3();
        break;
    case 4:
        result = RunMode4();
        break;
    default:
        return 0;
    }
    return result;
}

// Lengthens the idle sleep by 1 ms per call up to the limit. It is called per idle connection, so
// three idle ones add 3 ms in a pass; activity sets the sleep back to 0.
void QMBINConnectionManager::RaiseSleep()
{
    if (iSleepMs < kMaxSleepMs)
        ++iSleepMs;
}

void QMBINConnectionManager::AcceptClients()
{
    // A server that has lost its listener stops the whole thread rather than carrying on without
    // new clients.
    if (pListener == nullptr || !pListener->IsConnected()) {
        SetWantStop();
        return;
    }
    pollfd entry = {pListener->GetSocket(), POLLIN, 0};
    if (poll(&entry, 1, kPollTimeoutMs) <= 0 || (entry.revents & POLLIN) == 0)
        return;
    int socket = -1;
    // Takes at most one client per pass and queues the bare socket; Step builds the connection
    // object on the window thread.
    if (pListener->Accept(socket)) {
        oAcceptLock.Lock();
        aAcceptedSockets.Add(socket);
        oAcceptLock.Unlock();
    }
}

// The short form goes out on a first connect, the full one after KeepAlive reconnects, where
// session and scene have to be announced again.
void QMBINConnectionManager::SendRegistration(QMBINRequest *connection, bool full)
{
    uint32_t const all = QMBINRequest::kAllLocalUsers;
    connection->Send(false, 0, QMBINFrame::eCodeRegisterUser, all);
    connection->Send(false, 0, QMBINFrame::eCodeSessionList, all);
    if (full) {
        connection->Send(false, 0, QMBINFrame::eCodeJoinSession, all);
        connection->Send(false, 0, QMBINFrame::eCodeUserScene, all);
    }
}

// Works in stages: a silent connection is pinged first, then periods without an answer are
// counted, and at the limit it is given up.
void QMBINConnectionManager::KeepAlive(QMBINRequest *connection)
{
    float const timeout = GetTimeoutSeconds();
    if (!connection->IsKeepAliveExpired(timeout))
        return;
    // The first expiry is not a miss yet. A connection that is down skips this stage and goes
    // straight to the retry check.
    if (connection->IsConnected() && !connection->IsAwaitingPong()) {
        connection->RestartTimers();
        connection->Send(false, 0, QMBINFrame::eCodePing, QMBINRequest::kAllLocalUsers);
        connection->SetAwaitingPong(true);
        return;
    }
    if (!connection->IsRetryExpired(timeout))
        return;
    uint32_t const misses = connection->GetMissCount() + 1;
    connection->SetMissCount(misses);
    if (misses >= kMaxMissedKeepAlives) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "QMBIN connection %s:%d lost after %u keep-alive periods.",
                      connection->GetHost().GetBuffer(), int(connection->GetPort()), misses);
        // Closing marks the connection for Step to remove. A client then stops its thread, while a
        // server carries on for its other clients.
        connection->SetClosed();
        if (!IsServerMode())
            SetWantStop();
        return;
    }
    // Only a client's own end can dial again; an accepted connection has to wait for its peer.
    if (connection->IsOwnEnd() && !IsServerMode()) {
        connection->Close();
        if (connection->Connect()) {
            SendRegistration(connection, true);
            return;
        }
    }
    // Starts another full period before the next miss is counted.
    connection->RestartTimers();
}

// Connects, keeps alive and pings one connection; true means it has a live socket for RunClient to
// poll. The caller holds oConnectionsLock.
bool QMBINConnectionManager::ServiceConnection(QMBINRequest *connection)
{
    if (connection->IsOwnEnd()) {
        // On a server, or without a remote host, the own ends have nothing to dial.
        if (!connection->IsRemoteHost() || IsServerMode())
            return false;
        if (!connection->IsConnected()) {
            bool const stream = (connection->GetRoles() & QMBINRequest::kRoleStream) != 0;
            // The stream connection is opened only once there is something to send.
            if (stream && !connection->HasPendingOutput())
                return false;
            // While a pong is awaited, dialling again is left to KeepAlive. Only the primary
            // registers the users.
            if (!connection->IsAwaitingPong() && connection->Connect() && connection == pPrimary)
                SendRegistration(connection, false);
        }
    }
    if ((connection->GetRoles() & QMBINRequest::kRoleControl) != 0 || !connection->IsOwnEnd())
        KeepAlive(connection);
    // Tested again because KeepAlive may just have closed the connection.
    if (!connection->IsConnected() || connection->IsFinished())
        return false;
    if (!IsServerMode() && connection->IsOwnEnd()) {
        oPingTimer.Update();
        float const elapsed = oPingTimer.GetElapsed();
        // Until the first round trip is measured, a ping goes out every
        // tenth of a second rather than on every pass.
        if (elapsed > kPingPeriodSeconds || (fLastRoundTrip < 0.0f && elapsed > kFirstPingInterval)) {
            // Both own connections share this timer, so whichever finds it expired first sends the
            // ping and the other stays quiet for that period.
            oPingTimer.Reset();
            connection->Send(false, 0, QMBINFrame::eCodePing, QMBINRequest::kAllLocalUsers);
        }
    }
    return true;
}

unsigned int QMBINConnectionManager::RunClient()
{
    // The two arrays run in parallel: serviced[i] owns the socket in polled[i], so add to both or
    // to neither.
    Array<pollfd> polled;
    Array<QMBINRequest *> serviced;
    while (!GetWantStop()) {
        // Scanning and accepting happen before oConnectionsLock is taken, so a slow probe delays
        // this thread's connections but does not block the window thread on that lock.
        if (iScanPort.load() != -1) {
            ScanStep();
            if (GetWantStop())
                break;
        }
        if (IsServerMode()) {
            AcceptClients();
            if (GetWantStop())
                break;
        }
        oAcceptLock.Lock();
        bool const waiting = !aAcceptedSockets.IsEmpty();
        oAcceptLock.Unlock();
        oConnectionsLock.Lock();
        // Queued sockets have priority: servicing pauses, with the lock released, until Step has
        // turned them into connections.
        if (waiting || (aConnections.IsEmpty() && iScanPort.load() == -1)) {
            oConnectionsLock.Unlock();
            RaiseSleep();
            SleepMs(iSleepMs);
            continue;
        }
        polled.RemoveAll(false);
        serviced.RemoveAll(false);
        for (uint32_t i = 0; i < aConnections.GetCount() && !GetWantStop(); ++i) {
            QMBINRequest *connection = aConnections[i];
            if (connection == nullptr || connection->IsFinished() || !ServiceConnection(connection))
                continue;
            if (polled.GetCount() < uint32_t(kMaxPolledSockets)) {
                // POLLOUT is nearly always ready on a healthy socket, so it is not counted as
                // activity below; otherwise the sleep would never grow.
                polled.Add(pollfd{connection->GetSocket(), POLLIN | POLLOUT, 0});
                serviced.Add(connection);
            }
        }
        if (!polled.IsEmpty()) {
            if (poll(polled.GetData(), polled.GetCount(), kPollTimeoutMs) >= 0) {
                for (uint32_t i = 0; i < serviced.GetCount(); ++i) {
                    QMBINRequest *connection = serviced[i];
                    // Checked again, since handling an earlier connection in this loop may have
                    // ended this one.
                    if (connection->IsFinished() || !connection->IsConnected()) {
                        RaiseSleep();
                        continue;
                    }
                    short const events = polled[i].revents;
                    bool const active = (events & POLLIN) != 0 || connection->HasPendingOutput();
                    if (active)
                        iSleepMs = 0;
                    else
                        RaiseSleep();
                    if ((events & (POLLERR | POLLNVAL)) != 0) {
                        // Reset by the peer (a close with unread data):
                        // nothing more comes on this socket.
                        connection->SetSocketFailed();
                    } else {
                        // A hang-up is read as well, so that remaining data and the end of the
                        // stream reach Receive.
                        if ((events & (POLLIN | POLLHUP)) != 0)
                            connection->Receive();
                        // Flushing after Receive lets replies queued while receiving leave in the
                        // same pass.
                        connection->Flush();
                    }
                }
            }
        } else if (IsServerMode() || iScanPort.load() != -1 || !aConnections.IsEmpty()) {
            // Nothing could be polled. The thread lives on for a server, a scan or an unfinished
            // connection with a remote host; a pair without a host lets it end.
            bool anyRemote = IsServerMode() || iScanPort.load() != -1;
            for (uint32_t i = 0; i < aConnections.GetCount() && !anyRemote; ++i)
                anyRemote = aConnections[i]->IsRemoteHost() && !aConnections[i]->IsFinished();
            if (anyRemote)
                RaiseSleep();
            else
                SetWantStop();
        } else {
            SetWantStop();
        }
        // Released before the sleep, so the window thread gets its turn at the lock.
        oConnectionsLock.Unlock();
        SleepMs(iSleepMs);
    }
    // The host is not called from this thread; the mark leaves the reset to the next Step, unless
    // SetHost has switched it off.
    if (bResetOnExit.load())
        bStatusResetPending = true;
    return 0;
}

} // namespace Tovarin::ClientCore
