/*
 * Gives a terrain chunk its mesh instance and material, copies one chunk into another, and keeps
 * vegetation anchors sorted from back to front. Each entry of the vegetation table holds its
 * anchors and the camera position of their last sort, which UpdateVegetationLayer compares with
 * the current one to skip needless sorting. The mesh, the copied translation and the sort
 * distances all go through the scene object, whose reference is given back on destruction.
 */
#include "scene/terrain/TerrainChunk.h"

#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"

#include <cstdlib>

namespace Tovarin::EngineCore {

namespace {

// Near a chunk the anchors are re-sorted once the camera has moved this far
// (squared); far from it, once it has turned past this cosine.
constexpr float kTerrainChunkResortMove2 = 1e-4f;
constexpr float kTerrainChunkResortCosine = 0.9f;

Vector3 TerrainChunkFlat(Vector3 const &p) { return Vector3(p.x, 0.0f, p.z); }

} // namespace

TerrainChunk::~TerrainChunk()
{
    if (pObject != nullptr)
        pObject->Release();
    pObject = nullptr;
}

void TerrainChunk::SetMesh(GFXMesh *mesh)
{
    ObjectShapeAttributes *shape = pObject != nullptr ? pObject->GetShapeAttributes() : nullptr;
    if (shape == nullptr || !shape->CreateMeshInstance(mesh))
        return;
    ResourceFactory *factory = Kernel::GetInstance()->GetResourceFactory();
    auto *material =
        factory != nullptr
            ? static_cast<GFXMaterial *>(factory->CreateTemporaryResource(Resource::kTypeMaterial))
            : nullptr;
    if (material == nullptr)
        return;
    material->SetDynLightingShadowCaster(true);
    material->SetDynLightingShadowReceiver(true);
    pObject->Update(true);
    if (GFXMeshInstance *instance = shape->GetMeshInstance())
        instance->SetMaterial(0, material);
    material->Release();
}

bool TerrainChunk::Copy(TerrainChunk const &other)
{
    // Copying a chunk onto itself must stop here, since the RemoveAll below would empty the very
    // table being read.
    if (&other == this)
        return true;
    iFlags = other.iFlags;
    if (pObject != nullptr && other.pObject != nullptr)
        pObject->GetTransform().SetTranslation(
            other.pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal), Transform::kSpaceGlobal);
    oBoundingBox = other.oBoundingBox;
    oGeometryMap.Copy(other.oGeometryMap);
    sAlbedoMapName = other.sAlbedoMapName;
    sNormalMapName = other.sNormalMapName;
    sLightMapName = other.sLightMapName;
    hVegetationInfos.RemoveAll(true);
    for (uint32_t k = 0; k < other.hVegetationInfos.GetCount(); ++k) {
        uint32_t const key = *other.hVegetationInfos.GetKeyAt(k);
        if (!hVegetationInfos.AddEmpty(key))
            continue;
        VegetationInfos &to = *hVegetationInfos.Get(key);
        Array<EntityAnchor> const &from = other.hVegetationInfos.GetAt(k)->aAnchors;
        to.aAnchors.Reserve(from.GetCount());
        for (uint32_t a = 0; a < from.GetCount(); ++a) {
            EntityAnchor anchor = from[a];
            // Camera positions are not copied, so the key has no meaning here until the next sort
            // computes it.
            anchor.fSortKey = 0.0f;
            to.aAnchors.Add(anchor);
        }
    }
    return true;
}

int TerrainChunk::VegetationAnchorSortFunc(void const *a, void const *b)
{
    float const ka = static_cast<EntityAnchor const *>(a)->fSortKey;
    float const kb = static_cast<EntityAnchor const *>(b)->fSortKey;
    // Compared rather than subtracted because qsort wants an int: keys 0.5 and 0.2 differ by 0.3,
    // which would truncate to 0 and count as equal.
    return ka > kb ? -1 : ka < kb ? 1 : 0;
}

void TerrainChunk::UpdateVegetationLayer(Vector3 const &cameraPosition, uint32_t slot)
{
    if (pObject == nullptr || slot >= hVegetationInfos.GetCount())
        return;
    Vector3 const t = pObject->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    VegetationInfos &entry = *hVegetationInfos.GetAt(slot);
    Vector3 const c = TerrainChunkFlat(cameraPosition);
    Vector3 const q = TerrainChunkFlat(entry.vLastCameraPosition);
    Vector3 const &lo = oBoundingBox.GetMin();
    Vector3 const &hi = oBoundingBox.GetMax();
    // The box diagonal on the ground decides what is near: a 30 by 40 box gives 2500, so the
    // camera is near within 50 units of the object. A null camera position skips the tests and
    // forces the sort.
    float const diagonal2 = Vector3(lo.x - hi.x, 0.0f, lo.z - hi.z).SqrLength();
    if (!cameraPosition.IsNull()) {
        if (c.SqrDistTo(t) < diagonal2) {
            if (c.SqrDistTo(q) <= kTerrainChunkResortMove2)
                return;
        } else {
            Vector3 const u = Vector3(cameraPosition.x - t.x, 0.0f, cameraPosition.z - t.z).Normalize();
            Vector3 const v = Vector3(q.x - t.x, 0.0f, q.z - t.z).Normalize();
            // From afar the order holds while the direction to the camera has turned by less than
            // about 26 degrees and the camera has moved no more than one diagonal.
            if (u.DotProduct(v) >= kTerrainChunkResortCosine && c.SqrDistTo(q) <= diagonal2)
                return;
        }
    }
    Array<EntityAnchor> &anchors = entry.aAnchors;
    // Anchors are relative to the object, hence the added translation. The keys include height,
    // although the tests above ignore it.
    for (uint32_t a = 0; a < anchors.GetCount(); ++a)
        anchors[a].fSortKey = cameraPosition.SqrDistTo(t + anchors[a].vPosition);
    if (anchors.GetCount() > 1)
        std::qsort(anchors.GetData(), anchors.GetCount(), sizeof(EntityAnchor), VegetationAnchorSortFunc);
    entry.vLastCameraPosition = cameraPosition;
}

} // namespace Tovarin::EngineCore
