// Dynamic fonts: the font face, glyph pages with their texel cache, glyph
// rasterisation and the system font search.
#include "files/File.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/SystemUtils.h"
#include "foundation/Unicode.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXFont.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Game.h"
#include "kernel/Kernel.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kGlyphPagesOptionMaxDynamicFontSize = 50;
// Pages 0..254 hold glyphs; page 255 is the control-character page.
constexpr uint32_t kGlyphPagesMaxPageCount = 255;

// Splits comma-separated names, trimming blanks, tabs and line ends from
// each; an empty piece after the last comma is dropped.
void GlyphPagesSplitNames(String const &names, Array<String> &out)
{
    char const *text = names.GetBuffer();
    uint32_t const length = names.GetLength();
    auto const blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    uint32_t start = 0;
    while (start < length) {
        uint32_t end = start;
        while (end < length && text[end] != ',')
            ++end;
        uint32_t a = start, b = end;
        while (a < b && blank(text[a]))
            ++a;
        while (b > a && blank(text[b - 1]))
            --b;
        // The piece after the last comma only counts when it holds a name.
        if (end < length || a < b)
            out.Add(names.Mid(a, b - a));
        start = end + 1;
    }
}

} // namespace

// The loop stops at the largest power of two below the size. For 100 that is 64, with 128 above;
// 100 is 36 from the one and 28 from the other, so the result is 128. For 48 both distances are 16
// and 32 wins.
uint16_t GFXFont::ComputeNearestPowerOfTwo(uint16_t size)
{
    if (size == 0)
        return 2;
    if ((size & (size - 1)) == 0)
        return size;
    uint32_t below = 1;
    while (below * 2 < size)
        below *= 2;
    uint32_t const above = below * 2;
    return uint16_t(size - below <= above - size ? below : above);
}

// ---------------------------------------------------------------------------
// Settings

bool GFXFont::DynamicFontImportData(String const &path)
{
    if (!DynamicFontReadFile(path))
        return false;
    DynamicFontPageDestroyAll();
    return DynamicFontFaceOpen();
}

// The flag is stored for every font type, but only a dynamic font has a face and pages to rebuild.
// The rebuild runs even when the flag does not change.
void GFXFont::DynamicFontSetUseSystemFont(bool use)
{
    iFlags = use ? (iFlags | kFlagUseSystemFont) : (iFlags & ~kFlagUseSystemFont);
    if (IsDynamic())
        DynamicFontRebuild();
}

void GFXFont::DynamicFontSetSystemFontNames(String const &names)
{
    if (names == sSystemFontNames)
        return;
    sSystemFontNames = names;
    if (IsDynamic() && DynamicFontGetUseSystemFont())
        DynamicFontRebuild();
}

// The size is rounded before it is compared, so asking for 500 when 512 is set changes nothing. A
// real change alters the cell size of every glyph, which is why all pages are dropped.
void GFXFont::DynamicFontSetPreferredTextureSize(uint16_t size)
{
    size = ComputeNearestPowerOfTwo(size);
    if (size == iPreferredTextureSize)
        return;
    iPreferredTextureSize = size;
    if (IsDynamic())
        DynamicFontRebuild();
}

// The face has to be closed first, because DynamicFontFaceOpen_FreeType keeps a face that is
// already open. The result of the system font reload is not needed: when system fonts are off or
// none can be loaded, the font data already held stays in place and is opened again.
void GFXFont::DynamicFontRebuild()
{
    DynamicFontPageDestroyAll();
    DynamicFontFaceClose();
    DynamicFontReloadSystemFontData();
    DynamicFontFaceOpen();
}

// Starts from the preferred size and only ever lowers it, first to the device's limit and then to
// the game option rounded to a power of two. A limit of 0 from either means no limit. With 512
// preferred and an option of 300, the option rounds to 256 and 256 is used.
void GFXFont::DynamicFontComputeActualTextureSize()
{
    uint32_t size = iPreferredTextureSize;
    Kernel *kernel = Kernel::GetInstance();
    GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    if (device != nullptr && device->GetCaps().maxTextureSize != 0 && device->GetCaps().maxTextureSize < size)
        size = device->GetCaps().maxTextureSize;
    Game *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    uint32_t const option = game != nullptr ? game->GetOption(kGlyphPagesOptionMaxDynamicFontSize) : 0;
    if (option != 0) {
        uint32_t const limit = ComputeNearestPowerOfTwo(uint16_t(option > 0xFFFF ? 0xFFFF : option));
        if (limit < size)
            size = limit;
    }
    iActualTextureSize = uint16_t(size);
}

// ---------------------------------------------------------------------------
// Face

bool GFXFont::DynamicFontFaceOpen()
{
    // The map is emptied even when the face is already open, since its entries are glyph indices
    // into pages. Callers here destroy the pages beforehand, so map, pages and next glyph index
    // start afresh together.
    oCharMap.RemoveAll();
    DynamicFontComputeActualTextureSize();
    return DynamicFontFaceOpen_FreeType();
}

bool GFXFont::DynamicFontFaceOpen_FreeType()
{
    if (pFace != nullptr)
        return true;
    if (oFontData.IsEmpty())
        return false;
    // FreeType does not copy the bytes given to FT_New_Memory_Face, so oFontData must stay
    // unchanged for as long as pFace is open.
    FT_Library library = GetRasteriserLibrary();
    if (library == nullptr)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, oFontData.GetData(), FT_Long(oFontData.GetDataSize()), 0, &face) != 0) {
        pFace = nullptr;
        return false;
    }
    pFace = face;
    return true;
}

void GFXFont::DynamicFontFaceClose()
{
    if (pFace == nullptr)
        return;
    FT_Done_Face(pFace);
    pFace = nullptr;
}

// The bytes go into a local buffer first, so a missing, empty or unreadable file leaves both the
// font data and the open face untouched.
bool GFXFont::DynamicFontReadFile(String const &path)
{
    File file;
    if (!file.OpenForLoad(path.GetBuffer(), true, "", false))
        return false;
    uint32_t const length = file.GetLength();
    Buffer data;
    bool const read = length != 0 && data.Reserve(length) && data.SetDataSize(length) &&
                      !file.ReadBuffer(data.GetData(), 1, length).HasError();
    file.Close();
    if (!read)
        return false;
    // The face reads from the font data: it cannot outlive the old bytes.
    DynamicFontFaceClose();
    oFontData = data;
    return true;
}

bool GFXFont::DynamicFontReloadSystemFontData()
{
    if (!DynamicFontGetUseSystemFont())
        return false;
    Array<String> candidates;
    GlyphPagesSplitNames(sSystemFontNames, candidates);
    // The fallback comes last, so it is tried only when no listed name could be found and read.
    // With an empty name list it is the only candidate.
    candidates.Add(String("Arial"));
    for (uint32_t i = 0; i < candidates.GetCount(); ++i) {
        Log::MessageF(LogCategory::kLoadSave, "Searching for system font: '%s'", candidates[i].GetBuffer());
        String path;
        if (!SystemUtils::GetSystemFontFilePath(path, candidates[i]))
            continue;
        Log::MessageF(LogCategory::kLoadSave, "Trying to load system font: '%s'", path.GetBuffer());
        if (DynamicFontReadFile(path)) {
            Log::MessageF(LogCategory::kLoadSave, "Loaded system font: '%s'", path.GetBuffer());
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Glyphs

bool GFXFont::DynamicFontGenerateGlyphs(char const *text, uint32_t length, bool utf8)
{
    if (!IsDynamic())
        return false;
    // The first page starts with the space character, which takes glyph index 1 because index 0
    // stands for no glyph.
    if (aGlyphPages.IsEmpty())
        DynamicFontGenerateGlyph(0x20);
    auto const *bytes = reinterpret_cast<unsigned char const *>(text);
    uint32_t p = 0;
    while (text != nullptr && p < length) {
        unsigned int c = bytes[p];
        uint32_t used = 1;
        if (utf8)
            used = Unicode::UTF8toUCS4(bytes + p, &c);
        // A decoder result of 0 bytes would leave the position unchanged and loop forever, so the
        // rest of the text is given up.
        if (used == 0)
            break;
        if (GetGlyphIndexFromCharCode(c) == 0)
            DynamicFontGenerateGlyph(c);
        p += used;
    }
    return true;
}

// Gives the character the next free slot. iNextGlyph holds the page in its high byte and the slot
// in its low byte: 0x0112 is page 1, slot 18. It advances only after success, so a character that
// fails leaves its slot to the next one.
bool GFXFont::DynamicFontGenerateGlyph(uint32_t c)
{
    uint32_t const page = iNextGlyph >> 8;
    uint32_t const slot = iNextGlyph & 0xFF;
    // Every page that can hold glyphs is full: the character stays unmapped.
    if (page >= kGlyphPagesMaxPageCount)
        return false;
    if (page >= aGlyphPages.GetCount() && !DynamicFontPageCreate())
        return false;
    if (!DynamicFontGenerateGlyph_FreeType(c, uint8_t(page), uint8_t(slot)))
        return false;
    oCharMap.Add(c, iNextGlyph);
    // All pages share one texel cache, and DynamicFontPageCreate clears it for the next page. The
    // full page must therefore reach its texture now, or its latest glyphs would be lost.
    if (slot == 255) {
        DynamicFontPageUploadTexelCache(uint8_t(page));
        DynamicFontPageUploadShadowTexelCache(uint8_t(page));
        iNextGlyph = uint16_t((page + 1) << 8);
    } else {
        ++iNextGlyph;
    }
    return true;
}

bool GFXFont::DynamicFontGenerateGlyph_FreeType(uint32_t c, uint8_t page, uint8_t slot)
{
    if (pFace == nullptr)
        return false;
    if (FT_Load_Char(pFace, c, FT_LOAD_TARGET_LIGHT) != 0)
        return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(pFace->glyph, &glyph) != 0)
        return false;
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
    // The texture is a grid of 16 x 16 cells, so 512 texels give cells of 32. FreeType takes sizes
    // in 1/64 of a point, and at 72 dpi a point is one pixel: 32 becomes 2048, with 64 as the
    // lowest value passed.
    int const cell = iActualTextureSize / 16;
    FT_F26Dot6 const charSize = cell * 64 < 64 ? 64 : cell * 64;
    FT_Set_Char_Size(pFace, charSize, charSize, 72, 72);
    // On success the last argument makes FreeType free the outline glyph and point `glyph` at the
    // bitmap glyph; on failure `glyph` is still the outline. Either way exactly one glyph is left
    // to release on each path below.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    auto *bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    FT_Bitmap const &bitmap = bitmapGlyph->bitmap;
    GlyphPage &target = aGlyphPages[page];
    // A glyph without a raster is accepted only for the space, the no-break space and the
    // ideographic space, which get about half a cell of width (127 of 255). Any other character is
    // refused and stays unmapped. No texel changes here, so the cache is not marked dirty.
    if (bitmap.buffer == nullptr) {
        FT_Done_Glyph(glyph);
        if (c != 0x20 && c != 0xA0 && c != 0x3000)
            return false;
        target.aWidths[slot] = 127;
        target.aHeights[slot] = 0;
        target.aXOffsets[slot] = 0;
        target.aYOffsets[slot] = 0;
        return true;
    }

    int const size = iActualTextureSize;
    int const column = slot % 16;
    int const row = slot / 16;
    int const left = bitmapGlyph->left;
    int const leftPad = left > 0 ? left : 0;
    int const rows = int(bitmap.rows);
    int const lastRow = (cell - 1 < rows - 1 ? cell - 1 : rows - 1);
    int inkRows = 0;
    // The raster stays inside its cell: columns past the cell's right edge
    // are cut (a wide glyph would otherwise write into the next cell or past
    // the texel cache).
    int const firstX = column * cell + leftPad;
    int const cellEnd = (column + 1) * cell;
    // Finds the last raster row that has ink, counted from the top, so empty rows at the bottom do
    // not add to the glyph's height. Rows beyond the cell's height are left out.
    for (int r = 0; r <= lastRow; ++r)
        for (unsigned x = 0; x < bitmap.width; ++x)
            if (bitmap.buffer[r * bitmap.pitch + int(x)] != 0)
                inkRows = r + 1;
    // The cache is stored bottom row first, so grid row 0 lies at its end and the raster is copied
    // from its lowest row upwards. With cells of 32, slot 18 is column 2, row 1: it starts at
    // texture row 14 * 32 = 448 and column 64. If the cache is too small, only the metrics are
    // stored.
    if (int(aTexelCache.GetCount()) >= size * size * iTexelSize) {
        int textureRow = (15 - row) * cell;
        for (int r = lastRow; r >= 0; --r, ++textureRow) {
            unsigned char const *source = bitmap.buffer + r * bitmap.pitch;
            for (unsigned x = 0; x < bitmap.width && firstX + int(x) < cellEnd; ++x) {
                uint8_t *texel = aTexelCache.GetData() + (textureRow * size + firstX + int(x)) * iTexelSize;
                // The raster holds one coverage byte per pixel. Repeating it over the whole texel
                // lets the same code fill texels of 1, 2 or 4 bytes.
                std::memset(texel, source[x], iTexelSize);
            }
        }
    }

    auto const limited = [](float v) { return v > 255.0f ? 255.0f : v; };
    float const cellSize = float(cell);
    // A positive left bearing is already part of the raster's place in the cell, so it counts as
    // width; a negative one goes into the x offset instead. In a cell of 32, a 14 pixel raster
    // with a bearing of 2 gives 16 / 32 * 255 = 127.5, stored as 127. The cap matters for glyphs
    // wider than the cell, whose value would not fit in a byte.
    target.aWidths[slot] = uint8_t(limited(float(int(bitmap.width) + leftPad) / cellSize * 255.0f));
    target.aHeights[slot] = uint8_t(limited(float(inkRows) / cellSize * 255.0f));
    target.aXOffsets[slot] = int8_t(float(left < 0 ? left : 0) / cellSize * 127.0f);
    float const faceBottom = float(pFace->bbox.yMin);
    float const faceTop = float(pFace->bbox.yMax);
    // The face's depth below the baseline as a share of its full height, in 1/127. With yMin -500
    // and yMax 1500 it is 500 / 2000 * 127 = 31.75. A face whose two bounds are equal gets 0,
    // which avoids a division by zero.
    float const baseline = faceTop != faceBottom ? -faceBottom / (faceTop - faceBottom) * 127.0f : 0.0f;
    target.aYOffsets[slot] = int8_t(float(box.yMin) / cellSize * 127.0f + baseline);
    // The upload waits until the page is full or its texture is asked for, so a run of new glyphs
    // costs one upload.
    iTexelCacheDirty = 1;
    FT_Done_Glyph(glyph);
    return true;
}

// ---------------------------------------------------------------------------
// Pages

bool GFXFont::DynamicFontPageCreate()
{
    if (!IsDynamic())
        return false;
    uint32_t const size = iActualTextureSize;
    uint32_t const bytes = size * size * iTexelSize;
    // The cache is reallocated only when the texture size or texel size has changed; 512 x 512
    // texels of 4 bytes take 1048576 bytes.
    if (aTexelCache.GetCount() != bytes) {
        aTexelCache.RemoveAll();
        if (!aTexelCache.Reserve(bytes) ||
            aTexelCache.AddEmpty(bytes, false) == Array<uint8_t>::kInvalidIndex)
            return false;
    }
    std::memset(aTexelCache.GetData(), 0, bytes);
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    auto *texture = factory != nullptr
                        ? static_cast<GFXTexture *>(factory->CreateTemporaryResource(kTypeTexture))
                        : nullptr;
    if (texture == nullptr)
        return false;
    GlyphPage page;
    std::memset(page.aWidths, 255, sizeof(page.aWidths));
    std::memset(page.aHeights, 255, sizeof(page.aHeights));
    std::memset(page.aXOffsets, 0, sizeof(page.aXOffsets));
    std::memset(page.aYOffsets, 0, sizeof(page.aYOffsets));
    uint32_t const index = aGlyphPages.Add(page);
    if (index == Array<GlyphPage>::kInvalidIndex) {
        texture->Release();
        return false;
    }
    bool made = false;
    uint16_t const side = uint16_t(size);
    switch (iTexelSize) {
    case 1:
        made = texture->CreateAlpha8(side, side, 1, GFXTexture::kUsageStatic, 0, GFXColor(),
                                     aTexelCache.GetData(), GFXTexture::kFormatA8, 1);
        break;
    case 2:
        made = texture->CreateLuminanceAlpha16(side, side, 1, GFXTexture::kUsageStatic, 0, GFXColor(),
                                               aTexelCache.GetData(), GFXTexture::kFormatL8A8, 1);
        break;
    case 4:
        made = texture->CreateColor32(side, side, 1, GFXTexture::kUsageStatic, 0, GFXColor(),
                                      aTexelCache.GetData(), GFXTexture::kFormatRGBA8, 1);
        break;
    default:
        break;
    }
    if (!made) {
        // The page was added before its texture was made, so it is taken off again; otherwise the
        // page count would include a page that has no texture.
        texture->Release();
        aGlyphPages.RemoveLast();
        return false;
    }
    Log::MessageF(LogCategory::kLoadSave, "Created dynamic font page %d (%dx%dx%d)", int(index), int(size),
                  int(size), int(iTexelSize));
    aGlyphPages[index].pTexture = texture;
    return true;
}

// Removing a page shifts the later ones down and so breaks their glyph indices. The call from
// DynamicFontPageDestroyAll avoids this by going from the last page to the first.
void GFXFont::DynamicFontPageDestroy(uint8_t page)
{
    if (page >= aGlyphPages.GetCount())
        return;
    GlyphPage &gone = aGlyphPages[page];
    if (gone.pTexture != nullptr)
        gone.pTexture->Release();
    if (gone.pShadowTexture != nullptr)
        gone.pShadowTexture->Release();
    aGlyphPages.RemoveAt(page, 1);
}

// The character map is not touched here and still points into the destroyed pages until
// DynamicFontFaceOpen empties it, so callers must follow with that call.
void GFXFont::DynamicFontPageDestroyAll()
{
    while (!aGlyphPages.IsEmpty())
        DynamicFontPageDestroy(uint8_t(aGlyphPages.GetCount() - 1));
    aGlyphPages.RemoveAll(true);
    iNextGlyph = 1;
}

void GFXFont::DynamicFontPageUploadTexelCache(uint8_t page)
{
    // The cache holds the newest page only, so the caller must pass that page; the test here
    // checks only that the page exists.
    if (!iTexelCacheDirty || page >= aGlyphPages.GetCount() || aTexelCache.IsEmpty())
        return;
    if (aGlyphPages[page].pTexture != nullptr)
        aGlyphPages[page].pTexture->UpdateData(aTexelCache.GetData(), 0, 0, 0, 0, 0, 0, 1);
    iTexelCacheDirty = 0;
}

void GFXFont::DynamicFontPageUploadShadowTexelCache(uint8_t page)
{
    if (!iShadowTexelCacheDirty || page >= aGlyphPages.GetCount() || aShadowTexelCache.IsEmpty())
        return;
    if (aGlyphPages[page].pShadowTexture != nullptr)
        aGlyphPages[page].pShadowTexture->UpdateData(aShadowTexelCache.GetData(), 0, 0, 0, 0, 0, 0, 1);
    iShadowTexelCacheDirty = 0;
}

// Adds to what the caller passes in: pageCount is not reset, and pages already in the list are not
// counted again. Starting from an empty list and 0, the glyphs 0x0041, 0x0102, 0xFF0A and 0x0005
// give pages 0 and 1 and a count of 2. Break markers (0xFFFF) are skipped along with the control
// characters, as their high byte is 255 too.
bool GFXFont::DynamicFontComputeGlyphListPages(uint16_t const *glyphs, uint32_t count, Array<uint8_t> &pages,
                                               uint32_t &pageCount) const
{
    if (!IsDynamic())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t const page = uint8_t(glyphs[i] >> 8);
        if (page == kControlPage || pages.Contains(page))
            continue;
        pages.Add(page);
        ++pageCount;
    }
    return true;
}

GFXTexture *GFXFont::DynamicFontGetPageTexture(uint8_t page)
{
    if (page >= aGlyphPages.GetCount())
        return nullptr;
    // Only the newest page can have texels waiting, since older ones were uploaded when they
    // filled up. Uploading the cache to an older page would overwrite its glyphs with those of the
    // newest.
    if (iTexelCacheDirty && page + 1u == aGlyphPages.GetCount())
        DynamicFontPageUploadTexelCache(page);
    return aGlyphPages[page].pTexture;
}

GFXTexture *GFXFont::DynamicFontGetPageShadowTexture(uint8_t page)
{
    if (page >= aGlyphPages.GetCount())
        return nullptr;
    if (iShadowTexelCacheDirty && page + 1u == aGlyphPages.GetCount())
        DynamicFontPageUploadShadowTexelCache(page);
    return aGlyphPages[page].pShadowTexture;
}

} // namespace Tovarin::EngineCore
