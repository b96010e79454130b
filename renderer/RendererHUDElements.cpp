// The HUD pass's components: placing, clipping and colouring one component
// with its background and border, and the drawers of the kinds that show
// more than that (lists are in RendererHUDLists.cpp).
#include "renderer/RendererHUDManager.h"

#include "devices/MOVMovie.h"
#include "devices/VIDDevice.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/WorkList.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/Wave.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXRenderMap.h"
#include "graphics/resources/GFXTexture.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Kernel.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Opacities and alphas at or near this value count as invisible, which spares the drawing calls
// for them.
constexpr float kHUDThinnest = 0.000001f;
// Cuts that leave less than this of a box hide it.
constexpr float kHUDWhollyCut = 0.999f;
constexpr uint8_t kHUDWrap = 1;
constexpr uint8_t kHUDFilter = 4;
// Also passed as both ends of the selection when a text has none, as for shadows.
constexpr uint16_t kHUDNoCursor = 0xFFFF;
constexpr uint32_t kHUDIconColor = 0x808080FFu;
constexpr uint32_t kHUDNoCursorColor = 0xFFFFFFFFu;
constexpr float kHUDTwoPi = 6.2831855f;
// The order matters: arrays of cuts are filled by position as left, right, top, bottom, here and
// in ChildPlacement, and then read through these names.
enum : uint8_t
{
    kCutLeft,
    kCutRight,
    kCutTop,
    kCutBottom
};

float Clamp01(float x) { return Math::Clamp(x, 0.0f, 1.0f); }

// Cuts are fractions of the box hidden from each side, so two opposite ones that add up to about 1
// leave nothing. Top 0.6 with bottom 0.4 hides the box; 0.5 with 0.4 leaves a tenth of it.
bool IsWhollyCut(float const cuts[4])
{
    return cuts[kCutTop] + cuts[kCutBottom] > kHUDWhollyCut ||
           cuts[kCutLeft] + cuts[kCutRight] > kHUDWhollyCut;
}

// A colour whose alpha a (0 to 1) becomes a squared times the opacity.
GFXColor SquaredAlpha(GFXColor color, float opacity)
{
    // An alpha of 0.5 at opacity 0.5 gives 0.125. The opacity itself is not squared.
    float const a = color.GetAF();
    return color.SetAF(a * a * opacity);
}

// An edge moved onto the pixel grid of a viewport `pixels` wide.
float SnapToPixel(float x, float pixels)
{
    // Coordinates run from -1 to 1, so a pixel is 2 / pixels wide. On 800 pixels, 0.1 becomes 40,
    // then 40.5 with the half pixel added, and returns as 0.10125.
    return (std::round(x * pixels * 0.5f) + 0.5f) * 2.0f * Math::InvIfNotNull(pixels);
}

// The part of the opacity left after the component's opacity wave; 0 hides
// the component.
float WaveOpacity(HUDElement const *e, float opacity)
{
    // Without a wave the opacity passes through unchanged. With one the product is held between 0
    // and 1, so a wave at 1.5 on an opacity of 0.8 gives 1, not 1.2.
    Wave const *wave = e->GetWaveModifier(HUDElement::kWaveModifierOpacity);
    if (wave == nullptr)
        return opacity;
    HUDTree const *tree = e->GetTree();
    float const w = wave->Evaluate(tree != nullptr ? tree->GetAnimTime() : 0.0f) * opacity;
    if (w <= 0.0f)
        return 0.0f;
    return w >= 1.0f ? 1.0f : w;
}

} // namespace

// ---------------------------------------------------------------------------
// Walking a component and what it holds

void RendererHUDManager::DrawTreeElement(HUDElement const *e, Vector2 const &parentCentre,
                                         Vector2 const &parentHalfSize, float parentOpacity,
                                         Vector4 const *clip, float cutLeft, float cutRight, float cutTop,
                                         float cutBottom)
{
    // This serves as input and output: DrawOneElement reads it, and NextChild overwrites it with
    // the placement of the child it returns.
    ChildPlacement place{parentCentre,    parentHalfSize,
                         parentOpacity,   clip != nullptr ? *clip : Vector4(),
                         clip != nullptr, {cutLeft, cutRight, cutTop, cutBottom}};
    // Levels already on the stack belong to someone else; the loop below stops at this count and
    // leaves them untouched.
    uint32_t const base = aDrawLevels.GetCount();
    DrawOneElement(e, place);
    // Walks depth first with a stack of its own instead of recursion. If A holds B and D, and B
    // holds C, the order is A, B, C, D: drawing B pushes its level, which then sits on top and is
    // emptied before A's goes on. The level reference is used inside NextChild alone, before the
    // next push can change the array.
    while (aDrawLevels.GetCount() > base) {
        HUDElement const *child = NextChild(aDrawLevels.GetLast(), place);
        if (child != nullptr)
            DrawOneElement(child, place);
        else
            aDrawLevels.RemoveLast();
    }
}

// On failure it logs and leaves the choice to the caller: a list then draws its rows without the
// held components, while a container's children are left out.
bool RendererHUDManager::PushDrawLevel(DrawLevel const &level)
{
    if (WorkListPush(aDrawLevels, level))
        return true;
    Log::Warning(LogCategory::kNone,
                 "HUD : Could not draw the components inside a component : no memory left");
    return false;
}

// Returns the next component to draw and fills in its placement, or null when the level is
// finished, upon which DrawTreeElement removes it. The position within the level is kept in the
// level itself, so the walk resumes there after the child's own contents are drawn.
HUDElement const *RendererHUDManager::NextChild(DrawLevel &level, ChildPlacement &place)
{
    HUDElement const *e = level.oFrame.pElement;
    if (e->GetType() == HUDElement::kTypeList) {
        HUDElement const *child = nullptr;
        // Draws rows up to the next cell holding a component and returns that one; the remaining
        // rows follow on later calls.
        if (DrawListRows(level.oFrame, level.oRows, child, place))
            return child;
        // Null is returned for this level just once, since it is then removed, so the border is
        // drawn a single time and lies over the rows and the components in them.
        if (level.bBorderAfter)
            DrawElementBorder(level.oFrame, level.oBorderColor);
        return nullptr;
    }
    while (level.iNextChild < e->ContainerGetChildCount()) {
        // The index moves on before the tests, so a null, hidden or fully transparent child is
        // passed over and not met again.
        HUDElement const *child = e->ContainerGetChildAt(level.iNextChild++);
        if (child != nullptr && child->IsVisible() && child->GetOpacity() != 0) {
            place = level.oChildren;
            return child;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Placing one component

void RendererHUDManager::DrawOneElement(HUDElement const *e, ChildPlacement const &place)
{
    GFXDevice *device = GetDevice();
    // The component's opacity runs from 0 to 255 and is scaled by its parent's: 128 inside a
    // parent at 0.5 gives about 0.25. Returning here, or at the tests below, drops everything
    // inside the component too, because its level is not pushed.
    float const opacity = WaveOpacity(e, float(e->GetOpacity()) * place.fOpacity / 255.0f);
    if (device == nullptr || opacity < kHUDThinnest)
        return;

    Vector2 const &parentHalfSize = place.vHalfSize;
    // Sizes and positions are in units of the parent's half size, so a size of 2 fills the parent
    // and positions from -1 to 1 reach its edges. In a parent of half size (1, 1), size (1, 0.5)
    // at (0, 0) covers x from -0.5 to 0.5 and y from -0.25 to 0.25.
    Vector2 size = e->GetSize() * parentHalfSize;
    // Takes the width from the height, ignoring the parent's width, so the shape holds on screen.
    // Size (0.2, 0.2) in a parent of half height 1, with an inverse screen aspect of 0.5625,
    // becomes 0.1125 wide and 0.2 high.
    if (e->IsAspectInvariant())
        size.x = size.y * (e->GetSize().x * Math::InvIfNotNull(e->GetSize().y)) * fScreenAspectInv;
    Vector2 centre = e->GetPosition() * parentHalfSize + place.vCentre;
    // Moves the box by half its size times the origin's offset; an offset of 1 in x puts the box's
    // left edge at the given position.
    centre = centre + e->GetPositionOffsetDependingOfOrigin() * size * 0.5f;
    Vector2 min = centre - size * 0.5f;
    Vector2 max = centre + size * 0.5f;
    if (max.x < -1.0f || min.x > 1.0f || max.y < -1.0f || min.y > 1.0f)
        return;

    // The clip rectangle (left, bottom, right, top) less its own cuts.
    float const cutLeft = place.aCuts[kCutLeft], cutRight = place.aCuts[kCutRight];
    float const cutTop = place.aCuts[kCutTop], cutBottom = place.aCuts[kCutBottom];
    // Without a clip rectangle the caller's cuts apply to this box directly; with one they shrink
    // the rectangle, and the box's own cuts are worked out anew.
    float cuts[4] = {cutLeft, cutRight, cutTop, cutBottom};
    if (place.bClip) {
        Vector4 const *clip = &place.vClip;
        float const cw = clip->z - clip->x, ch = clip->w - clip->y;
        float const invWidth = Math::InvIfNotNull(max.x - min.x);
        float const invHeight = Math::InvIfNotNull(max.y - min.y);
        // How far the box sticks out beyond the reduced clip edge, as a fraction of the box. With
        // a clip from -1 to 1 and no cut, a box from 0.5 to 1.5 loses 0.5 on the right. With a
        // right cut of 0.25 the edge moves to 0.5 and the whole box is hidden.
        cuts[kCutTop] = Clamp01((max.y - (clip->w - cutTop * ch)) * invHeight);
        cuts[kCutRight] = Clamp01((max.x - (clip->z - cutRight * cw)) * invWidth);
        cuts[kCutBottom] = Clamp01((clip->y + cutBottom * ch - min.y) * invHeight);
        cuts[kCutLeft] = Clamp01((clip->x + cutLeft * cw - min.x) * invWidth);
    }
    if (IsWhollyCut(cuts))
        return;

    // Done after the cuts, which stay fractions of the box before snapping. Centre and size are
    // derived again so that children and slider thumbs follow the snapped edges.
    if (e->IsAdjustedToNearestPixels()) {
        Vector2 const &pixels = device->GetViewportPixelSize();
        min = Vector2(SnapToPixel(min.x, pixels.x), SnapToPixel(min.y, pixels.y));
        max = Vector2(SnapToPixel(max.x, pixels.x), SnapToPixel(max.y, pixels.y));
        centre = (min + max) * 0.5f;
        size = max - min;
    }

    HUDTree const *tree = e->GetTree();
    GFXColor shadow = tree != nullptr ? tree->GetDefaultTextShadowColor() : GFXColor();
    float const foregroundAlpha = e->GetForegroundColor().GetAF();
    float const shadowAlpha = shadow.GetAF();
    // The shadow fades with the text and the opacity, and its own alpha counts squared. With a
    // foreground alpha of 1, opacity 0.5 and shadow alpha 0.5 this is 0.125; fShadowFactor, which
    // just decides whether the shadow is drawn, is 0.25.
    shadow.SetAF(foregroundAlpha * opacity * shadowAlpha * shadowAlpha);

    DrawLevel level{};
    // The frame lives inside the level, so what is filled in here goes onto the stack with a list
    // and is still at hand when NextChild draws its later rows.
    ElementFrame &f = level.oFrame;
    f.pElement = e;
    f.vCentre = centre;
    f.vSize = size;
    f.vMin = min;
    f.vMax = max;
    f.fRotation = e->GetRotation();
    f.fCutLeft = cuts[kCutLeft];
    f.fCutRight = cuts[kCutRight];
    f.fCutTop = cuts[kCutTop];
    f.fCutBottom = cuts[kCutBottom];
    f.fOpacity = opacity;
    f.iBlend = e->GetBlendMode();
    f.oShadowColor = shadow;
    f.fShadowFactor = foregroundAlpha * opacity * shadowAlpha;
    f.bAntialiased = e->IsTextAntialiased();
    f.oForeground = SquaredAlpha(e->GetForegroundColor(), opacity);

    // The test uses the plain alpha, the drawing the squared one.
    if (e->GetBackgroundColor().GetAF() * opacity > kHUDThinnest)
        DrawElementBackground(f, SquaredAlpha(e->GetBackgroundColor(), opacity));
    bool const border = e->GetBorderColor().GetAF() * opacity > kHUDThinnest;
    GFXColor const borderColor = SquaredAlpha(e->GetBorderColor(), opacity);
    uint8_t const type = e->GetType();
    // A slider's border comes before its thumb, so the thumb lies over it. The other types get
    // their border after their content.
    if (border && type == HUDElement::kTypeSlider)
        DrawElementBorder(f, borderColor);

    // A list's rows stop at each cell that holds a component: the list goes
    // on the levels, its border drawn once its rows are done. Without room
    // there, its rows are drawn without those components.
    if (type == HUDElement::kTypeList) {
        StartList(f, level.oRows);
        level.bBorderAfter = border;
        level.oBorderColor = borderColor;
        // Returning here hands the rows and the border to NextChild. A list without components has
        // nothing to stop for and is drawn completely below.
        if (e->ContainerGetChildCount() > 0 && PushDrawLevel(level))
            return;
        HUDElement const *child = nullptr;
        ChildPlacement cell;
        // True means the rows stopped at a cell with a component. Calling again without drawing
        // that child carries on with the rest, so the list is still complete apart from its
        // components.
        while (DrawListRows(f, level.oRows, child, cell)) {
        }
        if (border)
            DrawElementBorder(f, borderColor);
        return;
    }

    DrawElementOfType(f);
    if (border && type != HUDElement::kTypeSlider)
        DrawElementBorder(f, borderColor);
    // A container's children follow, each with everything inside it: inside
    // the container's box and its own cuts when it clips them, else inside
    // what clips the container.
    if (type == HUDElement::kTypeContainer && e->ContainerGetChildCount() > 0) {
        ChildPlacement &children = level.oChildren;
        children.vCentre = centre;
        children.vHalfSize = size * 0.5f;
        children.fOpacity = opacity;
        // The cuts already contain what the outer clip took away, so nested clips add up. A
        // container from 0 to 1 with a right cut of 0.25 limits its children to x below 0.75.
        if (e->ContainerGetClipChildren()) {
            children.vClip = Vector4(min.x, min.y, max.x, max.y);
            children.bClip = true;
            for (int i = 0; i < 4; ++i)
                children.aCuts[i] = cuts[i];
        } else {
            // Hands the surrounding clip on unchanged, so children may reach outside this
            // container but not outside the one that clips it.
            children.vClip = place.vClip;
            children.bClip = place.bClip;
            for (int i = 0; i < 4; ++i)
                children.aCuts[i] = place.aCuts[i];
        }
        level.iNextChild = 0;
        // The container itself is drawn by now, so without room for the level just its children
        // are missing.
        PushDrawLevel(level);
    }
}

// One shape of the component's shape type.
void RendererHUDManager::DrawElementShape(ElementFrame const &f, Vector2 const &min, Vector2 const &max,
                                          bool filled, GFXColor color, GFXTexture *texture,
                                          float const cuts[4], Vector2 const &offset, Vector2 const &scale,
                                          uint8_t wrapU, uint8_t wrapV, uint8_t filter)
{
    GFXDevice *device = GetDevice();
    HUDElement const *e = f.pElement;
    float const l = cuts[kCutLeft], r = cuts[kCutRight], t = cuts[kCutTop], b = cuts[kCutBottom];
    // The three calls share their first arguments; a round rectangle adds its corner radius and an
    // ellipse its range of angles. Another shape type draws nothing.
    switch (e->GetShapeType()) {
    case HUDElement::kShapeTypeRectangle:
        device->Draw2DRectangle(min, max, f.fRotation, filled, color, f.iBlend, texture, l, r, t, b, offset.x,
                                offset.y, scale.x, scale.y, wrapU, wrapV, filter);
        break;
    case HUDElement::kShapeTypeRoundRectangle:
        device->Draw2DRoundRectangle(min, max, f.fRotation, filled, color, f.iBlend, texture, l, r, t, b,
                                     offset.x, offset.y, scale.x, scale.y, wrapU, wrapV, filter,
                                     e->GetShapeRoundRectangleCornerRadius());
        break;
    case HUDElement::kShapeTypeEllipsoid:
        device->Draw2DEllipse(min, max, f.fRotation, filled, color, f.iBlend, texture, l, r, t, b, offset.x,
                              offset.y, scale.x, scale.y, wrapU, wrapV, filter,
                              e->GetShapeEllipsoidMinAngle(), e->GetShapeEllipsoidMaxAngle());
        break;
    default:
        break;
    }
}

// A progress bar hides the part of its background beyond its value.
void RendererHUDManager::DrawElementBackground(ElementFrame const &f, GFXColor color)
{
    HUDElement const *e = f.pElement;
    float cuts[4] = {f.fCutLeft, f.fCutRight, f.fCutTop, f.fCutBottom};
    if (e->GetType() == HUDElement::kTypeProgress) {
        // Indexed by the progress type, giving the side that is cut. The first type hides the
        // right end, so the bar fills from the left; the second hides the left end.
        static uint8_t const kRaised[] = {kCutRight, kCutLeft, kCutTop, kCutBottom};
        float const hidden = 1.0f - float(e->ProgressGetValue()) / 255.0f;
        uint8_t const type = e->ProgressGetType();
        // A value of 51 hides 1 - 51 / 255 = 0.8 of the bar. The larger of this and the clip's cut
        // is taken, not their sum, since both are measured from the same side. A type outside the
        // table shows the bar in full.
        if (type < sizeof(kRaised))
            cuts[kRaised[type]] = Math::Max(cuts[kRaised[type]], hidden);
        // Tested again because the raised cut can hide what the clip left visible, as a value of 0
        // does.
        if (IsWhollyCut(cuts))
            return;
    }
    DrawElementShape(f, f.vMin, f.vMax, true, color, e->GetBackgroundImage(), cuts,
                     e->GetBackgroundImageOffset(), e->GetBackgroundImageScale(),
                     e->GetBackgroundImageWrapU(), e->GetBackgroundImageWrapV(),
                     e->GetBackgroundImageFilter());
}

// Uses the clip's cuts without the progress value, so the outline of a progress bar keeps its full
// length while the fill changes.
void RendererHUDManager::DrawElementBorder(ElementFrame const &f, GFXColor color)
{
    float const cuts[4] = {f.fCutLeft, f.fCutRight, f.fCutTop, f.fCutBottom};
    DrawElementShape(f, f.vMin, f.vMax, false, color, nullptr, cuts, Vector2(0.0f, 0.0f), Vector2(1.0f, 1.0f),
                     kHUDWrap, kHUDWrap, kHUDFilter);
}

// Called after the background. Components that hold others are not walked here; DrawOneElement
// pushes their level and DrawTreeElement goes through it.
void RendererHUDManager::DrawElementOfType(ElementFrame const &f)
{
    switch (f.pElement->GetType()) {
    case HUDElement::kTypeButton:
        DrawButton(f);
        break;
    case HUDElement::kTypeLabel:
        DrawLabel(f);
        break;
    case HUDElement::kTypeEdit:
        DrawEdit(f);
        break;
    case HUDElement::kTypeMovie:
        DrawMovie(f);
        break;
    case HUDElement::kTypeDVInput:
        DrawDVInput(f);
        break;
    case HUDElement::kTypeSlider:
        DrawSlider(f);
        break;
    case HUDElement::kTypeRenderMap:
        DrawRenderMap(f);
        break;
    case HUDElement::kTypePixelMap:
        DrawPixelMap(f);
        break;
    case HUDElement::kTypeCheck:
        DrawCheck(f);
        break;
    default:
        // Containers, pictures and progress bars are their background and
        // border; lists are drawn by DrawOneElement.
        break;
    }
}

// ---------------------------------------------------------------------------
// Texts

GFXFont *RendererHUDManager::GetTextFont(HUDElement const *e) const
{
    // The component's own font wins over the tree's default. The result is null when neither is
    // set, or when there is no tree to ask.
    if (e->GetFont() != nullptr)
        return e->GetFont();
    return e->GetTree() != nullptr ? e->GetTree()->GetDefaultFont() : nullptr;
}

// The text's shadow first (3 pixels right and down, without cursor or
// selection) when the shadow shows, then the text.
void RendererHUDManager::DrawElementText(ElementFrame const &f, TextCall call)
{
    GFXDevice *device = GetDevice();
    HUDElement const *e = f.pElement;
    GFXFont *font = GetTextFont(e);
    bool const rightToLeft = e->GetTextDirection() != HUDElement::kDirectionLeftToRight;
    bool const fixedCase = e->GetTextCase() != HUDElement::kCaseVariable;
    // Shadow and text share their layout arguments through this lambda, so the two keep the same
    // alignment, spacing and cuts and differ in shift, colour, cursor and selection.
    auto draw = [&](Vector2 const &shift, GFXColor color, uint16_t cursor, GFXColor cursorColor,
                    uint16_t selectionStart, uint16_t selectionEnd) {
        device->Draw2DText(call.vMin + shift, call.vMax + shift, f.fRotation, call.pText, e->IsUTF8(),
                           rightToLeft, font, color, f.iBlend, e->GetTextHeight(),
                           e->GetTextHorizontalAlignment(), e->GetTextVerticalAlignment(), fixedCase,
                           e->GetTextLetterSpacing(), e->GetTextLineSpacing(), cursor, cursorColor,
                           call.iRangeMin, call.iRangeMax, selectionStart, selectionEnd, f.fCutLeft,
                           f.fCutRight, f.fCutTop, f.fCutBottom, f.bAntialiased, false, e->GetTextVBCache());
    };
    if (f.fShadowFactor > kHUDThinnest)
        draw(vTextShadowOffset, f.oShadowColor, kHUDNoCursor, GFXColor().SetR8G8B8A8(kHUDNoCursorColor),
             kHUDNoCursor, kHUDNoCursor);
    draw(Vector2(0.0f, 0.0f), call.oColor, call.iCursor, call.oCursorColor, call.iSelectionStart,
         call.iSelectionEnd);
}

// A text over the whole box in the foreground colour, without cursor or
// selection.
RendererHUDManager::TextCall RendererHUDManager::BoxText(ElementFrame const &f, char const *text)
{
    // The display range, cursor and selection keep the defaults of TextCall; DrawLabel and
    // DrawEdit overwrite those they need afterwards.
    TextCall call;
    call.vMin = f.vMin;
    call.vMax = f.vMax;
    call.pText = text;
    call.oColor = f.oForeground;
    call.oCursorColor.SetR8G8B8A8(kHUDNoCursorColor);
    return call;
}

// Button icons are not drawn.
void RendererHUDManager::DrawButton(ElementFrame const &f)
{
    String const &text = f.pElement->GetText();
    if (!text.IsEmpty())
        DrawElementText(f, BoxText(f, text.GetBuffer()));
}

// Label icons are not drawn.
void RendererHUDManager::DrawLabel(ElementFrame const &f)
{
    HUDElement const *e = f.pElement;
    if (e->GetText().IsEmpty() || GetTextFont(e) == nullptr)
        return;
    TextCall call = BoxText(f, e->GetText().GetBuffer());
    // Passes on the part of the text to show; the string itself stays whole.
    call.iRangeMin = e->GetTextDisplayRangeMin();
    call.iRangeMax = e->GetTextDisplayRangeMax();
    DrawElementText(f, call);
}

// The icon of the state, square on the screen at the left end of the box;
// the text beside it.
void RendererHUDManager::DrawCheck(ElementFrame const &f)
{
    HUDElement const *e = f.pElement;
    GFXColor iconColor = GFXColor().SetR8G8B8A8(kHUDIconColor);
    // The icon takes the opacity as its alpha directly, not squared as the foreground colour is.
    if (f.fOpacity < 1.0f)
        iconColor.SetAF(f.fOpacity);
    GFXTexture *icon = e->CheckIsChecked() ? e->GetImage() : e->CheckGetUncheckedIcon();
    float iconWidth = 0.0f;
    if (icon != nullptr) {
        // k is the icon's width as a fraction of the box. For a box of 0.4 by 0.1 and an inverse
        // aspect of 0.5625 it is about 0.14, which makes the icon 0.05625 wide.
        float const k = f.vSize.y * Math::InvIfNotNull(f.vSize.x) * fScreenAspectInv;
        iconWidth = k * f.vSize.x;
        GetDevice()->Draw2DRectangle(f.vMin, Vector2(f.vMin.x + iconWidth, f.vMax.y), 0.0f, true, iconColor,
                                     f.iBlend, icon, f.fCutLeft, f.fCutRight, f.fCutTop, f.fCutBottom, 0.0f,
                                     0.0f, 1.0f, 1.0f, kHUDWrap, kHUDWrap, kHUDFilter);
    }
    if (e->GetText().IsEmpty())
        return;
    TextCall call = BoxText(f, e->GetText().GetBuffer());
    // Without an icon the width is 0 and the text starts at the box's edge.
    call.vMin.x += iconWidth;
    DrawElementText(f, call);
}

// A secure edit shows one '*' per byte of its text. The cursor shows on the
// focused edit only, during the first half of each second.
void RendererHUDManager::DrawEdit(ElementFrame const &f)
{
    HUDElement const *e = f.pElement;
    String const &text = e->GetEditText();
    // Declared outside the condition so that its characters are still there when DrawElementText
    // runs at the end.
    String mask;
    if (e->EditIsSecure())
        for (uint32_t i = 0; i < text.GetLength(); ++i)
            mask += '*';
    oBlinkTimer.Update();
    // The sine makes the cursor fade in and out. At 0.25 seconds it has the foreground's full
    // alpha, and at 0.75 the product is negative, which the clamp below turns into 0.
    float const blink = std::sin(kHUDTwoPi * oBlinkTimer.GetElapsed()) * f.oForeground.GetAF();
    HUDTree const *tree = e->GetTree();
    bool const focused = tree != nullptr && tree->GetFocusedElement() == e;

    // An empty edit is still drawn, with an empty string, so that its cursor shows.
    TextCall call =
        BoxText(f, text.IsEmpty() ? "" : (e->EditIsSecure() ? mask.GetBuffer() : text.GetBuffer()));
    call.oCursorColor = GFXColor(f.oForeground).SetAF(Clamp01(blink));
    call.iCursor = focused ? uint16_t(e->EditGetCursorPos(false)) : kHUDNoCursor;
    call.iRangeMin = e->GetTextDisplayRangeMin();
    call.iRangeMax = e->GetTextDisplayRangeMax();
    call.iSelectionStart = e->EditGetSelectionStart();
    call.iSelectionEnd = e->EditGetSelectionEnd();
    DrawElementText(f, call);
}

// The thumb, square on the screen, slides from one end to the other; a
// slider whose range is empty keeps it at its minimum end.
void RendererHUDManager::DrawSlider(ElementFrame const &f)
{
    HUDElement const *e = f.pElement;
    float const span = float(e->SliderGetRangeMax()) - float(e->SliderGetRangeMin());
    // The value's place in the range, from 0 to 1: 50 in a range of 0 to 200 gives 0.25. The
    // bounds are converted to float before subtracting, so the difference cannot wrap.
    float const o = span != 0.0f ? (float(e->SliderGetValue()) - float(e->SliderGetRangeMin())) / span : 0.0f;
    float const k = f.vSize.y * Math::InvIfNotNull(f.vSize.x) * fScreenAspectInv;
    // Centre and half size of the thumb, in fractions of the box measured from its middle. Left as
    // they are, for another slider type, the thumb covers the whole box.
    Vector2 c(0.0f, 0.0f), h(0.5f, 0.5f);
    switch (e->SliderGetType()) {
    case HUDElement::kProgressTypeLeftToRight:
    case HUDElement::kProgressTypeRightToLeft: {
        float const t = e->SliderGetType() == HUDElement::kProgressTypeLeftToRight ? o : 1.0f - o;
        h.x = k * 0.5f;
        // The thumb's centre travels 1 - k, so the thumb stays inside the box. With k = 0.1, t = 0
        // puts its left edge at -0.5, t = 1 its right edge at 0.5, and t = 0.25 its centre at
        // -0.225.
        c.x = k * 0.5f + t * (1.0f - k) - 0.5f;
        break;
    }
    case HUDElement::kProgressTypeBottomToTop:
    case HUDElement::kProgressTypeTopToBottom: {
        float const t = e->SliderGetType() == HUDElement::kProgressTypeBottomToTop ? o : 1.0f - o;
        // The thumb is as wide as the box here, so its height is 1 / k of the box's. With k = 8
        // the half height is 0.0625 and the centre moves between -0.4375 and 0.4375.
        h.y = 0.5f * Math::InvIfNotNull(k);
        c.y = h.y + t * (1.0f - 2.0f * h.y) - 0.5f;
        break;
    }
    default:
        break;
    }
    GetDevice()->Draw2DRectangle(f.vCentre + (c - h) * f.vSize, f.vCentre + (c + h) * f.vSize, 0.0f, true,
                                 f.oForeground, f.iBlend, e->GetImage(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 1.0f, 1.0f, kHUDWrap, kHUDWrap, kHUDFilter);
}

// ---------------------------------------------------------------------------
// Images

// The box in the shape's type, in the foreground colour; untextured when
// there is no texture.
void RendererHUDManager::DrawImage(ElementFrame const &f, GFXTexture *texture, Vector2 const &scale)
{
    // Shared by movies, render maps, pixel maps and the camera picture. It lies over the
    // background, and the foreground colour's squared alpha sets how much of that shows through.
    float const cuts[4] = {f.fCutLeft, f.fCutRight, f.fCutTop, f.fCutBottom};
    DrawElementShape(f, f.vMin, f.vMax, true, f.oForeground, texture, cuts, Vector2(0.0f, 0.0f), scale,
                     kHUDWrap, kHUDWrap, kHUDFilter);
}

// The picture fills only part of the movie's texture.
void RendererHUDManager::DrawMovie(ElementFrame const &f)
{
    MOVMovie *clip = f.pElement->MovieGetClip();
    // Without a clip or texture the box is filled with the plain foreground colour.
    GFXTexture *texture = clip != nullptr ? clip->GetTexture() : nullptr;
    Vector2 scale(1.0f, 1.0f);
    // A 640 x 360 movie in a 1024 x 512 texture gives a scale of 0.625 by about 0.70, leaving out
    // the unused part of the texture.
    if (texture != nullptr)
        scale = Vector2(float(clip->GetWidth()) * Math::InvIfNotNull(float(texture->GetWidth())),
                        float(clip->GetHeight()) * Math::InvIfNotNull(float(texture->GetHeight())));
    DrawImage(f, texture, scale);
}

// A missing map is passed on as a null texture, so the box is still filled with the foreground
// colour.
void RendererHUDManager::DrawRenderMap(ElementFrame const &f)
{
    GFXRenderMap *map = f.pElement->RenderMapGetRenderMap();
    DrawImage(f, map != nullptr ? map->GetColorTexture() : nullptr, Vector2(1.0f, 1.0f));
}

// Treats a missing map as DrawRenderMap does, with an untextured box.
void RendererHUDManager::DrawPixelMap(ElementFrame const &f)
{
    GFXPixelMap *map = f.pElement->PixelMapGetPixelMap();
    DrawImage(f, map != nullptr ? map->GetTexture() : nullptr, Vector2(1.0f, 1.0f));
}

// The camera's picture, only while a capture runs and its image size is
// known.
void RendererHUDManager::DrawDVInput(ElementFrame const &f)
{
    Kernel *kernel = Kernel::GetInstance();
    VIDDevice *video = kernel != nullptr ? kernel->GetVideoDevice() : nullptr;
    GFXTexture *texture = video != nullptr ? video->CaptureGetTexture() : nullptr;
    uint16_t width = 0, height = 0;
    // The texture is tested first because it is non-null only when there is a video device, which
    // the later tests call. When one of them fails, the component shows its background and border
    // without a foreground fill, unlike the other image kinds.
    if (texture == nullptr || !video->IsInitialized() || !video->IsCapturing() ||
        !video->CaptureGetImageSize(width, height))
        return;
    // The captured picture may be smaller than its texture: 720 x 576 in 1024 x 1024 gives a scale
    // of about 0.70 by 0.5625.
    DrawImage(f, texture,
              Vector2(float(width) * Math::InvIfNotNull(float(texture->GetWidth())),
                      float(height) * Math::InvIfNotNull(float(texture->GetHeight()))));
}

} // namespace Tovarin::EngineCore
