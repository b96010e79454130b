/*
 * Checks a growable byte buffer: growth and release of its storage, edits at positions, search,
 * keyed XOR, and loading from and saving to files. Fill, Contents and CapacityOf set up a buffer
 * and read back its bytes and its capacity, so most expectations are plain strings and counts.
 * Memory's counters show whether blocks are given back, and its forced failures drive the error
 * paths, with the warning text caught in gLastWarning. The forced failures and the warning
 * callback are set through static calls and outlast a buffer, so a test that sets them must reset
 * them.
 */
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;

namespace {

// Buffers are never copy-constructed, so tests fill them in place.
void Fill(Buffer &buffer, std::string const &bytes)
{
    // Passing true releases the old storage as well, so the append allocates afresh and the
    // capacity equals the text's length. Later checks rely on this, such as a capacity of 4 after
    // filling with "keep".
    buffer.Empty(true);
    buffer.AddData(uint32_t(bytes.size()), bytes.data());
}

bool Dump(std::string const &bytes, char const *path, bool append)
{
    // A fresh buffer per call means that only the file can join two pieces, so an append is really
    // tested on disk.
    Buffer buffer;
    Fill(buffer, bytes);
    return append ? buffer.AppendToFile(path) : buffer.DumpToFile(path);
}

std::string Contents(Buffer const &buffer)
{
    // The length comes from the data size, so zero bytes are kept. The size must not exceed the
    // capacity here, or the copy would read past the storage.
    return std::string(reinterpret_cast<char const *>(buffer.GetData()), buffer.GetDataSize());
}

// The capacity is the storage block's own count word.
uint32_t CapacityOf(Buffer const &buffer) { return Memory::GetArrayCount(buffer.GetData()); }

// Holds only the latest text, so after several failures it shows the last one.
std::string gLastWarning;
void RecordWarning(int, char const *text) { gLastWarning = text; }

// A scratch file removed at the end of the test.
class TempFile
{
public:
    TempFile()
    {
        // mkstemp writes the unique name over the X's, so the path must be a writable array and
        // not a pointer to a literal.
        char path[] = "/tmp/vantile_buffer_XXXXXX";
        int fd = mkstemp(path);
        // mkstemp also creates and opens the file. The descriptor is not needed, because the tests
        // open the file by name.
        close(fd);
        sPath = path;
    }
    // Runs even when an ASSERT leaves the test early, so the scratch file does not stay behind.
    ~TempFile() { unlink(sPath.c_str()); }
    char const *Path() const { return sPath.c_str(); }
    void Write(std::string const &bytes) const
    {
        // Mode "wb" cuts the file to nothing first, so one TempFile can serve many cases of
        // different sizes.
        FILE *file = fopen(sPath.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    std::string Read() const
    {
        std::string bytes;
        FILE *file = fopen(sPath.c_str(), "rb");
        char piece[4096];
        size_t n;
        // fread returns 0 at the end of the file, so the size need not be known beforehand.
        while ((n = fread(piece, 1, sizeof(piece), file)) > 0)
            bytes.append(piece, n);
        fclose(file);
        return bytes;
    }

private:
    std::string sPath;
};

TEST(Buffer, GrowsExactlyToWhatIsAppended)
{
    Buffer buffer;
    EXPECT_EQ(buffer.GetData(), nullptr);
    // Appending nothing must not allocate: the data pointer stays null.
    EXPECT_TRUE(buffer.AddData(0, "x"));
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(buffer.GetData(), nullptr);

    EXPECT_TRUE(buffer.AddData(3, "abc"));
    EXPECT_TRUE(buffer.AddData(5, "defgh"));
    EXPECT_EQ(CapacityOf(buffer), 8u);
    EXPECT_EQ(Contents(buffer), "abcdefgh");

    // A null source still adds four bytes to the size. Their values are left unchecked.
    EXPECT_TRUE(buffer.AddData(4, nullptr));
    EXPECT_EQ(buffer.GetDataSize(), 12u);
    EXPECT_EQ(CapacityOf(buffer), 12u);
}

TEST(Buffer, AppendsPastSixtyFourBytesAtLeastDoubleTheCapacityAndCountItExactly)
{
    // The total before the buffer exists, so that memory already in use does not disturb the sums
    // below.
    uint32_t const size = Memory::GetAllocSize();
    Buffer buffer;
    std::string expected;
    struct Step
    {
        uint32_t appended;
        uint32_t capacity;
    };
    // Exact up to 64 bytes, then at least twice the old capacity; inserts
    // grow the same way and a reservation exactly.
    Step const steps[] = {{60, 60}, {4, 64}, {1, 128}, {63, 128}, {200, 328}, {1, 656}};
    // 60 + 4 = 64 is still exact. The next byte needs 65 and gets 2 * 64 = 128, which the 63 after
    // it just fill. Then 200 more need 328, above 2 * 128 = 256, so the capacity is 328, and the
    // last byte doubles it to 656.
    for (Step const &step : steps) {
        // The letter depends on the length so far, so neighbouring pieces differ and a misplaced
        // one shows in the final comparison.
        std::string const piece(step.appended, char('a' + expected.size() % 26));
        EXPECT_TRUE(buffer.AddData(step.appended, piece.data()));
        expected += piece;
        EXPECT_EQ(CapacityOf(buffer), step.capacity) << expected.size();
        // Only the new block and its header may be counted: an old block kept after growth would
        // raise the total.
        EXPECT_EQ(Memory::GetAllocSize(), size + step.capacity + Memory::kArrayHeaderSize);
    }
    EXPECT_EQ(Contents(buffer), expected);
    // The 329 bytes held plus 1000 make 1329, just above 2 * 656 = 1312, so the needed size wins
    // over doubling.
    EXPECT_TRUE(buffer.InsertDataAt(1000, std::string(1000, 'i').data(), 0));
    EXPECT_EQ(CapacityOf(buffer), 1329u);
    EXPECT_TRUE(buffer.Reserve(5000));
    EXPECT_EQ(CapacityOf(buffer), 5000u);
}

// A size set past the capacity (SetDataSize trusts its caller) must not let
// an append write past the storage: the append grows the storage first and
// lands after the size that was set.
TEST(Buffer, AppendAfterASizeSetPastTheCapacityGrowsFirst)
{
    Buffer buffer;
    ASSERT_TRUE(buffer.Reserve(8));
    ASSERT_TRUE(buffer.AddData(4, "abcd"));
    // Only the size changes and the storage stays at 8 bytes. The next append must therefore ask
    // for 12 + 4 = 16, measured from the size that was set.
    buffer.SetDataSize(12);
    EXPECT_TRUE(buffer.AddData(4, "wxyz"));
    EXPECT_EQ(buffer.GetDataSize(), 16u);
    EXPECT_EQ(CapacityOf(buffer), 16u);
    // Bytes 4 to 11 were never written, so only the two known ends are compared.
    EXPECT_EQ(Contents(buffer).substr(0, 4), "abcd");
    EXPECT_EQ(Contents(buffer).substr(12), "wxyz");
    // An empty append changes nothing, whatever the size says.
    buffer.SetDataSize(20);
    EXPECT_TRUE(buffer.AddData(0, "q"));
    EXPECT_EQ(buffer.GetDataSize(), 20u);
    EXPECT_EQ(CapacityOf(buffer), 16u);
    // Brings the size back to the capacity, so the buffer ends the test with a size its storage
    // can hold.
    buffer.SetDataSize(16);
}

TEST(Buffer, GetDataPastTheSizeGivesByteZero)
{
    Buffer buffer;
    Fill(buffer, "abcd");
    EXPECT_EQ(buffer.GetData(2), buffer.GetData() + 2);
    // Index 4 equals the size and already counts as past it, so GetData(size) cannot serve as an
    // end pointer.
    EXPECT_EQ(buffer.GetData(4), buffer.GetData());
    EXPECT_EQ(buffer.GetData(100), buffer.GetData());
}

TEST(Buffer, ReserveFreeExtraAndEmptyManageTheStorage)
{
    Buffer buffer;
    EXPECT_TRUE(buffer.Reserve(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(buffer.Reserve(16));
    EXPECT_EQ(CapacityOf(buffer), 16u);
    // A smaller reservation does not shrink the storage.
    EXPECT_TRUE(buffer.Reserve(8));
    EXPECT_EQ(CapacityOf(buffer), 16u);

    // The three bytes fit in the 16 already reserved, so this append needs no growth.
    buffer.AddDataFast(3, "xyz");
    EXPECT_EQ(Contents(buffer), "xyz");
    buffer.FreeExtra();
    EXPECT_EQ(CapacityOf(buffer), 3u);
    EXPECT_EQ(Contents(buffer), "xyz");

    // Passing false resets only the size. FreeExtra then trims the storage to that size, which for
    // an empty buffer means giving the block back altogether.
    buffer.Empty(false);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(CapacityOf(buffer), 3u);
    buffer.FreeExtra();
    EXPECT_EQ(buffer.GetData(), nullptr);

    buffer.AddData(2, "ab");
    buffer.Empty(true);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(Buffer, StorageIsCountedAndGivenBack)
{
    // The inner scope ends the buffer's life before the second count, so the destructor is what
    // must return the block.
    uint32_t count = Memory::GetAllocCount();
    {
        Buffer buffer;
        Fill(buffer, "0123456789");
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);
    }
    EXPECT_EQ(Memory::GetAllocCount(), count);
}

TEST(Buffer, FailedGrowthWarnsAndLeavesTheContents)
{
    Buffer buffer;
    Fill(buffer, "keep");
    gLastWarning.clear();
    Log::SetWarningCallback(RecordWarning);
    // The failure is armed anew before each call, and each call needs more than the 4 bytes held:
    // the append 7, the insert 6, the write 6 and the reservation 100. Otherwise no allocation
    // would be tried and the call would succeed.
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer.AddData(3, "xyz"));
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer.InsertDataAt(2, "--", 1));
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer.WriteDataAt(4, "wxyz", 2));
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer.Reserve(100));
    // Both settings are undone before the checks, so later tests allocate and log as usual.
    Memory::FailAllocations(0);
    Log::SetWarningCallback(nullptr);
    // The reservation came last, so its 100 bytes are the ones named.
    EXPECT_EQ(gLastWarning, "Not enough memory to allocate buffer (100 bytes requested)");
    EXPECT_EQ(Contents(buffer), "keep");
    EXPECT_EQ(CapacityOf(buffer), 4u);
}

TEST(Buffer, InsertAndWriteAtPositions)
{
    struct Case
    {
        char const *sName;
        std::string sStart;
        // The lambdas capture nothing, so they convert to plain function pointers. Those for the
        // removals return true through the comma operator, as there is no result to test.
        bool (*pEdit)(Buffer &);
        bool bResult;
        std::string sExpected;
    };
    Case const cases[] = {
        {"insert inside", "abef", [](Buffer &b) { return b.InsertDataAt(2, "cd", 2); }, true, "abcdef"},
        {"insert at the end appends", "ab", [](Buffer &b) { return b.InsertDataAt(2, "cd", 2); }, true,
         "abcd"},
        {"insert at the front", "cd", [](Buffer &b) { return b.InsertDataAt(2, "ab", 0); }, true, "abcd"},
        {"insert from null, n 0", "ab", [](Buffer &b) { return b.InsertDataAt(0, nullptr, 1); }, true, "ab"},
        {"insert from null, n 2", "ab", [](Buffer &b) { return b.InsertDataAt(2, nullptr, 1); }, false, "ab"},
        {"insert past the end", "ab", [](Buffer &b) { return b.InsertDataAt(2, "cd", 5); }, false, "ab"},
        {"write over the middle", "abcdef", [](Buffer &b) { return b.WriteDataAt(2, "XY", 2); }, true,
         "abXYef"},
        {"write across the end", "abcd", [](Buffer &b) { return b.WriteDataAt(4, "WXYZ", 2); }, true,
         "abWXYZ"},
        {"write at the end appends", "ab", [](Buffer &b) { return b.WriteDataAt(2, "cd", 2); }, true, "abcd"},
        {"write from null", "ab", [](Buffer &b) { return b.WriteDataAt(1, nullptr, 0); }, false, "ab"},
        {"remove left", "abcd", [](Buffer &b) { return b.RemoveLeft(1), true; }, true, "bcd"},
        {"remove mid", "abcd", [](Buffer &b) { return b.RemoveMid(1, 3), true; }, true, "ad"},
        {"remove mid to the end", "abcd", [](Buffer &b) { return b.RemoveMid(2, 4), true; }, true, "ab"},
    };
    // Insert and write take the byte count first and the position last, while RemoveMid takes a
    // start and an exclusive end: (1, 3) on "abcd" leaves "ad". Null with a count of 0 is accepted
    // by an insert, but null with a count of 1 is refused by a write.
    for (Case const &c : cases) {
        Buffer buffer;
        Fill(buffer, c.sStart);
        EXPECT_EQ(c.pEdit(buffer), c.bResult) << c.sName;
        // Checked for refused edits too, which must leave the bytes as they were.
        EXPECT_EQ(Contents(buffer), c.sExpected) << c.sName;
    }
}

TEST(Buffer, InsertHoleMovesTheTailUp)
{
    Buffer buffer;
    Fill(buffer, "abcd");
    // The arguments are the hole's size and its position. A hole of 3 at 1 moves "bcd" from offset
    // 1 to offset 4, and the bytes of the hole itself are not checked.
    EXPECT_TRUE(buffer.InsertHoleAt(0, 1));
    EXPECT_EQ(buffer.GetDataSize(), 4u);
    EXPECT_TRUE(buffer.InsertHoleAt(3, 1));
    EXPECT_EQ(buffer.GetDataSize(), 7u);
    EXPECT_EQ(Contents(buffer).substr(4), "bcd");
    EXPECT_EQ(buffer.GetData()[0], 'a');
}

TEST(Buffer, RemoveLeftOfEverythingKeepsTheCapacity)
{
    Buffer buffer;
    Fill(buffer, "abcd");
    // A count above the size is cut to it, and the storage stays for reuse.
    buffer.RemoveLeft(10);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(CapacityOf(buffer), 4u);
}

TEST(Buffer, FindDataFromAStart)
{
    Buffer buffer;
    Fill(buffer, "abcbc");
    auto const *bc = reinterpret_cast<unsigned char const *>("bc");
    EXPECT_EQ(buffer.FindData(2, bc, 0), 1);
    // The result counts from the buffer's beginning, not from the start position, so a search from
    // 2 gives 3. From 4 only one byte is left, too few for a match.
    EXPECT_EQ(buffer.FindData(2, bc, 2), 3);
    EXPECT_EQ(buffer.FindData(2, bc, 4), -1);
    EXPECT_EQ(buffer.FindData(2, bc, 5), -1);
    EXPECT_EQ(buffer.FindData(2, nullptr, 0), -1);
    EXPECT_EQ(buffer.FindData(6, reinterpret_cast<unsigned char const *>("abcbcx"), 0), -1);
    EXPECT_EQ(buffer.FindData(2, reinterpret_cast<unsigned char const *>("ca"), 0), -1);
    EXPECT_EQ(Buffer().FindData(1, bc, 0), -1);
}

TEST(Buffer, MidCopiesARangeIntoAnotherBuffer)
{
    Buffer buffer;
    Fill(buffer, "abcd");
    Buffer out;
    Fill(out, "0123456789");
    // The end is exclusive, so 1 to 3 means the bytes "bc". They fit into out's ten bytes, so its
    // storage is kept.
    EXPECT_TRUE(buffer.Mid(1, 3, &out));
    EXPECT_EQ(Contents(out), "bc");
    EXPECT_EQ(CapacityOf(out), 10u);

    Buffer small;
    EXPECT_TRUE(buffer.Mid(0, 4, &small));
    EXPECT_EQ(Contents(small), "abcd");
    EXPECT_EQ(CapacityOf(small), 4u);
    // The end 5 lies past the four bytes, and the range is refused instead of being cut.
    EXPECT_FALSE(buffer.Mid(3, 5, &small));
}

TEST(Buffer, AssignmentCopiesExactlyTheOtherBytes)
{
    Buffer source;
    Fill(source, "wxyz");
    Buffer same;
    Fill(same, "abcd");
    // Four bytes replace four, so the block must be reused and the pointer must not change.
    unsigned char const *storage = same.GetData();
    same = source;
    EXPECT_EQ(Contents(same), "wxyz");
    EXPECT_EQ(same.GetData(), storage);

    Buffer longer;
    Fill(longer, "0123456789");
    longer = source;
    EXPECT_EQ(Contents(longer), "wxyz");
    // Unlike Mid, assignment gives up the larger block: the capacity falls from 10 to the 4 bytes
    // copied.
    EXPECT_EQ(CapacityOf(longer), 4u);

    longer = Buffer();
    EXPECT_TRUE(longer.IsEmpty());
    EXPECT_EQ(longer.GetData(), nullptr);
}

TEST(Buffer, ApplyKeyIsItsOwnInverseAndFollowsThePhase)
{
    std::string const original = "0123456789abcdef";
    unsigned char const key[4] = {0x11, 0x22, 0x44, 0x88};
    Buffer buffer;
    Fill(buffer, original);
    // The arguments are key length, key, start, count and phase. Byte start + i is XORed with
    // key[(phase + i) % 4]: byte 2 uses key[1] = 0x22, and byte 5 uses key[(1 + 3) % 4] = 0x11.
    // Bytes 1 and 10 lie just outside the range.
    buffer.ApplyKey(4, key, 2, 8, 1);
    EXPECT_EQ(buffer.GetData()[2], original[2] ^ 0x22);
    EXPECT_EQ(buffer.GetData()[5], original[5] ^ 0x11);
    EXPECT_EQ(buffer.GetData()[1], original[1]);
    EXPECT_EQ(buffer.GetData()[10], original[10]);
    buffer.ApplyKey(4, key, 2, 8, 1);
    EXPECT_EQ(Contents(buffer), original);

    // Two halves with a continued phase equal one pass over the whole.
    Buffer whole, halves;
    Fill(whole, original);
    Fill(halves, original);
    whole.ApplyKey(4, key, 0, 16, 3);
    halves.ApplyKey(4, key, 0, 7, 3);
    // Byte 7 takes key[(3 + 7) % 4] = key[2] in both runs, because the second call moves the phase
    // on by the seven bytes already done.
    halves.ApplyKey(4, key, 7, 9, 3 + 7);
    EXPECT_EQ(Contents(whole), Contents(halves));

    // The count is cut at the end; a start past the end touches nothing.
    buffer.ApplyKey(4, key, 14, 100, 0);
    EXPECT_EQ(Contents(buffer).substr(0, 14), original.substr(0, 14));
    // Repeating the cut call undoes it, so the final comparison also proves that only bytes 14 and
    // 15 had changed.
    buffer.ApplyKey(4, key, 14, 100, 0);
    buffer.ApplyKey(4, key, 20, 5, 0);
    EXPECT_EQ(Contents(buffer), original);
}

TEST(Buffer, DumpAppendAndLoadRoundTrip)
{
    TempFile file;
    EXPECT_TRUE(Dump("hello ", file.Path(), false));
    EXPECT_TRUE(Dump("world", file.Path(), true));
    EXPECT_EQ(file.Read(), "hello world");
    // The text is shorter than the one before, so any old bytes left in the file would show.
    EXPECT_TRUE(Dump("new", file.Path(), false));
    EXPECT_EQ(file.Read(), "new");

    EXPECT_FALSE(Dump("x", nullptr, false));
    EXPECT_FALSE(Dump("x", "/nonexistent-folder/file", false));
    EXPECT_FALSE(Dump("x", nullptr, true));

    Buffer loaded;
    EXPECT_TRUE(loaded.LoadFromFile(file.Path(), 0, 0));
    EXPECT_EQ(Contents(loaded), "new");
    // The cast chooses between the overloads for a path and for an open file, since a bare nullptr
    // fits both.
    EXPECT_FALSE(loaded.LoadFromFile(static_cast<char const *>(nullptr), 0, 0));
    EXPECT_FALSE(loaded.LoadFromFile("/nonexistent-folder/file", 0, 0));
    EXPECT_FALSE(loaded.LoadFromFile(static_cast<FILE *>(nullptr), 0, 0));
}

TEST(Buffer, LoadWithOffsetAndCount)
{
    struct Case
    {
        // A count of 0 means everything from the offset to the end.
        uint32_t iFileSize, iOffset, iCount;
        bool bResult;
        uint32_t iLoaded;
    };
    Case const cases[] = {
        {10, 10, 0, false, 0}, // nothing left after the offset
        {10, 12, 0, false, 0}, // offset past the end
        {25, 10, 0, true, 15}, // the rest of the file
        {25, 10, 5, true, 5},  // an explicit range
        {25, 20, 10, true, 5}, // a range cut short by the end
        {25, 30, 4, false, 0}, // a range that reads nothing
        {0, 0, 0, false, 0},   // an empty file has nothing to load
    };
    TempFile file;
    for (Case const &c : cases) {
        std::string bytes;
        for (uint32_t i = 0; i < c.iFileSize; ++i)
            bytes += char('a' + i % 26);
        file.Write(bytes);
        Buffer buffer;
        // Starts with old bytes, so a failed load is seen to empty the buffer and not merely to
        // leave it alone.
        Fill(buffer, "old");
        EXPECT_EQ(buffer.LoadFromFile(file.Path(), c.iOffset, c.iCount), c.bResult)
            << c.iFileSize << "/" << c.iOffset;
        EXPECT_EQ(buffer.GetDataSize(), c.iLoaded) << c.iFileSize << "/" << c.iOffset;
        // substr throws when the offset is past the string's end, as with offset 12 in a file of
        // 10, so the bytes are compared only after a successful load.
        if (c.bResult) {
            EXPECT_EQ(Contents(buffer), bytes.substr(c.iOffset, c.iLoaded));
        }
    }
}

TEST(Buffer, LoadWithoutMemoryFailsEmpty)
{
    TempFile file;
    file.Write("0123456789");
    Buffer buffer;
    Fill(buffer, "old");
    Log::SetWarningCallback(RecordWarning);
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer.LoadFromFile(file.Path(), 0, 0));
    Memory::FailAllocations(0);
    Log::SetWarningCallback(nullptr);
    EXPECT_TRUE(buffer.IsEmpty());
    // The same buffer must work again after the failure. Offset 2 and count 3 pick "234".
    EXPECT_TRUE(buffer.LoadFromFile(file.Path(), 2, 3));
    EXPECT_EQ(Contents(buffer), "234");
}

// Files above the 512 KiB piece size are read in several pieces, each one
// placed at its own offset.
TEST(Buffer, LoadAcrossSeveralPiecesOfALargeFile)
{
    // Three whole pieces and a short fourth one.
    std::vector<unsigned char> bytes(3 * Buffer::kLoadChunkSize + 1234);
    uint32_t state = 12345;
    for (unsigned char &b : bytes) {
        // The sequence does not repeat within the file, so a piece placed at the wrong offset
        // changes the comparison. The fixed start gives the same bytes on each run.
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 16);
    }
    TempFile file;
    file.Write(std::string(bytes.begin(), bytes.end()));

    Buffer whole;
    ASSERT_TRUE(whole.LoadFromFile(file.Path(), 0, 0));
    ASSERT_EQ(whole.GetDataSize(), bytes.size());
    EXPECT_EQ(memcmp(whole.GetData(), bytes.data(), bytes.size()), 0);

    // The range starts 100 bytes before the first piece boundary and ends 200 bytes after the
    // third, so neither end is aligned to a piece.
    uint32_t offset = Buffer::kLoadChunkSize - 100, count = 2 * Buffer::kLoadChunkSize + 300;
    Buffer range;
    ASSERT_TRUE(range.LoadFromFile(file.Path(), offset, count));
    ASSERT_EQ(range.GetDataSize(), count);
    EXPECT_EQ(memcmp(range.GetData(), bytes.data() + offset, count), 0);

    FILE *open = fopen(file.Path(), "rb");
    Buffer tail;
    EXPECT_TRUE(tail.LoadFromFile(open, uint32_t(bytes.size()) - 10, 0));
    // The test closes the file itself, because it passed in an open handle and not a path.
    fclose(open);
    EXPECT_EQ(memcmp(tail.GetData(), bytes.data() + bytes.size() - 10, 10), 0);
}

} // namespace
