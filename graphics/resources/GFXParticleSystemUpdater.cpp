#include "graphics/resources/GFXParticleSystemUpdater.h"

#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXRenderable.h"

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

void ParticleUpdaterSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The worker's idle clock: real seconds, or the test clock renderables use.
double ParticleUpdaterNow()
{
    if (GFXRenderable::TimeSource source = GFXRenderable::GetTimeSource())
        return source();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

GFXParticleSystemUpdater::GFXParticleSystemUpdater()
{
    SetName("GFXParticleSystemUpdaterThread");
    SetPriority(-0.1f);
    SetProcessor(2);
    for (int i = 0; i < 2; ++i) {
        aQueues[i].Reserve(512);
        aQueueCounts[i].store(0);
    }
}

GFXParticleSystemUpdater::~GFXParticleSystemUpdater()
{
    SetWantStop();
    while (IsRunning())
        ParticleUpdaterSleep();
}

void GFXParticleSystemUpdater::Wake()
{
    // Resume takes the thread's lock, clears want-pause and signals a parked
    // worker.
    if (IsPaused() || GetWantPause())
        Resume();
}

bool GFXParticleSystemUpdater::PushParticleSystem(GFXParticleSystemInstance *instance, float timeStep,
                                                  Scene const *scene)
{
    if (!IsRunning() && !CreateThread())
        return false;
    oQueueLock.Lock();
    Array<ParticleSystemInfo> &queue = aQueues[iFillIndex];
    bool const added =
        queue.Add(ParticleSystemInfo{instance, scene, timeStep}) != Array<ParticleSystemInfo>::kInvalidIndex;
    if (added)
        aQueueCounts[iFillIndex].store(queue.GetCount());
    oQueueLock.Unlock();
    if (!added)
        return false;
    Wake();
    return true;
}

void GFXParticleSystemUpdater::Flush()
{
    if (!IsRunning())
        return;
    // Waking again on each turn closes the gap where a push lands just
    // before the worker decides to park.
    while (IsRunning() && (aQueueCounts[0].load() != 0 || aQueueCounts[1].load() != 0)) {
        Wake();
        ParticleUpdaterSleep();
    }
}

unsigned int GFXParticleSystemUpdater::Run()
{
    double idleSince = ParticleUpdaterNow();
    if (GetWantStop())
        return 0;
    while (!GetWantStop()) {
        // Only the worker changes the work index, so the work queue can be
        // read without the lock; pushes go to the other queue meanwhile.
        Array<ParticleSystemInfo> &work = aQueues[iWorkIndex];
        uint32_t const n = work.GetCount();
        if (n > 0) {
            for (uint32_t i = 0; i < n; ++i)
                work[i].pInstance->UpdateParticles(work[i].fTimeStep, false, work[i].pScene);
        } else {
            ParticleUpdaterSleep();
        }

        oQueueLock.Lock();
        work.RemoveAll(false);
        aQueueCounts[iWorkIndex].store(0);
        uint32_t const swapped = iWorkIndex;
        iWorkIndex = iFillIndex;
        iFillIndex = swapped;
        bool const moreWork = !aQueues[iWorkIndex].IsEmpty();
        oQueueLock.Unlock();

        double const now = ParticleUpdaterNow();
        if (moreWork)
            idleSince = now;
        else if (now - idleSince > double(kIdleSecondsBeforeParking))
            SetWantPause();
        // Parks here when asked to, until a push, a flush or a stop; a push
        // that landed after the swap cancels the pause.
        if (GetWantPause() && aQueueCounts[iFillIndex].load() != 0)
            Resume();
        CheckWantPause();
    }
    return 0;
}

} // namespace Tovarin::EngineCore
