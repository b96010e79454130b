#include "platform/gl/GLWindowSystem.h"

#include <GL/osmesa.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::Platform {

namespace {

constexpr int kGLWindowProbeSide = 32;

// The libraries of the process, by the names the dynamic linker knows them
// by, sorted.
std::vector<std::string> GLWindowLoadedLibraries()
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

// What a window for OpenGL or a context loads stays loaded until the
// process ends. Mesa loads its driver (with its own half of EGL or GLX and
// what the driver needs) when the first OpenGL window or context of a
// display is made, and unloads it all when the last one closes, or with the
// display. Blocks the driver made once and keeps until exit, found through
// its globals, would then lie in memory that no loaded library covers: the
// leak check at exit reports them with frames it can no longer name, which
// no suppression of the driver matches. Held, they stay reachable from the
// driver's globals. It holds in every build: the player then behaves the
// same in all of them, and a driver loaded again for every window would
// also start again each time (LLVM's set-up among it).
class GLWindowLibraryHold
{
public:
    GLWindowLibraryHold() : aBefore(GLWindowLoadedLibraries()) {}

    // Marks every library loaded since this hold was made never to be
    // unloaded. The reference taken to mark one is given back at once; the
    // mark stays, and holds the libraries it needs too.
    void HoldNewLibraries() const
    {
        for (std::string const &name : GLWindowLoadedLibraries()) {
            if (std::binary_search(aBefore.begin(), aBefore.end(), name))
                continue;
            if (void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
                dlclose(library);
        }
    }

private:
    std::vector<std::string> aBefore;
};

void GLWindowSetAttributes(int samples)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
}

// A context on the window (or on a new one when none is given); the
// window is made only when missing.
bool GLWindowTryHardware(GLSurface &surface, SDL_Window *window, int width, int height, bool visible,
                         int samples)
{
    GLWindowSetAttributes(samples);
    SDL_Window *own = nullptr;
    if (window == nullptr) {
        own = GLWindowSystem::CreateWindow("", 0, 0, width, height,
                                           visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
        if (own == nullptr)
            return false;
        window = own;
    }
    GLWindowLibraryHold const hold;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    hold.HoldNewLibraries();
    if (context == nullptr) {
        if (own != nullptr)
            SDL_DestroyWindow(own);
        return false;
    }
    surface.pWindow = window;
    surface.bOwnsWindow = own != nullptr;
    surface.bHardware = true;
    surface.pContext = context;
    surface.iWidth = width;
    surface.iHeight = height;
    surface.iSamples = samples;
    return true;
}

} // namespace

void GLWindowSystem::PrepareWindowAttributes() { GLWindowSetAttributes(0); }

SDL_Window *GLWindowSystem::CreateWindow(char const *title, int x, int y, int width, int height,
                                         uint32_t flags)
{
    GLWindowLibraryHold const hold;
    SDL_Window *window = SDL_CreateWindow(title, x, y, width, height, flags | SDL_WINDOW_OPENGL);
    hold.HoldNewLibraries();
    return window;
}

bool GLWindowSystem::StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        return true;
    // No display reachable: SDL's offscreen driver still gives windows and
    // EGL contexts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

bool GLWindowSystem::ReadHardwareStrings(std::string &vendor, std::string &renderer, std::string &version)
{
    if (!StartVideo())
        return false;
    GLSurface probe;
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window *previousWindow = SDL_GL_GetCurrentWindow();
    if (!GLWindowTryHardware(probe, nullptr, kGLWindowProbeSide, kGLWindowProbeSide, false, 0))
        return false;
    bool ok = false;
    using GetStringCall = unsigned char const *(*)(unsigned int);
    auto getString = reinterpret_cast<GetStringCall>(SDL_GL_GetProcAddress("glGetString"));
    if (getString != nullptr && SDL_GL_MakeCurrent(probe.pWindow, probe.pContext) == 0) {
        auto read = [&](unsigned int name) {
            unsigned char const *text = getString(name);
            return std::string(text != nullptr ? reinterpret_cast<char const *>(text) : "");
        };
        vendor = read(0x1F00);
        renderer = read(0x1F01);
        version = read(0x1F02);
        ok = true;
    }
    Destroy(probe);
    if (previous != nullptr)
        SDL_GL_MakeCurrent(previousWindow, previous);
    return ok;
}

bool GLWindowSystem::CreateHardware(GLSurface &surface, SDL_Window *window, int width, int height,
                                    bool visible, int taps)
{
    if (!StartVideo())
        return false;
    if (taps == 4 && GLWindowTryHardware(surface, window, width, height, visible, 4))
        return true;
    if ((taps == 4 || taps == 2) && GLWindowTryHardware(surface, window, width, height, visible, 2))
        return true;
    return GLWindowTryHardware(surface, window, width, height, visible, 0);
}

bool GLWindowSystem::CreateSoftware(GLSurface &surface, SDL_Window *window, int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    GLWindowLibraryHold const hold;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    hold.HoldNewLibraries();
    if (context == nullptr)
        return false;
    surface.pWindow = window;
    surface.bOwnsWindow = false;
    surface.bHardware = false;
    surface.pContext = context;
    surface.iWidth = width;
    surface.iHeight = height;
    surface.iSamples = 0;
    surface.aPixels.assign(size_t(width) * size_t(height) * 4, 0);
    return true;
}

bool GLWindowSystem::MakeCurrent(GLSurface const *surface)
{
    if (surface == nullptr) {
        if (SDL_GL_GetCurrentContext() != nullptr)
            SDL_GL_MakeCurrent(nullptr, nullptr);
        return true;
    }
    if (surface->pContext == nullptr)
        return false;
    if (surface->bHardware)
        return SDL_GL_MakeCurrent(surface->pWindow, surface->pContext) == 0;
    auto *pixels = const_cast<uint8_t *>(surface->aPixels.data());
    return OSMesaMakeCurrent(static_cast<OSMesaContext>(surface->pContext), pixels, GL_UNSIGNED_BYTE,
                             surface->iWidth, surface->iHeight) == GL_TRUE;
}

bool GLWindowSystem::Swap(GLSurface &surface)
{
    if (surface.bHardware) {
        if (surface.pWindow == nullptr)
            return false;
        SDL_GL_SwapWindow(surface.pWindow);
        return true;
    }
    if (surface.pWindow == nullptr)
        return true;
    // OSMesa rows run bottom-up; the window's top-down.
    SDL_Surface *target = SDL_GetWindowSurface(surface.pWindow);
    if (target == nullptr)
        return false;
    SDL_Surface *frame =
        SDL_CreateRGBSurfaceWithFormat(0, surface.iWidth, surface.iHeight, 32, SDL_PIXELFORMAT_ABGR8888);
    if (frame == nullptr)
        return false;
    size_t const row = size_t(surface.iWidth) * 4;
    for (int y = 0; y < surface.iHeight; ++y)
        std::memcpy(static_cast<uint8_t *>(frame->pixels) + size_t(y) * size_t(frame->pitch),
                    surface.aPixels.data() + size_t(surface.iHeight - 1 - y) * row, row);
    SDL_BlitSurface(frame, nullptr, target, nullptr);
    SDL_FreeSurface(frame);
    return SDL_UpdateWindowSurface(surface.pWindow) == 0;
}

void GLWindowSystem::Destroy(GLSurface &surface)
{
    if (surface.pContext != nullptr) {
        if (surface.bHardware) {
            if (SDL_GL_GetCurrentContext() == surface.pContext)
                SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(surface.pContext);
        } else {
            OSMesaDestroyContext(static_cast<OSMesaContext>(surface.pContext));
        }
    }
    if (surface.bOwnsWindow && surface.pWindow != nullptr)
        SDL_DestroyWindow(surface.pWindow);
    surface = GLSurface();
}

} // namespace Tovarin::Platform
