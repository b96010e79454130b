// 2D text drawing: lays a text out in a box with the font's line breaking,
// aligns, shapes and clips its lines, and draws one quad per glyph, one pass
// per glyph page, then the text cursor.
#include "foundation/Quaternion.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Boxes this thin or flat are not laid out, because the layout divides by the box height. A top
// clip this small counts as no clip.
constexpr float kDevice2DTextEpsilon = 0.000001f;

// One line of the laid-out glyph list.
struct Device2DTextLine
{
    uint32_t iStart;      // list index of its first entry
    uint32_t iGlyphCount; // glyph entries before its end
    uint32_t iNumber;     // line number k, from the first line
    // False when the line was ended by an inserted break or by the end of the list. Justification
    // reads it to leave the last line of a paragraph unstretched.
    bool bLineFeedEnded;
};

} // namespace

// Shared ending of the text drawing: the early exits pass a default cursor position, the full path
// the one found while walking the glyphs. A hidden cursor counts as success. The corners arrive
// already transformed, so the rectangle itself gets no rotation.
bool GFXDevice::Draw2DTextCursor(bool shown, Vector2 const &low, Vector2 const &high, GFXColor color)
{
    if (!shown)
        return true;
    return Draw2DRectangle(low, high, 0.0f, false, color, 0, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                           1.0f, 1.0f, 1, 1, 4);
}

// Works in stages that depend on each other: reserve vertices, set state, turn the text into glyph
// indices, insert line breaks, collect the lines to draw, then walk those lines once per page. A
// null text is a success with nothing drawn, while a missing font, static texture, context or
// linked program returns false. Otherwise the result is that of the cursor drawing.
bool GFXDevice::Draw2DText(Vector2 const &min, Vector2 const &max, float rotation, char const *text,
                           bool utf8, bool rightToLeft, GFXFont *font, GFXColor color, uint8_t blend,
                           float textSize, uint8_t horizontalAlignment, uint8_t verticalAlignment,
                           bool monospace, float letterSpacing, float lineSpacing, uint16_t cursor,
                           GFXColor cursorColor, uint16_t firstVisibleGlyph, uint16_t endVisibleGlyphs,
                           uint16_t, uint16_t, float, float, float topClip, float bottomClip, bool mipmaps,
                           bool, GFXVertexBuffer *)
{
    using Ctx = GFXDeviceContext;
    if (text == nullptr)
        return true;
    if (font == nullptr)
        font = pDefaultFont;
    if (font == nullptr)
        return false;
    if (!font->IsDynamic() && font->StaticFontGetTexture() == nullptr)
        return false;
    Ctx *context = Ctx::GetCurrent();
    if (context == nullptr)
        return false;

    Setup2DColor(color);
    float const boxWidth = max.x - min.x, boxHeight = max.y - min.y;
    // The text size is a fraction of the box height, and the aspect factor turns a height into a
    // width. With a box height of 0.2, size 0.5 and line spacing 0.5, a line is 0.1 high and the
    // next one starts 0.15 lower.
    float const lineHeight = boxHeight * textSize;
    float const unit = lineHeight * f2DAspect;
    float const lineAdvance = lineHeight * (lineSpacing + 1.0f);
    // Glyph pages are square grids, 4 by 4 cells for numeric fonts and 16 by 16 for others, so a
    // cell spans 0.25 or 0.0625 of the texture.
    uint32_t const cellsPerRow = font->IsNumeric() ? 4 : 16;
    float const cell = 1.0f / float(cellsPerRow);
    // Four corners where quads are supported, otherwise six vertices for two triangles.
    uint32_t const perGlyph = oCaps.quads ? 4 : 6;

    bool cursorShown = cursor != GFXFont::kNoCursor;
    // Default cursor: one line high, at the left edge and centred vertically in the box. It stays
    // in use when no glyph or line places the cursor later.
    Vector2 cursorLow(min.x, min.y + (boxHeight - lineHeight) / 2.0f);
    Vector2 cursorHigh(min.x, max.y - (boxHeight - lineHeight) / 2.0f);

    uint32_t const length = uint32_t(std::strlen(text));
    GFXVertexBuffer const *const before = GetDynamicBuffer(kDynamicBuffer2DRendering);
    uint32_t const countBefore = before != nullptr ? before->GetVertexCount() : 0;
    // Reserves two glyphs for each byte of text, the same factor as the glyph list below, before
    // any page locks its vertices.
    if (!Check2DRenderingBuffer(length * perGlyph * 2))
        return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);
    // A grown buffer has a new system copy and device object: bind it again.
    GFXVertexBuffer *const after = GetDynamicBuffer(kDynamicBuffer2DRendering);
    if (after != before || after->GetVertexCount() != countBefore) {
        SetVertexSource(after);
        SetupVPU_Streams();
    }
    // An empty text has no lines to align, so the cursor takes over the alignment: 0 is the
    // centre, 2 the right edge, anything else the left edge.
    if (length == 0) {
        float const x =
            horizontalAlignment == 0 ? (min.x + max.x) / 2.0f : (horizontalAlignment == 2 ? max.x : min.x);
        cursorLow.x = cursorHigh.x = x;
        return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);
    }
    if (boxWidth <= kDevice2DTextEpsilon || boxHeight <= kDevice2DTextEpsilon)
        return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);

    // Set-up: positions below are relative to min.
    Setup2DModelMatrix(min, max, rotation);
    oModel.Translate(Vector3(min.x, min.y, 0.0f));
    // Kept as a copy because it serves twice: it turns the cursor ends into final positions, and
    // it is put back into the member before each page is submitted.
    Matrix44 const model = oModel;
    GFXTexture *staticTexture = font->StaticFontGetTexture();
    context->SetTextureStageState(0, Ctx::kStageWrapU, Ctx::kAddressClampToEdge);
    context->SetTextureStageState(0, Ctx::kStageWrapV, Ctx::kAddressClampToEdge);
    // The order of the tests matters: the static texture was checked for null only for fonts that
    // are not dynamic, so it may be read only after that test.
    bool const mipmapped = !font->IsDynamic() && staticTexture->GetMipCount() > 1 && mipmaps;
    context->SetTextureStageState(0, Ctx::kStageMinFilter,
                                  mipmapped ? Ctx::kMinLinearMipLinear : Ctx::kMinLinear);
    context->SetTextureStageState(0, Ctx::kStageMagFilter, Ctx::kMagLinear);
    context->SetState(Ctx::kStateBlending, 1);
    context->SetBlendMode(blend);
    if (!oCaps.fixedFunction) {
        // Dynamic fonts with one byte per texel need other fragment programs than the rest, and
        // each kind has a separate one for blend mode 1.
        bool const alphaOnly = font->IsDynamic() && font->DynamicFontGetTexelSize() == 1;
        uint64_t const fragment = alphaOnly ? (blend == 1 ? 100 : 99) : (blend == 1 ? 55 : 40);
        if (!SetupSpecialLinkedProgram(7, fragment))
            return false;
        context->SetVertexProgramConstant(64, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        context->SetVertexProgramConstant(65, 0, 1.0f, 1.0f, 1.0f, 1.0f);
    } else if (oCaps.textureEnvCombine) {
        Setup2DMultiplyStage(blend);
    }

    // Leaves room for entries inserted by the line breaking: 10 bytes of text give 21 entries. The
    // list is a member that grows here and is reused by later calls.
    uint32_t const capacity = length * 2 + 1;
    if (a2DGlyphList.GetCount() < capacity) {
        uint32_t const grow = capacity - a2DGlyphList.GetCount();
        if (!a2DGlyphList.Reserve(capacity) ||
            a2DGlyphList.AddEmpty(grow, false) == Array<uint16_t>::kInvalidIndex)
            return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);
    }
    // Taken after the growth, since growing may move the storage. The whole list is cleared
    // because it can still hold a longer text from an earlier call.
    uint16_t *glyphs = a2DGlyphList.GetData();
    std::memset(glyphs, 0, a2DGlyphList.GetCount() * sizeof(uint16_t));
    // A dynamic font gets its glyphs generated before the text is converted to indices and before
    // its pages are looked up.
    if (font->IsDynamic())
        font->DynamicFontGenerateGlyphs(text, length, utf8);
    uint32_t count = 0;
    if (!font->ConvertTextToGlyphList(glyphs, count, text, length, cursor, utf8) || count == 0)
        return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);

    // Layout.
    bool truncated = false;
    // The box width is passed in multiples of the box height, corrected for the aspect, so that it
    // compares with glyph widths scaled by the text size.
    uint32_t const breaks = font->ComputeGlyphListBreaks(
        glyphs, count, a2DGlyphList.GetCount(), monospace, letterSpacing, lineSpacing, textSize,
        (boxWidth / boxHeight) / f2DAspect, true, truncated, cursor, nullptr, nullptr);
    uint32_t const lines = breaks + 1;
    // Spacing counts between lines only: three lines of 0.1 with spacing 0.5 are 0.3 + 0.1 = 0.4
    // high.
    float textHeight = lineHeight * float(lines) + lineHeight * lineSpacing * float(breaks);
    uint32_t considered = lines;
    // A block higher than 2 units is cut to the lines that fit, but at least one, plus two spare
    // lines. Ten lines of 0.5 without spacing shrink to d = 4, so 6 are considered. The reduced
    // height also feeds the centring below.
    if (textHeight > 2.0f && breaks != 0 && breaks != 0xFFFFFFFFu) {
        uint32_t d = lines - 1;
        for (;;) {
            textHeight = lineHeight * float(d) + lineHeight * lineSpacing * float(d - 1);
            if (textHeight <= 2.0f || d < 2)
                break;
            --d;
        }
        considered = d + 2 < lines ? d + 2 : lines;
    }
    // Bottom of the first line, measured upwards from the box bottom. By default the text hangs
    // from the top; alignment 0 centres it. In a box of height 1 with lines of 0.2 and a text
    // height of 0.4, it moves from 0.8 to 0.5, and the block covers 0.3 to 0.7.
    float firstBottom = boxHeight - lineHeight;
    if (verticalAlignment == 0)
        firstBottom -= (boxHeight - textHeight) / 2.0f;

    uint16_t const lineFeed = font->GetGlyphIndexFromCharCode(10);
    uint16_t const carriageReturn = font->GetGlyphIndexFromCharCode(13);
    Array<Device2DTextLine> drawn;
    uint32_t drawnEntries = 0;
    uint32_t drawnGlyphs = 0;
    {
        uint32_t at = 0;
        uint32_t walked = 0;
        // A line ends at a break marker, a line feed or a zero entry; numeric fonts use glyph 0 as
        // a real glyph, so there it does not end the line. Allowing a start equal to the count
        // lets a final line feed open an empty last line, where the cursor can stand.
        for (uint32_t k = 0; walked < considered && at <= count; ++k) {
            uint32_t end = at;
            while (end < count && glyphs[end] != GFXFont::kBreakMarker && glyphs[end] != lineFeed &&
                   (glyphs[end] != 0 || font->IsNumeric()))
                ++end;
            Device2DTextLine line{at, end - at, k, end < count && glyphs[end] == lineFeed};
            float const bottom = firstBottom - lineAdvance * float(k);
            if (bottom + min.y > 1.0f) {
                // Raising the limit makes up for the skipped line, so lines above the screen do
                // not use up the share of those further down.
                ++considered; // above the top of the screen: skipped
            } else {
                drawn.Add(line);
                drawnGlyphs += line.iGlyphCount;
                // End of the list range handed to the page search, including the entry that
                // terminates the line.
                drawnEntries = end + 1 < count ? end + 1 : count;
            }
            ++walked;
            if (end >= count)
                break;
            at = end + 1;
        }
    }

    // Pages.
    Array<uint8_t> pageNumbers;
    Array<GFXTexture *> pageTextures;
    if (font->IsDynamic()) {
        uint32_t pageCount = 0;
        // Pages are gathered from the first drawn line on, so skipped lines at the top do not
        // cause extra passes. Both arrays run in parallel, one texture for each page number.
        uint32_t const from = drawn.IsEmpty() ? 0 : drawn[0].iStart;
        font->DynamicFontComputeGlyphListPages(glyphs + from, drawnEntries > from ? drawnEntries - from : 0,
                                               pageNumbers, pageCount);
        for (uint32_t i = 0; i < pageNumbers.GetCount(); ++i)
            pageTextures.Add(font->DynamicFontGetPageTexture(pageNumbers[i]));
    } else {
        pageNumbers.Add(0);
        pageTextures.Add(staticTexture);
    }
    // Drops trailing pages without a texture. The cursor is placed in the final pass, so that pass
    // must be one that is not skipped.
    uint32_t lastPage = pageNumbers.GetCount();
    while (lastPage > 0 && pageTextures[lastPage - 1] == nullptr)
        --lastPage;

    for (uint32_t pass = 0; pass < lastPage; ++pass) {
        GFXTexture *pageTexture = pageTextures[pass];
        if (pageTexture == nullptr)
            continue;
        bool const finalPass = pass + 1 == lastPage;
        uint8_t const currentPage = pageNumbers[pass];
        context->SetTexture(0, pageTexture->GetDeviceHandleArray(), pageTexture->GetShapeFlags() & 3);
        uint32_t first = 0;
        // Sized for every drawn glyph, not just those of this page. Without a buffer the walk
        // still runs, because it also finds the cursor.
        GFXVertexBuffer *buffer = Lock2DVertices(drawnGlyphs * perGlyph, true, first);
        uint32_t written = 0;
        // Counts glyphs across the drawn lines and restarts for each page. Adding the line number
        // accounts for the terminators: in "AB", line feed, "C", the C has 2 glyphs before it and
        // line number 1, which gives its list index 3.
        uint32_t running = 0;
        for (uint32_t n = 0; n < drawn.GetCount(); ++n) {
            Device2DTextLine const &line = drawn[n];
            float const lineBottom = firstBottom - lineAdvance * float(line.iNumber);
            uint32_t const s = line.iStart, q = line.iGlyphCount;
            uint32_t const lineListIndex = line.iNumber;
            bool const cursorOnLine = cursor != GFXFont::kNoCursor && cursor >= s && cursor <= s + q;
            // Shaped and reordered once: the later passes walk the same lines.
            if (q != 0 && pass == 0) {
                font->ConvertGlyphListToCursive(glyphs, s, q);
                if (rightToLeft)
                    font->ConvertGlyphListToRTL(glyphs, s, q);
            }
            float const width =
                q != 0 ? font->ComputeGlyphListWidth(glyphs, monospace, letterSpacing, s, q) : 0.0f;
            // A line without width has nothing to draw, but it can hold the cursor, which then
            // goes to the left edge. Its entries are still counted to keep later indices in step.
            if (width <= 0.0f) {
                if (finalPass && cursorOnLine) {
                    Vector3 const a = model.TransformVector34(Vector3(0.0f, lineBottom, 0.0f));
                    Vector3 const b = model.TransformVector34(Vector3(0.0f, lineBottom + lineHeight, 0.0f));
                    cursorLow = Vector2(a.x, a.y);
                    cursorHigh = Vector2(b.x, b.y);
                }
                running += q;
                continue;
            }
            float lineUnit = unit;
            float startX = 0.0f;
            switch (horizontalAlignment) {
            case 0:
                startX = (boxWidth - width * unit) / 2.0f;
                break;
            case 2:
                startX = boxWidth - width * unit;
                break;
            case 3:
                // Justified: the horizontal unit is changed until the line fills the box, so a
                // width of 8 in a box of 1.0 gives 0.125. Glyphs widen along with the gaps. The
                // last line and lines ended by a line feed keep the normal unit, unless the text
                // was truncated.
                if (truncated || (n + 1 < drawn.GetCount() && !line.bLineFeedEnded))
                    lineUnit = boxWidth / width;
                break;
            default:
                break;
            }
            // Clip edges in line units, where 0 is the bottom of the line and 1 its top. With box
            // height 1, top clip 0.1, line bottom 0.8 and line height 0.2, the result is (0.9 -
            // 0.8) / 0.2 = 0.5, which cuts off the upper half.
            float const clipTop = topClip > kDevice2DTextEpsilon
                                      ? (boxHeight * (1.0f - topClip) - lineBottom) / lineHeight
                                      : 1.0f;
            float const clipBottom = (boxHeight * bottomClip - lineBottom) / lineHeight;
            // Right to left: the cursor is mirrored inside its line.
            uint32_t lineCursor = cursor;
            // With s = 4 and q = 5, cursor 4 becomes 9, the far end of the line, and cursor 6
            // becomes 7. On other lines the value is one that no list index matches.
            if (rightToLeft && cursor != GFXFont::kNoCursor)
                lineCursor = cursorOnLine ? 2 * s + q - cursor : 0xFFFFFFFFu;

            float pen = 0.0f;
            // Called before and after each glyph: the second call is what catches a cursor
            // standing behind the last glyph of a line.
            auto const placeCursor = [&](uint32_t listIndex) {
                if (!finalPass || lineCursor != listIndex)
                    return;
                Vector3 const a = model.TransformVector34(Vector3(pen * lineUnit + startX, lineBottom, 0.0f));
                Vector3 const b =
                    model.TransformVector34(Vector3(pen * lineUnit + startX, lineBottom + lineHeight, 0.0f));
                cursorLow = Vector2(a.x, a.y);
                cursorHigh = Vector2(b.x, b.y);
            };
            for (uint32_t j = s; j < s + q; ++j) {
                uint16_t const g = glyphs[j];
                if (finalPass && g == carriageReturn && !font->IsNumeric())
                    continue;
                float const scale = font->GetGlyphScale();
                float const glyphWidth = font->GetGlyphWidth(g) * scale;
                float const xOffset = font->GetGlyphXOffset(g) * scale;
                float const yOffset = font->GetGlyphYOffset(g) * scale;
                // A scaled glyph is smaller than its line, so half of the height left over goes
                // below it.
                float const centring = (1.0f - scale) / 2.0f;
                float const height = font->GetGlyphHeight(g);
                // The clip edges are moved into the glyph's own range from 0 to its height. A
                // glyph wholly outside ends with bottom equal to top, a flat quad instead of an
                // inverted one.
                float const top = std::fmin(clipTop - font->GetGlyphYOffset(g), height);
                float bottom = std::fmax(clipBottom - font->GetGlyphYOffset(g), 0.0f);
                if (bottom > top)
                    bottom = top;
                placeCursor(running + lineListIndex);
                if (buffer != nullptr && written + perGlyph <= drawnGlyphs * perGlyph) {
                    // The high byte of a glyph index is its page, the low byte its cell. The
                    // visible range includes its first glyph and excludes its end. Glyphs that
                    // fail the test still write vertices, all zero, so they collapse to a point
                    // and show nothing.
                    bool const visible =
                        (g >> 8) == currentPage && running >= firstVisibleGlyph && running < endVisibleGlyphs;
                    float l = 0, r = 0, b = 0, t = 0, u0 = 0, u1 = 0, vb = 0, vt = 0;
                    if (visible) {
                        // Rows count down from the top of the texture, where v is 1. Glyph 0x0123
                        // is cell 35 of page 1, column 3 and row 2, so u starts at 0.1875 and v
                        // runs from 0.8125 to 0.875.
                        uint32_t const slot = g & 0xFF;
                        float const column = float(slot % cellsPerRow), row = float(slot / cellsPerRow);
                        u0 = column * cell;
                        u1 = u0 + cell * font->GetGlyphWidth(g);
                        vb = 1.0f - cell * row - cell;
                        vt = vb + cell;
                        // Texture coordinates are trimmed by the same fractions as the quad, so
                        // clipping cuts the glyph off and does not squash it.
                        if (top < 1.0f)
                            vt -= cell * (1.0f - top);
                        if (bottom > 0.0f)
                            vb += cell * bottom;
                        l = (xOffset + pen) * lineUnit + startX;
                        r = startX + lineUnit * (pen + glyphWidth + xOffset);
                        b = (yOffset + centring + bottom * scale) * lineHeight + lineBottom;
                        t = (yOffset + centring + scale * top) * lineHeight + lineBottom;
                        // Each quad grows by 0.01 on every side with unchanged texture
                        // coordinates, which makes neighbouring glyphs overlap slightly.
                        if (rightToLeft) {
                            l -= 0.01f;
                            b -= 0.01f;
                            r += 0.01f;
                            t += 0.01f;
                        }
                    }
                    // The first four corners go round the quad; all six form two triangles with
                    // the same winding.
                    float const corners[6][4] = {{l, b, u0, vb}, {l, t, u0, vt}, {r, t, u1, vt},
                                                 {r, b, u1, vb}, {l, b, u0, vb}, {r, t, u1, vt}};
                    for (uint32_t c = 0; c < perGlyph; ++c) {
                        buffer->SetPosition(written, corners[c][0], corners[c][1], 0.0f);
                        buffer->SetTexCoord(written++, 0, corners[c][2], corners[c][3]);
                    }
                }
                // The pen counts in line units and is scaled only when used. Monospaced text
                // advances by the font scale whatever the glyph's width.
                pen += xOffset + (monospace ? scale : glyphWidth) + letterSpacing;
                ++running;
                placeCursor(running + lineListIndex);
            }
        }
        if (buffer != nullptr) {
            buffer->Unlock();
            if (written != 0) {
                // Moves the shared write position past these vertices, so that the next lock does
                // not hand them out again.
                i2DWritePosition = first + written;
                oModel = model;
                Submit2D(oCaps.quads ? kPrimitiveQuadList : kPrimitiveTriangleList, first, written);
            }
        }
    }
    // Right to left, the cursor is hidden when it lies on none of the drawn lines. Left to right,
    // it stays shown at the last position set.
    if (rightToLeft && cursor != GFXFont::kNoCursor) {
        bool onAnyLine = false;
        for (uint32_t n = 0; n < drawn.GetCount(); ++n)
            onAnyLine =
                onAnyLine || (cursor >= drawn[n].iStart && cursor <= drawn[n].iStart + drawn[n].iGlyphCount);
        cursorShown = onAnyLine;
    }
    return Draw2DTextCursor(cursorShown, cursorLow, cursorHigh, cursorColor);
}

} // namespace Tovarin::EngineCore
