/*
 * Makes, keeps and releases the resources the device needs for its own use: small lookup textures,
 * two materials, generated index buffers and refillable vertex buffers. The texture and material
 * creators release the previous object first, then ask the kernel's resource factory for a
 * temporary one, so a repeated call replaces what was there. Index buffers are built on first
 * request and cached by index count. Vertex buffers go through CheckDynamicBuffer, which creates
 * or grows them and has starting values written. ReleaseDeviceOwnedResources drops the held
 * objects, after which they can be created again.
 */
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"

#include <cmath>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// Takes the pointer by reference so that the member itself becomes null: a second release does
// nothing, and a later null test tells whether the object exists.
template <class T> void DeviceOwnedRelease(T *&held)
{
    if (held != nullptr)
        held->Release();
    held = nullptr;
}

// A temporary texture from the resource factory, 32-bit colour, static,
// one level, from RGBA texels (null: no texel data).
GFXTexture *DeviceOwnedTexture(uint16_t width, uint16_t height, unsigned char const *texels)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    Resource *resource =
        factory != nullptr ? factory->CreateTemporaryResource(Resource::kTypeTexture) : nullptr;
    if (resource == nullptr)
        return nullptr;
    auto *texture = static_cast<GFXTexture *>(resource);
    // The texture object exists before its storage does, so a failed creation has to release it
    // here; the caller sees just null and has nothing to free.
    if (!texture->CreateColor32(width, height, 1, GFXTexture::kUsageStatic, 0, GFXColor(), texels,
                                GFXTexture::kFormatRGBA8, 1)) {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Null when the kernel, the factory or the resource is missing. Casting a null pointer keeps it
// null, so callers need a single test.
GFXMaterial *DeviceOwnedMaterial()
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    Resource *resource =
        factory != nullptr ? factory->CreateTemporaryResource(Resource::kTypeMaterial) : nullptr;
    return static_cast<GFXMaterial *>(resource);
}

// 32 x 32 texels: the first and last rows are `edge`, the others `inside`.
GFXTexture *DeviceOwnedAttenuationTexture(uint32_t inside)
{
    // Zero-filled, and the loop below skips rows 0 and 31, so those two stay transparent black
    // while the rows between take the colour.
    std::vector<unsigned char> texels(32 * 32 * 4, 0);
    for (uint32_t y = 1; y < 31; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            unsigned char *t = &texels[(y * 32 + x) * 4];
            // Red sits in the highest byte: 0x7F7F7FFF becomes 127, 127, 127, 255.
            t[0] = uint8_t(inside >> 24);
            t[1] = uint8_t(inside >> 16);
            t[2] = uint8_t(inside >> 8);
            t[3] = uint8_t(inside);
        }
    return DeviceOwnedTexture(32, 32, texels.data());
}

} // namespace

bool GFXDevice::CreateDummyTexture()
{
    ReleaseDummyTexture();
    pDummyTexture = DeviceOwnedTexture(8, 8, nullptr);
    return pDummyTexture != nullptr;
}

bool GFXDevice::CreateDummyMaterial()
{
    ReleaseDummyMaterial();
    pDummyMaterial = DeviceOwnedMaterial();
    return pDummyMaterial != nullptr;
}

void GFXDevice::ReleaseDummyTexture() { DeviceOwnedRelease(pDummyTexture); }
void GFXDevice::ReleaseDummyMaterial() { DeviceOwnedRelease(pDummyMaterial); }

bool GFXDevice::CreateProjectorMaterial()
{
    ReleaseProjectorMaterial();
    pProjectorAttenuationTexture = DeviceOwnedAttenuationTexture(0xFFFFFFFF);
    pHalfAttenuationTexture = DeviceOwnedAttenuationTexture(0x7F7F7FFF);
    pProjectorMaterial = DeviceOwnedMaterial();
    // Success depends on the material alone; a true result says nothing about the two attenuation
    // textures, whose pointers may be null.
    if (pProjectorMaterial == nullptr)
        return false;
    GFXMaterial &m = *pProjectorMaterial;
    m.SetEmissive(GFXColor().SetR8G8B8A8(0x7F7F7FFF));
    m.SetAmbient(GFXColor().SetR8G8B8A8(0));
    m.SetDiffuse(GFXColor().SetR8G8B8A8(0));
    m.SetSpecular(GFXColor().SetR8G8B8A8(0));
    m.SetUseDepthWrite(false);
    m.SetTextureEffectType(2);
    m.SetTextureAddressingMode(1);
    m.SetTextureFilteringMode(4);
    // A modifier that cannot be created is skipped, and the material is kept without it.
    if (m.CreateEffectMap0Modifier())
        m.GetEffectMap0Modifier()->iTexGenKind = 5;
    if (m.CreateEffectMap1Modifier())
        m.GetEffectMap1Modifier()->iTexGenKind = 4;
    return true;
}

void GFXDevice::ReleaseProjectorMaterial()
{
    DeviceOwnedRelease(pProjectorMaterial);
    DeviceOwnedRelease(pProjectorAttenuationTexture);
    DeviceOwnedRelease(pHalfAttenuationTexture);
}

bool GFXDevice::CreateNoiseTexture()
{
    ReleaseNoiseTexture();
    // A fixed seed makes the same texture on every run; the script-visible
    // sequence continues afterwards as if nothing had been drawn.
    int32_t const saved = Math::GetRandomSeed();
    Math::SetRandomSeed(1);
    unsigned char texels[16 * 16 * 4];
    for (uint32_t i = 0; i < 16 * 16; ++i) {
        float const x = Math::Rand(-1.0f, 1.0f);
        float const y = Math::Rand(-1.0f, 1.0f);
        // The tiny term keeps the square root's argument above zero. If both draws are 0, l is
        // exactly that term, s becomes 0 and the texel is the neutral 127, 127.
        float const l = x * x + y * y + 1e-10f;
        float const s = l > 1e-10f ? 1.0f / std::sqrt(l) : 0.0f;
        // Maps a unit vector's component from -1..1 to 0..254, with 127 as zero. A direction of
        // (0.6, 0.8) is stored as 203, 228 after truncation.
        texels[i * 4 + 0] = uint8_t(int(x * s * 127.0f + 127.0f));
        texels[i * 4 + 1] = uint8_t(int(y * s * 127.0f + 127.0f));
        texels[i * 4 + 2] = 127;
        texels[i * 4 + 3] = 0;
    }
    // A saved seed of 0 is put back as 1.
    Math::SetRandomSeed(saved != 0 ? saved : 1);
    pNoiseTexture = DeviceOwnedTexture(16, 16, texels);
    return pNoiseTexture != nullptr;
}

void GFXDevice::ReleaseNoiseTexture() { DeviceOwnedRelease(pNoiseTexture); }

bool GFXDevice::CreateExponentialTexture()
{
    ReleaseExponentialTexture();
    std::vector<unsigned char> texels(256 * 256 * 4, 0);
    for (uint32_t x = 0; x < 256; ++x) {
        // Falls from 255 at x = 0 by eight halvings across the row: x = 128 gives 15, and x = 255
        // gives 255 / 256, which truncates to 0. The value depends on x alone, so it is repeated
        // down the column, in the red channel; the other channels stay 0.
        auto const value = uint8_t(255.0 * std::pow(2.0, -8.0 * x / 255.0));
        for (uint32_t y = 0; y < 256; ++y)
            texels[(y * 256 + x) * 4] = value;
    }
    pExponentialTexture = DeviceOwnedTexture(256, 256, texels.data());
    return pExponentialTexture != nullptr;
}

void GFXDevice::ReleaseExponentialTexture() { DeviceOwnedRelease(pExponentialTexture); }

// Fills the sample array in place, so there is nothing to release. Both generators are seeded with
// 1 for a repeatable set and restored at the end. The order of the draws decides the values:
// swapping two of them changes the whole kernel.
void GFXDevice::CreateRandomHemisphereKernel()
{
    int32_t const uniform = Math::GetRandomSeed();
    int32_t const gaussian = Math::GetGaussianRandomSeed();
    Math::SetRandomSeed(1);
    Math::SetGaussianRandomSeed(1);
    for (Vector4 &sample : aRandomHemisphereKernel) {
        // The absolute value keeps the length from going negative, which would turn the sample
        // over to the other side of the hemisphere.
        float const length = std::fabs(Math::GaussianRand(0.0f, 0.75f) + 0.25f);
        float const x = Math::GaussianRand(0.0f, 1.0f);
        float const y = Math::GaussianRand(0.0f, 1.0f);
        // With z at 0.5 or more the vector has a direction to scale and points to the positive z
        // side, whatever x and y are.
        float const z = Math::Rand(0.5f, 1.0f);
        Vector3 v(x, y, z);
        v.SetLength(length);
        sample = Vector4(v.x, v.y, v.z, 0.0f);
    }
    Math::SetRandomSeed(uniform != 0 ? uniform : 1);
    Math::SetGaussianRandomSeed(gaussian != 0 ? gaussian : 1);
}

namespace {

enum DeviceFakeKind
{
    kDeviceFakeList,
    kDeviceFakeFan,
    kDeviceFakeStrip
};

// Maps position i of a plain triangle list to the vertex that a list, fan or strip would use
// there, t being the triangle and c its corner. For i = 3, 4, 5 (t = 1) a fan gives 0, 2, 3 and a
// strip gives 2, 1, 3.
uint32_t DeviceFakeIndex(DeviceFakeKind kind, uint32_t i)
{
    uint32_t const t = i / 3;
    uint32_t const c = i % 3;
    switch (kind) {
    case kDeviceFakeFan:
        return c == 0 ? 0 : t + c;
    case kDeviceFakeStrip:
        if (t % 2 == 0)
            return t + c;
        // Odd strip triangles swap their first two corners, which keeps their winding the same as
        // that of the even ones.
        return c == 0 ? t + 1 : c == 1 ? t : t + 2;
    default:
        return i;
    }
}

// The count is a number of indices and serves as the cache key. A cached buffer belongs to the
// table, so callers must not use it after the matching Destroy call.
GFXIndexBuffer *DeviceFakeBuffer(IntegerHashTable<GFXIndexBuffer *> &cache, DeviceFakeKind kind,
                                 uint32_t count)
{
    if (GFXIndexBuffer **found = cache.Get(count))
        return *found;
    // A list's highest index is count - 1, so its 16-bit form ends at 65534 indices, the highest
    // being 65533. A fan of 65535 indices reaches just 21844 + 2 = 21846, so it can stay narrow
    // for one count more.
    bool const wide = kind == kDeviceFakeFan ? count > 65535 : count >= 65535;
    GFXIndexBuffer *buffer = nullptr;
    if (!GFXIndexBuffer::Create(wide ? 4 : 2, GFXIndexBuffer::kUsageStatic, 0, count, &buffer)) {
        if (buffer == nullptr) {
            Log::Error(LogCategory::kNone, "Not enough memory to allocate index buffer");
            return nullptr;
        }
        // No index storage: handed out empty and not kept.
        return buffer;
    }
    if (buffer->Lock(GFXIndexBuffer::kLockWrite, 0, count, GFXIndexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < count; ++i)
            buffer->SetIndex(i, DeviceFakeIndex(kind, i));
        buffer->Unlock();
    }
    cache.Add(count, buffer);
    return buffer;
}

void DeviceFakeRelease(IntegerHashTable<GFXIndexBuffer *> &cache)
{
    // The table holds plain pointers, so the references are dropped before the entries are
    // removed.
    for (uint32_t i = 0; i < cache.GetCount(); ++i)
        (*cache.GetAt(i))->Release();
    cache.RemoveAll();
}

} // namespace

// In these three getters n counts indices, not triangles: two triangles need n = 6.
GFXIndexBuffer *GFXDevice::GetFakeTriangleListBuffer(uint32_t n)
{
    return DeviceFakeBuffer(hFakeTriangleListBuffers, kDeviceFakeList, n);
}
GFXIndexBuffer *GFXDevice::GetFakeTriangleFanBuffer(uint32_t n)
{
    return DeviceFakeBuffer(hFakeTriangleFanBuffers, kDeviceFakeFan, n);
}
GFXIndexBuffer *GFXDevice::GetFakeTriangleStripBuffer(uint32_t n)
{
    return DeviceFakeBuffer(hFakeTriangleStripBuffers, kDeviceFakeStrip, n);
}
void GFXDevice::DestroyFakeTriangleListBuffers() { DeviceFakeRelease(hFakeTriangleListBuffers); }
void GFXDevice::DestroyFakeTriangleFanBuffers() { DeviceFakeRelease(hFakeTriangleFanBuffers); }
void GFXDevice::DestroyFakeTriangleStripBuffers() { DeviceFakeRelease(hFakeTriangleStripBuffers); }

namespace {

// Format (normal, reversed), creation value and growth step (0: exactly
// the count asked) of each dynamic buffer.
struct DeviceDynamicBufferKind
{
    GFXVertexBuffer::VertexFormat eFormat;
    GFXVertexBuffer::VertexFormat eReversedFormat;
    uint32_t iCreationValue;
    uint32_t iGrowthStep;
};

// Indexed by the DynamicBuffer value, so the rows must stay in the order of that enumeration.
constexpr DeviceDynamicBufferKind kDeviceDynamicBufferKinds[GFXDevice::kDynamicBufferCount] = {
    {GFXVertexBuffer::kFormatPT, GFXVertexBuffer::kFormatTP, 1, 1024},
    {GFXVertexBuffer::kFormatPNCTT, GFXVertexBuffer::kFormatTCNP, 0, 0},
    {GFXVertexBuffer::kFormatPCT, GFXVertexBuffer::kFormatTCP, 1, 0},
    {GFXVertexBuffer::kFormatPCT, GFXVertexBuffer::kFormatTCP, 1, 0},
    {GFXVertexBuffer::kFormatPCT, GFXVertexBuffer::kFormatTCP, 1, 0},
    {GFXVertexBuffer::kFormatPCT, GFXVertexBuffer::kFormatTCP, 1, 0},
    {GFXVertexBuffer::kFormatPC, GFXVertexBuffer::kFormatCP, 1, 256},
};

// Texture coordinates of quads drawn as 4 vertices or as two triangles.
void DeviceDynamicQuadTexCoords(GFXVertexBuffer &buffer, uint32_t count, bool quads)
{
    // Entries 4 and 5 repeat corners 0 and 2, giving the triangles 0, 1, 2 and 3, 0, 2.
    // DrawParticles writes its positions in this same order; change both together.
    static float const kCorners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 1}};
    uint32_t const group = quads ? 4 : 6;
    // A trailing part too short for a whole quad is left unwritten: with 65536 vertices and groups
    // of 6, the last 4 are skipped.
    for (uint32_t start = 0; start + group <= count; start += group)
        for (uint32_t v = 0; v < group; ++v)
            buffer.SetTexCoord(start + v, 0, kCorners[v][0], kCorners[v][1]);
}

} // namespace

bool GFXDevice::CreateDynamicBuffer(DynamicBuffer kind, uint32_t count)
{
    DestroyDynamicBuffer(kind);
    DeviceDynamicBufferKind const &k = kDeviceDynamicBufferKinds[kind];
    GFXVertexBuffer::VertexFormat format = oCaps.reversedVertexFormats ? k.eReversedFormat : k.eFormat;
    // Skinning keeps the normal component order on devices with multitexture, even where reversed
    // formats are in use.
    if (kind == kDynamicBufferSkinning && oCaps.multitexture)
        format = k.eFormat;
    GFXVertexBuffer *buffer = nullptr;
    if (!GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageDynamic, k.iCreationValue, count, &buffer)) {
        // A failed creation can still hand back an object. It is released here and the slot stays
        // null, so the next check tries again.
        if (buffer != nullptr)
            buffer->Release();
        return false;
    }
    aDynamicBuffers[kind] = buffer;
    return true;
}

bool GFXDevice::InitDynamicBufferRange(DynamicBuffer kind, uint32_t first, uint32_t count)
{
    GFXVertexBuffer *buffer = aDynamicBuffers[kind];
    // The curve buffer takes no starting values; CheckDynamicBuffer leaves this call out for it,
    // so false does not reach its callers.
    if (buffer == nullptr || kind == kDynamicBufferCurve)
        return false;
    if (count == 0)
        return true;
    if (!buffer->Lock(GFXVertexBuffer::kLockWrite, first, count, GFXVertexBuffer::kLockOptionNone))
        return false;
    switch (kind) {
    case kDynamicBuffer2DRendering:
        for (uint32_t i = 0; i < count; ++i) {
            // Vertices are numbered from the start of the locked range, so i begins at 0 whatever
            // first is.
            buffer->SetPosition(i, 0.0f, 0.0f, 0.0f);
            buffer->SetTexCoord(i, 0, 0.0f, 0.0f);
        }
        break;
    case kDynamicBufferSkinning:
        for (uint32_t i = 0; i < count; ++i) {
            buffer->SetPosition(i, 0.0f, 0.0f, 0.0f);
            buffer->SetNormal(i, 0.0f, 0.0f, 0.0f);
            for (uint32_t set = 0; set < 2; ++set)
                if (buffer->HasTexCoordInfos(set))
                    buffer->SetTexCoord(i, set, 0.0f, 0.0f);
            buffer->SetColorRGBA(i, GFXColor().SetR8G8B8A8(0xFFFFFFFF));
        }
        break;
    case kDynamicBufferParticle:
    case kDynamicBufferGrass:
        DeviceDynamicQuadTexCoords(*buffer, count, oCaps.quads != 0);
        break;
    // Other kinds get no starting values here. The particle sheet buffer, for one, has its texture
    // coordinates written on each draw.
    default:
        break;
    }
    buffer->Unlock();
    return true;
}

// Makes sure the buffer holds at least count vertices. It never shrinks one, and a large enough
// buffer returns at once with its contents untouched.
bool GFXDevice::CheckDynamicBuffer(DynamicBuffer kind, uint32_t count)
{
    GFXVertexBuffer *buffer = aDynamicBuffers[kind];
    bool const ranged = kind != kDynamicBufferCurve;
    if (buffer == nullptr)
        return CreateDynamicBuffer(kind, count) && (!ranged || InitDynamicBufferRange(kind, 0, count));
    uint32_t const old = buffer->GetVertexCount();
    if (old >= count)
        return true;
    uint32_t const step = kDeviceDynamicBufferKinds[kind].iGrowthStep;
    // Rounds the missing part up to whole steps: from 1024 vertices, a request for 1500 with step
    // 1024 grows to 2048. Step 0 grows to the exact count.
    uint32_t const grown = step == 0 ? count : old + step * ((count - old + step - 1) / step);
    if (!buffer->Resize(grown))
        return false;
    return !ranged || InitDynamicBufferRange(kind, old, count - old);
}

void GFXDevice::DestroyDynamicBuffer(DynamicBuffer kind)
{
    DeviceOwnedRelease(aDynamicBuffers[kind]);
    // A buffer made again starts empty: the next draw writes from its first
    // vertex, where its quads' texture coordinates begin.
    aDynamicRangeStart[kind] = aDynamicRangeEnd[kind] = 0;
}

// Can be repeated: a second call finds null pointers and emptied tables. The hemisphere kernel is
// plain values and stays as it is.
void GFXDevice::ReleaseDeviceOwnedResources()
{
    ReleaseDummyTexture();
    ReleaseDummyMaterial();
    ReleaseProjectorMaterial();
    ReleaseNoiseTexture();
    ReleaseExponentialTexture();
    for (uint32_t kind = 0; kind < kDynamicBufferCount; ++kind)
        DestroyDynamicBuffer(DynamicBuffer(kind));
    DestroyFakeTriangleListBuffers();
    DestroyFakeTriangleFanBuffers();
    DestroyFakeTriangleStripBuffers();
}

} // namespace Tovarin::EngineCore
