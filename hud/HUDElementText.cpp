#include "hud/HUDElement.h"

#include "foundation/Unicode.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "hud/HUDTree.h"

namespace Tovarin::EngineCore {

namespace {

bool IsUTF8Continuation(unsigned char c) { return (c >= 128 && c <= 191) || c == 254 || c == 255; }

} // namespace

// Text ------------------------------------------------------------------------

void HUDElement::InvalidateTextVBCache() const
{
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
    if (offset >= length)
        return 0;
    if (!IsUTF8())
        return 1;
    uint32_t n =
        Unicode::UTF8CharByteCount(reinterpret_cast<unsigned char const *>(sText.GetBuffer()) + offset);
    if (n == 0)
        n = 1;
    return n < length - offset ? n : length - offset;
}

void HUDElement::EditTextChanged()
{
    InvalidateTextVBCache();
    GenerateMissingFontGlyphs();
}

void HUDElement::EditSetText(String const &text)
{
    if (text == sText)
        return;
    sText = text.GetLength() > iEditMaxLength ? text.Left(iEditMaxLength) : text;
    iEditCursorPos = uint16_t(sText.GetLength());
    EditTextChanged();
}

bool HUDElement::EditAddCharAfterCursor(char c)
{
    if (c == '\0' || sText.GetLength() >= iEditMaxLength)
        return false;
    char const bytes[2] = {c, '\0'};
    sText.InsertData(String(bytes), iEditCursorPos);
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
    return iEditCursorPos < length ? sText.Right(length - iEditCursorPos) : String();
}

uint16_t HUDElement::ClampSelection(uint32_t n) const
{
    uint32_t const length = sText.GetLength();
    return uint16_t(n > length ? length + 1 : n);
}

// Until the text layout is shared with the renderer's HUD pass, a click
// leaves the cursor where it stands.
uint32_t HUDElement::EditFindNearestCursorPos(Vector2 const &) const { return EditGetCursorPos(true); }

} // namespace Tovarin::EngineCore
