// The terrain's data in the scene file: the chunks, the geometry modifiers,
// the material, vegetation and road layers, the chunk tree and the flags,
// under their own version byte.
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectModel.h"
#include "object/ObjectModelFactory.h"
#include "object/ObjectRecord.h"
#include "scene/terrain/Terrain.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

// The smallest stored sizes of a few records, to check stored counts
// against the bytes a section has left.
constexpr uint32_t kTerrainFileAnchorBytes = 12 + 9 + 4;
// A layer index and an anchor count of four bytes each. The anchor size above is 12 bytes of
// position, 9 of directions and 4 of colour; layouts before version 30 store 5 bytes in place of
// the colour, so 25 still holds as a minimum.
constexpr uint32_t kTerrainFileInfoBytes = 8;

// A stored chunk index that names a chunk, for the layers' affected chunks.
bool TerrainFileIsChunk(uint32_t index, uint32_t chunkCount) { return index < chunkCount; }

// The pack prefix on top of the engine's stack, joined to a stored name.
String TerrainFilePackedName(String const &name)
{
    String full = Kernel::GetInstance()->GetPackName();
    full += name;
    return full;
}

} // namespace

// ---- Mask maps ------------------------------------------------------------

bool TerrainMaskMap::Save(File &file)
{
    // A map that changes nothing (all 255) or holds no values is written,
    // and kept, as empty.
    bool full = !aValues.IsEmpty();
    // The scan stops at the first value other than 255. An empty map starts with full = false and
    // is caught by the second half of the test below.
    for (uint32_t i = 0; i < aValues.GetCount() && full; ++i)
        full = aValues[i] == 255;
    if (iSize != 0 && (full || aValues.IsEmpty()))
        SetSize(0);
    // The side length is written first and tells Load how many values follow: 0 for none,
    // otherwise its square.
    file << iSize;
    if (iSize > 0)
        file.WriteBuffer(&aValues[0], 1, aValues.GetCount());
    return true;
}

bool TerrainMaskMap::Load(File &file)
{
    uint8_t n = 0;
    file >> n;
    SetSize(n);
    if (n > 0) {
        uint32_t const left = file.GetLength() > file.GetOffset() ? file.GetLength() - file.GetOffset() : 0;
        // Reads no further than the end of the file. A side of 32 asks for 1024 values; if 100
        // bytes are left, 100 are read and the others keep what SetSize gave them.
        uint32_t const count = std::min<uint32_t>(uint32_t(n) * n, left);
        if (count > 0)
            file.ReadBuffer(&aValues[0], 1, count);
    }
    return true;
}

// ---- Chunks ------------------------------------------------------------------

bool TerrainChunk::Save(File &file)
{
    // The position comes from the chunk's object, and a chunk without one is written at the
    // origin. The order of the fields below has to match TerrainChunk::Load.
    Vector3 const position = pObject != nullptr
                                 ? pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal)
                                 : Vector3(0.0f, 0.0f, 0.0f);
    file << iFlags << position << oBoundingBox.GetMin() << oBoundingBox.GetMax();
    oGeometryMap.Save(file);
    file << sAlbedoMapName << sNormalMapName << sLightMapName;
    file << hVegetationInfos.GetCount();
    for (uint32_t i = 0; i < hVegetationInfos.GetCount(); ++i) {
        VegetationInfos const &info = *hVegetationInfos.GetAt(i);
        file << *hVegetationInfos.GetKeyAt(i) << info.aAnchors.GetCount();
        for (uint32_t a = 0; a < info.aAnchors.GetCount(); ++a) {
            EntityAnchor const &anchor = info.aAnchors[a];
            file << anchor.vPosition;
            file.WriteBuffer(anchor.aRight, 1, 3);
            file.WriteBuffer(anchor.aUp, 1, 3);
            file.WriteBuffer(anchor.aFront, 1, 3);
            file << anchor.oColor;
        }
    }
    return true;
}

bool TerrainChunk::Load(File &file, uint8_t v, uint32_t bytesLeft)
{
    Vector3 position, lo, hi;
    file >> iFlags >> position >> lo >> hi;
    // What has just been read equals what is stored, so the marks for unsaved changes are cleared
    // even if they were set when the file was written.
    iFlags &=
        ~(kFlagGeometryModified | kFlagAlbedoMapModified | kFlagNormalMapModified | kFlagLightMapModified);
    if (pObject != nullptr)
        pObject->GetTransform().SetTranslation(position, Transform::kSpaceGlobal);
    oBoundingBox = Box(lo, hi);
    oGeometryMap.Load(file);
    file >> sAlbedoMapName;
    file >> sNormalMapName;
    if (v >= 18)
        file >> sLightMapName;
    uint32_t const end = file.GetOffset() + bytesLeft;
    auto left = [&]() { return file.GetOffset() < end ? end - file.GetOffset() : 0u; };
    uint32_t infoCount = 0;
    file >> infoCount;
    // Dividing the room left, instead of multiplying the count, keeps a huge count from wrapping
    // round 32 bits. With left() at 100, at most 12 entries of 8 bytes pass.
    if (infoCount > left() / kTerrainFileInfoBytes) {
        file.MarkReadError("terrain chunk vegetation count past the end of its section");
        return true;
    }
    for (uint32_t i = 0; i < infoCount && !file.HasError(); ++i) {
        uint32_t layer = 0, anchorCount = 0;
        file >> layer >> anchorCount;
        if (anchorCount > left() / kTerrainFileAnchorBytes) {
            file.MarkReadError("terrain chunk anchor count past the end of its section");
            return true;
        }
        // A layer listed twice keeps its first anchors; the second entry's
        // anchors are read past so that the rest of the record stays in step.
        bool const fresh = !hVegetationInfos.Contains(layer) && hVegetationInfos.AddEmpty(layer);
        VegetationInfos *info = fresh ? hVegetationInfos.Get(layer) : nullptr;
        for (uint32_t a = 0; a < anchorCount; ++a) {
            EntityAnchor anchor;
            file >> anchor.vPosition;
            file.ReadBuffer(anchor.aRight, 1, 3);
            file.ReadBuffer(anchor.aUp, 1, 3);
            file.ReadBuffer(anchor.aFront, 1, 3);
            if (v >= 30)
                file >> anchor.oColor;
            else {
                // Older anchors hold five single bytes. The second is dropped and the others are
                // packed with red on top and the scale lowest: r = 0x11, g = 0x22, b = 0x33 and
                // scale 0x80 give 0x11223380.
                uint8_t scale = 0, dropped = 0, b = 0, g = 0, r = 0;
                file >> scale >> dropped >> b >> g >> r;
                anchor.oColor.SetR8G8B8A8((uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) |
                                          scale);
            }
            if (info != nullptr)
                info->aAnchors.Add(anchor);
        }
    }
    return true;
}

// ---- Layers ------------------------------------------------------------------

namespace {

// Writes each chunk index followed by its mask. A chunk without a mask gets a single 0, which
// reads back as an empty mask. Road layers pass no table and store bare indices, so their loader
// must not expect masks.
void TerrainFileSaveAffected(File &file, Array<uint32_t> const &chunks,
                             IntegerHashTable<TerrainMaskMap> *masks)
{
    file << uint16_t(chunks.GetCount());
    for (uint32_t i = 0; i < chunks.GetCount(); ++i) {
        file << uint16_t(chunks[i]);
        if (masks == nullptr)
            continue;
        if (TerrainMaskMap *mask = masks->Get(chunks[i]))
            mask->Save(file);
        else
            file << uint8_t(0);
    }
}

// Affected chunks and, when `readMasks`, their mask maps. Every index is kept
// as stored (the layer's own list); masks are read only for new entries.
void TerrainFileLoadAffected(File &file, Array<uint32_t> &chunks, IntegerHashTable<TerrainMaskMap> *masks,
                             bool readMasks)
{
    uint16_t count = 0;
    file >> count;
    for (uint16_t i = 0; i < count && !file.HasError(); ++i) {
        uint16_t chunk = 0;
        file >> chunk;
        bool fresh = true;
        if (masks != nullptr) {
            // With a mask table, an index that appears twice is added to the list once; without a
            // table, repeats are kept.
            fresh = !masks->Contains(chunk);
            if (fresh) {
                chunks.Add(chunk);
                masks->AddEmpty(chunk);
            }
        } else
            chunks.Add(chunk);
        if (masks != nullptr && readMasks) {
            TerrainMaskMap scratch;
            // The mask of a repeated index is read into a scratch map: the first mask stays in
            // force and the file position still moves past the second.
            TerrainMaskMap *mask = fresh ? masks->Get(chunk) : &scratch;
            mask->Load(file);
        }
    }
}

} // namespace

bool TerrainMaterialLayer::Save(File &file)
{
    // This order is the one Load follows for the current version. A new field needs a new file
    // version and a matching version test there.
    file << iKind << iOperator << iFlags << sAlbedoMapName << sNormalMapName << vUVOffset << vUVScale;
    file << fSlopeMin << fSlopeMax << fSlopeMinSoftness << fSlopeMaxSoftness;
    file << fHeightMin << fHeightMax << fHeightMinSoftness << fHeightMaxSoftness << fSoftness;
    file << iRelaxingIterations;
    TerrainFileSaveAffected(file, aAffectedChunks, &hMaskMaps);
    file << sName << oColor;
    return true;
}

bool TerrainMaterialLayer::Load(File &file, uint8_t v)
{
    // Each version test guards fields that older files do not contain. Reading them regardless
    // would shift everything after them; when they are skipped, the fields keep the values the
    // layer already had.
    file >> iKind;
    if (v >= 6)
        file >> iOperator;
    file >> iFlags;
    file >> sAlbedoMapName;
    file >> sNormalMapName;
    file >> vUVOffset >> vUVScale;
    if (v >= 7)
        file >> fSlopeMin >> fSlopeMax >> fSlopeMinSoftness;
    if (v >= 8)
        file >> fSlopeMaxSoftness;
    if (v >= 24)
        file >> fHeightMin >> fHeightMax >> fHeightMinSoftness >> fHeightMaxSoftness >> fSoftness;
    if (v >= 25)
        file >> iRelaxingIterations;
    if (v < 4) {
        // Layers before version 4 carry three extra values, read only to reach the affected chunks
        // behind them.
        uint32_t dropped[3] = {};
        file >> dropped[0] >> dropped[1] >> dropped[2];
    }
    TerrainFileLoadAffected(file, aAffectedChunks, &hMaskMaps, v >= 28);
    if (v >= 15)
        file >> sName;
    if (v >= 16)
        file >> oColor;
    return true;
}

bool TerrainVegetationLayer::Save(File &file)
{
    file << iType << iFlags << oGrassColor << vGrassSize << fViewDistance << fAlphaRef << fDensity;
    file << fSlopeMin << fSlopeMax << fSlopeMinSoftness << fSlopeMaxSoftness << fSlopeInfluence;
    file << fHeightMin << fHeightMax << fHeightMinSoftness << fHeightMaxSoftness;
    file << fWindAmplitude << fWindSpeed << fAlbedoMapMix << fLightMapMix << fScaleRandomFactor;
    // The name is present only for these two types, and Load makes the same choice from the type
    // it has just read. A missing texture or model is written as an empty name so that the field
    // is still there.
    if (iType == kTypeGrass)
        file << (pGrassTexture != nullptr ? ObjectRecord::NameForSave(pGrassTexture->GetName()) : String());
    else if (iType == kTypeMesh)
        file << (pMeshModel != nullptr ? ObjectRecord::NameForSave(pMeshModel->GetName()) : String());
    TerrainFileSaveAffected(file, aAffectedChunks, &hMaskMaps);
    file << sName;
    return true;
}

bool TerrainVegetationLayer::Load(File &file, uint8_t v)
{
    file >> iType >> iFlags >> oGrassColor >> vGrassSize >> fViewDistance >> fAlphaRef >> fDensity;
    if (v >= 2)
        file >> fSlopeMin >> fSlopeMax;
    if (v >= 21)
        file >> fSlopeMinSoftness >> fSlopeMaxSoftness;
    if (v >= 37)
        file >> fSlopeInfluence;
    if (v >= 29)
        file >> fHeightMin >> fHeightMax >> fHeightMinSoftness >> fHeightMaxSoftness;
    if (v >= 3)
        file >> fWindAmplitude >> fWindSpeed;
    if (v >= 20)
        file >> fAlbedoMapMix >> fLightMapMix;
    if (v >= 33)
        file >> fScaleRandomFactor;
    // The name has to be read even when it is empty, since the affected chunks follow it directly.
    if (iType == kTypeGrass || iType == kTypeMesh) {
        String name;
        file >> name;
        if (!name.IsEmpty() && iType == kTypeGrass) {
            Resource *texture = Kernel::GetInstance()->GetResourceFactory()->GetResource(
                Resource::kTypeTexture, TerrainFilePackedName(name));
            // The new texture is fetched before the old one is released, so a layer that names the
            // same texture again does not let go of it in between. If the fetch fails, the layer
            // is left without a texture.
            if (pGrassTexture != nullptr)
                pGrassTexture->Release();
            pGrassTexture = static_cast<GFXTexture *>(texture);
        } else if (!name.IsEmpty()) {
            ObjectModelFactory *models = Kernel::GetInstance()->GetObjectModelFactory();
            // Without a model factory the name is still consumed and the layer ends up with no
            // model.
            ObjectModel *model =
                models != nullptr ? models->GetObjectModel(TerrainFilePackedName(name), String()) : nullptr;
            if (pMeshModel != nullptr)
                pMeshModel->Release();
            pMeshModel = model;
        }
    }
    // Vegetation masks exist from version 27, those of material layers from version 28; older
    // layers get an empty mask per chunk.
    TerrainFileLoadAffected(file, aAffectedChunks, &hMaskMaps, v >= 27);
    if (v >= 36)
        file >> sName;
    return true;
}

bool TerrainRoadLayer::Save(File &file)
{
    file << sName << iKind << iFlags << sFirstMapName << sSecondMapName << fParameter << oColor;
    file << fInnerWidth << fOuterWidth;
    file << uint16_t(aCurves.GetCount());
    for (uint32_t c = 0; c < aCurves.GetCount(); ++c) {
        Curve3 const &curve = aCurves[c];
        // The point count is stored in 16 bits ahead of the points, and the loader relies on it to
        // find the next curve.
        file << uint8_t(curve.GetType()) << uint16_t(curve.GetPointCount());
        for (uint32_t p = 0; p < curve.GetPointCount(); ++p)
            file << curve.GetPointAt(p);
    }
    TerrainFileSaveAffected(file, aAffectedChunks, nullptr);
    return true;
}

bool TerrainRoadLayer::Load(File &file, uint8_t v)
{
    file >> sName;
    file >> iKind >> iFlags;
    file >> sFirstMapName;
    file >> sSecondMapName;
    file >> fParameter >> oColor;
    if (v >= 35)
        file >> fInnerWidth >> fOuterWidth;
    uint16_t curveCount = 0;
    file >> curveCount;
    for (uint16_t c = 0; c < curveCount && !file.HasError(); ++c) {
        uint8_t type = 0;
        uint16_t pointCount = 0;
        file >> type >> pointCount;
        Curve3 curve;
        // The stored type is read to stay in step with the file but is not applied: each loaded
        // curve becomes CatmullRom.
        curve.SetType(Curve3::CatmullRom);
        for (uint16_t p = 0; p < pointCount && !file.HasError(); ++p) {
            Vector3 point;
            file >> point;
            curve.AddPoint(point);
        }
        aCurves.Add(curve);
    }
    TerrainFileLoadAffected(file, aAffectedChunks, nullptr, false);
    return true;
}

// ---- The terrain ---------------------------------------------------------------

bool Terrain::Save(File &file)
{
    // The version byte comes first, followed by one section each for chunks, geometry modifiers,
    // material, vegetation, roads and the chunk tree. The terrain flags close the record outside
    // any section. Terrain::Load opens the sections in the same order.
    file << kFileVersion;

    file.BeginWriteSection();
    // Bounds and shared borders are brought up to date before the section's first value is
    // written, so the file holds the results.
    ComputeBoundingBox();
    for (uint32_t c = 0; c < aChunks.GetCount(); ++c)
        UnifyChunkBorders(c);
    file << oBoundingBox.GetMin() << oBoundingBox.GetMax() << uint16_t(aChunks.GetCount()) << iChunkCountInX
         << iChunkCountInZ << iChunkSize << iChunkAlbedoMapSize << iChunkNormalMapSize << iChunkLightMapSize;
    for (uint32_t c = 0; c < aChunks.GetCount(); ++c) {
        // The terrain's setting is copied into each geometry map just before the map is saved, so
        // that the chunks agree with the terrain flag.
        aChunks[c].oGeometryMap.SetComputeNormalsAtLoadingTime(HasFlag(kFlagComputeNormalsAtLoadingTime));
        aChunks[c].Save(file);
    }
    file.EndWriteSection();

    SaveGeometryModifiers(file);

    file.BeginWriteSection();
    file << oMaterialEmissive << oMaterialAmbient << oMaterialDiffuse << oMaterialSpecular;
    // Kept bytes are written only while there are no live layers; once a layer exists, the live
    // list replaces them. They begin with the layer count, because Load keeps everything after the
    // four colours, so no count is written in that case.
    if (aMaterialLayers.IsEmpty() && !oKeptMaterialLayers.IsEmpty())
        file.WriteBuffer(oKeptMaterialLayers.GetData(), 1, oKeptMaterialLayers.GetDataSize());
    else {
        file << uint16_t(aMaterialLayers.GetCount());
        for (uint32_t l = 0; l < aMaterialLayers.GetCount(); ++l)
            aMaterialLayers[l].Save(file);
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    file << uint16_t(aVegetationLayers.GetCount());
    for (uint32_t l = 0; l < aVegetationLayers.GetCount(); ++l)
        aVegetationLayers[l].Save(file);
    file.EndWriteSection();

    file.BeginWriteSection();
    // The same choice as for the material layers, but the kept bytes are the whole road section.
    if (aRoadLayers.IsEmpty() && !oKeptRoadLayers.IsEmpty())
        file.WriteBuffer(oKeptRoadLayers.GetData(), 1, oKeptRoadLayers.GetDataSize());
    else {
        file << uint16_t(aRoadLayers.GetCount());
        for (uint32_t l = 0; l < aRoadLayers.GetCount(); ++l)
            aRoadLayers[l].Save(file);
    }
    file.EndWriteSection();

    file.BeginWriteSection();
    oChunkTree.Save(file);
    file.EndWriteSection();

    file << iFlags;
    return true;
}

void Terrain::SaveGeometryModifiers(File &file)
{
    file.BeginWriteSection();
    // Kept bytes stand for the complete section, count included, and give way as soon as a
    // modifier exists in memory.
    if (aGeometryModifiers.IsEmpty() && !oKeptGeometryModifiers.IsEmpty()) {
        file.WriteBuffer(oKeptGeometryModifiers.GetData(), 1, oKeptGeometryModifiers.GetDataSize());
        file.EndWriteSection();
        return;
    }
    file << uint16_t(aGeometryModifiers.GetCount());
    for (uint32_t m = 0; m < aGeometryModifiers.GetCount(); ++m) {
        GeometryModifier &modifier = aGeometryModifiers[m];
        file << modifier.iType << modifier.iOperatorType << modifier.iFlags << modifier.fAmount
             << modifier.fSoftness << modifier.fHeightMin << modifier.fHeightMax << modifier.fDotMin
             << modifier.fDotMax;
        for (float parameter : modifier.aParameters)
            file << parameter;
        // Each resource slot starts with a type byte. Zero marks an empty slot and has no name
        // after it, so the position of a resource in the array survives.
        for (Resource const *resource : modifier.aResources) {
            if (resource == nullptr) {
                file << uint8_t(0);
                continue;
            }
            file << uint8_t(resource->GetType()) << ObjectRecord::NameForSave(resource->GetName());
        }
        TerrainFileSaveAffected(file, modifier.aAffectedChunks, &modifier.hMaskMaps);
    }
    file.EndWriteSection();
}

// The bytes of a section that this reader does not take apart, kept to be
// written back when the terrain is saved unchanged. Only a section in the
// current layout can be written back as it is.
void Terrain::KeepSection(File &file, uint8_t v, ObjectRecord::ReadSection const &section, Buffer &kept)
{
    kept.Empty(true);
    // Copies the bytes without moving the read position. The material section calls this after its
    // colours have been read, so those are not stored twice.
    if (v == kFileVersion && section.GetBytesLeft() > 0)
        kept.AddData(section.GetBytesLeft(), file.GetData(file.GetOffset()));
}

bool Terrain::Load(File &file)
{
    uint8_t v = 0;
    file >> v;
    // Only the version byte has been read here, and the terrain is still untouched. The failure is
    // reported through the file's read error, not through the return value.
    if (v > kFileVersion) {
        file.MarkReadError("terrain data of a newer version");
        return true;
    }
    // Emptied before anything is read, so that a second load cannot write back sections belonging
    // to the previous terrain.
    oKeptGeometryModifiers.Empty(true);
    oKeptMaterialLayers.Empty(true);
    oKeptRoadLayers.Empty(true);

    {
        // Each section object lives in a block of its own, so it is gone before the next one
        // opens. A section that does not open is skipped and loading carries on.
        ObjectRecord::ReadSection section(file);
        if (section.IsOpen())
            LoadChunks(file, v, section);
    }
    {
        ObjectRecord::ReadSection section(file);
        if (section.IsOpen())
            KeepSection(file, v, section, oKeptGeometryModifiers);
    }
    {
        ObjectRecord::ReadSection section(file);
        if (section.IsOpen()) {
            if (v >= 26)
                file >> oMaterialEmissive;
            if (v >= 4)
                file >> oMaterialAmbient >> oMaterialDiffuse >> oMaterialSpecular;
            KeepSection(file, v, section, oKeptMaterialLayers);
        }
    }
    {
        ObjectRecord::ReadSection section(file);
        // Vegetation has to come after the chunks, because the layers add their influence to
        // chunks that must already exist.
        if (section.IsOpen())
            LoadVegetationLayers(file, v, section);
    }
    if (v >= 32) {
        ObjectRecord::ReadSection section(file);
        if (section.IsOpen())
            KeepSection(file, v, section, oKeptRoadLayers);
    }
    ComputeBoundingBox();
    // The old nodes go first, since the new tree is either built from the chunks or read from the
    // file. Files before version 12 contain no tree, so Build needs the chunks and bounds loaded
    // above.
    oChunkTree.DestroyNodes();
    if (v < 12)
        oChunkTree.Build(this);
    else {
        ObjectRecord::ReadSection section(file);
        if (section.IsOpen())
            oChunkTree.Load(file, v, this);
    }
    if (v >= 17)
        file >> iFlags;
    // These defaults follow the reading of the flags, which would overwrite them. The order of the
    // two tests matters as well: version 20 sets the receiver flag first and then copies it to
    // per-pixel lighting, while version 30 copies whatever was stored.
    if (v < 22)
        SetFlag(kFlagDynamicLightingReceiver, true);
    if (v < 39)
        SetFlag(kFlagPerPixelDynamicLighting, HasFlag(kFlagDynamicLightingReceiver));
    Log::MessageF(LogCategory::kLoadSave, "Terrain loaded (%d chunks, %d nodes, %d levels)",
                  int(aChunks.GetCount()), int(oChunkTree.GetNodeCount()), int(oChunkTree.GetDepth()));
    return true;
}

void Terrain::LoadChunks(File &file, uint8_t v, ObjectRecord::ReadSection const &section)
{
    Vector3 lo, hi;
    uint16_t count = 0, countX = 0, countZ = 0;
    // Before version 11 the file has neither bounds nor grid counts. The counts then stay 0, and
    // the bounds are computed from the chunks at the end.
    if (v >= 11)
        file >> lo >> hi;
    file >> count;
    if (v >= 11)
        file >> countX >> countZ;
    if (v >= 31)
        file >> iChunkSize;
    if (v >= 34)
        file >> iChunkAlbedoMapSize;
    if (v >= 38)
        file >> iChunkNormalMapSize >> iChunkLightMapSize;
    oBoundingBox = Box(lo, hi);
    iChunkCountInX = countX;
    iChunkCountInZ = countZ;
    // Chunks from an earlier load are removed first, so the stored chunks are not added behind
    // them.
    RemoveAllChunks();
    aChunks.Reserve(count);
    for (uint16_t c = 0; c < count && !file.HasError(); ++c) {
        uint32_t index = 0;
        if (!AddChunk(index))
            break;
        // The bytes left in the section go along so that the chunk can check its own vegetation
        // counts before adding entries.
        aChunks[index].Load(file, v, section.GetBytesLeft());
    }
    if (v <= 10)
        ComputeBoundingBox();
}

void Terrain::LoadVegetationLayers(File &file, uint8_t v, ObjectRecord::ReadSection const &section)
{
    uint16_t count = 0;
    file >> count;
    // A count that fails the check ends the method before any layer is added.
    if (!ObjectRecord::CountFits(file, section, count, 8, "terrain vegetation layers"))
        return;
    for (uint16_t i = 0; i < count && !file.HasError(); ++i) {
        uint32_t l = 0;
        // The layer is addressed by the index AddVegetationLayer returns, not by the loop counter,
        // and the same index is passed on to the chunks.
        if (!AddVegetationLayer(l))
            break;
        aVegetationLayers[l].Load(file, v);
        // Chunks the layer names get a vegetation entry for it; indices
        // that name no chunk are skipped.
        Array<uint32_t> const &chunks = aVegetationLayers[l].aAffectedChunks;
        for (uint32_t k = 0; k < chunks.GetCount(); ++k)
            if (TerrainFileIsChunk(chunks[k], aChunks.GetCount()))
                AddChunkVegetationLayerInfluence(chunks[k], l);
    }
}

} // namespace Tovarin::EngineCore
