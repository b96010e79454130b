/*
 * Holds a width by height grid of floats in one flat array and reads and writes it as a resource
 * file. Access by position goes through ValueIndex, which checks both the size and the number of
 * values held, because Load takes the two from the file independently. A position it rejects reads
 * as 0 and is not written. GetInterpolatedValue samples through GetValue, so the same check covers
 * it.
 */
#include "scene/TerrainHeightMap.h"

#include "files/File.h"
#include "foundation/LogCategory.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tovarin::EngineCore {

// A copy is a separate resource: it takes the grid but not the name, flags or
// references of the original, which a factory registration belongs to.
TerrainHeightMap::TerrainHeightMap(TerrainHeightMap const &other)
    : Base(), iWidth(other.iWidth), iHeight(other.iHeight), iUnitSize(other.iUnitSize),
      iExtraByte1(other.iExtraByte1), iExtraByte2(other.iExtraByte2), aValues(other.aValues)
{
    SetFlag(kFlagCanBeSaved, true);
}

// The name, flags and references of this map stay as they are; the grid with its size, unit size
// and extra bytes is replaced.
TerrainHeightMap &TerrainHeightMap::operator=(TerrainHeightMap const &other)
{
    if (this != &other) {
        iWidth = other.iWidth;
        iHeight = other.iHeight;
        iUnitSize = other.iUnitSize;
        iExtraByte1 = other.iExtraByte1;
        iExtraByte2 = other.iExtraByte2;
        aValues = other.aValues;
    }
    return *this;
}

bool TerrainHeightMap::Create(TerrainHeightMap **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate height map.");
        return false;
    }
    return true;
}

bool TerrainHeightMap::SetSize(uint16_t width, uint16_t height)
{
    if (width == iWidth && height == iHeight)
        return true;
    // Widened before multiplying: 65535 * 65535 is 4294836225, which fits uint32_t but not the int
    // that two uint16_t values are promoted to.
    uint32_t const count = uint32_t(width) * height;
    Array<float> values;
    if (count > 0 && values.AddEmpty(count, false) == Array<float>::kInvalidIndex)
        return false;
    aValues = values;
    iWidth = width;
    iHeight = height;
    return true;
}

uint32_t TerrainHeightMap::ValueIndex(uint32_t x, uint32_t y) const
{
    // x needs its own test: with width 4, (4, 0) would give index 4, which is the first value of
    // the next row.
    if (x >= iWidth || y >= iHeight)
        return Array<float>::kInvalidIndex;
    uint32_t const index = x + uint32_t(iWidth) * y;
    return index < aValues.GetCount() ? index : Array<float>::kInvalidIndex;
}

void TerrainHeightMap::SetValue(uint16_t x, uint16_t y, float value)
{
    uint32_t const index = ValueIndex(x, y);
    if (index != Array<float>::kInvalidIndex)
        aValues[index] = value;
}

float TerrainHeightMap::GetValue(uint16_t x, uint16_t y) const
{
    uint32_t const index = ValueIndex(x, y);
    return index != Array<float>::kInvalidIndex ? aValues[index] : 0.0f;
}

void TerrainHeightMap::Clear(float value)
{
    if (IsEmpty())
        return;
    for (uint32_t i = 0; i < aValues.GetCount(); ++i)
        aValues[i] = value;
}

float TerrainHeightMap::GetInterpolatedValue(float u, float v) const
{
    // IsEmpty needs both sides to be 0, so each side is tested as well; without that, 0 - 1u below
    // would wrap around.
    if (IsEmpty() || iWidth == 0 || iHeight == 0)
        return 1.0f;
    // Below 0 the grid index is held at the first value.
    float const x = std::max(0.0f, float(iWidth) * u);
    float const y = std::max(0.0f, float(iHeight) * v);
    // The scale is the width, not the width minus one. With width 4, u = 0.3 gives x = 1.2, so
    // columns 1 and 2 are mixed at 0.8 and 0.2. From u = 0.75 on, both column indices are 3 and
    // the last column counts alone.
    uint32_t const i0 = std::min(uint32_t(std::floor(x)), iWidth - 1u);
    uint32_t const j0 = std::min(uint32_t(std::floor(y)), iHeight - 1u);
    uint32_t const i1 = std::min(i0 + 1, iWidth - 1u);
    uint32_t const j1 = std::min(j0 + 1, iHeight - 1u);
    float const fx = i0 == i1 ? 1.0f : x - float(i0);
    float const fy = j0 == j1 ? 1.0f : y - float(j0);
    auto value = [this](uint32_t i, uint32_t j) { return GetValue(uint16_t(i), uint16_t(j)); };
    return fy * (fx * value(i1, j1) + (1.0f - fx) * value(i0, j1)) +
           (1.0f - fy) * (fx * value(i1, j0) + (1.0f - fx) * value(i0, j0));
}

void TerrainHeightMap::FindValueRange(float &min, float &max) const
{
    min = std::numeric_limits<float>::max();
    max = std::numeric_limits<float>::lowest();
    for (uint32_t i = 0; i < aValues.GetCount(); ++i) {
        min = std::min(min, aValues[i]);
        max = std::max(max, aValues[i]);
    }
}

bool TerrainHeightMap::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kVersion))
        return false;
    uint32_t count = 0;
    file >> iWidth >> iHeight >> iUnitSize >> iExtraByte1 >> iExtraByte2 >> count;
    // The count is taken as the file gives it, but never beyond the bytes the
    // file holds: a damaged count must not allocate gigabytes.
    uint32_t const bytesLeft = file.GetLength() > file.GetOffset() ? file.GetLength() - file.GetOffset() : 0;
    // Dividing the bytes left avoids a product that could overflow: 100 bytes allow at most 25
    // four-byte values.
    if (file.HasError() || count > bytesLeft / sizeof(float)) {
        file.MarkReadError("height map value count past the end of the file");
        file.Close();
        return false;
    }
    if (count > 0) {
        uint32_t const first = aValues.AddEmpty(count, false);
        if (first == Array<float>::kInvalidIndex) {
            file.Close();
            return false;
        }
        file.ReadBuffer(&aValues[first], sizeof(float), count);
    }
    bool const ok = !file.HasError();
    file.Close();
    return ok;
}

bool TerrainHeightMap::Reload()
{
    // Load appends the values it reads, so the old ones must go first or the grid would still show
    // them.
    aValues.RemoveAll();
    return Load();
}

bool TerrainHeightMap::Save(String const &path)
{
    StartSave(false);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        FinishSave(false, false);
        return false;
    }
    // The count written is the number of values held, not width times height, so that Load reads
    // back exactly what follows.
    uint32_t const count = aValues.GetCount();
    file << iWidth << iHeight << iUnitSize << iExtraByte1 << iExtraByte2 << count;
    if (count > 0)
        file.WriteBuffer(&aValues[0], sizeof(float), count);
    return FinishSave(file.Close(), false);
}

} // namespace Tovarin::EngineCore
