// Pack entry reads per compressor against decoding the same bytes with the
// bare library, and loading the index of a pack of 50,000 entries.

#include "files/PakFile.h"
#include "files/PakFormat.h"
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
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::PakFormat;
using Tovarin::EngineCore::String;
using Tovarin::Kpx::Bytes;
using Tovarin::Kpx::Compression;
using Tovarin::Kpx::PakWriter;
using Tovarin::Kpx::Storage;

namespace {

// Game-like data: runs of words with some noise, compressing about 3:1.
Bytes MakeData(size_t size)
{
    // A fixed seed gives the same bytes in every run, so figures from different runs describe the
    // same data.
    std::mt19937 random(7);
    static char const *const kWords[] = {"vertex ", "normal ", "texcoord ", "0.25 ", "-1.5 ", "\n"};
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        // About one draw in four adds a single random byte, the others a whole word. The noise is
        // therefore well under a quarter of the bytes.
        if (random() % 4 == 0) {
            data.push_back(static_cast<unsigned char>(random()));
            continue;
        }
        // The size is tested at each character, so the last word may be cut short and the result
        // has exactly the requested length.
        for (char const *word = kWords[random() % 6]; *word != '\0' && data.size() < size; ++word)
            data.push_back(static_cast<unsigned char>(*word));
    }
    return data;
}

// The names carry no process number, so a later run finds the same path. GamePack relies on this
// to reuse its file.
std::string TempPath(std::string const &name)
{
    return (std::filesystem::temp_directory_path() / ("vantile_pakbench_" + name)).string();
}

// One pack per compressor and size, written once.
struct PackFixture
{
    // The unpacked bytes. They are initialised from MakeData before the constructor body packs
    // them.
    Bytes data;
    // The same data compressed on its own, outside any pack, as the input for DecodeBare.
    Bytes stored;
    PakFile pak;

    PackFixture(Compression compression, size_t size) : data(MakeData(size))
    {
        PakWriter writer;
        // NRV2B goes into a version 2 pack and the others into version 6. Only ZLIB and LZMA are
        // chosen through SetCompressor; Raw is asked for by the entry's storage kind.
        writer.SetVersion(compression == Compression::NRV2B ? 2 : 6);
        if (compression == Compression::ZLIB || compression == Compression::LZMA)
            writer.SetCompressor(compression);
        writer.AddEntry("entry.bin", data,
                        compression == Compression::Raw ? Storage::Raw : Storage::Compressed);
        // Compressed a second time with the same method, so that the bare decoder gets the payload
        // without the pack's own layout around it.
        PakWriter::Compress(compression, data, stored);
        std::string const path = TempPath(std::string(Tovarin::Kpx::GetCompressionName(compression)) +
                                          std::to_string(size) + ".kpx");
        writer.WriteFile(path, nullptr);
        pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false);
        pak.SetUsePakSystem(true);
        // The name is gone before the first read, so later OpenFile calls work from what the
        // loaded pak already holds and cannot reopen the file by path.
        std::filesystem::remove(path);
    }

    // Builds a fixture the first time a compressor and size are asked for. The benchmark library
    // may call a function several times while it settles the iteration count, and ReadEntry and
    // DecodeBare share sizes, so without the map the slow compression would be repeated.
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
    // One buffer serves all iterations, as does the size that each read fills in.
    Buffer out;
    uint32_t size = 0;
    for (auto _ : state) {
        if (!fixture.pak.OpenFile(name, &out, size, 0, 0)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(out.GetData());
    }
    // Counts unpacked bytes, not stored ones, so rates can be compared between compressors and
    // with DecodeBare.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The same bytes decoded by the library alone (raw entries: a copy and its
// CRC-32).
void DecodeBare(benchmark::State &state, Compression compression)
{
    PackFixture &fixture = PackFixture::Get(compression, size_t(state.range(0)));
    // One byte longer than the data. Only the ZLIB case offers that byte to its decoder; LZMA and
    // NRV2B are limited to the exact data size.
    Bytes out(fixture.data.size() + 1);
    Bytes const &in = fixture.stored;
    // The library needs its init call once per process. The result is checked only where NRV2B is
    // decoded.
    static bool const uclReady = ucl_init() == UCL_E_OK;
    for (auto _ : state) {
        bool ok = true;
        switch (compression) {
        case Compression::ZLIB: {
            // Holds the capacity going in and the decoded length coming out, so it must be set
            // again on every pass.
            uLongf length = uLongf(out.size());
            ok = uncompress(out.data(), &length, in.data(), uLong(in.size())) == Z_OK;
            break;
        }
        case Compression::LZMA: {
            lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
            // The stored form opens with 5 bytes of LZMA properties. Decoding them allocates the
            // filter's options, and the raw data starts right after them.
            ok = lzma_properties_decode(&filters[0], nullptr, in.data(), 5) == LZMA_OK;
            lzma_stream stream = LZMA_STREAM_INIT;
            ok = ok && lzma_raw_decoder(&stream, filters) == LZMA_OK;
            // The options came from malloc, as no allocator was passed, and the decoder no longer
            // needs them once it is set up. Without this, every iteration would leak them.
            free(filters[0].options);
            stream.next_in = in.data() + 5;
            stream.avail_in = in.size() - 5;
            stream.next_out = out.data();
            stream.avail_out = fixture.data.size();
            lzma_ret const result = lzma_code(&stream, LZMA_FINISH);
            // A raw LZMA stream need not carry an end marker. Without one the decoder fills the
            // output and reports LZMA_OK, so both results count as success.
            ok = ok && (result == LZMA_STREAM_END || result == LZMA_OK);
            lzma_end(&stream);
            break;
        }
        case Compression::NRV2B: {
            // As with zlib, capacity in and length out, so it is set anew on every pass.
            ucl_uint length = ucl_uint(fixture.data.size());
            ok = uclReady && ucl_nrv2b_decompress_safe_8(in.data(), ucl_uint(in.size()), out.data(), &length,
                                                         nullptr) == UCL_E_OK;
            break;
        }
        case Compression::Raw:
            // A raw read copies the stored bytes and checks their CRC.
            memcpy(out.data(), in.data(), in.size());
            // The checksum is not compared with anything. DoNotOptimize keeps the compiler from
            // dropping the work.
            benchmark::DoNotOptimize(crc32(0, out.data(), uInt(in.size())));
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

// Entries up to 4 MiB: a larger NRV2B fixture takes minutes to compress. The
// large ones run for a second each, so that one cold first pass does not
// decide the figure.
void SizeRange(benchmark::internal::Benchmark *benchmark)
{
    // 1 KiB, 1 MiB and 4 MiB. Both sides of a pair must use the same sizes, or they would be
    // measured on different fixtures.
    benchmark->Arg(1 << 10)->Arg(1 << 20)->Arg(4 << 20)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(ReadEntry, zlib, Compression::ZLIB)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, zlib, Compression::ZLIB)->Apply(SizeRange);
BENCHMARK_CAPTURE(ReadEntry, lzma, Compression::LZMA)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, lzma, Compression::LZMA)->Apply(SizeRange);
BENCHMARK_CAPTURE(ReadEntry, nrv2b, Compression::NRV2B)->Apply(SizeRange);
BENCHMARK_CAPTURE(DecodeBare, nrv2b, Compression::NRV2B)->Apply(SizeRange);
// Raw entries must be larger than their 4096 scrambled bytes.
BENCHMARK_CAPTURE(ReadEntry, raw, Compression::Raw)->Arg(8 << 10)->Arg(1 << 20)->Arg(4 << 20)->MinTime(1.0);
BENCHMARK_CAPTURE(DecodeBare, raw, Compression::Raw)->Arg(8 << 10)->Arg(1 << 20)->Arg(4 << 20)->MinTime(1.0);

// Pair: every entry of a pack of 200 entries of 64 KiB and 4 of 4 MiB of
// text, read through the pack, and the same stored bytes (taken from the
// pack file and unscrambled) decoded by the bare library. The pack is
// written once per machine and kept in the temporary folder.
struct GamePack
{
    // 200 entries of 64 KiB and 4 of 4 MiB come to 29,884,416 unpacked bytes, a little over half
    // of them in the large entries.
    static constexpr uint32_t kSmallEntries = 200;
    static constexpr uint32_t kLargeEntries = 4;

    PakFile pak;
    // names, stored and sizes run in parallel: index i is the same entry in each. sizes holds
    // unpacked lengths, which the bare decoders need as their output limit.
    std::vector<String> names;
    std::vector<Bytes> stored;
    std::vector<uint32_t> sizes;
    size_t totalSize = 0;
    // Turns true only at the end of a complete load. The constructor reports failure by returning
    // early, so users have to test this before touching the lists.
    bool ready = false;

    explicit GamePack(Compression compression)
    {
        Tovarin::EngineCore::Crc32::Init();
        std::string const path =
            TempPath(std::string("game_") + Tovarin::Kpx::GetCompressionName(compression) + "_v1.kpx");
        // An existing file is taken as it is. After a change to MakeData, the entry sizes or the
        // pack format, the old pack would still be read unless the name changes too.
        if (!std::filesystem::exists(path) && !Write(compression, path))
            return;
        std::ifstream file(path, std::ios::binary);
        Bytes const bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        PakFormat::Header header;
        // The length is tested first, so ReadHeader is not called on a file shorter than a header.
        if (bytes.size() < PakFormat::kHeaderSize || !PakFormat::ReadHeader(bytes.data(), header) ||
            !pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false))
            return;
        pak.SetUsePakSystem(true);
        for (uint32_t i = 0; i < pak.GetFileCount(); ++i) {
            PakFile::PakFileEntry const *entry = pak.GetPakFileEntryAt(i);
            // Data offsets count from the end of the index: with the index ending at 5000, an
            // offset of 300 means byte 5300 of the file.
            size_t const at = size_t(header.iIndexEnd) + entry->iDataOffset;
            // A truncated file ends the load here with ready still false, before the copy below
            // could run past the bytes.
            if (at + entry->iStoredSize > bytes.size())
                return;
            Bytes entryBytes(bytes.begin() + ptrdiff_t(at),
                             bytes.begin() + ptrdiff_t(at + entry->iStoredSize));
            // Undoes the scrambling on the copy, keyed by the header's check word, so the bare
            // decoders are not timed on that step.
            PakFormat::Scramble(entryBytes.data(), entryBytes.size(), header.iCheckWord, 0);
            names.push_back(entry->sName);
            stored.push_back(std::move(entryBytes));
            sizes.push_back(entry->iSize);
            totalSize += entry->iSize;
        }
        // Also turns down a pack that loads well but holds another number of entries.
        ready = names.size() == kSmallEntries + kLargeEntries;
    }

    static bool Write(Compression compression, std::string const &path)
    {
        // One run of text, cut into consecutive slices below. Its length is the exact sum of the
        // entry sizes, so the last slice ends at its end.
        Bytes const text = MakeData(kSmallEntries * (64 << 10) + kLargeEntries * (4 << 20));
        PakWriter writer;
        writer.SetCompressor(compression);
        size_t at = 0;
        for (uint32_t i = 0; i < kSmallEntries + kLargeEntries; ++i) {
            size_t const size = i < kSmallEntries ? (64 << 10) : (4 << 20);
            writer.AddEntry("Resources/entry" + std::to_string(i) + ".txt",
                            Bytes(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(at + size)));
            at += size;
        }
        // Written aside and renamed, so that an interrupted run leaves no
        // half pack behind.
        std::string const partial = path + ".part";
        if (!writer.WriteFile(partial, nullptr))
            return false;
        std::error_code error;
        // The partial file lies in the same folder, so this is a plain rename within one file
        // system. The error_code form reports failure as false instead of throwing.
        std::filesystem::rename(partial, path, error);
        return !error;
    }

    // A pack that failed to load is kept as well, so a failure is not retried within the same run.
    static GamePack &Get(Compression compression)
    {
        static std::map<int, std::unique_ptr<GamePack>> packs;
        auto &pack = packs[int(compression)];
        if (!pack)
            pack = std::make_unique<GamePack>(compression);
        return *pack;
    }
};

void GamePackProject(benchmark::State &state, Compression compression)
{
    GamePack &pack = GamePack::Get(compression);
    // The first benchmark to ask for a compressor pays for writing and loading its pack, before
    // the timed loop starts.
    if (!pack.ready) {
        state.SkipWithError("cannot make the pack");
        return;
    }
    Buffer out;
    uint32_t size = 0;
    for (auto _ : state) {
        for (String const &name : pack.names) {
            if (!pack.pak.OpenFile(name, &out, size, 0, 0)) {
                state.SkipWithError("read failed");
                // A break would leave only the inner loop, so the function returns.
                return;
            }
            benchmark::DoNotOptimize(out.GetData());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack.totalSize));
}

// Requires the exact unpacked length, so a stream that ends early counts as a failure even when
// zlib reports success.
bool DecodeZLIBBare(Bytes const &in, unsigned char *out, uint32_t size)
{
    uLongf length = size;
    return uncompress(out, &length, in.data(), uLong(in.size())) == Z_OK && length == size;
}

bool DecodeLZMABare(Bytes const &in, unsigned char *out, uint32_t size)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Besides the properties being needed, fewer than 5 bytes would make the avail_in subtraction
    // below wrap round to a huge count.
    if (in.size() < 5 || lzma_properties_decode(&filters[0], nullptr, in.data(), 5) != LZMA_OK)
        return false;
    lzma_stream stream = LZMA_STREAM_INIT;
    bool ok = lzma_raw_decoder(&stream, filters) == LZMA_OK;
    free(filters[0].options);
    stream.next_in = in.data() + 5;
    stream.avail_in = in.size() - 5;
    stream.next_out = out;
    stream.avail_out = size;
    // The decoder runs only if it was set up; otherwise an error stands in for its result and
    // lzma_end still follows.
    lzma_ret const result = ok ? lzma_code(&stream, LZMA_FINISH) : LZMA_PROG_ERROR;
    lzma_end(&stream);
    // Without an end marker, success is LZMA_OK with the output completely filled. LZMA_OK with
    // room left means the input ran out early.
    return result == LZMA_STREAM_END || (result == LZMA_OK && stream.avail_out == 0);
}

void GamePackBare(benchmark::State &state, Compression compression)
{
    GamePack &pack = GamePack::Get(compression);
    if (!pack.ready) {
        state.SkipWithError("cannot make the pack");
        return;
    }
    // As large as the largest entry, and reused for each one. If GamePack's large entries grow,
    // this must grow with them.
    Bytes out(4 << 20);
    for (auto _ : state) {
        for (size_t i = 0; i < pack.stored.size(); ++i) {
            // Anything other than ZLIB is decoded as LZMA, so registering another compressor here
            // needs its own branch.
            bool const ok = compression == Compression::ZLIB
                                ? DecodeZLIBBare(pack.stored[i], out.data(), pack.sizes[i])
                                : DecodeLZMABare(pack.stored[i], out.data(), pack.sizes[i]);
            if (!ok) {
                state.SkipWithError("decode failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pack.totalSize));
}

// The Project and Bare cases of one compressor share a GamePack, so both work through the same 204
// entries.
BENCHMARK_CAPTURE(GamePackProject, zlib, Compression::ZLIB)
    ->Name("GamePackZlib/Project")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GamePackBare, zlib, Compression::ZLIB)
    ->Name("GamePackZlib/Bare")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GamePackProject, lzma, Compression::LZMA)
    ->Name("GamePackLzma/Project")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(GamePackBare, lzma, Compression::LZMA)
    ->Name("GamePackLzma/Bare")
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// Loading the index of a pack of 50,000 small entries, names in the order
// a folder walk gives them (their CRCs unordered).
void LoadIndex(benchmark::State &state)
{
    Tovarin::EngineCore::Crc32::Init();
    uint32_t const count = uint32_t(state.range(0));
    std::string const path = TempPath("index" + std::to_string(count) + ".kpx");
    {
        // The block ends the writer's life before timing starts, so its 50,000 entries are not
        // held in memory during the loads.
        PakWriter writer;
        // A hundred names to a folder: entry 12345 becomes set123/texture12345.tga, holding 16
        // equal bytes. The contents are tiny because only the index matters here.
        for (uint32_t i = 0; i < count; ++i)
            writer.AddEntry("Resources/Textures/set" + std::to_string(i / 100) + "/texture" +
                                std::to_string(i) + ".tga",
                            Bytes(16, static_cast<unsigned char>(i)));
        writer.WriteFile(path, nullptr);
    }
    for (auto _ : state) {
        // A fresh object for each load, so nothing carries over. Its destruction falls inside the
        // timed loop too.
        PakFile pak;
        if (!pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(pak.GetFileCount());
    }
    // One item is one index entry, so the rate reads as entries loaded per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    // Reached after a failed load as well, since the loop is left by break and not by return.
    std::filesystem::remove(path);
}
BENCHMARK(LoadIndex)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
