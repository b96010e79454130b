/*
 * Times height queries and vegetation updates on a synthetic terrain. Each benchmark builds its
 * own hills with TerrainBenchMake before the timed loop, so set-up stays out of the figures. Two
 * of them query positions inside the grid; the third scatters anchors over the chunks, moves one
 * camera on a circle and calls Terrain::Update once per frame with a view volume from
 * TerrainBenchFrustum. Random values come from fixed seeds, so each run repeats the same sequence.
 */
#include "foundation/Frustum.h"
#include "foundation/Math.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "scene/terrain/Terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr float kTerrainBenchChunkSize = 64.0f;

// A grid of side x side chunks of 64 units with 33 x 33 height fields of
// rolling hills; chunk objects stand at the cell centres.
std::unique_ptr<Terrain> TerrainBenchMake(uint32_t side)
{
    auto terrain = std::make_unique<Terrain>();
    uint8_t const n = 33;
    // 64 units over 32 gaps put the 33 samples 2 units apart. SetUnitSize gets this value cut to
    // uint8_t, so a size or count that gives a fraction would make the map's unit differ from the
    // spacing used for the heights.
    float const spacing = kTerrainBenchChunkSize / float(n - 1);
    for (uint32_t row = 0; row < side; ++row) {
        for (uint32_t column = 0; column < side; ++column) {
            uint32_t c = 0;
            terrain->AddChunk(c);
            float const x0 = float(column) * kTerrainBenchChunkSize, z0 = float(row) * kTerrainBenchChunkSize;
            TerrainGeometryMap &map = *terrain->GetChunkGeometryMapAt(c);
            map.SetSize(n);
            map.SetUnitSize(uint8_t(spacing));
            for (uint8_t b = 0; b < n; ++b)
                for (uint8_t a = 0; a < n; ++a) {
                    // Heights come from terrain coordinates, not chunk ones, so neighbours agree
                    // on their shared edge: b = 32 in column 0 and b = 0 in column 1 both give x =
                    // 64.
                    float const x = x0 + spacing * b, z = z0 + spacing * a;
                    map.SetHeight(a, b, 10.0f * std::sin(x * 0.05f) * std::cos(z * 0.03f));
                }
            map.ComputeNormals(false);
            // The box starts flat at y = 0 while the hills range from -10 to 10, so its update
            // follows once the heights are set.
            terrain->SetChunkBoundingBoxAt(
                c, Box(Vector3(x0, 0.0f, z0),
                       Vector3(x0 + kTerrainBenchChunkSize, 0.0f, z0 + kTerrainBenchChunkSize)));
            terrain->UpdateChunkBoundingBoxAt(c);
            terrain->SetChunkPositionAt(
                c, Vector3(x0 + kTerrainBenchChunkSize * 0.5f, 0.0f, z0 + kTerrainBenchChunkSize * 0.5f));
        }
    }
    terrain->RebuildChunkTree();
    return terrain;
}

void TerrainBenchGetHeight(benchmark::State &state)
{
    std::unique_ptr<Terrain> terrain = TerrainBenchMake(8);
    float const extent = 8.0f * kTerrainBenchChunkSize;
    std::vector<Vector2> points;
    uint32_t seed = 7;
    for (int i = 0; i < 4096; ++i) {
        // Unsigned arithmetic wraps at 32 bits. The top 24 bits over 2^24 give a value from 0 to
        // just under 1 that a float holds exactly, so x and z stay below 512, inside the 8 x 8
        // grid.
        seed = seed * 1664525u + 1013904223u;
        float const x = float(seed >> 8) / float(1u << 24) * extent;
        seed = seed * 1664525u + 1013904223u;
        float const z = float(seed >> 8) / float(1u << 24) * extent;
        points.push_back(Vector2(x, z));
    }
    size_t i = 0;
    for (auto _ : state) {
        float height = 0.0f;
        // The mask wraps the index because 4096 is a power of two.
        Vector2 const &p = points[i++ & 4095];
        benchmark::DoNotOptimize(terrain->GetHeight(p.x, p.y, height));
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TerrainBenchGetHeight);

void TerrainBenchGetHeightAndNormal(benchmark::State &state)
{
    std::unique_ptr<Terrain> terrain = TerrainBenchMake(8);
    float x = 1.0f;
    for (auto _ : state) {
        float height = 0.0f;
        Vector3 normal;
        // x climbs in steps of 3.7 and returns to 1 once it has reached 500, so it stays below
        // 504. With z = 511 - x the queries cross the grid on a diagonal and never leave it: x =
        // 4.7 gives z = 506.3.
        x = x < 500.0f ? x + 3.7f : 1.0f;
        benchmark::DoNotOptimize(terrain->GetHeightAndNormal(x, 511.0f - x, height, normal));
        benchmark::DoNotOptimize(height);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TerrainBenchGetHeightAndNormal);

// A view volume of 300 x 100 x 300 units ahead of the camera along +X.
Frustum TerrainBenchFrustum(Vector3 const &eye)
{
    Box const box(eye + Vector3(-20.0f, -50.0f, -150.0f), eye + Vector3(280.0f, 50.0f, 150.0f));
    Frustum frustum;
    // Plane i of the box becomes plane i of the frustum, so the volume follows the eye but never
    // turns.
    for (uint8_t i = 0; i < Frustum::PlaneCount; ++i) {
        Plane plane;
        box.GetPlane(i, plane);
        frustum.SetPlane(i, plane);
    }
    return frustum;
}

// The per-frame vegetation update of a 16 x 16-chunk terrain with a grass
// layer (view distance 120) and a wider sparse layer (view distance 300),
// range(0) grass anchors per chunk. range(1) is the camera's speed in units
// per frame: 0 keeps the sorted anchors, a fast flight re-sorts the chunks
// it turns or moves past.
void TerrainBenchVegetationUpdate(benchmark::State &state)
{
    std::unique_ptr<Terrain> terrain = TerrainBenchMake(16);
    uint32_t grass = 0, bushes = 0;
    terrain->AddVegetationLayer(grass);
    terrain->AddVegetationLayer(bushes);
    terrain->SetVegetationLayerGrassViewDistanceAt(grass, 120.0f);
    terrain->SetVegetationLayerGrassViewDistanceAt(bushes, 300.0f);
    terrain->SetVegetationLayerGrassSizeAt(bushes, Vector2(2.0f, 3.0f));
    uint32_t const perChunk = uint32_t(state.range(0));
    uint32_t seed = 11;
    auto const next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (uint32_t c = 0; c < terrain->GetChunkCount(); ++c) {
        terrain->AddChunkVegetationLayerInfluence(c, grass);
        terrain->AddChunkVegetationLayerInfluence(c, bushes);
        // Offsets span half a chunk each way, to match chunk positions at the cell centres. Over
        // 256 chunks, 100 anchors each make 25,600 and 1,000 make 256,000; the bushes add a tenth
        // of that.
        for (uint32_t a = 0; a < perChunk; ++a)
            terrain->AddChunkVegetationAnchor(c, grass,
                                              Vector3(next() * 64.0f - 32.0f, 0.0f, next() * 64.0f - 32.0f),
                                              Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                              Vector3(0.0f, 0.0f, 1.0f), 0.5f + 0.5f * next(), GFXColor());
        for (uint32_t a = 0; a < perChunk / 10; ++a)
            terrain->AddChunkVegetationAnchor(c, bushes,
                                              Vector3(next() * 64.0f - 32.0f, 0.0f, next() * 64.0f - 32.0f),
                                              Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                                              Vector3(0.0f, 0.0f, 1.0f), 1.0f, GFXColor());
    }
    Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
    Array<Object *> cameras;
    cameras.Add(camera);
    float const speed = float(state.range(1));
    float t = 0.0f;
    size_t drawn = 0;
    for (auto _ : state) {
        // A circle over the middle of the terrain, looking ahead along +X.
        t += speed * 0.002f;
        // A speed of 5 adds 0.01 radians per frame, about 3 units along the radius of 300; a speed
        // of 0 holds the eye at (812, 15, 512).
        Vector3 const eye(512.0f + 300.0f * std::cos(t), 15.0f, 512.0f + 300.0f * std::sin(t));
        camera->GetTransform().SetTranslation(eye, Transform::kSpaceGlobal);
        camera->GetCameraAttributes()->SetFrustum(TerrainBenchFrustum(eye));
        terrain->Update(cameras);
        drawn += terrain->GetVegetationLayerVisibleAnchors(grass).GetCount() +
                 terrain->GetVegetationLayerVisibleAnchors(bushes).GetCount();
    }
    // kAvgIterations divides the sum by the iterations, giving anchors per frame.
    state.counters["anchors_drawn"] = benchmark::Counter(double(drawn), benchmark::Counter::kAvgIterations);
    camera->Release();
}
BENCHMARK(TerrainBenchVegetationUpdate)
    ->Args({100, 0})
    ->Args({100, 5})
    ->Args({1000, 0})
    ->Args({1000, 5})
    ->Unit(benchmark::kMicrosecond);

} // namespace
