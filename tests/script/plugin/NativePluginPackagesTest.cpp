/*
 * Tests how a plug-in's packages become Lua tables whose functions reach native code by number. A
 * script call runs a generated wrapper, which passes its number and arguments to
 * ai.callNativePluginFunction; the native callback's results return to Lua, and Run turns them
 * into text to compare. Most checks use a plug-in built in memory, so that odd names can be tried.
 * The last test loads a real library through the registry, whose host forwards the plug-in to the
 * same packages object.
 */
#include "script/plugin/NativePluginPackages.h"
#include "script/plugin/NativePluginRegistry.h"
#include "script/plugin/PluginTestSupport.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

using namespace PluginTestSupport;
using Tovarin::EngineCore::Array;
using Tovarin::EngineCore::NativePluginPackages;
using Tovarin::EngineCore::NativePluginRegistry;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;

namespace {

// The return value is the number of results written. Every in-process function shares this
// callback, so a 7 proves that a call arrived but not which function was meant; the GetFunction
// checks cover that.
int Constant7(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    results[0] = 7;
    return 1;
}

// A plug-in made in the test program: packages of given function names.
class InProcessPlugin : public KVRX::Plugin
{
public:
    class Package : public KVRX::AIPackage
    {
    public:
        // Only the pointer to the name is kept, so callers must pass text that outlives the
        // package, such as a literal.
        Package(char const *name, std::vector<char const *> const &functions) : pName(name)
        {
            for (char const *f : functions)
                aFunctions.push_back({f, &Constant7, "", "", "", nullptr});
        }
        char const *GetName() override { return pName; }
        unsigned int GetFunctionCount() override { return unsigned(aFunctions.size()); }
        unsigned int GetConstantCount() override { return 0; }
        KVRX::AIFunction const *GetFunctionAt(unsigned int i) override { return &aFunctions[i]; }
        KVRX::AIConstant const *GetConstantAt(unsigned int) override { return nullptr; }
        char const *pName;
        std::vector<KVRX::AIFunction> aFunctions;
    };

    unsigned int GetSDKVersion() override { return 0x01090200; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return unsigned(aPackages.size()); }
    KVRX::AIPackage *GetAIPackageAt(unsigned int i) override { return &aPackages[i]; }
    // GetAIPackageAt hands out pointers into this vector, so add every package before registering
    // the plug-in: a later push_back may move them.
    std::vector<Package> aPackages;
};

class NativePluginPackagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartLogCapture();
        pState = luaL_newstate();
        luaL_openlibs(pState);
        oPackages.InstallCallFunction(pState);
    }
    void TearDown() override
    {
        // Closes whichever state is current, since a test may have replaced the one made in SetUp.
        lua_close(pState);
        StopLogCapture();
    }

    // Runs a chunk and gives its results joined by "|" (types shown for
    // non-strings), or the error text.
    std::string Run(std::string const &chunk)
    {
        int const base = lua_gettop(pState);
        if (luaL_dostring(pState, chunk.c_str()) != 0) {
            // Copied before the stack is reset, because Lua's own string is only sure to live
            // while it is on the stack.
            std::string error = lua_tostring(pState, -1);
            lua_settop(pState, base);
            return "error: " + error;
        }
        std::string joined;
        for (int i = base + 1; i <= lua_gettop(pState); ++i) {
            if (!joined.empty())
                joined += "|";
            // The exact type is tested first because lua_isnumber also accepts numeric strings:
            // '5.5' would otherwise lose its quotes and look like a number.
            if (lua_type(pState, i) == LUA_TSTRING)
                joined += "'" + std::string(lua_tostring(pState, i)) + "'";
            else if (lua_isboolean(pState, i))
                joined += lua_toboolean(pState, i) ? "true" : "false";
            else if (lua_isnumber(pState, i))
                joined += std::to_string(lua_tonumber(pState, i));
            else
                joined += luaL_typename(pState, i);
        }
        lua_settop(pState, base);
        return joined;
    }

    lua_State *pState = nullptr;
    NativePluginPackages oPackages;
};

TEST_F(NativePluginPackagesTest, WrapperLineIsTheScriptsContract)
{
    // The number is the wrapper's only link to its native function. Lua fills arg only for a
    // vararg function whose body does not itself use the three dots, so the two forms cannot be
    // mixed.
    EXPECT_STREQ(NativePluginPackages::BuildWrapperLine("car", "setSpeed", 12).GetBuffer(),
                 "car.setSpeed=function(...)return ai.callNativePluginFunction(12,unpack(arg))end\n");
}

TEST_F(NativePluginPackagesTest, FunctionsAreNumberedAcrossPluginsAndPackagesReplaceGlobals)
{
    InProcessPlugin first, second;
    first.aPackages.push_back(InProcessPlugin::Package("alpha", {"a", "b", "c"}));
    second.aPackages.push_back(InProcessPlugin::Package("string", {"d"}));
    second.aPackages.push_back(InProcessPlugin::Package("bad name", {"e"}));
    second.aPackages.push_back(InProcessPlugin::Package("beta", {"f", "g();os.exit()--", "h"}));
    ASSERT_TRUE(oPackages.RegisterPlugin(pState, &first));
    ASSERT_TRUE(oPackages.RegisterPlugin(pState, &second));
    EXPECT_FALSE(oPackages.RegisterPlugin(pState, &first)) << "a plug-in is listed once";

    // Refused names use up no number: alpha takes 0 to 2, string.d 3, beta.f 4 and beta.h 5, which
    // makes 6.
    EXPECT_EQ(oPackages.GetFunctionCount(), 6u);
    // Comparing addresses shows that the plug-in's own records are handed back, not copies, so a
    // plug-in must outlive its registration.
    EXPECT_EQ(oPackages.GetFunction(3), &second.aPackages[0].aFunctions[0]);
    EXPECT_EQ(oPackages.GetFunction(4), &second.aPackages[2].aFunctions[0]);
    EXPECT_EQ(Run("return string.format"), "nil") << "the plug-in's string package replaced the script one";
    EXPECT_EQ(Run("return alpha.c(), string.d(), beta.h()"), "7.000000|7.000000|7.000000");
    EXPECT_EQ(Run("return bad"), "nil");
    EXPECT_TRUE(Logged('W', "Refused native plugin package whose name is not a script name : bad name"));
    // Names go into Lua source text as they are, so this one would end the assignment early and
    // run os.exit.
    EXPECT_TRUE(
        Logged('W', "Refused native plugin function whose name is not a script name : beta.g();os.exit()--"));

    // A new Lua state gets the same packages, numbered again from 0.
    lua_close(pState);
    pState = luaL_newstate();
    luaL_openlibs(pState);
    // The call function lived in the closed state, so the new one needs it again before wrappers
    // can work.
    oPackages.InstallCallFunction(pState);
    ASSERT_TRUE(oPackages.RegisterAllPackages_Lua(pState));
    // Still 6 and not 12: the numbering restarts instead of adding to the old list.
    EXPECT_EQ(oPackages.GetFunctionCount(), 6u);
    EXPECT_EQ(Run("return alpha.a()"), "7.000000");

    oPackages.UnregisterAll();
    EXPECT_EQ(oPackages.GetPluginCount(), 0u);
    EXPECT_EQ(oPackages.GetFunctionCount(), 0u);
    EXPECT_EQ(Run("return ai.callNativePluginFunction(0)"), "") << "an unknown number gives no results";
}

TEST_F(NativePluginPackagesTest, LuaCallsReachTheLoadedPluginAndItsResultsComeBack)
{
    PakFile::EnableUnsignedPlugins(true);
    PluginsFolder folder;
    std::string const library = folder.Add("TestPlugin", Manifest("Test", "TestPlugin.so"), "TestPlugin.so");
    PluginHooks hooks(library);

    // Passes a plug-in from the registry to the fixture's packages. Both pointers are borrowed and
    // start unset, so they must be filled in before Register is called.
    struct Host : NativePluginRegistry::Host
    {
        bool RegisterWithAIStack(KVRX::Plugin *plugin) override
        {
            return pPackages->RegisterPlugin(pState, plugin);
        }
        NativePluginPackages *pPackages;
        lua_State *pState;
    } host;
    host.pPackages = &oPackages;
    host.pState = pState;
    NativePluginRegistry registry;
    ASSERT_TRUE(registry.Register(String("TestPlugin"), String(folder.Directory().c_str()), host));
    PakFile::EnableUnsignedPlugins(false);

    EXPECT_TRUE(Logged('M', "Registered 1605 native API functions"));
    EXPECT_EQ(hooks.RegisterCallCount(), 1605);
    // The string '3.5' is taken as a number, and the sum 5.5 comes back twice, once as a number
    // and once as text.
    EXPECT_EQ(Run("return testplugin.add(2, '3.5')"), "5.500000|'5.5'");
    // The first result lists a type number for each argument, here 3 for the boolean, 2 for the
    // string and 1 for the number; the arguments themselves follow.
    EXPECT_EQ(Run("return testplugin.describe(true, 'x', 1.5)"), "'3,2,1'|true|'x'|1.500000");
    EXPECT_EQ(Run("return testplugin.describe({}, print)"), "'0,0'|nil|nil")
        << "other Lua types arrive as nil";
    EXPECT_EQ(Run("return testplugin.engineLog('hello')"), "true") << "its API object was filled";
    EXPECT_EQ(Run("return testplugin.kAnswer, testplugin.kGreeting, testplugin.kNothing"),
              "42.000000|'hello'|nil");
    registry.UnregisterAll(host);
}

} // namespace
