// Costs of loading 2048 x 2048 texture files through the texture readers,
// the device's own work left out (its texture table does nothing): a DXT5
// DDS the device takes as it is or has decoded on the processor, the same
// blocks in a DDZ, and a JPEG decoded on the texture's worker thread, set
// beside libjpeg-turbo decoding the same JPEG alone.

#include "files/ResourceFactory.h"
#include "foundation/String.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint32_t kLoadBenchSide = 2048;

// Stands in for texture creation: it reads none of the texels and reports success with a non-zero
// handle, so a load runs to its end without any device work.
bool MakeLoadBenchTexture(GFXDevice &, GFXHandle &handle, uint32_t, uint32_t, uint32_t, uint32_t, uint8_t,
                          uint32_t, void const *, uint32_t, GFXHandle &, GFXHandle &, uint32_t)
{
    handle = 1;
    return true;
}
void ForgetLoadBenchTexture(GFXDevice &, GFXHandle &handle, GFXHandle &, GFXHandle &) { handle = 0; }

// The table is a function-local static because the device is given its address, which must stay
// valid while the kernel runs. Entries other than the two set here keep their default values.
GFXHardwareBackEnd const &LoadBenchHardware()
{
    static GFXHardwareBackEnd const table = [] {
        GFXHardwareBackEnd t = {};
        t.CreateHardwareTexture2D = MakeLoadBenchTexture;
        t.DestroyHardwareTexture2D = ForgetLoadBenchTexture;
        return t;
    }();
    return table;
}

using LoadBenchBytes = std::vector<unsigned char>;

// Writes the lowest byte first, whatever the processor's byte order: 2048 is 0x800 and becomes 00
// 08 00 00. The buffer must already reach at + 4 bytes.
void PutLoadBenchLE(LoadBenchBytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The 4-byte magic and the 124-byte DDS header make 128 bytes. The fields filled in are the header
// size, height, width, a mip count of 1, and the flag and code that mark the data as DXT5. The DDZ
// file uses the same layout under another magic.
LoadBenchBytes LoadBenchDDSHeader(char const *magic)
{
    LoadBenchBytes b(128, 0);
    std::memcpy(b.data(), magic, 4);
    PutLoadBenchLE(b, 4, 124);
    PutLoadBenchLE(b, 12, kLoadBenchSide);
    PutLoadBenchLE(b, 16, kLoadBenchSide);
    PutLoadBenchLE(b, 28, 1);
    PutLoadBenchLE(b, 80, 0x4);
    std::memcpy(b.data() + 84, "DXT5", 4);
    return b;
}

// The files, written once into a folder of their own, and the kernel with
// its device on the null back end.
struct LoadBenchWorld
{
    std::string sFolder;
    std::string sDDS, sDDZ, sJPG;
    LoadBenchBytes aJPEG;

    LoadBenchWorld()
    {
        char pattern[] = "/tmp/vantile-texture-bench-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        sFolder = mkdtemp(pattern);
        Kernel *kernel = Kernel::GetInstance();
        kernel->Init(Kernel::kModeRuntime);
        GFXDevice *device = kernel->GetGFXDevice();
        device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true);
        GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &LoadBenchHardware());
        // The capabilities are set by hand: the size limit of 4096 leaves room for the 2048 side,
        // and dxtTextures is the switch that LoadDXT5Texture flips.
        GFXDeviceCaps &caps = device->GetCaps();
        caps.maxTextureSize = 4096;
        caps.colorFormat24 = 1;
        caps.colorFormat32 = 3;
        caps.npotTextures = 1;
        caps.dxtTextures = 1;

        // DXT5 blocks of varied alpha and colour.
        LoadBenchBytes blocks(size_t(kLoadBenchSide / 4) * (kLoadBenchSide / 4) * 16);
        // The shift by 9 changes the pattern every 512 bytes; without it the data would repeat
        // every 256 bytes and compress to almost nothing.
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8_t(i * 131 + (i >> 9) * 7);
        LoadBenchBytes dds = LoadBenchDDSHeader("DDS ");
        dds.insert(dds.end(), blocks.begin(), blocks.end());
        sDDS = Write("blocks.dds", dds);
        LoadBenchBytes ddz = LoadBenchDDSHeader("DDZ ");
        // zipped goes into compress as the capacity, the worst case from compressBound, and comes
        // back as the real length. Only that many bytes are appended to the header.
        uLongf zipped = compressBound(uLong(blocks.size()));
        LoadBenchBytes z(zipped);
        compress(z.data(), &zipped, blocks.data(), uLong(blocks.size()));
        ddz.insert(ddz.end(), z.begin(), z.begin() + long(zipped));
        sDDZ = Write("blocks.ddz", ddz);

        // A photograph-like picture: smooth gradients with some noise.
        std::vector<unsigned char> pixels(size_t(kLoadBenchSide) * kLoadBenchSide * 3);
        // A fixed seed makes the picture, and so the JPEG, repeatable from run to run.
        uint32_t noise = 12345;
        for (uint32_t y = 0; y < kLoadBenchSide; ++y)
            for (uint32_t x = 0; x < kLoadBenchSide; ++x) {
                noise = noise * 1103515245u + 12345u;
                unsigned char *p = &pixels[(size_t(y) * kLoadBenchSide + x) * 3];
                // The gradient climbs from 0 to 255 across the picture, with 0 to 15 of noise
                // added. Red and green take different bits of the generator, so their noise
                // differs; blue has none.
                p[0] = uint8_t(x / 8 + ((noise >> 16) & 15));
                p[1] = uint8_t(y / 8 + ((noise >> 20) & 15));
                p[2] = uint8_t((x + y) / 16);
            }
        sJPG = sFolder + "/picture.jpg";
        ImageUtils::WriteJPG(sJPG.c_str(), kLoadBenchSide, kLoadBenchSide, 3, pixels.data(), 90, false);
        // The encoded file is read back into memory so that the libjpeg benchmark decodes the same
        // bytes without touching the disk.
        std::ifstream in(sJPG, std::ios::binary);
        aJPEG.assign(std::istreambuf_iterator<char>(in), {});
    }

    ~LoadBenchWorld()
    {
        // The kernel stops before the folder goes, so nothing it runs can still need the files.
        Kernel::GetInstance()->Shutdown();
        std::filesystem::remove_all(sFolder);
    }

    std::string Write(char const *name, LoadBenchBytes const &bytes)
    {
        std::string const path = sFolder + "/" + name;
        // The temporary stream closes at the end of the statement, so the file is complete when
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

LoadBenchWorld &World()
{
    // Built on the first call and shared by the benchmarks, so the files are written and the
    // kernel started once, before the caller's timed loop.
    static LoadBenchWorld world;
    return world;
}

// Loads one file into a new texture and waits for a JPEG to finish.
bool LoadBenchTexture(std::string const &path)
{
    GFXTexture *texture = nullptr;
    if (!GFXTexture::CreateEmpty(&texture))
        return false;
    bool ok = texture->CreateFromFile(String(path.c_str()));
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    // A JPEG finishes on another thread, so the pending loads are flushed until none remain. The
    // texture is judged and released only after that.
    while (factory->FlushLoadPendingResources() != 0)
        std::this_thread::yield();
    ok = ok && !texture->IsEmpty();
    texture->Release();
    return ok;
}

void LoadDXT5Texture(benchmark::State &state)
{
    // Must come before the capability is set, because building the world starts the device and
    // sets dxtTextures itself.
    LoadBenchWorld &world = World();
    // 1: the device samples DXT; 0: the blocks are decoded first.
    Kernel::GetInstance()->GetGFXDevice()->GetCaps().dxtTextures = uint8_t(state.range(0));
    std::string const &path = state.range(1) != 0 ? world.sDDZ : world.sDDS;
    for (auto _ : state)
        if (!LoadBenchTexture(path))
            state.SkipWithError("the texture did not load");
    // Puts back the value the world set up, as the device is shared with the benchmarks that run
    // later.
    Kernel::GetInstance()->GetGFXDevice()->GetCaps().dxtTextures = 1;
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadBenchSide * kLoadBenchSide);
}
// The arguments are in the order of the names: {0, 0} is a plain DDS decoded on the processor, {1,
// 1} a DDZ passed on as DXT.
BENCHMARK(LoadDXT5Texture)
    ->ArgNames({"deviceDXT", "ddz"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

void LoadJPEGTexture(benchmark::State &state)
{
    LoadBenchWorld &world = World();
    for (auto _ : state)
        if (!LoadBenchTexture(world.sJPG))
            state.SkipWithError("the texture did not load");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadBenchSide * kLoadBenchSide);
}
// Wall-clock time is used because the decoding happens on a worker thread, which the processor
// time of the benchmark's thread would leave out.
BENCHMARK(LoadJPEGTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg-turbo alone: the same stream into RGB rows.
void DecodeJPEGWithLibjpeg(benchmark::State &state)
{
    LoadBenchWorld &world = World();
    std::vector<unsigned char> out(size_t(kLoadBenchSide) * kLoadBenchSide * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        // libjpeg reports failures through this handler, so it is attached before the decompressor
        // is created.
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, world.aJPEG.data(), static_cast<unsigned long>(world.aJPEG.size()));
        jpeg_read_header(&info, TRUE);
        // The output format has to be chosen between reading the header, which sets a default, and
        // starting the decompression.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // Each read advances output_scanline by the rows delivered, which both ends the loop and
        // places the next row: row 10 starts at byte 10 * 2048 * 3 = 61,440.
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &out[size_t(info.output_scanline) * info.output_width * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoadBenchSide * kLoadBenchSide);
}
BENCHMARK(DecodeJPEGWithLibjpeg)->Unit(benchmark::kMillisecond);

} // namespace
