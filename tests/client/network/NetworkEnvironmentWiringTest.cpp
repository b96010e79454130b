/*
 * Follows network configurations from their arrival to the state they change: game options,
 * current player, kernel network data and the environment's servers. Some tests hand a reply
 * straight to OnNetworkResponse; others let the session load a file or a URL, or let the kernel
 * log in, against a LoopbackServer. Transfers advance only while the test pumps the HTTP manager,
 * so a test waits for the manager to fall idle before it checks the outcome. The fixture ties
 * kernel, game, session, link and manager together, and several tests reuse that one set for all
 * their rows, resetting what a row may have changed.
 */
#include "LoopbackServer.h"
#include "NetTestSupport.h"
#include "TestCertificates.h"

#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/SecureLayer.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace NetworkEnvironmentWiringTests {

using namespace NetTest;
using Tovarin::ClientCore::ClientGameSession;
using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::ClientNetworkEnvironment;
using Tovarin::ClientCore::ClientServerAddress;
using Tovarin::ClientCore::SecureLayer;
using Tovarin::ClientCore::ServerInfos;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::String;
namespace fs = std::filesystem;

namespace {

// The replies set it to 1 for m="post" and to 0 for m="GET" or a LOCAL environment server.
constexpr uint32_t kSendMethodOption = ClientGameSession::kOptionDistantEnvironmentSendMethod;

// Gives the key under which the environment and the kernel file a server. Init comes first so that
// it works in whichever test runs first.
uint32_t Key(char const *text)
{
    Crc32::Init();
    return Crc32::Compute(text, 0);
}

// A running game with its session bound to a network link, as the player
// client sets them up.
class NetworkEnvironmentWiring : public ::testing::Test
{
protected:
    // The short timeout keeps a transfer that gets no answer from holding up the test.
    NetworkEnvironmentWiring() : manager(&link) { link.SetTimeoutSeconds(1.0f); }

    // Builds the objects from the kernel outwards. Link and session refer to each other, so both
    // exist and are connected before link.Init, and the environment is fetched from the link only
    // after that.
    void SetUp() override
    {
        // The process ID keeps test programs running at the same time apart; the removal clears
        // what an earlier run with the same ID may have left.
        root = fs::temp_directory_path() / ("vantile_netenv_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        // Remembered because GetInstance returns a shared kernel; TearDown puts the path back.
        oldWorkPath = kernel->GetWorkPath();
        kernel->SetWorkPath(String(root.c_str()));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(nullptr, game);
        session = new ClientGameSession();
        session->SetLink(&link);
        session->SetGame(game, String("Network.kpx"));
        link.SetHTTPManager(&manager);
        ASSERT_TRUE(link.Init(kernel, session));
        environment = link.GetNetworkEnvironment();
        ASSERT_NE(nullptr, environment);
    }

    // The order matters. Transfers are stopped while their link and session still exist, then the
    // session lets go of the game, and the link forgets the session before it is deleted, because
    // the link itself lives on until the fixture is destroyed. The kernel is shut down after the
    // game is released.
    void TearDown() override
    {
        manager.StopAndClear(false);
        // The trusted root is set through a static call, not on the fixture's objects, so it would
        // otherwise carry over into later tests.
        SecureLayer::SetTrustedCertificates(String());
        session->SetGame(nullptr, String());
        link.SetSession(nullptr);
        delete session;
        game->Stop();
        game->Release();
        kernel->SetWorkPath(oldWorkPath);
        kernel->Shutdown();
        fs::remove_all(root);
    }

    uint32_t CurrentUserID() const { return game->GetCurrentPlayer()->GetID(); }

    std::string WriteFile(char const *name, std::string const &text)
    {
        fs::path const path = root / name;
        // The stream is a temporary, so the file is written out and closed before the path is
        // returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Hands a reply to the network callback without any socket. The default length of -1 stands
    // for the whole reply. The callback is static, and the link passed last is what leads it to
    // this fixture's objects.
    int32_t Respond(std::string const &reply, uint8_t done = 1, int32_t length = -1)
    {
        return ClientNetworkEnvironment::OnNetworkResponse(reply.c_str(),
                                                           length >= 0 ? length : int32_t(reply.size()),
                                                           int32_t(reply.size()), done, "", nullptr, &link);
    }

    fs::path root;
    // Declared before the manager, which gets its address in the constructor and is destroyed
    // before it.
    ClientNetLink link;
    HTTPConnectionManager manager;
    String oldWorkPath;
    Kernel *kernel = nullptr;
    Game *game = nullptr;
    // Created in SetUp and deleted in TearDown, unlike the environment below, which is obtained
    // from the link and not deleted here.
    ClientGameSession *session = nullptr;
    ClientNetworkEnvironment *environment = nullptr;
};

// Returns a handler that records one request and answers it. The server is taken as a reference to
// the caller's pointer, because the handler must exist before the server does: the caller fills
// the pointer in after construction and before any request is sent. That variable must outlive the
// server. A request cut short is neither recorded nor answered.
LoopbackServer::Handler Serve(LoopbackServer *&server, std::string const &response)
{
    return [&server, response](Connection &connection, int) {
        if (!connection.ReadRequest())
            return;
        // Recorded before the answer goes out, so a client that has the reply can rely on the
        // request being listed.
        server->RecordRequest(connection.GetRequest());
        connection.Write(response);
    };
}

// Wraps a body in a minimal successful response; Reply("<R/>") announces a length of 4.
std::string Reply(std::string const &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

} // namespace

// Each row hands in one reply and checks everything it may touch. Start values that no reply
// produces, such as option 7 and the old URL, tell a field that was left alone from one that was
// written.
TEST_F(NetworkEnvironmentWiring, RepliesConfigureTheGameTheKernelAndTheSearch)
{
    char const *envURL = "https://env.vornak.test/qmm";
    char const *oldURL = "https://old.vornak.test/qmm";
    struct Case
    {
        char const *name;
        std::string reply;
        uint8_t done;
        int32_t length; // -1: the reply's size; -2: a failed status
        uint32_t startStatus;
        int32_t result;
        uint32_t endStatus;
        uint32_t option57;     // starts at 7
        char const *kernelURL; // starts as oldURL
        uint32_t userID;       // starts at the game's default user
        bool documentKept;
        char const *logged; // null: nothing to look for
    };
    uint32_t const defaultUser = CurrentUserID();
    // In the first row m="post" turns the option from 7 to 1, the URL replaces the old one, and
    // idu 12 becomes the current user, which moves the search from 1 to 2. A LOCAL server empties
    // the URL, while a reply without ES leaves option and URL as they were. The encoded row reads
    // as <R><U><L idu="12"/></U></R> once %3C, %3E and %22 are decoded. An incomplete document or
    // an unfinished reply leaves the search at 1; a refused login sets it to 0.
    std::vector<Case> const cases = {
        {"environment server posting form values, user 12",
         "<R><N><ES u=\"https://env.vornak.test/qmm\" m=\"post\" s=\"sid=9\"/></N><U><L idu=\"12\"/></U>"
         "<VE/></R>",
         1, -1, 1, 0, 2, 1, envURL, 12, true, "Local User : 12"},
        {"environment server posting XML", "<R><N><ES u=\"https://env.vornak.test/qmm\" m=\"GET\"/></N></R>",
         1, -1, 0, 0, 0, 0, envURL, defaultUser, true, "Network Environement"},
        {"local environments forget the previous server's address", "<R><N><ES u=\"LOCAL\"/></N></R>", 1, -1,
         0, 0, 0, 0, "", defaultUser, true, "Network Environement"},
        {"login refused", "<R><U><L idu=\"INVALID\"/></U></R>", 1, -1, 1, 0, 0, 7, oldURL, defaultUser, true,
         "Network Environement"},
        {"percent-encoded reply", "%3CR%3E%3CU%3E%3CL idu=%2212%22/%3E%3C/U%3E%3C/R%3E", 1, -1, 1, 0, 2, 7,
         oldURL, 12, true, "Local User : 12"},
        {"incomplete document", "<N>", 1, -1, 1, 3, 1, 7, oldURL, defaultUser, false, "incomplete XML : "},
        {"reply still arriving", "<R><U><L idu=\"12\"/></U></R>", 0, -1, 1, -16, 1, 7, oldURL, defaultUser,
         false, nullptr},
        {"failed status", "", 1, -2, 1, -2, 0, 7, oldURL, defaultUser, false, nullptr},
        {"complete reply without a body", "", 1, 0, 1, -2, 0, 7, oldURL, defaultUser, false,
         "reply is empty"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each row, so a line logged by an earlier reply cannot satisfy the
        // check.
        LogCapture log;
        game->SetOption(kSendMethodOption, 7, false);
        kernel->GetNetworkInfos()->sCurrentUserEnvironmentURL = oldURL;
        // An earlier row may have switched to user 12.
        if (CurrentUserID() != defaultUser)
            session->ChangePlayerID(CurrentUserID(), defaultUser);
        // Emptied first, so that a root element found afterwards can only come from this reply.
        session->GetDocument().Empty();
        environment->SetSearchStatus(c.startStatus);

        EXPECT_EQ(Respond(c.reply, c.done, c.length), c.result);
        EXPECT_EQ(environment->GetSearchStatus(), c.endStatus);
        EXPECT_EQ(game->GetOption(kSendMethodOption), c.option57);
        EXPECT_STREQ(kernel->GetNetworkInfos()->sCurrentUserEnvironmentURL.GetBuffer(), c.kernelURL);
        EXPECT_EQ(CurrentUserID(), c.userID);
        EXPECT_EQ(session->GetDocument().RootElement() != nullptr, c.documentKept);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }

    // The session's next frame step imports and then closes the document.
    ASSERT_EQ(Respond("<R><VE/></R>"), 0);
    session->RunOneFrame();
    EXPECT_EQ(session->GetDocument().RootElement(), nullptr);
}

// Asks the lookup hook, which the session uses to find its servers, for the environment and the
// data server after one configuration.
TEST_F(NetworkEnvironmentWiring, TheSessionFindsTheConfiguredServers)
{
    struct Case
    {
        char const *name;
        char const *reply;
        bool environment;
        char const *environmentHost;
        bool data;
        char const *dataHost;
    };
    // With only an ES entry, both lookups give its URL. With a LOCAL environment and a DS entry,
    // the environment lookup fails and the data lookup gives the DS URL.
    Case const cases[] = {
        {"nothing configured", "<R/>", false, "", false, ""},
        {"environment server serves data too",
         "<R><N><ES u=\"https://env.vornak.test/\" s=\"sid=1\"/></N></R>", true, "https://env.vornak.test/",
         true, "https://env.vornak.test/"},
        {"local environments, data server by URL",
         "<R><N><ES u=\"LOCAL\"/><DS u=\"https://data.vornak.test/\"/></N></R>", false, "", true,
         "https://data.vornak.test/"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // A new session and link for each row, since servers configured by one row would otherwise
        // answer the lookups of the next.
        ClientGameSession other;
        ClientNetLink fresh;
        other.SetLink(&fresh);
        fresh.Init(nullptr, &other);
        ASSERT_EQ(ClientNetworkEnvironment::OnNetworkResponse(
                      c.reply, int32_t(strlen(c.reply)), int32_t(strlen(c.reply)), 1, "", nullptr, &fresh),
                  0);
        ClientServerAddress address;
        EXPECT_EQ(ClientNetworkEnvironment::LookupServerHook(ClientGameSession::kEnvironmentServer, address,
                                                             fresh.GetNetworkEnvironment()),
                  c.environment);
        EXPECT_STREQ(address.sHost.GetBuffer(), c.environmentHost);
        // Cleared, so that a host left by the first lookup cannot pass for a result of the second.
        address = ClientServerAddress();
        EXPECT_EQ(ClientNetworkEnvironment::LookupServerHook(ClientGameSession::kDataServer, address,
                                                             fresh.GetNetworkEnvironment()),
                  c.data);
        EXPECT_STREQ(address.sHost.GetBuffer(), c.dataHost);
    }
}

// The same configuration is loaded from disk and over HTTP and must have the same effect. A load
// that fails must leave servers, user and search status untouched.
TEST_F(NetworkEnvironmentWiring, ConfigurationsLoadFromFilesAndServers)
{
    char const *config = "<R><N><SS n=\"Arena\" u=\"127.0.0.1:6000\"/></N><U><L idu=\"21\"/></U></R>";
    LoopbackServer *server = nullptr;
    // Two connections are enough: only the last two rows send a request.
    LoopbackServer running(Serve(server, Reply(config)), 2);
    server = &running;
    // Gives relative addresses their base: "net.xml" is resolved beside index.html and becomes
    // /pages/net.xml.
    link.UpdateSourcePage(String(Url(running.GetPort(), "/pages/index.html").c_str()));
    std::string const file = WriteFile("net.xml", config);
    // Cut off after two opening tags, for the row that expects a parse failure.
    WriteFile("broken.xml", "<R><N>");

    struct Case
    {
        char const *name;
        std::string url;
        bool result;
        char const *requestLine; // null: nothing is sent
        bool configured;
    };
    // In the encoded file address %2E stands for the dot, so it names the same net.xml. For a file
    // the result tells whether it was read and parsed; for an HTTP address it comes back before
    // the reply does.
    std::vector<Case> const cases = {
        {"empty address", "", false, nullptr, false},
        {"file address", "file://" + file, true, nullptr, true},
        {"file address with one slash", "file:" + file, true, nullptr, true},
        {"percent-encoded file address", "file://" + (root / "net%2Exml").string(), true, nullptr, true},
        {"missing file", "file://" + (root / "none.xml").string(), false, nullptr, false},
        {"malformed file", "file://" + (root / "broken.xml").string(), false, nullptr, false},
        {"absolute address", Url(running.GetPort(), "/config.xml"), true, "GET /config.xml HTTP/1.0\r\n",
         true},
        {"address relative to the source page", "net.xml", true, "GET /pages/net.xml HTTP/1.0\r\n", true},
    };
    // Counts the requests seen so far, because the server's list grows over all rows and each row
    // needs only its own entry.
    size_t served = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Servers, user and status go back to known values, so that "Arena" and user 21 can only
        // come from this row.
        environment->GetKnownServers().RemoveAll();
        if (CurrentUserID() != 1)
            session->ChangePlayerID(CurrentUserID(), 1);
        environment->SetSearchStatus(0);
        EXPECT_EQ(session->LoadNetworkEnvironment(String(c.url.c_str())), c.result);
        // File rows skip the pump: their configuration must be in place when the load returns.
        if (c.requestLine != nullptr) {
            ASSERT_TRUE(PumpUntil(manager, [&] { return server->GetRequests().size() == served + 1; }));
            std::string const request = server->GetRequests()[served++];
            // Searching backwards from position 0 matches only at the very start, so this compares
            // the request line.
            EXPECT_EQ(request.rfind(c.requestLine, 0), 0u);
            EXPECT_EQ(request.find("Cookie:"), std::string::npos);
            // The request is recorded before the server answers, so the reply may still be on its
            // way; the checks below need it to be processed.
            PumpUntil(manager,
                      [&] { return manager.GetBusyChannelCount() == 0 && manager.GetQueuedCount() == 0; });
        }
        ServerInfos *arena = environment->GetKnownServers().Get(Key("Arena"));
        EXPECT_EQ(arena != nullptr, c.configured);
        EXPECT_EQ(CurrentUserID(), c.configured ? 21u : 1u);
        // A user ID beside known servers counts as a finished login.
        EXPECT_EQ(environment->GetSearchStatus(), c.configured ? 2u : 0u);
    }
}

// Credentials may leave the client only over TLS to a server whose certificate leads to a trusted
// root and fits its address. The refused rows expect no request at the server at all, not merely a
// failed login.
TEST_F(NetworkEnvironmentWiring, LoginsPostEncodedCredentialsOnlyToVerifiedServers)
{
    TestCertificates certificates;
    char const *secret = "sid=secret-7f3a";
    // The reply names an authentication server other than the loopback one and gives it a cookie,
    // which the last row and the log check rely on.
    std::string const body = std::string("<R><N><AS u=\"https://auth.vornak.test/\" s=\"") + secret +
                             "\"/></N><U><L idu=\"12\"/></U></R>";
    struct Case
    {
        char const *name;
        char const *scheme;
        bool trustTestRoot;
        TestCertificates::Server kind;
        bool posted;
        uint32_t endStatus;
        uint32_t userID;
    };
    uint32_t const defaultUser = CurrentUserID();
    // Each refused row differs from the first in one respect: the trusted root, the address in the
    // certificate, or the scheme. All of them end with status 0 and the default user.
    Case const cases[] = {
        {"verified https", "https", true, TestCertificates::Server::kSignedForLoopback, true, 2, 12},
        {"unknown root", "https", false, TestCertificates::Server::kSignedForLoopback, false, 0, defaultUser},
        {"wrong address", "https", true, TestCertificates::Server::kSignedForOtherAddress, false, 0,
         defaultUser},
        {"plain http", "http", true, TestCertificates::Server::kSignedForLoopback, false, 0, defaultUser},
        // The first login configured another authentication server with a
        // cookie: that cookie is not sent here.
        {"verified https after another server was configured", "https", true,
         TestCertificates::Server::kSignedForLoopback, true, 2, 12},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SecureLayer::SetTrustedCertificates(c.trustTestRoot ? String(certificates.WriteRootFile().c_str())
                                                            : String());
        if (CurrentUserID() != defaultUser)
            session->ChangePlayerID(CurrentUserID(), defaultUser);
        // What a previous search left: a chosen server, here and in the kernel.
        environment->iCurrentServerKey = Key("Old");
        // Gives the login something to clear; the checks right after NetworkAuthenticate expect
        // all of it gone before the first pump.
        environment->iServerStatus = 2;
        environment->GetKnownServers().AddEmpty(Key("Old"));
        kernel->GetNetworkInfos()->hServers.AddEmpty(Key("Old"));

        // The plain http row gets a null context, which makes the server speak plain TCP.
        SSL_CTX *context =
            std::strcmp(c.scheme, "https") == 0 ? certificates.MakeServerContext(c.kind) : nullptr;
        {
            LoopbackServer *server = nullptr;
            LoopbackServer running(Serve(server, Reply(body)), 1, context);
            server = &running;
            std::string const url = Url(running.GetPort(), "/login", "127.0.0.1", c.scheme);
            // Name and password contain characters that form encoding must change. The space
            // becomes "+", and "p&w=1+%" becomes "p%26w%3D1%2B%25"; unencoded, the "&" would start
            // a new field and the "+" would be read as a space.
            kernel->NetworkAuthenticate(String(url.c_str()), String("ana maria"), String("p&w=1+%"));
            EXPECT_EQ(environment->iCurrentServerKey, 0u);
            EXPECT_EQ(environment->iServerStatus, 0u);
            EXPECT_TRUE(environment->GetKnownServers().IsEmpty());
            EXPECT_TRUE(kernel->GetNetworkInfos()->hServers.IsEmpty());
            // Status 1 means the login is still pending. The second pump lets the channels finish,
            // so the request list read below is complete.
            PumpUntil(manager, [&] { return environment->GetSearchStatus() != 1; });
            PumpUntil(manager,
                      [&] { return manager.GetBusyChannelCount() == 0 && manager.GetQueuedCount() == 0; });
            std::vector<std::string> const requests = server->GetRequests();
            ASSERT_EQ(requests.size(), c.posted ? 1u : 0u);
            if (c.posted) {
                EXPECT_EQ(requests[0].rfind("POST /login HTTP/1.0\r\n", 0), 0u);
                EXPECT_EQ(BodyOf(requests[0]), "LOGIN=ana+maria&PWD=p%26w%3D1%2B%25");
                EXPECT_EQ(requests[0].find("Cookie:"), std::string::npos);
                // The key is that of the server named in the reply, not of the loopback address
                // that was posted to.
                EXPECT_EQ(environment->GetAuthenticationServerKey(), Key("https://auth.vornak.test/"));
            }
            EXPECT_EQ(environment->GetSearchStatus(), c.endStatus);
            EXPECT_EQ(CurrentUserID(), c.userID);
            // The capture includes ordinary messages as well as warnings, so the cookie value must
            // appear in neither.
            EXPECT_FALSE(log.Contains(secret));
        }
        // Released after the block above has ended: the server does not own the context, and its
        // destructor joins the workers that use it.
        if (context != nullptr)
            SSL_CTX_free(context);
    }
}

// Deleting a saved environment works only while data is local as well; a data server given by URL
// makes the call fail and leaves the file in place.
TEST_F(NetworkEnvironmentWiring, ADataServerKeepsLocalEnvironmentsFromBeingDeleted)
{
    struct Case
    {
        char const *name;
        char const *reply;
        bool deleted;
    };
    Case const cases[] = {
        {"environments and data local", "<R><N><ES u=\"LOCAL\"/><DS u=\"LOCAL\"/></N></R>", true},
        {"local environments, data server by URL",
         "<R><N><ES u=\"LOCAL\"/><DS u=\"https://data.vornak.test/\"/></N></R>", false},
    };
    // The same folder that WriteFile uses, so "Slot" refers to the Slot.qms written below.
    session->SetSavesFolder(String(root.c_str()));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each row, because the first row deletes it.
        std::string const file = WriteFile("Slot.qms", "saved");
        ASSERT_EQ(Respond(c.reply), 0);
        EXPECT_EQ(session->DeletePlayerEnvironment(String("Slot")), c.deleted);
        // Looks at the disk as well as the result, so a call that reports one thing and does
        // another is caught.
        EXPECT_EQ(fs::exists(file), !c.deleted);
    }
}

}  // namespace NetworkEnvironmentWiringTests
