#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// Image file helpers. The header readers give the size of the image stored
// in a file without decoding it; false when the file cannot be read or is
// not of that format.
class ImageUtils
{
public:
    static bool ReadHeaderInfosTGA(char const *path, uint32_t &width, uint32_t &height);
    static bool ReadHeaderInfosJPG(char const *path, uint32_t &width, uint32_t &height);
    static bool ReadHeaderInfosDDS(char const *path, uint32_t &width, uint32_t &height);
    static bool ReadHeaderInfosDDZ(char const *path, uint32_t &width, uint32_t &height);
};

} // namespace Tovarin::EngineCore
