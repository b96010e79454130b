/*
 * Reads picture sizes from TGA, JPEG, DDS and DDZ headers, and decodes and encodes JPEG through
 * libjpeg. The path overloads load the file, pass its bytes to the same checks as the in-memory
 * overloads and close it before returning. JPEG pixels are handled as tightly packed three-byte
 * RGB with the bottom row first in memory, so both directions flip the rows. A libjpeg error comes
 * back as a long jump to the calling function, which destroys the codec object and returns false.
 */
#include "graphics/resources/ImageUtils.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kTGAHeaderSize = 18;
constexpr uint32_t kDDSMinimumSize = 125;

// Joins the bytes by hand, so the result depends neither on the machine's byte order nor on the
// pointer's alignment: bytes 0x80, 0x02 give 0x0280, which is 640.
uint16_t ReadLE16(unsigned char const *p) { return uint16_t(p[0] | (p[1] << 8)); }

// Opens an image file through the file layer. An empty file is reported,
// since it usually means a download or a pack entry went wrong.
bool OpenImageFile(File &file, char const *path)
{
    // On true the caller holds an open file and has to close it; on false nothing is left for it
    // to close.
    if (path == nullptr || !file.OpenForLoad(path, true))
        return false;
    if (file.GetDataSize() == 0) {
        Log::WarningF(LogCategory::kLoadSave, "Null size image file : '%s'", path);
        file.Close();
        return false;
    }
    return true;
}

// The libjpeg error manager extended with the place to jump back to. libjpeg only knows the
// address of oBase, and the error handler casts that address back to the whole struct, so oBase
// has to stay the first member.
struct JPEGErrorManager
{
    jpeg_error_mgr oBase;
    std::jmp_buf oJump;
};

// Replaces libjpeg's default handler, which ends the process. libjpeg requires that this function
// does not return, and the jump is only valid while the function that called setjmp is still
// running.
[[noreturn]] void OnJPEGError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JPEGErrorManager *>(info->err)->oJump, 1);
}

// Drops the text that libjpeg would otherwise print to the error stream.
void IgnoreJPEGMessage(j_common_ptr) {}

// Counts warnings (level -1) such as data ending early, which the decoder
// otherwise papers over with grey.
void CountJPEGWarning(j_common_ptr info, int level)
{
    // Levels of 0 and above are trace messages and do not count. DecompressJPG reads the counter
    // at the end to tell a whole picture from a damaged one.
    if (level < 0)
        ++info->err->num_warnings;
}

// Has to run before the codec object is created: creation clears the struct but keeps err, and can
// already raise an error itself. The errors object has to live as long as the codec object.
void SetUpJPEGErrors(JPEGErrorManager &errors, j_common_ptr info)
{
    // jpeg_std_error fills in every handler, so the three replacements have to come after it.
    info->err = jpeg_std_error(&errors.oBase);
    errors.oBase.error_exit = OnJPEGError;
    errors.oBase.output_message = IgnoreJPEGMessage;
    errors.oBase.emit_message = CountJPEGWarning;
}

// Encodes RGB rows, top of the picture (last memory row) first, into a
// stream allocated by libjpeg; the caller frees it with free().
bool EncodeJPEGStream(uint32_t width, uint32_t height, unsigned char const *pixels, uint8_t quality,
                      unsigned char *&stream, unsigned long &streamSize)
{
    jpeg_compress_struct info;
    JPEGErrorManager errors;
    SetUpJPEGErrors(errors, reinterpret_cast<j_common_ptr>(&info));
    // A null pointer with size 0 makes jpeg_mem_dest allocate a buffer of its own and enlarge it
    // as the stream grows.
    stream = nullptr;
    streamSize = 0;
    if (setjmp(errors.oJump) != 0) {
        jpeg_destroy_compress(&info);
        free(stream);
        stream = nullptr;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &stream, &streamSize);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so that is set first, and the quality comes
    // after because the defaults set it too.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    size_t const rowSize = size_t(width) * 3;
    while (info.next_scanline < info.image_height) {
        // With a height of 4, scanline 0 is read from memory row 3 and scanline 3 from row 0. The
        // cast only satisfies the library's type; compression does not write to the rows.
        JSAMPROW row[1] = {const_cast<JSAMPROW>(pixels + (height - 1 - info.next_scanline) * rowSize)};
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool ImageUtils::ReadHeaderInfosTGA(unsigned char const *data, uint32_t size, uint32_t &width,
                                    uint32_t &height, uint32_t &bytesPerPixel)
{
    // A header cut short is not an image, whatever its first bytes say.
    if (data == nullptr || size < kTGAHeaderSize)
        return false;
    // A TGA header keeps the width at byte 12, the height at byte 14 and the bits per pixel at
    // byte 16, so 24 bits become 3 bytes and 32 bits become 4.
    uint32_t const w = ReadLE16(data + 12);
    uint32_t const h = ReadLE16(data + 14);
    if (w > kMaxImageSide || h > kMaxImageSide) {
        WarnRefused("TGA", "picture larger than the largest accepted side");
        return false;
    }
    width = w;
    height = h;
    bytesPerPixel = data[16] / 8u;
    return true;
}

bool ImageUtils::ReadHeaderInfosTGA(char const *path, uint32_t &width, uint32_t &height,
                                    uint32_t &bytesPerPixel)
{
    // The file's data is only used while the file is open, so the header is read before Close.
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
    // Only the markers up to the start of the picture are read; no pixels are decoded. Width and
    // height are written on success only.
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    SetUpJPEGErrors(errors, reinterpret_cast<j_common_ptr>(&info));
    // Only plain C objects live in this frame, so leaving it by longjmp
    // skips no destructor.
    if (setjmp(errors.oJump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    // Stays false for colour spaces other than RGB and YCbCr, such as greyscale or CMYK, which are
    // turned down without a warning.
    bool result = false;
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK &&
        (info.jpeg_color_space == JCS_RGB || info.jpeg_color_space == JCS_YCbCr)) {
        if (info.image_width > kMaxImageSide || info.image_height > kMaxImageSide)
            WarnRefused("JPEG", "picture larger than the largest accepted side");
        else {
            width = info.image_width;
            height = info.image_height;
            result = true;
        }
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
    DDSHeader header;
    if (data == nullptr || size < kDDSMinimumSize || std::memcmp(data, "DDS ", 4) != 0)
        return false;
    if (!ReadDDSHeader(data, size, header)) {
        WarnRefused("DDS", "header cut short");
        return false;
    }
    // Only the layouts DecompressDDS decodes.
    uint32_t foundKind = 0;
    // Bytes per pixel of the decoded picture, not of the stored data: DXT1 packs 16 pixels into 8
    // bytes, yet counts as 3 here.
    uint32_t foundBytes = 0;
    switch (header.iDDSFormat) {
    case 1:
        foundKind = kDDSKindDXT1;
        foundBytes = 3;
        break;
    case 3:
    case 5:
        foundKind = header.iDDSFormat == 3 ? kDDSKindDXT3 : kDDSKindDXT5;
        foundBytes = 4;
        break;
    case 6:
        foundKind = kDDSKindRGB;
        foundBytes = 3;
        break;
    case 7:
        foundKind = kDDSKindRGBA;
        foundBytes = 4;
        break;
    default:
        break;
    }
    if (header.iWidth > kMaxImageSide || header.iHeight > kMaxImageSide) {
        WarnRefused("DDS", "picture larger than the largest accepted side");
        return false;
    }
    // The outputs are written even when the layout is not one of those above; the function then
    // returns false with kind and bytesPerPixel at 0. The kind constants therefore have to be
    // non-zero.
    height = header.iHeight;
    width = header.iWidth;
    // A header that gives no mip count still holds the main picture, so 0 is reported as 1.
    mipCount = header.iMipCount == 0 ? 1 : header.iMipCount;
    kind = foundKind;
    bytesPerPixel = foundBytes;
    return foundKind != 0;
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

// Gives the size only; the caller's bytes-per-pixel variable is left as it was.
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
    else {
        // The same description as a DDS file.
        DDSHeader header;
        result = ReadDDSHeader(data, file.GetDataSize(), header);
        if (result) {
            height = header.iHeight;
            width = header.iWidth;
        }
    }
    file.Close();
    return result;
}

// Decodes to RGB at the requested size, resampling when the stream's own size differs. The out
// buffer has to hold width * height * 3 bytes. After a failure it may already contain some decoded
// rows.
bool ImageUtils::DecompressJPG(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                               unsigned char *out)
{
    if (data == nullptr || size == 0 || width == 0 || height == 0 || out == nullptr)
        return false;
    jpeg_decompress_struct info;
    JPEGErrorManager errors;
    SetUpJPEGErrors(errors, reinterpret_cast<j_common_ptr>(&info));
    // Set before the jump point, freed after it: volatile keeps the value
    // the jump finds.
    unsigned char *volatile scratch = nullptr;
    size_t volatile scratchSize = 0;
    if (setjmp(errors.oJump) != 0) {
        jpeg_destroy_decompress(&info);
        if (scratch != nullptr)
            Memory::OptimizedFree(scratch, scratchSize);
        WarnRefused("JPEG", "data damaged or cut short");
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    // The size limit is checked before decompression starts, so an oversized picture is refused
    // before its buffers are allocated.
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        jpeg_destroy_decompress(&info);
        WarnRefused("JPEG", "unreadable header or picture too large");
        return false;
    }
    // Has to stand between reading the header, which picks a default output colour space, and
    // starting decompression, which fixes it. This makes greyscale streams come out with three
    // bytes a pixel too.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    uint32_t const imageWidth = info.output_width;
    uint32_t const imageHeight = info.output_height;
    // When the sizes match, rows go straight into the caller's buffer; otherwise the picture is
    // decoded whole into scratch memory first.
    bool const direct = imageWidth == width && imageHeight == height;
    unsigned char *target = out;
    if (!direct) {
        scratchSize = size_t(imageWidth) * imageHeight * 3;
        scratch = static_cast<unsigned char *>(Memory::OptimizedMalloc(scratchSize, 0, __FILE__, __LINE__));
        if (scratch == nullptr) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        target = scratch;
    }
    size_t const rowSize = size_t(imageWidth) * 3;
    while (info.output_scanline < imageHeight) {
        // Scanline 0 is the top of the picture and goes to the last memory row, mirroring the
        // order the encoder reads them in.
        JSAMPROW row[1] = {target + (imageHeight - 1 - info.output_scanline) * rowSize};
        jpeg_read_scanlines(&info, row, 1);
    }
    jpeg_finish_decompress(&info);
    // Data that ended early decodes to grey: a damaged file, not a picture.
    bool const complete = errors.oBase.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    if (complete && !direct)
        Resample(imageWidth, imageHeight, 3, scratch, width, height, out);
    if (scratch != nullptr)
        Memory::OptimizedFree(scratch, scratchSize);
    if (!complete)
        WarnRefused("JPEG", "data damaged or cut short");
    return complete;
}

// On entry size is the capacity of out; on success it becomes the length of the stream. With a
// capacity of 1000, a 900-byte stream sets it to 900, while a 1200-byte one returns false and
// leaves both size and out untouched.
bool ImageUtils::CompressJPG(uint32_t width, uint32_t height, uint32_t components,
                             unsigned char const *pixels, unsigned char *out, uint32_t &size, uint8_t quality,
                             bool)
{
    if (components != 3 || pixels == nullptr || out == nullptr || width == 0 || height == 0)
        return false;
    unsigned char *stream = nullptr;
    unsigned long streamSize = 0;
    if (!EncodeJPEGStream(width, height, pixels, quality, stream, streamSize))
        return false;
    // The caller's buffer is not grown: a stream that does not fit fails.
    bool const fits = streamSize <= size;
    if (fits) {
        std::memcpy(out, stream, streamSize);
        size = uint32_t(streamSize);
    }
    // libjpeg allocated the stream with malloc, so it goes back through free and not through
    // Memory.
    free(stream);
    return fits;
}

bool ImageUtils::WriteJPG(char const *path, uint32_t width, uint32_t height, uint32_t components,
                          unsigned char const *pixels, uint8_t quality, bool swap)
{
    if (components != 3 || pixels == nullptr || path == nullptr || width == 0 || height == 0)
        return false;
    size_t const pixelBytes = size_t(width) * height * 3;
    unsigned char *swapped = nullptr;
    // Exchanges the first and third byte of each pixel, so 10, 20, 30 becomes 30, 20, 10. The work
    // is done on a copy because the caller's pixels are const.
    if (swap) {
        swapped = static_cast<unsigned char *>(Memory::OptimizedMalloc(pixelBytes, 0, __FILE__, __LINE__));
        if (swapped == nullptr)
            return false;
        for (size_t i = 0; i < pixelBytes; i += 3) {
            swapped[i] = pixels[i + 2];
            swapped[i + 1] = pixels[i + 1];
            swapped[i + 2] = pixels[i];
        }
    }
    // The stream grows as needed: small pictures take more than 3 bytes a
    // pixel once the JPEG tables are counted.
    unsigned char *stream = nullptr;
    unsigned long streamSize = 0;
    bool ok = EncodeJPEGStream(width, height, swap ? swapped : pixels, quality, stream, streamSize);
    if (swapped != nullptr)
        Memory::OptimizedFree(swapped, pixelBytes);
    // The file is opened only once encoding has succeeded, so a failed encode does not touch what
    // is at the path.
    if (ok) {
        File file;
        ok = file.OpenForSave(path, true, uint32_t(streamSize));
        if (ok) {
            file.WriteBuffer(stream, 1, uint32_t(streamSize));
            ok = file.Close();
        }
    }
    // Also reached after a failed encode, where the stream is null and free does nothing.
    free(stream);
    return ok;
}

unsigned int ImageUtils::JPGDecompressor::Run()
{
    // The flag is stored after decoding has returned, so the pixels are already in the output
    // buffer when it turns true. The return value runs the other way round: 0 means success.
    bool const decoded = DecompressJPG(pInputData, iInputSize, iWidth, iHeight, pOutputBuffer);
    bSucceeded.store(decoded);
    return decoded ? 0 : 1;
}

} // namespace Tovarin::EngineCore
