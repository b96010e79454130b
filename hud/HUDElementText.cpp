/*
 * Stores, edits and measures the text of a HUD component. The text is a run of bytes, and
 * iEditCursorPos is a byte offset into it that the stepping methods move by whole characters in
 * UTF-8 mode. A change to the text or its encoding drops the cached vertices and then asks a
 * dynamic font for the glyphs it lacks. Counting lines and finding the cursor position under a
 * point both turn the text into a glyph list and let the font break it into lines, so they request
 * the glyphs first.
 */
#include "hud/HUDElement.h"

#include "foundation/Math.h"
#include "foundation/Unicode.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "hud/HUDTree.h"

#include <cmath>

namespace Tovarin::EngineCore {

namespace {

// Bytes 128 to 191 continue a UTF-8 character. 254 and 255 occur in no valid sequence and are
// treated alike, so a backward step passes over them too.
bool IsUTF8Continuation(unsigned char c) { return (c >= 128 && c <= 191) || c == 254 || c == 255; }

} // namespace

// Text ------------------------------------------------------------------------

void HUDElement::InvalidateTextVBCache() const
{
    // The buffer itself is kept; with no usable vertices its old content no longer counts as the
    // current text.
    if (pTextVBCache != nullptr)
        pTextVBCache->SetUsableVertexCount(0);
}

void HUDElement::GenerateMissingFontGlyphs() const
{
    if (pFont != nullptr && pFont->IsDynamic() && !sText.IsEmpty())
        pFont->DynamicFontGenerateGlyphs(sText.GetBuffer(), sText.GetLength(), IsUTF8());
}

void HUDElement::SetText(String const &text)
{
    if (text == sText)
        return;
    sText = text;
    InvalidateTextVBCache();
    GenerateMissingFontGlyphs();
}

// The same bytes can stand for other characters under another encoding, so both the vertices and
// the font's glyphs have to be brought up to date, though sText stays the same.
void HUDElement::SetTextEncoding(uint8_t encoding)
{
    if (encoding == iTextEncoding)
        return;
    iTextEncoding = encoding;
    InvalidateTextVBCache();
    GenerateMissingFontGlyphs();
}

void HUDElement::EditSetSecure(bool secure)
{
    if (secure == EditIsSecure())
        return;
    SetKindFlagBit1(secure);
    InvalidateTextVBCache();
}

// Gives 0 without a font or text, or when a step fails; otherwise one more than the number of
// breaks, so a text that fits on one line gives 1.
uint32_t HUDElement::ComputeTextTotalLineCount() const
{
    if (pFont == nullptr || sText.IsEmpty())
        return 0;
    Vector2 const low = LocalToGlobal(Vector2(-1.0f, -1.0f));
    Vector2 const high = LocalToGlobal(Vector2(1.0f, 1.0f));
    GenerateMissingFontGlyphs();
    // Line breaking may insert one marker per glyph.
    uint32_t const length = sText.GetLength();
    Array<uint16_t> glyphs;
    if (glyphs.AddEmpty(length * 2 + 1, true) == Array<uint16_t>::kInvalidIndex)
        return 0;
    uint32_t count = 0;
    uint16_t cursor = 0;
    if (!pFont->ConvertTextToGlyphList(glyphs.GetData(), count, sText.GetBuffer(), length, cursor, IsUTF8()))
        return 0;
    float const aspect = pTree != nullptr ? pTree->GetViewportAspectRatio() : 1.0f;
    // The box's width measured in box heights, the unit fTextHeight uses too. A box 0.5 wide and
    // 0.25 high at an aspect ratio of 1.6 gives 0.5 * 4 * 1.6 = 3.2.
    float const lineWidth = (high.x - low.x) * Math::InvIfNotNull(high.y - low.y) * aspect;
    bool truncated = false;
    uint32_t const breaks = pFont->ComputeGlyphListBreaks(
        glyphs.GetData(), count, glyphs.GetCount(), iTextCase == kCaseFixed, fTextLetterSpacing,
        fTextLineSpacing, fTextHeight, lineWidth, false, truncated, cursor, nullptr, nullptr);
    return breaks + 1;
}

// Edit ---------------------------------------------------------------------------

// The bytes of the character at an offset: 1 in ASCII mode; in UTF-8 mode
// the length its lead byte gives, at least 1 and never past the end.
uint32_t HUDElement::CharLengthAt(uint32_t offset) const
{
    uint32_t const length = sText.GetLength();
    // Zero at the end of the text tells the callers that there is nothing to step over or remove.
    if (offset >= length)
        return 0;
    if (!IsUTF8())
        return 1;
    uint32_t n =
        Unicode::UTF8CharByteCount(reinterpret_cast<unsigned char const *>(sText.GetBuffer()) + offset);
    // A byte that gives no length counts as one character, so the cursor can still pass it and a
    // removal can still delete it.
    if (n == 0)
        n = 1;
    return n < length - offset ? n : length - offset;
}

void HUDElement::EditTextChanged()
{
    InvalidateTextVBCache();
    GenerateMissingFontGlyphs();
}

// Unlike SetText, this applies iEditMaxLength, a limit in bytes, and puts the cursor at the end. A
// text equal to the current one leaves the cursor where it is.
void HUDElement::EditSetText(String const &text)
{
    if (text == sText)
        return;
    if (text.GetLength() <= iEditMaxLength) {
        sText = text;
    } else {
        // A UTF-8 text is cut before the character the limit falls in, so
        // that no broken sequence is left at its end.
        uint32_t cut = iEditMaxLength;
        auto const *bytes = reinterpret_cast<unsigned char const *>(text.GetBuffer());
        // bytes[cut] exists because the text is longer than the limit. With a limit of 4 and three
        // ASCII letters before a two-byte character, bytes[4] is a continuation byte, so cut drops
        // to 3 and the whole character is left out.
        while (IsUTF8() && cut > 0 && IsUTF8Continuation(bytes[cut]))
            --cut;
        sText = text.Left(cut);
    }
    iEditCursorPos = uint16_t(sText.GetLength());
    EditTextChanged();
}

bool HUDElement::EditAddCharAfterCursor(char c)
{
    if (c == '\0' || sText.GetLength() >= iEditMaxLength)
        return false;
    char const bytes[2] = {c, '\0'};
    sText.InsertData(String(bytes), iEditCursorPos);
    // The step reads the length of the character at the cursor, so it has to follow the insertion.
    EditIncreaseCursorPos();
    EditTextChanged();
    return true;
}

bool HUDElement::EditAddCharAfterCursor(char const *bytes, uint32_t n)
{
    if (bytes == nullptr || n == 0 || sText.GetLength() + n > iEditMaxLength)
        return false;
    String character;
    character.AddData(n, bytes);
    // A copy that came out short is dropped here, before sText is touched.
    if (character.GetLength() != n)
        return false;
    sText.InsertData(character, iEditCursorPos);
    EditIncreaseCursorPos();
    EditTextChanged();
    return true;
}

void HUDElement::EditRemoveCharAfterCursor()
{
    uint32_t const n = CharLengthAt(iEditCursorPos);
    if (n == 0)
        return;
    sText.RemoveData(iEditCursorPos, n);
    EditTextChanged();
}

void HUDElement::EditRemoveCharBeforeCursor()
{
    if (sText.IsEmpty() || iEditCursorPos == 0)
        return;
    // Stepping back first puts the cursor on the start of the previous character, which the
    // forward removal then deletes whole. For one letter and a two-byte character with the cursor
    // at 3, it moves to 1 and two bytes go.
    EditDecreaseCursorPos();
    EditRemoveCharAfterCursor();
}

void HUDElement::EditIncreaseCursorPos()
{
    iEditCursorPos = uint16_t(iEditCursorPos + CharLengthAt(iEditCursorPos));
}

void HUDElement::EditDecreaseCursorPos()
{
    if (iEditCursorPos == 0)
        return;
    --iEditCursorPos;
    if (!IsUTF8())
        return;
    auto const *bytes = reinterpret_cast<unsigned char const *>(sText.GetBuffer());
    while (iEditCursorPos > 0 && IsUTF8Continuation(bytes[iEditCursorPos]))
        --iEditCursorPos;
}

// With characters set, n counts characters from the start: in a text that opens with a two-byte
// character, 1 gives offset 2. Otherwise n is a byte offset, limited only to the text's length, so
// in UTF-8 mode the caller has to pass a character boundary.
void HUDElement::EditSetCursorPos(uint32_t n, bool characters)
{
    if (characters && IsUTF8()) {
        iEditCursorPos = 0;
        for (uint32_t i = 0; i < n && iEditCursorPos < sText.GetLength(); ++i)
            EditIncreaseCursorPos();
        return;
    }
    uint32_t const length = sText.GetLength();
    iEditCursorPos = uint16_t(n < length ? n : length);
}

uint32_t HUDElement::EditGetCursorPos(bool characters) const
{
    if (!characters || !IsUTF8())
        return iEditCursorPos;
    auto const *bytes = reinterpret_cast<unsigned char const *>(sText.GetBuffer());
    uint32_t count = 0;
    for (uint32_t at = 0; at < iEditCursorPos; ++count) {
        uint32_t const n = Unicode::UTF8CharByteCount(bytes + at);
        // Without a length the offset would not advance and the loop would not end.
        if (n == 0)
            break;
        at += n;
    }
    return count;
}

String HUDElement::EditGetTextBeforeCursor() const { return sText.Left(iEditCursorPos); }

String HUDElement::EditGetTextAfterCursor() const
{
    uint32_t const length = sText.GetLength();
    // The test also keeps the unsigned subtraction from wrapping.
    return iEditCursorPos < length ? sText.Right(length - iEditCursorPos) : String();
}

// Every value past the end becomes length + 1, which stays distinct from the end itself: for a
// length of 5, 5 stays 5 and 9 becomes 6.
uint16_t HUDElement::ClampSelection(uint32_t n) const
{
    uint32_t const length = sText.GetLength();
    return uint16_t(n > length ? length + 1 : n);
}

namespace {

// Where the text lies in the component's child space, laid out by the font
// as it is drawn: each glyph's left edge and its line's bottom, its advance
// (the box spans -1 to 1 on both axes, the text height being a fraction of
// the box's height).
struct TextLayout
{
    // The three arrays share one index, and iCount tells how many entries are in use.
    Array<uint16_t> aGlyphs;
    Array<Vector2> aPositions;
    Array<float> aWidths;
    uint32_t iCount = 0;
    uint32_t iBreaks = 0;
};

// The width of the line whose glyphs share the given bottom, in child-space
// units (0 to 2).
float LineWidth(TextLayout const &layout, float bottom)
{
    // Starting at the box's left edge makes a line without glyphs 0 wide.
    float right = -1.0f;
    for (uint32_t i = 0; i < layout.iCount; ++i) {
        if (layout.aGlyphs[i] == GFXFont::kBreakMarker || layout.aPositions[i].y != bottom)
            continue;
        float const end = layout.aPositions[i].x + layout.aWidths[i];
        right = end > right ? end : right;
    }
    return right + 1.0f;
}

} // namespace

// The glyph whose left edge is nearest the point, nearest lines first;
// past the middle of the text's last glyph, the end of the text. Glyphs of
// one line are equally near vertically (the best vertical distance is kept
// a hair above the measured one); of two equally near edges, the earlier
// wins.
uint32_t HUDElement::EditFindNearestCursorPos(Vector2 const &point) const
{
    // Whenever no layout can be had, the present cursor position is returned, in characters like
    // the normal result.
    if (pFont == nullptr || sText.IsEmpty())
        return EditGetCursorPos(true);
    uint32_t const length = sText.GetLength();
    uint32_t const capacity = length * 2 + 1;
    TextLayout layout;
    if (layout.aGlyphs.AddEmpty(capacity, true) == Array<uint16_t>::kInvalidIndex ||
        layout.aPositions.AddEmpty(capacity, true) == Array<Vector2>::kInvalidIndex ||
        layout.aWidths.AddEmpty(capacity, true) == Array<float>::kInvalidIndex)
        return EditGetCursorPos(true);
    GenerateMissingFontGlyphs();
    uint16_t cursor = GFXFont::kNoCursor;
    if (!pFont->ConvertTextToGlyphList(layout.aGlyphs.GetData(), layout.iCount, sText.GetBuffer(), length,
                                       cursor, IsUTF8()) ||
        layout.iCount == 0)
        return EditGetCursorPos(true);
    Vector2 const low = LocalToGlobal(Vector2(-1.0f, -1.0f));
    Vector2 const high = LocalToGlobal(Vector2(1.0f, 1.0f));
    float const aspect = pTree != nullptr ? pTree->GetViewportAspectRatio() : 1.0f;
    float const boxWidth = (high.x - low.x) * Math::InvIfNotNull(high.y - low.y) * aspect;
    bool truncated = false;
    layout.iBreaks = pFont->ComputeGlyphListBreaks(
        layout.aGlyphs.GetData(), layout.iCount, capacity, iTextCase == kCaseFixed, fTextLetterSpacing,
        fTextLineSpacing, fTextHeight, boxWidth, false, truncated, cursor, layout.aPositions.GetData(),
        layout.aWidths.GetData());

    Vector2 const p = GlobalToLocal(point);
    float blockShift = 0.0f;
    // The height of all lines and the gaps between them, as a fraction of the box's height. The
    // box is 2 units high, so centring moves the block down by half the free space, 1 - block:
    // three lines of 0.1 with a spacing of 0.5 make 0.4 and a shift of 0.6.
    float const block =
        fTextHeight * float(layout.iBreaks + 1) + fTextHeight * fTextLineSpacing * float(layout.iBreaks);
    if (iTextVAlignment == kAlignmentCenter && block < 0.999999f)
        blockShift = 1.0f - block;
    constexpr float kTieMargin = 0.000001f;
    float bestVertical = 3.4e38f;
    float bestHorizontal = 3.4e38f;
    uint32_t answer = 0;
    float answerMiddle = 0.0f;
    for (uint32_t i = 0; i < layout.iCount; ++i) {
        Vector2 const at = layout.aPositions[i];
        // A line is 2 * fTextHeight high in child space, so adding fTextHeight to its bottom gives
        // its middle.
        float const vertical = std::fabs(p.y - (at.y - blockShift + fTextHeight));
        if (vertical >= bestVertical)
            continue;
        // A line nearer by more than fTextHeight starts the horizontal search afresh, so that
        // edges on the farther line no longer compete.
        if (bestVertical - vertical > fTextHeight)
            bestHorizontal = 3.4e38f;
        bestVertical = vertical + kTieMargin;
        float shift = 0.0f;
        if (iTextHAlignment == kAlignmentCenter)
            shift = 1.0f - LineWidth(layout, at.y) * 0.5f;
        else if (iTextHAlignment == kAlignmentRight)
            shift = 2.0f - LineWidth(layout, at.y);
        float const horizontal = std::fabs(p.x - (at.x + shift));
        if (horizontal < bestHorizontal) {
            bestHorizontal = horizontal;
            answer = i;
            answerMiddle = at.x + shift + layout.aWidths[i] * 0.5f;
        }
    }
    if (answer + 1 == layout.iCount && p.x > answerMiddle)
        return layout.iCount;
    return answer;
}

} // namespace Tovarin::EngineCore
