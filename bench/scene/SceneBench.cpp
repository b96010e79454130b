#include "foundation/Frustum.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

// A scene of N objects spread along a line in front of a camera: a quarter
// each with distance, frustum and zone activation and with distance
// clipping, one in ten with a controller that runs.
Scene *SceneBenchMakeScene(int64_t count)
{
    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    scene->CreateActivationZone("half", Vector3(0.0f, -10.0f, -10.0f),
                                Vector3(float(count) / 2, 10.0f, 10.0f));
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    Matrix44 view;
    view.CreateOrtho(Vector2(-100.0f, -100.0f), Vector2(100.0f, 100.0f), -100.0f, 100.0f, false);
    camera->GetCameraAttributes()->SetFrustum(Frustum(view));
    scene->SetActiveCamera(camera);
    for (int64_t i = 0; i < count; ++i) {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->GetTransform().SetTranslation(Vector3(float(i), 0.0f, 0.0f), Transform::kSpaceGlobal);
        object->Update(true);
        switch (i % 4) {
        case 0:
            object->SetDistanceAutoActivation(true);
            break;
        case 1:
            object->SetFrustumAutoActivation(true);
            break;
        case 2:
            object->SetZoneAutoActivation(true);
            break;
        default:
            object->SetUseDistanceClipping(true);
        }
        if (i % 10 == 0)
            object->CreateAnimController();
    }
    return scene;
}

void SceneObjectPass(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Scene *scene = SceneBenchMakeScene(state.range(0));
    uint32_t frame = 0;
    for (auto _ : state)
        scene->RunOneFrame(1.0f / 60.0f, frame++);
    scene->Release();
    kernel->Shutdown();
}
BENCHMARK(SceneObjectPass)->Arg(500)->Arg(5000);

// Adding and removing runtime objects in a scene of N: the ordered object
// table and the fifteen caches move their entries on every change.
void SceneAddRemoveRuntimeObjects(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Scene *scene = SceneBenchMakeScene(state.range(0));
    ObjectFactory *factory = kernel->GetObjectFactory();
    uint32_t id = Object::kRuntimeIDFlag;
    for (auto _ : state) {
        Object *object = factory->CreateObject(Object::kTypeShape, 0);
        object->SetID(++id);
        scene->AddObject(object);
        scene->RemoveObject(object, true);
        object->Release();
    }
    scene->Release();
    kernel->Shutdown();
}
BENCHMARK(SceneAddRemoveRuntimeObjects)->Arg(500)->Arg(5000);

} // namespace
