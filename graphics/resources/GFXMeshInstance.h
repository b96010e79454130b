/*
 * Keeps the look of one drawn object apart from the mesh it shares, so that many objects can use
 * the same mesh and still differ. Setters fill lists indexed by subset, and the overrides of a
 * subset sit together in one record whose bits can tell a set value from a default. Getters hand
 * out stored pointers or values, and several of them trust a bit in iFlags before they look at the
 * pointer behind it. The runtime buffers are kept in lists of their own, with separate calls to
 * build, query and destroy them, so they can go without touching the stored data.
 */
#pragma once

#include "foundation/Array.h"
#include "foundation/BitSet.h"
#include "foundation/GFXColor.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXRenderable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Frustum;
class GFXIndexBuffer;
class GFXMesh;
class GFXMorphingData;
class GFXPixelMap;
class GFXRenderMap;
class GFXSkinningData;
class GFXTexture;
class GFXTextureClip;
class GFXVertexBuffer;
class Matrix44;
class MOVMovie;
class Resource;

// One object's use of a shared mesh: per subset the material to draw it
// with, optional overrides of material parameters, an optional per-vertex
// colour buffer and an optional lightmap coordinate buffer; instance-wide
// render options, opacity, light and projector masks and the skinning state
// of a skinned mesh. For drawing it derives per subset an interleaved
// vertex buffer, an unindexed colour buffer and a dynamic index buffer
// refilled by frustum culling. Every per-subset index is a subset index of
// the mesh.
class GFXMeshInstance : public GFXRenderable
{
public:
    // Each option is one bit of iRenderOptions, so options combine freely: a static occluder that
    // is also a Y axis billboard is stored as 0x04 | 0x10 = 0x14. The value 0x08 has no name here.
    enum RenderOption : uint32_t
    {
        kRenderOptionDynamicOccluder = 0x01,
        kRenderOptionPointBillboard = 0x02,
        kRenderOptionStaticOccluder = 0x04,
        kRenderOptionYAxisBillboard = 0x10,
        kRenderOptionIgnoreShadowsWhenOccluded = 0x20,
        kRenderOptionIgnoreShadowsWhenOutOfFrustum = 0x40
    };

    // These eight bits fill iFlags completely, since it is a uint8_t. A ninth flag needs a wider
    // field, and everything that stores or returns the flags as eight bits has to follow.
    static constexpr uint8_t kFlagRuntimeUnindexedColorVBs = 0x01;
    static constexpr uint8_t kFlagOverrides = 0x02;
    static constexpr uint8_t kFlagColorVBs = 0x04;
    static constexpr uint8_t kFlagLightMapVBs = 0x08;
    static constexpr uint8_t kFlagLightMapTexture = 0x10;
    static constexpr uint8_t kFlagSkinningData = 0x20;
    static constexpr uint8_t kFlagMorphingData = 0x40;
    static constexpr uint8_t kFlagRuntimeDynamicIBs = 0x80;

    // Overridden parameter bits.
    static constexpr uint16_t kOverrideEmissive = 0x0002;
    // Bits combine within one record: overridden emissive and base map give 0x0002 | 0x0020 =
    // 0x0022. The highest constant, 0x8000, takes the last bit of a uint16_t. Fresnel, shininess,
    // effect map rotation and the two map intensities have no constant of their own here.
    static constexpr uint16_t kOverrideAmbient = 0x0004;
    static constexpr uint16_t kOverrideDiffuse = 0x0008;
    static constexpr uint16_t kOverrideSpecular = 0x0010;
    static constexpr uint16_t kOverrideBaseMap = 0x0020;
    static constexpr uint16_t kOverrideEffectMap = 0x0040;
    static constexpr uint16_t kOverrideNormalMap = 0x0080;
    static constexpr uint16_t kOverrideSpecularMap = 0x0100;
    static constexpr uint16_t kOverrideOpacity = 0x0200;
    static constexpr uint16_t kOverrideAlphaRef = 0x0400;
    static constexpr uint16_t kOverrideBaseMapUVOffset = 0x0800;
    static constexpr uint16_t kOverrideBaseMapUVScale = 0x1000;
    static constexpr uint16_t kOverrideBaseMapUVRotation = 0x2000;
    static constexpr uint16_t kOverrideEffectMapUVOffset = 0x4000;
    static constexpr uint16_t kOverrideEffectMapUVScale = 0x8000;

    // Per-subset lists may always hold this many entries, and as many as the
    // mesh has subsets when it has more; a larger index is refused, so no
    // list grows towards an index no mesh can have.
    static constexpr uint32_t kMaxSubsetsWithoutMesh = 256;

    // The four map slots of an override record.
    enum MapSlot : uint8_t
    {
        // The values are used as positions in the four-entry arrays of OverriddenParams, so they
        // must stay dense and start at 0. A fifth slot needs both arrays enlarged and one more
        // kMapTypeUnknown in the initialiser, as a missing entry would become zero instead.
        kMapBase = 0,
        kMapEffect = 1,
        kMapNormal = 2,
        kMapSpecular = 3
    };

    // Records are held by value in aOverrides. The struct has no destructor or copy code of its
    // own, so copying or dropping a record changes no reference count on its maps; the code that
    // does so must settle any counts itself.
    struct OverriddenParams
    {
        GFXColor oEmissive, oAmbient, oDiffuse, oSpecular, oFresnel;
        // Several parameters are a value with a factor beside it. The two are stored and returned
        // separately, so a reader needs both getters to have the whole override.
        float fFresnelFactor = 0.0f;
        GFXMaterial::TextureMapType aMapTypes[4] = {
            GFXMaterial::kMapTypeUnknown, GFXMaterial::kMapTypeUnknown, GFXMaterial::kMapTypeUnknown,
            GFXMaterial::kMapTypeUnknown};
        // Only the common base pointer is kept. The entry of aMapTypes at the same position says
        // which class stands behind it, so the two must change together or a later cast goes to
        // the wrong class.
        Resource *aMaps[4] = {nullptr, nullptr, nullptr, nullptr};
        float fOpacity = 0.0f, fOpacityFactor = 0.0f;
        float fAlphaRef = 0.0f, fAlphaRefFactor = 0.0f;
        Vector2 vBaseMapUVOffset{0.0f, 0.0f};
        // Scales start at 1 and offsets and rotations at 0, the values that leave a coordinate as
        // it was. A scale starting at 0 would pull all coordinates onto one point.
        Vector2 vBaseMapUVScale{1.0f, 1.0f};
        Vector3 vBaseMapUVRotation{0.0f, 0.0f, 0.0f};
        Vector2 vEffectMapUVOffset{0.0f, 0.0f};
        Vector2 vEffectMapUVScale{1.0f, 1.0f};
        Vector3 vEffectMapUVRotation{0.0f, 0.0f, 0.0f};
        float fEffectIntensity = 0.0f, fEffectIntensityFactor = 0.0f;
        float fNormalMapIntensity = 0.0f, fNormalMapIntensityFactor = 0.0f;
        // Both are stored as bytes although their accessors work in float, so no more than 256
        // distinct values of each can be kept and a value may come back rounded.
        uint8_t iShininess = 0, iShininessFactor = 0;
        // A default opacity of 0 and an opacity overridden to 0 look the same in the value itself;
        // only a bit here can tell them apart.
        BitField16 oFlags;
    };

    GFXMeshInstance();
    // The base destructor is virtual, so deleting an instance through a GFXRenderable pointer runs
    // this one too.
    ~GFXMeshInstance() override;
    // A member by member copy would duplicate the raw pointers without counting the new holder.
    // Duplicating an instance goes through Copy, which can also report failure.
    GFXMeshInstance(GFXMeshInstance const &) = delete;
    GFXMeshInstance &operator=(GFXMeshInstance const &) = delete;

    // ------------------------------------------------------------------
    // Mesh, materials, buffers

    void SetMesh(GFXMesh *mesh);
    // Null until a mesh is set. No reference is added for the caller, who must take one to keep
    // the mesh beyond the life of this instance's pointer.
    GFXMesh *GetMesh() const { return pMesh; }
    // Whether a per-subset list may hold index i.
    bool AcceptsSubsetIndex(uint32_t i) const;
    void SetMaterial(uint32_t i, GFXMaterial *material);
    // An index past the end of the list gives null, so a caller may loop over the subsets of the
    // mesh without comparing against GetMaterialCount first.
    GFXMaterial *GetMaterial(uint32_t i) const { return i < aMaterials.GetCount() ? aMaterials[i] : nullptr; }
    // The length of the list, which need not equal the number of subsets of the mesh.
    uint32_t GetMaterialCount() const { return aMaterials.GetCount(); }
    void ClearMaterials();
    void RebuildDynShadowProperties();
    // Returns a stored count instead of walking the materials, so it is cheap enough to ask for at
    // each draw but only as recent as the last recount.
    uint16_t GetDynShadowCasterCount() const { return iDynShadowCasterCount; }
    uint16_t GetDynShadowReceiverCount() const { return iDynShadowReceiverCount; }

    void SetColorVB(uint32_t i, GFXVertexBuffer *vb);
    GFXVertexBuffer *GetColorVB(uint32_t i) const;
    // Answers for one subset from its buffer pointer. The bit kFlagColorVBs is a single bit for
    // the whole instance and cannot say which subset is meant.
    bool HasColorVB(uint32_t i) const { return GetColorVB(i) != nullptr; }
    uint32_t GetColorVBCount() const { return aColorVBs.GetCount(); }
    void ClearColorVBs();
    void ClearColorVBColor(uint32_t i);
    void ClearColorVBAlpha(uint32_t i);
    void SetLightMapVB(uint32_t i, GFXVertexBuffer *vb);
    GFXVertexBuffer *GetLightMapVB(uint32_t i) const;
    uint32_t GetLightMapVBCount() const { return aLightMapVBs.GetCount(); }
    void ClearLightMapVBs();
    void SetLightMapTexture(GFXTexture *texture);
    GFXTexture *GetLightMapTexture() const;
    bool HasLightMap(uint32_t i) const;

    // ------------------------------------------------------------------
    // Options

    uint8_t GetFlags() const { return iFlags; }
    void SetRenderOption(RenderOption option, bool set);
    // Tests for a nonzero result, so a value made of several options would answer yes as soon as
    // one of them is set.
    bool GetRenderOption(RenderOption option) const { return (iRenderOptions & option) != 0; }
    uint32_t GetRenderOptions() const { return iRenderOptions; }
    bool IsDynamicOccluder() const { return GetRenderOption(kRenderOptionDynamicOccluder); }
    // The two billboard options are independent bits, and neither getter looks at the other; code
    // that treats them as alternatives has to choose which to ask first.
    bool IsPointBillboard() const { return GetRenderOption(kRenderOptionPointBillboard); }
    bool IsStaticOccluder() const { return GetRenderOption(kRenderOptionStaticOccluder); }
    bool IsYAxisBillboard() const { return GetRenderOption(kRenderOptionYAxisBillboard); }
    bool IgnoreShadowsWhenOccluded() const { return GetRenderOption(kRenderOptionIgnoreShadowsWhenOccluded); }
    bool IgnoreShadowsWhenOutOfFrustum() const
    {
        return GetRenderOption(kRenderOptionIgnoreShadowsWhenOutOfFrustum);
    }
    void SetOpacity(float opacity);
    // Opacity is kept in 255 steps of about 0.0039. A stored 128 comes back as 128 / 255, about
    // 0.502, so comparing the result with the float that was set may fail.
    float GetOpacity() const { return float(iOpacity) * (1.0f / 255.0f); }
    // Hands out the mask itself, so a caller changes it in place and the instance is not told.
    // Anything derived from the mask must be refreshed by that caller.
    BitField16 &GetLightMask() { return oLightMask; }
    BitField16 const &GetLightMask() const { return oLightMask; }
    BitField16 &GetProjectorMask() { return oProjectorMask; }
    BitField16 const &GetProjectorMask() const { return oProjectorMask; }

    // The flag decides, not the pointer: with kFlagSkinningData clear the result is null even if
    // pSkinningData is set. Code that changes one has to change the other.
    GFXSkinningData *GetSkinningData() const { return HasSkinningData() ? pSkinningData : nullptr; }
    bool HasSkinningData() const { return (iFlags & kFlagSkinningData) != 0; }
    // Guarded by its flag in the same way as the skinning data.
    GFXMorphingData *GetMorphingData() const { return HasMorphingData() ? pMorphingData : nullptr; }
    bool HasMorphingData() const { return (iFlags & kFlagMorphingData) != 0; }

    GFXIndexBuffer *ChooseIB(uint32_t i, float screenSize) const;

    // ------------------------------------------------------------------
    // Overrides

    bool HasOverriddenMaterialParameters() const { return (iFlags & kFlagOverrides) != 0; }
    void SetOverriddenEmissive(uint32_t i, GFXColor const &c);
    void SetOverriddenAmbient(uint32_t i, GFXColor const &c);
    void SetOverriddenDiffuse(uint32_t i, GFXColor const &c);
    void SetOverriddenSpecular(uint32_t i, GFXColor const &c);
    void SetOverriddenFresnel(uint32_t i, GFXColor const &c, float factor);
    void SetOverriddenShininess(uint32_t i, float shininess, float factor);
    // The overload picks the map type from the static type of the pointer. A bare nullptr fits all
    // five and does not compile; a null has to be passed with a type.
    void SetOverriddenMap(uint32_t i, MapSlot slot, GFXTexture *map);
    void SetOverriddenMap(uint32_t i, MapSlot slot, GFXTextureClip *map);
    void SetOverriddenMap(uint32_t i, MapSlot slot, GFXRenderMap *map);
    void SetOverriddenMap(uint32_t i, MapSlot slot, GFXPixelMap *map);
    void SetOverriddenMap(uint32_t i, MapSlot slot, MOVMovie *map);
    // Forwards to the SetOverriddenMap overload for M, so an unsupported map class is refused at
    // compile time. M cannot be deduced from a bare nullptr either.
    template <class M> void SetOverriddenBaseMap(uint32_t i, M *map) { SetOverriddenMap(i, kMapBase, map); }
    template <class M> void SetOverriddenEffectMap(uint32_t i, M *map)
    {
        SetOverriddenMap(i, kMapEffect, map);
    }
    template <class M> void SetOverriddenNormalMap(uint32_t i, M *map)
    {
        SetOverriddenMap(i, kMapNormal, map);
    }
    template <class M> void SetOverriddenSpecularMap(uint32_t i, M *map)
    {
        SetOverriddenMap(i, kMapSpecular, map);
    }
    void SetOverriddenOpacity(uint32_t i, float value, float factor);
    void SetOverriddenAlphaRef(uint32_t i, float value, float factor);
    void SetOverriddenEffectIntensity(uint32_t i, float value, float factor);
    void SetOverriddenNormalMapIntensity(uint32_t i, float value, float factor);
    void SetAdditionalBaseMapUVOffset(uint32_t i, Vector2 const &v);
    void SetAdditionalEffectMapUVOffset(uint32_t i, Vector2 const &v);
    void SetAdditionalBaseMapUVScale(uint32_t i, Vector2 const &v);
    void SetAdditionalEffectMapUVScale(uint32_t i, Vector2 const &v);
    void SetAdditionalBaseMapUVRotation(uint32_t i, Vector3 const &v);
    void SetAdditionalEffectMapUVRotation(uint32_t i, Vector3 const &v);
    void ClearOverrides();

    GFXColor GetOverriddenEmissive(uint32_t i) const;
    GFXColor GetOverriddenAmbient(uint32_t i) const;
    GFXColor GetOverriddenDiffuse(uint32_t i) const;
    GFXColor GetOverriddenSpecular(uint32_t i) const;
    GFXColor GetOverriddenFresnel(uint32_t i) const;
    float GetOverriddenFresnelFactor(uint32_t i) const;
    float GetOverriddenShininess(uint32_t i) const;
    float GetOverriddenShininessFactor(uint32_t i) const;
    GFXMaterial::TextureMapType GetOverriddenMapType(uint32_t i, MapSlot slot) const;
    // Gives the base class only. Ask GetOverriddenMapType for the same subset and slot before
    // casting the result.
    Resource *GetOverriddenMap(uint32_t i, MapSlot slot) const;
    GFXMaterial::TextureMapType GetOverriddenBaseMapType(uint32_t i) const
    {
        return GetOverriddenMapType(i, kMapBase);
    }
    Resource *GetOverriddenBaseMap(uint32_t i) const { return GetOverriddenMap(i, kMapBase); }
    GFXMaterial::TextureMapType GetOverriddenEffectMapType(uint32_t i) const
    {
        return GetOverriddenMapType(i, kMapEffect);
    }
    Resource *GetOverriddenEffectMap(uint32_t i) const { return GetOverriddenMap(i, kMapEffect); }
    GFXMaterial::TextureMapType GetOverriddenNormalMapType(uint32_t i) const
    {
        return GetOverriddenMapType(i, kMapNormal);
    }
    Resource *GetOverriddenNormalMap(uint32_t i) const { return GetOverriddenMap(i, kMapNormal); }
    GFXMaterial::TextureMapType GetOverriddenSpecularMapType(uint32_t i) const
    {
        return GetOverriddenMapType(i, kMapSpecular);
    }
    Resource *GetOverriddenSpecularMap(uint32_t i) const { return GetOverriddenMap(i, kMapSpecular); }
    // The texture to bind for a map slot at the given time.
    GFXTexture *GetOverriddenMapTexture(uint32_t i, MapSlot slot, float time) const;
    GFXTexture *GetOverriddenBaseMapTexture(uint32_t i, float time) const
    {
        return GetOverriddenMapTexture(i, kMapBase, time);
    }
    GFXTexture *GetOverriddenEffectMapTexture(uint32_t i, float time) const
    {
        return GetOverriddenMapTexture(i, kMapEffect, time);
    }
    GFXTexture *GetOverriddenNormalMapTexture(uint32_t i, float time) const
    {
        return GetOverriddenMapTexture(i, kMapNormal, time);
    }
    GFXTexture *GetOverriddenSpecularMapTexture(uint32_t i, float time) const
    {
        return GetOverriddenMapTexture(i, kMapSpecular, time);
    }
    float GetOverriddenEffectIntensity(uint32_t i) const;
    float GetOverriddenEffectIntensityFactor(uint32_t i) const;
    float GetOverriddenNormalMapIntensity(uint32_t i) const;
    float GetOverriddenNormalMapIntensityFactor(uint32_t i) const;
    float GetOverriddenOpacity(uint32_t i) const;
    float GetOverriddenOpacityFactor(uint32_t i) const;
    float GetOverriddenAlphaRef(uint32_t i) const;
    float GetOverriddenAlphaRefFactor(uint32_t i) const;
    uint16_t GetOverriddenMaterialParameterFlags(uint32_t i) const;
    Vector2 GetAdditionalBaseMapUVOffset(uint32_t i) const;
    Vector2 GetAdditionalBaseMapUVScale(uint32_t i) const;
    Vector3 GetAdditionalBaseMapUVRotation(uint32_t i) const;
    Vector2 GetAdditionalEffectMapUVOffset(uint32_t i) const;
    Vector2 GetAdditionalEffectMapUVScale(uint32_t i) const;
    Vector3 GetAdditionalEffectMapUVRotation(uint32_t i) const;

    // ------------------------------------------------------------------
    // Whole-instance operations

    bool Optimize();
    bool Copy(GFXMeshInstance const *source);
    // The record stored inside object records; `version` is the enclosing
    // record's.
    bool Load(File &file, unsigned char version);
    bool Save(File &file);

    // ------------------------------------------------------------------
    // Runtime buffers

    GFXVertexBuffer *GetRuntimeInterleavedVB(uint32_t i);
    bool BuildRuntimeInterleavedVB(uint32_t i);
    void ClearRuntimeInterleavedVB(uint32_t i);
    void ClearRuntimeInterleavedVBs();
    bool BuildRuntimeUnindexedColorVB(uint32_t i);
    GFXVertexBuffer *GetRuntimeUnindexedColorVB(uint32_t i) const;
    bool HasRuntimeUnindexedColorVB(uint32_t i) const { return GetRuntimeUnindexedColorVB(i) != nullptr; }
    void DestroyRuntimeUnindexedColorVB(uint32_t i);
    void DestroyRuntimeUnindexedColorVBs();
    bool CreateRuntimeDynamicIB(uint32_t i);
    GFXIndexBuffer *GetRuntimeDynamicIB(uint32_t i) const;
    bool HasRuntimeDynamicIB(uint32_t i) const { return GetRuntimeDynamicIB(i) != nullptr; }
    // One bit for the whole instance. Since it names no subset, a caller about to use a buffer
    // still has to ask HasRuntimeDynamicIB for that subset.
    bool HasRuntimeDynamicIBs() const { return (iFlags & kFlagRuntimeDynamicIBs) != 0; }
    void DestroyRuntimeDynamicIB(uint32_t i);
    void DestroyRuntimeDynamicIBs();
    bool UpdateRuntimeDynamicIB(uint32_t i, Frustum const &frustum, Matrix44 const *toMeshSpace,
                                Matrix44 const *fromMeshSpace);
    bool UpdateRuntimeDynamicIBs(Frustum const &frustum, Matrix44 const *toMeshSpace,
                                 Matrix44 const *fromMeshSpace);

private:
    bool SetupSkinningData();
    bool SetupMissingMaterialsOverriddes(uint32_t i);
    OverriddenParams const *GetOverrides(uint32_t i) const;
    void CountShadowProperties(GFXMaterial const *material, int delta);
    void SetOverriddenMapResource(uint32_t i, MapSlot slot, Resource *map, GFXMaterial::TextureMapType type);
    void SetColourFlag(uint8_t flag, Array<GFXVertexBuffer *> &list);
    bool LoadBufferList(File &file, unsigned char version, bool colours);
    bool SaveBufferList(File &file, Array<GFXVertexBuffer *> &list, char const *failure);
    void TrimToSubsetCount();

    uint32_t iRenderOptions = 0;
    uint8_t iFlags = 0;
    // 255 is fully opaque, so a new instance is drawn at an opacity of 1.
    uint8_t iOpacity = 255;
    uint16_t iDynShadowCasterCount = 0;
    uint16_t iDynShadowReceiverCount = 0;
    BitField16 oLightMask;
    BitField16 oProjectorMask;
    GFXMesh *pMesh = nullptr;
    // Each list has its own length. An index that is valid in one may lie past the end of another,
    // so a check against one list says nothing about the rest.
    Array<GFXMaterial *> aMaterials;
    Array<OverriddenParams> aOverrides;
    Array<GFXVertexBuffer *> aColorVBs;
    Array<GFXVertexBuffer *> aLightMapVBs;
    GFXTexture *pLightMapTexture = nullptr;
    // Read through GetSkinningData rather than directly, so that the flag and the pointer are
    // judged together.
    GFXSkinningData *pSkinningData = nullptr;
    GFXMorphingData *pMorphingData = nullptr;
    // These three lists hold derived buffers only. They are kept apart from the colour and
    // lightmap lists above so that destroying them loses no data that was set or loaded.
    Array<GFXVertexBuffer *> aRuntimeUnindexedColorVBs;
    Array<GFXVertexBuffer *> aRuntimeInterleavedVBs;
    Array<GFXIndexBuffer *> aRuntimeDynamicIBs;
};

} // namespace Tovarin::EngineCore
