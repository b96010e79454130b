#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `projector` package: objects that project a map (texture, texture
// clip, render map, movie or pixel map) onto the scene through a
// perspective frustum, tinted by a colour and an opacity and limited by a
// clip mask.
class AIScriptAPI_Projector
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setColor(lua_State *state);
    static int getColor(lua_State *state);
    static int setOpacity(lua_State *state);
    static int getOpacity(lua_State *state);
    static int setFieldOfView(lua_State *state);
    static int getFieldOfView(lua_State *state);
    static int setMinClipDistance(lua_State *state);
    static int getMinClipDistance(lua_State *state);
    static int setMaxClipDistance(lua_State *state);
    static int getMaxClipDistance(lua_State *state);
    static int setMap(lua_State *state);
    static int playMapMovie(lua_State *state);
    static int pauseMapMovie(lua_State *state);
    static int stopMapMovie(lua_State *state);
    static int setClipMaskBit(lua_State *state);
    static int getClipMaskBit(lua_State *state);
};

} // namespace Tovarin::EngineCore
