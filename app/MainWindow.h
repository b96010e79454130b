#pragma once

#include "app/WindowMessage.h"

#include <cstdint>

struct SDL_Window;

namespace Tovarin::ClientCore {

// The player window over SDL2. Where no display is reachable it opens on
// SDL's offscreen driver, so that the player still runs its frames. The
// handle handed to the engine as input and graphic container is the
// SDL_Window. The operations are virtual so that the front end's
// activation handling can be driven without a real window.
class MainWindow
{
public:
    struct Rectangle
    {
        int32_t iLeft = 0;
        int32_t iTop = 0;
        int32_t iRight = 0;
        int32_t iBottom = 0;
    };

    MainWindow() = default;
    virtual ~MainWindow();
    MainWindow(MainWindow const &) = delete;
    MainWindow &operator=(MainWindow const &) = delete;

    // Starts SDL's video (falling back to the offscreen driver) and creates
    // the window: the requested size centred on the desktop, or half the
    // desktop at a quarter of its size when a size is below 1.
    // The window carries the player's icon.
    virtual bool Create(int32_t width, int32_t height, char const *title, bool resizable);
    // At most one pending event of the window, translated; false when there
    // was none.
    virtual bool PollMessage(WindowMessage &message);
    virtual Rectangle GetClientRectangle() const;
    virtual void Minimize();
    virtual void Restore();
    virtual void ShowNormal();
    virtual void *GetHandle() const;

    // The window's place for the given desktop and requested sizes.
    static Rectangle ComputePlacement(int32_t desktopWidth, int32_t desktopHeight, int32_t width,
                                      int32_t height);
    // A message box, or standard error when no display can show one.
    static void ShowError(char const *caption, char const *text);

    // The player's icon: kIconSize x kIconSize pixels of 4 bytes, red,
    // green, blue and alpha, row after row from the top.
    static constexpr int32_t kIconSize = 32;
    static unsigned char const *GetIconPixels();
    // Whether the window was given the icon.
    bool HasIcon() const { return bIconSet; }

private:
    SDL_Window *pWindow = nullptr;
    bool bVideoStarted = false;
    bool bIconSet = false;
};

} // namespace Tovarin::ClientCore
