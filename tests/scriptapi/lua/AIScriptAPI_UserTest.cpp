/*
 * Tests the user package by running Lua snippets in a live game and checking recorded values, log
 * lines and the engine objects behind them. Scripts reach a local user through me() and a remote
 * one through far(), and many tests make the same call on both, because a large part of the
 * package works for local users alone. Events sent to the user arrive in the handlers of the model
 * "Game/Pilot", which record what they get. Posted events, and the release of a scene that was
 * left, take effect when Frames() lets the game run on, so the order of Run and Frames matters.
 */
#include "tests/scriptapi/lua/SceneEventFixture.h"

#include "foundation/FileUtils.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "object/AIController.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "scriptapi/lua/AIScriptAPI_HashTable.h"
#include "scriptapi/lua/AIScriptAPI_Table.h"
#include "scriptapi/lua/AIScriptAPI_User.h"
#include "scriptapi/lua/AIScriptAPI_XML.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/ContainerVariables.h"

#include <lua5.1/lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace AIScriptAPI_UserTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;

// These texts are compared with whole log lines, so they must match the engine's wording to the
// letter.
char const kUnsupported[] = "Unsupported argument : please contact support (because it should be)";
char const kBadHandle[] = "Unsupported handle argument type : only use object handles";
// Put in front of the two texts above when the immediate call logs them. That call logs errors
// ('E'), while postEvent logs plain warnings ('W').
char const kImmediate[] = "user.sendEventImmediate ( ) : ";

// The running game's current user ("me()") runs the model "Game/Pilot",
// whose handlers record what they receive; "far()" is a remote user of the
// game. Object 0 is a camera, object 1 is not.
class UserPackageTest : public TestSupport::SceneEventFixture
{
protected:
    void SetUp() override
    {
        SceneEventFixture::SetUp();
        SetUpScene(AIScriptAPI_User::GetPackage(), true);
        // The game's current player exists once the scene is set up, so this has to follow
        // SetUpScene.
        pUser = pGame->GetCurrentPlayer();
        ASSERT_NE(pUser, nullptr);
        pRemote = pGame->CreatePlayer(77, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(pRemote, nullptr);
        // This is what makes the user remote. The ID 77 given above is also what the tests look
        // for in results and in the log.
        pRemote->SetLocal(false);
        lua_register(L, "me", Me);
        lua_register(L, "far", Far);
        pPilot = NewModel("Game/Pilot");
        // Records the number of arguments, the first three as they are, and the fourth and fifth
        // through who(), which turns them into text. A missing argument therefore shows as nil in
        // the first three places but as 'nil', in quotes, in the last two.
        AddHandler(pPilot, "onArgs", "...", "local a = {...} record(select('#', ...), a[1], a[2], a[3], "
                                            "who(a[4]), who(a[5]))");
        // The two return values are there so that a test can show that sendEventImmediate drops
        // them.
        AddHandler(pPilot, "onTag", "s", "record(s) return 1, 2");
        // Removes its own model while its handler is still running, then records how many models
        // the user has left.
        AddHandler(pPilot, "onLeave", "", "user.removeAIModel(me(), 'Game/Pilot') "
                                         "record(user.getAIModelCount(me()))");
        // One variable for each kind that the variable test writes to. Their starting values
        // matter: bOn must be true for the refused write to be visible.
        AddVariable(pPilot, "nSpeed", AIVariable::eTypeNumber).SetNumberValue(1.0f);
        AddVariable(pPilot, "sName", AIVariable::eTypeString).SetStringValue(String("p"));
        AddVariable(pPilot, "bOn", AIVariable::eTypeBoolean).SetBooleanValue(true);
        AddVariable(pPilot, "hTarget", AIVariable::eTypeObject).SetObjectValue(nullptr);
        ASSERT_NE(pUser->GetAIController(), nullptr);
        ASSERT_NE(pUser->GetAIController()->AddAIInstance(pPilot), nullptr);
        // The first call fills aObjects[0], which scripts name obj(0), although its ID is 1.
        // Camera attributes go to that one alone, so obj(1) serves as the object that is no
        // camera.
        AddObject(1);
        AddObject(2);
        ASSERT_TRUE(aObjects[0]->CreateCameraAttributes());
    }

    static void PushUser(lua_State *state, GamePlayer *user)
    {
        PushHandle(state, AIStack::eHandleUser, user);
    }
    static int Me(lua_State *state)
    {
        // A Lua C function receives no fixture, so it is found through gCurrent. The cast holds
        // because these functions are registered in this fixture's own set-up.
        PushUser(state, static_cast<UserPackageTest *>(gCurrent)->pUser);
        return 1;
    }
    static int Far(lua_State *state)
    {
        PushUser(state, static_cast<UserPackageTest *>(gCurrent)->pRemote);
        return 1;
    }

    // A scene file "Levels/Deck" that the game does not list yet.
    bool SaveDeck()
    {
        // The folder has to be there before the scene is saved into it.
        std::filesystem::create_directories(sWorkPath + "Levels/Scenes");
        Scene *deck = nullptr;
        if (Memory::New(deck, String("Levels/Deck")) == nullptr)
            return false;
        bool const saved = deck->Save("");
        // The scene is released whether or not saving worked; what the tests go on to use is the
        // file.
        deck->Release();
        return saved;
    }

    GamePlayer *pUser = nullptr;
    GamePlayer *pRemote = nullptr;
    AIModel *pPilot = nullptr;
};

TEST_F(UserPackageTest, TheTablesHoldEveryEntryAndConstantInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_User::GetPackage();
    EXPECT_STREQ(package.GetName(), "user");
    ASSERT_EQ(package.GetFunctionCount(), 61u);
    ASSERT_EQ(package.GetConstantCount(), 18u);
    struct Row
    {
        uint32_t iIndex;
        char const *pName;
        uint32_t iFlags;
    } const rows[] = {
        {0, "getSceneName", 0},       {3, "sendEvent", 0},
        {5, "postEvent", 0},          {15, "hasAIEventHandler", 0},
        {16, "setDisplay", 1},        {30, "getScenePreloadingStatus", 0},
        {31, "getAIVariable", 0},     {36, "enableAIModel", 0},
        {37, "clearEnvironment", 0},  {40, "deleteEnvironment", 1},
        {44, "getEnvironmentDeleteResult", 1}, {55, "unsetEnvironmentVariable", 0},
        {58, "getEnvironmentVariableStatus", 1}, {59, "getMainCamera", 1},
        {60, "getMainObject", 1},
    };
    // The rows check chosen positions out of the 61, so a function added or moved in the middle
    // shifts the later ones and shows up here. The two counts above catch additions at the end.
    for (Row const &row : rows) {
        ScriptAPIFunction const *f = package.GetFunctionAt(row.iIndex);
        EXPECT_STREQ(f->pName, row.pName) << row.iIndex;
        EXPECT_NE(f->pFunction, nullptr) << row.pName;
        EXPECT_EQ(f->iFlags, row.iFlags) << row.pName;
        EXPECT_STREQ(f->pNote, "") << row.pName;
    }
    EXPECT_EQ(Run("record(user.kStatusSaving, user.kStatusLoading, user.kResultErrorNotEnoughIndexNodes, "
                  "user.kResultErrorAccessDenied, user.kResultErrorAlreadyExists, user.kClearModeNothing)"),
              (Texts{"3 2 -9 -5 -8 1"}));
}

// ---------------------------------------------------------------------------
// Identity, events and sound source

TEST_F(UserPackageTest, IdentityTellsLocalUsersFromRemoteOnes)
{
    // The ID is larger than 2147483647, the highest signed 32-bit value. Read as signed, it would
    // come out as -1294967296, and the comparison in the script would fail.
    GamePlayer *big = pGame->CreatePlayer(3000000000u, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(big, nullptr);
    big->SetLocal(false);
    // A bare null pointer is a value that is neither nil nor a handle of the engine. It must count
    // as no user and give the ID 0.
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "zero");
    // IDs are unsigned: 3000000000 stays positive.
    PushUser(L, big);
    lua_setglobal(L, "big");
    // A handle of another kind, here an object, is simply not a local user. No user at all has the
    // ID 0.
    EXPECT_EQ(Run("record(user.getID(big) == 3000000000, user.getID(far()), user.getID(nil), user.isLocal(me()), "
                  "user.isLocal(far()), user.isLocal(obj(0)), user.isLocal(nil), user.getID(zero))"),
              (Texts{"true 77 0 true false false false 0"}));
    // Remote users have a scene name too; none is "".
    pRemote->SetSceneID(pScene->GetID());
    // The remote user has just been given the scene's ID, which is enough for its name. The local
    // one is in no scene yet and gives the same empty text as nil does.
    EXPECT_EQ(Run("record(user.getSceneName(far()), user.getSceneName(me()), user.getSceneName(nil))"),
              (Texts{"'Hall' '' ''"}));
}

TEST_F(UserPackageTest, PostedArgumentsReachTheUsersModelAfterTheirDelay)
{
    // Frames last 10 ms: 15 ms are over during the second frame.
    Run("user.postEvent(me(), 0.015, 'Pilot', 'onArgs', 1, 't', true, nil, obj(0), {})");
    // Checked before any frame has run: the Lua table is refused when the event is posted, not
    // when it is delivered.
    EXPECT_EQ(CountExactLines('W', kUnsupported), 1);
    EXPECT_EQ(Frames(), Texts{});
    // Six values were posted and five arrive. The nil keeps its place as the fourth argument,
    // whereas the refused table is left out of the count.
    EXPECT_EQ(Frames(), (Texts{"5 1 't' true 'nil' 'obj0'"}));
    // A handle of another kind is skipped with its own warning; the other
    // arguments keep coming.
    Run("user.postEvent(me(), 0, 'Game/Pilot', 'onArgs', scn(), 2)");
    EXPECT_EQ(CountExactLines('W', kBadHandle), 1);
    // The skipped handle leaves no gap: 2 moves up to the first place, and the count is 1.
    EXPECT_EQ(Frames(), (Texts{"1 2 nil nil 'nil' 'nil'"}));
    // sendEvent queues for the next delivery; no user, nothing.
    // Neither function pushes a result.
    EXPECT_EQ(Run("record(select('#', user.sendEvent(me(), 'Pilot', 'onTag', 'q')), "
                  "select('#', user.sendEvent(nil, 'Pilot', 'onTag', 'x')), "
                  "select('#', user.postEvent(nil, 0, 'Pilot', 'onTag', 'y')), "
                  "select('#', user.postEvent(me(), 5, 'Pilot', 'onTag', 'z')))"),
              (Texts{"0 0 0 0"}));
    // Just 'q' arrives. The two calls without a user queued nothing, and 'z' has to wait 5
    // seconds, which is 500 of these frames.
    EXPECT_EQ(Frames(), (Texts{"'q'"}));
}

TEST_F(UserPackageTest, ImmediateEventsRunAtOnceOnLocalUsersAndReturnNothing)
{
    // The handler's 'a' is recorded before the call's own result, which shows that it ran inside
    // the call. The result count is 0 although onTag returns two values. The model is found by the
    // last part of the name, whatever folders stand before it.
    EXPECT_EQ(Run("record(select('#', user.sendEventImmediate(me(), 'Folder/Sub/Pilot', 'onTag', 'a'))) "
                  "record('after')"),
              (Texts{"'a'", "0", "'after'"}));
    // Skipped arguments are logged as errors with the function's prefix.
    EXPECT_EQ(Run("user.sendEventImmediate(me(), 'Pilot', 'onArgs', {}, 3, scn(), 'k')"),
              (Texts{"2 3 'k' nil 'nil' 'nil'"}));
    EXPECT_EQ(CountExactLines('E', std::string(kImmediate) + kUnsupported), 1);
    EXPECT_EQ(CountExactLines('E', std::string(kImmediate) + kBadHandle), 1);
    // A remote user, no model name, an unknown model: nothing runs.
    EXPECT_EQ(Run("user.sendEventImmediate(far(), 'Pilot', 'onTag', 'b') "
                  "user.sendEventImmediate(me(), nil, 'onTag', 'c') "
                  "user.sendEventImmediate(me(), 'Other', 'onTag', 'd')"),
              Texts{});
}

TEST_F(UserPackageTest, TheLocalSoundSourceKeepsItsObjectAndNonNegativeNumbers)
{
    // These settings are accepted for a remote user, unlike most of the package. The negative
    // factor -2 is stored as 0, while 3.5 is kept as it is.
    EXPECT_EQ(Run("user.setLocalSoundSourceObject(far(), obj(1)) record(same(user.getLocalSoundSourceObject(far()), 1)) "
                  "user.setLocalSoundSourceRolloffFactor(far(), -2) user.setLocalSoundSourceReferenceDistance(far(), 3.5) "
                  "record(user.getLocalSoundSourceRolloffFactor(far()), user.getLocalSoundSourceReferenceDistance(far()))"),
              (Texts{"true", "0 3.5"}));
    EXPECT_EQ(pRemote->GetSoundSourceObject(), aObjects[1]);
    // Clearing the object leaves the factor alone, so 1.25 can still be read. Without a user the
    // factor is 0.
    EXPECT_EQ(Run("user.setLocalSoundSourceRolloffFactor(far(), 1.25) user.setLocalSoundSourceObject(far(), nil) "
                  "record(user.getLocalSoundSourceObject(far()), user.getLocalSoundSourceRolloffFactor(far()), "
                  "user.getLocalSoundSourceRolloffFactor(nil))"),
              (Texts{"nil 1.25 0"}));
    EXPECT_EQ(pRemote->GetSoundSourceObject(), nullptr);
}

// ---------------------------------------------------------------------------
// AI models

TEST_F(UserPackageTest, ModelsAreListedByResourceNameAndFoundByScriptName)
{
    // Two kinds of name are in use. The list gives 'Game/Pilot', but hasAIModel finds 'Pilot' and
    // not the full name. Indexes below 0 or at the count give an empty text.
    EXPECT_EQ(Run("record(user.getAIModelCount(me()), user.getAIModelNameAt(me(), 0), "
                  "user.getAIModelNameAt(me(), -1), user.getAIModelNameAt(me(), 1), "
                  "user.hasAIModel(me(), 'Pilot'), user.hasAIModel(me(), 'Game/Pilot'), "
                  "user.hasAIEventHandler(me(), 'Pilot', 'onTag'), user.hasAIEventHandler(me(), 'Pilot', 'onNo'), "
                  "user.getAIModelCount(far()), user.hasAIModel(far(), 'Pilot'))"),
              (Texts{"1 'Game/Pilot' '' '' true false true false 0 false"}));
    // Enabling and removing go by the resource name.
    Run("user.enableAIModel(me(), 'Pilot', false)");
    // The short name matched nothing here, so the instance is still enabled. The full name in the
    // next call does reach it.
    EXPECT_TRUE(pUser->GetAIController()->GetAIInstanceAt(0)->IsEnabled());
    Run("user.enableAIModel(me(), 'Game/Pilot', false)");
    EXPECT_FALSE(pUser->GetAIController()->GetAIInstanceAt(0)->IsEnabled());
    // None of these five calls may have an effect: the short name, a missing name and an unknown
    // one do not remove, enabling without a name does nothing, and the remote user has no such
    // model. The instance must stay, and stay disabled.
    Run("user.removeAIModel(me(), 'Pilot') user.removeAIModel(me(), nil) user.removeAIModel(me(), 'Game/Other') "
        "user.enableAIModel(me(), nil, true) user.removeAIModel(far(), 'Game/Pilot')");
    EXPECT_EQ(pUser->GetAIController()->GetAIInstanceCount(), 1u);
    EXPECT_FALSE(pUser->GetAIController()->GetAIInstanceAt(0)->IsEnabled());
    Run("user.removeAIModel(me(), 'Game/Pilot')");
    EXPECT_EQ(pUser->GetAIController()->GetAIInstanceCount(), 0u);
}

TEST_F(UserPackageTest, AddingAModelLoadsItOnce)
{
    // The model is saved to a file under the work folder, which must be created first. Adding it a
    // second time still returns true, but the count stays at 2: true means that the user has the
    // model, not that one was added.
    AIModel *helper = NewModel("Helper");
    std::filesystem::create_directories(sWorkPath + "Resources/AIModels");
    ASSERT_TRUE(helper->Save(""));
    EXPECT_EQ(Run("record(user.addAIModel(me(), 'Helper'), user.getAIModelCount(me()), "
                  "user.getAIModelNameAt(me(), 1), user.addAIModel(me(), 'Helper'), user.getAIModelCount(me()), "
                  "user.addAIModel(far(), 'Helper'), user.addAIModel(me(), nil))"),
              (Texts{"true 2 'Helper' true 2 false false"}));
}

TEST_F(UserPackageTest, AModelCannotRemoveItselfWhileItRuns)
{
    // The 1 is recorded inside the handler, right after the attempt to remove, and the count is
    // the same once the handler has ended. The removal is thus refused, not put off until later.
    EXPECT_EQ(Run("user.sendEventImmediate(me(), 'Pilot', 'onLeave')"), (Texts{"1"}));
    EXPECT_EQ(pUser->GetAIController()->GetAIInstanceCount(), 1u);
    // An unknown model adds nothing; remote users take no models.
    EXPECT_EQ(Run("record(user.addAIModel(me(), 'Nowhere/Model'), user.addAIModel(far(), 'Game/Pilot'))"),
              (Texts{"false false"}));
}

TEST_F(UserPackageTest, HandlesIntoTheVariablesOfARemovedModelNameNothing)
{
    // The handles read below belong to these three packages, so their functions have to be
    // reachable from the script as well.
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_Table::GetPackage(), "table");
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_HashTable::GetPackage(), "hashtable");
    TestSupport::SetLuaPackageGlobal(L, AIScriptAPI_XML::GetPackage(), "xml");
    AIModel *keeper = NewModel("Game/Keeper");
    TestSupport::AddContainerVariables(keeper);
    ASSERT_NE(pUser->GetAIController()->AddAIInstance(keeper), nullptr);
    // The handles are taken and used while the model is there, then used again after its removal.
    // They must then read as empty or nil and not reach the released variables. The count of 1 is
    // the Pilot model, which stays.
    EXPECT_EQ(Run("local t = user.getAIVariable(me(), 'Keeper', 'tList') "
                  "local h = user.getAIVariable(me(), 'Keeper', 'hMap') "
                  "local x = user.getAIVariable(me(), 'Keeper', 'xDoc') "
                  "record(table.getSize(t), hashtable.getSize(h), xml.getRootElement(x) ~= nil) "
                  "user.removeAIModel(me(), 'Game/Keeper') "
                  "record(user.getAIModelCount(me()), table.getSize(t), table.getAt(t, 1), "
                  "hashtable.getSize(h), hashtable.get(h, 'k'), xml.getRootElement(x))"),
              (Texts{"2 1 true", "1 0 nil 0 nil nil"}));
}

TEST_F(UserPackageTest, VariablesTakeOnlyValuesOfTheirKind)
{
    // Results come in pairs, the write and then the value read back. The boolean refuses the
    // number 1 and stays true. The text takes 5 as '5', the number takes '2.5' as 2.5, and the
    // object variable takes an object as well as nil. A name the model lacks is refused.
    EXPECT_EQ(Run("record(user.setAIVariable(me(), 'Pilot', 'bOn', 1), user.getAIVariable(me(), 'Pilot', 'bOn'), "
                  "user.setAIVariable(me(), 'Pilot', 'sName', 5), user.getAIVariable(me(), 'Pilot', 'sName'), "
                  "user.setAIVariable(me(), 'Pilot', 'nSpeed', '2.5'), user.getAIVariable(me(), 'Pilot', 'nSpeed'), "
                  "user.setAIVariable(me(), 'Pilot', 'hTarget', obj(1)), "
                  "same(user.getAIVariable(me(), 'Pilot', 'hTarget'), 1), "
                  "user.setAIVariable(me(), 'Pilot', 'hTarget', nil), user.getAIVariable(me(), 'Pilot', 'hTarget'), "
                  "user.setAIVariable(me(), 'Pilot', 'nMissing', 1), user.getAIVariable(far(), 'Pilot', 'nSpeed'))"),
              (Texts{"false true true '5' true 2.5 true true true nil false nil"}));
    // Joining nil to a text is an error in Lua, so this also proves that a text comes back, even
    // without a user.
    EXPECT_EQ(Run("record('[' .. user.getAIState(me(), 'Pilot') .. ']', '[' .. user.getAIState(nil, 'Pilot') .. ']')"),
              (Texts{"'[]' '[]'"}));
}

TEST_F(UserPackageTest, MainCameraAndObjectNeedALocalUser)
{
    // Both users get a main object, so the nil for far() can come only from its being remote.
    pUser->SetMainObject(aObjects[1]);
    pRemote->SetMainObject(aObjects[1]);
    EXPECT_EQ(Run("record(same(user.getMainObject(me()), 1), user.getMainObject(far()), user.getMainCamera(far()))"),
              (Texts{"true nil nil"}));
    // Cleared again so that neither user still points to the object when the fixture is taken
    // down.
    pUser->SetMainObject(nullptr);
    pRemote->SetMainObject(nullptr);
}

// ---------------------------------------------------------------------------
// Display, cameras and scenes

TEST_F(UserPackageTest, DisplaySettingsAreBytesOfLocalUsers)
{
    // Each value keeps its lowest 8 bits: 300 - 256 = 44 and 258 - 256 = 2. The remote user's
    // clear mode stays at 0, as the write is ignored.
    EXPECT_EQ(Run("user.setClearMode(me(), 300) user.setRenderPriority(me(), 258) user.setDisplay(me(), 3) "
                  "user.setClearMode(far(), 1) "
                  "record(user.getClearMode(me()), user.getRenderPriority(me()), user.getClearMode(far()))"),
              (Texts{"44 2 0"}));
    EXPECT_EQ(pUser->GetDisplay(), 3u);
    EXPECT_EQ(pRemote->GetClearMode(), 0u);
    // The number 0 switches rendering on, because in Lua everything except false and nil counts as
    // true.
    EXPECT_EQ(Run("user.enableRendering(me(), false) record(user.isRenderingEnabled(me())) "
                  "user.enableRendering(me(), 0) record(user.isRenderingEnabled(me()), user.isRenderingEnabled(far()))"),
              (Texts{"false", "true false"}));
}

TEST_F(UserPackageTest, ViewportsRefuseNegativeSizes)
{
    // 0/0 is not a number, and any ordering comparison with it is false. Testing for a size below
    // 0 would let it pass, so the condition has to be that the size is at least 0. A refused call
    // leaves all four old values, and a size of exactly 0 is allowed.
    EXPECT_EQ(Run("record(user.setViewport(me(), 0.125, 0.25, 0.5, 0.75)) record(user.getViewport(me())) "
                  "record(user.setViewport(me(), 0, 0, -1, 1), user.setViewport(me(), 0, 0, 1, 0/0)) "
                  "record(user.getViewport(me())) "
                  "record(user.setViewport(me(), 0, 0, 0, 0), user.setViewport(far(), 0, 0, 1, 1)) "
                  "record(user.getViewport(far()))"),
              (Texts{"true", "0.125 0.25 0.5 0.75", "false false", "0.125 0.25 0.5 0.75", "true false",
                     "0 0 0 0"}));
}

TEST_F(UserPackageTest, OnlyCamerasBecomeTheActiveCamera)
{
    // The refused object leaves the earlier camera active, which the second line shows. For the
    // remote user the setting fails and reading gives nil.
    EXPECT_EQ(Run("record(user.setActiveCamera(me(), obj(0)), same(user.getActiveCamera(me()), 0)) "
                  "record(user.setActiveCamera(me(), obj(1)), same(user.getActiveCamera(me()), 0)) "
                  "record(user.setActiveCamera(far(), obj(0)), user.getActiveCamera(far()))"),
              (Texts{"true true", "false true", "false nil"}));
}

TEST_F(UserPackageTest, SetSceneLoadsLogsAndSchedulesTheOldScenesRelease)
{
    ASSERT_TRUE(SaveDeck());
    // The beginning of the line logged on a change of scene. The tests below add the name that was
    // asked for and the closing quote.
    std::string const change = "Changing user " + std::to_string(pUser->GetID()) + " scene to : '";

    EXPECT_EQ(Run("record(user.setScene(me(), 'Hall') ~= nil, user.getSceneName(me()), user.getScene(me()) ~= nil)"),
              (Texts{"true 'Hall' true"}));
    EXPECT_EQ(pUser->GetScene(), pScene);
    EXPECT_EQ(CountExactLines('M', change + "Hall'"), 1);
    // The same scene again: no line.
    Run("user.setScene(me(), 'Hall')");
    // Still 1, the line from the first change: setting the scene the user is already in must not
    // count as a change.
    EXPECT_EQ(CountExactLines('M', change + "Hall'"), 1);
    // A name with a folder is added to the game's scenes first.
    EXPECT_EQ(Run("record(user.setScene(me(), 'Levels/Deck') ~= nil, user.getSceneName(me()))"),
              (Texts{"true 'Levels/Deck'"}));
    // The scene must now be found among the game's own scenes, and the user must be in that same
    // object, not in a second copy.
    Scene *loaded = pGame->GetReferencedScene(String("Levels/Deck"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(pUser->GetScene(), loaded);
    // The old scene is released by the game's next frame.
    EXPECT_TRUE(pScene->IsLoaded());
    // The old scene is still loaded right after the change and is gone after this frame, so the
    // release must not happen inside the script's call.
    Frames();
    EXPECT_FALSE(pScene->IsLoaded());
    // An unknown name takes the user out of any scene, with the line.
    EXPECT_EQ(Run("record(user.setScene(me(), 'Nowhere'), user.getScene(me()))"), (Texts{"nil nil"}));
    EXPECT_EQ(pUser->GetScene(), nullptr);
    EXPECT_EQ(CountExactLines('M', change + "Nowhere'"), 1);
    // A remote user is left alone (its scene is pushed: it has none here).
    pRemote->SetSceneID(loaded->GetID());
    EXPECT_EQ(Run("record(user.setScene(far(), 'Hall'), user.getScene(far()))"), (Texts{"nil nil"}));
    EXPECT_EQ(pRemote->GetSceneID(), loaded->GetID());
    EXPECT_EQ(CountLines('M', "Changing user 77"), 0);
}

TEST_F(UserPackageTest, PreloadingNeedsAnotherKnownScene)
{
    // -1 stands for no preloading in progress. It is also what a remote user gives further down.
    EXPECT_EQ(Run("record(user.getScenePreloadingStatus(me()), user.startScenePreloading(me(), 'Nowhere'), "
                  "user.startScenePreloading(far(), 'Hall'))"),
              (Texts{"-1 false false"}));
    Run("user.setScene(me(), 'Hall')");
    // Preloading the scene the user is in counts as a success, yet nothing is started: there is no
    // preloading scene and no log line.
    EXPECT_EQ(Run("record(user.startScenePreloading(me(), 'Hall'))"), (Texts{"true"}));
    EXPECT_EQ(pUser->GetPreloadingScene(), nullptr);
    EXPECT_EQ(CountLines('M', "Preloading scene"), 0);

    // Another scene preloads, logged with the name asked for; a handle of
    // another kind in the model names' place lists no names.
    ASSERT_TRUE(SaveDeck());
    // The progress is compared with 0 and not with a fixed number, so the test does not depend on
    // how far the loading has come.
    EXPECT_EQ(Run("record(user.startScenePreloading(me(), 'Levels/Deck', scn(), 7.9), "
                  "user.getScenePreloadingStatus(me()) >= 0, user.getScenePreloadingStatus(far()))"),
              (Texts{"true true -1"}));
    EXPECT_EQ(pUser->GetPreloadingScene(), pGame->GetReferencedScene(String("Levels/Deck")));
    EXPECT_EQ(CountExactLines('M', "Preloading scene: 'Levels/Deck'"), 1);
}

// ---------------------------------------------------------------------------
// Environment

TEST_F(UserPackageTest, EnvironmentVariablesTakeNumbersTextsAndBooleans)
{
    // The text '12' is kept as a text and does not turn into the number 12, as the values read
    // back below show. Nil is no valid type, and the remote user takes no variables.
    EXPECT_EQ(Run("record(user.setEnvironmentVariable(me(), 'a', 12), user.setEnvironmentVariable(me(), 'b', '12'), "
                  "user.setEnvironmentVariable(me(), 'c', false), user.setEnvironmentVariable(me(), 'n', nil), "
                  "user.setEnvironmentVariable(far(), 'r', 1))"),
              (Texts{"true true true false false"}));
    // One line for the nil. The remote user's refusal adds no second one.
    EXPECT_EQ(CountExactLines('W', "user.setEnvironmentVariable : invalid variable type."), 1);
    // The refused value still leaves its variable, which reads as nil.
    EXPECT_EQ(Run("record(user.getEnvironmentVariable(me(), 'a'), user.getEnvironmentVariable(me(), 'b'), "
                  "user.getEnvironmentVariable(me(), 'c'), user.getEnvironmentVariable(me(), 'n'), "
                  "user.getEnvironmentVariableCount(me()), user.getEnvironmentVariableNameAt(me(), 4), "
                  "user.getEnvironmentVariableCount(far()))"),
              (Texts{"12 '12' false nil 4 '' 0"}));
}

TEST_F(UserPackageTest, EnvironmentPatternsRemoveEveryMatchingName)
{
    // Six names, chosen to try the pattern 'level*'. It takes level, level1 and levelBoss, which
    // leaves 3: the star also matches nothing at all, case counts, and the name must start with
    // the pattern. A pattern that matches no name still returns true for a local user.
    Run("for _, n in ipairs({'level', 'level1', 'levelBoss', 'Level2', 'xlevel', ''}) do "
        "user.setEnvironmentVariable(me(), n, 1) end");
    EXPECT_EQ(Run("record(user.unsetEnvironmentVariable(me(), 'level*'), user.getEnvironmentVariableCount(me()), "
                  "user.unsetEnvironmentVariable(me(), 'none'), user.unsetEnvironmentVariable(far(), '*'))"),
              (Texts{"true 3 true false"}));
    EXPECT_NE(pUser->GetEnvironmentVariable(String("Level2")), nullptr);
    EXPECT_NE(pUser->GetEnvironmentVariable(String("xlevel")), nullptr);
    // A lone '*' leaves only the empty name, which an empty name removes.
    EXPECT_EQ(Run("user.unsetEnvironmentVariable(me(), '*') record(user.getEnvironmentVariableCount(me())) "
                  "user.unsetEnvironmentVariable(me()) record(user.getEnvironmentVariableCount(me()))"),
              (Texts{"1", "0"}));
}

TEST_F(UserPackageTest, EnvironmentTextsAndStatusOfLocalUsers)
{
    // The number 7 is stored as the text '7', and nil as an empty text; both count as success.
    EXPECT_EQ(Run("record(user.setEnvironmentName(me(), 'Slot'), user.setEnvironmentTitle(me(), 7), "
                  "user.setEnvironmentDescription(me(), nil), user.setEnvironmentName(far(), 'x'))"),
              (Texts{"true true true false"}));
    EXPECT_EQ(Run("record(user.getEnvironmentName(me()), user.getEnvironmentTitle(me()), "
                  "user.getEnvironmentDescription(me()), user.getEnvironmentName(far()), "
                  "user.getEnvironmentStatus(me()), user.getEnvironmentStatus(far()), "
                  "user.getEnvironmentVariableStatus(me(), 'none'), user.getEnvironmentVariableStatus(far(), 'x'))"),
              (Texts{"'Slot' '7' '' '' 0 1 1 1"}));
    EXPECT_EQ(Run("record(user.clearEnvironment(me()), user.clearEnvironment(far()))"), (Texts{"true false"}));
}

// The callbacks capture nothing and reach this list through their owner pointer. It keeps their
// calls in order.
struct StorageCalls
{
    std::vector<std::string> aNames;
};

// Save, load and delete go through the game's storage callbacks: a save
// that leaves the storage busy is polled until it ends.
TEST_F(UserPackageTest, EnvironmentOperationsReachTheStorageAndReportTheirResults)
{
    StorageCalls calls;
    auto busy = [](GamePlayer *, String const &name, void *owner) {
        static_cast<StorageCalls *>(owner)->aNames.push_back(std::string("save ") + name.GetBuffer());
        // Leaves the storage busy, so the save is still open when the callback returns. The script
        // then sees status 3, which is user.kStatusSaving, and a result of 0.
        FileUtils::SetPersistentPoolBusy(true);
        return true;
    };
    auto done = [](GamePlayer *, String const &name, void *owner) {
        static_cast<StorageCalls *>(owner)->aNames.push_back(std::string("load ") + name.GetBuffer());
        return true;
    };
    // Refuses without adding to the list, which is why the final check finds just the save and the
    // load.
    auto refused = [](GamePlayer *, String const &, void *) { return false; };
    pGame->SetPlayerEnvironmentSaveCallback(busy, &calls);
    pGame->SetPlayerEnvironmentLoadCallback(done, &calls);
    pGame->SetPlayerEnvironmentDeleteCallback(refused, &calls);

    EXPECT_EQ(Run("user.setEnvironmentName(me(), 'Slot1') "
                  "record(user.saveEnvironment(me()), user.getEnvironmentStatus(me()), "
                  "user.getEnvironmentSaveResult(me()), user.saveEnvironment(far()))"),
              (Texts{"true 3 0 false"}));
    // Result and busy flag have to be set before the update, which is where the user notices that
    // the save has ended. The status then falls back to 0, and the -4 becomes the save result.
    FileUtils::SetPersistentPoolLastOperationResult(-4);
    FileUtils::SetPersistentPoolBusy(false);
    pUser->UpdateEnvironmentStatus();
    EXPECT_EQ(Run("record(user.getEnvironmentStatus(me()), user.getEnvironmentSaveResult(me()))"),
              (Texts{"0 -4"}));

    // Takes back the -4, so that the load starts without the failed save's result.
    FileUtils::SetPersistentPoolLastOperationResult(0);
    EXPECT_EQ(Run("record(user.loadEnvironment(me(), 'Slot2'), user.getEnvironmentStatus(me()), "
                  "user.getEnvironmentLoadResult(me()), user.getEnvironmentName(me()))"),
              (Texts{"true 0 1 'Slot2'"}));
    // The name given to the call becomes the environment's name even though the deletion is
    // refused. The refusal is reported as -1, while a remote user has the result 0.
    EXPECT_EQ(Run("record(user.deleteEnvironment(me(), 'Slot3'), user.getEnvironmentDeleteResult(me()), "
                  "user.getEnvironmentName(me()), user.getEnvironmentDeleteResult(far()))"),
              (Texts{"false -1 'Slot3' 0"}));
    // The save asked for on the remote user is missing here, so it was turned down before reaching
    // the callback.
    EXPECT_EQ(calls.aNames, (std::vector<std::string>{"save Slot1", "load Slot2"}));
    EXPECT_EQ(Run("record(user.saveEnvironmentVariable(me(), 'a'), user.loadEnvironmentVariable(me(), 'a'))"),
              (Texts{"false false"}));
}

} // namespace

} // namespace AIScriptAPI_UserTests
