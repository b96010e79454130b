/*
 * Keeps the two render maps and the clip, colour and fog settings of a planar reflector, and
 * stores, loads and copies them. The maps are counted references that change through SetRenderMap,
 * which the destructor, Load and Copy share; a record holds their names, which Load resolves
 * through the resource factory once the whole section has been read. The plane and the bounding
 * box are not stored but worked out from the owner's transform on request, so they need an owner
 * to mean anything.
 */
#include "object/attributes/ObjectReflectorAttributes.h"

#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Box.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXRenderMap.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"

namespace Tovarin::EngineCore {

namespace {

// The record grew in steps, and Load compares its version with these to know which fields are
// present. A version 30 record, for example, has both map names (30 >= 28) but one clip distance
// and no colours (30 < 32), and no flags or fog levels (30 < 34).
constexpr unsigned char kReflectorAttributesColorsVersion = 32;
constexpr unsigned char kReflectorAttributesRefractionMapVersion = 28;
constexpr unsigned char kReflectorAttributesFlagsVersion = 34;
constexpr uint32_t kReflectorAttributesOpaqueBlack = 0x000000FFu;

GFXColor ReflectorAttributesOpaqueBlack()
{
    GFXColor color;
    color.SetR8G8B8A8(kReflectorAttributesOpaqueBlack);
    return color;
}

// A null map is written as a default String, so the name field is present in the record whether or
// not a map is held.
String ReflectorAttributesNameForSave(GFXRenderMap const *map)
{
    return map != nullptr ? ObjectRecord::NameForSave(map->GetName()) : String();
}

} // namespace

ObjectReflectorAttributes::ObjectReflectorAttributes()
    : oReflectionClearColor(ReflectorAttributesOpaqueBlack()),
      oRefractionClearColor(ReflectorAttributesOpaqueBlack()),
      oReflectionFogColor(ReflectorAttributesOpaqueBlack()),
      oRefractionFogColor(ReflectorAttributesOpaqueBlack())
{
}

ObjectReflectorAttributes::~ObjectReflectorAttributes()
{
    // Setting null gives up the held reference; a slot that is already null is left alone.
    SetRenderMap(pReflectionRenderMap, nullptr);
    SetRenderMap(pRefractionRenderMap, nullptr);
}

// Takes the member pointer by reference so that one routine serves both slots.
void ObjectReflectorAttributes::SetRenderMap(GFXRenderMap *&held, GFXRenderMap *map)
{
    // This test also guards the order below: the old map is released before the new one is
    // counted, so with the same map in both roles a last reference would be gone before AddRef.
    if (held == map)
        return;
    if (held != nullptr)
        held->Release();
    held = map;
    if (map != nullptr)
        map->AddRef();
}

// The caller receives a reference of its own and must release it, as Load does.
GFXRenderMap *ObjectReflectorAttributes::LoadRenderMap(String const &name)
{
    if (name.IsEmpty())
        return nullptr;
    Kernel *kernel = Kernel::GetInstance();
    // Stored names are relative to the pack, so the pack name is put in front before the lookup.
    // The warning prints the name as stored.
    String fullName = kernel->GetPackName();
    fullName += name;
    ResourceFactory *factory = kernel->GetResourceFactory();
    Resource *map = factory != nullptr ? factory->GetResource(Resource::kTypeRenderMap, fullName) : nullptr;
    if (map == nullptr)
        Log::WarningF(LogCategory::kLoadSave, "Could not load render map : '%s'", name.GetBuffer());
    return static_cast<GFXRenderMap *>(map);
}

bool ObjectReflectorAttributes::Load(File &file, unsigned char version)
{
    if (!file.BeginReadSection())
        return false;
    file >> fReflectionClipMax;
    if (version >= kReflectorAttributesColorsVersion) {
        file >> fRefractionClipMax >> oReflectionClearColor >> oRefractionClearColor >> oReflectionFogColor >>
            oRefractionFogColor >> fReflectionFogDensity >> fRefractionFogDensity;
    } else {
        // Older records have a single clip distance, which then serves both sides.
        fRefractionClipMax = fReflectionClipMax;
    }
    String reflectionName;
    String refractionName;
    file >> reflectionName;
    if (version >= kReflectorAttributesRefractionMapVersion)
        file >> refractionName;
    if (version >= kReflectorAttributesFlagsVersion)
        file >> iFlags >> fReflectionHeightFogLevel >> fRefractionHeightFogLevel;
    // Maps are looked up only after a read without errors, so a half-read name never reaches the
    // factory and the held maps stay as they were.
    if (!file.HasError()) {
        for (auto [held, name] : {std::pair{&pReflectionRenderMap, &reflectionName},
                                  std::pair{&pRefractionRenderMap, &refractionName}}) {
            GFXRenderMap *map = LoadRenderMap(*name);
            // A null result is set as well: an empty or unresolved name clears the slot instead of
            // leaving the previous map there.
            SetRenderMap(*held, map);
            // SetRenderMap has counted its own reference, or kept the one it had if the map is
            // unchanged, so the one from LoadRenderMap is surplus.
            if (map != nullptr)
                map->Release();
        }
    }
    file.EndReadSection();
    return true;
}

bool ObjectReflectorAttributes::Save(File &file)
{
    if (!file.BeginWriteSection())
        return false;
    // The order must match what Load reads for the newest version. The plane distances, height fog
    // density factors and distance fog starts are not in the record.
    file << fReflectionClipMax << fRefractionClipMax << oReflectionClearColor << oRefractionClearColor
         << oReflectionFogColor << oRefractionFogColor << fReflectionFogDensity << fRefractionFogDensity
         << ReflectorAttributesNameForSave(pReflectionRenderMap)
         << ReflectorAttributesNameForSave(pRefractionRenderMap) << iFlags << fReflectionHeightFogLevel
         << fRefractionHeightFogLevel;
    return file.EndWriteSection();
}

bool ObjectReflectorAttributes::Copy(Object const *source)
{
    ObjectReflectorAttributes const *other = source != nullptr ? source->GetReflectorAttributes() : nullptr;
    // A source without reflector settings, or this object itself, leaves everything unchanged and
    // still counts as success.
    if (other == nullptr || other == this)
        return true;
    // The maps are shared with the source, not duplicated: each side holds its own reference.
    SetRenderMap(pReflectionRenderMap, other->pReflectionRenderMap);
    SetRenderMap(pRefractionRenderMap, other->pRefractionRenderMap);
    iFlags = other->iFlags;
    fReflectionClipMax = other->fReflectionClipMax;
    fRefractionClipMax = other->fRefractionClipMax;
    fReflectionPlaneDistanceMax = other->fReflectionPlaneDistanceMax;
    fRefractionPlaneDistanceMax = other->fRefractionPlaneDistanceMax;
    oReflectionClearColor = other->oReflectionClearColor;
    oRefractionClearColor = other->oRefractionClearColor;
    oReflectionFogColor = other->oReflectionFogColor;
    oRefractionFogColor = other->oRefractionFogColor;
    fReflectionFogDensity = other->fReflectionFogDensity;
    fRefractionFogDensity = other->fRefractionFogDensity;
    fReflectionHeightFogLevel = other->fReflectionHeightFogLevel;
    fRefractionHeightFogLevel = other->fRefractionHeightFogLevel;
    fReflectionHeightFogDensityFactor = other->fReflectionHeightFogDensityFactor;
    fRefractionHeightFogDensityFactor = other->fRefractionHeightFogDensityFactor;
    fReflectionDistanceFogStart = other->fReflectionDistanceFogStart;
    fRefractionDistanceFogStart = other->fRefractionDistanceFogStart;
    return true;
}

bool ObjectReflectorAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &refs,
                                                          bool onlyModified, bool) const
{
    if (type != Resource::kTypeRenderMap && type != Resource::kTypeAny)
        return false;
    bool added = false;
    for (GFXRenderMap const *map : {pReflectionRenderMap, pRefractionRenderMap}) {
        if (map == nullptr || (onlyModified && !map->HasBeenModified()))
            continue;
        // A map used for both sides is listed once, and the result is true only if this call added
        // an entry.
        if (refs.AddIfNotPresent(
                ResourceRef(static_cast<unsigned char>(Resource::kTypeRenderMap), map->GetName())))
            added = true;
    }
    return added;
}

Plane ObjectReflectorAttributes::GetPlane() const
{
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return Plane();
    Transform const &transform = owner->GetTransform();
    Vector3 normal = -transform.GetZAxis(Transform::kSpaceGlobal);
    normal.Normalize();
    Vector3 const t = transform.GetTranslation(Transform::kSpaceGlobal);
    // The second argument is chosen so that normal · p + d is 0 for points on the plane. For an
    // owner at (0, 0, 5) whose Z axis is (0, 0, 1), the normal is (0, 0, -1), its dot product with
    // the position is -5 and d is 5.
    return Plane(normal, -normal.DotProduct(t));
}

bool ObjectReflectorAttributes::ComputeBoundingBox(Box &box)
{
    Object const *owner = GetObjectA();
    if (owner == nullptr)
        return false;
    Transform const &transform = owner->GetTransform();
    Vector3 const &scale = transform.GetScale();
    bool first = true;
    for (float sx : {-scale.x, scale.x}) {
        for (float sy : {-scale.y, scale.y}) {
            Vector3 corner(sx, sy, 0.0f);
            transform.LocalToGlobal(corner, true, true, true, true);
            // The first corner replaces whatever the caller left in the box; the other three
            // extend it.
            if (first)
                box.Set(corner, corner);
            else
                box.AddPoint(corner);
            first = false;
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
