#pragma once

#include "DeviceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "platform/gl/GLEntryPoints.h"
#include "platform/gl/GLWindowSystem.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

// A hidden window with an OpenGL compatibility context made current and the
// ARB program entry points loaded, so that a device opened on the null back
// end creates its programs as the OpenGL back end does (Mesa under
// xvfb-run -a). Closed in reverse order when it goes.
class GLProgramContext
{
public:
    GLProgramContext() = default;
    GLProgramContext(GLProgramContext const &) = delete;
    GLProgramContext &operator=(GLProgramContext const &) = delete;
    ~GLProgramContext()
    {
        Platform::GLEntryPoints::Get().Forget();
        Platform::GLWindowSystem::Destroy(oSurface);
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Empty on success, else why no context could be had.
    std::string Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return std::string("no display can be opened (") + SDL_GetError() + "); run under xvfb-run -a";
        bVideo = true;
        if (!Platform::GLWindowSystem::CreateHardware(oSurface, nullptr, 64, 64, false, 0) ||
            !Platform::GLWindowSystem::MakeCurrent(&oSurface))
            return SDL_GetError();
        if (!Platform::GLEntryPoints::Get().Load())
            return "the context offers no ARB program entry points";
        return {};
    }

    // Makes the device create and compile programs on this context.
    void UseFor(GFXDevice &device) const
    {
        Platform::GLEntryPoints const &gl = Platform::GLEntryPoints::Get();
        Platform::GLEntryPoints::Int locals = 0;
        gl.GetProgramivARB(Platform::GLEntryPoints::kVertexProgram,
                           Platform::GLEntryPoints::kMaxProgramLocalParameters, &locals);
        GFXDeviceCaps &caps = device.GetCaps();
        caps.vertexPrograms = 1;
        caps.fragmentPrograms = 1;
        caps.maxTextureUnits = 8;
        caps.maxVertexProgramLocalParameters = uint32_t(locals);
        caps.rectangleTextures = 1;
        caps.drawBuffers = 1;
        device.SetUseVertexPrograms(true);
        device.SetUseFragmentPrograms(true);
        device.UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
    }

private:
    Platform::GLSurface oSurface;
    bool bVideo = false;
};

// A small deterministic generator, so a failing identifier is the same on
// every run.
class ProgramIdSampler
{
public:
    explicit ProgramIdSampler(uint64_t seed) : iState(seed) {}

    uint32_t Below(uint32_t n)
    {
        iState = iState * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(iState >> 33) % n;
    }
    bool Chance(uint32_t percent) { return Below(100) < percent; }

    // A vertex configuration the device core can ask for: at most 4 skin
    // weights, at most 8 lights (the fixed-function light state the text
    // reads), attenuation form counts within their groups.
    GFXVPUConfig Vertex()
    {
        GFXVPUConfig c;
        c[0] = uint8_t(Chance(30) ? 1 + Below(4) : 0);
        c[1] = uint8_t(Below(4));
        c[2] = uint8_t(Below(4));
        c[3] = uint8_t(Below(4));
        while (c[1] + c[2] + c[3] > 8)
            c[3] = uint8_t(c[3] - 1);
        c[4] = uint8_t(Below(c[2] + 1u));
        c[5] = uint8_t(Below(c[3] + 1u));
        for (uint32_t byte = 6; byte <= 18; ++byte)
            c[byte] = Chance(35) ? 1 : 0;
        for (uint32_t u = 0; u < 4; ++u) {
            c[20 + u] = uint8_t(Chance(40) ? Below(4) : 0);
            c[28 + u] = Chance(25) ? 1 : 0;
        }
        return c;
    }

    GFXFPUConfig Fragment()
    {
        GFXFPUConfig c;
        c[0] = uint8_t(Chance(50) ? Below(4) : 0);
        c[1] = uint8_t(Chance(50) ? Below(5) : 0);
        c[2] = uint8_t(Chance(50) ? Below(5) : 0);
        c[3] = uint8_t(Below(c[1] + 1u));
        c[4] = uint8_t(Below(c[2] + 1u));
        c[5] = uint8_t(Below(12));
        c[6] = 1;
        for (uint32_t byte = 7; byte <= 31; ++byte)
            c[byte] = Chance(25) ? 1 : 0;
        c[40] = Chance(15) ? 1 : 0;
        return c;
    }

private:
    uint64_t iState;
};

} // namespace Tovarin::EngineCore::DeviceTest
