#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace Tovarin::Platform {

// One OpenGL drawing surface and its context: a window's context on the
// hardware path (SDL over GLX or EGL), or an OSMesa context drawing into
// memory on the software renderer (shown in the window, when there is one,
// at each swap).
struct GLSurface
{
    SDL_Window *pWindow = nullptr;
    bool bOwnsWindow = false;
    bool bHardware = true;
    void *pContext = nullptr;
    int iWidth = 0;
    int iHeight = 0;
    int iSamples = 0;
    std::vector<uint8_t> aPixels;
};

// The window system behind the OpenGL back end.
class GLWindowSystem
{
public:
    // Starts SDL's video; where no display is reachable, its offscreen
    // driver. False when neither starts.
    static bool StartVideo();

    // Sets the context attributes of the hardware path (no multisampling);
    // a window made for OpenGL afterwards gets a matching pixel format.
    static void PrepareWindowAttributes();

    // Makes a window for OpenGL (SDL_CreateWindow with SDL_WINDOW_OPENGL
    // added to the flags); null when none can be made. Every window or
    // context for OpenGL is made here or by the calls below: whatever the
    // window system loads for OpenGL then stays loaded until the process
    // ends, closed windows and stopped video notwithstanding.
    static SDL_Window *CreateWindow(char const *title, int x, int y, int width, int height, uint32_t flags);

    // Makes a hidden 32 x 32 window with a context and reads the driver's
    // strings; everything is gone again on return. False when no context
    // can be made.
    static bool ReadHardwareStrings(std::string &vendor, std::string &renderer, std::string &version);

    // Makes a hardware context on the given window, or on a window of its
    // own of that size. Taps of 2 or 4 ask for multisampling, 4 falling back
    // to 2; iSamples says what was granted.
    static bool CreateHardware(GLSurface &surface, SDL_Window *window, int width, int height, bool visible,
                               int taps);
    // Makes a software renderer context drawing into memory of that size,
    // shown in the window at each swap when one is given.
    static bool CreateSoftware(GLSurface &surface, SDL_Window *window, int width, int height);

    // Makes the surface's context current on this thread (null: none).
    static bool MakeCurrent(GLSurface const *surface);
    static bool Swap(GLSurface &surface);
    static void Destroy(GLSurface &surface);
};

} // namespace Tovarin::Platform
