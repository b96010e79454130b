// A shape's shadow on the terrain, drawn through the renderer's whole frame
// on OpenGL (Mesa under the test's X server) and read back as pixels: the
// terrain's chunks are shadow receivers whether or not the terrain has
// plants.
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "renderer/RendererShadowManager.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/renderer/RendererTerrainSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace Tovarin::EngineCore::RendererTerrainShadowGLTests {

constexpr uint16_t kTerrainShadowWidth = 64;
constexpr uint16_t kTerrainShadowHeight = 48;
// The ground rises gently along z, through height 0 at z = 16: seen from
// straight above, a flat ground would give the shadows an empty depth
// range.
constexpr float kTerrainShadowSlope = 0.05f;
constexpr uint32_t kTerrainShadowAmbient = 0x404040FFu;
// The fixed-function stage modulates twice: a surface shows twice its
// material's colours.
constexpr uint32_t kTerrainShadowBox = 0x102080FFu;
constexpr uint32_t kTerrainShadowBoxShown = 0x2040FFFFu;

// A chunk 32 units wide, about height 0, under a camera 30 units above its
// centre looking straight down; a sun shining down and towards -x at 45
// degrees; a blue box of side 4 floating over the middle, its bottom 8
// units above the ground. The box's shadow falls beside it: its corners
// (x from 14 to 18, y from 8 to 12) reach the ground x - y further along
// x, so the shadow covers x from 2 to 10 (z from 14 to 18), well apart
// from the box's own x from 14 to 18.
class TerrainShadowGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kTerrainShadowWidth, kTerrainShadowHeight, false, false, 0, false,
                                 nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        GFXDeviceCaps const &caps = device->GetCaps();
        if (!caps.hardwareRendering || !caps.shadowCompare || !caps.framebufferObjects ||
            !caps.fragmentPrograms)
            GTEST_SKIP() << "the OpenGL driver draws no dynamic shadows";
        device->EnableVertexPrograms(true);
        device->EnableFragmentPrograms(true);
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("TerrainShadowGL")), nullptr);
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0xFF00FFFFu));
        pScene->SetAmbientColor(GFXColor().SetR8G8B8A8(0x000000FFu));
        pScene->SetShadowAmbientColor(GFXColor().SetR8G8B8A8(kTerrainShadowAmbient));
        Object *camera = pScene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kHalfPi, Transform::kSpaceGlobal);
        camera->GetTransform().SetTranslation(Vector3(16.0f, 60.0f, 16.0f), Transform::kSpaceGlobal);
        pScene->SetActiveCamera(camera);
        camera->GetCameraAttributes()->SetClipMax(10000.0f);

        ASSERT_TRUE(pScene->CreateTerrain());
        pTerrain = pScene->GetTerrain();
        pTerrain->SetMaterialEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetMaterialAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetMaterialDiffuse(GFXColor().SetR8G8B8A8(0x808080FFu));
        pTerrain->SetMaterialSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetDynamicLightingReceiver(true);
        pTerrain->SetChunkSize(8);
        uint32_t index = 0;
        ASSERT_TRUE(pTerrain->AddChunk(index));
        TerrainGeometryMap &map = *pTerrain->GetChunkGeometryMapAt(index);
        ASSERT_TRUE(map.SetSize(9));
        map.SetUnitSize(4);
        // Element (a, b): a along z, b along x.
        Vector3 normal(0.0f, 1.0f, -kTerrainShadowSlope);
        normal.Normalize();
        for (uint8_t a = 0; a < 9; ++a)
            for (uint8_t b = 0; b < 9; ++b) {
                map.SetHeight(a, b, kTerrainShadowSlope * (4.0f * float(a) - 16.0f));
                map.SetNormal(a, b, normal);
            }
        pTerrain->SetChunkBoundingBoxAt(index, Box(Vector3(0, -1, 0), Vector3(32, 1, 32)));
        pTerrain->UpdateChunkBoundingBoxAt(index);
        pTerrain->SetChunkPositionAt(index, Vector3(16.0f, 0.0f, 16.0f));
        ASSERT_TRUE(pTerrain->RebuildChunkTree());

        Object *sun = TerrainRenderTest::AddWhiteTerrainLight(pScene);
        sun->GetLightAttributes()->ProjectShadows(true);
        sun->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kPi / 4.0f, Transform::kSpaceGlobal);
        sun->GetTransform().Rotate(Vector3(0.0f, 1.0f, 0.0f), -Math::kHalfPi, Transform::kSpaceGlobal);
        sun->GetTransform().SetTranslation(Vector3(16.0f, 40.0f, 16.0f), Transform::kSpaceGlobal);
        sun->Update(true);
        Vector3 const along = sun->GetTransform().GetDirection(Transform::kSpaceGlobal);
        EXPECT_NEAR(along.x, -0.7071f, 0.001f);
        EXPECT_NEAR(along.y, -0.7071f, 0.001f);
        EXPECT_NEAR(along.z, 0.0f, 0.001f);

        Object *box = TerrainRenderTest::AddEmissiveBox(
            pScene, Vector3(4.0f, 4.0f, 4.0f), Vector3(16.0f, 10.0f, 16.0f), kTerrainShadowBox, false, true);
        ASSERT_NE(box, nullptr);
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        KernelFixture::TearDown();
    }

    // Two frames (the first builds the chunk's mesh); the probe keeps the
    // second's matrices.
    void DrawFrames()
    {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pRenderer->Draw(pScene, true));
            device->Flush(true);
        }
        oProbe.Capture(device);
    }
    uint32_t PixelAt(float x, float y, float z)
    {
        return oProbe.PixelAt(device->GetDefaultRenderTarget(), Vector3(x, y, z), kTerrainShadowWidth,
                              kTerrainShadowHeight);
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Terrain *pTerrain = nullptr;
    DeviceTest::DrawnFrameProbe oProbe;
};

// The ground lit by the sun (N.L = 0.71, twice the diffuse 0x80: 181 or
// 0xB5 in each channel) keeps its colour on the box's lit side (x = 26),
// and in the shadow's place (x = 6) when the terrain does not receive
// shadows. When it does, hard shadows make the middle of the shadow the lit
// ground times the shadow ambient colour (0x40 of 0xFF) faded towards white
// by the shadow pass's own fog (exponential, density 0.001, 60 units from
// the camera): 181 x (0.251 x 0.942 + 0.058) = 53. Soft shadows blur that
// shadow, narrower than the blur, towards the lit ground: darker than the
// lit ground, not darker than the hard shadow. The terrain has no plants.
TEST_F(TerrainShadowGL, TheBoxCastsItsShadowOnTheTerrain)
{
    ASSERT_EQ(pTerrain->GetVegetationLayerCount(), 0u);
    RendererShadowManager *shadows = pRenderer->GetShadowManager();
    shadows->SetShadowMapSize(256);
    shadows->SetShadowCascadeCount(1);
    shadows->SetShadowPCFSampleCount(0);
    int const lit = 181;
    int const hard = 53;
    struct Case
    {
        char const *sName;
        bool bReceives;
        bool bSoft;
        int iDarkest;
        int iLightest;
    } const cases[] = {
        {"no shadow receiver", false, false, lit - 6, lit + 6},
        {"hard shadows", true, false, hard - 4, hard + 4},
        {"soft shadows", true, true, hard - 4, lit - 40},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        pTerrain->SetDynamicShadowReceiver(c.bReceives);
        shadows->EnableSoftShadows(c.bSoft);
        DrawFrames();
        EXPECT_EQ(shadows->GetShadowReceivers().GetCount(), c.bReceives ? 1u : 0u);
        EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(16.0f, 12.0f, 16.0f), kTerrainShadowBoxShown, 6))
            << "the box's top";
        EXPECT_TRUE(DeviceTest::ColorNear(PixelAt(26.0f, 0.0f, 16.0f), 0xB5B5B5FFu, 4)) << "the lit side";
        for (float z : {15.0f, 16.0f, 17.0f}) {
            uint32_t const shadow = PixelAt(6.0f, 0.0f, z);
            uint32_t const red = shadow >> 24;
            EXPECT_TRUE(DeviceTest::ColorNear(shadow, red << 24 | red << 16 | red << 8 | 0xFFu, 1))
                << std::hex << shadow << " is not grey";
            EXPECT_GE(int(red), c.iDarkest) << "z " << z;
            EXPECT_LE(int(red), c.iLightest) << "z " << z;
        }
    }
}

} // namespace Tovarin::EngineCore::RendererTerrainShadowGLTests
