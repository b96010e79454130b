/*
 * Measures the life of generated vertex and fragment programs: producing their text, compiling
 * them on first use, binding them from the cache and rebuilding them. All four benchmarks work on
 * the same 200 identifier pairs. Text generation needs only a device object with its capabilities
 * filled in, while the other three open ProgramBenchGL for a real OpenGL context and are skipped
 * when that fails. Cache state separates those three: it is cleared between iterations for first
 * use, and filled before timing for binding and reloading.
 */
#include "graphics/device/GFXDevice.h"
#include "platform/gl/GLEntryPoints.h"
#include "platform/gl/GLWindowSystem.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXFPUConfig;
using Tovarin::EngineCore::GFXGenericProgramID;
using Tovarin::EngineCore::GFXVPUConfig;
using Tovarin::Platform::GLEntryPoints;
using Tovarin::Platform::GLSurface;
using Tovarin::Platform::GLWindowSystem;

namespace {

constexpr int kProgramBenchIds = 200;

// 200 distinct identifier pairs of the kinds a scene asks for: base map,
// a few lights per vertex or per pixel, fog, light maps.
std::vector<std::pair<uint64_t, uint64_t>> ProgramBenchPairs()
{
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (int i = 0; i < kProgramBenchIds; ++i) {
        GFXVPUConfig v;
        GFXFPUConfig f;
        f[6] = 1;
        // The index is split into independent digits: i % 10 here, then i / 10, i / 20 and i / 40
        // modulo 2, and i / 80, which runs from 0 to 2. Together they determine i, so no two pairs
        // are equal. Index 137 gives 8 here, takes the per-pixel branch with 2 and 1, then sets 0,
        // 1 and 1 in the last three steps.
        f[5] = uint8_t(1 + i % 10);
        bool const perPixel = (i / 10) % 2 != 0;
        if (perPixel) {
            // Only the fragment half varies with i within a per-pixel group of ten, so indices 10
            // to 19 share one vertex configuration. It is the pairs that are distinct, not their
            // halves.
            v[8] = 1;
            f[0] = uint8_t(i % 3);
            f[1] = uint8_t((i / 3) % 4);
            f[15] = 1;
        } else {
            v[1] = uint8_t(i % 3);
            v[2] = uint8_t((i / 3) % 4);
            v[17] = 1;
        }
        v[11] = f[8] = uint8_t((i / 20) % 2);
        v[10] = f[13] = uint8_t((i / 40) % 2);
        v[0] = uint8_t((i / 80) % 3);
        pairs.emplace_back(GFXGenericProgramID::PackVertex(v), GFXGenericProgramID::PackFragment(f));
    }
    return pairs;
}

// Fills in the capabilities before turning the programs on. The local parameter limit is passed in
// because one caller has no driver to ask and uses 256, while the other passes the driver's own
// limit.
void ProgramBenchSetCaps(GFXDevice &device, uint32_t localParameters)
{
    auto &caps = device.GetCaps();
    caps.vertexPrograms = caps.fragmentPrograms = 1;
    caps.maxTextureUnits = 8;
    caps.maxVertexProgramLocalParameters = localParameters;
    device.SetUseVertexPrograms(true);
    device.SetUseFragmentPrograms(true);
}

// Text generation alone, per identifier pair.
void GenerateGenericProgramTexts(benchmark::State &state)
{
    GFXDevice device;
    ProgramBenchSetCaps(device, 256);
    auto const pairs = ProgramBenchPairs();
    size_t bytes = 0;
    for (auto _ : state) {
        for (auto const &pair : pairs) {
            // Each text is measured before the next one is generated. Summing the lengths gives
            // the results a use, at the price of a scan over each text inside the timing.
            bytes += std::char_traits<char>::length(device.GenGenericVertexProgramString_ARBVP(
                pair.first, nullptr, GFXDevice::kGenericVertexOptionsGL));
            bytes += std::char_traits<char>::length(device.GenGenericFragmentProgramString_ARBFP(
                pair.second, GFXDevice::kGenericFragmentOptionsGL));
        }
    }
    state.SetItemsProcessed(state.iterations() * kProgramBenchIds);
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(GenerateGenericProgramTexts)->Unit(benchmark::kMicrosecond);

// A device opened with the null back end whose programs are compiled by the
// OpenGL back end on a hidden SDL window (Mesa under Xvfb on CI).
class ProgramBenchGL
{
public:
    // The order matters: the video subsystem comes before the window, and the context must be
    // current before the entry points are loaded and the limit is queried. On failure it returns
    // at once and leaves the clean-up to the destructor.
    bool Open()
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
        // Recorded only after the subsystem has started, so the destructor quits it exactly when
        // this object started it.
        bVideo = true;
        if (!GLWindowSystem::CreateHardware(oSurface, nullptr, 64, 64, false, 0) ||
            !GLWindowSystem::MakeCurrent(&oSurface) || !GLEntryPoints::Get().Load())
            return false;
        if (!oDevice.Init(0, 0, 64, 64, false, false, 0, false, nullptr, false, false, false, true))
            return false;
        GLEntryPoints::Int locals = 0;
        GLEntryPoints::Get().GetProgramivARB(GLEntryPoints::kVertexProgram,
                                             GLEntryPoints::kMaxProgramLocalParameters, &locals);
        ProgramBenchSetCaps(oDevice, uint32_t(locals));
        // Switches program handling to OpenGL on a device that was itself opened with the null
        // back end, once the driver's limit is in the capabilities.
        oDevice.UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
        return true;
    }

    ~ProgramBenchGL()
    {
        // Undoes Open in reverse: the device shuts down while the context still exists, then the
        // entry points are forgotten, the surface destroyed and the video subsystem left.
        oDevice.Shutdown();
        GLEntryPoints::Get().Forget();
        GLWindowSystem::Destroy(oSurface);
        if (bVideo)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    GFXDevice oDevice;

private:
    GLSurface oSurface;
    bool bVideo = false;
};

// First use of 200 program pairs: text generation plus the driver's
// compile, the hitch a frame sees when new materials appear.
void CompileGenericProgramsOnFirstUse(benchmark::State &state)
{
    ProgramBenchGL gl;
    if (!gl.Open()) {
        state.SkipWithError("no OpenGL context with ARB programs (run under xvfb-run -a)");
        return;
    }
    auto const pairs = ProgramBenchPairs();
    for (auto _ : state) {
        for (auto const &pair : pairs)
            gl.oDevice.SetupGenericLinkedProgram(pair.first, pair.second);
        // The clearing between iterations runs with the clock stopped. Without it, the second
        // iteration would find all 200 pairs cached and measure binding instead of compiling.
        state.PauseTiming();
        gl.oDevice.ReloadShaders(0.0f);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kProgramBenchIds);
}
// The fixed count of three keeps the library from repeating such a slow body many times to reach
// its usual running time.
BENCHMARK(CompileGenericProgramsOnFirstUse)->Unit(benchmark::kMillisecond)->Iterations(3);

// Binding a pair already in the cache: the per-draw cost (two searches).
void BindCachedGenericPair(benchmark::State &state)
{
    ProgramBenchGL gl;
    if (!gl.Open()) {
        state.SkipWithError("no OpenGL context with ARB programs (run under xvfb-run -a)");
        return;
    }
    auto const pairs = ProgramBenchPairs();
    // Compiles every pair before timing, so the loop below meets only cached ones.
    for (auto const &pair : pairs)
        gl.oDevice.SetupGenericLinkedProgram(pair.first, pair.second);
    size_t i = 0;
    for (auto _ : state) {
        // Stepping through all pairs in turn makes each bind differ from the one before, so it is
        // not a repeat of the current pair.
        auto const &pair = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(gl.oDevice.SetupGenericLinkedProgram(pair.first, pair.second));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BindCachedGenericPair);

// Rebuilding 200 cached pairs after a lost context, with the budget the
// context-loss handling gives (3 s).
void ReloadCachedGenericPrograms(benchmark::State &state)
{
    ProgramBenchGL gl;
    if (!gl.Open()) {
        state.SkipWithError("no OpenGL context with ARB programs (run under xvfb-run -a)");
        return;
    }
    for (auto const &pair : ProgramBenchPairs())
        gl.oDevice.SetupGenericLinkedProgram(pair.first, pair.second);
    // The 3 s budget is given afresh to each reload, not shared between the iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize(gl.oDevice.ReloadShaders(3.0f));
    state.SetItemsProcessed(state.iterations() * kProgramBenchIds);
}
BENCHMARK(ReloadCachedGenericPrograms)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
