/*
 * Measures the occlusion manager's own work per frame, with a stub in place of the graphics
 * driver's queries. The benchmark installs two query callbacks as the OpenGL back end, builds a
 * scene of boxes, and runs the manager's cycle of collecting, listing and submitting. It first
 * runs that cycle until a box counts as hidden, which also warms the manager up, and then times
 * it. The back end and driver kind are set through static calls, so they are put back before the
 * benchmark returns.
 */
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshGenerator.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Queries of a driver that answers at once: every box is behind the
// occluder. Only the manager's own work is measured.
GFXHandle gOcclusionBenchNext = 1;
bool OcclusionBenchCreate(GFXDevice &, GFXHandle &handle)
{
    // The counter is not reset between runs, so a new query does not get the handle of an earlier
    // one.
    handle = gOcclusionBenchNext++;
    return true;
}
bool OcclusionBenchCheck(GFXDevice &, GFXHandle, uint32_t &pixels)
{
    // No visible pixels, together with a true return, means that the result is ready and the box
    // is hidden.
    pixels = 0;
    return true;
}

// One frame of the main camera's occlusion work over N candidates: the
// results of the last frame read, every candidate listed and its box
// submitted in one instanced call. The "frames to hide" counter is how many
// frames a box behind the occluder takes to be hidden.
void RendererOcclusionFrame(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    GFXDevice *device = kernel->GetGFXDevice();
    device->Init(0, 0, 640, 360, false, false, 0, true, nullptr, false, false, false, true);
    // The callbacks not set here stay null. The struct is a local handed over by address, which is
    // why the back end is cleared again at the end of the function.
    GFXHardwareBackEnd hardware = {};
    hardware.CreateOcclusionQuery = OcclusionBenchCreate;
    hardware.CheckOcclusionQuery = OcclusionBenchCheck;
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &hardware);
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverOpenGL);
    // Set by hand after Init, so that the device reports occlusion queries whatever it found for
    // itself.
    device->GetCaps().occlusionQueries = 1;

    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    scene->SetActiveCamera(camera);
    GFXMesh *mesh = nullptr;
    GFXMesh::Create(&mesh);
    GFXMeshGenerator::GetInstance()->GenerateBox(mesh->CreateSubset(), Vector3(1.0f, 1.0f, 1.0f),
                                                 Vector3(0.0f, 0.0f, 0.0f));
    mesh->ComputeBoundingVolumes();
    // The same seed places the boxes identically in each run.
    Math::SetRandomSeed(5);
    std::vector<Object *> candidates;
    for (int64_t i = 0; i < state.range(0); ++i) {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->GetShapeAttributes()->CreateMeshInstance(mesh);
        object->GetTransform().SetTranslation(
            Vector3(Math::Rand(-50.0f, 50.0f), Math::Rand(-10.0f, 10.0f), Math::Rand(-200.0f, -20.0f)),
            Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
        candidates.push_back(object);
    }
    {
        Renderer renderer(device);
        RendererOcclusionManager *manager = renderer.GetOcclusionManager();
        ObjectCameraAttributes *attributes = camera->GetCameraAttributes();
        // The order matters: the results of the previous frame's queries are read before this
        // frame lists and submits new ones.
        auto frame = [&] {
            manager->CollectResults(attributes);
            manager->AddOccluder(attributes, nullptr);
            for (Object *object : candidates)
                manager->AddQuery(attributes, object);
            manager->SubmitQueries(attributes);
        };
        int framesToHide = 0;
        // The state is tested before each frame, so a box found hidden after two frames gives a
        // count of 2. The limit of 16 ends the loop if the box is never hidden. Taking the last
        // candidate needs a non-empty list, which the argument of 1000 provides.
        while (!manager->IsOccluded(attributes, candidates.back()) && framesToHide < 16) {
            frame();
            ++framesToHide;
        }
        for (auto _ : state) {
            frame();
            benchmark::DoNotOptimize(attributes->GetOcclusionData().hOccludedCounters.GetCount());
        }
        state.counters["frames to hide"] = double(framesToHide);
        // The pool's size after the run shows how many queries the manager keeps for this camera.
        state.counters["queries"] = double(attributes->GetOcclusionData().aQueryPool.GetCount());
    }
    scene->Release();
    mesh->Release();
    // Later benchmarks in the same program would otherwise still find the OpenGL driver kind and a
    // pointer to a local that no longer exists.
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverNull);
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    kernel->Shutdown();
}
BENCHMARK(RendererOcclusionFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
