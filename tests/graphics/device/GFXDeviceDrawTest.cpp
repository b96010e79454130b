#include "DrawTestSupport.h"

#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DrawTest;
using TestSupport::LogLine;

// Lights are taken kind by kind (directional, point, attenuation-only) into
// passes bounded by each kind's limit and by the total of the path; lights
// forced per vertex follow in passes of their own; the first pass is the
// only one that is not additive.
TEST_F(DrawFixture, LightsAreSplitIntoPassesByKindAndTotalLimits)
{
    struct Case
    {
        char const *sName;
        bool bPerPixel;
        std::string sLights;
        uint8_t iVertexTotal; // 0: the default
        std::vector<std::string> aPasses;
    } const cases[] = {
        {"seven point lights per pixel: one pass", true, "PPPPPPP", 0, {"abcdefg"}},
        {"seven point lights per vertex: three, three and one", false, "PPPPPPP", 0, {"abc", "def", "g"}},
        {"two directional and five point lights per vertex", false, "DDPPPPP", 0, {"abcde", "fg"}},
        {"six directional lights at most per pixel pass", true, "DDDDDDDD", 0, {"abcdef", "gh"}},
        {"three attenuation-only lights per vertex pass", false, "AAAA", 0, {"abc", "d"}},
        {"a pass is added when the total and a kind's limit hold lights back",
         false,
         "DDPPPPPAAAAA",
         0,
         {"abcdeh", "fgijk", "l"}},
        {"the per-pixel total caps both kinds", true, "DDDDDDPPPPPPPPPP", 0, {"abcdefghijkl", "mnop"}},
        {"a lowered vertex total caps the kinds", false, "DPA", 2, {"ab", "c"}},
        {"a strongly attenuated light queued last leads the first pass", false, "PPPPS", 0, {"eab", "cd"}},
        {"strong attenuation-only lights lead their list too", false, "AAT", 0, {"cab"}},
        {"forced per-vertex lights add per-vertex passes after the per-pixel ones",
         true,
         "PPVVVV",
         0,
         {"ab", "cde", "f"}},
        {"forced lights alone follow an unlit first pass", false, "VV", 0, {"", "ab"}},
        {"no lights: one unlit pass", false, "", 0, {""}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->RemoveAllLights();
        aLights.clear();
        PerPixel(c.bPerPixel);
        device->SetMaxVertexLightPerPass(c.iVertexTotal != 0 ? c.iVertexTotal : 6);
        Queue(c.sLights);
        EXPECT_TRUE(Draw());
        EXPECT_EQ(PassLights(), c.aPasses);
        for (size_t i = 0; i < aPasses.size(); ++i)
            EXPECT_EQ(aPasses[i].bAdditive, i > 0) << "pass " << i;
        EXPECT_FALSE(device->IsAdditivePass()) << "the flag is cleared after the passes";
    }
    device->SetMaxVertexLightPerPass(6);
}

// Black lights are never queued; each list keeps its order; emptying the
// lists keeps nothing for the next draw.
TEST_F(DrawFixture, LightsAreFiledByKindAndSet)
{
    Queue("DPASV");
    GFXLight black;
    black.oColor = GFXColor().SetR8G8B8A8(0x000000FFu);
    device->AddLight(&black);
    using D = GFXDevice;
    struct Case
    {
        uint32_t iSet, iKind;
        std::string sLights;
    } const cases[] = {
        {D::kLightSetPixel, D::kLightKindDirectional, "a"},
        {D::kLightSetPixel, D::kLightKindPoint, "db"},
        {D::kLightSetPixel, D::kLightKindAttenuation, "c"},
        {D::kLightSetVertex, D::kLightKindPoint, "e"},
        {D::kLightSetVertex, D::kLightKindDirectional, ""},
        {D::kLightSetVertex, D::kLightKindAttenuation, ""},
    };
    for (Case const &c : cases) {
        std::string names;
        Array<GFXLight *> const &list = device->GetQueuedLights(c.iSet, c.iKind);
        for (uint32_t i = 0; i < list.GetCount(); ++i)
            names += Name(list[i]);
        EXPECT_EQ(names, c.sLights) << "set " << c.iSet << ", kind " << c.iKind;
    }
    device->RemoveAllLights();
    for (uint32_t set = 0; set < D::kLightSetCount; ++set)
        for (uint32_t kind = 0; kind < D::kLightKindCount; ++kind)
            EXPECT_EQ(device->GetQueuedLights(set, kind).GetCount(), 0u);
    EXPECT_TRUE(Draw());
    EXPECT_EQ(PassLights(), std::vector<std::string>{""});
}

// A material whose diffuse and specular are black after the overrides is
// drawn once, unlit, whatever lights are queued; so is a vertex-coloured
// material's first pass without vertex programs, before its lights.
TEST_F(DrawFixture, BlackMaterialsAndVertexColoursChangeThePasses)
{
    Queue("PPPP");
    device->SetMaterialOverriddenDiffuse(GFXColor().SetR8G8B8A8(0x000000FFu));
    EXPECT_TRUE(Draw());
    ASSERT_EQ(PassLights(), std::vector<std::string>{""});
    EXPECT_EQ(aPasses[0].Word(Ctx::kStateLighting), 0u);

    aPasses.clear();
    device->SetMaterialOverriddenDiffuse(GFXColor());
    VB *colors = nullptr;
    ASSERT_TRUE(VB::Create(VB::kFormatC, VB::kUsageStatic, 0, 3, &colors));
    device->SetColorSource(colors);
    material->SetPreLightingReceiver(true);
    EXPECT_TRUE(Draw());
    EXPECT_EQ(PassLights(), (std::vector<std::string>{"", "abc", "d"}));
    EXPECT_FALSE(aPasses[0].bAdditive);
    EXPECT_TRUE(aPasses[1].bAdditive);
    device->SetColorSource(nullptr);
    colors->Release();
}

// Nothing is submitted without a vertex source, without a material or when
// the opacity of the draw is not above zero; the draw still succeeds.
TEST_F(DrawFixture, NothingIsDrawnWithoutSourceMaterialOrOpacity)
{
    struct Case
    {
        char const *sName;
        bool bSource, bMaterial;
        uint8_t iOpacityByte;
        float fOverrideValue, fOverrideWeight;
        float fDrawOpacity;
    } const cases[] = {
        {"no vertex source", false, true, 255, 0.0f, 0.0f, 1.0f},
        {"no material", true, false, 255, 0.0f, 0.0f, 1.0f},
        {"draw opacity 0", true, true, 255, 0.0f, 0.0f, 0.0f},
        {"material opacity 0", true, true, 0, 0.0f, 0.0f, 1.0f},
        {"opacity overridden to 0", true, true, 255, 0.0f, 1.0f, 1.0f},
        {"half the override of an opaque material is drawn", true, true, 255, 0.0f, 0.5f, 1.0f},
    };
    Queue("P");
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->SetVertexSource(c.bSource ? source : nullptr);
        device->SetMaterial(c.bMaterial ? material : nullptr);
        material->SetOpacity(c.iOpacityByte / 255.0f);
        device->SetMaterialOverriddenOpacity(c.fOverrideValue, c.fOverrideWeight);
        EXPECT_TRUE(Draw(c.fDrawOpacity));
        bool const drawn = c.bSource && c.bMaterial && c.fOverrideWeight < 1.0f && c.iOpacityByte != 0 &&
                           c.fDrawOpacity > 0.0f;
        EXPECT_EQ(aPasses.size(), drawn ? 1u : 0u);
    }
}

// The passes after the first add light only: no depth writes, depth bias
// one further, black fog, source alpha over one, black emissive; the
// overrides and the scissor come back after the draw.
TEST_F(DrawFixture, AdditivePassesAddOnlyLight)
{
    material->SetEmissive(GFXColor().SetR8G8B8A8(0x204060FFu));
    device->EnableFog(true);
    device->SetFogDensity(0.5f, 0.0f, 1.0f);
    device->SetFogColor(GFXColor().SetR8G8B8A8(0x8090A0FFu));
    context->SetScissor(1, 2, 3, 4);
    Queue("PPPP");
    EXPECT_TRUE(Draw(1.0f, 2.0f));
    ASSERT_EQ(aPasses.size(), 2u);
    DrawPass const &first = aPasses[0], &second = aPasses[1];
    EXPECT_EQ(first.Word(Ctx::kStateDepthWrite), 1u);
    EXPECT_EQ(first.Word(Ctx::kStateBlending), 0u);
    EXPECT_EQ(first.Word(Ctx::kStateFogColor), 0x8090A0FFu);
    EXPECT_EQ(first.Float(Ctx::kStateDepthBiasValue), -2.0f);
    EXPECT_EQ(first.Word(Ctx::kStateMaterialEmissive), 0x204060FFu);
    EXPECT_EQ(second.Word(Ctx::kStateDepthWrite), 0u);
    EXPECT_EQ(second.Word(Ctx::kStateDepthTest), 1u);
    EXPECT_EQ(second.Word(Ctx::kStateBlending), 1u);
    EXPECT_EQ(second.Word(Ctx::kStateBlendSourceColor), Ctx::kBlendSourceAlpha);
    EXPECT_EQ(second.Word(Ctx::kStateBlendDestinationColor), Ctx::kBlendOne);
    EXPECT_EQ(second.Word(Ctx::kStateFog), 1u);
    EXPECT_EQ(second.Word(Ctx::kStateFogColor), 0x000000FFu);
    EXPECT_EQ(second.Float(Ctx::kStateDepthBiasValue), -3.0f);
    EXPECT_EQ(second.Word(Ctx::kStateMaterialEmissive), 0x000000FFu);
    EXPECT_EQ(second.Word(Ctx::kStateLighting), 1u);
    EXPECT_EQ(second.iPntLights, 1u);
    // The viewport set-up at the start of the draw put the scissor on the
    // whole 64 x 64 viewport; the additive passes give it back.
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateScissorX), 0u);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateScissorHeight), 64u);

    // The emissive override set before the draw is the one in force after.
    aPasses.clear();
    device->RemoveAllLights();
    EXPECT_TRUE(Draw());
    ASSERT_EQ(aPasses.size(), 1u);
    EXPECT_EQ(aPasses[0].Word(Ctx::kStateMaterialEmissive), 0x204060FFu);
}

// Additive per-pixel passes of point lights draw only inside the lights'
// screen rectangle; a light that reaches behind the eye opens the whole
// viewport; rows counted from the top flip the rectangle.
TEST_F(DrawFixture, AdditivePixelPassesAreScissoredToTheirLights)
{
    struct Case
    {
        char const *sName;
        Vector3 vPosition;
        float fInverseRange;
        bool bRowsFromTop;
        uint32_t aScissor[4];
    } const cases[] = {
        {"a light in the upper right quarter", Vector3(0.5f, 0.5f, 0.0f), 4.0f, false, {40, 40, 16, 16}},
        {"rows from the top", Vector3(0.5f, 0.5f, 0.0f), 4.0f, true, {40, 8, 16, 16}},
        {"clamped at the viewport's edge", Vector3(-1.0f, 0.0f, 0.0f), 2.0f, false, {0, 16, 16, 32}},
        {"reaching behind the eye", Vector3(0.5f, 0.5f, 0.9f), 4.0f, false, {0, 0, 64, 64}},
    };
    PerPixel(true);
    // The viewport set-up of each draw puts the scissor on the viewport.
    uint32_t const before = 64;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        device->RemoveAllLights();
        aLights.clear();
        device->GetCaps().windowRowsFromTop = c.bRowsFromTop ? 1 : 0;
        Queue("PPPPPPPPPPPPP");
        aLights.back().vPosition = c.vPosition;
        aLights.back().fInverseRange = c.fInverseRange;
        EXPECT_TRUE(Draw());
        ASSERT_EQ(aPasses.size(), 2u);
        ASSERT_EQ(aPasses[1].sLights, "m");
        uint32_t const scissor[4] = {
            aPasses[1].Word(Ctx::kStateScissorX), aPasses[1].Word(Ctx::kStateScissorY),
            aPasses[1].Word(Ctx::kStateScissorWidth), aPasses[1].Word(Ctx::kStateScissorHeight)};
        EXPECT_EQ(std::vector<uint32_t>(scissor, scissor + 4),
                  std::vector<uint32_t>(c.aScissor, c.aScissor + 4));
        EXPECT_EQ(aPasses[0].Word(Ctx::kStateScissorWidth), before) << "the first pass keeps the scissor";
        EXPECT_EQ(context->GetRequestedState(Ctx::kStateScissorWidth), before) << "the scissor comes back";
    }
    device->GetCaps().windowRowsFromTop = 0;
}

namespace {

// Program creation that fails while the pass being set up holds more than
// a number of lights (optionally only in additive passes); programs that
// can be made are compiled by a stand-in compiler.
struct DrawFailHook
{
    static inline GFXDevice *pDevice = nullptr;
    static inline uint32_t iFailAbove = 0;
    static inline bool bOnlyAdditive = false;
    static bool Fails()
    {
        return pDevice->GetPassLightCount() > iFailAbove && (!bOnlyAdditive || pDevice->IsAdditivePass());
    }
    static GFXDevice::ProgramBackEnd const &Table()
    {
        static GFXDevice::ProgramBackEnd const table = [] {
            GFXDevice::ProgramBackEnd t = GFXDevice::GetProgramBackEnd_GL();
            t.CreateGenericVertexProgram = [](GFXDevice &d, uint64_t id, Buffer const *code) {
                return !Fails() && d.CreateGenericVertexProgram_GL(id, code);
            };
            t.CompileVertexProgram = [](GFXDevice &, GFXDevice::VertexProgram &p, char const *,
                                        Buffer const *) {
                p.iHandle = 7;
                return true;
            };
            t.CompileFragmentProgram = [](GFXDevice &, GFXDevice::FragmentProgram &p, char const *,
                                          Buffer const *) {
                p.iHandle = 8;
                return true;
            };
            t.DestroyProgram = [](GFXDevice &, GFXHandle) { return true; };
            return t;
        }();
        return table;
    }
};

} // namespace

// A pass whose programs cannot be made lowers the path's total by one with
// a warning and the draw goes on with fewer lights per pass; the lowered
// total stays for later draws; lights already on screen are not drawn
// again; at a total of 1 the draw gives up.
TEST_F(DrawFixture, AFailedPassLowersTheLimitForGood)
{
    struct Case
    {
        char const *sName;
        bool bPerPixel;
        std::string sLights;
        uint32_t iFailAbove;
        bool bOnlyAdditive;
        std::vector<std::string> aWarnings;
        std::vector<std::string> aPasses;
        uint32_t iLimitAfter;
        std::vector<std::string> aNextPasses;
    } const cases[] = {
        {"twelve pixel lights where eleven work",
         true,
         "PPPPPPPPPPPP",
         11,
         false,
         {"Falling back to max 11 pixel light(s) per pass"},
         {"abcdefghijk", "l"},
         11,
         {"abcdefghijk", "l"}},
        {"six vertex lights where four work",
         false,
         "DDDPPP",
         4,
         false,
         {"Falling back to max 5 vertex light(s) per pass", "Falling back to max 4 vertex light(s) per pass"},
         {"abcd", "ef"},
         4,
         {"abcd", "ef"}},
        {"a failing additive pass does not draw the first pass again",
         true,
         "PPPPPPPPPPPPPPPPPPPP",
         3,
         true,
         {"Falling back to max 11 pixel light(s) per pass", "Falling back to max 10 pixel light(s) per pass",
          "Falling back to max 9 pixel light(s) per pass", "Falling back to max 8 pixel light(s) per pass",
          "Falling back to max 7 pixel light(s) per pass", "Falling back to max 6 pixel light(s) per pass",
          "Falling back to max 5 pixel light(s) per pass", "Falling back to max 4 pixel light(s) per pass",
          "Falling back to max 3 pixel light(s) per pass"},
         {"abcdefghijkl", "mno", "pqr", "st"},
         3,
         {"abc", "def", "ghi", "jkl", "mno", "pqr", "st"}},
        {"no program at all: the lit draw gives up at one light",
         false,
         "PP",
         0,
         false,
         {"Falling back to max 5 vertex light(s) per pass", "Falling back to max 4 vertex light(s) per pass",
          "Falling back to max 3 vertex light(s) per pass", "Falling back to max 2 vertex light(s) per pass",
          "Falling back to max 1 vertex light(s) per pass"},
         {""}, // the forced-per-vertex set then draws its unlit pass
         1,
         {""}},
    };
    DrawFailHook::pDevice = device;
    device->GetCaps().vertexPrograms = 1;
    GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, &DrawFailHook::Table());
    device->UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
    bForgetPrograms = true;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        Lines().clear();
        aPasses.clear();
        device->RemoveAllLights();
        aLights.clear();
        device->SetMaxVertexLightPerPass(6);
        device->SetMaxPixelLightPerPass(12);
        PerPixel(c.bPerPixel);
        device->SetUseVertexPrograms(true);
        DrawFailHook::iFailAbove = c.iFailAbove;
        DrawFailHook::bOnlyAdditive = c.bOnlyAdditive;
        Queue(c.sLights);
        EXPECT_TRUE(Draw());
        std::vector<std::string> warnings;
        for (LogLine const &line : Lines())
            if (line.level == 'W' && line.text.find("Falling back") != std::string::npos)
                warnings.push_back(line.text);
        EXPECT_EQ(warnings, c.aWarnings);
        EXPECT_EQ(PassLights(), c.aPasses);
        EXPECT_EQ(c.bPerPixel ? device->GetMaxPixelLightPerPass() : device->GetMaxVertexLightPerPass(),
                  c.iLimitAfter);
        // The next draw plans with the lowered total at once.
        Lines().clear();
        aPasses.clear();
        EXPECT_TRUE(Draw());
        EXPECT_EQ(PassLights(), c.aNextPasses);
        for (LogLine const &line : Lines())
            EXPECT_EQ(line.text.find("Falling back"), std::string::npos) << line.text;
    }
}

// Projectors are blended after the lights, one pass each in queue order,
// with the projector material, their blend kind's factors, effect type and
// fog colour, no depth writes, alpha test on and projected coordinates;
// the material in force comes back. Wireframe draws and a device without
// projectors draw none.
TEST_F(DrawFixture, ProjectorsAddOnePassEachByBlendKind)
{
    struct Case
    {
        uint8_t iBlendKind;
        uint32_t iSource, iDestination;
        uint8_t iEffectType;
        uint32_t iFogColor;
    } const cases[] = {
        {0, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha, 8, 0x8090A0FFu},
        {1, Ctx::kBlendZero, Ctx::kBlendSourceColor, 9, 0xFFFFFFFFu},
        {2, Ctx::kBlendSourceAlpha, Ctx::kBlendOne, 2, 0x000000FFu},
        {3, Ctx::kBlendDestinationColor, Ctx::kBlendSourceColor, 9, 0x7F7F7FFFu},
    };
    device->GetCaps().projectors = 1;
    device->EnableProjectors(true);
    device->SetFogColor(GFXColor().SetR8G8B8A8(0x8090A0FFu));
    Matrix44 view, projection;
    view.SetIdentity();
    projection.SetIdentity();
    Box const box(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    for (Case const &c : cases)
        device->AddProjector(box, &view, &projection, 1.0f, 10.0f, GFXMaterial::kMapTypeTexture, nullptr,
                             GFXColor().SetR8G8B8A8(0x11223380u), c.iBlendKind);
    Queue("P");
    EXPECT_TRUE(Draw(1.0f, 1.0f));
    ASSERT_EQ(aPasses.size(), 5u);
    EXPECT_EQ(aPasses[0].pMaterial, material);
    for (size_t i = 0; i < 4; ++i) {
        Case const &c = cases[i];
        DrawPass const &p = aPasses[i + 1];
        SCOPED_TRACE(int(c.iBlendKind));
        EXPECT_EQ(p.pMaterial, device->GetProjectorMaterial());
        EXPECT_EQ(p.sLights, "");
        EXPECT_TRUE(p.bAdditive);
        EXPECT_EQ(p.Word(Ctx::kStateBlending), 1u);
        EXPECT_EQ(p.Word(Ctx::kStateBlendSourceColor), c.iSource);
        EXPECT_EQ(p.Word(Ctx::kStateBlendDestinationColor), c.iDestination);
        EXPECT_EQ(p.iEffectType, c.iEffectType);
        EXPECT_EQ(p.Word(Ctx::kStateFogColor), c.iFogColor);
        EXPECT_EQ(p.Word(Ctx::kStateDepthWrite), 0u);
        EXPECT_EQ(p.Word(Ctx::kStateAlphaTest), 1u);
        EXPECT_EQ(p.Float(Ctx::kStateDepthBiasValue), -2.0f);
        EXPECT_EQ(p.iTexGen0, Ctx::kTexGenEyeLinear);
        EXPECT_EQ(p.iTexGen1, Ctx::kTexGenObjectLinear);
        EXPECT_EQ(p.aWrap0[0], Ctx::kAddressClampToBorder);
        // The projector's box covers the middle half of the viewport.
        EXPECT_EQ(p.Word(Ctx::kStateScissorX), 16u);
        EXPECT_EQ(p.Word(Ctx::kStateScissorWidth), 32u);
    }
    EXPECT_EQ(device->GetMaterial(), material);
    EXPECT_FALSE(device->IsAdditivePass());

    aPasses.clear();
    EXPECT_TRUE(Draw(1.0f, 0.0f, true));
    EXPECT_EQ(aPasses.size(), 1u) << "a wireframe draw has no projector passes";
    aPasses.clear();
    device->EnableProjectors(false);
    EXPECT_TRUE(Draw());
    EXPECT_EQ(aPasses.size(), 1u);
    aPasses.clear();
    device->EnableProjectors(true);
    device->RemoveAllProjectors();
    EXPECT_TRUE(Draw());
    EXPECT_EQ(aPasses.size(), 1u);
}

// A projector's coordinates: the projected map's s and t run from 0 to 1
// across the projector's view, 0.5 on its axis; the attenuation's t is
// (d - near + w) / c for a point d in front of the projector, so that the
// first and last of the 32 rows lie outside [near, far].
TEST_F(DrawFixture, ProjectorCoordinatesFollowItsViewAndRange)
{
    device->GetCaps().projectors = 1;
    device->EnableProjectors(true);
    Matrix44 view, projection;
    view.CreateTranslation(0.0f, 0.0f, -2.0f); // the projector stands at z = 2, looking down -z
    projection.CreatePersp(0.5f, 0.5f, 1.0f, 10.0f, false);
    float const nearClip = 1.0f, farClip = 9.0f;
    device->AddProjector(Box(Vector3(-5, -5, -5), Vector3(5, 5, 5)), &view, &projection, nearClip, farClip,
                         GFXMaterial::kMapTypeTexture, nullptr, GFXColor().SetR8G8B8A8(0xFFFFFFFFu), 0);
    EXPECT_TRUE(Draw());
    ASSERT_EQ(aPasses.size(), 2u);
    // Planes are stored one per column: the coordinate is the column's dot
    // product with the point.
    auto coordinate = [](Matrix44 const &planes, int which, Vector3 const &p) {
        float const *c = planes.m + 4 * which;
        return c[0] * p.x + c[1] * p.y + c[2] * p.z + c[3];
    };
    Matrix44 const &map = aPasses[1].aTexGenPlanes[0];
    for (float distance : {2.0f, 5.0f}) {
        Vector3 const onAxis(0.0f, 0.0f, 2.0f - distance);
        float const q = coordinate(map, 3, onAxis);
        ASSERT_NE(q, 0.0f);
        EXPECT_NEAR(coordinate(map, 0, onAxis) / q, 0.5f, 1e-5f) << distance;
        EXPECT_NEAR(coordinate(map, 1, onAxis) / q, 0.5f, 1e-5f) << distance;
    }
    Matrix44 const &range = aPasses[1].aTexGenPlanes[1];
    float const w = (farClip - nearClip) / 32.0f, c = farClip - nearClip + 2.0f * w;
    for (float distance : {nearClip, 5.0f, farClip}) {
        Vector3 const point(0.25f, -0.5f, 2.0f - distance);
        EXPECT_NEAR(coordinate(range, 1, point), (distance - nearClip + w) / c, 1e-5f) << distance;
    }
}

// Each draw adds its queued lights to the frame's count and raises the
// frame's largest number of lights of one draw.
TEST_F(DrawFixture, FrameStatisticsCountLights)
{
    GFXDevice::FrameStatistics &stats = device->GetFrameStatistics();
    stats = GFXDevice::FrameStatistics();
    Queue("PPP");
    EXPECT_TRUE(Draw());
    device->RemoveAllLights();
    aLights.clear();
    Queue("DV");
    EXPECT_TRUE(Draw());
    EXPECT_EQ(stats.iLights, 5u);
    EXPECT_EQ(stats.iMaxSimultaneousLights, 3u);
}

// Instanced occlusion queries draw the sources once, with every instance
// handed to the submission and an identity model matrix; the instancing is
// gone afterwards. No instances: nothing drawn and the context untouched.
TEST_F(DrawFixture, InstancedOcclusionQueriesDrawOnceWithEveryInstance)
{
    Matrix44 models[3];
    for (int i = 0; i < 3; ++i) {
        models[i].SetIdentity();
        models[i].SetTranslation(Vector3(float(i), 0.0f, 0.0f));
    }
    GFXHandle const queries[3] = {11, 12, 13};
    Matrix44 moved;
    moved.SetIdentity();
    moved.SetTranslation(Vector3(5.0f, 0.0f, 0.0f));
    device->SetModelMatrix(moved, nullptr);

    EXPECT_FALSE(device->SubmitInstancedOcclusionQueries(0, models, queries));
    EXPECT_TRUE(aPasses.empty());
    EXPECT_EQ(context->GetInstanceCount(), 0u);
    Matrix44 model;
    device->GetModelMatrix(model);
    EXPECT_EQ(model.m[12], 5.0f) << "the model matrix is left as it was";

    EXPECT_TRUE(device->SubmitInstancedOcclusionQueries(3, models, queries));
    ASSERT_EQ(aPasses.size(), 1u);
    EXPECT_EQ(aPasses[0].iInstances, 3u);
    EXPECT_EQ(aPasses[0].oModel.m[12], 0.0f);
    EXPECT_EQ(context->GetInstanceCount(), 0u);
    EXPECT_EQ(context->GetInstanceModels(), nullptr);
    EXPECT_EQ(context->GetInstanceQueries(), nullptr);
}

// The totals given by the game's options stay within what the passes can
// use: at least one light, at most 6 per vertex and 12 per pixel.
TEST_F(DrawFixture, LightTotalsAreClamped)
{
    struct Case
    {
        uint8_t iValue;
        uint32_t iVertex, iPixel;
    } const cases[] = {{0, 1, 1}, {1, 1, 1}, {5, 5, 5}, {7, 6, 7}, {13, 6, 12}, {255, 6, 12}};
    for (Case const &c : cases) {
        device->SetMaxVertexLightPerPass(c.iValue);
        device->SetMaxPixelLightPerPass(c.iValue);
        EXPECT_EQ(device->GetMaxVertexLightPerPass(), c.iVertex) << int(c.iValue);
        EXPECT_EQ(device->GetMaxPixelLightPerPass(), c.iPixel) << int(c.iValue);
    }
}
