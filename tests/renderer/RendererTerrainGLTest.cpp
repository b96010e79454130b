// The terrain and its grass drawn through the renderer on OpenGL (Mesa under
// the test's X server), read back as pixels.
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/renderer/RendererTerrainSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

constexpr uint16_t kTerrainGLWidth = 64;
constexpr uint16_t kTerrainGLHeight = 48;
constexpr uint32_t kTerrainGLBackground = 0xFF00FFFFu;

// One chunk 32 units wide of 8 cells, its heights and normals from a
// function of x, under a camera 30 units above its centre looking straight
// down, so that the left of the picture is low x and its middle is the
// chunk's centre.
class RendererTerrainGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kTerrainGLWidth, kTerrainGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        pRenderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(pScene, String("TerrainGL")), nullptr);
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(kTerrainGLBackground));
        pCamera = pScene->CreateObject(Object::kTypeCamera);
        pCamera->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kHalfPi, Transform::kSpaceGlobal);
        pCamera->GetTransform().SetTranslation(Vector3(16.0f, 30.0f, 16.0f), Transform::kSpaceGlobal);
        pScene->SetActiveCamera(pCamera);
        ASSERT_TRUE(pScene->CreateTerrain());
        pTerrain = pScene->GetTerrain();
        pTerrain->SetMaterialEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetMaterialAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetMaterialDiffuse(GFXColor().SetR8G8B8A8(0xC0C0C0FFu));
        pTerrain->SetMaterialSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
        pTerrain->SetDynamicLightingReceiver(true);
        pTerrain->SetChunkSize(8);
    }
    void TearDown() override
    {
        pRenderer.reset();
        if (pScene != nullptr)
            pScene->Release();
        for (GFXTexture *t : aTextures)
            t->Release();
        KernelFixture::TearDown();
    }

    // The chunk, with heights h(x) and the normals of that profile.
    void BuildChunk(std::function<float(float)> const &h)
    {
        uint32_t index = 0;
        ASSERT_TRUE(pTerrain->AddChunk(index));
        TerrainGeometryMap &map = *pTerrain->GetChunkGeometryMapAt(index);
        ASSERT_TRUE(map.SetSize(9));
        map.SetUnitSize(4);
        for (uint8_t b = 0; b < 9; ++b) {
            float const x = 4.0f * float(b);
            float const slope = (h(x + 0.01f) - h(x - 0.01f)) / 0.02f;
            Vector3 normal(-slope, 1.0f, 0.0f);
            normal.Normalize();
            for (uint8_t a = 0; a < 9; ++a) {
                map.SetHeight(a, b, h(x));
                map.SetNormal(a, b, normal);
            }
        }
        pTerrain->SetChunkBoundingBoxAt(index, Box(Vector3(0, 0, 0), Vector3(32, 0, 32)));
        pTerrain->UpdateChunkBoundingBoxAt(index);
        pTerrain->SetChunkPositionAt(index, Vector3(16.0f, 0.0f, 16.0f));
        ASSERT_TRUE(pTerrain->RebuildChunkTree());
    }

    // A white directional light shining towards -x and down.
    void AddLight()
    {
        Object *light = TerrainRenderTest::AddWhiteTerrainLight(pScene);
        light->GetTransform().Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kHalfPi, Transform::kSpaceGlobal);
        light->GetTransform().Rotate(Vector3(0.0f, 0.0f, 1.0f), Math::kPi / 4.0f, Transform::kSpaceGlobal);
    }

    // Two frames (the first builds the chunk meshes); the pixels of the
    // second.
    void DrawFrames()
    {
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(pRenderer->Draw(pScene, true));
            device->Flush(true);
        }
    }
    uint32_t Pixel(uint16_t x, uint16_t y)
    {
        return DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, y);
    }
    static int Brightness(uint32_t rgba)
    {
        return int(rgba >> 24) + int((rgba >> 16) & 0xFF) + int((rgba >> 8) & 0xFF);
    }

    // A texture of texels given left to right in one row (0xRRGGBBAA).
    GFXTexture *Row(std::vector<uint32_t> const &texels)
    {
        aTextures.push_back(DeviceTest::RowTexture(texels));
        return aTextures.back();
    }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> pRenderer;
    Scene *pScene = nullptr;
    Object *pCamera = nullptr;
    Terrain *pTerrain = nullptr;
    std::vector<GFXTexture *> aTextures;
};

} // namespace

// A ridge along x = 16: its +x face turns towards the light and is lit
// brighter than its -x face; a flat terrain lit from the same light is
// even across the picture and between the two.
TEST_F(RendererTerrainGL, TheTerrainShowsItsHeightsUnderTheLight)
{
    BuildChunk([](float x) { return 8.0f - 0.5f * Math::Abs(x - 16.0f); });
    AddLight();
    DrawFrames();
    uint32_t const away = Pixel(24, 24);
    uint32_t const towards = Pixel(40, 24);
    EXPECT_NE(away, kTerrainGLBackground);
    EXPECT_NE(towards, kTerrainGLBackground);
    // N.L is 0.32 on the far face and 0.95 on the near one: at least a
    // quarter of the full range apart.
    EXPECT_GT(Brightness(towards), Brightness(away) + 190) << std::hex << away << " " << towards;
}

TEST_F(RendererTerrainGL, AFlatTerrainIsEvenlyLit)
{
    BuildChunk([](float) { return 2.0f; });
    AddLight();
    DrawFrames();
    uint32_t const left = Pixel(24, 24);
    uint32_t const right = Pixel(40, 24);
    EXPECT_NE(left, kTerrainGLBackground);
    EXPECT_TRUE(DeviceTest::ColorNear(left, right)) << std::hex << left << " " << right;
    // N.L = 0.71 on the flat ground.
    EXPECT_GT(Brightness(left), 0);
}

// A grass tuft lying flat over the flat terrain, its texture see-through on
// its left half: the left shows the terrain as drawn without grass, the
// right the opaque texel times the tuft's colour.
TEST_F(RendererTerrainGL, AlphaTestedGrassOverTheTerrain)
{
    constexpr uint32_t kSeeThrough = 0x00FF0040u;
    constexpr uint32_t kOpaque = 0x4080C0FFu;
    BuildChunk([](float) { return 2.0f; });
    AddLight();
    DrawFrames();
    uint32_t const bare = Pixel(24, 24);
    ASSERT_NE(bare, kTerrainGLBackground);

    uint32_t layer = 0;
    ASSERT_TRUE(pTerrain->AddVegetationLayer(layer));
    pTerrain->SetVegetationLayerTypeAt(layer, 0);
    pTerrain->SetVegetationLayerGrassTextureAt(layer, Row({kSeeThrough, kOpaque}));
    pTerrain->SetVegetationLayerGrassAlphaRefAt(layer, 0.5f);
    pTerrain->SetVegetationLayerGrassTextureFilteringModeAt(layer, 3);
    pTerrain->SetVegetationLayerGrassSizeAt(layer, Vector2(20.0f, 20.0f));
    pTerrain->SetVegetationLayerGrassViewDistanceAt(layer, 500.0f);
    pTerrain->SetVegetationLayerMaxVisibleAnchors(layer, 16);
    ASSERT_TRUE(pTerrain->AddChunkVegetationLayerInfluence(0, layer));
    // Lying flat: the tuft's height runs along -z, from z = 26 to z = 6,
    // half a unit over the ground, x from 6 to 26.
    ASSERT_TRUE(pTerrain->AddChunkVegetationAnchor(0, layer, Vector3(0.0f, 2.5f, 10.0f), Vector3(1, 0, 0),
                                                   Vector3(0, 0, -1), Vector3(0, 1, 0), 1.0f,
                                                   GFXColor().SetR8G8B8A8(0xFFFFFFFFu)));
    DrawFrames();
    ASSERT_EQ(pTerrain->GetVegetationLayerVisibleAnchors(layer).GetCount(), 1u);
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(24, 24), bare)) << std::hex << Pixel(24, 24) << " " << bare;
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(40, 24), kOpaque)) << std::hex << Pixel(40, 24);
}

// An ocean under the camera reflecting a green roof that the camera itself
// cannot see: with a full Fresnel term and no reflection colour of its own
// the water shows the roof's green, taken from the reflection texture the
// reflection pass filled.
TEST_F(RendererTerrainGL, TheOceanShowsItsReflection)
{
    constexpr uint32_t kRoof = 0x20C040FFu;
    device->EnableVertexPrograms(true);
    device->EnableFragmentPrograms(true);
    ASSERT_TRUE(device->UseVertexPrograms() && device->UseFragmentPrograms());
    Object *roof = TerrainRenderTest::AddEmissiveBox(pScene, Vector3(800.0f, 2.0f, 800.0f),
                                                     Vector3(16.0f, 60.0f, 16.0f), kRoof, true, false);
    ASSERT_NE(roof, nullptr);

    // The roof as the camera sees it looking up: what the reflection pass
    // draws into the reflection texture.
    Transform &eye = pCamera->GetTransform();
    eye.Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kPi, Transform::kSpaceGlobal);
    eye.SetTranslation(Vector3(16.0f, 30.0f, 16.0f), Transform::kSpaceGlobal);
    DrawFrames();
    uint32_t const seen = Pixel(32, 24);
    ASSERT_NE(seen, kTerrainGLBackground);
    eye.Rotate(Vector3(1.0f, 0.0f, 0.0f), Math::kPi, Transform::kSpaceGlobal);
    eye.SetTranslation(Vector3(16.0f, 30.0f, 16.0f), Transform::kSpaceGlobal);

    ASSERT_TRUE(pScene->CreateOcean(64, 4.0f, 64.0f));
    ASSERT_NE(pScene->GetOceanReflector(), nullptr);
    pScene->SetOceanFoamMap(Row({0xFFFFFF00u}));
    pScene->SetOceanReflectionColor(GFXColor().SetR8G8B8A8(0x00000000u));
    pScene->SetOceanFresnelPower(1.0f);
    pScene->SetOceanFresnelBias(1.0f);
    pScene->SetOceanReflectionNoiseScale(0.0f);
    pScene->SetOceanRefractionNoiseScale(0.0f);
    DrawFrames();
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(32, 24), seen, 8)) << std::hex << Pixel(32, 24) << " " << seen;
    EXPECT_TRUE(DeviceTest::ColorNear(Pixel(20, 30), seen, 8)) << std::hex << Pixel(20, 30) << " " << seen;
}

// The ocean reads the frame's depth copy when it attenuates by depth or
// refracts the frame buffer, and refracts the frame's colour copy (with
// twice the refraction noise) only in the second case; a device that cannot
// copy depth does neither; an attenuation of 1e-6 or less counts as none.
// What the pass chose shows in the constants it leaves on the context: the
// depth texture's viewport in register 6, the refraction noise in register
// 3, and in register 4 the camera's depth range terms (1 / near, and
// 1 / (far - near)) with 1 / attenuation, or 9999 without attenuation.
// The ocean instance is marked as drawn.
TEST_F(RendererTerrainGL, TheOceanChoosesItsDepthAndFrameBufferCopies)
{
    device->EnableVertexPrograms(true);
    device->EnableFragmentPrograms(true);
    ASSERT_TRUE(device->UseVertexPrograms() && device->UseFragmentPrograms());
    ASSERT_TRUE(pScene->CreateOcean(64, 4.0f, 64.0f));
    pScene->SetOceanRefractionNoiseScale(0.25f);
    pCamera->GetCameraAttributes()->SetClipMin(0.5f);
    pCamera->GetCameraAttributes()->SetClipMax(200.5f);
    static double sClock;
    sClock = 0.0;
    GFXRenderable::SetTimeSource([] { return sClock; });
    uint8_t const depthEffects = device->GetCaps().depthEffects;
    ASSERT_NE(depthEffects, 0);
    ASSERT_NE(device->GetCaps().depthTextures, 0);
    struct Case
    {
        char const *sName;
        bool bDeviceCopiesDepth;
        float fAttenuation;
        bool bFramebuffer;
        bool bDepth;
        float fRefractionNoise;
    } const cases[] = {
        {"depth attenuation", true, 0.5f, false, true, 0.25f},
        {"frame-buffer refraction", true, 0.0f, true, true, 0.5f},
        {"both", true, 0.5f, true, true, 0.5f},
        {"neither", true, 0.0f, false, false, 0.25f},
        {"an attenuation of 1e-6", true, 0.000001f, false, false, 0.25f},
        {"a device without depth copies", false, 0.5f, true, false, 0.25f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->GetCaps().depthEffects = c.bDeviceCopiesDepth ? depthEffects : 0;
        pScene->SetOceanDepthAttenuationFactor(c.fAttenuation);
        pScene->SetOceanUseFramebufferForRefraction(c.bFramebuffer);
        GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
        ASSERT_NE(context, nullptr);
        context->SetFragmentProgramConstant(3, 8, -1.0f, -1.0f, -1.0f, -1.0f);
        context->SetFragmentProgramConstant(6, 11, -1.0f, -1.0f, -1.0f, -1.0f);
        context->SetFragmentProgramConstant(4, 9, -1.0f, -1.0f, -1.0f, -1.0f);
        sClock += 5.0;
        ASSERT_TRUE(pRenderer->Draw(pScene, true));
        EXPECT_EQ(context->GetFragmentProgramConstant(3).aValues[1], c.fRefractionNoise);
        EXPECT_EQ(context->GetFragmentProgramConstant(6).aValues[2], c.bDepth ? 1.0f : -1.0f);
        float const *range = context->GetFragmentProgramConstant(4).aValues;
        EXPECT_FLOAT_EQ(range[0], 2.0f);
        EXPECT_FLOAT_EQ(range[2], 0.005f);
        EXPECT_FLOAT_EQ(range[3], c.fAttenuation > 0.000001f ? 1.0f / c.fAttenuation : 9999.0f);
        EXPECT_EQ(pScene->GetOceanMeshInstance()->GetLastRenderingTimeDelta(), 0.0f);
    }
    device->GetCaps().depthEffects = depthEffects;
    GFXRenderable::SetTimeSource(nullptr);
}

} // namespace Tovarin::EngineCore
