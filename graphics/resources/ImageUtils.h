#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Image file helpers. The header readers give the size of the image stored
// in a file or in memory without decoding it; false when the data cannot be
// read or is not of that format. Files are opened through the file layer, so
// images inside packs are found like any other file.
class ImageUtils
{
public:
    // DDS kinds given by the DDS header reader.
    static constexpr uint32_t kDDSKindRGB = 1;
    static constexpr uint32_t kDDSKindRGBA = 7;
    static constexpr uint32_t kDDSKindDXT1 = 11;
    static constexpr uint32_t kDDSKindDXT3 = 12;
    static constexpr uint32_t kDDSKindDXT5 = 13;

    static bool ReadHeaderInfosTGA(char const *path, uint32_t &width, uint32_t &height,
                                   uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosTGA(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel);

    // Only RGB and YCbCr pictures are accepted; greyscale and CMYK fail.
    static bool ReadHeaderInfosJPG(char const *path, uint32_t &width, uint32_t &height);
    static bool ReadHeaderInfosJPG(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height);

    static bool ReadHeaderInfosDDS(char const *path, uint32_t &width, uint32_t &height,
                                   uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel, uint32_t &kind,
                                   uint32_t &mipCount);

    // `unused` is never written.
    static bool ReadHeaderInfosDDZ(char const *path, uint32_t &width, uint32_t &height, uint32_t &unused);
};

} // namespace Tovarin::EngineCore
