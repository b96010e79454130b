#include "DeviceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;

constexpr uint16_t kStagesGLWidth = 64;
constexpr uint16_t kStagesGLHeight = 16;
constexpr uint32_t kStagesGLRed = 0xFF0000FFu;
constexpr uint32_t kStagesGLGreen = 0x00FF00FFu;

struct StagesGLVertex
{
    float aPosition[3];
    float aUV[2];
};

// A quad over the whole viewport, u running 0 to 1 from left to right.
constexpr StagesGLVertex kStagesGLQuad[4] = {
    {{-1, -1, 0}, {0, 0}}, {{1, -1, 0}, {1, 0}}, {{1, 1, 0}, {1, 1}}, {{-1, 1, 0}, {0, 1}}};

// Two texels side by side: red, then green.
constexpr unsigned char kStagesGLTexels[8] = {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF};

std::string StagesGLHex(uint32_t rgba)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", rgba);
    return text;
}

// The kernel's device on OpenGL (Mesa under the test's X server): a
// material's base map is bound by the base stage set-up and drawn on a quad
// that shows it unlit.
class TextureStagesGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kStagesGLWidth, kStagesGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        ASSERT_TRUE(GFXTexture::CreateEmpty(&texture));
        ASSERT_TRUE(texture->CreateFromMemory(GFXTexture::kFormatRGBA8, GFXTexture::kUsageStatic, 0, 2, 1, 1,
                                              kStagesGLTexels, 1, 0));
        ASSERT_TRUE(GFXMaterial::Create(&material));
        material->SetTextureFilteringMode(0);
        material->SetEffectMap0Texture(texture);
        device->SetMaterial(material);
    }
    void TearDown() override
    {
        if (device != nullptr) {
            device->SetMaterial(nullptr);
            device->ResetMaterialOverrides();
        }
        if (material != nullptr)
            material->Release();
        if (texture != nullptr)
            texture->Release();
        KernelFixture::TearDown();
    }

    // Draws the quad with stage 0 as the base stage set it up, showing its
    // texture alone, and reads the colours at u = 1/8, 3/8, 5/8 and 7/8.
    void DrawAndRead(uint32_t (&colours)[4])
    {
        ASSERT_TRUE(device->Clear(true, true, false, true));
        Ctx *context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        context->SetState(Ctx::kStateLighting, 0);
        context->SetState(Ctx::kStateDepthTest, 0);
        context->SetState(Ctx::kStateBlending, 0);
        ASSERT_TRUE(device->SetupBaseTexture(0));
        context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpSelectArgument0);
        context->SetTextureStageState(0, Ctx::kStageColorArgument0, Ctx::kArgTexture);
        context->SetTextureStageState(0, Ctx::kStageAlphaOperation, Ctx::kOpSelectArgument0);
        context->SetTextureStageState(0, Ctx::kStageAlphaArgument0, Ctx::kArgTexture);
        uint32_t const stride = sizeof(StagesGLVertex);
        context->SetStream(Ctx::kStreamPosition, kStagesGLQuad, 0, offsetof(StagesGLVertex, aPosition),
                           stride, true);
        context->SetStream(Ctx::kStreamTexCoord0, kStagesGLQuad, 0, offsetof(StagesGLVertex, aUV), stride,
                           true);
        context->FlushStates();
        context->DrawPrimitives(GL_QUADS, 0, 4);
        for (int k = 0; k < 4; ++k)
            colours[k] =
                DeviceTest::ReadTargetPixel(device->GetCurrentRenderTarget(),
                                            uint16_t(kStagesGLWidth * (2 * k + 1) / 8), kStagesGLHeight / 2);
        context->ClearStreams();
    }

    GFXDevice *device = nullptr;
    GFXTexture *texture = nullptr;
    GFXMaterial *material = nullptr;
};

} // namespace

// The material's addressing mode and the extra UV scale and offset of its
// base map decide which texel each quarter of the quad shows.
TEST_F(TextureStagesGLFixture, AddressingAndUVTransformShowInThePixels)
{
    uint32_t const R = kStagesGLRed, G = kStagesGLGreen;
    struct Case
    {
        char const *sName;
        uint8_t iAddressing;
        Vector2 vScale;
        Vector2 vOffset;
        uint32_t aExpected[4];
    } const cases[] = {
        {"as mapped", 0, {1, 1}, {0, 0}, {R, R, G, G}},
        {"twice, repeated", 0, {2, 1}, {0, 0}, {R, G, R, G}},
        {"twice, clamped", 1, {2, 1}, {0, 0}, {R, G, G, G}},
        {"twice, mirrored", 2, {2, 1}, {0, 0}, {R, G, G, R}},
        {"moved by half, repeated", 0, {1, 1}, {0.5f, 0}, {G, G, R, R}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        material->SetTextureAddressingMode(c.iAddressing);
        device->SetMaterialAdditionalBaseMapUVScale(c.vScale);
        device->SetMaterialAdditionalBaseMapUVOffset(c.vOffset);
        uint32_t colours[4] = {};
        DrawAndRead(colours);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(colours[k], c.aExpected[k]) << "quarter " << k << ": " << StagesGLHex(colours[k])
                                                  << ", not " << StagesGLHex(c.aExpected[k]);
    }
}
