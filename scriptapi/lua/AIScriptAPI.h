#pragma once

#include "scriptapi/lua/ScriptAPI.h"

namespace Tovarin::EngineCore {

// The engine's script API: the packages scripts reach through Lua, listed in
// their fixed order (ai first). The kernel makes the one instance.
//
// Adding a package: write scriptapi/lua/AIScriptAPI_<Name>.h/.cpp with a
// class AIScriptAPI_<Name> whose static functions are the Lua functions, list
// them in a static ScriptAPIFunction table (and constants in a
// ScriptAPIConstant table), give the class a static `ScriptAPIPackage
// &GetPackage()` returning a static ScriptAPIPackage made from the tables,
// and point the package's row of the ordered list in AIScriptAPI.cpp at
// that function.
class AIScriptAPI : public ScriptAPI
{
public:
    static constexpr uint32_t kPackageCount = 36;

    AIScriptAPI();
};

} // namespace Tovarin::EngineCore
