/*
 * Runs the ocean step of queued scenes on one worker thread, in the order they were pushed.
 * PushScene marks a scene busy and appends it; Run copies the front entry, works on it without the
 * lock and then removes it. Callers and worker share the queue, so each access after construction
 * holds oQueueLock.
 */
#include "scene/SceneOceanUpdater.h"

#include "scene/Scene.h"

#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

void SceneOceanUpdaterSleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Holds the queue lock for a scope.
class SceneOceanUpdaterGuard
{
public:
    explicit SceneOceanUpdaterGuard(Thread::Mutex &mutex) : rMutex(mutex) { rMutex.Lock(); }
    ~SceneOceanUpdaterGuard() { rMutex.Unlock(); }
    SceneOceanUpdaterGuard(SceneOceanUpdaterGuard const &) = delete;
    SceneOceanUpdaterGuard &operator=(SceneOceanUpdaterGuard const &) = delete;

private:
    Thread::Mutex &rMutex;
};

} // namespace

SceneOceanUpdater::SceneOceanUpdater()
{
    SetName("SceneOceanUpdaterThread");
    SetPriority(kPriority);
    SetProcessor(kProcessor);
    oQueue.Create(kQueueSize);
}

SceneOceanUpdater::~SceneOceanUpdater()
{
    SetWantStop();
    // Run uses the queue until it returns, so the queue may go only after that; a step already
    // begun is finished and popped first.
    while (IsRunning())
        SceneOceanUpdaterSleep(1);
    SceneOceanUpdaterGuard guard(oQueueLock);
    for (uint32_t i = 0; i < oQueue.GetCount(); ++i)
        oQueue.GetAt(i)->pScene->SetOceanBusy(false);
    oQueue.Destroy();
}

bool SceneOceanUpdater::PushScene(Scene *scene, Vector3 const &position)
{
    if (scene == nullptr)
        return false;
    if (!IsRunning() && !Start())
        return false;
    SceneOceanUpdaterGuard guard(oQueueLock);
    if (oQueue.IsFull())
        return false;
    // Busy before the worker can see the entry.
    scene->SetOceanBusy(true);
    SceneInfo info;
    info.pScene = scene;
    info.vPosition = position;
    oQueue.PushBack(info);
    return true;
}

uint32_t SceneOceanUpdater::GetQueuedSceneCount()
{
    SceneOceanUpdaterGuard guard(oQueueLock);
    return oQueue.GetCount();
}

void SceneOceanUpdater::Flush()
{
    // An entry is popped only after its step, so a count of zero also means that no step is in
    // progress.
    while (IsRunning() && GetQueuedSceneCount() != 0)
        SceneOceanUpdaterSleep(1);
}

unsigned int SceneOceanUpdater::Run()
{
    while (!GetWantStop()) {
        SceneInfo info;
        bool work = false;
        {
            SceneOceanUpdaterGuard guard(oQueueLock);
            if (SceneInfo const *first = oQueue.GetFirst()) {
                // Copied out so that the lock is free during the step and PushScene need not wait
                // for it.
                info = *first;
                work = true;
            }
        }
        if (work) {
            // The entry stays queued while its scene is worked on, so that
            // the queue's limit counts it.
            info.pScene->UpdateOceanPrimaryData(info.vPosition);
            SceneOceanUpdaterGuard guard(oQueueLock);
            // Still the entry copied above: pushes go to the back and nothing else pops.
            oQueue.PopFirst();
        }
        SceneOceanUpdaterSleep(work ? 0 : 1);
        CheckWantPause();
    }
    return 0;
}

} // namespace Tovarin::EngineCore
