#pragma once

#include "foundation/Array.h"
#include "foundation/GFXColor.h"
#include "foundation/SlotList.h"
#include "foundation/String.h"
#include "foundation/Timer.h"
#include "foundation/Vector2.h"
#include "graphics/device/Wave.h"
#include "hud/HUDActionRef.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXFont;
class GFXPixelMap;
class GFXRenderMap;
class GFXTexture;
class GFXVertexBuffer;
class HUDAction;
class HUDTree;
class MOVMovie;

// One rectangle of a user's HUD. One class serves every kind: the kind is a
// byte, and the operations named after a kind (ButtonSetText,
// EditSetCursorPos, SliderSetValue, ...) act on members the kinds share.
// Components are made, tagged and destroyed only by their tree.
//
// Placement: HUD space spans -1 to 1 over the viewport on both axes, x to
// the right and y up. A container's own rectangle spans -1 to 1 of its
// child space, in which its children's positions and sizes are given.
class HUDElement
{
public:
    // A component's place in the sibling list that holds it: the top level
    // of its tree or its container's children.
    struct SiblingSlot
    {
        static uint32_t Get(HUDElement const *element) { return element->iSiblingSlot; }
        static void Set(HUDElement *element, uint32_t slot) { element->iSiblingSlot = slot; }
    };
    using SiblingList = SlotList<HUDElement, SiblingSlot>;
    // A component's place in its tree's stack of modal loops.
    struct ModalSlot
    {
        static uint32_t Get(HUDElement const *element) { return element->iModalSlot; }
        static void Set(HUDElement *element, uint32_t slot) { element->iModalSlot = slot; }
    };
    using ModalList = SlotList<HUDElement, ModalSlot>;

    enum Type : uint8_t
    {
        kTypeContainer = 1,
        kTypeButton = 2,
        kTypeList = 3,
        kTypeLabel = 4,
        kTypePicture = 5,
        kTypeEdit = 6,
        kTypeMovie = 7,
        kTypeProgress = 8,
        kTypeDVInput = 10,
        kTypeSlider = 11,
        kTypeRenderMap = 12,
        kTypePixelMap = 14,
        kTypeCheck = 15
    };
    // The name the client's virtual keyboard knows edits by.
    static constexpr uint8_t kKindEdit = kTypeEdit;

    enum Origin : uint8_t
    {
        kOriginCenter = 0,
        kOriginLeft = 1,
        kOriginRight = 2,
        kOriginTop = 3,
        kOriginBottom = 4,
        kOriginTopLeft = 5,
        kOriginTopRight = 6,
        kOriginBottomLeft = 7,
        kOriginBottomRight = 8
    };
    enum FillMode : uint8_t
    {
        kFillModeSolid = 0,
        kFillModeGradientLeftRight = 1,
        kFillModeGradientTopBottom = 2
    };
    enum BlendMode : uint8_t
    {
        kBlendModeDefault = 0,
        kBlendModeModulate = 1,
        kBlendModeAdd = 2
    };
    enum ShapeType : uint8_t
    {
        kShapeTypeRectangle = 0,
        kShapeTypeRoundRectangle = 1,
        kShapeTypeEllipsoid = 2
    };
    enum Alignment : uint8_t
    {
        kAlignmentCenter = 0,
        kAlignmentLeft = 1,
        kAlignmentRight = 2,
        kAlignmentJustify = 3,
        kAlignmentTop = 4
    };
    enum Case : uint8_t
    {
        kCaseVariable = 0,
        kCaseFixed = 1
    };
    enum Encoding : uint8_t
    {
        kEncodingASCII = 0,
        kEncodingUTF8 = 1
    };
    enum Direction : uint8_t
    {
        kDirectionLeftToRight = 0,
        kDirectionRightToLeft = 1
    };
    // Progress bars and sliders share these.
    enum ProgressType : uint8_t
    {
        kProgressTypeLeftToRight = 0,
        kProgressTypeRightToLeft = 1,
        kProgressTypeBottomToTop = 2,
        kProgressTypeTopToBottom = 3
    };
    using SliderType = ProgressType;
    enum AddressingMode : uint8_t
    {
        kAddressingModeRepeat = 0,
        kAddressingModeClamp = 1
    };
    enum FilteringMode : uint8_t
    {
        kFilteringModeNearestNoMipmaps = 3,
        kFilteringModeBilinearNoMipmaps = 4
    };
    enum Flag : uint32_t
    {
        kFlagVisible = 0x01,
        kFlagActive = 0x02,
        kFlagFocusable = 0x04,
        kFlagAspectInvariant = 0x08,
        kFlagTextAntialiased = 0x10,
        kFlagIgnoredByMouse = 0x20,
        kFlagAdjustedToNearestPixels = 0x40
    };
    // Bit 1 of the kind flag byte: a check's checked state, an edit's
    // secure entry, a container's clipping, a list's single selection.
    static constexpr uint8_t kKindFlagBit1 = 0x02;
    enum WaveModifier : uint8_t
    {
        kWaveModifierOpacity = 0,
        kWaveModifierBackgroundLuminance = 1,
        kWaveModifierForegroundLuminance = 2,
        kWaveModifierBorderLuminance = 3,
        kWaveModifierSize = 4,
        kWaveModifierCount = 5
    };
    enum EventHandler : uint8_t
    {
        kEventHandlerOnKeyUp = 0,
        kEventHandlerOnKeyDown = 1,
        kEventHandlerOnKeyRight = 2,
        kEventHandlerOnKeyLeft = 3,
        kEventHandlerOnGainFocus = 4,
        kEventHandlerOnLooseFocus = 5,
        kEventHandlerOnMouseEnter = 6,
        kEventHandlerOnMouseLeave = 7,
        kEventHandlerCount = 8
    };

    static constexpr float kDefaultCornerRadius = 0.05f;
    static constexpr float kFullTurn = 6.2831855f;
    static constexpr uint16_t kDefaultEditMaxLength = 1024;
    static constexpr uint8_t kDefaultZOrder = 127;

    HUDElement();
    ~HUDElement();
    HUDElement(HUDElement const &) = delete;
    HUDElement &operator=(HUDElement const &) = delete;

    // Kind ------------------------------------------------------------------
    // Leaves the current kind (undoing its set-up) and takes the new one.
    void SetType(uint8_t type);
    uint8_t GetType() const { return iType; }
    uint8_t GetKind() const { return iType; }
    bool IsEdit() const { return iType == kTypeEdit; }
    bool IsContainerOrList() const { return iType == kTypeContainer || iType == kTypeList; }

    void SetTree(HUDTree *tree) { pTree = tree; }
    HUDTree *GetTree() const { return pTree; }
    void SetParent(HUDElement *parent) { pParent = parent; }
    HUDElement *GetParent() const { return pParent; }

    // Flags and look --------------------------------------------------------
    uint32_t GetFlags() const { return iFlags; }
    // Clearing visible or active, a zero opacity and a (0, 0) size take the
    // tree's focus away from this component.
    void SetVisible(bool visible);
    bool IsVisible() const { return (iFlags & kFlagVisible) != 0; }
    void SetActive(bool active);
    bool IsActive() const { return (iFlags & kFlagActive) != 0; }
    void SetFocusable(bool focusable) { SetFlag(kFlagFocusable, focusable); }
    bool IsFocusable() const { return (iFlags & kFlagFocusable) != 0; }
    void SetAspectInvariant(bool invariant);
    bool IsAspectInvariant() const { return (iFlags & kFlagAspectInvariant) != 0; }
    void SetTextAntialiased(bool on) { SetFlag(kFlagTextAntialiased, on); }
    bool IsTextAntialiased() const { return (iFlags & kFlagTextAntialiased) != 0; }
    void SetIgnoredByMouse(bool on) { SetFlag(kFlagIgnoredByMouse, on); }
    bool IsIgnoredByMouse() const { return (iFlags & kFlagIgnoredByMouse) != 0; }
    void SetAdjustedToNearestPixels(bool on) { SetFlag(kFlagAdjustedToNearestPixels, on); }
    bool IsAdjustedToNearestPixels() const { return (iFlags & kFlagAdjustedToNearestPixels) != 0; }
    // Focusable, and it and every ancestor active, visible, of some size
    // and not fully transparent.
    bool IsFocusableInHierarchy() const;

    void SetOpacity(uint8_t opacity);
    uint8_t GetOpacity() const { return iOpacity; }
    void SetPosition(Vector2 const &position) { vPosition = position; }
    Vector2 const &GetPosition() const { return vPosition; }
    void SetSize(Vector2 const &size);
    Vector2 const &GetSize() const { return vSize; }
    // Kept within one turn; the sign stays.
    void SetRotation(float radians);
    float GetRotation() const { return fRotation; }
    void SetOrigin(uint8_t origin) { iOrigin = origin; }
    uint8_t GetOrigin() const { return iOrigin; }
    void SetZOrder(uint8_t zOrder);
    uint8_t GetZOrder() const { return iZOrder; }
    void SetSortIndex(uint32_t index) { iSortIndex = index; }
    uint32_t GetSiblingSlot() const { return iSiblingSlot; }
    uint32_t GetSortIndex() const { return iSortIndex; }
    void SetFillMode(uint8_t mode) { iFillMode = mode; }
    uint8_t GetFillMode() const { return iFillMode; }
    void SetBlendMode(uint8_t mode) { iBlendMode = mode; }
    uint8_t GetBlendMode() const { return iBlendMode; }
    void SetShapeType(uint8_t shape) { iShapeType = shape; }
    uint8_t GetShapeType() const { return iShapeType; }
    void SetShapeRoundRectangleCornerRadius(float radius) { fCornerRadius = radius; }
    float GetShapeRoundRectangleCornerRadius() const { return fCornerRadius; }
    void SetShapeEllipsoidAngles(float minimum, float maximum)
    {
        fEllipseMinAngle = minimum;
        fEllipseMaxAngle = maximum;
    }
    float GetShapeEllipsoidMinAngle() const { return fEllipseMinAngle; }
    float GetShapeEllipsoidMaxAngle() const { return fEllipseMaxAngle; }
    void SetBackgroundColor(GFXColor const &color) { oBackgroundColor = color; }
    GFXColor const &GetBackgroundColor() const { return oBackgroundColor; }
    void SetForegroundColor(GFXColor const &color) { oForegroundColor = color; }
    GFXColor const &GetForegroundColor() const { return oForegroundColor; }
    void SetBorderColor(GFXColor const &color) { oBorderColor = color; }
    GFXColor const &GetBorderColor() const { return oBorderColor; }

    // Resources: each setter keeps a reference on the new one and drops the
    // old one; the same one again changes nothing.
    void SetBackgroundImage(GFXTexture *texture);
    GFXTexture *GetBackgroundImage() const { return pBackgroundImage; }
    // The icon of buttons and labels, a picture's image, a slider's thumb and
    // a check's checked icon are one image.
    void SetImage(GFXTexture *texture);
    GFXTexture *GetImage() const { return pImage; }
    void ButtonSetIcon(GFXTexture *texture) { SetImage(texture); }
    void LabelSetIcon(GFXTexture *texture) { SetImage(texture); }
    void PictureSetImage(GFXTexture *texture) { SetImage(texture); }
    void SliderSetThumbImage(GFXTexture *texture) { SetImage(texture); }
    void CheckSetCheckedIcon(GFXTexture *texture) { SetImage(texture); }
    void CheckSetUncheckedIcon(GFXTexture *texture);
    GFXTexture *CheckGetUncheckedIcon() const { return pUncheckedIcon; }
    void MovieSetClip(MOVMovie *movie);
    MOVMovie *MovieGetClip() const { return pMovie; }
    void RenderMapSetRenderMap(GFXRenderMap *map);
    GFXRenderMap *RenderMapGetRenderMap() const { return pRenderMap; }
    void PixelMapSetPixelMap(GFXPixelMap *map);
    GFXPixelMap *PixelMapGetPixelMap() const { return pPixelMap; }
    // The font of every text kind; missing glyphs of the text are made.
    void SetFont(GFXFont *font);
    GFXFont *GetFont() const { return pFont; }
    void ButtonSetFont(GFXFont *font) { SetFont(font); }
    void LabelSetFont(GFXFont *font) { SetFont(font); }
    void CheckSetFont(GFXFont *font) { SetFont(font); }
    void EditSetFont(GFXFont *font) { SetFont(font); }
    void ListSetTextFont(GFXFont *font) { SetFont(font); }

    void SetBackgroundImageOffset(Vector2 const &offset, bool relative);
    Vector2 const &GetBackgroundImageOffset() const { return vBackgroundImageOffset; }
    void SetBackgroundImageScale(Vector2 const &scale) { vBackgroundImageScale = scale; }
    Vector2 const &GetBackgroundImageScale() const { return vBackgroundImageScale; }
    void SetBackgroundImageWrapU(uint8_t mode) { iBackgroundImageWrapU = mode; }
    uint8_t GetBackgroundImageWrapU() const { return iBackgroundImageWrapU; }
    void SetBackgroundImageWrapV(uint8_t mode) { iBackgroundImageWrapV = mode; }
    uint8_t GetBackgroundImageWrapV() const { return iBackgroundImageWrapV; }
    void SetBackgroundImageFilter(uint8_t mode) { iBackgroundImageFilter = mode; }
    uint8_t GetBackgroundImageFilter() const { return iBackgroundImageFilter; }

    // Wave modifiers: made (zeroed) on first use, then overwritten.
    void SetOpacityWaveMod(Wave::ShapeType s, float b, float a, float p, float f);
    void SetBackgroundLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f);
    void SetForegroundLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f);
    void SetBorderLuminanceWaveMod(Wave::ShapeType s, float b, float a, float p, float f);
    void SetSizeWaveMod(Wave::ShapeType s, float b, float a, float p, float f);
    // Null until set.
    Wave const *GetWaveModifier(uint8_t which) const
    {
        return which < kWaveModifierCount ? aWaveModifiers[which] : nullptr;
    }

    // Containment (containers and lists) ------------------------------------
    // Refused, with a warning, on other kinds and for a child that is this
    // component or one of its ancestors.
    void ContainerAddChild(HUDElement *child);
    void ContainerRemoveChild(HUDElement *child);
    uint32_t ContainerGetChildCount() const { return aChildren.GetCount(); }
    HUDElement *ContainerGetChildAt(uint32_t index) const { return aChildren.GetAt(index); }
    SiblingList &GetChildren() { return aChildren; }
    void ContainerSetClipChildren(bool clip) { SetKindFlagBit1(clip); }
    bool ContainerGetClipChildren() const { return GetKindFlagBit1(); }
    // True when `other` is this component or one of its ancestors.
    bool IsSelfOrAncestor(HUDElement const *other) const;
    // For the tree's destruction of this component: appends its children to
    // the list, the one to go first last (a list's cells first, last row
    // first and each row's columns in order, then the other children last
    // one first), leaves them without parent and this component without
    // children. False, with nothing changed, when no memory is left.
    bool TakeChildren(Array<HUDElement *> &out);

    // Placement ------------------------------------------------------------
    // The origin's offset from the centre in units of the half size: the
    // centre, then the right, left, bottom and top edges, then the bottom
    // right, bottom left, top right and top left corners. Hit testing asks
    // for it, with the centre and half size below, for every candidate of
    // every frame, so they are defined here.
    Vector2 GetPositionOffsetDependingOfOrigin() const
    {
        constexpr float kOffsetX[] = {0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
        constexpr float kOffsetY[] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f};
        return iOrigin < sizeof(kOffsetX) / sizeof(kOffsetX[0])
                   ? Vector2(kOffsetX[iOrigin], kOffsetY[iOrigin])
                   : Vector2(0.0f, 0.0f);
    }
    // 1 at the top level; else the parent's, times its height over its
    // effective width.
    float GetLevelFactor(float inverseAspect) const;
    // The width, or for an aspect-invariant component the width in units of
    // its height on screen.
    float GetEffectiveWidth(float inverseAspect) const;
    Vector2 GetCenter(float inverseAspect) const;
    Vector2 GetHalfSize(float inverseAspect) const;
    // The same for a given level factor.
    float GetEffectiveWidth(float inverseAspect, float levelFactor) const
    {
        return IsAspectInvariant() ? vSize.x * inverseAspect * levelFactor : vSize.x;
    }
    Vector2 GetCenter(float inverseAspect, float levelFactor) const
    {
        return vPosition + GetPositionOffsetDependingOfOrigin() * GetHalfSize(inverseAspect, levelFactor);
    }
    Vector2 GetHalfSize(float inverseAspect, float levelFactor) const
    {
        return Vector2(GetEffectiveWidth(inverseAspect, levelFactor) * 0.5f, vSize.y * 0.5f);
    }
    // From this component's child space to HUD space and back; the inverse
    // aspect ratio is the tree's unless given.
    Vector2 LocalToGlobal(Vector2 const &point, float inverseAspect) const;
    Vector2 GlobalToLocal(Vector2 const &point, float inverseAspect) const;
    Vector2 LocalToGlobal(Vector2 const &point) const;
    Vector2 GlobalToLocal(Vector2 const &point) const;
    // From HUD space with the top level's factor given; the factor comes
    // back multiplied by each level's height over its effective width, this
    // component's included.
    Vector2 GlobalToLocal(Vector2 const &point, float inverseAspect, float &factor) const;
    bool HasNegativeWidth() const;
    bool HasNegativeHeight() const;

    // Places this component on a point of another component of its tree.
    void MatchElementScreenSpaceCenter(HUDElement const *other);
    void MatchElementScreenSpaceBottomLeftCorner(HUDElement const *other);
    void MatchElementScreenSpaceTopLeftCorner(HUDElement const *other);
    void MatchElementScreenSpaceBottomRightCorner(HUDElement const *other);
    void MatchElementScreenSpaceTopRightCorner(HUDElement const *other);
    void MatchElementScreenSpaceWidth(HUDElement const *other);
    void MatchElementScreenSpaceHeight(HUDElement const *other);

    // Text (labels, buttons, checks, edits) --------------------------------
    // Each setter does nothing when the value is already there; otherwise it
    // stores it and empties the text cache.
    void SetText(String const &text);
    String const &GetText() const { return sText; }
    void ButtonSetText(String const &text) { SetText(text); }
    void LabelSetText(String const &text) { SetText(text); }
    void CheckSetText(String const &text) { SetText(text); }
    void SetTextHeight(float height) { SetTextValue(fTextHeight, height); }
    float GetTextHeight() const { return fTextHeight; }
    void SetTextLetterSpacing(float spacing) { SetTextValue(fTextLetterSpacing, spacing); }
    float GetTextLetterSpacing() const { return fTextLetterSpacing; }
    void SetTextLineSpacing(float spacing) { SetTextValue(fTextLineSpacing, spacing); }
    float GetTextLineSpacing() const { return fTextLineSpacing; }
    void SetTextHorizontalAlignment(uint8_t alignment) { SetTextValue(iTextHAlignment, alignment); }
    void SetTextVerticalAlignment(uint8_t alignment) { SetTextValue(iTextVAlignment, alignment); }
    uint8_t GetTextHorizontalAlignment() const { return iTextHAlignment; }
    uint8_t GetTextVerticalAlignment() const { return iTextVAlignment; }
    void SetTextCase(uint8_t textCase) { SetTextValue(iTextCase, textCase); }
    uint8_t GetTextCase() const { return iTextCase; }
    void SetTextDirection(uint8_t direction) { SetTextValue(iTextDirection, direction); }
    uint8_t GetTextDirection() const { return iTextDirection; }
    void SetTextEncoding(uint8_t encoding);
    uint8_t GetTextEncoding() const { return iTextEncoding; }
    bool IsUTF8() const { return iTextEncoding == kEncodingUTF8; }
    void SetTextDisplayRangeMin(uint16_t n) { SetTextValue(iTextDisplayRangeMin, n); }
    uint16_t GetTextDisplayRangeMin() const { return iTextDisplayRangeMin; }
    void SetTextDisplayRangeMax(uint16_t n) { SetTextValue(iTextDisplayRangeMax, n); }
    uint16_t GetTextDisplayRangeMax() const { return iTextDisplayRangeMax; }
    void LabelSetTextDisplayRangeMin(uint16_t n) { SetTextDisplayRangeMin(n); }
    void LabelSetTextDisplayRangeMax(uint16_t n) { SetTextDisplayRangeMax(n); }
    void EditSetTextDisplayRangeMin(uint16_t n) { SetTextDisplayRangeMin(n); }
    void EditSetTextDisplayRangeMax(uint16_t n) { SetTextDisplayRangeMax(n); }

    // The lines the text takes at this component's width; 0 without font
    // or text, or when the text cannot be converted.
    uint32_t ComputeTextTotalLineCount() const;
    void GenerateMissingFontGlyphs() const;
    void InvalidateTextVBCache() const;
    // The renderer's caches; a setter keeps a reference on the new one.
    GFXVertexBuffer *GetTextVBCache() const { return pTextVBCache; }
    void SetTextVBCache(GFXVertexBuffer *buffer);
    GFXVertexBuffer *GetCombinedVB() const { return pCombinedVB; }
    void SetCombinedVB(GFXVertexBuffer *buffer);

    // Edit: the text holds at most the maximum length in bytes; the cursor
    // is a byte offset from 0 to the text's length. ---------------------
    void EditSetText(String const &text);
    String const &GetEditText() const { return sText; }
    void EditSetMaxLength(uint16_t length) { SetTextValue(iEditMaxLength, length); }
    uint16_t EditGetMaxLength() const { return iEditMaxLength; }
    void EditSetSecure(bool secure);
    bool EditIsSecure() const { return GetKindFlagBit1(); }
    bool EditAddCharAfterCursor(char c);
    bool EditAddCharAfterCursor(char const *bytes, uint32_t n);
    void EditRemoveCharAfterCursor();
    void EditRemoveCharBeforeCursor();
    void EditIncreaseCursorPos();
    void EditDecreaseCursorPos();
    void EditSetCursorPos(uint32_t n, bool characters);
    uint32_t EditGetCursorPos(bool characters) const;
    String EditGetTextBeforeCursor() const;
    String EditGetTextAfterCursor() const;
    void EditSetSelectionStart(uint32_t n) { iEditSelectionStart = ClampSelection(n); }
    void EditSetSelectionEnd(uint32_t n) { iEditSelectionEnd = ClampSelection(n); }
    uint16_t EditGetSelectionStart() const { return iEditSelectionStart; }
    uint16_t EditGetSelectionEnd() const { return iEditSelectionEnd; }
    uint32_t EditFindNearestCursorPos(Vector2 const &point) const;

    // Progress, slider, check ------------------------------------------
    void ProgressSetValue(uint8_t value) { iProgressValue = value; }
    uint8_t ProgressGetValue() const { return iProgressValue; }
    void ProgressSetType(uint8_t type) { iProgressType = type; }
    uint8_t ProgressGetType() const { return iProgressType; }
    void SliderSetType(uint8_t type) { iProgressType = type; }
    uint8_t SliderGetType() const { return iProgressType; }
    // Stored as given, neither reordered nor re-applied to the value.
    void SliderSetRange(int16_t minimum, int16_t maximum)
    {
        iSliderMin = minimum;
        iSliderMax = maximum;
    }
    int16_t SliderGetRangeMin() const { return iSliderMin; }
    int16_t SliderGetRangeMax() const { return iSliderMax; }
    void SliderSetValue(int32_t value);
    int16_t SliderGetValue() const { return iSliderValue; }
    // The thumb rectangle in the slider's unit space, for a thumb `factor`
    // wide in unit-space x units.
    Vector2 SliderGetThumbMin(float factor) const;
    Vector2 SliderGetThumbMax(float factor) const;
    void CheckSetChecked(bool checked) { SetKindFlagBit1(checked); }
    bool CheckIsChecked() const { return GetKindFlagBit1(); }
    void ListEnableSingleSelection(bool on) { SetKindFlagBit1(on); }
    uint8_t GetKindFlags() const { return iKindFlags; }

    // List: rows of cells in columns, per-row selection and a vertical
    // scroll bar (HUDElementList.cpp). Positions in the list's unit space
    // run from 0 at its left and bottom edges to 1 at its right and top. ---
    enum ListFlag : uint8_t
    {
        kListFlagSingleSelection = 0x02,
        kListFlagSmoothScrolling = 0x04,
        kListFlagSelectionDisabled = 0x08,
        kListFlagMouseWheelHandled = 0x10,
        kListFlagSingleSelectionTogglingDisabled = 0x20,
        kListFlagFingerScrolling = 0x40
    };
    struct ListItem
    {
        static constexpr uint32_t kFlagSelected = 0x02;
        static constexpr uint32_t kFlagSelectionDisabled = 0x04;
        uint32_t iFlags = 0;
        Array<String> aTexts;
        Array<GFXTexture *> aIcons;
        Array<HUDElement *> aChildren;
    };
    struct ListColumn
    {
        float fWidth = 1.0f;
        uint8_t iHAlignment = kAlignmentCenter;
        uint8_t iVAlignment = kAlignmentCenter;
    };
    enum ListImage : uint8_t
    {
        kListImageItemsBackground,
        kListImageItemsBackgroundSelected,
        kListImageArrowTop,
        kListImageArrowBottom,
        kListImageBackgroundTop,
        kListImageBackgroundMiddle,
        kListImageBackgroundBottom,
        kListImageForegroundTop,
        kListImageForegroundMiddle,
        kListImageForegroundBottom,
        kListImageCount
    };
    enum ListColor : uint8_t
    {
        kListColorOdd,
        kListColorEven,
        kListColorSelectedBackground,
        kListColorSelectedForeground,
        kListColorScrollBarBackground,
        kListColorScrollBarForeground,
        kListColorScrollBarArrow,
        kListColorCount
    };
    static constexpr uint32_t kListInvalidIndex = 0xFFFFFFFFu;

    uint32_t ListAddItem(String const &text, GFXTexture *icon);
    void ListRemoveItemAt(uint32_t row);
    void ListRemoveAllItems();
    uint32_t ListGetItemCount() const { return aListItems.GetCount(); }
    void ListSetItemTextAt(uint32_t row, uint32_t column, String const &text);
    String ListGetItemTextAt(uint32_t row, uint32_t column) const;
    void ListSetItemIconAt(uint32_t row, uint32_t column, GFXTexture *icon);
    GFXTexture *ListGetItemIconAt(uint32_t row, uint32_t column) const;
    void ListSetItemChildAt(uint32_t row, uint32_t column, HUDElement *child);
    HUDElement *ListGetItemChildAt(uint32_t row, uint32_t column) const;
    // The row and column of the cell holding a child; false when none does.
    bool ListFindItemChild(HUDElement const *child, uint32_t &row, uint32_t &column) const;

    bool ListSelectItemAt(uint32_t row, bool select);
    bool ListToggleSelectItemAt(uint32_t row);
    void ListSelectAllItems(bool select);
    bool ListIsItemSelected(uint32_t row) const { return ListRowHas(row, ListItem::kFlagSelected); }
    bool ListIsItemSelectionDisabledAt(uint32_t row) const
    {
        return ListRowHas(row, ListItem::kFlagSelectionDisabled);
    }
    void ListSetItemSelectionDisabledAt(uint32_t row, bool disabled);
    uint32_t ListGetSelectedItemCount() const { return aListSelectedRows.GetCount(); }
    int32_t ListGetSelectedItemAt(uint32_t n) const;
    void ListEnableSelection(bool enable);
    bool ListIsSelectionDisabled() const { return HasKindFlag(kListFlagSelectionDisabled); }
    void ListEnableSingleSelectionToggling(bool on)
    {
        SetKindFlag(kListFlagSingleSelectionTogglingDisabled, !on);
    }
    void ListEnableSmoothScrolling(bool on) { SetKindFlag(kListFlagSmoothScrolling, on); }
    void ListEnableFingerScrolling(bool on) { SetKindFlag(kListFlagFingerScrolling, on); }
    void ListEnableMouseScrollWheel(bool on) { SetKindFlag(kListFlagMouseWheelHandled, on); }
    bool ListIsSingleSelectionEnabled() const { return HasKindFlag(kListFlagSingleSelection); }
    bool ListIsSingleSelectionTogglingEnabled() const
    {
        return !HasKindFlag(kListFlagSingleSelectionTogglingDisabled);
    }
    bool ListIsSmoothScrollingEnabled() const { return HasKindFlag(kListFlagSmoothScrolling); }
    bool ListIsFingerScrollingEnabled() const { return HasKindFlag(kListFlagFingerScrolling); }
    bool ListIsMouseScrollWheelEnabled() const { return HasKindFlag(kListFlagMouseWheelHandled); }

    uint32_t ListAddColumn();
    uint32_t ListGetColumnCount() const { return aListColumns.GetCount(); }
    void ListSetColumnWidth(uint32_t column, float width);
    float ListGetColumnWidth(uint32_t column) const;
    float ListGetColumnPosition(uint32_t column) const;
    void ListSetColumnTextHorizontalAlignmentAt(uint32_t column, uint8_t alignment);
    void ListSetColumnTextVerticalAlignmentAt(uint32_t column, uint8_t alignment);
    uint8_t ListGetColumnTextHorizontalAlignmentAt(uint32_t column) const;
    uint8_t ListGetColumnTextVerticalAlignmentAt(uint32_t column) const;

    // Scroll positions are fractions of the content's height, from 0 to the
    // range; the position follows the target.
    void ListSetVScrollPos(float position);
    float ListGetVScrollPos() const { return fListScrollPos; }
    float ListGetVScrollTargetPos() const { return fListScrollTarget; }
    float ListGetVScrollRange() const;
    void ListSetVScrollVelocity(float velocity);
    void ListAddVScrollVelocity(float velocity);
    float ListGetVScrollVelocity() const { return fListScrollVelocity; }
    void ListUpdateVScrollPos();
    void ListScrollUp();
    void ListScrollDown();
    void ListSetFingerScrollingInertia(float seconds);
    float ListGetFingerScrollingInertia() const { return fListFingerScrollingInertia; }
    int32_t ListGetFirstVisibleItem(float &hiddenFraction) const;
    int32_t ListGetLastVisibleItem(float &hiddenFraction) const;
    // Between a cell's space (-1 to 1 over the cell) and the list's child
    // space; the row's band follows the scroll position.
    Vector2 ListItemToLocal(Vector2 const &point, uint32_t row, uint32_t column) const;
    Vector2 ListLocalToItem(Vector2 const &point, uint32_t row, uint32_t column) const;
    Vector2 LocalToListItem(Vector2 const &point) const { return point; }

    // Layout in unit space.
    Vector2 ListGetItemsMin() const { return Vector2(0.0f, 0.0f); }
    Vector2 ListGetItemsMax() const { return Vector2(1.0f - fListScrollBarWidth, 1.0f); }
    Vector2 ListGetVScrollBarBackgroundMin() const;
    Vector2 ListGetVScrollBarBackgroundMax() const;
    Vector2 ListGetVScrollBarTopArrowMin() const;
    Vector2 ListGetVScrollBarTopArrowMax() const { return Vector2(1.0f, 1.0f); }
    Vector2 ListGetVScrollBarBottomArrowMin() const;
    Vector2 ListGetVScrollBarBottomArrowMax() const;
    Vector2 ListGetVScrollBarForegroundMin() const;
    Vector2 ListGetVScrollBarForegroundMax() const;

    // Appearance: plain stores; images keep a reference.
    void ListSetItemsHeight(float height) { fListItemsHeight = height; }
    float ListGetItemsHeight() const { return fListItemsHeight; }
    void ListSetIconsHeight(float height) { fListIconsHeight = height; }
    float ListGetIconsHeight() const { return fListIconsHeight; }
    void ListSetTextLeftMargin(float margin) { fListTextLeftMargin = margin; }
    float ListGetTextLeftMargin() const { return fListTextLeftMargin; }
    void ListSetTextRightMargin(float margin) { fListTextRightMargin = margin; }
    float ListGetTextRightMargin() const { return fListTextRightMargin; }
    void ListSetVScrollBarWidth(float width) { fListScrollBarWidth = width; }
    float ListGetVScrollBarWidth() const { return fListScrollBarWidth; }
    void ListSetVScrollBarArrowsHeight(float height) { fListScrollBarArrowsHeight = height; }
    float ListGetVScrollBarArrowsHeight() const { return fListScrollBarArrowsHeight; }
    void ListSetColor(uint8_t which, GFXColor const &color)
    {
        if (which < kListColorCount)
            aListColors[which] = color;
    }
    GFXColor const &ListGetColor(uint8_t which) const
    {
        return aListColors[which < kListColorCount ? which : 0];
    }
    void ListSetImage(uint8_t which, GFXTexture *texture);
    GFXTexture *ListGetImage(uint8_t which) const
    {
        return which < kListImageCount ? aListImages[which] : nullptr;
    }
    GFXColor const &ListGetItemsBackgroundColorOdd() const { return aListColors[kListColorOdd]; }
    GFXColor const &ListGetItemsBackgroundColorEven() const { return aListColors[kListColorEven]; }
    GFXTexture *ListGetItemsBackgroundImage() const { return aListImages[kListImageItemsBackground]; }
    GFXTexture *ListGetItemsBackgroundImageSelected() const
    {
        return aListImages[kListImageItemsBackgroundSelected];
    }
    void ListSetTextHeight(float height) { fTextHeight = height; }
    void ListSetTextLetterSpacing(float spacing) { fTextLetterSpacing = spacing; }
    void ListSetTextLineSpacing(float spacing) { fTextLineSpacing = spacing; }
    void ListSetTextCase(uint8_t textCase) { iTextCase = textCase; }
    void ListSetTextDirection(uint8_t direction) { iTextDirection = direction; }
    void ListSetTextEncoding(uint8_t encoding);

    // Action slots and handlers, called through the tree, which refuses
    // destroyed actions; an action destroyed empties the slots that name it.
    HUDAction *GetActionSlotA() const { return oActionSlotA.Get(); }
    HUDAction *GetActionSlotB() const { return oActionSlotB.Get(); }
    void ButtonSetOnClickAction(HUDAction *action) { oActionSlotA.Set(action); }
    HUDAction *ButtonGetOnClickAction() const { return oActionSlotA.Get(); }
    void CheckSetOnCheckedAction(HUDAction *action) { oActionSlotA.Set(action); }
    void ListSetOnSelectionChangedAction(HUDAction *action) { oActionSlotA.Set(action); }
    void ButtonSetOnClickedAction(HUDAction *action) { oActionSlotB.Set(action); }
    HUDAction *ButtonGetOnClickedAction() const { return oActionSlotB.Get(); }
    void CheckSetOnUncheckedAction(HUDAction *action) { oActionSlotB.Set(action); }
    void EditSetOnChangedAction(HUDAction *action) { oActionSlotB.Set(action); }
    void SliderSetOnChangedAction(HUDAction *action) { oActionSlotB.Set(action); }
    void MovieSetOnStopAction(HUDAction *action) { oActionSlotB.Set(action); }
    void SetEventHandler(uint8_t which, HUDAction *action)
    {
        if (which < kEventHandlerCount)
            aEventHandlers[which].Set(action);
    }
    HUDAction *GetEventHandler(uint8_t which) const
    {
        return which < kEventHandlerCount ? aEventHandlers[which].Get() : nullptr;
    }
    void SetEventHandlerOnKeyUp(HUDAction *a) { SetEventHandler(kEventHandlerOnKeyUp, a); }
    void SetEventHandlerOnKeyDown(HUDAction *a) { SetEventHandler(kEventHandlerOnKeyDown, a); }
    void SetEventHandlerOnKeyRight(HUDAction *a) { SetEventHandler(kEventHandlerOnKeyRight, a); }
    void SetEventHandlerOnKeyLeft(HUDAction *a) { SetEventHandler(kEventHandlerOnKeyLeft, a); }
    void SetEventHandlerOnGainFocus(HUDAction *a) { SetEventHandler(kEventHandlerOnGainFocus, a); }
    void SetEventHandlerOnLooseFocus(HUDAction *a) { SetEventHandler(kEventHandlerOnLooseFocus, a); }
    void SetEventHandlerOnMouseEnter(HUDAction *a) { SetEventHandler(kEventHandlerOnMouseEnter, a); }
    void SetEventHandlerOnMouseLeave(HUDAction *a) { SetEventHandler(kEventHandlerOnMouseLeave, a); }

private:
    void SetFlag(uint32_t flag, bool on) { iFlags = on ? (iFlags | flag) : (iFlags & ~flag); }
    void SetKindFlagBit1(bool on)
    {
        iKindFlags = on ? (iKindFlags | kKindFlagBit1) : (iKindFlags & ~kKindFlagBit1);
    }
    bool GetKindFlagBit1() const { return (iKindFlags & kKindFlagBit1) != 0; }
    void SetKindFlag(uint8_t flag, bool on) { iKindFlags = on ? (iKindFlags | flag) : (iKindFlags & ~flag); }
    bool HasKindFlag(uint8_t flag) const { return (iKindFlags & flag) != 0; }
    bool ListRowHas(uint32_t row, uint32_t flag) const
    {
        return row < aListItems.GetCount() && (aListItems[row].iFlags & flag) != 0;
    }
    bool ListIsLocked() const;
    bool ListSetRowSelected(uint32_t row, bool selected);
    void ListDeselectAllRows();
    void ListDropRow(uint32_t row);
    void ListForgetChild(HUDElement const *child);
    void ListGenerateMissingGlyphs(String const &text) const;
    float ListClampToRange(float position) const;
    void DropTreeFocus();
    void LeaveType();
    template <class T> void SetTextValue(T &member, T value)
    {
        if (member == value)
            return;
        member = value;
        InvalidateTextVBCache();
    }
    void SetWaveModifier(uint8_t which, Wave::ShapeType s, float b, float a, float p, float f);
    void MatchPoint(HUDElement const *other, Vector2 const &point);
    bool CanMatch(HUDElement const *other) const;
    Vector2 ToParentSpace(Vector2 const &global) const;
    Vector2 GetMatchedExtent(HUDElement const *other) const;
    uint16_t ClampSelection(uint32_t n) const;
    uint32_t CharLengthAt(uint32_t offset) const;
    void EditTextChanged();

    uint32_t iSortIndex = 0;
    uint32_t iSiblingSlot = 0;
    uint32_t iModalSlot = 0xFFFFFFFF;
    uint32_t iFlags = kFlagVisible;
    Vector2 vPosition{0.0f, 0.0f};
    Vector2 vSize{0.0f, 0.0f};
    float fRotation = 0.0f;
    uint8_t iOrigin = kOriginCenter;
    uint8_t iType = 0;
    // A camera view counts as one user of camera capture while it holds one.
    bool bHoldsCaptureUser = false;
    uint8_t iOpacity = 255;
    uint8_t iFillMode = kFillModeSolid;
    uint8_t iBlendMode = kBlendModeDefault;
    uint8_t iShapeType = kShapeTypeRectangle;
    uint16_t iEditCursorPos = 0;
    float fCornerRadius = kDefaultCornerRadius;
    float fEllipseMinAngle = 0.0f;
    float fEllipseMaxAngle = kFullTurn;
    String sText;
    GFXTexture *pBackgroundImage = nullptr;
    GFXTexture *pImage = nullptr;
    GFXTexture *pUncheckedIcon = nullptr;
    HUDElement *pParent = nullptr;
    HUDTree *pTree = nullptr;
    SiblingList aChildren;
    GFXColor oBackgroundColor;
    GFXColor oForegroundColor;
    GFXColor oBorderColor;
    MOVMovie *pMovie = nullptr;
    Vector2 vBackgroundImageOffset{0.0f, 0.0f};
    Vector2 vBackgroundImageScale{1.0f, 1.0f};
    uint8_t iBackgroundImageWrapU = kAddressingModeClamp;
    uint8_t iBackgroundImageWrapV = kAddressingModeClamp;
    uint8_t iProgressValue = 0;
    uint8_t iProgressType = kProgressTypeLeftToRight;
    uint8_t iTextHAlignment = kAlignmentCenter;
    uint8_t iTextVAlignment = kAlignmentCenter;
    int16_t iSliderMin = 0;
    int16_t iSliderMax = 255;
    int16_t iSliderValue = 0;
    float fListIconsHeight = 1.0f;
    float fTextHeight = 0.5f;
    float fTextLetterSpacing = 0.05f;
    float fTextLineSpacing = 0.05f;
    float fListTextLeftMargin = 0.0f;
    float fListTextRightMargin = 0.0f;
    uint16_t iTextDisplayRangeMin = 0;
    uint16_t iTextDisplayRangeMax = 65535;
    uint16_t iEditMaxLength = kDefaultEditMaxLength;
    uint8_t iTextCase = kCaseVariable;
    uint8_t iZOrder = kDefaultZOrder;
    uint16_t iEditSelectionStart = 65535;
    uint16_t iEditSelectionEnd = 65535;
    GFXFont *pFont = nullptr;
    uint8_t iKindFlags = 0;
    uint8_t iTextEncoding = kEncodingASCII;
    uint8_t iTextDirection = kDirectionLeftToRight;
    uint8_t iBackgroundImageFilter = kFilteringModeBilinearNoMipmaps;
    Timer oListScrollTimer;
    GFXRenderMap *pRenderMap = nullptr;
    GFXPixelMap *pPixelMap = nullptr;
    GFXVertexBuffer *pTextVBCache = nullptr;
    GFXVertexBuffer *pCombinedVB = nullptr;
    HUDActionRef oActionSlotA;
    HUDActionRef oActionSlotB;
    HUDActionRef aEventHandlers[kEventHandlerCount];
    Wave *aWaveModifiers[kWaveModifierCount] = {};
    Array<ListItem> aListItems;
    // The rows whose selected flag is set, in ascending order, kept with
    // every change of a flag or of the rows: scripts read the selection by
    // index every frame.
    Array<uint32_t> aListSelectedRows;
    Array<ListColumn> aListColumns;
    float fListItemsHeight = 0.125f;
    float fListScrollTarget = 0.0f;
    float fListScrollPos = 0.0f;
    float fListScrollVelocity = 0.0f;
    float fListScrollBarWidth = 0.05f;
    float fListScrollBarArrowsHeight = 0.05f;
    float fListFingerScrollingInertia = 0.0f;
    GFXColor aListColors[kListColorCount];
    GFXTexture *aListImages[kListImageCount] = {};
};

} // namespace Tovarin::EngineCore
