/*
 * Checks how the device routes hardware object calls to whichever back end is in force, and what
 * it does with handles and its own object lists along the way. Each test installs a recording back
 * end for one driver kind, calls the device, then compares the log in RecordingHardware::aCalls
 * with the handles and counts the device reports. That recording state is static and shared by all
 * the tests, and Install gives a test an empty log to start from. Other tests cover refused calls,
 * failed allocations, viewport state and shutdown.
 */
#include "DeviceTestSupport.h"
#include "RecordingHardwareBackEnd.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

// Every test starts on an initialised null device and switches to another driver kind by
// installing a recorder over it.
class DeviceHardwareTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a device
        // that did not initialise. TearDown still runs.
        ASSERT_TRUE(InitNull());
    }
    void TearDown() override
    {
        // All three kinds are uninstalled whichever the test used, so a test may return early from
        // a failed ASSERT or leave its recorder in place. This comes before the base TearDown.
        RecordingHardware::Uninstall(GFXDevice::kDriverOpenGL);
        RecordingHardware::Uninstall(GFXDevice::kDriverDirect3D9);
        RecordingHardware::Uninstall(GFXDevice::kDriverDirect3D11);
        DeviceFixture::TearDown();
    }
};

} // namespace

// Under the null device a 2D texture create or update reports success yet yields no handle, while
// the other creates, updates and queries in the table report failure.
TEST_F(DeviceHardwareTest, TheNullDeviceKeepsTexturesOnlyInSystemMemory)
{
    GFXHandle handle = 0, second = 0, third = 0;
    unsigned char pixels[16] = {};
    EXPECT_TRUE(oDevice.CreateHardwareTexture2D(handle, 3, 2, 2, 1, 0, 0, pixels, 3, second, third, 0));
    EXPECT_EQ(handle, 0u);
    EXPECT_TRUE(oDevice.UpdateHardwareTexture2D(handle, 0, 0, 0, 2, 2, 2, pixels, 3, second));

    struct Case
    {
        char const *sName;
        std::function<bool(GFXDevice &)> fCall;
    };
    // The lambdas capture these by reference, so all the refused creates write to the same scratch
    // handle and one check after the loop covers them.
    GFXHandle scratch = 0, scratch2 = 0, scratch3 = 0;
    void const *faces[6] = {};
    uint32_t values[6] = {};
    uint32_t count = 0;
    Case const refused[] = {
        {"vertex buffer",
         [&](GFXDevice &d) { return d.CreateHardwareVertexBuffer(scratch, 32, 320, 0, 0, 1); }},
        {"index buffer", [&](GFXDevice &d) { return d.CreateHardwareIndexBuffer(scratch, 2, 60, 0, 0); }},
        {"render buffer",
         [&](GFXDevice &d) { return d.CreateHardwareRenderBuffer(scratch, 3, 8, 8, scratch2); }},
        {"volume texture",
         [&](GFXDevice &d) {
             return d.CreateHardwareTexture3D(scratch, 3, 4, 4, 4, 1, 0, 0, nullptr, 3, scratch2, scratch3,
                                              0);
         }},
        {"cube texture",
         [&](GFXDevice &d) { return d.CreateHardwareTextureCUBE(scratch, 3, 4, 1, faces, 64); }},
        {"cube update", [&](GFXDevice &d) { return d.UpdateHardwareTextureCUBE(1, values, faces, 64); }},
        {"framebuffer object",
         [&](GFXDevice &d) { return d.CreateRenderToFramebufferObject(nullptr, nullptr, nullptr, scratch); }},
        {"render-to-texture object",
         [&](GFXDevice &d) { return d.CreateRenderToTextureObject(nullptr, nullptr, nullptr, scratch); }},
        {"enable render to texture", [&](GFXDevice &d) { return d.EnableRenderToTexture(1); }},
        {"begin query", [&](GFXDevice &d) { return d.BeginOcclusionQuery(1); }},
        {"check query", [&](GFXDevice &d) { return d.CheckOcclusionQuery(1, count); }},
    };
    for (Case const &c : refused)
        EXPECT_FALSE(c.fCall(oDevice)) << c.sName;
    EXPECT_EQ(scratch, 0u);

    // Destroys of objects that never existed leave the handles alone or
    // clear them, and never fail.
    GFXHandle rtt = 5;
    // The 5 was never handed out by a create, yet the destroy still clears it to 0.
    oDevice.DestroyRenderToTextureObject(rtt);
    EXPECT_EQ(rtt, 0u);
}

// Runs the same create, update and destroy sequence under both Direct3D kinds, following one
// vertex buffer through the log and the device's object list.
TEST_F(DeviceHardwareTest, DirectThreeDKindsShareTheBufferUpdateAndReleaseBuffersThemselves)
{
    for (GFXDevice::Driver kind : {GFXDevice::kDriverDirect3D9, GFXDevice::kDriverDirect3D11}) {
        RecordingHardware::Install(kind);
        GFXHandle vb = 0;
        ASSERT_TRUE(oDevice.CreateHardwareVertexBuffer(vb, 32, 64, 0, 0, 1));
        unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_TRUE(oDevice.UpdateHardwareVertexBuffer(vb, 8, 8, bytes, 1));
        // Exactly one upload is expected on the second pass too, so the record must not carry over
        // from the first kind.
        ASSERT_EQ(RecordingHardware::aUploads.size(), 1u);
        // A vertex buffer update is logged under the index buffer's name because both kinds go
        // through one shared update.
        EXPECT_EQ(RecordingHardware::aCalls.back(), "UpdateIB") << int(kind);

        GFXHandle none = 0;
        oDevice.DestroyHardwareVertexBuffer(none);
        EXPECT_EQ(RecordingHardware::aCalls.back(), "UpdateIB") << "a zero handle is left alone";

        EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareVertexBuffers).GetCount(), 1u);
        // The destroy sets vb to 0, so its value is copied first to build the expected release
        // entry.
        GFXHandle const held = vb;
        oDevice.DestroyHardwareVertexBuffer(vb);
        EXPECT_EQ(vb, 0u);
        EXPECT_EQ(RecordingHardware::aCalls.back(), "Release " + std::to_string(held));
        EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareVertexBuffers).GetCount(), 0u);
        RecordingHardware::Uninstall(kind);
    }
}

// A render buffer is created through the texture path with a single mip level. Its destroy depends
// on the kind: a call of its own under Direct3D 9, the plain texture destroy under Direct3D 11.
TEST_F(DeviceHardwareTest, RenderBuffersAreOneLevelTexturesUnderDirectThreeDNine)
{
    RecordingHardware::Install(GFXDevice::kDriverDirect3D9);
    GFXHandle handle = 0, second = 0;
    ASSERT_TRUE(oDevice.CreateHardwareRenderBuffer(handle, 3, 256, 128, second));
    EXPECT_EQ(RecordingHardware::aCalls.back(), "CreateTexture2D format 3 width 256 mips 1 usage 3");
    EXPECT_EQ(second, 77u) << "the owner's second handle receives the texture's third";
    oDevice.DestroyHardwareRenderBuffer(handle, second);
    EXPECT_EQ(RecordingHardware::aCalls.back(), "DestroyRenderBuffer");

    RecordingHardware::Install(GFXDevice::kDriverDirect3D11);
    // The handle need not come from a create: any value other than 0 is enough to show which
    // destroy call the device picks.
    handle = 9;
    oDevice.DestroyHardwareRenderBuffer(handle, second);
    EXPECT_EQ(RecordingHardware::aCalls.back(), "DestroyTexture2D");
}

// Under Direct3D 9 a cube update succeeds without reaching the back end, while a cube create is
// refused. Direct3D 11 refuses the update.
TEST_F(DeviceHardwareTest, CubeTexturesUnderDirectThreeDNine)
{
    RecordingHardware::Install(GFXDevice::kDriverDirect3D9);
    uint32_t values[6] = {};
    void const *faces[6] = {};
    EXPECT_TRUE(oDevice.UpdateHardwareTextureCUBE(3, values, faces, 0));
    EXPECT_TRUE(RecordingHardware::aCalls.empty()) << "nothing is done";
    GFXHandle cube = 0;
    EXPECT_FALSE(oDevice.CreateHardwareTextureCUBE(cube, 3, 4, 1, faces, 64));

    // Since the create is refused, the handle is listed by hand to give the destroy an entry to
    // remove.
    oDevice.AddHardwareObject(GFXDevice::kHardwareTexturesCube, 12);
    cube = 12;
    oDevice.DestroyHardwareTextureCUBE(cube);
    EXPECT_EQ(cube, 0u);
    EXPECT_EQ(oDevice.GetHardwareObjects(GFXDevice::kHardwareTexturesCube).GetCount(), 0u);

    RecordingHardware::Install(GFXDevice::kDriverDirect3D11);
    EXPECT_FALSE(oDevice.UpdateHardwareTextureCUBE(3, values, faces, 0));
}

TEST_F(DeviceHardwareTest, OcclusionQueriesNeedTheCapabilityUnderEveryKind)
{
    GFXHandle query = 0;
    for (GFXDevice::Driver kind : {GFXDevice::kDriverOpenGL, GFXDevice::kDriverDirect3D9,
                                   GFXDevice::kDriverDirect3D11, GFXDevice::kDriverNull}) {
        RecordingHardware::Install(kind);
        oDevice.GetCaps().occlusionQueries = 0;
        EXPECT_FALSE(oDevice.CreateOcclusionQuery(query)) << int(kind);
        // The empty log shows that the capability is tested before the back end is asked for
        // anything.
        EXPECT_TRUE(RecordingHardware::aCalls.empty()) << int(kind);
        RecordingHardware::Uninstall(kind);
    }

    RecordingHardware::Install(GFXDevice::kDriverOpenGL);
    oDevice.GetCaps().occlusionQueries = 1;
    ASSERT_TRUE(oDevice.CreateOcclusionQuery(query));
    EXPECT_NE(query, 0u);
    EXPECT_FALSE(oDevice.BeginOcclusionQuery(0)) << "no query";
    EXPECT_TRUE(oDevice.BeginOcclusionQuery(query));
    // The recorder hands this number back as the query's result, so finding it in pixels shows the
    // value passes through unchanged.
    RecordingHardware::iQueryResult = 1234;
    uint32_t pixels = 0;
    EXPECT_TRUE(oDevice.CheckOcclusionQuery(query, pixels));
    EXPECT_EQ(pixels, 1234u);

    RecordingHardware::Install(GFXDevice::kDriverDirect3D9);
    EXPECT_FALSE(oDevice.CheckOcclusionQuery(0, pixels)) << "Direct3D 9 needs a query";
    // The zero query is turned down by the device itself, before any call is logged.
    EXPECT_TRUE(RecordingHardware::aCalls.empty());

    RecordingHardware::Install(GFXDevice::kDriverDirect3D11);
    EXPECT_FALSE(oDevice.CreateOcclusionQuery(query)) << "Direct3D 11 has no queries here";
}

// A query the device cannot list is destroyed at once and reported as not
// made, so that none is left that nobody could destroy.
TEST_F(DeviceHardwareTest, AQueryThatCannotBeListedIsDestroyedAtOnce)
{
    RecordingHardware::Install(GFXDevice::kDriverOpenGL);
    oDevice.GetCaps().occlusionQueries = 1;
    // Only the address matters: it identifies the owner in the calls below.
    int const owner = 0;
    // Starts at a value other than 0 so that the later check proves the failed create cleared it.
    GFXHandle query = 99;
    Memory::FailAllocations(1);
    bool const made = oDevice.CreateOcclusionQuery(query, &owner, nullptr);
    // Allocation failures are switched off before the first expectation, which is why the result
    // is kept in a variable.
    Memory::FailAllocations(0);
    EXPECT_FALSE(made);
    EXPECT_EQ(query, 0u);
    EXPECT_EQ(RecordingHardware::aCalls, (std::vector<std::string>{"CreateQuery", "DestroyQuery"}));
    EXPECT_EQ(RecordingHardware::aDestroyedQueries, std::vector<GFXHandle>{1});
    EXPECT_EQ(oDevice.GetOcclusionQueryCount(), 0u);
    EXPECT_FALSE(oDevice.HasOcclusionQuery(1, &owner));

    // Once memory is back the next query is listed for its owner and
    // destroyed with it.
    ASSERT_TRUE(oDevice.CreateOcclusionQuery(query, &owner, nullptr));
    // Handle 1 was used up by the query destroyed above, so the next one is 2.
    EXPECT_EQ(query, 2u);
    EXPECT_TRUE(oDevice.HasOcclusionQuery(2, &owner));
    oDevice.DestroyOcclusionQueries(&owner, nullptr);
    EXPECT_EQ(RecordingHardware::aDestroyedQueries, (std::vector<GFXHandle>{1, 2}));
    EXPECT_EQ(oDevice.GetOcclusionQueryCount(), 0u);
}

TEST_F(DeviceHardwareTest, RenderToTextureEmptiesTheViewportAndSetsItUpOnSuccess)
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    ASSERT_NE(context, nullptr);
    RecordingHardware::Install(GFXDevice::kDriverOpenGL);
    // Values other than 0 are set first, so the zeros read after the failed call can only come
    // from emptying the viewport and scissor.
    context->SetViewport(1, 2, 3, 4);
    context->SetScissor(5, 6, 7, 8);

    // Makes the back end report failure. The viewport stays empty afterwards, it is not put back
    // to 3 by 4.
    RecordingHardware::bResult = false;
    EXPECT_FALSE(oDevice.EnableRenderToTexture(1));
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateViewportWidth), 0u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateScissorHeight), 0u);

    RecordingHardware::bResult = true;
    EXPECT_TRUE(oDevice.EnableRenderToTexture(1));
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateViewportWidth), 640u);
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateViewportHeight), 480u);
    // The scissor follows the viewport set up again.
    EXPECT_EQ(context->GetRequestedState(GFXDeviceContext::kStateScissorWidth), 640u);
}

TEST_F(DeviceHardwareTest, DumpContentCountsOnlyTwoDimensionalTextures)
{
    // Handle 1 is added twice but counted once, and the cube texture is left out, so three
    // additions give "Active textures: 1".
    oDevice.AddHardwareObject(GFXDevice::kHardwareTextures2D, 1);
    oDevice.AddHardwareObject(GFXDevice::kHardwareTextures2D, 1);
    oDevice.AddHardwareObject(GFXDevice::kHardwareTexturesCube, 2);
    oDevice.AddHardwareObject(GFXDevice::kHardwareVertexBuffers, 3);
    // Lines logged before the dump are skipped by starting at the current end of the log.
    size_t const first = Lines().size();
    oDevice.DumpContent();
    std::vector<std::string> texts;
    for (size_t i = first; i < Lines().size(); ++i) {
        EXPECT_EQ(Lines()[i].category, 1);
        texts.push_back(Lines()[i].text);
    }
    std::string const rule = "========================================================";
    std::vector<std::string> const expected = {rule,
                                               "Dumping Graphic Device Content :",
                                               rule,
                                               "Active vertex buffers: 1",
                                               "Active index  buffers: 0",
                                               "Active render buffers: 0",
                                               "Active textures:       1",
                                               rule};
    EXPECT_EQ(texts, expected);
    // These handles were listed by hand, so the test takes them off the list itself.
    oDevice.RemoveHardwareObject(GFXDevice::kHardwareTextures2D, 1);
    oDevice.RemoveHardwareObject(GFXDevice::kHardwareTexturesCube, 2);
    oDevice.RemoveHardwareObject(GFXDevice::kHardwareVertexBuffers, 3);
}

// After Shutdown a destroy leaves the caller's handle as it was and makes no back end call.
TEST_F(DeviceHardwareTest, DestroysAreIgnoredOnceTheDeviceIsShutDown)
{
    RecordingHardware::Install(GFXDevice::kDriverDirect3D9);
    GFXHandle vb = 0;
    ASSERT_TRUE(oDevice.CreateHardwareVertexBuffer(vb, 32, 64, 0, 0, 1));
    oDevice.Shutdown();
    GFXHandle const held = vb;
    oDevice.DestroyHardwareVertexBuffer(vb);
    EXPECT_EQ(vb, held);
    // CreateVB is still the last entry, so neither the shutdown nor the destroy logged anything
    // after it.
    EXPECT_EQ(RecordingHardware::aCalls.back(), "CreateVB");
}

// The window target's context goes with the back end that made it, even
// when another driver kind is in force at shutdown.
TEST_F(DeviceHardwareTest, ShutdownUnderAnotherKindFreesTheWindowTarget)
{
    // The device initialised by SetUp is shut down first, so the baseline count holds none of its
    // allocations.
    oDevice.Shutdown();
    uint32_t const before = Memory::GetAllocCount();
    ASSERT_TRUE(InitNull());
    // Changes the kind between initialisation and shutdown, so the device is shut down under a
    // different one from the null kind it started with.
    RecordingHardware::Install(GFXDevice::kDriverDirect3D9);
    oDevice.Shutdown();
    EXPECT_EQ(Memory::GetAllocCount(), before);
}
