#include "hud/HUDElement.h"

#include "devices/MOVMovie.h"
#include "devices/VIDDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/RefCounter.h"
#include "foundation/WorkList.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "hud/HUDTree.h"
#include "kernel/Kernel.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kDefaultBackgroundColor = 0x444444CCu;
constexpr uint32_t kDefaultForegroundColor = 0xFFFFFFFFu;
constexpr uint32_t kDefaultBorderColor = 0x000000FFu;
constexpr float kNegativeSizeTolerance = -0.000001f;

template <class T> void DropReference(T *&held) { ReplaceCountedReference(held, static_cast<T *>(nullptr)); }

VIDDevice *CameraCaptureDevice()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetVideoDevice() : nullptr;
}

} // namespace

HUDElement::HUDElement()
{
    oBackgroundColor.SetR8G8B8A8(kDefaultBackgroundColor);
    oForegroundColor.SetR8G8B8A8(kDefaultForegroundColor);
    oBorderColor.SetR8G8B8A8(kDefaultBorderColor);
    static uint32_t const kListColors[kListColorCount] = {0x444444CCu, 0x444444CCu, 0x444444FFu, 0xFFFF00FFu,
                                                          0x000000FFu, 0x666666FFu, 0x555555FFu};
    for (uint32_t i = 0; i < kListColorCount; ++i)
        aListColors[i].SetR8G8B8A8(kListColors[i]);
    oListScrollTimer.Reset();
}

// The tree takes the children out before it destroys a component (see
// HUDTree::DestroyElement); any still here go last, each through the tree,
// last one first, so that the tree forgets every reference to it.
HUDElement::~HUDElement()
{
    if (pParent != nullptr) {
        pParent->ListForgetChild(this);
        pParent->aChildren.Remove(this);
        pParent = nullptr;
    }
    DropReference(pBackgroundImage);
    DropReference(pImage);
    DropReference(pUncheckedIcon);
    DropReference(pMovie);
    DropReference(pRenderMap);
    DropReference(pPixelMap);
    DropReference(pFont);
    DropReference(pTextVBCache);
    DropReference(pCombinedVB);
    for (GFXTexture *&image : aListImages)
        DropReference(image);
    LeaveType();
    for (Wave *&wave : aWaveModifiers)
        Memory::Delete(wave);
    while (!aChildren.IsEmpty()) {
        HUDElement *child = aChildren.GetLast();
        aChildren.Remove(child);
        if (pTree != nullptr)
            pTree->DestroyElement(child);
    }
}

// A camera view drops its capture user: the last one going stops the
// capture unless a pixel map receives it.
void HUDElement::LeaveType()
{
    if (bHoldsCaptureUser) {
        bHoldsCaptureUser = false;
        if (VIDDevice *video = CameraCaptureDevice())
            video->CaptureToTextureRelease();
    }
    if (iType != kTypeList)
        return;
    ListRemoveAllItems();
    aListColumns.RemoveAll(false);
}

void HUDElement::SetType(uint8_t type)
{
    LeaveType();
    iType = type;
    switch (type) {
    case kTypeContainer:
        iFlags |= kFlagActive;
        break;
    case kTypeList:
        iFlags |= kFlagActive | kFlagFocusable;
        ListAddColumn();
        break;
    case kTypeDVInput:
        if (VIDDevice *video = CameraCaptureDevice())
            bHoldsCaptureUser = video->CaptureToTextureAddRef();
        break;
    case kTypeButton:
    case kTypeEdit:
    case kTypeSlider:
    case kTypeCheck:
        iFlags |= kFlagActive | kFlagFocusable;
        break;
    default:
        break;
    }
}

void HUDElement::DropTreeFocus()
{
    if (pTree != nullptr)
        pTree->DropFocus(this);
}

void HUDElement::SetVisible(bool visible)
{
    SetFlag(kFlagVisible, visible);
    if (!visible)
        DropTreeFocus();
}

void HUDElement::SetActive(bool active)
{
    SetFlag(kFlagActive, active);
    if (!active)
        DropTreeFocus();
}

void HUDElement::SetOpacity(uint8_t opacity)
{
    iOpacity = opacity;
    if (opacity == 0)
        DropTreeFocus();
}

void HUDElement::SetSize(Vector2 const &size)
{
    if (size == vSize)
        return;
    vSize = size;
    if (size.IsNull())
        DropTreeFocus();
    InvalidateTextVBCache();
}

void HUDElement::SetRotation(float radians)
{
    fRotation = std::fabs(radians) < kFullTurn ? radians : std::fmod(radians, kFullTurn);
}

void HUDElement::SetZOrder(uint8_t zOrder)
{
    if (zOrder == iZOrder)
        return;
    iZOrder = zOrder;
    if (pTree != nullptr)
        pTree->OnElementZOrderChanged(this);
}

void HUDElement::SetAspectInvariant(bool invariant)
{
    if (invariant == IsAspectInvariant())
        return;
    SetFlag(kFlagAspectInvariant, invariant);
    InvalidateTextVBCache();
}

bool HUDElement::IsFocusableInHierarchy() const
{
    if (!IsFocusable())
        return false;
    for (HUDElement const *e = this; e != nullptr; e = e->pParent)
        if (!e->IsActive() || !e->IsVisible() || e->vSize.IsNull() || e->iOpacity == 0)
            return false;
    return true;
}

// Resources --------------------------------------------------------------

void HUDElement::SetBackgroundImage(GFXTexture *texture)
{
    ReplaceCountedReference(pBackgroundImage, texture);
}
void HUDElement::SetImage(GFXTexture *texture) { ReplaceCountedReference(pImage, texture); }
void HUDElement::CheckSetUncheckedIcon(GFXTexture *texture)
{
    ReplaceCountedReference(pUncheckedIcon, texture);
}
void HUDElement::MovieSetClip(MOVMovie *movie) { ReplaceCountedReference(pMovie, movie); }
void HUDElement::RenderMapSetRenderMap(GFXRenderMap *map) { ReplaceCountedReference(pRenderMap, map); }
void HUDElement::PixelMapSetPixelMap(GFXPixelMap *map) { ReplaceCountedReference(pPixelMap, map); }
void HUDElement::SetTextVBCache(GFXVertexBuffer *buffer) { ReplaceCountedReference(pTextVBCache, buffer); }
void HUDElement::SetCombinedVB(GFXVertexBuffer *buffer) { ReplaceCountedReference(pCombinedVB, buffer); }

void HUDElement::SetFont(GFXFont *font)
{
    if (font == pFont)
        return;
    ReplaceCountedReference(pFont, font);
    GenerateMissingFontGlyphs();
}

void HUDElement::SetBackgroundImageOffset(Vector2 const &offset, bool relative)
{
    vBackgroundImageOffset = relative ? vBackgroundImageOffset + offset : offset;
}

void HUDElement::SetWaveModifier(uint8_t which, Wave::ShapeType s, float b, float a, float p, float f)
{
    Wave *&wave = aWaveModifiers[which];
    if (wave == nullptr && Memory::New(wave) == nullptr)
        return;
    wave->SetShapeType(s);
    wave->SetBase(b);
    wave->SetAmplitude(a);
    wave->SetPhase(p);
    wave->SetFrequency(f);
}

void HUDElement::SetOpacityWaveMod(Wave::ShapeType s, float b, float a, float p, float f)
{
    SetWaveModifier(kWaveModifierOpacity, s, b, a, p, f);
}
void HUDElement::SetBackgroundLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f)
{
    SetWaveModifier(kWaveModifierBackgroundLuminance, s, b, a, p, f);
}
void HUDElement::SetForegroundLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f)
{
    SetWaveModifier(kWaveModifierForegroundLuminance, s, b, a, p, f);
}
void HUDElement::SetBorderLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f)
{
    SetWaveModifier(kWaveModifierBorderLuminance, s, b, a, p, f);
}
void HUDElement::SetSizeWaveMod(Wave::ShapeType s, float b, float a, float p, float f)
{
    SetWaveModifier(kWaveModifierSize, s, b, a, p, f);
}

// Containment --------------------------------------------------------------

bool HUDElement::IsSelfOrAncestor(HUDElement const *other) const
{
    for (HUDElement const *e = this; e != nullptr; e = e->pParent)
        if (e == other)
            return true;
    return false;
}

bool HUDElement::TakeChildren(Array<HUDElement *> &out)
{
    if (aChildren.IsEmpty())
        return true;
    uint32_t const before = out.GetCount();
    // A list's cell children leave their cells first, in the order in which
    // the list would drop its rows; they go before the other children.
    Array<HUDElement *> cells;
    for (uint32_t r = aListItems.GetCount(); r-- > 0;) {
        Array<HUDElement *> &row = aListItems[r].aChildren;
        for (uint32_t c = 0; c < row.GetCount(); ++c)
            if (row[c] != nullptr && pTree != nullptr && pTree->IsElementValid(row[c]) &&
                aChildren.Contains(row[c]) && !WorkListPush(cells, row[c]))
                return false;
    }
    // A cell's component is marked by its parent link for the walk below;
    // the links are all cleared after it.
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        cells[i]->pParent = nullptr;
    Array<HUDElement *> const &children = aChildren.GetDense();
    bool taken = true;
    for (uint32_t i = 0; i < children.GetCount() && taken; ++i)
        taken = children[i]->pParent == nullptr || WorkListPush(out, children[i]);
    for (uint32_t i = cells.GetCount(); i-- > 0 && taken;)
        taken = WorkListPush(out, cells[i]);
    if (!taken) {
        for (uint32_t i = 0; i < cells.GetCount(); ++i)
            cells[i]->pParent = this;
        out.RemoveAt(before, out.GetCount() - before);
        return false;
    }
    for (uint32_t r = 0; r < aListItems.GetCount(); ++r)
        for (uint32_t c = 0; c < aListItems[r].aChildren.GetCount(); ++c)
            aListItems[r].aChildren[c] = nullptr;
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        children[i]->pParent = nullptr;
    aChildren.RemoveAll(false);
    return true;
}

// Placement walks up the parents, so the containment must stay a tree: a
// component never goes under itself or one of its own descendants.
void HUDElement::ContainerAddChild(HUDElement *child)
{
    if (!IsContainerOrList()) {
        Log::Warning(LogCategory::kNone, "Trying to add a child to an element that is not a container");
        return;
    }
    if (pTree == nullptr || !pTree->IsElementValid(child) || child->pParent == this)
        return;
    // A child without children of its own is no one's ancestor: building a
    // chain one new component at a time need not walk up the chain.
    if (child->aChildren.IsEmpty() ? child == this : IsSelfOrAncestor(child)) {
        Log::Warning(LogCategory::kNone, "Trying to add an element to itself or to one of its children");
        return;
    }
    // Only top-level components are routed: one inside a container would be
    // drawn both in its output and in the container, and could no longer be
    // taken out of the output.
    if (pTree->IsElementRouted(child)) {
        Log::Warning(LogCategory::kNone,
                     "Trying to add an element routed to an offscreen output to a container");
        return;
    }
    if (child->pParent != nullptr)
        child->pParent->ContainerRemoveChild(child);
    // A container lists a component exactly when it is the component's
    // parent, and this one is not (see above): the child is appended without
    // a search, so that a container may be filled with any number of
    // components one at a time.
    // Without memory to hold it, the child stays where its old container
    // left it, at the top level: a parent that does not list it would leave
    // it pointing at a destroyed component.
    // The child's place at the top level is read before the children list
    // gives it its place there.
    uint32_t const topLevelSlot = child->iSiblingSlot;
    if (!aChildren.Append(child)) {
        Log::Warning(LogCategory::kNone,
                     "No memory to add an element to a container: it stays at the top level");
        return;
    }
    uint32_t const childSlot = child->iSiblingSlot;
    child->iSiblingSlot = topLevelSlot;
    pTree->RemoveTopLevelElement(child);
    child->iSiblingSlot = childSlot;
    child->pParent = this;
    pTree->OnElementZOrderChanged(child);
}

void HUDElement::ContainerRemoveChild(HUDElement *child)
{
    if (!IsContainerOrList()) {
        Log::Warning(LogCategory::kNone, "Trying to remove a child from an element that is not a container");
        return;
    }
    // A stale pointer is refused before it is read.
    if (child == nullptr || pTree == nullptr || !pTree->IsElementValid(child) || !aChildren.Remove(child))
        return;
    ListForgetChild(child);
    child->pParent = nullptr;
    if (pTree != nullptr) {
        pTree->AddTopLevelElement(child);
        pTree->OnElementZOrderChanged(child);
    }
}

// Placement ------------------------------------------------------------------

namespace {

// A component and its parents up to the top level, itself first: placement
// works through the levels in either direction, as deep as a game nests
// them, with no call per level. Ordinary HUDs nest a few levels, held in
// place; a deeper chain goes to the heap. Should no memory be left for it,
// the chain ends at the last parent it holds.
class ParentChain
{
public:
    struct Level
    {
        HUDElement const *pElement;
        // 1 at the top level, then each parent's times the parent's height
        // over its effective width (SetLevelFactors).
        float fFactor;
    };

    explicit ParentChain(HUDElement const *element)
    {
        for (HUDElement const *e = element; e != nullptr; e = e->GetParent()) {
            Level const level{e, 1.0f};
            if (iCount < kInPlace)
                aInPlace[iCount] = level;
            else if (!WorkListPush(aDeeper, level))
                break;
            ++iCount;
        }
    }
    uint32_t GetCount() const { return iCount; }
    // 0 is the component itself, GetCount() - 1 its top-level parent.
    Level &At(uint32_t i) { return i < kInPlace ? aInPlace[i] : aDeeper[i - kInPlace]; }
    HUDElement const *ElementAt(uint32_t i) const
    {
        return i < kInPlace ? aInPlace[i].pElement : aDeeper[i - kInPlace].pElement;
    }
    HUDElement const *ParentAt(uint32_t i) const { return i + 1 < iCount ? ElementAt(i + 1) : nullptr; }
    void SetLevelFactors(float inverseAspect)
    {
        float factor = 1.0f;
        for (uint32_t i = iCount; i-- > 0;) {
            Level &level = At(i);
            level.fFactor = factor;
            factor = factor * level.pElement->GetSize().y *
                     Math::InvIfNotNull(level.pElement->GetEffectiveWidth(inverseAspect, factor));
        }
    }

private:
    static constexpr uint32_t kInPlace = 16;
    Level aInPlace[kInPlace] = {};
    Array<Level> aDeeper;
    uint32_t iCount = 0;
};

} // namespace

float HUDElement::GetLevelFactor(float inverseAspect) const
{
    ParentChain chain(this);
    chain.SetLevelFactors(inverseAspect);
    return chain.At(0).fFactor;
}

float HUDElement::GetEffectiveWidth(float inverseAspect) const
{
    return IsAspectInvariant() ? GetEffectiveWidth(inverseAspect, GetLevelFactor(inverseAspect)) : vSize.x;
}

Vector2 HUDElement::GetHalfSize(float inverseAspect) const
{
    return GetHalfSize(inverseAspect, GetLevelFactor(inverseAspect));
}

Vector2 HUDElement::GetCenter(float inverseAspect) const
{
    return GetCenter(inverseAspect, GetLevelFactor(inverseAspect));
}

// From each level's child space into its parent's, from this component up
// to the top level; a child placed in a list's cell is positioned in that
// cell's space.
Vector2 HUDElement::LocalToGlobal(Vector2 const &point, float inverseAspect) const
{
    ParentChain chain(this);
    chain.SetLevelFactors(inverseAspect);
    Vector2 q = point;
    for (uint32_t i = 0; i < chain.GetCount(); ++i) {
        ParentChain::Level const &level = chain.At(i);
        HUDElement const *e = level.pElement;
        q = e->GetCenter(inverseAspect, level.fFactor) + q * e->GetHalfSize(inverseAspect, level.fFactor);
        HUDElement const *parent = chain.ParentAt(i);
        uint32_t row, column;
        if (parent != nullptr && parent->ListFindItemChild(e, row, column))
            q = parent->ListItemToLocal(q, row, column);
    }
    return q;
}

// From the top level down to this component; a zero half size maps every
// point to 0 on that axis.
Vector2 HUDElement::GlobalToLocal(Vector2 const &point, float inverseAspect, float &factor) const
{
    ParentChain const chain(this);
    Vector2 p = point;
    for (uint32_t i = chain.GetCount(); i-- > 0;) {
        HUDElement const *e = chain.ElementAt(i);
        HUDElement const *parent = chain.ParentAt(i);
        uint32_t row, column;
        if (parent != nullptr && parent->ListFindItemChild(e, row, column))
            p = parent->ListLocalToItem(p, row, column);
        Vector2 const half = e->GetHalfSize(inverseAspect, factor);
        Vector2 const d = p - e->GetCenter(inverseAspect, factor);
        factor *= e->GetSize().y * Math::InvIfNotNull(half.x * 2.0f);
        p = Vector2(d.x * Math::InvIfNotNull(half.x), d.y * Math::InvIfNotNull(half.y));
    }
    return p;
}

Vector2 HUDElement::GlobalToLocal(Vector2 const &point, float inverseAspect) const
{
    float factor = 1.0f;
    return GlobalToLocal(point, inverseAspect, factor);
}

Vector2 HUDElement::LocalToGlobal(Vector2 const &point) const
{
    return LocalToGlobal(point, pTree != nullptr ? pTree->GetViewportAspectRatioInv() : 1.0f);
}

Vector2 HUDElement::GlobalToLocal(Vector2 const &point) const
{
    return GlobalToLocal(point, pTree != nullptr ? pTree->GetViewportAspectRatioInv() : 1.0f);
}

bool HUDElement::HasNegativeWidth() const { return vSize.x < kNegativeSizeTolerance; }
bool HUDElement::HasNegativeHeight() const { return vSize.y < kNegativeSizeTolerance; }

// Matching ---------------------------------------------------------------------

bool HUDElement::CanMatch(HUDElement const *other) const
{
    return pTree != nullptr && pTree->IsElementValid(other);
}

Vector2 HUDElement::ToParentSpace(Vector2 const &global) const
{
    return pParent != nullptr ? pParent->GlobalToLocal(global) : global;
}

void HUDElement::MatchPoint(HUDElement const *other, Vector2 const &point)
{
    if (CanMatch(other))
        SetPosition(ToParentSpace(other->LocalToGlobal(point)));
}

void HUDElement::MatchElementScreenSpaceCenter(HUDElement const *o) { MatchPoint(o, Vector2(0.0f, 0.0f)); }
void HUDElement::MatchElementScreenSpaceBottomLeftCorner(HUDElement const *o)
{
    MatchPoint(o, Vector2(-1.0f, -1.0f));
}
void HUDElement::MatchElementScreenSpaceTopLeftCorner(HUDElement const *o)
{
    MatchPoint(o, Vector2(-1.0f, 1.0f));
}
void HUDElement::MatchElementScreenSpaceBottomRightCorner(HUDElement const *o)
{
    MatchPoint(o, Vector2(1.0f, -1.0f));
}
void HUDElement::MatchElementScreenSpaceTopRightCorner(HUDElement const *o)
{
    MatchPoint(o, Vector2(1.0f, 1.0f));
}

// The other component's width and height seen in this component's parent's
// space.
Vector2 HUDElement::GetMatchedExtent(HUDElement const *other) const
{
    Vector2 const high = ToParentSpace(other->LocalToGlobal(Vector2(1.0f, 1.0f)));
    Vector2 const low = ToParentSpace(other->LocalToGlobal(Vector2(-1.0f, -1.0f)));
    return high - low;
}

void HUDElement::MatchElementScreenSpaceWidth(HUDElement const *other)
{
    if (CanMatch(other))
        SetSize(Vector2(GetMatchedExtent(other).x, vSize.y));
}

void HUDElement::MatchElementScreenSpaceHeight(HUDElement const *other)
{
    if (CanMatch(other))
        SetSize(Vector2(vSize.x, GetMatchedExtent(other).y));
}

// Slider ---------------------------------------------------------------------------

void HUDElement::SliderSetValue(int32_t value)
{
    int32_t const capped = value < iSliderMax ? value : iSliderMax;
    iSliderValue = int16_t(capped > iSliderMin ? capped : iSliderMin);
}

namespace {

// How far the value stands in the range, 0 to 1; an empty range puts the
// thumb at the start.
float SliderFraction(int16_t value, int16_t minimum, int16_t maximum, bool reversed)
{
    float const t = minimum == maximum ? 0.0f : float(value - minimum) / float(maximum - minimum);
    return reversed ? 1.0f - t : t;
}

} // namespace

Vector2 HUDElement::SliderGetThumbMin(float factor) const
{
    float const t = SliderFraction(iSliderValue, iSliderMin, iSliderMax,
                                   iProgressType == kProgressTypeRightToLeft ||
                                       iProgressType == kProgressTypeTopToBottom);
    if (iProgressType <= kProgressTypeRightToLeft)
        return Vector2(t * (1.0f - factor), 0.0f);
    if (iProgressType <= kProgressTypeTopToBottom) {
        float const k = Math::InvIfNotNull(factor);
        return Vector2(0.0f, t * (1.0f - k));
    }
    return Vector2(0.0f, 0.0f);
}

Vector2 HUDElement::SliderGetThumbMax(float factor) const
{
    float const t = SliderFraction(iSliderValue, iSliderMin, iSliderMax,
                                   iProgressType == kProgressTypeRightToLeft ||
                                       iProgressType == kProgressTypeTopToBottom);
    if (iProgressType <= kProgressTypeRightToLeft)
        return Vector2(factor + t * (1.0f - factor), 1.0f);
    if (iProgressType <= kProgressTypeTopToBottom) {
        float const k = Math::InvIfNotNull(factor);
        return Vector2(1.0f, k + t * (1.0f - k));
    }
    return Vector2(1.0f, 1.0f);
}

} // namespace Tovarin::EngineCore
