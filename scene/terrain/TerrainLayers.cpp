/*
 * Edits the material and vegetation layers of a terrain and keeps them in step with its chunks.
 * The link is stored on both sides: a layer lists its affected chunks with a mask for each, and a
 * chunk has a table of entries keyed by layer index. Adding or removing an influence therefore
 * updates both. Since the key is the layer's position in its array, removing a layer also
 * renumbers the entries of the layers behind it. The templates at the top do this for both kinds
 * of layer, told by a member pointer which chunk table to use; the remaining setters check the
 * index and store a value.
 */
#include "graphics/resources/GFXTexture.h"
#include "object/ObjectModel.h"
#include "scene/terrain/Terrain.h"

namespace Tovarin::EngineCore {

namespace {

// Adds the chunk to a layer's affected chunks, with an empty mask, unless
// it is there.
void TerrainAddAffectedChunk(Array<uint32_t> &chunks, IntegerHashTable<TerrainMaskMap> &masks, uint32_t chunk)
{
    // The mask is created only when the chunk is new to the list, so adding a chunk twice keeps
    // what was painted on it. A new mask has size 0 and counts as full influence until it is given
    // a size.
    if (chunks.AddIfNotPresent(chunk))
        masks.AddEmpty(chunk);
}

// List and mask go together, so the painted values are lost: adding the chunk again later starts
// from an empty mask.
void TerrainRemoveAffectedChunk(Array<uint32_t> &chunks, IntegerHashTable<TerrainMaskMap> &masks,
                                uint32_t chunk)
{
    chunks.Remove(chunk);
    masks.Remove(chunk);
}

// Writes `index` only on success; on failure the caller's variable keeps its old value. The chunk
// tables are left alone, since a new layer influences no chunk until one is added to it.
template <class Layer> bool TerrainAppendLayer(Array<Layer> &layers, uint32_t &index)
{
    uint32_t const i = layers.AddEmpty(1, true);
    if (i == Array<Layer>::kInvalidIndex)
        return false;
    index = i;
    return true;
}

// Destroys layer l and moves every later layer down by one, the chunks'
// entries (keyed by layer index in `table`) following with their content.
template <class Layer, class Info>
void TerrainRemoveLayer(Array<Layer> &layers, uint32_t l, Array<TerrainChunk> &chunks,
                        IntegerHashTable<Info> TerrainChunk::*table)
{
    if (l >= layers.GetCount())
        return;
    // Only the chunks the layer lists are searched for its entry, which works as long as list and
    // table are changed together. Listed chunks beyond the end of the chunk array are skipped.
    Array<uint32_t> const &affected = layers[l].aAffectedChunks;
    for (uint32_t i = 0; i < affected.GetCount(); ++i)
        if (affected[i] < chunks.GetCount())
            (chunks[affected[i]].*table).Remove(l);
    // Ascending order matters: key j - 1 must be free before entry j moves there. With four layers
    // and l = 1, the entries of layer 1 are gone already, so those of layer 2 move to key 1, which
    // frees key 2 for those of layer 3.
    for (uint32_t j = l + 1; j < layers.GetCount(); ++j) {
        Array<uint32_t> const &later = layers[j].aAffectedChunks;
        for (uint32_t i = 0; i < later.GetCount(); ++i) {
            if (later[i] >= chunks.GetCount())
                continue;
            IntegerHashTable<Info> &infos = chunks[later[i]].*table;
            Info const *entry = infos.Get(j);
            if (entry == nullptr)
                continue;
            // Copied by value, because `entry` points into the table and must not be used once
            // Remove has taken that entry out.
            Info const moved = *entry;
            infos.Remove(j);
            infos.Add(j - 1, moved);
        }
    }
    // Comes last: the loops above read the affected lists out of the layers themselves and count
    // in the old numbering, both of which end with this call.
    layers.RemoveAt(l, 1);
}

// The chunk gets an empty entry for layer l, and the layer the chunk;
// false when the chunk is out of range or has the layer already.
template <class Layer, class Info>
bool TerrainAddInfluence(Array<Layer> &layers, uint32_t l, Array<TerrainChunk> &chunks, uint32_t chunk,
                         IntegerHashTable<Info> TerrainChunk::*table)
{
    // The order of the tests is needed: both indices are checked before they are used, and
    // AddEmpty, the only test that changes anything, runs last. A refused call thus leaves chunk
    // and layer as they were.
    if (chunk >= chunks.GetCount() || l >= layers.GetCount() || !(chunks[chunk].*table).AddEmpty(l))
        return false;
    TerrainAddAffectedChunk(layers[l].aAffectedChunks, layers[l].hMaskMaps, chunk);
    return true;
}

// Undoes TerrainAddInfluence on both sides. An invalid layer index ends the call, while an invalid
// chunk index only skips the chunk's table: the number is still taken out of the layer's list and
// masks.
template <class Layer, class Info>
void TerrainRemoveInfluence(Array<Layer> &layers, uint32_t l, Array<TerrainChunk> &chunks, uint32_t chunk,
                            IntegerHashTable<Info> TerrainChunk::*table)
{
    if (l >= layers.GetCount())
        return;
    if (chunk < chunks.GetCount())
        (chunks[chunk].*table).Remove(l);
    TerrainRemoveAffectedChunk(layers[l].aAffectedChunks, layers[l].hMaskMaps, chunk);
}

// Serves material and vegetation layers alike, as both use the same member names. The values are
// stored as given, without ordering min and max or limiting the softness.
template <class Layer>
void TerrainSetSlopeRange(Layer &layer, float min, float max, float minSoft, float maxSoft)
{
    layer.fSlopeMin = min;
    layer.fSlopeMax = max;
    layer.fSlopeMinSoftness = minSoft;
    layer.fSlopeMaxSoftness = maxSoft;
}

template <class Layer>
void TerrainSetHeightRange(Layer &layer, float min, float max, float minSoft, float maxSoft)
{
    layer.fHeightMin = min;
    layer.fHeightMax = max;
    layer.fHeightMinSoftness = minSoft;
    layer.fHeightMaxSoftness = maxSoft;
}

} // namespace

// ---------------------------------------------------------------------------
// Material layers

bool Terrain::AddMaterialLayer(uint32_t &index) { return TerrainAppendLayer(aMaterialLayers, index); }

void Terrain::RemoveMaterialLayerAt(uint32_t layer)
{
    // The member pointer must belong to the same kind of layer as the array. Material and
    // vegetation layers are numbered separately, so index 2 means a different layer in each table.
    TerrainRemoveLayer(aMaterialLayers, layer, aChunks, &TerrainChunk::hMaterialInfos);
}

// Removes from the end, so that no layer ever lies behind the removed one and no chunk entry has
// to be renumbered. Going through RemoveMaterialLayerAt also clears the entries out of the chunks.
void Terrain::RemoveAllMaterialLayers()
{
    while (!aMaterialLayers.IsEmpty())
        RemoveMaterialLayerAt(aMaterialLayers.GetCount() - 1);
}

void Terrain::SwapMaterialLayers(uint32_t l1, uint32_t l2)
{
    if (l1 < aMaterialLayers.GetCount() && l2 < aMaterialLayers.GetCount())
        aMaterialLayers.Swap(l1, l2);
}

// Defines one setter per use. `body` is an expression that sees the parameter as `value` and the
// checked layer as `layer`; an index out of range makes the call do nothing. A comma in `body`
// outside parentheses would be read as a further macro argument.
#define TERRAIN_MATERIAL_LAYER_SETTER(call, type, body)                                                      \
    void Terrain::call(uint32_t l, type value)                                                               \
    {                                                                                                        \
        if (l >= aMaterialLayers.GetCount())                                                                 \
            return;                                                                                          \
        TerrainMaterialLayer &layer = aMaterialLayers[l];                                                    \
        body;                                                                                                \
    }

// Among these, the enabled setter works in reverse, because the stored bit means disabled: with
// flags 0x06, passing true clears 0x02 and leaves 0x04, and passing false sets it again. The other
// two flag setters set their bit on true. Each of the three leaves the remaining bits alone.
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerNameAt, String const &, layer.sName = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerOperatorAt, Operator, layer.iOperator = uint8_t(value))
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerColorAt, GFXColor, layer.oColor = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerAlbedoMapNameAt, String const &, layer.sAlbedoMapName = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerNormalMapNameAt, String const &, layer.sNormalMapName = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerUVScaleAt, Vector2 const &, layer.vUVScale = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerUVOffsetAt, Vector2 const &, layer.vUVOffset = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerRelaxingIterationsAt, uint16_t,
                              layer.iRelaxingIterations = value)
TERRAIN_MATERIAL_LAYER_SETTER(SetMaterialLayerSoftnessAt, float, layer.fSoftness = value)
TERRAIN_MATERIAL_LAYER_SETTER(
    SetMaterialLayerUseTerrainUVSpaceAt, bool,
    layer.iFlags = value ? uint8_t(layer.iFlags | TerrainMaterialLayer::kFlagUseTerrainUVSpace)
                         : uint8_t(layer.iFlags & ~TerrainMaterialLayer::kFlagUseTerrainUVSpace))
TERRAIN_MATERIAL_LAYER_SETTER(
    SetMaterialLayerDisappearUnderRoadsAt, bool,
    layer.iFlags = value ? uint8_t(layer.iFlags | TerrainMaterialLayer::kFlagDisappearUnderRoads)
                         : uint8_t(layer.iFlags & ~TerrainMaterialLayer::kFlagDisappearUnderRoads))
TERRAIN_MATERIAL_LAYER_SETTER(
    SetMaterialLayerEnabledAt, bool,
    layer.iFlags = value ? uint8_t(layer.iFlags & ~TerrainMaterialLayer::kFlagDisabled)
                         : uint8_t(layer.iFlags | TerrainMaterialLayer::kFlagDisabled))

#undef TERRAIN_MATERIAL_LAYER_SETTER

void Terrain::SetMaterialLayerSlopeRangeAt(uint32_t l, float min, float max, float minSoftness,
                                           float maxSoftness)
{
    if (l < aMaterialLayers.GetCount())
        TerrainSetSlopeRange(aMaterialLayers[l], min, max, minSoftness, maxSoftness);
}

void Terrain::SetMaterialLayerHeightRangeAt(uint32_t l, float min, float max, float minSoftness,
                                            float maxSoftness)
{
    if (l < aMaterialLayers.GetCount())
        TerrainSetHeightRange(aMaterialLayers[l], min, max, minSoftness, maxSoftness);
}

// Takes the chunk first and the layer second, while the helper takes the layer first. Both are
// uint32_t, so the compiler would not notice them exchanged.
bool Terrain::AddChunkMaterialLayerInfluence(uint32_t chunk, uint32_t l)
{
    return TerrainAddInfluence(aMaterialLayers, l, aChunks, chunk, &TerrainChunk::hMaterialInfos);
}

void Terrain::RemoveChunkMaterialLayerInfluence(uint32_t chunk, uint32_t l)
{
    TerrainRemoveInfluence(aMaterialLayers, l, aChunks, chunk, &TerrainChunk::hMaterialInfos);
}

// ---------------------------------------------------------------------------
// Vegetation layers

bool Terrain::AddVegetationLayer(uint32_t &index) { return TerrainAppendLayer(aVegetationLayers, index); }

// The entries of later layers are moved by copying them whole, so their anchors follow them to the
// new key.
void Terrain::RemoveVegetationLayerAt(uint32_t layer)
{
    TerrainRemoveLayer(aVegetationLayers, layer, aChunks, &TerrainChunk::hVegetationInfos);
}

// Works from the last layer down, as for materials, which spares moving any entry with its
// anchors.
void Terrain::RemoveAllVegetationLayers()
{
    while (!aVegetationLayers.IsEmpty())
        RemoveVegetationLayerAt(aVegetationLayers.GetCount() - 1);
}

// Exchanges two layers along with what the chunks store for them. Anchors are kept in the chunk
// tables under the layer index, so swapping the array alone would leave each layer with the
// other's anchors. Both indices must be valid, or nothing happens.
void Terrain::SwapVegetationLayers(uint32_t l1, uint32_t l2)
{
    if (l1 >= aVegetationLayers.GetCount() || l2 >= aVegetationLayers.GetCount())
        return;
    // Goes through all chunks instead of the two affected lists; a chunk with neither entry falls
    // through both branches.
    for (uint32_t c = 0; c < aChunks.GetCount(); ++c) {
        IntegerHashTable<TerrainChunk::VegetationInfos> &infos = aChunks[c].hVegetationInfos;
        TerrainChunk::VegetationInfos *a = infos.Get(l1);
        TerrainChunk::VegetationInfos *b = infos.Get(l2);
        if (a != nullptr && b != nullptr) {
            // When the chunk has both entries, only the anchors change places and the other fields
            // stay under their key. If l1 equals l2, `a` and `b` are the same entry and it gets
            // its own anchors back.
            Array<TerrainChunk::EntityAnchor> const held = a->aAnchors;
            a->aAnchors = b->aAnchors;
            b->aAnchors = held;
        } else if (a != nullptr || b != nullptr) {
            // The entry moves to the other key with its anchors; its camera
            // position starts over.
            uint32_t const from = a != nullptr ? l1 : l2;
            uint32_t const to = a != nullptr ? l2 : l1;
            // The anchors are copied out before AddEmpty, so nothing depends on `a` or `b` staying
            // valid while the table takes a new entry. The old entry is removed only once the new
            // one holds the anchors; if AddEmpty fails, it stays where it was.
            Array<TerrainChunk::EntityAnchor> const anchors = (a != nullptr ? a : b)->aAnchors;
            if (infos.AddEmpty(to)) {
                infos.Get(to)->aAnchors = anchors;
                infos.Remove(from);
            }
        }
    }
    if (l1 != l2)
        aVegetationLayers.Swap(l1, l2);
    // Both lists of visible anchors are emptied, even when l1 equals l2, so neither layer goes on
    // with a list gathered before the swap.
    aVegetationLayers[l1].aVisibleAnchors.RemoveAll(true, true);
    aVegetationLayers[l2].aVisibleAnchors.RemoveAll(true, true);
}

// `l` must be a valid layer index, as it is used directly. `flag` is a bit mask, not a bit number;
// the casts bring the int result of the bit operations back to uint8_t.
void Terrain::SetVegetationFlag(uint32_t l, uint8_t flag, bool on)
{
    uint8_t &flags = aVegetationLayers[l].iFlags;
    flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag);
}

// The layer owns one counted reference to its model. Null is accepted and just gives up the
// current one. Setting the model already held returns early; otherwise the release could destroy
// it before AddRef is reached.
void Terrain::SetVegetationLayerMeshModelAt(uint32_t l, ObjectModel *model)
{
    if (l >= aVegetationLayers.GetCount() || aVegetationLayers[l].pMeshModel == model)
        return;
    ObjectModel *&held = aVegetationLayers[l].pMeshModel;
    if (held != nullptr)
        held->Release();
    held = model;
    if (held != nullptr)
        held->AddRef();
}

void Terrain::SetVegetationLayerGrassTextureAt(uint32_t l, GFXTexture *texture)
{
    if (l >= aVegetationLayers.GetCount() || aVegetationLayers[l].pGrassTexture == texture)
        return;
    // A reference to the layer's own pointer, so the assignment below changes the layer itself. As
    // with the model, the old texture is released and the new one then gets a reference of its
    // own.
    GFXTexture *&held = aVegetationLayers[l].pGrassTexture;
    if (held != nullptr)
        held->Release();
    held = texture;
    if (held != nullptr)
        held->AddRef();
}

#define TERRAIN_VEGETATION_LAYER_SETTER(call, type, member)                                                  \
    void Terrain::call(uint32_t l, type value)                                                               \
    {                                                                                                        \
        if (l < aVegetationLayers.GetCount())                                                                \
            aVegetationLayers[l].member = value;                                                             \
    }

// Changing the type stores the number only: model and grass texture both stay held, whichever of
// them the new type uses.
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerTypeAt, uint8_t, iType)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassAlphaRefAt, float, fAlphaRef)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassSlopeInfluenceAt, float, fSlopeInfluence)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassWindAmplitudeAt, float, fWindAmplitude)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassWindSpeedAt, float, fWindSpeed)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassAlbedoMapMixAt, float, fAlbedoMapMix)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassLightMapMixAt, float, fLightMapMix)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerScaleRandomFactorAt, float, fScaleRandomFactor)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassViewDistanceAt, float, fViewDistance)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassDensityAt, float, fDensity)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassTextureFilteringModeAt, uint8_t,
                                iGrassTextureFilteringMode)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassColorAt, GFXColor, oGrassColor)
TERRAIN_VEGETATION_LAYER_SETTER(SetVegetationLayerGrassSizeAt, Vector2 const &, vGrassSize)

#undef TERRAIN_VEGETATION_LAYER_SETTER

void Terrain::SetVegetationLayerGrassSlopeRangeAt(uint32_t l, float min, float max, float minSoftness,
                                                  float maxSoftness)
{
    // Checked here because the shared helper receives the layer itself and no index.
    if (l < aVegetationLayers.GetCount())
        TerrainSetSlopeRange(aVegetationLayers[l], min, max, minSoftness, maxSoftness);
}

void Terrain::SetVegetationLayerGrassHeightRangeAt(uint32_t l, float min, float max, float minSoftness,
                                                   float maxSoftness)
{
    if (l < aVegetationLayers.GetCount())
        TerrainSetHeightRange(aVegetationLayers[l], min, max, minSoftness, maxSoftness);
}

bool Terrain::AddChunkVegetationLayerInfluence(uint32_t chunk, uint32_t l)
{
    // The entry made here is the one SwapVegetationLayers and RemoveVegetationLayerAt later move
    // between keys.
    return TerrainAddInfluence(aVegetationLayers, l, aChunks, chunk, &TerrainChunk::hVegetationInfos);
}

void Terrain::RemoveChunkVegetationLayerInfluence(uint32_t chunk, uint32_t l)
{
    TerrainRemoveInfluence(aVegetationLayers, l, aChunks, chunk, &TerrainChunk::hVegetationInfos);
}

} // namespace Tovarin::EngineCore
