#pragma once

#include "files/ResourceKind.h"
#include "foundation/GFXColor.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/resources/ImageUtils.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// What the DDS and DDZ readers hand to GFXTexture::CreateFromDDSHeader.
// The DDS format is 1, 3 or 5 for DXT1/3/5, 6 R8G8B8, 7 A8R8G8B8,
// 8 R5G6B5 or 9 A4R4G4B4; the texels (every level) are reordered in place.
struct GFXTexture_DDSHeader
{
    uint32_t iWidth;
    uint32_t iHeight;
    uint32_t iDDSFormat;
    uint32_t iMipCount;
    unsigned char *pData;
};

// A 2D or volume image, or a render buffer, held by the graphics device.
// Textures come from image files found by name, from pixels in memory, or
// are made empty as render targets and depth buffers. On the way to the
// device the pixels are converted to the device's colour formats, DXT data
// is compressed or decoded as the device needs, and mipmap chains are
// built. A JPEG file is decoded on a worker thread and the texture is
// finished when the resource factory flushes its pending loads.
class GFXTexture : public ResourceKind<GFXTexture, Resource::kTypeTexture>
{
public:
    static constexpr char const *kClassName = "GFXTexture";

    enum Format : uint8_t
    {
        kFormatNone = 0,
        kFormatRGB8 = 1,
        kFormatBGR8 = 2,
        kFormatRGBA8 = 3,
        kFormatRGBX8 = 4,
        kFormatBGRA8 = 5,
        kFormatBGRX8 = 6,
        kFormatARGB8 = 7,
        kFormatXRGB8 = 8,
        kFormatABGR8 = 9,
        kFormatXBGR8 = 10,
        kFormatDXT1 = 11,
        kFormatDXT3 = 12,
        kFormatDXT5 = 13,
        kFormatDepth32 = 14,
        kFormatDepth24 = 15,
        kFormatDepth16 = 16,
        kFormatDepth24Stencil8 = 17,
        kFormatPVRTC2RGB = 18,
        kFormatPVRTC4RGB = 19,
        kFormatPVRTC2RGBA = 20,
        kFormatPVRTC4RGBA = 21,
        kFormatR5G6B5 = 22,
        kFormatETC1 = 23,
        kFormatR4G4B4A4 = 27,
        kFormatA4R4G4B4 = 28,
        kFormatATCRGB = 29,
        kFormatATCRGBA = 30,
        kFormatL8A8 = 31,
        kFormatL8 = 32,
        kFormatA8 = 33
    };

    enum Usage : uint8_t
    {
        kUsageStatic = 0,
        kUsageDynamic = 1,
        kUsageRenderTarget = 2,
        kUsageRenderBuffer = 3
    };

    // Creation flags.
    static constexpr uint32_t kFlagAllowCompression = 1;
    static constexpr uint32_t kFlagTakeAsGiven = 4 | 8;

    // Shape flags.
    static constexpr uint8_t kShapeNonPowerOfTwo = 1;
    static constexpr uint8_t kShape3D = 2;

    static bool CreateEmpty(GFXTexture **out);

    GFXTexture();
    ~GFXTexture() override;

    // Resource operations.
    uint32_t ComputeDeviceMemoryUsed() const override;
    uint32_t ComputeSystemMemoryUsed() const override { return 28; }
    bool Load() override;
    bool Reload() override { return Load() && FinishReload(); }
    bool Save(String const &) override { return false; }
    bool FinishLoading() override;

    // The creation family: each goes through CreateFromMemory.
    bool CreateDepth16(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border);
    bool CreateDepth24(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border);
    bool CreateDepth24Stencil8(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border);
    bool CreateDepth32(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border);
    bool CreateColor16(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateColor24(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateColor32(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                       GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateLuminanceAlpha16(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                                GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateLuminance8(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                          GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateAlpha8(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                      GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);
    bool CreateYUV(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                   GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount);

    // The one way a device texture is made. Null data makes an
    // uninitialised device object; mip count 0 asks for a full chain.
    bool CreateFromMemory(Format format, Usage usage, uint32_t flags, uint16_t width, uint16_t height,
                          uint16_t depth, void const *data, uint8_t mipCount, uint32_t borderColor);

    // Picks the reader by the path's last three characters.
    bool CreateFromFile(String const &path);
    bool CreateFromFileDDS(String const &path);
    bool CreateFromFileDDZ(String const &path);
    bool CreateFromFileETC(String const &path);
    bool CreateFromFileATC(String const &path);
    bool CreateFromFilePVR(String const &path);
    bool CreateFromFileTGA(String const &path);
    bool CreateFromFileJPG(String const &path);
    // Turns the DDS texel layouts into the texture formats and creates the
    // texture; `size` is the byte count of the texel data.
    bool CreateFromDDSHeader(GFXTexture_DDSHeader const *header, int size);
    bool CreateFromFileBMP(String const &) { return false; }
    bool CreateFromFileTPL(String const &) { return false; }
    bool CreateFromFileGXT(String const &) { return false; }
    bool UpdateDeviceData() { return false; }

    // Replaces texels of a 2D texture; z and d are not used.
    bool UpdateData(void const *data, uint16_t x, uint16_t y, uint16_t z, uint16_t width, uint16_t height,
                    uint16_t d, uint16_t levelCount);

    // Rebuild and release the device object after a lost graphics context.
    bool AllocDeviceData(bool unused);
    void FreeDeviceData();
    // Back to the empty state; waits for a pending decode first.
    void Destroy();

    Format GetFormat() const { return Format(iFormat); }
    Usage GetUsage() const { return Usage(iUsage); }
    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }
    uint16_t GetDepth() const { return iDepth; }
    // Describes slices without making a device object.
    void SetDepth(uint16_t depth) { iDepth = depth; }
    uint8_t GetMipCount() const { return iMipCount; }
    uint8_t GetShapeFlags() const { return iShapeFlags; }
    uint32_t GetCreationFlags() const { return iCreationFlags; }
    uint32_t GetBorderColor() const { return iBorderColor; }
    GFXHandle GetDeviceHandle() const { return hDevice; }
    // The handle a device context binds to a texture stage.
    GFXHandle const *GetDeviceHandleArray() const { return &hDevice; }
    GFXHandle GetDeviceHandle2() const { return hDevice2; }
    GFXHandle GetDeviceHandle3() const { return hDevice3; }
    unsigned char const *GetSystemCopy() const { return pSystemCopy; }
    // The copy holds the texels as they were handed to the device: in this
    // format, this many bytes.
    uint8_t GetSystemCopyFormat() const { return iSystemCopyFormat; }
    uint32_t GetSystemCopySize() const { return iSystemCopySize; }
    bool HasPendingDecoder() const { return pPendingDecoder != nullptr; }

    bool IsStatic() const { return iUsage == kUsageStatic; }
    bool IsDynamic() const { return iUsage == kUsageDynamic; }
    bool IsRenderTarget() const { return iUsage == kUsageRenderTarget; }
    bool IsRenderBuffer() const { return iUsage == kUsageRenderBuffer; }
    bool HasMipMaps() const { return iMipCount > 1; }
    bool HasPowerOfTwoSize() const { return (iShapeFlags & kShapeNonPowerOfTwo) == 0; }
    bool Is3D() const { return iDepth > 1; }
    bool IsEmpty() const { return iFormat == kFormatNone; }
    // The last Load found no file of the texture's name that a reader could
    // read: Load still succeeds, with the texture left empty, so whoever
    // asks for a texture by name and must tell a missing one asks this.
    // Creating the texture's texels afterwards clears it.
    bool IsFileMissing() const { return bFileMissing; }
    // The last Load found, besides, that the disk held no file whose name
    // begins as the texture's candidates do, under any work path: no file
    // of its name, under any extension, was there to try.
    bool IsFileMissingFromDisk() const { return bFileMissing && bNoneOnDisk; }
    bool HasAlphaChannel() const { return HasAlphaChannel(iFormat); }
    bool HasColorChannel() const { return iFormat != 0 && !HasDepthChannel(); }
    bool HasDepthChannel() const { return iFormat >= kFormatDepth32 && iFormat <= kFormatDepth24Stencil8; }
    uint8_t GetTexelSize() const { return GetTexelSize(iFormat); }

    static uint8_t GetTexelSize(uint8_t format);
    static bool HasAlphaChannel(uint8_t format);
    // Bytes per texel when a mipmap chain is built from uncompressed data;
    // 0 for formats that build no chain.
    static uint8_t GetUncompressedSize(uint8_t format);
    // Level-0 device bytes of a width x height image of the format.
    static uint32_t ComputeLevelSize(uint8_t format, uint32_t width, uint32_t height);
    // Bytes of `levels` levels of texel data in the format as a device reads
    // them from memory: DXT levels in whole 4 x 4 blocks, each level half
    // the size of the one before and at least 1 x 1.
    static uint32_t ComputeDataSize(uint8_t format, uint32_t width, uint32_t height, uint32_t levels);
    // Both sides 1 or a power of two.
    static bool IsPowerOfTwoSize(uint32_t width, uint32_t height);

private:
    // Fills a buffer of width x height x bytes with 0xFF and creates from it.
    bool CreateFilled(Format format, uint32_t bytesPerTexel, uint16_t width, uint16_t height, uint16_t depth,
                      Usage usage, uint32_t flags, GFXColor border);
    bool CreateDepthKind(Format format, uint32_t filledBytes, uint16_t width, uint16_t height, uint16_t depth,
                         Usage usage, uint32_t flags, GFXColor border);
    // Static usage takes the data (in its own format when
    // `dataKeepsItsFormat`, else as `filledFormat`) or a filled buffer;
    // dynamic and render-target usage make `deviceFormat`, dynamic with the
    // data when `dynamicTakesData`; render buffers fail.
    bool CreateColorKind(Format filledFormat, Format deviceFormat, bool dataKeepsItsFormat,
                         bool dynamicTakesData, uint16_t width, uint16_t height, uint16_t depth, Usage usage,
                         uint32_t flags, GFXColor border, void const *data, Format dataFormat,
                         uint32_t dataMipCount);
    void ClearDescription();
    void FreeSystemCopy();
    // The format in which a rebuilt device object is handed its texels.
    uint8_t CopyFormat() const { return pSystemCopy != nullptr ? iSystemCopyFormat : iFormat; }

    uint8_t iFormat = 0;
    uint8_t iMipCount = 0;
    uint8_t iShapeFlags = 0;
    uint8_t iUsage = 0;
    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
    uint16_t iDepth = 1;
    uint32_t iCreationFlags = 0;
    uint32_t iBorderColor = 0;
    GFXHandle hDevice = 0;
    GFXHandle hDevice2 = 0;
    unsigned char *pSystemCopy = nullptr;
    uint32_t iSystemCopySize = 0;
    uint8_t iSystemCopyFormat = 0;
    GFXHandle hDevice3 = 0;
    ImageUtils::JPGDecompressor *pPendingDecoder = nullptr;
    // Set while the texture was read from its file by Load, so that a lost
    // device object is rebuilt by reading the file again.
    bool bLoadedFromFile = false;
    bool bFileMissing = false;
    bool bNoneOnDisk = false;
    // Where the kernel lists this texture among those rebuilt after a lost
    // graphics context.
    friend struct ContextLossSlot;
    uint32_t iContextLossSlot = 0;
};

} // namespace Tovarin::EngineCore
