#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "foundation/Vector2.h"
#include "foundation/Vector4.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;
class GFXFont;
class GFXTexture;
class HUDElement;
class HUDTree;
class Renderer;
struct HUDOutput;

// Draws the HUD trees and free texts queued for the frame over the scenes,
// and the trees' offscreen outputs into their render maps. Every queued
// tree and font holds one reference until the queues are emptied.
//
// HUD space: x to the right, y up, the visible screen from -1 to 1 on both
// axes; a component's position and size are in units of its parent's half
// size.
class RendererHUDManager
{
public:
    struct DrawTextQuery
    {
        GFXFont *pFont = nullptr;
        String sText;
        Vector2 vCorner1;
        Vector2 vCorner2;
        uint8_t iHorizontalAlignment = 0;
    };

    explicit RendererHUDManager(Renderer *owner = nullptr);
    ~RendererHUDManager();
    RendererHUDManager(RendererHUDManager const &) = delete;
    RendererHUDManager &operator=(RendererHUDManager const &) = delete;

    void SetRenderer(Renderer *renderer) { pRenderer = renderer; }
    Renderer *GetRenderer() const { return pRenderer; }
    void SetAspectRatioFactor(float factor) { fAspectRatioFactor = factor; }
    float GetAspectRatioFactor() const { return fAspectRatioFactor; }
    float GetScreenAspect() const { return fScreenAspect; }

    // Queues a text drawn white with a black shadow; the text is copied
    // and the font referenced.
    void DrawText(Vector2 const &corner1, Vector2 const &corner2, char const *text, GFXFont *font,
                  uint8_t horizontalAlignment);
    void DrawTextA(Vector2 const &corner1, Vector2 const &corner2, char const *text, GFXFont *font,
                   uint8_t horizontalAlignment)
    {
        DrawText(corner1, corner2, text, font, horizontalAlignment);
    }
    // Queues a tree once per frame; a null tree is ignored.
    void DrawTree(HUDTree *tree);
    uint32_t GetQueuedTreeCount() const { return aTrees.GetCount(); }
    HUDTree *GetQueuedTreeAt(uint32_t i) const { return aTrees[i]; }
    uint32_t GetQueuedTextCount() const { return aTexts.GetCount(); }

    // Before the scene: the queued trees' enabled outputs into their maps.
    bool DrawOffscreenOutputs();
    // True when an opaque full-screen rectangle of a queued tree hides the
    // scene.
    bool IsEntireScreenCovered() const;
    // After the scene: the queued texts and trees; with release, the
    // queues are emptied afterwards.
    bool Draw(bool release);
    // Both release every queued font and tree and empty the queues.
    void EmptyQueries();
    void Reset() { EmptyQueries(); }

private:
    // A component placed and coloured by DrawTreeElement, as its type's
    // drawer receives it.
    struct ElementFrame
    {
        HUDElement const *pElement;
        Vector2 vCentre;
        Vector2 vSize;
        Vector2 vMin;
        Vector2 vMax;
        float fRotation;
        float fCutLeft, fCutRight, fCutTop, fCutBottom;
        float fOpacity;
        uint8_t iBlend;
        GFXColor oShadowColor;
        float fShadowFactor;
        bool bAntialiased;
        GFXColor oForeground;
    };
    // The settings of one Draw2DText call that vary between drawers.
    struct TextCall
    {
        Vector2 vMin, vMax;
        char const *pText;
        GFXColor oColor;
        uint16_t iCursor = 0xFFFF;
        GFXColor oCursorColor;
        uint16_t iRangeMin = 0, iRangeMax = 0xFFFF;
        uint16_t iSelectionStart = 0xFFFF, iSelectionEnd = 0xFFFF;
    };

    // Where a component's children go: their parent's centre and half size,
    // the opacity they inherit, the clip rectangle (left, bottom, right, top)
    // when there is one, and the cuts (left, right, top, bottom).
    struct ChildPlacement
    {
        Vector2 vCentre;
        Vector2 vHalfSize;
        float fOpacity;
        Vector4 vClip;
        bool bClip;
        float aCuts[4];
    };
    // How far a list's rows are drawn: the visible ones with the parts of
    // the first and last hidden, the row being drawn, its next cell (0 when
    // its background is still to draw) and that cell's left edge.
    struct ListRows
    {
        int32_t iFirst;
        int32_t iLast;
        float fFirstCut;
        float fLastCut;
        int32_t iRow;
        uint32_t iColumn;
        float fCellLeft;
    };
    // A container or list whose children are being drawn. A container's
    // children are drawn in order after its own border; a list's cell
    // children each in their turn among its rows, and the list's border
    // once the rows are done.
    struct DrawLevel
    {
        ElementFrame oFrame;
        ChildPlacement oChildren;
        uint32_t iNextChild;
        ListRows oRows;
        bool bBorderAfter;
        GFXColor oBorderColor;
    };

    GFXDevice *GetDevice() const;
    void UpdateScreenAspect(GFXDevice const *device);
    void DrawTexts(GFXDevice *device);
    void DrawTreeOffscreenOutputs(HUDTree *tree);
    void DrawOutput(GFXDevice *device, HUDOutput const *output);
    // Draws the component and everything inside it, each component before
    // the ones it holds.
    void DrawTreeElement(HUDElement const *e, Vector2 const &parentCentre, Vector2 const &parentHalfSize,
                         float parentOpacity, Vector4 const *clip, float cutLeft, float cutRight,
                         float cutTop, float cutBottom);
    // Places, clips, colours and draws one component; one that holds
    // children to draw goes on the list of levels.
    void DrawOneElement(HUDElement const *e, ChildPlacement const &place);
    // The next child of the level to draw, with its placement; null once
    // the level is done (a list's remaining rows and its border are drawn
    // on the way).
    HUDElement const *NextChild(DrawLevel &level, ChildPlacement &place);
    bool PushDrawLevel(DrawLevel const &level);
    void DrawElementBackground(ElementFrame const &f, GFXColor color);
    void DrawElementBorder(ElementFrame const &f, GFXColor color);
    void DrawElementShape(ElementFrame const &f, Vector2 const &min, Vector2 const &max, bool filled,
                          GFXColor color, GFXTexture *texture, float const cuts[4], Vector2 const &offset,
                          Vector2 const &scale, uint8_t wrapU, uint8_t wrapV, uint8_t filter);
    void DrawElementOfType(ElementFrame const &f);

    // Type drawers (RendererHUDElements.cpp and RendererHUDLists.cpp).
    GFXFont *GetTextFont(HUDElement const *e) const;
    static TextCall BoxText(ElementFrame const &f, char const *text);
    void DrawElementText(ElementFrame const &f, TextCall call);
    void DrawButton(ElementFrame const &f);
    void DrawLabel(ElementFrame const &f);
    void DrawCheck(ElementFrame const &f);
    void DrawEdit(ElementFrame const &f);
    void DrawSlider(ElementFrame const &f);
    void DrawImage(ElementFrame const &f, GFXTexture *texture, Vector2 const &scale);
    void DrawMovie(ElementFrame const &f);
    void DrawRenderMap(ElementFrame const &f);
    void DrawPixelMap(ElementFrame const &f);
    void DrawDVInput(ElementFrame const &f);
    // A list: its scroll bar, then its rows from the first visible one.
    void StartList(ElementFrame const &f, ListRows &rows);
    // Draws the list's rows on from where they stand, up to a cell that
    // holds a component to draw (true: the component and its placement,
    // the rows past its cell) or to the end (false).
    bool DrawListRows(ElementFrame const &f, ListRows &rows, HUDElement const *&child, ChildPlacement &place);

    Renderer *pRenderer;
    Array<DrawTextQuery> aTexts;
    Array<HUDTree *> aTrees;
    // Width over height of the area drawn, and its inverse.
    float fScreenAspect = 1.0f;
    float fScreenAspectInv = 1.0f;
    float fAspectRatioFactor = 1.0f;
    // Drives the edit cursor's blink; never reset after construction.
    Timer oBlinkTimer;
    // 3 pixels right and down, in HUD units.
    Vector2 vTextShadowOffset{0.0f, 0.0f};
    // The containers and lists whose children are being drawn, outermost
    // first: components nest as deep as a game makes them, so the walk
    // keeps them here rather than on the call stack. Kept between frames
    // for its room.
    Array<DrawLevel> aDrawLevels;

    friend struct RendererHUDListDrawer;
};

} // namespace Tovarin::EngineCore
