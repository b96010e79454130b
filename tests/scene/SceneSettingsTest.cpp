/*
 * Checks the scene's rendering settings through their public setters and getters. Each test gets a
 * fresh scene from the fixture, pushes values in and reads back what was stored, so the expected
 * tables hold the accepted ranges, the snapping steps and the starting values. The colour grading
 * test also follows reference counts, because the scene holds the textures it keeps in its current
 * and previous slots. The last test covers values computed from a screen size rather than stored
 * ones.
 */
#include "kernel/KernelTestSupport.h"

#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXTexture.h"
#include "scene/Scene.h"

#include <cmath>
#include <limits>

namespace Tovarin::EngineCore::KernelTest {

namespace {

class SceneSettingsTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Stage")), nullptr);
    }

    void TearDown() override
    {
        // The scene goes before the kernel it was made under, the reverse of the order in SetUp.
        pScene->Release();
        KernelFixture::TearDown();
    }

    Scene *pScene = nullptr;
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Each clamped setting takes its range's ends for values outside it, and
// the lower end for NaN.
TEST_F(SceneSettingsTest, ClampedSettersKeepTheirRangeAndTurnNaNIntoTheLowerEnd)
{
    struct Case
    {
        char const *what;
        // Plain function pointers are enough here because the lambdas that fill them capture
        // nothing.
        void (*set)(Scene &, float);
        float (*get)(Scene const &);
        float lowest;
        float highest;
    };
// Expands to two initialisers, setter then getter, so one use fills both the set and get members
// of a Case.
#define SCENE_SETTING(Name)                                                                                  \
    [](Scene &scene, float value) { scene.Set##Name(value); },                                               \
        [](Scene const &scene) { return scene.Get##Name(); }
    Case const cases[] = {
        {"bloom exposure", SCENE_SETTING(BloomExposure), 0, 3},
        {"bloom threshold", SCENE_SETTING(BloomThreshold), 0, 1},
        {"levels red", SCENE_SETTING(LevelsRed), 0, 2},
        {"crossfade time", SCENE_SETTING(ColorGradingLUTCrossfadeTime), 0, 8},
        {"crossfade cursor", SCENE_SETTING(ColorGradingLUTCrossfadeCursor), 0, 8},
        {"contrast", SCENE_SETTING(ContrastMaster), -1, 100},
        {"gamma", SCENE_SETTING(GammaMaster), 0, 100},
        {"SSAO master", SCENE_SETTING(SSAOMaster), 0, 8},
        {"SSAO distance", SCENE_SETTING(SSAODistance), 0, 100},
        {"SSAO clip distance", SCENE_SETTING(SSAOClipDistance), 0, 9999},
        {"outline thickness", SCENE_SETTING(DepthOutlineThickness), 0, 4},
        {"monochrome blue", SCENE_SETTING(MonochromeBlue), 0, 1},
    };
#undef SCENE_SETTING
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        struct Value
        {
            float given;
            float stored;
        };
        // Halves such as 49.5 for contrast (-1 to 100) are exact in a float, so the stored value
        // can be compared with EXPECT_EQ.
        float const middle = (c.lowest + c.highest) / 2;
        // Each expected value differs from the one before it, so a setter that ignored its input
        // would be caught. NaN follows the middle: for contrast, 49.5 would still be there if NaN
        // were skipped instead of becoming -1.
        Value const values[] = {{c.lowest - 1, c.lowest}, {c.highest + 1, c.highest}, {middle, middle},
                                {kNaN, c.lowest},         {kInfinity, c.highest},     {-kInfinity, c.lowest}};
        for (Value const &v : values) {
            c.set(*pScene, v.given);
            EXPECT_EQ(c.get(*pScene), v.stored) << v.given;
        }
    }
    // Plain settings store what they are given.
    pScene->SetFogDensity(-5);
    EXPECT_EQ(pScene->GetFogDensity(), -5);
}

TEST_F(SceneSettingsTest, SSAOSamplesSnapToEightSixteenTwentyFourOrThirtyTwo)
{
    struct Case
    {
        float given;
        float stored;
    };
    // The switch points lie halfway between two counts and belong to the upper one: 11.9 gives 8,
    // while 12 gives 16. NaN ends at 32, unlike the clamped settings, which take their lower end.
    Case const cases[] = {{-3, 8},  {11.9f, 8},  {12, 16}, {19.9f, 16},
                          {20, 24}, {27.9f, 24}, {28, 32}, {kNaN, 32}};
    for (Case const &c : cases) {
        pScene->SetSSAOSamples(c.given);
        EXPECT_EQ(pScene->GetSSAOSamples(), c.stored) << c.given;
    }
}

TEST_F(SceneSettingsTest, ANewSceneAndAClearedOneStartFromTheirOwnValues)
{
    // These values differ from those expected after Clear, so the checks below can tell which
    // settings it resets and which it keeps.
    pScene->SetContrastMaster(5);
    pScene->SetGammaMaster(2);
    pScene->SetBloomExposure(2);
    pScene->SetFadeShadowScreenSize(0.7f);
    // A new scene and a cleared one differ slightly: fog and shadow ambient start at 0x7F a
    // channel, but Clear sets them to 0x80.
    EXPECT_EQ(pScene->GetFogColor().GetR8G8B8A8(), 0x7F7F7FFFu);
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0x303030FFu);
    EXPECT_EQ(pScene->GetShadowAmbientColor().GetR8G8B8A8(), 0x7F7F7FFFu);
    pScene->Clear();
    EXPECT_EQ(pScene->GetFogColor().GetR8G8B8A8(), 0x808080FFu);
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0x8C808CFFu);
    EXPECT_EQ(pScene->GetShadowAmbientColor().GetR8G8B8A8(), 0x808080FFu);
    EXPECT_EQ(pScene->GetSkyBoxColor().GetR8G8B8A8(), 0x7F7F7FFFu);
    EXPECT_EQ(pScene->GetBloomExposure(), 0);
    EXPECT_EQ(pScene->GetFadeShadowScreenSize(), 0.2f);
    // Contrast and gamma outlive Clear, while bloom exposure and the shadow fade size above are
    // reset.
    EXPECT_EQ(pScene->GetContrastMaster(), 5);
    EXPECT_EQ(pScene->GetGammaMaster(), 2);
}

TEST_F(SceneSettingsTest, OnlyVolumeTexturesBecomeTheColourGradingTable)
{
    GFXTexture *flat = nullptr;
    GFXTexture *volume = nullptr;
    GFXTexture *second = nullptr;
    ASSERT_TRUE(GFXTexture::CreateEmpty(&flat));
    ASSERT_TRUE(GFXTexture::CreateEmpty(&volume));
    ASSERT_TRUE(GFXTexture::CreateEmpty(&second));
    // The depth is what separates these two from the flat texture, which is refused.
    volume->SetDepth(16);
    second->SetDepth(16);
    pScene->SetColorGradingLUT(volume);
    // A cursor away from 0 shows that a refused texture does not restart the crossfade.
    pScene->SetColorGradingLUTCrossfadeCursor(0.5f);
    pScene->SetColorGradingLUT(flat);
    EXPECT_EQ(CountLines('W', LogCategory::kRendering,
                         "Volume texture required for color grading LUT, ignoring this one: "),
              1);
    EXPECT_EQ(pScene->GetColorGradingLUT(), volume);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.5f);
    // Only the test's own reference is left, so the refused texture was not retained.
    EXPECT_EQ(flat->GetRefCount(), 1u);

    // A new table moves the held one to the previous slot and restarts the
    // crossfade; null fades out from the last one.
    pScene->SetColorGradingLUT(second);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), volume);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    pScene->SetColorGradingLUT(nullptr);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), second);
    // The scene has dropped the first table, leaving the test's reference, and still holds the
    // second in the previous slot until Clear.
    EXPECT_EQ(volume->GetRefCount(), 1u);
    EXPECT_EQ(second->GetRefCount(), 2u);
    pScene->Clear();
    EXPECT_EQ(second->GetRefCount(), 1u);
    for (GFXTexture *texture : {flat, volume, second})
        texture->Release();
}

TEST_F(SceneSettingsTest, LightingFactorsFadeBetweenTheClipAndFadeSizes)
{
    struct Case
    {
        float size;
        float factor;
    };
    // Halfway between clip 0.02 and fade 0.05 the factor is (0.035 - 0.02) / (0.05 - 0.02) = 0.5.
    // Both ends are included: 0.05 gives 1 and 0.02 gives 0.
    Case const cases[] = {{0.06f, 1}, {0.05f, 1}, {0.035f, 0.5f}, {0.02f, 0}, {0.01f, 0}};
    for (Case const &c : cases) {
        // The specular sizes are never set here, so this also pins a new scene's defaults to the
        // same 0.02 and 0.05 that normal mapping is given below.
        EXPECT_NEAR(pScene->GetSpecularLightingFactorFromScreenSize(c.size), c.factor, 1e-5f) << c.size;
        pScene->SetFadeNormalMappingScreenSize(0.05f);
        pScene->SetClipNormalMappingScreenSize(0.02f);
        EXPECT_NEAR(pScene->GetNormalMappingFactorFromScreenSize(c.size), c.factor, 1e-5f) << c.size;
    }
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
