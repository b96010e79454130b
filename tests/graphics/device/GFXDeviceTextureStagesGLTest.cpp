#include "DeviceTestSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
        for (GFXTexture *t : aPlain)
            t->Release();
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

    // A texture of one texel.
    GFXTexture *Plain(uint32_t rgba)
    {
        GFXTexture *t = DeviceTest::PlainTexture(rgba);
        aPlain.push_back(t);
        return t;
    }

    // Sets up the pass's fixed-function stages as the pipeline does and
    // draws the quad with a vertex colour; the centre pixel.
    uint32_t DrawCombined(uint32_t vertexColor)
    {
        EXPECT_TRUE(device->Clear(true, true, false, true));
        Ctx *context = Ctx::GetCurrent();
        context->SetState(Ctx::kStateLighting, 0);
        context->SetState(Ctx::kStateDepthTest, 0);
        context->SetState(Ctx::kStateBlending, 0);
        context->SetState(Ctx::kStateVertexColor, vertexColor);
        EXPECT_TRUE(device->SetupVPUConfig());
        EXPECT_TRUE(device->SetupFPU());
        uint32_t const stride = sizeof(StagesGLVertex);
        for (uint32_t slot : {Ctx::kStreamTexCoord0, Ctx::kStreamTexCoord1, Ctx::kStreamLightMap})
            context->SetStream(slot, kStagesGLQuad, 0, offsetof(StagesGLVertex, aUV), stride, true);
        context->SetStream(Ctx::kStreamPosition, kStagesGLQuad, 0, offsetof(StagesGLVertex, aPosition),
                           stride, true);
        context->FlushStates();
        context->DrawPrimitives(GL_QUADS, 0, 4);
        context->ClearStreams();
        return DeviceTest::ReadTargetPixel(device->GetCurrentRenderTarget(), kStagesGLWidth / 2,
                                           kStagesGLHeight / 2);
    }

    GFXDevice *device = nullptr;
    std::vector<GFXTexture *> aPlain;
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

// Each channel within a small tolerance.
::testing::AssertionResult StagesGLNear(uint32_t actual, uint32_t expected)
{
    for (int shift = 8; shift < 32; shift += 8) {
        int const a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3)
            return ::testing::AssertionFailure()
                   << StagesGLHex(actual) << " is not near " << StagesGLHex(expected);
    }
    return ::testing::AssertionSuccess();
}

// The fixed-function combiners the pipeline chooses, seen in the pixels:
// the light map added to the vertex colour and the base map doubled over
// them; two maps added, then doubled with the vertex colour.
TEST_F(TextureStagesGLFixture, FixedFunctionCombinersShowInThePixels)
{
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    GFXDeviceCaps const &caps = device->GetCaps();
    if (!caps.fixedFunction || !caps.textureEnvCombine || !caps.textureEnvAdd || caps.maxTextureUnits < 3)
        GTEST_SKIP() << "the OpenGL driver has no texture combiners";
    GFXVertexBuffer *lightMapSource = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNTT, GFXVertexBuffer::kUsageStatic, 0, 4,
                                        &lightMapSource));

    // Base red; light map a quarter grey; vertex colour an eighth grey:
    // 2 x (1/8 + 1/4) x red.
    material->SetEffectMap0Texture(Plain(0xFF0000FFu));
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);
    device->SetLightMap(Plain(0x404040FFu));
    device->SetLightMapSource(lightMapSource);
    EXPECT_TRUE(StagesGLNear(DrawCombined(0x202020FFu), 0xBF0000FFu));
    EXPECT_EQ(device->GetFPUConfig()[13], 1);

    // Without the light map the base is doubled over the vertex colour.
    device->SetLightMap(nullptr);
    EXPECT_TRUE(StagesGLNear(DrawCombined(0x404040FFu), 0x800000FFu));

    // Effect type 6: base and effect added, then doubled with a half-grey
    // vertex colour.
    material->SetPreLightingReceiver(false);
    material->SetEffectMap0Texture(Plain(0x400000FFu));
    material->SetEffectMap1Texture(Plain(0x004080FFu));
    material->SetTextureEffectType(6);
    EXPECT_TRUE(StagesGLNear(DrawCombined(0x808080FFu), 0x404080FFu));
    EXPECT_EQ(device->GetFPUConfig()[5], 6);

    device->SetLightMapSource(nullptr);
    lightMapSource->Release();
}
