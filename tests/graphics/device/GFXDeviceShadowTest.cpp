/*
 * Draws shadow receivers on a device whose draws are recorded, then compares each recorded pass
 * with tables of expected programs, registers, blend states and stage settings. The fixture swaps
 * in a program back end that logs the special programs asked for and can refuse chosen ones, fills
 * the shadow map slots, and brackets a draw between the begin and end calls of the pass. A
 * finished draw is read from aPasses, while state that must hold during or after a pass is read
 * from the context. The log and the refusals are static, so they outlive a test and have to be
 * cleared before a new expectation is set up.
 */
#include "DrawTestSupport.h"

#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DrawTest;

namespace {

// Special fragment programs are created from their ARB text by a compiler
// that accepts every text but the refused numbers; the numbers asked for
// are recorded in order.
struct ShadowProgramHook
{
    // Static because the back-end entries below are lambdas without captures and have no other way
    // to reach test state. SetUp empties the log and the refusals before each test.
    static inline std::vector<uint64_t> aAsked;
    // A number in this set makes creation fail, which lets a case force the device onto its next
    // choice of program.
    static inline std::set<uint64_t> aRefused;
    // Starts above 0 because the tests read handle 0 as no program bound. It is not reset between
    // tests, so handles are compared through a look-up and not against fixed numbers.
    static inline GFXHandle iNext = 0x100;

    // The table is built once, on the first call, and lives until the program ends, so the pointer
    // given to SetProgramBackEnd stays valid after the test that installed it. It starts as a copy
    // of the OpenGL table, and entries not replaced here keep their OpenGL behaviour.
    static GFXDevice::ProgramBackEnd const &Table()
    {
        static GFXDevice::ProgramBackEnd const table = [] {
            GFXDevice::ProgramBackEnd t = GFXDevice::GetProgramBackEnd_GL();
            // The number is logged before the refusal is checked, so refused programs appear in
            // aAsked too. An accepted number still goes through the OpenGL creation and can fail
            // there: with low program limits and nothing refused, the first test sees 23 and 22
            // asked for, yet 21 bound.
            t.CreateSpecialFragmentProgram = [](GFXDevice &d, uint64_t id, Buffer const *code) {
                aAsked.push_back(id);
                return aRefused.count(id) == 0 && d.CreateSpecialFragmentProgram_GL(id, code);
            };
            // Both compile entries hand out the next handle without looking at the text, so the
            // tests need no real compiler.
            t.CompileVertexProgram = [](GFXDevice &, GFXDevice::VertexProgram &p, char const *,
                                        Buffer const *) {
                p.iHandle = iNext++;
                return true;
            };
            t.CompileFragmentProgram = [](GFXDevice &, GFXDevice::FragmentProgram &p, char const *,
                                          Buffer const *) {
                p.iHandle = iNext++;
                return true;
            };
            // The handles are plain counter values with nothing behind them, so destroying one
            // just reports success.
            t.DestroyProgram = [](GFXDevice &, GFXHandle) { return true; };
            return t;
        }();
        return table;
    }
};

using ShadowRegister = std::array<float, 4>;

// The device on the recording back end with programs of both kinds, fog as
// the shadow manager sets it for its receivers, and the shadow state below.
class ShadowPassFixture : public DrawFixture
{
protected:
    // Side of the square maps in texels. It is a float because the expected registers divide by
    // it, and it is cast back to an integer when a texture is created.
    static constexpr float kWidth = 256.0f;
    static constexpr float kPCFScale = 0.5f;
    // Filter scale times the size of one texel: 0.5 / 256 = 0.001953125. It is the first value of
    // the filter register, and under Direct3D also the factor on each offset.
    static constexpr float kS = kPCFScale / kWidth;
    // Passed to each DrawShadow call here and expected back as the last value of the fade
    // register.
    static constexpr float kBias = 0.002f;

    // The base set-up has to come first, since the lines after it work on the device. The values
    // chosen here are the inputs from which the expected registers in the tests are worked out, so
    // changing one means changing those tables.
    void SetUp() override
    {
        DrawFixture::SetUp();
        ShadowProgramHook::aAsked.clear();
        ShadowProgramHook::aRefused.clear();
        GFXDevice::SetProgramBackEnd(GFXDevice::kDriverOpenGL, &ShadowProgramHook::Table());
        device->UseProgramsOfDriver(GFXDevice::kDriverOpenGL);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.vertexPrograms = 1;
        caps.maxTextureUnits = 4;
        caps.maxVertexProgramLocalParameters = 256;
        device->SetUseVertexPrograms(true);
        device->SetUseFragmentPrograms(true);
        ASSERT_TRUE(device->CreateDummyTexture());
        device->EnableFog(true);
        device->EnableDistanceFog(true);
        device->SetFogDensity(0.001f, 1.0f, 100.0f);
        device->SetFogColor(GFXColor().SetR8G8B8A8(0xFFFFFFFFu));
        // The bytes 0x33, 0x66, 0x99 and 0xFF are 51, 102, 153 and 255; divided by 255 they give
        // the ambient register (0.2, 0.4, 0.6, 1).
        device->SetShadowAmbient(GFXColor().SetR8G8B8A8(0x336699FFu));
        device->SetShadowFadeDistance(50.0f);
        device->SetShadowClipDistance(60.0f);
        device->SetShadowPCFScale(kPCFScale);
        device->SetShadowPCFSamples(0);
        device->SetShadowNormalAttenuation(false);
        // All four distances are expected in the cascade register even when two or three maps are
        // in use.
        float const splits[4] = {10.0f, 20.0f, 40.0f, 80.0f};
        for (uint8_t i = 0; i < 4; ++i)
            device->SetShadowSplitDistance(i, splits[i]);
    }
    void TearDown() override
    {
        // Empties the slots of both kinds first, so the device no longer has these textures set
        // when they are released below.
        Maps(0, false);
        device->EnableFog(false);
        device->EnableDistanceFog(false);
        // The textures are released before the base fixture is torn down.
        for (GFXTexture *t : aTextures)
            t->Release();
        DrawFixture::TearDown();
    }
    // A new texture on each call, owned by the fixture through aTextures. Maps replaced by a later
    // case therefore stay alive until TearDown, and callers must not release them.
    GFXTexture *MapTexture(bool depth)
    {
        GFXTexture *t = nullptr;
        // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used
        // in a function that returns a pointer.
        EXPECT_TRUE(GFXTexture::CreateEmpty(&t));
        GFXColor const white = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
        if (depth)
            EXPECT_TRUE(t->CreateDepth24(uint16_t(kWidth), uint16_t(kWidth), 1,
                                         GFXTexture::kUsageRenderTarget, 0, white));
        else
            EXPECT_TRUE(t->CreateColor32(uint16_t(kWidth), uint16_t(kWidth), 1,
                                         GFXTexture::kUsageRenderTarget, 0, white, nullptr,
                                         GFXTexture::kFormatRGBA8, 1));
        aTextures.push_back(t);
        return t;
    }
    // The first `count` slots hold depth maps, or packed colour maps; the
    // others are emptied.
    void Maps(uint32_t count, bool packed)
    {
        for (uint8_t i = 0; i < GFXDevice::kShadowCount; ++i) {
            // Both kinds are written for each slot, one of them with null, so a case with packed
            // maps does not inherit depth maps from the case before it, or the other way round.
            device->SetShadowDepthTexture(i, i < count && !packed ? MapTexture(true) : nullptr);
            device->SetShadowColorTexture(i, i < count && packed ? MapTexture(false) : nullptr);
        }
    }
    // One whole receiver pass. Callers give either a direction with range -1 or a position with a
    // real range, and null for the other pointer. The result is that of DrawShadow and does not
    // tell whether anything was drawn: a skipped receiver also yields true, so tests have to look
    // at aPasses.
    bool Receive(Vector3 const *direction, Vector3 const *position, float range, bool fade)
    {
        device->DrawShadowBegin(false, nullptr);
        bool const drawn = device->DrawShadow(false, direction, position, range, kBias, fade);
        device->DrawShadowEnd();
        return drawn;
    }
    // Valid only after a pass has created the program and before the next DestroyFragmentPrograms.
    // An unknown number gives 0, the same value a pass records when no program is bound.
    GFXHandle Handle(uint64_t id) const
    {
        GFXDevice::FragmentProgram const *p = device->FindFragmentProgram(GFXDevice::kProgramSpecial, id);
        return p != nullptr ? p->iHandle : 0;
    }

    std::vector<GFXTexture *> aTextures;
};

// Used in failure messages. std::to_string prints six decimals, so kS shows as 0.001953 and two
// registers that look alike here can still differ in the comparison.
std::string ShadowRegisterText(ShadowRegister const &r)
{
    return "(" + std::to_string(r[0]) + ", " + std::to_string(r[1]) + ", " + std::to_string(r[2]) + ", " +
           std::to_string(r[3]) + ")";
}

} // namespace

// Which special program a receiver is drawn with, the programs tried
// before it, and every register it is given, per map layout, filter, fade,
// attenuation and light kind.
TEST_F(ShadowPassFixture, ReceiverProgramAndRegistersFollowTheMapLayout)
{
    // Fade scale, the reciprocal of the stretch from fade distance to clip distance: 1 / (60 - 50)
    // = 0.1.
    float const k = 1.0f / (60.0f - 50.0f);
    float const w = 1.0f / kWidth;
    ShadowRegister const ambient = {0.2f, 0.4f, 0.6f, 1.0f};
    // Fade distance, fade scale, zero and depth bias. The cases without fade expect this register
    // as well; what changes for them is the program number.
    ShadowRegister const fade = {50.0f, k, 0.0f, kBias};
    ShadowRegister const splits = {10.0f, 20.0f, 40.0f, 80.0f};
    ShadowRegister const pcf = {kS, 2.0f, -1.0f, w};
    // Whole texels on OpenGL.
    ShadowRegister const o0 = {1, 1, 0, 0}, o1 = {-1, 1, 0, 0}, o2 = {2, 0, 0, 0}, o3 = {0, 2, 0, 0};
    // The light direction negated: (0, -1, 0) is sent as (0, 1, 0) with w = 0. It is expected last
    // for directional lights even when attenuation is off; the point-light cases have no such
    // register.
    ShadowRegister const light = {0.0f, 1.0f, 0.0f, 0.0f};
    struct Case
    {
        char const *sName;
        uint32_t iMaps;
        bool bPacked;
        // The tap count requested, not necessarily the one used. With 8 asked for, two cascades
        // still get program 15 and a point-light face 14, each without trying a filtered program
        // first.
        uint8_t iPCF;
        // bPointLight decides whether the receiver is given the position and range 25, or the
        // direction and range -1.
        bool bAttenuation, bFade, bPointLight;
        // Copied into the hook before the draw.
        std::set<uint64_t> aRefused;
        // The complete list of attempts in order, refused ones included. With 48 refused the
        // device goes on to 47, so the list is {48, 47} and 47 is bound.
        std::vector<uint64_t> aAsked;
        uint64_t iBound; // 0: no program, the stages shade
        // Expected values from register 0 upwards. Registers past the end of the list are not
        // looked at, and an empty list skips the comparison, as for the case where the stages
        // shade.
        std::vector<ShadowRegister> aRegisters;
    } const cases[] = {
        {"one map, single tap with fade",
         1,
         false,
         0,
         false,
         true,
         false,
         {},
         {13},
         13,
         {ambient, fade, {1.0f, 0.001f, 0.1f, -0.5f}, light}},
        {"one map without fade, lit",
         1,
         false,
         0,
         true,
         false,
         false,
         {},
         {82},
         82,
         {ambient, fade, {1.0f, 0.001f, 0.1f, -0.5f}, light}},
        {"one map, 8 taps, lit, no fade",
         1,
         false,
         8,
         true,
         false,
         false,
         {},
         {86},
         86,
         {ambient, fade, pcf, o0, o1, o2, o3, light}},
        {"one map, 4 taps with fade",
         1,
         false,
         4,
         false,
         true,
         false,
         {},
         {47},
         47,
         {ambient, fade, pcf, o0, o1, light}},
        {"8 taps refused: 4 taps",
         1,
         false,
         8,
         false,
         true,
         false,
         {48},
         {48, 47},
         47,
         {ambient, fade, pcf, o0, o1, light}},
        {"both filters refused: single tap",
         1,
         false,
         8,
         false,
         true,
         false,
         {48, 47},
         {48, 47, 13},
         13,
         {ambient, fade, {1.0f, 0.001f, 0.1f, -0.5f}, light}},
        {"packed map, 8 taps with fade",
         1,
         true,
         8,
         false,
         true,
         false,
         {},
         {70},
         70,
         {ambient, fade, pcf, o0, o1, o2, o3, light}},
        {"packed programs refused: the stages shade",
         1,
         true,
         8,
         false,
         true,
         false,
         {70, 69, 67},
         {70, 69, 67},
         0,
         {}},
        {"packed map without fade, lit",
         1,
         true,
         0,
         true,
         false,
         false,
         {},
         {88},
         88,
         {ambient, fade, {1.0f, 0.001f, 0.1f, -0.5f}, light}},
        {"point-light face",
         1,
         false,
         8,
         false,
         true,
         true,
         {},
         {14},
         14,
         {ambient, fade, {1.0f, 2.0f, 3.0f, 25.0f}, {1.0f, 0.00005f, 0.1f, -0.5f}}},
        {"lit point-light face",
         1,
         false,
         0,
         true,
         true,
         true,
         {},
         {25},
         25,
         {ambient, fade, {1.0f, 2.0f, 3.0f, 25.0f}, {1.0f, 0.00005f, 0.1f, -0.5f}}},
        {"two cascades are never filtered",
         2,
         false,
         8,
         false,
         true,
         false,
         {},
         {15},
         15,
         {ambient, splits, fade, {1.0f, 0.0f, 0.1f, -0.5f}, light}},
        {"three cascades, lit",
         3,
         false,
         0,
         true,
         true,
         false,
         {},
         {29},
         29,
         {ambient, splits, fade, {1.0f, 0.0f, 0.1f, -0.5f}, light}},
        {"four cascades, single tap",
         4,
         false,
         0,
         false,
         true,
         false,
         {},
         {21},
         21,
         {ambient, splits, fade, {1.0f, 0.0f, 0.1f, -0.5f}, light}},
        {"four cascades, 8 taps, lit",
         4,
         false,
         8,
         true,
         true,
         false,
         {},
         {34},
         34,
         {ambient, splits, fade, pcf, o0, o1, o2, o3, light}},
        {"four cascades, 4 taps",
         4,
         false,
         4,
         false,
         true,
         false,
         {},
         {22},
         22,
         {ambient, splits, fade, pcf, o0, o1, light}},
        // The lit filtered packed forms take the light after their offsets.
        {"packed map, 4 taps with fade, lit",
         1,
         true,
         4,
         true,
         true,
         false,
         {},
         {71},
         71,
         {ambient, fade, pcf, o0, o1, light}},
        {"packed map, 8 taps with fade, lit",
         1,
         true,
         8,
         true,
         true,
         false,
         {},
         {72},
         72,
         {ambient, fade, pcf, o0, o1, o2, o3, light}},
        {"packed map, 4 taps without fade, lit",
         1,
         true,
         4,
         true,
         false,
         false,
         {},
         {91},
         91,
         {ambient, fade, pcf, o0, o1, light}},
        {"packed map, 8 taps without fade, lit",
         1,
         true,
         8,
         true,
         false,
         false,
         {},
         {92},
         92,
         {ambient, fade, pcf, o0, o1, o2, o3, light}},
        {"packed map, 4 taps with fade",
         1,
         true,
         4,
         false,
         true,
         false,
         {},
         {69},
         69,
         {ambient, fade, pcf, o0, o1, light}},
        {"packed map with fade, lit",
         1,
         true,
         0,
         true,
         true,
         false,
         {},
         {68},
         68,
         {ambient, fade, {1.0f, 0.001f, 0.1f, -0.5f}, light}},
        // Packed cascades go through the cascade programs as depth maps do.
        {"four packed cascades",
         4,
         true,
         0,
         false,
         true,
         false,
         {},
         {21},
         21,
         {ambient, splits, fade, {1.0f, 0.0f, 0.1f, -0.5f}, light}},
    };
    // Enough program limits for the filtered four-map texts.
    GFXDeviceCaps &caps = device->GetCaps();
    // These limits hold for the whole table; the block after the loop lowers the first of them
    // again to see the filtered four-map programs drop out.
    caps.maxFragmentProgramAluInstructions = 256;
    caps.maxFragmentProgramTexInstructions = 64;
    caps.maxFragmentProgramInstructions = 512;
    caps.apiVersion = 20;
    // The expected registers are derived from these two vectors: the direction comes back negated,
    // and the position (1, 2, 3) joined with the range 25 forms the third register of the
    // point-light cases.
    Vector3 const direction(0.0f, -1.0f, 0.0f);
    Vector3 const position(1.0f, 2.0f, 3.0f);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Without this a program made by an earlier case would be reused and its number would be
        // missing from the log. Number 13, for example, is expected in the first case and again as
        // the last resort when both filters are refused.
        device->DestroyFragmentPrograms();
        ShadowProgramHook::aAsked.clear();
        ShadowProgramHook::aRefused = c.aRefused;
        aPasses.clear();
        Maps(c.iMaps, c.bPacked);
        device->SetShadowPCFSamples(c.iPCF);
        device->SetShadowNormalAttenuation(c.bAttenuation);
        // True is expected even where each packed program is refused, because the receiver is
        // still drawn, with the texture stages.
        EXPECT_TRUE(Receive(c.bPointLight ? nullptr : &direction, c.bPointLight ? &position : nullptr,
                            c.bPointLight ? 25.0f : -1.0f, c.bFade));
        // Compares the whole sequence, so an extra attempt or a changed order fails as well as a
        // missing one.
        EXPECT_EQ(ShadowProgramHook::aAsked, c.aAsked);
        // Fatal on a mismatch, since the lines below index the first pass.
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.iFragmentProgram, c.iBound != 0 ? Handle(c.iBound) : 0u);
        for (size_t r = 0; r < c.aRegisters.size(); ++r) {
            ShadowRegister const got = {
                p.aFragmentConstants[r].aValues[0], p.aFragmentConstants[r].aValues[1],
                p.aFragmentConstants[r].aValues[2], p.aFragmentConstants[r].aValues[3]};
            for (int i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(got[i], c.aRegisters[r][i])
                    << "register " << r << ": got " << ShadowRegisterText(got) << ", expected "
                    << ShadowRegisterText(c.aRegisters[r]);
        }
        // Each map's unit generates projective coordinates from its planes.
        for (uint32_t m = 0; m < std::min<uint32_t>(c.iMaps, 2); ++m)
            EXPECT_EQ(p.aStages[m].aValues[Ctx::kStageTexCoordGeneration], uint32_t(Ctx::kTexGenEyeLinear));
    }

    // Below the limits the filtered four-map texts do not exist.
    caps.maxFragmentProgramAluInstructions = 64;
    // Programs made under the higher limits would otherwise still be found, and the lowered limit
    // would go unnoticed.
    device->DestroyFragmentPrograms();
    ShadowProgramHook::aAsked.clear();
    // Nothing is refused by the hook here, so the fall from 23 (8 taps) to 22 (4 taps) to 21
    // (single tap) comes from the program limits alone.
    ShadowProgramHook::aRefused.clear();
    aPasses.clear();
    Maps(4, false);
    device->SetShadowPCFSamples(8);
    device->SetShadowNormalAttenuation(false);
    Receive(&direction, nullptr, -1.0f, true);
    EXPECT_EQ(ShadowProgramHook::aAsked, (std::vector<uint64_t>{23, 22, 21}));
    ASSERT_EQ(aPasses.size(), 1u);
    EXPECT_EQ(aPasses[0].iFragmentProgram, Handle(21));
}

// Under Direct3D the offsets come scaled by the texel footprint, and each
// register travels under its own tag; the light direction under 15.
TEST_F(ShadowPassFixture, Direct3DScalesTheOffsetsAndTagsEachRegister)
{
    device->GetCaps().programConstantsBySecondIndex = 1;
    // This switches the drawing side; the programs still come from the hooked OpenGL table chosen
    // in SetUp.
    device->UseDrawOfDriver(GFXDevice::kDriverDirect3D9);
    Maps(1, false);
    device->SetShadowPCFSamples(4);
    // Two different components with opposite signs, so a missing negation or a swapped axis shows
    // up. The length is already 1 (0.36 + 0.64), so normalising would not change the expected
    // value.
    Vector3 const direction(0.6f, -0.8f, 0.0f);
    device->DrawShadowBegin(false, nullptr);
    device->DrawShadow(false, &direction, nullptr, -1.0f, kBias, true);
    device->DrawShadowEnd();
    struct Tagged
    {
        // The position at which the register is read back. Ambient, fade, filter and the two
        // offsets run from 5 to 9. The offsets are the whole-texel pairs of OpenGL times kS: (1,
        // 1) becomes (kS, kS) and (-1, 1) becomes (-kS, kS).
        uint32_t iTag;
        ShadowRegister aValue;
    } const expected[] = {
        {5, {0.2f, 0.4f, 0.6f, 1.0f}}, {6, {50.0f, 0.1f, 0.0f, kBias}}, {7, {kS, 2.0f, -1.0f, 1.0f / kWidth}},
        {8, {kS, kS, 0.0f, 0.0f}},     {9, {-kS, kS, 0.0f, 0.0f}},      {15, {-0.6f, 0.8f, 0.0f, 0.0f}}};
    // Read from the context by tag after the pass has ended, not from the recorded pass.
    for (Tagged const &t : expected)
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(context->GetFragmentProgramConstant(t.iTag).aValues[i], t.aValue[i])
                << "tag " << t.iTag;
    device->GetCaps().programConstantsBySecondIndex = 0;
}

// Begin's render states: the frame is multiplied by the shadow colour, or
// with soft shadows the shadow amount is added; depth is tested, not
// written, and the receivers are pulled in front of their own depth.
// A mirrored receiver culls the other face; the clip distance equal to the
// fade distance gives the largest fade scale.
TEST_F(ShadowPassFixture, RenderStatesBlendAndCulling)
{
    Maps(1, false);
    struct Case
    {
        char const *sName;
        bool bSoft;
        // Scale along x. With -1 the model matrix reverses the winding of the triangles, so the
        // face to cull changes from back to front.
        float fMirror;
        uint32_t iSource, iDestination, iCulled;
    } const cases[] = {
        {"hard shadows multiply", false, 1.0f, Ctx::kBlendZero, Ctx::kBlendSourceColor, Ctx::kCullBack},
        {"soft shadows add", true, 1.0f, Ctx::kBlendOne, Ctx::kBlendOne, Ctx::kCullBack},
        {"a mirrored receiver", false, -1.0f, Ctx::kBlendZero, Ctx::kBlendSourceColor, Ctx::kCullFront},
    };
    Vector3 const direction(0.0f, 0.0f, -1.0f);
    // Makes clip and fade distance both 50. The reciprocal of 50 - 50 does not exist, and the pass
    // is expected to send 1000 in its place, checked at the end of the loop.
    device->SetShadowClipDistance(50.0f);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        Matrix44 model;
        model.CreateScale(c.fMirror, 1.0f, 1.0f);
        device->SetModelMatrix(model, nullptr);
        device->DrawShadowBegin(c.bSoft, nullptr);
        EXPECT_TRUE(device->IsShadowPass());
        // Set between begin and draw, as a caller would do it: depth test on, depth writes off.
        // The recorded depth words checked below reflect this call.
        device->SetDepthBufferAcces(true, false);
        device->DrawShadow(false, &direction, nullptr, -1.0f, kBias, true);
        EXPECT_TRUE(device->DrawShadowEnd());
        EXPECT_FALSE(device->IsShadowPass());
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.Word(Ctx::kStateBlending), 1u);
        EXPECT_EQ(p.Word(Ctx::kStateBlendSourceColor), c.iSource);
        EXPECT_EQ(p.Word(Ctx::kStateBlendDestinationColor), c.iDestination);
        EXPECT_EQ(p.Word(Ctx::kStateCulledFace), c.iCulled);
        EXPECT_EQ(p.Word(Ctx::kStateDepthTest), 1u);
        EXPECT_EQ(p.Word(Ctx::kStateDepthWrite), 0u);
        EXPECT_EQ(p.Word(Ctx::kStateDepthBias), 1u);
        EXPECT_FLOAT_EQ(p.Float(Ctx::kStateDepthBiasValue), -1.0f);
        EXPECT_EQ(p.Word(Ctx::kStateLighting), 0u);
        EXPECT_EQ(p.Word(Ctx::kStateFog), 1u);
        EXPECT_FLOAT_EQ(p.aFragmentConstants[1].aValues[1], 1000.0f) << "fade scale";
    }
    // The last case leaves a mirrored model matrix on the device, so the identity is put back.
    Matrix44 identity;
    identity.SetIdentity();
    device->SetModelMatrix(identity, nullptr);
}

// Nothing is drawn without a map in use (the first empty slot ends the
// list), nor when the vertex configuration has no distance fog to carry
// the eye position.
TEST_F(ShadowPassFixture, ReceiversAreSkippedWithoutMapsOrDistanceFog)
{
    Vector3 const direction(0.0f, 0.0f, -1.0f);
    // Fills slot 1 while slot 0 stays empty. Counting stops at slot 0, so the map count is 0
    // although a map is set.
    device->SetShadowDepthTexture(1, MapTexture(true));
    EXPECT_EQ(device->GetShadowMapCount(), 0u);
    EXPECT_TRUE(Receive(&direction, nullptr, -1.0f, true));
    EXPECT_TRUE(aPasses.empty()) << "slot 0 is empty";

    // Fills slot 0 and also clears the map left in slot 1, leaving distance fog as the one missing
    // condition for the next check.
    Maps(1, false);
    device->EnableDistanceFog(false);
    EXPECT_TRUE(Receive(&direction, nullptr, -1.0f, true));
    EXPECT_TRUE(aPasses.empty()) << "no distance fog";
    // The counter-check: the same call with distance fog back on draws exactly one pass, so the
    // fog setting was what held the receiver back.
    device->EnableDistanceFog(true);
    EXPECT_TRUE(Receive(&direction, nullptr, -1.0f, true));
    EXPECT_EQ(aPasses.size(), 1u);
}

// The maps in use end at the first empty slot: a map past it is neither
// bound to its stage nor compared, with or without fragment programs.
TEST_F(ShadowPassFixture, StagesEndAtTheFirstEmptySlot)
{
    struct Case
    {
        char const *sName;
        bool bPrograms;
        // The two arrays are indexed by slot; an empty initialiser for the packed one means no
        // packed maps.
        bool aDepth[GFXDevice::kShadowCount];
        bool aPacked[GFXDevice::kShadowCount];
        // Expected count of maps up to the first slot holding neither kind. Depth maps in slots 0
        // and 2 count as 1; a packed map in slot 3 behind two depth maps leaves the count at 2.
        uint32_t iMaps;
        // The stage after the last depth map holds the dummy texture that
        // adds the ambient colour.
        uint32_t iFirstFreeStage;
    } const cases[] = {
        {"depth maps in slots 0 and 2, programs", true, {true, false, true, false}, {}, 1, 2},
        {"depth maps in slots 0 and 2, texture stages", false, {true, false, true, false}, {}, 1, 2},
        {"a packed map in slot 3 after two depth maps",
         true,
         {true, true, false, false},
         {false, false, false, true},
         2,
         3},
        {"slot 0 empty", false, {false, true, true, true}, {}, 0, 0},
    };
    Vector3 const direction(0.0f, 0.0f, -1.0f);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        device->SetUseVertexPrograms(c.bPrograms);
        device->SetUseFragmentPrograms(c.bPrograms);
        // Slots are filled one by one because Maps can only fill them from the front without gaps.
        for (uint8_t i = 0; i < GFXDevice::kShadowCount; ++i) {
            device->SetShadowDepthTexture(i, c.aDepth[i] ? MapTexture(true) : nullptr);
            device->SetShadowColorTexture(i, c.aPacked[i] ? MapTexture(false) : nullptr);
        }
        ASSERT_EQ(device->GetShadowMapCount(), c.iMaps);
        device->DrawShadowBegin(false, nullptr);
        device->DrawShadow(false, &direction, nullptr, -1.0f, kBias, false);
        // Checked between draw and end, while the stages are still set up; after the end a
        // comparison wrongly left on by the draw could no longer be seen.
        for (uint32_t stage = c.iFirstFreeStage; stage < GFXDevice::kShadowCount; ++stage) {
            EXPECT_EQ(context->GetStage(stage).pTexture, nullptr) << "stage " << stage;
            EXPECT_EQ(context->GetStage(stage).aValues[Ctx::kStageDepthComparison], 0u) << "stage " << stage;
        }
        device->DrawShadowEnd();
        // Now the stages the pass did use are included, since the end must switch their comparison
        // off too.
        for (uint32_t stage = 0; stage < GFXDevice::kShadowCount; ++stage)
            EXPECT_EQ(context->GetStage(stage).aValues[Ctx::kStageDepthComparison], 0u) << "stage " << stage;
    }
}

// Without fragment programs the stages shade: the map's stage compares
// depths (1 lit, 0 shadowed) from projective coordinates and the next stage
// adds the shadow ambient colour; the comparison is off again after the
// pass.
TEST_F(ShadowPassFixture, TextureStagesShadeWithoutFragmentPrograms)
{
    device->SetUseVertexPrograms(false);
    device->SetUseFragmentPrograms(false);
    Maps(1, false);
    Vector3 const direction(0.0f, 0.0f, -1.0f);
    device->DrawShadowBegin(false, nullptr);
    device->DrawShadow(false, &direction, nullptr, -1.0f, kBias, true);
    ASSERT_EQ(aPasses.size(), 1u);
    DrawPass const &p = aPasses[0];
    EXPECT_EQ(p.iFragmentProgram, 0u);
    EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageDepthComparison], 1u);
    // Coordinates outside the map read the border and do not repeat the map or smear its edge
    // texels.
    EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageWrapU], uint32_t(Ctx::kAddressClampToBorder));
    EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageColorOperation], uint32_t(Ctx::kOpSelectArgument0));
    EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageColorArgument0], uint32_t(Ctx::kArgTexture));
    // A lit pixel gives 1 plus the ambient, which saturates at 1; a shadowed one gives 0 plus
    // (0.2, 0.4, 0.6). Under the multiplying blend the first keeps the frame and the second
    // darkens it to the ambient share.
    EXPECT_EQ(p.aStages[1].aValues[Ctx::kStageColorOperation], uint32_t(Ctx::kOpAdd));
    EXPECT_EQ(p.aStages[1].aValues[Ctx::kStageColorArgument1], uint32_t(Ctx::kArgConstant));
    EXPECT_EQ(p.Word(Ctx::kStateStageConstantColor), 0x336699FFu);
    device->DrawShadowEnd();
    // The checks above read the state recorded at the draw; this one reads the live context after
    // the pass.
    EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageDepthComparison], 0u);
}

// The soft-shadow receiver pass reads shadow colour texture 0 in screen
// space: clip x from -1 to 1 maps onto u from 0 to 1, or onto texels 0 to
// half the target's width for a rectangle texture; without the texture the
// pass does not begin and changes nothing.
TEST_F(ShadowPassFixture, SoftShadowReceiversReadTheScreenSpaceTexture)
{
    // Taken before the refused begin, so the comparison below shows that blending was left alone.
    uint32_t const before = context->GetRequestedState(Ctx::kStateBlending);
    EXPECT_FALSE(device->DrawSoftShadowBegin());
    EXPECT_FALSE(device->IsShadowPass());
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateBlending), before);

    GFXRenderTarget const *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    float const W = float(target->GetWidth()), H = float(target->GetHeight());
    struct Case
    {
        char const *sName;
        // Side of the square shadow texture. 64 is a power of two and takes normalised
        // coordinates; 48 is not, and becomes a rectangle texture addressed in texels.
        uint16_t iSide;
        float fMaxU, fMaxV;
        bool bMirror;
    } const cases[] = {{"normalised coordinates", 64, 1.0f, 1.0f, false},
                       {"texel coordinates of a rectangle texture", 48, W / 2.0f, H / 2.0f, false},
                       {"a mirrored receiver", 64, 1.0f, 1.0f, true}};
    GFXDeviceCaps &caps = device->GetCaps();
    // Enabled before the textures are created, so that the one with side 48 can become a rectangle
    // texture.
    caps.rectangleTextures = 1;
    caps.maxRectangleTextureSize = 1024;
    Matrix44 identity;
    identity.SetIdentity();
    // With identity projection and view, object coordinates times the model scale are clip
    // coordinates, so the corners used below lie exactly on the edges of clip space.
    device->SetProjMatrix(identity);
    device->SetViewMatrix(identity, nullptr);
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aPasses.clear();
        GFXTexture *t = nullptr;
        ASSERT_TRUE(GFXTexture::CreateEmpty(&t));
        // Handed to the fixture before the storage is created, so TearDown still releases it if
        // the next assertion leaves the test.
        aTextures.push_back(t);
        ASSERT_TRUE(t->CreateColor32(c.iSide, c.iSide, 1, GFXTexture::kUsageRenderTarget, 0, GFXColor(),
                                     nullptr, GFXTexture::kFormatRGBA8, 1));
        device->SetShadowColorTexture(0, t);
        Matrix44 model;
        model.CreateScale(c.bMirror ? -1.0f : 1.0f, 1.0f, 1.0f);
        device->SetModelMatrix(model, nullptr);
        ASSERT_TRUE(device->DrawSoftShadowBegin());
        EXPECT_TRUE(device->IsShadowPass());
        EXPECT_TRUE(device->DrawSoftShadow());
        EXPECT_TRUE(device->DrawSoftShadowEnd());
        EXPECT_FALSE(device->IsShadowPass());
        ASSERT_EQ(aPasses.size(), 1u);
        DrawPass const &p = aPasses[0];
        EXPECT_EQ(p.iFragmentProgram, 0u);
        EXPECT_EQ(p.Word(Ctx::kStateBlendSourceColor), uint32_t(Ctx::kBlendZero));
        EXPECT_EQ(p.Word(Ctx::kStateBlendDestinationColor), uint32_t(Ctx::kBlendSourceColor));
        EXPECT_EQ(p.Word(Ctx::kStateCulledFace), uint32_t(c.bMirror ? Ctx::kCullFront : Ctx::kCullBack));
        EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageTexCoordGeneration], uint32_t(Ctx::kTexGenEyeLinear));
        EXPECT_EQ(p.aStages[0].aValues[Ctx::kStageMinFilter], uint32_t(Ctx::kMinLinear));
        // The planes (rows in memory order after the transpose) applied to
        // the receiver's corners at the clip space's edges.
        Matrix44 planes = p.aStages[0].oTexGenPlanes;
        planes.Transpose();
        // Undoes the mirror: for the mirrored model the low corner is x = 1 in object space, which
        // the scale turns into clip x = -1. So u must be 0 there and fMaxU at the opposite corner,
        // as without the mirror.
        float const x = c.bMirror ? -1.0f : 1.0f;
        Vector3 const low = planes.TransformVector44(Vector3(-x, -1.0f, 0.0f));
        Vector3 const high = planes.TransformVector44(Vector3(x, 1.0f, 0.0f));
        EXPECT_NEAR(low.x, 0.0f, 1e-5f);
        EXPECT_NEAR(low.y, 0.0f, 1e-5f);
        // A wider tolerance than for the low corner, since for the rectangle texture these values
        // are half the target's size in texels and not at most 1.
        EXPECT_NEAR(high.x, c.fMaxU, 1e-4f);
        EXPECT_NEAR(high.y, c.fMaxV, 1e-4f);
        device->SetShadowColorTexture(0, nullptr);
    }
    device->SetModelMatrix(identity, nullptr);
}
