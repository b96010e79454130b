#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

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
    static ScriptAPIPackage &GetPackage();

    static int getFirstHitCollider(lua_State *state);
    static int getFirstHitColliderEx(lua_State *state);
    static int getFirstHitColliderWithID(lua_State *state);
    static int getFirstHitColliderWithIDEx(lua_State *state);
    static int getFirstHitSensor(lua_State *state);
    static int getFirstHitSensorWithID(lua_State *state);
    static int getFirstHitSensorWithIDInRange(lua_State *state);
    static int getFirstHitTerrainChunk(lua_State *state);
    static int getTerrainHeight(lua_State *state);
    static int getTerrainNormal(lua_State *state);
    static int getTerrainStatus(lua_State *state);
    static int setTerrainTextureFilteringMode(lua_State *state);
    static int setTerrainLODSwitchThreshold(lua_State *state);
    static int setTerrainVegetationLayerMaxVisibleInstances(lua_State *state);
    static int setTerrainVegetationLayerVisible(lua_State *state);
    static int setTerrainVegetationLayerTextureFilteringMode(lua_State *state);
    static int getTerrainVegetationLayerCount(lua_State *state);
    static int launchRay(lua_State *state);

    // Name, users, tags, objects, runtime objects, dynamics settings, time
    // factors, pause and broadcasts.
    static int getName(lua_State *state);
    static int getUserCount(lua_State *state);
    static int getUserAt(lua_State *state);
    static int sendEventToAllUsers(lua_State *state);
    static int sendEventToAllObjects(lua_State *state);
    static int getTaggedObjectCount(lua_State *state);
    static int getTaggedObjectAt(lua_State *state);
    static int getTaggedObjectTagAt(lua_State *state);
    static int getTaggedObject(lua_State *state);
    static int getObjectTag(lua_State *state);
    static int setObjectTag(lua_State *state);
    static int createRuntimeObject(lua_State *state);
    static int destroyRuntimeObject(lua_State *state);
    static int combineRuntimeObjectsGroup(lua_State *state);
    static int getObjectCount(lua_State *state);
    static int getObjectAt(lua_State *state);
    static int setDynamicsTimeStep(lua_State *state);
    static int getDynamicsTimeStep(lua_State *state);
    static int setDynamicsIterationsPerStep(lua_State *state);
    static int getDynamicsIterationsPerStep(lua_State *state);
    static int setDynamicsGravity(lua_State *state);
    static int getDynamicsGravity(lua_State *state);
    static int setDynamicsFrameTimeFactor(lua_State *state);
    static int getDynamicsFrameTimeFactor(lua_State *state);
    static int setAnimationsFrameTimeFactor(lua_State *state);
    static int getAnimationsFrameTimeFactor(lua_State *state);
    static int setParticlesFrameTimeFactor(lua_State *state);
    static int getParticlesFrameTimeFactor(lua_State *state);
    static int setTrailsFrameTimeFactor(lua_State *state);
    static int getTrailsFrameTimeFactor(lua_State *state);
    static int setPaused(lua_State *state);
    static int isPaused(lua_State *state);
};

} // namespace Tovarin::EngineCore
