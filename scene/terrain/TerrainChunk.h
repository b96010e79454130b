#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/GFXColor.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "foundation/Vector3.h"
#include "scene/terrain/TerrainGeometryMap.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXMesh;
class Object;

// One square piece of a terrain: its box, its scene object (position, mesh
// and collision), its height field, the names of its baked maps, and per
// vegetation layer that grows on it the anchors of the instances.
class TerrainChunk
{
public:
    static constexpr uint32_t kFlagGeometryModified = 0x02;
    static constexpr uint32_t kFlagAlbedoMapModified = 0x04;
    static constexpr uint32_t kFlagNormalMapModified = 0x08;
    static constexpr uint32_t kFlagLightMapModified = 0x10;

    // One vegetation instance, placed relative to the chunk object. The
    // basis bytes are the axes times 127; the colour's alpha is the scale
    // times 255.
    struct EntityAnchor
    {
        Vector3 vPosition{0.0f, 0.0f, 0.0f};
        int8_t aRight[3] = {0, 0, 0};
        int8_t aUp[3] = {0, 0, 0};
        int8_t aFront[3] = {0, 0, 0};
        GFXColor oColor;
        // Squared distance from the camera at the last sort.
        float fSortKey = 0.0f;
    };

    struct VegetationInfos
    {
        Vector3 vLastCameraPosition{0.0f, 0.0f, 0.0f};
        Array<EntityAnchor> aAnchors;
    };

    // The set of material layers that influence the chunk is the key set of
    // a table of these.
    struct MaterialInfos
    {
    };

    TerrainChunk() = default;
    ~TerrainChunk();
    // The object reference is counted: chunks are copied with Copy.
    TerrainChunk(TerrainChunk const &) = delete;
    TerrainChunk &operator=(TerrainChunk const &) = delete;

    // Places a mesh instance of the mesh on the chunk object, with a
    // material of its own that casts and receives dynamic shadows.
    void SetMesh(GFXMesh *mesh);
    // Flags, position, box, height field (without relaxed coordinates), map
    // names and anchors; not the sort keys, camera positions or material
    // infos.
    bool Copy(TerrainChunk const &other);
    // The chunk record of the terrain data; `bytesLeft` bounds the stored
    // vegetation counts.
    bool Save(File &file);
    bool Load(File &file, uint8_t v, uint32_t bytesLeft);
    // Re-sorts the anchors of the entry at `slot` of the vegetation infos
    // (a position in the table, not a layer index) when the camera has
    // moved or turned enough since their last sort.
    void UpdateVegetationLayer(Vector3 const &cameraPosition, uint32_t slot);
    // Descending sort key: the farthest anchor first.
    static int VegetationAnchorSortFunc(void const *a, void const *b);

    bool HasGeometryBeenModified() const { return (iFlags & kFlagGeometryModified) != 0; }
    bool HasAlbedoMapBeenModified() const { return (iFlags & kFlagAlbedoMapModified) != 0; }
    bool HasNormalMapBeenModified() const { return (iFlags & kFlagNormalMapModified) != 0; }
    bool HasLightMapBeenModified() const { return (iFlags & kFlagLightMapModified) != 0; }
    void SetGeometryModified(bool on) { SetFlag(kFlagGeometryModified, on); }
    void SetAlbedoMapModified(bool on) { SetFlag(kFlagAlbedoMapModified, on); }
    void SetNormalMapModified(bool on) { SetFlag(kFlagNormalMapModified, on); }
    void SetLightMapModified(bool on) { SetFlag(kFlagLightMapModified, on); }
    void SetAlbedoTextureName(String const &name) { sAlbedoMapName = name; }
    void SetNormalTextureName(String const &name) { sNormalMapName = name; }
    void SetLightTextureName(String const &name) { sLightMapName = name; }
    void SetFlag(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }

    uint32_t iFlags = 0;
    Box oBoundingBox;
    Object *pObject = nullptr;
    TerrainGeometryMap oGeometryMap;
    String sAlbedoMapName;
    String sNormalMapName;
    String sLightMapName;
    IntegerHashTable<VegetationInfos> hVegetationInfos;
    IntegerHashTable<MaterialInfos> hMaterialInfos;
};

} // namespace Tovarin::EngineCore
