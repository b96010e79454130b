/*
 * Checks how ReportGLDevice turns a driver's entry points, limits and extension string into a
 * GFXDeviceCaps, using a made-up driver instead of a live GL context. Each report test builds a
 * driver that offers everything, takes away or changes what the case is about, runs the report and
 * compares the resulting fields. The changes must come before the report runs, since the caps are
 * filled in that one call. The fixture records log lines around each test, so tests can also check
 * what was logged. The requested swap interval is kept in a variable shared by the whole program,
 * so a test that reads it has to reset it first.
 */
#include "LogLineRecorder.h"
#include "foundation/LogCategory.h"
#include "graphics/device/gl/GFXDeviceGL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Tovarin::EngineCore;
using Tovarin::Platform::GLDriverLimits;
using Tovarin::Platform::GLEntryPoints;

namespace {

// Stands for any entry point the report only checks for presence; never
// called.
void ReportTestEntry() {}

// Holds the last interval the report asked for. The value -1 means no call has arrived, which
// differs from the 1 that turns vertical sync on.
int iReportTestSwapInterval = -1;
int ReportTestSetSwapInterval(int interval)
{
    iReportTestSwapInterval = interval;
    return 0;
}
// The swap control feature depends on this list: with the function set to null, the table of
// missing features below expects swapControl to be 0.
char const *ReportTestWindowSystem() { return "WGL_ARB_pixel_format WGL_EXT_swap_control"; }

// Everything the full extension list asks for.
constexpr char const *kReportTestAllExtensions =
    "GL_ARB_multitexture GL_ARB_texture_env_combine GL_ARB_texture_env_add GL_EXT_draw_range_elements "
    "GL_EXT_texture_edge_clamp GL_ARB_texture_border_clamp GL_ARB_texture_mirrored_repeat "
    "GL_ARB_texture_compression GL_EXT_texture_compression_s3tc GL_EXT_texture3D GL_ARB_texture_cube_map "
    "GL_ARB_texture_rectangle GL_EXT_texture_lod_bias GL_ARB_pixel_buffer_object GL_ARB_vertex_buffer_object "
    "GL_ARB_vertex_program GL_ARB_fragment_program GL_ARB_depth_texture GL_ARB_shadow "
    "GL_SGIS_generate_mipmap "
    "GL_EXT_framebuffer_object GL_EXT_texture_filter_anisotropic GL_ARB_occlusion_query GL_ARB_draw_buffers "
    "GL_EXT_blend_func_separate GL_ARB_texture_env_crossbar GL_ATI_envmap_bumpmap";

// Fields are open so that a test can spoil one detail after construction and leave the rest
// intact. A changed result can then be traced to that one detail.
struct ReportTestDriver
{
    GLEntryPoints oGL;
    GLDriverLimits oLimits;

    // A hardware driver offering every entry point and extension, with
    // sound program limits.
    ReportTestDriver(char const *vendor, char const *version)
    {
// The entry list expands this once per entry, casting the same function to each entry's own type.
// The pointers are good only for null checks, because calling a function through a mismatched type
// is undefined behaviour.
#define REPORT_TEST_FILL(field, name, type) oGL.field = reinterpret_cast<type>(&ReportTestEntry);
        VANTILE_GL_EXTENSION_ENTRIES(REPORT_TEST_FILL)
#undef REPORT_TEST_FILL
        oGL.bHardware = true;
        // These two need real functions with matching signatures, since the report reads the
        // extension list and sets the swap interval through them.
        oGL.GetWindowSystemExtensions = ReportTestWindowSystem;
        oGL.SetSwapInterval = ReportTestSetSwapInterval;
        // strcpy does no bounds check, so the vendor and version given to the constructor must fit
        // their arrays together with the terminating zero.
        std::strcpy(oLimits.aVendor, vendor);
        std::strcpy(oLimits.aRenderer, "Test Renderer");
        std::strcpy(oLimits.aVersion, version);
        oLimits.sExtensions = kReportTestAllExtensions;
        oLimits.iRedBits = oLimits.iGreenBits = oLimits.iBlueBits = oLimits.iAlphaBits = 8;
        oLimits.iDepthBits = 24;
        oLimits.iStencilBits = 8;
        oLimits.iMaxDrawBuffers = 4;
        // Deliberately above the report's cap of 8, so that a limit copied straight through would
        // show up as 16. The 32 image units below serve the same purpose.
        oLimits.iMaxTextureUnits = 16;
        oLimits.iMaxTextureSize = 8192;
        oLimits.iMaxLights = 8;
        oLimits.iMaxElementsVertices = 3000;
        oLimits.iMaxElementsIndices = 3000;
        oLimits.iMax3DTextureSize = 2048;
        oLimits.iMaxCubeMapSize = 4096;
        oLimits.iMaxRectangleTextureSize = 8192;
        oLimits.iMaxAnisotropy = 16;
        oLimits.iMaxTextureCoords = 8;
        oLimits.iMaxTextureImageUnits = 32;
        oLimits.iMaxPointSize = 64;
        oLimits.fMaxLodBias = 15.0f;
        oLimits.aLineWidthRange[0] = 1.0f;
        oLimits.aLineWidthRange[1] = 10.0f;
        oLimits.iQueryCounterBits = 64;
        // Vertex and fragment programs get the same numbers, so a case that needs them to differ
        // changes one of the two afterwards.
        for (GLDriverLimits::Program *p : {&oLimits.oVertex, &oLimits.oFragment}) {
            p->iInstructions = 4096;
            // The plain and native counts differ so that a test can tell which was used: the
            // smaller of 4096 and 2048 is 2048. Temporaries do the same with 64 and 32.
            p->iNativeInstructions = 2048;
            p->iTexInstructions = p->iNativeTexInstructions = 512;
            p->iTexIndirections = p->iNativeTexIndirections = 64;
            p->iAluInstructions = p->iNativeAluInstructions = 1024;
            p->iTemporaries = 64;
            p->iNativeTemporaries = 32;
            p->iParameters = p->iNativeParameters = 256;
            p->iAddressRegisters = p->iNativeAddressRegisters = 1;
            p->iAttributes = p->iNativeAttributes = 16;
            // Larger than the 256 parameters above, so that the cap on local parameters has
            // something to cut.
            p->iLocalParameters = 4096;
            p->iEnvParameters = 128;
        }
    }

    // Erases the first place where the text occurs and leaves the spaces around it, which does not
    // disturb a search for whole names. The match is by substring, so pass a complete extension
    // name. A name that is not in the list changes nothing.
    void RemoveExtension(char const *name)
    {
        std::string &text = oLimits.sExtensions;
        size_t at = text.find(name);
        if (at != std::string::npos)
            text.erase(at, std::strlen(name));
    }

    // Returns the caps by value and hands back the report's own success flag only when a pointer
    // is given.
    GFXDeviceCaps Report(bool skipGLProbe = false, bool *result = nullptr)
    {
        GFXDeviceCaps caps;
        // Fills the caps with a non-zero pattern first, so that a flag the report forgets to write
        // reads as 171 and fails a comparison with 0 or 1. With zeroed memory, a forgotten flag
        // would pass as switched off.
        std::memset(&caps, 0xAB, sizeof(caps));
        bool const ok = ReportGLDevice(caps, oGL, oLimits, skipGLProbe);
        if (result != nullptr)
            *result = ok;
        return caps;
    }
};

// Starts the recorder before each test and stops it afterwards, so tests read the lines through
// Lines() while recording is still on.
class ReportGLTest : public ::testing::Test
{
protected:
    void SetUp() override { TestSupport::LogLineRecorder::Start(); }
    void TearDown() override { TestSupport::LogLineRecorder::Stop(); }
    static std::vector<TestSupport::LogLine> &Lines() { return TestSupport::LogLineRecorder::Lines(); }
};

} // namespace

TEST_F(ReportGLTest, VendorCodeFollowsTheFirstNameFoundAndTheSoftwareContext)
{
    // The first row holds two known names. NVIDIA is expected although ATI stands earlier in the
    // text, so the order of the report's checks decides, not the position in the string.
    // Microsoft's row expects no hardware rendering even though its context is marked as hardware.
    struct Case
    {
        char const *sVendor;
        bool bHardware;
        int32_t iCode;
        uint8_t iHardwareRendering;
    } const cases[] = {
        {"ATI and NVIDIA Corporation", true, GFXDeviceCaps::kVendorNVIDIA, 1},
        {"ATI Technologies Inc.", true, GFXDeviceCaps::kVendorATI, 1},
        {"Intel Open Source Technology Center", true, GFXDeviceCaps::kVendorIntel, 1},
        {"Microsoft Corporation", true, GFXDeviceCaps::kVendorMicrosoft, 0},
        {"S3 Graphics", true, GFXDeviceCaps::kVendorS3, 1},
        {"SiS", true, GFXDeviceCaps::kVendorSiS, 1},
        {"Imagination Technologies", true, GFXDeviceCaps::kVendorImagination, 1},
        // Mesa's llvmpipe through SDL is a hardware path; only the software
        // renderer's own contexts are software.
        {"Mesa/X.org", true, GFXDeviceCaps::kVendorUnknown, 1},
        {"Mesa/X.org", false, GFXDeviceCaps::kVendorSoftwareRenderer, 0},
    };
    for (Case const &c : cases) {
        ReportTestDriver driver(c.sVendor, "2.1 Mesa 22.3.6");
        // Replaces the true set by the constructor. The two Mesa rows differ only in this flag,
        // which alone moves the code from unknown to software renderer.
        driver.oGL.bHardware = c.bHardware;
        GFXDeviceCaps const caps = driver.Report();
        EXPECT_EQ(caps.vendor, c.iCode) << c.sVendor;
        EXPECT_EQ(caps.hardwareRendering, c.iHardwareRendering) << c.sVendor;
    }
}

TEST_F(ReportGLTest, VersionNumberAndTheRefusedFirstVersion)
{
    // Mostly the major and minor digits form the number, as in 1.5 giving 15, with any text after
    // them ignored. The rows for 2.2 and 4.5 both expect 44, so the result is not always the two
    // digits joined.
    struct Case
    {
        char const *sVersion;
        bool bResult;
        uint32_t iApiVersion;
    } const cases[] = {
        {"1.0.3", false, 0},
        {"1.1", true, 11},
        {"1.5.0 NVIDIA", true, 15},
        {"2.1 Mesa 22.3.6", true, 21},
        {"2.2", true, 44},
        {"4.3", true, 43},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 44},
    };
    for (Case const &c : cases) {
        ReportTestDriver driver("NVIDIA Corporation", c.sVersion);
        // Starts as the opposite of the expected answer, so the check fails unless the report's
        // result is really stored.
        bool result = !c.bResult;
        GFXDeviceCaps const caps = driver.Report(false, &result);
        EXPECT_EQ(result, c.bResult) << c.sVersion;
        // After a refusal the caps are not compared, so the 0 in the 1.0.3 row is only a filler.
        if (c.bResult) {
            EXPECT_EQ(caps.apiVersion, c.iApiVersion) << c.sVersion;
        }
    }
}

TEST_F(ReportGLTest, HardwareDriverWithEverythingFillsLimitsFromTheDriver)
{
    // Other tests also run the report and may leave a 1 here, which would let the check further
    // down pass without any call.
    iReportTestSwapInterval = -1;
    ReportTestDriver driver("NVIDIA Corporation", "2.1 NVIDIA");
    GFXDeviceCaps const caps = driver.Report();
    // This entry carries the driver's depth bits, set to 24 in the constructor.
    EXPECT_EQ(caps.surfaceBits[4], 24);
    EXPECT_STREQ(caps.deviceName, "Test Renderer");
    EXPECT_STREQ(caps.driverName, "2.1 NVIDIA");
    EXPECT_EQ(caps.maxTextureUnits, 8u) << "capped at 8";
    EXPECT_EQ(caps.maxFragmentProgramImageUnits, 8u) << "capped at 8";
    EXPECT_EQ(caps.maxDrawBuffers, 4u);
    EXPECT_EQ(caps.maxElementsVertices, 3000u);
    EXPECT_EQ(caps.maxAnisotropy, 16u);
    EXPECT_FLOAT_EQ(caps.maxMipmapBias, 15.0f);
    EXPECT_EQ(caps.maxVertexStreams, 16u);
    EXPECT_TRUE(caps.vertexPrograms && caps.fragmentPrograms && caps.occlusionQueries &&
                caps.framebufferObjects);
    EXPECT_EQ(caps.maxVertexProgramInstructions, 2048u) << "smaller of plain and native";
    EXPECT_EQ(caps.maxVertexProgramTemporaries, 32u);
    // The smaller of 4096 local parameters and 256 parameters is 256.
    EXPECT_EQ(caps.maxVertexProgramLocalParameters, 256u) << "capped at the parameters";
    EXPECT_EQ(caps.maxFragmentProgramEnvParameters, 128u);
    EXPECT_EQ(caps.cpuSkinning, 0);
    EXPECT_EQ(caps.colorFormat24, 1u);
    EXPECT_EQ(caps.colorFormat32, 3u);
    EXPECT_EQ(caps.swapControl, 1);
    EXPECT_EQ(iReportTestSwapInterval, 1) << "vertical sync is turned on";
    // These two stay off even though the driver offers each extension in the test's list.
    EXPECT_EQ(caps.pvrtcTextures, 0);
    EXPECT_EQ(caps.npotTextures, 0);
}

TEST_F(ReportGLTest, SkippedProbeLeavesTheProbedFeaturesOff)
{
    ReportTestDriver driver("NVIDIA Corporation", "2.1 NVIDIA");
    // Taken away to show that cube textures still depend on their extension when the probe is
    // skipped, while volume textures are reported as present.
    driver.RemoveExtension("GL_ARB_texture_cube_map");
    GFXDeviceCaps const caps = driver.Report(true);
    // Pointers to members let one check cover all these flags. The driver offers what they need,
    // so only the skipped probe can explain the zeros.
    for (uint8_t GFXDeviceCaps::*flag :
         {&GFXDeviceCaps::vertexPrograms, &GFXDeviceCaps::fragmentPrograms,
          &GFXDeviceCaps::framebufferObjects, &GFXDeviceCaps::rectangleTextures,
          &GFXDeviceCaps::depthTextures, &GFXDeviceCaps::anisotropicFiltering,
          &GFXDeviceCaps::pixelBufferObjects, &GFXDeviceCaps::occlusionQueries,
          &GFXDeviceCaps::drawRangeElements})
        EXPECT_EQ(caps.*flag, 0);
    EXPECT_EQ(caps.volumeTextures, 1);
    EXPECT_EQ(caps.cubeTextures, 0) << "cube textures follow their extension";
    EXPECT_EQ(caps.textureEnvCombine, 1);
    // The driver's 16 is not used here; 1 means no anisotropy. The cube map size likewise becomes
    // 0 instead of 4096.
    EXPECT_EQ(caps.maxAnisotropy, 1u);
    EXPECT_EQ(caps.maxCubeTextureSize, 0u);
}

TEST_F(ReportGLTest, MissingExtensionsAndEntryPointsClearTheirFeatures)
{
    // Each row names one feature flag and the single change that should decide it. A null
    // extension or a null adjustment means that step is skipped, so rows with both null test the
    // vendor alone.
    struct Case
    {
        char const *sName;
        char const *sVendor;
        char const *sMissingExtension;
        // A plain function pointer is enough because the lambdas in the table capture nothing; one
        // with captures would not convert.
        void (*pAdjust)(ReportTestDriver &);
        uint8_t GFXDeviceCaps::*pFlag;
        uint8_t iExpected;
    } const cases[] = {
        {"occlusion queries not on Intel", "Intel", nullptr, nullptr, &GFXDeviceCaps::occlusionQueries, 0},
        {"depth comparison not on Intel", "Intel", nullptr, nullptr, &GFXDeviceCaps::shadowCompare, 0},
        {"occlusion queries not on S3", "S3 Graphics", nullptr, nullptr, &GFXDeviceCaps::occlusionQueries, 0},
        {"occlusion queries on ATI", "ATI Technologies Inc.", nullptr, nullptr,
         &GFXDeviceCaps::occlusionQueries, 1},
        {"occlusion queries on another maker's driver", "Mesa", nullptr, nullptr,
         &GFXDeviceCaps::occlusionQueries, 1},
        {"depth comparison on another maker's driver", "Mesa", nullptr, nullptr,
         &GFXDeviceCaps::shadowCompare, 1},
        {"occlusion queries need their extension there", "Mesa", "GL_ARB_occlusion_query", nullptr,
         &GFXDeviceCaps::occlusionQueries, 0},
        {"depth comparison needs its extension there", "Mesa", "GL_ARB_shadow", nullptr,
         &GFXDeviceCaps::shadowCompare, 0},
        {"depth comparison needs its own extension, not a longer name", "Mesa", nullptr,
         [](ReportTestDriver &d) {
             // Afterwards the list holds GL_ARB_shadow only as the start of a longer name, which a
             // plain substring search would wrongly accept.
             d.RemoveExtension("GL_ARB_shadow");
             d.oLimits.sExtensions += " GL_ARB_shadow_ambient";
         },
         &GFXDeviceCaps::shadowCompare, 0},
        {"extensions past eight kilobytes still count", "Mesa", nullptr,
         [](ReportTestDriver &d) {
             // Puts the name behind 9000 filler characters, beyond 8192, so a search that copies
             // the list into an eight-kilobyte buffer would miss it.
             d.RemoveExtension("GL_ARB_occlusion_query");
             d.oLimits.sExtensions += " " + std::string(9000, 'X') + " GL_ARB_occlusion_query";
         },
         &GFXDeviceCaps::occlusionQueries, 1},

        {"occlusion queries without counter bits", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oLimits.iQueryCounterBits = 0; }, &GFXDeviceCaps::occlusionQueries, 0},
        {"occlusion queries without an entry point", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oGL.GetQueryObjectuivARB = nullptr; }, &GFXDeviceCaps::occlusionQueries,
         0},
        {"border clamp missing turns mipmaps off", "NVIDIA", "GL_ARB_texture_border_clamp", nullptr,
         &GFXDeviceCaps::mipmaps, 0},
        {"vertex buffers missing turn dynamic buffers off", "NVIDIA", "GL_ARB_vertex_buffer_object", nullptr,
         &GFXDeviceCaps::dynamicIndexBuffers, 0},
        {"vertex programs need fragment programs", "NVIDIA", "GL_ARB_fragment_program", nullptr,
         &GFXDeviceCaps::vertexPrograms, 0},
        {"fragment programs need vertex programs", "NVIDIA", "GL_ARB_vertex_program", nullptr,
         &GFXDeviceCaps::fragmentPrograms, 0},
        {"no fragment instructions keeps vertex programs", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oLimits.oFragment.iInstructions = 0; }, &GFXDeviceCaps::vertexPrograms,
         1},
        {"no fragment instructions clears fragment programs", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oLimits.oFragment.iInstructions = 0; }, &GFXDeviceCaps::fragmentPrograms,
         0},
        {"bogus native limits before 2.0", "NVIDIA", nullptr,
         [](ReportTestDriver &d) {
             // Replaces the 2.1 given by the loop. With 65535 native temporaries, version 1.5
             // loses its programs, while the next row keeps them with the same number at 2.1.
             std::strcpy(d.oLimits.aVersion, "1.5");
             d.oLimits.oVertex.iNativeTemporaries = 65535;
         },
         &GFXDeviceCaps::fragmentPrograms, 0},
        {"large native limits from 2.0 on", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oLimits.oVertex.iNativeTemporaries = 65535; },
         &GFXDeviceCaps::vertexPrograms, 1},
        {"bump mapping needs its four entry points", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oGL.GetTexBumpParameterfvATI = nullptr; }, &GFXDeviceCaps::envmapBumpmap,
         0},
        {"draw buffers need their entry point", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oGL.DrawBuffersARB = nullptr; }, &GFXDeviceCaps::drawBuffers, 0},
        {"range drawing needs positive limits", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oLimits.iMaxElementsIndices = 0; }, &GFXDeviceCaps::drawRangeElements,
         0},
        {"swap control without a swap interval call", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oGL.SetSwapInterval = nullptr; }, &GFXDeviceCaps::swapControl, 0},
        {"swap control missing from the window system", "NVIDIA", nullptr,
         [](ReportTestDriver &d) { d.oGL.GetWindowSystemExtensions = nullptr; }, &GFXDeviceCaps::swapControl,
         0},
        {"old ATI has no static buffers", "ATI", nullptr,
         [](ReportTestDriver &d) { std::strcpy(d.oLimits.aVersion, "1.3"); },
         &GFXDeviceCaps::staticVertexBuffers, 0},
        {"old S3 has no compressed textures", "S3", nullptr,
         [](ReportTestDriver &d) { std::strcpy(d.oLimits.aVersion, "1.1"); }, &GFXDeviceCaps::dxtTextures, 0},
    };
    for (Case const &c : cases) {
        // A fresh driver for each row keeps one row's changes from reaching the next.
        ReportTestDriver driver(c.sVendor, "2.1");
        if (c.sMissingExtension != nullptr)
            driver.RemoveExtension(c.sMissingExtension);
        // Runs after the constructor, so an adjustment can replace anything it set, including the
        // version.
        if (c.pAdjust != nullptr)
            c.pAdjust(driver);
        GFXDeviceCaps const caps = driver.Report();
        EXPECT_EQ(caps.*c.pFlag, c.iExpected) << c.sName;
        // Switching vertex programs off must also clear their limits, even though the driver still
        // states 2048 native instructions.
        if (c.pFlag == &GFXDeviceCaps::vertexPrograms && c.iExpected == 0) {
            EXPECT_EQ(caps.maxVertexProgramInstructions, 0u) << c.sName;
        }
    }
}

TEST_F(ReportGLTest, SoftwareRendererGetsTheSoftwareFeatureSetWithoutExtensionChecks)
{
    ReportTestDriver driver("Mesa/X.org", "2.1 Mesa 22.3.6");
    // This flag alone selects the software path; the driver still offers all its extensions and
    // entry points, which makes the reduced values below meaningful.
    driver.oGL.bHardware = false;
    GFXDeviceCaps const caps = driver.Report();
    // The software set has its own version number, so the 2.1 in the driver's string does not
    // become 21.
    EXPECT_EQ(caps.apiVersion, 11u);
    EXPECT_EQ(caps.hardwareRendering, 0);
    EXPECT_EQ(caps.maxTextureUnits, 2u);
    EXPECT_EQ(caps.vertexPrograms, 0);
    EXPECT_EQ(caps.framebufferObjects, 0);
    EXPECT_EQ(caps.staticVertexBuffers, 0);
    EXPECT_EQ(caps.cubeTextures, 1);
    EXPECT_EQ(caps.colorOnlyRenderTargets, 1);
    EXPECT_EQ(caps.maxDrawBuffers, 1u);
    // Extension checks write lines containing this word, so finding none shows that the checks
    // were not run.
    for (TestSupport::LogLine const &line : Lines())
        EXPECT_EQ(line.text.find("Extension"), std::string::npos) << line.text;
}

TEST_F(ReportGLTest, ExtensionLinesGoToTheDebugLogAndMissingOnesWarn)
{
    ReportTestDriver driver("NVIDIA Corporation", "2.1");
    driver.RemoveExtension("GL_EXT_texture3D");
    driver.Report();
    // The checks on level and category run only when a matching line turns up. These flags make
    // the test fail if one of the three lines is absent.
    bool sawFound = false, sawMissing = false, sawVendor = false;
    for (TestSupport::LogLine const &line : Lines()) {
        if (line.text == "GL Extension Found : GL_ARB_multitexture") {
            sawFound = true;
            EXPECT_EQ(line.level, 'M');
            EXPECT_EQ(line.category, Tovarin::EngineCore::LogCategory::kDebug);
        }
        if (line.text == "GL Extension Not Found : GL_EXT_texture3D") {
            sawMissing = true;
            EXPECT_EQ(line.level, 'W');
        }
        if (line.text == "GL Vendor : NVIDIA Corporation") {
            sawVendor = true;
            EXPECT_EQ(line.category, Tovarin::EngineCore::LogCategory::kRendering);
        }
        if (line.text == "WGL Extension Found : WGL_EXT_swap_control") {
            EXPECT_EQ(line.level, 'M');
        }
    }
    EXPECT_TRUE(sawFound && sawMissing && sawVendor);

    // From here the lookup functions are called directly, with a short list in which GL_ARB_shadow
    // appears only inside a longer name.
    GLDriverLimits limits;
    limits.sExtensions = "GL_ARB_multitexture GL_ARB_shadow_ambient GL_EXT_texture3D";
    EXPECT_FALSE(LogGLExtension(limits, nullptr)) << "a null name is not found";
    // The names not found cover a cut-off end, a cut-off start and an empty name, each of which a
    // substring search would accept.
    struct Case
    {
        char const *sName;
        bool bFound;
    } const cases[] = {{"GL_ARB_multitexture", true},
                       {"GL_EXT_texture3D", true},
                       {"GL_ARB_shadow_ambient", true},
                       {"GL_ARB_multi", false},
                       {"GL_ARB_shadow", false},
                       {"ARB_multitexture", false},
                       {"texture3D", false},
                       {"", false}};
    for (Case const &c : cases)
        EXPECT_EQ(LogGLExtension(limits, c.sName), c.bFound) << "whole names only: " << c.sName;
    GLEntryPoints none;
    // The report and the lookups above have already logged lines, so they must be cleared before
    // checking that the next call logs nothing.
    TestSupport::LogLineRecorder::Lines().clear();
    EXPECT_FALSE(LogWGLExtension(none, "WGL_ARB_pixel_format"));
    EXPECT_TRUE(Lines().empty()) << "no window-system list, no line";
}
