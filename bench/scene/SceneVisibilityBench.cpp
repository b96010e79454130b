/*
 * Measures two kinds of visibility work: rebuilding the PVS of a scene of two rooms, and testing
 * segments against an octree of random triangles. For the first, a SceneGeometryAccess made here
 * is installed to present one wall as a static occluder, and is taken out again before its buffer
 * and the scene are released. The two octree benchmarks share a cached tree and the same segments.
 * Fixed seeds keep the random input the same from run to run.
 */
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "scene/Octree.h"
#include "scene/Scene.h"
#include "scene/SceneGeometryAccess.h"
#include "scene/SceneSectorManager.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

// One static occluder: the object given, with one subset holding the
// buffer given.
class VisibilityBenchWall : public SceneGeometryAccess
{
public:
    // Both pointers are borrowed: the scene holds the wall object, and the benchmark releases the
    // buffer itself.
    Object const *pWall = nullptr;
    GFXVertexBuffer *pVB = nullptr;

    bool HasMesh(Object const *o) const override { return o == pWall; }
    uint32_t GetSubsetCount(Object const *o) const override { return o == pWall ? 1 : 0; }
    GFXVertexBuffer *GetSubsetVB(Object const *o, uint32_t) const override
    {
        return o == pWall ? pVB : nullptr;
    }
    bool GetRenderOption(Object const *o, uint32_t option) const override
    {
        // Other options, and other objects, get false, so the wall is the one occluder.
        return o == pWall && option == kRenderOptionStaticOccluder;
    }
};

Object *VisibilityBenchAdd(Scene *scene, Vector3 const &at)
{
    Object *object = scene->CreateObject(Object::kTypeShape);
    object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
    object->Update(true);
    return object;
}

// Two rooms of 40 x 10 x 20 parted by a wall, cut into 2^depth leaves.
void SceneVisibilityPVS(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    Scene *scene = nullptr;
    Memory::New(scene, String("Rooms"));
    // These two objects mark opposite corners of the 80 x 10 x 20 space, each centre half a unit
    // inside: -39.5 for an edge at -40, 9.5 for one at 10.
    VisibilityBenchAdd(scene, Vector3(-39.5f, 0.5f, -9.5f));
    VisibilityBenchAdd(scene, Vector3(39.5f, 9.5f, 9.5f));
    VisibilityBenchWall wall;
    Object *wallObject = VisibilityBenchAdd(scene, Vector3(0.0f, 5.0f, 0.0f));
    wallObject->SetVisible(true);
    wall.pWall = wallObject;
    // Two triangles in the plane x = 0, relative to the wall object at height 5. They reach from y
    // -1 to 11 and z -11 to 11, one unit past the rooms on each side, so that no line of sight
    // slips round an edge.
    Vector3 const quad[6] = {{0, -6, -11}, {0, 6, -11}, {0, 6, 11}, {0, -6, -11}, {0, 6, 11}, {0, -6, 11}};
    GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageSystemMemory, 0, 6,
                            &wall.pVB);
    wall.pVB->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < 6; ++i)
        wall.pVB->SetPosition(i, quad[i].x, quad[i].y, quad[i].z);
    wall.pVB->Unlock();
    SceneGeometryAccess::Install(&wall);
    SceneSectorManager *sectors = scene->GetSectorManager();
    sectors->SetMinLeafSize(Vector3(1.0f, 1.0f, 1.0f));
    // A depth of 4 allows up to 16 leaves and 6 up to 64; the leaves counter shows how many were
    // made.
    sectors->SetMaxDepth(uint16_t(state.range(0)));
    for (auto _ : state) {
        // Seeded inside the loop, so that each rebuild starts from the same random state and the
        // iterations are comparable.
        Math::SetRandomSeed(1234);
        benchmark::DoNotOptimize(sectors->RebuildPVS());
    }
    state.counters["leaves"] = double(sectors->GetLeafSectorsCount());
    state.counters["hidden share"] = double(sectors->ComputePVSAverageGain());
    // The wall is a local object, so it must be uninstalled before this function returns.
    SceneGeometryAccess::Install(nullptr);
    wall.pVB->Release();
    scene->Release();
    kernel->Shutdown();
}
BENCHMARK(SceneVisibilityPVS)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond);

// Segments across a box of small random triangles: the line-of-sight test
// and the nearest hit, per second.
Octree const &SceneVisibilityOctree(int64_t triangles)
{
    // The library may call a benchmark function several times for one size, so the tree is kept
    // and rebuilt only when the triangle count changes. There is a single tree: asking for another
    // size changes what earlier references see.
    static Octree tree;
    static int64_t built = -1;
    if (built == triangles)
        return tree;
    Math::SetRandomSeed(42);
    Array<Vector3> points;
    for (int64_t i = 0; i < triangles; ++i) {
        // Each triangle has one edge along x and another with a y part of at least 0.5, so none
        // collapses to a line.
        Vector3 const c(Math::Rand(-100.0f, 100.0f), Math::Rand(-100.0f, 100.0f),
                        Math::Rand(-100.0f, 100.0f));
        points.Add(c);
        points.Add(c + Vector3(Math::Rand(0.5f, 2.0f), 0.0f, 0.0f));
        points.Add(c + Vector3(0.0f, Math::Rand(0.5f, 2.0f), Math::Rand(-1.0f, 1.0f)));
    }
    tree.Build(points, 32);
    built = triangles;
    return tree;
}

// Makes 1024 segments from z = -120 to z = 120. The triangles stay within z -101 to 101, so every
// segment passes through their whole depth. Seeding here gives the same segments whether or not
// the tree was just built.
Array<Ray3> SceneVisibilitySegments()
{
    Array<Ray3> segments;
    Math::SetRandomSeed(7);
    for (int i = 0; i < 1024; ++i)
        segments.Add(Ray3(Vector3(Math::Rand(-100.0f, 100.0f), Math::Rand(-100.0f, 100.0f), -120.0f),
                          Vector3(Math::Rand(-100.0f, 100.0f), Math::Rand(-100.0f, 100.0f), 120.0f)));
    return segments;
}

// Building the tree and the segments happens before the loop and stays out of the time. The index
// wraps from 1023 to 0, so the queries cycle through all the segments.
void SceneVisibilityOctreeCheck(benchmark::State &state)
{
    Octree const &tree = SceneVisibilityOctree(state.range(0));
    Array<Ray3> const segments = SceneVisibilitySegments();
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.CheckIntersection(segments[i], false));
        i = (i + 1) % segments.GetCount();
    }
    // One segment is tested per iteration, so the item rate reads as segments per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SceneVisibilityOctreeCheck)->Arg(1000)->Arg(20000);

// Takes the same tree and segments as the check above, so the two rates can be compared at each
// triangle count.
void SceneVisibilityOctreeNearest(benchmark::State &state)
{
    Octree const &tree = SceneVisibilityOctree(state.range(0));
    Array<Ray3> const segments = SceneVisibilitySegments();
    uint32_t i = 0;
    float distance = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tree.FindNearestIntersection(segments[i], true, distance));
        i = (i + 1) % segments.GetCount();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SceneVisibilityOctreeNearest)->Arg(1000)->Arg(20000);

} // namespace
