#pragma once

#include "foundation/Array.h"
#include "foundation/Curve3.h"
#include "foundation/GFXColor.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

class Resource;

// A named set of roads of a terrain, each road a curve through control
// points with an inner and an outer width.
class TerrainRoadLayer
{
public:
    static constexpr uint8_t kFlagDisabled = 0x02;

    TerrainRoadLayer();
    ~TerrainRoadLayer();
    // The two map references are counted: layers are not copied whole.
    TerrainRoadLayer(TerrainRoadLayer const &) = delete;
    TerrainRoadLayer &operator=(TerrainRoadLayer const &) = delete;

    // Every setting, the curves and the affected chunks; not the two maps.
    bool Copy(TerrainRoadLayer const &other);
    // The layer's record in the terrain data, read by the data's version.
    bool Save(File &file);
    bool Load(File &file, uint8_t v);

    uint8_t iKind = 0;
    uint8_t iFlags = 0;
    String sFirstMapName;
    String sSecondMapName;
    Resource *pFirstMap = nullptr;
    Resource *pSecondMap = nullptr;
    GFXColor oColor;
    float fParameter = 0.0f;
    float fInnerWidth = 2.0f;
    float fOuterWidth = 8.0f;
    Array<Curve3> aCurves;
    Array<uint32_t> aAffectedChunks;
    String sName;
};

} // namespace Tovarin::EngineCore
