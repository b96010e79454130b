#pragma once

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::SfxTest {

using Ctx = GFXDeviceContext;
using DeviceTest::RecordingHardware;

// What one full-screen pass handed the back end when it drew.
struct SfxDraw
{
    uint32_t aWords[Ctx::kStateWordCount];
    GFXHandle aTextures[4];
    uint32_t aMin[4], aMag[4], aWrapU[4], aWrapV[4];
    GFXHandle hVertexProgram, hFragmentProgram;
    uint32_t iMode, iCount;

    uint32_t Word(Ctx::StateWord w) const { return aWords[w]; }
    bool Nearest(uint32_t stage) const
    {
        return aMin[stage] == Ctx::kMinNearest && aMag[stage] == Ctx::kMagNearest;
    }
};

// A program table that makes programs from their OpenGL texts with a
// compiler accepting every text (each gets a new handle), unless told to
// fail; failed programs stay in the device's cache as failed entries.
struct AcceptingPrograms
{
    // While set, fragment or vertex programs fail to compile (the device
    // then keeps them as failed entries).
    static bool &FailFragmentCompiles()
    {
        static bool fail = false;
        return fail;
    }
    static bool &FailVertexCompiles()
    {
        static bool fail = false;
        return fail;
    }
    static bool CompileAny(GFXHandle &handle)
    {
        static GFXHandle next = 0x100;
        handle = next++;
        return true;
    }
    static GFXDevice::ProgramBackEnd const &Programs()
    {
        static GFXDevice::ProgramBackEnd const table = [] {
            GFXDevice::ProgramBackEnd t = GFXDevice::GetProgramBackEnd_GL();
            t.CompileVertexProgram = [](GFXDevice &, GFXDevice::VertexProgram &p, char const *,
                                        Buffer const *) {
                p = GFXDevice::VertexProgram();
                return !FailVertexCompiles() && CompileAny(p.iHandle);
            };
            t.CompileFragmentProgram = [](GFXDevice &, GFXDevice::FragmentProgram &p, char const *,
                                          Buffer const *) {
                p = GFXDevice::FragmentProgram();
                return !FailFragmentCompiles() && CompileAny(p.iHandle);
            };
            t.DestroyProgram = [](GFXDevice &, GFXHandle) { return true; };
            return t;
        }();
        return table;
    }
};

// The kernel's device on the null back end, drawing as the OpenGL back end
// does into a context table that records each draw; programs are made from
// their ARB texts by a compiler that accepts every text, so a pass binds
// exactly the programs that have a text for its identifiers. Vertex and
// fragment programs are in use.
class SfxFixture : public BufferTest::BufferFixture, protected AcceptingPrograms
{
protected:
    static SfxFixture *&Current()
    {
        static SfxFixture *fixture = nullptr;
        return fixture;
    }
    static void Record(Ctx &context, uint32_t mode, uint32_t, uint32_t count)
    {
        SfxDraw d{};
        for (uint32_t w = 0; w < Ctx::kStateWordCount; ++w)
            d.aWords[w] = context.GetAppliedState(Ctx::StateWord(w));
        for (uint32_t s = 0; s < 4; ++s) {
            Ctx::Stage const &stage = context.GetStage(s);
            d.aTextures[s] = stage.pTexture != nullptr ? *stage.pTexture : 0;
            d.aMin[s] = stage.aValues[Ctx::kStageMinFilter];
            d.aMag[s] = stage.aValues[Ctx::kStageMagFilter];
            d.aWrapU[s] = stage.aValues[Ctx::kStageWrapU];
            d.aWrapV[s] = stage.aValues[Ctx::kStageWrapV];
        }
        d.hVertexProgram = context.GetBoundVertexProgram();
        d.hFragmentProgram = context.GetBoundFragmentProgram();
        d.iMode = mode;
        d.iCount = count;
        Current()->aDraws.push_back(d);
    }
    // The recording hardware with volume textures too.
    static GFXHardwareBackEnd const &Hardware()
    {
        static GFXHardwareBackEnd const table = [] {
            GFXHardwareBackEnd t = RecordingHardware::Table();
            t.CreateHardwareTexture3D = [](GFXDevice &device, GFXHandle &handle, uint32_t, uint32_t, uint32_t,
                                           uint32_t, uint32_t, uint8_t, uint32_t, void const *, uint32_t,
                                           GFXHandle &, GFXHandle &, uint32_t) {
                handle = RecordingHardware::hNext++;
                device.AddHardwareObject(GFXDevice::kHardwareTextures3D, handle);
                return true;
            };
            t.DestroyHardwareTexture3D = [](GFXDevice &device, GFXHandle &handle, GFXHandle &, GFXHandle &) {
                device.RemoveHardwareObject(GFXDevice::kHardwareTextures3D, handle);
                handle = 0;
            };
            return t;
        }();
        return table;
    }

    void SetUp() override
    {
        BufferFixture::SetUp();
        Current() = this;
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &Hardware());
        static Ctx::BackEnd const table = {nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, Record};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, &Programs());
        device->UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        SetTextureCaps();
        GFXDeviceCaps &caps = device->GetCaps();
        caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.fixedFunction = 1;
        caps.maxTextureUnits = 8;
        caps.maxVertexProgramLocalParameters = 256;
        caps.rectangleTextures = 1;
        caps.maxRectangleTextureSize = 2048;
        caps.volumeTextures = 1;
        caps.maxFragmentProgramAluInstructions = 1024;
        caps.maxFragmentProgramTexInstructions = 64;
        caps.apiVersion = 20;
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
    }
    void TearDown() override
    {
        for (GFXTexture *t : aTextures)
            t->Release();
        aTextures.clear();
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        device->DestroyLinkedPrograms();
        device->DestroyVertexPrograms();
        device->DestroyFragmentPrograms();
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        device->UseProgramsOfDriver(GFXDevice::kDriverNone);
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Current() = nullptr;
        BufferFixture::TearDown();
    }

    // A texture of the size without texels, released after the test; sides
    // that are not powers of two make a rectangle texture.
    GFXTexture *Texture(uint16_t width, uint16_t height, uint16_t depth = 1)
    {
        GFXTexture *t = nullptr;
        EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
        EXPECT_TRUE(t->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, width, height,
                                        depth, nullptr, 1, 0));
        aTextures.push_back(t);
        return t;
    }

    GFXHandle VertexProgram(uint64_t id) const { return device->GetSpecialVertexProgramDeviceID(id); }
    GFXHandle FragmentProgram(uint64_t id) const { return device->GetSpecialFragmentProgramDeviceID(id); }

    Ctx *context = nullptr;
    std::vector<SfxDraw> aDraws;
    std::vector<GFXTexture *> aTextures;
};

// A constant of the context's store against four values, each within a
// relative 1e-6 (exact for the values written as they are).
inline ::testing::AssertionResult SfxConstantIs(Ctx::ProgramConstant const &c, float x, float y, float z,
                                                float w)
{
    float const e[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i)
        if (std::fabs(c.aValues[i] - e[i]) > 1e-6f * std::max(1.0f, std::fabs(e[i])))
            return ::testing::AssertionFailure()
                   << "(" << c.aValues[0] << ", " << c.aValues[1] << ", " << c.aValues[2] << ", "
                   << c.aValues[3] << ") is not (" << x << ", " << y << ", " << z << ", " << w << ")";
    return ::testing::AssertionSuccess();
}

} // namespace Tovarin::EngineCore::SfxTest
