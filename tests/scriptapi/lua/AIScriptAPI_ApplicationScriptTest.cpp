/*
 * Runs scripts the way a model's handler runs them and checks what the "application" functions
 * give back. Each test builds a model, adds a handler with its script text, makes an instance and
 * calls the handler by name; the script passes its results to record, and the test compares the
 * texts left in aRecorded. The second test also puts an AI instance on the current player's
 * controller, which the handler then reaches by its model's name.
 */
#include "RecordingScriptFixture.h"

#include "devices/SNDDevice.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"

#include <lua5.1/lua.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace AIScriptAPI_ApplicationScriptTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// A handler of a model reaches the package through the AI stack's
// registration: the functions and constants its script names exist in the
// "application" table.
class ApplicationScriptTest : public RecordingScriptFixture
{
};

TEST_F(ApplicationScriptTest, AHandlerUsesTheFunctionsAndConstantsItNames)
{
    // OpenAL chooses its driver from this variable when the device is opened, so it is set before
    // Init; the null driver needs no sound hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ASSERT_TRUE(pKernel->GetSNDDevice()->Init());
    AIModel *model = NewModel("Settings");
    AddHandler(
        model, "onGo", "",
        "application.setOption ( application.kOptionAudioMasterVolume, 30 )\n"
        "application.setCurrentUserEnvironmentVariable ( 'users', application.getUserCount ( ) )\n"
        "record ( application.getCurrentUserEnvironmentVariable ( 'users' ),\n"
        "         application.getOption ( application.kOptionAudioMasterVolume ),\n"
        "         application.kStatusNone, application.getCurrentUserEnvironmentVariable ( 'none' ) )");
    ASSERT_TRUE(NewInstance(model)->CallHandler("onGo", 0, nullptr));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"1", "30", "1", "nil"}));
    // The option is a whole percentage and the device's volume a fraction: 30 becomes 0.3.
    EXPECT_FLOAT_EQ(pKernel->GetSNDDevice()->GetMasterVolume(), 0.3f);
}

} // namespace

namespace {

// The current user's AI: its variables by the reading and assignment rules
// and its current state's name.
TEST_F(ApplicationScriptTest, TheCurrentUsersAIVariablesAndStateAreReachedByModelName)
{
    AIModel *userModel = NewModel("Player");
    AddVariable(userModel, "nLives", AIVariable::eTypeNumber).SetNumberValue(3);
    AddState(userModel, "Playing", "", nullptr, nullptr);
    AIController *controller = pGame->GetCurrentPlayer()->GetAIController();
    ASSERT_NE(controller, nullptr);
    AIInstance *instance = controller->AddAIInstance(userModel);
    ASSERT_NE(instance, nullptr);

    AIModel *model = NewModel("Reader");
    // The expected texts follow the order of the arguments. The variable starts at 3; the text '5'
    // converts to a number and is stored, 'many' does not and is refused, so the next read still
    // gives 5. A missing variable and a missing model both read as nil. The brackets make the
    // empty state name visible, since no state has been entered yet.
    AddHandler(model, "onGo", "",
               "record ( application.getCurrentUserAIVariable ( 'Player', 'nLives' ),\n"
               "         tostring ( application.setCurrentUserAIVariable ( 'Player', 'nLives', '5' ) ),\n"
               "         tostring ( application.setCurrentUserAIVariable ( 'Player', 'nLives', 'many' ) ),\n"
               "         application.getCurrentUserAIVariable ( 'Player', 'nLives' ),\n"
               "         application.getCurrentUserAIVariable ( 'Player', 'nMissing' ),\n"
               "         application.getCurrentUserAIVariable ( 'Nobody', 'nLives' ),\n"
               "         '[' .. application.getCurrentUserAIState ( 'Player' ) .. ']' )");
    AddHandler(model, "onState", "", "record ( application.getCurrentUserAIState ( 'Player' ) )");
    ASSERT_TRUE(NewInstance(model)->CallHandler("onGo", 0, nullptr));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"3", "true", "false", "5", "nil", "nil", "[]"}));

    // Only now does the instance have a current state, so the same call that gave an empty text
    // gives its name.
    ASSERT_TRUE(instance->CallState("Playing"));
    aRecorded.clear();
    ASSERT_TRUE(NewInstance(model)->CallHandler("onState", 0, nullptr));
    EXPECT_EQ(aRecorded, (std::vector<std::string>{"Playing"}));
}

} // namespace

}  // namespace AIScriptAPI_ApplicationScriptTests
