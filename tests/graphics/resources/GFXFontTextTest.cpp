/*
 * Checks the path a text takes before it is drawn: bytes become a list of glyphs, the list may be
 * mirrored for right-to-left text and shaped into joined Arabic forms, and then it is measured and
 * broken into lines. The tests feed each step its own short list, so that a failure points to one
 * step. Most of them use a static texture font whose glyphs start one line height wide, which lets
 * widths and break points be worked out by hand. A dynamic font without a face shows which steps
 * refuse to work.
 */
#include "FontTestSupport.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXFont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Glyphs = std::vector<uint16_t>;

class FontTextTest : public FontTest::FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &pFont));
    }
    void TearDown() override
    {
        // The font is released before the base fixture is taken down, in reverse order of SetUp.
        pFont->Release();
        FontFixture::TearDown();
    }

    // The glyphs of a text (terminator not included).
    Glyphs Convert(std::string const &text, bool utf8, uint16_t *cursor = nullptr)
    {
        // The list is filled with 0xEEEE and the count starts at 99, so neither a missing
        // terminator nor an unwritten count can pass by chance.
        std::vector<uint16_t> list(text.size() * 2 + 2, 0xEEEE);
        uint32_t count = 99;
        // The cursor is updated in place, so a caller without one still needs a variable to pass.
        uint16_t none = GFXFont::kNoCursor;
        EXPECT_TRUE(pFont->ConvertTextToGlyphList(list.data(), count, text.c_str(), uint32_t(text.size()),
                                                  cursor != nullptr ? *cursor : none, utf8));
        EXPECT_EQ(list[count], 0);
        return Glyphs(list.begin(), list.begin() + count);
    }

    GFXFont *pFont = nullptr;
};

// Glyph positions of the Arabic layout used below.
constexpr uint16_t kBeh = 0xC8, kLam = 0xE4, kMeem = 0xE5, kAlef = 0xC7, kDal = 0xCF;

TEST_F(FontTextTest, TextBecomesGlyphsWithTheLamAlefLigatureAndSpacesForMissingCharacters)
{
    pFont->StaticFontSetCodePage(GFXFont::kCodePageArabic);
    struct
    {
        // Lam and alef merge into one glyph: 0x7F when they stand alone or follow a space, 0x1F
        // when they join a letter before them. The variant with hamza gives 0x7F even after a
        // letter. Lam before meem stays as it is, and a character that the code page lacks becomes
        // a space.
        char const *sName;
        std::string sText;
        Glyphs aGlyphs;
    } const cases[] = {
        {"lam alef alone", "\xD9\x84\xD8\xA7", {0x7F}},
        {"lam alef after a letter", "\xD8\xA8\xD9\x84\xD8\xA7", {kBeh, 0x1F}},
        {"lam alef after a space", " \xD9\x84\xD8\xA7", {0x20, 0x7F}},
        {"lam alef with hamza after a letter", "\xD8\xA8\xD9\x84\xD8\xA3", {kBeh, 0x7F}},
        {"lam before another letter", "\xD9\x84\xD9\x85", {kLam, kMeem}},
        {"a character the font lacks", "a\xE2\x82\xACz", {'a', 0x20, 'z'}},
    };
    for (auto const &c : cases)
        EXPECT_EQ(Convert(c.sText, true), c.aGlyphs) << c.sName;

    // Without UTF-8 each byte is a glyph position, missing ones stay 0.
    pFont->StaticFontSetCodePage(GFXFont::kCodePageNone);
    EXPECT_EQ(Convert("a\xE2\x82\xACz", false), (Glyphs{'a', 0xE2, 0x82, 0xAC, 'z'}));
    pFont->SetFontType(GFXFont::kFontTypeNumeric);
    // A digit's glyph is its own value, while the full stop and the percent sign have positions 12
    // and 14.
    EXPECT_EQ(Convert("12.5%", true), (Glyphs{1, 2, 12, 5, 14}));

    // The cursor's byte position becomes a glyph position.
    pFont->SetFontType(GFXFont::kFontTypeTexture);
    pFont->StaticFontSetCodePage(GFXFont::kCodePageArabic);
    struct
    {
        // The text is three letters of two bytes each but two glyphs, because bytes 2 to 5 form
        // the ligature. Bytes 2 and 4 thus both give glyph 1, byte 6 is the end at 2, and 40 is
        // limited to that end. The value for no cursor passes through unchanged.
        uint16_t iByte, iGlyph;
    } const cursors[] = {{0, 0}, {2, 1}, {4, 1}, {6, 2}, {40, 2}, {GFXFont::kNoCursor, GFXFont::kNoCursor}};
    for (auto const &c : cursors) {
        uint16_t cursor = c.iByte;
        Convert("\xD8\xA8\xD9\x84\xD8\xA7", true, &cursor);
        EXPECT_EQ(cursor, c.iGlyph) << c.iByte;
    }

    // A dynamic font without face converts nothing.
    GFXFont *dynamic = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &dynamic));
    uint16_t list[4];
    uint32_t count = 7;
    uint16_t cursor = GFXFont::kNoCursor;
    EXPECT_FALSE(dynamic->ConvertTextToGlyphList(list, count, "ab", 2, cursor, true));
    // The count must be reset from 7 to 0 even though the call fails.
    EXPECT_EQ(count, 0u);
    dynamic->Release();
}

TEST_F(FontTextTest, RightToLeftMirrorsAllButDigitRuns)
{
    struct
    {
        // The list is mirrored as a whole, but each run of digits keeps its reading order: "ab 12"
        // mirrored would be "21 ba", and with the run turned back it is "12 ba".
        Glyphs aIn, aOut;
    } const cases[] = {
        {{'a', 'b', ' ', '1', '2'}, {'1', '2', ' ', 'b', 'a'}},
        {{'a', '1'}, {'1', 'a'}},
        {{'1', '2', 'x', '3', '4', '5'}, {'3', '4', '5', 'x', '1', '2'}},
        {{'x'}, {'x'}},
    };
    for (auto const &c : cases) {
        Glyphs list = c.aIn;
        list.insert(list.begin(), 0xAA); // outside the range: untouched
        list.push_back(0xBB);
        // The range starts at index 1, behind the guard value 0xAA, and ends before 0xBB. Both
        // guards have to stay in place.
        EXPECT_TRUE(pFont->ConvertGlyphListToRTL(list.data(), 1, uint32_t(c.aIn.size())));
        Glyphs expected = c.aOut;
        expected.insert(expected.begin(), 0xAA);
        expected.push_back(0xBB);
        EXPECT_EQ(list, expected);
    }
    GFXFont *dynamic = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeDynamic, &dynamic));
    Glyphs list = {'a', 'b'};
    // Both conversions refuse a dynamic font by returning false.
    EXPECT_FALSE(dynamic->ConvertGlyphListToRTL(list.data(), 0, 2));
    EXPECT_FALSE(dynamic->ConvertGlyphListToCursive(list.data(), 0, 2));
    dynamic->Release();
}

TEST_F(FontTextTest, CursiveShapingPicksTheContextualForms)
{
    pFont->StaticFontSetCodePage(GFXFont::kCodePageArabic);
    struct
    {
        char const *sName;
        // Each letter's form depends on whether it joins the one before and the one after. Beh is
        // 0x82 at the start of a word, 0x81 at its end and unchanged when alone. In the case with
        // dal, the first beh joins forward and dal takes its final form 0x94, but the last beh has
        // nothing to join and stays isolated.
        Glyphs aIn, aOut;
    } const cases[] = {
        {"a lone letter stays isolated", {kBeh}, {kBeh}},
        {"two letters: initial then final", {kBeh, kBeh}, {0x82, 0x81}},
        {"three letters: initial, medial, final", {kBeh, kMeem, kLam}, {0x82, 0xDE, 0xBE}},
        {"a word break splits words", {kBeh, ' ', kBeh}, {kBeh, ' ', kBeh}},
        // Dal never joins the next letter: the letter after it starts anew.
        {"after a non-joining letter", {kBeh, kDal, kBeh}, {0x82, 0x94, kBeh}},
        {"alef joins only backwards", {kBeh, kAlef}, {0x82, 0x80}},
        {"latin letters are left alone", {'a', 'b'}, {'a', 'b'}},
    };
    for (auto const &c : cases) {
        Glyphs list = c.aIn;
        EXPECT_TRUE(pFont->ConvertGlyphListToCursive(list.data(), 0, uint32_t(list.size()))) << c.sName;
        EXPECT_EQ(list, c.aOut) << c.sName;
    }
    // The range's edges count as spaces.
    Glyphs list = {kBeh, kBeh, kBeh};
    // The middle letter alone is shaped. Its neighbours in the list would call for a medial form,
    // but they lie outside the range, so it stays isolated.
    EXPECT_TRUE(pFont->ConvertGlyphListToCursive(list.data(), 1, 1));
    EXPECT_EQ(list, (Glyphs{kBeh, kBeh, kBeh}));

    // The same glyph numbers under another code page are not Arabic letters, so shaping reports
    // success and changes nothing.
    pFont->StaticFontSetCodePage(GFXFont::kCodePageWindows1252);
    list = {kBeh, kBeh};
    EXPECT_TRUE(pFont->ConvertGlyphListToCursive(list.data(), 0, 2));
    EXPECT_EQ(list, (Glyphs{kBeh, kBeh}));
}

TEST_F(FontTextTest, WidthsCountAdvancesScaleAndSpacing)
{
    Glyphs const list = {'a', 'b', 'c', 13};
    // Spacing goes between glyphs and not behind the last one: 3 * 1 + 2 * 0.1 = 3.2.
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(list.data(), false, 0.1f, 0, 3), 3.2f);
    // A carriage return counts for nothing, not even spacing.
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(list.data(), false, 0.1f, 0, 4), 3.2f);
    // A range holding nothing but the carriage return has no width, and a null list counts as
    // empty.
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(list.data(), false, 0.1f, 3, 1), 0.0f);
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(nullptr, false, 0.1f, 0, 3), 0.0f);
    pFont->StaticFontSetGlyphWidth('a', 0.5f);
    pFont->SetGlyphScale(0.5f);
    // The stored widths are 127/255 and 255/255, and the scale of 0.5 applies to their sum, which
    // gives about 0.749.
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(list.data(), false, 0.0f, 0, 2),
                    0.5f * (127.0f + 255.0f) / 255.0f);
    // With the flag set each glyph advances by a full line height whatever its own width, so two
    // glyphs at scale 0.5 give 1.
    EXPECT_FLOAT_EQ(pFont->ComputeGlyphListWidth(list.data(), true, 0.0f, 0, 2), 1.0f);

    // A dynamic font adds twice the x offset to each width.
    GFXFont *font = MakeDynamicFont(256);
    ASSERT_TRUE(font->DynamicFontGenerateGlyphs("j", 1, false));
    uint16_t const j = font->GetGlyphIndexFromCharCode('j');
    float const expected = font->GetGlyphWidth(j) + 2.0f * font->GetGlyphXOffset(j) * 127.0f / 255.0f;
    EXPECT_NEAR(font->ComputeGlyphListWidth(&j, false, 0.0f, 0, 1), expected, 1e-5f);
    font->Release();
}

// Glyph lists of texts with spaces and markers, written as text: '|' is a
// break marker.
Glyphs GlyphsOf(std::string const &text)
{
    Glyphs out;
    for (char c : text)
        out.push_back(c == '|' ? GFXFont::kBreakMarker : uint16_t(uint8_t(c)));
    return out;
}

TEST_F(FontTextTest, LineBreaksWrapAtSpacesPunctuationOrInsideWords)
{
    // Every glyph of the static font is one line height wide.
    struct
    {
        // A box of 4.5 line heights holds four glyphs. A break at a space replaces it and the list
        // keeps its length, while a break before a full stop or inside a word inserts a marker and
        // the list grows by one. In the last case a text size of 0.5 leaves room for two lines, so
        // the text is cut where the third would begin.
        char const *sName;
        std::string sText;
        float fBoxWidth; // in line heights (text size 1)
        float fTextSize;
        bool bTruncate;
        std::string sOut;
        uint32_t iBreaks;
        bool bTruncated;
    } const cases[] = {
        {"wrap at the space", "aaa bbb", 4.5f, 0.25f, false, "aaa|bbb", 1, false},
        {"a space that overflows is the break", "aaaa bb", 4.5f, 0.25f, false, "aaaa|bb", 1, false},
        {"a word longer than the box is cut", "aaaaaa", 4.5f, 0.25f, false, "aaaa|aa", 1, false},
        {"break before a full stop", "aaa.bbb", 4.5f, 0.25f, false, "aaa|.bbb", 1, false},
        {"a line feed that fits ends the line", "ab\ncd", 9.0f, 0.25f, false, "ab\ncd", 1, false},
        {"a tab becomes a space", "ab\tcd", 9.0f, 0.25f, false, "ab cd", 0, false},
        {"one glyph wider than the box, truncated", "a", 0.5f, 0.25f, true, "", 0, true},
        {"one glyph wider than the box, kept", "a", 0.5f, 0.25f, false, "a", 0, false},
        {"lines past the box bottom are cut at the last break", "aa bb cc dd", 2.5f, 0.5f, true, "aa|bb", 1,
         true},
    };
    for (auto const &c : cases) {
        Glyphs list = GlyphsOf(c.sText);
        // Twice the length plus one leaves room for inserted markers. The count still covers just
        // the text.
        list.resize(list.size() * 2 + 1, 0);
        uint32_t count = uint32_t(c.sText.size());
        // Starting from the opposite of the expected value proves that the call writes the flag in
        // every case.
        bool truncated = !c.bTruncated;
        uint16_t cursor = GFXFont::kNoCursor;
        uint32_t const breaks = pFont->ComputeGlyphListBreaks(
            list.data(), count, uint32_t(list.size()), false, 0.0f, 0.0f, c.fTextSize,
            c.fBoxWidth * c.fTextSize, c.bTruncate, truncated, cursor, nullptr, nullptr);
        EXPECT_EQ(breaks, c.iBreaks) << c.sName;
        EXPECT_EQ(truncated, c.bTruncated) << c.sName;
        EXPECT_EQ(Glyphs(list.begin(), list.begin() + count), GlyphsOf(c.sOut)) << c.sName;
    }
}

TEST_F(FontTextTest, LineBreaksReportPositionsMoveTheCursorAndRespectTheListsRoom)
{
    Glyphs list = GlyphsOf("aaa.bbb");
    list.resize(20, 0);
    uint32_t count = 7;
    bool truncated = true;
    uint16_t cursor = 6;
    // Entries are preset to 9, a value that no expected position or width has, so an unwritten one
    // stands out.
    std::vector<Vector2> positions(20, Vector2(9.0f, 9.0f));
    std::vector<float> widths(20, 9.0f);
    // Box of 4.5 line heights; line height a quarter of the box's height.
    EXPECT_EQ(pFont->ComputeGlyphListBreaks(list.data(), count, 20, false, 0.0f, 0.0f, 0.25f, 4.5f * 0.25f,
                                            false, truncated, cursor, positions.data(), widths.data()),
              1u);
    EXPECT_FALSE(truncated);
    // The break before the full stop inserts a marker at index 3, so seven glyphs become eight and
    // everything behind it moves up by one, the cursor included.
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(cursor, 7); // behind the inserted marker
    EXPECT_FLOAT_EQ(positions[0].x, -1.0f);
    // Positions run from -1 to 1 across the box, a span of 2. A line height of 0.25 therefore
    // takes 0.5, which puts the first line at 1 - 0.5 = 0.5 and the second at 0.
    EXPECT_FLOAT_EQ(positions[0].y, 0.5f);
    EXPECT_FLOAT_EQ(positions[1].x, 1.0f / 4.5f * 2.0f - 1.0f);
    // The width entry is the line's length up to and including that glyph, as a share of the box:
    // two glyphs out of 4.5.
    EXPECT_FLOAT_EQ(widths[1], 2.0f / 4.5f);
    // The full stop moved to index 4 and keeps the entry written before the
    // break; the walk goes on behind it, on the second line.
    EXPECT_FLOAT_EQ(positions[4].x, 4.0f / 4.5f * 2.0f - 1.0f);
    EXPECT_FLOAT_EQ(positions[5].x, -1.0f);
    EXPECT_FLOAT_EQ(positions[5].y, 0.0f);

    // A list with no room for another entry is left as it is.
    Glyphs tight = GlyphsOf("aaaaaa");
    // Six glyphs and the terminator fill all seven entries. Cutting the word would need an eighth
    // for the marker, so no break is made, although the text is wider than the box.
    tight.push_back(0);
    count = 6;
    EXPECT_EQ(pFont->ComputeGlyphListBreaks(tight.data(), count, 7, false, 0.0f, 0.0f, 0.25f, 4.5f * 0.25f,
                                            false, truncated, cursor, nullptr, nullptr),
              0u);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(tight, GlyphsOf(std::string("aaaaaa") + '\0'));
}

} // namespace
} // namespace Tovarin::EngineCore
