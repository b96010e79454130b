#include "files/File.h"

#include "FileTestSupport.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace FileSectionTests {

using namespace Tovarin::EngineCore;
using namespace FileTestSupport;

namespace {

Bytes Contents(File &file) { return Bytes(file.GetData(), file.GetData() + file.GetLength()); }

// A file open for save whose buffer the test fills, then reads back.
class FileSection : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(oFile.OpenForSave((oFolder / "sections.bin").c_str(), true)); }

    TempFolder oFolder;
    File oFile;
};

TEST_F(FileSection, SectionIsItsSizeThenItsBody)
{
    oFile.BeginWriteSection();
    oFile << 7u;
    oFile.EndWriteSection();
    EXPECT_EQ(Contents(oFile), Bytes({0x04, 0, 0, 0, 0x07, 0, 0, 0}));
    EXPECT_EQ(oFile.GetOffset(), 8u);

    oFile.Goto(0).BeginReadSection();
    EXPECT_EQ(oFile.GetCurrentSectionSize(), 4u);
    oFile.EndReadSection();
    EXPECT_EQ(oFile.GetOffset(), 8u);
    EXPECT_FALSE(oFile.HasError());
}

// outer { byte 1, inner { u32 7 }, byte 2 }: the outer size counts the
// inner size field.
TEST_F(FileSection, NestedSectionsAndReadersThatSkip)
{
    oFile.BeginWriteSection();
    oFile << static_cast<unsigned char>(1);
    oFile.BeginWriteSection();
    oFile << 7u;
    oFile.EndWriteSection();
    oFile << static_cast<unsigned char>(2);
    oFile.EndWriteSection();
    EXPECT_EQ(Contents(oFile), Bytes({0x0A, 0, 0, 0, 0x01, 0x04, 0, 0, 0, 0x07, 0, 0, 0, 0x02}));

    // A reader that skips the inner section lands on the byte after it.
    unsigned char first = 0, second = 0;
    oFile.Goto(0).BeginReadSection();
    EXPECT_EQ(oFile.GetCurrentSectionSize(), 10u);
    oFile >> first;
    oFile.BeginReadSection();
    EXPECT_EQ(oFile.GetCurrentSectionSize(), 4u);
    oFile.EndReadSection();
    EXPECT_EQ(oFile.GetOffset(), 13u);
    oFile >> second;
    oFile.EndReadSection();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(oFile.GetOffset(), 14u);

    // One that knows only the first byte skips the unknown rest of the outer section.
    oFile.Goto(0).BeginReadSection();
    oFile >> first;
    oFile.EndReadSection();
    EXPECT_EQ(oFile.GetOffset(), 14u);
    EXPECT_FALSE(oFile.HasError());
}

TEST_F(FileSection, CompressedBlockRoundTripsThroughRealZlib)
{
    std::vector<int> values(5000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int(i % 97) * 3;
    oFile << 0xCAFEu;
    oFile.WriteCompressedBuffer(values.data(), sizeof(int), uint32_t(values.size()));
    oFile << 0xBEEFu;

    // Layout: u32 C, then a zlib stream of C bytes holding the raw values.
    uint32_t compressedLength;
    memcpy(&compressedLength, oFile.GetData() + 4, 4);
    EXPECT_EQ(oFile.GetLength(), 4 + 4 + compressedLength + 4);
    std::vector<int> inflated(values.size());
    uLongf inflatedLength = uLongf(inflated.size() * sizeof(int));
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(inflated.data()), &inflatedLength, oFile.GetData() + 8,
                         compressedLength),
              Z_OK);
    EXPECT_EQ(inflated, values);

    std::vector<int> back(values.size(), -1);
    unsigned int before = 0, after = 0;
    oFile.Goto(0) >> before;
    oFile.ReadCompressedBuffer(back.data(), sizeof(int), uint32_t(back.size()));
    oFile >> after;
    EXPECT_EQ(back, values);
    EXPECT_EQ(before, 0xCAFEu);
    EXPECT_EQ(after, 0xBEEFu);
    EXPECT_FALSE(oFile.HasError());
}

// The block could not be made: a zero length is all that is written, the
// error is kept, and Close refuses to replace the old file with it.
TEST_F(FileSection, FailedCompressionWritesAZeroLengthAndCloseFails)
{
    std::string const path = oFolder.Put("sections.bin", "old contents");
    WarningRecorder warnings;
    int const values[4] = {1, 2, 3, 4};
    Memory::FailAllocations(1);
    oFile.WriteCompressedBuffer(values, sizeof(int), 4);
    Memory::FailAllocations(0);
    EXPECT_EQ(Contents(oFile), Bytes({0, 0, 0, 0}));
    EXPECT_TRUE(oFile.HasError());
    EXPECT_FALSE(oFile.Close());
    EXPECT_EQ(ReadAll(path), "old contents");
    ASSERT_EQ(warnings.Lines().size(), 2u);
    EXPECT_EQ(warnings.Lines()[1], "Could not write file '" + path + "'");

    // Reading such a block leaves the destination as it was and reports it.
    File reader;
    std::string const zero = oFolder.Put("zero.bin", std::string(4, '\0'));
    ASSERT_TRUE(reader.OpenForLoad(zero.c_str(), true));
    int out[4] = {9, 9, 9, 9};
    reader.ReadCompressedBuffer(out, sizeof(int), 4);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(reader.GetOffset(), 4u);
    EXPECT_TRUE(reader.HasError());
}

// Six sections nested, each ending in its level's byte after the one it
// holds. Memory gives out as the fifth is listed: the fifth and the sixth,
// begun inside it, are left out and ended by their own End calls; the four
// around them still end where they belong, and the file is marked.
TEST_F(FileSection, SectionsMemoryCannotListMarkTheFileAndKeepTheOthersWhole)
{
    std::string const path = oFolder.Put("sections.bin", "old contents");
    WarningRecorder warnings;
    for (int level = 1; level <= 6; ++level) {
        if (level == 5)
            Memory::FailAllocations(1);
        oFile.BeginWriteSection();
        Memory::FailAllocations(0);
    }
    for (int level = 6; level >= 1; --level) {
        oFile << static_cast<unsigned char>(level);
        oFile.EndWriteSection();
    }
    // Sizes 26, 21, 16 and 11 (each the one inside, its size field and a
    // byte); the two left out keep their zero placeholders.
    EXPECT_EQ(Contents(oFile), Bytes({26, 0, 0, 0, 21, 0, 0, 0, 16, 0, 0, 0, 11, 0, 0,
                                      0,  0, 0, 0, 0,  0, 0, 0, 0,  6, 5, 4, 3,  2, 1}));
    EXPECT_TRUE(oFile.HasError());
    EXPECT_FALSE(oFile.Close());
    EXPECT_EQ(ReadAll(path), "old contents");

    // The same sections whole, read by a reader that skips every body.
    std::string const whole =
        oFolder.Put("whole.bin", std::string("\x1A\0\0\0\x15\0\0\0\x10\0\0\0\x0B\0\0\0\x06\0\0\0\x01\0\0\0"
                                             "\x06\x05\x04\x03\x02\x01",
                                             30));
    File reader;
    ASSERT_TRUE(reader.OpenForLoad(whole.c_str(), true));
    for (int level = 1; level <= 6; ++level) {
        if (level == 5)
            Memory::FailAllocations(1);
        reader.BeginReadSection();
        Memory::FailAllocations(0);
    }
    // The two left out end where the reader is, after the sixth size field;
    // the fourth ends after its byte and each one around it a byte further.
    std::vector<uint32_t> ends;
    for (int level = 6; level >= 1; --level) {
        reader.EndReadSection();
        ends.push_back(reader.GetOffset());
    }
    EXPECT_EQ(ends, (std::vector<uint32_t>{24, 24, 27, 28, 29, 30}));
    EXPECT_TRUE(reader.HasError());
}

TEST_F(FileSection, DamagedCompressedBlocksAreReportedNotTrusted)
{
    int const values[64] = {5};
    oFile.WriteCompressedBuffer(values, sizeof(int), 64);
    uint32_t compressedLength;
    memcpy(&compressedLength, oFile.GetData(), 4);
    Bytes const good = Contents(oFile);

    struct Case
    {
        char const *sName;
        void (*damage)(Bytes &);
        uint32_t iOffsetAfter; // 0: the end of the block
    };
    Case const cases[] = {
        {"length beyond the file", [](Bytes &b) { b[0] = 0xFF, b[1] = 0xFF; }, 0},
        {"corrupt stream", [](Bytes &b) { b[6] ^= 0xFF, b[7] ^= 0xFF, b[8] ^= 0xFF; }, 0},
        {"truncated stream", [](Bytes &b) { b.erase(b.end() - 3, b.end()); }, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Bytes damaged = good;
        c.damage(damaged);
        std::string const path = oFolder.Put("damaged.bin", std::string(damaged.begin(), damaged.end()));
        File reader;
        ASSERT_TRUE(reader.OpenForLoad(path.c_str(), true));
        int out[64];
        reader.ReadCompressedBuffer(out, sizeof(int), 64);
        EXPECT_TRUE(reader.HasError());
        EXPECT_LE(reader.GetOffset(), reader.GetLength());
    }
}

// The larger uncompressed size is not in the file: asking for less than was
// written is a damaged block too.
TEST_F(FileSection, CompressedBlockMustUnpackToTheAskedSize)
{
    int const values[16] = {1, 2, 3};
    oFile.WriteCompressedBuffer(values, sizeof(int), 16);
    int out[8];
    oFile.Goto(0).ReadCompressedBuffer(out, sizeof(int), 8);
    EXPECT_TRUE(oFile.HasError());
    EXPECT_EQ(oFile.GetOffset(), oFile.GetLength());
}

} // namespace

namespace {

// Sizes stay binary in a text file, so that a reader can still skip them.
TEST(FileTextSection, SizeFieldIsBinaryInTextMode)
{
    TempFolder folder;
    File file;
    ASSERT_TRUE(file.OpenForSave((folder / "text").c_str(), false));
    file.BeginWriteSection();
    file << 12;
    file.EndWriteSection();
    EXPECT_EQ(Contents(file), Bytes({0x02, 0, 0, 0, '1', '2'}));
}

} // namespace

} // namespace FileSectionTests
