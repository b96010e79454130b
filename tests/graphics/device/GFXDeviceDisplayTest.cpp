/*
 * Checks how the null graphics device deals with a real X display: listing the display modes,
 * covering the desktop and returning to a window, shutting down while full screen, and reacting to
 * lost focus. The fixture opens SDL video and one window at a known place and size, and skips the
 * test when there is no X display. StartOnWindow then starts the device and hands that window to
 * its default render target, which has to happen before a switch can succeed. Results are read
 * from three sides: the device's own state, the window as SDL reports it, and the captured log
 * lines.
 */
#include "DeviceTestSupport.h"

#include "kernel/Kernel.h"

#include <SDL2/SDL.h>

#include <cstring>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

// Runs with a real X display (xvfb-run -a): SDL's offscreen driver has no
// display modes and no window manager state to check.
class DisplayFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no display can be opened (" << SDL_GetError() << "); run under xvfb-run -a";
        // Set once SDL video is up, so that TearDown, which also runs after a skip, quits the
        // subsystem exactly when it was opened.
        bVideo = true;
        if (strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
            GTEST_SKIP() << "no X display (video driver " << SDL_GetCurrentVideoDriver()
                         << "); run under xvfb-run -a";
        pWindow =
            SDL_CreateWindow("device", kX, kY, kWidth, kHeight, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
        ASSERT_NE(pWindow, nullptr) << SDL_GetError();
    }

    void TearDown() override
    {
        // The base goes first, while the window that StartOnWindow gave to the device still
        // exists; the window in turn goes before SDL video is closed.
        DeviceFixture::TearDown();
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Starts the null device and gives its window target the window.
    void StartOnWindow()
    {
        ASSERT_TRUE(
            oDevice.Init(kX, kY, kWidth, kHeight, false, true, 0, false, pWindow, false, false, false, true));
        ASSERT_TRUE(oDevice.GetDefaultRenderTarget()->SetWindow(pWindow));
    }

    // Asks SDL for the window rather than trusting the device's view of it. Full screen is
    // expected to be a borderless window over the desktop, so the border flag tells the two modes
    // apart.
    void ExpectWindow(int x, int y, int width, int height, bool bordered)
    {
        int wx = 0, wy = 0, ww = 0, wh = 0;
        SDL_GetWindowPosition(pWindow, &wx, &wy);
        SDL_GetWindowSize(pWindow, &ww, &wh);
        EXPECT_EQ(wx, x);
        EXPECT_EQ(wy, y);
        EXPECT_EQ(ww, width);
        EXPECT_EQ(wh, height);
        EXPECT_EQ((SDL_GetWindowFlags(pWindow) & SDL_WINDOW_BORDERLESS) == 0, bordered);
    }

    static constexpr int kX = 10;
    static constexpr int kY = 20;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;
    SDL_Window *pWindow = nullptr;
    bool bVideo = false;
};

} // namespace

TEST_F(DisplayFixture, ValidModesAreSortedUniqueFullColourModes)
{
    Array<GFXDevice::DisplayMode> modes;
    ASSERT_TRUE(oDevice.DetectValidDisplayModes(modes));
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    bool desktopListed = false;
    for (uint32_t i = 0; i < modes.GetCount(); ++i) {
        EXPECT_EQ(modes[i].iPixelDensity, 96);
        desktopListed |= modes[i].iWidth == desktop.w && modes[i].iHeight == desktop.h;
        if (i == 0)
            continue;
        // Strict order by width, then height, proves uniqueness as well: 800 x 600 may be followed
        // by 800 x 900, but a second 800 x 600 fails.
        bool const ascending =
            modes[i - 1].iWidth < modes[i].iWidth ||
            (modes[i - 1].iWidth == modes[i].iWidth && modes[i - 1].iHeight < modes[i].iHeight);
        EXPECT_TRUE(ascending) << "mode " << i << " follows its predecessor strictly";
    }
    EXPECT_TRUE(desktopListed);

    // Init reads the display: density, report lines and the kept list.
    ASSERT_TRUE(InitNull());
    EXPECT_EQ(oDevice.GetDisplayPixelDensity(), 96);
    EXPECT_EQ(oDevice.GetSupportedDisplayModeCount(), modes.GetCount());
    EXPECT_GE(IndexOf("Valid display modes :"), 0);
    char line[64];
    // The report numbers the modes from 00, so a first mode of 640 x 480 is looked for as "00) 640
    // x 480".
    snprintf(line, sizeof(line), "00) %d x %d", modes[0].iWidth, modes[0].iHeight);
    EXPECT_GE(IndexOf(line), 0);
    snprintf(line, sizeof(line), "Current display mode : %d x %d (96 ppi)", desktop.w, desktop.h);
    EXPECT_GE(IndexOf(line), 0);
    EXPECT_FALSE(Logged('M', "Primary display adapter : ")) << "the adapter has a name";
}

TEST_F(DisplayFixture, FullScreenRoundTripRestoresTheWindow)
{
    // Without a window on the target there is nothing to switch.
    ASSERT_TRUE(InitNull());
    EXPECT_FALSE(oDevice.SwitchToFullScreen(0, 0));
    EXPECT_FALSE(oDevice.SwitchToWindowed());
    oDevice.Shutdown();

    StartOnWindow();
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);
    Lines().clear();
    ASSERT_TRUE(oDevice.SwitchToFullScreen(0, 0));
    EXPECT_TRUE(oDevice.GetFullScreenState());
    ExpectWindow(0, 0, desktop.w, desktop.h, false);
    GFXRenderTarget *target = oDevice.GetDefaultRenderTarget();
    EXPECT_EQ(target->GetWidth(), desktop.w);
    EXPECT_EQ(target->GetHeight(), desktop.h);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].category, 1);
    char expected[128];
    snprintf(expected, sizeof(expected), "Switching from windowed %dx%d at (%d,%d) to fullscreen %dx%d",
             kWidth, kHeight, kX, kY, desktop.w, desktop.h);
    // rfind from position 0 can match at the start alone, which makes this a prefix test: the
    // logged line may go on after the full-screen size.
    EXPECT_EQ(Lines()[0].text.rfind(expected, 0), 0u) << Lines()[0].text;

    // Again: already full screen, nothing happens and nothing is logged.
    Lines().clear();
    EXPECT_TRUE(oDevice.SwitchToFullScreen(0, 0));
    EXPECT_TRUE(Lines().empty());

    // The null device cannot change the resolution: any size covers the
    // desktop.
    ASSERT_TRUE(oDevice.SwitchToWindowed());
    EXPECT_FALSE(oDevice.GetFullScreenState());
    ExpectWindow(kX, kY, kWidth, kHeight, true);
    EXPECT_EQ(target->GetWidth(), kWidth);
    EXPECT_EQ(target->GetHeight(), kHeight);
    EXPECT_TRUE(SDL_GetWindowFlags(pWindow) & SDL_WINDOW_RESIZABLE);
    ASSERT_TRUE(oDevice.SwitchToFullScreen(640, 480));
    ExpectWindow(0, 0, desktop.w, desktop.h, false);
    EXPECT_TRUE(oDevice.SwitchToWindowed());
    EXPECT_TRUE(oDevice.SwitchToWindowed()) << "windowed already";
}

TEST_F(DisplayFixture, ShutdownFromFullScreenSwitchesBackFirst)
{
    StartOnWindow();
    ASSERT_TRUE(oDevice.SwitchToFullScreen(0, 0));
    Lines().clear();
    EXPECT_TRUE(oDevice.Shutdown());
    // The lines were cleared after the switch to full screen, so index 0 means the shutdown
    // message comes ahead of whatever the switch back logs.
    EXPECT_EQ(IndexOf("Graphic device shutting down..."), 0);
    ExpectWindow(kX, kY, kWidth, kHeight, true);
    EXPECT_FALSE(oDevice.GetFullScreenState());

    Lines().clear();
    EXPECT_TRUE(oDevice.Shutdown());
    EXPECT_TRUE(Lines().empty()) << "a second shutdown logs nothing";
}

TEST_F(DisplayFixture, LosingTheFocusWithoutAGameGoesBackToWindowed)
{
    // Embedded players watch the full-screen window's focus.
    Kernel *kernel = Kernel::GetInstance();
    ASSERT_EQ(kernel->GetGameFactory(), nullptr) << "no kernel, so no game runs";
    kernel->SetClientType(Kernel::kClientTypeEmbedded);
    StartOnWindow();
    ASSERT_TRUE(oDevice.SwitchToFullScreen(0, 0));

    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    event.window.windowID = SDL_GetWindowID(pWindow);
    // SDL_PushEvent calls the registered event watches before it returns. The test runs no event
    // loop, so the device has to leave full screen during this call for the checks below to hold.
    SDL_PushEvent(&event);
    // The kernel comes from GetInstance and not from the fixture, so the client type set above is
    // put back by hand.
    kernel->SetClientType(Kernel::kClientTypeStandalone);
    EXPECT_FALSE(oDevice.GetFullScreenState());
    ExpectWindow(kX, kY, kWidth, kHeight, true);

    // Back in windowed mode the focus is not watched any more.
    SDL_PushEvent(&event);
    EXPECT_FALSE(oDevice.GetFullScreenState());
}
