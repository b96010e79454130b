#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `pixelmap` package: drawing into pixel maps, CPU-side pictures that
// mirror a texture of their size. A script locks a map, sets pixels or
// draws points, lines and rectangles with a pen and a fill (a colour or a
// named brush, blended with the pixels under them), and unlocks it, which
// uploads the pixels to the texture when anything changed.
class AIScriptAPI_PixelMap
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getWidth(lua_State *state);
    static int getHeight(lua_State *state);
    static int lock(lua_State *state);
    static int unlock(lua_State *state);
    static int setPixel(lua_State *state);
    static int getPixel(lua_State *state);
    static int createBrushFromTexture(lua_State *state);
    static int createBrushFromRectangle(lua_State *state);
    static int destroyBrush(lua_State *state);
    static int getBrushCount(lua_State *state);
    static int getBrushOrigin(lua_State *state);
    static int setBrushOrigin(lua_State *state);
    static int getBrushWidth(lua_State *state);
    static int getBrushHeight(lua_State *state);
    static int setPenColor(lua_State *state);
    static int setPenBrush(lua_State *state);
    static int setPenMode(lua_State *state);
    static int setFillColor(lua_State *state);
    static int setFillBrush(lua_State *state);
    static int setFillMode(lua_State *state);
    static int setBlendMode(lua_State *state);
    static int drawPoint(lua_State *state);
    static int drawLine(lua_State *state);
    static int drawRectangle(lua_State *state);
    static int saveToTexture(lua_State *state);
    static int getResourceHandle(lua_State *state);
};

} // namespace Tovarin::EngineCore
