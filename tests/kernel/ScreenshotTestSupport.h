/*
 * Catches the files a game saves for its player and decodes BMP, TGA and JPEG bytes into one
 * common picture form. A test calls CaptureSavedFiles before the game saves, then hands the bytes
 * of an entry in SavedFiles to the decoder for its format. All three decoders give rows bottom
 * first and the same pixel layout, so pictures can be compared across formats, with ShotNear
 * allowing for small colour differences.
 */
#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Game.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

// Readers of the pictures screenshots are saved as, for comparing them
// with the frame they were taken of.

// A player file the game saved.
struct ShotFile
{
    std::string sName;
    std::vector<unsigned char> aBytes;
};

inline std::vector<ShotFile> &SavedFiles()
{
    // A static inside an inline function is one object for the whole program, so every source file
    // including this header sees the same list.
    static std::vector<ShotFile> files;
    return files;
}

// Makes the game's player files land in SavedFiles() (emptied first).
inline void CaptureSavedFiles(Game *game)
{
    SavedFiles().clear();
    game->SetPlayerFileSaveCallback(
        [](GamePlayer *, String const &name, Buffer const &data, void *) {
            // The bytes are copied into the entry, which therefore doesn't depend on the Buffer
            // after the callback returns.
            SavedFiles().push_back(
                {name.GetBuffer(),
                 std::vector<unsigned char>(data.GetData(), data.GetData() + data.GetDataSize())});
            return true;
        },
        nullptr);
}

inline uint32_t ShotLE32(std::vector<unsigned char> const &b, size_t at)
{
    // Built byte by byte, so neither alignment nor the host's byte order matters: 40 01 00 00 in
    // hex gives 0x140, or 320.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint32_t ShotLE16(std::vector<unsigned char> const &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}

// An RGB picture, bottom row first, with 0xRRGGBBAA pixels.
struct ShotImage
{
    uint32_t iWidth = 0;
    uint32_t iHeight = 0;
    std::vector<uint32_t> aPixels;
    uint32_t At(uint32_t x, uint32_t y) const { return aPixels[size_t(y) * iWidth + x]; }
};

inline uint32_t ShotRGB(unsigned char r, unsigned char g, unsigned char b)
{
    // Alpha is always 0xFF: 0x12, 0x34, 0x56 becomes 0x123456FF.
    return uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | 0xFFu;
}

inline ShotImage DecodeBMP(std::vector<unsigned char> const &b)
{
    ShotImage image;
    image.iWidth = ShotLE32(b, 18);
    image.iHeight = ShotLE32(b, 22);
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15, and (15 + 3) & ~3
    // gives 16.
    size_t const row = (size_t(image.iWidth) * 3 + 3) & ~size_t(3);
    for (uint32_t y = 0; y < image.iHeight; ++y)
        for (uint32_t x = 0; x < image.iWidth; ++x) {
            // Pixels start after the 14-byte file header and the 40-byte info header, stored as
            // blue, green, red.
            size_t const at = 54 + y * row + x * 3;
            image.aPixels.push_back(ShotRGB(b[at + 2], b[at + 1], b[at]));
        }
    return image;
}

// Run-length true-colour TGA, 24 bits, stored bottom row first.
inline ShotImage DecodeTGA(std::vector<unsigned char> const &b)
{
    ShotImage image;
    image.iWidth = ShotLE16(b, 12);
    image.iHeight = ShotLE16(b, 14);
    // The first byte gives the length of an optional ID field that sits between the 18-byte header
    // and the pixels.
    size_t at = 18 + b[0];
    size_t const count = size_t(image.iWidth) * image.iHeight;
    while (image.aPixels.size() < count && at < b.size()) {
        unsigned char const packet = b[at++];
        // The low seven bits hold the count less one, the top bit marks a run: 0x83 is one colour
        // repeated four times, 0x03 is four separate colours.
        size_t const n = (packet & 0x7F) + 1u;
        for (size_t k = 0; k < n; ++k) {
            size_t const p = (packet & 0x80) != 0 ? at : at + 3 * k;
            image.aPixels.push_back(ShotRGB(b[p + 2], b[p + 1], b[p]));
        }
        // A run takes up one stored pixel whatever its length, so 0x83 moves on by 3 bytes and
        // 0x03 by 12.
        at += (packet & 0x80) != 0 ? 3 : 3 * n;
    }
    return image;
}

// JPEG pictures come top row first: turned to bottom first here.
inline ShotImage DecodeJPEG(std::vector<unsigned char> const &b)
{
    ShotImage image;
    // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
    EXPECT_TRUE(ImageUtils::ReadHeaderInfosJPG(b.data(), uint32_t(b.size()), image.iWidth, image.iHeight));
    std::vector<unsigned char> rgb(size_t(image.iWidth) * image.iHeight * 3);
    EXPECT_TRUE(
        ImageUtils::DecompressJPG(b.data(), uint32_t(b.size()), image.iWidth, image.iHeight, rgb.data()));
    image.aPixels.resize(size_t(image.iWidth) * image.iHeight);
    for (uint32_t y = 0; y < image.iHeight; ++y)
        for (uint32_t x = 0; x < image.iWidth; ++x) {
            // With a height of 4, output row 0 reads decoded row 3.
            unsigned char const *p = &rgb[(size_t(image.iHeight - 1 - y) * image.iWidth + x) * 3];
            image.aPixels[size_t(y) * image.iWidth + x] = ShotRGB(p[0], p[1], p[2]);
        }
    return image;
}

inline bool ShotNear(uint32_t a, uint32_t b, int tolerance)
{
    // Shifts 8, 16 and 24 compare blue, green and red; alpha in the low byte is left out. The
    // tolerance is inclusive and per channel: 100 and 104 match at 4 but not at 3.
    for (int shift = 8; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

} // namespace Tovarin::EngineCore::KernelTest
