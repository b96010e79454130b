// Particles and trails drawn on OpenGL (Mesa under the test's X server),
// read back as pixels and compared with the blend equations.
#include "DeviceTestSupport.h"

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "graphics/resources/GFXPolygonTrailInstance.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kEffectsGLWidth = 64;
constexpr uint16_t kEffectsGLHeight = 48;

::testing::AssertionResult EffectsGLNear(uint32_t actual, uint32_t expected)
{
    for (int shift = 8; shift < 32; shift += 8) {
        int const a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X is not near 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// Red, green and blue of a source blended over a background: added (times
// the source alpha) or mixed by the source alpha.
uint32_t EffectsGLBlend(uint32_t source, uint32_t background, bool additive)
{
    float const a = float(source & 0xFF) / 255.0f;
    uint32_t out = 0xFF;
    for (int shift = 8; shift < 32; shift += 8) {
        float const s = float((source >> shift) & 0xFF), d = float((background >> shift) & 0xFF);
        float const c = additive ? d + s * a : s * a + d * (1.0f - a);
        out |= uint32_t(std::lround(std::min(c, 255.0f))) << shift;
    }
    return out;
}

// The kernel's device on OpenGL, identity view and projection, depth tested
// but not written, drawing into its window.
class EffectsGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kEffectsGLWidth, kEffectsGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        white = DeviceTest::PlainTexture(0xFFFFFFFFu);
    }
    void TearDown() override
    {
        if (white != nullptr)
            white->Release();
        KernelFixture::TearDown();
    }
    bool BeginScene(uint32_t background) { return DeviceTest::BeginIdentityScene(device, background, false); }
    uint32_t Pixel(uint16_t x, uint16_t y)
    {
        return DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, y);
    }

    GFXDevice *device = nullptr;
    GFXTexture *white = nullptr;
};

} // namespace

// Two particles overlapping in the middle of the screen: where one lies the
// pixel is its colour blended over the background, where both lie, both
// blended in turn, elsewhere the background stays.
TEST_F(EffectsGLFixture, ParticlesBlendOverTheFrame)
{
    struct
    {
        char const *sName;
        bool bAdditive;
        uint32_t iBackground, iColor;
    } const cases[] = {
        {"additive over black", true, 0x000000FFu, 0x806040C0u},
        {"additive over grey saturates", true, 0x909090FFu, 0x806040C0u},
        {"alpha blended over red", false, 0xFF0000FFu, 0x2080FF80u},
    };
    for (auto const &c : cases) {
        SCOPED_TRACE(c.sName);
        ASSERT_TRUE(BeginScene(c.iBackground));
        GFXParticle particles[2] = {};
        for (int i = 0; i < 2; ++i) {
            particles[i].vPosition = Vector3(i == 0 ? -0.25f : 0.25f, 0.0f, 0.5f);
            particles[i].fSize = 0.5f;
            particles[i].oColor = GFXColor().SetR8G8B8A8(c.iColor);
        }
        ASSERT_TRUE(device->DrawParticlesBegin(nullptr, 1.0f, 100.0f, false));
        EXPECT_TRUE(device->DrawParticles(particles, 2, white, true, c.bAdditive, false, 1.0f, false,
                                          Vector3(0, 1, 0), false, false, false, 1.0f, 1.0f, 1, 1, 1.0f,
                                          false, 1.0f));
        device->DrawParticlesEnd();
        device->Flush(true);
        uint32_t const once = EffectsGLBlend(c.iColor, c.iBackground, c.bAdditive);
        uint32_t const twice = EffectsGLBlend(c.iColor, once, c.bAdditive);
        EXPECT_TRUE(EffectsGLNear(Pixel(16, 24), once)) << "one particle";
        EXPECT_TRUE(EffectsGLNear(Pixel(32, 24), twice)) << "both particles";
        EXPECT_TRUE(EffectsGLNear(Pixel(61, 24), c.iBackground | 0xFF)) << "no particle";
        EXPECT_TRUE(EffectsGLNear(Pixel(32, 45), c.iBackground | 0xFF)) << "above the particles";
        EXPECT_TRUE(device->EndScene());
    }
}

// A trail of two segments across the screen, its colour constant over its
// life, is drawn as one ribbon between its anchors' heights.
TEST_F(EffectsGLFixture, TrailRibbonCoversItsSegments)
{
    GFXPolygonTrail *trail = nullptr;
    ASSERT_TRUE(GFXPolygonTrail::Create(&trail));
    trail->SetSegmentMaxCount(8);
    trail->SetSegmentGenerationStep(0.001f);
    trail->SetSegmentLifeTime(100.0f);
    trail->SetUseAutoStart(true);
    trail->SetSegmentEndSpacing(1.0f);
    for (GFXColor c : {GFXColor().SetR8G8B8A8(0x40C080FFu)}) {
        trail->SetSegmentStartColor(c);
        trail->SetSegmentMiddleColor(c);
        trail->SetSegmentEndColor(c);
    }
    trail->SetTexture(white);
    GFXPolygonTrailInstance *instance = nullptr;
    ASSERT_NE(Memory::New(instance), nullptr);
    instance->SetPolygonTrail(trail);
    instance->RunOneFrame(0.0f);
    for (float x : {-0.8f, 0.8f}) {
        instance->SetAnchorPosition0(Vector3(x, -0.5f, 0.5f));
        instance->SetAnchorPosition1(Vector3(x, 0.5f, 0.5f));
        instance->RunOneFrame(0.01f);
    }
    ASSERT_EQ(instance->GetSegmentAliveCount(), 2);

    ASSERT_TRUE(BeginScene(0x000000FFu));
    ASSERT_TRUE(device->DrawTrailBegin());
    EXPECT_TRUE(device->DrawTrail(instance, 1.0f));
    device->DrawTrailEnd();
    device->Flush(true);
    EXPECT_TRUE(EffectsGLNear(Pixel(32, 24), 0x40C080FFu)) << "inside";
    EXPECT_TRUE(EffectsGLNear(Pixel(10, 20), 0x40C080FFu)) << "inside, near the older end";
    EXPECT_TRUE(EffectsGLNear(Pixel(32, 44), 0x000000FFu)) << "above";
    EXPECT_TRUE(EffectsGLNear(Pixel(1, 24), 0x000000FFu)) << "before the oldest segment";
    EXPECT_TRUE(device->EndScene());
    Memory::Delete(instance);
    trail->Release();
}
