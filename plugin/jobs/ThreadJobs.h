#pragma once

// The plug-in's one worker thread and its queue of jobs. It exists while a
// game runs (gThreadJobs): created first of the services, stopped and
// destroyed first. Jobs run one at a time in the order they were added.
// The window thread adds jobs and stops the worker.

#include "plugin/jobs/IJobProcessor.h"

#include <pthread.h>

#include <atomic>
#include <list>
#include <mutex>
#include <utility>

class ThreadJobs
{
public:
    // The worker's stack.
    static constexpr size_t kStackSize = 0x10000;
    // How long the idle worker sleeps between looks at the queue.
    static constexpr int kIdleSleepMilliseconds = 50;

    // Makes the object (logging "ThreadJobs: create"), stores it in
    // gThreadJobs and starts the worker.
    static ThreadJobs *Create();
    // Stops the worker if that has not happened yet.
    ~ThreadJobs();
    ThreadJobs(ThreadJobs const &) = delete;
    ThreadJobs &operator=(ThreadJobs const &) = delete;

    // Queues a job (not owned); nothing once stopping.
    void AddJob(IJobProcessor *job, int kind);
    // Drops the queued jobs and waits until the job in progress, if any, has
    // returned and the worker has ended; meanwhile the Steam callbacks keep
    // running, so that a job waiting for a Steam result sees it.
    void Stop();
    // Frees the queue; the owner frees the object afterwards.
    void Close();

    bool IsStopping() const { return bStopping.load(); }
    bool HasThread() const { return bThreadRunning.load(); }
    int GetCount();

private:
    ThreadJobs();
    // Starts the worker with its stack size and a priority below normal;
    // false, logged, when it cannot start.
    bool CreateWorkerThread();
    static void *ThreadEntry(void *argument);
    void Loop();

    std::list<std::pair<IJobProcessor *, int>> lJobs;
    std::atomic<int> iCount{0};
    std::mutex oMutex;
    pthread_t oThread{};
    std::atomic<bool> bThreadRunning{false};
    bool bJoinable = false;
    std::atomic<bool> bStopping{false};
};

extern ThreadJobs *gThreadJobs;
