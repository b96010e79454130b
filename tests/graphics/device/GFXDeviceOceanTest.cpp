// Ocean surface drawing on the recording device: the programs, textures,
// states and program constants one subset is drawn with.
#include "SfxTestSupport.h"

#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cmath>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::SfxTest;

namespace {

constexpr uint32_t kOceanGLTriangles = 4;

// What a subset is drawn with; each case changes a few of these.
struct OceanCall
{
    bool bDepth = false;
    float fAttenuation = 0.5f;
    float fNear = 1.0f, fFar = 101.0f;
    bool bFramebuffer = false;
    uint32_t iUnderwater = 0x336699FFu;
    float fUnderwaterDensity = 0.25f;
    uint32_t iReflectionColor = 0x80402040u;
    bool bNormal = true, bFoam = true, bReflection = true, bRefraction = true;
    Vector2 vNormalScroll = Vector2(0.25f, -0.5f);
    float fNormalTiling = 4.0f;
    Vector2 vFoamScroll = Vector2(1.0f, 2.0f);
    float fFoamTiling = 8.0f;
    float fAmplitude = 4.0f;
    float fReflectionNoise = 0.1f, fRefractionNoise = 0.2f;
    float fFresnelPower = 5.0f, fFresnelBias = 0.125f, fFullReflection = 300.0f;
};

// The recording device, programs on, with a three-vertex subset bound, a
// material, a translation model matrix and the ocean's maps.
class OceanFixture : public SfxFixture
{
protected:
    void SetUp() override
    {
        SfxFixture::SetUp();
        ASSERT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 3,
                                            &subset));
        ASSERT_TRUE(GFXMaterial::Create(&material));
        Matrix44 identity, model;
        identity.SetIdentity();
        model.CreateTranslation(10.0f, 2.0f, -3.0f);
        device->SetViewMatrix(identity, nullptr);
        device->SetProjMatrix(identity);
        device->SetModelMatrix(model, nullptr);
        device->SetVertexSource(subset);
        device->SetMaterial(material);
        device->GetCaps().maxAnisotropy = 8;
        device->GetCaps().npotTextures = 1;
        depth = Texture(64, 32);
        normal = Texture(16, 16);
        foam = Texture(8, 8);
        reflection = Texture(32, 32);
        refraction = Texture(48, 32);
        ASSERT_TRUE(device->CreateDummyTexture());
        GFXTexture *dummy = nullptr;
        ASSERT_TRUE(device->GetDummyTexture(dummy));
        hDummy = dummy->GetDeviceHandle();
    }
    void TearDown() override
    {
        device->SetVertexSource(nullptr);
        device->SetMaterial(nullptr);
        device->EnableHeightFog(false);
        device->EnableDistanceFog(false);
        device->EnableModulatedFog(false);
        if (material != nullptr)
            material->Release();
        if (subset != nullptr)
            subset->Release();
        SfxFixture::TearDown();
    }
    bool Draw(OceanCall const &c)
    {
        aDraws.clear();
        return device->DrawOcean(c.bDepth ? depth : nullptr, c.fAttenuation, c.fNear, c.fFar, c.bFramebuffer,
                                 GFXColor().SetR8G8B8A8(c.iUnderwater), c.fUnderwaterDensity,
                                 GFXColor().SetR8G8B8A8(c.iReflectionColor),
                                 c.bReflection ? reflection : nullptr, c.bRefraction ? refraction : nullptr,
                                 c.bNormal ? normal : nullptr, c.vNormalScroll, c.fNormalTiling,
                                 c.bFoam ? foam : nullptr, c.vFoamScroll, c.fFoamTiling, c.fAmplitude,
                                 c.fReflectionNoise, c.fRefractionNoise, c.fFresnelPower, c.fFresnelBias,
                                 c.fFullReflection, false);
    }
    Ctx::ProgramConstant const &VC(uint32_t r) const { return context->GetVertexProgramConstant(r); }
    Ctx::ProgramConstant const &FC(uint32_t r) const { return context->GetFragmentProgramConstant(r); }

    GFXVertexBuffer *subset = nullptr;
    GFXMaterial *material = nullptr;
    GFXTexture *depth = nullptr, *normal = nullptr, *foam = nullptr, *reflection = nullptr,
               *refraction = nullptr;
    GFXHandle hDummy = 0;
};

} // namespace

// The depth texture and the frame-buffer refraction choose the programs and
// the blending; the textures take consecutive stages, a missing normal or
// foam map giving its stage to the dummy texture.
TEST_F(OceanFixture, ProgramsBlendingAndStages)
{
    enum Map
    {
        kDepth,
        kNormal,
        kFoam,
        kReflection,
        kRefraction,
        kDummy
    };
    struct
    {
        char const *sName;
        OceanCall oCall;
        uint64_t iVertex, iFragment;
        uint32_t iBlending;
        std::vector<Map> aStages;
    } cases[] = {
        {"no depth", {}, 3, 38, 0, {kNormal, kFoam, kReflection, kRefraction}},
        {"depth", {}, 4, 39, 1, {kDepth, kNormal, kFoam, kReflection}},
        {"depth and frame-buffer refraction", {}, 4, 56, 1, {kDepth, kNormal, kFoam, kReflection}},
        {"no foam map", {}, 3, 38, 0, {kNormal, kDummy, kReflection, kRefraction}},
        {"no normal map", {}, 3, 38, 0, {kDummy, kFoam, kReflection, kRefraction}},
    };
    cases[1].oCall.bDepth = true;
    cases[2].oCall.bDepth = true;
    cases[2].oCall.bFramebuffer = true;
    cases[3].oCall.bFoam = false;
    cases[4].oCall.bNormal = false;
    GFXHandle const handles[] = {depth->GetDeviceHandle(),      normal->GetDeviceHandle(),
                                 foam->GetDeviceHandle(),       reflection->GetDeviceHandle(),
                                 refraction->GetDeviceHandle(), hDummy};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(Draw(c.oCall));
        ASSERT_EQ(aDraws.size(), 1u);
        SfxDraw const &d = aDraws[0];
        EXPECT_EQ(d.iMode, kOceanGLTriangles);
        EXPECT_EQ(d.hVertexProgram, VertexProgram(c.iVertex));
        EXPECT_EQ(d.hFragmentProgram, FragmentProgram(c.iFragment));
        EXPECT_NE(d.hVertexProgram, 0u);
        EXPECT_NE(d.hFragmentProgram, 0u);
        EXPECT_EQ(d.Word(Ctx::kStateBlending), c.iBlending);
        EXPECT_EQ(d.Word(Ctx::kStateAlphaTest), 0u);
        EXPECT_EQ(d.Word(Ctx::kStateDepthWrite), 1u);
        EXPECT_EQ(d.Word(Ctx::kStateCulling), 0u);
        for (size_t s = 0; s < c.aStages.size(); ++s)
            EXPECT_EQ(d.aTextures[s], handles[c.aStages[s]]) << "stage " << s;
    }
}

// Addressing and filters per map: the depth copy clamped and nearest, the
// scrolling maps repeated, the reflection mirrored, a refraction whose
// sides are not powers of two clamped.
TEST_F(OceanFixture, StageAddressingAndFilters)
{
    OceanCall c;
    c.bDepth = true;
    ASSERT_TRUE(Draw(c));
    ASSERT_EQ(aDraws.size(), 1u);
    SfxDraw const &d = aDraws[0];
    EXPECT_EQ(d.aWrapU[0], Ctx::kAddressClampToEdge);
    EXPECT_TRUE(d.Nearest(0));
    EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageMaxAnisotropy], 1u);
    for (uint32_t s : {1u, 2u}) {
        EXPECT_EQ(d.aWrapU[s], Ctx::kAddressRepeat) << "stage " << s;
        EXPECT_EQ(d.aWrapV[s], Ctx::kAddressRepeat) << "stage " << s;
        EXPECT_EQ(d.aMin[s], Ctx::kMinLinear) << "stage " << s;
    }
    EXPECT_EQ(context->GetStage(1).aValues[Ctx::kStageMaxAnisotropy], 8u);
    EXPECT_EQ(context->GetStage(2).aValues[Ctx::kStageMaxAnisotropy], 1u);
    EXPECT_EQ(d.aWrapU[3], Ctx::kAddressMirroredRepeat);
    EXPECT_EQ(d.aMin[3], Ctx::kMinLinear);
    EXPECT_EQ(d.aMag[3], Ctx::kMagLinear);
    EXPECT_EQ(context->GetStage(4).aValues[Ctx::kStageWrapU], Ctx::kAddressClampToEdge);

    c.bDepth = false;
    ASSERT_TRUE(Draw(c));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].aWrapU[3], Ctx::kAddressClampToEdge) << "48 by 32 refraction";
    refraction = Texture(64, 32);
    ASSERT_TRUE(Draw(c));
    EXPECT_EQ(aDraws[0].aWrapU[3], Ctx::kAddressMirroredRepeat) << "64 by 32 refraction";
}

// The constants every subset is drawn with, and those of the edge values:
// no wave amplitude, no depth attenuation, frame-buffer refraction, fog
// switches.
TEST_F(OceanFixture, ProgramConstants)
{
    OceanCall c;
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(VC(8), 10.0f, 2.0f, -3.0f, 0.5f)) << "1 / (amplitude / 2)";
    EXPECT_TRUE(SfxConstantIs(VC(9), 4.0f, 8.0f, 0.0f, 1.0f));
    EXPECT_TRUE(SfxConstantIs(VC(10), -0.25f, 0.5f, 0.0f, 0.0f));
    EXPECT_TRUE(SfxConstantIs(VC(11), -1.0f, -2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SfxConstantIs(VC(12), 0.0f, 0.0f, -99999.0f, 0.0f)) << "no fog";
    EXPECT_TRUE(SfxConstantIs(FC(1), 128.0f / 255.0f, 64.0f / 255.0f, 32.0f / 255.0f, 1.0f - 64.0f / 255.0f));
    EXPECT_TRUE(SfxConstantIs(FC(2), 5.0f, 0.125f, 300.0f, 1.0f));
    EXPECT_TRUE(SfxConstantIs(FC(3), 0.1f, 0.2f, 0.0f, 1.0f));
    EXPECT_TRUE(SfxConstantIs(FC(4), 1.0f, -100.0f / 101.0f, 0.01f, 2.0f));
    EXPECT_TRUE(SfxConstantIs(FC(8), 0.0f, 0.0f, 0.0f, 0.0f)) << "the material takes no fog";

    c.fAmplitude = 0.0f;
    c.fAttenuation = 0.0f;
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(VC(8), 10.0f, 2.0f, -3.0f, 0.001f)) << "amplitude 0";
    EXPECT_EQ(FC(4).aValues[3], 9999.0f) << "attenuation 0";
    c.fAmplitude = 4000.0f;
    c.fAttenuation = 0.0000005f;
    ASSERT_TRUE(Draw(c));
    EXPECT_EQ(VC(8).aValues[3], 0.001f) << "a large amplitude";
    EXPECT_EQ(FC(4).aValues[3], 9999.0f) << "attenuation under the threshold";

    // A near plane at 0 or a far plane on the near one leaves the terms
    // that would divide by zero at 0.
    c = OceanCall();
    c.fNear = 0.0f;
    c.fFar = 10.0f;
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(FC(4), 0.0f, 0.0f, 0.1f, 2.0f)) << "near 0";
    c.fNear = 4.0f;
    c.fFar = 4.0f;
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(FC(4), 0.25f, 0.0f, 0.0f, 2.0f)) << "far on near";

    c = OceanCall();
    c.bDepth = true;
    c.bFramebuffer = true;
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(FC(3), 0.1f, 0.4f, 0.0f, 1.0f)) << "refraction noise doubled";
    EXPECT_TRUE(SfxConstantIs(FC(7), 0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 0.25f * 1.442695f));
    // The whole target's viewport, in fractions of the depth copy.
    EXPECT_TRUE(SfxConstantIs(FC(5), 0.5f, 0.5f, 0.0f, 0.0f));
    EXPECT_TRUE(SfxConstantIs(FC(6), 0.5f, 0.5f, 1.0f, 1.0f));
    // A depth copy read by texel (a rectangle texture, as a copy of a
    // surface whose sides are not powers of two is) takes texels.
    depth = Texture(48, 32);
    ASSERT_TRUE(Draw(c));
    EXPECT_TRUE(SfxConstantIs(FC(5), 24.0f, 16.0f, 0.0f, 0.0f));
    EXPECT_TRUE(SfxConstantIs(FC(6), 24.0f, 16.0f, 1.0f, 1.0f));

    device->EnableHeightFog(false);
    device->SetHeightFogLevel(3.0f);
    device->SetHeightFogDensityFactor(0.5f);
    device->EnableDistanceFog(true);
    device->SetDistanceFogStart(50.0f);
    for (bool modulated : {false, true}) {
        device->EnableModulatedFog(modulated);
        ASSERT_TRUE(Draw(OceanCall()));
        EXPECT_TRUE(SfxConstantIs(VC(12), 3.0f, 0.0f, -50.0f, modulated ? 1.0f : 0.0f));
    }
    device->EnableHeightFog(true);
    device->EnableDistanceFog(false);
    material->SetUseFog(true);
    device->SetFogColor(GFXColor().SetR8G8B8A8(0xFF8000FFu));
    device->SetFogDensity(0.5f, 0.0f, 1.0f);
    ASSERT_TRUE(Draw(OceanCall()));
    EXPECT_TRUE(SfxConstantIs(VC(12), 3.0f, 0.5f, -99999.0f, 1.0f));
    EXPECT_TRUE(SfxConstantIs(FC(8), 1.0f, 128.0f / 255.0f, 0.0f, 0.5f * 1.442695f));
}

// The reflection and refraction coordinates come from the projection of the
// model's vertices into the tile: reflection flipped vertically.
TEST_F(OceanFixture, ProjectionRowsAndPlanes)
{
    Matrix44 projection;
    projection.Set(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, -1, 0, 0, 1, 0);
    device->SetProjMatrix(projection);
    device->SetTileOffsetAndScale(Vector2(0.25f, 0.5f), Vector2(0.5f, 0.5f));
    ASSERT_TRUE(Draw(OceanCall()));
    // A point of the subset at model (1, 1, 2): world (11, 3, -1), clip
    // (22, 9, -2, -1).
    Vector4 const clip(22.0f, 9.0f, -2.0f, -1.0f);
    float const uReflect = 0.5f * (0.5f * clip.x + 0.5f * clip.w) + 0.25f * clip.w;
    float const vReflect = 0.5f * (-0.5f * clip.y + 0.5f * clip.w) + 0.5f * clip.w;
    float const vRefract = 0.5f * (0.5f * clip.y + 0.5f * clip.w) + 0.5f * clip.w;
    auto const dot = [](Ctx::ProgramConstant const &row) {
        return row.aValues[0] * 1.0f + row.aValues[1] * 1.0f + row.aValues[2] * 2.0f + row.aValues[3];
    };
    EXPECT_NEAR(dot(VC(0)), uReflect, 1e-4f);
    EXPECT_NEAR(dot(VC(1)), vReflect, 1e-4f);
    EXPECT_NEAR(dot(VC(3)), clip.w, 1e-4f);
    EXPECT_NEAR(dot(VC(4)), uReflect, 1e-4f);
    EXPECT_NEAR(dot(VC(5)), vRefract, 1e-4f);
    // The stage planes are the same rows, plane k at m[4k].
    Matrix44 const &planes0 = context->GetStage(0).oTexGenPlanes;
    Matrix44 const &planes1 = context->GetStage(1).oTexGenPlanes;
    for (uint32_t k = 0; k < 4; ++k)
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(planes0.m[4 * k + i], VC(k).aValues[i]) << "plane " << k;
            EXPECT_EQ(planes1.m[4 * k + i], VC(4 + k).aValues[i]) << "plane " << k;
        }
    EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageTexCoordGeneration], Ctx::kTexGenEyeLinear);
}

// Without programs the surface is drawn by the fixed-function stage: the
// first texture projected on the screen, mixed with the vertex colour.
TEST_F(OceanFixture, FixedFunctionFormWithoutPrograms)
{
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    ASSERT_TRUE(Draw(OceanCall()));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].hVertexProgram, 0u);
    EXPECT_EQ(aDraws[0].hFragmentProgram, 0u);
    Ctx::Stage const &s = context->GetStage(0);
    EXPECT_EQ(s.aValues[Ctx::kStageTexCoordGeneration], Ctx::kTexGenEyeLinear);
    EXPECT_EQ(s.aValues[Ctx::kStageColorOperation], Ctx::kOpInterpolate);
    EXPECT_EQ(s.aValues[Ctx::kStageColorArgument0], Ctx::kArgTexture);
    EXPECT_EQ(s.aValues[Ctx::kStageColorArgument1], Ctx::kArgVertexColor);
    EXPECT_EQ(s.aValues[Ctx::kStageAlphaOperation], Ctx::kOpSelectArgument0);
    EXPECT_EQ(s.aValues[Ctx::kStageAlphaArgument0], Ctx::kArgVertexColor);
    // Flipped vertically: v' = 1 - v.
    EXPECT_EQ(s.oTextureMatrix.m[5], -1.0f);
    EXPECT_EQ(s.oTextureMatrix.m[13], 1.0f);
}

// A fragment program that failed to build stays in the cache as failed: the
// next subsets still take the fixed-function form and never bind the failed
// entry or half a program pair.
TEST_F(OceanFixture, FailedProgramKeepsTheFixedFunctionForm)
{
    FailFragmentCompiles() = true;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first draw" : "second draw");
        ASSERT_TRUE(Draw(OceanCall()));
        ASSERT_EQ(aDraws.size(), 1u);
        EXPECT_EQ(aDraws[0].hVertexProgram, 0u);
        EXPECT_EQ(aDraws[0].hFragmentProgram, 0u);
        EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageColorOperation], Ctx::kOpInterpolate);
    }
    FailFragmentCompiles() = false;
}
