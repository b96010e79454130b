/*
 * Finds the usable display modes and moves the default render target's window between windowed and
 * full screen. SwitchToFullScreen stores the window's state in one process-wide record, covers the
 * display, resizes the target and only then changes the display mode; SwitchToWindowed reads that
 * record to undo the steps. The target's full-screen flag guards both, so the record is read only
 * after it was filled. For clients that are not standalone, a focus-loss handler is installed that
 * leads back to windowed mode.
 */
#include "graphics/device/GFXDevice.h"

#include "foundation/Log.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "platform/display/DisplaySystem.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

using Platform::DisplaySystem;

namespace {

constexpr int kDisplayLogDebug = 1;
constexpr int kDisplayFullColorBytes = 4;
constexpr uint32_t kDisplayOptionFullScreen = 0;
constexpr auto kDisplaySwitchPause = std::chrono::milliseconds(100);

// The window's state before full screen: one set for the process.
struct SavedWindowedState
{
    DisplaySystem::WindowState oWindow;
    SDL_Window *pParent = nullptr;
    bool bProcedureReplaced = false;
};

SavedWindowedState oDisplaySavedState;

} // namespace

// A failed query overwrites the caller's mode with a default one, so no old size is left in it.
bool GFXDevice::DetectCurrentDisplayMode(DisplayMode &mode) const
{
    DisplaySystem::Mode current;
    if (!DisplaySystem::GetCurrentMode(current)) {
        mode = DisplayMode();
        return false;
    }
    mode.iWidth = uint16_t(current.iWidth);
    mode.iHeight = uint16_t(current.iHeight);
    mode.iPixelDensity = kDisplayPixelDensity;
    return true;
}

// Fills the list from scratch, sorted by width and then height: 1280x720 comes before 1280x1024,
// and both before 1920x1080. The result is false when no mode passes the tests.
bool GFXDevice::DetectValidDisplayModes(Array<DisplayMode> &modes) const
{
    modes.RemoveAll(false);
    DisplaySystem::Mode raw;
    for (int i = 0; DisplaySystem::GetModeAt(i, raw); ++i) {
        // Full-colour modes only: X servers give 24 bits of colour in
        // 32-bit pixels.
        if (raw.iBytesPerPixel != kDisplayFullColorBytes)
            continue;
        DisplayMode mode;
        mode.iWidth = uint16_t(raw.iWidth);
        mode.iHeight = uint16_t(raw.iHeight);
        mode.iPixelDensity = kDisplayPixelDensity;
        if (DisplaySystem::TestMode(raw.iWidth, raw.iHeight))
            modes.AddIfNotPresent(mode);
    }
    if (modes.IsEmpty())
        return false;
    // Taking the address of element 0 needs at least one element, which the test above ensures.
    DisplayMode *first = &modes[0];
    std::sort(first, first + modes.GetCount(), [](DisplayMode const &a, DisplayMode const &b) {
        return a.iWidth != b.iWidth ? a.iWidth < b.iWidth : a.iHeight < b.iHeight;
    });
    return true;
}

String GFXDevice::DetectPrimaryDisplayAdapter() const
{
    std::string const name = DisplaySystem::GetPrimaryAdapterName();
    return String(name.empty() ? "Unknown" : name.c_str());
}

// The user pointer is the device that SwitchToFullScreen registered. With a game present the
// change goes through the game's option; without one the device switches itself.
void GFXDevice::OnFullScreenFocusLoss(SDL_Window *, void *user)
{
    auto *device = static_cast<GFXDevice *>(user);
    GameFactory *games = Kernel::GetInstance()->GetGameFactory();
    Game *game = games != nullptr ? games->GetGameAt(0) : nullptr;
    if (game != nullptr)
        game->SetOption(kDisplayOptionFullScreen, 0, true);
    else
        device->SwitchToWindowed();
}

// A zero width or height, or the desktop's own size, keeps the current mode and just covers the
// display. A target that is already full screen counts as success, whatever size is asked for.
bool GFXDevice::SwitchToFullScreen(uint16_t width, uint16_t height)
{
    GFXRenderTarget *target = pDefaultRenderTarget;
    if (target == nullptr || target->GetWindow() == nullptr)
        return false;
    if (target->IsFullScreen())
        return true;
    SDL_Window *window = target->GetWindow();
    int desktopWidth = 0, desktopHeight = 0;
    if (!DisplaySystem::GetDesktopSize(window, desktopWidth, desktopHeight))
        return false;
    bool const changeMode = width != 0 && height != 0 && oCaps.fullScreenModeChange &&
                            (width != desktopWidth || height != desktopHeight);
    int targetWidth = changeMode ? width : desktopWidth;
    int targetHeight = changeMode ? height : desktopHeight;

    Flush(true);
    std::this_thread::sleep_for(kDisplaySwitchPause);

    DisplaySystem::WindowState state;
    if (!DisplaySystem::GetWindowState(window, state))
        return false;
    oDisplaySavedState.oWindow = state;
    oDisplaySavedState.pParent = target->GetParentWindow();
    Log::MessageF(kDisplayLogDebug,
                  "Switching from windowed %dx%d at (%d,%d) to fullscreen %dx%d (window=%p, parent=%p)",
                  state.iWidth, state.iHeight, state.iX, state.iY, targetWidth, targetHeight,
                  static_cast<void *>(window), static_cast<void *>(oDisplaySavedState.pParent));

    // A refused size falls back to the desktop's: 800x600 refused on a 1920x1080 desktop gives
    // 1920x1080. The window has not been touched yet, so returning false here leaves nothing to
    // undo.
    if (changeMode && !DisplaySystem::TestMode(targetWidth, targetHeight)) {
        if (!DisplaySystem::TestMode(desktopWidth, desktopHeight))
            return false;
        targetWidth = desktopWidth;
        targetHeight = desktopHeight;
    }

    DisplaySystem::CoverDisplay(window, targetWidth, targetHeight);
    if (Kernel::GetInstance()->GetClientType() != Kernel::kClientTypeStandalone) {
        DisplaySystem::SetFocusLossHandler(window, OnFullScreenFocusLoss, this);
        oDisplaySavedState.bProcedureReplaced = true;
    }
    // The flag has to be set before the mode change below: if that fails, SwitchToWindowed does
    // the undoing, and it returns early for a target not marked full screen.
    target->bFullScreen = true;
    target->Resize(uint16_t(targetWidth), uint16_t(targetHeight));

    if (changeMode && !DisplaySystem::ApplyFullScreenMode(window, targetWidth, targetHeight)) {
        SwitchToWindowed();
        return false;
    }
    Swap();
    return true;
}

bool GFXDevice::SwitchToWindowed()
{
    GFXRenderTarget *target = pDefaultRenderTarget;
    if (target == nullptr || target->GetWindow() == nullptr)
        return false;
    if (!target->IsFullScreen())
        return true;
    SDL_Window *window = target->GetWindow();
    Flush(true);
    std::this_thread::sleep_for(kDisplaySwitchPause);
    // Taken off before the window is restyled, so a focus change during the restore cannot call
    // OnFullScreenFocusLoss and enter this switch again.
    if (oDisplaySavedState.bProcedureReplaced) {
        DisplaySystem::RemoveFocusLossHandler();
        oDisplaySavedState.bProcedureReplaced = false;
    }
    DisplaySystem::WindowState const &saved = oDisplaySavedState.oWindow;
    DisplaySystem::RestoreStyle(window, saved);
    target->pParentWindow = oDisplaySavedState.pParent;
    target->bFullScreen = false;
    target->Resize(uint16_t(saved.iWidth), uint16_t(saved.iHeight));
    if (oCaps.fullScreenModeChange && !DisplaySystem::RestoreDesktopMode(window))
        return false;
    Swap();
    // The move comes after the desktop mode is back, so the saved position applies to the same
    // desktop size it was read from.
    DisplaySystem::MoveWindow(window, saved.iX, saved.iY, saved.iWidth, saved.iHeight);
    return true;
}

} // namespace Tovarin::EngineCore
