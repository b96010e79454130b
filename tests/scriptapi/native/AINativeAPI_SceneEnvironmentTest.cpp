/*
 * Calls the scene's environment callbacks by id and checks each stored value through the matching
 * getter, on the Scene object itself, or both. The fixture supplies the scene handle and keeps the
 * textures and pixel maps that tests look up by name, so reference counts can show what the scene
 * still holds. Most tests are tables of cases run on one scene, and in several of them a row
 * depends on the state left by the row before. The ocean and colour grading tests also depend on
 * the order of their calls. The last fixture adds a drawing device and reads a pixel back from a
 * rendered frame.
 */
#include "tests/scriptapi/native/NativeHUDFixture.h"
#include "tests/scriptapi/native/NativeResultFixture.h"

#include "files/ResourceFactory.h"
#include "files/ResourceTestSupport.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "tests/scriptapi/lua/SceneEnvironmentTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace AINativeAPI_SceneEnvironmentTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;
using ResourceTestSupport::FactoryAccess;

// API ids of the scene package's environment callbacks.
namespace Id {
constexpr unsigned int createOcean = 0xF1EE5F62u;
constexpr unsigned int destroyOcean = 0xF500181Cu;
constexpr unsigned int getAmbientColor = 0x33274F0Eu;
constexpr unsigned int getAmbientOcclusionColor = 0xC75821E5u;
constexpr unsigned int getAmbientOcclusionDepthBias = 0x5B672237u;
constexpr unsigned int getAmbientOcclusionDistance = 0x460F9EADu;
constexpr unsigned int getAmbientOcclusionIntensity = 0xDB304975u;
constexpr unsigned int getAmbientOcclusionSampleCount = 0x7E8EAC13u;
constexpr unsigned int getBackgroundColor = 0xD41D6197u;
constexpr unsigned int getBackgroundOpacity = 0xB0F31339u;
constexpr unsigned int getBloomColoring = 0x1E0EA7D4u;
constexpr unsigned int getBloomIntensity = 0x2841DFDFu;
constexpr unsigned int getBloomMotionBlurFactor = 0xFD869BA1u;
constexpr unsigned int getBloomThreshold = 0x2A894DDBu;
constexpr unsigned int getColorContrast = 0x71A43CE2u;
constexpr unsigned int getColorGradingFadeTime = 0x171F059Cu;
constexpr unsigned int getColorGradingFilteringMode = 0x38ED6160u;
constexpr unsigned int getColorGradingIntensity = 0xE3D73BDCu;
constexpr unsigned int getColorLevels = 0x12F24995u;
constexpr unsigned int getColorSaturation = 0x67D8C132u;
constexpr unsigned int getDistanceFogStart = 0x306E9719u;
constexpr unsigned int getDynamicShadowsFadeDistance = 0xD38827BCu;
constexpr unsigned int getDynamicShadowsMaxDistance = 0x83E1FD94u;
constexpr unsigned int getFogColor = 0xEE29FAC4u;
constexpr unsigned int getFogDensity = 0xC5ED6ACAu;
constexpr unsigned int getGammaCorrection = 0xA8311831u;
constexpr unsigned int getHeightFogDensityFactor = 0xA5658B5Eu;
constexpr unsigned int getHeightFogLevel = 0xF4C5E085u;
constexpr unsigned int getMonochromeFilter = 0x5008445Du;
constexpr unsigned int getNormalMappingFadeScreenSize = 0x19FA5C3Eu;
constexpr unsigned int getNormalMappingMinScreenSize = 0x73543218u;
constexpr unsigned int getOceanDepthAttenuationFactor = 0x35BE56A2u;
constexpr unsigned int getOceanFoamMapScrollingSpeed = 0x4CB11880u;
constexpr unsigned int getOceanFoamMapTiling = 0x2BECD1A4u;
constexpr unsigned int getOceanFresnelBias = 0x9D7E4291u;
constexpr unsigned int getOceanFresnelPower = 0xD0E4D326u;
// The height and the normal have no setter: they are worked out for a point, whose two coordinates
// follow the scene in the call.
constexpr unsigned int getOceanHeight = 0x71E4E819u;
constexpr unsigned int getOceanNormal = 0xA52C65F2u;
constexpr unsigned int getOceanNormalMapScrollingSpeed = 0xC2617C29u;
constexpr unsigned int getOceanNormalMapTiling = 0x4559439Du;
constexpr unsigned int getOceanReflectedObjectsMaxSurfaceDistance = 0x32FA7D01u;
constexpr unsigned int getOceanReflectionNoiseScale = 0x3B258395u;
constexpr unsigned int getOceanReflectorBias = 0x58FDC9A3u;
constexpr unsigned int getOceanRefractionNoiseScale = 0xB961AEF9u;
constexpr unsigned int getOceanSurfaceColor = 0x1E62FEF1u;
constexpr unsigned int getOceanSurfaceColorFactor = 0x44C97C44u;
constexpr unsigned int getOceanSurfaceColorMaxDistance = 0xDEAF4284u;
constexpr unsigned int getOceanUnderwaterFogColor = 0x9C9DAA60u;
constexpr unsigned int getOceanUnderwaterFogDensity = 0x64ED3067u;
constexpr unsigned int getOceanUseFramebufferAsRefractionMap = 0xF946C7E1u;
constexpr unsigned int getOceanWavesAmplitude = 0xD4D54268u;
constexpr unsigned int getOceanWavesFrequency = 0x9907626Au;
constexpr unsigned int getOceanWavesMeanHeight = 0x7CEA4418u;
constexpr unsigned int getPerPixelLightingMinScreenSize = 0x192C2092u;
constexpr unsigned int getPotentiallyOccludedObjectMaxSize = 0x7178A3DCu;
constexpr unsigned int getShadowAmbientColor = 0x86A8B62Au;
constexpr unsigned int getSkyBoxColor = 0x98427F43u;
constexpr unsigned int getSpecularLightingFadeScreenSize = 0x5FE00B85u;
constexpr unsigned int getSpecularLightingMinScreenSize = 0x00BDF0B7u;
constexpr unsigned int setAmbientColor = 0xFD39B522u;
constexpr unsigned int setAmbientOcclusionColor = 0xD135C087u;
constexpr unsigned int setAmbientOcclusionDepthBias = 0x46EF0793u;
constexpr unsigned int setAmbientOcclusionDistance = 0x793A5EBDu;
constexpr unsigned int setAmbientOcclusionIntensity = 0xC6B86CD1u;
constexpr unsigned int setAmbientOcclusionSampleCount = 0xFFE11C31u;
constexpr unsigned int setBackgroundColor = 0xF116EA89u;
constexpr unsigned int setBackgroundOpacity = 0x1ED85345u;
constexpr unsigned int setBackgroundPixelMap = 0xE69419E0u;
// Some setters have no getter among these ids, such as this one, setSkyBoxFaceMap, setOceanFoamMap
// and setColorGradingTexture. The tests check those on the scene itself.
constexpr unsigned int setBackgroundTexture = 0xDF433351u;
constexpr unsigned int setBackgroundTextureAddressingMode = 0x58F1EC25u;
constexpr unsigned int setBackgroundTextureFilteringMode = 0xBD6F7794u;
constexpr unsigned int setBackgroundTextureUVOffset = 0x55EB4CDEu;
constexpr unsigned int setBackgroundTextureUVScale = 0xBBDB134Fu;
constexpr unsigned int setBloomColoring = 0x2C18D5CDu;
constexpr unsigned int setBloomIntensity = 0x4C18616Du;
constexpr unsigned int setBloomMotionBlurFactor = 0xEBEB7AC3u;
constexpr unsigned int setBloomThreshold = 0x4ED0F369u;
constexpr unsigned int setColorContrast = 0x43B24EFBu;
constexpr unsigned int setColorGradingFadeTime = 0x16312243u;
constexpr unsigned int setColorGradingFilteringMode = 0x256544C4u;
constexpr unsigned int setColorGradingIntensity = 0xF5BADABEu;
constexpr unsigned int setColorGradingTexture = 0xEA809C6Bu;
constexpr unsigned int setColorLevels = 0x6DECFAE2u;
constexpr unsigned int setColorSaturation = 0x42D34A2Cu;
constexpr unsigned int setDistanceFogStart = 0xCA44A1F1u;
constexpr unsigned int setDynamicShadowsFadeDistance = 0x022EC868u;
constexpr unsigned int setDynamicShadowsMaxDistance = 0x9E69D830u;
constexpr unsigned int setFogColor = 0xF0064D8Du;
constexpr unsigned int setFogDensity = 0xB153A686u;
constexpr unsigned int setGammaCorrection = 0x8D3A932Fu;
constexpr unsigned int setHeightFogDensityFactor = 0x06CFE6CBu;
constexpr unsigned int setHeightFogLevel = 0x909C5E37u;
constexpr unsigned int setMonochromeFilter = 0xAA2272B5u;
constexpr unsigned int setNormalMappingFadeScreenSize = 0x9895EC1Cu;
constexpr unsigned int setNormalMappingMinScreenSize = 0xA2F2DDCCu;
constexpr unsigned int setOceanDepthAttenuationFactor = 0xB4D1E680u;
constexpr unsigned int setOceanFoamMap = 0x8F59B934u;
constexpr unsigned int setOceanFoamMapScrollingSpeed = 0x9D17F754u;
constexpr unsigned int setOceanFoamMapTiling = 0x72F1C7F3u;
constexpr unsigned int setOceanFresnelBias = 0x67547479u;
constexpr unsigned int setOceanFresnelPower = 0x7ECF935Au;
constexpr unsigned int setOceanNormalMapScrollingSpeed = 0x1780527Du;
constexpr unsigned int setOceanNormalMapTiling = 0x44776442u;
constexpr unsigned int setOceanReflectedObjectsMaxSurfaceDistance = 0xC8B90D14u;
constexpr unsigned int setOceanReflectionNoiseScale = 0x26ADA631u;
constexpr unsigned int setOceanReflectorBias = 0x01E0DFF4u;
constexpr unsigned int setOceanRefractionNoiseScale = 0xA4E98B5Du;
constexpr unsigned int setOceanSurfaceColor = 0xB049BE8Du;
constexpr unsigned int setOceanSurfaceColorFactor = 0xC40FB1E2u;
constexpr unsigned int setOceanSurfaceColorMaxDistance = 0x0B4E6CD0u;
constexpr unsigned int setOceanUnderwaterFogColor = 0x1C5B67C6u;
constexpr unsigned int setOceanUnderwaterFogDensity = 0x796515C3u;
constexpr unsigned int setOceanUseFramebufferAsRefractionMap = 0xF529CDE3u;
constexpr unsigned int setOceanWavesAmplitude = 0x21839B29u;
constexpr unsigned int setOceanWavesFrequency = 0x6C51BB2Bu;
constexpr unsigned int setOceanWavesMeanHeight = 0x7DC463C7u;
constexpr unsigned int setPerPixelLightingMinScreenSize = 0x75FF5451u;
constexpr unsigned int setPotentiallyOccludedObjectMaxSize = 0xB618B435u;
constexpr unsigned int setShadowAmbientColor = 0xDFB5A07Du;
constexpr unsigned int setSkyBoxColor = 0xE75CCC34u;
constexpr unsigned int setSkyBoxFaceMap = 0xEE2A38DAu;
constexpr unsigned int setSpecularLightingFadeScreenSize = 0x5DE14BFBu;
constexpr unsigned int setSpecularLightingMinScreenSize = 0x6C6E8474u;
} // namespace Id

// Argument records, as the hud tests make them.
constexpr auto Num = NativeHUDFixtureSupport::NumberRecord;
constexpr auto Str = NativeHUDFixtureSupport::TextRecord;
constexpr auto Bool = NativeHUDFixtureSupport::BooleanRecord;

// The tests compare floats exactly, so expected values are built by multiplying with this
// constant, as the getters do. Dividing by 255 can differ in the last bit.
constexpr float kByte = 1.0f / 255.0f;
// NaN compares false with every number, so a limit written with plain comparisons can let it
// through. The rows that pass it expect 0 to be stored.
float const kNaN = std::numeric_limits<float>::quiet_NaN();

// A scene the callbacks reach by a scene handle, with named textures and
// pixel maps the resource factory finds.
class NativeSceneEnvironmentTest : public NativeResultFixture
{
protected:
    // Gives back the test's own references while the base fixture is still up. The scene may hold
    // further references of its own.
    void TearDown() override
    {
        for (Resource *resource : aResources)
            resource->Release();
        aResources.clear();
        NativeResultFixture::TearDown();
    }

    // The handle kind matters: a handle of another kind, such as an object's, is treated as no
    // scene.
    Record S() { return H(pScene, AIStack::eHandleScene); }

    // A texture of that name (a volume texture when depth is above 1).
    GFXTexture *AddTexture(char const *name, uint16_t depth = 1)
    {
        // The helper receives aResources, the list whose entries TearDown releases.
        return SceneEnvironmentTestSupport::AddNamedTexture(aResources, name, depth);
    }

    // Counts the log lines whose level and whole text both match, so a test can require that a
    // message came exactly once.
    int CountLines(char level, std::string const &text) const
    {
        // Lines() is called once for the begin and once for the end, so it must give the same
        // container both times.
        return int(std::count_if(Lines().begin(), Lines().end(), [&](ScriptTest::LogLine const &line) {
            return line.level == level && line.text == text;
        }));
    }

    std::vector<Resource *> aResources;
};

// ---------------------------------------------------------------------------
// Background, sky box, ambient light and fog

// The opacity is the background colour's alpha byte: each setter keeps the
// other's part. Components are bytes (x 255, truncated, within 0..255) and
// come back as byte x 1/255.
TEST_F(NativeSceneEnvironmentTest, BackgroundColourKeepsTheOpacity)
{
    // The opacity goes in first, so the colour setter has something to keep: 0.25 x 255 = 63.75 is
    // stored as 63.
    Call(Id::setBackgroundOpacity, {S(), Num(0.25f)});
    Call(Id::setBackgroundColor, {S(), Num(1.0f), Num(0.5f), Num(0.0f)});
    EXPECT_EQ(Numbers(Id::getBackgroundColor, {S()}, 3), (Values{1.0f, 127 * kByte, 0.0f}));
    EXPECT_EQ(Number(Id::getBackgroundOpacity, {S()}), 63 * kByte);
    // The packed value has red in the top byte and alpha in the lowest: FF, 7F, 00 and then 3F,
    // which is 63.
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0xFF7F003Fu);
    // The same check in the other order, with the opacity set last. 2 becomes FF, -0.5 becomes 00,
    // 0.1 x 255 = 25.5 becomes 25 or 19 in hex, and the opacity 3 is limited to FF.
    Call(Id::setBackgroundColor, {S(), Num(2.0f), Num(-0.5f), Num(0.1f)});
    Call(Id::setBackgroundOpacity, {S(), Num(3.0f)});
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0xFF0019FFu);
}

// Each opaque colour setter reaches its own scene colour with alpha 255,
// and its getter reads that colour back; the background stays.
TEST_F(NativeSceneEnvironmentTest, OpaqueColourSettersReachTheirSceneColours)
{
    // fGet reads the colour from the scene, because a setter and getter that shared the same wrong
    // colour would still agree with each other.
    struct Case
    {
        unsigned int iSet;
        unsigned int iGet;
        std::function<GFXColor()> fGet;
    };
    Case const cases[] = {
        {Id::setSkyBoxColor, Id::getSkyBoxColor, [&] { return pScene->GetSkyBoxColor(); }},
        {Id::setAmbientColor, Id::getAmbientColor, [&] { return pScene->GetAmbientColor(); }},
        {Id::setShadowAmbientColor, Id::getShadowAmbientColor,
         [&] { return pScene->GetShadowAmbientColor(); }},
        {Id::setFogColor, Id::getFogColor, [&] { return pScene->GetFogColor(); }},
        {Id::setOceanUnderwaterFogColor, Id::getOceanUnderwaterFogColor,
         [&] { return pScene->GetOceanUnderwaterFogColor(); }},
    };
    for (Case const &c : cases) {
        // Four different bytes, put back before each row, so that a setter writing any part of the
        // background is noticed.
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x11223344u));
        Call(c.iSet, {S(), Num(2.0f), Num(-0.5f), Num(0.5f)});
        EXPECT_EQ(Numbers(c.iGet, {S()}, 3), (Values{1.0f, 0.0f, 127 * kByte})) << std::hex << c.iSet;
        // The callback takes three components and the alpha becomes FF: 2 gives FF, -0.5 gives 00
        // and 0.5 gives 7F.
        EXPECT_EQ(c.fGet().GetR8G8B8A8(), 0xFF007FFFu) << std::hex << c.iSet;
        EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0x11223344u) << std::hex << c.iSet;
    }
    // 0.5 is 127 (truncated), read back as 127/255.
    Call(Id::setSkyBoxColor, {S(), Num(0.5f), Num(0.5f), Num(0.5f)});
    EXPECT_EQ(Numbers(Id::getSkyBoxColor, {S()}, 3), (Values{127 * kByte, 127 * kByte, 127 * kByte}));
}

// Plain values are stored unchanged, negative ones and zero too, and each
// pair of callbacks reaches its own scene value.
TEST_F(NativeSceneEnvironmentTest, PlainValuesAreStoredUnchanged)
{
    // fGet names the scene value the pair must reach, so two callbacks that agree on the wrong
    // value still fail.
    struct Case
    {
        unsigned int iSet;
        unsigned int iGet;
        std::function<float()> fGet;
    };
    // A short name for the fixture's scene pointer. The lambdas capture it by reference and so
    // read the scene at the moment they are called.
    Scene *&s = pScene;
    // Some callbacks and scene values go by different names: the waves' frequency is stored as the
    // wind speed, the reflector bias as the reflector offset, the minimum screen sizes as clip
    // sizes, and the dynamic shadows' maximum distance as the shadow clip distance.
    Case const cases[] = {
        {Id::setFogDensity, Id::getFogDensity, [&] { return s->GetFogDensity(); }},
        {Id::setDistanceFogStart, Id::getDistanceFogStart, [&] { return s->GetDistanceFogStart(); }},
        {Id::setHeightFogLevel, Id::getHeightFogLevel, [&] { return s->GetHeightFogLevel(); }},
        {Id::setHeightFogDensityFactor, Id::getHeightFogDensityFactor,
         [&] { return s->GetHeightFogDensityFactor(); }},
        {Id::setOceanWavesMeanHeight, Id::getOceanWavesMeanHeight,
         [&] { return s->GetOceanWavesMeanHeight(); }},
        {Id::setOceanWavesFrequency, Id::getOceanWavesFrequency, [&] { return s->GetOceanWavesWindSpeed(); }},
        {Id::setOceanWavesAmplitude, Id::getOceanWavesAmplitude, [&] { return s->GetOceanWavesAmplitude(); }},
        {Id::setOceanUnderwaterFogDensity, Id::getOceanUnderwaterFogDensity,
         [&] { return s->GetOceanUnderwaterFogDensity(); }},
        {Id::setOceanFoamMapTiling, Id::getOceanFoamMapTiling, [&] { return s->GetOceanFoamMapTiling(); }},
        {Id::setOceanNormalMapTiling, Id::getOceanNormalMapTiling,
         [&] { return s->GetOceanNormalMapTiling(); }},
        {Id::setOceanReflectionNoiseScale, Id::getOceanReflectionNoiseScale,
         [&] { return s->GetOceanReflectionNoiseScale(); }},
        {Id::setOceanRefractionNoiseScale, Id::getOceanRefractionNoiseScale,
         [&] { return s->GetOceanRefractionNoiseScale(); }},
        {Id::setOceanFresnelPower, Id::getOceanFresnelPower, [&] { return s->GetOceanFresnelPower(); }},
        {Id::setOceanFresnelBias, Id::getOceanFresnelBias, [&] { return s->GetOceanFresnelBias(); }},
        {Id::setOceanReflectorBias, Id::getOceanReflectorBias, [&] { return s->GetOceanReflectorOffset(); }},
        {Id::setOceanReflectedObjectsMaxSurfaceDistance, Id::getOceanReflectedObjectsMaxSurfaceDistance,
         [&] { return s->GetOceanReflectedObjectsMaxSurfaceDistance(); }},
        {Id::setPerPixelLightingMinScreenSize, Id::getPerPixelLightingMinScreenSize,
         [&] { return s->GetClipPerPixelLightingScreenSize(); }},
        {Id::setNormalMappingMinScreenSize, Id::getNormalMappingMinScreenSize,
         [&] { return s->GetClipNormalMappingScreenSize(); }},
        {Id::setNormalMappingFadeScreenSize, Id::getNormalMappingFadeScreenSize,
         [&] { return s->GetFadeNormalMappingScreenSize(); }},
        {Id::setSpecularLightingMinScreenSize, Id::getSpecularLightingMinScreenSize,
         [&] { return s->GetClipSpecularLightingScreenSize(); }},
        {Id::setSpecularLightingFadeScreenSize, Id::getSpecularLightingFadeScreenSize,
         [&] { return s->GetFadeSpecularLightingScreenSize(); }},
        {Id::setDynamicShadowsFadeDistance, Id::getDynamicShadowsFadeDistance,
         [&] { return s->GetShadowFadeDistance(); }},
        {Id::setDynamicShadowsMaxDistance, Id::getDynamicShadowsMaxDistance,
         [&] { return s->GetShadowClipDistance(); }},
        {Id::setPotentiallyOccludedObjectMaxSize, Id::getPotentiallyOccludedObjectMaxSize,
         [&] { return s->GetPotentiallyOccludedObjectMaxSize(); }},
    };
    float value = -2.5f;
    for (Case const &c : cases) {
        // Each row gets its own negative value, -3.75, then -5, then -6.25 and so on. They are
        // multiples of 0.25, which a float holds exactly, so the comparisons need no tolerance.
        value -= 1.25f;
        Call(c.iSet, {S(), Num(value)});
        EXPECT_EQ(Number(c.iGet, {S()}), value) << std::hex << c.iSet;
        EXPECT_EQ(c.fGet(), value) << std::hex << c.iSet;
        // Zero follows a non-zero value, so a setter that took 0 for a missing argument and kept
        // the old value would fail.
        Call(c.iSet, {S(), Num(0.0f)});
        EXPECT_EQ(Number(c.iGet, {S()}), 0.0f) << std::hex << c.iSet;
    }
}

// The screen-size thresholds set through the callbacks drive the scene's
// normal mapping and specular lighting factors.
TEST_F(NativeSceneEnvironmentTest, ScreenSizeThresholdsDriveTheLightingFactors)
{
    Call(Id::setNormalMappingMinScreenSize, {S(), Num(0.1f)});
    Call(Id::setNormalMappingFadeScreenSize, {S(), Num(0.2f)});
    // Between the two thresholds the factor rises linearly: (0.15 - 0.1) / (0.2 - 0.1) = 0.5. The
    // tolerance is there because these decimals are not exact floats.
    EXPECT_NEAR(pScene->GetNormalMappingFactorFromScreenSize(0.15f), 0.5f, 1e-5f);
    EXPECT_EQ(pScene->GetNormalMappingFactorFromScreenSize(0.25f), 1.0f);
    EXPECT_EQ(pScene->GetNormalMappingFactorFromScreenSize(0.05f), 0.0f);
    // Equal thresholds leave no range to blend over. The factor must then step from 0 at the
    // threshold to 1 just above it, without dividing by the zero width.
    Call(Id::setSpecularLightingMinScreenSize, {S(), Num(0.1f)});
    Call(Id::setSpecularLightingFadeScreenSize, {S(), Num(0.1f)});
    EXPECT_EQ(pScene->GetSpecularLightingFactorFromScreenSize(0.1f), 0.0f);
    EXPECT_EQ(pScene->GetSpecularLightingFactorFromScreenSize(0.11f), 1.0f);
}

// Texture settings: two pairs of numbers and modes as the low 8 bits.
TEST_F(NativeSceneEnvironmentTest, BackgroundTextureCoordinatesAndModes)
{
    // The offset takes a negative value unchanged: coordinates are not limited to 0..1.
    Call(Id::setBackgroundTextureUVOffset, {S(), Num(0.25f), Num(-3.0f)});
    Call(Id::setBackgroundTextureUVScale, {S(), Num(2.0f), Num(4.0f)});
    // 256 has low 8 bits of 0, so U gets mode 0 while V keeps 1. Different results on the two axes
    // would also show a swap.
    Call(Id::setBackgroundTextureAddressingMode, {S(), Num(256.0f), Num(1.0f)});
    Call(Id::setBackgroundTextureFilteringMode, {S(), Num(7.0f)});
    EXPECT_EQ(pScene->GetBackgroundTextureUVOffset().x, 0.25f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVOffset().y, -3.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVScale().x, 2.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVScale().y, 4.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureWrapU(), 0);
    EXPECT_EQ(pScene->GetBackgroundTextureWrapV(), 1);
    EXPECT_EQ(pScene->GetBackgroundTextureFilteringMode(), 7);
    // 258.7 is truncated to 258, and 258 - 256 = 2 remains.
    Call(Id::setBackgroundTextureFilteringMode, {S(), Num(258.7f)});
    EXPECT_EQ(pScene->GetBackgroundTextureFilteringMode(), 2);
}

// The background texture and pixel map by name: an empty (or nil) name
// removes them, a name that gives none keeps them; one does not touch the
// other.
TEST_F(NativeSceneEnvironmentTest, BackgroundTextureAndPixelMapByName)
{
    GFXTexture *sky = AddTexture("Sky");
    // Created under a name the test chooses, so that the callback can find it by that name.
    Resource *map = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Paper");
    // Must stop the test here, because a null pointer in the list would be dereferenced by
    // TearDown.
    ASSERT_NE(map, nullptr);
    aResources.push_back(map);
    // Both are set before anything is removed, so that each later step can show the other one
    // staying.
    Call(Id::setBackgroundTexture, {S(), Str("Sky")});
    Call(Id::setBackgroundPixelMap, {S(), Str("Paper")});
    EXPECT_EQ(pScene->GetBackgroundTexture(), sky);
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    Call(Id::setBackgroundTexture, {S(), Str("../Sky")});
    Call(Id::setBackgroundPixelMap, {S(), Str("Nowhere")});
    // The name exists but belongs to a texture, so it gives no pixel map and the old one stays.
    Call(Id::setBackgroundPixelMap, {S(), Str("Sky")});
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    EXPECT_EQ(pScene->GetBackgroundTexture(), sky);
    Call(Id::setBackgroundTexture, {S(), Str("")});
    EXPECT_EQ(pScene->GetBackgroundTexture(), nullptr);
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    // The name argument is left out altogether, which reads as nil and removes the pixel map.
    Call(Id::setBackgroundPixelMap, {S()});
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), nullptr);
    // The one reference left is the test's own, so the scene has released both resources.
    EXPECT_EQ(sky->GetRefCount(), 1u);
    EXPECT_EQ(map->GetRefCount(), 1u);
}

// Faces 0 to 5 are front (-z), right (+x), back (+z), left (-x), top (+y)
// and bottom (-y), the number truncated; other numbers change nothing; an
// empty name or one that gives no texture empties the face.
TEST_F(NativeSceneEnvironmentTest, SkyBoxFacesByNumber)
{
    GFXTexture *sky = AddTexture("Sky");
    // Reads the faces from the scene again at each use, so the checks see the latest call and not
    // a copy taken earlier.
    auto faces = [&](int face) { return SceneEnvironmentTestSupport::SkyBoxFaces(pScene)[size_t(face)]; };
    for (int face = 0; face < 6; ++face) {
        // The 0.9 tells truncation from rounding: 5.9 must reach face 5, while rounding would give
        // 6 and change nothing.
        Call(Id::setSkyBoxFaceMap, {S(), Num(float(face) + 0.9f), Str("Sky")});
        // After each call the faces up to this one hold the texture and the later ones are still
        // empty, so one number fills one face.
        for (int other = 0; other < 6; ++other)
            EXPECT_EQ(faces(other), other <= face ? sky : nullptr) << face << " " << other;
    }
    // An empty name clears a face that exists, so if 6 were wrapped or limited to a valid face,
    // one of the six would come up empty.
    Call(Id::setSkyBoxFaceMap, {S(), Num(6.0f), Str("")});
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(faces(face), sky) << face;
    Call(Id::setSkyBoxFaceMap, {S(), Num(4.0f), Str("")});
    // The name gives no texture and the face is emptied, unlike the background texture, which
    // stays in that case.
    Call(Id::setSkyBoxFaceMap, {S(), Num(2.0f), Str("../Cloudy")});
    EXPECT_EQ(faces(4), nullptr);
    EXPECT_EQ(faces(2), nullptr);
    EXPECT_EQ(faces(3), sky);
    // Each face holds its own reference: faces 0, 1, 3 and 5 make four, and the test's own is the
    // fifth.
    EXPECT_EQ(sky->GetRefCount(), 5u);
}

// Without a scene (no handle, or a handle of another kind) setters do
// nothing and getters write their neutral values.
TEST_F(NativeSceneEnvironmentTest, WithoutASceneGettersWriteTheirNeutralValues)
{
    // The length of aValues is also the number of results read from the getter.
    struct Case
    {
        unsigned int iGet;
        Values aValues;
    };
    // Not every neutral value is 0: the background opacity is 1, the ocean normal points straight
    // up, and the shadow, reflected object and occlusion size limits are 9999.
    Case const cases[] = {
        {Id::getBackgroundColor, {0, 0, 0}},
        {Id::getBackgroundOpacity, {1}},
        {Id::getSkyBoxColor, {0, 0, 0}},
        {Id::getAmbientColor, {0, 0, 0}},
        {Id::getShadowAmbientColor, {0, 0, 0}},
        {Id::getFogColor, {0, 0, 0}},
        {Id::getFogDensity, {0}},
        {Id::getOceanUnderwaterFogColor, {0, 0, 0}},
        {Id::getOceanSurfaceColor, {0, 0, 0}},
        {Id::getOceanSurfaceColorFactor, {0}},
        {Id::getOceanSurfaceColorMaxDistance, {0}},
        {Id::getOceanWavesAmplitude, {0}},
        {Id::getOceanFoamMapScrollingSpeed, {0, 0}},
        {Id::getOceanNormal, {0, 1, 0}},
        {Id::getOceanHeight, {0}},
        {Id::getOceanReflectedObjectsMaxSurfaceDistance, {9999}},
        {Id::getColorLevels, {0, 0, 0, 0}},
        {Id::getAmbientOcclusionColor, {0, 0, 0}},
        {Id::getAmbientOcclusionSampleCount, {0}},
        {Id::getColorGradingFilteringMode, {0}},
        {Id::getPerPixelLightingMinScreenSize, {0}},
        {Id::getSpecularLightingFadeScreenSize, {0}},
        {Id::getDynamicShadowsFadeDistance, {9999}},
        {Id::getDynamicShadowsMaxDistance, {9999}},
        {Id::getPotentiallyOccludedObjectMaxSize, {9999}},
    };
    Object *object = AddObject();
    for (Record const &none : {Record(), H(object)}) {
        // The two extra numbers serve as the point for the ocean's height and normal. The other
        // getters are called without them elsewhere in these tests.
        for (Case const &c : cases)
            EXPECT_EQ(Numbers(c.iGet, {none, Num(1.0f), Num(2.0f)}, int(c.aValues.size())), c.aValues)
                << std::hex << c.iGet;
        EXPECT_FALSE(Flag(Id::getOceanUseFramebufferAsRefractionMap, {none}));
        // 64 is a grid size that succeeds with a scene, so the missing scene is what makes this
        // fail.
        EXPECT_FALSE(Flag(Id::createOcean, {none, Num(64.0f), Num(1.0f), Num(8.0f)}));
        EXPECT_EQ(Call(Id::setBackgroundColor, {none, Num(1.0f), Num(1.0f), Num(1.0f)}), 0);
        EXPECT_EQ(Call(Id::setColorGradingTexture, {none, Str("")}), 0);
        EXPECT_EQ(Call(Id::setSkyBoxFaceMap, {none, Num(0.0f), Str("")}), 0);
    }
    // The fixture's own scene must not have stood in for the missing one.
    EXPECT_FALSE(pScene->HasOcean());
}

// Setters write no results, with a scene or without one.
TEST_F(NativeSceneEnvironmentTest, SettersWriteNoResults)
{
    // createOcean is absent because it answers with a flag. destroyOcean is listed because it
    // gives no result, like the setters.
    unsigned int const setters[] = {
        Id::destroyOcean,
        Id::setAmbientColor,
        Id::setAmbientOcclusionColor,
        Id::setAmbientOcclusionDepthBias,
        Id::setAmbientOcclusionDistance,
        Id::setAmbientOcclusionIntensity,
        Id::setAmbientOcclusionSampleCount,
        Id::setBackgroundColor,
        Id::setBackgroundOpacity,
        Id::setBackgroundPixelMap,
        Id::setBackgroundTexture,
        Id::setBackgroundTextureAddressingMode,
        Id::setBackgroundTextureFilteringMode,
        Id::setBackgroundTextureUVOffset,
        Id::setBackgroundTextureUVScale,
        Id::setBloomColoring,
        Id::setBloomIntensity,
        Id::setBloomMotionBlurFactor,
        Id::setBloomThreshold,
        Id::setColorContrast,
        Id::setColorGradingFadeTime,
        Id::setColorGradingFilteringMode,
        Id::setColorGradingIntensity,
        Id::setColorGradingTexture,
        Id::setColorLevels,
        Id::setColorSaturation,
        Id::setDistanceFogStart,
        Id::setDynamicShadowsFadeDistance,
        Id::setDynamicShadowsMaxDistance,
        Id::setFogColor,
        Id::setFogDensity,
        Id::setGammaCorrection,
        Id::setHeightFogDensityFactor,
        Id::setHeightFogLevel,
        Id::setMonochromeFilter,
        Id::setNormalMappingFadeScreenSize,
        Id::setNormalMappingMinScreenSize,
        Id::setOceanDepthAttenuationFactor,
        Id::setOceanFoamMap,
        Id::setOceanFoamMapScrollingSpeed,
        Id::setOceanFoamMapTiling,
        Id::setOceanFresnelBias,
        Id::setOceanFresnelPower,
        Id::setOceanNormalMapScrollingSpeed,
        Id::setOceanNormalMapTiling,
        Id::setOceanReflectedObjectsMaxSurfaceDistance,
        Id::setOceanReflectionNoiseScale,
        Id::setOceanReflectorBias,
        Id::setOceanRefractionNoiseScale,
        Id::setOceanSurfaceColor,
        Id::setOceanSurfaceColorFactor,
        Id::setOceanSurfaceColorMaxDistance,
        Id::setOceanUnderwaterFogColor,
        Id::setOceanUnderwaterFogDensity,
        Id::setOceanUseFramebufferAsRefractionMap,
        Id::setOceanWavesAmplitude,
        Id::setOceanWavesFrequency,
        Id::setOceanWavesMeanHeight,
        Id::setPerPixelLightingMinScreenSize,
        Id::setPotentiallyOccludedObjectMaxSize,
        Id::setShadowAmbientColor,
        Id::setSkyBoxColor,
        Id::setSkyBoxFaceMap,
        Id::setSpecularLightingFadeScreenSize,
        Id::setSpecularLightingMinScreenSize,
    };
    for (Record const &scene : {S(), Record()}) {
        for (unsigned int id : setters) {
            // Empty strings fill every argument place, so setters that expect numbers get the
            // wrong type and those that expect names get an empty one. Neither may lead to a
            // result.
            EXPECT_EQ(Call(id, {scene, Str(""), Str(""), Str(""), Str("")}), 0) << std::hex << id;
            EXPECT_EQ(aResults[0].GetType(), Record::eTypeNil) << std::hex << id;
        }
    }
}

// ---------------------------------------------------------------------------
// Ocean

// Grid sizes that are not powers of two fail and leave no ocean; the grid
// size is read as the low 16 bits of the truncated number.
TEST_F(NativeSceneEnvironmentTest, OceanGridSizes)
{
    // iGrid is compared only when the ocean is made.
    struct Case
    {
        float fGrid;
        bool bMade;
        uint16_t iGrid;
    };
    // 64.9 is truncated to 64, and 65600 - 65536 = 64 shows the 16-bit cut. 0 is refused along
    // with 3 and 100.
    Case const cases[] = {{64.0f, true, 64},    {100.0f, false, 0}, {0.0f, false, 0}, {64.9f, true, 64},
                          {65600.0f, true, 64}, {3.0f, false, 0},   {16.0f, true, 16}};
    // The rows share one scene, so the refused 100 follows a working ocean of 64. Expecting no
    // ocean there shows that a failed call also takes away the one that existed.
    for (Case const &c : cases) {
        EXPECT_EQ(Flag(Id::createOcean, {S(), Num(c.fGrid), Num(1.0f), Num(8.0f)}), c.bMade) << c.fGrid;
        EXPECT_EQ(pScene->HasOcean(), c.bMade) << c.fGrid;
        if (c.bMade) {
            EXPECT_EQ(pScene->GetOceanGridSize(), c.iGrid) << c.fGrid;
        }
    }
}

// Destroying the ocean: the height reads 0 and the normal straight up,
// while the plain settings still read back; the flat ocean before that.
TEST_F(NativeSceneEnvironmentTest, OceanSettingsOutliveTheOcean)
{
    // Set before there is an ocean: the value belongs to the scene, and must survive both the
    // making and the destroying below.
    Call(Id::setOceanWavesMeanHeight, {S(), Num(2.5f)});
    ASSERT_TRUE(Flag(Id::createOcean, {S(), Num(64.0f), Num(1.0f), Num(8.0f)}));
    Call(Id::setOceanWavesAmplitude, {S(), Num(0.0f)});
    Call(Id::setOceanFoamMapTiling, {S(), Num(3.0f)});
    Call(Id::setOceanFresnelPower, {S(), Num(5.0f)});
    Call(Id::setOceanFresnelBias, {S(), Num(0.125f)});
    // Set and read while the ocean exists, so that the 0 read at the end can only come from
    // destroying it.
    Call(Id::setOceanSurfaceColorMaxDistance, {S(), Num(250.0f)});
    EXPECT_EQ(Number(Id::getOceanSurfaceColorMaxDistance, {S()}), 250.0f);
    Call(Id::destroyOcean, {S()});
    EXPECT_FALSE(pScene->HasOcean());
    // The height is 0 and not the mean height of 2.5, which is still stored and read back below.
    EXPECT_EQ(Number(Id::getOceanHeight, {S(), Num(0.0f), Num(0.0f)}), 0.0f);
    EXPECT_EQ(Numbers(Id::getOceanNormal, {S(), Num(0.0f), Num(0.0f)}, 3), (Values{0, 1, 0}));
    EXPECT_EQ(Number(Id::getOceanWavesAmplitude, {S()}), 0.0f);
    EXPECT_EQ(Number(Id::getOceanFoamMapTiling, {S()}), 3.0f);
    EXPECT_EQ(Number(Id::getOceanFresnelPower, {S()}), 5.0f);
    EXPECT_EQ(Number(Id::getOceanFresnelBias, {S()}), 0.125f);
    EXPECT_EQ(Number(Id::getOceanWavesMeanHeight, {S()}), 2.5f);
    // The surface colour's distance needs the surface.
    EXPECT_EQ(Number(Id::getOceanSurfaceColorMaxDistance, {S()}), 0.0f);
}

// The surface colour lives with the ocean's reflector: before the ocean its
// setters change nothing and its getters write zeros, while the underwater
// fog is stored and reaches the reflector the ocean makes. The factor is
// the alpha byte, limited to 0..1, kept when the colour is set.
TEST_F(NativeSceneEnvironmentTest, OceanSurfaceColourNeedsTheOcean)
{
    // The colour is remembered because the calls below must leave it as it was, whatever it starts
    // as.
    uint32_t const before = pScene->GetOceanReflectionColor().GetR8G8B8A8();
    Call(Id::setOceanSurfaceColor, {S(), Num(0.0f), Num(1.0f), Num(0.0f)});
    Call(Id::setOceanSurfaceColorFactor, {S(), Num(1.0f)});
    Call(Id::setOceanUnderwaterFogColor, {S(), Num(0.0f), Num(0.0f), Num(1.0f)});
    Call(Id::setOceanUnderwaterFogDensity, {S(), Num(0.5f)});
    EXPECT_EQ(Numbers(Id::getOceanSurfaceColor, {S()}, 3), (Values{0, 0, 0}));
    EXPECT_EQ(Number(Id::getOceanSurfaceColorFactor, {S()}), 0.0f);
    EXPECT_EQ(pScene->GetOceanReflectionColor().GetR8G8B8A8(), before);

    ASSERT_TRUE(Flag(Id::createOcean, {S(), Num(16.0f), Num(1.0f), Num(8.0f)}));
    // The ocean's reflector is an object of the scene. Its attributes are where the fog and the
    // surface colour are checked from here on.
    ObjectReflectorAttributes *reflector = pScene->GetOceanReflector()->GetReflectorAttributes();
    ASSERT_NE(reflector, nullptr);
    // The blue set before the ocean existed has arrived, with alpha FF in the low byte.
    EXPECT_EQ(reflector->GetRefractionFogColor().GetR8G8B8A8(), 0x0000FFFFu);
    EXPECT_EQ(reflector->GetRefractionFogDensity(), 0.5f);

    // aArguments follow the scene in the call. aColour and fFactor are what the getters must give,
    // and iStored is the reflector's packed colour.
    struct Case
    {
        unsigned int iSet;
        Values aArguments;
        Values aColour;
        float fFactor;
        uint32_t iStored;
    };
    // The rows build on each other. The first colour must keep the alpha 7F set just before the
    // loop, the factor rows change only the low byte, and the last colour must keep the 0 that NaN
    // left: 00FF0000.
    Case const cases[] = {
        {Id::setOceanSurfaceColor, {1, 0.5f, 0}, {1, 127 * kByte, 0}, 127 * kByte, 0xFF7F007Fu},
        {Id::setOceanSurfaceColorFactor, {1.5f}, {1, 127 * kByte, 0}, 1, 0xFF7F00FFu},
        {Id::setOceanSurfaceColorFactor, {-2}, {1, 127 * kByte, 0}, 0, 0xFF7F0000u},
        {Id::setOceanSurfaceColorFactor, {0.5f}, {1, 127 * kByte, 0}, 127 * kByte, 0xFF7F007Fu},
        {Id::setOceanSurfaceColorFactor, {kNaN}, {1, 127 * kByte, 0}, 0, 0xFF7F0000u},
        {Id::setOceanSurfaceColor, {0, 2, -1}, {0, 1, 0}, 0, 0x00FF0000u},
    };
    // Starts from white with alpha 7F, so the first row changes the colour while the factor has a
    // value that is neither 0 nor 1.
    pScene->SetOceanReflectionColor(GFXColor().SetR8G8B8A8(0xFFFFFF7Fu));
    for (Case const &c : cases) {
        // The list is built by hand because the rows have one or three values. The scene must come
        // first.
        aArguments.assign(1, S());
        for (float value : c.aArguments)
            aArguments.push_back(Num(value));
        // Empties the result slots, so that nothing from the row before is left in them.
        for (Record &result : aResults)
            result.SetNil();
        pCall(c.iSet, int(aArguments.size()), aArguments.data(), aResults);
        EXPECT_EQ(Numbers(Id::getOceanSurfaceColor, {S()}, 3), c.aColour) << c.iStored;
        EXPECT_EQ(Number(Id::getOceanSurfaceColorFactor, {S()}), c.fFactor) << c.iStored;
        EXPECT_EQ(reflector->GetReflectionClearColor().GetR8G8B8A8(), c.iStored) << std::hex << c.iStored;
    }
}

// The foam map by name: none for an empty or unknown name; a new ocean
// keeps it, destroying the ocean releases it.
TEST_F(NativeSceneEnvironmentTest, OceanFoamMapByName)
{
    GFXTexture *foam = AddTexture("Foam");
    Call(Id::setOceanFoamMap, {S(), Str("Foam")});
    EXPECT_EQ(pScene->GetOceanFoamMap(), foam);
    // A name that gives no texture removes the foam map, whereas the background texture would
    // stay.
    Call(Id::setOceanFoamMap, {S(), Str("/Spray")});
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    Call(Id::setOceanFoamMap, {S(), Str("Foam")});
    // Two oceans in a row, the second replacing the first. The map must survive the replacement,
    // although destroyOcean lets it go.
    Call(Id::createOcean, {S(), Num(8.0f), Num(1.0f), Num(8.0f)});
    Call(Id::createOcean, {S(), Num(16.0f), Num(1.0f), Num(8.0f)});
    EXPECT_EQ(pScene->GetOceanFoamMap(), foam);
    Call(Id::destroyOcean, {S()});
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    // The map can be set again with no ocean present, and an empty name then removes it.
    Call(Id::setOceanFoamMap, {S(), Str("Foam")});
    Call(Id::setOceanFoamMap, {S(), Str("")});
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    // Only the test's reference is left after all the setting, replacing and removing above.
    EXPECT_EQ(foam->GetRefCount(), 1u);
}

// Scrolling speeds are pairs; the depth attenuation is limited to 0..32;
// the framebuffer flag reads any value but nil and false as true.
TEST_F(NativeSceneEnvironmentTest, OceanPairsLimitsAndFramebufferFlag)
{
    // The two numbers of a pair differ in size or sign, so a swapped pair would be noticed.
    Call(Id::setOceanFoamMapScrollingSpeed, {S(), Num(0.5f), Num(-2.0f)});
    Call(Id::setOceanNormalMapScrollingSpeed, {S(), Num(3.0f), Num(0.25f)});
    EXPECT_EQ(Numbers(Id::getOceanFoamMapScrollingSpeed, {S()}, 2), (Values{0.5f, -2.0f}));
    EXPECT_EQ(Numbers(Id::getOceanNormalMapScrollingSpeed, {S()}, 2), (Values{3.0f, 0.25f}));
    // Each pair is the value given and the value expected: 40 is limited to 32, -1 and NaN become
    // 0, and 12.5 lies inside the range. Naming std::pair in the first entry fixes the type for
    // the others.
    for (auto [given, stored] : {std::pair{40.0f, 32.0f}, {-1.0f, 0.0f}, {kNaN, 0.0f}, {12.5f, 12.5f}}) {
        Call(Id::setOceanDepthAttenuationFactor, {S(), Num(given)});
        EXPECT_EQ(Number(Id::getOceanDepthAttenuationFactor, {S()}), stored) << given;
    }
    // The number 0 counts as true here, as it does in Lua, and only then does false switch the
    // flag off.
    Call(Id::setOceanUseFramebufferAsRefractionMap, {S(), Num(0.0f)});
    EXPECT_TRUE(Flag(Id::getOceanUseFramebufferAsRefractionMap, {S()}));
    Call(Id::setOceanUseFramebufferAsRefractionMap, {S(), Bool(false)});
    EXPECT_FALSE(Flag(Id::getOceanUseFramebufferAsRefractionMap, {S()}));
}

// ---------------------------------------------------------------------------
// Colour correction and post-processing

// Every limited setting, below, inside and above its range, and not a
// number; the getter writes what was stored, in the setter's order.
TEST_F(NativeSceneEnvironmentTest, PostProcessingSettersClamp)
{
    // aStored is in the getter's order, and its length is the number of results to read.
    struct Case
    {
        unsigned int iSet;
        unsigned int iGet;
        Values aGiven;
        Values aStored;
    };
    // Limits can differ within one call: the first colour level turns 3 into 2, while the fourth
    // turns 2 into 1. Contrast goes down to -1 but gamma stops at 0. The filtering mode has no
    // such limit and keeps the low 8 bits: 300.9 becomes 300, then 44. Sample counts are 8, 16, 24
    // or 32, and halfway goes up: 11.9 is cut to 11 and gives 8, while 12 gives 16.
    Case const cases[] = {
        {Id::setColorLevels, Id::getColorLevels, {3, -1, 1, 2}, {2, 0, 1, 1}},
        {Id::setColorLevels, Id::getColorLevels, {kNaN, 1.5f, 0.5f, kNaN}, {0, 1.5f, 0.5f, 0}},
        {Id::setColorSaturation, Id::getColorSaturation, {1.5f, -1, 0.25f, 2}, {1, 0, 0.25f, 1}},
        {Id::setMonochromeFilter, Id::getMonochromeFilter, {-1, 0.75f, 9, kNaN}, {0, 0.75f, 1, 0}},
        {Id::setColorContrast, Id::getColorContrast, {-5}, {-1}},
        {Id::setColorContrast, Id::getColorContrast, {150}, {100}},
        {Id::setGammaCorrection, Id::getGammaCorrection, {150}, {100}},
        {Id::setGammaCorrection, Id::getGammaCorrection, {-1}, {0}},
        {Id::setBloomIntensity, Id::getBloomIntensity, {4}, {3}},
        {Id::setBloomIntensity, Id::getBloomIntensity, {1.5f}, {1.5f}},
        {Id::setBloomThreshold, Id::getBloomThreshold, {2}, {1}},
        {Id::setBloomThreshold, Id::getBloomThreshold, {kNaN}, {0}},
        {Id::setBloomColoring, Id::getBloomColoring, {-1}, {0}},
        {Id::setBloomColoring, Id::getBloomColoring, {0.5f}, {0.5f}},
        {Id::setBloomMotionBlurFactor, Id::getBloomMotionBlurFactor, {1.5f}, {1}},
        {Id::setAmbientOcclusionIntensity, Id::getAmbientOcclusionIntensity, {9}, {8}},
        {Id::setAmbientOcclusionDistance, Id::getAmbientOcclusionDistance, {101}, {100}},
        {Id::setAmbientOcclusionDistance, Id::getAmbientOcclusionDistance, {-3}, {0}},
        {Id::setAmbientOcclusionDepthBias, Id::getAmbientOcclusionDepthBias, {2}, {1}},
        {Id::setAmbientOcclusionColor, Id::getAmbientOcclusionColor, {0.3f, 0.6f, 1.2f}, {0.3f, 0.6f, 1}},
        {Id::setColorGradingIntensity, Id::getColorGradingIntensity, {1.5f}, {1}},
        {Id::setColorGradingIntensity, Id::getColorGradingIntensity, {-0.5f}, {0}},
        {Id::setColorGradingFadeTime, Id::getColorGradingFadeTime, {10}, {8}},
        {Id::setColorGradingFadeTime, Id::getColorGradingFadeTime, {2.5f}, {2.5f}},
        {Id::setColorGradingFilteringMode, Id::getColorGradingFilteringMode, {300.9f}, {44}},
        {Id::setColorGradingFilteringMode, Id::getColorGradingFilteringMode, {7}, {7}},
        // The sample count: truncated to an unsigned integer, then the
        // nearest count the scene knows at or above the step.
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {11.9f}, {8}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {12}, {16}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {19.9f}, {16}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {20}, {24}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {27}, {24}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {28}, {32}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {100}, {32}},
        {Id::setAmbientOcclusionSampleCount, Id::getAmbientOcclusionSampleCount, {-1}, {32}},
    };
    // All rows run on one scene. A setting that appears in several rows is overwritten each time,
    // so no row relies on the default.
    for (Case const &c : cases) {
        // The argument list is built anew for each row, scene first, because the settings take
        // from one to four numbers.
        aArguments.assign(1, S());
        for (float value : c.aGiven)
            aArguments.push_back(Num(value));
        EXPECT_EQ(pCall(c.iSet, int(aArguments.size()), aArguments.data(), aResults), 0);
        std::vector<float> const got = Numbers(c.iGet, {S()}, int(c.aStored.size()));
        // The comparison is exact even for the occlusion colour, where 0.3 and 0.6 come back
        // unchanged. That colour is kept as floats, not as bytes like the scene colours above.
        EXPECT_EQ(got, c.aStored) << std::hex << c.iSet << std::dec << " given " << c.aGiven[0];
    }
}

// A volume texture becomes the colour grading table and starts a fade from
// the one before; a flat one is refused with the warning and the table
// stays; an unknown name changes nothing; an empty name fades to none, and
// a second empty name does nothing.
TEST_F(NativeSceneEnvironmentTest, ColourGradingTableNeedsAVolumeTexture)
{
    // Depth 16 makes these two volume textures, while the one named Flat has the default depth of
    // 1.
    GFXTexture *first = AddTexture("GradeA", 16);
    GFXTexture *second = AddTexture("GradeB", 16);
    AddTexture("Flat");
    // A fade of 0.5 is longer than any of the frames run below, so each fade is still under way
    // when the next call comes.
    Call(Id::setColorGradingFadeTime, {S(), Num(0.5f)});
    Call(Id::setColorGradingTexture, {S(), Str("GradeA")});
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);
    // Moves the fade on to 0.25. With the cursor away from 0, a call that wrongly restarts the
    // fade can be seen.
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);

    Call(Id::setColorGradingTexture, {S(), Str("Flat")});
    EXPECT_EQ(CountLines('W', "Volume texture required for color grading LUT, ignoring this one: Flat"), 1);
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);
    // The cursor is still at 0.25, so the refused texture has not restarted the fade.
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.25f);
    Call(Id::setColorGradingTexture, {S(), Str("../Grade")});
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);

    // The table in use becomes the previous one and the cursor goes back to 0, which starts the
    // new fade.
    Call(Id::setColorGradingTexture, {S(), Str("GradeB")});
    EXPECT_EQ(pScene->GetColorGradingLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), first);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    // Takes the cursor off 0 again, so that the 0 expected after the empty name shows a new fade.
    pScene->RunOneFrame(0.125f, Scene::kAnyFrame);

    // Fading to none still needs the old table, so GradeB is kept as the previous one while the
    // current table is null.
    Call(Id::setColorGradingTexture, {S(), Str("")});
    EXPECT_EQ(pScene->GetColorGradingLUT(), nullptr);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    // The missing name reads as nil and so as empty. With no table set already, the call must
    // neither drop the previous table nor restart the fade, whose cursor stays at 0.25.
    Call(Id::setColorGradingTexture, {S()});
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.25f);
    // The scene let GradeA go when GradeB took its place as the previous table, so only the test's
    // reference remains.
    EXPECT_EQ(first->GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------
// A drawn frame

// On the kernel's OpenGL device (Mesa): a frame of an empty scene is
// cleared with the background colour the callbacks set, and setting the
// colour keeps the opacity.
class NativeSceneEnvironmentFrameTest : public NativeSceneEnvironmentTest
{
protected:
    static constexpr uint16_t kWidth = 64;
    static constexpr uint16_t kHeight = 48;

    void SetUp() override
    {
        // The base must be set up first, because starting the frame needs the kernel and the
        // scene.
        NativeSceneEnvironmentTest::SetUp();
        SceneEnvironmentTestSupport::StartSceneFrame(pKernel, pScene, kWidth, kHeight);
    }

    // Draws a frame and gives the pixel at its centre, (32, 24), as one packed number with the
    // colour above the low byte.
    uint32_t DrawCentre()
    {
        return SceneEnvironmentTestSupport::DrawScenePixel(pKernel, pScene, kWidth / 2, kHeight / 2);
    }
};

TEST_F(NativeSceneEnvironmentFrameTest, TheBackgroundColourClearsTheFrame)
{
    // iRGB is the expected pixel without alpha, with the components truncated to bytes: 0.5 gives
    // 7F and 0.25 gives 3F.
    struct Case
    {
        float r, g, b;
        uint32_t iRGB;
    };
    // The two colours differ in each channel, so a second frame that still showed the first colour
    // would fail.
    Case const cases[] = {{1.0f, 0.5f, 0.0f, 0xFF7F00u}, {0.0f, 0.25f, 1.0f, 0x003FFFu}};
    // Set once before the loop, so both colour changes must leave it at 63/255.
    Call(Id::setBackgroundOpacity, {S(), Num(0.25f)});
    for (Case const &c : cases) {
        Call(Id::setBackgroundColor, {S(), Num(c.r), Num(c.g), Num(c.b)});
        // The shift drops the low byte, which leaves red in bits 16 to 23, green in 8 to 15 and
        // blue in 0 to 7.
        uint32_t const rgb = DrawCentre() >> 8;
        // The channels are compared one by one because drawing may round a byte by 1. In the
        // packed number, a difference of 1 in red would count as 65536.
        for (int shift : {16, 8, 0}) {
            int const got = int((rgb >> shift) & 0xFF);
            int const want = int((c.iRGB >> shift) & 0xFF);
            EXPECT_NEAR(got, want, 1) << c.iRGB << " channel at bit " << shift;
        }
        EXPECT_EQ(Number(Id::getBackgroundOpacity, {S()}), 63 * kByte);
    }
}

} // namespace AINativeAPI_SceneEnvironmentTests
