#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "foundation/LogCategory.h"
#include "platform/d3d11/D3D11StandIn.h"

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceHardwareD3D11Tests {

namespace D3D = Platform::D3D11;

// The kernel's device started on the Direct3D 11 stand-in, with textures
// made through the kernel as the engine makes them.
class HardwareD3D11Fixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, true, false));
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverDirect3D11);
        // The context and the two interfaces exist only once Init has succeeded, so they are
        // fetched here and not earlier.
        context = GFXDeviceContext::GetCurrent();
        d3d = GetContextDevice_DX11(context);
        immediate = GetContextImmediate_DX11(context);
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        // The order matters. Textures are released while the kernel that made them is up, the
        // device lets go of its own objects in the kernel's teardown, and only then can the live
        // count be 0. Resetting before the count would make the check worthless.
        for (GFXTexture *texture : aTextures)
            texture->Release();
        KernelFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "every stand-in object is released at shutdown";
        D3D::Reset();
    }

    // Makes a texture resource through the kernel's factory and lets the given function fill it
    // in. Returns null when either step fails.
    template <class Make> GFXTexture *Texture(Make make)
    {
        Resource *resource = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeTexture);
        auto *texture = static_cast<GFXTexture *>(resource);
        if (texture == nullptr)
            return nullptr;
        // Recorded before it is filled in, so TearDown also releases a texture whose creation
        // failed.
        aTextures.push_back(texture);
        return make(*texture) ? texture : nullptr;
    }
    GFXTexture *ColorTarget(uint16_t width, uint16_t height)
    {
        return Texture([&](GFXTexture &t) {
            return t.CreateColor32(width, height, 1, GFXTexture::kUsageRenderTarget, 0, GFXColor(), nullptr,
                                   GFXTexture::kFormatRGBA8, 1);
        });
    }
    GFXTexture *DepthTarget(uint16_t width, uint16_t height)
    {
        return Texture([&](GFXTexture &t) {
            return t.CreateDepth24(width, height, 1, GFXTexture::kUsageRenderTarget, 0, GFXColor());
        });
    }

    GFXDevice *device = nullptr;
    // These three are borrowed from the running device; the fixture doesn't release them.
    GFXDeviceContext *context = nullptr;
    D3D::Device *d3d = nullptr;
    D3D::DeviceContext *immediate = nullptr;
    // Each entry stands for one reference, given back in TearDown.
    std::vector<GFXTexture *> aTextures;
};

// Takes each kind of buffer through creation, three uploads, two refused uploads and destruction.
// After the loop come the refusals: first by capability, then by the device itself.
TEST_F(HardwareD3D11Fixture, D3D11BuffersByUsage)
{
    struct Case
    {
        char const *sName;
        bool bIndex;
        uint8_t iUsage;
        uint32_t eUsage;
        uint32_t iBind;
        uint32_t iCPU;
    } const cases[] = {
        {"static vertex", false, 0, D3D::kUsageDefault, D3D::kBindVertexBuffer, 0},
        {"dynamic vertex", false, 1, D3D::kUsageDynamic, D3D::kBindVertexBuffer, D3D::kCPUAccessWrite},
        {"static index", true, 0, D3D::kUsageDefault, D3D::kBindIndexBuffer, 0},
        {"dynamic index", true, 1, D3D::kUsageDynamic, D3D::kBindIndexBuffer, D3D::kCPUAccessWrite},
        {"other usage as static", true, 7, D3D::kUsageDefault, D3D::kBindIndexBuffer, 0},
    };
    std::vector<uint8_t> data(16);
    // Bytes 1 to 16, so no byte is 0 and each one tells its own position.
    std::iota(data.begin(), data.end(), uint8_t(1));
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        GFXHandle handle = 0;
        // The 16 is a size in bytes and not a number of elements: it comes back unchanged as the
        // byte width, although the element sizes are 2 and 12.
        ASSERT_TRUE(c.bIndex ? device->CreateHardwareIndexBuffer(handle, 2, 16, c.iUsage, 0)
                             : device->CreateHardwareVertexBuffer(handle, 12, 16, c.iUsage, 0, 0));
        auto *buffer = reinterpret_cast<D3D::Buffer *>(handle);
        EXPECT_EQ(buffer->GetDescription().iByteWidth, 16u);
        EXPECT_EQ(buffer->GetDescription().eUsage, c.eUsage);
        EXPECT_EQ(buffer->GetDescription().iBindFlags, c.iBind);
        EXPECT_EQ(buffer->GetDescription().iCPUAccessFlags, c.iCPU);
        auto list = c.bIndex ? GFXDevice::kHardwareIndexBuffers : GFXDevice::kHardwareVertexBuffers;
        EXPECT_EQ(device->GetHardwareObjects(list).GetCount(), 1u);

        // Static buffers take region updates; dynamic ones are mapped on
        // every upload: lock option 2 keeps the rest of the buffer, any
        // other discards it.
        ASSERT_TRUE(device->UpdateHardwareVertexBuffer(handle, 0, 16, data.data(), 1));
        EXPECT_EQ(buffer->GetBytes(), data);
        uint8_t const patch[4] = {0xA0, 0xA1, 0xA2, 0xA3};
        // Vertex and index updates are called on either kind of buffer on purpose: both have to
        // work from the handle alone. This one replaces bytes 4 to 7.
        ASSERT_TRUE(device->UpdateHardwareIndexBuffer(handle, 4, 4, patch, 2));
        std::vector<uint8_t> kept = data;
        std::memcpy(kept.data() + 4, patch, 4);
        EXPECT_EQ(buffer->GetBytes(), kept);
        ASSERT_TRUE(device->UpdateHardwareVertexBuffer(handle, 8, 4, patch, 1));
        bool const dynamic = c.eUsage == D3D::kUsageDynamic;
        EXPECT_EQ(buffer->GetBytes()[0], dynamic ? 0xCD : 1) << "a discard loses what was there";
        EXPECT_EQ(buffer->GetBytes()[8], 0xA0);
        // The first and third uploads use lock option 1 and make the two discards; the second uses
        // option 2 and makes the one mapping without overwrite. Static buffers are not mapped at
        // all.
        EXPECT_EQ(buffer->GetMapCount(D3D::kMapWriteDiscard), dynamic ? 2u : 0u);
        EXPECT_EQ(buffer->GetMapCount(D3D::kMapWriteNoOverwrite), dynamic ? 1u : 0u);
        // A range past the end is refused.
        EXPECT_FALSE(device->UpdateHardwareVertexBuffer(handle, 12, 8, patch, 1));
        // Null data is refused even though the range itself fits.
        EXPECT_FALSE(device->UpdateHardwareVertexBuffer(handle, 0, 4, nullptr, 1));

        // Destroying clears the caller's handle and takes the buffer off the device's list.
        c.bIndex ? device->DestroyHardwareIndexBuffer(handle) : device->DestroyHardwareVertexBuffer(handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(device->GetHardwareObjects(list).GetCount(), 0u);
    }

    // A kind the record does not grant is not made.
    device->GetCaps().dynamicVertexBuffers = 0;
    GFXHandle handle = 0;
    // Usage 1 asks for a dynamic buffer, the kind just withdrawn.
    EXPECT_FALSE(device->CreateHardwareVertexBuffer(handle, 12, 16, 1, 0, 0));
    device->GetCaps().staticIndexBuffers = 0;
    EXPECT_FALSE(device->CreateHardwareIndexBuffer(handle, 2, 16, 0, 0));
    EXPECT_EQ(handle, 0u);
    // A creation the device refuses is a failure, not an empty handle.
    D3D::GetSettings().iResourcesBeforeFailure = 0;
    // Static vertex buffers are still granted, since only dynamic vertex and static index buffers
    // were withdrawn. The failure therefore comes from the device's creation call, and the list
    // must not gain an entry for it.
    EXPECT_FALSE(device->CreateHardwareVertexBuffer(handle, 12, 16, 0, 0, 0));
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareVertexBuffers).GetCount(), 0u);
    D3D::GetSettings().iResourcesBeforeFailure = -1;
}

TEST_F(HardwareD3D11Fixture, D3D11StandInRefusesWhatTheInterfaceRefuses)
{
    // Tries to create a 64-byte buffer and returns the result with the pointer. On success the
    // caller owns the buffer and has to release it.
    auto buffer = [&](uint32_t usage, uint32_t bind, uint32_t cpu, void const *data) {
        D3D::BufferDescription d;
        d.iByteWidth = 64;
        d.eUsage = usage;
        d.iBindFlags = bind;
        d.iCPUAccessFlags = cpu;
        D3D::SubresourceData initial;
        initial.pSystemMemory = data;
        D3D::Buffer *out = nullptr;
        D3D::Result const r = d3d->CreateBuffer(&d, data != nullptr ? &initial : nullptr, &out);
        return std::make_pair(r, out);
    };
    // As long as the byte width above, because a creation with initial data reads that many bytes.
    uint8_t bytes[64] = {};
    // Each refused case is one rule of buffer creation. Of the eight, only the immutable buffer
    // with data is made.
    struct Case
    {
        char const *sName;
        uint32_t eUsage;
        uint32_t iBind;
        uint32_t iCPU;
        bool bData;
        bool bMade;
    } const cases[] = {
        {"immutable with data", D3D::kUsageImmutable, D3D::kBindVertexBuffer, 0, true, true},
        {"immutable without data", D3D::kUsageImmutable, D3D::kBindVertexBuffer, 0, false, false},
        {"immutable with processor access", D3D::kUsageImmutable, D3D::kBindVertexBuffer, D3D::kCPUAccessWrite, true,
         false},
        {"dynamic without processor access", D3D::kUsageDynamic, D3D::kBindVertexBuffer, 0, false, false},
        {"default with processor access", D3D::kUsageDefault, D3D::kBindIndexBuffer, D3D::kCPUAccessWrite, false,
         false},
        {"no bind flag", D3D::kUsageDefault, 0, 0, false, false},
        {"a depth-stencil buffer", D3D::kUsageDefault, D3D::kBindDepthStencil, 0, false, false},
        {"constant buffer bound as vertices too", D3D::kUsageDynamic,
         D3D::kBindConstantBuffer | D3D::kBindVertexBuffer, D3D::kCPUAccessWrite, false, false},
    };
    for (Case const &c : cases) {
        auto [result, made] = buffer(c.eUsage, c.iBind, c.iCPU, c.bData ? bytes : nullptr);
        EXPECT_EQ(result == D3D::kOK, c.bMade) << c.sName;
        EXPECT_EQ(made != nullptr, c.bMade) << c.sName;
        if (made == nullptr)
            continue;
        // Only dynamic resources are mapped.
        D3D::MappedSubresource mapped;
        // The refused cases have left the loop by now, so it is the immutable buffer that must not
        // be mapped.
        EXPECT_EQ(immediate->Map(made, 0, D3D::kMapWriteDiscard, 0, &mapped), D3D::kErrorInvalidArg) << c.sName;
        made->Release();
    }
    auto [result, dynamicIndex] = buffer(D3D::kUsageDynamic, D3D::kBindIndexBuffer, D3D::kCPUAccessWrite, nullptr);
    ASSERT_EQ(result, D3D::kOK);
    D3D::MappedSubresource mapped;
    // The buffer was created with write access for the processor and nothing else.
    EXPECT_EQ(immediate->Map(dynamicIndex, 0, D3D::kMapRead, 0, &mapped), D3D::kErrorInvalidArg)
        << "no reading back a write-only buffer";
    ASSERT_EQ(immediate->Map(dynamicIndex, 0, D3D::kMapWriteDiscard, 0, &mapped), D3D::kOK);
    // A buffer stays mapped until Unmap, and a second mapping before that is an error. Uploads
    // that forget to unmap are found by this rule in the texture tests below.
    EXPECT_EQ(immediate->Map(dynamicIndex, 0, D3D::kMapWriteDiscard, 0, &mapped), D3D::kErrorInvalidArg)
        << "mapped twice";
    immediate->Unmap(dynamicIndex, 0);
    dynamicIndex->Release();

    // Views need the matching bind flag.
    D3D::Texture2DDescription t;
    t.iWidth = t.iHeight = 4;
    t.iMipLevels = 1;
    t.iArraySize = 1;
    t.eFormat = D3D::kFormatR8G8B8A8Unorm;
    t.iSampleCount = 1;
    t.iBindFlags = D3D::kBindShaderResource;
    D3D::Texture2D *texture = nullptr;
    ASSERT_EQ(d3d->CreateTexture2D(&t, nullptr, &texture), D3D::kOK);
    D3D::ViewDescription view;
    view.eFormat = D3D::kFormatR8G8B8A8Unorm;
    view.eDimension = D3D::kRTVDimensionTexture2D;
    D3D::RenderTargetView *rtv = nullptr;
    // The texture was created for reading by shaders only, so a render target view of it is
    // refused and the output pointer stays null.
    EXPECT_EQ(d3d->CreateRenderTargetView(texture, &view, &rtv), D3D::kErrorInvalidArg);
    EXPECT_EQ(rtv, nullptr);
    // The same description is reused for the shader view, with its dimension changed and the level
    // count filled in. This view matches the bind flag and is made.
    view.eDimension = D3D::kDimensionTexture2D;
    view.iMipLevels = 1;
    D3D::ShaderResourceView *srv = nullptr;
    EXPECT_EQ(d3d->CreateShaderResourceView(texture, &view, &srv), D3D::kOK);
    srv->Release();
    texture->Release();
    // A depth format read by shaders must be typeless.
    t.eFormat = D3D::kFormatD24UnormS8Uint;
    t.iBindFlags = D3D::kBindDepthStencil | D3D::kBindShaderResource;
    // The bind flags allow both uses; it is the typed depth format that rules out reading by
    // shaders.
    EXPECT_EQ(d3d->CreateTexture2D(&t, nullptr, &texture), D3D::kErrorInvalidArg);
    // A dynamic texture has one level.
    t.eFormat = D3D::kFormatR8G8B8A8Unorm;
    // The description is carried over from the checks above, so format and bind flags are put back
    // to good values. That leaves the two levels as the reason for the refusal.
    t.eUsage = D3D::kUsageDynamic;
    t.iCPUAccessFlags = D3D::kCPUAccessWrite;
    t.iBindFlags = D3D::kBindShaderResource;
    t.iMipLevels = 2;
    EXPECT_EQ(d3d->CreateTexture2D(&t, nullptr, &texture), D3D::kErrorInvalidArg);
}

TEST_F(HardwareD3D11Fixture, D3D11TextureFormatsLevelsAndViews)
{
    // The kernel's device keeps its dummy texture.
    uint32_t const kept = device->GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount();
    // The resource and its shader view have separate expected formats because they differ for
    // depth: the resource takes a typeless format (44) and the view the one that reads it (46).
    // For colour both are the same.
    struct Case
    {
        char const *sName;
        uint32_t iFormat;
        uint32_t iWidth;
        uint32_t iMips;
        uint8_t iUsage;
        uint32_t eResource;
        uint32_t eView;
        uint32_t iLevels;
        uint32_t iBind;
        // True for usages 2 and 3, which are drawn into and so need a target view besides the
        // shader view.
        bool bThird;
    } const cases[] = {
        {"RGBA8", 3, 8, 1, 0, 28, 28, 1, D3D::kBindShaderResource, false},
        {"BGRA8 shares RGBA8's format", 5, 8, 1, 0, 28, 28, 1, D3D::kBindShaderResource, false},
        {"RGBX8", 4, 8, 1, 0, 28, 28, 1, D3D::kBindShaderResource, false},
        {"DXT3", 12, 8, 1, 0, 74, 74, 1, D3D::kBindShaderResource, false},
        {"DXT5", 13, 8, 1, 0, 77, 77, 1, D3D::kBindShaderResource, false},
        {"L8", 32, 8, 1, 0, 61, 61, 1, D3D::kBindShaderResource, false},
        {"A8", 33, 8, 1, 0, 65, 65, 1, D3D::kBindShaderResource, false},
        {"dynamic asked with 5 levels gets 1", 3, 16, 5, 1, 28, 28, 1, D3D::kBindShaderResource, false},
        {"colour render target", 3, 8, 1, 2, 28, 28, 1, D3D::kBindShaderResource | D3D::kBindRenderTarget, true},
        {"Depth16 render target", 16, 8, 1, 2, 44, 46, 1, D3D::kBindShaderResource | D3D::kBindDepthStencil, true},
        {"Depth24Stencil8 render buffer", 17, 8, 1, 3, 44, 46, 1,
         D3D::kBindShaderResource | D3D::kBindDepthStencil, true},
        {"non-power-of-two side", 3, 12, 1, 0, 28, 28, 1, D3D::kBindShaderResource, false},
        {"as wide as the limit", 3, 4096, 1, 0, 28, 28, 1, D3D::kBindShaderResource, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // 77 is a marker for the second handle: finding it unchanged shows that creation under
        // this back end doesn't write there.
        GFXHandle handle = 0, second = 77, third = 0;
        ASSERT_TRUE(device->CreateHardwareTexture2D(handle, c.iFormat, c.iWidth, 8, c.iMips, c.iUsage, 0, nullptr,
                                                    c.iFormat, second, third, 0));
        D3D::Texture2D *texture = GetTextureResource_DX11(handle);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDescription().eFormat, c.eResource);
        EXPECT_EQ(texture->GetDescription().iMipLevels, c.iLevels);
        EXPECT_EQ(texture->GetDescription().iBindFlags, c.iBind);
        D3D::ShaderResourceView *view = GetTextureShaderView_DX11(handle);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetDescription().eFormat, c.eView);
        EXPECT_EQ(third != 0, c.bThird) << "render targets hand back their target view";
        EXPECT_EQ(second, 77u) << "the second handle is not touched";
        device->DestroyHardwareTexture2D(handle, second, third);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(third, 0u);
    }

    // Formats this back end has no counterpart for, and sizes or level counts out of range. A side
    // of 4096 was accepted above, while 8192 is too much in either direction.
    struct Refused
    {
        char const *sName;
        uint32_t iFormat;
        uint32_t iWidth;
        uint32_t iHeight;
        uint32_t iMips;
    } const refused[] = {
        {"RGB8", 1, 8, 8, 1},       {"R5G6B5", 22, 8, 8, 1},   {"L8A8", 31, 8, 8, 1},
        {"zero width", 3, 0, 8, 1}, {"zero levels", 3, 8, 8, 0}, {"too wide", 3, 8192, 8, 1},
        {"too tall", 3, 8, 8192, 1},
    };
    for (Refused const &r : refused) {
        // The handle starts as 5, so the 0 expected afterwards has to come from the failed call.
        GFXHandle handle = 5, second = 0, third = 0;
        EXPECT_FALSE(device->CreateHardwareTexture2D(handle, r.iFormat, r.iWidth, r.iHeight, r.iMips, 0, 0, nullptr,
                                                     r.iFormat, second, third, 0))
            << r.sName;
        EXPECT_EQ(handle, 0u) << r.sName;
    }
    device->GetCaps().npotTextures = 0;
    GFXHandle handle = 0, second = 0, third = 0;
    // 8 x 12 has a side that is no power of two. The 12 x 8 texture in the table was accepted
    // while the capability was still set.
    EXPECT_FALSE(device->CreateHardwareTexture2D(handle, 3, 8, 12, 1, 0, 0, nullptr, 3, second, third, 0));
    device->GetCaps().mipmaps = 0;
    // Both sides are powers of two here, so the capability withdrawn before doesn't matter and the
    // second level is what gets refused.
    EXPECT_FALSE(device->CreateHardwareTexture2D(handle, 3, 8, 8, 2, 0, 0, nullptr, 3, second, third, 0));
    // Every texture made in the loop was destroyed and no refused request left one behind.
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount(), kept);

    // No volume or cube textures under this back end.
    EXPECT_FALSE(device->CreateHardwareTexture3D(handle, 3, 4, 4, 4, 1, 0, 0, nullptr, 3, second, third, 0));
    uint32_t const values[6] = {};
    EXPECT_FALSE(device->UpdateHardwareTextureCUBE(1, values, nullptr, 0));
}

// Follows the bytes of an upload into the texture: block-compressed levels, padded rows, region
// updates and mapped dynamic textures. The source bytes count upwards, so a wrong offset shows as
// a wrong value.
TEST_F(HardwareD3D11Fixture, D3D11TextureLevelsReachTheDeviceWhole)
{
    // DXT1 8 x 8 with 4 levels: 32, 8, 8 and 8 bytes (the two smallest
    // counted as 4 x 4 blocks), one after the other in the data.
    std::vector<uint8_t> data(56);
    std::iota(data.begin(), data.end(), uint8_t(0));
    GFXHandle handle = 0, second = 0, third = 0;
    ASSERT_TRUE(device->CreateHardwareTexture2D(handle, GFXTexture::kFormatDXT1, 8, 8, 4, 0, 0, data.data(),
                                                GFXTexture::kFormatDXT1, second, third, 0));
    D3D::Texture2D *texture = GetTextureResource_DX11(handle);
    // Level n takes the bytes from starts[n] up to starts[n + 1]; the extra 56 is the end of the
    // last level. Level 1, for example, is bytes 32 to 39.
    size_t const starts[] = {0, 32, 40, 48, 56};
    for (uint32_t level = 0; level < 4; ++level) {
        std::vector<uint8_t> const expected(data.begin() + long(starts[level]), data.begin() + long(starts[level + 1]));
        EXPECT_EQ(texture->GetBytes(level), expected) << level;
    }
    device->DestroyHardwareTexture2D(handle, second, third);

    // RGBA8 3 x 2 with 2 levels: rows of 12 bytes, then the 1 x 1 level.
    std::vector<uint8_t> rgba(3 * 2 * 4 + 4);
    // 28 bytes: two rows of 3 x 4 bytes and one texel of 4 for the second level, which therefore
    // starts at byte 24.
    std::iota(rgba.begin(), rgba.end(), uint8_t(1));
    ASSERT_TRUE(device->CreateHardwareTexture2D(handle, GFXTexture::kFormatRGBA8, 3, 2, 2, 0, 0, rgba.data(),
                                                GFXTexture::kFormatRGBA8, second, third, 0));
    texture = GetTextureResource_DX11(handle);
    uint32_t const pitch = texture->GetRowPitch(0);
    ASSERT_GT(pitch, 12u) << "the stand-in pads its rows so that pitches show";
    // In the texture the second row starts at the pitch, in the source at byte 12. An upload that
    // took the source's row length for the pitch would fail here.
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data() + pitch, rgba.data() + 12, 12)) << "second row";
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(1).data(), rgba.data() + 24, 4)) << "second level";

    // A region update of a default texture writes only the rectangle, read
    // at the data's row length.
    uint8_t const texel[8] = {0xE0, 0xE1, 0xE2, 0xE3, 0xF0, 0xF1, 0xF2, 0xF3};
    // The rectangle is the single texel (1, 1). It lies one pitch plus 1 x 4 bytes into the level,
    // and its left neighbour at the start of that row must keep its old value.
    ASSERT_TRUE(device->UpdateHardwareTexture2D(handle, 0, 1, 1, 1, 1, 2, texel + 4, GFXTexture::kFormatRGBA8, 0));
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data() + pitch + 4, texel + 4, 4));
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data() + pitch, rgba.data() + 12, 4)) << "left alone";
    // Two texels from x = 2 would end at 4, past the width of 3.
    EXPECT_FALSE(device->UpdateHardwareTexture2D(handle, 0, 2, 1, 2, 1, 2, texel, GFXTexture::kFormatRGBA8, 0))
        << "outside the level";
    // A row length of 0 reads rows as wide as the rectangle.
    uint8_t const square[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Row length 0 with a width of 2 makes rows of 8 bytes, so the second row is read from byte 8
    // of the source.
    ASSERT_TRUE(device->UpdateHardwareTexture2D(handle, 0, 0, 0, 2, 2, 0, square, GFXTexture::kFormatRGBA8, 0));
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data() + pitch, square + 8, 8));
    // The texture has levels 0 and 1, so level 2 is out of range.
    EXPECT_FALSE(device->UpdateHardwareTexture2D(handle, 2, 0, 0, 1, 1, 1, texel, GFXTexture::kFormatRGBA8, 0));
    EXPECT_FALSE(device->UpdateHardwareTexture2D(handle, 0, 0, 0, 1, 1, 1, texel, GFXTexture::kFormatDXT1, 0))
        << "a data format without a texel size";
    device->DestroyHardwareTexture2D(handle, second, third);

    // A dynamic texture is written at the mapping's row pitch.
    ASSERT_TRUE(device->CreateHardwareTexture2D(handle, GFXTexture::kFormatRGBA8, 3, 2, 1, 1, 0, nullptr,
                                                GFXTexture::kFormatRGBA8, second, third, 0));
    texture = GetTextureResource_DX11(handle);
    ASSERT_TRUE(device->UpdateHardwareTexture2D(handle, 0, 0, 0, 3, 2, 3, rgba.data(), GFXTexture::kFormatRGBA8, 0));
    EXPECT_EQ(texture->GetMapCount(D3D::kMapWriteDiscard), 1u);
    // A texture that is still mapped can't be mapped again, so this second upload succeeds only if
    // the first one unmapped it.
    ASSERT_TRUE(device->UpdateHardwareTexture2D(handle, 0, 0, 0, 3, 2, 3, rgba.data(), GFXTexture::kFormatRGBA8, 0))
        << "each upload unmaps what it mapped";
    EXPECT_EQ(texture->GetMapCount(D3D::kMapWriteDiscard), 2u);
    // The rows are compared one at a time because the mapping's pitch differs from the 12 bytes of
    // a source row.
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data(), rgba.data(), 12));
    EXPECT_EQ(0, std::memcmp(texture->GetBytes(0).data() + texture->GetRowPitch(0), rgba.data() + 12, 12));
    // Two of the three columns would leave the third without contents after the discard.
    EXPECT_FALSE(device->UpdateHardwareTexture2D(handle, 0, 0, 0, 2, 2, 3, rgba.data(), GFXTexture::kFormatRGBA8, 0))
        << "a map discards the rest: only whole uploads";
    device->DestroyHardwareTexture2D(handle, second, third);
}

// Pairs colour and depth textures into objects, then switches between them and checks which views
// are bound. Render-to-texture may be nested inside a framebuffer object but not the other way
// round, and disabling returns to the views bound before.
TEST_F(HardwareD3D11Fixture, D3D11RenderToTextureAndFramebufferObjects)
{
    GFXTexture *color512 = ColorTarget(512, 512);
    GFXTexture *color256 = ColorTarget(256, 256);
    GFXTexture *depth256 = DepthTarget(256, 256);
    GFXTexture *depth512 = DepthTarget(512, 512);
    for (GFXTexture *t : {color512, color256, depth256, depth512}) {
        ASSERT_NE(t, nullptr);
        // The third device handle is the target view that the binding checks below compare with.
        ASSERT_NE(t->GetDeviceHandle3(), 0u);
    }
    // Starts as 9 so that the 0 after the refusal is known to be written by the call. A depth
    // texture smaller than the colour texture is refused; a larger one, 512 for a colour of 256,
    // is accepted next.
    GFXHandle refused = 9;
    EXPECT_FALSE(device->CreateRenderToTextureObject(color512, depth256, nullptr, refused));
    EXPECT_EQ(refused, 0u);
    GFXHandle first = 0, second = 0, framebuffer = 0;
    ASSERT_TRUE(device->CreateRenderToTextureObject(color256, depth512, nullptr, first));
    // No colour texture makes a depth-only object.
    ASSERT_TRUE(device->CreateRenderToTextureObject(nullptr, depth256, nullptr, second));
    ASSERT_TRUE(device->CreateRenderToFramebufferObject(color256, depth256, nullptr, framebuffer));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(framebuffer, first + 2) << "one counter numbers both kinds";

    // Kept from before the first switch, as the views every way back has to end at.
    D3D::RenderTargetView *windowColor = GetContextWindowColorView_DX11(context);
    D3D::DepthStencilView *windowDepth = GetContextWindowDepthView_DX11(context);
    ASSERT_TRUE(device->EnableRenderToTexture(first));
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundRenderTarget()), color256->GetDeviceHandle3());
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundDepthStencil()), depth512->GetDeviceHandle3());
    // The context keeps its own note of the current views, which has to agree with what is bound
    // on the device.
    EXPECT_EQ(reinterpret_cast<GFXHandle>(GetContextDepthView_DX11(context)), depth512->GetDeviceHandle3());

    // No framebuffer object while a texture is drawn into.
    EXPECT_FALSE(device->EnableRenderToFramebuffer(framebuffer));
    // The refused call must leave both the binding and the device's own record as they were.
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundRenderTarget()), color256->GetDeviceHandle3());
    EXPECT_EQ(device->GetRenderToState().hFramebuffer, 0u);

    ASSERT_TRUE(device->DisableRenderToTexture());
    EXPECT_EQ(immediate->GetBoundRenderTarget(), windowColor);
    EXPECT_EQ(immediate->GetBoundDepthStencil(), windowDepth);

    // A depth-only object draws no colour; the framebuffer object's views
    // are those it returns to.
    ASSERT_TRUE(device->EnableRenderToFramebuffer(framebuffer));
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundRenderTarget()), color256->GetDeviceHandle3());
    // The nested step: the framebuffer object stays enabled while the depth-only object takes
    // over, and comes back when that is disabled.
    ASSERT_TRUE(device->EnableRenderToTexture(second));
    EXPECT_EQ(immediate->GetBoundRenderTarget(), nullptr);
    EXPECT_EQ(GetContextColorView_DX11(context), nullptr);
    ASSERT_TRUE(device->DisableRenderToTexture());
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundRenderTarget()), color256->GetDeviceHandle3());
    EXPECT_EQ(reinterpret_cast<GFXHandle>(immediate->GetBoundDepthStencil()), depth256->GetDeviceHandle3());
    ASSERT_TRUE(device->DisableRenderToFramebuffer());
    EXPECT_EQ(immediate->GetBoundRenderTarget(), windowColor);
    EXPECT_EQ(immediate->GetBoundDepthStencil(), windowDepth);

    // 0 and a number that was not given out are both refused.
    EXPECT_FALSE(device->EnableRenderToTexture(0));
    EXPECT_FALSE(device->EnableRenderToTexture(framebuffer + 100));
    device->DestroyRenderToTextureObject(first);
    device->DestroyRenderToTextureObject(second);
    device->DestroyRenderToFramebufferObject(framebuffer);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(framebuffer, 0u);
    GFXHandle later = 0;
    ASSERT_TRUE(device->CreateRenderToTextureObject(color256, depth512, nullptr, later));
    EXPECT_GT(later, first + 2) << "numbers are never reused";
    device->DestroyRenderToTextureObject(later);
}

// Checks the size of a copy from the window when neither side fits the other: each direction takes
// the smaller extent, min(800, 1024) by min(600, 512).
TEST_F(HardwareD3D11Fixture, D3D11FrameCopiesIntoATexture)
{
    // An 800 x 600 window into a 1024 x 512 texture copies 800 x 512 texels.
    GFXRenderTarget *target = device->GetDefaultRenderTarget();
    ASSERT_TRUE(target->Resize(800, 600));
    GFXTexture *texture = ColorTarget(1024, 512);
    ASSERT_NE(texture, nullptr);
    // Emptied so that the copy found below belongs to this call and not to the resize or the
    // texture's creation.
    D3D::Journal().clear();
    ASSERT_TRUE(target->CopyToTexture(texture));
    bool copied = false;
    // The call's name and the size have to appear in the same journal line; found in two different
    // lines they would prove nothing.
    for (std::string const &line : D3D::Journal())
        copied = copied || (line.find(".CopySubresourceRegion") != std::string::npos &&
                            line.find(" 800x512") != std::string::npos);
    EXPECT_TRUE(copied);
    EXPECT_FALSE(target->CopyToTexture(nullptr));
}

// What the device submits for its current primitive, and what it counts.
// A quad's 6 indices are 2 triangles; a source of 12 vertices of which 10
// are usable draws a fan as 8 triangles, 24 indices of the fake fan buffer
// made for all 12 vertices (30 indices).
TEST_F(HardwareD3D11Fixture, D3D11PrimitivesAndTheirStatistics)
{
    GFXVertexBuffer *vertices = nullptr;
    ASSERT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0, 12,
                                        &vertices));
    // Fewer usable vertices than the buffer holds, so the cases show which of the two numbers a
    // draw and its statistics follow.
    vertices->SetUsableVertexCount(10);
    GFXIndexBuffer *indices = nullptr, *systemIndices = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 6, &indices));
    ASSERT_NE(indices->GetDeviceObject(), 0u);
    // Kept in system memory only: it has no device object to draw from.
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageSystemMemory, 0, 9, &systemIndices));
    ASSERT_EQ(systemIndices->GetDeviceObject(), 0u);

    // The counters follow fixed rules. Triangles are a third of the submitted count for every
    // type, so 10 strip vertices give 3 and 9 indices give 3. Vertices are the usable 10, except
    // for the fan, which counts its 24 indices. Instances multiply all three: 3 instances of 6
    // indices give 3 calls, 3 x 2 = 6 triangles and 3 x 10 = 30 vertices, while an instance count
    // of 0 counts once.
    struct Case
    {
        char const *sName;
        GFXIndexBuffer *pIndices;
        uint8_t eType;
        uint32_t iInstances;
        // The draw made (none when iCount is 0), then the counters added.
        bool bIndexed;
        uint32_t eTopology;
        uint32_t iCount;
        uint32_t iDrawCalls, iTriangles, iVertices;
        // Types that can't be drawn with indices log a warning. Quads without an index source are
        // passed over silently.
        bool bWarning;
    } const cases[] = {
        {"indexed list", indices, GFXDevice::kPrimitiveTriangleList, 0, true, D3D::kTopologyTriangleList, 6, 1, 2, 10,
         false},
        {"indexed strip, 3 instances", indices, GFXDevice::kPrimitiveTriangleStrip, 3, true,
         D3D::kTopologyTriangleStrip, 6, 3, 6, 30, false},
        {"indexed lines", indices, GFXDevice::kPrimitiveLineList, 0, true, D3D::kTopologyLineList, 6, 1, 2, 10,
         false},
        {"counted though not drawn", systemIndices, GFXDevice::kPrimitiveLineStrip, 0, false, 0, 0, 1, 3, 10,
         false},
        {"indexed fan", indices, GFXDevice::kPrimitiveTriangleFan, 0, false, 0, 0, 0, 0, 0, true},
        {"indexed quads", indices, 5, 0, false, 0, 0, 0, 0, 0, true},
        {"strip", nullptr, GFXDevice::kPrimitiveTriangleStrip, 0, false, D3D::kTopologyTriangleStrip, 10, 1, 3, 10,
         false},
        {"line strip", nullptr, GFXDevice::kPrimitiveLineStrip, 0, false, D3D::kTopologyLineStrip, 10, 1, 3, 10,
         false},
        {"fan", nullptr, GFXDevice::kPrimitiveTriangleFan, 0, true, D3D::kTopologyTriangleList, 24, 1, 8, 24,
         false},
        {"quads", nullptr, 5, 0, false, 0, 0, 0, 0, 0, false},
    };
    // Programs bound for every draw, and unbound after it.
    D3D::Shader *vertexShader = nullptr, *pixelShader = nullptr;
    // Code as the compiler gives it: its kind's tag, then the text's length
    // and digest, then the target.
    static uint32_t const vertexCode[4] = {D3D::kVertexCodeTag, 0, 0, 0};
    static uint32_t const pixelCode[4] = {D3D::kPixelCodeTag, 0, 0, 0};
    ASSERT_EQ(d3d->CreateVertexShader(vertexCode, sizeof(vertexCode), nullptr, &vertexShader), D3D::kOK);
    ASSERT_EQ(d3d->CreatePixelShader(pixelCode, sizeof(pixelCode), nullptr, &pixelShader), D3D::kOK);
    // The vertex program is bound together with its code because Direct3D 11 makes an input layout
    // against the code of the vertex shader. The pixel shader needs only its handle.
    context->SetBoundVertexProgram(reinterpret_cast<GFXHandle>(vertexShader), vertexCode, sizeof(vertexCode));
    context->SetBoundFragmentProgram(reinterpret_cast<GFXHandle>(pixelShader), 0);
    // Raised for every case, so each one has a state change pending when DrawPrimitives is called.
    uint32_t reference = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Lines().clear();
        immediate->ForgetDraws();
        // The requested states are applied first, drawn or not.
        context->SetState(GFXDeviceContext::kStateStencilReference, ++reference);
        // Cleared so that the counters afterwards are what this one call added.
        device->GetFrameStatistics() = GFXDevice::FrameStatistics();
        context->SetInstancing(nullptr, nullptr, c.iInstances);
        device->SetVertexSource(vertices);
        device->SetIndexSource(c.pIndices);
        device->SetPrimitiveType(GFXDevice::PrimitiveType(c.eType));
        device->DrawPrimitives();
        std::vector<D3D::DrawRecord> const &draws = immediate->GetDraws();
        ASSERT_EQ(draws.size(), c.iCount != 0 ? 1u : 0u);
        EXPECT_EQ(context->GetAppliedState(GFXDeviceContext::kStateStencilReference), reference);
        // Both masks have to be empty: no requested state may be left waiting, even when nothing
        // was drawn.
        EXPECT_EQ(context->GetDirtyMask1() | context->GetDirtyMask2(), 0u);
        EXPECT_EQ(immediate->GetStencilReference(), reference);
        // The shaders are off again by the time the call returns; the draw record further down
        // shows that they were bound during the draw.
        EXPECT_EQ(immediate->GetVertexShader(), nullptr);
        EXPECT_EQ(immediate->GetPixelShader(), nullptr);
        if (c.iCount != 0) {
            EXPECT_TRUE(draws[0].bVertexShader);
            EXPECT_TRUE(draws[0].bPixelShader);
            EXPECT_EQ(draws[0].bIndexed, c.bIndexed);
            EXPECT_EQ(draws[0].eTopology, c.eTopology);
            EXPECT_EQ(draws[0].iCount, c.iCount);
            EXPECT_EQ(draws[0].iStart, 0u);
        }
        GFXDevice::FrameStatistics const &stats = device->GetFrameStatistics();
        EXPECT_EQ(stats.iDrawCalls, c.iDrawCalls);
        EXPECT_EQ(stats.iTriangles, c.iTriangles);
        EXPECT_EQ(stats.iVertices, c.iVertices);
        EXPECT_EQ(CountLines('W', LogCategory::kRendering, "Unsupported Primitive Type"), c.bWarning ? 1 : 0);
    }
    // The context has to let go of the programs before they are released, or it would keep handles
    // to objects that are gone.
    context->SetInstancing(nullptr, nullptr, 0);
    context->SetBoundVertexProgram(0, nullptr, 0);
    context->SetBoundFragmentProgram(0, 0);
    vertexShader->Release();
    pixelShader->Release();

    // A fan of 3 vertices is its one triangle.
    immediate->ForgetDraws();
    // The smallest fan there is: (3 - 2) x 3 = 3 indices.
    vertices->SetUsableVertexCount(3);
    device->SetIndexSource(nullptr);
    device->SetVertexSource(vertices);
    device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleFan);
    device->DrawPrimitives();
    ASSERT_EQ(immediate->GetDraws().size(), 1u);
    EXPECT_EQ(immediate->GetDraws()[0].iCount, 3u);
    vertices->SetUsableVertexCount(10);

    // Without a vertex source nothing is drawn.
    immediate->ForgetDraws();
    device->SetIndexSource(nullptr);
    device->SetVertexSource(nullptr);
    device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
    device->DrawPrimitives();
    EXPECT_TRUE(immediate->GetDraws().empty());

    // The fan was read from the fan buffer of the whole source: triangles
    // (0, t + 1, t + 2). The draw made it: asking for it makes no other.
    uint32_t const indexBuffers = device->GetHardwareObjects(GFXDevice::kHardwareIndexBuffers).GetCount();
    // The buffer is asked for by its number of indices: (12 - 2) x 3 = 30 for the whole source,
    // not the 24 that were drawn.
    GFXIndexBuffer *fan = device->GetFakeTriangleFanBuffer(30);
    EXPECT_EQ(device->GetHardwareObjects(GFXDevice::kHardwareIndexBuffers).GetCount(), indexBuffers);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(fan->GetUsableIndexCount(), 30u);
    EXPECT_NE(fan->GetDeviceObject(), 0u);
    // Nine indices are read, the first three triangles. All of them share vertex 0, which is what
    // makes the list a fan.
    fan->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
    uint32_t const expected[] = {0, 1, 2, 0, 2, 3, 0, 3, 4};
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(fan->GetIndex(i), expected[i]) << i;
    fan->Unlock();

    // The device's sources are cleared before the buffers are released, so it isn't left pointing
    // at them.
    device->SetIndexSource(nullptr);
    device->SetVertexSource(nullptr);
    systemIndices->Release();
    indices->Release();
    vertices->Release();
}

// Plug-ins that ask for the Direct3D device get the Direct3D 9 one: under
// this back end there is none.
TEST_F(HardwareD3D11Fixture, D3D11GivesNoDirect3D9Device)
{
    // These two checks come first so that a null result below can't be put down to a device that
    // didn't start.
    ASSERT_NE(GFXDeviceContext::GetCurrent(), nullptr);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(device->GetDirect3DDevice(), nullptr);
}

} // namespace Tovarin::EngineCore::GFXDeviceHardwareD3D11Tests
