#include "devices/LocationManager.h"
#include "tests/kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest::LocationManagerTests {
namespace {

// What a host's callback was asked, and what it answers.
struct Host
{
    bool bAnswer = false;
    std::vector<bool> aAsked;

    static bool Enable(bool enable, void *user)
    {
        auto *host = static_cast<Host *>(user);
        host->aAsked.push_back(enable);
        return host->bAnswer;
    }
};

} // namespace

// Without a host nothing is supported, enabling changes nothing and the
// values are the initial ones; the first support query initialises.
TEST(LocationManager, WithoutAHostNothingIsSupported)
{
    LocationManager manager;
    EXPECT_FALSE(manager.IsInitialized());
    EXPECT_FALSE(manager.IsHeadingSupported());
    EXPECT_TRUE(manager.IsInitialized());
    EXPECT_FALSE(manager.IsLocationSupported());
    EXPECT_FALSE(manager.EnableLocation(true));
    EXPECT_FALSE(manager.EnableHeading(true));
    EXPECT_FALSE(manager.IsLocationEnabled());
    Vector3 const &location = manager.GetLastKnownLocation();
    EXPECT_EQ(location.x, 0.0f);
    EXPECT_EQ(location.y, 0.0f);
    EXPECT_EQ(location.z, 0.0f);
    EXPECT_EQ(manager.GetLastKnownHeading(), -1.0f);
    EXPECT_EQ(manager.GetLastKnownTrueHeading(), -1.0f);
    manager.Shutdown();
    EXPECT_FALSE(manager.IsInitialized());
    manager.Init();
    EXPECT_TRUE(manager.IsInitialized());
}

// A kind is enabled only by its own callback's answer, and only when it is
// supported and the callback is set; otherwise the flag stays as it was.
TEST(LocationManager, EnablingFollowsTheHostsCallback)
{
    struct Case
    {
        char const *sName;
        bool bSupported, bCallback, bAnswer, bWasEnabled;
        bool bExpected;
        std::vector<bool> aAsked;
    };
    Case const cases[] = {
        {"unsupported, callback set", false, true, true, false, false, {}},
        {"supported, no callback", true, false, true, false, false, {}},
        {"supported, callback says true", true, true, true, false, true, {true}},
        {"supported, callback says false", true, true, false, false, false, {true}},
        {"enabled, callback says false", true, true, false, true, false, {true, true}},
        {"enabled, unsupported since", false, true, false, true, true, {true}},
    };
    for (bool heading : {false, true})
        for (Case const &c : cases) {
            SCOPED_TRACE(std::string(c.sName) + (heading ? " (heading)" : " (location)"));
            LocationManager manager;
            Host host;
            Host other{true, {}};
            bool (LocationManager::*enable)(bool) =
                heading ? &LocationManager::EnableHeading : &LocationManager::EnableLocation;
            // The other kind's callback answers true: it must not be asked.
            if (heading) {
                manager.ExternalSetEnableLocationCallback(Host::Enable, &other);
                manager.ExternalSetLocationSupported(true);
            } else {
                manager.ExternalSetEnableHeadingCallback(Host::Enable, &other);
                manager.ExternalSetHeadingSupported(true);
            }
            if (c.bWasEnabled) {
                // Enabled once while supported with a callback saying true.
                (heading ? manager.ExternalSetHeadingSupported(true)
                         : manager.ExternalSetLocationSupported(true));
                host.bAnswer = true;
                heading ? manager.ExternalSetEnableHeadingCallback(Host::Enable, &host)
                        : manager.ExternalSetEnableLocationCallback(Host::Enable, &host);
                ASSERT_TRUE((manager.*enable)(true));
            }
            host.bAnswer = c.bAnswer;
            heading ? manager.ExternalSetHeadingSupported(c.bSupported)
                    : manager.ExternalSetLocationSupported(c.bSupported);
            heading ? manager.ExternalSetEnableHeadingCallback(c.bCallback ? Host::Enable : nullptr, &host)
                    : manager.ExternalSetEnableLocationCallback(c.bCallback ? Host::Enable : nullptr, &host);
            EXPECT_EQ((manager.*enable)(true), c.bExpected);
            EXPECT_EQ(heading ? manager.IsHeadingEnabled() : manager.IsLocationEnabled(), c.bExpected);
            EXPECT_EQ(host.aAsked, c.aAsked);
            EXPECT_TRUE(other.aAsked.empty());
            EXPECT_FALSE(heading ? manager.IsLocationEnabled() : manager.IsHeadingEnabled());
        }
}

// A callback asked to switch off is asked with false, and its answer is
// the enabled flag.
TEST(LocationManager, DisablingAsksTheCallbackToo)
{
    LocationManager manager;
    Host host{true, {}};
    manager.ExternalSetLocationSupported(true);
    manager.ExternalSetEnableLocationCallback(Host::Enable, &host);
    ASSERT_TRUE(manager.EnableLocation(true));
    host.bAnswer = false;
    EXPECT_FALSE(manager.EnableLocation(false));
    EXPECT_FALSE(manager.IsLocationEnabled());
    EXPECT_EQ(host.aAsked, (std::vector<bool>{true, false}));
}

// Pushed values come back exactly as the host gave them.
TEST(LocationManager, PushedValuesAreKeptAsGiven)
{
    LocationManager manager;
    manager.ExternalUpdateLocation(48.8566f, 2.3522f, -35.5f);
    manager.ExternalUpdateHeading(359.75f, 1.25f);
    EXPECT_EQ(manager.GetLastKnownLocation().x, 48.8566f);
    EXPECT_EQ(manager.GetLastKnownLocation().y, 2.3522f);
    EXPECT_EQ(manager.GetLastKnownLocation().z, -35.5f);
    EXPECT_EQ(manager.GetLastKnownHeading(), 359.75f);
    EXPECT_EQ(manager.GetLastKnownTrueHeading(), 1.25f);
}

// The running player's kernel holds one manager, as a desktop player with
// no host leaves it: nothing supported, headings at -1.
using LocationKernel = KernelTest::KernelFixture;
TEST_F(LocationKernel, KernelHoldsAManagerWithNothingSupported)
{
    LocationManager *manager = kernel->GetLocationManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->IsLocationSupported());
    EXPECT_FALSE(manager->EnableHeading(true));
    EXPECT_EQ(manager->GetLastKnownHeading(), -1.0f);
}

} // namespace Tovarin::EngineCore::DevicesTest::LocationManagerTests
