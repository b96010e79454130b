#include "DeviceTestSupport.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kShadowGLWidth = 64;
constexpr uint16_t kShadowGLHeight = 48;
constexpr uint16_t kShadowGLMapSize = 64;

// A ground plane (z = 0, the whole view) under a caster covering its left
// half at z = 0.5, a directional light shining down -z and a camera looking
// straight down with identity matrices. The light's orthographic projection
// maps the caster to depth 0.25 and the ground to 0.5.
class ShadowGLFixture : public KernelTest::KernelFixture
{
protected:
    static constexpr uint32_t kFrame = 0xC08040FFu;
    static constexpr uint32_t kAmbient = 0x808080FFu;

    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kShadowGLWidth, kShadowGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        ground = Quad(-1.0f, 1.0f, 0.0f);
        caster = Quad(-1.0f, 0.0f, 0.5f);
        ASSERT_TRUE(ground != nullptr && caster != nullptr);
        ASSERT_TRUE(GFXMaterial::Create(&material));
        material->SetDoubleSided(true);
        identity.SetIdentity();
        lightView.SetIdentity();
        lightProjection.SetIdentity();
        lightProjection.SetAt(2, 2, -1.0f);
    }
    void TearDown() override
    {
        for (uint8_t i = 0; i < GFXDevice::kShadowCount; ++i)
            device->SetShadowDepthTexture(i, nullptr);
        device->SetVertexSource(nullptr);
        device->SetMaterial(nullptr);
        device->EnableFog(false);
        device->EnableDistanceFog(false);
        for (GFXTexture *t : aMaps)
            t->Release();
        if (material != nullptr)
            material->Release();
        for (GFXVertexBuffer *b : {ground, caster})
            if (b != nullptr)
                b->Release();
        KernelFixture::TearDown();
    }
    // A quad from x0 to x1 across the whole height, facing +z; its depth
    // runs from z at x0 to z1 at x1 (z when not given).
    static GFXVertexBuffer *Quad(float x0, float x1, float z, float z1 = kQuadFlat)
    {
        GFXVertexBuffer *quad = nullptr;
        if (!GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 6, &quad))
            return nullptr;
        float const corners[6][2] = {{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}};
        quad->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        if (z1 == kQuadFlat)
            z1 = z;
        for (uint32_t i = 0; i < 6; ++i) {
            quad->SetPosition(i, corners[i][0], corners[i][1], corners[i][0] == x0 ? z : z1);
            quad->SetNormal(i, 0.0f, 0.0f, 1.0f);
        }
        quad->Unlock();
        return quad;
    }
    static constexpr float kQuadFlat = -1000.0f;

    // The caster drawn into a new depth map from the light, through the
    // given projection (the fixture's when not given).
    GFXTexture *RenderMap(GFXVertexBuffer *drawn = nullptr, Matrix44 const *projection = nullptr)
    {
        GFXTexture *map = nullptr;
        EXPECT_TRUE(GFXTexture::CreateEmpty(&map));
        aMaps.push_back(map);
        EXPECT_TRUE(map->CreateDepth24(kShadowGLMapSize, kShadowGLMapSize, 1, GFXTexture::kUsageRenderTarget,
                                       0, GFXColor().SetR8G8B8A8(0xFFFFFFFFu)));
        GFXHandle handle = 0;
        EXPECT_TRUE(device->CreateRenderToTextureObject(nullptr, map, nullptr, handle));
        EXPECT_TRUE(device->EnableRenderToTexture(handle));
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        device->SetColorBufferAcces(false);
        device->SetDepthBufferAcces(true, true);
        device->Clear(false, true, true, true);
        device->SetViewMatrix(lightView, nullptr);
        device->SetProjMatrix(projection != nullptr ? *projection : lightProjection);
        device->SetModelMatrix(identity, nullptr);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
        device->SetVertexSource(drawn != nullptr ? drawn : caster);
        device->SetMaterial(material);
        device->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
        EXPECT_TRUE(device->DisableRenderToTexture());
        device->DestroyRenderToTextureObject(handle);
        device->SetColorBufferAcces(true);
        return map;
    }
    // A scene begun over the frame colour and the receiver's shadow pass
    // drawn into it under a light shining down -z, as the shadow manager
    // sets it up; false when the scene or the pass cannot begin.
    bool DrawReceiver(GFXVertexBuffer *receiver, bool programs, uint8_t pcf)
    {
        device->SetClearColor(GFXColor().SetR8G8B8A8(kFrame));
        if (!device->BeginScene(true, true, false))
            return false;
        device->SetUseVertexPrograms(programs);
        device->SetUseFragmentPrograms(programs);
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        device->SetModelMatrix(identity, nullptr);
        device->EnableFog(true);
        device->EnableDistanceFog(true);
        device->SetFogDensity(0.001f, 0.0f, 100.0f);
        device->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        device->SetShadowAmbient(GFXColor().SetR8G8B8A8(kAmbient));
        device->SetShadowFadeDistance(1000.0f);
        device->SetShadowClipDistance(2000.0f);
        device->SetShadowPCFSamples(pcf);
        device->SetShadowPCFScale(0.5f);
        if (!device->DrawShadowBegin(false, nullptr))
            return false;
        device->SetColorBufferAcces(true, true, true, true);
        device->SetDepthBufferAcces(true, false);
        device->SetVertexSource(receiver);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
        Vector3 const direction(0.0f, 0.0f, -1.0f);
        EXPECT_TRUE(device->DrawShadow(false, &direction, nullptr, -1.0f, 0.002f, false));
        EXPECT_TRUE(device->DrawShadowEnd());
        device->Flush(true);
        return true;
    }

    // Object space of the ground into map space: the light's view and
    // projection, biased from -1..1 into 0..1, transposed into planes.
    Matrix44 ShadowMatrix(Matrix44 const *projection = nullptr) const
    {
        Matrix44 bias;
        bias.SetIdentity();
        for (uint8_t r = 0; r < 3; ++r) {
            bias.SetAt(r, r, 0.5f);
            bias.SetAt(r, 3, 0.5f);
        }
        Matrix44 m = bias * (projection != nullptr ? *projection : lightProjection) * lightView * identity;
        return m.Transpose();
    }

    GFXDevice *device = nullptr;
    GFXVertexBuffer *ground = nullptr;
    GFXVertexBuffer *caster = nullptr;
    GFXMaterial *material = nullptr;
    std::vector<GFXTexture *> aMaps;
    Matrix44 identity, lightView, lightProjection;
};

} // namespace

// The receiver pass over the frame: a pixel under the caster becomes the
// frame times the shadow ambient colour, a lit pixel keeps the frame; with
// the texture stages, with one map single-tap and filtered, and with four
// cascades single-tap and filtered.
TEST_F(ShadowGLFixture, ShadowedPixelsTakeTheAmbientAndLitPixelsKeepTheFrame)
{
    GFXDeviceCaps &caps = device->GetCaps();
    if (!caps.fragmentPrograms || !caps.vertexPrograms)
        GTEST_SKIP() << "the OpenGL driver has no programs";
    // The report keeps depth comparison for the vendors it knows; Mesa has
    // it too (GL_ARB_shadow).
    caps.shadowCompare = 1;
    struct Case
    {
        char const *sName;
        bool bPrograms;
        uint32_t iMaps;
        uint8_t iPCF;
    } const cases[] = {
        {"texture stages", false, 1, 0}, {"one map, single tap", true, 1, 0},
        {"one map, 4 taps", true, 1, 4}, {"one map, 8 taps", true, 1, 8},
        {"four cascades", true, 4, 0},   {"four cascades, 8 taps", true, 4, 8},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        for (uint8_t i = 0; i < GFXDevice::kShadowCount; ++i) {
            device->SetShadowDepthTexture(i, i < c.iMaps ? RenderMap() : nullptr);
            device->SetShadowMatrix(i, ShadowMatrix());
            device->SetShadowSplitDistance(i, 10.0f * float(i + 1));
        }
        ASSERT_TRUE(DrawReceiver(ground, c.bPrograms, c.iPCF));

        uint32_t const shadowed = DeviceTest::ModulatedPixel(kFrame, kAmbient);
        for (uint16_t y : {uint16_t(8), uint16_t(kShadowGLHeight / 2), uint16_t(kShadowGLHeight - 8)}) {
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), 8, y), shadowed))
                << "under the caster, row " << y;
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), kShadowGLWidth - 8, y), kFrame))
                << "lit, row " << y;
        }
        EXPECT_TRUE(device->EndScene());
    }
}

// Cascades of their own: the ground slopes away from the camera, so its
// left half lies before the first split and its right half beyond it. Map
// 0 holds a caster over the left half, map 1 (a light projection twice as
// wide) one over the right half; each shadows only the pixels of its own
// cascade, found through its own shadow matrix.
TEST_F(ShadowGLFixture, EachCascadeShadowsThroughItsOwnMap)
{
    GFXDeviceCaps &caps = device->GetCaps();
    if (!caps.fragmentPrograms || !caps.vertexPrograms)
        GTEST_SKIP() << "the OpenGL driver has no programs";
    caps.shadowCompare = 1;
    // Distance in front of the camera 0.4 (x + 1): 0 at the left edge, 0.8
    // at the right one.
    GFXVertexBuffer *slope = Quad(-1.0f, 1.0f, 0.0f, -0.8f);
    GFXVertexBuffer *nearCaster = Quad(-0.9f, -0.5f, 0.5f);
    GFXVertexBuffer *farCaster = Quad(0.5f, 0.9f, 0.5f);
    GFXVertexBuffer *nothing = Quad(5.0f, 6.0f, 0.5f);
    ASSERT_TRUE(slope != nullptr && nearCaster != nullptr && farCaster != nullptr && nothing != nullptr);
    Matrix44 wide = lightProjection;
    wide.SetAt(0, 0, 0.5f);
    wide.SetAt(1, 1, 0.5f);
    struct Case
    {
        char const *sName;
        uint32_t iMaps;
        uint8_t iPCF;
    } const cases[] = {{"two cascades", 2, 0}, {"four cascades, 8 taps", 4, 8}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        GFXVertexBuffer *casters[GFXDevice::kShadowCount] = {nearCaster, farCaster, nothing, nothing};
        Matrix44 const *projections[GFXDevice::kShadowCount] = {&lightProjection, &wide, &wide, &wide};
        for (uint8_t i = 0; i < GFXDevice::kShadowCount; ++i) {
            device->SetShadowDepthTexture(i, i < c.iMaps ? RenderMap(casters[i], projections[i]) : nullptr);
            device->SetShadowMatrix(i, ShadowMatrix(projections[i]));
            // The first split at distance 0.4 (x = 0), the others far away.
            device->SetShadowSplitDistance(i, i == 0 ? 0.4f : 1000.0f);
        }
        ASSERT_TRUE(DrawReceiver(slope, true, c.iPCF));

        uint32_t const shadowed = DeviceTest::ModulatedPixel(kFrame, kAmbient);
        // Window columns of x = -0.7, -0.2, 0.2 and 0.7.
        struct Probe
        {
            char const *sWhere;
            uint16_t iColumn;
            uint32_t iExpected;
        } const probes[] = {{"near cascade, under its caster", 10, shadowed},
                            {"near cascade, beside its caster", 26, kFrame},
                            {"far cascade, beside its caster", 38, kFrame},
                            {"far cascade, under its caster", 54, shadowed}};
        for (Probe const &p : probes)
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), p.iColumn, kShadowGLHeight / 2),
                p.iExpected))
                << p.sWhere;
        EXPECT_TRUE(device->EndScene());
    }
    for (GFXVertexBuffer *b : {slope, nearCaster, farCaster, nothing})
        b->Release();
}
