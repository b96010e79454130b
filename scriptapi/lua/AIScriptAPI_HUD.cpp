#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "files/ResourceFactory.h"
#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "graphics/resources/GFXFont.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aHUDFunctions[] = {
    {"newComponent", AIScriptAPI_HUD::newComponent, "hComponent", "hUser, kType, sOptionalTag", "", 0},
    {"setDefaultFont", AIScriptAPI_HUD::setDefaultFont, "bOK", "hUser, sFont", "", 0},
    {"getComponent", AIScriptAPI_HUD::getComponent, "hComponent", "hUser, sTag", "", 0},
    {"setComponentPosition", AIScriptAPI_HUD::setComponentPosition, "", "hComponent, nPosX, nPosY", "", 0},
    {"setComponentSize", AIScriptAPI_HUD::setComponentSize, "", "hComponent, nSizeX, nSizeY", "", 0},
    {"setComponentBackgroundColor", AIScriptAPI_HUD::setComponentBackgroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setComponentForegroundColor", AIScriptAPI_HUD::setComponentForegroundColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setComponentBorderColor", AIScriptAPI_HUD::setComponentBorderColor, "",
     "hComponent, nRed, nGreen, nBlue, nAlpha", "", 0},
    {"setLabelText", AIScriptAPI_HUD::setLabelText, "", "hComponent, sText", "", 0},
};

ScriptAPIConstant const aHUDConstants[] = {
    {"kComponentTypeContainer", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kComponentTypeButton", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kComponentTypeList", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kComponentTypeLabel", ScriptAPIConstant::eKindNumber, 4.0f, nullptr},
    {"kComponentTypePicture", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kComponentTypeEdit", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
    {"kComponentTypeMovie", ScriptAPIConstant::eKindNumber, 7.0f, nullptr},
    {"kComponentTypeProgress", ScriptAPIConstant::eKindNumber, 8.0f, nullptr},
    {"kComponentTypeSlider", ScriptAPIConstant::eKindNumber, 11.0f, nullptr},
    {"kComponentTypeRenderMap", ScriptAPIConstant::eKindNumber, 12.0f, nullptr},
    {"kComponentTypePixelMap", ScriptAPIConstant::eKindNumber, 14.0f, nullptr},
    {"kComponentTypeCheck", ScriptAPIConstant::eKindNumber, 15.0f, nullptr},
};

// Positions and sizes are in hundredths of the parent: 50 is its centre.
constexpr float kHUDPercent = 0.02f;

// The user the handle names, else (a nil, missing or stale handle) the
// current user. A remote user is no target unless asked for.
GamePlayer *HUDScriptUser(lua_State *state, int index, bool remoteToo = false)
{
    auto *player = static_cast<GamePlayer *>(
        ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindUser));
    if (player == nullptr) {
        Game *game = Kernel::GetInstance()->GetCurrentGame();
        player = game != nullptr ? game->GetCurrentPlayer() : nullptr;
    }
    if (player == nullptr || (!remoteToo && !player->IsLocal()))
        return nullptr;
    return player;
}

HUDTree *HUDScriptTree(lua_State *state, int index)
{
    GamePlayer *player = HUDScriptUser(state, index);
    return player != nullptr ? player->GetHUDTree() : nullptr;
}

HUDElement *HUDScriptComponent(lua_State *state, int index)
{
    return static_cast<HUDElement *>(
        ScriptAPILua::ToHandleTarget(state, index, AIScriptAPI_HUD::kHandleKindComponent));
}

void PushComponent(lua_State *state, HUDElement *component)
{
    if (component != nullptr)
        ScriptAPILua::PushHandle(state, AIScriptAPI_HUD::kHandleKindComponent, component);
    else
        lua_pushnil(state);
}

// The colour word of four bytes, red first.
GFXColor HUDScriptColor(lua_State *state, int first)
{
    uint32_t rgba = 0;
    for (int i = 0; i < 4; ++i)
        rgba = rgba << 8 | ScriptAPILua::ToByte(state, first + i);
    return GFXColor().SetR8G8B8A8(rgba);
}

// The colour setters: the component and the colour's four bytes.
int SetComponentColor(lua_State *state, void (HUDElement::*set)(GFXColor const &))
{
    if (HUDElement *e = HUDScriptComponent(state, 1))
        (e->*set)(HUDScriptColor(state, 2));
    return 0;
}

// A resource name as the calling AI model means it.
String HUDScriptResourceName(char const *name)
{
    String qualified;
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    AIInstance *instance = stack != nullptr ? stack->GetAIInstance() : nullptr;
    if (instance == nullptr || instance->GetModel() == nullptr)
        return String(name);
    return QualifyResourceName(qualified, String(name), instance->GetModel()->GetLuaNamespaceList());
}

} // namespace

ScriptAPIPackage &AIScriptAPI_HUD::GetPackage()
{
    static ScriptAPIPackage package("hud", "The user's HUD", aHUDFunctions, aHUDConstants);
    return package;
}

int AIScriptAPI_HUD::newComponent(lua_State *state)
{
    HUDTree *tree = HUDScriptTree(state, 1);
    char const *tag = lua_tostring(state, 3);
    PushComponent(state,
                  tree != nullptr ? tree->CreateElement(ScriptAPILua::ToByte(state, 2), tag) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::getComponent(lua_State *state)
{
    HUDTree *tree = HUDScriptTree(state, 1);
    char const *tag = lua_tostring(state, 2);
    PushComponent(state, tree != nullptr && tag != nullptr ? tree->GetElementFromTag(tag) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::setDefaultFont(lua_State *state)
{
    GamePlayer *player = HUDScriptUser(state, 1, true);
    HUDTree *tree = player != nullptr ? player->GetHUDTree() : nullptr;
    char const *name = lua_tostring(state, 2);
    bool ok = tree != nullptr;
    if (ok && (name == nullptr || name[0] == '\0')) {
        tree->SetDefaultFont(nullptr);
    } else if (ok) {
        ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
        Resource *font = factory->GetResource(Resource::kTypeFont, HUDScriptResourceName(name));
        ok = font != nullptr;
        if (ok) {
            tree->SetDefaultFont(static_cast<GFXFont *>(font));
            font->Release();
        }
    }
    lua_pushboolean(state, ok ? 1 : 0);
    return 1;
}

int AIScriptAPI_HUD::setComponentPosition(lua_State *state)
{
    if (HUDElement *e = HUDScriptComponent(state, 1))
        e->SetPosition(Vector2(ScriptAPILua::ToNumber(state, 2) * kHUDPercent - 1.0f,
                               ScriptAPILua::ToNumber(state, 3) * kHUDPercent - 1.0f));
    return 0;
}

int AIScriptAPI_HUD::setComponentSize(lua_State *state)
{
    if (HUDElement *e = HUDScriptComponent(state, 1))
        e->SetSize(Vector2(ScriptAPILua::ToNumber(state, 2) * kHUDPercent,
                           ScriptAPILua::ToNumber(state, 3) * kHUDPercent));
    return 0;
}

int AIScriptAPI_HUD::setComponentBackgroundColor(lua_State *state)
{
    return SetComponentColor(state, &HUDElement::SetBackgroundColor);
}

int AIScriptAPI_HUD::setComponentForegroundColor(lua_State *state)
{
    return SetComponentColor(state, &HUDElement::SetForegroundColor);
}

int AIScriptAPI_HUD::setComponentBorderColor(lua_State *state)
{
    return SetComponentColor(state, &HUDElement::SetBorderColor);
}

// A number becomes its text; nil empties the text.
int AIScriptAPI_HUD::setLabelText(lua_State *state)
{
    char const *text = ScriptAPILua::ToString(state, 2);
    if (HUDElement *e = HUDScriptComponent(state, 1))
        e->LabelSetText(String(text != nullptr ? text : ""));
    return 0;
}

} // namespace Tovarin::EngineCore
