/*
 * Works on tightly packed 8-bit pixel rows that the caller owns: turning them, storing them as BMP
 * or PPM, reading BMP back, blending one image onto another, and converting to and from 16-bit
 * colour. No state is kept between calls, and the caller must have sized each destination, since
 * its length is not passed in. Rotate and WriteBMP allocate a temporary buffer and free it again.
 * The BMP reader checks header fields and data extent before it writes the first pixel, then
 * leaves the last step to Flip.
 */
#include "files/File.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"

#include <cstdio>
#include <cstring>

// Plain-image helpers: quarter turns, BMP and PPM files, alpha-blended
// copies, the neutral colour cube and 16-bit colour packing.

namespace Tovarin::EngineCore {

namespace {

// 14 bytes of file header followed by the 40-byte info header, whose own length WriteBMP stores at
// offset 14.
constexpr uint32_t kImageBMPHeaderSize = 54;

// Assembled byte by byte, so the field needs no alignment; the BMP size fields start at offsets
// such as 10 and 18, which are not multiples of 4.
uint32_t ReadImageBMPLE32(unsigned char const *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Stores the low `bytes` bytes of the value, lowest first; the 16-bit header fields pass 2, the
// others 4.
void PutImageBMPLE(unsigned char *p, uint32_t value, uint32_t bytes)
{
    for (uint32_t i = 0; i < bytes; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// BMP rows are padded with zero bytes to a multiple of 4.
size_t GetImageBMPRowSize(uint32_t width) { return (size_t(width) * 3 + 3) & ~size_t(3); }

// Where red, green, blue and alpha sit in the pixel formats BitBlt takes;
// false for any other format.
bool GetImageBlitLayout(ImageUtils::PixelFormat format, uint32_t &bytes, int &r, int &g, int &b, int &a)
{
    switch (format) {
    case ImageUtils::kPixelFormatBGR8:
        // An alpha position of -1 means the format has none; BitBlt then takes the pixel as opaque
        // and writes no alpha back.
        bytes = 3, r = 2, g = 1, b = 0, a = -1;
        return true;
    case ImageUtils::kPixelFormatRGBA8:
        bytes = 4, r = 0, g = 1, b = 2, a = 3;
        return true;
    case ImageUtils::kPixelFormatBGRA8:
        bytes = 4, r = 2, g = 1, b = 0, a = 3;
        return true;
    default:
        return false;
    }
}

} // namespace

// Turns the image in place by a quarter, so the result is `height` pixels wide and `width` high.
// With the top row first, `direction` true turns anticlockwise: the rows ABC, DEF become CF, BE,
// AD. False turns clockwise and gives DA, EB, FC.
bool ImageUtils::Rotate(uint32_t width, uint32_t height, uint32_t channels, unsigned char *data,
                        bool direction)
{
    if (data == nullptr || channels == 0)
        return false;
    size_t const size = size_t(width) * height * channels;
    if (size == 0)
        return true;
    unsigned char *copy = nullptr;
    // AllocArray is given a 32-bit count, so a larger size is refused before the cast could cut it
    // short.
    if (size > 0xFFFFFFFFu || !Memory::AllocArray(uint32_t(size), copy))
        return false;
    // The turn reads from a copy because source and target positions differ, and writing in place
    // would destroy pixels still to be read.
    std::memcpy(copy, data, size);
    for (uint32_t i = 0; i < width; ++i)
        for (uint32_t j = 0; j < height; ++j) {
            uint32_t const column = direction ? width - 1 - i : i;
            uint32_t const row = direction ? j : height - 1 - j;
            std::memcpy(data + (size_t(i) * height + j) * channels,
                        copy + (size_t(row) * width + column) * channels, channels);
        }
    Memory::FreeArray(copy);
    return true;
}

bool ImageUtils::WritePPM(char const *path, uint32_t width, uint32_t height, uint32_t channels,
                          unsigned char const *data)
{
    // Pixels of fewer than three bytes have no red, green and blue to write.
    uint32_t const stride = channels == 0 ? 3 : channels;
    if (path == nullptr || data == nullptr || stride < 3)
        return false;
    char header[64];
    int const length = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", int(width), int(height));
    File file;
    if (!file.OpenForSave(path, true, uint32_t(length) + width * height * 3))
        return false;
    file.WriteBuffer(header, 1, uint32_t(length));
    size_t const count = size_t(width) * height;
    // Three-byte pixels are already laid out as the file wants them and go out in one call; wider
    // ones give their first three bytes each, dropping alpha.
    if (stride == 3)
        file.WriteBuffer(data, 3, uint32_t(count));
    else
        for (size_t i = 0; i < count; ++i)
            file.WriteBuffer(data + i * stride, 1, 3);
    return file.Close();
}

bool ImageUtils::DecompressBMP(unsigned char const *file, uint32_t size, uint32_t width, uint32_t height,
                               unsigned char *dst)
{
    if (file == nullptr || size < kImageBMPHeaderSize || width == 0 || height == 0 || dst == nullptr)
        return false;
    uint32_t const offset = ReadImageBMPLE32(file + 10);
    uint32_t const imageSize = ReadImageBMPLE32(file + 34);
    // The sum is taken in 64 bits, so a large offset cannot wrap round and pass. A negative
    // height, BMP's mark for top-down rows, reads here as a huge unsigned number and fails to
    // match an ordinary height.
    if (ReadImageBMPLE32(file + 18) != width || ReadImageBMPLE32(file + 22) != height ||
        uint64_t(offset) + imageSize > size)
        return false;
    // Only uncompressed 24-bit pictures are decoded; anything else is a
    // failure rather than an empty picture.
    uint32_t const bitCount = uint32_t(file[28]) | (uint32_t(file[29]) << 8);
    if (ReadImageBMPLE32(file + 30) != 0 || bitCount != 24)
        return false;
    size_t const rowSize = GetImageBMPRowSize(width);
    // The size field in the header may be 0 for uncompressed pictures, so the extent is also
    // worked out from the dimensions. The last row needs no padding: at width 5 and height 2, rows
    // are 16 bytes apart and 16 + 15 = 31 bytes must follow the offset.
    if (uint64_t(offset) + uint64_t(rowSize) * (height - 1) + uint64_t(width) * 3 > size)
        return false;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(dst + size_t(y) * width * 3, file + offset + size_t(y) * rowSize, size_t(width) * 3);
    return Flip(width, height, 3, dst, true);
}

bool ImageUtils::WriteBMP(char const *path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                          unsigned char const *data)
{
    if (path == nullptr || data == nullptr || bytesPerPixel < 3)
        return false;
    size_t const rowSize = GetImageBMPRowSize(width);
    uint32_t const pixelBytes = width * height * 3;
    // The bytes not set below stay zero, among them the compression field at 30, where zero means
    // uncompressed.
    unsigned char header[kImageBMPHeaderSize] = {'B', 'M'};
    PutImageBMPLE(header + 2, kImageBMPHeaderSize + pixelBytes, 4);
    PutImageBMPLE(header + 10, kImageBMPHeaderSize, 4);
    PutImageBMPLE(header + 14, 40, 4);
    PutImageBMPLE(header + 18, width, 4);
    PutImageBMPLE(header + 22, height, 4);
    PutImageBMPLE(header + 26, 1, 2);
    PutImageBMPLE(header + 28, 24, 2);
    PutImageBMPLE(header + 34, pixelBytes, 4);
    File file;
    if (!file.OpenForSave(path, true, uint32_t(kImageBMPHeaderSize + rowSize * height)))
        return false;
    file.WriteBuffer(header, 1, kImageBMPHeaderSize);
    unsigned char *row = nullptr;
    if (rowSize != 0 && !Memory::AllocArray(uint32_t(rowSize), row)) {
        file.Close();
        return false;
    }
    // Rows go out in memory order. A positive BMP height means bottom row first, so the first row
    // of `data` becomes the bottom of the picture.
    for (uint32_t y = 0; y < height; ++y) {
        // Clears the padding at the row's end, which the pixel loop doesn't reach: 1 byte at width
        // 5, where 15 colour bytes fill a 16-byte row.
        std::memset(row, 0, rowSize);
        unsigned char const *pixel = data + size_t(y) * width * bytesPerPixel;
        for (uint32_t x = 0; x < width; ++x, pixel += bytesPerPixel) {
            // BMP stores blue first, so red and blue change places; a fourth source byte is
            // skipped.
            row[3 * x] = pixel[2];
            row[3 * x + 1] = pixel[1];
            row[3 * x + 2] = pixel[0];
        }
        file.WriteBuffer(row, 1, uint32_t(rowSize));
    }
    if (row != nullptr)
        Memory::FreeArray(row);
    return file.Close();
}

// Draws the source with its top left corner at (x, y) of the target, clipping pixel by pixel, so
// the position may be negative or reach past the edges. Colours are not premultiplied by alpha.
// The last parameter is ignored.
void ImageUtils::BitBlt(uint32_t width, uint32_t height, PixelFormat srcFormat, unsigned char const *src,
                        int x, int y, uint32_t dstWidth, uint32_t dstHeight, PixelFormat dstFormat,
                        unsigned char *dst, int)
{
    uint32_t sBytes = 0, dBytes = 0;
    int sr, sg, sb, sa, dr, dg, db, da;
    if (src == nullptr || dst == nullptr || !GetImageBlitLayout(srcFormat, sBytes, sr, sg, sb, sa) ||
        !GetImageBlitLayout(dstFormat, dBytes, dr, dg, db, da))
        return;
    for (uint32_t row = 0; row < height; ++row) {
        // 64-bit arithmetic keeps a negative y from turning into a large unsigned row.
        int64_t const ty = int64_t(y) + row;
        if (ty < 0 || ty >= int64_t(dstHeight))
            continue;
        for (uint32_t column = 0; column < width; ++column) {
            int64_t const tx = int64_t(x) + column;
            if (tx < 0 || tx >= int64_t(dstWidth))
                continue;
            unsigned char const *s = src + (size_t(row) * width + column) * sBytes;
            unsigned char *d = dst + (size_t(ty) * dstWidth + size_t(tx)) * dBytes;
            uint32_t const as = sa >= 0 ? s[sa] : 255u;
            if (as == 0)
                continue;
            uint32_t const cs[3] = {s[sr], s[sg], s[sb]};
            uint32_t const ad = da >= 0 ? d[da] : 255u;
            uint32_t out[4] = {cs[0], cs[1], cs[2], as};
            // The share of the target that still shows through. With source alpha 128 over an
            // opaque target, t is 127 and u is 255, so a source value of 200 over 100 gives 150.
            // When t is 0 the source pixel and its alpha replace the target outright.
            uint32_t const t = (255 - as) * ad / 255;
            if (ad != 0 && as != 255 && t != 0) {
                uint32_t const cd[3] = {d[dr], d[dg], d[db]};
                uint32_t const u = as + t;
                // Equal channels keep their value, which the truncated float sum could otherwise
                // lower by one.
                for (int c = 0; c < 3; ++c)
                    if (cd[c] != cs[c])
                        out[c] = uint32_t(float(cd[c]) * float(t) / float(u) +
                                          float(cs[c]) * float(as) / float(u));
                out[3] = u > 255 ? 255 : u;
            }
            d[dr] = uint8_t(out[0]);
            d[dg] = uint8_t(out[1]);
            d[db] = uint8_t(out[2]);
            if (da >= 0)
                d[da] = uint8_t(out[3]);
        }
    }
}

bool ImageUtils::CreateNeutral3DLUT(uint32_t size, unsigned char *data)
{
    if (data == nullptr)
        return size == 0;
    // Spreads the entries over 0 to 255, truncating: at size 33 the step is 7.96875, so entry 1 is
    // 7 and entry 32 is 255. Size 1 would divide by zero and gets a single black entry instead.
    float const f = size > 1 ? 255.0f / float(size - 1) : 0.0f;
    unsigned char *out = data;
    // Red changes fastest and blue slowest, filling size * size * size * 3 bytes.
    for (uint32_t i = 0; i < size; ++i)
        for (uint32_t j = 0; j < size; ++j)
            for (uint32_t k = 0; k < size; ++k) {
                *out++ = uint8_t(float(k) * f);
                *out++ = uint8_t(float(j) * f);
                *out++ = uint8_t(float(i) * f);
            }
    return true;
}

bool ImageUtils::CompressR5G6B5(uint32_t width, uint32_t height, uint32_t srcStride, unsigned char const *src,
                                uint16_t *dst)
{
    if (src == nullptr || dst == nullptr)
        return false;
    size_t const count = size_t(width) * height;
    // Red takes the top 5 bits, green the middle 6, blue the low 5, the lower bits being cut off:
    // 255, 128, 64 becomes 0xFC08. `srcStride` is the byte distance between pixels and must be at
    // least 3 for separate pixels.
    for (size_t i = 0; i < count; ++i, src += srcStride)
        dst[i] = uint16_t(((src[0] >> 3) << 11) | ((src[1] >> 2) << 5) | (src[2] >> 3));
    return true;
}

bool ImageUtils::DecompressR5G6B5(uint32_t width, uint32_t height, uint32_t dstStride, uint16_t const *src,
                                  unsigned char *dst)
{
    if (src == nullptr || dst == nullptr)
        return false;
    size_t const count = size_t(width) * height;
    for (size_t i = 0; i < count; ++i, dst += dstStride) {
        uint32_t const v = src[i];
        // The lost low bits come back as zeros, so 0xFC08 gives 248, 128, 64 and white becomes
        // 248, 252, 248. Bytes after the third of each pixel are left untouched.
        dst[0] = uint8_t((v >> 8) & 0xF8);
        dst[1] = uint8_t((v >> 3) & 0xFC);
        dst[2] = uint8_t((v << 3) & 0xFF);
    }
    return true;
}

} // namespace Tovarin::EngineCore
