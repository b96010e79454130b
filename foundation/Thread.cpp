#include "foundation/Thread.h"

#include "foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace Tovarin::EngineCore {

namespace {

constexpr int kNicePerLevel = 5;
constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;

// The end of every worker is announced under one lock that is never
// destroyed, so that the announcing worker touches nothing of its object
// once a waiter may see it ended.
std::mutex &EndedLock()
{
    static std::mutex *pLock = new std::mutex;
    return *pLock;
}

std::condition_variable &EndedEvent()
{
    static std::condition_variable *pEvent = new std::condition_variable;
    return *pEvent;
}

} // namespace

std::atomic<unsigned int> Thread::iRunningThreadsCount{0};

Thread::Thread() = default;

Thread::~Thread() = default;

Thread::Mutex &Thread::RunningThreadsMutex()
{
    // Never destroyed: a worker may still leave Run while the program's
    // static objects are being torn down.
    static Mutex *pMutex = new Mutex;
    return *pMutex;
}

void Thread::AddRunningThread(int delta)
{
    Mutex &mutex = RunningThreadsMutex();
    mutex.Lock();
    iRunningThreadsCount.fetch_add(static_cast<unsigned int>(delta));
    mutex.Unlock();
}

unsigned int Thread::GetRunningThreadCount() { return iRunningThreadsCount.load(); }

unsigned int Thread::GetCallingThreadID() { return static_cast<unsigned int>(gettid()); }

int Thread::GetPriorityLevel(float priority)
{
    if (priority <= -0.75f)
        return -2;
    if (priority <= -0.25f)
        return -1;
    if (priority < 0.25f)
        return 0;
    if (priority < 0.75f)
        return 1;
    return 2;
}

int Thread::GetNiceOffset(int priorityLevel) { return -priorityLevel * kNicePerLevel; }

bool Thread::Start()
{
    if (IsRunning())
        return true;
    return CreateThread();
}

bool Thread::CreateThread()
{
    iStartPriorityLevel = GetPriorityLevel(fPriority);
    {
        std::lock_guard<std::mutex> guard(oLock);
        bEventSignalled = false;
        bPaused = false;
        bWantPause = false;
        bWantStop = false;
        bHasThread = true;
    }
    bRunning = true;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t handle;
    int const error = pthread_create(&handle, &attributes, &Thread::EntryPoint, this);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        bHasThread = false;
        bRunning = false;
        Log::WarningF(0, "Could not create thread '%s': %s", sName, strerror(error));
        return false;
    }
    return true;
}

// Leaves the running-thread count and releases the thread's resources when
// the worker leaves Run, by returning or through ExitThread (whose unwinding
// runs this after the locals of Run are gone).
class Thread::EndOfRun
{
public:
    explicit EndOfRun(Thread *thread) : pThread(thread) { AddRunningThread(+1); }
    ~EndOfRun()
    {
        AddRunningThread(-1);
        if (pThread->bHasThread)
            pThread->ReleaseThread();
    }
    EndOfRun(EndOfRun const &) = delete;
    EndOfRun &operator=(EndOfRun const &) = delete;

private:
    Thread *pThread;
};

void *Thread::EntryPoint(void *self)
{
    auto *thread = static_cast<Thread *>(self);
    if (thread == nullptr)
        return nullptr;
    thread->hWorker = pthread_self();
    ApplyPriority(thread->iStartPriorityLevel);

    EndOfRun endOfRun(thread);
    thread->Run();
    return nullptr;
}

void Thread::ApplyPriority(int priorityLevel)
{
    if (priorityLevel == 0)
        return;
    // A new thread inherits its creator's niceness; the levels are relative
    // to the process, as they are to a process's priority class elsewhere.
    errno = 0;
    int const processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    if (errno != 0)
        return;
    int const nice = std::clamp(processNice + GetNiceOffset(priorityLevel), kNiceMin, kNiceMax);
    // Best effort: raising the priority needs privileges the player rarely
    // has, and a refusal leaves the thread at normal priority.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void Thread::ReleaseThread()
{
    {
        std::lock_guard<std::mutex> guard(oLock);
        bHasThread = false;
        bEventSignalled = false;
        bPaused = false;
        bWantPause = false;
        bWantStop = false;
    }
    // Last touch of the object: once the owner sees running false it may
    // destroy it.
    std::lock_guard<std::mutex> guard(EndedLock());
    bRunning = false;
    EndedEvent().notify_all();
}

void Thread::WaitUntilEnded()
{
    std::unique_lock<std::mutex> lock(EndedLock());
    EndedEvent().wait(lock, [this] { return !bRunning.load(); });
}

void Thread::SetPriority(float priority)
{
    // Anything not above -1, NaN included, is the lowest priority.
    if (!(priority > -1.0f))
        fPriority = -1.0f;
    else
        fPriority = std::min(priority, 1.0f);
}

void Thread::SetName(char const *name)
{
    if (name == nullptr)
        name = "";
    size_t const length = strnlen(name, kNameSize - 1);
    memcpy(sName, name, length);
    sName[length] = 0;
}

void Thread::SignalEvent()
{
    bEventSignalled = true;
    oEvent.notify_one();
}

void Thread::SetWantPause()
{
    if (!bHasThread)
        return;
    std::lock_guard<std::mutex> guard(oLock);
    if (!bPaused && !bWantStop)
        bWantPause = true;
}

void Thread::Resume()
{
    if (!bHasThread)
        return;
    std::lock_guard<std::mutex> guard(oLock);
    bWantPause = false;
    if (bPaused) {
        SignalEvent();
        bPaused = false;
    }
}

void Thread::SetWantStop()
{
    {
        std::lock_guard<std::mutex> guard(oLock);
        bWantStop = true;
        bWantPause = false;
    }
    if (!bHasThread)
        return;
    // A paused worker wakes up and sees the stop.
    std::lock_guard<std::mutex> guard(oLock);
    if (bPaused) {
        SignalEvent();
        bPaused = false;
    }
}

void Thread::CheckWantPause()
{
    if (!bHasThread)
        return;
    std::unique_lock<std::mutex> lock(oLock);
    if (!bWantPause || bWantStop || bPaused)
        return;
    bPaused = true;
    bWantPause = false;
    oEvent.wait(lock, [this] { return bEventSignalled; });
    bEventSignalled = false;
}

bool Thread::IsCallingThreadTheWorker() const { return pthread_equal(hWorker, pthread_self()) != 0; }

void Thread::ExitThread()
{
    if (!bHasThread || !IsCallingThreadTheWorker())
        return;
    pthread_exit(nullptr);
}

} // namespace Tovarin::EngineCore
