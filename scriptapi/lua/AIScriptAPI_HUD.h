#pragma once

#include <cstdint>

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The scripts' "hud" package: the user's HUD tree and its components. So
// far it holds creating and finding components, the tree's default font,
// the components' placement and colours and the labels' text; its other
// entries are not there yet.
class AIScriptAPI_HUD
{
public:
    // Handle kinds of the package's targets.
    static constexpr uint32_t kHandleKindUser = 3;
    static constexpr uint32_t kHandleKindComponent = 5;

    static ScriptAPIPackage &GetPackage();

    static int newComponent(lua_State *state);
    static int getComponent(lua_State *state);
    static int setDefaultFont(lua_State *state);
    static int setComponentPosition(lua_State *state);
    static int setComponentSize(lua_State *state);
    static int setComponentBackgroundColor(lua_State *state);
    static int setComponentForegroundColor(lua_State *state);
    static int setComponentBorderColor(lua_State *state);
    static int setLabelText(lua_State *state);
};

} // namespace Tovarin::EngineCore
