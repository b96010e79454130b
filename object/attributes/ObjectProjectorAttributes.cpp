/*
 * Keeps a projector's lens settings, its map and the matrix and frustum derived from them. The
 * setters for the lens store a value and call ProjectionChanged, which rebuilds the matrix, then
 * the frustum, and marks the owner's bounding volumes out of date. When only the owner moves, the
 * frustum alone is rebuilt from the matrix at hand. The map is one counted reference with a kind
 * beside it, and SetMap is where both change. ComputeBoundingBox relies on the frustum being up to
 * date.
 */
#include "object/attributes/ObjectProjectorAttributes.h"

#include "devices/MOVMovie.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

constexpr unsigned char kProjectorAttributesFirstVersion = 38;
constexpr unsigned char kProjectorAttributesFirstClipMaskVersion = 47;
constexpr float kProjectorAttributesMinClip = 0.001f;
constexpr float kProjectorAttributesMinFov = 0.001f;
constexpr float kProjectorAttributesMaxFov = 6.2831855f;

// The resource type of each map kind, 0 for none.
Resource::Type ProjectorAttributesResourceType(unsigned char mapType)
{
    switch (mapType) {
    case ObjectProjectorAttributes::kMapTexture:
        return Resource::kTypeTexture;
    case ObjectProjectorAttributes::kMapTextureClip:
        return Resource::kTypeTextureClip;
    case ObjectProjectorAttributes::kMapRenderMap:
        return Resource::kTypeRenderMap;
    case ObjectProjectorAttributes::kMapMovie:
        return Resource::kTypeMovie;
    case ObjectProjectorAttributes::kMapPixelMap:
        return Resource::kTypePixelMap;
    default:
        return Resource::kTypeNone;
    }
}

} // namespace

// The matrix starts as the identity, not as a projection of the default settings; the first
// setter, load or owner change builds the real one.
ObjectProjectorAttributes::ObjectProjectorAttributes()
{
    oClipMask.SetBits(0x0001);
    oColor.SetR8G8B8A8(0x7F7F7FFFu);
    mProj.SetIdentity();
}

// Gives back the reference held on the map.
ObjectProjectorAttributes::~ObjectProjectorAttributes() { SetMap(nullptr, kMapNone); }

// Holds one reference on the current map and keeps pMap and iMapType in step: a null map always
// leaves kMapNone, whatever type is passed. Setting the same map with the same type returns at
// once, so its reference is not given up and taken again.
void ObjectProjectorAttributes::SetMap(Resource *map, unsigned char type)
{
    if (map != nullptr && map == pMap && type == iMapType)
        return;
    if (pMap != nullptr)
        pMap->Release();
    pMap = nullptr;
    iMapType = kMapNone;
    if (map == nullptr)
        return;
    map->AddRef();
    pMap = map;
    iMapType = type;
}

void ObjectProjectorAttributes::SetMapAsTexture(GFXTexture *map) { SetMap(map, kMapTexture); }
void ObjectProjectorAttributes::SetMapAsTextureClip(GFXTextureClip *map) { SetMap(map, kMapTextureClip); }
void ObjectProjectorAttributes::SetMapAsRenderMap(GFXRenderMap *map) { SetMap(map, kMapRenderMap); }
void ObjectProjectorAttributes::SetMapAsMovie(MOVMovie *map) { SetMap(map, kMapMovie); }
void ObjectProjectorAttributes::SetMapAsPixelMap(GFXPixelMap *map) { SetMap(map, kMapPixelMap); }
// These getters cast without looking at iMapType, so the caller must know the kind before using
// the result as that class. With no map they return null.
GFXTexture *ObjectProjectorAttributes::GetMapAsTexture() const { return static_cast<GFXTexture *>(pMap); }
GFXTextureClip *ObjectProjectorAttributes::GetMapAsTextureClip() const
{
    return static_cast<GFXTextureClip *>(pMap);
}
GFXRenderMap *ObjectProjectorAttributes::GetMapAsRenderMap() const
{
    return static_cast<GFXRenderMap *>(pMap);
}
MOVMovie *ObjectProjectorAttributes::GetMapAsMovie() const { return static_cast<MOVMovie *>(pMap); }
GFXPixelMap *ObjectProjectorAttributes::GetMapAsPixelMap() const { return static_cast<GFXPixelMap *>(pMap); }

// The frustum must be rebuilt before the owner's volumes are marked, since the box computed for
// them comes from its corners.
void ObjectProjectorAttributes::ProjectionChanged()
{
    UpdateProjectionMatrix();
    if (Object *owner = GetObjectA())
        owner->InvalidateBoundingVolumes(false);
}

void ObjectProjectorAttributes::SetOrthographic(bool on)
{
    iFlags = on ? (iFlags | kFlagOrthographic) : (iFlags & ~kFlagOrthographic);
    ProjectionChanged();
}

void ObjectProjectorAttributes::SetClipMin(float v)
{
    // The lower bound keeps the near distance above 0, where a perspective matrix would lose its
    // depth. 0 is stored as 0.001.
    fClipMin = v > kProjectorAttributesMinClip ? v : kProjectorAttributesMinClip;
    ProjectionChanged();
}

void ObjectProjectorAttributes::SetClipMax(float v)
{
    fClipMax = v;
    ProjectionChanged();
}

void ObjectProjectorAttributes::SetAspect(float v)
{
    fAspect = v;
    ProjectionChanged();
}

void ObjectProjectorAttributes::SetPerspFov(float v)
{
    // Kept within 0.001 and 6.2831855: 7.0 becomes 6.2831855 and 0 becomes 0.001. A NaN fails the
    // first comparison and also ends at the minimum.
    fPerspFov = v > kProjectorAttributesMinFov
                    ? (v < kProjectorAttributesMaxFov ? v : kProjectorAttributesMaxFov)
                    : kProjectorAttributesMinFov;
    ProjectionChanged();
}

void ObjectProjectorAttributes::SetOrthoSize(float v)
{
    fOrthoSize = v;
    ProjectionChanged();
}

void ObjectProjectorAttributes::UpdateProjectionMatrix()
{
    if (IsOrthographic()) {
        // fOrthoSize is the full height, halved to lie evenly about the axis: size 10 with aspect
        // 2 gives h = 5 and w = 10, so the view runs from (-10, -5) to (10, 5).
        float const h = fOrthoSize * 0.5f;
        float const w = h * fAspect;
        mProj.CreateOrtho(Vector2(-w, -h), Vector2(w, h), fClipMin, fClipMax, false);
    } else {
        // The aspect multiplies the angle itself: an fPerspFov of 0.5 with aspect 1.5 passes 0.75
        // and 0.5.
        mProj.CreatePersp(fAspect * fPerspFov, fPerspFov, fClipMin, fClipMax, false);
    }
    UpdateFrustum();
}

void ObjectProjectorAttributes::UpdateFrustum()
{
    Object const *owner = GetObjectA();
    // The inverse global matrix takes a global point into the projector's space before the
    // projection, so the planes come out in global space. Without an owner they stay in the
    // projector's own space.
    if (owner != nullptr)
        oFrustum.Setup(mProj * owner->GetTransform().GetGlobalMatrixInv());
    else
        oFrustum.Setup(mProj);
}

// A moved owner changes only the inverse matrix, so mProj is still good and just the frustum is
// rebuilt.
void ObjectProjectorAttributes::OnObjectUpdate() { UpdateFrustum(); }

void ObjectProjectorAttributes::OnObjectChanged()
{
    // After a detach there is no transform to follow, so the matrix and frustum stay as they were.
    if (GetObjectA() != nullptr)
        UpdateProjectionMatrix();
}

bool ObjectProjectorAttributes::ComputeBoundingBox(Box &box)
{
    static constexpr uint8_t kDepth[2] = {Frustum::Near, Frustum::Far};
    static constexpr uint8_t kSide[2] = {Frustum::Left, Frustum::Right};
    static constexpr uint8_t kHeight[2] = {Frustum::Bottom, Frustum::Top};
    bool first = true;
    // Each corner is where one depth, one side and one height plane meet, which makes 2 * 2 * 2 =
    // 8 corners. The first sets the box and the other seven widen it.
    for (uint8_t d : kDepth) {
        for (uint8_t s : kSide) {
            for (uint8_t h : kHeight) {
                Vector3 corner(0.0f, 0.0f, 0.0f);
                oFrustum.GetPlane(d).ComputeIntersectionPoint(oFrustum.GetPlane(s), oFrustum.GetPlane(h),
                                                              corner);
                if (first)
                    box.Set(corner, corner);
                else
                    box.AddPoint(corner);
                first = false;
            }
        }
    }
    return true;
}

bool ObjectProjectorAttributes::Load(File &file, unsigned char version)
{
    // Records before version 38 have no projector section, so nothing is read and the load still
    // succeeds.
    if (version < kProjectorAttributesFirstVersion)
        return true;
    if (!file.BeginReadSection())
        return false;
    // The old map goes first, so that a record without a map, or with one that is not found,
    // leaves none behind.
    SetMap(nullptr, kMapNone);
    unsigned char mapType = kMapNone;
    String name;
    file >> iFlags >> fClipMin >> fClipMax >> fAspect >> fPerspFov >> fOrthoSize >> oColor >> iBlendMode >>
        mapType >> name;
    Resource::Type const resourceType = ProjectorAttributesResourceType(mapType);
    if (!name.IsEmpty() && resourceType != Resource::kTypeNone && !file.HasError()) {
        Kernel *kernel = Kernel::GetInstance();
        // The stored name is completed with the pack's name before the factory is asked for it.
        String fullName = kernel->GetPackName();
        fullName += name;
        ResourceFactory *factory = kernel->GetResourceFactory();
        if (Resource *map = factory != nullptr ? factory->GetResource(resourceType, fullName) : nullptr) {
            SetMap(map, mapType);
            // SetMap took a reference of its own, so the one that came with GetResource is given
            // back here.
            map->Release();
        }
    }
    // A map that could not be found leaves no kind, so that nothing trusts
    // the kind and finds no map.
    if (version >= kProjectorAttributesFirstClipMaskVersion) {
        uint16_t mask = 0;
        file >> mask;
        oClipMask.SetBits(mask);
    }
    // The fields were read directly, not through their setters, so the matrix and frustum are
    // rebuilt once here.
    UpdateProjectionMatrix();
    file.EndReadSection();
    return true;
}

bool ObjectProjectorAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    // Kind and name are written together or not at all: without a usable map the record gets
    // kMapNone and an empty name, which Load takes as no map.
    bool const hasMap = pMap != nullptr && iMapType != kMapNone;
    file << iFlags << fClipMin << fClipMax << fAspect << fPerspFov << fOrthoSize << oColor << iBlendMode
         << (hasMap ? iMapType : static_cast<unsigned char>(kMapNone))
         << (hasMap ? ObjectRecord::NameForSave(pMap->GetName()) : String()) << oClipMask.GetBits();
    return file.EndWriteSection();
}

bool ObjectProjectorAttributes::Copy(Object const *source)
{
    ObjectProjectorAttributes const *other = source != nullptr ? source->GetProjectorAttributes() : nullptr;
    // A source that is not a projector changes nothing, and the copy still counts as done.
    if (other == nullptr || other == this)
        return true;
    fClipMin = other->fClipMin;
    fClipMax = other->fClipMax;
    fAspect = other->fAspect;
    fPerspFov = other->fPerspFov;
    fOrthoSize = other->fOrthoSize;
    oColor = other->oColor;
    iBlendMode = other->iBlendMode;
    iFlags = other->iFlags;
    mProj = other->mProj;
    // This frustum was built with the source owner's transform; the next UpdateFrustum builds it
    // from this object's owner.
    oFrustum = other->oFrustum;
    oClipMask = other->oClipMask;
    // Both projectors share the map, and SetMap takes a second reference for this one.
    SetMap(other->pMap, other->pMap != nullptr ? other->iMapType : static_cast<unsigned char>(kMapNone));
    return true;
}

bool ObjectProjectorAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &refs,
                                                          bool onlyModified, bool skipModels) const
{
    Resource::Type const mapType = ProjectorAttributesResourceType(iMapType);
    if (pMap == nullptr || mapType == Resource::kTypeNone)
        return false;
    bool added = false;
    // onlyModified keeps an unchanged map off the list, but the map's own references are still
    // searched below.
    if ((type == mapType || type == Resource::kTypeAny) && (!onlyModified || pMap->HasBeenModified())) {
        added = refs.AddIfNotPresent(ResourceRef(static_cast<unsigned char>(mapType), pMap->GetName()));
    }
    // The map's search stands before the || so that it runs even when the map itself was just
    // added; the other way round, a true added would skip it.
    return pMap->SearchReferencedResources(type, refs, onlyModified, skipModels) || added;
}

} // namespace Tovarin::EngineCore
