#include "graphics/resources/ImageUtils.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kTGAHeaderSize = 18;
constexpr uint32_t kDDSMinimumSize = 125;
constexpr uint32_t kDDSFlagAlphaPixels = 0x1;
constexpr uint32_t kDDSFlagFourCC = 0x4;
constexpr uint32_t kDDSFlagRGB = 0x40;
constexpr uint32_t kDDZHeaderSize = 20;

uint16_t ReadLE16(unsigned char const *p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t ReadLE32(unsigned char const *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Opens an image file through the file layer. An empty file is reported,
// since it usually means a download or a pack entry went wrong.
bool OpenImageFile(File &file, char const *path)
{
    if (path == nullptr || !file.OpenForLoad(path, true))
        return false;
    if (file.GetDataSize() == 0) {
        Log::WarningF(LogCategory::kLoadSave, "Null size image file : '%s'", path);
        file.Close();
        return false;
    }
    return true;
}

struct JPEGErrorManager
{
    jpeg_error_mgr oBase;
    std::jmp_buf oJump;
};

[[noreturn]] void OnJPEGError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrorManager *>(info->err)->oJump, 1);
}

void IgnoreJPEGMessage(j_common_ptr) {}

} // namespace

bool ImageUtils::ReadHeaderInfosTGA(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel)
{
    // A header cut short is not an image, whatever its first bytes say.
    if (data == nullptr || size < kTGAHeaderSize)
        return false;
    width = ReadLE16(data + 12);
    height = ReadLE16(data + 14);
    bytesPerPixel = data[16] / 8u;
    return true;
}

bool ImageUtils::ReadHeaderInfosTGA(char const *path, uint32_t &width, uint32_t &height,
                                    uint32_t &bytesPerPixel)
{
    File file;
    if (!OpenImageFile(file, path))
        return false;
    bool const result = ReadHeaderInfosTGA(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel);
    file.Close();
    return result;
}

bool ImageUtils::ReadHeaderInfosJPG(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height)
{
    if (data == nullptr || size == 0)
        return false;
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    info.err = jpeg_std_error(&errors.oBase);
    errors.oBase.error_exit = OnJPEGError;
    errors.oBase.output_message = IgnoreJPEGMessage;
    // Only plain C objects live in this frame, so leaving it by longjmp
    // skips no destructor.
    if (setjmp(errors.oJump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    bool result = false;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK &&
        (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr)) {
        width = info.image_width;
        height = info.image_height;
        result = true;
    }
    jpeg_destroy_decompress(&info);
    return result;
}

bool ImageUtils::ReadHeaderInfosJPG(char const *path, uint32_t &width, uint32_t &height)
{
    File file;
    if (!OpenImageFile(file, path))
        return false;
    bool const result = ReadHeaderInfosJPG(file.GetData(), file.GetDataSize(), width, height);
    file.Close();
    return result;
}

bool ImageUtils::ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel, uint32_t &kind,
                                    uint32_t &mipCount)
{
    if (data == nullptr || size < kDDSMinimumSize || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    // The 124-byte surface description follows the magic.
    unsigned char const *description = data + 4;
    uint32_t const pixelFlags = ReadLE32(description + 76);
    uint32_t const bitCount = ReadLE32(description + 84);
    uint32_t foundKind = 0;
    uint32_t foundBytes = 0;
    if (pixelFlags & kDDSFlagRGB) {
        bool const alpha = (pixelFlags & kDDSFlagAlphaPixels) != 0;
        if (alpha && bitCount == 32) {
            foundKind = kDDSKindRGBA;
            foundBytes = 4;
        } else if (!alpha && bitCount == 24) {
            foundKind = kDDSKindRGB;
            foundBytes = 3;
        }
    } else if (pixelFlags & kDDSFlagFourCC) {
        unsigned char const *fourCC = description + 80;
        if (std::memcmp(fourCC, "DXT1", 4) == 0) {
            foundKind = kDDSKindDXT1;
            foundBytes = 3;
        } else if (std::memcmp(fourCC, "DXT3", 4) == 0) {
            foundKind = kDDSKindDXT3;
            foundBytes = 4;
        } else if (std::memcmp(fourCC, "DXT5", 4) == 0) {
            foundKind = kDDSKindDXT5;
            foundBytes = 4;
        }
    }
    height = ReadLE32(description + 8);
    width = ReadLE32(description + 12);
    uint32_t const mips = ReadLE32(description + 24);
    mipCount = mips == 0 ? 1 : mips;
    kind = foundKind;
    bytesPerPixel = foundBytes;
    return foundKind != 0 && foundBytes != 0;
}

bool ImageUtils::ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel)
{
    uint32_t kind = 0;
    uint32_t mipCount = 0;
    return ReadHeaderInfosDDS(data, size, width, height, bytesPerPixel, kind, mipCount);
}

bool ImageUtils::ReadHeaderInfosDDS(char const *path, uint32_t &width, uint32_t &height,
                                    uint32_t &bytesPerPixel)
{
    File file;
    if (!OpenImageFile(file, path))
        return false;
    bool const result = ReadHeaderInfosDDS(file.GetData(), file.GetDataSize(), width, height, bytesPerPixel);
    file.Close();
    return result;
}

bool ImageUtils::ReadHeaderInfosDDZ(char const *path, uint32_t &width, uint32_t &height,
                                    uint32_t & /*unused*/)
{
    File file;
    if (!OpenImageFile(file, path))
        return false;
    unsigned char const *data = file.GetData();
    bool result = false;
    if (file.GetDataSize() < 4 || std::memcmp(data, "DDZ ", 4) != 0)
        Log::WarningF(LogCategory::kLoadSave, "The file \"%s\" doesn't appear to be a valid .ddz file !",
                      path);
    else if (file.GetDataSize() >= kDDZHeaderSize) {
        // The description's size and flags come first.
        height = ReadLE32(data + 12);
        width = ReadLE32(data + 16);
        result = true;
    }
    file.Close();
    return result;
}

} // namespace Tovarin::EngineCore
