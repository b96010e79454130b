#include "scriptapi/lua/AIScriptAPI_HUD.h"

#include "LogLineRecorder.h"
#include "files/ResourceTestSupport.h"
#include "foundation/LogCategory.h"
#include "foundation/String.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "script/AIScriptTestSupport.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/renderer/HUDGLTestSupport.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <lua5.1/lua.hpp>
#include <string>
#include <thread>
#include <vector>

namespace AIScriptAPI_HUDListTests {

using Tovarin::EngineCore::AIScriptAPI_HUD;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXFont;
using Tovarin::EngineCore::HUDElement;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
namespace LogCategory = Tovarin::EngineCore::LogCategory;
using Tovarin::EngineCore::ScriptAPIPackage;
namespace HUDGLTest = Tovarin::EngineCore::HUDGLTest;

namespace {

// A chunk and what it returns.
struct Step
{
    char const *pCode;
    char const *pExpected;
};

// A running game with its current user, and a Lua state that sees the hud
// package as the global table "hud". In Lua, `l` is a list component of
// the current user's tree, tagged "List", and selected(l) gives the
// selected items' indices in order, as "2 5".
class HUDListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestSupport::LogLineRecorder::Start();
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
        luaL_openlibs(state);
        TestSupport::SetLuaPackageGlobal(state, AIScriptAPI_HUD::GetPackage(), "hud");
        Run("function selected(l)\n"
            "  local t = {}\n"
            "  for i = 0, hud.getListSelectedItemCount(l) - 1 do\n"
            "    t[#t + 1] = tostring(hud.getListSelectedItemAt(l, i))\n"
            "  end\n"
            "  return table.concat(t, ' ')\n"
            "end");
        NewList();
        // Textures the factory gives by name; any other name has no file.
        for (char const *name : {"Star", "Paper", "Ink", "Up", "Down", "T", "M", "B", "M2"})
            aTextures.push_back(ResourceTestSupport::FactoryAccess::CreatePersistant(
                Tovarin::EngineCore::Resource::kTypeTexture, name));
    }

    void TearDown() override
    {
        for (Tovarin::EngineCore::Resource *texture : aTextures)
            texture->Release();
        if (state != nullptr)
            lua_close(state);
        kernel->SetCurrentGame(nullptr);
        if (game != nullptr)
            game->Release();
        kernel->Shutdown();
        TestSupport::LogLineRecorder::Stop();
    }

    // A new list in place of the last one; handles last one script call, so
    // each chunk finds it again by its tag.
    void NewList()
    {
        if (list != nullptr)
            tree->DestroyElement(list);
        Run("hud.newComponent(nil, hud.kComponentTypeList, 'List')");
        list = tree->GetElementFromTag("List");
        ASSERT_NE(list, nullptr);
    }

    std::string Chunk(std::string const &code) { return "local l = hud.getComponent(nil, 'List')\n" + code; }

    void Run(std::string const &code)
    {
        ASSERT_EQ(luaL_dostring(state, Chunk(code).c_str()), 0) << lua_tostring(state, -1);
        lua_settop(state, 0);
    }

    // What the chunk returns, as "a b ...": numbers in "%.6g" form (single precision), nil,
    // true and false, strings in quotes.
    std::string Results(std::string const &code)
    {
        lua_settop(state, 0);
        if (luaL_dostring(state, Chunk(code).c_str()) != 0) {
            std::string const error = lua_tostring(state, -1);
            lua_settop(state, 0);
            return "error: " + error;
        }
        std::string const text = Tovarin::EngineCore::ScriptTest::DescribeLuaArguments(state, "%.6g");
        lua_settop(state, 0);
        return text;
    }

    template <size_t kCount> void RunSteps(Step const (&steps)[kCount])
    {
        for (Step const &step : steps)
            EXPECT_EQ(Results(step.pCode), step.pExpected) << step.pCode;
    }

    static int Errors(std::string const &text)
    {
        int count = 0;
        for (auto const &line : TestSupport::LogLineRecorder::Lines())
            count += line.level == 'E' && line.category == LogCategory::kScripting && line.text == text;
        return count;
    }

    Kernel *kernel = nullptr;
    Game *game = nullptr;
    HUDTree *tree = nullptr;
    HUDElement *list = nullptr;
    lua_State *state = nullptr;
    std::vector<Tovarin::EngineCore::Resource *> aTextures;
};

} // namespace

// Items are added in turn, their cells grow with empty texts up to the
// column written, removing an item moves the later ones down, and columns
// are percent of the list's width. Steps run in order on one list.
TEST_F(HUDListTest, HUDListItemsCellsAndColumnsAsATable)
{
    Step const steps[] = {
        {"return hud.getListItemCount(l), hud.getListColumnCount(l)", "0 1"},
        {"return hud.addListItem(l, 'a'), hud.addListItem(l, 'b'), hud.addListItem(l, 'c')", "0 1 2"},
        {"return hud.addListItem(l), hud.getListItemTextAt(l, 3, 0)", "3 ''"},
        {"return hud.addListItem(l, 12), hud.getListItemTextAt(l, 4, 0)", "4 '12'"},
        {"hud.setListItemTextAt(l, 0, 3, 'd')\n"
         "return hud.getListItemTextAt(l, 0, 0), hud.getListItemTextAt(l, 0, 1),\n"
         "       hud.getListItemTextAt(l, 0, 2), hud.getListItemTextAt(l, 0, 3)",
         "'a' '' '' 'd'"},
        {"hud.setListItemTextAt(l, 1, 0, nil) return hud.getListItemTextAt(l, 1, 0)", "''"},
        // An item past the count, and columns no cell reaches.
        {"hud.setListItemTextAt(l, 5, 0, 'x') hud.setListItemTextAt(l, -1, 0, 'x')\n"
         "return hud.getListItemCount(l), hud.getListItemTextAt(l, 5, 0), hud.getListItemTextAt(l, 2, 7)",
         "5 '' ''"},
        {"hud.setListItemTextAt(l, 2, -1, 'x') hud.setListItemTextAt(l, 2, 1e6, 'x')\n"
         "return hud.getListItemTextAt(l, 2, -1), hud.getListItemTextAt(l, 2, 1e6)",
         "'' ''"},
        {"hud.removeListItemAt(l, 0)\n"
         "return hud.getListItemCount(l), hud.getListItemTextAt(l, 0, 0), hud.getListItemTextAt(l, 1, 0)",
         "4 '' 'c'"},
        {"hud.removeListItemAt(l, 4) hud.removeListItemAt(l, -1) return hud.getListItemCount(l)", "4"},
        // Columns: a new one is as wide as the list.
        {"return hud.addListColumn(l), hud.addListColumn(l), hud.getListColumnCount(l)", "1 2 3"},
        {"return hud.getListColumnWidthAt(l, 2)", "100"},
        {"hud.setListColumnWidthAt(l, 0, 50) return hud.getListColumnWidthAt(l, 0)", "50"},
        {"hud.setListColumnWidthAt(l, 3, 50) return hud.getListColumnWidthAt(l, 3), "
         "hud.getListColumnCount(l)",
         "0 3"},
        {"hud.setListColumnWidthAt(l, 1, 12.5) return hud.getListColumnWidthAt(l, 1)", "12.5"},
        {"hud.removeListAllItems(l) return hud.getListItemCount(l), hud.getListColumnCount(l)", "0 3"},
    };
    RunSteps(steps);
    EXPECT_FLOAT_EQ(list->ListGetColumnWidth(0), 0.5f);

    // Alignments take the low 8 bits; a column past the count is left.
    Run("hud.setListColumnTextAlignmentAt(l, 1, hud.kAlignRight, 260)\n"
        "hud.setListColumnTextAlignmentAt(l, 3, hud.kAlignLeft, hud.kAlignLeft)");
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(1), HUDElement::kAlignmentRight);
    EXPECT_EQ(list->ListGetColumnTextVerticalAlignmentAt(1), HUDElement::kAlignmentTop);
    EXPECT_EQ(list->ListGetColumnTextHorizontalAlignmentAt(0), HUDElement::kAlignmentCenter);

    // Columns are never removed; the call says so in an error line.
    Run("hud.removeListColumnAt(l, 0)");
    EXPECT_EQ(list->ListGetColumnCount(), 3u);
    EXPECT_EQ(Errors("TODO"), 1);
    Run("hud.removeListColumnAt(nil, 0)");
    EXPECT_EQ(Errors("TODO"), 1);
}

// A cell's component is a child of the list: removing its item destroys it
// and leaves the next item's component where it was, now at item 0.
TEST_F(HUDListTest, HUDListItemsChildrenGoWithTheirItem)
{
    Step const steps[] = {
        {"hud.addListItem(l, 'a') hud.addListItem(l, 'b')\n"
         "local c0 = hud.newComponent(nil, hud.kComponentTypeLabel, 'C0')\n"
         "local c1 = hud.newComponent(nil, hud.kComponentTypeLabel, 'C1')\n"
         "return hud.setListItemChildAt(l, 0, 0, c0), hud.setListItemChildAt(l, 1, 2, c1),\n"
         "       hud.getContainerChildCount(l)",
         "true true 2"},
        // Past the count, no list, the list itself: refused.
        {"local c = hud.getComponent(nil, 'C0')\n"
         "return hud.setListItemChildAt(l, 2, 0, c), hud.setListItemChildAt(nil, 0, 0, c),\n"
         "       hud.setListItemChildAt(l, 0, 1, l)",
         "false false false"},
        // The reading entry answers nothing at all.
        {"return select('#', hud.getListItemChildAt(l, 0, 0))", "0"},
        {"hud.removeListItemAt(l, 0)\n"
         "return hud.getComponent(nil, 'C0'), hud.getContainerChildCount(l), hud.getListItemTextAt(l, 0, 0)",
         "nil 1 'b'"},
        // No component empties the cell and gives the component back to
        // the tree's top level.
        {"return hud.setListItemChildAt(l, 0, 2, nil), hud.getContainerChildCount(l)", "true 0"},
    };
    RunSteps(steps);
    HUDElement *c1 = tree->GetElementFromTag("C1");
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->GetParent(), nullptr);
    EXPECT_EQ(list->ListGetItemChildAt(0, 2), nullptr);

    Run("hud.setListItemChildAt(l, 0, 2, hud.getComponent(nil, 'C1'))");
    EXPECT_EQ(list->ListGetItemChildAt(0, 2), c1);
    EXPECT_EQ(c1->GetParent(), list);
}

// Icons come from textures by name; an empty name clears the icon and
// answers false, and a texture the factory cannot give (a name leaving the
// resource folders) leaves the cell as it was.
TEST_F(HUDListTest, HUDListItemsIconsByName)
{
    Step const steps[] = {
        {"hud.addListItem(l, 'a') return hud.setListItemIconAt(l, 0, 2, 'Star'), hud.getListItemIconAt(l, 0, "
         "2)",
         "true 'Star'"},
        {"return hud.getListItemIconAt(l, 0, 0), hud.getListItemIconAt(l, 0, 5), hud.getListItemIconAt(l, 1, "
         "0)",
         "'' '' ''"},
        {"return hud.setListItemIconAt(l, 0, 2, '../Outside'), hud.getListItemIconAt(l, 0, 2)",
         "false 'Star'"},
        // A name with no texture file is not found either.
        {"return hud.setListItemIconAt(l, 0, 2, 'Nowhere'), hud.getListItemIconAt(l, 0, 2)", "false 'Star'"},
        {"return hud.setListItemIconAt(l, 0, 2, ''), hud.getListItemIconAt(l, 0, 2)", "false ''"},
        {"hud.setListItemIconAt(l, 0, 2, 'Star')\n"
         "return hud.setListItemIconAt(l, 0, 2), hud.getListItemIconAt(l, 0, 2)",
         "false ''"},
        {"return hud.setListItemIconAt(l, 1, 0, 'Star'), hud.setListItemIconAt(nil, 0, 0, 'Star')",
         "false false"},
        // Columns no cell reaches keep nothing, so nothing is set.
        {"return hud.setListItemIconAt(l, 0, -1, 'Star'), hud.setListItemIconAt(l, 0, 1e6, 'Star'),\n"
         "       hud.getListItemIconAt(l, 0, -1)",
         "false false ''"},
    };
    RunSteps(steps);
    EXPECT_EQ(list->ListGetItemIconAt(0, 2), nullptr);
}

// Each case starts from a new list of six items; `selected` is what the
// selection is afterwards.
TEST_F(HUDListTest, HUDListSelectionRulesAsATable)
{
    struct Case
    {
        char const *pCode;
        char const *pSelected;
    };
    Case const cases[] = {
        {"hud.selectListItemAt(l, 0, true) hud.selectListItemAt(l, 2, true)", "0 2"},
        {"hud.selectListItemAt(l, -0.5, true)", ""},
        {"hud.selectListItemAt(l, 0.7, true)", "0"},
        {"hud.selectListItemAt(l, 6, true) hud.selectListItemAt(l, -1, true)", ""},
        // Single selection: selecting drops the others; deselecting is
        // refused while toggling is off.
        {"hud.enableListSingleSelection(l, true)\n"
         "hud.selectListItemAt(l, 1, true) hud.selectListItemAt(l, 3, true)",
         "3"},
        {"hud.enableListSingleSelection(l, true)\n"
         "hud.selectListItemAt(l, 1, true) hud.selectListItemAt(l, 1, false)",
         ""},
        {"hud.enableListSingleSelection(l, true) hud.enableListSingleSelectionToggling(l, false)\n"
         "hud.selectListItemAt(l, 1, true) hud.selectListItemAt(l, 1, false)",
         "1"},
        // Items whose selection is disabled.
        {"hud.enableListItemSelectionAt(l, 2, false) hud.selectListItemAt(l, 2, true)", ""},
        {"hud.enableListItemSelectionAt(l, 2, false) hud.enableListItemSelectionAt(l, 2, true)\n"
         "hud.selectListItemAt(l, 2, true)",
         "2"},
        {"hud.selectListItemAt(l, 2, true) hud.selectListItemAt(l, 4, true)\n"
         "hud.enableListItemSelectionAt(l, 2, false)",
         "4"},
        {"hud.enableListSingleSelection(l, true) hud.enableListSingleSelectionToggling(l, false)\n"
         "hud.selectListItemAt(l, 2, true) hud.enableListItemSelectionAt(l, 2, false)",
         "2"},
        {"hud.enableListItemSelectionAt(l, 6, false) hud.enableListItemSelectionAt(nil, 0, false)\n"
         "hud.selectListItemAt(l, 0, true)",
         "0"},
        // All items, by the same rules.
        {"hud.enableListItemSelectionAt(l, 3, false) hud.selectListAllItems(l, true)", "0 1 2 4 5"},
        {"hud.selectListAllItems(l, true) hud.selectListAllItems(l, false)", ""},
        {"hud.enableListSingleSelection(l, true) hud.enableListSingleSelectionToggling(l, false)\n"
         "hud.selectListItemAt(l, 4, true) hud.selectListAllItems(l, false)",
         "4"},
        // Switching selection off deselects, except in a locked single
        // selection.
        {"hud.selectListItemAt(l, 1, true) hud.selectListItemAt(l, 5, true) hud.enableListSelection(l, "
         "false)",
         ""},
        {"hud.enableListSingleSelection(l, true) hud.enableListSingleSelectionToggling(l, false)\n"
         "hud.selectListItemAt(l, 5, true) hud.enableListSelection(l, false)",
         "5"},
    };
    for (Case const &c : cases) {
        NewList();
        Run("for i = 1, 6 do hud.addListItem(l, 'item') end");
        Run(c.pCode);
        EXPECT_EQ(Results("return selected(l)"), std::string("'") + c.pSelected + "'") << c.pCode;
    }

    // The n-th selected item in item order; -1 past them or past the items.
    NewList();
    Run("for i = 1, 6 do hud.addListItem(l, 'item') end\n"
        "hud.selectListItemAt(l, 5, true) hud.selectListItemAt(l, 2, true)");
    EXPECT_EQ(Results("return hud.getListSelectedItemCount(l), hud.getListSelectedItemAt(l, 0),\n"
                      "       hud.getListSelectedItemAt(l, 1), hud.getListSelectedItemAt(l, 2),\n"
                      "       hud.getListSelectedItemAt(l, 6), hud.getListSelectedItemAt(l, -1)"),
              "2 2 5 -1 -1 -1");
    Run("hud.selectListItemAt(l, 2, false)");
    EXPECT_EQ(Results("return hud.getListSelectedItemAt(l, 1)"), "-1");
    EXPECT_EQ(Results("return hud.getListSelectedItemAt(nil, 0), hud.getListSelectedItemCount(nil)"), "0 0");
}

// Reads of the selection by index follow every change made through the
// package. A script reads rows 1, 4, 6 and 8 of ten, asks for rank 2, makes
// a change through the package and reads again from rank 2 up, then down:
// it gets the list's selection after the change.
TEST_F(HUDListTest, HUDListSelectionReadByIndexAfterEachChange)
{
    Run("function from(l, k)\n"
        "  local t, c = {}, hud.getListSelectedItemCount(l)\n"
        "  for i = k, c - 1 do t[i + 1] = hud.getListSelectedItemAt(l, i) end\n"
        "  if k > c then k = c end\n"
        "  for i = k - 1, 0, -1 do t[i + 1] = hud.getListSelectedItemAt(l, i) end\n"
        "  return table.concat(t, ' ')\n"
        "end");
    struct Case
    {
        char const *pChange;
        char const *pSelected;
    };
    Case const cases[] = {
        {"hud.addListItem(l, 'x')", "1 4 6 8"},
        {"hud.removeListItemAt(l, 2)", "1 3 5 7"},
        {"hud.removeListItemAt(l, 4)", "1 5 7"},
        {"hud.removeListAllItems(l)", ""},
        {"hud.selectListItemAt(l, 5, true)", "1 4 5 6 8"},
        {"hud.selectListItemAt(l, 6, false)", "1 4 8"},
        {"hud.selectListAllItems(l, true)", "0 1 2 3 4 5 6 7 8 9"},
        {"hud.selectListAllItems(l, false)", ""},
        {"hud.enableListItemSelectionAt(l, 4, false)", "1 6 8"},
        {"hud.enableListSelection(l, false)", ""},
        {"hud.enableListSingleSelection(l, true) hud.selectListItemAt(l, 3, true)", "3"},
    };
    for (Case const &c : cases) {
        NewList();
        Run("for i = 1, 10 do hud.addListItem(l, 'item') end\n"
            "for _, r in ipairs({1, 4, 6, 8}) do hud.selectListItemAt(l, r, true) end");
        ASSERT_EQ(Results("return from(l, 0), hud.getListSelectedItemAt(l, 2)"), "'1 4 6 8' 6");
        Run(c.pChange);
        EXPECT_EQ(Results("return from(l, 2)"), std::string("'") + c.pSelected + "'") << c.pChange;
    }
}

// The switches set their flags and clear them again.
TEST_F(HUDListTest, HUDListSelectionAndScrollingSwitches)
{
    struct Case
    {
        char const *pEntry;
        bool (HUDElement::*pIsOn)() const;
        bool bOnByDefault;
    };
    Case const cases[] = {
        {"enableListSingleSelection", &HUDElement::ListIsSingleSelectionEnabled, false},
        {"enableListSingleSelectionToggling", &HUDElement::ListIsSingleSelectionTogglingEnabled, true},
        {"enableListSmoothScrolling", &HUDElement::ListIsSmoothScrollingEnabled, false},
        {"enableListFingerScrolling", &HUDElement::ListIsFingerScrollingEnabled, false},
        {"enableListMouseWheelHandling", &HUDElement::ListIsMouseScrollWheelEnabled, false},
        {"enableListTextAntialiasing", &HUDElement::IsTextAntialiased, false},
    };
    for (Case const &c : cases) {
        NewList();
        EXPECT_EQ((list->*c.pIsOn)(), c.bOnByDefault) << c.pEntry;
        Run(std::string("hud.") + c.pEntry + "(l, true)");
        EXPECT_TRUE((list->*c.pIsOn)()) << c.pEntry;
        Run(std::string("hud.") + c.pEntry + "(l, false)");
        EXPECT_FALSE((list->*c.pIsOn)()) << c.pEntry;
        Run(std::string("hud.") + c.pEntry + "(l, 0)");
        EXPECT_TRUE((list->*c.pIsOn)()) << c.pEntry << " with 0";
    }
    EXPECT_EQ(Results("return hud.isListTextAntialiasingEnabled(l), hud.isListTextAntialiasingEnabled(nil)"),
              "true false");
    Run("hud.enableListSelection(l, false)");
    EXPECT_TRUE(list->ListIsSelectionDisabled());
    Run("hud.enableListSelection(l, true)");
    EXPECT_FALSE(list->ListIsSelectionDisabled());

    // The selection-changed action: an action, then a handle naming none.
    Run("hud.setListOnSelectionChangedAction(l, hud.newAction(nil, 'Changed'))");
    EXPECT_NE(list->GetActionSlotA(), nullptr);
    EXPECT_EQ(list->GetActionSlotA(), tree->GetActionFromTag("Changed"));
    Run("hud.setListOnSelectionChangedAction(l, nil)");
    EXPECT_EQ(list->GetActionSlotA(), nullptr);
}

// Items 10 % of the list high: 25 items make 2.5 list heights, so the range
// is 1 - 1 / 2.5 = 0.6 and 50 % of it is 0.3; 10 items fit (range 0).
TEST_F(HUDListTest, HUDListScrollingAsATable)
{
    Run("hud.setListItemsHeight(l, 10) for i = 1, 25 do hud.addListItem(l, 'item') end");
    EXPECT_EQ(Results("return hud.getListItemsHeight(l)"), "10");
    EXPECT_NEAR(list->ListGetVScrollRange(), 0.6f, 1e-6f);

    struct Case
    {
        char const *pCode;
        float fTarget;
        float fPosition;
        char const *pPercent;
    };
    Case const cases[] = {
        {"hud.setListVerticalScrollPos(l, 50)", 0.3f, 0.3f, "50"},
        {"hud.setListVerticalScrollPos(l, -10)", 0.0f, 0.0f, "0"},
        {"hud.setListVerticalScrollPos(l, 150)", 0.6f, 0.6f, "100"},
        {"hud.setListVerticalScrollPos(l, 25)", 0.15f, 0.15f, "25"},
        {"hud.setListVerticalScrollPos(nil, 50)", 0.15f, 0.15f, "25"},
        // Smooth scrolling: the target moves, the position waits for the
        // list's frame step.
        {"hud.enableListSmoothScrolling(l, true) hud.setListVerticalScrollPos(l, 100)", 0.6f, 0.15f, "25"},
        {"hud.enableListSmoothScrolling(l, false) hud.setListVerticalScrollPos(l, 100)", 0.6f, 0.6f, "100"},
    };
    for (Case const &c : cases) {
        list->ListSetVScrollVelocity(0.5f);
        Run(c.pCode);
        EXPECT_NEAR(list->ListGetVScrollTargetPos(), c.fTarget, 1e-6f) << c.pCode;
        EXPECT_NEAR(list->ListGetVScrollPos(), c.fPosition, 1e-6f) << c.pCode;
        if (std::string(c.pCode).find("nil") == std::string::npos) {
            EXPECT_EQ(list->ListGetVScrollVelocity(), 0.0f) << c.pCode;
        }
        EXPECT_EQ(Results("return hud.getListVerticalScrollPos(l)"), c.pPercent) << c.pCode;
    }

    // Removing every item returns to the top; with 10 items nothing scrolls.
    Run("hud.removeListAllItems(l) for i = 1, 10 do hud.addListItem(l, 'item') end\n"
        "hud.setListVerticalScrollPos(l, 50)");
    EXPECT_EQ(list->ListGetVScrollRange(), 0.0f);
    EXPECT_EQ(list->ListGetVScrollPos(), 0.0f);
    EXPECT_EQ(Results("return hud.getListVerticalScrollPos(l), hud.getListVerticalScrollPos(nil)"), "0 0");

    Step const inertia[] = {
        {"hud.setListFingerScrollingInertia(l, 20000) return hud.getListFingerScrollingInertia(l)", "9999"},
        {"hud.setListFingerScrollingInertia(l, -3) return hud.getListFingerScrollingInertia(l)", "0"},
        {"hud.setListFingerScrollingInertia(l, 2.5) return hud.getListFingerScrollingInertia(l)", "2.5"},
        {"hud.setListFingerScrollingInertia(l, 0 / 0) return hud.getListFingerScrollingInertia(l)", "0"},
        {"return hud.getListFingerScrollingInertia(nil)", "0"},
    };
    RunSteps(inertia);
}

// Colours are four bytes red first, each the low 8 bits of the number; a
// getter without a list answers four zeros.
TEST_F(HUDListTest, HUDListAppearanceColourBytesAsATable)
{
    Step const steps[] = {
        {"hud.setListItemsBackgroundColor(l, 255, 0, 0, 128)\n"
         "local r, g, b, a = hud.getListItemsBackgroundColorOdd(l)\n"
         "return r, g, b, a, hud.getListItemsBackgroundColorEven(l)",
         "255 0 0 128 255 0 0 128"},
        {"hud.setListItemsBackgroundColorOdd(l, 256, -1, 1.9, 300)\n"
         "local r, g, b, a = hud.getListItemsBackgroundColorOdd(l)\n"
         "return r, g, b, a, hud.getListItemsBackgroundColorEven(l)",
         "0 255 1 44 255 0 0 128"},
        {"hud.setListItemsBackgroundColorEven(l, 1, 2, 3, 4) return hud.getListItemsBackgroundColorEven(l)",
         "1 2 3 4"},
        {"hud.setListItemsBackgroundColorSelected(l, 5, 6, 7, 8)\n"
         "return hud.getListItemsBackgroundColorSelected(l)",
         "5 6 7 8"},
        {"hud.setListItemsForegroundColorSelected(l, 9, 10, 11, 12)\n"
         "return hud.getListItemsForegroundColorSelected(l)",
         "9 10 11 12"},
        {"hud.setListItemsBackgroundColor(nil, 1, 1, 1, 1) return hud.getListItemsBackgroundColorEven(l)",
         "1 2 3 4"},
        {"local r, g, b, a = hud.getListItemsBackgroundColorOdd(nil)\n"
         "local r2, g2, b2, a2 = hud.getListItemsBackgroundColorSelected(nil)\n"
         "return r, g, b, a, r2, g2, b2, a2, hud.getListItemsForegroundColorSelected(nil)",
         "0 0 0 0 0 0 0 0 0 0 0 0"},
    };
    RunSteps(steps);

    Run("hud.setListScrollBarBackgroundColor(l, 0x10, 0x20, 0x30, 0x40)\n"
        "hud.setListScrollBarForegroundColor(l, 0x50, 0x60, 0x70, 0x80)\n"
        "hud.setListScrollBarArrowColor(l, 0x90, 0xA0, 0xB0, 0xC0)");
    EXPECT_EQ(list->ListGetColor(HUDElement::kListColorScrollBarBackground).GetR8G8B8A8(), 0x10203040u);
    EXPECT_EQ(list->ListGetColor(HUDElement::kListColorScrollBarForeground).GetR8G8B8A8(), 0x50607080u);
    EXPECT_EQ(list->ListGetColor(HUDElement::kListColorScrollBarArrow).GetR8G8B8A8(), 0x90A0B0C0u);
    EXPECT_EQ(list->ListGetColor(HUDElement::kListColorOdd).GetR8G8B8A8(), 0x00FF012Cu);
}

// Sizes in percent are kept as fractions; the text options keep their low
// 8 bits. Getters without a list answer 0.
TEST_F(HUDListTest, HUDListAppearanceSizesAndTextOptions)
{
    struct Case
    {
        char const *pSetter;
        char const *pGetter;
        float (HUDElement::*pField)() const;
    };
    Case const cases[] = {
        {"setListItemsHeight", "getListItemsHeight", &HUDElement::ListGetItemsHeight},
        {"setListTextLeftMargin", "getListTextLeftMargin", &HUDElement::ListGetTextLeftMargin},
        {"setListTextRightMargin", "getListTextRightMargin", &HUDElement::ListGetTextRightMargin},
        {"setListTextHeight", "getListTextHeight", &HUDElement::GetTextHeight},
        {"setListTextLetterSpacing", "getListTextLetterSpacing", &HUDElement::GetTextLetterSpacing},
        {"setListTextLineSpacing", "getListTextLineSpacing", &HUDElement::GetTextLineSpacing},
        {"setListIconsHeight", nullptr, &HUDElement::ListGetIconsHeight},
        {"setListVerticalScrollBarWidth", nullptr, &HUDElement::ListGetVScrollBarWidth},
        {"setListVerticalScrollBarArrowHeight", nullptr, &HUDElement::ListGetVScrollBarArrowsHeight},
    };
    for (Case const &c : cases) {
        Run(std::string("hud.") + c.pSetter + "(l, 12.5) hud." + c.pSetter + "(nil, 50)");
        EXPECT_FLOAT_EQ((list->*c.pField)(), 0.125f) << c.pSetter;
        if (c.pGetter == nullptr)
            continue;
        EXPECT_EQ(Results(std::string("return hud.") + c.pGetter + "(l), hud." + c.pGetter + "(nil)"),
                  "12.5 0")
            << c.pGetter;
    }

    Run("hud.setListTextCase(l, 257) hud.setListTextEncoding(l, hud.kEncodingUTF8)\n"
        "hud.setListTextDirection(l, -1)");
    EXPECT_EQ(list->GetTextCase(), 1);
    EXPECT_EQ(list->GetTextDirection(), 255);
    EXPECT_TRUE(list->IsUTF8());
    EXPECT_EQ(
        Results("return hud.getListTextCase(l), hud.getListTextEncoding(l), hud.getListTextDirection(l)"),
        "1 1 255");
    EXPECT_EQ(Results("return hud.getListTextCase(nil), hud.getListTextEncoding(nil), "
                      "hud.getListTextDirection(nil)"),
              "0 0 0");

    // Fonts by name: one the factory cannot give changes nothing, none
    // removes the font.
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &font));
    list->SetFont(font);
    EXPECT_EQ(Results("return hud.setListTextFont(l, '../Outside')"), "false");
    EXPECT_EQ(list->GetFont(), font);
    EXPECT_EQ(Results("return hud.setListTextFont(l, ''), hud.getListTextFontName(l)"), "true ''");
    EXPECT_EQ(list->GetFont(), nullptr);
    font->Release();
    EXPECT_EQ(Results("return hud.setListTextFont(nil, ''), hud.getListTextFontName(nil)"), "false ''");
}

// A single image setter answers nothing; a set of scroll bar images answers
// true when one of them was set or cleared. '../Outside' names a texture
// the factory refuses.
TEST_F(HUDListTest, HUDListAppearanceImageSetsAsATable)
{
    EXPECT_EQ(Results("return select('#', hud.setListItemsBackgroundImage(l, 'Paper')),\n"
                      "       select('#', hud.setListItemsBackgroundImage(l, '../Outside')),\n"
                      "       select('#', hud.setListItemsBackgroundImageSelected(l, 'Ink'))"),
              "0 0 0");
    EXPECT_EQ(
        Results(
            "return hud.getListItemsBackgroundImageName(l), hud.getListItemsBackgroundImageSelectedName(l)"),
        "'Paper' 'Ink'");
    EXPECT_EQ(Results("return select('#', hud.setListItemsBackgroundImage(l, 'Nowhere')), "
                      "hud.getListItemsBackgroundImageName(l)"),
              "0 'Paper'");
    Run("hud.setListItemsBackgroundImage(l, '')");
    EXPECT_EQ(
        Results("return hud.getListItemsBackgroundImageName(l), hud.getListItemsBackgroundImageName(nil)"),
        "'' ''");

    // Names of each image after the call, top first.
    auto names = [&](std::initializer_list<uint8_t> images) {
        std::string text;
        for (uint8_t which : images) {
            Tovarin::EngineCore::GFXTexture *image = list->ListGetImage(which);
            text += image != nullptr ? image->GetName().GetBuffer() : "-";
            text += ' ';
        }
        return text;
    };
    struct Case
    {
        char const *pCode;
        char const *pResult;
        char const *pArrows;
    };
    Case const cases[] = {
        {"return hud.setListScrollBarArrowImages(l, 'Up', 'Down')", "true", "Up Down "},
        {"return hud.setListScrollBarArrowImages(l, 'Nowhere', 'Nowhere')", "false", "Up Down "},
        {"return hud.setListScrollBarArrowImages(l, 'Nowhere', 'Down')", "true", "Up Down "},
        {"return hud.setListScrollBarArrowImages(l, '', '../Outside')", "true", "- Down "},
        {"return hud.setListScrollBarArrowImages(l, '../A', '../B')", "false", "- Down "},
        {"return hud.setListScrollBarArrowImages(l, '../A')", "true", "- - "},
        {"return hud.setListScrollBarArrowImages(nil, 'Up', 'Down')", "false", "- - "},
    };
    for (Case const &c : cases) {
        EXPECT_EQ(Results(c.pCode), c.pResult) << c.pCode;
        EXPECT_EQ(names({HUDElement::kListImageArrowTop, HUDElement::kListImageArrowBottom}), c.pArrows)
            << c.pCode;
    }

    EXPECT_EQ(Results("return hud.setListScrollBarBackgroundImages(l, 'T', 'M', 'B')"), "true");
    EXPECT_EQ(names({HUDElement::kListImageBackgroundTop, HUDElement::kListImageBackgroundMiddle,
                     HUDElement::kListImageBackgroundBottom}),
              "T M B ");
    EXPECT_EQ(Results("return hud.setListScrollBarForegroundImages(l, '../A', 'M2', '../C')"), "true");
    EXPECT_EQ(names({HUDElement::kListImageForegroundTop, HUDElement::kListImageForegroundMiddle,
                     HUDElement::kListImageForegroundBottom}),
              "- M2 - ");
    EXPECT_EQ(Results("return hud.setListScrollBarForegroundImages(l, '../A', '../B', '../C')"), "false");
    EXPECT_EQ(names({HUDElement::kListImageBackgroundTop, HUDElement::kListImageBackgroundMiddle,
                     HUDElement::kListImageBackgroundBottom}),
              "T M B ");
}

// Setters answer nothing and getters their listed results, with a list and
// without one.
TEST_F(HUDListTest, HUDListResultCountsAsATable)
{
    struct Case
    {
        char const *pCall;
        int iResults;
    };
    Case const cases[] = {
        {"removeListItemAt(L, 0)", 0},
        {"selectListItemAt(L, 0, true)", 0},
        {"enableListItemSelectionAt(L, 0, true)", 0},
        {"selectListAllItems(L, true)", 0},
        {"setListItemTextAt(L, 0, 0, 'x')", 0},
        {"setListColumnTextAlignmentAt(L, 0, 1, 1)", 0},
        {"setListColumnWidthAt(L, 0, 50)", 0},
        {"removeListColumnAt(L, 5)", 0},
        {"enableListSelection(L, true)", 0},
        {"enableListSmoothScrolling(L, false)", 0},
        {"setListItemsHeight(L, 10)", 0},
        {"setListItemsBackgroundColor(L, 1, 2, 3, 4)", 0},
        {"setListTextCase(L, 0)", 0},
        {"setListTextEncoding(L, 0)", 0},
        {"setListFingerScrollingInertia(L, 1)", 0},
        {"setListVerticalScrollPos(L, 10)", 0},
        {"setListScrollBarArrowColor(L, 1, 2, 3, 4)", 0},
        {"setListOnSelectionChangedAction(L, nil)", 0},
        {"removeListAllItems(L)", 0},
        {"getListItemsBackgroundColorOdd(L)", 4},
        {"getListItemsForegroundColorSelected(L)", 4},
        {"getListItemCount(L)", 1},
        {"getListSelectedItemAt(L, 0)", 1},
        {"setListScrollBarArrowImages(L, '', '')", 1},
        {"setListItemChildAt(L, 0, 0, nil)", 1},
    };
    for (Case const &c : cases) {
        for (char const *target : {"l", "nil"}) {
            std::string call = c.pCall;
            call.replace(call.find("(L") + 1, 1, target);
            Run("hud.removeListAllItems(l) hud.addListItem(l, 'a')");
            EXPECT_EQ(Results("return select('#', hud." + call + ")"), std::to_string(c.iResults)) << call;
        }
    }
}

// Without a list every getter answers its neutral value and every setter
// leaves the tree as it was.
TEST_F(HUDListTest, HUDListNeutralResultsWithoutAList)
{
    Step const steps[] = {
        {"return hud.getListItemCount(nil), hud.getListColumnCount(nil), hud.addListItem(nil, 'a')",
         "0 0 nil"},
        {"return hud.addListColumn(nil) == 4294967296, hud.getListItemTextAt(nil, 0, 0),\n"
         "       hud.getListItemIconAt(nil, 0, 0)",
         "true '' ''"},
        {"return hud.getListColumnWidthAt(nil, 0), hud.getListItemsHeight(nil), hud.getListTextHeight(nil)",
         "0 0 0"},
        {"return hud.getListTextLetterSpacing(nil), hud.getListTextLineSpacing(nil)", "0 0"},
        {"hud.removeListItemAt(nil, 0) hud.removeListAllItems(nil) hud.selectListAllItems(nil, true)\n"
         "hud.setListItemTextAt(nil, 0, 0, 'x') hud.selectListItemAt(nil, 0, true)\n"
         "return hud.getListItemCount(l)",
         "0"},
    };
    RunSteps(steps);
    EXPECT_EQ(tree->GetElementCount(), 1u);
}

namespace {

constexpr uint16_t kListFrameWidth = 160;
constexpr uint16_t kListFrameHeight = 120;

// The list test's game on the kernel's OpenGL device (Mesa under the test's
// X server); frames go through the player's own steps: the game's frame
// (which scrolls the user's lists) and the kernel's render of the current
// game (which draws the user's HUD).
class HUDListGLTest : public HUDListTest
{
protected:
    void SetUp() override
    {
        HUDListTest::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kListFrameWidth, kListFrameHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
    }

    void TearDown() override
    {
        kernel->SetMainRenderTarget(nullptr);
        HUDListTest::TearDown();
    }

    // One frame of the game, drawn and read back.
    void Frame()
    {
        ASSERT_TRUE(game->RunOneFrame());
        kernel->SetCurrentGame(game);
        kernel->Render(true);
        ASSERT_FALSE(kernel->GetLastRenderingError());
        HUDGLTest::ReadFrame(device, kListFrameWidth, kListFrameHeight, pixels);
    }

    // The pixel at a point of the window (0 at the left and bottom edges, 1
    // at the right and top ones), as hexadecimal text.
    std::string At(float u, float v) const
    {
        return HUDGLTest::Hex(
            pixels[size_t(v * kListFrameHeight) * kListFrameWidth + size_t(u * kListFrameWidth)]);
    }

    GFXDevice *device = nullptr;
    std::vector<uint32_t> pixels;
};

// Full or empty channels only: 2D drawing modulates twice on this device.
constexpr char const *kEven = "0x00FF00FF";
constexpr char const *kOdd = "0xFF0000FF";
constexpr char const *kSelected = "0x0000FFFF";
constexpr char const *kTrack = "0x00FFFFFF";
constexpr char const *kThumb = "0xFFFF00FF";

} // namespace

// A list filling the window, 25 items of a tenth of its height, item 12
// selected. At the top rows 0 to 9 show; at 50 % the offset is 0.3 x 2.5 =
// 0.75 of the list's height (7.5 rows), so the window's middle (v 0.5) is
// 0.5 + 0.75 = 1.25 heights down: item 12. At 100 % the bottom row is item
// 24. The scroll bar's thumb is 0.4 of the track (0.05 to 0.95): from 0.95
// down to 0.59 at the top, from 0.68 down to 0.32 at 50 %.
TEST_F(HUDListGLTest, HUDListTwentyFiveItemsDrawAndScrollInTheHUDPass)
{
    Run("hud.setComponentPosition(l, 50, 50) hud.setComponentSize(l, 100, 100)\n"
        "hud.setComponentBorderColor(l, 0, 0, 0, 0)\n"
        "hud.setListItemsHeight(l, 10)\n"
        "hud.setListItemsBackgroundColorEven(l, 0, 255, 0, 255)\n"
        "hud.setListItemsBackgroundColorOdd(l, 255, 0, 0, 255)\n"
        "hud.setListItemsBackgroundColorSelected(l, 0, 0, 255, 255)\n"
        "hud.setListScrollBarBackgroundColor(l, 0, 255, 255, 255)\n"
        "hud.setListScrollBarForegroundColor(l, 255, 255, 0, 255)\n"
        "hud.setListScrollBarArrowColor(l, 255, 0, 255, 255)\n"
        "for i = 0, 24 do hud.addListItem(l, '') end\n"
        "hud.selectListItemAt(l, 12, true)");
    Frame();
    EXPECT_EQ(At(0.25f, 0.95f), kEven) << "item 0";
    EXPECT_EQ(At(0.25f, 0.85f), kOdd) << "item 1";
    EXPECT_EQ(At(0.25f, 0.45f), kOdd) << "item 5";
    EXPECT_EQ(At(0.25f, 0.05f), kOdd) << "item 9";
    EXPECT_EQ(At(0.97f, 0.8f), kThumb) << "thumb at the top";
    EXPECT_EQ(At(0.97f, 0.5f), kTrack) << "track below it";

    Run("hud.setListVerticalScrollPos(l, 50)");
    Frame();
    EXPECT_EQ(At(0.25f, 0.97f), kOdd) << "item 7";
    EXPECT_EQ(At(0.25f, 0.93f), kEven) << "item 8";
    EXPECT_EQ(At(0.25f, 0.5f), kSelected) << "item 12";
    EXPECT_EQ(At(0.75f, 0.37f), kOdd) << "item 13";
    EXPECT_EQ(At(0.97f, 0.8f), kTrack) << "track above the thumb";
    EXPECT_EQ(At(0.97f, 0.5f), kThumb) << "thumb in the middle";
    EXPECT_EQ(At(0.97f, 0.2f), kTrack) << "track below it";

    Run("hud.setListVerticalScrollPos(l, 100)");
    Frame();
    EXPECT_EQ(At(0.25f, 0.05f), kEven) << "item 24";
    EXPECT_EQ(At(0.25f, 0.15f), kOdd) << "item 23";
    EXPECT_EQ(At(0.97f, 0.1f), kThumb) << "thumb at the bottom";

    // With smooth scrolling the game's frames glide the list back up: the
    // position falls every frame and the drawn rows follow it.
    Run("hud.enableListSmoothScrolling(l, true) hud.setListVerticalScrollPos(l, 0)");
    EXPECT_EQ(Results("return hud.getListVerticalScrollPos(l)"), "100");
    std::vector<uint32_t> const atTheEnd = pixels;
    float last = 100.0f;
    for (int frame = 0; frame < 3; ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Frame();
        lua_settop(state, 0);
        ASSERT_EQ(luaL_dostring(state, Chunk("return hud.getListVerticalScrollPos(l)").c_str()), 0);
        float const now = float(lua_tonumber(state, -1));
        EXPECT_LT(now, last) << frame;
        EXPECT_GT(now, 0.0f) << frame;
        last = now;
    }
    EXPECT_NE(pixels, atTheEnd) << "the rows moved with the position";
}

} // namespace AIScriptAPI_HUDListTests
