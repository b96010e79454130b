#include "graphics/resources/GFXIndexBuffer.h"
#include "BufferTestSupport.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::BufferTest;

namespace {

using IB = GFXIndexBuffer;

// Buffers returned by the helpers belong to the calling test, which has to Release them; the
// fixture keeps no list of them.
class IndexBufferTest : public BufferFixture
{
protected:
    // Creates a buffer and fills it through a write lock. An empty list skips the lock, because
    // locking a buffer without indices fails and logs a warning.
    IB *Make(uint8_t size, std::vector<uint32_t> const &indices, IB::Usage usage = IB::kUsageStatic)
    {
        IB *buffer = nullptr;
        // EXPECT rather than ASSERT, since the fatal gtest macros return without a value and so
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(IB::Create(size, usage, 0, uint32_t(indices.size()), &buffer));
        // Start 0 with count 0 locks the whole buffer, which is why the loop may set each index.
        if (!indices.empty() && buffer->Lock(IB::kLockWrite, 0, 0, IB::kLockOptionNone)) {
            for (uint32_t i = 0; i < indices.size(); ++i)
                buffer->SetIndex(i, indices[i]);
            buffer->Unlock();
        }
        return buffer;
    }

    // Widens each index to 32 bits, so lists compare the same way whatever the index size. A
    // refused lock gives an empty list.
    static std::vector<uint32_t> Indices(IB *buffer)
    {
        std::vector<uint32_t> out;
        if (buffer->Lock(IB::kLockRead, 0, 0, IB::kLockOptionNone)) {
            for (uint32_t i = 0; i < buffer->GetIndexCount(); ++i)
                out.push_back(buffer->GetIndex(i));
            buffer->Unlock();
        }
        return out;
    }

    // The buffer is returned even when loading is expected to fail, so the caller can inspect what
    // a refused record left behind and still has to release it.
    IB *Read(std::string const &path, bool expected = true)
    {
        IB *loaded = nullptr;
        EXPECT_TRUE(IB::CreateEmpty(&loaded));
        EXPECT_EQ(Load(path, [&](File &file) { return loaded->Load(file); }), expected);
        return loaded;
    }
};

} // namespace

// Optimize reports whether it changed anything: narrowing or reordering alone is enough, while a
// requested reorder that moves nothing gives false.
TEST_F(IndexBufferTest, OptimizeNarrowsAndReorders)
{
    struct Case
    {
        char const *sName;
        uint8_t iSize;
        std::vector<uint32_t> aIndices;
        bool bReorder;
        bool bChanged;
        uint8_t iSizeAfter;
        std::vector<uint32_t> aAfter;
    };
    // 65535 still fits 16 bits and 65536 does not. Reordering puts next the triangle sharing most
    // vertices with the one just placed. In the tie case {0, 8, 9} and {1, 10, 11} each share one
    // vertex with {0, 1, 2}, so the earlier wins. After {0, 8, 9} neither remaining triangle
    // shares a vertex with it, so {5, 6, 7} follows, again as the earlier.
    Case const cases[] = {
        {"fits 16 bits", 4, {0, 1, 65535}, false, true, 2, {0, 1, 65535}},
        {"needs 32 bits", 4, {0, 1, 65536}, false, false, 4, {0, 1, 65536}},
        {"already 16 bits", 2, {0, 1, 2}, false, false, 2, {0, 1, 2}},
        {"sharing triangle moves up",
         2,
         {0, 1, 2, 7, 8, 9, 2, 1, 3},
         true,
         true,
         2,
         {0, 1, 2, 2, 1, 3, 7, 8, 9}},
        {"already in place", 2, {0, 1, 2, 2, 1, 3}, true, false, 2, {0, 1, 2, 2, 1, 3}},
        {"first best wins a tie",
         2,
         {0, 1, 2, 5, 6, 7, 0, 8, 9, 1, 10, 11},
         true,
         true,
         2,
         {0, 1, 2, 0, 8, 9, 5, 6, 7, 1, 10, 11}},
        {"narrowed and reordered",
         4,
         {0, 1, 2, 7, 8, 9, 2, 1, 3},
         true,
         true,
         2,
         {0, 1, 2, 2, 1, 3, 7, 8, 9}},
    };
    for (Case const &c : cases) {
        IB *buffer = Make(c.iSize, c.aIndices);
        EXPECT_EQ(buffer->Optimize(c.bReorder), c.bChanged) << c.sName;
        EXPECT_EQ(buffer->GetIndexSize(), c.iSizeAfter) << c.sName;
        EXPECT_EQ(Indices(buffer), c.aAfter) << c.sName;
        EXPECT_EQ(buffer->GetIndexCount(), c.aIndices.size()) << c.sName;
        buffer->Release();
    }
    IB *empty = nullptr;
    ASSERT_TRUE(IB::CreateEmpty(&empty));
    EXPECT_FALSE(empty->Optimize(true));
    empty->Release();
}

TEST_F(IndexBufferTest, NarrowingUploadsTheNewBufferAndCountsItsSize)
{
    // Taken before the buffer exists, so the checks measure differences: three indices cost 12
    // bytes at 4 bytes each and 6 after narrowing.
    uint32_t const size = Memory::GetDeviceAllocSize();
    IB *buffer = Make(4, {5, 9, 7});
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size + 12);
    // Drops the uploads made while filling the buffer, leaving just those of Optimize to count.
    RecordingHardware::aUploads.clear();
    ASSERT_TRUE(buffer->Optimize(false));
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size + 6);
    ASSERT_EQ(RecordingHardware::aUploads.size(), 1u);
    // Each 16-bit index arrives low byte first, so 5 becomes the bytes 5, 0.
    EXPECT_EQ(RecordingHardware::aUploads[0].aBytes, (std::vector<unsigned char>{5, 0, 9, 0, 7, 0}));
    EXPECT_EQ(RecordingHardware::aCreations.back().iElementSize, 2u);
    buffer->Release();
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size);
}

// Narrowing that cannot get the new home keeps the wide indices whole.
TEST_F(IndexBufferTest, NarrowingWithoutMemoryKeepsTheWideIndices)
{
    IB *buffer = Make(4, {5, 9, 7});
    // The narrow copy is had; the block it should move into is not.
    Memory::FailAllocations(1, 1);
    EXPECT_FALSE(buffer->Optimize(false));
    // Ends the injected failure, so it cannot reach later allocations.
    Memory::FailAllocations(0);
    EXPECT_EQ(buffer->GetIndexSize(), 4u);
    EXPECT_EQ(Indices(buffer), (std::vector<uint32_t>{5, 9, 7}));
    buffer->Release();
}

TEST_F(IndexBufferTest, StaticBuffersTrackTheirRangeAndDynamicOnesReportAll)
{
    IB *buffer = Make(2, {40, 12, 33});
    EXPECT_EQ(buffer->GetIndexMin(), 12u);
    EXPECT_EQ(buffer->GetIndexMax(), 40u);
    // Locks one index starting at index 1. SetIndex counts from the start of the lock, so index 0
    // here changes 12 to 3 and the buffer becomes {40, 3, 33}.
    ASSERT_TRUE(buffer->Lock(IB::kLockWrite, 1, 1, IB::kLockOptionNone));
    buffer->SetIndex(0, 3);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetIndexMin(), 3u);
    // Only the locked part is uploaded: one index of 2 bytes at byte offset 1 * 2.
    ASSERT_EQ(RecordingHardware::aUploads.back().iOffset, 2u);
    EXPECT_EQ(RecordingHardware::aUploads.back().iSize, 2u);

    ASSERT_TRUE(buffer->ChangeUsage(IB::kUsageDynamic));
    EXPECT_EQ(buffer->GetIndexMin(), 0u);
    EXPECT_EQ(buffer->GetIndexMax(), 0xFFFFFFFFu);
    ASSERT_TRUE(buffer->Lock(IB::kLockWrite, 0, 1, IB::kLockOptionNone));
    buffer->SetIndex(0, 1);
    buffer->Unlock();
    EXPECT_EQ(buffer->GetIndexMax(), 0xFFFFFFFFu) << "dynamic buffers keep the whole range";
    // Returning to static scans the contents again: they are now {1, 3, 33}, hence 1 and 33.
    ASSERT_TRUE(buffer->ChangeUsage(IB::kUsageStatic));
    EXPECT_EQ(buffer->GetIndexMin(), 1u);
    EXPECT_EQ(buffer->GetIndexMax(), 33u);

    // A usable count above the real one is cut to it, here 1000 to 3.
    buffer->SetUsableIndexCount(1000);
    EXPECT_EQ(buffer->GetUsableIndexCount(), 3u);
    buffer->SetShadowUsableIndexCount(2);
    EXPECT_EQ(buffer->GetShadowUsableIndexCount(), 2u);
    buffer->Release();
}

TEST_F(IndexBufferTest, CopyRangeAddsTheOffsetAtTheTargetSize)
{
    IB *source = Make(4, {1, 2, 70000, 4});
    IB *narrow = Make(2, {0, 0, 0, 0, 0});
    uint32_t const offset = 10;
    // Takes three indices from source position 1 to target position 2. 2, 70000 and 4 become 12,
    // 70010 and 14, and the 16-bit target keeps just the low half of 70010, which is 4474.
    ASSERT_TRUE(narrow->CopyRange(source, 1, 2, 3, &offset));
    EXPECT_EQ(Indices(narrow), (std::vector<uint32_t>{0, 0, 12, (70010u & 0xFFFF), 14}));

    IB *same = Make(4, {9, 9, 9, 9});
    ASSERT_TRUE(same->CopyRange(source, 0, 0, 4, nullptr));
    EXPECT_EQ(Indices(same), Indices(source));
    EXPECT_FALSE(same->CopyRange(nullptr, 0, 0, 1, nullptr));
    // Start 3 plus count 2 reaches 5, but the source has 4 indices. The copy is refused, not
    // shortened.
    EXPECT_FALSE(same->CopyRange(source, 3, 0, 2, nullptr)) << "past the source";

    // A count of 0 takes each buffer whole: the shorter one decides how
    // many indices go across, plain or with an offset.
    IB *shorter = Make(4, {5, 6});
    IB *longer = Make(4, {1, 1, 1, 1, 1, 1});
    ASSERT_TRUE(longer->CopyRange(shorter, 0, 0, 0, nullptr));
    EXPECT_EQ(Indices(longer), (std::vector<uint32_t>{5, 6, 1, 1, 1, 1}));
    ASSERT_TRUE(shorter->CopyRange(source, 0, 0, 0, &offset));
    EXPECT_EQ(Indices(shorter), (std::vector<uint32_t>{11, 12}));
    ASSERT_TRUE(narrow->CopyRange(shorter, 0, 0, 0, &offset));
    EXPECT_EQ(Indices(narrow), (std::vector<uint32_t>{21, 22, 12, (70010u & 0xFFFF), 14}));
    longer->Release();
    shorter->Release();
    same->Release();
    narrow->Release();
    source->Release();
}

TEST_F(IndexBufferTest, RecordsRoundTripAndOldOnesAreRead)
{
    IB *buffer = Make(4, {3, 1, 4, 1, 5, 9});
    std::string path = Save("ib.bin", [&](File &file) { EXPECT_TRUE(buffer->Save(file)); });
    IB *loaded = Read(path);
    EXPECT_EQ(loaded->GetIndexSize(), 4u);
    EXPECT_EQ(Indices(loaded), Indices(buffer));
    EXPECT_EQ(loaded->GetUsableIndexCount(), 6u);
    EXPECT_EQ(loaded->GetShadowUsableIndexCount(), 6u);
    EXPECT_EQ(loaded->GetIndexMax(), 9u);
    loaded->Release();
    buffer->Release();

    // The older layout starts directly with the index count, then the index size and the indices,
    // whereas the records in the next test start with -1.
    path =
        Save("old.bin", [](File &f) { f << 3u << uint8_t(2) << uint16_t(7) << uint16_t(8) << uint16_t(9); });
    IB *old = Read(path);
    EXPECT_EQ(Indices(old), (std::vector<uint32_t>{7, 8, 9}));
    old->Release();
}

TEST_F(IndexBufferTest, LyingRecordsAreRefusedWithAWarning)
{
    struct Case
    {
        char const *sName;
        std::function<void(File &)> fWrite;
        char const *sWarning;
    };
    // 0x40000000 indices of 4 bytes make 2^32 bytes, which wraps to 0 in 32 bits, so the length
    // check must not multiply in that width.
    Case const cases[] = {
        {"three-byte indices", [](File &f) { f << -1 << uint8_t(1) << 2u << uint8_t(3) << 0u << 0u; },
         "wrong index size"},
        {"a count no file can hold",
         [](File &f) { f << -1 << uint8_t(1) << 0x40000000u << uint8_t(4) << 0u; }, "longer than the file"},
        {"header cut short", [](File &f) { f << -1; }, "damaged"},
    };
    for (Case const &c : cases) {
        // Without this a warning from an earlier case could satisfy the check.
        Lines().clear();
        IB *buffer = Read(Save("bad.bin", c.fWrite), false);
        EXPECT_TRUE(Logged('W', c.sWarning)) << c.sName;
        EXPECT_EQ(buffer->GetIndexCount(), 0u) << c.sName;
        buffer->Release();
    }
}

TEST_F(IndexBufferTest, LocksAndOddIndexSizes)
{
    IB *empty = nullptr;
    ASSERT_TRUE(IB::CreateEmpty(&empty));
    EXPECT_FALSE(empty->Lock(IB::kLockRead, 0, 0, IB::kLockOptionNone));
    EXPECT_TRUE(Logged('W', "Locking an empty index buffer"));
    empty->Release();

    IB *odd = nullptr;
    // Creating with 3-byte indices succeeds and the buffer can be locked, but reading an index
    // gives 0xFFFFFFFF.
    ASSERT_TRUE(IB::Create(3, IB::kUsageSystemMemory, 0, 2, &odd));
    ASSERT_TRUE(odd->Lock(IB::kLockReadWrite, 0, 0, IB::kLockOptionNone));
    EXPECT_EQ(odd->GetIndex(0), 0xFFFFFFFFu);
    odd->Unlock();
    odd->Release();

    IB *buffer = Make(2, {1, 2, 3, 4});
    // Growing keeps the old indices and fills the new ones with 0; shrinking keeps the front.
    ASSERT_TRUE(buffer->Resize(6));
    EXPECT_EQ(Indices(buffer), (std::vector<uint32_t>{1, 2, 3, 4, 0, 0}));
    ASSERT_TRUE(buffer->Resize(2));
    EXPECT_EQ(Indices(buffer), (std::vector<uint32_t>{1, 2}));
    // Growth that cannot get its memory fails and keeps the old indices.
    Memory::FailAllocations(1);
    EXPECT_FALSE(buffer->Resize(1u << 20));
    Memory::FailAllocations(0);
    EXPECT_EQ(Indices(buffer), (std::vector<uint32_t>{1, 2}));
    ASSERT_TRUE(buffer->Resize(0));
    EXPECT_EQ(buffer->GetIndexCount(), 0u);
    EXPECT_FALSE(buffer->IsSoftware());
    buffer->Release();
}

// NamesVertexBeyond(n) asks whether an index is n or more, that is, outside a vertex buffer of n
// vertices.
TEST_F(IndexBufferTest, AMarkedBufferIsJudgedByItsDeviceCopyUntilALockEnds)
{
    IB *buffer = Make(2, {0, 1, 2});
    buffer->MarkIndicesForCheck();
    EXPECT_FALSE(buffer->NamesVertexBeyond(3));
    // A first lock that ends with fitting indices leaves nothing pending.
    ASSERT_TRUE(buffer->Lock(IB::kLockReadWrite, 0, 0, IB::kLockOptionNone));
    buffer->SetIndex(2, 1);
    buffer->Unlock();
    EXPECT_FALSE(buffer->NamesVertexBeyond(2));
    // While the next lock is open the device still holds {0, 1, 1}: only its
    // end brings index 5 to the device.
    ASSERT_TRUE(buffer->Lock(IB::kLockReadWrite, 0, 0, IB::kLockOptionNone));
    buffer->SetIndex(0, 5);
    EXPECT_FALSE(buffer->NamesVertexBeyond(2));
    buffer->Unlock();
    // The device now holds {5, 1, 1}: index 5 needs at least six vertices, so 5 are too few and 6
    // are enough.
    EXPECT_TRUE(buffer->NamesVertexBeyond(5));
    EXPECT_FALSE(buffer->NamesVertexBeyond(6));
    buffer->Release();
}
