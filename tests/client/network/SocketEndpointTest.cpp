#include "LoopbackServer.h"
#include "NetTestSupport.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/SocketEndpoint.h"

#include <gtest/gtest.h>

namespace SocketEndpointTests {

using namespace NetTest;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::SocketEndpoint;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::String;

namespace {

std::string SocksRequestFor(uint16_t port)
{
    // The address part is built with an explicit length because it holds zero bytes, at which a
    // plain C string would end.
    return std::string("\x04\x01", 2) + char(port >> 8) + char(port & 0xFF) +
           std::string("\x7f\x00\x00\x01\x00", 5);
}

// Reads a SOCKS 4 request, answers with the given code, then serves HTTP
// on the same connection when the request was granted.
LoopbackServer::Handler SocksStandIn(LoopbackServer *&server, char code)
{
    // The pointer is captured by reference because the handler is made before the server it
    // belongs to. The caller has to set it before the first connection arrives and keep the
    // variable alive as long as the handler.
    return [&server, code](Connection &connection, int) {
        std::string request;
        // TCP may deliver the request in pieces, so reading goes on until nine bytes are there; a
        // peer that closes early ends the handler unrecorded.
        while (request.size() < 9) {
            std::string more = connection.ReadSome();
            if (more.empty())
                return;
            request += more;
        }
        server->RecordRequest(request);
        // A SOCKS 4 reply is eight bytes: a zero, the result code and six filler bytes. Code 0x5A
        // grants the request.
        connection.Write(std::string("\x00", 1) + code + std::string(6, '\0'));
        if (code != 0x5A)
            return;
        if (connection.ReadRequest())
            connection.Write("HTTP/1.0 200 OK\r\n\r\nvia proxy");
    };
}

// Stands for a host that declines another attempt when a connection fails.
bool NeverRetry(void *) { return false; }

} // namespace

TEST(SocketEndpoint, MissingAddressesAreUnreachableAtOnce)
{
    for (auto kind : {SocketEndpoint::Kind::kQMBIN, SocketEndpoint::Kind::kHTTP}) {
        // This endpoint lacks a host and the one below lacks a port; either gap has to end in the
        // unreachable state, without a socket.
        SocketEndpoint endpoint(kind);
        endpoint.SetPort(5354);
        EXPECT_FALSE(endpoint.Connect());
        EXPECT_TRUE(endpoint.IsUnreachable());
        EXPECT_FALSE(endpoint.HasSocket());

        SocketEndpoint noPort(kind);
        noPort.SetHost(String("127.0.0.1"));
        EXPECT_FALSE(noPort.Connect());
        EXPECT_TRUE(noPort.IsUnreachable());

        Buffer data;
        data.AddData(1, "x");
        // With no socket the send reports -1 and marks the error, where 0 could pass for a send
        // that may continue later.
        EXPECT_EQ(endpoint.Send(data), -1);
        EXPECT_TRUE(endpoint.HasError());
    }
}

TEST(SocketEndpoint, AFailedConnectionIsRetriedUnlessTheHostSaysNo)
{
    ClientNetLink link;
    // Without a callback the failed endpoint stays open to a retry; with one that answers false
    // the same failure makes it unreachable.
    for (bool hostRefuses : {false, true}) {
        SCOPED_TRACE(hostRefuses);
        link.SetWakeUpConnectionCallback(hostRefuses ? &NeverRetry : nullptr, nullptr);
        SocketEndpoint endpoint(SocketEndpoint::Kind::kQMBIN);
        endpoint.SetLink(&link);
        endpoint.SetHost(String("127.0.0.1"));
        endpoint.SetPort(NetTest::UnusedLoopbackPort());
        EXPECT_FALSE(endpoint.Connect());
        EXPECT_FALSE(endpoint.HasSocket());
        EXPECT_EQ(endpoint.IsUnreachable(), hostRefuses);
    }
}

TEST(SocketEndpoint, PlainHTTPSendsGoOutInPieces)
{
    // Declared before the server so that it outlives the handler, which adds to it by reference.
    std::atomic<size_t> received{0};
    LoopbackServer server(
        [&](Connection &connection, int) {
            for (std::string more = connection.ReadSome(); !more.empty(); more = connection.ReadSome())
                received += more.size();
        },
        2);
    Buffer data;
    data.AddData(40000, nullptr);
    memset(data.GetData(), 'k', 40000);
    struct Case
    {
        SocketEndpoint::Kind kind;
        int firstSend;
    };
    for (Case c : {Case{SocketEndpoint::Kind::kHTTP, 16384}, Case{SocketEndpoint::Kind::kQMBIN, 40000}}) {
        SocketEndpoint endpoint(c.kind);
        endpoint.SetHost(String("127.0.0.1"));
        endpoint.SetPort(server.GetPort());
        ASSERT_TRUE(endpoint.Connect());
        // One call takes at most 16384 of the 40000 bytes on the HTTP kind, so its caller has to
        // send the rest itself; the other kind takes them in one go.
        EXPECT_EQ(endpoint.Send(data), c.firstSend);
        endpoint.Close();
        EXPECT_FALSE(endpoint.HasSocket());
    }
}

TEST(SocketEndpoint, PlainTransfersFallBackToTheSocksProxy)
{
    LoopbackServer *proxy = nullptr;
    LoopbackServer proxyServer(SocksStandIn(proxy, 0x5A), 1);
    // Set before anything can connect, since the handler records its request through this pointer.
    proxy = &proxyServer;
    ClientNetLink link;
    link.SetTimeoutSeconds(1.0f);
    link.SetProxy(String("127.0.0.1"), proxyServer.GetPort());
    HTTPConnectionManager manager(&link);
    uint16_t const target = NetTest::UnusedLoopbackPort();
    Collector collector;
    manager.SendGetRequest(collector.Callbacks(), String(Url(target, "/p").c_str()), String());
    ASSERT_TRUE(PumpUntil(manager, [&] { return collector.Finished(); }));
    EXPECT_EQ(collector.body, "via proxy");
    ASSERT_EQ(proxyServer.GetRequests().size(), 1u);
    EXPECT_EQ(proxyServer.GetRequests()[0], SocksRequestFor(target));
    manager.StopAndClear(false);
}

TEST(SocketEndpoint, AProxyRefusalFailsTheAttemptAndIsReported)
{
    LoopbackServer *proxy = nullptr;
    LoopbackServer proxyServer(SocksStandIn(proxy, 0x5B), 1);
    proxy = &proxyServer;
    ClientNetLink link;
    link.SetTimeoutSeconds(1.0f);
    link.SetProxy(String("127.0.0.1"), proxyServer.GetPort());
    link.SetWakeUpConnectionCallback(&NeverRetry, nullptr);
    SocketEndpoint endpoint(SocketEndpoint::Kind::kHTTP);
    endpoint.SetLink(&link);
    endpoint.SetHost(String("127.0.0.1"));
    endpoint.SetPort(NetTest::UnusedLoopbackPort());
    EXPECT_FALSE(endpoint.Connect());
    EXPECT_TRUE(endpoint.IsUnreachable());
    String error;
    // Taking the error also clears it, so the second call below finds none.
    ASSERT_TRUE(link.TakeProxyError(error));
    EXPECT_STREQ(error.GetBuffer(), "Proxy NetworkRequest Denied");
    EXPECT_FALSE(link.TakeProxyError(error));
}

TEST(SocketEndpoint, SecureTransfersNeverUseTheProxy)
{
    LoopbackServer *proxy = nullptr;
    LoopbackServer proxyServer(SocksStandIn(proxy, 0x5A), 1);
    proxy = &proxyServer;
    ClientNetLink link;
    link.SetProxy(String("127.0.0.1"), proxyServer.GetPort());
    SocketEndpoint endpoint(SocketEndpoint::Kind::kHTTP);
    endpoint.SetLink(&link);
    endpoint.SetSecure(true);
    endpoint.SetHost(String("127.0.0.1"));
    endpoint.SetPort(NetTest::UnusedLoopbackPort());
    EXPECT_FALSE(endpoint.Connect());
    // Gives a wrongly made proxy connection time to be accepted and counted before the count is
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(proxyServer.GetAcceptedCount(), 0);
}

TEST(SocketEndpoint, TheSocksRequestCarriesTheDottedAddress)
{
    Buffer request;
    ASSERT_TRUE(SocketEndpoint::BuildProxyRequest(String("127.0.0.1"), 0x1F90, request));
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(request.GetData()), request.GetDataSize()),
              SocksRequestFor(0x1F90));
}

}  // namespace SocketEndpointTests
