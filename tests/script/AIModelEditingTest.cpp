/*
 * Edits AI models through their public calls and checks the model in memory against the script
 * files on disk. Adding a handler, state or function gives it scripts named from the model, the
 * kind of element and its name, as in Ship_Handler_onHit, and the tests read these back as text.
 * Further tests cover the name rules, the flags that Optimize works out again, and duplication
 * under a new name, which starts from a saved model. Models are reference counted, so each test
 * releases what it obtained.
 */
#include "AIModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Tovarin::EngineCore;
using AIModelTestSupport::AIModelTest;
using ScriptTestSupport::TemplateText;

TEST_F(AIModelTest, AddingAHandlerWritesTheSourceTemplate)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddHandler("onHit", "nForce, hOther", true, "Ana", ""));
    ASSERT_TRUE(model->AddHandler("onPing", "", true, "Ana", "\tlog.message ( 1 )\n"));

    std::string const hit = FileTestSupport::ReadAll(ScriptPath("Ship_Handler_onHit"));
    EXPECT_EQ(hit, TemplateText("--  Handler.......... : ", "onHit", "Ana", "Ship",
                                "onHit ( nForce, hOther )\n", ""));
    // The template puts a line holding a single tab before and after the body. With an empty body
    // the two lines meet, which gives this pattern; the onPing check below finds its log call
    // between them.
    EXPECT_NE(hit.find("\n\t\n\t\n"), std::string::npos);
    EXPECT_EQ(model->GetHandler("onHit")->GetFlags(), AIHandler::kFlagCustom);
    EXPECT_STREQ(model->GetHandler("onHit")->GetScript()->GetName().GetBuffer(), "Ship_Handler_onHit");

    std::string const ping = FileTestSupport::ReadAll(ScriptPath("Ship_Handler_onPing"));
    // An empty parameter list keeps the space on each side of it, hence two spaces between the
    // parentheses.
    EXPECT_NE(ping.find("function Ship.onPing (  )\n"), std::string::npos);
    EXPECT_NE(ping.find("\t\n\tlog.message ( 1 )\n\t\n"), std::string::npos);

    // A taken name is refused even though the parameters and the custom flag differ from the first
    // call.
    EXPECT_FALSE(model->AddHandler("onHit", "", false, "Ana", ""));
    EXPECT_FALSE(model->AddHandler("", "", false, "Ana", ""));
    model->Release();
}

TEST_F(AIModelTest, AddingStatesAndFunctionsKeepsExistingScriptsAndRefusesTakenNames)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddState("Idle", "Ana", "", "\tx = 1\n", ""));
    for (char const *hook : {"onEnter", "onLoop", "onLeave"}) {
        std::string const text = FileTestSupport::ReadAll(ScriptPath(std::string("Ship_State_Idle_") + hook));
        // The state line must begin at offset 81 of the header. It is 29 characters long: 9 for
        // the label, 12 dots, 3 for the separator, 4 for Idle and the newline.
        EXPECT_EQ(text.substr(81, 29), "--  State............ : Idle\n") << hook;
        EXPECT_NE(text.find(std::string("function Ship.Idle_") + hook + " ( )\n"), std::string::npos) << hook;
    }
    Script *enter = model->GetState("Idle")->GetOnEnterScript();
    ASSERT_NE(enter, nullptr);
    // The state holds the only reference to its script, so removing the state later is enough to
    // unload it.
    EXPECT_EQ(enter->GetRefCount(), 1u);
    EXPECT_EQ(model->GetState("Idle")->GetFlags(), 0);

    // The refused second Idle must leave the first one whole: the count stays at one and its
    // scripts stay loaded.
    EXPECT_FALSE(model->AddState("Idle", "Ana", "", "", ""));
    EXPECT_EQ(model->GetStatesCount(), 1u);
    EXPECT_TRUE(Factory()->IsResourceLoaded(Resource::kTypeScript, "Ship_State_Idle_onLoop"));
    EXPECT_FALSE(model->AddState("", "Ana", "", "", ""));

    // The script file exists before the function is added, so its text wins: the body passed to
    // AddFunction is dropped, and neither the loaded script nor the file changes.
    PutScript("Ship_Function_aim", "function Ship.aim ( ) return 1 end\n");
    ASSERT_TRUE(model->AddFunction("aim", "Ana", "\tignored ( )\n"));
    EXPECT_STREQ(model->GetFunction("aim")->GetScript()->GetText().GetBuffer(),
                 "function Ship.aim ( ) return 1 end\n");
    EXPECT_EQ(FileTestSupport::ReadAll(ScriptPath("Ship_Function_aim")),
              "function Ship.aim ( ) return 1 end\n");
    EXPECT_FALSE(model->AddFunction("aim", "Ana", ""));

    model->SetStateAsInitial(0);
    EXPECT_EQ(model->GetInitialState(), model->GetState("Idle"));
    // Removing the initial state keeps its name but not the state, so GetInitialState can return
    // null while the name is still set. The state's scripts are unloaded with it.
    model->RemoveState("Idle");
    EXPECT_STREQ(model->GetInitialStateName().GetBuffer(), "Idle");
    EXPECT_EQ(model->GetInitialState(), nullptr);
    EXPECT_FALSE(Factory()->IsResourceLoaded(Resource::kTypeScript, "Ship_State_Idle_onLoop"));
    model->Release();
}

TEST(AIModelNames, RefusesBuiltInHandlerAndReservedFunctionNames)
{
    struct Case
    {
        char const *sName;
        bool bHandlerValid;
        bool bFunctionValid;
    };
    // Names are compared whole and by case: onInit is refused as a handler but oninit passes, and
    // sendEventLater passes although sendEvent is reserved. The empty name passes both checks, so
    // AddHandler has to refuse it by itself.
    Case const cases[] = {
        {"onInit", false, true},
        {"oninit", true, true},
        {"onApplicationHasResumed", false, true},
        {"onHit", true, true},
        {"", true, true},
        {"sendEvent", true, false},
        {"sendEventLater", true, true},
        {"callNativePluginFunction", true, false},
        {"setget", true, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        EXPECT_EQ(AIModel::IsValidCustomHandlerName(c.sName), c.bHandlerValid);
        EXPECT_EQ(AIModel::IsValidCustomFunctionName(c.sName), c.bFunctionValid);
    }
}

TEST_F(AIModelTest, OptimizeMarksEmptyHooksAndHandlers)
{
    // The first number is the model flags, here 1; the zeros and the empty string stand for no
    // variables, functions, states, initial state or handlers.
    Put("Resources/AIModels/Flagged.aim",
        AIModelTestSupport::ModelWriter().U32(1).U32(0).U32(0).U32(0).Str("").U32(0).File(10));
    AIModel *model = GetModel("Flagged");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetModelFlags(), AIModel::kModelFlagNotOptimized);

    ASSERT_TRUE(model->AddState("Idle", "Ana", "\tx = 1\n", "", "\tx = 2\n"));
    ASSERT_TRUE(model->AddState("Gone", "Ana", "", "", ""));
    // With all three scripts taken away, Gone shows that a missing script counts as an empty hook.
    model->GetState("Gone")->SetOnEnterScript(nullptr);
    model->GetState("Gone")->SetOnLoopScript(nullptr);
    model->GetState("Gone")->SetOnLeaveScript(nullptr);
    ASSERT_TRUE(model->AddHandler("onInit", "", false, "Ana", ""));
    ASSERT_TRUE(model->AddHandler("onHit", "n", true, "Ana", "\tthis.n ( n )\n"));
    // These two marks are wrong on purpose, since both scripts have a body. Optimize has to clear
    // them, not just add new ones.
    model->GetHandler("onHit")->SetAsEmpty(true);
    model->GetState("Idle")->SetFlags(AIState::kFlagOnEnterEmpty);
    // A text without a function declaration is not taken for an empty hook, so onLeave must stay
    // unmarked.
    model->GetState("Idle")->GetOnLeaveScript()->SetText("no declaration");

    model->Optimize();
    EXPECT_EQ(model->GetState("Idle")->GetFlags(), AIState::kFlagOnLoopEmpty);
    // One bit for each of the three hooks: 1 + 2 + 4 = 7.
    EXPECT_EQ(model->GetState("Gone")->GetFlags(), 7);
    EXPECT_TRUE(model->GetHandler("onInit")->IsEmpty());
    EXPECT_FALSE(model->GetHandler("onHit")->IsEmpty());
    // Clearing the empty mark must leave the custom flag alone, as both live in the same flags.
    EXPECT_TRUE(model->GetHandler("onHit")->IsCustom());
    EXPECT_EQ(model->GetModelFlags(), 0u);
    model->Release();
}

TEST_F(AIModelTest, DuplicateCopiesTheModelAndItsScriptsUnderTheNewName)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->AddVariable("nSpeed"));
    ASSERT_TRUE(model->AddState("Idle", "Ana", "", "\tx = 1\n", ""));
    ASSERT_TRUE(model->AddHandler("onHit", "n", true, "Ana", ""));
    ASSERT_TRUE(model->AddFunction("aim", "Ana", ""));
    // The duplicate is requested by name after this reference is gone, so the model has to be on
    // disk first.
    ASSERT_TRUE(model->Save(String()));
    model->Release();

    Resource *copy = Factory()->DuplicatePersistantResource(Resource::kTypeAIModel, "Ship", "Boat");
    ASSERT_NE(copy, nullptr);
    AIModel *boat = static_cast<AIModel *>(copy);
    EXPECT_TRUE(boat->HasVariable("nSpeed"));
    for (char const *hook : {"onEnter", "onLoop", "onLeave"}) {
        SCOPED_TRACE(hook);
        std::string const name = std::string("Boat_State_Idle_") + hook;
        std::string const text = FileTestSupport::ReadAll(ScriptPath(name));
        EXPECT_NE(text.find(std::string("function Boat.Idle_") + hook + " ( )\n"), std::string::npos);
        // Renaming the script file is not enough: the declaration inside must change from Ship to
        // Boat as well.
        EXPECT_EQ(text.find("function Ship."), std::string::npos);
    }
    EXPECT_NE(FileTestSupport::ReadAll(ScriptPath("Boat_State_Idle_onLoop")).find("\tx = 1\n"),
              std::string::npos);
    EXPECT_EQ(NameOf(boat->GetState("Idle")->GetOnEnterScript()), "Boat_State_Idle_onEnter");
    EXPECT_EQ(NameOf(boat->GetState("Idle")->GetOnLeaveScript()), "Boat_State_Idle_onLeave");
    EXPECT_EQ(NameOf(boat->GetHandler("onHit")->GetScript()), "Boat_Handler_onHit");
    EXPECT_EQ(NameOf(boat->GetFunction("aim")->GetScript()), "Boat_Function_aim");
    // The loaded script and the file must agree, so the renamed text has reached both.
    EXPECT_STREQ(boat->GetFunction("aim")->GetScript()->GetText().GetBuffer(),
                 FileTestSupport::ReadAll(ScriptPath("Boat_Function_aim")).c_str());
    EXPECT_NE(FileTestSupport::ReadAll(ScriptPath("Ship_Function_aim")).find("function Ship.aim"),
              std::string::npos);
    // boat is the same pointer as copy, so one release covers both.
    copy->Release();
}

TEST_F(AIModelTest, DuplicateRefusesBadNames)
{
    AIModel *model = NewModel("Ship");
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    ResourceTestSupport::LogRecorder log;
    EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeAIModel, "Ship", "../Escape"), nullptr);
    // Seen from Resources/AIModels, the refused name would lead one folder up, to this path.
    EXPECT_FALSE(std::filesystem::exists(sWork + "Resources/Escape.aim"));
    EXPECT_EQ(Factory()->DuplicatePersistantResource(Resource::kTypeAIModel, "Missing", "Other"), nullptr);
}

} // namespace
