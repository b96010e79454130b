// Text to glyph lists: decoding with the Arabic lam-alef ligature,
// right-to-left order and Arabic cursive forms for static fonts, widths and
// line breaks.
#include "foundation/Unicode.h"
#include "foundation/Vector2.h"
#include "graphics/resources/GFXFont.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Forms of the letters of the Arabic layout, for glyph bytes 0xC0..0xFF:
// isolated, initial (joins the next letter), medial (joins both), final
// (joins the previous letter). Rows not listed keep their own byte.
struct FontTextArabicForms
{
    // Each row keys on the unshaped byte. Letters that never join the next one repeat the isolated
    // form as initial and the final form as medial, as in 0xCF with 0xCF, 0x94 and 0x94, so
    // ConvertGlyphListToCursive needs no special case for them.
    uint8_t iLetter, iIsolated, iInitial, iMedial, iFinal;
};

constexpr FontTextArabicForms kFontTextArabicForms[] = {
    {0xC6, 0xC6, 0xFE, 0xFF, 0xFD}, {0xC7, 0xC7, 0xC7, 0x80, 0x80}, {0xC8, 0xC8, 0x82, 0x83, 0x81},
    {0xC9, 0xC9, 0x84, 0x84, 0x84}, {0xCA, 0xCA, 0x86, 0x87, 0x85}, {0xCB, 0xCB, 0x89, 0x8A, 0x88},
    {0xCC, 0xCC, 0x8C, 0x8D, 0x8B}, {0xCD, 0xCD, 0x8F, 0x90, 0x8E}, {0xCE, 0xCE, 0x92, 0x93, 0x91},
    {0xCF, 0xCF, 0xCF, 0x94, 0x94}, {0xD0, 0xD0, 0xD0, 0x95, 0x95}, {0xD1, 0xD1, 0xD1, 0x96, 0x96},
    {0xD2, 0xD2, 0xD2, 0x97, 0x97}, {0xD3, 0xD3, 0x99, 0x9A, 0x98}, {0xD4, 0xD4, 0x9C, 0x9D, 0x9B},
    {0xD5, 0xD5, 0x9F, 0xA1, 0x9E}, {0xD6, 0xD6, 0xA3, 0xA5, 0xA2}, {0xD7, 0xD7, 0xA7, 0xA8, 0xA6},
    {0xD8, 0xD8, 0xAA, 0xAB, 0xA9}, {0xD9, 0xD9, 0xAF, 0xB0, 0xAE}, {0xDA, 0xDA, 0xB2, 0xB3, 0xB1},
    {0xE1, 0xE1, 0xB5, 0xB6, 0xB4}, {0xE2, 0xE2, 0xB8, 0xB9, 0xB7}, {0xE3, 0xE3, 0xBC, 0xBD, 0xBA},
    {0xE4, 0xE4, 0xC0, 0xDB, 0xBE}, {0xE5, 0xE5, 0xDD, 0xDE, 0xDC}, {0xE6, 0xE6, 0xF3, 0xF4, 0xDF},
    {0xE7, 0xE7, 0xF6, 0xF7, 0xF5}, {0xE8, 0xE8, 0xE8, 0xF8, 0xF8}, {0xE9, 0xE9, 0xE9, 0xE9, 0xF9},
    {0xEA, 0xEA, 0xFB, 0xFC, 0xFA},
};

constexpr uint8_t kFontTextWordBreakBytes[] = {0x0A, 0x20, 0x21, 0x22, 0x28, 0x29, 0x2E, 0x3A,
                                               0x3B, 0x3C, 0x3E, 0x3F, 0x40, 0x5B, 0x5D, 0xBF};
// Holds shaped bytes as well as letters: 0x94 is what 0xCF turns into after a joining letter. The
// cursive pass rewrites the list in place, so the previous glyph it tests has already been shaped.
constexpr uint8_t kFontTextNonJoiningBytes[] = {0x94, 0x95, 0x96, 0x97, 0xC4, 0xCF,
                                                0xD0, 0xD1, 0xD2, 0xE8, 0xF8};

template <size_t N> bool FontTextIsIn(uint8_t const (&set)[N], uint8_t b)
{
    for (uint8_t v : set)
        if (v == b)
            return true;
    return false;
}

bool FontTextIsDigit(uint16_t glyph) { return glyph >= 0x30 && glyph <= 0x39; }

constexpr uint32_t kFontTextLam = 0x0644;

} // namespace

// Turns `length` bytes into a zero-terminated glyph list. No step adds more than one glyph per
// byte, so `glyphs` needs room for length + 1 entries. `cursor` comes in as a byte offset and
// leaves as a glyph index; the byte-only path leaves it alone because there both are the same.
bool GFXFont::ConvertTextToGlyphList(uint16_t *glyphs, uint32_t &count, char const *text, uint32_t length,
                                     uint16_t &cursor, bool utf8) const
{
    // The list is made empty first, so each later `return false` leaves a terminated list with a
    // count of 0.
    glyphs[0] = 0;
    count = 0;
    auto const *bytes = reinterpret_cast<unsigned char const *>(text);
    bool const bytesOnly = iFontType == kFontTypeNumeric ||
                           ((iFontType == kFontTypeTexture || iFontType == kFontTypeDynamic) && !utf8);
    if (iFontType == kFontTypeDynamic && pFace == nullptr)
        return false;
    if (bytesOnly) {
        for (uint32_t i = 0; i < length; ++i)
            glyphs[i] = GetGlyphIndexFromCharCode(bytes[i]);
        count = length;
        glyphs[count] = 0;
        return true;
    }
    if (iFontType != kFontTypeTexture && iFontType != kFontTypeDynamic)
        return false;

    uint16_t const space = GetGlyphIndexFromCharCode(0x20);
    unsigned int previous = 0, beforePrevious = 0;
    uint32_t p = 0;
    while (p < length) {
        unsigned int c = 0;
        uint32_t const used = Unicode::UTF8toUCS4(bytes + p, &c);
        // The lam is already in the list, so the alef replaces its glyph instead of adding one.
        // `beforePrevious` is the character in front of the lam: after a space, lam and U+0627
        // give 0x7F, after a letter 0x1F. Both values lie below 0xC0, so the cursive pass leaves
        // them as they are.
        if (iCodePage == kCodePageArabic && previous == kFontTextLam && count != 0 &&
            (c == 0x0627 || c == 0x0625 || c == 0x0623)) {
            bool const isolated = beforePrevious <= 0x1E || beforePrevious == 0x20 ||
                                  beforePrevious == 0xA0 || c == 0x0625 || c == 0x0623;
            glyphs[count - 1] = isolated ? 0x7F : 0x1F;
            if (cursor == p)
                cursor = uint16_t(count - 1);
        } else {
            uint16_t glyph = GetGlyphIndexFromCharCode(c);
            // A converted cursor cannot match a second time: `count` never exceeds `p`, and `p`
            // only grows from here.
            if (cursor == p)
                cursor = uint16_t(count);
            // A character without a glyph becomes a space, since a 0 in the middle of the list
            // would read as its terminator.
            glyphs[count++] = glyph != 0 ? glyph : space;
        }
        beforePrevious = previous;
        previous = c;
        // A decode that consumes no bytes would repeat forever, so the text ends here, with the
        // glyph just stored kept.
        if (used == 0)
            break;
        p += used;
    }
    // A cursor behind the last byte never equals `p` in the loop. For one lam-alef pair of 4
    // bytes, cursor 4 is brought down to 1, the end of the one-glyph list.
    if (cursor != kNoCursor && cursor > count)
        cursor = uint16_t(count);
    glyphs[count] = 0;
    return true;
}

// Reverses the range in place but keeps each run of digits in reading order: A B 1 2 becomes 1 2 B
// A. Only glyphs 0x30 to 0x39 count as digits.
bool GFXFont::ConvertGlyphListToRTL(uint16_t *glyphs, uint32_t start, uint32_t count) const
{
    if (iFontType == kFontTypeNumeric)
        return true;
    if (iFontType != kFontTypeTexture)
        return false;
    if (glyphs == nullptr || count == 0)
        return true;
    // The output overwrites the front of the range while the scan still reads from its back, so
    // the source has to be a copy. If it cannot be reserved, the glyphs are still untouched.
    Array<uint16_t> copy;
    if (!copy.Reserve(count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        copy.Add(glyphs[start + i]);
    uint32_t out = start;
    uint32_t end = count; // one past the glyph looked at next, scanning backwards
    while (end > 0) {
        uint32_t const last = end - 1;
        if (!FontTextIsDigit(copy[last])) {
            glyphs[out++] = copy[last];
            end = last;
            continue;
        }
        uint32_t first = last;
        // Walks back to the first digit of the run so that the run can be written forwards as one
        // block.
        while (first > 0 && FontTextIsDigit(copy[first - 1]))
            --first;
        for (uint32_t k = first; k <= last; ++k)
            glyphs[out++] = copy[k];
        end = first;
    }
    return true;
}

// Picks each letter's form from its two neighbours. The entry at i - 1 is taken as the letter read
// before, so the range must still be in reading order; after ConvertGlyphListToRTL initial and
// final forms would change places.
bool GFXFont::ConvertGlyphListToCursive(uint16_t *glyphs, uint32_t start, uint32_t count) const
{
    if (iFontType == kFontTypeNumeric || (iFontType == kFontTypeTexture && iCodePage != kCodePageArabic))
        return true;
    if (iFontType != kFontTypeTexture)
        return false;
    for (uint32_t i = start; i < start + count; ++i) {
        uint8_t const letter = uint8_t(glyphs[i]);
        if (letter < 0xC0)
            continue;
        // The ends of the range count as spaces, so letters never join across them.
        uint8_t const prev = i == start ? 0x20 : uint8_t(glyphs[i - 1]);
        uint8_t const next = i + 1 == start + count ? 0x20 : uint8_t(glyphs[i + 1]);
        bool const before =
            !FontTextIsIn(kFontTextWordBreakBytes, prev) && !FontTextIsIn(kFontTextNonJoiningBytes, prev);
        bool const after = !FontTextIsIn(kFontTextWordBreakBytes, next);
        if (!before && !after)
            continue;
        uint8_t form = letter;
        for (FontTextArabicForms const &row : kFontTextArabicForms) {
            if (row.iLetter != letter)
                continue;
            // For 0xC8 0xCA between spaces, the first joins only onwards and becomes 0x82, the
            // second joins only backwards and becomes 0x85. A letter without a row keeps its byte.
            form = before && after ? row.iMedial : (before ? row.iFinal : row.iInitial);
            break;
        }
        glyphs[i] = form;
    }
    return true;
}

// Adds widths as integers in units of 1/255 and scales once at the end. Three monospace glyphs at
// scale 0.5 and spacing 0.1 give 0.5 * 765 / 255 + 0.1 * 2 = 1.7.
float GFXFont::ComputeGlyphListWidth(uint16_t const *glyphs, bool monospace, float letterSpacing,
                                     uint32_t start, uint32_t count) const
{
    if (glyphs == nullptr)
        return 0.0f;
    uint16_t const carriageReturn = GetGlyphIndexFromCharCode(13);
    uint32_t sum = 0;
    uint32_t n = 0;
    for (uint32_t i = start; i < start + count; ++i) {
        uint16_t const glyph = glyphs[i];
        if (glyph == carriageReturn)
            continue;
        ++n;
        if (monospace) {
            sum += 255;
        } else if (IsDynamic()) {
            GlyphPage const *page = PageOf(glyph);
            // A negative sum wraps in the unsigned total and comes out right through the int32_t
            // cast at the end. A glyph without a page adds no width but still counts for letter
            // spacing.
            if (page != nullptr)
                sum += uint32_t(int32_t(2 * page->aXOffsets[glyph & 0xFF]) + page->aWidths[glyph & 0xFF]);
        } else {
            sum += aStaticGlyphWidths[glyph & 0xFF];
        }
    }
    // Guards n - 1, which would wrap for a list that is empty or holds only carriage returns.
    if (n == 0)
        return 0.0f;
    return fGlyphScale * float(int32_t(sum)) / 255.0f + letterSpacing * float(n - 1);
}

// Lays out glyphs line by line, writing break markers into the list and, where asked, positions
// and widths by list index. After an overflow it goes back to the last break candidate and lays
// out the rest again, overwriting those entries. The box is 1 high, and positions run from -1 to
// 1.
uint32_t GFXFont::ComputeGlyphListBreaks(uint16_t *glyphs, uint32_t &count, uint32_t capacity, bool monospace,
                                         float letterSpacing, float lineSpacing, float textSize,
                                         float boxWidth, bool truncate, bool &truncated, uint16_t &cursor,
                                         Vector2 *positions, float *widths)
{
    truncated = false;
    if (glyphs == nullptr || count == 0)
        return 0;
    float const lineAdvance = (lineSpacing + 1.0f) * textSize;
    // The pen counts in multiples of the text size, so the box width is converted too: width 2 at
    // size 0.25 gives 8.
    float const w = textSize != 0.0f ? boxWidth / textSize : 0.0f;
    uint16_t const space = GetGlyphIndexFromCharCode(0x20);
    uint16_t const lineFeed = GetGlyphIndexFromCharCode(10);
    uint16_t const carriageReturn = GetGlyphIndexFromCharCode(13);
    uint16_t const tab = GetGlyphIndexFromCharCode(9);
    float const scale = fGlyphScale;

    float pen = 0.0f;
    float bottom = textSize;
    uint32_t breaks = 0;
    bool candidate = false;
    bool punctuation = false;
    uint32_t candidateIndex = 0;
    uint32_t sinceCandidate = 0;

    // Opens a slot for a break marker in front of `at`; false when the
    // caller's list has no room left for it and its terminator.
    auto const insertMarker = [&](uint32_t at, uint32_t current) {
        if (count + 2 > capacity)
            return false;
        // Moves count + 1 - at entries, so the terminator moves up along with the glyphs.
        std::memmove(glyphs + at + 1, glyphs + at, (count + 1 - at) * sizeof(uint16_t));
        glyphs[at] = kBreakMarker;
        ++count;
        if (cursor != kNoCursor && cursor > current)
            ++cursor;
        return true;
    };
    // The last break counted opened the line that did not fit, so truncation takes it off again; 0
    // stays 0 when even the first line is too tall.
    auto const lessOne = [](uint32_t j) { return j > 0 ? j - 1 : 0; };

    uint32_t a = 0;
    while (a < count) {
        uint16_t const glyph = glyphs[a];
        if (glyph == carriageReturn) {
            ++a;
            continue;
        }
        float const width = GetGlyphWidth(glyph);
        float const advance = monospace ? scale : width * scale;
        float const extent = monospace ? scale : (width + GetGlyphXOffset(glyph)) * scale;
        if (positions != nullptr)
            positions[a] = Vector2(pen / w * 2.0f - 1.0f, (1.0f - bottom) * 2.0f - 1.0f);
        if (widths != nullptr)
            widths[a] = 2.0f * advance / w;
        ++sinceCandidate;
        // Letter spacing is added only after the fit test, so the gap behind a line's last glyph
        // cannot cause a break.
        pen += extent;
        uint32_t next = a + 1;

        if (pen >= w) {
            if (glyph == lineFeed || glyph == space || glyph == tab) {
                glyphs[a] = kBreakMarker;
                ++breaks;
                pen = 0.0f;
                bottom += lineAdvance;
                candidate = true;
                candidateIndex = a;
                sinceCandidate = 0;
            } else if (candidate) {
                // The marker may overwrite a space, but punctuation has to stay visible, so a slot
                // is opened in front of it and the list grows by one.
                if (punctuation) {
                    if (!insertMarker(candidateIndex, a))
                        return breaks;
                    next = candidateIndex + 2;
                } else {
                    glyphs[candidateIndex] = kBreakMarker;
                    // In "AB CD" overflowing at D, index 2 becomes the marker and layout resumes
                    // at C with the pen at 0.
                    next = candidateIndex + 1;
                }
                ++breaks;
                pen = 0.0f;
                bottom += lineAdvance;
                candidate = false;
                sinceCandidate = 0;
            } else if (a == 0) {
                if (!truncate)
                    return breaks;
                count = 0;
                glyphs[0] = kBreakMarker;
                truncated = true;
                return lessOne(breaks);
            } else {
                // With no candidate the word itself is split in front of the glyph that
                // overflowed.
                if (!insertMarker(a, a))
                    return breaks;
                ++breaks;
                candidate = false;
                bottom += lineAdvance;
                // The glyph moved to a + 1 opens the new line and is skipped with the pen already
                // behind it. Measured again, one wider than the box would overflow again and
                // insert markers until the list was full.
                next = a + 2;
                uint16_t const moved = glyphs[a + 1];
                pen = (monospace ? scale : GetGlyphWidth(moved) * scale) + letterSpacing;
                sinceCandidate = 1;
            }
        } else if (glyph == lineFeed) {
            // A line feed that fits counts as a break but keeps its own glyph.
            ++breaks;
            pen = 0.0f;
            bottom += lineAdvance;
            candidate = true;
            candidateIndex = a;
            punctuation = false;
            sinceCandidate = 0;
        } else if (glyph == tab || glyph == space) {
            if (glyph == tab)
                glyphs[a] = space;
            candidate = true;
            candidateIndex = a;
            punctuation = false;
            sinceCandidate = 0;
            pen += letterSpacing;
        } else if ((glyph == 0x2E || glyph == 0x2C || glyph == 0x21) && (!candidate || punctuation)) {
            candidate = true;
            candidateIndex = a;
            punctuation = true;
            sinceCandidate = 0;
            pen += letterSpacing;
        } else {
            pen += letterSpacing;
        }

        // The small excess absorbs rounding, so four lines of 0.25 still fill the box. At size 0.4
        // without line spacing the bottoms are 0.4, 0.8 and 1.2: the third line is cut and the
        // result is 1 break.
        if (truncate && bottom > 1.0001f) {
            uint32_t const cut = candidate ? candidateIndex : a - sinceCandidate + 1;
            glyphs[cut] = kBreakMarker;
            count = cut;
            truncated = true;
            return lessOne(breaks);
        }
        a = next;
    }
    return breaks;
}

} // namespace Tovarin::EngineCore
