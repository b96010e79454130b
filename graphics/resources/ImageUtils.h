#pragma once

#include "foundation/Thread.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class Buffer;

// Image routines: header readers, decoders and encoders of TGA, JPEG, DDS
// and PVR images, and conversion between plain pixel layouts. Images in
// memory are tightly packed rows, bottom row first. The header readers give
// the size of the image stored in a file or in memory without decoding it;
// false when the data cannot be read or is not of that format. Files are
// opened through the file layer, so images inside packs are found like any
// other file. Data that claims more than it holds is refused with a warning
// and never read past its end.
class ImageUtils
{
public:
    // DDS kinds given by the DDS header reader.
    static constexpr uint32_t kDDSKindRGB = 1;
    static constexpr uint32_t kDDSKindRGBA = 7;
    static constexpr uint32_t kDDSKindDXT1 = 11;
    static constexpr uint32_t kDDSKindDXT3 = 12;
    static constexpr uint32_t kDDSKindDXT5 = 13;

    // The largest side accepted from an image header, so that a lying
    // header cannot ask for gigabytes.
    static constexpr uint32_t kMaxImageSide = 16384;

    // Pixel layouts, numbered as the texture formats; bytes in memory order.
    enum PixelFormat : uint32_t
    {
        kPixelFormatNone = 0,
        kPixelFormatRGB8 = 1,
        kPixelFormatBGR8 = 2,
        kPixelFormatRGBA8 = 3,
        kPixelFormatRGBX8 = 4,
        kPixelFormatBGRA8 = 5,
        kPixelFormatBGRX8 = 6,
        kPixelFormatARGB8 = 7,
        kPixelFormatXRGB8 = 8,
        kPixelFormatABGR8 = 9,
        kPixelFormatXBGR8 = 10,
        kPixelFormatDXT1 = 11,
        kPixelFormatDXT3 = 12,
        kPixelFormatDXT5 = 13,
        kPixelFormatPVRTC2RGB = 18,
        kPixelFormatPVRTC4RGB = 19,
        kPixelFormatPVRTC2RGBA = 20,
        kPixelFormatPVRTC4RGBA = 21,
        kPixelFormatR5G6B5 = 22,
        kPixelFormatL8 = 32
    };

    // A decoder run on a worker thread. The owner hands over the input
    // (allocated with Memory::AllocArray, owned from then on) and an output
    // buffer of width x height pixels, starts the thread, waits for
    // IsRunning to turn false and reads the output. The destructor waits for
    // the thread and frees both buffers.
    class Decompressor : public Thread
    {
    public:
        Decompressor(char const *name);
        ~Decompressor() override;
        unsigned char *pInputData = nullptr;
        uint32_t iInputSize = 0;
        unsigned char *pOutputBuffer = nullptr;
        uint32_t iWidth = 0;
        uint32_t iHeight = 0;
    };

    // Run decodes a TGA file and returns 0.
    class TGADecompressor : public Decompressor
    {
    public:
        TGADecompressor() : Decompressor("TGADecompressorThread") {}

    protected:
        unsigned int Run() override;
    };

    // Run decodes a JPEG and returns 0 on success, 1 on failure.
    class JPGDecompressor : public Decompressor
    {
    public:
        JPGDecompressor() : Decompressor("JPGDecompressorThread") {}
        // Set by Run when the picture was decoded.
        std::atomic<bool> bSucceeded{false};

    protected:
        unsigned int Run() override;
    };

    // Kept for its callers; compresses nothing.
    class DXTCompressor : public Thread
    {
    public:
        DXTCompressor();
        ~DXTCompressor() override;
        unsigned char *pInputData = nullptr;
        uint32_t iWidth = 0;
        uint32_t iHeight = 0;
        uint32_t iFormat = 3;
        unsigned char *pOutputBuffer = nullptr;

    protected:
        unsigned int Run() override;
    };

    // ------------------------------------------------------------------
    // TGA

    static bool ReadHeaderInfosTGA(char const *path, uint32_t &width, uint32_t &height,
                                   uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosTGA(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel);
    // Decodes a 24- or 32-bit image of type 2 or 10 into RGB or RGBA rows;
    // `out` holds width x height x 3 or 4 bytes.
    static bool DecompressTGA(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *out);
    // Encodes a whole TGA file image into `out` (emptied first).
    static bool CompressTGA(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                            unsigned char const *pixels, Buffer &out, uint32_t &outSize, bool runLength,
                            bool fileOrder);
    static bool WriteTGA(char const *path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                         unsigned char const *pixels, bool runLength, bool fileOrder);
    // Rewrites a TGA file as a run-length image carrying `value` (the slice
    // count) in the engine's metadata block; 0 or 1 writes no block.
    static bool WriteTGAMetaData(char const *path, uint32_t value);
    static bool ReadTGAMetaData(char const *path, uint32_t &value);

    // ------------------------------------------------------------------
    // JPEG

    // Only RGB and YCbCr pictures are accepted; greyscale and CMYK fail.
    static bool ReadHeaderInfosJPG(char const *path, uint32_t &width, uint32_t &height);
    static bool ReadHeaderInfosJPG(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height);
    // Decodes into width x height RGB rows, resampling when the picture has
    // another size.
    static bool DecompressJPG(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *out);
    // Encodes RGB rows; `size` gives the capacity of `out` and receives the
    // stream's size. Fails when the stream does not fit.
    static bool CompressJPG(uint32_t width, uint32_t height, uint32_t components, unsigned char const *pixels,
                            unsigned char *out, uint32_t &size, uint8_t quality, bool unused = false);
    // With `swap`, the pixels are BGR.
    static bool WriteJPG(char const *path, uint32_t width, uint32_t height, uint32_t components,
                         unsigned char const *pixels, uint8_t quality, bool swap);

    // ------------------------------------------------------------------
    // DDS, DDZ, DXT and PVR

    static bool ReadHeaderInfosDDS(char const *path, uint32_t &width, uint32_t &height,
                                   uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosDDS(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel, uint32_t &kind,
                                   uint32_t &mipCount);
    // `unused` is never written.
    static bool ReadHeaderInfosDDZ(char const *path, uint32_t &width, uint32_t &height, uint32_t &unused);
    // Decodes the first level to RGB8 or RGBA8 at the header's size.
    static bool DecompressDDS(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *out);
    // Always false.
    static bool DecompressDDZ(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *out);
    // Decode ceil(w/4) x ceil(h/4) blocks into an output of format 1 to 10.
    static bool DecompressDXT1(uint16_t width, uint16_t height, unsigned char const *blocks,
                               unsigned char *out, PixelFormat format);
    static bool DecompressDXT3(uint16_t width, uint16_t height, unsigned char const *blocks,
                               unsigned char *out, PixelFormat format);
    static bool DecompressDXT5(uint16_t width, uint16_t height, unsigned char const *blocks,
                               unsigned char *out, PixelFormat format);
    // Do nothing and succeed.
    static bool CompressDXT1(uint32_t width, uint32_t height, unsigned char const *pixels,
                             unsigned char *out);
    static bool CompressDXT5(uint32_t width, uint32_t height, unsigned char const *pixels,
                             unsigned char *out);

    static bool ReadHeaderInfosPVR(char const *path, uint32_t &width, uint32_t &height,
                                   uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosPVR(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel);
    static bool ReadHeaderInfosPVR(unsigned char const *data, uint32_t size, uint32_t &width,
                                   uint32_t &height, uint32_t &bytesPerPixel, uint32_t &format,
                                   uint32_t &mipCount);
    // Decodes the first level to RGBA8 (images with alpha) or RGB8.
    static bool DecompressPVR(unsigned char const *data, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *out);
    // Decodes width x height PVRTC texels to RGBA8 rows (top row first).
    // The data holds the level's blocks: a power-of-two grid of at least
    // 2 x 2 blocks (ComputeLevelDataSize).
    static void DecompressPVRTC(unsigned char const *data, bool twoBitsPerPixel, uint32_t width,
                                uint32_t height, unsigned char *out);
    // Decodes the width / 4 x height / 4 whole ETC1 blocks (raster order,
    // big-endian words) into RGB8 rows of `width` pixels, top row first; a
    // last partial row or column of blocks is left as it is. The format
    // argument has no effect.
    static bool DecompressETC1(uint16_t width, uint16_t height, unsigned char const *blocks,
                               unsigned char *out, PixelFormat format);

    // What the header of a DDS or DDZ file says (the 4-byte magic, then the
    // 124-byte description). `ddsFormat` is 1, 3 or 5 for DXT1/3/5, 6
    // R8G8B8, 7 A8R8G8B8, 8 R5G6B5, 9 A4R4G4B4, 0 for anything else.
    struct DDSHeader
    {
        uint32_t iFlags = 0;
        uint32_t iWidth = 0;
        uint32_t iHeight = 0;
        uint32_t iPitchOrLinearSize = 0;
        uint32_t iMipCount = 0;
        uint32_t iDDSFormat = 0;
    };
    static constexpr uint32_t kDDSHeaderSize = 128;
    // False when fewer than 128 bytes are given; the magic is not checked.
    static bool ReadDDSHeader(unsigned char const *data, uint32_t size, DDSHeader &header);

    // What the header of a PVR file says, version 3 or legacy.
    struct PVRHeader
    {
        bool bVersion3 = false;
        // Version 3: the pixel format's first word; legacy: the pixel type
        // byte.
        uint32_t iPixelType = 0;
        uint32_t iAlphaMask = 0;
        // The PVRTC texture format code the pixel format names; 0 if none.
        uint32_t iPVRTCFormat = 0;
        uint32_t iWidth = 0;
        uint32_t iHeight = 0;
        // Levels including the top one (at least 1).
        uint32_t iMipCount = 1;
        // Where the texels start and how many bytes the file gives them.
        uint64_t iDataOffset = 0;
        uint64_t iDataSize = 0;
    };
    static constexpr uint32_t kPVRHeaderSize = 52;
    // False when the data is shorter than a header, or a legacy header
    // lacks its tag. Offsets and sizes are as the header says: the caller
    // compares them with the data it has.
    static bool ReadPVRHeader(unsigned char const *data, uint32_t size, PVRHeader &header);

    // Bytes of one width x height level in a texture format: block formats
    // count whole blocks (PVRTC at least 2 x 2 blocks on a power-of-two
    // grid); plain formats count texels. 0 for formats without a size.
    static uint64_t ComputeLevelDataSize(uint32_t textureFormat, uint32_t width, uint32_t height);
    // The same over `mipCount` levels, each side halved down to 1.
    static uint64_t ComputeChainDataSize(uint32_t textureFormat, uint32_t width, uint32_t height,
                                         uint32_t mipCount);

    // ------------------------------------------------------------------
    // Pixels

    static bool Convert(uint32_t width, uint32_t height, unsigned char const *src, PixelFormat srcFormat,
                        unsigned char *dst, PixelFormat dstFormat);
    // Turns an image a quarter turn in place: it becomes height wide and
    // width high. Output row i, column j takes the input pixel at column
    // width - 1 - i, row j when `direction` is true, else at column i, row
    // height - 1 - j.
    static bool Rotate(uint32_t width, uint32_t height, uint32_t channels, unsigned char *data,
                       bool direction);
    // Mirrors an image in place; `vertical` reverses the order of the rows.
    static bool Flip(uint32_t width, uint32_t height, uint32_t bytesPerPixel, unsigned char *pixels,
                     bool vertical);
    // Scales an image of 8-bit channels: an exact halving averages each
    // 2 x 2 block; any other size averages, without weights, the four
    // source pixels at and after the truncated position. `srcPitch` is the
    // source row length in pixels (below srcWidth: srcWidth).
    static void Resample(uint32_t srcWidth, uint32_t srcHeight, uint32_t channels, unsigned char const *src,
                         uint32_t dstWidth, uint32_t dstHeight, unsigned char *dst, uint32_t srcPitch = 0);

    // Writes "P6" with the first three bytes of each pixel of `channels`
    // bytes (0 means 3); fewer than three channels are refused.
    static bool WritePPM(char const *path, uint32_t width, uint32_t height, uint32_t channels,
                         unsigned char const *data);
    // Reads an uncompressed 24-bit BMP file image of the given size into
    // B, G, R rows, top row first; anything else is refused.
    static bool DecompressBMP(unsigned char const *file, uint32_t size, uint32_t width, uint32_t height,
                              unsigned char *dst);
    // Writes a 24-bit BMP from R, G, B (...) pixels of `bytesPerPixel`
    // bytes; the first buffer row becomes the bitmap's bottom row.
    static bool WriteBMP(char const *path, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                         unsigned char const *data);
    // Copies a width x height image of format 2 (B, G, R), 3 (R, G, B, A)
    // or 5 (B, G, R, A) into another at (x, y), blending by alpha; pixels
    // outside the destination and fully transparent ones are skipped.
    static void BitBlt(uint32_t width, uint32_t height, PixelFormat srcFormat, unsigned char const *src,
                       int x, int y, uint32_t dstWidth, uint32_t dstHeight, PixelFormat dstFormat,
                       unsigned char *dst, int unused = 0);
    // size^3 R, G, B triples of the identity colour cube, blue slowest.
    static bool CreateNeutral3DLUT(uint32_t size, unsigned char *data);
    // Between R, G, B pixels `stride` bytes apart and 16-bit R5G6B5 words;
    // the low bits are not replicated on the way back.
    static bool CompressR5G6B5(uint32_t width, uint32_t height, uint32_t srcStride, unsigned char const *src,
                               uint16_t *dst);
    static bool DecompressR5G6B5(uint32_t width, uint32_t height, uint32_t dstStride, uint16_t const *src,
                                 unsigned char *dst);

    // Logs why image data was refused (load/save category).
    static void WarnRefused(char const *format, char const *problem);
};

} // namespace Tovarin::EngineCore
