/*
 * Declares the set of C++ functions that Lua scripts call to query and change a scene. Control
 * comes in from the Lua interpreter: a script's call reaches one of the static functions, which
 * takes its arguments from the `lua_State` stack, does its work, leaves its results on that stack
 * and returns how many there are. GetPackage stands apart, as it takes no Lua state and hands C++
 * code the package object. The class declares no data members, so nothing is carried from one call
 * to the next in an instance of it.
 */
#pragma once

// Declared at global scope because Lua declares it there. Moved inside the namespace, this line
// would name a different type, and the functions below would no longer match Lua's callback
// signature.
struct lua_State;

namespace Tovarin::EngineCore {

// A forward declaration is enough, since the header only returns a reference to the type. Code
// that uses the returned package needs the full definition.
class ScriptAPIPackage;

// The `scene` package: what scripts ask of a scene. Ray casts report the
// nearest collider, sensor volume or terrain chunk that a ray meets; each
// cast pushes the same number of results whether it hits or not. The
// terrain functions read the scene's terrain and change its display
// settings; without a terrain they answer their defaults. The package also
// names the scene's users, objects and tags, makes and destroys runtime
// objects, tunes the dynamics and time factors, pauses the scene, and
// broadcasts AI events to its users or its objects' models.
class AIScriptAPI_Scene
{
public:
    // Returns a reference, so callers get an existing object that they must not delete, and
    // because it is not const they can change it.
    static ScriptAPIPackage &GetPackage();

    // Each function taking a `lua_State` has the shape of `lua_CFunction`. It must stay static, as
    // a pointer to a non-static member cannot be handed to Lua. Arguments start at stack index 1,
    // and the returned int is the number of results, taken from the top of the stack. A function
    // that pushes x, y and z but returns 2 gives the script y and z, not x and y.
    static int getFirstHitCollider(lua_State *state);
    // Variants need names of their own rather than overloads: their C++ parameter lists are
    // identical, and the arguments that tell them apart exist only on the Lua stack.
    static int getFirstHitColliderEx(lua_State *state);
    static int getFirstHitColliderWithID(lua_State *state);
    static int getFirstHitColliderWithIDEx(lua_State *state);
    static int getFirstHitSensor(lua_State *state);
    static int getFirstHitSensorWithID(lua_State *state);
    // The compiler cannot check what a script passes, so count and types are known only at run
    // time. A trailing nil still counts: `f(a, nil)` makes `lua_gettop` return 2, while `f(a)`
    // makes it return 1.
    static int getFirstHitSensorWithIDInRange(lua_State *state);
    static int getFirstHitTerrainChunk(lua_State *state);
    static int getTerrainHeight(lua_State *state);
    static int getTerrainNormal(lua_State *state);
    static int getTerrainStatus(lua_State *state);
    // The five terrain setters starting here have no getter in this class, so a script that wants
    // to put an old value back must remember it.
    static int setTerrainTextureFilteringMode(lua_State *state);
    static int setTerrainLODSwitchThreshold(lua_State *state);
    static int setTerrainVegetationLayerMaxVisibleInstances(lua_State *state);
    static int setTerrainVegetationLayerVisible(lua_State *state);
    static int setTerrainVegetationLayerTextureFilteringMode(lua_State *state);
    static int getTerrainVegetationLayerCount(lua_State *state);
    static int launchRay(lua_State *state);

    // Environment: background, sky box, ambient light, fog, ocean and
    // post-processing; rendering thresholds, sound reverb, activation zones
    // and sectors.
    static int setBackgroundColor(lua_State *state);
    // When a getter gives several results, Lua keeps them all only if the call comes last in a
    // list. If `g` returns three values, `f(g())` passes three arguments, but `f(g(), 1)` passes
    // two.
    static int getBackgroundColor(lua_State *state);
    static int setBackgroundOpacity(lua_State *state);
    static int getBackgroundOpacity(lua_State *state);
    // A string read with `lua_tostring` belongs to Lua, and its pointer is sure to be valid only
    // while the value stays on the stack. Text needed after the call returns must be copied.
    static int setBackgroundTexture(lua_State *state);
    static int setBackgroundTextureUVOffset(lua_State *state);
    static int setBackgroundTextureUVScale(lua_State *state);
    static int setBackgroundTextureAddressingMode(lua_State *state);
    static int setBackgroundTextureFilteringMode(lua_State *state);
    static int setBackgroundPixelMap(lua_State *state);
    static int setSkyBoxColor(lua_State *state);
    static int getSkyBoxColor(lua_State *state);
    static int setSkyBoxFaceMap(lua_State *state);
    static int setAmbientColor(lua_State *state);
    static int getAmbientColor(lua_State *state);
    static int setShadowAmbientColor(lua_State *state);
    static int getShadowAmbientColor(lua_State *state);
    static int setFogDensity(lua_State *state);
    static int getFogDensity(lua_State *state);
    static int setFogColor(lua_State *state);
    static int getFogColor(lua_State *state);
    static int setDistanceFogStart(lua_State *state);
    static int getDistanceFogStart(lua_State *state);
    static int setHeightFogLevel(lua_State *state);
    static int getHeightFogLevel(lua_State *state);
    static int setHeightFogDensityFactor(lua_State *state);
    static int getHeightFogDensityFactor(lua_State *state);
    static int createOcean(lua_State *state);
    static int destroyOcean(lua_State *state);
    // Where a setter and getter are paired, as here, a script can read the current value before
    // changing it and restore it later.
    static int setOceanWavesAmplitude(lua_State *state);
    static int getOceanWavesAmplitude(lua_State *state);
    static int setOceanWavesMeanHeight(lua_State *state);
    static int getOceanWavesMeanHeight(lua_State *state);
    static int setOceanWavesFrequency(lua_State *state);
    static int getOceanWavesFrequency(lua_State *state);
    static int setOceanUnderwaterFogDensity(lua_State *state);
    static int getOceanUnderwaterFogDensity(lua_State *state);
    static int setOceanUnderwaterFogColor(lua_State *state);
    static int getOceanUnderwaterFogColor(lua_State *state);
    static int setOceanSurfaceColor(lua_State *state);
    static int getOceanSurfaceColor(lua_State *state);
    static int setOceanSurfaceColorFactor(lua_State *state);
    static int getOceanSurfaceColorFactor(lua_State *state);
    static int setOceanSurfaceColorMaxDistance(lua_State *state);
    static int getOceanSurfaceColorMaxDistance(lua_State *state);
    static int getOceanHeight(lua_State *state);
    static int getOceanNormal(lua_State *state);
    static int setOceanFoamMap(lua_State *state);
    static int setOceanFoamMapTiling(lua_State *state);
    static int getOceanFoamMapTiling(lua_State *state);
    static int setOceanNormalMapTiling(lua_State *state);
    static int getOceanNormalMapTiling(lua_State *state);
    static int setOceanReflectionNoiseScale(lua_State *state);
    static int getOceanReflectionNoiseScale(lua_State *state);
    static int setOceanRefractionNoiseScale(lua_State *state);
    static int getOceanRefractionNoiseScale(lua_State *state);
    static int setOceanFresnelPower(lua_State *state);
    static int getOceanFresnelPower(lua_State *state);
    static int setOceanFresnelBias(lua_State *state);
    static int getOceanFresnelBias(lua_State *state);
    static int setOceanReflectorBias(lua_State *state);
    static int getOceanReflectorBias(lua_State *state);
    static int setOceanDepthAttenuationFactor(lua_State *state);
    static int getOceanDepthAttenuationFactor(lua_State *state);
    static int setOceanReflectedObjectsMaxSurfaceDistance(lua_State *state);
    static int getOceanReflectedObjectsMaxSurfaceDistance(lua_State *state);
    static int setOceanFoamMapScrollingSpeed(lua_State *state);
    static int getOceanFoamMapScrollingSpeed(lua_State *state);
    static int setOceanNormalMapScrollingSpeed(lua_State *state);
    static int getOceanNormalMapScrollingSpeed(lua_State *state);
    // `lua_toboolean` treats everything except false and nil as true. A flag read that way is
    // switched on by the number 0.
    static int setOceanUseFramebufferAsRefractionMap(lua_State *state);
    static int getOceanUseFramebufferAsRefractionMap(lua_State *state);
    static int setColorLevels(lua_State *state);
    // On entry Lua guarantees 20 free stack slots beyond the arguments. A function that may push
    // more has to call `lua_checkstack` first.
    static int getColorLevels(lua_State *state);
    static int setColorSaturation(lua_State *state);
    static int getColorSaturation(lua_State *state);
    static int setColorContrast(lua_State *state);
    static int getColorContrast(lua_State *state);
    static int setMonochromeFilter(lua_State *state);
    static int getMonochromeFilter(lua_State *state);
    static int setGammaCorrection(lua_State *state);
    static int getGammaCorrection(lua_State *state);
    static int setBloomIntensity(lua_State *state);
    static int getBloomIntensity(lua_State *state);
    static int setBloomThreshold(lua_State *state);
    static int getBloomThreshold(lua_State *state);
    static int setBloomColoring(lua_State *state);
    static int getBloomColoring(lua_State *state);
    static int setBloomMotionBlurFactor(lua_State *state);
    static int getBloomMotionBlurFactor(lua_State *state);
    static int setAmbientOcclusionIntensity(lua_State *state);
    static int getAmbientOcclusionIntensity(lua_State *state);
    static int setAmbientOcclusionDistance(lua_State *state);
    static int getAmbientOcclusionDistance(lua_State *state);
    // Lua numbers may be negative or fractional, so a count needs its range checked before it
    // becomes unsigned: an int of -1 converted to 32 bits unsigned is 4294967295.
    static int setAmbientOcclusionSampleCount(lua_State *state);
    static int getAmbientOcclusionSampleCount(lua_State *state);
    static int setAmbientOcclusionDepthBias(lua_State *state);
    static int getAmbientOcclusionDepthBias(lua_State *state);
    static int setAmbientOcclusionColor(lua_State *state);
    static int getAmbientOcclusionColor(lua_State *state);
    static int setColorGradingIntensity(lua_State *state);
    static int getColorGradingIntensity(lua_State *state);
    static int setColorGradingFilteringMode(lua_State *state);
    static int getColorGradingFilteringMode(lua_State *state);
    static int setColorGradingTexture(lua_State *state);
    static int setColorGradingFadeTime(lua_State *state);
    static int getColorGradingFadeTime(lua_State *state);
    static int setPerPixelLightingMinScreenSize(lua_State *state);
    static int getPerPixelLightingMinScreenSize(lua_State *state);
    static int setNormalMappingMinScreenSize(lua_State *state);
    static int getNormalMappingMinScreenSize(lua_State *state);
    static int setNormalMappingFadeScreenSize(lua_State *state);
    static int getNormalMappingFadeScreenSize(lua_State *state);
    static int setSpecularLightingMinScreenSize(lua_State *state);
    static int getSpecularLightingMinScreenSize(lua_State *state);
    static int setSpecularLightingFadeScreenSize(lua_State *state);
    static int getSpecularLightingFadeScreenSize(lua_State *state);
    static int setDynamicShadowsFadeDistance(lua_State *state);
    static int getDynamicShadowsFadeDistance(lua_State *state);
    static int setDynamicShadowsMaxDistance(lua_State *state);
    static int getDynamicShadowsMaxDistance(lua_State *state);
    static int setPotentiallyOccludedObjectMaxSize(lua_State *state);
    static int getPotentiallyOccludedObjectMaxSize(lua_State *state);
    static int setSoundReverbPreset(lua_State *state);
    static int setSoundReverbLevel(lua_State *state);
    static int createActivationZone(lua_State *state);
    static int setActivationZoneExtents(lua_State *state);
    static int enableActivationZone(lua_State *state);
    static int isActivationZoneEnabled(lua_State *state);
    static int destroyActivationZone(lua_State *state);
    static int destroyAllActivationZones(lua_State *state);
    // A count bounds later index calls only while the set stays the same. If a script reads 3 and
    // then destroys one zone, a loop still running to 3 goes one step too far.
    static int getActivationZoneCount(lua_State *state);
    // `lua_pushstring` makes Lua's own copy, so a name pushed with it need not outlive the call.
    static int getActivationZoneNameAt(lua_State *state);
    static int sectorize(lua_State *state);
    // Name, users, tags, objects, runtime objects, dynamics settings, time
    // factors, pause and broadcasts.
    static int getName(lua_State *state);
    static int getUserCount(lua_State *state);
    static int getUserAt(lua_State *state);
    // The signature puts no limit on how many values a script sends along with an event;
    // `lua_gettop` gives the total for the call at hand.
    static int sendEventToAllUsers(lua_State *state);
    static int sendEventToAllObjects(lua_State *state);
    static int getTaggedObjectCount(lua_State *state);
    static int getTaggedObjectAt(lua_State *state);
    static int getTaggedObjectTagAt(lua_State *state);
    static int getTaggedObject(lua_State *state);
    static int getObjectTag(lua_State *state);
    static int setObjectTag(lua_State *state);
    // Where Lua is built as C, raising an error leaves the function by `longjmp` and skips C++
    // destructors. Anything that owns memory must be released before an error is raised.
    static int createRuntimeObject(lua_State *state);
    // Destroying an object cannot clear the Lua variables that still refer to it, so later calls
    // can arrive with a handle to an object that is gone.
    static int destroyRuntimeObject(lua_State *state);
    static int combineRuntimeObjectsGroup(lua_State *state);
    static int getObjectCount(lua_State *state);
    static int getObjectAt(lua_State *state);
    static int setDynamicsTimeStep(lua_State *state);
    static int getDynamicsTimeStep(lua_State *state);
    static int setDynamicsIterationsPerStep(lua_State *state);
    static int getDynamicsIterationsPerStep(lua_State *state);
    // Positive stack indices stay fixed while negative ones move with each push. With three
    // arguments, 1 and -3 are the same slot; after one push, -3 is the second argument.
    static int setDynamicsGravity(lua_State *state);
    static int getDynamicsGravity(lua_State *state);
    // Dynamics, animations, particles and trails each have their own factor and no call sets all
    // four, so a script changing the overall pace must set each one.
    static int setDynamicsFrameTimeFactor(lua_State *state);
    static int getDynamicsFrameTimeFactor(lua_State *state);
    static int setAnimationsFrameTimeFactor(lua_State *state);
    static int getAnimationsFrameTimeFactor(lua_State *state);
    static int setParticlesFrameTimeFactor(lua_State *state);
    static int getParticlesFrameTimeFactor(lua_State *state);
    static int setTrailsFrameTimeFactor(lua_State *state);
    static int getTrailsFrameTimeFactor(lua_State *state);
    static int setPaused(lua_State *state);
    // A yes or no answer has to be pushed as a Lua boolean, because the number 0 counts as true in
    // a script's `if`.
    static int isPaused(lua_State *state);
};

} // namespace Tovarin::EngineCore
