/*
 * Binds the shape functions of the Lua API to the engine: each wrapper reads its arguments from
 * the Lua stack by position, calls an ops class that does the work, pushes the results and returns
 * how many it pushed. The tables at the top tie script names to the wrappers and constants, and
 * GetPackage joins them into one package. Small helpers in unnamed namespaces hold the argument
 * layouts that groups of wrappers share, so most wrappers just pick an enum value. Argument 1 is
 * the object handle throughout, and a failed lookup is mostly left for the ops class to deal with.
 * No script state is kept here between calls.
 */
#include "scriptapi/lua/AIScriptAPI_Shape.h"

#include "devices/MOVMovie.h"
#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SfxOps.h"
#include "scriptapi/ops/ShapeMaterialOps.h"
#include "scriptapi/ops/ShapeOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using ShapeAPI = AIScriptAPI_Shape;

// The rows in the package's fixed order; the index of each is part of the
// package's contract.
ScriptAPIFunction const aShapeFunctions[] = {
    {"setMeshOpacity", ShapeAPI::setMeshOpacity, "", "hObject, nOpacity", "", 0},
    {"getMeshOpacity", ShapeAPI::getMeshOpacity, "nOpacity", "hObject", "", 0},
    // 2 to 6: the subsets' materials.
    {"getMeshSubsetCount", ShapeAPI::getMeshSubsetCount, "nCount", "hObject", "", 0},
    {"setMeshSubsetMaterial", ShapeAPI::setMeshSubsetMaterial, "", "hObject, nSubsetIndex, sMaterialName", "",
     0},
    {"getMeshSubsetMaterialName", ShapeAPI::getMeshSubsetMaterialName, "sMaterialName",
     "hObject, nSubsetIndex", "", 0},
    {"setMeshMaterial", ShapeAPI::setMeshMaterial, "", "hObject, sMaterialName", "", 0},
    {"compareMeshSubsetMaterial", ShapeAPI::compareMeshSubsetMaterial, "bEqual",
     "hObject, nSubsetIndex, sMaterialName", "", 0},
    // 7: per-triangle frustum culling.
    {"enableMeshFrustumCulling", ShapeAPI::enableMeshFrustumCulling, "", "hObject, bEnable", "", 0},
    // 8 to 30: colour and value overrides.
    {"overrideMeshSubsetMaterialEmissive", ShapeAPI::overrideMeshSubsetMaterialEmissive, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialAmbient", ShapeAPI::overrideMeshSubsetMaterialAmbient, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialDiffuse", ShapeAPI::overrideMeshSubsetMaterialDiffuse, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialSpecular", ShapeAPI::overrideMeshSubsetMaterialSpecular, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshSubsetMaterialFresnel", ShapeAPI::overrideMeshSubsetMaterialFresnel, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nIntensity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialShininess", ShapeAPI::overrideMeshSubsetMaterialShininess, "",
     "hObject, nSubsetIndex, nShininess, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacity", ShapeAPI::overrideMeshSubsetMaterialOpacity, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialOpacityThreshold", ShapeAPI::overrideMeshSubsetMaterialOpacityThreshold, "",
     "hObject, nSubsetIndex, nOpacity, nFactor", "", 0},
    {"overrideMeshSubsetMaterialEffectIntensity", ShapeAPI::overrideMeshSubsetMaterialEffectIntensity, "",
     "hObject, nSubsetIndex, nIntensity, nFactor", "", 0},
    {"getMeshSubsetMaterialEmissiveOverride", ShapeAPI::getMeshSubsetMaterialEmissiveOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialAmbientOverride", ShapeAPI::getMeshSubsetMaterialAmbientOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialDiffuseOverride", ShapeAPI::getMeshSubsetMaterialDiffuseOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularOverride", ShapeAPI::getMeshSubsetMaterialSpecularOverride,
     "nRed, nGreen, nBlue, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialFresnelOverride", ShapeAPI::getMeshSubsetMaterialFresnelOverride,
     "nRed, nGreen, nBlue, nIntensity, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialShininessOverride", ShapeAPI::getMeshSubsetMaterialShininessOverride,
     "nShininess, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialOpacityOverride", ShapeAPI::getMeshSubsetMaterialOpacityOverride,
     "nOpacity, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialOpacityThresholdOverride", ShapeAPI::getMeshSubsetMaterialOpacityThresholdOverride,
     "nThreshold, nFactor", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectIntensityOverride", ShapeAPI::getMeshSubsetMaterialEffectIntensityOverride,
     "nIntensity, nFactor", "hObject, nSubsetIndex", "", 0},
    {"overrideMeshMaterialEmissive", ShapeAPI::overrideMeshMaterialEmissive, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshMaterialAmbient", ShapeAPI::overrideMeshMaterialAmbient, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshMaterialDiffuse", ShapeAPI::overrideMeshMaterialDiffuse, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshMaterialSpecular", ShapeAPI::overrideMeshMaterialSpecular, "",
     "hObject, nRed, nGreen, nBlue, nFactor", "", 0},
    {"overrideMeshMaterialFresnel", ShapeAPI::overrideMeshMaterialFresnel, "",
     "hObject, nRed, nGreen, nBlue, nIntensity, nFactor", "", 0},
    // 31 to 46: map overrides and the materials' own maps.
    {"overrideMeshSubsetMaterialEffectMap0", ShapeAPI::overrideMeshSubsetMaterialEffectMap0, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialEffectMap0", ShapeAPI::overrideMeshMaterialEffectMap0, "",
     "hObject, sMapName, kMapType", "", 0},
    {"overrideMeshSubsetMaterialEffectMap1", ShapeAPI::overrideMeshSubsetMaterialEffectMap1, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialEffectMap1", ShapeAPI::overrideMeshMaterialEffectMap1, "",
     "hObject, sMapName, kMapType", "", 0},
    {"overrideMeshSubsetMaterialNormalMap", ShapeAPI::overrideMeshSubsetMaterialNormalMap, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialNormalMap", ShapeAPI::overrideMeshMaterialNormalMap, "",
     "hObject, sMapName, kMapType", "", 0},
    {"overrideMeshSubsetMaterialSpecularMap", ShapeAPI::overrideMeshSubsetMaterialSpecularMap, "",
     "hObject, nSubsetIndex, sMapName, kMapType", "", 0},
    {"overrideMeshMaterialSpecularMap", ShapeAPI::overrideMeshMaterialSpecularMap, "",
     "hObject, sMapName, kMapType", "", 0},
    {"getMeshSubsetMaterialEffectMap0Override", ShapeAPI::getMeshSubsetMaterialEffectMap0Override,
     "sMapName, kMapType", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1Override", ShapeAPI::getMeshSubsetMaterialEffectMap1Override, "sMapName",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialNormalMapOverride", ShapeAPI::getMeshSubsetMaterialNormalMapOverride, "sMapName",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularMapOverride", ShapeAPI::getMeshSubsetMaterialSpecularMapOverride,
     "sMapName", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0", ShapeAPI::getMeshSubsetMaterialEffectMap0, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1", ShapeAPI::getMeshSubsetMaterialEffectMap1, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialNormalMap", ShapeAPI::getMeshSubsetMaterialNormalMap, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialSpecularMap", ShapeAPI::getMeshSubsetMaterialSpecularMap, "sMapName, kMapType",
     "hObject, nSubsetIndex", "", 0},
    // 47 to 58: additional UV transforms.
    {"setMeshSubsetMaterialEffectMap0AdditionalUVOffset",
     ShapeAPI::setMeshSubsetMaterialEffectMap0AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVScale",
     ShapeAPI::setMeshSubsetMaterialEffectMap0AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     ShapeAPI::setMeshSubsetMaterialEffectMap0AdditionalUVRotation, "",
     "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVOffset",
     ShapeAPI::setMeshSubsetMaterialEffectMap1AdditionalUVOffset, "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVScale",
     ShapeAPI::setMeshSubsetMaterialEffectMap1AdditionalUVScale, "", "hObject, nSubsetIndex, u, v", "", 0},
    {"setMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     ShapeAPI::setMeshSubsetMaterialEffectMap1AdditionalUVRotation, "",
     "hObject, nSubsetIndex, nCenterU, nCenterV, nAngle", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVOffset",
     ShapeAPI::getMeshSubsetMaterialEffectMap0AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVScale",
     ShapeAPI::getMeshSubsetMaterialEffectMap0AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0AdditionalUVRotation",
     ShapeAPI::getMeshSubsetMaterialEffectMap0AdditionalUVRotation, "nCenterU, nCenterV, nAngle",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVOffset",
     ShapeAPI::getMeshSubsetMaterialEffectMap1AdditionalUVOffset, "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVScale",
     ShapeAPI::getMeshSubsetMaterialEffectMap1AdditionalUVScale, "u, v", "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap1AdditionalUVRotation",
     ShapeAPI::getMeshSubsetMaterialEffectMap1AdditionalUVRotation, "nCenterU, nCenterV, nAngle",
     "hObject, nSubsetIndex", "", 0},
    // 59 to 65: the movie of effect map 0.
    {"playMeshSubsetMaterialEffectMap0Movie", ShapeAPI::playMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"pauseMeshSubsetMaterialEffectMap0Movie", ShapeAPI::pauseMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"stopMeshSubsetMaterialEffectMap0Movie", ShapeAPI::stopMeshSubsetMaterialEffectMap0Movie, "",
     "hObject, nSubsetIndex", "", 0},
    {"getMeshSubsetMaterialEffectMap0MovieBufferingProgress",
     ShapeAPI::getMeshSubsetMaterialEffectMap0MovieBufferingProgress, "nProgress", "hObject, nSubsetIndex",
     "", 0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackProgress",
     ShapeAPI::getMeshSubsetMaterialEffectMap0MoviePlaybackProgress, "nProgress", "hObject, nSubsetIndex", "",
     0},
    {"getMeshSubsetMaterialEffectMap0MoviePlaybackCursor",
     ShapeAPI::getMeshSubsetMaterialEffectMap0MoviePlaybackCursor, "nCursor", "hObject, nSubsetIndex", "", 0},
    {"setMeshSubsetMaterialEffectMap0MovieTransparentColor",
     ShapeAPI::setMeshSubsetMaterialEffectMap0MovieTransparentColor, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue, nTolerance", "", 0},
    // 66 to 71: mask bits and mesh options.
    {"setMeshLightMaskBit", ShapeAPI::setMeshLightMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getMeshLightMaskBit", ShapeAPI::getMeshLightMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setMeshProjectorMaskBit", ShapeAPI::setMeshProjectorMaskBit, "", "hObject, nBit, bValue", "", 0},
    {"getMeshProjectorMaskBit", ShapeAPI::getMeshProjectorMaskBit, "bValue", "hObject, nBit", "", 0},
    {"setMeshOption", ShapeAPI::setMeshOption, "", "hObject, kOption, bEnable", "", 0},
    {"getMeshOption", ShapeAPI::getMeshOption, "bEnabled", "hObject, kOption", "", 0},
    {"getMeshSubsetVertexColorCount", ShapeAPI::getMeshSubsetVertexColorCount, "nCount", "hObject, nSubset", "", 0},
    {"createMeshSubsetVertexColorBuffer", ShapeAPI::createMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset", "",
     0},
    {"destroyMeshSubsetVertexColorBuffer", ShapeAPI::destroyMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "",
     0},
    {"lockMeshSubsetVertexColorBuffer", ShapeAPI::lockMeshSubsetVertexColorBuffer, "bOK",
     "hObject, nSubset, kLockMode", "", 0},
    {"unlockMeshSubsetVertexColorBuffer", ShapeAPI::unlockMeshSubsetVertexColorBuffer, "", "hObject, nSubset",
     "", 0},
    {"setMeshSubsetVertexColor", ShapeAPI::setMeshSubsetVertexColor, "",
     "hObject, nSubset, nVertex, r, g, b, a", "", 0},
    {"getMeshSubsetVertexColor", ShapeAPI::getMeshSubsetVertexColor, "r, g, b, a",
     "hObject, nSubset, nVertex", "", 0},
    {"setMeshSubsetVertexColorBufferDynamic", ShapeAPI::setMeshSubsetVertexColorBufferDynamic, "",
     "hObject, nSubset, bDynamic", "", 0},
    {"isMeshSubsetVertexColorBufferDynamic", ShapeAPI::isMeshSubsetVertexColorBufferDynamic, "bDynamic",
     "hObject, nSubset", "", 0},
    {"computeMeshSubsetVertexColors", ShapeAPI::computeMeshSubsetVertexColors, "bOK", "hObject, nSubset", "",
     0},
    {"getMeshName", ShapeAPI::getMeshName, "sName", "hObject", "", 0},
    {"getMeshTriangleCount", ShapeAPI::getMeshTriangleCount, "nCount", "hObject", "", 0},
    {"getMeshVertexCount", ShapeAPI::getMeshVertexCount, "nCount", "hObject", "", 0},
    {"getSkeletonName", ShapeAPI::getSkeletonName, "sName", "hObject", "", 0},
    {"getSkeletonJointCount", ShapeAPI::getSkeletonJointCount, "nCount", "hObject", "", 0},
    {"getSkeletonJointNameAt", ShapeAPI::getSkeletonJointNameAt, "sName", "hObject, iJointIndex", "", 0},
    {"createRuntimeMesh", ShapeAPI::createRuntimeMesh, "hMesh", "hObject, bCloneExisting", "", 0},
    {"getMesh", ShapeAPI::getMesh, "hMesh", "hObject", "", 0},
    {"setMesh", ShapeAPI::setMesh, "bOK", "hObject, hMesh", "", 0},
    // 91 to 122: skeleton joints and curves.
    {"overrideSkeletonJointTranslation", ShapeAPI::overrideSkeletonJointTranslation, "",
     "hObject, sJointName, tx, ty, tz, kSpace, nFactor", "", 0}, // 91
    {"overrideSkeletonJointRotation", ShapeAPI::overrideSkeletonJointRotation, "",
     "hObject, sJointName, rx, ry, rz, kSpace, nFactor", "", 0}, // 92
    {"overrideSkeletonJointRotationQuaternion", ShapeAPI::overrideSkeletonJointRotationQuaternion, "",
     "hObject, sJointName, qx, qy, qz, qw, kSpace, nFactor", "", 0}, // 93
    {"setSkeletonJointCustomScale", ShapeAPI::setSkeletonJointCustomScale, "",
     "hObject, sJointName, sx, sy, sz", "", 0}, // 94
    {"getSkeletonJointTranslation", ShapeAPI::getSkeletonJointTranslation, "x, y, z",
     "hObject, sJointName, kSpace", "", 0}, // 95
    {"getSkeletonJointRotation", ShapeAPI::getSkeletonJointRotation, "x, y, z", "hObject, sJointName, kSpace",
     "", 0}, // 96
    {"getSkeletonJointXAxis", ShapeAPI::getSkeletonJointXAxis, "x, y, z", "hObject, sJointName, kSpace", "",
     0}, // 97
    {"getSkeletonJointYAxis", ShapeAPI::getSkeletonJointYAxis, "x, y, z", "hObject, sJointName, kSpace", "",
     0}, // 98
    {"getSkeletonJointZAxis", ShapeAPI::getSkeletonJointZAxis, "x, y, z", "hObject, sJointName, kSpace", "",
     0}, // 99
    {"getSkeletonJointParentJointName", ShapeAPI::getSkeletonJointParentJointName, "sParent",
     "hObject, sJointName", "", 0}, // 100
    {"setSkeletonJointInheritsParentUniformScale", ShapeAPI::setSkeletonJointInheritsParentUniformScale, "",
     "hObject, sJointName, bInherits", "", 0}, // 101
    {"addSkeletonCloneModifier", ShapeAPI::addSkeletonCloneModifier, "", "hObject, hMasterObject",
     "Call this function to link the transformations of the skeleton attached to the object with the ones of "
     "the specified master object.",
     0},                                                                                               // 102
    {"addCurve", ShapeAPI::addCurve, "bOK", "hObject, kCurveType", "", 0},                             // 103
    {"removeCurve", ShapeAPI::removeCurve, "", "hObject, nCurveIndex", "", 0},                         // 104
    {"getCurveCount", ShapeAPI::getCurveCount, "nCount", "hObject", "", 0},                            // 105
    {"addCurvePoint", ShapeAPI::addCurvePoint, "", "hObject, nCurveIndex, x, y, z", "", 0},            // 106
    {"removeCurvePoint", ShapeAPI::removeCurvePoint, "", "hObject, nCurveIndex, nPointIndex", "", 0},  // 107
    {"getCurvePointCount", ShapeAPI::getCurvePointCount, "nCount", "hObject, nCurveIndex", "", 0},     // 108
    {"getCurvePoint", ShapeAPI::getCurvePoint, "x, y, z", "hObject, nCurveIndex, nPointIndex", "", 0}, // 109
    {"setCurvePoint", ShapeAPI::setCurvePoint, "", "hObject, nCurveIndex, nPointIndex, x, y, z", "",
     0}, // 110
    {"setCurveStartColor", ShapeAPI::setCurveStartColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "",
     0}, // 111
    {"setCurveEndColor", ShapeAPI::setCurveEndColor, "", "hObject, nCurveIndex, nRed, nGreen, nBlue", "",
     0}, // 112
    {"setCurveStartOpacity", ShapeAPI::setCurveStartOpacity, "", "hObject, nCurveIndex, nOpacity", "",
     0},                                                                                               // 113
    {"setCurveEndOpacity", ShapeAPI::setCurveEndOpacity, "", "hObject, nCurveIndex, nOpacity", "", 0}, // 114
    {"getCurveStartColor", ShapeAPI::getCurveStartColor, "r, g, b", "hObject, nCurveIndex", "", 0},    // 115
    {"getCurveEndColor", ShapeAPI::getCurveEndColor, "r, g, b", "hObject, nCurveIndex", "", 0},        // 116
    {"evaluateCurve", ShapeAPI::evaluateCurve, "x, y, z, r, g, b, a", "hObject, nCurveIndex, nFactor", "",
     0},                                                                                    // 117
    {"getCurveLength", ShapeAPI::getCurveLength, "nLength", "hObject, nCurveIndex", "", 0}, // 118
    {"setSkeletonJointTranslation", ShapeAPI::setSkeletonJointTranslation, "",
     "hObject, sJointName, tx, ty, tz", "", 1}, // 119
    {"setSkeletonJointRotation", ShapeAPI::setSkeletonJointRotation, "", "hObject, sJointName, rx, ry, rz",
     "", 1}, // 120
    {"setSkeletonJointUniformScale", ShapeAPI::setSkeletonJointUniformScale, "",
     "hObject, sJointName, nScale", "", 1}, // 121
    {"setSkeletonJointScale", ShapeAPI::setSkeletonJointCustomScale, "", "hObject, sJointName, sx, sy, sz",
     "", 1}, // 122
    // 123 to 128: additional colours.
    {"setMeshSubsetAdditionalEmissive", ShapeAPI::setMeshSubsetAdditionalEmissive, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshSubsetAdditionalAmbient", ShapeAPI::setMeshSubsetAdditionalAmbient, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshSubsetAdditionalDiffuse", ShapeAPI::setMeshSubsetAdditionalDiffuse, "",
     "hObject, nSubsetIndex, nRed, nGreen, nBlue", "", 1},
    {"setMeshAdditionalEmissive", ShapeAPI::setMeshAdditionalEmissive, "", "hObject, nRed, nGreen, nBlue", "",
     1},
    {"setMeshAdditionalAmbient", ShapeAPI::setMeshAdditionalAmbient, "", "hObject, nRed, nGreen, nBlue", "",
     1},
    {"setMeshAdditionalDiffuse", ShapeAPI::setMeshAdditionalDiffuse, "", "hObject, nRed, nGreen, nBlue", "",
     1},
};

// The curve types, map types, mesh options and lock modes, in their order.
ScriptAPIConstant const aShapeConstants[] = {
    {"kCurveTypePolyLine", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kCurveTypeBSpline", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kCurveTypeBezier", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kCurveTypeCatmullRom", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kMapTypeUnknown", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kMapTypeTexture", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kMapTypeTextureClip", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kMapTypeRenderMap", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kMapTypePixelMap", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kMapTypeMovie", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kMeshOptionDynamicOccluder", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kMeshOptionStaticOccluder", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kMeshOptionIgnoreShadowsWhenOccluded", ScriptAPIConstant::eKindNumber, 32.0f, nullptr},
    {"kMeshOptionIgnoreShadowsWhenOutOfFrustum", ScriptAPIConstant::eKindNumber, 64.0f, nullptr},
    {"kLockModeRead", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kLockModeWrite", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kLockModeReadWrite", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
};

// Turns the handle at a stack position into an object pointer. The result can be null, which
// createRuntimeMesh tests for itself; the other wrappers pass the pointer on to the ops classes as
// it is.
Object *ShapeObjectAt(lua_State *state, int index)
{
    // The handle kind and the cast belong together: ToHandleTarget gives back an untyped target,
    // so asking for one kind and casting to another class would yield a wrong pointer without a
    // compile error.
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

// Reads indices, bit numbers, options and spaces as unsigned 32-bit values. No range is checked
// here, so an index beyond the end reaches the ops class unchanged.
uint32_t ShapeInteger(lua_State *state, int index) { return ScriptAPILua::ToInteger(state, index); }

// Pushes one count and returns 1, so a wrapper can return this call directly. The count is worked
// out before the push, while the arguments are still the sole values on the stack.
int ShapePushCount(lua_State *state, uint32_t count)
{
    // Pushed as unsigned, so a count above the signed 32-bit range does not turn negative on the
    // way to the script.
    ScriptAPILua::PushUnsigned(state, count);
    return 1;
}

// The boolean counterpart of ShapePushCount; the 1 it returns is the number of results Lua takes
// from the stack.
int ShapePushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// Takes the text by constant reference, so the temporary String an ops call returns stays alive
// until the push is done.
int ShapePushString(lua_State *state, String const &text)
{
    ScriptAPILua::PushString(state, text);
    return 1;
}

// Pushes a mesh as a handle of the mesh kind, the same kind setMesh asks for, so a handle from
// getMesh or createRuntimeMesh can be given back to setMesh.
int ShapePushMesh(lua_State *state, GFXMesh *mesh)
{
    // The pointer is passed on without a null test, so what a script receives for a missing mesh
    // is decided by PushHandle.
    ScriptAPILua::PushHandle(state, AIStack::eHandleMesh, mesh);
    return 1;
}

} // namespace

// Builds the package on the first call and returns that same object on later ones. The language
// makes this first construction happen once even if several threads arrive together.
ScriptAPIPackage &AIScriptAPI_Shape::GetPackage()
{
    // Both tables are arrays with static lifetime, so they stay valid for as long as the package
    // can be used. A new function or constant becomes part of the package by being added to its
    // table.
    static ScriptAPIPackage package("shape", "", aShapeFunctions, aShapeConstants);
    return package;
}

// The opacity goes on as the script gave it. Unlike the colour helpers further down, nothing here
// limits it to 0..1.
int AIScriptAPI_Shape::setMeshOpacity(lua_State *state)
{
    ShapeOps::SetMeshOpacity(ShapeObjectAt(state, 1), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// The object is read before the push, as arguments are evaluated before the call they belong to,
// so the pushed result cannot disturb position 1.
int AIScriptAPI_Shape::getMeshOpacity(lua_State *state)
{
    ScriptAPILua::PushNumber(state, ShapeOps::GetMeshOpacity(ShapeObjectAt(state, 1)));
    return 1;
}

// Here and in the other vertex colour functions, argument 2 picks the subset and is passed on
// without a range check.
int AIScriptAPI_Shape::getMeshSubsetVertexColorCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetColorCount(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// The boolean tells the script whether the buffer was created. setMeshSubsetVertexColor does
// nothing while the subset has no buffer, so this result is worth testing before colours are
// written.
int AIScriptAPI_Shape::createMeshSubsetVertexColorBuffer(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeOps::CreateColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Returns 0 results, so a script learns nothing about whether there was a buffer to destroy.
int AIScriptAPI_Shape::destroyMeshSubsetVertexColorBuffer(lua_State *state)
{
    ShapeOps::DestroyColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

// Takes the lock mode from argument 3, where the table offers 1 for read, 2 for write and 3 for
// both, and reports success as a boolean.
int AIScriptAPI_Shape::lockMeshSubsetVertexColorBuffer(lua_State *state)
{
    // The mode is cut down to its low 8 bits by the cast. The three lock constants fit, whereas a
    // number such as 257 would arrive as 1 and count as a read lock.
    return ShapePushBoolean(state, ShapeOps::LockColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                                             uint8_t(ShapeInteger(state, 3))));
}

// The partner of lockMeshSubsetVertexColorBuffer; it names the buffer by the same object and
// subset, since no lock handle is given to the script.
int AIScriptAPI_Shape::unlockMeshSubsetVertexColorBuffer(lua_State *state)
{
    ShapeOps::UnlockColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

// Writes one vertex colour from arguments 4 to 7, in the order red, green, blue, alpha, with the
// subset in argument 2 and the vertex in argument 3.
int AIScriptAPI_Shape::setMeshSubsetVertexColor(lua_State *state)
{
    // Object and subset are kept in locals because they are needed twice, first for the buffer
    // test and then for the write.
    Object const *object = ShapeObjectAt(state, 1);
    uint32_t const subset = ShapeInteger(state, 2);
    // A subset without a colour buffer ends the call silently, before the vertex and colour
    // arguments are read; the script sees no error and gets no result.
    if (ShapeOps::GetColorBuffer(object, subset) == nullptr)
        return 0;
    // The vertex index is passed on as read and is not compared with the vertex colour count here.
    uint32_t const vertex = ShapeInteger(state, 3);
    // Components count by the low 8 bits of their whole part: 256 is 0,
    // -1 is 255.
    uint8_t const rgba[4] = {ScriptAPILua::ToByte(state, 4), ScriptAPILua::ToByte(state, 5),
                             ScriptAPILua::ToByte(state, 6), ScriptAPILua::ToByte(state, 7)};
    ShapeOps::SetColor(object, subset, vertex, rgba);
    return 0;
}

// Pushes four results in both outcomes: the colour bytes after a successful read, or four nils. A
// script can thus tell a stored colour of 0, 0, 0, 0 from a failed read.
int AIScriptAPI_Shape::getMeshSubsetVertexColor(lua_State *state)
{
    // The zeros give the array defined contents before GetColor fills it; they are not pushed on
    // failure, because the loop then pushes nils.
    uint8_t rgba[4] = {0, 0, 0, 0};
    bool const read =
        ShapeOps::GetColor(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeInteger(state, 3), rgba);
    // Walks the array from first to last, and since Lua returns values in the order they were
    // pushed, the script receives red first and alpha last.
    for (uint8_t c : rgba) {
        // One flag decides for all four channels, so a result is never a mixture of numbers and
        // nils.
        if (read)
            ScriptAPILua::PushUnsigned(state, c);
        else
            lua_pushnil(state);
    }
    // The count is 4 on both paths, which keeps the number of results fixed for scripts that
    // assign them to four variables.
    return 4;
}

// The flag in argument 3 applies to the buffer of one subset, so a mesh with several subsets needs
// one call for each of them.
int AIScriptAPI_Shape::setMeshSubsetVertexColorBufferDynamic(lua_State *state)
{
    ShapeOps::SetColorBufferDynamic(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                    ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Reads back the flag of one subset's buffer. The result is a plain boolean, so it has no third
// value to tell a script that the buffer is absent.
int AIScriptAPI_Shape::isMeshSubsetVertexColorBufferDynamic(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeOps::IsColorBufferDynamic(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// The computation runs in ShapeOps; the script gets its success flag and can fetch the colours one
// at a time with getMeshSubsetVertexColor.
int AIScriptAPI_Shape::computeMeshSubsetVertexColors(lua_State *state)
{
    return ShapePushBoolean(state, ShapeOps::ComputeColors(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// The name is returned as a string in every case, so this wrapper has no nil result to report a
// missing mesh.
int AIScriptAPI_Shape::getMeshName(lua_State *state)
{
    return ShapePushString(state, ShapeOps::GetMeshName(ShapeObjectAt(state, 1)));
}

// Counts for the object's whole mesh, as no subset argument is read.
int AIScriptAPI_Shape::getMeshTriangleCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetMeshTriangleCount(ShapeObjectAt(state, 1)));
}

// Like the triangle count, this takes the object alone; getMeshSubsetVertexColorCount is the one
// that works on a single subset.
int AIScriptAPI_Shape::getMeshVertexCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetMeshVertexCount(ShapeObjectAt(state, 1)));
}

// The skeleton calls from here to getSkeletonJointNameAt go through ShapeOps, while the joint
// transforms near the end go through ShapeSkeletonOps.
int AIScriptAPI_Shape::getSkeletonName(lua_State *state)
{
    return ShapePushString(state, ShapeOps::GetSkeletonName(ShapeObjectAt(state, 1)));
}

// The count pairs with getSkeletonJointNameAt, which takes a joint by number where the transform
// functions want its name.
int AIScriptAPI_Shape::getSkeletonJointCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetSkeletonJointCount(ShapeObjectAt(state, 1)));
}

// Turns a joint number into the name that the joint functions expect as argument 2, so a script
// can loop over the joints and then address each one by name.
int AIScriptAPI_Shape::getSkeletonJointNameAt(lua_State *state)
{
    return ShapePushString(state,
                           ShapeOps::GetSkeletonJointNameAt(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Creates a mesh for the object and returns its handle. Argument 2 chooses whether the existing
// mesh is cloned.
int AIScriptAPI_Shape::createRuntimeMesh(lua_State *state)
{
    Object *object = ShapeObjectAt(state, 1);
    // A missing object gives the script an explicit nil, and CreateRuntimeMesh is not called. The
    // 1 returned counts that nil as the result.
    if (object == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    // From here the object is known not to be null, though the mesh that comes back is not tested
    // before it is pushed as a handle.
    return ShapePushMesh(state, ShapeOps::CreateRuntimeMesh(object, ScriptAPILua::ToBoolean(state, 2)));
}

// Has no nil branch of its own, unlike createRuntimeMesh: a null object goes to GetMesh, and
// whatever comes back goes to ShapePushMesh.
int AIScriptAPI_Shape::getMesh(lua_State *state)
{
    return ShapePushMesh(state, ShapeOps::GetMesh(ShapeObjectAt(state, 1)));
}

// Resolves two handles of different kinds, the object in argument 1 and the mesh in argument 2,
// and reports SetMesh's verdict to the script as a boolean.
int AIScriptAPI_Shape::setMesh(lua_State *state)
{
    // The mesh kind here must match the one ShapePushMesh pushes, or handles obtained from this
    // package would not resolve.
    auto *mesh = static_cast<GFXMesh *>(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleMesh));
    return ShapePushBoolean(state, ShapeOps::SetMesh(ShapeObjectAt(state, 1), mesh));
}

// ----------------------------------------------------------------------
// Subset materials, map, colour and value overrides, additional UV
// transforms, effect map 0 movies, mask bits, mesh options and frustum
// culling.

namespace {

using SMO = ShapeMaterialOps;

// A number limited to 0..1 (not a number gives 0).
float ShapeMatUnit(lua_State *state, int index)
{
    // An input of 1.7 gives 1 and one of -0.2 gives 0, so the colours built from these values stay
    // within the range of a colour channel.
    return ScriptAPILua::ToLimitedNumber(state, index, 0.0f, 1.0f);
}

// Four numbers from `index` on, each limited to 0..1, as a colour.
GFXColor ShapeMatColour(lua_State *state, int index)
{
    // In the plain colour overrides the fourth number is nFactor, so the factor travels in the
    // colour's alpha channel. In the Fresnel overrides the fourth number is nIntensity, and the
    // factor is read separately.
    return GFXColor(ShapeMatUnit(state, index), ShapeMatUnit(state, index + 1),
                    ShapeMatUnit(state, index + 2), ShapeMatUnit(state, index + 3));
}

// Red, green and blue from `index` on, limited, with a full alpha.
GFXColor ShapeMatAddend(lua_State *state, int index)
{
    // Additional colours have no factor argument, so the alpha is fixed at 1 and just three stack
    // positions are read. For a subset call that is 3 to 5, for a whole mesh 2 to 4.
    return GFXColor(ShapeMatUnit(state, index), ShapeMatUnit(state, index + 1),
                    ShapeMatUnit(state, index + 2), 1.0f);
}

// Returns the text without its length, so whoever receives it has to rely on the terminating zero.
// compareMeshSubsetMaterial asks for the length as well.
char const *ShapeMatName(lua_State *state, int index) { return ScriptAPILua::ToString(state, index); }

// Pushes the four channels of a colour, the fourth being the factor or intensity that
// ShapeMatColour stored in alpha. Values pass through 8 bits here, so a channel has 256 possible
// levels and may not read back exactly as it was set.
int ShapeMatPushColour(lua_State *state, GFXColor const &colour)
{
    // Packs the colour into 32 bits with red in the top byte, which is why the loop below starts
    // at the high end.
    uint32_t const rgba = colour.GetR8G8B8A8();
    // Shifts by 24, 16, 8 and 0, so 0xFF804000 is pushed as the bytes FF, 80, 40 and 00. The shift
    // has to be signed: an unsigned one would wrap below 0 and the loop would not end.
    for (int shift = 24; shift >= 0; shift -= 8)
        ScriptAPILua::PushColorByte(state, (rgba >> shift) & 0xFFu);
    // Four results, one for each byte. getMeshSubsetMaterialFresnelOverride ignores this count
    // because it pushes one more value.
    return 4;
}

// The map type of a map override call: the last argument, read only when
// the call passes exactly `count` arguments; a texture otherwise.
uint8_t ShapeMatMapType(lua_State *state, int count)
{
    // With a count of 4, a call of 3 arguments gets the texture type, and so does one of 5. The
    // stack height equals the number of arguments only until something is pushed, so this must run
    // before any result is pushed.
    return lua_gettop(state) == count ? ScriptAPILua::ToByte(state, count)
                                      : uint8_t(GFXMaterial::kMapTypeTexture);
}

// Shared by the four subset map overrides, which differ in the map they pass. The map name is
// argument 3 and the optional type argument 4.
int ShapeMatOverrideSubsetMap(lua_State *state, SMO::Map map)
{
    // The 4 is both the position of the type and the full argument count of a subset call: object,
    // subset, name and type.
    SMO::OverrideSubsetMap(ShapeObjectAt(state, 1), ShapeInteger(state, 2), map, ShapeMatName(state, 3),
                           ShapeMatMapType(state, 4));
    return 0;
}

// The whole-mesh form has no subset argument, so the name and the type each move one position
// down.
int ShapeMatOverrideMeshMap(lua_State *state, SMO::Map map)
{
    // The count is 3 here, for object, name and type. Using the subset form's 4 would make a
    // normal call fall back to the texture type.
    SMO::OverrideMeshMap(ShapeObjectAt(state, 1), map, ShapeMatName(state, 2), ShapeMatMapType(state, 3));
    return 0;
}

// Pushes the name of an override map and, when withType is set, its type. The result count follows
// the flag and has to agree with the results each function's table row declares.
int ShapeMatPushMapOverride(lua_State *state, SMO::Map map, bool withType)
{
    String name;
    // Starts at 0, the value of kMapTypeUnknown, so the type pushed below is defined even if
    // GetMapOverride leaves it untouched.
    uint8_t type = 0;
    SMO::GetMapOverride(ShapeObjectAt(state, 1), ShapeInteger(state, 2), map, name, type);
    ScriptAPILua::PushString(state, name);
    // Stops after the name for the maps whose rows declare sMapName alone.
    if (!withType)
        return 1;
    ScriptAPILua::PushUnsigned(state, type);
    return 2;
}

// Reports the map of the material itself instead of an override. All four map kinds return name
// and type here, so no flag is needed.
int ShapeMatPushMaterialMap(lua_State *state, SMO::Map map)
{
    String name;
    uint8_t type = 0;
    // Name and type are output parameters, and the call returns nothing that is tested here, so
    // the initial values stand if it does not write them.
    SMO::GetMaterialMap(ShapeObjectAt(state, 1), ShapeInteger(state, 2), map, name, type);
    ScriptAPILua::PushString(state, name);
    ScriptAPILua::PushUnsigned(state, type);
    return 2;
}

// Serves offset, scale and rotation for both effect maps. A rotation uses all three numbers, as
// centre u, centre v and angle.
int ShapeMatSetUV(lua_State *state, SMO::Map map, SMO::UVTransform transform)
{
    // Three numbers are read whatever the transform. An offset or scale call declares just u and
    // v, so the third component is then whatever argument 5 reads as.
    Vector3 const value(ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4),
                        ScriptAPILua::ToNumber(state, 5));
    SMO::SetAdditionalUV(ShapeObjectAt(state, 1), ShapeInteger(state, 2), map, transform, value);
    return 0;
}

// The reading side of ShapeMatSetUV, with the same packing: the first two components are u and v
// or the centre, and the third is the rotation angle.
int ShapeMatPushUV(lua_State *state, SMO::Map map, SMO::UVTransform transform)
{
    Vector3 const value =
        SMO::GetAdditionalUV(ShapeObjectAt(state, 1), ShapeInteger(state, 2), map, transform);
    ScriptAPILua::PushNumber(state, value.x);
    ScriptAPILua::PushNumber(state, value.y);
    // Offset and scale end here with two results. The third component is pushed for a rotation
    // alone, which matches the rows that declare nCenterU, nCenterV and nAngle.
    if (transform != SMO::eUVRotation)
        return 2;
    ScriptAPILua::PushNumber(state, value.z);
    return 3;
}

// Finds the movie shown by effect map 0 of the subset in argument 2. It returns null when there is
// none, and the play, pause, stop and figure functions test for that.
MOVMovie *ShapeMatMovie(lua_State *state)
{
    return SMO::GetEffectMap0Movie(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
}

// A movie figure, -1 when the subset shows no movie.
int ShapeMatPushMovieFigure(lua_State *state, float (*figure)(MOVMovie *))
{
    // The figure is a plain function pointer, so the lambdas passed in must not capture anything.
    // It is called just when there is a movie and need not test for null itself.
    MOVMovie *movie = ShapeMatMovie(state);
    ScriptAPILua::PushNumber(state, movie != nullptr ? figure(movie) : -1.0f);
    return 1;
}

// Reads arguments 3 to 6 as red, green, blue and factor, all limited to 0..1 by ShapeMatColour.
// The caller fixes which material colour is overridden.
int ShapeMatOverrideSubsetColour(lua_State *state, SMO::Colour colour)
{
    SMO::OverrideSubsetColour(ShapeObjectAt(state, 1), ShapeInteger(state, 2), colour,
                              ShapeMatColour(state, 3));
    return 0;
}

// The same override for the whole mesh; without a subset argument the four numbers start at
// position 2.
int ShapeMatOverrideMeshColour(lua_State *state, SMO::Colour colour)
{
    SMO::OverrideMeshColour(ShapeObjectAt(state, 1), colour, ShapeMatColour(state, 2));
    return 0;
}

// Pushes four results in the order in which the override functions take them, so a script can pass
// the numbers it reads back to the matching setter.
int ShapeMatPushColourOverride(lua_State *state, SMO::Colour colour)
{
    return ShapeMatPushColour(
        state, SMO::GetColourOverride(ShapeObjectAt(state, 1), ShapeInteger(state, 2), colour));
}

// Used for shininess, opacity, opacity threshold and effect intensity. Amount and factor are
// passed on as read, with no limit to 0..1, in contrast to the colour overrides.
int ShapeMatOverrideValue(lua_State *state, SMO::Value value)
{
    SMO::OverrideSubsetValue(ShapeObjectAt(state, 1), ShapeInteger(state, 2), value,
                             ScriptAPILua::ToNumber(state, 3), ScriptAPILua::ToNumber(state, 4));
    return 0;
}

// The amount is pushed before the factor, the same order as arguments 3 and 4 of the matching
// override.
int ShapeMatPushValueOverride(lua_State *state, SMO::Value value)
{
    // Both start at 0, so the script gets 0, 0 if GetValueOverride does not write them.
    float amount = 0.0f;
    float factor = 0.0f;
    SMO::GetValueOverride(ShapeObjectAt(state, 1), ShapeInteger(state, 2), value, amount, factor);
    ScriptAPILua::PushNumber(state, amount);
    ScriptAPILua::PushNumber(state, factor);
    return 2;
}

// Sets a colour that has no factor, with red, green and blue in arguments 3 to 5. It goes through
// a different ops call from the overrides.
int ShapeMatSubsetAdditional(lua_State *state, SMO::Colour colour)
{
    SMO::SetSubsetAdditionalColour(ShapeObjectAt(state, 1), ShapeInteger(state, 2), colour,
                                   ShapeMatAddend(state, 3));
    return 0;
}

// The whole-mesh form reads its colour from arguments 2 to 4. Mixing up the start position with
// the subset form would take the subset index for red.
int ShapeMatMeshAdditional(lua_State *state, SMO::Colour colour)
{
    SMO::SetMeshAdditionalColour(ShapeObjectAt(state, 1), colour, ShapeMatAddend(state, 2));
    return 0;
}

// Argument 2 is the number of a bit, not a ready-made mask: a script passes 3 for bit 3 and not 8.
// The range is not checked here.
int ShapeMatSetMaskBit(lua_State *state, SMO::Mask mask)
{
    SMO::SetMaskBit(ShapeObjectAt(state, 1), mask, ShapeInteger(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Takes the bit by number as well, so a script that wants the whole mask has to ask bit by bit.
int ShapeMatPushMaskBit(lua_State *state, SMO::Mask mask)
{
    return ShapePushBoolean(state, SMO::GetMaskBit(ShapeObjectAt(state, 1), mask, ShapeInteger(state, 2)));
}

} // namespace

// The subset functions count on an index below this number; the wrappers themselves do not compare
// the two.
int AIScriptAPI_Shape::getMeshSubsetCount(lua_State *state)
{
    return ShapePushCount(state, SMO::GetSubsetCount(ShapeObjectAt(state, 1)));
}

// Replaces the material of one subset by name. It returns nothing, so a script can check the
// outcome with compareMeshSubsetMaterial or getMeshSubsetMaterialName.
int AIScriptAPI_Shape::setMeshSubsetMaterial(lua_State *state)
{
    SMO::SetSubsetMaterial(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeMatName(state, 3));
    return 0;
}

// Hands the name back as a string, which is the form setMeshSubsetMaterial takes as argument 3.
int AIScriptAPI_Shape::getMeshSubsetMaterialName(lua_State *state)
{
    return ShapePushString(state,
                           SMO::GetSubsetMaterialName(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Takes the name from argument 2, one position earlier than the subset form, because there is no
// subset index.
int AIScriptAPI_Shape::setMeshMaterial(lua_State *state)
{
    SMO::SetMeshMaterial(ShapeObjectAt(state, 1), ShapeMatName(state, 2));
    return 0;
}

// Answers whether a subset uses the material of a given name without the script having to fetch
// the name first.
int AIScriptAPI_Shape::compareMeshSubsetMaterial(lua_State *state)
{
    uint32_t length = 0;
    // The length is written through the pointer during this call, so it must come before the
    // comparison, which needs text and length together.
    char const *text = ScriptAPILua::ToString(state, 3, &length);
    return ShapePushBoolean(
        state, SMO::CompareSubsetMaterial(ShapeObjectAt(state, 1), ShapeInteger(state, 2), text, length));
}

// Applies to the object's mesh as a whole; argument 2 switches the culling on or off.
int AIScriptAPI_Shape::enableMeshFrustumCulling(lua_State *state)
{
    SMO::EnableFrustumCulling(ShapeObjectAt(state, 1), ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// This and the next three wrappers differ in the enum value alone. Argument positions and limits
// are set in ShapeMatOverrideSubsetColour, so a change there reaches all four.
int AIScriptAPI_Shape::overrideMeshSubsetMaterialEmissive(lua_State *state)
{
    return ShapeMatOverrideSubsetColour(state, SMO::eColourEmissive);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialAmbient(lua_State *state)
{
    return ShapeMatOverrideSubsetColour(state, SMO::eColourAmbient);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialDiffuse(lua_State *state)
{
    return ShapeMatOverrideSubsetColour(state, SMO::eColourDiffuse);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialSpecular(lua_State *state)
{
    return ShapeMatOverrideSubsetColour(state, SMO::eColourSpecular);
}

// Fresnel does not fit the shared colour helper because it has two extra numbers: arguments 3 to 6
// hold red, green, blue and intensity, and argument 7 holds the factor.
int AIScriptAPI_Shape::overrideMeshSubsetMaterialFresnel(lua_State *state)
{
    // The intensity takes the alpha channel that holds the factor in the other colour overrides,
    // so the factor has to be a separate parameter, limited to 0..1 in the same way.
    SMO::OverrideSubsetFresnel(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeMatColour(state, 3),
                               ShapeMatUnit(state, 7));
    return 0;
}

// Shininess goes through the value helper, whose numbers are not limited here, so amounts above 1
// pass through.
int AIScriptAPI_Shape::overrideMeshSubsetMaterialShininess(lua_State *state)
{
    return ShapeMatOverrideValue(state, SMO::eValueShininess);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialOpacity(lua_State *state)
{
    return ShapeMatOverrideValue(state, SMO::eValueOpacity);
}

// The threshold is a value of its own beside the opacity, with a separate enum entry, so
// overriding one does not go through the other.
int AIScriptAPI_Shape::overrideMeshSubsetMaterialOpacityThreshold(lua_State *state)
{
    return ShapeMatOverrideValue(state, SMO::eValueOpacityThreshold);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialEffectIntensity(lua_State *state)
{
    return ShapeMatOverrideValue(state, SMO::eValueEffectIntensity);
}

// The four numbers come from a packed colour. The last is the override's factor, stored as alpha,
// and not an opacity.
int AIScriptAPI_Shape::getMeshSubsetMaterialEmissiveOverride(lua_State *state)
{
    return ShapeMatPushColourOverride(state, SMO::eColourEmissive);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialAmbientOverride(lua_State *state)
{
    return ShapeMatPushColourOverride(state, SMO::eColourAmbient);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialDiffuseOverride(lua_State *state)
{
    return ShapeMatPushColourOverride(state, SMO::eColourDiffuse);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialSpecularOverride(lua_State *state)
{
    return ShapeMatPushColourOverride(state, SMO::eColourSpecular);
}

// Returns five numbers: red, green, blue, intensity and factor, in the order that
// overrideMeshSubsetMaterialFresnel takes them.
int AIScriptAPI_Shape::getMeshSubsetMaterialFresnelOverride(lua_State *state)
{
    float factor = 0.0f;
    // Pushes the first four results and, in the same call, fills the factor as an output
    // parameter. The factor must therefore be pushed afterwards.
    ShapeMatPushColour(state,
                       SMO::GetFresnelOverride(ShapeObjectAt(state, 1), ShapeInteger(state, 2), factor));
    ScriptAPILua::PushNumber(state, factor);
    // Four channels plus the factor make 5; returning the helper's 4 would drop red, since Lua
    // takes results from the top of the stack.
    return 5;
}

int AIScriptAPI_Shape::getMeshSubsetMaterialShininessOverride(lua_State *state)
{
    return ShapeMatPushValueOverride(state, SMO::eValueShininess);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialOpacityOverride(lua_State *state)
{
    return ShapeMatPushValueOverride(state, SMO::eValueOpacity);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialOpacityThresholdOverride(lua_State *state)
{
    return ShapeMatPushValueOverride(state, SMO::eValueOpacityThreshold);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectIntensityOverride(lua_State *state)
{
    return ShapeMatPushValueOverride(state, SMO::eValueEffectIntensity);
}

// The whole-mesh colour overrides repeat the subset set one argument shorter. This document's
// tables pair them with getters that work by subset, so reading back means asking each subset.
int AIScriptAPI_Shape::overrideMeshMaterialEmissive(lua_State *state)
{
    return ShapeMatOverrideMeshColour(state, SMO::eColourEmissive);
}

int AIScriptAPI_Shape::overrideMeshMaterialAmbient(lua_State *state)
{
    return ShapeMatOverrideMeshColour(state, SMO::eColourAmbient);
}

int AIScriptAPI_Shape::overrideMeshMaterialDiffuse(lua_State *state)
{
    return ShapeMatOverrideMeshColour(state, SMO::eColourDiffuse);
}

int AIScriptAPI_Shape::overrideMeshMaterialSpecular(lua_State *state)
{
    return ShapeMatOverrideMeshColour(state, SMO::eColourSpecular);
}

// Without a subset index the colour and intensity take arguments 2 to 5 and the factor argument 6.
int AIScriptAPI_Shape::overrideMeshMaterialFresnel(lua_State *state)
{
    SMO::OverrideMeshFresnel(ShapeObjectAt(state, 1), ShapeMatColour(state, 2), ShapeMatUnit(state, 6));
    return 0;
}

// A script may leave out kMapType, in which case the named map is treated as a texture. The other
// subset map overrides follow the same rule through the shared helper.
int AIScriptAPI_Shape::overrideMeshSubsetMaterialEffectMap0(lua_State *state)
{
    return ShapeMatOverrideSubsetMap(state, SMO::eMapEffect0);
}

// Here the type is argument 3, so a call with object and name alone selects a texture.
int AIScriptAPI_Shape::overrideMeshMaterialEffectMap0(lua_State *state)
{
    return ShapeMatOverrideMeshMap(state, SMO::eMapEffect0);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialEffectMap1(lua_State *state)
{
    return ShapeMatOverrideSubsetMap(state, SMO::eMapEffect1);
}

int AIScriptAPI_Shape::overrideMeshMaterialEffectMap1(lua_State *state)
{
    return ShapeMatOverrideMeshMap(state, SMO::eMapEffect1);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialNormalMap(lua_State *state)
{
    return ShapeMatOverrideSubsetMap(state, SMO::eMapNormal);
}

int AIScriptAPI_Shape::overrideMeshMaterialNormalMap(lua_State *state)
{
    return ShapeMatOverrideMeshMap(state, SMO::eMapNormal);
}

int AIScriptAPI_Shape::overrideMeshSubsetMaterialSpecularMap(lua_State *state)
{
    return ShapeMatOverrideSubsetMap(state, SMO::eMapSpecular);
}

int AIScriptAPI_Shape::overrideMeshMaterialSpecularMap(lua_State *state)
{
    return ShapeMatOverrideMeshMap(state, SMO::eMapSpecular);
}

// The one override getter that also returns the map type, which is why it passes true while the
// other three pass false.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0Override(lua_State *state)
{
    return ShapeMatPushMapOverride(state, SMO::eMapEffect0, true);
}

// Returns the name alone. Passing true here would add a second result that the function's table
// row does not declare.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap1Override(lua_State *state)
{
    return ShapeMatPushMapOverride(state, SMO::eMapEffect1, false);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialNormalMapOverride(lua_State *state)
{
    return ShapeMatPushMapOverride(state, SMO::eMapNormal, false);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialSpecularMapOverride(lua_State *state)
{
    return ShapeMatPushMapOverride(state, SMO::eMapSpecular, false);
}

// Reads the material's own map, so together with the override getter a script can compare the two.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0(lua_State *state)
{
    return ShapeMatPushMaterialMap(state, SMO::eMapEffect0);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap1(lua_State *state)
{
    return ShapeMatPushMaterialMap(state, SMO::eMapEffect1);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialNormalMap(lua_State *state)
{
    return ShapeMatPushMaterialMap(state, SMO::eMapNormal);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialSpecularMap(lua_State *state)
{
    return ShapeMatPushMaterialMap(state, SMO::eMapSpecular);
}

// For an offset, arguments 3 and 4 are u and v; nothing after them is declared in the table row.
int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect0, SMO::eUVOffset);
}

int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect0, SMO::eUVScale);
}

// Arguments 3 and 4 are the centre of the rotation and argument 5 the angle, which is passed on in
// the unit the script used.
int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect0, SMO::eUVRotation);
}

int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect1, SMO::eUVOffset);
}

int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect1, SMO::eUVScale);
}

int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *state)
{
    return ShapeMatSetUV(state, SMO::eMapEffect1, SMO::eUVRotation);
}

// Gives two results, u and v, since the helper stops before the third component unless the
// transform is a rotation.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect0, SMO::eUVOffset);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect0, SMO::eUVScale);
}

// Gives three results, centre u, centre v and angle, which can be fed back to the matching setter
// in that order.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect0, SMO::eUVRotation);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect1, SMO::eUVOffset);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect1, SMO::eUVScale);
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *state)
{
    return ShapeMatPushUV(state, SMO::eMapEffect1, SMO::eUVRotation);
}

// Does nothing when the subset shows no movie, and the script gets no sign of it. The progress and
// cursor getters can be used to find out, as they give -1 in that case.
int AIScriptAPI_Shape::playMeshSubsetMaterialEffectMap0Movie(lua_State *state)
{
    if (MOVMovie *movie = ShapeMatMovie(state))
        movie->Play();
    return 0;
}

// The movie is looked up afresh on each call, so a pointer is not kept that could go stale after
// the map is changed.
int AIScriptAPI_Shape::pauseMeshSubsetMaterialEffectMap0Movie(lua_State *state)
{
    if (MOVMovie *movie = ShapeMatMovie(state))
        movie->Pause();
    return 0;
}

int AIScriptAPI_Shape::stopMeshSubsetMaterialEffectMap0Movie(lua_State *state)
{
    if (MOVMovie *movie = ShapeMatMovie(state))
        movie->Stop();
    return 0;
}

// The result is -1 without a movie; otherwise it is the movie's own figure, unchanged.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State *state)
{
    return ShapeMatPushMovieFigure(state, [](MOVMovie *movie) { return movie->GetBufferringProgress(); });
}

int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State *state)
{
    return ShapeMatPushMovieFigure(state, [](MOVMovie *movie) { return movie->GetPlaybackProgress(); });
}

// The cursor is in seconds, unlike the progress functions beside it, which report progress.
int AIScriptAPI_Shape::getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State *state)
{
    return ShapeMatPushMovieFigure(state,
                                   [](MOVMovie *movie) { return movie->GetPlaybackCursorInSeconds(); });
}

// Reads red, green, blue and tolerance from arguments 3 to 6 as plain numbers. They are not
// limited to 0..1 here, unlike the colours of the material overrides.
int AIScriptAPI_Shape::setMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State *state)
{
    SMO::SetMovieTransparentColor(ShapeMatMovie(state), ScriptAPILua::ToNumber(state, 3),
                                  ScriptAPILua::ToNumber(state, 4), ScriptAPILua::ToNumber(state, 5),
                                  ScriptAPILua::ToNumber(state, 6));
    return 0;
}

// Light and projector masks are separate, so the same bit number can be set in one and clear in
// the other.
int AIScriptAPI_Shape::setMeshLightMaskBit(lua_State *state)
{
    return ShapeMatSetMaskBit(state, SMO::eMaskLight);
}

int AIScriptAPI_Shape::getMeshLightMaskBit(lua_State *state)
{
    return ShapeMatPushMaskBit(state, SMO::eMaskLight);
}

int AIScriptAPI_Shape::setMeshProjectorMaskBit(lua_State *state)
{
    return ShapeMatSetMaskBit(state, SMO::eMaskProjector);
}

int AIScriptAPI_Shape::getMeshProjectorMaskBit(lua_State *state)
{
    return ShapeMatPushMaskBit(state, SMO::eMaskProjector);
}

// The table offers the options 1, 4, 32 and 64, each a different single bit. The number is passed
// on whole and is not a bit position as in the mask functions: 32 stands for one option, not for
// bit 32.
int AIScriptAPI_Shape::setMeshOption(lua_State *state)
{
    SMO::SetRenderOption(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Takes the same option constants as setMeshOption, and pushes a boolean in place of the option's
// number.
int AIScriptAPI_Shape::getMeshOption(lua_State *state)
{
    return ShapePushBoolean(state, SMO::GetRenderOption(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Emissive, ambient and diffuse have additional colours. There is no factor: the three numbers are
// limited to 0..1 and the alpha is 1.
int AIScriptAPI_Shape::setMeshSubsetAdditionalEmissive(lua_State *state)
{
    return ShapeMatSubsetAdditional(state, SMO::eColourEmissive);
}

int AIScriptAPI_Shape::setMeshSubsetAdditionalAmbient(lua_State *state)
{
    return ShapeMatSubsetAdditional(state, SMO::eColourAmbient);
}

int AIScriptAPI_Shape::setMeshSubsetAdditionalDiffuse(lua_State *state)
{
    return ShapeMatSubsetAdditional(state, SMO::eColourDiffuse);
}

// The whole-mesh variants start the colour at argument 2, right after the object.
int AIScriptAPI_Shape::setMeshAdditionalEmissive(lua_State *state)
{
    return ShapeMatMeshAdditional(state, SMO::eColourEmissive);
}

int AIScriptAPI_Shape::setMeshAdditionalAmbient(lua_State *state)
{
    return ShapeMatMeshAdditional(state, SMO::eColourAmbient);
}

int AIScriptAPI_Shape::setMeshAdditionalDiffuse(lua_State *state)
{
    return ShapeMatMeshAdditional(state, SMO::eColourDiffuse);
}


// ---------------------------------------------------------------------------
// Skeleton joints and curves

namespace {

using ShapeJoint = ShapeSkeletonOps::Joint;

// The joint (hObject, sJointName) names; false when there is none.
bool ShapeJointAt(lua_State *state, ShapeJoint &joint)
{
    // Fills in the joint through a reference, so it may be used just when the result is true. The
    // joint is looked up by name on every call, and nothing is cached here.
    return ShapeSkeletonOps::FindJoint(ShapeObjectAt(state, 1), ScriptAPILua::ToString(state, 2), joint);
}

// A joint getter of three numbers in the space of argument 3; nils without
// a joint.
int ShapePushJointVector(lua_State *state, Vector3 (*get)(ShapeJoint const &, uint32_t))
{
    // The getter comes in as a function pointer, so one body serves translation and rotation
    // angles, which share the same arguments and result count.
    ShapeJoint joint;
    // Three nils take the place of the three numbers, so the result count stays the same and a
    // script can tell a missing joint from a joint at 0, 0, 0.
    if (!ShapeJointAt(state, joint))
        return ScriptAPILua::PushNils(state, 3);
    return ScriptAPILua::PushVector(state, get(joint, ScriptAPILua::ToInteger(state, 3)));
}

// Works like ShapePushJointVector but also needs to know which axis is wanted, so it does not fit
// that helper's function pointer. The space is again argument 3.
int ShapePushJointAxis(lua_State *state, Vector3 const &axis)
{
    ShapeJoint joint;
    if (!ShapeJointAt(state, joint))
        return ScriptAPILua::PushNils(state, 3);
    // The unit vector picks the axis: (0, 1, 0) asks for the joint's Y axis, which GetAxis
    // expresses in the chosen space.
    return ScriptAPILua::PushVector(
        state, ShapeSkeletonOps::GetAxis(joint, ScriptAPILua::ToInteger(state, 3), axis));
}

// The curve (hObject, nCurveIndex) names, or null.
GFXCurve *ShapeCurveAt(lua_State *state)
{
    // Looks up by object and number. The colour and opacity setters test the result for null,
    // while the getters and point functions pass object and index to the ops class instead.
    return ShapeSkeletonOps::GetCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
}

// One body for both ends of the curve: false is the start and true the end. Without a curve the
// call has no effect.
int ShapeSetCurveColor(lua_State *state, bool end)
{
    if (GFXCurve *curve = ShapeCurveAt(state))
        ShapeSkeletonOps::SetCurveColor(curve, end, ScriptAPILua::ToNumber(state, 3),
                                        ScriptAPILua::ToNumber(state, 4), ScriptAPILua::ToNumber(state, 5));
    return 0;
}

// Opacity is set apart from the colour, so changing red, green and blue through ShapeSetCurveColor
// does not need it as an argument.
int ShapeSetCurveOpacity(lua_State *state, bool end)
{
    if (GFXCurve *curve = ShapeCurveAt(state))
        ShapeSkeletonOps::SetCurveOpacity(curve, end, ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Red, green and blue of one end's colour; zeros without a curve.
int ShapePushCurveColor(lua_State *state, bool end)
{
    GFXColor const color =
        ShapeSkeletonOps::GetCurveColor(ShapeObjectAt(state, 1), ShapeInteger(state, 2), end);
    // Alpha is left out, since the table rows declare three results. The floats are pushed
    // directly, without the 8-bit packing that ShapeMatPushColour goes through.
    ScriptAPILua::PushNumber(state, color.GetRF());
    ScriptAPILua::PushNumber(state, color.GetGF());
    ScriptAPILua::PushNumber(state, color.GetBF());
    return 3;
}

} // namespace

// Arguments 3 to 5 are the translation, 6 is the space and 7 the factor. An unknown joint name
// makes the call a silent no-op.
int AIScriptAPI_Shape::overrideSkeletonJointTranslation(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::OverrideTranslation(joint, ScriptAPILua::ToVector(state, 3), ShapeInteger(state, 6),
                                              ScriptAPILua::ToNumber(state, 7));
    return 0;
}

int AIScriptAPI_Shape::overrideSkeletonJointRotation(lua_State *state)
{
    ShapeJoint joint;
    // The three angles are turned by StoredRotation into a rotation that OverrideRotation accepts,
    // the same operation the quaternion form uses. Both forms thus end in one place.
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::OverrideRotation(joint, SfxOps::StoredRotation(ScriptAPILua::ToVector(state, 3)),
                                           ShapeInteger(state, 6), ScriptAPILua::ToNumber(state, 7));
    return 0;
}

int AIScriptAPI_Shape::overrideSkeletonJointRotationQuaternion(lua_State *state)
{
    ShapeJoint joint;
    // A quaternion fills arguments 3 to 6, one more than three angles do, so the space moves to 7
    // and the factor to 8.
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::OverrideRotation(joint, ScriptAPILua::ToQuaternion(state, 3),
                                           ShapeInteger(state, 7), ScriptAPILua::ToNumber(state, 8));
    return 0;
}

// Listed in the table under two names, setSkeletonJointCustomScale and setSkeletonJointScale, so a
// change here affects scripts that use either one.
int AIScriptAPI_Shape::setSkeletonJointCustomScale(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::SetRuntimeScale(joint, ScriptAPILua::ToVector(state, 3));
    return 0;
}

int AIScriptAPI_Shape::getSkeletonJointTranslation(lua_State *state)
{
    return ShapePushJointVector(state, ShapeSkeletonOps::GetTranslation);
}

// Returns angles, not a quaternion: GetRotationAngles gives a vector of three numbers, which is
// what lets it share the helper with the translation.
int AIScriptAPI_Shape::getSkeletonJointRotation(lua_State *state)
{
    return ShapePushJointVector(state, ShapeSkeletonOps::GetRotationAngles);
}

// The three axis functions differ in the unit vector they pass, and a missing joint gives three
// nils in each.
int AIScriptAPI_Shape::getSkeletonJointXAxis(lua_State *state)
{
    return ShapePushJointAxis(state, Vector3(1.0f, 0.0f, 0.0f));
}

int AIScriptAPI_Shape::getSkeletonJointYAxis(lua_State *state)
{
    return ShapePushJointAxis(state, Vector3(0.0f, 1.0f, 0.0f));
}

int AIScriptAPI_Shape::getSkeletonJointZAxis(lua_State *state)
{
    return ShapePushJointAxis(state, Vector3(0.0f, 0.0f, 1.0f));
}

int AIScriptAPI_Shape::getSkeletonJointParentJointName(lua_State *state)
{
    ShapeJoint joint;
    // Without the joint the script receives an empty string, not nil, which differs from the
    // transform getters. The condition runs before GetParentName, so the joint is filled in when
    // it is used.
    return ShapePushString(state,
                           ShapeJointAt(state, joint) ? ShapeSkeletonOps::GetParentName(joint) : String());
}

int AIScriptAPI_Shape::setSkeletonJointInheritsParentUniformScale(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::SetInheritsUniformScale(joint, ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// Both arguments are object handles: the first is the object that gets the modifier, the second
// the master it follows. Swapping them would reverse the link.
int AIScriptAPI_Shape::addSkeletonCloneModifier(lua_State *state)
{
    ShapeSkeletonOps::AddCloneModifier(ShapeObjectAt(state, 1), ShapeObjectAt(state, 2));
    return 0;
}

// The curve type is one of the numbers 0 to 3 from the constant table and is passed on without a
// check here. The script gets a success flag, not the index of the new curve.
int AIScriptAPI_Shape::addCurve(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeSkeletonOps::AddCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Curves are addressed by number and not by handle, so a script that stores indices has to
// consider what removing a curve does to them.
int AIScriptAPI_Shape::removeCurve(lua_State *state)
{
    ShapeSkeletonOps::RemoveCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

int AIScriptAPI_Shape::getCurveCount(lua_State *state)
{
    return ShapePushCount(state, ShapeSkeletonOps::GetCurveCount(ShapeObjectAt(state, 1)));
}

// Takes the point from arguments 3 to 5 and has no position argument, unlike setCurvePoint, which
// names the point it changes.
int AIScriptAPI_Shape::addCurvePoint(lua_State *state)
{
    ShapeSkeletonOps::AddCurvePoint(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                    ScriptAPILua::ToVector(state, 3));
    return 0;
}

int AIScriptAPI_Shape::removeCurvePoint(lua_State *state)
{
    ShapeSkeletonOps::RemoveCurvePoint(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                       ShapeInteger(state, 3));
    return 0;
}

// The count belongs to the curve in argument 2, and is the bound a script needs before it asks for
// points by index.
int AIScriptAPI_Shape::getCurvePointCount(lua_State *state)
{
    return ShapePushCount(
        state, ShapeSkeletonOps::GetCurvePointCount(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

// Pushes three numbers whatever GetCurvePoint returns. There is no nil path as in the joint
// getters, so the point count is the way to check an index.
int AIScriptAPI_Shape::getCurvePoint(lua_State *state)
{
    return ScriptAPILua::PushVector(state, ShapeSkeletonOps::GetCurvePoint(ShapeObjectAt(state, 1),
                                                                           ShapeInteger(state, 2),
                                                                           ShapeInteger(state, 3)));
}

// The point index takes argument 3, so the coordinates start at 4, one later than in
// addCurvePoint.
int AIScriptAPI_Shape::setCurvePoint(lua_State *state)
{
    ShapeSkeletonOps::SetCurvePoint(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeInteger(state, 3),
                                    ScriptAPILua::ToVector(state, 4));
    return 0;
}

// The six functions from here on select an end of the curve with the flag: false for start, true
// for end. Swapping the flag would still compile and would quietly change the wrong end.
int AIScriptAPI_Shape::setCurveStartColor(lua_State *state) { return ShapeSetCurveColor(state, false); }
int AIScriptAPI_Shape::setCurveEndColor(lua_State *state) { return ShapeSetCurveColor(state, true); }
int AIScriptAPI_Shape::setCurveStartOpacity(lua_State *state) { return ShapeSetCurveOpacity(state, false); }
int AIScriptAPI_Shape::setCurveEndOpacity(lua_State *state) { return ShapeSetCurveOpacity(state, true); }
int AIScriptAPI_Shape::getCurveStartColor(lua_State *state) { return ShapePushCurveColor(state, false); }
int AIScriptAPI_Shape::getCurveEndColor(lua_State *state) { return ShapePushCurveColor(state, true); }

// Returns a position and a colour for one place on the curve, seven numbers in all: x, y, z and
// then red, green, blue, alpha.
int AIScriptAPI_Shape::evaluateCurve(lua_State *state)
{
    // The factor is passed on as read, without a limit to 0..1 here.
    float const factor = ScriptAPILua::ToNumber(state, 3);
    // Point and colour are zeroed first, so the script receives seven zeros if EvaluateCurve
    // writes nothing.
    Vector3 point(0.0f, 0.0f, 0.0f);
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ShapeSkeletonOps::EvaluateCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2), factor, point, rgba);
    ScriptAPILua::PushVector(state, point);
    for (float channel : rgba)
        ScriptAPILua::PushNumber(state, channel);
    // Three coordinates and four channels make 7. The count does not depend on whether the curve
    // was found.
    return 7;
}

// A single number is pushed in every case, so an absent curve is not reported as nil.
int AIScriptAPI_Shape::getCurveLength(lua_State *state)
{
    ScriptAPILua::PushNumber(
        state, ShapeSkeletonOps::GetCurveLength(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
    return 1;
}

// Takes neither a space nor a factor, unlike overrideSkeletonJointTranslation, and goes through
// the runtime setters of ShapeSkeletonOps, not the override ones.
int AIScriptAPI_Shape::setSkeletonJointTranslation(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::SetRuntimeTranslation(joint, ScriptAPILua::ToVector(state, 3));
    return 0;
}

int AIScriptAPI_Shape::setSkeletonJointRotation(lua_State *state)
{
    ShapeJoint joint;
    // The angles pass through the same StoredRotation conversion as in
    // overrideSkeletonJointRotation, so both functions read a triple of angles alike.
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::SetRuntimeRotation(joint, SfxOps::StoredRotation(ScriptAPILua::ToVector(state, 3)));
    return 0;
}

// Has no operation of its own: it repeats one number for all three axes and uses the same setter
// as setSkeletonJointCustomScale, so the later of the two calls decides what is passed on.
int AIScriptAPI_Shape::setSkeletonJointUniformScale(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint)) {
        float const scale = ScriptAPILua::ToNumber(state, 3);
        // A scale of 2 becomes (2, 2, 2). Zero and negative numbers are passed on as well, as
        // nothing here rejects them.
        ShapeSkeletonOps::SetRuntimeScale(joint, Vector3(scale, scale, scale));
    }
    return 0;
}

} // namespace Tovarin::EngineCore
