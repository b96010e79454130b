#pragma once

// A real SDL window with the keyboard focus, and the events a user's keys
// and mouse would put in SDL's queue for it.

#include "devices/INPDevice.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace InputTest {

class InputTestWindow
{
public:
    static constexpr int kLeft = 40;
    static constexpr int kTop = 30;
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 100;

    // False when no window could be made.
    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        bVideo = true;
        pWindow = SDL_CreateWindow("input", kLeft, kTop, kWidth, kHeight, 0);
        if (pWindow == nullptr)
            return false;
        SDL_ShowWindow(pWindow);
        return true;
    }

    void Close()
    {
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        pWindow = nullptr;
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        bVideo = false;
    }

    // Gives the window the keyboard focus; false when it does not arrive
    // within 30 seconds (a loaded machine's X server can take seconds).
    static bool TakeFocus(SDL_Window *window)
    {
        // The window system takes the focus only once the window shows:
        // ask again until it arrives.
        Uint64 const until = SDL_GetTicks64() + 30000;
        for (int i = 0; SDL_GetKeyboardFocus() != window && SDL_GetTicks64() < until; ++i) {
            if (i % 20 == 0) {
                SDL_RaiseWindow(window);
                SDL_SetWindowInputFocus(window);
            }
            SDL_PumpEvents();
            SDL_Delay(5);
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return SDL_GetKeyboardFocus() == window;
    }

    static std::string Describe()
    {
        char const *driver = SDL_GetCurrentVideoDriver();
        return std::string("no keyboard focus on the ") + (driver != nullptr ? driver : "(none)") +
               " video driver: " + SDL_GetError();
    }

    void Key(SDL_Scancode position, SDL_Keycode symbol, bool pressed, uint8_t repeat = 0) const
    {
        SDL_Event event = {};
        event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(pWindow);
        event.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = position;
        event.key.keysym.sym = symbol;
        SDL_PushEvent(&event);
    }

    void Text(char const *text) const
    {
        SDL_Event event = {};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(pWindow);
        SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
        SDL_PushEvent(&event);
    }

    void Wheel(int y) const
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = SDL_GetWindowID(pWindow);
        event.wheel.y = y;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
    }

    SDL_Window *pWindow = nullptr;

private:
    bool bVideo = false;
};

// The window of the test program: one window for all its tests, since the
// window system gives the focus more readily to a window that stays than
// to a new one each time.
InputTestWindow &SharedWindow();

// An input device on the shared window, with the window's keyboard and
// mouse handled.
class InputDeviceTest : public ::testing::Test
{
protected:
    using INPDevice = Tovarin::EngineCore::INPDevice;

    void SetUp() override
    {
        ASSERT_NE(oWindow.pWindow, nullptr);
        ASSERT_TRUE(InputTestWindow::TakeFocus(oWindow.pWindow)) << InputTestWindow::Describe();
        pDevice = std::make_unique<INPDevice>();
        INPDevice::SetWindow(oWindow.pWindow);
        pDevice->EnableMouseHandling();
        pDevice->EnableKeyboardHandling();
        // An empty first read: whatever an earlier test left is dropped.
        pDevice->Update();
    }

    void TearDown() override
    {
        pDevice.reset();
        INPDevice::SetWindow(nullptr);
    }

    InputTestWindow &oWindow = SharedWindow();
    std::unique_ptr<INPDevice> pDevice;
};

} // namespace InputTest
