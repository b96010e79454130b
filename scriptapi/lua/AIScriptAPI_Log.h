#pragma once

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
    static constexpr int kScriptingCategory = 5;
    // The line is built in a buffer of this size; longer lines are cut.
    static constexpr uint32_t kLineBufferSize = 2048;
    // A string among several values contributes at most this many
    // characters.
    static constexpr uint32_t kMaxStringPiece = 512;

    static ScriptAPIPackage &GetPackage();

    static int message(lua_State *state);
    static int warning(lua_State *state);
    static int error(lua_State *state);
    static int enable(lua_State *state);
    static int isEnabled(lua_State *state);
};

} // namespace Tovarin::EngineCore
