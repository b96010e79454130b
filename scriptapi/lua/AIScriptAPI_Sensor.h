#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `sensor` package: an object's sensor volumes, spheres and boxes
// with an ID, an active flag and 16 category and 16 mask bits, that the
// scene tests against each other for sensor collision events and against
// rays. Volumes are named by their object and their index in the order
// they were added.
class AIScriptAPI_Sensor
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getCount(lua_State *state);
    static int setActiveAt(lua_State *state);
    static int isActiveAt(lua_State *state);
    static int setAllActive(lua_State *state);
    static int removeAll(lua_State *state);
    static int removeAt(lua_State *state);
    static int add(lua_State *state);
    static int getIDAt(lua_State *state);
    static int setIDAt(lua_State *state);
    static int getShapeTypeAt(lua_State *state);
    static int setSphereCenterAt(lua_State *state);
    static int setSphereRadiusAt(lua_State *state);
    static int getSphereCenterAt(lua_State *state);
    static int getSphereRadiusAt(lua_State *state);
    static int setBoxCenterAt(lua_State *state);
    static int setBoxSizeAt(lua_State *state);
    static int getBoxCenterAt(lua_State *state);
    static int getBoxSizeAt(lua_State *state);
    static int setCategoryBitAt(lua_State *state);
    static int getCategoryBitAt(lua_State *state);
    static int setMaskBitAt(lua_State *state);
    static int getMaskBitAt(lua_State *state);
};

} // namespace Tovarin::EngineCore
