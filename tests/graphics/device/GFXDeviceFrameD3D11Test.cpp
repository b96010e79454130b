#include "FrameComparisonSupport.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "kernel/KernelTestSupport.h"
#include "platform/d3d11/D3D11StandIn.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceFrameD3D11Tests {

namespace D3D = Platform::D3D11;
using FrameComparison::GLDraw;

// The kernel's device started on the Direct3D 11 stand-in, which shades
// every draw with the generic programs it creates.
class FrameD3D11Fixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().iCompilerVersion = 47;
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, true, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverDirect3D11);
        immediate = GetContextImmediate_DX11(GFXDeviceContext::GetCurrent());
        ASSERT_NE(immediate, nullptr);
        oScene.Make(kernel);
    }

    void TearDown() override
    {
        device->RemoveAllLights();
        device->SetVertexSource(nullptr);
        device->SetIndexSource(nullptr);
        device->SetMaterial(nullptr);
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        oScene.Release();
        KernelFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "the device lets go of what it made";
        D3D::Reset();
    }

    GFXDevice *device = nullptr;
    D3D::DeviceContext *immediate = nullptr;
    FrameComparison::Scene oScene;
};

// The draws reaching the immediate context are the OpenGL back end's
// draws: the same primitives and counts, each with both programs and a
// layout, and the material's texture where it has one.
TEST_F(FrameD3D11Fixture, DrawsMatchTheOpenGLBackEnd)
{
    immediate->ForgetDraws();
    oScene.Draw(device);
    std::vector<D3D::DrawRecord> const direct3D = immediate->GetDraws();
    EXPECT_EQ(device->GetShadersThatFailedToCompileAsString(), String(""));
    std::vector<GLDraw> const openGL =
        FrameComparison::DrawThroughOpenGL(*device, GFXDevice::kDriverDirect3D11, [&]() { oScene.Draw(device); });

    // The scene by hand: 6 indices as a triangle list, two strips of 4
    // vertices, 4 vertices as a line list.
    struct Expected
    {
        uint32_t iGLMode, iTopology, iCount;
        bool bIndexed;
        // The textured material's draws; programs need no stand-in
        // texture for the others.
        bool bTextured;
    } const expected[] = {
        {4 /* triangles */, D3D::kTopologyTriangleList, 6, true, false},
        {5 /* triangle strip */, D3D::kTopologyTriangleStrip, 4, false, true},
        {5, D3D::kTopologyTriangleStrip, 4, false, true},
        {1 /* lines */, D3D::kTopologyLineList, 4, false, false},
    };
    ASSERT_EQ(direct3D.size(), std::size(expected));
    ASSERT_EQ(openGL.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        Expected const &e = expected[i];
        D3D::DrawRecord const &d = direct3D[i];
        GLDraw const &g = openGL[i];
        EXPECT_EQ(g.iMode, e.iGLMode);
        EXPECT_EQ(d.eTopology, e.iTopology);
        EXPECT_EQ(g.iCount, e.iCount);
        EXPECT_EQ(d.iCount, e.iCount);
        EXPECT_EQ(g.bIndexed, e.bIndexed);
        EXPECT_EQ(d.bIndexed, e.bIndexed);
        EXPECT_TRUE(d.bVertexShader);
        EXPECT_TRUE(d.bPixelShader);
        EXPECT_FALSE(d.aLayout.empty()) << "a layout made from the vertex program's code";
        EXPECT_EQ(g.hTexture0, e.bTextured ? oScene.texture->GetDeviceHandle() : 0u);
        EXPECT_EQ(d.iShaderViews, e.bTextured ? 1u : 0u) << "the stage texture";
    }
}

// A fan drawn from a range of its source that does not start at vertex 0
// reads its own vertices: the fan buffer's triangles (0, t + 1, t + 2) are
// offset by the range's first vertex. Two rotated rectangles written one
// after the other into the 2D buffer (appending, which this back end does
// not ask for but a device may) are fans of 4 vertices, the second 4
// vertices after the first.
TEST_F(FrameD3D11Fixture, FanFromALaterVertexDrawsItsOwnVertices)
{
    device->GetCaps().dynamic2DBufferAppend = 1;
    ASSERT_TRUE(device->Draw2DBegin(false, 1.0f));
    immediate->ForgetDraws();
    Vector2 const min(-0.5f, -0.5f), max(0.5f, 0.5f);
    uint32_t firsts[2] = {};
    for (uint32_t &first : firsts) {
        ASSERT_TRUE(device->Draw2DRectangle(min, max, 0.5f, true, GFXColor().SetR8G8B8A8(0xFFFFFFFF), 0, nullptr,
                                            0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0));
        first = device->Get2DDrawFirstVertex();
    }
    ASSERT_TRUE(device->Draw2DEnd());
    device->GetCaps().dynamic2DBufferAppend = 0;
    EXPECT_EQ(firsts[1], firsts[0] + 4) << "the second rectangle follows the first in the buffer";
    std::vector<D3D::DrawRecord> const &draws = immediate->GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(draws[i].bIndexed);
        EXPECT_EQ(draws[i].eTopology, D3D::kTopologyTriangleList);
        EXPECT_EQ(draws[i].iCount, 6u);
        EXPECT_EQ(draws[i].iStart, 0u);
        EXPECT_EQ(draws[i].iIndexOffset, 0u);
        EXPECT_EQ(draws[i].iBaseVertex, int32_t(firsts[i]));
    }
}

} // namespace Tovarin::EngineCore::GFXDeviceFrameD3D11Tests
