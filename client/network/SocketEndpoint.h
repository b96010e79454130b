#pragma once

#include "client/network/SecureLayer.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"

#include <cstdint>
#include <netinet/in.h>

namespace Tovarin::ClientCore {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::String;

class ClientNetLink;

// One TCP endpoint of the player client: a QMBIN connection or an HTTP
// transfer. It connects directly or, when that fails, through the link's
// SOCKS 4 proxy, sends and receives without waiting, and for secure HTTP
// transfers speaks TLS. The two kinds differ in a few rules (how much one
// send takes, which failures count, the receive time-out); QMBIN endpoints
// may also listen for connections.
class SocketEndpoint
{
public:
    enum class Kind
    {
        kQMBIN,
        kHTTP
    };

    static constexpr int kInvalidSocket = -1;
    // Largest piece one plain HTTP send hands to the system.
    static constexpr uint32_t kHTTPSendPiece = 16384;
    static constexpr int kListenBacklog = 1024;

    explicit SocketEndpoint(Kind kind);
    ~SocketEndpoint();
    SocketEndpoint(SocketEndpoint const &) = delete;
    SocketEndpoint &operator=(SocketEndpoint const &) = delete;

    Kind GetKind() const { return eKind; }
    void SetHost(String const &host) { sHost = host; }
    String const &GetHost() const { return sHost; }
    void SetPort(int32_t port) { iPort = port; }
    int32_t GetPort() const { return iPort; }
    void SetLink(ClientNetLink *link) { pLink = link; }
    ClientNetLink *GetLink() const { return pLink; }
    void SetSecure(bool secure) { bSecure = secure; }
    bool IsSecure() const { return bSecure; }

    int GetSocket() const { return iSocket; }
    bool HasSocket() const { return iSocket != kInvalidSocket; }
    bool HasError() const { return bError; }
    void SetError(bool error) { bError = error; }
    bool IsUnreachable() const { return bUnreachable; }
    void SetUnreachable(bool unreachable) { bUnreachable = unreachable; }
    // Decrypted bytes waiting inside the TLS session.
    bool HasPendingData() const { return oSecureLayer.GetPendingCount() > 0; }

    // The address to connect to: the proxy's when asked and one is set,
    // else the endpoint's own. Fails for an empty host, a missing port or a
    // name that does not resolve.
    bool Resolve(bool viaProxy, sockaddr_in &address) const;
    bool Connect();
    bool Reconnect();
    void Close();
    // Bytes taken by the system, 0 for an empty buffer, -1 on failure or
    // when the socket cannot take any now (then no error is set).
    int Send(Buffer const &buffer);
    // Bytes appended to the buffer, 0 when nothing waits (a readable
    // socket with nothing waiting has been closed by the peer), -1 on
    // failure or when nothing can be read yet (then no error is set).
    int Receive(Buffer &buffer);
    // SOCKS 4 connect request for this endpoint on a socket connected to
    // the proxy.
    bool ProxyHandshake(int &socket, sockaddr_in const &proxy);
    bool Listen(uint16_t port);

    // The SOCKS 4 request for a destination (SOCKS 4a with the host name
    // when it does not resolve).
    static bool BuildProxyRequest(String const &host, int32_t port, Buffer &request);

private:
    bool ResolveHost(String const &host, int32_t port, sockaddr_in &address) const;
    int OpenSocket() const;
    bool ConnectSocket(int socket, sockaddr_in const &address) const;
    bool ConnectDirect(bool &missingAddress, bool &refusedPeer);
    bool ConnectThroughProxy();
    void GiveUpOrRetry();
    bool ReadProxyReply(int socket);
    static void CloseSocket(int &socket);

    Kind eKind;
    String sHost;
    int32_t iPort = 0;
    int iSocket = kInvalidSocket;
    bool bError = false;
    bool bUnreachable = false;
    bool bSecure = false;
    ClientNetLink *pLink = nullptr;
    SecureLayer oSecureLayer;
};

} // namespace Tovarin::ClientCore
