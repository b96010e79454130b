#include "scene/SceneTestSupport.h"

#include "scene/Scene.h"
#include "scene/SceneOceanUpdater.h"
#include "scene/ocean/IFFTransform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace Tovarin::EngineCore::KernelTest {

namespace {

using namespace std::chrono_literals;

// Waits until the condition holds, at most five seconds.
template <class Condition> bool OceanUpdaterEventually(Condition condition)
{
    auto const until = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class SceneOceanUpdaterThreadTest : public SceneFixture
{
protected:
    // Pauses the worker between scenes, so that pushed scenes stay queued.
    static void PauseWorker(SceneOceanUpdater &updater)
    {
        updater.SetWantPause();
        ASSERT_TRUE(OceanUpdaterEventually([&] { return updater.IsPaused(); }));
    }

    Scene *NewOceanScene(char const *name, uint16_t gridSize)
    {
        Scene *scene = NewScene(name);
        EXPECT_TRUE(scene->CreateOcean(gridSize, 1.0f, 8.0f));
        Object *camera = scene->CreateObject(Object::kTypeCamera);
        camera->GetTransform().SetTranslation(Vector3(0.25f, 3.0f, -0.5f), Transform::kSpaceGlobal);
        scene->SetActiveCamera(camera);
        camera->Release();
        return scene;
    }
};

TEST_F(SceneOceanUpdaterThreadTest, TheFirstPushStartsTheThread)
{
    SceneOceanUpdater updater;
    EXPECT_STREQ(updater.GetName(), "SceneOceanUpdaterThread");
    EXPECT_EQ(updater.GetPriority(), -0.3f);
    EXPECT_EQ(updater.GetProcessor(), 3u);
    EXPECT_FALSE(updater.IsRunning());
    Scene *scene = NewScene("One");
    EXPECT_FALSE(updater.PushScene(nullptr, Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(updater.IsRunning());
    ASSERT_TRUE(updater.PushScene(scene, Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(updater.IsRunning());
    updater.Flush();
    EXPECT_TRUE(OceanUpdaterEventually([&] { return !scene->IsOceanBusy(); }));
}

// Four scenes wait at most; a fifth is refused and its ocean stays free.
// Every queued scene is busy until the worker has done it.
TEST_F(SceneOceanUpdaterThreadTest, SlotLimitAndBusyProtocol)
{
    SceneOceanUpdater updater;
    Scene *scenes[6];
    for (int i = 0; i < 6; ++i)
        scenes[i] = NewOceanScene(("Slot" + std::to_string(i)).c_str(), 8);
    ASSERT_TRUE(updater.PushScene(scenes[0], Vector3(0.0f, 0.0f, 0.0f)));
    updater.Flush();
    PauseWorker(updater);
    for (int i = 1; i < 5; ++i) {
        ASSERT_TRUE(updater.PushScene(scenes[i], Vector3(0.0f, 0.0f, 0.0f))) << i;
        EXPECT_TRUE(scenes[i]->IsOceanBusy());
    }
    EXPECT_EQ(updater.GetQueuedSceneCount(), 4u);
    EXPECT_FALSE(updater.PushScene(scenes[5], Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(scenes[5]->IsOceanBusy());
    // While busy the scene's frame leaves the queue alone.
    float const time = scenes[1]->GetOceanWaveTime();
    scenes[1]->UpdateOcean(0.5f);
    EXPECT_GT(scenes[1]->GetOceanWaveTime(), time);
    EXPECT_EQ(updater.GetQueuedSceneCount(), 4u);
    updater.Resume();
    updater.Flush();
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(OceanUpdaterEventually([&] { return !scenes[i]->IsOceanBusy(); })) << i;
    EXPECT_EQ(updater.GetQueuedSceneCount(), 0u);
}

// Destroying an ocean the worker owns waits for the worker.
TEST_F(SceneOceanUpdaterThreadTest, DestroyOceanWaitsWhileBusy)
{
    SceneOceanUpdater updater;
    Scene *scene = NewOceanScene("Waiting", 16);
    ASSERT_TRUE(updater.PushScene(NewScene("Starter"), Vector3(0.0f, 0.0f, 0.0f)));
    updater.Flush();
    PauseWorker(updater);
    ASSERT_TRUE(updater.PushScene(scene, Vector3(0.0f, 0.0f, 0.0f)));
    std::atomic<bool> resumed{false};
    std::thread helper([&] {
        std::this_thread::sleep_for(50ms);
        resumed = true;
        updater.Resume();
    });
    scene->DestroyOcean(false);
    EXPECT_TRUE(resumed.load());
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_FALSE(scene->IsOceanBusy());
    helper.join();
}

// An updater that goes first at shutdown frees the scenes still queued, so
// that destroying them later does not wait for ever.
TEST_F(SceneOceanUpdaterThreadTest, ShutdownFreesQueuedScenes)
{
    Scene *first = NewOceanScene("Left1", 8);
    Scene *second = NewOceanScene("Left2", 8);
    {
        SceneOceanUpdater updater;
        ASSERT_TRUE(updater.PushScene(NewScene("Starter"), Vector3(0.0f, 0.0f, 0.0f)));
        updater.Flush();
        PauseWorker(updater);
        ASSERT_TRUE(updater.PushScene(first, Vector3(0.0f, 0.0f, 0.0f)));
        ASSERT_TRUE(updater.PushScene(second, Vector3(0.0f, 0.0f, 0.0f)));
    }
    EXPECT_FALSE(first->IsOceanBusy());
    EXPECT_FALSE(second->IsOceanBusy());
    first->DestroyOcean(false);
    second->Clear();
    EXPECT_FALSE(first->HasOcean());
    EXPECT_FALSE(second->HasOcean());
}

// Several scenes run their frames against the kernel's updater for ten
// seconds, their oceans made again now and then while the worker may own
// them; the thread checker sees no race and every surface stays finite.
TEST_F(SceneOceanUpdaterThreadTest, ManyScenesPushingForTenSeconds)
{
    Scene *scenes[6];
    for (int i = 0; i < 6; ++i)
        scenes[i] = NewOceanScene(("Busy" + std::to_string(i)).c_str(), i % 2 == 0 ? 16 : 32);
    auto const until = std::chrono::steady_clock::now() + 10s;
    uint32_t frame = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (Scene *scene : scenes)
            scene->RunOneFrame(1.0f / 60.0f, Scene::kAnyFrame);
        ++frame;
        if (frame % 97 == 0) {
            Scene *scene = scenes[frame % 6];
            ASSERT_TRUE(scene->CreateOcean(scene->GetOceanGridSize(), 1.0f, 8.0f));
        }
        if (frame % 89 == 0)
            scenes[frame % 6]->SetOceanWavesAmplitude(frame % 2 == 0 ? 0.0f : 1.5f);
        std::this_thread::sleep_for(1ms);
    }
    kernel->GetSceneOceanUpdater()->Flush();
    for (Scene *scene : scenes) {
        ASSERT_TRUE(OceanUpdaterEventually([&] { return !scene->IsOceanBusy(); }));
        ASSERT_TRUE(scene->HasOcean());
        IFFTransform const *heights = scene->GetOceanHeightTransform();
        for (int i = 0; i < heights->GetSize() * heights->GetSize(); ++i)
            ASSERT_TRUE(std::isfinite(heights->GetValues()[i]));
        EXPECT_TRUE(std::isfinite(scene->GetOceanHeightAtPoint(0.5f, 0.5f)));
    }
    EXPECT_GT(frame, 100u);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
