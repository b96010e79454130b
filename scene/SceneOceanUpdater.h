#pragma once

#include "foundation/Queue.h"
#include "foundation/Thread.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;

// The ocean's worker: runs the spectral step of queued scenes'
// oceans (Scene::UpdateOceanPrimaryData) off the window thread, one scene at
// a time. A queued scene's ocean is busy until its step is done; the window
// thread then leaves the ocean's data alone. Its thread starts with the
// first push and stops when the updater is destroyed.
class SceneOceanUpdater : public Thread
{
public:
    struct SceneInfo
    {
        Scene *pScene = nullptr;
        // The camera's world position when queued.
        Vector3 vPosition{0.0f, 0.0f, 0.0f};
    };

    static constexpr uint32_t kQueueSize = 4;
    static constexpr float kPriority = -0.3f;
    static constexpr unsigned int kProcessor = 3;

    SceneOceanUpdater();
    // Stops the thread; scenes still queued are marked not busy, so that
    // nothing waits on them afterwards.
    ~SceneOceanUpdater() override;

    // Queues the scene and marks its ocean busy; false, leaving the scene
    // untouched, when the queue is full or the thread cannot start.
    bool PushScene(Scene *scene, Vector3 const &position);
    // Waits while the thread runs and scenes are queued.
    void Flush();
    uint32_t GetQueuedSceneCount();

protected:
    unsigned int Run() override;

private:
    Thread::Mutex oQueueLock;
    Queue<SceneInfo> oQueue;
};

} // namespace Tovarin::EngineCore
