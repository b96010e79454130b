#include "hud/HUDTree.h"

#include "foundation/Math.h"
#include "hud/HUDElement.h"

namespace Tovarin::EngineCore {

namespace {

// Where keyboard navigation starts without a component, per direction (up,
// down, right, left).
Vector2 const kNavigationCorners[] = {{1.0f, -1.0f}, {-1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};

// The component's rectangle, boundaries included; an ellipsoid component
// only inside the ellipse the rectangle holds.
bool Contains(HUDElement const *element, Vector2 const &point, float inverseAspect, float factor)
{
    Vector2 const centre = element->GetCenter(inverseAspect, factor);
    Vector2 half = element->GetHalfSize(inverseAspect, factor);
    half = Vector2(half.x < 0.0f ? -half.x : half.x, half.y < 0.0f ? -half.y : half.y);
    if (element->GetShapeType() == HUDElement::kShapeTypeEllipsoid)
        return point.InInsideEllipse(centre, half);
    return point.x >= centre.x - half.x && point.x <= centre.x + half.x && point.y >= centre.y - half.y &&
           point.y <= centre.y + half.y;
}

// The point in the component's unit space: 0 at its left and bottom edges,
// 1 at its right and top ones.
Vector2 ToUnitSpace(HUDElement const *element, Vector2 const &point, float inverseAspect, float factor)
{
    Vector2 const centre = element->GetCenter(inverseAspect, factor);
    float const width = element->GetEffectiveWidth(inverseAspect, factor);
    return Vector2((point.x - centre.x) * Math::InvIfNotNull(width) + 0.5f,
                   (point.y - centre.y) * Math::InvIfNotNull(element->GetSize().y) + 0.5f);
}

bool IsWithin(Vector2 const &p, Vector2 const &low, Vector2 const &high)
{
    return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y;
}

bool IsBeyond(Vector2 const &position, Vector2 const &reference, uint8_t direction)
{
    switch (direction) {
    case HUDTree::kDirectionUp:
        return position.y > reference.y;
    case HUDTree::kDirectionDown:
        return position.y < reference.y;
    case HUDTree::kDirectionRight:
        return position.x > reference.x;
    default:
        return position.x < reference.x;
    }
}

int32_t ListSubElement(HUDElement const *list, Vector2 const &uv)
{
    if (uv.x < 1.0f - list->ListGetVScrollBarWidth())
        return !list->ListIsSelectionDisabled() || list->ListIsFingerScrollingEnabled()
                   ? HUDTree::kSubElementListItemArea
                   : HUDTree::kSubElementNone;
    float const arrows = list->ListGetVScrollBarArrowsHeight();
    if (uv.y >= 1.0f - arrows)
        return HUDTree::kSubElementListScrollBarTopArrow;
    if (uv.y <= arrows)
        return HUDTree::kSubElementListScrollBarBottomArrow;
    if (uv.y >= list->ListGetVScrollBarForegroundMin().y && uv.y <= list->ListGetVScrollBarForegroundMax().y)
        return HUDTree::kSubElementListScrollBarThumb;
    return HUDTree::kSubElementNone;
}

} // namespace

// Candidates are live, visible, not ignored by the mouse and not fully
// transparent; activity does not matter. Inside containers they must also
// have a size.
HUDElement *HUDTree::FindFrontmost(Array<HUDElement *> const &candidates, Vector2 const &point, float factor,
                                   bool sized) const
{
    // The lists hold only components of this tree (destroying one takes it
    // out of its parent's list or the top-level list, and a container takes
    // no foreign child), so their entries can be read before the set table
    // is asked; it is asked only for those the point hits, not for every
    // candidate of every frame.
    HUDElement *best = nullptr;
    uint32_t const count = candidates.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        HUDElement *element = candidates[i];
        if (!element->IsVisible() || element->IsIgnoredByMouse() || element->GetOpacity() == 0)
            continue;
        if (sized && (element->GetSize().x == 0.0f || element->GetSize().y == 0.0f))
            continue;
        if (!Contains(element, point, fAspectRatioInv, factor) || !IsElementValid(element))
            continue;
        if (best == nullptr || element->GetZOrder() >= best->GetZOrder())
            best = element;
    }
    return best;
}

// A hit container is searched further, and a container hit inside it, as
// deep as they nest (a loop, not a call per level); anything else gets its
// sub-element and, on a list's item area, its row. A container of no width
// or height holds no hits: it is the answer itself.
HUDElement *HUDTree::Resolve(HUDElement *hit, Vector2 const &point, float factor, int32_t &subElement,
                             int32_t &row) const
{
    Vector2 p = point;
    for (;;) {
        if (hit->GetType() != HUDElement::kTypeContainer) {
            subElement = FindUnderCursorSubElement(p, hit, factor);
            row = subElement == kSubElementListItemArea ? FindUnderCursorListItem(p, hit, factor) : -1;
            return hit;
        }
        if (!IsElementValid(hit))
            return nullptr;
        Vector2 const half = hit->GetHalfSize(fAspectRatioInv, factor);
        if (half.x == 0.0f || half.y == 0.0f)
            return hit;
        Vector2 const centre = hit->GetCenter(fAspectRatioInv, factor);
        Vector2 const local((p.x - centre.x) / half.x, (p.y - centre.y) / half.y);
        float const childFactor = factor * hit->GetSize().y / (half.x * 2.0f);
        HUDElement *child = FindFrontmost(hit->GetChildren().GetDense(), local, childFactor, true);
        if (child == nullptr)
            return hit;
        hit = child;
        p = local;
        factor = childFactor;
    }
}

HUDElement *HUDTree::FindUnderCoordElement(Vector2 const &point) const
{
    int32_t subElement = kSubElementNone;
    int32_t row = -1;
    return FindUnderCursorElement(point, subElement, row);
}

HUDElement *HUDTree::FindUnderCursorElement(Vector2 const &point, int32_t &subElement, int32_t &row) const
{
    HUDElement *hit = FindFrontmost(aTopLevelElements.GetDense(), point, 1.0f, false);
    return hit != nullptr ? Resolve(hit, point, 1.0f, subElement, row) : nullptr;
}

HUDElement *HUDTree::FindUnderCursorChild(Vector2 const &point, HUDElement *container, float factor,
                                          int32_t &subElement, int32_t &row) const
{
    return IsElementValid(container) ? Resolve(container, point, factor, subElement, row) : nullptr;
}

int32_t HUDTree::FindUnderCursorSubElement(Vector2 const &point, HUDElement const *element,
                                           float factor) const
{
    if (!IsElementValid(element))
        return kSubElementNone;
    Vector2 const uv = ToUnitSpace(element, point, fAspectRatioInv, factor);
    if (element->GetType() == HUDElement::kTypeList)
        return ListSubElement(element, uv);
    if (element->GetType() != HUDElement::kTypeSlider)
        return kSubElementNone;
    float const thumb = element->GetSize().y *
                        Math::InvIfNotNull(element->GetEffectiveWidth(fAspectRatioInv, factor)) *
                        fAspectRatioInv * factor;
    return IsWithin(uv, element->SliderGetThumbMin(thumb), element->SliderGetThumbMax(thumb))
               ? kSubElementSliderThumb
               : kSubElementNone;
}

// Rows run down from the top of the list, the first visible one moved up
// by the part of it scrolled out; the answer is the first row whose bottom
// edge is at or below the point.
int32_t HUDTree::FindUnderCursorListItem(Vector2 const &point, HUDElement const *element, float factor) const
{
    if (!IsElementValid(element) || element->GetType() != HUDElement::kTypeList ||
        element->GetSize().x == 0.0f || element->GetSize().y == 0.0f)
        return -1;
    float const v = ToUnitSpace(element, point, fAspectRatioInv, factor).y;
    float firstHidden, lastHidden;
    int32_t const first = element->ListGetFirstVisibleItem(firstHidden);
    int32_t const last = element->ListGetLastVisibleItem(lastHidden);
    if (first < 0)
        return -1;
    float const height = element->ListGetItemsHeight();
    for (int32_t k = 0; k <= last - first; ++k)
        if (1.0f - height * float(k + 1) + height * firstHidden <= v)
            return first + k;
    return -1;
}

// A component that is not live in this tree gives no answer. Ties go to
// the earlier entry.
HUDElement *HUDTree::FindNextFocusableElement(HUDElement const *element, uint8_t direction) const
{
    if ((element != nullptr && !IsElementValid(element)) || direction > kDirectionLeft)
        return nullptr;
    Vector2 const reference = element != nullptr ? element->GetPosition() : kNavigationCorners[direction];
    HUDElement *best = nullptr;
    float bestDistance = 0.0f;
    Array<HUDElement *> const &topLevel = aTopLevelElements.GetDense();
    for (uint32_t i = 0; i < topLevel.GetCount(); ++i) {
        HUDElement *candidate = topLevel[i];
        if (!IsElementValid(candidate) || !candidate->IsVisible() || candidate->GetOpacity() == 0 ||
            !IsBeyond(candidate->GetPosition(), reference, direction))
            continue;
        float const distance = reference.SqrDistTo(candidate->GetPosition());
        if (best == nullptr || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

Vector2 HUDTree::FindElementSpaceMousePos(Vector2 const &point, HUDElement const *element,
                                          float &factor) const
{
    if (!IsElementValid(element))
        return point;
    return element->GlobalToLocal(point, fAspectRatioInv, factor);
}

} // namespace Tovarin::EngineCore
