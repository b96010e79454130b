#pragma once

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "hud/HUDTree.h"
#include "kernel/KernelTestSupport.h"
#include "renderer/Renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::HUDGLTest {

inline std::string Hex(uint32_t rgba)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", rgba);
    return text;
}

// Reads the device's current render target back through the engine's own
// read-back, bottom row first, as 0xRRGGBBFF.
inline void ReadFrame(GFXDevice *device, uint16_t width, uint16_t height, std::vector<uint32_t> &pixels)
{
    uint32_t const count = uint32_t(width) * height;
    GFXPixelBuffer *buffer = nullptr;
    ASSERT_TRUE(GFXPixelBuffer::Create(count, GFXPixelBuffer::kPixelFormatRGBA, &buffer));
    ASSERT_TRUE(device->GetCurrentRenderTarget()->CopyToPixelBuffer(buffer, 0, 0, width, height));
    ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, count));
    pixels.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char const *p = buffer->GetLockedData(i);
        pixels[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | 0xFFu;
    }
    buffer->Unlock();
    buffer->Release();
}

// Pixels of a read-back frame, inside the rectangle of the window's unit
// space, that are not black.
inline int LitPixelsIn(std::vector<uint32_t> const &pixels, uint16_t width, uint16_t height, float u0, float v0,
                       float u1, float v1)
{
    int count = 0;
    for (int y = int(v0 * height); y < int(v1 * height); ++y)
        for (int x = int(u0 * width); x < int(u1 * width); ++x)
            count += (pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF00u) != 0 ? 1 : 0;
    return count;
}

// The renderer on the kernel's OpenGL device (Mesa under the test's X
// server) in a window of the given size, drawing one HUD tree over a black
// frame.
template <uint16_t kWidth, uint16_t kHeight> class HUDGLFixture : public KernelTest::KernelFixture
{
protected:
    static constexpr uint16_t kGLWidth = kWidth;
    static constexpr uint16_t kGLHeight = kHeight;

    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(
            device->Init(0, 0, kWidth, kHeight, false, false, 0, false, nullptr, false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        renderer = std::make_unique<Renderer>(device);
        ASSERT_NE(Memory::New(tree), nullptr);
    }

    void TearDown() override
    {
        renderer.reset();
        tree->Release();
        KernelFixture::TearDown();
    }

    // Draws one frame and reads the window back.
    void DrawFrame()
    {
        renderer->GetHUDManager()->DrawTree(tree);
        ASSERT_TRUE(renderer->Draw(nullptr, true));
        ReadFrame(device, kWidth, kHeight, pixels);
    }

    // The pixel at a point of the window's unit space (0 at the left and
    // bottom edges, 1 at the right and top ones).
    uint32_t PixelAt(float u, float v) const
    {
        size_t const x = size_t(u * kWidth);
        size_t const y = size_t(v * kHeight);
        return pixels[y * kWidth + x];
    }
    std::string At(float u, float v) const { return Hex(PixelAt(u, v)); }

    GFXDevice *device = nullptr;
    std::unique_ptr<Renderer> renderer;
    HUDTree *tree = nullptr;
    std::vector<uint32_t> pixels;
};

} // namespace Tovarin::EngineCore::HUDGLTest
