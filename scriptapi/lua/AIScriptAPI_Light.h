#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `light` package: the light attributes of a scene object (type,
// dynamic and active switches, colour, clip mask bits and the view-space
// rectangle that limits its dynamic shadows), from which the renderer
// lights the scene.
class AIScriptAPI_Light
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getType(lua_State *state);
    static int isDynamic(lua_State *state);
    static int setDynamic(lua_State *state);
    static int isActive(lua_State *state);
    static int setActive(lua_State *state);
    static int setColor(lua_State *state);
    static int getColor(lua_State *state);
    static int setClipMaskBit(lua_State *state);
    static int getClipMaskBit(lua_State *state);
    static int setDynamicShadowsViewSpaceClipRectangle(lua_State *state);
    static int getDynamicShadowsViewSpaceClipRectangle(lua_State *state);
};

} // namespace Tovarin::EngineCore
