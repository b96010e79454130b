/*
 * Runs one QMBIN connection, whether it dials out, listens, wraps an accepted socket or loops back
 * inside a server program. Receive reads bytes, the splitter cuts them into frames and HandleFrame
 * sorts these into the half being filled. The Take methods move the other half into the window
 * thread's queues, which ProcessControl and ProcessStreams then work through. Outgoing frames are
 * built whole, queued under oOutLock and sent by Flush. Levels 1 and 2 choose between two dialects
 * of the control frames, and 0 means the peer's level is still undecided.
 */
#include "client/network/QMBINRequest.h"

#include "client/network/ClientNetLink.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINSessionHost.h"
#include "client/network/SocketEndpoint.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/MessageManager.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Log;

namespace {

constexpr uint8_t kUserHandler = EngineCore::MessageManager::eAIMessageTypeUserHandler;
constexpr uint8_t kSceneUsersHandler = EngineCore::MessageManager::eAIMessageTypeSceneUsersHandler;
constexpr uint8_t kLevelTwo = 2;
constexpr uint8_t kAssignedMarker = 'U';
// Identifiers below this are a client's own until the server assigns one.
constexpr uint32_t kFirstAssignedUser = 5;
// Upper bound for one recv call, so a single Receive takes at most 64 KiB from a busy peer before
// it splits and hands over.
constexpr uint32_t kReadPiece = 65536;

enum HalfKind
{
    kHalfControl,
    kHalfMessages,
    kHalfStreams
};

// These errors mean that nothing can move right now or that a signal interrupted the call. The
// connection stays usable, so callers try again on a later pass instead of setting bError.
bool IsRetryableSocketError(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

} // namespace

QMBINRequest::QMBINRequest(QMBINConnectionManager *manager, ClientNetLink *link, uint32_t transport,
                           uint8_t roles)
    : iRoles(roles), pLink(link), pManager(manager), sHost("LocalHost"), iTransport(transport)
{
    oReceiveBuffer.Reserve(kReceiveReserve);
}

QMBINRequest::~QMBINRequest()
{
    // Close has to run while pEndpoint still exists, because it sends the leave message and the
    // queued control bytes through that socket.
    Close();
    delete pEndpoint;
    if (iAcceptedSocket >= 0)
        ::close(iAcceptedSocket);
}

// A new address closes the current connection, while the same address keeps it. Either way the
// error and unreachable marks, the miss count and the retry timer start afresh, so an earlier
// failure does not hold back the next attempt.
void QMBINRequest::SetHost(String const &host, uint16_t port)
{
    Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Connected ( %s ) :SetHost %s:%i->%s:%i",
                  IsConnected() ? "true" : "false", sHost.GetBuffer(), int(iPort), host.GetBuffer(),
                  int(port));
    if (!(host == sHost) || port != iPort) {
        Close();
        sHost = host;
        iPort = port;
    }
    bUnreachable = false;
    bError = false;
    iMissCount = 0;
    std::lock_guard<std::mutex> guard(oTimerLock);
    oRetryTimer.Reset();
}

// Takes over the descriptor, which Close later closes. Clearing bOwnEnd marks this as the server's
// side of a client connection: Connect will not reopen it, and a socket error sets bClosed as well
// as bError.
void QMBINRequest::AdoptSocket(int socket)
{
    iAcceptedSocket = socket;
    bOwnEnd = false;
}

// The endpoint is created once and reused by later calls. iPort is stored even when the port is
// refused or Listen fails, while sHost changes only on success.
bool QMBINRequest::CreateListener(uint16_t port)
{
    iPort = port;
    if (port == 0) {
        Log::Warning(EngineCore::LogCategory::kClientNetwork, "Cannot create listener  : invalid port.");
        return false;
    }
    if (pEndpoint == nullptr)
        pEndpoint = new SocketEndpoint(SocketEndpoint::Kind::kQMBIN);
    pEndpoint->SetLink(pLink);
    if (!pEndpoint->Listen(port))
        return false;
    sHost = pEndpoint->GetHost();
    return true;
}

// Does not wait: `socket` becomes -1 when no client is pending. A new descriptor belongs to the
// caller, who passes it to AdoptSocket or closes it, and it is already non-blocking.
bool QMBINRequest::Accept(int &socket)
{
    socket = ::accept4(GetSocket(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return socket >= 0;
}

bool QMBINRequest::IsConnected() const { return GetSocket() >= 0; }

// An accepted socket takes precedence over the endpoint's. The result is -1 when there is neither,
// and IsConnected relies on that.
int QMBINRequest::GetSocket() const
{
    if (iAcceptedSocket >= 0)
        return iAcceptedSocket;
    return pEndpoint != nullptr ? pEndpoint->GetSocket() : -1;
}

bool QMBINRequest::HasError() const { return bError.load(); }

// True for a server program's own end, where client and server live in one process. The send
// methods then put their data straight into this object's queues instead of the output buffers.
bool QMBINRequest::IsLoopBack() const { return bOwnEnd && pManager != nullptr && pManager->IsServerMode(); }

void QMBINRequest::SetLevels(uint8_t clientLevel, uint8_t serverLevel)
{
    iClientLevel = clientLevel;
    iServerLevel = serverLevel;
}

// Called from the network thread when bytes arrive and from the window thread when control frames
// are handled, hence the lock around both timers and the pong flag.
void QMBINRequest::RestartTimers()
{
    std::lock_guard<std::mutex> guard(oTimerLock);
    oActivityTimer.Reset();
    oRetryTimer.Reset();
    bAwaitingPong = false;
}

// ---------------------------------------------------------------------------
// Building and queueing frames

char QMBINRequest::SelectKind(bool asServer, uint32_t code) const
{
    // Registration uses the T and Y kinds at every level, since it is what settles the level.
    // Other codes use S until the level reaches 2. A server at level 1 thus sends a pong as S, and
    // at level 2 as Y. HandleControl reads the direction back from these letters.
    bool const registration =
        code == QMBINFrame::eCodeRegisterUser || code == QMBINFrame::eCodeRegisterFurtherUser;
    if (registration)
        return asServer ? QMBINFrame::kKindControlReply : QMBINFrame::kKindControlRequest;
    if (asServer)
        return iServerLevel < kLevelTwo ? QMBINFrame::kKindControl : QMBINFrame::kKindControlReply;
    return iClientLevel < kLevelTwo ? QMBINFrame::kKindControl : QMBINFrame::kKindControlRequest;
}

// Writes what follows the header for one code. False means the needed data does not exist, and
// BuildMessage then removes the header again. Codes without a payload, such as ping and leave,
// reach the default case and succeed with nothing written.
bool QMBINRequest::AppendControlPayload(uint32_t code, uint32_t user, uint32_t extra, Buffer &out,
                                        bool asServer)
{
    switch (code) {
    case QMBINFrame::eCodeJoinSession: {
        // The server writes the default session's name here whatever session was joined. The
        // receiving client acts on the header's user and does not read this payload.
        String const session =
            asServer ? String(QMBINConnectionManager::kDefaultSession) : pManager->GetSnapshotSessionName();
        if (session.IsEmpty())
            return false;
        QMBINFrame::AppendUInt32(out, pManager->GetSnapshotGameKey());
        QMBINFrame::AppendString(out, session.GetBuffer());
        return true;
    }
    case QMBINFrame::eCodeSessionList:
        if (!asServer) {
            QMBINFrame::AppendUInt32(out, pManager->GetSnapshotGameKey());
            return true;
        }
        // The reply holds the session count, then a name and a member count per session.
        // HandleSessionList reads it back in the same order.
        QMBINFrame::AppendUInt32(out, pManager->GetSessionCount());
        for (uint32_t i = 0; i < pManager->GetSessionCount(); ++i) {
            String const name = pManager->GetSessionNameAt(i);
            QMBINFrame::AppendString(out, name.GetBuffer());
            QMBINFrame::AppendUInt32(out, pManager->GetSessionMemberCount(name));
        }
        // A peer below level 2 gets no registration reply, so its assigned identifier travels
        // behind the last session entry, announced by the marker byte.
        if (iServerLevel < kLevelTwo) {
            QMBINFrame::AppendUInt8(out, kAssignedMarker);
            QMBINFrame::AppendUInt32(out, extra);
        }
        return true;
    case QMBINFrame::eCodeUserScene: {
        uint32_t scene = 0;
        // The snapshot is asked first, then the manager's own table of user scenes. When neither
        // knows the user, no frame is sent at all.
        if (!pManager->GetSnapshotUserScene(user, scene) && !pManager->GetUserScene(user, scene))
            return false;
        QMBINFrame::AppendUInt32(out, scene);
        return true;
    }
    case QMBINFrame::eCodeDiffusionList: {
        // Sent from the window thread only, when a user's list changed.
        QMBINSessionHost *host = pManager->GetSessionHost();
        Array<uint32_t> users;
        if (host == nullptr || !host->GetUserDiffusionList(user, users))
            return false;
        // The leading zero word is part of the layout; HandleControl reads it and ignores its
        // value. Three listeners give a payload of 4 + 4 + 12 = 20 bytes.
        QMBINFrame::AppendUInt32(out, 0);
        QMBINFrame::AppendUInt32(out, users.GetCount());
        for (uint32_t i = 0; i < users.GetCount(); ++i)
            QMBINFrame::AppendUInt32(out, users[i]);
        return true;
    }
    case QMBINFrame::eCodeRegisterUser:
    case QMBINFrame::eCodeRegisterFurtherUser:
        // A request is the level byte and the key, 5 bytes. A reply is the level byte, the marker,
        // the old identifier and the new one, 10 bytes. HandleRegister depends on this order.
        QMBINFrame::AppendUInt8(out, kLevelTwo);
        if (!asServer) {
            QMBINFrame::AppendUInt32(out, pManager->GetSnapshotGameKey());
            return true;
        }
        QMBINFrame::AppendUInt8(out, kAssignedMarker);
        QMBINFrame::AppendUInt32(out, user);
        QMBINFrame::AppendUInt32(out, extra);
        return true;
    default:
        return true;
    }
}

// Appends complete frames to `out`, which may already hold others. Returns false when nothing was
// added, for example without a game in the snapshot.
bool QMBINRequest::BuildMessage(uint32_t code, uint32_t user, uint32_t extra, Buffer &out, bool asServer)
{
    if (pManager == nullptr || !pManager->HasSnapshotGame())
        return false;
    // An accepted connection takes the caller's word for its role. On the program's own end the
    // server role also needs server mode, otherwise the frame is built as a client's.
    bool const server = asServer && (!bOwnEnd || pManager->IsServerMode());
    if (user == kAllLocalUsers) {
        if (server) {
            user = pManager->GetSnapshotCurrentUser();
        } else {
            Array<QMBINSessionHost::LocalUser> users;
            pManager->GetSnapshotUsers(users);
            // One frame per local user, true if at least one was built. The call stands left of
            // the || so that it still runs for the remaining users after the first success.
            bool built = false;
            for (uint32_t i = 0; i < users.GetCount(); ++i)
                built = BuildMessage(code, users[i].iUserID, extra, out, false) || built;
            return built;
        }
    }
    bool const registration =
        code == QMBINFrame::eCodeRegisterUser || code == QMBINFrame::eCodeRegisterFurtherUser;
    uint8_t const peerLevel = server ? iServerLevel.load() : iClientLevel.load();
    // Level 1 peers have no registration; they receive their identifier with the session list.
    // Level 0 passes, so the first registration can go out before the peer's level is known.
    if (registration && peerLevel == 1)
        return false;
    uint32_t const start = out.GetDataSize();
    // Word A normally names the user the frame is about. The reply to a further user's
    // registration carries the newly assigned identifier there instead. Word B holds the code in
    // control frames.
    uint32_t const wordA = server && code == QMBINFrame::eCodeRegisterFurtherUser ? extra : user;
    QMBINFrame::AppendHeader(out, pManager->GetMarkerText(), SelectKind(server, code), 0, wordA, code);
    // The payload length is unknown until the payload is written, so the header goes out with 0
    // and PatchLength fills it in. On failure `out` is cut back to where the frame began, leaving
    // earlier frames whole.
    if (!AppendControlPayload(code, user, extra, out, server)) {
        out.SetDataSize(start);
        return false;
    }
    QMBINFrame::PatchLength(out, start);
    // A server's join frame is followed by a session list in the same buffer, so the client gets
    // the member counts along with it. The inner call has a different code, so the recursion ends
    // there.
    if (server && code == QMBINFrame::eCodeJoinSession)
        BuildMessage(QMBINFrame::eCodeSessionList, user, extra, out, true);
    return true;
}

// The frame is built in a scratch buffer before oOutLock is taken, which keeps the lock short and
// lets BuildMessage query the manager without holding it. On loopback the frame still passes
// through the splitter, so it meets the same checks as one from the network.
void QMBINRequest::Send(bool asServer, uint32_t extra, uint32_t code, uint32_t user)
{
    Buffer scratch;
    if (!BuildMessage(code, user, extra, scratch, asServer))
        return;
    if (IsLoopBack()) {
        SplitFrames(scratch, oMessageQueue, oControlQueue, oStreamQueue);
        return;
    }
    oOutLock.Lock();
    oControlOut.AddData(scratch.GetDataSize(), scratch.GetData());
    oOutLock.Unlock();
}

void QMBINRequest::SendTo(bool asServer, uint32_t code, uint32_t user, uint32_t extra)
{
    Send(asServer, extra, code, user);
}

// `length` covers the whole frame, header included, and must be at least 17. On loopback the
// header is cut off, because oMessageQueue holds bare records, one after another.
void QMBINRequest::SendFrame(uint32_t length, unsigned char const *frame)
{
    if (IsLoopBack()) {
        oMessageQueue.AddData(length - QMBINFrame::kHeaderSize, frame + QMBINFrame::kHeaderSize);
        return;
    }
    oOutLock.Lock();
    oControlOut.AddData(length, frame);
    oOutLock.Unlock();
}

void QMBINRequest::RelayFrame(uint32_t length, unsigned char const *frame)
{
    if (IsLoopBack()) {
        oMessageQueue.AddData(length - QMBINFrame::kHeaderSize, frame + QMBINFrame::kHeaderSize);
        return;
    }
    // Looked up before the out lock: the network thread may hold the
    // connections lock while it waits for this one.
    uint32_t const served = pManager->GetUserOfConnection(this);
    oOutLock.Lock();
    uint32_t const start = oControlOut.GetDataSize();
    oControlOut.AddData(length, frame);
    // A receiver below level 2 expects its own user in word B rather than the scene. The size
    // comparison makes sure the frame was really appended before its bytes are changed. With 100
    // bytes already queued, word B lies at 100 + 13 = 113.
    if (iServerLevel < kLevelTwo && oControlOut.GetDataSize() == start + length) {
        QMBINFrame::WriteUInt32At(oControlOut.GetData(start + QMBINFrame::kWordBOffset), served);
    }
    oOutLock.Unlock();
}

// Unlike message frames, stream frames keep their header on loopback, since ProcessStreams takes
// the speaker and the length from it.
void QMBINRequest::SendStream(uint32_t length, unsigned char const *frame)
{
    if (IsLoopBack()) {
        oStreamQueue.AddData(length, frame);
        return;
    }
    oOutLock.Lock();
    oStreamOut.AddData(length, frame);
    oOutLock.Unlock();
}

bool QMBINRequest::HasPendingOutput()
{
    oOutLock.Lock();
    bool const pending = !oControlOut.IsEmpty() || !oStreamOut.IsEmpty();
    oOutLock.Unlock();
    return pending;
}

// ---------------------------------------------------------------------------
// Frame splitting

class QMBINRequest::Splitter : public QMBINFrameSplitter::Sink
{
public:
    Splitter(QMBINRequest &owner, CommandBuffer &messages, CommandBuffer &control, Buffer &streams)
        : rOwner(owner), rMessages(messages), rControl(control), rStreams(streams)
    {
    }
    void OnFrame(QMBINFrameHeader const &header, unsigned char const *frame) override
    {
        rOwner.HandleFrame(header, frame, rMessages, rControl, rStreams);
    }
    void OnMalformedFrame(QMBINFrameHeader const &, char const *reason) override
    {
        rOwner.CountMalformed(reason);
    }

private:
    QMBINRequest &rOwner;
    CommandBuffer &rMessages;
    CommandBuffer &rControl;
    Buffer &rStreams;
};

// The sink lives for this one call and refers to the caller's buffers, so the caller must already
// hold whatever lock protects them. Returns the number of leading bytes used up; the caller
// removes them from `source`.
uint32_t QMBINRequest::SplitFrames(Buffer const &source, CommandBuffer &messages, CommandBuffer &control,
                                   Buffer &streams)
{
    Splitter sink(*this, messages, control, streams);
    return QMBINFrameSplitter::Split(source.GetData(), source.GetDataSize(), pManager->GetMarkerText(), sink);
}

// Counts frames the splitter rejects as well as those whose contents a handler rejects. The eighth
// sets bClosed, which is just a flag: the socket stays open here. Testing the flag first keeps the
// closing warning from repeating.
void QMBINRequest::CountMalformed(char const *reason)
{
    uint32_t const count = ++iMalformedCount;
    Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Malformed QMBIN frame from %s:%i dropped (%s).",
                  sHost.GetBuffer(), int(iPort), reason != nullptr ? reason : "invalid");
    if (count >= QMBINFrame::kMaxMalformedFrames && !bClosed.load()) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "Closing QMBIN connection %s:%i after %u malformed frames.", sHost.GetBuffer(),
                      int(iPort), count);
        bClosed = true;
    }
}

// Runs inside SplitFrames, so on the network thread for received data and on the sending thread
// for loopback. Control and stream frames are queued with their header, which later steps need;
// messages are queued as bare records.
void QMBINRequest::HandleFrame(QMBINFrameHeader const &header, unsigned char const *frame,
                               CommandBuffer &messages, CommandBuffer &control, Buffer &streams)
{
    uint32_t const frameLength = QMBINFrame::kHeaderSize + header.iLength;
    switch (header.cKind) {
    case QMBINFrame::kKindControl:
    case QMBINFrame::kKindControlRequest:
    case QMBINFrame::kKindControlReply:
        iMissCount = 0;
        RestartTimers();
        control.AddData(frameLength, frame);
        return;
    case QMBINFrame::kKindMessage:
        // Word B is the addressed user. A local one gets the record; otherwise a server passes the
        // frame on to that user's connection. It is dropped when there is no such connection or it
        // is the one the frame came from, which would only return it to its sender.
        if (pManager->IsSnapshotLocalUser(header.iWordB)) {
            messages.AddData(header.iLength, frame + QMBINFrame::kHeaderSize);
        } else if (pManager->IsServerMode()) {
            QMBINRequest *target = pManager->FindControlConnection(header.iWordB);
            if (target != nullptr && target != this)
                target->SendFrame(frameLength, frame);
        }
        return;
    case QMBINFrame::kKindSceneBroadcast:
        // Word B holds the scene only at level 2. For lower levels RelayFrame has put a user
        // identifier there, so filtering by scene would compare unrelated numbers and the
        // broadcast goes to every local user.
        DeliverBroadcast(header, frame, messages, iClientLevel >= kLevelTwo);
        return;
    case QMBINFrame::kKindSessionBroadcast:
        DeliverBroadcast(header, frame, messages, false);
        return;
    case QMBINFrame::kKindStream:
        // A client may send voice only for users mapped to its own connection, or it could speak
        // under another user's identifier. On the program's own end the frames come from the
        // server, which relays many speakers.
        if (!bOwnEnd && !OwnsUser(header.iWordA)) {
            CountMalformed("voice frame for a user of another connection");
            return;
        }
        streams.AddData(frameLength, frame);
        return;
    default:
        return;
    }
}

void QMBINRequest::DeliverBroadcast(QMBINFrameHeader const &header, unsigned char const *frame,
                                    CommandBuffer &messages, bool sceneOnly)
{
    uint32_t const frameLength = QMBINFrame::kHeaderSize + header.iLength;
    if (pManager->IsServerMode()) {
        // The session is taken from the user this connection serves, not from word A, so the
        // sender's header cannot choose which session hears the broadcast.
        uint32_t const served = pManager->GetUserOfConnection(this);
        Array<uint32_t> members;
        pManager->GetSessionMembers(pManager->GetSessionOfUser(served), members);
        for (uint32_t i = 0; i < members.GetCount(); ++i) {
            uint32_t scene = 0;
            if (sceneOnly && (!pManager->GetUserScene(members[i], scene) || scene != header.iWordB))
                continue;
            // The sender's own connection is a member too: its users in the
            // scene hear their own broadcast from the server.
            QMBINRequest *target = pManager->FindControlConnection(members[i]);
            // A loopback member is skipped because its users are local and receive their copy in
            // the loop below; relaying as well would deliver it twice.
            if (target != nullptr && !target->IsLoopBack())
                target->RelayFrame(frameLength, frame);
        }
    }
    // Each local user gets its own copy, addressed to it as a user message.
    Array<QMBINSessionHost::LocalUser> users;
    pManager->GetSnapshotUsers(users);
    Buffer copy;
    copy.AddData(header.iLength, frame + QMBINFrame::kHeaderSize);
    // The record offsets count from the frame's start, but `copy` begins at the payload: the type
    // byte is at 19 - 17 = 2 and the target at 20 - 17 = 3.
    uint32_t const typeAt = QMBINFrame::kRecordTypeOffset - QMBINFrame::kHeaderSize;
    uint32_t const targetAt = QMBINFrame::kRecordTargetOffset - QMBINFrame::kHeaderSize;
    for (uint32_t i = 0; i < users.GetCount(); ++i) {
        if (sceneOnly && users[i].iSceneID != header.iWordB)
            continue;
        // Turns the broadcast record into a user message. Only the type and target bytes change,
        // so one copy serves all users, each pass overwriting the target of the one before.
        copy.GetData()[typeAt] = kUserHandler;
        QMBINFrame::WriteUInt32At(copy.GetData(targetAt), users[i].iUserID);
        messages.AddData(copy.GetDataSize(), copy.GetData());
    }
}

// ---------------------------------------------------------------------------
// Network thread

bool QMBINRequest::Connect()
{
    if (iTransport != kTransportTCP)
        return false;
    if (IsConnected())
        return true;
    // An accepted connection that lost its socket is not reopened from here; the client has to
    // dial in again.
    if (!bOwnEnd || !IsRemoteHost())
        return false;
    if (pEndpoint == nullptr)
        pEndpoint = new SocketEndpoint(SocketEndpoint::Kind::kQMBIN);
    pEndpoint->SetLink(pLink);
    pEndpoint->SetHost(sHost);
    pEndpoint->SetPort(iPort);
    pEndpoint->SetError(false);
    {
        std::lock_guard<std::mutex> guard(oTimerLock);
        // Restarted before the attempt, so a failed one also counts from now and IsRetryExpired
        // spaces the tries.
        oRetryTimer.Reset();
    }
    if (!pEndpoint->Connect()) {
        if (pEndpoint->IsUnreachable())
            bUnreachable = true;
        return false;
    }
    bError = false;
    // Bytes left from an earlier connection may end in a partial frame. Kept, they would be joined
    // to the first bytes of the new one and spoil its frames.
    oReceiveBuffer.Empty(false);
    RestartTimers();
    return true;
}

// One pass of the network thread: connect if needed, read a piece, split it, hand it over. False
// means there is no usable connection, and an idle socket still returns true.
bool QMBINRequest::Receive()
{
    if (!Connect())
        return false;
    if (bError.load())
        return false;
    uint32_t const size = oReceiveBuffer.GetDataSize();
    // Cannot go below zero, because each read is limited to what is left. With 4190208 bytes held,
    // 4096 remain, and that is all the next read asks for.
    uint32_t room = QMBINFrame::kMaxBufferedBytes - size;
    if (room > kReadPiece)
        room = kReadPiece;
    int received = 0;
    // The read is skipped without room: recv with a length of 0 returns 0, which the code below
    // would take for a peer that has closed the connection.
    if (room > 0 && oReceiveBuffer.Reserve(size + room)) {
        ssize_t const read = ::recv(GetSocket(), oReceiveBuffer.GetData() + size, room, MSG_DONTWAIT);
        if (read > 0) {
            oReceiveBuffer.SetDataSize(size + uint32_t(read));
            received = int(read);
        } else if (read == 0 || !IsRetryableSocketError(errno)) {
            bError = true;
            if (!bOwnEnd)
                bClosed = true;
            return false;
        }
    }
    // The network thread fills the half that TakeHalf is not draining. With iFillHalf at 1 it
    // writes to aHalves[0] while the window thread reads aHalves[1], and otherwise the reverse.
    Half &half = aHalves[iFillHalf.load() == 1 ? 0 : 1];
    half.oLock.Lock();
    uint32_t const used = SplitFrames(oReceiveBuffer, half.oMessages, half.oControl, half.oStreams);
    uint32_t const pending = half.oMessages.GetSize() + half.oControl.GetSize() + half.oStreams.GetDataSize();
    half.oLock.Unlock();
    if (used > 0) {
        RestartTimers();
        // An incomplete frame at the end stays at the front of the buffer, and the next read
        // appends the rest of it.
        if (used >= oReceiveBuffer.GetDataSize())
            oReceiveBuffer.Empty(false);
        else
            oReceiveBuffer.RemoveLeft(used);
    }
    // The largest frame is 17 + 8 + 1048576 bytes, far below the 4 MiB limit, so a buffer still
    // full after splitting is not just waiting for the end of a frame. The second test catches a
    // window thread that falls behind: over 8 MiB in this half ends the connection instead of
    // using ever more memory.
    if (oReceiveBuffer.GetDataSize() >= QMBINFrame::kMaxBufferedBytes ||
        pending > QMBINFrame::kMaxPendingBytes) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "Closing QMBIN connection %s:%i: too many bytes waiting.", sHost.GetBuffer(),
                      int(iPort));
        bClosed = true;
        return false;
    }
    if (received > 0)
        RestartTimers();
    return true;
}

// The caller must hold oOutLock. A partial send removes just the bytes the system took and leaves
// the rest for a later pass. MSG_NOSIGNAL turns a vanished peer into an error code instead of a
// SIGPIPE that would end the program.
bool QMBINRequest::SendBuffer(Buffer &buffer)
{
    if (buffer.IsEmpty())
        return false;
    ssize_t const sent =
        ::send(GetSocket(), buffer.GetData(), buffer.GetDataSize(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
        if (!IsRetryableSocketError(errno)) {
            bError = true;
            if (!bOwnEnd)
                bClosed = true;
        }
        return false;
    }
    buffer.RemoveLeft(uint32_t(sent));
    return sent > 0;
}

// Tries the lock instead of waiting for it. When another thread is queueing output, this pass
// sends nothing and still returns true, and the bytes stay queued for the next call.
bool QMBINRequest::Flush()
{
    if (!Connect())
        return false;
    // Sending restarts no timer: only bytes from the peer count as a sign
    // of its life, so a client that keeps sending to a silent server still
    // sees it go quiet.
    if (oOutLock.TryLock()) {
        SendBuffer(oControlOut);
        if (!bError.load())
            SendBuffer(oStreamOut);
        oOutLock.Unlock();
    }
    return !bError.load();
}

// ---------------------------------------------------------------------------
// Window thread: hand-over and handling

bool QMBINRequest::TakeHalf(int kind)
{
    // Moves one kind of data from the drained half to the window thread's queue, then swaps the
    // halves if possible. Data that becomes reachable through the swap is moved by the next call,
    // not this one.
    Half &drained = aHalves[iFillHalf.load() == 1 ? 1 : 0];
    Buffer &source = kind == kHalfControl    ? static_cast<Buffer &>(drained.oControl)
                     : kind == kHalfMessages ? static_cast<Buffer &>(drained.oMessages)
                                             : drained.oStreams;
    Buffer &target = kind == kHalfControl    ? static_cast<Buffer &>(oControlQueue)
                     : kind == kHalfMessages ? static_cast<Buffer &>(oMessageQueue)
                                             : oStreamQueue;
    // If the half is locked, the data stays there for a later call, so the window thread does not
    // stall behind the network thread.
    if (!source.IsEmpty() && drained.oLock.TryLock()) {
        target.AddData(source.GetDataSize(), source.GetData());
        source.Empty(false);
        drained.oLock.Unlock();
    }
    // The halves swap only when all three buffers here are empty. Swapping after control alone was
    // taken would let the network thread append behind old messages or streams, while newer ones
    // in the other half could be taken first.
    bool const drainedEmpty =
        drained.oControl.IsEmpty() && drained.oMessages.IsEmpty() && drained.oStreams.IsEmpty();
    if (drainedEmpty) {
        Half &fill = aHalves[iFillHalf.load() == 1 ? 0 : 1];
        // Holding the lock of the filling half means Receive is not in the middle of writing to it
        // when the index changes. An empty half is not swapped in, as there would be nothing to
        // take.
        if (fill.oLock.TryLock()) {
            bool const filled =
                !fill.oControl.IsEmpty() || !fill.oMessages.IsEmpty() || !fill.oStreams.IsEmpty();
            if (filled)
                iFillHalf = iFillHalf.load() == 1 ? 0 : 1;
            fill.oLock.Unlock();
        }
    }
    // Also true when the queue held data before the call, for instance frames that a loopback send
    // put there directly.
    return !target.IsEmpty();
}

bool QMBINRequest::TakeControl() { return TakeHalf(kHalfControl); }

bool QMBINRequest::TakeMessages() { return TakeHalf(kHalfMessages); }

bool QMBINRequest::TakeStreams() { return TakeHalf(kHalfStreams); }

bool QMBINRequest::OwnsUser(uint32_t user) const { return pManager->IsUserMappedTo(user, this); }

void QMBINRequest::ProcessControl()
{
    QMBINSessionHost *host = pManager != nullptr ? pManager->GetSessionHost() : nullptr;
    if (host == nullptr || !host->HasGame()) {
        // Without a game there is nobody to act on the frames, so they are dropped rather than
        // kept for a later game.
        oControlQueue.Empty(false);
        return;
    }
    uint32_t position = 0;
    // The size is read anew on each pass because a handler's reply on loopback is appended to this
    // same queue. A request and its answer can therefore both be handled in one call.
    while (oControlQueue.GetSize() - position > 4) {
        int const found = QMBINFrame::FindFrameStart(oControlQueue.GetData(), oControlQueue.GetSize(),
                                                     position, pManager->GetMarkerText());
        QMBINFrameHeader header;
        if (found < 0 || !QMBINFrame::ReadHeader(oControlQueue.GetData(), oControlQueue.GetSize(),
                                                 uint32_t(found), header))
            break;
        if (oControlQueue.GetSize() - header.GetPayloadStart() < header.iLength)
            break;
        {
            std::lock_guard<std::mutex> guard(oTimerLock);
            oActivityTimer.Reset();
        }
        // Rewinding to 0 first makes the step that follows an absolute one, so the cursor lands on
        // this frame's payload wherever it stood before.
        oControlQueue.DecReadCursorPosition(oControlQueue.GetReadCursorPosition());
        oControlQueue.IncReadCursorPosition(header.GetPayloadStart());
        HandleControl(header.cKind, header.iWordA, header.iWordB, oControlQueue, header.GetEnd());
        position = header.GetEnd();
        if (bClosed.load())
            break;
    }
    oControlQueue.Empty(false);
    oControlQueue.DecReadCursorPosition(oControlQueue.GetReadCursorPosition());
}

// Expects the queue's cursor on the payload and `end` just past it. In server mode S and T are
// requests to the server and Y is an answer to the local client. On loopback a T registration is
// thus handled as the server and the Y reply, from the same queue, as the client.
void QMBINRequest::HandleControl(char kind, uint32_t user, uint32_t code, CommandBuffer &queue, uint32_t end)
{
    QMBINSessionHost *host = pManager->GetSessionHost();
    bool const atServer = pManager->IsServerMode() &&
                          (kind == QMBINFrame::kKindControl || kind == QMBINFrame::kKindControlRequest);
    // These codes are let through before a user is mapped to the connection: registration and the
    // session list are what create the mapping, and ping and pong change nothing about a user.
    bool const registration = code == QMBINFrame::eCodeRegisterUser ||
                              code == QMBINFrame::eCodeRegisterFurtherUser ||
                              code == QMBINFrame::eCodeSessionList || code == QMBINFrame::eCodePing ||
                              code == QMBINFrame::eCodePong;
    // A client acts only for the users the server gave its connection.
    if (atServer && !bOwnEnd && !registration && !OwnsUser(user)) {
        CountMalformed("control message about a user of another connection");
        return;
    }
    // Every payload read stays inside this frame.
    CommandBuffer frame;
    // The copy also keeps the payload steady on loopback, where a reply sent by a handler grows
    // the queue and may move its memory while the handler still uses what it has read.
    frame.AddData(end - queue.GetReadCursorPosition(), queue.GetData(queue.GetReadCursorPosition()));
    switch (code) {
    case QMBINFrame::eCodePing:
        RestartTimers();
        SendTo(atServer, QMBINFrame::eCodePong, user, 0);
        return;
    case QMBINFrame::eCodePong:
        if (!atServer) {
            float const roundTrip = pManager->GetTimeSincePing();
            pManager->SetLastRoundTrip(roundTrip);
            host->SetPing(roundTrip);
        }
        iMissCount = 0;
        RestartTimers();
        return;
    case QMBINFrame::eCodeJoinSession:
        if (atServer) {
            HandleServerJoin(user, frame, frame.GetSize());
            return;
        }
        // Just the first join frame after status 1 clears the remote users left from before. Later
        // ones find status 2 and add to the list.
        if (host->GetSessionStatus() == 1) {
            host->RemoveAllRemoteUsers();
            host->SetSessionStatus(2);
        }
        if (!pManager->IsSnapshotLocalUser(user)) {
            host->AddOrUpdateRemoteUser(user, 0);
            pManager->SetUserScene(user, 0);
            pManager->MapUserControl(this, user);
        } else {
            // The server sets a joining user's scene to 0, so a client already in a scene has to
            // announce it again once its own join is confirmed.
            uint32_t scene = 0;
            if (pManager->GetSnapshotUserScene(user, scene) && scene != 0)
                SendTo(false, QMBINFrame::eCodeUserScene, user, 0);
        }
        return;
    case QMBINFrame::eCodeLeaveSession: {
        String const session = pManager->GetSessionOfUser(user);
        if (!session.IsEmpty())
            pManager->LeaveSession(user, session);
        // Local users stay in the host's tables, as they leave a session but still belong to this
        // program. Remote ones are removed and lose their mapping.
        if (!pManager->IsSnapshotLocalUser(user)) {
            if (atServer)
                pManager->NotifySession(QMBINFrame::eCodeLeaveSession, user, 0);
            host->RemoveRemoteUser(user);
            pManager->UnmapUser(user);
        }
        return;
    }
    case QMBINFrame::eCodeRefused:
        if (pManager->IsSnapshotLocalUser(user)) {
            Log::Warning(EngineCore::LogCategory::kClientNetwork,
                         "The server refused this game (network key mismatch): disconnecting.");
            host->SetServerStatus(0);
            host->SetSessionStatus(0);
            pManager->RequestDisconnect();
        }
        return;
    case QMBINFrame::eCodeUserScene:
    case QMBINFrame::eCodeUserWithoutScene: {
        uint32_t scene = 0;
        // The code without a scene carries no payload, so `scene` keeps its 0 and both codes share
        // the rest of the path.
        if (code == QMBINFrame::eCodeUserScene && !frame.TryRead_uint32(scene)) {
            CountMalformed("user scene message without its scene");
            return;
        }
        if (!pManager->IsSnapshotLocalUser(user)) {
            host->AddOrUpdateRemoteUser(user, scene);
            pManager->SetUserScene(user, scene);
            pManager->MapUserControl(this, user);
        }
        if (atServer)
            pManager->NotifySession(code, user, scene);
        return;
    }
    case QMBINFrame::eCodeSessionList:
        HandleSessionList(atServer, kind, user, frame, frame.GetSize());
        return;
    case QMBINFrame::eCodeRegisterUser:
    case QMBINFrame::eCodeRegisterFurtherUser:
        HandleRegister(atServer, kind, user, code, frame, frame.GetSize());
        return;
    case QMBINFrame::eCodeDiffusionList: {
        if (!host->IsRemoteUser(user))
            return;
        uint32_t zero = 0;
        uint32_t count = 0;
        // The count is compared by division because multiplying could wrap: 0x40000001 * 4 is 4 in
        // 32 bits and would pass. Once this holds, the unchecked reads in the loop stay inside the
        // frame.
        if (!frame.TryRead_uint32(zero) || !frame.TryRead_uint32(count) ||
            count > frame.GetReadableSize() / 4) {
            CountMalformed("diffusion list count beyond the frame");
            return;
        }
        Array<uint32_t> users;
        for (uint32_t i = 0; i < count; ++i)
            users.Add(frame.Read_uint32());
        host->SetUserDiffusionList(user, users);
        return;
    }
    default:
        return;
    }
}

void QMBINRequest::HandleServerJoin(uint32_t user, CommandBuffer &frame, uint32_t)
{
    QMBINSessionHost *host = pManager->GetSessionHost();
    uint32_t key = 0;
    char const *name = nullptr;
    if (!frame.TryRead_uint32(key) || !frame.TryRead_string(name) || name == nullptr) {
        CountMalformed("join message without its session name");
        return;
    }
    String const current = pManager->GetSessionOfUser(user);
    // A user is in one session at a time. The old one is left first, with its members and the
    // client told about it, before the new one is tried; a failed join therefore leaves the user
    // in no session.
    if (!current.IsEmpty()) {
        pManager->NotifySession(QMBINFrame::eCodeLeaveSession, user, 0);
        SendTo(true, QMBINFrame::eCodeLeaveSession, user, 0);
        pManager->LeaveSession(user, current);
    }
    if (!pManager->JoinSession(user, String(name))) {
        SendTo(true, QMBINFrame::eCodeLeaveSession, user, 0);
        return;
    }
    // Users on the program's own end are already local to the host, so only those from an accepted
    // connection are entered as remote and mapped.
    if (!bOwnEnd) {
        host->AddOrUpdateRemoteUser(user, 0);
        pManager->SetUserScene(user, 0);
        pManager->MapUserControl(this, user);
    }
    pManager->NotifySession(QMBINFrame::eCodeJoinSession, user, 0);
    SendTo(true, QMBINFrame::eCodeJoinSession, user, 0);
    SendTo(true, QMBINFrame::eCodeUserScene, user, 0);
    Array<uint32_t> members;
    pManager->GetSessionMembers(String(name), members);
    // The newcomer learns who is already present from one join and one scene frame per other
    // member. If user 7 joins a session holding 5 and 6, frames for 5 and 6 follow its own.
    for (uint32_t i = 0; i < members.GetCount(); ++i) {
        if (members[i] == user)
            continue;
        SendTo(true, QMBINFrame::eCodeJoinSession, members[i], 0);
        SendTo(true, QMBINFrame::eCodeUserScene, members[i], 0);
    }
}

// Reads the game network key a client sends with its request: a frame
// without it counts as malformed, a key other than the server's game refuses
// the client. True when the key is the server's.
bool QMBINRequest::AcceptGameKey(CommandBuffer &frame, uint32_t user, char const *missingReason)
{
    uint32_t key = 0;
    if (!frame.TryRead_uint32(key)) {
        CountMalformed(missingReason);
        return false;
    }
    if (key != pManager->GetSnapshotGameKey()) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork,
                      "QMBIN client %s refused: its game network key differs.", sHost.GetBuffer());
        SendTo(true, QMBINFrame::eCodeRefused, user, 0);
        return false;
    }
    return true;
}

void QMBINRequest::HandleSessionList(bool atServer, char kind, uint32_t user, CommandBuffer &frame, uint32_t)
{
    QMBINSessionHost *host = pManager->GetSessionHost();
    bool const levelTwoKind =
        kind == QMBINFrame::kKindControlReply || kind == QMBINFrame::kKindControlRequest;
    if (atServer) {
        // The first request settles the level: a T frame means level 2, an S frame level 1. Later
        // requests leave it as it is.
        if (iServerLevel == 0)
            SetLevels(kLevelTwo, levelTwoKind ? kLevelTwo : 1);
        if (!AcceptGameKey(frame, user, "session list request without its key"))
            return;
        uint32_t assigned = user;
        // A level 1 client cannot register, so it gets its identifier here. User 1 is below 5 and
        // receives a new number, while user 7 already has an assigned one and keeps it.
        if (iServerLevel < kLevelTwo && user < kFirstAssignedUser && !bOwnEnd) {
            assigned = host->NextSessionUserID();
            pManager->MapUserControl(this, assigned);
        }
        SendTo(true, QMBINFrame::eCodeSessionList, user, assigned);
        return;
    }
    if (iClientLevel == 0)
        SetLevels(kind == QMBINFrame::kKindControlReply ? kLevelTwo : 1, kLevelTwo);
    uint32_t count = 0;
    Array<String> names;
    Array<uint32_t> counts;
    // A payload of 4 bytes or fewer has no room for an entry behind the count, so it is treated as
    // an empty list.
    if (frame.GetSize() > 4) {
        if (!frame.TryRead_uint32(count)) {
            CountMalformed("session list without its count");
            return;
        }
        // The count is not trusted up front: the loop stops at the first entry the frame cannot
        // supply, and the host's list is then left unchanged.
        for (uint32_t i = 0; i < count; ++i) {
            char const *name = nullptr;
            uint32_t members = 0;
            if (!frame.TryRead_string(name) || !frame.TryRead_uint32(members)) {
                CountMalformed("session list count beyond the frame");
                return;
            }
            names.Add(String(name != nullptr ? name : ""));
            counts.Add(members);
        }
    }
    host->SetSessionList(names, counts);
    host->SetServerStatus(host->HasCurrentServer() ? 2 : 0);
    host->SetSessionStatus(host->HasCurrentSession() ? 2 : 0);
    uint8_t marker = 0;
    uint32_t assigned = 0;
    // The identifier behind the list is optional, so the marker byte is looked at before anything
    // is consumed. A list without it leaves the local user as it was.
    if (frame.GetReadableSize() > 0 && *frame.GetData(frame.GetReadCursorPosition()) == kAssignedMarker &&
        frame.TryRead_uint8(marker) && frame.TryRead_uint32(assigned)) {
        uint32_t const current = host->GetCurrentUserID();
        host->ChangeLocalUserID(current, assigned);
        // HandleFrame recognises local users by the snapshot, so it has to be published again
        // before messages addressed to the new identifier can be accepted.
        pManager->PublishSnapshot();
        pManager->MapUserControl(this, assigned);
    }
}

void QMBINRequest::HandleRegister(bool atServer, char kind, uint32_t user, uint32_t code,
                                  CommandBuffer &frame, uint32_t)
{
    QMBINSessionHost *host = pManager->GetSessionHost();
    uint8_t level = 0;
    if (!atServer) {
        // Only a Y reply starts with a level byte. Another kind counts as level 1, and a missing
        // or zero byte does too.
        if (iClientLevel == 0)
            SetLevels(kind == QMBINFrame::kKindControlReply ? (frame.TryRead_uint8(level) ? level : 1) : 1,
                      kLevelTwo);
        else
            frame.TryRead_uint8(level);
        uint8_t marker = 0;
        uint32_t oldID = 0;
        uint32_t newID = 0;
        if (frame.GetSize() <= 4 || !frame.TryRead_uint8(marker) || marker != kAssignedMarker)
            return;
        if (!frame.TryRead_uint32(oldID) || !frame.TryRead_uint32(newID)) {
            CountMalformed("registration reply without its identifiers");
            return;
        }
        // The reply is matched by the old identifier. One that names no local user, such as a
        // repeat after the change was made, has no effect.
        if (!pManager->IsSnapshotLocalUser(oldID))
            return;
        host->ChangeLocalUserID(oldID, newID);
        // Must come before the sends below: the scene frame looks up newID, and the snapshot knew
        // this user under oldID until now.
        pManager->PublishSnapshot();
        pManager->MapUserControl(this, newID);
        // The first user joins only if the host is waiting with session status 1. A further user
        // is added to a running game, so it joins at once and announces its scene.
        if (code == QMBINFrame::eCodeRegisterUser) {
            if (host->GetSessionStatus() == 1)
                SendTo(false, QMBINFrame::eCodeJoinSession, newID, 0);
        } else {
            SendTo(false, QMBINFrame::eCodeJoinSession, newID, 0);
            SendTo(false, QMBINFrame::eCodeUserScene, newID, 0);
        }
        return;
    }
    // In a T request the level byte stands before the key and has to be read here, so that
    // AcceptGameKey finds the cursor on the key. Any other kind is taken as level 1 with the key
    // first.
    if (iServerLevel == 0)
        SetLevels(kLevelTwo,
                  kind == QMBINFrame::kKindControlRequest ? (frame.TryRead_uint8(level) ? level : 1) : 1);
    else
        frame.TryRead_uint8(level);
    if (!AcceptGameKey(frame, user, "registration without its key"))
        return;
    // Each accepted request gets a fresh identifier, mapped to this connection before the reply
    // goes out. If user 1 is given 9, the reply's payload names 1 and then 9, which is how the
    // client finds the user to rename.
    uint32_t const assigned = host->NextSessionUserID();
    pManager->MapUserControl(this, assigned);
    SendTo(true, code, user, assigned);
}

// Plays queued voice frames, and in server mode also passes them on to the speaker's listeners.
// The queue is emptied at the end in any case, even without a host, since late voice is of no use.
void QMBINRequest::ProcessStreams()
{
    QMBINSessionHost *host = pManager != nullptr ? pManager->GetSessionHost() : nullptr;
    uint32_t position = 0;
    uint32_t sender = 0;
    bool seen = false;
    uint32_t const size = oStreamQueue.GetDataSize();
    while (host != nullptr && size - position >= 5) {
        int const found =
            QMBINFrame::FindFrameStart(oStreamQueue.GetData(), size, position, pManager->GetMarkerText());
        QMBINFrameHeader header;
        if (found < 0 || !QMBINFrame::ReadHeader(oStreamQueue.GetData(), size, uint32_t(found), header) ||
            size - header.GetPayloadStart() < header.iLength)
            break;
        // Moved on before any of the `continue` statements below, otherwise a skipped frame would
        // be found again forever.
        position = header.GetEnd();
        sender = header.iWordA;
        seen = true;
        // The splitter let only frames whose sample count matches through.
        if (header.cKind != QMBINFrame::kKindStream || header.iLength < 8)
            continue;
        unsigned char const *frame = oStreamQueue.GetData(header.iStart);
        // The payload is the sample count, the format word and the samples, so a length of 328
        // means 320 bytes of samples.
        uint32_t const count = header.iLength - 8;
        uint32_t const format = QMBINFrame::ReadUInt32At(frame + QMBINFrame::kHeaderSize + 4);
        if (pManager->IsServerMode()) {
            // The server follows the speaker's diffusion list. With no list or an empty one,
            // nobody hears the frame, the server's own user included.
            Array<uint32_t> listeners;
            if (!host->GetUserDiffusionList(sender, listeners) || listeners.IsEmpty())
                continue;
            bool local = false;
            for (uint32_t i = 0; i < listeners.GetCount(); ++i) {
                if (pManager->IsSnapshotLocalUser(listeners[i])) {
                    local = true;
                    continue;
                }
                // A listener's stream connection is preferred, with its control connection as the
                // fallback for one that has no stream mapped yet.
                QMBINRequest *target = pManager->FindStreamConnection(listeners[i]);
                if (target == nullptr)
                    target = pManager->FindControlConnection(listeners[i]);
                if (target != nullptr && target != this)
                    target->SendStream(QMBINFrame::kHeaderSize + header.iLength, frame);
            }
            if (!local)
                continue;
        }
        if (count > 0 && (host->IsRemoteUser(sender) || host->IsLocalUser(sender)))
            host->PlayVoice(sender, format, frame + QMBINFrame::kHeaderSize + 8, count);
    }
    oStreamQueue.Empty(false);
    // Remembers this connection as the voice route of the last speaker in the batch, which is what
    // FindStreamConnection looks for when others speak to that user.
    if (seen)
        pManager->MapUserStream(this, sender);
}

// Does nothing without a socket, so repeated calls are harmless. The program's own end first
// queues a leave frame for every local user; an accepted connection just sends what it has.
void QMBINRequest::Close()
{
    if (!IsConnected())
        return;
    if (bOwnEnd && pManager != nullptr && pManager->HasSnapshotGame() && !IsLoopBack()) {
        Buffer leave;
        BuildMessage(QMBINFrame::eCodeLeaveSession, kAllLocalUsers, 0, leave, false);
        oOutLock.Lock();
        oControlOut.AddData(leave.GetDataSize(), leave.GetData());
        oOutLock.Unlock();
    }
    oOutLock.Lock();
    // One attempt without waiting. Control bytes the system does not take are dropped, so they
    // cannot turn up at the start of a later connection.
    if (!oControlOut.IsEmpty())
        ::send(GetSocket(), oControlOut.GetData(), oControlOut.GetDataSize(), MSG_DONTWAIT | MSG_NOSIGNAL);
    oControlOut.Empty(false);
    oOutLock.Unlock();
    if (iAcceptedSocket >= 0) {
        ::close(iAcceptedSocket);
        iAcceptedSocket = -1;
    }
    if (pEndpoint != nullptr)
        pEndpoint->Close();
}

// ---------------------------------------------------------------------------
// Record readers and frame builders

namespace {

// Size of the record at `offset` (its u16 and what follows), 0 when it does
// not lie whole inside the buffer.
uint32_t GetRecordSize(CommandBuffer const &records, uint32_t offset)
{
    uint32_t const size = records.GetSize();
    // The offset is tested first so that the subtraction cannot wrap. Three bytes are the size
    // word and the type byte.
    if (offset > size || size - offset < 3)
        return 0;
    unsigned char const *at = records.GetData(offset);
    // The size word is little-endian and does not count itself: the bytes 10 01 (hex) give 0x0110
    // = 272, so the record takes 274 bytes.
    uint32_t const total = 2 + (uint32_t(at[0]) | uint32_t(at[1]) << 8);
    return total <= size - offset ? total : 0;
}

} // namespace

// Leaves the cursor where it is and sets either `user` or `scene`, not both, so the caller should
// give them start values it can tell apart. Seven bytes are the size word, the type and the
// target.
bool QMBINRequest::PeekUserTarget(CommandBuffer const &records, uint32_t &user, uint32_t &scene)
{
    uint32_t const offset = records.GetReadCursorPosition();
    uint32_t const size = GetRecordSize(records, offset);
    if (size < 7)
        return false;
    unsigned char const *at = records.GetData(offset);
    uint32_t const target = QMBINFrame::ReadUInt32At(at + 3);
    if (at[2] == kUserHandler) {
        user = target;
        return true;
    }
    if (at[2] == kSceneUsersHandler) {
        scene = target;
        return true;
    }
    return false;
}

// Returns the position just past the handler name, counted from the buffer's start, or 0 on
// failure. The cursor does not move. `name` becomes the model and handler names joined with
// nothing between them.
uint32_t QMBINRequest::ReadUserMessageName(CommandBuffer const &records, String &name, uint8_t &count)
{
    uint32_t const offset = records.GetReadCursorPosition();
    uint32_t const size = GetRecordSize(records, offset);
    if (size < 7 || *records.GetData(offset + 2) != kUserHandler)
        return 0;
    char const *reason = nullptr;
    // All reads below rely on this check: it proves that both lengths lie inside the record and
    // that the names are terminated.
    if (!QMBINFrame::CheckAIRecord(QMBINFrame::kKindMessage, records.GetData(offset), size, reason))
        return 0;
    unsigned char const *at = records.GetData(offset);
    uint32_t position = 7;
    // Lengths include the terminator. For model "Hud" (4) and handler "onHi" (5) the count is at 7
    // + 4 + 4 = 15, the tag at 16, the handler's length at 17, and the result is offset + 26.
    uint32_t const modelLength = QMBINFrame::ReadUInt32At(at + position);
    char const *model = reinterpret_cast<char const *>(at + position + 4);
    position += 4 + modelLength;
    count = at[position++];
    ++position; // the handler name's tag
    uint32_t const handlerLength = QMBINFrame::ReadUInt32At(at + position);
    char const *handler = reinterpret_cast<char const *>(at + position + 4);
    position += 4 + handlerLength;
    name = String(model);
    name += String(handler);
    return offset + position;
}

bool QMBINRequest::BuildAIMessageFrame(Buffer &out, QMBINConnectionManager *manager, CommandBuffer &records,
                                       uint32_t user, uint32_t target)
{
    uint32_t const offset = records.GetReadCursorPosition();
    uint32_t const size = GetRecordSize(records, offset);
    if (manager == nullptr || size < 7)
        return false;
    uint8_t const type = *records.GetData(offset + 2);
    if (type != kUserHandler && type != kSceneUsersHandler)
        return false;
    char const kind = type == kSceneUsersHandler ? QMBINFrame::kKindSceneBroadcast : QMBINFrame::kKindMessage;
    // For a scene broadcast word B is the scene from the record itself and `target` is ignored.
    // For a user message it is `target`, by which the server finds the connection.
    uint32_t const wordB =
        type == kSceneUsersHandler ? QMBINFrame::ReadUInt32At(records.GetData(offset + 3)) : target;
    QMBINFrame::AppendHeader(out, manager->GetMarkerText(), kind, size, user, wordB);
    out.AddData(size, records.GetData(offset));
    // Only a user message is consumed. After a scene broadcast the record is still at the cursor,
    // and the caller has to step over it.
    if (type != kSceneUsersHandler)
        records.IncReadCursorPosition(size);
    return true;
}

bool QMBINRequest::BuildStreamFrame(Buffer const &samples, Buffer &out, QMBINConnectionManager *manager,
                                    uint32_t user, uint32_t format)
{
    // Larger blocks are refused here because the receiving splitter would reject them and count
    // them as malformed.
    if (manager == nullptr || samples.GetDataSize() > QMBINFrame::kMaxStreamSamples)
        return false;
    QMBINFrame::AppendHeader(out, manager->GetMarkerText(), QMBINFrame::kKindStream,
                             samples.GetDataSize() + 8, user, 0);
    QMBINFrame::AppendUInt32(out, samples.GetDataSize());
    QMBINFrame::AppendUInt32(out, format);
    out.AddData(samples.GetDataSize(), samples.GetData());
    return true;
}

// The activity timer restarts when bytes arrive or control frames are handled, not on sending, so
// it measures how long the peer has been silent. Update has to come first to bring the elapsed
// time up to date.
bool QMBINRequest::IsKeepAliveExpired(float timeout)
{
    std::lock_guard<std::mutex> guard(oTimerLock);
    oActivityTimer.Update();
    return oActivityTimer.GetElapsed() > timeout;
}

// Measures from the last connection attempt, the last sign of life or the last SetHost call,
// whichever came latest.
bool QMBINRequest::IsRetryExpired(float timeout)
{
    std::lock_guard<std::mutex> guard(oTimerLock);
    oRetryTimer.Update();
    return oRetryTimer.GetElapsed() > timeout;
}

} // namespace Tovarin::ClientCore
