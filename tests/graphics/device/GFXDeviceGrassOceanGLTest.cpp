// Grass and an ocean subset drawn on OpenGL (Mesa under the test's X
// server) with the real programs, read back as pixels.
#include "DeviceTestSupport.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXEntityAnchor.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kGrassOceanGLWidth = 64;
constexpr uint16_t kGrassOceanGLHeight = 48;

// A channel of a texel times the same channel of a vertex colour.
uint32_t GrassOceanGLModulate(uint32_t a, uint32_t b)
{
    uint32_t out = 0xFF;
    for (int shift = 8; shift < 32; shift += 8) {
        uint32_t const c = (((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) + 127) / 255;
        out |= c << shift;
    }
    return out;
}

// The kernel's device on OpenGL with identity matrices, drawing into its
// window.
class GrassOceanGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kGrassOceanGLWidth, kGrassOceanGLHeight, false, false, 0, false,
                                 nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
    }
    void TearDown() override
    {
        device->SetVertexSource(nullptr);
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        for (GFXTexture *t : aTextures)
            t->Release();
        KernelFixture::TearDown();
    }
    bool BeginScene(uint32_t background) { return DeviceTest::BeginIdentityScene(device, background, true); }
    uint32_t Pixel(uint16_t x, uint16_t y)
    {
        return DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, y);
    }
    // A texture of texels given left to right in one row (0xRRGGBBAA).
    GFXTexture *Row(std::vector<uint32_t> const &texels)
    {
        aTextures.push_back(DeviceTest::RowTexture(texels));
        return aTextures.back();
    }

    GFXDevice *device = nullptr;
    std::vector<GFXTexture *> aTextures;
};

} // namespace

// One quad over the whole view, its texture's left texel under the alpha
// reference: the left half keeps the background, the right half shows the
// texel times the anchor's colour, rigid or swaying.
TEST_F(GrassOceanGLFixture, AlphaTestedGrassOverTheBackground)
{
    constexpr uint32_t kBackground = 0xFF0000FFu;
    constexpr uint32_t kSeeThrough = 0x00FF0040u;
    constexpr uint32_t kOpaque = 0x4080C0FFu;
    constexpr uint32_t kTint = 0x80FF80FFu;
    GFXTexture *texture = Row({kSeeThrough, kOpaque});
    GFXEntityAnchor anchor;
    anchor.mTransform.CreateTranslationScale(Vector3(0.0f, -1.0f, 0.5f), Vector3(2.0f, 2.0f, 1.0f));
    anchor.oColor = GFXColor().SetR8G8B8A8(kTint);
    struct
    {
        char const *sName;
        bool bPrograms;
        float fAmplitude;
    } const cases[] = {
        {"rigid", false, 0.0f},
        {"swaying on the processor", false, 0.02f},
        {"swaying in the vertex program", true, 0.02f},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->EnableVertexPrograms(c.bPrograms);
        ASSERT_EQ(device->UseVertexPrograms(), c.bPrograms);
        ASSERT_TRUE(BeginScene(kBackground));
        ASSERT_TRUE(device->DrawGrassBegin());
        // Filter mode 3: nearest texels, no mipmaps.
        EXPECT_TRUE(device->DrawGrass(&anchor, 1, texture, 0.5f, c.fAmplitude, 2.0f, 3));
        EXPECT_TRUE(device->DrawGrassEnd());
        device->Flush(true);
        uint32_t const lit = GrassOceanGLModulate(kOpaque, kTint);
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(16, 20), kBackground)) << "under the alpha reference";
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(8, 30), kBackground)) << "under the alpha reference";
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(48, 20), lit)) << "over the alpha reference";
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(56, 30), lit)) << "over the alpha reference";
        EXPECT_TRUE(device->EndScene());
    }
}

// A subset over the whole view drawn with the ocean programs: with a full
// Fresnel term it shows its reflection texture's colour, with none its
// refraction's; the foam map is see-through and fog is off.
TEST_F(GrassOceanGLFixture, OceanShowsItsReflection)
{
    device->EnableVertexPrograms(true);
    device->EnableFragmentPrograms(true);
    ASSERT_TRUE(device->UseVertexPrograms() && device->UseFragmentPrograms());
    GFXVertexBuffer *subset = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 6, &subset));
    float const corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    subset->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < 6; ++i) {
        subset->SetPosition(i, corners[i][0], corners[i][1], 0.5f);
        subset->SetNormal(i, 0.0f, 0.0f, 1.0f);
    }
    subset->Unlock();

    constexpr uint32_t kReflection = 0x3080C0FFu;
    constexpr uint32_t kRefraction = 0xC04020FFu;
    GFXTexture *reflection = Row({kReflection});
    GFXTexture *refraction = Row({kRefraction});
    GFXTexture *normal = Row({0x8080FFFFu});
    GFXTexture *foam = Row({0xFFFFFF00u});
    struct
    {
        char const *sName;
        float fPower, fBias;
        uint32_t iExpected;
    } const cases[] = {
        {"full reflection", 1.0f, 1.0f, kReflection},
        {"no reflection", 50.0f, 0.0f, kRefraction},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(BeginScene(0x000000FFu));
        device->SetVertexSource(subset);
        device->SetColorSource(nullptr);
        EXPECT_TRUE(device->DrawOcean(nullptr, 0.0f, 1.0f, 100.0f, false, GFXColor().SetR8G8B8A8(0x000000FFu),
                                      0.0f, GFXColor().SetR8G8B8A8(0x00000000u), reflection, refraction,
                                      normal, Vector2(0.0f, 0.0f), 1.0f, foam, Vector2(0.0f, 0.0f), 1.0f,
                                      1.0f, 0.0f, 0.0f, c.fPower, c.fBias, 1.0f, false));
        device->Flush(true);
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(32, 24), c.iExpected));
        EXPECT_TRUE(DeviceTest::ColorNear(Pixel(30, 20), c.iExpected));
        device->SetVertexSource(nullptr);
        EXPECT_TRUE(device->EndScene());
    }
    subset->Release();
}
