#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class GFXColor;

// Colours as the packages that give them to scripts push them: red, green
// and blue as numbers from 0 to 1 (byte x 0.003921569), alpha left out.
class ScriptAPIColor
{
public:
    // Pushes the three numbers and returns their count.
    static int PushRGB(lua_State *state, GFXColor const &colour);
};

} // namespace Tovarin::EngineCore
