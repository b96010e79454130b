/*
 * Feeds configuration documents to ClientNetworkEnvironment and checks which servers, users and
 * search status come out of them, then covers its cookies and its login request. ReadConfiguration
 * passes the send method and user ids on to a GameServices object, and RecordingGame keeps those
 * calls for comparison. The chosen servers are compared by key, the checksum of their address or
 * name, where zero means that none is set. Each test makes its own environment, so no server or
 * status carries over.
 */
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "foundation/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ClientNetworkEnvironmentTests {

using Tovarin::ClientCore::ClientNetLink;
using Tovarin::ClientCore::ClientNetworkEnvironment;
using Tovarin::ClientCore::HTTPCallbacks;
using Tovarin::ClientCore::HTTPConnectionManager;
using Tovarin::ClientCore::ServerInfos;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::String;

namespace {

// Takes the place of the game and writes down what the environment asks of it, so a row can also
// expect that a call did not happen.
struct RecordingGame : ClientNetworkEnvironment::GameServices
{
    // Stays -1 until a send method is set; then 1 means form values and 0 the other method.
    int iMethod = -1;
    std::string sURL;
    // Kept in call order and as a list, so a repeated or unwanted user change would show.
    std::vector<uint32_t> aUsers;

    bool HasGame() const override { return true; }
    void SetEnvironmentSendMethod(bool formValues) override { iMethod = formValues ? 1 : 0; }
    void SetEnvironmentURL(String const &url) override { sURL = url.GetBuffer(); }
    void ChangeCurrentUserID(uint32_t userID) override { aUsers.push_back(userID); }
};

// Runs Init on each use, because the case table computes keys before an environment exists.
uint32_t Key(char const *text)
{
    Crc32::Init();
    return Crc32::Compute(text, 0);
}

// One document with the state before it is read and the complete state expected afterwards.
struct ConfigurationCase
{
    char const *sName;
    char const *sXML;
    // A reply is only judged as a login while a search is pending, which is status 1. Rows that
    // start at 0 also end at 0.
    uint32_t iStartStatus;
    // False only for a document that cannot be read, which must then leave the status as it was.
    bool bRead;
    // Zero stands for a local server as well as for a missing one.
    uint32_t iEnvironmentKey;
    uint32_t iDataKey;
    uint32_t iAuthenticationKey;
    // -1 expects no call at all, as when an environment server has no address: its method is then
    // ignored too.
    int iMethod;
    std::vector<uint32_t> aUsers;
    // From 1, a reply that was accepted leads to 2 and a refused login to 0.
    uint32_t iEndStatus;
};

// Elements and attributes have short and long names, such as ES and EnvServer or u and url. A
// missing data server takes over the key of an environment server given by address. The user id
// 4294967295, which is 32 bits of ones, refuses the login just as "INVALID" does, while an id like
// "x1" is skipped and the reply still counts as accepted.
TEST(ClientNetworkEnvironment, ConfigurationDocumentsSelectTheirServers)
{
    char const *env = "https://env.vornak.test/qmm";
    char const *data = "https://data.vornak.test/files";
    std::vector<ConfigurationCase> const cases = {
        {"local environment and data, user 7",
         "<R><N><ES u=\"LOCAL\" m=\"POST\"/><DS u=\"LOCAL\"/></N><U><L idu=\"7\"/></U></R>",
         0,
         true,
         0,
         0,
         0,
         1,
         {7},
         0},
        {"local environment, data server by URL",
         "<R><N><ES u=\"local\" m=\"GET\"/><DS u=\"https://data.vornak.test/files\"/></N></R>",
         0,
         true,
         0,
         Key(data),
         0,
         0,
         {},
         0},
        {"environment server stands for a missing data server",
         "<R><Network><EnvServer url=\"https://env.vornak.test/qmm\" method=\"post\"/></Network></R>",
         0,
         true,
         Key(env),
         Key(env),
         0,
         1,
         {},
         0},
        {"login reply with a user",
         "<R><N><AS u=\"https://auth.vornak.test/login\"/></N><U><L idu=\"12\"/></U></R>",
         1,
         true,
         0,
         0,
         Key("https://auth.vornak.test/login"),
         -1,
         {12},
         2},
        {"login refused", "<R><U><L idu=\"INVALID\"/></U></R>", 1, true, 0, 0, 0, -1, {}, 0},
        {"user id of all ones works as invalid",
         "<R><U><Local userId=\"4294967295\"/></U></R>",
         1,
         true,
         0,
         0,
         0,
         -1,
         {},
         0},
        {"missing addresses and ids are skipped",
         "<R><N><ES m=\"POST\"/><AS/><DS/></N><U><L/><L idu=\"x1\"/></U></R>",
         1,
         true,
         0,
         0,
         0,
         -1,
         {},
         2},
        {"incomplete document changes nothing", "<N>", 1, false, 0, 0, 0, -1, {}, 1},
        {"percent-encoded reply is decoded",
         " %3CR%3E%3CU%3E%3CL idu=%227%22/%3E%3C/U%3E%3C/R%3E",
         1,
         true,
         0,
         0,
         0,
         -1,
         {7},
         2},
    };
    for (ConfigurationCase const &c : cases) {
        SCOPED_TRACE(c.sName);
        ClientNetworkEnvironment environment;
        // Has to come before the document is read, since the outcome depends on whether a login
        // was pending.
        environment.SetSearchStatus(c.iStartStatus);
        RecordingGame game;
        // The length leaves out the terminating zero.
        EXPECT_EQ(environment.ReadConfiguration(c.sXML, uint32_t(strlen(c.sXML)), &game), c.bRead);
        EXPECT_EQ(environment.GetEnvironmentServerKey(), c.iEnvironmentKey);
        EXPECT_EQ(environment.GetDataServerKey(), c.iDataKey);
        EXPECT_EQ(environment.GetAuthenticationServerKey(), c.iAuthenticationKey);
        EXPECT_EQ(game.iMethod, c.iMethod);
        EXPECT_EQ(game.aUsers, c.aUsers);
        EXPECT_EQ(environment.GetSearchStatus(), c.iEndStatus);
    }
}

// Servers are entered under their name and not under their address, so "Arena" is the key and
// arena.vornak.test:6000 only fills host and port. An entry without an address is skipped.
TEST(ClientNetworkEnvironment, GameServersAreKnownByNameWithHostPortAndSession)
{
    ClientNetworkEnvironment environment;
    // A plain document is read as it came: '+' and "%xx" in values stay.
    char const xml[] = "<R><N><SS n=\"Arena\" u=\"arena.vornak.test:6000\" s=\"Lobby+1%41\"/>"
                       "<KVRServer name=\"Plain\" url=\"plain.vornak.test\"/><S n=\"NoAddress\"/></N></R>";
    // One is taken off because sizeof counts the terminating zero. Passing no game is allowed
    // here.
    ASSERT_TRUE(environment.ReadConfiguration(xml, sizeof(xml) - 1, nullptr));
    ServerInfos *arena = environment.GetKnownServers().Get(Key("Arena"));
    ASSERT_NE(arena, nullptr);
    EXPECT_STREQ(arena->sHost.GetBuffer(), "arena.vornak.test");
    EXPECT_EQ(arena->iPort, 6000);
    // The field holds the name, from which the key was made, and not the network address.
    EXPECT_STREQ(arena->sAddress.GetBuffer(), "Arena");
    EXPECT_STREQ(arena->sDefaultSession.GetBuffer(), "Lobby+1%41");
    // The default session is also entered in the server's own session table, under its own key.
    ASSERT_NE(arena->hSessions.Get(Key("Lobby+1%41")), nullptr);
    ServerInfos *plain = environment.GetKnownServers().Get(Key("Plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->iPort, ClientNetLink::kDefaultServerPort);
    // Three elements were given; the one without an address is missing from the count.
    EXPECT_EQ(environment.GetKnownServers().GetCount(), 2u);
}

TEST(ClientNetworkEnvironment, CookiesStayWithTheirHost)
{
    ClientNetworkEnvironment environment;
    ServerInfos *first = environment.FindOrCreateServerInfos(String("a.vornak.test"), String("sid=1"));
    ASSERT_NE(first, nullptr);
    // The key is kept, and the first server is looked up again by it after the second was added.
    uint32_t const firstKey = first->iKey;
    ServerInfos *second = environment.FindOrCreateServerInfos(String("b.vornak.test"), String());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->sDefaultSession.IsEmpty());
    EXPECT_EQ(environment.FindServerInfos(String("a.vornak.test")),
              environment.GetServerInfosByKey(firstKey));
    EXPECT_EQ(firstKey, Key("a.vornak.test"));
    // The hook has the form of the cookie callback that HTTPConnectionManager accepts: a server's
    // key and an owner pointer, which has to be the environment.
    String *cookie = ClientNetworkEnvironment::ServerCookiesHook(Key("a.vornak.test"), &environment);
    ASSERT_NE(cookie, nullptr);
    EXPECT_STREQ(cookie->GetBuffer(), "sid=1");
}

// The scheme is checked before anything changes: after the refusal there is no pending search, no
// form value and no queued request that could carry the password.
TEST(ClientNetworkEnvironment, CredentialsAreSentOnlyOverHttps)
{
    // Declared before the manager that points to it, so it is destroyed after the manager.
    ClientNetLink link;
    HTTPConnectionManager manager(&link);
    ClientNetworkEnvironment environment;
    HTTPCallbacks callbacks;
    EXPECT_FALSE(environment.Authenticate(&manager, callbacks, String("http://auth.vornak.test/login"),
                                          String("ana"), String("p&w=1")));
    EXPECT_EQ(environment.GetSearchStatus(), 0u);
    EXPECT_TRUE(manager.GetPostBody().IsEmpty());
    EXPECT_EQ(manager.GetQueuedCount(), 0u);

    // Nothing listens on port 9 of 127.0.0.1: the request is queued and fails.
    char const *url = "https://127.0.0.1:9/login";
    EXPECT_TRUE(environment.Authenticate(&manager, callbacks, String(url), String("ana"), String("p&w=1")));
    EXPECT_EQ(environment.GetSearchStatus(), ClientNetworkEnvironment::kSearchPending);
    EXPECT_EQ(environment.GetAuthenticationServerKey(), Key(url));
    // The request may still be waiting or may already hold a channel, so only the sum is certain.
    EXPECT_EQ(manager.GetQueuedCount() + manager.GetBusyChannelCount(), 1u);
    // The request is still open, and the callbacks, environment and link it may need are locals
    // that end with this test.
    manager.StopAndClear(false);
}

} // namespace

}  // namespace ClientNetworkEnvironmentTests
