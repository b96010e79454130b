/*
 * Checks a growable byte buffer by comparing what its writers store with bytes spelled out by
 * hand, then reading values back through the buffer's own cursor. The larger checks are tables: a
 * row pairs a lambda acting on a buffer with the outcome to expect, and the loop builds a fresh
 * buffer per row so that rows cannot affect one another. Plain readers are expected to advance the
 * cursor even when data runs out, while checked readers must leave it in place on failure. Forced
 * allocation failure is switched through Memory, not through one buffer, so a test that turns it
 * on must turn it off again before asserting.
 */
#include "kernel/CommandBuffer.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Tovarin::EngineCore::CommandBuffer;
using Tovarin::EngineCore::Memory;

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the written bytes from offset 0, whatever the read cursor says, and copies them, so the
// result stays valid when the buffer later grows.
Bytes Contents(CommandBuffer const &buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
}

// The address of a variable can differ from run to run, so the expected bytes are taken from the
// pointer's own memory representation instead of being spelled out in the table.
Bytes PointerBytes(void const *p)
{
    Bytes bytes(sizeof(p));
    memcpy(bytes.data(), &p, sizeof(p));
    return bytes;
}

// The first argument is taken by value and extended, which leaves the caller's vector unchanged;
// the writer test passes the same lead byte for each row.
Bytes Concat(Bytes a, Bytes const &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Only its address matters. Static storage lets the writer, the expected bytes and the reader,
// which are evaluated at different times, all refer to the same address.
int gMarker;

// Each writer appends its value's little-endian bytes, and the matching
// reader gives the value back and leaves the cursor at the end.
struct WriterCase
{
    char const *name;
    // Returns the writer's own success flag; the rows for fast writers return true themselves,
    // because they have no result to pass on.
    std::function<bool(CommandBuffer &)> write;
    // Holds the value's bytes alone, without the lead byte that the test writes in front of it.
    Bytes bytes;
    std::function<bool(CommandBuffer &)> readBack;
};

TEST(CommandBuffer, EveryWriterAppendsItsLittleEndianBytesAndReadsBack)
{
    // The values are chosen so that a wrong byte order or width shows. For example, -300 is 0xFED4
    // in sixteen bits and must be stored as D4 FE, and 0x1F0 does not fit in a byte, so F0 alone
    // remains.
    std::vector<WriterCase> const cases = {
        {"int8",
         [](CommandBuffer &b) { return b.Write_int8(-2); },
         {0xFE},
         [](CommandBuffer &b) { return b.Read_int8() == -2; }},
        {"uint8 keeps the low byte",
         [](CommandBuffer &b) { return b.Write_uint8(0x1F0); },
         {0xF0},
         [](CommandBuffer &b) { return b.Read_uint8() == 0xF0; }},
        {"int16",
         [](CommandBuffer &b) { return b.Write_int16(-300); },
         {0xD4, 0xFE},
         [](CommandBuffer &b) { return b.Read_int16() == -300; }},
        {"uint16",
         [](CommandBuffer &b) { return b.Write_uint16(0xBEEF); },
         {0xEF, 0xBE},
         [](CommandBuffer &b) { return b.Read_uint16() == 0xBEEF; }},
        {"int32",
         [](CommandBuffer &b) { return b.Write_int32(-2); },
         {0xFE, 0xFF, 0xFF, 0xFF},
         [](CommandBuffer &b) { return b.Read_int32() == -2; }},
        {"uint32",
         [](CommandBuffer &b) { return b.Write_uint32(0x12345678u); },
         {0x78, 0x56, 0x34, 0x12},
         [](CommandBuffer &b) { return b.Read_uint32() == 0x12345678u; }},
        {"float",
         [](CommandBuffer &b) { return b.Write_float(1.0f); },
         {0x00, 0x00, 0x80, 0x3F},
         [](CommandBuffer &b) { return b.Read_float() == 1.0f; }},
        {"pointer is pointer-sized", [](CommandBuffer &b) { return b.Write_pointer(&gMarker); },
         PointerBytes(&gMarker), [](CommandBuffer &b) { return b.Read_pointer() == &gMarker; }},
        {"string counts and stores its terminator",
         [](CommandBuffer &b) { return b.Write_string("ab"); },
         {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00},
         [](CommandBuffer &b) { return strcmp(b.Read_string(), "ab") == 0; }},
        {"empty string",
         [](CommandBuffer &b) { return b.Write_string(""); },
         {0x01, 0x00, 0x00, 0x00, 0x00},
         [](CommandBuffer &b) { return strcmp(b.Read_string(), "") == 0; }},
        {"null string is a zero length",
         [](CommandBuffer &b) { return b.Write_string(nullptr); },
         {0x00, 0x00, 0x00, 0x00},
         [](CommandBuffer &b) { return b.Read_string() == nullptr; }},
        {"fast int8",
         [](CommandBuffer &b) {
             b.FastWrite_int8(-1);
             return true;
         },
         {0xFF},
         [](CommandBuffer &b) { return b.Read_int8() == -1; }},
        {"fast uint8",
         [](CommandBuffer &b) {
             b.FastWrite_uint8(7);
             return true;
         },
         {0x07},
         [](CommandBuffer &b) { return b.Read_uint8() == 7; }},
        {"fast int16",
         [](CommandBuffer &b) {
             b.FastWrite_int16(-2);
             return true;
         },
         {0xFE, 0xFF},
         [](CommandBuffer &b) { return b.Read_int16() == -2; }},
        {"fast uint16",
         [](CommandBuffer &b) {
             b.FastWrite_uint16(0x0102);
             return true;
         },
         {0x02, 0x01},
         [](CommandBuffer &b) { return b.Read_uint16() == 0x0102; }},
        {"fast int32",
         [](CommandBuffer &b) {
             // 256 is 0x00000100, so the single set bit lands in the second byte and a reversed
             // order would put it in the third.
             b.FastWrite_int32(256);
             return true;
         },
         {0x00, 0x01, 0x00, 0x00},
         [](CommandBuffer &b) { return b.Read_int32() == 256; }},
        {"fast uint32",
         [](CommandBuffer &b) {
             b.FastWrite_uint32(0xA0B0C0D0u);
             return true;
         },
         {0xD0, 0xC0, 0xB0, 0xA0},
         [](CommandBuffer &b) { return b.Read_uint32() == 0xA0B0C0D0u; }},
        {"fast float",
         [](CommandBuffer &b) {
             // The bits of -2.0f are 0xC0000000: sign and exponent fall in the top byte, which is
             // stored last.
             b.FastWrite_float(-2.0f);
             return true;
         },
         {0x00, 0x00, 0x00, 0xC0},
         [](CommandBuffer &b) { return b.Read_float() == -2.0f; }},
        {"fast pointer",
         [](CommandBuffer &b) {
             b.FastWrite_pointer(&gMarker);
             return true;
         },
         PointerBytes(&gMarker), [](CommandBuffer &b) { return b.Read_pointer() == &gMarker; }},
    };
    // One byte in front puts each value at offset 1, so the writers are tested on an unaligned
    // position and must append after existing data instead of starting at 0.
    Bytes const lead = {0xAA};
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        CommandBuffer buffer;
        // The room is reserved up front so that the fast writers start with enough of it. The
        // longest row is a pointer after the lead byte, 9 bytes with 8-byte pointers.
        ASSERT_TRUE(buffer.Reserve(32));
        ASSERT_TRUE(buffer.Write_uint8(0xAA));
        ASSERT_TRUE(c.write(buffer));
        EXPECT_EQ(Contents(buffer), Concat(lead, c.bytes));
        // Consuming the lead byte brings the cursor to offset 1, where the value under test
        // begins; readBack depends on this.
        EXPECT_EQ(buffer.Read_uint8(), 0xAA);
        EXPECT_TRUE(c.readBack(buffer));
        // Catches a reader that returns the right value but consumes the wrong amount. For "ab"
        // both sides are 8: the lead byte, a four-byte length and three bytes of text.
        EXPECT_EQ(buffer.GetReadCursorPosition(), buffer.GetSize());
    }
}

struct PositionedCase
{
    char const *name;
    // Loaded before the write; its length decides whether the given offset lies inside, at or past
    // the end.
    Bytes initial;
    std::function<bool(CommandBuffer &)> write;
    // The larger of the initial size and the offset plus the bytes written. Writing two bytes at
    // offset 2 of a three-byte buffer gives 4; writing two at offset 1 of five leaves 5.
    uint32_t size;
    // Bytes expected from offset 0; a skipped byte is not compared.
    std::vector<int> expected;
};

TEST(CommandBuffer, PositionedWritesOverwriteOrGrow)
{
    // Lies outside 0 to 255, so it cannot be mistaken for a real byte. It marks the gap left by a
    // write past the end, whose content is not promised.
    constexpr int kAny = -1;
    // In "string inside" the length word 2, the letter and the terminator fill offsets 1 to 6, and
    // the nines at 7 and 8 must survive. The pointer row expects 9 bytes, so it assumes 8-byte
    // pointers.
    std::vector<PositionedCase> const cases = {
        {"at the size it appends",
         {},
         [](CommandBuffer &b) { return b.Write_uint32(0, 0x04030201u); },
         4,
         {1, 2, 3, 4}},
        {"inside it overwrites",
         {9, 9, 9, 9, 9},
         [](CommandBuffer &b) { return b.Write_int16(1, -2); },
         5,
         {9, 0xFE, 0xFF, 9, 9}},
        {"across the end it grows",
         {9, 9, 9},
         [](CommandBuffer &b) { return b.Write_uint16(2, 0x0201); },
         4,
         {9, 9, 1, 2}},
        {"past the end it grows and skips",
         {9, 9, 9, 9},
         [](CommandBuffer &b) { return b.Write_uint32(8, 0x04030201u); },
         12,
         {9, 9, 9, 9, kAny, kAny, kAny, kAny, 1, 2, 3, 4}},
        {"int8", {9, 9}, [](CommandBuffer &b) { return b.Write_int8(0, -1); }, 2, {0xFF, 9}},
        {"uint8", {9, 9}, [](CommandBuffer &b) { return b.Write_uint8(1, 0x105); }, 2, {9, 5}},
        {"int32",
         {},
         [](CommandBuffer &b) { return b.Write_int32(1, -1); },
         5,
         {kAny, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"float",
         {9, 9, 9, 9, 9},
         [](CommandBuffer &b) { return b.Write_float(0, 1.0f); },
         5,
         {0, 0, 0x80, 0x3F, 9}},
        {"pointer",
         {9},
         [](CommandBuffer &b) { return b.Write_pointer(1, nullptr); },
         9,
         {9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"string inside",
         {9, 9, 9, 9, 9, 9, 9, 9, 9},
         [](CommandBuffer &b) { return b.Write_string(1, "a"); },
         9,
         {9, 2, 0, 0, 0, 0x61, 0, 9, 9}},
        {"string past the end",
         {9},
         [](CommandBuffer &b) { return b.Write_string(2, "a"); },
         8,
         {9, kAny, 2, 0, 0, 0, 0x61, 0}},
        {"null string",
         {9, 9, 9, 9, 9},
         [](CommandBuffer &b) { return b.Write_string(1, nullptr); },
         5,
         {9, 0, 0, 0, 0}},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        CommandBuffer buffer;
        buffer.AddData(uint32_t(c.initial.size()), c.initial.data());
        ASSERT_TRUE(c.write(buffer));
        // Fatal on mismatch, because the loop below uses this size to index the buffer's data.
        ASSERT_EQ(buffer.GetSize(), c.size);
        // Guards the table itself: a row whose byte list is shorter than its size would be indexed
        // past its end.
        ASSERT_EQ(c.expected.size(), c.size);
        for (uint32_t i = 0; i < c.size; ++i) {
            if (c.expected[i] != kAny) {
                EXPECT_EQ(buffer.GetData()[i], c.expected[i]) << "byte " << i;
            }
        }
    }
}

TEST(CommandBuffer, WriterThatCannotGrowWritesNothing)
{
    CommandBuffer buffer;
    // The byte gives the buffer a size that must survive. The writes that follow would need 5, 9
    // and 11 bytes in total, so the test relies on the capacity after this one byte being less
    // than 5.
    ASSERT_TRUE(buffer.Write_uint8(1));
    Memory::FailAllocations(1000);
    // Results are kept in variables and checked after failure is switched off, so the test
    // framework does not have to report while allocations are refused.
    bool appended = buffer.Write_uint32(5);
    bool stringAppended = buffer.Write_string("abc");
    // Offset 3 lies past the single byte held, so a refused write must not leave the gap behind as
    // extra size either.
    bool placed = buffer.Write_string(3, "abc");
    Memory::FailAllocations(0);
    EXPECT_FALSE(appended);
    EXPECT_FALSE(stringAppended);
    EXPECT_FALSE(placed);
    EXPECT_EQ(buffer.GetSize(), 1u);
}

// Room made at the end keeps the bytes before it however often the buffer
// grows; room that cannot be made leaves the buffer as it was.
TEST(CommandBuffer, AppendedRoomKeepsEarlierBytesOrChangesNothing)
{
    CommandBuffer buffer;
    Bytes expected;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Cycles through 1 to 7 bytes, so requests meet the capacity limit at varying offsets. The
        // 3000 rounds add up to 11994 bytes: 428 full cycles of 28, then 1, 2, 3 and 4.
        uint32_t const n = 1 + i % 7;
        // The pointer is fetched anew in each round, since growing may move the storage and leave
        // an older pointer dangling.
        unsigned char *at = buffer.AppendRoom(n);
        ASSERT_NE(at, nullptr);
        for (uint32_t j = 0; j < n; ++j) {
            at[j] = static_cast<unsigned char>(i + j);
            expected.push_back(static_cast<unsigned char>(i + j));
        }
    }
    EXPECT_EQ(Contents(buffer), expected);

    // Added to the current 11994 bytes in 32 bits, this request would wrap around to 11993 and
    // seem to fit, so the size check has to withstand overflow.
    EXPECT_EQ(buffer.AppendRoom(UINT32_MAX), nullptr);
    Memory::FailAllocations(1000);
    // The buffer is not empty, so asking for its whole capacity again cannot fit and must lead to
    // an allocation, which is refused here.
    unsigned char *refused = buffer.AppendRoom(buffer.GetCapacity());
    Memory::FailAllocations(0);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(Contents(buffer), expected);
}

TEST(CommandBuffer, StringReadLeavesCursorPastItsTerminator)
{
    CommandBuffer buffer;
    buffer.Write_string("ab");
    char const *text = buffer.Read_string();
    // The text is not a copy: it points into the buffer just after the four-byte length, so it is
    // usable only while that storage stays in place.
    EXPECT_EQ(text, reinterpret_cast<char const *>(buffer.GetData(4)));
    EXPECT_EQ(buffer.GetReadCursorPosition(), 7u);
}

// Short names are copied in fixed-width pieces that overlap: every length
// from none to past sixteen bytes, after a one-byte field so that nothing is
// aligned, must store the length word, each character and the terminator,
// and nothing else.
TEST(CommandBuffer, StringsOfEveryLengthAreStoredByteForByte)
{
    std::string const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    // The bound is inclusive, so lengths run from 0 to the full 40 characters.
    for (size_t length = 0; length <= alphabet.size(); ++length) {
        std::string const text = alphabet.substr(0, length);
        CommandBuffer buffer;
        buffer.Write_uint8(0xEE);
        ASSERT_TRUE(buffer.Write_string(text.c_str()));
        // A following field shows where the string really ended: a byte too many or too few would
        // shift 0x77 or overwrite it.
        buffer.Write_uint8(0x77);
        // The stored length counts the terminator, so it is at most 41 here. It fits in the lowest
        // byte and the other three bytes of the length word stay zero.
        Bytes expected = {0xEE, uint8_t(length + 1), 0, 0, 0};
        expected.insert(expected.end(), text.begin(), text.end());
        expected.push_back(0);
        expected.push_back(0x77);
        EXPECT_EQ(Contents(buffer), expected) << "length " << length;
        buffer.Read_uint8();
        EXPECT_STREQ(buffer.Read_string(), text.c_str());
    }
}

TEST(CommandBuffer, CursorMovesAndStopsAtZero)
{
    CommandBuffer buffer;
    // The buffer is empty, so this also shows that the cursor may be moved beyond the written
    // bytes.
    buffer.IncReadCursorPosition(4);
    EXPECT_EQ(buffer.GetReadCursorPosition(), 4u);
    // 4 minus 10 in unsigned arithmetic would give 4294967290; the cursor has to stop at zero
    // instead.
    buffer.DecReadCursorPosition(10);
    EXPECT_EQ(buffer.GetReadCursorPosition(), 0u);
}

TEST(CommandBuffer, CopiesKeepBytesAndCursor)
{
    CommandBuffer buffer;
    buffer.Write_uint32(7);
    buffer.Write_uint32(8);
    buffer.Read_uint32();
    CommandBuffer copy(buffer);
    EXPECT_EQ(Contents(copy), Contents(buffer));
    // The value is 8 and not 7 because the copy continues at the original's cursor, offset 4. The
    // read moves the copy alone: the original, assigned from below, still has its cursor at 4.
    EXPECT_EQ(copy.Read_uint32(), 8u);
    CommandBuffer assigned;
    assigned = buffer;
    EXPECT_EQ(assigned.GetReadCursorPosition(), 4u);
}

// Plain readers never leave the written bytes: past the end they read from
// the start and keep advancing; a value straddling the end gets zeros.
TEST(CommandBuffer, PlainReadsPastTheEndStayInsideTheBuffer)
{
    CommandBuffer buffer;
    buffer.Write_uint16(0x0201);
    buffer.Write_uint8(3);
    // Places the cursor on the last of the bytes 01 02 03, so the next four-byte read finds one
    // real byte and fills the other three with zeros, giving 3.
    buffer.IncReadCursorPosition(2);
    EXPECT_EQ(buffer.Read_uint32(), 3u);
    EXPECT_EQ(buffer.GetReadCursorPosition(), 6u);
    // The cursor is now 6, past the three bytes, so the read takes the first two bytes of the
    // buffer and still advances by two.
    EXPECT_EQ(buffer.Read_uint16(), 0x0201);
    EXPECT_EQ(buffer.GetReadCursorPosition(), 8u);
    EXPECT_EQ(buffer.Read_uint32(), 0x030201u);
    EXPECT_EQ(buffer.GetReadCursorPosition(), 12u);

    CommandBuffer empty;
    EXPECT_EQ(empty.Read_uint32(), 0u);
    EXPECT_EQ(empty.Read_pointer(), nullptr);
    EXPECT_EQ(empty.Read_string(), nullptr);
    // A missing value still costs its full width. The string adds just four, because its length
    // word reads as zero and no text follows.
    EXPECT_EQ(empty.GetReadCursorPosition(), 4u + sizeof(void *) + 4u);

    // A length that runs past the end, or bytes without their terminator,
    // read as the empty text rather than as a pointer off the buffer.
    CommandBuffer lying;
    lying.Write_uint32(1000);
    lying.Write_uint8('x');
    EXPECT_STREQ(lying.Read_string(), "");
    // The claimed length is still added to the cursor: 4 for the length word plus 1000.
    EXPECT_EQ(lying.GetReadCursorPosition(), 1004u);
    CommandBuffer unterminated;
    unterminated.Write_uint32(2);
    unterminated.Write_uint16(0x6161);
    // Here the length does fit, but the last of the two counted bytes is 'a' and not zero, so the
    // text is refused.
    EXPECT_STREQ(unterminated.Read_string(), "");
}

// Protocol readers get every short or malformed value as a failure with the
// cursor where it was, so a frame can be dropped whole.
struct CheckedCase
{
    char const *name;
    Bytes bytes;
    std::function<bool(CommandBuffer &)> read;
    bool ok;
    // Equals the bytes consumed on success and 0 on failure. It also tells a refused read from one
    // that succeeded with a wrong value, as the latter would have moved the cursor.
    uint32_t cursorAfter;
};

TEST(CommandBuffer, CheckedReadsFailCleanlyOnShortOrMalformedData)
{
    auto u8 = [](CommandBuffer &b) {
        uint8_t v;
        return b.TryRead_uint8(v);
    };
    // The comparison comes after the && so that v, which is not initialised, is looked at only
    // once the read has succeeded.
    auto i8 = [](CommandBuffer &b) {
        int8_t v;
        return b.TryRead_int8(v) && v == -1;
    };
    auto i16 = [](CommandBuffer &b) {
        int16_t v;
        return b.TryRead_int16(v) && v == -1;
    };
    auto u16 = [](CommandBuffer &b) {
        uint16_t v;
        return b.TryRead_uint16(v) && v == 0x0201;
    };
    auto i32 = [](CommandBuffer &b) {
        int32_t v;
        return b.TryRead_int32(v) && v == 0x04030201;
    };
    auto u32 = [](CommandBuffer &b) {
        uint32_t v;
        return b.TryRead_uint32(v) && v == 0x04030201u;
    };
    auto f32 = [](CommandBuffer &b) {
        float v;
        return b.TryRead_float(v) && v == 1.0f;
    };
    // Starts from a text other than the expected one, so a reader that reports success without
    // setting the pointer does not pass.
    auto str = [](CommandBuffer &b) {
        char const *t = "x";
        return b.TryRead_string(t) && t != nullptr && strcmp(t, "ab") == 0;
    };
    // Starts non-null, so the null that is checked afterwards must have been stored by the reader.
    auto nullStr = [](CommandBuffer &b) {
        char const *t = "x";
        return b.TryRead_string(t) && t == nullptr;
    };
    // The length near 2^32 matters because 0xFFFFFFFF plus the four bytes of the length word wraps
    // to 3 in 32 bits, which would look as if it fitted in the five bytes present.
    std::vector<CheckedCase> const cases = {
        {"uint8 of nothing", {}, u8, false, 0},
        {"int8", {0xFF}, i8, true, 1},
        {"int16", {0xFF, 0xFF}, i16, true, 2},
        {"int16 of one byte", {0xFF}, i16, false, 0},
        {"uint16", {1, 2}, u16, true, 2},
        {"int32", {1, 2, 3, 4}, i32, true, 4},
        {"uint32", {1, 2, 3, 4, 5}, u32, true, 4},
        {"uint32 of three bytes", {1, 2, 3}, u32, false, 0},
        {"float", {0, 0, 0x80, 0x3F}, f32, true, 4},
        {"float of two bytes", {0, 0}, f32, false, 0},
        {"string", {3, 0, 0, 0, 'a', 'b', 0}, str, true, 7},
        {"null string", {0, 0, 0, 0}, nullStr, true, 4},
        {"string with a short length word", {3, 0}, str, false, 0},
        {"string longer than the rest", {4, 0, 0, 0, 'a', 'b', 0}, str, false, 0},
        {"string length near 2^32", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, str, false, 0},
        {"string without its terminator", {2, 0, 0, 0, 'a', 'b'}, str, false, 0},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.name);
        CommandBuffer buffer;
        buffer.AddData(uint32_t(c.bytes.size()), c.bytes.data());
        EXPECT_EQ(c.read(buffer), c.ok);
        EXPECT_EQ(buffer.GetReadCursorPosition(), c.cursorAfter);
    }

    // Past the end, even after the plain readers ran over it.
    CommandBuffer buffer;
    buffer.Write_uint32(1);
    buffer.Read_uint32();
    // The second read finds nothing left and moves the cursor to 8 while the size is 4. The
    // readable size must then be 0 and not the wrapped difference 4294967292.
    buffer.Read_uint32();
    uint32_t v;
    EXPECT_EQ(buffer.GetReadableSize(), 0u);
    EXPECT_FALSE(buffer.TryRead_uint32(v));
    EXPECT_EQ(buffer.GetReadCursorPosition(), 8u);
}

} // namespace
