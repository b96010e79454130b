#include "scriptapi/lua/AIScriptAPI_Shape.h"

#include "graphics/resources/GFXCurve.h"
#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SfxOps.h"
#include "scriptapi/ops/ShapeOps.h"
#include "scriptapi/ops/ShapeSkeletonOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using ShapeAPI = AIScriptAPI_Shape;

// The places of the entries still to come.
constexpr ScriptAPIFunction kShapeEntryToCome = kScriptAPIOpenRow;

// The rows in the package's fixed order; the index of each is part of the
// package's contract.
ScriptAPIFunction const aShapeFunctions[] = {
    {"setMeshOpacity", ShapeAPI::setMeshOpacity, "", "hObject, nOpacity", "", 0},
    {"getMeshOpacity", ShapeAPI::getMeshOpacity, "nOpacity", "hObject", "", 0},
    // 2 to 71: skeleton joints, materials, maps, colours, mask bits, mesh
    // options and curves.
    kShapeEntryToCome, // 2
    kShapeEntryToCome, // 3
    kShapeEntryToCome, // 4
    kShapeEntryToCome, // 5
    kShapeEntryToCome, // 6
    kShapeEntryToCome, // 7
    kShapeEntryToCome, // 8
    kShapeEntryToCome, // 9
    kShapeEntryToCome, // 10
    kShapeEntryToCome, // 11
    kShapeEntryToCome, // 12
    kShapeEntryToCome, // 13
    kShapeEntryToCome, // 14
    kShapeEntryToCome, // 15
    kShapeEntryToCome, // 16
    kShapeEntryToCome, // 17
    kShapeEntryToCome, // 18
    kShapeEntryToCome, // 19
    kShapeEntryToCome, // 20
    kShapeEntryToCome, // 21
    kShapeEntryToCome, // 22
    kShapeEntryToCome, // 23
    kShapeEntryToCome, // 24
    kShapeEntryToCome, // 25
    kShapeEntryToCome, // 26
    kShapeEntryToCome, // 27
    kShapeEntryToCome, // 28
    kShapeEntryToCome, // 29
    kShapeEntryToCome, // 30
    kShapeEntryToCome, // 31
    kShapeEntryToCome, // 32
    kShapeEntryToCome, // 33
    kShapeEntryToCome, // 34
    kShapeEntryToCome, // 35
    kShapeEntryToCome, // 36
    kShapeEntryToCome, // 37
    kShapeEntryToCome, // 38
    kShapeEntryToCome, // 39
    kShapeEntryToCome, // 40
    kShapeEntryToCome, // 41
    kShapeEntryToCome, // 42
    kShapeEntryToCome, // 43
    kShapeEntryToCome, // 44
    kShapeEntryToCome, // 45
    kShapeEntryToCome, // 46
    kShapeEntryToCome, // 47
    kShapeEntryToCome, // 48
    kShapeEntryToCome, // 49
    kShapeEntryToCome, // 50
    kShapeEntryToCome, // 51
    kShapeEntryToCome, // 52
    kShapeEntryToCome, // 53
    kShapeEntryToCome, // 54
    kShapeEntryToCome, // 55
    kShapeEntryToCome, // 56
    kShapeEntryToCome, // 57
    kShapeEntryToCome, // 58
    kShapeEntryToCome, // 59
    kShapeEntryToCome, // 60
    kShapeEntryToCome, // 61
    kShapeEntryToCome, // 62
    kShapeEntryToCome, // 63
    kShapeEntryToCome, // 64
    kShapeEntryToCome, // 65
    kShapeEntryToCome, // 66
    kShapeEntryToCome, // 67
    kShapeEntryToCome, // 68
    kShapeEntryToCome, // 69
    kShapeEntryToCome, // 70
    kShapeEntryToCome, // 71
    {"getMeshSubsetVertexColorCount", ShapeAPI::getMeshSubsetVertexColorCount, "nCount", "hObject, nSubset",
     "", 0},
    {"createMeshSubsetVertexColorBuffer", ShapeAPI::createMeshSubsetVertexColorBuffer, "bOK",
     "hObject, nSubset", "", 0},
    {"destroyMeshSubsetVertexColorBuffer", ShapeAPI::destroyMeshSubsetVertexColorBuffer, "",
     "hObject, nSubset", "", 0},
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
};

// The lock modes of the vertex colour buffers; the curve, map type and mesh
// option constants come before them, in their order.
ScriptAPIConstant const aShapeConstants[] = {
    {"kLockModeRead", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kLockModeWrite", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kLockModeReadWrite", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
};

Object *ShapeObjectAt(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

uint32_t ShapeInteger(lua_State *state, int index) { return ScriptAPILua::ToInteger(state, index); }

int ShapePushCount(lua_State *state, uint32_t count)
{
    ScriptAPILua::PushUnsigned(state, count);
    return 1;
}

int ShapePushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

int ShapePushString(lua_State *state, String const &text)
{
    ScriptAPILua::PushString(state, text);
    return 1;
}

int ShapePushMesh(lua_State *state, GFXMesh *mesh)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleMesh, mesh);
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Shape::GetPackage()
{
    static ScriptAPIPackage package("shape", "", aShapeFunctions, aShapeConstants);
    return package;
}

int AIScriptAPI_Shape::setMeshOpacity(lua_State *state)
{
    ShapeOps::SetMeshOpacity(ShapeObjectAt(state, 1), ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Shape::getMeshOpacity(lua_State *state)
{
    ScriptAPILua::PushNumber(state, ShapeOps::GetMeshOpacity(ShapeObjectAt(state, 1)));
    return 1;
}

int AIScriptAPI_Shape::getMeshSubsetVertexColorCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetColorCount(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::createMeshSubsetVertexColorBuffer(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeOps::CreateColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::destroyMeshSubsetVertexColorBuffer(lua_State *state)
{
    ShapeOps::DestroyColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

int AIScriptAPI_Shape::lockMeshSubsetVertexColorBuffer(lua_State *state)
{
    return ShapePushBoolean(state, ShapeOps::LockColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                                             uint8_t(ShapeInteger(state, 3))));
}

int AIScriptAPI_Shape::unlockMeshSubsetVertexColorBuffer(lua_State *state)
{
    ShapeOps::UnlockColorBuffer(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

int AIScriptAPI_Shape::setMeshSubsetVertexColor(lua_State *state)
{
    Object const *object = ShapeObjectAt(state, 1);
    uint32_t const subset = ShapeInteger(state, 2);
    if (ShapeOps::GetColorBuffer(object, subset) == nullptr)
        return 0;
    uint32_t const vertex = ShapeInteger(state, 3);
    // Components count by the low 8 bits of their whole part: 256 is 0,
    // -1 is 255.
    uint8_t const rgba[4] = {ScriptAPILua::ToByte(state, 4), ScriptAPILua::ToByte(state, 5),
                             ScriptAPILua::ToByte(state, 6), ScriptAPILua::ToByte(state, 7)};
    ShapeOps::SetColor(object, subset, vertex, rgba);
    return 0;
}

int AIScriptAPI_Shape::getMeshSubsetVertexColor(lua_State *state)
{
    uint8_t rgba[4] = {0, 0, 0, 0};
    bool const read =
        ShapeOps::GetColor(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeInteger(state, 3), rgba);
    for (uint8_t c : rgba) {
        if (read)
            ScriptAPILua::PushUnsigned(state, c);
        else
            lua_pushnil(state);
    }
    return 4;
}

int AIScriptAPI_Shape::setMeshSubsetVertexColorBufferDynamic(lua_State *state)
{
    ShapeOps::SetColorBufferDynamic(ShapeObjectAt(state, 1), ShapeInteger(state, 2),
                                    ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Shape::isMeshSubsetVertexColorBufferDynamic(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeOps::IsColorBufferDynamic(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::computeMeshSubsetVertexColors(lua_State *state)
{
    return ShapePushBoolean(state, ShapeOps::ComputeColors(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::getMeshName(lua_State *state)
{
    return ShapePushString(state, ShapeOps::GetMeshName(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::getMeshTriangleCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetMeshTriangleCount(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::getMeshVertexCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetMeshVertexCount(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::getSkeletonName(lua_State *state)
{
    return ShapePushString(state, ShapeOps::GetSkeletonName(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::getSkeletonJointCount(lua_State *state)
{
    return ShapePushCount(state, ShapeOps::GetSkeletonJointCount(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::getSkeletonJointNameAt(lua_State *state)
{
    return ShapePushString(state,
                           ShapeOps::GetSkeletonJointNameAt(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::createRuntimeMesh(lua_State *state)
{
    Object *object = ShapeObjectAt(state, 1);
    if (object == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    return ShapePushMesh(state, ShapeOps::CreateRuntimeMesh(object, ScriptAPILua::ToBoolean(state, 2)));
}

int AIScriptAPI_Shape::getMesh(lua_State *state)
{
    return ShapePushMesh(state, ShapeOps::GetMesh(ShapeObjectAt(state, 1)));
}

int AIScriptAPI_Shape::setMesh(lua_State *state)
{
    auto *mesh = static_cast<GFXMesh *>(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleMesh));
    return ShapePushBoolean(state, ShapeOps::SetMesh(ShapeObjectAt(state, 1), mesh));
}

// ---------------------------------------------------------------------------
// Skeleton joints and curves

namespace {

using ShapeJoint = ShapeSkeletonOps::Joint;

// The joint (hObject, sJointName) names; false when there is none.
bool ShapeJointAt(lua_State *state, ShapeJoint &joint)
{
    return ShapeSkeletonOps::FindJoint(ShapeObjectAt(state, 1), ScriptAPILua::ToString(state, 2), joint);
}

// A joint getter of three numbers in the space of argument 3; nils without
// a joint.
int ShapePushJointVector(lua_State *state, Vector3 (*get)(ShapeJoint const &, uint32_t))
{
    ShapeJoint joint;
    if (!ShapeJointAt(state, joint))
        return ScriptAPILua::PushNils(state, 3);
    return ScriptAPILua::PushVector(state, get(joint, ScriptAPILua::ToInteger(state, 3)));
}

int ShapePushJointAxis(lua_State *state, Vector3 const &axis)
{
    ShapeJoint joint;
    if (!ShapeJointAt(state, joint))
        return ScriptAPILua::PushNils(state, 3);
    return ScriptAPILua::PushVector(
        state, ShapeSkeletonOps::GetAxis(joint, ScriptAPILua::ToInteger(state, 3), axis));
}

// The curve (hObject, nCurveIndex) names, or null.
GFXCurve *ShapeCurveAt(lua_State *state)
{
    return ShapeSkeletonOps::GetCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
}

int ShapeSetCurveColor(lua_State *state, bool end)
{
    if (GFXCurve *curve = ShapeCurveAt(state))
        ShapeSkeletonOps::SetCurveColor(curve, end, ScriptAPILua::ToNumber(state, 3),
                                        ScriptAPILua::ToNumber(state, 4), ScriptAPILua::ToNumber(state, 5));
    return 0;
}

int ShapeSetCurveOpacity(lua_State *state, bool end)
{
    if (GFXCurve *curve = ShapeCurveAt(state))
        ShapeSkeletonOps::SetCurveOpacity(curve, end, ScriptAPILua::ToNumber(state, 3));
    return 0;
}

// Red, green and blue of one end's colour; zeros without a curve.
int ShapePushCurveColor(lua_State *state, bool end)
{
    GFXCurve const *curve = ShapeCurveAt(state);
    GFXColor const color = curve == nullptr ? GFXColor()
                           : end            ? curve->GetEndColor()
                                            : curve->GetStartColor();
    ScriptAPILua::PushNumber(state, color.GetRF());
    ScriptAPILua::PushNumber(state, color.GetGF());
    ScriptAPILua::PushNumber(state, color.GetBF());
    return 3;
}

} // namespace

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
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::OverrideRotation(joint, SfxOps::StoredRotation(ScriptAPILua::ToVector(state, 3)),
                                           ShapeInteger(state, 6), ScriptAPILua::ToNumber(state, 7));
    return 0;
}

int AIScriptAPI_Shape::overrideSkeletonJointRotationQuaternion(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::OverrideRotation(joint, ScriptAPILua::ToQuaternion(state, 3),
                                           ShapeInteger(state, 7), ScriptAPILua::ToNumber(state, 8));
    return 0;
}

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

int AIScriptAPI_Shape::getSkeletonJointRotation(lua_State *state)
{
    return ShapePushJointVector(state, ShapeSkeletonOps::GetRotationAngles);
}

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

int AIScriptAPI_Shape::addSkeletonCloneModifier(lua_State *state)
{
    ShapeSkeletonOps::AddCloneModifier(ShapeObjectAt(state, 1), ShapeObjectAt(state, 2));
    return 0;
}

int AIScriptAPI_Shape::addCurve(lua_State *state)
{
    return ShapePushBoolean(state,
                            ShapeSkeletonOps::AddCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2)));
}

int AIScriptAPI_Shape::removeCurve(lua_State *state)
{
    ShapeSkeletonOps::RemoveCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2));
    return 0;
}

int AIScriptAPI_Shape::getCurveCount(lua_State *state)
{
    return ShapePushCount(state, ShapeSkeletonOps::GetCurveCount(ShapeObjectAt(state, 1)));
}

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

int AIScriptAPI_Shape::getCurvePointCount(lua_State *state)
{
    GFXCurve const *curve = ShapeCurveAt(state);
    return ShapePushCount(state, curve != nullptr ? curve->GetPointCount() : 0u);
}

int AIScriptAPI_Shape::getCurvePoint(lua_State *state)
{
    GFXCurve const *curve = ShapeCurveAt(state);
    uint32_t const point = ShapeInteger(state, 3);
    bool const valid = curve != nullptr && point < curve->GetPointCount();
    return ScriptAPILua::PushVector(state, valid ? curve->GetPointAt(point) : Vector3(0.0f, 0.0f, 0.0f));
}

int AIScriptAPI_Shape::setCurvePoint(lua_State *state)
{
    ShapeSkeletonOps::SetCurvePoint(ShapeObjectAt(state, 1), ShapeInteger(state, 2), ShapeInteger(state, 3),
                                    ScriptAPILua::ToVector(state, 4));
    return 0;
}

int AIScriptAPI_Shape::setCurveStartColor(lua_State *state) { return ShapeSetCurveColor(state, false); }
int AIScriptAPI_Shape::setCurveEndColor(lua_State *state) { return ShapeSetCurveColor(state, true); }
int AIScriptAPI_Shape::setCurveStartOpacity(lua_State *state) { return ShapeSetCurveOpacity(state, false); }
int AIScriptAPI_Shape::setCurveEndOpacity(lua_State *state) { return ShapeSetCurveOpacity(state, true); }
int AIScriptAPI_Shape::getCurveStartColor(lua_State *state) { return ShapePushCurveColor(state, false); }
int AIScriptAPI_Shape::getCurveEndColor(lua_State *state) { return ShapePushCurveColor(state, true); }

int AIScriptAPI_Shape::evaluateCurve(lua_State *state)
{
    float const factor = ScriptAPILua::ToNumber(state, 3);
    Vector3 point(0.0f, 0.0f, 0.0f);
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ShapeSkeletonOps::EvaluateCurve(ShapeObjectAt(state, 1), ShapeInteger(state, 2), factor, point, rgba);
    ScriptAPILua::PushVector(state, point);
    for (float channel : rgba)
        ScriptAPILua::PushNumber(state, channel);
    return 7;
}

int AIScriptAPI_Shape::getCurveLength(lua_State *state)
{
    GFXCurve *curve = ShapeCurveAt(state);
    ScriptAPILua::PushNumber(state, curve != nullptr ? curve->GetLength() : 0.0f);
    return 1;
}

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
    if (ShapeJointAt(state, joint))
        ShapeSkeletonOps::SetRuntimeRotation(joint, SfxOps::StoredRotation(ScriptAPILua::ToVector(state, 3)));
    return 0;
}

int AIScriptAPI_Shape::setSkeletonJointUniformScale(lua_State *state)
{
    ShapeJoint joint;
    if (ShapeJointAt(state, joint)) {
        float const scale = ScriptAPILua::ToNumber(state, 3);
        ShapeSkeletonOps::SetRuntimeScale(joint, Vector3(scale, scale, scale));
    }
    return 0;
}

} // namespace Tovarin::EngineCore
