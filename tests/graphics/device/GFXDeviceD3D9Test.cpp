#include "DeviceTestSupport.h"

#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceD3D9Tests {

using namespace Tovarin::EngineCore::DeviceTest;
namespace D3D = Platform::D3D9;

// The stand-in installed with a utility library, one device started on it
// the way the player does when its render level skips the OpenGL probe.
class D3D9DeviceFixture : public DeviceFixture
{
protected:
    // The settings are written after Reset so that a test starts with these two values, whatever
    // the test before it left behind.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().iUtilityVersion = 43;
    }

    void TearDown() override
    {
        DeviceFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "every stand-in object is released at shutdown";
        D3D::Reset();
    }

    // Width and height give the size of the surface, not of the back buffer, which follows the
    // display mode. The nullptr stands where a caller's own window would go, so presenting falls
    // back to the surface size.
    bool InitD3D9(uint16_t width = 640, uint16_t height = 480)
    {
        return oDevice.Init(0, 0, width, height, false, true, 0, true, nullptr, true, false, false, false);
    }

    // Compares only the end of a journal line, so a test can leave out what precedes the dot in
    // ".Present" but must give the arguments through to the last one. The size test comes first
    // because the subtraction is unsigned: a line shorter than the suffix would wrap to a huge
    // position and make compare throw.
    static bool Journaled(std::string const &suffix)
    {
        for (std::string const &line : D3D::Journal())
            if (line.size() >= suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                return true;
        return false;
    }

    // Matches the part anywhere in a line and counts lines, not occurrences. The whole journal is
    // searched, so a test that wants the calls of one step clears the journal just before it.
    static int CountJournaled(std::string const &part)
    {
        return int(std::count_if(D3D::Journal().begin(), D3D::Journal().end(),
                                 [&](std::string const &line) { return line.find(part) != std::string::npos; }));
    }

    // Asks the current rendering context anew on each call. Tests that restart the device should
    // call this again rather than keep the pointer, because a shutdown ends the life of the old
    // device.
    D3D::Device *Device() const
    {
        return GetContextDevice_DX9(oDevice.GetCurrentRenderingContext());
    }
};

// Checks a plain start from three sides: the calls made on the library, the parameters the device
// was created with, and the report written to the log.
TEST_F(D3D9DeviceFixture, D3D9StartsOnTheStandInWhenTheGLProbeIsSkipped)
{
    ASSERT_TRUE(InitD3D9());
    EXPECT_EQ(oDevice.GetDriver(), GFXDevice::kDriverDirect3D9);
    EXPECT_EQ(GFXDeviceContext::GetDriverKind(), GFXDevice::kDriverDirect3D9);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(oDevice.GetDirect3DDevice(), Device());
    EXPECT_TRUE(Journaled("Direct3DCreate9 32"));
    EXPECT_TRUE(Journaled(".CreateDevice adapter=0 type=1 flags=0x52"));
    // The availability probe checks the hardware type full screen, then
    // windowed, and releases its object.
    EXPECT_TRUE(Journaled(".CheckDeviceType adapter=0 type=1 display=22 back=21 windowed=0"));
    EXPECT_TRUE(Journaled(".CheckDeviceType adapter=0 type=1 display=22 back=21 windowed=1"));

    D3D::PresentParameters const &p = Device()->GetPresentParameters();
    // The start asked for 640 by 480, so 800 by 600 cannot have come from the caller.
    EXPECT_EQ(p.iBackBufferWidth, 800u) << "the back buffer takes the display mode's size";
    EXPECT_EQ(p.iBackBufferHeight, 600u);
    EXPECT_EQ(p.eBackBufferFormat, uint32_t(D3D::kFormatA8R8G8B8));
    EXPECT_EQ(p.iBackBufferCount, 1u);
    EXPECT_EQ(p.iMultiSampleType, 0u);
    EXPECT_EQ(p.eSwapEffect, D3D::kSwapEffectCopy);
    EXPECT_TRUE(p.bWindowed);
    EXPECT_TRUE(p.bEnableAutoDepthStencil);
    EXPECT_EQ(p.eAutoDepthStencilFormat, uint32_t(D3D::kFormatD24S8));
    EXPECT_EQ(p.iFlags, 0u);
    EXPECT_EQ(p.iPresentationInterval, 0u);

    // The report, in order.
    std::vector<std::string> const expected = {
        "Created a pure hardware D3D device",
        "Using Direct3D device driver",
        "Surface R bits : 8",
        "Surface G bits : 8",
        "Surface B bits : 8",
        "Surface A bits : 8",
        "Surface Z bits : 24",
        "Surface S bits : 8",
        "D3D Vendor : Microsoft",
        "D3D Device : Headless Direct3D 9 stand-in",
        "D3D Driver : standin.dll",
        "GPU Max Capabilities :",
        "GPU Max Texture Units : 8",
        "GPU Max Hardware Lights : 8",
        "GPU Max Texture Size : 4096 (4096 cubemaps)",
        "GPU Max Point Size : 64",
        "GPU Min Line Width : 1.00",
        "GPU Max Line Width : 1.00",
        "GPU Max Elements Vertices : 0",
        "GPU Max Elements Indices : 0",
        "GPU Max Vertex Streams : 16",
        "GPU Conformant SphereMap support : Yes",
        "GPU Occlusion Query support : Yes",
        "GPU Edge Clamp support : Yes",
        "GPU Border Clamp support : Yes",
        "GPU Max Vertex Shader Version : 3.0",
        "GPU Max Vertex Shader Constants : 256",
        "GPU Max Vertex Shader Instructions : 65535",
        "GPU Max Pixel Shader Version : 3.0",
        "GPU Max Pixel Shader Instructions : 65535",
        "Graphic device initialized !",
    };
    // Holds the index of the last line found, from which the next search starts. Other log lines
    // may lie between the expected ones. It moves only on a match, so one missing line gives one
    // failure and the lines after it are still looked for from the last good place.
    int at = 0;
    for (std::string const &line : expected) {
        int const found = IndexOf(line, at);
        EXPECT_GE(found, at) << "missing or out of order: " << line;
        if (found >= 0)
            at = found;
    }
}

// Starts the device once on a full adapter and once on a reduced one, and compares the capability
// record field by field. Fields that depend on the adapter come from the case table; the others
// are expected to be the same both times.
TEST_F(D3D9DeviceFixture, D3D9CapabilityRecordFollowsTheAdapter)
{
    struct Case
    {
        char const *sName;
        // A plain function pointer is enough because the lambdas capture nothing. It changes the
        // settings in place, on top of what Reset leaves.
        void (*pAdjust)(D3D::Settings &);
        uint32_t iTextureUnits, iTextureSize, iVolumeSize, iPointSize;
        uint8_t iDXT, iOcclusion, iBorder, iMipmaps, iBump, iSeparateBlend;
    } const cases[] = {
        {"full adapter", [](D3D::Settings &) {}, 8, 4096, 256, 64, 1, 1, 1, 1, 1, 1},
        {"narrow adapter",
         [](D3D::Settings &s) {
             // Sixteen textures are still recorded as 8 units, so the record has an upper limit of
             // its own.
             s.oCaps.iMaxSimultaneousTextures = 16;
             // Width and height differ on purpose: the record has one size for both and takes the
             // smaller, so 2048 by 1024 gives 1024. The cube map size is expected to follow it.
             s.oCaps.iMaxTextureWidth = 2048;
             s.oCaps.iMaxTextureHeight = 1024;
             // The record holds whole numbers, and 8.75 is cut down to 8 rather than rounded up to
             // 9.
             s.oCaps.fMaxPointSize = 8.75f;
             s.oCaps.iMaxVolumeExtent = 0;
             // With clamping as the one address mode left, borderClamp drops to 0 while edgeClamp
             // stays 1.
             s.oCaps.iTextureAddressCaps = D3D::kTextureAddressClamp;
             s.oCaps.iTextureCaps = 0;
             // Add is the one operation left, so textureEnvAdd stays 1 while the bump map and
             // combine flags are expected to be 0.
             s.oCaps.iTextureOpCaps = D3D::kTextureOpAdd;
             s.oCaps.iPrimitiveMiscCaps = 0;
             s.bDXT1 = false;
             s.bOcclusionQueries = false;
         },
         8, 1024, 0, 8, 0, 0, 0, 0, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The order matters: Reset first, then the library, then the case's changes, and only then
        // the start, which reads the adapter. The utility version is not set again, as a start
        // succeeds without that library.
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        c.pAdjust(D3D::GetSettings());
        ASSERT_TRUE(InitD3D9());
        GFXDeviceCaps const &caps = oDevice.GetCaps();
        EXPECT_EQ(caps.revision, 1u);
        EXPECT_EQ(caps.vendor, GFXDeviceCaps::kVendorMicrosoft);
        EXPECT_EQ(caps.apiVersion, 90u);
        EXPECT_EQ(caps.maxTextureUnits, c.iTextureUnits);
        EXPECT_EQ(caps.maxTextureSize, c.iTextureSize);
        EXPECT_EQ(caps.maxCubeTextureSize, c.iTextureSize);
        EXPECT_EQ(caps.maxRectangleTextureSize, 0u);
        EXPECT_EQ(caps.maxVolumeTextureSize, c.iVolumeSize);
        EXPECT_EQ(caps.maxPointSize, c.iPointSize);
        EXPECT_EQ(caps.dxtTextures, c.iDXT);
        EXPECT_EQ(caps.occlusionQueries, c.iOcclusion);
        EXPECT_EQ(caps.borderClamp, c.iBorder);
        EXPECT_EQ(caps.edgeClamp, 1);
        // Mipmaps, cube textures and volume textures change together in both cases, so one column
        // of the table serves the three checks. The bump column serves envmapBumpmap and
        // textureEnvCombine in the same way.
        EXPECT_EQ(caps.mipmaps, c.iMipmaps);
        EXPECT_EQ(caps.cubeTextures, c.iMipmaps);
        EXPECT_EQ(caps.volumeTextures, c.iMipmaps);
        EXPECT_EQ(caps.envmapBumpmap, c.iBump);
        EXPECT_EQ(caps.textureEnvCombine, c.iBump);
        EXPECT_EQ(caps.textureEnvAdd, 1);
        EXPECT_EQ(caps.blendFuncSeparate, c.iSeparateBlend);
        EXPECT_EQ(caps.maxVertexProgramParameters, 256u);
        EXPECT_EQ(caps.maxVertexProgramLocalParameters, 256u);
        EXPECT_EQ(caps.maxVertexProgramAttributes, 16u);
        EXPECT_EQ(caps.maxVertexProgramInstructions, 0u);
        EXPECT_EQ(caps.maxFragmentProgramParameters, 256u);
        EXPECT_EQ(caps.maxFragmentProgramLocalParameters, 256u);
        EXPECT_EQ(caps.maxFragmentProgramImageUnits, 0u);
        EXPECT_EQ(caps.maxDrawBuffers, 1u);
        EXPECT_EQ(caps.maxMipmapBias, 0.0f);
        EXPECT_EQ(caps.shadowDepthBias, 0.0f);
        EXPECT_EQ(caps.colorFormat16, 0u);
        EXPECT_EQ(caps.colorFormat24, 6u);
        EXPECT_EQ(caps.colorFormat32, 5u);
        EXPECT_STREQ(caps.driverName, "Microsoft DirectX 9.0");
        EXPECT_STREQ(caps.deviceName, "standin.dll");

        // The flags this back end always sets and always clears.
        struct Flag
        {
            // The name is kept beside the value so that a failure in the loop below says which
            // flag was wrong. The table is built inside the outer loop because it copies the
            // values out of the record of the current start.
            char const *sName;
            uint8_t iValue, iExpected;
        } const flags[] = {
            {"fixedFunction", caps.fixedFunction, 1},
            {"multitexture", caps.multitexture, 1},
            {"staticVertexBuffers", caps.staticVertexBuffers, 0},
            {"staticIndexBuffers", caps.staticIndexBuffers, 0},
            {"dynamicVertexBuffers", caps.dynamicVertexBuffers, 0},
            {"dynamicIndexBuffers", caps.dynamicIndexBuffers, 0},
            {"rgb565Textures", caps.rgb565Textures, 1},
            {"luminanceAlphaTextures", caps.luminanceAlphaTextures, 1},
            {"luminanceTextures", caps.luminanceTextures, 0},
            {"autoMipmapGeneration", caps.autoMipmapGeneration, 0},
            {"projectors", caps.projectors, 1},
            {"textureEnvModulate2x", caps.textureEnvModulate2x, 0},
            {"textureEnvCrossbar", caps.textureEnvCrossbar, 0},
            {"fullShadowViewport", caps.fullShadowViewport, 1},
            {"rectangleTextures", caps.rectangleTextures, 0},
            {"npotTextures", caps.npotTextures, 0},
            {"depthTextures", caps.depthTextures, 0},
            {"swapControl", caps.swapControl, 0},
            {"vertexPrograms", caps.vertexPrograms, 0},
            {"fragmentPrograms", caps.fragmentPrograms, 0},
            {"framebufferObjects", caps.framebufferObjects, 0},
            {"renderMaps", caps.renderMaps, 1},
            {"quads", caps.quads, 0},
            {"dynamic2DBufferAppend", caps.dynamic2DBufferAppend, 1},
            {"lines2D", caps.lines2D, 1},
            {"drawRangeElements", caps.drawRangeElements, 0},
            {"alphaTest", caps.alphaTest, 1},
            {"depthOnlyRenderTargets", caps.depthOnlyRenderTargets, 1},
            {"depthEffects", caps.depthEffects, 1},
            {"dynamicSkinningBufferAppend", caps.dynamicSkinningBufferAppend, 1},
            {"hardwareRendering", caps.hardwareRendering, 1},
            {"fullScreenModeChange", caps.fullScreenModeChange, 0},
            {"driverTextureCompression", caps.driverTextureCompression, 0},
            {"managedPool", caps.managedPool, 1},
            {"interleavedMeshBuffers", caps.interleavedMeshBuffers, 1},
            {"reversedVertexFormats", caps.reversedVertexFormats, 0},
            {"cpuSkinning", caps.cpuSkinning, 1},
            {"bgraVertexColors", caps.bgraVertexColors, 1},
            {"clipDepthZeroToOne", caps.clipDepthZeroToOne, 1},
            {"linkedPrograms", caps.linkedPrograms, 0},
            {"programConstantsBySecondIndex", caps.programConstantsBySecondIndex, 1},
            {"keepTextureSystemCopy", caps.keepTextureSystemCopy, 1},
            {"windowRowsFromTop", caps.windowRowsFromTop, 1},
            {"colorOnlyRenderTargets", caps.colorOnlyRenderTargets, 1},
            {"separateShadowBuffers", caps.separateShadowBuffers, 0},
            {"shuffleOcclusionQueries", caps.shuffleOcclusionQueries, 0},
        };
        for (Flag const &f : flags)
            EXPECT_EQ(f.iValue, f.iExpected) << f.sName;
        EXPECT_FALSE(oDevice.SetSwapInterval(1)) << "no swap control";
        // Each pass shuts the device down before the next Reset, and counting here rather than
        // only in TearDown ties a leaked object to the case that made it.
        oDevice.Shutdown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u);
    }
}

// Calls the report directly on a record full of junk, to show that it depends on nothing the
// caller left in it, and checks that an overlong driver name is cut in the record but not in the
// log.
TEST_F(D3D9DeviceFixture, D3D9ReportClearsTheRecordAndCutsLongNames)
{
    std::string const longName(100, 'd');
    // The name must be set before the start. The copy is bounded by the field's size, and the log
    // check below needs that field to hold the full 100 characters and the terminator.
    std::snprintf(D3D::GetSettings().oIdentifier.sDriver, sizeof(D3D::GetSettings().oIdentifier.sDriver), "%s",
                  longName.c_str());
    ASSERT_TRUE(InitD3D9());
    GFXDeviceCaps caps;
    // With each byte at 0xFF, a field the report failed to write would read as nonzero, so the
    // zero checks below pass only if the report really clears it.
    std::memset(&caps, 0xFF, sizeof(caps));
    ASSERT_TRUE(ReportD3D9Device(caps, Device()));
    EXPECT_EQ(caps.maxRectangleTextureSize, 0u);
    EXPECT_EQ(caps.maxElementsVertices, 0u);
    EXPECT_EQ(caps.staticVertexBuffers, 0);
    EXPECT_EQ(caps.fullScreenModeChange, 0);
    // Of the 100 characters the record keeps the first 62, and the comparison as a string also
    // needs the terminator to follow right after them.
    EXPECT_EQ(std::string(caps.deviceName), longName.substr(0, 62));
    EXPECT_TRUE(Logged('M', "D3D Driver : " + longName));
    // Without a device the report answers false, so callers can tell that the record was not
    // filled.
    EXPECT_FALSE(ReportD3D9Device(caps, nullptr));
}

// Refuses more and more creation flags to push the start down the order pure hardware, mixed,
// software, and finally to failure.
TEST_F(D3D9DeviceFixture, D3D9DeviceCreationFallsBackThroughTheVertexProcessingKinds)
{
    struct Case
    {
        char const *sName;
        std::vector<uint32_t> aRefused;
        bool bStarts;
        char const *sLine;
        uint32_t iFlags;
    } const cases[] = {
        {"pure hardware", {}, true, "Created a pure hardware D3D device", 0x52},
        {"mixed", {0x52}, true, "Created a mixed D3D device", 0x82},
        {"software", {0x52, 0x82}, true, "Created a software D3D device", 0x22},
        {"none", {0x52, 0x82, 0x22}, false, "Could not create D3D device", 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().aRefusedCreationFlags = c.aRefused;
        // Without this, a line logged by the previous case could satisfy the check for this one.
        Lines().clear();
        EXPECT_EQ(InitD3D9(), c.bStarts);
        EXPECT_TRUE(Logged(c.bStarts ? 'M' : 'W', c.sLine));
        // Each refused kind costs one call and a success adds one more. The software case makes 2
        // + 1 = 3 calls, and the last case makes 3 + 0 = 3, which also shows that nothing is tried
        // after software.
        EXPECT_EQ(CountJournaled(".CreateDevice"), int(c.aRefused.size()) + (c.bStarts ? 1 : 0));
        if (c.bStarts) {
            ASSERT_NE(Device(), nullptr);
            EXPECT_EQ(Device()->GetCreationFlags(), c.iFlags);
        } else {
            EXPECT_TRUE(Logged('W', "Could not create 3D window"));
            EXPECT_FALSE(oDevice.IsInitialized());
        }
        // Also reached after a failed start, so Shutdown has to cope with a device that was never
        // initialized.
        oDevice.Shutdown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "a failed start releases what it made";
    }
}

// Covers what happens when a library is absent. The utility library is optional and its absence
// only logs warnings, whereas a missing core library or display mode stops the start.
TEST_F(D3D9DeviceFixture, D3D9LibrariesAndTheirWarnings)
{
    struct Case
    {
        char const *sName;
        bool bInstalled;
        uint32_t iUtility;
        bool bStarts;
        // Each text listed must appear in the log, in whatever order. An empty list checks
        // nothing; it does not claim that the log is free of warnings.
        std::vector<std::string> aWarnings;
    } const cases[] = {
        {"newest utility found", true, 43, true, {}},
        {"oldest utility found", true, 24, true, {}},
        {"no utility library still starts",
         true,
         0,
         true,
         {"DirectX9 utilities may not be installed (d3dx9_??.dll not found)",
          "Could not initialize driver extensions"}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        D3D::Reset();
        D3D::GetSettings().bInstalled = c.bInstalled;
        D3D::GetSettings().iUtilityVersion = c.iUtility;
        Lines().clear();
        EXPECT_EQ(InitD3D9(), c.bStarts);
        for (std::string const &w : c.aWarnings)
            EXPECT_TRUE(Logged('W', w)) << w;
        D3D9EntryPoints const &entries = GetEntryPoints_DX9();
        EXPECT_EQ(entries.iUtilityVersion, c.iUtility);
        // Both entry points are present exactly when a utility version was found, so code that
        // uses them must test for null even on a device that started well.
        EXPECT_EQ(entries.AssembleShader != nullptr, c.iUtility != 0);
        EXPECT_EQ(entries.CreateBuffer != nullptr, c.iUtility != 0);
        oDevice.Shutdown();
    }

    // Start-up failures before the device, each with its warning; the
    // driver kind is forced as the player's probes would choose it.
    static GFXDevice::DriverProbes const kDirect3D9Probes = {[] { return false; }, [] { return true; },
                                                             [](bool) { return false; }};
    // With no library installed the ordinary availability check answers false, as the end of this
    // test shows. Forcing the choice lets the start get as far as loading the library and logging
    // that failure. The table is static because its address is handed over, and it must stay valid
    // until the probes are taken out again.
    GFXDevice::SetDriverProbes(&kDirect3D9Probes);
    struct Failure
    {
        char const *sName;
        bool bInstalled, bDisplayModeFails;
        std::vector<std::string> aWarnings;
    } const failures[] = {
        {"no library",
         false,
         false,
         {"DirectX 9 may not be installed (d3d9.dll not found)", "Could not initialize driver core",
          "Could not initialize D3D", "Could not create 3D window"}},
        {"no display mode", true, true, {"Could not get adapter display mode", "Could not create 3D window"}},
    };
    for (Failure const &f : failures) {
        SCOPED_TRACE(f.sName);
        D3D::Reset();
        D3D::GetSettings().bInstalled = f.bInstalled;
        D3D::GetSettings().bDisplayModeFails = f.bDisplayModeFails;
        Lines().clear();
        EXPECT_FALSE(InitD3D9());
        for (std::string const &w : f.aWarnings)
            EXPECT_TRUE(Logged('W', w)) << w;
        EXPECT_EQ(D3D::LiveObjectCount(), 0u);
    }
    // Takes the forced probes out before the availability check below and before later tests. The
    // loop above uses EXPECT and no ASSERT, so a failed check cannot return early and leave them
    // installed.
    GFXDevice::SetDriverProbes(nullptr);

    // Without the stand-in nothing answers to the library's name.
    D3D::GetSettings().bInstalled = false;
    Lines().clear();
    EXPECT_FALSE(GFXDevice::IsDirect3D9Available());
    EXPECT_TRUE(Logged('W', "DirectX 9 may not be installed (d3d9.dll not found)"));
    EXPECT_FALSE(LoadDirect3D9());
}

// Follows one device through normal presenting, an empty surface, a lost device and finally a
// reset. The steps build on each other: the surface size and the error settings carry over from
// one to the next.
TEST_F(D3D9DeviceFixture, D3D9PresentsTheWindowRectangleAndResetsALostDevice)
{
    ASSERT_TRUE(InitD3D9(320, 200));
    // Drops the calls made during the start, so that what is found below comes from the swap
    // alone.
    D3D::Journal().clear();
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_TRUE(Journaled(".Present 0,0,320,200 0,0,320,200"));

    // An empty client area presents nothing.
    GFXDeviceContext *context = oDevice.GetCurrentRenderingContext();
    context->SetSurfaceSize(320, 0);
    D3D::Journal().clear();
    // Skipping the present counts as success, so a caller does not take a window with no height
    // for a failed device.
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_EQ(CountJournaled(".Present"), 0);
    context->SetSurfaceSize(320, 200);

    // The smallest area still presents.
    context->SetSurfaceSize(1, 1);
    D3D::Journal().clear();
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_TRUE(Journaled(".Present 0,0,1,1 0,0,1,1"));
    context->SetSurfaceSize(320, 200);

    // A lost device that cannot be reset yet is only asked.
    D3D::GetSettings().ePresentResult = D3D::kErrorDeviceLost;
    D3D::GetSettings().eCooperativeLevel = D3D::kErrorDeviceLost;
    D3D::Journal().clear();
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_EQ(CountJournaled(".Present"), 1);
    EXPECT_EQ(CountJournaled(".TestCooperativeLevel"), 1);
    EXPECT_EQ(Device()->GetResetCount(), 0u);

    // The context-loss handling resets the device before it rebuilds; a
    // refused reset still answers true.
    D3D::GetSettings().eResetResult = D3D::kErrorDeviceLost;
    EXPECT_TRUE(oDevice.HandleGraphicContextLoss(0, nullptr, 0, nullptr, 0, nullptr));
    // A refused reset is not counted, so the 1 checked further down belongs to the second attempt
    // alone.
    EXPECT_EQ(Device()->GetResetCount(), 0u);
    D3D::GetSettings().eResetResult = D3D::kOK;
    EXPECT_TRUE(oDevice.HandleGraphicContextLoss(0, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(Device()->GetResetCount(), 1u);
    // The reset keeps the back buffer at the display mode's width, not at the surface's 320.
    EXPECT_EQ(Device()->GetPresentParameters().iBackBufferWidth, 800u);
}

// Uses a real SDL window whose 200 by 100 size differs from the 640 by 480 passed to Init, so the
// presented rectangle shows which of the two was used.
TEST_F(D3D9DeviceFixture, D3D9PresentsTheCallersWindowClientArea)
{
    // A machine without a display skips the test rather than failing it. Nothing has been started
    // by then, so there is nothing to undo here.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "no display: " << SDL_GetError();
    SDL_Window *window = SDL_CreateWindow("d3d9", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_TRUE(oDevice.Init(0, 0, 640, 480, false, true, 0, true, window, true, false, false, false));
    EXPECT_EQ(Device()->GetPresentParameters().pDeviceWindow, window);
    D3D::Journal().clear();
    EXPECT_TRUE(oDevice.Swap());
    EXPECT_TRUE(Journaled(".Present 0,0,200,100 0,0,200,100")) << "the window's size, not the surface's";
    // The device goes first because its present parameters still refer to the window; the window
    // then goes before the video subsystem that owns it.
    oDevice.Shutdown();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Checks that the engine keeps track of being in a scene: the second BeginScene is turned away
// without a call to the device, which is why the journal holds only one.
TEST_F(D3D9DeviceFixture, D3D9SceneBracketsReachTheDevice)
{
    ASSERT_TRUE(InitD3D9());
    D3D::Journal().clear();
    EXPECT_TRUE(oDevice.BeginScene(false, false, false));
    EXPECT_FALSE(oDevice.BeginScene(false, false, false)) << "already in a scene";
    EXPECT_TRUE(oDevice.EndScene());
    // The counts are read before the last EndScene, since that call goes on to the device too and
    // could add to them.
    EXPECT_EQ(CountJournaled(".BeginScene"), 1);
    EXPECT_EQ(CountJournaled(".EndScene"), 1);
    // Leaving a scene that was never entered fails at the device.
    EXPECT_FALSE(oDevice.EndScene());
}

// Writes known pixels straight into the back buffer, copies a 2 by 2 rectangle out in four
// formats, and compares the bytes. This covers channel order, filled-in alpha and the flipped rows
// together.
TEST_F(D3D9DeviceFixture, D3D9CopiesTheFrameIntoAPixelBufferBottomRowFirst)
{
    ASSERT_TRUE(InitD3D9());
    // Two rows of the back buffer, blue-green-red-x in memory.
    D3D::Surface *back = Device()->GetBackBuffer();
    std::vector<uint8_t> &bytes = back->GetStorage().aBytes;
    // Rows lie one pitch apart, not 8 bytes apart: the surface is 800 pixels wide and only the
    // first two pixels of each row are written.
    uint32_t const pitch = back->GetStorage().iPitch;
    // Two pixels of four bytes each. The fourth byte is 0 here but 0xFF in the expected RGBA and
    // BGRA output, so alpha must be filled in by the copy and not taken from the surface.
    uint8_t const row0[8] = {0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00};
    uint8_t const row1[8] = {0x11, 0x12, 0x13, 0x00, 0x14, 0x15, 0x16, 0x00};
    std::memcpy(bytes.data(), row0, 8);
    std::memcpy(bytes.data() + pitch, row1, 8);

    struct Case
    {
        GFXPixelBuffer::PixelFormat eFormat;
        // For RGB, the first pixel of surface row 1 is 11 12 13 in memory and comes out reversed
        // as 13 12 11; row 0 follows after it. The three-byte formats are packed with no padding,
        // so 4 pixels take 12 bytes, against 16 with alpha.
        std::vector<uint8_t> aExpected;
    } const cases[] = {
        // Buffer row 0 takes surface row 1.
        {GFXPixelBuffer::kPixelFormatRGB, {0x13, 0x12, 0x11, 0x16, 0x15, 0x14, 0x03, 0x02, 0x01, 0x06, 0x05, 0x04}},
        {GFXPixelBuffer::kPixelFormatRGBA,
         {0x13, 0x12, 0x11, 0xFF, 0x16, 0x15, 0x14, 0xFF, 0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0xFF}},
        {GFXPixelBuffer::kPixelFormatBGR, {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
        {GFXPixelBuffer::kPixelFormatBGRA,
         {0x11, 0x12, 0x13, 0xFF, 0x14, 0x15, 0x16, 0xFF, 0x01, 0x02, 0x03, 0xFF, 0x04, 0x05, 0x06, 0xFF}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.eFormat));
        GFXPixelBuffer *buffer = nullptr;
        // The size is a number of pixels: 4 is just enough for the 2 by 2 copy, while the 3 by 2
        // rectangle tried later needs 6.
        ASSERT_TRUE(GFXPixelBuffer::Create(4, c.eFormat, &buffer));
        EXPECT_TRUE(oDevice.GetDefaultRenderTarget()->CopyToPixelBuffer(buffer, 0, 0, 2, 2));
        ASSERT_TRUE(buffer->Lock(GFXPixelBuffer::kLockRead, 0, 4));
        // The bytes are copied out while the buffer is locked, so the comparison does not rely on
        // a pointer that Unlock may end.
        std::vector<uint8_t> got(buffer->GetLockedData(0), buffer->GetLockedData(0) + c.aExpected.size());
        buffer->Unlock();
        EXPECT_EQ(got, c.aExpected);
        // A rectangle larger than the buffer is refused, not written past it.
        EXPECT_FALSE(oDevice.GetDefaultRenderTarget()->CopyToPixelBuffer(buffer, 0, 0, 3, 2));
        // One pixel would fit the buffer, but the surface's columns run from 0 to 799, so a
        // rectangle starting at 800 lies outside it and is refused.
        EXPECT_FALSE(oDevice.GetDefaultRenderTarget()->CopyToPixelBuffer(buffer, 800, 0, 1, 1));
        buffer->Release();
    }
}

} // namespace Tovarin::EngineCore::GFXDeviceD3D9Tests
