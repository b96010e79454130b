#include "scriptapi/lua/AIScriptAPI_Scene.h"

#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/SceneOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The entries in their fixed order; the package's other entries take their
// places between these rows as they are added.
ScriptAPIFunction const aSceneFunctions[] = {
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
    // Later entries.
    {"launchRay", AIScriptAPI_Scene::launchRay, "bHit, x, y, z, i, j, k, nDistance",
     "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength", "", 1},
};

Scene const *SceneToScene(lua_State *state)
{
    return static_cast<Scene const *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

Vector3 SceneToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// The ray of arguments 2 to 8.
SceneOps::Ray SceneToRay(lua_State *state)
{
    return {SceneToVector(state, 2), SceneToVector(state, 5), ScriptAPILua::ToNumber(state, 8)};
}

// The first filter argument, after the ray.
constexpr int kSceneFilterArgument = 9;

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
    eScenePushID = 1,
    eScenePushPointAndNormal = 2,
};

int ScenePushObjectHit(lua_State *state, bool found, SceneOps::Hit hit, uint8_t pushed)
{
    if (!found)
        hit = SceneOps::Hit();
    if (found)
        ScriptAPILua::PushHandle(state, AIStack::eHandleObject, hit.pObject);
    else
        lua_pushnil(state);
    ScriptAPILua::PushNumber(state, hit.fDistance);
    int count = 2;
    if ((pushed & eScenePushID) != 0) {
        ScriptAPILua::PushUnsigned(state, hit.iID);
        ++count;
    }
    if ((pushed & eScenePushPointAndNormal) != 0) {
        ScenePushVector(state, hit.vPoint);
        ScenePushVector(state, hit.vNormal);
        count += 6;
    }
    return count;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Scene::GetPackage()
{
    static ScriptAPIPackage package("scene", "", aSceneFunctions);
    return package;
}

int AIScriptAPI_Scene::getFirstHitCollider(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

int AIScriptAPI_Scene::getFirstHitColliderEx(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID | eScenePushPointAndNormal);
}

int AIScriptAPI_Scene::getFirstHitColliderWithID(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    return ScenePushObjectHit(state, found, hit, 0);
}

int AIScriptAPI_Scene::getFirstHitColliderWithIDEx(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnCollidersWithSurfaceID(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushPointAndNormal);
}

int AIScriptAPI_Scene::getFirstHitSensor(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnSensors(SceneToScene(state), SceneToRay(state), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

int AIScriptAPI_Scene::getFirstHitSensorWithID(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnSensorsWithID(SceneToScene(state), SceneToRay(state),
                                                     ScriptAPILua::ToByte(state, kSceneFilterArgument), hit);
    return ScenePushObjectHit(state, found, hit, 0);
}

int AIScriptAPI_Scene::getFirstHitSensorWithIDInRange(lua_State *state)
{
    SceneOps::Hit hit;
    bool const found = SceneOps::CastOnSensorsWithIDInRange(
        SceneToScene(state), SceneToRay(state), ScriptAPILua::ToByte(state, kSceneFilterArgument),
        ScriptAPILua::ToByte(state, kSceneFilterArgument + 1), hit);
    return ScenePushObjectHit(state, found, hit, eScenePushID);
}

// The chunk index is a number on a hit and nil on none.
int AIScriptAPI_Scene::getFirstHitTerrainChunk(lua_State *state)
{
    SceneOps::Hit hit;
    if (SceneOps::CastOnTerrain(SceneToScene(state), SceneToRay(state), hit))
        ScriptAPILua::PushUnsigned(state, hit.iChunk);
    else {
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
    bool const found = SceneOps::CastOnColliders(SceneToScene(state), SceneToRay(state), hit);
    if (!found)
        hit = SceneOps::Hit();
    ScriptAPILua::PushBoolean(state, found);
    ScenePushVector(state, hit.vPoint);
    ScenePushVector(state, hit.vNormal);
    ScriptAPILua::PushNumber(state, hit.fDistance);
    return 8;
}

int AIScriptAPI_Scene::getTerrainHeight(lua_State *state)
{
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
    ScenePushVector(state, SceneOps::GetTerrainNormal(SceneToScene(state), ScriptAPILua::ToNumber(state, 2),
                                                      ScriptAPILua::ToNumber(state, 3)));
    return 3;
}

int AIScriptAPI_Scene::getTerrainStatus(lua_State *state)
{
    ScriptAPILua::PushNumber(state, SceneOps::GetTerrainStatus(SceneToScene(state)));
    return 1;
}

int AIScriptAPI_Scene::setTerrainTextureFilteringMode(lua_State *state)
{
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
    SceneOps::SetTerrainVegetationLayerTextureFilteringMode(
        SceneToScene(state), ScriptAPILua::ToInteger(state, 2), ScriptAPILua::ToByte(state, 3));
    return 0;
}

int AIScriptAPI_Scene::getTerrainVegetationLayerCount(lua_State *state)
{
    ScriptAPILua::PushUnsigned(state, SceneOps::GetTerrainVegetationLayerCount(SceneToScene(state)));
    return 1;
}

} // namespace Tovarin::EngineCore
