/*
 * Checks the ZLIB, LZMA and UCL decoders against streams from the real libraries, against damaged
 * copies and against streams built bit by bit. A table pairs each stream maker with its decoder,
 * so the general tests run over all formats, with LZMA entered once with and once without an end
 * marker. Decoding goes through a fixture helper that puts guard bytes around the output and uses
 * one variable for the room going in and the size coming out. The fixture also collects warnings,
 * because the decoders must stay silent while the refused compressors must speak up. The
 * compressing side and the ZLIB expansion bound have tests of their own.
 */
#include "files/Compressor.h"

#include "foundation/Log.h"

#include <gtest/gtest.h>

#include <lzma.h>
#include <ucl/ucl.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace CompressorTests {

using Tovarin::EngineCore::Compressor;
using Tovarin::EngineCore::Log;

namespace {

using Bytes = std::vector<unsigned char>;

// Streams made with the real compressors, as the pack writer makes them.

Bytes MakeZLIB(Bytes const &data)
{
    // The worst-case size for this input, so compress2 cannot run out of room. The call then
    // overwrites it with the real length, to which the vector is cut.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), data.size(), 9), Z_OK);
    out.resize(size);
    return out;
}

// The 5 property bytes, then the raw LZMA stream, with or without the end
// marker (the size then lives outside the stream, as packs keep it).
Bytes MakeLZMAStream(Bytes const &data, bool endMarker)
{
    lzma_options_lzma options;
    // This liblzma call returns true on failure, hence the inverted check.
    EXPECT_FALSE(lzma_lzma_preset(&options, 6));
    options.dict_size = 1u << 20;
    options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    // The extended LZMA1 filter is needed because its flags decide about the end marker. The
    // second entry terminates the filter list.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    // Data that does not compress grows a little, so the room is one and a half times the input
    // plus a reserve. That lets a single lzma_code call with LZMA_FINISH reach the end of the
    // stream.
    Bytes out(Compressor::kLZMAPropertiesSize + data.size() + data.size() / 2 + 1024);
    EXPECT_EQ(lzma_properties_encode(&filters[0], out.data()), LZMA_OK);
    lzma_stream stream = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_raw_encoder(&stream, filters), LZMA_OK);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data() + Compressor::kLZMAPropertiesSize;
    stream.avail_out = out.size() - Compressor::kLZMAPropertiesSize;
    EXPECT_EQ(lzma_code(&stream, LZMA_FINISH), LZMA_STREAM_END);
    // total_out counts only what the encoder wrote, which starts after the property bytes, so
    // their size is added back.
    out.resize(Compressor::kLZMAPropertiesSize + stream.total_out);
    lzma_end(&stream);
    return out;
}

Bytes MakeLZMA(Bytes const &data) { return MakeLZMAStream(data, true); }
Bytes MakeLZMAWithoutEndMarker(Bytes const &data) { return MakeLZMAStream(data, false); }

Bytes MakeUCL(Bytes const &data)
{
    // UCL has to be initialised before its other functions are used; repeating the call for each
    // stream does no harm.
    EXPECT_EQ(ucl_init(), UCL_E_OK);
    // Input that does not compress comes out slightly longer, so an eighth of its size and 256
    // bytes are added: 5000 bytes of noise get 5881.
    Bytes out(data.size() + data.size() / 8 + 256);
    ucl_uint size = static_cast<ucl_uint>(out.size());
    EXPECT_EQ(ucl_nrv2b_99_compress(data.data(), static_cast<ucl_uint>(data.size()), out.data(), &size,
                                    nullptr, 10, nullptr, nullptr),
              UCL_E_OK);
    out.resize(size);
    return out;
}

using Decoder = bool (*)(unsigned char const *, uint32_t, unsigned char *, uint32_t *);

// One row of the table the general tests loop over; decode must accept what make produces. The
// name only labels failures.
struct Format
{
    char const *name;
    Bytes (*make)(Bytes const &);
    Decoder decode;
};

Format const kFormats[] = {
    {"ZLIB", MakeZLIB, Compressor::DecompressZLIB},
    {"LZMA", MakeLZMA, Compressor::DecompressLZMA},
    {"LZMA", MakeLZMAWithoutEndMarker, Compressor::DecompressLZMA},
    {"UCL", MakeUCL, Compressor::DecompressUCL},
};

// Repeats one line and stops at exactly the asked size, even in mid-line. The repetition gives the
// compressors long matches to encode.
Bytes Text(size_t size)
{
    std::string const line = "Resources/Meshes/Tree.msh loaded with 1024 vertices and 12 materials\n";
    Bytes out;
    while (out.size() < size)
        out.push_back(static_cast<unsigned char>(line[out.size() % line.size()]));
    return out;
}

// The fixed seed yields the same bytes in every run, so a failure can be reproduced. Such data
// hardly compresses and makes the streams consist mostly of literals.
Bytes Noise(size_t size)
{
    std::mt19937 random(7);
    Bytes out(size);
    for (unsigned char &byte : out)
        byte = static_cast<unsigned char>(random());
    return out;
}

std::vector<std::string> gWarnings;
// Puts the category before the text, so a warning of category 0 is stored as "0:" and its message,
// the form the compression test compares with.
void OnWarning(int category, char const *text) { gWarnings.push_back(std::to_string(category) + ":" + text); }

class CompressorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gWarnings.clear();
        Log::SetWarningCallback(OnWarning);
    }
    void TearDown() override { Log::SetWarningCallback(nullptr); }

    // Decodes into a room of `expected` bytes with guards on both sides, so
    // that a write outside the room shows even without the sanitizers.
    static bool Decode(Decoder decode, Bytes const &stream, uint32_t expected, Bytes *out, uint32_t *produced)
    {
        constexpr size_t kGuard = 64;
        // For 100 expected bytes the room has 228, and the decoder is given the address of byte
        // 64. With nothing expected, the pointer is still valid.
        Bytes room(expected + 2 * kGuard, 0xA5);
        *produced = expected;
        bool const ok =
            decode(stream.data(), static_cast<uint32_t>(stream.size()), room.data() + kGuard, produced);
        for (size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(room[i], 0xA5) << "written before the room";
            EXPECT_EQ(room[kGuard + expected + i], 0xA5) << "written after the room";
        }
        // Copied after a failure too, so a test can look at partial output. This relies on the
        // decoder reporting no more than the room it was given.
        out->assign(room.begin() + kGuard, room.begin() + kGuard + *produced);
        return ok;
    }
};

TEST_F(CompressorTest, DecodesRealStreamsByteExact)
{
    struct Payload
    {
        char const *name;
        Bytes data;
    };
    // The payloads cover the smallest input, ordinary matches, data that hardly compresses, and a
    // run of 1 MiB that is nearly all one repeated match.
    Payload const payloads[] = {
        {"one byte", Bytes{42}},
        {"text", Text(100000)},
        {"noise", Noise(5000)},
        {"zeros", Bytes(1 << 20, 0)},
    };
    for (Format const &format : kFormats) {
        for (Payload const &payload : payloads) {
            SCOPED_TRACE(std::string(format.name) + " " + payload.name);
            Bytes const stream = format.make(payload.data);
            Bytes out;
            uint32_t produced = 0;
            EXPECT_TRUE(
                Decode(format.decode, stream, static_cast<uint32_t>(payload.data.size()), &out, &produced));
            EXPECT_EQ(produced, payload.data.size());
            EXPECT_TRUE(out == payload.data);
        }
    }
    EXPECT_TRUE(gWarnings.empty());
}

// Decoders log nothing: their callers report the failure with what the
// data was (the file thread's reads must not log at all).
TEST_F(CompressorTest, DamagedStreamsFailWithoutLogging)
{
    Bytes const data = Text(20000);
    struct Damage
    {
        char const *name;
        std::function<void(Bytes &stream, uint32_t &expected)> apply;
    };
    // Besides damage to the bytes, two rows change only the room, to 19999 and 20001 bytes for
    // 20000 of data: a decoder must fail unless the data fills the room exactly. The zeroed part
    // starts at byte 6, behind the zlib header and the LZMA properties, so it hits coded data and
    // not just a header check.
    Damage const damages[] = {
        {"truncated to half", [](Bytes &s, uint32_t &) { s.resize(s.size() / 2); }},
        {"last byte missing", [](Bytes &s, uint32_t &) { s.pop_back(); }},
        {"only one byte", [](Bytes &s, uint32_t &) { s.resize(1); }},
        {"empty", [](Bytes &s, uint32_t &) { s.clear(); }},
        {"data longer than the room", [](Bytes &, uint32_t &expected) { expected -= 1; }},
        {"data shorter than the room", [](Bytes &, uint32_t &expected) { expected += 1; }},
        {"zeroed middle",
         [](Bytes &s, uint32_t &) { std::fill(s.begin() + 6, s.begin() + s.size() / 2, 0); }},
        {"stream of 0xFF", [](Bytes &s, uint32_t &) { std::fill(s.begin(), s.end(), 0xFF); }},
    };
    for (Format const &format : kFormats) {
        for (Damage const &damage : damages) {
            SCOPED_TRACE(std::string(format.name) + ": " + damage.name);
            Bytes stream = format.make(data);
            uint32_t expected = static_cast<uint32_t>(data.size());
            damage.apply(stream, expected);
            gWarnings.clear();
            Bytes out;
            uint32_t produced = 0;
            EXPECT_FALSE(Decode(format.decode, stream, expected, &out, &produced));
            // Even a failed decode may not report more than the room, since Decode copies that
            // many bytes.
            EXPECT_LE(produced, expected);
            EXPECT_TRUE(gWarnings.empty());
        }
    }
}

TEST_F(CompressorTest, AnySingleByteDamageEndsCleanly)
{
    Bytes const data = Text(600);
    for (Format const &format : kFormats) {
        Bytes const stream = format.make(data);
        for (size_t at = 0; at < stream.size(); ++at) {
            // The masks flip the lowest bit, the highest bit and all eight bits of the byte.
            for (unsigned char flip : {0x01, 0x80, 0xFF}) {
                Bytes damaged = stream;
                damaged[at] ^= flip;
                Bytes out;
                uint32_t produced = 0;
                bool const ok =
                    Decode(format.decode, damaged, static_cast<uint32_t>(data.size()), &out, &produced);
                // Success is allowed, because not every format carries a checksum and some damage
                // still decodes. The content is therefore not compared, but a decoder that reports
                // success must have filled the whole room; the guards in Decode catch writes
                // outside it.
                if (ok) {
                    EXPECT_EQ(produced, data.size()) << format.name << " byte " << at;
                }
            }
        }
    }
}

TEST_F(CompressorTest, ZLIBRefusesBytesItCannotDecode)
{
    Bytes stream = MakeZLIB(Text(1000));
    stream[stream.size() - 1] ^= 1; // the Adler-32 of the data
    Bytes out;
    uint32_t produced = 0;
    EXPECT_FALSE(Decode(Compressor::DecompressZLIB, stream, 1000, &out, &produced));

    Bytes const raw = {0x4B, 0x4C, 0x4A, 0x06, 0x00}; // raw deflate of "abc", no zlib wrapper
    // A zlib stream has 8, for deflate, in the low four bits of its first byte; 0x4B has 11 there,
    // so the header is refused before any data is decoded.
    EXPECT_FALSE(Decode(Compressor::DecompressZLIB, raw, 3, &out, &produced));
}

TEST_F(CompressorTest, CompressesZLIBAtTheBestLevel)
{
    Bytes const data = Text(50000);
    Bytes packed(compressBound(data.size()));
    uint32_t packedSize = static_cast<uint32_t>(packed.size());
    ASSERT_TRUE(Compressor::CompressZLIB(data.data(), static_cast<uint32_t>(data.size()), packed.data(),
                                         &packedSize));
    ASSERT_GE(packedSize, 2u);
    // 0x78 stands for deflate with a 32 KiB window, and 0xDA carries the mark of the highest
    // compression level.
    EXPECT_EQ(packed[0], 0x78);
    EXPECT_EQ(packed[1], 0xDA);
    packed.resize(packedSize);
    // Equality with compress2 at level 9 also fixes the output byte for byte, so a change of level
    // or strategy shows here.
    EXPECT_TRUE(packed == MakeZLIB(data));

    Bytes out;
    uint32_t produced = 0;
    EXPECT_TRUE(
        Decode(Compressor::DecompressZLIB, packed, static_cast<uint32_t>(data.size()), &out, &produced));
    EXPECT_TRUE(out == data);

    // A thousand bytes of noise cannot fit into 100, so the call has to report failure.
    Bytes const noise = Noise(1000);
    Bytes tooSmall(100);
    uint32_t room = static_cast<uint32_t>(tooSmall.size());
    EXPECT_FALSE(Compressor::CompressZLIB(noise.data(), 1000, tooSmall.data(), &room));
}

// The bound on what a zlib block can unpack to: 1032 bytes a stored byte,
// which even the most compressible data stays within.
TEST_F(CompressorTest, ZLIBExpansionBound)
{
    // 11 stored bytes allow 11 * 1032 = 11352, so the next value, 11353, is the first one refused.
    EXPECT_TRUE(Compressor::CanZLIBUnpackTo(11, 11352));
    EXPECT_FALSE(Compressor::CanZLIBUnpackTo(11, 11353));
    EXPECT_FALSE(Compressor::CanZLIBUnpackTo(11, 32768ull * 32768 * 3));
    EXPECT_TRUE(Compressor::CanZLIBUnpackTo(0, 0));
    EXPECT_FALSE(Compressor::CanZLIBUnpackTo(0, 1));
    // The product is far beyond 32 bits, so this fails if the bound is multiplied in 32-bit
    // arithmetic.
    EXPECT_TRUE(Compressor::CanZLIBUnpackTo(0xFFFFFFFFu, 0xFFFFFFFFull * 1032));

    // Zeros come closest to the limit: 4194304 / 1032 is a little over 4064, so the real stream
    // must take at least 4065 bytes.
    Bytes const zeros(4u << 20, 0);
    Bytes packed(compressBound(zeros.size()));
    uint32_t packedSize = static_cast<uint32_t>(packed.size());
    ASSERT_TRUE(Compressor::CompressZLIB(zeros.data(), static_cast<uint32_t>(zeros.size()), packed.data(),
                                         &packedSize));
    EXPECT_TRUE(Compressor::CanZLIBUnpackTo(packedSize, zeros.size()));
}

TEST_F(CompressorTest, RefusesToCompressUCLAndLZMAEveryTime)
{
    Bytes const data = Text(100);
    Bytes out(1000);
    // The second round shows that the warning comes with every call and is not limited to the
    // first.
    for (int call = 0; call < 2; ++call) {
        uint32_t room = static_cast<uint32_t>(out.size());
        EXPECT_FALSE(Compressor::CompressUCL(data.data(), 100, out.data(), &room));
        room = static_cast<uint32_t>(out.size());
        EXPECT_FALSE(Compressor::CompressLZMA(data.data(), 100, out.data(), &room));
    }
    EXPECT_EQ(gWarnings,
              (std::vector<std::string>{"0:UCL compression not supported anymore, use ZLIB instead...",
                                        "0:LZMA compression not supported in this version...",
                                        "0:UCL compression not supported anymore, use ZLIB instead...",
                                        "0:LZMA compression not supported in this version..."}));
}

TEST_F(CompressorTest, LZMANeedsPropertiesAndAtLeastOneByte)
{
    Bytes const full = MakeLZMA(Text(100));
    Bytes out;
    uint32_t produced = 0;
    // Covers 0 to 4 bytes, each too short to hold the properties.
    for (size_t size = 0; size < Compressor::kLZMAPropertiesSize; ++size) {
        Bytes const shortSource(full.begin(), full.begin() + size);
        EXPECT_FALSE(Decode(Compressor::DecompressLZMA, shortSource, 100, &out, &produced)) << size;
    }

    // A stream of no data is refused even when the room is 0 and the sizes agree, and the produced
    // size must come back as 0.
    Bytes const empty = MakeLZMA(Bytes{});
    EXPECT_FALSE(Decode(Compressor::DecompressLZMA, empty, 0, &out, &produced));
    EXPECT_EQ(produced, 0u);
    EXPECT_FALSE(Decode(Compressor::DecompressLZMA, empty, 16, &out, &produced));
    EXPECT_EQ(produced, 0u);

    // Bytes 1 to 4 hold the dictionary size. The claim alone must not make decoding fail, as only
    // 100 bytes of output are ever needed.
    Bytes hugeDictionary = full;
    for (int i = 1; i < 5; ++i)
        hugeDictionary[i] = 0xFF; // a 4 GiB dictionary claim
    EXPECT_TRUE(Decode(Compressor::DecompressLZMA, hugeDictionary, 100, &out, &produced));
    EXPECT_TRUE(out == Text(100));

    // The byte packs the three settings as (pb * 5 + lp) * 9 + lc, which reaches 224 at most; 225
    // is the first invalid value.
    Bytes badProperties = full;
    badProperties[0] = 225; // lc/lp/pb beyond 9 * 5 * 5
    EXPECT_FALSE(Decode(Compressor::DecompressLZMA, badProperties, 100, &out, &produced));
}

// Writes NRV2B streams bit by bit, to reach cases a compressor never makes.
// Bits go most significant first into a byte that takes its place in the
// stream when its first bit is written, before the bytes that follow.
class NRV2BWriter
{
public:
    // After the literals a and b, aOut holds 0xC0, 0x61, 0x62: the first call opens the bit byte
    // at index 0, and the second adds its bit there, although 0x61 already follows.
    void Bit(int bit)
    {
        if (iBitsLeft == 0) {
            // Kept as an index because later push_backs may move the vector's storage.
            iBitByte = aOut.size();
            aOut.push_back(0);
            iBitsLeft = 8;
        }
        --iBitsLeft;
        aOut[iBitByte] |= static_cast<unsigned char>(bit << iBitsLeft);
    }
    void Byte(unsigned char byte) { aOut.push_back(byte); }
    // Gamma code of value >= 2: the bits after the leading one, each
    // followed by 0 when more come and 1 after the last.
    void Gamma(uint32_t value)
    {
        // For 5, binary 101, the bits written are 0, 0, 1, 1: the 0 with a sign that more follows,
        // then the 1 with the end sign. A value of 0 has no top bit to stop this search.
        int top = 31;
        while (!(value >> top))
            --top;
        for (int i = top - 1; i >= 0; --i) {
            Bit((value >> i) & 1);
            Bit(i == 0);
        }
    }
    void Literal(unsigned char byte)
    {
        Bit(1);
        Byte(byte);
    }
    // A match of a two-bit length code (1 to 3) at a distance.
    void Match(uint32_t distance, int lengthCode)
    {
        Bit(0);
        // Distance 0xD00 gives 0xCFF, so the code is 12 + 3 = 15 and the low byte 0xFF. The offset
        // of 3 keeps clear of code 2, which in NRV2B repeats the last distance.
        Gamma((distance - 1) / 256 + 3);
        Byte(static_cast<unsigned char>((distance - 1) & 0xFF));
        Bit(lengthCode >> 1);
        Bit(lengthCode & 1);
    }
    void End()
    {
        Bit(0);
        // Read back like a distance, 0x1000002 - 3 is 0xFFFFFF, and with the low byte 0xFF it
        // becomes 0xFFFFFFFF, the value that ends an NRV2B stream.
        Gamma(0x1000002);
        Byte(0xFF);
    }
    Bytes const &Get() const { return aOut; }

private:
    Bytes aOut;
    size_t iBitByte = 0;
    int iBitsLeft = 0;
};

TEST_F(CompressorTest, UCLMatchesBeyond0xD00CopyOneByteMore)
{
    struct Case
    {
        uint32_t distance;
        uint32_t copied;
    };
    // The same length code 1 copies two bytes up to distance 0xD00 and three beyond it, so the two
    // cases sit on either side of that limit.
    for (Case c : {Case{0xD00, 2}, Case{0xD01, 3}}) {
        NRV2BWriter writer;
        Bytes expected;
        for (uint32_t i = 0; i < c.distance; ++i) {
            // Neighbouring bytes differ by 7, so a copy from a distance that is off by one shows
            // in the comparison.
            unsigned char const byte = static_cast<unsigned char>(i * 7 + 1);
            writer.Literal(byte);
            expected.push_back(byte);
        }
        // The distance equals everything written so far, so the match copies from the very first
        // byte, as the loop below does for the expected data.
        writer.Match(c.distance, 1);
        writer.End();
        for (uint32_t i = 0; i < c.copied; ++i)
            expected.push_back(expected[i]);

        Bytes out;
        uint32_t produced = 0;
        EXPECT_TRUE(Decode(Compressor::DecompressUCL, writer.Get(), static_cast<uint32_t>(expected.size()),
                           &out, &produced))
            << std::hex << c.distance;
        EXPECT_TRUE(out == expected) << std::hex << c.distance;
    }
}

TEST_F(CompressorTest, UCLRefusesMatchesBeforeTheStart)
{
    NRV2BWriter writer;
    writer.Literal('a');
    writer.Literal('b');
    // Only two bytes exist, so distance 3 points one byte before the output. The room of 4 would
    // fit two literals and two copied bytes, which leaves the distance as the reason to fail.
    writer.Match(3, 1);
    writer.End();
    Bytes out;
    uint32_t produced = 0;
    EXPECT_FALSE(Decode(Compressor::DecompressUCL, writer.Get(), 4, &out, &produced));
    EXPECT_TRUE(gWarnings.empty());
}

TEST_F(CompressorTest, UCLFailsWhenTheEndMarkerComesBeforeTheLastByte)
{
    Bytes const data = Text(3000);
    Bytes stream = MakeUCL(data);
    // The end marker is now followed by one unread byte. The decoder has to report failure
    // although the output is complete, so a full produced size alone does not mean success.
    stream.push_back(0);
    Bytes out;
    uint32_t produced = 0;
    EXPECT_FALSE(
        Decode(Compressor::DecompressUCL, stream, static_cast<uint32_t>(data.size()), &out, &produced));
    EXPECT_EQ(produced, data.size());
    EXPECT_TRUE(out == data) << "all output is written before the trailing byte is seen";
}

} // namespace

}  // namespace CompressorTests
