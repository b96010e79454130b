#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `collider` package: gives an object collider attributes (the static
// collision geometry the scene's dynamics builds from its shape) or takes
// them away, and chooses when that geometry is switched off.
class AIScriptAPI_Collider
{
public:
    static ScriptAPIPackage &GetPackage();

    static int create(lua_State *state);
    static int destroy(lua_State *state);
    static int setAlwaysDisabled(lua_State *state);
    static int isAlwaysDisabled(lua_State *state);
    static int setDisabledWhenObjectInactive(lua_State *state);
    static int isDisabledWhenObjectInactive(lua_State *state);
};

} // namespace Tovarin::EngineCore
