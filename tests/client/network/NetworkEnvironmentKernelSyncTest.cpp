/*
 * Exercises the exchange between ClientNetworkEnvironment and Kernel::NetworkInfos, in which
 * servers, sessions, statuses and pings pass in both directions. Each sync test fills one or both
 * sides, calls SyncWithKernel and then reads both back. Tables are looked up by the Crc32 of a
 * name, so a test can find an entry that the sync created. Where the sync should act on the game
 * server connection, a RecordingConnection takes the calls; elsewhere a null connection is passed.
 * The last test covers Reset, which has to clear both sides.
 */
#include "client/network/ClientNetworkEnvironment.h"
#include "foundation/Crc32.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace NetworkEnvironmentKernelSyncTests {

using Tovarin::ClientCore::ClientNetworkEnvironment;
using Tovarin::ClientCore::ServerInfos;
using Tovarin::ClientCore::SessionInfos;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::String;

namespace {

// Gives the table key of a name or address. Init runs before every computation, so no test depends
// on another having run first.
uint32_t Key(char const *text)
{
    Crc32::Init();
    return Crc32::Compute(text, 0);
}

// What the sync asked of the game server connection, in order.
struct RecordingConnection : ClientNetworkEnvironment::ConnectionServices
{
    // Compared as a whole list, so a missing, extra, reordered or wrongly addressed call fails the
    // test; an empty list means that nothing was asked.
    std::vector<std::string> aCalls;

    void SetHost(String const &host, int32_t port) override
    {
        aCalls.push_back("host " + std::string(host.GetBuffer()) + ":" + std::to_string(port));
    }
    void JoinSession(String const &name) override
    {
        aCalls.push_back("join " + std::string(name.GetBuffer()));
    }
    void LeaveSession() override { aCalls.push_back("leave"); }
};

// Adds a server to the client's table, with the key stored in the entry as well as used for the
// lookup. The returned pointer leads into the table, so changes made through it are seen by the
// next sync.
ServerInfos *AddKnown(ClientNetworkEnvironment &environment, char const *name, char const *host, int32_t port)
{
    uint32_t const key = Key(name);
    environment.GetKnownServers().AddEmpty(key);
    ServerInfos *entry = environment.GetKnownServers().Get(key);
    entry->iKey = key;
    entry->sAddress = name;
    entry->sHost = host;
    entry->iPort = port;
    return entry;
}

void AddSession(ServerInfos *server, char const *name, uint32_t users)
{
    server->hSessions.AddEmpty(Key(name));
    server->hSessions.Get(Key(name))->sName = name;
    server->hSessions.Get(Key(name))->iUserCount = users;
}

// The kernel's counterpart of AddSession, for sessions a script would see; it sets no user count.
void AddShownSession(Kernel::ServerInfos *server, char const *name)
{
    server->hSessions.AddEmpty(Key(name));
    server->hSessions.Get(Key(name))->sName = name;
}

} // namespace

// Servers travel both ways: a known one appears in the kernel's table, and one listed in the
// kernel's table becomes known with its address split into host and port.
TEST(NetworkEnvironmentKernelSync, ServersAndTheEnvironmentAddressMeetInBothTables)
{
    ClientNetworkEnvironment environment;
    Kernel::NetworkInfos kernel;
    environment.SetSearchStatus(ClientNetworkEnvironment::kSearchAuthenticated);
    AddKnown(environment, "Arena", "arena.vornak.test", 6000);
    environment.SyncWithKernel(kernel, nullptr);
    EXPECT_EQ(kernel.iNetworkStatus, 2);
    ASSERT_NE(kernel.hServers.Get(Key("Arena")), nullptr);
    EXPECT_STREQ(kernel.hServers.Get(Key("Arena"))->sName.GetBuffer(), "Arena");

    // A script lists two more servers by address: they become known here.
    kernel.hServers.AddEmpty(Key("10.1.2.3:7000"));
    kernel.hServers.Get(Key("10.1.2.3:7000"))->sName = "10.1.2.3:7000";
    kernel.hServers.AddEmpty(Key("lan.vornak.test"));
    kernel.hServers.Get(Key("lan.vornak.test"))->sName = "lan.vornak.test";
    environment.SyncWithKernel(kernel, nullptr);
    ServerInfos const *listed = environment.GetKnownServers().Get(Key("10.1.2.3:7000"));
    ASSERT_NE(listed, nullptr);
    EXPECT_STREQ(listed->sHost.GetBuffer(), "10.1.2.3");
    EXPECT_EQ(listed->iPort, 7000);
    ServerInfos const *unported = environment.GetKnownServers().Get(Key("lan.vornak.test"));
    ASSERT_NE(unported, nullptr);
    // An address without a port gets the default one.
    EXPECT_EQ(unported->iPort, ClientNetworkEnvironment::kDefaultServerPort);
    EXPECT_EQ(environment.iServerStatus, 1u);
    EXPECT_EQ(kernel.iCurrentServerStatus, 1);

    // The environment address selects the environment server, which serves
    // data too while there is no data server; an empty address selects
    // local files again.
    char const *url = "https://env.vornak.test/qmm";
    kernel.sCurrentUserEnvironmentURL = url;
    environment.SyncWithKernel(kernel, nullptr);
    EXPECT_EQ(environment.GetEnvironmentServerKey(), Key(url));
    EXPECT_EQ(environment.GetDataServerKey(), Key(url));
    ASSERT_NE(environment.GetEnvironmentServerInfos(), nullptr);
    // Unlike a listed game server, the environment server keeps its whole URL as host; the colon
    // after "https" does not split it.
    EXPECT_STREQ(environment.GetEnvironmentServerInfos()->sHost.GetBuffer(), url);
    kernel.sCurrentUserEnvironmentURL.Empty();
    environment.SyncWithKernel(kernel, nullptr);
    EXPECT_EQ(environment.GetEnvironmentServerKey(), 0u);
    // Emptying the address resets the environment server's key only. The data server chosen by the
    // previous sync stays.
    EXPECT_EQ(environment.GetDataServerKey(), Key(url));
}

TEST(NetworkEnvironmentKernelSync, TheChosenServerIsConnectedOrForgotten)
{
    struct Case
    {
        char const *name;
        int32_t kernelStatus;
        // Also decides iCurrentServerID, where 0 stands for no server.
        char const *chosen; // the kernel's current server; null: none
        std::vector<std::string> calls;
        uint32_t clientKey;
        uint32_t clientStatus;
        int32_t kernelStatusAfter;
    };
    // With kernel status 1, "Arena" is found among the known servers, so its host and port are set
    // and the client goes from 2 to 1. "Elsewhere" is not known: the connection gets an empty host
    // with port -1, and key and status drop to 0. Without a chosen server, or with kernel status
    // 0, nothing is called and the kernel takes over the client's 2.
    std::vector<Case> const cases = {
        {"a known server", 1, "Arena", {"host arena.vornak.test:6000"}, Key("Arena"), 1, 1},
        {"an unknown server", 1, "Elsewhere", {"host :-1"}, 0, 0, 0},
        {"no server", 1, nullptr, {}, 0, 2, 2},
        {"no request: the kernel shows the client's state", 0, "Arena", {}, 0, 2, 2},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ClientNetworkEnvironment environment;
        AddKnown(environment, "Arena", "arena.vornak.test", 6000);
        // Starting from 2 makes a change to 1 or 0 visible, and shows in the other rows that the
        // client's status was left alone.
        environment.iServerStatus = 2;
        Kernel::NetworkInfos kernel;
        kernel.hServers.AddEmpty(Key("Arena"));
        kernel.iCurrentServerStatus = c.kernelStatus;
        kernel.iCurrentServerID = c.chosen != nullptr ? Key(c.chosen) : 0;
        RecordingConnection connection;
        environment.SyncWithKernel(kernel, &connection);
        EXPECT_EQ(connection.aCalls, c.calls);
        EXPECT_EQ(environment.iCurrentServerKey, c.clientKey);
        EXPECT_EQ(environment.iServerStatus, c.clientStatus);
        EXPECT_EQ(kernel.iCurrentServerStatus, c.kernelStatusAfter);
        if (c.clientStatus == 0) {
            // The kernel's choice is cleared too, so both sides agree that the server was given
            // up.
            EXPECT_EQ(kernel.iCurrentServerID, 0u);
        }
    }
}

// The first half checks how the session lists are merged, the second how a chosen session leads to
// joining or leaving. Both use the same environment and kernel data.
TEST(NetworkEnvironmentKernelSync, SessionsOfTheConnectedServerAreListedAndJoined)
{
    ClientNetworkEnvironment environment;
    ServerInfos *arena = AddKnown(environment, "Arena", "arena.vornak.test", 6000);
    AddSession(arena, "Lobby", 3);
    AddSession(arena, "Duel", 2);
    // Two different values, so that a mix-up of current and average ping would show.
    arena->fCurrentPing = 0.25f;
    arena->fAveragePing = 0.125f;
    environment.iCurrentServerKey = Key("Arena");
    environment.iServerStatus = 2;

    Kernel::NetworkInfos kernel;
    kernel.iCurrentServerID = Key("Arena");
    kernel.iCurrentServerStatus = 2;
    kernel.hServers.AddEmpty(Key("Arena"));
    Kernel::ServerInfos *shown = kernel.hServers.Get(Key("Arena"));
    // Neither of these is in the client's list. "Closed" must therefore vanish from the kernel's
    // table, while "Chosen" stays because it is the current session, and is added to the client's
    // list as well.
    AddShownSession(shown, "Closed");
    AddShownSession(shown, "Chosen");
    kernel.iCurrentSessionID = Key("Chosen");

    environment.SyncWithKernel(kernel, nullptr);
    // Fetched again, so the checks do not rest on a pointer taken before the sync changed the
    // tables.
    shown = kernel.hServers.Get(Key("Arena"));
    ASSERT_NE(shown->hSessions.Get(Key("Lobby")), nullptr);
    EXPECT_EQ(shown->hSessions.Get(Key("Lobby"))->iUserCount, 3u);
    EXPECT_NE(shown->hSessions.Get(Key("Duel")), nullptr);
    EXPECT_EQ(shown->hSessions.Get(Key("Closed")), nullptr);
    EXPECT_NE(shown->hSessions.Get(Key("Chosen")), nullptr);
    EXPECT_NE(environment.GetKnownServers().Get(Key("Arena"))->hSessions.Get(Key("Chosen")), nullptr);
    EXPECT_FLOAT_EQ(kernel.fCurrentPingDelay, 0.25f);
    EXPECT_FLOAT_EQ(kernel.fAveragePingDelay, 0.125f);

    struct Case
    {
        char const *name;
        uint32_t serverStatus;
        char const *session; // null: leave
        std::vector<std::string> calls;
        uint32_t sessionKey;
        uint32_t sessionStatus;
        uint32_t serverStatusAfter;
    };
    // With server status 1 the join is held back and nothing changes. With status 2 "Lobby" is
    // joined: its key is stored and the session status becomes 1. In the last row the kernel has
    // no session while the client is in "Lobby", so it leaves, and the server status falls from 2
    // to 1.
    std::vector<Case> const cases = {
        {"join waits for the connection", 1, "Lobby", {}, 0, 0, 1},
        {"join a listed session", 2, "Lobby", {"join Lobby"}, Key("Lobby"), 1, 2},
        {"leave", 2, nullptr, {"leave"}, 0, 0, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one environment, so every field that a sync may have changed is set
        // again. A joining row starts outside any session, the leaving row inside "Lobby" with
        // status 2.
        environment.iServerStatus = c.serverStatus;
        environment.iCurrentSessionKey = c.session != nullptr ? 0 : Key("Lobby");
        environment.iSessionStatus = c.session != nullptr ? 0 : 2;
        kernel.iCurrentServerStatus = 2;
        kernel.iCurrentSessionStatus = 1;
        kernel.iCurrentSessionID = c.session != nullptr ? Key(c.session) : 0;
        RecordingConnection connection;
        environment.SyncWithKernel(kernel, &connection);
        EXPECT_EQ(connection.aCalls, c.calls);
        EXPECT_EQ(environment.iCurrentSessionKey, c.sessionKey);
        EXPECT_EQ(environment.iSessionStatus, c.sessionStatus);
        EXPECT_EQ(environment.iServerStatus, c.serverStatusAfter);
    }
}

TEST(NetworkEnvironmentKernelSync, AResetForgetsServersAndSessionsButNotTheLoginServer)
{
    ClientNetworkEnvironment environment;
    char const xml[] = "<R><N><SS n=\"Arena\" u=\"arena.vornak.test\"/><ES u=\"https://env.vornak.test/\"/>"
                       "<AS u=\"https://auth.vornak.test/\"/></N></R>";
    // The size leaves out the terminating zero of the array.
    ASSERT_TRUE(environment.ReadConfiguration(xml, sizeof(xml) - 1, nullptr));
    environment.SetSearchStatus(ClientNetworkEnvironment::kSearchPending);
    environment.iCurrentServerKey = Key("Arena");
    environment.iServerStatus = 2;
    environment.iCurrentSessionKey = Key("Lobby");
    environment.iSessionStatus = 2;
    Kernel::NetworkInfos kernel;
    // Fills the kernel's server table, so that finding it empty after the reset proves something.
    // The IDs and the ping are set after this call because a sync writes those fields itself.
    environment.SyncWithKernel(kernel, nullptr);
    kernel.iCurrentServerID = Key("Arena");
    kernel.iCurrentSessionID = Key("Lobby");
    kernel.fCurrentPingDelay = 0.5f;

    environment.Reset(&kernel);
    EXPECT_EQ(environment.GetSearchStatus(), 0u);
    EXPECT_EQ(environment.iCurrentServerKey + environment.iServerStatus + environment.iCurrentSessionKey +
                  environment.iSessionStatus,
              0u);
    EXPECT_EQ(environment.GetEnvironmentServerKey(), 0u);
    EXPECT_EQ(environment.GetDataServerKey(), 0u);
    EXPECT_TRUE(environment.GetKnownServers().IsEmpty());
    // Still set although the table of known servers is now empty, so a new login can find its
    // server.
    EXPECT_EQ(environment.GetAuthenticationServerKey(), Key("https://auth.vornak.test/"));
    EXPECT_TRUE(kernel.hServers.IsEmpty());
    EXPECT_EQ(kernel.iNetworkStatus, 0);
    EXPECT_EQ(kernel.iCurrentServerID, 0u);
    EXPECT_EQ(kernel.iCurrentSessionID, 0u);
    EXPECT_EQ(kernel.fCurrentPingDelay, 0.0f);
}

}  // namespace NetworkEnvironmentKernelSyncTests
