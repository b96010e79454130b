/*
 * Wraps one SDL window and turns SDL's events into the few message kinds the front end handles.
 * Create starts video, falling back to the offscreen driver, computes the placement, makes the
 * window and gives it an icon. PollMessage then takes events one at a time through Translate. The
 * minimize, restore and show calls do nothing until Create has made a window.
 */
#include "app/MainWindow.h"
#include "platform/gl/GLWindowSystem.h"

#include "foundation/SystemUtils.h"

#include <SDL.h>
#include <cstdio>

namespace Tovarin::ClientCore {

namespace {

constexpr char const *kOffscreenDriver = "offscreen";

bool StartVideo()
{
    // Starting video leaves the screen saver as the wake lock says.
    EngineCore::SystemUtils::SetWakeLock(EngineCore::SystemUtils::GetWakeLock());
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // No display reachable: render offscreen.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, kOffscreenDriver);
    // The hint only affects a later start of video, so the start is tried a second time.
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

int32_t SystemKeyOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_F4:
        return WindowMessage::kKeyF4;
    case SDLK_LGUI:
        return WindowMessage::kKeyLeftWindows;
    case SDLK_RGUI:
        return WindowMessage::kKeyRightWindows;
    default:
        return WindowMessage::kKeyOther;
    }
}

void Translate(SDL_Event const &event, WindowMessage &message)
{
    // Reset first, so an event without a case below leaves as kOther with parameter 0 and nothing
    // from the previous message.
    message = WindowMessage();
    message.eKind = WindowMessage::kOther;
    switch (event.type) {
    // SDL can report the closing of the last window both as this and as a window close event. Both
    // become kClose, and a repeat does no harm because the front end only sets a flag.
    case SDL_QUIT:
        message.eKind = WindowMessage::kClose;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            message.eKind = WindowMessage::kActivate;
            message.iParameter = 0;
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            message.eKind = WindowMessage::kActivate;
            message.iParameter = 1;
            break;
        // SDL sends this for size changes made by the program as well as by the user, so the
        // containers follow both.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            message.eKind = WindowMessage::kSize;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            message.eKind = WindowMessage::kClose;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            message.eKind = WindowMessage::kEraseBackground;
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // F10 counts as a system key even without Alt. F4 and the Windows keys need Alt held;
        // alone they stay kOther.
        if ((event.key.keysym.mod & KMOD_ALT) != 0 || event.key.keysym.sym == SDLK_F10) {
            message.eKind = WindowMessage::kSystemKey;
            message.iParameter = SystemKeyOf(event.key.keysym.sym);
        }
        break;
    default:
        break;
    }
}

} // namespace

MainWindow::~MainWindow()
{
    // The window goes before the video subsystem it belongs to. SDL counts subsystem starts, so
    // the quit below gives back only the one made by Create.
    if (pWindow != nullptr)
        SDL_DestroyWindow(pWindow);
    if (bVideoStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

MainWindow::Rectangle MainWindow::ComputePlacement(int32_t desktopWidth, int32_t desktopHeight, int32_t width,
                                                   int32_t height)
{
    uint32_t const w = uint32_t(desktopWidth);
    uint32_t const h = uint32_t(desktopHeight);
    Rectangle place;
    // No usable size was asked for. On a 1920 x 1080 desktop this gives left 480, top 270, right
    // 1440 and bottom 810.
    if (width < 1 || height < 1) {
        place.iLeft = int32_t(w >> 2);
        place.iTop = int32_t(h >> 2);
        place.iRight = place.iLeft + int32_t(w >> 1);
        place.iBottom = place.iTop + int32_t(h >> 1);
        return place;
    }
    // Half of the spare room goes on each side. A 500 x 370 window on a 1920 x 1080 desktop gets
    // left 710, top 355, right 1210 and bottom 725.
    place.iLeft = int32_t((w - uint32_t(width)) >> 1);
    place.iTop = int32_t((h - uint32_t(height)) >> 1);
    place.iRight = place.iLeft + width;
    place.iBottom = place.iTop + height;
    return place;
}

bool MainWindow::Create(int32_t width, int32_t height, char const *title, bool resizable)
{
    if (!bVideoStarted) {
        if (!StartVideo())
            return false;
        bVideoStarted = true;
    }
    SDL_Rect desktop = {0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &desktop) != 0)
        desktop = {0, 0, 0, 0};
    Rectangle place = ComputePlacement(desktop.w, desktop.h, width, height);
    uint32_t flags = resizable ? SDL_WINDOW_RESIZABLE : 0;
    int32_t windowWidth = place.iRight - place.iLeft;
    int32_t windowHeight = place.iBottom - place.iTop;
    // If the display bounds cannot be read and no size was requested, half of a 0 x 0 desktop is
    // 0, which becomes 1 here.
    int const w = windowWidth > 0 ? windowWidth : 1;
    int const h = windowHeight > 0 ? windowHeight : 1;
    // The game draws into its window through OpenGL; where the window
    // system offers none, the window is made without it and the software
    // renderer shows its frames there.
    if (resizable) {
        // Comes before the creation because SDL applies OpenGL attributes when it makes the
        // window.
        Platform::GLWindowSystem::PrepareWindowAttributes();
        pWindow = Platform::GLWindowSystem::CreateWindow(title, place.iLeft, place.iTop, w, h, flags);
    }
    // The options and about windows are made here directly; the game window only when the OpenGL
    // attempt gave none.
    if (pWindow == nullptr)
        pWindow = SDL_CreateWindow(title, place.iLeft, place.iTop, w, h, flags);
    if (pWindow == nullptr)
        return false;
    // The surface borrows the pixels without copying them, which works because the icon array is
    // static. A row is 32 * 4 = 128 bytes. SDL_SetWindowIcon keeps its own copy, so the surface
    // can be freed right after. A missing icon does not make Create fail.
    SDL_Surface *icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char *>(GetIconPixels()), kIconSize, kIconSize,
                                           32, kIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon != nullptr) {
        SDL_SetWindowIcon(pWindow, icon);
        SDL_FreeSurface(icon);
        bIconSet = true;
    }
    SDL_ShowWindow(pWindow);
    SDL_RaiseWindow(pWindow);
    return true;
}

bool MainWindow::PollMessage(WindowMessage &message)
{
    SDL_Event event;
    // SDL requires events to be polled on the thread that started video. When the queue is empty,
    // the message is left untouched.
    if (SDL_PollEvent(&event) == 0)
        return false;
    Translate(event, message);
    return true;
}

MainWindow::Rectangle MainWindow::GetClientRectangle() const
{
    // Left and top stay 0, so right and bottom equal the width and height; without a window all
    // four are 0.
    Rectangle rectangle;
    if (pWindow != nullptr) {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(pWindow, &width, &height);
        rectangle.iRight = width;
        rectangle.iBottom = height;
    }
    return rectangle;
}

void MainWindow::Minimize()
{
    if (pWindow != nullptr)
        SDL_MinimizeWindow(pWindow);
}

void MainWindow::Restore()
{
    if (pWindow != nullptr)
        SDL_RestoreWindow(pWindow);
}

void MainWindow::ShowNormal()
{
    if (pWindow != nullptr) {
        SDL_ShowWindow(pWindow);
        SDL_RestoreWindow(pWindow);
    }
}

void *MainWindow::GetHandle() const { return pWindow; }

void MainWindow::ShowError(char const *caption, char const *text)
{
    // The text goes to standard error in every case; the box is added when video is running, and
    // it blocks until dismissed.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}

} // namespace Tovarin::ClientCore
