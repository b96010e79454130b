#pragma once

#include "scriptapi/ops/LogOps.h"

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The scripts' "log" package: message, warning and error lines in the
// scripting category, built from any number of values, and the switch of
// the whole engine log.
class AIScriptAPI_Log
{
public:
    static constexpr int kScriptingCategory = LogOps::kScriptingCategory;
    static constexpr uint32_t kLineBufferSize = LogOps::kLineBufferSize;
    static constexpr uint32_t kMaxStringPiece = LogOps::kMaxStringPiece;

    static ScriptAPIPackage &GetPackage();

    static int message(lua_State *state);
    static int warning(lua_State *state);
    static int error(lua_State *state);
    static int enable(lua_State *state);
    static int isEnabled(lua_State *state);
};

} // namespace Tovarin::EngineCore
