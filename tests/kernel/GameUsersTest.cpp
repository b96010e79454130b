#include "GameTestSupport.h"
#include "WaitFor.h"

#include "devices/CaptureTestSource.h"

#include "devices/SNDDevice.h"
#include "foundation/Array.h"
#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "scene/Scene.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest::GameUsersTests {

namespace {

constexpr uint32_t kAuto = Game::kRuntimeObjectIDFlag;

using Steps = std::vector<std::string>;

// The user events among the recorded steps.
Steps Events(Steps const &steps)
{
    Steps events;
    for (std::string const &step : steps)
        if (step.rfind("send ", 0) == 0 || step.rfind("post ", 0) == 0)
            events.push_back(step);
    return events;
}

using GameUsers = GameFixture;

} // namespace

TEST_F(GameUsers, FreeIDsAreSearchedDownFromTheUserCount)
{
    struct Case
    {
        std::vector<uint32_t> users;
        uint32_t expected;
    };
    Case const cases[] = {{{}, 0}, {{0, 1, 2}, 3}, {{0, 2}, 1}, {{1}, 0}, {{5, 6}, 2}};
    for (Case const &c : cases) {
        game->DestroyAllPlayers();
        for (uint32_t id : c.users)
            ASSERT_NE(game->CreatePlayer(id, kAuto, kAuto), nullptr);
        GamePlayer *player = game->CreatePlayer(Game::kAnyPlayerID, kAuto, kAuto);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->GetID(), c.expected);
    }
    // An existing ID gives the existing user.
    EXPECT_EQ(game->CreatePlayer(5, kAuto, kAuto), game->GetPlayer(5));
}

TEST_F(GameUsers, TheDefaultUserGetsItsModelsAndRemoteUsersGetNothing)
{
    ObjectModel *body = nullptr;
    ObjectModel *eye = nullptr;
    ASSERT_NE(Memory::New(body, String("Body")), nullptr);
    ASSERT_NE(Memory::New(eye, String("Eye"), uint32_t(Object::kTypeCamera)), nullptr);
    game->SetDefaultPlayerMainObjectModel(body);
    game->SetDefaultPlayerMainCameraModel(eye);
    body->Release();
    eye->Release();

    ASSERT_TRUE(game->Run());
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    ASSERT_NE(user->GetMainObject(), nullptr);
    ASSERT_NE(user->GetMainCamera(), nullptr);
    EXPECT_EQ(user->GetMainObject()->GetID(), 0x80000008u);
    EXPECT_EQ(user->GetMainCamera()->GetID(), 0x80000009u);
    EXPECT_EQ(user->GetActiveCamera(), user->GetMainCamera());
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);
    EXPECT_EQ(CountLines('M', 6, "Created player 0"), 1);

    GamePlayer *remote = game->CreatePlayer(7, kAuto, kAuto);
    EXPECT_EQ(remote->GetMainObject(), nullptr);
    EXPECT_EQ(remote->GetMainCamera(), nullptr);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 2u);

    // Destroying the user destroys its objects.
    game->DestroyPlayer(0);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 0u);
    EXPECT_EQ(CountLines('M', 6, "Destroyed player 0"), 1);
}

TEST_F(GameUsers, ChangingIDsKeepsTheCurrentUser)
{
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    game->CreatePlayer(4, kAuto, kAuto)->SetLocal(false);
    TakeSteps();

    EXPECT_TRUE(game->SetPlayerID(0, 9));
    EXPECT_EQ(game->GetCurrentPlayer(), user);
    EXPECT_EQ(user->GetID(), 9u);
    EXPECT_EQ(game->GetDefaultPlayerID(), 9u);
    EXPECT_EQ(CountLines('M', 6, "Changed user ID from 0 to 9"), 1);
    EXPECT_EQ(Events(TakeSteps()), (Steps{"send onUserIDChange to 9 0 9"}));

    // A taken ID is refused before anything changes.
    EXPECT_FALSE(game->SetPlayerID(9, 4));
    EXPECT_EQ(game->GetCurrentPlayer(), user);
    EXPECT_EQ(game->GetDefaultPlayerID(), 9u);
    EXPECT_FALSE(game->SetDefaultPlayerID(4));
    EXPECT_EQ(game->GetCurrentPlayer(), user);

    EXPECT_TRUE(game->SetDefaultPlayerID(2));
    EXPECT_EQ(game->GetCurrentPlayer(), user);
    EXPECT_EQ(user->GetID(), 2u);
    EXPECT_EQ(CountLines('M', 6, "Changed default user ID from 0x00000009 to 0x00000002"), 1);
}

TEST_F(GameUsers, SessionEventsReachLocalUsersOncePerChange)
{
    game->Run();
    game->RunOneFrame();
    game->CreatePlayer(3, kAuto, kAuto)->SetLocal(false);
    game->CreatePlayer(4, kAuto, kAuto)->SetLocal(false);
    game->DestroyPlayer(4); // never announced: no leave event
    TakeSteps();
    game->RunOneFrame();
    EXPECT_EQ(Events(TakeSteps()), (Steps{"send onUserEnterSession to 0 3"}));
    game->DestroyPlayer(3);
    game->RunOneFrame();
    EXPECT_EQ(Events(TakeSteps()), (Steps{"send onUserLeaveSession to 0 3"}));
    game->RunOneFrame();
    EXPECT_TRUE(Events(TakeSteps()).empty());
}

TEST_F(GameUsers, TwoLocalUsersInOneSceneHearOfEachOtherOnce)
{
    game->Run();
    GamePlayer *first = game->GetCurrentPlayer();
    GamePlayer *second = game->CreatePlayer(1, kAuto, kAuto);
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Track")), nullptr);
    // The second frame announces the users to each other.
    game->RunOneFrame();
    game->RunOneFrame();
    EXPECT_EQ(Events(TakeSteps()),
              (Steps{"send onUserEnterSession to 0 1", "send onUserEnterSession to 1 0"}));

    first->SetScene(scene);
    second->SetScene(scene);
    EXPECT_EQ(Events(TakeSteps()), (Steps{"post onUserEnterScene to 0 1"}));
    EXPECT_EQ(scene->GetPlayerCount(), 2u);
    game->RunOneFrame();
    game->RunOneFrame();
    EXPECT_TRUE(Events(TakeSteps()).empty());

    // Leaving: the one left behind hears it once, in the next frame.
    second->SetScene(nullptr);
    game->RunOneFrame();
    EXPECT_EQ(Events(TakeSteps()), (Steps{"send onUserLeaveScene to 0 1"}));
    game->RunOneFrame();
    EXPECT_TRUE(Events(TakeSteps()).empty());
    EXPECT_EQ(scene->GetPlayerCount(), 1u);
    // The scene stays active while a local user is in it.
    first->SetScene(nullptr);
    scene->Release();
}

TEST_F(GameUsers, LocalUsersAreSortedForRendering)
{
    game->Run();
    GamePlayer *a = game->GetCurrentPlayer();
    GamePlayer *b = game->CreatePlayer(1, kAuto, kAuto);
    GamePlayer *c = game->CreatePlayer(2, kAuto, kAuto);
    b->SetRenderPriority(200);
    c->SetDisplay(1);
    ASSERT_EQ(game->GetLocalPlayerCount(), 3u);
    EXPECT_EQ(game->GetLocalPlayerSortedByRenderPriorityAt(0), b);
    EXPECT_EQ(game->GetLocalPlayerSortedByRenderPriorityAt(1), a);
    EXPECT_EQ(game->GetLocalPlayerSortedByRenderPriorityAt(2), c);
    b->SetLocal(false);
    EXPECT_EQ(game->GetLocalPlayerCount(), 2u);
    EXPECT_EQ(b->GetViewport(), nullptr);
}

TEST_F(GameUsers, CamerasAndScenes)
{
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    Object *thing = game->CreateRuntimeObject(nullptr, kAuto);
    user->SetMainCamera(thing);
    EXPECT_EQ(user->GetMainCamera(), nullptr);
    user->SetActiveCamera(thing);
    EXPECT_EQ(user->GetActiveCamera(), nullptr);

    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Track")), nullptr);
    Array<String> names;
    Scene *next = nullptr;
    ASSERT_NE(Memory::New(next, String("Next")), nullptr);
    user->SetScene(scene);
    EXPECT_FALSE(user->StartScenePreloading(scene, names, 0));
    EXPECT_TRUE(user->StartScenePreloading(next, names, 0));
    EXPECT_EQ(user->GetScenePreloadingStatus(), 0.0f);
    // Setting the current scene again only forgets the preloading scene.
    user->SetScene(scene);
    EXPECT_EQ(user->GetPreloadingScene(), nullptr);
    EXPECT_EQ(user->GetScenePreloadingStatus(), -1.0f);
    user->SetScene(nullptr);
    scene->Release();
    next->Release();
}

TEST_F(GameUsers, EnvironmentCallbacks)
{
    struct Calls
    {
        std::vector<std::string> names;
        bool answer = true;
    } calls;
    auto record = [](GamePlayer *, String const &name, void *owner) {
        Calls *c = static_cast<Calls *>(owner);
        c->names.push_back(name.GetBuffer());
        return c->answer;
    };
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    // Without callbacks nothing changes.
    EXPECT_FALSE(user->SaveEnvironment(false));
    EXPECT_EQ(user->GetEnvironmentLastSaveResult(), 0);

    game->SetPlayerEnvironmentSaveCallback(record, &calls);
    game->SetPlayerEnvironmentLoadCallback(record, &calls);
    game->SetPlayerEnvironmentDeleteCallback(record, &calls);
    EXPECT_TRUE(user->SaveEnvironment(false));
    EXPECT_EQ(user->GetEnvironmentLastSaveResult(), 1);
    EXPECT_EQ(user->GetEnvironmentStatus(), 0u);
    EXPECT_TRUE(user->LoadEnvironment("Slot2"));
    EXPECT_EQ(user->GetEnvironmentLastLoadResult(), 1);
    calls.answer = false;
    EXPECT_FALSE(user->DeleteEnvironment("Slot3"));
    EXPECT_EQ(user->GetEnvironmentLastDeleteResult(), -1);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"Default", "Slot2", "Slot3"}));

    EXPECT_FALSE(user->SaveEnvironmentVariable("score"));
    game->SetPlayerEnvironmentVariableSaveCallback(
        [](GamePlayer *, String const &, String const &variable, void *) { return variable == "score"; },
        nullptr);
    EXPECT_TRUE(user->SaveEnvironmentVariable("score"));
}

// A script sets n variables by names in a scattered order (name i is
// "v" and i in five digits, set at step k for i = 7919k mod n) and then
// removes them in another (i = 6007k mod n). A name goes into a block of
// at most 128 entries, moving at most 127 of them; a full block splits,
// moving 64, and the lists of blocks (at most n/64 + 1) take one more each.
// Under 160 entries moved a name at these sizes, and the same for a
// removal, which moves at most one block's entries and joins two blocks of
// 64 or fewer. One sorted array moves a quarter of the names for each, on
// average, in each of its two arrays: n * n / 4 in all.
TEST_F(GameUsers, EnvironmentVariablesSetAndRemovedInAnyOrderMoveOneBlockEach)
{
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    auto name = [](uint32_t i) {
        String text;
        text.Format("v%05u", i);
        return text;
    };
    for (uint32_t n : {4000u, 16000u}) {
        SCOPED_TRACE(n);
        user->RemoveAllEnvironmentVariables();
        uint64_t before = ArrayWork::Get();
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t const i = uint32_t(uint64_t(k) * 7919 % n);
            AIVariable value;
            value.SetNumberValue(float(i));
            ASSERT_NE(user->SetEnvironmentVariable(name(i), value), nullptr);
        }
        EXPECT_LE(ArrayWork::Get() - before, 160u * n);
        ASSERT_EQ(user->GetEnvironmentVariableCount(), n);
        for (uint32_t i = 0; i < n; i += 997) {
            EXPECT_EQ(user->GetEnvironmentVariableNameAt(i), name(i));
            EXPECT_EQ(user->GetEnvironmentVariableAt(i)->GetNumberValue(), float(i));
        }
        before = ArrayWork::Get();
        for (uint32_t k = 0; k < n; ++k)
            ASSERT_TRUE(user->RemoveEnvironmentVariable(name(uint32_t(uint64_t(k) * 6007 % n))));
        EXPECT_LE(ArrayWork::Get() - before, 160u * n);
        EXPECT_EQ(user->GetEnvironmentVariableCount(), 0u);
    }
}

// The lists of names or users a game file or a script fills: each entry is
// held once, in the order first added, and adding, asking for and removing
// one looks at a few entries whatever the list holds. A walk of the list
// looks at n(n-1)/2 for the first adds, n(n+1)/2 for the repeated adds,
// n(n+1)/2 for the asks and (n + n/2 + 1)(n/2)/2 for removing the later half
// from the back: 1,875,750 at n = 1,000 and 30,003,000 at n = 4,000.
TEST_F(GameUsers, NamedListsLookAtAFewEntriesForEachAddAskAndRemoval)
{
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    auto name = [](uint32_t i) {
        String text;
        text.Format("r%05u", i);
        return text;
    };
    struct List
    {
        char const *pWhat;
        std::function<void(uint32_t)> add;
        std::function<bool(uint32_t)> has;
        std::function<void(uint32_t)> remove;
        std::function<uint32_t()> count;
        // The entry at a position, as the number it was made from.
        std::function<uint32_t(uint32_t)> at;
    };
    auto number = [](String const &text) {
        return uint32_t(std::stoul(std::string(text.GetBuffer()).substr(1)));
    };
    std::vector<List> const lists = {
        {"resources",
         [&](uint32_t i) { game->AddAdditionalResourceReference(Resource::kTypeTexture, name(i)); },
         [&](uint32_t i) {
             return game->HasAdditionalResourceReference(Resource::kTypeTexture, name(i), false);
         },
         [&](uint32_t i) { game->RemoveAdditionalResourceReference(Resource::kTypeTexture, name(i)); },
         [&] { return game->GetAdditionalResourceReferenceCount(); },
         [&](uint32_t i) { return number(game->GetAdditionalResourceReferenceNameAt(i)); }},
        {"models", [&](uint32_t i) { game->AddAdditionalObjectModelReference(name(i)); },
         [&](uint32_t i) { return game->HasAdditionalObjectModelReference(name(i)); },
         [&](uint32_t i) { game->RemoveAdditionalObjectModelReference(name(i)); },
         [&] { return game->GetAdditionalObjectModelReferenceCount(); },
         [&](uint32_t i) { return number(game->GetAdditionalObjectModelReferenceNameAt(i)); }},
        {"plug-ins", [&](uint32_t i) { game->AddNativePluginReference(name(i)); },
         [&](uint32_t i) { return game->HasNativePluginReference(name(i)); },
         [&](uint32_t i) { game->RemoveNativePluginReference(name(i)); },
         [&] { return game->GetNativePluginReferenceCount(); },
         [&](uint32_t i) { return number(game->GetNativePluginReferenceNameAt(i)); }},
        {"voice", [&](uint32_t i) { ASSERT_TRUE(user->AddUserToSoundDiffusionList(i * 3 + 1)); },
         [&](uint32_t i) { return user->IsUserInSoundDiffusionList(i * 3 + 1); },
         [&](uint32_t i) { user->RemoveUserFromSoundDiffusionList(i * 3 + 1); },
         [&] { return user->GetSoundDiffusionListUserCount(); },
         [&](uint32_t i) { return (user->GetSoundDiffusionListUserIDAt(i) - 1) / 3; }},
    };
    for (List const &list : lists) {
        for (uint32_t n : {1000u, 4000u}) {
            SCOPED_TRACE(std::string(list.pWhat) + " " + std::to_string(n));
            uint64_t const before = ArrayWork::Get();
            for (uint32_t round = 0; round < 2; ++round)
                for (uint32_t i = 0; i < n; ++i)
                    list.add(i);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_TRUE(list.has(i));
            for (uint32_t i = n; i-- > n / 2;)
                list.remove(i);
            EXPECT_LE(ArrayWork::Get() - before, 16u * n);
            ASSERT_EQ(list.count(), n / 2);
            for (uint32_t i = 0; i < n / 2; ++i)
                ASSERT_EQ(list.at(i), i);
            EXPECT_FALSE(list.has(n / 2));
            for (uint32_t i = 0; i < n / 2; ++i)
                list.remove(i);
            EXPECT_EQ(list.count(), 0u);
        }
    }
}

// The user models a game file lists are held once each. Adding n twice
// walked the list for each: 0 + 1 + ... + (n - 1) looks for the first
// round and 1 + 2 + ... + n for the second, n * n in all (1,000,000 and
// 16,000,000 here). Each add, swap and removal now looks at a few entries.
TEST_F(GameUsers, DefaultUserModelsAreHeldOnceWithoutAWalkEach)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        std::vector<AIModel *> models(n, nullptr);
        for (AIModel *&model : models)
            ASSERT_NE(Memory::New(model), nullptr);
        uint64_t const before = ArrayWork::Get();
        for (uint32_t round = 0; round < 2; ++round)
            for (uint32_t i = 0; i < n; ++i)
                EXPECT_EQ(game->AddDefaultPlayerAIModel(models[i]), round == 0) << i;
        // The first and last change places; each is still held once.
        game->SwapDefaultPlayerAIModels(0, n - 1);
        EXPECT_FALSE(game->AddDefaultPlayerAIModel(models[0]));
        EXPECT_FALSE(game->AddDefaultPlayerAIModel(models[n - 1]));
        for (uint32_t i = 0; i < n / 2; ++i)
            game->RemoveDefaultPlayerAIModelAt(game->GetDefaultPlayerAIModelCount() - 1);
        EXPECT_LE(ArrayWork::Get() - before, 16u * n);
        // models[n - 1], then models[1] ... models[n / 2 - 1]; models[0] went
        // from the back and can be added again, at the end.
        ASSERT_EQ(game->GetDefaultPlayerAIModelCount(), n / 2);
        EXPECT_EQ(game->GetDefaultPlayerAIModelAt(0), models[n - 1]);
        for (uint32_t i = 1; i < n / 2; ++i)
            ASSERT_EQ(game->GetDefaultPlayerAIModelAt(i), models[i]) << i;
        EXPECT_TRUE(game->AddDefaultPlayerAIModel(models[0]));
        EXPECT_EQ(game->GetDefaultPlayerAIModelAt(n / 2), models[0]);
        game->RemoveAllDefaultPlayerAIModels();
        EXPECT_EQ(game->GetDefaultPlayerAIModelCount(), 0u);
        for (AIModel *model : models)
            model->Release();
    }
}

// Removal by position keeps the order of the rest, and what is removed is
// no longer found while the rest still is.
TEST_F(GameUsers, ReferencesRemovedByPositionKeepTheOrderOfTheRest)
{
    for (char const *name : {"a", "b", "c", "d", "e"}) {
        game->AddAdditionalResourceReference(Resource::kTypeMesh, name);
        game->AddAdditionalObjectModelReference(name);
    }
    for (uint32_t at : {3u, 0u, 1u, 7u}) {
        game->RemoveAdditionalResourceReferenceAt(at);
        game->RemoveAdditionalObjectModelReferenceAt(at);
    }
    // a b c d e, less d, less a, less c: b e; position 7 is past the end.
    ASSERT_EQ(game->GetAdditionalResourceReferenceCount(), 2u);
    ASSERT_EQ(game->GetAdditionalObjectModelReferenceCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(game->GetAdditionalResourceReferenceNameAt(i).GetBuffer(), i == 0 ? "b" : "e");
        EXPECT_STREQ(game->GetAdditionalObjectModelReferenceNameAt(i).GetBuffer(), i == 0 ? "b" : "e");
    }
    for (char const *name : {"a", "b", "c", "d", "e"}) {
        bool const kept = name[0] == 'b' || name[0] == 'e';
        EXPECT_EQ(game->HasAdditionalResourceReference(Resource::kTypeMesh, name, false), kept) << name;
        EXPECT_EQ(game->HasAdditionalObjectModelReference(name), kept) << name;
    }
    game->AddAdditionalResourceReference(Resource::kTypeMesh, "a");
    EXPECT_STREQ(game->GetAdditionalResourceReferenceNameAt(2).GetBuffer(), "a");
}

// Storage that answers later: each operation is pending under its own
// status until the storage is idle again, and then takes the storage's
// result (-1 for none).
TEST_F(GameUsers, EnvironmentOperationsWaitForBusyStorage)
{
    struct Case
    {
        char const *what;
        uint32_t pending;
        int storageResult;
        int32_t expected;
    };
    Case const cases[] = {
        {"save", GamePlayer::kEnvironmentSavePending, 0, -1},
        {"load", GamePlayer::kEnvironmentLoadPending, 7, 7},
        {"delete", GamePlayer::kEnvironmentDeletePending, -3, -3},
    };
    auto startsBusy = [](GamePlayer *, String const &, void *) {
        FileUtils::SetPersistentPoolBusy(true);
        return true;
    };
    game->SetPlayerEnvironmentSaveCallback(startsBusy, nullptr);
    game->SetPlayerEnvironmentLoadCallback(startsBusy, nullptr);
    game->SetPlayerEnvironmentDeleteCallback(startsBusy, nullptr);
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        bool started = c.pending == GamePlayer::kEnvironmentSavePending   ? user->SaveEnvironment(false)
                       : c.pending == GamePlayer::kEnvironmentLoadPending ? user->LoadEnvironment("Slot")
                                                                          : user->DeleteEnvironment("Slot");
        ASSERT_TRUE(started);
        auto result = [&] {
            return c.pending == GamePlayer::kEnvironmentSavePending ? user->GetEnvironmentLastSaveResult()
                   : c.pending == GamePlayer::kEnvironmentLoadPending
                       ? user->GetEnvironmentLastLoadResult()
                       : user->GetEnvironmentLastDeleteResult();
        };
        EXPECT_EQ(user->GetEnvironmentStatus(), c.pending);
        EXPECT_EQ(result(), 0);
        // Busy storage takes no other operation, and the status waits.
        EXPECT_FALSE(user->SaveEnvironment(false));
        user->UpdateEnvironmentStatus();
        EXPECT_EQ(user->GetEnvironmentStatus(), c.pending);

        FileUtils::SetPersistentPoolLastOperationResult(c.storageResult);
        FileUtils::SetPersistentPoolBusy(false);
        user->UpdateEnvironmentStatus();
        EXPECT_EQ(user->GetEnvironmentStatus(), GamePlayer::kEnvironmentIdle);
        EXPECT_EQ(result(), c.expected);
    }
}

// A user destroyed while its environment is being saved waits for the
// storage, but not forever.
TEST_F(GameUsers, DestroyingAUserWaitsForItsPendingSaveBoundedly)
{
    game->SetPlayerEnvironmentSaveCallback(
        [](GamePlayer *, String const &, void *) {
            FileUtils::SetPersistentPoolBusy(true);
            return true;
        },
        nullptr);
    for (bool storageStuck : {false, true}) {
        SCOPED_TRACE(storageStuck ? "stuck storage" : "storage done");
        Lines().clear();
        GamePlayer *user = game->CreatePlayer(5, kAuto, kAuto);
        ASSERT_TRUE(user->SaveEnvironment(false));
        ASSERT_EQ(user->GetEnvironmentStatus(), GamePlayer::kEnvironmentSavePending);
        FileUtils::SetPersistentPoolBusy(storageStuck);
        game->DestroyPlayer(5);
        EXPECT_EQ(game->GetPlayer(5), nullptr);
        EXPECT_EQ(CountLines('W', 6, "Gave up waiting for the environment of user 5"), storageStuck ? 1 : 0);
        FileUtils::SetPersistentPoolBusy(false);
    }
}

namespace {

// Hands the device one captured block at its next update.
using CaptureBackend = vantile::test::CaptureTestSource;

} // namespace

// Voice capture: what the sound device captured into its stream since the
// last call, with its format, and then nothing until more is captured.
TEST_F(GameUsers, TheCaptureStreamIsFlushedOnceWithItsFormat)
{
    game->Run();
    GamePlayer *user = game->GetCurrentPlayer();
    SNDDevice *sound = kernel->GetSNDDevice();
    Buffer out;
    out.AddData(2, "hd");
    unsigned char channels = 9;
    unsigned short frequency = 9;
    // Not recording: nothing, and the output is left alone.
    EXPECT_FALSE(user->FlushSoundDiffusionCaptureStream(out, channels, frequency));
    CaptureBackend backend;
    ASSERT_TRUE(sound->UseAudioBackend(&backend, SNDDevice::kDriverNULL));
    ASSERT_TRUE(sound->Init());
    ASSERT_TRUE(sound->StartRecordingAsStream());
    EXPECT_FALSE(user->FlushSoundDiffusionCaptureStream(out, channels, frequency));
    EXPECT_EQ(channels, 9);

    // 3000 captured bytes: the converter thread encodes the first 2048 of
    // them (1024 samples) into an ADPCM piece: a block header, 256 data
    // bytes, a second header and 256 more.
    backend.Capture(sound, std::string(2000, '\x10'));
    backend.Capture(sound, std::string(1000, '\x10'));
    ASSERT_TRUE(TestSupport::WaitFor(
        [&] { return user->FlushSoundDiffusionCaptureStream(out, channels, frequency); }));
    ASSERT_EQ(out.GetDataSize(), 2u + 520u);
    EXPECT_EQ(std::string(reinterpret_cast<char const *>(out.GetData()), 3), "hd\x55");
    EXPECT_EQ(out.GetData()[2 + 260], 0x55);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(frequency, SNDDevice::kDefaultCaptureFrequency);
    EXPECT_FALSE(user->FlushSoundDiffusionCaptureStream(out, channels, frequency));
    EXPECT_EQ(out.GetDataSize(), 522u);

    sound->StopRecording();
    backend.Capture(sound, "\x07");
    EXPECT_FALSE(user->FlushSoundDiffusionCaptureStream(out, channels, frequency));
    sound->Shutdown();
    sound->SetDriver(SNDDevice::kDriverOpenAL);
}

} // namespace Tovarin::EngineCore::KernelTest::GameUsersTests

namespace Tovarin::EngineCore::KernelTest::GameUsersTests {

TEST_F(GameUsers, TheDefaultUserStartsWithTheInitialEnvironment)
{
    AIVariable score;
    score.SetNumberValue(12.0f);
    ASSERT_NE(game->SetPlayerInitialEnvironmentVariable("score", score), nullptr);
    AIVariable *name = game->AddPlayerInitialEnvironmentVariable("name");
    ASSERT_NE(name, nullptr);
    name->SetStringValue("Ada");
    EXPECT_EQ(game->AddPlayerInitialEnvironmentVariable("name"), name);
    EXPECT_EQ(game->GetPlayerInitialEnvironmentVariableCount(), 2u);

    ASSERT_TRUE(game->Run());
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_EQ(user->GetEnvironmentVariableCount(), 2u);
    EXPECT_EQ(user->GetEnvironmentVariable("score")->GetNumberValue(), 12.0f);
    EXPECT_STREQ(user->GetEnvironmentVariable("name")->GetStringValue()->GetBuffer(), "Ada");
    EXPECT_EQ(user->GetEnvironmentVariableStatus("unknown"), 1u);
    user->SetEnvironmentVariableStatus("score", 0x12345);
    EXPECT_EQ(user->GetEnvironmentVariableStatus("score"), 0x2345u);

    // A remote user starts empty.
    EXPECT_EQ(game->CreatePlayer(3, kAuto, kAuto)->GetEnvironmentVariableCount(), 0u);
}

} // namespace Tovarin::EngineCore::KernelTest::GameUsersTests
