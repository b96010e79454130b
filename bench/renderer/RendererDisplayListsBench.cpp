/*
 * Measures how long the renderer takes to gather and sort what one camera sees, without drawing
 * the result in the timed part. The benchmark fills a scene with shapes that share one mesh and
 * with point lights, draws it once to make it current, sets up the camera, and then times
 * SetupDisplayLists alone. The sizes of the resulting lists are reported as counters, which show
 * how much work a pass really had.
 */
#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectLightAttributes.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/Renderer.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

// A mesh of three box-shaped subsets of 24 vertices each.
GFXMesh *RendererBenchMesh()
{
    // The caller owns the returned mesh and has to release it.
    auto *mesh = static_cast<GFXMesh *>(
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeMesh));
    for (int s = 0; s < 3; ++s) {
        GFXMeshSubset *subset = mesh->CreateSubset();
        GFXVertexBuffer *vb = nullptr;
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 24, &vb);
        subset->SetVB(vb);
        // The subset has the buffer by now, so the reference from Create is given up here.
        vb->Release();
        // The boxes are stacked along z: subset 0 spans -1 to 0, subset 1 spans 0 to 1 and subset
        // 2 spans 1 to 2. ComputeBoundingVolumes has to follow the loop to take in all three.
        subset->SetBoundingBox(Box(Vector3(-1.0f, -1.0f, float(s) - 1.0f), Vector3(1.0f, 1.0f, float(s))));
    }
    mesh->ComputeBoundingVolumes();
    return mesh;
}

// One camera pass's gathering and sorting over N shape objects of three
// subsets spread in front of the camera (a quarter of them transparent,
// some outside the view) and 64 point lights.
void RendererDisplayLists(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    GFXDevice *device = kernel->GetGFXDevice();
    device->Init(0, 0, 640, 360, false, false, 0, true, nullptr, false, false, false, true);
    Scene *scene = nullptr;
    Memory::New(scene, String("Bench"));
    Object *camera = scene->CreateObject(Object::kTypeCamera);
    scene->SetActiveCamera(camera);
    GFXMesh *mesh = RendererBenchMesh();
    // A fixed seed gives the same layout in each run, so that timings and counters can be
    // compared.
    Math::SetRandomSeed(11);
    for (int64_t i = 0; i < state.range(0); ++i) {
        Object *object = scene->CreateObject(Object::kTypeShape);
        object->SetVisible(true);
        object->GetShapeAttributes()->CreateMeshInstance(mesh);
        // With 1000 objects this makes 250 transparent, or 750 of the 3000 subsets before those
        // outside the view are dropped.
        if (i % 4 == 0)
            object->GetShapeAttributes()->GetMeshInstance()->SetOpacity(0.5f);
        object->GetTransform().SetTranslation(
            Vector3(Math::Rand(-150.0f, 150.0f), Math::Rand(-20.0f, 20.0f), Math::Rand(-300.0f, -2.0f)),
            Transform::kSpaceGlobal);
        // The object has just been moved, so its old bounds are marked stale and worked out again
        // here, before the timed loop, not during the first pass.
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
    }
    for (int i = 0; i < 64; ++i) {
        Object *object = scene->CreateObject(Object::kTypeLight);
        object->SetVisible(true);
        ObjectLightAttributes *light = object->GetLightAttributes();
        light->SetDynamic(true);
        light->SetActive(true);
        light->SetColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        light->SetBaseRange(20.0f);
        object->GetTransform().SetTranslation(
            Vector3(Math::Rand(-100.0f, 100.0f), 5.0f, Math::Rand(-250.0f, -5.0f)), Transform::kSpaceGlobal);
        object->InvalidateBoundingVolumes(true);
        object->UpdateBoundingVolumes();
    }
    {
        // The inner block ends the renderer's life before the scene, the mesh and the kernel it
        // works with are gone.
        Renderer renderer(device);
        // With 64 lights in the scene and at most 8 for a material, the lights have to be chosen
        // between.
        renderer.SetMaxLightsPerMaterial(8);
        renderer.Draw(scene, false); // makes the scene the current one
        renderer.SetupCamera(camera, nullptr, nullptr);
        for (auto _ : state) {
            renderer.SetupDisplayLists(camera, true);
            benchmark::DoNotOptimize(renderer.GetOpaqueShapes().GetCount());
        }
        // Both counts are read from the lists that the last timed pass left behind.
        state.counters["opaque"] = double(renderer.GetOpaqueShapes().GetCount());
        state.counters["transparent"] = double(renderer.GetTransparentShapes().GetCount());
    }
    scene->Release();
    mesh->Release();
    kernel->Shutdown();
}
BENCHMARK(RendererDisplayLists)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
