/*
 * Makes, updates, rebuilds and releases the device object behind a texture, and searches the work
 * paths for its image file. The typed Create calls pick a format and then meet in
 * CreateFromMemory, which checks the device's limits, converts or decodes the texels, builds
 * mipmaps, uploads, and may keep a system copy. Load tries candidate files through the readers; a
 * JPEG may stay pending until FinishLoading turns the decoded pixels into a texture. After a lost
 * context, FreeDeviceData and then AllocDeviceData rebuild the object from the file or from the
 * system copy, so the description fields must survive between those two calls.
 */
#include "graphics/resources/GFXTexture.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace Tovarin::EngineCore {

namespace {

// Device memory is counted under this allocation kind.
constexpr uint8_t kTextureDeviceAllocKind = 25;

// Null when there is no kernel yet or it has no device, so callers test the result before using
// it.
GFXDevice *TextureDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

// Rounds down: 256 gives 8, 300 also gives 8, and both 0 and 1 give 0. CreateFromMemory adds 1 to
// get the number of levels in a full chain.
uint32_t TextureLog2(uint32_t value)
{
    uint32_t n = 0;
    while (value > 1) {
        value >>= 1;
        ++n;
    }
    return n;
}

// A power of two has a single bit set, so clearing the lowest set bit leaves 0: 64 & 63 is 0,
// while 96 & 95 is 64. Zero would pass that test and is excluded first.
bool TextureIsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Frees a counted array when the scope ends.
struct TextureScratch
{
    unsigned char *pData = nullptr;
    ~TextureScratch()
    {
        if (pData != nullptr)
            Memory::FreeArray(pData);
    }
    // The allocator takes a 32-bit count, so a larger size is refused here rather than cut down to
    // a small buffer that later writes would overrun. Call it once per object, as a second call
    // would lose the first array.
    bool Alloc(size_t size) { return size <= 0xFFFFFFFFu && Memory::AllocArray(uint32_t(size), pData); }
};

} // namespace

// ---------------------------------------------------------------------------
// Formats

uint8_t GFXTexture::GetTexelSize(uint8_t format)
{
    // Compressed formats fall to 0 because they have no whole number of bytes per texel.
    // ComputeDataSize passes that 0 on, and CreateFromMemory then keeps no system copy for formats
    // such as kFormatETC1.
    switch (format) {
    case 1:
    case 2:
    case 15:
        return 3;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 14:
    case 17:
        return 4;
    case 16:
    case 22:
    case 26:
    case 27:
    case 28:
    case 31:
        return 2;
    case 32:
    case 33:
        return 1;
    default:
        return 0;
    }
}

bool GFXTexture::HasAlphaChannel(uint8_t format)
{
    // The formats with an unused X channel answer false although they are as wide as their alpha
    // twins: kFormatRGBA8 is true and kFormatRGBX8 is false, both at 4 bytes.
    switch (format) {
    case 3:
    case 5:
    case 7:
    case 9:
    case 12:
    case 13:
    case 20:
    case 21:
    case 26:
    case 27:
    case 28:
    case 30:
    case 31:
    case 33:
    case 36:
    case 37:
        return true;
    default:
        return false;
    }
}

uint8_t GFXTexture::GetUncompressedSize(uint8_t format)
{
    // Unlike GetTexelSize, a compressed format answers with the width of its plain texels, 3 for
    // kFormatDXT1 and 4 for kFormatDXT5. CreateFromMemory relies on this to build mipmaps in plain
    // texels for a texture the device will compress. Depth formats give 0 and so get no chain.
    switch (format) {
    case 1:
    case 2:
    case 11:
    case 18:
    case 19:
    case 23:
    case 29:
    case 34:
    case 35:
        return 3;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 20:
    case 21:
    case 30:
    case 36:
    case 37:
        return 4;
    case 22:
    case 26:
    case 27:
    case 28:
    case 31:
        return 2;
    case 32:
    case 33:
        return 1;
    default:
        return 0;
    }
}

uint32_t GFXTexture::ComputeLevelSize(uint8_t format, uint32_t width, uint32_t height)
{
    // This figure feeds the device memory count; buffers of texel data are sized by
    // ComputeDataSize instead. Multiplying before dividing keeps the fractions: 64 x 64 is 4096
    // texels, which gives 1536 bytes at 3/8 and 1024 at 1/4, where 3 / 8 taken first would be 0.
    uint32_t const texels = width * height;
    switch (format) {
    case 11:
    case 23:
    case 29:
        return texels * 3 / 8;
    case 12:
    case 13:
    case 30:
        return texels * 3 / 4;
    case 18:
    case 20:
    case 34:
    case 36:
        return texels / 4;
    case 19:
    case 21:
    case 35:
    case 37:
        return texels / 2;
    case 38:
    case 39:
    case 40:
    case 41:
        return texels * 4;
    default:
        return texels * GetTexelSize(format);
    }
}

uint32_t GFXTexture::ComputeDataSize(uint8_t format, uint32_t width, uint32_t height, uint32_t levels)
{
    // DXT1 packs a 4 x 4 block into 8 bytes, DXT3 and DXT5 into 16. Zero here selects the plain
    // per-texel count below.
    uint32_t const blockBytes =
        format == kFormatDXT1 ? 8 : (format == kFormatDXT3 || format == kFormatDXT5 ? 16 : 0);
    uint64_t total = 0;
    uint32_t w = std::max<uint32_t>(width, 1);
    uint32_t h = std::max<uint32_t>(height, 1);
    for (uint32_t level = 0; level < levels; ++level) {
        // Block counts round up, so small levels still cost a whole block. An 8 x 8 DXT1 image
        // with three levels takes 32 + 8 + 8 = 48 bytes, the 2 x 2 level filling one block.
        total += blockBytes != 0 ? uint64_t((w + 3) / 4) * ((h + 3) / 4) * blockBytes
                                 : uint64_t(w) * h * GetTexelSize(format);
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    // The sum is kept in 64 bits so that an oversized chain is noticed. It is reported as 0, which
    // CreateFromMemory reads as nothing to keep.
    return total <= UINT32_MAX ? uint32_t(total) : 0;
}

bool GFXTexture::IsPowerOfTwoSize(uint32_t width, uint32_t height)
{
    // A zero side fails this test, so CreateFromMemory handles such an image as a non power of two
    // one.
    return TextureIsPowerOfTwo(width) && TextureIsPowerOfTwo(height);
}

uint32_t GFXTexture::ComputeDeviceMemoryUsed() const
{
    uint32_t const level0 = ComputeLevelSize(iFormat, iWidth, iHeight);
    uint32_t total = level0;
    // Each level has a quarter of the texels of the one before: three levels of a 256 x 256 RGBA8
    // image count 262144 + 65536 + 16384 = 344064 bytes. The second condition keeps the shift
    // below 32, beyond which it would be undefined.
    for (uint32_t k = 1; k < iMipCount && 2 * k < 32; ++k)
        total += level0 >> (2 * k);
    return total;
}

// ---------------------------------------------------------------------------
// Life

bool GFXTexture::CreateEmpty(GFXTexture **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate texture.");
        return false;
    }
    return true;
}

GFXTexture::GFXTexture()
{
    // Registration lets the kernel reach this texture when the graphics context is lost. The
    // destructor must undo it, or the kernel would keep a pointer to a dead object.
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->RegisterAsSensibleToGraphicContextLoss(this);
}

GFXTexture::~GFXTexture()
{
    // Runs while the object is still whole: it waits for a pending decoder and releases the device
    // object before the kernel forgets the texture.
    Destroy();
    if (Kernel *kernel = Kernel::GetInstance())
        kernel->UnregisterAsSensibleToGraphicContextLoss(this);
}

void GFXTexture::ClearDescription()
{
    // Used when CreateFromMemory fails after filling in the fields, so that IsEmpty answers true
    // again. It touches neither the device handles nor the system copy.
    iDepth = 0;
    iFormat = 0;
    iMipCount = 0;
    iUsage = 0;
    iCreationFlags = 0;
    iWidth = 0;
    iHeight = 0;
}

void GFXTexture::Destroy()
{
    // A running decoder cannot be abandoned, so this polls every millisecond and blocks the caller
    // until it is done. FinishLoading may create a texture from the result, which is then released
    // just below.
    while (!FinishLoading())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must come before the fields are cleared: the release call is chosen by iUsage and iDepth,
    // and the memory count is taken back from the format, size and mip count.
    FreeDeviceData();
    iWidth = 0;
    iHeight = 0;
    iFormat = 0;
    iMipCount = 0;
    iShapeFlags = 0;
    hDevice = 0;
    hDevice2 = 0;
    hDevice3 = 0;
    pPendingDecoder = nullptr;
    FreeSystemCopy();
}

void GFXTexture::FreeSystemCopy()
{
    if (pSystemCopy != nullptr)
        Memory::FreeArray(pSystemCopy);
    // Pointer, size and format are reset together, since CopyFormat chooses by the pointer and
    // UpdateData limits its write by the size.
    pSystemCopy = nullptr;
    iSystemCopySize = 0;
    iSystemCopyFormat = 0;
}

// ---------------------------------------------------------------------------
// Creation

bool GFXTexture::CreateFromMemory(Format format, Usage usage, uint32_t flags, uint16_t width, uint16_t height,
                                  uint16_t depth, void const *data, uint8_t mipCount, uint32_t borderColor)
{
    // Checked before anything is changed, so without a working device an existing texture keeps
    // its state.
    GFXDevice *device = TextureDevice();
    if (device == nullptr || !device->IsInitialized()) {
        Log::Warning(LogCategory::kNone, "Graphic device not initialized");
        return false;
    }
    // The old object has to go while iUsage and iDepth still describe it. From here on a failure
    // leaves the texture empty instead of restoring the old image.
    if (iFormat != kFormatNone)
        Destroy();
    GFXDeviceCaps const &caps = device->GetCaps();

    bool const powerOfTwo = IsPowerOfTwoSize(width, height);
    if (!powerOfTwo) {
        if (!caps.rectangleTextures && !caps.npotTextures) {
            Log::Warning(LogCategory::kNone, "Graphic device does not support non power of two textures");
            return false;
        }
        // Full non power of two support takes precedence over rectangle textures, and the two have
        // separate size limits.
        uint32_t const limit = caps.npotTextures ? caps.maxTextureSize : caps.maxRectangleTextureSize;
        if (width > limit || height > limit)
            return false;
    } else if (width > caps.maxTextureSize || height > caps.maxTextureSize)
        return false;

    // These fields describe the request; iFormat may still change below when the texels are
    // converted or the device is asked to compress them.
    iUsage = usage;
    iCreationFlags = flags;
    iWidth = width;
    iHeight = height;
    iFormat = format;
    iDepth = depth;
    iBorderColor = borderColor;
    iShapeFlags = powerOfTwo ? 0 : kShapeNonPowerOfTwo;
    if (depth > 1) {
        iShapeFlags |= kShape3D;
        // Volumes are never compressed by the driver. The test further down reads iCreationFlags,
        // not the flags argument, so clearing the bit here is enough.
        iCreationFlags &= ~kFlagAllowCompression;
    }

    uint32_t mips = mipCount;
    // The longer side decides the length of a full chain: 256 x 64 gives max(9, 7) = 9 levels,
    // down to 1 x 1.
    if (mips == 0)
        mips = std::max(TextureLog2(width) + 1, TextureLog2(height) + 1);
    // Overrides even an explicit mip count. The halving steps below assume power of two sides, a
    // single slice and texels to start from.
    if (data == nullptr || !powerOfTwo || !caps.mipmaps || depth > 1)
        mips = 1;
    iMipCount = uint8_t(mips);

    // Data preparation: the device's colour formats, DXT as it can take it.
    uint32_t const slices = std::max<uint32_t>(depth, 1);
    // A volume is treated as one tall image with its slices stacked, so 64 x 64 x 16 is converted
    // as 64 x 1024 in a single call.
    uint32_t const planeHeight = uint32_t(height) * slices;
    // dataFormat is the layout of the bytes to upload, iFormat the layout the device will hold.
    // They differ when the device compresses on upload.
    uint8_t dataFormat = format;
    TextureScratch prepared;
    auto const prepare = [&](uint8_t target) -> bool {
        size_t size = size_t(width) * planeHeight * GetUncompressedSize(target);
        // Twice level 0 is enough for a full chain, even in the worst case of a one texel high
        // image: 256 x 1 needs 256 + 128 + ... + 1 = 511 texels, and 512 are reserved.
        if (iMipCount > 1)
            size *= 2;
        if (!prepared.Alloc(size)) {
            Log::WarningF(LogCategory::kNone, "Could not allocate memory for texture (%dx%d)", int(width),
                          int(height));
            return false;
        }
        return true;
    };
    auto const convert = [&](uint8_t target) -> bool {
        // With the layout already right no buffer is made, and the caller's own data is uploaded.
        if (target == dataFormat)
            return true;
        if (!prepare(target))
            return false;
        if (!ImageUtils::Convert(width, planeHeight, static_cast<unsigned char const *>(data),
                                 ImageUtils::PixelFormat(dataFormat), prepared.pData,
                                 ImageUtils::PixelFormat(target)))
            return false;
        // Both formats move together, since the texels and the device object now share the target
        // layout.
        dataFormat = target;
        iFormat = target;
        return true;
    };
    bool ok = true;
    // Either bit of kFlagTakeAsGiven is enough to skip conversion.
    if (data != nullptr && (flags & kFlagTakeAsGiven) == 0) {
        bool const rgb = format == kFormatRGB8;
        bool const rgba = format == kFormatRGBA8;
        // For driver compression only iFormat changes. dataFormat stays RGB8 or RGBA8, telling the
        // device that it receives plain texels, and the mipmaps below are still built from them.
        if (caps.dxtTextures && (rgb || rgba) && (iCreationFlags & kFlagAllowCompression) != 0 &&
            powerOfTwo && caps.driverTextureCompression)
            iFormat = rgb ? kFormatDXT1 : kFormatDXT5;
        else if (rgb)
            ok = convert(uint8_t(caps.colorFormat24));
        else if (rgba)
            ok = convert(uint8_t(caps.colorFormat32));
        else if (!caps.dxtTextures && format >= kFormatDXT1 && format <= kFormatDXT5) {
            // DXT1 decodes to the device's 24-bit format, dropping its alpha, and DXT3 and DXT5 to
            // the 32-bit one. Only level 0 is decoded; further levels are resampled from it below.
            uint8_t const target = uint8_t(format == kFormatDXT1 ? caps.colorFormat24 : caps.colorFormat32);
            ok = prepare(target);
            auto const decode = format == kFormatDXT1   ? &ImageUtils::DecompressDXT1
                                : format == kFormatDXT3 ? &ImageUtils::DecompressDXT3
                                                        : &ImageUtils::DecompressDXT5;
            // The test of ok comes first so that no decoder runs on a buffer that could not be
            // allocated.
            ok = ok && decode(width, uint16_t(planeHeight), static_cast<unsigned char const *>(data),
                              prepared.pData, ImageUtils::PixelFormat(target));
            dataFormat = target;
            iFormat = target;
        }
    }

    // Mipmap chain from uncompressed data.
    uint8_t const texelBytes = GetUncompressedSize(iFormat);
    // Texels still in DXT or a later format skip this step and are uploaded with the levels the
    // caller supplied. For plain formats the chain is rebuilt from level 0, whatever further
    // levels the caller's data holds.
    if (ok && iMipCount > 1 && dataFormat < kFormatDXT1 && texelBytes != 0) {
        size_t const level0 = size_t(width) * height * texelBytes;
        // Without a conversion the texels are still in the caller's const buffer, which need hold
        // no more than level 0, so that level is copied to where the chain has room to grow.
        if (prepared.pData == nullptr) {
            ok = prepare(iFormat);
            if (ok)
                std::memcpy(prepared.pData, data, level0);
        }
        unsigned char *previous = prepared.pData;
        uint32_t w = width;
        uint32_t h = height;
        for (uint32_t level = 1; ok && level < iMipCount; ++level) {
            uint32_t const nw = std::max<uint32_t>(w / 2, 1);
            uint32_t const nh = std::max<uint32_t>(h / 2, 1);
            // Levels lie back to back without padding. For a 4 x 4 RGB8 image, level 1 starts at
            // byte 48 and level 2 at 60, and the chain ends at 63 of the 96 bytes reserved.
            unsigned char *next = previous + size_t(w) * h * texelBytes;
            ImageUtils::Resample(w, h, texelBytes, previous, nw, nh, next);
            previous = next;
            w = nw;
            h = nh;
        }
    }

    void const *upload = prepared.pData != nullptr ? prepared.pData : data;
    if (ok) {
        // A render buffer takes no texels and has no second handle. FreeDeviceData and
        // AllocDeviceData make the same three-way choice and must stay in step with this one.
        if (usage == kUsageRenderBuffer)
            ok = device->CreateHardwareRenderBuffer(hDevice, iFormat, width, height, hDevice3);
        else if (depth < 2)
            ok = device->CreateHardwareTexture2D(hDevice, iFormat, width, height, iMipCount, usage,
                                                 iCreationFlags, upload, dataFormat, hDevice2, hDevice3,
                                                 borderColor);
        else
            ok = device->CreateHardwareTexture3D(hDevice, iFormat, width, height, depth, iMipCount, usage,
                                                 iCreationFlags, upload, dataFormat, hDevice2, hDevice3,
                                                 borderColor);
    }

    // Textures read by Load need no copy, because AllocDeviceData reads their file again. Load
    // must therefore set bLoadedFromFile before it calls a reader.
    if (ok && caps.keepTextureSystemCopy && !bLoadedFromFile) {
        // The copy is what the device was given, in the format it was given
        // in: a device that compresses on upload was handed plain texels.
        uint32_t const size = ComputeDataSize(dataFormat, width, planeHeight, iMipCount);
        FreeSystemCopy();
        // Failing to get the copy does not fail the creation; a rebuild then starts without
        // texels.
        if (size != 0 && Memory::AllocArray(size, pSystemCopy)) {
            iSystemCopySize = size;
            iSystemCopyFormat = dataFormat;
            // When no data was given the copy stays zeroed, so a rebuilt object is handed zeros.
            std::memset(pSystemCopy, 0, size);
            if (upload != nullptr)
                std::memcpy(pSystemCopy, upload, size);
        }
    }

    if (!ok) {
        ClearDescription();
        return false;
    }
    bFileMissing = false;
    // Counted only after success and with the final iFormat. FreeDeviceData subtracts the same
    // formula, so format, size and mip count must not change while the object lives.
    Memory::AddDeviceAlloc(kTextureDeviceAllocKind, ComputeDeviceMemoryUsed());
    return true;
}

bool GFXTexture::CreateFilled(Format format, uint32_t bytesPerTexel, uint16_t width, uint16_t height,
                              uint16_t depth, Usage usage, uint32_t flags, GFXColor border)
{
    // The buffer lives until this function returns, which covers the whole CreateFromMemory call.
    // A 64 x 64 RGB8 texture fills 12288 bytes, giving opaque white; in a depth format the same
    // bytes set every bit.
    TextureScratch filled;
    size_t const size = size_t(width) * height * bytesPerTexel;
    if (!filled.Alloc(size))
        return false;
    // A device without the format gives 0 bytes per texel: nothing to fill.
    if (size != 0)
        std::memset(filled.pData, 0xFF, size);
    return CreateFromMemory(format, usage, flags, width, height, depth, filled.pData, 1,
                            border.GetR8G8B8A8());
}

bool GFXTexture::CreateDepthKind(Format format, uint32_t filledBytes, uint16_t width, uint16_t height,
                                 uint16_t depth, Usage usage, uint32_t flags, GFXColor border)
{
    if (usage > kUsageRenderBuffer)
        return false;
    // Static depth textures start filled with 0xFF bytes, while the other usages get a device
    // object without initial contents.
    if (usage == kUsageStatic)
        return CreateFilled(format, filledBytes, width, height, depth, usage, flags, border);
    return CreateFromMemory(format, usage, flags, width, height, depth, nullptr, 1, border.GetR8G8B8A8());
}

bool GFXTexture::CreateColorKind(Format filledFormat, Format deviceFormat, bool dataKeepsItsFormat,
                                 bool dynamicTakesData, uint16_t width, uint16_t height, uint16_t depth,
                                 Usage usage, uint32_t flags, GFXColor border, void const *data,
                                 Format dataFormat, uint32_t dataMipCount)
{
    // Render buffers reach the default case and fail.
    switch (usage) {
    case kUsageStatic:
        if (data != nullptr)
            return CreateFromMemory(dataKeepsItsFormat ? dataFormat : filledFormat, usage, flags, width,
                                    height, depth, data, uint8_t(dataMipCount), border.GetR8G8B8A8());
        // Static usage without data still gets defined contents, with the fill sized from the
        // format's own texel width.
        return CreateFilled(filledFormat, GetTexelSize(filledFormat), width, height, depth, usage, flags,
                            border);
    case kUsageDynamic:
        if (dynamicTakesData)
            return CreateFromMemory(deviceFormat, usage, flags, width, height, depth, data,
                                    uint8_t(dataMipCount), border.GetR8G8B8A8());
        // A dynamic texture that takes no data is made like a render target: the data argument is
        // ignored and there is one level.
        [[fallthrough]];
    case kUsageRenderTarget:
        return CreateFromMemory(deviceFormat, usage, flags, width, height, depth, nullptr, 1,
                                border.GetR8G8B8A8());
    default:
        return false;
    }
}

namespace {

GFXDeviceCaps const &TextureCaps()
{
    // Zeroed capabilities make each device format read as kFormatNone. It is static so that the
    // returned reference stays valid, and the creation that follows fails in CreateFromMemory for
    // want of a device.
    static GFXDeviceCaps const none = {};
    GFXDevice *device = TextureDevice();
    return device != nullptr ? device->GetCaps() : none;
}

} // namespace

bool GFXTexture::CreateDepth16(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border)
{
    // The byte count given to CreateDepthKind must match GetTexelSize for the format, as it sizes
    // the filled buffer.
    return CreateDepthKind(kFormatDepth16, 2, width, height, depth, usage, flags, border);
}

bool GFXTexture::CreateDepth24(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border)
{
    return CreateDepthKind(kFormatDepth24, 3, width, height, depth, usage, flags, border);
}

bool GFXTexture::CreateDepth24Stencil8(uint16_t width, uint16_t height, uint16_t depth, Usage usage,
                                       uint32_t flags, GFXColor border)
{
    return CreateDepthKind(kFormatDepth24Stencil8, 4, width, height, depth, usage, flags, border);
}

bool GFXTexture::CreateDepth32(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border)
{
    return CreateDepthKind(kFormatDepth32, 4, width, height, depth, usage, flags, border);
}

bool GFXTexture::CreateColor16(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount)
{
    // Static data keeps its dataFormat and a filled texture is kFormatR5G6B5, while dynamic and
    // render-target textures use the device's own 16-bit format.
    return CreateColorKind(kFormatR5G6B5, Format(TextureCaps().colorFormat16), true, false, width, height,
                           depth, usage, flags, border, data, dataFormat, dataMipCount);
}

bool GFXTexture::CreateColor24(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount)
{
    return CreateColorKind(kFormatRGB8, Format(TextureCaps().colorFormat24), true, false, width, height,
                           depth, usage, flags, border, data, dataFormat, dataMipCount);
}

bool GFXTexture::CreateColor32(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                               GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount)
{
    // The device's format serves for filled and empty textures alike. Dynamic usage takes the data
    // here, but as texels already in that format: dataFormat counts only for static usage.
    Format const device = Format(TextureCaps().colorFormat32);
    return CreateColorKind(device, device, true, true, width, height, depth, usage, flags, border, data,
                           dataFormat, dataMipCount);
}

bool GFXTexture::CreateLuminanceAlpha16(uint16_t width, uint16_t height, uint16_t depth, Usage usage,
                                        uint32_t flags, GFXColor border, void const *data, Format dataFormat,
                                        uint32_t dataMipCount)
{
    // dataFormat is not consulted: the data must already be two bytes per texel in kFormatL8A8.
    return CreateColorKind(kFormatL8A8, kFormatL8A8, false, false, width, height, depth, usage, flags, border,
                           data, dataFormat, dataMipCount);
}

bool GFXTexture::CreateLuminance8(uint16_t width, uint16_t height, uint16_t depth, Usage usage,
                                  uint32_t flags, GFXColor border, void const *data, Format dataFormat,
                                  uint32_t dataMipCount)
{
    // As with kFormatL8A8, the data is read in the texture's own format, here one byte per texel,
    // and only for static usage.
    return CreateColorKind(kFormatL8, kFormatL8, false, false, width, height, depth, usage, flags, border,
                           data, dataFormat, dataMipCount);
}

bool GFXTexture::CreateAlpha8(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                              GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount)
{
    return CreateColorKind(kFormatA8, kFormatA8, false, false, width, height, depth, usage, flags, border,
                           data, dataFormat, dataMipCount);
}

bool GFXTexture::CreateYUV(uint16_t width, uint16_t height, uint16_t depth, Usage usage, uint32_t flags,
                           GFXColor border, void const *data, Format dataFormat, uint32_t dataMipCount)
{
    // Other usages are refused. The caller's dataFormat becomes the texture format directly, with
    // no device format substituted.
    if (usage != kUsageDynamic)
        return false;
    return CreateFromMemory(dataFormat, usage, flags, width, height, depth, data, uint8_t(dataMipCount),
                            border.GetR8G8B8A8());
}

// ---------------------------------------------------------------------------
// Files

bool GFXTexture::FinishLoading()
{
    // True means that nothing is pending any more, not that a texture exists; false asks the
    // caller to try again later.
    if (pPendingDecoder == nullptr)
        return true;
    if (pPendingDecoder->IsRunning())
        return false;
    ImageUtils::JPGDecompressor *decoder = pPendingDecoder;
    // Cleared before the texture is created, because CreateFromMemory may call Destroy, which
    // calls back into this function and would otherwise handle the same decoder twice.
    pPendingDecoder = nullptr;
    // A failed decode leaves the texture empty.
    if (decoder->bSucceeded.load())
        CreateFromMemory(kFormatRGB8, kUsageStatic, kFlagAllowCompression, uint16_t(decoder->iWidth),
                         uint16_t(decoder->iHeight), 1, decoder->pOutputBuffer, 0, 0);
    else
        Log::WarningF(LogCategory::kLoadSave, "Could not decode JPEG texture '%s'", GetName().GetBuffer());
    // Deleted last, since CreateFromMemory reads the decoder's output buffer.
    Memory::Delete(decoder);
    return true;
}

bool GFXTexture::Load()
{
    // Comes before the name check, so a refused name also leaves the texture empty.
    Destroy();
    if (!ResourceFactory::IsSafeResourceName(GetName())) {
        Log::WarningF(LogCategory::kLoadSave, "Refused texture name '%s' : it leaves the resource folders",
                      GetName().GetBuffer());
        return false;
    }
    // The order is the priority: within one folder a dds file wins over a tga file of the same
    // name.
    static char const *const kExtensions[] = {"gxt", "tpl", "pvr", "etc", "atc", "ddz", "dds", "jpg", "tga"};
    Kernel *kernel = Kernel::GetInstance();
    String pack = ExtractPackName(false);
    String name = ExtractRealName();
    if (name.IsEmpty())
        name = GetName();
    // The part of the path shared by both roots, ending in the dot so that only the extension has
    // to change.
    String tail = pack;
    tail += GetFactory()->GetRootDirectory();
    tail += GetFactory()->GetDirectory(GetType());
    tail += name;
    tail += '.';

    // Set before any reader runs: CreateFromMemory looks at bLoadedFromFile to decide on the
    // system copy, and it clears bFileMissing itself.
    bLoadedFromFile = true;
    bFileMissing = false;
    bNoneOnDisk = true;
    // The candidates differ by their extensions: each folder on their way
    // is looked at once, and a series whose name the folders lack is not
    // looked for on disk. Nothing here writes a file that a later candidate
    // could be.
    File::SingleLookPerFolder const looks;
    // The alternative path comes first, so a file there replaces one of the same name in the work
    // path, whatever their extensions. It is skipped when empty; the work path is tried
    // regardless.
    String const *roots[] = {&kernel->GetAlternativeWorkPath(), &kernel->GetWorkPath()};
    for (String const *root : roots) {
        if (root == roots[0] && root->IsEmpty())
            continue;
        String path = *root;
        path += tail;
        // The search stands to the left of && so that it runs for each root. The flag stays true
        // only if no searched root had a matching name.
        bNoneOnDisk = File::SingleLookPerFolder::FindsNoneOnDisk(path) && bNoneOnDisk;
        uint32_t const base = path.GetLength();
        for (char const *ext : kExtensions) {
            // An extension as long as the last one is written over it, in
            // the path's own storage.
            uint32_t const length = uint32_t(std::strlen(ext));
            if (path.GetLength() == base + length) {
                for (uint32_t i = 0; i < length; ++i)
                    path.SetAt(base + i, ext[i]);
            } else {
                // Taken on the first pass for each root, when the path ends at the dot and there
                // is nothing to remove.
                path.RemoveData(base, path.GetLength() - base);
                path += ext;
            }
            bool read = false;
            if (std::strcmp(ext, "etc") == 0)
                read = CreateFromFileETC(path);
            else if (std::strcmp(ext, "pvr") == 0)
                read = CreateFromFilePVR(path);
            else if (std::strcmp(ext, "atc") == 0)
                read = CreateFromFileATC(path);
            else if (std::strcmp(ext, "dds") == 0)
                read = CreateFromFileDDS(path);
            else if (std::strcmp(ext, "tga") == 0)
                read = CreateFromFileTGA(path);
            else if (std::strcmp(ext, "ddz") == 0)
                read = CreateFromFileDDZ(path);
            else if (std::strcmp(ext, "jpg") == 0)
                read = CreateFromFileJPG(path);
            // Leaves bLoadedFromFile set, which makes AllocDeviceData read the file again after a
            // lost context.
            if (read)
                return true;
        }
    }
    // With no file to read again, a rebuild must not go through Reload.
    bLoadedFromFile = false;
    bFileMissing = true;
    // Kept a success, as callers expect; the log says what is missing.
    Log::WarningF(LogCategory::kLoadSave, "Could not load texture : '%s'", GetName().GetBuffer());
    return true;
}

// ---------------------------------------------------------------------------
// Device data

bool GFXTexture::UpdateData(void const *data, uint16_t x, uint16_t y, uint16_t, uint16_t width,
                            uint16_t height, uint16_t, uint16_t levelCount)
{
    GFXDevice *device = TextureDevice();
    if (device == nullptr || hDevice == 0 || iDepth >= 2)
        return false;
    uint8_t const f = iFormat;
    // Depth and block-compressed formats are refused, and so is kFormatR5G6B5.
    bool const updatable =
        (f >= 1 && f <= 10) || (f >= 26 && f <= 28) || (f >= 31 && f <= 33) || (f >= 38 && f <= 41);
    if (!updatable)
        return false;
    bool const whole = x == 0 && y == 0 && (width + height == 0 || width + height == iWidth + iHeight);
    // A count of 0, or one not below the mip count, means the full chain: with 9 levels, 4 stays 4
    // while 0 and 12 become 9.
    uint32_t const levels = levelCount >= 2 && levelCount < iMipCount ? levelCount : iMipCount;
    // AllocDeviceData uploads this copy after a lost context, so a full update is stored here as
    // well; the smaller of the two sizes keeps the write inside the buffer.
    if (pSystemCopy != nullptr && whole && iSystemCopyFormat == f) {
        // Only the levels given: a single level leaves the others as they were.
        uint32_t const given = ComputeDataSize(f, iWidth, iHeight, levelCount == 1 ? 1 : levels);
        std::memcpy(pSystemCopy, data, std::min(given, iSystemCopySize));
    }
    if (levelCount == 1) {
        // Zero for both sides stands for the full size of level 0.
        uint32_t const w = width == 0 && height == 0 ? iWidth : width;
        uint32_t const h = width == 0 && height == 0 ? iHeight : height;
        return device->UpdateHardwareTexture2D(hDevice, 0, x, y, w, h, iWidth, data, iFormat, hDevice2);
    }
    if (!whole)
        return false;
    // Several levels are read from one packed block, each starting where the last ended: for a 4 x
    // 4 RGBA8 texture at bytes 0, 64 and 80.
    unsigned char const *at = static_cast<unsigned char const *>(data);
    uint32_t w = iWidth;
    uint32_t h = iHeight;
    for (uint32_t level = 0; level < levels; ++level) {
        if (!device->UpdateHardwareTexture2D(hDevice, level, 0, 0, w, h, w, at, iFormat, hDevice2,
                                             level + 1 == levels ? 1 : 0))
            return false;
        at += size_t(GetTexelSize()) * w * h;
        w = std::max<uint32_t>(w / 2, 1);
        h = std::max<uint32_t>(h / 2, 1);
    }
    return true;
}

bool GFXTexture::AllocDeviceData(bool)
{
    // Reload goes through Load, which starts with Destroy, so the description is built afresh from
    // the file.
    if (bLoadedFromFile)
        return Reload();
    GFXDevice *device = TextureDevice();
    if (device == nullptr)
        return false;
    // The fields and the system copy left by FreeDeviceData describe the object to make. Destroy
    // would have cleared them, so it cannot stand in for FreeDeviceData before a rebuild.
    if (iUsage == kUsageRenderBuffer)
        return device->CreateHardwareRenderBuffer(hDevice, iFormat, iWidth, iHeight, hDevice3);
    if (iDepth < 2)
        return device->CreateHardwareTexture2D(hDevice, iFormat, iWidth, iHeight, iMipCount, iUsage,
                                               iCreationFlags, pSystemCopy, CopyFormat(), hDevice2, hDevice3,
                                               iBorderColor);
    return device->CreateHardwareTexture3D(hDevice, iFormat, iWidth, iHeight, iDepth, iMipCount, iUsage,
                                           iCreationFlags, pSystemCopy, CopyFormat(), hDevice2, hDevice3,
                                           iBorderColor);
}

void GFXTexture::FreeDeviceData()
{
    // A second call does nothing, which also keeps the memory count from being taken back twice.
    if (hDevice == 0)
        return;
    GFXDevice *device = TextureDevice();
    // If the device is already gone its objects cannot be released through it, but the handles and
    // the memory count are still cleared.
    if (device != nullptr && device->IsInitialized()) {
        if (iUsage == kUsageRenderBuffer)
            device->DestroyHardwareRenderBuffer(hDevice, hDevice3);
        else if (iDepth < 2)
            device->DestroyHardwareTexture2D(hDevice, hDevice2, hDevice3);
        else
            device->DestroyHardwareTexture3D(hDevice, hDevice2, hDevice3);
    }
    // The description and the system copy are left alone for AllocDeviceData; only the handles are
    // forgotten.
    hDevice = 0;
    hDevice2 = 0;
    hDevice3 = 0;
    Memory::RemoveDeviceAlloc(kTextureDeviceAllocKind, ComputeDeviceMemoryUsed());
}

} // namespace Tovarin::EngineCore
