#include "HUDTestSupport.h"

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;

TEST_F(HUDTrees, ATimerTicksAtMostOnceAFrameAndDropsTheRemainder)
{
    HUDTimer *timer = tree->CreateTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_FLOAT_EQ(timer->GetTickTime(), 1.0f);
    EXPECT_EQ(timer->GetFlags(), 0u);
    HUDAction *action = CreateRunnableAction();
    timer->SetOnTickAction(action);
    timer->SetTickTime(0.25f);
    timer->Start();

    struct Frame
    {
        float fSeconds;
        bool bTicks;
        float fElapsedAfter;
    };
    Frame const frames[] = {
        {0.125f, false, 0.125f},   {0.125f, true, 0.0f}, // reaches the period exactly
        {1.0f, true, 0.0f},                              // four periods: one tick, the rest dropped
        {0.1875f, false, 0.1875f}, {0.0625f, true, 0.0f},
    };
    for (Frame const &f : frames) {
        tree->StopAction(action, false);
        EXPECT_TRUE(tree->RunOneFrame(f.fSeconds));
        EXPECT_EQ(tree->IsActionRunning(action), f.bTicks) << f.fSeconds;
        EXPECT_FLOAT_EQ(timer->GetElapsed(), f.fElapsedAfter) << f.fSeconds;
    }

    // Paused, it stands still and resumes where it stood; stopped, it
    // keeps its time until the next start, which begins from 0.
    tree->RunOneFrame(0.125f);
    timer->Pause();
    EXPECT_EQ(timer->GetFlags(), HUDTimer::kFlagPaused);
    tree->RunOneFrame(5.0f);
    EXPECT_FLOAT_EQ(timer->GetElapsed(), 0.125f);
    timer->Start();
    EXPECT_EQ(timer->GetFlags(), HUDTimer::kFlagRunning);
    EXPECT_FLOAT_EQ(timer->GetElapsed(), 0.125f);
    tree->StopAllTimers();
    EXPECT_EQ(timer->GetFlags(), 0u);
    tree->RunOneFrame(5.0f);
    EXPECT_FLOAT_EQ(timer->GetElapsed(), 0.125f);
    timer->Start();
    EXPECT_FLOAT_EQ(timer->GetElapsed(), 0.0f);

    // A timer without an action ticks to no effect.
    timer->SetOnTickAction(nullptr);
    tree->StopAction(action, false);
    tree->RunOneFrame(0.5f);
    EXPECT_FALSE(tree->HasActionRunning());
}

TEST_F(HUDTrees, AnActionCalledDuringTheFrameStepFirstRunsInTheNextOne)
{
    HUDAction *ticked = CreateRunnableAction("ticked");
    HUDAction *waiting = CreateRunnableAction("waiting");
    HUDTimer *timer = tree->CreateTimer();
    timer->SetTickTime(0.0f);
    timer->SetOnTickAction(ticked);
    timer->Start();
    ASSERT_TRUE(tree->CallActionWithTag("waiting"));
    EXPECT_FALSE(tree->CallAction(waiting));

    tree->RunOneFrame(0.5f);
    EXPECT_TRUE(tree->IsActionRunning(ticked));
    EXPECT_FLOAT_EQ(ticked->GetElapsedTime(), 0.0f);
    EXPECT_FLOAT_EQ(waiting->GetElapsedTime(), 0.5f);
    tree->RunOneFrame(0.25f);
    EXPECT_FLOAT_EQ(ticked->GetElapsedTime(), 0.25f);
    EXPECT_FLOAT_EQ(waiting->GetElapsedTime(), 0.75f);

    // Paused actions stay in the list and stand still.
    tree->PauseAllActions();
    tree->RunOneFrame(1.0f);
    EXPECT_FLOAT_EQ(waiting->GetElapsedTime(), 0.75f);
    EXPECT_TRUE(tree->IsActionRunning(waiting));
    tree->ResumeAllActions();
    tree->RunOneFrame(1.0f);
    EXPECT_FLOAT_EQ(waiting->GetElapsedTime(), 1.75f);
}

TEST_F(HUDTrees, ADeferredStopWaitsForTheNextStepAndAnImmediateOneActsAtOnce)
{
    HUDAction *deferred = CreateRunnableAction();
    HUDAction *immediate = CreateRunnableAction();
    HUDAction *empty = tree->CreateAction();
    EXPECT_FALSE(tree->CallAction(empty));
    EXPECT_FALSE(tree->CallAction(nullptr));
    ASSERT_TRUE(tree->CallAction(deferred));
    ASSERT_TRUE(tree->CallAction(immediate));

    tree->StopAction(deferred, true);
    tree->StopAction(deferred, true);
    tree->StopAction(immediate, false);
    EXPECT_TRUE(tree->IsActionRunning(deferred));
    EXPECT_FALSE(tree->IsActionRunning(immediate));
    tree->RunOneFrame(0.5f);
    EXPECT_FALSE(tree->IsActionRunning(deferred));
    EXPECT_FLOAT_EQ(deferred->GetElapsedTime(), 0.0f); // removed without running

    // A deferred stop of every action; then an immediate one.
    ASSERT_TRUE(tree->CallAction(deferred));
    ASSERT_TRUE(tree->CallAction(immediate));
    tree->StopAllActions(true);
    EXPECT_TRUE(tree->HasActionRunning());
    tree->RunOneFrame(0.5f);
    EXPECT_FALSE(tree->HasActionRunning());
    ASSERT_TRUE(tree->CallAction(deferred));
    ASSERT_TRUE(tree->CallAction(immediate));
    tree->StopAction(immediate, true);
    tree->FinishAllActions(false);
    EXPECT_FALSE(tree->HasActionRunning());
    tree->RunOneFrame(0.5f);
    EXPECT_FLOAT_EQ(immediate->GetElapsedTime(), 0.0f);

    // A called action that is destroyed leaves the running list with it.
    ASSERT_TRUE(tree->CallAction(deferred));
    tree->StopAction(deferred, true);
    tree->DestroyAction(deferred);
    EXPECT_FALSE(tree->HasActionRunning());
    EXPECT_TRUE(tree->RunOneFrame(0.5f));
}

// A deferred stop of an action that the step does not run (it was not
// running, or was called during the step) is spent with that step: called
// again, the action runs on, unless a new deferred stop takes it out at the
// next step.
TEST_F(HUDTrees, ADeferredStopThatTheStepDidNotMeetIsSpentWithIt)
{
    struct Case
    {
        char const *sWhat;
        bool bStopAgain;
        bool bRunning;
        float fElapsed;
    };
    Case const cases[] = {
        {"called again, it runs", false, true, 0.5f},
        {"called again and stopped again, it is removed without running", true, false, 0.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sWhat);
        HUDAction *action = CreateRunnableAction();
        tree->StopAction(action, true);
        tree->RunOneFrame(0.25f);
        ASSERT_TRUE(tree->CallAction(action));
        if (c.bStopAgain)
            tree->StopAction(action, true);
        tree->RunOneFrame(0.5f);
        EXPECT_EQ(tree->IsActionRunning(action), c.bRunning);
        EXPECT_FLOAT_EQ(action->GetElapsedTime(), c.fElapsed);
        tree->DestroyAction(action);
        EXPECT_TRUE(tree->RunOneFrame(0.5f));
        EXPECT_FALSE(tree->HasActionRunning());
    }
}

TEST_F(HUDTrees, ANewCallResetsTheActionsRun)
{
    HUDAction *action = CreateRunnableAction();
    ASSERT_TRUE(tree->CallAction(action));
    tree->RunOneFrame(0.5f);
    action->SetPaused(true);
    action->IncReadCursorPosition(1);
    tree->StopAction(action, false);
    ASSERT_TRUE(tree->CallAction(action));
    EXPECT_FLOAT_EQ(action->GetElapsedTime(), 0.0f);
    EXPECT_FALSE(action->IsPaused());
    EXPECT_EQ(action->GetReadCursorPosition(), 0u);
}

// Once its lists have grown, a frame step with running actions, ticking
// timers, refused calls and deferred stops needs no memory: the first
// allocation it would make is set to fail, and is still waiting after.
TEST_F(HUDTrees, TheFrameStepAllocatesNothingOnceItsListsHaveGrown)
{
    HUDAction *actions[8];
    for (HUDAction *&action : actions) {
        action = CreateRunnableAction();
        ASSERT_TRUE(tree->CallAction(action));
    }
    for (int i = 0; i < 4; ++i) {
        HUDTimer *timer = tree->CreateTimer();
        timer->SetTickTime(0.0f);
        timer->SetOnTickAction(actions[i]);
        timer->Start();
    }
    auto frame = [&] {
        tree->StopAction(actions[7], true);
        tree->RunOneFrame(0.5f);
        tree->CallAction(actions[7]);
    };
    frame();
    Memory::FailAllocations(1);
    for (int i = 0; i < 4; ++i)
        frame();
    void *probe = Memory::OptimizedMalloc(16, 0, nullptr, 0);
    Memory::FailAllocations(0);
    EXPECT_EQ(probe, nullptr);
    if (probe != nullptr)
        Memory::OptimizedFree(probe, 16);
    EXPECT_EQ(tree->IsActionRunning(actions[7]), true);
}

TEST_F(HUDTrees, AnImmediateStopCancelsAnEarlierDeferredOne)
{
    HUDAction *action = CreateRunnableAction();
    EXPECT_FALSE(tree->HasActionRunning());
    ASSERT_TRUE(tree->CallAction(action));
    EXPECT_TRUE(tree->HasActionRunning());
    tree->StopAction(action, true);
    tree->StopAction(action, false);
    EXPECT_FALSE(tree->HasActionRunning());
    // Called again before the next step, it runs in it as any called action.
    ASSERT_TRUE(tree->CallAction(action));
    tree->RunOneFrame(0.5f);
    EXPECT_TRUE(tree->IsActionRunning(action));
    EXPECT_FLOAT_EQ(action->GetElapsedTime(), 0.5f);
}
