/*
 * Lets tests compile device programs on a real OpenGL context and draw with them. The fixture
 * opens the context first, starts the device on the null back end and then hands it the context
 * for its programs; tear-down runs the other way round. A test can pass program identifiers
 * through the compile helper, which returns a text of the failures, or fill the table of plain GL
 * functions to draw and read pixels itself. That table needs a current context, so it is loaded
 * after set-up.
 */
#pragma once

#include "ProgramTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <memory>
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

    // The chain of && stops at the first name not found, so on false the pointers after it keep
    // their former value and the table must not be used.
    bool Load()
    {
        // For a slot taken by reference, decltype gives a reference type; stripping the reference
        // leaves the function pointer type, so each address is cast to its own slot's signature.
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

// Prints the upper half first and pads both halves to eight digits, so 0x100000002 becomes
// "0x0000000100000002": 18 characters plus the terminator, within the 24 of the buffer.
inline std::string HexId(uint64_t id)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08x%08x", uint32_t(id >> 32), uint32_t(id));
    return text;
}

// A device whose programs are created by the OpenGL back end on a real
// context: Mesa under Xvfb (xvfb-run -a), or whatever GL the display has.
class GLProgramFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        pGL = std::make_unique<GLProgramContext>();
        std::string const error = pGL->Open();
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test on the wording Open() uses when SDL video does not start. Any other error fails at
        // the assertion below. GoogleTest runs TearDown() after a skip too, so Shutdown() is then
        // reached without InitNull().
        if (error.rfind("no display", 0) == 0)
            GTEST_SKIP() << error;
        ASSERT_EQ(error, "");
        ASSERT_TRUE(InitNull());
        // Needs both steps before it: the entry points Open() loaded, to query the parameter
        // limit, and the started device, whose caps it fills.
        pGL->UseFor(oDevice);
    }

    void TearDown() override
    {
        // Programs go while their context is still there.
        oDevice.Shutdown();
        pGL.reset();
        DeviceFixture::TearDown();
    }

    // Compiles each identifier of one kind and lists every one that does not
    // compile, with the compiler's words.
    std::string CompileAll(std::vector<uint64_t> const &ids, GFXDevice::ProgramType type,
                           GFXDevice::ProgramKind kind = GFXDevice::kProgramGeneric)
    {
        std::string failures;
        for (uint64_t id : ids) {
            // Marks where the log stands before this compile, so that WarningsSince() adds only
            // what this identifier caused.
            size_t const from = Lines().size();
            bool const ok = oDevice.CompileShader(kind, type, id);
            bool const generic = kind == GFXDevice::kProgramGeneric;
            GFXHandle const handle = type == GFXDevice::kProgramVertex
                                         ? (generic ? oDevice.GetGenericVertexProgramDeviceID(id)
                                                    : oDevice.GetSpecialVertexProgramDeviceID(id))
                                         : (generic ? oDevice.GetGenericFragmentProgramDeviceID(id)
                                                    : oDevice.GetSpecialFragmentProgramDeviceID(id));
            // Success needs a true result and a usable handle as well. The loop goes on after a
            // failure, so one run reports every bad identifier, and an empty string means none
            // failed.
            if (!ok || handle == 0 || handle == GFXDevice::kProgramFailed)
                failures += "\n  " +
                            std::string(type == GFXDevice::kProgramVertex ? "vertex " : "fragment ") +
                            HexId(id) + WarningsSince(from);
        }
        return failures;
    }

    std::unique_ptr<GLProgramContext> pGL;
};

} // namespace Tovarin::EngineCore::DeviceTest
