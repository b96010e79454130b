/*
 * Pushes a colour's red, green and blue in that order, so blue ends up on top of the Lua stack.
 */
#include "scriptapi/lua/ScriptAPIColor.h"

#include "foundation/GFXColor.h"
#include "scriptapi/lua/ScriptAPILua.h"

namespace Tovarin::EngineCore {

int ScriptAPIColor::PushRGB(lua_State *state, GFXColor const &colour)
{
    ScriptAPILua::PushNumber(state, colour.GetRF());
    ScriptAPILua::PushNumber(state, colour.GetGF());
    ScriptAPILua::PushNumber(state, colour.GetBF());
    return 3;
}

} // namespace Tovarin::EngineCore
