#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/KernelTestSupport.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceRenderToD3D9Tests {

namespace D3D = Platform::D3D9;

// The kernel's device started on the Direct3D 9 stand-in, with textures
// made through the kernel as the engine makes them, and the render-to-
// texture capability the record can grant.
class RenderToD3D9Fixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, false, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverDirect3D9);
        device->GetCaps().framebufferObjects = 1;
        device->GetCaps().depthTextures = 1;
        d3d = GetContextDevice_DX9(GFXDeviceContext::GetCurrent());
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        for (GFXTexture *texture : aTextures)
            texture->Release();
        KernelFixture::TearDown();
        D3D::Reset();
    }

    template <class Make> GFXTexture *Texture(Make make)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
        auto *texture = static_cast<GFXTexture *>(resource);
        if (texture == nullptr)
            return nullptr;
        // Listed before `make` runs, so a texture whose creation fails is still released in
        // TearDown even though the caller gets null.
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
    GFXTexture *DepthTarget(uint16_t side)
    {
        return Texture([&](GFXTexture &t) {
            return t.CreateDepth24(side, side, 1, GFXTexture::kUsageRenderTarget, 0, GFXColor());
        });
    }
    // The query hands out a counted reference, which is given back at once. The result is
    // therefore borrowed: good for comparing or for reading a name while the surface stays bound,
    // and not to be released by the caller.
    D3D::Surface *BoundTarget() const
    {
        D3D::Surface *s = nullptr;
        d3d->GetRenderTarget(0, s);
        if (s != nullptr)
            s->Release();
        return s;
    }
    D3D::Surface *BoundDepth() const
    {
        D3D::Surface *s = nullptr;
        d3d->GetDepthStencilSurface(s);
        if (s != nullptr)
            s->Release();
        return s;
    }
    // Searches the journal from its newest line backwards and returns that line from `part`
    // onwards, so whatever precedes the match is cut off. Returns an empty string when no line
    // matches.
    static std::string Last(std::string const &part)
    {
        for (auto it = D3D::Journal().rbegin(); it != D3D::Journal().rend(); ++it) {
            size_t const at = it->find(part);
            if (at != std::string::npos)
                return it->substr(at);
        }
        return "";
    }

    GFXDevice *device = nullptr;
    D3D::Device *d3d = nullptr;
    std::vector<GFXTexture *> aTextures;
};

TEST_F(RenderToD3D9Fixture, D3D9RenderToTextureSwapsTheBoundSurfacesAndBack)
{
    GFXTexture *color = ColorTarget(16);
    GFXTexture *depth = DepthTarget(16);
    ASSERT_NE(color, nullptr);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(color->GetDeviceHandle3(), 0u) << "render targets get their companion surface";
    ASSERT_NE(depth->GetDeviceHandle3(), 0u);

    GFXHandle first = 0, second = 0;
    ASSERT_TRUE(device->CreateRenderToTextureObject(color, depth, nullptr, first));
    ASSERT_TRUE(device->CreateRenderToTextureObject(color, depth, nullptr, second));
    EXPECT_EQ(second, first + 1) << "handles count up, one per object";

    // Noted before the switch, because disabling has to bring back exactly these two surfaces and
    // not merely some window surface.
    D3D::Surface *window = BoundTarget();
    D3D::Surface *windowDepth = BoundDepth();
    ASSERT_TRUE(device->EnableRenderToTexture(first));
    EXPECT_EQ(BoundTarget(), reinterpret_cast<D3D::Surface *>(color->GetDeviceHandle3()));
    EXPECT_EQ(BoundDepth(), reinterpret_cast<D3D::Surface *>(depth->GetDeviceHandle3()));
    EXPECT_EQ(device->GetRenderToState().hTexture, first);
    EXPECT_TRUE(device->DisableRenderToTexture());
    EXPECT_EQ(BoundTarget(), window);
    EXPECT_EQ(BoundDepth(), windowDepth);
    EXPECT_EQ(device->GetRenderToState().hTexture, 0u);

    // Zero stands for no object, and the second handle lies beyond those given out so far; both
    // are refused.
    EXPECT_FALSE(device->EnableRenderToTexture(0));
    EXPECT_FALSE(device->EnableRenderToTexture(second + 100));

    // A depth texture smaller than the colour, or one without its surface,
    // makes no object; neither does a depth texture alone here.
    GFXHandle refused = 0;
    EXPECT_FALSE(device->CreateRenderToTextureObject(ColorTarget(32), depth, nullptr, refused));
    EXPECT_FALSE(device->CreateRenderToTextureObject(color, nullptr, nullptr, refused));
    EXPECT_FALSE(device->CreateRenderToTextureObject(nullptr, depth, nullptr, refused));
    EXPECT_EQ(refused, 0u);

    // Destroying takes the handle by reference and sets it to zero, as the check on `first` shows.
    device->DestroyRenderToTextureObject(first);
    device->DestroyRenderToTextureObject(second);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(device->GetRenderToTextureObjects().GetCount(), 0u);
    GFXHandle third = 0;
    ASSERT_TRUE(device->CreateRenderToTextureObject(color, depth, nullptr, third));
    EXPECT_GT(third, second) << "handles are never reused";
    device->DestroyRenderToTextureObject(third);
}

TEST_F(RenderToD3D9Fixture, D3D9CopyToTextureTakesTheBottomLeftBlockOfTheFrame)
{
    // The back buffer has the display mode's size, 800 x 600; the 64 x 48
    // window shows its top-left corner, and the frame is drawn there: its
    // bottom rows are rows 48 - h to 48 of the back buffer.
    struct Case
    {
        // Rectangles are written left, top, right, bottom. For side 32 the source starts at row 48
        // - 32 = 16 and ends at row 48, giving 0,16,32,48, and it lands at the texture's origin as
        // 0,0,32,32. For side 128 both extents are cut to the window's 64 and 48.
        uint16_t iSide;
        char const *sFrom, *sTo;
    } const cases[] = {
        {16, "0,32,16,48", "0,0,16,16"},
        {32, "0,16,32,48", "0,0,32,32"},
        // Wider and taller than the window: the whole window.
        {128, "0,0,64,48", "0,0,64,48"},
    };
    std::string const window = BoundTarget()->GetName();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.iSide);
        GFXTexture *color = ColorTarget(c.iSide);
        ASSERT_NE(color, nullptr);
        std::string const level = reinterpret_cast<D3D::Texture *>(color->GetDeviceHandle())->GetName() + "[0]";
        ASSERT_TRUE(device->GetDefaultRenderTarget()->CopyToTexture(color));
        // Source and destination have the same size in each case, so the copy never scales. Last
        // finds this round's copy because it looks at the newest lines first.
        EXPECT_EQ(Last(".StretchRect"),
                  ".StretchRect " + window + " " + c.sFrom + " -> " + level + " " + c.sTo + " filter=0");
    }
    EXPECT_FALSE(device->GetDefaultRenderTarget()->CopyToTexture(nullptr));
    // A texture that is no render target takes no copy.
    GFXTexture *plain = Texture([](GFXTexture &t) {
        return t.CreateColor32(16, 16, 1, GFXTexture::kUsageStatic, 0, GFXColor(), nullptr, GFXTexture::kFormatBGRA8,
                               1);
    });
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(device->GetDefaultRenderTarget()->CopyToTexture(plain));
}

TEST_F(RenderToD3D9Fixture, D3D9ContextLossResetsTheDeviceAndRebuildsWhatItKeeps)
{
    // 8 x 8 texels of four bytes, all alike, so the byte checked after the rebuild does not depend
    // on channel order.
    std::vector<uint8_t> texels(8 * 8 * 4, 0x5A);
    GFXTexture *still = Texture([&](GFXTexture &t) {
        return t.CreateColor32(8, 8, 1, GFXTexture::kUsageStatic, 0, GFXColor(), texels.data(),
                               GFXTexture::kFormatBGRA8, 1);
    });
    ASSERT_NE(still, nullptr);
    GFXTexture *color = ColorTarget(16);
    GFXTexture *depth = DepthTarget(16);
    GFXHandle object = 0;
    ASSERT_TRUE(device->CreateRenderToTextureObject(color, depth, nullptr, object));
    GFXHandle const before = still->GetDeviceHandle();
    ASSERT_NE(before, 0u);

    // A present that finds the device lost and ready for a reset starts the
    // kernel's handling.
    D3D::GetSettings().ePresentResult = D3D::kErrorDeviceLost;
    // In Direct3D 9 this level means the lost device can be reset now; while it still reports
    // itself lost, a reset has to wait.
    D3D::GetSettings().eCooperativeLevel = D3D::kErrorDeviceNotReset;
    // Emptied so that the first texture creation found below belongs to the rebuild and not to the
    // set-up above.
    D3D::Journal().clear();
    EXPECT_TRUE(device->Swap());
    EXPECT_EQ(d3d->GetResetCount(), 1u);
    ASSERT_NE(still->GetDeviceHandle(), 0u);
    auto const *rebuilt = reinterpret_cast<D3D::Texture *>(still->GetDeviceHandle());
    EXPECT_EQ(rebuilt->GetLevelBytes(0)[0], 0x5A) << "rebuilt from the system copy";
    auto const reset = std::find_if(D3D::Journal().begin(), D3D::Journal().end(),
                                    [](std::string const &l) { return l.find(".Reset") != std::string::npos; });
    auto const created = std::find_if(D3D::Journal().begin(), D3D::Journal().end(),
                                      [](std::string const &l) { return l.find(".CreateTexture") != std::string::npos; });
    EXPECT_LT(reset - D3D::Journal().begin(), created - D3D::Journal().begin()) << "reset before re-creation";
    EXPECT_NE(color->GetDeviceHandle3(), 0u) << "render targets are rebuilt with their surface";
    EXPECT_NE(depth->GetDeviceHandle3(), 0u);
    EXPECT_NE(object, 0u) << "the render-to-texture object is made again in its owner's slot";
    // The handle was written anew into the local variable given at creation, so that variable has
    // to stay in place until the object is destroyed. Entering and leaving shows the new object
    // works.
    EXPECT_TRUE(device->EnableRenderToTexture(object));
    EXPECT_TRUE(device->DisableRenderToTexture());
    device->DestroyRenderToTextureObject(object);

    // A refused reset leaves the objects destroyed.
    D3D::GetSettings().eResetResult = D3D::kErrorDeviceLost;
    // Called directly this time, without a present. It returns true even though the reset is
    // refused, so success has to be judged by the handles: the texture's is zero, with nothing
    // rebuilt behind it.
    EXPECT_TRUE(kernel->HandleGraphicContextLoss());
    EXPECT_EQ(still->GetDeviceHandle(), 0u);
}

} // namespace Tovarin::EngineCore::GFXDeviceRenderToD3D9Tests
