/*
 * Opens, uses and closes one IPv4 TCP connection, made directly or through a SOCKS 4 proxy, or
 * sets up a listener. Connect tries the direct way first, with a TLS handshake for secure HTTP,
 * then the proxy where allowed, and last lets the link's wake-up callback settle whether the
 * endpoint counts as unreachable. iSocket holds the live descriptor, or kInvalidSocket when there
 * is none. Send and Receive need that descriptor, go through the TLS session while one is open,
 * and record a lasting failure in bError; a socket that is merely busy gives -1 without setting
 * it.
 */
#include "client/network/SocketEndpoint.h"

#include "client/network/ClientNetLink.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Timer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Timer;

namespace {

constexpr unsigned char kSocksVersion = 4;
constexpr unsigned char kSocksConnect = 1;
constexpr unsigned char kSocksGranted = 0x5A;
constexpr uint32_t kSocksReplyMinimum = 4;
constexpr int kProxyPollMilliseconds = 10;
// Used in place of the link's time-out when the endpoint has no link.
constexpr float kFallbackTimeoutSeconds = 5.0f;
// Largest read taken from the system at once.
constexpr uint32_t kReceivePiece = 65536;

bool IsWouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The whole text is four dot-separated runs of digits.
bool LooksDotted(String const &host)
{
    char const *text = host.GetBuffer();
    for (int group = 0; group < 4; ++group) {
        if (*text < '0' || *text > '9')
            return false;
        while (*text >= '0' && *text <= '9')
            ++text;
        if (group < 3 && *text++ != '.')
            return false;
    }
    return *text == '\0';
}

void SetTimeout(int socket, int option, float seconds)
{
    timeval value = {};
    // Splits the time into whole seconds and microseconds: 2.5 gives 2 and 500000, 0.001 gives 0
    // and 1000. Zero in both would switch the time-out off instead of making calls return at once.
    value.tv_sec = time_t(seconds);
    value.tv_usec = suseconds_t((seconds - float(value.tv_sec)) * 1e6f);
    setsockopt(socket, SOL_SOCKET, option, &value, sizeof(value));
}

} // namespace

SocketEndpoint::SocketEndpoint(Kind kind) : eKind(kind) {}

SocketEndpoint::~SocketEndpoint() { Close(); }

bool SocketEndpoint::ResolveHost(String const &host, int32_t port, sockaddr_in &address) const
{
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    if (LooksDotted(host) && inet_pton(AF_INET, host.GetBuffer(), &address.sin_addr) == 1)
        return true;
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.GetBuffer(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    // The AF_INET hint makes this cast valid. The first address found is used, and it has to be
    // copied before the list is freed; the port set above stays as it is.
    address.sin_addr = reinterpret_cast<sockaddr_in const *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

bool SocketEndpoint::Resolve(bool viaProxy, sockaddr_in &address) const
{
    // The endpoint's own host and port are needed even on the way to the proxy, because the
    // connect request names them as the destination.
    if (sHost.IsEmpty() || iPort <= 0)
        return false;
    if (viaProxy && pLink != nullptr && !pLink->GetProxyHost().IsEmpty())
        return ResolveHost(pLink->GetProxyHost(), pLink->GetProxyPort(), address);
    return ResolveHost(sHost, iPort, address);
}

int SocketEndpoint::OpenSocket() const
{
    int const socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket < 0)
        return kInvalidSocket;
    float const timeout = pLink != nullptr ? pLink->GetTimeoutSeconds() : kFallbackTimeoutSeconds;
    int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // On Linux the send time-out also limits how long a blocking connect may wait.
    SetTimeout(socket, SO_SNDTIMEO, timeout);
    // QMBIN reads poll: a read that finds nothing returns after 1 ms.
    SetTimeout(socket, SO_RCVTIMEO, eKind == Kind::kQMBIN ? 0.001f : timeout);
    linger lingerValue = {};
    lingerValue.l_onoff = 1;
    // The linger time counts whole seconds, so it is rounded up: 2.5 becomes 3, and 0.5 becomes 1
    // instead of 0, which would make close discard unsent data.
    lingerValue.l_linger = int(std::ceil(timeout));
    setsockopt(socket, SOL_SOCKET, SO_LINGER, &lingerValue, sizeof(lingerValue));
    return socket;
}

bool SocketEndpoint::ConnectSocket(int socket, sockaddr_in const &address) const
{
    if (connect(socket, reinterpret_cast<sockaddr const *>(&address), sizeof(address)) == 0)
        return true;
    // For QMBIN a connect that is still under way when the time-out ends counts as success, as
    // does a socket already connected. An HTTP transfer needs the finished connection.
    return eKind == Kind::kQMBIN && (errno == EINPROGRESS || errno == EALREADY || errno == EISCONN);
}

void SocketEndpoint::CloseSocket(int &socket)
{
    if (socket == kInvalidSocket)
        return;
    shutdown(socket, SHUT_RDWR);
    close(socket);
    // The caller's variable is reset through the reference, so a second call does nothing. Closing
    // the same number twice could hit a descriptor the system has handed out again.
    socket = kInvalidSocket;
}

bool SocketEndpoint::ConnectDirect(bool &missingAddress, bool &refusedPeer)
{
    // Kept apart from a failed lookup: a name that does not resolve leaves both flags false, so
    // Connect can still try the proxy, which can be given the name itself.
    missingAddress = sHost.IsEmpty() || iPort <= 0;
    refusedPeer = false;
    sockaddr_in address;
    if (missingAddress || !Resolve(false, address))
        return false;
    int socket = OpenSocket();
    if (socket == kInvalidSocket)
        return false;
    // An HTTP endpoint takes over the new descriptor before connecting, so after a failed connect
    // it is Connect that closes it through iSocket. A QMBIN endpoint swaps its descriptor further
    // down, once the new one has connected.
    if (eKind == Kind::kHTTP) {
        CloseSocket(iSocket);
        iSocket = socket;
    }
    if (!ConnectSocket(socket, address)) {
        if (eKind == Kind::kQMBIN)
            CloseSocket(socket);
        return false;
    }
    bUnreachable = false;
    if (eKind == Kind::kQMBIN) {
        CloseSocket(iSocket);
        iSocket = socket;
        return true;
    }
    if (!bSecure)
        return true;
    // The handshake runs before the descriptor is made non-blocking, so its waits are bounded by
    // the time-outs that OpenSocket set.
    if (!oSecureLayer.Handshake(iSocket, sHost)) {
        // An unverified peer is never talked to: the transfer ends.
        CloseSocket(iSocket);
        refusedPeer = true;
        return false;
    }
    // Reads through TLS must not wait for the rest of a record.
    fcntl(iSocket, F_SETFL, fcntl(iSocket, F_GETFL) | O_NONBLOCK);
    return true;
}

bool SocketEndpoint::ConnectThroughProxy()
{
    sockaddr_in proxy;
    if (!Resolve(true, proxy))
        return false;
    int socket = OpenSocket();
    if (socket == kInvalidSocket)
        return false;
    // ProxyHandshake may replace the descriptor while it retries and hands it back by reference,
    // so the one stored or closed here is the latest. iSocket can be overwritten because Connect
    // has closed it before.
    if (ConnectSocket(socket, proxy) && ProxyHandshake(socket, proxy)) {
        iSocket = socket;
        bUnreachable = false;
        return true;
    }
    CloseSocket(socket);
    return false;
}

void SocketEndpoint::GiveUpOrRetry()
{
    iSocket = kInvalidSocket;
    // A callback that returns true leaves the endpoint reachable, and so does having no callback;
    // Connect reports failure in either case.
    if (pLink != nullptr && pLink->GetWakeUpConnectionCallback() != nullptr)
        bUnreachable = !pLink->GetWakeUpConnectionCallback()(pLink->GetWakeUpConnectionUserData());
    else
        bUnreachable = false;
}

bool SocketEndpoint::Connect()
{
    bool missingAddress = false;
    bool refusedPeer = false;
    if (ConnectDirect(missingAddress, refusedPeer))
        return true;
    if (missingAddress || refusedPeer) {
        // No address to try, or a peer whose certificate failed: the
        // transfer is given up, never retried elsewhere.
        bUnreachable = true;
        return false;
    }
    // Clears what the direct attempt left behind, so the proxy attempt starts without a descriptor
    // or a session.
    CloseSocket(iSocket);
    oSecureLayer.Shutdown();
    // TLS is set up in ConnectDirect alone, so a secure HTTP transfer sent through the proxy would
    // go out unencrypted.
    bool const proxyAllowed = eKind == Kind::kQMBIN || !bSecure;
    if (proxyAllowed && pLink != nullptr && !pLink->GetProxyHost().IsEmpty() && ConnectThroughProxy())
        return true;
    GiveUpOrRetry();
    return false;
}

bool SocketEndpoint::Reconnect()
{
    if (eKind == Kind::kHTTP) {
        Close();
        return Connect();
    }
    // The old descriptor is set aside because Connect closes whatever iSocket holds. The old
    // connection thus stays open during the attempt and is closed afterwards, whether or not the
    // new one succeeded.
    int const previous = iSocket;
    iSocket = kInvalidSocket;
    if (Connect()) {
        int old = previous;
        CloseSocket(old);
        return true;
    }
    int old = previous;
    CloseSocket(old);
    CloseSocket(iSocket);
    return false;
}

void SocketEndpoint::Close()
{
    // The session goes first, as its shutdown may still use the socket.
    oSecureLayer.Shutdown();
    CloseSocket(iSocket);
}

int SocketEndpoint::Send(Buffer const &buffer)
{
    if (buffer.IsEmpty())
        return 0;
    if (iSocket == kInvalidSocket) {
        bError = true;
        return -1;
    }
    if (oSecureLayer.IsOpen()) {
        int written = 0;
        SecureLayer::Result result = oSecureLayer.Write(buffer.GetData(), int(buffer.GetDataSize()), written);
        if (result == SecureLayer::Result::kDone)
            return written;
        if (result != SecureLayer::Result::kWouldBlock)
            bError = true;
        return -1;
    }
    uint32_t count = buffer.GetDataSize();
    // Callers must go by the returned count: of 40000 bytes at most 16384 are taken here, and the
    // other 23616 or more need further calls.
    if (eKind == Kind::kHTTP && count > kHTTPSendPiece)
        count = kHTTPSendPiece;
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    ssize_t const sent = send(iSocket, buffer.GetData(), count, MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    bool const failed = !IsWouldBlock(errno);
    // An HTTP send overwrites the flag, so a would-block result clears an earlier error. For QMBIN
    // an error once set stays set.
    if (eKind == Kind::kHTTP)
        bError = failed;
    else if (failed)
        bError = true;
    return -1;
}

int SocketEndpoint::Receive(Buffer &buffer)
{
    if (iSocket == kInvalidSocket) {
        bError = true;
        return -1;
    }
    int waiting = 0;
    if (ioctl(iSocket, FIONREAD, &waiting) != 0)
        waiting = 0;
    // Bytes the session has already decrypted do not show up in FIONREAD. Without this second
    // count the tail of a record would stay unread while the socket looks empty.
    int const pending = oSecureLayer.GetPendingCount();
    if (waiting <= 0 && pending <= 0)
        return 0;
    uint32_t piece = uint32_t(waiting > pending ? waiting : pending);
    if (piece > kReceivePiece)
        piece = kReceivePiece;
    // FIONREAD counts encrypted bytes, which says little about how much the session can deliver,
    // so more room is offered: 100 waiting bytes and none pending still give a piece of 16384.
    if (oSecureLayer.IsOpen() && piece < kHTTPSendPiece)
        piece = kHTTPSendPiece;
    uint32_t const size = buffer.GetDataSize();
    // Room is made behind the data already present, and the data size grows after a successful
    // read, so a failed read leaves the buffer's content as it was.
    if (!buffer.Reserve(size + piece))
        return -1;

    if (oSecureLayer.IsOpen()) {
        int read = 0;
        SecureLayer::Result result = oSecureLayer.Read(buffer.GetData() + size, int(piece), read);
        if (result == SecureLayer::Result::kClosed)
            return 0;
        if (result == SecureLayer::Result::kWouldBlock)
            return -1;
        if (result == SecureLayer::Result::kFailed) {
            bError = true;
            return -1;
        }
        buffer.SetDataSize(size + uint32_t(read));
        return read;
    }
    ssize_t const read = recv(iSocket, buffer.GetData() + size, piece, 0);
    if (read < 0) {
        int const error = errno;
        bool ignored = IsWouldBlock(error) || (eKind == Kind::kQMBIN && error == ETIMEDOUT);
        if (!ignored)
            bError = true;
        return -1;
    }
    buffer.SetDataSize(size + uint32_t(read));
    return int(read);
}

bool SocketEndpoint::BuildProxyRequest(String const &host, int32_t port, Buffer &request)
{
    request.Empty(false);
    // The port is sent high byte first: 8080 is 0x1F90 and goes out as 0x1F, 0x90.
    unsigned char head[4] = {kSocksVersion, kSocksConnect, uint8_t((port >> 8) & 0xFF), uint8_t(port & 0xFF)};
    request.AddData(sizeof(head), head);
    sockaddr_in address = {};
    // ResolveHost is a member function, so this static method needs an object to call it on; the
    // object opens no socket and its kind plays no part.
    SocketEndpoint resolver(Kind::kHTTP);
    unsigned char const terminator = 0;
    if (resolver.ResolveHost(host, port, address)) {
        // The address is already in network byte order and is copied unchanged. With the zero byte
        // that ends the empty user, the request has 4 + 4 + 1 = 9 bytes.
        request.AddData(4, &address.sin_addr.s_addr);
        request.AddData(1, &terminator);
        return true;
    }
    // SOCKS 4a: the proxy resolves the name given after the empty user.
    unsigned char const marker[4] = {0, 0, 0, 1};
    request.AddData(4, marker);
    request.AddData(1, &terminator);
    // For a name of 11 bytes the request comes to 4 + 4 + 1 + 11 + 1 = 21 bytes.
    request.AddData(host.GetLength(), host.GetBuffer());
    return request.AddData(1, &terminator);
}

bool SocketEndpoint::ProxyHandshake(int &socket, sockaddr_in const &proxy)
{
    Buffer request;
    if (!BuildProxyRequest(sHost, iPort, request))
        return false;
    static constexpr int kRetryDelays[] = {0, 10};
    int attempt = 0;
    while (send(socket, request.GetData(), request.GetDataSize(), MSG_NOSIGNAL) < 0) {
        // A send that would block is retried twice, at once and then after 10 ms, each time on a
        // fresh connection. The check against 2 also keeps attempt within the two entries of
        // kRetryDelays.
        if (!IsWouldBlock(errno) || attempt == 2)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryDelays[attempt++]));
        CloseSocket(socket);
        socket = OpenSocket();
        if (socket == kInvalidSocket || !ConnectSocket(socket, proxy))
            return false;
    }
    return ReadProxyReply(socket);
}

bool SocketEndpoint::ReadProxyReply(int socket)
{
    Buffer reply;
    Timer timer;
    float const limit = pLink != nullptr ? pLink->GetTimeoutSeconds() : kFallbackTimeoutSeconds;
    for (;;) {
        int waiting = 0;
        // Asking for the waiting count first keeps recv from blocking. The reply is judged once
        // nothing more is waiting and at least 4 bytes have come in, and the time limit is checked
        // while the loop is idle.
        if (ioctl(socket, FIONREAD, &waiting) == 0 && waiting > 0) {
            uint32_t const size = reply.GetDataSize();
            if (!reply.Reserve(size + uint32_t(waiting)))
                return false;
            ssize_t const read = recv(socket, reply.GetData() + size, size_t(waiting), 0);
            if (read < 0 && !IsWouldBlock(errno) && errno != ETIMEDOUT)
                return false;
            if (read > 0)
                reply.SetDataSize(size + uint32_t(read));
            continue;
        }
        if (reply.GetDataSize() >= kSocksReplyMinimum)
            break;
        timer.Update();
        if (timer.GetElapsed() > limit) {
            Log::Warning(EngineCore::LogCategory::kClientNetwork, "The SOCKS proxy did not answer in time.");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kProxyPollMilliseconds));
    }
    // The second byte carries the proxy's answer; the loop ends with at least 4 bytes, so the
    // index is within the reply.
    if (reply.GetData()[1] == kSocksGranted)
        return true;
    if (pLink != nullptr)
        pLink->SetProxyError("Proxy NetworkRequest Denied");
    return false;
}

bool SocketEndpoint::Listen(uint16_t port)
{
    // Releases an earlier connection or listener, so iSocket can be overwritten.
    Close();
    iSocket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (iSocket < 0) {
        iSocket = kInvalidSocket;
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Cannot create listener (error code : %d).",
                      errno);
        return false;
    }
    int on = 1;
    // Lets the port be bound again while connections of an earlier listener are still in
    // TIME_WAIT.
    if (setsockopt(iSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Cannot setup listener (error code : %d).",
                      errno);
        CloseSocket(iSocket);
        return false;
    }
    float const timeout = pLink != nullptr ? pLink->GetTimeoutSeconds() : kFallbackTimeoutSeconds;
    SetTimeout(iSocket, SO_SNDTIMEO, timeout);
    // On Linux accept obeys the receive time-out too, so waiting for a connection ends after about
    // 1 ms.
    SetTimeout(iSocket, SO_RCVTIMEO, 0.001f);
    linger lingerValue = {1, int(std::ceil(timeout))};
    setsockopt(iSocket, SOL_SOCKET, SO_LINGER, &lingerValue, sizeof(lingerValue));
    setsockopt(iSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (bind(iSocket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Cannot bind listener (error code : %d).",
                      errno);
        CloseSocket(iSocket);
        return false;
    }
    if (listen(iSocket, kListenBacklog) != 0) {
        Log::WarningF(EngineCore::LogCategory::kClientNetwork, "Cannot create listener (error code : %d).",
                      errno);
        CloseSocket(iSocket);
        return false;
    }
    // Host and port now describe the listener itself and replace what was set before; the failure
    // paths above leave them untouched.
    sHost = ClientNetLink::GetLocalAddress();
    iPort = port;
    Log::MessageF(EngineCore::LogCategory::kClientNetwork, "Server created on port %d (hostname: %s).",
                  int(port), sHost.GetBuffer());
    return true;
}

} // namespace Tovarin::ClientCore
