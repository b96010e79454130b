/*
 * Implements buffers, 2D textures and render-to objects over Direct3D 11 and offers them to the
 * device as a table of plain functions. A buffer handle is the interface pointer itself, while a
 * texture handle points at a heap record that owns the texture and its views, so the two kinds
 * need different release paths. Render-to objects are numbers registered with the device; enabling
 * one looks up its textures, takes their views from the records and sets them on the context. Two
 * file-wide pointers keep the views to return to when render-to-texture ends. Creation routines
 * clear the output handle first and fill it in on success.
 */
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXHardwareBackEnd.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "graphics/resources/GFXTexture.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace DX11 = Platform::D3D11;

namespace {

// What a 2D texture handle points at: the texture and its views.
struct HardwareDX11Texture
{
    // The record owns one reference to the texture and to each view that was made. A null view
    // means the texture's usage did not ask for it.
    DX11::Texture2D *pTexture = nullptr;
    DX11::ShaderResourceView *pShaderView = nullptr;
    DX11::RenderTargetView *pColorView = nullptr;
    DX11::DepthStencilView *pDepthView = nullptr;
};

// Turns a texture handle back into its record. A zero handle gives a null record, which the
// callers test before use.
HardwareDX11Texture *HardwareDX11Record(GFXHandle handle) { return reinterpret_cast<HardwareDX11Texture *>(handle); }

// How one engine format is stored: the resource format, the format its shader view reads, the bits
// per texel and the edge of a compression block. Zero bits mark a format that takes no initial
// texels, which is the case for depth.
struct HardwareDX11Format
{
    uint32_t eResource;
    uint32_t eShaderView;
    uint32_t iBits;
    uint32_t iBlock;
};

// The texture formats this back end keeps; false for the others.
bool HardwareDX11MapFormat(uint32_t format, HardwareDX11Format &out)
{
    switch (format) {
    case GFXTexture::kFormatRGBA8:
    case GFXTexture::kFormatRGBX8:
    case GFXTexture::kFormatBGRA8:
    case GFXTexture::kFormatBGRX8:
        // The four 32-bit layouts share one resource format, and no channels are reordered here.
        out = {DX11::kFormatR8G8B8A8Unorm, DX11::kFormatR8G8B8A8Unorm, 32, 1};
        return true;
    case GFXTexture::kFormatDXT1:
        // Block formats count bits per texel, not per block: 4 bits over a 4x4 block make the 8
        // bytes of a BC1 block, and 8 bits make the 16 bytes of BC2 and BC3.
        out = {DX11::kFormatBC1Unorm, DX11::kFormatBC1Unorm, 4, 4};
        return true;
    case GFXTexture::kFormatDXT3:
        out = {DX11::kFormatBC2Unorm, DX11::kFormatBC2Unorm, 8, 4};
        return true;
    case GFXTexture::kFormatDXT5:
        out = {DX11::kFormatBC3Unorm, DX11::kFormatBC3Unorm, 8, 4};
        return true;
    case GFXTexture::kFormatDepth32:
    case GFXTexture::kFormatDepth24:
    case GFXTexture::kFormatDepth16:
    case GFXTexture::kFormatDepth24Stencil8:
        // Depth is stored typeless because two views read the same memory differently: the shader
        // view takes the 24 depth bits, the depth view takes depth and stencil. A typed resource
        // would not allow both. The four depth formats share this storage, whatever precision was
        // asked for.
        out = {DX11::kFormatR24G8Typeless, DX11::kFormatR24UnormX8Typeless, 0, 1};
        return true;
    case GFXTexture::kFormatL8:
        out = {DX11::kFormatR8Unorm, DX11::kFormatR8Unorm, 8, 1};
        return true;
    case GFXTexture::kFormatA8:
        out = {DX11::kFormatA8Unorm, DX11::kFormatA8Unorm, 8, 1};
        return true;
    default:
        return false;
    }
}

// Bytes per texel of upload data; 0 refuses the upload.
uint32_t HardwareDX11TexelSize(uint32_t dataFormat)
{
    // The argument is the format of the data being uploaded, a different numbering from the
    // texture formats above.
    if (dataFormat >= 3 && dataFormat <= 10)
        return 4;
    if (dataFormat == 22 || dataFormat == 27 || dataFormat == 28 || dataFormat == 31)
        return 2;
    if (dataFormat == 32 || dataFormat == 33)
        return 1;
    return 0;
}

// Takes the device from the current rendering context, so the result can be null and callers check
// it before creating objects.
DX11::Device *HardwareDX11Device(GFXDevice const &device)
{
    return GetContextDevice_DX11(device.GetCurrentRenderingContext());
}

DX11::DeviceContext *HardwareDX11Immediate(GFXDevice const &device)
{
    return GetContextImmediate_DX11(device.GetCurrentRenderingContext());
}

// ---------------------------------------------------------------------------
// Buffers

bool HardwareDX11CreateBuffer(GFXDevice &device, GFXHandle &handle, bool index, uint32_t size, uint8_t usage)
{
    // Cleared before the checks, so a refused or failed creation leaves a zero handle behind.
    handle = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    DX11::Device *d3d = HardwareDX11Device(device);
    if (!device.IsInitialized() || d3d == nullptr)
        return false;
    // Usage 0 and usage 1 are checked against separate capabilities, for index and vertex buffers
    // in turn. Other usage values skip both checks and get a default-usage buffer.
    if (usage == 0 && !(index ? caps.staticIndexBuffers : caps.staticVertexBuffers))
        return false;
    if (usage == 1 && !(index ? caps.dynamicIndexBuffers : caps.dynamicVertexBuffers))
        return false;
    DX11::BufferDescription description;
    description.iByteWidth = size;
    // A dynamic buffer is written by mapping and needs CPU write access. A default one is written
    // through UpdateSubresource and must not ask for it. HardwareDX11UpdateBuffer picks its path
    // from this usage.
    description.eUsage = usage == 1 ? DX11::kUsageDynamic : DX11::kUsageDefault;
    description.iCPUAccessFlags = usage == 1 ? DX11::kCPUAccessWrite : 0;
    description.iBindFlags = index ? DX11::kBindIndexBuffer : DX11::kBindVertexBuffer;
    DX11::Buffer *buffer = nullptr;
    // No initial data is passed; the contents arrive later through HardwareDX11UpdateBuffer.
    if (d3d->CreateBuffer(&description, nullptr, &buffer) != DX11::kOK || buffer == nullptr)
        return false;
    handle = reinterpret_cast<GFXHandle>(buffer);
    device.AddHardwareObject(index ? GFXDevice::kHardwareIndexBuffers : GFXDevice::kHardwareVertexBuffers, handle);
    return true;
}

bool HardwareDX11CreateVertexBuffer(GFXDevice &device, GFXHandle &handle, uint32_t, uint32_t size, uint8_t usage,
                                    uint32_t)
{
    return HardwareDX11CreateBuffer(device, handle, false, size, usage);
}

bool HardwareDX11CreateIndexBuffer(GFXDevice &device, GFXHandle &handle, uint8_t, uint32_t size, uint8_t usage,
                                   uint32_t)
{
    return HardwareDX11CreateBuffer(device, handle, true, size, usage);
}

// Serves index and vertex buffers alike, since both handles are plain buffer pointers. The
// buffer's own description, not the caller, decides between a direct update and a map.
bool HardwareDX11UpdateBuffer(GFXDevice &device, GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                              uint8_t lockOption)
{
    auto *buffer = reinterpret_cast<DX11::Buffer *>(handle);
    DX11::DeviceContext *immediate = HardwareDX11Immediate(device);
    if (buffer == nullptr || data == nullptr || immediate == nullptr)
        return false;
    // The size is read back from the buffer because the handle carries none. The range sum below
    // is done in 64 bits: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and pass
    // the test.
    DX11::BufferDescription description;
    buffer->GetDesc(description);
    // A range past the end is refused rather than written beyond it.
    if (uint64_t(offset) + size > description.iByteWidth)
        return false;
    if (description.eUsage == DX11::kUsageDefault) {
        DX11::Box box;
        // For a buffer the box counts bytes along its left and right edges. Bottom and back are 1
        // because a box without height or depth is empty and would copy nothing.
        box.iLeft = offset;
        box.iRight = offset + size;
        box.iBottom = 1;
        box.iBack = 1;
        immediate->UpdateSubresource(buffer, 0, &box, data, 0, 0);
        return true;
    }
    DX11::MappedSubresource mapped;
    // Lock option 2 promises that bytes in use by the GPU are left alone, so the old contents
    // stay. Other options discard the buffer, and bytes outside the written range are then
    // undefined.
    uint32_t const type = lockOption == 2 ? DX11::kMapWriteNoOverwrite : DX11::kMapWriteDiscard;
    if (immediate->Map(buffer, 0, type, 0, &mapped) != DX11::kOK)
        return false;
    std::memcpy(static_cast<uint8_t *>(mapped.pData) + offset, data, size);
    immediate->Unmap(buffer, 0);
    return true;
}

// Drops one reference through the common base interface. It suits handles that are interface
// pointers, such as buffers; a texture handle points at a record and must go through
// HardwareDX11DestroyTexture2D.
void HardwareDX11ReleaseInterface(GFXHandle handle)
{
    if (auto *object = reinterpret_cast<DX11::Object *>(handle))
        object->Release();
}

// ---------------------------------------------------------------------------
// 2D textures

// Releases the views, then the texture.
void HardwareDX11ReleaseObjects(HardwareDX11Texture const &record)
{
    // The casts give the four different pointer types one element type for the list. Views that
    // were not made are null and skipped, so a half-built record can be released too.
    for (DX11::Object *object : {static_cast<DX11::Object *>(record.pColorView),
                                 static_cast<DX11::Object *>(record.pDepthView),
                                 static_cast<DX11::Object *>(record.pShaderView),
                                 static_cast<DX11::Object *>(record.pTexture)})
        if (object != nullptr)
            object->Release();
}

// Releases what the record owns before freeing its memory, then clears the caller's pointer. The
// order matters because the interface pointers live inside the record.
void HardwareDX11FreeRecord(HardwareDX11Texture *&record)
{
    if (record == nullptr)
        return;
    HardwareDX11ReleaseObjects(*record);
    Memory::Delete(record);
    record = nullptr;
}

// Checks size and format against the capabilities, creates the texture with its initial levels,
// then the views its usage needs, and moves them into a heap record whose address becomes the
// handle. A failure after the texture exists releases whatever was made so far.
bool HardwareDX11CreateTexture2D(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                 uint32_t height, uint32_t mipCount, uint8_t usage, uint32_t, void const *data,
                                 uint32_t, GFXHandle &, GFXHandle &third, uint32_t)
{
    handle = 0;
    GFXDeviceCaps const &caps = device.GetCaps();
    DX11::Device *d3d = HardwareDX11Device(device);
    if (d3d == nullptr || width == 0 || height == 0 || mipCount == 0 || (mipCount > 1 && !caps.mipmaps))
        return false;
    if ((!Math::IsPowerOf2(width) || !Math::IsPowerOf2(height)) && !caps.npotTextures)
        return false;
    if (width > caps.maxTextureSize || height > caps.maxTextureSize)
        return false;
    // Usages 2 and 3 make the texture a drawing target; usage 1 makes it dynamic.
    bool const renderTarget = usage == 2 || usage == 3;
    // This range test relies on the depth formats being numbered without a gap from kFormatDepth32
    // to kFormatDepth24Stencil8. It must agree with the depth cases in HardwareDX11MapFormat.
    bool const depth = format >= GFXTexture::kFormatDepth32 && format <= GFXTexture::kFormatDepth24Stencil8;
    HardwareDX11Format mapped;
    if (!HardwareDX11MapFormat(format, mapped))
        return false;

    DX11::Texture2DDescription description;
    description.iWidth = width;
    description.iHeight = height;
    // Direct3D 11 allows a dynamic texture a single level, so the requested mip count is dropped
    // for usage 1.
    description.iMipLevels = usage == 1 ? 1 : mipCount;
    description.iArraySize = 1;
    description.eFormat = mapped.eResource;
    description.iSampleCount = 1;
    description.iSampleQuality = 0;
    description.eUsage = usage == 1 ? DX11::kUsageDynamic : DX11::kUsageDefault;
    description.iCPUAccessFlags = usage == 1 ? DX11::kCPUAccessWrite : 0;
    description.iBindFlags = DX11::kBindShaderResource;
    if (renderTarget)
        description.iBindFlags |= depth ? DX11::kBindDepthStencil : DX11::kBindRenderTarget;

    // Depth textures carry no texels: a data pointer handed with one (a
    // system copy given back after a lost context) is not read.
    DX11::SubresourceData levels[16];
    // The level array holds sixteen entries, so a longer chain is created without initial contents
    // instead of overrunning it.
    bool const initial = data != nullptr && mapped.iBits != 0 && description.iMipLevels <= 16;
    if (initial) {
        auto const *bytes = static_cast<uint8_t const *>(data);
        uint32_t w = width, h = height;
        for (uint32_t level = 0; level < description.iMipLevels; ++level) {
            // This is the bytes of one texel row, even for block formats. A 64x64 DXT1 level gives
            // 64 * 4 / 8 = 32, a pitch of 32 * 4 = 128 bytes per row of blocks, and 32 * 64 = 2048
            // bytes to the next level.
            uint32_t const row = w * mapped.iBits / 8;
            levels[level].pSystemMemory = bytes;
            levels[level].iSystemMemoryPitch = row * mapped.iBlock;
            bytes += size_t(row) * h;
            // The sides stop at the block edge because a small compressed level still fills a
            // whole block. A 2x2 DXT1 level counted as is would advance 2 bytes instead of 8. For
            // uncompressed formats the floor is 1, which keeps a long, thin texture from reaching
            // a side of zero.
            w = std::max(w / 2, mapped.iBlock);
            h = std::max(h / 2, mapped.iBlock);
        }
    }
    DX11::Texture2D *texture = nullptr;
    if (d3d->CreateTexture2D(&description, initial ? levels : nullptr, &texture) != DX11::kOK || texture == nullptr)
        return false;
    // The views gather in a local record first, so a failure on the way has one place to release
    // from.
    HardwareDX11Texture made;
    made.pTexture = texture;
    DX11::ViewDescription view;
    view.eFormat = mapped.eShaderView;
    view.eDimension = DX11::kDimensionTexture2D;
    view.iMostDetailedMip = 0;
    view.iMipLevels = description.iMipLevels;
    bool ok = d3d->CreateShaderResourceView(texture, &view, &made.pShaderView) == DX11::kOK;
    if (ok && renderTarget) {
        DX11::ViewDescription target;
        // The depth view must name a typed format, since the resource itself is typeless. A colour
        // target uses the resource format unchanged.
        target.eFormat = depth ? DX11::kFormatD24UnormS8Uint : mapped.eResource;
        target.eDimension = depth ? DX11::kDSVDimensionTexture2D : DX11::kRTVDimensionTexture2D;
        ok = depth ? d3d->CreateDepthStencilView(texture, &target, &made.pDepthView) == DX11::kOK
                   : d3d->CreateRenderTargetView(texture, &target, &made.pColorView) == DX11::kOK;
    }
    HardwareDX11Texture *record = nullptr;
    if (ok)
        ok = Memory::New(record) != nullptr;
    // Reached when a view or the record could not be made. The texture and the views already
    // created hold references that nothing else would drop.
    if (!ok) {
        HardwareDX11ReleaseObjects(made);
        return false;
    }
    *record = made;
    handle = reinterpret_cast<GFXHandle>(record);
    // The third handle is a second name for the view inside the record, without a reference of its
    // own. It is zero for a texture that is not a render target, and it goes stale once the record
    // is freed.
    third = record->pColorView != nullptr ? reinterpret_cast<GFXHandle>(record->pColorView)
                                          : reinterpret_cast<GFXHandle>(record->pDepthView);
    device.AddHardwareObject(GFXDevice::kHardwareTextures2D, handle);
    return true;
}

// Writes a rectangle of one level, choosing the direct update or the map by the usage the texture
// was created with. Data formats without a known texel size are refused before the texture is
// touched.
bool HardwareDX11UpdateTexture2D(GFXDevice &device, GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                 uint32_t width, uint32_t height, uint32_t rowLength, void const *data,
                                 uint32_t dataFormat, GFXHandle, uint32_t)
{
    HardwareDX11Texture *record = HardwareDX11Record(handle);
    DX11::DeviceContext *immediate = HardwareDX11Immediate(device);
    uint32_t const texel = HardwareDX11TexelSize(dataFormat);
    if (record == nullptr || data == nullptr || texel == 0 || immediate == nullptr)
        return false;
    DX11::Texture2D *texture = record->pTexture;
    DX11::Texture2DDescription const &description = texture->GetDescription();
    if (level >= description.iMipLevels)
        return false;
    uint32_t const levelWidth = texture->GetLevelWidth(level), levelHeight = texture->GetLevelHeight(level);
    // A rectangle outside the level is refused.
    if (uint64_t(x) + width > levelWidth || uint64_t(y) + height > levelHeight || width == 0 || height == 0)
        return false;
    // The row length counts texels and lets the rectangle come out of a wider image. With 4-byte
    // texels, width 16 and row length 64, 64 bytes are copied per row while the source advances
    // 256. A row length of zero means tightly packed rows.
    uint32_t const rowBytes = texel * width;
    uint32_t const dataPitch = texel * (rowLength != 0 ? rowLength : width);
    if (description.eUsage == DX11::kUsageDefault) {
        DX11::Box box;
        box.iLeft = x;
        box.iTop = y;
        box.iRight = x + width;
        box.iBottom = y + height;
        box.iBack = 1;
        immediate->UpdateSubresource(texture, level, &box, data, dataPitch, 0);
        return true;
    }
    // A dynamic texture is written whole: a map discards what was there.
    if (x != 0 || y != 0 || width != levelWidth || height != levelHeight)
        return false;
    // Subresource 0 is enough here, because dynamic textures are created with one level.
    DX11::MappedSubresource mapped;
    if (immediate->Map(texture, 0, DX11::kMapWriteDiscard, 0, &mapped) != DX11::kOK)
        return false;
    // Rows go at the pitch of the mapping, which may be wider than the data's.
    for (uint32_t r = 0; r < height; ++r)
        std::memcpy(static_cast<uint8_t *>(mapped.pData) + size_t(r) * mapped.iRowPitch,
                    static_cast<uint8_t const *>(data) + size_t(r) * dataPitch, rowBytes);
    immediate->Unmap(texture, 0);
    return true;
}

void HardwareDX11DestroyTexture2D(GFXDevice &device, GFXHandle &handle, GFXHandle &, GFXHandle &third)
{
    // Cleared even when the texture handle is zero, because the view it names belongs to the
    // record freed below.
    third = 0;
    HardwareDX11Texture *record = HardwareDX11Record(handle);
    if (record == nullptr)
        return;
    // The device is told while the handle still has its value, since the handle is the key it was
    // registered under.
    device.RemoveHardwareObject(GFXDevice::kHardwareTextures2D, handle);
    HardwareDX11FreeRecord(record);
    handle = 0;
}

// ---------------------------------------------------------------------------
// Render to framebuffer and render to texture

// The views drawn into before a render-to-texture object was enabled.
DX11::RenderTargetView *pHardwareDX11SavedColor = nullptr;
// Both saved pointers own a reference while set, taken in HardwareDX11EnableRenderToTexture and
// dropped in HardwareDX11ForgetSaved. They are shared by the whole program, not held per device or
// context.
DX11::DepthStencilView *pHardwareDX11SavedDepth = nullptr;

// Drops the saved references and clears both pointers, so calling it again, or with nothing saved,
// does nothing.
void HardwareDX11ForgetSaved()
{
    if (pHardwareDX11SavedColor != nullptr)
        pHardwareDX11SavedColor->Release();
    if (pHardwareDX11SavedDepth != nullptr)
        pHardwareDX11SavedDepth->Release();
    pHardwareDX11SavedColor = nullptr;
    pHardwareDX11SavedDepth = nullptr;
}

HardwareDX11Texture *HardwareDX11TextureRecord(GFXTexture const *texture)
{
    return texture != nullptr ? HardwareDX11Record(texture->GetDeviceHandle()) : nullptr;
}

// Returns the current context if it has an immediate context behind it, otherwise null. The enable
// and disable routines thereby need one test before they set views.
GFXDeviceContext *HardwareDX11Context(GFXDevice const &device)
{
    GFXDeviceContext *context = device.GetCurrentRenderingContext();
    return GetContextImmediate_DX11(context) != nullptr ? context : nullptr;
}

// Creates no Direct3D object: it checks the textures, takes a number and registers them under it.
// Colour must have usage 2, depth usage 2 or 3, and both are required. The second colour texture
// is recorded, but enabling does not bind it.
bool HardwareDX11CreateRenderToFramebuffer(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                           GFXTexture *secondColor, GFXHandle &handle)
{
    handle = 0;
    if (color == nullptr || color->GetUsage() != 2 || depth == nullptr ||
        (depth->GetUsage() != 2 && depth->GetUsage() != 3) || !device.GetCaps().framebufferObjects)
        return false;
    handle = GFXDevice::TakeRenderToObjectNumber();
    GFXDevice::RegisterRenderToObject(device.GetRenderToFramebufferObjects(), handle, color, depth, secondColor);
    return true;
}

bool HardwareDX11EnableRenderToFramebuffer(GFXDevice &device, GFXHandle handle)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    // Refused while a render-to-texture object is enabled, since the views set here would replace
    // that object's views.
    if (handle == 0 || state.oTexture.pColor != nullptr || state.oTexture.pDepth != nullptr)
        return false;
    // The object number serves as the key of the table, cast to a pointer because the table is
    // looked up by address.
    GFXDevice::FBOData const *data = device.GetRenderToFramebufferObjects().Get(reinterpret_cast<void const *>(handle));
    GFXDeviceContext *context = HardwareDX11Context(device);
    if (data == nullptr || context == nullptr)
        return false;
    HardwareDX11Texture const *color = HardwareDX11TextureRecord(data->pColor);
    HardwareDX11Texture const *depth = HardwareDX11TextureRecord(data->pDepth);
    if (depth == nullptr || depth->pDepthView == nullptr || color == nullptr || color->pColorView == nullptr)
        return false;
    SetContextViews_DX11(*context, color->pColorView, depth->pDepthView);
    state.hFramebuffer = handle;
    state.oFramebuffer = *data;
    return true;
}

// Returns drawing to the window's own views, unlike render-to-texture, which returns to saved
// ones. The state is cleared even when nothing was enabled or no context is left, so the call can
// be repeated.
bool HardwareDX11DisableRenderToFramebuffer(GFXDevice &device)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GFXDeviceContext *context = HardwareDX11Context(device);
    if (device.GetCaps().framebufferObjects && state.hFramebuffer != 0 && context != nullptr)
        SetContextViews_DX11(*context, GetContextWindowColorView_DX11(context),
                             GetContextWindowDepthView_DX11(context));
    state.hFramebuffer = 0;
    state.oFramebuffer = GFXDevice::FBOData();
    return true;
}

bool HardwareDX11CreateRenderToTexture(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                       GFXTexture *secondColor, GFXHandle &handle)
{
    // A depth-only object is allowed here.
    return device.CreateRenderToTextureObject_DX(color, depth, secondColor, handle, false);
}

// Binds the textures registered under the number, remembering the views in use before. A depth
// view is required. Colour may be absent, but if a colour texture was registered, it must have a
// colour view.
bool HardwareDX11EnableRenderToTexture(GFXDevice &device, GFXHandle handle)
{
    GFXDevice::FBOData const *data =
        handle != 0 ? device.GetRenderToTextureObjects().Get(reinterpret_cast<void const *>(handle)) : nullptr;
    GFXDeviceContext *context = HardwareDX11Context(device);
    if (data == nullptr || context == nullptr)
        return false;
    HardwareDX11Texture const *depth = HardwareDX11TextureRecord(data->pDepth);
    HardwareDX11Texture const *color = HardwareDX11TextureRecord(data->pColor);
    if (depth == nullptr || depth->pDepthView == nullptr ||
        (data->pColor != nullptr && (color == nullptr || color->pColorView == nullptr)))
        return false;
    // Enabling again while enabled keeps the views saved the first time.
    GFXDevice::RenderToState &state = device.GetRenderToState();
    // If A is enabled and then B without a disable between, the views saved before A remain, so
    // one disable goes back past both. Old saved views are dropped first, because a disable
    // without a usable context clears the state but leaves them held.
    if (state.hTexture == 0) {
        HardwareDX11ForgetSaved();
        pHardwareDX11SavedColor = GetContextColorView_DX11(context);
        pHardwareDX11SavedDepth = GetContextDepthView_DX11(context);
        if (pHardwareDX11SavedColor != nullptr)
            pHardwareDX11SavedColor->AddRef();
        if (pHardwareDX11SavedDepth != nullptr)
            pHardwareDX11SavedDepth->AddRef();
    }
    // A depth-only object sets a null colour view, so depth is written and no colour.
    SetContextViews_DX11(*context, color != nullptr ? color->pColorView : nullptr, depth->pDepthView);
    state.hTexture = handle;
    state.oTexture = *data;
    device.SetEnabledRenderToTexture(reinterpret_cast<void *>(handle));
    return true;
}

bool HardwareDX11DisableRenderToTexture(GFXDevice &device)
{
    GFXDevice::RenderToState &state = device.GetRenderToState();
    GFXDeviceContext *context = HardwareDX11Context(device);
    if (device.GetCaps().framebufferObjects && state.hTexture != 0 && context != nullptr) {
        // The views are set on the context before the saved references are dropped, so they stay
        // alive across the change.
        SetContextViews_DX11(*context, pHardwareDX11SavedColor, pHardwareDX11SavedDepth);
        HardwareDX11ForgetSaved();
    }
    state.hTexture = 0;
    state.oTexture = GFXDevice::FBOData();
    device.SetEnabledRenderToTexture(nullptr);
    return true;
}

// Entries are matched by position, so their order must follow the members of GFXHardwareBackEnd. A
// null entry means the operation is absent here or done elsewhere.
GFXHardwareBackEnd const kDeviceDX11HardwareBackEnd = {
    HardwareDX11CreateVertexBuffer,
    nullptr, // vertex buffers are updated through the index-buffer routine
    nullptr, // and released by the device through ReleaseInterface
    HardwareDX11CreateIndexBuffer,
    HardwareDX11UpdateBuffer,
    nullptr,
    nullptr, // render buffers are one-level textures made by the device
    nullptr,
    HardwareDX11CreateTexture2D,
    HardwareDX11UpdateTexture2D,
    HardwareDX11DestroyTexture2D,
    nullptr, // no volume textures
    nullptr,
    nullptr, // no cube textures
    nullptr,
    nullptr,
    HardwareDX11CreateRenderToFramebuffer,
    nullptr, // the device removes render-to-framebuffer entries itself
    HardwareDX11EnableRenderToFramebuffer,
    HardwareDX11DisableRenderToFramebuffer,
    HardwareDX11CreateRenderToTexture,
    nullptr, // and render-to-texture entries
    HardwareDX11EnableRenderToTexture,
    HardwareDX11DisableRenderToTexture,
    nullptr, // no occlusion queries
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    HardwareDX11ReleaseInterface,
};

} // namespace

GFXHardwareBackEnd const &GetHardwareBackEnd_DX11() { return kDeviceDX11HardwareBackEnd; }

// Lends the texture behind a handle without adding a reference, so the pointer is good for as long
// as the texture is not destroyed. A zero handle gives null.
DX11::Texture2D *GetTextureResource_DX11(GFXHandle handle)
{
    HardwareDX11Texture const *record = HardwareDX11Record(handle);
    return record != nullptr ? record->pTexture : nullptr;
}

DX11::ShaderResourceView *GetTextureShaderView_DX11(GFXHandle handle)
{
    HardwareDX11Texture const *record = HardwareDX11Record(handle);
    return record != nullptr ? record->pShaderView : nullptr;
}

} // namespace Tovarin::EngineCore
