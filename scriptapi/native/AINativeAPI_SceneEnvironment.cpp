// The native scene package's environment: background, sky box, ambient
// light, fog, the ocean, colour correction and post-processing, and the
// rendering thresholds. Each callback reads its records, calls the scene
// accessor or the SceneEnvironmentOps operation the Lua face calls too, and
// writes its results. Without a scene a setter does nothing and a getter
// writes its neutral value (0, black, false; 1 for the background opacity,
// straight up for the ocean normal, 9999 for the far distances and sizes).

#include "scriptapi/native/AINativeAPI.h"

#include "foundation/GFXColor.h"
#include "foundation/Vector2.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/SceneEnvironmentOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The far distances and sizes without a scene.
constexpr int kNativeSceneEnvFarthest = 9999;

// Record 0 is the scene in this file too. The kind passed to HandleTarget is what makes the
// static_cast right, and a null result is either tested by the caller or passed to an operation.
Scene *NativeSceneEnvScene(int count, Record const *arguments)
{
    return static_cast<Scene *>(Args::HandleTarget(count, arguments, 0, AIStack::eHandleScene));
}

// Makes a String out of the text record, since the operations that load textures and maps take a
// String where the records give a plain character pointer.
String NativeSceneEnvName(int count, Record const *arguments, int index)
{
    return String(Args::String(count, arguments, index));
}

// Used where the value comes from an operation or needs a conversion first;
// NativeSceneEnvGetNumber ends here as well.
int NativeSceneEnvNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// The parts are written through GetRF, GetGF and GetBF, as floats. The alpha is left out, so a
// script always gets three numbers back from a colour.
int NativeSceneEnvRGB(Record *results, GFXColor const &colour)
{
    Results::Number(results[0], colour.GetRF());
    Results::Number(results[1], colour.GetGF());
    Results::Number(results[2], colour.GetBF());
    return 3;
}

// A scene value of one number: set from record 1, and written (the
// fallback without a scene).
template <void (Scene::*Set)(float)> int NativeSceneEnvSetNumber(int count, Record const *arguments)
{
    // Set is a template argument, so each setter gets its own instance with the member fixed at
    // compile time. The member must take exactly one float; setters taking a byte or a flag are
    // called directly instead.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        (scene->*Set)(Args::Number(count, arguments, 1));
    return 0;
}
// Fallback is an int because a float template argument is not allowed before C++20. It can
// therefore only be a whole number; it becomes a float at the point of use.
template <float (Scene::*Get)() const, int Fallback = 0>
int NativeSceneEnvGetNumber(int count, Record const *arguments, Record *results)
{
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    // The fallback is chosen only for a null scene. A scene that holds 0 still yields 0, even
    // where Fallback is 9999.
    return NativeSceneEnvNumber(results, scene != nullptr ? (scene->*Get)() : float(Fallback));
}

// A colour set from records 1 to 3 with alpha 255, and its red, green and
// blue written (black without a scene).
template <void (Scene::*Set)(GFXColor)> int NativeSceneEnvSetOpaqueColor(int count, Record const *arguments)
{
    // OpaqueColor turns the three numbers into one GFXColor, so the scene receives the colour in a
    // single call and never sees it half changed.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        (scene->*Set)(SceneEnvironmentOps::OpaqueColor(Args::Number(count, arguments, 1),
                                                       Args::Number(count, arguments, 2),
                                                       Args::Number(count, arguments, 3)));
    return 0;
}
// The getter must return GFXColor by value, as the member pointer's type has to match exactly. The
// scene's alpha is dropped by NativeSceneEnvRGB.
template <GFXColor (Scene::*Get)() const>
int NativeSceneEnvGetColor(int count, Record const *arguments, Record *results)
{
    // Both branches give a GFXColor, so three results are written with or without a scene.
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    return NativeSceneEnvRGB(results, scene != nullptr ? (scene->*Get)() : GFXColor());
}

// Two numbers (u and v, or x and z) set from records 1 and 2, and written
// (zeros without a scene).
template <void (Scene::*Set)(Vector2)> int NativeSceneEnvSetPair(int count, Record const *arguments)
{
    // The Vector2 is built from two records and set in one call, so both parts change together.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        (scene->*Set)(Vector2(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2)));
    return 0;
}
template <Vector2 (Scene::*Get)() const>
int NativeSceneEnvGetPair(int count, Record const *arguments, Record *results)
{
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    // Copied once so that the two numbers written come from the same read.
    Vector2 const v = scene != nullptr ? (scene->*Get)() : Vector2(0.0f, 0.0f);
    Results::Number(results[0], v.x);
    // The second part is y in Vector2 whatever it stands for to the script: v for a texture, z for
    // a direction on the water.
    Results::Number(results[1], v.y);
    return 2;
}

// Numbers of their own in the scene set from records 1 on, in the order of
// the setters given, and written in that order (zeros without a scene).
using NativeSceneEnvSetter = void (Scene::*)(float);
using NativeSceneEnvGetter = float (Scene::*)() const;

// Each setter in the pack takes one record, so the length of the list also fixes how many records
// the callback reads. Reordering the list reorders the script's arguments.
template <NativeSceneEnvSetter... Sets> int NativeSceneEnvSetNumbers(int count, Record const *arguments)
{
    if (Scene *scene = NativeSceneEnvScene(count, arguments)) {
        // Starts at 1 to step over the scene handle. The fold uses the comma operator, which runs
        // left to right, so index++ is well ordered: with four setters they read records 1, 2, 3
        // and 4 in turn. Passing the reads as arguments of one call would lose that order.
        int index = 1;
        ((scene->*Sets)(Args::Number(count, arguments, index++)), ...);
    }
    return 0;
}
// Keep this list in the same order as the matching setter's, so that a script can feed the results
// of a getter straight back in as records 1 on.
template <NativeSceneEnvGetter... Gets>
int NativeSceneEnvGetNumbers(int count, Record const *arguments, Record *results)
{
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    // Serves as the next index and as the final count. The scene is tested inside the fold, once
    // for each getter, so that a missing scene still fills every record with 0.
    int written = 0;
    ((Results::Number(results[written++], scene != nullptr ? (scene->*Gets)() : 0.0f)), ...);
    // Equals the number of getters: four for the colour levels, three for the ambient occlusion
    // colour.
    return written;
}

} // namespace

// The parameter list of a callback that writes results. The bodies use the names count, arguments
// and results from here, so renaming one means changing the bodies too. Both macros are undefined
// at the end of the file.
#define KVRX_SCENE_ENV_ARGUMENTS int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results
// Leaves the results pointer unnamed, so a setter cannot write a result by mistake and no unused
// parameter is reported.
#define KVRX_SCENE_ENV_SETTER int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *

// ---------------------------------------------------------------------------
// Background, sky box, ambient light and fog

int AINativeAPI::scene_setBackgroundColor(KVRX_SCENE_ENV_SETTER)
{
    // Goes through an operation instead of NativeSceneEnvSetOpaqueColor, the helper used by the
    // sky box, ambient and fog colours. Only the setter does; the getter below reads the scene
    // directly.
    SceneEnvironmentOps::SetBackgroundColor(
        NativeSceneEnvScene(count, arguments), Args::Number(count, arguments, 1),
        Args::Number(count, arguments, 2), Args::Number(count, arguments, 3));
    return 0;
}

int AINativeAPI::scene_getBackgroundColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetBackgroundColor>(count, arguments, results);
}

int AINativeAPI::scene_setBackgroundOpacity(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetBackgroundOpacity(NativeSceneEnvScene(count, arguments),
                                              Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getBackgroundOpacity(KVRX_SCENE_ENV_ARGUMENTS)
{
    // The neutral value of 1 comes from the operation, which gets the null scene, and not from a
    // Fallback given here.
    return NativeSceneEnvNumber(
        results, SceneEnvironmentOps::GetBackgroundOpacity(NativeSceneEnvScene(count, arguments)));
}

// Record 1 is a name, not a handle. This and scene_setBackgroundPixelMap differ only in the
// operation that receives it.
int AINativeAPI::scene_setBackgroundTexture(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetBackgroundTexture(NativeSceneEnvScene(count, arguments),
                                              NativeSceneEnvName(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setBackgroundPixelMap(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetBackgroundPixelMap(NativeSceneEnvScene(count, arguments),
                                               NativeSceneEnvName(count, arguments, 1));
    return 0;
}

// Records 1 and 2 are u and v. The offset and the scale are separate values in the scene, so
// setting one leaves the other to its own callback.
int AINativeAPI::scene_setBackgroundTextureUVOffset(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetPair<&Scene::SetBackgroundTextureUVOffset>(count, arguments);
}

int AINativeAPI::scene_setBackgroundTextureUVScale(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetPair<&Scene::SetBackgroundTextureUVScale>(count, arguments);
}

int AINativeAPI::scene_setBackgroundTextureAddressingMode(KVRX_SCENE_ENV_SETTER)
{
    // One scene test covers both calls. Record 1 is the wrap mode along u and record 2 along v,
    // set separately because the scene keeps one for each direction.
    if (Scene *scene = NativeSceneEnvScene(count, arguments)) {
        scene->SetBackgroundTextureWrapU(Args::Byte(count, arguments, 1));
        scene->SetBackgroundTextureWrapV(Args::Byte(count, arguments, 2));
    }
    return 0;
}

int AINativeAPI::scene_setBackgroundTextureFilteringMode(KVRX_SCENE_ENV_SETTER)
{
    // The mode is a byte, which NativeSceneEnvSetNumber cannot pass, so the scene is called
    // directly.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        scene->SetBackgroundTextureFilteringMode(Args::Byte(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setSkyBoxColor(KVRX_SCENE_ENV_SETTER)
{
    // The three numbers set red, green and blue; the alpha is not a script's to choose here.
    return NativeSceneEnvSetOpaqueColor<&Scene::SetSkyBoxColor>(count, arguments);
}

int AINativeAPI::scene_getSkyBoxColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetSkyBoxColor>(count, arguments, results);
}

// Record 1 is the face as a byte and record 2 the map's name, so one call changes one face. The
// face number is not checked here.
int AINativeAPI::scene_setSkyBoxFaceMap(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetSkyBoxFaceMap(NativeSceneEnvScene(count, arguments),
                                          Args::Byte(count, arguments, 1),
                                          NativeSceneEnvName(count, arguments, 2));
    return 0;
}

int AINativeAPI::scene_setAmbientColor(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetOpaqueColor<&Scene::SetAmbientColor>(count, arguments);
}

int AINativeAPI::scene_getAmbientColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetAmbientColor>(count, arguments, results);
}

// Kept apart from the ambient colour: each has its own pair of callbacks and its own scene member,
// so changing one here does not touch the other.
int AINativeAPI::scene_setShadowAmbientColor(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetOpaqueColor<&Scene::SetShadowAmbientColor>(count, arguments);
}

int AINativeAPI::scene_getShadowAmbientColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetShadowAmbientColor>(count, arguments, results);
}

int AINativeAPI::scene_setFogDensity(KVRX_SCENE_ENV_SETTER)
{
    // This and the three fog numbers after it are single floats passed to the scene unchanged,
    // with no limit applied here.
    return NativeSceneEnvSetNumber<&Scene::SetFogDensity>(count, arguments);
}

int AINativeAPI::scene_getFogDensity(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetFogDensity>(count, arguments, results);
}

int AINativeAPI::scene_setDistanceFogStart(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetDistanceFogStart>(count, arguments);
}

int AINativeAPI::scene_getDistanceFogStart(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetDistanceFogStart>(count, arguments, results);
}

int AINativeAPI::scene_setHeightFogLevel(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetHeightFogLevel>(count, arguments);
}

int AINativeAPI::scene_getHeightFogLevel(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetHeightFogLevel>(count, arguments, results);
}

// A number of its own beside the fog density set by scene_setFogDensity; neither callback reads or
// adjusts the other.
int AINativeAPI::scene_setHeightFogDensityFactor(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetHeightFogDensityFactor>(count, arguments);
}

int AINativeAPI::scene_getHeightFogDensityFactor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetHeightFogDensityFactor>(count, arguments, results);
}

int AINativeAPI::scene_setFogColor(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetOpaqueColor<&Scene::SetFogColor>(count, arguments);
}

int AINativeAPI::scene_getFogColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetFogColor>(count, arguments, results);
}

// ---------------------------------------------------------------------------
// Ocean

// The grid size is the low 16 bits of the truncated number.
int AINativeAPI::scene_createOcean(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Args::Word keeps 16 bits, so a size of 70000 arrives as 70000 - 65536 = 4464, not as the
    // largest size possible. A script should stay at or below 65535. Records 2 and 3 are passed on
    // as floats.
    Results::Boolean(results[0], SceneEnvironmentOps::CreateOcean(
                                     NativeSceneEnvScene(count, arguments), Args::Word(count, arguments, 1),
                                     Args::Number(count, arguments, 2), Args::Number(count, arguments, 3)));
    return 1;
}

// Writes no result, while scene_createOcean reports its success as a boolean.
int AINativeAPI::scene_destroyOcean(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::DestroyOcean(NativeSceneEnvScene(count, arguments));
    return 0;
}

int AINativeAPI::scene_setOceanWavesAmplitude(KVRX_SCENE_ENV_SETTER)
{
    // Only the scene is tested, not whether it has an ocean; the value goes to the scene's own
    // setter either way.
    return NativeSceneEnvSetNumber<&Scene::SetOceanWavesAmplitude>(count, arguments);
}

int AINativeAPI::scene_getOceanWavesAmplitude(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanWavesAmplitude>(count, arguments, results);
}

int AINativeAPI::scene_setOceanWavesMeanHeight(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanWavesMeanHeight>(count, arguments);
}

int AINativeAPI::scene_getOceanWavesMeanHeight(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanWavesMeanHeight>(count, arguments, results);
}

int AINativeAPI::scene_setOceanWavesFrequency(KVRX_SCENE_ENV_SETTER)
{
    // What scripts call the frequency is stored as the scene's wind speed, unchanged. The getter
    // below reads the same member, so a script gets back its own number; search for the wind speed
    // when tracing its effect.
    return NativeSceneEnvSetNumber<&Scene::SetOceanWavesWindSpeed>(count, arguments);
}

int AINativeAPI::scene_getOceanWavesFrequency(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanWavesWindSpeed>(count, arguments, results);
}

int AINativeAPI::scene_setOceanUnderwaterFogDensity(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanUnderwaterFogDensity>(count, arguments);
}

int AINativeAPI::scene_getOceanUnderwaterFogDensity(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanUnderwaterFogDensity>(count, arguments, results);
}

int AINativeAPI::scene_setOceanUnderwaterFogColor(KVRX_SCENE_ENV_SETTER)
{
    // A colour of its own, separate from the scene's fog colour set by scene_setFogColor.
    return NativeSceneEnvSetOpaqueColor<&Scene::SetOceanUnderwaterFogColor>(count, arguments);
}

int AINativeAPI::scene_getOceanUnderwaterFogColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetColor<&Scene::GetOceanUnderwaterFogColor>(count, arguments, results);
}

int AINativeAPI::scene_setOceanSurfaceColor(KVRX_SCENE_ENV_SETTER)
{
    // The surface colour, its factor and its maximum distance are set and read through operations,
    // not through the scene's accessors as the neighbouring ocean values are. A change to how they
    // are kept belongs in SceneEnvironmentOps.
    SceneEnvironmentOps::SetOceanSurfaceColor(
        NativeSceneEnvScene(count, arguments), Args::Number(count, arguments, 1),
        Args::Number(count, arguments, 2), Args::Number(count, arguments, 3));
    return 0;
}

int AINativeAPI::scene_getOceanSurfaceColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    // The operation supplies the colour, also for a null scene, so only the shared writer is
    // needed and three results are written.
    return NativeSceneEnvRGB(
        results, SceneEnvironmentOps::GetOceanSurfaceColor(NativeSceneEnvScene(count, arguments)));
}

int AINativeAPI::scene_setOceanSurfaceColorFactor(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetOceanSurfaceColorFactor(NativeSceneEnvScene(count, arguments),
                                                    Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getOceanSurfaceColorFactor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvNumber(
        results, SceneEnvironmentOps::GetOceanSurfaceColorFactor(NativeSceneEnvScene(count, arguments)));
}

int AINativeAPI::scene_setOceanSurfaceColorMaxDistance(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetOceanSurfaceColorMaxDistance(NativeSceneEnvScene(count, arguments),
                                                         Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getOceanSurfaceColorMaxDistance(KVRX_SCENE_ENV_ARGUMENTS)
{
    // No kNativeSceneEnvFarthest appears here: the value without a scene is decided inside the
    // operation, so changing the constant does not change this getter.
    return NativeSceneEnvNumber(
        results, SceneEnvironmentOps::GetOceanSurfaceColorMaxDistance(NativeSceneEnvScene(count, arguments)));
}

int AINativeAPI::scene_getOceanHeight(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Records 1 and 2 are the horizontal position. Unlike scene_getTerrainHeight this always
    // writes a number and never nil, so a script cannot tell a height of 0 from having no answer.
    return NativeSceneEnvNumber(results,
                                SceneEnvironmentOps::GetOceanHeight(NativeSceneEnvScene(count, arguments),
                                                                    Args::Number(count, arguments, 1),
                                                                    Args::Number(count, arguments, 2)));
}

int AINativeAPI::scene_getOceanNormal(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Takes the same two records as scene_getOceanHeight, so a script can ask for both at one
    // position. The vector's record count is returned.
    return Results::Vector(results, SceneEnvironmentOps::GetOceanNormal(NativeSceneEnvScene(count, arguments),
                                                                        Args::Number(count, arguments, 1),
                                                                        Args::Number(count, arguments, 2)));
}

// The map is set by name through an operation, while its tiling and scrolling speed are plain
// scene values with callbacks of their own.
int AINativeAPI::scene_setOceanFoamMap(KVRX_SCENE_ENV_SETTER)
{
    SceneEnvironmentOps::SetOceanFoamMap(NativeSceneEnvScene(count, arguments),
                                         NativeSceneEnvName(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setOceanFoamMapTiling(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanFoamMapTiling>(count, arguments);
}

int AINativeAPI::scene_getOceanFoamMapTiling(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanFoamMapTiling>(count, arguments, results);
}

// Independent of the foam map's tiling: each map has its own scene value.
int AINativeAPI::scene_setOceanNormalMapTiling(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanNormalMapTiling>(count, arguments);
}

int AINativeAPI::scene_getOceanNormalMapTiling(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanNormalMapTiling>(count, arguments, results);
}

int AINativeAPI::scene_setOceanReflectionNoiseScale(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanReflectionNoiseScale>(count, arguments);
}

int AINativeAPI::scene_getOceanReflectionNoiseScale(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanReflectionNoiseScale>(count, arguments, results);
}

// Separate from the reflection's noise scale above, so the two can be tuned apart.
int AINativeAPI::scene_setOceanRefractionNoiseScale(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanRefractionNoiseScale>(count, arguments);
}

int AINativeAPI::scene_getOceanRefractionNoiseScale(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanRefractionNoiseScale>(count, arguments, results);
}

// Power and bias are two scene values with a callback pair each; setting one does not adjust the
// other here.
int AINativeAPI::scene_setOceanFresnelPower(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanFresnelPower>(count, arguments);
}

int AINativeAPI::scene_getOceanFresnelPower(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanFresnelPower>(count, arguments, results);
}

int AINativeAPI::scene_setOceanFresnelBias(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanFresnelBias>(count, arguments);
}

int AINativeAPI::scene_getOceanFresnelBias(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanFresnelBias>(count, arguments, results);
}

int AINativeAPI::scene_setOceanReflectorBias(KVRX_SCENE_ENV_SETTER)
{
    // The script's reflector bias is the scene's reflector offset. Setter and getter both use the
    // offset, so the name changes but the value does not.
    return NativeSceneEnvSetNumber<&Scene::SetOceanReflectorOffset>(count, arguments);
}

int AINativeAPI::scene_getOceanReflectorBias(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanReflectorOffset>(count, arguments, results);
}

int AINativeAPI::scene_setOceanDepthAttenuationFactor(KVRX_SCENE_ENV_SETTER)
{
    // The setter goes through an operation, but the getter below reads the scene's member
    // directly. What is read back is therefore what the operation stored, which need not be the
    // number passed in.
    SceneEnvironmentOps::SetOceanDepthAttenuationFactor(NativeSceneEnvScene(count, arguments),
                                                        Args::Number(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getOceanDepthAttenuationFactor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetOceanDepthAttenuationFactor>(count, arguments, results);
}

int AINativeAPI::scene_setOceanReflectedObjectsMaxSurfaceDistance(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetOceanReflectedObjectsMaxSurfaceDistance>(count, arguments);
}

int AINativeAPI::scene_getOceanReflectedObjectsMaxSurfaceDistance(KVRX_SCENE_ENV_ARGUMENTS)
{
    // The fallback is given explicitly: without it a script would read 0 when there is no scene,
    // which would look like a limit right at the surface instead of a far one.
    return NativeSceneEnvGetNumber<&Scene::GetOceanReflectedObjectsMaxSurfaceDistance,
                                   kNativeSceneEnvFarthest>(count, arguments, results);
}

int AINativeAPI::scene_setOceanFoamMapScrollingSpeed(KVRX_SCENE_ENV_SETTER)
{
    // Records 1 and 2 are the speeds along x and z, held in a Vector2, so z ends up in its y.
    return NativeSceneEnvSetPair<&Scene::SetOceanFoamMapScrollingSpeed>(count, arguments);
}

int AINativeAPI::scene_getOceanFoamMapScrollingSpeed(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetPair<&Scene::GetOceanFoamMapScrollingSpeed>(count, arguments, results);
}

int AINativeAPI::scene_setOceanNormalMapScrollingSpeed(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetPair<&Scene::SetOceanNormalMapScrollingSpeed>(count, arguments);
}

int AINativeAPI::scene_getOceanNormalMapScrollingSpeed(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetPair<&Scene::GetOceanNormalMapScrollingSpeed>(count, arguments, results);
}

int AINativeAPI::scene_setOceanUseFramebufferAsRefractionMap(KVRX_SCENE_ENV_SETTER)
{
    // The scene's setter takes a boolean, so the number helpers do not fit and the scene is tested
    // here.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        scene->SetOceanUseFramebufferForRefraction(Args::Boolean(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getOceanUseFramebufferAsRefractionMap(KVRX_SCENE_ENV_ARGUMENTS)
{
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    // The short-circuit keeps the getter from being called on a null scene and gives false in its
    // place.
    Results::Boolean(results[0], scene != nullptr && scene->GetOceanUseFramebufferForRefraction());
    return 1;
}

// ---------------------------------------------------------------------------
// Colour correction and post-processing: the scene's setters keep each value
// within its limits.

int AINativeAPI::scene_setColorLevels(KVRX_SCENE_ENV_SETTER)
{
    // Records 1 to 4 are red, green, blue and master. Each goes to its own setter, so these are
    // four independent numbers and not a GFXColor with an alpha.
    return NativeSceneEnvSetNumbers<&Scene::SetLevelsRed, &Scene::SetLevelsGreen, &Scene::SetLevelsBlue,
                                    &Scene::SetLevelsMaster>(count, arguments);
}

int AINativeAPI::scene_getColorLevels(KVRX_SCENE_ENV_ARGUMENTS)
{
    // The getters stand in the setters' order, so the four results can be passed back to
    // scene_setColorLevels unchanged.
    return NativeSceneEnvGetNumbers<&Scene::GetLevelsRed, &Scene::GetLevelsGreen, &Scene::GetLevelsBlue,
                                    &Scene::GetLevelsMaster>(count, arguments, results);
}

int AINativeAPI::scene_setColorSaturation(KVRX_SCENE_ENV_SETTER)
{
    // The same record order as for the levels: red, green, blue, then master last.
    return NativeSceneEnvSetNumbers<&Scene::SetSaturationRed, &Scene::SetSaturationGreen,
                                    &Scene::SetSaturationBlue, &Scene::SetSaturationMaster>(count, arguments);
}

int AINativeAPI::scene_getColorSaturation(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumbers<&Scene::GetSaturationRed, &Scene::GetSaturationGreen,
                                    &Scene::GetSaturationBlue, &Scene::GetSaturationMaster>(count, arguments,
                                                                                            results);
}

int AINativeAPI::scene_setColorContrast(KVRX_SCENE_ENV_SETTER)
{
    // Contrast, like gamma below, has a single script value that sets the scene's master; no red,
    // green or blue part is reached from here.
    return NativeSceneEnvSetNumber<&Scene::SetContrastMaster>(count, arguments);
}

int AINativeAPI::scene_getColorContrast(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetContrastMaster>(count, arguments, results);
}

int AINativeAPI::scene_setGammaCorrection(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetGammaMaster>(count, arguments);
}

int AINativeAPI::scene_getGammaCorrection(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetGammaMaster>(count, arguments, results);
}

int AINativeAPI::scene_setMonochromeFilter(KVRX_SCENE_ENV_SETTER)
{
    // Four numbers again, with the master fourth. A script that passes only a colour leaves record
    // 4 to whatever Args::Number gives for a missing record.
    return NativeSceneEnvSetNumbers<&Scene::SetMonochromeRed, &Scene::SetMonochromeGreen,
                                    &Scene::SetMonochromeBlue, &Scene::SetMonochromeMaster>(count, arguments);
}

int AINativeAPI::scene_getMonochromeFilter(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumbers<&Scene::GetMonochromeRed, &Scene::GetMonochromeGreen,
                                    &Scene::GetMonochromeBlue, &Scene::GetMonochromeMaster>(count, arguments,
                                                                                            results);
}

int AINativeAPI::scene_setBloomIntensity(KVRX_SCENE_ENV_SETTER)
{
    // The script's intensity is the scene's bloom exposure, for both the setter and the getter.
    // The threshold, colouring and motion blur are separate values and stay as they are.
    return NativeSceneEnvSetNumber<&Scene::SetBloomExposure>(count, arguments);
}

int AINativeAPI::scene_getBloomIntensity(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetBloomExposure>(count, arguments, results);
}

int AINativeAPI::scene_setBloomThreshold(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetBloomThreshold>(count, arguments);
}

int AINativeAPI::scene_getBloomThreshold(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetBloomThreshold>(count, arguments, results);
}

int AINativeAPI::scene_setBloomColoring(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetBloomColoring>(count, arguments);
}

int AINativeAPI::scene_getBloomColoring(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetBloomColoring>(count, arguments, results);
}

// Stored as the scene's bloom motion blur, so it belongs to the bloom settings and is not a blur
// setting for the whole scene.
int AINativeAPI::scene_setBloomMotionBlurFactor(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetBloomMotionBlur>(count, arguments);
}

int AINativeAPI::scene_getBloomMotionBlurFactor(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetBloomMotionBlur>(count, arguments, results);
}

int AINativeAPI::scene_setAmbientOcclusionIntensity(KVRX_SCENE_ENV_SETTER)
{
    // Ambient occlusion is called SSAO in the scene, and the intensity is its master value. The
    // callbacks down to the colour use the same SSAO group.
    return NativeSceneEnvSetNumber<&Scene::SetSSAOMaster>(count, arguments);
}

int AINativeAPI::scene_getAmbientOcclusionIntensity(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetSSAOMaster>(count, arguments, results);
}

int AINativeAPI::scene_setAmbientOcclusionDistance(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetSSAODistance>(count, arguments);
}

int AINativeAPI::scene_getAmbientOcclusionDistance(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetSSAODistance>(count, arguments, results);
}

// The count is truncated to an unsigned 32-bit integer: a negative count
// is a very large one.
int AINativeAPI::scene_setAmbientOcclusionSampleCount(KVRX_SCENE_ENV_SETTER)
{
    // Truncation drops the fraction, so 8.9 becomes 8. The limits cannot be left to a float setter
    // as for the neighbouring values, because the number is already an unsigned integer when the
    // operation receives it.
    SceneEnvironmentOps::SetAmbientOcclusionSampleCount(NativeSceneEnvScene(count, arguments),
                                                        Args::Unsigned(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getAmbientOcclusionSampleCount(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Read back as a float through the common helper, though it is set as a whole number.
    return NativeSceneEnvGetNumber<&Scene::GetSSAOSamples>(count, arguments, results);
}

int AINativeAPI::scene_setAmbientOcclusionDepthBias(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetSSAODepthBias>(count, arguments);
}

int AINativeAPI::scene_getAmbientOcclusionDepthBias(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetSSAODepthBias>(count, arguments, results);
}

int AINativeAPI::scene_setAmbientOcclusionColor(KVRX_SCENE_ENV_SETTER)
{
    // Unlike the fog or sky box colour this is kept as three separate floats, so the numbers do
    // not pass through OpaqueColor and a GFXColor.
    return NativeSceneEnvSetNumbers<&Scene::SetSSAORed, &Scene::SetSSAOGreen, &Scene::SetSSAOBlue>(count,
                                                                                                   arguments);
}

int AINativeAPI::scene_getAmbientOcclusionColor(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Three results, one for each part and no master, matching records 1 to 3 of the setter.
    return NativeSceneEnvGetNumbers<&Scene::GetSSAORed, &Scene::GetSSAOGreen, &Scene::GetSSAOBlue>(
        count, arguments, results);
}

int AINativeAPI::scene_setColorGradingIntensity(KVRX_SCENE_ENV_SETTER)
{
    // Sets the master strength alone; the texture, the filtering mode and the fade time each have
    // their own callback.
    return NativeSceneEnvSetNumber<&Scene::SetColorGradingMaster>(count, arguments);
}

int AINativeAPI::scene_getColorGradingIntensity(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetColorGradingMaster>(count, arguments, results);
}

int AINativeAPI::scene_setColorGradingFilteringMode(KVRX_SCENE_ENV_SETTER)
{
    // A byte again, so the scene is called directly. The mode applies to the grading lookup table,
    // not to the textures of the background or terrain.
    if (Scene *scene = NativeSceneEnvScene(count, arguments))
        scene->SetColorGradingLUTFilteringMode(Args::Byte(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_getColorGradingFilteringMode(KVRX_SCENE_ENV_ARGUMENTS)
{
    Scene const *scene = NativeSceneEnvScene(count, arguments);
    // The mode is converted to a float because scripts receive numbers as floats; a byte's values
    // all fit exactly.
    return NativeSceneEnvNumber(results,
                                scene != nullptr ? float(scene->GetColorGradingLUTFilteringMode()) : 0.0f);
}

int AINativeAPI::scene_setColorGradingTexture(KVRX_SCENE_ENV_SETTER)
{
    // Chooses the lookup table by name. The fade time is not passed along, so a script that wants
    // a certain fade sets it in its own call.
    SceneEnvironmentOps::SetColorGradingTexture(NativeSceneEnvScene(count, arguments),
                                                NativeSceneEnvName(count, arguments, 1));
    return 0;
}

int AINativeAPI::scene_setColorGradingFadeTime(KVRX_SCENE_ENV_SETTER)
{
    // Stored as the lookup table's crossfade time, passed on as a plain float.
    return NativeSceneEnvSetNumber<&Scene::SetColorGradingLUTCrossfadeTime>(count, arguments);
}

int AINativeAPI::scene_getColorGradingFadeTime(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetColorGradingLUTCrossfadeTime>(count, arguments, results);
}

// ---------------------------------------------------------------------------
// Rendering thresholds, stored as given.

int AINativeAPI::scene_setPerPixelLightingMinScreenSize(KVRX_SCENE_ENV_SETTER)
{
    // In this group a script's minimum screen size is the scene's "clip" size and a fade screen
    // size its "fade" size. Knowing that pairing helps to find the member behind each callback.
    return NativeSceneEnvSetNumber<&Scene::SetClipPerPixelLightingScreenSize>(count, arguments);
}

int AINativeAPI::scene_getPerPixelLightingMinScreenSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetClipPerPixelLightingScreenSize>(count, arguments, results);
}

int AINativeAPI::scene_setNormalMappingMinScreenSize(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetClipNormalMappingScreenSize>(count, arguments);
}

int AINativeAPI::scene_getNormalMappingMinScreenSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetClipNormalMappingScreenSize>(count, arguments, results);
}

int AINativeAPI::scene_setNormalMappingFadeScreenSize(KVRX_SCENE_ENV_SETTER)
{
    // The fade and the minimum size are set apart, and neither callback compares them, so a script
    // has to keep the two consistent itself.
    return NativeSceneEnvSetNumber<&Scene::SetFadeNormalMappingScreenSize>(count, arguments);
}

int AINativeAPI::scene_getNormalMappingFadeScreenSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetFadeNormalMappingScreenSize>(count, arguments, results);
}

int AINativeAPI::scene_setSpecularLightingMinScreenSize(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetClipSpecularLightingScreenSize>(count, arguments);
}

int AINativeAPI::scene_getSpecularLightingMinScreenSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetClipSpecularLightingScreenSize>(count, arguments, results);
}

// Pairs with the specular minimum size in the same way as the two normal mapping sizes, again with
// no check between them.
int AINativeAPI::scene_setSpecularLightingFadeScreenSize(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetFadeSpecularLightingScreenSize>(count, arguments);
}

int AINativeAPI::scene_getSpecularLightingFadeScreenSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetFadeSpecularLightingScreenSize>(count, arguments, results);
}

int AINativeAPI::scene_setDynamicShadowsFadeDistance(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetShadowFadeDistance>(count, arguments);
}

int AINativeAPI::scene_getDynamicShadowsFadeDistance(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Without a scene the answer is 9999, not 0, so a script that compares distances sees shadows
    // as reaching far instead of ending at once.
    return NativeSceneEnvGetNumber<&Scene::GetShadowFadeDistance, kNativeSceneEnvFarthest>(count, arguments,
                                                                                           results);
}

int AINativeAPI::scene_setDynamicShadowsMaxDistance(KVRX_SCENE_ENV_SETTER)
{
    // The script's maximum distance is the scene's shadow clip distance. It is not compared here
    // with the fade distance set above.
    return NativeSceneEnvSetNumber<&Scene::SetShadowClipDistance>(count, arguments);
}

int AINativeAPI::scene_getDynamicShadowsMaxDistance(KVRX_SCENE_ENV_ARGUMENTS)
{
    return NativeSceneEnvGetNumber<&Scene::GetShadowClipDistance, kNativeSceneEnvFarthest>(count, arguments,
                                                                                           results);
}

int AINativeAPI::scene_setPotentiallyOccludedObjectMaxSize(KVRX_SCENE_ENV_SETTER)
{
    return NativeSceneEnvSetNumber<&Scene::SetPotentiallyOccludedObjectMaxSize>(count, arguments);
}

int AINativeAPI::scene_getPotentiallyOccludedObjectMaxSize(KVRX_SCENE_ENV_ARGUMENTS)
{
    // Uses the same 9999 as the shadow distances although it is a size, so kNativeSceneEnvFarthest
    // cannot be changed for distances alone.
    return NativeSceneEnvGetNumber<&Scene::GetPotentiallyOccludedObjectMaxSize, kNativeSceneEnvFarthest>(
        count, arguments, results);
}

#undef KVRX_SCENE_ENV_SETTER
#undef KVRX_SCENE_ENV_ARGUMENTS

} // namespace Tovarin::EngineCore
