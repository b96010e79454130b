/*
 * Runs short Lua snippets against the pixelmap script package and checks both the values they
 * record and the bytes left in an 8 x 8 map of four-byte pixels. A test usually fills the map
 * straight through its memory, runs a script that locks it, draws and unlocks it, then compares
 * all 64 pixels with a list of expected exceptions to the ground colour. Maps and their brushes
 * live on between script runs within a test, so later snippets build on earlier ones. Texture
 * files, the cache callback and the resource factory are brought in where brushes are loaded, maps
 * saved or handles looked up by name.
 */
#include "tests/scriptapi/lua/RenderPackageFixture.h"

#include "foundation/Buffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AIScriptAPI_PixelMapTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using Pixel = std::array<uint8_t, 4>;

// The pixel every drawing case starts from.
constexpr Pixel kGround = {100, 50, 200, 128};

// The texture cache's files as the kernel hands them over.
struct SavedCache
{
    // The callback that fills these is a lambda without captures, so it needs storage it can reach
    // without an object. Names pile up over calls, which lets a test count how many files were
    // handed over.
    static inline std::vector<std::string> aNames;
    // Holds the last file only, because each call replaces the previous bytes.
    static inline std::vector<unsigned char> aBytes;
};

// Pixel map 0 is 8 x 8, locked by each case's code when it asks.
class PixelMapPackageTest : public RenderPackageFixture
{
protected:
    // The base set-up comes first, then the map is added, so it takes index 0: aMaps[0] here and
    // map(0) in the scripts. A map that a test adds itself follows as map(1).
    void SetUp() override
    {
        RenderPackageFixture::SetUp();
        AddMap(8, 8);
    }
    // Taking the callback out here rather than at the end of the saving test covers the case where
    // a failed ASSERT leaves that test early.
    void TearDown() override
    {
        pKernel->SetCacheCreateFileCallback(nullptr, nullptr);
        RenderPackageFixture::TearDown();
    }

    GFXPixelMap *Map() const { return aMaps[0]; }
    // Writes straight to the map's memory, so it needs no lock and ignores pen, fill and blend
    // settings. The 64 is 8 x 8 pixels, so it fits map 0 and not a map of another size.
    void Fill(Pixel p)
    {
        for (uint32_t i = 0; i < 64; ++i)
            std::memcpy(Map()->GetPixels() + i * 4, p.data(), 4);
    }
    // Rows lie one after another without padding, four bytes to a pixel: (2, 5) starts at byte (5
    // * 8 + 2) * 4 = 168. Both coordinates must be below 8.
    Pixel At(uint32_t x, uint32_t y) const
    {
        uint8_t const *p = Map()->GetPixels() + (y * 8 + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    struct Spot
    {
        uint32_t x, y;
        Pixel p;
    };
    // Every pixel is the ground except those listed.
    void ExpectPixels(std::vector<Spot> const &spots, std::string const &what) const
    {
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                Pixel expected = kGround;
                // The search does not stop at the first match, so when a position is listed twice
                // the later entry wins. Tests can therefore append the result of a further drawing
                // step to the spots they already have.
                for (Spot const &s : spots)
                    if (s.x == x && s.y == y)
                        expected = s.p;
                EXPECT_EQ(At(x, y), expected) << what << " at " << x << ", " << y;
            }
    }
    // Both ends are included, as with the lines the scripts draw: from 1 to 3 gives three spots.
    // If from is greater than to, the list is empty.
    static std::vector<Spot> Row(uint32_t y, uint32_t from, uint32_t to, Pixel p)
    {
        std::vector<Spot> spots;
        for (uint32_t x = from; x <= to; ++x)
            spots.push_back({x, y, p});
        return spots;
    }
};

TEST_F(PixelMapPackageTest, PackageListsItsFunctionsAndConstantsInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_PixelMap::GetPackage();
    EXPECT_STREQ(package.GetName(), "pixelmap");
    // Compares addresses: the kernel's script API must hold this very package object at index 21,
    // not merely one with the same name.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(21), &package);
    char const *names[] = {"getWidth",
                           "getHeight",
                           "lock",
                           "unlock",
                           "setPixel",
                           "getPixel",
                           "createBrushFromTexture",
                           "createBrushFromRectangle",
                           "destroyBrush",
                           "getBrushCount",
                           "getBrushOrigin",
                           "setBrushOrigin",
                           "getBrushWidth",
                           "getBrushHeight",
                           "setPenColor",
                           "setPenBrush",
                           "setPenMode",
                           "setFillColor",
                           "setFillBrush",
                           "setFillMode",
                           "setBlendMode",
                           "drawPoint",
                           "drawLine",
                           "drawRectangle",
                           "saveToTexture",
                           "getResourceHandle"};
    // An ASSERT, since the loop below indexes up to 25 and must not run on a shorter list.
    ASSERT_EQ(package.GetFunctionCount(), 26u);
    for (uint32_t i = 0; i < 26; ++i)
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
    // Index 4 is setPixel and index 25 is getResourceHandle, so these two lines depend on the
    // order checked above.
    EXPECT_STREQ(package.GetFunctionAt(4)->pParameters, "hPixelMap, x, y, r, g, b, a");
    EXPECT_STREQ(package.GetFunctionAt(25)->pParameters, "sName");
    char const *constants[] = {"kPenModeNone",   "kPenModeSolid",  "kPenModeBrush",   "kFillModeNone",
                               "kFillModeSolid", "kFillModeBrush", "kBlendModeDecal", "kBlendModeReplace"};
    // Pen and fill modes each count 0, 1, 2 and the blend modes 0, 1. Blend modes 2 to 5 have no
    // constant here, which is why the drawing cases pass them as plain numbers.
    float const values[] = {0, 1, 2, 0, 1, 2, 0, 1};
    ASSERT_EQ(package.GetConstantCount(), 8u);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_STREQ(package.GetConstantAt(i)->pName, constants[i]);
        EXPECT_EQ(package.GetConstantAt(i)->fNumber, values[i]);
    }
}

// Each case locks the map filled with the ground, sets a pen, fill and
// blend mode, draws, and leaves the pixels worked out by hand: decal moves
// each of red, green and blue the alpha's share of the way (truncated) and
// keeps the pixel's alpha; multiply and add work per channel; the alpha
// blends add or subtract the written alpha; a mode above 5 writes nothing.
TEST_F(PixelMapPackageTest, DrawingWritesTheBlendedPixels)
{
    // A full-alpha decal goes the whole way to the pen's red, green and blue, yet the last
    // component stays at the ground's 128 and does not become 255.
    Pixel const dark = {10, 20, 30, 128};
    // Pen (200, 0, 100) at alpha 128 over the ground: red moves 100 * 128 / 255 = 50.2, so 100
    // becomes 150; green moves -25.1, so 50 becomes 25; blue moves -50.2, so 200 becomes 150. The
    // shift is what gets truncated, towards zero. Truncating the final sum would give 24 for
    // green.
    Pixel const halfway = {150, 25, 150, 128};
    // Lines from (0, 0) to (7, 3) either way: the pixels nearest the
    // straight line, both ends included.
    std::vector<Spot> const slope = {{0, 0, {1, 2, 3, 4}}, {1, 0, {1, 2, 3, 4}}, {2, 1, {1, 2, 3, 4}},
                                     {3, 1, {1, 2, 3, 4}}, {4, 2, {1, 2, 3, 4}}, {5, 2, {1, 2, 3, 4}},
                                     {6, 3, {1, 2, 3, 4}}, {7, 3, {1, 2, 3, 4}}};
    // The outline of corners (4, 3) and (1, 1): rows 1 and 3 in full, then columns 1 and 4 of row
    // 2. Only (2, 2) and (3, 2) are left for the fill, so the pen covers the border and the fill
    // does not show there.
    std::vector<Spot> rectangle = Row(1, 1, 4, {1, 2, 3, 255});
    for (Spot const &s : Row(3, 1, 4, {1, 2, 3, 255}))
        rectangle.push_back(s);
    rectangle.push_back({1, 2, {1, 2, 3, 255}});
    rectangle.push_back({4, 2, {1, 2, 3, 255}});
    rectangle.push_back({2, 2, {9, 8, 7, 255}});
    rectangle.push_back({3, 2, {9, 8, 7, 255}});
    // Some expectations are less obvious. A point writes its colour and alpha as they are even in
    // decal mode, so alpha 0 still leaves (10, 20, 30, 0). Add saturates: 100 + 200 gives 255.
    // Coordinates drop their fraction, negative ones become 0, and large ones keep their low 16
    // bits before being held to the last pixel: the point (20, 65537) lands on (7, 1), and a line
    // to x = 100000 becomes 34464 and then ends at 7.
    struct Case
    {
        char const *sName;
        // Runs between a shared prelude and a final unlock, and may use the prelude's local m.
        char const *sCode;
        // Only pixels that differ from the ground are listed, so an empty list means that the
        // drawing calls must leave the map untouched.
        std::vector<Spot> aSpots;
    } const cases[] = {
        {"decal, alpha 0", "pixelmap.setPenColor(m, 10, 20, 30, 0) pixelmap.drawLine(m, 1, 1, 3, 1)", {}},
        {"decal, alpha 255", "pixelmap.setPenColor(m, 10, 20, 30, 255) pixelmap.drawLine(m, 1, 1, 3, 1)",
         Row(1, 1, 3, dark)},
        {"decal, alpha 128",
         "pixelmap.setPenColor(m, 200, 0, 100, 128) pixelmap.drawLine(m, 2, 2, 2, 2)",
         {{2, 2, halfway}}},
        {"decal point, alpha 0",
         "pixelmap.setPenColor(m, 10, 20, 30, 0) pixelmap.drawPoint(m, 5, 6)",
         {{5, 6, {10, 20, 30, 0}}}},
        {"replace",
         "pixelmap.setBlendMode(m, pixelmap.kBlendModeReplace) pixelmap.setPenColor(m, 1, 2, 3, 4) "
         "pixelmap.drawLine(m, 0, 7, 1, 7)",
         Row(7, 0, 1, {1, 2, 3, 4})},
        {"multiply",
         "pixelmap.setPixel(m, 3, 3, 255, 255, 0, 255) pixelmap.setBlendMode(m, 2) "
         "pixelmap.setPenColor(m, 51, 255, 255, 255) pixelmap.drawLine(m, 3, 3, 3, 3)",
         {{3, 3, {51, 255, 0, 255}}}},
        {"add",
         "pixelmap.setBlendMode(m, 3) pixelmap.setPenColor(m, 200, 10, 100, 200) "
         "pixelmap.drawLine(m, 4, 4, 4, 4)",
         {{4, 4, {255, 60, 255, 255}}}},
        {"decal adding alpha",
         "pixelmap.setBlendMode(m, 4) pixelmap.setPenColor(m, 200, 0, 100, 128) "
         "pixelmap.drawLine(m, 4, 4, 4, 4)",
         {{4, 4, {150, 25, 150, 255}}}},
        {"decal subtracting alpha",
         "pixelmap.setBlendMode(m, 5) pixelmap.setPenColor(m, 200, 0, 100, 100) "
         "pixelmap.drawLine(m, 4, 4, 4, 4)",
         {{4, 4, {139, 31, 161, 28}}}},
        {"no such blend mode",
         "pixelmap.setBlendMode(m, 6) pixelmap.setPenColor(m, 1, 2, 3, 255) "
         "pixelmap.drawLine(m, 0, 0, 7, 7) pixelmap.setPenColor(m, 1, 2, 3, 255)",
         {}},
        {"line down",
         "pixelmap.setBlendMode(m, 1) pixelmap.setPenColor(m, 1, 2, 3, 4) "
         "pixelmap.drawLine(m, 0, 0, 7, 3)",
         slope},
        {"line up",
         "pixelmap.setBlendMode(m, 1) pixelmap.setPenColor(m, 1, 2, 3, 4) "
         "pixelmap.drawLine(m, 7, 3, 0, 0)",
         slope},
        {"line past the edge",
         "pixelmap.setPenColor(m, 10, 20, 30, 255) pixelmap.drawLine(m, 0, 2, 100000, 2)",
         Row(2, 0, 7, dark)},
        {"coordinates below zero and fractions",
         "pixelmap.setPenColor(m, 10, 20, 30, 255) "
         "pixelmap.drawLine(m, -5, 3.99, 2, 3)",
         Row(3, 0, 2, dark)},
        {"point past the edge",
         "pixelmap.setPenColor(m, 10, 20, 30, 255) pixelmap.drawPoint(m, 20, 65537)",
         {{7, 1, {10, 20, 30, 255}}}},
        {"no pen",
         "pixelmap.setPenMode(m, pixelmap.kPenModeNone) pixelmap.drawPoint(m, 1, 1) "
         "pixelmap.drawLine(m, 0, 0, 7, 7)",
         {}},
        {"missing pen brush",
         "pixelmap.setPenMode(m, pixelmap.kPenModeBrush) pixelmap.setPenBrush(m, 'none') "
         "pixelmap.drawPoint(m, 1, 1) pixelmap.drawLine(m, 0, 0, 7, 7)",
         {}},
        {"rectangle",
         "pixelmap.setBlendMode(m, 1) pixelmap.setFillMode(m, pixelmap.kFillModeSolid) "
         "pixelmap.setFillColor(m, 9, 8, 7, 255) pixelmap.setPenColor(m, 1, 2, 3, 255) "
         "pixelmap.drawRectangle(m, 4, 3, 1, 1)",
         rectangle},
        {"not locked",
         "pixelmap.unlock(m) pixelmap.setPenColor(m, 1, 2, 3, 255) pixelmap.setBlendMode(m, 1) "
         "pixelmap.setFillMode(m, 1) pixelmap.drawPoint(m, 1, 1) pixelmap.drawLine(m, 0, 0, 7, 7) "
         "pixelmap.drawRectangle(m, 0, 0, 7, 7) pixelmap.setPixel(m, 2, 2, 1, 1, 1, 1)",
         {}},
    };
    for (Case const &c : cases) {
        // All cases share map 0, so the previous case's pixels have to be wiped first.
        Fill(kGround);
        // The modes are set again for each case, so one that picks blend mode 6 or no pen does not
        // affect the next. Colours are not reset: a case that expects drawn pixels sets its own
        // pen colour, and its own fill colour if it fills. The assert stops a script whose lock
        // fails before it draws anything.
        std::string const code = std::string("local m = map(0) assert(pixelmap.lock(m))\n") +
                                 "pixelmap.setBlendMode(m, pixelmap.kBlendModeDecal) "
                                 "pixelmap.setPenMode(m, pixelmap.kPenModeSolid) "
                                 "pixelmap.setFillMode(m, pixelmap.kFillModeNone)\n" +
                                 c.sCode + "\npixelmap.unlock(m)";
        Run(code.c_str());
        ExpectPixels(c.aSpots, c.sName);
    }
}

// A brush cut from the map (corners in any order) tiles a rectangle from
// its origin; a stamp puts its origin on the point and is clipped to the
// map; a pen colour other than opaque white tints it.
TEST_F(PixelMapPackageTest, BrushesStampAndTile)
{
    Fill(kGround);
    // Each record call yields one text, its values parted by spaces. The corners are given as (1,
    // 1) and (0, 0) and still make a 2 x 2 brush. With the pen off, the fill reaches the
    // rectangle's border too, so all of columns 4 to 7 in rows 4 and 5 is tiled.
    EXPECT_EQ(Run("local m = map(0) pixelmap.lock(m) "
                  "pixelmap.setPixel(m, 0, 0, 10, 0, 0, 255) pixelmap.setPixel(m, 1, 0, 20, 0, 0, 255) "
                  "pixelmap.setPixel(m, 0, 1, 30, 0, 0, 255) pixelmap.setPixel(m, 1, 1, 40, 0, 0, 255) "
                  "record(pixelmap.createBrushFromRectangle(m, 'tile', 1, 1, 0, 0)) "
                  "record(pixelmap.getBrushWidth(m, 'tile'), pixelmap.getBrushHeight(m, 'tile'), "
                  "      pixelmap.getBrushCount(m)) "
                  "pixelmap.setBrushOrigin(m, 'tile', 1, 0) record(pixelmap.getBrushOrigin(m, 'tile')) "
                  "pixelmap.setBlendMode(m, 1) pixelmap.setPenMode(m, 0) "
                  "pixelmap.setFillMode(m, pixelmap.kFillModeBrush) pixelmap.setFillBrush(m, 'tile') "
                  "pixelmap.setFillColor(m, 255, 255, 255, 255) pixelmap.drawRectangle(m, 4, 4, 7, 5) "
                  "pixelmap.unlock(m)"),
              (Texts{"true", "2 2 1", "1 0"}));
    // Map pixel (x, y) takes brush pixel ((x + 1) mod 2, y mod 2).
    Pixel const b00 = {10, 0, 0, 255}, b10 = {20, 0, 0, 255}, b01 = {30, 0, 0, 255}, b11 = {40, 0, 0, 255};
    // The four pixels the brush was cut from stay on the map and have to be listed as well.
    std::vector<Spot> spots = {{0, 0, b00}, {1, 0, b10}, {0, 1, b01}, {1, 1, b11}};
    // With origin (1, 0), column 4 gives (4 + 1) mod 2 = 1 and takes the brush's right column,
    // while column 5 gives 0 and takes the left. Row 4 uses the brush's row 0 and row 5 its row 1.
    for (uint32_t x = 4; x <= 7; ++x) {
        spots.push_back({x, 4, (x + 1) % 2 == 0 ? b00 : b10});
        spots.push_back({x, 5, (x + 1) % 2 == 0 ? b01 : b11});
    }
    ExpectPixels(spots, "tiled");

    // A stamp at the last column, origin (1, 0): the brush's left column
    // lands on column 6, its right one on 7; a tinted stamp halves red.
    Run("local m = map(0) pixelmap.lock(m) pixelmap.setBlendMode(m, 1) "
        "pixelmap.setPenMode(m, pixelmap.kPenModeBrush) pixelmap.setPenBrush(m, 'tile') "
        "pixelmap.drawPoint(m, 7, 6) pixelmap.setPenColor(m, 51, 255, 255, 255) pixelmap.drawPoint(m, 0, 2) "
        "pixelmap.unlock(m)");
    // The map was not refilled between the two scripts, so the stamps are added to the tiled list
    // rather than starting a new one.
    spots.push_back({6, 6, b00});
    spots.push_back({7, 6, b10});
    spots.push_back({6, 7, b01});
    spots.push_back({7, 7, b11});
    // Tinted by 51/255 = 0.2: 10 -> 2, 20 -> 4, 30 -> 6, 40 -> 8; the
    // brush's left column falls off the map.
    spots.push_back({0, 2, {4, 0, 0, 255}});
    spots.push_back({0, 3, {8, 0, 0, 255}});
    ExpectPixels(spots, "stamped");

    // For this 2 x 2 brush the origin (100, 2) is held to (1, 1), and setting it needs no lock.
    // Once the brush is destroyed, its size and origin read as nil. Creating one under an empty or
    // nil name gives false, and the count stays at 0.
    EXPECT_EQ(Run("local m = map(0) pixelmap.setBrushOrigin(m, 'tile', 100, 2) "
                  "record(pixelmap.getBrushOrigin(m, 'tile')) "
                  "pixelmap.destroyBrush(m, 'tile') record(pixelmap.getBrushCount(m), "
                  "pixelmap.getBrushWidth(m, 'tile')) "
                  "record(pixelmap.getBrushOrigin(m, 'tile')) record(pixelmap.createBrushFromRectangle(m, "
                  "'', 0, 0, 1, 1)) "
                  "record(pixelmap.createBrushFromRectangle(m, nil, 0, 0, 1, 1), pixelmap.getBrushCount(m))"),
              (Texts{"1 1", "0 nil", "nil nil", "false", "false 0"}));
}

// A brush from a texture file takes the file's size and pixels; names that
// leave the texture folders, empty names and missing files make none.
TEST_F(PixelMapPackageTest, BrushesFromTextureFiles)
{
    // A 3 x 2 true-colour TGA with alpha, rows from the top, written byte by
    // byte: blue, green, red, alpha for each pixel.
    std::vector<unsigned char> file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0x28};
    // Listed in file order, so the first three are the top row. The alphas differ, 0 among them,
    // which shows whether alpha is carried through unchanged.
    Pixel const texels[6] = {{1, 2, 3, 255},    {4, 5, 6, 255},   {7, 8, 9, 255},
                             {10, 11, 12, 128}, {13, 14, 15, 64}, {16, 17, 18, 0}};
    // The pixels here are red first and TGA stores blue first, hence the swap of components 0 and
    // 2.
    for (Pixel const &p : texels)
        file.insert(file.end(), {p[2], p[1], p[0], p[3]});
    std::string const folder = sWorkPath + "Resources/Textures/";
    std::filesystem::create_directories(folder);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the script opens it. Binary mode matters on Windows, where text mode would put an
    // extra byte before each 10, a value that occurs among the texels.
    std::ofstream(folder + "Brick.tga", std::ios::binary)
        .write(reinterpret_cast<char const *>(file.data()), std::streamsize(file.size()));

    Fill(kGround);
    // The three bad names and the missing argument must leave no brush 'b' behind, which the count
    // of 0 confirms before the valid name is tried. Pen mode 2 is the brush mode. Neither an
    // origin nor a pen colour is set, so the stamp starts at (2, 5) itself and keeps the file's
    // colours.
    EXPECT_EQ(Run("local m = map(0) "
                  "for _, t in ipairs({'../Textures/Brick', '', 'Missing'}) do "
                  "  record(t, pixelmap.createBrushFromTexture(m, 'b', t)) end "
                  "record(pixelmap.createBrushFromTexture(m, 'b'), pixelmap.getBrushCount(m)) "
                  "record(pixelmap.createBrushFromTexture(m, 'b', 'Brick'), pixelmap.getBrushWidth(m, 'b'), "
                  "      pixelmap.getBrushHeight(m, 'b')) "
                  "pixelmap.lock(m) pixelmap.setBlendMode(m, 1) pixelmap.setPenMode(m, 2) "
                  "pixelmap.setPenBrush(m, 'b') pixelmap.drawPoint(m, 2, 5) pixelmap.unlock(m)"),
              (Texts{"'../Textures/Brick' false", "'' false", "'Missing' false", "false 0", "true 3 2"}));
    // Brushes keep rows as textures do, the picture's bottom row first: the
    // file's second row lands on map row 5, its first on row 6.
    std::vector<Spot> spots;
    // Texel 0 goes to (2, 6) and texel 3, the first of the file's second row, to (2, 5).
    for (uint32_t i = 0; i < 6; ++i)
        spots.push_back({2 + i % 3, 6 - i / 3, texels[i]});
    ExpectPixels(spots, "stamped");
}

// Components keep their low 8 bits unclamped; getPixel sees a change at
// once, locked or not; pixels outside the map are ignored and read as nils.
TEST_F(PixelMapPackageTest, PixelsAreSetAndReadByteForByte)
{
    Fill(kGround);
    // The first setPixel comes before the lock and changes nothing. Under the lock, 256 becomes 0,
    // -1 becomes 255 and 12.9 becomes 12. Coordinates keep their low 16 bits but, unlike those of
    // the drawing functions, are not held to the edge: 65536 * 3 + 8 becomes 8, which is outside,
    // while (65536 + 3, 65536.5) becomes (3, 0) and reads the ground.
    EXPECT_EQ(Run("local m = map(0) record(pixelmap.getWidth(m), pixelmap.getHeight(m)) "
                  "pixelmap.setPixel(m, 1, 2, 9, 9, 9, 9) record(pixelmap.getPixel(m, 1, 2)) "
                  "record(pixelmap.lock(m)) pixelmap.setPixel(m, 1, 2, 256, -1, 12.9, 255) "
                  "record(pixelmap.getPixel(m, 1, 2)) pixelmap.setPixel(m, 8, 0, 1, 1, 1, 1) "
                  "pixelmap.setPixel(m, 0, 65536 * 3 + 8, 1, 1, 1, 1) record(pixelmap.getPixel(m, 8, 0)) "
                  "record(pixelmap.getPixel(m, 65536 + 3, 65536.5)) pixelmap.unlock(m) "
                  "record(pixelmap.getPixel(m, 1, 2))"),
              (Texts{"8 8", "100 50 200 128", "true", "0 255 12 255", "nil nil nil nil", "100 50 200 128",
                     "0 255 12 255"}));
    ExpectPixels({{1, 2, {0, 255, 12, 255}}}, "set");
}

// A handle to another kind of object, nil and a plain string are all treated as no map. Setters
// and drawing calls do nothing, sizes read as nil, the brush count is 0, and locking, creating and
// saving report false. The number of results stays the same as for a real map: four nils for a
// pixel, two for an origin.
TEST_F(PixelMapPackageTest, NoMapGivesNeutralResults)
{
    AddObject(Object::kTypeProjector);
    for (char const *handle : {"obj(0)", "nil", "'map'"}) {
        std::string code = "local h = ";
        // The handle is pasted in as Lua source, so obj(0) is evaluated by the script and 'map'
        // arrives as a string.
        code += handle;
        code +=
            "\npixelmap.setPenColor(h, 1, 1, 1, 1) pixelmap.setPenMode(h, 1) pixelmap.setBlendMode(h, 1) "
            "pixelmap.setPixel(h, 0, 0, 1, 1, 1, 1) pixelmap.drawPoint(h, 0, 0) pixelmap.unlock(h) "
            "pixelmap.destroyBrush(h, 'b') pixelmap.setBrushOrigin(h, 'b', 0, 0) "
            "record(pixelmap.getWidth(h)) record(pixelmap.getHeight(h)) record(pixelmap.lock(h)) "
            "record(pixelmap.getPixel(h, 0, 0)) record(pixelmap.getBrushCount(h)) "
            "record(pixelmap.getBrushOrigin(h, 'b')) record(pixelmap.getBrushWidth(h, 'b'), "
            "pixelmap.getBrushHeight(h, 'b')) record(pixelmap.createBrushFromRectangle(h, 'b', 0, 0, 1, 1), "
            "pixelmap.createBrushFromTexture(h, 'b', 'T'), pixelmap.saveToTexture(h, 'x.tga'))";
        EXPECT_EQ(Run(code.c_str()), (Texts{"nil", "nil", "false", "nil nil nil nil", "0", "nil nil",
                                            "nil nil", "false false false"}))
            << handle;
    }
}

// A brush cut between two corners in any order takes both corners in; its
// origin stays inside it. The functions without results push nothing.
TEST_F(PixelMapPackageTest, BrushCornersOriginsAndSettersWithoutResults)
{
    // Map 0 is too small for a corner at (10, 10). The pixel helpers work on map 0 only, so this
    // test relies on recorded values alone.
    AddMap(16, 16);
    // Both corners count, so the width is 10 - 3 + 1 = 8 and the height 10 - 5 + 1 = 6. A new
    // brush has its origin at (0, 0). Asking for (100, 2) gives (7, 2): x is held to the last
    // column and y already fits.
    EXPECT_EQ(Run("local m = map(1) pixelmap.lock(m) "
                  "record(pixelmap.createBrushFromRectangle(m, 'b', 10, 10, 3, 5)) "
                  "record(pixelmap.getBrushWidth(m, 'b'), pixelmap.getBrushHeight(m, 'b')) "
                  "record(pixelmap.getBrushOrigin(m, 'b')) pixelmap.setBrushOrigin(m, 'b', 100, 2) "
                  "record(pixelmap.getBrushOrigin(m, 'b'))"),
              (Texts{"true", "8 6", "0 0", "7 2"}));
    // select('#') counts results, nils included, so a function that returned an explicit nil would
    // be noticed. lock gives one result and the fourteen others must add none, which leaves n at
    // 1. destroyBrush and unlock come last because the calls before them use the brush and the
    // lock.
    EXPECT_EQ(Run("local m = map(1) local n = select('#', pixelmap.lock(m)) "
                  "for _, f in ipairs({function() return pixelmap.setPixel(m, 1, 1, 1, 1, 1, 1) end, "
                  "  function() return pixelmap.setPenColor(m, 1, 1, 1, 1) end, "
                  "  function() return pixelmap.setPenBrush(m, 'b') end, "
                  "  function() return pixelmap.setPenMode(m, 1) end, "
                  "  function() return pixelmap.setFillColor(m, 1, 1, 1, 1) end, "
                  "  function() return pixelmap.setFillBrush(m, 'b') end, "
                  "  function() return pixelmap.setFillMode(m, 1) end, "
                  "  function() return pixelmap.setBlendMode(m, 1) end, "
                  "  function() return pixelmap.drawPoint(m, 1, 1) end, "
                  "  function() return pixelmap.drawLine(m, 1, 1, 2, 2) end, "
                  "  function() return pixelmap.drawRectangle(m, 1, 1, 2, 2) end, "
                  "  function() return pixelmap.setBrushOrigin(m, 'b', 1, 1) end, "
                  "  function() return pixelmap.destroyBrush(m, 'b') end, "
                  "  function() return pixelmap.unlock(m) end}) do n = n + select('#', f()) end "
                  "record(n)"),
              Texts{"1"});
}

// A lock needs the map's texture at the map's size.
TEST_F(PixelMapPackageTest, ALockNeedsATextureOfTheMapsSize)
{
    // Shows that the lock works while the sizes agree, so the later refusal can be put down to the
    // new texture.
    EXPECT_EQ(Run("record(pixelmap.lock(map(0)))"), Texts{"true"});
    // Recreates the map's own texture in the same format but as 16 x 8, while the map stays 8 x 8.
    ASSERT_TRUE(Map()->GetTexture()->CreateFromMemory(Map()->GetTexture()->GetFormat(),
                                                      GFXTexture::kUsageDynamic, 0, 16, 8, 1, nullptr, 1, 0));
    // The first script left the map locked, so it is unlocked before the lock is tried again.
    EXPECT_EQ(Run("local m = map(0) pixelmap.unlock(m) record(pixelmap.lock(m))"), Texts{"false"});
}

// Saving writes the map as a TGA file of the texture cache that the TGA
// reader decodes to the map's own pixels; names that would pick a folder
// are refused.
TEST_F(PixelMapPackageTest, SavingWritesACacheFileTheTGAReaderReadsBack)
{
    // The cache keeps what it is given.
    pKernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *) {
            SavedCache::aNames.push_back(name.GetBuffer());
            // Copies the bytes, since the checks read them after the script has ended.
            SavedCache::aBytes.assign(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        nullptr);
    // The storage is static and keeps its contents if the test is run again in the same process,
    // which would upset the count below.
    SavedCache::aNames.clear();
    Fill(kGround);
    // The colours vary with x and y so that swapped channels or flipped rows would show, and the
    // largest product, 7 * 30 = 210, still fits a byte. Refused are names with a slash or
    // backslash, '..', the empty name, another extension and a missing name. Saving happens after
    // the unlock, so it needs no lock.
    EXPECT_EQ(
        Run("local m = map(0) pixelmap.lock(m) pixelmap.setBlendMode(m, 1) "
            "for y = 0, 7 do for x = 0, 7 do pixelmap.setPixel(m, x, y, x * 30, y * 30, x + y, 255 - x) end "
            "end "
            "pixelmap.unlock(m) "
            "for _, name in ipairs({'a/x.tga', '/x.tga', '..', '../x.tga', 'a\\\\x.tga', '', 'x.png'}) do "
            "  record(name, pixelmap.saveToTexture(m, name)) end "
            "record(pixelmap.saveToTexture(m), pixelmap.saveToTexture(m, 'x.tga'))"),
        (Texts{"'a/x.tga' false", "'/x.tga' false", "'..' false", "'../x.tga' false", "'a\\x.tga' false",
               "'' false", "'x.png' false", "false true"}));
    // One file for eight attempts at saving under a name: the refused ones must not reach the
    // callback at all.
    ASSERT_EQ(SavedCache::aNames.size(), 1u);
    EXPECT_EQ(SavedCache::aNames[0],
              std::string(Kernel::BuildCompleteFileNameForCaching(String("x.tga")).GetBuffer()));
    std::vector<unsigned char> const &file = SavedCache::aBytes;
    uint32_t w = 0, h = 0, bpp = 0;
    // The header reader reports bytes per pixel, hence the 4 below rather than 32.
    ASSERT_TRUE(ImageUtils::ReadHeaderInfosTGA(file.data(), uint32_t(file.size()), w, h, bpp));
    ASSERT_EQ((std::array<uint32_t, 3>{w, h, bpp}), (std::array<uint32_t, 3>{8, 8, 4}));
    std::vector<unsigned char> decoded(8 * 8 * 4);
    ASSERT_TRUE(ImageUtils::DecompressTGA(file.data(), uint32_t(file.size()), 8, 8, decoded.data()));
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // For example, (2, 5) must read (60, 150, 7, 253). The same y indexes the decoded rows
            // and the map, so the round trip keeps the row order.
            Pixel const expected = {uint8_t(x * 30), uint8_t(y * 30), uint8_t(x + y), uint8_t(255 - x)};
            Pixel const read = {decoded[(y * 8 + x) * 4], decoded[(y * 8 + x) * 4 + 1],
                                decoded[(y * 8 + x) * 4 + 2], decoded[(y * 8 + x) * 4 + 3]};
            EXPECT_EQ(read, expected) << x << ", " << y;
        }
}

// Only loaded pixel maps are found, and looking one up loads nothing.
TEST_F(PixelMapPackageTest, HandlesByNameFindOnlyLoadedMaps)
{
    PutPixelMapFile("Board", 24, 8);
    ResourceFactory *factory = pKernel->GetResourceFactory();
    // The file exists by now but nothing has loaded it, so its name gives nil, just as a call
    // without a name does.
    EXPECT_EQ(Run("record(pixelmap.getResourceHandle('Board'), pixelmap.getResourceHandle())"),
              Texts{"nil nil"});
    // Has to come before GetResource below, which loads the map and would hide a load caused by
    // the lookup.
    EXPECT_FALSE(factory->IsResourceLoaded(Resource::kTypePixelMap, String("Board")));
    Resource *board = factory->GetResource(Resource::kTypePixelMap, String("Board"));
    ASSERT_NE(board, nullptr);
    // The width of 24 tells this map from the 8 x 8 one, so the handle must lead to the map named
    // Board.
    EXPECT_EQ(Run("local h = pixelmap.getResourceHandle('Board') record(h, pixelmap.getWidth(h))"),
              Texts{"handle 24"});
    // Gives back the reference obtained from GetResource, which was held while the script used the
    // handle.
    board->Release();

    // A temporary texture is found by its name, "Temporary resource <n>",
    // but it is no pixel map.
    Resource *decoy = factory->CreateTemporaryResource(Resource::kTypeTexture);
    ASSERT_NE(decoy, nullptr);
    // The name is only known once the resource exists, so the script is put together from it here.
    std::string const code =
        std::string("record(pixelmap.getResourceHandle('") + decoy->GetName().GetBuffer() + "'))";
    EXPECT_EQ(Run(code.c_str()), Texts{"nil"});
    decoy->Release();
}

} // namespace

}  // namespace AIScriptAPI_PixelMapTests
