#pragma once

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "tests/graphics/resources/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DrawTest {

using Ctx = GFXDeviceContext;
using VB = GFXVertexBuffer;

// What the device handed the back end at one submission.
struct DrawPass
{
    // The pass lights by name, directional, then point, then
    // attenuation-only lights.
    std::string sLights;
    bool bAdditive;
    uint32_t aWords[Ctx::kStateWordCount];
    uint32_t iDirLights, iPntLights;
    std::vector<Vector3> aLightVectors;
    GFXMaterial *pMaterial;
    uint8_t iEffectType;
    uint32_t iTexGen0, iTexGen1;
    uint32_t aWrap0[2];
    Matrix44 aTexGenPlanes[2];
    uint32_t iInstances;
    Matrix44 oModel;
    // The first stages whole, the bound fragment program and the first
    // fragment program constants.
    Ctx::Stage aStages[2];
    GFXHandle iFragmentProgram;
    Ctx::ProgramConstant aFragmentConstants[16];

    uint32_t Word(Ctx::StateWord w) const { return aWords[w]; }
    float Float(Ctx::StateWord w) const
    {
        float f;
        std::memcpy(&f, &aWords[w], sizeof(f));
        return f;
    }
};

// The kernel's device on the null back end, with the recording hardware
// table and a context table that records every submission of a pass, and
// with its draws sent as the OpenGL back end sends them. A triangle of
// positions and normals and a white material are current.
class DrawFixture : public BufferTest::BufferFixture
{
protected:
    static DrawFixture *&Current()
    {
        static DrawFixture *fixture = nullptr;
        return fixture;
    }
    static void Record(Ctx &context)
    {
        DrawFixture &f = *Current();
        GFXDevice &d = *f.device;
        DrawPass p{};
        for (uint32_t kind = 0; kind < GFXDevice::kLightKindCount; ++kind) {
            Array<GFXLight *> const &lights = d.GetPassLights(kind);
            for (uint32_t i = 0; i < lights.GetCount(); ++i)
                p.sLights += f.Name(lights[i]);
        }
        p.bAdditive = d.IsAdditivePass();
        for (uint32_t w = 0; w < Ctx::kStateWordCount; ++w)
            p.aWords[w] = context.GetAppliedState(Ctx::StateWord(w));
        p.iDirLights = context.GetDirLights().GetCount();
        p.iPntLights = context.GetPntLights().GetCount();
        for (uint32_t i = 0; i < p.iDirLights; ++i)
            p.aLightVectors.push_back(context.GetDirLights()[i].vDirection);
        for (uint32_t i = 0; i < p.iPntLights; ++i)
            p.aLightVectors.push_back(context.GetPntLights()[i].vPosition);
        p.pMaterial = d.GetMaterial();
        p.iEffectType = p.pMaterial != nullptr ? p.pMaterial->GetTextureEffectType() : 0;
        p.iTexGen0 = context.GetStage(0).aValues[Ctx::kStageTexCoordGeneration];
        p.iTexGen1 = context.GetStage(1).aValues[Ctx::kStageTexCoordGeneration];
        p.aWrap0[0] = context.GetStage(0).aValues[Ctx::kStageWrapU];
        p.aWrap0[1] = context.GetStage(0).aValues[Ctx::kStageWrapV];
        p.aTexGenPlanes[0] = context.GetStage(0).oTexGenPlanes;
        p.aTexGenPlanes[1] = context.GetStage(1).oTexGenPlanes;
        p.iInstances = context.GetInstanceCount();
        d.GetModelMatrix(p.oModel);
        p.aStages[0] = context.GetStage(0);
        p.aStages[1] = context.GetStage(1);
        p.iFragmentProgram = context.GetBoundFragmentProgram();
        for (uint32_t r = 0; r < 16; ++r)
            p.aFragmentConstants[r] = context.GetFragmentProgramConstant(r);
        f.aPasses.push_back(p);
        if (f.bForgetPrograms) {
            // The next pass asks the program cache to create its programs
            // again, so that a failure can depend on that pass.
            d.DestroyVertexPrograms();
            d.DestroyFragmentPrograms();
        }
    }
    static void RecordArrays(Ctx &context, uint32_t, uint32_t, uint32_t) { Record(context); }
    static void RecordIndexed(Ctx &context, uint32_t, uint32_t, uint32_t, uint8_t, GFXHandle, uint32_t,
                              uint32_t)
    {
        Record(context);
    }

    void SetUp() override
    {
        BufferFixture::SetUp();
        Current() = this;
        static Ctx::BackEnd const table = {nullptr, nullptr,       nullptr, nullptr,
                                           nullptr, RecordIndexed, nullptr, RecordArrays};
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
        device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.minLineWidth = 1.0f;
        caps.maxLineWidth = 8.0f;
        caps.fragmentPrograms = 1;
        caps.fixedFunction = 1;
        caps.textureEnvCombine = 1;
        ASSERT_TRUE(VB::Create(VB::kFormatPNT, VB::kUsageStatic, 0, 3, &source));
        ASSERT_TRUE(GFXMaterial::Create(&material));
        material->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        device->SetVertexSource(source);
        device->SetMaterial(material);
        device->SetDepthBufferAcces(true, true);
    }
    void TearDown() override
    {
        device->RemoveAllLights();
        device->RemoveAllProjectors();
        device->EnableProjectors(false);
        device->SetVertexSource(nullptr);
        device->SetColorSource(nullptr);
        device->SetMaterial(nullptr);
        device->ResetMaterialOverrides();
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        device->UseProgramsOfDriver(GFXDevice::kDriverNone);
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        Ctx::SetBackEnd(GFXDevice::kDriverOpenGL, nullptr);
        if (material != nullptr)
            material->Release();
        if (source != nullptr)
            source->Release();
        Current() = nullptr;
        BufferFixture::TearDown();
    }

    // Queues lights described one letter each: D directional, P point, A
    // attenuation-only, S strongly attenuated point, T strongly attenuated
    // attenuation-only, V point forced per vertex. They are named a, b,
    // c... in that order.
    void Queue(std::string const &kinds)
    {
        for (char k : kinds) {
            GFXLight &light = aLights.emplace_back();
            light.oColor = GFXColor().SetR8G8B8A8(0x404040FFu);
            light.fInverseRange = 0.1f;
            switch (k) {
            case 'D':
                light.iType = GFXLight::kTypeDirectional;
                light.vPosition = Vector3(0.0f, 0.0f, -1.0f);
                break;
            case 'A':
                light.iFlags = GFXLight::kFlagAttenuationOnly;
                break;
            case 'S':
                light.iFlags = GFXLight::kFlagStrongAttenuation;
                break;
            case 'T':
                light.iFlags = GFXLight::kFlagAttenuationOnly | GFXLight::kFlagStrongAttenuation;
                break;
            case 'V':
                light.iFlags = GFXLight::kFlagForcePerVertex;
                break;
            default:
                break;
            }
            device->AddLight(&light);
        }
    }
    char Name(GFXLight const *light) const
    {
        for (size_t i = 0; i < aLights.size(); ++i)
            if (&aLights[i] == light)
                return char('a' + i);
        return '?';
    }
    std::vector<std::string> PassLights() const
    {
        std::vector<std::string> lights;
        for (DrawPass const &p : aPasses)
            lights.push_back(p.sLights);
        return lights;
    }
    // Per-pixel lighting for the material and the device, or neither.
    void PerPixel(bool on)
    {
        device->SetUseFragmentPrograms(on);
        device->EnablePerPixelLighting(on);
        material->SetUsePerPixelDynLighting(on);
    }
    bool Draw(float opacity = 1.0f, float depthBias = 0.0f, bool wireframe = false, bool invert = false)
    {
        return device->Draw(wireframe, invert, false, opacity, depthBias, 1.0f);
    }

    Ctx *context = nullptr;
    VB *source = nullptr;
    GFXMaterial *material = nullptr;
    std::deque<GFXLight> aLights;
    std::vector<DrawPass> aPasses;
    bool bForgetPrograms = false;
};

} // namespace Tovarin::EngineCore::DrawTest
