/*
 * Checks how a HUDElement of the edit kind changes its text, moves its cursor, bounds its
 * selection and turns a clicked point into a cursor position. The editing rules run from a table:
 * one element is reset for each row, edited once through a stored function, then compared by text
 * and by cursor in bytes and in characters. The click tests lay out text with fixed-width glyphs,
 * so that the expected positions can be worked out by hand. Elements come from the fixture's tree,
 * while the font is created and released by the test that uses it.
 */
#include "HUDTestSupport.h"

#include "graphics/resources/GFXFont.h"

#include <cstring>
#include <functional>

namespace HUDElementEditTests {

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;

namespace {

// Copies by stored length rather than up to a terminating zero, so the comparisons also catch a
// wrong length.
std::string Bytes(String const &s) { return std::string(s.GetBuffer(), s.GetLength()); }

// "é" is C3 A9 and "€" is E2 82 AC in UTF-8.
struct EditCase
{
    char const *sName;
    bool bUTF8;
    // The limit counts bytes in both encodings: adding the two bytes of "é" to "ab" is refused at
    // 3, although the result would be only three characters.
    uint16_t iMaxLength;
    char const *sText;
    // Has to be a position the element accepts unchanged, since the loop asserts it before the
    // edit runs.
    uint32_t iCursorBytes;
    std::function<void(HUDElement *)> edit;
    char const *sExpected;
    // Also the index where the expected text is split into the parts before and after the cursor,
    // so it must not exceed that text's length; substr would throw.
    uint32_t iExpectedBytes;
    // Equals the byte position in the ASCII rows, even where the text holds multi-byte sequences.
    uint32_t iExpectedCharacters;
};

} // namespace

TEST_F(HUDTrees, EditOperationsWorkOnBytesOrOnUTF8Characters)
{
    auto add = [](char c) { return [c](HUDElement *e) { e->EditAddCharAfterCursor(c); }; };
    // Only the pointer is captured, which works because the callers pass string literals. The
    // length comes from strlen, so the bytes cannot include a zero.
    auto addBytes = [](char const *b) {
        return [b](HUDElement *e) { e->EditAddCharAfterCursor(b, uint32_t(strlen(b))); };
    };
    auto removeAfter = [](HUDElement *e) { e->EditRemoveCharAfterCursor(); };
    auto removeBefore = [](HUDElement *e) { e->EditRemoveCharBeforeCursor(); };
    auto back = [](HUDElement *e) { e->EditDecreaseCursorPos(); };
    auto forward = [](HUDElement *e) { e->EditIncreaseCursorPos(); };
    auto setText = [](char const *t) { return [t](HUDElement *e) { e->EditSetText(String(t)); }; };
    auto cursorAt = [](uint32_t n, bool chars) {
        return [n, chars](HUDElement *e) { e->EditSetCursorPos(n, chars); };
    };

    // Literals are split before "b" because a hex escape takes as many hex digits as follow, and b
    // is one. In "set text cuts utf8 at bytes", "a" takes 1 byte and "€" 3, which fills the limit
    // of 4 and leaves "b" out.
    EditCase const cases[] = {
        {"ascii insert in the middle", false, 10, "abc", 1, add('X'), "aXbc", 2, 2},
        {"ascii insert at the maximum is refused", false, 3, "abc", 3, add('d'), "abc", 3, 3},
        {"ascii insert fills up to the maximum", false, 4, "abc", 0, add('d'), "dabc", 1, 1},
        {"utf8 two-byte insert", true, 10, "ab", 1, addBytes("\xC3\xA9"),
         "a\xC3\xA9"
         "b",
         3, 2},
        {"utf8 insert past the maximum is refused", true, 3, "ab", 1, addBytes("\xC3\xA9"), "ab", 1, 1},
        {"utf8 insert exactly up to the maximum", true, 4, "ab", 2, addBytes("\xC3\xA9"), "ab\xC3\xA9", 4, 3},
        {"utf8 back over a two-byte character", true, 10,
         "a\xC3\xA9"
         "b",
         3, back,
         "a\xC3\xA9"
         "b",
         1, 1},
        {"ascii back one byte into it", false, 10,
         "a\xC3\xA9"
         "b",
         3, back,
         "a\xC3\xA9"
         "b",
         2, 2},
        {"utf8 back over a three-byte character", true, 10, "\xE2\x82\xAC", 3, back, "\xE2\x82\xAC", 0, 0},
        {"utf8 forward over a three-byte character", true, 10, "a\xE2\x82\xAC", 1, forward, "a\xE2\x82\xAC",
         4, 2},
        {"forward at the end stays", true, 10, "ab", 2, forward, "ab", 2, 2},
        {"utf8 remove after the cursor takes both bytes", true, 10,
         "a\xC3\xA9"
         "b",
         1, removeAfter, "ab", 1, 1},
        {"ascii remove after the cursor takes one byte", false, 10,
         "a\xC3\xA9"
         "b",
         1, removeAfter,
         "a\xA9"
         "b",
         1, 1},
        {"remove after the cursor at the end", true, 10, "ab", 2, removeAfter, "ab", 2, 2},
        {"utf8 remove before the cursor", true, 10,
         "a\xE2\x82\xAC"
         "b",
         4, removeBefore, "ab", 1, 1},
        {"remove before the cursor at the start", true, 10, "ab", 0, removeBefore, "ab", 0, 0},
        {"set text cuts at the maximum", false, 4, "", 0, setText("abcdef"), "abcd", 4, 4},
        {"set text cuts utf8 at bytes", true, 4, "", 0,
         setText("a\xE2\x82\xAC"
                 "b"),
         "a\xE2\x82\xAC", 4, 2},
        {"set text puts the cursor at the end", true, 10, "xyz", 0, setText("a\xC3\xA9"), "a\xC3\xA9", 3, 2},
        {"cursor set in characters", true, 10,
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         0, cursorAt(2, true),
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         3, 2},
        {"cursor set in characters past the end", true, 10,
         "a\xC3\xA9"
         "b",
         0, cursorAt(9, true),
         "a\xC3\xA9"
         "b",
         4, 3},
        {"cursor set in bytes", true, 10,
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         0, cursorAt(3, false),
         "a\xC3\xA9\xE2\x82\xAC"
         "b",
         3, 2},
        {"cursor set in bytes past the end", false, 10, "abc", 0, cursorAt(9, false), "abc", 3, 3},
        {"ascii counts characters as bytes", false, 10,
         "a\xC3\xA9"
         "b",
         0, cursorAt(2, true),
         "a\xC3\xA9"
         "b",
         2, 2},
    };
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->EditGetMaxLength(), 1024);
    for (EditCase const &c : cases) {
        SCOPED_TRACE(c.sName);
        edit->SetTextEncoding(c.bUTF8 ? HUDElement::kEncodingUTF8 : HUDElement::kEncodingASCII);
        // Raised before the text is set; otherwise the limit left by the previous row, as low as
        // 3, could cut this row's starting text.
        edit->EditSetMaxLength(1024);
        edit->EditSetText(String());
        edit->EditSetText(String(c.sText));
        edit->EditSetMaxLength(c.iMaxLength);
        // Comes after the text, because setting text moves the cursor to its end.
        edit->EditSetCursorPos(c.iCursorBytes, false);
        // A wrong starting cursor would make the checks below meaningless, so this ends the whole
        // test rather than just the row.
        ASSERT_EQ(edit->EditGetCursorPos(false), c.iCursorBytes);
        c.edit(edit);
        EXPECT_EQ(Bytes(edit->GetText()), std::string(c.sExpected));
        EXPECT_EQ(edit->EditGetCursorPos(false), c.iExpectedBytes);
        EXPECT_EQ(edit->EditGetCursorPos(true), c.iExpectedCharacters);
        std::string const expected(c.sExpected);
        EXPECT_EQ(Bytes(edit->EditGetTextBeforeCursor()), expected.substr(0, c.iExpectedBytes));
        EXPECT_EQ(Bytes(edit->EditGetTextAfterCursor()), expected.substr(c.iExpectedBytes));
    }
}

// For "abcd" the highest bound kept is 5, the length plus one: 4 and 5 are stored as given, and 40
// becomes 5.
TEST_F(HUDTrees, EditSelectionBoundsStopOnePastTheText)
{
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    // A new element reports 65535, the largest 16-bit value, before a selection is set.
    EXPECT_EQ(edit->EditGetSelectionStart(), 65535);
    edit->EditSetText(String("abcd"));
    edit->EditSetSelectionStart(2);
    edit->EditSetSelectionEnd(4);
    EXPECT_EQ(edit->EditGetSelectionStart(), 2);
    EXPECT_EQ(edit->EditGetSelectionEnd(), 4);
    edit->EditSetSelectionEnd(5);
    EXPECT_EQ(edit->EditGetSelectionEnd(), 5);
    edit->EditSetSelectionStart(40);
    EXPECT_EQ(edit->EditGetSelectionStart(), 5);
}

// A texture font's glyphs are each one text height wide; in fixed case
// they advance by exactly that.
TEST_F(HUDTrees, AClickFindsTheNearestCharacterOfTheLaidOutText)
{
    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &font));
    HUDElement *edit = tree->CreateElement(HUDElement::kTypeEdit);
    edit->SetSize(Vector2(2.0f, 1.0f)); // child space (x, y) is HUD space (x, y / 2)
    edit->SetTextCase(HUDElement::kCaseFixed);
    edit->SetTextLetterSpacing(0.0f);
    edit->SetTextLineSpacing(0.0f);
    edit->EditSetText(String("abc"));
    edit->EditSetCursorPos(1, false);
    EXPECT_EQ(edit->EditFindNearestCursorPos(Vector2(0.9f, 0.0f)), 1u); // no font: the cursor
    edit->SetFont(font);

    // One line, four glyphs to a line: glyphs 0.5 wide, the line 1.5 wide
    // and centred, so the left edges are at -0.75, -0.25 and 0.25.
    struct Case
    {
        char const *sName;
        uint8_t iAlignment;
        // In child space, with y running from -1 at the bottom to 1 at the top; the calls halve fY
        // to get HUD space.
        float fX, fY;
        // An index into the text, where the text's length means after the last glyph.
        uint32_t iExpected;
    };
    // The nearest left edge wins, and the end of the line counts as one more edge. Left aligned,
    // the edges are -1, -0.5 and 0, so -0.7 is closest to the second; right aligned they are -0.5,
    // 0 and 0.5, so 0.1 also gives 1.
    Case const oneLine[] = {
        {"first", HUDElement::kAlignmentCenter, -0.7f, 0.0f, 0},
        {"second", HUDElement::kAlignmentCenter, -0.1f, 0.2f, 1},
        {"tie keeps the earlier", HUDElement::kAlignmentCenter, -0.5f, 0.0f, 0},
        {"last, before its middle", HUDElement::kAlignmentCenter, 0.45f, -0.2f, 2},
        {"past the last one's middle", HUDElement::kAlignmentCenter, 0.6f, 0.0f, 3},
        {"left aligned", HUDElement::kAlignmentLeft, -0.7f, 0.0f, 1},
        {"right aligned", HUDElement::kAlignmentRight, 0.1f, 0.0f, 1},
    };
    edit->SetTextHeight(0.5f);
    for (Case const &c : oneLine) {
        edit->SetTextHorizontalAlignment(c.iAlignment);
        EXPECT_EQ(edit->EditFindNearestCursorPos(Vector2(c.fX, c.fY * 0.5f)), c.iExpected) << c.sName;
    }

    // Two lines of a quarter of the height, centred as a block: their
    // middles at 0.25 and -0.25; the line feed is the third glyph.
    edit->EditSetText(String("ab\ncd"));
    edit->SetTextHeight(0.25f);
    edit->SetTextHorizontalAlignment(HUDElement::kAlignmentLeft);
    // Glyphs are now 0.25 wide from -1. The line feed sits at -0.5, so -0.4 gives 2; on the second
    // line "c" is index 3 at -1 and "d" index 4 at -0.75, so -0.7 gives 4.
    Case const twoLines[] = {
        {"first line", HUDElement::kAlignmentLeft, -0.95f, 0.2f, 0},
        {"end of the first line", HUDElement::kAlignmentLeft, -0.4f, 0.3f, 2},
        {"second line", HUDElement::kAlignmentLeft, -0.7f, -0.3f, 4},
        {"after the text", HUDElement::kAlignmentLeft, 0.9f, -0.2f, 5},
    };
    for (Case const &c : twoLines)
        EXPECT_EQ(edit->EditFindNearestCursorPos(Vector2(c.fX, c.fY * 0.5f)), c.iExpected) << c.sName;
    // Top alignment leaves the lines at 0.75 and 0.25.
    edit->SetTextVerticalAlignment(HUDElement::kAlignmentTop);
    // The same x on both lines shows that y picks the line: 0.3 is nearest the middle at 0.25 and
    // gives "d", while 0.6 is nearest 0.75 and gives "b".
    EXPECT_EQ(edit->EditFindNearestCursorPos(Vector2(-0.7f, 0.3f * 0.5f)), 4u);
    EXPECT_EQ(edit->EditFindNearestCursorPos(Vector2(-0.7f, 0.6f * 0.5f)), 1u);
    EXPECT_EQ(edit->ComputeTextTotalLineCount(), 2u);
    // Without a font nothing is laid out, so the line count falls to 0 although the text is still
    // set. Detaching also comes before the test gives up its own reference.
    edit->SetFont(nullptr);
    EXPECT_EQ(edit->ComputeTextTotalLineCount(), 0u);
    font->Release();
}

}  // namespace HUDElementEditTests
