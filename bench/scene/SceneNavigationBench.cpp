/*
 * Measures path finding and table building on a square navigation grid. NavBenchWriteGrid lays the
 * node section out in memory and writes it to a temporary file, which each benchmark opens and
 * hands to SceneNavigationManager::Load. The path benchmark loads once, disables nodes to form
 * walls and times FindPath alone; the remesh benchmark times the opening and loading on every
 * iteration.
 */
#include "files/File.h"
#include "foundation/Box.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "scene/SceneNavigationManager.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

void NavBenchPut(std::vector<char> &out, void const *data, size_t n)
{
    out.insert(out.end(), static_cast<char const *>(data), static_cast<char const *>(data) + n);
}

// An old-layout navigation section (nodes only) for a side x side grid of
// spacing 1; loading it builds every table.
std::string NavBenchWriteGrid(uint32_t side)
{
    std::vector<char> bytes;
    uint8_t const version = 3;
    float const precision = 1.0f;
    uint32_t const count = side * side;
    // Fields go in one by one, so no struct padding gets in: 9 bytes of header, then 2 + 12 + 16 =
    // 30 for each node. A side of 256 gives 65536 nodes.
    NavBenchPut(bytes, &version, 1);
    NavBenchPut(bytes, &precision, 4);
    NavBenchPut(bytes, &count, 4);
    for (uint32_t i = 0; i < side; ++i) {
        for (uint32_t j = 0; j < side; ++j) {
            uint16_t const flags = 0;
            // The node at (i, j) is written as number i * side + j, so 0 and side * side - 1 are
            // opposite corners.
            float const position[3] = {float(i), 0.0f, float(j)};
            int32_t const links[4] = {-1, -1, -1, -1};
            NavBenchPut(bytes, &flags, 2);
            NavBenchPut(bytes, position, sizeof(position));
            NavBenchPut(bytes, links, sizeof(links));
        }
    }
    uint32_t const lookup = 0;
    NavBenchPut(bytes, &lookup, 4);
    std::string const path =
        (std::filesystem::temp_directory_path() / ("vantile_nav_bench_" + std::to_string(side) + ".bin"))
            .string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a caller opens it.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return path;
}

// Corner to corner over a 256 x 256 grid crossed by walls every 32 columns,
// each open at one end, alternately near and far.
void SceneNavigationFindPathWithWalls(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    uint32_t const side = 256;
    std::string const path = NavBenchWriteGrid(side);
    SceneNavigationManager nav;
    {
        File file;
        file.OpenForLoad(path.c_str(), true);
        nav.Load(file);
    }
    std::filesystem::remove(path);
    for (uint32_t x = 32; x < side; x += 32) {
        // At x = 32 the box runs from z -0.5 to 247.5 and leaves rows 248 to 255 open; at x = 64
        // it runs from 8.5 to 256 and leaves rows 0 to 8 open. The path has to swing from side to
        // side between walls.
        bool const openFar = (x / 32) % 2 == 1;
        float const z0 = openFar ? -0.5f : 8.5f;
        float const z1 = openFar ? float(side) - 8.5f : float(side);
        nav.EnableNodesInBox(Box(Vector3(float(x) - 0.1f, -1.0f, z0), Vector3(float(x) + 0.1f, 1.0f, z1)),
                             false);
    }
    Array<uint32_t> result;
    for (auto _ : state) {
        result.RemoveAll(false);
        benchmark::DoNotOptimize(nav.FindPath(0, side * side - 1, result));
    }
    state.counters["path"] = double(result.GetCount());
    kernel->Shutdown();
}
BENCHMARK(SceneNavigationFindPathWithWalls)->Unit(benchmark::kMillisecond);

// Rebuilding every table of a 256 x 256 grid from an old section.
void SceneNavigationRemesh(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    std::string const path = NavBenchWriteGrid(256);
    for (auto _ : state) {
        // A new manager each time, so no tables are left over from the last load.
        SceneNavigationManager nav;
        File file;
        file.OpenForLoad(path.c_str(), true);
        benchmark::DoNotOptimize(nav.Load(file));
    }
    std::filesystem::remove(path);
    kernel->Shutdown();
}
BENCHMARK(SceneNavigationRemesh)->Unit(benchmark::kMillisecond);

} // namespace
