#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kImageDDSDataOffset = 128;
constexpr uint32_t kImagePVRHeaderSize = 52;
constexpr uint32_t kImagePVRVersion3 = 0x03525650u;
constexpr uint32_t kImagePVRVersion3Swapped = 0x50565203u;

uint32_t ReadImageDDSLE32(unsigned char const *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Where red, green, blue and alpha go in a pixel of a plain layout (-1:
// absent); X bytes count as alpha.
struct ImagePixelLayout
{
    uint32_t iBytes;
    int8_t iR, iG, iB, iA;
};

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
    pixel[layout.iR] = rgba[0];
    pixel[layout.iG] = rgba[1];
    pixel[layout.iB] = rgba[2];
    if (layout.iA >= 0)
        pixel[layout.iA] = rgba[3];
}

// The four colours of an S3TC colour block, widened by shifting only.
void BuildImageDXTPalette(unsigned char const *block, bool threeColourMode, unsigned char palette[4][4])
{
    uint32_t const c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    uint32_t const c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    uint32_t const colours[2] = {c0, c1};
    for (uint32_t k = 0; k < 2; ++k) {
        uint32_t const c = colours[k];
        palette[k][0] = uint8_t((c >> 8) & 0xF8);
        palette[k][1] = uint8_t((c >> 3) & 0xFC);
        palette[k][2] = uint8_t((c << 3) & 0xF8);
        palette[k][3] = 255;
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        uint32_t const a = palette[0][ch];
        uint32_t const b = palette[1][ch];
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

bool DecodeImageDXT(ImageDXTKind kind, uint32_t width, uint32_t height, unsigned char const *blocks,
                    unsigned char *out, uint32_t format)
{
    ImagePixelLayout layout;
    if (format < 1 || format > 10 || !GetImagePixelLayout(format, layout) || out == nullptr)
        return false;
    if (height == 0)
        return true;
    if (blocks == nullptr)
        return false;
    uint32_t const blockSize = kind == kImageDXT1 ? 8 : 16;
    uint32_t const blocksAcross = (width + 3) / 4;
    uint32_t const blocksDown = (height + 3) / 4;
    for (uint32_t by = 0; by < blocksDown; ++by)
        for (uint32_t bx = 0; bx < blocksAcross; ++bx) {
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
                if (a0 > a1)
                    for (uint32_t k = 1; k <= 6; ++k)
                        alphas[k + 1] = uint8_t(((7 - k) * a0 + k * a1 + 3) / 7);
                else {
                    for (uint32_t k = 1; k <= 4; ++k)
                        alphas[k + 1] = uint8_t(((5 - k) * a0 + k * a1 + 2) / 5);
                    alphas[6] = 0;
                    alphas[7] = 255;
                }
                for (uint32_t k = 0; k < 6; ++k)
                    alphaBits |= uint64_t(block[2 + k]) << (8 * k);
            }
            uint32_t const indices = ReadImageDDSLE32(colour + 4);
            for (uint32_t ty = 0; ty < 4; ++ty) {
                uint32_t const y = by * 4 + ty;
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

// PVRTC blocks cover 4 x 4 texels (8 x 4 at 2 bits a texel); a level has at
// least 2 x 2 blocks of 8 bytes.
void GetImagePVRTCBlocks(uint32_t width, uint32_t height, bool twoBits, uint32_t &across, uint32_t &down)
{
    uint32_t const blockWidth = twoBits ? 8 : 4;
    across = (width + blockWidth - 1) / blockWidth;
    down = (height + 3) / 4;
    across = across < 2 ? 2 : across;
    down = down < 2 ? 2 : down;
}

uint64_t GetImagePVRTCSize(uint32_t width, uint32_t height, bool twoBits)
{
    uint32_t across = 0, down = 0;
    GetImagePVRTCBlocks(width, height, twoBits, across, down);
    return uint64_t(across) * down * 8;
}

// Blocks are stored in Morton order: the bits of the block row and column
// interleave (row bit first) up to the smaller side, and the rest of the
// larger side's bits follow.
uint32_t GetImagePVRTCBlockIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down)
{
    uint32_t const smaller = across < down ? across : down;
    uint32_t index = 0;
    uint32_t bit = 0;
    uint32_t shift = 0;
    for (uint32_t mask = 1; mask < smaller; mask <<= 1, ++shift) {
        index |= ((y >> shift) & 1u) << bit++;
        index |= ((x >> shift) & 1u) << bit++;
    }
    uint32_t const rest = across > down ? (x >> shift) : (y >> shift);
    return index | (rest << bit);
}

// The two colours of a block widened to 8 bits a channel (red, green,
// blue, alpha): opaque colours are 5:5:5 (colour A keeps 4 bits of blue),
// translucent ones 3:4:4:4 (colour A keeps 3 bits of blue).
void GetImagePVRTCColours(uint32_t word, unsigned char a[4], unsigned char b[4])
{
    auto widen = [](uint32_t v, uint32_t bits) {
        uint32_t const v8 = v << (8 - bits);
        return uint8_t(v8 | (v8 >> bits) | (bits <= 3 ? v8 >> (2 * bits) : 0));
    };
    uint32_t const hb = word >> 16;
    if (hb & 0x8000) {
        b[0] = widen((hb >> 10) & 0x1F, 5);
        b[1] = widen((hb >> 5) & 0x1F, 5);
        b[2] = widen(hb & 0x1F, 5);
        b[3] = 255;
    } else {
        b[3] = widen((hb >> 12) & 0x7, 3);
        b[0] = widen((hb >> 8) & 0xF, 4);
        b[1] = widen((hb >> 4) & 0xF, 4);
        b[2] = widen(hb & 0xF, 4);
    }
    uint32_t const ha = word & 0xFFFF;
    if (ha & 0x8000) {
        a[0] = widen((ha >> 10) & 0x1F, 5);
        a[1] = widen((ha >> 5) & 0x1F, 5);
        a[2] = widen((ha >> 1) & 0xF, 4);
        a[3] = 255;
    } else {
        a[3] = widen((ha >> 12) & 0x7, 3);
        a[0] = widen((ha >> 8) & 0xF, 4);
        a[1] = widen((ha >> 4) & 0xF, 4);
        a[2] = widen((ha >> 1) & 0x7, 3);
    }
}

// The modulation of texel (tx, ty) of a block in eighths; -1 marks a
// punched-through texel (weight 4, alpha 0).
int GetImagePVRTCModulation(uint32_t modulation, bool mode, bool twoBits, uint32_t tx, uint32_t ty)
{
    static int const kFourLevels[4] = {0, 3, 5, 8};
    if (!twoBits) {
        uint32_t const v = (modulation >> (2 * (ty * 4 + tx))) & 3u;
        if (mode)
            return v == 0 ? 0 : (v == 3 ? 8 : (v == 1 ? 4 : -1));
        return kFourLevels[v];
    }
    if (!mode)
        return ((modulation >> (ty * 8 + tx)) & 1u) ? 8 : 0;
    // Two bits for each texel of a checkerboard; the others take the mean
    // of their stored neighbours in the block.
    auto stored = [&](uint32_t x, uint32_t y) {
        return kFourLevels[(modulation >> (2 * ((y * 8 + x) / 2))) & 3u];
    };
    if (((tx + ty) & 1u) == 0)
        return stored(tx, ty);
    int sum = 0;
    int n = 0;
    int const dx[4] = {-1, 1, 0, 0};
    int const dy[4] = {0, 0, -1, 1};
    for (int k = 0; k < 4; ++k) {
        int const x = int(tx) + dx[k];
        int const y = int(ty) + dy[k];
        if (x >= 0 && x < 8 && y >= 0 && y < 4) {
            sum += stored(uint32_t(x), uint32_t(y));
            ++n;
        }
    }
    return (sum + n / 2) / n;
}

// What the PVR header says: sizes, format, where the data starts and
// whether it is 2 bits a pixel.
struct ImagePVRInfo
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    uint32_t iBytes = 0;
    uint32_t iFormat = 0;
    uint32_t iMipCount = 1;
    uint64_t iDataOffset = 0;
    bool bTwoBits = false;
    bool bAlpha = false;
};

bool ReadImagePVRInfo(unsigned char const *data, uint32_t size, ImagePVRInfo &info)
{
    if (data == nullptr || size < kImagePVRHeaderSize)
        return false;
    auto word = [&](uint32_t i) { return ReadImageDDSLE32(data + 4 * i); };
    uint32_t const tag = word(0);
    if (tag == kImagePVRVersion3 || tag == kImagePVRVersion3Swapped) {
        uint32_t const pixelFormat = word(2);
        info.iHeight = word(6);
        info.iWidth = word(7);
        info.iMipCount = word(11) != 0 ? word(11) : 1;
        info.iDataOffset = uint64_t(kImagePVRHeaderSize) + word(12);
        info.bAlpha = pixelFormat == 1 || pixelFormat == 3;
        info.iBytes = info.bAlpha ? 4 : 3;
        info.bTwoBits = pixelFormat == 0 || pixelFormat == 1;
        static uint32_t const kFormats[4] = {
            ImageUtils::kPixelFormatPVRTC2RGB, ImageUtils::kPixelFormatPVRTC2RGBA,
            ImageUtils::kPixelFormatPVRTC4RGB, ImageUtils::kPixelFormatPVRTC4RGBA};
        info.iFormat = pixelFormat < 4 ? kFormats[pixelFormat] : 0;
    } else {
        info.iHeight = word(1);
        info.iWidth = word(2);
        info.iMipCount = word(3) != 0 ? word(3) : 1;
        uint32_t const type = word(4) & 0xFF;
        info.bAlpha = word(10) != 0;
        info.iBytes = info.bAlpha ? 4 : 3;
        info.bTwoBits = type == 12 || type == 24;
        if (info.bTwoBits)
            info.iFormat =
                info.bAlpha ? ImageUtils::kPixelFormatPVRTC2RGBA : ImageUtils::kPixelFormatPVRTC2RGB;
        else
            info.iFormat =
                info.bAlpha ? ImageUtils::kPixelFormatPVRTC4RGBA : ImageUtils::kPixelFormatPVRTC4RGB;
        info.iDataOffset = kImagePVRHeaderSize;
    }
    if (info.iWidth > ImageUtils::kMaxImageSide || info.iHeight > ImageUtils::kMaxImageSide) {
        ImageUtils::WarnRefused("PVR", "picture larger than the largest accepted side");
        return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// DDS and DXT

bool ImageUtils::DecompressDDS(unsigned char const *data, uint32_t size, uint32_t, uint32_t,
                               unsigned char *out)
{
    uint32_t width = 0, height = 0, bytes = 0, kind = 0, mips = 0;
    if (out == nullptr || !ReadHeaderInfosDDS(data, size, width, height, bytes, kind, mips))
        return false;
    // The first level must be whole in the data.
    uint64_t payload = 0;
    if (kind == kDDSKindRGB || kind == kDDSKindRGBA)
        payload = uint64_t(width) * height * bytes;
    else
        payload = uint64_t((width + 3) / 4) * ((height + 3) / 4) * (kind == kDDSKindDXT1 ? 8 : 16);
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
    if (width > 0xFFFF || height > 0xFFFF)
        return false;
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

bool ImageUtils::ReadHeaderInfosPVR(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel, uint32_t &format,
                                    uint32_t &mipCount)
{
    ImagePVRInfo info;
    if (!ReadImagePVRInfo(data, size, info))
        return false;
    width = info.iWidth;
    height = info.iHeight;
    bytesPerPixel = info.iBytes;
    format = info.iFormat;
    mipCount = info.iMipCount;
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
    file.Close();
    return result;
}

bool ImageUtils::DecompressPVR(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                               unsigned char *out)
{
    ImagePVRInfo info;
    if (out == nullptr || !ReadImagePVRInfo(data, size, info) || info.iWidth != width ||
        info.iHeight != height)
        return false;
    if (width == 0 || height == 0)
        return true;
    if (info.iDataOffset > size ||
        GetImagePVRTCSize(width, height, info.bTwoBits) > size - info.iDataOffset) {
        WarnRefused("PVR", "data shorter than the header says");
        return false;
    }
    unsigned char const *src = data + info.iDataOffset;
    if (info.bAlpha) {
        DecompressPVRTC(src, info.bTwoBits, width, height, out);
        return true;
    }
    unsigned char *rgba = nullptr;
    if (!Memory::AllocArray(width * height * 4, rgba))
        return false;
    DecompressPVRTC(src, info.bTwoBits, width, height, rgba);
    bool const ok = Convert(width, height, rgba, kPixelFormatRGBA8, out, kPixelFormatRGB8);
    Memory::FreeArray(rgba);
    return ok;
}

void ImageUtils::DecompressPVRTC(unsigned char const *data, bool twoBits, uint32_t width, uint32_t height,
                                 unsigned char *out)
{
    if (data == nullptr || out == nullptr)
        return;
    uint32_t across = 0, down = 0;
    GetImagePVRTCBlocks(width, height, twoBits, across, down);
    int const blockWidth = twoBits ? 8 : 4;
    auto block = [&](int bx, int by) {
        uint32_t const x = uint32_t((bx + int(across)) % int(across));
        uint32_t const y = uint32_t((by + int(down)) % int(down));
        return data + size_t(GetImagePVRTCBlockIndex(x, y, across, down)) * 8;
    };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Colours A and B are interpolated between the centres of the
            // four nearest blocks; the image wraps around.
            int const px = int(x) - blockWidth / 2;
            int const py = int(y) - 2;
            int const bx0 = px >= 0 ? px / blockWidth : -1;
            int const by0 = py >= 0 ? py / 4 : -1;
            int const fx = px - bx0 * blockWidth;
            int const fy = py - by0 * 4;
            int const weights[4] = {(blockWidth - fx) * (4 - fy), fx * (4 - fy), (blockWidth - fx) * fy,
                                    fx * fy};
            unsigned char const *corners[4] = {block(bx0, by0), block(bx0 + 1, by0), block(bx0, by0 + 1),
                                               block(bx0 + 1, by0 + 1)};
            int colourA[4] = {0, 0, 0, 0};
            int colourB[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                unsigned char a[4], b[4];
                GetImagePVRTCColours(ReadImageDDSLE32(corners[k] + 4), a, b);
                for (int c = 0; c < 4; ++c) {
                    colourA[c] += weights[k] * a[c];
                    colourB[c] += weights[k] * b[c];
                }
            }
            int const total = blockWidth * 4;
            unsigned char const *own = block(int(x) / blockWidth, int(y) / 4);
            uint32_t const colourWord = ReadImageDDSLE32(own + 4);
            int modulation = GetImagePVRTCModulation(ReadImageDDSLE32(own), (colourWord & 1u) != 0, twoBits,
                                                     x % uint32_t(blockWidth), y % 4);
            bool const punched = modulation < 0;
            modulation = punched ? 4 : modulation;
            unsigned char *pixel = out + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                int const v =
                    (colourA[c] * (8 - modulation) + colourB[c] * modulation + total * 4) / (total * 8);
                pixel[c] = uint8_t(v > 255 ? 255 : v);
            }
            if (punched)
                pixel[3] = 0;
        }
}

// ---------------------------------------------------------------------------
// Pixel conversion

bool ImageUtils::Convert(uint32_t width, uint32_t height, unsigned char const *src, PixelFormat srcFormat,
                         unsigned char *dst, PixelFormat dstFormat)
{
    if (src == nullptr || dst == nullptr || width == 0 || height == 0)
        return false;
    size_t const count = size_t(width) * height;
    if (srcFormat == kPixelFormatL8) {
        if (dstFormat == kPixelFormatL8) {
            if (src != dst)
                std::memmove(dst, src, count);
            return true;
        }
        if (src == dst)
            return false;
        if (dstFormat == kPixelFormatR5G6B5) {
            for (size_t i = 0; i < count; ++i) {
                uint32_t const v = src[i];
                uint16_t const word = uint16_t(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3));
                dst[2 * i] = uint8_t(word);
                dst[2 * i + 1] = uint8_t(word >> 8);
            }
            return true;
        }
        ImagePixelLayout layout;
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
    bool const knownSource = srcFormat == kPixelFormatRGB8 || srcFormat == kPixelFormatBGR8 ||
                             srcFormat == kPixelFormatRGBA8 ||
                             (srcFormat >= kPixelFormatARGB8 && srcFormat <= kPixelFormatXBGR8);
    if (!knownSource || !GetImagePixelLayout(srcFormat, from) || !GetImagePixelLayout(dstFormat, to))
        return false;
    if (srcFormat >= kPixelFormatARGB8 && (dstFormat == kPixelFormatBGRA8 || dstFormat == kPixelFormatBGRX8))
        return false;
    if (srcFormat == dstFormat) {
        if (src != dst)
            std::memmove(dst, src, count * from.iBytes);
        return true;
    }
    // Each pixel is read whole before it is written, and a widening
    // conversion onto its own buffer runs from the last pixel backwards.
    bool const backwards = src == dst && to.iBytes > from.iBytes;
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
    if (pixels == nullptr || bytesPerPixel == 0 || bytesPerPixel > 16)
        return false;
    size_t const rowSize = size_t(width) * bytesPerPixel;
    unsigned char held[16];
    if (vertical) {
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
                          uint32_t dstWidth, uint32_t dstHeight, unsigned char *dst, uint32_t)
{
    if (src == nullptr || dst == nullptr || srcWidth == 0 || srcHeight == 0 || channels == 0)
        return;
    float const scaleX = float(srcWidth) / float(dstWidth);
    float const scaleY = float(srcHeight) / float(dstHeight);
    for (uint32_t y = 0; y < dstHeight; ++y) {
        float fy = (float(y) + 0.5f) * scaleY - 0.5f;
        fy = fy < 0.0f ? 0.0f : fy;
        uint32_t y0 = uint32_t(fy);
        y0 = y0 >= srcHeight ? srcHeight - 1 : y0;
        uint32_t const y1 = y0 + 1 < srcHeight ? y0 + 1 : y0;
        float const wy = fy - float(y0) > 1.0f ? 1.0f : fy - float(y0);
        for (uint32_t x = 0; x < dstWidth; ++x) {
            float fx = (float(x) + 0.5f) * scaleX - 0.5f;
            fx = fx < 0.0f ? 0.0f : fx;
            uint32_t x0 = uint32_t(fx);
            x0 = x0 >= srcWidth ? srcWidth - 1 : x0;
            uint32_t const x1 = x0 + 1 < srcWidth ? x0 + 1 : x0;
            float const wx = fx - float(x0) > 1.0f ? 1.0f : fx - float(x0);
            for (uint32_t c = 0; c < channels; ++c) {
                auto at = [&](uint32_t px, uint32_t py) {
                    return float(src[(size_t(py) * srcWidth + px) * channels + c]);
                };
                float const top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * wx;
                float const bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * wx;
                float const v = top + (bottom - top) * wy + 0.5f;
                dst[(size_t(y) * dstWidth + x) * channels + c] =
                    uint8_t(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
            }
        }
    }
}

} // namespace Tovarin::EngineCore
