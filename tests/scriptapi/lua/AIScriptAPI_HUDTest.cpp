/*
 * Drives the "hud" Lua package from script text and checks the outcome both as the script sees it
 * and in the engine's HUD tree. Each test gets a freshly initialised kernel, a running game and a
 * new Lua state, and they share nothing but the fixture's setup. Chunks go through Run when only
 * their effect matters and through Results when their return values are compared. Most tests walk
 * a table of rows against one tree, and rows often build on the state left by earlier ones, so
 * their order matters. Globals set by one chunk stay visible to later chunks, while Lua locals end
 * with their chunk.
 */
#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "TempFolder.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "files/ResourceFactory.h"
#include "files/ResourceTestSupport.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <lua5.1/lua.hpp>
#include <string>

namespace AIScriptAPI_HUDTests {

using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::HUDAction;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::ScriptAPILua;
using Tovarin::EngineCore::ScriptAPIPackage;
using Tovarin::EngineCore::String;

namespace {

// A running game with its current user, and a Lua state that sees the
// package as the global table "hud", its constants included.
class HUDPackageTest : public ::testing::Test
{
protected:
    // The steps depend on each other: the kernel must be initialised before it can make a game,
    // and the player and its tree are read from the game once it runs. A failed ASSERT leaves
    // SetUp at that point; googletest then skips the test body but still calls TearDown, so the
    // members it has not reached keep their null defaults.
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

    // Undoes SetUp from the inside out: the script state goes first, then the kernel forgets the
    // game before the game is released, and the kernel shuts down last. State and game are tested
    // for null because SetUp may have stopped early; the kernel pointer is assigned in SetUp's
    // first statement.
    void TearDown() override
    {
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
    }

    // Compiles and runs the text as one chunk. On failure Lua leaves the error message on top of
    // the stack, which is what the assertion prints. The ASSERT returns from Run alone, so the
    // calling test carries on after a script error, though it is marked as failed.
    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    // What the chunk returns, as "a, b, ...": numbers in "%g" form, nil,
    // true and false, strings in quotes, handles as "h".
    std::string Results(std::string const &code)
    {
        return TestSupport::LuaResults(state, code);
    }

    // A global naming the user as a script handle.
    void SetUserGlobal(char const *name, GamePlayer *user)
    {
        // Leaves the handle on top of the Lua stack, where lua_setglobal takes it off again, so
        // the stack is balanced. The global is not updated afterwards: if the user is destroyed,
        // the script keeps the old handle.
        ScriptAPILua::PushHandle(state, AIScriptAPI_HUD::kHandleKindUser, user);
        lua_setglobal(state, name);
    }

    // The shared instance from GetInstance; the fixture starts it and shuts it down but does not
    // delete it.
    Kernel *kernel = nullptr;
    // The fixture releases this reference in TearDown, after the kernel has let go of the game.
    Game *game = nullptr;
    // Borrowed from the current player, so it must not be used once the game is released.
    HUDTree *tree = nullptr;
    // Owned by the fixture, which closes it before the game and the kernel go.
    lua_State *state = nullptr;
};

} // namespace

// Positions and sizes are hundredths of the parent (50 is its centre), the
// four colour bytes make the colour word red first (each by the 8-bit
// rule), and a number becomes the label's text.
TEST_F(HUDPackageTest, ComponentsTakeTheScriptsUnits)
{
    // The handle is a local of this chunk, so later chunks have to find the component again by its
    // tag.
    Run("local h = hud.newComponent(nil, hud.kComponentTypeLabel, 'Score')\n"
        "hud.setComponentPosition(h, 50, 50)");
    HUDElement *label = tree->GetElementFromTag("Score");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetType(), HUDElement::kTypeLabel);
    // A stored position runs from -1 to 1 across the parent, so script value p becomes (p - 50) /
    // 50, and 50 lands on 0.
    EXPECT_EQ(label->GetPosition().x, 0.0f);
    EXPECT_EQ(label->GetPosition().y, 0.0f);

    // The floats are the whole expected state after the row, position and size together, so a
    // setter that disturbs the other pair is noticed.
    struct Case
    {
        char const *code;
        float x, y, w, h;
    };
    // Rows accumulate. 150 gives (150 - 50) / 50 = 2 and 25 gives -0.5, and the size row still
    // expects that position. A size has no centre offset: 100 / 50 = 2 and 50 / 50 = 1.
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

    // Each byte keeps its low 8 bits: 256 stores 0 and -1 stores 255. The background 255, 0, 128,
    // 256 therefore reads FF 00 80 00, with red in the top byte.
    Run("local h = hud.getComponent(nil, 'Score')\n"
        "hud.setComponentBackgroundColor(h, 255, 0, 128, 256)\n"
        "hud.setComponentForegroundColor(h, 1, 2, 3, 4)\n"
        "hud.setComponentBorderColor(h, -1, 0, 0, 255)\n"
        "hud.setLabelText(h, 12)");
    EXPECT_EQ(label->GetBackgroundColor().GetR8G8B8A8(), 0xFF008000u);
    EXPECT_EQ(label->GetForegroundColor().GetR8G8B8A8(), 0x01020304u);
    EXPECT_EQ(label->GetBorderColor().GetR8G8B8A8(), 0xFF0000FFu);
    EXPECT_STREQ(label->GetText().GetBuffer(), "12");
    // A nil text empties the label instead of leaving the 12 in place.
    Run("hud.setLabelText(hud.getComponent(nil, 'Score'), nil)");
    EXPECT_TRUE(label->GetText().IsEmpty());
}

// Unknown tags and fonts give nil and false; a tag in use makes no second
// component; an empty font name leaves the tree without a default font.
TEST_F(HUDPackageTest, MissingTargetsChangeNothing)
{
    // These are globals so that their values outlive the chunk and can be inspected from C++. The
    // closing call with a nil component must pass without raising a Lua error, or Run would fail.
    Run("first = hud.newComponent(nil, hud.kComponentTypeLabel, 'Once')\n"
        "second = hud.newComponent(nil, hud.kComponentTypeLabel, 'Once')\n"
        "unknown = hud.getComponent(nil, 'Nobody')\n"
        "missingFont = hud.setDefaultFont(nil, 'NoSuchFont')\n"
        "noFont = hud.setDefaultFont(nil, '')\n"
        "hud.setComponentPosition(nil, 10, 10)");
    // Gives the Lua type number and the truth value together. Truth alone would not do, since nil
    // and false both count as false in Lua, and the entries differ in which of the two they
    // return. The value is popped so that repeated calls leave the stack as it was.
    auto global = [&](char const *name) {
        lua_getglobal(state, name);
        int const type = lua_type(state, -1);
        bool const truth = lua_toboolean(state, -1) != 0;
        lua_pop(state, 1);
        return std::to_string(type) + (truth ? ":true" : ":false");
    };
    // A handle is light userdata, a bare pointer value that Lua neither owns nor collects, so
    // dropping it in the script destroys nothing.
    EXPECT_EQ(global("first"), std::to_string(LUA_TLIGHTUSERDATA) + ":true");
    EXPECT_EQ(global("second"), std::to_string(LUA_TNIL) + ":false");
    EXPECT_EQ(global("unknown"), std::to_string(LUA_TNIL) + ":false");
    EXPECT_EQ(global("missingFont"), std::to_string(LUA_TBOOLEAN) + ":false");
    // An empty name is a valid request for no font and succeeds, whereas a name that cannot be
    // found reports false.
    EXPECT_EQ(global("noFont"), std::to_string(LUA_TBOOLEAN) + ":true");
    // The refused second 'Once' must not have left an extra element behind.
    EXPECT_EQ(tree->GetElementCount(), 1u);
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
}

// Entries marked for the current user fall back to it when the handle names
// no user (nil or a user destroyed since); counting, enumeration, validity
// and focus do not. A remote user is no target, except for the default
// font.
TEST_F(HUDPackageTest, TheCurrentUserStandsInOnlyWhereTheEntrySaysSo)
{
    // The same user that nil may fall back to, but named outright, so each row can set the two
    // side by side.
    SetUserGlobal("me", game->GetCurrentPlayer());
    // The 7 is the id by which DestroyPlayer removes this user at the end of the test.
    GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    // The remote user does have a tree, so the refusals below come from its being remote and not
    // from a missing tree.
    ASSERT_NE(remote->GetHUDTree(), nullptr);
    SetUserGlobal("remote", remote);
    Run("label = hud.newComponent(nil, hud.kComponentTypeLabel, 'L')");
    EXPECT_EQ(tree->GetElementCount(), 1u);

    struct Case
    {
        char const *code;
        char const *results;
    };
    // In most rows the first call passes nil and the second passes a real handle, which shows
    // whether the entry falls back. The tree holds the label 'L' alone, so index 0 is valid, while
    // 1 is past the end and -1 before the start; both give nil.
    Case const cases[] = {
        {"return hud.getComponentCount(nil), hud.getComponentCount(me)", "0, 1"},
        {"return hud.getComponentAt(nil, 0), hud.getComponentAt(me, 0)", "nil, h"},
        {"return hud.getComponentAt(me, 1), hud.getComponentAt(me, -1)", "nil, nil"},
        {"return hud.getComponent(nil, 'L'), hud.getComponent(me, 'L'), hud.getComponent(nil, 'M')",
         "h, h, nil"},
        {"return hud.checkValidity(nil), hud.checkValidity(me)", "false, true"},
        {"return hud.killFocus(nil), hud.killFocus(me)", "false, true"},
        {"return hud.getComponentCount(remote), hud.checkValidity(remote), hud.killFocus(remote)",
         "0, false, false"},
        {"return hud.newComponent(remote, hud.kComponentTypeLabel), hud.newAction(remote), "
         "hud.newTimer(remote)",
         "nil, nil, nil"},
        {"return hud.getComponent(remote, 'L'), hud.getDefaultTextShadowColor(remote)", "nil, 0, 0, 0, 0"},
        {"return hud.newTemplateInstance(remote, 'Menu', 'm'), hud.getDefaultFontName(remote)", "false, ''"},
        {"return hud.enableOffscreenOutput(remote, 'Out', true)", "false"},
        {"return hud.setDefaultFont(remote, '')", "true"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Results(c.code), c.results) << c.code;
    // A nil result alone would not show that nothing was created, so the remote tree is checked
    // directly.
    EXPECT_EQ(remote->GetHUDTree()->GetElementCount(), 0u);
    EXPECT_EQ(remote->GetHUDTree()->GetActionCount(), 0u);

    // A user destroyed since its handle was made names nobody: the current
    // user stands in where the entry allows it.
    game->DestroyPlayer(7);
    // The Lua global still holds the handle made before the user was destroyed. Counting has no
    // fallback and gives 0, while newComponent turns to the current user and makes 'Late' there;
    // type 4 is a label.
    EXPECT_EQ(Results("return hud.getComponentCount(remote), hud.newComponent(remote, 4, 'Late')"), "0, h");
    EXPECT_NE(tree->GetElementFromTag("Late"), nullptr);
}

// Script units to stored values: percent positions and sizes, degrees,
// bytes by their low 8 bits and the corner radius in hundredths capped at a
// half, each worked by hand.
TEST_F(HUDPackageTest, SettersStoreTheScriptsUnitsConverted)
{
    // A global handle, so that each row's own chunk can use it.
    Run("h = hud.newComponent(nil, hud.kComponentTypeLabel, 'U')");
    HUDElement *e = tree->GetElementFromTag("U");
    ASSERT_NE(e, nullptr);
    // A row names the setter to run, the stored field to read and the value expected there. The
    // lambdas capture nothing, which is what lets them convert to the plain function pointer.
    struct Case
    {
        char const *code;
        float (*stored)(HUDElement const *);
        float value;
    };
    auto x = [](HUDElement const *c) { return c->GetPosition().x; };
    auto y = [](HUDElement const *c) { return c->GetPosition().y; };
    auto w = [](HUDElement const *c) { return c->GetSize().x; };
    auto hgt = [](HUDElement const *c) { return c->GetSize().y; };
    auto rotation = [](HUDElement const *c) { return c->GetRotation(); };
    // Opacity and z-order are cast to float so that they fit the same reader signature as the
    // other fields.
    auto opacity = [](HUDElement const *c) { return float(c->GetOpacity()); };
    auto radius = [](HUDElement const *c) { return c->GetShapeRoundRectangleCornerRadius(); };
    auto minAngle = [](HUDElement const *c) { return c->GetShapeEllipsoidMinAngle(); };
    auto maxAngle = [](HUDElement const *c) { return c->GetShapeEllipsoidMaxAngle(); };
    auto zOrder = [](HUDElement const *c) { return float(c->GetZOrder()); };
    // Byte arguments wrap before any other rule: opacity 300 stores 300 - 256 = 44, and a radius
    // of 256 becomes 0. A radius of -1 becomes 255, or 2.55, and is then capped at 0.5. Fractions
    // are dropped, so 12.9 stores 12. Rotation 450 loses a full turn and stores 90 degrees, while
    // -30 keeps its sign. The last row shows that setting the maximum angle leaves the minimum
    // alone.
    Case const cases[] = {
        {"hud.setComponentPosition(h, 50, 50)", x, 0.0f},
        {"hud.setComponentPosition(h, 50, 50)", y, 0.0f},
        {"hud.setComponentPosition(h, 0, 0)", x, -1.0f},
        {"hud.setComponentPosition(h, 150, 25)", x, 2.0f},
        {"hud.setComponentPosition(h, 150, 25)", y, -0.5f},
        {"hud.setComponentSize(h, 100, 50)", w, 2.0f},
        {"hud.setComponentSize(h, 100, 50)", hgt, 1.0f},
        {"hud.setComponentRotation(h, 90)", rotation, 1.5707963f},
        {"hud.setComponentRotation(h, 450)", rotation, 1.5707963f},
        {"hud.setComponentRotation(h, -30)", rotation, -0.5235988f},
        {"hud.setComponentOpacity(h, 256)", opacity, 0.0f},
        {"hud.setComponentOpacity(h, 300)", opacity, 44.0f},
        {"hud.setComponentOpacity(h, -1)", opacity, 255.0f},
        {"hud.setComponentOpacity(h, 12.9)", opacity, 12.0f},
        {"hud.setComponentZOrder(h, 260)", zOrder, 4.0f},
        {"hud.setComponentShapeRoundRectangleCornerRadius(h, 30)", radius, 0.3f},
        {"hud.setComponentShapeRoundRectangleCornerRadius(h, 80)", radius, 0.5f},
        {"hud.setComponentShapeRoundRectangleCornerRadius(h, 50)", radius, 0.5f},
        {"hud.setComponentShapeRoundRectangleCornerRadius(h, 256)", radius, 0.0f},
        {"hud.setComponentShapeRoundRectangleCornerRadius(h, -1)", radius, 0.5f},
        {"hud.setComponentShapeEllipseMinAngle(h, 90)", minAngle, 1.5707963f},
        {"hud.setComponentShapeEllipseMaxAngle(h, 180)", maxAngle, 3.1415927f},
        {"hud.setComponentShapeEllipseMaxAngle(h, 180)", minAngle, 1.5707963f},
    };
    // The converted values are floats, so they are compared within a small tolerance and not
    // exactly.
    for (Case const &c : cases) {
        Run(c.code);
        EXPECT_NEAR(c.stored(e), c.value, 1e-6f) << c.code;
    }

    // The text shadow colour and the component colours: one word, red in
    // the top byte; 256 stores 0, -1 255 and 300 44.
    Run("hud.setDefaultTextShadowColor(nil, 256, -1, 300, 255)\n"
        "hud.setComponentBorderColor(h, 1, 2, 3, 4)");
    // 300 keeps 44, which is 2C in hexadecimal, so the word reads 00 FF 2C FF.
    EXPECT_EQ(tree->GetDefaultTextShadowColor().GetR8G8B8A8(), 0x00FF2CFFu);
    EXPECT_EQ(e->GetBorderColor().GetR8G8B8A8(), 0x01020304u);
    // The getter returns the wrapped bytes and not the numbers the script passed in.
    EXPECT_EQ(Results("return hud.getDefaultTextShadowColor(nil)"), "0, 255, 44, 255");
}

// Getters give the stored values in script units, and their own defaults
// for a component that does not resolve.
TEST_F(HUDPackageTest, GettersGiveScriptUnitsAndTheirDefaults)
{
    Run("h = hud.newComponent(nil, hud.kComponentTypeLabel, 'G')");
    HUDElement *e = tree->GetElementFromTag("G");
    ASSERT_NE(e, nullptr);
    // One getter call with two expected results. The table of setter and getter pairs further down
    // reuses this type with other meanings for its fields.
    struct Case
    {
        // Must pass the handle as the first argument, written directly after the opening bracket,
        // because the loop finds it by that text.
        char const *code;
        // Expected while h names the newly made label.
        char const *fresh;
        // Expected once nil has taken the place of each h.
        char const *missing;
    };
    // A new component, then nil in place of the handle.
    Case const cases[] = {
        {"return hud.getComponentType(h)", "4", "nil"},
        {"return hud.getComponentZOrder(h)", "127", "nil"},
        {"return hud.getComponentOrigin(h)", "0", "0"},
        {"return hud.getComponentPosition(h)", "50, 50", "50, 50"},
        {"return hud.getComponentSize(h)", "0, 0", "0, 0"},
        {"return hud.getComponentRotation(h)", "0", "0"},
        {"return hud.getComponentOpacity(h)", "255", "0"},
        {"return hud.getComponentBackgroundImageName(h)", "''", "''"},
        {"return hud.getComponentBackgroundColor(h)", "68, 68, 68, 204", "0, 0, 0, 0"},
        {"return hud.getComponentForegroundColor(h)", "255, 255, 255, 255", "0, 0, 0, 0"},
        {"return hud.getComponentFillMode(h), hud.getComponentBlendMode(h), hud.getComponentShapeType(h)",
         "0, 0, 0", "0, 0, 0"},
        {"return hud.getComponentShapeRoundRectangleCornerRadius(h)", "5", "0"},
        {"return hud.getComponentShapeEllipseMinAngle(h)", "0", "0"},
        {"return hud.getComponentShapeEllipseMaxAngle(h)", "360", "360"},
        {"return hud.getComponentBackgroundImageUVOffset(h)", "0, 0", "0, 0"},
        {"return hud.getComponentBackgroundImageUVScale(h)", "1, 1", "1, 1"},
        {"return hud.getComponentBackgroundImageAddressingMode(h)", "1, 1", "1, 1"},
        {"return hud.getComponentBackgroundImageFilteringMode(h)", "4", "4"},
        {"return hud.isComponentVisible(h), hud.isComponentActive(h)", "true, false", "false, false"},
        {"return hud.isComponentAspectInvariant(h), hud.isComponentIgnoredByMouse(h)", "false, false",
         "false, false"},
        {"return hud.getComponentScreenSpaceCenter(h)", "50, 50", "nil, nil"},
        {"return hud.getContainerChildCount(h), hud.getContainerChildAt(h, 0)", "0, nil", "0, nil"},
        {"return hud.getContainerClipChildren(h), hud.getComponentContainer(h)", "false, nil", "false, nil"},
        {"return hud.getComponentTag(h)", "'G'", "nil"},
        {"return hud.setComponentContainer(h, nil), hud.setFocus(h)", "false, false", "false, false"},
        {"return hud.setComponentBackgroundImage(h, '')", "true", "false"},
        {"return hud.setComponentOffscreenOutput(h, '')", "false", "false"},
    };
    // The untouched component is read first, so rows that call setters must not alter what later
    // rows read. Clearing an image that is not set, for example, reports true but leaves the name
    // empty.
    for (Case const &c : cases) {
        EXPECT_EQ(Results(c.code), c.fresh) << c.code;
        std::string missing = c.code;
        // Replaces the h after each opening bracket with nil, so "f(h), g(h, 0)" becomes "f(nil),
        // g(nil, 0)". Searching again from the same position cannot loop, as the text there now
        // starts "(n". A row with a nested call such as "f(hud.g(h))" would be spoiled, since
        // "(hud" matches too.
        for (size_t at = missing.find("(h"); at != std::string::npos; at = missing.find("(h", at))
            missing.replace(at + 1, 1, "nil");
        EXPECT_EQ(Results(missing), c.missing) << missing;
    }

    // Stored values as the script reads them back.
    e->SetPosition(Tovarin::EngineCore::Vector2(0.5f, -0.5f));
    // Sizes convert back by a factor of 50, so 0.4 and 0.2 read as 20 and 10.
    e->SetSize(Tovarin::EngineCore::Vector2(0.4f, 0.2f));
    // A quarter turn in radians; the %g form rounds the converted value to six digits, so it reads
    // as a plain 90.
    e->SetRotation(1.5707964f);
    e->SetShapeRoundRectangleCornerRadius(0.3f);
    // Positions add the centre back: (0.5 + 1) * 50 = 75 and (-0.5 + 1) * 50 = 25.
    EXPECT_EQ(Results("return hud.getComponentPosition(h)"), "75, 25");
    EXPECT_EQ(Results("return hud.getComponentSize(h)"), "20, 10");
    EXPECT_EQ(Results("return hud.getComponentRotation(h)"), "90");
    EXPECT_EQ(Results("return hud.getComponentShapeRoundRectangleCornerRadius(h)"), "30");
    // Round trips through the setters give what was stored, not what was passed: the radius of 80
    // comes back as the cap of 50, and the rotation of 450 as 90.
    Run("hud.setComponentSize(h, 100, 50)\n"
        "hud.setComponentShapeRoundRectangleCornerRadius(h, 80)\n"
        "hud.setComponentRotation(h, 450)");
    EXPECT_EQ(Results("return hud.getComponentSize(h)"), "100, 50");
    EXPECT_EQ(Results("return hud.getComponentShapeRoundRectangleCornerRadius(h)"), "50");
    EXPECT_EQ(Results("return hud.getComponentRotation(h)"), "90");

    // Pairs that store what they are given; the UV offset replaces the one
    // before rather than adding to it.
    Case const pairs[] = {
        {"hud.setComponentBackgroundColor(h, 1, 2, 3, 4)", "return hud.getComponentBackgroundColor(h)",
         "1, 2, 3, 4"},
        {"hud.setComponentForegroundColor(h, 5, 6, 7, 8)", "return hud.getComponentForegroundColor(h)",
         "5, 6, 7, 8"},
        {"hud.setComponentBorderColor(h, 9, 10, 11, 12)", "return hud.getComponentBorderColor(h)",
         "9, 10, 11, 12"},
        {"hud.setComponentFillMode(h, 2) hud.setComponentBlendMode(h, 258) hud.setComponentShapeType(h, 1)",
         "return hud.getComponentFillMode(h), hud.getComponentBlendMode(h), hud.getComponentShapeType(h)",
         "2, 2, 1"},
        {"hud.setComponentOrigin(h, 8) hud.setComponentZOrder(h, 3)",
         "return hud.getComponentOrigin(h), hud.getComponentZOrder(h)", "8, 3"},
        {"hud.setComponentBackgroundImageUVOffset(h, 0.25, -0.5) hud.setComponentBackgroundImageUVOffset(h, "
         "0.25, "
         "-0.5)",
         "return hud.getComponentBackgroundImageUVOffset(h)", "0.25, -0.5"},
        {"hud.setComponentBackgroundImageUVScale(h, 2, 3)",
         "return hud.getComponentBackgroundImageUVScale(h)", "2, 3"},
        {"hud.setComponentBackgroundImageAddressingMode(h, 0, 257)",
         "return hud.getComponentBackgroundImageAddressingMode(h)", "0, 1"},
        {"hud.setComponentBackgroundImageFilteringMode(h, 3)",
         "return hud.getComponentBackgroundImageFilteringMode(h)", "3"},
        {"hud.setComponentOpacity(h, 300)", "return hud.getComponentOpacity(h)", "44"},
        {"hud.setComponentShapeEllipseMinAngle(h, 30) hud.setComponentShapeEllipseMaxAngle(h, 270)",
         "return hud.getComponentShapeEllipseMinAngle(h), hud.getComponentShapeEllipseMaxAngle(h)",
         "30, 270"},
        {"hud.setComponentAspectInvariant(h, 1) hud.setComponentIgnoredByMouse(h, true)",
         "return hud.isComponentAspectInvariant(h), hud.isComponentIgnoredByMouse(h)", "true, true"},
        {"hud.setComponentVisible(h, false) hud.setComponentActive(h, true)",
         "return hud.isComponentVisible(h), hud.isComponentActive(h)", "false, true"},
    };
    // In these rows code holds the setters, fresh the getter chunk and missing the result expected
    // from it. Byte values wrap here as well: blend mode 258 reads back as 2 and addressing mode
    // 257 as 1. Setting the UV offset twice must still give 0.25, -0.5; adding up would give 0.5,
    // -1.
    for (Case const &c : pairs) {
        Run(c.code);
        EXPECT_EQ(Results(c.fresh), c.missing) << c.code;
    }
    // Checked on the element itself and not through a getter entry.
    Run("hud.setComponentAdjustedToNearestPixels(h, true)");
    EXPECT_TRUE(e->IsAdjustedToNearestPixels());
    // The numbers after the wave type are base, amplitude, phase and frequency, in that order.
    // They are all different, so swapped arguments would show, and all are exact in binary, which
    // allows the exact comparisons below.
    Run("hud.setComponentOpacityWaveModifier(h, hud.kWaveTypeTriangle, 0.5, 0.25, 0.125, 2)");
    Tovarin::EngineCore::Wave const *wave = e->GetWaveModifier(HUDElement::kWaveModifierOpacity);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetShapeType(), Tovarin::EngineCore::Wave::kShapeTypeTriangle);
    EXPECT_EQ(wave->GetBase(), 0.5f);
    EXPECT_EQ(wave->GetAmplitude(), 0.25f);
    EXPECT_EQ(wave->GetPhase(), 0.125f);
    EXPECT_EQ(wave->GetFrequency(), 2.0f);
}

// A destroyed component, action or timer leaves handles that name nothing:
// every entry checks them against the live trees, in the same call and in
// later ones, children destroyed with their container included. Handles of
// another kind name nothing either.
TEST_F(HUDPackageTest, HandlesOfDestroyedObjectsDoNothing)
{
    // Counting entries do not fall back to the current user, so they need a handle that names it.
    SetUserGlobal("me", game->GetCurrentPlayer());
    // Everything sits in one chunk so that the box dies halfway through and later statements use
    // dead handles within the same call. Destroying the box takes the child with it, and the
    // results are kept in a global table for the next chunk. The repeated destroy calls must be
    // harmless.
    Run("box = hud.newComponent(nil, hud.kComponentTypeContainer, 'Box')\n"
        "child = hud.newComponent(nil, hud.kComponentTypeButton, 'Child')\n"
        "hud.setComponentContainer(child, box)\n"
        "act = hud.newAction(nil, 'A')\n"
        "tim = hud.newTimer(nil, 'T')\n"
        "hud.destroyComponent(box)\n"
        "hud.setComponentPosition(child, 10, 10)\n"
        "hud.setComponentOpacity(box, 0)\n"
        "hud.setComponentContainer(child, box)\n"
        "hud.addComponentEventHandler(child, 1, act)\n"
        "sameCall = { hud.getComponentTag(child), hud.getContainerChildCount(box), hud.setFocus(child) }\n"
        "hud.destroyComponent(box)\n"
        "hud.destroyComponent(child)\n"
        "hud.destroyAction(act)\n"
        "hud.destroyTimer(tim)\n"
        "hud.destroyAction(act)\n"
        "hud.destroyTimer(tim)");
    // Each entry answers a dead handle as it answers nil: no tag, no children, no focus.
    EXPECT_EQ(Results("return sameCall[1], sameCall[2], sameCall[3]"), "nil, 0, false");
    EXPECT_EQ(tree->GetElementCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
    EXPECT_EQ(tree->GetTimerCount(), 0u);
    // 50, 50 is the position getter's default for a component that does not resolve, not the 10,
    // 10 passed to the dead child.
    EXPECT_EQ(Results("return hud.getComponentType(box), hud.getComponentPosition(child)"), "nil, 50, 50");
    EXPECT_EQ(Results("return hud.getActionTag(act), hud.getTimerTag(tim), hud.getComponentTag(child)"),
              "nil, nil, nil");
    // The dead action is offered as the initial one first; the call must neither fail nor bring
    // the action back into the tree.
    EXPECT_EQ(Results("hud.setInitialAction(nil, act) return hud.getActionCount(me)"), "0");

    // Destroyed by the engine between two calls.
    Run("late = hud.newComponent(nil, hud.kComponentTypeLabel, 'Late')\n"
        "act2 = hud.newAction(nil, 'A2')");
    // The element goes without passing through any script entry, so the handle can be found dead
    // only by looking at the tree itself.
    tree->DestroyElement(tree->GetElementFromTag("Late"));
    EXPECT_EQ(Results("hud.setComponentSize(late, 10, 10) return hud.getComponentSize(late)"), "0, 0");

    // An action handle is no component and a component handle no action.
    Run("lbl = hud.newComponent(nil, hud.kComponentTypeLabel, 'Lbl')");
    EXPECT_EQ(Results("return hud.getComponentTag(act2), hud.getActionTag(lbl), hud.getTimerTag(act2)"),
              "nil, nil, nil");
    // Destroying through a handle of the wrong kind must not remove the object it really names.
    // 'Lbl' and 'A2' are all that is left at this point, so both counts stay at 1.
    Run("hud.destroyComponent(act2) hud.destroyAction(lbl)");
    EXPECT_EQ(tree->GetElementCount(), 1u);
    EXPECT_EQ(tree->GetActionCount(), 1u);
}

// Corners in HUD percent: a top-level component at 50, 50 of size 20, 10;
// a child that fills a container placed at 25, 75 with size 50, 50. Matching
// stores the other's point as the position, in the parent's space when
// there is a parent.
TEST_F(HUDPackageTest, ScreenSpaceCornersAndMatching)
{
    // C spans 40 to 60 across and 45 to 55 in height. The box spans 0 to 50 across and 50 to 100
    // in height, and Inner has the same extent since it fills the box. Heights grow upwards: the
    // top corners carry the larger second number.
    Run("c = hud.newComponent(nil, hud.kComponentTypeLabel, 'C')\n"
        "hud.setComponentPosition(c, 50, 50)\n"
        "hud.setComponentSize(c, 20, 10)\n"
        "box = hud.newComponent(nil, hud.kComponentTypeContainer, 'Box')\n"
        "hud.setComponentPosition(box, 25, 75)\n"
        "hud.setComponentSize(box, 50, 50)\n"
        "inner = hud.newComponent(nil, hud.kComponentTypeLabel, 'Inner')\n"
        "hud.setComponentContainer(inner, box)\n"
        "hud.setComponentPosition(inner, 50, 50)\n"
        "hud.setComponentSize(inner, 100, 100)");
    // The point is the ending shared by the getter names, with the expected result for the
    // top-level label and for the one inside the box.
    struct Case
    {
        char const *point;
        char const *top;
        char const *inner;
    };
    Case const cases[] = {
        {"Center", "50, 50", "25, 75"},          {"BottomLeftCorner", "40, 45", "0, 50"},
        {"TopLeftCorner", "40, 55", "0, 100"},   {"BottomRightCorner", "60, 45", "50, 50"},
        {"TopRightCorner", "60, 55", "50, 100"},
    };
    for (Case const &k : cases) {
        std::string const get = std::string("hud.getComponentScreenSpace") + k.point;
        // Values are in whole-HUD percent even for the nested label: its own position is 50, 50 of
        // the box, but its centre is reported as 25, 75.
        EXPECT_EQ(Results("return " + get + "(c)"), k.top) << k.point;
        EXPECT_EQ(Results("return " + get + "(inner)"), k.inner) << k.point;
    }

    // M is left at its initial size of zero and at the top level, so the point it takes over reads
    // back unchanged as its position.
    Run("m = hud.newComponent(nil, hud.kComponentTypeLabel, 'M')\n"
        "hud.matchComponentScreenSpaceTopRightCorner(m, c)");
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "60, 55");
    // With nothing to match against, M must stay where the previous call put it.
    Run("hud.matchComponentScreenSpaceBottomLeftCorner(m, nil)");
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "60, 55");
    Run("hud.matchComponentScreenSpaceBottomLeftCorner(m, c)");
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "40, 45");
    Run("hud.matchComponentScreenSpaceTopLeftCorner(m, c)");
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "40, 55");
    Run("hud.matchComponentScreenSpaceBottomRightCorner(m, c)");
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "60, 45");
    // Inside the container, the HUD's centre is the container's
    // bottom-right corner.
    Run("hud.setComponentContainer(m, box)\n"
        "hud.matchComponentScreenSpaceCenter(m, c)");
    // C's centre is 50, 50 on the HUD. Within the box, which starts at 0, 50 and is 50 wide and
    // high, that is (50 - 0) / 50 = 100 percent across and (50 - 50) / 50 = 0 percent up.
    EXPECT_EQ(Results("return hud.getComponentPosition(m)"), "100, 0");
}

// Which component may hold which: only a container other than the
// component itself; nil takes a child out and fails on a top-level one.
TEST_F(HUDPackageTest, ContainersHoldWhatTheyMay)
{
    // The list is there to show that holding items of its own does not make a component a
    // container.
    Run("box = hud.newComponent(nil, hud.kComponentTypeContainer, 'Box')\n"
        "other = hud.newComponent(nil, hud.kComponentTypeContainer, 'Other')\n"
        "label = hud.newComponent(nil, hud.kComponentTypeLabel, 'Label')\n"
        "list = hud.newComponent(nil, hud.kComponentTypeList, 'List')\n"
        "child = hud.newComponent(nil, hud.kComponentTypeLabel, 'Child')");
    HUDElement *child = tree->GetElementFromTag("Child");
    struct Case
    {
        char const *code;
        char const *result;
        // This always concerns 'Child', even in rows that move the boxes; null means it is at the
        // top level.
        char const *parent; // the child's parent's tag afterwards
    };
    // Each row starts from the parents the previous one left, so rows cannot be reordered. A
    // refused move keeps the old parent, as when the child is offered to the label while in Box.
    // Moving from Box to Other needs no removal in between. Box into Other is refused because
    // Other is inside Box at that moment.
    Case const cases[] = {
        {"return hud.setComponentContainer(child, label)", "false", nullptr},
        {"return hud.setComponentContainer(child, list)", "false", nullptr},
        {"return hud.setComponentContainer(child, nil)", "false", nullptr},
        {"return hud.setComponentContainer(child, box)", "true", "Box"},
        {"return hud.setComponentContainer(child, label)", "false", "Box"},
        {"return hud.setComponentContainer(box, box)", "false", "Box"},
        {"return hud.setComponentContainer(child, other)", "true", "Other"},
        {"return hud.setComponentContainer(child, nil)", "true", nullptr},
        {"return hud.setComponentContainer(child, nil)", "false", nullptr},
        {"return hud.setComponentContainer(child, box)", "true", "Box"},
        // A container refuses a child that would hold it, and says so.
        {"return hud.setComponentContainer(other, box)", "true", "Box"},
        {"return hud.setComponentContainer(box, other)", "false", "Box"},
        {"return hud.setComponentContainer(other, nil)", "true", "Box"},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Results(c.code), c.result) << c.code;
        // A null tag is handled apart, so that it is not passed to the tag lookup.
        if (c.parent == nullptr)
            EXPECT_EQ(child->GetParent(), nullptr) << c.code;
        else
            EXPECT_EQ(child->GetParent(), tree->GetElementFromTag(c.parent)) << c.code;
    }
    // The child was in Other for a while; moving it on must have taken it out of that child list.
    EXPECT_EQ(tree->GetElementFromTag("Other")->ContainerGetChildCount(), 0u);
    // The box holds 'Child' alone, since Other was taken out again in the last row.
    EXPECT_EQ(
        Results(
            "return hud.getContainerChildCount(box), hud.getComponentTag(hud.getContainerChildAt(box, 0))"),
        "1, 'Child'");
    EXPECT_EQ(Results("return hud.getContainerChildAt(box, 1), hud.getContainerChildAt(box, -1)"),
              "nil, nil");
    EXPECT_EQ(Results("return hud.getComponentTag(hud.getComponentContainer(child))"), "'Box'");
    EXPECT_EQ(Results("return hud.getContainerChildCount(label)"), "0");

    // The clip bit is every kind's bit 1: a check's state.
    Run("check = hud.newComponent(nil, hud.kComponentTypeCheck, 'Check')\n"
        "hud.setContainerClipChildren(check, true)");
    // The entry does not look at the component's kind, so the clip setting of a check is the same
    // bit as its checked state. The box's own bit is untouched.
    HUDElement *check = tree->GetElementFromTag("Check");
    EXPECT_TRUE(check->CheckIsChecked());
    EXPECT_EQ(Results("return hud.getContainerClipChildren(check), hud.getContainerClipChildren(box)"),
              "true, false");
    // A nil flag counts as false and clears the bit.
    Run("hud.setContainerClipChildren(check, nil)");
    EXPECT_FALSE(check->CheckIsChecked());
}

// Script event kinds 1 to 8 name the handler slots in their own order; 0
// and 9 name none; a nil action clears, as removing does.
TEST_F(HUDPackageTest, EventHandlersGoToTheirSlots)
{
    Run("b = hud.newComponent(nil, hud.kComponentTypeButton, 'B')\n"
        "a = hud.newAction(nil, 'Go')");
    HUDElement *b = tree->GetElementFromTag("B");
    HUDAction *a = tree->GetActionFromTag("Go");
    ASSERT_NE(a, nullptr);
    // The kind is Lua text pasted into the call, so the package's constant is tested along with
    // the slot it leads to.
    struct Case
    {
        char const *kind;
        uint8_t slot;
    };
    Case const cases[] = {
        {"hud.kEventTypeKeyUp", HUDElement::kEventHandlerOnKeyUp},
        {"hud.kEventTypeKeyDown", HUDElement::kEventHandlerOnKeyDown},
        {"hud.kEventTypeKeyRight", HUDElement::kEventHandlerOnKeyRight},
        {"hud.kEventTypeKeyLeft", HUDElement::kEventHandlerOnKeyLeft},
        {"hud.kEventTypeMouseEnter", HUDElement::kEventHandlerOnMouseEnter},
        {"hud.kEventTypeMouseLeave", HUDElement::kEventHandlerOnMouseLeave},
        {"hud.kEventTypeGainFocus", HUDElement::kEventHandlerOnGainFocus},
        {"hud.kEventTypeLooseFocus", HUDElement::kEventHandlerOnLooseFocus},
    };
    // Counts the filled slots, so that a handler placed in a second slot as well would be noticed
    // and not just one missing from the right slot.
    auto setSlots = [&] {
        uint32_t n = 0;
        for (uint8_t i = 0; i < HUDElement::kEventHandlerCount; ++i)
            n += b->GetEventHandler(i) != nullptr ? 1 : 0;
        return n;
    };
    // Each round ends with no slot filled, which the next one relies on when it expects exactly
    // one. The handler is removed once by the remove entry and once by adding nil.
    for (Case const &c : cases) {
        Run(std::string("hud.addComponentEventHandler(b, ") + c.kind + ", a)");
        EXPECT_EQ(b->GetEventHandler(c.slot), a) << c.kind;
        EXPECT_EQ(setSlots(), 1u) << c.kind;
        Run(std::string("hud.removeComponentEventHandler(b, ") + c.kind + ")");
        EXPECT_EQ(setSlots(), 0u) << c.kind;
        Run(std::string("hud.addComponentEventHandler(b, ") + c.kind + ", a)\n" +
            "hud.addComponentEventHandler(b, " + c.kind + ", nil)");
        EXPECT_EQ(setSlots(), 0u) << c.kind;
    }
    // Kinds outside 1 to 8 must be dropped before they become an index: neither 0 and -1 below the
    // range nor 9 above it may fill a slot.
    Run("hud.addComponentEventHandler(b, 0, a)\n"
        "hud.addComponentEventHandler(b, 9, a)\n"
        "hud.addComponentEventHandler(b, -1, a)");
    EXPECT_EQ(setSlots(), 0u);
    // Removing with an invalid kind must not touch the one handler that is set.
    Run("hud.addComponentEventHandler(b, 1, a)\n"
        "hud.removeComponentEventHandler(b, 9)\n"
        "hud.removeComponentEventHandler(b, 0)");
    EXPECT_EQ(setSlots(), 1u);
}

// Creation, lookup, tags, counts, the initial action, focus and the
// entries without effect.
TEST_F(HUDPackageTest, TheTreesObjectsByTagIndexAndCount)
{
    SetUserGlobal("me", game->GetCurrentPlayer());
    struct Case
    {
        char const *code;
        char const *results;
    };
    // Later counts rest on earlier rows. 'Ten', an untagged label (260 wraps to 4) and '12' make
    // three components, as the second 'Ten' is refused. Actions and timers come to two each, one
    // tagged and one not, since only a repeated tag is refused. Index 2 is therefore just past the
    // end. The last three rows return no values at all, which reads as an empty string and not as
    // nil.
    Case const cases[] = {
        {"return hud.getComponentType(hud.newComponent(nil, 10, 'Ten'))", "10"},
        {"return hud.getComponentType(hud.newComponent(nil, 260))", "4"},
        {"return hud.newComponent(nil, 4, 'Ten')", "nil"},
        {"return hud.getComponentTag(hud.newComponent(nil, 4, 12))", "'12'"},
        {"return hud.getComponentTag(hud.getComponentAt(me, hud.getComponentCount(me)))", "nil"},
        {"return hud.getComponentCount(me), hud.getActionCount(me), hud.getTimerCount(me)", "3, 0, 0"},
        {"return hud.newAction(nil, 'A'), hud.newAction(nil, 'A'), hud.newAction(nil)", "h, nil, h"},
        {"return hud.newTimer(nil, 'T'), hud.newTimer(nil, 'T'), hud.newTimer()", "h, nil, h"},
        {"return hud.getActionCount(me), hud.getTimerCount(me)", "2, 2"},
        {"return hud.getActionTag(hud.getAction(nil, 'A')), hud.getTimerTag(hud.getTimer(me, 'T'))",
         "'A', 'T'"},
        {"return hud.getAction(nil, 'B'), hud.getTimer(nil, 'U'), hud.getAction(nil)", "nil, nil, nil"},
        {"return hud.getActionAt(me, 2), hud.getTimerAt(me, 2), hud.getActionAt(nil, 0)", "nil, nil, nil"},
        {"return hud.getActionAt(me, 1) ~= nil, hud.getTimerAt(me, 0) ~= nil", "true, true"},
        {"return hud.setComponentSizeUnits(me, 1)", ""},
        {"return hud.setDefaultOnKeyUpAction()", ""},
        {"return hud.setDefaultClickedBorderColor(me, 1, 2, 3, 4)", ""},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Results(c.code), c.results) << c.code;
    // The tag was passed as the number 12 and is stored as text.
    EXPECT_NE(tree->GetElementFromTag("12"), nullptr);

    // Untagged ones have no tag, and every one found by index is one of the
    // tree's.
    uint32_t untagged = 0;
    // The index travels to the script as a global, and the loop does not assume which of the two
    // actions comes first.
    for (uint32_t i = 0; i < tree->GetActionCount(); ++i) {
        lua_pushinteger(state, i);
        lua_setglobal(state, "i");
        std::string const tag = Results("return hud.getActionTag(hud.getActionAt(me, i))");
        untagged += tag == "nil" ? 1 : 0;
        EXPECT_TRUE(tag == "nil" || tag == "'A'") << tag;
    }
    // One of the two actions was made without a tag, and that one must still be reachable by
    // index.
    EXPECT_EQ(untagged, 1u);

    // The initial action starts at once; an empty one cannot.
    HUDAction *start = tree->CreateAction("Start");
    // Commands are recorded between BeginCommand and EndCommand. A single sleep is enough to make
    // the action non-empty and keep it running when it is checked.
    ASSERT_TRUE(start->BeginCommand(HUDAction::kCommandTypeSleep));
    ASSERT_TRUE(start->EndCommand());
    // 'A' exists but has no commands, so naming it as the initial action starts nothing.
    Run("hud.setInitialAction(nil, hud.getAction(nil, 'A'))");
    EXPECT_FALSE(tree->HasActionRunning());
    Run("hud.setInitialAction(nil, hud.getAction(nil, 'Start'))");
    EXPECT_TRUE(tree->IsActionRunning(start));

    // Focus: a button takes it, a label does not; killing it clears it
    // without a handler, and a transparent component loses it.
    Run("button = hud.newComponent(nil, hud.kComponentTypeButton, 'Button')\n"
        "hud.setComponentSize(button, 10, 10)");
    HUDElement *button = tree->GetElementFromTag("Button");
    EXPECT_EQ(Results("return hud.setFocus(hud.getComponent(nil, 'Ten')), hud.setFocus(button)"),
              "false, true");
    EXPECT_EQ(tree->GetFocusedElement(), button);
    EXPECT_EQ(Results("return hud.killFocus(me)"), "true");
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    // The opacity wraps from 256 to 0, so the focused button becomes fully transparent.
    Run("hud.setFocus(button) hud.setComponentOpacity(button, 256)");
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    // Opacity goes back to 255 before the button is focused again, so that hiding it, and not
    // transparency, is what costs it the focus here.
    Run("hud.setComponentOpacity(button, 255) hud.setFocus(button) hud.setComponentVisible(button, false)");
    EXPECT_EQ(tree->GetFocusedElement(), nullptr);
    EXPECT_EQ(Results("return hud.checkValidity(me)"), "true");
}

// A template in a pack: scripts instantiate it for the current user under a
// prefix and destroy the instance again; the package holds the template
// only while it builds the instance.
TEST_F(HUDPackageTest, TemplatesFromAPackBecomeInstances)
{
    using Tovarin::EngineCore::HUDTemplate;
    using Tovarin::EngineCore::PakFile;
    using Tovarin::EngineCore::Resource;
    // Holds both the saved template and the pack; it is declared first and so outlives the other
    // locals of this test.
    TestSupport::TempFolder folder;
    auto *factory = kernel->GetResourceFactory();
    auto *made = static_cast<HUDTemplate *>(factory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ASSERT_NE(made, nullptr);
    // Names inside the template carry no prefix; an instance puts its own in front, as in
    // 'menu.Title'.
    made->CreateElement(String("Title"), HUDElement::kTypeLabel)->SetVisible(true);
    // The action needs a command, because an empty one cannot start and the instance's initial
    // action is expected to run.
    made->CreateAction(String("Intro"))->aCommands.Add(String("<13><1,4>1500"));
    made->SetInitialAction(String("Intro"));
    std::string const saved = folder.Path() + "/Menu.hud";
    ASSERT_TRUE(made->Save(String(saved.c_str())));
    // Given up once saved, so that the script's request for 'Menu' has to be met from the pack.
    made->Release();
    // Binary mode keeps the bytes as they are on platforms that translate line ends. The extra
    // brackets around the first iterator below stop the line from being parsed as a function
    // declaration.
    std::ifstream in(saved, std::ios::binary);
    Tovarin::Kpx::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Tovarin::Kpx::PakWriter writer;
    // The file name in the entry's path, without its extension, is the name scripts use for the
    // template.
    writer.AddEntry("Resources/HUD/Menu.hud", bytes);
    std::string const pack = folder.Path() + "/hud.kpx";
    std::string error;
    ASSERT_TRUE(writer.WriteFile(pack, &error)) << error;
    auto *file = new PakFile;
    // The pack is opened before it is added to the file manager, which template loading then finds
    // it through. Nothing in this test deletes the object afterwards.
    ASSERT_TRUE(file->LoadPakFile(pack.c_str(), false, nullptr, "", 0, nullptr, false));
    file->SetUsePakSystem(true);
    kernel->GetFileManager()->AddPakFile(file);
    SetUserGlobal("me", game->GetCurrentPlayer());

    struct Case
    {
        char const *code;
        char const *result;
    };
    // An empty name, a nil name, a missing prefix and an unknown template each fail. The third row
    // uses a template that does exist, so the prefix alone is at fault there.
    Case const refused[] = {
        {"return hud.newTemplateInstance(nil, '', 'x')", "false"},
        {"return hud.newTemplateInstance(nil, nil, 'x')", "false"},
        {"return hud.newTemplateInstance(nil, 'Menu')", "false"},
        {"return hud.newTemplateInstance(nil, 'Nothing', 'x')", "false"},
    };
    for (Case const &c : refused)
        EXPECT_EQ(Results(c.code), c.result) << c.code;
    // A refused request must not leave a partly built instance in the tree.
    EXPECT_EQ(tree->GetElementCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);

    EXPECT_EQ(Results("return hud.newTemplateInstance(nil, 'Menu', 'menu')"), "true");
    EXPECT_EQ(Results("return hud.getComponentType(hud.getComponent(nil, 'menu.Title'))"), "4");
    HUDAction *intro = tree->GetActionFromTag("menu.Intro");
    ASSERT_NE(intro, nullptr);
    // Building the instance also starts the template's initial action, now under its prefixed tag.
    EXPECT_TRUE(tree->IsActionRunning(intro));
    // The template is already unloaded while its instance lives on, so the instance cannot depend
    // on it.
    EXPECT_FALSE(factory->IsResourceLoaded(Resource::kTypeHUDTemplate, String("Menu")));

    // Only the named user's instance goes; nil names no user here.
    Run("hud.destroyTemplateInstance(nil, 'menu')");
    EXPECT_EQ(tree->GetElementCount(), 1u);
    // The whole prefix has to match: 'men' merely begins 'menu' and removes nothing.
    Run("hud.destroyTemplateInstance(me, 'men')");
    EXPECT_EQ(tree->GetElementCount(), 1u);
    // Both the elements and the actions made under the prefix go, including the one that was
    // started.
    Run("hud.destroyTemplateInstance(me, 'menu')");
    EXPECT_EQ(tree->GetElementCount(), 0u);
    EXPECT_EQ(tree->GetActionCount(), 0u);
}

// Fonts and textures by name: found ones are handed on (the tree or the
// component keeps its own reference), an unknown font changes nothing, an
// empty name leaves none. The default font also reaches a remote user's tree.
TEST_F(HUDPackageTest, NamedFontsAndImagesReachTheTreeAndComponents)
{
    using ResourceTestSupport::FactoryAccess;
    using Tovarin::EngineCore::Resource;
    // Made in memory under these names, so the lookups by name succeed without any files. The test
    // holds its own references until the end.
    Resource *font = FactoryAccess::CreatePersistant(Resource::kTypeFont, "Sans");
    Resource *image = FactoryAccess::CreatePersistant(Resource::kTypeTexture, "Logo");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(image, nullptr);
    // A second user that is not local, to show that setting the default font is open to it while
    // reading the name back is not.
    GamePlayer *remote = game->CreatePlayer(7, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    remote->SetLocal(false);
    SetUserGlobal("remote", remote);
    Run("h = hud.newComponent(nil, hud.kComponentTypePicture, 'P')");

    struct Case
    {
        char const *code;
        char const *results;
    };
    // 'Serif' is not found, so the second row still reads 'Sans'. For the remote user the setter
    // succeeds but the name getter gives its empty default, which is why the remote tree is
    // checked directly after the loop.
    Case const cases[] = {
        {"return hud.setDefaultFont(nil, 'Sans'), hud.getDefaultFontName(nil)", "true, 'Sans'"},
        {"return hud.setDefaultFont(nil, 'Serif'), hud.getDefaultFontName(nil)", "false, 'Sans'"},
        {"return hud.setDefaultFont(remote, 'Sans'), hud.getDefaultFontName(remote)", "true, ''"},
        {"return hud.setComponentBackgroundImage(h, 'Logo'), hud.getComponentBackgroundImageName(h)",
         "true, 'Logo'"},
        // A name with no texture file is not found: the image stays.
        {"return hud.setComponentBackgroundImage(h, 'Nowhere'), hud.getComponentBackgroundImageName(h)",
         "false, 'Logo'"},

    };
    for (Case const &c : cases)
        EXPECT_EQ(Results(c.code), c.results) << c.code;
    // The casts bring both sides to the common base type, so that the pointers can be compared as
    // the same object.
    EXPECT_EQ(static_cast<Resource *>(remote->GetHUDTree()->GetDefaultFont()), font);
    EXPECT_EQ(static_cast<Resource *>(tree->GetDefaultFont()), font);
    EXPECT_EQ(static_cast<Resource *>(tree->GetElementFromTag("P")->GetBackgroundImage()), image);

    // A left-out name works like an empty one: it clears the font or the image.
    Run("hud.setDefaultFont(nil) hud.setDefaultFont(remote, '') hud.setComponentBackgroundImage(h)");
    EXPECT_EQ(tree->GetDefaultFont(), nullptr);
    EXPECT_EQ(remote->GetHUDTree()->GetDefaultFont(), nullptr);
    EXPECT_EQ(tree->GetElementFromTag("P")->GetBackgroundImage(), nullptr);
    // The tree and the component have dropped their references by now, and the test gives back its
    // own last.
    font->Release();
    image->Release();
}

// A top-level component goes into a named offscreen output and back out;
// a child cannot. The output is switched by the name it was made under.
TEST_F(HUDPackageTest, OffscreenOutputsTakeTopLevelComponents)
{
    using Tovarin::EngineCore::Resource;
    // The render map must exist under this name before a component can be routed to it.
    Resource *map = ResourceTestSupport::FactoryAccess::CreatePersistant(Resource::kTypeRenderMap, "Out");
    ASSERT_NE(map, nullptr);
    SetUserGlobal("me", game->GetCurrentPlayer());
    // Three roles: a top-level container to route, a child that may not be routed, and a second
    // container that must not take in the routed one.
    Run("top = hud.newComponent(nil, hud.kComponentTypeContainer, 'Top')\n"
        "child = hud.newComponent(nil, hud.kComponentTypeLabel, 'Child')\n"
        "box = hud.newComponent(nil, hud.kComponentTypeContainer, 'Box')\n"
        "hud.setComponentContainer(child, top)");
    struct Case
    {
        char const *code;
        char const *results;
    };
    // The order carries the test. Switching 'Out' fails until the first component is routed there,
    // since that is what creates the output. Names match by case, so 'out' finds nothing, and a
    // nil user does not fall back to the current one. An empty name takes Top out again, and the
    // same request made once more has nothing to undo and reports false.
    Case const cases[] = {
        {"return hud.setComponentOffscreenOutput(child, 'Out')", "false"},
        {"return hud.enableOffscreenOutput(me, 'Out', true)", "false"},
        {"return hud.setComponentOffscreenOutput(top, 'Out')", "true"},
        // A routed component stays out of containers.
        {"return hud.setComponentContainer(top, box), hud.getComponentContainer(top)", "false, nil"},
        {"return hud.enableOffscreenOutput(me, 'Out', false), hud.enableOffscreenOutput(nil, 'Out', true)",
         "true, false"},
        {"return hud.enableOffscreenOutput(me, 'out', true), hud.enableOffscreenOutput(me, nil, true)",
         "false, false"},
        {"return hud.setComponentOffscreenOutput(top, '')", "true"},
        {"return hud.setComponentOffscreenOutput(top)", "false"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Results(c.code), c.results) << c.code;
    Run("hud.destroyComponent(box)");
    // The output disappears with the last component that was routed to it.
    EXPECT_EQ(tree->GetOffscreenOutputCount(), 0u);
    // With Box gone, Top is the one top-level element left: it has returned from the output, and
    // its child is not counted.
    EXPECT_EQ(tree->GetTopLevelElementCount(), 1u);
    // Released once no output uses the map any more.
    map->Release();
}

}  // namespace AIScriptAPI_HUDTests
