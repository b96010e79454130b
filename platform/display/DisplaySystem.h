#pragma once

#include <string>

struct SDL_Window;

namespace Tovarin::Platform {

// The desktop's display settings and the window operations that switching
// a window between windowed and full-screen presentation needs, over SDL2's
// video subsystem. Nothing here starts SDL: while its video is not running
// every question fails and every operation does nothing. Window thread only.
class DisplaySystem
{
public:
    struct Mode
    {
        int iWidth = 0;
        int iHeight = 0;
        // Bytes per pixel of the mode's framebuffer (4 for 24-bit colour
        // in 32-bit words, as X servers report their deep visuals).
        int iBytesPerPixel = 0;
    };

    // What SwitchToWindowed restores.
    struct WindowState
    {
        int iX = 0;
        int iY = 0;
        int iWidth = 0;
        int iHeight = 0;
        bool bBordered = true;
        bool bResizable = false;
        bool bAlwaysOnTop = false;
    };

    using FocusLossHandler = void (*)(SDL_Window *window, void *user);

    static bool IsAvailable();

    // The primary display's current mode; false when it cannot be read.
    static bool GetCurrentMode(Mode &mode);
    // Mode number `index` of the primary display; false past the last one.
    static bool GetModeAt(int index, Mode &mode);
    // Whether the primary display can switch to this size.
    static bool TestMode(int width, int height);
    // The description of the primary display; empty when there is none.
    static std::string GetPrimaryAdapterName();

    // The size of the display the window is on.
    static bool GetDesktopSize(SDL_Window *window, int &width, int &height);
    static bool GetWindowState(SDL_Window *window, WindowState &state);
    // Borderless and on top at (0, 0) with the given size, raised, with
    // the keyboard focus and the mouse captured.
    static void CoverDisplay(SDL_Window *window, int width, int height);
    // Puts back the border, resizability and stacking of the saved state
    // and releases the mouse.
    static void RestoreStyle(SDL_Window *window, WindowState const &state);
    static void MoveWindow(SDL_Window *window, int x, int y, int width, int height);
    static void ResizeWindow(SDL_Window *window, int width, int height);
    // Changes the display resolution for the window, or gives it back.
    static bool ApplyFullScreenMode(SDL_Window *window, int width, int height);
    static bool RestoreDesktopMode(SDL_Window *window);

    // Calls the handler when the window loses the focus, until removed.
    // One handler at a time.
    static void SetFocusLossHandler(SDL_Window *window, FocusLossHandler handler, void *user);
    static void RemoveFocusLossHandler();
};

} // namespace Tovarin::Platform
