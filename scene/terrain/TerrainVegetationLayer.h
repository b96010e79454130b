#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXEntityAnchor.h"
#include "scene/terrain/TerrainMaskMap.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

class GFXTexture;
class ObjectModel;

// One kind of vegetation of a terrain: textured grass quads or instances of
// an object model, with their look and placement rules. The instances are
// the anchors kept by the chunks; each frame the terrain collects the
// visible ones into this layer's draw records.
class TerrainVegetationLayer
{
public:
    enum Type : uint8_t
    {
        kTypeGrass = 0,
        kTypeMesh = 1
    };
    static constexpr uint8_t kFlagDisabled = 0x02;
    static constexpr uint8_t kFlagReflectable = 0x04;
    static constexpr uint8_t kFlagRefractable = 0x08;
    static constexpr uint8_t kFlagGrowOnRoads = 0x10;
    static constexpr uint32_t kDefaultMaxVisibleAnchors = 1000000;

    TerrainVegetationLayer();
    ~TerrainVegetationLayer();
    // The grass texture and the model are counted: layers are not copied
    // whole.
    TerrainVegetationLayer(TerrainVegetationLayer const &) = delete;
    TerrainVegetationLayer &operator=(TerrainVegetationLayer const &) = delete;

    // The settings, a new reference to the other's grass texture (grass
    // layer) or model (mesh layer), the affected chunks and their masks.
    // Not the filtering mode, the visible anchor limit or the anchors.
    bool Copy(TerrainVegetationLayer const &other);
    // The layer's record in the terrain data, read by the data's version.
    bool Save(File &file);
    bool Load(File &file, uint8_t v);
    bool IsReflectable() const { return (iFlags & kFlagReflectable) != 0; }
    bool IsRefractable() const { return (iFlags & kFlagRefractable) != 0; }
    void SetMaxVisibleAnchors(uint32_t n) { iMaxVisibleAnchors = n; }
    uint32_t GetMaxVisibleAnchors() const { return iMaxVisibleAnchors; }

    uint8_t iType = kTypeGrass;
    uint8_t iFlags = 0;
    uint8_t iGrassTextureFilteringMode = 1;
    GFXTexture *pGrassTexture = nullptr;
    ObjectModel *pMeshModel = nullptr;
    GFXColor oGrassColor;
    Vector2 vGrassSize{1.0f, 1.0f};
    float fScaleRandomFactor = 0.7f;
    float fViewDistance = 0.0f;
    float fAlphaRef = 0.0f;
    float fDensity = 0.5f;
    float fSlopeMin = 0.0f;
    float fSlopeMax = 1.0f;
    float fSlopeMinSoftness = 0.0f;
    float fSlopeMaxSoftness = 0.0f;
    float fSlopeInfluence = 1.0f;
    float fWindAmplitude = 0.2f;
    float fWindSpeed = 1.0f;
    Array<uint32_t> aAffectedChunks;
    IntegerHashTable<TerrainMaskMap> hMaskMaps;
    float fAlbedoMapMix = 0.0f;
    float fLightMapMix = 0.0f;
    float fHeightMin = -10000.0f;
    float fHeightMax = 10000.0f;
    float fHeightMinSoftness = 0.0f;
    float fHeightMaxSoftness = 0.0f;
    uint32_t iMaxVisibleAnchors = kDefaultMaxVisibleAnchors;
    Array<GFXEntityAnchor> aVisibleAnchors;
    String sName;
};

} // namespace Tovarin::EngineCore
