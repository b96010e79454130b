#pragma once

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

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

    // Turns the light userdata of a script handle into the text appended
    // for it; installed by the script runtime, which owns the handle table.
    // Writes at most `size` bytes, terminator included; false leaves the
    // pointer's "%p" text to the package.
    using HandleTextResolver = bool (*)(lua_State *state, void *handle, char *text, uint32_t size);
    static void SetHandleTextResolver(HandleTextResolver resolver);

    struct Function
    {
        char const *pName;
        int (*pFunction)(lua_State *);
    };
    static constexpr uint32_t kFunctionCount = 5;
    static Function const aFunctions[kFunctionCount];

    // Adds the package's functions to a table "log" among the state's
    // globals.
    static void Register(lua_State *state);

    static int message(lua_State *state);
    static int warning(lua_State *state);
    static int error(lua_State *state);
    static int enable(lua_State *state);
    static int isEnabled(lua_State *state);
};

} // namespace Tovarin::EngineCore
