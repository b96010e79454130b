#pragma once

#include "ProgramTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

using Platform::GLEntryPoints;

// The GL 1.x calls the program tests draw and read back with, resolved on
// the current context.
struct GLTestCalls
{
    void (*Enable)(uint32_t) = nullptr;
    void (*Disable)(uint32_t) = nullptr;
    void (*Viewport)(int, int, int, int) = nullptr;
    void (*ClearColor)(float, float, float, float) = nullptr;
    void (*Clear)(uint32_t) = nullptr;
    void (*BlendFunc)(uint32_t, uint32_t) = nullptr;
    void (*GenTextures)(int, uint32_t *) = nullptr;
    void (*DeleteTextures)(int, uint32_t const *) = nullptr;
    void (*BindTexture)(uint32_t, uint32_t) = nullptr;
    void (*TexImage2D)(uint32_t, int, int, int, int, int, uint32_t, uint32_t, void const *) = nullptr;
    void (*TexParameteri)(uint32_t, uint32_t, int) = nullptr;
    void (*ActiveTexture)(uint32_t) = nullptr;
    void (*MultiTexCoord4f)(uint32_t, float, float, float, float) = nullptr;
    void (*Color4f)(float, float, float, float) = nullptr;
    void (*Materialfv)(uint32_t, uint32_t, float const *) = nullptr;
    void (*Lightfv)(uint32_t, uint32_t, float const *) = nullptr;
    void (*ProgramLocalParameter4fARB)(uint32_t, uint32_t, float, float, float, float) = nullptr;
    void (*Begin)(uint32_t) = nullptr;
    void (*End)() = nullptr;
    void (*Normal3f)(float, float, float) = nullptr;
    void (*Vertex3f)(float, float, float) = nullptr;
    void (*ReadPixels)(int, int, int, int, uint32_t, uint32_t, void *) = nullptr;
    void (*Finish)() = nullptr;

    bool Load()
    {
        auto find = [](auto &slot, char const *name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(SDL_GL_GetProcAddress(name));
            return slot != nullptr;
        };
        return find(Enable, "glEnable") && find(Disable, "glDisable") && find(Viewport, "glViewport") &&
               find(ClearColor, "glClearColor") && find(Clear, "glClear") && find(BlendFunc, "glBlendFunc") &&
               find(GenTextures, "glGenTextures") && find(DeleteTextures, "glDeleteTextures") &&
               find(BindTexture, "glBindTexture") && find(TexImage2D, "glTexImage2D") &&
               find(TexParameteri, "glTexParameteri") && find(ActiveTexture, "glActiveTextureARB") &&
               find(MultiTexCoord4f, "glMultiTexCoord4fARB") && find(Color4f, "glColor4f") &&
               find(Materialfv, "glMaterialfv") && find(Lightfv, "glLightfv") &&
               find(ProgramLocalParameter4fARB, "glProgramLocalParameter4fARB") && find(Begin, "glBegin") &&
               find(End, "glEnd") && find(Normal3f, "glNormal3f") && find(Vertex3f, "glVertex3f") &&
               find(ReadPixels, "glReadPixels") && find(Finish, "glFinish");
    }
};

inline std::string HexId(uint64_t id)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08x%08x", uint32_t(id >> 32), uint32_t(id));
    return text;
}

// The GL driver module is unloaded when SDL's video stops; what it keeps
// until exit would then be reported from an unknown module, past the
// suppressions that name it. Loaded driver modules stay mapped instead.
inline void PinGLDriverModules()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, "_dri.so") != nullptr)
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
            return 0;
        },
        nullptr);
}

// A device whose programs are created by the OpenGL back end on a real
// context: Mesa under Xvfb (xvfb-run -a), or whatever GL the display has.
class GLProgramFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "no display can be opened (" << SDL_GetError() << "); run under xvfb-run -a";
        bVideo = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        pWindow = SDL_CreateWindow("programs", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(pWindow, nullptr) << SDL_GetError();
        pContext = SDL_GL_CreateContext(pWindow);
        ASSERT_NE(pContext, nullptr) << SDL_GetError();
        PinGLDriverModules();
        ASSERT_TRUE(GLEntryPoints::Get().Load()) << "the context offers no ARB program entry points";
        ASSERT_TRUE(InitNull());

        GLEntryPoints const &gl = GLEntryPoints::Get();
        GLEntryPoints::Int locals = 0;
        gl.GetProgramivARB(GLEntryPoints::kVertexProgram, GLEntryPoints::kMaxProgramLocalParameters, &locals);
        GFXDeviceCaps &caps = oDevice.GetCaps();
        caps.vertexPrograms = 1;
        caps.fragmentPrograms = 1;
        caps.maxTextureUnits = 8;
        caps.maxVertexProgramLocalParameters = uint32_t(locals);
        caps.rectangleTextures = 1;
        caps.drawBuffers = 1;
        oDevice.SetUseVertexPrograms(true);
        oDevice.SetUseFragmentPrograms(true);
        oDevice.UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
    }

    void TearDown() override
    {
        // Programs go while their context is still there.
        oDevice.Shutdown();
        GLEntryPoints::Get().Forget();
        if (pContext != nullptr)
            SDL_GL_DeleteContext(pContext);
        if (pWindow != nullptr)
            SDL_DestroyWindow(pWindow);
        DeviceFixture::TearDown();
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The warnings logged since `from`, for a failure report.
    static std::string WarningsSince(size_t from)
    {
        std::string text;
        for (size_t i = from; i < Lines().size(); ++i)
            if (Lines()[i].level == 'W')
                text += "\n    " + Lines()[i].text;
        return text;
    }

    // Compiles each identifier of one kind and lists every one that does not
    // compile, with the compiler's words.
    std::string CompileAll(std::vector<uint64_t> const &ids, GFXDevice::ProgramType type,
                           GFXDevice::ProgramKind kind = GFXDevice::kProgramGeneric)
    {
        std::string failures;
        for (uint64_t id : ids) {
            size_t const from = Lines().size();
            bool const ok = oDevice.CompileShader(kind, type, id);
            bool const generic = kind == GFXDevice::kProgramGeneric;
            GFXHandle const handle = type == GFXDevice::kProgramVertex
                                         ? (generic ? oDevice.GetGenericVertexProgramDeviceID(id)
                                                    : oDevice.GetSpecialVertexProgramDeviceID(id))
                                         : (generic ? oDevice.GetGenericFragmentProgramDeviceID(id)
                                                    : oDevice.GetSpecialFragmentProgramDeviceID(id));
            if (!ok || handle == 0 || handle == GFXDevice::kProgramFailed)
                failures += "\n  " +
                            std::string(type == GFXDevice::kProgramVertex ? "vertex " : "fragment ") +
                            HexId(id) + WarningsSince(from);
        }
        return failures;
    }

    SDL_Window *pWindow = nullptr;
    SDL_GLContext pContext = nullptr;
    bool bVideo = false;
};

} // namespace Tovarin::EngineCore::DeviceTest
