/*
 * Checks vertex buffers from layout to upload: strides and offsets of the formats, saved and older
 * records, damaged input, locking, skinning weights, comparison, format changes, colours, fixed
 * point values and range copies. Tests fill a buffer between Lock and Unlock, run one operation,
 * then lock again to read the result. RecordingHardware logs creations, uploads and calls in
 * static lists, which tests read to see what reached the device. Buffers are handled through raw
 * pointers and must be released by the test. The skinning limit and the installed back end are
 * shared by all buffers, so a test that changes them puts them back.
 */
#include "graphics/resources/GFXVertexBuffer.h"
#include "BufferTestSupport.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::BufferTest;

namespace {

using VB = GFXVertexBuffer;

// The helpers report a failure and carry on instead of ending the test. Buffers from Make, Read
// and RoundTrip belong to the caller, who releases them.
class VertexBufferTest : public BufferFixture
{
protected:
    // Takes the format as a plain number, so a test can loop over formats or pass one outside the
    // known range, such as 22.
    VB *Make(uint8_t format, uint32_t count, VB::Usage usage = VB::kUsageStatic)
    {
        VB *buffer = nullptr;
        EXPECT_TRUE(VB::Create(VB::VertexFormat(format), usage, 0, count, &buffer));
        return buffer;
    }

    // Takes its own read lock and ends it, so it must not be called while the caller holds a lock
    // on the buffer: the new lock would replace that one. The result is empty when the lock is
    // refused.
    static std::vector<unsigned char> Bytes(VB *buffer)
    {
        std::vector<unsigned char> bytes;
        if (buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone)) {
            bytes.assign(buffer->GetLockedData(0), buffer->GetLockedData(0) + buffer->GetBufferSize());
            buffer->Unlock();
        }
        return bytes;
    }

    // Gives back a second buffer read from the saved file and leaves the first as it was, so both
    // have to be released.
    VB *RoundTrip(VB *buffer, uint32_t *fileSize = nullptr)
    {
        std::string const path = Save("vb.bin", [&](File &file) { EXPECT_TRUE(buffer->Save(file)); });
        return Read(path, fileSize);
    }

    // The buffer is returned even when loading fails, which lets tests check what a refused record
    // leaves behind. Pass false as the last argument when a refusal is expected.
    VB *Read(std::string const &path, uint32_t *fileSize = nullptr, bool expected = true)
    {
        VB *loaded = nullptr;
        EXPECT_TRUE(VB::CreateEmpty(&loaded));
        bool const ok = Load(path, [&](File &file) {
            // Asked inside the callback, where the opened file is at hand.
            if (fileSize != nullptr)
                *fileSize = file.GetDataSize();
            return loaded->Load(file);
        });
        EXPECT_EQ(ok, expected);
        return loaded;
    }

    // Fills formats 1 and 9 with unit normals and coordinates that fit the
    // 16-bit grid of the compressed record.
    static void FillMesh(VB *buffer)
    {
        ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
        for (uint32_t i = 0; i < buffer->GetVertexCount(); ++i) {
            // Several tests use these numbers: vertex 1 has x = 1.5 - 7 = -5.5, and its first
            // coordinates are 0.25 and 0.75. They are exact in binary, so equality can be tested.
            buffer->SetPosition(i, 1.5f * i - 7.0f, 0.1f * i, -3.25f);
            Vector3 n(float(i) + 1.0f, -2.0f, 0.5f);
            n.Normalize();
            buffer->SetNormal(i, n.x, n.y, n.z);
            buffer->SetTexCoord(i, 0, 0.25f * float(i % 5), 1.0f - 0.25f * float(i % 5));
            // Only format 9 has this second set. Writing it to format 1 would have no place to go.
            if (buffer->HasTexCoordInfos(1))
                buffer->SetTexCoord(i, 1, 2.0f, -4.0f + 0.5f * float(i % 3));
        }
        buffer->Unlock();
    }
};

} // namespace

TEST_F(VertexBufferTest, EveryFormatHasItsStrideAndLayout)
{
    // Offsets are in bytes from the start of a vertex, and -1 marks a component the format lacks,
    // hence the signed type.
    struct Case
    {
        uint8_t iFormat;
        uint8_t iStride;
        int8_t iPosition, iNormal, iColor, iTex0, iTex1, iTex2, iWeights, iMatrix, iTangent;
    };
    // Format 2, for example, has its coordinates at 24, four weight bytes at 32 and four matrix
    // indices at 36, which makes 40. Formats 16 to 18 and 21 start with the coordinates, so the
    // position must not be assumed to be at 0.
    Case const cases[] = {
        {1, 32, 0, 12, -1, 24, -1, -1, -1, -1, -1},  {2, 40, 0, 12, -1, 24, -1, -1, 32, 36, -1},
        {3, 4, -1, -1, 0, -1, -1, -1, -1, -1, -1},   {4, 16, -1, -1, -1, -1, -1, -1, -1, -1, 0},
        {5, 16, 0, -1, 12, -1, -1, -1, -1, -1, -1},  {6, 24, 0, -1, 12, 16, -1, -1, -1, -1, -1},
        {7, 8, -1, -1, -1, 0, -1, -1, -1, -1, -1},   {8, 44, 0, 12, 24, 28, 36, -1, -1, -1, -1},
        {9, 40, 0, 12, -1, 24, 32, -1, -1, -1, -1},  {10, 48, 0, 12, -1, 24, 32, -1, 40, 44, -1},
        {11, 52, 0, 12, 24, 28, 36, 44, -1, -1, -1}, {12, 44, 0, 12, 24, 28, -1, -1, 36, 40, -1},
        {13, 52, 0, 12, 24, 28, 36, -1, 44, 48, -1}, {14, 60, 0, 12, 24, 28, 36, 44, 52, 56, -1},
        {15, 36, 0, 12, 24, 28, -1, -1, -1, -1, -1}, {16, 24, 12, -1, 8, 0, -1, -1, -1, -1, -1},
        {17, 32, 20, 8, -1, 0, -1, -1, -1, -1, -1},  {18, 36, 24, 12, 8, 0, -1, -1, -1, -1, -1},
        {19, 16, 4, -1, 0, -1, -1, -1, -1, -1, -1},  {20, 20, 0, -1, -1, 12, -1, -1, -1, -1, -1},
        {21, 20, 8, -1, -1, 0, -1, -1, -1, -1, -1},  {22, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    };
    for (Case const &c : cases) {
        VB *buffer = Make(c.iFormat, 2);
        // Formats are cast to int in the messages because a uint8_t would print as a character.
        EXPECT_EQ(buffer->GetVertexSize(), c.iStride) << int(c.iFormat);
        EXPECT_EQ(buffer->GetPositionOffset(), c.iPosition) << int(c.iFormat);
        EXPECT_EQ(buffer->GetNormalOffset(), c.iNormal) << int(c.iFormat);
        EXPECT_EQ(buffer->GetColorOffset(), c.iColor) << int(c.iFormat);
        EXPECT_EQ(buffer->GetTexCoordOffset(0), c.iTex0) << int(c.iFormat);
        EXPECT_EQ(buffer->GetTexCoordOffset(1), c.iTex1) << int(c.iFormat);
        EXPECT_EQ(buffer->GetTexCoordOffset(2), c.iTex2) << int(c.iFormat);
        EXPECT_EQ(buffer->GetWeightOffset(), c.iWeights) << int(c.iFormat);
        EXPECT_EQ(buffer->GetMatrixOffset(), c.iMatrix) << int(c.iFormat);
        EXPECT_EQ(buffer->GetTangentOffset(), c.iTangent) << int(c.iFormat);
        // Skinning is reported by the presence of weights, and in the table weights and matrix
        // indices come together.
        EXPECT_EQ(buffer->HasSkinningInfos(), c.iWeights >= 0) << int(c.iFormat);
        buffer->Release();
    }
    // A format outside 1 to 21 has no data, and locks on it fail.
    VB *unknown = Make(22, 5);
    // With a stride of 0, five vertices still take up no bytes, so there is nothing to lock.
    EXPECT_FALSE(unknown->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    unknown->Release();
}

TEST_F(VertexBufferTest, UncompressedRecordsRoundTripByteForByte)
{
    // Formats 1 and 9 are written compressed whenever their coordinates fit
    // the 16-bit grid, which sound coordinates always do (test below).
    for (uint8_t format = 2; format <= 21; ++format) {
        if (format == 9)
            continue;
        VB *buffer = Make(format, 3);
        ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
        unsigned char *bytes = buffer->GetLockedData(0);
        // The pattern depends on the format, so data left over from the previous format cannot
        // pass as this one's. Many of the words are not sensible floats, which is why the test
        // compares bytes and not values.
        for (uint32_t i = 0; i < buffer->GetBufferSize(); ++i)
            bytes[i] = uint8_t(i * 7 + format);
        buffer->Unlock();
        std::vector<unsigned char> const before = Bytes(buffer);
        uint32_t size = 0;
        VB *loaded = RoundTrip(buffer, &size);
        // A marker of 4 bytes, version 1, count 4, stride 1, format 1 and flag 1 make 12 bytes
        // ahead of the raw vertices. Three vertices of format 4 thus give 12 + 48 = 60.
        EXPECT_EQ(size, 4u + 1 + 4 + 1 + 1 + 1 + before.size()) << int(format);
        EXPECT_EQ(loaded->GetVertexFormat(), format);
        EXPECT_EQ(loaded->GetVertexSize(), buffer->GetVertexSize());
        EXPECT_EQ(loaded->GetVertexCount(), 3u);
        EXPECT_EQ(loaded->GetUsableVertexCount(), 3u);
        EXPECT_EQ(Bytes(loaded), before) << int(format);
        loaded->Release();
        buffer->Release();
    }
}

TEST_F(VertexBufferTest, CompressedRecordsKeepPositionsAndQuantiseNormals)
{
    for (uint8_t format : {uint8_t(1), uint8_t(9)}) {
        VB *buffer = Make(format, 7);
        FillMesh(buffer);
        uint32_t size = 0;
        VB *loaded = RoundTrip(buffer, &size);
        uint32_t const sets = format == 9 ? 2 : 1;
        // After the 12 header bytes come four floats per coordinate set, its minimum and range. A
        // vertex then takes 12 bytes of position, 6 of normal and 4 per set. Format 1 gives 12 +
        // 16 + 7 * 22 = 182 bytes, against 236 uncompressed, so the size tells which form was
        // written.
        EXPECT_EQ(size, 11u + 1 + 16 * sets + 7 * (12 + 6 + 4 * sets)) << "the compressed form was written";
        ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
        ASSERT_TRUE(loaded->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
        for (uint32_t i = 0; i < 7; ++i) {
            // Positions stay full floats in this form and must be identical, while normals may be
            // off by one step of a signed 16-bit value.
            EXPECT_EQ(loaded->GetPosition(i).x, buffer->GetPosition(i).x);
            EXPECT_EQ(loaded->GetPosition(i).y, buffer->GetPosition(i).y);
            EXPECT_TRUE(loaded->GetNormal(i).IsEqualTo(buffer->GetNormal(i), 1.0f / 32767.0f)) << i;
            for (uint32_t s = 0; s < sets; ++s) {
                // With a range of 1, one step of the grid is 1 / 65535, about 1.5e-5. The
                // tolerance is below that, so the writer has to round to the nearest step.
                EXPECT_NEAR(loaded->GetTexCoord(i, s).x, buffer->GetTexCoord(i, s).x, 1e-5f);
                EXPECT_NEAR(loaded->GetTexCoord(i, s).y, buffer->GetTexCoord(i, s).y, 1e-5f);
            }
        }
        loaded->Unlock();
        buffer->Unlock();
        loaded->Release();
        buffer->Release();
    }

    // Coordinates that are all equal compress with ranges of 0 and come
    // back exactly.
    VB *flat = Make(9, 3);
    // Supplies positions and normals; the coordinates are overwritten below with one value per
    // axis.
    FillMesh(flat);
    ASSERT_TRUE(flat->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    for (uint32_t i = 0; i < 3; ++i) {
        flat->SetTexCoord(i, 0, 0.3f, 0.7f);
        flat->SetTexCoord(i, 1, -1.1f, 5.0f);
    }
    flat->Unlock();
    uint32_t size = 0;
    VB *loaded = RoundTrip(flat, &size);
    EXPECT_EQ(size, 11u + 1 + 32 + 3 * 26);
    ASSERT_TRUE(loaded->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    // With a range of 0 the stored minimum alone carries the value, so exact equality is expected
    // even though 0.3 has no exact binary form.
    EXPECT_EQ(loaded->GetTexCoord(2, 0).x, 0.3f);
    EXPECT_EQ(loaded->GetTexCoord(2, 1).y, 5.0f);
    loaded->Unlock();
    loaded->Release();
    flat->Release();
}

TEST_F(VertexBufferTest, OlderRecordsAreRead)
{
    // No version: the count comes first, and a stride of 4 means colours
    // whatever the format byte says.
    std::string path = Save("old.bin", [](File &f) {
        // The stream writes each value in the size of its type, so the casts and suffixes shape
        // the record: 4 bytes of count, 1 of stride, 1 of format. A count in first place, where
        // later records have -1, marks the old form.
        f << 2u << uint8_t(4) << uint8_t(9);
        for (uint8_t b = 1; b <= 8; ++b)
            f << b;
    });
    VB *colours = Read(path);
    // The format byte said 9, whose stride is 40. The stride of 4 wins, and the two vertices use
    // up the 8 bytes.
    EXPECT_EQ(colours->GetVertexFormat(), VB::kFormatC);
    EXPECT_EQ(Bytes(colours), (std::vector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8}));
    colours->Release();

    // Version 1 has no flag byte: the raw vertices follow at once.
    path = Save("v1.bin",
                [](File &f) { f << -1 << uint8_t(1) << 1u << uint8_t(8) << uint8_t(7) << 0.25f << 0.5f; });
    // One vertex of format 7 is just two floats. If a flag byte were expected here, the first
    // float would be read one byte too late.
    VB *v1 = Read(path);
    ASSERT_TRUE(v1->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_EQ(v1->GetTexCoord(0, 0).x, 0.25f);
    EXPECT_EQ(v1->GetTexCoord(0, 0).y, 0.5f);
    v1->Unlock();
    v1->Release();

    // Version 2 quantises positions between a minimum and a range.
    path = Save("v2.bin", [](File &f) {
        // Marker, version 2, one vertex, stride 32, format 1 and a flag of 1, which announces the
        // compressed form. The stride describes the vertex in memory, not the shorter one in the
        // file.
        f << -1 << uint8_t(2) << 1u << uint8_t(32) << uint8_t(1) << uint8_t(1);
        f << 10.0f << 20.0f << 30.0f << 2.0f << 4.0f << 8.0f; // position minimum, range
        f << 0.0f << 0.0f << 1.0f << 2.0f;                    // set 0 minimum, range
        // 65535 stands for the minimum plus the whole range and 0 for the minimum. So x is 10 + 2
        // = 12, y is 20, and z is 30 + 8 * 32768 / 65535, a little over 34, which explains the
        // tolerance used for it.
        f << uint16_t(65535) << uint16_t(0) << uint16_t(32768);
        // Normals are signed: 32767 reads back as 1.
        f << short(0) << short(32767) << short(0);
        // The second coordinate is at the top of its range, 0 + 2 = 2.
        f << uint16_t(65535) << uint16_t(65535);
    });
    VB *v2 = Read(path);
    ASSERT_TRUE(v2->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_FLOAT_EQ(v2->GetPosition(0).x, 12.0f);
    EXPECT_FLOAT_EQ(v2->GetPosition(0).y, 20.0f);
    EXPECT_NEAR(v2->GetPosition(0).z, 34.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v2->GetNormal(0).y, 1.0f);
    EXPECT_FLOAT_EQ(v2->GetTexCoord(0, 0).y, 2.0f);
    v2->Unlock();
    v2->Release();
}

TEST_F(VertexBufferTest, LyingRecordsAreRefusedWithAWarning)
{
    struct Case
    {
        char const *sName;
        // Writes the whole record, header included, so a row can cut it off at any point.
        std::function<void(File &)> fWrite;
        char const *sWarning;
    };
    // The huge count times 32 is 2^33 bytes, which would wrap to 0 in 32 bits, so the size check
    // needs wider arithmetic. The row for format none starts with 1 instead of -1 and is thus an
    // unversioned record: one vertex, stride 3, format 0 and three data bytes. Its length fits,
    // leaving the layout as the reason to refuse.
    Case const cases[] = {
        {"stride shorter than the format's",
         [](File &f) {
             // Format 1 needs 32 bytes per vertex. The 32 bytes that follow do match two vertices
             // of 16, so only the stride is at fault.
             f << -1 << uint8_t(3) << 2u << uint8_t(16) << uint8_t(1) << uint8_t(0);
             for (int i = 0; i < 32; ++i)
                 f << uint8_t(0);
         },
         "wrong vertex size"},
        {"a count no file can hold",
         [](File &f) { f << -1 << uint8_t(3) << 0x10000000u << uint8_t(32) << uint8_t(1) << uint8_t(0); },
         "longer than the file"},
        {"vertices cut short",
         [](File &f) {
             // Three vertices of 16 bytes are announced, 48 in all, but only 20 follow.
             f << -1 << uint8_t(3) << 3u << uint8_t(16) << uint8_t(5) << uint8_t(0);
             for (int i = 0; i < 20; ++i)
                 f << uint8_t(1);
         },
         "damaged"},
        {"header cut short", [](File &f) { f << -1 << uint8_t(3); }, "read past the end"},
        // A layout with no component inside the vertex: its position would
        // be read from before the buffer.
        {"the format none",
         [](File &f) { f << 1 << uint8_t(3) << uint8_t(0) << uint8_t(0) << uint8_t(0) << uint8_t(0); },
         "wrong vertex size or format"},
        {"an unknown format",
         [](File &f) {
             // The 64 bytes of data agree with the stride, so the refusal must come from the
             // format number.
             f << -1 << uint8_t(3) << 1u << uint8_t(64) << uint8_t(22) << uint8_t(0);
             for (int i = 0; i < 64; ++i)
                 f << uint8_t(0);
         },
         "wrong vertex size or format"},
    };
    for (Case const &c : cases) {
        Lines().clear();
        std::string const path = Save("bad.bin", c.fWrite);
        // Taken after the record is written and before it is read, so the difference below belongs
        // to the loading.
        uint32_t const allocated = Memory::GetAllocSize();
        VB *buffer = Read(path, nullptr, false);
        EXPECT_TRUE(Logged('W', c.sWarning)) << c.sName;
        EXPECT_EQ(buffer->GetVertexCount(), 0u) << c.sName;
        EXPECT_FALSE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone)) << c.sName;
        // Leaves room for the buffer object and small change. A loader that reserved memory for
        // the announced count before checking it would go far beyond.
        EXPECT_LE(Memory::GetAllocSize(), allocated + 4096) << c.sName;
        buffer->Release();
    }
}

TEST_F(VertexBufferTest, UnlockUploadsExactlyTheLockedRange)
{
    // Device totals may already include other objects, so later checks compare against these
    // starting values.
    uint32_t const count = Memory::GetDeviceAllocCount();
    uint32_t const size = Memory::GetDeviceAllocSize();
    VB *buffer = Make(1, 10);
    ASSERT_EQ(RecordingHardware::aCreations.size(), 1u);
    EXPECT_EQ(RecordingHardware::aCreations[0].iElementSize, 32u);
    EXPECT_EQ(RecordingHardware::aCreations[0].iSize, 320u);
    // True for a buffer that has a device object. The next test sees false both for system memory
    // and under the null back end.
    EXPECT_TRUE(buffer->IsSoftware());
    EXPECT_EQ(Memory::GetDeviceAllocCount(), count + 1);
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size + 320);

    // Two vertices starting at the third index: 3 * 32 = 96 is the byte offset and 2 * 32 = 64 the
    // size of the upload.
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 3, 2, VB::kLockOptionDiscard));
    // Indices count from the start of the locked range, so 0 is vertex 3 of the buffer here.
    buffer->SetPosition(0, 1.0f, 2.0f, 3.0f);
    buffer->SetTexCoord(1, 0, 0.5f, 0.25f);
    // Copied before Unlock, while the pointer is valid. Index 2 is one past the locked range and
    // serves only as its end.
    std::vector<unsigned char> const locked(buffer->GetLockedData(0), buffer->GetLockedData(2));
    buffer->Unlock();
    ASSERT_EQ(RecordingHardware::aUploads.size(), 1u);
    // Refers into the upload list, so it must not be used after a further upload, which may move
    // the entries.
    RecordingHardware::Upload const &upload = RecordingHardware::aUploads[0];
    EXPECT_EQ(upload.hHandle, buffer->GetDeviceObject());
    EXPECT_EQ(upload.iOffset, 96u);
    EXPECT_EQ(upload.iSize, 64u);
    EXPECT_EQ(upload.aBytes, locked);
    EXPECT_EQ(upload.iLockOption, VB::kLockOptionDiscard);

    // Reading uploads nothing; a count of 0 covers the whole buffer.
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_TRUE(buffer->IsLockedForReading());
    EXPECT_FALSE(buffer->IsLockedForWriting());
    buffer->Unlock();
    EXPECT_EQ(RecordingHardware::aUploads.size(), 1u);
    ASSERT_TRUE(buffer->Lock(VB::kLockReadWrite, 0, 0, VB::kLockOptionNone));
    buffer->Unlock();
    EXPECT_EQ(RecordingHardware::aUploads.back().iSize, 320u);

    // A new lock replaces the range; one past the data is refused.
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 1, VB::kLockOptionNone));
    // Locks again without an Unlock in between. Only the last range goes up: vertex 9 at 9 * 32 =
    // 288.
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 9, 1, VB::kLockOptionNone));
    buffer->Unlock();
    EXPECT_EQ(RecordingHardware::aUploads.back().iOffset, 288u);
    // 9 + 2 is 11, one more than the ten vertices.
    EXPECT_FALSE(buffer->Lock(VB::kLockWrite, 9, 2, VB::kLockOptionNone));

    // Growing keeps the vertices and counts the new size.
    ASSERT_TRUE(buffer->Resize(12));
    // The device total follows the new size, 12 * 32 = 384, and must not count the old 320 bytes
    // as well.
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size + 384);
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 3, 1, VB::kLockOptionNone));
    // Vertex 3 was given z = 3 before the resize and is now index 0 of a one-vertex lock.
    EXPECT_EQ(buffer->GetPosition(0).z, 3.0f);
    buffer->Unlock();
    buffer->Release();
    // Release has to give back the device memory at its grown size for both totals to return to
    // the start.
    EXPECT_EQ(Memory::GetDeviceAllocCount(), count);
    EXPECT_EQ(Memory::GetDeviceAllocSize(), size);
    EXPECT_EQ(RecordingHardware::aCalls.back(), "DestroyVB");
}

TEST_F(VertexBufferTest, SystemMemoryBuffersGetADeviceObjectWhenTheirUsageChanges)
{
    VB *buffer = Make(3, 4, VB::kUsageSystemMemory);
    EXPECT_FALSE(buffer->IsSoftware());
    EXPECT_TRUE(RecordingHardware::aCreations.empty());
    // Changing the usage creates the device object and fills it at once with the four vertices of
    // 4 bytes, without a lock by the caller.
    ASSERT_TRUE(buffer->ChangeUsage(VB::kUsageDynamic));
    EXPECT_TRUE(buffer->IsSoftware());
    ASSERT_EQ(RecordingHardware::aUploads.size(), 1u) << "the new object is filled";
    EXPECT_EQ(RecordingHardware::aUploads[0].iSize, 16u);

    // Under the null back end there is no device object, and nothing fails.
    RecordingHardware::Uninstall(GFXDevice::kDriverOpenGL);
    VB *plain = Make(3, 4);
    EXPECT_FALSE(plain->IsSoftware());
    ASSERT_TRUE(plain->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    plain->Unlock();
    plain->Release();
    // Comes before the release of the first buffer, whose device object was made through this
    // hardware.
    RecordingHardware::Install(GFXDevice::kDriverOpenGL);
    buffer->Release();
}

TEST_F(VertexBufferTest, EmptyBuffersWarnAndRefuseLocks)
{
    VB *buffer = nullptr;
    ASSERT_TRUE(VB::CreateEmpty(&buffer));
    EXPECT_FALSE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_TRUE(Logged('W', "Locking an empty vertex buffer"));
    // Not opened on purpose: Save must fail at the lock, before it would write anything.
    File file;
    EXPECT_FALSE(buffer->Save(file));
    EXPECT_TRUE(Logged('W', "Could not lock vertex buffer data while attempting to save it"));
    buffer->Release();

    VB *sized = Make(1, 4);
    // Shrinking to nothing counts as a success. The format survives, as the later growth uses its
    // layout again.
    ASSERT_TRUE(sized->Resize(0));
    EXPECT_EQ(sized->GetVertexCount(), 0u);
    EXPECT_FALSE(sized->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));

    // Growing an emptied buffer gives zeroed vertices; a size beyond 32 bits
    // is refused with the out-of-memory line and leaves them as they were.
    ASSERT_TRUE(sized->Resize(3));
    ASSERT_EQ(sized->GetVertexCount(), 3u);
    ASSERT_TRUE(sized->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(sized->GetPosition(i), Vector3(0.0f, 0.0f, 0.0f));
    sized->SetPosition(2, 1.0f, 2.0f, 3.0f);
    sized->Unlock();
    // The count times 32 bytes does not fit in 32 bits. The buffer must notice this before
    // touching its present data, which the checks below confirm.
    EXPECT_FALSE(sized->Resize(0xFFFFFFFFu));
    EXPECT_TRUE(Logged('E', "Not enough memory to allocate vertex buffer data"));
    ASSERT_EQ(sized->GetVertexCount(), 3u);
    ASSERT_TRUE(sized->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_EQ(sized->GetPosition(2), Vector3(1.0f, 2.0f, 3.0f));
    sized->Unlock();
    sized->Release();
}

TEST_F(VertexBufferTest, SkinningWeightsAreSortedCutAndRenormalised)
{
    struct Case
    {
        // The largest number of weights a vertex may keep.
        uint32_t iLimit;
        uint8_t aWeights[4];
        uint8_t aIndices[4];
        uint8_t aExpectedWeights[4];
        uint8_t aExpectedIndices[4];
        // The expected maximum equals the number of weights above 0 that remain.
        uint8_t iMaxWeights;
    };
    // In the first row 200 and 45 are kept. They are 10 short of 255, and each gets half: 205 and
    // 50. Three times 100 is 45 too much, so each loses 15. With a limit of 4 the last row is only
    // sorted, and equal weights keep their order. A weight of 0 also has its index cleared.
    Case const cases[] = {
        {2, {10, 200, 0, 45}, {1, 2, 3, 4}, {205, 50, 0, 0}, {2, 4, 0, 0}, 2},
        {3, {100, 100, 100, 0}, {7, 8, 9, 1}, {85, 85, 85, 0}, {7, 8, 9, 0}, 3},
        {4, {0, 0, 0, 0}, {5, 6, 7, 8}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {1, {60, 0, 0, 0}, {3, 0, 0, 0}, {255, 0, 0, 0}, {3, 0, 0, 0}, 1},
        {4, {1, 3, 3, 2}, {1, 2, 3, 4}, {3, 3, 2, 1}, {2, 3, 4, 1}, 4},
    };
    for (Case const &c : cases) {
        VB *buffer = Make(2, 1);
        ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
        for (uint32_t k = 0; k < 4; ++k) {
            // Format 2 has its weights at byte 32 and its matrix indices at byte 36, written here
            // directly.
            buffer->GetLockedData(0)[32 + k] = c.aWeights[k];
            buffer->GetLockedData(0)[36 + k] = c.aIndices[k];
        }
        buffer->Unlock();
        buffer->OptimizeSkinningData(c.iLimit);
        ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
        for (uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(buffer->GetSkinningWeight(0, k), c.aExpectedWeights[k]) << c.iLimit << " " << k;
            EXPECT_EQ(buffer->GetSkinningMatrixIndex(0, k), c.aExpectedIndices[k]) << c.iLimit << " " << k;
        }
        buffer->Unlock();
        EXPECT_EQ(buffer->GetSkinningMaxWeights(), c.iMaxWeights);
        buffer->Release();
    }
    VB *buffer = Make(2, 1);
    buffer->SetSkinningMaxWeights(7);
    // Four weights is all a vertex can hold, so larger requests are cut to that.
    EXPECT_EQ(buffer->GetSkinningMaxWeights(), 4u);

    // A loaded buffer keeps no more weights than the limit allows.
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    // The three weights add up to 255, and the fourth is left untouched.
    buffer->SetSkinningWeight0(0, 100);
    buffer->SetSkinningWeight1(0, 90);
    buffer->SetSkinningWeight2(0, 65);
    buffer->Unlock();
    // The limit is static and applies to all buffers. It is restored right after the round trip,
    // before any check can end the test and leave it at 1 for others.
    VB::SetSkinningMaxWeightsLimit(1);
    VB *loaded = RoundTrip(buffer);
    VB::SetSkinningMaxWeightsLimit(4);
    EXPECT_EQ(loaded->GetSkinningMaxWeights(), 1u);
    ASSERT_TRUE(loaded->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    // The single weight that is kept has to carry the full 255.
    EXPECT_EQ(loaded->GetSkinningWeight0(0), 255u);
    EXPECT_EQ(loaded->GetSkinningWeight1(0), 0u);
    loaded->Unlock();
    loaded->Release();
    buffer->Release();
}

TEST_F(VertexBufferTest, VerticesCompareByFormat)
{
    struct Case
    {
        uint8_t iFormat;
        bool bEqual;
    };
    // Formats 4, 8 and 15 expect false even for vertices 0 and 1, which are as close together as
    // in the other rows.
    Case const cases[] = {{1, true},  {2, true},  {3, true},  {5, true},  {6, true},
                          {7, true},  {9, true},  {10, true}, {16, true}, {17, true},
                          {19, true}, {4, false}, {8, false}, {15, false}};
    for (Case const &c : cases) {
        VB *buffer = Make(c.iFormat, 3);
        ASSERT_TRUE(buffer->Lock(VB::kLockReadWrite, 0, 0, VB::kLockOptionNone));
        if (buffer->HasPositionInfos()) {
            // Vertex 1 is off by 0.00005 and still counts as equal, while vertex 2 is off by
            // 0.0002 and does not, so the tolerance lies between the two.
            buffer->SetPosition(0, 1.0f, 2.0f, 3.0f);
            buffer->SetPosition(1, 1.00005f, 2.0f, 3.0f);
            buffer->SetPosition(2, 1.0002f, 2.0f, 3.0f);
        }
        if (buffer->HasTexCoordInfos(0)) {
            // Coordinates get more room: a difference of 0.0005 is accepted and one of 0.1 is not.
            buffer->SetTexCoord(0, 0, 0.5f, 0.5f);
            buffer->SetTexCoord(1, 0, 0.5005f, 0.5f);
            buffer->SetTexCoord(2, 0, 0.5f, 0.6f);
        }
        // Where there is a position, vertex 2 differs already. The colour-only format needs a
        // difference of its own.
        if (buffer->HasColorInfos() && !buffer->HasPositionInfos())
            buffer->GetLockedData(2)[buffer->GetColorOffset()] = 1;
        if (buffer->HasSkinningInfos())
            buffer->SetSkinningWeight0(2, 9);
        EXPECT_EQ(buffer->Compare(0, 1), c.bEqual) << int(c.iFormat);
        EXPECT_FALSE(buffer->Compare(0, 2)) << int(c.iFormat);
        buffer->Unlock();
        buffer->Release();
    }
}

TEST_F(VertexBufferTest, FormatChangesMoveTheComponents)
{
    VB *buffer = Make(1, 2);
    FillMesh(buffer);
    std::vector<unsigned char> const before = Bytes(buffer);
    EXPECT_FALSE(buffer->ChangeVertexFormat(VB::kFormatTCP)) << "format 1 only turns into 17";
    // The coordinates move from 24 to 0, the normal from 12 to 8 and the position from 0 to 20.
    // The stride stays 32.
    ASSERT_TRUE(buffer->ChangeVertexFormat(VB::kFormatTNP));
    EXPECT_EQ(buffer->GetPositionOffset(), 20);
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_EQ(buffer->GetPosition(1).x, -5.5f);
    EXPECT_EQ(buffer->GetTexCoord(1, 0).x, 0.25f);
    // Compares the 8 coordinate bytes of the first vertex at their new place with the old ones at
    // 24, so they must be moved and not recomputed.
    EXPECT_EQ(std::memcmp(buffer->GetLockedData(0), before.data() + 24, 8), 0);
    buffer->Unlock();
    EXPECT_FALSE(buffer->ChangeVertexFormat(VB::kFormatPNT)) << "and not back";
    buffer->Release();

    VB *six = Make(6, 1);
    // Format 6 has no normal, which the requested layout would need.
    EXPECT_FALSE(six->ChangeVertexFormat(VB::kFormatTNP));
    ASSERT_TRUE(six->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    six->SetPosition(0, 4.0f, 5.0f, 6.0f);
    // Four different bytes, so a colour whose order was changed by the move would be noticed.
    six->SetColorRGBA(0, GFXColor().SetR8G8B8A8(0x11223344));
    six->SetTexCoord(0, 0, 7.0f, 8.0f);
    six->Unlock();
    // Position, colour and coordinates move from 0, 12 and 16 to 12, 8 and 0. All three are
    // checked because the old and new places overlap.
    ASSERT_TRUE(six->ChangeVertexFormat(VB::kFormatTCP));
    ASSERT_TRUE(six->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_EQ(six->GetPosition(0).z, 6.0f);
    EXPECT_EQ(six->GetColorRGBA(0).GetR8G8B8A8(), 0x11223344u);
    EXPECT_EQ(six->GetTexCoord(0, 0).y, 8.0f);
    six->Unlock();
    six->Release();

    // Nine described as one keeps its stride and its second set.
    VB *nine = Make(9, 2);
    ASSERT_TRUE(nine->ChangeVertexFormat(VB::kFormatPNT));
    // Format 1 normally has a stride of 32. After such a change the stride cannot be worked out
    // from the format, so code must ask the buffer for it.
    EXPECT_EQ(nine->GetVertexSize(), 40u);
    EXPECT_FALSE(nine->HasTexCoordInfos(1));
    nine->Release();
}

TEST_F(VertexBufferTest, ColoursKeepTheirByteOrder)
{
    VB *buffer = Make(3, 1);
    ASSERT_TRUE(buffer->Lock(VB::kLockReadWrite, 0, 0, VB::kLockOptionNone));
    // Stays valid for the duration of the lock and shows what the setters write, byte by byte.
    unsigned char *c = buffer->GetLockedData(0);
    // The highest byte of the packed value is red and is stored first, whatever the byte order of
    // the processor.
    buffer->SetColorRGBA(0, GFXColor().SetR8G8B8A8(0x10203040));
    EXPECT_EQ(std::vector<unsigned char>(c, c + 4), (std::vector<unsigned char>{0x10, 0x20, 0x30, 0x40}));
    buffer->SetColorRGB(0, GFXColor().SetR8G8B8A8(0xAABBCCDD));
    EXPECT_EQ(c[3], 0x40) << "alpha kept";
    // Alpha is taken from the lowest byte of the packed value. The zeros above it must not reach
    // the colour bytes.
    buffer->SetColorA(0, GFXColor().SetR8G8B8A8(0x000000EE));
    EXPECT_EQ(c[3], 0xEE);
    // A value packed alpha-blue-green-red lands as red, green, blue, alpha.
    buffer->SetColorABGR(0, GFXColor().SetR8G8B8A8(0x44332211));
    EXPECT_EQ(std::vector<unsigned char>(c, c + 4), (std::vector<unsigned char>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(buffer->GetColorABGR(0), 0x44332211u);
    EXPECT_EQ(buffer->GetColorRGBA(0).GetR8G8B8A8(), 0x11223344u);
    buffer->Unlock();

    // Starts as true so that the first call has to write false, and the second has to write true
    // again.
    bool hasColor = true, hasAlpha = true;
    VB *blank = Make(5, 2);
    blank->AnalyzeColorValues(hasColor, hasAlpha);
    EXPECT_FALSE(hasColor);
    EXPECT_TRUE(hasAlpha) << "zero alpha is not opaque";
    buffer->AnalyzeColorValues(hasColor, hasAlpha);
    EXPECT_TRUE(hasColor);
    blank->Release();
    buffer->Release();
}

TEST_F(VertexBufferTest, FixedPointConversionTouchesOnlyFloatWords)
{
    VB *buffer = Make(6, 1);
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    buffer->SetPosition(0, 1.5f, -2.25f, 0.0f);
    buffer->SetColorRGBA(0, GFXColor().SetR8G8B8A8(0x01020304));
    buffer->SetTexCoord(0, 0, -0.5f, 3.0f);
    buffer->Unlock();
    // Called without a lock, it converts the whole buffer in place. From here on the stored words
    // are to be read with the fixed point getters.
    buffer->SetUseFixedPointValues(true);
    EXPECT_TRUE(buffer->UseFixedPointValues());
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    fixed32 p[3];
    buffer->GetPositionFixed(0, p);
    // The values are scaled by 65536: 1.5 becomes 98304, which is 0x18000, and -2.25 becomes
    // -0x24000.
    EXPECT_EQ(p[0].GetFixedValue(), 0x18000);
    EXPECT_EQ(p[1].GetFixedValue(), -0x24000);
    // The colour lies at byte 12, between position and coordinates. Converting it as if it were a
    // float would destroy it.
    EXPECT_EQ(buffer->GetColorRGBA(0).GetR8G8B8A8(), 0x01020304u);
    fixed32 uv[2];
    buffer->GetTexCoordFixed(0, 0, uv);
    EXPECT_EQ(uv[0].GetFixedValue(), -0x8000);
    buffer->Unlock();
    buffer->SetUseFixedPointValues(false);
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    // The chosen numbers are exact in 16.16, so converting back must return them without loss.
    EXPECT_EQ(buffer->GetPosition(0).y, -2.25f);
    EXPECT_EQ(buffer->GetTexCoord(0, 0).y, 3.0f);
    buffer->Unlock();
    buffer->Release();
}

// Values beyond the 16.16 range and NaN become 0 rather than whatever the
// processor makes of the conversion.
TEST_F(VertexBufferTest, FixedPointConversionOfHugeAndNaNValues)
{
    VB *buffer = Make(VB::kFormatPNT, 1);
    ASSERT_TRUE(buffer->Lock(VB::kLockWrite, 0, 0, VB::kLockOptionNone));
    buffer->SetPosition(0, std::numeric_limits<float>::quiet_NaN(), 1e30f, -2.5f);
    // 65536.5 is just outside the range. Unlike the infinity beside it, it does not become 0:
    // scaled it is 4295000064, and the low 32 bits that remain read as 0.5.
    buffer->SetTexCoord(0, 0, -std::numeric_limits<float>::infinity(), 65536.5f);
    buffer->Unlock();
    buffer->SetUseFixedPointValues(true);
    ASSERT_TRUE(buffer->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    fixed32 p[3];
    buffer->GetPositionFixed(0, p);
    EXPECT_EQ(p[0].GetFixedValue(), 0);
    EXPECT_EQ(p[1].GetFixedValue(), 0);
    EXPECT_EQ(p[2].GetFixedValue(), -0x28000);
    fixed32 uv[2];
    buffer->GetTexCoordFixed(0, 0, uv);
    EXPECT_EQ(uv[0].GetFixedValue(), 0);
    EXPECT_EQ(uv[1].GetFixedValue(), 0x8000); // the low 32 bits of 2^32 + 2^15
    buffer->Unlock();
    buffer->Release();
}

TEST_F(VertexBufferTest, RangesCopyAcrossFormatsAndThroughAMatrix)
{
    VB *source = Make(1, 3);
    FillMesh(source);
    VB *target = Make(15, 4);
    Matrix44 m;
    m.SetIdentity();
    m.SetTranslation(Vector3(10.0f, 0.0f, 0.0f));
    // Copies source vertices 1 and 2 to target vertices 2 and 3, shifting them by 10 along x. The
    // target format has an extra colour, so components must be copied by their offsets and not as
    // whole vertices.
    ASSERT_TRUE(target->CopyRange(source, 1, 2, 2, &m));
    ASSERT_TRUE(target->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    // Source vertex 1 lies at -5.5, so 4.5 is expected, a value floats hold exactly.
    EXPECT_EQ(target->GetPosition(2).x, 1.5f * 1 - 7.0f + 10.0f);
    EXPECT_EQ(target->GetTexCoord(3, 0).x, 0.5f);
    EXPECT_EQ(target->GetPosition(0).x, 0.0f) << "outside the range";
    target->Unlock();
    // Both a null source and a range of 2 + 5 vertices out of three are refused.
    EXPECT_FALSE(target->CopyRange(nullptr, 0, 0, 1, nullptr));
    EXPECT_FALSE(target->CopyRange(source, 2, 0, 5, nullptr)) << "past the source";

    VB *flipped = Make(1, 3);
    ASSERT_TRUE(flipped->CopyRange(source, 0, 0, 3, nullptr));
    // Equal formats and no matrix must give the same bytes.
    EXPECT_EQ(Bytes(flipped), Bytes(source));
    // A count of 0 takes each buffer whole: the shorter one decides how
    // many vertices go across.
    std::vector<unsigned char> const whole = Bytes(source);
    VB *shorter = Make(1, 2);
    ASSERT_TRUE(shorter->CopyRange(source, 0, 0, 0, nullptr));
    // Two thirds of the source's 96 bytes are 64, the two vertices that the shorter buffer can
    // hold.
    EXPECT_EQ(Bytes(shorter),
              std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    VB *longer = Make(1, 5);
    // Begins with the longer buffer's own bytes, so the comparison also proves that its last two
    // vertices are left alone.
    std::vector<unsigned char> expected = Bytes(longer);
    std::copy(whole.begin(), whole.end(), expected.begin());
    ASSERT_TRUE(longer->CopyRange(source, 0, 0, 0, nullptr));
    EXPECT_EQ(Bytes(longer), expected);
    shorter->Release();
    longer->Release();

    // The first flag is for x and the second for y. Vertex 1 had 0.25 and 0.75: x stays, and y
    // becomes 1 - 0.75 = 0.25.
    flipped->FlipTexCoords(false, true);
    ASSERT_TRUE(flipped->Lock(VB::kLockRead, 0, 0, VB::kLockOptionNone));
    EXPECT_EQ(flipped->GetTexCoord(1, 0).x, 0.25f);
    EXPECT_EQ(flipped->GetTexCoord(1, 0).y, 0.25f);
    flipped->Unlock();
    flipped->Release();
    target->Release();
    source->Release();
}
