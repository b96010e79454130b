#include "scriptapi/lua/AIScriptAPI_Shape.h"

#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ShapeOps.h"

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
    {"getMeshSubsetVertexColorCount", ShapeAPI::getMeshSubsetVertexColorCount, "nCount", "hObject, nSubset", "", 0},
    {"createMeshSubsetVertexColorBuffer", ShapeAPI::createMeshSubsetVertexColorBuffer, "bOK", "hObject, nSubset", "",
     0},
    {"destroyMeshSubsetVertexColorBuffer", ShapeAPI::destroyMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "",
     0},
    {"lockMeshSubsetVertexColorBuffer", ShapeAPI::lockMeshSubsetVertexColorBuffer, "bOK",
     "hObject, nSubset, kLockMode", "", 0},
    {"unlockMeshSubsetVertexColorBuffer", ShapeAPI::unlockMeshSubsetVertexColorBuffer, "", "hObject, nSubset", "",
     0},
    {"setMeshSubsetVertexColor", ShapeAPI::setMeshSubsetVertexColor, "", "hObject, nSubset, nVertex, r, g, b, a", "",
     0},
    {"getMeshSubsetVertexColor", ShapeAPI::getMeshSubsetVertexColor, "r, g, b, a", "hObject, nSubset, nVertex", "",
     0},
    {"setMeshSubsetVertexColorBufferDynamic", ShapeAPI::setMeshSubsetVertexColorBufferDynamic, "",
     "hObject, nSubset, bDynamic", "", 0},
    {"isMeshSubsetVertexColorBufferDynamic", ShapeAPI::isMeshSubsetVertexColorBufferDynamic, "bDynamic",
     "hObject, nSubset", "", 0},
    {"computeMeshSubsetVertexColors", ShapeAPI::computeMeshSubsetVertexColors, "bOK", "hObject, nSubset", "", 0},
    {"getMeshName", ShapeAPI::getMeshName, "sName", "hObject", "", 0},
    {"getMeshTriangleCount", ShapeAPI::getMeshTriangleCount, "nCount", "hObject", "", 0},
    {"getMeshVertexCount", ShapeAPI::getMeshVertexCount, "nCount", "hObject", "", 0},
    {"getSkeletonName", ShapeAPI::getSkeletonName, "sName", "hObject", "", 0},
    {"getSkeletonJointCount", ShapeAPI::getSkeletonJointCount, "nCount", "hObject", "", 0},
    {"getSkeletonJointNameAt", ShapeAPI::getSkeletonJointNameAt, "sName", "hObject, iJointIndex", "", 0},
    {"createRuntimeMesh", ShapeAPI::createRuntimeMesh, "hMesh", "hObject, bCloneExisting", "", 0},
    {"getMesh", ShapeAPI::getMesh, "hMesh", "hObject", "", 0},
    {"setMesh", ShapeAPI::setMesh, "bOK", "hObject, hMesh", "", 0},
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

} // namespace Tovarin::EngineCore
