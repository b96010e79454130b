/*
 * Carries the client's option set over to the kernel's devices and to the client itself.
 * CreateGraphicsDevice weighs the user's levels against the host's and hands the result to
 * StartGraphicsDevice, which opens the device and then settles fail-safe mode, shadows and
 * rotation. Afterwards the display, sound, network and game functions read the options again and
 * act on what is running, returning quietly when something they need is absent. The option set is
 * the shared state, and it is written as well as read: fullscreen requests and fail-safe sizes are
 * stored in it for later display switches.
 */
#include "client/ClientDeviceOptions.h"

#include "client/ClientOptionHost.h"
#include "client/ClientOptionSet.h"
#include "client/network/HTTPConnectionManager.h"
#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Kernel.h"
#include "platform/d3d11/D3D11StandIn.h"
#include "platform/d3d9/D3D9StandIn.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"

namespace Tovarin::ClientCore {

using EngineCore::GFXDevice;
using EngineCore::GFXRenderTarget;
using EngineCore::INPDevice;
using EngineCore::Kernel;
using EngineCore::Log;
using EngineCore::Renderer;
using EngineCore::RendererShadowManager;
using EngineCore::SNDDevice;

namespace {

// Yields a sample count of 0 in GetAntialiasingSampleCount.
constexpr int32_t kAntialiasingKindNone = 1;
// Above this fullscreen width, fail-safe mode drops to the display's
// second-listed mode.
constexpr uint16_t kFailSafeMaxWidth = 640;
constexpr float kPercent = 0.01f;
// The device runs on its null back end until the OpenGL back end is part
// of the player: it keeps the frame logic going without drawing.
bool bNullGraphicsDriverForced = true;
// The utility library version the Direct3D 9 stand-in answers under, and
// the compiler library version of the Direct3D 11 one.
constexpr uint32_t kDirect3D9UtilityVersion = 43;
constexpr uint32_t kDirect3D11CompilerVersion = 47;

// The kernel's graphics device when the kernel runs and the device is open.
GFXDevice *RunningDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    if (!kernel->IsInitialized())
        return nullptr;
    GFXDevice *device = kernel->GetGFXDevice();
    // A device that exists but is not yet initialised counts as absent, so callers need a single
    // null test.
    return device != nullptr && device->IsInitialized() ? device : nullptr;
}

void SetInputFocus()
{
    if (INPDevice *input = Kernel::GetInstance()->GetINPDevice())
        input->SetFocus(true);
}

// Switches the running device to what the option set now asks for.
void SwitchDisplay(ClientOptionSet const &options, GFXDevice &device)
{
    if (options.IsFullscreen()) {
        device.SwitchToFullScreen(options.GetFullscreenWidth(), options.GetFullscreenHeight());
        SetInputFocus();
        return;
    }
    // The device goes windowed first; its default target then gets the rendering area's position
    // and size. With no target, the switch still stands but no geometry is applied.
    device.SwitchToWindowed();
    GFXRenderTarget *target = device.GetDefaultRenderTarget();
    if (target == nullptr)
        return;
    target->Reposition(options.GetRenderingAreaX(), options.GetRenderingAreaY());
    target->Resize(options.GetRenderingAreaWidth(), options.GetRenderingAreaHeight());
}

void EnableShadows(bool enable)
{
    // With no main renderer or shadow manager the setting is dropped, not remembered, so it has to
    // be applied again once they exist.
    Renderer *renderer = Kernel::GetInstance()->GetMainRenderer();
    if (renderer == nullptr)
        return;
    if (RendererShadowManager *shadows = renderer->GetShadowManager())
        shadows->Enable(enable);
}

void ApplyViewportRotation(ClientOptionSet const &options, GFXDevice &device, bool toInput)
{
    int16_t degrees = 0;
    // An unknown rotation code leaves the present rotation of both devices in place.
    if (!GetViewportRotationDegrees(options.GetViewportRotation(), degrees))
        return;
    device.SetViewportRotation(degrees);
    if (!toInput)
        return;
    if (INPDevice *input = Kernel::GetInstance()->GetINPDevice())
        input->SetViewportRotation(degrees);
}

float VolumeFraction(int32_t percent)
{
    float fraction = float(percent) * kPercent;
    // Negative percentages become silence. There is no upper bound here: 150 gives about 1.5.
    return fraction > 0.0f ? fraction : 0.0f;
}

} // namespace

bool GetViewportRotationDegrees(uint32_t code, int16_t &degrees)
{
    static int16_t const kDegrees[] = {0, -90, 180, 90};
    // The code is unsigned, so one comparison covers the range 0 to 3. Code 1 gives -90 and code 3
    // gives 90; code 4 returns false with degrees untouched.
    if (code >= sizeof(kDegrees) / sizeof(kDegrees[0]))
        return false;
    degrees = kDegrees[code];
    return true;
}

uint8_t GetAntialiasingSampleCount(int32_t kind)
{
    switch (kind) {
    case 2:
        return 2;
    case 3:
        return 4;
    // Covers kinds 0 and 1 as well as unknown ones: no multisampling is requested.
    default:
        return 0;
    }
}

void SetNullGraphicsDriverForced(bool forced) { bNullGraphicsDriverForced = forced; }

void SettleFailSafeMode(ClientOptionSet &options, bool capableDevice)
{
    bool failSafe = !capableDevice && !options.IsFailSafeForced() && options.GetRawRenderLevel() != 0;
    options.SetFailSafeForced(failSafe);
    auto const &modes = options.GetDisplayModes();
    // Index 1 is read below, so the list must hold at least two modes. A fullscreen width of 1920
    // is replaced by that mode's size, while a width of exactly 640 stays. This changes the
    // options alone; the device is not resized here.
    if (failSafe && options.GetFullscreenWidth() > kFailSafeMaxWidth && modes.GetCount() > 1) {
        options.SetResWidth(modes[1].iWidth);
        options.SetResHeight(modes[1].iHeight);
    }
}

uint32_t GetHTTPConnectionLimit(int16_t networkStreamCount)
{
    // The sign is dropped, so -4 allows 4 connections. Negating in 32 bits lets -32768 become
    // 32768, which a 16-bit result could not hold, before the upper limit cuts it down.
    int32_t count = networkStreamCount < 0 ? -int32_t(networkStreamCount) : networkStreamCount;
    // A stream count of 0 still leaves one connection.
    if (count < 1)
        return 1;
    if (count > int32_t(HTTPConnectionManager::kMaxConnectionsLimit))
        return HTTPConnectionManager::kMaxConnectionsLimit;
    return uint32_t(count);
}

// ---------------------------------------------------------------------------
// Display

void ApplyDisplayMode(ClientOptionSet *options, bool fullscreen)
{
    GFXDevice *device = RunningDevice();
    if (device == nullptr || options == nullptr) {
        // With no running device the request is still stored, so a device created later can start
        // from it.
        if (options != nullptr)
            options->SetFullscreenRequest(fullscreen);
        return;
    }
    // The option set's answer is compared before and after the request, not the request itself, so
    // a request that does not change the answer causes no switch.
    bool wasFullscreen = options->IsFullscreen();
    options->SetFullscreenRequest(fullscreen);
    if (options->IsFullscreen() != wasFullscreen)
        SwitchDisplay(*options, *device);
}

void ToggleFullscreen(ClientOptionSet *options)
{
    GFXDevice *device = RunningDevice();
    if (device == nullptr || options == nullptr)
        return;
    // Starts from the device's real state, so the toggle still works when the options and the
    // device disagree. The second comparison skips the switch if the options do not take up the
    // request.
    bool deviceFullscreen = device->GetFullScreenState();
    options->SetFullscreenRequest(!deviceFullscreen);
    if (options->IsFullscreen() != deviceFullscreen)
        SwitchDisplay(*options, *device);
}

void ApplyDisplaySettings(ClientOptionSet *options)
{
    GFXDevice *device = RunningDevice();
    if (device == nullptr || options == nullptr)
        return;
    ClientOptionHost const *client = options->GetClient();
    // While a pack is starting to load, the display is switched and rotated even if the fullscreen
    // state already matches. In other states a mismatch is needed.
    bool startingPack =
        client != nullptr && client->GetClientState() == ClientOptionHost::kStateStartingLoadingPack;
    if (startingPack || options->IsFullscreen() != device->GetFullScreenState()) {
        SwitchDisplay(*options, *device);
        ApplyViewportRotation(*options, *device, true);
    }
    // A non-zero level means off, so shadows need zero from both the user and the host. This runs
    // whether or not the display was switched.
    EnableShadows(options->GetShadowLevel() == 0 && options->GetHostShadowsOff() == 0);
}

// ---------------------------------------------------------------------------
// Sound, cache, network and game

void ApplySoundLevels(ClientOptionSet const *options)
{
    Kernel *kernel = Kernel::GetInstance();
    if (options == nullptr || !kernel->IsInitialized())
        return;
    SNDDevice *sound = kernel->GetSNDDevice();
    if (sound == nullptr)
        return;
    if (options->GetSoundLevel() > 0 || options->GetMusicLevel() > 0) {
        // Restores the master volume in case an earlier call muted it. With sound at 50 and music
        // at 0, the master is 1, sounds are about 0.5 and music is 0.
        sound->SetMasterVolume(1.0f);
        sound->SetSoundsVolume(VolumeFraction(options->GetSoundLevel()));
        sound->SetMusicsVolume(VolumeFraction(options->GetMusicLevel()));
    } else {
        // Muting goes through the master alone; the separate sound and music volumes keep their
        // last values.
        sound->SetMasterVolume(0.0f);
    }
}

void ApplyCacheAndNetworkOptions(ClientOptionSet const *options)
{
    if (options == nullptr || options->GetClient() == nullptr)
        return;
    ClientOptionHost *client = options->GetClient();
    // A stream count of 0 passes false here, although the connection limit set below is still 1.
    client->SetFileCacheOptions(options->IsCacheEmptiedOnQuit(), options->GetNetworkStreamCount() != 0);
    if (HTTPConnectionManager *http = client->GetHTTPManager())
        http->SetMaxConnections(GetHTTPConnectionLimit(options->GetNetworkStreamCount()));
}

void ApplyStoredGameOptions(ClientOptionSet const *options)
{
    if (options == nullptr || options->GetClient() == nullptr)
        return;
    ClientOptionHost *client = options->GetClient();
    EngineCore::Game *game = client->GetClientGame();
    // Without a game nothing is sent and the stored options stay in the table, so this has to be
    // called again once a game exists.
    if (game == nullptr)
        return;
    // The table keeps its ids sorted, so this is ascending order.
    EngineCore::IntegerHashTable<uint32_t> const &stored = options->GetGameOptions();
    for (uint32_t i = 0; i < stored.GetCount(); ++i)
        client->SetGameOption(game, *stored.GetKeyAt(i), *stored.GetAt(i), true);
}

// ---------------------------------------------------------------------------
// Graphics device

GFXDevice *CreateGraphicsDevice(ClientOptionSet *options, SDL_Window *window)
{
    if (options == nullptr)
        return nullptr;
    // The user's non-zero level wins and 0 defers to the host. Both values mean "off" when
    // non-zero: user 0 with host 1 gives 1, which disables post effects.
    int32_t postEffectsOff =
        options->GetPostRELevel() != 0 ? options->GetPostRELevel() : options->GetHostPostEffectsOff();
    int32_t shadowsOff =
        options->GetShadowLevel() != 0 ? options->GetShadowLevel() : options->GetHostShadowsOff();

    int32_t antialiasingKind;
    // A host level of -1 overrides even an explicit user choice, so this test must come before the
    // user's level is looked at.
    if (options->GetHostAntialiasingLevel() == -1) {
        Log::Message(EngineCore::LogCategory::kNone,
                     "Antialias disabled to enable Post Render Effects based on Zbuffer.");
        antialiasingKind = kAntialiasingKindNone;
    } else {
        antialiasingKind =
            options->GetAALevel() != 0 ? options->GetAALevel() : options->GetHostAntialiasingLevel();
    }

    if (options->IsFullscreen()) {
        // Focus is requested just for a fullscreen start, which also places the device at 0, 0; a
        // windowed start leaves focus alone.
        SetInputFocus();
        return StartGraphicsDevice(antialiasingKind, options, 0, 0, options->GetFullscreenWidth(),
                                   options->GetFullscreenHeight(), shadowsOff, postEffectsOff, window);
    }
    return StartGraphicsDevice(antialiasingKind, options, options->GetRenderingAreaX(),
                               options->GetRenderingAreaY(), options->GetRenderingAreaWidth(),
                               options->GetRenderingAreaHeight(), shadowsOff, postEffectsOff, window);
}

GFXDevice *StartGraphicsDevice(int32_t antialiasingKind, ClientOptionSet *options, uint16_t x, uint16_t y,
                               uint16_t width, uint16_t height, int32_t shadowsOff, int32_t postEffectsOff,
                               SDL_Window *window)
{
    Kernel *kernel = Kernel::GetInstance();
    // RunningDevice would not do here: it rejects an uninitialised device, and that is the very
    // one this function has to open.
    GFXDevice *device = kernel->IsInitialized() ? kernel->GetGFXDevice() : nullptr;
    if (device == nullptr || options == nullptr)
        return nullptr;
    // A device that is already open is reset and returned as it is; the size, antialiasing and
    // other arguments go unused.
    if (device->IsInitialized()) {
        device->Reset();
        return device;
    }

    device->SetDeviceSetting(options->GetDeviceSetting());
    uint8_t samples = GetAntialiasingSampleCount(antialiasingKind);
    int32_t level = options->GetRenderLevel();
    // Render level 1 skips the OpenGL probe for Direct3D. Direct3D 9 is the
    // stand-in here: it answers exactly when this level asks for it, with a
    // utility library as an installed runtime has one.
    Platform::D3D9::Settings &direct3D9 = Platform::D3D9::GetSettings();
    direct3D9.bInstalled = level == 1;
    if (direct3D9.bInstalled && direct3D9.iUtilityVersion == 0)
        direct3D9.iUtilityVersion = kDirect3D9UtilityVersion;
    // The experimental renderer is Direct3D 11, whose stand-in answers
    // exactly when the options allow it, with a compiler library; the device
    // then prefers it to every other back end but the forced software one.
    Platform::D3D11::Settings &direct3D11 = Platform::D3D11::GetSettings();
    direct3D11.bInstalled = options->IsExperimentalRendererAllowed();
    if (direct3D11.bInstalled && direct3D11.iCompilerVersion == 0)
        direct3D11.iCompilerVersion = kDirect3D11CompilerVersion;
    // The render level travels as two separate flags: level 1 sets the first, level 0 the second,
    // and level 2 neither. If Init fails, the render target, shadows, rotation and fail-safe state
    // stay untouched.
    if (!device->Init(x, y, width, height, false, true, samples, postEffectsOff == 0, window, level == 1,
                      level == 0, options->IsExperimentalRendererAllowed(), bNullGraphicsDriverForced))
        return nullptr;

    // Has to follow Init, because it judges the capabilities of the device just opened.
    SettleFailSafeMode(*options, device->GetCaps().hardwareRendering != 0);

    kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    EnableShadows(shadowsOff == 0);
    // Rotates the graphics device alone; the input device gets its rotation from
    // ApplyDisplaySettings when that switches the display.
    ApplyViewportRotation(*options, *device, false);
    return device;
}

} // namespace Tovarin::ClientCore
