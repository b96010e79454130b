#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"

#include "tests/renderer/ShadowSourceFill.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kShadowPassesGLWidth = 64;
constexpr uint16_t kShadowPassesGLHeight = 48;

// A ground plane (z = 0, the whole view) and a box over its left half
// (z from 0.3 to 0.7) on the kernel's OpenGL device, a camera looking
// straight down with identity matrices, and one directional source shining
// down -z filled in by hand: the light's orthographic projection turns z
// around, so the box is nearer the light than the ground.
class ShadowPassesGLFixture : public KernelTest::KernelFixture
{
protected:
    static constexpr uint32_t kFrame = 0xC08040FFu;
    static constexpr uint32_t kAmbient = 0x808080FFu;

    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kShadowPassesGLWidth, kShadowPassesGLHeight, false, false, 0, false,
                                 nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        // A hardware context (Mesa's llvmpipe under a display) gets depth
        // comparison from its extension list; the software renderer's
        // feature set leaves it off, so it is forced there to reach the
        // passes.
        if (device->GetCaps().hardwareRendering) {
            EXPECT_EQ(device->GetCaps().shadowCompare, 1) << "the driver lists GL_ARB_shadow";
        }
        device->GetCaps().shadowCompare = 1;
        renderer = std::make_unique<Renderer>(device);
        manager = renderer->GetShadowManager();
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(Memory::New(scene, String("Shadows")), nullptr);
        identity.SetIdentity();

        GFXMaterial *casting = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&casting));
        casting->SetDynLightingShadowCaster(true);
        aMaterials.push_back(casting);
        GFXMaterial *plain = nullptr;
        ASSERT_TRUE(GFXMaterial::Create(&plain));
        aMaterials.push_back(plain);
        ground = AddObject(Box(Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f)), plain);
        box = AddObject(Box(Vector3(-0.9f, -0.9f, 0.3f), Vector3(-0.1f, 0.9f, 0.7f)), casting);
    }
    void TearDown() override
    {
        manager = nullptr;
        renderer.reset();
        if (scene != nullptr)
            scene->Release();
        for (GFXMesh *mesh : aMeshes)
            mesh->Release();
        for (GFXMaterial *material : aMaterials)
            material->Release();
        KernelFixture::TearDown();
    }

    // A shape object of a box mesh (a flat box is a quad facing +z).
    Object *AddObject(Box const &extent, GFXMaterial *material)
    {
        auto *mesh = static_cast<GFXMesh *>(
            kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
        EXPECT_NE(mesh, nullptr);
        aMeshes.push_back(mesh);
        Vector3 const lo = extent.GetMin(), hi = extent.GetMax();
        std::vector<Vector3> corners;
        std::vector<Vector3> normals;
        auto face = [&](Vector3 const &a, Vector3 const &b, Vector3 const &c, Vector3 const &d, Vector3 n) {
            for (Vector3 const &p : {a, b, c, a, c, d}) {
                corners.push_back(p);
                normals.push_back(n);
            }
        };
        face(Vector3(lo.x, lo.y, hi.z), Vector3(hi.x, lo.y, hi.z), Vector3(hi.x, hi.y, hi.z),
             Vector3(lo.x, hi.y, hi.z), Vector3(0, 0, 1));
        if (hi.z > lo.z) {
            face(Vector3(lo.x, hi.y, lo.z), Vector3(hi.x, hi.y, lo.z), Vector3(hi.x, lo.y, lo.z),
                 Vector3(lo.x, lo.y, lo.z), Vector3(0, 0, -1));
            face(Vector3(lo.x, lo.y, lo.z), Vector3(hi.x, lo.y, lo.z), Vector3(hi.x, lo.y, hi.z),
                 Vector3(lo.x, lo.y, hi.z), Vector3(0, -1, 0));
            face(Vector3(hi.x, hi.y, lo.z), Vector3(lo.x, hi.y, lo.z), Vector3(lo.x, hi.y, hi.z),
                 Vector3(hi.x, hi.y, hi.z), Vector3(0, 1, 0));
            face(Vector3(lo.x, hi.y, lo.z), Vector3(lo.x, lo.y, lo.z), Vector3(lo.x, lo.y, hi.z),
                 Vector3(lo.x, hi.y, hi.z), Vector3(-1, 0, 0));
            face(Vector3(hi.x, lo.y, lo.z), Vector3(hi.x, hi.y, lo.z), Vector3(hi.x, hi.y, hi.z),
                 Vector3(hi.x, lo.y, hi.z), Vector3(1, 0, 0));
        }
        GFXVertexBuffer *vb = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0,
                                            uint32_t(corners.size()), &vb));
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < corners.size(); ++i) {
            vb->SetPosition(i, corners[i].x, corners[i].y, corners[i].z);
            vb->SetNormal(i, normals[i].x, normals[i].y, normals[i].z);
        }
        vb->Unlock();
        GFXMeshSubset *subset = mesh->CreateSubset();
        subset->SetVB(vb);
        vb->Release();
        subset->SetBoundingBox(extent);
        mesh->ComputeBoundingVolumes();

        Object *object = scene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        EXPECT_TRUE(object->GetShapeAttributes()->CreateMeshInstance(mesh));
        object->GetShapeAttributes()->GetMeshInstance()->SetMaterial(0, material);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        return object;
    }

    // One directional source with `maps` cascades of the same light
    // matrices, the box as its caster and the ground as its receiver.
    void FillSource(uint32_t maps) { ShadowTest::FillCascadedSource(*manager, maps, {box}, ground); }

    // One soft-shadow frame of the box over the ground with the given blur
    // pass count. Before the receivers, the frame's alpha alone is cleared:
    // its colour stays. Skips when the device cannot draw full-screen
    // passes or copy its frame.
    void DrawSoftShadowFrame(uint32_t blurPasses)
    {
        GFXDeviceCaps &caps = device->GetCaps();
        if (!caps.fragmentPrograms || !caps.vertexPrograms || !caps.framebufferObjects)
            GTEST_SKIP() << "the OpenGL driver has no programs or no render targets";
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        if (!device->DrawSfxBegin())
            GTEST_SKIP()
                << "the device's full-screen passes (DrawSfxBegin and the DrawSfx passes) draw nothing";
        device->DrawSfxEnd();
        if (device->GetCurrentRenderTarget()->GetFSFXColorCopyTexture(true) == nullptr)
            GTEST_SKIP() << "the render target gives no colour copy (GetFSFXColorCopyTexture)";

        manager->EnableSoftShadows(true);
        manager->SetShadowMapSize(64);
        manager->SetShadowCascadeCount(1);
        manager->SetShadowPCFSampleCount(0);
        manager->SetShadowScreenSpaceBlurPassCount(uint8_t(blurPasses));
        ASSERT_TRUE(manager->SetupBestShadowingMethod());
        ASSERT_TRUE(manager->IsSoftShadowsEnabled());
        ASSERT_EQ(manager->GetShadowScreenSpaceBlurPassCount(), blurPasses);
        ASSERT_TRUE(manager->CreateShadowCasterMaterial());
        manager->DestroyShadowBuffers();
        ASSERT_TRUE(manager->CreateShadowBuffer());
        FillSource(1);

        device->SetClearColor(GFXColor().SetR8G8B8A8(kFrame));
        ASSERT_TRUE(device->BeginScene(true, true, false));
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        ASSERT_TRUE(manager->PrepareSoftShadows());
        ASSERT_TRUE(manager->IsSoftShadowsEnabled()) << "the soft-shadow textures were not made";
        device->Flush(true);
        for (uint16_t x : {uint16_t(16), uint16_t(kShadowPassesGLWidth - 6)})
            EXPECT_EQ(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, kShadowPassesGLHeight / 2),
                kFrame & 0xFFFFFF00u)
                << "the alpha clear at x " << x;
        EXPECT_TRUE(manager->DrawShadowCasters(0, 0));
        device->EnableDistanceFog(true);
        device->SetFogDensity(0.001f, 0.0f, 100.0f);
        device->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        device->SetShadowAmbient(GFXColor().SetR8G8B8A8(kAmbient));
        EXPECT_TRUE(manager->DrawShadowReceivers(0));
        EXPECT_TRUE(manager->ApplySoftShadows(0.0f, 100.0f));
        device->Flush(true);
    }

    // The red channel of the frame along its middle row.
    int MiddleRowRed(uint16_t x)
    {
        return int(
            DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, kShadowPassesGLHeight / 2) >>
            24);
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> renderer;
    RendererShadowManager *manager = nullptr;
    Scene *scene = nullptr;
    Object *ground = nullptr;
    Object *box = nullptr;
    std::vector<GFXMesh *> aMeshes;
    std::vector<GFXMaterial *> aMaterials;
    Matrix44 identity;
};

} // namespace

// The casters rendered into the source's maps, then its receiver pass: a
// pixel in the box's shadow equals the frame times the shadow ambient
// colour, a lit pixel keeps the frame; with one map, with four filtered
// cascades, and with depth textures off, where the maps hold packed depth.
TEST_F(ShadowPassesGLFixture, ShadowOfABoxOnTheGround)
{
    GFXDeviceCaps &caps = device->GetCaps();
    if (!caps.fragmentPrograms || !caps.vertexPrograms || !caps.framebufferObjects)
        GTEST_SKIP() << "the OpenGL driver has no programs or no render targets";
    struct Case
    {
        char const *sName;
        uint32_t iMaps;
        uint8_t iPCF;
        bool bDepthTextures;
    } const cases[] = {
        {"one map", 1, 0, true},
        {"four cascades, 8 taps", 4, 8, true},
        {"packed map", 1, 0, false},
        {"packed map, 4 taps", 1, 4, false},
        {"four cascades of packed maps", 4, 0, false},
    };
    uint8_t const depthTextures = caps.depthTextures;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        caps.depthTextures = c.bDepthTextures ? depthTextures : 0;
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        manager->EnableSoftShadows(false);
        manager->SetShadowMapSize(64);
        manager->SetShadowCascadeCount(uint16_t(c.iMaps));
        manager->SetShadowPCFSampleCount(c.iPCF);
        ASSERT_TRUE(manager->SetupBestShadowingMethod());
        ASSERT_EQ(manager->GetShadowPCFSampleCount(), c.iPCF);
        // OpenGL keeps its cascades whatever the maps are made of.
        ASSERT_EQ(manager->GetShadowCascadeCount(), c.iMaps);
        ASSERT_TRUE(manager->CreateShadowCasterMaterial());
        manager->DestroyShadowBuffers();
        for (uint32_t m = 0; m < c.iMaps; ++m)
            ASSERT_TRUE(manager->CreateShadowBuffer());
        // Without depth textures the maps are colour textures of packed
        // depth, so the packed receiver programs are the ones drawing.
        for (uint32_t m = 0; m < c.iMaps; ++m)
            EXPECT_EQ(manager->GetShadowBuffers()[m].pColorTexture != nullptr, !c.bDepthTextures)
                << "map " << m;
        FillSource(c.iMaps);

        device->SetClearColor(GFXColor().SetR8G8B8A8(kFrame));
        ASSERT_TRUE(device->BeginScene(true, true, false));
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        for (uint8_t m = 0; m < c.iMaps; ++m)
            EXPECT_TRUE(manager->DrawShadowCasters(0, m));
        // What the shadow frame sets around its passes.
        device->EnableDistanceFog(true);
        device->SetFogDensity(0.001f, 0.0f, 100.0f);
        device->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        device->SetShadowAmbient(GFXColor().SetR8G8B8A8(kAmbient));
        EXPECT_TRUE(manager->DrawShadowReceivers(0));
        device->Flush(true);

        uint32_t const expected = DeviceTest::ModulatedPixel(kFrame, kAmbient);
        for (uint16_t y :
             {uint16_t(10), uint16_t(kShadowPassesGLHeight / 2), uint16_t(kShadowPassesGLHeight - 10)}) {
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), 10, y), expected))
                << "in the shadow, row " << y;
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), kShadowPassesGLWidth - 10, y),
                kFrame))
                << "lit, row " << y;
        }
        EXPECT_TRUE(device->EndScene());
        device->EnableDistanceFog(false);
        device->EnableFog(false);
    }
    caps.depthTextures = depthTextures;
}

// Soft shadows: the receivers gather the shadow amount in the frame's
// alpha, which is blurred and applied over the frame; across the box's edge
// the frame goes from the shadowed colour to the lit one through
// intermediate values.
TEST_F(ShadowPassesGLFixture, SoftShadowEdgesHaveIntermediateValues)
{
    DrawSoftShadowFrame(2);
    if (IsSkipped() || HasFatalFailure())
        return;
    auto red = [&](uint16_t x) { return MiddleRowRed(x); };
    int const shadowed = int(DeviceTest::ModulatedPixel(kFrame, kAmbient) >> 24);
    int const lit = int((kFrame >> 24) & 0xFF);
    // The box covers x from 3 to 29: its middle lies a blur's width from
    // either edge.
    EXPECT_NEAR(red(16), shadowed, 3) << "deep in the shadow";
    EXPECT_NEAR(red(kShadowPassesGLWidth - 6), lit, 3) << "lit";
    bool between = false;
    for (uint16_t x = 22; x <= 36; ++x)
        between = between || (red(x) > shadowed + 4 && red(x) < lit - 4);
    EXPECT_TRUE(between) << "no intermediate value across the edge";
    EXPECT_TRUE(device->EndScene());
    device->EnableDistanceFog(false);
    device->EnableFog(false);
}

// Without blur passes the shadow amounts are applied as copied: the box's
// edge (near x = 29) stays sharp, full shadow a few pixels inside it and
// fully lit a few pixels outside, crossing within the half-size copy's own
// filtering (a blur spreads it over tens of pixels).
TEST_F(ShadowPassesGLFixture, SoftShadowsWithoutBlurPassesApplyTheCopyUnblurred)
{
    DrawSoftShadowFrame(0);
    if (IsSkipped() || HasFatalFailure())
        return;
    int const shadowed = int(DeviceTest::ModulatedPixel(kFrame, kAmbient) >> 24);
    int const lit = int((kFrame >> 24) & 0xFF);
    EXPECT_NEAR(MiddleRowRed(16), shadowed, 3) << "deep in the shadow";
    EXPECT_NEAR(MiddleRowRed(25), shadowed, 3) << "just inside the edge";
    EXPECT_NEAR(MiddleRowRed(33), lit, 3) << "just outside the edge";
    EXPECT_NEAR(MiddleRowRed(kShadowPassesGLWidth - 6), lit, 3) << "lit";
    int between = 0;
    for (uint16_t x = 22; x <= 36; ++x)
        between += (MiddleRowRed(x) > shadowed + 4 && MiddleRowRed(x) < lit - 4) ? 1 : 0;
    EXPECT_LE(between, 4) << "the edge was spread as by a blur";
    EXPECT_TRUE(device->EndScene());
    device->EnableDistanceFog(false);
    device->EnableFog(false);
}
