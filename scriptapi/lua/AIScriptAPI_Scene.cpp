#include "scriptapi/lua/AIScriptAPI_Scene.h"

#include "foundation/String.h"
#include "scene/Scene.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPIEventArguments.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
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
    static ScriptAPIPackage package("scene", "", aSceneFunctions, aSceneConstants);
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

// ---------------------------------------------------------------------------
// Name, users, tags, objects, runtime objects, dynamics settings, time
// factors, pause and broadcasts

namespace {

Scene *SceneObjectsScene(lua_State *state)
{
    return static_cast<Scene *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleScene));
}

Object *SceneObjectsObject(lua_State *state, int index)
{
    return static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleObject));
}

int SceneObjectsPushObject(lua_State *state, Object *object)
{
    ScriptAPILua::PushHandle(state, AIStack::eHandleObject, object);
    return 1;
}

// A text, or "" for none.
int SceneObjectsPushText(lua_State *state, String const *text)
{
    if (text != nullptr)
        ScriptAPILua::PushString(state, *text);
    else
        lua_pushstring(state, "");
    return 1;
}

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
    ScriptAPILua::PushNumber(state, scene != nullptr ? (scene->*get)() : 1.0f);
    return 1;
}

int SceneBroadcast(lua_State *state,
                   void (*send)(Scene const *, char const *, char const *, EventArgumentPusher, void *))
{
    Scene const *scene = SceneObjectsScene(state);
    if (scene == nullptr)
        return 0;
    char const *model = ScriptAPILua::ToString(state, 2);
    char const *event = ScriptAPILua::ToString(state, 3);
    // Broadcasts warn of the arguments they skip, naming no function.
    ScriptAPIEventArguments::Source arguments{state, 4, {"", false}};
    send(scene, model, event, ScriptAPIEventArguments::PushSource, &arguments);
    return 0;
}

} // namespace

int AIScriptAPI_Scene::getName(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    return SceneObjectsPushText(state, scene != nullptr ? &scene->GetName() : nullptr);
}

int AIScriptAPI_Scene::getUserCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetPlayerCount() : 0);
    return 1;
}

int AIScriptAPI_Scene::getUserAt(lua_State *state)
{
    ScriptAPILua::PushHandle(
        state, AIStack::eHandleUser,
        SceneObjectOps::GetUserAt(SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
    return 1;
}

int AIScriptAPI_Scene::sendEventToAllUsers(lua_State *state)
{
    return SceneBroadcast(state, SceneObjectOps::SendEventToAllUsers);
}

int AIScriptAPI_Scene::sendEventToAllObjects(lua_State *state)
{
    return SceneBroadcast(state, SceneObjectOps::SendEventToAllObjects);
}

int AIScriptAPI_Scene::getTaggedObjectCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    ScriptAPILua::PushUnsigned(state, scene != nullptr ? scene->GetTaggedObjectCount() : 0);
    return 1;
}

int AIScriptAPI_Scene::getTaggedObjectAt(lua_State *state)
{
    return SceneObjectsPushObject(state, SceneObjectOps::GetTaggedObjectAt(
                                             SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Scene::getTaggedObjectTagAt(lua_State *state)
{
    return SceneObjectsPushText(state, SceneObjectOps::GetTaggedObjectTagAt(
                                           SceneObjectsScene(state), ScriptAPILua::ToInteger(state, 2)));
}

int AIScriptAPI_Scene::getTaggedObject(lua_State *state)
{
    return SceneObjectsPushObject(
        state, SceneObjectOps::GetTaggedObject(SceneObjectsScene(state), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Scene::getObjectTag(lua_State *state)
{
    return SceneObjectsPushText(
        state, SceneObjectOps::GetObjectTag(SceneObjectsScene(state), SceneObjectsObject(state, 2)));
}

// Also setRuntimeObjectTag.
int AIScriptAPI_Scene::setObjectTag(lua_State *state)
{
    ScriptAPILua::PushBoolean(state, SceneObjectOps::SetObjectTag(SceneObjectsScene(state),
                                                                  SceneObjectsObject(state, 2),
                                                                  ScriptAPILua::ToString(state, 3)));
    return 1;
}

int AIScriptAPI_Scene::createRuntimeObject(lua_State *state)
{
    return SceneObjectsPushObject(state, SceneObjectOps::CreateRuntimeObject(
                                             SceneObjectsScene(state), ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_Scene::destroyRuntimeObject(lua_State *state)
{
    SceneObjectOps::DestroyRuntimeObject(SceneObjectsScene(state), SceneObjectsObject(state, 2));
    return 0;
}

int AIScriptAPI_Scene::combineRuntimeObjectsGroup(lua_State *state)
{
    return SceneObjectsPushObject(state, SceneObjectOps::CombineRuntimeObjectsGroup(
                                             SceneObjectsScene(state), SceneObjectsObject(state, 2)));
}

int AIScriptAPI_Scene::getObjectCount(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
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
    SceneObjectOps::SetDynamicsGravity(SceneObjectsScene(state), SceneToVector(state, 2));
    return 0;
}

int AIScriptAPI_Scene::getDynamicsGravity(lua_State *state)
{
    ScenePushVector(state, SceneObjectOps::GetDynamicsGravity(SceneObjectsScene(state)));
    return 3;
}

int AIScriptAPI_Scene::setDynamicsFrameTimeFactor(lua_State *state)
{
    return SceneObjectsSetFactor(state, &Scene::SetDynamicsFrameTimeFactor);
}

int AIScriptAPI_Scene::getDynamicsFrameTimeFactor(lua_State *state)
{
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
    if (Scene *scene = SceneObjectsScene(state))
        scene->SetPaused(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

int AIScriptAPI_Scene::isPaused(lua_State *state)
{
    Scene const *scene = SceneObjectsScene(state);
    ScriptAPILua::PushBoolean(state, scene != nullptr && scene->IsPaused());
    return 1;
}

} // namespace Tovarin::EngineCore
