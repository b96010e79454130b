#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"

namespace Tovarin::EngineCore {

namespace {

// One hardware table per driver kind; kinds fit in a byte.
GFXHardwareBackEnd const *aDeviceHardwareBackEnds[256] = {};

// The back end of the kind in force: the device's kind as the per-context
// dispatch mirrors it.
GFXHardwareBackEnd const *GetDeviceHardwareBackEnd(uint8_t kind) { return aDeviceHardwareBackEnds[kind]; }

bool IsDeviceHardwareKindDirect3D(uint8_t kind)
{
    return kind == GFXDevice::kDriverDirect3D9 || kind == GFXDevice::kDriverDirect3D11;
}

bool IsDeviceHardwareKindWithBackEnd(uint8_t kind)
{
    return kind == GFXDevice::kDriverOpenGL || IsDeviceHardwareKindDirect3D(kind);
}

} // namespace

void GFXDevice::SetHardwareBackEnd(Driver kind, GFXHardwareBackEnd const *backEnd)
{
    aDeviceHardwareBackEnds[kind] = backEnd;
}

// Calls the routine `name` of the table of the kind in force when that kind
// is one of `condition`'s and the table has it; `fallback` otherwise.
#define GFX_DEVICE_HARDWARE_CALL(condition, name, fallback, ...)                                             \
    do {                                                                                                     \
        uint8_t const kindInForce = GFXDeviceContext::GetDriverKind();                                       \
        GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kindInForce);                             \
        if ((condition) && table != nullptr && table->name != nullptr)                                       \
            return table->name(*this, __VA_ARGS__);                                                          \
        return fallback;                                                                                     \
    } while (false)

// ---------------------------------------------------------------------------
// Vertex and index buffers

bool GFXDevice::CreateHardwareVertexBuffer(GFXHandle &handle, uint32_t stride, uint32_t size, uint8_t usage,
                                           uint32_t creationValue, uint8_t)
{
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), CreateHardwareVertexBuffer, false,
                             handle, stride, size, usage, creationValue);
}

bool GFXDevice::UpdateHardwareVertexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                           uint8_t lockOption)
{
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (table == nullptr)
        return false;
    // The Direct3D kinds update both buffer kinds with one routine.
    if (kind == kDriverOpenGL)
        return table->UpdateHardwareVertexBuffer != nullptr &&
               table->UpdateHardwareVertexBuffer(*this, handle, offset, size, data, lockOption);
    if (IsDeviceHardwareKindDirect3D(kind))
        return table->UpdateHardwareIndexBuffer != nullptr &&
               table->UpdateHardwareIndexBuffer(*this, handle, offset, size, data, lockOption);
    return false;
}

// Direct3D buffers are interfaces the device releases itself.
static void ReleaseDeviceHardwareBuffer(GFXDevice &device, GFXHandle &handle, GFXDevice::HardwareList list,
                                        GFXHardwareBackEnd const *table)
{
    if (handle == 0)
        return;
    if (table != nullptr && table->ReleaseInterface != nullptr)
        table->ReleaseInterface(handle);
    device.RemoveHardwareObject(list, handle);
    handle = 0;
}

void GFXDevice::DestroyHardwareVertexBuffer(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (kind == kDriverOpenGL) {
        if (table != nullptr && table->DestroyHardwareVertexBuffer != nullptr)
            table->DestroyHardwareVertexBuffer(*this, handle);
    } else if (IsDeviceHardwareKindDirect3D(kind))
        ReleaseDeviceHardwareBuffer(*this, handle, kHardwareVertexBuffers, table);
}

bool GFXDevice::CreateHardwareIndexBuffer(GFXHandle &handle, uint8_t indexSize, uint32_t size, uint8_t usage,
                                          uint32_t creationValue)
{
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), CreateHardwareIndexBuffer, false,
                             handle, indexSize, size, usage, creationValue);
}

bool GFXDevice::UpdateHardwareIndexBuffer(GFXHandle handle, uint32_t offset, uint32_t size, void const *data,
                                          uint8_t lockOption)
{
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), UpdateHardwareIndexBuffer, false,
                             handle, offset, size, data, lockOption);
}

void GFXDevice::DestroyHardwareIndexBuffer(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (kind == kDriverOpenGL) {
        if (table != nullptr && table->DestroyHardwareIndexBuffer != nullptr)
            table->DestroyHardwareIndexBuffer(*this, handle);
    } else if (IsDeviceHardwareKindDirect3D(kind))
        ReleaseDeviceHardwareBuffer(*this, handle, kHardwareIndexBuffers, table);
}

// ---------------------------------------------------------------------------
// Render buffers and textures

bool GFXDevice::CreateHardwareRenderBuffer(GFXHandle &handle, uint32_t format, uint32_t width,
                                           uint32_t height, GFXHandle &second)
{
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (table == nullptr)
        return false;
    if (kind == kDriverOpenGL)
        return table->CreateHardwareRenderBuffer != nullptr &&
               table->CreateHardwareRenderBuffer(*this, handle, format, width, height, second);
    if (!IsDeviceHardwareKindDirect3D(kind) || table->CreateHardwareTexture2D == nullptr)
        return false;
    // Direct3D: a one-level render-buffer texture; the owner's second
    // handle receives the texture's third handle.
    GFXHandle scratch = 0;
    return table->CreateHardwareTexture2D(*this, handle, format, width, height, 1, 3, 0, nullptr, format,
                                          scratch, second, 0);
}

void GFXDevice::DestroyHardwareRenderBuffer(GFXHandle &handle, GFXHandle &second)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (table == nullptr)
        return;
    if (kind == kDriverOpenGL || kind == kDriverDirect3D9) {
        if (table->DestroyHardwareRenderBuffer != nullptr)
            table->DestroyHardwareRenderBuffer(*this, handle, second);
    } else if (kind == kDriverDirect3D11 && table->DestroyHardwareTexture2D != nullptr) {
        GFXHandle scratch = 0;
        table->DestroyHardwareTexture2D(*this, handle, second, scratch);
    }
}

bool GFXDevice::CreateHardwareTexture2D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                        uint32_t mipCount, uint8_t usage, uint32_t flags, void const *data,
                                        uint32_t dataFormat, GFXHandle &second, GFXHandle &third,
                                        uint32_t borderColor)
{
    // The null device keeps every texture in system memory.
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), CreateHardwareTexture2D,
                             kindInForce == kDriverNull, handle, format, width, height, mipCount, usage,
                             flags, data, dataFormat, second, third, borderColor);
}

bool GFXDevice::UpdateHardwareTexture2D(GFXHandle handle, uint32_t level, uint32_t x, uint32_t y,
                                        uint32_t width, uint32_t height, uint32_t rowLength, void const *data,
                                        uint32_t dataFormat, GFXHandle second, uint32_t last)
{
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), UpdateHardwareTexture2D,
                             kindInForce == kDriverNull, handle, level, x, y, width, height, rowLength, data,
                             dataFormat, second, last);
}

void GFXDevice::DestroyHardwareTexture2D(GFXHandle &handle, GFXHandle &second, GFXHandle &third)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (IsDeviceHardwareKindWithBackEnd(kind) && table != nullptr &&
        table->DestroyHardwareTexture2D != nullptr)
        table->DestroyHardwareTexture2D(*this, handle, second, third);
}

bool GFXDevice::CreateHardwareTexture3D(GFXHandle &handle, uint32_t format, uint32_t width, uint32_t height,
                                        uint32_t depth, uint32_t mipCount, uint8_t usage, uint32_t flags,
                                        void const *data, uint32_t dataFormat, GFXHandle &second,
                                        GFXHandle &third, uint32_t borderColor)
{
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL || kindInForce == kDriverDirect3D9,
                             CreateHardwareTexture3D, false, handle, format, width, height, depth, mipCount,
                             usage, flags, data, dataFormat, second, third, borderColor);
}

void GFXDevice::DestroyHardwareTexture3D(GFXHandle &handle, GFXHandle &second, GFXHandle &third)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if ((kind == kDriverOpenGL || kind == kDriverDirect3D9) && table != nullptr &&
        table->DestroyHardwareTexture3D != nullptr)
        table->DestroyHardwareTexture3D(*this, handle, second, third);
}

bool GFXDevice::CreateHardwareTextureCUBE(GFXHandle &handle, uint32_t format, uint32_t edge,
                                          uint32_t levelCount, void const *const *faces, uint32_t dataSize)
{
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL, CreateHardwareTextureCUBE, false, handle, format,
                             edge, levelCount, faces, dataSize);
}

bool GFXDevice::UpdateHardwareTextureCUBE(GFXHandle handle, uint32_t const *values, void const *const *faces,
                                          uint32_t dataSize)
{
    // Direct3D 9 makes no cube texture, and reports its update as done.
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL, UpdateHardwareTextureCUBE,
                             kindInForce == kDriverDirect3D9, handle, values, faces, dataSize);
}

void GFXDevice::DestroyHardwareTextureCUBE(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (kind == kDriverOpenGL) {
        if (table != nullptr && table->DestroyHardwareTextureCUBE != nullptr)
            table->DestroyHardwareTextureCUBE(*this, handle);
    } else if (kind == kDriverDirect3D9 && handle != 0) {
        RemoveHardwareObject(kHardwareTexturesCube, handle);
        handle = 0;
    }
}

// ---------------------------------------------------------------------------
// Render to framebuffer and render to texture

bool GFXDevice::CreateRenderToFramebufferObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                                GFXHandle &handle)
{
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL || kindInForce == kDriverDirect3D11,
                             CreateRenderToFramebufferObject, false, color, depth, secondColor, handle);
}

void GFXDevice::DestroyRenderToFramebufferObject(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (kind == kDriverOpenGL) {
        if (table != nullptr && table->DestroyRenderToFramebufferObject != nullptr)
            table->DestroyRenderToFramebufferObject(*this, handle);
        return;
    }
    if (kind == kDriverDirect3D11)
        hRenderToFramebufferObjects.Remove(reinterpret_cast<void const *>(handle));
    handle = 0;
}

bool GFXDevice::EnableRenderToFramebuffer(GFXHandle handle)
{
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if ((kind != kDriverOpenGL && kind != kDriverDirect3D11) || table == nullptr ||
        table->EnableRenderToFramebuffer == nullptr || !table->EnableRenderToFramebuffer(*this, handle))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::DisableRenderToFramebuffer()
{
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if ((kind != kDriverOpenGL && kind != kDriverDirect3D11) || table == nullptr ||
        table->DisableRenderToFramebuffer == nullptr || !table->DisableRenderToFramebuffer(*this))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::CreateRenderToTextureObject(GFXTexture *color, GFXTexture *depth, GFXTexture *secondColor,
                                            GFXHandle &handle)
{
    GFX_DEVICE_HARDWARE_CALL(IsDeviceHardwareKindWithBackEnd(kindInForce), CreateRenderToTextureObject, false,
                             color, depth, secondColor, handle);
}

void GFXDevice::DestroyRenderToTextureObject(GFXHandle &handle)
{
    if (!bInitialized)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (kind == kDriverOpenGL) {
        if (table != nullptr && table->DestroyRenderToTextureObject != nullptr)
            table->DestroyRenderToTextureObject(*this, handle);
        return;
    }
    if (IsDeviceHardwareKindDirect3D(kind))
        hRenderToTextureObjects.Remove(reinterpret_cast<void const *>(handle));
    handle = 0;
}

// Switching the render target empties the viewport and scissor words, so
// the viewport set up afterwards is written whatever it was before.
static void ClearDeviceViewportAndScissor()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return;
    context->SetViewport(0, 0, 0, 0);
    context->SetScissor(0, 0, 0, 0);
}

bool GFXDevice::EnableRenderToTexture(GFXHandle handle)
{
    if (GFXDeviceContext::GetCurrent() == nullptr)
        return false;
    ClearDeviceViewportAndScissor();
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (!IsDeviceHardwareKindWithBackEnd(kind) || table == nullptr ||
        table->EnableRenderToTexture == nullptr || !table->EnableRenderToTexture(*this, handle))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

bool GFXDevice::DisableRenderToTexture()
{
    if (GFXDeviceContext::GetCurrent() == nullptr)
        return false;
    ClearDeviceViewportAndScissor();
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if (!IsDeviceHardwareKindWithBackEnd(kind) || table == nullptr ||
        table->DisableRenderToTexture == nullptr || !table->DisableRenderToTexture(*this))
        return false;
    SetupViewport(1.0f, nullptr);
    return true;
}

// ---------------------------------------------------------------------------
// Occlusion queries (OpenGL and Direct3D 9)

bool GFXDevice::CreateOcclusionQuery(GFXHandle &handle)
{
    if (!oCaps.occlusionQueries)
        return false;
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL || kindInForce == kDriverDirect3D9,
                             CreateOcclusionQuery, false, handle);
}

void GFXDevice::DestroyOcclusionQuery(GFXHandle handle)
{
    if (!bInitialized || handle == 0)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if ((kind == kDriverOpenGL || kind == kDriverDirect3D9) && table != nullptr &&
        table->DestroyOcclusionQuery != nullptr)
        table->DestroyOcclusionQuery(*this, handle);
}

bool GFXDevice::BeginOcclusionQuery(GFXHandle handle)
{
    if (handle == 0)
        return false;
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL || kindInForce == kDriverDirect3D9,
                             BeginOcclusionQuery, false, handle);
}

void GFXDevice::EndOcclusionQuery(GFXHandle handle)
{
    if (handle == 0)
        return;
    uint8_t const kind = GFXDeviceContext::GetDriverKind();
    GFXHardwareBackEnd const *table = GetDeviceHardwareBackEnd(kind);
    if ((kind == kDriverOpenGL || kind == kDriverDirect3D9) && table != nullptr &&
        table->EndOcclusionQuery != nullptr)
        table->EndOcclusionQuery(*this, handle);
}

bool GFXDevice::CheckOcclusionQuery(GFXHandle handle, uint32_t &pixelCount)
{
    if (handle == 0)
        return false;
    GFX_DEVICE_HARDWARE_CALL(kindInForce == kDriverOpenGL || kindInForce == kDriverDirect3D9,
                             CheckOcclusionQuery, false, handle, pixelCount);
}

#undef GFX_DEVICE_HARDWARE_CALL

// ---------------------------------------------------------------------------
// Content dump

void GFXDevice::DumpContent() const
{
    static char const kRule[] = "========================================================";
    Log::Message(LogCategory::kDebug, kRule);
    Log::Message(LogCategory::kDebug, "Dumping Graphic Device Content :");
    Log::Message(LogCategory::kDebug, kRule);
    Log::MessageF(LogCategory::kDebug, "Active vertex buffers: %d",
                  int(aHardwareObjects[kHardwareVertexBuffers].GetCount()));
    Log::MessageF(LogCategory::kDebug, "Active index  buffers: %d",
                  int(aHardwareObjects[kHardwareIndexBuffers].GetCount()));
    Log::MessageF(LogCategory::kDebug, "Active render buffers: %d",
                  int(aHardwareObjects[kHardwareRenderBuffers].GetCount()));
    // Volume and cube textures are not counted.
    Log::MessageF(LogCategory::kDebug, "Active textures:       %d",
                  int(aHardwareObjects[kHardwareTextures2D].GetCount()));
    Log::Message(LogCategory::kDebug, kRule);
}

} // namespace Tovarin::EngineCore
