#include "GLProgramTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {
namespace {

constexpr uint32_t kSpecialGLTexture2D = 0x0DE1, kSpecialGLRGBA = 0x1908, kSpecialGLUnsignedByte = 0x1401,
                   kSpecialGLFloat = 0x1406, kSpecialGLDepthComponent = 0x1902, kSpecialGLMinFilter = 0x2801,
                   kSpecialGLMagFilter = 0x2800, kSpecialGLNearest = 0x2600, kSpecialGLTexture0 = 0x84C0,
                   kSpecialGLQuads = 0x0007, kSpecialGLColorBit = 0x4000, kSpecialGLFront = 0x0404,
                   kSpecialGLEmission = 0x1600, kSpecialGLMaxNativeAlu = 0x880E,
                   kSpecialGLMaxNativeTex = 0x880F, kSpecialGLTextureRectangle = 0x84F5,
                   kSpecialGLBlend = 0x0BE2, kSpecialGLSrcAlpha = 0x0302, kSpecialGLOneMinusSrcAlpha = 0x0303;

struct SpecialGLLocal
{
    uint32_t iIndex;
    float aValues[4];
};

// Special programs created by the OpenGL back end on Mesa, with the
// device's capabilities read from the context.
class SpecialGLFixture : public GLProgramFixture
{
protected:
    void SetUp() override
    {
        GLProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(oCalls.Load());
        GLEntryPoints const &gl = GLEntryPoints::Get();
        GLEntryPoints::Int alu = 0, tex = 0;
        gl.GetProgramivARB(GLEntryPoints::kFragmentProgram, kSpecialGLMaxNativeAlu, &alu);
        gl.GetProgramivARB(GLEntryPoints::kFragmentProgram, kSpecialGLMaxNativeTex, &tex);
        GFXDeviceCaps &caps = oDevice.GetCaps();
        caps.maxFragmentProgramAluInstructions = uint32_t(alu);
        caps.maxFragmentProgramTexInstructions = uint32_t(tex);
        caps.volumeTextures = 1;
        caps.apiVersion = 21;
    }

    void TearDown() override
    {
        if (!aTextures.empty())
            oCalls.DeleteTextures(int(aTextures.size()), aTextures.data());
        GLProgramFixture::TearDown();
    }

    // A nearest-filtered 2D (or rectangle) texture on a unit.
    void Texture(uint32_t unit, int width, int height, uint32_t format, uint32_t type, void const *texels,
                 uint32_t target = kSpecialGLTexture2D)
    {
        uint32_t name = 0;
        oCalls.GenTextures(1, &name);
        aTextures.push_back(name);
        oCalls.ActiveTexture(kSpecialGLTexture0 + unit);
        oCalls.BindTexture(target, name);
        oCalls.TexImage2D(target, 0, int(format), width, height, 0, format, type, texels);
        oCalls.TexParameteri(target, kSpecialGLMinFilter, int(kSpecialGLNearest));
        oCalls.TexParameteri(target, kSpecialGLMagFilter, int(kSpecialGLNearest));
        oCalls.ActiveTexture(kSpecialGLTexture0);
    }

    // Binds the pair (or the fragment program alone with the fixed vertex
    // path when vertexId is negative), sets the locals and draws a quad over
    // the 64x64 window: texture coordinate 0 runs from (0, 0) to (1, 1)
    // unless `coords` gives it; other units and the colour stay as given.
    void DrawQuad(int64_t vertexId, uint64_t fragmentId, std::vector<SpecialGLLocal> const &vertexLocals,
                  std::vector<SpecialGLLocal> const &fragmentLocals,
                  std::vector<SpecialGLLocal> const &coords, float const (&color)[4])
    {
        GLEntryPoints const &programs = GLEntryPoints::Get();
        uint32_t vp = 0, fp = 0;
        if (vertexId >= 0) {
            ASSERT_TRUE(oDevice.SetupSpecialLinkedProgram(uint64_t(vertexId), fragmentId))
                << WarningsSince(0);
            GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
            vp = GFXDevice::GetProgramName_GL(context->GetBoundVertexProgram());
            fp = GFXDevice::GetProgramName_GL(context->GetBoundFragmentProgram());
            ASSERT_NE(vp, 0u);
        } else {
            ASSERT_TRUE(
                oDevice.CompileShader(GFXDevice::kProgramSpecial, GFXDevice::kProgramFragment, fragmentId))
                << WarningsSince(0);
            fp = GFXDevice::GetProgramName_GL(oDevice.GetSpecialFragmentProgramDeviceID(fragmentId));
        }
        ASSERT_NE(fp, 0u);
        oCalls.Viewport(0, 0, 64, 64);
        oCalls.ClearColor(0, 0, 0, 1);
        oCalls.Clear(kSpecialGLColorBit);
        if (vp != 0) {
            oCalls.Enable(GLEntryPoints::kVertexProgram);
            programs.BindProgramARB(GLEntryPoints::kVertexProgram, vp);
            for (SpecialGLLocal const &l : vertexLocals)
                oCalls.ProgramLocalParameter4fARB(GLEntryPoints::kVertexProgram, l.iIndex, l.aValues[0],
                                                  l.aValues[1], l.aValues[2], l.aValues[3]);
        }
        oCalls.Enable(GLEntryPoints::kFragmentProgram);
        programs.BindProgramARB(GLEntryPoints::kFragmentProgram, fp);
        for (SpecialGLLocal const &l : fragmentLocals)
            oCalls.ProgramLocalParameter4fARB(GLEntryPoints::kFragmentProgram, l.iIndex, l.aValues[0],
                                              l.aValues[1], l.aValues[2], l.aValues[3]);
        oCalls.Begin(kSpecialGLQuads);
        oCalls.Color4f(color[0], color[1], color[2], color[3]);
        for (SpecialGLLocal const &c : coords)
            oCalls.MultiTexCoord4f(kSpecialGLTexture0 + c.iIndex, c.aValues[0], c.aValues[1], c.aValues[2],
                                   c.aValues[3]);
        bool const ownCoord0 =
            std::any_of(coords.begin(), coords.end(), [](SpecialGLLocal const &c) { return c.iIndex == 0; });
        float const corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto const &corner : corners) {
            if (!ownCoord0)
                oCalls.MultiTexCoord4f(kSpecialGLTexture0, (corner[0] + 1) / 2, (corner[1] + 1) / 2, 0, 1);
            oCalls.Vertex3f(corner[0], corner[1], 0);
        }
        oCalls.End();
        oCalls.Finish();
        oCalls.Disable(GLEntryPoints::kVertexProgram);
        oCalls.Disable(GLEntryPoints::kFragmentProgram);
    }

    // The window pixel at (x, y) as 0xRRGGBB.
    uint32_t Pixel(int x, int y)
    {
        uint8_t p[4] = {};
        oCalls.ReadPixels(x, y, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, p);
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    static bool Near(uint32_t a, uint32_t b)
    {
        for (int shift : {16, 8, 0})
            if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 2)
                return false;
        return true;
    }

    GLTestCalls oCalls;
    std::vector<uint32_t> aTextures;
};

// Every identifier with an ARB text on this device compiles; each failure
// is named with Mesa's words.
TEST_F(SpecialGLFixture, EverySpecialProgramWithATextCompiles)
{
    std::vector<uint64_t> vertex;
    for (uint64_t id = 0; id <= 61; ++id)
        if (*oDevice.GenSpecialVertexProgramString_ARBVP(id) != '\0')
            vertex.push_back(id);
    std::vector<uint64_t> fragment;
    for (uint64_t number = 0; number <= 101; ++number) {
        for (uint64_t variant = 0; variant < 4; ++variant) {
            uint64_t const id = number | variant << 16;
            char const *text = oDevice.GenSpecialFragmentProgramString_ARBFP(id);
            // The bare lens warp is a lone END, which is not a program.
            if (text != nullptr && *text != '\0' && id != 101)
                fragment.push_back(id);
        }
    }
    // The ambient-occlusion texts with all their samples are among them.
    for (uint64_t id : {uint64_t(0x10023), uint64_t(0x1004B)})
        EXPECT_NE(std::find(fragment.begin(), fragment.end(), id), fragment.end()) << std::hex << id;
    std::string const failures =
        CompileAll(vertex, GFXDevice::kProgramVertex, GFXDevice::kProgramSpecial) +
        CompileAll(fragment, GFXDevice::kProgramFragment, GFXDevice::kProgramSpecial);
    EXPECT_TRUE(failures.empty()) << "special programs that do not compile:" << failures;
}

// A program that does not compile is compiled and logged once, remembered
// as failed, and later requests fail at once; binding it fails too.
TEST_F(SpecialGLFixture, AFailedSpecialProgramIsRememberedAndNotRetried)
{
    auto compileErrors = [] {
        int count = 0;
        for (LogLine const &line : Lines())
            count += line.text.rfind("Fragment Program Compilation error", 0) == 0 ? 1 : 0;
        return count;
    };
    EXPECT_FALSE(oDevice.CompileShader(GFXDevice::kProgramSpecial, GFXDevice::kProgramFragment, 101));
    EXPECT_EQ(compileErrors(), 1);
    EXPECT_EQ(oDevice.GetSpecialFragmentProgramDeviceID(101), GFXDevice::kProgramFailed);
    EXPECT_FALSE(oDevice.CreateSpecialFragmentProgram(101, nullptr));
    EXPECT_FALSE(oDevice.SetupSpecialLinkedProgram(58, 101));
    EXPECT_FALSE(oDevice.SetupSpecialLinkedProgram(58, 101));
    EXPECT_EQ(compileErrors(), 1);
    // An identifier without text creates nothing and logs nothing.
    size_t const before = Lines().size();
    EXPECT_FALSE(oDevice.SetupSpecialLinkedProgram(56, 60));
    EXPECT_FALSE(oDevice.SetupSpecialLinkedProgram(58, 52));
    EXPECT_EQ(Lines().size(), before);
}

// Full-screen programs over a 2x2 texture: each quadrant of the window shows
// its texel through the formula of the program.
TEST_F(SpecialGLFixture, FullScreenProgramsDrawTheirFormulas)
{
    uint8_t const texels[16] = {200, 100, 50, 255, 0, 0, 0, 255, 255, 255, 255, 0, 128, 64, 32, 64};
    Texture(0, 2, 2, kSpecialGLRGBA, kSpecialGLUnsignedByte, texels);
    struct Case
    {
        char const *sName;
        uint64_t iFragment;
        SpecialGLLocal oCustom0;
        uint32_t aExpected[4];
        SpecialGLLocal oCustom1 = {1, {0, 0, 0, 0}};
    };
    // Quadrants: (0, 0) texel 0, (1, 0) texel 1, (0, 1) texel 2, (1, 1) texel 3.
    Case const cases[] = {
        {"colour copy", 60, {0, {0, 0, 0, 0}}, {0xc86432, 0x000000, 0xffffff, 0x804020}},
        {"luminance", 0, {0, {0.5f, 0.25f, 0.0f, 1}}, {0x7d7d7d, 0x000000, 0xbfbfbf, 0x505050}},
        {"gamma 2", 61, {0, {2, 2, 2, 0}}, {0x9d280a, 0x000000, 0xffffff, 0x401004}},
        {"alpha replicate", 57, {0, {0, 0, 0, 0}}, {0xffffff, 0xffffff, 0x000000, 0x404040}},
        {"soft shadows", 58, {0, {0.0f, 0.5f, 1.0f, 1}}, {0x379bff, 0xffffff, 0x0080ff, 0x7fbfff}},
        {"monochrome blend", 66, {0, {1, 1, 1, 1}}, {0x7c7c7c, 0x000000, 0xffffff, 0x4f4f4f}},
        {"contrast",
         2,
         {0, {0.5f, 0.5f, 0.5f, 0}},
         {0xff4800, 0x000000, 0xffffff, 0x800000},
         {1, {1, 1, 1, 0}}},
        {"bright pass",
         7,
         {0, {0.5f, 0, 0, 1}},
         {0xc80000, 0x000000, 0xffffff, 0x800000},
         {1, {0.299f, 0.587f, 0.114f, 1}}},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        DrawQuad(58, c.iFragment, {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}}, {c.oCustom0, c.oCustom1}, {},
                 white);
        int const xs[2] = {16, 48}, ys[2] = {16, 48};
        for (int q = 0; q < 4; ++q) {
            uint32_t const got = Pixel(xs[q % 2], ys[q / 2]);
            EXPECT_TRUE(Near(got, c.aExpected[q])) << c.sName << ", quadrant " << q << ": got " << std::hex
                                                   << got << ", expected " << c.aExpected[q];
        }
    }
}

// Seven blur taps over one white texel among black ones: each screen texel
// takes the weight of the tap that reaches the white one, along u with
// vertex program 1 and along v with vertex program 2.
TEST_F(SpecialGLFixture, BlurTapsWeighTheirNeighbours)
{
    uint8_t texels[8 * 4] = {};
    for (int k = 0; k < 4; ++k)
        texels[4 * 4 + k] = 255;
    struct Axis
    {
        int64_t iVertex;
        int iWidth, iHeight;
    };
    float const white[4] = {1, 1, 1, 1};
    // Screen texel k (8 pixels each) against the white texel 4.
    uint8_t const expected[8] = {0, 13, 26, 51, 102, 51, 26, 13};
    for (Axis const &axis : {Axis{1, 8, 1}, Axis{2, 1, 8}}) {
        Texture(0, axis.iWidth, axis.iHeight, kSpecialGLRGBA, kSpecialGLUnsignedByte, texels);
        DrawQuad(axis.iVertex, 3, {{0, {0.125f, 0.25f, 0.375f, 0}}, {1, {1, 1, 1, 1}}},
                 {{0, {0.4f, 0.2f, 0.1f, 0.05f}}, {1, {0, 0, 0, 1}}}, {}, white);
        for (int k = 0; k < 8; ++k) {
            int const at = 8 * k + 4;
            uint32_t const got = axis.iVertex == 1 ? Pixel(at, 32) : Pixel(32, at);
            uint32_t const want = uint32_t(expected[k]) * 0x010101u;
            EXPECT_TRUE(Near(got, want)) << "vertex program " << axis.iVertex << ", texel " << k << ": got "
                                         << std::hex << got << ", expected " << want;
        }
    }
}

// The colour program draws the material's emissive colour; 2D, particle
// and grass programs combine the texture with the vertex colour as they
// say.
TEST_F(SpecialGLFixture, ColourAndTexturedProgramsCombineTextureAndColour)
{
    uint8_t const texel[4] = {200, 100, 50, 255};
    Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, texel);
    float const emission[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    oCalls.Materialfv(kSpecialGLFront, kSpecialGLEmission, emission);
    struct Case
    {
        char const *sName;
        int64_t iVertex;
        uint64_t iFragment;
        uint32_t iExpected;
    };
    // Texel (200, 100, 50, 1) and vertex colour (0.25, 0.5, 1, 0.5).
    Case const cases[] = {
        {"2D: texture x colour x 2", 5, 40, 0x646464},
        {"2D multiplied: lerp from white by alpha", 5, 55, 0xb2b2b2},
        {"font in the vertex colour", 5, 99, 0x80ffff},
        {"particles: texture x colour", 5, 65, 0x323232},
        {"grass: texture x colour", 0, 44, 0x323232},
        {"stencil: black", 9, 43, 0x000000},
        {"colour pass: emissive", 59, 41, 0x336699},
        {"vertex colour x 2, clamped", 52, 42, 0x80ffff},
    };
    float const color[4] = {0.25f, 0.5f, 1.0f, 0.5f};
    for (Case const &c : cases) {
        // Vertex program 52 has no ARB text: its fragment program runs on
        // the fixed vertex path.
        int64_t const vertex = c.iVertex == 52 ? -1 : c.iVertex;
        // Grass sways by custom0.y = 0.
        DrawQuad(vertex, c.iFragment, {{0, {0, 0, 0, 0}}, {1, {1, 1, 1, 1}}, {2, {0, 0, 0, 0}}}, {}, {},
                 color);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << c.sName << ": got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// A shadow receiver over a one-texel depth map at 0.5: a fragment at the
// stored depth (or deeper by less than the bias) keeps the scene (it is
// discarded and the black clear shows), a deeper one takes the shadow
// colour; the lit form blends toward white as the normal turns from the
// light.
TEST_F(SpecialGLFixture, ShadowReceiversCompareDepthWithTheBias)
{
    float const depth = 0.5f;
    Texture(0, 1, 1, kSpecialGLDepthComponent, kSpecialGLFloat, &depth);
    struct Case
    {
        char const *sName;
        uint64_t iFragment;
        float fDepth;
        float aNormal[3];
        uint32_t iExpected;
    };
    Case const cases[] = {
        {"equal depth", 13, 0.5f, {0, 0, 1}, 0x000000},
        {"deeper by less than the bias", 13, 0.5015f, {0, 0, 1}, 0x000000},
        {"deeper by more than the bias", 13, 0.503f, {0, 0, 1}, 0x336699},
        {"much deeper", 13, 0.6f, {0, 0, 1}, 0x336699},
        {"no fade, equal depth", 81, 0.5f, {0, 0, 1}, 0x000000},
        {"no fade, deeper", 81, 0.6f, {0, 0, 1}, 0x336699},
        {"lit, facing the light", 82, 0.6f, {0, 0, 1}, 0x336699},
        {"lit, edge on to the light", 82, 0.6f, {1, 0, 0}, 0xffffff},
        {"lit with fade, facing the light", 24, 0.6f, {0, 0, 1}, 0x336699},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        DrawQuad(-1, c.iFragment, {},
                 {{0, {0.2f, 0.4f, 0.6f, 1.0f}},
                  {1, {100.0f, 0.0f, 0.0f, 0.002f}},
                  {2, {1.0f, 0.0f, 0.0f, -0.5f}},
                  {3, {0.0f, 0.0f, 1.0f, 0.0f}}},
                 {{0, {0.5f, 0.5f, c.fDepth, 1.0f}},
                  {4, {c.aNormal[0], c.aNormal[1], c.aNormal[2], 0.0f}},
                  {7, {0.0f, 0.0f, -1.0f, 1.0f}}},
                 white);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << c.sName << ": got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// A packed map holds the depth in four 8-bit channels: the texel
// (127, 128, 0, 0) decodes to 0.50001, which its first channel alone
// (0.498) would not give. Single-tap and filtered forms, with and without
// fade, compare the depth less the bias with it.
TEST_F(SpecialGLFixture, PackedShadowMapsDecodeTheirDepth)
{
    uint8_t const packed[4] = {127, 128, 0, 0};
    Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, packed);
    struct Case
    {
        char const *sName;
        uint64_t iFragment;
        float fDepth;
        uint32_t iExpected;
    };
    Case const cases[] = {
        {"equal depth", 87, 0.5f, 0x000000},
        {"deeper by less than the bias", 87, 0.5015f, 0x000000},
        {"deeper by more than the bias", 87, 0.503f, 0x336699},
        {"with fade, deeper", 67, 0.6f, 0x336699},
        {"with fade, deeper by less than the bias", 67, 0.5015f, 0x000000},
        {"lit, facing the light", 88, 0.6f, 0x336699},
        {"4 taps, deeper", 89, 0.6f, 0x336699},
        {"4 taps, deeper by less than the bias", 89, 0.5015f, 0xffffff},
        {"8 taps with fade, deeper", 70, 0.6f, 0x336699},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        // The filtered forms take (scale, 2, -1, texel) and tap offsets.
        bool const filtered = c.iFragment != 87 && c.iFragment != 67 && c.iFragment != 88;
        std::vector<SpecialGLLocal> locals = {{0, {0.2f, 0.4f, 0.6f, 1.0f}},
                                              {1, {100.0f, 0.0f, 0.0f, 0.002f}}};
        if (filtered)
            locals.insert(locals.end(), {{2, {1.0f, 2.0f, -1.0f, 1.0f}},
                                         {3, {1.0f, 1.0f, 0.0f, 0.0f}},
                                         {4, {-1.0f, 1.0f, 0.0f, 0.0f}},
                                         {5, {2.0f, 0.0f, 0.0f, 0.0f}},
                                         {6, {0.0f, 2.0f, 0.0f, 0.0f}}});
        else
            locals.insert(locals.end(), {{2, {1.0f, 0.0f, 0.0f, -0.5f}}, {3, {0.0f, 0.0f, 1.0f, 0.0f}}});
        DrawQuad(-1, c.iFragment, {}, locals,
                 {{0, {0.5f, 0.5f, c.fDepth, 1.0f}},
                  {4, {0.0f, 0.0f, 1.0f, 0.0f}},
                  {7, {0.0f, 0.0f, -1.0f, 1.0f}}},
                 white);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << c.sName << ": got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// Every packed receiver weighs all four channels of its texel: near zero
// depth the third and fourth channels are all there is, so a fragment just
// in front of the decoded depth is lit and one just behind it is shadowed
// only when 1/65025 and 1/16581375 are applied. The fade scales the shadow
// by its distance; the lit filtered forms read the light direction after
// their tap offsets (local 5 with 4 taps, local 7 with 8).
TEST_F(SpecialGLFixture, PackedShadowMapsWeighEveryChannel)
{
    struct Case
    {
        char const *sName;
        uint64_t iFragment;
        uint8_t aTexel[4];
        // The fragment's depth over the texel's decoded depth.
        double fDepthRatio;
        // Fade from distance 0 at half weight (the fragment lies at 1).
        bool bFade;
        float fLight;
        uint32_t iExpected;
    };
    // Lit fragments of single taps are discarded (the black clear shows),
    // those of filtered forms write white.
    Case const cases[] = {
        {"third and fourth channels, in front", 87, {0, 0, 128, 255}, 0.995, false, 0, 0x000000},
        {"third and fourth channels, behind", 87, {0, 0, 128, 255}, 1.005, false, 0, 0x336699},
        {"fourth channel alone, in front", 87, {0, 0, 0, 255}, 0.99, false, 0, 0x000000},
        {"fourth channel alone, behind", 87, {0, 0, 0, 255}, 1.01, false, 0, 0x336699},
        {"second and third channels, in front", 87, {0, 1, 255, 0}, 0.999, false, 0, 0x000000},
        {"second and third channels, behind", 87, {0, 1, 255, 0}, 1.001, false, 0, 0x336699},
        {"with fade, in front", 67, {0, 0, 128, 255}, 0.995, false, 0, 0x000000},
        {"with fade, behind, half faded", 67, {0, 0, 128, 255}, 1.005, true, 0, 0x99b3cc},
        {"lit with fade, in front", 68, {0, 0, 128, 255}, 0.995, false, 1, 0x000000},
        {"lit with fade, behind", 68, {0, 0, 128, 255}, 1.005, false, 1, 0x336699},
        {"lit with fade, behind, half faded, light at 0.6",
         68,
         {0, 0, 128, 255},
         1.005,
         true,
         0.6f,
         0xc2d1e0},
        {"lit, behind, light at 0.6", 88, {0, 0, 0, 255}, 1.01, false, 0.6f, 0x85a3c2},
        {"4 taps with fade, in front", 69, {0, 0, 128, 255}, 0.995, false, 0, 0xffffff},
        {"4 taps with fade, behind, half faded", 69, {0, 0, 128, 255}, 1.005, true, 0, 0x99b3cc},
        {"8 taps with fade, in front", 70, {0, 0, 0, 255}, 0.99, false, 0, 0xffffff},
        {"8 taps with fade, behind", 70, {0, 0, 0, 255}, 1.01, false, 0, 0x336699},
        {"lit, 4 taps with fade, in front", 71, {0, 0, 128, 255}, 0.995, false, 1, 0xffffff},
        {"lit, 4 taps with fade, behind", 71, {0, 0, 128, 255}, 1.005, false, 1, 0x336699},
        {"lit, 4 taps with fade, behind, light at 0.6", 71, {0, 1, 255, 0}, 1.001, false, 0.6f, 0x85a3c2},
        {"lit, 4 taps with fade, behind, half faded, light at 0.6",
         71,
         {0, 0, 128, 255},
         1.005,
         true,
         0.6f,
         0xc2d1e0},
        {"lit, 8 taps with fade, in front", 72, {0, 0, 128, 255}, 0.995, false, 1, 0xffffff},
        {"lit, 8 taps with fade, behind, light at 0.6", 72, {0, 0, 128, 255}, 1.005, false, 0.6f, 0x85a3c2},
        {"lit, 8 taps with fade, behind, half faded", 72, {0, 0, 0, 255}, 1.01, true, 1, 0x99b3cc},
        {"4 taps, in front", 89, {0, 0, 0, 255}, 0.99, false, 0, 0xffffff},
        {"4 taps, behind", 89, {0, 0, 0, 255}, 1.01, false, 0, 0x336699},
        {"8 taps, in front", 90, {0, 0, 128, 255}, 0.995, false, 0, 0xffffff},
        {"8 taps, behind", 90, {0, 0, 128, 255}, 1.005, false, 0, 0x336699},
        {"8 taps, behind, second and third channels", 90, {0, 1, 255, 0}, 1.001, false, 0, 0x336699},
        {"lit, 4 taps, in front", 91, {0, 0, 128, 255}, 0.995, false, 1, 0xffffff},
        {"lit, 4 taps, behind", 91, {0, 0, 128, 255}, 1.005, false, 1, 0x336699},
        {"lit, 4 taps, behind, light at 0.6", 91, {0, 0, 0, 255}, 1.01, false, 0.6f, 0x85a3c2},
        {"lit, 8 taps, in front", 92, {0, 1, 255, 0}, 0.999, false, 1, 0xffffff},
        {"lit, 8 taps, behind", 92, {0, 1, 255, 0}, 1.001, false, 1, 0x336699},
        {"lit, 8 taps, behind, light at 0.6", 92, {0, 0, 128, 255}, 1.005, false, 0.6f, 0x85a3c2},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, c.aTexel);
        double const stored = c.aTexel[0] / 255.0 + c.aTexel[1] / 65025.0 + c.aTexel[2] / 16581375.0 +
                              c.aTexel[3] / 4228250625.0;
        float const depth = float(stored * c.fDepthRatio);
        uint64_t const id = c.iFragment;
        uint32_t const taps = (id == 67 || id == 68 || id == 87 || id == 88)   ? 1
                              : (id == 69 || id == 71 || id == 89 || id == 91) ? 4
                                                                               : 8;
        // No bias: the comparison is against the decoded depth alone.
        std::vector<SpecialGLLocal> locals = {
            {0, {0.2f, 0.4f, 0.6f, 1.0f}}, {1, {c.bFade ? 0.0f : 100.0f, c.bFade ? 0.5f : 0.0f, 0.0f, 0.0f}}};
        if (taps == 1)
            locals.push_back({2, {1.0f, 0.0f, 0.0f, -0.5f}});
        else
            locals.insert(locals.end(), {{2, {1.0f, 2.0f, -1.0f, 1.0f}},
                                         {3, {1.0f, 1.0f, 0.0f, 0.0f}},
                                         {4, {-1.0f, 1.0f, 0.0f, 0.0f}}});
        if (taps == 8)
            locals.insert(locals.end(), {{5, {2.0f, 0.0f, 0.0f, 0.0f}}, {6, {0.0f, 2.0f, 0.0f, 0.0f}}});
        // The light direction in its register alone: any other register
        // read in its place faces away from the normal.
        uint32_t const lightRegister = taps == 1 ? 3 : taps == 4 ? 5 : 7;
        locals.push_back({lightRegister, {0.0f, 0.0f, c.fLight, 0.0f}});
        DrawQuad(
            -1, c.iFragment, {}, locals,
            {{0, {0.5f, 0.5f, depth, 1.0f}}, {4, {0.0f, 0.0f, 1.0f, 0.0f}}, {7, {0.0f, 0.0f, -1.0f, 1.0f}}},
            white);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << c.sName << " (" << c.iFragment << "): got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// Two cascades: map 0 never shadows (depth 1), map 1 always does (depth 0).
// The distance in front of the camera picks the map; at exactly the split
// the far map is used.
TEST_F(SpecialGLFixture, ShadowCascadesPickTheMapByDistance)
{
    float const never = 1.0f, always = 0.0f;
    Texture(0, 1, 1, kSpecialGLDepthComponent, kSpecialGLFloat, &never);
    Texture(1, 1, 1, kSpecialGLDepthComponent, kSpecialGLFloat, &always);
    struct Case
    {
        char const *sName;
        uint64_t iFragment;
        float fDistance;
        uint32_t iExpected;
    };
    Case const cases[] = {
        {"before the split", 15, 9.99f, 0x000000},  {"at the split", 15, 10.0f, 0x336699},
        {"beyond the split", 15, 20.0f, 0x336699},  {"lit, before the split", 26, 9.99f, 0x000000},
        {"lit, at the split", 26, 10.0f, 0x336699},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        DrawQuad(-1, c.iFragment, {},
                 {{0, {0.2f, 0.4f, 0.6f, 1.0f}},
                  {1, {10.0f, 1000.0f, 1000.0f, 0.0f}},
                  {2, {1000.0f, 0.0f, 0.0f, 0.002f}},
                  {3, {1.0f, 0.0f, 0.0f, -0.5f}},
                  {4, {0.0f, 0.0f, 1.0f, 0.0f}}},
                 {{0, {0.5f, 0.5f, 0.5f, 1.0f}},
                  {1, {0.5f, 0.5f, 0.5f, 1.0f}},
                  {4, {0.0f, 0.0f, 1.0f, 0.0f}},
                  {7, {0.0f, 0.0f, -c.fDistance, 1.0f}}},
                 white);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << c.sName << ": got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// Soft particles fade where the scene lies just behind them: a white
// particle blended over black shows its alpha, the water-like thickness
// between the particle (eye depth in texture coordinate 2) and the scene
// (1 / D from a rectangle depth map holding 0.502).
TEST_F(SpecialGLFixture, SoftParticlesFadeNearTheSceneDepth)
{
    uint8_t const white[4] = {255, 255, 255, 255}, depth[4] = {128, 0, 0, 0};
    Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, white);
    Texture(1, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, depth, kSpecialGLTextureRectangle);
    struct Case
    {
        float fEyeZ;
        uint32_t iExpected;
    };
    // Scene distance 1 / 0.502 = 1.992.
    Case const cases[] = {{-1.0f, 0xfdfdfd}, {-1.5f, 0x7d7d7d}, {-2.5f, 0x000000}};
    float const color[4] = {1, 1, 1, 1};
    oCalls.BlendFunc(kSpecialGLSrcAlpha, kSpecialGLOneMinusSrcAlpha);
    for (Case const &c : cases) {
        oCalls.Enable(kSpecialGLBlend);
        DrawQuad(-1, 45 | 0x10000, {},
                 {{0, {0, 1, 0, 0}},
                  {1, {1, 1, 1, 1}},
                  {2, {0.5f, 0.5f, 0, 0}},
                  {3, {0, 0, 0, 0}},
                  {4, {1, 0, 0, 0}}},
                 {{1, {0, 0, 0, 1}}, {2, {c.fEyeZ, 0, 0, 1}}}, color);
        oCalls.Disable(kSpecialGLBlend);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected))
            << "eye depth " << c.fEyeZ << ": got " << std::hex << got << ", expected " << c.iExpected;
    }
}

// The ocean seen from straight above: the Fresnel term is its bias alone,
// so a red reflection and a blue refraction mix 1 to 3; foam stays away
// (vertex alpha 0) and there is no fog.
TEST_F(SpecialGLFixture, OceanMixesReflectionAndRefractionByFresnel)
{
    uint8_t const normal[4] = {128, 128, 255, 255}, foam[4] = {0, 255, 0, 255}, red[4] = {255, 0, 0, 255},
                  blue[4] = {0, 0, 255, 255};
    Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, normal);
    Texture(1, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, foam);
    Texture(2, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, red);
    Texture(3, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, blue);
    float const clear[4] = {1, 1, 1, 0};
    // Camera above; fallback colour and distance term; Fresnel power 5,
    // bias 0.25, distance scale 100; no distortion; no fog.
    DrawQuad(-1, 38, {},
             {{0, {0, 10, 0, 0}},
              {1, {0, 0, 0, 1}},
              {2, {5, 0.25f, 100, 0}},
              {3, {0, 0, 0, 0}},
              {8, {0, 0, 0, 0}}},
             {{0, {0.5f, 0.5f, 0, 1}},
              {1, {0, 1, 0, 0}},
              {2, {0, 0, 0, 1}},
              {3, {0.5f, 0.5f, 0, 1}},
              {4, {0.5f, 0.5f, 0, 1}},
              {5, {0.5f, 0.5f, 0, 1}}},
             clear);
    uint32_t const got = Pixel(32, 32);
    EXPECT_TRUE(Near(got, 0x4000bf)) << std::hex << got;
}

// Ambient occlusion over a flat surface facing the camera, every kernel
// sample on the same side: samples behind the surface are all occluded and
// the pixel takes the occlusion colour, samples in front leave it white.
TEST_F(SpecialGLFixture, AmbientOcclusionSeesSamplesBehindTheSurface)
{
    uint8_t const depth[4] = {128, 0, 0, 0}, normal[4] = {128, 128, 255, 255},
                  noise[4] = {255, 128, 128, 255};
    Texture(0, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, depth, kSpecialGLTextureRectangle);
    Texture(1, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, normal, kSpecialGLTextureRectangle);
    Texture(2, 1, 1, kSpecialGLRGBA, kSpecialGLUnsignedByte, noise);
    struct Case
    {
        uint64_t iNumber;
        uint32_t iSamples;
        float fSide;
        uint32_t iExpected;
    };
    Case const cases[] = {
        {35, 8, -1.0f, 0x336699},
        {35, 8, 1.0f, 0xffffff},
        {75, 32, -1.0f, 0x336699},
        {75, 32, 1.0f, 0xffffff},
    };
    float const white[4] = {1, 1, 1, 1};
    for (Case const &c : cases) {
        // Texel scale and radius; depth scale, range, mapping, strength;
        // unpacking; no projection but w; no fade; depth packing; colour.
        std::vector<SpecialGLLocal> locals = {
            {0, {1, 1, 0, 1}}, {1, {1, 0, 0.5f, 1}}, {2, {1, 0, 2, 0}},
            {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 0}},    {5, {0, 0, 0, 1}},
            {6, {0, 0, 0, 0}}, {7, {1, 0, 0, 0}},    {8, {0.2f, 0.4f, 0.6f, 1}},
        };
        for (uint32_t i = 0; i < c.iSamples; ++i)
            locals.push_back({9 + i, {0, 0, c.fSide, 0}});
        DrawQuad(
            -1, c.iNumber | 0x10000, {}, locals,
            {{0, {0.5f, 0.5f, 0, 1}}, {1, {0, 0, -1, 0}}, {2, {0.5f, 0.5f, 0, 1}}, {3, {0.5f, 0.5f, 0, 1}}},
            white);
        uint32_t const got = Pixel(32, 32);
        EXPECT_TRUE(Near(got, c.iExpected)) << c.iSamples << " samples on side " << c.fSide << ": got "
                                            << std::hex << got << ", expected " << c.iExpected;
    }
}

} // namespace
} // namespace Tovarin::EngineCore::DeviceTest
