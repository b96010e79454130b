#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "scene/terrain/TerrainMaskMap.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

class Resource;

// One ground material of a terrain: its textures, tint and tiling, and where
// it applies (height and slope ranges with soft edges, an operator, a mask
// per affected chunk). The chunks' baked maps hold the layers together; the
// terrain only keeps and hands out these settings.
class TerrainMaterialLayer
{
public:
    static constexpr uint8_t kFlagDisabled = 0x02;
    static constexpr uint8_t kFlagUseTerrainUVSpace = 0x04;
    static constexpr uint8_t kFlagDisappearUnderRoads = 0x08;

    TerrainMaterialLayer();
    ~TerrainMaterialLayer();
    // The two texture references are counted: layers are not copied whole.
    TerrainMaterialLayer(TerrainMaterialLayer const &) = delete;
    TerrainMaterialLayer &operator=(TerrainMaterialLayer const &) = delete;

    // Every setting, the affected chunks and their masks; not the textures.
    bool Copy(TerrainMaterialLayer const &other);
    // The layer's record in the terrain data, read by the data's version.
    bool Save(File &file);
    bool Load(File &file, uint8_t v);

    uint8_t iKind = 0;
    uint8_t iFlags = 0;
    uint8_t iOperator = 0;
    String sAlbedoMapName;
    String sNormalMapName;
    Resource *pAlbedoTexture = nullptr;
    Resource *pNormalTexture = nullptr;
    GFXColor oColor;
    Vector2 vUVOffset{0.0f, 0.0f};
    Vector2 vUVScale{1.0f, 1.0f};
    float fSoftness = 0.0f;
    float fHeightMin = -10000.0f;
    float fHeightMax = 10000.0f;
    float fHeightMinSoftness = 0.0f;
    float fHeightMaxSoftness = 0.0f;
    float fSlopeMin = 0.0f;
    float fSlopeMax = 1.0f;
    float fSlopeMinSoftness = 0.0f;
    float fSlopeMaxSoftness = 0.0f;
    uint16_t iRelaxingIterations = 0;
    Array<uint32_t> aAffectedChunks;
    IntegerHashTable<TerrainMaskMap> hMaskMaps;
    String sName;
};

// Replaces `chunks` and `masks` by the other layer's lists, copying the mask
// of each affected chunk that has one.
void TerrainCopyAffectedChunks(Array<uint32_t> &chunks, IntegerHashTable<TerrainMaskMap> &masks,
                               Array<uint32_t> const &otherChunks,
                               IntegerHashTable<TerrainMaskMap> const &otherMasks);

} // namespace Tovarin::EngineCore
