#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `group` package: the sub-objects of group objects.
class AIScriptAPI_Group
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getSubObjectCount(lua_State *state);
    static int getSubObjectAt(lua_State *state);
};

} // namespace Tovarin::EngineCore
