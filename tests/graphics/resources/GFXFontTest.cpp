/*
 * Checks the font resource as data: which glyph a character code gets for each font type and code
 * page, and what survives a trip through a .fnt file. The tests write files into the fixture's
 * directories, load them through the resource factory by bare name, and compare the result with
 * what was set or written. Some files are saved by the font itself, while others are put together
 * by hand to imitate older versions, short data or missing textures. Textures have to be written
 * before a font that names them is loaded.
 */
#include "graphics/resources/GFXFont.h"
#include "FontTestSupport.h"
#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

class FontFileTest : public FontTest::FontFixture
{
protected:
    // Writes a texture of 4 by 4 texels with 4 bytes each, 64 bytes all of value 200. The tests
    // look at the texture's identity and name, not at its picture.
    void PutTexture(char const *name)
    {
        std::vector<unsigned char> pixels(4 * 4 * 4, 200);
        ASSERT_TRUE(ImageUtils::WriteTGA((Dir("Textures/") + name + ".tga").c_str(), 4, 4, 4, pixels.data(),
                                         false, false));
    }
    // Opens the file, lets body write the content and closes it before returning, so that a
    // following Get reads a complete file.
    void PutFont(char const *name, std::function<void(File &)> const &body)
    {
        File file;
        ASSERT_TRUE(file.OpenForSave((Dir("Fonts/") + name + ".fnt").c_str(), true));
        body(file);
        ASSERT_TRUE(file.Close());
    }
    // Loads by name through the factory, which takes neither directory nor extension. The result
    // is null when the file is refused, and otherwise the caller has to release it.
    GFXFont *Get(char const *name)
    {
        return static_cast<GFXFont *>(
            kernel->GetResourceFactory()->GetResource(Resource::kTypeFont, String(name)));
    }
    // A font of a type with a name of its own (so that it can be saved),
    // loaded from a file of type 0.
    GFXFont *Named(char const *name, GFXFont::FontType type)
    {
        PutFont(name, [](File &f) {
            // The header is the tag, a version byte, a word with the font type in its low byte and
            // the code page in the next, and a word of flags. 0xFF00 therefore means type 0 with
            // code page 255. A type 0 file has no body, so the glyph scale follows at once.
            f << String("NcX") << (unsigned char)4 << uint32_t(0xFF00) << uint32_t(0) << 1.0f;
        });
        GFXFont *font = Get(name);
        EXPECT_NE(font, nullptr);
        if (font != nullptr) {
            EXPECT_EQ(font->GetFontType(), GFXFont::kFontTypeNone);
            font->SetFontType(type);
        }
        return font;
    }
};

TEST_F(FontFileTest, CharactersMapToGlyphsByFontTypeAndCodePage)
{
    // Under code page 5 the character 0x0416 sits at position 0xB6. The code 0x00B6 gives the same
    // position without any table, since it is below 256. A character that the page lacks gives 0.
    // For numeric fonts 0x100 + '/' is cut to its low byte 0x2F and gives 13, and for dynamic
    // fonts a line feed becomes 0xFF00 + 10.
    struct
    {
        GFXFont::FontType eType;
        uint8_t iCodePage;
        uint32_t iChar;
        uint16_t iGlyph;
    } const cases[] = {
        // Codes below 256 are positions whatever the code page.
        {GFXFont::kFontTypeTexture, 5, 0x0416, 0xB6},
        {GFXFont::kFontTypeTexture, 5, 0x00B6, 0xB6},
        {GFXFont::kFontTypeTexture, 5, 0x2014, 0x7F},
        {GFXFont::kFontTypeTexture, 15, 0x20AC, 0xA4},
        {GFXFont::kFontTypeTexture, 15, 0x017D, 0xB4},
        {GFXFont::kFontTypeTexture, 255, 0x20AC, 0},
        {GFXFont::kFontTypeTexture, 0, 0x20AC, 0x80},
        {GFXFont::kFontTypeTexture, 0, 0x0178, 0x9F},
        {GFXFont::kFontTypeTexture, 2, 0x0160, 0xA9},
        {GFXFont::kFontTypeTexture, 7, 0x20AF, 0xA5},
        {GFXFont::kFontTypeTexture, 7, 0x03A9, 0xD9},
        {GFXFont::kFontTypeTexture, 9, 0x011E, 0xD0},
        {GFXFont::kFontTypeTexture, 6, 0xFEFC, 0x1F},
        {GFXFont::kFontTypeTexture, 6, 0xFE8C, 0xFF},
        {GFXFont::kFontTypeTexture, 6, 0x0644, 0xE4},
        {GFXFont::kFontTypeTexture, 3, 0x0416, 0}, // a code page without table
        // Numeric fonts: only the low byte counts.
        {GFXFont::kFontTypeNumeric, 0, '7', 7},
        {GFXFont::kFontTypeNumeric, 0, '%', 14},
        {GFXFont::kFontTypeNumeric, 0, 'x', 15},
        {GFXFont::kFontTypeNumeric, 0, 0x100 + '/', 13},
        {GFXFont::kFontTypeNumeric, 0, 13, 17},
        {GFXFont::kFontTypeDynamic, 255, 10, 0xFF0A},
        {GFXFont::kFontTypeDynamic, 255, 'A', 0},
        {GFXFont::kFontTypeNone, 0, 'A', 0},
    };
    for (auto const &c : cases) {
        GFXFont *font = nullptr;
        // A fresh font for every case keeps one case's type or code page from leaking into the
        // next.
        ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeNone, &font));
        font->SetFontType(c.eType);
        font->StaticFontSetCodePage(GFXFont::CodePage(c.iCodePage));
        EXPECT_EQ(font->GetGlyphIndexFromCharCode(c.iChar), c.iGlyph)
            << int(c.eType) << " " << int(c.iCodePage) << " " << std::hex << c.iChar;
        font->Release();
    }

    GFXFont *font = nullptr;
    ASSERT_TRUE(GFXFont::Create(GFXFont::kFontTypeTexture, &font));
    font->StaticFontSetCodePage(GFXFont::kCodePageISO8859_7);
    EXPECT_EQ(font->StaticFontGetCharCodeFromGlyphIndex(0xA4), 0x20ACu);
    // Going from glyph back to character, 0 stands for a position without a character. The answer
    // depends on the code page: 0x85 gives 0 under ISO 8859-7, but 0x85 under ISO 8859-15.
    EXPECT_EQ(font->StaticFontGetCharCodeFromGlyphIndex(0xAE), 0u);
    EXPECT_EQ(font->StaticFontGetCharCodeFromGlyphIndex(0x85), 0u);
    font->StaticFontSetCodePage(GFXFont::kCodePageISO8859_15);
    EXPECT_EQ(font->StaticFontGetCharCodeFromGlyphIndex(0x85), 0x85u);
    EXPECT_EQ(font->StaticFontGetGlyphCount(), 256u);
    font->StaticFontSetGlyphWidth(3, 0.5f);
    font->StaticFontSetGlyphWidth(4, 7.0f);
    // Widths are kept in 255ths and rounded down, so 0.5 becomes 127/255, and a width of 7 is
    // limited to 1.
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(3), 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphWidth(4), 1.0f);
    EXPECT_FLOAT_EQ(font->GetGlyphHeight(4), 1.0f);
    // The same font switched to dynamic now answers by the dynamic rules: the line feed marker has
    // no width but a full line's height, and there are no static glyphs to count.
    font->SetFontType(GFXFont::kFontTypeDynamic);
    EXPECT_EQ(font->GetGlyphWidth(0xFF0A), 0.0f);
    EXPECT_EQ(font->GetGlyphHeight(0xFF0A), 1.0f);
    EXPECT_EQ(font->StaticFontGetGlyphCount(), 0u);
    font->Release();
}

TEST_F(FontFileTest, AStaticFontSavesAndLoadsWithItsTextureWidthsAndScale)
{
    PutTexture("Glyphs");
    GFXFont *font = Named("Made", GFXFont::kFontTypeTexture);
    ASSERT_NE(font, nullptr);
    auto *texture = static_cast<GFXTexture *>(
        kernel->GetResourceFactory()->GetResource(Resource::kTypeTexture, String("Glyphs")));
    ASSERT_NE(texture, nullptr);
    font->StaticFontSetTexture(texture);
    // Setting the same texture twice must not take a second reference, or the count below would be
    // 3.
    font->StaticFontSetTexture(texture);
    EXPECT_EQ(texture->GetRefCount(), 2u); // ours and the font's
    font->StaticFontSetCodePage(GFXFont::kCodePageISO8859_5);
    font->StaticFontSetGlyphWidth('A', 0.25f);
    font->SetGlyphScale(0.75f);
    ASSERT_TRUE(font->Save(String((Dir("Fonts/") + "Saved.fnt").c_str())));

    GFXFont *loaded = Get("Saved");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetFontType(), GFXFont::kFontTypeTexture);
    EXPECT_EQ(loaded->StaticFontGetCodePage(), GFXFont::kCodePageISO8859_5);
    // The test still holds the texture, so loading by name has to hand back the same object and
    // not a second copy.
    EXPECT_EQ(loaded->StaticFontGetTexture(), texture);
    EXPECT_EQ(loaded->GetGlyphIndexFromCharCode(0x0416), 0xB6);
    // 0.25 * 255 = 63.75 is stored as 63, while B was not touched and keeps the full width.
    EXPECT_FLOAT_EQ(loaded->GetGlyphWidth('A'), 63.0f / 255.0f);
    EXPECT_FLOAT_EQ(loaded->GetGlyphWidth('B'), 1.0f);
    EXPECT_FLOAT_EQ(loaded->GetGlyphScale(), 0.75f);
    ResourceRefList refs;
    // The return value tells whether something was added. The second search matches the texture
    // but finds it already in the list, and the third asks for a type that the font does not refer
    // to.
    EXPECT_TRUE(loaded->SearchReferencedResources(Resource::kTypeAny, refs, false, false));
    EXPECT_FALSE(loaded->SearchReferencedResources(Resource::kTypeTexture, refs, false, false));
    ASSERT_EQ(refs.GetCount(), 1u);
    EXPECT_EQ(refs[0], ResourceRef(Resource::kTypeTexture, String("Glyphs")));
    EXPECT_FALSE(loaded->SearchReferencedResources(Resource::kTypeMesh, refs, false, false));

    // Saved again, the file is the same byte for byte.
    ASSERT_TRUE(loaded->Save(String((Dir("Fonts/") + "Again.fnt").c_str())));
    // Equal bytes show that the rounded widths are stable: 63/255 is written back as 63 and does
    // not drift with each save.
    EXPECT_EQ(FileTestSupport::ReadAll(Dir("Fonts/") + "Again.fnt"),
              FileTestSupport::ReadAll(Dir("Fonts/") + "Saved.fnt"));
    loaded->Release();
    font->Release();
    texture->Release();
}

TEST_F(FontFileTest, OlderStaticFilesAndMissingTexturesLoadAsTheFormatSays)
{
    PutTexture("Glyphs");
    // Version 1: no widths, no scale.
    PutFont("One", [](File &f) {
        f << String("NcX") << (unsigned char)1 << uint32_t(0x0201) << uint32_t(0) << String("Glyphs");
    });
    // Version 3: widths, no scale; a short width table is copied as far as
    // it goes.
    PutFont("Three", [](File &f) {
        f << String("NcX") << (unsigned char)3 << uint32_t(0xFF01) << uint32_t(6) << String("Glyphs");
        unsigned char widths[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        f.WriteBuffer(widths, 1, 10);
    });
    // Type 2 is a numeric font. Its empty texture name must be dropped with a warning while the
    // widths and the scale behind it are still read.
    PutFont("NoName", [](File &f) {
        f << String("NcX") << (unsigned char)4 << uint32_t(0x0002) << uint32_t(0) << String();
        unsigned char widths[256] = {};
        f.WriteBuffer(widths, 1, 256);
        f << 2.0f;
    });
    // The file stops right after a texture name that cannot be resolved. The font must load all
    // the same, without a texture.
    PutFont("Missing", [](File &f) {
        f << String("NcX") << (unsigned char)4 << uint32_t(0x0001) << uint32_t(0) << String("../Nothing");
    });
    // Version 5 is above the 4 that Save writes, so the whole file is refused and Get returns
    // null.
    PutFont("Newer", [](File &f) { f << String("NcX") << (unsigned char)5 << uint32_t(0x0001); });

    GFXFont *one = Get("One");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->StaticFontGetCodePage(), GFXFont::kCodePageISO8859_2);
    EXPECT_NE(one->StaticFontGetTexture(), nullptr);
    EXPECT_FLOAT_EQ(one->GetGlyphWidth(0), 1.0f);
    EXPECT_FLOAT_EQ(one->GetGlyphScale(), 1.0f);

    GFXFont *three = Get("Three");
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->StaticFontGetCodePage(), GFXFont::kCodePageNone);
    EXPECT_EQ(three->GetFlags(), 6u);
    // Code page 255 has no table, so a character beyond the first 256 has no glyph.
    EXPECT_EQ(three->GetGlyphIndexFromCharCode(0x20AC), 0);
    EXPECT_FLOAT_EQ(three->GetGlyphWidth(9), 10.0f / 255.0f);
    EXPECT_FLOAT_EQ(three->GetGlyphWidth(10), 1.0f);
    EXPECT_FLOAT_EQ(three->GetGlyphScale(), 1.0f);

    // The log is emptied so that the warnings checked below stem from the next two fonts.
    Lines().clear();
    GFXFont *noName = Get("NoName");
    ASSERT_NE(noName, nullptr);
    EXPECT_TRUE(noName->IsNumeric());
    EXPECT_EQ(noName->StaticFontGetTexture(), nullptr);
    EXPECT_TRUE(Logged('W', "Null Texture name, discarding it."));
    EXPECT_FLOAT_EQ(noName->GetGlyphWidth(5), 0.0f);
    EXPECT_FLOAT_EQ(noName->GetGlyphScale(), 2.0f);

    GFXFont *missing = Get("Missing");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->StaticFontGetTexture(), nullptr);
    EXPECT_TRUE(Logged('W', "Invalid Texture '../Nothing', discarding it."));

    EXPECT_EQ(Get("Newer"), nullptr);
    for (GFXFont *f : {one, three, noName, missing})
        f->Release();
}

TEST_F(FontFileTest, ADynamicFontEmbedsItsFontFileOrNamesSystemFonts)
{
    GFXFont *font = Named("Made", GFXFont::kFontTypeDynamic);
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->DynamicFontHasFace());
    font->DynamicFontSetPreferredTextureSize(256);
    ASSERT_TRUE(font->DynamicFontImportData(String(FontTest::kFontTestTrueTypePath)));
    ASSERT_TRUE(font->DynamicFontHasFace());
    std::vector<unsigned char> const bytes = FontTest::ReadTrueTypeBytes();
    ASSERT_EQ(font->DynamicFontGetData().GetDataSize(), bytes.size());
    font->SetGlyphScale(0.5f);
    ASSERT_TRUE(font->Save(String((Dir("Fonts/") + "Embedded.fnt").c_str())));

    GFXFont *loaded = Get("Embedded");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsDynamic());
    EXPECT_TRUE(loaded->DynamicFontHasFace());
    EXPECT_EQ(loaded->DynamicFontGetPreferredTextureSize(), 256);
    EXPECT_FLOAT_EQ(loaded->GetGlyphScale(), 0.5f);
    // The size is asserted first, because memcmp reads bytes.size() bytes from both buffers.
    ASSERT_EQ(loaded->DynamicFontGetData().GetDataSize(), bytes.size());
    EXPECT_EQ(std::memcmp(loaded->DynamicFontGetData().GetData(), bytes.data(), bytes.size()), 0);
    loaded->Release();

    // With the system-font flag the names are written, not the data.
    font->DynamicFontSetSystemFontNames(String("VantileNoSuchFace"));
    font->DynamicFontSetUseSystemFont(true);
    ASSERT_TRUE(font->Save(String((Dir("Fonts/") + "System.fnt").c_str())));
    std::string const saved = FileTestSupport::ReadAll(Dir("Fonts/") + "System.fnt");
    // In order: tag length 3 and tag, version 4, type 3 with code page 0xFF, flags 1 for the
    // system font, texture size 0x0100 = 256 in two bytes, name length 0x11 = 17 and the name.
    // That makes 4 + 3 + 1 + 4 + 4 + 2 + 4 + 17 = 39 bytes, low byte first. The length is passed
    // explicitly because the text contains zero bytes.
    std::string expected("\3\0\0\0NcX\4\3\xFF\0\0\1\0\0\0\0\1\x11\0\0\0VantileNoSuchFace", 39);
    float const half = 0.5f;
    // The glyph scale closes the file as the four raw bytes of a float.
    expected.append(reinterpret_cast<char const *>(&half), 4);
    EXPECT_EQ(saved, expected);
    font->Release();

    // A version 2 dynamic file has no texture size; a length beyond the end
    // of the file reads only what is there.
    PutFont("Short", [](File &f) {
        // The last word announces 0x7FFFFFFF bytes of font data, but five follow. The load must
        // neither fail nor claim more than those five, and since they form no usable font there is
        // no face.
        f << String("NcX") << (unsigned char)2 << uint32_t(0xFF03) << uint32_t(0) << uint32_t(0x7FFFFFFF);
        unsigned char some[5] = {1, 2, 3, 4, 5};
        f.WriteBuffer(some, 1, 5);
    });
    Lines().clear();
    GFXFont *shortFont = Get("Short");
    ASSERT_NE(shortFont, nullptr);
    EXPECT_EQ(shortFont->DynamicFontGetData().GetDataSize(), 5u);
    EXPECT_FALSE(shortFont->DynamicFontHasFace());
    // With no size in the file, the preferred size falls back to 512.
    EXPECT_EQ(shortFont->DynamicFontGetPreferredTextureSize(), 512);
    EXPECT_TRUE(Logged('W', "embedded font data cut short"));
    shortFont->Release();
}

} // namespace
} // namespace Tovarin::EngineCore
