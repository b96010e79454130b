/*
 * Runs a ClientNetLink against a real kernel, without a game session, and checks how state passes
 * between the kernel's network infos, which scripts use, and the client's network environment.
 * Requests are written into the infos, BuildHostName carries them over to the client and carries
 * the client's state back, and the test then compares both sides. No server is reached: where a
 * connection would change a status, the test sets that status itself. The fixture starts the
 * kernel before the link and deletes the link before the kernel shuts down.
 */
#include "NetTestSupport.h"

#include "client/network/ClientNetLink.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/QMBINConnectionManager.h"
#include "client/network/QMBINRequest.h"
#include "foundation/Crc32.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::Crc32;
using Tovarin::EngineCore::Kernel;

namespace {

// Servers and sessions are found by the checksum of their text, so the tests compute the same
// keys.
uint32_t Key(char const *text) { return Crc32::Compute(text, 0); }

// A running kernel and a link bound to it, without a game session: what the
// scripts' network package sees and what the link does with it.
class NetLink : public ::testing::Test
{
protected:
    // The order matters: the link is bound to a kernel that is already running, and the infos and
    // the environment are asked for only after both have been initialized.
    void SetUp() override
    {
        // There is one kernel for the process, so each test starts it here and shuts it down in
        // TearDown to begin with fresh tables.
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        Crc32::Init();
        link = new ClientNetLink();
        ASSERT_TRUE(link->Init(kernel, nullptr));
        infos = kernel->GetNetworkInfos();
        ASSERT_NE(infos, nullptr);
        environment = link->GetNetworkEnvironment();
        ASSERT_NE(environment, nullptr);
    }

    void TearDown() override
    {
        // The link goes first because it is still bound to the kernel. Deleting a null pointer is
        // harmless, so a SetUp that stopped early is covered.
        delete link;
        kernel->Shutdown();
    }

    // A server entry as a script adds it to the kernel's table.
    void AddKernelServer(char const *address)
    {
        // The entry is created empty under its key and then looked up again to get its name.
        ASSERT_TRUE(infos->hServers.AddEmpty(Key(address)));
        infos->hServers.Get(Key(address))->sName = String(address);
    }

    Kernel *kernel = nullptr;
    ClientNetLink *link = nullptr;
    // Belongs to the kernel and stays usable after a test deletes the link, which the first test
    // relies on.
    Kernel::NetworkInfos *infos = nullptr;
    ClientNetworkEnvironment *environment = nullptr;
};

} // namespace

TEST_F(NetLink, InitCreatesTheQMBINManagerWithThePlayersMarkerAndInstallsTheNetworkHooks)
{
    ASSERT_NE(link->GetQMBINManager(), nullptr);
    EXPECT_STREQ(link->GetQMBINManager()->GetMarker().GetBuffer(), "SMN3");
    // The hooks reach the link: a search clears the tables and is pending.
    AddKernelServer("10.0.0.1:5000");
    // The call goes to the kernel, yet the status changes on both sides, which shows that Init
    // connected the two.
    kernel->NetworkSearchLANServer(0);
    EXPECT_EQ(infos->hServers.GetCount(), 0u);
    EXPECT_EQ(infos->iNetworkStatus, 1);
    EXPECT_EQ(environment->GetSearchStatus(), 1u);
    delete link;
    // TearDown deletes this pointer again, so it must not keep the old address.
    link = nullptr;
    // Without the link the kernel's network calls reach nothing.
    kernel->NetworkSearchLANServer(0);
    EXPECT_EQ(infos->hServers.GetCount(), 0u);
    // Gives TearDown a link to delete. It was not initialized, so it is not bound to the kernel.
    link = new ClientNetLink();
}

// One call copies in both directions: servers that scripts added appear in the client's table, and
// the client's servers and search status appear in the kernel's.
TEST_F(NetLink, BuildHostNameMirrorsTheServerTablesBothWays)
{
    struct Case
    {
        char const *address;
        char const *host;
        // An address without a port gets 5354; "games.example.org:7000" is split at the colon into
        // host and port.
        int32_t port;
    };
    Case const cases[] = {
        {"192.168.0.9", "192.168.0.9", 5354},
        {"games.example.org:7000", "games.example.org", 7000},
    };
    for (Case const &c : cases)
        AddKernelServer(c.address);
    environment->SetSearchStatus(3);
    link->BuildHostName();
    EXPECT_EQ(infos->iNetworkStatus, 3);
    for (Case const &c : cases) {
        // The key comes from the whole address with its port, not from the host alone.
        ServerInfos const *entry = environment->GetKnownServers().Get(Key(c.address));
        ASSERT_NE(entry, nullptr) << c.address;
        EXPECT_STREQ(entry->sHost.GetBuffer(), c.host);
        EXPECT_EQ(entry->iPort, c.port);
        EXPECT_STREQ(entry->sAddress.GetBuffer(), c.address);
    }
    // A server the client found shows to scripts under its address.
    link->AddKnownServer(String("10.0.0.7"), 5354, Key("10.0.0.7"));
    // The server was added on the client's side only, so it takes another call to show it to
    // scripts.
    link->BuildHostName();
    ASSERT_NE(infos->hServers.Get(Key("10.0.0.7")), nullptr);
    EXPECT_STREQ(infos->hServers.Get(Key("10.0.0.7"))->sName.GetBuffer(), "10.0.0.7");
}

TEST_F(NetLink, AChosenSessionWaitsForTheServerAndChoosingNoServerDisconnects)
{
    // A port without a listener keeps a real connection from changing the statuses that the test
    // sets by hand.
    std::string const address = "127.0.0.1:" + std::to_string(NetTest::UnusedLoopbackPort());
    AddKernelServer(address.c_str());
    uint32_t const serverKey = Key(address.c_str());
    // Scripts ask by writing the key and setting the status to 1. Server and session are requested
    // together here, although the session can only follow once the server is there.
    infos->iCurrentServerID = serverKey;
    infos->iCurrentServerStatus = 1;
    infos->iCurrentSessionID = Key("Default");
    infos->iCurrentSessionStatus = 1;
    link->BuildHostName();
    EXPECT_EQ(environment->iCurrentServerKey, serverKey);
    EXPECT_EQ(environment->iServerStatus, 1u);
    ASSERT_NE(link->GetCurrentServerInfos(), nullptr);
    EXPECT_STREQ(link->GetQMBINManager()->GetPrimary()->GetHost().GetBuffer(), "127.0.0.1");
    // Not connected yet: the session request stays with the kernel.
    EXPECT_EQ(environment->iCurrentSessionKey, 0u);
    // The status stays at 1, so a later BuildHostName can still pick the request up.
    EXPECT_EQ(infos->iCurrentSessionStatus, 1);

    // Stands in for the finished connection. With the server at 2, the next call hands over the
    // waiting session.
    link->SetServerStatus(2);
    link->BuildHostName();
    EXPECT_EQ(environment->iCurrentSessionKey, Key("Default"));
    EXPECT_EQ(environment->iSessionStatus, 1u);
    EXPECT_EQ(infos->iCurrentServerStatus, 2);

    // No session: leave it, the server is still there.
    infos->iCurrentSessionID = 0;
    infos->iCurrentSessionStatus = 1;
    link->BuildHostName();
    EXPECT_EQ(environment->iSessionStatus, 0u);
    // Leaving the session takes the server status from 2 back to 1, while the server remains
    // chosen.
    EXPECT_EQ(environment->iServerStatus, 1u);
    EXPECT_EQ(infos->iCurrentSessionStatus, 0);

    // No server: disconnect.
    infos->iCurrentServerID = 0;
    infos->iCurrentServerStatus = 1;
    link->BuildHostName();
    EXPECT_EQ(environment->iCurrentServerKey, 0u);
    EXPECT_EQ(environment->iServerStatus, 0u);
    EXPECT_EQ(infos->iCurrentServerStatus, 0);
    EXPECT_FALSE(link->GetQMBINManager()->GetPrimary()->IsRemoteHost());
}

TEST_F(NetLink, DisconnectAndResetClearTheClientAndKernelState)
{
    // Both ways of clearing are held to the same list of expectations: Reset on the link and
    // NetworkDisconnect through the kernel's hook.
    for (bool reset : {false, true}) {
        AddKernelServer("10.0.0.2:5354");
        link->BuildHostName();
        // From here on each field gets a value other than its cleared one, so the zeros below can
        // only come from the clearing.
        link->SetCurrentServer(String("10.0.0.2:5354"), Key("10.0.0.2:5354"), Key("Default"));
        link->SetServerStatus(2);
        link->SetSessionStatus(2);
        environment->SetSearchStatus(3);
        infos->sCurrentUserEnvironmentURL = String("http://example.org/env");
        if (reset)
            link->Reset(false);
        else
            kernel->NetworkDisconnect();
        SCOPED_TRACE(reset ? "reset" : "disconnect");
        EXPECT_EQ(environment->GetKnownServers().GetCount(), 0u);
        EXPECT_EQ(infos->hServers.GetCount(), 0u);
        EXPECT_EQ(environment->iCurrentServerKey, 0u);
        EXPECT_EQ(environment->iCurrentSessionKey, 0u);
        EXPECT_EQ(environment->iServerStatus, 0u);
        EXPECT_EQ(environment->iSessionStatus, 0u);
        EXPECT_EQ(environment->GetSearchStatus(), 0u);
        EXPECT_EQ(infos->iCurrentServerID, 0u);
        EXPECT_EQ(infos->iCurrentServerStatus, 0);
        EXPECT_EQ(infos->iCurrentSessionStatus, 0);
        EXPECT_EQ(infos->iNetworkStatus, 0);
        EXPECT_FALSE(link->GetQMBINManager()->IsRunning());
        // Only the disconnect is expected to empty this address; for Reset(false) the test makes
        // no statement about it.
        if (!reset) {
            EXPECT_TRUE(infos->sCurrentUserEnvironmentURL.IsEmpty());
        }
    }
}
