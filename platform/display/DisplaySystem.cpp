/*
 * Reads the primary display's modes and changes a window's place, size, style and full-screen
 * state through SDL2. The queries fail without touching their outputs when SDL video is not
 * running. A window fills the screen in one of two ways: CoverDisplay keeps the display mode and
 * is undone by RestoreStyle plus MoveWindow, while ApplyFullScreenMode switches the mode and is
 * undone by RestoreDesktopMode. The only state kept here is one focus watch, shared by the SDL
 * event callback and the two methods that set and remove it.
 */
#include "platform/display/DisplaySystem.h"

#include <SDL2/SDL.h>

namespace Tovarin::Platform {

namespace {

constexpr int kPrimaryDisplay = 0;

struct FocusWatch
{
    SDL_Window *pWindow = nullptr;
    DisplaySystem::FocusLossHandler pHandler = nullptr;
    void *pUser = nullptr;
};

// A null pHandler means that no SDL event watch is registered; the set and remove methods keep the
// two in step.
FocusWatch oDisplayFocusWatch;

// SDL ignores the result of an event watch, so returning 1 on both paths neither drops nor keeps
// the event.
int DisplayFocusWatchEvent(void *, SDL_Event *event)
{
    // The copy lets the handler remove or replace itself: clearing the shared watch during the
    // call does not change the arguments in use.
    FocusWatch const watch = oDisplayFocusWatch;
    if (watch.pHandler == nullptr || event->type != SDL_WINDOWEVENT ||
        event->window.event != SDL_WINDOWEVENT_FOCUS_LOST ||
        SDL_GetWindowFromID(event->window.windowID) != watch.pWindow)
        return 1;
    watch.pHandler(watch.pWindow, watch.pUser);
    return 1;
}

void DisplayModeFrom(SDL_DisplayMode const &sdl, DisplaySystem::Mode &mode)
{
    mode.iWidth = sdl.w;
    mode.iHeight = sdl.h;
    // Counts storage bytes, not colour bits: SDL_PIXELFORMAT_RGB888 has 24 colour bits but gives
    // 4.
    mode.iBytesPerPixel = int(SDL_BYTESPERPIXEL(sdl.format));
}

} // namespace

bool DisplaySystem::IsAvailable() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Asks for the desktop mode, which SDL keeps reporting unchanged while a full-screen window has
// switched the resolution.
bool DisplaySystem::GetCurrentMode(Mode &mode)
{
    SDL_DisplayMode sdl;
    if (!IsAvailable() || SDL_GetDesktopDisplayMode(kPrimaryDisplay, &sdl) != 0 || sdl.w <= 0 || sdl.h <= 0)
        return false;
    DisplayModeFrom(sdl, mode);
    return true;
}

bool DisplaySystem::GetModeAt(int index, Mode &mode)
{
    SDL_DisplayMode sdl;
    // SDL reports a failed count as a negative number, which makes the upper bound reject every
    // index.
    if (!IsAvailable() || index < 0 || index >= SDL_GetNumDisplayModes(kPrimaryDisplay) ||
        SDL_GetDisplayMode(kPrimaryDisplay, index, &sdl) != 0)
        return false;
    DisplayModeFrom(sdl, mode);
    return true;
}

bool DisplaySystem::TestMode(int width, int height)
{
    if (!IsAvailable() || width <= 0 || height <= 0)
        return false;
    // A negative count on failure skips the loop, so the answer is false. One size may be listed
    // several times with different refresh rates; the first match is enough.
    int const count = SDL_GetNumDisplayModes(kPrimaryDisplay);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(kPrimaryDisplay, i, &sdl) == 0 && sdl.w == width && sdl.h == height)
            return true;
    }
    return false;
}

std::string DisplaySystem::GetPrimaryAdapterName()
{
    if (!IsAvailable())
        return std::string();
    char const *name = SDL_GetDisplayName(kPrimaryDisplay);
    return name != nullptr ? std::string(name) : std::string();
}

bool DisplaySystem::GetDesktopSize(SDL_Window *window, int &width, int &height)
{
    if (!IsAvailable() || window == nullptr)
        return false;
    int const display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    // A window whose display SDL cannot tell is measured against the primary one.
    if (SDL_GetDisplayBounds(display >= 0 ? display : kPrimaryDisplay, &bounds) != 0)
        return false;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool DisplaySystem::GetWindowState(SDL_Window *window, WindowState &state)
{
    if (!IsAvailable() || window == nullptr)
        return false;
    SDL_GetWindowPosition(window, &state.iX, &state.iY);
    SDL_GetWindowSize(window, &state.iWidth, &state.iHeight);
    Uint32 const flags = SDL_GetWindowFlags(window);
    // SDL flags the missing border, so this test is the reverse of the other two.
    state.bBordered = (flags & SDL_WINDOW_BORDERLESS) == 0;
    state.bResizable = (flags & SDL_WINDOW_RESIZABLE) != 0;
    state.bAlwaysOnTop = (flags & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
    return true;
}

// Overwrites the style that RestoreStyle needs, so GetWindowState has to be called before this.
void DisplaySystem::CoverDisplay(SDL_Window *window, int width, int height)
{
    if (!IsAvailable() || window == nullptr)
        return;
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowResizable(window, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window, SDL_TRUE);
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, width, height);
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    SDL_CaptureMouse(SDL_TRUE);
}

// Position and size are not put back here, though the state holds them; that takes a MoveWindow
// call.
void DisplaySystem::RestoreStyle(SDL_Window *window, WindowState const &state)
{
    if (!IsAvailable() || window == nullptr)
        return;
    SDL_CaptureMouse(SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window, state.bAlwaysOnTop ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowBordered(window, state.bBordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window, state.bResizable ? SDL_TRUE : SDL_FALSE);
}

void DisplaySystem::MoveWindow(SDL_Window *window, int x, int y, int width, int height)
{
    if (!IsAvailable() || window == nullptr)
        return;
    SDL_SetWindowPosition(window, x, y);
    SDL_SetWindowSize(window, width, height);
}

void DisplaySystem::ResizeWindow(SDL_Window *window, int width, int height)
{
    if (IsAvailable() && window != nullptr)
        SDL_SetWindowSize(window, width, height);
}

bool DisplaySystem::ApplyFullScreenMode(SDL_Window *window, int width, int height)
{
    if (!IsAvailable() || window == nullptr)
        return false;
    // The zeroed format and refresh rate leave both to SDL, which then prefers the desktop's.
    SDL_DisplayMode wanted = {};
    wanted.w = width;
    wanted.h = height;
    SDL_DisplayMode closest;
    // SDL may answer with a larger mode, so only an exact size passes: asking for 800x600 where
    // the closest is 1024x768 returns false and leaves the window alone.
    if (SDL_GetClosestDisplayMode(kPrimaryDisplay, &wanted, &closest) == nullptr || closest.w != width ||
        closest.h != height)
        return false;
    // The mode is set first because SDL_WINDOW_FULLSCREEN switches to the mode stored for the
    // window.
    return SDL_SetWindowDisplayMode(window, &closest) == 0 &&
           SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool DisplaySystem::RestoreDesktopMode(SDL_Window *window)
{
    if (!IsAvailable() || window == nullptr)
        return false;
    return SDL_SetWindowFullscreen(window, 0) == 0;
}

void DisplaySystem::SetFocusLossHandler(SDL_Window *window, FocusLossHandler handler, void *user)
{
    // Removing first keeps at most one watch registered. It also means that a call with a null
    // window or handler just drops the old handler.
    RemoveFocusLossHandler();
    if (!IsAvailable() || window == nullptr || handler == nullptr)
        return;
    // Filled before the watch is added, so the callback finds complete data from its first event.
    oDisplayFocusWatch = {window, handler, user};
    SDL_AddEventWatch(DisplayFocusWatchEvent, nullptr);
}

void DisplaySystem::RemoveFocusLossHandler()
{
    if (oDisplayFocusWatch.pHandler == nullptr)
        return;
    SDL_DelEventWatch(DisplayFocusWatchEvent, nullptr);
    oDisplayFocusWatch = FocusWatch();
}

} // namespace Tovarin::Platform
