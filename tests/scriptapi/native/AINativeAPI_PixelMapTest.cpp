#include "tests/scriptapi/native/NativeResultFixture.h"

#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AINativeAPI_PixelMapTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;
using Pixel = std::array<uint8_t, 4>;
using Image = std::vector<Pixel>;

namespace Id {
constexpr unsigned int getResourceHandle = 0xD27289FBu;
constexpr unsigned int getWidth = 0x16E7B355u;
constexpr unsigned int getHeight = 0x450780DBu;
constexpr unsigned int lock = 0x5527937Eu;
constexpr unsigned int unlock = 0x4B009383u;
constexpr unsigned int setPixel = 0x1DBEED89u;
constexpr unsigned int getPixel = 0xE54FD258u;
constexpr unsigned int setPixels = 0x8F774A62u;
constexpr unsigned int getPixels = 0x7E5B591Fu;
constexpr unsigned int createBrushFromTexture = 0x09B99A08u;
constexpr unsigned int createBrushFromRectangle = 0xF7A2E6DDu;
constexpr unsigned int destroyBrush = 0x11149B5Fu;
constexpr unsigned int getBrushCount = 0x91BD2060u;
constexpr unsigned int getBrushOrigin = 0x30EB5356u;
constexpr unsigned int setBrushOrigin = 0x4FF5E021u;
constexpr unsigned int getBrushWidth = 0x987E212Du;
constexpr unsigned int getBrushHeight = 0x1B57E047u;
constexpr unsigned int setPenColor = 0x851441AEu;
constexpr unsigned int setPenBrush = 0x12E5DB84u;
constexpr unsigned int setPenMode = 0xB6C81223u;
constexpr unsigned int setFillColor = 0x5F5C52E3u;
constexpr unsigned int setFillBrush = 0xC8ADC8C9u;
constexpr unsigned int setFillMode = 0x9E638F48u;
constexpr unsigned int setBlendMode = 0x89BB9FA7u;
constexpr unsigned int drawPoint = 0xDA50609Bu;
constexpr unsigned int drawLine = 0xF963E0E3u;
constexpr unsigned int drawRectangle = 0xAC95AAE1u;
constexpr unsigned int saveToTexture = 0x64D2909Bu;
} // namespace Id

constexpr uint32_t kSide = 16;

// The texture cache's files as the kernel hands them over.
struct PixelMapSavedCache
{
    static inline std::vector<std::string> aNames;
    static inline std::vector<unsigned char> aBytes;
};

// A 16 x 16 pixel map on the kernel's OpenGL device, reached by the
// plug-in through a handle of kind 15.
class NativePixelMapTest : public NativeResultFixture
{
protected:
    void SetUp() override
    {
        NativeResultFixture::SetUp();
        GFXDevice *device = pKernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 32, 32, false, false, 0, false, nullptr, false, false, false, false));
        pKernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        map = static_cast<GFXPixelMap *>(
            pKernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypePixelMap));
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->Resize(kSide, kSide));
        hMap = H(map, AIStack::eHandlePixelMap);
    }
    void TearDown() override
    {
        pKernel->SetCacheCreateFileCallback(nullptr, nullptr);
        if (map != nullptr)
            map->Release();
        NativeResultFixture::TearDown();
    }

    Image Pixels() const
    {
        Image image(kSide * kSide);
        std::memcpy(image.data(), map->GetPixels(), image.size() * 4);
        return image;
    }
    void PutPixels(Image const &image) { std::memcpy(map->GetPixels(), image.data(), image.size() * 4); }

    GFXPixelMap *map = nullptr;
    Record hMap;
};

// ---- An independent model of the drawing rules -------------------------

// The ground every drawing case starts from: each channel varies with the
// position, the alpha from 40 to 235.
Image Ground()
{
    Image image(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            image[y * kSide + x] = {uint8_t(x * 16), uint8_t(255 - y * 15), uint8_t((x + y) * 8),
                                    uint8_t(40 + x * 13)};
    return image;
}

uint8_t ProductChannel(uint8_t s, uint8_t d)
{
    float const v = (float(s) / 255.0f) * (float(d) / 255.0f) * 255.0f;
    return uint8_t(std::fmin(255.0f, std::fmax(0.0f, std::trunc(v))));
}

Pixel Product(Pixel s, Pixel d)
{
    return {ProductChannel(s[0], d[0]), ProductChannel(s[1], d[1]), ProductChannel(s[2], d[2]),
            ProductChannel(s[3], d[3])};
}

// The source moves each colour channel the alpha's share of the way.
Pixel Decal(Pixel s, Pixel d)
{
    if (s[3] == 0)
        return d;
    Pixel out = d;
    for (int c = 0; c < 3; ++c)
        out[c] = s[3] == 255 ? s[c] : uint8_t(int(d[c]) + (int(s[c]) - int(d[c])) * int(s[3]) / 255);
    return out;
}

Pixel WriteRule(uint8_t mode, Pixel s, Pixel d)
{
    switch (mode) {
    case 0:
        return Decal(s, d);
    case 1:
        return s;
    case 2:
        return Product(s, d);
    case 3:
        return {uint8_t(std::min(255, s[0] + d[0])), uint8_t(std::min(255, s[1] + d[1])),
                uint8_t(std::min(255, s[2] + d[2])), uint8_t(std::min(255, s[3] + d[3]))};
    case 4: {
        if (s[3] == 0)
            return d;
        Pixel out = Decal(s, d);
        out[3] = s[3] == 255 ? 255 : uint8_t(std::min(255, d[3] + s[3]));
        return out;
    }
    case 5: {
        if (s[3] == 0)
            return d;
        Pixel out = Decal(s, d);
        out[3] = s[3] == 255 ? 0 : uint8_t(std::max(0, d[3] - s[3]));
        return out;
    }
    default:
        return d;
    }
}

// The fill, then the pen's outline: top row, bottom row, then the left and
// right pixel of each row from the top.
void ModelRectangle(Image &image, uint8_t mode, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom,
                    Pixel fill, Pixel pen, Image const *brush, uint32_t bw, uint32_t bh, uint32_t ox,
                    uint32_t oy)
{
    auto put = [&](uint32_t x, uint32_t y, Pixel s) {
        image[y * kSide + x] = WriteRule(mode, s, image[y * kSide + x]);
    };
    for (uint32_t y = top; y <= bottom; ++y)
        for (uint32_t x = left; x <= right; ++x)
            put(x, y,
                brush == nullptr ? fill : Product(fill, (*brush)[((y + oy) % bh) * bw + (x + ox) % bw]));
    if (brush != nullptr)
        return;
    for (uint32_t x = left; x <= right; ++x)
        put(x, top, pen);
    for (uint32_t x = left; x <= right; ++x)
        put(x, bottom, pen);
    for (uint32_t y = top; y <= bottom; ++y) {
        put(left, y, pen);
        put(right, y, pen);
    }
}

void ExpectImage(Image const &actual, Image const &expected, std::string const &what)
{
    for (uint32_t i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ(actual[i], expected[i]) << what << " at " << i % kSide << ", " << i / kSide;
}

// ---- Tests -------------------------------------------------------------------

// The model's write rule agrees with values worked by hand.
TEST(NativePixelMapModel, WriteRuleAgreesWithHandWorkedPixels)
{
    Pixel const d = {100, 50, 200, 128};
    Pixel const s = {200, 250, 0, 128};
    // 100 + 100 x 128 / 255 = 150; 50 + 200 x 128 / 255 = 150; 200 - 200 x 128 / 255 = 100.
    EXPECT_EQ(WriteRule(0, s, d), (Pixel{150, 150, 100, 128}));
    EXPECT_EQ(WriteRule(2, s, d), (Pixel{78, 49, 0, 64}));
    EXPECT_EQ(WriteRule(3, s, d), (Pixel{255, 255, 200, 255}));
    EXPECT_EQ(WriteRule(4, s, d), (Pixel{150, 150, 100, 255}));
    EXPECT_EQ(WriteRule(5, s, d), (Pixel{150, 150, 100, 0}));
    EXPECT_EQ(WriteRule(5, Pixel{1, 2, 3, 100}, d)[3], 28);
    EXPECT_EQ(WriteRule(0, Pixel{1, 2, 3, 0}, d), d);
}

// For each blend mode, a solid rectangle (fill and pen) and a brush-filled
// rectangle on the 16 x 16 map leave exactly the model's bytes.
TEST_F(NativePixelMapTest, RectanglesOfEveryBlendModeWriteTheExpectedBytes)
{
    Pixel const fill = {200, 150, 255, 180};
    Pixel const pen = {30, 220, 90, 100};
    for (uint8_t mode = 0; mode <= 6; ++mode) {
        SCOPED_TRACE(int(mode));
        PutPixels(Ground());
        ASSERT_TRUE(Flag(Id::lock, {hMap}));
        Call(Id::setBlendMode, {hMap, float(mode)});
        Call(Id::setFillMode, {hMap, 1.0f});
        Call(Id::setPenMode, {hMap, 1.0f});
        Call(Id::setFillColor, {hMap, 200.0f, 150.0f, 255.0f, 180.0f});
        Call(Id::setPenColor, {hMap, 30.0f, 220.0f, 90.0f, 100.0f});
        // Corners given the wrong way round and past the map's edge.
        Call(Id::drawRectangle, {hMap, 9.0f, 40.0f, 2.0f, 3.0f});
        Image expected = Ground();
        ModelRectangle(expected, mode, 2, 3, 9, 15, fill, pen, nullptr, 0, 0, 0, 0);
        ExpectImage(Pixels(), expected, "solid");

        // A 3 x 2 brush cut from the ground's corner, origin (1, 1), tiles
        // a rectangle multiplied by the fill colour; the pen draws nothing.
        PutPixels(Ground());
        ASSERT_TRUE(Flag(Id::createBrushFromRectangle, {hMap, "tile", 0.0f, 0.0f, 2.0f, 1.0f}));
        Call(Id::setBrushOrigin, {hMap, "tile", 1.0f, 1.0f});
        Call(Id::setFillMode, {hMap, 2.0f});
        Call(Id::setFillBrush, {hMap, "tile"});
        Call(Id::setPenMode, {hMap, 0.0f});
        Call(Id::drawRectangle, {hMap, 4.0f, 5.0f, 12.0f, 10.0f});
        Image const ground = Ground();
        Image const brush = {ground[0], ground[1], ground[2], ground[16], ground[17], ground[18]};
        expected = Ground();
        ModelRectangle(expected, mode, 4, 5, 12, 10, fill, pen, &brush, 3, 2, 1, 1);
        ExpectImage(Pixels(), expected, "brush");
        Call(Id::unlock, {hMap});
    }
}

// Points and lines: a solid point ignores the blend mode, a one-pixel line
// blends; a point past the edge lands on the last column; a brush stamp
// that sticks out on the left and top is cut.
TEST_F(NativePixelMapTest, PointsLinesAndStamps)
{
    Image const ground = Ground();
    PutPixels(ground);
    ASSERT_TRUE(Flag(Id::lock, {hMap}));
    Call(Id::setBlendMode, {hMap, 3.0f});
    Call(Id::setPenColor, {hMap, 10.0f, 20.0f, 30.0f, 40.0f});
    Call(Id::drawPoint, {hMap, 26.0f, 0.0f});
    Call(Id::drawLine, {hMap, 5.0f, 5.0f, 5.0f, 5.0f});
    Image expected = ground;
    expected[15] = {10, 20, 30, 40};
    Pixel const g = ground[5 * kSide + 5];
    expected[5 * kSide + 5] = {uint8_t(std::min(255, g[0] + 10)), uint8_t(std::min(255, g[1] + 20)),
                               uint8_t(std::min(255, g[2] + 30)), uint8_t(std::min(255, g[3] + 40))};
    ExpectImage(Pixels(), expected, "point and line");

    // A 3 x 3 brush with origin (1, 1) stamped at (0, 0), replace mode,
    // white pen: its lower right 2 x 2 lands on (0, 0) to (1, 1).
    PutPixels(ground);
    ASSERT_TRUE(Flag(Id::createBrushFromRectangle, {hMap, "dot", 8.0f, 8.0f, 10.0f, 10.0f}));
    Call(Id::setBrushOrigin, {hMap, "dot", 1.0f, 1.0f});
    Call(Id::setBlendMode, {hMap, 1.0f});
    Call(Id::setPenColor, {hMap, 255.0f, 255.0f, 255.0f, 255.0f});
    Call(Id::setPenMode, {hMap, 2.0f});
    Call(Id::setPenBrush, {hMap, "dot"});
    Call(Id::drawPoint, {hMap, 0.0f, 0.0f});
    expected = ground;
    expected[0] = ground[9 * kSide + 9];
    expected[1] = ground[9 * kSide + 10];
    expected[kSide] = ground[10 * kSide + 9];
    expected[kSide + 1] = ground[10 * kSide + 10];
    ExpectImage(Pixels(), expected, "stamp");
    Call(Id::unlock, {hMap});
}

// setPixel and getPixel outside the map give nils and change nothing;
// coordinates keep their low 16 bits and negatives read as 0; colour
// components keep their low 8 bits.
TEST_F(NativePixelMapTest, PixelsOutsideTheMapAreNeitherReadNorWritten)
{
    Image const ground = Ground();
    PutPixels(ground);
    ASSERT_TRUE(Flag(Id::lock, {hMap}));
    for (auto const &xy : std::vector<std::array<float, 2>>{{16, 0}, {0, 16}, {70000, 3}, {3, 65552}}) {
        SCOPED_TRACE(std::to_string(xy[0]) + ", " + std::to_string(xy[1]));
        EXPECT_EQ(Call(Id::setPixel, {hMap, xy[0], xy[1], 1.0f, 2.0f, 3.0f, 4.0f}), 0);
        EXPECT_EQ(Call(Id::getPixel, {hMap, xy[0], xy[1]}), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(aResults[i].IsNil()) << i;
    }
    ExpectImage(Pixels(), ground, "outside writes");
    // Every one of the four results is written nil, whatever the caller's
    // array held.
    Record const outside[] = {hMap, Record(16.0f), Record(0.0f)};
    Record filled[4] = {Record(7.0f), Record(7.0f), Record(7.0f), Record(7.0f)};
    EXPECT_EQ(pCall(Id::getPixel, 3, outside, filled), 4);
    for (Record const &r : filled)
        EXPECT_TRUE(r.IsNil());

    // 65539 is 3; -5 is 0; 256 is 0 and -1 is 255.
    Call(Id::setPixel, {hMap, 65539.0f, -5.0f, 256.0f, -1.0f, 12.9f, 77.0f});
    EXPECT_EQ(Numbers(Id::getPixel, {hMap, 3.0f, 0.0f}, 4), (Values{0, 255, 12, 77}));
    EXPECT_EQ(Numbers(Id::getPixel, {hMap, 4.0f, 0.0f}, 4),
              (Values{float(ground[4][0]), float(ground[4][1]), float(ground[4][2]), float(ground[4][3])}));
    Call(Id::unlock, {hMap});
    // Unlocked, writes are ignored; reads still work.
    Call(Id::setPixel, {hMap, 3.0f, 0.0f, 9.0f, 9.0f, 9.0f, 9.0f});
    EXPECT_EQ(Numbers(Id::getPixel, {hMap, 3.0f, 0.0f}, 4), (Values{0, 255, 12, 77}));
}

// The whole pixel array moves through raw addresses: the address of the
// map's own array, and a caller's buffer copied in while locked when its
// byte count (if given) is the map's.
TEST_F(NativePixelMapTest, WholeImagesMoveThroughRawAddresses)
{
    EXPECT_EQ(Call(Id::getPixels, {hMap}), 1);
    ASSERT_TRUE(aResults[0].IsHandle());
    EXPECT_EQ(aResults[0].GetHandleValue(), static_cast<void *>(map->GetPixels()));

    Image const ground = Ground();
    Image other(kSide * kSide, Pixel{1, 2, 3, 4});
    Record const address(static_cast<void *>(other.data()));
    // Unlocked, or not a handle-typed record, or the wrong size: nothing.
    PutPixels(ground);
    Call(Id::setPixels, {hMap, address});
    ASSERT_TRUE(Flag(Id::lock, {hMap}));
    Call(Id::setPixels, {hMap, Record(1.0f)});
    Call(Id::setPixels, {hMap, Record(static_cast<void *>(nullptr))});
    Call(Id::setPixels, {hMap, address, float(kSide * kSide * 4 - 4)});
    ExpectImage(Pixels(), ground, "refused");
    Call(Id::setPixels, {hMap, address, float(kSide * kSide * 4)});
    ExpectImage(Pixels(), other, "with its size");
    PutPixels(ground);
    Call(Id::setPixels, {hMap, address});
    ExpectImage(Pixels(), other, "without a size");
    Call(Id::unlock, {hMap});
}

// Sizes, locks, brushes and names; a handle naming no map gives the
// neutral results.
TEST_F(NativePixelMapTest, SizesBrushesAndNoMap)
{
    EXPECT_EQ(Number(Id::getWidth, {hMap}), 16.0f);
    EXPECT_EQ(Number(Id::getHeight, {hMap}), 16.0f);
    EXPECT_TRUE(Flag(Id::createBrushFromRectangle, {hMap, "b", 1.0f, 1.0f, 4.0f, 2.0f}));
    EXPECT_FALSE(Flag(Id::createBrushFromRectangle, {hMap, Record(), 1.0f, 1.0f, 4.0f, 2.0f}));
    EXPECT_FALSE(Flag(Id::createBrushFromTexture, {hMap, "t", ""}));
    EXPECT_EQ(Number(Id::getBrushCount, {hMap}), 1.0f);
    EXPECT_EQ(Number(Id::getBrushWidth, {hMap, "b"}), 4.0f);
    EXPECT_EQ(Number(Id::getBrushHeight, {hMap, "b"}), 2.0f);
    Call(Id::setBrushOrigin, {hMap, "b", 100.0f, 100.0f});
    EXPECT_EQ(Numbers(Id::getBrushOrigin, {hMap, "b"}, 2), (Values{3, 1}));
    EXPECT_EQ(Call(Id::getBrushOrigin, {hMap, "none"}), 2);
    EXPECT_TRUE(aResults[0].IsNil() && aResults[1].IsNil());
    Call(Id::destroyBrush, {hMap, "b"});
    EXPECT_EQ(Number(Id::getBrushCount, {hMap}), 0.0f);
    EXPECT_EQ(Call(Id::getBrushWidth, {hMap, "b"}), 1);
    EXPECT_TRUE(aResults[0].IsNil());

    Record const none = HandleRecord(0);
    for (unsigned int id : {Id::getWidth, Id::getHeight}) {
        EXPECT_EQ(Call(id, {none}), 1);
        EXPECT_TRUE(aResults[0].IsNil());
    }
    EXPECT_FALSE(Flag(Id::lock, {none}));
    EXPECT_FALSE(Flag(Id::saveToTexture, {none, "x"}));
    EXPECT_EQ(Number(Id::getBrushCount, {none}), 0.0f);
    EXPECT_EQ(Call(Id::getPixels, {none}), 0);
    EXPECT_EQ(Call(Id::getPixel, {none, 0.0f, 0.0f}), 4);
    EXPECT_TRUE(aResults[0].IsNil());
    // An object handle is no pixel map.
    Object *object = AddObject();
    EXPECT_EQ(Call(Id::getWidth, {H(object)}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
    // Found by name only when loaded: the map's own temporary name is.
    EXPECT_EQ(Call(Id::getResourceHandle, {"NoSuchMap"}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
    EXPECT_EQ(Call(Id::getResourceHandle, {map->GetName().GetBuffer()}), 1);
    Record const found = aResults[0];
    EXPECT_EQ(Number(Id::getWidth, {found}), 16.0f);

    // A texture of another size refuses the lock, and writes wait.
    ASSERT_TRUE(map->GetTexture()->CreateFromMemory(map->GetTexture()->GetFormat(), GFXTexture::kUsageDynamic,
                                                    0, 32, 16, 1, nullptr, 1, 0));
    EXPECT_FALSE(Flag(Id::lock, {hMap}));
    Call(Id::setPixel, {hMap, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(Numbers(Id::getPixel, {hMap, 0.0f, 0.0f}, 4), (Values{0, 0, 0, 0}));
}

// Saving writes a TGA file through the kernel's cache that the engine's
// TGA reader decodes to the map's pixels, and leaves the map unlocked;
// other extensions and names that pick a folder are refused.
TEST_F(NativePixelMapTest, SavingWritesATGAThroughTheCacheThatReadsBackEqual)
{
    pKernel->SetCacheCreateFileCallback(
        [](String const &name, Buffer const &content, void *) {
            PixelMapSavedCache::aNames.push_back(name.GetBuffer());
            PixelMapSavedCache::aBytes.assign(content.GetData(), content.GetData() + content.GetDataSize());
            return true;
        },
        nullptr);
    PixelMapSavedCache::aNames.clear();
    Image const ground = Ground();
    PutPixels(ground);
    ASSERT_TRUE(Flag(Id::lock, {hMap}));
    for (char const *name : {"shot.png", "../shot", "a/shot", ""})
        EXPECT_FALSE(Flag(Id::saveToTexture, {hMap, name})) << name;
    EXPECT_TRUE(PixelMapSavedCache::aNames.empty());
    EXPECT_TRUE(Flag(Id::saveToTexture, {hMap, "shot"}));
    ASSERT_EQ(PixelMapSavedCache::aNames.size(), 1u);
    EXPECT_EQ(PixelMapSavedCache::aNames[0],
              std::string(Kernel::BuildCompleteFileNameForCaching(String("shot.tga")).GetBuffer()));
    // Unlocked by the save: writes wait for the next lock.
    Call(Id::setPixel, {hMap, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    ExpectImage(Pixels(), ground, "after the save");

    std::vector<unsigned char> const &file = PixelMapSavedCache::aBytes;
    uint32_t w = 0, h = 0, bpp = 0;
    ASSERT_TRUE(ImageUtils::ReadHeaderInfosTGA(file.data(), uint32_t(file.size()), w, h, bpp));
    ASSERT_EQ((std::array<uint32_t, 3>{w, h, bpp}), (std::array<uint32_t, 3>{16, 16, 4}));
    Image decoded(kSide * kSide);
    ASSERT_TRUE(ImageUtils::DecompressTGA(file.data(), uint32_t(file.size()), 16, 16,
                                          reinterpret_cast<unsigned char *>(decoded.data())));
    ExpectImage(decoded, ground, "decoded");
}

} // namespace AINativeAPI_PixelMapTests
