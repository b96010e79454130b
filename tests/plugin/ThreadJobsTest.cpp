/*
 * Checks the worker thread behind gThreadJobs, which takes queued pairs of processor and kind and
 * runs them one after another. The tests add jobs from their own thread and follow the worker
 * through a RecordingJob. Each test creates the global object itself and has to stop, close and
 * delete it at the end.
 */
#include "plugin/jobs/ThreadJobs.h"
#include "KessumTestSupport.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ThreadJobsTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;

using KessumThreadJobs = KessumTest;

// Records the kinds it ran; kind 99 blocks until released.
class RecordingJob : public IJobProcessor
{
public:
    // Kind 99 returns without being recorded and without taking the lock, so Kinds() can be called
    // while that job blocks.
    void Process(int kind) override
    {
        if (kind == 99) {
            bStarted.store(true);
            while (!bRelease.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            bReturned.store(true);
            return;
        }
        std::lock_guard<std::mutex> lock(oMutex);
        aKinds.push_back(kind);
    }
    // Returns a copy made under the lock, because the worker may still be adding to the list.
    std::vector<int> Kinds()
    {
        std::lock_guard<std::mutex> lock(oMutex);
        return aKinds;
    }

    // Atomic because the worker and the test thread touch these flags without the lock.
    std::atomic<bool> bStarted{false};
    std::atomic<bool> bRelease{false};
    std::atomic<bool> bReturned{false};

private:
    std::mutex oMutex;
    std::vector<int> aKinds;
};

// Tries up to 2000 times with a sleep of 1 ms between, so about two seconds or more, and then asks
// once more for the final answer.
template <class Condition> bool WaitFor(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

// Also runs after a test has already called Stop, so a second Stop must do no harm.
void StopAndFree()
{
    gThreadJobs->Stop();
    gThreadJobs->Close();
    delete gThreadJobs;
    gThreadJobs = nullptr;
}

TEST_F(KessumThreadJobs, JobsRunOneAtATimeInTheOrderAdded)
{
    RecordingJob job;
    ThreadJobs::Create();
    EXPECT_TRUE(KessumTest::Logged("M KM: ThreadJobs: create"));
    for (int kind = 1; kind <= 20; ++kind)
        gThreadJobs->AddJob(&job, kind);
    ASSERT_TRUE(WaitFor([&] { return job.Kinds().size() == 20; }));
    std::vector<int> expected;
    for (int kind = 1; kind <= 20; ++kind)
        expected.push_back(kind);
    EXPECT_EQ(job.Kinds(), expected);
    StopAndFree();
}

TEST_F(KessumThreadJobs, StopWaitsForTheRunningJobAndDropsTheQueuedOnes)
{
    RecordingJob job;
    ThreadJobs::Create();
    gThreadJobs->AddJob(&job, 99);
    gThreadJobs->AddJob(&job, 1);
    gThreadJobs->AddJob(&job, 2);
    // Stop may come only after job 99 has started; if it were still queued, it would be dropped
    // like the others and never return.
    ASSERT_TRUE(WaitFor([&] { return job.bStarted.load(); }));
    // Releases the job 100 ms later, from a third thread, because Stop blocks this one until the
    // job has returned.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        job.bRelease.store(true);
    });
    gThreadJobs->Stop();
    EXPECT_TRUE(job.bReturned.load());
    EXPECT_FALSE(gThreadJobs->HasThread());
    EXPECT_EQ(gThreadJobs->GetCount(), 0);
    releaser.join();
    // Added after the stop: never queued, never run.
    gThreadJobs->AddJob(&job, 3);
    EXPECT_EQ(gThreadJobs->GetCount(), 0);
    // Leaves a worker that wrongly survived the time to run something before the list is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_TRUE(job.Kinds().empty());
    StopAndFree();
}

TEST_F(KessumThreadJobs, AnIdleWorkerStopsWithinItsSleep)
{
    ThreadJobs::Create();
    // Lets the worker find its queue empty and go to sleep before the stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto const start = std::chrono::steady_clock::now();
    gThreadJobs->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(gThreadJobs->IsStopping());
    StopAndFree();
}

} // namespace ThreadJobsTests
