#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A rectangular grid of heights with a unit size, loaded and saved as its own
// resource file. Tools and scripts read terrain heights from it. Value (x, y)
// is stored at x + width * y.
class TerrainHeightMap : public ResourceKind<TerrainHeightMap, Resource::kTypeTerrainHeightMap>
{
    using Base = ResourceKind<TerrainHeightMap, Resource::kTypeTerrainHeightMap>;

public:
    static constexpr char const *kClassName = "TerrainHeightMap";
    static constexpr unsigned char kVersion = 0;

    TerrainHeightMap() { SetFlag(kFlagCanBeSaved, true); }
    TerrainHeightMap(TerrainHeightMap const &other);
    TerrainHeightMap &operator=(TerrainHeightMap const &other);

    // Made only through the resource factory.
    static bool Create(TerrainHeightMap **out);

    // Resizes the grid; the values then hold nothing defined until set or
    // cleared. False when memory runs out, the size then unchanged.
    bool SetSize(uint16_t width, uint16_t height);
    bool SetUnitSize(uint16_t unitSize)
    {
        iUnitSize = unitSize;
        return true;
    }
    uint16_t GetWidth() const { return iWidth; }
    uint16_t GetHeight() const { return iHeight; }
    uint16_t GetUnitSize() const { return iUnitSize; }
    bool IsEmpty() const { return iWidth + iHeight == 0; }

    void SetValue(uint16_t x, uint16_t y, float value);
    float GetValue(uint16_t x, uint16_t y) const;
    void Clear(float value);

    // Bilinear height at (u, v) in [0, 1] across the width and the height;
    // u = 1 lands on the last value exactly. An empty map gives 1.
    float GetInterpolatedValue(float u, float v) const;
    // The smallest and largest values; an empty map leaves the largest float
    // in `min` and the lowest in `max`.
    void FindValueRange(float &min, float &max) const;

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;

private:
    // The index of (x, y) in the values, or the invalid index when it lies
    // outside the grid or the values held (a file may hold fewer values than
    // its size says).
    uint32_t ValueIndex(uint32_t x, uint32_t y) const;

    uint16_t iWidth = 0;
    uint16_t iHeight = 0;
    uint16_t iUnitSize = 1;
    unsigned char iExtraByte1 = 0;
    unsigned char iExtraByte2 = 0;
    Array<float> aValues;
};

} // namespace Tovarin::EngineCore
