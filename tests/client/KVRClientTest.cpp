/*
 * Calls the client's exported functions the way a host does, first with no client at all and then
 * with one made by KVRClient_Init. The fixture puts Init and Shutdown around the tests of the
 * second kind and takes the client from PlayerClient::GetCurrent, which has to be null again
 * afterwards. Those tests act through the exports and read the outcome from the client, its option
 * set or the kernel. They run no frames, so a load shows up just as recorded addresses and a
 * state.
 */
#include "client/KVRClient.h"

#include "PlayerClientTestSupport.h"
#include "client/ClientOptionSet.h"
#include "client/PlayerClient.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Tovarin::ClientCore::PlayerClient;
using Tovarin::EngineCore::Kernel;

namespace {

using PlayerClientTest::ClientFixture;

// A host that calls anything before it created the client gets the neutral
// answer and changes nothing.
TEST(KVRClientWithoutClient, EveryExportAnswersNeutrally)
{
    // The neutral answers can be tested only while no client exists, so a client left over from an
    // earlier test ends this one here.
    ASSERT_EQ(PlayerClient::GetCurrent(), nullptr);
    EXPECT_FALSE(KVRClient_RunOneFrame());
    EXPECT_FALSE(KVRClient_Stopped());
    EXPECT_FALSE(KVRClient_IsFullScreen());
    EXPECT_EQ(KVRClient_GetCurrentFrame(), 0u);
    EXPECT_EQ(KVRClient_GetGPUCount(), 0);
    EXPECT_EQ(KVRClient_GetTotalUserCount(), 0);
    EXPECT_EQ(KVRClient_GetLocalUserCount(), 0);
    EXPECT_FALSE(KVRClient_GetWakeLock());
    EXPECT_FALSE(KVRClient_OnGraphicContextLost());
    char const *args[] = {"a"};
    EXPECT_FALSE(KVRClient_CallHUDAction("Start", 1, args));
    EXPECT_FALSE(KVRClient_InstallCurrentUserEventHook("Menu", "onX", nullptr, nullptr));
    EXPECT_FALSE(KVRClient_SendEventToCurrentUser("Menu", "onX", 0, nullptr));
    EXPECT_FALSE(KVRClient_FlushEvents());
    // args is no function record. Its address merely makes the argument non-null, so the answer
    // must not depend on what is stored there.
    KVRX::AIFunction const *function = reinterpret_cast<KVRX::AIFunction const *>(&args);
    EXPECT_FALSE(KVRClient_RegisterFunction("f", function));
    EXPECT_FALSE(KVRClient_IsVirtualKeyboardNeeded());
    EXPECT_STREQ(KVRClient_GetVirtualKeyboardText(), "");
    EXPECT_EQ(KVRClient_GetPixelMapHandle("map"), nullptr);
    EXPECT_FALSE(KVRClient_LockPixelMap(nullptr));
    EXPECT_EQ(KVRClient_GetPixelMapWidth(nullptr), 0);
    EXPECT_EQ(KVRClient_GetPixelMapHeight(nullptr), 0);
    // The values are unsigned, so a sum of 0 means that each of the four was overwritten. Left
    // untouched, they would add up to 36.
    unsigned char r = 9, g = 9, b = 9, a = 9;
    KVRClient_GetPixelMapPixel(nullptr, 0, 0, &r, &g, &b, &a);
    EXPECT_EQ(r + g + b + a, 0);
    EXPECT_FALSE(KVRClient_XNA_IsMultiTouchEnabled());
    EXPECT_FALSE(KVRClient_iPhone_IsMultiTouchEnabled());

    // Calls without a result change nothing and do not crash.
    KVRClient_LoadPack("KVRStartup.kpx", "game.kpx", nullptr);
    KVRClient_DisplayOption("game.kpx");
    KVRClient_DisplayAbout("game.kpx");
    KVRClient_Pause(true);
    KVRClient_Stop();
    KVRClient_SetClientType(2);
    KVRClient_SetGraphicContainer(nullptr, 0, 0, 10, 10);
    KVRClient_SetInputContainer(nullptr, 0, 0, 10, 10);
    KVRClient_SetOption(1, 5);
    KVRClient_SetGameOption(24, 0.5f);
    KVRClient_SetFullscreen(true);
    KVRClient_SetWakeUpConnectionCallback(nullptr, nullptr);
    KVRClient_SetDisplayBindCallback(nullptr, nullptr);
    KVRClient_OnOverlayMovieStopped();
    KVRClient_UnregisterFunction("f");
    KVRClient_OnVirtualKeyboardTextChanged("x");
    KVRClient_OnVirtualKeyboardValidate();
    KVRClient_Android_SetDeviceName();
    KVRClient_Shutdown();
    // KVRClient_Stop and KVRClient_Shutdown were both called above, yet without a client neither
    // may pass a stop request on to the kernel.
    EXPECT_FALSE(Kernel::GetInstance()->WillShutdown());
    EXPECT_FALSE(Kernel::GetInstance()->IsInitialized());
    EXPECT_EQ(PlayerClient::GetCurrent(), nullptr);
}

class KVRClientTest : public ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        // Init reports no more than success or failure, so the client itself has to be fetched
        // from GetCurrent.
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = PlayerClient::GetCurrent();
        ASSERT_NE(client, nullptr);
    }

    void TearDown() override
    {
        // From here on there is no current client, so the client member must not be used any more.
        // The checks run before the base class cleans up, which shows that the export alone has
        // shut the kernel down.
        KVRClient_Shutdown();
        EXPECT_EQ(PlayerClient::GetCurrent(), nullptr);
        EXPECT_FALSE(Kernel::GetInstance()->IsInitialized());
        ClientFixture::TearDown();
    }

    PlayerClient *client = nullptr;
};

TEST_F(KVRClientTest, InitBindsTheKernelAndWorksInTheWorkingDirectory)
{
    EXPECT_TRUE(Kernel::GetInstance()->IsInitialized());
    // Init was given the folder without a final slash, and the kernel's work path has to end in
    // one.
    EXPECT_EQ(std::string(Kernel::GetInstance()->GetWorkPath().GetBuffer()), Path("work") + "/");
    EXPECT_TRUE(std::filesystem::is_directory(Path("work")));
    EXPECT_TRUE(HasLine('M', 110, "Plugin Version release : 2.2.0.3"));
}

// One KVRClient_LoadPack call and the complete record it must leave in the client. A null
// sConfigURL stands for no configuration and is written as "none".
struct StartupCase
{
    char const *sPackURL;
    char const *sConfigURL;
    char const *sExpected;
};

// The loading pack receives the main pack's and configuration's addresses
// as an XML record; addresses are escaped so that they cannot end the
// element or add variables.
TEST_F(KVRClientTest, StartupEnvironmentNamesPackAndConfigurationEscaped)
{
    StartupCase const cases[] = {
        {"C:/games/game.kpx", "env.xml",
         "<KVRStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"KVRStartUpOptions.PackURI\">file://C:/games/"
         "game.kpx</V><V t=\"2\" n=\"KVRStartUpOptions.ConfigURI\">file://env.xml</V></VE></KVRStartUp>"},
        {"http://host/g.kpx", nullptr,
         "<KVRStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" "
         "n=\"KVRStartUpOptions.PackURI\">http://host/g.kpx</V>"
         "<V t=\"2\" n=\"KVRStartUpOptions.ConfigURI\">none</V></VE></KVRStartUp>"},
        {"http://h/a.kpx?x=1&y=</V><V t=\"2\" n=\"Evil\">", "c'fg>",
         "<KVRStartUp><VE i=\"0\" n=\"Startup\"><V t=\"2\" n=\"KVRStartUpOptions.PackURI\">http://h/"
         "a.kpx?x=1&amp;y=&lt;/V&gt;&lt;V t=&quot;2&quot; n=&quot;Evil&quot;&gt;</V><V t=\"2\" "
         "n=\"KVRStartUpOptions.ConfigURI\">file://c&apos;fg&gt;</V></VE></KVRStartUp>"},
    };
    // The same client serves all rows, so each call also has to replace the record of the one
    // before.
    for (StartupCase const &c : cases) {
        KVRClient_LoadPack("KVRStartup.kpx", c.sPackURL, c.sConfigURL);
        EXPECT_STREQ(client->GetStartupEnvironment().GetBuffer(), c.sExpected) << c.sPackURL;
        EXPECT_STREQ(client->GetLoadingPackURL().GetBuffer(), "KVRStartup.kpx");
        // With a startup pack, the main pack's address just goes into the record. Nothing is
        // requested yet, so the client stays idle.
        EXPECT_EQ(client->GetState(), PlayerClient::kStateIdle);
    }
}

TEST_F(KVRClientTest, LoadPackWithoutStartupPackRequestsTheMainPackAtOnce)
{
    KVRClient_LoadPack(nullptr, "game.kpx", nullptr);
    EXPECT_EQ(client->GetState(), PlayerClient::kStateWaitingForMainPack);
    EXPECT_STREQ(client->GetMainPackURL().GetBuffer(), "file://game.kpx");
    EXPECT_TRUE(client->GetEnvironmentSource().IsEmpty());
    EXPECT_TRUE(client->GetLoadingPackURL().IsEmpty());

    // An empty startup name counts as none, just like null. This second call comes while the
    // client already waits for a pack and replaces both the address and the configuration.
    KVRClient_LoadPack("", "http://host/g.kpx", "<Env></Env>");
    EXPECT_STREQ(client->GetMainPackURL().GetBuffer(), "http://host/g.kpx");
    EXPECT_STREQ(client->GetEnvironmentSource().GetBuffer(), "file://<Env></Env>");
}

TEST_F(KVRClientTest, OptionsClientWithoutStartupPackIgnoresLoadPack)
{
    // Type 2 makes this an options client. The load call below then leaves no trace: no state
    // change, no main pack address and no startup record.
    KVRClient_SetClientType(2);
    KVRClient_LoadPack(nullptr, "game.kpx", nullptr);
    EXPECT_EQ(client->GetState(), PlayerClient::kStateIdle);
    EXPECT_TRUE(client->GetMainPackURL().IsEmpty());
    EXPECT_TRUE(client->GetStartupEnvironment().IsEmpty());

    KVRClient_DisplayAbout("file://game.kpx");
    // Showing the about page moves the client from type 2 to type 3, and the given pack takes the
    // place of the loading pack.
    EXPECT_EQ(client->GetClientType(), 3);
    EXPECT_STREQ(client->GetLoadingPackURL().GetBuffer(), "file://game.kpx");
}

TEST_F(KVRClientTest, StopAndStoppedFollowTheClient)
{
    EXPECT_FALSE(KVRClient_Stopped());
    KVRClient_Stop();
    // The stop is visible at once, without a frame in between, both to the host and in the kernel.
    EXPECT_TRUE(KVRClient_Stopped());
    EXPECT_TRUE(Kernel::GetInstance()->WillShutdown());
}

TEST_F(KVRClientTest, ContainersAndOptionsReachTheOptionSet)
{
    Tovarin::ClientCore::ClientOptionSet *options = client->GetOptions();
    ASSERT_NE(options, nullptr);
    int window = 0;
    // The four numbers are the left, top, right and bottom edges, not a size: the width is 110 -
    // 10 = 100 and the height 220 - 20 = 200.
    KVRClient_SetGraphicContainer(&window, 10, 20, 110, 220);
    EXPECT_EQ(client->GetGraphicContainer(), &window);
    EXPECT_EQ(options->GetRenderingAreaX(), 10);
    EXPECT_EQ(options->GetRenderingAreaY(), 20);
    EXPECT_EQ(options->GetRenderingAreaWidth(), 100);
    EXPECT_EQ(options->GetRenderingAreaHeight(), 200);
    KVRClient_SetOption(4, 640);
    // 3 has two bits set, while 4 and 2048 have one each. The x position must therefore still be
    // 10 afterwards, although the width has gone from 100 to 640.
    KVRClient_SetOption(3, 5); // not a single kind: ignored
    KVRClient_SetOption(2048, 77);
    EXPECT_EQ(options->GetRenderingAreaWidth(), 640);
    EXPECT_EQ(options->GetRenderingAreaX(), 10);
    EXPECT_EQ(options->GetHostValue(), 77);

    // Game options are stored as 32-bit integers. Option 24 keeps the bit pattern of the float,
    // while option 10 is cut to a whole number, so 2.9 becomes 2.
    KVRClient_SetGameOption(24, 0.5f);
    KVRClient_SetGameOption(10, 2.9f);
    float half = 0.5f;
    uint32_t bits = 0;
    // memcpy reads the bits of the float without breaking the aliasing rules, which a pointer cast
    // would do.
    std::memcpy(&bits, &half, sizeof(bits));
    // Get answers with a pointer that is null for an option never set, so it is checked before it
    // is followed.
    ASSERT_NE(options->GetGameOptions().Get(24), nullptr);
    EXPECT_EQ(*options->GetGameOptions().Get(24), bits);
    ASSERT_NE(options->GetGameOptions().Get(10), nullptr);
    EXPECT_EQ(*options->GetGameOptions().Get(10), 2u);

    KVRClient_SetFullscreen(true);
    EXPECT_TRUE(KVRClient_IsFullScreen());
    KVRClient_SetFullscreen(false);
    EXPECT_FALSE(KVRClient_IsFullScreen());
}

} // namespace
