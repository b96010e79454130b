// Costs of texture decoding and mesh index optimisation on the CPU: DXT5
// decoding (every DXT texture on a device without DXT sampling), run-length
// TGA decoding, and the greedy triangle reordering, which is quadratic in
// the triangle count.

#include "foundation/Buffer.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/ImageUtils.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// DXT5 stores 16 bytes for each 4 x 4 block, so the side must be a multiple of 4. For 512 that is
// 128 * 128 * 16 = 262,144 bytes in and 512 * 512 * 4 = 1,048,576 bytes out.
void DecodeDXT5(benchmark::State &state)
{
    uint16_t const side = uint16_t(state.range(0));
    std::vector<unsigned char> blocks(size_t(side / 4) * (side / 4) * 16);
    // 131 is odd, so any 256 consecutive bytes take every value once; the first three are 7, 138
    // and 13.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 131 + 7);
    std::vector<unsigned char> out(size_t(side) * side * 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ImageUtils::DecompressDXT5(side, side, blocks.data(), out.data(), ImageUtils::kPixelFormatRGBA8));
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(DecodeDXT5)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond);

void DecodeRunLengthTGA(benchmark::State &state)
{
    uint32_t const side = uint32_t(state.range(0));
    std::vector<unsigned char> pixels(size_t(side) * side * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i / 64) * 3); // runs of 16 pixels
    Buffer file;
    uint32_t size = 0;
    // Compression happens once, before timing, and sets the size that the decoder is given.
    ImageUtils::CompressTGA(side, side, 4, pixels.data(), file, size, true, false);
    std::vector<unsigned char> out(pixels.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageUtils::DecompressTGA(file.GetData(), size, side, side, out.data()));
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(DecodeRunLengthTGA)->Arg(1024)->Unit(benchmark::kMillisecond);

// A grid of triangles in scrambled order, reordered greedily.
void ReorderTriangles(benchmark::State &state)
{
    uint32_t const triangles = uint32_t(state.range(0));
    std::vector<uint32_t> indices;
    for (uint32_t t = 0; t < triangles; ++t) {
        // 7919 is prime and does not divide the counts used, so s visits each triangle exactly
        // once. With 1000 triangles, t = 1 gives 919 and t = 2 gives 838.
        uint32_t const s = (t * 7919u) % triangles;
        // Neighbouring triangles share two vertices. The largest index is triangles + 1, or 4001
        // for the larger count, which fits in 16 bits.
        indices.insert(indices.end(), {s, s + 1, s + 2});
    }
    for (auto _ : state) {
        // Optimize has to start from the scrambled order each time, so a new buffer is filled and
        // later released with the clock stopped.
        state.PauseTiming();
        GFXIndexBuffer *buffer = nullptr;
        GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageSystemMemory, 0, uint32_t(indices.size()), &buffer);
        buffer->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < indices.size(); ++i)
            buffer->SetIndex(i, indices[i]);
        buffer->Unlock();
        state.ResumeTiming();
        benchmark::DoNotOptimize(buffer->Optimize(true));
        state.PauseTiming();
        buffer->Release();
        state.ResumeTiming();
    }
    // Gives Complexity() the size against which it fits the growth in time.
    state.SetComplexityN(triangles);
}
BENCHMARK(ReorderTriangles)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
