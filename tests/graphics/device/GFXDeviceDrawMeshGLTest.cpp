#include "DeviceTestSupport.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

constexpr uint16_t kDrawMeshGLWidth = 64;
constexpr uint16_t kDrawMeshGLHeight = 48;

// The kernel's device started on OpenGL (Mesa under the test's X server)
// on its fixed-function pipeline, drawing into its window.
class DrawMeshGLFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kDrawMeshGLWidth, kDrawMeshGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverOpenGL);
        ASSERT_TRUE(device->GetCaps().fixedFunction);
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        device->SetClearColor(GFXColor().SetR8G8B8A8(0x000000FFu));
    }
    // A quad filling the viewport, facing the viewer (+z).
    static GFXVertexBuffer *Quad(GFXVertexBuffer::VertexFormat format)
    {
        GFXVertexBuffer *quad = nullptr;
        if (!GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, 6, &quad))
            return nullptr;
        float const corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
        quad->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone);
        for (uint32_t i = 0; i < 6; ++i) {
            quad->SetPosition(i, corners[i][0], corners[i][1], 0.0f);
            quad->SetNormal(i, 0.0f, 0.0f, 1.0f);
        }
        quad->Unlock();
        return quad;
    }
    // Begins a scene with identity matrices, no ambient light and the quad
    // as the vertex source.
    bool BeginQuadScene(GFXVertexBuffer *quad)
    {
        Matrix44 identity;
        identity.SetIdentity();
        if (!device->BeginScene(true, true, false))
            return false;
        device->SetProjMatrix(identity);
        device->SetViewMatrix(identity, nullptr);
        device->SetModelMatrix(identity, nullptr);
        device->SetGlobalAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
        device->SetDepthBufferAcces(true, true);
        device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
        device->SetVertexSource(quad);
        return true;
    }
    void TearDown() override
    {
        device->RemoveAllLights();
        device->SetVertexSource(nullptr);
        device->SetMaterial(nullptr);
        device->SetMaxVertexLightPerPass(6);
        KernelFixture::TearDown();
    }

    GFXDevice *device = nullptr;
};

} // namespace

// A quad facing the viewer, lit by two directional lights with one light
// per pass, is drawn in two passes: the first with the emissive colour and
// the first light, the second adding the other light on top. Lit colours
// are stored at half strength and the texture stage doubles them, so each
// pixel equals 2 x (emissive + sum of colour x max(0, n . l)) over both
// lights.
TEST_F(DrawMeshGLFixture, TwoPassLitQuadAddsBothLights)
{
    GFXVertexBuffer *quad = Quad(GFXVertexBuffer::kFormatPNT);
    ASSERT_NE(quad, nullptr);

    GFXMaterial *material = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&material));
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x101010FFu));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));

    // Directions the light travels; the surface faces +z.
    GFXLight lights[2];
    lights[0].iType = lights[1].iType = GFXLight::kTypeDirectional;
    lights[0].vPosition = Vector3(0.0f, 0.0f, -1.0f);
    lights[0].oColor = GFXColor().SetR8G8B8A8(0x402000FFu);
    lights[1].vPosition = Vector3(0.0f, -0.6f, -0.8f);
    lights[1].oColor = GFXColor().SetR8G8B8A8(0x001450FFu);

    ASSERT_TRUE(BeginQuadScene(quad));
    device->SetMaterial(material);
    device->SetMaxVertexLightPerPass(1);
    device->AddLight(&lights[0]);
    device->AddLight(&lights[1]);
    uint32_t const drawCalls = device->GetFrameStatistics().iDrawCalls;
    EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(device->GetFrameStatistics().iDrawCalls - drawCalls, 2u) << "one pass per light";

    // The expected colour from the lighting equation.
    Vector3 const normal(0.0f, 0.0f, 1.0f);
    float rgb[3] = {32.0f / 255.0f, 32.0f / 255.0f, 32.0f / 255.0f}; // twice the emissive
    for (GFXLight const &light : lights) {
        Vector3 const d = light.vPosition;
        float const length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        float const lambert = std::max(0.0f, -(normal.x * d.x + normal.y * d.y + normal.z * d.z) / length);
        rgb[0] += 2.0f * light.oColor.GetRF() * lambert;
        rgb[1] += 2.0f * light.oColor.GetGF() * lambert;
        rgb[2] += 2.0f * light.oColor.GetBF() * lambert;
    }
    uint32_t expected = 0xFF;
    for (int k = 0; k < 3; ++k)
        expected |= uint32_t(std::lround(std::min(rgb[k], 1.0f) * 255.0f)) << (24 - 8 * k);

    device->Flush(true);
    uint16_t const xs[3] = {4, kDrawMeshGLWidth / 2, kDrawMeshGLWidth - 5};
    uint16_t const ys[3] = {4, kDrawMeshGLHeight / 2, kDrawMeshGLHeight - 5};
    for (uint16_t x : xs)
        for (uint16_t y : ys)
            EXPECT_TRUE(DeviceTest::ColorNear(
                DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, y), expected))
                << "pixel " << x << ", " << y;

    device->RemoveAllLights();
    EXPECT_TRUE(device->EndScene());
    material->Release();
    quad->Release();
}

// A quad with a base texture, a light map and two directional lights, one
// light per pass. The first pass adds the light map to the first light and
// doubles the sum over the base map; the second adds the other light,
// doubled over the base map, without the light map. Expected pixels come
// from those equations: 2 x base x (light map + first light) + 2 x base x
// second light.
TEST_F(DrawMeshGLFixture, BaseMapLightMapAndTwoLights)
{
    GFXDeviceCaps const &caps = device->GetCaps();
    if (!caps.textureEnvCombine || !caps.textureEnvAdd || caps.maxTextureUnits < 2)
        GTEST_SKIP() << "the OpenGL driver has no texture combiners";
    GFXVertexBuffer *quad = Quad(GFXVertexBuffer::kFormatPNTT);
    ASSERT_NE(quad, nullptr);

    GFXTexture *base = DeviceTest::PlainTexture(0x8080FFFFu);
    GFXTexture *lightMap = DeviceTest::PlainTexture(0x202020FFu);

    GFXMaterial *material = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&material));
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
    material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetEffectMap0Texture(base);
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingLightMap);

    GFXLight lights[2];
    lights[0].iType = lights[1].iType = GFXLight::kTypeDirectional;
    lights[0].vPosition = Vector3(0.0f, 0.0f, -1.0f);
    lights[0].oColor = GFXColor().SetR8G8B8A8(0x404040FFu);
    lights[1].vPosition = Vector3(0.0f, -0.6f, -0.8f);
    lights[1].oColor = GFXColor().SetR8G8B8A8(0x200000FFu);

    ASSERT_TRUE(BeginQuadScene(quad));
    device->SetLightMapSource(quad);
    device->SetLightMap(lightMap);
    device->SetMaterial(material);
    device->SetMaxVertexLightPerPass(1);
    device->AddLight(&lights[0]);
    device->AddLight(&lights[1]);
    EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));

    float const baseRGB[3] = {128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
    float const lightMapGrey = 32.0f / 255.0f;
    float const lambert[2] = {1.0f, 0.8f};
    auto channel = [](GFXColor const &c, int k) {
        return k == 0 ? c.GetRF() : k == 1 ? c.GetGF() : c.GetBF();
    };
    uint32_t expected = 0xFF;
    for (int k = 0; k < 3; ++k) {
        float const first =
            std::min(1.0f, 2.0f * baseRGB[k] *
                               std::min(1.0f, lightMapGrey + channel(lights[0].oColor, k) * lambert[0]));
        float const second = std::min(1.0f, 2.0f * baseRGB[k] * channel(lights[1].oColor, k) * lambert[1]);
        expected |= uint32_t(std::lround(std::min(first + second, 1.0f) * 255.0f)) << (24 - 8 * k);
    }
    device->Flush(true);
    for (uint16_t x : {uint16_t(4), uint16_t(kDrawMeshGLWidth / 2), uint16_t(kDrawMeshGLWidth - 5)})
        EXPECT_TRUE(DeviceTest::ColorNear(
            DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(), x, kDrawMeshGLHeight / 2),
            expected))
            << "pixel " << x;

    device->RemoveAllLights();
    EXPECT_TRUE(device->EndScene());
    device->SetLightMap(nullptr);
    device->SetLightMapSource(nullptr);
    material->Release();
    base->Release();
    lightMap->Release();
    quad->Release();
}

// While shadows are drawn an index source gives only its indices meant
// for shadows: two triangles of which one is for shadows draw one.
TEST_F(DrawMeshGLFixture, AShadowPassDrawsOnlyTheIndicesMeantForShadows)
{
    GFXVertexBuffer *quad = Quad(GFXVertexBuffer::kFormatPNT);
    ASSERT_NE(quad, nullptr);
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &indices));
    ASSERT_TRUE(indices->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 6; ++i)
        indices->SetIndex(i, i);
    indices->Unlock();
    indices->SetShadowUsableIndexCount(3);

    ASSERT_TRUE(BeginQuadScene(quad));
    device->SetIndexSource(indices);
    uint32_t const before = device->GetFrameStatistics().iTriangles;
    device->DrawPrimitives();
    EXPECT_EQ(device->GetFrameStatistics().iTriangles - before, 2u);
    ASSERT_TRUE(device->DrawShadowBegin(false, nullptr));
    device->DrawPrimitives();
    EXPECT_EQ(device->GetFrameStatistics().iTriangles - before, 3u);
    ASSERT_TRUE(device->DrawShadowEnd());
    device->DrawPrimitives();
    EXPECT_EQ(device->GetFrameStatistics().iTriangles - before, 5u);
    device->SetIndexSource(nullptr);
    EXPECT_TRUE(device->EndScene());
    indices->Release();
    quad->Release();
}

namespace {

// A buffer of `count` vertices of the format; colour buffers are red.
GFXVertexBuffer *SideBuffer(GFXVertexBuffer::VertexFormat format, uint32_t count)
{
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0, count, &vb))
        return nullptr;
    if (vb->HasColorInfos() && count > 0 &&
        vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < count; ++i)
            vb->SetColorRGBA(i, GFXColor().SetR8G8B8A8(0xFF0000FFu));
        vb->Unlock();
    }
    return vb;
}

} // namespace

// Colours, tangents and light-map coordinates come from buffers of their
// own. One that holds fewer vertices than the draw reads from the vertex
// source (all six of the quad through indices, its usable ones without) is
// left out of the draw; as many or more stay.
TEST_F(DrawMeshGLFixture, SideStreamsShorterThanTheDrawAreLeftOut)
{
    GFXVertexBuffer *quad = Quad(GFXVertexBuffer::kFormatPNTT);
    ASSERT_NE(quad, nullptr);
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 3, &indices));
    ASSERT_TRUE(indices->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 3; ++i)
        indices->SetIndex(i, i);
    indices->Unlock();
    GFXTexture *lightMap = DeviceTest::PlainTexture(0x202020FFu);
    GFXMaterial *material = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&material));
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x404040FFu));

    enum Stream
    {
        kColour,
        kTangent,
        kLightMap
    };
    struct Case
    {
        char const *sName;
        Stream eStream;
        uint32_t iVertices;
        bool bIndexed;
        uint32_t iUsable;
        bool bKept;
    } const cases[] = {
        {"colours for every vertex", kColour, 6, false, 6, true},
        {"colours one short", kColour, 5, false, 6, false},
        {"no colours at all", kColour, 0, false, 6, false},
        {"colours for the usable vertices", kColour, 3, false, 3, true},
        {"colours for the usable vertices, drawn through indices", kColour, 3, true, 3, false},
        {"colours for every vertex, through indices", kColour, 6, true, 6, true},
        {"tangents one short", kTangent, 5, false, 6, false},
        {"tangents for every vertex", kTangent, 6, true, 6, true},
        {"light-map coordinates one short, through indices", kLightMap, 5, true, 6, false},
        {"more light-map coordinates than vertices", kLightMap, 8, false, 6, true},
    };
    GFXVertexBuffer::VertexFormat const formats[] = {
        GFXVertexBuffer::kFormatC, GFXVertexBuffer::kFormatTangent, GFXVertexBuffer::kFormatT};
    ASSERT_TRUE(BeginQuadScene(quad));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        GFXVertexBuffer *side = SideBuffer(formats[c.eStream], c.iVertices);
        ASSERT_NE(side, nullptr);
        quad->SetUsableVertexCount(c.iUsable);
        device->SetIndexSource(c.bIndexed ? indices : nullptr);
        device->SetColorSource(c.eStream == kColour ? side : nullptr);
        device->SetTangentSource(c.eStream == kTangent ? side : nullptr);
        device->SetLightMapSource(c.eStream == kLightMap ? side : nullptr);
        device->SetLightMap(c.eStream == kLightMap ? lightMap : nullptr);
        device->SetMaterial(material);
        EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
        GFXVertexBuffer *held[3] = {};
        device->GetColorSource(held[kColour]);
        device->GetTangentSource(held[kTangent]);
        device->GetLightMapSource(held[kLightMap]);
        EXPECT_EQ(held[c.eStream], c.bKept ? side : nullptr);
        side->Release();
    }
    quad->SetUsableVertexCount(6);
    device->SetIndexSource(nullptr);
    device->SetColorSource(nullptr);
    device->SetTangentSource(nullptr);
    device->SetLightMapSource(nullptr);
    device->SetLightMap(nullptr);
    EXPECT_TRUE(device->EndScene());
    material->Release();
    lightMap->Release();
    indices->Release();
    quad->Release();
}

// A quad whose material takes its colour from the vertices: red colours for
// all six vertices turn it red, while a colour buffer for only the first
// three leaves it as drawn without colours, on both of its triangles: the
// material's emissive 0x40 grey, which the texture stage doubles to 0x80.
TEST_F(DrawMeshGLFixture, AColourStreamTooShortLeavesTheMaterialsColour)
{
    GFXVertexBuffer *quad = Quad(GFXVertexBuffer::kFormatPNT);
    ASSERT_NE(quad, nullptr);
    GFXMaterial *material = nullptr;
    ASSERT_TRUE(GFXMaterial::Create(&material));
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x404040FFu));
    material->SetAmbient(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetSpecular(GFXColor().SetR8G8B8A8(0x000000FFu));
    material->SetPreLightingReceiver(true);
    material->SetPreLightingType(GFXMaterial::kPreLightingVertexColors);

    auto draw = [&](GFXVertexBuffer *colours) {
        std::vector<uint32_t> pixels;
        if (!BeginQuadScene(quad))
            return pixels;
        device->SetColorSource(colours);
        device->SetMaterial(material);
        device->Draw(false, false, false, 1.0f, 0.0f, 1.0f);
        device->Flush(true);
        // One pixel inside each triangle, near the corners off the diagonal.
        for (uint16_t y : {uint16_t(4), uint16_t(kDrawMeshGLHeight - 5)})
            pixels.push_back(DeviceTest::ReadTargetPixel(device->GetDefaultRenderTarget(),
                                                         uint16_t(kDrawMeshGLWidth - 5), y));
        device->SetColorSource(nullptr);
        EXPECT_TRUE(device->EndScene());
        return pixels;
    };
    std::vector<uint32_t> const plain = draw(nullptr);
    ASSERT_EQ(plain.size(), 2u);
    for (uint32_t pixel : plain)
        EXPECT_TRUE(DeviceTest::ColorNear(pixel, 0x808080FFu));

    GFXVertexBuffer *full = SideBuffer(GFXVertexBuffer::kFormatC, 6);
    GFXVertexBuffer *shortColours = SideBuffer(GFXVertexBuffer::kFormatC, 3);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(shortColours, nullptr);
    std::vector<uint32_t> const red = draw(full);
    ASSERT_EQ(red.size(), 2u);
    for (uint32_t pixel : red)
        EXPECT_FALSE(DeviceTest::ColorNear(pixel, 0x808080FFu)) << "the colour stream shows";
    std::vector<uint32_t> const cut = draw(shortColours);
    ASSERT_EQ(cut.size(), 2u);
    for (uint32_t pixel : cut)
        EXPECT_TRUE(DeviceTest::ColorNear(pixel, 0x808080FFu));
    full->Release();
    shortColours->Release();
    material->Release();
    quad->Release();
}
