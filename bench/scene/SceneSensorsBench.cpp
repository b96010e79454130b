#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/Quaternion.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// N sensor objects wandering in a cube of side 100, half of them with an
// AI controller, half of the sensors spheres and half turned boxes. Each
// frame every object takes a small step and the scene runs its frame: the
// sweep, the pair tests and the contact table's upkeep.
void SceneSensorPass(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Game *game = kernel->GetGameFactory()->CreateEmptyGame();
    kernel->SetCurrentGame(game);
    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    Math::SetRandomSeed(7);
    std::vector<Object *> objects;
    for (int64_t i = 0; i < state.range(0); ++i) {
        Object *object = scene->CreateObject(Object::kTypeSensor);
        ObjectSensorAttributes &sensors = *object->GetSensorAttributes();
        uint32_t index = 0;
        sensors.CreateSensor(index);
        if (i % 2 == 0) {
            sensors.SetSensorShapeTypeAt(index, kObjectSensorShapeTypeBox);
            sensors.SetSensorLocalBoxAt(index, Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
            Quaternion turn;
            turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), Math::Rand(3.0f));
            object->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
        }
        if (i % 4 < 2)
            object->CreateAIController();
        object->GetTransform().SetTranslation(
            Vector3(Math::Rand(-50.0f, 50.0f), Math::Rand(-50.0f, 50.0f), Math::Rand(-50.0f, 50.0f)),
            Transform::kSpaceGlobal);
        objects.push_back(object);
    }
    for (auto _ : state) {
        for (Object *object : objects)
            object->GetTransform().Translate(
                Vector3(Math::Rand(-0.5f, 0.5f), Math::Rand(-0.5f, 0.5f), Math::Rand(-0.5f, 0.5f)),
                Transform::kSpaceGlobal);
        scene->UpdateAllObjects();
        scene->RunOneFrame(1.0f / 60.0f, Scene::kAnyFrame);
    }
    scene->Release();
    kernel->SetCurrentGame(nullptr);
    game->Release();
    kernel->Shutdown();
}
BENCHMARK(SceneSensorPass)->Arg(500)->Arg(2000);

} // namespace
