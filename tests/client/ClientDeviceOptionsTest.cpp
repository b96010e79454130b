/*
 * Checks how the client's stored options reach the graphics, input and sound devices, the file
 * cache, the HTTP connections and the running game. The fixture ties a fresh option set to a
 * recording client and takes the devices from the kernel; a test sets options, calls an apply
 * function or starts the device, then reads the result from the device, the recorder or the log.
 * Some options take effect only when the device opens, so several tables shut it down between
 * rows. Log lines and device state outlive a row, so tests clear the log or compare counts.
 */
#include "client/ClientDeviceOptions.h"
#include "client/ClientOptionHost.h"
#include "client/ClientOptionSet.h"
#include "client/network/HTTPConnectionManager.h"
#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"
#include "renderer/Renderer.h"

#include "ClientOptionTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Tovarin::ClientCore;
using namespace ClientOptionTest;
using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXRenderTarget;
using Tovarin::EngineCore::INPDevice;
using Tovarin::EngineCore::SNDDevice;

namespace {

// Records what the operations ask of the client.
class RecordingClient : public ClientOptionHost
{
public:
    void SetGameOption(Game *game, uint32_t option, uint32_t value, bool apply) override
    {
        // With pGame still null, a real game is reported as "other game"; that is how a test tells
        // a call for the factory's first game from one for the client's own.
        std::string who = game == pGame ? "client game" : "other game";
        aGameOptions.push_back(who + " " + std::to_string(option) + "=" + std::to_string(value) +
                               (apply ? " applied" : " stored"));
    }
    Game *GetClientGame() const override { return pGame; }
    uint32_t GetClientState() const override { return iState; }
    void SetFileCacheOptions(bool emptyOnQuit, bool networkStreams) override
    {
        bCacheEmptyOnQuit = emptyOnQuit;
        bCacheNetworkStreams = networkStreams;
        ++iCacheCalls;
    }
    HTTPConnectionManager *GetHTTPManager() const override { return pHTTP; }

    Game *pGame = nullptr;
    uint32_t iState = 0;
    HTTPConnectionManager *pHTTP = nullptr;
    std::vector<std::string> aGameOptions;
    bool bCacheEmptyOnQuit = false;
    bool bCacheNetworkStreams = false;
    int iCacheCalls = 0;
};

class ClientDeviceOptions : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        oOptions.SetClient(&oClient);
        pDevice = pKernel->GetGFXDevice();
        pInput = pKernel->GetINPDevice();
        pSound = pKernel->GetSNDDevice();
    }

    void TearDown() override
    {
        // The device may still hold the window, so it is shut down before the window goes, and
        // SDL's video subsystem is left last. pWindow is set only by OpenWindow, whose successful
        // path leaves one SDL_InitSubSystem call to be matched here.
        if (pWindow != nullptr) {
            pDevice->Shutdown();
            SDL_DestroyWindow(pWindow);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        // Tests switch the forced null driver off and install their own probes; both settings live
        // outside the fixture and would carry over into the next test.
        SetNullGraphicsDriverForced(true);
        GFXDevice::SetDriverProbes(nullptr);
        KernelFixture::TearDown();
        // Comes after the base TearDown so that the kernel is finished with before the Direct3D
        // settings are reset.
        Tovarin::Platform::D3D9::Reset();
        Tovarin::Platform::D3D11::Reset();
    }

    GFXDevice *Start(SDL_Window *window = nullptr) { return CreateGraphicsDevice(&oOptions, window); }

    // A real window on an X display (xvfb-run -a), placed like the option
    // set's rendering area; null when there is no display.
    SDL_Window *OpenWindow()
    {
        // SDL counts these calls, so each early return after a successful one must quit the
        // subsystem once; otherwise TearDown, which acts only on a window, would leave it running.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return nullptr;
        if (std::string(SDL_GetCurrentVideoDriver()) != "x11") {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return nullptr;
        }
        pWindow = SDL_CreateWindow("client", oOptions.GetRenderingAreaX(), oOptions.GetRenderingAreaY(),
                                   oOptions.GetRenderingAreaWidth(), oOptions.GetRenderingAreaHeight(),
                                   SDL_WINDOW_SHOWN);
        if (pWindow == nullptr)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return pWindow;
    }

    // Starts the device and gives its window target the window.
    void StartOnWindow()
    {
        ASSERT_EQ(Start(pWindow), pDevice);
        ASSERT_TRUE(pDevice->GetDefaultRenderTarget()->SetWindow(pWindow));
    }

    static uint32_t FullScreenSwitches()
    {
        // rfind with start 0 can match only at the beginning, so this is a prefix test. The log is
        // not cleared here, so the count covers the lines since the last clear; callers that go
        // through several rows compare differences.
        uint32_t count = 0;
        for (LogLine const &line : Lines())
            count += line.sText.rfind("Switching from windowed", 0) == 0 ? 1 : 0;
        return count;
    }

    bool ShadowsEnabled() { return pKernel->GetMainRenderer()->GetShadowManager()->IsEnabled(); }

    RecordingClient oClient;
    ClientOptionSet oOptions;
    GFXDevice *pDevice = nullptr;
    INPDevice *pInput = nullptr;
    SNDDevice *pSound = nullptr;
    SDL_Window *pWindow = nullptr;
};

// What the driver choice asks of the probes.
struct ProbeCalls
{
    // Rows list the counts in this order, Direct3D 11, OpenGL, Direct3D 9, while the probe table
    // below goes Direct3D 11, Direct3D 9, OpenGL.
    int iDirect3D11 = 0;
    int iOpenGL = 0;
    int iDirect3D9 = 0;
};
// At namespace scope because the probe lambdas capture nothing and can reach only such a variable;
// the test resets it before each row.
ProbeCalls oProbeCalls;
// Each probe counts its call and answers false, so no driver is accepted on the way and the choice
// runs on through the remaining ones. A probe answering true could end the choice early and hide
// the later calls.
GFXDevice::DriverProbes const kCountingProbes = {[] {
                                                     ++oProbeCalls.iDirect3D11;
                                                     return false;
                                                 },
                                                 [] {
                                                     ++oProbeCalls.iDirect3D9;
                                                     return false;
                                                 },
                                                 [](bool) {
                                                     ++oProbeCalls.iOpenGL;
                                                     return false;
                                                 }};

TEST_F(ClientDeviceOptions, DeviceStartsWithTheChosenAntialiasingAndLevels)
{
    struct Case
    {
        char const *sName;
        int32_t iAALevel;
        // Host level -1 switches antialiasing off whatever the AALevel, and an AALevel of 0 defers
        // to this one: 0 with host 3 gives 4 samples, 3 with host -1 gives 0.
        int16_t iHostAA;
        int32_t iRenderLevel;
        bool bCapped;
        // A 1 in either this or iHostPostOff turns post effects off on the default target.
        int32_t iPostRELevel;
        int32_t iHostPostOff;
        uint8_t iSamples;
        bool bPostEffects;
        bool bDisabledLine;
    } const cases[] = {
        {"AALevel 0 takes the host's 1", 0, 1, 2, false, 0, 0, 0, true, false},
        {"AALevel 1", 1, 1, 2, false, 0, 0, 0, true, false},
        {"AALevel 2", 2, 1, 2, false, 0, 0, 2, true, false},
        {"AALevel 3", 3, 1, 2, false, 0, 0, 4, true, false},
        {"host level when AALevel is 0", 0, 3, 2, false, 0, 0, 4, true, false},
        {"host -1 wins over AALevel 3", 3, -1, 2, false, 0, 0, 0, true, true},
        {"PostRELevel 1", 0, 1, 2, false, 1, 0, 0, false, false},
        {"host post effects off", 0, 1, 2, false, 0, 1, 0, false, false},
        {"render level 1", 0, 1, 1, false, 0, 0, 0, true, false},
        {"render level 0", 0, 1, 0, false, 0, 0, 0, true, false},
        {"render level capped", 0, 1, 2, true, 0, 0, 0, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The log keeps earlier rows' lines, and a leftover taps line with the same number would
        // satisfy the check for this row.
        Lines().clear();
        // Starting a running device only resets it, so it is closed first to make the new options
        // count.
        pDevice->Shutdown();
        oOptions.SetAALevel(c.iAALevel);
        oOptions.SetHostAntialiasingLevel(c.iHostAA);
        oOptions.SetRenderLevel(c.iRenderLevel);
        oOptions.SetRenderLevelCapped(c.bCapped);
        oOptions.SetPostRELevel(c.iPostRELevel);
        oOptions.SetHostPostEffectsOff(c.iHostPostOff);
        ASSERT_EQ(Start(), pDevice);
        EXPECT_TRUE(Logged('M', "Desired multisampling taps : " + std::to_string(c.iSamples)));
        EXPECT_EQ(pDevice->GetDefaultRenderTarget()->IsFSFXSupportEnabled(), c.bPostEffects);
        EXPECT_EQ(Logged('M', "Antialias disabled to enable Post Render Effects based on Zbuffer."),
                  c.bDisabledLine);
    }
}

TEST_F(ClientDeviceOptions, DeviceAreaFollowsTheDisplayMode)
{
    oOptions.SetRenderingArea(10, 20, 800, 600);
    oOptions.SetDesktopSize(1920, 1080);
    // Wider than the desktop: full screen must still come out at 1920 by 1080, not at 4000.
    oOptions.SetResWidth(4000);
    oOptions.SetDeviceSetting(7);
    ASSERT_EQ(Start(), pDevice);
    GFXRenderTarget *target = pDevice->GetDefaultRenderTarget();
    EXPECT_EQ(target->GetX(), 10);
    EXPECT_EQ(target->GetY(), 20);
    EXPECT_EQ(target->GetWidth(), 800);
    EXPECT_EQ(target->GetHeight(), 600);
    EXPECT_EQ(pDevice->GetDeviceSetting(), 7u);
    // The input device's focus flag follows the display mode: clear in a window, set in full
    // screen.
    EXPECT_FALSE(pInput->GetFocusFlag());

    pDevice->Shutdown();
    oOptions.SetFullscreenRequest(true);
    ASSERT_EQ(Start(), pDevice);
    target = pDevice->GetDefaultRenderTarget();
    EXPECT_EQ(target->GetX(), 0);
    EXPECT_EQ(target->GetY(), 0);
    EXPECT_EQ(target->GetWidth(), 1920);
    EXPECT_EQ(target->GetHeight(), 1080);
    EXPECT_TRUE(pInput->GetFocusFlag());
}

TEST_F(ClientDeviceOptions, RenderLevelsSteerTheDriverChoice)
{
    struct Case
    {
        char const *sName;
        int32_t iRenderLevel;
        bool bExperimental;
        ProbeCalls oExpected;
    } const cases[] = {
        {"full level probes OpenGL, then Direct3D 9", 2, false, {0, 1, 1}},
        {"experimental renderer may take Direct3D 11", 2, true, {1, 1, 1}},
        {"level 1 skips the OpenGL probe", 1, false, {0, 0, 1}},
        {"level 0 forces software OpenGL", 0, true, {0, 0, 0}},
    };
    // The forced null driver has to be off for the real driver choice, and so the probes, to run.
    SetNullGraphicsDriverForced(false);
    GFXDevice::SetDriverProbes(&kCountingProbes);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        oProbeCalls = ProbeCalls();
        oOptions.SetRenderLevel(c.iRenderLevel);
        oOptions.SetAllowExperimentalRenderer(c.bExperimental);
        // Every choice ends on OpenGL; the probes asked on the way are what
        // the level and the experimental switch allow.
        if (Start() != nullptr)
            pDevice->Shutdown();
        // Level 0 is the row with the experimental switch on and still no probes: forcing software
        // OpenGL goes before asking about Direct3D 11.
        EXPECT_EQ(oProbeCalls.iDirect3D11, c.oExpected.iDirect3D11);
        EXPECT_EQ(oProbeCalls.iOpenGL, c.oExpected.iOpenGL);
        EXPECT_EQ(oProbeCalls.iDirect3D9, c.oExpected.iDirect3D9);
    }
}

TEST_F(ClientDeviceOptions, StartedDeviceBecomesTheMainTargetWithShadowsAndRotation)
{
    oOptions.SetViewportRotation(1);
    oOptions.SetShadowLevel(0);
    ASSERT_EQ(Start(), pDevice);
    EXPECT_EQ(pKernel->GetMainRenderTarget(), pDevice->GetDefaultRenderTarget());
    // The device's default and current targets, and the kernel's.
    EXPECT_EQ(pDevice->GetDefaultRenderTarget()->GetRefCount(), 3u);
    EXPECT_TRUE(ShadowsEnabled());
    EXPECT_EQ(pDevice->GetViewportRotation(), -90);
    // Opening the device rotates only the graphics side; the input device gets its rotation from
    // ApplyDisplaySettings.
    EXPECT_EQ(pInput->GetViewportRotation(), 0);

    // A running device is reset, not opened again.
    oOptions.SetViewportRotation(2);
    ASSERT_EQ(Start(), pDevice);
    // The null driver's line still appears once, and code 2, which would be 180 degrees, leaves
    // the rotation at -90: the second start skipped the opening steps.
    EXPECT_EQ(std::count_if(Lines().begin(), Lines().end(),
                            [](LogLine const &l) { return l.sText == "Using NULL device driver"; }),
              1);
    EXPECT_EQ(pDevice->GetViewportRotation(), -90);

    struct Case
    {
        // Either value at 1 turns the shadows off; they stay on only when both are 0.
        int32_t iShadowLevel;
        int32_t iHostShadowsOff;
        bool bEnabled;
    } const cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}, {1, 1, false}};
    for (Case const &c : cases) {
        pDevice->Shutdown();
        oOptions.SetShadowLevel(c.iShadowLevel);
        oOptions.SetHostShadowsOff(c.iHostShadowsOff);
        ASSERT_EQ(Start(), pDevice);
        EXPECT_EQ(ShadowsEnabled(), c.bEnabled) << c.iShadowLevel << c.iHostShadowsOff;
    }
}

TEST_F(ClientDeviceOptions, WithoutTheNullDriverTheDeviceOpensOnOpenGL)
{
    // The system's OpenGL when a display has one, else the software
    // renderer: either way the device opens and becomes the main target.
    SetNullGraphicsDriverForced(false);
    ASSERT_EQ(Start(), pDevice);
    EXPECT_TRUE(pDevice->IsInitialized());
    EXPECT_EQ(pKernel->GetMainRenderTarget(), pDevice->GetDefaultRenderTarget());
    EXPECT_TRUE(Logged('M', "Using OpenGL device driver"));
}

TEST_F(ClientDeviceOptions, RenderLevelAndExperimentalRendererChooseTheDirect3DBackEnds)
{
    struct Case
    {
        char const *sName;
        int32_t iRenderLevel;
        bool bExperimental;
        GFXDevice::Driver eDriver;
        // The line of the back end's own start-up report.
        char const *sReport;
    } const cases[] = {
        {"level 1 takes Direct3D 9", 1, false, GFXDevice::kDriverDirect3D9, "Created a pure hardware D3D device"},
        {"full level takes OpenGL", 2, false, GFXDevice::kDriverOpenGL, "Using OpenGL device driver"},
        {"experimental renderer takes Direct3D 11", 2, true, GFXDevice::kDriverDirect3D11,
         "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 11.0"},
        {"Direct3D 11 goes before Direct3D 9", 1, true, GFXDevice::kDriverDirect3D11,
         "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 11.0"},
    };
    SetNullGraphicsDriverForced(false);
    // A swap chain has the size of the area it is made for.
    oOptions.SetRenderingArea(0, 0, 320, 240);
    // Reset is not called between rows, so an install left over from one would fail the next: row
    // 1 installs Direct3D 9, row 2 expects it gone.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Lines().clear();
        oOptions.SetRenderLevel(c.iRenderLevel);
        oOptions.SetAllowExperimentalRenderer(c.bExperimental);
        ASSERT_EQ(Start(), pDevice);
        // Tied to the render level alone: the last row, level 1 with the experimental switch, has
        // both back ends installed and Direct3D 11 is chosen.
        EXPECT_EQ(Tovarin::Platform::D3D9::GetSettings().bInstalled, c.iRenderLevel == 1)
            << "installed only when asked for";
        EXPECT_EQ(Tovarin::Platform::D3D11::GetSettings().bInstalled, c.bExperimental)
            << "installed only when asked for";
        EXPECT_EQ(pDevice->GetDriver(), c.eDriver);
        // Both Direct3D back ends log the same general line; the row's own report line tells 9
        // from 11.
        bool const direct3D = c.eDriver != GFXDevice::kDriverOpenGL;
        EXPECT_EQ(Logged('M', "Using Direct3D device driver"), direct3D);
        EXPECT_TRUE(Logged('M', c.sReport));
        EXPECT_EQ(Logged('W', "Direct3D compiler may not be installed (d3dcompiler_??.dll not found)"), false)
            << "the stand-in comes with its compiler";
        EXPECT_EQ(pKernel->GetMainRenderTarget(), pDevice->GetDefaultRenderTarget());
        pDevice->Shutdown();
    }
    Tovarin::Platform::D3D9::Reset();
    Tovarin::Platform::D3D11::Reset();
}

TEST_F(ClientDeviceOptions, FailSafeModeSwapsToTheSecondDisplayMode)
{
    // Only the second entry, 800 by 600, matters to the swap; the others show that neither the
    // first nor the last is taken.
    Array<GFXDevice::DisplayMode> modes;
    modes.Add({1920, 1080, 96});
    modes.Add({800, 600, 96});
    modes.Add({640, 480, 96});
    oOptions.SetDisplayModes(modes);

    struct Case
    {
        char const *sName;
        bool bCapable;
        bool bForcedBefore;
        int32_t iRenderLevel;
        uint16_t iResWidth;
        // Render level 0 and an already forced option set both end with the flag clear and the
        // width kept at 1280.
        bool bForcedAfter;
        uint16_t iResWidthAfter;
        uint16_t iResHeightAfter;
    } const cases[] = {
        {"capable device", true, false, 2, 0, false, 0, 0},
        {"lacking device", false, false, 2, 0, true, 0, 0},
        {"lacking device, wide fullscreen", false, false, 2, 1280, true, 800, 600},
        {"lacking device, narrow fullscreen", false, false, 2, 640, true, 640, 0},
        {"lacking device at render level 0", false, false, 0, 1280, false, 1280, 0},
        {"already forced", false, true, 2, 1280, false, 1280, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        oOptions.SetFailSafeForced(c.bForcedBefore);
        oOptions.SetRenderLevel(c.iRenderLevel);
        oOptions.SetResWidth(c.iResWidth);
        // A height of 0 makes the swap visible: 1280 is wider than 800, so the pair becomes 800 by
        // 600, while 640 is not and keeps its height of 0.
        oOptions.SetResHeight(0);
        SettleFailSafeMode(oOptions, c.bCapable);
        EXPECT_EQ(oOptions.IsFailSafeForced(), c.bForcedAfter);
        EXPECT_EQ(oOptions.GetResWidth(), c.iResWidthAfter);
        EXPECT_EQ(oOptions.GetResHeight(), c.iResHeightAfter);
    }

    // The null device renders nothing in hardware: starting on it forces
    // the fail-safe mode, which runs at level 0.
    oOptions.SetFailSafeForced(false);
    oOptions.SetRenderLevel(2);
    oOptions.SetResWidth(0);
    ASSERT_EQ(Start(), pDevice);
    EXPECT_TRUE(oOptions.IsFailSafeForced());
    // The level set above is 2; while the fail-safe mode is forced, the getter answers 0.
    EXPECT_EQ(oOptions.GetRenderLevel(), 0);
}

TEST_F(ClientDeviceOptions, FullscreenRequestsSwitchOnlyOnChange)
{
    oOptions.SetRenderingArea(5, 6, 640, 480);
    oOptions.SetDesktopSize(1920, 1080);
    oOptions.SetResWidth(1280);
    oOptions.SetResHeight(720);
    if (OpenWindow() == nullptr)
        GTEST_SKIP() << "no X display to switch; run under xvfb-run -a";
    StartOnWindow();
    GFXRenderTarget *target = pDevice->GetDefaultRenderTarget();
    // The real display's bounds are the expected size here, since they need not match the 1920 by
    // 1080 given to the options.
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);

    // The null device cannot change the resolution: the window covers the
    // desktop.
    ApplyDisplayMode(&oOptions, true);
    // Repeating the request checks that a device already in full screen is not switched again.
    ApplyDisplayMode(&oOptions, true);
    EXPECT_EQ(FullScreenSwitches(), 1u);
    EXPECT_TRUE(pDevice->GetFullScreenState());
    EXPECT_EQ(target->GetWidth(), desktop.w);
    EXPECT_EQ(target->GetHeight(), desktop.h);
    EXPECT_TRUE(pInput->GetFocusFlag());

    ApplyDisplayMode(&oOptions, false);
    EXPECT_FALSE(pDevice->GetFullScreenState());
    EXPECT_EQ(target->GetX(), 5);
    EXPECT_EQ(target->GetY(), 6);
    EXPECT_EQ(target->GetWidth(), 640);
    EXPECT_EQ(target->GetHeight(), 480);

    // Not allowed: the request is kept, nothing switches.
    oOptions.SetFullscreenAllowed(false);
    ApplyDisplayMode(&oOptions, true);
    EXPECT_TRUE(oOptions.IsFullscreenRequested());
    EXPECT_EQ(FullScreenSwitches(), 1u);
    EXPECT_FALSE(pDevice->GetFullScreenState());

    // Alt+Enter inverts the window's state.
    oOptions.SetFullscreenAllowed(true);
    // The stored request is still true from the refused switch while the device is windowed.
    // Turning full screen on here shows that the toggle starts from the device's state, not from
    // the request.
    ToggleFullscreen(&oOptions);
    EXPECT_TRUE(pDevice->GetFullScreenState());
    EXPECT_TRUE(oOptions.IsFullscreenRequested());
    ToggleFullscreen(&oOptions);
    EXPECT_FALSE(pDevice->GetFullScreenState());
    EXPECT_FALSE(oOptions.IsFullscreenRequested());
    // Two switches in all: the refused request and the returns to windowed mode add no line with
    // the counted prefix.
    EXPECT_EQ(FullScreenSwitches(), 2u);
}

TEST_F(ClientDeviceOptions, RequestsWithoutADeviceAreRecordedAndToldToTheFirstGame)
{
    ApplyDisplayMode(&oOptions, true);
    EXPECT_TRUE(oOptions.IsFullscreenRequested());
    EXPECT_TRUE(oClient.aGameOptions.empty());

    Game *first = pKernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(first, nullptr);
    ApplyDisplayMode(&oOptions, false);
    // Without a running device the toggle leaves the request as it was, off, as the check below
    // shows.
    ToggleFullscreen(&oOptions);
    ApplyDisplaySettings(&oOptions);
    EXPECT_FALSE(oOptions.IsFullscreenRequested());
    EXPECT_EQ(FullScreenSwitches(), 0u);
    // Three calls leave one entry: option 0 gets the value 0, for windowed, and is stored, not
    // applied. It reads "other game" because oClient.pGame is null.
    EXPECT_EQ(oClient.aGameOptions, std::vector<std::string>{"other game 0=0 stored"});

    // Started later, the device opens in the recorded mode.
    ApplyDisplayMode(&oOptions, true);
    ASSERT_EQ(Start(), pDevice);
    EXPECT_EQ(pDevice->GetDefaultRenderTarget()->GetX(), 0);
    EXPECT_TRUE(pInput->GetFocusFlag());
    first->Release();
}

TEST_F(ClientDeviceOptions, DisplaySettingsSwitchRotateAndSetShadows)
{
    // Without an X display the device has no window to switch; the rest
    // still applies.
    bool const canSwitch = OpenWindow() != nullptr;
    if (canSwitch)
        StartOnWindow();
    else
        ASSERT_EQ(Start(), pDevice);
    struct Case
    {
        char const *sName;
        uint32_t iState;
        bool bRequest;
        uint32_t iRotationCode;
        int32_t iShadowLevel;
        uint32_t iSwitches;
        int16_t iRotation;
        bool bShadows;
    } const cases[] = {
        {"agreeing state leaves the display alone", 0, false, 1, 0, 0, 0, true},
        {"fullscreen requested switches and rotates", 0, true, 1, 1, 1, -90, false},
        {"unknown rotation code keeps the rotation", 0, false, 7, 0, 1, -90, true},
        {"starting the loading pack always switches", 1, false, 2, 0, 1, 180, true},
        {"code 3", 1, false, 3, 0, 1, 90, true},
        {"code 0", 1, false, 0, 0, 1, 0, true},
    };
    // The rows build on each other: code 7 is unknown and keeps the -90 that row 2 set, so
    // reordering them changes what is expected.
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        uint32_t before = FullScreenSwitches();
        oClient.iState = c.iState;
        oOptions.SetFullscreenRequest(c.bRequest);
        oOptions.SetViewportRotation(c.iRotationCode);
        oOptions.SetShadowLevel(c.iShadowLevel);
        ApplyDisplaySettings(&oOptions);
        // The && binds tighter than the conditional: iSwitches applies only to a row that requests
        // full screen on a real window, and the other rows expect no counted line.
        EXPECT_EQ(FullScreenSwitches() - before, c.bRequest && canSwitch ? c.iSwitches : 0u);
        EXPECT_EQ(pDevice->GetFullScreenState(), c.bRequest && canSwitch);
        EXPECT_EQ(pDevice->GetViewportRotation(), c.iRotation);
        EXPECT_EQ(pInput->GetViewportRotation(), c.iRotation);
        EXPECT_EQ(ShadowsEnabled(), c.bShadows);
    }
}

TEST_F(ClientDeviceOptions, SoundLevelsSetTheVolumes)
{
    struct Case
    {
        // Levels are percentages: 40 gives 0.4, and the negative -20 is taken as 0.
        int32_t iSound;
        int32_t iMusic;
        float fMaster;
        float fSounds;
        float fMusics;
    } const cases[] = {
        {100, 100, 1.0f, 1.0f, 1.0f}, {40, 0, 1.0f, 0.4f, 0.0f}, {0, 75, 1.0f, 0.0f, 0.75f},
        {-20, 50, 1.0f, 0.0f, 0.5f},  {0, 0, 0.0f, 0.3f, 0.6f}, // volumes of sounds and music untouched
    };
    // Volumes are kept only by an open device.
    ASSERT_TRUE(pSound->SetDriver(SNDDevice::kDriverNULL));
    ASSERT_TRUE(pSound->Init());
    for (Case const &c : cases) {
        // The presets let an untouched volume show: with both levels at 0 the master goes to 0
        // while sounds and music keep their 0.3 and 0.6.
        pSound->SetMasterVolume(0.5f);
        pSound->SetSoundsVolume(0.3f);
        pSound->SetMusicsVolume(0.6f);
        oOptions.SetSoundLevel(c.iSound);
        oOptions.SetMusicLevel(c.iMusic);
        ApplySoundLevels(&oOptions);
        EXPECT_FLOAT_EQ(pSound->GetMasterVolume(), c.fMaster) << c.iSound << "/" << c.iMusic;
        EXPECT_FLOAT_EQ(pSound->GetSoundsVolume(), c.fSounds) << c.iSound << "/" << c.iMusic;
        EXPECT_FLOAT_EQ(pSound->GetMusicsVolume(), c.fMusics) << c.iSound << "/" << c.iMusic;
    }
}

TEST_F(ClientDeviceOptions, CacheAndNetworkFollowTheStreamCount)
{
    HTTPConnectionManager http;
    struct Case
    {
        // A nonzero count allows network streams, and its magnitude, held between 1 and 8, gives
        // the connections: 0 gives 1, 20 gives 8, -3 gives 3.
        int16_t iStreams;
        bool bEmptyOnQuit;
        bool bNetworkStreams;
        uint32_t iConnections;
    } const cases[] = {
        {0, false, false, 1}, {1, true, true, 1},  {4, false, true, 4},
        {20, false, true, 8}, {-3, true, true, 3},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iStreams);
        oOptions.SetNetworkStreamCount(c.iStreams);
        oOptions.SetEmptyCacheOnQuit(c.bEmptyOnQuit);
        // First without an HTTP manager: the cache options must reach the client all the same.
        oClient.pHTTP = nullptr;
        ApplyCacheAndNetworkOptions(&oOptions);
        EXPECT_EQ(oClient.bCacheEmptyOnQuit, c.bEmptyOnQuit);
        EXPECT_EQ(oClient.bCacheNetworkStreams, c.bNetworkStreams);
        oClient.pHTTP = &http;
        ApplyCacheAndNetworkOptions(&oOptions);
        EXPECT_EQ(http.GetMaxConnections(), c.iConnections);
        EXPECT_EQ(GetHTTPConnectionLimit(c.iStreams), c.iConnections);
    }
}

TEST_F(ClientDeviceOptions, StoredGameOptionsGoToTheClientGameInAscendingOrder)
{
    oOptions.SetGameOption(40, 1);
    oOptions.SetGameOption(12, 3);
    oOptions.SetGameOption(2, 4);
    // Replaces the 3 stored above, so option 12 is passed on once, with 1.
    oOptions.SetGameOption(12, 1);
    // With no client game the options stay in the set, and the later call still delivers them.
    ApplyStoredGameOptions(&oOptions);
    EXPECT_TRUE(oClient.aGameOptions.empty());

    Game *game = pKernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    oClient.pGame = game;
    ApplyStoredGameOptions(&oOptions);
    std::vector<std::string> const expected = {"client game 2=4 applied", "client game 12=1 applied",
                                               "client game 40=1 applied"};
    EXPECT_EQ(oClient.aGameOptions, expected);
    game->Release();
}

TEST(ClientDeviceOptionsPure, RotationCodesAndSampleCounts)
{
    struct RotationCase
    {
        uint32_t iCode;
        bool bKnown;
        int16_t iDegrees;
    } const rotations[] = {{0, true, 0},  {1, true, -90}, {2, true, 180},
                           {3, true, 90}, {4, false, 33}, {0xFFFFFFFF, false, 33}};
    for (RotationCase const &c : rotations) {
        // 33 is none of the known rotations, so it shows that an unknown code returns false and
        // leaves the output argument alone.
        int16_t degrees = 33;
        EXPECT_EQ(GetViewportRotationDegrees(c.iCode, degrees), c.bKnown) << c.iCode;
        EXPECT_EQ(degrees, c.iDegrees) << c.iCode;
    }
    struct SampleCase
    {
        // Only kinds 2 and 3 give samples here; a 4 falls back to 0 instead of going on to 8.
        int32_t iKind;
        uint8_t iSamples;
    } const samples[] = {{-1, 0}, {0, 0}, {1, 0}, {2, 2}, {3, 4}, {4, 0}};
    for (SampleCase const &c : samples)
        EXPECT_EQ(GetAntialiasingSampleCount(c.iKind), c.iSamples) << c.iKind;
}

TEST(ClientDeviceOptionsPure, NothingHappensWithoutAKernel)
{
    // This is a plain TEST without the fixture, so no kernel is made and the operations have to
    // return early. ApplyDisplayMode still records the request, and it accepts a null option set.
    ClientOptionSet options;
    RecordingClient client;
    options.SetClient(&client);
    ApplyDisplayMode(&options, true);
    EXPECT_TRUE(options.IsFullscreenRequested());
    ApplyDisplayMode(nullptr, true);
    ToggleFullscreen(&options);
    ApplyDisplaySettings(&options);
    ApplySoundLevels(&options);
    EXPECT_EQ(CreateGraphicsDevice(&options, nullptr), nullptr);
    EXPECT_TRUE(client.aGameOptions.empty());
}

} // namespace
