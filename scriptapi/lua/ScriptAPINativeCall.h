#pragma once

struct lua_State;

namespace KVRX {
struct AIFunction;
}

namespace Tovarin::EngineCore {

// Calls a native function (a plug-in's, or one the host registered) from a
// Lua package function whose first argument names it: the arguments from
// position 2 on become up to 32 native values (nil, boolean, number, Lua's
// own text, handle number; any other kind nil; more than 32 are ignored),
// and the function's results are pushed back in order until the first of a
// type no script value has. More than 32 results, or a negative count, are
// taken as 32 and 0. A result string without text pushes "" when
// `emptyTextForNone` is set, nil otherwise. Returns the number of values
// pushed.
class ScriptAPINativeCall
{
public:
    static constexpr int kValueCount = 32;

    static int Call(lua_State *state, KVRX::AIFunction const &function, bool emptyTextForNone);
};

} // namespace Tovarin::EngineCore
