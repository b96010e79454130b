// Pack entry reads per compressor against decoding the same bytes with the
// bare library, and loading the index of a pack of 50,000 entries.

#include "files/PakFile.h"
#include "foundation/Buffer.h"
#include "foundation/Crc32.h"
#include "tools/kpx/PakWriter.h"

#include <benchmark/benchmark.h>

#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::String;
using Tovarin::Kpx::Bytes;
using Tovarin::Kpx::Compression;
using Tovarin::Kpx::PakWriter;
using Tovarin::Kpx::Storage;

namespace {

// Game-like data: runs of words with some noise, compressing about 3:1.
Bytes MakeData(size_t size)
{
    std::mt19937 random(7);
    static char const *const kWords[] = {"vertex ", "normal ", "texcoord ", "0.25 ", "-1.5 ", "\n"};
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        if (random() % 4 == 0) {
            data.push_back(static_cast<unsigned char>(random()));
            continue;
        }
        for (char const *word = kWords[random() % 6]; *word != '\0' && data.size() < size; ++word)
            data.push_back(static_cast<unsigned char>(*word));
    }
    return data;
}

std::string TempPath(std::string const &name)
{
    return (std::filesystem::temp_directory_path() / ("vantile_pakbench_" + name)).string();
}

// One pack per compressor and size, written once.
struct PackFixture
{
    Bytes data;
    Bytes stored;
    PakFile pak;

    PackFixture(Compression compression, size_t size) : data(MakeData(size))
    {
        PakWriter writer;
        writer.SetVersion(compression == Compression::NRV2B ? 2 : 6);
        if (compression == Compression::ZLIB || compression == Compression::LZMA)
            writer.SetCompressor(compression);
        writer.AddEntry("entry.bin", data,
                        compression == Compression::Raw ? Storage::Raw : Storage::Compressed);
        PakWriter::Compress(compression, data, stored);
        std::string const path = TempPath(std::string(Tovarin::Kpx::GetCompressionName(compression)) +
                                          std::to_string(size) + ".kpx");
        writer.WriteFile(path, nullptr);
        pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false);
        pak.SetUsePakSystem(true);
        std::filesystem::remove(path);
    }

    static PackFixture &Get(Compression compression, size_t size)
    {
        static std::map<std::pair<int, size_t>, std::unique_ptr<PackFixture>> fixtures;
        auto &fixture = fixtures[{int(compression), size}];
        if (!fixture)
            fixture = std::make_unique<PackFixture>(compression, size);
        return *fixture;
    }
};

void ReadEntry(benchmark::State &state, Compression compression)
{
    Tovarin::EngineCore::Crc32::Init();
    PackFixture &fixture = PackFixture::Get(compression, size_t(state.range(0)));
    String const name("entry.bin");
    Buffer out;
    uint32_t size = 0;
    for (auto _ : state) {
        if (!fixture.pak.OpenFile(name, &out, size, 0, 0)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The same bytes decoded by the library alone (raw entries: a copy).
void DecodeBare(benchmark::State &state, Compression compression)
{
    PackFixture &fixture = PackFixture::Get(compression, size_t(state.range(0)));
    Bytes out(fixture.data.size() + 1);
    Bytes const &in = fixture.stored;
    static bool const uclReady = ucl_init() == UCL_E_OK;
    for (auto _ : state) {
        bool ok = true;
        switch (compression) {
        case Compression::ZLIB: {
            uLongf length = uLongf(out.size());
            ok = uncompress(out.data(), &length, in.data(), uLong(in.size())) == Z_OK;
            break;
        }
        case Compression::LZMA: {
            lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
            ok = lzma_properties_decode(&filters[0], nullptr, in.data(), 5) == LZMA_OK;
            lzma_stream stream = LZMA_STREAM_INIT;
            ok = ok && lzma_raw_decoder(&stream, filters) == LZMA_OK;
            free(filters[0].options);
            stream.next_in = in.data() + 5;
            stream.avail_in = in.size() - 5;
            stream.next_out = out.data();
            stream.avail_out = fixture.data.size();
            lzma_ret const result = lzma_code(&stream, LZMA_FINISH);
            ok = ok && (result == LZMA_STREAM_END || result == LZMA_OK);
            lzma_end(&stream);
            break;
        }
        case Compression::NRV2B: {
            ucl_uint length = ucl_uint(fixture.data.size());
            ok = uclReady && ucl_nrv2b_decompress_safe_8(in.data(), ucl_uint(in.size()), out.data(), &length,
                                                         nullptr) == UCL_E_OK;
            break;
        }
        case Compression::Raw:
            memcpy(out.data(), in.data(), in.size());
            break;
        }
        if (!ok) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void SizeRange(benchmark::internal::Benchmark *benchmark)
{
    benchmark->Arg(1 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(ReadEntry, zlib, Compression::ZLIB)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, zlib, Compression::ZLIB)->Apply(SizeRange);
BENCHMARK_CAPTURE(ReadEntry, lzma, Compression::LZMA)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, lzma, Compression::LZMA)->Apply(SizeRange);
BENCHMARK_CAPTURE(ReadEntry, nrv2b, Compression::NRV2B)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, nrv2b, Compression::NRV2B)->Apply(SizeRange);
// Raw entries must be larger than their 4096 scrambled bytes.
BENCHMARK_CAPTURE(ReadEntry, raw, Compression::Raw)->Arg(8 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK_CAPTURE(DecodeBare, raw, Compression::Raw)->Arg(8 << 10)->Arg(1 << 20)->Arg(16 << 20);

// Loading the index of a pack of 50,000 small entries, names in the order
// a folder walk gives them (their CRCs unordered).
void LoadIndex(benchmark::State &state)
{
    Tovarin::EngineCore::Crc32::Init();
    uint32_t const count = uint32_t(state.range(0));
    std::string const path = TempPath("index" + std::to_string(count) + ".kpx");
    {
        PakWriter writer;
        for (uint32_t i = 0; i < count; ++i)
            writer.AddEntry("Resources/Textures/set" + std::to_string(i / 100) + "/texture" +
                                std::to_string(i) + ".tga",
                            Bytes(16, static_cast<unsigned char>(i)));
        writer.WriteFile(path, nullptr);
    }
    for (auto _ : state) {
        PakFile pak;
        if (!pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(pak.GetFileCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    std::filesystem::remove(path);
}
BENCHMARK(LoadIndex)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
