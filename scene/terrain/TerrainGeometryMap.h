#pragma once

#include "foundation/Array.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

// The height field of one terrain chunk: a square grid of heights with
// packed normals, and optionally a grid of texture coordinates relaxed so
// that they follow the length of the surface on steep ground. Element (a, b)
// lies at a + N * b; a runs along world Z and b along world X, neighbours
// being the unit size apart. Normals are kept in world axes.
class TerrainGeometryMap
{
public:
    struct Element
    {
        float fHeight = 0.0f;
        // The unit normal's components times 127, truncated.
        int8_t iNormalX = 0;
        int8_t iNormalY = 0;
        int8_t iNormalZ = 0;
    };

    // Flag bits; the step bits are recomputed by every save, other bits are
    // kept as they are.
    static constexpr uint8_t kFlag8BitHeights = 0x01;
    static constexpr uint8_t kFlag16BitHeights = 0x02;
    static constexpr uint8_t kFlagComputeNormalsAtLoadingTime = 0x08;
    static constexpr uint8_t kRecordVersion = 1;

    TerrainGeometryMap() = default;
    TerrainGeometryMap(TerrainGeometryMap const &other) { *this = other; }
    TerrainGeometryMap &operator=(TerrainGeometryMap const &other);

    // False when memory runs out, the size then unchanged. The new elements
    // hold no defined values until set.
    bool SetSize(uint8_t n);
    bool SetUnitSize(uint8_t unitSize)
    {
        iUnitSize = unitSize;
        return true;
    }
    uint8_t GetSize() const { return iSize; }
    uint8_t GetUnitSize() const { return iUnitSize; }
    bool IsEmpty() const { return iSize == 0; }
    uint8_t GetFlags() const { return iFlags; }
    void SetFlags(uint8_t flags) { iFlags = flags; }
    uint8_t GetSpareByte() const { return iSpare; }
    void SetSpareByte(uint8_t spare) { iSpare = spare; }
    void SetComputeNormalsAtLoadingTime(bool on);
    bool ComputeNormalsAtLoadingTime() const { return (iFlags & kFlagComputeNormalsAtLoadingTime) != 0; }

    // Positions outside the grid are ignored (setters) or read as empty.
    void SetHeight(uint8_t a, uint8_t b, float height);
    float GetHeight(uint8_t a, uint8_t b) const;
    void SetNormal(uint8_t a, uint8_t b, Vector3 const &normal);
    // The packed bytes over 127, not renormalised.
    Vector3 GetNormal(uint8_t a, uint8_t b) const;
    // Only when relaxed coordinates exist.
    void SetRelaxedUV(uint8_t a, uint8_t b, Vector2 const &uv);
    Vector2 GetRelaxedUV(uint8_t a, uint8_t b) const;
    bool HasRelaxedUVs() const { return !aRelaxedUVs.IsEmpty(); }
    uint32_t GetElementCount() const { return aElements.GetCount(); }
    Element const &GetElementAt(uint32_t i) const { return aElements[i]; }

    void Clear(float height, Vector3 const &normal);
    // Size, unit size, flags, spare byte and elements; the relaxed
    // coordinates stay as they were.
    void Copy(TerrainGeometryMap const &other);

    // Bilinear reads at (u, v) in [0, 1]^2, u along the first index; inputs
    // outside that range are clamped to it.
    float GetInterpolatedHeight(float u, float v) const;
    Vector3 GetInterpolatedNormal(float u, float v) const;
    Vector2 GetInterpolatedRelaxedUV(float u, float v) const;

    void ComputeNormals(bool innerOnly);
    float ComputeMinHeight() const;
    float ComputeMaxHeight() const;
    void ComputeRelaxedUVs(uint16_t rounds);

    // The record: refused, with a warning naming the file and the problem,
    // when it is cut, of a newer version, or its element count is not the
    // square of its size.
    bool Load(File &file);
    // Rounds every height to hundredths in place first.
    bool Save(File &file);

private:
    // The four grid positions and weights of a bilinear read.
    struct Bilinear
    {
        uint32_t i00, i10, i01, i11;
        float fa, fb;
    };
    Bilinear ComputeBilinear(float u, float v) const;
    bool IsInside(uint8_t a, uint8_t b) const { return a < iSize && b < iSize; }
    uint32_t IndexOf(uint32_t a, uint32_t b) const { return a + uint32_t(iSize) * b; }
    bool IsBorder(uint32_t a, uint32_t b) const
    {
        return a == 0 || b == 0 || a + 1 == iSize || b + 1 == iSize;
    }
    static Vector3 DecodeNormal(Element const &e);
    static void EncodeNormal(Element &e, Vector3 const &n);
    Vector3 ComputeNormalAt(uint32_t a, uint32_t b) const;
    float RoundHeightsForSave(float &maximum);

    uint8_t iSize = 0;
    uint8_t iUnitSize = 1;
    uint8_t iFlags = 0;
    uint8_t iSpare = 0;
    Array<Element> aElements;
    Array<Vector2> aRelaxedUVs;
};

} // namespace Tovarin::EngineCore
