/*
 * Checks how an AIModel splits its name for Lua, which scripts and resources it reports, which
 * script API entries it depends on, and when it drops compiled code. Most tests build a model in
 * memory and read the results back from it. The last one writes a model file, loads it while a
 * game is current and runs an instance. The dependency and game tests share one probe API, whose
 * counter shows whether Lua really called into C++.
 */
#include "AIModelTestSupport.h"
#include "files/ResourceRef.h"
#include "files/XMLObject.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "script/AIInstance.h"
#include "script/AIStack.h"
#include "scriptapi/lua/AIScriptAPI_AI.h"
#include "scriptapi/lua/ScriptAPI.h"

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include <string>
#include <vector>

namespace {

using namespace Tovarin::EngineCore;
using AIModelTestSupport::AIModelTest;
using ScriptTestSupport::CompileLua;

// Splits at the last slash only, so "Sea/Fleet/Ship" gives the Lua name "Ship" and one namespace
// entry, "Sea/Fleet", not two.
TEST(AIModelNaming, TheLastFolderOfTheNameIsTheLuaNamespace)
{
    struct Case
    {
        char const *sName;
        char const *sLuaName;
        char const *sNamespace; // null: none
    };
    Case const cases[] = {
        {"Ship", "Ship", nullptr},
        {"Fleet/Ship", "Ship", "Fleet"},
        {"Sea/Fleet/Ship", "Ship", "Sea/Fleet"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        AIModel *model = nullptr;
        ASSERT_TRUE(AIModel::Create(&model));
        model->SetName(c.sName);
        EXPECT_STREQ(model->GetLuaName().GetBuffer(), c.sLuaName);
        // Fatal on a mismatch, because entry 0 is read next and has to exist.
        ASSERT_EQ(model->GetLuaNamespaceCount(), c.sNamespace != nullptr ? 1u : 0u);
        if (c.sNamespace != nullptr) {
            EXPECT_STREQ(model->GetLuaNamespaceAt(0).GetBuffer(), c.sNamespace);
        }
        model->Release();
    }
}

// A script API of three packages: the ai package (registered whole), a
// probe package whose functions count their calls, and a package with a
// two-letter name.
int iMarks = 0;
// Returns 0 to tell Lua that it pushed no results. The count is global, so the game fixture sets
// it back to zero before each test.
int Mark(lua_State *)
{
    ++iMarks;
    return 0;
}
int Unused(lua_State *) { return 0; }

// The dependency test compares addresses with entry 0 of this table and of the constants table, so
// moving "mark" or "kProbeOne" means changing those checks too.
ScriptAPIFunction const kProbeFunctions[] = {
    {"mark", Mark, "", "n", "Counts a call", 0},
    {"unused", Unused, "", "", "Never named", 0},
};
ScriptAPIConstant const kProbeConstants[] = {
    {"kProbeOne", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kProbeTwo", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
};
ScriptAPIFunction const kShortFunctions[] = {{"zap", Unused, "", "", "Short package", 0}};

// The packages and the API are static, so each call returns the same object and pointers into it
// stay valid between tests. The count check keeps later calls from adding the packages again.
ScriptAPI &ProbeAPI()
{
    static ScriptAPIPackage probe("probe", "Test probe", kProbeFunctions, kProbeConstants);
    static ScriptAPIPackage shortName("zz", "Two letters", kShortFunctions);
    static ScriptAPI api;
    if (api.GetPackageCount() == 0) {
        api.AddPackage(&AIScriptAPI_AI::GetPackage());
        api.AddPackage(&probe);
        api.AddPackage(&shortName);
    }
    return api;
}

// The zz.zap call names the short package without ever running: the condition is false, so the
// handler works even though zz is nil in Lua. The tests expect that name to be left out of the
// dependencies.
std::string const kInitSource = "function Ship.onInit ( )\n"
                                "  probe.mark ( probe.kProbeOne )\n"
                                "  if false then zz.zap ( ) end\n"
                                "end\n";

// Copies the keys in the model's own index order, so comparing with a vector checks order and
// count as well as names.
std::vector<std::string> FunctionKeys(AIModel const *model)
{
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < model->GetAPIFunctionsDependencyCount(); ++i)
        keys.emplace_back(model->GetAPIFunctionsDependencyKeyAt(i).GetBuffer());
    return keys;
}

TEST_F(AIModelTest, ReferencedScriptsLeaveEmptyHooksOutButResourcesKeepThem)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddState("Idle", "Ana", "", "", ""));
    ASSERT_TRUE(model->AddHandler("onHit", "", true, "Ana", ""));
    AIState *idle = model->GetState("Idle");
    // One script now serves all three hooks and only onLoop is marked empty. The resource list
    // names this script once, which with the handler's script makes two entries.
    Script *shared = idle->GetOnEnterScript();
    idle->SetOnLoopScript(shared);
    idle->SetOnLeaveScript(shared);
    idle->SetOnLoopScriptAsEmpty(true);

    ResourceRefList refs;
    EXPECT_TRUE(model->SearchReferencedResources(Resource::kTypeScript, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 2u);
    EXPECT_STREQ(refs[0].GetName().GetBuffer(), "Ship_State_Idle_onEnter");
    EXPECT_STREQ(refs[1].GetName().GetBuffer(), "Ship_Handler_onHit");
    // The list already holds both scripts, and the search is expected to report false when it is
    // passed in again.
    EXPECT_FALSE(model->SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    EXPECT_FALSE(model->SearchReferencedResources(Resource::kTypeXMLTemplate, refs, false, false));
    ResourceRefList modified;
    EXPECT_FALSE(model->SearchReferencedResources(Resource::kTypeScript, modified, true, false));

    Put("Resources/XML/Doc.xml", "<doc/>");
    ASSERT_TRUE(model->AddVariable("xDoc"));
    Resource *doc = Factory()->GetResource(Resource::kTypeXMLTemplate, "Doc");
    XMLObject xml;
    ASSERT_TRUE(xml.CreateFromResource(doc));
    model->SetVariableXMLObjectInitValue(0, &xml);
    ResourceRefList templates;
    EXPECT_TRUE(model->SearchReferencedResources(Resource::kTypeXMLTemplate, templates, true, false));
    ASSERT_EQ(templates.GetCount(), 1u);
    EXPECT_EQ(templates[0].GetType(), Resource::kTypeXMLTemplate);

    // The runtime list: onEnter and onLeave (the same script twice), not
    // the empty onLoop; then the handler.
    model->GetHandler("onHit")->SetAsEmpty(true);
    // Deriving from AIModel gives access to a member that outside code may not name. The member
    // pointer can then be applied to a plain AIModel, so no cast of the object is needed.
    struct Access : AIModel
    {
        static bool Scripts(AIModel const *m, Array<Script *> &out)
        {
            return (m->*&Access::SearchReferencedScripts)(out);
        }
    };
    Array<Script *> scripts;
    EXPECT_TRUE(Access::Scripts(model, scripts));
    // Unlike the resource list, this one keeps duplicates: shared appears for onEnter and again
    // for onLeave. The handler has just been marked empty, so it adds nothing.
    ASSERT_EQ(scripts.GetCount(), 2u);
    EXPECT_EQ(scripts[0], shared);
    EXPECT_EQ(scripts[1], shared);
    model->Release();
    doc->Release();
}

TEST_F(AIModelTest, DependenciesAreThePackageFunctionsAndConstantsTheCompiledCodeNames)
{
    // The byte code has to be on disk before AddHandler, which finds it under the model, "Handler"
    // and handler names joined by underscores.
    ASSERT_TRUE(CompileLua(oFolder, kInitSource, ScriptPath("Ship_Handler_onInit", "lub")));
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddHandler("onInit", "", false, "Ana", ""));
    Script *script = model->GetHandler("onInit")->GetScript();
    ASSERT_TRUE(script->HasByteCode());

    // A null API is accepted: the rebuild succeeds and leaves no function dependencies.
    EXPECT_TRUE(model->RebuildAPIDependencies(nullptr));
    EXPECT_EQ(model->GetAPIFunctionsDependencyCount(), 0u);

    EXPECT_TRUE(model->RebuildAPIDependencies(&ProbeAPI()));
    EXPECT_EQ(FunctionKeys(model), std::vector<std::string>{"probe.mark"});
    // The dependency refers to the entry of the package's table itself, not to a copy.
    EXPECT_EQ(model->GetAPIFunctionsDependencyFunctionAt(0), &kProbeFunctions[0]);
    EXPECT_STREQ(model->GetAPIFunctionsDependencyPackageAt(0)->GetName(), "probe");
    ASSERT_EQ(model->GetAPIConstantsDependencyCount(), 1u);
    EXPECT_STREQ(model->GetAPIConstantsDependencyKeyAt(0).GetBuffer(), "probe.kProbeOne");
    EXPECT_EQ(model->GetAPIConstantsDependencyConstantAt(0), &kProbeConstants[0]);

    // A script with source text only gives its words from the text.
    script->UnloadByteCode();
    script->SetText("function Ship.onInit ( ) probe.unused ( ) zz.zap ( ) end");
    EXPECT_TRUE(model->RebuildAPIDependencies(&ProbeAPI()));
    // A rebuild replaces the earlier result: probe.mark and probe.kProbeOne, found in the byte
    // code, are gone.
    EXPECT_EQ(FunctionKeys(model), std::vector<std::string>{"probe.unused"});
    EXPECT_EQ(model->GetAPIConstantsDependencyCount(), 0u);

    model->GetHandler("onInit")->SetAsEmpty(true);
    EXPECT_TRUE(model->RebuildAPIDependencies(&ProbeAPI()));
    EXPECT_EQ(model->GetAPIFunctionsDependencyCount(), 0u);
    model->Release();
}

TEST_F(AIModelTest, UnloadingScriptsFreesCompiledCodeOnce)
{
    ASSERT_TRUE(
        CompileLua(oFolder, "function Ship.onHit ( ) end\n", ScriptPath("Ship_Handler_onHit", "lub")));
    ASSERT_TRUE(CompileLua(oFolder, "function Ship.aim ( ) end\n", ScriptPath("Ship_Function_aim", "lub")));
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddHandler("onHit", "", true, "Ana", ""));
    ASSERT_TRUE(model->AddFunction("aim", "Ana", ""));
    Script *handler = model->GetHandler("onHit")->GetScript();
    Script *function = model->GetFunction("aim")->GetScript();
    ASSERT_TRUE(handler->HasByteCode() && function->HasByteCode());
    // Copied into a string so that the comparison after unloading does not depend on the script's
    // own buffer.
    std::string const source = handler->GetText().GetBuffer();

    model->UnloadAllScripts();
    EXPECT_FALSE(handler->HasByteCode() || function->HasByteCode());
    EXPECT_EQ(handler->GetText().GetBuffer(), source);
    EXPECT_EQ(model->GetRuntimeFlags(), AIModel::kRuntimeFlagScriptsUnloaded);

    // Loads the byte code again by hand. With the unloaded flag already set, the second
    // UnloadAllScripts leaves it in place.
    EXPECT_TRUE(handler->LoadByteCode(ScriptPath("Ship_Handler_onHit", "lub").c_str()));
    model->UnloadAllScripts();
    EXPECT_TRUE(handler->HasByteCode());
    model->Release();
}

// A game made current with an AI stack over the probe script API.
class AIModelGameTest : public AIModelTest
{
protected:
    void SetUp() override
    {
        AIModelTest::SetUp();
        pKernel = Kernel::GetInstance();
        ASSERT_TRUE(pKernel->Init(Kernel::kModeRuntime));
        pKernel->SetWorkPath(String(sWork.c_str()));
        pGame = pKernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(pGame, nullptr);
        pKernel->SetCurrentGame(pGame);
        // Made after the game, so this stack answers for the game instead of the one the game
        // makes for itself.
        pStack = new AIStack(pGame);
        pStack->LoadScriptAPI(&ProbeAPI());
        iMarks = 0;
    }
    // Takes things down in reverse: the instance, then the stack, then the game it was built on,
    // then the kernel. It also runs when an assertion stopped SetUp early, when the pointers not
    // yet set are still null.
    void TearDown() override
    {
        delete pInstance;
        delete pStack;
        AIInstance::EmptyRunningInstanceStack();
        pKernel->SetCurrentGame(nullptr);
        if (pGame != nullptr)
            pGame->Release();
        pKernel->Shutdown();
        AIModelTest::TearDown();
    }

    // True when the package, or the given field of it, is nil. A missing package answers at once,
    // because indexing nil here would raise a Lua error outside any protected call. Each value
    // pushed is popped again, so the Lua stack keeps its height.
    bool IsGlobalNil(char const *package, char const *field)
    {
        lua_State *state = pStack->GetLuaState();
        lua_getglobal(state, package);
        bool nil = lua_isnil(state, -1);
        if (!nil && field != nullptr) {
            lua_getfield(state, -1, field);
            nil = lua_isnil(state, -1);
            lua_pop(state, 1);
        }
        lua_pop(state, 1);
        return nil;
    }

    Kernel *pKernel = nullptr;
    Game *pGame = nullptr;
    AIStack *pStack = nullptr;
    AIInstance *pInstance = nullptr;
};

TEST_F(AIModelGameTest, AModelLoadedWhileAGameIsCurrentJoinsItsAIStackAndRuns)
{
    std::string const packScripts = sWork + "Pack/Resources/Scripts/";
    Put("Pack/Resources/Scripts/.keep", "");
    ASSERT_TRUE(CompileLua(oFolder, kInitSource, packScripts + "Ship_Handler_onInit.lub"));
    AIModelTestSupport::ModelWriter body;
    // One handler, onInit, in a sized section. End patches the size to 11: four bytes of string
    // length, six of text and one for the flag.
    body.U32(0).U32(0).U32(0).U32(0).Str("").U32(1).Begin().Str("onInit").U8(0).End();
    Put("Pack/Resources/AIModels/Ship.aim", body.File(10));

    // Has to follow the writing of both files and the fixture's SetUp, since registration happens
    // during loading, with the stack of the current game.
    AIModel *model = GetModel("Pack/Ship");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(pStack->IsAIModelRegistered(model));
    Script *script = model->GetHandler("onInit")->GetScript();
    ASSERT_NE(script, nullptr);
    EXPECT_STREQ(script->GetName().GetBuffer(), "Pack/Ship_Handler_onInit");
    // Registration has already handed the code to Lua, so the script's own copy is gone by now.
    EXPECT_FALSE(script->HasByteCode());
    EXPECT_EQ(model->GetRuntimeFlags(), AIModel::kRuntimeFlagScriptsUnloaded);

    EXPECT_FALSE(IsGlobalNil("probe", "mark"));
    EXPECT_FALSE(IsGlobalNil("probe", "kProbeOne"));
    // Only entries that the handler names are put into Lua; the rest of the probe package stays
    // nil.
    EXPECT_TRUE(IsGlobalNil("probe", "unused"));
    EXPECT_TRUE(IsGlobalNil("probe", "kProbeTwo"));
    EXPECT_TRUE(IsGlobalNil("zz", nullptr));
    // The source says Ship.onInit, yet the model's table sits inside Pack.
    EXPECT_FALSE(IsGlobalNil("Pack", "Ship"));

    pInstance = new AIInstance();
    pInstance->SetModel(model);
    // Giving the instance its model runs no handler. The first frame calls onInit once and the
    // second does not repeat it.
    EXPECT_EQ(iMarks, 0);
    EXPECT_TRUE(pInstance->RunOneFrame());
    EXPECT_EQ(iMarks, 1);
    EXPECT_TRUE(pInstance->RunOneFrame());
    EXPECT_EQ(iMarks, 1);

    delete pInstance;
    // Cleared so that TearDown does not delete the instance a second time.
    pInstance = nullptr;
    model->Release();
}

} // namespace
