/*
 * Reads DDS and PVR headers, sizes texture levels, decodes S3TC and PVRTC pictures into plain
 * rows, and converts, mirrors and resamples plain pixels. The whole-image decoders parse the
 * header first, compare the first level's size with the bytes at hand, and only then pass a bare
 * pointer to a block decoder, which has no size to check against. Plain layouts are described by
 * the byte position of each channel, and block decoding, size computing and conversion all share
 * that description. Nothing is kept between calls.
 */
#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kImageDDSDataOffset = 128;
// The PVR tags are compared with words put together low byte first, so the lowest byte of each
// constant is the one that comes first in the file.
constexpr uint32_t kImagePVRVersion3 = 0x03525650u;
constexpr uint32_t kImagePVRVersion3Swapped = 0x50565203u;
constexpr uint32_t kImagePVRLegacyTag = 0x21525650u;
constexpr uint32_t kImageDDSFlagAlphaPixels = 0x1;
constexpr uint32_t kImageDDSFlagFourCC = 0x4;
constexpr uint32_t kImageDDSFlagRGB = 0x40;

// The PVRTC layout of a PVR header (texture format code, 0 if none) and
// whether it carries alpha.
uint32_t GetImagePVRTCFormat(ImageUtils::PVRHeader const &header)
{
    if (header.bVersion3) {
        // The table is needed because the pixel type alternates RGB and RGBA while the format
        // codes do not: type 1 gives code 20 and type 2 gives code 19.
        static uint32_t const kFormats[4] = {
            ImageUtils::kPixelFormatPVRTC2RGB, ImageUtils::kPixelFormatPVRTC2RGBA,
            ImageUtils::kPixelFormatPVRTC4RGB, ImageUtils::kPixelFormatPVRTC4RGBA};
        return header.iPixelType < 4 ? kFormats[header.iPixelType] : 0;
    }
    // A legacy type byte gives only the bits per pixel; the alpha mask settles the rest. Type 0x0D
    // gives code 21 with a nonzero mask and 19 with a zero one.
    bool const alpha = header.iAlphaMask != 0;
    switch (header.iPixelType) {
    case 0x0C:
    case 0x18:
        return alpha ? ImageUtils::kPixelFormatPVRTC2RGBA : ImageUtils::kPixelFormatPVRTC2RGB;
    case 0x0D:
    case 0x19:
        return alpha ? ImageUtils::kPixelFormatPVRTC4RGBA : ImageUtils::kPixelFormatPVRTC4RGB;
    default:
        return 0;
    }
}

uint32_t ReadImageDDSLE32(unsigned char const *p)
{
    // Going byte by byte works at any alignment and on any host byte order. The casts keep the top
    // byte from being shifted into the sign bit of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Where red, green, blue and alpha go in a pixel of a plain layout (-1:
// absent); X bytes count as alpha.
struct ImagePixelLayout
{
    uint32_t iBytes;
    int8_t iR, iG, iB, iA;
};

// Fails for L8, R5G6B5 and the block formats, which have no separate byte per channel, and leaves
// the layout unset then, so callers must test the result before using it.
bool GetImagePixelLayout(uint32_t format, ImagePixelLayout &layout)
{
    switch (format) {
    case ImageUtils::kPixelFormatRGB8:
        layout = {3, 0, 1, 2, -1};
        return true;
    case ImageUtils::kPixelFormatBGR8:
        layout = {3, 2, 1, 0, -1};
        return true;
    case ImageUtils::kPixelFormatRGBA8:
    case ImageUtils::kPixelFormatRGBX8:
        layout = {4, 0, 1, 2, 3};
        return true;
    case ImageUtils::kPixelFormatBGRA8:
    case ImageUtils::kPixelFormatBGRX8:
        layout = {4, 2, 1, 0, 3};
        return true;
    case ImageUtils::kPixelFormatARGB8:
    case ImageUtils::kPixelFormatXRGB8:
        layout = {4, 1, 2, 3, 0};
        return true;
    case ImageUtils::kPixelFormatABGR8:
    case ImageUtils::kPixelFormatXBGR8:
        layout = {4, 3, 2, 1, 0};
        return true;
    default:
        return false;
    }
}

void PutImageTexel(unsigned char *pixel, ImagePixelLayout const &layout, unsigned char const *rgba)
{
    // The colour positions are never -1 in a layout from GetImagePixelLayout, so only alpha is
    // tested. The rgba bytes must be a copy and not the pixel itself, or reordering channels in
    // place would overwrite one before it is read.
    pixel[layout.iR] = rgba[0];
    pixel[layout.iG] = rgba[1];
    pixel[layout.iB] = rgba[2];
    if (layout.iA >= 0)
        pixel[layout.iA] = rgba[3];
}

// The four colours of an S3TC colour block, widened by shifting only.
void BuildImageDXTPalette(unsigned char const *block, bool threeColourMode, unsigned char palette[4][4])
{
    // The two end colours are little-endian R5G6B5 words. They are kept raw because their numeric
    // order, not their brightness, selects the palette mode below.
    uint32_t const c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    uint32_t const c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    uint32_t const colours[2] = {c0, c1};
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t const c = colours[k];
        // The low bits stay zero, so full red 0xF800 becomes 248 and not 255; full green 0x07E0
        // becomes 252.
        palette[k][0] = uint8_t((c >> 8) & 0xF8);
        palette[k][1] = uint8_t((c >> 3) & 0xFC);
        palette[k][2] = uint8_t((c << 3) & 0xF8);
        palette[k][3] = 255;
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        uint32_t const a = palette[0][ch];
        uint32_t const b = palette[1][ch];
        // Only DXT1 passes threeColourMode, so the colour part of DXT3 and DXT5 blocks is
        // interpolated in thirds whatever the order of its words. With ends 248 and 0, thirds give
        // 165 and 83; the three-colour mode gives 124 and then black.
        if (threeColourMode && c0 <= c1) {
            palette[2][ch] = uint8_t((a + b) / 2);
            palette[3][ch] = 0;
        } else {
            palette[2][ch] = uint8_t((2 * a + b + 1) / 3);
            palette[3][ch] = uint8_t((a + 2 * b + 1) / 3);
        }
    }
    palette[2][3] = 255;
    palette[3][3] = 255;
}

enum ImageDXTKind
{
    kImageDXT1,
    kImageDXT3,
    kImageDXT5
};

// Walks the blocks in raster order, builds the palettes of each one and writes its texels through
// the output layout. There is no size argument: the caller must supply every block, partial ones
// at the right and bottom edges included.
bool DecodeImageDXT(ImageDXTKind kind, uint32_t width, uint32_t height, unsigned char const *blocks,
                    unsigned char *out, uint32_t format)
{
    ImagePixelLayout layout;
    if (format < 1 || format > 10 || !GetImagePixelLayout(format, layout) || out == nullptr)
        return false;
    // An image without rows succeeds before the block pointer is tested, so that pointer may be
    // null here, but the output pointer and the format must be valid even then.
    if (height == 0)
        return true;
    if (blocks == nullptr)
        return false;
    // A DXT1 block is 8 bytes of colour; the other kinds put 8 bytes of alpha before the same
    // colour part, hence the step of 8 below.
    uint32_t const blockSize = kind == kImageDXT1 ? 8 : 16;
    // Rounded up, so a width of 5 takes 2 blocks and the second supplies a single column.
    uint32_t const blocksAcross = (width + 3) / 4;
    uint32_t const blocksDown = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksDown; ++by)
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
            // The index is widened first because the largest 16-bit sides give 16384 x 16384
            // blocks of 16 bytes, which is 2^32 and would wrap in 32 bits.
            unsigned char const *block = blocks + (size_t(by) * blocksAcross + bx) * blockSize;
            unsigned char const *colour = kind == kImageDXT1 ? block : block + 8;
            unsigned char palette[4][4];
            BuildImageDXTPalette(colour, kind == kImageDXT1, palette);
            unsigned char alphas[8] = {255, 255, 255, 255, 255, 255, 255, 255};
            uint64_t alphaBits = 0;
            if (kind == kImageDXT5) {
                uint32_t const a0 = block[0];
                uint32_t const a1 = block[1];
                alphas[0] = uint8_t(a0);
                alphas[1] = uint8_t(a1);
                // The order of the two end values picks the ramp. 255 then 0 gives six steps from
                // 219 down to 36; 0 then 255 gives four steps, 51 to 204, plus the fixed values 0
                // and 255. Equal ends take the second form. The added 3 and 2 round to nearest.
                if (a0 > a1)
                    for (uint32_t k = 1; k <= 6; ++k)
                        alphas[k + 1] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
                else {
                    for (uint32_t k = 1; k <= 4; ++k)
                        alphas[k + 1] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
                    alphas[6] = 0;
                    alphas[7] = 255;
                }
                // Sixteen 3-bit indices fill 48 bits, so they are gathered low byte first into a
                // 64-bit word; an index may straddle two bytes.
                for (uint32_t k = 0; k < 6; ++k)
                    alphaBits |= uint64_t(block[2 + k]) << (8 * k);
            }
            // Two bits per texel, the first texel lowest: the second texel of the second row is
            // number 5 and uses bits 10 and 11.
            uint32_t const indices = ReadImageDDSLE32(colour + 4);
            for (uint32_t ty = 0; ty < 4; ++ty) {
                uint32_t const y = by * 4 + ty;
                // Blocks at the edge hold texels outside the image. Later rows of the block lie
                // further out still, so the loop can end here; without the test the write would
                // leave the output. The column test does the same.
                if (y >= height)
                    break;
                for (uint32_t tx = 0; tx < 4; ++tx) {
                    uint32_t const x = bx * 4 + tx;
                    if (x >= width)
                        break;
                    uint32_t const texel = ty * 4 + tx;
                    unsigned char rgba[4];
                    std::memcpy(rgba, palette[(indices >> (2 * texel)) & 3], 4);
                    if (kind == kImageDXT3) {
                        // Each row of DXT3 alpha is a 16-bit word with 4 bits per texel.
                        // Multiplying by 17 spreads 0 to 15 exactly over 0 to 255, so 8 becomes
                        // 136.
                        uint32_t const row = uint32_t(block[2 * ty]) | (uint32_t(block[2 * ty + 1]) << 8);
                        rgba[3] = uint8_t(((row >> (4 * tx)) & 0xF) * 17);
                    } else if (kind == kImageDXT5)
                        rgba[3] = alphas[(alphaBits >> (3 * texel)) & 7];
                    else
                        rgba[3] = 255;
                    PutImageTexel(out + (size_t(y) * width + x) * layout.iBytes, layout, rgba);
                }
            }
        }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// DDS and DXT

bool ImageUtils::ReadDDSHeader(unsigned char const *data, uint32_t size, DDSHeader &header)
{
    // On failure the header structure is left as the caller passed it.
    if (data == nullptr || size < kDDSHeaderSize)
        return false;
    // The 124-byte surface description follows the magic.
    unsigned char const *d = data + 4;
    header.iFlags = ReadImageDDSLE32(d + 4);
    // The file stores height before width.
    header.iHeight = ReadImageDDSLE32(d + 8);
    header.iWidth = ReadImageDDSLE32(d + 12);
    header.iPitchOrLinearSize = ReadImageDDSLE32(d + 16);
    header.iMipCount = ReadImageDDSLE32(d + 24);
    uint32_t const pixelFlags = ReadImageDDSLE32(d + 76);
    uint32_t const bitCount = ReadImageDDSLE32(d + 84);
    uint32_t const alphaMask = ReadImageDDSLE32(d + 100);
    header.iDDSFormat = 0;
    // The RGB flag wins over a four-character code when both are set. Combinations not listed,
    // such as 32 bits without the alpha flag, leave the format at 0, and the function still
    // returns true, so callers must look at the format too.
    if (pixelFlags & kImageDDSFlagRGB) {
        if ((pixelFlags & kImageDDSFlagAlphaPixels) == 0)
            header.iDDSFormat = bitCount == 16 ? 8 : (bitCount == 24 ? 6 : 0);
        else if (bitCount == 16)
            // A1R5G5B5 is not taken for A4R4G4B4.
            header.iDDSFormat = alphaMask == 0x8000 ? 0 : 9;
        else
            header.iDDSFormat = bitCount == 32 ? 7 : 0;
    } else if (pixelFlags & kImageDDSFlagFourCC) {
        // Compared as raw bytes, so case matters.
        unsigned char const *fourCC = d + 80;
        if (std::memcmp(fourCC, "DXT1", 4) == 0)
            header.iDDSFormat = 1;
        else if (std::memcmp(fourCC, "DXT3", 4) == 0)
            header.iDDSFormat = 3;
        else if (std::memcmp(fourCC, "DXT5", 4) == 0)
            header.iDDSFormat = 5;
    }
    return true;
}

uint64_t ImageUtils::ComputeLevelDataSize(uint32_t textureFormat, uint32_t width, uint32_t height)
{
    // The first factor is widened so that the whole product is taken in 64 bits. A 5 x 5 DXT1
    // level needs 2 x 2 blocks of 8 bytes, 32 in all.
    auto blocks = [&](uint32_t blockWidth, uint32_t bytes) {
        return uint64_t((width + blockWidth - 1) / blockWidth) * ((height + 3) / 4) * bytes;
    };
    auto pvrtc = [&](uint32_t blockWidth) {
        // At least 2 x 2 blocks, on a power-of-two grid so that the block
        // order stays inside the level.
        auto grid = [](uint32_t n) {
            // Starting at 2 enforces the minimum grid. A 20 x 8 level at 4 bits per pixel is 5 x 2
            // blocks, which becomes 8 x 2, or 128 bytes.
            uint32_t p = 2;
            while (p < n)
                p <<= 1;
            return uint64_t(p);
        };
        return grid((width + blockWidth - 1) / blockWidth) * grid((height + 3) / 4) * 8;
    };
    switch (textureFormat) {
    case kPixelFormatDXT1:
    case 23: // ETC1
    case 29: // ATC RGB
        return blocks(4, 8);
    case kPixelFormatDXT3:
    case kPixelFormatDXT5:
    case 30: // ATC RGBA with explicit alpha
        return blocks(4, 16);
    case kPixelFormatPVRTC2RGB:
    case kPixelFormatPVRTC2RGBA:
        return pvrtc(8);
    case kPixelFormatPVRTC4RGB:
    case kPixelFormatPVRTC4RGBA:
        return pvrtc(4);
    case kPixelFormatR5G6B5:
    case 27: // R4G4B4A4
    case 28: // A4R4G4B4
        return uint64_t(width) * height * 2;
    case kPixelFormatL8:
        return uint64_t(width) * height;
    // A result of 0 for an unknown format would pass any "is there enough data" test, so callers
    // have to reject such formats themselves.
    default: {
        ImagePixelLayout layout;
        return GetImagePixelLayout(textureFormat, layout) ? uint64_t(width) * height * layout.iBytes : 0;
    }
    }
}

uint64_t ImageUtils::ComputeChainDataSize(uint32_t textureFormat, uint32_t width, uint32_t height,
                                          uint32_t mipCount)
{
    uint64_t total = 0;
    for (uint32_t level = 0; level < mipCount; ++level) {
        total += ComputeLevelDataSize(textureFormat, width, height);
        // Ends the chain at 1 x 1 whatever count was given, which also bounds the loop when a
        // header claims a huge number of levels. DXT1 at 8 x 4 gives 16 + 8 + 8 + 8 = 40 bytes for
        // 4 levels and for 10.
        if (width == 1 && height == 1)
            break;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return total;
}

// The width and height arguments are ignored: the header's size decides how much is written, so
// the output must have been sized from that same header.
bool ImageUtils::DecompressDDS(unsigned char const *data, uint32_t size, uint32_t, uint32_t,
                               unsigned char *out)
{
    uint32_t width = 0, height = 0, bytes = 0, kind = 0, mips = 0;
    if (out == nullptr || !ReadHeaderInfosDDS(data, size, width, height, bytes, kind, mips))
        return false;
    // The first level must be whole in the data.
    uint64_t const payload = ComputeLevelDataSize(kind == kDDSKindRGB    ? kPixelFormatRGB8
                                                  : kind == kDDSKindRGBA ? kPixelFormatRGBA8
                                                                         : kind,
                                                  width, height);
    // The kinds 11 to 13 equal the texture format codes, so they went into the size computation
    // unchanged. The size is compared with the offset first, since the unsigned subtraction would
    // otherwise wrap to a huge value.
    if (size < kImageDDSDataOffset || payload > size - kImageDDSDataOffset) {
        WarnRefused("DDS", "pixel data shorter than the header says");
        return false;
    }
    unsigned char const *src = data + kImageDDSDataOffset;
    if (kind == kDDSKindRGB || kind == kDDSKindRGBA) {
        // B, G, R (A) becomes R, G, B (A).
        for (uint64_t i = 0; i < uint64_t(width) * height; ++i, src += bytes, out += bytes) {
            out[0] = src[2];
            out[1] = src[1];
            out[2] = src[0];
            if (bytes == 4)
                out[3] = src[3];
        }
        return true;
    }
    // The DXT decoders take 16-bit sides; without this test a width of 65536 would be cut to 0.
    if (width > 0xFFFF || height > 0xFFFF)
        return false;
    // DXT1 is written with 3 bytes per pixel and the other two kinds with 4, which the output
    // buffer has to match.
    if (kind == kDDSKindDXT1)
        return DecompressDXT1(uint16_t(width), uint16_t(height), src, out, kPixelFormatRGB8);
    if (kind == kDDSKindDXT3)
        return DecompressDXT3(uint16_t(width), uint16_t(height), src, out, kPixelFormatRGBA8);
    return DecompressDXT5(uint16_t(width), uint16_t(height), src, out, kPixelFormatRGBA8);
}

bool ImageUtils::DecompressDDZ(unsigned char const *, uint32_t, uint32_t, uint32_t, unsigned char *)
{
    return false;
}

// The three public DXT decoders cannot tell how long the block data is. A caller compares it with
// ComputeLevelDataSize beforehand, as DecompressDDS does.
bool ImageUtils::DecompressDXT1(uint16_t width, uint16_t height, unsigned char const *blocks,
                                unsigned char *out, PixelFormat format)
{
    return DecodeImageDXT(kImageDXT1, width, height, blocks, out, format);
}

bool ImageUtils::DecompressDXT3(uint16_t width, uint16_t height, unsigned char const *blocks,
                                unsigned char *out, PixelFormat format)
{
    return DecodeImageDXT(kImageDXT3, width, height, blocks, out, format);
}

bool ImageUtils::DecompressDXT5(uint16_t width, uint16_t height, unsigned char const *blocks,
                                unsigned char *out, PixelFormat format)
{
    return DecodeImageDXT(kImageDXT5, width, height, blocks, out, format);
}

bool ImageUtils::CompressDXT1(uint32_t, uint32_t, unsigned char const *, unsigned char *) { return true; }

bool ImageUtils::CompressDXT5(uint32_t, uint32_t, unsigned char const *, unsigned char *) { return true; }

// ---------------------------------------------------------------------------
// PVR

bool ImageUtils::ReadPVRHeader(unsigned char const *data, uint32_t size, PVRHeader &header)
{
    if (data == nullptr || size < kPVRHeaderSize)
        return false;
    // Word 12 is the highest one read, and it ends at byte 52, exactly the size tested above.
    auto word = [&](uint32_t i) { return ReadImageDDSLE32(data + 4 * i); };
    uint32_t const tag = word(0);
    header.bVersion3 = tag == kImagePVRVersion3 || tag == kImagePVRVersion3Swapped;
    if (header.bVersion3) {
        header.iPixelType = word(2);
        header.iAlphaMask = 0;
        header.iHeight = word(6);
        header.iWidth = word(7);
        header.iMipCount = word(11) != 0 ? word(11) : 1;
        // Added in 64 bits, because word 12 comes straight from the file and could wrap a 32-bit
        // sum back to a small offset.
        header.iDataOffset = uint64_t(kPVRHeaderSize) + word(12);
        // Version 3 gets whatever follows the offset as its data size, or 0 when the offset lies
        // past the end. The legacy branch below copies the size the file claims instead, so it may
        // exceed the real data.
        header.iDataSize = header.iDataOffset <= size ? size - header.iDataOffset : 0;
        // Has to come after the version, pixel type and alpha mask are set, as all three may be
        // read to find the format.
        header.iPVRTCFormat = GetImagePVRTCFormat(header);
        return true;
    }
    // Legacy files carry their tag in word 11, where version 3 keeps its level count, so the
    // version must be settled before that word is interpreted.
    if (word(11) != kImagePVRLegacyTag)
        return false;
    header.iHeight = word(1);
    header.iWidth = word(2);
    header.iMipCount = word(3) != 0 ? word(3) : 1;
    // Only the low byte of this word is the pixel type; the remaining bits are dropped.
    header.iPixelType = word(4) & 0xFF;
    header.iDataSize = word(5);
    header.iAlphaMask = word(10);
    header.iDataOffset = kPVRHeaderSize;
    header.iPVRTCFormat = GetImagePVRTCFormat(header);
    return true;
}

bool ImageUtils::ReadHeaderInfosPVR(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel, uint32_t &format,
                                    uint32_t &mipCount)
{
    PVRHeader header;
    if (!ReadPVRHeader(data, size, header))
        return false;
    // The outputs are assigned only after this test, so a refused header leaves them untouched.
    // Zero sides are let through, and so is a format of 0 for data that is not PVRTC.
    if (header.iWidth > kMaxImageSide || header.iHeight > kMaxImageSide) {
        WarnRefused("PVR", "picture larger than the largest accepted side");
        return false;
    }
    width = header.iWidth;
    height = header.iHeight;
    format = header.iPVRTCFormat;
    // For version 3 the PVRTC format alone tells whether there is alpha; a legacy header also
    // counts as having alpha through its mask when the pixel type is not PVRTC.
    bool const alpha = format == kPixelFormatPVRTC2RGBA || format == kPixelFormatPVRTC4RGBA ||
                       (header.bVersion3 ? false : header.iAlphaMask != 0);
    bytesPerPixel = alpha ? 4 : 3;
    mipCount = header.iMipCount;
    return true;
}

bool ImageUtils::ReadHeaderInfosPVR(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel)
{
    uint32_t format = 0, mipCount = 0;
    return ReadHeaderInfosPVR(data, size, width, height, bytesPerPixel, format, mipCount);
}

bool ImageUtils::ReadHeaderInfosPVR(char const *path, uint32_t &width, uint32_t &height,
                                    uint32_t &bytesPerPixel)
{
    File file;
    if (path == nullptr || !file.OpenForLoad(path, true))
        return false;
    bool result = false;
    if (file.GetDataSize() == 0)
        Log::WarningF(LogCategory::kLoadSave, "Null size image file : '%s'", path);
    else
        result = ReadHeaderInfosPVR(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel);
    // Reached on success and failure alike once the file is open, so no return may be added
    // between opening and this call.
    file.Close();
    return result;
}

bool ImageUtils::DecompressPVR(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                               unsigned char *out)
{
    // Unlike DecompressDDS, the caller's size must equal the header's, so the amount written is
    // the amount the caller asked for.
    uint32_t headerWidth = 0, headerHeight = 0, bytes = 0, format = 0, mips = 0;
    if (out == nullptr || !ReadHeaderInfosPVR(data, size, headerWidth, headerHeight, bytes, format, mips) ||
        headerWidth != width || headerHeight != height)
        return false;
    if (width == 0 || height == 0)
        return true;
    // Parsed a second time for the data offset and size, which ReadHeaderInfosPVR does not hand
    // out. It cannot fail here, as the same bytes were just accepted.
    PVRHeader header;
    ReadPVRHeader(data, size, header);
    // Must precede the size test, which format 0 would pass with its level size of 0.
    if (format == 0) {
        WarnRefused("PVR", "not PVRTC data");
        return false;
    }
    // The order matters: the offset is checked first so that the subtraction cannot wrap, then the
    // claimed size against the real data, then the level against the claimed size.
    if (header.iDataOffset > size || header.iDataSize > size - header.iDataOffset ||
        ComputeLevelDataSize(format, width, height) > header.iDataSize) {
        WarnRefused("PVR", "data shorter than the header says");
        return false;
    }
    bool const twoBits = format == kPixelFormatPVRTC2RGB || format == kPixelFormatPVRTC2RGBA;
    unsigned char const *src = data + header.iDataOffset;
    if (bytes == 4) {
        DecompressPVRTC(src, twoBits, width, height, out);
        return true;
    }
    // DecompressPVRTC only writes 4 bytes per pixel, so an image without alpha goes through a
    // temporary buffer. The product fits in 32 bits: the largest accepted sides give 16384 x 16384
    // x 4 = 2^30.
    unsigned char *rgba = nullptr;
    if (!Memory::AllocArray(width * height * 4, rgba))
        return false;
    DecompressPVRTC(src, twoBits, width, height, rgba);
    // The result is held so that the buffer is freed whether or not the conversion worked.
    bool const ok = Convert(width, height, rgba, kPixelFormatRGBA8, out, kPixelFormatRGB8);
    Memory::FreeArray(rgba);
    return ok;
}

// ---------------------------------------------------------------------------
// Pixel conversion

bool ImageUtils::Convert(uint32_t width, uint32_t height, unsigned char const *src, PixelFormat srcFormat,
                         unsigned char *dst, PixelFormat dstFormat)
{
    // An empty image is a failure here, whereas Flip accepts one.
    if (src == nullptr || dst == nullptr || width == 0 || height == 0)
        return false;
    size_t const count = size_t(width) * height;
    // L8 is handled apart because it has no entry among the plain layouts. For the same reason it
    // is refused as a destination for any colour source further down.
    if (srcFormat == kPixelFormatL8) {
        if (dstFormat == kPixelFormatL8) {
            if (src != dst)
                std::memmove(dst, src, count);
            return true;
        }
        // All other destinations are wider than one byte, and these loops run forwards, so writing
        // onto the source would destroy grey values not yet read.
        if (src == dst)
            return false;
        if (dstFormat == kPixelFormatR5G6B5) {
            for (size_t i = 0; i < count; ++i) {
                uint32_t const v = src[i];
                // Grey 128 becomes 16, 32 and 16 in the three fields, the word 0x8410, stored low
                // byte first on any host.
                uint16_t const word = uint16_t(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3));
                dst[2 * i] = uint8_t(word);
                dst[2 * i + 1] = uint8_t(word >> 8);
            }
            return true;
        }
        ImagePixelLayout layout;
        // Grey reaches formats 1 to 6 only; the alpha-first layouts are refused.
        if (dstFormat < kPixelFormatRGB8 || dstFormat > kPixelFormatBGRX8 ||
            !GetImagePixelLayout(dstFormat, layout))
            return false;
        for (size_t i = 0; i < count; ++i) {
            unsigned char const rgba[4] = {src[i], src[i], src[i], 255};
            PutImageTexel(dst + i * layout.iBytes, layout, rgba);
        }
        return true;
    }
    // Plain layouts: RGB8, BGR8 and RGBA8 go anywhere among 1 to 10; the
    // alpha-first layouts reach all but BGRA8 and BGRX8.
    ImagePixelLayout from, to;
    // RGBX8, BGRA8 and BGRX8 are not accepted as sources, not even for a plain copy to the same
    // format.
    bool const knownSource = srcFormat == kPixelFormatRGB8 || srcFormat == kPixelFormatBGR8 ||
                             srcFormat == kPixelFormatRGBA8 ||
                             (srcFormat >= kPixelFormatARGB8 && srcFormat <= kPixelFormatXBGR8);
    if (!knownSource || !GetImagePixelLayout(srcFormat, from) || !GetImagePixelLayout(dstFormat, to))
        return false;
    if (srcFormat >= kPixelFormatARGB8 && (dstFormat == kPixelFormatBGRA8 || dstFormat == kPixelFormatBGRX8))
        return false;
    if (srcFormat == dstFormat) {
        // memmove, because the two buffers may partly overlap.
        if (src != dst)
            std::memmove(dst, src, count * from.iBytes);
        return true;
    }
    // Each pixel is read whole before it is written, and a widening
    // conversion onto its own buffer runs from the last pixel backwards.
    bool const backwards = src == dst && to.iBytes > from.iBytes;
    // Going from RGB8 to RGBA8 in place, pixel 0 is written to bytes 0 to 3 while the red of pixel
    // 1 still sits in byte 3, hence the reverse order. Only identical pointers are detected;
    // buffers that overlap at different addresses are not handled.
    for (size_t n = 0; n < count; ++n) {
        size_t const i = backwards ? count - 1 - n : n;
        unsigned char const *s = src + i * from.iBytes;
        unsigned char const rgba[4] = {s[from.iR], s[from.iG], s[from.iB],
                                       from.iA >= 0 ? s[from.iA] : uint8_t(255)};
        PutImageTexel(dst + i * to.iBytes, to, rgba);
    }
    return true;
}

bool ImageUtils::Flip(uint32_t width, uint32_t height, uint32_t bytesPerPixel, unsigned char *pixels,
                      bool vertical)
{
    // The upper limit is the size of the swap buffer below, which holds one whole pixel.
    if (pixels == nullptr || bytesPerPixel == 0 || bytesPerPixel > 16)
        return false;
    size_t const rowSize = size_t(width) * bytesPerPixel;
    unsigned char held[16];
    if (vertical) {
        // Stopping at half the height swaps each pair once; going further would swap them back.
        // With an odd height the middle row stays where it is, and the columns below work the same
        // way.
        for (uint32_t y = 0; y < height / 2; ++y) {
            unsigned char *a = pixels + y * rowSize;
            unsigned char *b = pixels + (height - 1 - y) * rowSize;
            for (size_t k = 0; k < rowSize; ++k) {
                unsigned char const t = a[k];
                a[k] = b[k];
                b[k] = t;
            }
        }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char *row = pixels + y * rowSize;
        for (uint32_t x = 0; x < width / 2; ++x) {
            unsigned char *a = row + size_t(x) * bytesPerPixel;
            unsigned char *b = row + size_t(width - 1 - x) * bytesPerPixel;
            std::memcpy(held, a, bytesPerPixel);
            std::memcpy(a, b, bytesPerPixel);
            std::memcpy(b, held, bytesPerPixel);
        }
    }
    return true;
}

void ImageUtils::Resample(uint32_t srcWidth, uint32_t srcHeight, uint32_t channels, unsigned char const *src,
                          uint32_t dstWidth, uint32_t dstHeight, unsigned char *dst, uint32_t srcPitch)
{
    if (src == nullptr || dst == nullptr || srcWidth == 0 || srcHeight == 0 || channels == 0 ||
        dstWidth == 0 || dstHeight == 0)
        return;
    // The pitch is converted from pixels to bytes. The default of 0 is below any valid width and
    // so means tightly packed rows.
    size_t const pitch = size_t(srcPitch < srcWidth ? srcWidth : srcPitch) * channels;
    // Samples are widened to 32 bits, so the sum of four, at most 1020, cannot overflow.
    auto at = [&](uint32_t x, uint32_t y, uint32_t c) {
        return uint32_t(src[y * pitch + size_t(x) * channels + c]);
    };
    unsigned char *out = dst;
    // Both sides must be exactly halved; halving just one takes the general path. The shift
    // truncates: 10, 11, 12 and 14 add up to 47 and give 11.
    if (srcWidth == 2 * dstWidth && srcHeight == 2 * dstHeight) {
        for (uint32_t y = 0; y < dstHeight; ++y)
            for (uint32_t x = 0; x < dstWidth; ++x)
                for (uint32_t c = 0; c < channels; ++c)
                    *out++ = uint8_t((at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) +
                                      at(2 * x, 2 * y + 1, c) + at(2 * x + 1, 2 * y + 1, c)) >>
                                     2);
        return;
    }
    // The four neighbours at and after the truncated source position, not
    // weighted by the distance.
    float const rx = float(srcWidth) / float(dstWidth);
    float const ry = float(srcHeight) / float(dstHeight);
    for (uint32_t y = 0; y < dstHeight; ++y) {
        float const fy = float(y) * ry;
        // The position is clamped to the last row, and the neighbour after it likewise, so edge
        // pixels are repeated and nothing past the image is read. Enlarging 2 rows to 4, output
        // row 1 falls at 0.5 and averages rows 0 and 1, while row 3 falls at 1.5 and uses row 1
        // twice.
        uint32_t const sy = uint32_t(fy < float(srcHeight - 1) ? fy : float(srcHeight - 1));
        uint32_t const sy1 = sy + 1 < srcHeight ? sy + 1 : srcHeight - 1;
        for (uint32_t x = 0; x < dstWidth; ++x) {
            float const fx = float(x) * rx;
            uint32_t const sx = uint32_t(fx < float(srcWidth - 1) ? fx : float(srcWidth - 1));
            uint32_t const sx1 = sx + 1 < srcWidth ? sx + 1 : srcWidth - 1;
            for (uint32_t c = 0; c < channels; ++c)
                *out++ = uint8_t((at(sx, sy, c) + at(sx1, sy, c) + at(sx, sy1, c) + at(sx1, sy1, c)) >> 2);
        }
    }
}

} // namespace Tovarin::EngineCore
