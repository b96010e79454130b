/*
 * Stores and samples the grid of weights painted over a terrain chunk. SetSize allocates the grid
 * and keeps the number of values equal to iSize squared, which the bounds tests of the other
 * methods rely on. A map of size 0 is valid and acts as fully painted.
 */
#include "scene/terrain/TerrainMaskMap.h"

#include <algorithm>
#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr float kTerrainMaskMapUnscale = 1.0f / 255.0f;
constexpr uint8_t kTerrainMaskMapFull = 255;

} // namespace

TerrainMaskMap &TerrainMaskMap::operator=(TerrainMaskMap const &other)
{
    if (&other != this) {
        iSize = other.iSize;
        iSpare = other.iSpare;
        aValues.Copy(other.aValues);
    }
    return *this;
}

bool TerrainMaskMap::SetSize(uint8_t n)
{
    // An unchanged size keeps the painted values.
    if (n == iSize)
        return true;
    aValues.RemoveAll(false, true);
    // Widened to 32 bits before multiplying; the largest grid, 255 x 255, has 65025 values.
    uint32_t const count = uint32_t(n) * n;
    if (count > 0 && aValues.AddEmpty(count, false) == Array<uint8_t>::kInvalidIndex) {
        // On failure the map falls back to size 0, so iSize never promises values that are not
        // there.
        aValues.RemoveAll(true, true);
        iSize = 0;
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        aValues[i] = 0;
    iSize = n;
    return true;
}

uint8_t TerrainMaskMap::GetValue(uint8_t x, uint8_t y) const
{
    if (x >= iSize || y >= iSize)
        return kTerrainMaskMapFull;
    return aValues[x + uint32_t(iSize) * y];
}

void TerrainMaskMap::SetValue(uint8_t x, uint8_t y, uint8_t value)
{
    if (x < iSize && y < iSize)
        aValues[x + uint32_t(iSize) * y] = value;
}

void TerrainMaskMap::Clear(uint8_t value)
{
    for (uint32_t i = 0; i < aValues.GetCount(); ++i)
        aValues[i] = value;
}

float TerrainMaskMap::GetInterpolatedValue(float u, float v) const
{
    // Also keeps `last` below from wrapping around, as size - 1 would for an empty grid.
    if (iSize == 0)
        return 1.0f;
    uint32_t const last = uint32_t(iSize) - 1;
    // Positions are clamped to the chunk: outside [0, 1] nothing is painted.
    float const fx = float(iSize) * std::clamp(u, 0.0f, 1.0f);
    float const fy = float(iSize) * std::clamp(v, 0.0f, 1.0f);
    // With size 4, u = 0.375 gives fx = 1.5, so columns 1 and 2 count half each. At u = 1, fx is 4
    // and both columns are limited to 3, the last one.
    uint32_t const x0 = std::min(uint32_t(std::floor(fx)), last);
    uint32_t const y0 = std::min(uint32_t(std::floor(fy)), last);
    uint32_t const x1 = std::min(x0 + 1, last);
    uint32_t const y1 = std::min(y0 + 1, last);
    float const tx = x0 == x1 ? 1.0f : fx - float(x0);
    float const ty = y0 == y1 ? 1.0f : fy - float(y0);
    auto const at = [this](uint32_t x, uint32_t y) { return float(aValues[x + uint32_t(iSize) * y]); };
    return (ty * (tx * at(x1, y1) + (1.0f - tx) * at(x0, y1)) +
            (1.0f - ty) * (tx * at(x1, y0) + (1.0f - tx) * at(x0, y0))) *
           kTerrainMaskMapUnscale;
}

bool TerrainMaskMap::Copy(TerrainMaskMap const &other)
{
    if (&other == this)
        return true;
    if (!SetSize(other.iSize))
        return true;
    for (uint32_t i = 0; i < aValues.GetCount() && i < other.aValues.GetCount(); ++i)
        aValues[i] = other.aValues[i];
    return true;
}

} // namespace Tovarin::EngineCore
