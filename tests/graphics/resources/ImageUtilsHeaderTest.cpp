/*
 * Checks the ImageUtils readers that pull size and format out of TGA, DDS, JPEG and DDZ headers.
 * Small builders make the input in memory: TGA and DDS headers are written byte by byte at fixed
 * offsets, while JPEG data comes from a real libjpeg encode. The first three tests hand those
 * buffers straight to the readers, including truncated and corrupted ones. The last test writes
 * similar bytes into a temporary folder and reads them back by path, also checking which warnings
 * are recorded.
 */
#include "graphics/resources/ImageUtils.h"
#include "tests/files/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace ImageUtilsHeaderTests {

using namespace Tovarin::EngineCore;
using FileTestSupport::Bytes;
using FileTestSupport::TempFolder;
using FileTestSupport::WarningRecorder;

namespace {

// Stores the low 16 bits, low byte first, whatever the host byte order: 300 (0x012C) becomes 0x2C,
// 0x01. The buffer must already reach at + 1, since nothing is resized.
void PutLE16(Bytes &bytes, size_t at, uint32_t value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

void PutLE32(Bytes &bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// Builds just the 18-byte header with no pixels after it. Type 2 at offset 2 is uncompressed true
// colour; width, height and bit depth sit at 12, 14 and 16.
Bytes MakeTGAHeader(uint32_t width, uint32_t height, uint8_t depth)
{
    Bytes bytes(18, 0);
    bytes[2] = 2;
    PutLE16(bytes, 12, width);
    PutLE16(bytes, 14, height);
    bytes[16] = depth;
    return bytes;
}

// A DDS header: the magic and the 124-byte surface description.
Bytes MakeDDS(uint32_t width, uint32_t height, uint32_t mips, uint32_t pixelFlags, char const *fourCC,
              uint32_t bitCount, size_t size = 128)
{
    // The size may be cut to imitate a short file, but must stay at 92 or more because the last
    // field, the bit count, fills bytes 88 to 91.
    Bytes bytes(size, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    PutLE32(bytes, 4, 124);
    // DDS stores height before width, the reverse of the parameter order.
    PutLE32(bytes, 12, height);
    PutLE32(bytes, 16, width);
    PutLE32(bytes, 28, mips);
    PutLE32(bytes, 80, pixelFlags);
    if (fourCC != nullptr)
        std::memcpy(bytes.data() + 84, fourCC, 4);
    PutLE32(bytes, 88, bitCount);
    return bytes;
}

// Encodes a small flat picture with libjpeg.
Bytes MakeJPEG(uint32_t width, uint32_t height, int components, J_COLOR_SPACE space)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager has to be attached before the compressor is created, because creation
    // itself can report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    // With a null pointer and zero size, libjpeg allocates the output buffer itself and leaves it
    // to the caller to free.
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = width;
    info.image_height = height;
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on the input colour space, so that field must be set first.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One mid-grey row serves for every scanline; jpeg_write_scanlines advances next_scanline,
    // which ends the loop.
    std::vector<unsigned char> row(size_t(width) * components, 128);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress, and the bytes must be copied
    // before the buffer is freed.
    Bytes bytes(out, out + outSize);
    jpeg_destroy_compress(&info);
    free(out);
    return bytes;
}

// Building from an iterator pair keeps embedded zero bytes, which a C string conversion would cut
// at.
std::string Text(Bytes const &bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace

TEST(ImageUtilsHeaders, TGAHeaderGivesSizeAndBytesPerPixel)
{
    uint32_t width = 0, height = 0, bytes = 0;
    // A width of 300 does not fit in one byte, so it proves that both bytes are read. 32 bits per
    // pixel should come back as 4 bytes.
    Bytes header = MakeTGAHeader(300, 2, 32);
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosTGA(header.data(), uint32_t(header.size()), width, height, bytes));
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 2u);
    EXPECT_EQ(bytes, 4u);
    // Null data, no bytes and a header cut short are not images.
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosTGA(nullptr, 18, width, height, bytes));
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosTGA(header.data(), 0, width, height, bytes));
    // The buffer still holds 18 bytes; the length passed in is what must cause the rejection.
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosTGA(header.data(), 17, width, height, bytes));
}

TEST(ImageUtilsHeaders, DDSKindsFollowThePixelFormat)
{
    struct Case
    {
        char const *sName;
        uint32_t iFlags;
        char const *pFourCC;
        uint32_t iBits;
        bool bResult;
        uint32_t iKind;
        uint32_t iBytes;
    };
    // Flag 0x40 marks uncompressed RGB, 0x1 adds alpha and 0x4 selects the four-character code. In
    // rows expected to fail, the kind and byte count are placeholders that are not compared.
    Case const cases[] = {
        {"rgba 32", 0x40 | 0x1, nullptr, 32, true, 7, 4},
        {"rgb 24", 0x40, nullptr, 24, true, 1, 3},
        {"rgb 16", 0x40, nullptr, 16, false, 0, 0},
        {"rgb 32 without alpha", 0x40, nullptr, 32, false, 0, 0},
        {"dxt1", 0x4, "DXT1", 0, true, 11, 3},
        {"dxt3", 0x4, "DXT3", 0, true, 12, 4},
        {"dxt5", 0x4, "DXT5", 0, true, 13, 4},
        {"other fourcc", 0x4, "ATI2", 0, false, 0, 0},
        {"no format", 0, nullptr, 0, false, 0, 0},
    };
    for (Case const &c : cases) {
        Bytes dds = MakeDDS(64, 32, 0, c.iFlags, c.pFourCC, c.iBits);
        uint32_t width = 0, height = 0, bytes = 0, kind = 0, mips = 0;
        EXPECT_EQ(ImageUtils::ReadHeaderInfosDDS(dds.data(), uint32_t(dds.size()), width, height, bytes, kind,
                                                 mips),
                  c.bResult)
            << c.sName;
        if (c.bResult) {
            EXPECT_EQ(width, 64u) << c.sName;
            EXPECT_EQ(height, 32u) << c.sName;
            EXPECT_EQ(kind, c.iKind) << c.sName;
            EXPECT_EQ(bytes, c.iBytes) << c.sName;
            EXPECT_EQ(mips, 1u) << c.sName; // a zero count means one level
        }
    }
    uint32_t width = 0, height = 0, bytes = 0, kind = 0, mips = 0;
    // Four levels are a full chain for 8x8: 8, 4, 2 and 1.
    Bytes withMips = MakeDDS(8, 8, 4, 0x4, "DXT5", 0);
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosDDS(withMips.data(), 128, width, height, bytes, kind, mips));
    EXPECT_EQ(mips, 4u);
    // At 124 bytes every field written is still present, so the failure comes from the length, 4
    // bytes short of the full 128-byte header.
    Bytes small = MakeDDS(8, 8, 1, 0x4, "DXT5", 0, 124);
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosDDS(small.data(), 124, width, height, bytes));
    Bytes wrongMagic = withMips;
    wrongMagic[0] = 'X';
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosDDS(wrongMagic.data(), 128, width, height, bytes));
}

TEST(ImageUtilsHeaders, JPEGAcceptsColourPicturesOnly)
{
    uint32_t width = 0, height = 0;
    Bytes colour = MakeJPEG(40, 24, 3, JCS_RGB);
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosJPG(colour.data(), uint32_t(colour.size()), width, height));
    EXPECT_EQ(width, 40u);
    EXPECT_EQ(height, 24u);
    Bytes grey = MakeJPEG(8, 8, 1, JCS_GRAYSCALE);
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosJPG(grey.data(), uint32_t(grey.size()), width, height));
    // Damaged data fails cleanly instead of ending the process.
    Bytes damaged(colour.begin(), colour.begin() + 20);
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosJPG(damaged.data(), uint32_t(damaged.size()), width, height));
    // The noise lacks even the JPEG start marker, a different failure from the truncated picture.
    Bytes noise(64, 0xAB);
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosJPG(noise.data(), uint32_t(noise.size()), width, height));
}

TEST(ImageUtilsHeaders, FilesAreReadThroughTheFileLayer)
{
    TempFolder folder;
    WarningRecorder warnings;
    uint32_t width = 0, height = 0, bytes = 0;

    std::string tga = folder.Put("a.tga", Text(MakeTGAHeader(5, 7, 24)));
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosTGA(tga.c_str(), width, height, bytes));
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 7u);
    EXPECT_EQ(bytes, 3u);

    std::string jpg = folder.Put("a.jpg", Text(MakeJPEG(9, 3, 3, JCS_RGB)));
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosJPG(jpg.c_str(), width, height));
    EXPECT_EQ(width, 9u);

    std::string dds = folder.Put("a.dds", Text(MakeDDS(16, 4, 1, 0x4, "DXT1", 0)));
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosDDS(dds.c_str(), width, height, bytes));
    EXPECT_EQ(height, 4u);

    // A 20-byte DDZ prefix is followed by 128 zero bytes. As the body is blank, the expected 33
    // and 66 can come only from the prefix, at offsets 12 and 16, height first.
    Bytes ddzBytes(20 + 128, 0);
    std::memcpy(ddzBytes.data(), "DDZ ", 4);
    PutLE32(ddzBytes, 12, 33);
    PutLE32(ddzBytes, 16, 66);
    std::string ddz = folder.Put("a.ddz", Text(ddzBytes));
    // The marker value shows that a successful DDZ read leaves this argument alone.
    uint32_t untouched = 1234;
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosDDZ(ddz.c_str(), width, height, untouched));
    EXPECT_EQ(height, 33u);
    EXPECT_EQ(width, 66u);
    EXPECT_EQ(untouched, 1234u);
    // This has to run before the failing reads below, which add warnings to the same recorder.
    EXPECT_TRUE(warnings.Lines().empty());

    std::string empty = folder.Put("empty.tga", "");
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosTGA(empty.c_str(), width, height, bytes));
    EXPECT_EQ(warnings.Lines().back(), "Null size image file : '" + empty + "'");
    std::string notDDZ = folder.Put("b.ddz", "DDS and more");
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosDDZ(notDDZ.c_str(), width, height, untouched));
    EXPECT_EQ(warnings.Lines().back(),
              "The file \"" + notDDZ + "\" doesn't appear to be a valid .ddz file !");
    // This path was never created in the folder; only the false result is checked, not a warning.
    EXPECT_FALSE(ImageUtils::ReadHeaderInfosDDS((folder / "missing.dds").c_str(), width, height, bytes));
}

}  // namespace ImageUtilsHeaderTests
