/*
 * Checks the "application" functions and constants that scripts see, mostly by running short Lua
 * texts and comparing their results with the game, user and kernel objects in C++. Run executes a
 * text for its effect, while RunForText, RunForNumber and RunForBoolean hand back its result; a
 * Lua global set by one call can be used by later ones of the same test. Objects and tables reach
 * a script as handles of the game's AI stack, carried in light userdata. The plain
 * ApplicationOpsTest cases skip Lua and call the operations directly.
 */
#include "ApplicationPackageFixture.h"
#include "ApplicationScenePackFixture.h"

#include "TempFolder.h"
#include "devices/SNDDevice.h"
#include "files/FileManager.h"
#include "files/PakFile.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/ApplicationOps.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <lua5.1/lua.hpp>
#include <string>
#include <vector>

namespace AIScriptAPI_ApplicationTests {

using namespace Tovarin::EngineCore;
using Tovarin::EngineCore::ApplicationTest::ApplicationPackageTest;

namespace {

// The restart calls are checked through the startup profile name they leave behind, before a frame
// has run.
TEST_F(ApplicationPackageTest, QuitAndRestartAskTheGameForItsNextFrame)
{
    // The profile name is taken only when an argument is there; nil is "".
    game->SetStartupProfileName(String("Low"));
    Run("application.restart()");
    EXPECT_STREQ(game->GetStartupProfileName().GetBuffer(), "Low");
    Run("application.restart('High')");
    EXPECT_STREQ(game->GetStartupProfileName().GetBuffer(), "High");
    Run("application.restart(nil)");
    EXPECT_STREQ(game->GetStartupProfileName().GetBuffer(), "");

    Run("application.quit()");
    // Nothing happens before the game's next frame.
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(iStops, 0);
    // This is the first frame since the restart calls too, so it meets those requests together
    // with the later quit, and it ends with the game stopped.
    game->RunOneFrame();
    EXPECT_FALSE(game->IsRunning());
    EXPECT_EQ(iStops, 1);
}

// The game object stays alive here; only the kernel stops naming it as current. Scripts find their
// game through the kernel, so each call below has to answer without one.
TEST_F(ApplicationPackageTest, WithoutACurrentGameEveryGetterGivesItsNeutralValue)
{
    kernel->SetCurrentGame(nullptr);
    Run("application.quit()");
    // The quit above had no game to ask, so a frame of the still existing game leaves it running.
    game->RunOneFrame();
    EXPECT_TRUE(game->IsRunning());
    struct Case
    {
        char const *sCall;
        char const *sResult;
    };
    // The expected text tells the kinds of answer apart: "" is an empty string, "nil" and "false"
    // are those Lua values written out. A getter that gave nil in place of an empty string would
    // fail its row.
    Case const cases[] = {
        {"application.getName()", ""},
        {"application.getDataProfileName()", ""},
        {"application.getPackDirectory()", ""},
        {"application.getCurrentUser()", "nil"},
        {"application.getCurrentUserSceneName()", ""},
        {"application.setCurrentUserScene('Level')", "false"},
        {"application.getCurrentUserAIVariable('M', 'v')", "nil"},
        {"application.isOverlayMoviePlaying()", "false"},
        {"application.getCurrentUserEnvironmentVariable('a')", "nil"},
        {"application.getCurrentUserEnvironmentName()", ""},
        {"application.registerNativePlugin('P')", "false"},
        {"application.saveCurrentUserViewportToTexture('t', 0, 0)", "false"},
        {"application.getResourceProperty('t', 1, 1)", "nil"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(RunForText(std::string("return ") + c.sCall), c.sResult) << c.sCall;
    // Numbers are compared separately, because RunForText gives "<number>" for each of them. The
    // neutral value is not 0 throughout: the frame time factor is 1, which leaves times unscaled,
    // and a variable's status is 1, which is kStatusNone.
    EXPECT_EQ(RunForNumber("return application.getUserCount()"), 0);
    EXPECT_EQ(RunForNumber("return application.getFrameTimeFactor()"), 1);
    EXPECT_EQ(RunForNumber("return application.getCurrentUserEnvironmentVariableStatus('a')"), 1);
    EXPECT_EQ(RunForNumber("return application.getOption(application.kOptionShadersQuality)"), 0);
}

// A function whose results text is empty pushes nothing; every other pushes
// one value (the "..." of getResourceProperty is one nil), with or without
// a game.
TEST_F(ApplicationPackageTest, EachFunctionPushesWhatItsEntryLists)
{
    ScriptAPIPackage &package = AIScriptAPI_Application::GetPackage();
    // The pass with the game comes last, so the kernel has its current game back when the loop
    // ends.
    for (bool withGame : {false, true}) {
        kernel->SetCurrentGame(withGame ? game : nullptr);
        for (uint32_t i = 0; i < package.GetFunctionCount(); ++i) {
            ScriptAPIFunction const *entry = package.GetFunctionAt(i);
            std::string const name = entry->pName;
            // These change the game for the rest of the test.
            if (name == "quit" || name == "restart" || name == "registerNativePlugin")
                continue;
            // The stack is emptied before each call so that its height afterwards is the number of
            // results alone. The functions get no arguments, which means each one also has to cope
            // with missing ones.
            lua_settop(state, 0);
            lua_pushcfunction(state, entry->pFunction);
            // LUA_MULTRET keeps as many results as the function pushed; a fixed number would make
            // Lua pad or cut them and hide a wrong count.
            ASSERT_EQ(lua_pcall(state, 0, LUA_MULTRET, 0), 0) << name;
            // The listener setter pushes true although its entry lists no result.
            int const expected = entry->pResults[0] != '\0' || name == "setAudioListenerObject" ? 1 : 0;
            EXPECT_EQ(lua_gettop(state), expected) << name << (withGame ? " with" : " without") << " a game";
        }
    }
    lua_settop(state, 0);
}

// The tables as scripts see them: counts, places of some entries, the
// entries that share a function, the flags and the constants' order.
TEST_F(ApplicationPackageTest, TablesHoldTheirEntriesInTheirPlaces)
{
    ScriptAPIPackage &package = AIScriptAPI_Application::GetPackage();
    ASSERT_EQ(package.GetFunctionCount(), 86u);
    ASSERT_EQ(package.GetConstantCount(), 96u);
    struct Place
    {
        uint32_t iIndex;
        char const *sName;
        uint32_t iFlags;
    };
    // Places count from 0, so 85 is the last of the 86 functions. Adding or moving an entry shifts
    // those after it and shows up here. In these rows the flag is 1 from place 82 on and 0 before.
    Place const places[] = {
        {0, "getName", 0},
        {12, "setCurrentUserScene", 0},
        {41, "saveCurrentUserViewportToTexture", 0},
        {42, "getCurrentUserEnvironmentVariableCount", 0},
        {64, "checkCurrentUserEnvironmentLocalStorageValidity", 0},
        {75, "getUseAverageFrameTime", 0},
        {76, "getDataProfileName", 0},
        {78, "getOption", 0},
        {81, "isPluginRegistered", 0},
        {82, "getCurrentUserMainObject", 1},
        {83, "removeCurrentUserEnvironmentVariable", 1},
        {84, "saveCurrentUserScreen", 1},
        {85, "registerNativePlugin", 1},
    };
    for (Place const &p : places) {
        EXPECT_STREQ(package.GetFunctionAt(p.iIndex)->pName, p.sName);
        EXPECT_EQ(package.GetFunctionAt(p.iIndex)->iFlags, p.iFlags) << p.sName;
    }
    // Comparing the function pointers shows that these entries are two names for one function, not
    // two functions that happen to agree. Entries 61, 63 and 64 share one, so a change to it
    // changes what all three names do.
    EXPECT_EQ(package.GetFunctionAt(62)->pFunction, package.GetFunctionAt(59)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(63)->pFunction, package.GetFunctionAt(61)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(64)->pFunction, package.GetFunctionAt(61)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(83)->pFunction, package.GetFunctionAt(46)->pFunction);

    struct Constant
    {
        uint32_t iIndex;
        char const *sName;
        float fValue;
    };
    // A constant's place and its value are separate things. kOptionBloomFilterQuality stands 4
    // places after kOptionFullscreen, whose value is 0, yet its value is 5; place 70 holds 73. The
    // value cannot be worked out from the place, so both are listed.
    Constant const constants[] = {
        {0, "kStatusSaving", 3},
        {3, "kStatusNone", 1},
        {4, "kOptionFullscreen", 0},
        {8, "kOptionBloomFilterQuality", 5},
        {70, "kOptionNetworkHTTPRedirectionEnabled", 73},
        {71, "kResourceTypeAIModel", 8},
        {84, "kResourceTypeTrail", 20},
        {86, "kPropertyHeight", 2},
        {87, "kDistantEnvironmentSendMethodXML", 0},
        {95, "kStereoscopic3DModeOverUnderNoStretch", 6},
    };
    for (Constant const &c : constants) {
        EXPECT_STREQ(package.GetConstantAt(c.iIndex)->pName, c.sName);
        EXPECT_EQ(package.GetConstantAt(c.iIndex)->fNumber, c.fValue) << c.sName;
    }
    // The loop names the one constant that may carry a flag, and the count proves that it does:
    // without the count, a table with no flags at all would pass.
    uint32_t flagged = 0;
    for (uint32_t i = 0; i < package.GetConstantCount(); ++i)
        if (package.GetConstantAt(i)->iFlags != 0) {
            ++flagged;
            EXPECT_STREQ(package.GetConstantAt(i)->pName, "kOptionDumpShaders");
        }
    EXPECT_EQ(flagged, 1u);
}

// Two users are enough for every rule here: the current one, and another whose local mark is
// switched to make it count as remote and then as local again.
TEST_F(ApplicationPackageTest, UsersAreFoundByPlaceAndIDAndOnlyOthersAreDestroyed)
{
    // The directory is the pack's path without its file name, with backslashes turned into
    // slashes: the last part, Demo.kpx, is dropped.
    game->SetPackPath(String("C:\\Games\\Vornak\\Demo.kpx"));
    EXPECT_EQ(RunForText("return application.getPackDirectory()"), "C:/Games/Vornak");

    uint32_t const current = user->GetID();
    // u is a Lua global, so the scripts further down still hold the handle of this same user.
    Run("u = application.createUser()");
    ASSERT_EQ(game->GetPlayerCount(), 2u);
    // The new user may stand before or after the current one in the game's table, so the other
    // user is whichever of the two places does not hold user.
    GamePlayer *other = game->GetPlayerAt(0) == user ? game->GetPlayerAt(1) : game->GetPlayerAt(0);
    EXPECT_EQ(RunForNumber("return application.getUserCount()"), 2);
    // Places follow ascending IDs; the count itself is past the end.
    GamePlayer *first = current < other->GetID() ? user : other;
    EXPECT_TRUE(RunForBoolean("return application.getUserAt(0) ~= nil"));
    EXPECT_TRUE(RunForBoolean("return application.getUserAt(2) == nil"));
    EXPECT_TRUE(RunForBoolean("return application.getUser(" + std::to_string(first->GetID()) + ") ~= nil"));
    EXPECT_TRUE(RunForBoolean("return application.getUser(77) == nil"));

    // The current user stays; a remote user stays; another local one goes,
    // and its handle, used again in the same call, names nothing.
    Run("application.destroyUser(application.getCurrentUser())");
    EXPECT_EQ(game->GetPlayerCount(), 2u);
    other->SetLocal(false);
    Run("application.destroyUser(u)");
    EXPECT_EQ(game->GetPlayerCount(), 2u);
    other->SetLocal(true);
    // Both calls stand in one script; the first brings the count from 2 to 1, and the second must
    // neither fail nor take the remaining user.
    Run("application.destroyUser(u) application.destroyUser(u)");
    EXPECT_EQ(game->GetPlayerCount(), 1u);
    EXPECT_EQ(game->GetCurrentPlayer(), user);
}

TEST_F(ApplicationPackageTest, FrameTimingKeepsItsBounds)
{
    // All three values lie outside their bounds and are moved to the nearest one: the minimum 0
    // becomes 0.0001, the maximum 5 becomes 1 and the factor -2 becomes 0. The values set further
    // down lie inside and are kept as given.
    Run("application.setMinFrameTime(0) application.setMaxFrameTime(5) application.setFrameTimeFactor(-2)");
    EXPECT_FLOAT_EQ(game->GetMinFrameTime(), 0.0001f);
    EXPECT_EQ(game->GetMaxFrameTime(), 1.0f);
    EXPECT_EQ(RunForNumber("return application.getFrameTimeFactor()"), 0);
    Run("application.setMinFrameTime(0.02) application.setMaxFrameTime(0.25) "
        "application.setFrameTimeFactor(2)");
    EXPECT_EQ(game->GetMinFrameTime(), 0.02f);
    EXPECT_EQ(game->GetMaxFrameTime(), 0.25f);
    EXPECT_EQ(RunForNumber("return application.getFrameTimeFactor()"), 2);

    // The number of samples is held between 3 and 64: 100 becomes 64, 1 becomes 3, and 10 stays
    // 10.
    Run("application.resetAverageFrameTime(100)");
    EXPECT_EQ(game->GetAverageFrameTimeSampleCount(), 64u);
    Run("application.resetAverageFrameTime(1)");
    EXPECT_EQ(game->GetAverageFrameTimeSampleCount(), 3u);
    Run("application.resetAverageFrameTime(10)");
    EXPECT_EQ(game->GetAverageFrameTimeSampleCount(), 10u);

    // A negative total starts again from 0. The 12.5 below has an exact binary form, so it can be
    // compared without a tolerance.
    Run("application.resetTotalFrameTime(-4)");
    EXPECT_EQ(RunForNumber("return application.getTotalFrameTime()"), 0);
    Run("application.resetTotalFrameTime(12.5)");
    EXPECT_EQ(RunForNumber("return application.getTotalFrameTime()"), 12.5);
    Run("application.setUseAverageFrameTime(true)");
    EXPECT_TRUE(RunForBoolean("return application.getUseAverageFrameTime()"));
    // The flag follows Lua's truth rule, in which nil counts as false.
    Run("application.setUseAverageFrameTime(nil)");
    EXPECT_FALSE(game->GetUseAverageFrameTime());
}

// ---------------------------------------------------------------------------
// Options

TEST_F(ApplicationPackageTest, OptionsKeepFloatBitsTruncateIntegersAndCapBufferSizes)
{
    // One option set from a script, with the value it should have on both sides: as the game
    // stores it and as a script reads it back. The two can differ, because storage is 32 plain
    // bits whatever the option's kind.
    struct Case
    {
        char const *sOption;
        char const *sValue;
        uint32_t iStored; // the 32 bits the game keeps
        double dRead;     // what getOption gives back
    };
    // Negative integers are easiest to follow as bits: -1.5 is truncated to -1, whose 32 bits are
    // 0xFFFFFFFF. Read without a sign that is 4294967295, far above a cap of 16384, which is why a
    // height of -1 ends as 16384. The pool size is capped at 16 << 20, or 16777216, so 1e9 is cut
    // and 4096 is kept.
    Case const cases[] = {
        // Float options: the value's float bits (-0.5 is 0xBF000000; 0.1
        // is not exact in a float, so it reads back as the float's value).
        {"kOptionTexturesMipmapBias", "-0.5", 0xBF000000u, -0.5},
        {"kOptionStereoscopic3DSeparation", "0.1", 0x3DCCCCCDu, double(0.1f)},
        {"kOptionStereoscopic3DDistortionCenterOffsetY", "2", 0x40000000u, 2.0},
        // Integer options: truncated toward zero; true is 1, other kinds 0.
        {"kOptionAudioMasterVolume", "50.9", 50u, 50.0},
        {"kOptionMaxEventBouncesPerFrame", "'12.7'", 12u, 12.0},
        {"kOptionSwapInterval", "true", 1u, 1.0},
        {"kOptionSwapInterval", "nil", 0u, 0.0},
        {"kOptionSwapInterval", "{}", 0u, 0.0},
        // Pushed as a 32-bit float, 2^32 - 1 reads as 2^32.
        {"kOptionMaxLightmapSize", "-1.5", 0xFFFFFFFFu, 4294967296.0},
        // Option 10 reads back signed.
        {"kOptionNetworkStreams", "-1", 0xFFFFFFFFu, -1.0},
        // Options that size buffers are capped, negative values too.
        {"kOptionOffscreenRenderingBufferWidth", "100000", 16384u, 16384.0},
        {"kOptionOffscreenRenderingBufferHeight", "-1", 16384u, 16384.0},
        {"kOptionFullscreenWidth", "20000", 16384u, 16384.0},
        {"kOptionNativeStringPoolSize", "1e9", 16u << 20, double(16u << 20)},
        {"kOptionNativeStringPoolSize", "4096", 4096u, 4096.0},
        // Numbers without a constant are stored all the same.
        {"75", "7", 7u, 7.0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::string(c.sOption) + " = " + c.sValue);
        // A row that begins with a digit is an option number and goes into the script as it
        // stands; the others are names in the "application" table and need its prefix.
        std::string const option =
            std::isdigit(c.sOption[0]) ? c.sOption : std::string("application.") + c.sOption;
        Run("application.setOption(" + option + ", " + c.sValue + ")");
        // Lua itself turns the option's text into its number, so named and numbered rows share one
        // check of the bits the game stored.
        uint32_t const number = uint32_t(RunForNumber("return " + option));
        EXPECT_EQ(game->GetOption(number), c.iStored);
        EXPECT_EQ(RunForNumber("return application.getOption(" + option + ")"), c.dRead);
    }
    // The master volume reaches the sound device (OpenAL's silent driver);
    // the string pool size reaches the game's AI stack.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_NE(kernel->GetSNDDevice(), nullptr);
    ASSERT_TRUE(kernel->GetSNDDevice()->Init());
    // Truncation comes before the division: 20.9 becomes 20 and then 0.2, not 0.209.
    Run("application.setOption(application.kOptionAudioMasterVolume, 20.9)");
    EXPECT_FLOAT_EQ(kernel->GetSNDDevice()->GetMasterVolume(), 0.2f);
    // 3e9 fits in 32 bits only without a sign. It must still count as a large positive size, and
    // the AI stack gets the capped 16777216.
    Run("application.setOption(application.kOptionNativeStringPoolSize, 3e9)");
    EXPECT_EQ(game->GetAIStack()->GetNativeStringPoolSize(), 16u << 20);

    // Unknown and out-of-range options read 0 and change nothing.
    EXPECT_EQ(RunForNumber("return application.getOption(90)"), 0);
    EXPECT_EQ(RunForNumber("return application.getOption(200)"), 0);
    // Both numbers are out of range, one above and one below; the calls must return quietly,
    // without a Lua error.
    Run("application.setOption(200, 5) application.setOption(-1, 5)");
    EXPECT_EQ(RunForNumber("return application.getOption(200)"), 0);
}

// The two values break different rules: 1000 lies between 128 and 4096 but is not one of the
// listed sizes, and 9 is above the largest count, 4. A warning does not stop the value from being
// kept.
TEST_F(ApplicationPackageTest, RejectedOptionValuesKeepTheGamesOwnWarnings)
{
    Run("application.setOption(application.kOptionDynamicShadowsBufferSize, 1000)");
    Run("application.setOption(application.kOptionDynamicShadowsBufferCount, 9)");
    int found = 0;
    // Whole lines are compared, so a change of wording in either warning fails the test. Each of
    // the two calls has to add exactly one line to reach the count of 2.
    for (auto const &line : TestSupport::LogLineRecorder::Lines())
        if (line.level == 'W' &&
            (line.text ==
                 "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 "
                 "or 4096)" ||
             line.text == "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"))
            ++found;
    EXPECT_EQ(found, 2);
    // Stored all the same.
    EXPECT_EQ(RunForNumber("return application.getOption(application.kOptionDynamicShadowsBufferSize)"),
              1000);
}

// ---------------------------------------------------------------------------
// Environment

TEST_F(ApplicationPackageTest, EnvironmentVariablesTakeTheTypeOfTheirLastValue)
{
    // One name is given a number, a string, a boolean and a number again, so each assignment has
    // to replace the type along with the value.
    Run("application.setCurrentUserEnvironmentVariable('score', 5)");
    // The text "<number>" shows only the kind of the result; the value of a number is compared
    // with RunForNumber, as with 2.5 below.
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentVariable('score')"), "<number>");
    Run("application.setCurrentUserEnvironmentVariable('score', 'five')");
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentVariable('score')"), "five");
    EXPECT_EQ(user->GetEnvironmentVariable(String("score"))->GetType(), AIVariable::eTypeString);
    Run("application.setCurrentUserEnvironmentVariable('score', false)");
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentVariable('score')"), "false");
    Run("application.setCurrentUserEnvironmentVariable('score', 2.5)");
    EXPECT_EQ(RunForNumber("return application.getCurrentUserEnvironmentVariable('score')"), 2.5);

    // A table handle: the warning, no value stored, and a new name stays
    // as a variable without a value, read as nil.
    AIVariable::Table table;
    // The AI stack knows the table by a 32-bit handle. A script holds such a handle as light
    // userdata with the number in the pointer's bits, so the test builds that value by hand and
    // stores it in the global t.
    uint32_t const handle = game->GetAIStack()->CreateTemporaryHandle(AIStack::eHandleTable, &table, false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    lua_setglobal(state, "t");
    char const warning[] = "application.setCurrentUserEnvironmentVariable : invalid variable type.";
    Run("application.setCurrentUserEnvironmentVariable('score', t)");
    // Warnings counts over the whole test, so the expected number grows by one with each refused
    // value: 1, 2, 3.
    EXPECT_EQ(Warnings(warning), 1);
    // The refusal leaves the old value and type in place instead of clearing the variable.
    EXPECT_EQ(RunForNumber("return application.getCurrentUserEnvironmentVariable('score')"), 2.5);
    Run("application.setCurrentUserEnvironmentVariable('fresh', t)");
    EXPECT_EQ(Warnings(warning), 2);
    ASSERT_NE(user->GetEnvironmentVariable(String("fresh")), nullptr);
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentVariable('fresh')"), "nil");
    // A missing value is refused with the same warning as a table.
    Run("application.setCurrentUserEnvironmentVariable('other')");
    EXPECT_EQ(Warnings(warning), 3);

    // The missing variable's status is kStatusNone; an existing one's is
    // its own.
    EXPECT_EQ(RunForNumber("return application.getCurrentUserEnvironmentVariableStatus('nowhere')"), 1);
    EXPECT_TRUE(RunForBoolean("return application.getCurrentUserEnvironmentVariableStatus('score') == "
                              "application.kStatusReady"));
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentVariable('nowhere')"), "nil");
}

TEST_F(ApplicationPackageTest, EnvironmentNamesComeShortestFirstAndPatternsAreCaseSensitive)
{
    // The names are set in an order that differs from the expected one, so the result cannot come
    // from the order of insertion. Names of equal length are ordered by their characters, capitals
    // before small letters: Other before Score, and Score1 before score2 although score2 was set
    // first.
    for (char const *name : {"Score", "b", "ScoreBoard", "score2", "Score1", "Other", "Sc"})
        Run(std::string("application.setCurrentUserEnvironmentVariable('") + name + "', 1)");
    std::string order;
    Run("n = application.getCurrentUserEnvironmentVariableCount()");
    EXPECT_EQ(RunForNumber("return n"), 7);
    // The loop runs one place past the 7 names. Place 7 gives an empty text and still adds its
    // comma, which is why the expected text ends in two.
    for (int i = 0; i <= 7; ++i)
        order += RunForText("return application.getCurrentUserEnvironmentVariableNameAt(" +
                            std::to_string(i) + ")") +
                 ",";
    EXPECT_EQ(order, "b,Sc,Other,Score,Score1,score2,ScoreBoard,,");

    // The "*" also stands for nothing, so Score goes along with Score1 and ScoreBoard. score2
    // stays because of its small s, and Sc because it is shorter than the fixed part of the
    // pattern.
    Run("application.unsetCurrentUserEnvironmentVariable('Score*')");
    std::vector<std::string> left;
    for (uint32_t i = 0; i < user->GetEnvironmentVariableCount(); ++i)
        left.push_back(user->GetEnvironmentVariableNameAt(i).GetBuffer());
    EXPECT_EQ(left, (std::vector<std::string>{"b", "Sc", "Other", "score2"}));
    // Without a "*" only the exact name goes; an absent one is no error.
    Run("application.removeCurrentUserEnvironmentVariable('S') "
        "application.unsetCurrentUserEnvironmentVariable('Sc')");
    // Of the four names left, only Sc went: S matches no whole name, although Sc begins with it.
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 3u);
    Run("application.unsetCurrentUserEnvironmentVariable('*')");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);

    Run("application.setCurrentUserEnvironmentVariable('a', 1) application.clearCurrentUserEnvironment()");
    EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
    // Name and URL are read back by scripts, title and description from the user object, so both
    // ways of reaching the environment are covered.
    Run("application.setCurrentUserEnvironmentName('Slot1') application.setCurrentUserEnvironmentTitle('T')"
        " application.setCurrentUserEnvironmentDescription('D') "
        "application.setCurrentUserEnvironmentURL('u')");
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentName()"), "Slot1");
    EXPECT_STREQ(user->GetEnvironmentTitle().GetBuffer(), "T");
    EXPECT_STREQ(user->GetEnvironmentDescription().GetBuffer(), "D");
    EXPECT_EQ(RunForText("return application.getCurrentUserEnvironmentURL()"), "u");
    EXPECT_TRUE(RunForBoolean("return application.checkCurrentUserEnvironmentLocalStorageWriteAccess() and "
                              "application.checkCurrentUserEnvironmentLocalStorageValidity()"));
}

// ---------------------------------------------------------------------------
// Cameras, listener, residency

TEST_F(ApplicationPackageTest, OnlyCamerasBecomeTheActiveCamera)
{
    // The scene is made by the test and is not the user's current one; the camera calls work on
    // objects named by handle, wherever they live.
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Cams")), nullptr);
    Object *main = scene->CreateObject(Object::kTypeCamera);
    Object *second = scene->CreateObject(Object::kTypeCamera);
    Object *dummy = scene->CreateObject(Object::kTypeDummy);
    ASSERT_TRUE(main != nullptr && second != nullptr && dummy != nullptr);
    user->SetMainCamera(main);
    AIStack *stack = game->GetAIStack();
    // Gives a script a global that names an object: the object gets a temporary handle from the AI
    // stack, and the handle's number travels in the pointer bits of a light userdata.
    auto push = [&](char const *name, Object *object) {
        lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(stack->CreateTemporaryHandle(
                                         AIStack::eHandleObject, object, false))));
        lua_setglobal(state, name);
    };
    push("dummy", dummy);
    push("second", second);
    Run("application.setCurrentUserActiveCamera(dummy)");
    // No active camera was chosen, so the main camera stands in for it. The refused dummy leaves
    // that as it was, and the reset further down returns to it.
    EXPECT_EQ(user->GetActiveCamera(), main);
    Run("application.setCurrentUserActiveCamera(second)");
    EXPECT_EQ(user->GetActiveCamera(), second);
    Run("application.resetCurrentUserActiveCamera()");
    EXPECT_EQ(user->GetActiveCamera(), main);

    // The listener: a handle that names no object clears it; true either way.
    EXPECT_TRUE(RunForBoolean("return application.setAudioListenerObject(second)"));
    EXPECT_EQ(game->GetGlobalAudioListenerObject(), second);
    EXPECT_TRUE(RunForBoolean("return application.getAudioListenerObject() ~= nil"));
    EXPECT_TRUE(RunForBoolean("return application.setAudioListenerObject(nil)"));
    EXPECT_EQ(game->GetGlobalAudioListenerObject(), nullptr);
    // The user gives up its main camera before the scene that made it is released, so that it does
    // not go on naming an object of a scene the test has let go.
    user->SetMainCamera(nullptr);
    scene->Release();
}

TEST_F(ApplicationPackageTest, ResourceTypesOutsideTheListGiveNothing)
{
    // 99 lies above the list of types and 0 below it; both count no resources and raise no Lua
    // error.
    EXPECT_EQ(RunForNumber("return application.getLoadedResourceCount(99)"), 0);
    EXPECT_EQ(RunForNumber("return application.getLoadedResourceCount(0)"), 0);
    EXPECT_FALSE(RunForBoolean("return application.isResourceReferenced('x', 99)"));
    EXPECT_FALSE(RunForBoolean("return application.isResourceLoaded('x', 99)"));
    // A reference belongs to a name and a type together: Wood is referenced as a texture and stays
    // unknown as a mesh.
    game->AddAdditionalResourceReference(Resource::kTypeTexture, String("Wood"));
    EXPECT_TRUE(
        RunForBoolean("return application.isResourceReferenced('Wood', application.kResourceTypeTexture)"));
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceReferenced('Wood', application.kResourceTypeMesh)"));
    // The list runs from 1 to 24, both ends included.
    struct Case
    {
        uint32_t iType;
        bool bReferenced;
    };
    // Each end of the range is tested with its neighbour on both sides, so a bound that is off by
    // one fails a row: 0 against 1, and 24 against 25.
    Case const cases[] = {{0, false}, {1, true}, {2, true}, {23, true}, {24, true}, {25, false}};
    for (Case const &c : cases) {
        // The reference is asked for with all six numbers, so 0 and 25 answer false in spite of
        // this call and not for want of it.
        game->AddAdditionalResourceReference(Resource::Type(c.iType), String("Ends"));
        EXPECT_EQ(
            RunForBoolean("return application.isResourceReferenced('Ends', " + std::to_string(c.iType) + ")"),
            c.bReferenced)
            << c.iType;
    }
}

// A user handle names a user of the game at whatever place of the user
// table it stands; anything else names none.
TEST_F(ApplicationPackageTest, EveryUserOfTheGameIsFoundFromItsHandle)
{
    // Two new users join the fixture's own, which makes three places: first, middle and last. A
    // search that stopped early or skipped an end would miss one of them.
    ASSERT_NE(ApplicationOps::CreateUser(game), nullptr);
    ASSERT_NE(ApplicationOps::CreateUser(game), nullptr);
    ASSERT_EQ(game->GetPlayerCount(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(ApplicationOps::FindUser(game, game->GetPlayerAt(i)), game->GetPlayerAt(i)) << i;
    // The game's own address is a valid pointer that belongs to no user, so a pointer is not
    // accepted merely for being non-null.
    EXPECT_EQ(ApplicationOps::FindUser(game, game), nullptr);
    EXPECT_EQ(ApplicationOps::FindUser(game, nullptr), nullptr);
}

// The native face calls the operations with whatever game it has.
TEST(ApplicationOpsTest, WithoutAGameEveryOperationGivesItsNeutralAnswer)
{
    Array<String> none;
    EXPECT_FALSE(ApplicationOps::TakeScreenshot(nullptr, String("shot.bmp"), false, 0, 0));
    EXPECT_FALSE(ApplicationOps::RegisterNativePlugin(nullptr, String("P")));
    EXPECT_FALSE(ApplicationOps::SetCurrentUserScene(nullptr, String("Level"), nullptr));
    EXPECT_FALSE(ApplicationOps::StartCurrentUserScenePreloading(nullptr, String("Level"), none, 1));
    EXPECT_FALSE(ApplicationOps::IsModelReferenced(nullptr, String("M")));
    EXPECT_FALSE(ApplicationOps::IsResourceReferenced(nullptr, 1, String("T")));
    EXPECT_EQ(ApplicationOps::CreateUser(nullptr), nullptr);
    EXPECT_EQ(ApplicationOps::GetUserAt(nullptr, 0), nullptr);
    EXPECT_TRUE(ApplicationOps::GetPackDirectory(nullptr).IsEmpty());
    EXPECT_EQ(ApplicationOps::GetOption(nullptr, 1), 0.0);
    EXPECT_FALSE(ApplicationOps::SetEnvironmentVariable(nullptr, String("a"), nullptr));
}

// The number of files is truncated and held between 1 and 255: 1.9 gives 1, 2.7 gives 2, 0.5 would
// be 0 and is raised to 1, and 1000 is lowered to 255. The rows for -3 and NaN matter because C++
// defines no result for converting either to an unsigned integer, and because NaN compares false
// with both bounds; they have to come out as 1 all the same.
TEST(ApplicationOpsTest, PreloadingTakesOneToTwoHundredFiftyFiveFilesAFrame)
{
    struct Case
    {
        float fNumber;
        uint32_t iFiles;
    };
    Case const cases[] = {{0.5f, 1},     {1.0f, 1},      {1.9f, 1},  {2.7f, 2},
                          {255.0f, 255}, {1000.0f, 255}, {-3.0f, 1}, {std::nanf(""), 1}};
    for (Case const &c : cases)
        EXPECT_EQ(ApplicationOps::PreloadFilesPerFrame(c.fNumber), c.iFiles) << c.fNumber;
}

// ---------------------------------------------------------------------------
// Scenes from a pack

using ApplicationTest::ScenePackTest;

// The named scene loads and becomes the user's; naming it again changes
// nothing and logs nothing; a name with a folder is registered first; an
// unknown name leaves the user without a scene.
TEST_F(ScenePackTest, TheCurrentUserMovesBetweenTheScenesOfThePack)
{
    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene('Level')"));
    ASSERT_NE(user->GetScene(), nullptr);
    EXPECT_TRUE(user->GetScene()->IsLoaded());
    // The user gets the very scene object the game keeps under that name, not a second copy of it.
    EXPECT_EQ(user->GetScene(), game->GetReferencedScene(String("Level")));
    EXPECT_GE(user->GetScene()->GetObjectCount(), 3u);
    EXPECT_EQ(ChangeLines("Level"), 1);
    EXPECT_EQ(RunForText("return application.getCurrentUserSceneName()"), "Level");
    EXPECT_TRUE(RunForBoolean("return application.getCurrentUserScene() ~= nil"));

    // The number of log lines is taken before the repeated call and compared after it, so a line
    // of whatever kind would show that the scene was set again.
    size_t const lines = TestSupport::LogLineRecorder::Lines().size();
    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene('Level')"));
    EXPECT_EQ(TestSupport::LogLineRecorder::Lines().size(), lines);

    // The two-argument form gives the terrain its data address.
    EXPECT_TRUE(
        RunForBoolean("return application.setCurrentUserScene('Extra/Annex', 'http://maps.example/annex')"));
    Scene *annex = user->GetScene();
    ASSERT_NE(annex, nullptr);
    EXPECT_EQ(annex, game->GetReferencedScene(String("Extra/Annex")));
    ASSERT_NE(annex->GetTerrain(), nullptr);
    // The address was given without a final slash and is stored with one.
    EXPECT_STREQ(annex->GetTerrain()->GetDatasURL().GetBuffer(), "http://maps.example/annex/");
    // Among the scenes the game refers to, only the one just named with its folder carries flags,
    // 3; the others must stay at 0.
    for (uint32_t i = 0; i < game->GetReferencedScenesCount(); ++i)
        EXPECT_EQ(game->GetReferencedSceneFlagsAt(i), game->GetReferencedSceneAt(i) == annex ? 3u : 0u);
    // Three arguments are not the two-argument form.
    annex->GetTerrain()->SetDatasURL(String("kept"));
    // The move to Level comes first because naming the current scene again changes nothing, and
    // the second call would then prove nothing about its arguments. On the way back, the extra
    // argument keeps 'x' from being taken as the address, so the one set above remains, with its
    // final slash added.
    Run("application.setCurrentUserScene('Level') application.setCurrentUserScene('Extra/Annex', 'x', 1)");
    ASSERT_EQ(user->GetScene(), annex);
    EXPECT_STREQ(annex->GetTerrain()->GetDatasURL().GetBuffer(), "kept/");

    // A failed change does not keep the old scene: the user had the annex and is left with none,
    // and the attempt is still logged once under the unknown name.
    EXPECT_FALSE(RunForBoolean("return application.setCurrentUserScene('Nowhere')"));
    EXPECT_EQ(user->GetScene(), nullptr);
    EXPECT_EQ(ChangeLines("Nowhere"), 1);
    EXPECT_EQ(RunForText("return application.getCurrentUserScene()"), "nil");
    // With no scene and an unknown name, the user already has "that" scene.
    EXPECT_TRUE(RunForBoolean("return application.setCurrentUserScene('Nowhere')"));
}

// Entries are known by their whole path inside the pack. Props/Crate is found and Crate alone is
// not, and being referenced by the pack does not mean being loaded.
TEST_F(ScenePackTest, PackEntriesAnswerTheResidencyTests)
{
    EXPECT_TRUE(RunForBoolean("return application.isModelReferenced('Props/Crate')"));
    EXPECT_FALSE(RunForBoolean("return application.isModelReferenced('Crate')"));
    EXPECT_FALSE(RunForBoolean("return application.isModelLoaded('Props/Crate')"));
    // A resource of a folder: every extension of its type is tried.
    EXPECT_TRUE(RunForBoolean(
        "return application.isResourceReferenced('Props/Wood', application.kResourceTypeTexture)"));
    EXPECT_TRUE(RunForBoolean(
        "return application.isResourceReferenced('Props/Bark', application.kResourceTypeTexture)"));
    // A resource is tied to its folder and to its type: dropping the folder fails here, and asking
    // for the right path as a mesh fails below.
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceReferenced('Wood', application.kResourceTypeTexture)"));
    EXPECT_FALSE(RunForBoolean(
        "return application.isResourceReferenced('Props/Wood', application.kResourceTypeMesh)"));
}

TEST_F(ScenePackTest, PreloadingNeedsAKnownSceneOtherThanTheCurrentOne)
{
    // An unknown scene starts nothing, and the status of -1 says that no scene is being preloaded.
    EXPECT_FALSE(RunForBoolean("return application.startCurrentUserScenePreloading('Nowhere')"));
    EXPECT_EQ(RunForNumber("return application.getCurrentUserScenePreloadingStatus()"), -1);
    ASSERT_TRUE(RunForBoolean("return application.setCurrentUserScene('Level')"));
    // Asking for the scene the user already has counts as success although no preloading starts;
    // the missing log line is what tells the two apart.
    EXPECT_TRUE(RunForBoolean("return application.startCurrentUserScenePreloading('Level')"));
    EXPECT_EQ(Messages("Preloading current user scene : 'Level'"), 0);

    // Another scene preloads, with model names taken from a table's strings.
    AIVariable::Table names;
    // Three entries: the same model name twice, with a number between them. The number has no name
    // to give and must be passed over without ending the list or failing the call.
    names.AddEmpty(3, true);
    names[0].SetType(AIVariable::eTypeString);
    names[0].SetStringValue(String("Props/Crate"));
    names[1].SetType(AIVariable::eTypeNumber);
    names[2].SetType(AIVariable::eTypeString);
    names[2].SetStringValue(String("Props/Crate"));
    uint32_t const handle = game->GetAIStack()->CreateTemporaryHandle(AIStack::eHandleTable, &names, false);
    lua_pushlightuserdata(state, reinterpret_cast<void *>(uintptr_t(handle)));
    lua_setglobal(state, "models");
    EXPECT_TRUE(
        RunForBoolean("return application.startCurrentUserScenePreloading('Extra/Annex', models, 1000)"));
    EXPECT_EQ(Messages("Preloading current user scene : 'Extra/Annex'"), 1);
    EXPECT_EQ(user->GetPreloadingScene(), game->GetReferencedScene(String("Extra/Annex")));
    // The third argument asked for 1000 files a frame, and the scene holds the largest allowed
    // number, 255.
    EXPECT_EQ(user->GetPreloadingScene()->GetPreloadFilesPerStep(), 255u);
    EXPECT_GE(RunForNumber("return application.getCurrentUserScenePreloadingStatus()"), 0);
}

// A table of model names to preload, each name twice and a number between:
// the names are kept once each in the order first met, and each looks at a
// few names held (within 8). A walk of the names so far looks at n(n-1)/2
// for the first of each and n(n+1)/2 for the repeats: n², 1,000,000 at
// n = 1,000 and 16,000,000 at 4,000.
TEST_F(ApplicationPackageTest, ModelNamesToPreloadAreGatheredWithoutAWalkEach)
{
    // Two sizes, one four times the other, show how the work grows. The bound of 16 * n comes from
    // 2 * n names at no more than 8 looks each: 16,000 and 64,000, far below the squares.
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        AIVariable::Table names;
        ASSERT_NE(names.AddEmpty(2 * n + 1, true), AIVariable::Table::kInvalidIndex);
        // The table holds n names, one number at place n, and the same n names again. With n =
        // 1,000, place 999 is m00999, place 1,000 is the number, place 1,001 is m00000 again and
        // place 2,000 is m00999; the extra 1 taken off after the middle makes up for the number's
        // place.
        for (uint32_t k = 0; k < 2 * n + 1; ++k) {
            if (k == n) {
                names[k].SetType(AIVariable::eTypeNumber);
                continue;
            }
            String name;
            name.Format("Props/m%05u", k < n ? k : k - n - 1);
            names[k].SetType(AIVariable::eTypeString);
            names[k].SetStringValue(name);
        }
        Array<String> gathered;
        // The counter keeps running through the program, and filling the table may have added to
        // it, so only the difference across the one call is measured.
        uint64_t const before = ArrayWork::Get();
        ApplicationOps::CollectModelNames(&names, gathered);
        EXPECT_LE(ArrayWork::Get() - before, 16u * n);
        // A count of exactly n shows that the repeats were dropped and that the number added
        // nothing.
        ASSERT_EQ(gathered.GetCount(), n);
        // Name i must stand at place i, so a list that was gathered through a hash or sorted by
        // some other key and lost the first order would fail.
        for (uint32_t i = 0; i < n; ++i) {
            String expected;
            expected.Format("Props/m%05u", i);
            ASSERT_EQ(gathered[i], expected) << i;
        }
    }
}

// The resource kinds and properties scripts name, each with its number.
TEST_F(ApplicationPackageTest, ResourceTypesAndPropertiesHaveTheirNumbers)
{
    struct Constant
    {
        char const *sName;
        double dValue;
    };
    // The rows follow the order of the package's own table, since the loop finds each by its
    // place; a row moved here without moving the entry there fails. The order is not that of the
    // values, which run 8, 10, 4 and so on.
    Constant const constants[] = {
        {"kResourceTypeAIModel", 8},      {"kResourceTypeAnimBank", 10},  {"kResourceTypeFont", 4},
        {"kResourceTypeHUD", 19},         {"kResourceTypeXML", 6},        {"kResourceTypeMaterial", 3},
        {"kResourceTypeMesh", 2},         {"kResourceTypeMovie", 16},     {"kResourceTypeParticle", 14},
        {"kResourceTypePixelMap", 24},    {"kResourceTypeSoundBank", 18}, {"kResourceTypeTexture", 1},
        {"kResourceTypeTextureClip", 17}, {"kResourceTypeTrail", 20},     {"kPropertyWidth", 1},
        {"kPropertyHeight", 2},
    };
    ScriptAPIPackage &package = AIScriptAPI_Application::GetPackage();
    for (uint32_t i = 0; i < sizeof(constants) / sizeof(constants[0]); ++i) {
        Constant const &c = constants[i];
        // The resource types begin at place 71, so the 16 rows cover places 71 to 86, ending with
        // kPropertyHeight.
        EXPECT_STREQ(package.GetConstantAt(71 + i)->pName, c.sName);
        // The value is read through Lua as well, so the constant must have reached the table
        // scripts use and not only the package's list.
        EXPECT_EQ(RunForNumber(std::string("return application.") + c.sName), c.dValue) << c.sName;
    }
}

// A resource or model forced to stay loaded is held by the game until it
// is let go; the tag of the current user's scene finds its object.
TEST_F(ApplicationPackageTest, ForcedResourcesAndTaggedObjectsOfTheCurrentUser)
{
    // Forcing applies to one name and one type: after this call Grain counts as loaded as a
    // texture, but not as a mesh, and Grit is untouched.
    Run("application.forceResourceToStayLoaded('Grain', application.kResourceTypeTexture, true)");
    EXPECT_TRUE(
        RunForBoolean("return application.isResourceLoaded('Grain', application.kResourceTypeTexture)"));
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceLoaded('Grain', application.kResourceTypeMesh)"));
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceLoaded('Grit', application.kResourceTypeTexture)"));
    // Without the flag (false by the truth rule) the resource goes.
    Run("application.forceResourceToStayLoaded('Grain', application.kResourceTypeTexture)");
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceLoaded('Grain', application.kResourceTypeTexture)"));
    // In Lua only nil and false are untrue, so 0 holds the resource, where leaving the flag out
    // let it go.
    Run("application.forceResourceToStayLoaded('Grain', application.kResourceTypeTexture, 0)");
    EXPECT_TRUE(
        RunForBoolean("return application.isResourceLoaded('Grain', application.kResourceTypeTexture)"));
    Run("application.forceResourceToStayLoaded('Grain', application.kResourceTypeTexture, false)");
    EXPECT_FALSE(
        RunForBoolean("return application.isResourceLoaded('Grain', application.kResourceTypeTexture)"));

    // A model forced to stay loaded outlives its maker's reference until it
    // is let go.
    ObjectModel *model = kernel->GetObjectModelFactory()->CreateObjectModel(Object::kTypeDummy);
    ASSERT_NE(model, nullptr);
    // Scripts name a model by its text, so it needs its name before it can be forced to stay
    // loaded.
    model->SetName(String("Kept"));
    Run("application.forceModelToStayLoaded('Kept', true)");
    // The test's own reference goes only after the force, which leaves the game's hold as what
    // keeps the model loaded; the last call then drops that hold and the model with it.
    model->Release();
    EXPECT_TRUE(RunForBoolean("return application.isModelLoaded('Kept')"));
    Run("application.forceModelToStayLoaded('Kept', false)");
    EXPECT_FALSE(RunForBoolean("return application.isModelLoaded('Kept')"));

    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Tags")), nullptr);
    Object *door = scene->CreateObject(Object::kTypeDummy);
    ASSERT_NE(door, nullptr);
    ASSERT_TRUE(scene->AddObjectTag(String("Door"), door->GetID()));
    // The tag already exists in the scene, but the user has no scene yet, and the search goes
    // through the user's scene only.
    EXPECT_EQ(RunForText("return application.getCurrentUserSceneTaggedObject('Door')"), "nil");
    user->SetScene(scene);
    Run("door = application.getCurrentUserSceneTaggedObject('Door')");
    lua_getglobal(state, "door");
    // The script's result is a light userdata with a handle number in its pointer bits. Looking
    // the number up in the AI stack gives back the object, so the test can compare it with door
    // itself instead of only seeing that something came back.
    Handle const *entry = game->GetAIStack()->GetTemporaryHandle(
        uint32_t(reinterpret_cast<uintptr_t>(lua_touserdata(state, -1))));
    // The handle's number has been read by now, so the stack can be emptied before the assertion,
    // which may leave the test early.
    lua_settop(state, 0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetObject(), door);
    EXPECT_EQ(RunForText("return application.getCurrentUserSceneTaggedObject('Window')"), "nil");
    // The user lets go of the scene before the test releases the reference it got when making it.
    user->SetScene(nullptr);
    scene->Release();
}

} // namespace

} // namespace AIScriptAPI_ApplicationTests
