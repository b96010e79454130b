/*
 * Runs the user-related script callbacks by numeric id through a test plug-in and compares what
 * they return with the state of the engine objects behind them. A shared fixture supplies one
 * local and one remote user, so most groups of checks pair a call that takes effect with the same
 * call refused, or answered with a neutral value, for the remote user. Arguments travel as script
 * records, with engine objects wrapped in temporary handles, and results are read back from the
 * plug-in's result slots. The last test replaces the players and reloads the plug-in, because it
 * hands the game to a client session first.
 */
#include "tests/WaitFor.h"
#include "tests/scriptapi/lua/ApplicationScenePackFixture.h"
#include "tests/scriptapi/native/TestPluginCaller.h"

#include "client/ClientGameSession.h"
#include "foundation/FileUtils.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "scene/Scene.h"
#include "scene/terrain/Terrain.h"
#include "script/AIStack.h"
#include "script/AIVariable.h"
#include "scriptapi/ops/ApplicationOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace AINativeAPI_UserEnvironmentTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeTestSupport;
using Record = KVRX::AIVariable;
using EngineValue = Tovarin::EngineCore::AIVariable;

namespace UserEnvId {
// The number alone is what reaches the plug-in, so a constant's name has no influence on which
// callback runs. When an id changes, every test using that constant follows.
constexpr unsigned int setLocalSoundSourceObject = 0xb09e0ef7u;
constexpr unsigned int getLocalSoundSourceObject = 0x13346362u;
constexpr unsigned int setLocalSoundSourceRolloffFactor = 0x6745bf79u;
constexpr unsigned int getLocalSoundSourceRolloffFactor = 0x0b96cbbau;
constexpr unsigned int setLocalSoundSourceReferenceDistance = 0xec98e891u;
constexpr unsigned int getLocalSoundSourceReferenceDistance = 0x3589d25au;
constexpr unsigned int setViewport = 0x230e0d60u;
constexpr unsigned int getViewport = 0x3d21ba29u;
constexpr unsigned int getClearMode = 0xf8aa3df7u;
constexpr unsigned int setClearMode = 0xf7b4eb74u;
constexpr unsigned int isRenderingEnabled = 0x0526434cu;
constexpr unsigned int enableRendering = 0xb473a5d9u;
constexpr unsigned int getRenderPriority = 0xae138713u;
constexpr unsigned int setRenderPriority = 0xca4a39a1u;
constexpr unsigned int getActiveCamera = 0x73d4c4c2u;
constexpr unsigned int setActiveCamera = 0xbdca3eeeu;
constexpr unsigned int getScene = 0x25879bbcu;
constexpr unsigned int setScene = 0xdd76a46du;
constexpr unsigned int startScenePreloading = 0xa2b02c17u;
constexpr unsigned int getScenePreloadingStatus = 0x25784de3u;
constexpr unsigned int clearEnvironment = 0xf922ef1du;
constexpr unsigned int saveEnvironment = 0x8ca757c1u;
constexpr unsigned int loadEnvironment = 0x0507b27eu;
constexpr unsigned int getEnvironmentStatus = 0x06906082u;
constexpr unsigned int getEnvironmentSaveResult = 0xa7f88e3eu;
constexpr unsigned int getEnvironmentLoadResult = 0x6996bc4fu;
constexpr unsigned int setEnvironmentName = 0x32def213u;
constexpr unsigned int getEnvironmentName = 0x17d5790du;
constexpr unsigned int setEnvironmentTitle = 0x4687610cu;
constexpr unsigned int getEnvironmentTitle = 0xbcad57e4u;
constexpr unsigned int setEnvironmentDescription = 0xf024fbbbu;
constexpr unsigned int getEnvironmentDescription = 0x538e962eu;
constexpr unsigned int getEnvironmentVariableCount = 0xc584d495u;
constexpr unsigned int getEnvironmentVariableNameAt = 0x3dad462fu;
constexpr unsigned int setEnvironmentVariable = 0xa6b37047u;
constexpr unsigned int getEnvironmentVariable = 0x53e5a906u;
constexpr unsigned int unsetEnvironmentVariable = 0x4731f6e5u;
constexpr unsigned int saveEnvironmentVariable = 0x154a098eu;
constexpr unsigned int loadEnvironmentVariable = 0xeeee8738u;
constexpr unsigned int getEnvironmentVariableStatus = 0x58995f33u;
constexpr unsigned int setEnvironmentSystemUserID = 0x08a03076u;
constexpr unsigned int getEnvironmentSystemUserID = 0x8866fdd0u;
} // namespace UserEnvId

// The pack's scenes "Level" and "Extra/Annex", the game's own (local) user
// and a remote user 77, and the test plug-in calling callbacks by id.
class NativeUserEnvironment : public ApplicationTest::ScenePackTest
{
protected:
    // The base class has to run first because the game used here comes from it. SetLocal(false) is
    // what turns player 77 into the remote user; the refusals checked in the tests depend on it. A
    // failed ASSERT here keeps GoogleTest from running the test body, so the tests need no check
    // of their own for a null remote or an unloaded plug-in.
    void SetUp() override
    {
        ScenePackTest::SetUp();
        remote = game->CreatePlayer(77, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
        ASSERT_NE(remote, nullptr);
        remote->SetLocal(false);
        ASSERT_TRUE(oPlugin.Load(game->GetAIStack()));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the plug-in was loaded with the game's AI stack, so it is let
        // go before the base class tears its own state down.
        oPlugin.Unload();
        ScenePackTest::TearDown();
    }

    // Returns how many results the callback wrote, which is why callers compare it with 1 or 4.
    // The values themselves are fetched through Result.
    int Call(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Call(id, arguments); }
    // Gives a reference into the plug-in's own result array, not a copy, so read it before making
    // another call.
    Record const &Result(int i = 0) const { return oPlugin.aResults[i]; }
    bool Flag(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Flag(id, arguments); }
    float Number(unsigned int id, std::vector<Record> const &arguments) { return oPlugin.Number(id, arguments); }
    // The type check after the conversion makes a number or nil fail the test even where its text
    // would look right. An expected empty text therefore means a real empty string result and not
    // a missing one.
    std::string Text(unsigned int id, std::vector<Record> const &arguments)
    {
        std::string const text = oPlugin.Text(id, arguments);
        EXPECT_EQ(Result().GetType(), Record::eTypeString);
        return text;
    }
    // Whether the call writes one nil result over a result that is not nil.
    bool WritesNil(unsigned int id, std::vector<Record> arguments)
    {
        // Uses its own buffer in place of the plug-in's. Both slots start as the number 7, so a
        // nil in the first slot can only have been written by the callback; a callback that
        // reports one result without writing it leaves 7 there and gives false.
        Record results[2] = {Record(7.0f), Record(7.0f)};
        return oPlugin.GetEngineCall()(id, int(arguments.size()), arguments.data(), results) == 1 &&
               results[0].IsNil();
    }
    // The target of the handle result; null for nil.
    void *Target(unsigned int id, std::vector<Record> const &arguments)
    {
        // Nil still counts as one written result, so a callback that returns nothing at all fails
        // here.
        EXPECT_EQ(Call(id, arguments), 1);
        if (Result().IsNil())
            return nullptr;
        EXPECT_EQ(Result().GetType(), Record::eTypeHandle);
        // The record holds just a handle number, which the AI stack translates back to the object.
        // A number the stack does not know also ends as null, so a null return covers both nil and
        // an unresolved handle.
        Handle const *entry = game->GetAIStack()->GetTemporaryHandle(HandleOf(Result()));
        return entry != nullptr ? entry->GetObject() : nullptr;
    }
    // Makes a new temporary handle on the game's current AI stack at each call, so no handle is
    // kept across a game restart. The target is passed as a plain pointer and has to stay alive
    // while the handle is in use.
    Record H(uint32_t kind, void *target)
    {
        return HandleRecord(game->GetAIStack()->CreateTemporaryHandle(kind, target, false));
    }
    // Reads the user pointer at call time, so once a test assigns a new player, later calls
    // address that one.
    Record Me() { return H(AIStack::eHandleUser, user); }
    Record Far() { return H(AIStack::eHandleUser, remote); }

    // Counts matching log lines since the log began for this test, not since the last check. An
    // unchanged count after a second call thus proves that the second call logged nothing.
    int UserChangeLines(std::string const &name)
    {
        return Messages("Changing user " + std::to_string(user->GetID()) + " scene to : '" + name + "'");
    }

    // Not deleted by this class. The storage test points it at a new player, and Far follows.
    GamePlayer *remote = nullptr;
    TestPluginCaller oPlugin;
};

TEST_F(NativeUserEnvironment, SoundSourceServesEveryUserAndDisplaySettingsLocalOnes)
{
    // The scene is set directly and not through the callback under test, because its objects are
    // needed as material. The first becomes a camera; the second stays without camera attributes,
    // to be refused later as an active camera.
    ASSERT_TRUE(ApplicationOps::SetCurrentUserScene(game, String("Level"), nullptr));
    Scene *level = user->GetScene();
    ASSERT_NE(level, nullptr);
    ASSERT_GE(level->GetObjectCount(), 2u);
    Object *first = level->GetObjectAt(0);
    Object *second = level->GetObjectAt(1);
    ASSERT_TRUE(first->CreateCameraAttributes());

    // Sound source: kept for remote users too; a handle naming no object
    // clears it; negative numbers are stored as 0.
    Call(UserEnvId::setLocalSoundSourceObject, {Far(), H(AIStack::eHandleObject, second)});
    EXPECT_EQ(Target(UserEnvId::getLocalSoundSourceObject, {Far()}), second);
    EXPECT_EQ(Target(UserEnvId::getLocalSoundSourceObject, {Me()}), nullptr);
    // Checked on the player itself, because the null from Target could also come from a handle
    // that does not resolve.
    Call(UserEnvId::setLocalSoundSourceObject, {Far(), HandleRecord(9999)});
    EXPECT_EQ(remote->GetSoundSourceObject(), nullptr);
    EXPECT_EQ(Number(UserEnvId::getLocalSoundSourceRolloffFactor, {Me()}), 1.0f);
    Call(UserEnvId::setLocalSoundSourceRolloffFactor, {Far(), -2.0f});
    EXPECT_EQ(Number(UserEnvId::getLocalSoundSourceRolloffFactor, {Far()}), 0.0f);
    // 0 is a valid distance and is stored as it is. The text "2.5" in the next call is converted
    // to the number 2.5, and reading with nil in place of the user gives 0.
    Call(UserEnvId::setLocalSoundSourceReferenceDistance, {Me(), 0.0f});
    EXPECT_EQ(Number(UserEnvId::getLocalSoundSourceReferenceDistance, {Me()}), 0.0f);
    Call(UserEnvId::setLocalSoundSourceReferenceDistance, {Me(), "2.5"});
    EXPECT_EQ(Number(UserEnvId::getLocalSoundSourceReferenceDistance, {Me()}), 2.5f);
    EXPECT_EQ(Number(UserEnvId::getLocalSoundSourceReferenceDistance, {Record()}), 0.0f);

    // Viewports: sizes of 0 and more, not limited to 1; four results always.
    EXPECT_TRUE(Flag(UserEnvId::setViewport, {Me(), 0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(Flag(UserEnvId::setViewport, {Me(), 0.5f, 0.5f, -0.1f, 1.0f}));
    EXPECT_FALSE(Flag(UserEnvId::setViewport, {Me(), 0.5f, 0.5f, 1.0f, std::nanf("")}));
    EXPECT_TRUE(Flag(UserEnvId::setViewport, {Me(), -0.5f, 0.25f, 2.0f, 0.5f}));
    EXPECT_FALSE(Flag(UserEnvId::setViewport, {Far(), 0.0f, 0.0f, 1.0f, 1.0f}));
    ASSERT_EQ(Call(UserEnvId::getViewport, {Me()}), 4);
    EXPECT_EQ(Result(0).GetNumberValue(), -0.5f);
    EXPECT_EQ(Result(1).GetNumberValue(), 0.25f);
    EXPECT_EQ(Result(2).GetNumberValue(), 2.0f);
    EXPECT_EQ(Result(3).GetNumberValue(), 0.5f);
    ASSERT_EQ(Call(UserEnvId::getViewport, {Far()}), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Result(i).GetNumberValue(), 0.0f) << i;

    // Byte settings take the low byte; remote users give 0 and keep theirs.
    EXPECT_EQ(Number(UserEnvId::getRenderPriority, {Me()}), 127.0f);
    Call(UserEnvId::setRenderPriority, {Me(), 300.0f});
    EXPECT_EQ(Number(UserEnvId::getRenderPriority, {Me()}), 44.0f);
    Call(UserEnvId::setRenderPriority, {Me(), -1.0f});
    EXPECT_EQ(Number(UserEnvId::getRenderPriority, {Me()}), 255.0f);
    Call(UserEnvId::setRenderPriority, {Far(), 3.0f});
    // Read from the player because the callback answers 0 for a remote user whatever is stored.
    // The unchanged 127 proves that the 3 was dropped.
    EXPECT_EQ(remote->GetRenderPriority(), 127);
    EXPECT_EQ(Number(UserEnvId::getRenderPriority, {Far()}), 0.0f);
    Call(UserEnvId::setClearMode, {Me(), 258.0f});
    EXPECT_EQ(Number(UserEnvId::getClearMode, {Me()}), 2.0f);
    EXPECT_TRUE(Flag(UserEnvId::isRenderingEnabled, {Me()}));
    // Truth follows the script rule: nil counts as false and turns rendering off, while the number
    // 0 counts as true and turns it back on.
    Call(UserEnvId::enableRendering, {Me(), Record()});
    EXPECT_FALSE(Flag(UserEnvId::isRenderingEnabled, {Me()}));
    Call(UserEnvId::enableRendering, {Me(), 0.0f});
    EXPECT_TRUE(Flag(UserEnvId::isRenderingEnabled, {Me()}));
    EXPECT_FALSE(Flag(UserEnvId::isRenderingEnabled, {Far()}));

    // Only cameras become the active camera; the main camera stands in
    // while none is set.
    EXPECT_EQ(Target(UserEnvId::getActiveCamera, {Me()}), user->GetMainCamera());
    // Three different refusals: an object that is no camera, a handle naming nothing, and a real
    // camera for a remote user. None of them may disturb the later successful call.
    EXPECT_FALSE(Flag(UserEnvId::setActiveCamera, {Me(), H(AIStack::eHandleObject, second)}));
    EXPECT_FALSE(Flag(UserEnvId::setActiveCamera, {Me(), HandleRecord(9999)}));
    EXPECT_FALSE(Flag(UserEnvId::setActiveCamera, {Far(), H(AIStack::eHandleObject, first)}));
    EXPECT_TRUE(Flag(UserEnvId::setActiveCamera, {Me(), H(AIStack::eHandleObject, first)}));
    EXPECT_EQ(Target(UserEnvId::getActiveCamera, {Me()}), first);
    EXPECT_EQ(Target(UserEnvId::getActiveCamera, {Far()}), nullptr);
}

TEST_F(NativeUserEnvironment, AUserMovesToASecondSceneAfterPreloadingIt)
{
    // The callback answers with a handle to the scene, which must be the very scene the game has
    // referenced under that name.
    EXPECT_EQ(Target(UserEnvId::setScene, {Me(), "Level"}), game->GetReferencedScene(String("Level")));
    Scene *level = user->GetScene();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(UserChangeLines("Level"), 1);
    EXPECT_EQ(Target(UserEnvId::getScene, {Me()}), level);
    EXPECT_EQ(Target(UserEnvId::getScene, {Far()}), nullptr);
    // The same scene again: no line, the same scene.
    EXPECT_EQ(Target(UserEnvId::setScene, {Me(), "Level"}), level);
    EXPECT_EQ(UserChangeLines("Level"), 1);

    // -1 stands for no preload. Asking to preload the scene the user is already in reports success
    // but starts nothing, so the preloading scene stays null; an unknown name and a remote user
    // give false.
    EXPECT_EQ(Number(UserEnvId::getScenePreloadingStatus, {Me()}), -1.0f);
    EXPECT_TRUE(Flag(UserEnvId::startScenePreloading, {Me(), "Level"}));
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_FALSE(Flag(UserEnvId::startScenePreloading, {Me(), "Nowhere"}));
    EXPECT_FALSE(Flag(UserEnvId::startScenePreloading, {Far(), "Extra/Annex"}));
    EXPECT_EQ(Messages("Preloading scene: "), 0);

    // A path is referenced first; its preload runs over frames from 0 to 1.
    EngineValue::Table names;
    names.AddEmpty(2, true);
    names[0].SetStringValue(String("Props/Crate"));
    names[1].SetNumberValue(4.0f);
    EXPECT_TRUE(Flag(UserEnvId::startScenePreloading,
                     {Me(), "Extra/Annex", H(AIStack::eHandleTable, &names), 1000.0f}));
    EXPECT_EQ(Messages("Preloading scene: 'Extra/Annex'"), 1);
    Scene *annex = game->GetReferencedScene(String("Extra/Annex"));
    ASSERT_NE(annex, nullptr);
    EXPECT_EQ(user->GetPreloadingScene(), annex);
    // The 1000 asked for is capped at 255, the largest step accepted here.
    EXPECT_EQ(annex->GetPreloadFilesPerStep(), 255u);
    // Files per frame: 1 for 1 or less (or without the fourth argument),
    // else truncated. A preload that has not progressed starts again.
    struct FilesCase
    {
        // The cases cover the floor (0 gives 1), truncation (7.9 gives 7, 254.9 gives 254), a
        // missing fourth argument (1) and the cap (1000 gives 255). The 9 passed as a fifth
        // argument has no effect.
        std::vector<Record> aArguments;
        uint32_t iFiles;
    } const files[] = {
        {{Me(), "Extra/Annex", Record(), 0.0f}, 1},
        {{Me(), "Extra/Annex", Record(), 7.9f}, 7},
        {{Me(), "Extra/Annex", Record()}, 1},
        {{Me(), "Extra/Annex", Record(), 254.9f}, 254},
        {{Me(), "Extra/Annex", Record(), 1000.0f, 9.0f}, 255},
    };
    // No frame runs between these calls, so the preload has made no progress and each call can
    // restart it with a new step. The last case leaves 255 in force for the wait below.
    for (FilesCase const &c : files) {
        EXPECT_TRUE(Flag(UserEnvId::startScenePreloading, c.aArguments)) << c.iFiles;
        EXPECT_EQ(annex->GetPreloadFilesPerStep(), c.iFiles);
    }
    float status = Number(UserEnvId::getScenePreloadingStatus, {Me()});
    EXPECT_GE(status, 0.0f);
    EXPECT_LT(status, 1.0f);
    EXPECT_EQ(Number(UserEnvId::getScenePreloadingStatus, {Far()}), -1.0f);
    // The file thread gets time between frames.
    TestSupport::WaitFor([&] {
        // Ends on 1 and also on a negative status, so a preload that vanished ends the wait at
        // once and fails the equality check after it.
        if (status < 0.0f || status >= 1.0f)
            return true;
        // Each round updates the file manager, runs one frame and makes the game current again
        // before the next callback. The status may stand still between rounds but must not fall.
        kernel->GetFileManager()->Update();
        game->RunOneFrame();
        kernel->SetCurrentGame(game);
        float const next = Number(UserEnvId::getScenePreloadingStatus, {Me()});
        EXPECT_GE(next, status);
        status = next;
        return false;
    });
    EXPECT_EQ(status, 1.0f);

    // The move: the new scene is the user's, the old one is cleared at the
    // end of the next frame, and the preload is over.
    EXPECT_EQ(Target(UserEnvId::setScene, {Me(), "Extra/Annex", "http://maps.example/a/"}), annex);
    EXPECT_EQ(UserChangeLines("Extra/Annex"), 1);
    EXPECT_EQ(user->GetScene(), annex);
    ASSERT_NE(annex->GetTerrain(), nullptr);
    EXPECT_STREQ(annex->GetTerrain()->GetDatasURL().GetBuffer(), "http://maps.example/a/");
    EXPECT_EQ(Number(UserEnvId::getScenePreloadingStatus, {Me()}), -1.0f);
    // The old scene is still loaded right after the move and goes away only with the next frame,
    // so code in between can still meet it.
    EXPECT_TRUE(level->IsLoaded());
    game->RunOneFrame();
    kernel->SetCurrentGame(game);
    EXPECT_FALSE(level->IsLoaded());
    EXPECT_EQ(user->GetScene(), annex);
    EXPECT_TRUE(annex->IsLoaded());

    // A remote user is left alone; an unknown name leaves the local user
    // without a scene.
    EXPECT_EQ(Target(UserEnvId::setScene, {Far(), "Level"}), nullptr);
    EXPECT_EQ(Messages("Changing user 77"), 0);
    // A failed change is not harmless: the line is logged and the user loses the scene he had,
    // although the result is nil.
    EXPECT_EQ(Target(UserEnvId::setScene, {Me(), "Nowhere"}), nullptr);
    EXPECT_EQ(UserChangeLines("Nowhere"), 1);
    EXPECT_EQ(user->GetScene(), nullptr);
    EXPECT_EQ(Target(UserEnvId::setScene, {Record(), "Level"}), nullptr);
}

TEST_F(NativeUserEnvironment, VariablesTextsAndTheSystemUserIDOfLocalUsers)
{
    // State of a user nobody has touched. The status is 0 for the local user but 1 for the remote
    // one, while the save result is 0 for both, so that result alone does not tell them apart.
    EXPECT_EQ(Text(UserEnvId::getEnvironmentName, {Me()}), "Default");
    EXPECT_EQ(Number(UserEnvId::getEnvironmentStatus, {Me()}), 0.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentSaveResult, {Me()}), 0.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentLoadResult, {Me()}), 0.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentStatus, {Far()}), 1.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentSaveResult, {Far()}), 0.0f);

    // Values that are not strings are accepted and converted: 7 becomes "7" and nil becomes an
    // empty text. The remote user's setter is refused and his name reads as empty.
    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentName, {Me(), "Slot"}));
    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentTitle, {Me(), 7.0f}));
    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentDescription, {Me(), Record()}));
    EXPECT_FALSE(Flag(UserEnvId::setEnvironmentName, {Far(), "x"}));
    EXPECT_EQ(Text(UserEnvId::getEnvironmentName, {Me()}), "Slot");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentTitle, {Me()}), "7");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentDescription, {Me()}), "");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentName, {Far()}), "");

    // Names are listed by length, then bytes.
    for (char const *name : {"b", "aa", "c"})
        EXPECT_TRUE(Flag(UserEnvId::setEnvironmentVariable, {Me(), name, 1.0f})) << name;
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariableNameAt, {Me(), 0.0f}), "b");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariableNameAt, {Me(), 1.0f}), "c");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariableNameAt, {Me(), 2.0f}), "aa");
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariableNameAt, {Me(), 3.0f}), "");

    // Setting an existing name replaces both value and type: b turns from number to string and c
    // from number to boolean, while aa keeps its 1.
    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentVariable, {Me(), "b", "text"}));
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariable, {Me(), "b"}), "text");
    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentVariable, {Me(), "c", false}));
    EXPECT_FALSE(Flag(UserEnvId::getEnvironmentVariable, {Me(), "c"}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariable, {Me(), "aa"}), 1.0f);
    // A value of no stored kind: false, the warning, and the new variable
    // stays, holding nil; an existing one keeps its value.
    EXPECT_FALSE(Flag(UserEnvId::setEnvironmentVariable, {Me(), "fresh", Record()}));
    EXPECT_EQ(Warnings("user.setEnvironmentVariable : invalid variable type."), 1);
    // Counts b, c, aa and fresh. The count is what shows that fresh exists, since reading it gives
    // nil just like the name none that was never set.
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableCount, {Me()}), 4.0f);
    EXPECT_TRUE(WritesNil(UserEnvId::getEnvironmentVariable, {Me(), "fresh"}));
    EXPECT_TRUE(WritesNil(UserEnvId::getEnvironmentVariable, {Me(), "none"}));
    EngineValue::Table table;
    EXPECT_FALSE(Flag(UserEnvId::setEnvironmentVariable, {Me(), "aa", H(AIStack::eHandleTable, &table)}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariable, {Me(), "aa"}), 1.0f);
    EXPECT_FALSE(Flag(UserEnvId::setEnvironmentVariable, {Far(), "r", 1.0f}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableCount, {Far()}), 0.0f);
    // A status of 1 answers for a name that does not exist and for a remote user; an existing
    // local variable gives 0.
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableStatus, {Me(), "nowhere"}), 1.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableStatus, {Me(), "aa"}), 0.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableStatus, {Far(), "aa"}), 1.0f);

    // A pattern removes only the names it matches, whole and case-sensitive.
    EXPECT_TRUE(Flag(UserEnvId::clearEnvironment, {Me()}));
    EXPECT_FALSE(Flag(UserEnvId::clearEnvironment, {Far()}));
    EXPECT_EQ(Text(UserEnvId::getEnvironmentName, {Me()}), "Slot");
    for (char const *name : {"Level1", "Level", "level2", "MyLevel"})
        Call(UserEnvId::setEnvironmentVariable, {Me(), name, 1.0f});
    // "Level*" takes Level1 and also Level, since the star matches nothing as well. It leaves
    // level2 because of the case and MyLevel because the match starts at the first letter, so 4 -
    // 2 = 2 remain. A pattern that matches no name still returns true.
    EXPECT_TRUE(Flag(UserEnvId::unsetEnvironmentVariable, {Me(), "Level*"}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableCount, {Me()}), 2.0f);
    EXPECT_NE(user->GetEnvironmentVariable(String("level2")), nullptr);
    EXPECT_NE(user->GetEnvironmentVariable(String("MyLevel")), nullptr);
    EXPECT_TRUE(Flag(UserEnvId::unsetEnvironmentVariable, {Me(), "none"}));
    EXPECT_TRUE(Flag(UserEnvId::unsetEnvironmentVariable, {Me(), "level2"}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableCount, {Me()}), 1.0f);
    EXPECT_FALSE(Flag(UserEnvId::unsetEnvironmentVariable, {Far(), "*"}));

    // The system user ID keeps the number's 32 bits.
    EXPECT_EQ(Number(UserEnvId::getEnvironmentSystemUserID, {Me()}), 0.0f);
    // The number's bit pattern is stored, not its integer value, so a negative fraction and 2^32,
    // which no 32-bit integer can hold, both come back exactly. For 2^32 the exponent field is 32
    // + 127 = 159 and the fraction is zero, which gives 0x4F800000.
    for (float value : {7.0f, -1.5f, 4294967296.0f}) {
        Call(UserEnvId::setEnvironmentSystemUserID, {Me(), value});
        EXPECT_EQ(Number(UserEnvId::getEnvironmentSystemUserID, {Me()}), value);
    }
    EXPECT_EQ(user->GetEnvironmentSystemUserID(), 0x4F800000u);
    Call(UserEnvId::setEnvironmentSystemUserID, {Far(), 7.0f});
    EXPECT_EQ(remote->GetEnvironmentSystemUserID(), 0u);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentSystemUserID, {Far()}), 0.0f);
}

// The player client's session installs the game's storage callbacks: an
// environment saved through them comes back whole after it is cleared.
TEST_F(NativeUserEnvironment, AnEnvironmentRoundTripsThroughTheClientsStorage)
{
    // The session restarts the game, which makes its user anew.
    oPlugin.Unload();
    Tovarin::ClientCore::ClientGameSession session;
    session.SetGame(game, String("/packs/Scenes.kpx"));
    // After the restart the fixture's user and remote pointers belong to the former players and
    // must be replaced before Me or Far is used. The plug-in is loaded last, with the AI stack the
    // game has now.
    kernel->SetCurrentGame(game);
    user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    remote = game->CreatePlayer(78, Game::kRuntimeObjectIDFlag, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(remote, nullptr);
    remote->SetLocal(false);
    ASSERT_TRUE(oPlugin.Load(game->GetAIStack()));

    EXPECT_TRUE(Flag(UserEnvId::setEnvironmentName, {Me(), "Slot1"}));
    // One variable of each stored kind: a number, a string and a boolean. The string consists of
    // characters that are special in markup, so it comes back unchanged only if saving and loading
    // treat them alike.
    Call(UserEnvId::setEnvironmentVariable, {Me(), "n", 1.5f});
    Call(UserEnvId::setEnvironmentVariable, {Me(), "s", "<&\"'>"});
    Call(UserEnvId::setEnvironmentVariable, {Me(), "b", true});
    EXPECT_TRUE(Flag(UserEnvId::saveEnvironment, {Me()}));
    // No frame runs between the save and these checks, so the save is already finished with result
    // 1 when the call returns.
    EXPECT_EQ(Number(UserEnvId::getEnvironmentStatus, {Me()}), 0.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentSaveResult, {Me()}), 1.0f);
    EXPECT_FALSE(Flag(UserEnvId::saveEnvironment, {Far(), true}));

    EXPECT_TRUE(Flag(UserEnvId::clearEnvironment, {Me()}));
    // Added after the clear so that the load has something to displace. A count of 3 and nil for
    // stale show that loading replaces the whole set; merging would give 4.
    Call(UserEnvId::setEnvironmentVariable, {Me(), "stale", 2.0f});
    EXPECT_TRUE(Flag(UserEnvId::loadEnvironment, {Me(), "Slot1"}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentLoadResult, {Me()}), 1.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariableCount, {Me()}), 3.0f);
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariable, {Me(), "n"}), 1.5f);
    EXPECT_EQ(Text(UserEnvId::getEnvironmentVariable, {Me(), "s"}), "<&\"'>");
    EXPECT_TRUE(Flag(UserEnvId::getEnvironmentVariable, {Me(), "b"}));
    EXPECT_TRUE(WritesNil(UserEnvId::getEnvironmentVariable, {Me(), "stale"}));

    // One variable saved and loaded by itself.
    Call(UserEnvId::setEnvironmentVariable, {Me(), "n", 3.0f});
    EXPECT_TRUE(Flag(UserEnvId::saveEnvironmentVariable, {Me(), "n"}));
    Call(UserEnvId::setEnvironmentVariable, {Me(), "n", 4.0f});
    EXPECT_TRUE(Flag(UserEnvId::loadEnvironmentVariable, {Me(), "n"}));
    EXPECT_EQ(Number(UserEnvId::getEnvironmentVariable, {Me(), "n"}), 3.0f);
    EXPECT_FALSE(Flag(UserEnvId::loadEnvironmentVariable, {Far(), "n"}));

    // A busy storage refuses the load, though the name has changed.
    FileUtils::SetPersistentPoolBusy(true);
    EXPECT_FALSE(Flag(UserEnvId::loadEnvironment, {Me(), "Slot2"}));
    FileUtils::SetPersistentPoolBusy(false);
    // The name keeps the value passed to the refused load, so a false result does not mean that
    // nothing changed. The status is back at 0, with no load left pending.
    EXPECT_EQ(Text(UserEnvId::getEnvironmentName, {Me()}), "Slot2");
    EXPECT_EQ(Number(UserEnvId::getEnvironmentStatus, {Me()}), 0.0f);
    EXPECT_FALSE(Flag(UserEnvId::loadEnvironment, {Far(), "Slot1"}));
}

} // namespace AINativeAPI_UserEnvironmentTests
