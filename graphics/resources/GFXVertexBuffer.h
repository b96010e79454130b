#pragma once

#include "foundation/GFXColor.h"
#include "foundation/RefCounter.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"
#include "foundation/fixed32.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXBufferStorage.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Matrix44;

// The vertices of one piece of geometry: a system-memory copy in one of 21
// fixed interleaved layouts and, where the back end in force has them, a
// hardware buffer mirroring it. Every read and write goes through a lock on
// the system copy; unlocking after a write uploads the locked range. The
// buffer also reads and writes the vertex record embedded in meshes and
// mesh instances. Shared by counted references; window thread only.
class GFXVertexBuffer : public RefCounter
{
public:
    enum VertexFormat : uint8_t
    {
        kFormatNone = 0,
        kFormatPNT = 1,
        kFormatPNTWI = 2,
        kFormatC = 3,
        kFormatTangent = 4,
        kFormatPC = 5,
        kFormatPCT = 6,
        kFormatT = 7,
        kFormatPNCTT = 8,
        kFormatPNTT = 9,
        kFormatPNTTWI = 10,
        kFormatPNCTTT = 11,
        kFormatPNCTWI = 12,
        kFormatPNCTTWI = 13,
        kFormatPNCTTTWI = 14,
        kFormatPNCT = 15,
        kFormatTCP = 16,
        kFormatTNP = 17,
        kFormatTCNP = 18,
        kFormatCP = 19,
        kFormatPT = 20,
        kFormatTP = 21
    };
    using Usage = GFXBufferStorage::Usage;
    using LockMode = GFXBufferStorage::LockMode;
    using LockOption = GFXBufferStorage::LockOption;
    using enum GFXBufferStorage::Usage;
    using enum GFXBufferStorage::LockMode;
    using enum GFXBufferStorage::LockOption;

    static constexpr uint32_t kMaxVertexSize = 60;
    static constexpr uint8_t kSaveDataVersion = 3;

    // The most skinning weights a loaded vertex keeps (1 to 4).
    static inline uint32_t iMaxWeightsLimit = 4;

    void Release() override { ReleaseObject(this); }

    // ------------------------------------------------------------------
    // Creation and life

    static bool Create(VertexFormat format, Usage usage, uint32_t creationValue, uint32_t vertexCount,
                       GFXVertexBuffer **out);
    static bool CreateEmpty(GFXVertexBuffer **out);
    // A new count keeps the first vertices; 0 drops the data and the device
    // object and leaves an empty buffer.
    bool Resize(uint32_t count);
    bool ChangeUsage(Usage usage);
    // Reorders the vertices in place: 1 to 17, 6 to 16, and 9 described as
    // 1 (the second texture coordinate set stays undescribed in the data).
    bool ChangeVertexFormat(VertexFormat format);

    // ------------------------------------------------------------------
    // Locking. Accessors read and write through the locked range; vertex
    // indices count from its start.

    bool Lock(LockMode mode, uint32_t first, uint32_t count, LockOption option)
    {
        return oStorage.Lock(mode, first, count, option);
    }
    void Unlock() { oStorage.Unlock(); }
    bool IsLockedForReading() const { return oStorage.IsLockedForReading(); }
    bool IsLockedForWriting() const { return oStorage.IsLockedForWriting(); }
    unsigned char *GetLockedData(uint32_t i) const { return oStorage.GetLocked(i); }
    // The vertices the current lock covers; 0 when unlocked.
    uint32_t GetLockedVertexCount() const { return oStorage.GetLockedCount(); }

    void SetPosition(uint32_t i, float x, float y, float z);
    void SetPosition(uint32_t i, float const *xyz);
    Vector3 GetPosition(uint32_t i) const;
    void SetNormal(uint32_t i, float x, float y, float z);
    void SetNormal(uint32_t i, float const *xyz);
    Vector3 GetNormal(uint32_t i) const;
    void SetTexCoord(uint32_t i, uint32_t set, float u, float v);
    void SetTexCoord(uint32_t i, uint32_t set, float const *uv);
    Vector2 GetTexCoord(uint32_t i, uint32_t set) const;
    void SetTangent(uint32_t i, float x, float y, float z, float w);
    void SetTangent(uint32_t i, float const *xyzw);
    Vector4 GetTangent(uint32_t i) const;

    void SetPositionFixed(uint32_t i, fixed32 x, fixed32 y, fixed32 z);
    void SetPositionFixed(uint32_t i, fixed32 const *xyz) { SetWords(i, kComponentPosition, xyz, 3); }
    void GetPositionFixed(uint32_t i, fixed32 *xyz) const { GetWords(i, kComponentPosition, xyz, 3); }
    void SetNormalFixed(uint32_t i, fixed32 x, fixed32 y, fixed32 z);
    void SetNormalFixed(uint32_t i, fixed32 const *xyz) { SetWords(i, kComponentNormal, xyz, 3); }
    void GetNormalFixed(uint32_t i, fixed32 *xyz) const { GetWords(i, kComponentNormal, xyz, 3); }
    void SetTexCoordFixed(uint32_t i, uint32_t set, fixed32 u, fixed32 v);
    void SetTexCoordFixed(uint32_t i, uint32_t set, fixed32 const *uv)
    {
        SetWords(i, kComponentTexCoord0 + set, uv, 2);
    }
    void GetTexCoordFixed(uint32_t i, uint32_t set, fixed32 *uv) const
    {
        GetWords(i, kComponentTexCoord0 + set, uv, 2);
    }

    void SetColorRGBA(uint32_t i, GFXColor color);
    // Keeps the stored alpha.
    void SetColorRGB(uint32_t i, GFXColor color);
    void SetColorA(uint32_t i, GFXColor color);
    // Stores the colour's 32-bit value as it is: a value packed with alpha
    // in its top byte and red in its low byte lands as red, green, blue,
    // alpha.
    void SetColorABGR(uint32_t i, GFXColor color);
    GFXColor GetColorRGBA(uint32_t i) const;
    uint32_t GetColorABGR(uint32_t i) const;

    void SetSkinningWeight0(uint32_t i, uint8_t w) { SetComponentByte(i, kComponentWeights, 0, w); }
    void SetSkinningWeight1(uint32_t i, uint8_t w) { SetComponentByte(i, kComponentWeights, 1, w); }
    void SetSkinningWeight2(uint32_t i, uint8_t w) { SetComponentByte(i, kComponentWeights, 2, w); }
    void SetSkinningWeight3(uint32_t i, uint8_t w) { SetComponentByte(i, kComponentWeights, 3, w); }
    uint8_t GetSkinningWeight0(uint32_t i) const { return GetSkinningWeight(i, 0); }
    uint8_t GetSkinningWeight1(uint32_t i) const { return GetSkinningWeight(i, 1); }
    uint8_t GetSkinningWeight2(uint32_t i) const { return GetSkinningWeight(i, 2); }
    uint8_t GetSkinningWeight3(uint32_t i) const { return GetSkinningWeight(i, 3); }
    uint8_t GetSkinningWeight(uint32_t i, uint32_t k) const
    {
        return GetComponentByte(i, kComponentWeights, k);
    }
    void SetSkinningMatrixIndex0(uint32_t i, uint8_t m) { SetComponentByte(i, kComponentIndices, 0, m); }
    void SetSkinningMatrixIndex1(uint32_t i, uint8_t m) { SetComponentByte(i, kComponentIndices, 1, m); }
    void SetSkinningMatrixIndex2(uint32_t i, uint8_t m) { SetComponentByte(i, kComponentIndices, 2, m); }
    void SetSkinningMatrixIndex3(uint32_t i, uint8_t m) { SetComponentByte(i, kComponentIndices, 3, m); }
    uint8_t GetSkinningMatrixIndex0(uint32_t i) const { return GetSkinningMatrixIndex(i, 0); }
    uint8_t GetSkinningMatrixIndex1(uint32_t i) const { return GetSkinningMatrixIndex(i, 1); }
    uint8_t GetSkinningMatrixIndex2(uint32_t i) const { return GetSkinningMatrixIndex(i, 2); }
    uint8_t GetSkinningMatrixIndex3(uint32_t i) const { return GetSkinningMatrixIndex(i, 3); }
    uint8_t GetSkinningMatrixIndex(uint32_t i, uint32_t k) const
    {
        return GetComponentByte(i, kComponentIndices, k);
    }

    void Copy(uint32_t dst, uint32_t src);
    void Swap(uint32_t a, uint32_t b);

    // ------------------------------------------------------------------
    // Queries

    VertexFormat GetVertexFormat() const { return eVertexFormat; }
    uint8_t GetVertexSize() const { return oStorage.iElementSize; }
    uint32_t GetVertexCount() const { return oStorage.iCount; }
    uint32_t GetUsableVertexCount() const { return iUsableVertexCount; }
    void SetUsableVertexCount(uint32_t n) { iUsableVertexCount = n < oStorage.iCount ? n : oStorage.iCount; }
    Usage GetUsage() const { return Usage(oStorage.iUsage); }
    uint32_t GetBufferSize() const { return oStorage.GetByteSize(); }
    GFXHandle GetDeviceObject() const { return oStorage.hDeviceObject; }
    // The system copy of all vertices (null for an empty buffer), which the
    // draws read where there is no device object.
    unsigned char const *GetSystemData() const { return oStorage.pData; }
    // Makes the device object again from the system copy (uploading it when
    // asked), or drops it, as a lost graphics context requires.
    bool AllocDeviceData(bool upload) { return oStorage.AllocDevice(upload); }
    void FreeDeviceData() { oStorage.FreeDevice(); }
    bool IsSoftware() const { return oStorage.hDeviceObject != 0; }
    bool HasPositionInfos() const { return HasComponent(kComponentPosition); }
    bool HasNormalInfos() const { return HasComponent(kComponentNormal); }
    bool HasColorInfos() const { return HasComponent(kComponentColor); }
    bool HasTangentSpaceInfos() const { return HasComponent(kComponentTangent); }
    bool HasSkinningInfos() const { return HasComponent(kComponentWeights); }
    bool HasTexCoordInfos(uint32_t set) const { return set < 3 && HasComponent(kComponentTexCoord0 + set); }
    int8_t GetPositionOffset() const { return aOffsets[kComponentPosition]; }
    int8_t GetNormalOffset() const { return aOffsets[kComponentNormal]; }
    int8_t GetColorOffset() const { return aOffsets[kComponentColor]; }
    int8_t GetTangentOffset() const { return aOffsets[kComponentTangent]; }
    int8_t GetWeightOffset() const { return aOffsets[kComponentWeights]; }
    int8_t GetMatrixOffset() const { return aOffsets[kComponentIndices]; }
    int8_t GetTexCoordOffset(uint32_t set) const
    {
        return set < 3 ? aOffsets[kComponentTexCoord0 + set] : -1;
    }
    uint8_t GetLightmapTexCoordIndex() const { return iLightmapTexCoordIndex; }
    void SetLightmapTexCoordIndex(uint8_t index) { iLightmapTexCoordIndex = index; }
    uint8_t GetSkinningMaxWeights() const { return iSkinningMaxWeights; }
    void SetSkinningMaxWeights(uint8_t n) { iSkinningMaxWeights = n < 4 ? n : 4; }
    bool UseFixedPointValues() const { return (iFlags & kFlagFixedPoint) != 0; }
    static void SetSkinningMaxWeightsLimit(uint32_t n) { iMaxWeightsLimit = n; }

    // The stride of a format; 0 for a number outside 1 to 21.
    static uint8_t GetFormatStride(uint8_t format);

    // ------------------------------------------------------------------
    // Whole-buffer operations. Those that lock the whole buffer themselves
    // unlock it before they return: hold no lock across them.

    // Copies `count` vertices of `src` from `srcFirst` to `dstFirst`,
    // component by component when the formats differ; `m` transforms the
    // positions (as points) and the normals (3x3 part) that both have.
    bool CopyRange(GFXVertexBuffer *src, uint32_t srcFirst, uint32_t dstFirst, uint32_t count,
                   Matrix44 const *m);
    // Whether two vertices of the locked range are equal for this format.
    bool Compare(uint32_t a, uint32_t b) const;
    void FlipTexCoords(bool flipU, bool flipV);
    void AnalyzeColorValues(bool &hasColor, bool &hasAlpha);
    void CalculateSkinningMaxWeights();
    void OptimizeSkinningData(uint32_t limit);
    void SetUseFixedPointValues(bool enable);

    bool Load(File &file);
    bool Save(File &file);

private:
    friend class Memory;

    enum Component : uint32_t
    {
        kComponentPosition = 0,
        kComponentNormal,
        kComponentTexCoord0,
        kComponentTexCoord1,
        kComponentTexCoord2,
        kComponentColor,
        kComponentWeights,
        kComponentIndices,
        kComponentTangent,
        kComponentCount
    };
    static constexpr uint8_t kFlagFixedPoint = 0x02;

    GFXVertexBuffer();
    ~GFXVertexBuffer() override;

    void SetFormat(VertexFormat format);
    void CalculateOffsets();
    bool LoadCompressedData(File &file, uint8_t version);
    bool SaveCompressedData(File &file);
    static bool NormalizeSkinningWeights(uint8_t *weights);

    bool HasComponent(uint32_t c) const { return aOffsets[c] >= 0; }
    unsigned char *GetComponent(uint32_t i, uint32_t c) const { return GetLockedData(i) + aOffsets[c]; }
    // Copies n 4-byte words (floats or fixed-point values) to or from a
    // component.
    void SetWords(uint32_t i, uint32_t c, void const *values, uint32_t n);
    void GetWords(uint32_t i, uint32_t c, void *values, uint32_t n) const;
    void SetComponentByte(uint32_t i, uint32_t c, uint32_t k, uint8_t value);
    uint8_t GetComponentByte(uint32_t i, uint32_t c, uint32_t k) const;

    // Vertex count, stride, usage, creation value, the system copy, the
    // lock and the device object.
    GFXBufferStorage oStorage{GFXBufferStorage::kKindVertices};
    VertexFormat eVertexFormat = kFormatNone;
    uint32_t iUsableVertexCount = 0;
    uint8_t iFlags = 0;
    uint8_t iSkinningMaxWeights = 4;
    int8_t aOffsets[kComponentCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    uint8_t iLightmapTexCoordIndex = 0;
    // Where the kernel lists this buffer among those rebuilt after a lost
    // graphics context.
    friend struct ContextLossSlot;
    uint32_t iContextLossSlot = 0;
};

} // namespace Tovarin::EngineCore
