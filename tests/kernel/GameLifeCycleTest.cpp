/*
 * Tests how a game starts, runs a frame, pauses, resumes, stops and restarts, and what its frame
 * timer reports. Several tests drive the fixture's game and compare the step names drained by
 * TakeSteps with an expected list, so a step in the wrong place fails just as a missing one does.
 * A recording plug-in and a sound back end that keeps its listener show what leaves the game. The
 * timer tests replace the engine's clock with a counter they advance by hand; it is installed
 * before the fixture's set-up and removed after its tear-down.
 */
#include "GameTestSupport.h"

#include "devices/SNDDevice.h"
#include "devices/sound/AudioBackend_NULL.h"
#include "devices/VIDDevice.h"
#include "foundation/Memory.h"
#include "foundation/Timer.h"
#include "kernel/GamePlayer.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "scene/Scene.h"
#include "script/plugin/KVRX.h"

#include <cmath>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using Steps = std::vector<std::string>;

// The frame of a game whose one local user is in no scene.
Steps const kFrameWithoutScene = {
    "frame timer",    "video capture",         "event frame begin", "pending messages",
    "hud input",      "flush messages",        "user ai",           "hud frame",
    "sound listener", "deferred destructions", "scene unloads",     "event frame end"};

// Takes the list by value, so the shared constant stays unchanged. Index 3 puts the new step
// between "event frame begin" and "pending messages"; reordering the constant means revisiting
// this offset.
Steps WithConnections(Steps frame)
{
    frame.insert(frame.begin() + 3, "connections");
    return frame;
}

// Counts the engine events it receives.
class RecordingPlugin : public KVRX::Plugin
{
public:
    explicit RecordingPlugin(unsigned int version) : iVersion(version) {}
    unsigned int GetSDKVersion() override { return iVersion; }
    void SetContentsDirectory(char const *) override {}
    KVRX::AIEngineAPI *GetAIEngineAPI() override { return nullptr; }
    unsigned int GetAIPackageCount() override { return 0; }
    KVRX::AIPackage *GetAIPackageAt(unsigned int) override { return nullptr; }
    void OnEngineEvent(unsigned int event, unsigned int, KVRX::AIVariable const *) override
    {
        // Keeps the event number and drops the arguments, so tests compare the order of events but
        // not their payload.
        aEvents.push_back(event);
    }

    unsigned int iVersion;
    std::vector<unsigned int> aEvents;
};

} // namespace

using GameLifeCycle = GameFixture;

TEST_F(GameLifeCycle, FrameStepRunsItsStepsInOrder)
{
    ASSERT_TRUE(game->Run());
    EXPECT_EQ(TakeSteps(), (Steps{"reset", "event game started"}));

    // The first frame after a reset skips the connection step.
    EXPECT_TRUE(game->RunOneFrame());
    // TakeSteps also empties the record, so this list holds the steps of this one frame and not
    // the earlier "reset".
    EXPECT_EQ(TakeSteps(), kFrameWithoutScene);
    EXPECT_TRUE(game->RunOneFrame());
    EXPECT_EQ(TakeSteps(), WithConnections(kFrameWithoutScene));
    EXPECT_EQ(game->GetFrameCounter(), 2u);
    // A finished frame leaves no current game behind and no extra reference to the game.
    EXPECT_EQ(kernel->GetCurrentGame(), nullptr);
    EXPECT_EQ(game->GetRefCount(), 1u);

    // A user in a scene also runs the scene's frame, between its AI and HUD.
    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Level")), nullptr);
    game->GetCurrentPlayer()->SetScene(scene);
    // Gives up the test's own reference. The next frame still runs the scene, so it depends on the
    // scene being held elsewhere after SetScene.
    scene->Release();
    game->RunOneFrame();
    Steps expected = WithConnections(kFrameWithoutScene);
    // With "connections" at index 3, "user ai" stands at 7 and "hud frame" at 8, so inserting at 8
    // places the scene's frame between them.
    expected.insert(expected.begin() + 8, "scene frame");
    EXPECT_EQ(TakeSteps(), expected);
}

TEST_F(GameLifeCycle, PluginsHearTheEngineEventsOfTheirInterfaceVersion)
{
    // The two versions differ by one. Both plug-ins get registered, but the older one is expected
    // to receive no events.
    RecordingPlugin current(0x01090009);
    RecordingPlugin old(0x01090008);
    // Statically linked plug-ins are registered when the game runs.
    ASSERT_TRUE(NativePluginRegistry::AddStaticallyLinkedPlugin(&current, "Current"));
    ASSERT_TRUE(NativePluginRegistry::AddStaticallyLinkedPlugin(&old, "Old"));
    ASSERT_TRUE(game->Run());
    // Emptying the static list after the run does not undo the registration in the game, as the
    // next two checks show.
    NativePluginRegistry::RemoveAllStaticallyLinkedPlugins();
    EXPECT_TRUE(game->IsNativePluginRegistered("Current"));
    EXPECT_EQ(game->GetRegisteredNativePlugin("Old"), &old);

    game->RunOneFrame();
    game->Pause();
    game->Resume();
    game->Stop();
    // The single frame accounts for the begin and end pair; pause, resume and stop add one event
    // each.
    EXPECT_EQ(current.aEvents,
              (std::vector<unsigned int>{Game::kEngineEventGameStarted, Game::kEngineEventFrameBegin,
                                         Game::kEngineEventFrameEnd, Game::kEngineEventPause,
                                         Game::kEngineEventResume, Game::kEngineEventGameStopping}));
    EXPECT_TRUE(old.aEvents.empty());
    // Stopping resets the game, which unregisters its plug-ins.
    EXPECT_FALSE(game->IsNativePluginRegistered("Current"));
}

TEST_F(GameLifeCycle, StateTable)
{
    // One row of the table: prepare brings a stopped game into the starting state, operation is
    // the call under test, and the remaining fields are the expected state and steps. A paused
    // game counts as not running, so running and paused are never both true here.
    struct Case
    {
        char const *name;
        void (*prepare)(Game *);
        void (*operation)(Game *);
        bool running;
        bool paused;
        Steps steps;
    };
    auto run = [](Game *g) { g->Run(); };
    auto runAndFrame = [](Game *g) {
        g->Run();
        g->RunOneFrame();
    };
    auto pause = [](Game *g) { g->Pause(); };
    // A pause is announced once a frame has run; before the first frame it changes the state
    // without any step. The message precedes the event on pause, and follows it on resume.
    // Stopping gives the same three steps whether the game was running or paused.
    Case const cases[] = {
        {"pause a stopped game", [](Game *) {}, pause, false, false, {}},
        {"stop a stopped game", [](Game *) {}, [](Game *g) { g->Stop(); }, false, false, {}},
        {"resume a stopped game runs it",
         [](Game *) {},
         [](Game *g) { g->Resume(); },
         true,
         false,
         {"reset", "event game started"}},
        {"pause before the first frame", run, pause, false, true, {}},
        {"pause after a frame",
         runAndFrame,
         pause,
         false,
         true,
         {"send onApplicationWillPause to 0", "event pause"}},
        {"pause a paused game",
         [](Game *g) {
             g->Run();
             g->Pause();
         },
         pause,
         false,
         true,
         {}},
        {"resume a paused game without a reset",
         [](Game *g) {
             g->Run();
             g->RunOneFrame();
             g->Pause();
         },
         [](Game *g) { g->Resume(); },
         true,
         false,
         {"event resume", "send onApplicationHasResumed to 0"}},
        {"run a paused game silently",
         [](Game *g) {
             g->Run();
             g->Pause();
         },
         run,
         true,
         false,
         {}},
        {"stop a running game",
         run,
         [](Game *g) { g->Stop(); },
         false,
         false,
         {"send onApplicationWillQuit to 0", "event game stopping", "reset"}},
        {"stop a paused game",
         [](Game *g) {
             g->Run();
             g->Pause();
         },
         [](Game *g) { g->Stop(); },
         false,
         false,
         {"send onApplicationWillQuit to 0", "event game stopping", "reset"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one game, so this clears the state the previous row left.
        game->Stop();
        c.prepare(game);
        // Throws away the steps of the stop and of the preparation, leaving those of the operation
        // for the comparison below.
        TakeSteps();
        c.operation(game);
        EXPECT_EQ(game->IsRunning(), c.running);
        EXPECT_EQ(game->IsPaused(), c.paused);
        EXPECT_EQ(TakeSteps(), c.steps);
    }
}

namespace {

// Opens the kernel's sound device on a back end that can suspend and keeps
// the listener it is given; closes it again at the end of the test.
class ListenerBackend : public AudioBackend_NULL
{
public:
    explicit ListenerBackend(SNDDevice *device) : pDevice(device)
    {
        // The back end is handed over before Init, so that the device starts on it. EXPECT is used
        // because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_TRUE(pDevice->UseAudioBackend(this, SNDDevice::kDriverNULL));
        EXPECT_TRUE(pDevice->Init());
    }
    ~ListenerBackend()
    {
        // The device is shut down while this object is still whole, since it was given a pointer
        // to it. Only then is the driver set to OpenAL for whatever uses the device next.
        pDevice->Shutdown();
        pDevice->SetDriver(SNDDevice::kDriverOpenAL);
    }
    bool Init(SNDDevice *device) override
    {
        // Announces suspend support, which the pause test relies on. The base class's Init is not
        // called.
        device->GetDriverCaps().bSuspendSupported = true;
        return true;
    }
    void UpdateListener(Vector3 const *position, Vector3 const *forward, Vector3 const *up) override
    {
        // Copies the vectors rather than the pointers, so a test can read them after the frame has
        // ended.
        vPosition = *position;
        vForward = *forward;
        vUp = *up;
    }

    SNDDevice *pDevice;
    // Everything starts at zero, so a check for 1 or -1 passes only after an update has arrived.
    Vector3 vPosition{0.0f, 0.0f, 0.0f};
    Vector3 vForward{0.0f, 0.0f, 0.0f};
    Vector3 vUp{0.0f, 0.0f, 0.0f};
};

} // namespace

TEST_F(GameLifeCycle, PauseMutesAndSuspendsTheSoundResumeUndoesIt)
{
    SNDDevice *sound = kernel->GetSNDDevice();
    // Being a local, the back end is gone before the fixture's tear-down runs.
    ListenerBackend backend(sound);
    game->Run();
    game->Pause();
    EXPECT_TRUE(sound->IsMuted());
    EXPECT_TRUE(sound->IsSuspended());
    EXPECT_EQ(CountLines('M', 7, "Audio device suspended"), 1);
    game->Resume();
    EXPECT_FALSE(sound->IsMuted());
    EXPECT_FALSE(sound->IsSuspended());
    EXPECT_EQ(CountLines('M', 7, "Audio device resumed"), 1);
}

TEST_F(GameLifeCycle, ResetAsksTheCameraForASmallCapture)
{
    VIDDevice *video = kernel->GetVideoDevice();
    // These four values differ from the expected ones, so the checks fail unless running the game
    // overwrites them.
    video->CaptureSetDesiredWidth(640);
    video->CaptureSetDesiredHeight(480);
    video->CaptureSetDesiredRate(30);
    video->CaptureSetDesiredDevice(3);
    game->Run();
    EXPECT_EQ(video->CaptureGetDesiredWidth(), 320u);
    EXPECT_EQ(video->CaptureGetDesiredHeight(), 240u);
    EXPECT_EQ(video->CaptureGetDesiredRate(), 15u);
    EXPECT_EQ(video->CaptureGetDesiredDevice(), 0u);
}

TEST_F(GameLifeCycle, StopRequestSkipsTheWholeFrameAfterTheCallback)
{
    int stops = 0;
    // The lambda captures nothing; the counter reaches it through the owner pointer.
    game->SetStopCallback([](Game *, void *owner) { ++*static_cast<int *>(owner); }, &stops);
    game->Run();
    game->RunOneFrame();
    TakeSteps();

    // The request takes effect in the next RunOneFrame, which still returns true although the game
    // is stopped and no frame step, not even the timer, has run.
    game->StopNextFrame();
    EXPECT_TRUE(game->RunOneFrame());
    EXPECT_EQ(TakeSteps(),
              (Steps{"stop request", "send onApplicationWillQuit to 0", "event game stopping", "reset"}));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(game->IsRunning());
    // The request is taken once.
    game->Run();
    TakeSteps();
    game->RunOneFrame();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(TakeSteps(), kFrameWithoutScene);
}

TEST_F(GameLifeCycle, RestartRequestIsFollowedByAFirstFrame)
{
    game->Run();
    // Two frames take the game past its first one, so the missing "connections" step after the
    // restart shows that it counts as new.
    game->RunOneFrame();
    game->RunOneFrame();
    TakeSteps();

    game->RestartNextFrame();
    EXPECT_TRUE(game->RunOneFrame());
    // The first "reset" ends the stop and the second begins the new run. The ordinary first frame
    // follows within the same RunOneFrame call, which is why the frame counter reads 1 below.
    Steps expected = {
        "restart",           "send onApplicationWillQuit to 0", "event game stopping", "reset", "reset",
        "event game started"};
    expected.insert(expected.end(), kFrameWithoutScene.begin(), kFrameWithoutScene.end());
    EXPECT_EQ(TakeSteps(), expected);
    EXPECT_TRUE(game->IsRunning());
    EXPECT_EQ(game->GetFrameCounter(), 1u);
}

TEST_F(GameLifeCycle, StopDuringShutdownKeepsUsersAndObjects)
{
    game->Run();
    Object *object = game->CreateRuntimeObject(nullptr, Game::kRuntimeObjectIDFlag);
    ASSERT_NE(object, nullptr);
    kernel->SetWillShutdown();
    // Once the kernel is set to shut down, Stop has no visible effect: the game still runs and
    // keeps its user and its runtime object.
    game->Stop();
    EXPECT_TRUE(game->IsRunning());
    EXPECT_NE(game->GetCurrentPlayer(), nullptr);
    EXPECT_EQ(game->GetRuntimeObjectCount(), 1u);
    // A frame during shutdown does nothing.
    TakeSteps();
    EXPECT_TRUE(game->RunOneFrame());
    EXPECT_TRUE(TakeSteps().empty());
}

TEST_F(GameLifeCycle, SoundListenerFollowsTheListenerObject)
{
    game->Run();
    ListenerBackend sound(kernel->GetSNDDevice());
    game->RunOneFrame();
    // Without a listener object the listener looks along negative Z with Y up.
    EXPECT_EQ(sound.vForward.z, -1.0f);
    EXPECT_EQ(sound.vUp.y, 1.0f);

    Object listener;
    Quaternion turn;
    // Maps X to Y, Y to Z and Z to X. Forward is negative Z, so it becomes (-1, 0, 0), and up is
    // Y, so it becomes (0, 0, 1). No axis stays in place, so an ignored rotation would be noticed.
    turn.SetAxis(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f));
    listener.GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceGlobal);
    listener.GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    listener.AddRef(); // the stack object is never freed by a release
    game->SetGlobalAudioListenerObject(&listener);
    game->RunOneFrame();
    EXPECT_EQ(sound.vPosition.y, 2.0f);
    EXPECT_EQ(sound.vForward.x, -1.0f);
    EXPECT_EQ(sound.vUp.z, 1.0f);
    // The listener is a local object, so the game has to let go of it before the test returns.
    game->SetGlobalAudioListenerObject(nullptr);
}

TEST_F(GameLifeCycle, PackPathAndGUID)
{
    game->SetPackPath("C:\\Games\\Vornak.kpx");
    // Backslashes become slashes. The directory keeps its trailing slash, and a bare file name
    // gives "./" rather than an empty directory.
    EXPECT_STREQ(game->GetPackPath().GetBuffer(), "C:/Games/Vornak.kpx");
    EXPECT_STREQ(game->GetPackDirectory().GetBuffer(), "C:/Games/");
    game->SetPackPath("Vornak.kpx");
    EXPECT_STREQ(game->GetPackDirectory().GetBuffer(), "./");

    // MD5 of "0".
    EXPECT_STREQ(game->GetGUID().GetBuffer(), "cfcd208495d565ef66e7dff9f98764da");
    EXPECT_STREQ(game->GetProductName().GetBuffer(), "");
    game->SetName("Vornak");
    EXPECT_STREQ(game->GetProductName().GetBuffer(), "Vornak");
}

// ---------------------------------------------------------------------------
// Frame timer with an injected clock

namespace {

// Never set back between tests. That does no harm, because frame times come from differences
// between readings.
int64_t gClockMicroseconds = 0;

// Reports one million ticks a second, so a tick is a microsecond. The millisecond reading comes
// from the same counter: 20,000 ticks read as 20.
Timer::ClockSource const kTestClock = {[](int64_t *frequency) {
                                           *frequency = 1000000;
                                           return true;
                                       },
                                       []() { return gClockMicroseconds; },
                                       []() { return uint32_t(gClockMicroseconds / 1000); }};

class GameFrameTimer : public GameFixture
{
protected:
    void SetUp() override
    {
        // Comes before the fixture's set-up so that anything timed there already reads the test
        // clock; TearDown undoes the two in reverse order.
        Timer::SetClockSource(&kTestClock);
        GameFixture::SetUp();
    }
    void TearDown() override
    {
        GameFixture::TearDown();
        Timer::SetClockSource(nullptr);
    }

    // One frame of the given length.
    float Frame(float seconds)
    {
        // Rounding matters: 0.01f is slightly below 0.01, so cutting off the fraction would give
        // 9,999 microseconds instead of 10,000.
        gClockMicroseconds += int64_t(std::lround(double(seconds) * 1e6));
        game->UpdateFrameTimer();
        return game->GetLastFrameTime();
    }
};

} // namespace

TEST_F(GameFrameTimer, AverageLeavesOutTheSmallestAndLargestSample)
{
    game->Run();
    EXPECT_NEAR(Frame(0.02f), 0.02f, 1e-6f);
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.02f, 1e-6f); // one sample: the last
    Frame(0.01f);
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.01f, 1e-6f); // two samples: the last
    Frame(0.05f);
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.02f, 1e-6f); // neither minimum nor maximum
    Frame(0.03f);
    // Of 0.02, 0.01, 0.05 and 0.03 the extremes 0.01 and 0.05 drop out, leaving (0.02 + 0.03) / 2
    // = 0.025. The total below still counts all four.
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.025f, 1e-6f);
    EXPECT_NEAR(game->GetTotalFrameTime(), 0.11f, 1e-5f);

    // A queue of three drops the oldest samples.
    game->ResetAverageFrameTimeSampleQueue(1);
    for (float f : {0.04f, 0.01f, 0.02f, 0.03f})
        Frame(f);
    // The 0.04 has been pushed out, leaving 0.01, 0.02 and 0.03 with 0.02 in the middle. Had it
    // stayed, the result would be 0.025.
    EXPECT_NEAR(game->GetAverageFrameTime(), 0.02f, 1e-6f);

    game->SetUseAverageFrameTime(true);
    // The queue now holds 0.02, 0.03 and 0.09, so the reported frame time is the average 0.03 and
    // not the measured 0.09.
    EXPECT_NEAR(Frame(0.09f), 0.03f, 1e-6f);
}

TEST_F(GameFrameTimer, FrameTimesAreClampedAndScaled)
{
    game->Run();
    // Half a second is cut to the default maximum of 0.1. The maximum itself is capped at 1, as
    // the next check shows.
    EXPECT_NEAR(Frame(0.5f), 0.1f, 1e-6f);
    game->SetMaxFrameTime(5.0f);
    EXPECT_EQ(game->GetMaxFrameTime(), 1.0f);
    game->SetFrameTimeFactor(2.0f);
    EXPECT_NEAR(Frame(0.02f), 0.04f, 1e-6f);
    game->SetFrameTimeFactor(-3.0f);
    EXPECT_EQ(game->GetFrameTimeFactor(), 0.0f);
    // A negative factor is stored as 0, so the scaled time is 0 and is raised to the minimum of
    // 0.0001. The lower limit therefore applies after scaling.
    EXPECT_NEAR(Frame(0.02f), 0.0001f, 1e-7f);
    game->SetMinFrameTime(0.0f);
    EXPECT_EQ(game->GetMinFrameTime(), 0.0001f);
    game->SetTotalFrameTime(-1.0f);
    EXPECT_EQ(game->GetTotalFrameTime(), 0.0f);

    // A reset restores the limits and the factor.
    game->Stop();
    game->Run();
    EXPECT_EQ(game->GetFrameTimeFactor(), 1.0f);
    EXPECT_EQ(game->GetMaxFrameTime(), 0.1f);
    EXPECT_FALSE(game->GetUseAverageFrameTime());
}

} // namespace Tovarin::EngineCore::KernelTest
