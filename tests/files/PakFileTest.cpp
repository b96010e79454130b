/*
 * Builds packs in memory with PakWriter, loads them through PakFile from files and memory blocks,
 * and compares what comes back with what went in. The usual path runs from MakeEntries through
 * MakeWriter and BuildPack to LoadFrom and ReadEntry, with SetUsePakSystem(true) needed before a
 * lookup finds anything. Failure paths are reached by damaging finished bytes or by having the
 * writer store wrong values. The log captured by the fixture is part of the result: several tests
 * demand a certain warning, others none.
 */
#include "files/PakFile.h"

#include "PackTestSupport.h"
#include "files/PakFormat.h"
#include "kernel/Kernel.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PakFileTests {

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::PakFormat;
using Tovarin::EngineCore::StaticString;
using Tovarin::EngineCore::String;
using Tovarin::Kpx::Compression;
using Tovarin::Kpx::PakWriter;
using Tovarin::Kpx::Storage;
using namespace PackTestSupport;

namespace {

// The storage field counts only when MakeWriter is called with Compression::Raw; with a real
// compressor every entry is stored compressed.
struct TestEntry
{
    std::string name;
    Bytes data;
    Storage storage;
};

// Covers an empty entry, a single byte and a large one next to ordinary sizes. The order matters:
// the flipped-byte test takes the last entry to own the pack's last byte and the first one to be
// untouched, so a new entry must not be an empty one at the end.
std::vector<TestEntry> MakeEntries()
{
    return {
        {"Resources/Scripts/main.lua", MakeData(100, 1, true), Storage::Compressed},
        {"Resources/Textures/noise.tga", MakeData(20000, 2, false), Storage::Raw},
        {"Resources/Meshes/big.msh", MakeData(300000, 3, true), Storage::Raw},
        {"Games/Vornak.gam", MakeData(5000, 4, true), Storage::Compressed},
        {"empty.txt", Bytes(), Storage::Compressed},
        {"one.bin", Bytes(1, 0x5A), Storage::Compressed},
    };
}

// Compression::Raw stands for a mixed pack here, in which each entry follows its own storage
// field, so compressed entries occur in it too.
PakWriter MakeWriter(uint8_t version, Compression compression, std::vector<TestEntry> const &entries)
{
    PakWriter writer;
    EXPECT_TRUE(writer.SetVersion(version));
    // NRV2B and Raw are not passed to SetCompressor, and the writer keeps the compressor it has
    // for the version. The version is therefore set first.
    if (compression == Compression::ZLIB || compression == Compression::LZMA) {
        EXPECT_TRUE(writer.SetCompressor(compression));
    }
    for (TestEntry const &entry : entries)
        writer.AddEntry(entry.name, entry.data,
                        compression == Compression::Raw ? entry.storage : Storage::Compressed);
    return writer;
}

// The ways a pack can reach PakFile. FileIntoMemory loads from a path but asks for the content to
// be kept in memory.
enum class Source
{
    File,
    FileAtOffset,
    FileIntoMemory,
    Memory,
    MemoryAtOffset
};

char const *GetSourceName(Source source)
{
    // Without a default label a compiler can warn when a new enumerator is not handled here.
    switch (source) {
    case Source::File:
        return "file";
    case Source::FileAtOffset:
        return "file at an offset";
    case Source::FileIntoMemory:
        return "file taken into memory";
    case Source::Memory:
        return "memory";
    case Source::MemoryAtOffset:
        return "memory at an offset";
    }
    return "";
}

// Loads `pack` from the given kind of source, with 777 bytes in front of it
// for the offset sources.
bool LoadFrom(PakFile &pak, Source source, Bytes const &pack, TempFolder const &folder, bool variant = false)
{
    bool const offset = source == Source::FileAtOffset || source == Source::MemoryAtOffset;
    uint32_t const start = offset ? 777 : 0;
    // The filler makes a wrong start visible: a loader that ignored the offset would find 0xEE
    // bytes instead of a header.
    Bytes bytes(start, 0xEE);
    bytes.insert(bytes.end(), pack.begin(), pack.end());
    if (source == Source::Memory || source == Source::MemoryAtOffset) {
        // This block is destroyed on return while callers go on reading entries, so the loader
        // must not depend on it after LoadPakFile.
        Buffer block;
        ToBuffer(bytes, block);
        return pak.LoadPakFile(block, variant, nullptr, String(), start, nullptr);
    }
    // One fixed name, overwritten by each call. Some tests validate test.kpx by this name after
    // calling LoadFrom.
    std::string const path = folder / "test.kpx";
    WriteBytes(path, bytes);
    return pak.LoadPakFile(String(path.c_str()), variant, nullptr, String(), start, nullptr,
                           source == Source::FileIntoMemory);
}

// Offset 0 and chunk size 0 ask for the whole entry. On failure the function returns false and
// leaves data as it was.
bool ReadEntry(PakFile &pak, std::string const &name, Bytes &data)
{
    Buffer out;
    uint32_t size = 0;
    if (!pak.OpenFile(String(name.c_str()), &out, size, 0, 0))
        return false;
    // For a whole read the reported size and the bytes delivered have to agree; chunk reads report
    // the full size instead.
    EXPECT_EQ(size, out.GetDataSize());
    data = ToBytes(out);
    return true;
}

using PakFileTest = PackFixture;

// Goes through the valid combinations of version, compressor and source, and wants the same bytes
// from each without a warning.
TEST_F(PakFileTest, EveryVersionAndCompressorReadsBackFromEverySource)
{
    std::vector<TestEntry> const entries = MakeEntries();
    for (uint8_t version = 0; version <= 6; ++version) {
        for (Compression compression :
             {Compression::NRV2B, Compression::ZLIB, Compression::LZMA, Compression::Raw}) {
            // NRV2B is the compressor below version 3, and the only one.
            bool const old = version < PakFormat::kFirstSelectableCompressorVersion;
            // Skips pairs that do not exist. Version 2 with ZLIB gives false against true and is
            // skipped, version 2 with NRV2B gives true against true and runs, and version 4 with
            // NRV2B is skipped again. Raw passes here and is limited by the next check.
            if ((compression == Compression::NRV2B) != old && compression != Compression::Raw)
                continue;
            if (compression == Compression::Raw && version < PakFormat::kFirstRawEntryVersion)
                continue;
            Bytes const pack = BuildPack(MakeWriter(version, compression, entries));
            for (Source source : {Source::File, Source::FileAtOffset, Source::FileIntoMemory, Source::Memory,
                                  Source::MemoryAtOffset}) {
                SCOPED_TRACE(std::string("version ") + std::to_string(version) + ", " +
                             Tovarin::Kpx::GetCompressionName(compression) + ", " + GetSourceName(source));
                PakFile pak;
                ASSERT_TRUE(LoadFrom(pak, source, pack, folder));
                EXPECT_EQ(pak.GetVersion(), version);
                EXPECT_EQ(pak.GetFileCount(), entries.size());
                pak.SetUsePakSystem(true);
                for (TestEntry const &entry : entries) {
                    Bytes data;
                    EXPECT_TRUE(ReadEntry(pak, entry.name, data)) << entry.name;
                    EXPECT_TRUE(data == entry.data) << entry.name;
                    uint32_t storedSize = 0, size = 0;
                    EXPECT_TRUE(pak.GetLengthFile(String(entry.name.c_str()), storedSize, size));
                    EXPECT_EQ(size, entry.data.size());
                    // Just the two sources that read straight from the file leave the in-memory
                    // flag unset.
                    bool const inMemory = source != Source::File && source != Source::FileAtOffset;
                    // The table is keyed by the CRC of the entry's name, taken over its characters
                    // without the terminating null and with 0 as start value.
                    uint32_t const crc = Tovarin::EngineCore::Crc32::Compute(uint32_t(entry.name.size()),
                                                                             entry.name.data(), 0);
                    // Fatal, because the next line dereferences the entry.
                    ASSERT_NE(pak.GetPakFileEntry(crc), nullptr);
                    EXPECT_EQ((pak.GetPakFileEntry(crc)->iFlags & PakFormat::kFlagInMemory) != 0, inMemory);
                }
                EXPECT_TRUE(log.GetWarnings().empty()) << log.GetWarnings().front();
            }
            // Validation works on a file, so the pack is written out once more, outside the loop
            // over the sources. The last argument asks for the stored entries to be checked as
            // well.
            std::string const path = folder / "valid.kpx";
            WriteBytes(path, pack);
            EXPECT_TRUE(PakFile::IsValid(String(path.c_str()), false, 0, true));
        }
    }
}

// StaticOpenFile works with buffers the caller has sized beforehand: scratch for the stored bytes
// and out for the unpacked ones. GetLengthFile supplies both sizes.
TEST_F(PakFileTest, FileThreadReadsIntoPresizedBuffers)
{
    std::vector<TestEntry> const entries = MakeEntries();
    for (Compression compression : {Compression::LZMA, Compression::Raw}) {
        Bytes const pack = BuildPack(MakeWriter(6, compression, entries));
        PakFile pak;
        ASSERT_TRUE(LoadFrom(pak, Source::File, pack, folder));
        pak.SetUsePakSystem(true);
        for (TestEntry const &entry : entries) {
            uint32_t storedSize = 0, size = 0;
            ASSERT_TRUE(pak.GetLengthFile(String(entry.name.c_str()), storedSize, size));
            Buffer scratch, out, small;
            scratch.Reserve(storedSize);
            out.Reserve(size);
            StaticString<PakFile::kNameBufferSize> const name(entry.name.c_str());
            // An empty entry has no stored bytes, so there is nothing to read here.
            if (storedSize == 0)
                continue;
            EXPECT_TRUE(pak.StaticOpenFile(name, &scratch, &out, 0, 0)) << entry.name;
            EXPECT_TRUE(ToBytes(out) == entry.data) << entry.name;
            // A buffer one byte short has to be refused, not overrun or filled in part. For a
            // single byte the smaller buffer would have no size at all, so that entry is left out.
            if (size > 1) {
                small.Reserve(size - 1);
                EXPECT_FALSE(pak.StaticOpenFile(name, &scratch, &small, 0, 0)) << entry.name;
            }
        }
    }
    // Holds for the refused reads above too: this path reports failure through its return value
    // alone.
    EXPECT_TRUE(log.GetWarnings().empty());
}

// Damages a built pack. Every case must fail to load and fail validation,
// without reading outside the file.
struct Damage
{
    // Names the case in a failure report.
    char const *what;
    // Changes a fresh copy of the pack in place. The lambdas of the table capture nothing, so they
    // convert to this plain function pointer.
    void (*apply)(Bytes &pack);
};

// The header's 32-bit fields lie at unaligned offsets such as 1, 17 and 21, so they are reached
// through byte-wise helpers and not through a cast pointer.
void SetU32(Bytes &pack, size_t at, uint32_t value) { PakFormat::WriteU32(pack.data() + at, value); }
uint32_t GetU32(Bytes const &pack, size_t at) { return PakFormat::ReadU32(pack.data() + at); }

// The offsets follow the header: a length field at 1 that must be 8, the index check word at 13,
// the entry count at 17 and the end of the index at 21. That last field ends at byte 25, so
// cutting the pack to 24 bytes leaves the header one byte short.
Damage const kDamages[] = {
    {"a short file", [](Bytes &pack) { pack.erase(pack.begin() + 20, pack.end()); }},
    {"a short header", [](Bytes &pack) { pack.erase(pack.begin() + 24, pack.end()); }},
    {"a length field other than 8", [](Bytes &pack) { SetU32(pack, 1, 9); }},
    {"an index end past the end", [](Bytes &pack) { SetU32(pack, 21, uint32_t(pack.size()) + 1); }},
    {"an index end inside the header", [](Bytes &pack) { SetU32(pack, 21, 10); }},
    {"an index check word that differs", [](Bytes &pack) { pack[13] ^= 0x01; }},
    {"an index byte changed", [](Bytes &pack) { pack[40] ^= 0x20; }},
    {"an entry count larger than the index holds", [](Bytes &pack) { SetU32(pack, 17, 0x40000000); }},
    {"one more entry than the index holds", [](Bytes &pack) { SetU32(pack, 17, GetU32(pack, 17) + 1); }},
    {"an entry past the end", [](Bytes &pack) { pack.pop_back(); }},
};

TEST_F(PakFileTest, DamagedPacksAreRefusedByLoadAndValidationAlike)
{
    PakWriter writer = MakeWriter(6, Compression::ZLIB, MakeEntries());
    Bytes const pack = BuildPack(writer);
    for (Damage const &damage : kDamages) {
        SCOPED_TRACE(damage.what);
        // Each damage starts from the intact pack, so a case fails for its own reason alone.
        Bytes bytes = pack;
        damage.apply(bytes);
        std::string const path = folder / "damaged.kpx";
        WriteBytes(path, bytes);
        // Refusal is wanted even without the entry check, since these damages concern the header,
        // the index or the bounds of an entry and not its content.
        for (bool checkEntries : {false, true})
            EXPECT_FALSE(PakFile::IsValid(String(path.c_str()), false, 0, checkEntries));
        // File and memory loads use separate objects, so neither can inherit anything from the
        // other's failed attempt.
        PakFile fromFile;
        EXPECT_FALSE(fromFile.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
        PakFile fromMemory;
        Buffer block;
        ToBuffer(bytes, block);
        EXPECT_FALSE(fromMemory.LoadPakFile(block, false, nullptr, String(), 0, nullptr));
    }
}

TEST_F(PakFileTest, AFlippedStoredByteFailsItsCRCCheck)
{
    for (Compression compression : {Compression::ZLIB, Compression::Raw}) {
        SCOPED_TRACE(Tovarin::Kpx::GetCompressionName(compression));
        std::vector<TestEntry> const entries = MakeEntries();
        Bytes pack = BuildPack(MakeWriter(6, compression, entries));
        // The last byte of the pack belongs to the last stored entry.
        pack[pack.size() - 1] ^= 0x10;
        std::string const path = folder / "flipped.kpx";
        WriteBytes(path, pack);
        // The flipped byte lies in an entry's data, outside the index and its check word.
        // Validation without the entry check therefore passes, and so does the load below.
        EXPECT_TRUE(PakFile::IsValid(String(path.c_str()), false, 0, false));
        EXPECT_FALSE(PakFile::IsValid(String(path.c_str()), false, 0, true));
        PakFile pak;
        ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
        pak.SetUsePakSystem(true);
        // Drops what was logged so far, so the warnings checked below come from the read.
        log.Clear();
        Bytes data;
        EXPECT_FALSE(ReadEntry(pak, entries.back().name, data));
        EXPECT_TRUE(log.HasWarning("PakFile::OpenFile : Open file CRC Check failed"));
        // The warning says which entry of which pack is damaged.
        EXPECT_TRUE(log.HasWarning("): entry '" + entries.back().name + "' of pack '" + path + "'"));
        // Damage in one entry must not keep the others from being read.
        EXPECT_TRUE(ReadEntry(pak, entries.front().name, data));
    }
}

// Stores a wrong unpacked size in the record. The pack still loads, because the error shows only
// once the entry is unpacked.
TEST_F(PakFileTest, RecordSizesFromTheIndexAreBoundedBeforeAnythingIsReserved)
{
    struct Case
    {
        char const *what;
        uint32_t size;
    } const cases[] = {{"the largest u32 size, whose one extra byte wraps", 0xFFFFFFFFu},
                       {"a size far beyond what the stored bytes can hold", 1u << 29},
                       {"a size one byte short", 99}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        PakWriter writer =
            MakeWriter(6, Compression::ZLIB, {{"a.txt", MakeData(100, 9, true), Storage::Compressed}});
        // The lambda refers to the loop's case, which is fine as the pack is built within the same
        // pass.
        writer.SetRecordEditor([&](size_t, PakFormat::Record &record) { record.iSize = c.size; });
        PakFile pak;
        ASSERT_TRUE(LoadFrom(pak, Source::Memory, BuildPack(writer), folder));
        pak.SetUsePakSystem(true);
        log.Clear();
        Bytes data;
        EXPECT_FALSE(ReadEntry(pak, "a.txt", data));
        // The reader logs, once; the decoder under it does not.
        EXPECT_EQ(log.GetWarnings().size(), 1u);
        EXPECT_TRUE(log.HasWarning("PakFile::OpenFile : decompression failed, file has been corrupted"));

        // The file thread's read fails without a word.
        log.Clear();
        Buffer scratch, out;
        scratch.Reserve(1000);
        // Limits the buffer to 1000 bytes, so the huge sizes do not make the test itself reserve
        // gigabytes. For the size 99 the buffer matches the record.
        out.Reserve(c.size < 1000 ? c.size : 1000);
        StaticString<PakFile::kNameBufferSize> const name("a.txt");
        EXPECT_FALSE(pak.StaticOpenFile(name, &scratch, &out, 0, 0));
        EXPECT_TRUE(log.GetWarnings().empty());
    }
}

// The compressor is named once in the header, so an unknown value there does not stop the load and
// shows when a compressed entry is read.
TEST_F(PakFileTest, UnknownCompressorBitsFailEveryCompressedEntry)
{
    PakWriter writer = MakeWriter(4, Compression::ZLIB, MakeEntries());
    writer.SetHeaderFlagsOverride(0x20);
    PakFile pak;
    ASSERT_TRUE(LoadFrom(pak, Source::File, BuildPack(writer), folder));
    pak.SetUsePakSystem(true);
    Bytes data;
    EXPECT_FALSE(ReadEntry(pak, "Resources/Scripts/main.lua", data));
    EXPECT_TRUE(log.HasWarning("decompression failed, file has been corrupted: entry "
                               "'Resources/Scripts/main.lua' of pack '"));
}

// Reads an entry of 10 MiB piece by piece, through both OpenFile and StaticOpenFile, and compares
// the result with a whole read.
TEST_F(PakFileTest, StreamedChunksReassembleALargeRawEntry)
{
    Bytes const big = MakeData(10 * 1024 * 1024, 11, false);
    PakWriter writer;
    // Chunk reads work from version 5 on; an earlier pack would hand out the whole entry at once.
    writer.SetVersion(5);
    writer.AddEntry("Movies/intro.ogv", big, Storage::Raw);
    Bytes const pack = BuildPack(writer);
    for (Source source : {Source::File, Source::Memory}) {
        SCOPED_TRACE(GetSourceName(source));
        PakFile pak;
        ASSERT_TRUE(LoadFrom(pak, source, pack, folder));
        pak.SetUsePakSystem(true);
        String const name("Movies/intro.ogv");
        // Uneven chunks, the first smaller than the scrambled head.
        uint32_t const chunkSizes[] = {1000, 300000, 65536};
        Buffer out;
        uint32_t size = 0, offset = 0;
        for (int i = 0; offset < big.size(); ++i) {
            // Takes 1000 bytes, then 300000, then 65536 for each further call. After the first
            // two, 10184760 bytes are left, which makes 155 full chunks and a last one of 26680.
            uint32_t const chunk = chunkSizes[i < 2 ? i : 2];
            ASSERT_TRUE(pak.OpenFile(name, &out, size, offset, chunk));
            // The reported size is that of the whole entry, not of the chunk, so a caller knows
            // from the first read how much is to come.
            EXPECT_EQ(size, big.size());
            // OpenFile appends to the same buffer, so the amount it holds is the offset of the
            // next chunk. Clearing the buffer between calls would start the entry over.
            offset = out.GetDataSize();
        }
        EXPECT_TRUE(ToBytes(out) == big);
        // Reading past the end or with no room asked for fails.
        EXPECT_FALSE(pak.OpenFile(name, &out, size, uint32_t(big.size()), 1000));
        // A chunk size of 0 means the whole entry only together with offset 0, as ReadEntry uses
        // it.
        EXPECT_FALSE(pak.OpenFile(name, &out, size, 5, 0));

        // The file thread streams into a buffer of the whole size.
        Buffer scratch, streamed;
        // Both buffers are sized before the first call, as the file thread's read needs them to
        // be.
        scratch.Reserve(uint32_t(big.size()));
        streamed.Reserve(uint32_t(big.size()));
        StaticString<PakFile::kNameBufferSize> const staticName("Movies/intro.ogv");
        // Chunks of 1 MiB bring in the 10 MiB entry in ten calls.
        for (offset = 0; offset < big.size(); offset = streamed.GetDataSize())
            ASSERT_TRUE(pak.StaticOpenFile(staticName, &scratch, &streamed, offset, 1u << 20));
        EXPECT_TRUE(ToBytes(streamed) == big);

        // A whole read gives the same bytes.
        Bytes whole;
        ASSERT_TRUE(ReadEntry(pak, "Movies/intro.ogv", whole));
        EXPECT_TRUE(whole == big);
    }
}

TEST_F(PakFileTest, PacksBeforeVersionFiveDeliverWholeEntriesToChunkReads)
{
    Bytes const data = MakeData(50000, 12, false);
    PakWriter writer;
    writer.SetVersion(4);
    writer.AddEntry("raw.bin", data, Storage::Raw);
    PakFile pak;
    ASSERT_TRUE(LoadFrom(pak, Source::File, BuildPack(writer), folder));
    pak.SetUsePakSystem(true);
    Buffer out;
    uint32_t size = 0;
    // Offset 100 and chunk size 10 are ignored for a version 4 pack, and all 50000 bytes arrive. A
    // caller has to go by the size of the buffer, not by what it asked for.
    ASSERT_TRUE(pak.OpenFile(String("raw.bin"), &out, size, 100, 10));
    EXPECT_TRUE(ToBytes(out) == data);
}

TEST_F(PakFileTest, ValidationReadsLargeIndexesInChunks)
{
    // About 1.5 MB of index, records cut by every 512 KiB chunk end, and one
    // name longer than a chunk.
    PakWriter writer;
    writer.SetVersion(6);
    // The one-byte contents repeat after 256 entries. With sharing on, equal contents could end up
    // at one stored place.
    writer.SetShareIdenticalData(false);
    for (uint32_t i = 0; i < 25000; ++i)
        writer.AddEntry("Resources/Textures/Set" + std::to_string(i / 100) + "/texture_" + std::to_string(i) +
                            ".tga",
                        Bytes(1, static_cast<unsigned char>(i)));
    // A name longer than a whole chunk cannot fit into one read, so validation has to put it
    // together from several.
    std::string const longName(PakFile::kChunkSize + 1000, 'n');
    writer.AddEntry(longName, MakeData(5000, 3, true));
    writer.AddEntry("last.bin", MakeData(9000, 4, false), Storage::Raw);
    Bytes const pack = BuildPack(writer);
    // Guards the premise of the test: with shorter names or fewer entries the index might no
    // longer span several chunks, and the checks below would prove little.
    ASSERT_GT(GetU32(pack, 21), 3 * PakFile::kChunkSize);

    std::string const path = folder / "large.kpx";
    WriteBytes(path, pack);
    EXPECT_TRUE(PakFile::IsValid(String(path.c_str()), false, 0, true));
    PakFile pak;
    ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
    // The 25000 textures, the entry with the long name and last.bin.
    EXPECT_EQ(pak.GetFileCount(), 25002u);
    pak.SetUsePakSystem(true);
    Bytes data;
    EXPECT_TRUE(ReadEntry(pak, longName, data));
    EXPECT_TRUE(data == MakeData(5000, 3, true));

    // The last byte belongs to last.bin, so the index stays intact and only the check of the
    // entries can notice the change.
    Bytes damaged = pack;
    damaged.back() ^= 0x01;
    WriteBytes(path, damaged);
    EXPECT_TRUE(PakFile::IsValid(String(path.c_str()), false, 0, false));
    EXPECT_FALSE(PakFile::IsValid(String(path.c_str()), false, 0, true));
    // Starts again from the intact pack. An entry count one too high is an error of the index, so
    // it has to be found without checking the entries.
    damaged = pack;
    SetU32(damaged, 17, GetU32(damaged, 17) + 1);
    WriteBytes(path, damaged);
    EXPECT_FALSE(PakFile::IsValid(String(path.c_str()), false, 0, false));
}

// Wrong check words and a differing variant setting are let through below version 2. From version
// 2 on the check word has to match, and at version 6 the pack has to be loaded with the variant
// setting it was written with, in both directions.
TEST_F(PakFileTest, IndexChecksFollowTheVersion)
{
    std::vector<TestEntry> const entries = {{"a.txt", MakeData(300, 5, true), Storage::Compressed}};
    struct Case
    {
        uint8_t version;
        bool writeVariant, loadVariant;
        // An empty optional leaves the writer's own check word in place; a value replaces it,
        // right or wrong.
        std::optional<uint32_t> checkWord;
        bool loads;
    } const cases[] = {
        {1, false, false, 0x12345678u, true},  {0, false, false, 0u, true},
        {2, false, false, 0x12345678u, false}, {6, false, false, std::nullopt, true},
        {6, true, true, std::nullopt, true},   {6, true, false, std::nullopt, false},
        {6, false, true, std::nullopt, false}, {1, true, false, std::nullopt, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.writeVariant ? " variant" : "") +
                     (c.loadVariant ? ", loaded as variant" : ""));
        // Versions below 3 know no other compressor than NRV2B, so the choice follows the version.
        PakWriter writer =
            MakeWriter(c.version, c.version < 3 ? Compression::NRV2B : Compression::ZLIB, entries);
        writer.SetVariant(c.writeVariant);
        writer.SetCheckWordOverride(c.checkWord);
        Bytes const pack = BuildPack(writer);
        PakFile pak;
        EXPECT_EQ(LoadFrom(pak, Source::File, pack, folder, c.loadVariant), c.loads);
        // Validates the file LoadFrom has just written, so this line has to follow the load.
        // Loading and validation must come to the same verdict.
        EXPECT_EQ(PakFile::IsValid(String((folder / "test.kpx").c_str()), c.loadVariant, 0, true), c.loads);
        if (c.loads) {
            pak.SetUsePakSystem(true);
            Bytes data;
            EXPECT_TRUE(ReadEntry(pak, "a.txt", data));
            EXPECT_TRUE(data == entries[0].data);
        }
    }
}

TEST_F(PakFileTest, AnEmptyPackLoadsAndFindsNothing)
{
    for (uint8_t version : {1, 6}) {
        PakWriter writer;
        writer.SetVersion(version);
        Bytes const pack = BuildPack(writer);
        // Without entries the pack ends right behind the header.
        ASSERT_EQ(pack.size(), PakFormat::kHeaderSize);
        // The check word of an empty index is 0.
        EXPECT_EQ(GetU32(pack, 13), 0u);
        PakFile pak;
        ASSERT_TRUE(LoadFrom(pak, Source::File, pack, folder));
        pak.SetUsePakSystem(true);
        EXPECT_EQ(pak.GetFileCount(), 0u);
        Bytes data;
        EXPECT_FALSE(ReadEntry(pak, "anything", data));
    }
}

TEST_F(PakFileTest, LookupsNeedThePackSwitchedOnAndTakeEitherSlash)
{
    PakWriter writer = MakeWriter(6, Compression::ZLIB, MakeEntries());
    PakFile pak;
    ASSERT_TRUE(LoadFrom(pak, Source::File, BuildPack(writer), folder));
    Bytes data;
    // The pack is loaded but not switched on, so a name it holds is not found and its CRC reads as
    // 0.
    EXPECT_FALSE(ReadEntry(pak, "Resources/Scripts/main.lua", data));
    EXPECT_EQ(pak.GetCRCFile(String("Resources/Scripts/main.lua")), 0u);
    pak.SetUsePakSystem(true);
    EXPECT_TRUE(ReadEntry(pak, "Resources/Scripts/main.lua", data));
    EXPECT_TRUE(ReadEntry(pak, "Resources\\Scripts\\main.lua", data));
    // Slashes are interchangeable in a lookup, upper and lower case are not.
    EXPECT_FALSE(ReadEntry(pak, "resources/scripts/main.lua", data));
    uint32_t size = 0;
    // A lookup that would succeed still has to fail when there is no buffer to fill.
    EXPECT_FALSE(pak.OpenFile(String("Resources/Scripts/main.lua"), nullptr, size, 0, 0));

    // The kernel's work path in front of a name is ignored, and validation
    // looks for a relative pack under it.
    Tovarin::EngineCore::Kernel *kernel = Tovarin::EngineCore::Kernel::GetInstance();
    // The work path belongs to the one kernel instance, so it outlives this PakFile and has to be
    // cleared again below.
    kernel->SetWorkPath(String(folder.GetPath().c_str()));
    std::string const withWorkPath = folder / "Resources/Scripts/main.lua";
    EXPECT_TRUE(ReadEntry(pak, withWorkPath, data));
    EXPECT_NE(pak.GetCRCFile(String(withWorkPath.c_str())), 0u);
    // LoadFrom wrote test.kpx into the folder that is now the work path, so the relative name
    // resolves to it.
    EXPECT_TRUE(PakFile::IsValid(String("test.kpx"), false, 0, true));
    kernel->SetWorkPath(String());
    // With the work path cleared, the same full name is no longer shortened to the entry's name.
    EXPECT_FALSE(ReadEntry(pak, withWorkPath, data));
    EXPECT_FALSE(PakFile::IsValid(String("test.kpx"), false, 0, true));

    String name("Folder\\Sub\\");
    // Works in place: backslashes become slashes and the one at the end is dropped.
    PakFile::ConvertToValidFileName(name);
    EXPECT_TRUE(name == "Folder/Sub");
}

TEST_F(PakFileTest, DuplicateNamesKeepTheFirstRecord)
{
    PakWriter writer;
    writer.SetVersion(6);
    // Both entries are 200 bytes long but differ in their seed, so the content tells which record
    // was kept.
    writer.AddEntry("same.txt", MakeData(200, 1, true));
    writer.AddEntry("same.txt", MakeData(200, 2, true));
    Bytes const pack = BuildPack(writer);
    PakFile pak;
    ASSERT_TRUE(LoadFrom(pak, Source::File, pack, folder));
    pak.SetUsePakSystem(true);
    // The second record is dropped while loading and does not count as a file.
    EXPECT_EQ(pak.GetFileCount(), 1u);
    Bytes data;
    ASSERT_TRUE(ReadEntry(pak, "same.txt", data));
    EXPECT_TRUE(data == MakeData(200, 1, true));
}

TEST_F(PakFileTest, ContentCRCFlagIsWorkedOutBeforeVersionSixAndStoredFromIt)
{
    Bytes const shared = MakeData(400, 7, true);
    struct Case
    {
        uint8_t version;
        bool shareData;
        bool storeFlagOnAll;
        // Whether GetCRCFile still gives a CRC for the second entry; without the flag it returns
        // 0.
        bool secondKeepsCRC;
    } const cases[] = {
        {5, false, true, false}, // same CRC at two offsets: the second loses it
        {5, true, false, true},  // same CRC at one offset: both keep it
        {6, false, true, true},  // stored flags are taken as they are
        {6, false, false, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.shareData ? ", shared data" : ""));
        PakWriter writer;
        writer.SetVersion(c.version);
        writer.SetShareIdenticalData(c.shareData);
        writer.AddEntry("first.txt", shared);
        // Same bytes as the first entry, hence the same content CRC. Depending on shareData they
        // are stored once or twice.
        writer.AddEntry("second.txt", shared);
        // Sets the flag on both records. Version 5 works it out anew and takes it from the second
        // entry regardless, while version 6 believes what is stored. Without this step the writer
        // flags the first entry alone.
        if (c.storeFlagOnAll)
            writer.SetRecordEditor(
                [](size_t, PakFormat::Record &record) { record.iFlags |= PakFormat::kFlagUniqueCRC; });
        PakFile pak;
        ASSERT_TRUE(LoadFrom(pak, Source::File, BuildPack(writer), folder));
        pak.SetUsePakSystem(true);
        uint32_t const first = pak.GetCRCFile(String("first.txt"));
        EXPECT_NE(first, 0u);
        EXPECT_EQ(pak.GetCRCFile(String("second.txt")), c.secondKeepsCRC ? first : 0u);
        Bytes data;
        // The flag concerns the reported CRC only; the entry can be read with or without it.
        EXPECT_TRUE(ReadEntry(pak, "second.txt", data));
        EXPECT_TRUE(data == shared);
    }
}

// Two names match folder and suffix, and the one added first decides.
TEST_F(PakFileTest, GameNameComesFromTheFirstNameWithTheSuffix)
{
    PakWriter writer;
    writer.AddEntry("Resources/x.txt", MakeData(10, 1, true));
    writer.AddEntry("Games/Vornak.gam", MakeData(10, 2, true));
    writer.AddEntry("Games/Other.gam", MakeData(10, 3, true));
    std::string const path = folder / "game.kpx";
    WriteBytes(path, BuildPack(writer));
    PakFile pak;
    // Holds the folder to search before the load and the game's bare name after it.
    String gameName("Games/");
    ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, &gameName, String("gam"), 0, nullptr, false));
    EXPECT_STREQ(gameName.GetBuffer(), "Vornak");
    EXPECT_TRUE(log.HasMessage("Found entry for : Vornak"));
    EXPECT_FALSE(pak.HasPlugins());
    // A plug-ins directory given for a pack without plug-ins comes back empty, so a caller can
    // tell that there is nothing to load from it.
    String pluginsDirectory("/tmp/somewhere/");
    PakFile again;
    ASSERT_TRUE(
        again.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, &pluginsDirectory, false));
    EXPECT_TRUE(pluginsDirectory.IsEmpty());
}

// Closing empties the table at once, not just when the object is destroyed, and the message still
// has to name the pack.
TEST_F(PakFileTest, CloseForgetsEntriesAndLogsThePackName)
{
    std::string const path = folder / "close.kpx";
    WriteBytes(path, BuildPack(MakeWriter(6, Compression::ZLIB, MakeEntries())));
    PakFile pak;
    ASSERT_TRUE(pak.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
    EXPECT_STREQ(pak.GetPakFileName().GetBuffer(), path.c_str());
    pak.Close();
    EXPECT_EQ(pak.GetFileCount(), 0u);
    EXPECT_TRUE(log.HasMessage("Closed PAK '" + path + "'"));
}

} // namespace

}  // namespace PakFileTests
