/*
 * Creates, fills, updates and destroys Direct3D 9 buffers, textures, render surfaces and occlusion
 * queries, and exposes the routines to the engine through one constant table of function pointers.
 * Objects travel as integer handles that are cast back to interface pointers. Buffers and textures
 * are also entered in the device's hardware lists on creation, and the texture destroyers take
 * them out before the release. Texture creation translates format and usage first, then copies
 * packed data level by level. Render to texture binds the extra surfaces made during texture
 * creation and keeps the previously bound pair in process-wide pointers until it is disabled.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace D3D = Platform::D3D9;

namespace {

// How the bytes of a texture format are copied into a locked level.
enum HardwareDX9CopyClass : uint8_t
{
    // Marks formats that take no initial data; the 2D creator skips the upload for them.
    kHardwareDX9CopyNone = 0,
    kHardwareDX9Copy32,
    kHardwareDX9Copy16,
    // The block classes differ in bytes per 4x4 texel block, 8 or 16, which sets the row size in
    // HardwareDX9FillLevel.
    kHardwareDX9CopyBlocks8,
    kHardwareDX9CopyBlocks16
};

// The defaults describe an unsupported format, so returning an empty value from the mapping is
// enough to make the texture creators refuse it.
struct HardwareDX9Format
{
    uint32_t eFormat = D3D::kFormatUnknown;
    HardwareDX9CopyClass eCopy = kHardwareDX9CopyNone;
    // The source format block data must have; 0 for any.
    uint32_t iSourceFormat = 0;
};

// The Direct3D 9 format of a texture format (5 to 31 only); unknown for
// the others. Depth 16 becomes D24X8 for render targets and buffers.
HardwareDX9Format HardwareDX9MapFormat(uint32_t format, uint8_t usage)
{
    switch (format) {
    case GFXTexture::kFormatBGRA8:
    case GFXTexture::kFormatARGB8:
    case GFXTexture::kFormatXBGR8:
        // Texels are copied without swizzling, so formats that differ in channel order share one
        // Direct3D format here; the data must already be in the byte order the device expects.
        return {D3D::kFormatA8R8G8B8, kHardwareDX9Copy32, 0};
    case GFXTexture::kFormatBGRX8:
    case GFXTexture::kFormatXRGB8:
    case GFXTexture::kFormatABGR8:
        return {D3D::kFormatX8R8G8B8, kHardwareDX9Copy32, 0};
    case GFXTexture::kFormatDXT1:
        // Compressed data cannot be converted during the copy, so the source format is recorded
        // and the 2D creator compares it with the format of the data it is given.
        return {D3D::kFormatDXT1, kHardwareDX9CopyBlocks8, GFXTexture::kFormatDXT1};
    case GFXTexture::kFormatDXT3:
        return {D3D::kFormatDXT3, kHardwareDX9CopyBlocks16, GFXTexture::kFormatDXT3};
    case GFXTexture::kFormatDXT5:
        return {D3D::kFormatDXT5, kHardwareDX9CopyBlocks16, GFXTexture::kFormatDXT5};
    case GFXTexture::kFormatDepth32:
        return {D3D::kFormatD32, kHardwareDX9CopyNone, 0};
    case GFXTexture::kFormatDepth24:
        return {D3D::kFormatD24X8, kHardwareDX9CopyNone, 0};
    case GFXTexture::kFormatDepth16:
        // The comparison relies on render target and render buffer being the highest usage values,
        // as do the other tests of this form in the 2D creator.
        return {usage >= GFXTexture::kUsageRenderTarget ? uint32_t(D3D::kFormatD24X8) : uint32_t(D3D::kFormatD16),
                kHardwareDX9CopyNone, 0};
    case GFXTexture::kFormatDepth24Stencil8:
        return {D3D::kFormatD24S8, kHardwareDX9CopyNone, 0};
    case GFXTexture::kFormatR5G6B5:
        return {D3D::kFormatR5G6B5, kHardwareDX9Copy16, 0};
    case GFXTexture::kFormatR4G4B4A4:
    case GFXTexture::kFormatA4R4G4B4:
        return {D3D::kFormatA4R4G4B4, kHardwareDX9Copy16, 0};
    case GFXTexture::kFormatL8A8:
        return {D3D::kFormatA8L8, kHardwareDX9Copy16, 0};
    default:
        return {};
    }
}

bool HardwareDX9IsDepth(uint32_t format)
{
    // A range test: the depth formats must stay contiguous in the enumeration, from Depth32 to
    // Depth24Stencil8.
    return format >= GFXTexture::kFormatDepth32 && format <= GFXTexture::kFormatDepth24Stencil8;
}

// Usage flags and pool of a usage; false for an unknown usage.
bool HardwareDX9MapUsage(GFXDevice const &device, uint8_t usage, uint32_t &flags, uint32_t &pool)
{
    // The default pool is the starting point; static textures alone may move to the managed pool,
    // where the runtime keeps a system copy and restores the resource after a device loss.
    pool = D3D::kPoolDefault;
    switch (usage) {
    case GFXTexture::kUsageStatic:
        flags = 0;
        pool = device.GetCaps().managedPool ? D3D::kPoolManaged : D3D::kPoolDefault;
        return true;
    case GFXTexture::kUsageDynamic:
        flags = D3D::kUsageDynamic;
        return true;
    case GFXTexture::kUsageRenderTarget:
        flags = D3D::kUsageRenderTarget;
        return true;
    case GFXTexture::kUsageRenderBuffer:
        // A render buffer's texture gets no usage flag.
        flags = 0;
        return true;
    default:
        return false;
    }
}

D3D::Device *HardwareDX9Device(GFXDevice const &device)
{
    // The Direct3D device is reached through context 0 of the default render target, so nothing
    // can be created before that target exists; callers treat null as failure.
    GFXRenderTarget *target = device.GetDefaultRenderTarget();
    return target != nullptr ? GetContextDevice_DX9(target->GetContextAt(0)) : nullptr;
}

// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// Zero is excluded explicitly because it would pass the bit test.
bool HardwareDX9IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// A handle carries no type, so the caller must name an interface that fits the object stored in
// it; nothing checks the cast.
template <class T> T *HardwareDX9Object(GFXHandle handle) { return reinterpret_cast<T *>(handle); }

// Drops one reference and clears the caller's variable, so a second call on the same variable does
// nothing. A zero handle is accepted.
void HardwareDX9ReleaseHandle(GFXHandle &handle)
{
    if (auto *object = HardwareDX9Object<D3D::Object>(handle))
        object->Release();
    handle = 0;
}

// Copies `rows` rows of `rowSize` bytes into a locked area at its pitch.
void HardwareDX9CopyRows(uint8_t *to, uint32_t pitch, uint8_t const *from, uint32_t rowSize, uint32_t rows)
{
    // The source is tightly packed, while the driver may pad its rows. With a row size of 20 and a
    // pitch of 32, rows are read at 0, 20, 40 and written at 0, 32, 64, leaving the padding
    // untouched. Equal sizes allow a single copy.
    if (pitch == rowSize) {
        std::memcpy(to, from, size_t(rowSize) * rows);
        return;
    }
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(to + size_t(r) * pitch, from + size_t(r) * rowSize, rowSize);
}

// ---------------------------------------------------------------------------
// Vertex and index buffers

bool HardwareDX9CreateBuffer(GFXDevice &device, GFXHandle &handle, bool index, uint8_t indexSize, uint32_t size,
                             uint8_t usage)
{
    // Cleared first, so every failure below leaves the caller with a zero handle.
    handle = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    D3D::Device *d3d = HardwareDX9Device(device);
    if (!device.IsInitialized() || d3d == nullptr)
        return false;
    // Write-only buffers may be placed where the processor reads slowly or not at all, so their
    // contents must not be read back through a lock.
    uint32_t flags = D3D::kUsageWriteOnly, pool = D3D::kPoolDefault;
    // Usage 0 is static and 1 is dynamic; other values are refused. Each combination of kind and
    // usage has its own capability bit, checked before the device is asked.
    if (usage == 0) {
        if (!(index ? caps.staticIndexBuffers : caps.staticVertexBuffers))
            return false;
        pool = caps.managedPool ? D3D::kPoolManaged : D3D::kPoolDefault;
    } else if (usage == 1) {
        if (!(index ? caps.dynamicIndexBuffers : caps.dynamicVertexBuffers))
            return false;
        flags |= D3D::kUsageDynamic;
    } else {
        return false;
    }
    D3D::Buffer *buffer = nullptr;
    // An index size of 2 selects 16-bit indices and any other value 32-bit ones. The 0 given for a
    // vertex buffer means that it has no fixed-function vertex format.
    D3D::Result const result =
        index ? d3d->CreateIndexBuffer(size, flags, indexSize == 2 ? D3D::kFormatIndex16 : D3D::kFormatIndex32,
                                       pool, buffer)
              : d3d->CreateVertexBuffer(size, flags, 0, pool, buffer);
    if (result != D3D::kOK || buffer == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(buffer);
    // Registered only once creation has succeeded, under the list that matches the buffer kind.
    device.AddHardwareObject(index ? GFXDevice::kHardwareIndexBuffers : GFXDevice::kHardwareVertexBuffers, handle);
    return true;
}

bool HardwareDX9CreateVertexBuffer(GFXDevice &device, GFXHandle &handle, uint32_t, uint32_t size, uint8_t usage,
                                   uint32_t)
{
    return HardwareDX9CreateBuffer(device, handle, false, 0, size, usage);
}

bool HardwareDX9CreateIndexBuffer(GFXDevice &device, GFXHandle &handle, uint8_t indexSize, uint32_t size,
                                  uint8_t usage, uint32_t)
{
    return HardwareDX9CreateBuffer(device, handle, true, indexSize, size, usage);
}

// One routine updates both buffer kinds.
bool HardwareDX9UpdateBuffer(GFXDevice &, GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                             uint8_t lockOption)
{
    // The common buffer interface is enough here, because locking works alike for vertices and
    // indices.
    auto *buffer = HardwareDX9Object<D3D::Buffer>(handle);
    if (buffer == nullptr || data == nullptr)
        return false;
    // Discard gives up the old contents of the whole buffer, so anything outside the written range
    // must be written again. No-overwrite promises that the range is not in use by earlier draws.
    // Other options lock plainly and may wait for the device.
    uint32_t const flags = lockOption == 1 ? D3D::kLockDiscard : lockOption == 2 ? D3D::kLockNoOverwrite : 0;
    void *bits = nullptr;
    if (buffer->Lock(offset, size, bits, flags) != D3D::kOK || bits == nullptr)
        return false;
    std::memcpy(bits, data, size);
    buffer->Unlock();
    return true;
}

// ---------------------------------------------------------------------------
// Textures

bool HardwareDX9FillLevel(D3D::Texture &texture, uint32_t level, HardwareDX9CopyClass copy, uint32_t width,
                          uint32_t height, uint8_t const *data, uint32_t &levelSize)
{
    // Computes the packed size of the level from its copy class. Compressed sizes round up to
    // whole blocks: a 10x6 DXT1 level has 3 blocks across and 2 down, so 2 rows of 24 bytes, 48 in
    // all, and a 1x1 level still takes one block.
    uint32_t rowSize = 0, rows = height;
    switch (copy) {
    case kHardwareDX9Copy32:
        rowSize = width * 4;
        break;
    case kHardwareDX9Copy16:
        rowSize = width * 2;
        break;
    case kHardwareDX9CopyBlocks8:
    case kHardwareDX9CopyBlocks16:
        rowSize = ((width + 3) / 4) * (copy == kHardwareDX9CopyBlocks8 ? 8u : 16u);
        rows = (height + 3) / 4;
        break;
    default:
        return false;
    }
    D3D::LockedRect locked;
    if (texture.LockRect(level, locked, nullptr, 0) != D3D::kOK)
        return false;
    HardwareDX9CopyRows(static_cast<uint8_t *>(locked.pBits), uint32_t(locked.iPitch), data, rowSize, rows);
    texture.UnlockRect(level);
    // Tells the caller how far to advance in the packed data to reach the next level; it is
    // written only on success.
    levelSize = rowSize * rows;
    return true;
}

// Releases the extra surface, then unregisters the texture before releasing it, so the device list
// never holds a handle to a dead object. Zero handles are skipped, which lets a half-finished
// creation be undone with the same call. The second handle is not used.
void HardwareDX9DestroyTexture2D(GFXDevice &device, GFXHandle &handle, GFXHandle &, GFXHandle &third)
{
    HardwareDX9ReleaseHandle(third);
    if (handle != 0)
        device.RemoveHardwareObject(GFXDevice::kHardwareTextures2D, handle);
    HardwareDX9ReleaseHandle(handle);
}

bool HardwareDX9CreateTexture2D(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t mipCount, uint8_t usage, uint32_t, void const *data,
                                uint32_t dataFormat, GFXHandle &second, GFXHandle &third, uint32_t)
{
    // The third handle is written only when a surface is made, yet a late failure releases
    // whatever it holds, so it must come in as zero.
    GFXDeviceCaps const &caps = device.GetCaps();
    D3D::Device *d3d = HardwareDX9Device(device);
    if (d3d == nullptr || width == 0 || height == 0 || mipCount == 0 || (mipCount > 1 && !caps.mipmaps))
        return false;
    bool const powers = HardwareDX9IsPowerOfTwo(width) && HardwareDX9IsPowerOfTwo(height);
    // Power-of-two sizes, or any size on a device without that restriction, use the general limit.
    // Otherwise the texture must fit the rectangle limit: 640x480 takes this second path when
    // npotTextures is off.
    if (powers || caps.npotTextures) {
        if (width > caps.maxTextureSize || height > caps.maxTextureSize)
            return false;
    } else if (!caps.rectangleTextures || width > caps.maxRectangleTextureSize ||
               height > caps.maxRectangleTextureSize) {
        return false;
    }
    HardwareDX9Format const mapped = HardwareDX9MapFormat(format, usage);
    uint32_t flags = 0, pool = 0;
    if (mapped.eFormat == D3D::kFormatUnknown || !HardwareDX9MapUsage(device, usage, flags, pool))
        return false;
    D3D::Texture *texture = nullptr;
    if (d3d->CreateTexture(width, height, mipCount, flags, mapped.eFormat, pool, texture) != D3D::kOK ||
        texture == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(texture);
    // Registered before the upload, because the cleanup at the end unregisters the handle as part
    // of destroying it.
    device.AddHardwareObject(GFXDevice::kHardwareTextures2D, handle);

    bool ok = true;
    // Depth formats take no data, and render targets cannot be locked: a
    // system copy handed over with them (as when the device is rebuilt
    // after a loss) is left aside.
    if (data != nullptr && mapped.eCopy != kHardwareDX9CopyNone && usage < GFXTexture::kUsageRenderTarget) {
        // A block format accepts data of exactly the same format. On a mismatch the loop below
        // does not run and the texture is destroyed at the end.
        ok = mapped.iSourceFormat == 0 || mapped.iSourceFormat == dataFormat;
        auto const *bytes = static_cast<uint8_t const *>(data);
        uint32_t w = width, h = height;
        // Levels follow each other in the data without gaps, each side halving but never below 1.
        // An 8x2 texture of 32-bit texels has levels 8x2, 4x1, 2x1 and 1x1, which start at bytes
        // 0, 64, 80 and 88.
        for (uint32_t level = 0; ok && level < mipCount; ++level) {
            uint32_t size = 0;
            ok = HardwareDX9FillLevel(*texture, level, mapped.eCopy, w, h, bytes, size);
            bytes += size;
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    // Render targets and render buffers get a separate surface, which
    // HardwareDX9EnableRenderToTexture later binds through the third handle. Without
    // framebufferObjects the texture is still created, but has no such surface.
    if (ok && usage >= GFXTexture::kUsageRenderTarget && caps.framebufferObjects) {
        D3D::Surface *surface = nullptr;
        if (HardwareDX9IsDepth(format))
            ok = caps.depthTextures &&
                 d3d->CreateDepthStencilSurface(width, height, mapped.eFormat, true, surface) == D3D::kOK;
        else
            ok = d3d->CreateRenderTarget(width, height, mapped.eFormat, false, surface) == D3D::kOK;
        if (ok)
            third = reinterpret_cast<GFXHandle>(surface);
    }
    // Any failure after the texture was made undoes everything: surface, list entry and texture.
    if (!ok)
        HardwareDX9DestroyTexture2D(device, handle, second, third);
    return ok;
}

bool HardwareDX9UpdateTexture2D(GFXDevice &, GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                uint32_t width, uint32_t rows, uint32_t, void const *data, uint32_t dataFormat,
                                GFXHandle, uint32_t)
{
    auto *texture = HardwareDX9Object<D3D::Texture>(handle);
    if (texture == nullptr || data == nullptr)
        return false;
    // The largest 32-bit value is accepted as a way of saying level 0.
    if (level == 0xFFFFFFFFu)
        level = 0;
    // Only the 32-bit colour formats, which must stay contiguous in the enumeration, and L8A8 can
    // be updated in part; compressed, depth and other 16-bit data are refused.
    uint32_t texel = 0;
    if (dataFormat >= GFXTexture::kFormatBGRA8 && dataFormat <= GFXTexture::kFormatXBGR8)
        texel = 4;
    else if (dataFormat == GFXTexture::kFormatL8A8)
        texel = 2;
    else
        return false;
    // The data is the rectangle itself, rows of `width` texels, as the
    // OpenGL back end reads it; a rectangle outside the level is refused.
    D3D::SurfaceDescription const &desc = texture->GetDescription();
    // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined, and
    // the level is not compared with the level count until the test below. For a 256x64 texture,
    // level 3 is 32x8.
    uint32_t const levelWidth = std::max(1u, desc.iWidth >> std::min(level, 31u));
    uint32_t const levelHeight = std::max(1u, desc.iHeight >> std::min(level, 31u));
    // The sums are 64-bit so that they cannot wrap: x 0xFFFFFFF0 plus width 0x20 would become 0x10
    // in 32 bits and pass as inside the level.
    if (level >= texture->GetLevelCount() || uint64_t(x) + width > levelWidth || uint64_t(y) + rows > levelHeight)
        return false;
    D3D::LockedRect locked;
    if (texture->LockRect(level, locked, nullptr, 0) != D3D::kOK)
        return false;
    uint32_t const rowSize = width * texel;
    // The whole level is locked, so the rectangle's start is found by hand: with 4-byte texels and
    // a pitch of 128, x 16 and y 2 give byte 2 * 128 + 16 * 4 = 320.
    auto *to = static_cast<uint8_t *>(locked.pBits) + size_t(y) * uint32_t(locked.iPitch) + size_t(x) * texel;
    HardwareDX9CopyRows(to, uint32_t(locked.iPitch),
                        static_cast<uint8_t const *>(data), rowSize, rows);
    texture->UnlockRect(level);
    return true;
}

void HardwareDX9DestroyRenderBuffer(GFXDevice &device, GFXHandle &handle, GFXHandle &second)
{
    // A render buffer keeps its surface in its second handle, so that handle is passed in the
    // place where the texture destroyer expects the third.
    GFXHandle unused = 0;
    HardwareDX9DestroyTexture2D(device, handle, unused, second);
}

bool HardwareDX9CreateTexture3D(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                uint32_t height, uint32_t depth, uint32_t mipCount, uint8_t usage, uint32_t,
                                void const *data, uint32_t, GFXHandle &, GFXHandle &, uint32_t)
{
    // Width and height must be powers of two within the volume limit, and at least two slices are
    // needed.
    GFXDeviceCaps const &caps = device.GetCaps();
    D3D::Device *d3d = HardwareDX9Device(device);
    if (d3d == nullptr || width == 0 || height == 0 || depth < 2 || mipCount == 0 || !HardwareDX9IsPowerOfTwo(width) ||
        !HardwareDX9IsPowerOfTwo(height) || width > caps.maxVolumeTextureSize || height > caps.maxVolumeTextureSize)
        return false;
    // Volume textures are never render targets: depth 16 stays D16.
    HardwareDX9Format const mapped = HardwareDX9MapFormat(format, GFXTexture::kUsageStatic);
    uint32_t flags = 0, pool = 0;
    if (mapped.eFormat == D3D::kFormatUnknown || !HardwareDX9MapUsage(device, usage, flags, pool))
        return false;
    D3D::VolumeTexture *texture = nullptr;
    if (d3d->CreateVolumeTexture(width, height, depth, mipCount, flags, mapped.eFormat, pool, texture) != D3D::kOK ||
        texture == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(texture);
    device.AddHardwareObject(GFXDevice::kHardwareTextures3D, handle);
    if (data == nullptr)
        return true;
    // Only level 0 is filled, and only from 32-bit texels.
    D3D::LockedBox box;
    // The texture is already registered at this point, so a refused format or a failed lock must
    // unregister it before the release.
    if (format < GFXTexture::kFormatBGRA8 || format > GFXTexture::kFormatXBGR8 ||
        texture->LockBox(0, box, 0) != D3D::kOK) {
        device.RemoveHardwareObject(GFXDevice::kHardwareTextures3D, handle);
        HardwareDX9ReleaseHandle(handle);
        return false;
    }
    auto const *from = static_cast<uint8_t const *>(data);
    uint32_t const rowSize = width * 4, sliceSize = rowSize * height;
    auto *to = static_cast<uint8_t *>(box.pBits);
    // When the slice pitch equals the packed slice size, the volume is copied at once: 16x16x4
    // texels give rows of 64 bytes, slices of 1024 and 4096 in all. Otherwise each slice starts at
    // its own pitch and its rows are copied separately.
    if (uint32_t(box.iSlicePitch) == sliceSize) {
        std::memcpy(to, from, size_t(sliceSize) * depth);
    } else {
        for (uint32_t s = 0; s < depth; ++s)
            HardwareDX9CopyRows(to + size_t(s) * uint32_t(box.iSlicePitch), uint32_t(box.iRowPitch),
                                from + size_t(s) * sliceSize, rowSize, height);
    }
    texture->UnlockBox(0);
    return true;
}

void HardwareDX9DestroyTexture3D(GFXDevice &device, GFXHandle &handle, GFXHandle &, GFXHandle &third)
{
    HardwareDX9ReleaseHandle(third);
    // The list named here must be the one used at creation, which is why volumes have their own
    // destroyer.
    if (handle != 0)
        device.RemoveHardwareObject(GFXDevice::kHardwareTextures3D, handle);
    HardwareDX9ReleaseHandle(handle);
}

// ---------------------------------------------------------------------------
// Render to texture

// The render target and depth surfaces bound before a render-to-texture
// object was enabled (one pair for the process).
D3D::Surface *pHardwareDX9SavedTarget = nullptr;
// Null when no depth surface was bound; disabling then restores that state by setting null.
D3D::Surface *pHardwareDX9SavedDepth = nullptr;

bool HardwareDX9CreateRenderToTexture(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                      GFXTexture *secondColor, GFXHandle &handle)
{
    // Both textures are needed here.
    return device.CreateRenderToTextureObject_DX(color, depth, secondColor, handle, true);
}

bool HardwareDX9EnableRenderToTexture(GFXDevice &device, GFXHandle handle)
{
    // The handle serves as the key into the device's table of render-to-texture objects; zero or
    // an unknown key makes the call fail before any state changes.
    GFXDevice::FBOData const *data =
        handle != 0 ? device.GetRenderToTextureObjects().Get(reinterpret_cast<void const *>(handle)) : nullptr;
    D3D::Device *d3d = HardwareDX9Device(device);
    if (data == nullptr || d3d == nullptr)
        return false;
    // A pair left from an earlier enable is released first, or its references would be lost. With
    // a single pair, enables do not nest: a second one saves the surfaces bound by the first.
    for (D3D::Surface **saved : {&pHardwareDX9SavedTarget, &pHardwareDX9SavedDepth})
        if (*saved != nullptr) {
            (*saved)->Release();
            *saved = nullptr;
        }
    // Both calls add a reference to the surface they return. It is held until the next enable or
    // disable, so the surfaces stay alive while they are unbound.
    d3d->GetRenderTarget(0, pHardwareDX9SavedTarget);
    d3d->GetDepthStencilSurface(pHardwareDX9SavedDepth);
    if (data->pColor != nullptr && data->pDepth != nullptr) {
        d3d->SetRenderTarget(0, HardwareDX9Object<D3D::Surface>(data->pColor->GetDeviceHandle3()));
        d3d->SetDepthStencilSurface(HardwareDX9Object<D3D::Surface>(data->pDepth->GetDeviceHandle3()));
    }
    // The device keeps a copy of the entry and the active handle; the disabling routine looks at
    // this handle to decide whether there is anything to restore.
    GFXDevice::RenderToState &state = device.GetRenderToState();
    state.hTexture = handle;
    state.oTexture = *data;
    device.SetEnabledRenderToTexture(reinterpret_cast<void *>(handle));
    return true;
}

bool HardwareDX9DisableRenderToTexture(GFXDevice &device)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    D3D::Device *d3d = HardwareDX9Device(device);
    if (device.GetCaps().framebufferObjects && state.hTexture != 0 && d3d != nullptr) {
        // Render target 0 may not be set to null in Direct3D 9, so a missing saved target is
        // skipped, whereas a null depth surface is valid and means none.
        if (pHardwareDX9SavedTarget != nullptr)
            d3d->SetRenderTarget(0, pHardwareDX9SavedTarget);
        d3d->SetDepthStencilSurface(pHardwareDX9SavedDepth);
    }
    // The saved references are dropped and the state cleared even when nothing was restored, so a
    // repeated disable is harmless.
    for (D3D::Surface **saved : {&pHardwareDX9SavedTarget, &pHardwareDX9SavedDepth})
        if (*saved != nullptr) {
            (*saved)->Release();
            *saved = nullptr;
        }
    state.hTexture = 0;
    state.oTexture = GFXDevice::FBOData();
    device.SetEnabledRenderToTexture(nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// Occlusion queries

bool HardwareDX9CreateQuery(GFXDevice &device, GFXHandle &handle)
{
    handle = 0;
    D3D::Device *d3d = HardwareDX9Device(device);
    D3D::Query *query = nullptr;
    if (d3d == nullptr || d3d->CreateQuery(D3D::kQueryTypeOcclusion, &query) != D3D::kOK || query == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(query);
    return true;
}

// The handle comes in by value, so only the local copy is cleared and the caller must forget its
// own.
void HardwareDX9DestroyQuery(GFXDevice &, GFXHandle handle) { HardwareDX9ReleaseHandle(handle); }

bool HardwareDX9BeginQuery(GFXDevice &, GFXHandle handle)
{
    auto *query = HardwareDX9Object<D3D::Query>(handle);
    return query != nullptr && query->Issue(D3D::kIssueBegin) == D3D::kOK;
}

void HardwareDX9EndQuery(GFXDevice &, GFXHandle handle)
{
    // Ending the query is what makes a result available later; HardwareDX9CheckQuery is to be
    // called after it.
    if (auto *query = HardwareDX9Object<D3D::Query>(handle))
        query->Issue(D3D::kIssueEnd);
}

bool HardwareDX9CheckQuery(GFXDevice &, GFXHandle handle, uint32_t &pixelCount)
{
    auto *query = HardwareDX9Object<D3D::Query>(handle);
    uint32_t passed = 0;
    // The flush flag sends queued commands to the device, so that repeated polling can reach a
    // result. A result that is not ready also differs from kOK, so false can mean "ask again", and
    // pixelCount is then left unchanged.
    if (query == nullptr || query->GetData(&passed, sizeof(passed), D3D::kGetDataFlush) != D3D::kOK)
        return false;
    pixelCount = passed;
    return true;
}

// Releases the object only: the caller's copy of the handle and any entry in the device lists are
// left as they are.
void HardwareDX9ReleaseInterface(GFXHandle handle) { HardwareDX9ReleaseHandle(handle); }

// Entries are matched by position, so their order must follow the members of GFXHardwareBackEnd,
// and a null must stay in place for each operation this back end leaves out.
GFXHardwareBackEnd const kDeviceDX9HardwareBackEnd = {
    HardwareDX9CreateVertexBuffer,
    nullptr, // vertex buffers are updated through the index-buffer routine
    nullptr, // and released by the device through ReleaseInterface
    HardwareDX9CreateIndexBuffer,
    HardwareDX9UpdateBuffer,
    nullptr,
    nullptr, // render buffers are one-level textures made by the device
    HardwareDX9DestroyRenderBuffer,
    HardwareDX9CreateTexture2D,
    HardwareDX9UpdateTexture2D,
    HardwareDX9DestroyTexture2D,
    HardwareDX9CreateTexture3D,
    HardwareDX9DestroyTexture3D,
    nullptr, // no cube textures
    nullptr,
    nullptr,
    nullptr, // no render-to-framebuffer objects
    nullptr,
    nullptr,
    nullptr,
    HardwareDX9CreateRenderToTexture,
    nullptr, // the device removes render-to-texture entries itself
    HardwareDX9EnableRenderToTexture,
    HardwareDX9DisableRenderToTexture,
    HardwareDX9CreateQuery,
    HardwareDX9DestroyQuery,
    HardwareDX9BeginQuery,
    HardwareDX9EndQuery,
    HardwareDX9CheckQuery,
    HardwareDX9ReleaseInterface,
};

} // namespace

GFXHardwareBackEnd const &GetHardwareBackEnd_DX9() { return kDeviceDX9HardwareBackEnd; }

} // namespace Tovarin::EngineCore
