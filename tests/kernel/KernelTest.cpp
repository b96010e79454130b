/*
 * These tests take the kernel through its life cycle: start, frames, shutdown and start again,
 * with pending loads, running games, held references and failing allocations along the way. The
 * fixture hands each test a started kernel; a test that shuts it down starts it again before it
 * ends. Creation and destruction of services are followed through a trace callback that appends to
 * a static list. The remaining tests cover state that the kernel keeps between calls, such as pack
 * names, data profiles and work paths, and most check that a shutdown clears it.
 */
#include "KernelTestSupport.h"

#include "files/ResourceFactory.h"
#include "files/ResourceKind.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXFont.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "scene/SceneDynamicsManager.h"
#include "script/AIModel.h"
#include "script/Script.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Tovarin::EngineCore::KernelTest {
namespace {

// The trace callback is a plain function, so the list it fills has to be reachable without a test
// object. It outlives each test, and a test clears it before recording.
std::vector<std::string> &Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Writes one entry for each service event: "+" and the name when it is created, "-" and the name
// when it is destroyed.
void RecordService(char const *service, bool created, void *)
{
    Trace().push_back(std::string(created ? "+" : "-") + service);
}

using KernelLifeCycle = KernelFixture;

// A movie whose data never arrives, and one whose data arrives on the
// third look.
class StalledMovie : public ResourceKind<StalledMovie, Resource::kTypeMovie>
{
public:
    static constexpr char const *kClassName = "StalledMovie";
    // Each call counts as one look. With iLooksNeeded at 3 the first two looks return false and
    // the third returns true.
    bool FinishLoading() override { return ++iLooks >= iLooksNeeded; }
    uint32_t iLooks = 0;
    // The default is the largest 32-bit value, which no wait in these tests gets near, so such a
    // movie stays pending until it is cancelled.
    uint32_t iLooksNeeded = 0xFFFFFFFF;
};

// Shutdown goes on looking at pending loads for up to 5 seconds. A load that completes in that
// time is let go normally; what is left is cancelled and reported in one warning.
TEST_F(KernelLifeCycle, ShutdownWaitsForPendingLoadsThenCancelsThem)
{
    StalledMovie *late = nullptr;
    StalledMovie *stalled = nullptr;
    ASSERT_TRUE(StalledMovie::Create(&late) && StalledMovie::Create(&stalled));
    late->iLooksNeeded = 3;
    ResourceFactory *factory = kernel->GetResourceFactory();
    factory->AddLoadPendingResource(late);
    factory->AddLoadPendingResource(stalled);
    stalled->Release(); // only the pending list holds it now

    // A steady clock is used because it does not jump when the system time is set.
    auto const start = std::chrono::steady_clock::now();
    kernel->Shutdown();
    auto const waited = std::chrono::steady_clock::now() - start;
    // The stalled movie never finishes, so the full 5 seconds have to pass. The upper limit is
    // wide enough for a slow machine and still catches a wait that goes on far too long.
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_EQ(late->iLooks, 3u); // finished while the kernel waited
    // Only the test's own reference is left, so the pending list has given up the one it held.
    EXPECT_EQ(late->GetRefCount(), 1u);
    EXPECT_EQ(CountLines('W', 1, "Shutdown: cancelled 1 resource load(s) still pending after 5 s"), 1);
    late->Release();
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

TEST_F(KernelLifeCycle, ServicesAreCreatedAndDestroyedInTheirOrder)
{
    // The kernel started by the fixture is shut down first, so that the trace begins with the
    // first service of a fresh start.
    kernel->Shutdown();
    Trace().clear();
    // The callback is set while the kernel is down and has to stay in place through both Init and
    // Shutdown for the trace to be complete.
    kernel->SetServiceTraceCallback(RecordService, nullptr);
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    ASSERT_NE(kernel->GetGFXDevice(), nullptr);
    kernel->GetMainRenderer(); // the device is closed: no renderer is made
    kernel->Shutdown();
    kernel->SetServiceTraceCallback(nullptr, nullptr);

    // Destruction is not the reverse of creation. The game factory is made seventh and goes first,
    // while the dynamics library is made first and goes last. A change to either order in the
    // kernel has to be matched here.
    std::vector<std::string> const expected = {
        "+dynamics library",    "+main timer",          "+object factory",       "+object model factory",
        "+resource factory",    "+scene factory",       "+game factory",         "+graphics device",
        "+input device",        "+sound device",        "+movie player",         "+video device",
        "+particle updater",    "+ocean updater",       "+script API",           "+native API",
        "+file manager",        "+location manager",    "+localisation tables",  "+network information",
        "-game factory",        "-main timer",          "-object model factory", "-scene factory",
        "-object factory",      "-resource factory",    "-script API",           "-native API",
        "-network information", "-localisation tables", "-file manager",         "-location manager",
        "-ocean updater",       "-particle updater",    "-video device",         "-movie player",
        "-input device",        "-sound device",        "-graphics device",      "-dynamics library"};
    EXPECT_EQ(Trace(), expected);
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

TEST_F(KernelLifeCycle, ShutdownReleasesTheFontRasteriserWhenFontsMadeIt)
{
    // Asking for the library is what creates it; a start of the kernel alone does not, as the
    // second shutdown below shows.
    ASSERT_NE(GFXFont::GetRasteriserLibrary(), nullptr);
    Trace().clear();
    kernel->SetServiceTraceCallback(RecordService, nullptr);
    kernel->Shutdown();
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    kernel->Shutdown(); // no fonts this time: nothing to release
    kernel->SetServiceTraceCallback(nullptr, nullptr);
    EXPECT_FALSE(GFXFont::HasRasteriserLibrary());
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "-font rasteriser"), 1);
    // The index is that of the entry just before the font rasteriser, so the library has to go
    // directly after the last of the regular services.
    EXPECT_EQ(Trace()[std::find(Trace().begin(), Trace().end(), "-font rasteriser") - Trace().begin() - 1],
              "-dynamics library");
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

TEST_F(KernelLifeCycle, InitLogsMemoryAndRegistersTheTenCategories)
{
    int found = 0;
    for (LogLine const &line : Lines()) {
        int memory = -1;
        void *thread = nullptr;
        char end = 0;
        // The line must give all three values: the memory used, the thread ID and the character
        // right after it. That character has to be the closing bracket, which shows that the
        // thread ID was read to its end.
        if (line.level == 'M' && line.category == 1 &&
            sscanf(line.text.c_str(), "KVRKernel initialized (memory used: %d, main thread ID: %p%c", &memory,
                   &thread, &end) == 3 &&
            end == ')' && memory > 0 && thread != nullptr)
            ++found;
    }
    EXPECT_EQ(found, 1);

    // Index 0 is "None" and the ten categories follow as 1 to 10, so 11 is the first number that
    // must be unregistered.
    char const *const names[] = {"None", "Debug", "Rendering", "Load/Save", "Import", "Scripting",
                                 "Game", "Sound", "Export",    "Editor",    "Network"};
    for (int i = 0; i <= 10; ++i)
        EXPECT_STREQ(Log::GetCategoryName(i), names[i]) << i;
    EXPECT_FALSE(Log::IsCategoryRegistered(11));
    EXPECT_EQ(kernel->GetMode(), Kernel::kModeRuntime);
    EXPECT_EQ(kernel->GetClientType(), Kernel::kClientTypeStandalone);
    EXPECT_NE(kernel->GetMainThreadID(), 0u);
}

// A second Init returns true but keeps the running kernel as it is: the same game factory, the
// same mode although another is asked for, and no byte more allocated. A second Shutdown is
// harmless.
TEST_F(KernelLifeCycle, SecondInitAndSecondShutdownDoNothing)
{
    GameFactory *factory = kernel->GetGameFactory();
    uint32_t dynamicsCount = SceneDynamicsManager::GetInitCount();
    uint32_t bytes = Memory::GetAllocSize();
    EXPECT_TRUE(kernel->Init(Kernel::kModeAuthoring));
    EXPECT_EQ(kernel->GetGameFactory(), factory);
    EXPECT_EQ(kernel->GetMode(), Kernel::kModeRuntime);
    EXPECT_EQ(SceneDynamicsManager::GetInitCount(), dynamicsCount);
    EXPECT_EQ(Memory::GetAllocSize(), bytes);

    kernel->Shutdown();
    EXPECT_FALSE(kernel->IsInitialized());
    EXPECT_EQ(kernel->GetGameFactory(), nullptr);
    // The count drops by just one, so the second Init took no extra hold on the dynamics library
    // that would have to be given back.
    EXPECT_EQ(SceneDynamicsManager::GetInitCount(), dynamicsCount - 1);
    kernel->Shutdown();
    EXPECT_FALSE(kernel->RunOneFrame());
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

// Each allocation of the start-up fails in turn: Init either completes or
// reports the failure and leaves nothing behind (the leak checker sees it).
TEST_F(KernelLifeCycle, InitWithoutMemoryFailsCleanly)
{
    kernel->Shutdown();
    bool failedOnce = false;
    for (uint32_t after = 0; after < 200; ++after) {
        // Lets the given number of allocations pass and makes the next one fail, so each round
        // hits a later point of the start-up.
        Memory::FailAllocations(1, after);
        bool initialized = kernel->Init(Kernel::kModeRuntime);
        // Ends the failures before anything else runs; with a high number the failure may not have
        // been used up by Init.
        Memory::FailAllocations(0);
        EXPECT_EQ(kernel->IsInitialized(), initialized);
        if (initialized) {
            EXPECT_NE(kernel->GetNetworkInfos(), nullptr);
            kernel->Shutdown();
            // The loop goes on after a success, because Init may do without one allocation and
            // still fail on a later one.
            continue;
        }
        failedOnce = true;
        EXPECT_EQ(kernel->GetGameFactory(), nullptr);
        EXPECT_EQ(kernel->GetGFXDevice(), nullptr);
    }
    // Without this the test would also pass if no allocation had failed Init.
    EXPECT_TRUE(failedOnce);
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

// Only a running game is stepped: after two frames its counter is 2, while the paused game and the
// one never run stay at 0. Once a shutdown is requested, a frame returns false and steps nothing.
TEST_F(KernelLifeCycle, FramesStepRunningGamesOnlyAndStopAfterTheShutdownRequest)
{
    EXPECT_TRUE(kernel->RunOneFrame()); // no game

    GameFactory *factory = kernel->GetGameFactory();
    Game *running = factory->CreateEmptyGame();
    Game *paused = factory->CreateEmptyGame();
    Game *stopped = factory->CreateEmptyGame();
    ASSERT_TRUE(running && paused && stopped);
    running->Run();
    paused->Run();
    paused->Pause();

    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_TRUE(kernel->RunOneFrame());
    EXPECT_EQ(running->GetFrameCounter(), 2u);
    EXPECT_EQ(paused->GetFrameCounter(), 0u);
    EXPECT_EQ(stopped->GetFrameCounter(), 0u);
    // No game stays current between frames, and the frame took no reference.
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(running->GetRefCount(), 1u);

    kernel->SetWillShutdown();
    EXPECT_TRUE(kernel->WillShutdown());
    EXPECT_FALSE(kernel->RunOneFrame());
    // A game stopped while the engine shuts down keeps its state until it
    // is destroyed, and is stepped no more.
    EXPECT_TRUE(running->IsRunning());
    EXPECT_FALSE(kernel->RunOneFrame());
    EXPECT_EQ(running->GetFrameCounter(), 2u);

    // Shutdown destroys the listed games and clears the request.
    kernel->Shutdown();
    EXPECT_FALSE(kernel->WillShutdown());
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    EXPECT_EQ(kernel->GetGameFactory()->GetGameCount(), 0u);
}

TEST_F(KernelLifeCycle, CurrentGameHoldsOneReference)
{
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    kernel->SetCurrentGame(game);
    // Setting the game that is already current must not add a reference: one from creation and one
    // from the kernel make 2.
    kernel->SetCurrentGame(game);
    EXPECT_EQ(game->GetRefCount(), 2u);
    kernel->SetCurrentGame(nullptr);
    EXPECT_EQ(game->GetRefCount(), 1u);
    // This gives up the last reference, and the game leaves the factory's list as it is destroyed.
    game->Release();
    EXPECT_EQ(kernel->GetGameFactory()->GetGameCount(), 0u);
}

TEST_F(KernelLifeCycle, LastAIErrorHoldsReferencesUntilShutdown)
{
    Script *script = nullptr;
    AIModel *model = nullptr;
    ASSERT_TRUE(Script::Create(&script) && AIModel::Create(&model));
    kernel->SetLastAIErrorScriptLine(12);
    kernel->SetLastAIErrorScript(script);
    kernel->SetLastAIErrorModel(model);
    // Setting the same script again leaves its count at 2, one for the test and one for the
    // kernel.
    kernel->SetLastAIErrorScript(script);
    EXPECT_EQ(script->GetRefCount(), 2u);
    EXPECT_EQ(kernel->GetLastAIErrorModel(), model);
    kernel->Shutdown();
    // Shutdown gives back the kernel's references but not the test's, so both objects still exist
    // and are released below.
    EXPECT_EQ(script->GetRefCount(), 1u);
    EXPECT_EQ(model->GetRefCount(), 1u);
    EXPECT_EQ(kernel->GetLastAIErrorScriptLine(), 0u);
    EXPECT_EQ(kernel->GetLastAIErrorScript(), nullptr);
    script->Release();
    model->Release();
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

TEST_F(KernelLifeCycle, PackNamesAndDataProfiles)
{
    EXPECT_TRUE(kernel->GetPackName().IsEmpty());
    // Popping with no pack name on the stack must do nothing.
    kernel->PopPackName();
    kernel->PushPackName("A/");
    kernel->PushPackName("B/");
    EXPECT_STREQ(kernel->GetPackName().GetBuffer(), "B/");
    kernel->PopPackName();
    EXPECT_STREQ(kernel->GetPackName().GetBuffer(), "A/");

    kernel->SetStartupDataProfileName("low");
    // No current profile is set yet, so the startup profile is the one in force until the next
    // call replaces it.
    EXPECT_STREQ(kernel->GetDataProfileName().GetBuffer(), "low");
    kernel->SetCurrentDataProfileName("high");
    EXPECT_STREQ(kernel->GetDataProfileName().GetBuffer(), "high");
    // Without a callback the name itself serves as the UID; with the one set below, "low" becomes
    // "uid-low".
    EXPECT_STREQ(kernel->GetStartupDataProfileUID().GetBuffer(), "low");
    kernel->SetDataProfileGetUIDCallback([](String const &name) {
        String uid = "uid-";
        uid += name;
        return uid;
    });
    EXPECT_STREQ(kernel->GetCurrentDataProfileUID().GetBuffer(), "uid-high");
    EXPECT_STREQ(kernel->GetStartupDataProfileUID().GetBuffer(), "uid-low");
    kernel->SetDataProfileGetUIDCallback(nullptr);

    kernel->Shutdown();
    EXPECT_TRUE(kernel->GetPackName().IsEmpty());
    EXPECT_TRUE(kernel->GetDataProfileName().IsEmpty());
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

// Names written inside a pack lose that pack's prefix and nothing else.
TEST_F(KernelLifeCycle, StripPackNameRemovesOnlyTheTopPrefix)
{
    // With no pack name on the stack, a name is returned as it is.
    EXPECT_STREQ(kernel->StripPackName("Pack/Voices").GetBuffer(), "Pack/Voices");
    kernel->PushPackName("Pack/");
    struct Case
    {
        char const *name;
        char const *stored;
    };
    // The final slash is part of the prefix, so neither "Packed/Voices" nor "Pack" matches
    // "Pack/". The prefix is taken off once: "Pack/Sub/Voices" keeps "Sub/".
    Case const cases[] = {
        {"Pack/Voices", "Voices"},
        {"Pack/Sub/Voices", "Sub/Voices"},
        {"Other/Voices", "Other/Voices"},
        {"Packed/Voices", "Packed/Voices"},
        {"Voices", "Voices"},
        {"Pack", "Pack"},
    };
    for (Case const &c : cases)
        EXPECT_STREQ(kernel->StripPackName(c.name).GetBuffer(), c.stored) << c.name;
    kernel->PopPackName();
}

// A slash is added only to a path that is not empty and does not already end in a slash or
// backslash. An empty path stays empty, since a slash alone would name the root folder.
TEST_F(KernelLifeCycle, WorkPathGetsAFinalSlash)
{
    struct Case
    {
        char const *given;
        char const *stored;
    } const cases[] = {{"", ""}, {"data", "data/"}, {"data/", "data/"}, {"data\\", "data\\"}};
    for (Case const &c : cases) {
        kernel->SetWorkPath(c.given);
        EXPECT_STREQ(kernel->GetWorkPath().GetBuffer(), c.stored) << c.given;
    }
    kernel->SetAlternativeWorkPath("alt");
    EXPECT_TRUE(kernel->HasAlternativeWorkPath());
    // The alternative path is kept as given: "alt" gets no slash.
    EXPECT_STREQ(kernel->GetAlternativeWorkPath().GetBuffer(), "alt");
    kernel->Shutdown();
    EXPECT_TRUE(kernel->GetWorkPath().IsEmpty());
    EXPECT_FALSE(kernel->HasAlternativeWorkPath());
    ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
