#include "app/FrontEnd.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

using Tovarin::ClientCore::FrontEnd;
using Tovarin::ClientCore::MainWindow;
using Tovarin::ClientCore::WindowMessage;

namespace {

// What the front end asked of the client and the window.
struct Recorder
{
    // Both input and output: a test presets it, and the front end's own mode switch overwrites it.
    // After "windowed" it reads false, so the way back to full screen cannot be learned from here.
    bool bFullscreen = false;
    bool bStopped = false;
    bool bPaused = false;
    int iFrames = 0;
    std::vector<std::string> aCalls;
};

// The entries of kRecordingCalls capture nothing, so they find the current test's recorder through
// this pointer. They use it unchecked: it must be set before the front end makes a call.
Recorder *gRecorder = nullptr;

// The entries are matched to the members of ClientCalls by position, so their order must follow
// that declaration.
FrontEnd::ClientCalls const kRecordingCalls = {
    [] { return gRecorder->bFullscreen; },
    [] { return gRecorder->bStopped; },
    [](char const *model, char const *handler, int, void const *) {
        gRecorder->aCalls.push_back(std::string("event ") + model + "." + handler);
        return true;
    },
    [](bool fullscreen) {
        gRecorder->bFullscreen = fullscreen;
        gRecorder->aCalls.push_back(fullscreen ? "fullscreen" : "windowed");
    },
    [](void *, int, int, int right, int bottom) {
        gRecorder->aCalls.push_back("input " + std::to_string(right) + "x" + std::to_string(bottom));
    },
    [](void *, int, int, int right, int bottom) {
        gRecorder->aCalls.push_back("graphic " + std::to_string(right) + "x" + std::to_string(bottom));
    },
    [](bool pause) {
        // Records changes of state only: a second pause in a row adds no entry to the list.
        if (pause != gRecorder->bPaused)
            gRecorder->aCalls.push_back(pause ? "pause" : "resume");
        gRecorder->bPaused = pause;
    },
    [] {
        ++gRecorder->iFrames;
        return true;
    },
    [] { return true; },
};

class FakeWindow : public MainWindow
{
public:
    bool PollMessage(WindowMessage &message) override
    {
        // An empty queue returns false and leaves the message untouched.
        if (aQueue.empty())
            return false;
        // Copied out before the erase, which destroys the element that front() refers to.
        message = aQueue.front();
        aQueue.erase(aQueue.begin());
        return true;
    }
    Rectangle GetClientRectangle() const override { return Rectangle{0, 0, 640, 480}; }
    void Minimize() override { gRecorder->aCalls.push_back("minimize"); }
    void Restore() override { gRecorder->aCalls.push_back("restore"); }
    void ShowNormal() override { gRecorder->aCalls.push_back("show"); }
    void *GetHandle() const override { return nullptr; }

    std::vector<WindowMessage> aQueue;
};

WindowMessage Focus(bool gained) { return WindowMessage{WindowMessage::kActivate, gained ? 1 : 0}; }

// The front end is built before SetUp sets gRecorder, so its constructor must not use the calls.
// It is declared last and therefore destroyed first, while the window it points to still exists.
class FrontEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gRecorder = &recorder;
        frontEnd.SetWindow(&window);
    }
    void TearDown() override { gRecorder = nullptr; }

    // Runs exactly this many iterations: the result of each is ignored, so a request to end the
    // loop does not cut the count short.
    void Iterate(int count)
    {
        for (int i = 0; i < count; ++i)
            frontEnd.RunLoopIteration();
    }

    Recorder recorder;
    FakeWindow window;
    FrontEnd frontEnd{kRecordingCalls};
};

TEST_F(FrontEndTest, LosingFocusInFullScreenPausesAfterTwoMoreIterations)
{
    recorder.bFullscreen = true;
    window.aQueue.push_back(Focus(false));
    Iterate(1);
    EXPECT_TRUE(frontEnd.IsActivationPending());
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationWillPause"}));
    // The second iteration adds no call and the switch is still pending; the third carries it out.
    Iterate(1);
    EXPECT_TRUE(frontEnd.IsActivationPending());
    Iterate(1);
    EXPECT_FALSE(frontEnd.IsActivationPending());
    // The list still holds the first event. The order matters: full screen is left and the graphic
    // area set to 0x0 before the window is minimized, and the pause comes last.
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationWillPause", "windowed",
                                                         "graphic 0x0", "minimize", "pause"}));
    EXPECT_EQ(frontEnd.GetIdleSleep(), FrontEnd::kBackgroundSleepMilliseconds);

    // Cleared so that the next list holds the return alone, which undoes the steps in the order
    // restore, full screen, resume.
    recorder.aCalls.clear();
    window.aQueue.push_back(Focus(true));
    Iterate(3);
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationHasResumed", "restore",
                                                         "fullscreen", "resume"}));
    EXPECT_EQ(frontEnd.GetIdleSleep(), 0);
    EXPECT_FALSE(frontEnd.IsActivationPending());
}

TEST_F(FrontEndTest, RefocusingWithinTwoIterationsCancelsThePause)
{
    recorder.bFullscreen = true;
    window.aQueue.push_back(Focus(false));
    window.aQueue.push_back(Focus(true));
    Iterate(5);
    EXPECT_FALSE(frontEnd.IsActivationPending());
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationWillPause",
                                                         "event Menu.onApplicationHasResumed"}));
    EXPECT_FALSE(recorder.bPaused);
    // One frame per iteration: frames go on while the switch is pending.
    EXPECT_EQ(recorder.iFrames, 5);
}

TEST_F(FrontEndTest, InAWindowTheGameKeepsRunningAndMenuHearsBothEvents)
{
    recorder.bFullscreen = false;
    window.aQueue.push_back(Focus(false));
    // Four iterations outlast the delay after which full screen would have paused, so a pause
    // would show in the list.
    Iterate(4);
    window.aQueue.push_back(Focus(true));
    Iterate(4);
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationWillPause",
                                                         "event Menu.onApplicationHasResumed"}));
    EXPECT_FALSE(recorder.bPaused);
    EXPECT_EQ(frontEnd.GetIdleSleep(), 0);
}

TEST_F(FrontEndTest, SystemKeysAreSwallowedButAltF4Closes)
{
    struct Case
    {
        int32_t iKey;
        bool bDefault;
        bool bQuit;
    } const cases[] = {
        {WindowMessage::kKeyOther, false, false},
        {WindowMessage::kKeyLeftWindows, true, false},
        {WindowMessage::kKeyRightWindows, true, false},
        {WindowMessage::kKeyF4, true, true},
    };
    // A new front end for each key keeps a quit request from one case out of the next. It needs no
    // window, since the message is handed to the procedure directly.
    for (Case const &c : cases) {
        FrontEnd fresh(kRecordingCalls);
        EXPECT_EQ(fresh.MainWindowProc(WindowMessage{WindowMessage::kSystemKey, c.iKey}), c.bDefault)
            << c.iKey;
        EXPECT_EQ(fresh.IsQuitRequested(), c.bQuit) << c.iKey;
    }
}

TEST_F(FrontEndTest, ResizePassesTheClientAreaAndCloseOrStopEndsTheLoop)
{
    window.aQueue.push_back(WindowMessage{WindowMessage::kSize, 0});
    EXPECT_TRUE(frontEnd.RunLoopIteration());
    // The message carries no size; 640x480 comes from the fake window's client rectangle, and the
    // input hears of it before the graphics.
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"input 640x480", "graphic 640x480"}));

    window.aQueue.push_back(WindowMessage{WindowMessage::kClose, 0});
    EXPECT_FALSE(frontEnd.RunLoopIteration());

    // The first front end has already been closed, so a second one shows that the client's stop
    // ends the loop by itself.
    FrontEnd other(kRecordingCalls);
    recorder.bStopped = true;
    int frames = recorder.iFrames;
    EXPECT_FALSE(other.RunLoopIteration());
    // A stopped client still gets the frame of that iteration; the loop ends after it, not before.
    EXPECT_EQ(recorder.iFrames, frames + 1);
}

// The same path as the real window: focus events pushed into SDL's queue
// reach the window procedure through PumpOneMessage.
TEST_F(FrontEndTest, SyntheticSDLFocusEventsReachTheWindowProcedure)
{
    // SDL reads this hint when its video starts, so it has to be set before Create. The offscreen
    // driver needs no display.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    MainWindow real;
    ASSERT_TRUE(real.Create(320, 200, "Vornak", true)) << SDL_GetError();
    frontEnd.SetWindow(&real);
    // Creating the window may queue focus events of its own, which would mix with the ones pushed
    // below.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    recorder.bFullscreen = true;
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // SDL returns 1 for a queued event, 0 for a filtered one and a negative number on failure, so
    // only 1 will do.
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    // The window system may queue events of its own: one message per pump.
    for (int i = 0; i < 10 && !frontEnd.IsActivationPending(); ++i)
        frontEnd.PumpOneMessage();
    EXPECT_TRUE(frontEnd.IsActivationPending());
    EXPECT_FALSE(frontEnd.IsPendingReactivation());
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
    for (int i = 0; i < 10 && frontEnd.IsActivationPending(); ++i)
        frontEnd.PumpOneMessage();
    // Regaining focus cancels the pending switch while the message is handled: no loop iteration
    // has run in this test.
    EXPECT_FALSE(frontEnd.IsActivationPending());
    EXPECT_EQ(recorder.aCalls, (std::vector<std::string>{"event Menu.onApplicationWillPause",
                                                         "event Menu.onApplicationHasResumed"}));
    // The real window is a local and dies before the fixture's front end, which must not keep a
    // pointer to it.
    frontEnd.SetWindow(nullptr);
}

// A size of 0 by 0 means half the desktop each way: 1920x1080 gives 960x540, at (1920 - 960) / 2 =
// 480 and (1080 - 540) / 2 = 270. A given 800x600 is centred the same way, at 560 and 240, and its
// right edge is left plus width, 560 + 800 = 1360.
TEST(MainWindowPlacement, CentresTheWindowOrTakesHalfTheDesktop)
{
    MainWindow::Rectangle half = MainWindow::ComputePlacement(1920, 1080, 0, 0);
    EXPECT_EQ(half.iLeft, 480);
    EXPECT_EQ(half.iTop, 270);
    EXPECT_EQ(half.iRight - half.iLeft, 960);
    EXPECT_EQ(half.iBottom - half.iTop, 540);
    MainWindow::Rectangle sized = MainWindow::ComputePlacement(1920, 1080, 800, 600);
    EXPECT_EQ(sized.iLeft, 560);
    EXPECT_EQ(sized.iTop, 240);
    EXPECT_EQ(sized.iRight, 1360);
}

} // namespace
