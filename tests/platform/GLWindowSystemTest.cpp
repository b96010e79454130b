#include "platform/gl/GLWindowSystem.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Tovarin::Platform::GLWindowSystemTests {
namespace {

// Exit statuses of the child process that opens and closes the windows.
constexpr int kNoWindow = 3;
constexpr int kLibraryUnloaded = 4;

// The files of shared libraries mapped into the process, as the kernel
// lists its mappings: whatever loader call mapped them.
std::vector<std::string> MappedLibraries()
{
    std::vector<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        size_t const path = line.find('/');
        if (path != std::string::npos && line.find(".so", path) != std::string::npos)
            paths.push_back(line.substr(path));
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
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
// closes. Then checks that every library mapped while a window was open is
// still mapped, and leaves through exit(), where a sanitized build's leak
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
        std::vector<std::string> const before = MappedLibraries();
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
        std::vector<std::string> const open = MappedLibraries();
        std::set_difference(open.begin(), open.end(), before.begin(), before.end(),
                            std::back_inserter(loadedForOpenGL));
        GLWindowSystem::Destroy(surface);
        if (window != nullptr)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::vector<std::string> const after = MappedLibraries();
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
