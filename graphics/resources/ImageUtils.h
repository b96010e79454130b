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
    // Decodes width x height PVRTC texels to RGBA8.
    static void DecompressPVRTC(unsigned char const *data, bool twoBitsPerPixel, uint32_t width,
                                uint32_t height, unsigned char *out);

    // ------------------------------------------------------------------
    // Pixels

    static bool Convert(uint32_t width, uint32_t height, unsigned char const *src, PixelFormat srcFormat,
                        unsigned char *dst, PixelFormat dstFormat);
    // Mirrors an image in place; `vertical` reverses the order of the rows.
    static bool Flip(uint32_t width, uint32_t height, uint32_t bytesPerPixel, unsigned char *pixels,
                     bool vertical);
    // Scales an image of 8-bit channels with bilinear filtering.
    static void Resample(uint32_t srcWidth, uint32_t srcHeight, uint32_t channels, unsigned char const *src,
                         uint32_t dstWidth, uint32_t dstHeight, unsigned char *dst, uint32_t unused = 0);

    // Logs why image data was refused (load/save category).
    static void WarnRefused(char const *format, char const *problem);
};

} // namespace Tovarin::EngineCore
