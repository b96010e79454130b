/*
 * Measures screen-space passes by drawing them over and over on a real device. A benchmark
 * function supplies a small lambda that makes the draw calls and reports success; SfxBenchPass
 * owns the rest: building the scene, choosing the viewport and source frame, and wrapping the
 * draws in DrawSfxBegin, DrawSfxEnd and a flush. The scene holds the source textures and is built
 * afresh for each run, outside the timed loop. A device that is not ready ends the run before any
 * texture is touched.
 */
#include "MesaBenchDevice.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

using Tovarin::EngineCore::GFXColor;
using Tovarin::EngineCore::GFXDevice;
using Tovarin::EngineCore::GFXRenderTarget;
using Tovarin::EngineCore::GFXTexture;
using Tovarin::EngineCore::GFXViewport;
using Tovarin::EngineCore::Matrix44;

namespace {

constexpr uint16_t kSfxBenchWidth = 1280;
constexpr uint16_t kSfxBenchHeight = 720;

// The kernel's device on OpenGL (Mesa under xvfb-run -a) with a 1280 x 720
// window, and frame-sized textures for the passes to read. A pass at
// 640 x 360 draws into the window's lower-left quarter.
struct SfxBenchScene : MesaBenchDevice
{
    SfxBenchScene() : MesaBenchDevice(kSfxBenchWidth, kSfxBenchHeight, true, true)
    {
        // Leaves the frame list empty and both pointers null, a state the destructor accepts.
        if (!bReady)
            return;
        // The order matters: SfxBenchPass takes index 0 for the full-size run and index 1 for the
        // small one.
        for (auto size : {std::pair<uint16_t, uint16_t>(1280, 720), std::pair<uint16_t, uint16_t>(640, 360)})
            aFrames.push_back(Texture(size.first, size.second, 1));
        pDepth = Texture(1280, 720, 1);
        pLut = Texture(16, 16, 16);
    }
    // Runs before the base class destructor, so the textures are released while the base part of
    // the scene still exists.
    ~SfxBenchScene()
    {
        for (GFXTexture *t : aFrames)
            t->Release();
        if (pDepth != nullptr)
            pDepth->Release();
        if (pLut != nullptr)
            pLut->Release();
    }
    GFXTexture *Texture(uint16_t width, uint16_t height, uint16_t depth)
    {
        // Must agree with the format chosen below: volumes are RGB8, flat textures RGBA8. The 16 x
        // 16 x 16 table thus takes 4096 * 3 = 12,288 bytes.
        uint32_t const texelBytes = depth > 1 ? 3 : 4;
        std::vector<unsigned char> texels(size_t(width) * height * depth * texelBytes);
        // The i / 1000 term shifts the pattern, which would otherwise repeat every 256 bytes. Byte
        // 1000 becomes 37,000 + 1 = 37,001, which is 137 modulo 256.
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = uint8_t(i * 37 + i / 1000);
        GFXTexture *t = nullptr;
        GFXTexture::CreateEmpty(&t);
        t->CreateFromMemory(depth > 1 ? GFXTexture::kFormatRGB8 : GFXTexture::kFormatRGBA8,
                            GFXTexture::kUsageStatic, 0, width, height, depth, texels.data(), 1, 0);
        return t;
    }

    std::vector<GFXTexture *> aFrames;
    GFXTexture *pDepth = nullptr;
    GFXTexture *pLut = nullptr;
};

// One pass per iteration, finished by the driver before the next: the
// fill cost of each pass at 1280 x 720 (argument 0) and 640 x 360 (1).
// Starting the device is slow, so each benchmark runs a fixed count.
void SfxBenchPass(benchmark::State &state, std::function<bool(SfxBenchScene &, GFXTexture *)> const &pass)
{
    SfxBenchScene scene;
    if (!scene.ReadyFor(state))
        return;
    bool const small = state.range(0) == 1;
    GFXRenderTarget *target = scene.device->GetCurrentRenderTarget();
    // Kept so that the target gets its own viewport back after the loop, also when an error breaks
    // out of it.
    GFXViewport const whole = target->GetViewport();
    target->SetViewport(small ? GFXViewport{0.0f, 0.0f, 0.5f, 0.5f} : GFXViewport{});
    GFXTexture *frame = scene.aFrames[small ? 1 : 0];
    for (auto _ : state) {
        if (!scene.device->DrawSfxBegin()) {
            // SkipWithError does not leave a range-based loop by itself, hence the break.
            state.SkipWithError("the run could not begin");
            break;
        }
        if (!pass(scene, frame)) {
            state.SkipWithError("the pass did not draw");
            break;
        }
        scene.device->DrawSfxEnd();
        scene.device->Flush(true);
    }
    target->SetViewport(whole);
}

void SfxBenchCopy(benchmark::State &state)
{
    SfxBenchPass(
        state, [](SfxBenchScene &s, GFXTexture *frame) { return s.device->DrawSfxColorCopy(frame, false); });
}
BENCHMARK(SfxBenchCopy)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void SfxBenchBlurBothAxes(benchmark::State &state)
{
    SfxBenchPass(state, [](SfxBenchScene &s, GFXTexture *frame) {
        // The && skips the second axis when the first fails, and the run is then reported as an
        // error.
        return s.device->DrawSfxBlurU(frame, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f) &&
               s.device->DrawSfxBlurV(frame, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f);
    });
}
BENCHMARK(SfxBenchBlurBothAxes)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void SfxBenchBrightDownsample(benchmark::State &state)
{
    SfxBenchPass(state, [](SfxBenchScene &s, GFXTexture *frame) {
        return s.device->DrawSfxDownsampleHiPass(frame, GFXDevice::kSfxBlendTypeReplace, 1.0f, 0.7f, 0.5f);
    });
}
BENCHMARK(SfxBenchBrightDownsample)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void SfxBenchAmbientOcclusion16(benchmark::State &state)
{
    Matrix44 projection;
    // 0.5625 is 720 / 1280 and also 360 / 640, so one projection serves both sizes. The 1.0 and
    // 500.0 appear again in the pass's arguments and must change together.
    projection.CreatePersp(0.5625f, 0.6f, 1.0f, 500.0f, false);
    // Capturing the projection by reference is sound because SfxBenchPass calls the lambda before
    // it returns.
    SfxBenchPass(state, [&](SfxBenchScene &s, GFXTexture *frame) {
        return s.device->DrawSfxSSAO(GFXColor().SetR8G8B8A8(0x000000FFu), GFXDevice::kSfxBlendTypeModulate,
                                     1.0f, 2.0f, 1.0f, 0.1f, 100.0f, 200.0f, 16, frame, s.pDepth, 1.0f,
                                     500.0f, projection);
    });
}
BENCHMARK(SfxBenchAmbientOcclusion16)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void SfxBenchFXAA(benchmark::State &state)
{
    SfxBenchPass(state, [](SfxBenchScene &s, GFXTexture *frame) {
        // Both draws count as one iteration, so the reported time is their sum.
        return s.device->DrawSfxLumaInAlpha(frame) && s.device->DrawSfxFXAA(frame);
    });
}
BENCHMARK(SfxBenchFXAA)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

void SfxBenchColorGrading(benchmark::State &state)
{
    SfxBenchPass(state, [](SfxBenchScene &s, GFXTexture *frame) {
        return s.device->DrawSfxColorGrading(frame, 1.0f, s.pLut, nullptr, 1.0f, 1);
    });
}
BENCHMARK(SfxBenchColorGrading)->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
