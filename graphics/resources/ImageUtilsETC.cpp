#include "graphics/resources/ImageUtils.h"

#include <cstring>

// Processor decoders of the two mobile block formats: ETC1 (OES ETC1 RGB8)
// and PVRTC at 4 and 2 bits a pixel.

namespace Tovarin::EngineCore {

namespace {

uint32_t ReadImageETCBE32(unsigned char const *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t ReadImagePVRTCLE32(unsigned char const *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The ETC1 intensity modifiers: a table codeword picks a row, a texel's
// index picks +small, +large, -small or -large.
constexpr int kImageETCModifiers[8][2] = {{2, 8},   {5, 17},  {9, 29},   {13, 42},
                                          {18, 60}, {24, 80}, {33, 106}, {47, 183}};

uint8_t ClampImageETC(int v) { return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void DecodeImageETCBlock(unsigned char const *block, unsigned char *out, uint32_t rowBytes)
{
    uint32_t const high = ReadImageETCBE32(block);
    uint32_t const low = ReadImageETCBE32(block + 4);
    bool const differential = (high & 2u) != 0;
    bool const flip = (high & 1u) != 0;
    int base[2][3];
    for (int c = 0; c < 3; ++c) {
        uint32_t const shift = 24 - 8 * uint32_t(c); // red, green, blue bytes
        if (differential) {
            int const five = int((high >> (shift + 3)) & 0x1F);
            int delta = int((high >> shift) & 0x7);
            delta = delta >= 4 ? delta - 8 : delta;
            int const second = (five + delta) & 0x1F;
            base[0][c] = (five << 3) | (five >> 2);
            base[1][c] = (second << 3) | (second >> 2);
        } else {
            base[0][c] = int((high >> (shift + 4)) & 0xF) * 17;
            base[1][c] = int((high >> shift) & 0xF) * 17;
        }
    }
    uint32_t const tables[2] = {(high >> 5) & 7u, (high >> 2) & 7u};
    for (uint32_t x = 0; x < 4; ++x)
        for (uint32_t y = 0; y < 4; ++y) {
            // Indices run down the columns: texel (x, y) is bit 4x + y of
            // both halves, the high half giving the index's upper bit.
            uint32_t const bit = 4 * x + y;
            uint32_t const index = (((low >> (bit + 16)) & 1u) << 1) | ((low >> bit) & 1u);
            uint32_t const sub = flip ? (y >= 2 ? 1 : 0) : (x >= 2 ? 1 : 0);
            int const magnitude = kImageETCModifiers[tables[sub]][index & 1u];
            int const modifier = (index & 2u) != 0 ? -magnitude : magnitude;
            unsigned char *pixel = out + size_t(y) * rowBytes + size_t(x) * 3;
            for (int c = 0; c < 3; ++c)
                pixel[c] = ClampImageETC(base[sub][c] + modifier);
        }
}

// The PVRTC block grid: at least 2 x 2 blocks, each side a power of two.
uint32_t GetImagePVRTCGrid(uint32_t blocks)
{
    uint32_t p = 2;
    while (p < blocks)
        p <<= 1;
    return p;
}

// Blocks are stored in twiddled order: the bits of the block row and column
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

// A block's colours A and B as 5-bit red, green, blue and 4-bit alpha:
// opaque colours are 5:5:5 (A keeps 4 bits of blue), translucent ones
// 3:4:4:4 (A keeps 3 bits of blue); narrower fields are widened by
// repeating their top bits, alpha by a zero bit.
struct ImagePVRTCColour
{
    int iChannels[4];
};

int WidenImagePVRTC(uint32_t v, uint32_t bits) { return int((v << (5 - bits)) | (v >> (2 * bits - 5))); }

void GetImagePVRTCColours(uint32_t word, ImagePVRTCColour &a, ImagePVRTCColour &b)
{
    uint32_t const hb = word >> 16;
    if (hb & 0x8000)
        b = {{int((hb >> 10) & 0x1F), int((hb >> 5) & 0x1F), int(hb & 0x1F), 15}};
    else
        b = {{WidenImagePVRTC((hb >> 8) & 0xF, 4), WidenImagePVRTC((hb >> 4) & 0xF, 4),
              WidenImagePVRTC(hb & 0xF, 4), int((hb >> 12) & 0x7) << 1}};
    uint32_t const ha = word & 0xFFFF;
    if (ha & 0x8000)
        a = {{int((ha >> 10) & 0x1F), int((ha >> 5) & 0x1F), WidenImagePVRTC((ha >> 1) & 0xF, 4), 15}};
    else
        a = {{WidenImagePVRTC((ha >> 8) & 0xF, 4), WidenImagePVRTC((ha >> 4) & 0xF, 4),
              WidenImagePVRTC((ha >> 1) & 0x7, 3), int((ha >> 12) & 0x7) << 1}};
}

constexpr int kImagePVRTCLevels[4] = {0, 3, 5, 8};

// The modulation bits of a block as the decoder reads them, with the mode
// flags of the 2-bit interpolated layout taken out.
struct ImagePVRTCModulation
{
    uint32_t iBits;
    bool bMode;
    // 2 bits a pixel, interpolated layout: 0 both directions, 1 across
    // only, 2 down only.
    int iInterpolation;
};

ImagePVRTCModulation GetImagePVRTCModulation(unsigned char const *block, bool twoBits)
{
    ImagePVRTCModulation m{ReadImagePVRTCLE32(block), (ReadImagePVRTCLE32(block + 4) & 1u) != 0, 0};
    if (twoBits && m.bMode) {
        // The first stored value's low bit flags a one-direction layout;
        // the 11th value's low bit then says which, and both values lose
        // their low bit to a copy of their high bit.
        if (m.iBits & 1u) {
            m.iInterpolation = (m.iBits & (1u << 20)) != 0 ? 2 : 1;
            m.iBits = (m.iBits & (1u << 21)) != 0 ? m.iBits | (1u << 20) : m.iBits & ~(1u << 20);
        }
        m.iBits = (m.iBits & 2u) != 0 ? m.iBits | 1u : m.iBits & ~1u;
    }
    return m;
}

// The stored modulation level (0 to 8) of a texel whose value is stored:
// every texel at 4 bits a pixel and in the direct 2-bit layout, the
// checkerboard's texels in the interpolated one. Sets `punched` for a
// punch-through texel.
int GetImagePVRTCStored(ImagePVRTCModulation const &m, bool twoBits, uint32_t tx, uint32_t ty, bool &punched)
{
    punched = false;
    if (!twoBits) {
        uint32_t const v = (m.iBits >> (2 * (ty * 4 + tx))) & 3u;
        if (!m.bMode)
            return kImagePVRTCLevels[v];
        punched = v == 2;
        return v == 0 ? 0 : (v == 3 ? 8 : 4);
    }
    if (!m.bMode)
        return ((m.iBits >> (ty * 8 + tx)) & 1u) != 0 ? 8 : 0;
    return kImagePVRTCLevels[(m.iBits >> (2 * ((ty * 8 + tx) / 2))) & 3u];
}

} // namespace

bool ImageUtils::DecompressETC1(uint16_t width, uint16_t height, unsigned char const *blocks,
                                unsigned char *out, PixelFormat)
{
    if (blocks == nullptr || out == nullptr)
        return width / 4 == 0 || height / 4 == 0;
    uint32_t const across = width / 4u;
    uint32_t const down = height / 4u;
    uint32_t const rowBytes = uint32_t(width) * 3;
    for (uint32_t by = 0; by < down; ++by)
        for (uint32_t bx = 0; bx < across; ++bx)
            DecodeImageETCBlock(blocks + (size_t(by) * across + bx) * 8,
                                out + (size_t(4 * by) * width + 4 * bx) * 3, rowBytes);
    return true;
}

void ImageUtils::DecompressPVRTC(unsigned char const *data, bool twoBits, uint32_t width, uint32_t height,
                                 unsigned char *out)
{
    if (data == nullptr || out == nullptr || width == 0 || height == 0)
        return;
    int const blockWidth = twoBits ? 8 : 4;
    uint32_t const across = GetImagePVRTCGrid((width + uint32_t(blockWidth) - 1) / uint32_t(blockWidth));
    uint32_t const down = GetImagePVRTCGrid((height + 3) / 4);
    auto block = [&](int bx, int by) {
        uint32_t const x = uint32_t(bx + int(across)) % across;
        uint32_t const y = uint32_t(by + int(down)) % down;
        return data + size_t(GetImagePVRTCBlockIndex(x, y, across, down)) * 8;
    };
    // The level of any texel, the image wrapping around.
    int const fullWidth = int(across) * blockWidth;
    int const fullHeight = int(down) * 4;
    auto stored = [&](int x, int y) {
        x = (x + fullWidth) % fullWidth;
        y = (y + fullHeight) % fullHeight;
        bool punched = false;
        ImagePVRTCModulation const m = GetImagePVRTCModulation(block(x / blockWidth, y / 4), twoBits);
        return GetImagePVRTCStored(m, twoBits, uint32_t(x % blockWidth), uint32_t(y % 4), punched);
    };
    int const scale = blockWidth * 4;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Colours A and B are interpolated between the centres of the
            // four blocks around the texel.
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
            int sumA[4] = {0, 0, 0, 0};
            int sumB[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                ImagePVRTCColour a, b;
                GetImagePVRTCColours(ReadImagePVRTCLE32(corners[k] + 4), a, b);
                for (int c = 0; c < 4; ++c) {
                    sumA[c] += weights[k] * a.iChannels[c];
                    sumB[c] += weights[k] * b.iChannels[c];
                }
            }
            // From scaled 5-bit (4-bit alpha) values to 8 bits, the top bits
            // repeated below.
            auto widen = [&](int v, int c) {
                if (c == 3)
                    return scale == 16 ? v + (v >> 4) : (v >> 1) + (v >> 5);
                return scale == 16 ? (v >> 1) + (v >> 6) : (v >> 2) + (v >> 7);
            };

            ImagePVRTCModulation const own =
                GetImagePVRTCModulation(block(int(x) / blockWidth, int(y) / 4), twoBits);
            uint32_t const tx = x % uint32_t(blockWidth);
            uint32_t const ty = y % 4;
            bool punched = false;
            int level = 0;
            if (twoBits && own.bMode && ((tx ^ ty) & 1u) != 0) {
                int const left = stored(int(x) - 1, int(y));
                int const right = stored(int(x) + 1, int(y));
                int const up = stored(int(x), int(y) - 1);
                int const below = stored(int(x), int(y) + 1);
                if (own.iInterpolation == 1)
                    level = (left + right + 1) / 2;
                else if (own.iInterpolation == 2)
                    level = (up + below + 1) / 2;
                else
                    level = (left + right + up + below + 2) / 4;
            } else
                level = GetImagePVRTCStored(own, twoBits, tx, ty, punched);

            unsigned char *pixel = out + (size_t(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                int const a = widen(sumA[c], c);
                int const b = widen(sumB[c], c);
                pixel[c] = uint8_t((a * (8 - level) + b * level) / 8);
            }
            if (punched)
                pixel[3] = 0;
        }
}

} // namespace Tovarin::EngineCore
