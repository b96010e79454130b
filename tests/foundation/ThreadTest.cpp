/*
 * Drives Thread through small worker subclasses and checks starting, pausing, stopping, priority,
 * naming, early exit and waiting, then tests its recursive Mutex. Workers publish what they see
 * through atomics, and the test thread polls those with WaitUntil instead of relying on fixed
 * delays. PollingWorker stops itself in its destructor, so a failed assertion does not leave it
 * running. That matters between tests as well, because the count of running threads is shared by
 * all Thread objects.
 */
#include "foundation/Thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using Tovarin::EngineCore::Thread;

namespace {

// Long enough that only a broken thread misses it; never a measurement.
constexpr auto kPatience = std::chrono::seconds(20);

// Checks the condition before the deadline on each round, so a condition that already holds
// returns at once and one met during the last sleep still counts. Returns false once the patience
// is used up.
bool WaitUntil(std::function<bool()> const &condition)
{
    auto const deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The owners' stop protocol: ask, then poll IsRunning with 1 ms sleeps.
bool StopAndWait(Thread &thread)
{
    thread.SetWantStop();
    return WaitUntil([&] { return !thread.IsRunning(); });
}

// A worker as the engine writes them: it loops until asked to stop and
// offers to pause once per pass.
class PollingWorker : public Thread
{
public:
    explicit PollingWorker(bool pollPause = true) : bPollPause(pollPause) {}
    // A test that failed half-way still ends its worker before the object goes.
    ~PollingWorker() override
    {
        // This has to happen here and not in the base destructor: Run uses members of this class,
        // and they are gone once this destructor has finished.
        Resume();
        StopAndWait(*this);
    }

    std::atomic<int> iPasses{0};
    std::atomic<int> iRunCalls{0};
    std::atomic<bool> bSawStop{false};
    std::atomic<int> iNice{0};

protected:
    unsigned int Run() override
    {
        // On Linux niceness belongs to the single thread, so the worker has to ask for its own. It
        // is stored before iRunCalls goes up, because tests wait for that counter and then read
        // iNice.
        iNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        ++iRunCalls;
        while (!GetWantStop()) {
            // The pause comes before the pass is counted, so iPasses stands still for as long as
            // the worker is paused.
            if (bPollPause)
                CheckWantPause();
            ++iPasses;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        bSawStop = true;
        return 0;
    }

private:
    bool const bPollPause;
};

// Waits for at least three more passes, from 5 to 8 for example, so that a single pass already
// under way does not pass for progress.
bool Advances(std::atomic<int> const &counter)
{
    int const before = counter.load();
    return WaitUntil([&] { return counter.load() > before + 2; });
}

TEST(Thread, PausesResumesAndStopsWhilePaused)
{
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsRunning());
    ASSERT_TRUE(Advances(worker.iPasses));

    worker.SetWantPause();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsPaused(); }));
    // Taking the pause uses up the request: IsPaused is set and GetWantPause is clear.
    EXPECT_FALSE(worker.GetWantPause());
    int const pausedAt = worker.iPasses.load();
    // The worker sleeps only 200 microseconds per pass, so 20 ms leaves room for many passes if
    // the pause did not hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(worker.iPasses.load(), pausedAt) << "a paused worker went on working";

    worker.Resume();
    // Checked without waiting: the paused state must be gone by the time Resume returns.
    EXPECT_FALSE(worker.IsPaused());
    ASSERT_TRUE(Advances(worker.iPasses));

    worker.SetWantPause();
    ASSERT_TRUE(WaitUntil([&] { return worker.IsPaused(); }));
    ASSERT_TRUE(StopAndWait(worker)) << "the stop did not wake the paused worker";
    EXPECT_TRUE(worker.bSawStop);
    // The end of the thread clears the pause and stop flags, so the object is ready for another
    // Start.
    EXPECT_FALSE(worker.IsPaused());
    EXPECT_FALSE(worker.GetWantPause());
    EXPECT_FALSE(worker.GetWantStop());
}

TEST(Thread, StartsAgainAfterItEnded)
{
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(StopAndWait(worker));
    // Cleared so that the last check speaks for the second run. iPasses keeps its old value, which
    // is fine because Advances compares against the current count.
    worker.bSawStop = false;

    ASSERT_TRUE(worker.Start());
    // A stop request left over from the first run would end the loop before its first pass, and
    // this wait would fail.
    ASSERT_TRUE(Advances(worker.iPasses));
    EXPECT_EQ(worker.iRunCalls.load(), 2);
    ASSERT_TRUE(StopAndWait(worker));
    EXPECT_TRUE(worker.bSawStop);
}

TEST(Thread, StartOnARunningThreadCreatesNothing)
{
    PollingWorker worker;
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitUntil([&] { return worker.iRunCalls.load() == 1; }));
    // Start reports success because the thread is running, not because it made one. The passes
    // awaited next give a wrongly created second Run time to show up in iRunCalls.
    EXPECT_TRUE(worker.Start());
    ASSERT_TRUE(Advances(worker.iPasses));
    EXPECT_EQ(worker.iRunCalls.load(), 1);
    ASSERT_TRUE(StopAndWait(worker));
}

TEST(Thread, CountsTheThreadsInsideRun)
{
    // Holds only if every worker of the earlier tests has ended.
    ASSERT_EQ(Thread::GetRunningThreadCount(), 0u);
    PollingWorker first, second;
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    // A counted pass proves that the worker is inside Run; a successful Start alone does not.
    ASSERT_TRUE(WaitUntil([&] { return first.iPasses > 0 && second.iPasses > 0; }));
    EXPECT_EQ(Thread::GetRunningThreadCount(), 2u);

    ASSERT_TRUE(StopAndWait(first));
    // Read straight after IsRunning turned false, so the count must have dropped by then.
    EXPECT_EQ(Thread::GetRunningThreadCount(), 1u);
    ASSERT_TRUE(StopAndWait(second));
    EXPECT_EQ(Thread::GetRunningThreadCount(), 0u);
}

TEST(Thread, PauseRequestsGiveWayToStopRequests)
{
    // This worker never takes a pause, so the request flags stay visible.
    PollingWorker worker(false);

    worker.SetWantPause();
    EXPECT_FALSE(worker.GetWantPause()) << "a pause was requested from a thread that does not exist";

    ASSERT_TRUE(worker.Start());
    worker.SetWantPause();
    EXPECT_TRUE(worker.GetWantPause());
    worker.Resume();
    EXPECT_FALSE(worker.GetWantPause());
    EXPECT_FALSE(worker.IsPaused());

    worker.SetWantPause();
    worker.SetWantStop();
    EXPECT_FALSE(worker.GetWantPause()) << "a stop leaves a pause request behind";
    EXPECT_TRUE(worker.GetWantStop());
    // While a stop is pending a new pause request is dropped; otherwise the worker could go to
    // sleep instead of ending.
    worker.SetWantPause();
    EXPECT_FALSE(worker.GetWantPause()) << "a pause was taken while a stop is requested";

    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_FALSE(worker.GetWantStop());
}

TEST(Thread, ClampsThePriorityAndMapsItToFiveLevels)
{
    struct Clamp
    {
        float given;
        float stored;
    };
    // Values outside -1 to 1 move to the nearer limit, and NaN, which compares false with both
    // limits, becomes -1.
    for (Clamp c : {Clamp{5.0f, 1.0f}, Clamp{-3.0f, -1.0f}, Clamp{NAN, -1.0f}, Clamp{-1.0f, -1.0f},
                    Clamp{0.3f, 0.3f}, Clamp{1.0f, 1.0f}}) {
        PollingWorker worker;
        worker.SetPriority(c.given);
        EXPECT_EQ(worker.GetPriority(), c.stored) << c.given;
    }

    struct Level
    {
        float priority;
        int level;
    };
    // The limits belong to the outer level: 0.75 is already 2 and 0.25 already 1, and the negative
    // side mirrors this. Both numbers are exact as floats, so the comparison at the limit is
    // reliable.
    for (Level c :
         {Level{0.8f, 2}, Level{0.75f, 2}, Level{0.5f, 1}, Level{0.25f, 1}, Level{0.2f, 0}, Level{-0.2f, 0},
          Level{-0.25f, -1}, Level{-0.5f, -1}, Level{-0.75f, -2}, Level{-0.8f, -2}}) {
        EXPECT_EQ(Thread::GetPriorityLevel(c.priority), c.level) << c.priority;
    }
}

TEST(Thread, StartsALowPriorityThreadWithMoreNiceness)
{
    // getpriority may return -1 as a real niceness, so only errno, cleared beforehand, can tell an
    // error from a value.
    errno = 0;
    int const processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);

    struct Case
    {
        float priority;
        int expectedNice;
    };
    // The offset is added to the niceness of the process and capped at 19, the highest Linux has.
    // With a process at 15, an offset of 10 would still give 19.
    for (Case c :
         {Case{0.2f, processNice}, Case{-0.5f, std::min(processNice + Thread::GetNiceOffset(-1), 19)},
          Case{-0.8f, std::min(processNice + Thread::GetNiceOffset(-2), 19)}}) {
        PollingWorker worker;
        // The priority is set before Start, as the worker reads its niceness at the very beginning
        // of Run.
        worker.SetPriority(c.priority);
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(WaitUntil([&] { return worker.iRunCalls.load() == 1; }));
        EXPECT_EQ(worker.iNice.load(), c.expectedNice) << c.priority;
        ASSERT_TRUE(StopAndWait(worker));
    }
    EXPECT_GT(Thread::GetNiceOffset(-2), Thread::GetNiceOffset(-1));
    EXPECT_GT(Thread::GetNiceOffset(-1), 0);
}

TEST(Thread, KeepsAtMost63CharactersOfItsName)
{
    PollingWorker worker;
    EXPECT_STREQ(worker.GetName(), "");
    std::string const longName(100, 'n');
    worker.SetName(longName.c_str());
    EXPECT_EQ(std::string(worker.GetName()), longName.substr(0, 63));
    // A shorter name must replace the long one completely, with nothing of the 63 characters left
    // behind it.
    worker.SetName("FileManagerThread");
    EXPECT_STREQ(worker.GetName(), "FileManagerThread");
}

// Ends itself from inside Run; what follows the call never runs.
class ExitingWorker : public Thread
{
public:
    std::atomic<bool> bAfterExit{false};
    std::atomic<bool> bLocalsDestroyed{false};

    void ExitFromOutside() { ExitThread(); }

protected:
    unsigned int Run() override
    {
        // Its destructor shows whether ExitThread unwinds the stack of Run or just drops it. The
        // flag lives in the worker object because the local is gone by the time the test looks.
        struct Local
        {
            std::atomic<bool> &destroyed;
            ~Local() { destroyed = true; }
        } local{bLocalsDestroyed};
        ExitThread();
        bAfterExit = true;
        return 0;
    }
};

TEST(Thread, ExitThreadEndsTheWorkerAndReleasesIt)
{
    ExitingWorker worker;
    // The calling thread is the test itself, so a call that took effect would end the test and not
    // the worker.
    worker.ExitFromOutside();

    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
    EXPECT_FALSE(worker.bAfterExit);
    EXPECT_TRUE(worker.bLocalsDestroyed);
    EXPECT_EQ(Thread::GetRunningThreadCount(), 0u);

    // Called by anyone but the worker itself, it does nothing.
    worker.ExitFromOutside();
    // A worker that left through ExitThread can be started again like one that returned from Run.
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(WaitUntil([&] { return !worker.IsRunning(); }));
}

TEST(Thread, ReportsTheCallingThreadsSystemId)
{
    unsigned int const mine = Thread::GetCallingThreadID();
    EXPECT_EQ(mine, static_cast<unsigned int>(gettid()));
    // Starts equal to mine, so the check fails if the lambda does not write. The calling thread is
    // still alive, so the system cannot give its id to the new one.
    unsigned int other = mine;
    std::thread([&] { other = Thread::GetCallingThreadID(); }).join();
    EXPECT_NE(other, mine);
}

TEST(ThreadMutex, IsRecursiveForItsOwnerAndExclusiveForOthers)
{
    Thread::Mutex mutex;
    mutex.Lock();
    // A successful TryLock by the owner counts as one more lock, so with the two Lock calls three
    // Unlock calls are due before another thread can get in.
    EXPECT_TRUE(mutex.TryLock());
    mutex.Lock();

    bool otherGotIt = true;
    std::thread([&] { otherGotIt = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);

    mutex.Unlock();
    mutex.Unlock();
    mutex.Unlock();
    std::thread([&] {
        otherGotIt = mutex.TryLock();
        // Only the thread that holds the mutex may release it, so this happens inside the lambda.
        if (otherGotIt)
            mutex.Unlock();
    }).join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ThreadMutex, SerialisesWorkers)
{
    Thread::Mutex mutex;
    // A plain int on purpose of the test: only the mutex protects it, and unprotected increments
    // could overwrite each other and leave less than 4 * 10000.
    int total = 0;
    std::thread workers[4];
    for (std::thread &worker : workers) {
        worker = std::thread([&] {
            for (int i = 0; i < 10000; ++i) {
                mutex.Lock();
                ++total;
                mutex.Unlock();
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    EXPECT_EQ(total, 40000);
}

} // namespace

namespace {

// A worker that does one piece of work that takes a while, then ends.
class OneShotWorker : public Thread
{
public:
    std::atomic<bool> bDone{false};

protected:
    unsigned int Run() override
    {
        // Long enough that a WaitUntilEnded which returned early would find bDone still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bDone = true;
        return 0;
    }
};

} // namespace

// The waiter sleeps until the worker has left Run and may then destroy it
// at once; without a worker it returns at once.
TEST(Thread, WaitUntilEndedBlocksUntilTheWorkerHasLeftRun)
{
    auto *worker = new OneShotWorker;
    worker->WaitUntilEnded();
    ASSERT_TRUE(worker->Start());
    worker->WaitUntilEnded();
    EXPECT_TRUE(worker->bDone.load());
    EXPECT_FALSE(worker->IsRunning());
    // OneShotWorker has no destructor that stops it, so the delete relies on WaitUntilEnded alone.
    delete worker;
}
