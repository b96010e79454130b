#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `scene` package: what scripts ask of a scene. Ray casts report the
// nearest collider, sensor volume or terrain chunk that a ray meets; each
// cast pushes the same number of results whether it hits or not. The
// terrain functions read the scene's terrain and change its display
// settings; without a terrain they answer their defaults.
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
};

} // namespace Tovarin::EngineCore
