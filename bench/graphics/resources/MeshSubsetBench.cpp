#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace Tovarin::EngineCore {
namespace {

// A subset of `triangles` triangles over a square grid, one vertex per
// corner of each triangle (unindexed, as an exporter writes it), so that
// the optimisation welds the shared corners, compacts the vertices and
// reorders the triangles.
GFXMeshSubset *MakeGridSubset(uint32_t triangles)
{
    uint32_t side = 1;
    while (2 * side * side < triangles)
        ++side;
    GFXVertexBuffer *vb = nullptr;
    GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageSystemMemory, 0, triangles * 3, &vb);
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    uint32_t v = 0;
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t const cell = t / 2;
        float const x = float(cell % side);
        float const y = float(cell / side);
        float const corners[2][3][2] = {{{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 1}, {0, 1}}};
        for (auto const &c : corners[t % 2]) {
            vb->SetPosition(v, x + c[0], y + c[1], 0.0f);
            vb->SetNormal(v, 0.0f, 0.0f, 1.0f);
            vb->SetTexCoord(v, 0, (x + c[0]) / float(side), (y + c[1]) / float(side));
            ++v;
        }
    }
    vb->Unlock();
    GFXMeshSubset *subset = GFXMeshSubset::New();
    subset->SetVB(vb);
    vb->Release();
    subset->BuildIB();
    return subset;
}

// Welding, compaction and the triangle reorder of the index buffer.
void OptimizeSubsetIndices(benchmark::State &state)
{
    uint32_t const triangles = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        GFXMeshSubset *subset = MakeGridSubset(triangles);
        state.ResumeTiming();
        benchmark::DoNotOptimize(subset->OptimizeIB());
        state.PauseTiming();
        GFXMeshSubset::Delete(subset);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(OptimizeSubsetIndices)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sorting the triangles along an axis.
void SortSubsetIndices(benchmark::State &state)
{
    uint32_t const triangles = uint32_t(state.range(0));
    GFXMeshSubset *subset = MakeGridSubset(triangles);
    subset->ComputeBoundingBox();
    for (auto _ : state)
        benchmark::DoNotOptimize(subset->SortIB(Vector3(1.0f, 0.5f, 0.0f)));
    GFXMeshSubset::Delete(subset);
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(SortSubsetIndices)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Tovarin::EngineCore
