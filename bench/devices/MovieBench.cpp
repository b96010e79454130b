// Decoding and colour conversion of a 1280 x 720 Theora movie: the engine's
// movie, stepped by its player thread's pass one frame interval at a time
// with the renderer's texture request after each, against bare libtheora
// decoding the same bytes and converting each picture plainly. Frames per
// second are the items processed; the engine's side also reports the bytes
// it hands the device per frame (the picture's rectangle only).
#include "devices/MOVMovie.h"
#include "devices/MOVPlayer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "tests/devices/OggTheoraTestWriter.h"

#include <benchmark/benchmark.h>

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Thirty frames at thirty per second make a movie of one second, so both benchmarks run through it
// many times and have to restart it outside the timing.
constexpr int kMovieBenchWidth = 1280;
constexpr int kMovieBenchHeight = 720;
constexpr int kMovieBenchFrames = 30;
constexpr int kMovieBenchRate = 30;

// A moving diagonal pattern with a colour that changes every ten frames.
std::vector<uint8_t> const &MovieBenchBytes()
{
    // Encoded at the first call and kept for the whole process, so both benchmarks decode the same
    // bytes and the encoding stays out of their timed loops.
    static std::vector<uint8_t> const bytes = [] {
        vantile::test::TheoraMovieSpec spec;
        spec.width = kMovieBenchWidth;
        spec.height = kMovieBenchHeight;
        spec.fpsNumerator = kMovieBenchRate;
        spec.frames = kMovieBenchFrames;
        // The colour runs from (60, 120, 200) at frame 0 to (234, 120, 55) at frame 29. The first
        // component would pass 255 from frame 33 on, so more frames need smaller steps.
        spec.colour = [](int frame) { return vantile::test::Rgb{60 + 6 * frame, 120, 200 - 5 * frame}; };
        spec.luma = [](int frame, int x, int y) { return uint8_t((x + y + 8 * frame) & 0xFF); };
        return vantile::test::EncodeMovie(spec);
    }();
    return bytes;
}

// Shared by the update stub, which adds to it, and the engine's benchmark, which resets and
// reports it. Handles start at 1 because 0 is what the destroy stub leaves for a texture that is
// gone.
uint64_t gUploadedBytes = 0;
GFXHandle gNextHandle = 1;

// Hands out a new handle and ignores the pixels. Bytes given at creation are not counted; only
// updates are.
bool BenchCreateTexture(GFXDevice &, GFXHandle &handle, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t,
                        uint32_t, void const *, uint32_t, GFXHandle &, GFXHandle &, uint32_t)
{
    handle = gNextHandle++;
    return true;
}
bool BenchUpdateTexture(GFXDevice &, GFXHandle, uint32_t, uint32_t, uint32_t, uint32_t w, uint32_t h,
                        uint32_t, void const *, uint32_t format, GFXHandle, uint32_t)
{
    // Counts the rectangle actually sent: a full 1280 x 720 picture at 4 bytes per texel adds
    // 3,686,400.
    gUploadedBytes += uint64_t(w) * h * GFXTexture::GetTexelSize(uint8_t(format));
    return true;
}
void BenchDestroyTexture(GFXDevice &, GFXHandle &handle, GFXHandle &, GFXHandle &) { handle = 0; }

// The table is static because its address is handed to the device and must outlive this call. Only
// the three texture entries are set and the rest are null, so the benchmark must not reach any
// other hardware operation.
GFXHardwareBackEnd const &BenchHardware()
{
    static GFXHardwareBackEnd const table = [] {
        GFXHardwareBackEnd t = {};
        t.CreateHardwareTexture2D = BenchCreateTexture;
        t.UpdateHardwareTexture2D = BenchUpdateTexture;
        t.DestroyHardwareTexture2D = BenchDestroyTexture;
        return t;
    }();
    return table;
}

// Times one pass of the player thread's work plus the texture request, called from this thread.
// The device's hardware calls go to the stubs, so no graphics driver's cost is included.
void MovieDecode720p_Project(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    GFXDevice *device = kernel->GetGFXDevice();
    device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true);
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &BenchHardware());
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverOpenGL);
    device->GetCaps().maxTextureSize = 4096;
    device->GetCaps().colorFormat32 = GFXTexture::kFormatRGBA8;
    std::filesystem::path const file = std::filesystem::temp_directory_path() / "vantile_movie_bench.ogg";
    std::vector<uint8_t> const &bytes = MovieBenchBytes();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the movie is opened from it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    MOVMovie *movie =
        kernel->GetMoviePlayer()->OpenExternalMovie(String(("file://" + file.string()).c_str()));
    // A failed opening only skips the timing: the file removal and the kernel's shutdown below
    // still run.
    if (movie == nullptr) {
        state.SkipWithError("the movie did not open");
    } else {
        MOVPlayerThread &thread = kernel->GetMoviePlayer()->GetPlayerThread();
        // The player's own thread must be at rest before this one steps the movie, or both would
        // advance it. The wait also ends if that thread is not running, since it would then never
        // report a pause.
        thread.SetWantPause();
        while (thread.IsRunning() && !thread.IsPaused())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        float const interval = 1.0f / float(kMovieBenchRate);
        // One request before the timing gets first-use work out of the way, and the reset after it
        // drops the bytes it uploaded.
        movie->GetTexture();
        gUploadedBytes = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            // A movie found paused is stopped and played again with the clock halted. Bytes and
            // frames are reset together so that their ratio stays right; the counter therefore
            // covers the passes since the last restart, not the whole run.
            if ((movie->GetFlags() & MOVMovie::kFlagPaused) != 0) {
                state.PauseTiming();
                movie->Stop();
                movie->GetTexture();
                movie->Play();
                gUploadedBytes = 0;
                frames = 0;
                state.ResumeTiming();
            }
            thread.RunOneFrame(interval);
            benchmark::DoNotOptimize(movie->GetTexture());
            ++frames;
        }
        state.counters["bytes_uploaded_per_frame"] =
            frames > 0 ? double(gUploadedBytes) / double(frames) : 0.0;
        // Released while the player thread is still paused, so no pass of that thread can be
        // working on the movie at that moment.
        movie->Release();
        thread.Resume();
    }
    std::filesystem::remove(file);
    // The stub table and the driver kind are process-wide settings, so they are taken back here
    // for whatever benchmark runs next.
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverNull);
    kernel->Shutdown();
    state.SetItemsProcessed(state.iterations());
}

// libtheora alone: pages, packets, decoding and a plain per-pixel
// conversion of every picture with the same integer factors.
struct BareTheora
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    th_info info;
    th_comment comment;
    th_setup_info *setup = nullptr;
    th_dec_ctx *decoder = nullptr;
    std::vector<unsigned char> pixels;
    size_t fed = 0;

    // Feeds the whole file in one write and sorts all its pages into the stream. The three header
    // packets are consumed here; the picture packets stay queued in the stream for DecodeOne.
    void Open(std::vector<uint8_t> const &bytes)
    {
        ogg_sync_init(&sync);
        th_info_init(&info);
        th_comment_init(&comment);
        // The space belongs to the sync state; ogg_sync_wrote then tells it how much was filled,
        // and without that call no page would come out.
        char *into = ogg_sync_buffer(&sync, long(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), into);
        ogg_sync_wrote(&sync, long(bytes.size()));
        ogg_page page;
        ogg_packet packet;
        int headers = 0;
        bool streamReady = false;
        while (ogg_sync_pageout(&sync, &page) > 0) {
            if (!streamReady) {
                // The stream can only be set up once its serial number is known, and the first
                // page brings it. The file is taken to hold a single stream.
                ogg_stream_init(&stream, ogg_page_serialno(&page));
                streamReady = true;
            }
            ogg_stream_pagein(&stream, &page);
            // A Theora stream starts with exactly three headers. Stopping at three matters: one
            // more packetout would take the first picture's packet off the queue and lose it.
            while (headers < 3 && ogg_stream_packetout(&stream, &packet) > 0) {
                if (th_decode_headerin(&info, &comment, &setup, &packet) > 0)
                    ++headers;
            }
        }
        // The decoder is built from what the headers filled in, so all three must have been read
        // by now.
        decoder = th_decode_alloc(&info, setup);
        pixels.assign(size_t(info.pic_width) * info.pic_height * 4, 0);
    }
    // Pairs with one Open. To open again, assign a fresh BareTheora first, as the benchmark does,
    // so that setup and decoder start from null.
    void Close()
    {
        th_decode_free(decoder);
        th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
        ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    // False at the end of the stream.
    bool DecodeOne()
    {
        ogg_packet packet;
        if (ogg_stream_packetout(&stream, &packet) <= 0)
            return false;
        ogg_int64_t granule = 0;
        th_decode_packetin(decoder, &packet, &granule);
        // The planes point into the decoder's own memory and hold this picture only until the next
        // packet is decoded, so they are converted at once.
        th_ycbcr_buffer planes;
        th_decode_ycbcr_out(decoder, planes);
        for (uint32_t y = 0; y < info.pic_height; ++y) {
            // The product is kept signed because libtheora allows a negative stride; an unsigned
            // row number times such a stride would wrap.
            unsigned char const *ly = planes[0].data + ptrdiff_t(y) * planes[0].stride;
            // Chroma planes have half the width and height, so each 2 x 2 block of pixels shares a
            // sample: pixel (5, 3) reads chroma (2, 1).
            unsigned char const *lu = planes[1].data + ptrdiff_t(y / 2) * planes[1].stride;
            unsigned char const *lv = planes[2].data + ptrdiff_t(y / 2) * planes[2].stride;
            unsigned char *out = &pixels[size_t(y) * info.pic_width * 4];
            for (uint32_t x = 0; x < info.pic_width; ++x) {
                int const u = lu[x / 2], v = lv[x / 2], l = ly[x];
                // Each subtracted constant is 128 times its factor, so neutral chroma changes
                // nothing. With l = 100 and v = 200, 72 * 91881 >> 16 adds 100 and the first
                // channel becomes 200.
                out[4 * x] = uint8_t(std::clamp(l + ((v * 91881 - 11760768) >> 16), 0, 255));
                out[4 * x + 1] = uint8_t(
                    std::clamp(l - (((u * 22553 - 2886784) >> 16) + ((v * 46801 - 5990528) >> 16)), 0, 255));
                out[4 * x + 2] = uint8_t(std::clamp(l + ((u * 116129 - 14864512) >> 16), 0, 255));
            }
        }
        return true;
    }
};

// When the packets run out, the stream is reopened with the clock halted and its first picture
// decoded with the clock running, so each iteration still times one picture.
void MovieDecode720p_Bare(benchmark::State &state)
{
    std::vector<uint8_t> const &bytes = MovieBenchBytes();
    BareTheora bare;
    bare.Open(bytes);
    for (auto _ : state) {
        if (!bare.DecodeOne()) {
            state.PauseTiming();
            bare.Close();
            bare = BareTheora();
            bare.Open(bytes);
            state.ResumeTiming();
            bare.DecodeOne();
        }
        benchmark::DoNotOptimize(bare.pixels.data());
    }
    bare.Close();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

// Both are registered with the same prefix and unit, so their rows can be read against each other
// directly.
BENCHMARK(MovieDecode720p_Project)->Name("MovieDecode720p/Project")->Unit(benchmark::kMillisecond);
BENCHMARK(MovieDecode720p_Bare)->Name("MovieDecode720p/Bare")->Unit(benchmark::kMillisecond);
