#include "DrawTestSupport.h"

#include "graphics/resources/GFXTexture.h"

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DrawTest;

namespace {

Matrix44 RenderStatesScale(float x, float y, float z)
{
    Matrix44 m;
    m.SetIdentity();
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

} // namespace

// Faces turned away are culled: the back ones, the front ones under a
// mirroring model matrix or a vertical flip, swapped again when the draw
// inverts culling; a double-sided material is not culled unless the draw
// inverts; a scaled model renormalises its normals on the fixed pipeline.
TEST_F(DrawFixture, CullingFollowsTheModelAndTheDraw)
{
    struct Case
    {
        char const *sName;
        Matrix44 oModel;
        bool bInvert, bDoubleSided, bFlip;
        uint32_t iCulling, iFace, iNormalize;
    } const cases[] = {
        {"identity", RenderStatesScale(1, 1, 1), false, false, false, 1, Ctx::kCullBack, 0},
        // A determinant other than 1 counts as a scale, mirrors included.
        {"mirrored model", RenderStatesScale(-1, 1, 1), false, false, false, 1, Ctx::kCullFront, 1},
        {"mirrored model, inverted", RenderStatesScale(-1, 1, 1), true, false, false, 1, Ctx::kCullBack, 1},
        {"vertical flip", RenderStatesScale(1, 1, 1), false, false, true, 1, Ctx::kCullFront, 1},
        {"double sided", RenderStatesScale(1, 1, 1), false, true, false, 0, Ctx::kCullBack, 0},
        {"double sided, inverted", RenderStatesScale(1, 1, 1), true, true, false, 1, Ctx::kCullFront, 0},
        {"uniform scale 2", RenderStatesScale(2, 2, 2), false, false, false, 1, Ctx::kCullBack, 1},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->SetModelMatrix(c.oModel, nullptr);
        material->SetDoubleSided(c.bDoubleSided);
        device->EnableVerticalFlip(c.bFlip);
        EXPECT_TRUE(Draw(1.0f, 0.0f, false, c.bInvert));
        ASSERT_EQ(aPasses.size(), 1u);
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateCulling), c.iCulling);
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateCulledFace), c.iFace);
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateNormalize), c.iNormalize);
    }
    // The vertical flip turns the projection's y input around.
    Matrix44 projection;
    projection.SetIdentity();
    projection.m[4] = 0.25f;
    device->SetProjMatrix(projection);
    device->EnableVerticalFlip(true);
    EXPECT_TRUE(device->SetupRS_Matrices());
    EXPECT_EQ(context->GetProjectionMatrix().m[4], -0.25f);
    EXPECT_EQ(context->GetProjectionMatrix().m[5], -1.0f);
    EXPECT_EQ(context->GetProjectionMatrix().m[0], 1.0f);
    device->EnableVerticalFlip(false);
    // Vertex programs transform normals themselves.
    device->SetModelMatrix(RenderStatesScale(2, 2, 2), nullptr);
    device->SetUseVertexPrograms(true);
    EXPECT_TRUE(device->SetupRS_CullMode());
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateNormalize), 0u);
    EXPECT_TRUE(device->DoesDrawModelHaveScale());
}

// Solid or wireframe fill, the line width clamped to the device's range,
// and the depth bias: on with the draw's value in wireframe even at 0, off
// for a solid draw without bias.
TEST_F(DrawFixture, FillModeLineWidthAndDepthBias)
{
    struct Case
    {
        char const *sName;
        bool bWireframe;
        float fDepthBias, fLineWidth;
        uint32_t iFill, iBias;
        float fBiasValue, fLineWidthApplied;
    } const cases[] = {
        {"solid without bias", false, 0.0f, 1.0f, Ctx::kFillSolid, 0, 0.0f, 1.0f},
        {"solid with bias", false, 2.0f, 1.0f, Ctx::kFillSolid, 1, -2.0f, 1.0f},
        {"wireframe without bias", true, 0.0f, 3.0f, Ctx::kFillWireframe, 1, 0.0f, 3.0f},
        {"line width above the range", true, 0.0f, 20.0f, Ctx::kFillWireframe, 1, 0.0f, 8.0f},
        {"line width below the range", false, 0.0f, 0.25f, Ctx::kFillSolid, 0, 0.0f, 1.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        EXPECT_TRUE(device->Draw(c.bWireframe, false, false, 1.0f, c.fDepthBias, c.fLineWidth));
        ASSERT_EQ(aPasses.size(), 1u);
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateFillMode), c.iFill);
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateDepthBias), c.iBias);
        EXPECT_EQ(aPasses[0].Float(Ctx::kStateDepthBiasValue), c.fBiasValue);
        EXPECT_EQ(aPasses[0].Float(Ctx::kStateLineWidth), c.fLineWidthApplied);
        EXPECT_EQ(device->GetDrawLineWidth(), c.fLineWidthApplied);
    }
}

// Blending, alpha testing and depth access for the material, its texture's
// alpha, the opacity and the device's switches.
TEST_F(DrawFixture, BlendingFollowsOpacityTextureAlphaAndTheMaterial)
{
    static unsigned char const texels[16] = {255, 255, 255, 0,   255, 255, 255, 255,
                                             255, 255, 255, 128, 255, 255, 255, 255};
    GFXTexture *texture = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&texture));
    ASSERT_TRUE(texture->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 2, 2, 1,
                                          texels, 1, 0));
    ASSERT_TRUE(texture->HasAlphaChannel());

    enum Texture : uint8_t
    {
        kNone,
        kAlphaBlended, // alpha mode 0
        kAlphaTested   // alpha mode 1
    };
    struct Case
    {
        char const *sName;
        float fOpacity;
        Texture eTexture;
        bool bAdditive, bAlphaTest, bFragmentPrograms, bDeviceBlending, bDepthTest;
        uint32_t iBlending, iSource, iDestination, iAlphaTest;
        float fReference;
        uint32_t iDepthTest, iDepthWrite, iDepthFunction;
        float fMaterialReference = 0.25f;
        // An override of the reference and its weight.
        float fOverrideReference = 0.0f, fOverrideWeight = 0.0f;
    } const cases[] = {
        {"opaque", 1.0f, kNone, false, false, true, true, true, 0, 0, 0, 0, 0.0f, 1, 1,
         Ctx::kCompareLessOrEqual},
        {"half opacity", 0.5f, kNone, false, false, true, true, true, 1, Ctx::kBlendSourceAlpha,
         Ctx::kBlendOneMinusSourceAlpha, 0, 0.0f, 1, 1, Ctx::kCompareLessOrEqual},
        {"additive material", 1.0f, kNone, true, false, true, true, true, 1, Ctx::kBlendOne, Ctx::kBlendOne,
         0, 0.0f, 1, 1, Ctx::kCompareLessOrEqual},
        {"additive material at half opacity", 0.5f, kNone, true, false, true, true, true, 1,
         Ctx::kBlendSourceAlpha, Ctx::kBlendOne, 0, 0.0f, 1, 1, Ctx::kCompareLessOrEqual},
        {"texture alpha blends", 1.0f, kAlphaBlended, false, false, true, true, true, 1,
         Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha, 0, 0.0f, 1, 1, Ctx::kCompareLessOrEqual},
        {"alpha-tested texture with fragment programs", 1.0f, kAlphaTested, false, true, true, true, true, 0,
         0, 0, 1, 0.25f, 1, 1, Ctx::kCompareLessOrEqual},
        {"alpha-tested texture on a device that cannot test alpha", 1.0f, kAlphaTested, false, true, false,
         true, true, 1, 0, 0, 1, 0.25f, 1, 1, Ctx::kCompareLessOrEqual},
        {"alpha-tested material at half opacity keeps its test", 0.5f, kAlphaTested, false, true, true, true,
         true, 1, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha, 1, 0.25f, 1, 1,
         Ctx::kCompareLessOrEqual},
        {"blending switched off on the device", 0.5f, kNone, false, false, true, false, true, 0, 0, 0, 0,
         0.0f, 1, 1, Ctx::kCompareLessOrEqual},
        {"depth writes without the depth test", 1.0f, kNone, false, false, true, true, false, 0, 0, 0, 0,
         0.0f, 1, 1, Ctx::kCompareAlways},
        // A blended draw keeps the material's alpha test at reference 0
        // only when the texture has alpha to test.
        {"texture alpha blends and keeps the test at reference 0", 1.0f, kAlphaBlended, false, true, true,
         true, true, 1, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha, 1, 0.0f, 1, 1,
         Ctx::kCompareLessOrEqual, 0.0f},
        {"half opacity without texture alpha drops a test at reference 0", 0.5f, kNone, false, true, true,
         true, true, 1, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha, 0, 0.0f, 1, 1,
         Ctx::kCompareLessOrEqual, 0.0f},
        // 0.75 x 0.25 + 0.25 x 0.5: three quarters of the way to the override.
        {"the reference moved toward its override", 1.0f, kAlphaTested, false, true, true, true, true, 0, 0, 0,
         1, 0.3125f, 1, 1, Ctx::kCompareLessOrEqual, 0.5f, 0.25f, 0.75f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        context->ResetStates();
        material->SetEffectMap0Texture(c.eTexture != kNone ? texture : nullptr);
        material->SetEffectMap0AlphaMode(c.eTexture == kAlphaTested ? 1 : 0);
        material->SetUseAdditiveBlending(c.bAdditive);
        material->SetUseAlphaTest(c.bAlphaTest);
        material->SetAlphaRef(c.fMaterialReference);
        device->SetMaterialOverriddenAlphaRef(c.fOverrideReference, c.fOverrideWeight);
        material->SetUseDepthTest(c.bDepthTest);
        device->GetCaps().fragmentPrograms = c.bFragmentPrograms ? 1 : 0;
        device->GetCaps().alphaTest = 0;
        device->EnableBlending(c.bDeviceBlending);
        EXPECT_TRUE(Draw(c.fOpacity));
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.Word(Ctx::kStateBlending), c.iBlending);
        if (c.iBlending != 0 && c.iSource != 0) {
            EXPECT_EQ(p.Word(Ctx::kStateBlendSourceColor), c.iSource);
            EXPECT_EQ(p.Word(Ctx::kStateBlendDestinationColor), c.iDestination);
        }
        EXPECT_EQ(p.Word(Ctx::kStateAlphaTest), c.iAlphaTest);
        if (c.iAlphaTest != 0) {
            EXPECT_EQ(p.Word(Ctx::kStateAlphaFunction), Ctx::kCompareGreater);
            EXPECT_NEAR(p.Float(Ctx::kStateAlphaReference), c.fReference, 0.003f);
        }
        EXPECT_EQ(p.Word(Ctx::kStateDepthTest), c.iDepthTest);
        EXPECT_EQ(p.Word(Ctx::kStateDepthWrite), c.iDepthWrite);
        EXPECT_EQ(p.Word(Ctx::kStateDepthFunction), c.iDepthFunction);
    }
    device->EnableBlending(true);
    device->SetMaterialOverriddenAlphaRef(0.0f, 0.0f);
    material->SetEffectMap0Texture(nullptr);
    texture->Release();
}

// Fog is drawn when switched on with a density above zero, and height fog
// only with vertex programs; its colour and parameters come from the
// device.
TEST_F(DrawFixture, FogFollowsTheDeviceSwitches)
{
    struct Case
    {
        char const *sName;
        bool bFog;
        float fDensity;
        bool bHeightFog;
        uint32_t iFog;
    } const cases[] = {
        {"fog", true, 0.5f, false, 1},
        {"switched off", false, 0.5f, false, 0},
        {"no density", true, 0.0f, false, 0},
        {"height fog without vertex programs", true, 0.5f, true, 0},
    };
    device->SetFogColor(GFXColor().SetR8G8B8A8(0x10203040u));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->EnableFog(c.bFog);
        device->EnableHeightFog(c.bHeightFog);
        device->SetFogDensity(c.fDensity, 2.0f, 3.0f);
        EXPECT_TRUE(Draw());
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.Word(Ctx::kStateFog), c.iFog);
        if (c.iFog != 0) {
            EXPECT_EQ(p.Float(Ctx::kStateFogDensity), c.fDensity);
            EXPECT_EQ(p.Word(Ctx::kStateFogColor), 0x10203040u);
            EXPECT_EQ(p.Float(Ctx::kStateFogParameter2), 2.0f);
            EXPECT_EQ(p.Float(Ctx::kStateFogParameter3), 3.0f);
        }
    }
    device->EnableFog(false);
    device->EnableHeightFog(false);
}

// The material's colours: emissive plus ambient lighting, the diffuse and
// specular faded toward their overrides, shininess from the material and
// its override; an unlit pass shows the emissive colour; a pipeline that
// can only modulate gets the colours doubled.
TEST_F(DrawFixture, MaterialColoursForLitAndUnlitPasses)
{
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x10203040u));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x80808080u));
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0x40608080u));
    material->SetSpecular(GFXColor().SetR8G8B8A8(0x204060FFu));
    material->SetShininess(1.0f);
    device->SetGlobalAmbient(GFXColor().SetR8G8B8A8(0x404040FFu));
    struct Case
    {
        char const *sName;
        bool bLit, bModulateOnly;
        uint32_t iDiffuseOverride;
        float fShininessOverride, fShininessWeight;
        uint32_t iEmissive, iDiffuse, iVertexColor;
        float fShininess;
        // A pre-lit receiver drawn without vertex colours or a light map
        // takes its emissive and ambient terms as any material.
        bool bPreLitReceiver = false;
    } const cases[] = {
        // Emissive 10 20 30 plus 40 x 80 / 255 = 20 on each channel.
        {"lit", true, false, 0, 0.0f, 0.0f, 0x304050C0u, 0x40608080u, 0x40608080u, 128.0f},
        {"diffuse fully overridden", true, false, 0xFF0000FFu, 0.0f, 0.0f, 0x304050C0u, 0xFF0000FFu,
         0xFF0000FFu, 128.0f},
        {"shininess overridden halfway", true, false, 0, 0.5f, 0.5f, 0x304050C0u, 0x40608080u, 0x40608080u,
         96.0f},
        {"unlit", false, false, 0, 0.0f, 0.0f, 0x304050C0u, 0, 0x304050C0u, 0.0f},
        {"lit, modulating only", true, true, 0, 0.0f, 0.0f, 0x6080A0C0u, 0x80C0FF80u, 0x80C0FF80u, 128.0f},
        {"pre-lit receiver without its sources", true, false, 0, 0.0f, 0.0f, 0x304050C0u, 0x40608080u,
         0x40608080u, 128.0f, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->RemoveAllLights();
        aLights.clear();
        if (c.bLit)
            Queue("P");
        GFXDeviceCaps &caps = device->GetCaps();
        caps.fragmentPrograms = c.bModulateOnly ? 0 : 1;
        caps.textureEnvCombine = c.bModulateOnly ? 0 : 1;
        caps.textureEnvModulate2x = 0;
        device->SetMaterialOverriddenDiffuse(GFXColor().SetR8G8B8A8(c.iDiffuseOverride));
        device->SetMaterialOverriddenShininess(c.fShininessOverride, c.fShininessWeight);
        material->SetPreLightingReceiver(c.bPreLitReceiver);
        // Left flat by an earlier pass: the draw makes it smooth.
        context->SetState(Ctx::kStateShadeModel, Ctx::kShadeFlat);
        EXPECT_TRUE(Draw());
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.Word(Ctx::kStateMaterialEmissive), c.iEmissive);
        EXPECT_EQ(p.Word(Ctx::kStateVertexColor), c.iVertexColor);
        EXPECT_EQ(p.Word(Ctx::kStateShadeModel), Ctx::kShadeSmooth);
        if (c.bLit) {
            EXPECT_EQ(p.Word(Ctx::kStateMaterialAmbient), 0u);
            EXPECT_EQ(p.Word(Ctx::kStateMaterialDiffuse), c.iDiffuse);
            EXPECT_EQ(p.Word(Ctx::kStateMaterialSpecular), 0x204060FFu);
            EXPECT_EQ(p.Float(Ctx::kStateMaterialShininess), c.fShininess);
        }
    }
    material->SetPreLightingReceiver(false);
    // Without a material an unlit pass is flat grey.
    device->RemoveAllLights();
    device->SetMaterial(nullptr);
    EXPECT_TRUE(device->SetupRS_Material());
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateShadeModel), Ctx::kShadeFlat);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateVertexColor), 0x808080FFu);
}

// The fixed pipeline lights a pass in object space: positions through the
// inverse model matrix, directions through its rotation and scale,
// reversed; a pass lit per pixel leaves the fixed lighting off.
TEST_F(DrawFixture, FixedFunctionLightsAreInObjectSpace)
{
    Matrix44 model = RenderStatesScale(2, 2, 2);
    model.SetTranslation(10.0f, 0.0f, 0.0f);
    device->SetModelMatrix(model, nullptr);
    Queue("DP");
    aLights[1].vPosition = Vector3(12.0f, 2.0f, 0.0f);
    EXPECT_TRUE(Draw());
    ASSERT_EQ(aPasses.size(), 1u);
    DrawPass const &p = aPasses[0];
    EXPECT_EQ(p.Word(Ctx::kStateLighting), 1u);
    ASSERT_EQ(p.iDirLights, 1u);
    ASSERT_EQ(p.iPntLights, 1u);
    auto near = [](Vector3 const &a, Vector3 const &b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    EXPECT_TRUE(near(p.aLightVectors[0], Vector3(0.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(near(p.aLightVectors[1], Vector3(1.0f, 1.0f, 0.0f)));

    aPasses.clear();
    PerPixel(true);
    EXPECT_TRUE(Draw());
    ASSERT_EQ(aPasses.size(), 1u);
    EXPECT_EQ(aPasses[0].Word(Ctx::kStateLighting), 0u);
    EXPECT_EQ(aPasses[0].sLights, "ab");
}
