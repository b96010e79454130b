// Conversion of one 640 x 480 camera frame into 4-byte pixels, as the
// camera views' texture and the pixel map receive it: the engine's
// converters (which walk whole rows and honour the mirror and flip flags)
// against a plain loop over the same bytes with the same arithmetic and no
// flags. Items are frames.
#include "devices/VIDDeviceThread.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace CaptureBenches {

using namespace Tovarin::EngineCore;

namespace {

// At this size a frame takes 614,400 bytes with 2 bytes per pixel, 921,600 with 3, and 1,228,800
// once converted to 4.
constexpr uint32_t kCaptureBenchWidth = 640;
constexpr uint32_t kCaptureBenchHeight = 480;

// Makes a repeatable test picture, the same for the engine's converter and the plain loop of a
// format, so both meet the same values and the same clamping.
std::vector<uint8_t> CaptureBenchFrame(uint32_t bytesPerPixel)
{
    std::vector<uint8_t> frame(size_t(kCaptureBenchWidth) * kCaptureBenchHeight * bytesPerPixel);
    // The first term alone would repeat every 256 bytes; the shift adds one more for each 512
    // bytes. Bytes 0, 1 and 2 become 0, 131 and 6 (262 wrapped), and byte 512 becomes 1.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = uint8_t(i * 131 + (i >> 9));
    return frame;
}

// Saturates instead of wrapping: -5 becomes 0 and 300 becomes 255, where a plain cast would give
// 251 and 44.
uint8_t BareClamp(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

using CaptureConverter = uint32_t (*)(uint8_t const *, size_t, VIDDeviceThread::Destination const &, bool,
                                      bool, uint32_t);

// The engine's converter over the frame, into 4-byte pixels.
void CaptureProject(benchmark::State &state, CaptureConverter convert, uint32_t bytesPerPixel, bool mirror)
{
    std::vector<uint8_t> const frame = CaptureBenchFrame(bytesPerPixel);
    // The output starts at 255 throughout, as in the plain loops, which write three bytes per
    // pixel and leave the fourth at that value.
    std::vector<uint8_t> out(size_t(kCaptureBenchWidth) * kCaptureBenchHeight * 4, 255);
    for (auto _ : state) {
        convert(frame.data(), frame.size(), {out.data(), out.size(), 0}, mirror, false, kCaptureBenchWidth);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Four source bytes hold two pixels: a luma for each at offsets 0 and 2, and one u and one v at
// offsets 1 and 3 that both share. They become eight output bytes.
void CaptureYUY2Bare(benchmark::State &state)
{
    std::vector<uint8_t> const frame = CaptureBenchFrame(2);
    std::vector<uint8_t> out(size_t(kCaptureBenchWidth) * kCaptureBenchHeight * 4, 255);
    for (auto _ : state) {
        uint8_t *o = out.data();
        for (size_t i = 0; i + 4 <= frame.size(); i += 4, o += 8) {
            int32_t const u = frame[i + 1] - 128, v = frame[i + 3] - 128;
            for (int k = 0; k < 2; ++k) {
                // Fixed point with 16 fractional bits. With u and v at 128, a luma byte of 235
                // gives 219 * 76283 >> 16 = 254 in all three channels, and a byte of 16 gives 0.
                // Bytes below 16 go negative, which is why the clamp is needed.
                int32_t const luma = (frame[i + 2 * k] - 16) * 76283;
                o[4 * k] = BareClamp((luma + 104595 * v) >> 16);
                o[4 * k + 1] = BareClamp((luma - 53280 * v - 25624 * u) >> 16);
                o[4 * k + 2] = BareClamp((luma + 132251 * u) >> 16);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// Reverses the order of the three colour bytes and needs no arithmetic, so it is close to the cost
// of a bare copy.
void CaptureRGB24Bare(benchmark::State &state)
{
    std::vector<uint8_t> const frame = CaptureBenchFrame(3);
    std::vector<uint8_t> out(size_t(kCaptureBenchWidth) * kCaptureBenchHeight * 4, 255);
    for (auto _ : state) {
        uint8_t *o = out.data();
        for (size_t i = 0; i + 3 <= frame.size(); i += 3, o += 4) {
            o[0] = frame[i + 2];
            o[1] = frame[i + 1];
            o[2] = frame[i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

// The bytes per pixel passed here size the source frame, so they have to match the converter's
// format: 2 for YUY2 and 3 for RGB24.
void CaptureYUY2Project(benchmark::State &state)
{
    CaptureProject(state, VIDDeviceThread::YUY2ToRGBA32, 2, false);
}
void CaptureYUY2Mirrored(benchmark::State &state)
{
    CaptureProject(state, VIDDeviceThread::YUY2ToRGBA32, 2, true);
}
void CaptureRGB24Project(benchmark::State &state)
{
    CaptureProject(state, VIDDeviceThread::RGB24ToRGB32, 3, false);
}
void CaptureRGB24Mirrored(benchmark::State &state)
{
    CaptureProject(state, VIDDeviceThread::RGB24ToRGB32, 3, true);
}

} // namespace

// The part of the name before the slash pairs the engine's converter with its plain loop, so one
// filter runs both. The mirrored cases have no plain counterpart.
BENCHMARK(CaptureYUY2Project)->Name("CaptureYUY2/Project");
BENCHMARK(CaptureYUY2Bare)->Name("CaptureYUY2/Bare");
BENCHMARK(CaptureYUY2Mirrored)->Name("CaptureYUY2Mirrored");
BENCHMARK(CaptureRGB24Project)->Name("CaptureRGB24/Project");
BENCHMARK(CaptureRGB24Bare)->Name("CaptureRGB24/Bare");
BENCHMARK(CaptureRGB24Mirrored)->Name("CaptureRGB24Mirrored");

}  // namespace CaptureBenches
