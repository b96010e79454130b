/*
 * Times the making of a reduced level of detail from a curved grid mesh. MakeWaveGrid builds the
 * vertices and indices and hands both buffers to a subset, which GenerateSubsetLOD then reduces
 * under the clock. Building and deleting the subset stay outside the measured time.
 */
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace Tovarin::EngineCore {
namespace {

// An indexed, welded grid of `triangles` triangles (columns x rows cells,
// two triangles each) over a gentle wave, with the wave's normals, so that
// edge scores differ in both length and normal.
GFXMeshSubset *MakeWaveGrid(uint32_t triangles)
{
    // Starts near a square and steps down to a divisor, so the grid has exactly the requested
    // number of triangles. 5,000 gives 50 x 50 cells; 50,000 starts at 158 columns and settles on
    // 125, with 200 rows. The count must be even and at least 2.
    uint32_t columns = uint32_t(std::sqrt(double(triangles) / 2.0));
    while ((triangles / 2) % columns != 0)
        --columns;
    uint32_t const rows = triangles / (2 * columns);
    uint32_t const vertexCount = (columns + 1) * (rows + 1);
    GFXVertexBuffer *vb = nullptr;
    GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageSystemMemory, 0, vertexCount,
                            &vb);
    vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t y = 0; y <= rows; ++y)
        for (uint32_t x = 0; x <= columns; ++x) {
            float const fx = float(x) * 0.3f;
            float const fy = float(y) * 0.2f;
            // dx and dy are the slopes of the height sin(0.3x) * cos(0.2y), so (-dx, -dy, 1)
            // divided by its length is the unit normal.
            float const dx = 0.3f * std::cos(fx) * std::cos(fy);
            float const dy = -0.2f * std::sin(fx) * std::sin(fy);
            float const length = std::sqrt(dx * dx + dy * dy + 1.0f);
            uint32_t const v = y * (columns + 1) + x;
            vb->SetPosition(v, float(x), float(y), std::sin(fx) * std::cos(fy));
            vb->SetNormal(v, -dx / length, -dy / length, 1.0f / length);
        }
    vb->Unlock();
    GFXIndexBuffer *ib = nullptr;
    GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageSystemMemory, 0, columns * rows * 6, &ib);
    ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone);
    uint32_t i = 0;
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < columns; ++x) {
            uint32_t const a = y * (columns + 1) + x;
            // Both triangles share the diagonal from a to a + columns + 2. With 50 columns the
            // first cell gives 0, 1, 52 and 0, 52, 51.
            for (uint32_t k : {a, a + 1, a + columns + 2, a, a + columns + 2, a + columns + 1})
                ib->SetIndex(i++, k);
        }
    ib->Unlock();
    GFXMeshSubset *subset = GFXMeshSubset::New();
    subset->SetVB(vb);
    subset->SetIB(ib);
    // The subset goes on using both buffers, so only the local references are dropped here.
    vb->Release();
    ib->Release();
    subset->ComputeBoundingBox();
    return subset;
}

// One level keeping half the triangles: the edge search, the collapses and
// the new level's triangle reorder.
void GenerateSubsetLOD(benchmark::State &state)
{
    uint32_t const triangles = uint32_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh grid per iteration keeps a level made earlier from affecting the next
        // measurement.
        GFXMeshSubset *subset = MakeWaveGrid(triangles);
        state.ResumeTiming();
        benchmark::DoNotOptimize(subset->GenerateLOD(0.5f, 0.5f));
        state.PauseTiming();
        GFXMeshSubset::Delete(subset);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * triangles);
}
BENCHMARK(GenerateSubsetLOD)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace Tovarin::EngineCore
