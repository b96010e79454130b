/*
 * Checks a CRC-32 in its two forms, one for a block of given length and one for text ending in a
 * zero byte. The results are held against known check values and against a slow bit-by-bit
 * calculation written here. The seed is the checksum of the bytes that came before, which lets a
 * long input be processed in pieces. The fixture calls Init before each test, so no test depends
 * on another having done so.
 */
#include "foundation/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Tovarin::EngineCore::Crc32;

namespace {

class Crc32Test : public ::testing::Test
{
protected:
    void SetUp() override { Crc32::Init(); }
};

TEST_F(Crc32Test, MatchesTheStandardCheckValuesInBothForms)
{
    struct Case
    {
        char const *text;
        uint32_t crc;
    };
    Case const cases[] = {
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (Case const &c : cases) {
        uint32_t const bytes = Crc32::Compute(static_cast<unsigned>(strlen(c.text)), c.text, 0);
        EXPECT_EQ(Crc32::Compute(c.text, 0), bytes) << c.text;
        EXPECT_EQ(bytes, c.crc) << c.text;
    }
}

TEST_F(Crc32Test, StopsTheTextFormAtTheFirstZeroByte)
{
    char const bytes[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(Crc32::Compute(bytes, 0), Crc32::Compute(2, bytes, 0));
    // The block form goes by its length, so the zero byte and the 'c' after it change the result.
    EXPECT_NE(Crc32::Compute(4, bytes, 0), Crc32::Compute(2, bytes, 0));
}

TEST_F(Crc32Test, GivesTheSeedBackForNoBytes)
{
    for (uint32_t seed : {0u, 1u, 0xCBF43926u, 0xFFFFFFFFu}) {
        // The seed is inverted on the way in and again on the way out, so with no bytes between it
        // comes back unchanged. Null is accepted here in both forms.
        EXPECT_EQ(Crc32::Compute(0, "x", seed), seed);
        EXPECT_EQ(Crc32::Compute(0, nullptr, seed), seed);
        EXPECT_EQ(Crc32::Compute(static_cast<char const *>(nullptr), seed), seed);
        EXPECT_EQ(Crc32::Compute("", seed), seed);
    }
}

TEST_F(Crc32Test, ChainingPiecesWithTheSeedEqualsOnePass)
{
    EXPECT_EQ(Crc32::Compute("5678", Crc32::Compute("1234", 0)), Crc32::Compute("12345678", 0));

    std::string data;
    // 131 is odd, so the values run through all 256 bytes before they repeat. Zero is among them,
    // which is why the block form is used.
    for (int i = 0; i < 1000; ++i)
        data.push_back(static_cast<char>((i * 131 + 7) & 0xFF));
    uint32_t const whole = Crc32::Compute(static_cast<unsigned>(data.size()), data.data(), 0);
    // The splits 0 and data.size() leave one of the two pieces empty, so passing the seed through
    // is tested as well.
    for (size_t split : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{999}, data.size()}) {
        uint32_t const first = Crc32::Compute(static_cast<unsigned>(split), data.data(), 0);
        uint32_t const both =
            Crc32::Compute(static_cast<unsigned>(data.size() - split), data.data() + split, first);
        EXPECT_EQ(both, whole) << "split at " << split;
    }
}

TEST_F(Crc32Test, SeesEveryByteValue)
{
    // A one-byte input reaches exactly one table entry; a wrong entry shows
    // as a wrong checksum for that byte. Reference values from the
    // bit-by-bit definition.
    for (int value = 0; value < 256; ++value) {
        unsigned char const byte = static_cast<unsigned char>(value);
        // The low byte of this start value differs for each input byte, so the 256 inputs reach
        // 256 different entries; byte 0 reaches entry 255.
        uint32_t crc = 0xFFFFFFFFu ^ byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        EXPECT_EQ(Crc32::Compute(1, &byte, 0), ~crc) << value;
    }
}

// Reference: the checksum bit by bit, from its definition.
uint32_t Crc32TestBitwise(unsigned char const *data, size_t length, uint32_t seed)
{
    // Inverting the seed here and the result at the end matches Compute, so the two can be
    // compared for any seed.
    uint32_t crc = ~seed;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

TEST_F(Crc32Test, BlocksOfAnyStartAndLengthMatchTheDefinition)
{
    // Blocks are checked several bytes per step: the bytes before the first
    // aligned word, the words, and the bytes after them must all count, from
    // every start address and for lengths around the word and step sizes.
    std::string data;
    // The unsigned product wraps at 32 bits and its top byte is kept. 9000 bytes cover the largest
    // reach, offset 7 plus length 8191.
    for (int i = 0; i < 9000; ++i)
        data.push_back(static_cast<char>((i * 2654435761u) >> 24));
    auto const *bytes = reinterpret_cast<unsigned char const *>(data.data());
    size_t const lengths[] = {1,  2,  3,  4,  5,  7,  8,   9,   15,   16,   17,
                              31, 32, 33, 63, 64, 65, 255, 256, 1000, 4099, 8191};
    // Eight offsets in a row cover each position within an eight-byte word, wherever the string's
    // storage begins.
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length : lengths) {
            for (uint32_t seed : {0u, 0x12345678u}) {
                EXPECT_EQ(Crc32::Compute(static_cast<unsigned>(length), bytes + offset, seed),
                          Crc32TestBitwise(bytes + offset, length, seed))
                    << "offset " << offset << ", length " << length << ", seed " << seed;
            }
        }
    }
}

TEST_F(Crc32Test, InitAgainChangesNothing)
{
    uint32_t const before = Crc32::Compute("123456789", 0);
    // The fixture has already called Init once, so this second call must leave the results as they
    // are.
    Crc32::Init();
    EXPECT_EQ(Crc32::Compute("123456789", 0), before);
}

} // namespace
