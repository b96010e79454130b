/*
 * Drives the Lua "scene" package from scripts and checks both ends: the values a script gets back
 * and the state the engine's scene then holds. The fixture makes one scene and sets up the package
 * on it; a test passes script text to Run, compares the recorded texts it returns, then reads the
 * scene's C++ getters, the log lines or reference counts. Similar functions are tested from tables
 * of cases, with one loop body turning each row into a script. The scene keeps its state between
 * the scripts of one test, so later steps build on earlier ones and their order matters. Tests of
 * fades, waves and zones also run scene frames, and a derived fixture at the end starts a drawing
 * device to look at pixels and vertex normals.
 */
#include "files/ResourceFactory.h"
#include "files/ResourceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/attributes/ObjectReflectorAttributes.h"
#include "renderer/Renderer.h"
#include "scene/SceneOceanUpdater.h"
#include "scene/SceneSectorManager.h"
#include "scene/SceneSoundManager.h"
#include "scriptapi/lua/AIScriptAPI_Scene.h"
#include "tests/graphics/device/DeviceTestSupport.h"
#include "tests/scriptapi/lua/PackageScriptFixture.h"
#include "tests/scriptapi/lua/SceneEnvironmentTestSupport.h"

#include <lua5.1/lua.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace AIScriptAPI_SceneEnvironmentTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using ResourceTestSupport::FactoryAccess;
using TestSupport::PackageScriptFixture;

// A scene seen from a running game's Lua state as the table "scene", with
// named textures and pixel maps the factory finds.
class SceneEnvironmentTest : public PackageScriptFixture
{
protected:
    // The base class is set up first, then the number format, then the scene, and the package
    // last.
    void SetUp() override
    {
        PackageScriptFixture::SetUp();
        // Eight significant digits are enough to show how a colour byte is turned back into a
        // number. 127 times the single-precision value of 1/255 prints as 0.49803925, while a
        // direct 127/255 would print as 0.49803922, so the expected texts depend on this format.
        pNumberFormat = "%.8g";
        fZeroBelow = 1e-7;
        // The name 'Env' appears again in the message that sectorizing logs, so renaming the scene
        // breaks that test's expected text. If the assertion fails, SetUp returns here and the
        // package is not set up.
        ASSERT_NE(Memory::New(pScene, String("Env")), nullptr);
        SetUpPackage(AIScriptAPI_Scene::GetPackage());
    }

    // The scene goes first, so that it gives up the textures it still holds before the fixture
    // drops its own references, and both happen while the base fixture is still up.
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the scene may not have
        // been made.
        if (pScene != nullptr)
            pScene->Release();
        // One Release for each entry, matching the single reference the fixture holds. The tests
        // rely on this count: a resource the scene has let go of must be back at 1.
        for (Resource *resource : aResources)
            resource->Release();
        PackageScriptFixture::TearDown();
    }

    // A texture of that name (a volume texture when depth is above 1).
    GFXTexture *AddTexture(char const *name, uint16_t depth = 1)
    {
        // The list is passed along so that the new texture is released in TearDown like the
        // resources a test adds by hand.
        return SceneEnvironmentTestSupport::AddNamedTexture(aResources, name, depth);
    }

    // Makes the scene's camera active at the point, looking down -z.
    void AddCamera(Vector3 const &at) { SceneEnvironmentTestSupport::AddActiveCamera(pScene, at); }

    // Counts the log lines that match both the level letter and the whole text. Lines stay in the
    // log for the length of a test, so a second failure with the same message raises the expected
    // count from 1 to 2.
    int CountLines(char level, std::string const &text) const
    {
        return int(std::count_if(Lines().begin(), Lines().end(), [&](LogLine const &line) {
            return line.level == level && line.text == text;
        }));
    }

    // Resources the fixture owns one reference to. A test that creates a resource without
    // AddTexture must push it here itself, or nothing releases it.
    std::vector<Resource *> aResources;
};

// ---------------------------------------------------------------------------
// Background, sky box, ambient light and fog

// The opacity is the background colour's alpha byte: each setter keeps the
// other's part. Components are bytes (x 255, truncated, within 0..255) and
// come back as byte x 1/255.
TEST_F(SceneEnvironmentTest, BackgroundColourAndOpacityShareOneColour)
{
    // The opacity is set before the colour, so the recorded opacity shows that the colour setter
    // left the alpha alone. 0.25 x 255 = 63.75 is cut to 63 (0x3F), which reads back as
    // 0.24705884; 0.5 x 255 = 127.5 is cut to 127 (0x7F).
    EXPECT_EQ(
        Run("local s = scn() scene.setBackgroundOpacity(s, 0.25) scene.setBackgroundColor(s, 1, 0.5, 0) "
            "record(scene.getBackgroundColor(s)) record(scene.getBackgroundOpacity(s))"),
        (Texts{"1 0.49803925 0", "0.24705884"}));
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0xFF7F003Fu);
    // The other order, with values outside the range: 2 is held at 255, -0.5 at 0, 0.1 x 255 =
    // 25.5 becomes 25 (0x19), and the opacity 3 is held at 255. The packed value has red in the
    // top byte and alpha in the lowest.
    Run("local s = scn() scene.setBackgroundColor(s, 2, -0.5, 0.1) scene.setBackgroundOpacity(s, 3)");
    EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0xFF0019FFu);
}

// Each opaque colour setter reaches its own scene colour with alpha 255,
// and its getter reads that colour back.
TEST_F(SceneEnvironmentTest, OpaqueColourSettersReachTheirSceneColours)
{
    struct Case
    {
        // The part of the Lua names after "set" and "get"; one text builds both calls.
        char const *sName;
        std::function<GFXColor()> fGet;
    };
    // The lambdas read the scene when they are called, not when the table is built, so each one
    // sees the value its row's script has just stored.
    Case const cases[] = {
        {"SkyBoxColor", [&] { return pScene->GetSkyBoxColor(); }},
        {"AmbientColor", [&] { return pScene->GetAmbientColor(); }},
        {"ShadowAmbientColor", [&] { return pScene->GetShadowAmbientColor(); }},
        {"FogColor", [&] { return pScene->GetFogColor(); }},
        {"OceanUnderwaterFogColor", [&] { return pScene->GetOceanUnderwaterFogColor(); }},
    };
    for (Case const &c : cases) {
        // The background colour serves as a marker that no setter in the table may touch. It is
        // set again for each row and must still be 0x11223344 after the script has run.
        pScene->SetBackgroundColor(GFXColor().SetR8G8B8A8(0x11223344u));
        // For the first row this gives "scene.setSkyBoxColor(s, 2, -0.5, 0.5)" followed by a
        // record of getSkyBoxColor. The components become 255, 0 and 127, which with alpha 255
        // pack to 0xFF007FFF.
        std::string const code = std::string("local s = scn() scene.set") + c.sName +
                                 "(s, 2, -0.5, 0.5) record(scene.get" + c.sName + "(s))";
        EXPECT_EQ(Run(code.c_str()), Texts{"1 0 0.49803925"}) << c.sName;
        EXPECT_EQ(c.fGet().GetR8G8B8A8(), 0xFF007FFFu) << c.sName;
        EXPECT_EQ(pScene->GetBackgroundColor().GetR8G8B8A8(), 0x11223344u) << c.sName;
    }
}

// Plain values are stored unchanged, negative ones too, and each pair of
// functions reaches its own scene value.
TEST_F(SceneEnvironmentTest, PlainValuesAreStoredUnchangedInTheirSceneValues)
{
    struct Case
    {
        char const *sSet;
        char const *sGet;
        std::function<float()> fGet;
    };
    // A short name for the fixture's pointer, to keep the lambdas in the table readable.
    Scene *&s = pScene;
    // The script's name and the engine's name for a value differ in places, so the pairing here is
    // the thing under test: the waves frequency is stored as the wind speed, the reflector bias as
    // the reflector offset, and the minimum screen sizes as clip sizes.
    Case const cases[] = {
        {"setFogDensity", "getFogDensity", [&] { return s->GetFogDensity(); }},
        {"setDistanceFogStart", "getDistanceFogStart", [&] { return s->GetDistanceFogStart(); }},
        {"setHeightFogLevel", "getHeightFogLevel", [&] { return s->GetHeightFogLevel(); }},
        {"setHeightFogDensityFactor", "getHeightFogDensityFactor",
         [&] { return s->GetHeightFogDensityFactor(); }},
        {"setOceanWavesMeanHeight", "getOceanWavesMeanHeight", [&] { return s->GetOceanWavesMeanHeight(); }},
        {"setOceanWavesFrequency", "getOceanWavesFrequency", [&] { return s->GetOceanWavesWindSpeed(); }},
        {"setOceanWavesAmplitude", "getOceanWavesAmplitude", [&] { return s->GetOceanWavesAmplitude(); }},
        {"setOceanUnderwaterFogDensity", "getOceanUnderwaterFogDensity",
         [&] { return s->GetOceanUnderwaterFogDensity(); }},
        {"setOceanFoamMapTiling", "getOceanFoamMapTiling", [&] { return s->GetOceanFoamMapTiling(); }},
        {"setOceanNormalMapTiling", "getOceanNormalMapTiling", [&] { return s->GetOceanNormalMapTiling(); }},
        {"setOceanReflectionNoiseScale", "getOceanReflectionNoiseScale",
         [&] { return s->GetOceanReflectionNoiseScale(); }},
        {"setOceanRefractionNoiseScale", "getOceanRefractionNoiseScale",
         [&] { return s->GetOceanRefractionNoiseScale(); }},
        {"setOceanFresnelPower", "getOceanFresnelPower", [&] { return s->GetOceanFresnelPower(); }},
        {"setOceanFresnelBias", "getOceanFresnelBias", [&] { return s->GetOceanFresnelBias(); }},
        {"setOceanReflectorBias", "getOceanReflectorBias", [&] { return s->GetOceanReflectorOffset(); }},
        {"setOceanReflectedObjectsMaxSurfaceDistance", "getOceanReflectedObjectsMaxSurfaceDistance",
         [&] { return s->GetOceanReflectedObjectsMaxSurfaceDistance(); }},
        {"setPerPixelLightingMinScreenSize", "getPerPixelLightingMinScreenSize",
         [&] { return s->GetClipPerPixelLightingScreenSize(); }},
        {"setNormalMappingMinScreenSize", "getNormalMappingMinScreenSize",
         [&] { return s->GetClipNormalMappingScreenSize(); }},
        {"setNormalMappingFadeScreenSize", "getNormalMappingFadeScreenSize",
         [&] { return s->GetFadeNormalMappingScreenSize(); }},
        {"setSpecularLightingMinScreenSize", "getSpecularLightingMinScreenSize",
         [&] { return s->GetClipSpecularLightingScreenSize(); }},
        {"setSpecularLightingFadeScreenSize", "getSpecularLightingFadeScreenSize",
         [&] { return s->GetFadeSpecularLightingScreenSize(); }},
        {"setDynamicShadowsFadeDistance", "getDynamicShadowsFadeDistance",
         [&] { return s->GetShadowFadeDistance(); }},
        {"setDynamicShadowsMaxDistance", "getDynamicShadowsMaxDistance",
         [&] { return s->GetShadowClipDistance(); }},
        {"setPotentiallyOccludedObjectMaxSize", "getPotentiallyOccludedObjectMaxSize",
         [&] { return s->GetPotentiallyOccludedObjectMaxSize(); }},
    };
    // The rows get -3.75, -5, -6.25 and so on. Since no two rows share a number, a setter or
    // getter wired to another row's value cannot pass by reading what an earlier row left. Steps
    // of 1.25 are exact in binary, so the float comparison needs no tolerance and %g prints the
    // number in full.
    float value = -2.5f;
    for (Case const &c : cases) {
        value -= 1.25f;
        char code[256];
        std::snprintf(code, sizeof(code), "local s = scn() scene.%s(s, %g) record(scene.%s(s))", c.sSet,
                      double(value), c.sGet);
        char expected[32];
        // The same %g that writes the number into the script also makes the expected text, so both
        // sides use one spelling of it.
        std::snprintf(expected, sizeof(expected), "%g", double(value));
        EXPECT_EQ(Run(code), Texts{expected}) << c.sSet;
        EXPECT_EQ(c.fGet(), value) << c.sSet;
    }
}

// A fade size equal to its minimum: no normal mapping up to that size and
// full normal mapping above it.
TEST_F(SceneEnvironmentTest, EqualFadeAndMinimumSizesSwitchNormalMappingAtOnce)
{
    // With both sizes at 0.1 the fade range has no width, and a plain linear ramp over it would
    // divide by zero. The three checks pin the outcome on both sides of the step and at the step
    // itself, where 0.1 still counts as too small.
    Run("local s = scn() scene.setNormalMappingMinScreenSize(s, 0.1) scene.setNormalMappingFadeScreenSize(s, "
        "0.1)");
    EXPECT_EQ(pScene->GetNormalMappingFactorFromScreenSize(0.05f), 0.0f);
    EXPECT_EQ(pScene->GetNormalMappingFactorFromScreenSize(0.1f), 0.0f);
    EXPECT_EQ(pScene->GetNormalMappingFactorFromScreenSize(0.2f), 1.0f);
}

// Texture settings: two pairs of numbers and modes as the low 8 bits.
TEST_F(SceneEnvironmentTest, BackgroundTextureCoordinatesAndModes)
{
    // 258.7 is cut to 258, which is 0x102; its low 8 bits are 2, the mode expected below.
    Run("local s = scn() scene.setBackgroundTextureUVOffset(s, 0.25, -3) "
        "scene.setBackgroundTextureUVScale(s, 2, 4) "
        "scene.setBackgroundTextureAddressingMode(s, 1, 0) scene.setBackgroundTextureFilteringMode(s, "
        "258.7)");
    EXPECT_EQ(pScene->GetBackgroundTextureUVOffset().x, 0.25f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVOffset().y, -3.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVScale().x, 2.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureUVScale().y, 4.0f);
    EXPECT_EQ(pScene->GetBackgroundTextureWrapU(), 1);
    EXPECT_EQ(pScene->GetBackgroundTextureWrapV(), 0);
    EXPECT_EQ(pScene->GetBackgroundTextureFilteringMode(), 2);
}

// The background texture and pixel map: an empty name removes them, a
// name the factory refuses or cannot load keeps them (and is logged). The
// factory gives an empty texture, with a warning, for a texture file it
// cannot find.
TEST_F(SceneEnvironmentTest, BackgroundTextureAndPixelMapByName)
{
    GFXTexture *sky = AddTexture("Sky");
    // The factory access helper hands back the pixel map with a reference for the test to own,
    // hence the push into aResources.
    Resource *map = FactoryAccess::CreatePersistant(Resource::kTypePixelMap, "Paper");
    ASSERT_NE(map, nullptr);
    aResources.push_back(map);
    Run("local s = scn() scene.setBackgroundTexture(s, 'Sky') scene.setBackgroundPixelMap(s, 'Paper')");
    EXPECT_EQ(pScene->GetBackgroundTexture(), sky);
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    // Two ways to fail in one script: '../Sky' is turned down for its path although a texture
    // named Sky exists, and 'Nowhere' is a proper name with nothing behind it. Both must leave the
    // earlier choice in place.
    Run("local s = scn() scene.setBackgroundTexture(s, '../Sky') scene.setBackgroundPixelMap(s, 'Nowhere')");
    EXPECT_EQ(pScene->GetBackgroundTexture(), sky);
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    EXPECT_EQ(CountLines('W', "Refused resource name '../Sky' : it leaves the resource folders"), 1);
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 1);
    // A texture name does not give a pixel map.
    Run("local s = scn() scene.setBackgroundPixelMap(s, 'Sky')");
    // 'Sky' is loaded at this point, but as a texture. The lookup goes by type as well as by name,
    // so the pixel map stays as it was.
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), map);
    // A texture name with no file is not found: the background keeps its
    // texture, and no empty texture stays loaded under the name.
    Run("scene.setBackgroundTexture(scn(), 'Nowhere')");
    EXPECT_EQ(pScene->GetBackgroundTexture(), sky);
    EXPECT_EQ(CountLines('W', "Could not load texture : 'Nowhere'"), 1);
    // Two, because the log still holds the line from the pixel map of the same name above.
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 2);
    // The factory can hand out an empty texture for a missing file. If that one stayed registered,
    // a later lookup of 'Nowhere' would find it and the failure would no longer show.
    EXPECT_FALSE(pKernel->GetResourceFactory()->IsResourceLoaded(Resource::kTypeTexture, String("Nowhere")));
    // Sets the texture it already has, then removes it with an empty name, while the pixel map is
    // removed by leaving the argument out. Both forms must clear the setting.
    Run("local s = scn() scene.setBackgroundTexture(s, 'Sky') scene.setBackgroundTexture(s, '') "
        "scene.setBackgroundPixelMap(s)");
    EXPECT_EQ(pScene->GetBackgroundTexture(), nullptr);
    EXPECT_EQ(pScene->GetBackgroundPixelMap(), nullptr);
    // Only the fixture's reference is left on each, so neither the repeated setting nor the
    // refused ones kept an extra reference.
    EXPECT_EQ(sky->GetRefCount(), 1u);
    EXPECT_EQ(map->GetRefCount(), 1u);
}

// Faces 0 to 5 are front (-z), right (+x), back (+z), left (-x), top (+y)
// and bottom (-y); other numbers change nothing; a name that cannot be
// loaded empties the face.
TEST_F(SceneEnvironmentTest, SkyBoxFacesByNumber)
{
    GFXTexture *sky = AddTexture("Sky");
    // Reads the faces from the scene again at each call, so the result follows the scripts run in
    // between.
    auto faces = [&](int face) { return SceneEnvironmentTestSupport::SkyBoxFaces(pScene)[size_t(face)]; };
    for (int face = 0; face < 6; ++face) {
        std::string const code = "scene.setSkyBoxFaceMap(scn(), " + std::to_string(face) + ", 'Sky')";
        Run(code.c_str());
        // After face n is set, faces 0 to n must hold the texture and the later ones must still be
        // empty. With n = 2 that is three set and three empty, which shows that number 2 reached
        // face 2 and nothing further on.
        for (int other = 0; other < 6; ++other)
            EXPECT_EQ(faces(other), other <= face ? sky : nullptr) << face << " " << other;
    }
    // An empty name would clear a face, so a 6 or -1 that wrapped round or was limited to a real
    // face would show as a missing texture in the loop below.
    Run("local s = scn() scene.setSkyBoxFaceMap(s, 6, '') scene.setSkyBoxFaceMap(s, -1, '')");
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(faces(face), sky) << face;
    // Unlike the background texture, which keeps its old value, a face loses its texture when the
    // name is refused. Leaving the name out, as for face 4, clears the face too.
    Run("local s = scn() scene.setSkyBoxFaceMap(s, 2, '../Cloudy') scene.setSkyBoxFaceMap(s, 4)");
    EXPECT_EQ(faces(2), nullptr);
    EXPECT_EQ(faces(4), nullptr);
    EXPECT_EQ(faces(3), sky);
    EXPECT_EQ(CountLines('W', "Refused resource name '../Cloudy' : it leaves the resource folders"), 1);
    // Six faces were set and two were cleared, so the scene holds four references, and the
    // fixture's own makes five.
    EXPECT_EQ(sky->GetRefCount(), 5u);
}

// A texture name with no file: a sky box face and the foam map are left
// empty, the colour grading keeps its texture without trying the missing one
// as a table; each lookup logs the factory's warning.
TEST_F(SceneEnvironmentTest, TextureNamesWithoutAFileAreNotFound)
{
    GFXTexture *sky = AddTexture("Sky");
    // The depth of 16 makes it a volume texture; a flat one would be refused for colour grading
    // and there would be nothing to keep.
    GFXTexture *grade = AddTexture("Grade", 16);
    Run("local s = scn() scene.setSkyBoxFaceMap(s, 1, 'Sky') scene.setOceanFoamMap(s, 'Sky') "
        "scene.setColorGradingTexture(s, 'Grade')");
    // These three must hold before the missing name is tried. If the first script had set nothing,
    // the checks for empty slots further down would pass without proving anything.
    ASSERT_EQ(SceneEnvironmentTestSupport::SkyBoxFaces(pScene)[1], sky);
    ASSERT_EQ(pScene->GetOceanFoamMap(), sky);
    ASSERT_EQ(pScene->GetColorGradingLUT(), grade);
    Run("local s = scn() scene.setSkyBoxFaceMap(s, 1, 'Nowhere') scene.setOceanFoamMap(s, 'Nowhere') "
        "scene.setColorGradingTexture(s, 'Nowhere')");
    EXPECT_EQ(SceneEnvironmentTestSupport::SkyBoxFaces(pScene)[1], nullptr);
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    EXPECT_EQ(pScene->GetColorGradingLUT(), grade);
    // A previous table would mean that a cross-fade had begun. None here shows that the failed
    // lookup stopped before the grading state was touched.
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), nullptr);
    // One line for each of the three setters, even though they ask for the same name: a failed
    // lookup is repeated, not remembered.
    EXPECT_EQ(CountLines('W', "Could not load resource 'Nowhere'"), 3);
    EXPECT_EQ(CountLines('W', "Volume texture required for color grading LUT, ignoring this one: Nowhere"),
              0);
    EXPECT_EQ(sky->GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------
// Limits

// Every clamped setting, below, inside and above its range, and not a
// number; the getter reads what was stored.
TEST_F(SceneEnvironmentTest, SettersLimitTheirValues)
{
    struct Case
    {
        char const *sSet;
        char const *sGet;
        // The argument as Lua source text, so that a row can hold an expression such as 0/0, which
        // gives a NaN in Lua 5.1.
        char const *sValue;
        char const *sStored;
    };
    // A NaN ends at the lower limit: -1 for the contrast, 0 for the depth attenuation. The sample
    // count loses its fraction, then goes to the nearest multiple of 8 between 8 and 32, with
    // halves going up: 11.9 becomes 11 and then 8, 12 gives 16, 19.9 becomes 19 and then 16, 20
    // gives 24. A count of -1 ends at 32, as a very large unsigned number would. The filtering
    // mode keeps its low 8 bits, so 258.9 becomes 258 and then 2.
    Case const cases[] = {
        {"setColorContrast", "getColorContrast", "-5", "-1"},
        {"setColorContrast", "getColorContrast", "500", "100"},
        {"setColorContrast", "getColorContrast", "-0.5", "-0.5"},
        {"setColorContrast", "getColorContrast", "0/0", "-1"},
        {"setGammaCorrection", "getGammaCorrection", "-1", "0"},
        {"setGammaCorrection", "getGammaCorrection", "101", "100"},
        {"setGammaCorrection", "getGammaCorrection", "2.5", "2.5"},
        {"setBloomIntensity", "getBloomIntensity", "5", "3"},
        {"setBloomIntensity", "getBloomIntensity", "-1", "0"},
        {"setBloomIntensity", "getBloomIntensity", "2", "2"},
        {"setBloomThreshold", "getBloomThreshold", "2", "1"},
        {"setBloomThreshold", "getBloomThreshold", "0.5", "0.5"},
        {"setBloomColoring", "getBloomColoring", "1.5", "1"},
        {"setBloomColoring", "getBloomColoring", "-0.5", "0"},
        {"setBloomMotionBlurFactor", "getBloomMotionBlurFactor", "7", "1"},
        {"setBloomMotionBlurFactor", "getBloomMotionBlurFactor", "0.75", "0.75"},
        {"setAmbientOcclusionIntensity", "getAmbientOcclusionIntensity", "10", "8"},
        {"setAmbientOcclusionIntensity", "getAmbientOcclusionIntensity", "7.5", "7.5"},
        {"setAmbientOcclusionDistance", "getAmbientOcclusionDistance", "1000", "100"},
        {"setAmbientOcclusionDistance", "getAmbientOcclusionDistance", "-3", "0"},
        {"setAmbientOcclusionDepthBias", "getAmbientOcclusionDepthBias", "2", "1"},
        {"setAmbientOcclusionDepthBias", "getAmbientOcclusionDepthBias", "0.25", "0.25"},
        {"setColorGradingIntensity", "getColorGradingIntensity", "1.1", "1"},
        {"setColorGradingIntensity", "getColorGradingIntensity", "0.5", "0.5"},
        {"setColorGradingFadeTime", "getColorGradingFadeTime", "20", "8"},
        {"setColorGradingFadeTime", "getColorGradingFadeTime", "-2", "0"},
        {"setColorGradingFadeTime", "getColorGradingFadeTime", "3", "3"},
        {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", "40", "32"},
        {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", "32", "32"},
        {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", "-1", "0"},
        {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", "0/0", "0"},
        {"setOceanDepthAttenuationFactor", "getOceanDepthAttenuationFactor", "31.5", "31.5"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "11.9", "8"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "0", "8"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "12", "16"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "19.9", "16"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "20", "24"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "27", "24"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "28", "32"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "100", "32"},
        {"setAmbientOcclusionSampleCount", "getAmbientOcclusionSampleCount", "-1", "32"},
        {"setColorGradingFilteringMode", "getColorGradingFilteringMode", "258.9", "2"},
        {"setColorGradingFilteringMode", "getColorGradingFilteringMode", "0", "0"},
    };
    for (Case const &c : cases) {
        // The first row becomes "scene.setColorContrast(s, -5) record(scene.getColorContrast(s))".
        // Setter and getter run in one script, so the recorded text is the stored value after
        // limiting.
        std::string const code = std::string("local s = scn() scene.") + c.sSet + "(s, " + c.sValue +
                                 ") record(scene." + c.sGet + "(s))";
        EXPECT_EQ(Run(code.c_str()), Texts{c.sStored}) << c.sSet << " " << c.sValue;
    }
}

// Channel and factor groups: red, green, blue and the factor, each limited
// to its own range.
TEST_F(SceneEnvironmentTest, ColourGroupsLimitEachChannel)
{
    // Colour levels allow up to 2 for a channel but only up to 1 for the factor, so 3 becomes 2
    // while the factor 2 becomes 1. The saturation, the monochrome filter and the occlusion colour
    // stop at 1 throughout, and negative input becomes 0.
    EXPECT_EQ(
        Run("local s = scn() scene.setColorLevels(s, 3, 1.5, -1, 2) record(scene.getColorLevels(s)) "
            "scene.setColorSaturation(s, 0.5, 2, -1, 0.25) record(scene.getColorSaturation(s)) "
            "scene.setMonochromeFilter(s, -1, 0.75, 9, 1.5) record(scene.getMonochromeFilter(s)) "
            "scene.setAmbientOcclusionColor(s, 0.5, 1.5, -2) record(scene.getAmbientOcclusionColor(s))"),
        (Texts{"2 1.5 0 1", "0.5 1 0 0.25", "0 0.75 1 1", "0.5 1 0"}));
    // The stored fields are read one by one because a setter and getter that swapped two channels
    // in the same way would still give the right texts above.
    EXPECT_EQ(pScene->GetLevelsRed(), 2.0f);
    EXPECT_EQ(pScene->GetLevelsMaster(), 1.0f);
    EXPECT_EQ(pScene->GetSaturationMaster(), 0.25f);
    EXPECT_EQ(pScene->GetSaturationGreen(), 1.0f);
    EXPECT_EQ(pScene->GetMonochromeBlue(), 1.0f);
    EXPECT_EQ(pScene->GetMonochromeGreen(), 0.75f);
    EXPECT_EQ(pScene->GetSSAORed(), 0.5f);
    EXPECT_EQ(pScene->GetSSAOBlue(), 0.0f);
}

// ---------------------------------------------------------------------------
// Without a scene

// A handle that names no scene: setters change nothing and push nothing,
// getters push their neutral values.
TEST_F(SceneEnvironmentTest, WithoutASceneGettersPushTheirNeutralValues)
{
    struct Case
    {
        char const *sCode;
        char const *sResult;
    };
    // The neutral values are not all zero: the opacity is 1, the ocean normal points straight up,
    // and the distance and size limits named here give 9999. A getter with several results pushes
    // its full number of values even without a scene. The setters at the end of the table have an
    // empty result text.
    Case const cases[] = {
        {"getBackgroundColor(nil)", "0 0 0"},
        {"getBackgroundOpacity(nil)", "1"},
        {"getSkyBoxColor(nil)", "0 0 0"},
        {"getAmbientColor(nil)", "0 0 0"},
        {"getShadowAmbientColor(nil)", "0 0 0"},
        {"getFogDensity(nil)", "0"},
        {"getFogColor(nil)", "0 0 0"},
        {"getDistanceFogStart(nil)", "0"},
        {"getHeightFogLevel(nil)", "0"},
        {"getHeightFogDensityFactor(nil)", "0"},
        {"createOcean(nil, 16, 1, 8)", "false"},
        {"getOceanWavesAmplitude(nil)", "0"},
        {"getOceanWavesMeanHeight(nil)", "0"},
        {"getOceanWavesFrequency(nil)", "0"},
        {"getOceanUnderwaterFogDensity(nil)", "0"},
        {"getOceanUnderwaterFogColor(nil)", "0 0 0"},
        {"getOceanSurfaceColor(nil)", "0 0 0"},
        {"getOceanSurfaceColorFactor(nil)", "0"},
        {"getOceanSurfaceColorMaxDistance(nil)", "0"},
        {"getOceanHeight(nil, 1, 2)", "0"},
        {"getOceanNormal(nil, 1, 2)", "0 1 0"},
        {"getOceanFoamMapTiling(nil)", "0"},
        {"getOceanFresnelBias(nil)", "0"},
        {"getOceanReflectorBias(nil)", "0"},
        {"getOceanDepthAttenuationFactor(nil)", "0"},
        {"getOceanReflectedObjectsMaxSurfaceDistance(nil)", "9999"},
        {"getOceanFoamMapScrollingSpeed(nil)", "0 0"},
        {"getOceanNormalMapScrollingSpeed(nil)", "0 0"},
        {"getOceanUseFramebufferAsRefractionMap(nil)", "false"},
        {"getColorLevels(nil)", "0 0 0 0"},
        {"getColorSaturation(nil)", "0 0 0 0"},
        {"getColorContrast(nil)", "0"},
        {"getMonochromeFilter(nil)", "0 0 0 0"},
        {"getGammaCorrection(nil)", "0"},
        {"getBloomIntensity(nil)", "0"},
        {"getAmbientOcclusionSampleCount(nil)", "0"},
        {"getAmbientOcclusionColor(nil)", "0 0 0"},
        {"getColorGradingFilteringMode(nil)", "0"},
        {"getColorGradingFadeTime(nil)", "0"},
        {"getPerPixelLightingMinScreenSize(nil)", "0"},
        {"getNormalMappingFadeScreenSize(nil)", "0"},
        {"getDynamicShadowsFadeDistance(nil)", "9999"},
        {"getDynamicShadowsMaxDistance(nil)", "9999"},
        {"getPotentiallyOccludedObjectMaxSize(nil)", "9999"},
        {"setSoundReverbPreset(nil, 0)", "false"},
        {"createActivationZone(nil, 'z', 0, 0, 0, 1, 1, 1)", "false"},
        {"isActivationZoneEnabled(nil, 'z')", "false"},
        {"getActivationZoneCount(nil)", "0"},
        {"getActivationZoneNameAt(nil, 0)", "nil"},
        {"setBackgroundColor(nil, 1, 1, 1)", ""},
        {"setOceanSurfaceColorFactor(nil, 1)", ""},
        {"setColorLevels(nil, 1, 1, 1, 1)", ""},
        {"sectorize(nil)", ""},
    };
    for (Case const &c : cases) {
        // record makes one text per call, so a function that pushes nothing gives a single empty
        // text, not an empty list. That is why the setter rows can be compared in the same way as
        // the getters.
        std::string const code = std::string("record(scene.") + c.sCode + ")";
        EXPECT_EQ(Run(code.c_str()), Texts{c.sResult}) << c.sCode;
    }
}

// Functions without results push nothing, on a scene as without one,
// whatever arguments they are given.
TEST_F(SceneEnvironmentTest, FunctionsWithoutResultsPushNothing)
{
    // A new package function without results belongs in this list; it is then called on the scene
    // and on nil.
    char const *const setters[] = {
        "setBackgroundColor",
        "setBackgroundOpacity",
        "setBackgroundTexture",
        "setBackgroundTextureUVOffset",
        "setBackgroundTextureUVScale",
        "setBackgroundTextureAddressingMode",
        "setBackgroundTextureFilteringMode",
        "setBackgroundPixelMap",
        "setSkyBoxColor",
        "setSkyBoxFaceMap",
        "setAmbientColor",
        "setShadowAmbientColor",
        "setFogDensity",
        "setFogColor",
        "setDistanceFogStart",
        "setHeightFogLevel",
        "setHeightFogDensityFactor",
        "destroyOcean",
        "setOceanWavesAmplitude",
        "setOceanWavesMeanHeight",
        "setOceanWavesFrequency",
        "setOceanUnderwaterFogDensity",
        "setOceanUnderwaterFogColor",
        "setOceanSurfaceColor",
        "setOceanSurfaceColorFactor",
        "setOceanSurfaceColorMaxDistance",
        "setOceanFoamMap",
        "setOceanFoamMapTiling",
        "setOceanNormalMapTiling",
        "setOceanReflectionNoiseScale",
        "setOceanRefractionNoiseScale",
        "setOceanFresnelPower",
        "setOceanFresnelBias",
        "setOceanReflectorBias",
        "setOceanDepthAttenuationFactor",
        "setOceanReflectedObjectsMaxSurfaceDistance",
        "setOceanFoamMapScrollingSpeed",
        "setOceanNormalMapScrollingSpeed",
        "setOceanUseFramebufferAsRefractionMap",
        "setColorLevels",
        "setColorSaturation",
        "setColorContrast",
        "setMonochromeFilter",
        "setGammaCorrection",
        "setBloomIntensity",
        "setBloomThreshold",
        "setBloomColoring",
        "setBloomMotionBlurFactor",
        "setAmbientOcclusionIntensity",
        "setAmbientOcclusionDistance",
        "setAmbientOcclusionSampleCount",
        "setAmbientOcclusionDepthBias",
        "setAmbientOcclusionColor",
        "setColorGradingIntensity",
        "setColorGradingFilteringMode",
        "setColorGradingTexture",
        "setColorGradingFadeTime",
        "setPerPixelLightingMinScreenSize",
        "setNormalMappingMinScreenSize",
        "setNormalMappingFadeScreenSize",
        "setSpecularLightingMinScreenSize",
        "setSpecularLightingFadeScreenSize",
        "setDynamicShadowsFadeDistance",
        "setDynamicShadowsMaxDistance",
        "setPotentiallyOccludedObjectMaxSize",
        "setSoundReverbLevel",
        "setActivationZoneExtents",
        "enableActivationZone",
        "destroyActivationZone",
        "destroyAllActivationZones",
        "sectorize",
    };
    for (char const *name : setters) {
        // "scn()" runs the function's real path on the scene and "nil" the path without one. Both
        // are pasted in as Lua source.
        for (char const *scene : {"scn()", "nil"}) {
            // select('#', ...) counts the values a call pushed, so it tells no result apart from a
            // nil result, which a plain assignment would not. The seven arguments are the same
            // numbers for each function, including those that take a name or a boolean there.
            std::string const code = std::string("return select('#', scene.") + name + "(" + scene +
                                     ", 0.5, 0.5, 0.5, 0.5, 1, 1, 1))";
            ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << name;
            EXPECT_EQ(lua_tonumber(L, -1), 0.0) << name << " " << scene;
            // The count stays on the stack after luaL_dostring, so it is cleared before the next
            // name to keep the stack from growing through the loop.
            lua_settop(L, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Colour grading

// A flat texture is refused with a warning and the table stays; a volume
// texture starts a cross-fade from the one before, which scene frames
// advance up to the fade time; an empty name fades to none, and does
// nothing without a table.
TEST_F(SceneEnvironmentTest, ColourGradingTexturesCrossFade)
{
    // Both tables have depth 16 and so count as volume textures, while 'Flat' keeps the default
    // depth of 1 and is the one to be refused.
    GFXTexture *first = AddTexture("GradeA", 16);
    GFXTexture *second = AddTexture("GradeB", 16);
    AddTexture("Flat");
    // The first call passes an empty name while there is no table, which must not start a fade.
    // The fade time is set before the table so that it already applies to the frames run below.
    Run("local s = scn() scene.setColorGradingTexture(s, '') scene.setColorGradingFadeTime(s, 0.5) "
        "scene.setColorGradingTexture(s, 'GradeA')");
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), nullptr);
    // Frame times in this test are powers of two, or whole seconds, so the cursor can be compared
    // exactly. The cursor moves even though the first table has no predecessor to fade from.
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    Run("scene.setColorGradingTexture(scn(), 'Flat')");
    EXPECT_EQ(CountLines('W', "Volume texture required for color grading LUT, ignoring this one: Flat"), 1);
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);
    // Still 0.25, so the refused texture neither replaced the table nor restarted the fade.
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.25f);
    Run("scene.setColorGradingTexture(scn(), 'Missing')");
    EXPECT_EQ(pScene->GetColorGradingLUT(), first);

    // Taking a new table moves the present one to the previous slot and sets the cursor back to 0.
    // Both tables have to stay referenced until the fade no longer needs the older one.
    Run("scene.setColorGradingTexture(scn(), 'GradeB')");
    EXPECT_EQ(pScene->GetColorGradingLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), first);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    pScene->RunOneFrame(0.125f, Scene::kAnyFrame);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.125f);
    // 0.125 + 1.0 would be 1.125, but the cursor stops at the fade time of 0.5, so one long frame
    // cannot run past the end.
    pScene->RunOneFrame(1.0f, Scene::kAnyFrame);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.5f);

    // Fading to none uses the same path: GradeB becomes the previous table and the current slot is
    // empty.
    Run("scene.setColorGradingTexture(scn(), '')");
    EXPECT_EQ(pScene->GetColorGradingLUT(), nullptr);
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.0f);
    pScene->RunOneFrame(0.25f, Scene::kAnyFrame);
    // There is no current table any more, only one fading out. Asking for none again must leave
    // that fade running, so the previous table and the cursor at 0.25 both have to survive the
    // call.
    Run("scene.setColorGradingTexture(scn())");
    EXPECT_EQ(pScene->GetColorGradingPreviousLUT(), second);
    EXPECT_EQ(pScene->GetColorGradingLUTCrossfadeCursor(), 0.25f);
    // GradeA left the previous slot when GradeB took it, so only the fixture still holds it.
    EXPECT_EQ(first->GetRefCount(), 1u);
}

// ---------------------------------------------------------------------------
// Ocean

// Grid sizes that are not powers of two fail and leave no ocean (the one
// before destroyed); the grid size is read as its low 16 bits.
TEST_F(SceneEnvironmentTest, OceanGridSizes)
{
    struct Case
    {
        char const *sGrid;
        bool bMade;
        uint16_t iGrid;
    };
    // Good and bad sizes alternate, so each failing row starts with an ocean and shows that the
    // failure removed it. 65600 is 65536 + 64 and is read as 64; 8.9 is cut to 8; -1 ends as a
    // size that is not a power of two, and 0 does not count as one.
    Case const cases[] = {{"64", true, 64},    {"0", false, 0},   {"16", true, 16}, {"3", false, 0},
                          {"65600", true, 64}, {"100", false, 0}, {"8.9", true, 8}, {"-1", false, 0}};
    for (Case const &c : cases) {
        std::string const code = std::string("record(scene.createOcean(scn(), ") + c.sGrid + ", 1, 8))";
        EXPECT_EQ(Run(code.c_str()), Texts{c.bMade ? "true" : "false"}) << c.sGrid;
        EXPECT_EQ(pScene->HasOcean(), c.bMade) << c.sGrid;
        // The grid size is only compared when there is an ocean; the 0 in the failing rows is a
        // filler.
        if (c.bMade) {
            EXPECT_EQ(pScene->GetOceanGridSize(), c.iGrid) << c.sGrid;
        }
    }
    // 16 is a good grid size, as the table shows, so it is the 0 after it that makes the creation
    // fail.
    EXPECT_EQ(Run("record(scene.createOcean(scn(), 16, 0, 8))"), Texts{"false"});
    Run("scene.destroyOcean(scn())");
    EXPECT_FALSE(pScene->HasOcean());
}

// The surface colour lives with the ocean's reflector: before the ocean
// its setters change nothing and its getters push zeros, while the
// underwater fog is stored and reaches the reflector the ocean makes.
TEST_F(SceneEnvironmentTest, OceanSurfaceColourNeedsTheOcean)
{
    // The scene's own reflection colour is kept to show that the surface colour setters store
    // nothing there while the ocean is missing, not merely that their getters answer zero.
    uint32_t const before = pScene->GetOceanReflectionColor().GetR8G8B8A8();
    EXPECT_EQ(
        Run("local s = scn() scene.setOceanSurfaceColor(s, 0, 1, 0) scene.setOceanSurfaceColorFactor(s, 1) "
            "scene.setOceanSurfaceColorMaxDistance(s, 5) scene.setOceanUnderwaterFogColor(s, 0, 0, 1) "
            "scene.setOceanUnderwaterFogDensity(s, 0.5) record(scene.getOceanSurfaceColor(s)) "
            "record(scene.getOceanSurfaceColorFactor(s)) record(scene.getOceanSurfaceColorMaxDistance(s))"),
        (Texts{"0 0 0", "0", "0"}));
    EXPECT_EQ(pScene->GetOceanReflectionColor().GetR8G8B8A8(), before);
    EXPECT_EQ(pScene->GetOceanFullReflectionDistance(), 1000.0f);

    ASSERT_EQ(Run("record(scene.createOcean(scn(), 16, 1, 8))"), Texts{"true"});
    // The attributes belong to the ocean's reflector, so this pointer is good only while this
    // ocean lives. The test must not create or destroy an ocean after this line and go on using
    // it.
    ObjectReflectorAttributes *reflector = pScene->GetOceanReflector()->GetReflectorAttributes();
    ASSERT_NE(reflector, nullptr);
    // Blue with alpha 255 and the density 0.5 were set before the ocean existed, so they must have
    // been kept in the scene and handed over when it was made.
    EXPECT_EQ(reflector->GetRefractionFogColor().GetR8G8B8A8(), 0x0000FFFFu);
    EXPECT_EQ(reflector->GetRefractionFogDensity(), 0.5f);

    struct Case
    {
        char const *sCode;
        char const *sResult;
        // The packed colour: red, green and blue are the surface colour, and the alpha byte is the
        // surface colour factor.
        uint32_t iStored;
    };
    // Rows build on each other, since colour and factor share one value. The factor rows change
    // just the last byte: 1.5 is held at 0xFF, while -2 and NaN give 0. The last row changes the
    // colour and must keep the 0x7F that the row before it stored.
    Case const cases[] = {
        {"scene.setOceanSurfaceColor(s, 1, 0.5, 0)", "1 0.49803925 0 0.49803925", 0xFF7F007Fu},
        {"scene.setOceanSurfaceColorFactor(s, 1.5)", "1 0.49803925 0 1", 0xFF7F00FFu},
        {"scene.setOceanSurfaceColorFactor(s, -2)", "1 0.49803925 0 0", 0xFF7F0000u},
        {"scene.setOceanSurfaceColorFactor(s, 0/0)", "1 0.49803925 0 0", 0xFF7F0000u},
        {"scene.setOceanSurfaceColorFactor(s, 0.5)", "1 0.49803925 0 0.49803925", 0xFF7F007Fu},
        {"scene.setOceanSurfaceColor(s, 0, 2, -1)", "0 1 0 0.49803925", 0x00FF007Fu},
    };
    // White with alpha 0x7F, so that the first row, which sets only the colour, has a known factor
    // to keep: 127 reads back as 0.49803925.
    pScene->SetOceanReflectionColor(GFXColor().SetR8G8B8A8(0xFFFFFF7Fu));
    for (Case const &c : cases) {
        // Lua cuts a call to one value unless it comes last in the argument list. The three colour
        // parts therefore go through locals; with both getters inside record, green and blue would
        // be lost.
        std::string const code = std::string("local s = scn() ") + c.sCode +
                                 " local r, g, b = scene.getOceanSurfaceColor(s) "
                                 "record(r, g, b, scene.getOceanSurfaceColorFactor(s))";
        EXPECT_EQ(Run(code.c_str()), Texts{c.sResult}) << c.sCode;
        EXPECT_EQ(pScene->GetOceanReflectionColor().GetR8G8B8A8(), c.iStored) << c.sCode;
        // The scene's copy and the reflector's clear colour must change together, because the
        // reflector was made before these scripts ran.
        EXPECT_EQ(reflector->GetReflectionClearColor().GetR8G8B8A8(), c.iStored) << c.sCode;
    }
    EXPECT_EQ(Run("local s = scn() scene.setOceanSurfaceColorMaxDistance(s, 250) "
                  "record(scene.getOceanSurfaceColorMaxDistance(s))"),
              Texts{"250"});
}

// The foam map by name: none for an empty or unknown name; a new ocean
// keeps it, destroying the ocean releases it.
TEST_F(SceneEnvironmentTest, OceanFoamMapByName)
{
    GFXTexture *foam = AddTexture("Foam");
    Run("scene.setOceanFoamMap(scn(), 'Foam')");
    EXPECT_EQ(pScene->GetOceanFoamMap(), foam);
    // A refused name empties the foam map, as it does for a sky box face.
    Run("scene.setOceanFoamMap(scn(), '/Spray')");
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    EXPECT_EQ(CountLines('W', "Refused resource name '/Spray' : it leaves the resource folders"), 1);
    // The second creation replaces the first ocean, and the foam map set beforehand has to live
    // through both.
    Run("local s = scn() scene.setOceanFoamMap(s, 'Foam') scene.createOcean(s, 8, 1, 8) "
        "scene.createOcean(s, 16, 1, 8)");
    EXPECT_EQ(pScene->GetOceanFoamMap(), foam);
    Run("scene.destroyOcean(scn())");
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    Run("local s = scn() scene.setOceanFoamMap(s, 'Foam') scene.setOceanFoamMap(s, '')");
    EXPECT_EQ(pScene->GetOceanFoamMap(), nullptr);
    // The map was set, replaced and removed several times here; a count of 1 means that each
    // reference the scene took was given back.
    EXPECT_EQ(foam->GetRefCount(), 1u);
}

// Scrolling speeds are pairs; the framebuffer flag is a boolean.
TEST_F(SceneEnvironmentTest, OceanScrollingSpeedsAndFramebufferFlag)
{
    // The flag is switched on and then set with nil, which Lua counts as false, so the second
    // reading must be false and not the old value.
    EXPECT_EQ(
        Run("local s = scn() scene.setOceanFoamMapScrollingSpeed(s, 0.5, -2) "
            "scene.setOceanNormalMapScrollingSpeed(s, 3, 0.25) "
            "record(scene.getOceanFoamMapScrollingSpeed(s)) record(scene.getOceanNormalMapScrollingSpeed(s)) "
            "scene.setOceanUseFramebufferAsRefractionMap(s, true) "
            "record(scene.getOceanUseFramebufferAsRefractionMap(s)) "
            "scene.setOceanUseFramebufferAsRefractionMap(s, nil) "
            "record(scene.getOceanUseFramebufferAsRefractionMap(s))"),
        (Texts{"0.5 -2", "3 0.25", "true", "false"}));
    EXPECT_EQ(pScene->GetOceanFoamMapScrollingSpeed().y, -2.0f);
    EXPECT_EQ(pScene->GetOceanNormalMapScrollingSpeed().x, 3.0f);
}

// The lowest and highest vertex heights of the ocean's grid as they stand.
void OceanVertexHeightRange(Scene const *scene, float &lowest, float &highest)
{
    // The assertions need a function that returns void, so the range comes back through the
    // references. If one fails, only this function ends and the caller goes on with its old
    // values.
    GFXVertexBuffer *vb = scene->GetOceanVertexBuffer();
    ASSERT_NE(vb, nullptr);
    ASSERT_TRUE(vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone));
    // Starts from vertex 0 so that the range does not include a made-up zero; the loop can then
    // begin at 1. Positions may be read only between Lock and Unlock.
    lowest = highest = vb->GetPosition(0).y;
    for (uint32_t i = 1; i < vb->GetVertexCount(); ++i) {
        lowest = std::min(lowest, vb->GetPosition(i).y);
        highest = std::max(highest, vb->GetPosition(i).y);
    }
    vb->Unlock();
}

// The surface queries on an ocean whose waves the kernel's updater thread
// computes while scene frames run: inside the wave area the height lies
// within the grid's vertex heights over the mean height, outside it is the
// mean height, and the normal off the grid is straight up. A zero
// amplitude flattens the surface at once.
TEST_F(SceneEnvironmentTest, OceanHeightAndNormalQueriesWhileTheUpdaterRuns)
{
    ASSERT_NE(pKernel->GetSceneOceanUpdater(), nullptr);
    AddCamera(Vector3(0.0f, 5.0f, 0.0f));
    // Before there is an ocean, the queries on a real scene answer as they do without a scene:
    // height 0 and a normal straight up.
    EXPECT_EQ(
        Run("local s = scn() record(scene.getOceanHeight(s, 0, 0)) record(scene.getOceanNormal(s, 0, 0))"),
        (Texts{"0", "0 1 0"}));
    ASSERT_EQ(Run("local s = scn() scene.setOceanWavesMeanHeight(s, 2) scene.setOceanWavesAmplitude(s, 3) "
                  "scene.setOceanWavesFrequency(s, 1) record(scene.createOcean(s, 32, 1, 16))"),
              Texts{"true"});
    // Twenty frames of 1/30 s give the waves two thirds of a second to move the grid. The updater
    // is flushed after each frame and once more before the vertices are read, as it works on its
    // own thread.
    for (int frame = 0; frame < 20; ++frame) {
        pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
        pKernel->GetSceneOceanUpdater()->Flush();
    }
    float lowest = 0.0f, highest = 0.0f;
    OceanVertexHeightRange(pScene, lowest, highest);
    // On a flat grid the bounds checked below would hold for a function that simply returns the
    // mean height, so the waves have to be real first.
    ASSERT_GT(highest - lowest, 0.01f) << "the waves moved the grid";
    Vector3 const origin = pScene->GetOceanOrigin();
    std::vector<float> heights;
    // Offsets with fractions put the points between vertices. The largest is 11.1 in x and 5.55 in
    // z, well inside the 16 units on each side.
    for (float dx : {-7.3f, -2.5f, 0.4f, 3.7f, 11.1f}) {
        // Calls the function through the Lua API and not through Run, to get the number itself
        // without formatting. The arguments are the scene handle, x and z; settop then drops the
        // result and the "scene" table below it.
        lua_getglobal(L, "scene");
        lua_getfield(L, -1, "getOceanHeight");
        PushHandle(L, AIStack::eHandleScene, pScene);
        lua_pushnumber(L, origin.x + dx);
        lua_pushnumber(L, origin.z - dx * 0.5f);
        ASSERT_EQ(lua_pcall(L, 3, 1, 0), 0);
        float const h = float(lua_tonumber(L, -1));
        lua_settop(L, 0);
        // The height at a point lies between those of the vertices around it, so it cannot leave
        // the grid's range raised by the mean height of 2. The 1e-4 allows for rounding.
        EXPECT_GE(h, 2.0f + lowest - 1e-4f) << dx;
        EXPECT_LE(h, 2.0f + highest + 1e-4f) << dx;
        heights.push_back(h);
    }
    // At least two points must differ, which rules out a query that gives one constant height
    // within the bounds.
    EXPECT_GT(*std::max_element(heights.begin(), heights.end()) -
                  *std::min_element(heights.begin(), heights.end()),
              0.0f);
    // Far off the grid (16 units each side of the origin).
    char far[160];
    // The height is asked for exactly on the edge, 16 units from the origin, which already counts
    // as outside and gives the mean height of 2. The normal is asked for much further out.
    std::snprintf(
        far, sizeof(far),
        "local s = scn() record(scene.getOceanHeight(s, %g, %g)) record(scene.getOceanNormal(s, %g, %g))",
        double(origin.x + 16.0f), double(origin.z), double(origin.x + 100.0f), double(origin.z));
    EXPECT_EQ(Run(far), (Texts{"2", "0 1 0"}));

    // No frame runs between this call and the reading of the vertices, so the setter itself has to
    // flatten the grid. The vertex heights are relative to the mean height, hence 0 there and 2
    // from the query.
    Run("scene.setOceanWavesAmplitude(scn(), 0)");
    OceanVertexHeightRange(pScene, lowest, highest);
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, 0.0f);
    char inside[96];
    std::snprintf(inside, sizeof(inside), "record(scene.getOceanHeight(scn(), %g, %g))",
                  double(origin.x + 3.3f), double(origin.z - 1.2f));
    EXPECT_EQ(Run(inside), Texts{"2"});
    pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
    EXPECT_EQ(Run(inside), Texts{"2"}) << "no waves while the amplitude is 0";
}

// Destroying or making again the ocean while the updater thread works on
// it waits for the thread, and leaves the ocean free.
TEST_F(SceneEnvironmentTest, DestroyingTheOceanWhileTheUpdaterWorksOnIt)
{
    SceneOceanUpdater *updater = pKernel->GetSceneOceanUpdater();
    ASSERT_NE(updater, nullptr);
    AddCamera(Vector3(0.0f, 5.0f, 0.0f));
    int busyAtDestroy = 0;
    // Whether the updater holds the ocean at a given moment depends on timing, so the round is
    // repeated many times and a grid of 128 gives the thread more to do. One hit in 60 rounds is
    // enough for the check after the loop.
    for (int round = 0; round < 60; ++round) {
        ASSERT_EQ(Run("record(scene.createOcean(scn(), 128, 1, 16))"), Texts{"true"});
        pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
        pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
        // Read just before the script call, to count the rounds that really met a busy ocean.
        // Without this count the test could pass without meeting the case it is for.
        busyAtDestroy += pScene->IsOceanBusy() ? 1 : 0;
        // Even rounds destroy the ocean and odd rounds replace it with a smaller one, so both ways
        // of dropping it are met. After an odd round the next creation replaces an ocean too.
        Run(round % 2 == 0 ? "scene.destroyOcean(scn())" : "scene.createOcean(scn(), 32, 1, 16)");
        EXPECT_FALSE(pScene->IsOceanBusy());
        EXPECT_EQ(pScene->HasOcean(), round % 2 != 0);
    }
    EXPECT_GT(busyAtDestroy, 0) << "the updater held the ocean at some destruction";
    updater->Flush();
}

// ---------------------------------------------------------------------------
// Sound reverb

// Without a sound back end a new preset is refused and the old one kept;
// the preset in force is accepted without asking the device. The level is
// only stored.
TEST_F(SceneEnvironmentTest, ReverbPresetOnTheNullBackEnd)
{
    SceneSoundManager *sound = pScene->GetSoundManager();
    // 5 is a new preset and fails, and 0 is the one already in force. 4294967296 is 2 to the power
    // of 32, whose low 32 bits are 0, so it counts as the preset in force as well and is accepted.
    EXPECT_EQ(Run("local s = scn() record(scene.setSoundReverbPreset(s, 5)) "
                  "record(scene.setSoundReverbPreset(s, 0)) "
                  "record(scene.setSoundReverbPreset(s, 4294967296)) scene.setSoundReverbLevel(s, 0.75)"),
              (Texts{"false", "true", "true"}));
    EXPECT_EQ(sound->GetSoundReverbPreset(), 0u);
    EXPECT_EQ(sound->GetSoundReverbLevel(), 0.75f);
}

// ---------------------------------------------------------------------------
// Activation zones and sectors

// Zones are listed shorter names first, then in byte order; a second zone
// of one name is refused; names compare exactly, numbers as their text. A
// missing name and the empty name are one name, as engine texts do not
// tell them apart.
TEST_F(SceneEnvironmentTest, ActivationZonesByName)
{
    // Indices start at 0 and the loop runs up to n, one past the last zone, to show that a bad
    // index gives nil, as -1 does. 'aa' comes after 'c' because the length is compared before the
    // bytes.
    EXPECT_EQ(Run("local s = scn() record(scene.createActivationZone(s, 'b', 0, 0, 0, 1, 1, 1), "
                  "scene.createActivationZone(s, 'aa', 0, 0, 0, 1, 1, 1), "
                  "scene.createActivationZone(s, 'c', 0, 0, 0, 1, 1, 1), "
                  "scene.createActivationZone(s, 'b', 5, 5, 5, 6, 6, 6)) "
                  "local n = scene.getActivationZoneCount(s) record(n) "
                  "for i = 0, n do record(scene.getActivationZoneNameAt(s, i)) end "
                  "record(scene.getActivationZoneNameAt(s, -1))"),
              (Texts{"true true true false", "3", "'b'", "'c'", "'aa'", "nil", "nil"}));
    ASSERT_EQ(pScene->GetActivationZoneNameAt(0), "b");
    // Still 1 and not 6: the refused second 'b' did not overwrite the extents of the first.
    EXPECT_EQ(pScene->GetActivationZoneMaxAt(0).x, 1.0f);

    // 'c' is at index 1, between 'b' and 'aa', which is where the two checks below look.
    Run("scene.setActivationZoneExtents(scn(), 'c', -1, -2, -3, 4, 5, 6)");
    EXPECT_EQ(pScene->GetActivationZoneMinAt(1).y, -2.0f);
    EXPECT_EQ(pScene->GetActivationZoneMaxAt(1).z, 6.0f);
    // 'C' with true comes after 'c' with false, so if case were ignored the zone would be enabled
    // again. A name without a zone is ignored when enabling and reads as not enabled.
    EXPECT_EQ(Run("local s = scn() scene.enableActivationZone(s, 'c', false) scene.enableActivationZone(s, "
                  "'C', true) "
                  "record(scene.isActivationZoneEnabled(s, 'c'), scene.isActivationZoneEnabled(s, 'b'), "
                  "scene.isActivationZoneEnabled(s, 'zz'))"),
              Texts{"false true false"});
    // The zone made with the number 12 is found under the text '12'. Disabling '' leaves the zone
    // made with nil enabled, and the three new zones bring the count from 3 to 6.
    EXPECT_EQ(
        Run("local s = scn() record(scene.createActivationZone(s, nil, 0, 0, 0, 1, 1, 1), "
            "scene.createActivationZone(s, '', 0, 0, 0, 1, 1, 1), scene.createActivationZone(s, 12, 0, 0, 0, "
            "1, 1, 1)) scene.enableActivationZone(s, '', false) "
            "record(scene.isActivationZoneEnabled(s, nil), scene.isActivationZoneEnabled(s, ''), "
            "scene.isActivationZoneEnabled(s, '12'), scene.getActivationZoneCount(s)) "
            "record(scene.getActivationZoneNameAt(s, 0), scene.getActivationZoneNameAt(s, 1), "
            "scene.getActivationZoneNameAt(s, 2))"),
        (Texts{"true true true", "true false true 6", "'' '' 'b'"}));
    // No name and the empty name are two zones, listed first in that order.
    ASSERT_EQ(pScene->GetActivationZoneCount(), 6u);
    // The engine text made from nil has length 0 and the one made from '' has length 1. That
    // difference orders the two, although a script reads both names back as ''.
    EXPECT_EQ(pScene->GetActivationZoneNameAt(0).GetLength(), 0u);
    EXPECT_EQ(pScene->GetActivationZoneNameAt(1).GetLength(), 1u);
    EXPECT_FALSE(pScene->GetActivationZoneEnabledAt(1));
    // Removing 'b' moves 'c' down to index 2, and the unknown name 'none' removes nothing, so 5
    // zones are left. Destroying nil then takes just the zone of length 0, leaving 4 with the zone
    // '' still there and enabled.
    EXPECT_EQ(
        Run("local s = scn() scene.destroyActivationZone(s, 'b') scene.destroyActivationZone(s, 'none') "
            "record(scene.getActivationZoneCount(s), scene.getActivationZoneNameAt(s, 2)) "
            "scene.enableActivationZone(s, '', true) scene.destroyActivationZone(s, nil) "
            "record(scene.getActivationZoneCount(s), scene.isActivationZoneEnabled(s, ''), "
            "scene.isActivationZoneEnabled(s, nil)) "
            "scene.destroyAllActivationZones(s) record(scene.getActivationZoneCount(s))"),
        (Texts{"5 'c'", "4 true false", "0"}));
}

// An object kept active by zones goes inactive once its zone is disabled
// and active again when it is enabled; moving the zone away has the same
// effect as disabling it.
TEST_F(SceneEnvironmentTest, AnObjectActivatedByZoneFollowsItsZone)
{
    AddCamera(Vector3(0.0f, 0.0f, 50.0f));
    Object *object = pScene->CreateObject(Object::kTypeDummy);
    ASSERT_NE(object, nullptr);
    // Puts the object under the control of zones; the steps below then switch it without touching
    // the object itself.
    object->SetZoneAutoActivation(true);
    // x = 2 lies in the middle of the zone 'room', which spans 1 to 3 in x and -1 to 1 in y and z.
    object->GetTransform().SetTranslation(Vector3(2.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    object->Update(true);
    ASSERT_EQ(Run("record(scene.createActivationZone(scn(), 'room', 1, -1, -1, 3, 1, 1))"), Texts{"true"});
    struct Step
    {
        char const *sCode;
        bool bActive;
    };
    // Each step starts from the zone as the one before left it. The empty script checks the
    // starting state. The second change of extents shrinks the zone to the single point (2, 0, 0),
    // where the object stands, so the bounds themselves count as inside.
    Step const steps[] = {
        {"", true},
        {"scene.enableActivationZone(scn(), 'room', false)", false},
        {"scene.enableActivationZone(scn(), 'room', true)", true},
        {"scene.setActivationZoneExtents(scn(), 'room', 10, 10, 10, 11, 11, 11)", false},
        {"scene.setActivationZoneExtents(scn(), 'room', 2, 0, 0, 2, 0, 0)", true},
        {"scene.destroyAllActivationZones(scn())", false},
    };
    for (Step const &step : steps) {
        Run(step.sCode);
        // The object's state is read after a frame has run, not straight after the script call.
        pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
        EXPECT_EQ(object->IsActive(), step.bActive) << step.sCode;
    }
    // Gives back the reference that CreateObject returned to the test.
    object->Release();
}

// Sectorizing rebuilds the sectors and logs their count.
TEST_F(SceneEnvironmentTest, SectorizeLogsTheSectorCount)
{
    Object *object = pScene->CreateObject(Object::kTypeDummy);
    object->Release();
    // The empty text shows that sectorize returns nothing, so the log line is the place to find
    // the count.
    EXPECT_EQ(Run("record(scene.sectorize(scn()))"), Texts{""});
    char expected[96];
    // The count is read from the sector manager after the call, so the test does not fix how many
    // sectors an empty scene has, only that the message tells the truth.
    std::snprintf(expected, sizeof(expected), "Scene 'Env' successfully sectorized (%d sectors)",
                  int(pScene->GetSectorManager()->GetSectorCount()));
    EXPECT_EQ(CountLines('M', expected), 1);
}

// ---------------------------------------------------------------------------
// A drawn frame

// The scene package on the kernel's OpenGL device (Mesa): a frame of an
// empty scene shows the background colour a script set.
class SceneEnvironmentFrameTest : public SceneEnvironmentTest
{
protected:
    static constexpr uint16_t kWidth = 64;
    static constexpr uint16_t kHeight = 48;

    // The scene has to exist before the frame is started on it, so the base fixture's SetUp comes
    // first.
    void SetUp() override
    {
        SceneEnvironmentTest::SetUp();
        SceneEnvironmentTestSupport::StartSceneFrame(pKernel, pScene, kWidth, kHeight);
    }

    // Draws the scene and returns the pixel at (32, 24) as a packed colour with alpha in the
    // lowest byte.
    uint32_t DrawCentre()
    {
        return SceneEnvironmentTestSupport::DrawScenePixel(pKernel, pScene, kWidth / 2, kHeight / 2);
    }
};

// Carries a colour all the way from the script to the drawn pixel. The two rows use different
// values in each channel, so swapped channels or a frame left over from the first row would show.
TEST_F(SceneEnvironmentFrameTest, TheBackgroundColourClearsTheFrame)
{
    struct Case
    {
        char const *sCode;
        // Red, green and blue without alpha, as 0xRRGGBB. In the second row 0.25 x 255 = 63.75 is
        // cut to 63, which is 0x3F.
        uint32_t iRGB;
    };
    Case const cases[] = {
        {"scene.setBackgroundColor(scn(), 1, 0.5, 0)", 0xFF7F00u},
        {"scene.setBackgroundColor(scn(), 0, 0.25, 1)", 0x003FFFu},
    };
    for (Case const &c : cases) {
        Run(c.sCode);
        // Drops the alpha byte, so that the rest lines up with iRGB.
        uint32_t const rgb = DrawCentre() >> 8;
        // Red, green and blue in turn. The channels are compared one by one with a tolerance of 1,
        // since a difference of one step in red would be 65536 in the whole number.
        for (int shift : {16, 8, 0}) {
            int const got = int((rgb >> shift) & 0xFF);
            int const want = int((c.iRGB >> shift) & 0xFF);
            EXPECT_NEAR(got, want, 1) << c.sCode << " channel at bit " << shift;
        }
    }
}

// Where the device shades per pixel the ocean's vertices carry normals: the
// normal under a point inside the wave area blends the unit normals of its
// four vertices (so it is at most 1 long and points up), and waves tilt it;
// off the grid it is straight up.
TEST_F(SceneEnvironmentFrameTest, OceanNormalsInsideTheWaveArea)
{
    ASSERT_EQ(Run("local s = scn() scene.setOceanWavesAmplitude(s, 4) scene.setOceanWavesFrequency(s, 1) "
                  "record(scene.createOcean(s, 32, 1, 16))"),
              Texts{"true"});
    for (int frame = 0; frame < 10; ++frame) {
        pScene->RunOneFrame(1.0f / 30.0f, Scene::kAnyFrame);
        pKernel->GetSceneOceanUpdater()->Flush();
    }
    // The test is about normals stored in the vertices. Without them there would be nothing to
    // blend, so it stops here and does not go on to the queries.
    ASSERT_TRUE(pScene->GetOceanVertexBuffer()->HasNormalInfos());
    Vector3 const origin = pScene->GetOceanOrigin();
    int tilted = 0;
    // The points stay within 9.3 units of the origin on both axes, inside the 16 on each side that
    // a grid of 32 covers.
    for (float dx : {-9.3f, -4.6f, -1.2f, 2.7f, 5.1f, 8.8f}) {
        char code[128];
        std::snprintf(code, sizeof(code), "return scene.getOceanNormal(scn(), %g, %g)", double(origin.x + dx),
                      double(origin.z + dx * 0.7f));
        // The chunk returns three values, which land at stack indices 1 to 3. That needs an empty
        // stack, so settop clears it at the end of each round.
        ASSERT_EQ(luaL_dostring(L, code), 0);
        Vector3 const n(float(lua_tonumber(L, 1)), float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)));
        lua_settop(L, 0);
        // A weighted mean of unit vectors is shorter than 1 where they point in different
        // directions, so the length is only bounded from above, with a little room for rounding.
        EXPECT_LE(n.Length(), 1.0f + 1e-5f) << dx;
        EXPECT_GT(n.y, 0.0f) << dx;
        // Counts the points whose normal leans away from straight up. A single point may sit on a
        // level spot, so only the total is checked after the loop.
        tilted += std::fabs(n.x) + std::fabs(n.z) > 1e-4f ? 1 : 0;
    }
    EXPECT_GT(tilted, 0);
    char far[96];
    // 40 units from the origin is well past the edge at 16.
    std::snprintf(far, sizeof(far), "record(scene.getOceanNormal(scn(), %g, %g))", double(origin.x),
                  double(origin.z + 40.0f));
    EXPECT_EQ(Run(far), Texts{"0 1 0"});
}

} // namespace

} // namespace AIScriptAPI_SceneEnvironmentTests
