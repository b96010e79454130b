/*
 * Runs the graphics device on OpenGL and judges it by pixels read back from whatever framebuffer
 * is bound. One test nests a render-to-texture object inside a render-to-framebuffer object, and
 * checks after each step which surface is current by the colour it was cleared to. The other draws
 * a frame, has the kernel handle a context loss, and draws it again from the rebuilt objects.
 * Clearing and reading both act on the current binding, so the order of enable and disable calls
 * decides what each check sees.
 */
#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "platform/gl/GLEntryPoints.h"

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using Ctx = GFXDeviceContext;

// Sampling every third pixel of this window gives 22 columns and 16 rows, which the pixel indices
// in the context loss test rely on.
constexpr uint16_t kRenderToGLWidth = 64;
constexpr uint16_t kRenderToGLHeight = 48;

// The kernel's device started on the hardware OpenGL path, with textures
// and buffers made through the kernel as the engine makes them.
class RenderToGLFixture : public KernelTest::KernelFixture
{
protected:
    // The context is fetched after Init, once the device has been started, and is borrowed like
    // the device itself.
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, kRenderToGLWidth, kRenderToGLHeight, false, false, 0, false, nullptr,
                                 false, false, false, false));
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
    }

    // The textures are released before the kernel whose factory made them is torn down. Buffers
    // and render-to objects are not tracked here; each test has to free its own.
    void TearDown() override
    {
        for (GFXTexture *texture : aTextures)
            texture->Release();
        KernelFixture::TearDown();
    }

    // A texture of the kernel's factory made by `make`; null on failure.
    template <class Make> GFXTexture *Texture(Make make)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
        auto *texture = static_cast<GFXTexture *>(resource);
        if (texture == nullptr)
            return nullptr;
        // Listed before `make` runs, so a texture that fails to build is still released at the
        // end.
        aTextures.push_back(texture);
        return make(*texture) ? texture : nullptr;
    }
    GFXTexture *ColorTarget(uint16_t side)
    {
        return Texture([&](GFXTexture &t) {
            return t.CreateColor32(side, side, 1, GFXTexture::kUsageRenderTarget, 0, GFXColor(), nullptr,
                                   GFXTexture::kFormatRGBA8, 1);
        });
    }
    // The usage picks the kind of depth storage: a render buffer, which is counted among the
    // device's hardware render buffers, or a depth texture.
    GFXTexture *Depth(uint16_t side, GFXTexture::Usage usage)
    {
        return Texture([&](GFXTexture &t) { return t.CreateDepth24(side, side, 1, usage, 0, GFXColor()); });
    }

    // The colour at x, y (from the bottom row) of what the current context
    // reads from, as RGBA.
    uint32_t ReadPixel(uint16_t x, uint16_t y)
    {
        uint8_t p[4] = {};
        auto const &gl = Tovarin::Platform::GLEntryPoints::Get();
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        // Red goes into the highest byte, so the bytes FF 80 40 FF give 0xFF8040FF on any host.
        // The casts come before the shifts because 255 << 24 does not fit a signed int.
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

    // Clears whichever surface is current. A failed assertion leaves only this helper, and the
    // calling test carries on.
    void Clear(uint32_t rgba)
    {
        ASSERT_TRUE(context->Clear(true, true, false, GFXColor().SetR8G8B8A8(rgba), true, true, true, true));
    }

    GFXDevice *device = nullptr;
    Ctx *context = nullptr;
    std::vector<GFXTexture *> aTextures;
};

} // namespace

// A render-to-texture object entered inside a render-to-framebuffer object
// returns to it; a framebuffer object cannot be entered from inside a
// texture one; each draws into its own colour texture, and the window
// comes back when both end.
TEST_F(RenderToGLFixture, FramebufferObjectsNestAndReturn)
{
    // This texture belongs to the device: it is not put in the fixture's list and must not be
    // released here.
    GFXTexture *dummy = nullptr;
    EXPECT_TRUE(device->GetDummyTexture(dummy)) << "made when the back end starts";
    EXPECT_NE(device->GetDummyMaterial(), nullptr);

    // The two sides differ on purpose for the checks below: pixel 31, 31 exists in the outer
    // target but lies outside the inner one, whose last pixel is 15, 15.
    GFXTexture *outerColor = ColorTarget(32);
    GFXTexture *outerDepth = Depth(32, GFXTexture::kUsageRenderBuffer);
    GFXTexture *innerColor = ColorTarget(16);
    GFXTexture *innerDepth = Depth(16, GFXTexture::kUsageRenderTarget);
    ASSERT_TRUE(outerColor && outerDepth && innerColor && innerDepth);
    // Only the outer depth was made as a render buffer, so the count is one.
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareRenderBuffers).GetCount(), 1u);

    struct Refused
    {
        char const *sName;
        GFXTexture *pColor;
        GFXTexture *pDepth;
    } const refused[] = {
        {"depth only with a depth render buffer", nullptr, outerDepth},
        {"a colour texture that is no render target", dummy, innerDepth},
        {"no depth", innerColor, nullptr},
    };
    for (Refused const &r : refused) {
        // Starts at a value other than zero, so the check below proves that a refused call writes
        // zero itself.
        GFXHandle handle = 1;
        EXPECT_FALSE(device->CreateRenderToTextureObject(r.pColor, r.pDepth, nullptr, handle)) << r.sName;
        EXPECT_EQ(handle, 0u) << r.sName;
    }

    GFXHandle outer = 0, inner = 0, depthOnly = 0;
    ASSERT_TRUE(device->CreateRenderToFramebufferObject(outerColor, outerDepth, nullptr, outer));
    ASSERT_TRUE(device->CreateRenderToTextureObject(innerColor, innerDepth, nullptr, inner));
    // Depth alone is accepted when it is a depth texture, unlike the depth render buffer refused
    // above.
    GFXTexture *shadowDepth = Depth(16, GFXTexture::kUsageRenderTarget);
    ASSERT_TRUE(device->CreateRenderToTextureObject(nullptr, shadowDepth, nullptr, depthOnly));
    // The framebuffer object is kept in a list of its own, so only the inner and the depth-only
    // objects count here.
    EXPECT_EQ(device->GetRenderToTextureObjects().GetCount(), 2u);

    // The window, the outer and the inner target each get a colour of their own, so a single pixel
    // tells which of them is bound.
    Clear(0x000000FFu);
    ASSERT_TRUE(device->EnableRenderToFramebuffer(outer));
    Clear(0xFF0000FFu);
    EXPECT_EQ(ReadPixel(31, 31), 0xFF0000FFu);
    ASSERT_TRUE(device->EnableRenderToTexture(inner));
    EXPECT_TRUE(device->IsRenderingToTexture());
    EXPECT_FALSE(device->EnableRenderToFramebuffer(outer)) << "not from inside a render-to-texture object";
    Clear(0x00FF00FFu);
    EXPECT_EQ(ReadPixel(15, 15), 0x00FF00FFu);
    ASSERT_TRUE(device->DisableRenderToTexture());
    // Still red although the inner target was cleared to green: the binding went back, and the
    // inner clear did not reach the outer texture.
    EXPECT_EQ(ReadPixel(31, 31), 0xFF0000FFu) << "back in the framebuffer object";
    ASSERT_TRUE(device->DisableRenderToFramebuffer());
    EXPECT_EQ(ReadPixel(0, 0), 0x000000FFu) << "back in the window";

    // The window copied into a texture of another size keeps to the
    // overlapping corner; a texture of the surface's size takes it whole.
    Clear(0x3366CCFFu);
    // The window is 64 x 48, so the overlap is the full 32 x 32 texture and pixel 31, 31 is the
    // last one copied.
    GFXTexture *copy = ColorTarget(32);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(device->GetDefaultRenderTarget()->CopyToTexture(copy));
    ASSERT_TRUE(device->EnableRenderToFramebuffer(outer));
    EXPECT_EQ(ReadPixel(31, 31), 0xFF0000FFu) << "the framebuffer's own texture is untouched";
    ASSERT_TRUE(device->DisableRenderToFramebuffer());
    GFXHandle copied = 0;
    // The copy can be read only as the colour of an object that is bound. Its depth texture is
    // smaller than the colour, which is accepted here.
    ASSERT_TRUE(device->CreateRenderToTextureObject(copy, innerDepth, nullptr, copied));
    ASSERT_TRUE(device->EnableRenderToTexture(copied));
    EXPECT_EQ(ReadPixel(31, 31), 0x3366CCFFu);
    ASSERT_TRUE(device->DisableRenderToTexture());

    // The objects go before their textures, which TearDown releases.
    device->DestroyRenderToTextureObject(copied);
    device->DestroyRenderToTextureObject(depthOnly);
    device->DestroyRenderToTextureObject(inner);
    device->DestroyRenderToFramebufferObject(outer);
    EXPECT_EQ(inner, 0u);
    EXPECT_EQ(outer, 0u);
    EXPECT_EQ(device->GetRenderToTextureObjects().GetCount(), 0u);
    EXPECT_EQ(device->GetRenderToFramebufferObjects().GetCount(), 0u);
}

// With system copies kept, a lost context rebuilds every buffer, texture
// and render target, and the next frame is the same to the pixel.
TEST_F(RenderToGLFixture, ContextLossRebuildsEverythingAndTheFrameIsUnchanged)
{
    // Set before the texture is made, so that its texels are kept in system memory; the rebuild
    // after the loss takes the picture from there.
    device->GetCaps().keepTextureSystemCopy = 1;
    unsigned char const texels[16] = {0xFF, 0x80, 0x40, 0xFF, 0x40, 0xFF, 0x80, 0xFF,
                                      0x80, 0x40, 0xFF, 0xFF, 0x20, 0x20, 0x20, 0xFF};
    GFXTexture *texture = Texture([&](GFXTexture &t) {
        return t.CreateColor32(2, 2, 1, GFXTexture::kUsageStatic, 0, GFXColor(), texels,
                               GFXTexture::kFormatRGBA8, 1);
    });
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->GetSystemCopy(), nullptr);

    GFXVertexBuffer *quad = nullptr;
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 4, &quad));
    float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // Positions and the other vertex values are written between Lock and Unlock.
    ASSERT_TRUE(quad->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 4; ++i) {
        // Corner -1, -1 becomes position -0.5, -0.5 with texture coordinate 0, 0, and corner 1, 1
        // becomes 0.5, 0.5 with 1, 1. The quad thus fills the middle half of the window in each
        // direction, and the whole texture spans it.
        quad->SetPosition(i, corners[i][0] * 0.5f, corners[i][1] * 0.5f, 0.0f);
        quad->SetNormal(i, 0.0f, 0.0f, 1.0f);
        quad->SetTexCoord(i, 0, (corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2);
    }
    quad->Unlock();
    GFXIndexBuffer *indices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 4, &indices));
    ASSERT_TRUE(indices->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone));
    for (uint32_t i = 0; i < 4; ++i)
        indices->SetIndex(i, i);
    indices->Unlock();
    // This buffer and the empty one below are cases the rebuild has to pass over: neither is to
    // gain a device object, and neither may stop the others from being rebuilt.
    GFXVertexBuffer *systemOnly = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageSystemMemory, 0,
                                        4, &systemOnly));
    GFXVertexBuffer *empty = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::CreateEmpty(&empty));
    ASSERT_NE(quad->GetDeviceObject(), 0u);
    ASSERT_NE(indices->GetDeviceObject(), 0u);

    // One target has a render buffer for depth and the other a depth texture, so both kinds go
    // through the loss.
    GFXTexture *targets[2][2] = {{ColorTarget(16), Depth(16, GFXTexture::kUsageRenderBuffer)},
                                 {ColorTarget(8), Depth(8, GFXTexture::kUsageRenderTarget)}};
    // The rebuild writes the new handles into these elements, so the array has to outlive the
    // objects. The frame below captures it by reference and picks up the new values.
    GFXHandle renderTo[2] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(device->CreateRenderToTextureObject(targets[i][0], targets[i][1], nullptr, renderTo[i]));

    // Declared outside the frame because the context is given its address; here it stays valid
    // after the frame returns.
    GFXHandle stageTexture = 0;
    // One frame: each render target cleared to its colour, then the
    // textured quad drawn through the device into the window.
    auto frame = [&]() {
        uint32_t const colors[2] = {0x123456FFu, 0x654321FFu};
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(device->EnableRenderToTexture(renderTo[i]));
            Clear(colors[i]);
            EXPECT_EQ(ReadPixel(1, 1), colors[i]) << "render target " << i;
            EXPECT_TRUE(device->DisableRenderToTexture());
        }
        // A frame starts from the reset states, as a scene does.
        context->ResetStates();
        // Set after the reset, which would otherwise undo it, and flushed before the clear.
        context->SetViewport(0, 0, kRenderToGLWidth, kRenderToGLHeight);
        context->FlushStates();
        Clear(0x000000FFu);
        // Read again in each frame, since the rebuild may give the texture another handle.
        stageTexture = texture->GetDeviceHandle();
        context->SetTexture(0, &stageTexture, Ctx::kTextureKind2D);
        // The texture is selected as the only colour argument, so the pixels show its texels
        // unmixed with lighting or vertex colour.
        context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpSelectArgument0);
        context->SetTextureStageState(0, Ctx::kStageColorArgument0, Ctx::kArgTexture);
        context->SetTextureStageState(0, Ctx::kStageAlphaArgument0, Ctx::kArgTexture);
        uint32_t const stride = quad->GetVertexSize();
        GFXHandle const vertices = quad->GetDeviceObject();
        // With a buffer given and no client pointer, the position is found by its byte offset
        // inside the buffer.
        context->SetStream(Ctx::kStreamPosition, nullptr, vertices, uint32_t(quad->GetPositionOffset()),
                           stride, true);
        context->SetStream(Ctx::kStreamTexCoord0, nullptr, vertices, uint32_t(quad->GetTexCoordOffset(0)),
                           stride, true);
        device->SetVertexSource(quad);
        device->SetIndexSource(indices);
        device->SetPrimitiveType(GFXDevice::kPrimitiveQuadList);
        device->DrawPrimitives();
        // The sources and streams are taken off again, so the loss does not find the device still
        // pointing at these buffers.
        device->SetVertexSource(nullptr);
        device->SetIndexSource(nullptr);
        context->ClearStreams();
        std::vector<uint32_t> pixels;
        for (uint16_t y = 0; y < kRenderToGLHeight; y += 3)
            for (uint16_t x = 0; x < kRenderToGLWidth; x += 3)
                pixels.push_back(ReadPixel(x, y));
        return pixels;
    };
    std::vector<uint32_t> const before = frame();
    // Row 6 and column 8 of the samples are pixel x 24, y 18. The quad covers x 16 to 48 and y 12
    // to 36, so its centre is at about a quarter of the texture both ways, inside the first texel,
    // FF 80 40 FF.
    EXPECT_EQ(before[6 * 22 + 8], 0xFF8040FFu) << "a texel drawn";
    EXPECT_EQ(before[0], 0x000000FFu) << "outside the quad";

    // The main renderer, made on first use, exists before the loss with the
    // buffers of its own meshes.
    ASSERT_NE(kernel->GetMainRenderer(), nullptr);
    // Equal counts before and after show that the rebuild neither dropped an object nor left an
    // old one beside its replacement.
    uint32_t const buffers = device->GetHardwareObjects(GFXDevice::kHardwareVertexBuffers).GetCount();
    uint32_t const textures = device->GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount();
    // Earlier log lines are dropped, so the counts below cover the loss handling alone.
    Lines().clear();
    ASSERT_TRUE(kernel->HandleGraphicContextLoss());
    EXPECT_EQ(CountLines('M', int(LogCategory::kDebug), "Handling graphic context loss..."), 1);
    // The one warning comes from the buffer made with CreateEmpty, which has nothing to lock.
    EXPECT_EQ(CountLines('W', int(LogCategory::kDebug), "Locking an empty vertex buffer"), 1);
    EXPECT_EQ(systemOnly->GetDeviceObject(), 0u) << "system memory only: no device object";
    EXPECT_NE(quad->GetDeviceObject(), 0u);
    EXPECT_NE(indices->GetDeviceObject(), 0u);
    EXPECT_NE(texture->GetDeviceHandle(), 0u);
    for (int i = 0; i < 2; ++i)
        EXPECT_NE(renderTo[i], 0u) << "render target " << i << " has a new object";
    EXPECT_EQ(device->GetRenderToTextureObjects().GetCount(), 2u);
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareVertexBuffers).GetCount(), buffers);
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount(), textures);

    std::vector<uint32_t> const after = frame();
    // Compares all 352 samples; the frame itself has also checked both render targets again.
    EXPECT_EQ(after, before);

    // Taken by reference, because destroying writes zero back into the array. The buffers are then
    // released by hand.
    for (GFXHandle &handle : renderTo)
        device->DestroyRenderToTextureObject(handle);
    empty->Release();
    systemOnly->Release();
    indices->Release();
    quad->Release();
}
