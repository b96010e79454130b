/*
 * Gives the terrain's layers their life cycle: starting colours, duplication of one layer's
 * settings into another, and release of the counted references a layer holds. Each Copy returns at
 * once when given itself, then assigns the settings one by one. Material and vegetation layers
 * pass their chunk lists to TerrainCopyAffectedChunks, which rebuilds the masks along with the
 * list. Only the vegetation layer shares a resource with its source, so only there does copying
 * change reference counts.
 */
#include "files/Resource.h"
#include "graphics/resources/GFXTexture.h"
#include "object/ObjectModel.h"
#include "scene/terrain/TerrainMaterialLayer.h"
#include "scene/terrain/TerrainRoadLayer.h"
#include "scene/terrain/TerrainVegetationLayer.h"

namespace Tovarin::EngineCore {

namespace {

// Takes the pointer by reference so that the member itself becomes null: a second call on it then
// does nothing instead of releasing the same reference twice.
template <class T> void TerrainLayerRelease(T *&p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

} // namespace

// Source and destination must be different objects: the destination masks are emptied before the
// source masks are read, so copying a layer onto itself would lose them. The Copy methods return
// early for that reason.
void TerrainCopyAffectedChunks(Array<uint32_t> &chunks, IntegerHashTable<TerrainMaskMap> &masks,
                               Array<uint32_t> const &otherChunks,
                               IntegerHashTable<TerrainMaskMap> const &otherMasks)
{
    chunks.Copy(otherChunks);
    masks.RemoveAll(true);
    for (uint32_t i = 0; i < chunks.GetCount(); ++i) {
        // A listed chunk gets a mask even where the source has none. That mask stays at size 0,
        // which reads as full influence. Source masks of chunks that are not in the list are not
        // brought over.
        masks.AddEmpty(chunks[i]);
        TerrainMaskMap const *from = otherMasks.Get(chunks[i]);
        TerrainMaskMap *to = masks.Get(chunks[i]);
        if (from != nullptr && to != nullptr)
            to->Copy(*from);
    }
}

// ---------------------------------------------------------------------------

TerrainMaterialLayer::TerrainMaterialLayer() { oColor.SetR8G8B8A8(0xFFFFFFFF); }

TerrainMaterialLayer::~TerrainMaterialLayer()
{
    TerrainLayerRelease(pAlbedoTexture);
    TerrainLayerRelease(pNormalTexture);
}

// The map names are copied but pAlbedoTexture and pNormalTexture stay as they are, so this layer
// keeps, and later releases, its own references.
bool TerrainMaterialLayer::Copy(TerrainMaterialLayer const &other)
{
    if (&other == this)
        return true;
    iKind = other.iKind;
    iFlags = other.iFlags;
    iOperator = other.iOperator;
    sAlbedoMapName = other.sAlbedoMapName;
    sNormalMapName = other.sNormalMapName;
    oColor = other.oColor;
    vUVOffset = other.vUVOffset;
    vUVScale = other.vUVScale;
    fSoftness = other.fSoftness;
    fHeightMin = other.fHeightMin;
    fHeightMax = other.fHeightMax;
    fHeightMinSoftness = other.fHeightMinSoftness;
    fHeightMaxSoftness = other.fHeightMaxSoftness;
    fSlopeMin = other.fSlopeMin;
    fSlopeMax = other.fSlopeMax;
    fSlopeMinSoftness = other.fSlopeMinSoftness;
    fSlopeMaxSoftness = other.fSlopeMaxSoftness;
    iRelaxingIterations = other.iRelaxingIterations;
    sName = other.sName;
    TerrainCopyAffectedChunks(aAffectedChunks, hMaskMaps, other.aAffectedChunks, other.hMaskMaps);
    return true;
}

// ---------------------------------------------------------------------------

TerrainVegetationLayer::TerrainVegetationLayer() { oGrassColor.SetR8G8B8A8(0x808080FF); }

TerrainVegetationLayer::~TerrainVegetationLayer()
{
    TerrainLayerRelease(pGrassTexture);
    TerrainLayerRelease(pMeshModel);
}

bool TerrainVegetationLayer::Copy(TerrainVegetationLayer const &other)
{
    if (&other == this)
        return true;
    // Has to be assigned before the resource choice further down, which tests the copied type and
    // not the one this layer had.
    iType = other.iType;
    iFlags = other.iFlags;
    oGrassColor = other.oGrassColor;
    vGrassSize = other.vGrassSize;
    fScaleRandomFactor = other.fScaleRandomFactor;
    fViewDistance = other.fViewDistance;
    fAlphaRef = other.fAlphaRef;
    fDensity = other.fDensity;
    fSlopeMin = other.fSlopeMin;
    fSlopeMax = other.fSlopeMax;
    fSlopeMinSoftness = other.fSlopeMinSoftness;
    fSlopeMaxSoftness = other.fSlopeMaxSoftness;
    fHeightMin = other.fHeightMin;
    fHeightMax = other.fHeightMax;
    fHeightMinSoftness = other.fHeightMinSoftness;
    fHeightMaxSoftness = other.fHeightMaxSoftness;
    fSlopeInfluence = other.fSlopeInfluence;
    fWindAmplitude = other.fWindAmplitude;
    fWindSpeed = other.fWindSpeed;
    fAlbedoMapMix = other.fAlbedoMapMix;
    fLightMapMix = other.fLightMapMix;
    sName = other.sName;
    // A layer holds one reference of each kind at most: whatever this one
    // held is let go before the other's is taken.
    if (iType == kTypeGrass && other.pGrassTexture != pGrassTexture) {
        // The two pointers differ here, so the release concerns another texture than the one being
        // taken. A null source leaves this layer without a texture.
        TerrainLayerRelease(pGrassTexture);
        pGrassTexture = other.pGrassTexture;
        if (pGrassTexture != nullptr)
            pGrassTexture->AddRef();
    } else if (iType == kTypeMesh && other.pMeshModel != pMeshModel) {
        // Same exchange for the model. Only the resource matching the type is replaced: a grass
        // texture held from before stays with this layer until its destructor releases it.
        TerrainLayerRelease(pMeshModel);
        pMeshModel = other.pMeshModel;
        if (pMeshModel != nullptr)
            pMeshModel->AddRef();
    }
    TerrainCopyAffectedChunks(aAffectedChunks, hMaskMaps, other.aAffectedChunks, other.hMaskMaps);
    return true;
}

// ---------------------------------------------------------------------------

TerrainRoadLayer::TerrainRoadLayer() { oColor.SetR8G8B8A8(0xFFFFFFFF); }

TerrainRoadLayer::~TerrainRoadLayer()
{
    TerrainLayerRelease(pFirstMap);
    TerrainLayerRelease(pSecondMap);
}

bool TerrainRoadLayer::Copy(TerrainRoadLayer const &other)
{
    if (&other == this)
        return true;
    iKind = other.iKind;
    iFlags = other.iFlags;
    sFirstMapName = other.sFirstMapName;
    sSecondMapName = other.sSecondMapName;
    oColor = other.oColor;
    fParameter = other.fParameter;
    fInnerWidth = other.fInnerWidth;
    fOuterWidth = other.fOuterWidth;
    aCurves.Copy(other.aCurves);
    // A road layer has no masks, so its chunk list is copied directly, without
    // TerrainCopyAffectedChunks.
    aAffectedChunks.Copy(other.aAffectedChunks);
    sName = other.sName;
    return true;
}

} // namespace Tovarin::EngineCore
