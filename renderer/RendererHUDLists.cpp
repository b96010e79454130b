/*
 * Draws a list component in two stages: StartList lays down the scroll bar and works out which
 * rows are visible, then DrawListRows paints row backgrounds and cells. A cell that holds a
 * visible component stops the row walk and hands that component and its placement to the caller;
 * calling again with the same ListRows goes on from the next cell. ListRows carries that progress,
 * so StartList has to fill it first. The ListFrame is instead rebuilt on each call from the
 * ElementFrame and the manager's screen aspect.
 */
#include "renderer/RendererHUDManager.h"

#include "foundation/Math.h"
#include "graphics/device/GFXDevice.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kIconColor = 0x808080FFu;
constexpr uint8_t kImageWrap = 1;
constexpr uint8_t kImageFilter = 4;
constexpr uint16_t kNoCursor = 0xFFFF;
// In the list's unit space; a thumb middle no taller than this is left out.
constexpr float kThinnest = 0.000001f;

// A list laid on the screen: its box, and the colours of its parts with
// the list's opacity applied.
struct ListFrame
{
    HUDElement const *pList;
    Vector2 vCentre;
    Vector2 vSize;
    float fRotation;
    float fScreenAspectInv;
    float fOpacity;
    uint8_t iBlend;
    GFXColor aColors[HUDElement::kListColorCount];
    GFXColor oForeground;
    GFXColor oIcon;

    // A point of the list's unit space (0 at the left and bottom edges, 1
    // at the right and top ones) on the screen.
    Vector2 At(float u, float v) const
    {
        // With a centre at x 0.2 and a width of 0.8, u = 1 gives 0.6. Rotation is not applied
        // here; DrawPiece passes it to the device separately.
        return Vector2(vCentre.x + (u - 0.5f) * vSize.x, vCentre.y + (v - 0.5f) * vSize.y);
    }
};

GFXColor Faded(GFXColor color, float opacity)
{
    if (opacity < 1.0f)
        color.SetAF(color.GetAF() * opacity);
    return color;
}

void DrawPiece(GFXDevice *device, ListFrame const &list, Vector2 const &low, Vector2 const &high,
               GFXColor color, GFXTexture *image, float cutTop = 0.0f, float cutBottom = 0.0f)
{
    // The cuts are fractions of the piece's height, and the corners stay those of the whole, uncut
    // piece.
    device->Draw2DRectangle(low, high, list.fRotation, true, color, list.iBlend, image, 0.0f, 0.0f, cutTop,
                            cutBottom, 0.0f, 0.0f, 1.0f, 1.0f, kImageWrap, kImageWrap, kImageFilter);
}

// A band of the scroll-bar column from v0 up to v1.
void DrawBarBand(GFXDevice *device, ListFrame const &list, float v0, float v1, GFXColor color, uint8_t image)
{
    // The bar takes the right end of the unit space: a width of 0.05 puts it from u 0.95 to 1.
    float const left = 1.0f - list.pList->ListGetVScrollBarWidth();
    DrawPiece(device, list, list.At(left, v0), list.At(1.0f, v1), color, list.pList->ListGetImage(image));
}

// The track between the arrows, with caps as high as an arrow where their
// images are set.
void DrawTrack(GFXDevice *device, ListFrame const &list)
{
    HUDElement const *e = list.pList;
    float const a = e->ListGetVScrollBarArrowsHeight();
    GFXColor const color = list.aColors[HUDElement::kListColorScrollBarBackground];
    bool const top = e->ListGetImage(HUDElement::kListImageBackgroundTop) != nullptr;
    bool const bottom = e->ListGetImage(HUDElement::kListImageBackgroundBottom) != nullptr;
    // The middle gives up one arrow height at each end that has a cap. With arrows 0.1 high and
    // both caps it runs from 0.2 to 0.8, the caps filling 0.1 to 0.2 and 0.8 to 0.9.
    DrawBarBand(device, list, bottom ? 2.0f * a : a, top ? 1.0f - 2.0f * a : 1.0f - a, color,
                HUDElement::kListImageBackgroundMiddle);
    if (top)
        DrawBarBand(device, list, 1.0f - 2.0f * a, 1.0f - a, color, HUDElement::kListImageBackgroundTop);
    if (bottom)
        DrawBarBand(device, list, a, 2.0f * a, color, HUDElement::kListImageBackgroundBottom);
}

// The thumb: caps as high as an arrow, at most half the thumb each, where
// their images are set; the middle between them.
void DrawThumb(GFXDevice *device, ListFrame const &list)
{
    HUDElement const *e = list.pList;
    float const a = e->ListGetVScrollBarArrowsHeight();
    float const low = e->ListGetVScrollBarForegroundMin().y;
    // The thumb's top slides from just under the upper arrow at position 0 to the top of the lower
    // arrow at 1. With arrows 0.1 high, position 0.25 gives 0.9 - 0.25 * 0.8 = 0.7.
    float const high = (1.0f - a) - e->ListGetVScrollPos() * (1.0f - 2.0f * a);
    // Halving keeps the caps from overlapping on a short thumb: from 0.6 to 0.7 with arrows 0.1
    // high, each cap shrinks to 0.05 and no middle is left. If the top falls below the bottom the
    // cap turns negative, and the tests below draw nothing.
    float const cap = a < (high - low) * 0.5f ? a : (high - low) * 0.5f;
    float const topCap = e->ListGetImage(HUDElement::kListImageForegroundTop) != nullptr ? cap : 0.0f;
    float const bottomCap = e->ListGetImage(HUDElement::kListImageForegroundBottom) != nullptr ? cap : 0.0f;
    GFXColor const color = list.aColors[HUDElement::kListColorScrollBarForeground];
    if (high - topCap - (low + bottomCap) > kThinnest)
        DrawBarBand(device, list, low + bottomCap, high - topCap, color,
                    HUDElement::kListImageForegroundMiddle);
    if (topCap > 0.0f)
        DrawBarBand(device, list, high - topCap, high, color, HUDElement::kListImageForegroundTop);
    if (bottomCap > 0.0f)
        DrawBarBand(device, list, low, low + bottomCap, color, HUDElement::kListImageForegroundBottom);
}

void DrawScrollBar(GFXDevice *device, ListFrame const &list)
{
    float const a = list.pList->ListGetVScrollBarArrowsHeight();
    GFXColor const arrow = list.aColors[HUDElement::kListColorScrollBarArrow];
    // The thumb overlaps the track, so the track has to be drawn before it.
    DrawTrack(device, list);
    DrawBarBand(device, list, 1.0f - a, 1.0f, arrow, HUDElement::kListImageArrowTop);
    DrawBarBand(device, list, 0.0f, a, arrow, HUDElement::kListImageArrowBottom);
    DrawThumb(device, list);
}

} // namespace

// The list drawer's steps that reach back into the manager.
struct RendererHUDListDrawer
{
    // A cell without a component to show: its icon (square on the screen),
    // else its text.
    static void DrawCell(RendererHUDManager const &manager, ListFrame const &list, uint32_t row,
                         uint32_t column, Vector2 const &low, Vector2 const &high, float cutTop,
                         float cutBottom, bool selected)
    {
        GFXDevice *device = manager.GetDevice();
        HUDElement const *e = list.pList;
        float const width = high.x - low.x;
        uint8_t const hAlign = e->ListGetColumnTextHorizontalAlignmentAt(column);
        if (GFXTexture *icon = e->ListGetItemIconAt(row, column)) {
            // The icon is as high as the cell; the inverse aspect turns that height into a width
            // that looks equal on screen. At 16:9 a cell 0.2 high gives 0.2 * 0.5625 = 0.1125.
            float const side = (high.y - low.y) * list.fScreenAspectInv;
            // An alignment other than left or right centres the icon. The text margins play no
            // part here.
            float const left = hAlign == HUDElement::kAlignmentLeft    ? low.x
                               : hAlign == HUDElement::kAlignmentRight ? high.x - side
                                                                       : low.x + (width - side) * 0.5f;
            DrawPiece(device, list, Vector2(left, low.y), Vector2(left + side, high.y), list.oIcon, icon,
                      cutTop, cutBottom);
            return;
        }
        // Held in a local so that the buffer passed to Draw2DText lives through the call.
        String const text = e->ListGetItemTextAt(row, column);
        if (text.IsEmpty())
            return;
        // Selection changes the colour of text; an icon keeps the same tint either way.
        GFXColor const color =
            selected ? list.aColors[HUDElement::kListColorSelectedForeground] : list.oForeground;
        // Margins are fractions of the cell's width: 0.05 of a cell 0.4 wide moves the edge in by
        // 0.02.
        device->Draw2DText(
            Vector2(low.x + width * e->ListGetTextLeftMargin(), low.y),
            Vector2(high.x - width * e->ListGetTextRightMargin(), high.y), list.fRotation, text.GetBuffer(),
            e->IsUTF8(), e->GetTextDirection() != HUDElement::kDirectionLeftToRight, manager.GetTextFont(e),
            color, list.iBlend, e->GetTextHeight(), hAlign, e->ListGetColumnTextVerticalAlignmentAt(column),
            e->GetTextCase() == HUDElement::kCaseFixed, e->GetTextLetterSpacing(), e->GetTextLineSpacing(),
            kNoCursor, GFXColor(), 0, 0xFFFF, kNoCursor, kNoCursor, 0.0f, 0.0f, cutTop, cutBottom,
            e->IsTextAntialiased());
    }

    // The list's opacity fades its own colours, not squared as its
    // background's are.
    static ListFrame Frame(RendererHUDManager const &manager, RendererHUDManager::ElementFrame const &f)
    {
        HUDElement const *element = f.pElement;
        float const opacity = f.fOpacity;
        // ListFrame has no default values for its plain fields, so a field added there needs an
        // assignment below.
        ListFrame list;
        list.pList = element;
        list.vCentre = f.vCentre;
        list.vSize = f.vSize;
        // This is the aspect of the surface being drawn now, the screen or an offscreen output's
        // texture, so icons come out square on either.
        list.fScreenAspectInv = manager.fScreenAspectInv;
        list.fRotation = f.fRotation;
        list.fOpacity = opacity;
        list.iBlend = f.iBlend;
        // Opacity goes into the colours once, here; the drawers use them as they are and must not
        // fade them again.
        for (uint8_t i = 0; i < HUDElement::kListColorCount; ++i)
            list.aColors[i] = Faded(element->ListGetColor(i), opacity);
        list.oForeground = Faded(element->GetForegroundColor(), opacity);
        list.oIcon = Faded(GFXColor().SetR8G8B8A8(kIconColor), opacity);
        return list;
    }
};

// Scrolling is advanced by the HUD frame, not here: a list drawn twice in
// one frame (stereo) scrolls once.
void RendererHUDManager::StartList(ElementFrame const &f, ListRows &rows)
{
    ListFrame const list = RendererHUDListDrawer::Frame(*this, f);
    // Drawn before the check for visible rows, so a list without items still shows its bar.
    DrawScrollBar(GetDevice(), list);
    HUDElement const *e = f.pElement;
    // The two calls also give the hidden fractions of the first and last rows, which DrawListRows
    // uses for placing and cutting.
    rows.iFirst = e->ListGetFirstVisibleItem(rows.fFirstCut);
    rows.iLast = e->ListGetLastVisibleItem(rows.fLastCut);
    rows.iRow = rows.iFirst;
    rows.iColumn = 0;
    rows.fCellLeft = 0.0f;
    // Nothing to draw: no row is visible.
    if (rows.iFirst < 0 || e->ListGetItemCount() == 0 || rows.iFirst > rows.iLast) {
        // A current row beyond the last makes DrawListRows return false at once.
        rows.iRow = 0;
        rows.iLast = -1;
    }
}

// Rows from the first visible one down, the first and last cut where they
// leave the list; each row's background, then its cells column by column,
// each showing its visible component, else its icon, else its text.
bool RendererHUDManager::DrawListRows(ElementFrame const &f, ListRows &rows, HUDElement const *&child,
                                      ChildPlacement &place)
{
    if (rows.iRow > rows.iLast)
        return false;
    GFXDevice *device = GetDevice();
    ListFrame const list = RendererHUDListDrawer::Frame(*this, f);
    HUDElement const *e = f.pElement;
    float const h = e->ListGetItemsHeight() * list.vSize.y;
    float const left = list.At(0.0f, 0.0f).x;
    float const right = list.At(1.0f - e->ListGetVScrollBarWidth(), 0.0f).x;
    float const top = list.At(0.0f, 1.0f).y;
    // Both counters live in the caller's ListRows, so a call after a returned component resumes in
    // the same row. The column goes back to 0 when the row advances.
    for (; rows.iRow <= rows.iLast; ++rows.iRow, rows.iColumn = 0) {
        int32_t const r = rows.iRow;
        int32_t const k = r - rows.iFirst;
        float const cutTop = r == rows.iFirst ? rows.fFirstCut : 0.0f;
        float const cutBottom = r == rows.iLast ? rows.fLastCut : 0.0f;
        // A cut of 1 hides the whole row, so its cells are passed over too, components included.
        if (cutTop >= 1.0f || cutBottom >= 1.0f)
            continue;
        // The first row starts above the list by its hidden part. With the top at 1, rows 0.2 high
        // and a first cut of 0.25, row tops lie at 1.05, 0.85, 0.65 and so on.
        float const rowTop = top - float(k) * h + h * rows.fFirstCut;
        Vector2 const low(left, rowTop - h);
        Vector2 const high(right, rowTop);
        bool const selected = e->ListIsItemSelected(uint32_t(r));
        // Column 0 marks a row not yet begun. A resumed row is at column 1 or later, so its
        // background is not painted over the component just drawn.
        if (rows.iColumn == 0) {
            // Odd and even go by the item's index, not its place on screen, so an item keeps its
            // stripe while the list scrolls.
            GFXColor const background =
                selected
                    ? list.aColors[HUDElement::kListColorSelectedBackground]
                    : list.aColors[(r & 1) != 0 ? HUDElement::kListColorOdd : HUDElement::kListColorEven];
            GFXTexture *image = e->ListGetImage(selected ? HUDElement::kListImageItemsBackgroundSelected
                                                         : HUDElement::kListImageItemsBackground);
            DrawPiece(device, list, low, high, background, image, cutTop, cutBottom);
            rows.fCellLeft = left;
        }
        for (; rows.iColumn < e->ListGetColumnCount(); ++rows.iColumn) {
            uint32_t const c = rows.iColumn;
            float const cellLeft = rows.fCellLeft;
            // Column widths are fractions of the row without the scroll bar: 0.25 of a row from
            // -0.8 to 0.8 ends the first cell at -0.4.
            float const cellRight = cellLeft + e->ListGetColumnWidth(c) * (right - left);
            // Moved on before the component's early return, so the next call finds the left edge
            // of the following cell.
            rows.fCellLeft = cellRight;
            Vector2 const cellLow(cellLeft, low.y);
            Vector2 const cellHigh(cellRight, high.y);
            HUDElement const *cellChild = e->ListGetItemChildAt(uint32_t(r), c);
            // A hidden or fully transparent component does not blank the cell; its icon or text is
            // drawn instead.
            if (cellChild != nullptr && cellChild->IsVisible() && cellChild->GetOpacity() != 0) {
                child = cellChild;
                place.vCentre = (cellLow + cellHigh) * 0.5f;
                place.vHalfSize = (cellHigh - cellLow) * 0.5f;
                place.fOpacity = list.fOpacity;
                // The component is clipped to its cell, and the row's top and bottom cuts go with
                // it so that it ends where the row does.
                place.vClip = Vector4(cellLow.x, cellLow.y, cellHigh.x, cellHigh.y);
                place.bClip = true;
                place.aCuts[0] = 0.0f;
                place.aCuts[1] = 0.0f;
                place.aCuts[2] = cutTop;
                place.aCuts[3] = cutBottom;
                // Without this step the next call would return the same component again. After the
                // last column the inner loop finds nothing left and the walk goes on to the next
                // row.
                ++rows.iColumn;
                return true;
            }
            RendererHUDListDrawer::DrawCell(*this, list, uint32_t(r), c, cellLow, cellHigh, cutTop, cutBottom,
                                            selected);
        }
    }
    return false;
}

} // namespace Tovarin::EngineCore
