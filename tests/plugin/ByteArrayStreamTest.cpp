/*
 * Checks a cursor that writes and reads numbers, texts and blocks in a byte buffer. Each test
 * wraps a small buffer, makes calls in sequence and compares the position, the bytes and the log
 * kept by the fixture. Writes and reads of numbers or blocks that do not fit leave the position
 * alone and log a warning, while reading a text shortens it to fit and logs nothing.
 */
#include "plugin/core/ByteArrayStream.h"
#include "KessumTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace ByteArrayStreamTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;

using KessumByteArrayStream = KessumTest;

constexpr char kWriteFailed[] = "W KM: ByteArrayStream: writing too much data";
// One test compares the entire log with this text, so it must be the full line, not a part of it.
constexpr char kReadFailed[] = "W KM: ByteArrayStream: reading beyond input data";

TEST_F(KessumByteArrayStream, WritesLittleEndianBytes)
{
    unsigned char buffer[16] = {};
    ByteArrayStream stream(buffer, sizeof(buffer));
    stream.WriteUInt8(0xab);
    stream.WriteUInt16(0x0102);
    stream.WriteFloat(1.0f); // 0x3f800000
    stream.WriteString("hi");
    unsigned char const block[] = {9, 8};
    stream.WriteBytes(2, block);
    // The sizes add up to 1 + 2 + 4 + 3 + 2 = 12: the text brings its terminator, the block has no
    // length in front, and nothing is aligned.
    unsigned char const expected[] = {0xab, 0x02, 0x01, 0x00, 0x00, 0x80, 0x3f, 'h', 'i', 0, 9, 8};
    EXPECT_EQ(stream.GetPosition(), sizeof(expected));
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumByteArrayStream, WritesThatDoNotFitAreRefusedWhole)
{
    struct Case
    {
        uint32_t size;  // capacity
        uint32_t start; // bytes written before
        int value;      // 0 uint8, 1 uint16, 2 float, 3 "abc", 4 block of 3
        uint32_t end;   // position after
        bool refused;
    };
    // Rows sit on both sides of the limit. With {4, 3, 1, 3, true}, three of four bytes are used
    // and a uint16 would end at 5, so the position stays 3. The text "abc" takes four bytes with
    // its terminator: it fits from 0 but not from 1.
    Case const cases[] = {
        {4, 2, 1, 4, false}, {4, 3, 1, 3, true}, {4, 4, 0, 4, true}, {4, 0, 2, 4, false}, {4, 1, 2, 1, true},
        {4, 0, 3, 4, false}, {4, 1, 3, 1, true}, {3, 1, 4, 1, true}, {3, 0, 4, 3, false},
    };
    for (Case const &c : cases) {
        // The log lasts for the whole test; without clearing it, a refused row would make the
        // accepted rows after it look refused.
        Engine().aLog.clear();
        // No value written below contains the byte 0xee, so any changed byte shows.
        std::vector<unsigned char> buffer(c.size, 0xee);
        ByteArrayStream stream(buffer.data(), c.size);
        for (uint32_t i = 0; i < c.start; ++i)
            stream.WriteUInt8(0x11);
        unsigned char const block[] = {1, 2, 3};
        switch (c.value) {
        case 0:
            stream.WriteUInt8(5);
            break;
        case 1:
            stream.WriteUInt16(5);
            break;
        case 2:
            stream.WriteFloat(5.0f);
            break;
        case 3:
            stream.WriteString("abc");
            break;
        default:
            stream.WriteBytes(3, block);
            break;
        }
        EXPECT_EQ(stream.GetPosition(), c.end) << c.size << " " << c.start << " " << c.value;
        EXPECT_EQ(KessumTest::Logged(kWriteFailed), c.refused) << c.size << " " << c.start << " " << c.value;
        // Checks from the old position to the end, which catches a value written in part, such as
        // one byte of a uint16.
        if (c.refused) {
            for (uint32_t i = c.start; i < c.size; ++i)
                EXPECT_EQ(buffer[i], 0xee) << "nothing of a refused value is written";
        }
    }
}

TEST_F(KessumByteArrayStream, ReadsPastTheEndGiveNeutralValues)
{
    unsigned char buffer[] = {0x02, 0x01, 0x00, 0x00, 0x80, 0x3f, 7};
    ByteArrayStream stream(buffer, sizeof(buffer));
    EXPECT_EQ(stream.ReadUInt16(), 0x0102);
    EXPECT_EQ(stream.ReadFloat(), 1.0f);
    EXPECT_TRUE(Log().empty());
    // One byte left.
    EXPECT_EQ(stream.ReadUInt16(), 0);
    EXPECT_EQ(stream.ReadFloat(), 0.0f);
    EXPECT_EQ(stream.ReadBytes(2), nullptr);
    // The three refused reads consumed nothing and logged one line each, so the single byte at 6
    // can still be read as a uint8 below.
    EXPECT_EQ(stream.GetPosition(), 6u);
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_TRUE(KessumTest::Logged(kReadFailed));
    EXPECT_EQ(stream.ReadUInt8(), 7);
    EXPECT_EQ(stream.ReadUInt8(), 0);
    EXPECT_EQ(stream.GetPosition(), 7u);
}

// One byte short of a float: the read must be refused at position 0, with exactly one warning.
TEST_F(KessumByteArrayStream, FloatWithThreeBytesLeft)
{
    unsigned char buffer[] = {1, 2, 3};
    ByteArrayStream stream(buffer, sizeof(buffer));
    EXPECT_EQ(stream.ReadFloat(), 0.0f);
    EXPECT_EQ(stream.GetPosition(), 0u);
    std::vector<std::string> const expected = {kReadFailed};
    EXPECT_EQ(Log(), expected);
}

TEST_F(KessumByteArrayStream, ReadsTextsInsideTheBuffer)
{
    unsigned char buffer[] = {'o', 'n', 'e', 0, 0, 'a', 'b'};
    ByteArrayStream stream(buffer, sizeof(buffer));
    char const *one = stream.ReadString();
    EXPECT_STREQ(one, "one");
    // The text is not copied: the pointer leads into the buffer, so it is good only as long as the
    // buffer is.
    EXPECT_EQ(one, reinterpret_cast<char const *>(buffer));
    EXPECT_EQ(stream.GetPosition(), 4u);
    // A lone terminator is an empty text and still moves the position by one.
    EXPECT_STREQ(stream.ReadString(), "");
    EXPECT_EQ(stream.GetPosition(), 5u);
    // No terminator in the last two bytes: the last byte becomes one.
    EXPECT_STREQ(stream.ReadString(), "a");
    EXPECT_EQ(stream.GetPosition(), 7u);
    // The 'b' was overwritten by the terminator, so reading changes the buffer, which must be
    // writable, and a text cut off this way loses its last character.
    EXPECT_EQ(buffer[6], 0);
    // Nothing left: the empty text, nothing touched.
    EXPECT_STREQ(stream.ReadString(), "");
    EXPECT_EQ(stream.GetPosition(), 7u);
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumByteArrayStream, ReadsBlocksInsideTheBuffer)
{
    unsigned char buffer[] = {1, 2, 3, 4};
    ByteArrayStream stream(buffer, sizeof(buffer));
    EXPECT_EQ(stream.ReadBytes(3), buffer);
    EXPECT_EQ(stream.ReadBytes(1), buffer + 3);
    // A read of zero bytes at the very end succeeds and gives the end pointer, unlike a refused
    // read, which gives null. It must not be dereferenced.
    EXPECT_EQ(stream.ReadBytes(0), buffer + 4);
}

TEST_F(KessumByteArrayStream, OwnedBuffersAreFreed)
{
    // The leak check of the sanitized build shows a buffer not freed.
    auto *owned = static_cast<unsigned char *>(malloc(8));
    // The third argument hands the block over to the stream, so the test does not free it.
    ByteArrayStream stream(owned, 8, true);
    stream.WriteUInt8(1);
    EXPECT_EQ(ByteArrayStream::kPayloadBufferSize, 4096u);
    // Without that argument the buffer stays the caller's, as with the local arrays in the other
    // tests.
    ByteArrayStream shared(ByteArrayStream::GetPayloadBuffer(), ByteArrayStream::kPayloadBufferSize);
    shared.WriteUInt16(7);
    EXPECT_EQ(shared.GetPosition(), 2u);
}

} // namespace ByteArrayStreamTests
