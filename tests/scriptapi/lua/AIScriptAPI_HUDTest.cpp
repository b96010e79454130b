#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "foundation/String.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>
#include <string>

using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::ScriptAPIPackage;
using Tovarin::EngineCore::String;

namespace {

// A running game with its current user, and a Lua state that sees the
// package as the global table "hud", its constants included.
class HUDPackageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(game->Run());
        kernel->SetCurrentGame(game);
        ASSERT_NE(game->GetCurrentPlayer(), nullptr);
        tree = game->GetCurrentPlayer()->GetHUDTree();
        ASSERT_NE(tree, nullptr);
        state = luaL_newstate();
        ScriptAPIPackage &package = AIScriptAPI_HUD::GetPackage();
        TestSupport::SetLuaPackageGlobal(state, package, "hud");
    }

    void TearDown() override
    {
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
    }

    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    HUDTree *tree = nullptr;
    lua_State *state = nullptr;
};

} // namespace

// Positions and sizes are hundredths of the parent (50 is its centre), the
// four colour bytes make the colour word red first (each by the 8-bit
// rule), and a number becomes the label's text.
TEST_F(HUDPackageTest, ComponentsTakeTheScriptsUnits)
{
    Run("local h = hud.newComponent(nil, hud.kComponentTypeLabel, 'Score')\n"
        "hud.setComponentPosition(h, 50, 50)");
    HUDElement *label = tree->GetElementFromTag("Score");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetType(), HUDElement::kTypeLabel);
    EXPECT_EQ(label->GetPosition().x, 0.0f);
    EXPECT_EQ(label->GetPosition().y, 0.0f);

    struct Case
    {
        char const *code;
        float x, y, w, h;
    };
    Case const cases[] = {{"hud.setComponentPosition(h, 0, 0)", -1.0f, -1.0f, 0.0f, 0.0f},
                          {"hud.setComponentPosition(h, 150, 25)", 2.0f, -0.5f, 0.0f, 0.0f},
                          {"hud.setComponentSize(h, 100, 50)", 2.0f, -0.5f, 2.0f, 1.0f}};
    for (Case const &c : cases) {
        Run(std::string("local h = hud.getComponent(nil, 'Score')\n") + c.code);
        EXPECT_NEAR(label->GetPosition().x, c.x, 1e-6f) << c.code;
        EXPECT_NEAR(label->GetPosition().y, c.y, 1e-6f) << c.code;
        EXPECT_NEAR(label->GetSize().x, c.w, 1e-6f) << c.code;
        EXPECT_NEAR(label->GetSize().y, c.h, 1e-6f) << c.code;
    }

    Run("local h = hud.getComponent(nil, 'Score')\n"
        "hud.setComponentBackgroundColor(h, 255, 0, 128, 256)\n"
        "hud.setComponentForegroundColor(h, 1, 2, 3, 4)\n"
        "hud.setComponentBorderColor(h, -1, 0, 0, 255)\n"
        "hud.setLabelText(h, 12)");
    EXPECT_EQ(label->GetBackgroundColor().GetR8G8B8A8(), 0xFF008000u);
    EXPECT_EQ(label->GetForegroundColor().GetR8G8B8A8(), 0x01020304u);
    EXPECT_EQ(label->GetBorderColor().GetR8G8B8A8(), 0xFF0000FFu);
    EXPECT_STREQ(label->GetText().GetBuffer(), "12");
    Run("hud.setLabelText(hud.getComponent(nil, 'Score'), nil)");
    EXPECT_TRUE(label->GetText().IsEmpty());
}

// Unknown tags and fonts give nil and false; a tag in use makes no second
// component; an empty font name leaves the tree without a default font.
TEST_F(HUDPackageTest, MissingTargetsChangeNothing)
{
    Run("first = hud.newComponent(nil, hud.kComponentTypeLabel, 'Once')\n"
        "second = hud.newComponent(nil, hud.kComponentTypeLabel, 'Once')\n"
        "unknown = hud.getComponent(nil, 'Nobody')\n"
        "missingFont = hud.setDefaultFont(nil, 'NoSuchFont')\n"
        "noFont = hud.setDefaultFont(nil, '')\n"
        "hud.setComponentPosition(nil, 10, 10)");
    auto global = [&](char const *name) {
        lua_getglobal(state, name);
        int const type = lua_type(state, -1);
        bool const truth = lua_toboolean(state, -1) != 0;
        lua_pop(state, 1);
        return std::to_string(type) + (truth ? ":true" : ":false");
    };
    EXPECT_EQ(global("first"), std::to_string(LUA_TLIGHTUSERDATA) + ":true");
    EXPECT_EQ(global("second"), std::to_string(LUA_TNIL) + ":false");
    EXPECT_EQ(global("unknown"), std::to_string(LUA_TNIL) + ":false");
    EXPECT_EQ(global("missingFont"), std::to_string(LUA_TBOOLEAN) + ":false");
    EXPECT_EQ(global("noFont"), std::to_string(LUA_TBOOLEAN) + ":true");
    EXPECT_EQ(tree->GetElementCount(), 1u);
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
}
