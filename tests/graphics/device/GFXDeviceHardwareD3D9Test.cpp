/*
 * Checks how the graphics device turns buffers, textures, volume textures, occlusion queries and
 * render buffers into Direct3D 9 objects, running it on a simulated runtime instead of a graphics
 * card. Each test starts from a newly initialised device, adjusts capability fields or runtime
 * settings where a case needs it, and calls the device. Results are read from the returned
 * handles, from the journal of calls the runtime received, and from the runtime's own objects,
 * reached by casting a handle. Counts of live objects show that destroyed and refused resources
 * leave nothing behind.
 */
#include "DeviceTestSupport.h"

#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceHardwareD3D9Tests {

using namespace Tovarin::EngineCore::DeviceTest;
namespace D3D = Platform::D3D9;

// The settings, the journal and the live count belong to the runtime, not to the fixture, so they
// would carry over from one test to the next without the resets at both ends.
class D3D9HardwareFixture : public DeviceFixture
{
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, while TearDown still runs.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        D3D::Reset();
        // Has to be set before Init, because the driver is chosen there; the check of GetDriver
        // below keeps the tests from running on another one.
        D3D::GetSettings().bInstalled = true;
        ASSERT_TRUE(oDevice.Init(0, 0, 640, 480, false, true, 0, true, nullptr, true, false, false, false));
        ASSERT_EQ(oDevice.GetDriver(), GFXDevice::kDriverDirect3D9);
        // Taken once Init is done, so objects the device keeps for itself do not look like leaks.
        // Tests compare with this count rather than with zero.
        iLiveAfterStart = D3D::LiveObjectCount();
        // Start-up calls are dropped so that Last finds only what the test body caused.
        D3D::Journal().clear();
    }

    // The count must reach zero here, not iLiveAfterStart, so the device's own objects have to be
    // gone too; that is why the base class runs first. Reset waits until the count has been read.
    void TearDown() override
    {
        DeviceFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u);
        D3D::Reset();
    }

    // Walks the journal from the newest entry back and returns the first match from the searched
    // text onwards, dropping whatever the entry has before it. ".CreateDepthStencil" thus yields
    // the whole ".CreateDepthStencilSurface 16x8 ..." text with its arguments. With no match the
    // result is empty, which fails a comparison with an expected call.
    static std::string Last(std::string const &part)
    {
        for (auto it = D3D::Journal().rbegin(); it != D3D::Journal().rend(); ++it) {
            size_t const at = it->find(part);
            if (at != std::string::npos)
                return it->substr(at);
        }
        return "";
    }

    uint32_t iLiveAfterStart = 0;
};

// Takes each case through a whole life: create, compare the journalled call, update with the three
// lock options, try two bad updates, destroy. Refused cases stop after creation.
TEST_F(D3D9HardwareFixture, D3D9BuffersFollowTheirUsageAndTheCapabilityRecord)
{
    // sCall is compared as a whole, so size, flags and pool are checked together. Usage 0x8 is
    // write-only and 0x200 dynamic, giving 0x208 for dynamic buffers; pool 1 is managed and 0
    // default; formats 101 and 102 are 16-bit and 32-bit indices. Dynamic buffers expect pool 0
    // even where the managed pool is available, since Direct3D 9 does not allow dynamic resources
    // in it.
    struct Case
    {
        char const *sName;
        bool bIndex;
        uint8_t iUsage;
        uint8_t iIndexSize;
        bool bCapable, bManaged;
        bool bCreated;
        char const *sCall;
    } const cases[] = {
        {"static vertex, managed", false, 0, 0, true, true, true,
         ".CreateVertexBuffer size=64 usage=0x8 fvf=0x0 pool=1"},
        {"static vertex, no managed pool", false, 0, 0, true, false, true,
         ".CreateVertexBuffer size=64 usage=0x8 fvf=0x0 pool=0"},
        {"dynamic vertex", false, 1, 0, true, true, true, ".CreateVertexBuffer size=64 usage=0x208 fvf=0x0 pool=0"},
        {"16-bit static index", true, 0, 2, true, true, true, ".CreateIndexBuffer size=64 usage=0x8 format=101 pool=1"},
        {"32-bit dynamic index", true, 1, 4, true, true, true,
         ".CreateIndexBuffer size=64 usage=0x208 format=102 pool=0"},
        {"no static vertex capability", false, 0, 0, false, true, false, ""},
        {"no dynamic index capability", true, 1, 2, false, true, false, ""},
        {"render target usage", true, 2, 2, true, true, false, ""},
    };
    // A reference to the device's own record, so a change applies to the next creation without a
    // new Init.
    GFXDeviceCaps &caps = oDevice.GetCaps();
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Only the capability of the case's own kind and usage is cleared.
        caps.staticVertexBuffers = caps.dynamicVertexBuffers = caps.staticIndexBuffers = caps.dynamicIndexBuffers = 1;
        // Usage 2 falls through to the static field, which its case leaves set, so that refusal
        // comes from the usage and not from a missing capability.
        uint8_t &own = c.bIndex ? (c.iUsage == 1 ? caps.dynamicIndexBuffers : caps.staticIndexBuffers)
                                : (c.iUsage == 1 ? caps.dynamicVertexBuffers : caps.staticVertexBuffers);
        own = c.bCapable;
        caps.managedPool = c.bManaged;
        // Cleared for each case; otherwise Last could return an earlier case's call and the
        // empty-journal check would fail.
        D3D::Journal().clear();
        GFXHandle handle = 0;
        bool const created = c.bIndex ? oDevice.CreateHardwareIndexBuffer(handle, c.iIndexSize, 64, c.iUsage, 0)
                                      : oDevice.CreateHardwareVertexBuffer(handle, 16, 64, c.iUsage, 0, 1);
        EXPECT_EQ(created, c.bCreated);
        GFXDevice::HardwareList const list =
            c.bIndex ? GFXDevice::kHardwareIndexBuffers : GFXDevice::kHardwareVertexBuffers;
        if (!c.bCreated) {
            EXPECT_EQ(handle, 0u);
            EXPECT_TRUE(D3D::Journal().empty()) << "nothing reaches the device";
            continue;
        }
        EXPECT_EQ(Last(".Create"), c.sCall);
        // Exactly one entry also shows that the previous case of this kind took its own buffer off
        // the list.
        EXPECT_EQ(oDevice.GetHardwareObjects(list).GetCount(), 1u);
        // The handle is the address of the runtime's buffer object, which lets the test read the
        // stored bytes without a lock.
        auto *buffer = reinterpret_cast<D3D::Buffer *>(handle);

        // Lock options: 1 discards, 2 does not overwrite; both are for
        // dynamic buffers only.
        uint8_t const bytes[4] = {1, 2, 3, 4};
        struct Lock
        {
            uint8_t iOption;
            char const *sFlags;
        } const locks[] = {{0, "flags=0x0"}, {1, "flags=0x2000"}, {2, "flags=0x1000"}};
        for (Lock const &l : locks) {
            bool const updated = c.bIndex ? oDevice.UpdateHardwareIndexBuffer(handle, 8, 4, bytes, l.iOption)
                                          : oDevice.UpdateHardwareVertexBuffer(handle, 8, 4, bytes, l.iOption);
            // On a static buffer options 1 and 2 give false, yet the journal still shows the lock
            // with its flag: the device passes the option on, and the update fails at the lock
            // rather than before it.
            EXPECT_EQ(updated, l.iOption == 0 || c.iUsage == 1) << l.sFlags;
            EXPECT_EQ(Last(".Lock"), ".Lock offset=8 size=4 " + std::string(l.sFlags));
        }
        // Each update writes the same four bytes at offset 8, so this also holds for static
        // buffers, where only option 0 succeeded.
        EXPECT_EQ(std::vector<uint8_t>(buffer->GetBytes().begin() + 8, buffer->GetBytes().begin() + 12),
                  std::vector<uint8_t>(bytes, bytes + 4));
        // 62 + 4 = 66 exceeds the 64 bytes of the buffer.
        EXPECT_FALSE(oDevice.UpdateHardwareIndexBuffer(handle, 62, 4, bytes, 0)) << "past the end";
        EXPECT_FALSE(oDevice.UpdateHardwareIndexBuffer(handle, 0, 4, nullptr, 0));

        if (c.bIndex)
            oDevice.DestroyHardwareIndexBuffer(handle);
        else
            oDevice.DestroyHardwareVertexBuffer(handle);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(oDevice.GetHardwareObjects(list).GetCount(), 0u);
        EXPECT_EQ(D3D::LiveObjectCount(), iLiveAfterStart);
    }
}

// Creates and destroys one texture per row without pixel data, and compares the description kept
// by the runtime. BGRA8 is accepted with usage 0 and refused with usage 4, so the usage alone
// causes that refusal.
TEST_F(D3D9HardwareFixture, D3D9TextureFormatsAndPools)
{
    struct Case
    {
        uint32_t iFormat;
        uint8_t iUsage;
        bool bCreated;
        // Expected values on the Direct3D side; refused rows hold zeros that are not compared.
        // Usage 0 expects the managed pool, while 1, 2 and 3 expect the default pool. Several
        // engine formats share one result: BGRA8, ARGB8 and XBGR8 all become A8R8G8B8.
        // kFormatDepth16 depends on the usage, D16 with 0 but D24X8 with 3.
        uint32_t eFormat, iUsageFlags, ePool;
    } const cases[] = {
        {GFXTexture::kFormatBGRA8, 0, true, D3D::kFormatA8R8G8B8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatARGB8, 0, true, D3D::kFormatA8R8G8B8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatXBGR8, 0, true, D3D::kFormatA8R8G8B8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatBGRX8, 1, true, D3D::kFormatX8R8G8B8, D3D::kUsageDynamic, D3D::kPoolDefault},
        {GFXTexture::kFormatXRGB8, 0, true, D3D::kFormatX8R8G8B8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatABGR8, 0, true, D3D::kFormatX8R8G8B8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatDXT1, 0, true, D3D::kFormatDXT1, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatDXT3, 0, true, D3D::kFormatDXT3, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatDXT5, 0, true, D3D::kFormatDXT5, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatDepth32, 3, true, D3D::kFormatD32, 0, D3D::kPoolDefault},
        {GFXTexture::kFormatDepth24, 3, true, D3D::kFormatD24X8, 0, D3D::kPoolDefault},
        {GFXTexture::kFormatDepth16, 0, true, D3D::kFormatD16, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatDepth16, 3, true, D3D::kFormatD24X8, 0, D3D::kPoolDefault},
        {GFXTexture::kFormatDepth24Stencil8, 3, true, D3D::kFormatD24S8, 0, D3D::kPoolDefault},
        {GFXTexture::kFormatR5G6B5, 2, true, D3D::kFormatR5G6B5, D3D::kUsageRenderTarget, D3D::kPoolDefault},
        {GFXTexture::kFormatR4G4B4A4, 0, true, D3D::kFormatA4R4G4B4, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatA4R4G4B4, 0, true, D3D::kFormatA4R4G4B4, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatL8A8, 0, true, D3D::kFormatA8L8, 0, D3D::kPoolManaged},
        {GFXTexture::kFormatRGBA8, 0, false, 0, 0, 0},
        {GFXTexture::kFormatPVRTC4RGB, 0, false, 0, 0, 0},
        {GFXTexture::kFormatETC1, 0, false, 0, 0, 0},
        {GFXTexture::kFormatATCRGBA, 0, false, 0, 0, 0},
        {GFXTexture::kFormatL8, 0, false, 0, 0, 0},
        {GFXTexture::kFormatBGRA8, 4, false, 0, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(std::to_string(c.iFormat) + " usage " + std::to_string(c.iUsage));
        GFXHandle handle = 0, second = 0, third = 0;
        EXPECT_EQ(oDevice.CreateHardwareTexture2D(handle, c.iFormat, 8, 8, 1, c.iUsage, 0, nullptr, c.iFormat, second,
                                                  third, 0),
                  c.bCreated);
        EXPECT_EQ(third, 0u) << "no companion surface without render-to-texture objects";
        if (!c.bCreated) {
            EXPECT_EQ(handle, 0u);
            continue;
        }
        D3D::SurfaceDescription const &d = reinterpret_cast<D3D::Texture *>(handle)->GetDescription();
        EXPECT_EQ(d.eFormat, c.eFormat);
        EXPECT_EQ(d.iUsage, c.iUsageFlags);
        EXPECT_EQ(d.ePool, c.ePool);
        EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount(), 1u);
        oDevice.DestroyHardwareTexture2D(handle, second, third);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount(), 0u);
    }
    // Checked once after the loop, so a leak in any row shows up here without naming the row.
    EXPECT_EQ(D3D::LiveObjectCount(), iLiveAfterStart);
}

// Covers copying with a pitch wider than the row, partial updates, and the limits that make
// creation fail.
TEST_F(D3D9HardwareFixture, D3D9TextureUploadHonoursThePitchAndEveryLevel)
{
    // A 2 x 2 BGRA texture with its 1 x 1 level: rows of 8 bytes land at
    // the stand-in's 16-byte pitch.
    std::vector<uint8_t> data;
    // 16 bytes for the first level and 4 for the second. Values start at 1, so a copied byte
    // cannot be mistaken for untouched zero memory.
    for (uint8_t i = 0; i < 20; ++i)
        data.push_back(uint8_t(i + 1));
    GFXHandle handle = 0, second = 0, third = 0;
    ASSERT_TRUE(oDevice.CreateHardwareTexture2D(handle, GFXTexture::kFormatBGRA8, 2, 2, 2, 0, 0, data.data(),
                                                GFXTexture::kFormatBGRA8, second, third, 0));
    auto *texture = reinterpret_cast<D3D::Texture *>(handle);
    std::vector<uint8_t> const &level0 = texture->GetLevelBytes(0);
    EXPECT_EQ(std::vector<uint8_t>(level0.begin(), level0.begin() + 8), std::vector<uint8_t>(data.begin(), data.begin() + 8));
    // The gap between the end of row 0 and the pitch stays zero; copying both rows as one block
    // would fill it.
    EXPECT_EQ(std::vector<uint8_t>(level0.begin() + 8, level0.begin() + 16), std::vector<uint8_t>(8, 0));
    // Row 1 is read from offset 8 of the data but lands at offset 16.
    EXPECT_EQ(std::vector<uint8_t>(level0.begin() + 16, level0.begin() + 24),
              std::vector<uint8_t>(data.begin() + 8, data.begin() + 16));
    std::vector<uint8_t> const &level1 = texture->GetLevelBytes(1);
    EXPECT_EQ(std::vector<uint8_t>(level1.begin(), level1.begin() + 4), std::vector<uint8_t>(data.begin() + 16, data.end()));

    // A region of two texels at (1, 1): the data is the region itself.
    uint8_t const region[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
    GFXHandle big = 0;
    ASSERT_TRUE(oDevice.CreateHardwareTexture2D(big, GFXTexture::kFormatBGRA8, 4, 4, 1, 0, 0, nullptr,
                                                GFXTexture::kFormatBGRA8, second, third, 0));
    EXPECT_TRUE(oDevice.UpdateHardwareTexture2D(big, 0, 1, 1, 2, 1, 0, region, GFXTexture::kFormatBGRA8, 0));
    std::vector<uint8_t> const &bytes = reinterpret_cast<D3D::Texture *>(big)->GetLevelBytes(0);
    // Row 1 starts at 16 and texel 1 lies 4 bytes further, so the 8 bytes of the region occupy
    // offsets 20 to 27.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16 + 4, bytes.begin() + 16 + 12),
              std::vector<uint8_t>(region, region + 8));
    EXPECT_EQ(bytes[16 + 12], 0) << "nothing past the region";
    // Each entry breaks one rule: 3 + 2 = 5 passes the width of 4, row 4 is beyond rows 0 to 3,
    // and the last fits but has an unsuitable source format.
    struct Refused
    {
        char const *sName;
        uint32_t iX, iY, iWidth, iRows, iFormat;
    } const refused[] = {
        {"wider than the level", 3, 0, 2, 1, GFXTexture::kFormatBGRA8},
        {"below the level", 0, 4, 1, 1, GFXTexture::kFormatBGRA8},
        {"16-bit colour source", 0, 0, 1, 1, GFXTexture::kFormatR5G6B5},
    };
    for (Refused const &r : refused)
        EXPECT_FALSE(oDevice.UpdateHardwareTexture2D(big, 0, r.iX, r.iY, r.iWidth, r.iRows, 0, region, r.iFormat, 0))
            << r.sName;

    // Refusals that leave nothing behind.
    uint32_t const live = D3D::LiveObjectCount();
    GFXHandle failed = 0;
    EXPECT_FALSE(oDevice.CreateHardwareTexture2D(failed, GFXTexture::kFormatDXT1, 4, 4, 1, 0, 0, data.data(),
                                                 GFXTexture::kFormatDXT5, second, third, 0))
        << "block data of another format";
    EXPECT_FALSE(oDevice.CreateHardwareTexture2D(failed, GFXTexture::kFormatBGRA8, 6, 4, 1, 0, 0, nullptr,
                                                 GFXTexture::kFormatBGRA8, second, third, 0))
        << "no rectangle textures";
    EXPECT_FALSE(oDevice.CreateHardwareTexture2D(failed, GFXTexture::kFormatBGRA8, 8192, 8, 1, 0, 0, nullptr,
                                                 GFXTexture::kFormatBGRA8, second, third, 0))
        << "larger than the adapter's textures";
    // Rectangle textures up to their own limit, when the record has them.
    oDevice.GetCaps().rectangleTextures = 1;
    oDevice.GetCaps().maxRectangleTextureSize = 12;
    GFXHandle rectangle = 0;
    EXPECT_TRUE(oDevice.CreateHardwareTexture2D(rectangle, GFXTexture::kFormatBGRA8, 6, 12, 1, 0, 0, nullptr,
                                                GFXTexture::kFormatBGRA8, second, third, 0));
    oDevice.DestroyHardwareTexture2D(rectangle, second, third);
    // Height 12 was accepted above, so the limit is inclusive; 13 is tried on each axis in turn.
    for (auto [w, h] : {std::pair{13u, 6u}, std::pair{6u, 13u}})
        EXPECT_FALSE(oDevice.CreateHardwareTexture2D(failed, GFXTexture::kFormatBGRA8, w, h, 1, 0, 0, nullptr,
                                                     GFXTexture::kFormatBGRA8, second, third, 0))
            << w << "x" << h << " is past the rectangle limit";
    // The next size, 4 x 4, is a power of two, which leaves the second level as the only reason to
    // refuse.
    oDevice.GetCaps().rectangleTextures = 0;
    oDevice.GetCaps().mipmaps = 0;
    EXPECT_FALSE(oDevice.CreateHardwareTexture2D(failed, GFXTexture::kFormatBGRA8, 4, 4, 2, 0, 0, nullptr,
                                                 GFXTexture::kFormatBGRA8, second, third, 0))
        << "levels without mipmaps";
    EXPECT_EQ(failed, 0u);
    EXPECT_EQ(D3D::LiveObjectCount(), live);
    // A depth texture handed its system copy is made without it.
    GFXHandle depth = 0;
    // The 20 bytes of data are fewer than sixteen 24-bit texels would take, so this call relies on
    // the pointer not being read.
    EXPECT_TRUE(oDevice.CreateHardwareTexture2D(depth, GFXTexture::kFormatDepth24, 4, 4, 1, 0, 0, data.data(),
                                                GFXTexture::kFormatDepth24, second, third, 0));
    oDevice.DestroyHardwareTexture2D(depth, second, third);
    oDevice.DestroyHardwareTexture2D(handle, second, third);
    oDevice.DestroyHardwareTexture2D(big, second, third);
}

TEST_F(D3D9HardwareFixture, D3D9VolumeTexturesFillOnlyTheirFirstLevel)
{
    // 32 bytes, exactly the first level. The texture below has two levels, and reading data for
    // the second would run past the end.
    std::vector<uint8_t> data(2 * 2 * 2 * 4);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    GFXHandle handle = 0, second = 0, third = 0;
    ASSERT_TRUE(oDevice.CreateHardwareTexture3D(handle, GFXTexture::kFormatBGRA8, 2, 2, 2, 2, 0, 0, data.data(),
                                                GFXTexture::kFormatBGRA8, second, third, 0));
    auto *texture = reinterpret_cast<D3D::VolumeTexture *>(handle);
    EXPECT_EQ(texture->GetDescription().eFormat, uint32_t(D3D::kFormatA8R8G8B8));
    // For slice 1, row 1 the source offset is 16 + 8 = 24 and the destination offset 32 + 16 = 48.
    std::vector<uint8_t> const &level0 = texture->GetLevelBytes(0);
    // Rows of 8 bytes at a 16-byte pitch, slices of 32 bytes.
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t row = 0; row < 2; ++row)
            EXPECT_EQ(std::vector<uint8_t>(level0.begin() + slice * 32 + row * 16, level0.begin() + slice * 32 + row * 16 + 8),
                      std::vector<uint8_t>(data.begin() + slice * 16 + row * 8, data.begin() + slice * 16 + row * 8 + 8));
    EXPECT_EQ(texture->GetLevelBytes(1), std::vector<uint8_t>(texture->GetLevelBytes(1).size(), 0));
    EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTextures3D).GetCount(), 1u);
    oDevice.DestroyHardwareTexture3D(handle, second, third);
    EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTextures3D).GetCount(), 0u);

    // Each entry departs from the accepted 2 x 2 x 2 BGRA texture in one value only.
    struct Refused
    {
        char const *sName;
        uint32_t iFormat, iWidth, iDepth;
    } const refused[] = {
        {"one slice", GFXTexture::kFormatBGRA8, 2, 1},
        {"not a power of two", GFXTexture::kFormatBGRA8, 3, 2},
        {"past the volume extent", GFXTexture::kFormatBGRA8, 512, 2},
        {"16-bit data", GFXTexture::kFormatR5G6B5, 2, 2},
    };
    for (Refused const &r : refused) {
        // The 512-wide request gets the same 32 bytes, so it must be refused before any data is
        // read.
        EXPECT_FALSE(oDevice.CreateHardwareTexture3D(handle, r.iFormat, r.iWidth, 2, r.iDepth, 1, 0, 0, data.data(),
                                                     r.iFormat, second, third, 0))
            << r.sName;
        EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTextures3D).GetCount(), 0u) << r.sName;
    }
    EXPECT_EQ(D3D::LiveObjectCount(), iLiveAfterStart);
}

// Follows one query from creation to its result, then restarts the device on a runtime without
// occlusion queries.
TEST_F(D3D9HardwareFixture, D3D9OcclusionQueriesIssueTheirMarkers)
{
    GFXHandle query = 0;
    ASSERT_TRUE(oDevice.CreateOcclusionQuery(query));
    // Starts at a value no check expects, so the later 0 must have been written by
    // CheckOcclusionQuery.
    uint32_t passed = 77;
    EXPECT_FALSE(oDevice.CheckOcclusionQuery(query, passed)) << "no result before the end marker";
    EXPECT_TRUE(oDevice.BeginOcclusionQuery(query));
    oDevice.EndOcclusionQuery(query);
    EXPECT_TRUE(oDevice.CheckOcclusionQuery(query, passed));
    EXPECT_EQ(passed, 0u) << "the stand-in rasterises nothing";
    EXPECT_EQ(Last(".Issue"), ".Issue end");
    // Four bytes hold the sample count, and flag 0x1 asks Direct3D to flush, so that polling can
    // make progress.
    EXPECT_EQ(Last(".GetData"), ".GetData size=4 flags=0x1");
    // A test may have the stand-in see what a real device would.
    D3D::GetSettings().iOcclusionSamplesPassed = 12;
    // No new begin and end are needed: the runtime applies the setting when the result is fetched,
    // so the finished query now reports 12.
    EXPECT_TRUE(oDevice.CheckOcclusionQuery(query, passed));
    EXPECT_EQ(passed, 12u);
    D3D::GetSettings().iOcclusionSamplesPassed = 0;
    EXPECT_FALSE(oDevice.BeginOcclusionQuery(0));
    EXPECT_FALSE(oDevice.CheckOcclusionQuery(0, passed));
    oDevice.DestroyOcclusionQuery(query);
    // Must come before Shutdown, since the baseline belongs to the device started in SetUp.
    EXPECT_EQ(D3D::LiveObjectCount(), iLiveAfterStart);

    // Without the query type the record says so and nothing is made.
    oDevice.Shutdown();
    // Changed between Shutdown and Init because the capability record is filled during Init.
    D3D::GetSettings().bOcclusionQueries = false;
    ASSERT_TRUE(oDevice.Init(0, 0, 640, 480, false, true, 0, true, nullptr, true, false, false, false));
    EXPECT_EQ(oDevice.GetCaps().occlusionQueries, 0);
    EXPECT_FALSE(oDevice.CreateOcclusionQuery(query));
}

TEST_F(D3D9HardwareFixture, D3D9RenderBuffersAreOneLevelTexturesWithTheirSurface)
{
    GFXDeviceCaps &caps = oDevice.GetCaps();
    // With this set, creation also makes a companion surface; the format test leaves it alone and
    // gets 0 for the third handle.
    caps.framebufferObjects = 1;
    caps.depthTextures = 1;
    GFXHandle handle = 0, surface = 0;
    ASSERT_TRUE(oDevice.CreateHardwareRenderBuffer(handle, GFXTexture::kFormatDepth16, 16, 8, surface));
    EXPECT_EQ(reinterpret_cast<D3D::Texture *>(handle)->GetDescription().eFormat, uint32_t(D3D::kFormatD24X8));
    ASSERT_NE(surface, 0u);
    // 0x4D is 77, D24X8, so the surface has the format of the texture and not the 16 bits asked
    // for.
    EXPECT_EQ(Last(".CreateDepthStencil"), ".CreateDepthStencilSurface 16x8 format=0x4D discard=1");
    oDevice.DestroyHardwareRenderBuffer(handle, surface);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(surface, 0u);

    GFXHandle color = 0, second = 0, third = 0;
    ASSERT_TRUE(oDevice.CreateHardwareTexture2D(color, GFXTexture::kFormatBGRA8, 16, 16, 1, 2, 0, nullptr,
                                                GFXTexture::kFormatBGRA8, second, third, 0));
    // 0x15 is 21, A8R8G8B8, the format BGRA8 maps to.
    EXPECT_EQ(Last(".CreateRenderTarget"), ".CreateRenderTarget 16x16 format=0x15 lockable=0");
    EXPECT_NE(third, 0u);
    oDevice.DestroyHardwareTexture2D(color, second, third);
    EXPECT_EQ(third, 0u);

    // Depth textures need the capability.
    caps.depthTextures = 0;
    // framebufferObjects is still 1, so only the cleared depthTextures can cause the refusal.
    EXPECT_FALSE(oDevice.CreateHardwareRenderBuffer(handle, GFXTexture::kFormatDepth24, 16, 8, surface));
    EXPECT_EQ(D3D::LiveObjectCount(), iLiveAfterStart);
}

} // namespace Tovarin::EngineCore::GFXDeviceHardwareD3D9Tests
