/*
 * Keeps what one instance of a shared mesh has of its own, such as materials, vertex colours,
 * light map coordinates and overrides, and saves and loads part of it. The lists are indexed by
 * subset, may be shorter than the mesh and hold null for an empty slot; they own one reference per
 * entry, while the getters here lend pointers. Bits in iFlags say whether a list is in use, and
 * getters test bit and range first. Runtime buffers are derived from the mesh and these lists on
 * request, and changing a list does not rebuild them.
 */
#include "graphics/resources/GFXMeshInstance.h"

#include "devices/MOVMovie.h"
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXSkinningData.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Kernel.h"
#include "renderer/GFXCullingTree.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr float kMeshInstanceEpsilon = 0.000001f;
// Written before an entry that has content; an empty slot is written as 0. On loading, a byte
// other than 255 counts as empty.
constexpr uint8_t kMeshInstanceMarkerPresent = 255;
// The most vertices a 16-bit dynamic index buffer can address.
constexpr uint32_t kMeshInstanceMaxCulledVertices = 65534;

template <class T> void MeshInstanceRelease(T *&p)
{
    // Takes the pointer by reference and nulls it, so releasing the same field twice does no harm
    // and a list slot becomes an empty one.
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

template <class T> void MeshInstanceGrow(Array<T *> &list, uint32_t count)
{
    // Lets an entry be set at an index past the end: for index 5 of an empty list, slots 0 to 4
    // become null. A list that is long enough is left alone.
    while (list.GetCount() < count)
        list.Add(nullptr);
}

template <class T> void MeshInstanceReleaseAll(Array<T *> &list)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        MeshInstanceRelease(list[i]);
    list.RemoveAll();
}

// Not a number becomes 0.
float MeshInstanceClamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

template <class T> bool MeshInstanceAnyPresent(Array<T *> const &list, uint32_t count)
{
    // Looks at no more than the first `count` entries, which lets Optimize ignore those past the
    // mesh's last subset.
    for (uint32_t i = 0; i < list.GetCount() && i < count; ++i)
        if (list[i] != nullptr)
            return true;
    return false;
}

GFXDeviceCaps const *MeshInstanceCaps()
{
    // Null when there is no device; the callers here take that as a device without the optional
    // features.
    GFXDevice const *device = Kernel::GetInstance()->GetGFXDevice();
    return device != nullptr ? &device->GetCaps() : nullptr;
}

// Appends to `to` a new buffer with a copy of each buffer of `from` (null
// stays null).
void MeshInstanceCopyBuffers(Array<GFXVertexBuffer *> const &from, Array<GFXVertexBuffer *> &to)
{
    for (uint32_t i = 0; i < from.GetCount(); ++i) {
        GFXVertexBuffer *source = from[i];
        GFXVertexBuffer *vb = nullptr;
        // The contents are copied rather than shared because Optimize rewrites colour buffers in
        // place, which would otherwise change the source instance as well.
        if (source != nullptr && GFXVertexBuffer::Create(source->GetVertexFormat(), source->GetUsage(), 0,
                                                         source->GetVertexCount(), &vb))
            vb->CopyRange(source, 0, 0, source->GetVertexCount(), nullptr);
        to.Add(vb);
    }
}

String MeshInstanceMeshName(GFXMesh const *mesh) { return mesh != nullptr ? mesh->GetName() : String(); }

} // namespace

GFXMeshInstance::GFXMeshInstance()
{
    // Just the lowest bit of each mask is set. Load leaves these values alone for records too old
    // to hold the masks.
    oLightMask.SetBits(1);
    oProjectorMask.SetBits(1);
}

GFXMeshInstance::~GFXMeshInstance()
{
    // A runtime colour buffer can be the same object as an entry of aColorVBs, but each list holds
    // its own reference, so both can be released in either order.
    ClearRuntimeInterleavedVBs();
    DestroyRuntimeUnindexedColorVBs();
    DestroyRuntimeDynamicIBs();
    ClearOverrides();
    ClearColorVBs();
    ClearMaterials();
    ClearLightMapVBs();
    MeshInstanceRelease(pMesh);
    MeshInstanceRelease(pLightMapTexture);
    MeshInstanceRelease(pSkinningData);
}

// ----------------------------------------------------------------------
// Mesh, materials, buffers

bool GFXMeshInstance::AcceptsSubsetIndex(uint32_t i) const
{
    // The bound is the larger of the mesh's subset count and kMaxSubsetsWithoutMesh. Materials and
    // buffers can thus be set before there is a mesh, while a wild index cannot make the lists
    // grow without limit.
    uint32_t const subsets = pMesh != nullptr ? pMesh->GetSubsetCount() : 0;
    return i < (subsets > kMaxSubsetsWithoutMesh ? subsets : kMaxSubsetsWithoutMesh);
}

void GFXMeshInstance::SetMesh(GFXMesh *mesh)
{
    if (mesh == pMesh)
        return;
    // The skinning data depends on the mesh's skeleton, so it has to be set up again after each
    // change of mesh.
    ReplaceCountedReference(pMesh, mesh);
    SetupSkinningData();
}

bool GFXMeshInstance::SetupSkinningData()
{
    if (pMesh != nullptr && pMesh->HasSkeleton()) {
        // An existing object is kept and just given the new skeleton; without a skeleton or a mesh
        // it is released. The flag is then taken from the pointer, so it stays clear if none could
        // be made.
        if (pSkinningData == nullptr)
            pSkinningData = GFXSkinningData::New();
        if (pSkinningData != nullptr)
            pSkinningData->SetSkeleton(pMesh->GetSkeleton());
    } else
        MeshInstanceRelease(pSkinningData);
    iFlags = pSkinningData != nullptr ? (iFlags | kFlagSkinningData) : (iFlags & ~kFlagSkinningData);
    return true;
}

void GFXMeshInstance::CountShadowProperties(GFXMaterial const *material, int delta)
{
    if (material == nullptr)
        return;
    // The counts follow the materials by adding 1 or -1, using the material's properties at the
    // time of the call. If those change while the material is held here, the counts are out until
    // RebuildDynShadowProperties counts afresh.
    if (material->IsDynLightingShadowCaster())
        iDynShadowCasterCount = uint16_t(iDynShadowCasterCount + delta);
    if (material->IsDynLightingShadowReceiver())
        iDynShadowReceiverCount = uint16_t(iDynShadowReceiverCount + delta);
}

void GFXMeshInstance::SetMaterial(uint32_t i, GFXMaterial *material)
{
    if (!AcceptsSubsetIndex(i))
        return;
    MeshInstanceGrow(aMaterials, i + 1);
    if (aMaterials[i] == material)
        return;
    // The old material is counted out before its reference is replaced, since that may be the last
    // one. A null material empties the slot and adds nothing to the counts.
    CountShadowProperties(aMaterials[i], -1);
    CountShadowProperties(material, 1);
    ReplaceCountedReference(aMaterials[i], material);
}

void GFXMeshInstance::ClearMaterials()
{
    MeshInstanceReleaseAll(aMaterials);
    iDynShadowCasterCount = 0;
    iDynShadowReceiverCount = 0;
}

void GFXMeshInstance::RebuildDynShadowProperties()
{
    iDynShadowCasterCount = 0;
    iDynShadowReceiverCount = 0;
    for (uint32_t i = 0; i < aMaterials.GetCount(); ++i)
        CountShadowProperties(aMaterials[i], 1);
}

void GFXMeshInstance::SetColourFlag(uint8_t flag, Array<GFXVertexBuffer *> &list)
{
    // When only nulls are left the list is emptied and its bit cleared. RemoveAll needs no
    // releases here for that reason.
    bool const any = MeshInstanceAnyPresent(list, list.GetCount());
    if (!any)
        list.RemoveAll();
    iFlags = any ? (iFlags | flag) : (iFlags & ~flag);
}

void GFXMeshInstance::SetColorVB(uint32_t i, GFXVertexBuffer *vb)
{
    // A buffer of another format or an index out of bounds is ignored, and the slot keeps what it
    // had. Null passes the format test and is the way to take a buffer out.
    if ((vb != nullptr && vb->GetVertexFormat() != GFXVertexBuffer::kFormatC) || !AcceptsSubsetIndex(i))
        return;
    MeshInstanceGrow(aColorVBs, i + 1);
    ReplaceCountedReference(aColorVBs[i], vb);
    SetColourFlag(kFlagColorVBs, aColorVBs);
}

GFXVertexBuffer *GFXMeshInstance::GetColorVB(uint32_t i) const
{
    return (iFlags & kFlagColorVBs) != 0 && i < aColorVBs.GetCount() ? aColorVBs[i] : nullptr;
}

void GFXMeshInstance::ClearColorVBs()
{
    MeshInstanceReleaseAll(aColorVBs);
    iFlags &= ~kFlagColorVBs;
}

void GFXMeshInstance::ClearColorVBColor(uint32_t i)
{
    GFXVertexBuffer *vb = GetColorVB(i);
    // Locked for reading as well as writing, because only red, green and blue are replaced and the
    // stored alpha has to survive.
    if (vb == nullptr || !vb->Lock(GFXVertexBuffer::kLockReadWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return;
    GFXColor black;
    for (uint32_t v = 0; v < vb->GetVertexCount(); ++v)
        vb->SetColorRGB(v, black);
    vb->Unlock();
}

void GFXMeshInstance::ClearColorVBAlpha(uint32_t i)
{
    GFXVertexBuffer *vb = GetColorVB(i);
    if (vb == nullptr || !vb->Lock(GFXVertexBuffer::kLockReadWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return;
    GFXColor opaque;
    // Alpha is the low byte, so this is alpha 255 with the other channels 0. Just the alpha is
    // then written to the vertices.
    opaque.SetR8G8B8A8(0x000000FF);
    for (uint32_t v = 0; v < vb->GetVertexCount(); ++v)
        vb->SetColorA(v, opaque);
    vb->Unlock();
}

void GFXMeshInstance::SetLightMapVB(uint32_t i, GFXVertexBuffer *vb)
{
    // The same rules as in SetColorVB, for buffers that hold texture coordinates alone.
    if ((vb != nullptr && vb->GetVertexFormat() != GFXVertexBuffer::kFormatT) || !AcceptsSubsetIndex(i))
        return;
    MeshInstanceGrow(aLightMapVBs, i + 1);
    ReplaceCountedReference(aLightMapVBs[i], vb);
    SetColourFlag(kFlagLightMapVBs, aLightMapVBs);
}

GFXVertexBuffer *GFXMeshInstance::GetLightMapVB(uint32_t i) const
{
    return (iFlags & kFlagLightMapVBs) != 0 && i < aLightMapVBs.GetCount() ? aLightMapVBs[i] : nullptr;
}

void GFXMeshInstance::ClearLightMapVBs()
{
    MeshInstanceReleaseAll(aLightMapVBs);
    iFlags &= ~kFlagLightMapVBs;
}

void GFXMeshInstance::SetLightMapTexture(GFXTexture *texture)
{
    ReplaceCountedReference(pLightMapTexture, texture);
    iFlags |= kFlagLightMapTexture;
}

GFXTexture *GFXMeshInstance::GetLightMapTexture() const
{
    return (iFlags & kFlagLightMapTexture) != 0 ? pLightMapTexture : nullptr;
}

bool GFXMeshInstance::HasLightMap(uint32_t i) const
{
    // Needs both the texture bit and coordinates for this subset. The interleaved build asks this
    // to decide on an extra texture set.
    return (iFlags & kFlagLightMapTexture) != 0 && GetLightMapVB(i) != nullptr;
}

// ----------------------------------------------------------------------
// Options

void GFXMeshInstance::SetRenderOption(RenderOption option, bool set)
{
    iRenderOptions = set ? (iRenderOptions | option) : (iRenderOptions & ~uint32_t(option));
}

void GFXMeshInstance::SetOpacity(float opacity) { iOpacity = GFXColor::FloatToByte(opacity); }

GFXIndexBuffer *GFXMeshInstance::ChooseIB(uint32_t i, float screenSize) const
{
    // The dynamic buffer holds the indices left by the last culling update and is used at a screen
    // size of 1 or more. Smaller sizes, and subsets without such a buffer, go to the subset's own
    // choice.
    if (screenSize >= 1.0f && GetRuntimeDynamicIB(i) != nullptr)
        return GetRuntimeDynamicIB(i);
    GFXMeshSubset const *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    return subset != nullptr ? subset->ChooseIB(screenSize) : nullptr;
}

// ----------------------------------------------------------------------
// Overrides

bool GFXMeshInstance::SetupMissingMaterialsOverriddes(uint32_t i)
{
    if (!AcceptsSubsetIndex(i))
        return false;
    // Default entries fill the gap, so an override for subset 3 also creates entries 0 to 2. A
    // setter must stop when this function returns false, as aOverrides[i] may then not exist.
    while (aOverrides.GetCount() <= i)
        aOverrides.Add(OverriddenParams());
    iFlags |= kFlagOverrides;
    return true;
}

GFXMeshInstance::OverriddenParams const *GFXMeshInstance::GetOverrides(uint32_t i) const
{
    // Null stands for no overrides, and the getters turn it into neutral values. The pointer leads
    // into the list, so it should not be kept across a setter, which may grow the list.
    return (iFlags & kFlagOverrides) != 0 && i < aOverrides.GetCount() ? &aOverrides[i] : nullptr;
}

// Defines setter and getter for one colour. The alpha byte switches the override: a colour with
// alpha 0 is stored but its bit in oFlags is cleared, and one with another alpha sets the bit.
#define MESH_INSTANCE_SET_COLOUR(Name, field, bit)                                                           \
    void GFXMeshInstance::SetOverridden##Name(uint32_t i, GFXColor const &c)                                 \
    {                                                                                                        \
        if (!SetupMissingMaterialsOverriddes(i))                                                             \
            return;                                                                                          \
        aOverrides[i].field = c;                                                                             \
        aOverrides[i].oFlags.SetBits(uint16_t((c.GetR8G8B8A8() & 0xFF) != 0                                  \
                                                  ? (aOverrides[i].oFlags.GetBits() | bit)                   \
                                                  : (aOverrides[i].oFlags.GetBits() & ~bit)));               \
    }                                                                                                        \
    GFXColor GFXMeshInstance::GetOverridden##Name(uint32_t i) const                                          \
    {                                                                                                        \
        OverriddenParams const *o = GetOverrides(i);                                                         \
        return o != nullptr ? o->field : GFXColor();                                                         \
    }
MESH_INSTANCE_SET_COLOUR(Emissive, oEmissive, kOverrideEmissive)
MESH_INSTANCE_SET_COLOUR(Ambient, oAmbient, kOverrideAmbient)
MESH_INSTANCE_SET_COLOUR(Diffuse, oDiffuse, kOverrideDiffuse)
MESH_INSTANCE_SET_COLOUR(Specular, oSpecular, kOverrideSpecular)
#undef MESH_INSTANCE_SET_COLOUR

namespace {

void MeshInstanceSetFlag(BitField16 &flags, uint16_t bit, bool set)
{
    flags.SetBits(uint16_t(set ? (flags.GetBits() | bit) : (flags.GetBits() & ~bit)));
}

} // namespace

void GFXMeshInstance::SetOverriddenFresnel(uint32_t i, GFXColor const &c, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    // Fresnel sets no bit in oFlags, so GetOverriddenMaterialParameterFlags does not show it; a
    // reader has to look at the factor, which is stored without a clamp.
    aOverrides[i].oFresnel = c;
    aOverrides[i].fFresnelFactor = factor;
}

void GFXMeshInstance::SetOverriddenShininess(uint32_t i, float shininess, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    // Kept as bytes, so the getters return steps of 1/255: a stored 128 reads back as about 0.502.
    aOverrides[i].iShininess = GFXColor::FloatToByte(shininess);
    aOverrides[i].iShininessFactor = GFXColor::FloatToByte(factor);
}

void GFXMeshInstance::SetOverriddenMapResource(uint32_t i, MapSlot slot, Resource *map,
                                               GFXMaterial::TextureMapType type)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    // Indexed by slot, so the order must follow the values of MapSlot.
    static constexpr uint16_t kBits[4] = {kOverrideBaseMap, kOverrideEffectMap, kOverrideNormalMap,
                                          kOverrideSpecularMap};
    OverriddenParams &o = aOverrides[i];
    // The override keeps its own reference to the map. A null map empties the slot, resets the
    // type and clears the bit, so that pointer, type and bit agree.
    ReplaceCountedReference(o.aMaps[slot], map);
    o.aMapTypes[slot] = map != nullptr ? type : GFXMaterial::kMapTypeUnknown;
    MeshInstanceSetFlag(o.oFlags, kBits[slot], map != nullptr);
}

void GFXMeshInstance::SetOverriddenMap(uint32_t i, MapSlot slot, GFXTexture *map)
{
    // Each overload pairs its map class with the type tag for it. GetOverriddenMapTexture casts
    // the stored pointer by that tag alone, so a wrong tag here would make the cast invalid.
    SetOverriddenMapResource(i, slot, map, GFXMaterial::kMapTypeTexture);
}
void GFXMeshInstance::SetOverriddenMap(uint32_t i, MapSlot slot, GFXTextureClip *map)
{
    SetOverriddenMapResource(i, slot, map, GFXMaterial::kMapTypeTextureClip);
}
void GFXMeshInstance::SetOverriddenMap(uint32_t i, MapSlot slot, GFXRenderMap *map)
{
    SetOverriddenMapResource(i, slot, map, GFXMaterial::kMapTypeRenderMap);
}
void GFXMeshInstance::SetOverriddenMap(uint32_t i, MapSlot slot, GFXPixelMap *map)
{
    SetOverriddenMapResource(i, slot, map, GFXMaterial::kMapTypePixelMap);
}
void GFXMeshInstance::SetOverriddenMap(uint32_t i, MapSlot slot, MOVMovie *map)
{
    SetOverriddenMapResource(i, slot, map, GFXMaterial::kMapTypeMovie);
}

void GFXMeshInstance::SetOverriddenOpacity(uint32_t i, float value, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    // The factor decides the bit, not the value: opacity 0 with factor 1 is a real override, while
    // 0.5 with factor 0 is stored but off. A factor that is not a number is clamped to 0 and so is
    // off too.
    aOverrides[i].fOpacity = MeshInstanceClamp01(value);
    aOverrides[i].fOpacityFactor = MeshInstanceClamp01(factor);
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideOpacity,
                        aOverrides[i].fOpacityFactor > kMeshInstanceEpsilon);
}

void GFXMeshInstance::SetOverriddenAlphaRef(uint32_t i, float value, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    // Follows the opacity: both numbers are limited to 0 to 1, and the bit is set by the factor.
    aOverrides[i].fAlphaRef = MeshInstanceClamp01(value);
    aOverrides[i].fAlphaRefFactor = MeshInstanceClamp01(factor);
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideAlphaRef,
                        aOverrides[i].fAlphaRefFactor > kMeshInstanceEpsilon);
}

void GFXMeshInstance::SetOverriddenEffectIntensity(uint32_t i, float value, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].fEffectIntensity = MeshInstanceClamp01(value);
    aOverrides[i].fEffectIntensityFactor = MeshInstanceClamp01(factor);
}

void GFXMeshInstance::SetOverriddenNormalMapIntensity(uint32_t i, float value, float factor)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].fNormalMapIntensity = MeshInstanceClamp01(value);
    aOverrides[i].fNormalMapIntensityFactor = MeshInstanceClamp01(factor);
}

void GFXMeshInstance::SetAdditionalBaseMapUVOffset(uint32_t i, Vector2 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vBaseMapUVOffset = v;
    // An offset that is as good as zero would not move the coordinates, so it clears the bit.
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideBaseMapUVOffset, !v.IsNullEps());
}

void GFXMeshInstance::SetAdditionalEffectMapUVOffset(uint32_t i, Vector2 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vEffectMapUVOffset = v;
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideEffectMapUVOffset, !v.IsNullEps());
}

namespace {

bool MeshInstanceIsUnitScale(Vector2 const &v)
{
    // For a scale the neutral value is 1, not 0. The scale bits are set as soon as one component
    // is a millionth or more away from it.
    return Math::Abs(v.x - 1.0f) < kMeshInstanceEpsilon && Math::Abs(v.y - 1.0f) < kMeshInstanceEpsilon;
}

} // namespace

void GFXMeshInstance::SetAdditionalBaseMapUVScale(uint32_t i, Vector2 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vBaseMapUVScale = v;
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideBaseMapUVScale, !MeshInstanceIsUnitScale(v));
}

void GFXMeshInstance::SetAdditionalEffectMapUVScale(uint32_t i, Vector2 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vEffectMapUVScale = v;
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideEffectMapUVScale, !MeshInstanceIsUnitScale(v));
}

void GFXMeshInstance::SetAdditionalBaseMapUVRotation(uint32_t i, Vector3 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vBaseMapUVRotation = v;
    // Only z decides the bit, though the whole vector is stored and returned.
    MeshInstanceSetFlag(aOverrides[i].oFlags, kOverrideBaseMapUVRotation,
                        Math::Abs(v.z) >= kMeshInstanceEpsilon);
}

void GFXMeshInstance::SetAdditionalEffectMapUVRotation(uint32_t i, Vector3 const &v)
{
    if (!SetupMissingMaterialsOverriddes(i))
        return;
    aOverrides[i].vEffectMapUVRotation = v;
}

void GFXMeshInstance::ClearOverrides()
{
    // The entries hold counted references to their maps, which are released before the list goes.
    // With the list empty, GetOverrides returns null for each index.
    for (uint32_t i = 0; i < aOverrides.GetCount(); ++i)
        for (Resource *&map : aOverrides[i].aMaps)
            MeshInstanceRelease(map);
    aOverrides.RemoveAll();
}

// Defines a getter with a fallback for subsets without an override. The fallbacks are neutral: 1
// for scales, intensities and opacity, 0 for offsets, rotations and factors.
#define MESH_INSTANCE_GET(Type, Name, expression, fallback)                                                  \
    Type GFXMeshInstance::Name(uint32_t i) const                                                             \
    {                                                                                                        \
        OverriddenParams const *o = GetOverrides(i);                                                         \
        return o != nullptr ? Type(expression) : Type(fallback);                                             \
    }
MESH_INSTANCE_GET(GFXColor, GetOverriddenFresnel, o->oFresnel, GFXColor())
MESH_INSTANCE_GET(float, GetOverriddenFresnelFactor, o->fFresnelFactor, 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenShininess, o->iShininess *(1.0f / 255.0f), 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenShininessFactor, o->iShininessFactor *(1.0f / 255.0f), 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenEffectIntensity, o->fEffectIntensity, 1.0f)
MESH_INSTANCE_GET(float, GetOverriddenEffectIntensityFactor, o->fEffectIntensityFactor, 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenNormalMapIntensity, o->fNormalMapIntensity, 1.0f)
MESH_INSTANCE_GET(float, GetOverriddenNormalMapIntensityFactor, o->fNormalMapIntensityFactor, 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenOpacity, o->fOpacity, 1.0f)
MESH_INSTANCE_GET(float, GetOverriddenOpacityFactor, o->fOpacityFactor, 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenAlphaRef, o->fAlphaRef, 0.0f)
MESH_INSTANCE_GET(float, GetOverriddenAlphaRefFactor, o->fAlphaRefFactor, 0.0f)
MESH_INSTANCE_GET(uint16_t, GetOverriddenMaterialParameterFlags, o->oFlags.GetBits(), 0)
MESH_INSTANCE_GET(Vector2, GetAdditionalBaseMapUVOffset, o->vBaseMapUVOffset, Vector2(0.0f, 0.0f))
MESH_INSTANCE_GET(Vector2, GetAdditionalBaseMapUVScale, o->vBaseMapUVScale, Vector2(1.0f, 1.0f))
MESH_INSTANCE_GET(Vector3, GetAdditionalBaseMapUVRotation, o->vBaseMapUVRotation, Vector3(0.0f, 0.0f, 0.0f))
MESH_INSTANCE_GET(Vector2, GetAdditionalEffectMapUVOffset, o->vEffectMapUVOffset, Vector2(0.0f, 0.0f))
MESH_INSTANCE_GET(Vector2, GetAdditionalEffectMapUVScale, o->vEffectMapUVScale, Vector2(1.0f, 1.0f))
MESH_INSTANCE_GET(Vector3, GetAdditionalEffectMapUVRotation, o->vEffectMapUVRotation,
                  Vector3(0.0f, 0.0f, 0.0f))
#undef MESH_INSTANCE_GET

GFXMaterial::TextureMapType GFXMeshInstance::GetOverriddenMapType(uint32_t i, MapSlot slot) const
{
    OverriddenParams const *o = GetOverrides(i);
    return o != nullptr ? o->aMapTypes[slot] : GFXMaterial::kMapTypeUnknown;
}

Resource *GFXMeshInstance::GetOverriddenMap(uint32_t i, MapSlot slot) const
{
    OverriddenParams const *o = GetOverrides(i);
    return o != nullptr ? o->aMaps[slot] : nullptr;
}

GFXTexture *GFXMeshInstance::GetOverriddenMapTexture(uint32_t i, MapSlot slot, float time) const
{
    Resource *map = GetOverriddenMap(i, slot);
    if (map == nullptr)
        return nullptr;
    // The tag stored with the map tells which class is behind the Resource pointer. The time
    // matters only for a texture clip, and no reference is added to the texture returned.
    switch (GetOverriddenMapType(i, slot)) {
    case GFXMaterial::kMapTypeTexture:
        return static_cast<GFXTexture *>(map);
    case GFXMaterial::kMapTypeTextureClip:
        return static_cast<GFXTextureClip *>(map)->GetTextureAtTime(time);
    case GFXMaterial::kMapTypeRenderMap:
        return static_cast<GFXRenderMap *>(map)->GetColorTexture();
    case GFXMaterial::kMapTypePixelMap:
        return static_cast<GFXPixelMap *>(map)->GetTexture();
    case GFXMaterial::kMapTypeMovie:
        return static_cast<MOVMovie *>(map)->GetTexture();
    default:
        return nullptr;
    }
}

// ----------------------------------------------------------------------
// Whole-instance operations

bool GFXMeshInstance::Optimize()
{
    if (pMesh == nullptr)
        return true;
    uint32_t const count = pMesh->GetSubsetCount();
    for (uint32_t i = 0; i < count; ++i) {
        GFXMaterial const *m = GetMaterial(i);
        GFXVertexBuffer const *vb = pMesh->GetSubsetAt(i)->GetVB();
        GFXVertexBuffer const *colours = GetColorVB(i);
        // Colours with a vertex count other than the mesh's cannot be matched to its vertices and
        // are dropped. Otherwise the material decides: using neither colour nor alpha drops the
        // buffer, alpha alone overwrites the RGB, colour alone makes the alpha opaque, and both
        // leave it as it is. A missing material counts as using neither.
        if (vb != nullptr && colours != nullptr && vb->GetVertexCount() != colours->GetVertexCount())
            SetColorVB(i, nullptr);
        else if (m == nullptr || !m->UseVertexColor()) {
            if (m == nullptr || !m->UseVertexAlpha())
                SetColorVB(i, nullptr);
            else
                ClearColorVBColor(i);
        } else if (!m->UseVertexAlpha())
            ClearColorVBAlpha(i);
        if (m == nullptr || !m->UseLightOrAmbientOcclusionMap())
            SetLightMapVB(i, nullptr);
    }
    // Buffers past the last subset do not keep a list alive here. The light map texture goes with
    // its list, as no subset has coordinates for it any more.
    if (!MeshInstanceAnyPresent(aColorVBs, count))
        ClearColorVBs();
    if (!MeshInstanceAnyPresent(aLightMapVBs, count)) {
        ClearLightMapVBs();
        MeshInstanceRelease(pLightMapTexture);
    }
    return true;
}

bool GFXMeshInstance::Copy(GFXMeshInstance const *source)
{
    if (source == nullptr)
        return false;
    // Mesh and materials are shared with the source, while colour and light map buffers are
    // duplicated. The source's overrides, light map texture and runtime buffers are not taken
    // over. The source must be another object, because the buffer lists here are cleared before
    // its lists are read.
    iRenderOptions = source->iRenderOptions;
    iOpacity = source->iOpacity;
    oLightMask = source->oLightMask;
    oProjectorMask = source->oProjectorMask;
    SetMesh(source->pMesh);
    // Lists of different lengths are rebuilt whole, with one reference taken per material and the
    // shadow counts copied along. With equal lengths SetMaterial does the counting and passes over
    // slots that already agree.
    if (aMaterials.GetCount() != source->aMaterials.GetCount()) {
        ClearMaterials();
        for (uint32_t i = 0; i < source->aMaterials.GetCount(); ++i) {
            GFXMaterial *m = source->aMaterials[i];
            if (m != nullptr)
                m->AddRef();
            aMaterials.Add(m);
        }
        iDynShadowCasterCount = source->iDynShadowCasterCount;
        iDynShadowReceiverCount = source->iDynShadowReceiverCount;
    } else
        for (uint32_t i = 0; i < source->aMaterials.GetCount(); ++i)
            SetMaterial(i, source->aMaterials[i]);

    ClearColorVBs();
    MeshInstanceCopyBuffers(source->aColorVBs, aColorVBs);
    // ClearColorVBs has just cleared this bit, and the copies went into the list without
    // SetColorVB, so it has to be set by hand.
    if (!source->aColorVBs.IsEmpty())
        iFlags |= kFlagColorVBs;
    ClearLightMapVBs();
    MeshInstanceCopyBuffers(source->aLightMapVBs, aLightMapVBs);
    if (!source->aLightMapVBs.IsEmpty())
        iFlags |= kFlagLightMapVBs;
    return true;
}

void GFXMeshInstance::TrimToSubsetCount()
{
    if (pMesh == nullptr)
        return;
    uint32_t const count = pMesh->GetSubsetCount();
    // Removes from the end: 5 materials on a mesh of 3 subsets lose numbers 4 and 3. Each is
    // counted out while its reference is still held.
    while (aMaterials.GetCount() > count) {
        CountShadowProperties(aMaterials.GetLast(), -1);
        MeshInstanceRelease(aMaterials.GetLast());
        aMaterials.RemoveLast();
    }
    for (Array<GFXVertexBuffer *> *list : {&aColorVBs, &aLightMapVBs})
        while (list->GetCount() > count) {
            MeshInstanceRelease(list->GetLast());
            list->RemoveLast();
        }
}

bool GFXMeshInstance::SaveBufferList(File &file, Array<GFXVertexBuffer *> &list, char const *failure)
{
    // The section holds the count, then for each slot either a 0 byte or the marker followed by
    // the buffer. Empty slots are written too, so that the later ones keep their index. The
    // section is closed after a failure as well, so begin and end stay paired.
    file.BeginWriteSection();
    file << list.GetCount();
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (list[i] == nullptr) {
            file << uint8_t(0);
            continue;
        }
        file << kMeshInstanceMarkerPresent;
        if (!list[i]->Save(file)) {
            Log::Warning(LogCategory::kLoadSave, failure);
            break;
        }
    }
    file.EndWriteSection();
    return true;
}

bool GFXMeshInstance::Save(File &file)
{
    // Runs first so that buffers the materials do not use are not written. Saving can therefore
    // drop or rewrite colours of the instance in memory.
    Optimize();
    // Order and widths have to match Load, which for its newest records reads the options, the
    // opacity and two 16-bit masks, then the mesh name, the materials, the colours and the light
    // map coordinates.
    file << iRenderOptions << iOpacity << oLightMask.GetBits() << oProjectorMask.GetBits();
    file.BeginWriteSection();
    // A mesh that is not persistent is saved as an empty name. Load then warns and leaves the mesh
    // unset.
    file << (pMesh != nullptr && pMesh->IsPersistant() ? pMesh->GetNameForSaveInPack() : String());
    file.EndWriteSection();

    // Has to come before the first count is written, so that no list goes into the file with more
    // entries than the mesh has subsets.
    TrimToSubsetCount();
    file.BeginWriteSection();
    file << aMaterials.GetCount();
    for (uint32_t i = 0; i < aMaterials.GetCount(); ++i) {
        // Materials are found again by name on loading, so one without a name is written as an
        // empty slot.
        String const name = aMaterials[i] != nullptr ? aMaterials[i]->GetNameForSaveInPack() : String();
        if (name.IsEmpty())
            file << uint8_t(0);
        else
            file << kMeshInstanceMarkerPresent << name;
    }
    file.EndWriteSection();
    SaveBufferList(file, aColorVBs, "Could not save mesh instance vertex colors.");
    SaveBufferList(file, aLightMapVBs, "Could not save mesh instance lightmap UVs.");
    return true;
}

bool GFXMeshInstance::LoadBufferList(File &file, unsigned char version, bool colours)
{
    Array<GFXVertexBuffer *> &list = colours ? aColorVBs : aLightMapVBs;
    if (colours)
        ClearColorVBs();
    else
        ClearLightMapVBs();
    // Colour lists up to version 3 have no section round them. Light map lists are read from
    // version 23 on and have one in each case.
    bool const section = !colours || version > 3;
    if (section)
        file.BeginReadSection();
    uint32_t count = 0;
    file >> count;
    // Each entry is at least its marker.
    uint32_t const left = file.GetLength() - file.GetOffset();
    // Stops a damaged count before the loop: a count of a million with 200 bytes left is refused
    // at once.
    bool ok = !file.HasError() && count <= left;
    String const meshName = MeshInstanceMeshName(pMesh);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint8_t marker = 0;
        file >> marker;
        GFXVertexBuffer *vb = nullptr;
        if (marker == kMeshInstanceMarkerPresent) {
            if (!GFXVertexBuffer::CreateEmpty(&vb)) {
                Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer");
                Log::Warning(LogCategory::kLoadSave, colours ? "Could not load mesh instance vertex colors"
                                                             : "Could not load mesh instance lightmap UVs.");
                ok = false;
            } else if (!vb->Load(file)) {
                if (colours) {
                    Log::WarningF(LogCategory::kLoadSave,
                                  "Could not load mesh instance vertex colors (%s.msh)",
                                  meshName.GetBuffer());
                    MeshInstanceRelease(vb);
                } else
                    Log::Warning(LogCategory::kLoadSave, "Could not load mesh instance lightmap UVs.");
                // A buffer that does not load spoils the whole list only if the file itself is in
                // error; otherwise reading goes on with the next entry.
                ok = !file.HasError();
            } else if (vb->GetVertexCount() != 0 &&
                       vb->GetVertexFormat() !=
                           (colours ? GFXVertexBuffer::kFormatC : GFXVertexBuffer::kFormatT)) {
                // The same formats as SetColorVB and SetLightMapVB take: the
                // renderer reads only colours or only coordinates from them.
                Log::WarningF(LogCategory::kLoadSave,
                              "Mesh instance %s of the wrong vertex format: discarded (%s.msh)",
                              colours ? "vertex colors" : "lightmap UVs", meshName.GetBuffer());
                MeshInstanceRelease(vb);
            } else if (colours && pMesh != nullptr) {
                // This check needs the mesh, which is why Load sets the mesh before it reads the
                // colours. Colours for a subset the mesh does not have are dropped.
                GFXMeshSubset *subset = pMesh->GetSubsetAt(i);
                if (subset == nullptr) {
                    Log::WarningF(LogCategory::kLoadSave,
                                  "Invalid mesh instance vertex colors : discarded (%s.msh)",
                                  meshName.GetBuffer());
                    MeshInstanceRelease(vb);
                } else if (subset->GetVB() != nullptr &&
                           vb->GetVertexCount() != subset->GetVB()->GetVertexCount()) {
                    // Brought to the mesh's vertex count, because Optimize would drop a buffer
                    // whose count differs.
                    vb->Resize(subset->GetVB()->GetVertexCount());
                    Log::WarningF(LogCategory::kLoadSave,
                                  "Invalid mesh instance vertex colors : fixed (%s.msh)",
                                  meshName.GetBuffer());
                }
            }
        }
        // Null is added as well, so that entry i goes on meaning subset i. The list takes over the
        // reference from the buffer's creation.
        list.Add(vb);
    }
    if (section)
        file.EndReadSection();
    if (count > 0 && !list.IsEmpty())
        iFlags |= colours ? kFlagColorVBs : kFlagLightMapVBs;
    return ok;
}

bool GFXMeshInstance::Load(File &file, unsigned char version)
{
    Kernel *kernel = Kernel::GetInstance();
    if (version >= 2) {
        file >> iRenderOptions;
        // Records up to version 32 keep just the two billboard bits; whatever else they hold in
        // this field is masked off.
        if (version <= 32)
            iRenderOptions &= kRenderOptionPointBillboard | kRenderOptionYAxisBillboard;
    }
    if (version == 9 || version == 10) {
        // Versions 9 and 10 store the opacity as a float, followed by a second float that is read
        // just to step over it. From version 11 on the opacity is one byte.
        float opacity = 1.0f, skipped = 0.0f;
        file >> opacity >> skipped;
        SetOpacity(opacity);
    } else if (version >= 11) {
        file >> iOpacity;
        if (version >= 46) {
            uint16_t mask = 0;
            file >> mask;
            oLightMask.SetBits(mask);
        }
        if (version >= 48) {
            uint16_t mask = 0;
            file >> mask;
            oProjectorMask.SetBits(mask);
        }
        // Versions 11 to 13 have two more bytes here and version 14 has one. They are stepped over
        // so that the mesh name is read from the right place.
        if (version <= 14)
            file.Forward(version <= 13 ? 2 : 1);
    }
    if (version >= 5) {
        file.BeginReadSection();
        String name;
        file >> name;
        file.EndReadSection();
        if (name.IsEmpty())
            Log::Warning(LogCategory::kLoadSave, "Trying to load a mesh instance with empty mesh name");
        else {
            String fullName = kernel->GetPackName();
            fullName += name;
            auto *mesh = static_cast<GFXMesh *>(
                kernel->GetResourceFactory()->GetResource(Resource::kTypeMesh, fullName));
            if (mesh == nullptr)
                Log::Warning(LogCategory::kLoadSave, "Trying to load a mesh instance with unknown mesh name");
            else {
                SetMesh(mesh);
                // SetMesh takes a reference of its own, so the one from the lookup is given back.
                mesh->Release();
            }
        }
    }

    ClearMaterials();
    bool ok = !file.HasError();
    if (version >= 4 && ok) {
        file.BeginReadSection();
        uint32_t count = 0;
        file >> count;
        // As for the buffers, an entry takes at least one byte, so a count above the bytes left
        // means a damaged record.
        ok = !file.HasError() && count <= file.GetLength() - file.GetOffset();
        for (uint32_t i = 0; ok && i < count; ++i) {
            uint8_t marker = 0;
            file >> marker;
            GFXMaterial *material = nullptr;
            if (marker == kMeshInstanceMarkerPresent) {
                String name;
                file >> name;
                if (name.IsEmpty())
                    Log::Warning(LogCategory::kLoadSave, "Null material name, discarding it.");
                else {
                    String fullName = kernel->GetPackName();
                    fullName += name;
                    material = static_cast<GFXMaterial *>(
                        kernel->GetResourceFactory()->GetResource(Resource::kTypeMaterial, fullName));
                    if (material == nullptr)
                        Log::WarningF(LogCategory::kLoadSave, "Invalid material '%s', discarding it.",
                                      name.GetBuffer());
                }
            }
            // The list holds the lookup's own reference.
            aMaterials.Add(material);
            // The material went into the list without SetMaterial, so the shadow counts are
            // brought up to date here. A material that was not found leaves a null slot and counts
            // for nothing.
            CountShadowProperties(material, 1);
            ok = !file.HasError();
        }
        file.EndReadSection();
    }
    // The colours are read for every version, the light map coordinates from 23 on. After a
    // failure nothing more is read, as the position in the file can no longer be relied on.
    ok = ok && LoadBufferList(file, version, true);
    if (ok && version >= 23)
        ok = LoadBufferList(file, version, false);
    if (!ok || file.HasError()) {
        Log::Warning(LogCategory::kLoadSave, "Mesh instance record is damaged");
        // What was read up to the failure stays in the instance, so a caller that gets false holds
        // an incomplete one.
        return false;
    }

    if (version < 24) {
        // In these older records, real colours on a subset whose material is not a dynamic
        // lighting receiver turn on vertex colour pre-lighting. This changes the material itself,
        // which other instances may share.
        for (uint32_t i = 0; i < aColorVBs.GetCount() && i < aMaterials.GetCount(); ++i) {
            GFXMaterial *m = aMaterials[i];
            GFXVertexBuffer *vb = aColorVBs[i];
            if (m == nullptr || vb == nullptr || m->IsDynLightingReceiver())
                continue;
            bool hasColour = false, hasAlpha = false;
            vb->AnalyzeColorValues(hasColour, hasAlpha);
            if (hasColour) {
                m->SetPreLightingReceiver(true);
                m->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);
            }
        }
        // Comes after the loop because it keeps or drops colours by what the materials say.
        Optimize();
    }
    GFXDeviceCaps const *caps = MeshInstanceCaps();
    // Builds the interleaved buffers during loading on devices with this capability. The result is
    // ignored: where a build fails, the subset's own buffer is returned and the load still
    // succeeds.
    if (pMesh != nullptr && caps != nullptr && caps->interleavedMeshBuffers)
        for (uint32_t i = 0; i < pMesh->GetSubsetCount(); ++i)
            GetRuntimeInterleavedVB(i);
    return true;
}

// ----------------------------------------------------------------------
// Runtime buffers

GFXVertexBuffer *GFXMeshInstance::GetRuntimeInterleavedVB(uint32_t i)
{
    GFXMeshSubset *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    if (subset == nullptr)
        return nullptr;
    // Without colours or a light map of its own the instance can use the mesh's buffer. A buffer
    // built earlier is returned as it is, so ClearRuntimeInterleavedVB must be called before a
    // change of colours or coordinates can show.
    bool const wanted = GetColorVB(i) != nullptr || HasLightMap(i);
    if (wanted) {
        if (i < aRuntimeInterleavedVBs.GetCount() && aRuntimeInterleavedVBs[i] != nullptr)
            return aRuntimeInterleavedVBs[i];
        if (BuildRuntimeInterleavedVB(i) && i < aRuntimeInterleavedVBs.GetCount() &&
            aRuntimeInterleavedVBs[i] != nullptr)
            return aRuntimeInterleavedVBs[i];
    }
    return subset->GetVB();
}

bool GFXMeshInstance::BuildRuntimeInterleavedVB(uint32_t i)
{
    GFXMeshSubset *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    GFXVertexBuffer *source = subset != nullptr ? subset->GetVB() : nullptr;
    if (source == nullptr)
        return false;
    if (i < aRuntimeInterleavedVBs.GetCount() && aRuntimeInterleavedVBs[i] != nullptr)
        return true;
    GFXDeviceCaps const *caps = MeshInstanceCaps();
    // Without multitexture both the mesh's second coordinate set and the light map are left out of
    // the format.
    bool const multitexture = caps != nullptr && caps->multitexture;
    bool const reversed = caps != nullptr && caps->reversedVertexFormats;
    bool const bgra = caps != nullptr && caps->bgraVertexColors;
    bool const skinned = source->HasSkinningInfos();
    bool const set1 = multitexture && source->HasTexCoordInfos(1);
    GFXVertexBuffer *lightmap = multitexture && HasLightMap(i) ? GetLightMapVB(i) : nullptr;
    using VF = GFXVertexBuffer::VertexFormat;
    // The format has one texture set, one more if the mesh has a second set and one more for a
    // light map, plus weights and matrix indices if it is skinned. A skinned mesh with a light map
    // but no second set gets kFormatPNCTTWI. The reversed layout applies only to the unskinned
    // case with a single set.
    VF format = GFXVertexBuffer::kFormatPNCT;
    if (!set1 && !lightmap)
        format = skinned ? GFXVertexBuffer::kFormatPNCTWI
                         : (reversed ? GFXVertexBuffer::kFormatTCNP : GFXVertexBuffer::kFormatPNCT);
    else if (set1 && lightmap)
        format = skinned ? GFXVertexBuffer::kFormatPNCTTTWI : GFXVertexBuffer::kFormatPNCTTT;
    else
        format = skinned ? GFXVertexBuffer::kFormatPNCTTWI : GFXVertexBuffer::kFormatPNCTT;

    uint32_t const count = source->GetVertexCount();
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count, &vb))
        return false;
    MeshInstanceGrow(aRuntimeInterleavedVBs, i + 1);
    // The list owns the buffer from here on, and later calls find it and return early.
    aRuntimeInterleavedVBs[i] = vb;
    if (!vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return true;
    if (skinned)
        vb->SetSkinningMaxWeights(source->GetSkinningMaxWeights());
    GFXVertexBuffer *colours = GetColorVB(i);
    // The light map coordinates follow the mesh's own sets: index 2 if it has two, index 1 if it
    // has one.
    uint32_t const lightmapSet = set1 ? 2 : 1;
    // The result of each lock is kept, since a buffer may be read and unlocked only if its own
    // lock succeeded.
    bool const sourceLocked =
        source->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone);
    bool const coloursLocked = colours != nullptr && colours->Lock(GFXVertexBuffer::kLockRead, 0, 0,
                                                                   GFXVertexBuffer::kLockOptionNone);
    bool const lightmapLocked = lightmap != nullptr && lightmap->Lock(GFXVertexBuffer::kLockRead, 0, 0,
                                                                      GFXVertexBuffer::kLockOptionNone);
    for (uint32_t v = 0; sourceLocked && v < count; ++v) {
        Vector3 const p = source->GetPosition(v);
        Vector3 const n = source->GetNormal(v);
        Vector2 const t0 = source->GetTexCoord(v, 0);
        vb->SetPosition(v, p.x, p.y, p.z);
        vb->SetNormal(v, n.x, n.y, n.z);
        vb->SetTexCoord(v, 0, t0.x, t0.y);
        if (set1) {
            Vector2 const t1 = source->GetTexCoord(v, 1);
            vb->SetTexCoord(v, 1, t1.x, t1.y);
        }
        if (skinned)
            for (uint32_t k = 0; k < 4; ++k) {
                vb->GetLockedData(v)[vb->GetWeightOffset() + k] = source->GetSkinningWeight(v, k);
                vb->GetLockedData(v)[vb->GetMatrixOffset() + k] = source->GetSkinningMatrixIndex(v, k);
            }
        // The colour buffer can be shorter than the mesh's, so the vertex is tested against its
        // own count; the light map is treated likewise.
        if (coloursLocked && v < colours->GetVertexCount()) {
            unsigned char const *from = colours->GetLockedData(v) + colours->GetColorOffset();
            unsigned char *to = vb->GetLockedData(v) + vb->GetColorOffset();
            memcpy(to, from, 4);
            if (bgra) {
                // Swaps the first and third bytes for devices that want blue first: 10, 20, 30, 40
                // becomes 30, 20, 10, 40.
                to[0] = from[2];
                to[2] = from[0];
            }
        }
        if (lightmapLocked && v < lightmap->GetVertexCount()) {
            Vector2 const uv = lightmap->GetTexCoord(v, 0);
            vb->SetTexCoord(v, lightmapSet, uv.x, uv.y);
        }
    }
    if (lightmap != nullptr)
        vb->SetLightmapTexCoordIndex(uint8_t(lightmapSet));
    if (lightmapLocked)
        lightmap->Unlock();
    if (coloursLocked)
        colours->Unlock();
    if (sourceLocked)
        source->Unlock();
    vb->Unlock();
    return true;
}

void GFXMeshInstance::ClearRuntimeInterleavedVB(uint32_t i)
{
    // Leaves a null slot, so the next GetRuntimeInterleavedVB builds from the current colours and
    // coordinates.
    if (i < aRuntimeInterleavedVBs.GetCount())
        MeshInstanceRelease(aRuntimeInterleavedVBs[i]);
}

void GFXMeshInstance::ClearRuntimeInterleavedVBs() { MeshInstanceReleaseAll(aRuntimeInterleavedVBs); }

bool GFXMeshInstance::BuildRuntimeUnindexedColorVB(uint32_t i)
{
    if (!AcceptsSubsetIndex(i))
        return false;
    MeshInstanceGrow(aRuntimeUnindexedColorVBs, i + 1);
    GFXVertexBuffer *colours = GetColorVB(i);
    if (colours == nullptr)
        return false;
    GFXMeshSubset *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    GFXIndexBuffer *ib = subset != nullptr ? subset->GetIB() : nullptr;
    GFXVertexBuffer *&runtime = aRuntimeUnindexedColorVBs[i];
    // Without indices there is already one colour per drawn vertex, so the colour buffer itself is
    // used, with a reference of its own.
    if (ib == nullptr) {
        ReplaceCountedReference(runtime, colours);
        iFlags |= kFlagRuntimeUnindexedColorVBs;
        return true;
    }
    uint32_t const count = ib->GetIndexCount();
    // The slot may hold the shared colour buffer from the case above, which must not be written
    // over, so it is replaced too. A buffer of the right size is reused and refilled on each call.
    if (runtime == nullptr || runtime == colours || runtime->GetVertexCount() != count) {
        MeshInstanceRelease(runtime);
        if (!GFXVertexBuffer::Create(colours->GetVertexFormat(), colours->GetUsage(), 0, count, &runtime))
            return false;
    }
    bool ok = false;
    if (ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        if (colours->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            if (runtime->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
                uint32_t const stride = colours->GetVertexSize();
                for (uint32_t k = 0; k < count; ++k) {
                    // Entry k gets the colour of the vertex that index k names: indices 0, 1, 2,
                    // 2, 1, 3 give six entries. An index past the colour buffer is skipped rather
                    // than read.
                    uint32_t const index = ib->GetIndex(k);
                    if (index < colours->GetVertexCount())
                        memcpy(runtime->GetLockedData(k), colours->GetLockedData(index), stride);
                }
                runtime->Unlock();
                ok = true;
            }
            colours->Unlock();
        }
        ib->Unlock();
    }
    // If one of the three locks failed, the buffer is dropped, so that the getter returns null
    // rather than old or unfilled colours.
    if (!ok) {
        MeshInstanceRelease(runtime);
        return false;
    }
    iFlags |= kFlagRuntimeUnindexedColorVBs;
    return true;
}

GFXVertexBuffer *GFXMeshInstance::GetRuntimeUnindexedColorVB(uint32_t i) const
{
    return (iFlags & kFlagRuntimeUnindexedColorVBs) != 0 && i < aRuntimeUnindexedColorVBs.GetCount()
               ? aRuntimeUnindexedColorVBs[i]
               : nullptr;
}

void GFXMeshInstance::DestroyRuntimeUnindexedColorVB(uint32_t i)
{
    if (i < aRuntimeUnindexedColorVBs.GetCount())
        MeshInstanceRelease(aRuntimeUnindexedColorVBs[i]);
}

void GFXMeshInstance::DestroyRuntimeUnindexedColorVBs()
{
    MeshInstanceReleaseAll(aRuntimeUnindexedColorVBs);
    iFlags &= ~kFlagRuntimeUnindexedColorVBs;
}

bool GFXMeshInstance::CreateRuntimeDynamicIB(uint32_t i)
{
    GFXMeshSubset *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    if (subset == nullptr || subset->GetVB() == nullptr || HasSkinningData())
        return false;
    if (GetRuntimeDynamicIB(i) != nullptr)
        return true;
    uint32_t const vertexCount = subset->GetVB()->GetVertexCount();
    if (vertexCount > kMeshInstanceMaxCulledVertices) {
        Log::Warning(LogCategory::kRendering, "Could not create culling tree (too much vertices)");
        return false;
    }
    // The tree belongs to the subset, so one that is already there is used again by other
    // instances of the mesh.
    if (subset->GetCullingTree() == nullptr && !subset->BuildCullingTree(16))
        return false;
    // Room for the whole subset: its index count, or one index per vertex if it has no index
    // buffer. The indices are two bytes wide, hence the vertex limit above.
    uint32_t const count = subset->GetIB() != nullptr ? subset->GetIB()->GetIndexCount() : vertexCount;
    GFXIndexBuffer *ib = nullptr;
    if (!GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, count, &ib))
        return false;
    // Starts with no usable indices, so UpdateRuntimeDynamicIB has to run before the buffer that
    // ChooseIB returns can draw something.
    ib->SetUsableIndexCount(0);
    MeshInstanceGrow(aRuntimeDynamicIBs, i + 1);
    aRuntimeDynamicIBs[i] = ib;
    iFlags |= kFlagRuntimeDynamicIBs;
    return true;
}

GFXIndexBuffer *GFXMeshInstance::GetRuntimeDynamicIB(uint32_t i) const
{
    return HasRuntimeDynamicIBs() && i < aRuntimeDynamicIBs.GetCount() ? aRuntimeDynamicIBs[i] : nullptr;
}

void GFXMeshInstance::DestroyRuntimeDynamicIB(uint32_t i)
{
    if (i < aRuntimeDynamicIBs.GetCount())
        MeshInstanceRelease(aRuntimeDynamicIBs[i]);
}

void GFXMeshInstance::DestroyRuntimeDynamicIBs()
{
    MeshInstanceReleaseAll(aRuntimeDynamicIBs);
    iFlags &= ~kFlagRuntimeDynamicIBs;
}

bool GFXMeshInstance::UpdateRuntimeDynamicIB(uint32_t i, Frustum const &frustum, Matrix44 const *toMeshSpace,
                                             Matrix44 const *fromMeshSpace)
{
    GFXMeshSubset *subset = pMesh != nullptr ? pMesh->GetSubsetAt(i) : nullptr;
    GFXCullingTree const *tree = subset != nullptr ? subset->GetCullingTree() : nullptr;
    // Fails without a culling tree, which CreateRuntimeDynamicIB builds when the subset has none.
    if (tree == nullptr)
        return false;
    return tree->UpdateIB(GetRuntimeDynamicIB(i), frustum, false, toMeshSpace, fromMeshSpace);
}

bool GFXMeshInstance::UpdateRuntimeDynamicIBs(Frustum const &frustum, Matrix44 const *toMeshSpace,
                                              Matrix44 const *fromMeshSpace)
{
    bool ok = true;
    // The update stands to the left of &&, so it runs for each buffer even after one has failed; a
    // single failure makes the result false. With no buffers the result is true.
    for (uint32_t i = 0; i < aRuntimeDynamicIBs.GetCount(); ++i)
        if (aRuntimeDynamicIBs[i] != nullptr)
            ok = UpdateRuntimeDynamicIB(i, frustum, toMeshSpace, fromMeshSpace) && ok;
    return ok;
}

} // namespace Tovarin::EngineCore
