#include "platform/gl/GLWindowSystem.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace Tovarin::Platform::GLWindowSystemTests {
namespace {

// Exit statuses of the child process that opens and closes the windows.
constexpr int kNoWindow = 3;
constexpr int kLibraryUnloaded = 4;

std::vector<std::string> LoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string> *>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    std::sort(names.begin(), names.end());
    return names;
}

struct Case
{
    char const *name;
    char const *videoDriver; // null: the display's own, offscreen without one
    bool context;            // a context on the window, or the window alone
};

// Twice: starts video, opens a window for OpenGL (with a context, made
// current, or without), closes it and stops video, as a player or a test
// program does. Mesa unloads its driver as the window or the display
// closes. Then checks that every library loaded while a window was open is
// still loaded, and leaves through exit(), where a sanitized build's leak
// check reports whatever it finds: blocks the driver kept through its
// globals show as leaks once the driver is gone. Never returns.
[[noreturn]] void OpenAndCloseTwiceThenExit(Case const &c)
{
    if (c.videoDriver != nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, c.videoDriver);
    std::vector<std::string> loadedForOpenGL;
    for (int round = 0; round < 2; ++round) {
        if (!GLWindowSystem::StartVideo()) {
            std::fprintf(stderr, "video does not start: %s\n", SDL_GetError());
            std::_Exit(kNoWindow);
        }
        std::vector<std::string> const before = LoadedLibraries();
        GLSurface surface;
        SDL_Window *window = nullptr;
        bool const made =
            c.context
                ? GLWindowSystem::CreateHardware(surface, nullptr, 32, 32, false, 0) &&
                      GLWindowSystem::MakeCurrent(&surface)
                : (window = GLWindowSystem::CreateWindow("", 0, 0, 32, 32, SDL_WINDOW_HIDDEN)) != nullptr;
        if (!made) {
            // Mesa's EGL and GLX (installed by scripts/install-deps.sh)
            // give one with or without a display.
            std::fprintf(stderr, "no window for OpenGL: %s\n", SDL_GetError());
            std::_Exit(kNoWindow);
        }
        std::vector<std::string> const open = LoadedLibraries();
        std::set_difference(open.begin(), open.end(), before.begin(), before.end(),
                            std::back_inserter(loadedForOpenGL));
        GLWindowSystem::Destroy(surface);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::vector<std::string> const after = LoadedLibraries();
    bool unloaded = false;
    for (std::string const &name : loadedForOpenGL) {
        if (!std::binary_search(after.begin(), after.end(), name)) {
            std::fprintf(stderr, "unloaded: %s\n", name.c_str());
            unloaded = true;
        }
    }
    if (unloaded)
        std::_Exit(kLibraryUnloaded);
    std::exit(0);
}

// Whatever a window for OpenGL or its context loads stays loaded until the
// process ends, so that the leak check at exit still finds the driver's
// blocks through its globals, on any video driver. Each case runs in a
// process of its own, started afresh, where no OpenGL library is loaded
// before its first window.
TEST(GLWindowSystem, WhatAWindowForOpenGLLoadsStaysLoadedUntilTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Case const cases[] = {
        {"a context on the display's own video driver", nullptr, true},
        {"a context on SDL's offscreen driver (EGL)", "offscreen", true},
        {"a window alone on SDL's offscreen driver", "offscreen", false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(OpenAndCloseTwiceThenExit(c), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace Tovarin::Platform::GLWindowSystemTests
