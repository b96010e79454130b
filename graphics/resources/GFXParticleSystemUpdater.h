#pragma once

#include "foundation/Array.h"
#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class GFXParticleSystemInstance;
class Scene;

// Moves particle updates off the main thread. Instances push themselves
// with their time step; the worker runs their updates in push order and
// marks each one finished, and the instance picks the result up in a later
// frame. The worker starts on the first push and parks after ten seconds
// without work; a push or a flush wakes it.
class GFXParticleSystemUpdater : public Thread
{
public:
    struct ParticleSystemInfo
    {
        GFXParticleSystemInstance *pInstance;
        Scene const *pScene;
        float fTimeStep;
    };

    static constexpr float kIdleSecondsBeforeParking = 10.0f;

    GFXParticleSystemUpdater();
    ~GFXParticleSystemUpdater() override;
    GFXParticleSystemUpdater(GFXParticleSystemUpdater const &) = delete;
    GFXParticleSystemUpdater &operator=(GFXParticleSystemUpdater const &) = delete;

    bool PushParticleSystem(GFXParticleSystemInstance *instance, float timeStep, Scene const *scene);
    // Waits until both queues are empty; nothing to wait for when the worker
    // does not run.
    void Flush();

protected:
    unsigned int Run() override;

private:
    void Wake();

    Mutex oQueueLock;
    Array<ParticleSystemInfo> aQueues[2];
    // Counts of the two queues, readable without the lock by Flush.
    std::atomic<uint32_t> aQueueCounts[2];
    uint32_t iWorkIndex = 0;
    uint32_t iFillIndex = 1;
};

} // namespace Tovarin::EngineCore
