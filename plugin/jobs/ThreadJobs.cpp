/*
 * Runs slow jobs on one worker thread, in the order they were queued. AddJob appends under the
 * mutex; Loop takes one entry at a time from the front and processes it with the mutex released,
 * so a long job does not hold up AddJob. Stop empties the queue, raises the stop flag and joins
 * the worker, and the destructor goes through it too.
 */
#include "plugin/jobs/ThreadJobs.h"

#include "plugin/core/Log.h"
#include "plugin/kessnet/Kessnet.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

ThreadJobs *gThreadJobs = nullptr;

namespace {

// Below normal: one step of niceness, best effort.
constexpr int kBelowNormalNiceness = 1;

} // namespace

ThreadJobs::ThreadJobs() { LogMessage("ThreadJobs: create"); }

ThreadJobs::~ThreadJobs() { Stop(); }

ThreadJobs *ThreadJobs::Create()
{
    gThreadJobs = new ThreadJobs();
    gThreadJobs->CreateWorkerThread();
    return gThreadJobs;
}

bool ThreadJobs::CreateWorkerThread()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackSize);
    // Set before the thread exists: set afterwards, it could overwrite the false that a quickly
    // ending Loop stores, and Stop would wait forever.
    bThreadRunning.store(true);
    int const result = pthread_create(&oThread, &attributes, &ThreadJobs::ThreadEntry, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        bThreadRunning.store(false);
        LogError("Failed to create thread");
        return false;
    }
    bJoinable = true;
    return true;
}

void *ThreadJobs::ThreadEntry(void *argument)
{
    // On Linux a niceness set by thread id applies to that thread alone, so the rest of the
    // process keeps its priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBelowNormalNiceness);
    static_cast<ThreadJobs *>(argument)->Loop();
    return nullptr;
}

void ThreadJobs::Loop()
{
    while (!bStopping.load()) {
        if (iCount == 0) {
            sched_yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSleepMilliseconds));
            continue;
        }
        std::pair<IJobProcessor *, int> job{nullptr, 0};
        {
            // Stop may have emptied the list since the look at the count.
            std::lock_guard<std::mutex> lock(oMutex);
            if (lJobs.empty() || bStopping.load())
                continue;
            job = lJobs.front();
            lJobs.pop_front();
            --iCount;
        }
        job.first->Process(job.second);
        sched_yield();
    }
    bThreadRunning.store(false);
}

void ThreadJobs::AddJob(IJobProcessor *job, int kind)
{
    if (bStopping.load() || job == nullptr)
        return;
    std::lock_guard<std::mutex> lock(oMutex);
    lJobs.emplace_back(job, kind);
    ++iCount;
}

int ThreadJobs::GetCount() { return iCount.load(); }

void ThreadJobs::Stop()
{
    if (!bJoinable)
        return;
    {
        // The worker tests the list and the flag under this same lock, so once the block ends it
        // takes no further job.
        std::lock_guard<std::mutex> lock(oMutex);
        lJobs.clear();
        iCount = 0;
        bStopping.store(true);
    }
    while (bThreadRunning.load()) {
        if (gKessnet != nullptr)
            gKessnet->Update();
        sched_yield();
    }
    pthread_join(oThread, nullptr);
    bJoinable = false;
}

void ThreadJobs::Close()
{
    std::lock_guard<std::mutex> lock(oMutex);
    lJobs.clear();
    iCount = 0;
}
