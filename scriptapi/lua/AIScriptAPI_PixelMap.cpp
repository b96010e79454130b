/*
 * Lets Lua scripts read, draw on and save pixel maps. The function table ties script names to the
 * static functions, which find the map from the handle in argument 1, convert the other arguments
 * with the helpers, call GFXPixelMap or PixelMapOps, and return the number of values pushed. A
 * handle that gives no map raises no Lua error here: setters and drawing calls do nothing, the bOK
 * functions give false, and most getters give nil. Apart from the package object, nothing is kept
 * between calls.
 */
#include "scriptapi/lua/AIScriptAPI_PixelMap.h"

#include "foundation/String.h"
#include "graphics/resources/GFXPixelMap.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/PixelMapOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// The text after each function pointer lists its results, and the next one its arguments, both in
// stack order. Keep them in step with the code: getPixel names four results and returns 4, and in
// setPixel hPixelMap is argument 1, x is 2 and r is 4.
ScriptAPIFunction const aPixelMapFunctions[] = {
    {"getWidth", AIScriptAPI_PixelMap::getWidth, "nWidth", "hPixelMap", "", 0},
    {"getHeight", AIScriptAPI_PixelMap::getHeight, "nHeight", "hPixelMap", "", 0},
    {"lock", AIScriptAPI_PixelMap::lock, "bOK", "hPixelMap", "", 0},
    {"unlock", AIScriptAPI_PixelMap::unlock, "", "hPixelMap", "", 0},
    {"setPixel", AIScriptAPI_PixelMap::setPixel, "", "hPixelMap, x, y, r, g, b, a", "", 0},
    {"getPixel", AIScriptAPI_PixelMap::getPixel, "r, g, b, a", "hPixelMap, x, y", "", 0},
    {"createBrushFromTexture", AIScriptAPI_PixelMap::createBrushFromTexture, "bOK",
     "hPixelMap, sBrush, sTexture", "", 0},
    {"createBrushFromRectangle", AIScriptAPI_PixelMap::createBrushFromRectangle, "bOK",
     "hPixelMap, sBrush, x1, y1, x2, y2", "", 0},
    {"destroyBrush", AIScriptAPI_PixelMap::destroyBrush, "", "hPixelMap, sBrush", "", 0},
    {"getBrushCount", AIScriptAPI_PixelMap::getBrushCount, "nCount", "hPixelMap", "", 0},
    {"getBrushOrigin", AIScriptAPI_PixelMap::getBrushOrigin, "x, y", "hPixelMap, sBrush", "", 0},
    {"setBrushOrigin", AIScriptAPI_PixelMap::setBrushOrigin, "", "hPixelMap, sBrush, x, y", "", 0},
    {"getBrushWidth", AIScriptAPI_PixelMap::getBrushWidth, "nWidth", "hPixelMap, sBrush", "", 0},
    {"getBrushHeight", AIScriptAPI_PixelMap::getBrushHeight, "nHeight", "hPixelMap, sBrush", "", 0},
    {"setPenColor", AIScriptAPI_PixelMap::setPenColor, "", "hPixelMap, r, g, b, a", "", 0},
    {"setPenBrush", AIScriptAPI_PixelMap::setPenBrush, "", "hPixelMap, sBrush", "", 0},
    {"setPenMode", AIScriptAPI_PixelMap::setPenMode, "", "hPixelMap, kPenMode", "", 0},
    {"setFillColor", AIScriptAPI_PixelMap::setFillColor, "", "hPixelMap, r, g, b, a", "", 0},
    {"setFillBrush", AIScriptAPI_PixelMap::setFillBrush, "", "hPixelMap, sBrush", "", 0},
    {"setFillMode", AIScriptAPI_PixelMap::setFillMode, "", "hPixelMap, kFillMode", "", 0},
    {"setBlendMode", AIScriptAPI_PixelMap::setBlendMode, "", "hPixelMap, kBlendMode", "", 0},
    {"drawPoint", AIScriptAPI_PixelMap::drawPoint, "", "hPixelMap, x, y", "", 0},
    {"drawLine", AIScriptAPI_PixelMap::drawLine, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"drawRectangle", AIScriptAPI_PixelMap::drawRectangle, "", "hPixelMap, x1, y1, x2, y2", "", 0},
    {"saveToTexture", AIScriptAPI_PixelMap::saveToTexture, "bOK", "hPixelMap, sName", "", 0},
    {"getResourceHandle", AIScriptAPI_PixelMap::getResourceHandle, "hPixelMap", "sName", "", 0},
};

// The values come from GFXPixelMap's own enumerators, so scripts follow if those are renumbered.
// They go out as floats and come back through ToByte in PixelMapSetMode, so each must fit in a
// byte. Script names need not match the enumerators: kBlendModeDecal is kBlendAlpha.
ScriptAPIConstant const aPixelMapConstants[] = {
    {"kPenModeNone", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kPenNone), nullptr},
    {"kPenModeSolid", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kPenSolid), nullptr},
    {"kPenModeBrush", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kPenBrush), nullptr},
    {"kFillModeNone", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kFillNone), nullptr},
    {"kFillModeSolid", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kFillSolid), nullptr},
    {"kFillModeBrush", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kFillBrush), nullptr},
    {"kBlendModeDecal", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kBlendAlpha), nullptr},
    {"kBlendModeReplace", ScriptAPIConstant::eKindNumber, float(GFXPixelMap::kBlendReplace), nullptr},
};

// The pixel map of argument 1, or null.
GFXPixelMap *PixelMapArgument(lua_State *state)
{
    // The cast is not checked at run time. It relies on the handle type: whatever is pushed as
    // eHandlePixelMap must be a GFXPixelMap, as getResourceHandle does below.
    return static_cast<GFXPixelMap *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandlePixelMap));
}

// Lua numbers are floating point while the map takes 16-bit unsigned coordinates, so each
// coordinate argument goes through the one conversion in PixelMapOps.
uint16_t PixelMapCoordinate(lua_State *state, int index)
{
    return PixelMapOps::ToCoordinate(ScriptAPILua::ToNumber(state, index));
}

// Reads four arguments in a row as r, g, b and a, starting at first. The pen and fill setters pass
// 2 and so read 2 to 5; setPixel passes 4, after x and y, and reads 4 to 7.
GFXColor PixelMapColor(lua_State *state, int first)
{
    return PixelMapOps::ToColor(
        ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
        ScriptAPILua::ToNumber(state, first + 2), ScriptAPILua::ToNumber(state, first + 3));
}

// The name argument as a String; false when there is no text.
bool PixelMapName(lua_State *state, int index, String &name)
{
    char const *text = ScriptAPILua::ToString(state, index);
    // Tested before the assignment, so no null pointer reaches String and name keeps what the
    // caller had in it. Just a null pointer counts as no text: an empty string is still a name and
    // gives true.
    if (text == nullptr)
        return false;
    name = text;
    return true;
}

// Returns count so that a caller can end with this call. Failure then yields as many values as
// success, and a script that assigns r, g, b, a gets four nils.
int PixelMapPushNils(lua_State *state, int count)
{
    for (int i = 0; i < count; ++i)
        lua_pushnil(state);
    return count;
}

// Returns the result count, so a bOK function can push its answer and finish in one statement.
int PixelMapPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// A number the map or one of its brushes holds; nil without either.
int PixelMapPushSize(lua_State *state, uint16_t const *value)
{
    // The pointer serves as an optional value: null means there is nothing to report, while a
    // stored 0 is pushed as the number 0 and stays distinct from nil.
    if (value == nullptr)
        return PixelMapPushNils(state, 1);
    ScriptAPILua::PushUnsigned(state, *value);
    return 1;
}

// The map's width or height; nil without a map.
int PixelMapPushSide(lua_State *state, uint16_t (GFXPixelMap::*get)() const)
{
    GFXPixelMap const *map = PixelMapArgument(state);
    if (map == nullptr)
        return PixelMapPushNils(state, 1);
    // The getter arrives as a member pointer, which lets getWidth and getHeight share the null
    // check.
    ScriptAPILua::PushUnsigned(state, (map->*get)());
    return 1;
}

// A brush size read by name: nil without a map, a name or such a brush.
int PixelMapPushBrushSize(lua_State *state, uint16_t const *(GFXPixelMap::*get)(String const &) const)
{
    GFXPixelMap const *map = PixelMapArgument(state);
    String name;
    // The order matters: the name is read only once there is a map, and the getter runs only with
    // both. Any miss becomes a null pointer, which PixelMapPushSize turns into a single nil.
    return PixelMapPushSize(state,
                            map != nullptr && PixelMapName(state, 2, name) ? (map->*get)(name) : nullptr);
}

// Shared by the pen and fill colours. The colour arguments are read only when there is a map, and
// the script gets no result either way.
int PixelMapSetColor(lua_State *state, void (GFXPixelMap::*set)(GFXColor))
{
    if (GFXPixelMap *map = PixelMapArgument(state))
        (map->*set)(PixelMapColor(state, 2));
    return 0;
}

// Shared by the pen, fill and blend modes, whose setters all take one byte. Argument 2 is expected
// to be one of the package's constants for that mode.
int PixelMapSetMode(lua_State *state, void (GFXPixelMap::*set)(uint8_t))
{
    if (GFXPixelMap *map = PixelMapArgument(state))
        (map->*set)(ScriptAPILua::ToByte(state, 2));
    return 0;
}

// No text names the brush "".
int PixelMapSetBrushName(lua_State *state, void (GFXPixelMap::*set)(String const &))
{
    if (GFXPixelMap *map = PixelMapArgument(state)) {
        String name;
        // The result is ignored on purpose: without text, name stays as constructed and the setter
        // is still called. destroyBrush and setBrushOrigin differ, as they skip their call when
        // there is no name.
        PixelMapName(state, 2, name);
        (map->*set)(name);
    }
    return 0;
}

// Serves the shapes given by two points, with x1, y1, x2, y2 in arguments 2 to 5. C++ does not fix
// the order in which the four reads happen, but each names its own stack index, so every value
// lands in the right place.
int PixelMapDraw(lua_State *state, void (GFXPixelMap::*draw)(uint16_t, uint16_t, uint16_t, uint16_t))
{
    if (GFXPixelMap *map = PixelMapArgument(state))
        (map->*draw)(PixelMapCoordinate(state, 2), PixelMapCoordinate(state, 3), PixelMapCoordinate(state, 4),
                     PixelMapCoordinate(state, 5));
    return 0;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_PixelMap::GetPackage()
{
    // Built on the first call and shared by later ones. The two tables are at namespace scope, so
    // they are still there for as long as scripts can call in.
    static ScriptAPIPackage package("pixelmap", "", aPixelMapFunctions, aPixelMapConstants);
    return package;
}

int AIScriptAPI_PixelMap::getWidth(lua_State *state)
{
    return PixelMapPushSide(state, &GFXPixelMap::GetWidth);
}

int AIScriptAPI_PixelMap::getHeight(lua_State *state)
{
    return PixelMapPushSide(state, &GFXPixelMap::GetHeight);
}

int AIScriptAPI_PixelMap::lock(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    // The null test must come first, as it guards the call to Lock. A script sees false both for a
    // missing map and for a failed lock.
    return PixelMapPushBoolean(state, map != nullptr && map->Lock());
}

int AIScriptAPI_PixelMap::unlock(lua_State *state)
{
    // The flag passed to Unlock is fixed; the script function takes only the handle and has no say
    // in it.
    if (GFXPixelMap *map = PixelMapArgument(state))
        map->Unlock(true);
    return 0;
}

int AIScriptAPI_PixelMap::setPixel(lua_State *state)
{
    // Here the colour comes with the call, after the position, whereas drawPoint takes a position
    // alone.
    if (GFXPixelMap *map = PixelMapArgument(state))
        map->SetPixel(PixelMapCoordinate(state, 2), PixelMapCoordinate(state, 3), PixelMapColor(state, 4));
    return 0;
}

int AIScriptAPI_PixelMap::getPixel(lua_State *state)
{
    // Left uninitialised, so it may be read only after GetPixel has returned true.
    uint8_t rgba[4];
    // The map is passed on without a null check, so PixelMapOps::GetPixel has to accept null and
    // return false for it.
    if (!PixelMapOps::GetPixel(PixelMapArgument(state), PixelMapCoordinate(state, 2),
                               PixelMapCoordinate(state, 3), rgba))
        return PixelMapPushNils(state, 4);
    // Lua hands results over in the order they were pushed, so red goes first. Bytes 255, 128, 0,
    // 255 reach the script as r = 255, g = 128, b = 0, a = 255.
    for (uint8_t byte : rgba)
        ScriptAPILua::PushUnsigned(state, byte);
    return 4;
}

int AIScriptAPI_PixelMap::createBrushFromTexture(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    if (map == nullptr)
        return PixelMapPushBoolean(state, false);
    char const *brush = ScriptAPILua::ToString(state, 2);
    // Both names go on as raw text, null when the argument has none, so checking them is left to
    // the operation. createBrushFromRectangle checks its name itself.
    return PixelMapPushBoolean(
        state, PixelMapOps::CreateBrushFromTexture(map, brush, ScriptAPILua::ToString(state, 3)));
}

int AIScriptAPI_PixelMap::createBrushFromRectangle(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    String name;
    // After this test both the map and the name can be used. The corners are then passed on in
    // script order, arguments 3 to 6, without being sorted here.
    if (map == nullptr || !PixelMapName(state, 2, name))
        return PixelMapPushBoolean(state, false);
    return PixelMapPushBoolean(
        state, map->CreateBrushFromRectangle(name, PixelMapCoordinate(state, 3), PixelMapCoordinate(state, 4),
                                             PixelMapCoordinate(state, 5), PixelMapCoordinate(state, 6)));
}

int AIScriptAPI_PixelMap::destroyBrush(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    String name;
    if (map != nullptr && PixelMapName(state, 2, name))
        map->DestroyBrush(name);
    return 0;
}

int AIScriptAPI_PixelMap::getBrushCount(lua_State *state)
{
    GFXPixelMap const *map = PixelMapArgument(state);
    // Gives 0 without a map, unlike getWidth and getHeight, which give nil, so the result can be
    // used as a loop limit directly.
    ScriptAPILua::PushUnsigned(state, map != nullptr ? map->GetBrushCount() : 0);
    return 1;
}

int AIScriptAPI_PixelMap::getBrushOrigin(lua_State *state)
{
    GFXPixelMap const *map = PixelMapArgument(state);
    String name;
    // One pointer test covers both coordinates: the code below reads Y without a check, so
    // GetBrushOriginY must find a brush whenever GetBrushOriginX does. Testing the pointer and not
    // the value lets a brush with origin 0, 0 report two zeros.
    if (map == nullptr || !PixelMapName(state, 2, name) || map->GetBrushOriginX(name) == nullptr)
        return PixelMapPushNils(state, 2);
    ScriptAPILua::PushUnsigned(state, *map->GetBrushOriginX(name));
    ScriptAPILua::PushUnsigned(state, *map->GetBrushOriginY(name));
    return 2;
}

int AIScriptAPI_PixelMap::setBrushOrigin(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    String name;
    // Without a map or a name nothing happens, and the script is not told.
    if (map != nullptr && PixelMapName(state, 2, name))
        map->SetBrushOrigin(name, PixelMapCoordinate(state, 3), PixelMapCoordinate(state, 4));
    return 0;
}

int AIScriptAPI_PixelMap::getBrushWidth(lua_State *state)
{
    return PixelMapPushBrushSize(state, &GFXPixelMap::GetBrushWidth);
}

int AIScriptAPI_PixelMap::getBrushHeight(lua_State *state)
{
    return PixelMapPushBrushSize(state, &GFXPixelMap::GetBrushHeight);
}

int AIScriptAPI_PixelMap::setPenColor(lua_State *state)
{
    return PixelMapSetColor(state, &GFXPixelMap::SetPenColor);
}

int AIScriptAPI_PixelMap::setPenBrush(lua_State *state)
{
    return PixelMapSetBrushName(state, &GFXPixelMap::SetPenBrush);
}

int AIScriptAPI_PixelMap::setPenMode(lua_State *state)
{
    return PixelMapSetMode(state, &GFXPixelMap::SetPenMode);
}

int AIScriptAPI_PixelMap::setFillColor(lua_State *state)
{
    return PixelMapSetColor(state, &GFXPixelMap::SetFillColor);
}

int AIScriptAPI_PixelMap::setFillBrush(lua_State *state)
{
    return PixelMapSetBrushName(state, &GFXPixelMap::SetFillBrush);
}

int AIScriptAPI_PixelMap::setFillMode(lua_State *state)
{
    return PixelMapSetMode(state, &GFXPixelMap::SetFillMode);
}

int AIScriptAPI_PixelMap::setBlendMode(lua_State *state)
{
    return PixelMapSetMode(state, &GFXPixelMap::SetBlendMode);
}

int AIScriptAPI_PixelMap::drawPoint(lua_State *state)
{
    // Takes a single point, so it cannot go through PixelMapDraw, which passes four coordinates.
    if (GFXPixelMap *map = PixelMapArgument(state))
        map->DrawPoint(PixelMapCoordinate(state, 2), PixelMapCoordinate(state, 3));
    return 0;
}

int AIScriptAPI_PixelMap::drawLine(lua_State *state) { return PixelMapDraw(state, &GFXPixelMap::DrawLine); }

int AIScriptAPI_PixelMap::drawRectangle(lua_State *state)
{
    return PixelMapDraw(state, &GFXPixelMap::DrawRectangle);
}

int AIScriptAPI_PixelMap::saveToTexture(lua_State *state)
{
    GFXPixelMap *map = PixelMapArgument(state);
    if (map == nullptr)
        return PixelMapPushBoolean(state, false);
    // The name may be null here when argument 2 has no text; SaveToTexture receives it as it is,
    // and its answer becomes bOK.
    return PixelMapPushBoolean(state, PixelMapOps::SaveToTexture(map, ScriptAPILua::ToString(state, 2)));
}

int AIScriptAPI_PixelMap::getResourceHandle(lua_State *state)
{
    // Argument 1 is a name here and not a handle, so PixelMapArgument is not used. The result is
    // pushed with the same handle type that PixelMapArgument asks for, which is what lets a script
    // pass it to the other functions.
    ScriptAPILua::PushHandle(state, AIStack::eHandlePixelMap,
                             PixelMapOps::FindLoaded(ScriptAPILua::ToString(state, 1)));
    return 1;
}

} // namespace Tovarin::EngineCore
