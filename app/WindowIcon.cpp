/*
 * Builds the window icon from a small character drawing, turning each character into a colour and
 * doubling it in both directions. The pixels are made on the first call and kept, so the returned
 * pointer stays valid for later callers.
 */
#include "app/MainWindow.h"

#include <array>
#include <cstddef>

namespace Tovarin::ClientCore {

namespace {

// The icon at half size, one character per pixel: '.' transparent, '#' the
// tile, 'o' the letter.
constexpr int32_t kWindowIconArtSize = 16;
constexpr char const *kWindowIconArt[kWindowIconArtSize] = {
    ".##############.", //
    "################", //
    "##oo########oo##", //
    "##ooo######ooo##", //
    "###ooo####ooo###", //
    "###ooo####ooo###", //
    "####ooo##ooo####", //
    "####ooo##ooo####", //
    "#####oooooo#####", //
    "#####oooooo#####", //
    "######oooo######", //
    "######oooo######", //
    "#######oo#######", //
    "################", //
    "################", //
    ".##############.", //
};

struct WindowIconColour
{
    unsigned char aRGBA[4];
};

WindowIconColour WindowIconColourOf(char c)
{
    // Any character other than the tile and the letter becomes fully transparent.
    switch (c) {
    case '#':
        return {{20, 60, 90, 255}};
    case 'o':
        return {{240, 180, 40, 255}};
    default:
        return {{0, 0, 0, 0}};
    }
}

} // namespace

unsigned char const *MainWindow::GetIconPixels()
{
    static std::array<unsigned char, kIconSize *kIconSize * 4> const pixels = [] {
        std::array<unsigned char, kIconSize * kIconSize * 4> out{};
        int32_t const scale = kIconSize / kWindowIconArtSize;
        for (int32_t y = 0; y < kIconSize; ++y)
            for (int32_t x = 0; x < kIconSize; ++x) {
                // The scale is 32 / 16 = 2, so each character fills 2 x 2 pixels. Pixel x 5, y 4
                // reads row 2, column 2, an 'o', and fills bytes 532 to 535.
                WindowIconColour const colour = WindowIconColourOf(kWindowIconArt[y / scale][x / scale]);
                for (int32_t k = 0; k < 4; ++k)
                    out[std::size_t((y * kIconSize + x) * 4 + k)] = colour.aRGBA[k];
            }
        return out;
    }();
    return pixels.data();
}

} // namespace Tovarin::ClientCore
