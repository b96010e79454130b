/*
 * Checks the shadow manager's settings and the resources that follow from them. A setter clamps a
 * request for the reported driver, SetupBestShadowingMethod turns the requests into the settings
 * in effect, and CreateShadowBuffers makes the maps that the sources in use need. The tests watch
 * this path through the getters, the log lines and the recorded hardware calls. Log and record
 * pile up during a test, so a test takes a mark, compares counts or clears the record around the
 * step it measures. Driver and capabilities have to be set before the call that depends on them.
 */
#include "renderer/RendererShadowManager.h"

#include "foundation/LogCategory.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/renderer/ShadowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

using ShadowTest::RecordingHardware;
using ShadowTest::ShadowHardware;

class ShadowManagerSettings : public ShadowTest::ShadowScene
{
protected:
    // The settings as a new manager has them: soft shadows requested.
    void SetUp() override
    {
        ShadowScene::SetUp();
        pShadows->EnableSoftShadows(true);
    }

    // The rendering messages logged since the mark.
    std::vector<std::string> MessagesSince(size_t mark) const
    {
        // Keeps only the level 'M' lines of the rendering category, in logging order. The mark is
        // the line count taken before the step under test, so earlier messages stay out; an empty
        // result means that nothing was logged.
        std::vector<std::string> out;
        for (size_t i = mark; i < Lines().size(); ++i)
            if (Lines()[i].level == 'M' && Lines()[i].category == LogCategory::kRendering)
                out.push_back(Lines()[i].text);
        return out;
    }

    // Sources in use whose maps need the given counts of buffers.
    void UseSources(std::vector<uint8_t> const &mapCounts)
    {
        // The array only grows here: after {3, 2} a call with {2} sets the first source, leaves
        // the second in the array and marks one as in use. This gives CreateShadowBuffers its map
        // counts without drawing a frame.
        Array<RendererShadowManager::ShadowSource> &sources = pShadows->GetShadowSources();
        if (sources.GetCount() < mapCounts.size())
            sources.AddEmpty(uint32_t(mapCounts.size()) - sources.GetCount(), true);
        for (size_t i = 0; i < mapCounts.size(); ++i)
            sources[uint32_t(i)].iMapCount = mapCounts[i];
        pShadows->SetShadowSourceCount(uint32_t(mapCounts.size()));
    }
};

} // namespace

// Only the requested values are read; what comes into effect can be lower still. Direct3D 9 keeps
// a request for 3 cascades as 2 here, while SetupBestShadowingMethod then allows it just 1.
TEST_F(ShadowManagerSettings, SettersClampPerDriver)
{
    using Manager = RendererShadowManager;
    struct Case
    {
        char const *sName;
        uint8_t iDriver;
        void (*pSet)(Manager &);
        uint32_t (*pGet)(Manager const &);
        uint32_t iExpected;
    };
    auto size = [](Manager const &m) { return uint32_t(m.GetRequestedShadowMapSize()); };
    auto cascades = [](Manager const &m) { return uint32_t(m.GetRequestedShadowCascadeCount()); };
    auto pcf = [](Manager const &m) { return uint32_t(m.GetRequestedShadowPCFSampleCount()); };
    // A filter sample count goes down to the next of 8, 4 and 0: 9 gives 8, 6 gives 4 and 3 gives
    // 0. Sizes and cascade counts are held between a lower limit and an upper one that depends on
    // the driver.
    Case const cases[] = {
        {"map size 64 rises to 128", 1, [](Manager &m) { m.SetShadowMapSize(64); }, size, 128},
        {"map size 4096 under OpenGL", 1, [](Manager &m) { m.SetShadowMapSize(4096); }, size, 4096},
        {"map size 4096 under Direct3D 9", 4, [](Manager &m) { m.SetShadowMapSize(4096); }, size, 1024},
        {"map size 4096 under Direct3D 11", 5, [](Manager &m) { m.SetShadowMapSize(4096); }, size, 4096},
        {"cascades 0 become 1", 1, [](Manager &m) { m.SetShadowCascadeCount(0); }, cascades, 1},
        {"cascades 3 under OpenGL", 1, [](Manager &m) { m.SetShadowCascadeCount(3); }, cascades, 3},
        {"cascades 6 under OpenGL", 1, [](Manager &m) { m.SetShadowCascadeCount(6); }, cascades, 4},
        {"cascades 3 under Direct3D 9", 4, [](Manager &m) { m.SetShadowCascadeCount(3); }, cascades, 2},
        {"cascades 4 under Direct3D 11", 5, [](Manager &m) { m.SetShadowCascadeCount(4); }, cascades, 4},
        {"cascades 4 under driver 8", 8, [](Manager &m) { m.SetShadowCascadeCount(4); }, cascades, 4},
        {"cascades 4 under the null driver", 12, [](Manager &m) { m.SetShadowCascadeCount(4); }, cascades, 2},
        {"pcf 9 becomes 8", 1, [](Manager &m) { m.SetShadowPCFSampleCount(9); }, pcf, 8},
        {"pcf 6 becomes 4", 1, [](Manager &m) { m.SetShadowPCFSampleCount(6); }, pcf, 4},
        {"pcf 3 becomes 0", 1, [](Manager &m) { m.SetShadowPCFSampleCount(3); }, pcf, 0},
        {"blur passes at most 8", 1, [](Manager &m) { m.SetShadowScreenSpaceBlurPassCount(9); },
         [](Manager const &m) { return uint32_t(m.GetRequestedShadowScreenSpaceBlurPassCount()); }, 8},
        {"down-scale U at most 3", 1, [](Manager &m) { m.SetShadowScreenSpaceBlurBufferDownScaleU(5); },
         [](Manager const &m) { return uint32_t(m.GetRequestedShadowScreenSpaceBlurBufferDownScaleU()); }, 3},
        {"down-scale V at most 3", 1, [](Manager &m) { m.SetShadowScreenSpaceBlurBufferDownScaleV(4); },
         [](Manager const &m) { return uint32_t(m.GetRequestedShadowScreenSpaceBlurBufferDownScaleV()); }, 3},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The clamp is applied as the value is set, so the driver has to be reported first. One
        // manager serves all cases, since each case writes the setting it reads.
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        c.pSet(*pShadows);
        EXPECT_EQ(c.pGet(*pShadows), c.iExpected);
    }
}

TEST_F(ShadowManagerSettings, NewManagerHasNoEffectiveSettingsUntilItsFirstFrame)
{
    EXPECT_EQ(pShadows->GetShadowCascadeCount(), 0);
    EXPECT_EQ(pShadows->GetShadowPCFSampleCount(), 0);
    EXPECT_EQ(pShadows->GetShadowMapSize(), 0);
    EXPECT_TRUE(pShadows->IsEnabled());
    EXPECT_EQ(pShadows->GetRequestedShadowMapSize(), 1024);
    EXPECT_EQ(pShadows->GetClipScreenSize(), 0.03f);
    EXPECT_EQ(pShadows->GetClipDistance(), 1000.0f);
    EXPECT_EQ(pShadows->GetFadeDistance(), 700.0f);
    EXPECT_NE(pShadows->GetShadowCasterMaterial(), nullptr);
    EXPECT_TRUE(pShadows->GetShadowCasterMaterial()->UseDepthWrite());
    EXPECT_FALSE(pShadows->GetShadowCasterMaterial()->UseFog());

    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(pShadows->GetShadowCascadeCount(), 3);
    EXPECT_EQ(pShadows->GetShadowPCFSampleCount(), 4);
    EXPECT_EQ(pShadows->GetShadowMapSize(), 1024);
}

TEST_F(ShadowManagerSettings, TextureBiasAndDepthRangeFollowTheDriver)
{
    struct Case
    {
        uint8_t iDriver;
        bool bZeroToOne;
    };
    Case const cases[] = {{1, false}, {4, true}, {5, true}, {9, true}, {12, false}};
    device->GetCaps().shadowDepthBias = 0.0025f;
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.iDriver));
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        // A new manager for each case, as the depth range and the bias matrix have to match the
        // driver reported when it is made.
        RendererShadowManager manager(pRenderer.get());
        EXPECT_EQ(manager.HasZeroToOneDepthRange(), c.bZeroToOne);
        EXPECT_EQ(manager.GetShadowDepthBias(), 0.0025f);
        // Worked through: x and y become 0.5 * v + 0.5, so -1 gives 0 and 1 gives 1. Depth goes
        // the same way where it starts at -1, and passes unchanged where it already runs from 0 to
        // 1. These results are exact in floats, which is why they are compared without a
        // tolerance.
        Matrix44 const &bias = manager.GetTextureBiasMatrix();
        // Clip space (-1, -1) goes to texture (0, 0) and (1, 1) to (1, 1),
        // without a vertical flip; the depth range maps onto 0 to 1.
        Vector3 const low = bias.TransformVector34(Vector3(-1, -1, c.bZeroToOne ? 0.0f : -1.0f));
        Vector3 const high = bias.TransformVector34(Vector3(1, 1, 1));
        EXPECT_EQ(low.x, 0.0f);
        EXPECT_EQ(low.y, 0.0f);
        EXPECT_EQ(low.z, 0.0f);
        EXPECT_EQ(high.x, 1.0f);
        EXPECT_EQ(high.y, 1.0f);
        EXPECT_EQ(high.z, 1.0f);
    }
}

TEST_F(ShadowManagerSettings, BestMethodLogsEachSwitchInOrderOnce)
{
    size_t const mark = Lines().size();
    // The sizes and counts in effect start at 0, so even the defaults are reported as switches.
    // Soft shadows are the exception: they are in effect from the start, so no switch to them is
    // logged, only the making of their textures.
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(
        MessagesSince(mark),
        (std::vector<std::string>{"Switching to 1-1 shadow blur downscale factors",
                                  "Switching to 1024x1024 shadow buffers", "Switching to 3 shadow cascades",
                                  "Switching to PCF4 shadows", "Created Soft Shadow Textures : 32x32"}));
    size_t const again = Lines().size();
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_TRUE(MessagesSince(again).empty());

    // A request takes effect at the next frame.
    pShadows->SetShadowPCFSampleCount(8);
    pShadows->SetShadowScreenSpaceBlurPassCount(3);
    EXPECT_EQ(pShadows->GetShadowPCFSampleCount(), 4);
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(pShadows->GetShadowPCFSampleCount(), 8);
    EXPECT_EQ(pShadows->GetShadowScreenSpaceBlurPassCount(), 3);
}

TEST_F(ShadowManagerSettings, EffectiveSettingsStayWithinWhatTheDeviceAllows)
{
    // The expected lines also show what a case leaves out: hard shadows bring neither blur factors
    // nor soft shadow textures, and the null driver's filter count of 0 equals the starting value,
    // so no PCF line appears.
    struct Case
    {
        char const *sName;
        uint8_t iDriver;
        bool bPrograms;
        unsigned short iCascades;
        unsigned short iSize;
        std::vector<std::string> aLines;
        uint8_t iCascadesInEffect;
        uint16_t iSizeInEffect;
        uint8_t iPCFInEffect;
    };
    // Under OpenGL a large map is kept for a single cascade: 4096 stays with one cascade but drops
    // to 1024 with two. Direct3D 9 cuts the 3 requested cascades to 1.
    Case const cases[] = {
        {"OpenGL with one cascade keeps a large map",
         1,
         true,
         1,
         4096,
         {"Switching to 1-1 shadow blur downscale factors", "Switching to 4096x4096 shadow buffers",
          "Switching to 1 shadow cascades", "Switching to PCF4 shadows",
          "Created Soft Shadow Textures : 32x32"},
         1,
         4096,
         4},
        {"cascades cap the map at 1024",
         1,
         true,
         2,
         4096,
         {"Switching to 1-1 shadow blur downscale factors", "Switching to 1024x1024 shadow buffers",
          "Switching to 2 shadow cascades", "Switching to PCF4 shadows",
          "Created Soft Shadow Textures : 32x32"},
         2,
         1024,
         4},
        {"Direct3D 9 allows one cascade",
         4,
         true,
         3,
         1024,
         {"Switching to 1-1 shadow blur downscale factors", "Switching to 1024x1024 shadow buffers",
          "Switching to 1 shadow cascades", "Switching to PCF4 shadows",
          "Created Soft Shadow Textures : 32x32"},
         1,
         1024,
         4},
        {"no programs in use: hard shadows, no blur factors",
         1,
         false,
         3,
         1024,
         {"Switching to hard shadows", "Switching to 1024x1024 shadow buffers",
          "Switching to 3 shadow cascades", "Switching to PCF4 shadows"},
         3,
         1024,
         4},
        {"the null driver has one cascade and no filtering",
         12,
         true,
         2,
         512,
         {"Switching to hard shadows", "Switching to 512x512 shadow buffers",
          "Switching to 1 shadow cascades"},
         1,
         512,
         0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        SetCaps(true, c.bPrograms);
        // Made after the driver and capabilities are set, and new for each case, so that no size
        // or count already in effect hides a switch from the log.
        RendererShadowManager manager(pRenderer.get());
        manager.SetShadowCascadeCount(c.iCascades);
        manager.SetShadowMapSize(c.iSize);
        size_t const mark = Lines().size();
        ASSERT_TRUE(manager.SetupBestShadowingMethod());
        EXPECT_EQ(MessagesSince(mark), c.aLines);
        EXPECT_EQ(manager.GetShadowCascadeCount(), c.iCascadesInEffect);
        EXPECT_EQ(manager.GetShadowMapSize(), c.iSizeInEffect);
        EXPECT_EQ(manager.GetShadowPCFSampleCount(), c.iPCFInEffect);
    }
}

TEST_F(ShadowManagerSettings, NoOpenedDeviceNoShadowingMethod)
{
    // Made without a renderer, this manager has no opened device to ask: setup reports failure
    // through its result, and depth shadows count as unsupported.
    RendererShadowManager alone;
    EXPECT_FALSE(alone.SetupBestShadowingMethod());
    EXPECT_FALSE(alone.SupportDepthShadows());
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_TRUE(pShadows->SupportDepthShadows());
    EXPECT_TRUE(pShadows->SupportSoftShadows());
}

TEST_F(ShadowManagerSettings, BuffersAreMadeOnceAndRebuiltOnlyForSizeOrCascades)
{
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    UseSources({3, 2});
    // The setup call has just made the soft shadow textures, which use render-to-texture objects
    // too; clearing the record leaves only the calls for the buffers to be counted.
    RecordingHardware::aCalls.clear();
    ASSERT_TRUE(pShadows->CreateShadowBuffers());
    // Sources share the buffers: the largest map count decides.
    EXPECT_EQ(pShadows->GetShadowBuffers().GetCount(), 3u);
    EXPECT_EQ(ShadowHardware::Count("CreateRTT depth"), 3);
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Created depth shadow texture : 1024x1024"), 3);
    EXPECT_EQ(pShadows->GetShadowSources()[1].aBufferIndices[1], 1);
    EXPECT_TRUE(pShadows->GetShadowBuffers()[0].pDepthTexture->IsRenderTarget());
    EXPECT_EQ(pShadows->GetShadowBuffers()[0].pDepthTexture->GetFormat(), GFXTexture::kFormatDepth16);

    // Neither a repeated call nor a new filter sample count touches the buffers, as filtering does
    // not change the size or number of the maps. The totals stay at 3 created and 0 destroyed.
    ASSERT_TRUE(pShadows->CreateShadowBuffers());
    pShadows->SetShadowPCFSampleCount(8);
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(ShadowHardware::Count("CreateRTT"), 3);
    EXPECT_EQ(ShadowHardware::Count("DestroyRTT"), 0);

    struct Change
    {
        char const *sName;
        void (*pChange)(RendererShadowManager &);
    };
    Change const changes[] = {
        {"map size", [](RendererShadowManager &m) { m.SetShadowMapSize(512); }},
        {"cascade count", [](RendererShadowManager &m) { m.SetShadowCascadeCount(2); }},
    };
    for (Change const &change : changes) {
        SCOPED_TRACE(change.sName);
        // Each change empties the buffer list, so it has to be filled again before the next one.
        // The sources still ask for 3 and 2 maps, so three buffers stand ready in either pass, and
        // a destroy count of 3 shows that the soft shadow textures are left alone.
        ASSERT_TRUE(pShadows->CreateShadowBuffers());
        RecordingHardware::aCalls.clear();
        change.pChange(*pShadows);
        ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
        EXPECT_EQ(ShadowHardware::Count("DestroyRTT"), 3);
        EXPECT_TRUE(pShadows->GetShadowBuffers().IsEmpty());
    }
}

TEST_F(ShadowManagerSettings, SwitchingOffFreesTheBuffersOnce)
{
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    UseSources({2});
    ASSERT_TRUE(pShadows->CreateShadowBuffers());
    pShadows->AddShadowLight(pCamera);
    RecordingHardware::aCalls.clear();
    pShadows->Enable(false);
    pShadows->Enable(false);
    // Two calls for the two buffers: the second Enable(false) finds nothing left to free, and the
    // soft shadow textures' own objects are not among those destroyed.
    EXPECT_EQ(ShadowHardware::Count("DestroyRTT"), 2);
    EXPECT_TRUE(pShadows->GetShadowLights().IsEmpty());
    // Nothing is gathered while switched off.
    pShadows->AddShadowLight(pCamera);
    pShadows->AddShadowReceiver(pCamera);
    pShadows->AddShadowCaster(pCamera, 1, false);
    EXPECT_TRUE(pShadows->GetShadowLights().IsEmpty());
    EXPECT_TRUE(pShadows->GetShadowReceivers().IsEmpty());
    EXPECT_TRUE(pShadows->GetShadowCasters().IsEmpty());
}

TEST_F(ShadowManagerSettings, BufferKindsAndFailures)
{
    struct Case
    {
        char const *sName;
        bool bDepthTextures;
        bool bPrograms;
        bool bRenderToTexture;
        bool bMade;
        char const *sLog;
    };
    // A depth texture is the first choice and depth packed into a colour texture the second, which
    // needs programs. Without either, or when the hardware refuses the render target, no buffer is
    // made and the list stays empty.
    Case const cases[] = {
        {"depth map", true, true, true, true, "Created depth shadow texture : 256x256"},
        {"packed map", false, true, true, true, "Created packed depth shadow texture : 256x256"},
        {"no depth textures, no programs", false, false, true, false, nullptr},
        {"render-to-texture refused", true, true, false, false, nullptr},
    };
    // Soft shadows would need render-to-texture objects of their own.
    pShadows->EnableSoftShadows(false);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        SetCaps(c.bDepthTextures, c.bPrograms);
        ShadowHardware::bRenderToTextureResult = c.bRenderToTexture;
        pShadows->SetShadowMapSize(256);
        ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
        // CreateShadowBuffers keeps buffers that already exist, so those of the case before have
        // to go, or this case would not make its own kind.
        pShadows->DestroyShadowBuffers();
        UseSources({2});
        // Log lines pile up over the cases, so the check is for two more than before, one for each
        // buffer.
        int const logged = c.sLog != nullptr ? CountLines('M', LogCategory::kRendering, c.sLog) : 0;
        EXPECT_EQ(pShadows->CreateShadowBuffers(), c.bMade);
        EXPECT_EQ(pShadows->GetShadowBuffers().GetCount(), c.bMade ? 2u : 0u);
        if (c.sLog != nullptr) {
            EXPECT_EQ(CountLines('M', LogCategory::kRendering, c.sLog), logged + 2);
        }
    }
    // A packed map renders depth into a colour texture beside a depth buffer.
    SetCaps(false, true);
    // The last case left the hardware refusing render targets. The source with two maps is still
    // in use from the loop.
    ShadowHardware::bRenderToTextureResult = true;
    pShadows->DestroyShadowBuffers();
    ASSERT_TRUE(pShadows->CreateShadowBuffers());
    RendererShadowManager::ShadowBuffer const &packed = pShadows->GetShadowBuffers()[0];
    ASSERT_NE(packed.pColorTexture, nullptr);
    ASSERT_NE(packed.pDepthTexture, nullptr);
    EXPECT_TRUE(packed.pColorTexture->IsRenderTarget());
    EXPECT_TRUE(packed.pDepthTexture->IsRenderBuffer());
}

// Soft shadows are in effect from the start: the first shadow frame makes
// their textures although nothing switches, so its soft pass can run. When
// they cannot be made the frame still has its shadowing method, and the
// next frame tries again.
TEST_F(ShadowManagerSettings, FirstFrameMakesTheSoftShadowTextures)
{
    ASSERT_TRUE(pShadows->IsSoftShadowsEnabled());
    // The refusal lasts for one setup call, to show that a failed texture is not a failed setup:
    // the result is still true, no texture is held and no creation is logged.
    ShadowHardware::bRenderToTextureResult = false;
    EXPECT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(pShadows->GetSoftShadowTextureA(), nullptr);
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Created Soft Shadow Textures : 32x32"), 0);
    ShadowHardware::bRenderToTextureResult = true;
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_TRUE(pShadows->IsSoftShadowsEnabled());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Switching to soft shadows"), 0);
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Created Soft Shadow Textures : 32x32"), 1);
    ASSERT_NE(pShadows->GetSoftShadowTextureA(), nullptr);
    EXPECT_NE(pShadows->GetSoftShadowRenderToTextureB(), 0u);
    // With factors of 1-1 the 64 x 64 target gives 64 >> 1 = 32 each way, the size the textures
    // already have, so the call succeeds with nothing to change.
    EXPECT_TRUE(pShadows->AdjustSoftShadowTextureSize());
    // Made once: the next frame keeps them.
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Created Soft Shadow Textures : 32x32"), 1);
}

TEST_F(ShadowManagerSettings, SoftShadowTexturesFollowTheSoftStateAndTheScreen)
{
    pShadows->EnableSoftShadows(false);
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_FALSE(pShadows->IsSoftShadowsEnabled());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Switching to hard shadows"), 1);
    EXPECT_EQ(pShadows->GetSoftShadowTextureA(), nullptr);

    // The device's target is 64 x 64: the first textures are half of it.
    pShadows->EnableSoftShadows(true);
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_TRUE(pShadows->IsSoftShadowsEnabled());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Switching to soft shadows"), 1);
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Created Soft Shadow Textures : 32x32"), 1);
    ASSERT_NE(pShadows->GetSoftShadowTextureA(), nullptr);
    EXPECT_NE(pShadows->GetSoftShadowRenderToTextureA(), 0u);
    EXPECT_NE(pShadows->GetSoftShadowRenderToTextureB(), 0u);
    EXPECT_EQ(pShadows->GetSoftShadowDepthTexture()->GetFormat(), GFXTexture::kFormatDepth24);

    // Then they follow the down-scale factors: 64 >> 2 by 64 >> 1.
    pShadows->SetShadowScreenSpaceBlurBufferDownScaleU(2);
    // The new factor is only a request until this call; the adjustment below works from the
    // factors in effect.
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_TRUE(pShadows->AdjustSoftShadowTextureSize());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Adjusted Soft Shadow Textures : 16x32"), 1);
    EXPECT_EQ(pShadows->GetSoftShadowTextureB()->GetWidth(), 16);
    EXPECT_TRUE(pShadows->AdjustSoftShadowTextureSize());
    EXPECT_EQ(CountLines('M', LogCategory::kRendering, "Adjusted Soft Shadow Textures : 16x32"), 1);

    // Back to hard shadows: the textures go.
    RecordingHardware::aCalls.clear();
    pShadows->EnableSoftShadows(false);
    ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
    EXPECT_EQ(pShadows->GetSoftShadowTextureA(), nullptr);
    // One render-to-texture object each for textures A and B. Once they are gone there is nothing
    // to size, and the adjustment answers false.
    EXPECT_EQ(ShadowHardware::Count("DestroyRTT"), 2);
    EXPECT_FALSE(pShadows->AdjustSoftShadowTextureSize());
}

// What the frame's context was asked before the receivers of a soft-shadow
// frame: its clears and the colour write mask of each draw.
struct ShadowAlphaClearRecord
{
    // Static, because the back-end table holds plain functions that carry no object. It has to be
    // cleared before each measured step.
    static inline std::vector<std::string> aCalls;

    static bool Clear(GFXDeviceContext &, bool color, bool depth, bool stencil, GFXColor clearColor, bool red,
                      bool green, bool blue, bool alpha)
    {
        // Flags are printed as digits in parameter order: "clear 100 ffffff00 mask 0001" means
        // colour without depth or stencil, white with an alpha of 0, and only alpha writable.
        char text[96];
        std::snprintf(text, sizeof(text), "clear %d%d%d %08x mask %d%d%d%d", color, depth, stencil,
                      clearColor.GetR8G8B8A8(), red, green, blue, alpha);
        aCalls.push_back(text);
        return true;
    }
    static void Draw(GFXDeviceContext &context, uint32_t, uint32_t, uint32_t)
    {
        aCalls.push_back("draw mask " +
                         std::to_string(context.GetRequestedState(GFXDeviceContext::kStateColorWriteMask)));
    }
};

// The frame's alpha gathers the soft shadow amounts from 0: Direct3D
// drivers draw a full-screen pass of transparent black writing alpha only,
// OpenGL clears the colour with only alpha writable. Depth and stencil are
// left alone either way.
TEST_F(ShadowManagerSettings, SoftShadowsClearOnlyTheFramesAlpha)
{
    // Static, so that the address handed to SetBackEnd stays valid after this function returns.
    // The entries go by position, so Clear and Draw must keep their places among the null ones.
    static GFXDeviceContext::BackEnd const table = {
        nullptr, nullptr, ShadowAlphaClearRecord::Clear, ShadowTest::ShadowTestEndScene, nullptr,
        nullptr, nullptr, ShadowAlphaClearRecord::Draw};
    GFXDeviceContext::SetBackEnd(GFXDevice::kDriverOpenGL, &table);
    // Draws go through the OpenGL table whatever driver is reported, so this one table records the
    // Direct3D cases as well.
    device->UseDrawOfDriver(GFXDevice::kDriverOpenGL);
    struct Case
    {
        char const *sName;
        uint8_t iDriver;
        std::vector<std::string> aExpected;
    };
    // Mask 8 is the alpha bit alone. The white in the OpenGL clear never reaches the target, as
    // the mask lets only its alpha of 0 through.
    Case const cases[] = {
        {"OpenGL", GFXDevice::kDriverOpenGL, {"clear 100 ffffff00 mask 0001"}},
        {"Direct3D 9", GFXDevice::kDriverDirect3D9, {"draw mask 8"}},
        {"Direct3D 11", GFXDevice::kDriverDirect3D11, {"draw mask 8"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetReportedDriver(GFXDevice::Driver(c.iDriver));
        // Programs have to be on during setup, or soft shadows would fall back to hard ones.
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        MakeRenderer();
        pShadows->EnableSoftShadows(true);
        ASSERT_TRUE(pShadows->SetupBestShadowingMethod());
        ASSERT_TRUE(pShadows->IsSoftShadowsEnabled());
        // The full-screen pass without programs, which this device lacks.
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        ShadowAlphaClearRecord::aCalls.clear();
        EXPECT_TRUE(pShadows->PrepareSoftShadows());
        // Soft shadows were decided in the setup call, so switching the programs off afterwards
        // does not undo them.
        EXPECT_TRUE(pShadows->IsSoftShadowsEnabled());
        EXPECT_EQ(ShadowAlphaClearRecord::aCalls, c.aExpected);
    }
    // The draw driver was changed on the device for the whole loop, so it is set to none once the
    // cases are done.
    device->UseDrawOfDriver(GFXDevice::kDriverNone);
}

} // namespace Tovarin::EngineCore
