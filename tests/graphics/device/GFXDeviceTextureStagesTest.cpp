#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "tests/graphics/device/StageTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;

// Stages on a device with four texture units.
class TextureStagesFixture : public DeviceTest::StageFixture
{
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        device->GetCaps().maxTextureUnits = 4;
    }
};

// (u, v) through a stage's texture matrix.
Vector2 StagesApply(Matrix44 const &m, float u, float v)
{
    Vector4 const r = m.TransformVector44(Vector4(u, v, 0.0f, 1.0f));
    return Vector2(r.x, r.y);
}

// The value a plane of the planes matrix gives a point: the planes are its
// columns, s first.
float StagesPlane(Matrix44 const &planes, uint32_t k, Vector3 const &p)
{
    float const *c = planes.m + 4 * k;
    return c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3];
}

} // namespace

// Each shape at chosen points of its period, amplitude 2 and base 0.5; a
// negative phase keeps its sign through the modulo.
TEST(WaveTest, ShapesGiveTheirValueAtThePhaseReached)
{
    struct Case
    {
        uint8_t iShape;
        float fPhase;
        float fExpected;
    } const cases[] = {
        {0, 0.3f, 2.0f * 1.0f + 0.5f},
        {1, 0.25f, 2.0f * 1.0f + 0.5f},
        {1, 0.75f, 2.0f * -1.0f + 0.5f},
        {2, 0.25f, 0.5f},
        {2, 0.75f, 0.5f},
        {2, 0.5f, 2.0f + 0.5f},
        {2, 0.0f, -2.0f + 0.5f},
        {3, 0.25f, 2.0f + 0.5f},
        {3, 0.5f, -2.0f + 0.5f},
        {4, 0.25f, 0.5f + 0.5f},
        {5, 0.25f, 1.5f + 0.5f},
        {5, -0.25f, 2.5f + 0.5f},
        {6, 0.125f,
         2.0f * std::sin(10.0f * Math::kTwoPi * 0.125f) * std::sin(Math::kTwoPi * 0.125f) *
                 std::sin(2.0f * Math::kTwoPi * 0.125f) +
             0.5f},
        {7, 0.25f, 0.5f},
    };
    for (Case const &c : cases) {
        Wave wave;
        wave.SetShapeType(Wave::ShapeType(c.iShape));
        wave.SetAmplitude(2.0f);
        wave.SetBase(0.5f);
        wave.SetPhase(c.fPhase);
        wave.SetFrequency(0.5f);
        EXPECT_NEAR(wave.Evaluate(0.0f), c.fExpected, 1e-5f)
            << "shape " << int(c.iShape) << " at " << c.fPhase;
    }
    // Time moves the phase by the frequency: half a second at half a period
    // per second reaches a quarter of the sawtooth.
    Wave saw;
    saw.SetShapeType(Wave::kShapeTypeSawtooth);
    saw.SetAmplitude(1.0f);
    saw.SetFrequency(0.5f);
    EXPECT_NEAR(saw.Evaluate(0.5f), 0.25f, 1e-6f);
    EXPECT_NEAR(saw.Evaluate(2.5f), 0.25f, 1e-5f);
}

// Filtering and addressing modes of the material become the stage's
// filters, wrap, anisotropy and bias, on the hardware and the software
// renderer, with and without mipmaps.
// A quarter turn of the doubled offset (0.2, 0.4), which the texture
// rotation takes to (0.4, -0.2), added to the pivot (0.5, 0.5).
constexpr float kStagesQuarterU = 0.9f;
constexpr float kStagesQuarterV = 0.3f;

TEST_F(TextureStagesFixture, FilteringAndAddressingModesGiveTheStageValues)
{
    device->SetTextureAnisotropy(8);
    device->SetTextureMipmapBias(-0.5f);
    uint32_t const bias = std::bit_cast<uint32_t>(-0.5f);
    struct Case
    {
        uint8_t iFilter;
        uint8_t iAddress;
        bool bHardware;
        bool bNoMipmaps;
        bool bForceClamp;
        uint32_t iWrap, iMin, iMag, iAnisotropy, iBias;
    } const cases[] = {
        {0, 0, true, false, false, 19, 24, 29, 1, bias},  {0, 0, true, true, true, 21, 23, 29, 1, 0},
        {1, 1, true, false, false, 21, 27, 30, 8, bias},  {1, 2, true, true, false, 20, 26, 30, 8, 0},
        {1, 2, true, false, true, 21, 27, 30, 8, bias},   {1, 0, false, false, false, 19, 24, 29, 8, bias},
        {2, 0, true, false, false, 19, 28, 30, 8, bias},  {2, 0, true, true, false, 19, 26, 30, 8, 0},
        {2, 0, false, false, false, 19, 24, 29, 8, bias}, {2, 0, false, true, false, 19, 23, 29, 8, 0},
        {3, 0, true, false, false, 19, 23, 29, 1, 0},     {4, 0, true, false, false, 19, 26, 30, 8, 0},
        {4, 0, false, false, false, 19, 23, 29, 8, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "filter " << int(c.iFilter) << " address " << int(c.iAddress)
                     << (c.bHardware ? " hardware" : " software") << (c.bNoMipmaps ? " no mipmaps" : "")
                     << (c.bForceClamp ? " clamp" : ""));
        device->GetCaps().hardwareRendering = c.bHardware;
        material->SetTextureFilteringMode(c.iFilter);
        material->SetTextureAddressingMode(c.iAddress);
        context->SetTextureStageState(1, Ctx::kStageMipmapBias, 12345);
        ASSERT_TRUE(device->SetupTextureFilteringAndAddressing(material, 1, c.bNoMipmaps, c.bForceClamp));
        EXPECT_EQ(Value(1, Ctx::kStageWrapU), c.iWrap);
        EXPECT_EQ(Value(1, Ctx::kStageWrapV), c.iWrap);
        EXPECT_EQ(Value(1, Ctx::kStageMinFilter), c.iMin);
        EXPECT_EQ(Value(1, Ctx::kStageMagFilter), c.iMag);
        EXPECT_EQ(Value(1, Ctx::kStageMaxAnisotropy), c.iAnisotropy);
        EXPECT_EQ(Value(1, Ctx::kStageMipmapBias), c.iBias);
    }
    // An unknown mode leaves the filters and takes the device anisotropy.
    material->SetTextureFilteringMode(9);
    context->SetTextureStageState(1, Ctx::kStageMinFilter, 27);
    ASSERT_TRUE(device->SetupTextureFilteringAndAddressing(material, 1, false, false));
    EXPECT_EQ(Value(1, Ctx::kStageMinFilter), 27u);
    EXPECT_EQ(Value(1, Ctx::kStageMaxAnisotropy), 8u);
}

// Which texture the base stage binds: the override first, then the
// material's map; the dummy texture with nearest filters when neither gives
// one (no map, a clip without frames).
TEST_F(TextureStagesFixture, BaseStageBindsTheOverrideTheMapOrTheDummy)
{
    material->SetTextureFilteringMode(2);
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_TRUE(Binds(0, Dummy()));
    EXPECT_EQ(Value(0, Ctx::kStageMinFilter), uint32_t(Ctx::kMinNearest));
    EXPECT_EQ(Value(0, Ctx::kStageMagFilter), uint32_t(Ctx::kMagNearest));
    EXPECT_EQ(Value(0, Ctx::kStageTexCoordGeneration), uint32_t(Ctx::kTexGenNone));

    GFXTextureClip *clip = nullptr;
    ASSERT_TRUE(GFXTextureClip::Create(&clip));
    material->SetEffectMap0TextureClip(clip);
    context->SetTexture(0, nullptr, 0);
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_TRUE(Binds(0, Dummy()));

    GFXTexture *mapped = Texture(16, 0);
    ASSERT_GT(mapped->GetMipCount(), 1);
    material->SetEffectMap0Texture(mapped);
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_TRUE(Binds(0, mapped));
    EXPECT_EQ(Value(0, Ctx::kStageMinFilter), uint32_t(Ctx::kMinLinearMipLinear));
    EXPECT_EQ(Value(0, Ctx::kStageBorderColor), uint32_t(mapped->GetShapeFlags() & 3));

    // A texture without mipmaps is filtered without them.
    GFXTexture *flat = Texture(16, 1);
    ASSERT_TRUE(device->SetMaterialOverriddenBaseMap(flat, GFXMaterial::kMapTypeTexture));
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_TRUE(Binds(0, flat));
    EXPECT_EQ(Value(0, Ctx::kStageMinFilter), uint32_t(Ctx::kMinLinear));

    // The effect stage reads effect map 1 with its own override.
    material->SetEffectMap1Texture(mapped);
    ASSERT_TRUE(device->SetupEffectTexture(1));
    EXPECT_TRUE(Binds(1, mapped));
    ASSERT_TRUE(device->SetMaterialOverriddenEffectMap(flat, GFXMaterial::kMapTypeTexture));
    ASSERT_TRUE(device->SetupEffectTexture(1));
    EXPECT_TRUE(Binds(1, flat));
    clip->Release();
}

// A normal map with mipmaps is sampled trilinear whatever the material's
// mode; a specular map follows the mode. Neither takes a texture matrix.
TEST_F(TextureStagesFixture, NormalMapsWithMipmapsAreTrilinear)
{
    material->SetTextureFilteringMode(0);
    GFXTexture *normal = Texture(16, 0);
    material->SetNormalMapTexture(normal);
    material->SetSpecularMapTexture(normal);
    ASSERT_TRUE(device->SetupNormalTexture(2));
    EXPECT_TRUE(Binds(2, normal));
    EXPECT_EQ(Value(2, Ctx::kStageMinFilter), uint32_t(Ctx::kMinLinearMipLinear));
    EXPECT_EQ(Value(2, Ctx::kStageMagFilter), uint32_t(Ctx::kMagLinear));
    EXPECT_EQ(Value(2, Ctx::kStageTextureMatrix), 0u);
    ASSERT_TRUE(device->SetupSpecularTexture(3));
    EXPECT_TRUE(Binds(3, normal));
    EXPECT_EQ(Value(3, Ctx::kStageMinFilter), uint32_t(Ctx::kMinNearestMipNearest));
    EXPECT_EQ(Value(3, Ctx::kStageMagFilter), uint32_t(Ctx::kMagNearest));
}

// Offset, scale and rotation of the material's map become the texture
// matrix; neutral values request none.
TEST_F(TextureStagesFixture, MappingModifierBuildsTheTextureMatrix)
{
    GFXTexture *mapped = Texture(8, 1);
    material->SetEffectMap0Texture(mapped);
    ASSERT_TRUE(device->SetupBaseTexture(1));
    EXPECT_EQ(Value(1, Ctx::kStageTextureMatrix), 0u);
    EXPECT_EQ(device->GetVPUConfig()[29], 0);

    struct Case
    {
        char const *sName;
        Vector2 vOffset, vScale;
        Vector3 vRotation;
        Vector2 vIn, vOut;
    } const cases[] = {
        {"offset and scale", {0.25f, -0.5f}, {2.0f, 3.0f}, {0, 0, 0}, {1.0f, 1.0f}, {2.25f, 2.5f}},
        {"half turn about the centre", {0, 0}, {1, 1}, {0.5f, 0.5f, Math::kPi}, {1.0f, 0.75f}, {0.0f, 0.25f}},
        // With a rotation the offset is turned and scaled with the map: the
        // pivot moves by 2 x (0.1, 0.2) turned by a quarter.
        {"the offset turns and scales with the map",
         {0.1f, 0.2f},
         {2, 2},
         {0.5f, 0.5f, Math::kPi / 2.0f},
         {0.5f, 0.5f},
         {kStagesQuarterU, kStagesQuarterV}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetMaterialAdditionalBaseMapUVOffset(c.vOffset);
        device->SetMaterialAdditionalBaseMapUVScale(c.vScale);
        device->SetMaterialAdditionalBaseMapUVRotation(c.vRotation);
        // The stage was flushed since the last matrix: only the new one
        // would be loaded if nothing marked it again.
        context->GetStage(1).iDirty = 0;
        ASSERT_TRUE(device->SetupBaseTexture(1));
        EXPECT_EQ(Value(1, Ctx::kStageTextureMatrix), 1u);
        EXPECT_NE(context->GetStage(1).iDirty & (1u << Ctx::kStageTextureMatrix), 0u);
        EXPECT_EQ(device->GetVPUConfig()[29], 1);
        Vector2 const out = StagesApply(context->GetStage(1).oTextureMatrix, c.vIn.x, c.vIn.y);
        EXPECT_NEAR(out.x, c.vOut.x, 1e-5f);
        EXPECT_NEAR(out.y, c.vOut.y, 1e-5f);
    }
}

// Coordinate generation of each modifier kind: the stage value, the unit's
// byte of the vertex configuration and planes that give the coordinates
// the kind describes.
TEST_F(TextureStagesFixture, GenerationKindsGivePlanesOfTheirSpace)
{
    GFXTexture *mapped = Texture(8, 1);
    material->SetEffectMap0Texture(mapped);
    ASSERT_TRUE(material->CreateEffectMap0Modifier());
    TextureMappingModifier *modifier = material->GetEffectMap0Modifier();
    Matrix44 model;
    model.CreateTranslation(10.0f, 20.0f, 30.0f);
    ASSERT_TRUE(device->SetModelMatrix(model, nullptr));
    Vector3 const local(1.0f, 2.0f, 3.0f);
    Vector3 const world(11.0f, 22.0f, 33.0f);
    struct Case
    {
        uint8_t iKind;
        uint32_t iValue;
        uint8_t iByte;
        Vector2 vST;
    } const cases[] = {
        {1, Ctx::kTexGenSphereMap, 1, {0, 0}},
        {2, Ctx::kTexGenObjectLinear, 2, {world.x, world.y}},
        {3, Ctx::kTexGenObjectLinear, 2, {world.y, world.z}},
        {4, Ctx::kTexGenObjectLinear, 2, {world.x, world.z}},
        {6, Ctx::kTexGenObjectLinear, 2, {local.x, local.y}},
        {7, Ctx::kTexGenObjectLinear, 2, {local.y, local.z}},
        {8, Ctx::kTexGenObjectLinear, 2, {local.x, local.z}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.iKind));
        modifier->iTexGenKind = c.iKind;
        context->GetStage(0).iDirty = 0;
        ASSERT_TRUE(device->SetupBaseTexture(0));
        EXPECT_EQ(Value(0, Ctx::kStageTexCoordGeneration), c.iValue);
        EXPECT_EQ(device->GetVPUConfig()[20], c.iByte);
        if (c.iKind == 1)
            continue;
        // The planes move with the model from draw to draw.
        EXPECT_NE(context->GetStage(0).iDirty & (1u << Ctx::kStageTexCoordGeneration), 0u);
        Matrix44 const &planes = context->GetStage(0).oTexGenPlanes;
        EXPECT_NEAR(StagesPlane(planes, 0, local), c.vST.x, 1e-4f);
        EXPECT_NEAR(StagesPlane(planes, 1, local), c.vST.y, 1e-4f);
    }

    // Projective from the camera: the planes give the point's place in the
    // tile of the view, 0..1 across it.
    modifier->iTexGenKind = 5;
    Matrix44 projection, view;
    projection.CreatePersp(1.0f, 0.7f, 1.0f, 100.0f, false);
    view.CreateTranslation(0.0f, 0.0f, -50.0f);
    ASSERT_TRUE(device->SetProjMatrix(projection));
    ASSERT_TRUE(device->SetViewMatrix(view, nullptr));
    ASSERT_TRUE(device->SetTileOffsetAndScale(Vector2(0.25f, 0.0f), Vector2(0.5f, 1.0f)));
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_EQ(Value(0, Ctx::kStageTexCoordGeneration), uint32_t(Ctx::kTexGenEyeLinear));
    EXPECT_EQ(device->GetVPUConfig()[20], 3);
    Matrix44 const &planes = context->GetStage(0).oTexGenPlanes;
    Vector4 const clip =
        (projection * view * model).TransformVector44(Vector4(local.x, local.y, local.z, 1.0f));
    float const q = StagesPlane(planes, 3, local);
    EXPECT_NEAR(q, clip.w, 1e-3f);
    EXPECT_NEAR(StagesPlane(planes, 0, local) / q, 0.25f + 0.5f * (0.5f * clip.x / clip.w + 0.5f), 1e-4f);
    EXPECT_NEAR(StagesPlane(planes, 1, local) / q, 0.5f * clip.y / clip.w + 0.5f, 1e-4f);

    // A later stage without a modifier asks for no generation.
    material->DestroyEffectMap0Modifier();
    ASSERT_TRUE(device->SetupBaseTexture(0));
    EXPECT_EQ(Value(0, Ctx::kStageTexCoordGeneration), uint32_t(Ctx::kTexGenNone));
    EXPECT_EQ(device->GetVPUConfig()[20], 0);
}

// The light map: clamped, linear unless nearest filtering is asked, fails
// without a light map, and takes the device's light-map offset and scale.
TEST_F(TextureStagesFixture, LightMapStageTakesTheDeviceModifier)
{
    context->SetTextureStageState(2, Ctx::kStageWrapU, 19);
    EXPECT_FALSE(device->SetupLightMapTexture(2));
    EXPECT_EQ(Value(2, Ctx::kStageWrapU), 19u);

    GFXTexture *lightMap = Texture(8, 1);
    ASSERT_TRUE(device->SetLightMap(lightMap));
    ASSERT_TRUE(device->SetupLightMapTexture(2));
    EXPECT_TRUE(Binds(2, lightMap));
    EXPECT_EQ(Value(2, Ctx::kStageWrapU), uint32_t(Ctx::kAddressClampToEdge));
    EXPECT_EQ(Value(2, Ctx::kStageMinFilter), uint32_t(Ctx::kMinLinear));
    EXPECT_EQ(Value(2, Ctx::kStageMagFilter), uint32_t(Ctx::kMagLinear));
    EXPECT_EQ(Value(2, Ctx::kStageTextureMatrix), 0u);

    device->EnableLightmapNearestFiltering(true);
    ASSERT_TRUE(device->SetLightMapMappingModifier(Vector2(0.5f, 0.0f), Vector2(0.25f, 1.0f)));
    ASSERT_TRUE(device->SetupLightMapTexture(2));
    device->EnableLightmapNearestFiltering(false);
    EXPECT_EQ(Value(2, Ctx::kStageMinFilter), uint32_t(Ctx::kMinNearest));
    EXPECT_EQ(Value(2, Ctx::kStageMagFilter), uint32_t(Ctx::kMagNearest));
    EXPECT_EQ(Value(2, Ctx::kStageTextureMatrix), 1u);
    Vector2 const out = StagesApply(context->GetStage(2).oTextureMatrix, 1.0f, 1.0f);
    EXPECT_NEAR(out.x, 0.75f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);
}

// The viewport comes from the render target's fractions of its surface,
// flipped when rows count from the top; a sub-rectangle narrows only the
// scissor; the aspect value follows the pixel size and the rotation.
TEST_F(TextureStagesFixture, ViewportFollowsTheTargetFractionsAndSubRectangle)
{
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    uint16_t const W = target->GetWidth(), H = target->GetHeight();
    ASSERT_EQ(W, 64);
    ASSERT_EQ(H, 64);
    target->SetViewport({0.25f, 0.5f, 0.5f, 0.25f});
    Vector4 const sub(-1.0f, 0.0f, 0.0f, 2.0f);
    struct Case
    {
        bool bFromTop;
        Vector4 const *pSub;
        uint32_t aViewport[4];
        uint32_t aScissor[4];
    } const cases[] = {
        {false, nullptr, {16, 32, 32, 16}, {16, 32, 32, 16}},
        {true, nullptr, {16, 16, 32, 16}, {16, 16, 32, 16}},
        {false, &sub, {16, 32, 32, 16}, {16, 40, 16, 8}},
        {true, &sub, {16, 16, 32, 16}, {16, 16, 16, 8}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.bFromTop ? "rows from the top" : "rows from the bottom")
                                          << (c.pSub ? ", sub-rectangle" : ""));
        device->GetCaps().windowRowsFromTop = c.bFromTop;
        device->SetupViewport(1.0f, c.pSub);
        uint32_t const viewport[4] = {context->GetRequestedState(Ctx::kStateViewportX),
                                      context->GetRequestedState(Ctx::kStateViewportY),
                                      context->GetRequestedState(Ctx::kStateViewportWidth),
                                      context->GetRequestedState(Ctx::kStateViewportHeight)};
        uint32_t const scissor[4] = {context->GetRequestedState(Ctx::kStateScissorX),
                                     context->GetRequestedState(Ctx::kStateScissorY),
                                     context->GetRequestedState(Ctx::kStateScissorWidth),
                                     context->GetRequestedState(Ctx::kStateScissorHeight)};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(viewport[k], c.aViewport[k]) << "viewport " << k;
            EXPECT_EQ(scissor[k], c.aScissor[k]) << "scissor " << k;
        }
        EXPECT_EQ(device->GetViewportPixelSize().x, 32.0f);
        EXPECT_EQ(device->GetViewportPixelSizeInv().y, 1.0f / 16.0f);
    }
    device->GetCaps().windowRowsFromTop = 0;
    device->SetupViewport(3.0f, nullptr);
    EXPECT_FLOAT_EQ(device->GetViewportAspect(), 1.5f);
    device->SetViewportRotation(-90);
    device->SetupViewport(3.0f, nullptr);
    EXPECT_FLOAT_EQ(device->GetViewportAspect(), 1.0f / 1.5f);
    device->SetViewportRotation(0);
    device->SetupViewport(0.001f, nullptr);
    EXPECT_FLOAT_EQ(device->GetViewportAspect(), 1.0f);
    target->SetViewport(GFXViewport());
}
