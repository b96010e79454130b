#pragma once

#include "foundation/Array.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

// A small square grid of 8-bit weights painted over one terrain chunk,
// 255 meaning full influence. Value (x, y) lies at x + size * y; a map of
// size 0 holds nothing and means full influence everywhere.
class TerrainMaskMap
{
public:
    TerrainMaskMap() = default;
    TerrainMaskMap(TerrainMaskMap const &other) { *this = other; }
    TerrainMaskMap &operator=(TerrainMaskMap const &other);

    // Any other size than the current one clears every value to 0; false
    // when storage cannot grow.
    bool SetSize(uint8_t n);
    uint8_t GetSize() const { return iSize; }
    bool IsEmpty() const { return iSize == 0; }
    // Positions outside the grid read as full influence and are not set.
    uint8_t GetValue(uint8_t x, uint8_t y) const;
    void SetValue(uint8_t x, uint8_t y, uint8_t value);
    void Clear(uint8_t value);
    // The weight at (u, v) in [0, 1]^2 across the chunk, in [0, 1].
    float GetInterpolatedValue(float u, float v) const;
    bool Copy(TerrainMaskMap const &other);
    // Size, then size x size values. A map of only 255 (no effect) or
    // without values is written, and left, empty.
    bool Save(File &file);
    bool Load(File &file);

private:
    uint8_t iSize = 0;
    uint8_t iSpare = 0;
    Array<uint8_t> aValues;
};

} // namespace Tovarin::EngineCore
