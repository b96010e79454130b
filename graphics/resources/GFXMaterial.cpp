/*
 * Keeps a material's maps, switches and factors in step with each other and moves them to and from
 * a versioned binary file. The four map slots are driven by tables that tie a slot's possible
 * kinds to flag bits, so setters, queries, loading and saving share one description. SetSlot
 * changes the pointer, its reference count and the kind bits together, and HeldKind turns the bits
 * back into a kind before a pointer is cast. Load depends on the flag words to know which map
 * names and modifier records follow, so Save must write flags that match what it writes later.
 */
#include "graphics/resources/GFXMaterial.h"

#include "devices/MOVMovie.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXTextureClip.h"
#include "kernel/Kernel.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

using MaterialSlotKind = GFXMaterial::SlotKind;

// The kinds of each slot, in the order the file lists their references:
// texture, texture clip, render map, pixel map, movie.
constexpr MaterialSlotKind kMaterialEffect0Kinds[] = {
    {0, 0, 1, 1}, {0, 17, 17, 2}, {0, 25, 22, 3}, {1, 1, 24, 5}, {0, 27, 16, 4}};
// Same kind order as the first effect map but with its own bits. The pixel map and movie bits both
// live in word B here, at bits 3 and 2, while the first map keeps its movie bit in word A at bit
// 27.
constexpr MaterialSlotKind kMaterialEffect1Kinds[] = {
    {0, 1, 1, 1}, {0, 18, 17, 2}, {0, 26, 22, 3}, {1, 3, 24, 5}, {1, 2, 16, 4}};
// Normal and specular maps can hold a texture or a texture clip and nothing else, so kind indices
// 2 to 4 must not be used with slots 2 and 3.
constexpr MaterialSlotKind kMaterialNormalKinds[] = {{0, 2, 1, 1}, {0, 20, 17, 2}};
constexpr MaterialSlotKind kMaterialSpecularKinds[] = {{0, 3, 1, 1}, {0, 21, 17, 2}};

// Pairs a kind table with its length, because the tables have five or two entries and loops over a
// slot must stop at the right one.
struct MaterialSlotKinds
{
    MaterialSlotKind const *pKinds;
    uint32_t iCount;
};
// The index is the slot number used for pSlots: 0 and 1 are the effect maps, 2 the normal map, 3
// the specular map. It is also the order of the map names in the file, so reordering entries would
// break saved materials.
constexpr MaterialSlotKinds kMaterialSlots[4] = {{kMaterialEffect0Kinds, 5},
                                                 {kMaterialEffect1Kinds, 5},
                                                 {kMaterialNormalKinds, 2},
                                                 {kMaterialSpecularKinds, 2}};

// Kind indices in the order the kind queries test them: render map, pixel
// map, texture clip, movie, then texture.
constexpr uint32_t kMaterialEffectQueryOrder[] = {2, 3, 1, 4, 0};
// The clip is tested before the texture, so a slot with both bits set counts as a clip. This needs
// as many entries as the normal and specular tables, since HeldKind bounds its loop by the table's
// count.
constexpr uint32_t kMaterialMapQueryOrder[] = {1, 0};

// These values are positions in the kind tables and in the names below, so they must change
// together. They are not map types: a pixel map is kind 3 but map type 5, and a movie is kind 4
// but map type 4.
constexpr uint32_t kMaterialKindTexture = 0;
constexpr uint32_t kMaterialKindClip = 1;
constexpr uint32_t kMaterialKindRenderMap = 2;
constexpr uint32_t kMaterialKindPixelMap = 3;
constexpr uint32_t kMaterialKindMovie = 4;

// Bit of word B that makes the first effect map use the framebuffer. It stands outside the kind
// tables because no resource is held for it, so code that clears the kinds leaves it alone.
constexpr uint32_t kMaterialFramebufferBit = 4;

// Names of the kinds in the load warnings.
char const *const kMaterialKindNames[] = {"texture", "texture clip", "render map", "pixel map", "movie"};

// The tolerance is absolute, which suits the values near 0 and 1 compared here. A NaN on either
// side gives false.
bool MaterialNear(float a, float b) { return std::fabs(a - b) <= 1e-6f; }

} // namespace

GFXMaterial::GFXMaterial()
{
    // This is a flag of the resource base, separate from the two material flag words, whose
    // starting values come from the member initialisers.
    SetFlag(kFlagCanBeSaved, true);
    // Packed colours have red in the top byte and alpha in the lowest, so 0x000000FF is opaque
    // black and 0x3F3F3FFF an opaque grey of about 0.25.
    oEmissive.SetR8G8B8A8(0x000000FF);
    oAmbient.SetR8G8B8A8(0x3F3F3FFF);
    oDiffuse.SetR8G8B8A8(0x7F7F7FFF);
    oSpecular.SetR8G8B8A8(0x000000FF);
    oFresnel.SetR8G8B8A8(0);
}

// Gives back the references held by the slots and deletes the modifiers, which belong to this
// material alone.
GFXMaterial::~GFXMaterial()
{
    EmptyAllSlots();
    DestroyModifier(0);
    DestroyModifier(1);
}

// Returns false after logging when the allocation fails, so callers must test the result before
// using the pointer.
bool GFXMaterial::Create(GFXMaterial **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate material");
        return false;
    }
    return true;
}

uint8_t GFXMaterial::UnitByte(float value) { return GFXColor::FloatToByte(value); }

void GFXMaterial::SetDepthBias(float value)
{
    // Written as a negated comparison so that NaN also becomes 0. The result is limited to 0 to 10
    // and the cast drops the fraction: 3.7 is kept as 3, and 12 as 10.
    value = !(value > 0.0f) ? 0.0f : value > 10.0f ? 10.0f : value;
    iDepthBias = uint8_t(value);
}

// Turning the switch on also clears bit 6 of word B. Turning it off leaves that bit as it was.
void GFXMaterial::SetUseAdditiveBlending(bool on)
{
    SetA(6, on);
    if (on)
        SetB(6, false);
}

// Together with the setter below this keeps one rule: the inverse bit 31 is set only while bit 30
// is set. Switching the plain form off therefore switches the inverse off too.
void GFXMaterial::SetUseFresnelOpacity(bool on)
{
    SetA(30, on);
    if (!on)
        SetA(31, false);
}

void GFXMaterial::SetUseFresnelInvOpacity(bool on)
{
    SetA(31, on);
    if (on)
        SetA(30, true);
}

uint8_t GFXMaterial::GetDynLightingType() const
{
    // The sharp bit is tested first because the sharp type sets both bits; testing bit 19 first
    // would report it as plain per-pixel lighting.
    if (A(4))
        return kDynLightingPerPixelSharp;
    return A(19) ? kDynLightingPerPixel : kDynLightingPerVertex;
}

void GFXMaterial::SetDynLightingType(uint8_t type)
{
    // Values outside the enum leave the current type unchanged. Type 3 sets bits 4 and 19, type 2
    // only bit 19, and type 1 clears both.
    if (type < 1 || type > 3)
        return;
    SetA(4, type == kDynLightingPerPixelSharp);
    SetA(19, type != kDynLightingPerVertex);
}

// The type is 1 plus two independent bits: light map adds 1 and occlusion adds 2. With both set
// the result is 1 + 1 + 2 = 4.
uint8_t GFXMaterial::GetPreLightingType() const { return uint8_t(1 + (A(16) ? 1 : 0) + (B(9) ? 2 : 0)); }

void GFXMaterial::SetPreLightingType(uint8_t type)
{
    // Reverses the sum in the getter: type 3 clears the light map bit and sets the occlusion bit,
    // so it reads back as 1 + 0 + 2. Other values are ignored.
    if (type < 1 || type > 4)
        return;
    SetA(16, type == kPreLightingLightMap || type == kPreLightingLightMapAndOcclusion);
    SetB(9, type >= kPreLightingVertexColorsAndOcclusion);
}

// ---------------------------------------------------------------------------
// Map slots

int GFXMaterial::HeldKind(uint32_t slot) const
{
    MaterialSlotKinds const &kinds = kMaterialSlots[slot];
    uint32_t const *order = slot < 2 ? kMaterialEffectQueryOrder : kMaterialMapQueryOrder;
    // The first set bit in query order wins, so a plain texture is reported only when no more
    // specific kind is marked. With bits 0 and 17 of word A set, slot 0 answers 1, the clip.
    for (uint32_t i = 0; i < kinds.iCount; ++i)
        if (KindSet(kinds.pKinds[order[i]]))
            return int(order[i]);
    return -1;
}

uint8_t GFXMaterial::GetEffectMap0Type() const
{
    // Kind 0 and the empty answer -1 both fall through to the framebuffer test. An empty slot
    // without the framebuffer bit is thus reported as a texture, so this call cannot tell whether
    // a map is present.
    int const held = HeldKind(0);
    if (held > 0)
        return kMaterialEffect0Kinds[held].iMapType;
    return B(kMaterialFramebufferBit) ? uint8_t(kMapTypeFramebuffer) : uint8_t(kMapTypeTexture);
}

uint8_t GFXMaterial::GetEffectMap1Type() const
{
    int const held = HeldKind(1);
    return held > 0 ? kMaterialEffect1Kinds[held].iMapType : uint8_t(kMapTypeTexture);
}

// Puts a resource into a slot under a given kind, taking one reference of its own; null empties
// the slot whatever kind it held. The caller keeps its own reference. The kind must match the real
// class of the resource, because the getters cast on the strength of the bit alone.
void GFXMaterial::SetSlot(uint32_t slot, uint32_t kind, Resource *resource)
{
    MaterialSlotKinds const &kinds = kMaterialSlots[slot];
    int const held = HeldKind(slot);
    auto const clearKinds = [&] {
        for (uint32_t i = 0; i < kinds.iCount; ++i)
            SetKind(kinds.pKinds[i], false);
    };
    auto const releaseHeld = [&] {
        if (pSlots[slot] != nullptr)
            pSlots[slot]->Release();
        pSlots[slot] = nullptr;
    };
    // A change of kind drops the old resource and its bit first, so a slot never keeps the pointer
    // of one kind under the bit of another.
    if (held >= 0 && uint32_t(held) != kind) {
        releaseHeld();
        clearKinds();
    }
    // Assigning to the first effect map ends framebuffer use, even when the same resource is set
    // again, because this runs before the early return.
    if (slot == 0)
        SetB(kMaterialFramebufferBit, false);
    if (held >= 0 && uint32_t(held) == kind) {
        // Setting the resource already held must not touch the count; releasing it first could
        // destroy it before it was stored again.
        if (pSlots[slot] == resource)
            return;
        releaseHeld();
    }
    pSlots[slot] = resource;
    // The bits are cleared even for null, so an emptied slot reads as -1 from HeldKind. The new
    // bit is set only with a real resource behind it.
    clearKinds();
    if (resource != nullptr) {
        resource->AddRef();
        SetKind(kinds.pKinds[kind], true);
    }
}

Resource *GFXMaterial::SlotAs(uint32_t slot, uint32_t kind) const
{
    // A slot holding another kind answers null, which keeps the static casts in the typed getters
    // valid. No reference is added for the caller.
    return HeldKind(slot) == int(kind) ? pSlots[slot] : nullptr;
}

void GFXMaterial::EmptyAllSlots()
{
    for (uint32_t slot = 0; slot < 4; ++slot) {
        // Releases by pointer and not by kind bit, because Load calls this after the flag words
        // have been overwritten and the bits may no longer describe what is held.
        if (pSlots[slot] != nullptr)
            pSlots[slot]->Release();
        pSlots[slot] = nullptr;
        for (uint32_t i = 0; i < kMaterialSlots[slot].iCount; ++i)
            SetKind(kMaterialSlots[slot].pKinds[i], false);
    }
}

void GFXMaterial::SetEffectMap0Texture(GFXTexture *t) { SetSlot(0, kMaterialKindTexture, t); }
void GFXMaterial::SetEffectMap0TextureClip(GFXTextureClip *c) { SetSlot(0, kMaterialKindClip, c); }
void GFXMaterial::SetEffectMap0RenderMap(GFXRenderMap *m) { SetSlot(0, kMaterialKindRenderMap, m); }
void GFXMaterial::SetEffectMap0PixelMap(GFXPixelMap *m) { SetSlot(0, kMaterialKindPixelMap, m); }
void GFXMaterial::SetEffectMap0Movie(MOVMovie *m) { SetSlot(0, kMaterialKindMovie, m); }
void GFXMaterial::SetEffectMap1Texture(GFXTexture *t) { SetSlot(1, kMaterialKindTexture, t); }
void GFXMaterial::SetEffectMap1TextureClip(GFXTextureClip *c) { SetSlot(1, kMaterialKindClip, c); }
void GFXMaterial::SetEffectMap1RenderMap(GFXRenderMap *m) { SetSlot(1, kMaterialKindRenderMap, m); }
void GFXMaterial::SetEffectMap1PixelMap(GFXPixelMap *m) { SetSlot(1, kMaterialKindPixelMap, m); }
void GFXMaterial::SetEffectMap1Movie(MOVMovie *m) { SetSlot(1, kMaterialKindMovie, m); }
void GFXMaterial::SetNormalMapTexture(GFXTexture *t) { SetSlot(2, kMaterialKindTexture, t); }
void GFXMaterial::SetNormalMapTextureClip(GFXTextureClip *c) { SetSlot(2, kMaterialKindClip, c); }
void GFXMaterial::SetSpecularMapTexture(GFXTexture *t) { SetSlot(3, kMaterialKindTexture, t); }
void GFXMaterial::SetSpecularMapTextureClip(GFXTextureClip *c) { SetSlot(3, kMaterialKindClip, c); }

void GFXMaterial::SetEffectMap0UseFramebuffer(bool on)
{
    if (on) {
        // The slot must be emptied first: SetSlot clears the framebuffer bit, so doing it
        // afterwards would undo the switch.
        SetEffectMap0Texture(nullptr);
        SetB(kMaterialFramebufferBit, true);
    } else
        SetB(kMaterialFramebufferBit, false);
}

GFXTexture *GFXMaterial::GetEffectMap0RawTexture() const
{
    return static_cast<GFXTexture *>(SlotAs(0, kMaterialKindTexture));
}
GFXTextureClip *GFXMaterial::GetEffectMap0TextureClip() const
{
    return static_cast<GFXTextureClip *>(SlotAs(0, kMaterialKindClip));
}
GFXRenderMap *GFXMaterial::GetEffectMap0RenderMap() const
{
    return static_cast<GFXRenderMap *>(SlotAs(0, kMaterialKindRenderMap));
}
GFXPixelMap *GFXMaterial::GetEffectMap0PixelMap() const
{
    return static_cast<GFXPixelMap *>(SlotAs(0, kMaterialKindPixelMap));
}
MOVMovie *GFXMaterial::GetEffectMap0Movie() const
{
    return static_cast<MOVMovie *>(SlotAs(0, kMaterialKindMovie));
}
GFXTextureClip *GFXMaterial::GetEffectMap1TextureClip() const
{
    return static_cast<GFXTextureClip *>(SlotAs(1, kMaterialKindClip));
}
GFXRenderMap *GFXMaterial::GetEffectMap1RenderMap() const
{
    return static_cast<GFXRenderMap *>(SlotAs(1, kMaterialKindRenderMap));
}
GFXPixelMap *GFXMaterial::GetEffectMap1PixelMap() const
{
    return static_cast<GFXPixelMap *>(SlotAs(1, kMaterialKindPixelMap));
}
MOVMovie *GFXMaterial::GetEffectMap1Movie() const
{
    return static_cast<MOVMovie *>(SlotAs(1, kMaterialKindMovie));
}
GFXTextureClip *GFXMaterial::GetNormalMapTextureClip() const
{
    return static_cast<GFXTextureClip *>(SlotAs(2, kMaterialKindClip));
}
GFXTextureClip *GFXMaterial::GetSpecularMapTextureClip() const
{
    return static_cast<GFXTextureClip *>(SlotAs(3, kMaterialKindClip));
}

// Turns whatever an effect slot holds into a texture to bind. Time matters only for clips; the
// other kinds ignore it. Null is a normal answer for an empty slot, so callers must be ready for
// it.
GFXTexture *GFXMaterial::ResolveEffectMap(uint32_t slot, float time) const
{
    Resource *held = pSlots[slot];
    switch (HeldKind(slot)) {
    case int(kMaterialKindTexture):
        return static_cast<GFXTexture *>(held);
    case int(kMaterialKindClip):
        return held != nullptr ? static_cast<GFXTextureClip *>(held)->GetTextureAtTime(time) : nullptr;
    case int(kMaterialKindRenderMap):
        return held != nullptr ? static_cast<GFXRenderMap *>(held)->GetColorTexture() : nullptr;
    case int(kMaterialKindPixelMap):
        return held != nullptr ? static_cast<GFXPixelMap *>(held)->GetTexture() : nullptr;
    case int(kMaterialKindMovie):
        // Asking starts the movie and uploads its newest picture.
        return held != nullptr ? static_cast<MOVMovie *>(held)->GetTexture() : nullptr;
    default:
        // The framebuffer gives no texture here.
        return nullptr;
    }
}

namespace {

// Normal and specular clips are not animated here: the first picture stands for the whole clip,
// and a clip without pictures gives null.
GFXTexture *MaterialMapTexture(Resource *held, int kind)
{
    if (held == nullptr)
        return nullptr;
    if (kind == int(kMaterialKindClip)) {
        auto *clip = static_cast<GFXTextureClip *>(held);
        return clip->GetTextureCount() != 0 ? clip->GetTextureAt(0) : nullptr;
    }
    return static_cast<GFXTexture *>(held);
}

} // namespace

GFXTexture *GFXMaterial::GetNormalMapTexture() const { return MaterialMapTexture(pSlots[2], HeldKind(2)); }
GFXTexture *GFXMaterial::GetSpecularMapTexture() const { return MaterialMapTexture(pSlots[3], HeldKind(3)); }

// ---------------------------------------------------------------------------
// Modifiers

bool GFXMaterial::CreateModifier(uint32_t index)
{
    // An existing modifier is kept with its settings and counts as success. The flag bit, 8 or 9
    // of word A, is set only once the allocation has worked.
    if (pModifiers[index] == nullptr) {
        if (Memory::New(pModifiers[index]) == nullptr)
            return false;
        SetA(8 + index, true);
    }
    return true;
}

// Can be called when no modifier exists; it still clears the flag bit, which Load uses for old
// files whose flags carry the bit without a record.
void GFXMaterial::DestroyModifier(uint32_t index)
{
    if (pModifiers[index] != nullptr)
        Memory::Delete(pModifiers[index]);
    pModifiers[index] = nullptr;
    SetA(8 + index, false);
}

// Removes a modifier that would leave coordinates unchanged: no generation, no animation mask, and
// five constant waves at rest. Pointers to the modifier obtained earlier are invalid after a
// removal.
void GFXMaterial::OptimizeModifier(uint32_t index)
{
    TextureMappingModifier const *m = pModifiers[index];
    if (m == nullptr || m->iTexGenKind != 0 || m->iAnimatedMask != 0)
        return;
    struct
    {
        Wave const *pWave;
        float fRest;
    } const waves[] = {{&m->oScaleU, 1.0f},
                       {&m->oScaleV, 1.0f},
                       {&m->oOffsetU, 0.0f},
                       {&m->oOffsetV, 0.0f},
                       {&m->oRotation, 0.0f}};
    // A constant wave is judged by base plus amplitude, so a scale with base 0.25 and amplitude
    // 0.75 counts as 1 and is at rest. One wave off its rest value keeps the whole modifier.
    for (auto const &w : waves)
        if (w.pWave->GetShapeType() != Wave::kShapeTypeConstant ||
            !MaterialNear(w.pWave->GetBase() + w.pWave->GetAmplitude(), w.fRest))
            return;
    DestroyModifier(index);
}

bool GFXMaterial::UseLocalSpaceTexGen() const
{
    for (TextureMappingModifier const *m : pModifiers)
        if (m != nullptr && m->iTexGenKind >= 6 && m->iTexGenKind <= 8)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Queries

bool GFXMaterial::UseColorOrAlphaBlending() const
{
    // The cheap opacity test comes first. Below it, a held movie is asked for its texture, which
    // starts it, so this query is not free of side effects.
    if (iOpacity < 255)
        return true;
    if (iEffectType != 0 && HasEffectMap0Texture()) {
        // Only the picture at time 0 is examined for a clip. The framebuffer passes the outer test
        // but resolves to null, hence the null check. An alpha channel counts only in alpha mode
        // 0.
        GFXTexture const *texture = GetEffectMap0Texture(0.0f);
        if (texture != nullptr && texture->HasAlphaChannel() && GetEffectMap0AlphaMode() == 0)
            return true;
    }
    return UseAdditiveBlending() || UseFresnelOpacity() || UseFresnelInvOpacity() || UseVertexAlphaOpacity();
}

// Modifiers and map resources are compared by address and not by content. The effect parameters
// get a small tolerance, while the other fields must match exactly.
bool GFXMaterial::Compare(GFXMaterial const *o) const
{
    if (o == nullptr)
        return false;
    bool same = iFlagsA == o->iFlagsA && iFlagsB == o->iFlagsB && iAddressingMode == o->iAddressingMode &&
                iFilteringMode == o->iFilteringMode && iEffectType == o->iEffectType &&
                iPriority == o->iPriority && iDepthBias == o->iDepthBias && iShininess == o->iShininess &&
                iOpacity == o->iOpacity && iAlphaRef == o->iAlphaRef &&
                oEmissive.GetR8G8B8A8() == o->oEmissive.GetR8G8B8A8() &&
                oAmbient.GetR8G8B8A8() == o->oAmbient.GetR8G8B8A8() &&
                oDiffuse.GetR8G8B8A8() == o->oDiffuse.GetR8G8B8A8() &&
                oSpecular.GetR8G8B8A8() == o->oSpecular.GetR8G8B8A8() &&
                oFresnel.GetR8G8B8A8() == o->oFresnel.GetR8G8B8A8() && iSurfaceID == o->iSurfaceID &&
                pModifiers[0] == o->pModifiers[0] && pModifiers[1] == o->pModifiers[1];
    for (uint32_t i = 0; i < 4; ++i)
        same = same && pSlots[i] == o->pSlots[i];
    for (uint32_t i = 0; i < 5; ++i)
        same = same && MaterialNear(aEffectParameters[i], o->aEffectParameters[i]);
    return same;
}

bool GFXMaterial::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                            bool recursive) const
{
    bool added = false;
    for (uint32_t slot = 0; slot < 4; ++slot) {
        int const kind = HeldKind(slot);
        Resource *held = pSlots[slot];
        if (kind < 0 || held == nullptr)
            continue;
        // The resource type comes from the kind table, so the held object need not be asked for
        // it.
        uint8_t const type = kMaterialSlots[slot].pKinds[kind].iResourceType;
        if ((filter == type || filter == kTypeAny) && (!onlyModified || held->HasBeenModified())) {
            // The call stands before the "or" on purpose: with added first, a true value would
            // skip the call and later references would be lost.
            added = refs.AddIfNotPresent(ResourceRef(type, held->GetName())) || added;
        }
        // Clips, render maps and movies can refer to further resources, so they are searched even
        // when they failed the filter or the modified test themselves.
        if (type == kTypeTextureClip || type == kTypeRenderMap || type == kTypeMovie)
            added = held->SearchReferencedResources(filter, refs, onlyModified, recursive) || added;
    }
    return added;
}

// ---------------------------------------------------------------------------
// File

namespace {

// Colours are stored as the bytes red, green, blue, alpha.
void MaterialReadColour(File &file, GFXColor &colour)
{
    uint8_t r = 0, g = 0, b = 0, a = 0;
    file >> r >> g >> b >> a;
    colour.SetR8G8B8A8(uint32_t(r) << 24 | uint32_t(g) << 16 | uint32_t(b) << 8 | a);
}

void MaterialWriteColour(File &file, GFXColor const &colour)
{
    uint32_t const rgba = colour.GetR8G8B8A8();
    file << uint8_t(rgba >> 24) << uint8_t(rgba >> 16) << uint8_t(rgba >> 8) << uint8_t(rgba);
}

void MaterialReadModifier(File &file, TextureMappingModifier &m, unsigned char version)
{
    // Fields that an older version lacks keep the value the modifier already had, which is 0 for a
    // new one.
    if (version >= 9)
        file >> m.iTexGenKind;
    if (version >= 10)
        file >> m.iAnimatedMask;
    // The file stores the offsets before the scales, unlike the order of the members in the
    // struct.
    file >> m.oOffsetU >> m.oOffsetV >> m.oScaleU >> m.oScaleV >> m.oRotation;
}

void MaterialWriteModifier(File &file, TextureMappingModifier const &m)
{
    // Must match the read order for the newest version, including both leading bytes.
    file << m.iTexGenKind << m.iAnimatedMask << m.oOffsetU << m.oOffsetV << m.oScaleU << m.oScaleV
         << m.oRotation;
}

// Whether the file lists a reference of the kind, from the flags.
bool MaterialListsReference(uint32_t slot, uint32_t kind, uint32_t flagsA, uint32_t flagsB)
{
    MaterialSlotKinds const &kinds = kMaterialSlots[slot];
    auto const set = [&](MaterialSlotKind const &k) {
        return (((k.iWord == 0 ? flagsA : flagsB) >> k.iBit) & 1u) != 0;
    };
    // The flags are passed in as copies because Load changes the members while it walks the slots.
    if (!set(kinds.pKinds[kind]))
        return false;
    if (kind != kMaterialKindTexture)
        return true;
    // A texture bit may be set beside a more specific one, and then only the specific kind has a
    // name in the file. With bits 0 and 17 set, slot 0 lists one clip name and no texture name.
    for (uint32_t i = 1; i < kinds.iCount; ++i)
        if (set(kinds.pKinds[i]))
            return false;
    return slot != 0 || ((flagsB >> kMaterialFramebufferBit) & 1u) == 0;
}

} // namespace

bool GFXMaterial::Load()
{
    File file;
    unsigned char v = 0;
    if (!OpenForLoadAndCheckHeader(file, v, kVersion))
        return false;

    // Before version 6 a 32-bit value stood here and is skipped. Versions 6 and 7 stored the
    // effect type one lower, so a stored 0 becomes 1.
    if (v < 6) {
        uint32_t discarded = 0;
        file >> discarded;
        iEffectType = 1;
    } else {
        file >> iEffectType;
        if (v < 8)
            ++iEffectType;
        if (v >= 14)
            file >> aEffectParameters[0] >> aEffectParameters[1] >> aEffectParameters[2] >>
                aEffectParameters[3];
    }
    // Uses the effect type after the shift above. Only type 5 keeps its first parameter from files
    // before version 19.
    if (v < 19 && iEffectType != 5)
        aEffectParameters[0] = 1.0f;
    file >> iFlagsA;
    if (v >= 20)
        file >> iFlagsB;
    for (GFXColor *colour : {&oEmissive, &oAmbient, &oDiffuse, &oSpecular})
        MaterialReadColour(file, *colour);
    // Older files hold these two as floats, which the setters turn into bytes; from version 12 the
    // bytes are stored directly.
    if (v < 12) {
        float shininess = 0.0f, opacity = 0.0f;
        file >> shininess >> opacity;
        SetShininess(shininess);
        SetOpacity(opacity);
    } else
        file >> iShininess >> iOpacity;
    if (v >= 11) {
        file >> iPriority;
        if (v >= 12)
            file >> iDepthBias;
        if (v >= 15)
            file >> iAlphaRef;
        if (v >= 16) {
            // The surface ID came with a later version than the factor but sits before it in the
            // file, so the order of these two reads matters.
            if (v >= 17)
                file >> iSurfaceID;
            file >> aEffectParameters[4];
        }
    }
    if (v >= 4)
        file >> iAddressingMode >> iFilteringMode;

    // The slots are what the file lists: the flags as read say which
    // references follow, and the setters give the kind bits back.
    uint32_t const readA = iFlagsA;
    // Copies are needed because emptying and filling slots rewrites the kind and framebuffer bits,
    // while the names still to be read follow the flags as stored.
    uint32_t const readB = iFlagsB;
    uint32_t const modifierBits = readA & (3u << 8);
    uint32_t const framebuffer = readB & (1u << kMaterialFramebufferBit);
    EmptyAllSlots();
    for (uint32_t i = 0; i < 2; ++i)
        if ((modifierBits & (1u << (8 + i))) == 0)
            DestroyModifier(i);

    Kernel *kernel = Kernel::GetInstance();
    GFXDevice const *device = kernel->GetGFXDevice();
    // Without a device both abilities count as absent, so only the first effect map is loaded.
    bool const multitexture = device != nullptr && device->GetCaps().multitexture;
    bool const fragmentPrograms = device != nullptr && device->GetCaps().fragmentPrograms;
    ResourceFactory *factory = kernel->GetResourceFactory();
    for (uint32_t slot = 0; slot < 4; ++slot) {
        for (uint32_t kind = 0; kind < kMaterialSlots[slot].iCount; ++kind) {
            if (!MaterialListsReference(slot, kind, readA, readB))
                continue;
            String name;
            // The name is read before any test that may skip the map; otherwise the following
            // names and records would be read from the wrong position.
            file >> name;
            if (slot == 1 && !multitexture) {
                Log::WarningF(LogCategory::kLoadSave, "Did not load %s '%s' (multitexture not supported)",
                              kMaterialKindNames[kind], name.GetBuffer());
                SetSlot(slot, kind, nullptr);
                continue;
            }
            if (slot >= 2 && !fragmentPrograms) {
                SetSlot(slot, kind, nullptr);
                continue;
            }
            String fullName = kernel->GetPackName();
            fullName += name;
            auto const type = Resource::Type(kMaterialSlots[slot].pKinds[kind].iResourceType);
            Resource *resource = name.IsEmpty() ? nullptr : factory->GetResource(type, fullName);
            if (resource == nullptr) {
                Log::WarningF(LogCategory::kLoadSave, "Could not load %s : '%s'", kMaterialKindNames[kind],
                              name.GetBuffer());
                // A missing clip empties the whole normal or specular slot.
                if (slot >= 2)
                    SetSlot(slot, kMaterialKindTexture, nullptr);
                SetSlot(slot, kind, nullptr);
                continue;
            }
            SetSlot(slot, kind, resource);
            // SetSlot took its own reference, so the one obtained from the factory is given back
            // here and the slot's remains.
            resource->Release();
        }
    }
    // SetSlot cleared this bit if it touched slot 0. It returns only when no resource was placed
    // there, so a loaded map takes precedence.
    if (framebuffer != 0 && !HasSlotKind(0))
        SetB(kMaterialFramebufferBit, true);

    if (v >= 7) {
        for (uint32_t i = 0; i < 2; ++i) {
            if ((modifierBits & (1u << (8 + i))) == 0)
                continue;
            if (!CreateModifier(i)) {
                // The record is read into a throwaway object so that the next modifier and the
                // Fresnel colour still start at the right place.
                TextureMappingModifier skipped;
                MaterialReadModifier(file, skipped, v);
                continue;
            }
            MaterialReadModifier(file, *pModifiers[i], v);
        }
        if (v >= 18)
            MaterialReadColour(file, oFresnel);
    } else {
        // Older files carry no modifier records.
        DestroyModifier(0);
        DestroyModifier(1);
    }

    // These switches are forced on for files older than the version named, overriding the flag
    // words read above, so they must stay after that read.
    if (v < 12)
        SetA(5, true);
    if (v < 21)
        SetB(7, true);
    if (v < 22)
        SetB(8, true);
    file.Close();
    return true;
}

bool GFXMaterial::Reload()
{
    // Maps and modifiers are dropped before the file is opened, so a failed reload leaves the
    // material without them. Colours and factors keep their values until read.
    EmptyAllSlots();
    DestroyModifier(0);
    DestroyModifier(1);
    return Load();
}

bool GFXMaterial::Save(String const &path)
{
    StartSave(false);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        // Both exits after StartSave go through FinishSave, which closes the pair.
        FinishSave(false, false);
        return false;
    }
    // Must run before the flags are written: removing a modifier clears its bit, and Load reads
    // one record per set bit. Saving can therefore delete modifiers of the live material.
    OptimizeModifier(0);
    OptimizeModifier(1);
    // From here the field order mirrors Load for the current version. A new field needs a higher
    // kVersion and a version test at the same position in Load.
    file << iEffectType << aEffectParameters[0] << aEffectParameters[1] << aEffectParameters[2]
         << aEffectParameters[3] << iFlagsA << iFlagsB;
    for (GFXColor const *colour : {&oEmissive, &oAmbient, &oDiffuse, &oSpecular})
        MaterialWriteColour(file, *colour);
    file << iShininess << iOpacity << iPriority << iDepthBias << iAlphaRef << iSurfaceID
         << aEffectParameters[4] << iAddressingMode << iFilteringMode;
    for (uint32_t slot = 0; slot < 4; ++slot)
        for (uint32_t kind = 0; kind < kMaterialSlots[slot].iCount; ++kind)
            if (MaterialListsReference(slot, kind, iFlagsA, iFlagsB))
                file << (pSlots[slot] != nullptr ? pSlots[slot]->GetNameForSaveIn(*this) : String(""));
    for (uint32_t i = 0; i < 2; ++i)
        if (pModifiers[i] != nullptr)
            MaterialWriteModifier(file, *pModifiers[i]);
    MaterialWriteColour(file, oFresnel);
    return FinishSave(file.Close(), false);
}

} // namespace Tovarin::EngineCore
