#include "GLProgramTestSupport.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {
namespace {

std::string GFXDeviceProgramName(char kind, uint64_t id, bool fragment)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%c%08x%08x.%s", kind, uint32_t(id >> 32), uint32_t(id),
                  fragment ? "fps" : "vps");
    return text;
}

// Configurations every program text must serve: each feature alone, the
// largest light sets, and a deterministic sample of mixed features.
TEST_F(GLProgramFixture, EveryGenericVertexProgramOfTheSampleCompiles)
{
    std::set<uint64_t> ids = {0};
    for (uint32_t byte = 0; byte < 32; ++byte) {
        for (uint8_t value : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
            GFXVPUConfig c;
            c[byte] = value;
            if (byte == 4)
                c[2] = value;
            if (byte == 5)
                c[3] = value;
            if ((byte >= 20 && byte <= 23) || byte <= 5)
                ids.insert(GFXGenericProgramID::PackVertex(c));
            else if (value == 1)
                ids.insert(GFXGenericProgramID::PackVertex(c));
        }
    }
    for (uint8_t weights = 1; weights <= 4; ++weights) {
        GFXVPUConfig c;
        c[0] = weights;
        c[1] = 2;
        c[2] = 3;
        c[3] = 3;
        c[4] = 2;
        c[5] = 1;
        c[9] = c[15] = c[16] = c[17] = 1;
        ids.insert(GFXGenericProgramID::PackVertex(c));
    }
    ProgramIdSampler sample(0x5eed);
    for (int i = 0; i < 400; ++i)
        ids.insert(GFXGenericProgramID::PackVertex(sample.Vertex()));
    std::string const failures =
        CompileAll(std::vector<uint64_t>(ids.begin(), ids.end()), GFXDevice::kProgramVertex);
    EXPECT_TRUE(failures.empty()) << "generic vertex programs that do not compile:" << failures;
}

TEST_F(GLProgramFixture, EveryGenericFragmentProgramOfTheSampleCompiles)
{
    std::set<uint64_t> ids = {0, 0x100, 0x20100};
    for (uint8_t mode = 0; mode <= 11; ++mode) {
        for (uint32_t byte = 6; byte < 32; ++byte) {
            GFXFPUConfig c;
            c[5] = mode;
            c[6] = 1;
            c[byte] = 1;
            ids.insert(GFXGenericProgramID::PackFragment(c));
        }
        GFXFPUConfig lit;
        lit[5] = mode;
        lit[6] = 1;
        lit[0] = 2;
        lit[1] = 3;
        lit[2] = 2;
        lit[3] = 1;
        lit[4] = 2;
        lit[10] = lit[11] = lit[15] = 1;
        ids.insert(GFXGenericProgramID::PackFragment(lit));
        lit[12] = lit[14] = lit[16] = lit[17] = lit[13] = 1;
        ids.insert(GFXGenericProgramID::PackFragment(lit));
    }
    GFXFPUConfig most;
    most[0] = 7;
    most[1] = 15;
    most[2] = 15;
    most[3] = 15;
    most[4] = 15;
    most[5] = 1;
    most[6] = 1;
    most[15] = 1;
    ids.insert(GFXGenericProgramID::PackFragment(most));
    ProgramIdSampler sample(0xf7a9);
    for (int i = 0; i < 600; ++i)
        ids.insert(GFXGenericProgramID::PackFragment(sample.Fragment()));
    std::string const failures =
        CompileAll(std::vector<uint64_t>(ids.begin(), ids.end()), GFXDevice::kProgramFragment);
    EXPECT_TRUE(failures.empty()) << "generic fragment programs that do not compile:" << failures;
}

// A skinned identifier whose palette finds no room among the program's
// parameters names an undeclared palette, so its text does not compile.
TEST_F(GLProgramFixture, AProgramThatFailsIsCompiledAndLoggedOnceAndRememberedAsFailed)
{
    oDevice.GetCaps().maxVertexProgramLocalParameters = 4;
    GFXVPUConfig skinned;
    skinned[0] = 2;
    uint64_t const vertexId = GFXGenericProgramID::PackVertex(skinned);
    uint64_t const fragmentId = 0x100;
    std::string const name = GFXDeviceProgramName('G', vertexId, false);

    for (int draw = 0; draw < 3; ++draw)
        EXPECT_FALSE(oDevice.SetupGenericLinkedProgram(vertexId, fragmentId)) << "draw " << draw;

    int warnings = 0;
    for (LogLine const &line : Lines())
        warnings += line.level == 'W' && line.text.find("Vertex Program Compilation error") == 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 1u);
    EXPECT_EQ(oDevice.GetGenericVertexProgramDeviceID(vertexId), GFXDevice::kProgramFailed);
    EXPECT_EQ(GFXDeviceContext::GetCurrent()->GetBoundVertexProgram(), 0u);
    EXPECT_EQ(std::string(oDevice.GetShadersThatFailedToCompileAsString().GetBuffer()), name);
    EXPECT_EQ(std::string(oDevice.GetShadersThatDidCompileAsString(false).GetBuffer()), "");
    EXPECT_FALSE(oDevice.CompileShader(GFXDevice::kProgramGeneric, GFXDevice::kProgramVertex, vertexId) &&
                 oDevice.GetGenericVertexProgramDeviceID(vertexId) != GFXDevice::kProgramFailed);
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 1u);

    // Reloading retries it once (the text has not changed, so it fails once more).
    EXPECT_TRUE(oDevice.ReloadShaders(30.0f));
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 2u);
    EXPECT_EQ(oDevice.GetGenericVertexProgramDeviceID(vertexId), GFXDevice::kProgramFailed);
}

// A pair that compiles binds both programs to the current context, logs
// their creation, and is found in the tables by later draws.
TEST_F(GLProgramFixture, BindingAPairCreatesBothProgramsOnceAndBindsThem)
{
    uint64_t const vertexId = 0;
    uint64_t const fragmentId = 257;
    ASSERT_TRUE(oDevice.SetupGenericLinkedProgram(vertexId, fragmentId));
    ASSERT_TRUE(oDevice.SetupGenericLinkedProgram(vertexId, fragmentId));
    GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
    EXPECT_EQ(context->GetBoundVertexProgram(), oDevice.GetGenericVertexProgramDeviceID(vertexId));
    EXPECT_EQ(context->GetBoundFragmentProgram(), oDevice.GetGenericFragmentProgramDeviceID(fragmentId));
    EXPECT_NE(context->GetBoundVertexProgram(), 0u);
    EXPECT_EQ(context->GetBoundLinkedProgram(), 0u);
    EXPECT_EQ(oDevice.GetFrameStatistics().iCompiledShaders, 2u);
    int created = 0;
    for (LogLine const &line : Lines())
        created += line.text.rfind("Created generic ", 0) == 0;
    EXPECT_EQ(created, 2);
    GFXDevice::FragmentProgram const *fp =
        oDevice.FindFragmentProgram(GFXDevice::kProgramGeneric, fragmentId);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(fp->iTexInstructions, 1u);
    EXPECT_TRUE(Logged('M', "Created generic fragment program : 0x0000000000000101 (ALUIns:" +
                                std::to_string(fp->iAluInstructions) +
                                ", TEXIns:1, TEXInd:" + std::to_string(fp->iTexIndirections) + ", Par:" +
                                std::to_string(fp->iParameters) + ", Att:" + std::to_string(fp->iAttributes) +
                                ", Tmp:" + std::to_string(fp->iTemporaries) + ")"));
    EXPECT_EQ(std::string(oDevice.GetShadersThatDidCompileAsString(false).GetBuffer()),
              "G0000000000000000.vps G0000000000000101.fps");
}

constexpr uint32_t kGLTestFront = 0x0404, kGLTestEmission = 0x1600, kGLTestLight0 = 0x4000,
                   kGLTestPosition = 0x1203, kGLTestDiffuse = 0x1201, kGLTestQuads = 0x0007,
                   kGLTestRGBA = 0x1908, kGLTestUnsignedByte = 0x1401, kGLTestColorBit = 0x4000,
                   kGLTestTexture0 = 0x84C0, kGLTestTexture2D = 0x0DE1, kGLTestMinFilter = 0x2801,
                   kGLTestMagFilter = 0x2800, kGLTestNearest = 0x2600, kGLTestBlend = 0x0BE2,
                   kGLTestSrcAlpha = 0x0302, kGLTestZero = 0;

// Draws a quad over the whole 64x64 window with the given pair bound and
// fragment locals set, and reads the centre pixel.
class GLDrawFixture : public GLProgramFixture
{
protected:
    void SetUp() override
    {
        GLProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(oCalls.Load());
    }

    struct Local
    {
        uint32_t iIndex;
        float aValues[4];
    };

    void DrawCentre(uint64_t vertexId, uint64_t fragmentId, std::vector<Local> const &locals,
                    uint8_t (&pixel)[4], float z = 0.0f)
    {
        ASSERT_TRUE(oDevice.SetupGenericLinkedProgram(vertexId, fragmentId)) << WarningsSince(0);
        GFXDeviceContext const *context = GFXDeviceContext::GetCurrent();
        uint32_t const vp = GFXDevice::GetProgramName_GL(context->GetBoundVertexProgram());
        uint32_t const fp = GFXDevice::GetProgramName_GL(context->GetBoundFragmentProgram());
        ASSERT_NE(vp, 0u);
        ASSERT_NE(fp, 0u);
        GLEntryPoints const &programs = GLEntryPoints::Get();
        oCalls.Viewport(0, 0, 64, 64);
        oCalls.ClearColor(0, 0, 0, 1);
        oCalls.Clear(kGLTestColorBit);
        oCalls.Enable(GLEntryPoints::kVertexProgram);
        oCalls.Enable(GLEntryPoints::kFragmentProgram);
        programs.BindProgramARB(GLEntryPoints::kVertexProgram, vp);
        programs.BindProgramARB(GLEntryPoints::kFragmentProgram, fp);
        for (Local const &local : locals)
            oCalls.ProgramLocalParameter4fARB(GLEntryPoints::kFragmentProgram, local.iIndex, local.aValues[0],
                                              local.aValues[1], local.aValues[2], local.aValues[3]);
        oCalls.Begin(kGLTestQuads);
        oCalls.Normal3f(0, 0, 1);
        oCalls.Vertex3f(-1, -1, z);
        oCalls.Vertex3f(1, -1, z);
        oCalls.Vertex3f(1, 1, z);
        oCalls.Vertex3f(-1, 1, z);
        oCalls.End();
        oCalls.Finish();
        oCalls.ReadPixels(32, 32, 1, 1, kGLTestRGBA, kGLTestUnsignedByte, pixel);
        oCalls.Disable(GLEntryPoints::kVertexProgram);
        oCalls.Disable(GLEntryPoints::kFragmentProgram);
    }

    void SetEmissionAndLight0(float const (&emission)[4], float const (&position)[4],
                              float const (&diffuse)[4])
    {
        oCalls.Materialfv(kGLTestFront, kGLTestEmission, emission);
        oCalls.Lightfv(kGLTestLight0, kGLTestPosition, position);
        oCalls.Lightfv(kGLTestLight0, kGLTestDiffuse, diffuse);
    }

    // A 1x1 texture of one texel on the given unit; any coordinate reads it.
    uint32_t BindTexel(uint32_t unit, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        uint8_t const texel[4] = {r, g, b, a};
        uint32_t name = 0;
        oCalls.ActiveTexture(kGLTestTexture0 + unit);
        oCalls.GenTextures(1, &name);
        oCalls.BindTexture(kGLTestTexture2D, name);
        oCalls.TexParameteri(kGLTestTexture2D, kGLTestMinFilter, kGLTestNearest);
        oCalls.TexParameteri(kGLTestTexture2D, kGLTestMagFilter, kGLTestNearest);
        oCalls.TexImage2D(kGLTestTexture2D, 0, int(kGLTestRGBA), 1, 1, 0, kGLTestRGBA, kGLTestUnsignedByte, texel);
        oCalls.ActiveTexture(kGLTestTexture0);
        return name;
    }

    GLTestCalls oCalls;
};

struct GLDrawCase
{
    char const *sName;
    GFXVPUConfig oVertex;
    GFXFPUConfig oFragment;
    uint8_t aExpected[3];
};

GFXVPUConfig GLDrawVertex(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes)
{
    GFXVPUConfig c;
    for (auto const &b : bytes)
        c[b.first] = b.second;
    return c;
}

GFXFPUConfig GLDrawFragment(std::initializer_list<std::pair<uint32_t, uint8_t>> bytes)
{
    GFXFPUConfig c;
    c[6] = 1;
    for (auto const &b : bytes)
        c[b.first] = b.second;
    return c;
}

// Vertex lighting and per-pixel lighting of the same scene (an emissive
// material, one directional light straight on) give the same colour: each
// program pair does what its identifiers say, read back from the screen.
TEST_F(GLDrawFixture, VertexAndPerPixelDirectionalLightingDrawTheSameColour)
{
    SetEmissionAndLight0({0.1f, 0.1f, 0.1f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.2f, 0.1f, 0.05f, 1.0f});
    // (emission + diffuse) x 2 for the lit pairs; emission x 2 for the first.
    GLDrawCase const cases[] = {
        {"vertex colour", GLDrawVertex({}), GLDrawFragment({}), {51, 51, 51}},
        {"lit per vertex", GLDrawVertex({{1, 1}}), GLDrawFragment({}), {153, 102, 76}},
        {"lit per pixel", GLDrawVertex({{8, 1}}), GLDrawFragment({{0, 1}}), {153, 102, 76}},
    };
    for (GLDrawCase const &c : cases) {
        uint8_t pixel[4] = {};
        DrawCentre(
            GFXGenericProgramID::PackVertex(c.oVertex), GFXGenericProgramID::PackFragment(c.oFragment),
            {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {5, {0.0f, 0.0f, 1.0f, 0.0f}}, {7, {0.2f, 0.1f, 0.05f, 0.0f}}},
            pixel);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], c.aExpected[k], 2) << c.sName << ", channel " << k;
    }
}

// A point light one unit in front of the quad's centre, attenuation factor
// 0.5. Per pixel the centre is at distance 1: form A gives (1 - 0.5)^2,
// form B 1 - 0.5^2. Per vertex the corners are at distance sqrt(3) with
// N.L = 1/sqrt(3), and the centre takes their common value.
TEST_F(GLDrawFixture, PointLightAttenuationFormsDrawWhatTheyDescribe)
{
    SetEmissionAndLight0({0.1f, 0.1f, 0.1f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.4f, 0.2f, 0.1f, 0.5f});
    GLDrawCase const cases[] = {
        {"per pixel, form A",
         GLDrawVertex({{8, 1}, {15, 1}}),
         GLDrawFragment({{1, 1}, {3, 1}}),
         {102, 76, 64}},
        {"per pixel, form B", GLDrawVertex({{8, 1}, {15, 1}}), GLDrawFragment({{1, 1}}), {204, 127, 89}},
        {"per vertex, form A", GLDrawVertex({{2, 1}, {4, 1}}), GLDrawFragment({}), {53, 52, 52}},
        {"per vertex, form B", GLDrawVertex({{2, 1}}), GLDrawFragment({}), {80, 66, 58}},
        {"per pixel, attenuation only, form B",
         GLDrawVertex({{8, 1}, {15, 1}}),
         GLDrawFragment({{2, 1}}),
         {204, 127, 89}},
        {"per pixel, attenuation only, form A",
         GLDrawVertex({{8, 1}, {15, 1}}),
         GLDrawFragment({{2, 1}, {4, 1}}),
         {102, 76, 64}},
        // Without a normal the corners take the attenuation alone: form A
        // (1 - 0.866)^2 = 0.018, form B 1 - 0.75 = 0.25.
        {"per vertex, attenuation only, form A",
         GLDrawVertex({{3, 1}, {5, 1}}),
         GLDrawFragment({}),
         {55, 53, 52}},
        {"per vertex, attenuation only, form B", GLDrawVertex({{3, 1}}), GLDrawFragment({}), {102, 76, 64}},
    };
    for (GLDrawCase const &c : cases) {
        uint8_t pixel[4] = {};
        DrawCentre(
            GFXGenericProgramID::PackVertex(c.oVertex), GFXGenericProgramID::PackFragment(c.oFragment),
            {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {5, {0.0f, 0.0f, 1.0f, 0.5f}}, {6, {0.4f, 0.2f, 0.1f, 0.0f}}},
            pixel);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], c.aExpected[k], 2) << c.sName << ", channel " << k;
    }
}
// Specular from a point light at (1, 0, 1) on a quad half a unit in front of
// the eye, read at the centre pixel (eye position (1/64, 1/64, -0.5)), worked
// independently: N.L = 0.8360, the half vector between the light direction
// and the direction to the eye gives N.H = 0.9622, and 0.9622^16 = 0.5404.
// Colour = 2 x (emission 0.1 + 0.1 x N.L + N.H^16 x specular colour). Stepped
// lighting turns each term at 0.01 or more into 1.
TEST_F(GLDrawFixture, PerPixelSpecularUsesTheHalfVectorAndStepsBothTerms)
{
    SetEmissionAndLight0({0.1f, 0.1f, 0.1f, 1.0f}, {1.0f, 0.0f, 1.0f, 1.0f}, {0.1f, 0.1f, 0.1f, 0.0f});
    GLDrawCase const cases[] = {
        {"specular", GLDrawVertex({{8, 1}, {15, 1}}), GLDrawFragment({{1, 1}, {15, 1}}), {121, 135, 149}},
        {"stepped specular",
         GLDrawVertex({{8, 1}, {15, 1}}),
         GLDrawFragment({{1, 1}, {14, 1}, {15, 1}}),
         {153, 178, 204}},
    };
    for (GLDrawCase const &c : cases) {
        uint8_t pixel[4] = {};
        DrawCentre(GFXGenericProgramID::PackVertex(c.oVertex), GFXGenericProgramID::PackFragment(c.oFragment),
                   {{0, {0.0f, 0.0f, 0.0f, 1.0f}},
                    {3, {0.1f, 0.15f, 0.2f, 16.0f}},
                    {5, {1.0f, 0.0f, 1.0f, 0.0f}},
                    {6, {0.1f, 0.1f, 0.1f, 0.0f}}},
                   pixel, -0.5f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], c.aExpected[k], 2) << c.sName << ", channel " << k;
    }
}

// The effect factor (local 1, x = 0.5) weighs the effect map. Additive map
// weighted by the base alpha: base (51, 26, 0, 204) + 0.8 x 0.5 x effect
// (64, 128, 191), doubled: (153, 154, 153). Alpha map: base alpha 0.8 times
// the effect alpha 0.2 moved half way to 1, 0.48, blended over black onto
// the doubled base (200, 100, 255 after clamping): (96, 48, 122).
TEST_F(GLDrawFixture, TheEffectFactorWeighsAdditiveAndAlphaMaps)
{
    struct Case
    {
        char const *sName;
        uint8_t iMode;
        bool bBaseAlphaWeights, bBlend;
        uint8_t aBase[4], aEffect[4];
        uint8_t aExpected[3];
    };
    Case const cases[] = {
        {"additive, base alpha weights", 6, true, false, {51, 26, 0, 204}, {64, 128, 191, 255}, {153, 154, 153}},
        {"alpha map", 8, false, true, {100, 50, 200, 204}, {0, 0, 0, 51}, {96, 48, 122}},
    };
    for (Case const &c : cases) {
        uint32_t const base = BindTexel(0, c.aBase[0], c.aBase[1], c.aBase[2], c.aBase[3]);
        uint32_t const effect = BindTexel(1, c.aEffect[0], c.aEffect[1], c.aEffect[2], c.aEffect[3]);
        if (c.bBlend) {
            oCalls.Enable(kGLTestBlend);
            oCalls.BlendFunc(kGLTestSrcAlpha, kGLTestZero);
        }
        uint8_t pixel[4] = {};
        DrawCentre(GFXGenericProgramID::PackVertex(GLDrawVertex({})),
                   GFXGenericProgramID::PackFragment(
                       GLDrawFragment({{5, c.iMode}, {6, 0}, {18, c.bBaseAlphaWeights ? 1 : 0}, {23, 1}})),
                   {{0, {0.0f, 0.0f, 0.0f, 1.0f}}, {1, {0.5f, 0.0f, 0.0f, 0.0f}}}, pixel);
        oCalls.Disable(kGLTestBlend);
        oCalls.DeleteTextures(1, &base);
        oCalls.DeleteTextures(1, &effect);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pixel[k], c.aExpected[k], 2) << c.sName << ", channel " << k;
    }
}
} // namespace
} // namespace Tovarin::EngineCore::DeviceTest
