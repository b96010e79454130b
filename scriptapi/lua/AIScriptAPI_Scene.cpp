/*
 * Binds the `scene` package of Lua scripts to the engine's Scene. The function table pairs a
 * script name with a static method, and GetPackage hands the table over. A call then resolves
 * argument 1 to a scene, reads the other arguments by position, works on the Scene itself or
 * through one of the Ops helpers, pushes its results in the order the table lists them and returns
 * their count. Without a scene, setters do nothing or pass the null on, while getters push
 * fallbacks, so a method's result count is the same either way. Beyond the package object no state
 * is kept here.
 */
#include "scriptapi/lua/AIScriptAPI_Scene.h"

#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPIColor.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SceneEnvironmentOps.h"
#include "scriptapi/ops/SceneObjectOps.h"
#include "scriptapi/ops/SceneOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The entries in their fixed order; the package's other entries take their
// places between these rows as they are added.
ScriptAPIFunction const aSceneFunctions[] = {
    // Name, users, broadcasts, tags and runtime objects.
    {"getName", AIScriptAPI_Scene::getName, "sName", "hScene", "", 0},
    {"getUserCount", AIScriptAPI_Scene::getUserCount, "nCount", "hScene", "", 0},
    {"getUserAt", AIScriptAPI_Scene::getUserAt, "hUser", "hScene, nIndex", "", 0},
    {"sendEventToAllUsers", AIScriptAPI_Scene::sendEventToAllUsers, "", "hScene, sAIModel, sEvent, ...", "",
     0},
    {"sendEventToAllObjects", AIScriptAPI_Scene::sendEventToAllObjects, "", "hScene, sAIModel, sEvent, ...",
     "", 0},
    {"getTaggedObjectCount", AIScriptAPI_Scene::getTaggedObjectCount, "nCount", "hScene", "", 0},
    {"getTaggedObjectAt", AIScriptAPI_Scene::getTaggedObjectAt, "hObject", "hScene, nIndex", "", 0},
    {"getTaggedObjectTagAt", AIScriptAPI_Scene::getTaggedObjectTagAt, "sTag", "hScene, nIndex", "", 0},
    {"getTaggedObject", AIScriptAPI_Scene::getTaggedObject, "hObject", "hScene, sTag", "", 0},
    {"getObjectTag", AIScriptAPI_Scene::getObjectTag, "sTag", "hScene, hObject", "", 0},
    {"setObjectTag", AIScriptAPI_Scene::setObjectTag, "bOK", "hScene, hObject, sTag", "", 0},
    {"setRuntimeObjectTag", AIScriptAPI_Scene::setObjectTag, "bOK", "hScene, hObject, sTag", "", 1},
    {"createRuntimeObject", AIScriptAPI_Scene::createRuntimeObject, "hObject", "hScene, sModel", "", 0},
    {"destroyRuntimeObject", AIScriptAPI_Scene::destroyRuntimeObject, "", "hScene, hObject", "", 0},
    {"combineRuntimeObjectsGroup", AIScriptAPI_Scene::combineRuntimeObjectsGroup, "hObject",
     "hScene, hGroupObject", "", 0},
    // Environment: background, sky box, ambient light, fog, ocean and
    // post-processing.
    {"setBackgroundColor", AIScriptAPI_Scene::setBackgroundColor, "", "hScene, r, g, b", "", 0},
    {"getBackgroundColor", AIScriptAPI_Scene::getBackgroundColor, "r, g, b", "hScene", "", 0},
    {"setBackgroundOpacity", AIScriptAPI_Scene::setBackgroundOpacity, "", "hScene, nOpacity", "", 0},
    {"getBackgroundOpacity", AIScriptAPI_Scene::getBackgroundOpacity, "nOpacity", "hScene", "", 0},
    {"setBackgroundTexture", AIScriptAPI_Scene::setBackgroundTexture, "", "hScene, sTexture", "", 0},
    {"setBackgroundTextureUVOffset", AIScriptAPI_Scene::setBackgroundTextureUVOffset, "",
     "hScene, nOffsetU, nOffsetV", "", 0},
    {"setBackgroundTextureUVScale", AIScriptAPI_Scene::setBackgroundTextureUVScale, "",
     "hScene, nScaleU, nScaleV", "", 0},
    {"setBackgroundTextureAddressingMode", AIScriptAPI_Scene::setBackgroundTextureAddressingMode, "",
     "hScene, kAddressingModeU, kAddressingModeV", "", 0},
    {"setBackgroundTextureFilteringMode", AIScriptAPI_Scene::setBackgroundTextureFilteringMode, "",
     "hScene, kFilteringMode", "", 0},
    {"setBackgroundPixelMap", AIScriptAPI_Scene::setBackgroundPixelMap, "", "hScene, sPixelMap", "", 0},
    {"setSkyBoxColor", AIScriptAPI_Scene::setSkyBoxColor, "", "hScene, r, g, b", "", 0},
    {"getSkyBoxColor", AIScriptAPI_Scene::getSkyBoxColor, "r, g, b", "hScene", "", 0},
    {"setSkyBoxFaceMap", AIScriptAPI_Scene::setSkyBoxFaceMap, "", "hScene, kFace, sMapName", "", 0},
    {"setAmbientColor", AIScriptAPI_Scene::setAmbientColor, "", "hScene, r, g, b", "", 0},
    {"getAmbientColor", AIScriptAPI_Scene::getAmbientColor, "r, g, b", "hScene", "", 0},
    {"setShadowAmbientColor", AIScriptAPI_Scene::setShadowAmbientColor, "", "hScene, r, g, b", "", 0},
    {"getShadowAmbientColor", AIScriptAPI_Scene::getShadowAmbientColor, "r, g, b", "hScene", "", 0},
    {"setFogDensity", AIScriptAPI_Scene::setFogDensity, "", "hScene, nDensity", "", 0},
    {"getFogDensity", AIScriptAPI_Scene::getFogDensity, "nDensity", "hScene", "", 0},
    {"setFogColor", AIScriptAPI_Scene::setFogColor, "", "hScene, r, g, b", "", 0},
    {"getFogColor", AIScriptAPI_Scene::getFogColor, "r, g, b", "hScene", "", 0},
    {"setDistanceFogStart", AIScriptAPI_Scene::setDistanceFogStart, "", "hScene, nStart", "", 0},
    {"getDistanceFogStart", AIScriptAPI_Scene::getDistanceFogStart, "nStart", "hScene", "", 0},
    {"setHeightFogLevel", AIScriptAPI_Scene::setHeightFogLevel, "", "hScene, nLevel", "", 0},
    {"getHeightFogLevel", AIScriptAPI_Scene::getHeightFogLevel, "nLevel", "hScene", "", 0},
    {"setHeightFogDensityFactor", AIScriptAPI_Scene::setHeightFogDensityFactor, "", "hScene, nFactor", "", 0},
    {"getHeightFogDensityFactor", AIScriptAPI_Scene::getHeightFogDensityFactor, "nFactor", "hScene", "", 0},
    {"createOcean", AIScriptAPI_Scene::createOcean, "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling", "",
     0},
    {"destroyOcean", AIScriptAPI_Scene::destroyOcean, "", "hScene", "", 0},
    {"setOceanWavesAmplitude", AIScriptAPI_Scene::setOceanWavesAmplitude, "", "hScene, nAmplitude", "", 0},
    {"getOceanWavesAmplitude", AIScriptAPI_Scene::getOceanWavesAmplitude, "nAmplitude", "hScene", "", 0},
    {"setOceanWavesMeanHeight", AIScriptAPI_Scene::setOceanWavesMeanHeight, "", "hScene, nHeight", "", 0},
    {"getOceanWavesMeanHeight", AIScriptAPI_Scene::getOceanWavesMeanHeight, "nHeight", "hScene", "", 0},
    {"setOceanWavesFrequency", AIScriptAPI_Scene::setOceanWavesFrequency, "", "hScene, nFrequency", "", 0},
    {"getOceanWavesFrequency", AIScriptAPI_Scene::getOceanWavesFrequency, "nFrequency", "hScene", "", 0},
    {"setOceanUnderwaterFogDensity", AIScriptAPI_Scene::setOceanUnderwaterFogDensity, "", "hScene, nDensity",
     "", 0},
    {"getOceanUnderwaterFogDensity", AIScriptAPI_Scene::getOceanUnderwaterFogDensity, "nDensity", "hScene",
     "", 0},
    {"setOceanUnderwaterFogColor", AIScriptAPI_Scene::setOceanUnderwaterFogColor, "", "hScene, r, g, b", "",
     0},
    {"getOceanUnderwaterFogColor", AIScriptAPI_Scene::getOceanUnderwaterFogColor, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColor", AIScriptAPI_Scene::setOceanSurfaceColor, "", "hScene, r, g, b", "", 0},
    {"getOceanSurfaceColor", AIScriptAPI_Scene::getOceanSurfaceColor, "r, g, b", "hScene", "", 0},
    {"setOceanSurfaceColorFactor", AIScriptAPI_Scene::setOceanSurfaceColorFactor, "", "hScene, nFactor", "",
     0},
    {"getOceanSurfaceColorFactor", AIScriptAPI_Scene::getOceanSurfaceColorFactor, "nFactor", "hScene", "", 0},
    {"setOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::setOceanSurfaceColorMaxDistance, "",
     "hScene, nDistance", "", 0},
    {"getOceanSurfaceColorMaxDistance", AIScriptAPI_Scene::getOceanSurfaceColorMaxDistance, "nDistance",
     "hScene", "", 0},
    {"getOceanHeight", AIScriptAPI_Scene::getOceanHeight, "nHeight", "hScene, x, z", "", 0},
    {"getOceanNormal", AIScriptAPI_Scene::getOceanNormal, "i, j, k", "hScene, x, z", "", 0},
    {"setOceanFoamMap", AIScriptAPI_Scene::setOceanFoamMap, "", "hScene, sMapName", "", 0},
    {"setOceanFoamMapTiling", AIScriptAPI_Scene::setOceanFoamMapTiling, "", "hScene, nValue", "", 0},
    {"getOceanFoamMapTiling", AIScriptAPI_Scene::getOceanFoamMapTiling, "nValue", "hScene", "", 0},
    {"setOceanNormalMapTiling", AIScriptAPI_Scene::setOceanNormalMapTiling, "", "hScene, nValue", "", 0},
    {"getOceanNormalMapTiling", AIScriptAPI_Scene::getOceanNormalMapTiling, "nValue", "hScene", "", 0},
    {"setOceanReflectionNoiseScale", AIScriptAPI_Scene::setOceanReflectionNoiseScale, "", "hScene, nScale",
     "", 0},
    {"getOceanReflectionNoiseScale", AIScriptAPI_Scene::getOceanReflectionNoiseScale, "nScale", "hScene", "",
     0},
    {"setOceanRefractionNoiseScale", AIScriptAPI_Scene::setOceanRefractionNoiseScale, "", "hScene, nScale",
     "", 0},
    {"getOceanRefractionNoiseScale", AIScriptAPI_Scene::getOceanRefractionNoiseScale, "nScale", "hScene", "",
     0},
    {"setOceanFresnelPower", AIScriptAPI_Scene::setOceanFresnelPower, "", "hScene, nPower", "", 0},
    {"getOceanFresnelPower", AIScriptAPI_Scene::getOceanFresnelPower, "nPower", "hScene", "", 0},
    {"setOceanFresnelBias", AIScriptAPI_Scene::setOceanFresnelBias, "", "hScene, nBias", "", 0},
    {"getOceanFresnelBias", AIScriptAPI_Scene::getOceanFresnelBias, "nBias", "hScene", "", 0},
    {"setOceanReflectorBias", AIScriptAPI_Scene::setOceanReflectorBias, "", "hScene, nBias", "", 0},
    {"getOceanReflectorBias", AIScriptAPI_Scene::getOceanReflectorBias, "nBias", "hScene", "", 0},
    {"setOceanDepthAttenuationFactor", AIScriptAPI_Scene::setOceanDepthAttenuationFactor, "",
     "hScene, nFactor", "", 0},
    {"getOceanDepthAttenuationFactor", AIScriptAPI_Scene::getOceanDepthAttenuationFactor, "nFactor", "hScene",
     "", 0},
    {"setOceanReflectedObjectsMaxSurfaceDistance",
     AIScriptAPI_Scene::setOceanReflectedObjectsMaxSurfaceDistance, "", "hScene, nDistance", "", 0},
    {"getOceanReflectedObjectsMaxSurfaceDistance",
     AIScriptAPI_Scene::getOceanReflectedObjectsMaxSurfaceDistance, "nDistance", "hScene", "", 0},
    {"setOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::setOceanFoamMapScrollingSpeed, "", "hScene, x, z",
     "", 0},
    {"getOceanFoamMapScrollingSpeed", AIScriptAPI_Scene::getOceanFoamMapScrollingSpeed, "x, z", "hScene", "",
     0},
    {"setOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::setOceanNormalMapScrollingSpeed, "",
     "hScene, x, z", "", 0},
    {"getOceanNormalMapScrollingSpeed", AIScriptAPI_Scene::getOceanNormalMapScrollingSpeed, "x, z", "hScene",
     "", 0},
    {"setOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::setOceanUseFramebufferAsRefractionMap, "",
     "hScene, bUse", "", 0},
    {"getOceanUseFramebufferAsRefractionMap", AIScriptAPI_Scene::getOceanUseFramebufferAsRefractionMap,
     "bUse", "hScene", "", 0},
    {"setColorLevels", AIScriptAPI_Scene::setColorLevels, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorLevels", AIScriptAPI_Scene::getColorLevels, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorSaturation", AIScriptAPI_Scene::setColorSaturation, "", "hScene, r, g, b, nFactor", "", 0},
    {"getColorSaturation", AIScriptAPI_Scene::getColorSaturation, "r, g, b, nFactor", "hScene", "", 0},
    {"setColorContrast", AIScriptAPI_Scene::setColorContrast, "", "hScene, nContrast", "", 0},
    {"getColorContrast", AIScriptAPI_Scene::getColorContrast, "nContrast", "hScene", "", 0},
    {"setMonochromeFilter", AIScriptAPI_Scene::setMonochromeFilter, "", "hScene, r, g, b, nFactor", "", 0},
    {"getMonochromeFilter", AIScriptAPI_Scene::getMonochromeFilter, "r, g, b, nFactor", "hScene", "", 0},
    {"setGammaCorrection", AIScriptAPI_Scene::setGammaCorrection, "", "hScene, nGamma", "", 0},
    {"getGammaCorrection", AIScriptAPI_Scene::getGammaCorrection, "nGamma", "hScene", "", 0},
    {"setBloomIntensity", AIScriptAPI_Scene::setBloomIntensity, "", "hScene, nIntensity", "", 0},
    {"getBloomIntensity", AIScriptAPI_Scene::getBloomIntensity, "nIntensity", "hScene", "", 0},
    {"setBloomThreshold", AIScriptAPI_Scene::setBloomThreshold, "", "hScene, nThreshold", "", 0},
    {"getBloomThreshold", AIScriptAPI_Scene::getBloomThreshold, "nThreshold", "hScene", "", 0},
    {"setBloomColoring", AIScriptAPI_Scene::setBloomColoring, "", "hScene, nColoring", "", 0},
    {"getBloomColoring", AIScriptAPI_Scene::getBloomColoring, "nColoring", "hScene", "", 0},
    {"setBloomMotionBlurFactor", AIScriptAPI_Scene::setBloomMotionBlurFactor, "", "hScene, nFactor", "", 0},
    {"getBloomMotionBlurFactor", AIScriptAPI_Scene::getBloomMotionBlurFactor, "nFactor", "hScene", "", 0},
    {"setAmbientOcclusionIntensity", AIScriptAPI_Scene::setAmbientOcclusionIntensity, "",
     "hScene, nIntensity", "", 0},
    {"getAmbientOcclusionIntensity", AIScriptAPI_Scene::getAmbientOcclusionIntensity, "nIntensity", "hScene",
     "", 0},
    {"setAmbientOcclusionDistance", AIScriptAPI_Scene::setAmbientOcclusionDistance, "", "hScene, nDistance",
     "", 0},
    {"getAmbientOcclusionDistance", AIScriptAPI_Scene::getAmbientOcclusionDistance, "nDistance", "hScene", "",
     0},
    {"setAmbientOcclusionSampleCount", AIScriptAPI_Scene::setAmbientOcclusionSampleCount, "",
     "hScene, nSampleCount", "", 0},
    {"getAmbientOcclusionSampleCount", AIScriptAPI_Scene::getAmbientOcclusionSampleCount, "nSampleCount",
     "hScene", "", 0},
    {"setAmbientOcclusionDepthBias", AIScriptAPI_Scene::setAmbientOcclusionDepthBias, "",
     "hScene, nDepthBias", "", 0},
    {"getAmbientOcclusionDepthBias", AIScriptAPI_Scene::getAmbientOcclusionDepthBias, "nDepthBias", "hScene",
     "", 0},
    {"setAmbientOcclusionColor", AIScriptAPI_Scene::setAmbientOcclusionColor, "", "hScene, r, g, b", "", 0},
    {"getAmbientOcclusionColor", AIScriptAPI_Scene::getAmbientOcclusionColor, "r, g, b", "hScene", "", 0},
    {"setColorGradingIntensity", AIScriptAPI_Scene::setColorGradingIntensity, "", "hScene, nIntensity", "",
     0},
    {"getColorGradingIntensity", AIScriptAPI_Scene::getColorGradingIntensity, "nIntensity", "hScene", "", 0},
    {"setColorGradingFilteringMode", AIScriptAPI_Scene::setColorGradingFilteringMode, "",
     "hScene, kFilteringMode", "", 0},
    {"getColorGradingFilteringMode", AIScriptAPI_Scene::getColorGradingFilteringMode, "kFilteringMode",
     "hScene", "", 0},
    {"setColorGradingTexture", AIScriptAPI_Scene::setColorGradingTexture, "", "hScene, sTexture", "", 0},
    {"setColorGradingFadeTime", AIScriptAPI_Scene::setColorGradingFadeTime, "", "hScene, nFadeTime", "", 0},
    {"getColorGradingFadeTime", AIScriptAPI_Scene::getColorGradingFadeTime, "nFadeTime", "hScene", "", 0},
    // Objects by position.
    {"getObjectCount", AIScriptAPI_Scene::getObjectCount, "nCount", "hScene", "", 0},
    {"getObjectAt", AIScriptAPI_Scene::getObjectAt, "hObject", "hScene, nIndex", "", 0},
    // Ray casts.
    {"getFirstHitCollider", AIScriptAPI_Scene::getFirstHitCollider,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderEx", AIScriptAPI_Scene::getFirstHitColliderEx,
     "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitColliderWithID", AIScriptAPI_Scene::getFirstHitColliderWithID,
     "hHitColliderObject, nHitColliderDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitColliderWithIDEx", AIScriptAPI_Scene::getFirstHitColliderWithIDEx,
     "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID", "", 0},
    {"getFirstHitSensor", AIScriptAPI_Scene::getFirstHitSensor,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    {"getFirstHitSensorWithID", AIScriptAPI_Scene::getFirstHitSensorWithID,
     "hHitSensorObject, nHitSensorDist",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID", "", 0},
    {"getFirstHitSensorWithIDInRange", AIScriptAPI_Scene::getFirstHitSensorWithIDInRange,
     "hHitSensorObject, nHitSensorDist, nHitSensorID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, "
     "nMaxSensorID",
     "", 0},
    {"getFirstHitTerrainChunk", AIScriptAPI_Scene::getFirstHitTerrainChunk,
     "nHitChunk, nHitChunkDist, nHitChunkSurfaceID",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 0},
    // Terrain.
    {"getTerrainHeight", AIScriptAPI_Scene::getTerrainHeight, "nHeight", "hScene, x, z", "", 0},
    {"getTerrainNormal", AIScriptAPI_Scene::getTerrainNormal, "i, j, k", "hScene, x, z", "", 0},
    {"getTerrainStatus", AIScriptAPI_Scene::getTerrainStatus, "nStatus", "hScene", "", 0},
    {"setTerrainTextureFilteringMode", AIScriptAPI_Scene::setTerrainTextureFilteringMode, "",
     "hScene, kFilteringMode", "", 0},
    {"setTerrainLODSwitchThreshold", AIScriptAPI_Scene::setTerrainLODSwitchThreshold, "",
     "hScene, nThreshold", "", 0},
    {"setTerrainVegetationLayerMaxVisibleInstances",
     AIScriptAPI_Scene::setTerrainVegetationLayerMaxVisibleInstances, "", "hScene, nLayer, nCount", "", 0},
    {"setTerrainVegetationLayerVisible", AIScriptAPI_Scene::setTerrainVegetationLayerVisible, "",
     "hScene, nLayer, bVisible", "", 0},
    {"setTerrainVegetationLayerTextureFilteringMode",
     AIScriptAPI_Scene::setTerrainVegetationLayerTextureFilteringMode, "", "hScene, nLayer, kFilteringMode",
     "", 0},
    {"getTerrainVegetationLayerCount", AIScriptAPI_Scene::getTerrainVegetationLayerCount, "nCount", "hScene",
     "", 0},
    // Dynamics settings, time factors and pause.
    {"setDynamicsTimeStep", AIScriptAPI_Scene::setDynamicsTimeStep, "", "hScene, nTimeStep", "", 0},
    {"getDynamicsTimeStep", AIScriptAPI_Scene::getDynamicsTimeStep, "nTimeStep", "hScene", "", 0},
    {"setDynamicsIterationsPerStep", AIScriptAPI_Scene::setDynamicsIterationsPerStep, "",
     "hScene, nIterations", "", 0},
    {"getDynamicsIterationsPerStep", AIScriptAPI_Scene::getDynamicsIterationsPerStep, "nIterations", "hScene",
     "", 0},
    {"setDynamicsGravity", AIScriptAPI_Scene::setDynamicsGravity, "", "hScene, x, y, z", "", 0},
    {"getDynamicsGravity", AIScriptAPI_Scene::getDynamicsGravity, "x, y, z", "hScene", "", 0},
    {"setDynamicsFrameTimeFactor", AIScriptAPI_Scene::setDynamicsFrameTimeFactor, "", "hScene, nFactor", "",
     0},
    {"getDynamicsFrameTimeFactor", AIScriptAPI_Scene::getDynamicsFrameTimeFactor, "nFactor", "hScene", "", 0},
    {"setAnimationsFrameTimeFactor", AIScriptAPI_Scene::setAnimationsFrameTimeFactor, "", "hScene, nFactor",
     "", 0},
    {"getAnimationsFrameTimeFactor", AIScriptAPI_Scene::getAnimationsFrameTimeFactor, "nFactor", "hScene", "",
     0},
    {"setParticlesFrameTimeFactor", AIScriptAPI_Scene::setParticlesFrameTimeFactor, "", "hScene, nFactor", "",
     0},
    {"getParticlesFrameTimeFactor", AIScriptAPI_Scene::getParticlesFrameTimeFactor, "nFactor", "hScene", "",
     0},
    {"setTrailsFrameTimeFactor", AIScriptAPI_Scene::setTrailsFrameTimeFactor, "", "hScene, nFactor", "", 0},
    {"getTrailsFrameTimeFactor", AIScriptAPI_Scene::getTrailsFrameTimeFactor, "nFactor", "hScene", "", 0},
    {"setPaused", AIScriptAPI_Scene::setPaused, "", "hScene, bPaused", "", 0},
    {"isPaused", AIScriptAPI_Scene::isPaused, "bPaused", "hScene", "", 0},
    // Environment: rendering thresholds, sound reverb, activation zones
    // and sectors.
    {"setPerPixelLightingMinScreenSize", AIScriptAPI_Scene::setPerPixelLightingMinScreenSize, "",
     "hScene, nSize", "", 0},
    {"getPerPixelLightingMinScreenSize", AIScriptAPI_Scene::getPerPixelLightingMinScreenSize, "nSize",
     "hScene", "", 0},
    {"setNormalMappingMinScreenSize", AIScriptAPI_Scene::setNormalMappingMinScreenSize, "", "hScene, nSize",
     "", 0},
    {"getNormalMappingMinScreenSize", AIScriptAPI_Scene::getNormalMappingMinScreenSize, "nSize", "hScene", "",
     0},
    {"setNormalMappingFadeScreenSize", AIScriptAPI_Scene::setNormalMappingFadeScreenSize, "", "hScene, nSize",
     "", 0},
    {"getNormalMappingFadeScreenSize", AIScriptAPI_Scene::getNormalMappingFadeScreenSize, "nSize", "hScene",
     "", 0},
    {"setSpecularLightingMinScreenSize", AIScriptAPI_Scene::setSpecularLightingMinScreenSize, "",
     "hScene, nSize", "", 0},
    {"getSpecularLightingMinScreenSize", AIScriptAPI_Scene::getSpecularLightingMinScreenSize, "nSize",
     "hScene", "", 0},
    {"setSpecularLightingFadeScreenSize", AIScriptAPI_Scene::setSpecularLightingFadeScreenSize, "",
     "hScene, nSize", "", 0},
    {"getSpecularLightingFadeScreenSize", AIScriptAPI_Scene::getSpecularLightingFadeScreenSize, "nSize",
     "hScene", "", 0},
    {"setDynamicShadowsFadeDistance", AIScriptAPI_Scene::setDynamicShadowsFadeDistance, "",
     "hScene, nDistance", "", 0},
    {"getDynamicShadowsFadeDistance", AIScriptAPI_Scene::getDynamicShadowsFadeDistance, "nDistance", "hScene",
     "", 0},
    {"setDynamicShadowsMaxDistance", AIScriptAPI_Scene::setDynamicShadowsMaxDistance, "", "hScene, nDistance",
     "", 0},
    {"getDynamicShadowsMaxDistance", AIScriptAPI_Scene::getDynamicShadowsMaxDistance, "nDistance", "hScene",
     "", 0},
    {"setPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::setPotentiallyOccludedObjectMaxSize, "",
     "hScene, nSize", "", 0},
    {"getPotentiallyOccludedObjectMaxSize", AIScriptAPI_Scene::getPotentiallyOccludedObjectMaxSize, "nSize",
     "hScene", "", 0},
    {"setSoundReverbPreset", AIScriptAPI_Scene::setSoundReverbPreset, "bOK", "hScene, kReverbPreset", "", 0},
    {"setSoundReverbLevel", AIScriptAPI_Scene::setSoundReverbLevel, "", "hScene, nLevel", "", 0},
    {"createActivationZone", AIScriptAPI_Scene::createActivationZone, "bOK",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"setActivationZoneExtents", AIScriptAPI_Scene::setActivationZoneExtents, "",
     "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ", "", 0},
    {"enableActivationZone", AIScriptAPI_Scene::enableActivationZone, "", "hScene, sName, bEnable", "", 0},
    {"isActivationZoneEnabled", AIScriptAPI_Scene::isActivationZoneEnabled, "bEnabled", "hScene, sName", "",
     0},
    {"destroyActivationZone", AIScriptAPI_Scene::destroyActivationZone, "", "hScene, sName", "", 0},
    {"destroyAllActivationZones", AIScriptAPI_Scene::destroyAllActivationZones, "", "hScene", "", 0},
    {"getActivationZoneCount", AIScriptAPI_Scene::getActivationZoneCount, "nCount", "hScene", "", 0},
    {"getActivationZoneNameAt", AIScriptAPI_Scene::getActivationZoneNameAt, "sName", "hScene, nIndex", "", 0},
    {"sectorize", AIScriptAPI_Scene::sectorize, "", "hScene", "", 0},
    // Later entries.
    {"launchRay", AIScriptAPI_Scene::launchRay, "bHit, x, y, z, i, j, k, nDistance",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 1},
};

// The package's constants: texture addressing and filtering modes and the
// sky box faces.
ScriptAPIConstant const aSceneConstants[] = {
    {"kAddressingModeClamp", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kAddressingModeRepeat", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kFilteringModeNearest", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kFilteringModeBilinear", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kFilteringModeTrilinear", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kSkyBoxFaceFront", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kSkyBoxFaceRight", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kSkyBoxFaceBack", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kSkyBoxFaceLeft", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kSkyBoxFaceTop", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kSkyBoxFaceBottom", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
};

// Gives the ray casts and terrain calls a scene they can't modify through this pointer; even the
// terrain setters pass it on as const. The handle type and the cast have to name the same class,
// since static_cast does no check at run time.
Scene const *SceneToScene(lua_State *state)
{
    return static_cast<Scene const *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

// Reads three arguments in a row as x, y and z, so first = 5 takes arguments 5, 6 and 7. The
// environment and dynamics methods further down use it too, for zone corners and gravity.
Vector3 SceneToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// The ray of arguments 2 to 8.
SceneOps::Ray SceneToRay(lua_State *state)
{
    // Arguments 2 to 4 are the origin, 5 to 7 the direction and 8 the length. A call with (hScene,
    // 0, 10, 0, 0, -1, 0, 100) gives a ray from (0, 10, 0) along (0, -1, 0) with length 100. The
    // direction is not normalised here.
    return {SceneToVector(state, 2), SceneToVector(state, 5), ScriptAPILua::ToNumber(state, 8)};
}

// The first filter argument, after the ray.
constexpr int kSceneFilterArgument = 9;

// Leaves x deepest on the stack, so the script receives x, y, z in that order. It returns nothing,
// and a caller has to count the three values itself.
void ScenePushVector(lua_State *state, Vector3 const &v)
{
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    ScriptAPILua::PushNumber(state, v.z);
}

// What a cast pushes: the hit object (or nil), the distance, then the ID
// and the point and normal when asked; zeros in their places on no hit.
enum ScenePushed : uint8_t
{
    // The values are separate bits, so a caller can ask for both with |. Passing 0 leaves the
    // object and the distance alone.
    eScenePushID = 1,
    eScenePushPointAndNormal = 2,
};

// Builds the results of the collider and sensor casts. The hit is taken by value, so clearing it
// here leaves the caller's copy as it was. The count depends on the flags and not on whether
// something was hit: 2 with no flag, 3 with the ID, 8 with the point and normal, and 9 with both.
int ScenePushObjectHit(lua_State *state, bool found, SceneOps::Hit hit, uint8_t pushed)
{
    // A cast that fails may have left values in the hit, so it is replaced before anything is
    // pushed. Without this the zeros promised for a miss would depend on what the cast wrote.
    if (!found)
        hit = SceneOps::Hit();
    // A miss pushes a real nil in the first place, which a script can test directly, and the
    // distance that follows can then be ignored.
    if (found)
        ScriptAPILua::PushHandle(state, AIStack::eHandleObject, hit.pObject);
    else
        lua_pushnil(state);
    ScriptAPILua::PushNumber(state, hit.fDistance);
    // Starts at the object and the distance, which are pushed in both cases. The count has to grow
    // with each optional push, or Lua would take the wrong values from the top of the stack as
    // results.
    int count = 2;
    if ((pushed & eScenePushID) != 0) {
        ScriptAPILua::PushUnsigned(state, hit.iID);
        ++count;
    }
    // The ID goes before the point and normal, as in the result list of getFirstHitColliderEx.
    // Swapping the two blocks would shift the later results for scripts that unpack them by
    // position.
    if ((pushed & eScenePushPointAndNormal) != 0) {
        ScenePushVector(state, hit.vPoint);
        ScenePushVector(state, hit.vNormal);
        // Two vectors of three numbers. With the ID also pushed, the count goes 2, 3, 9.
        count += 6;
    }
    return count;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Scene::GetPackage()
{
    // Created on the first call and kept for the rest of the program, so callers may hold on to
    // the reference. The tables it is given are constants of this source file.
    static ScriptAPIPackage package("scene", "", aSceneFunctions, aSceneConstants);
    return package;
}

int AIScriptAPI_Scene::getFirstHitCollider(lua_State *state)
{
    SceneOps::Hit hit;
    // The result of the cast is kept apart from the hit, because the pushing helper needs it to
    // choose between a handle and nil. The ID pushed here is the collider's surface ID, by the
    // table's result names.
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

int AIScriptAPI_Scene::getFirstHitColliderEx(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    // Runs the same cast as getFirstHitCollider and differs in the flags alone, so both find the
    // same collider for the same ray. This one returns 9 values, with the point and normal after
    // the ID.
    return ScenePushObjectHit(state, found, hit, eScenePushID | eScenePushPointAndNormal);
}

int AIScriptAPI_Scene::getFirstHitColliderWithID(lua_State *state)
{
    SceneOps::Hit hit;
    // The filter is argument 9, straight after the ray, and is read as a byte. It goes into the
    // cast itself rather than being compared with the result afterwards, so a collider with
    // another ID in front does not have to end the search.
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    // No ID is pushed, since the script already gave the one it wants. The result is the object
    // and the distance.
    return ScenePushObjectHit(state, found, hit, 0);
}

int AIScriptAPI_Scene::getFirstHitColliderWithIDEx(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    // The point and normal follow the distance directly here, so x is result 3, where in
    // getFirstHitColliderEx it is result 4.
    return ScenePushObjectHit(state, found, hit, eScenePushPointAndNormal);
}

int AIScriptAPI_Scene::getFirstHitSensor(lua_State *state)
{
    SceneOps::Hit hit;
    // Sensors and colliders share the Hit type and the pushing helper. The ID in the third result
    // is here a sensor ID.
    bool const found = SceneOps::CastOnSensors(SceneToScene(state), SceneToRay(state), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

int AIScriptAPI_Scene::getFirstHitSensorWithID(lua_State *state)
{
    SceneOps::Hit hit;
    // Works as getFirstHitColliderWithID does, but on sensors: a byte filter in argument 9 and two
    // results.
    bool const found = SceneOps::CastOnSensorsWithID(SceneToScene(state), SceneToRay(state),
                                                     ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    return ScenePushObjectHit(state, found, hit, 0);
}

int AIScriptAPI_Scene::getFirstHitSensorWithIDInRange(lua_State *state)
{
    SceneOps::Hit hit;
    // The two ends of the range are arguments 9 and 10, lowest first, and go on in that order
    // without being compared or swapped here.
    bool const found = SceneOps::CastOnSensorsWithIDInRange(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument),
        ScriptAPILua::ToByte(state, kSceneFilterArgument + 1), hit);
    // Unlike the cast for a single ID, this one pushes the ID, because a range such as 3 to 7 does
    // not tell the script which sensor ID was met.
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

// The chunk index is a number on a hit and nil on none.
int AIScriptAPI_Scene::getFirstHitTerrainChunk(lua_State *state)
{
    // This does not go through ScenePushObjectHit, as its first result is a chunk index and not an
    // object handle. The order of the results is otherwise the same: what was hit, the distance,
    // the ID.
    SceneOps::Hit hit;
    if (SceneOps::CastOnTerrain(SceneToScene(state), SceneToRay(state), hit))
        ScriptAPILua::PushUnsigned(state, hit.iChunk);
    else {
        // Clears what the failed cast may have written, so the distance and the surface ID pushed
        // below are those of an empty hit. The index needs no such care, because nil takes its
        // place.
        hit = SceneOps::Hit();
        lua_pushnil(state);
    }
    ScriptAPILua::PushNumber(state, hit.fDistance);
    ScriptAPILua::PushUnsigned(state, hit.iID);
    return 3;
}

int AIScriptAPI_Scene::launchRay(lua_State *state)
{
    SceneOps::Hit hit;
    // The same collider cast as getFirstHitCollider, with its results laid out differently: a
    // boolean comes first, the distance last, and neither the object nor its ID is returned.
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    // Has to come before the pushes, since the seven numbers are pushed on a miss as well.
    if (!found)
        hit = SceneOps::Hit();
    ScriptAPILua::PushBoolean(state, found);
    ScenePushVector(state, hit.vPoint);
    ScenePushVector(state, hit.vNormal);
    ScriptAPILua::PushNumber(state, hit.fDistance);
    // One boolean, two vectors of three numbers and the distance: 1 + 3 + 3 + 1 = 8.
    return 8;
}

int AIScriptAPI_Scene::getTerrainHeight(lua_State *state)
{
    // The height comes back through the last parameter and the return value says whether there is
    // one. Pushing nil on failure lets a script tell a missing height from a real height of 0.
    float height = 0.0f;
    if (SceneOps::GetTerrainHeight(SceneToScene(state), ScriptAPILua::ToNumber(state, 2),
                                   ScriptAPILua::ToNumber(state, 3), height))
        ScriptAPILua::PushNumber(state, height);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Scene::getTerrainNormal(lua_State *state)
{
    // Has no failure result of its own, unlike getTerrainHeight: three numbers are pushed whatever
    // GetTerrainNormal returns. Arguments 2 and 3 are x and z, so no height is passed in.
    ScenePushVector(state, SceneOps::GetTerrainNormal(SceneToScene(state), ScriptAPILua::ToNumber(state, 2),
                                                      ScriptAPILua::ToNumber(state, 3)));
    return 3;
}

int AIScriptAPI_Scene::getTerrainStatus(lua_State *state)
{
    // The scene is not tested here, so GetTerrainStatus also decides the status reported without
    // one. It is pushed as a number, not as a boolean.
    ScriptAPILua::PushNumber(state, SceneOps::GetTerrainStatus(SceneToScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setTerrainTextureFilteringMode(lua_State *state)
{
    // The mode is meant to be one of the kFilteringMode constants, 0 to 2. It is read as a byte
    // and passed on without a check of that range.
    SceneOps::SetTerrainTextureFilteringMode(SceneToScene(state), ScriptAPILua::ToByte(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setTerrainLODSwitchThreshold(lua_State *state)
{
    SceneOps::SetTerrainLODSwitchThreshold(SceneToScene(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setTerrainVegetationLayerMaxVisibleInstances(lua_State *state)
{
    // The layer and the count are read as signed integers, so a negative value reaches SceneOps as
    // negative instead of turning into a large one here. The same holds for the layer in the two
    // methods that follow.
    SceneOps::SetTerrainVegetationLayerMaxVisibleInstances(
        SceneToScene(state), ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToInteger(state, 3));
    return 0;
}

int AIScriptAPI_Scene::setTerrainVegetationLayerVisible(lua_State *state)
{
    SceneOps::SetTerrainVegetationLayerVisible(SceneToScene(state), ScriptAPILua::ToInteger(state, 2),
                                               ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Scene::setTerrainVegetationLayerTextureFilteringMode(lua_State *state)
{
    // The layer is an integer in argument 2 and the mode a byte in argument 3, so the two are not
    // interchangeable although scripts pass both as numbers.
    SceneOps::SetTerrainVegetationLayerTextureFilteringMode(
        SceneToScene(state), ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToByte(state, 3));
    return 0;
}

int AIScriptAPI_Scene::getTerrainVegetationLayerCount(lua_State *state)
{
    // Gives scripts the bound for the layer arguments of the setters above. The null scene case is
    // left to SceneOps.
    ScriptAPILua::PushUnsigned(state, SceneOps::GetTerrainVegetationLayerCount(SceneToScene(state)));
    return 1;
}

// ---------------------------------------------------------------------------
// Environment: background, sky box, ambient light, fog, ocean,
// post-processing, rendering thresholds, sound reverb, activation zones and
// sectors.

namespace {

// Resolves the same argument and handle type as SceneToScene, but returns a scene that can be
// changed, which the setters below need. Null has to be expected by the callers.
Scene *SceneEnvScene(lua_State *state)
{
    return static_cast<Scene *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

// Shadow and occlusion distances and sizes without a scene.
constexpr int kSceneEnvFarthest = 9999;

// Copies the Lua text into an engine String. Used as an argument, that temporary lives until the
// end of the full call, so a callee that needs the name for longer has to keep its own copy.
String SceneEnvName(lua_State *state, int index) { return String(ScriptAPILua::ToString(state, index)); }

// Argument 2 as the scene's key of an activation zone name.
String SceneZoneKey(lua_State *state)
{
    // The zone methods that take a name go through this one conversion, so a zone created under a
    // name is looked up under the same key. Using the raw text in one of them could miss the zone.
    return SceneEnvironmentOps::ActivationZoneKey(ScriptAPILua::ToString(state, 2));
}

Vector2 SceneEnvVector2(lua_State *state, int first)
{
    // The second number lands in y, even where the script calls it z, as with the ocean scrolling
    // speeds.
    return Vector2(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1));
}

// A scene value of one number: set from argument 2, and pushed (the
// fallback without a scene).
template <void (Scene::*Set)(float)> int SceneEnvSetNumber(lua_State *state)
{
    // The setter is a template argument, so one body serves a long list of methods and a setter
    // with another signature fails to compile. That is why modes read as bytes and flags read as
    // booleans are written out by hand instead.
    if (Scene *scene = SceneEnvScene(state))
        (scene->*Set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}
// The fallback is an int because a float template parameter needs C++20, and it is converted on
// use. Without a scene GetFogDensity therefore gives 0, while a getter instantiated with
// kSceneEnvFarthest gives 9999.
template <float (Scene::*Get)() const, int Fallback = 0> int SceneEnvGetNumber(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*Get)() : float(Fallback));
    return 1;
}

// A colour set from arguments 2 to 4 with alpha 255, and its red, green
// and blue pushed (black without a scene).
template <void (Scene::*Set)(GFXColor)> int SceneEnvSetOpaqueColor(lua_State *state)
{
    // The channels are read as numbers and turned into a GFXColor by OpaqueColor, so a script
    // can't set an alpha through these methods. Nothing is read or converted when there is no
    // scene.
    if (Scene *scene = SceneEnvScene(state))
        (scene->*Set)(SceneEnvironmentOps::OpaqueColor(ScriptAPILua::ToNumber(state, 2),
                                                       ScriptAPILua::ToNumber(state, 3),
                                                       ScriptAPILua::ToNumber(state, 4)));
    return 0;
}
template <GFXColor (Scene::*Get)() const> int SceneEnvGetColor(lua_State *state)
{
    // The alpha of the stored colour is not returned. PushRGB supplies the result count, so this
    // function does not state it again.
    Scene const *scene = SceneEnvScene(state);
    return ScriptAPIColor::PushRGB(state, scene != nullptr ? (scene->*Get)() : GFXColor());
}

// Two numbers (x, z) set from arguments 2 and 3, and pushed (zeros
// without a scene).
template <void (Scene::*Set)(Vector2)> int SceneEnvSetPair(lua_State *state)
{
    // Reads arguments 2 and 3 together and sets them with one call, so one half of the pair can't
    // be changed alone. A script that wants to keep the other half has to pass it again.
    if (Scene *scene = SceneEnvScene(state))
        (scene->*Set)(SceneEnvVector2(state, 2));
    return 0;
}
template <Vector2 (Scene::*Get)() const> int SceneEnvGetPair(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    // Takes a copy first, so both pushed numbers come from a single call of the getter.
    Vector2 const v = scene != nullptr ? (scene->*Get)() : Vector2(0.0f, 0.0f);
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    return 2;
}

// Three colour channels, each a scene value of its own, and for some a
// factor: set from arguments 2 to 5 (red, green, blue, factor) and pushed in
// that order (zeros without a scene).
using SceneEnvSetter = void (Scene::*)(float);
using SceneEnvGetter = float (Scene::*)() const;

// The setters share one type, so passing them in the wrong order still compiles and would silently
// swap channels. Red, green and blue have to stay in the order of arguments 2 to 4.
template <SceneEnvSetter R, SceneEnvSetter G, SceneEnvSetter B> int SceneEnvSetChannels(lua_State *state)
{
    if (Scene *scene = SceneEnvScene(state)) {
        (scene->*R)(ScriptAPILua::ToNumber(state, 2));
        (scene->*G)(ScriptAPILua::ToNumber(state, 3));
        (scene->*B)(ScriptAPILua::ToNumber(state, 4));
    }
    return 0;
}
// Adds argument 5 to the three channels. The factor is set first and the rest is left to
// SceneEnvSetChannels, which looks the scene up again and supplies the result count of 0.
template <SceneEnvSetter R, SceneEnvSetter G, SceneEnvSetter B, SceneEnvSetter F>
int SceneEnvSetChannelsAndFactor(lua_State *state)
{
    if (Scene *scene = SceneEnvScene(state))
        (scene->*F)(ScriptAPILua::ToNumber(state, 5));
    return SceneEnvSetChannels<R, G, B>(state);
}
// The scene is tested for each number rather than once, so three values are pushed with or without
// it and the count can be a plain 3.
template <SceneEnvGetter R, SceneEnvGetter G, SceneEnvGetter B> int SceneEnvGetChannels(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*R)() : 0.0f);
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*G)() : 0.0f);
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*B)() : 0.0f);
    return 3;
}
template <SceneEnvGetter R, SceneEnvGetter G, SceneEnvGetter B, SceneEnvGetter F>
int SceneEnvGetChannelsAndFactor(lua_State *state)
{
    // The channels are pushed first so that the factor becomes the fourth result, matching
    // argument 5 of the setter: a script can feed the four results straight back.
    int const count = SceneEnvGetChannels<R, G, B>(state);
    // Looking the scene up after three pushes works because a positive Lua index counts from the
    // bottom of the stack. The scene handle passed as argument 1 stays at index 1.
    Scene const *scene = SceneEnvScene(state);
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*F)() : 0.0f);
    // Three channels and one factor make 4.
    return count + 1;
}

} // namespace

int AIScriptAPI_Scene::setBackgroundColor(lua_State *state)
{
    // Goes through SceneEnvironmentOps instead of the opaque colour template used for the sky box,
    // ambient light and fog. The background also has an opacity set by a method of its own, so
    // what happens to it when the colour changes is decided there.
    SceneEnvironmentOps::SetBackgroundColor(SceneEnvScene(state), ScriptAPILua::ToNumber(state, 2),
                                            ScriptAPILua::ToNumber(state, 3),
                                            ScriptAPILua::ToNumber(state, 4));
    return 0;
}

int AIScriptAPI_Scene::getBackgroundColor(lua_State *state)
{
    // Reads the scene directly although the setter goes through SceneEnvironmentOps. A change to
    // how the colour is stored has to be made with both paths in mind.
    return SceneEnvGetColor<&Scene::GetBackgroundColor>(state);
}

int AIScriptAPI_Scene::setBackgroundOpacity(lua_State *state)
{
    // Setter and getter both leave the missing scene to SceneEnvironmentOps, so the opacity
    // reported without a scene is chosen there and not in this method.
    SceneEnvironmentOps::SetBackgroundOpacity(SceneEnvScene(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getBackgroundOpacity(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SceneEnvironmentOps::GetBackgroundOpacity(SceneEnvScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setBackgroundTexture(lua_State *state)
{
    // The name is converted and passed on as it is. Finding the texture, and the meaning of a name
    // that leads to none, belong to SceneEnvironmentOps.
    SceneEnvironmentOps::SetBackgroundTexture(SceneEnvScene(state), SceneEnvName(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setBackgroundTextureUVOffset(lua_State *state)
{
    // The offset is the pair (U, V) from arguments 2 and 3, with U in x and V in y. The scale
    // below is passed the same way.
    return SceneEnvSetPair<&Scene::SetBackgroundTextureUVOffset>(state);
}

int AIScriptAPI_Scene::setBackgroundTextureUVScale(lua_State *state)
{
    return SceneEnvSetPair<&Scene::SetBackgroundTextureUVScale>(state);
}

int AIScriptAPI_Scene::setBackgroundTextureAddressingMode(lua_State *state)
{
    // The two directions are separate scene values. By the package constants 1 clamps and 0
    // repeats, so arguments (hScene, 0, 1) repeat along U and clamp along V.
    if (Scene *scene = SceneEnvScene(state)) {
        scene->SetBackgroundTextureWrapU(ScriptAPILua::ToByte(state, 2));
        scene->SetBackgroundTextureWrapV(ScriptAPILua::ToByte(state, 3));
    }
    return 0;
}

int AIScriptAPI_Scene::setBackgroundTextureFilteringMode(lua_State *state)
{
    // Written out because the mode is a byte, which the float setter template does not accept.
    if (Scene *scene = SceneEnvScene(state))
        scene->SetBackgroundTextureFilteringMode(ScriptAPILua::ToByte(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setBackgroundPixelMap(lua_State *state)
{
    // Takes a pixel map name in the same way as setBackgroundTexture takes a texture name, but
    // calls a different SceneEnvironmentOps function, so the two kinds of map are told apart by
    // the method called and not by the name.
    SceneEnvironmentOps::SetBackgroundPixelMap(SceneEnvScene(state), SceneEnvName(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setSkyBoxColor(lua_State *state)
{
    // The method pointer is fixed at compile time, so this costs no more than a handwritten
    // setter.
    return SceneEnvSetOpaqueColor<&Scene::SetSkyBoxColor>(state);
}

int AIScriptAPI_Scene::getSkyBoxColor(lua_State *state)
{
    return SceneEnvGetColor<&Scene::GetSkyBoxColor>(state);
}

int AIScriptAPI_Scene::setSkyBoxFaceMap(lua_State *state)
{
    // The face is one of the kSkyBoxFace constants, from 0 for the front to 5 for the bottom. It
    // is read as a byte with no check against 5 here, and the map name follows in argument 3.
    SceneEnvironmentOps::SetSkyBoxFaceMap(SceneEnvScene(state), ScriptAPILua::ToByte(state, 2),
                                          SceneEnvName(state, 3));
    return 0;
}

int AIScriptAPI_Scene::setAmbientColor(lua_State *state)
{
    // Ambient and shadow ambient are two scene colours set on their own; changing one here leaves
    // the other as it was as far as this method goes.
    return SceneEnvSetOpaqueColor<&Scene::SetAmbientColor>(state);
}

int AIScriptAPI_Scene::getAmbientColor(lua_State *state)
{
    return SceneEnvGetColor<&Scene::GetAmbientColor>(state);
}

int AIScriptAPI_Scene::setShadowAmbientColor(lua_State *state)
{
    return SceneEnvSetOpaqueColor<&Scene::SetShadowAmbientColor>(state);
}

int AIScriptAPI_Scene::getShadowAmbientColor(lua_State *state)
{
    return SceneEnvGetColor<&Scene::GetShadowAmbientColor>(state);
}

int AIScriptAPI_Scene::setFogDensity(lua_State *state)
{
    // The density is passed through unchanged, with no clamping in the template. Limits, if
    // wanted, would have to be put in the Scene setter or in an Ops function, as is done by the
    // methods that call SceneEnvironmentOps.
    return SceneEnvSetNumber<&Scene::SetFogDensity>(state);
}

int AIScriptAPI_Scene::getFogDensity(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetFogDensity>(state);
}

int AIScriptAPI_Scene::setFogColor(lua_State *state)
{
    return SceneEnvSetOpaqueColor<&Scene::SetFogColor>(state);
}

int AIScriptAPI_Scene::getFogColor(lua_State *state) { return SceneEnvGetColor<&Scene::GetFogColor>(state); }

int AIScriptAPI_Scene::setDistanceFogStart(lua_State *state)
{
    // Distance fog and height fog are set by separate values. This one takes the start distance;
    // the two height fog pairs below take a level and a density factor, and the three are
    // independent calls.
    return SceneEnvSetNumber<&Scene::SetDistanceFogStart>(state);
}

int AIScriptAPI_Scene::getDistanceFogStart(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetDistanceFogStart>(state);
}

int AIScriptAPI_Scene::setHeightFogLevel(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetHeightFogLevel>(state);
}

int AIScriptAPI_Scene::getHeightFogLevel(lua_State *state)
{
    // Returns 0 without a scene, which a script can't tell from a real level of 0. The same
    // applies to the other getters here that use the default fallback.
    return SceneEnvGetNumber<&Scene::GetHeightFogLevel>(state);
}

int AIScriptAPI_Scene::setHeightFogDensityFactor(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetHeightFogDensityFactor>(state);
}

int AIScriptAPI_Scene::getHeightFogDensityFactor(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetHeightFogDensityFactor>(state);
}

int AIScriptAPI_Scene::createOcean(lua_State *state)
{
    // The grid size is read as a 16-bit unsigned number, while the unit size and the wave tiling
    // are floats. The boolean tells the script whether the ocean was created, and it is pushed
    // without a scene too.
    ScriptAPILua::PushBoolean(state, SceneEnvironmentOps::CreateOcean(
                                         SceneEnvScene(state), ScriptAPILua::ToUInt16(state, 2),
                                         ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4)));
    return 1;
}

int AIScriptAPI_Scene::destroyOcean(lua_State *state)
{
    // Gives no result, in contrast to createOcean, so a script is not told whether there was an
    // ocean to remove.
    SceneEnvironmentOps::DestroyOcean(SceneEnvScene(state));
    return 0;
}

int AIScriptAPI_Scene::setOceanWavesAmplitude(lua_State *state)
{
    // The ocean values set through this template go to the Scene directly, without asking first
    // whether createOcean has been called.
    return SceneEnvSetNumber<&Scene::SetOceanWavesAmplitude>(state);
}

int AIScriptAPI_Scene::getOceanWavesAmplitude(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanWavesAmplitude>(state);
}

int AIScriptAPI_Scene::setOceanWavesMeanHeight(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanWavesMeanHeight>(state);
}

int AIScriptAPI_Scene::getOceanWavesMeanHeight(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanWavesMeanHeight>(state);
}

int AIScriptAPI_Scene::setOceanWavesFrequency(lua_State *state)
{
    // What scripts call the waves' frequency is the scene's wind speed for the waves. The number
    // is not converted, and the getter reads the same scene value, so the two have to stay paired.
    return SceneEnvSetNumber<&Scene::SetOceanWavesWindSpeed>(state);
}

int AIScriptAPI_Scene::getOceanWavesFrequency(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanWavesWindSpeed>(state);
}

int AIScriptAPI_Scene::setOceanUnderwaterFogDensity(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanUnderwaterFogDensity>(state);
}

int AIScriptAPI_Scene::getOceanUnderwaterFogDensity(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanUnderwaterFogDensity>(state);
}

int AIScriptAPI_Scene::setOceanUnderwaterFogColor(lua_State *state)
{
    // The underwater fog has a colour and a density of its own, apart from the scene fog set by
    // setFogColor and setFogDensity.
    return SceneEnvSetOpaqueColor<&Scene::SetOceanUnderwaterFogColor>(state);
}

int AIScriptAPI_Scene::getOceanUnderwaterFogColor(lua_State *state)
{
    return SceneEnvGetColor<&Scene::GetOceanUnderwaterFogColor>(state);
}

int AIScriptAPI_Scene::setOceanSurfaceColor(lua_State *state)
{
    // The surface colour, its factor and its maximum distance go through SceneEnvironmentOps for
    // reading as well as writing, unlike the other ocean colour above. That keeps knowledge of how
    // the three are stored out of this binding.
    SceneEnvironmentOps::SetOceanSurfaceColor(SceneEnvScene(state), ScriptAPILua::ToNumber(state, 2),
                                              ScriptAPILua::ToNumber(state, 3),
                                              ScriptAPILua::ToNumber(state, 4));
    return 0;
}

int AIScriptAPI_Scene::getOceanSurfaceColor(lua_State *state)
{
    // PushRGB both pushes the channels and gives the count, so its result is returned as it is.
    // The colour without a scene comes from GetOceanSurfaceColor.
    return ScriptAPIColor::PushRGB(state, SceneEnvironmentOps::GetOceanSurfaceColor(SceneEnvScene(state)));
}

int AIScriptAPI_Scene::setOceanSurfaceColorFactor(lua_State *state)
{
    SceneEnvironmentOps::SetOceanSurfaceColorFactor(SceneEnvScene(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getOceanSurfaceColorFactor(lua_State *state)
{
    // The value passes through the Ops getter that mirrors the setter's, so a conversion added to
    // one of them needs its inverse in the other for a script to read back what it set.
    ScriptAPILua::PushNumber(state, SceneEnvironmentOps::GetOceanSurfaceColorFactor(SceneEnvScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setOceanSurfaceColorMaxDistance(lua_State *state)
{
    SceneEnvironmentOps::SetOceanSurfaceColorMaxDistance(SceneEnvScene(state),
                                                         ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getOceanSurfaceColorMaxDistance(lua_State *state)
{
    // Here the value without a scene is chosen by SceneEnvironmentOps; the fallback of 9999 used
    // for some other distances does not apply.
    ScriptAPILua::PushNumber(state,
                             SceneEnvironmentOps::GetOceanSurfaceColorMaxDistance(SceneEnvScene(state)));
    return 1;
}

int AIScriptAPI_Scene::getOceanHeight(lua_State *state)
{
    // Takes x and z and returns a plain number in each case. A script that expects nil for a
    // missing surface, as from getTerrainHeight, won't get it here.
    ScriptAPILua::PushNumber(state, SceneEnvironmentOps::GetOceanHeight(SceneEnvScene(state),
                                                                        ScriptAPILua::ToNumber(state, 2),
                                                                        ScriptAPILua::ToNumber(state, 3)));
    return 1;
}

int AIScriptAPI_Scene::getOceanNormal(lua_State *state)
{
    // Uses the vector helper of the ray casts, so the normal arrives as three numbers i, j, k and
    // the count of 3 is given by hand.
    ScenePushVector(state, SceneEnvironmentOps::GetOceanNormal(SceneEnvScene(state),
                                                               ScriptAPILua::ToNumber(state, 2),
                                                               ScriptAPILua::ToNumber(state, 3)));
    return 3;
}

int AIScriptAPI_Scene::setOceanFoamMap(lua_State *state)
{
    // The foam map is chosen by name here, while its tiling and scrolling speed are set by
    // separate methods directly on the scene.
    SceneEnvironmentOps::SetOceanFoamMap(SceneEnvScene(state), SceneEnvName(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setOceanFoamMapTiling(lua_State *state)
{
    // Foam and normal maps have tilings of their own, each one number for both directions, unlike
    // the background texture, whose scale is a pair.
    return SceneEnvSetNumber<&Scene::SetOceanFoamMapTiling>(state);
}

int AIScriptAPI_Scene::getOceanFoamMapTiling(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanFoamMapTiling>(state);
}

int AIScriptAPI_Scene::setOceanNormalMapTiling(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanNormalMapTiling>(state);
}

int AIScriptAPI_Scene::getOceanNormalMapTiling(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanNormalMapTiling>(state);
}

int AIScriptAPI_Scene::setOceanReflectionNoiseScale(lua_State *state)
{
    // Reflection and refraction noise are scaled separately. The template arguments of the four
    // methods differ in one word, so a copied line has to be checked against the method name: a
    // mix-up would compile.
    return SceneEnvSetNumber<&Scene::SetOceanReflectionNoiseScale>(state);
}

int AIScriptAPI_Scene::getOceanReflectionNoiseScale(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanReflectionNoiseScale>(state);
}

int AIScriptAPI_Scene::setOceanRefractionNoiseScale(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanRefractionNoiseScale>(state);
}

int AIScriptAPI_Scene::getOceanRefractionNoiseScale(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanRefractionNoiseScale>(state);
}

int AIScriptAPI_Scene::setOceanFresnelPower(lua_State *state)
{
    // Power and bias are stored as two independent numbers and passed on without a range check in
    // this binding.
    return SceneEnvSetNumber<&Scene::SetOceanFresnelPower>(state);
}

int AIScriptAPI_Scene::getOceanFresnelPower(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanFresnelPower>(state);
}

int AIScriptAPI_Scene::setOceanFresnelBias(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanFresnelBias>(state);
}

int AIScriptAPI_Scene::getOceanFresnelBias(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanFresnelBias>(state);
}

int AIScriptAPI_Scene::setOceanReflectorBias(lua_State *state)
{
    // The bias of the script name is the scene's reflector offset. The number keeps its sign and
    // scale on the way in and out.
    return SceneEnvSetNumber<&Scene::SetOceanReflectorOffset>(state);
}

int AIScriptAPI_Scene::getOceanReflectorBias(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanReflectorOffset>(state);
}

int AIScriptAPI_Scene::setOceanDepthAttenuationFactor(lua_State *state)
{
    // The setter goes through SceneEnvironmentOps while the getter below reads the scene directly.
    // A script therefore reads back what that function stored, which need not be the number it
    // passed.
    SceneEnvironmentOps::SetOceanDepthAttenuationFactor(SceneEnvScene(state),
                                                        ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getOceanDepthAttenuationFactor(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetOceanDepthAttenuationFactor>(state);
}

int AIScriptAPI_Scene::setOceanReflectedObjectsMaxSurfaceDistance(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetOceanReflectedObjectsMaxSurfaceDistance>(state);
}

int AIScriptAPI_Scene::getOceanReflectedObjectsMaxSurfaceDistance(lua_State *state)
{
    // Falls back to 9999 instead of 0, so without a scene a script sees a far limit rather than
    // one that would seem to shut out reflected objects.
    return SceneEnvGetNumber<&Scene::GetOceanReflectedObjectsMaxSurfaceDistance, kSceneEnvFarthest>(state);
}

int AIScriptAPI_Scene::setOceanFoamMapScrollingSpeed(lua_State *state)
{
    // The script's x and z travel in the x and y of a Vector2. Arguments (hScene, 0.5, 2) store
    // (0.5, 2), and the getter returns 0.5 and 2 in that order.
    return SceneEnvSetPair<&Scene::SetOceanFoamMapScrollingSpeed>(state);
}

int AIScriptAPI_Scene::getOceanFoamMapScrollingSpeed(lua_State *state)
{
    return SceneEnvGetPair<&Scene::GetOceanFoamMapScrollingSpeed>(state);
}

int AIScriptAPI_Scene::setOceanNormalMapScrollingSpeed(lua_State *state)
{
    return SceneEnvSetPair<&Scene::SetOceanNormalMapScrollingSpeed>(state);
}

int AIScriptAPI_Scene::getOceanNormalMapScrollingSpeed(lua_State *state)
{
    return SceneEnvGetPair<&Scene::GetOceanNormalMapScrollingSpeed>(state);
}

int AIScriptAPI_Scene::setOceanUseFramebufferAsRefractionMap(lua_State *state)
{
    // A missing argument is judged by ToBoolean, not here. The method is written out because the
    // template for single values takes floats.
    if (Scene *scene = SceneEnvScene(state))
        scene->SetOceanUseFramebufferForRefraction(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getOceanUseFramebufferAsRefractionMap(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    // The && keeps the getter from being called on a null scene and makes the answer false in that
    // case.
    ScriptAPILua::PushBoolean(state, scene != nullptr && scene->GetOceanUseFramebufferForRefraction());
    return 1;
}

int AIScriptAPI_Scene::setColorLevels(lua_State *state)
{
    // Scripts pass red, green, blue and then the factor, which the scene stores as the master
    // level. The order of the template arguments carries this mapping, and the getter lists its
    // four in the same order.
    return SceneEnvSetChannelsAndFactor<&Scene::SetLevelsRed, &Scene::SetLevelsGreen, &Scene::SetLevelsBlue,
                                        &Scene::SetLevelsMaster>(state);
}

int AIScriptAPI_Scene::getColorLevels(lua_State *state)
{
    return SceneEnvGetChannelsAndFactor<&Scene::GetLevelsRed, &Scene::GetLevelsGreen, &Scene::GetLevelsBlue,
                                        &Scene::GetLevelsMaster>(state);
}

int AIScriptAPI_Scene::setColorSaturation(lua_State *state)
{
    // Saturation follows the layout of the colour levels: three channel values and a master, kept
    // as four separate floats. They are not packed into a GFXColor, so they are not reduced to
    // 8-bit channels on the way.
    return SceneEnvSetChannelsAndFactor<&Scene::SetSaturationRed, &Scene::SetSaturationGreen,
                                        &Scene::SetSaturationBlue, &Scene::SetSaturationMaster>(state);
}

int AIScriptAPI_Scene::getColorSaturation(lua_State *state)
{
    return SceneEnvGetChannelsAndFactor<&Scene::GetSaturationRed, &Scene::GetSaturationGreen,
                                        &Scene::GetSaturationBlue, &Scene::GetSaturationMaster>(state);
}

int AIScriptAPI_Scene::setColorContrast(lua_State *state)
{
    // Contrast has one master value and no channels here, so the single number template is enough.
    // Gamma below is handled in the same way.
    return SceneEnvSetNumber<&Scene::SetContrastMaster>(state);
}

int AIScriptAPI_Scene::getColorContrast(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetContrastMaster>(state);
}

int AIScriptAPI_Scene::setMonochromeFilter(lua_State *state)
{
    // The factor in argument 5 becomes the monochrome master. Since this setter writes four
    // values, a script that wants to change the factor alone has to pass the colour again, for
    // example from getMonochromeFilter.
    return SceneEnvSetChannelsAndFactor<&Scene::SetMonochromeRed, &Scene::SetMonochromeGreen,
                                        &Scene::SetMonochromeBlue, &Scene::SetMonochromeMaster>(state);
}

int AIScriptAPI_Scene::getMonochromeFilter(lua_State *state)
{
    return SceneEnvGetChannelsAndFactor<&Scene::GetMonochromeRed, &Scene::GetMonochromeGreen,
                                        &Scene::GetMonochromeBlue, &Scene::GetMonochromeMaster>(state);
}

int AIScriptAPI_Scene::setGammaCorrection(lua_State *state)
{
    // Stored as given: a gamma of 0 or below is not turned away in this binding.
    return SceneEnvSetNumber<&Scene::SetGammaMaster>(state);
}

int AIScriptAPI_Scene::getGammaCorrection(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetGammaMaster>(state);
}

int AIScriptAPI_Scene::setBloomIntensity(lua_State *state)
{
    // The script's bloom intensity is the scene's bloom exposure, so search for the latter when
    // following the value into the scene.
    return SceneEnvSetNumber<&Scene::SetBloomExposure>(state);
}

int AIScriptAPI_Scene::getBloomIntensity(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetBloomExposure>(state);
}

int AIScriptAPI_Scene::setBloomThreshold(lua_State *state)
{
    // Threshold, colouring and motion blur are separate floats beside the intensity, and setting
    // one does not touch the others here.
    return SceneEnvSetNumber<&Scene::SetBloomThreshold>(state);
}

int AIScriptAPI_Scene::getBloomThreshold(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetBloomThreshold>(state);
}

int AIScriptAPI_Scene::setBloomColoring(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetBloomColoring>(state);
}

int AIScriptAPI_Scene::getBloomColoring(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetBloomColoring>(state);
}

int AIScriptAPI_Scene::setBloomMotionBlurFactor(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetBloomMotionBlur>(state);
}

int AIScriptAPI_Scene::getBloomMotionBlurFactor(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetBloomMotionBlur>(state);
}

int AIScriptAPI_Scene::setAmbientOcclusionIntensity(lua_State *state)
{
    // The ambient occlusion methods work on the scene's SSAO values, and the intensity is the SSAO
    // master.
    return SceneEnvSetNumber<&Scene::SetSSAOMaster>(state);
}

int AIScriptAPI_Scene::getAmbientOcclusionIntensity(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetSSAOMaster>(state);
}

int AIScriptAPI_Scene::setAmbientOcclusionDistance(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetSSAODistance>(state);
}

int AIScriptAPI_Scene::getAmbientOcclusionDistance(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetSSAODistance>(state);
}

int AIScriptAPI_Scene::setAmbientOcclusionSampleCount(lua_State *state)
{
    // The count is read as an integer and handed to SceneEnvironmentOps, unlike the other ambient
    // occlusion numbers, which go straight to the scene as floats.
    SceneEnvironmentOps::SetAmbientOcclusionSampleCount(SceneEnvScene(state),
                                                        ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getAmbientOcclusionSampleCount(lua_State *state)
{
    // The scene getter has to return a float to fit this template, although the setter takes an
    // integer. Lua 5.1 has a single number type by default, so scripts see no difference.
    return SceneEnvGetNumber<&Scene::GetSSAOSamples>(state);
}

int AIScriptAPI_Scene::setAmbientOcclusionDepthBias(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetSSAODepthBias>(state);
}

int AIScriptAPI_Scene::getAmbientOcclusionDepthBias(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetSSAODepthBias>(state);
}

int AIScriptAPI_Scene::setAmbientOcclusionColor(lua_State *state)
{
    // The colour is three separate floats and uses the channel template without a factor. It does
    // not pass through OpaqueColor as the sky box and fog colours do.
    return SceneEnvSetChannels<&Scene::SetSSAORed, &Scene::SetSSAOGreen, &Scene::SetSSAOBlue>(state);
}

int AIScriptAPI_Scene::getAmbientOcclusionColor(lua_State *state)
{
    return SceneEnvGetChannels<&Scene::GetSSAORed, &Scene::GetSSAOGreen, &Scene::GetSSAOBlue>(state);
}

int AIScriptAPI_Scene::setColorGradingIntensity(lua_State *state)
{
    // The strength of the grading is the scene's master value for it. The texture, its filtering
    // and its fade time are set separately below.
    return SceneEnvSetNumber<&Scene::SetColorGradingMaster>(state);
}

int AIScriptAPI_Scene::getColorGradingIntensity(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetColorGradingMaster>(state);
}

int AIScriptAPI_Scene::setColorGradingFilteringMode(lua_State *state)
{
    // Sets the filtering of the grading lookup table, a byte meant to be one of the kFilteringMode
    // constants.
    if (Scene *scene = SceneEnvScene(state))
        scene->SetColorGradingLUTFilteringMode(ScriptAPILua::ToByte(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getColorGradingFilteringMode(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    // The fallback 0 equals kFilteringModeNearest, so without a scene a script reads a valid mode.
    // The number is pushed unsigned, which compares equal to the package constants.
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetColorGradingLUTFilteringMode() : 0u);
    return 1;
}

int AIScriptAPI_Scene::setColorGradingTexture(lua_State *state)
{
    // Takes the texture by name and leaves the change of table to SceneEnvironmentOps. The fade
    // time is a scene value of its own, so a script that wants a certain fade for a change should
    // set it before this call.
    SceneEnvironmentOps::SetColorGradingTexture(SceneEnvScene(state), SceneEnvName(state, 2));
    return 0;
}

int AIScriptAPI_Scene::setColorGradingFadeTime(lua_State *state)
{
    // The script's fade time is the crossfade time of the scene's grading tables. It is passed on
    // in the script's unit without conversion.
    return SceneEnvSetNumber<&Scene::SetColorGradingLUTCrossfadeTime>(state);
}

int AIScriptAPI_Scene::getColorGradingFadeTime(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetColorGradingLUTCrossfadeTime>(state);
}

int AIScriptAPI_Scene::setPerPixelLightingMinScreenSize(lua_State *state)
{
    // In the methods from here on, a minimum screen size in the script is a clip screen size in
    // the scene, and a fade screen size keeps its word. This holds for per-pixel lighting, normal
    // mapping and specular lighting.
    return SceneEnvSetNumber<&Scene::SetClipPerPixelLightingScreenSize>(state);
}

int AIScriptAPI_Scene::getPerPixelLightingMinScreenSize(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetClipPerPixelLightingScreenSize>(state);
}

int AIScriptAPI_Scene::setNormalMappingMinScreenSize(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetClipNormalMappingScreenSize>(state);
}

int AIScriptAPI_Scene::getNormalMappingMinScreenSize(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetClipNormalMappingScreenSize>(state);
}

int AIScriptAPI_Scene::setNormalMappingFadeScreenSize(lua_State *state)
{
    // The fade size and the minimum size of normal mapping are independent, and their order is not
    // checked here. Specular lighting has the same pair below.
    return SceneEnvSetNumber<&Scene::SetFadeNormalMappingScreenSize>(state);
}

int AIScriptAPI_Scene::getNormalMappingFadeScreenSize(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetFadeNormalMappingScreenSize>(state);
}

int AIScriptAPI_Scene::setSpecularLightingMinScreenSize(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetClipSpecularLightingScreenSize>(state);
}

int AIScriptAPI_Scene::getSpecularLightingMinScreenSize(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetClipSpecularLightingScreenSize>(state);
}

int AIScriptAPI_Scene::setSpecularLightingFadeScreenSize(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetFadeSpecularLightingScreenSize>(state);
}

int AIScriptAPI_Scene::getSpecularLightingFadeScreenSize(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetFadeSpecularLightingScreenSize>(state);
}

int AIScriptAPI_Scene::setDynamicShadowsFadeDistance(lua_State *state)
{
    // Both shadow distances are stored without being compared, so a fade distance beyond the
    // maximum distance is not rejected by these methods.
    return SceneEnvSetNumber<&Scene::SetShadowFadeDistance>(state);
}

int AIScriptAPI_Scene::getDynamicShadowsFadeDistance(lua_State *state)
{
    return SceneEnvGetNumber<&Scene::GetShadowFadeDistance, kSceneEnvFarthest>(state);
}

int AIScriptAPI_Scene::setDynamicShadowsMaxDistance(lua_State *state)
{
    // The script's maximum distance is the scene's shadow clip distance. The getter below reads
    // that same value.
    return SceneEnvSetNumber<&Scene::SetShadowClipDistance>(state);
}

int AIScriptAPI_Scene::getDynamicShadowsMaxDistance(lua_State *state)
{
    // Like the fade distance, it reads as 9999 without a scene, so a script that compares an
    // object's distance with it finds nearby objects inside the limit.
    return SceneEnvGetNumber<&Scene::GetShadowClipDistance, kSceneEnvFarthest>(state);
}

int AIScriptAPI_Scene::setPotentiallyOccludedObjectMaxSize(lua_State *state)
{
    return SceneEnvSetNumber<&Scene::SetPotentiallyOccludedObjectMaxSize>(state);
}

int AIScriptAPI_Scene::getPotentiallyOccludedObjectMaxSize(lua_State *state)
{
    // Uses the far fallback as well, although this is a size and not a distance.
    return SceneEnvGetNumber<&Scene::GetPotentiallyOccludedObjectMaxSize, kSceneEnvFarthest>(state);
}

int AIScriptAPI_Scene::setSoundReverbPreset(lua_State *state)
{
    // The preset number is passed on as a signed integer, so SceneEnvironmentOps is the one to
    // accept or refuse it. The boolean reports that decision to the script.
    ScriptAPILua::PushBoolean(state, SceneEnvironmentOps::SetSoundReverbPreset(
                                         SceneEnvScene(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Scene::setSoundReverbLevel(lua_State *state)
{
    // Sets the level apart from the preset and returns nothing, so a script gets no word on
    // whether the level was taken.
    SceneEnvironmentOps::SetSoundReverbLevel(SceneEnvScene(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::createActivationZone(lua_State *state)
{
    // Arguments 3 to 5 are the minimum corner and 6 to 8 the maximum. For (hScene, "cave", 0, 0,
    // 0, 10, 5, 10) the corners are (0, 0, 0) and (10, 5, 10). They are not sorted here, so a
    // script has to pass the smaller one first.
    ScriptAPILua::PushBoolean(
        state, SceneEnvironmentOps::CreateActivationZone(SceneEnvScene(state), SceneZoneKey(state),
                                                         SceneToVector(state, 3), SceneToVector(state, 6)));
    return 1;
}

int AIScriptAPI_Scene::setActivationZoneExtents(lua_State *state)
{
    // Takes the same arguments as createActivationZone but reports nothing, so a script can't tell
    // from this call whether a zone of that name exists.
    SceneEnvironmentOps::SetActivationZoneExtents(SceneEnvScene(state), SceneZoneKey(state),
                                                  SceneToVector(state, 3), SceneToVector(state, 6));
    return 0;
}

int AIScriptAPI_Scene::enableActivationZone(lua_State *state)
{
    // The flag is argument 3, after the name. The key is built only when there is a scene to look
    // it up in.
    if (Scene *scene = SceneEnvScene(state))
        scene->SetActivationZoneEnabled(SceneZoneKey(state), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Scene::isActivationZoneEnabled(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    // The && stops before the key is built when there is no scene, and the script then reads
    // false. A false can therefore mean a disabled zone or a missing scene.
    ScriptAPILua::PushBoolean(state,
                              scene != nullptr && scene->GetActivationZoneEnabled(SceneZoneKey(state)));
    return 1;
}

int AIScriptAPI_Scene::destroyActivationZone(lua_State *state)
{
    // Looks the zone up by the same key that createActivationZone used, and gives no result
    // whether or not one was removed.
    if (Scene *scene = SceneEnvScene(state))
        scene->DestroyActivationZone(SceneZoneKey(state));
    return 0;
}

int AIScriptAPI_Scene::destroyAllActivationZones(lua_State *state)
{
    if (Scene *scene = SceneEnvScene(state))
        scene->DestroyAllActivationZones();
    return 0;
}

int AIScriptAPI_Scene::getActivationZoneCount(lua_State *state)
{
    Scene const *scene = SceneEnvScene(state);
    // The bound for getActivationZoneNameAt. Without a scene it is 0, so a script's loop over the
    // zones simply does not run.
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetActivationZoneCount() : 0u);
    return 1;
}

int AIScriptAPI_Scene::getActivationZoneNameAt(lua_State *state)
{
    String name;
    // The index goes on as a signed integer, and the range check is left to SceneEnvironmentOps.
    // When it reports failure the name is not used and nil is pushed, which a script can tell from
    // a zone with an empty name.
    if (SceneEnvironmentOps::GetActivationZoneNameAt(SceneEnvScene(state), ScriptAPILua::ToInteger(state, 2),
                                                     name))
        ScriptAPILua::PushString(state, name);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Scene::sectorize(lua_State *state)
{
    // Unlike the calls that test the scene themselves, this hands over a pointer that may be null.
    SceneEnvironmentOps::Sectorize(SceneEnvScene(state));
    return 0;
}


// Name, users, tags, objects, runtime objects, dynamics settings, time
// factors, pause and broadcasts

namespace {

// Does the same lookup as SceneEnvScene for the methods below. The unnamed namespaces of this
// source file are one and the same, so SceneToVector and ScenePushVector can be used here too.
Scene *SceneObjectsScene(lua_State *state)
{
    return static_cast<Scene *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

// Takes the position as a parameter because the object is argument 2 in these methods, after the
// scene. Null is passed on to SceneObjectOps, not filtered here.
Object *SceneObjectsObject(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// Hands a null object to PushHandle as it is, where ScenePushObjectHit chooses nil by itself. What
// a script sees for no object is thus settled by PushHandle.
int SceneObjectsPushObject(lua_State *state, Object *object)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, object);
    return 1;
}

// A text, or "" for none.
int SceneObjectsPushText(lua_State *state, String const *text)
{
    // Takes a pointer so that a missing text and an empty one can both be passed, though a script
    // gets "" for either. The text is read at once and the pointer is not kept.
    if (text != nullptr)
        ScriptAPILua::PushString(state, *text);
    else
        lua_pushstring(state, "");
    return 1;
}

// Serves the four frame time factors. The setter arrives as an ordinary parameter here rather than
// a template argument, but the effect matches SceneEnvSetNumber: no scene, no change, and no range
// check.
int SceneObjectsSetFactor(lua_State *state, void (Scene::*set)(float))
{
    if (Scene *scene = SceneObjectsScene(state))
        (scene->*set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// 1 without a scene.
int SceneObjectsGetFactor(lua_State *state, float (Scene::*get)() const)
{
    Scene const *scene = SceneObjectsScene(state);
    // A factor of 1 is the neutral value, so the answer without a scene does not look like stopped
    // time, which the 0 of SceneEnvGetNumber would.
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*get)() : 1.0f);
    return 1;
}

// Reads what the two broadcasts have in common and leaves the choice of receivers to send. That is
// a plain function pointer, so a lambda passed for it must not capture anything.
int SceneBroadcast(lua_State *state,
                   void (*send)(Scene const *, char const *, char const *, EventArgumentPusher, void *))
{
    Scene const *scene = SceneObjectsScene(state);
    // Ends before the model and event names are read, so send is given a scene that is not null.
    if (scene == nullptr)
        return 0;
    char const *model = ScriptAPILua::ToString(state, 2);
    char const *event = ScriptAPILua::ToString(state, 3);
    // Broadcasts warn of the arguments they skip, naming no function.
    ScriptAPIEventArguments::Source arguments{state, 4, {"", false}};
    // The event's own arguments start at argument 4 and are not copied out here. The source refers
    // to them on this Lua stack and is itself a local variable, so send has to be done with it
    // before it returns and must not keep the pointer for later.
    send(scene, model, event, ScriptAPIEventArguments::PushSource, &arguments);
    return 0;
}

} // namespace

int AIScriptAPI_Scene::getName(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    // GetName has to return a reference, since its address is taken and passed on. Without a scene
    // the null pointer turns into "".
    return SceneObjectsPushText(state, scene != nullptr ? &scene->GetName() : nullptr);
}

int AIScriptAPI_Scene::getUserCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    // The script's users are the scene's players. The count is the bound for the index of
    // getUserAt, and 0 without a scene.
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetPlayerCount() : 0);
    return 1;
}

int AIScriptAPI_Scene::getUserAt(lua_State *state)
{
    // Pushed directly because SceneObjectsPushObject would give the handle the type of an object
    // instead of a user. The scene and the signed index are both checked, if at all, by
    // SceneObjectOps.
    ScriptAPILua::PushHandle(
        state, AIStack::eHandleUser,
        SceneObjectOps::GetUserAt(SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Scene::sendEventToAllUsers(lua_State *state)
{
    // The lambda is there because SendEventToAllUsers has one more parameter than the pointer type
    // SceneBroadcast takes. It captures nothing, which lets it convert to that pointer.
    return SceneBroadcast(state, [](Scene const *scene, char const *model, char const *event,
                                    EventArgumentPusher push, void *context) {
        // Fixes the last argument to kLocalUsers, so a script can't choose another set of
        // receivers through this method.
        SceneObjectOps::SendEventToAllUsers(scene, model, event, push, context, SceneObjectOps::kLocalUsers);
    });
}

int AIScriptAPI_Scene::sendEventToAllObjects(lua_State *state)
{
    // The signature already fits what SceneBroadcast expects, so the function is passed without a
    // lambda.
    return SceneBroadcast(state, SceneObjectOps::SendEventToAllObjects);
}

int AIScriptAPI_Scene::getTaggedObjectCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    // Counts tagged objects, not the scene's objects as getObjectCount does. An index taken from
    // one list is not valid for the other.
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetTaggedObjectCount() : 0);
    return 1;
}

int AIScriptAPI_Scene::getTaggedObjectAt(lua_State *state)
{
    // Uses the same index as getTaggedObjectTagAt, so a script can walk from one list position to
    // both the object and its tag, as long as it does not change tags in between.
    return SceneObjectsPushObject(state, SceneObjectOps::GetTaggedObjectAt(
                                             SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Scene::getTaggedObjectTagAt(lua_State *state)
{
    // No tag at the index comes back as a null pointer and reaches the script as "", not as nil.
    return SceneObjectsPushText(state, SceneObjectOps::GetTaggedObjectTagAt(
                                           SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Scene::getTaggedObject(lua_State *state)
{
    // Looks up in the opposite direction to getObjectTag: from the tag text in argument 2 to the
    // object.
    return SceneObjectsPushObject(
        state, SceneObjectOps::GetTaggedObject(SceneObjectsScene(state), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Scene::getObjectTag(lua_State *state)
{
    // The object is argument 2. An object without a tag gives "", provided GetObjectTag returns
    // null for it.
    return SceneObjectsPushText(
        state, SceneObjectOps::GetObjectTag(SceneObjectsScene(state), SceneObjectsObject(state, 2)));
}

// Also setRuntimeObjectTag.
int AIScriptAPI_Scene::setObjectTag(lua_State *state)
{
    // Two table rows lead here, setObjectTag and setRuntimeObjectTag, so a change affects both
    // script names. The boolean is the answer of SceneObjectOps, which also judges a null scene or
    // object.
    ScriptAPILua::PushBoolean(state, SceneObjectOps::SetObjectTag(SceneObjectsScene(state),
                                                                  SceneObjectsObject(state, 2),
                                                                  ScriptAPILua::ToString(state, 3)));
    return 1;
}

int AIScriptAPI_Scene::createRuntimeObject(lua_State *state)
{
    // The model is given by name. The new object is returned as a handle, which a script needs for
    // destroyRuntimeObject.
    return SceneObjectsPushObject(state, SceneObjectOps::CreateRuntimeObject(
                                             SceneObjectsScene(state), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Scene::destroyRuntimeObject(lua_State *state)
{
    // Both pointers may be null here. The scene is passed along with the object, so SceneObjectOps
    // can relate the two.
    SceneObjectOps::DestroyRuntimeObject(SceneObjectsScene(state), SceneObjectsObject(state, 2));
    return 0;
}

int AIScriptAPI_Scene::combineRuntimeObjectsGroup(lua_State *state)
{
    // Takes the group object in argument 2 and returns the object that SceneObjectOps gives back,
    // so a script should go on with the result rather than assume it is the group it passed.
    return SceneObjectsPushObject(state, SceneObjectOps::CombineRuntimeObjectsGroup(
                                             SceneObjectsScene(state), SceneObjectsObject(state, 2)));
}

int AIScriptAPI_Scene::getObjectCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    // The bound for getObjectAt; 0 without a scene keeps a counting loop from starting.
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetObjectCount() : 0);
    return 1;
}

int AIScriptAPI_Scene::getObjectAt(lua_State *state)
{
    return SceneObjectsPushObject(
        state, SceneObjectOps::GetObjectAt(SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Scene::setDynamicsTimeStep(lua_State *state)
{
    // The step goes through SceneObjectOps in both directions, as do the iterations and the
    // gravity below, in contrast to the frame time factors, which are plain scene values.
    SceneObjectOps::SetDynamicsTimeStep(SceneObjectsScene(state), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getDynamicsTimeStep(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SceneObjectOps::GetDynamicsTimeStep(SceneObjectsScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setDynamicsIterationsPerStep(lua_State *state)
{
    // Read as a signed integer but pushed back unsigned by the getter, so dealing with a negative
    // number falls to SceneObjectOps.
    SceneObjectOps::SetDynamicsIterationsPerStep(SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getDynamicsIterationsPerStep(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, SceneObjectOps::GetDynamicsIterationsPerStep(SceneObjectsScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setDynamicsGravity(lua_State *state)
{
    // Arguments 2 to 4 are one vector, so (hScene, 0, -9.8, 0) sets a pull along negative y. A
    // script that changes a single component has to pass the other two again.
    SceneObjectOps::SetDynamicsGravity(SceneObjectsScene(state), SceneToVector(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getDynamicsGravity(lua_State *state)
{
    // The result is passed straight to ScenePushVector, so three numbers reach the script whatever
    // SceneObjectOps gives for a null scene.
    ScenePushVector(state, SceneObjectOps::GetDynamicsGravity(SceneObjectsScene(state)));
    return 3;
}

int AIScriptAPI_Scene::setDynamicsFrameTimeFactor(lua_State *state)
{
    // The dynamics, animation, particle and trail factors are four separate scene values. Slowing
    // the scene as a whole takes four calls from the script.
    return SceneObjectsSetFactor(state, &Scene::SetDynamicsFrameTimeFactor);
}

int AIScriptAPI_Scene::getDynamicsFrameTimeFactor(lua_State *state)
{
    // Getter and setter pass member pointers of different types, so handing a setter to
    // SceneObjectsGetFactor by mistake does not compile. Mixing up two getters does.
    return SceneObjectsGetFactor(state, &Scene::GetDynamicsFrameTimeFactor);
}

int AIScriptAPI_Scene::setAnimationsFrameTimeFactor(lua_State *state)
{
    return SceneObjectsSetFactor(state, &Scene::SetAnimationsFrameTimeFactor);
}

int AIScriptAPI_Scene::getAnimationsFrameTimeFactor(lua_State *state)
{
    return SceneObjectsGetFactor(state, &Scene::GetAnimationsFrameTimeFactor);
}

int AIScriptAPI_Scene::setParticlesFrameTimeFactor(lua_State *state)
{
    return SceneObjectsSetFactor(state, &Scene::SetParticlesFrameTimeFactor);
}

int AIScriptAPI_Scene::getParticlesFrameTimeFactor(lua_State *state)
{
    return SceneObjectsGetFactor(state, &Scene::GetParticlesFrameTimeFactor);
}

int AIScriptAPI_Scene::setTrailsFrameTimeFactor(lua_State *state)
{
    return SceneObjectsSetFactor(state, &Scene::SetTrailsFrameTimeFactor);
}

int AIScriptAPI_Scene::getTrailsFrameTimeFactor(lua_State *state)
{
    return SceneObjectsGetFactor(state, &Scene::GetTrailsFrameTimeFactor);
}

int AIScriptAPI_Scene::setPaused(lua_State *state)
{
    // Pausing is a flag of its own here and leaves the four time factors as they are, so nothing
    // has to be restored by the script when it clears the flag.
    if (Scene *scene = SceneObjectsScene(state))
        scene->SetPaused(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Scene::isPaused(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    // A missing scene counts as not paused, and the && guards the call on the pointer.
    ScriptAPILua::PushBoolean(state, scene != nullptr && scene->IsPaused());
    return 1;
}

} // namespace Tovarin::EngineCore
