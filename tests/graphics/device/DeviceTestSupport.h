#pragma once

#include "LogLineRecorder.h"
#include "foundation/Log.h"
#include "foundation/Matrix44.h"
#include "foundation/Vector3.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

using TestSupport::LogLine;

// Each colour channel of a frame multiplied by a colour's, alpha opaque.
inline uint32_t ModulatedPixel(uint32_t frame, uint32_t color)
{
    uint32_t out = 0xFF;
    for (int shift = 8; shift < 32; shift += 8)
        out |= ((((frame >> shift) & 0xFF) * ((color >> shift) & 0xFF) + 127) / 255) << shift;
    return out;
}

// The pixel at (x, y) of a render target, read back as 0xRRGGBBAA.
inline uint32_t ReadTargetPixel(GFXRenderTarget *target, uint16_t x, uint16_t y)
{
    GFXPixelBuffer *buffer = nullptr;
    EXPECT_TRUE(GFXPixelBuffer::Create(1, GFXPixelBuffer::kPixelFormatRGBA, &buffer));
    uint32_t rgba = 0;
    if (buffer == nullptr)
        return rgba;
    EXPECT_TRUE(target->CopyToPixelBuffer(buffer, x, y, 1, 1));
    if (buffer->Lock(GFXPixelBuffer::kLockRead, 0, 1)) {
        unsigned char const *p = buffer->GetLockedData(0);
        rgba = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        buffer->Unlock();
    }
    buffer->Release();
    return rgba;
}

// Where a point of the world lands in the frame the device drew last: its
// view and projection matrices, then the target's pixels (width by height).
class DrawnFrameProbe
{
public:
    void Capture(GFXDevice *device)
    {
        Matrix44 view, projection;
        device->GetViewMatrix(view);
        device->GetProjMatrix(projection);
        mViewProjection = projection * view;
    }
    // The pixel as 0xRRGGBBAA, alpha forced opaque.
    uint32_t PixelAt(GFXRenderTarget *target, Vector3 const &p, uint16_t width, uint16_t height) const
    {
        float clip[4];
        for (uint8_t r = 0; r < 4; ++r)
            clip[r] = mViewProjection.GetAt(r, 0) * p.x + mViewProjection.GetAt(r, 1) * p.y +
                      mViewProjection.GetAt(r, 2) * p.z + mViewProjection.GetAt(r, 3);
        auto const x = uint16_t((clip[0] / clip[3] + 1.0f) * 0.5f * width);
        auto const y = uint16_t((clip[1] / clip[3] + 1.0f) * 0.5f * height);
        EXPECT_LT(x, width);
        EXPECT_LT(y, height);
        return ReadTargetPixel(target, x, y) | 0xFFu;
    }

private:
    Matrix44 mViewProjection;
};

// Each colour channel of two 0xRRGGBBAA colours (alpha aside) within the
// tolerance.
inline ::testing::AssertionResult ColorNear(uint32_t actual, uint32_t expected, int tolerance = 3)
{
    for (int shift = 8; shift < 32; shift += 8) {
        int const a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X is not near 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The warnings logged since line `from`, one per line, for a failure
// report.
inline std::string WarningsSince(size_t from)
{
    std::vector<LogLine> const &lines = TestSupport::LogLineRecorder::Lines();
    std::string text;
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].level == 'W')
            text += "\n    " + lines[i].text;
    return text;
}

// Records every log line and owns one device, shut down after each test.
class DeviceFixture : public ::testing::Test
{
protected:
    static std::vector<LogLine> &Lines() { return TestSupport::LogLineRecorder::Lines(); }

    void SetUp() override { TestSupport::LogLineRecorder::Start(); }

    void TearDown() override
    {
        oDevice.Shutdown();
        GFXDevice::SetDriverProbes(nullptr);
        TestSupport::LogLineRecorder::Stop();
    }

    bool InitNull(uint16_t width = 640, uint16_t height = 480)
    {
        return oDevice.Init(10, 20, width, height, false, true, 0, true, nullptr, false, false, false, true);
    }

    static bool Logged(char level, std::string const &text)
    {
        for (LogLine const &line : Lines())
            if (line.level == level && line.text == text)
                return true;
        return false;
    }

    // Index of the first line with this text at or after `from`; -1 when
    // there is none.
    static int IndexOf(std::string const &text, int from = 0)
    {
        for (size_t i = size_t(from); i < Lines().size(); ++i)
            if (Lines()[i].text == text)
                return int(i);
        return -1;
    }

    GFXDevice oDevice;
};

// Begins a frame cleared to `background` (0xRRGGBBAA) with identity
// matrices, no material and depth tested (written when asked); false when
// nothing may be drawn.
inline bool BeginIdentityScene(GFXDevice *device, uint32_t background, bool depthWrite)
{
    device->SetClearColor(GFXColor().SetR8G8B8A8(background));
    if (!device->BeginScene(true, true, false))
        return false;
    Matrix44 identity;
    identity.SetIdentity();
    device->SetProjMatrix(identity);
    device->SetViewMatrix(identity, nullptr);
    device->SetModelMatrix(identity, nullptr);
    device->SetMaterial(nullptr);
    device->SetDepthBufferAcces(true, depthWrite);
    return true;
}

// A texture one texel high of the texels given left to right (0xRRGGBBAA);
// the caller releases it.
inline GFXTexture *RowTexture(std::vector<uint32_t> const &texels)
{
    std::vector<unsigned char> bytes;
    for (uint32_t rgba : texels)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(rgba >> shift));
    GFXTexture *t = nullptr;
    EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
    EXPECT_TRUE(t->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0,
                                    uint16_t(texels.size()), 1, 1, bytes.data(), 1, 0));
    return t;
}

// A one-texel RGBA texture of one colour (0xRRGGBBAA); the caller releases
// it.
inline GFXTexture *PlainTexture(uint32_t rgba) { return RowTexture({rgba}); }

} // namespace Tovarin::EngineCore::DeviceTest
