/*
 * Runs HTTP and HTTPS GET requests against loopback servers to check certificate verification and
 * the handling of redirects. Each test starts servers with a canned response, sends a request
 * through the fixture's Run, then compares what the Collector received with what the servers
 * recorded. The certificates to verify against are set through a static call on SecureLayer,
 * before the request is sent.
 */
#include "LoopbackServer.h"
#include "NetTestSupport.h"
#include "TestCertificates.h"

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/SecureLayer.h"

#include <gtest/gtest.h>

namespace SecureTransferTests {

using namespace NetTest;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::SecureLayer;
using Tovarin::EngineCore::String;

namespace {

class SecureTransfer : public ::testing::Test
{
protected:
    SecureTransfer() : manager(&link) { link.SetTimeoutSeconds(5.0f); }

    // The certificate setting is static and would outlive this fixture, so it is reset here for
    // the tests that follow.
    ~SecureTransfer() override
    {
        manager.StopAndClear(false);
        SecureLayer::SetTrustedCertificates(String());
    }

    // Returns true once the collector has finished, which includes a failed transfer, so callers
    // must check the outcome themselves. The second pump lets busy channels wind down before the
    // caller looks at the servers; its result does not affect the return value.
    bool Run(Collector &collector, std::string const &url, char const *cookie = "")
    {
        manager.SendGetRequest(collector.Callbacks(), String(url.c_str()), String(cookie));
        bool const finished = PumpUntil(manager, [&] { return collector.Finished(); });
        PumpUntil(manager, [&] { return manager.GetBusyChannelCount() == 0; });
        return finished;
    }

    // Declared before the manager, which is built with its address; members are destroyed in
    // reverse order, so the link outlasts the manager.
    ClientNetLink link;
    HTTPConnectionManager manager;
    TestCertificates certificates;
    WarningCapture warnings;
};

// The handler needs the server that is itself constructed with the handler. It therefore refers to
// the caller's pointer, which must be set before the first request and must outlive the server. A
// connection without a readable request is neither recorded nor answered.
LoopbackServer::Handler Serve(LoopbackServer *&server, std::string const &response)
{
    return [&server, response](Connection &connection, int) {
        if (!connection.ReadRequest())
            return;
        server->RecordRequest(connection.GetRequest());
        connection.Write(response);
    };
}

} // namespace

TEST_F(SecureTransfer, PeersAreVerifiedAgainstTrustedRootsAndTheirAddress)
{
    struct Case
    {
        char const *name;
        TestCertificates::Server kind;
        bool trustTestRoot;
        bool succeeds;
    };
    // The first two cases present the same kind of certificate and differ just in whether the test
    // root is installed. The last two install it and must still fail, one for its signer and one
    // for its address.
    Case const cases[] = {
        {"signed by a trusted root", TestCertificates::Server::kSignedForLoopback, true, true},
        {"signed by an unknown root", TestCertificates::Server::kSignedForLoopback, false, false},
        {"self-signed", TestCertificates::Server::kSelfSigned, true, false},
        {"issued for another address", TestCertificates::Server::kSignedForOtherAddress, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        SecureLayer::SetTrustedCertificates(c.trustTestRoot ? String(certificates.WriteRootFile().c_str())
                                                            : String());
        // The inner block destroys the server before this context is freed.
        SSL_CTX *context = certificates.MakeServerContext(c.kind);
        {
            LoopbackServer *server = nullptr;
            LoopbackServer running(Serve(server, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret"), 1,
                                   context);
            server = &running;
            Collector collector;
            ASSERT_TRUE(Run(collector, Url(running.GetPort(), "/save", "127.0.0.1", "https")));
            if (c.succeeds) {
                EXPECT_EQ(collector.body, "secret");
                EXPECT_EQ(collector.failures, 0);
                ASSERT_EQ(running.GetRequests().size(), 1u);
                // A result of 0 from rfind with position 0 means that the request starts with this
                // text.
                EXPECT_EQ(running.GetRequests()[0].rfind("GET /save HTTP/1.0\r\n", 0), 0u);
            } else {
                EXPECT_EQ(collector.failures, 1);
                EXPECT_EQ(collector.body, "");
                // The failure has to come before the request is sent, so the server has nothing
                // recorded.
                EXPECT_TRUE(running.GetRequests().empty());
                EXPECT_TRUE(warnings.Contains("SSL connection : Certificate can't be verified"));
            }
        }
        SSL_CTX_free(context);
    }
}

TEST_F(SecureTransfer, ASecureRedirectNeverContinuesInTheClear)
{
    SecureLayer::SetTrustedCertificates(String(certificates.WriteRootFile().c_str()));
    LoopbackServer *plain = nullptr;
    // Started first because its port goes into the secure server's Location header.
    LoopbackServer plainServer(Serve(plain, "HTTP/1.0 200 OK\r\n\r\nleaked"), 1);
    plain = &plainServer;
    SSL_CTX *context = certificates.MakeServerContext(TestCertificates::Server::kSignedForLoopback);
    {
        LoopbackServer *secure = nullptr;
        std::string const location = Url(plainServer.GetPort(), "/plain");
        LoopbackServer secureServer(
            Serve(secure, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n"), 1,
            context);
        secure = &secureServer;
        Collector collector;
        ASSERT_TRUE(Run(collector, Url(secureServer.GetPort(), "/start", "127.0.0.1", "https"), "sid=1"));
        EXPECT_EQ(collector.failures, 1);
        EXPECT_TRUE(warnings.Contains("refused"));
        // Counts connections rather than requests: the client must not even connect to the plain
        // server.
        EXPECT_EQ(plainServer.GetAcceptedCount(), 0);
    }
    SSL_CTX_free(context);
}

TEST_F(SecureTransfer, RedirectsKeepCookiesAtHomeAndStopAfterTen)
{
    // Another host name for the same loopback address.
    LoopbackServer *other = nullptr;
    LoopbackServer otherServer(Serve(other, "HTTP/1.0 200 OK\r\n\r\narrived"), 1);
    other = &otherServer;
    LoopbackServer *first = nullptr;
    LoopbackServer firstServer(Serve(first, "HTTP/1.1 307 Temporary Redirect\r\nLocation: " +
                                                Url(otherServer.GetPort(), "/next", "localhost") +
                                                "\r\n\r\n"),
                               1);
    first = &firstServer;
    Collector collector;
    ASSERT_TRUE(Run(collector, Url(firstServer.GetPort(), "/start"), "sid=secret"));
    EXPECT_EQ(collector.body, "arrived");
    ASSERT_EQ(firstServer.GetRequests().size(), 1u);
    ASSERT_EQ(otherServer.GetRequests().size(), 1u);
    EXPECT_NE(firstServer.GetRequests()[0].find("\r\nCookie: sid=secret\r\n"), std::string::npos);
    // Looks for the bare word, so a Cookie header in any form with this spelling fails the check,
    // while the first server must have received the exact line.
    EXPECT_EQ(otherServer.GetRequests()[0].find("Cookie"), std::string::npos);
    EXPECT_NE(otherServer.GetRequests()[0].find("\r\nHost: localhost\r\n"), std::string::npos);

    LoopbackServer *loop = nullptr;
    LoopbackServer loopServer(Serve(loop, "HTTP/1.1 302 Found\r\nLocation: /again\r\n\r\n"), 20);
    loop = &loopServer;
    Collector looping;
    ASSERT_TRUE(Run(looping, Url(loopServer.GetPort(), "/again")));
    EXPECT_EQ(looping.failures, 1);
    // The first request plus ten followed redirects make 11; the redirect in the eleventh answer
    // is the one that fails. The relative Location leads back to the same server.
    EXPECT_EQ(loopServer.GetRequests().size(), 11u);
    EXPECT_TRUE(warnings.Contains("too many redirects"));
}

}  // namespace SecureTransferTests
