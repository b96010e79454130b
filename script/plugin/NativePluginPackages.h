#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "script/plugin/KVRX.h"

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

// The plug-in side of a game's AI stack: the plug-ins registered with it
// and the script packages they add. Each package becomes a global Lua table
// whose functions are one-line wrappers calling
// ai.callNativePluginFunction with the function's number in this object's
// native function table; its constants become fields of the table. Plug-in
// callbacks are then called with KVRX::AIVariable arguments and their
// results are handed back to Lua.
class NativePluginPackages
{
public:
    // Arguments and results one call carries at most; further arguments
    // are dropped, further results ignored.
    static constexpr int kMaxArguments = 64;
    static constexpr int kMaxResults = 64;

    // Adds the plug-in to the list (false when it is there already), builds
    // its packages in the Lua state and fills its engine API object, when it
    // has one, with the engine's callbacks.
    bool RegisterPlugin(lua_State *state, KVRX::Plugin *plugin);
    // Builds the packages of one plug-in in the Lua state. Packages or
    // functions whose names are not Lua names are refused with a warning.
    bool RegisterPackages_Lua(lua_State *state, KVRX::Plugin *plugin);
    // Rebuilds the packages of every listed plug-in in a (new) Lua state;
    // native function numbers are handed out again.
    bool RegisterAllPackages_Lua(lua_State *state);
    // Empties the native function and constant tables.
    void UnregisterAllPackages();
    // Empties the plug-in list and both tables.
    void UnregisterAll();

    uint32_t GetPluginCount() const { return aPlugins.GetCount(); }
    KVRX::Plugin *GetPluginAt(uint32_t index) const { return aPlugins[index]; }
    uint32_t GetFunctionCount() const { return aFunctions.GetCount(); }
    uint32_t GetConstantCount() const { return aConstants.GetCount(); }
    // Null when no function has that number.
    KVRX::AIFunction const *GetFunction(uint32_t index) const;

    // The Lua line that makes package.function call function number `index`.
    static String BuildWrapperLine(char const *package, char const *function, uint32_t index);

    // Sets ai.callNativePluginFunction in the Lua state (making the `ai`
    // table when it is missing) to call this object's functions.
    void InstallCallFunction(lua_State *state);
    // ai.callNativePluginFunction(index, ...): converts the arguments,
    // calls the callback and pushes its results; an unknown number gives
    // no results. `packages` is the object whose functions are called.
    static int CallFunction_Lua(lua_State *state, NativePluginPackages const &packages);

private:
    bool RegisterPackage_Lua(lua_State *state, KVRX::AIPackage *package);

    Array<KVRX::Plugin *> aPlugins;
    Array<KVRX::AIFunction const *> aFunctions;
    Array<KVRX::AIConstant const *> aConstants;
};

} // namespace Tovarin::EngineCore
