/*
 * Creates textures from memory, through the format-specific creation calls and from image files,
 * then compares their state with what the recording device was handed. The device's capabilities
 * are written before a texture is made, because they decide its final format, size limits and
 * level count. Creations and later calls land in the shared logs aTextureCreations and
 * aTextureCalls, so tests clear these wherever an exact count or list matters. The file tests
 * write images below a temporary work path and an alternative path, load one resource through the
 * factory, and reload that same object after the files change.
 */
#include "graphics/resources/GFXTexture.h"
#include "TextureTestSupport.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "graphics/resources/ImageUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

using Bytes = std::vector<unsigned char>;
using TextureTestSupport::aTextureCalls;
using TextureTestSupport::aTextureCreations;
using TextureTestSupport::DDSFile;
using TextureTestSupport::TextureCreation;
using TextureTestSupport::TextureTest;

// Device abilities for one row, filled by position: {1, 0, 1, 1, 1, 1, 3} has full non power of
// two support, no rectangles, DXT, driver compression and mipmaps, then 1 and 3 as the 24-bit and
// 32-bit colour formats.
struct Caps
{
    uint8_t npot, rect, dxt, compress, mipmaps;
    uint32_t colour24, colour32;
};

// One row holds the device, the arguments of CreateFromMemory and the expected outcome. Among the
// flags, 1 is what the compressed rows pass, and adding 4 keeps the format as given.
struct MemoryCase
{
    char const *sName;
    Caps oCaps;
    GFXTexture::Format eFormat;
    uint32_t iFlags;
    uint16_t iWidth, iHeight, iDepth;
    bool bData;
    // A count of 0 asks for the full chain. Missing mipmap support, missing data, a depth above 1
    // or a rectangle texture cuts that to one level.
    uint8_t iMips;
    // Expected: result, texture format, data format handed over, mip count.
    bool bOk;
    // The stored format and the format of the uploaded texels differ when the driver compresses:
    // RGB8 goes up as 1 and is stored as 11. Failing rows expect 0 in all three fields.
    uint32_t iFormat, iDataFormat, iMipCount;
    // Null means that the log is not examined for this row, not that it must be silent.
    char const *sWarning;
};

TEST_F(TextureTest, CreateFromMemoryDecidesFormatSizeAndLevelsFromTheDevice)
{
    Caps const full{1, 0, 1, 1, 1, 1, 3};
    Caps const rectOnly{0, 1, 1, 1, 1, 1, 3};
    Caps const neither{0, 0, 1, 1, 1, 1, 3};
    // Both DXT and driver compression are off, so DXT input has to be decoded before upload: DXT5
    // arrives as format 3 and DXT1 as format 1.
    Caps const noDXT{1, 0, 0, 0, 1, 1, 3};
    Caps const noMips{1, 0, 1, 1, 0, 1, 3};
    Caps const bgra{1, 0, 1, 0, 1, 2, 5};
    using F = GFXTexture;
    // The size limits are the device's own, since no row sets them: a width of 1100 passes as a
    // texture and fails as a rectangle, while 4096 fails even with full support. The full chain of
    // 256 x 64 has nine levels, because 256 halves eight times before reaching 1.
    MemoryCase const cases[] = {
        {"npot without device support", neither, F::kFormatRGB8, 0, 100, 64, 1, true, 1, false, 0, 0, 0,
         "Graphic device does not support non power of two textures"},
        {"npot with rectangles only", rectOnly, F::kFormatRGB8, 0, 100, 64, 1, true, 0, true, 1, 1, 1,
         nullptr},
        {"npot above the rectangle limit", rectOnly, F::kFormatRGB8, 0, 1100, 64, 1, true, 1, false, 0, 0, 0,
         nullptr},
        {"npot with full support up to the texture limit", full, F::kFormatRGB8, 0, 1100, 64, 1, true, 1,
         true, 1, 1, 1, nullptr},
        {"power of two above the texture limit", full, F::kFormatRGB8, 0, 4096, 64, 1, true, 1, false, 0, 0,
         0, nullptr},
        {"full chain with data", full, F::kFormatRGB8, 0, 256, 64, 1, true, 0, true, 1, 1, 9, nullptr},
        {"no data makes one level", full, F::kFormatRGB8, 0, 256, 64, 1, false, 0, true, 1, 1, 1, nullptr},
        {"no mipmap support makes one level", noMips, F::kFormatRGB8, 0, 256, 64, 1, true, 0, true, 1, 1, 1,
         nullptr},
        {"volumes have one level", full, F::kFormatRGB8, 1, 16, 16, 4, true, 0, true, 1, 1, 1, nullptr},
        {"compressed on upload", full, F::kFormatRGB8, 1, 64, 64, 1, true, 1, true, 11, 1, 1, nullptr},
        {"RGBA compressed on upload", full, F::kFormatRGBA8, 1, 64, 64, 1, true, 1, true, 13, 3, 1, nullptr},
        {"taken as given", full, F::kFormatRGB8, 1 | 4, 64, 64, 1, true, 1, true, 1, 1, 1, nullptr},
        {"volume never compressed", full, F::kFormatRGB8, 1, 16, 16, 4, true, 1, true, 1, 1, 1, nullptr},
        {"npot never compressed", full, F::kFormatRGB8, 1, 100, 64, 1, true, 1, true, 1, 1, 1, nullptr},
        {"converted to the device's 32-bit format", bgra, F::kFormatRGBA8, 0, 4, 4, 1, true, 1, true, 5, 5, 1,
         nullptr},
        {"DXT5 decoded without DXT support", noDXT, F::kFormatDXT5, 0, 4, 4, 1, true, 1, true, 3, 3, 1,
         nullptr},
        {"DXT1 decoded without DXT support", noDXT, F::kFormatDXT1, 0, 4, 4, 1, true, 1, true, 1, 1, 1,
         nullptr},
        {"DXT kept with DXT support", full, F::kFormatDXT5, 0, 4, 4, 1, true, 1, true, 13, 13, 1, nullptr},
    };
    for (MemoryCase const &c : cases) {
        // A reference, so the writes below change the device itself. All seven values are set in
        // every pass, which keeps one row's device from leaking into the next.
        GFXDeviceCaps &caps = device->GetCaps();
        caps.npotTextures = c.oCaps.npot;
        caps.rectangleTextures = c.oCaps.rect;
        caps.dxtTextures = c.oCaps.dxt;
        caps.driverTextureCompression = c.oCaps.compress;
        caps.mipmaps = c.oCaps.mipmaps;
        caps.colorFormat24 = c.oCaps.colour24;
        caps.colorFormat32 = c.oCaps.colour32;
        // Both logs must start empty here, or the creation count and the warning could come from
        // an earlier row.
        aTextureCreations.clear();
        Lines().clear();
        // Four bytes per texel cover the widest input, RGBA8. RGB8 rows read less of it, and the
        // smaller levels of a chain are made from the first one.
        std::vector<unsigned char> data(size_t(c.iWidth) * c.iHeight * c.iDepth * 4, 0x40);
        GFXTexture *t = New();
        bool const ok = t->CreateFromMemory(c.eFormat, GFXTexture::kUsageStatic, c.iFlags, c.iWidth,
                                            c.iHeight, c.iDepth, c.bData ? data.data() : nullptr, c.iMips, 0);
        // These three checks also run for refused rows: a texture that could not be made must
        // report format 0 and 0 levels.
        EXPECT_EQ(ok, c.bOk) << c.sName;
        EXPECT_EQ(t->GetFormat(), c.iFormat) << c.sName;
        EXPECT_EQ(t->GetMipCount(), c.iMipCount) << c.sName;
        if (c.bOk) {
            // Asserted because the lines below index the first entry. A failure here ends the
            // whole test, not just this row.
            ASSERT_EQ(aTextureCreations.size(), 1u) << c.sName;
            EXPECT_EQ(aTextureCreations[0].iFormat, c.iFormat) << c.sName;
            EXPECT_EQ(aTextureCreations[0].iDataFormat, c.iDataFormat) << c.sName;
            EXPECT_EQ(aTextureCreations[0].iMips, c.iMipCount) << c.sName;
            // Depth plays no part in this property: 100 x 64 is not a power of two size, while the
            // 16 x 16 x 4 volume is.
            EXPECT_EQ(t->HasPowerOfTwoSize(), GFXTexture::IsPowerOfTwoSize(c.iWidth, c.iHeight)) << c.sName;
            EXPECT_EQ(t->Is3D(), c.iDepth > 1) << c.sName;
        } else {
            // The refusal has to come before the device is asked for anything, and no size may
            // stay behind in the object.
            EXPECT_TRUE(aTextureCreations.empty()) << c.sName;
            EXPECT_EQ(t->GetWidth(), 0) << c.sName;
        }
        if (c.sWarning != nullptr) {
            EXPECT_TRUE(Logged('W', c.sWarning)) << c.sName;
        }
    }
}

TEST_F(TextureTest, ConversionsAndChainsHandOverTheRightTexels)
{
    // RGBA to the device's BGRA swaps red and blue.
    device->GetCaps().colorFormat32 = GFXTexture::kFormatBGRA8;
    // Keeps driver compression out of the result, so that the memory count below is in plain
    // texels of 3 bytes.
    device->GetCaps().driverTextureCompression = 0;
    unsigned char const pixel[4] = {10, 20, 30, 40};
    GFXTexture *t = New();
    ASSERT_TRUE(
        t->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 1, 1, 1, pixel, 1, 0));
    EXPECT_EQ(aTextureCreations.back().aFirstBytes, (Bytes{30, 20, 10, 40}));

    // A 4 x 4 white RGB8 image with a full chain: three levels, each white.
    std::vector<unsigned char> white(4 * 4 * 3, 0xFF);
    // The same object is created a second time and must describe only the new image afterwards.
    // Only the 48 bytes of the first level are supplied, so the two smaller levels have to be
    // generated by the call.
    ASSERT_TRUE(t->CreateFromMemory(GFXTexture::kFormatRGB8, GFXTexture::kUsageStatic, 0, 4, 4, 1,
                                    white.data(), 0, 0));
    EXPECT_EQ(t->GetMipCount(), 3);
    // 4 x 4, 2 x 2 and 1 x 1 texels at 3 bytes each, 63 bytes in all.
    EXPECT_EQ(t->ComputeDeviceMemoryUsed(), 48u + 12u + 3u);
}

// After a lost context the device object is made again from the system
// copy, which holds exactly what the device was first handed: the plain
// texels of a texture the driver compresses, or the whole blocks of a DXT
// chain (whose small levels still take one block each).
TEST_F(TextureTest, ALostTextureIsRebuiltFromWhatTheDeviceWasGiven)
{
    // Has to be set before the texture is created, because the rebuild gets no texels from the
    // caller and depends on the copy kept at creation.
    device->GetCaps().keepTextureSystemCopy = 1;
    struct Case
    {
        char const *sName;
        GFXTexture::Format eFormat;
        uint32_t iFlags;
        uint16_t iSide;
        // The format of the bytes, not of the stored texture: the driver-compressed row still
        // hands over RGBA8.
        uint32_t iDataFormat;
        uint32_t iBytes;
        // How many leading bytes must equal the caller's. For RGBA8 that is the first level only,
        // 8 * 8 * 4 = 256, as the smaller levels are computed. The DXT1 levels are taken from the
        // caller, so all 24 bytes must match.
        uint32_t iLevel0Bytes;
    } const cases[] = {
        // 8 x 8, 4 x 4, 2 x 2 and 1 x 1 RGBA texels.
        {"compressed by the driver", GFXTexture::kFormatRGBA8, GFXTexture::kFlagAllowCompression, 8,
         GFXTexture::kFormatRGBA8, 256 + 64 + 16 + 4, 256},
        // One block for each of the 4 x 4, 2 x 2 and 1 x 1 levels.
        {"DXT1 blocks", GFXTexture::kFormatDXT1, 0, 4, GFXTexture::kFormatDXT1, 3 * 8, 3 * 8},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        std::vector<unsigned char> data(c.iBytes);
        // Since 7 is odd, 256 neighbouring bytes all differ, so a shifted or swapped level shows
        // up in the comparison.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = uint8_t(i * 7 + 1);
        aTextureCreations.clear();
        GFXTexture *t = New();
        ASSERT_TRUE(t->CreateFromMemory(c.eFormat, GFXTexture::kUsageStatic, c.iFlags, c.iSide, c.iSide, 1,
                                        data.data(), 0, 0));
        ASSERT_EQ(aTextureCreations.size(), 1u);
        EXPECT_EQ(aTextureCreations[0].iDataFormat, c.iDataFormat);
        ASSERT_EQ(aTextureCreations[0].aAllBytes.size(), c.iBytes);
        EXPECT_TRUE(
            std::equal(data.begin(), data.begin() + c.iLevel0Bytes, aTextureCreations[0].aAllBytes.begin()));
        // The copy is as large as the upload: 340 bytes for the 8 x 8 chain, although the device
        // stores that texture compressed.
        EXPECT_EQ(t->GetSystemCopySize(), c.iBytes);

        // Stands in for the lost context: the device object goes, while the texture keeps its
        // description and system copy. The rebuild is then the second entry in the log and is
        // measured against the first.
        t->FreeDeviceData();
        ASSERT_TRUE(t->AllocDeviceData(false));
        ASSERT_EQ(aTextureCreations.size(), 2u);
        EXPECT_EQ(aTextureCreations[1].iFormat, aTextureCreations[0].iFormat);
        EXPECT_EQ(aTextureCreations[1].iDataFormat, c.iDataFormat);
        EXPECT_EQ(aTextureCreations[1].iMips, aTextureCreations[0].iMips);
        // The whole chain is compared, including the generated levels, so the rebuild must repeat
        // the first upload exactly.
        EXPECT_EQ(aTextureCreations[1].aAllBytes, aTextureCreations[0].aAllBytes);
    }
}

TEST_F(TextureTest, DeviceMemoryCountsEveryLevel)
{
    // The RGBA8 row sums nine levels to 349524 bytes. The DXT rows are figured from the texel
    // count: 4096 * 3 / 8 = 1536 for DXT1 and 4096 * 3 / 4 = 3072 for DXT5.
    struct
    {
        GFXTexture::Format eFormat;
        uint16_t iSide;
        uint8_t iMips;
        uint32_t iBytes;
    } const cases[] = {
        {GFXTexture::kFormatRGBA8, 256, 9,
         256 * 256 * 4 + 128 * 128 * 4 + 64 * 64 * 4 + 32 * 32 * 4 + 16 * 16 * 4 + 8 * 8 * 4 + 4 * 4 * 4 +
             2 * 2 * 4 + 4},
        {GFXTexture::kFormatDXT1, 64, 1, 64 * 64 * 3 / 8},
        {GFXTexture::kFormatDXT5, 64, 1, 64 * 64 * 3 / 4},
        {GFXTexture::kFormatL8, 64, 1, 64 * 64},
    };
    device->GetCaps().driverTextureCompression = 0;
    for (auto const &c : cases) {
        // Twice the size of an RGBA8 first level, which is more than a complete chain needs, since
        // that comes to about four thirds.
        std::vector<unsigned char> data(size_t(c.iSide) * c.iSide * 4 * 2, 0);
        GFXTexture *t = New();
        // The flag 4 keeps the format as given, so the memory is counted for the format named in
        // the row.
        ASSERT_TRUE(t->CreateFromMemory(c.eFormat, GFXTexture::kUsageStatic, 4, c.iSide, c.iSide, 1,
                                        data.data(), c.iMips, 0));
        EXPECT_EQ(t->ComputeDeviceMemoryUsed(), c.iBytes) << int(c.eFormat);
    }
}

// The bytes a system copy needs for a chain: compressed levels count whole
// 4x4 blocks (8 bytes for DXT1, 16 for DXT3 and DXT5), levels halve down to
// 1, and a total past 32 bits gives 0.
TEST(TextureDataSize, CountsBlocksTexelsAndLevels)
{
    // A 5 x 3 DXT5 image takes two blocks, and its 2 x 1 level one more, 48 bytes in all. A size
    // of 0 counts as 1, so 0 x 0 RGBA8 needs 4 bytes. 65536 x 65536 x 4 is 2^34, past 32 bits, and
    // must give 0 rather than a wrapped size.
    struct
    {
        uint8_t iFormat;
        uint32_t iWidth, iHeight, iLevels, iBytes;
    } const cases[] = {
        {GFXTexture::kFormatDXT1, 8, 8, 1, 4 * 8},
        {GFXTexture::kFormatDXT3, 8, 8, 1, 4 * 16},
        {GFXTexture::kFormatDXT5, 5, 3, 2, 2 * 16 + 1 * 16},
        {GFXTexture::kFormatDXT3, 1, 1, 3, 3 * 16},
        {GFXTexture::kFormatRGBA8, 4, 4, 3, 64 + 16 + 4},
        {GFXTexture::kFormatRGB8, 3, 5, 2, 3 * 5 * 3 + 1 * 2 * 3},
        {GFXTexture::kFormatRGBA8, 0, 0, 1, 4},
        {GFXTexture::kFormatRGBA8, 65536, 65536, 1, 0},
    };
    // The format is cast for the message because a uint8_t would be streamed as a character.
    for (auto const &c : cases)
        EXPECT_EQ(GFXTexture::ComputeDataSize(c.iFormat, c.iWidth, c.iHeight, c.iLevels), c.iBytes)
            << int(c.iFormat) << " " << c.iWidth << "x" << c.iHeight << " levels " << c.iLevels;
}

TEST_F(TextureTest, TheCreationFamilyPicksFormatsByUsage)
{
    using F = GFXTexture;
    // The 16-bit and 32-bit colour rows follow these two settings and expect 22 and 5. Without
    // them the expected formats would depend on the fixture's device.
    device->GetCaps().colorFormat32 = F::kFormatBGRA8;
    device->GetCaps().colorFormat16 = F::kFormatR5G6B5;
    struct
    {
        char const *sName;
        // A row fills exactly one of the two member pointers. They need separate types because the
        // depth calls take no texels, data format or level count.
        bool (GFXTexture::*pDepth)(uint16_t, uint16_t, uint16_t, F::Usage, uint32_t, GFXColor);
        bool (GFXTexture::*pColour)(uint16_t, uint16_t, uint16_t, F::Usage, uint32_t, GFXColor, void const *,
                                    F::Format, uint32_t);
        F::Usage eUsage;
        bool bOk;
        uint32_t iFormat;
        // Whether the device received texels although the caller passed none. That is so for the
        // static textures that succeed, while targets, buffers and dynamic textures are created
        // without contents.
        bool bData;
    } const cases[] = {
        {"depth 16 static is filled", &F::CreateDepth16, nullptr, F::kUsageStatic, true, 16, true},
        {"depth 24 render target", &F::CreateDepth24, nullptr, F::kUsageRenderTarget, true, 15, false},
        {"depth stencil render buffer", &F::CreateDepth24Stencil8, nullptr, F::kUsageRenderBuffer, true, 17,
         false},
        {"depth 32 dynamic", &F::CreateDepth32, nullptr, F::kUsageDynamic, true, 14, false},
        {"colour 16 static filled", nullptr, &F::CreateColor16, F::kUsageStatic, true, 22, true},
        {"colour 24 render target", nullptr, &F::CreateColor24, F::kUsageRenderTarget, true, 1, false},
        {"colour 32 static filled in the device format", nullptr, &F::CreateColor32, F::kUsageStatic, true, 5,
         true},
        {"colour 32 render buffer fails", nullptr, &F::CreateColor32, F::kUsageRenderBuffer, false, 0, false},
        {"luminance alpha dynamic", nullptr, &F::CreateLuminanceAlpha16, F::kUsageDynamic, true, 31, false},
        {"luminance static", nullptr, &F::CreateLuminance8, F::kUsageStatic, true, 32, true},
        {"alpha render target", nullptr, &F::CreateAlpha8, F::kUsageRenderTarget, true, 33, false},
        {"YUV static fails", nullptr, &F::CreateYUV, F::kUsageStatic, false, 0, false},
        {"usage out of range", &F::CreateDepth16, nullptr, F::Usage(4), false, 0, false},
    };
    for (auto const &c : cases) {
        aTextureCreations.clear();
        GFXTexture *t = New();
        // Both calls use the same 8 x 8 size and default colour, so only the function and the
        // usage vary between rows.
        bool const ok = c.pDepth != nullptr
                            ? (t->*c.pDepth)(8, 8, 1, c.eUsage, 0, GFXColor())
                            : (t->*c.pColour)(8, 8, 1, c.eUsage, 0, GFXColor(), nullptr, F::kFormatNone, 1);
        EXPECT_EQ(ok, c.bOk) << c.sName;
        // A refused creation must leave format 0, as the YUV, render buffer colour and
        // out-of-range rows expect.
        EXPECT_EQ(t->GetFormat(), c.iFormat) << c.sName;
        if (ok) {
            ASSERT_EQ(aTextureCreations.size(), 1u) << c.sName;
            EXPECT_EQ(aTextureCreations[0].bData, c.bData) << c.sName;
            if (c.bData) {
                // No texels were passed in, so this byte comes from the fill that the creation
                // call makes itself.
                EXPECT_EQ(aTextureCreations[0].aFirstBytes[0], 0xFF) << c.sName;
            }
        }
    }
}

TEST_F(TextureTest, UpdateDataWritesWholeChainsOrOneRectangle)
{
    // 512 bytes cover the largest update below, which reads 256 bytes for the 8 x 8 level and 64
    // for the 4 x 4 one.
    std::vector<unsigned char> data(8 * 8 * 4 * 2, 1);
    GFXTexture *t = New();
    ASSERT_TRUE(t->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageDynamic, 4, 8, 8, 1,
                                    data.data(), 0, 0));
    ASSERT_EQ(t->GetMipCount(), 4);
    // The last argument is the number of levels. A rectangle, here 4 x 2 at 2,3, is accepted with
    // one level only, and asking for two is refused.
    EXPECT_TRUE(t->UpdateData(data.data(), 2, 3, 0, 4, 2, 0, 1));
    EXPECT_FALSE(t->UpdateData(data.data(), 2, 3, 0, 4, 2, 0, 2));
    // A size of 0 stands for the whole level, and in this form several levels can follow one
    // another in the data.
    EXPECT_TRUE(t->UpdateData(data.data(), 0, 0, 0, 0, 0, 0, 2));
    // Three entries for three calls: the refused one adds nothing, and the last one adds an entry
    // for each of its two levels.
    EXPECT_EQ(aTextureCalls,
              (std::vector<std::string>{"update 0 2,3 4x2", "update 0 0,0 8x8", "update 1 0,0 4x4"}));

    // DXT textures cannot be updated; destroying frees the device object.
    GFXTexture *dxt = New();
    ASSERT_TRUE(dxt->CreateFromMemory(GFXTexture::kFormatDXT1, GFXTexture::kUsageStatic, 0, 4, 4, 1,
                                      data.data(), 1, 0));
    EXPECT_FALSE(dxt->UpdateData(data.data(), 0, 0, 0, 0, 0, 0, 1));
    // Emptied so that the list below holds nothing but what Destroy causes.
    aTextureCalls.clear();
    dxt->Destroy();
    EXPECT_EQ(aTextureCalls, (std::vector<std::string>{"destroy 2D"}));
    EXPECT_TRUE(dxt->IsEmpty());
    EXPECT_EQ(dxt->GetDeviceHandle(), 0u);
}

// No image is written, so every call fails. The warning tells a known ending whose file could not
// be read from an unknown one, and the TPL row shows that upper case is accepted.
TEST_F(TextureTest, FilesAreReadByTheirLastThreeLetters)
{
    struct
    {
        char const *sPath;
        bool bWarns;
    } const cases[] = {{"a.bmp", false}, {"a.TPL", false}, {"a.gxt", false}, {"a.png", true}};
    for (auto const &c : cases) {
        Lines().clear();
        GFXTexture *t = New();
        EXPECT_FALSE(t->CreateFromFile(String(c.sPath))) << c.sPath;
        // Compared with the expected flag rather than just tested, so an unwanted warning on a
        // known ending fails too.
        EXPECT_EQ(Logged('W', "Unknown texture file format"), c.bWarns) << c.sPath;
    }
}

// ---------------------------------------------------------------------------
// Finding files

class TextureFilesTest : public TextureTest
{
protected:
    // The base set-up goes first because the paths and the kernel used here belong to it. Both
    // roots end in a slash, which Path relies on when it joins strings.
    void SetUp() override
    {
        TextureTest::SetUp();
        sWork = oFolder / "work/";
        sAlternative = oFolder / "alt/";
        kernel->SetWorkPath(String(sWork.c_str()));
        kernel->SetAlternativeWorkPath(String(sAlternative.c_str()));
    }

    // Places a file where the resource name Pack/Stone is looked up, and creates the folders on
    // the way. An existing folder is no error, so repeated calls are fine.
    std::string Path(std::string const &root, std::string const &file)
    {
        std::string dir = root + "Pack/Resources/Textures/";
        std::filesystem::create_directories(dir);
        return dir + file;
    }
    // An assertion in a helper leaves only the helper, so the test itself goes on after a failed
    // write.
    void PutTGA(std::string const &root, uint32_t side)
    {
        std::vector<unsigned char> pixels(size_t(side) * side * 3, 0x80);
        ASSERT_TRUE(ImageUtils::WriteTGA(Path(root, "Stone.tga").c_str(), side, side, 3, pixels.data(), false,
                                         false));
    }
    void PutDDS(std::string const &root, uint32_t side)
    {
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before any load can open it.
        Bytes b = DDSFile(side);
        std::ofstream(Path(root, "Stone.dds"), std::ios::binary)
            .write(reinterpret_cast<char const *>(b.data()), std::streamsize(b.size()));
    }
    // The factory loads the texture the first time; later calls read the
    // files again.
    GFXTexture *LoadStone()
    {
        // Reload works on the same object, so a pointer from an earlier call shows the newest
        // contents. The object enters aOwned once, on the first load.
        if (pStone == nullptr) {
            Resource *r =
                kernel->GetResourceFactory()->GetResource(Resource::kTypeTexture, String("Pack/Stone"));
            EXPECT_NE(r, nullptr);
            pStone = static_cast<GFXTexture *>(r);
            aOwned.push_back(pStone);
        } else
            EXPECT_TRUE(pStone->Reload());
        return pStone;
    }

    // Null until the first LoadStone call, which is what selects between loading and reloading.
    GFXTexture *pStone = nullptr;

    std::string sWork;
    std::string sAlternative;
};

TEST_F(TextureFilesTest, TheCandidateOrderPicksTheFile)
{
    // Sizes tell the files apart: DDS 8 wide, TGA 4 wide under the work
    // path, TGA 2 wide under the alternative path.
    PutDDS(sWork, 8);
    PutTGA(sWork, 4);
    EXPECT_EQ(LoadStone()->GetWidth(), 8);

    PutTGA(sAlternative, 2);
    GFXTexture *alt = LoadStone();
    // The alternative path wins although the work path offers a DDS, which beat the TGA when both
    // lay under one root. The DXT1 format shows that the TGA's plain texels are compressed while
    // loading.
    EXPECT_EQ(alt->GetWidth(), 2);
    EXPECT_EQ(alt->GetFormat(), GFXTexture::kFormatDXT1);

    // With the alternative folder and the DDS gone, only the 4 wide TGA is left to find.
    std::filesystem::remove_all(sAlternative);
    std::filesystem::remove(Path(sWork, "Stone.dds"));
    EXPECT_EQ(LoadStone()->GetWidth(), 4);
}

// No file is written here. LoadStone still expects an object from the factory, so a missing image
// yields an empty texture and a warning, not a null pointer.
TEST_F(TextureFilesTest, AMissingTextureLoadsEmptyWithAWarning)
{
    GFXTexture *t = LoadStone();
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_EQ(t->GetWidth(), 0);
    EXPECT_TRUE(Logged('W', "Could not load texture : 'Pack/Stone'"));
}

TEST_F(TextureFilesTest, AJPEGTextureFinishesThroughThePendingFlush)
{
    // A 6 x 3 picture: the texture is rounded up to 8 x 4.
    std::vector<unsigned char> pixels(6 * 3 * 3, 200);
    ASSERT_TRUE(ImageUtils::WriteJPG(Path(sWork, "Stone.jpg").c_str(), 6, 3, 3, pixels.data(), 90, false));
    GFXTexture *t = LoadStone();
    ResourceFactory *factory = kernel->GetResourceFactory();
    // The load returns before the picture is decoded. Until a flush finishes the work, the texture
    // keeps its decoder and the factory counts it as pending.
    EXPECT_TRUE(t->HasPendingDecoder());
    EXPECT_EQ(factory->GetLoadPendingResourceCount(), 1u);
    // Limits the wait to ten seconds, so a decoder that does not finish fails the check after the
    // loop and does not hang the run. The steady clock is not moved by changes to the system time.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (factory->FlushLoadPendingResources() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(t->HasPendingDecoder());
    EXPECT_EQ(t->GetWidth(), 8);
    EXPECT_EQ(t->GetHeight(), 4);
    EXPECT_EQ(t->GetFormat(), GFXTexture::kFormatDXT1);
    // The levels are 8 x 4, 4 x 2, 2 x 1 and 1 x 1, counted from the rounded size.
    EXPECT_EQ(t->GetMipCount(), 4);

    // A broken JPEG leaves the texture empty after the flush.
    std::ofstream(Path(sWork, "Stone.jpg"), std::ios::binary | std::ios::trunc) << "not a picture";
    // LoadStone reloads the same object and expects Reload to report success even for this file,
    // so emptiness is the only sign of the bad picture.
    GFXTexture *broken = LoadStone();
    EXPECT_TRUE(broken->IsEmpty());
}

TEST_F(TextureFilesTest, AVolumeTGACarriesItsSliceCount)
{
    // Four slices of 4 x 4 texels lie below one another in a single 4 x 16 picture.
    std::vector<unsigned char> pixels(4 * 16 * 3, 0x30);
    std::string const path = Path(sWork, "Stone.tga");
    ASSERT_TRUE(ImageUtils::WriteTGA(path.c_str(), 4, 16, 3, pixels.data(), false, false));
    // The slice count is added to a finished file, so this has to follow WriteTGA. On loading, the
    // height of 16 is divided by it, which gives 4 slices of height 4.
    ASSERT_TRUE(ImageUtils::WriteTGAMetaData(path.c_str(), 4));
    GFXTexture *t = LoadStone();
    EXPECT_EQ(t->GetDepth(), 4);
    EXPECT_EQ(t->GetHeight(), 4);
    EXPECT_TRUE(t->Is3D());
}

} // namespace
} // namespace Tovarin::EngineCore
