// Entries whose stored bytes cannot give their size are refused before any
// decoder sees them, by loading and validation alike.
#include "files/PakFile.h"

#include "PackTestSupport.h"
#include "files/Compressor.h"
#include "files/PakFormat.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <string>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Compressor;
using Tovarin::EngineCore::PakFile;
using Tovarin::EngineCore::PakFormat;
using Tovarin::EngineCore::String;
using Tovarin::Kpx::Compression;
using Tovarin::Kpx::PakWriter;
using namespace PackTestSupport;

namespace {

// A pack of one entry "a" whose record says 0 stored bytes and 1 byte of
// data (CRC 0, the CRC of no bytes), as a damaged download has it; the
// version is patched into byte 0.
Bytes EmptyStoredPack(uint8_t version)
{
    Bytes pack = {0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xc3,
                  0x86, 0x95, 0x5e, 0x01, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0xc4, 0x86, 0x95,
                  0x5e, 0x91, 0xa9, 0xf4, 0x70, 0xb7, 0xfe, 0xe1, 0x5e, 0xc3, 0x86, 0x95, 0x5e, 0xc3,
                  0x86, 0x95, 0x5f, 0xc3, 0x86, 0x95, 0x5e, 0xc3, 0x86, 0x95, 0x5e, 0xc3};
    // The check word belongs to the index and does not cover the version byte, so the version can
    // be changed without touching the rest. With no stored bytes there is also no entry data to
    // scramble, and the different scrambling from version 4 on plays no part.
    pack[0] = version;
    return pack;
}

class PakFileImpossibleEntryTest : public ::testing::Test
{
protected:
    // Validation takes a path, so the pack goes through a scratch file that the next call
    // overwrites.
    bool IsValid(Bytes const &pack, bool checkEntries)
    {
        std::string const path = folder / "check.kpx";
        WriteBytes(path, pack);
        return PakFile::IsValid(String(path.c_str()), false, 0, checkEntries);
    }

    TempFolder folder;
    LogCapture log;
};

TEST_F(PakFileImpossibleEntryTest, AnEntryWithNoStoredBytesForItsSizeIsRefusedEverywhere)
{
    struct Case
    {
        char const *label;
        Bytes pack;
    };
    PakWriter written;
    ASSERT_TRUE(written.SetVersion(6));
    written.AddEntry("a", Bytes(1, 'x'));
    // The editor changes the record the writer made: the data size stays 1, from the single 'x',
    // while the stored size and the CRC drop to 0.
    written.SetRecordEditor([](size_t, PakFormat::Record &record) {
        record.iStoredSize = 0;
        record.iCRC = 0;
    });
    Case const cases[] = {
        {"version 2 (NRV2B), written byte by byte", EmptyStoredPack(2)},
        {"version 6, written byte by byte", EmptyStoredPack(6)},
        {"version 6, from the pack writer", BuildPack(written)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.label);
        // Each round must produce its own warning; an earlier one left in the log would satisfy
        // the check below.
        log.Clear();
        Buffer block;
        ToBuffer(c.pack, block);
        PakFile fromMemory;
        EXPECT_FALSE(fromMemory.LoadPakFile(block, false, nullptr, String(), 0, nullptr));
        // The text pins down the reason: the pack is refused for its 0 stored bytes against 1 byte
        // of data, not for some other damage.
        EXPECT_TRUE(log.HasWarning("stores no bytes for its 1 bytes of data"));

        std::string const path = folder / "pack.kpx";
        WriteBytes(path, c.pack);
        PakFile fromFile;
        EXPECT_FALSE(fromFile.LoadPakFile(String(path.c_str()), false, nullptr, String(), 0, nullptr, false));
        // Validation must fail even with checkEntries off, so the record in the index is enough to
        // refuse the pack.
        EXPECT_FALSE(IsValid(c.pack, false));
        EXPECT_FALSE(IsValid(c.pack, true));
    }
}

TEST_F(PakFileImpossibleEntryTest, AnEmptyEntryStoredInNoBytesStillLoads)
{
    for (uint8_t version : {2, 6}) {
        SCOPED_TRACE(int(version));
        // The record of the packs above with a size of 0 (the writer
        // recomputes the index check word, which covers the size).
        PakWriter writer;
        ASSERT_TRUE(writer.SetVersion(version));
        writer.AddEntry("a", Bytes());
        // Forces 0 stored bytes whatever the writer produced for empty data, since a compressor
        // may emit a few bytes even for no input.
        writer.SetRecordEditor([](size_t, PakFormat::Record &record) {
            record.iStoredSize = 0;
            record.iCRC = 0;
        });
        Bytes const pack = BuildPack(writer);
        Buffer block;
        ToBuffer(pack, block);
        PakFile pak;
        ASSERT_TRUE(pak.LoadPakFile(block, false, nullptr, String(), 0, nullptr));
        EXPECT_TRUE(IsValid(pack, true));
        pak.SetUsePakSystem(true);
        Buffer out;
        // Starts at 7 so that the 0 expected afterwards must come from OpenFile.
        uint32_t size = 7;
        EXPECT_TRUE(pak.OpenFile(String("a"), &out, size, 0, 0));
        EXPECT_EQ(size, 0u);
    }
}

TEST(CompressorEmptyStream, DecodersRefuseAnEmptySourceForANonEmptyResult)
{
    unsigned char out[4] = {};
    uint32_t const room = sizeof(out);
    using Decoder = bool (*)(unsigned char const *, uint32_t, unsigned char *, uint32_t *);
    Decoder const decoders[] = {Compressor::DecompressUCL, Compressor::DecompressZLIB,
                                Compressor::DecompressLZMA};
    for (Decoder decode : decoders) {
        // Carries a value both ways: on entry the room in out, 4 bytes, and on return the bytes
        // produced. It has to become 0 even though the decoder fails.
        uint32_t produced = room;
        EXPECT_FALSE(decode(nullptr, 0, out, &produced));
        EXPECT_EQ(produced, 0u);
    }
}

} // namespace
