/*
 * Declares a surface description that packs its switches into two 32-bit words and its maps into
 * four counted slots. Most accessors are a single bit test or byte copy, while changes that touch
 * several bits, or a pointer and its bit, go through functions in the source file. Map setters and
 * modifier functions funnel into a few private helpers taking a slot or modifier index, which keep
 * bits and pointers in step. Drawing code asks the derived queries and the texture getters, which
 * work out their answer from that state on each call.
 */
#pragma once

#include "files/ResourceKind.h"
#include "foundation/GFXColor.h"
#include "graphics/device/Wave.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXTextureClip;
class MOVMovie;

// The texture-coordinate animation of one effect map.
struct TextureMappingModifier
{
    // 0 none; 6, 7 and 8 generate coordinates in local space.
    uint8_t iTexGenKind = 0;
    // Bit 0 offset U, bit 1 offset V, bit 2 scale U, bit 3 scale V.
    uint8_t iAnimatedMask = 0;
    // Scales rest at 1 and the other waves are expected to rest at 0, the values OptimizeModifier
    // tests before it drops a modifier.
    Wave oScaleU = Wave::Constant(1.0f);
    Wave oScaleV = Wave::Constant(1.0f);
    Wave oOffsetU;
    Wave oOffsetV;
    Wave oRotation;
};

// The surface description meshes, terrain layers and drawn objects refer
// to: colours, factors, switches, two effect maps, a normal map, a
// specular map and optional mapping modifiers for the effect maps. Each map
// slot holds one reference on its resource; the flags say its kind.
class GFXMaterial : public ResourceKind<GFXMaterial, Resource::kTypeMaterial>
{
public:
    static constexpr char const *kClassName = "GFXMaterial";
    // Load branches on the version found in the file, up to this number. Raise it whenever the
    // layout written by Save changes.
    static constexpr unsigned char kVersion = 22;

    // Answers of the map type queries, also stored in the slot kind tables. The numbers differ
    // from the kind indices used inside the source file, so the two must not be mixed.
    enum TextureMapType : uint8_t
    {
        kMapTypeUnknown = 0,
        kMapTypeTexture = 1,
        kMapTypeTextureClip = 2,
        kMapTypeRenderMap = 3,
        kMapTypeMovie = 4,
        kMapTypePixelMap = 5,
        // Has no entry in the kind tables, since the framebuffer is a switch and not a held
        // resource. Only the first effect map can report it.
        kMapTypeFramebuffer = 6
    };
    // Not stored as a number: the type is spread over bits 4 and 19 of word A.
    enum DynLightingType : uint8_t
    {
        kDynLightingPerVertex = 1,
        kDynLightingPerPixel = 2,
        kDynLightingPerPixelSharp = 3
    };
    // The value less 1 is a pair of bits: 1 for the light map and 2 for occlusion. Value 4 gives
    // 3, so both are on.
    enum PreLightingType : uint8_t
    {
        kPreLightingVertexColors = 1,
        kPreLightingLightMap = 2,
        kPreLightingVertexColorsAndOcclusion = 3,
        kPreLightingLightMapAndOcclusion = 4
    };

    GFXMaterial();
    ~GFXMaterial() override;
    // Copying is barred because the slots hold counted references and the modifiers are owned
    // through raw pointers; a plain copy would release and delete them twice.
    GFXMaterial(GFXMaterial const &) = delete;
    GFXMaterial &operator=(GFXMaterial const &) = delete;

    static bool Create(GFXMaterial **out);

    // Returns false only when the file cannot be opened or its header is refused. Maps that cannot
    // be loaded leave their slot empty and the load still succeeds.
    bool Load() override;
    bool Reload() override;
    // Not a pure write: modifiers that have no effect are deleted from this material on the way.
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    // Colours.
    GFXColor const &GetEmissive() const { return oEmissive; }
    void SetEmissive(GFXColor const &c) { oEmissive = c; }
    GFXColor const &GetAmbient() const { return oAmbient; }
    void SetAmbient(GFXColor const &c) { oAmbient = c; }
    GFXColor const &GetDiffuse() const { return oDiffuse; }
    void SetDiffuse(GFXColor const &c) { oDiffuse = c; }
    GFXColor const &GetSpecular() const { return oSpecular; }
    void SetSpecular(GFXColor const &c) { oSpecular = c; }
    GFXColor const &GetFresnel() const { return oFresnel; }
    void SetFresnel(GFXColor const &c) { oFresnel = c; }

    // Factors kept as bytes of value x 255.
    float GetShininess() const { return iShininess / 255.0f; }
    // The byte limits precision to steps of 1/255, so the value read back may differ slightly from
    // the one set. The default byte 128 reads as about 0.502.
    void SetShininess(float value) { iShininess = UnitByte(value); }
    float GetOpacity() const { return iOpacity / 255.0f; }
    void SetOpacity(float value) { iOpacity = UnitByte(value); }
    float GetAlphaRef() const { return iAlphaRef / 255.0f; }
    void SetAlphaRef(float value) { iAlphaRef = UnitByte(value); }
    // Unlike the factors above this is not scaled by 255: it is a whole number from 0 to 10 when
    // set through SetDepthBias.
    float GetDepthBias() const { return float(iDepthBias); }
    void SetDepthBias(float value);
    uint8_t GetShininessByte() const { return iShininess; }
    uint8_t GetOpacityByte() const { return iOpacity; }

    uint8_t GetPriority() const { return iPriority; }
    void SetPriority(uint8_t v) { iPriority = v; }
    uint8_t GetSurfaceID() const { return iSurfaceID; }
    void SetSurfaceID(uint8_t v) { iSurfaceID = v; }
    uint8_t GetTextureFilteringMode() const { return iFilteringMode; }
    void SetTextureFilteringMode(uint8_t v) { iFilteringMode = v; }
    uint8_t GetTextureAddressingMode() const { return iAddressingMode; }
    void SetTextureAddressingMode(uint8_t v) { iAddressingMode = v; }
    uint8_t GetTextureEffectType() const { return iEffectType; }
    void SetTextureEffectType(uint8_t v) { iEffectType = v; }
    // Index 0..3, and 4 for the pre-lighting emission factor.
    float GetTextureEffectParameter(uint8_t index) const
    {
        // An index past the last parameter reads as 0, and the setter ignores it without a sign to
        // the caller.
        return index < 5 ? aEffectParameters[index] : 0.0f;
    }
    void SetTextureEffectParameter(uint8_t index, float value)
    {
        if (index < 5)
            aEffectParameters[index] = value;
    }
    // Shares its storage with effect parameter index 4, so writing either one changes both.
    float GetPreLightingEmissionFactor() const { return aEffectParameters[4]; }
    void SetPreLightingEmissionFactor(float value) { aEffectParameters[4] = value; }

    // The raw words include the map kind, framebuffer and modifier bits along with the switches.
    // There is no setter, since writing them directly would part the bits from the pointers.
    uint32_t GetFlagsA() const { return iFlagsA; }
    uint32_t GetFlagsB() const { return iFlagsB; }

    // Switches.
    bool UseDepthWrite() const { return A(5); }
    void SetUseDepthWrite(bool on) { SetA(5, on); }
    bool UseAdditiveBlending() const { return A(6); }
    void SetUseAdditiveBlending(bool on);
    bool IsDoubleSided() const { return A(7); }
    void SetDoubleSided(bool on) { SetA(7, on); }
    bool UseFog() const { return A(10); }
    void SetUseFog(bool on) { SetA(10, on); }
    bool IsPreLightingReceiver() const { return A(11); }
    void SetPreLightingReceiver(bool on) { SetA(11, on); }
    bool IsDynLightingReceiver() const { return A(12); }
    void SetDynLightingReceiver(bool on) { SetA(12, on); }
    bool IsDynLightingShadowCaster() const { return A(13); }
    void SetDynLightingShadowCaster(bool on) { SetA(13, on); }
    bool IsDynLightingShadowReceiver() const { return A(14); }
    void SetDynLightingShadowReceiver(bool on) { SetA(14, on); }
    bool IsPreLightingShadowCaster() const { return A(15); }
    void SetPreLightingShadowCaster(bool on) { SetA(15, on); }
    bool UsePerPixelDynLighting() const { return A(19); }
    // Changes bit 19 alone. While the sharp bit is set, GetDynLightingType still answers sharp;
    // SetDynLightingType sets both bits consistently.
    void SetUsePerPixelDynLighting(bool on) { SetA(19, on); }
    bool UseSharpDynLighting() const { return A(4); }
    void SetUseSharpDynLighting(bool on) { SetA(4, on); }
    bool UseOutline() const { return A(22); }
    void SetUseOutline(bool on) { SetA(22, on); }
    bool NormalMapUseEffectMap0UVs() const { return A(23); }
    void SetNormalMapUseEffectMap0UVs(bool on) { SetA(23, on); }
    bool SpecularMapUseEffectMap0UVs() const { return A(24); }
    void SetSpecularMapUseEffectMap0UVs(bool on) { SetA(24, on); }
    bool UseFresnelOpacity() const { return A(30); }
    void SetUseFresnelOpacity(bool on);
    bool UseFresnelInvOpacity() const { return A(31); }
    void SetUseFresnelInvOpacity(bool on);
    bool UseZShellForTransparency() const { return B(0); }
    void SetUseZShellForTransparency(bool on) { SetB(0, on); }
    bool UseVertexAlphaOpacity() const { return B(5); }
    void SetUseVertexAlphaOpacity(bool on) { SetB(5, on); }
    bool UseAlphaTest() const { return B(7); }
    void SetUseAlphaTest(bool on) { SetB(7, on); }
    bool UseDepthTest() const { return B(8); }
    void SetUseDepthTest(bool on) { SetB(8, on); }

    uint8_t GetDynLightingType() const;
    void SetDynLightingType(uint8_t type);
    uint8_t GetPreLightingType() const;
    void SetPreLightingType(uint8_t type);
    // The mode takes bits 28 and 29 of word A, just below the two Fresnel bits.
    uint8_t GetEffectMap0AlphaMode() const { return uint8_t((iFlagsA >> 28) & 3); }
    void SetEffectMap0AlphaMode(uint8_t mode)
    {
        // Clears both bits before adding the new ones, so no old mode shows through. Mode 2
        // becomes 0x20000000, and a value above 3 is cut to its low two bits: 5 is kept as 1.
        iFlagsA = (iFlagsA & ~(3u << 28)) | (uint32_t(mode & 3) << 28);
    }

    // Map kinds.
    uint8_t GetEffectMap0Type() const;
    uint8_t GetEffectMap1Type() const;
    uint8_t GetNormalMapType() const
    {
        // An empty slot also answers texture; ask HasNormalMap to learn whether there is a map.
        return A(20) ? uint8_t(kMapTypeTextureClip) : uint8_t(kMapTypeTexture);
    }
    uint8_t GetSpecularMapType() const
    {
        return A(21) ? uint8_t(kMapTypeTextureClip) : uint8_t(kMapTypeTexture);
    }
    // The framebuffer counts as a map here although the slot is empty, so a true answer does not
    // promise a texture from GetEffectMap0Texture.
    bool HasEffectMap0Texture() const { return HasSlotKind(0) || B(4); }
    bool HasEffectMap0TextureClip() const { return A(17); }
    bool HasEffectMap0RenderMap() const { return A(25); }
    bool HasEffectMap0PixelMap() const { return B(1); }
    bool HasEffectMap0Movie() const { return A(27); }
    bool HasEffectMap0Framebuffer() const { return B(4); }
    bool GetEffectMap0UseFramebuffer() const { return B(4); }
    bool HasEffectMap1Texture() const { return HasSlotKind(1); }
    bool HasEffectMap1TextureClip() const { return A(18); }
    bool HasEffectMap1RenderMap() const { return A(26); }
    bool HasEffectMap1PixelMap() const { return B(3); }
    bool HasEffectMap1Movie() const { return B(2); }
    bool HasNormalMap() const { return HasSlotKind(2); }
    bool HasNormalMapTextureClip() const { return A(20); }
    bool HasSpecularMap() const { return HasSlotKind(3); }
    bool HasSpecularMapTextureClip() const { return A(21); }
    // The bit follows the modifier pointer: CreateModifier sets it and DestroyModifier clears it.
    bool HasEffectMap0Modifier() const { return A(8); }
    bool HasEffectMap1Modifier() const { return A(9); }

    // Raw slot contents as the asked kind.
    GFXTexture *GetEffectMap0RawTexture() const;
    GFXTextureClip *GetEffectMap0TextureClip() const;
    GFXRenderMap *GetEffectMap0RenderMap() const;
    GFXPixelMap *GetEffectMap0PixelMap() const;
    MOVMovie *GetEffectMap0Movie() const;
    GFXTextureClip *GetEffectMap1TextureClip() const;
    GFXRenderMap *GetEffectMap1RenderMap() const;
    GFXPixelMap *GetEffectMap1PixelMap() const;
    MOVMovie *GetEffectMap1Movie() const;
    GFXTextureClip *GetNormalMapTextureClip() const;
    GFXTextureClip *GetSpecularMapTextureClip() const;
    // The material keeps ownership. The pointer may be null and stops being valid when the
    // modifier is destroyed or optimised away, or when the material is saved or reloaded.
    TextureMappingModifier *GetEffectMap0Modifier() const { return pModifiers[0]; }
    TextureMappingModifier *GetEffectMap1Modifier() const { return pModifiers[1]; }

    // The texture to bind for a map at a time.
    GFXTexture *GetEffectMap0Texture(float time) const { return ResolveEffectMap(0, time); }
    GFXTexture *GetEffectMap1Texture(float time) const { return ResolveEffectMap(1, time); }
    // Takes no time, because a clip in this slot always gives its first picture.
    GFXTexture *GetNormalMapTexture() const;
    GFXTexture *GetSpecularMapTexture() const;

    // In this group of setters a resource replaces whatever the slot held, of any kind, and null
    // empties the slot. The material adds its own reference, so the caller still has to release
    // its own.
    void SetEffectMap0Texture(GFXTexture *texture);
    void SetEffectMap0TextureClip(GFXTextureClip *clip);
    void SetEffectMap0RenderMap(GFXRenderMap *map);
    void SetEffectMap0PixelMap(GFXPixelMap *map);
    void SetEffectMap0Movie(MOVMovie *movie);
    void SetEffectMap0UseFramebuffer(bool on);
    void SetEffectMap1Texture(GFXTexture *texture);
    void SetEffectMap1TextureClip(GFXTextureClip *clip);
    void SetEffectMap1RenderMap(GFXRenderMap *map);
    void SetEffectMap1PixelMap(GFXPixelMap *map);
    void SetEffectMap1Movie(MOVMovie *movie);
    void SetNormalMapTexture(GFXTexture *texture);
    void SetNormalMapTextureClip(GFXTextureClip *clip);
    void SetSpecularMapTexture(GFXTexture *texture);
    void SetSpecularMapTextureClip(GFXTextureClip *clip);

    // Returns true when the modifier already exists, keeping its settings; false means the
    // allocation failed.
    bool CreateEffectMap0Modifier() { return CreateModifier(0); }
    bool CreateEffectMap1Modifier() { return CreateModifier(1); }
    void DestroyEffectMap0Modifier() { DestroyModifier(0); }
    void DestroyEffectMap1Modifier() { DestroyModifier(1); }
    void OptimizeEffectMap0Modifier() { OptimizeModifier(0); }
    void OptimizeEffectMap1Modifier() { OptimizeModifier(1); }

    // Derived queries of the draw pipeline.
    bool UseVertexColor() const { return A(11) && !A(16); }
    // Vertex colours and the light map exclude each other through bit 16, and both need the
    // pre-lighting receiver bit 11. Without bit 11 neither is used.
    bool UseLightMap() const { return A(11) && A(16); }
    bool UseAmbientOcclusionMap() const { return A(11) && B(9); }
    // Needs bit 11 as well, so a material that does not receive pre-lighting answers false
    // whatever its pre-lighting type.
    bool UseLightOrAmbientOcclusionMap() const { return A(11) && (A(16) || B(9)); }
    // Vertex alpha is needed either for opacity, through bit 5 of word B, or for blending
    // textures, which is effect type 3.
    bool UseVertexAlpha() const { return B(5) || iEffectType == 3; }
    bool UseVertexAlphaTextureBlending() const { return iEffectType == 3; }
    // Effect type 10 asks for tangents even when the normal map slot is empty.
    bool NeedsTangentSpace() const { return HasNormalMap() || iEffectType == 10; }
    bool UseLocalSpaceTexGen() const;
    // May start a movie held by the first effect map, since it asks that map for its texture.
    bool UseColorOrAlphaBlending() const;
    bool Compare(GFXMaterial const *other) const;

    // One kind a map slot can hold: the flag word (0 A, 1 B), its bit and
    // the resource type.
    struct SlotKind
    {
        uint8_t iWord;
        uint8_t iBit;
        uint8_t iResourceType;
        // A TextureMapType value, returned by the effect map type queries for kinds other than a
        // plain texture.
        uint8_t iMapType;
    };

private:
    static uint8_t UnitByte(float value);
    // The bit number must be below 32, as a wider shift of a 32-bit word is undefined. The same
    // holds for the three functions below.
    bool A(uint32_t bit) const { return (iFlagsA >> bit) & 1u; }
    bool B(uint32_t bit) const { return (iFlagsB >> bit) & 1u; }
    void SetA(uint32_t bit, bool on) { iFlagsA = on ? iFlagsA | (1u << bit) : iFlagsA & ~(1u << bit); }
    void SetB(uint32_t bit, bool on) { iFlagsB = on ? iFlagsB | (1u << bit) : iFlagsB & ~(1u << bit); }
    bool KindSet(SlotKind const &kind) const { return kind.iWord == 0 ? A(kind.iBit) : B(kind.iBit); }
    // Changes the bit alone, without touching the slot pointer or its count; SetSlot and
    // EmptyAllSlots keep those together.
    void SetKind(SlotKind const &kind, bool on)
    {
        if (kind.iWord == 0)
            SetA(kind.iBit, on);
        else
            SetB(kind.iBit, on);
    }
    // The kind a slot holds (index into its kinds), -1 when empty.
    int HeldKind(uint32_t slot) const;
    bool HasSlotKind(uint32_t slot) const { return HeldKind(slot) >= 0; }
    // The slot must be 0 to 3, and the kind must lie within that slot's table; neither is checked.
    void SetSlot(uint32_t slot, uint32_t kind, Resource *resource);
    Resource *SlotAs(uint32_t slot, uint32_t kind) const;
    GFXTexture *ResolveEffectMap(uint32_t slot, float time) const;
    // Leaves the framebuffer bit as it is, because that bit is not among the slot kinds.
    void EmptyAllSlots();
    bool CreateModifier(uint32_t index);
    void DestroyModifier(uint32_t index);
    void OptimizeModifier(uint32_t index);

    // Bit 5: a new material writes depth.
    uint32_t iFlagsA = 0x20;
    // Bits 0 and 8: the z shell for transparency and the depth test start on. Load keeps the
    // current word for files before version 20, which do not store it.
    uint32_t iFlagsB = 0x101;
    uint8_t iAddressingMode = 0;
    uint8_t iFilteringMode = 1;
    uint8_t iEffectType = 1;
    uint8_t iPriority = 127;
    uint8_t iDepthBias = 0;
    uint8_t iShininess = 128;
    uint8_t iOpacity = 255;
    uint8_t iAlphaRef = 0;
    GFXColor oEmissive;
    GFXColor oAmbient;
    GFXColor oDiffuse;
    GFXColor oSpecular;
    GFXColor oFresnel;
    // In slot order: first effect map, second effect map, normal map, specular map. The pointers
    // are untyped, so read them through HeldKind or SlotAs before casting.
    Resource *pSlots[4] = {};
    // Owned by this material, one for each effect map; null means the coordinates are used without
    // a modifier.
    TextureMappingModifier *pModifiers[2] = {};
    // Four effect parameters, then the pre-lighting emission factor.
    float aEffectParameters[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t iSurfaceID = 0;
};

} // namespace Tovarin::EngineCore
