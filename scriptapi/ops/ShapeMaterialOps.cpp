/*
 * Reads and overrides the materials, maps, colours and values of an object's mesh subsets for
 * scripts. Each call gets the mesh instance from ShapeOps and does nothing, or gives a neutral
 * answer, when there is none. Names become resources through one lookup, which hands over a
 * reference that is released after the last store. Calls on one subset and calls on the whole mesh
 * share the same helpers and differ only in the range of subsets. Overrides are stored in the
 * instance, and the materials themselves are only read.
 */
#include "scriptapi/ops/ShapeMaterialOps.h"

#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshInstance.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/plugin/NativeCallbackUtilities.h"
#include "scriptapi/ops/MaskBitOps.h"
#include "scriptapi/ops/ScriptResources.h"
#include "scriptapi/ops/ShapeOps.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

using MI = GFXMeshInstance;
using SMO = ShapeMaterialOps;

// Script angles are degrees; the records keep radians.
constexpr float kShapeMaterialDegreesToRadians = 0.017453292f;
// Undoes the conversion above, so that GetAdditionalUV answers in the degrees SetAdditionalUV was
// given.
constexpr float kShapeMaterialRadiansToDegrees = 57.29578f;

// An instance without a mesh counts as having no subsets, so the calls on a whole mesh have
// nothing to loop over.
uint32_t ShapeMaterialSubsetCount(GFXMeshInstance const *instance)
{
    GFXMesh const *mesh = instance != nullptr ? instance->GetMesh() : nullptr;
    return mesh != nullptr ? mesh->GetSubsetCount() : 0;
}

// Calls write(instance, s) for subset i, or for every subset of the mesh
// when `all`; nothing without an instance.
template <class Write> void ShapeMaterialEach(Object const *object, uint32_t i, bool all, Write write)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    if (instance == nullptr)
        return;
    // For subset 3 alone the loop runs from 3 to below 4. For a whole mesh of 5 subsets it runs
    // from 0 to 4 and ignores `i`. The largest 32-bit index makes `i + 1` wrap to 0, and then
    // nothing is written.
    uint32_t const end = all ? ShapeMaterialSubsetCount(instance) : i + 1;
    for (uint32_t s = all ? 0 : i; s < end; ++s)
        write(instance, s);
}

// Null and empty text both mean no name, which the override and material calls take as a request
// to clear.
bool ShapeMaterialNoName(char const *name) { return name == nullptr || name[0] == '\0'; }

// The resource of that type the running AI model names, got with one
// reference for the caller; null when it cannot be got. The factory's
// search also matches temporary resources of other types by name: only a
// resource of the type asked for is given.
Resource *ShapeMaterialResource(Resource::Type type, char const *name)
{
    // An unknown map type arrives here as kTypeNone and ends before any lookup.
    if (type == Resource::kTypeNone)
        return nullptr;
    // The name is used as given unless a script with a model is running; then it is qualified with
    // that model's namespace list. The same text can therefore name different resources depending
    // on which script calls.
    String qualified(name);
    AIInstance const *instance = AIInstance::GetRunningInstance();
    if (instance != nullptr && instance->GetModel() != nullptr) {
        String scratch;
        qualified = QualifyResourceName(scratch, String(name), instance->GetModel()->GetLuaNamespaceList());
    }
    return ScriptResources::Find(type, qualified);
}

// Turns a material map type into the resource type to look up. The answer for an unknown type
// makes ShapeMaterialResource fail, so the override call changes nothing.
Resource::Type ShapeMaterialMapResourceType(uint8_t type)
{
    switch (type) {
    case GFXMaterial::kMapTypeTexture:
        return Resource::kTypeTexture;
    case GFXMaterial::kMapTypeTextureClip:
        return Resource::kTypeTextureClip;
    case GFXMaterial::kMapTypeRenderMap:
        return Resource::kTypeRenderMap;
    case GFXMaterial::kMapTypeMovie:
        return Resource::kTypeMovie;
    case GFXMaterial::kMapTypePixelMap:
        return Resource::kTypePixelMap;
    default:
        return Resource::kTypeNone;
    }
}

// Stores a map resource of the given type through the overload of its
// class, which records the type.
void ShapeMaterialStoreMap(GFXMeshInstance *instance, uint32_t i, SMO::Map map, Resource *resource,
                           uint8_t type)
{
    // The casts are right only because `type` is the same value that chose the resource type of
    // the lookup. A caller must not pass a resource of one type with the number of another.
    auto const slot = MI::MapSlot(map);
    switch (type) {
    case GFXMaterial::kMapTypeTexture:
        instance->SetOverriddenMap(i, slot, static_cast<GFXTexture *>(resource));
        break;
    case GFXMaterial::kMapTypeTextureClip:
        instance->SetOverriddenMap(i, slot, static_cast<GFXTextureClip *>(resource));
        break;
    case GFXMaterial::kMapTypeRenderMap:
        instance->SetOverriddenMap(i, slot, static_cast<GFXRenderMap *>(resource));
        break;
    case GFXMaterial::kMapTypeMovie:
        instance->SetOverriddenMap(i, slot, static_cast<MOVMovie *>(resource));
        break;
    // Only the pixel map is left for this case: an unknown type has no resource to store, so it
    // ends in ShapeMaterialOverrideMaps before this call.
    default:
        instance->SetOverriddenMap(i, slot, static_cast<GFXPixelMap *>(resource));
        break;
    }
}

// Applies a map override to subsets [first, end): a clear, or a store of
// the resource looked up once.
void ShapeMaterialOverrideMaps(GFXMeshInstance *instance, uint32_t first, uint32_t end, SMO::Map map,
                               char const *name, uint8_t type)
{
    if (ShapeMaterialNoName(name)) {
        // Clearing ignores `type`. The cast is needed to choose one overload, as a bare nullptr
        // would fit several of them equally well.
        for (uint32_t i = first; i < end; ++i)
            instance->SetOverriddenMap(i, MI::MapSlot(map), static_cast<GFXTexture *>(nullptr));
        return;
    }
    // One lookup serves the whole range. When it fails, the overrides already in place stay, so a
    // misspelt name does not clear anything.
    Resource *resource = ShapeMaterialResource(ShapeMaterialMapResourceType(type), name);
    if (resource == nullptr)
        return;
    for (uint32_t i = first; i < end; ++i)
        ShapeMaterialStoreMap(instance, i, map, resource, type);
    // The lookup gave one reference, so it is released once, however many subsets were written,
    // and only after the last store.
    resource->Release();
}

// Puts a material (none for no name) in entries [first, end).
void ShapeMaterialSetMaterials(GFXMeshInstance *instance, uint32_t first, uint32_t end, char const *name)
{
    GFXMaterial *material = nullptr;
    // Without a name the material stays null and the loop below empties the entries. A name that
    // is not found returns instead and leaves the entries as they were.
    if (!ShapeMaterialNoName(name)) {
        material = static_cast<GFXMaterial *>(ShapeMaterialResource(Resource::kTypeMaterial, name));
        if (material == nullptr)
            return;
    }
    for (uint32_t i = first; i < end; ++i)
        instance->SetMaterial(i, material);
    // The null of a clear came from no lookup and has no reference to give back.
    if (material != nullptr)
        material->Release();
}

// The resource a material's map holds and its type, or null.
Resource *ShapeMaterialMaterialMap(GFXMaterial const *material, SMO::Map map, uint8_t &type)
{
    // Finds which accessor holds the map. The effect maps record their type, and the accessor must
    // match it; the normal and specular maps tell only whether they hold a texture clip. No
    // reference is added here, so the caller must not release the result.
    switch (map) {
    case SMO::eMapEffect0:
        type = material->GetEffectMap0Type();
        switch (type) {
        case GFXMaterial::kMapTypeTexture:
            return material->GetEffectMap0Texture(0.0f);
        case GFXMaterial::kMapTypeTextureClip:
            return material->GetEffectMap0TextureClip();
        case GFXMaterial::kMapTypeRenderMap:
            return material->GetEffectMap0RenderMap();
        case GFXMaterial::kMapTypeMovie:
            return material->GetEffectMap0Movie();
        case GFXMaterial::kMapTypePixelMap:
            return material->GetEffectMap0PixelMap();
        // The type is already written when an unknown one gives null; ShapeMaterialNameOf sets it
        // back to 0 for the caller.
        default:
            return nullptr;
        }
    case SMO::eMapEffect1:
        type = material->GetEffectMap1Type();
        switch (type) {
        case GFXMaterial::kMapTypeTexture:
            return material->GetEffectMap1Texture(0.0f);
        case GFXMaterial::kMapTypeTextureClip:
            return material->GetEffectMap1TextureClip();
        case GFXMaterial::kMapTypeRenderMap:
            return material->GetEffectMap1RenderMap();
        case GFXMaterial::kMapTypeMovie:
            return material->GetEffectMap1Movie();
        case GFXMaterial::kMapTypePixelMap:
            return material->GetEffectMap1PixelMap();
        default:
            return nullptr;
        }
    case SMO::eMapNormal:
        // The clip is asked for first. Otherwise the type says texture even when the map is empty,
        // and the null resource then makes ShapeMaterialNameOf answer type 0.
        if (material->HasNormalMapTextureClip()) {
            type = GFXMaterial::kMapTypeTextureClip;
            return material->GetNormalMapTextureClip();
        }
        type = GFXMaterial::kMapTypeTexture;
        return material->GetNormalMapTexture();
    // Any map that is not an effect or normal map is read as the specular map.
    default:
        if (material->HasSpecularMapTextureClip()) {
            type = GFXMaterial::kMapTypeTextureClip;
            return material->GetSpecularMapTextureClip();
        }
        type = GFXMaterial::kMapTypeTexture;
        return material->GetSpecularMapTexture();
    }
}

bool ShapeMaterialNameOf(Resource const *resource, uint8_t resourceType, String &name, uint8_t &type)
{
    // Both outputs are written on success and on failure, so a caller never sees the name or type
    // of an earlier query.
    if (resource == nullptr) {
        name = String();
        type = 0;
        return false;
    }
    name = resource->GetName();
    type = resourceType;
    return true;
}

void ShapeMaterialWriteColour(GFXMeshInstance *instance, uint32_t i, SMO::Colour colour,
                              GFXColor const &value)
{
    switch (colour) {
    case SMO::eColourEmissive:
        instance->SetOverriddenEmissive(i, value);
        break;
    case SMO::eColourAmbient:
        instance->SetOverriddenAmbient(i, value);
        break;
    case SMO::eColourDiffuse:
        instance->SetOverriddenDiffuse(i, value);
        break;
    // Any colour not named above is written as the specular override.
    default:
        instance->SetOverriddenSpecular(i, value);
        break;
    }
}

// Material colour plus addend, factor 1, as the colour override of i.
void ShapeMaterialAddColour(GFXMeshInstance *instance, uint32_t i, SMO::Colour colour, GFXColor const &addend)
{
    GFXMaterial const *material = instance->GetMaterial(i);
    // No material: black; the addend's full alpha makes the sum opaque.
    GFXColor base;
    // The base is the material's own colour and not the current override, so repeated calls do not
    // add up: with an emissive red of 0.2, adding 0.3 twice gives 0.5 both times.
    if (material != nullptr)
        base = colour == SMO::eColourEmissive  ? material->GetEmissive()
               : colour == SMO::eColourAmbient ? material->GetAmbient()
                                               : material->GetDiffuse();
    // The sum goes into the same slot as a plain colour override, so the later of the two calls
    // replaces the earlier.
    ShapeMaterialWriteColour(instance, i, colour, base + addend);
}

// Gives a pointer to the mask inside the instance, so a change through it takes effect there
// directly. It must not be kept beyond the instance's life. Any mask other than the light mask
// means the projector mask.
BitField16 *ShapeMaterialMask(GFXMeshInstance *instance, SMO::Mask mask)
{
    if (instance == nullptr)
        return nullptr;
    return mask == SMO::eMaskLight ? &instance->GetLightMask() : &instance->GetProjectorMask();
}

} // namespace

uint32_t ShapeMaterialOps::GetSubsetCount(Object const *object)
{
    return ShapeMaterialSubsetCount(ShapeOps::GetMeshInstance(object));
}

// Without a name the entry's material is removed; a name that cannot be found leaves it alone.
void ShapeMaterialOps::SetSubsetMaterial(Object const *object, uint32_t i, char const *name)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    // An index past what the instance may hold is refused before any
    // lookup, and the list does not grow.
    if (instance != nullptr && instance->AcceptsSubsetIndex(i))
        ShapeMaterialSetMaterials(instance, i, i + 1, name);
}

void ShapeMaterialOps::SetMeshMaterial(Object const *object, char const *name)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    uint32_t const count = ShapeMaterialSubsetCount(instance);
    // A count above 0 also proves that the instance exists, since a missing one counts 0. That is
    // why it is not tested for null again.
    if (count > 0)
        ShapeMaterialSetMaterials(instance, 0, count, name);
}

String ShapeMaterialOps::GetSubsetMaterialName(Object const *object, uint32_t i)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    GFXMaterial const *material = instance != nullptr ? instance->GetMaterial(i) : nullptr;
    // A subset without a material gives an empty string, the same answer as for a missing
    // instance.
    return material != nullptr ? material->GetName() : String();
}

bool ShapeMaterialOps::CompareSubsetMaterial(Object const *object, uint32_t i, char const *text,
                                             uint32_t length)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    GFXMaterial const *material = instance != nullptr ? instance->GetMaterial(i) : nullptr;
    // A missing material matches nothing, not even an empty text.
    if (material == nullptr)
        return false;
    String const &name = material->GetName();
    // Null text equals only an empty name, and `length` is then ignored.
    if (text == nullptr)
        return name.IsEmpty();
    // The lengths are compared first, so memcmp runs only over texts of equal length. The
    // comparison is by bytes and so depends on case.
    return name.GetLength() == length && std::memcmp(name.GetBuffer(), text, length) == 0;
}

void ShapeMaterialOps::OverrideSubsetMap(Object const *object, uint32_t i, Map map, char const *name,
                                         uint8_t type)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    // The index is tested before the name is looked up, as for SetSubsetMaterial. The range from
    // `i` to below `i + 1` covers this one subset.
    if (instance != nullptr && instance->AcceptsSubsetIndex(i))
        ShapeMaterialOverrideMaps(instance, i, i + 1, map, name, type);
}

// The resource is looked up once for the whole mesh, and a name that is not found leaves each
// subset's override in place.
void ShapeMaterialOps::OverrideMeshMap(Object const *object, Map map, char const *name, uint8_t type)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    uint32_t const count = ShapeMaterialSubsetCount(instance);
    if (count > 0)
        ShapeMaterialOverrideMaps(instance, 0, count, map, name, type);
}

bool ShapeMaterialOps::GetMapOverride(Object const *object, uint32_t i, Map map, String &name, uint8_t &type)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    // The failure goes through ShapeMaterialNameOf as well, so that the name and type are reset
    // here too.
    if (instance == nullptr)
        return ShapeMaterialNameOf(nullptr, 0, name, type);
    return ShapeMaterialNameOf(instance->GetOverriddenMap(i, MI::MapSlot(map)),
                               uint8_t(instance->GetOverriddenMapType(i, MI::MapSlot(map))), name, type);
}

// Reads what the subset's material holds and ignores overrides; GetMapOverride answers for those.
bool ShapeMaterialOps::GetMaterialMap(Object const *object, uint32_t i, Map map, String &name, uint8_t &type)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    GFXMaterial const *material = instance != nullptr ? instance->GetMaterial(i) : nullptr;
    // This stays 0 when there is no material to ask, and it is passed on only together with a
    // resource.
    uint8_t held = 0;
    Resource const *resource = material != nullptr ? ShapeMaterialMaterialMap(material, map, held) : nullptr;
    return ShapeMaterialNameOf(resource, held, name, type);
}

void ShapeMaterialOps::SetAdditionalUV(Object const *object, uint32_t i, Map map, UVTransform transform,
                                       Vector3 const &value)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    if (instance == nullptr)
        return;
    // The instance keeps two sets of additional transforms: effect map 0 uses the base set, and
    // any other map uses the effect set.
    bool const base = map == eMapEffect0;
    // Offset and scale use only x and y; z matters for the rotation alone.
    Vector2 const uv(value.x, value.y);
    switch (transform) {
    case eUVOffset:
        if (base)
            instance->SetAdditionalBaseMapUVOffset(i, uv);
        else
            instance->SetAdditionalEffectMapUVOffset(i, uv);
        break;
    case eUVScale:
        if (base)
            instance->SetAdditionalBaseMapUVScale(i, uv);
        else
            instance->SetAdditionalEffectMapUVScale(i, uv);
        break;
    default: {
        // Only z is an angle in degrees: 180 is stored as about 3.14159. The x and y parts are
        // stored as given.
        Vector3 const rotation(value.x, value.y, value.z * kShapeMaterialDegreesToRadians);
        if (base)
            instance->SetAdditionalBaseMapUVRotation(i, rotation);
        else
            instance->SetAdditionalEffectMapUVRotation(i, rotation);
        break;
    }
    }
}

Vector3 ShapeMaterialOps::GetAdditionalUV(Object const *object, uint32_t i, Map map, UVTransform transform)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    // The answers without an instance are the transforms that change nothing: a scale of 1 on both
    // axes, and 0 for offset and rotation.
    if (instance == nullptr)
        return transform == eUVScale ? Vector3(1.0f, 1.0f, 0.0f) : Vector3(0.0f, 0.0f, 0.0f);
    bool const base = map == eMapEffect0;
    if (transform == eUVRotation) {
        Vector3 const r = base ? instance->GetAdditionalBaseMapUVRotation(i)
                               : instance->GetAdditionalEffectMapUVRotation(i);
        // Only z is converted back, matching the setter: a stored 1.5707963 reads as about 90.
        // Rounding can make the result differ slightly from the degrees once set.
        return Vector3(r.x, r.y, r.z * kShapeMaterialRadiansToDegrees);
    }
    Vector2 const uv =
        transform == eUVOffset
            ? (base ? instance->GetAdditionalBaseMapUVOffset(i) : instance->GetAdditionalEffectMapUVOffset(i))
            : (base ? instance->GetAdditionalBaseMapUVScale(i) : instance->GetAdditionalEffectMapUVScale(i));
    return Vector3(uv.x, uv.y, 0.0f);
}

MOVMovie *ShapeMaterialOps::GetEffectMap0Movie(Object const *object, uint32_t i)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    GFXMaterial const *material = instance != nullptr ? instance->GetMaterial(i) : nullptr;
    // A material is required even when the movie would come from an override.
    if (material == nullptr)
        return nullptr;
    // The type is tested before the cast, since an overridden map can be of another class. A movie
    // override wins over the material's movie; an override of another type does not stop the
    // material's movie from being returned. No reference is added for the caller.
    if (instance->GetOverriddenBaseMapType(i) == GFXMaterial::kMapTypeMovie)
        return static_cast<MOVMovie *>(instance->GetOverriddenBaseMap(i));
    return material->HasEffectMap0Movie() ? material->GetEffectMap0Movie() : nullptr;
}

void ShapeMaterialOps::SetMovieTransparentColor(MOVMovie *movie, float r, float g, float b, float tolerance)
{
    if (movie == nullptr)
        return;
    // Written as a negated test so that a tolerance that is not a number also turns the key off. A
    // tolerance of -1 disables it, while 0 enables it.
    if (!(tolerance >= 0.0f))
        movie->DisableTransparentColorKey();
    else
        movie->EnableTransparentColorKey(GFXColor(r, g, b, tolerance));
}

void ShapeMaterialOps::OverrideSubsetColour(Object const *object, uint32_t i, Colour colour,
                                            GFXColor const &value)
{
    ShapeMaterialEach(object, i, false,
                      [&](GFXMeshInstance *m, uint32_t s) { ShapeMaterialWriteColour(m, s, colour, value); });
}

void ShapeMaterialOps::OverrideMeshColour(Object const *object, Colour colour, GFXColor const &value)
{
    // The 0 is ignored, because `all` makes the loop cover each subset of the mesh.
    ShapeMaterialEach(object, 0, true,
                      [&](GFXMeshInstance *m, uint32_t s) { ShapeMaterialWriteColour(m, s, colour, value); });
}

void ShapeMaterialOps::OverrideSubsetFresnel(Object const *object, uint32_t i, GFXColor const &value,
                                             float factor)
{
    // Colour and factor are stored by one call, so a Fresnel override cannot change one and keep
    // the other.
    ShapeMaterialEach(object, i, false,
                      [&](GFXMeshInstance *m, uint32_t s) { m->SetOverriddenFresnel(s, value, factor); });
}

void ShapeMaterialOps::OverrideMeshFresnel(Object const *object, GFXColor const &value, float factor)
{
    ShapeMaterialEach(object, 0, true,
                      [&](GFXMeshInstance *m, uint32_t s) { m->SetOverriddenFresnel(s, value, factor); });
}

GFXColor ShapeMaterialOps::GetColourOverride(Object const *object, uint32_t i, Colour colour)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    // The index is not tested here; a missing instance is the only case answered without asking
    // the instance.
    if (instance == nullptr)
        return GFXColor();
    switch (colour) {
    case eColourEmissive:
        return instance->GetOverriddenEmissive(i);
    case eColourAmbient:
        return instance->GetOverriddenAmbient(i);
    case eColourDiffuse:
        return instance->GetOverriddenDiffuse(i);
    default:
        return instance->GetOverriddenSpecular(i);
    }
}

GFXColor ShapeMaterialOps::GetFresnelOverride(Object const *object, uint32_t i, float &factor)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    // The factor is written with or without an instance, so the caller need not set it beforehand.
    factor = instance != nullptr ? instance->GetOverriddenFresnelFactor(i) : 0.0f;
    return instance != nullptr ? instance->GetOverriddenFresnel(i) : GFXColor();
}

void ShapeMaterialOps::OverrideSubsetValue(Object const *object, uint32_t i, Value value, float amount,
                                           float factor)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    if (instance == nullptr)
        return;
    switch (value) {
    case eValueShininess:
        instance->SetOverriddenShininess(i, amount, factor);
        break;
    case eValueOpacity:
        instance->SetOverriddenOpacity(i, amount, factor);
        break;
    // The opacity threshold is what the instance calls its alpha reference; the getter below uses
    // the same pairing.
    case eValueOpacityThreshold:
        instance->SetOverriddenAlphaRef(i, amount, factor);
        break;
    // Any value not named above is taken as the effect intensity, here and in GetValueOverride, so
    // a new kind of value needs a case in both.
    default:
        instance->SetOverriddenEffectIntensity(i, amount, factor);
        break;
    }
}

void ShapeMaterialOps::GetValueOverride(Object const *object, uint32_t i, Value value, float &amount,
                                        float &factor)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    if (instance == nullptr) {
        // Without an instance the amount is 1 for shininess, opacity and effect intensity but 0
        // for the threshold, each with factor 0.
        amount = value == eValueOpacityThreshold ? 0.0f : 1.0f;
        factor = 0.0f;
        return;
    }
    switch (value) {
    case eValueShininess:
        amount = instance->GetOverriddenShininess(i);
        factor = instance->GetOverriddenShininessFactor(i);
        break;
    case eValueOpacity:
        amount = instance->GetOverriddenOpacity(i);
        factor = instance->GetOverriddenOpacityFactor(i);
        break;
    case eValueOpacityThreshold:
        amount = instance->GetOverriddenAlphaRef(i);
        factor = instance->GetOverriddenAlphaRefFactor(i);
        break;
    default:
        amount = instance->GetOverriddenEffectIntensity(i);
        factor = instance->GetOverriddenEffectIntensityFactor(i);
        break;
    }
}

void ShapeMaterialOps::SetSubsetAdditionalColour(Object const *object, uint32_t i, Colour colour,
                                                 GFXColor const &addend)
{
    // Each call computes the sum from the material again, so an addend of black puts the
    // material's own colour in the override and does not remove it.
    ShapeMaterialEach(object, i, false,
                      [&](GFXMeshInstance *m, uint32_t s) { ShapeMaterialAddColour(m, s, colour, addend); });
}

void ShapeMaterialOps::SetMeshAdditionalColour(Object const *object, Colour colour, GFXColor const &addend)
{
    // The sum is made separately for each subset, so subsets with different materials get
    // different colours from the same addend.
    ShapeMaterialEach(object, 0, true,
                      [&](GFXMeshInstance *m, uint32_t s) { ShapeMaterialAddColour(m, s, colour, addend); });
}

void ShapeMaterialOps::SetMaskBit(Object const *object, Mask mask, uint32_t bit, bool value)
{
    BitField16 *bits = ShapeMaterialMask(ShapeOps::GetMeshInstance(object), mask);
    // The bit is changed in the instance's own mask through the pointer, so nothing has to be
    // written back.
    if (bits != nullptr)
        MaskBitOps::Set(*bits, bit, value);
}

bool ShapeMaterialOps::GetMaskBit(Object const *object, Mask mask, uint32_t bit)
{
    BitField16 const *bits = ShapeMaterialMask(ShapeOps::GetMeshInstance(object), mask);
    // A missing instance reads as a bit that is not set.
    return bits != nullptr && MaskBitOps::Get(*bits, bit);
}

void ShapeMaterialOps::SetRenderOption(Object const *object, uint32_t options, bool enable)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    if (instance != nullptr)
        instance->SetRenderOption(MI::RenderOption(options), enable);
}

bool ShapeMaterialOps::GetRenderOption(Object const *object, uint32_t options)
{
    GFXMeshInstance const *instance = ShapeOps::GetMeshInstance(object);
    // Without an instance each option reads as off.
    return instance != nullptr && instance->GetRenderOption(MI::RenderOption(options));
}

void ShapeMaterialOps::EnableFrustumCulling(Object const *object, bool enable)
{
    GFXMeshInstance *instance = ShapeOps::GetMeshInstance(object);
    if (instance == nullptr)
        return;
    // Turning culling off drops the buffers of the whole instance in one call and needs no mesh,
    // while turning it on creates them subset by subset and does nothing without a mesh.
    if (!enable) {
        instance->DestroyRuntimeDynamicIBs();
        return;
    }
    uint32_t const count = ShapeMaterialSubsetCount(instance);
    // A subset that cannot be culled is drawn as before; the others still
    // are.
    for (uint32_t i = 0; i < count; ++i)
        instance->CreateRuntimeDynamicIB(i);
}

} // namespace Tovarin::EngineCore
