/*
 * Holds an interleaved vertex array whose format number picks a stride and component offsets from
 * one table, and gives per-vertex access, whole-buffer edits and file storage on top of it. The
 * accessors take no lock and work on memory the caller has already locked, while the whole-buffer
 * operations lock and unlock for themselves. Loading reads a raw or a quantized record, then
 * measures and limits the skinning weights and finally may reorder the components for the device.
 * Format and stride are kept apart, so a buffer can be described as a shorter format without its
 * vertices moving.
 */
#include "graphics/resources/GFXVertexBuffer.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Stride and component offsets per format, in the order position, normal,
// texture coordinate sets 0 to 2, colour, weights, matrix indices, tangent.
struct VertexBufferLayout
{
    // Bytes from one vertex to the next in a newly created buffer of this format; 0 marks the
    // format that has no vertices.
    uint8_t iStride;
    // Byte offset of each component inside a vertex, or -1 when the format lacks it. The largest
    // offset in the table is 56, so a signed byte is enough.
    int8_t aOffsets[9];
};

// Indexed directly by format number, so the order of the rows is fixed. Row 16, for example, has
// texture coordinates at 0, colour at 8 and position at 12, and 12 + 12 bytes gives its stride of
// 24. A new row also needs the bound of 22 raised in GetFormatStride and CalculateOffsets, and a
// look at the cases in GetVertexBufferFloatWords and Compare.
constexpr VertexBufferLayout kVertexBufferLayouts[22] = {{0, {-1, -1, -1, -1, -1, -1, -1, -1, -1}}, // none
                                                         {32, {0, 12, 24, -1, -1, -1, -1, -1, -1}}, // 1
                                                         {40, {0, 12, 24, -1, -1, -1, 32, 36, -1}}, // 2
                                                         {4, {-1, -1, -1, -1, -1, 0, -1, -1, -1}},  // 3
                                                         {16, {-1, -1, -1, -1, -1, -1, -1, -1, 0}}, // 4
                                                         {16, {0, -1, -1, -1, -1, 12, -1, -1, -1}}, // 5
                                                         {24, {0, -1, 16, -1, -1, 12, -1, -1, -1}}, // 6
                                                         {8, {-1, -1, 0, -1, -1, -1, -1, -1, -1}},  // 7
                                                         {44, {0, 12, 28, 36, -1, 24, -1, -1, -1}}, // 8
                                                         {40, {0, 12, 24, 32, -1, -1, -1, -1, -1}}, // 9
                                                         {48, {0, 12, 24, 32, -1, -1, 40, 44, -1}}, // 10
                                                         {52, {0, 12, 28, 36, 44, 24, -1, -1, -1}}, // 11
                                                         {44, {0, 12, 28, -1, -1, 24, 36, 40, -1}}, // 12
                                                         {52, {0, 12, 28, 36, -1, 24, 44, 48, -1}}, // 13
                                                         {60, {0, 12, 28, 36, 44, 24, 52, 56, -1}}, // 14
                                                         {36, {0, 12, 28, -1, -1, 24, -1, -1, -1}}, // 15
                                                         {24, {12, -1, 0, -1, -1, 8, -1, -1, -1}},  // 16
                                                         {32, {20, 8, 0, -1, -1, -1, -1, -1, -1}},  // 17
                                                         {36, {24, 12, 0, -1, -1, 8, -1, -1, -1}},  // 18
                                                         {16, {4, -1, -1, -1, -1, 0, -1, -1, -1}},  // 19
                                                         {20, {0, -1, 12, -1, -1, -1, -1, -1, -1}}, // 20
                                                         {20, {8, -1, 0, -1, -1, -1, -1, -1, -1}}}; // 21

// Turns a 16-bit quantized value back into a fraction from 0 to 1 of its stored range.
constexpr float kVertexBufferInv65535 = 1.0f / 65535.0f;
// Undoes the scaling of normal components, which are saved as signed values from -32767 to 32767.
constexpr float kVertexBufferInv32767 = 1.0f / 32767.0f;
// Turns a fixed-point word with 16 fraction bits into a float: 98304 becomes 1.5.
constexpr float kVertexBufferInv65536 = 1.0f / 65536.0f;
constexpr int kVertexBufferLogDebug = LogCategory::kDebug;

// Yields null when there is no kernel, so callers must test the result; Load then simply keeps the
// format it read.
GFXDevice *GetVertexBufferDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

// floor(x), plus one when the fraction is above one half.
int32_t QuantizeVertexBufferValue(float x)
{
    // The comparison is strict, so an exact half goes down: 2.5 gives 2, 2.6 gives 3 and -2.5
    // gives -3. Using floor rather than a cast keeps the fraction between 0 and 1 for negative
    // input too.
    float const f = std::floor(x);
    return int32_t(f) + ((x - f) > 0.5f ? 1 : 0);
}

// The 4-byte words of a vertex that hold floats, by format.
uint32_t GetVertexBufferFloatWords(uint8_t format, uint8_t *words)
{
    // The lists hold word numbers, not byte offsets; the caller multiplies them by 4. A list may
    // be longer than a format needs, because n decides how many entries count.
    static uint8_t const kWords0to7[] = {0, 1, 2, 3, 4, 5, 6, 7};
    static uint8_t const kWords0to9[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Word 3 is left out because it holds the four colour bytes at offset 12, which must not be
    // converted as a number.
    static uint8_t const kWords6[] = {0, 1, 2, 4, 5};
    // Here the colour sits at offset 8, so word 2 is the one left out.
    static uint8_t const kWords16[] = {0, 1, 3, 4, 5};
    uint8_t const *list = nullptr;
    uint32_t n = 0;
    switch (format) {
    case 1:
    // Format 2 shares the list of format 1: its weights and indices follow at bytes 32 and 36,
    // past the eight words listed.
    case 2:
    case 17:
        list = kWords0to7;
        n = 8;
        break;
    // Only the three position words are taken from the longer list; the fourth word of this format
    // is its colour.
    case 5:
        list = kWords0to7;
        n = 3;
        break;
    case 6:
        list = kWords6;
        n = 5;
        break;
    case 7:
        list = kWords0to7;
        n = 2;
        break;
    case 9:
    case 10:
        list = kWords0to9;
        n = 10;
        break;
    case 16:
        list = kWords16;
        n = 5;
        break;
    default:
        break;
    }
    // The caller's array needs room for 10 entries, the longest list. For a format without a case
    // it is left untouched and the result is 0.
    if (n != 0)
        std::memcpy(words, list, n);
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and life

GFXVertexBuffer::GFXVertexBuffer() { Kernel::GetInstance()->RegisterAsSensibleToGraphicContextLoss(this); }

// The kernel must still exist at this point, since the buffer has to be taken off its context-loss
// list; an entry left there would point to a destroyed object.
GFXVertexBuffer::~GFXVertexBuffer()
{
    oStorage.FreeData();
    Kernel::GetInstance()->UnregisterAsSensibleToGraphicContextLoss(this);
}

// An unknown format gives 0 instead of reading past the table. Load relies on that to refuse such
// a format.
uint8_t GFXVertexBuffer::GetFormatStride(uint8_t format)
{
    return format < 22 ? kVertexBufferLayouts[format].iStride : 0;
}

// On success the caller receives a buffer with no vertices allocated and becomes its owner. When
// memory runs out, *out is set to null and the result is false.
bool GFXVertexBuffer::CreateEmpty(GFXVertexBuffer **out)
{
    GFXVertexBuffer *buffer = nullptr;
    if (Memory::New(buffer) == nullptr) {
        Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer");
        if (out != nullptr)
            *out = nullptr;
        return false;
    }
    *out = buffer;
    return true;
}

// Count, usage and stride are filled in before AllocData is called, because the storage is what
// describes the allocation. If AllocData fails the result is false, but *out still holds the
// buffer, so the caller has to dispose of it.
bool GFXVertexBuffer::Create(VertexFormat format, Usage usage, uint32_t creationValue, uint32_t vertexCount,
                             GFXVertexBuffer **out)
{
    if (!CreateEmpty(out))
        return false;
    GFXVertexBuffer *buffer = *out;
    buffer->oStorage.iCount = vertexCount;
    buffer->iUsableVertexCount = vertexCount;
    buffer->oStorage.iUsage = usage;
    buffer->oStorage.iCreationValue = creationValue;
    buffer->oStorage.iElementSize = GetFormatStride(format);
    buffer->SetFormat(format);
    return buffer->oStorage.AllocData();
}

// Changes only how the bytes are described. Neither the vertex data nor oStorage.iElementSize is
// touched, so a caller that needs another component order must move the bytes itself, as
// ChangeVertexFormat does. The format is kept in two places, and setting it here keeps both and
// the offsets in step.
void GFXVertexBuffer::SetFormat(VertexFormat format)
{
    eVertexFormat = format;
    oStorage.iVertexFormat = format;
    CalculateOffsets();
}

// Must run after each change of eVertexFormat, since component lookups depend on aOffsets. An
// unknown format falls back to row 0, where every component is absent.
void GFXVertexBuffer::CalculateOffsets()
{
    uint8_t const format = eVertexFormat < 22 ? eVertexFormat : 0;
    std::memcpy(aOffsets, kVertexBufferLayouts[format].aOffsets, sizeof(aOffsets));
}

// The usable count follows the new size only after the storage has accepted it, so a failed resize
// leaves it as it was.
bool GFXVertexBuffer::Resize(uint32_t count)
{
    if (count == oStorage.iCount)
        return true;
    if (!oStorage.Resize(count))
        return false;
    iUsableVertexCount = count;
    return true;
}

// The device storage is released while iUsage still names the old usage, and allocated again once
// the new one is set.
bool GFXVertexBuffer::ChangeUsage(Usage usage)
{
    if (usage == oStorage.iUsage)
        return true;
    oStorage.FreeDevice();
    oStorage.iUsage = usage;
    oStorage.AllocDevice(true);
    return true;
}

// Supports three conversions and refuses the others without touching the buffer. The stride never
// changes: going from PNTT to PNT moves no bytes at all, the second texture set merely stops being
// described, and vertices stay 40 bytes apart instead of 32.
bool GFXVertexBuffer::ChangeVertexFormat(VertexFormat format)
{
    // Each conversion moves the first 32 or 24 bytes of a vertex.
    bool const oneTo17 = eVertexFormat == kFormatPNT && format == kFormatTNP;
    bool const sixTo16 = eVertexFormat == kFormatPCT && format == kFormatTCP;
    bool const nineTo1 = eVertexFormat == kFormatPNTT && format == kFormatPNT;
    if (!oneTo17 && !sixTo16 && !nineTo1)
        return false;
    if (!Lock(kLockReadWrite, 0, 0, kLockOptionNone))
        return false;
    for (uint32_t i = 0; i < oStorage.iCount; ++i) {
        unsigned char *v = GetLockedData(i);
        // The old and new places of the components overlap, so each vertex is rebuilt from a copy.
        // Moving bytes directly would overwrite the position before it had been read.
        unsigned char old[kMaxVertexSize];
        std::memcpy(old, v, oStorage.iElementSize);
        if (oneTo17) {
            // P 0, N 12, U0 24 becomes U0 0, N 8, P 20.
            std::memcpy(v, old + 24, 8);
            std::memcpy(v + 8, old + 12, 12);
            std::memcpy(v + 20, old, 12);
        } else if (sixTo16) {
            // P 0, C 12, U0 16 becomes U0 0, C 8, P 12.
            std::memcpy(v, old + 16, 8);
            std::memcpy(v + 8, old + 12, 4);
            std::memcpy(v + 12, old, 12);
        }
    }
    SetFormat(format);
    Unlock();
    return true;
}

// ---------------------------------------------------------------------------
// Per-vertex accessors

void GFXVertexBuffer::SetWords(uint32_t i, uint32_t c, void const *values, uint32_t n)
{
    // Copies raw 4-byte words, so the same routine serves floats and fixed-point values with no
    // conversion. No lock is taken and no test is made that the format has the component; both are
    // up to the caller.
    std::memcpy(GetComponent(i, c), values, n * 4);
}

void GFXVertexBuffer::GetWords(uint32_t i, uint32_t c, void *values, uint32_t n) const
{
    // The words come back as they are stored. The float getters built on this do not look at the
    // fixed-point flag, so they give meaningful numbers only while the buffer holds floats.
    std::memcpy(values, GetComponent(i, c), n * 4);
}

void GFXVertexBuffer::SetComponentByte(uint32_t i, uint32_t c, uint32_t k, uint8_t value)
{
    GetComponent(i, c)[k] = value;
}

uint8_t GFXVertexBuffer::GetComponentByte(uint32_t i, uint32_t c, uint32_t k) const
{
    return GetComponent(i, c)[k];
}

void GFXVertexBuffer::SetPosition(uint32_t i, float x, float y, float z)
{
    float const v[3] = {x, y, z};
    SetWords(i, kComponentPosition, v, 3);
}

void GFXVertexBuffer::SetPosition(uint32_t i, float const *xyz) { SetWords(i, kComponentPosition, xyz, 3); }

Vector3 GFXVertexBuffer::GetPosition(uint32_t i) const
{
    float v[3];
    GetWords(i, kComponentPosition, v, 3);
    return Vector3(v[0], v[1], v[2]);
}

void GFXVertexBuffer::SetNormal(uint32_t i, float x, float y, float z)
{
    float const v[3] = {x, y, z};
    SetWords(i, kComponentNormal, v, 3);
}

void GFXVertexBuffer::SetNormal(uint32_t i, float const *xyz) { SetWords(i, kComponentNormal, xyz, 3); }

Vector3 GFXVertexBuffer::GetNormal(uint32_t i) const
{
    float v[3];
    GetWords(i, kComponentNormal, v, 3);
    return Vector3(v[0], v[1], v[2]);
}

// The set number is added to the first texture component, so it must be from 0 to 2; a larger one
// would name a different component.
void GFXVertexBuffer::SetTexCoord(uint32_t i, uint32_t set, float u, float v)
{
    float const uv[2] = {u, v};
    SetWords(i, kComponentTexCoord0 + set, uv, 2);
}

void GFXVertexBuffer::SetTexCoord(uint32_t i, uint32_t set, float const *uv)
{
    SetWords(i, kComponentTexCoord0 + set, uv, 2);
}

Vector2 GFXVertexBuffer::GetTexCoord(uint32_t i, uint32_t set) const
{
    float uv[2];
    GetWords(i, kComponentTexCoord0 + set, uv, 2);
    return Vector2(uv[0], uv[1]);
}

void GFXVertexBuffer::SetTangent(uint32_t i, float x, float y, float z, float w)
{
    float const v[4] = {x, y, z, w};
    SetWords(i, kComponentTangent, v, 4);
}

void GFXVertexBuffer::SetTangent(uint32_t i, float const *xyzw) { SetWords(i, kComponentTangent, xyzw, 4); }

Vector4 GFXVertexBuffer::GetTangent(uint32_t i) const
{
    float v[4];
    GetWords(i, kComponentTangent, v, 4);
    return Vector4(v[0], v[1], v[2], v[3]);
}

// Stores the fixed-point words unchanged and does not set kFlagFixedPoint. The caller has to keep
// the flag and the contents of the buffer in agreement.
void GFXVertexBuffer::SetPositionFixed(uint32_t i, fixed32 x, fixed32 y, fixed32 z)
{
    fixed32 const v[3] = {x, y, z};
    SetWords(i, kComponentPosition, v, 3);
}

void GFXVertexBuffer::SetNormalFixed(uint32_t i, fixed32 x, fixed32 y, fixed32 z)
{
    fixed32 const v[3] = {x, y, z};
    SetWords(i, kComponentNormal, v, 3);
}

void GFXVertexBuffer::SetTexCoordFixed(uint32_t i, uint32_t set, fixed32 u, fixed32 v)
{
    fixed32 const uv[2] = {u, v};
    SetWords(i, kComponentTexCoord0 + set, uv, 2);
}

// Writes the top byte of the packed colour first: 0x11223344 is stored as 11 22 33 44. Shifting
// out single bytes makes the order in memory independent of the processor's byte order.
void GFXVertexBuffer::SetColorRGBA(uint32_t i, GFXColor color)
{
    uint32_t const rgba = color.GetR8G8B8A8();
    unsigned char *c = GetComponent(i, kComponentColor);
    c[0] = uint8_t(rgba >> 24);
    c[1] = uint8_t(rgba >> 16);
    c[2] = uint8_t(rgba >> 8);
    c[3] = uint8_t(rgba);
}

// Leaves the fourth byte alone, so an alpha value set earlier survives; SetColorA is the
// counterpart that changes only that byte.
void GFXVertexBuffer::SetColorRGB(uint32_t i, GFXColor color)
{
    uint32_t const rgba = color.GetR8G8B8A8();
    unsigned char *c = GetComponent(i, kComponentColor);
    c[0] = uint8_t(rgba >> 24);
    c[1] = uint8_t(rgba >> 16);
    c[2] = uint8_t(rgba >> 8);
}

void GFXVertexBuffer::SetColorA(uint32_t i, GFXColor color)
{
    GetComponent(i, kComponentColor)[3] = uint8_t(color.GetR8G8B8A8());
}

// Writes the lowest byte first, the reverse of SetColorRGBA: 0x11223344 is stored as 44 33 22 11.
void GFXVertexBuffer::SetColorABGR(uint32_t i, GFXColor color)
{
    uint32_t const value = color.GetR8G8B8A8();
    unsigned char *c = GetComponent(i, kComponentColor);
    for (uint32_t k = 0; k < 4; ++k)
        c[k] = uint8_t(value >> (8 * k));
}

GFXColor GFXVertexBuffer::GetColorRGBA(uint32_t i) const
{
    unsigned char const *c = GetComponent(i, kComponentColor);
    return GFXColor().SetR8G8B8A8((uint32_t(c[0]) << 24) | (uint32_t(c[1]) << 16) | (uint32_t(c[2]) << 8) |
                                  uint32_t(c[3]));
}

// Takes the first stored byte as the lowest one, so a colour written by SetColorRGBA as 0x11223344
// is returned as 0x44332211.
uint32_t GFXVertexBuffer::GetColorABGR(uint32_t i) const
{
    unsigned char const *c = GetComponent(i, kComponentColor);
    return uint32_t(c[0]) | (uint32_t(c[1]) << 8) | (uint32_t(c[2]) << 16) | (uint32_t(c[3]) << 24);
}

void GFXVertexBuffer::Copy(uint32_t dst, uint32_t src)
{
    // Copying a vertex onto itself would hand memcpy overlapping ranges, which it does not allow.
    if (dst != src)
        std::memcpy(GetLockedData(dst), GetLockedData(src), oStorage.iElementSize);
}

void GFXVertexBuffer::Swap(uint32_t a, uint32_t b)
{
    if (a == b)
        return;
    // Holds one whole vertex, so the stride must not exceed kMaxVertexSize.
    unsigned char held[kMaxVertexSize];
    std::memcpy(held, GetLockedData(a), oStorage.iElementSize);
    std::memcpy(GetLockedData(a), GetLockedData(b), oStorage.iElementSize);
    std::memcpy(GetLockedData(b), held, oStorage.iElementSize);
}

// ---------------------------------------------------------------------------
// Whole-buffer operations

bool GFXVertexBuffer::CopyRange(GFXVertexBuffer *src, uint32_t srcFirst, uint32_t dstFirst, uint32_t count,
                                Matrix44 const *m)
{
    // A buffer cannot be copied onto itself. The source is locked first, so a failure to lock the
    // destination has to release it again before returning.
    if (src == nullptr || src == this || !src->Lock(kLockRead, srcFirst, count, kLockOptionNone))
        return false;
    if (!Lock(kLockWrite, dstFirst, count, kLockOptionNone)) {
        src->Unlock();
        return false;
    }
    // A count of 0 locks each buffer whole: only the vertices both hold are
    // copied.
    uint32_t const n = std::min(
        src->oStorage.iLockedSize / (src->oStorage.iElementSize != 0 ? src->oStorage.iElementSize : 1),
        oStorage.iLockedSize / (oStorage.iElementSize != 0 ? oStorage.iElementSize : 1));
    // Equal formats allow one block copy. Otherwise only the components present in both are
    // copied, vertex by vertex, and destination components missing from the source keep their old
    // bytes.
    if (src->eVertexFormat == eVertexFormat)
        std::memcpy(oStorage.pLocked, src->oStorage.pLocked, size_t(n) * oStorage.iElementSize);
    else {
        static uint32_t const kCopied[] = {kComponentPosition,  kComponentNormal,    kComponentColor,
                                           kComponentTexCoord0, kComponentTexCoord1, kComponentTexCoord2};
        static uint32_t const kSizes[] = {12, 12, 4, 8, 8, 8};
        // Weights and matrix indices are copied only as a pair, because a weight means nothing
        // without the index it belongs to.
        bool const skin = HasComponent(kComponentWeights) && src->HasComponent(kComponentWeights);
        // Vertex numbers count from the start of each locked range, not of the buffer, so i stands
        // for srcFirst + i on one side and dstFirst + i on the other.
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t k = 0; k < 6; ++k)
                if (HasComponent(kCopied[k]) && src->HasComponent(kCopied[k]))
                    std::memcpy(GetComponent(i, kCopied[k]), src->GetComponent(i, kCopied[k]), kSizes[k]);
            if (skin && HasComponent(kComponentIndices) && src->HasComponent(kComponentIndices)) {
                std::memcpy(GetComponent(i, kComponentIndices), src->GetComponent(i, kComponentIndices), 4);
                std::memcpy(GetComponent(i, kComponentWeights), src->GetComponent(i, kComponentWeights), 4);
            }
        }
    }
    // The transform reads from the source again and overwrites what was just copied, so the copy
    // above needs no special case for these components.
    if (m != nullptr) {
        for (uint32_t i = 0; i < n; ++i) {
            if (HasComponent(kComponentPosition) && src->HasComponent(kComponentPosition)) {
                Vector3 const p = m->TransformVector34(src->GetPosition(i));
                SetPosition(i, p.x, p.y, p.z);
            }
            if (HasComponent(kComponentNormal) && src->HasComponent(kComponentNormal)) {
                Vector3 const v = m->TransformVector33(src->GetNormal(i));
                SetNormal(i, v.x, v.y, v.z);
            }
        }
    }
    src->Unlock();
    Unlock();
    return true;
}

// Floats are compared with a tolerance, 0.0001 for positions and 0.001 for normals and texture
// coordinates, while colours and skinning bytes must match exactly. Both vertices are read through
// the accessors, so the caller must hold the lock. A format without a case gives false.
bool GFXVertexBuffer::Compare(uint32_t a, uint32_t b) const
{
    auto samePosition = [&] { return GetPosition(a).IsEqualTo(GetPosition(b), 0.0001f); };
    auto sameNormal = [&] { return GetNormal(a).IsEqualTo(GetNormal(b), 0.001f); };
    auto sameTexCoord = [&](uint32_t set) {
        return GetTexCoord(a, set).IsEqualTo(GetTexCoord(b, set), 0.001f);
    };
    auto sameBytes = [&](uint32_t c, uint32_t n) {
        return std::memcmp(GetComponent(a, c), GetComponent(b, c), n) == 0;
    };
    auto sameSkin = [&] { return sameBytes(kComponentWeights, 4) && sameBytes(kComponentIndices, 4); };
    switch (eVertexFormat) {
    case kFormatPNT:
    case kFormatTNP:
        return samePosition() && sameNormal() && sameTexCoord(0);
    case kFormatPNTWI:
        return samePosition() && sameNormal() && sameTexCoord(0) && sameSkin();
    case kFormatC:
        return sameBytes(kComponentColor, 4);
    case kFormatPC:
    case kFormatCP:
        return samePosition() && sameBytes(kComponentColor, 4);
    case kFormatPCT:
    case kFormatTCP:
        return samePosition() && sameBytes(kComponentColor, 4) && sameTexCoord(0);
    case kFormatT:
        return sameTexCoord(0);
    case kFormatPNTT:
        return samePosition() && sameNormal() && sameTexCoord(0) && sameTexCoord(1);
    case kFormatPNTTWI:
        return samePosition() && sameNormal() && sameTexCoord(0) && sameTexCoord(1) && sameSkin();
    default:
        return false;
    }
}

// Mirrors only the first texture set, replacing a coordinate by one minus itself: 0.25 becomes
// 0.75. With nothing to flip, it returns before locking.
void GFXVertexBuffer::FlipTexCoords(bool flipU, bool flipV)
{
    if ((!flipU && !flipV) || !HasComponent(kComponentTexCoord0))
        return;
    if (!Lock(kLockReadWrite, 0, 0, kLockOptionNone))
        return;
    for (uint32_t i = 0; i < oStorage.iCount; ++i) {
        Vector2 uv = GetTexCoord(i, 0);
        if (flipU)
            uv.x = 1.0f - uv.x;
        if (flipV)
            uv.y = 1.0f - uv.y;
        SetTexCoord(i, 0, uv.x, uv.y);
    }
    Unlock();
}

// Colour counts as present when some vertex is not black, alpha when some vertex is not fully
// opaque. The scan stops once both are known. Without a colour component or a lock, both results
// stay false.
void GFXVertexBuffer::AnalyzeColorValues(bool &hasColor, bool &hasAlpha)
{
    hasColor = false;
    hasAlpha = false;
    if (!HasComponent(kComponentColor) || !Lock(kLockRead, 0, 0, kLockOptionNone))
        return;
    for (uint32_t i = 0; i < oStorage.iCount && !(hasColor && hasAlpha); ++i) {
        unsigned char const *c = GetComponent(i, kComponentColor);
        if (c[0] != 0 || c[1] != 0 || c[2] != 0)
            hasColor = true;
        if (c[3] != 255)
            hasAlpha = true;
    }
    Unlock();
}

// Finds the highest weight slot in use, not the number of nonzero weights: 0, 0, 5, 0 counts as 3.
// Each vertex is scanned from the last slot down only as far as the best result so far, since
// lower slots cannot raise it.
void GFXVertexBuffer::CalculateSkinningMaxWeights()
{
    if (!HasComponent(kComponentWeights) || !Lock(kLockRead, 0, 0, kLockOptionNone))
        return;
    uint8_t most = 0;
    for (uint32_t i = 0; i < oStorage.iCount; ++i) {
        unsigned char const *w = GetComponent(i, kComponentWeights);
        for (uint8_t k = 4; k > most; --k)
            if (w[k - 1] != 0) {
                most = k;
                break;
            }
    }
    iSkinningMaxWeights = most;
    Unlock();
}

bool GFXVertexBuffer::NormalizeSkinningWeights(uint8_t *w)
{
    // Four zero weights cannot be scaled to a sum, and the loop below would never end because it
    // skips zeros.
    int sum = int(w[0]) + w[1] + w[2] + w[3];
    if (sum == 0)
        return false;
    // Spread the difference one unit at a time over the weights in use.
    for (uint32_t k = 0; sum != 255; k = (k + 1) & 3) {
        if (w[k] == 0)
            continue;
        if (sum < 255 && w[k] < 255) {
            ++w[k];
            ++sum;
        } else if (sum > 255) {
            --w[k];
            --sum;
        }
    }
    return true;
}

// Sorts each vertex's weights from large to small with their indices, drops those beyond the limit
// and brings the rest back to a sum of 255. With a limit of 2, weights 10, 0, 200, 45 become 200,
// 45, 0, 0 and then 205, 50, 0, 0. A limit of 4 or more sorts but does not normalize.
void GFXVertexBuffer::OptimizeSkinningData(uint32_t limit)
{
    if (!HasComponent(kComponentWeights) || !Lock(kLockReadWrite, 0, 0, kLockOptionNone))
        return;
    iSkinningMaxWeights = 0;
    for (uint32_t v = 0; v < oStorage.iCount; ++v) {
        unsigned char *weights = GetComponent(v, kComponentWeights);
        unsigned char *indices = GetComponent(v, kComponentIndices);
        uint8_t w[4];
        uint8_t m[4];
        std::memcpy(w, weights, 4);
        std::memcpy(m, indices, 4);
        for (uint32_t i = 0; i < 3; ++i)
            for (uint32_t j = i + 1; j < 4; ++j)
                if (w[i] < w[j]) {
                    // Weight and index move together; swapping only one would tie a weight to the
                    // wrong matrix.
                    std::swap(w[i], w[j]);
                    std::swap(m[i], m[j]);
                }
        if (limit < 4) {
            for (uint32_t k = limit; k < 4; ++k)
                w[k] = 0;
            NormalizeSkinningWeights(w);
        }
        uint8_t used = 0;
        for (uint8_t k = 0; k < 4; ++k) {
            // Unused slots get index 0, so no stale matrix number is left behind. After the sort
            // the zeros are at the end, which makes the last used slot also the number of weights
            // in use.
            if (w[k] == 0)
                m[k] = 0;
            else
                used = uint8_t(k + 1);
        }
        std::memcpy(weights, w, 4);
        std::memcpy(indices, m, 4);
        if (used > iSkinningMaxWeights)
            iSkinningMaxWeights = used;
    }
    Unlock();
}

// Converts the number words of all vertices in place. The early return matters: converting words
// that are already in the requested form would read their bits as the wrong type and destroy them.
void GFXVertexBuffer::SetUseFixedPointValues(bool enable)
{
    if (UseFixedPointValues() == enable)
        return;
    uint8_t words[10];
    uint32_t const n = GetVertexBufferFloatWords(eVertexFormat, words);
    if (n != 0 && Lock(kLockReadWrite, 0, 0, kLockOptionNone)) {
        for (uint32_t v = 0; v < oStorage.iCount; ++v) {
            unsigned char *vertex = GetLockedData(v);
            for (uint32_t k = 0; k < n; ++k) {
                // Values go through memcpy rather than a pointer cast, because the same four bytes
                // are read as one type and written back as another.
                unsigned char *word = vertex + 4 * words[k];
                if (enable) {
                    float f;
                    std::memcpy(&f, word, 4);
                    int32_t const fixed = fixed32(f).GetFixedValue();
                    std::memcpy(word, &fixed, 4);
                } else {
                    int32_t fixed;
                    std::memcpy(&fixed, word, 4);
                    float const f = float(fixed) * kVertexBufferInv65536;
                    std::memcpy(word, &f, 4);
                }
            }
        }
        Unlock();
    }
    iFlags = enable ? uint8_t(iFlags | kFlagFixedPoint) : uint8_t(iFlags & ~kFlagFixedPoint);
}

// ---------------------------------------------------------------------------
// The vertex record

bool GFXVertexBuffer::Save(File &file)
{
    if (!Lock(kLockRead, 0, 0, kLockOptionNone)) {
        Log::Warning(LogCategory::kRendering,
                     "Could not lock vertex buffer data while attempting to save it");
        return false;
    }
    // The leading -1 marks a record that carries a version; Load takes another number in this
    // place as the vertex count of the older layout. The order of these fields must match Load.
    file << int(-1) << kSaveDataVersion << oStorage.iCount << oStorage.iElementSize << uint8_t(eVertexFormat);
    // The compressed writer puts out its own flag of 1, and when it refuses it has written
    // nothing, so the 0 flag and the raw bytes can follow directly.
    if (!SaveCompressedData(file)) {
        file << uint8_t(0);
        file.WriteBuffer(oStorage.pLocked, 1, oStorage.iLockedSize);
    }
    Unlock();
    return true;
}

// Writes positions as floats, normals as three 16-bit values and texture coordinates as 16-bit
// steps within their range, which takes 22 bytes instead of 32 for a PNT vertex. Every check comes
// before the first write, so a false result leaves the file untouched.
bool GFXVertexBuffer::SaveCompressedData(File &file)
{
    if (eVertexFormat != kFormatPNT && eVertexFormat != kFormatPNTT)
        return false;
    uint32_t const sets = eVertexFormat == kFormatPNTT ? 2 : 1;
    float minimum[4] = {0, 0, 0, 0};
    float range[4] = {0, 0, 0, 0};
    for (uint32_t s = 0; s < sets; ++s) {
        float maximum[2];
        for (uint32_t i = 0; i < oStorage.iCount; ++i) {
            Vector2 const uv = GetTexCoord(i, s);
            float const values[2] = {uv.x, uv.y};
            for (uint32_t a = 0; a < 2; ++a) {
                if (i == 0 || values[a] < minimum[2 * s + a])
                    minimum[2 * s + a] = values[a];
                if (i == 0 || values[a] > maximum[a])
                    maximum[a] = values[a];
            }
        }
        // An empty buffer never sets maximum, so the range is then taken as 0 instead of being
        // computed from it.
        for (uint32_t a = 0; a < 2; ++a)
            range[2 * s + a] = oStorage.iCount != 0 ? maximum[a] - minimum[2 * s + a] : 0.0f;
    }
    auto quantize = [&](uint32_t axis, float value) {
        // An axis with one constant value has range 0; it quantizes to 0 and is restored exactly
        // from the minimum. Otherwise, with minimum 0 and range 2, the value 0.5 gives 16383.75
        // and is stored as 16384.
        float const inverse = range[axis] != 0.0f ? 1.0f / range[axis] : 0.0f;
        return QuantizeVertexBufferValue(inverse * (value - minimum[axis]) * 65535.0f);
    };
    // Refuse the compression when any coordinate would move too far.
    for (uint32_t axis = 0; axis < 2 * sets; ++axis) {
        float largest = 0.0f;
        for (uint32_t i = 0; i < oStorage.iCount; ++i) {
            Vector2 const uv = GetTexCoord(i, axis / 2);
            float const value = (axis & 1) ? uv.y : uv.x;
            float const back =
                minimum[axis] + float(quantize(axis, value)) * (range[axis] * kVertexBufferInv65535);
            float const error = std::fabs(value - back);
            if (error > largest)
                largest = error;
        }
        // The error is judged relative to the range. Rounding to the nearest step costs at most
        // about 0.0000076 of it, which passes the limit of 0.00001, so a refusal comes from the
        // float precision lost on top, as when the range is tiny beside the minimum.
        float const scale = std::fabs(range[axis]) < 0.000001f ? 0.0f : 1.0f / range[axis];
        if (largest * scale > 0.00001f)
            return false;
    }
    file << uint8_t(1);
    for (uint32_t s = 0; s < sets; ++s)
        file << minimum[2 * s] << minimum[2 * s + 1] << range[2 * s] << range[2 * s + 1];
    for (uint32_t i = 0; i < oStorage.iCount; ++i) {
        Vector3 const p = GetPosition(i);
        file << p.x << p.y << p.z;
        Vector3 const n = GetNormal(i);
        float const normal[3] = {n.x, n.y, n.z};
        for (float c : normal) {
            int32_t s = QuantizeVertexBufferValue(c * 32767.0f);
            // Normals slightly longer than one would leave the 16-bit range and wrap around to the
            // opposite sign; clamping prevents this.
            s = s < -32767 ? -32767 : (s > 32767 ? 32767 : s);
            file << short(s);
        }
        for (uint32_t s = 0; s < sets; ++s) {
            Vector2 const uv = GetTexCoord(i, s);
            file << uint16_t(quantize(2 * s, uv.x)) << uint16_t(quantize(2 * s + 1, uv.y));
        }
    }
    return true;
}

// Replaces the contents of the buffer, and the old data is released before anything is read, so a
// failed load does not bring it back. Header checks come before the allocation, and the skinning
// and format steps follow only once the vertices are complete.
bool GFXVertexBuffer::Load(File &file)
{
    oStorage.FreeData();
    int marker = 0;
    uint8_t version = 0;
    uint32_t count = 0;
    uint8_t size = 0;
    uint8_t format = 0;
    file >> marker;
    if (marker == -1)
        file >> version >> count >> size >> format;
    else {
        // In the older layout the first number is the count itself and version stays 0, so
        // LoadCompressedData returns without reading a flag. A 4-byte vertex is taken as colour
        // only, whatever format was stored.
        count = uint32_t(marker);
        file >> size >> format;
        if (size == 4)
            format = kFormatC;
    }
    // A record whose vertices are shorter than its format's layout, whose
    // format is none or unknown (no component would lie inside a vertex),
    // or whose vertices cannot all be in the file, is refused before
    // anything is allocated. (A buffer described as a shorter format keeps
    // its stride, so a longer stride is sound.)
    if (file.HasError() || (count != 0 && (GetFormatStride(format) == 0 || size < GetFormatStride(format)))) {
        file.MarkReadError("vertex record with a wrong vertex size or format");
        oStorage.iCount = 0;
        iUsableVertexCount = 0;
        return false;
    }
    // Four bytes is the smallest stride in the table, so this is a lower bound on the data needed.
    // The 64-bit product keeps a huge count from wrapping round to a small number.
    if (uint64_t(count) * 4 > uint64_t(file.GetLength() - file.GetOffset())) {
        file.MarkReadError("vertex record longer than the file");
        oStorage.iCount = 0;
        iUsableVertexCount = 0;
        return false;
    }
    oStorage.iCount = count;
    iUsableVertexCount = count;
    oStorage.iElementSize = size;
    // The words read below are taken as floats, so a fixed-point flag left from earlier contents
    // must go.
    iFlags = 0;
    SetFormat(VertexFormat(format));
    // An empty record is valid and needs no memory or lock.
    if (count == 0)
        return true;
    if (!oStorage.AllocData() || oStorage.pData == nullptr)
        return false;
    if (!Lock(kLockReadWrite, 0, 0, kLockOptionNone)) {
        Log::Warning(LogCategory::kLoadSave, "Could not lock vertex buffer data while attempting to load it");
        return false;
    }
    // When this returns false, the flag byte of a version 2 or later record has already been
    // consumed, and the file stands at the first raw vertex byte.
    if (!LoadCompressedData(file, version))
        file.ReadBuffer(oStorage.pLocked, 1, oStorage.iLockedSize);
    if (file.HasError()) {
        file.MarkReadError("vertex record cut short");
        Unlock();
        oStorage.FreeData();
        oStorage.iCount = 0;
        iUsableVertexCount = 0;
        return false;
    }
    // The steps after this take their own locks, so the one held for reading is released first.
    Unlock();
    CalculateSkinningMaxWeights();
    // Sorting and trimming are done only when some vertex uses a higher weight slot than this
    // buffer allows.
    if (iMaxWeightsLimit < iSkinningMaxWeights)
        OptimizeSkinningData(iMaxWeightsLimit);
    GFXDevice *device = GetVertexBufferDevice();
    // Devices with this capability get the texture coordinates first. Only PNT and PCT have such a
    // counterpart; colour-only data has nothing to reorder, and other formats stay as they are
    // with a warning.
    if (device != nullptr && device->GetCaps().reversedVertexFormats) {
        if (eVertexFormat == kFormatPNT)
            ChangeVertexFormat(kFormatTNP);
        else if (eVertexFormat == kFormatPCT)
            ChangeVertexFormat(kFormatTCP);
        else if (eVertexFormat != kFormatC)
            Log::Warning(LogCategory::kLoadSave, "Could not find suitable reversed vertex format");
    }
    return true;
}

// Returns true when the record was compressed, even if the file ran out partway; Load finds that
// out through HasError. The stride, count and offsets must already be set and the buffer locked,
// since the values are stored through the accessors.
bool GFXVertexBuffer::LoadCompressedData(File &file, uint8_t version)
{
    if (version < 2)
        return false;
    uint8_t flag = 0;
    file >> flag;
    if ((flag & 1) == 0)
        return false;
    bool const position = HasComponent(kComponentPosition);
    bool const normal = HasComponent(kComponentNormal);
    // Before version 3 positions were quantized like texture coordinates, with three minimums and
    // three ranges ahead of the texture ranges; from version 3 on they are plain floats.
    bool const quantizedPositions = position && version < 3;
    float positionMinimum[3] = {0, 0, 0};
    float positionRange[3] = {0, 0, 0};
    float texMinimum[2][2] = {};
    float texRange[2][2] = {};
    if (quantizedPositions)
        file >> positionMinimum[0] >> positionMinimum[1] >> positionMinimum[2] >> positionRange[0] >>
            positionRange[1] >> positionRange[2];
    for (uint32_t s = 0; s < 2; ++s)
        if (HasComponent(kComponentTexCoord0 + s))
            file >> texMinimum[s][0] >> texMinimum[s][1] >> texRange[s][0] >> texRange[s][1];
    // Stopping at the first read error avoids running through a large count with nothing left to
    // read.
    for (uint32_t i = 0; i < oStorage.iCount && !file.HasError(); ++i) {
        if (position) {
            float p[3];
            if (quantizedPositions)
                for (uint32_t a = 0; a < 3; ++a) {
                    unsigned short q = 0;
                    file >> q;
                    p[a] = float(q) * kVertexBufferInv65535 * positionRange[a] + positionMinimum[a];
                }
            else
                file >> p[0] >> p[1] >> p[2];
            SetPosition(i, p);
        }
        if (normal) {
            short s[3] = {0, 0, 0};
            file >> s[0] >> s[1] >> s[2];
            Vector3 n(float(s[0]) * kVertexBufferInv32767, float(s[1]) * kVertexBufferInv32767,
                      float(s[2]) * kVertexBufferInv32767);
            // Rounding to 16 bits changes the length slightly, so the normal is brought back to
            // unit length: 0.5 is saved as 16383 and returns as about 0.49998.
            n.Normalize();
            SetNormal(i, n.x, n.y, n.z);
        }
        for (uint32_t set = 0; set < 2; ++set)
            if (HasComponent(kComponentTexCoord0 + set)) {
                unsigned short q[2] = {0, 0};
                file >> q[0] >> q[1];
                SetTexCoord(i, set,
                            float(q[0]) * kVertexBufferInv65535 * texRange[set][0] + texMinimum[set][0],
                            float(q[1]) * kVertexBufferInv65535 * texRange[set][1] + texMinimum[set][1]);
            }
    }
    return true;
}

} // namespace Tovarin::EngineCore
