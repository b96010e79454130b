#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

constexpr uint16_t kStereoGLWidth = 40;
constexpr uint16_t kStereoGLHeight = 30;
constexpr uint32_t kStereoGLBackground = 0x204060FFu;

// The kernel's device on OpenGL (Mesa under the test's X server), its
// window's stencil and colour read back whole.
class StereoStencilGL : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kStereoGLWidth, kStereoGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        if (device->GetCaps().surfaceBits[5] == 0)
            GTEST_SKIP() << "the window has no stencil buffer";
    }
    void TearDown() override
    {
        device->Shutdown();
        KernelFixture::TearDown();
    }

    // Rows bottom first.
    std::vector<uint8_t> ReadStencil() const
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        std::vector<uint8_t> values(size_t(kStereoGLWidth) * kStereoGLHeight);
        gl.Finish();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, kStereoGLWidth, kStereoGLHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                      values.data());
        return values;
    }
    std::vector<uint32_t> ReadColor() const
    {
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        std::vector<unsigned char> bytes(size_t(kStereoGLWidth) * kStereoGLHeight * 4);
        gl.Finish();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(0, 0, kStereoGLWidth, kStereoGLHeight, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<uint32_t> pixels(bytes.size() / 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                        uint32_t(bytes[4 * i + 2]) << 8 | 0xFFu;
        return pixels;
    }

    GFXDevice *device = nullptr;
};

} // namespace

// Every second row (or column) of the viewport, counted from its lower left
// corner, gets its stencil value inverted, so that the lowest bit the eyes
// test reads is 1 there; the colour buffer is left alone. A viewport
// of odd extent leaves its last row unmarked, and one a single row high
// gets nothing at all.
TEST_F(StereoStencilGL, EverySecondRowOrColumnOfTheViewportIsMarked)
{
    struct Case
    {
        char const *sName;
        bool bRows;
        GFXViewport oViewport;
        // The lowest stencil bit expected at a pixel of the window.
        std::function<uint8_t(int x, int y)> fExpected;
    };
    Case const cases[] = {
        {"rows", true, GFXViewport(), [](int, int y) { return uint8_t(y % 2 == 0); }},
        {"columns", false, GFXViewport(), [](int x, int) { return uint8_t(x % 2 == 0); }},
        // Rows 15 to 29: the pattern starts at row 15, and row 29 (the
        // fifteenth) is left out.
        {"rows of the upper half", true, GFXViewport{0.0f, 0.5f, 1.0f, 0.5f},
         [](int, int y) { return uint8_t(y >= 15 && y < 29 && (y - 15) % 2 == 0); }},
        {"columns of the right half", false, GFXViewport{0.5f, 0.0f, 0.5f, 1.0f},
         [](int x, int) { return uint8_t(x >= 20 && (x - 20) % 2 == 0); }},
        {"a viewport one row high", true, GFXViewport{0.0f, 0.0f, 1.0f, 1.5f / kStereoGLHeight},
         [](int, int) { return uint8_t(0); }},
    };
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        target->SetViewport(GFXViewport());
        device->SetClearColor(GFXColor().SetR8G8B8A8(kStereoGLBackground));
        ASSERT_TRUE(device->Clear(true, true, true, true));
        target->SetViewport(c.oViewport);
        ASSERT_TRUE(device->PrepareStencilForStereoRendering(c.bRows));
        target->SetViewport(GFXViewport());

        std::vector<uint8_t> const stencil = ReadStencil();
        uint32_t wrong = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < kStereoGLHeight; ++y)
            for (int x = 0; x < kStereoGLWidth; ++x)
                if ((stencil[size_t(y) * kStereoGLWidth + size_t(x)] & 1u) != c.fExpected(x, y) &&
                    wrong++ == 0) {
                    firstX = x;
                    firstY = y;
                }
        EXPECT_EQ(wrong, 0u) << "first wrong stencil value at " << firstX << ", " << firstY;
        std::vector<uint32_t> const colour = ReadColor();
        EXPECT_EQ(std::count(colour.begin(), colour.end(), kStereoGLBackground), ptrdiff_t(colour.size()))
            << "no colour is written";
    }
}

} // namespace Tovarin::EngineCore
