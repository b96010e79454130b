#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/Buffer.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"

#include <cstdint>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace Tovarin::EngineCore {

class GFXTexture;
class Vector2;

// The font resource: a static font (a texture of 16 x 16 glyphs with one
// width byte each and a code page), a numeric static font (16 glyphs for
// digits and a few signs), or a dynamic font whose glyphs are rasterised
// from a font file on demand into glyph pages of 256 glyphs.
//
// A glyph index names one glyph: the glyph position for static fonts, page
// × 256 + slot for dynamic fonts (page 255 holds the control characters
// 0..13, which have no glyph). Glyph index 0 means no glyph.
class GFXFont : public ResourceKind<GFXFont, Resource::kTypeFont>
{
public:
    static constexpr char const *kClassName = "GFXFont";
    static constexpr unsigned char kVersion = 4;

    // Flags bit 0: a dynamic font takes its font file from the system fonts.
    static constexpr uint32_t kFlagUseSystemFont = 0x1;
    static constexpr uint8_t kControlPage = 0xFF;
    // Written by line breaking to end a line.
    static constexpr uint16_t kBreakMarker = 0xFFFF;
    static constexpr uint16_t kNoCursor = 0xFFFF;

    enum FontType : uint8_t
    {
        kFontTypeNone = 0,
        kFontTypeTexture = 1, // static font, 256 glyphs
        kFontTypeNumeric = 2, // static font, 16 glyphs
        kFontTypeDynamic = 3
    };

    enum CodePage : uint8_t
    {
        kCodePageWindows1252 = 0,
        kCodePageISO8859_2 = 2,
        kCodePageISO8859_5 = 5,
        kCodePageArabic = 6,
        kCodePageISO8859_7 = 7,
        kCodePageISO8859_9 = 9,
        kCodePageISO8859_15 = 15,
        kCodePageNone = 255
    };

    // One page of 256 glyphs of a dynamic font. Widths and heights are in
    // 1/255 of a cell, offsets in 1/127 of a cell.
    struct GlyphPage
    {
        GFXTexture *pTexture = nullptr;
        GFXTexture *pShadowTexture = nullptr;
        uint8_t aWidths[256];
        uint8_t aHeights[256];
        int8_t aXOffsets[256];
        int8_t aYOffsets[256];
    };

    GFXFont();
    ~GFXFont() override;

    // Makes a font of the type given (the type byte only).
    static bool Create(FontType type, GFXFont **out);
    static bool Init() { return true; }

    // The font rasteriser library is one per process, shared by every font,
    // made on the first face open; null when it cannot be started.
    static FT_LibraryRec_ *GetRasteriserLibrary();
    static bool HasRasteriserLibrary();
    // Releases the rasteriser library when it was made (engine shutdown).
    static void Shutdown();

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;
    // Reads the body of a font file whose header has not been read yet.
    bool LoadFromFile(File &file);

    // Kind and glyph queries (every kind).
    FontType GetFontType() const { return FontType(iFontType); }
    void SetFontType(FontType type);
    bool IsNumeric() const { return iFontType == kFontTypeNumeric; }
    bool IsDynamic() const { return iFontType == kFontTypeDynamic; }
    uint32_t GetFlags() const { return iFlags; }
    uint16_t GetGlyphIndexFromCharCode(uint32_t c) const;
    float GetGlyphWidth(uint16_t glyph) const;
    float GetGlyphHeight(uint16_t glyph) const;
    float GetGlyphXOffset(uint16_t glyph) const;
    float GetGlyphYOffset(uint16_t glyph) const;
    float GetGlyphScale() const { return fGlyphScale; }
    void SetGlyphScale(float scale) { fGlyphScale = scale; }

    // Static fonts.
    GFXTexture *StaticFontGetTexture() const { return pStaticTexture; }
    void StaticFontSetTexture(GFXTexture *texture);
    GFXTexture *StaticFontGetShadowTexture() const { return pStaticShadowTexture; }
    CodePage StaticFontGetCodePage() const { return CodePage(iCodePage); }
    void StaticFontSetCodePage(CodePage codePage);
    uint32_t StaticFontGetGlyphCount() const;
    void StaticFontSetGlyphWidth(uint8_t position, float width);
    uint32_t StaticFontGetCharCodeFromGlyphIndex(uint8_t position) const;

    // Dynamic fonts.
    bool DynamicFontImportData(String const &path);
    void DynamicFontSetUseSystemFont(bool use);
    bool DynamicFontGetUseSystemFont() const { return (iFlags & kFlagUseSystemFont) != 0; }
    void DynamicFontSetSystemFontNames(String const &names);
    String const &DynamicFontGetSystemFontNames() const { return sSystemFontNames; }
    void DynamicFontSetPreferredTextureSize(uint16_t size);
    uint16_t DynamicFontGetPreferredTextureSize() const { return iPreferredTextureSize; }
    uint16_t DynamicFontGetActualTextureSize() const { return iActualTextureSize; }
    uint8_t DynamicFontGetTexelSize() const { return iTexelSize; }
    uint8_t DynamicFontGetPageCount() const { return uint8_t(aGlyphPages.GetCount()); }
    bool DynamicFontHasFace() const { return pFace != nullptr; }
    Buffer const &DynamicFontGetData() const { return oFontData; }
    bool DynamicFontGenerateGlyphs(char const *text, uint32_t length, bool utf8);
    bool DynamicFontComputeGlyphListPages(uint16_t const *glyphs, uint32_t count, Array<uint8_t> &pages,
                                          uint32_t &pageCount) const;
    GFXTexture *DynamicFontGetPageTexture(uint8_t page);
    GFXTexture *DynamicFontGetPageShadowTexture(uint8_t page);
    // The system-memory texels of the newest page, bottom row first.
    Array<uint8_t> const &DynamicFontGetTexelCache() const { return aTexelCache; }
    uint16_t DynamicFontGetNextGlyph() const { return iNextGlyph; }
    // Power of two nearest to a size; ties go to the lower one, 0 gives 2.
    static uint16_t ComputeNearestPowerOfTwo(uint16_t size);

    // Text to glyphs. The caller's list has room for the length + 1 entries
    // of a conversion; `capacity` bounds what line breaking may insert.
    bool ConvertTextToGlyphList(uint16_t *glyphs, uint32_t &count, char const *text, uint32_t length,
                                uint16_t &cursor, bool utf8) const;
    bool ConvertGlyphListToRTL(uint16_t *glyphs, uint32_t start, uint32_t count) const;
    bool ConvertGlyphListToCursive(uint16_t *glyphs, uint32_t start, uint32_t count) const;
    float ComputeGlyphListWidth(uint16_t const *glyphs, bool monospace, float letterSpacing, uint32_t start,
                                uint32_t count) const;
    uint32_t ComputeGlyphListBreaks(uint16_t *glyphs, uint32_t &count, uint32_t capacity, bool monospace,
                                    float letterSpacing, float lineSpacing, float textSize, float boxWidth,
                                    bool truncate, bool &truncated, uint16_t &cursor, Vector2 *positions,
                                    float *widths);

private:
    void ReleaseStaticTextures();
    void StaticFontReloadCharMap();

    bool DynamicFontFaceOpen();
    bool DynamicFontFaceOpen_FreeType();
    void DynamicFontFaceClose();
    void DynamicFontComputeActualTextureSize();
    void DynamicFontRebuild();
    bool DynamicFontGenerateGlyph(uint32_t c);
    bool DynamicFontGenerateGlyph_FreeType(uint32_t c, uint8_t page, uint8_t slot);
    bool DynamicFontPageCreate();
    void DynamicFontPageDestroy(uint8_t page);
    void DynamicFontPageDestroyAll();
    void DynamicFontPageUploadTexelCache(uint8_t page);
    void DynamicFontPageUploadShadowTexelCache(uint8_t page);
    bool DynamicFontReloadSystemFontData();
    bool DynamicFontReadFile(String const &path);
    GlyphPage const *PageOf(uint16_t glyph) const;

    uint32_t iFlags = 0;
    IntegerHashTable<uint16_t> oCharMap;
    float fGlyphScale = 1.0f;
    uint8_t iFontType = kFontTypeNone;
    uint8_t iCodePage = kCodePageWindows1252;
    GFXTexture *pStaticTexture = nullptr;
    GFXTexture *pStaticShadowTexture = nullptr;
    uint8_t aStaticGlyphWidths[256];
    uint8_t iTexelSize = 4;
    uint16_t iPreferredTextureSize = 512;
    uint16_t iActualTextureSize = 512;
    Buffer oFontData;
    FT_FaceRec_ *pFace = nullptr;
    Array<GlyphPage> aGlyphPages;
    Array<uint8_t> aTexelCache;
    Array<uint8_t> aShadowTexelCache;
    uint8_t iTexelCacheDirty = 0;
    uint8_t iShadowTexelCacheDirty = 0;
    uint16_t iNextGlyph = 1;
    String sSystemFontNames;
};

} // namespace Tovarin::EngineCore
