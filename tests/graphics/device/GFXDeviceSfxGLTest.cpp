#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kSfxGLSize = 96;

// The kernel's device started on OpenGL (Mesa under the test's X server)
// with a window as large as the textures the passes read, so that each
// window pixel shows one texel; the window is read back whole.
class SfxGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kSfxGLSize, kSfxGLSize, false, false, 0, true, nullptr, false, false,
                                 false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        ASSERT_TRUE(device->UseVertexPrograms() && device->UseFragmentPrograms());
        Clear(0x000000FFu);
    }
    void TearDown() override
    {
        for (GFXTexture *t : aTextures)
            t->Release();
        aTextures.clear();
        KernelFixture::TearDown();
    }

    void Clear(uint32_t rgba)
    {
        device->SetClearColor(GFXColor().SetR8G8B8A8(rgba));
        ASSERT_TRUE(device->Clear(true, true, false, true));
    }

    // A texture of RGBA texels (0xRRGGBBAA), bottom row first; a volume
    // (depth above 1) keeps red, green and blue only. Released after the
    // test.
    GFXTexture *Texture(uint16_t width, uint16_t height, std::vector<uint32_t> const &texels,
                        uint16_t depth = 1)
    {
        bool const volume = depth > 1;
        std::vector<unsigned char> bytes;
        for (uint32_t t : texels) {
            bytes.insert(bytes.end(), {uint8_t(t >> 24), uint8_t(t >> 16), uint8_t(t >> 8)});
            if (!volume)
                bytes.push_back(uint8_t(t));
        }
        auto const format = volume ? GFXTexture::kFormatRGB8 : GFXTexture::kFormatRGBA8;
        GFXTexture *t = nullptr;
        EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
        EXPECT_TRUE(t->CreateFromMemory(format, GFXTexture::kUsageStatic, 0, width, height, depth,
                                        bytes.data(), 1, 0));
        aTextures.push_back(t);
        return t;
    }

    // One run of passes.
    void Run(std::function<bool()> const &passes)
    {
        ASSERT_TRUE(device->DrawSfxBegin());
        EXPECT_TRUE(passes());
        EXPECT_TRUE(device->DrawSfxEnd());
        ReadBack();
    }

    void ReadBack()
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        std::vector<unsigned char> bytes(size_t(kSfxGLSize) * kSfxGLSize * 4);
        gl.Finish();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, kSfxGLSize, kSfxGLSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        aPixels.assign(size_t(kSfxGLSize) * kSfxGLSize, 0);
        for (size_t i = 0; i < aPixels.size(); ++i)
            aPixels[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                         uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
    }
    uint32_t Pixel(int x, int y) const { return aPixels[size_t(y) * kSfxGLSize + size_t(x)]; }
    static int Channel(uint32_t rgba, int c) { return int((rgba >> (24 - 8 * c)) & 0xFF); }

    static std::string Hex(uint32_t rgba)
    {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%08X", rgba);
        return text;
    }

    // Red, green and blue within `tolerance` steps of 255.
    static ::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance)
    {
        for (int c = 0; c < 3; ++c)
            if (std::abs(Channel(actual, c) - Channel(expected, c)) > tolerance)
                return ::testing::AssertionFailure()
                       << Hex(actual) << " is not within " << tolerance << " of " << Hex(expected);
        return ::testing::AssertionSuccess();
    }

    GFXDevice *device = nullptr;
    std::vector<GFXTexture *> aTextures;
    std::vector<uint32_t> aPixels;
};

// A texel of each colour byte from a small generator, alpha opaque.
std::vector<uint32_t> SfxGLPattern(size_t count)
{
    std::vector<uint32_t> texels(count);
    uint32_t state = 12345;
    for (uint32_t &t : texels) {
        state = state * 1664525u + 1013904223u;
        t = (state & 0xFFFFFF00u) | 0xFFu;
    }
    return texels;
}

} // namespace

// A copy puts every texel on its pixel unchanged, for rectangle textures
// read in texels and for textures read with normalised coordinates.
TEST_F(SfxGLFixture, ACopyIsExact)
{
    struct Case
    {
        uint16_t iWidth, iHeight;
    } const cases[] = {{96, 96}, {24, 12}, {32, 16}, {8, 32}};
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iWidth) + " x " + std::to_string(c.iHeight));
        std::vector<uint32_t> const texels = SfxGLPattern(size_t(c.iWidth) * c.iHeight);
        GFXTexture *texture = Texture(c.iWidth, c.iHeight, texels);
        Clear(0x000000FFu);
        Run([&] { return device->DrawSfxColorCopy(texture, false); });
        int const sx = kSfxGLSize / c.iWidth, sy = kSfxGLSize / c.iHeight;
        int wrong = 0;
        for (int y = 0; y < kSfxGLSize; ++y)
            for (int x = 0; x < kSfxGLSize; ++x) {
                uint32_t const expected = texels[size_t(y / sy) * c.iWidth + size_t(x / sx)];
                if (Pixel(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " is " << Hex(Pixel(x, y)) << ", not "
                                  << Hex(expected);
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Colour passes follow their formulas on one colour: gamma 2 takes 0.5 to
// about 0.707; contrast moves away from grey by its factor; saturation adds
// the second texture scaled; luminance and monochrome weigh the channels.
TEST_F(SfxGLFixture, ColourPassesFollowTheirFormulas)
{
    using D = GFXDevice;
    auto const byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    auto const rgb = [&](float r, float g, float b) {
        return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | 0xFF;
    };
    float const a = 0x80 / 255.0f, b = 0xC0 / 255.0f, c = 0x20 / 255.0f;
    GFXTexture *source = Texture(4, 4, std::vector<uint32_t>(16, 0x80C020FFu));
    GFXTexture *second = Texture(4, 4, std::vector<uint32_t>(16, 0x204080FFu));
    float const luma = 0.299f * a + 0.587f * b + 0.114f * c;
    auto const contrast = [](float t) { return (t - 0.5f) * 1.5f + t; };
    struct Case
    {
        char const *sName;
        std::function<bool()> fPass;
        uint32_t iExpected;
    } const cases[] = {
        {"gamma 2", [&] { return device->DrawSfxGamma(source, 2.0f); },
         rgb(std::sqrt(a), std::sqrt(b), std::sqrt(c))},
        {"contrast 1.5", [&] { return device->DrawSfxContrast(source, D::kSfxBlendTypeReplace, 1.5f); },
         rgb(contrast(a), contrast(b), contrast(c))},
        {"saturation with half the second texture",
         [&] { return device->DrawSfxSaturation(source, D::kSfxBlendTypeReplace, 1.0f, second, 0.5f); },
         rgb(a + 0.5f * 0x20 / 255.0f, b + 0.5f * 0x40 / 255.0f, c + 0.5f * 0x80 / 255.0f)},
        {"luminance", [&] { return device->DrawSfxLuminance(source, D::kSfxBlendTypeReplace, 1.0f); },
         rgb(luma, luma, luma)},
        {"monochrome tinted",
         [&] { return device->DrawSfxMonochrome(source, D::kSfxBlendTypeReplace, 1.0f, 1.0f, 0.5f, 0.25f); },
         rgb(luma, 0.5f * luma, 0.25f * luma)},
        {"monochrome half mixed by the program",
         [&] { return device->DrawSfxMonochrome(source, 0.5f, 1.0f, 1.0f, 1.0f); },
         rgb((a + luma) / 2, (b + luma) / 2, (c + luma) / 2)},
    };
    for (Case const &k : cases) {
        SCOPED_TRACE(k.sName);
        Clear(0x000000FFu);
        Run(k.fPass);
        EXPECT_TRUE(Near(Pixel(kSfxGLSize / 2, kSfxGLSize / 2), k.iExpected, 2));
        EXPECT_TRUE(Near(Pixel(1, kSfxGLSize - 2), k.iExpected, 2));
    }
    // 0.5 itself under gamma 2.
    GFXTexture *half = Texture(4, 4, std::vector<uint32_t>(16, 0x808080FFu));
    Run([&] { return device->DrawSfxGamma(half, 2.0f); });
    EXPECT_NEAR(Channel(Pixel(10, 10), 0) / 255.0, 0.707, 0.008);
}

// A blur of a one-pixel impulse (of a rectangle texture, read in texels)
// spreads it along one axis only and keeps its total.
TEST_F(SfxGLFixture, ABlurOfAnImpulseKeepsItsTotal)
{
    std::vector<uint32_t> texels(size_t(kSfxGLSize) * kSfxGLSize, 0x000000FFu);
    int const cx = 30, cy = 20;
    texels[size_t(cy) * kSfxGLSize + cx] = 0xFFFFFFFFu;
    GFXTexture *impulse = Texture(kSfxGLSize, kSfxGLSize, texels);
    for (bool alongV : {false, true}) {
        SCOPED_TRACE(alongV ? "along v" : "along u");
        Clear(0x000000FFu);
        Run([&] {
            return alongV ? device->DrawSfxBlurV(impulse, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f)
                          : device->DrawSfxBlurU(impulse, GFXDevice::kSfxBlendTypeReplace, 1.0f, 1.0f);
        });
        int total = 0, spread = 0, off = 0;
        for (int y = 0; y < kSfxGLSize; ++y)
            for (int x = 0; x < kSfxGLSize; ++x) {
                int const v = Channel(Pixel(x, y), 1);
                bool const onAxis = alongV ? x == cx : y == cy;
                (onAxis ? total : off) += v;
                spread += onAxis && v > 0 ? 1 : 0;
            }
        EXPECT_NEAR(total, 255, 4);
        EXPECT_EQ(off, 0);
        EXPECT_GE(spread, 5);
        EXPECT_LT(Channel(Pixel(cx, cy), 1), 255);
    }
}

// Linear depth packed into four channels and decoded with the readers'
// vector comes back within 1e-4 of eye depth over far.
TEST_F(SfxGLFixture, PackedLinearDepthDecodesBack)
{
    float const nearPlane = 1.0f, farPlane = 101.0f;
    uint8_t const windowDepths[4] = {0, 128, 230, 250};
    std::vector<uint32_t> texels(16);
    for (int i = 0; i < 16; ++i)
        texels[size_t(i)] = uint32_t(windowDepths[i % 4]) << 24 | 0xFFu;
    GFXTexture *depth = Texture(4, 4, texels);
    Run([&] { return device->DrawSfxDepthLinearizeAndPack(depth, nearPlane, farPlane); });
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        double const z = 2.0 * windowDepths[column] / 255.0 - 1.0;
        double const eye = 2.0 * nearPlane * farPlane / ((farPlane + nearPlane) - z * (farPlane - nearPlane));
        uint32_t const p = Pixel(column * 24 + 12, 40);
        double decoded = 0.0, weight = 1.0;
        for (int c = 0; c < 4; ++c, weight /= 255.0)
            decoded += Channel(p, c) / 255.0 * weight;
        EXPECT_NEAR(decoded, eye / farPlane, 1e-4) << Hex(p);
    }
}

// Grading through a table that maps each colour to itself leaves the frame
// as it was, within one step.
TEST_F(SfxGLFixture, ANeutralGradingTableLeavesTheFrameUnchanged)
{
    constexpr uint16_t n = 16;
    std::vector<uint32_t> table;
    for (uint32_t k = 0; k < n; ++k)
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                auto const at = [](uint32_t v) { return uint32_t(std::lround(v * 255.0 / (n - 1))); };
                table.push_back(at(i) << 24 | at(j) << 16 | at(k) << 8 | 0xFF);
            }
    GFXTexture *lut = Texture(n, n, table, n);
    std::vector<uint32_t> const texels = SfxGLPattern(size_t(kSfxGLSize) * kSfxGLSize);
    GFXTexture *frame = Texture(kSfxGLSize, kSfxGLSize, texels);
    Run([&] { return device->DrawSfxColorGrading(frame, 1.0f, lut, nullptr, 1.0f, 1); });
    int wrong = 0;
    for (int y = 0; y < kSfxGLSize; ++y)
        for (int x = 0; x < kSfxGLSize; ++x) {
            uint32_t const expected = texels[size_t(y) * kSfxGLSize + size_t(x)];
            ::testing::AssertionResult const near = Near(Pixel(x, y), expected, 1);
            if (!near && wrong++ < 3)
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << near.message();
        }
    EXPECT_EQ(wrong, 0);
}

// The frame's fade mixes the whole frame towards the colour by the factor.
TEST_F(SfxGLFixture, TheFadeMixesTheFrameTowardsItsColour)
{
    struct Case
    {
        float fFactor;
        uint32_t iExpected;
    } const cases[] = {{0.0f, 0x2060A0FFu}, {0.25f, 0x5888B8FFu}, {1.0f, 0xFFFFFFFFu}, {3.0f, 0xFFFFFFFFu}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.fFactor);
        Clear(0x2060A0FFu);
        EXPECT_TRUE(device->BlendColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu), c.fFactor));
        ReadBack();
        EXPECT_TRUE(Near(Pixel(5, 5), c.iExpected, 1));
        EXPECT_TRUE(Near(Pixel(60, 33), c.iExpected, 1));
    }
}

// The anti-aliasing pair and the offscreen soft particles, whose programs
// exist only for rectangle textures, draw on this back end: FXAA keeps a
// flat colour as it is; the particles are added only inside their
// rectangle.
TEST_F(SfxGLFixture, AntiAliasingAndSoftParticlesDrawFromRectangleTextures)
{
    GFXTexture *flat =
        Texture(kSfxGLSize, kSfxGLSize, std::vector<uint32_t>(size_t(kSfxGLSize) * kSfxGLSize, 0x4080C0FFu));
    Run([&] { return device->DrawSfxLumaInAlpha(flat) && device->DrawSfxFXAA(flat); });
    EXPECT_TRUE(Near(Pixel(48, 48), 0x4080C0FFu, 2));
    EXPECT_TRUE(Near(Pixel(2, 90), 0x4080C0FFu, 2));

    GFXTexture *particles =
        Texture(kSfxGLSize, kSfxGLSize, std::vector<uint32_t>(size_t(kSfxGLSize) * kSfxGLSize, 0x302010FFu));
    Clear(0x101010FFu);
    // The right half of the lower half of the viewport.
    Run([&] {
        return device->DrawSfxApplyOffscreenSoftParticles(particles, true, Vector4(0.0f, -1.0f, 1.0f, 0.0f));
    });
    EXPECT_TRUE(Near(Pixel(60, 10), 0x403020FFu, 1));
    EXPECT_TRUE(Near(Pixel(95, 47), 0x403020FFu, 1));
    EXPECT_TRUE(Near(Pixel(47, 10), 0x101010FFu, 0));
    EXPECT_TRUE(Near(Pixel(60, 48), 0x101010FFu, 0));
}
