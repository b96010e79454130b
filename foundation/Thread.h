#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace Tovarin::EngineCore {

// Base of every worker thread. A derived class supplies Run; the base starts
// the system thread, applies a priority, counts the threads inside Run, and
// gives the owner and the worker a cooperative protocol: the owner asks for a
// pause or a stop, the worker polls GetWantStop and waits in CheckWantPause.
//
// Stopping, as owners do it: SetWantStop(), then sleep 1 ms at a time while
// IsRunning(). The ending thread releases its own system resources, so the
// owner never joins it; the object must outlive the thread.
class Thread
{
public:
    // The engine's lock; recursive for the thread that holds it.
    class Mutex
    {
    public:
        Mutex() = default;
        Mutex(Mutex const &) = delete;
        Mutex &operator=(Mutex const &) = delete;

        void Lock() { oMutex.lock(); }
        void Unlock() { oMutex.unlock(); }
        bool TryLock() { return oMutex.try_lock(); }

    private:
        std::recursive_mutex oMutex;
    };

    static constexpr int kNameSize = 64;

    Thread();
    virtual ~Thread();
    Thread(Thread const &) = delete;
    Thread &operator=(Thread const &) = delete;

    // Owner side.
    bool Start();
    void SetPriority(float priority);
    void SetName(char const *name);
    void SetProcessor(unsigned int processor) { iProcessor = processor; }
    void SetStackSize(unsigned int stackSize) { iStackSize = stackSize; }
    void SetWantPause();
    void Resume();
    void SetWantStop();
    // Blocks the calling thread, without polling, until the worker has left
    // Run; at once when no worker runs. Never called by the worker itself.
    // The owner may destroy the object as soon as it returns.
    void WaitUntilEnded();

    bool IsRunning() const { return bRunning.load(); }
    bool IsPaused() const { return bPaused.load(); }
    bool GetWantPause() const { return bWantPause.load(); }
    bool GetWantStop() const { return bWantStop.load(); }
    float GetPriority() const { return fPriority; }
    char const *GetName() const { return sName; }
    unsigned int GetProcessor() const { return iProcessor; }
    unsigned int GetStackSize() const { return iStackSize; }

    static unsigned int GetRunningThreadCount();
    static unsigned int GetCallingThreadID();

    // The system priority level a stored priority starts a thread with:
    // -2 lowest, -1 below normal, 0 normal, +1 above normal, +2 highest.
    static int GetPriorityLevel(float priority);
    // The niceness change for a priority level. Lowering always applies;
    // raising needs privileges and is skipped when the system refuses.
    static int GetNiceOffset(int priorityLevel);

protected:
    virtual unsigned int Run() = 0;

    bool CreateThread();

    // Worker side, called from inside Run.
    void CheckWantPause();
    // Ends the calling worker thread at once; nothing below the call runs.
    void ExitThread();

private:
    class EndOfRun;

    static void *EntryPoint(void *self);
    static void ApplyPriority(int priorityLevel);
    static void AddRunningThread(int delta);
    static Mutex &RunningThreadsMutex();

    void SignalEvent();
    void ReleaseThread();
    bool IsCallingThreadTheWorker() const;

    std::atomic<bool> bRunning{false};
    std::atomic<bool> bPaused{false};
    std::atomic<bool> bWantPause{false};
    std::atomic<bool> bWantStop{false};
    // True from a successful start until the thread ends; stands for the
    // thread handle, which the ending thread releases itself.
    std::atomic<bool> bHasThread{false};

    // Guards the request flags and the wake-up event.
    std::mutex oLock;
    // The automatic-reset event a paused worker waits on.
    std::condition_variable oEvent;
    bool bEventSignalled = false;

    float fPriority = 0.0f;
    // The level the next started thread applies to itself.
    int iStartPriorityLevel = 0;
    // The worker's own identity, written by the worker as it starts.
    pthread_t hWorker{};
    char sName[kNameSize] = {};
    unsigned int iProcessor = 0;
    unsigned int iStackSize = 0;

    static std::atomic<unsigned int> iRunningThreadsCount;
};

} // namespace Tovarin::EngineCore
