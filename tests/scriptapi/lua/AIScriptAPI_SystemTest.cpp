/*
 * Runs short Lua snippets against the `system` package and compares the answers with values the
 * test gets by a second route: uname, statvfs, SDL, the C time functions, or state it sets itself
 * on the kernel, the graphics device and the location manager. The base fixture publishes the
 * package under the global name `system` and turns a snippet's results into one line of text, so
 * most checks are plain string comparisons. The GPU fixture adds an opened device whose capability
 * flags the tests overwrite in place and which is put back afterwards. Host functions are plain C
 * callbacks, so what they receive is kept in namespace-level variables, and the test that
 * registers a callback also takes it off again.
 */
#include "script/AIScriptTestSupport.h"

#include "devices/LocationManager.h"
#include "foundation/FileUtils.h"
#include "foundation/Md5.h"
#include "foundation/SystemUtils.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Game.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/AIScriptAPI_System.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/LuaPackageTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <sys/statvfs.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AIScriptAPI_SystemTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// The game's Lua state with the `system` package; tbl() is a
// handle on the test's script table.
class SystemPackageTest : public ScriptFixture
{
protected:
    // The base class goes first because the Lua state comes from its pStack. `system` and `tbl`
    // are registered before a test body runs, so Run() can use both at once.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gSystemTest = this;
        L = pStack->GetLuaState();
        TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_System::GetPackage(), "system");
        lua_register(L, "tbl", TableHandle);
    }
    // TableHandle() follows gSystemTest without a check, so tbl() may be called only between
    // SetUp() and this point.
    void TearDown() override
    {
        gSystemTest = nullptr;
        ScriptFixture::TearDown();
    }

    // Static because lua_register takes a plain function without an object; the fixture is reached
    // through gSystemTest. The handle refers to oTable itself, so names a script call appends can
    // be read back with TableStrings(). The returned 1 tells Lua that one value was pushed.
    static int TableHandle(lua_State *state)
    {
        ScriptAPILua::PushHandle(state, AIStack::eHandleTable, &gSystemTest->oTable);
        return 1;
    }

    // Values come back joined by ", " with strings in single quotes. A lone empty string therefore
    // reads as '' while a call without results gives an empty text, and tests rely on that
    // difference.
    std::string Run(std::string const &code) { return TestSupport::LuaResults(L, code); }

    // An entry without a string value becomes "?", because building a std::string from a null
    // pointer is undefined. A wrong entry then shows up as a failed comparison.
    std::vector<std::string> TableStrings() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < oTable.GetCount(); ++i)
            names.push_back(oTable[i].GetStringValue() != nullptr ? oTable[i].GetStringValue()->GetBuffer()
                                                                  : "?");
        return names;
    }

    static inline SystemPackageTest *gSystemTest = nullptr;
    lua_State *L = nullptr;
    // Starts empty in every test, since GoogleTest constructs a new fixture object for each one.
    AIVariable::Table oTable;
};

TEST_F(SystemPackageTest, PackageHoldsItsFunctionsAndConstants)
{
    ScriptAPIPackage &package = AIScriptAPI_System::GetPackage();
    EXPECT_STREQ(package.GetName(), "system");
    // The counts are asserted, not just expected: the lookups below use fixed indexes up to 49 and
    // need a table of that length.
    ASSERT_EQ(package.GetFunctionCount(), 50u);
    ASSERT_EQ(package.GetConstantCount(), 81u);
    EXPECT_STREQ(package.GetFunctionAt(17)->pName, "callClientFunction");
    EXPECT_STREQ(package.GetFunctionAt(49)->pName, "getLanguage");
    // Entry 49 is a second name for the function of entry 3, so both must point to the same
    // implementation.
    EXPECT_EQ(package.GetFunctionAt(49)->pFunction, package.GetFunctionAt(3)->pFunction);
    EXPECT_EQ(package.GetFunctionAt(49)->iFlags, 1u);
    EXPECT_EQ(package.GetFunctionAt(16)->iFlags, 1u);
    EXPECT_STREQ(package.GetFunctionAt(38)->pNote, "Call this function to open an URL.");
    // A few constants of each group, by hand from the engine's values.
    EXPECT_EQ(Run("return system.kOSTypeLinux, system.kOSTypeHTML5, system.kClientTypeEditor"), "4, 27, 2");
    EXPECT_EQ(Run("return system.kLanguageBritishEnglish, system.kLanguageRomanian, "
                  "system.kLanguageSimplifiedChinese"),
              "36, 25, 6");
    EXPECT_EQ(Run("return system.kGPUCapabilityColorGradingFilterSupport, system.kOSTypeWindowsCE"), "20, 2");
}

TEST_F(SystemPackageTest, OperatingSystemMatchesUnameAndTheLocale)
{
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    // sscanf leaves the numbers it cannot match untouched, so missing parts stay 0. A release
    // "6.1.0-18-amd64" gives 6, 1, 0, and "5.15-custom" gives 5, 15, 0.
    unsigned major = 0, minor = 0, bugfix = 0;
    std::sscanf(names.release, "%u.%u.%u", &major, &minor, &bugfix);
    EXPECT_EQ(Run("return system.getOSType()"), "4");
    EXPECT_EQ(Run("return system.getOSVersion()"),
              std::to_string(major) + ", " + std::to_string(minor) + ", " + std::to_string(bugfix));
    EXPECT_EQ(Run("return system.getOSVersionString()"), std::string("'Linux ") + names.release + "'");

    // The language follows LC_ALL, then LC_MESSAGES, then LANG.
    std::string const saved = std::getenv("LANG") != nullptr ? std::getenv("LANG") : "";
    char const *all = std::getenv("LC_ALL");
    // Copied into a string because the pointer from getenv need not stay valid once the
    // environment is changed below.
    std::string const savedAll = all != nullptr ? all : "";
    // With either of these set, the LANG values tried in the loop would have no effect.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    struct LanguageCase
    {
        char const *pLocale;
        char const *pExpected;
    };
    // The territory counts as well as the language: zh_TW expects 34, not the 6 checked above for
    // simplified Chinese. The locale "C" names no language and expects 0.
    for (LanguageCase const &entry :
         {LanguageCase{"de_DE.UTF-8", "13"}, LanguageCase{"zh_TW.UTF-8", "34"}, LanguageCase{"C", "0"}}) {
        setenv("LANG", entry.pLocale, 1);
        // Puts the engine's language back to unknown, so that the next query has to work it out
        // from the LANG just set and not from the previous round.
        SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
        EXPECT_EQ(Run("return system.getOSLanguage()"), entry.pExpected) << entry.pLocale;
        EXPECT_EQ(Run("return system.getLanguage()"), entry.pExpected) << entry.pLocale;
    }
    setenv("LANG", saved.c_str(), 1);
    if (!savedAll.empty())
        setenv("LC_ALL", savedAll.c_str(), 1);
    // Keeps the language of the last trial locale from reaching later tests in the same process.
    SystemUtils::SetLanguage(SystemUtils::kLanguageUnknown);
}

TEST_F(SystemPackageTest, FoldersFollowHomeAndTheUserDirsFile)
{
    char const *home = std::getenv("HOME");
    // Stops here when HOME is unset, since the pointer is joined into strings below and must not
    // be null.
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(Run("return system.getHomeDirectory()"), std::string("'") + home + "'");

    // XDG user-dirs name the documents folder; the pictures folder falls
    // back to its English name under home.
    std::string const config = sWorkPath + "config";
    std::filesystem::create_directories(config);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the query reads it. $HOME is written literally and has to be expanded by the reader:
    // with HOME=/home/u the answer is /home/u/Papiers.
    std::ofstream(config + "/user-dirs.dirs") << "# made by the test\nXDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n";
    // The pointer tells an unset variable from an empty one, and the copy keeps the text across
    // setenv. At the end an unset variable is removed again, not left behind as an empty one.
    char const *oldConfig = std::getenv("XDG_CONFIG_HOME");
    std::string const savedConfig = oldConfig != nullptr ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(Run("return system.getDocumentsDirectory()"), std::string("'") + home + "/Papiers'");
    EXPECT_EQ(Run("return system.getPicturesDirectory()"), std::string("'") + home + "/Pictures'");
    if (oldConfig != nullptr)
        setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SystemPackageTest, FreeSpaceMatchesStatvfs)
{
    // The word `struct` is required, because the function statvfs hides the type of the same name.
    // The empty braces start the fields at zero.
    struct statvfs info
    {
    };
    ASSERT_EQ(statvfs(sWorkPath.c_str(), &info), 0);
    // KiB kept to 32 bits: past 4 TiB the figure stays at the largest.
    double const expected =
        double(std::min<uint64_t>((uint64_t(info.f_bavail) * info.f_frsize) >> 10, 4294967295u));
    // Calls the function through the Lua API instead of Run(), because a tolerance needs the
    // number itself and not its text. The package table stays on the stack below the function and
    // its argument, and later below the result.
    lua_getglobal(L, "system");
    lua_getfield(L, -1, "getDirectoryFreeSpace");
    lua_pushstring(L, sWorkPath.c_str());
    ASSERT_EQ(lua_pcall(L, 1, 1, 0), 0);
    ASSERT_EQ(lua_type(L, -1), LUA_TNUMBER);
    // Other programs write to the disk meanwhile: within 64 MiB.
    EXPECT_LT(lua_tonumber(L, -1), 4294967296.0);
    // Both sides are in KiB, so 65536 is the 64 MiB allowed.
    EXPECT_NEAR(lua_tonumber(L, -1), expected, 65536.0);
    // Drops the package table and the result, leaving an empty stack for the Run() that follows.
    lua_settop(L, 0);
    EXPECT_EQ(Run("return system.getDirectoryFreeSpace('" + sWorkPath + "missing/folder')"), "nil");
}

TEST_F(SystemPackageTest, CurrentScreenResolutionIsTheDesktopModeOfSDL)
{
    // On a machine where SDL cannot open its video part, a pair of nils is the right answer and
    // there is nothing more to compare.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        EXPECT_EQ(Run("return system.getCurrentScreenResolution()"), "nil, nil");
        return;
    }
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    EXPECT_EQ(Run("return system.getCurrentScreenResolution()"),
              std::to_string(mode.w) + ", " + std::to_string(mode.h));
    // SDL counts the initialisations of a subsystem, so this undoes only the one made above. Video
    // may still be held elsewhere in the process, which is why the nil answers are checked only
    // when SDL_WasInit reports it closed.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Without SDL's video nothing can be read.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        EXPECT_EQ(Run("return system.getCurrentScreenResolution()"), "nil, nil");
    }
}

TEST_F(SystemPackageTest, GPUQuestionsWithoutAnInitialisedDevice)
{
    // No Init() is called on the device here. The descriptions then come back as empty strings,
    // not nil, while a resolution is a pair of nils.
    EXPECT_EQ(Run("return system.getGPUModelDescription(), system.getGPUDriverDescription()"), "'', ''");
    EXPECT_EQ(Run("return system.getGPUCapability(1), system.getGPUCapability(2)"), "false, false");
    EXPECT_EQ(Run("return system.getSupportedScreenResolutionAt(0)"), "nil, nil");
}

// The kernel's device on Mesa's software renderer.
class SystemPackageGPUTest : public SystemPackageTest
{
protected:
    // A failed assertion here makes GoogleTest skip the test body, so the GPU tests can rely on an
    // open OpenGL device. The flags are saved last, once Init() has run.
    void SetUp() override
    {
        SystemPackageTest::SetUp();
        pDevice = pKernel->GetGFXDevice();
        ASSERT_TRUE(pDevice->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(pDevice->GetDriver(), GFXDevice::kDriverOpenGL);
        oSavedCaps = pDevice->GetCaps();
    }
    // Tests write straight into the device's flags and one switches multisampling on, so both are
    // put back. This comes before the base class, because the device is reached through the
    // kernel.
    void TearDown() override
    {
        pDevice->GetCaps() = oSavedCaps;
        pDevice->SetUseMultiSampling(false);
        SystemPackageTest::TearDown();
    }

    GFXDevice *pDevice = nullptr;
    GFXDeviceCaps oSavedCaps{};
};

// Uses the plain fixture because it opens and shuts the device itself, once for each setting of
// the forced software path.
TEST_F(SystemPackageTest, CapabilitiesOnMesaAsTheDeviceOpensIt)
{
    struct MesaCase
    {
        bool bForceSoftware;
        // Capabilities 0 to 20.
        char const *pExpected;
    };
    // Mesa's llvmpipe as the system's OpenGL: vertex and fragment
    // programs, framebuffer objects, textures of any size, depth textures,
    // occlusion queries, draw buffers and anisotropic filtering. Forced onto
    // the engine's software path the device keeps the fixed function only.
    std::string const mesa = "true true true true true true true true true true true true true true true "
                             "true true true true true true ";
    // 21 answers, with a blank after the last one too, as the loop below adds a blank after each
    // answer.
    std::string const software = "false false false false false false false false false false false false "
                                 "false false false false false false false false false ";
    for (MesaCase const &entry : {MesaCase{false, mesa.c_str()}, MesaCase{true, software.c_str()}}) {
        GFXDevice *device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, false, entry.bForceSoftware,
                                 false, false));
        // The expected answers hold for llvmpipe alone, so on another renderer the test stops
        // here. The name is searched for, since deviceName may hold further text around it.
        ASSERT_NE(std::string(device->GetCaps().deviceName).find("llvmpipe"), std::string::npos);
        std::string all;
        for (int i = 0; i <= 20; ++i)
            all += Run("return system.getGPUCapability(" + std::to_string(i) + ")") + " ";
        EXPECT_EQ(all, entry.pExpected) << "forced software " << entry.bForceSoftware;
        // Closes the device so that the next round can open it anew with the other software
        // setting.
        device->Shutdown();
    }
}

TEST_F(SystemPackageGPUTest, CapabilitiesOfTheSoftwareRenderer)
{
    // Arguments are kept as text and pasted into the Lua code as written, which lets a fraction
    // such as 3.7 stand beside whole numbers.
    struct CapabilityCase
    {
        char const *pArgument;
        char const *pExpected;
    };
    // llvmpipe as the system's OpenGL, with vertex and fragment programs,
    // framebuffer objects and textures of any size.
    for (CapabilityCase const &entry :
         {CapabilityCase{"0", "true"}, CapabilityCase{"1", "true"}, CapabilityCase{"2", "true"},
          CapabilityCase{"3", "true"}, CapabilityCase{"3.7", "true"}, CapabilityCase{"17", "true"},
          CapabilityCase{"21", "false"}, CapabilityCase{"-1", "false"}}) {
        // 21 and -1 lie just outside the range 0 to 20 and must answer false without raising an
        // error. 3.7 shows that a fraction is accepted.
        EXPECT_EQ(Run(std::string("return system.getGPUCapability(") + entry.pArgument + ")"),
                  entry.pExpected)
            << entry.pArgument;
    }
    EXPECT_EQ(Run("return system.getGPUModelDescription()"),
              std::string("'") + pDevice->GetCaps().deviceName + "'");
    EXPECT_NE(Run("return system.getGPUModelDescription()").find("llvmpipe"), std::string::npos);
    EXPECT_EQ(Run("return system.getGPUDriverDescription()"),
              std::string("'") + pDevice->GetCaps().driverName + "'");
}

TEST_F(SystemPackageGPUTest, CapabilitiesCombineTheDeviceFlags)
{
    // A reference to the device's own flags: what is written here is what the next
    // getGPUCapability() call goes by.
    GFXDeviceCaps &caps = pDevice->GetCaps();
    // Everything the table asks for, then one flag taken away at a time.
    auto all = [&caps] {
        // Sets the flags named in the table below plus npotTextures, which has no row of its own
        // and is tried together with rectangleTextures further down.
        caps.hardwareRendering = caps.vertexPrograms = caps.fragmentPrograms = 1;
        caps.framebufferObjects = caps.rectangleTextures = caps.npotTextures = 1;
        caps.shadowCompare = caps.depthTextures = caps.depthEffects = caps.occlusionQueries = 1;
        caps.anisotropicFiltering = caps.drawBuffers = 1;
    };
    struct FlagCase
    {
        // A pointer to a member, so one loop can clear a different flag in each round through
        // caps.*entry.pFlag.
        uint8_t GFXDeviceCaps::*pFlag;
        // The capabilities that lose their support without the flag.
        std::vector<int> aLost;
    };
    // Read by column, the rows give what a capability needs. Number 7 stands under
    // fragmentPrograms, framebufferObjects, depthTextures and depthEffects, so it needs all four;
    // number 5 needs framebufferObjects and shadowCompare but no fragment programs. A new
    // requirement in the package has to be added to the matching row.
    std::vector<FlagCase> const cases = {
        {&GFXDeviceCaps::hardwareRendering, {0}},
        {&GFXDeviceCaps::vertexPrograms, {1}},
        {&GFXDeviceCaps::fragmentPrograms, {2, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20}},
        {&GFXDeviceCaps::framebufferObjects, {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 15, 17, 18, 19, 20}},
        {&GFXDeviceCaps::shadowCompare, {5}},
        {&GFXDeviceCaps::depthTextures, {7, 11, 13, 18}},
        {&GFXDeviceCaps::depthEffects, {7, 11, 13, 18}},
        {&GFXDeviceCaps::occlusionQueries, {9}},
        {&GFXDeviceCaps::rectangleTextures, {14}},
        {&GFXDeviceCaps::anisotropicFiltering, {16}},
        {&GFXDeviceCaps::drawBuffers, {18}},
    };
    for (FlagCase const &entry : cases) {
        // Brings back the flag cleared in the previous round, so that exactly one is missing.
        all();
        caps.*entry.pFlag = 0;
        for (int capability = 0; capability <= 20; ++capability) {
            // The whole range is asked in each round, so a capability that wrongly depends on the
            // cleared flag fails as well as one that wrongly ignores it. Without fragmentPrograms,
            // number 3 must be false and number 5 still true.
            bool const lost =
                std::find(entry.aLost.begin(), entry.aLost.end(), capability) != entry.aLost.end();
            EXPECT_EQ(Run("return system.getGPUCapability(" + std::to_string(capability) + ")"),
                      lost ? "false" : "true")
                << "capability " << capability << " lost " << lost;
        }
    }
    // Rectangle or non-power-of-two textures serve the filters.
    all();
    // The first step leaves npotTextures as the remaining choice, and 3 and 7 stay true. The
    // second takes that away too, and both turn false.
    caps.rectangleTextures = 0;
    EXPECT_EQ(Run("return system.getGPUCapability(3), system.getGPUCapability(7)"), "true, true");
    caps.npotTextures = 0;
    EXPECT_EQ(Run("return system.getGPUCapability(3), system.getGPUCapability(7)"), "false, false");
    // The depth filters do not work with multisampling.
    all();
    // The flags are complete again at this point, so 7 and 13 are lost through multisampling
    // alone, while 3 keeps its support. TearDown() switches it off.
    pDevice->SetUseMultiSampling(true);
    EXPECT_EQ(
        Run("return system.getGPUCapability(7), system.getGPUCapability(13), system.getGPUCapability(3)"),
        "false, false, true");
}

TEST_F(SystemPackageGPUTest, DisplayModesOfTheDevice)
{
    uint32_t const count = pDevice->GetSupportedDisplayModeCount();
    EXPECT_EQ(Run("return system.getSupportedScreenResolutionCount()"), std::to_string(count));
    // Valid indexes run from 0 to count - 1, so the count itself is the first one past the end.
    std::string const past = std::to_string(count);
    EXPECT_EQ(Run("return system.getSupportedScreenResolutionAt(" + past + ")"), "nil, nil");
    EXPECT_EQ(Run("return system.getSupportedScreenResolutionAt(-1)"), "nil, nil");
    // With no modes, count - 1 would wrap round to 4294967295, as the count is unsigned.
    if (count > 0) {
        GFXDevice::DisplayMode const &mode = pDevice->GetSupportedDisplayModeAt(count - 1);
        EXPECT_EQ(Run("return system.getSupportedScreenResolutionAt(" + std::to_string(count - 1) + ")"),
                  std::to_string(mode.iWidth) + ", " + std::to_string(mode.iHeight));
    }
}

// A host function that keeps its arguments and answers with results the
// test sets.
struct ClientCall
{
    // -1 means the function has not been called, which keeps that case apart from a call with 0
    // arguments.
    int iCount = -1;
    std::vector<KVRX::AIVariable> aArguments;
    std::vector<KVRX::AIVariable> aResults;
    // The number of results the function claims. It is set apart from the size of aResults so that
    // a test can claim too many or a negative number.
    int iReturned = 0;
};
ClientCall gClientCall;

// Copies 32 arguments whatever the count says, so the caller has to pass an array of at least 32
// entries. The results array needs room for aResults, which holds at most 32 in these tests.
int RecordClientCall(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    gClientCall.iCount = count;
    gClientCall.aArguments.assign(arguments, arguments + 32);
    for (size_t i = 0; i < gClientCall.aResults.size(); ++i)
        results[i] = gClientCall.aResults[i];
    return gClientCall.iReturned;
}

// Registered by address, so it lives at namespace scope and outlasts the registration.
KVRX::AIFunction const kRecordClientCall = {"record", RecordClientCall, "", "", "", nullptr};

TEST_F(SystemPackageTest, CallClientFunctionPassesArgumentsAndResults)
{
    // Clears what an earlier test may have left, which also makes the recorder return no results
    // for the first two calls.
    gClientCall = ClientCall();
    ASSERT_TRUE(pKernel->RegisterClientFunction(String("record"), &kRecordClientCall));

    // 40 arguments: the host sees the first 32.
    std::string call = "return system.callClientFunction('record'";
    // Each argument equals its position, so entry 0 must hold 1 and entry 31 must hold 32; a shift
    // by one place would show.
    for (int i = 1; i <= 40; ++i)
        call += ", " + std::to_string(i);
    call += ")";
    EXPECT_EQ(Run(call), "");
    EXPECT_EQ(gClientCall.iCount, 32);
    ASSERT_EQ(gClientCall.aArguments.size(), 32u);
    EXPECT_EQ(gClientCall.aArguments[0].GetNumberValue(), 1.0f);
    EXPECT_EQ(gClientCall.aArguments[31].GetNumberValue(), 32.0f);

    // Argument kinds: nil, boolean, string, handle; a table is nil.
    EXPECT_EQ(Run("return system.callClientFunction('record', nil, true, 'text', tbl(), {})"), "");
    // The nils count too: five arguments are reported although the first is nil and the table
    // arrives as nil.
    EXPECT_EQ(gClientCall.iCount, 5);
    EXPECT_TRUE(gClientCall.aArguments[0].IsNil());
    EXPECT_TRUE(gClientCall.aArguments[1].GetBooleanValue());
    EXPECT_STREQ(gClientCall.aArguments[2].GetStringValue(), "text");
    EXPECT_TRUE(gClientCall.aArguments[3].IsHandle());
    EXPECT_TRUE(gClientCall.aArguments[4].IsNil());

    // 32 results of every kind come back intact.
    gClientCall.aResults.assign(32, KVRX::AIVariable());
    std::string expected;
    // The remainder by 4 picks the kind and the remainder by 8 the boolean: 0 gives 0.5, 1 gives
    // an empty string from a null pointer, 2 gives true, 3 gives nil and 6 gives false. Halves are
    // exact in a float, so the printed text has no rounding.
    for (int i = 0; i < 32; ++i) {
        switch (i % 4) {
        case 0:
            gClientCall.aResults[i].SetNumberValue(float(i) + 0.5f);
            expected += std::to_string(i) + ".5";
            break;
        case 1:
            gClientCall.aResults[i].SetStringValue(i == 1 ? nullptr : "s");
            expected += i == 1 ? "''" : "'s'";
            break;
        case 2:
            gClientCall.aResults[i].SetBooleanValue(i % 8 == 2);
            expected += i % 8 == 2 ? "true" : "false";
            break;
        default:
            gClientCall.aResults[i].SetNil();
            expected += "nil";
        }
        if (i < 31)
            expected += ", ";
    }
    gClientCall.iReturned = 32;
    EXPECT_EQ(Run("return system.callClientFunction('record')"), expected);
    // The function name itself is not counted among the arguments.
    EXPECT_EQ(gClientCall.iCount, 0);

    // An unknown type as the second of three results ends them.
    gClientCall.aResults.assign(3, KVRX::AIVariable(1.0f));
    gClientCall.aResults[1] = KVRX::AIVariable();
    // Overwrites the first byte of the variable, where its type is kept, since the setters used
    // here offer no way to store an unknown one. The third result is well formed but is dropped
    // with the second, so just 1 comes back.
    reinterpret_cast<unsigned char *>(&gClientCall.aResults[1])[0] = 9;
    gClientCall.iReturned = 3;
    EXPECT_EQ(Run("return system.callClientFunction('record')"), "1");
    // A count past 32 is taken as 32; a negative one as none.
    gClientCall.aResults.assign(32, KVRX::AIVariable(2.0f));
    // Only 32 results are filled in, so believing the claimed 50 would read past them. select('#')
    // counts the returned values, nils included.
    gClientCall.iReturned = 50;
    EXPECT_EQ(Run("return select('#', system.callClientFunction('record'))"), "32");
    gClientCall.iReturned = -3;
    EXPECT_EQ(Run("return select('#', system.callClientFunction('record'))"), "0");

    // Once the name is gone, the call gives no results and logs a warning instead of raising an
    // error. The count of 1 also shows that the earlier calls all found the function.
    pKernel->UnregisterClientFunction(String("record"));
    EXPECT_EQ(Run("return select('#', system.callClientFunction('record', 1))"), "0");
    EXPECT_EQ(CountLines('W', "Could not find client function 'record'"), 1);
}

TEST_F(SystemPackageTest, ClientTypeAndConfigStrings)
{
    EXPECT_EQ(Run("return system.getClientType()"), "0");
    pKernel->SetClientType(Kernel::kClientTypeEmbedded);
    EXPECT_EQ(Run("return system.getClientType()"), "1");
    // Returns the kernel to the type the test expects at its start.
    pKernel->SetClientType(Kernel::kClientTypeStandalone);

    // An option set to an empty text must come back as '' and one that was not set as nil, so a
    // script can tell them apart.
    pKernel->SetClientOption(String("quality"), String("high"));
    pKernel->SetClientOption(String("blank"), String(""));
    EXPECT_EQ(Run("return system.getClientConfigString('quality'), system.getClientConfigString('blank'), "
                  "system.getClientConfigString('none')"),
              "'high', '', nil");
}

TEST_F(SystemPackageTest, DateAndTimeAreTheLocalTime)
{
    // Read on both sides of a second's change would differ: retry once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        time_t const now = std::time(nullptr);
        tm local{};
        localtime_r(&now, &local);
        // Years are counted from 1900 in tm and corrected here, while months stay at 0 for January
        // and weekdays at 0 for Sunday. The time of day is in seconds since local midnight:
        // 13:05:09 is 46800 + 300 + 9 = 47109. The timestamp is expected as a quoted string, not a
        // number.
        std::string const expected = std::to_string(local.tm_year + 1900) + ", " +
                                     std::to_string(local.tm_mon) + ", " + std::to_string(local.tm_mday) +
                                     ", " + std::to_string(local.tm_wday) + ", " +
                                     std::to_string(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) +
                                     ", '" + std::to_string(now) + "'";
        std::string const got = Run("return system.getYear(), system.getMonth(), system.getDayOfMonth(), "
                                    "system.getDayOfWeek(), system.getTimeOfDay(), "
                                    "system.getUnixTimestampString()");
        // A mismatch on the first attempt is passed over without a failure; the second is compared
        // in any case.
        if (got == expected || attempt == 1) {
            EXPECT_EQ(got, expected);
            break;
        }
    }
}

bool gLocationAnswer = true;
// The answer is the state after the request, so switching off answers false even though the host
// did what was asked.
bool AnswerLocation(bool enable, void *) { return enable && gLocationAnswer; }

TEST_F(SystemPackageTest, LocationAndHeadingFollowTheHost)
{
    LocationManager *manager = pKernel->GetLocationManager();
    ASSERT_NE(manager, nullptr);
    // Set before support is declared: the neutral answers below show that known values are held
    // back, and the same values appear later without another update. They are exact in a float,
    // which keeps the printed text predictable.
    manager->ExternalUpdateLocation(48.5f, 2.25f, 35.0f);
    manager->ExternalUpdateHeading(90.0f, 92.5f);
    // Nothing declared by the host: no switch, neutral answers.
    EXPECT_EQ(Run("return system.areLocationUpdatesSupported(), system.enableLocationUpdates(true), "
                  "system.areLocationUpdatesEnabled()"),
              "false, false, false");
    EXPECT_EQ(Run("return system.getLastKnownLocation()"), "0, 0, 0");
    EXPECT_EQ(Run("return system.getLastKnownHeading(), system.getLastKnownTrueHeading()"), "-1, -1");

    manager->ExternalSetLocationSupported(true);
    manager->ExternalSetHeadingSupported(true);
    // Declared support is not enough; without a callback from the host, updates cannot be switched
    // on.
    EXPECT_EQ(Run("return system.enableLocationUpdates(true)"), "false");
    manager->ExternalSetEnableLocationCallback(AnswerLocation, nullptr);
    manager->ExternalSetEnableHeadingCallback(AnswerLocation, nullptr);
    EXPECT_EQ(Run("return system.enableLocationUpdates(true), system.enableHeadingUpdates(true)"),
              "true, true");
    EXPECT_EQ(Run("return system.getLastKnownLocation()"), "48.5, 2.25, 35");
    EXPECT_EQ(Run("return system.getLastKnownHeading(), system.getLastKnownTrueHeading()"), "90, 92.5");
    EXPECT_EQ(Run("return system.areHeadingUpdatesSupported(), system.areHeadingUpdatesEnabled()"),
              "true, true");
    // Switching off hides the heading again: the answer falls back to -1 although 90 was delivered
    // before.
    EXPECT_EQ(Run("return system.enableHeadingUpdates(false), system.getLastKnownHeading()"), "false, -1");
    manager->ExternalSetEnableLocationCallback(nullptr, nullptr);
    manager->ExternalSetEnableHeadingCallback(nullptr, nullptr);
}

TEST_F(SystemPackageTest, FileSearchesAppendNames)
{
    std::string const folder = sWorkPath + "search";
    std::filesystem::create_directories(folder + "/sub");
    std::ofstream(folder + "/a.txt") << "a";
    std::ofstream(folder + "/b.dat") << "b";
    // An entry present beforehand shows that the searches add to the table and do not clear it.
    AIVariable first;
    first.SetStringValue("kept");
    oTable.Add(first);
    EXPECT_EQ(Run("return system.findFiles(tbl(), '" + folder + "', '*.txt')"), "true");
    EXPECT_EQ(TableStrings(), (std::vector<std::string>{"kept", "a.txt"}));
    // True means that the folder could be searched, not that something matched; this search adds
    // no name.
    EXPECT_EQ(Run("return system.findFiles(tbl(), '" + folder + "', '*.none')"), "true");
    EXPECT_EQ(Run("return system.findDirectories(tbl(), '" + folder + "')"), "true");
    EXPECT_EQ(TableStrings(), (std::vector<std::string>{"kept", "a.txt", "sub"}));
    // An empty folder is searched as well.
    EXPECT_EQ(Run("return system.findDirectories(tbl(), '" + folder + "/sub')"), "true");
    // A missing folder gives false and leaves the table alone, so it still holds the three entries
    // from above.
    EXPECT_EQ(Run("return system.findFiles(tbl(), '" + folder + "/missing', '*')"), "false");
    EXPECT_EQ(Run("return system.findDirectories(tbl(), '" + folder + "/missing')"), "false");
    EXPECT_EQ(oTable.GetCount(), 3u);
    // Without a table the search still answers.
    EXPECT_EQ(Run("return system.findFiles(nil, '" + folder + "', '*.dat')"), "true");
}

TEST_F(SystemPackageTest, DeviceIdentifierDiffersBetweenGames)
{
    char const *machine = SystemUtils::GetDeviceUniqueIdentifier();
    // Some machines offer no identifier; the script then gets nil, not the hash of an empty one.
    if (machine == nullptr || machine[0] == 0) {
        EXPECT_EQ(Run("return system.getDeviceUniqueIdentifier()"), "nil");
        return;
    }
    // The answer is the MD5 of the machine's identifier, a colon and the game's name. Two games on
    // one machine thus get different values, while repeated calls in one game agree. It has 32
    // hexadecimal digits, 34 characters with the quotes, and the machine's own identifier must not
    // appear in it.
    std::string const first = Run("return system.getDeviceUniqueIdentifier()");
    EXPECT_EQ(first,
              std::string("'") +
                  Md5::Compute(String((std::string(machine) + ":" + pGame->GetName().GetBuffer()).c_str()))
                      .GetBuffer() +
                  "'");
    EXPECT_EQ(first.size(), 34u);
    EXPECT_EQ(first.find(machine), std::string::npos);
    EXPECT_EQ(Run("return system.getDeviceUniqueIdentifier()"), first);
}

// Pack and URL services answer through the host, or warn without it.
bool gLaunched = false;
// Notes whether both texts arrived unchanged. The returned true alone would show merely that the
// callback's answer reaches the script.
bool LaunchPack(String const &pack, String const &config, void *)
{
    gLaunched = pack == "pack://a" && config == "conf";
    return true;
}
std::string gOpened;
void OpenAddress(String const &url, String const &target, void *)
{
    gOpened = std::string(url.GetBuffer()) + " " + target.GetBuffer();
}

TEST_F(SystemPackageTest, HostServicesAndNeutralAnswers)
{
    EXPECT_EQ(Run("return system.isInstalled('pack://a'), system.getInstallationStatus('pack://a'), "
                  "system.launch('pack://a', 'conf')"),
              "false, 0, false");
    // One warning for each of the three questions above.
    EXPECT_EQ(CountLines('W', "Pack install system not available..."), 3);
    pKernel->SetPackLaunchCallback(LaunchPack, nullptr);
    EXPECT_EQ(Run("return system.launch('pack://a', 'conf')"), "true");
    EXPECT_TRUE(gLaunched);
    pKernel->SetPackLaunchCallback(nullptr, nullptr);

    // No `return` in the snippet, so its text is empty whether or not the address was opened; the
    // warning count and gOpened tell the two cases apart.
    EXPECT_EQ(Run("system.openURL('https://example.org/', '_blank')"), "");
    EXPECT_EQ(CountLines('W', "OpenURL system not available or did fail..."), 1);
    pKernel->SetOpenURLCallback(OpenAddress, nullptr);
    EXPECT_EQ(Run("system.openURL('https://example.org/', '_blank')"), "");
    EXPECT_EQ(gOpened, "https://example.org/ _blank");
    pKernel->SetOpenURLCallback(nullptr, nullptr);

    // The answer is false with or without arguments, so a script may leave them out.
    EXPECT_EQ(Run("return system.hasPersistentStorageManager(), system.openPersistentStorageManager(7, 9), "
                  "system.openPersistentStorageManager()"),
              "false, false, false");
}

} // namespace

} // namespace AIScriptAPI_SystemTests
