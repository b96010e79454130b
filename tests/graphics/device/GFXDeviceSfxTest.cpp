/*
 * Checks the full-screen passes of GFXDevice by running them and reading back what they asked of
 * the graphics context. A test opens a run with DrawSfxBegin, calls passes, and closes it with
 * DrawSfxEnd; passes need that run because begin supplies the quad and the plain states they start
 * from. Two sources of evidence are compared: aDraws holds the state at the moment of a draw,
 * while the context shows what is left once the pass has returned. Larger tests walk tables of
 * cases, with lambdas where the passes differ. Device flags, the viewport and the program switch
 * are shared state, so tests that change them set them back before later cases or passes rely on
 * them.
 */
#include "SfxTestSupport.h"

#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <functional>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::SfxTest;

namespace {

using Device = GFXDevice;

// A blend switch with its two factors. SfxBlendIs compares the three together, so the factors
// count there even while blending is off; the table of passes below looks at the factors only when
// iOn is set.
struct SfxBlend
{
    uint32_t iOn, iSource, iDestination;
};

// The factors beside the 0 are what begin is expected to leave behind, so a switched-off state
// still has a definite pair to compare.
constexpr SfxBlend kSfxOff = {0, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha};
// Differs from kSfxOff in the switch alone, so turning alpha blending on or off shows up as one
// changed word.
constexpr SfxBlend kSfxAlpha = {1, Ctx::kBlendSourceAlpha, Ctx::kBlendOneMinusSourceAlpha};

::testing::AssertionResult SfxBlendIs(Ctx const &context, SfxBlend const &b)
{
    // Reads the state as the context holds it now, not as a past draw saw it, so call it before
    // another pass or begin changes the blending.
    uint32_t const on = context.GetRequestedState(Ctx::kStateBlending);
    uint32_t const s = context.GetRequestedState(Ctx::kStateBlendSourceColor);
    uint32_t const d = context.GetRequestedState(Ctx::kStateBlendDestinationColor);
    if (on == b.iOn && s == b.iSource && d == b.iDestination)
        return ::testing::AssertionSuccess();
    // Actual values come first and the wanted ones after "not", each as switch, source,
    // destination.
    return ::testing::AssertionFailure() << "blend " << on << " " << s << " " << d << ", not " << b.iOn << " "
                                         << b.iSource << " " << b.iDestination;
}

// One constant a pass must have written: 'v' or 'f', custom number, value.
struct SfxExpected
{
    // Only 'v' selects the vertex constants; the loop that reads this takes every other letter as
    // a fragment constant.
    char cKind;
    // Used directly as the register number, which holds while programConstantsBySecondIndex is 0;
    // with that flag set the registers are shifted, as the test of tag-addressed constants shows.
    uint32_t iCustom;
    float aValue[4];
};

} // namespace

// Each blend type selects its blend state; the factor decides only for the
// first two; an unknown type leaves the state as begin set it, or as an
// earlier pass of the run left it.
TEST_F(SfxFixture, BlendTypesSelectTheirBlendState)
{
    struct Case
    {
        // A raw byte rather than the enumeration, so the table can also hold 7 and 200, which name
        // no known blend type.
        uint8_t iType;
        // The threshold is 1: types 0 and 1 turn blending off at 1.0, type 1 also at 2.0, while
        // 0.999 already turns it on. Type 6 blends at 0.5 just as type 4 does at 1.0, since the
        // factor plays no part there.
        float fFactor;
        SfxBlend oBlend;
    } const cases[] = {
        {0, 1.0f, kSfxOff},
        {0, 0.5f, {1, Ctx::kBlendSourceAlpha, Ctx::kBlendZero}},
        {1, 1.0f, kSfxOff},
        {1, 2.0f, kSfxOff},
        {1, 0.999f, kSfxAlpha},
        {2, 1.0f, {1, Ctx::kBlendZero, Ctx::kBlendSourceColor}},
        {3, 0.5f, {1, Ctx::kBlendDestinationColor, Ctx::kBlendSourceColor}},
        {4, 1.0f, {1, Ctx::kBlendSourceAlpha, Ctx::kBlendOne}},
        {5, 1.0f, {1, Ctx::kBlendOne, Ctx::kBlendSourceAlpha}},
        {6, 0.5f, {1, Ctx::kBlendOne, Ctx::kBlendOne}},
        {7, 0.5f, kSfxOff},
        {200, 0.0f, kSfxOff},
    };
    // Every case gets a run of its own, so the unknown types 7 and 200 are measured against
    // begin's state and not against the row before them.
    for (Case const &c : cases) {
        // Converted to int because a uint8_t would be streamed as a character, and the trace would
        // be unreadable.
        SCOPED_TRACE(int(c.iType));
        SCOPED_TRACE(c.fFactor);
        ASSERT_TRUE(device->DrawSfxBegin());
        // The call is expected to return true for unknown types too; they change nothing, but they
        // are not an error.
        EXPECT_TRUE(device->SetupSfxBlendType(Device::SfxBlendType(c.iType), c.fFactor));
        EXPECT_TRUE(SfxBlendIs(*context, c.oBlend));
        device->DrawSfxEnd();
    }
    // The same unknown type inside a run that has already blended: the additive pair One, One must
    // survive, which tells "leaves the state alone" apart from "resets it to begin's state".
    ASSERT_TRUE(device->DrawSfxBegin());
    device->SetupSfxBlendType(Device::kSfxBlendTypeAdditive, 1.0f);
    device->SetupSfxBlendType(Device::SfxBlendType(7), 1.0f);
    EXPECT_TRUE(SfxBlendIs(*context, {1, Ctx::kBlendOne, Ctx::kBlendOne}));
    device->DrawSfxEnd();
}

// Begin puts the unit quad over the current target's viewport with plain
// states and clamped, linearly filtered stages; end lets the quad go.
TEST_F(SfxFixture, BeginCoversTheViewportAndEndReleasesTheQuad)
{
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    // Saved by value, since the viewport is replaced on the next line and must be put back for
    // whoever uses this target next.
    GFXViewport const saved = target->GetViewport();
    // Covers only part of the target on purpose: with a full viewport the projection would span -1
    // to 1 on both axes and could not show that begin takes the viewport into account.
    target->SetViewport({0.5f, 0.0f, 0.5f, 1.0f});
    // Stage 3 and the depth test are set to the opposite of what begin must establish. Without
    // this the checks below could pass on values that were there already.
    context->SetTextureStageState(3, Ctx::kStageWrapU, Ctx::kAddressRepeat);
    context->SetTextureStageState(3, Ctx::kStageMinFilter, Ctx::kMinNearest);
    context->SetState(Ctx::kStateDepthTest, 1);
    ASSERT_TRUE(device->DrawSfxBegin());

    Matrix44 projection, expected, model;
    device->GetProjMatrix(projection);
    // A viewport fraction f becomes 2f - 1. Across, 0.5 gives 0 and 0.5 + 0.5 gives 1; upwards, 0
    // gives -1 and 1 gives 1. Hence the corners (0, -1) and (1, 1): the part of the -1 to 1 square
    // that this viewport shows.
    expected.CreateOrtho(Vector2(0.0f, -1.0f), Vector2(1.0f, 1.0f), -1.0f, 1.0f, false);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(projection.m[i], expected.m[i]) << i;
    device->GetModelMatrix(model);
    // The model matrix stretches the unit quad over the whole -1 to 1 square whatever the viewport
    // is; the projection then picks the visible part. Corner 0 goes to -1, corner 1 to 1, and the
    // quad's z of 0.5 to 0.
    Vector3 const low = model.TransformVector34(Vector3(0.0f, 0.0f, 0.5f));
    Vector3 const high = model.TransformVector34(Vector3(1.0f, 1.0f, 0.5f));
    EXPECT_EQ(Vector3(low.x, low.y, low.z), Vector3(-1.0f, -1.0f, 0.0f));
    EXPECT_EQ(Vector3(high.x, high.y, high.z), Vector3(1.0f, 1.0f, 0.0f));

    EXPECT_EQ(context->GetRequestedState(Ctx::kStateDepthTest), 0u);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateDepthWrite), 0u);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateColorWriteMask), 15u);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateCulling), 0u);
    EXPECT_TRUE(SfxBlendIs(*context, kSfxOff));
    // All eight stages are checked, not only the dirtied one, because a later pass may bind a
    // texture to a stage and rely on clamping and linear filtering without setting them.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        Ctx::Stage const &s = context->GetStage(stage);
        EXPECT_EQ(s.pTexture, nullptr) << stage;
        EXPECT_EQ(s.aValues[Ctx::kStageWrapU], Ctx::kAddressClampToEdge) << stage;
        EXPECT_EQ(s.aValues[Ctx::kStageMinFilter], Ctx::kMinLinear) << stage;
        EXPECT_EQ(s.aValues[Ctx::kStageMagFilter], Ctx::kMagLinear) << stage;
    }
    // During a run the quad is the device's vertex source, which is how the passes get their
    // geometry without being handed any.
    GFXVertexBuffer *quad = nullptr;
    device->GetVertexSource(quad);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->GetUsableVertexCount(), 4u);

    // Shows that a pass really draws the four vertices found above, before end takes them away.
    ASSERT_TRUE(device->DrawSfxByPass(Texture(4, 4), Device::kSfxBlendTypeReplace, 1.0f));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].iCount, 4u);

    EXPECT_TRUE(device->DrawSfxEnd());
    // The pointer still holds the quad from before, so finding it null proves that GetVertexSource
    // wrote it and that the device has no source left.
    device->GetVertexSource(quad);
    EXPECT_EQ(quad, nullptr);
    target->SetViewport(saved);
}

// The passes' constants, programs and blend state for the examples worked
// by hand: blur steps, downsample offsets, anti-aliasing, lens warp and
// outline sizes, depth packing and the guarded reciprocals.
TEST_F(SfxFixture, PassesSetTheirProgramsConstantsAndBlend)
{
    // Both sides are powers of two, so passes read it with coordinates from 0 to 1 and the vertex
    // scale constant is 1, 1.
    GFXTexture *pot256 = Texture(256, 128);
    // Sides that are not powers of two: by default passes read it in texels, which puts 100, 60 in
    // the scale constant and adds 0x10000 to the fragment program's key.
    GFXTexture *rect = Texture(100, 60);
    GFXTexture *vga = Texture(640, 480);
    // One side, 768, is not a power of two, and that is enough for texel coordinates. Half a texel
    // is therefore plainly 0.5 in the FXAA constants, with no division by the size.
    GFXTexture *rectXGA = Texture(1024, 768);
    GFXTexture *hmd = Texture(1280, 800);
    // In the packing case with near 1 and far 101, 51 is (101 + 1) / 2 and -50 is (1 - 101) / 2.
    // With near 0 both must come out as 0, where dividing by the near distance would give an
    // infinity.
    GFXTexture *depth = Texture(64, 64);
    Matrix44 const identity = Matrix44().SetIdentity();
    // A texture of sides other than powers of two read with normalised
    // coordinates, as on a device that samples such textures.
    auto const normalised = [&](std::function<bool()> const &pass) {
        // The textures already exist when the flag changes, so a pass has to look at it when it
        // draws. It goes back to 0 straight after, or the rectangle cases that follow would be
        // given unit coordinates and other programs.
        device->GetCaps().npotTextures = 1;
        // Kept in a variable so that the flag can be reset before the result is returned.
        bool const drawn = pass();
        device->GetCaps().npotTextures = 0;
        return drawn;
    };

    struct Case
    {
        char const *sName;
        // Stored and not yet run: the loop calls it between begin and end, and the captured
        // textures must outlive the table.
        std::function<bool()> fRun;
        // Keys for the fixture's program lookup. A rectangle texture in the first place adds
        // 0x10000, and two of them add 0x30000, as in the saturation and camera motion blur cases;
        // the bloom composite, with a rectangle texture only in second place, adds nothing.
        uint64_t iVertex, iFragment;
        // Only the constants listed are checked, and an empty list checks none. For the blurs the
        // steps are 0.75, 1.75 and 2.75 times the offset over the side: with offset 2 and width
        // 256, 1.5 / 256 = 0.005859375. A rectangle texture leaves out the division, so offset 1
        // gives 0.75 itself.
        std::vector<SfxExpected> aConstants;
        // With blending off the two factors are ignored, so any case with iOn 0 can simply use
        // kSfxOff.
        SfxBlend oBlend;
        // Whether stage 0 was read with nearest filtering at the draw. Whatever the value, the
        // stage has to be linear again afterwards.
        bool bNearest0;
    } const cases[] = {
        {"blur along u, 256 wide, offset 2",
         [&] { return device->DrawSfxBlurU(pot256, Device::kSfxBlendTypeAlpha, 0.5f, 2.0f); },
         1,
         3,
         {{'v', 0, {0.005859375f, 0.013671875f, 0.021484375f, 0.0f}},
          {'v', 1, {1, 1, 1, 1}},
          {'f', 0, {0.3f, 0.2f, 0.1f, 0.05f}},
          {'f', 1, {0.5f, 0.5f, 0.5f, 0.5f}}},
         kSfxAlpha,
         false},
        {"blur along v, 128 high, offset 1",
         [&] { return device->DrawSfxBlurV(pot256, Device::kSfxBlendTypeReplace, 1.0f, 1.0f); },
         2,
         3,
         {{'v', 0, {0.75f / 128, 1.75f / 128, 2.75f / 128, 0.0f}}},
         kSfxOff,
         false},
        {"blur of a rectangle texture in texels",
         [&] { return device->DrawSfxBlurU(rect, Device::kSfxBlendTypeReplace, 1.0f, 1.0f); },
         1,
         3 + 0x10000,
         {{'v', 0, {0.75f, 1.75f, 2.75f, 0.0f}}, {'v', 1, {100, 60, 1, 1}}},
         kSfxOff,
         false},
        {"depth-aware blur with distance 0",
         [&] {
             // The last argument, 0, has to arrive as plain zeros in fragment custom 1 and not as
             // an infinity, while 500 and the factor 0.25 pass through unchanged. Custom 2 holds
             // falling powers of 255: 255 * 255 = 65025, and once more 16581375.
             return device->DrawSfxSmartBlurV(pot256, Device::kSfxBlendTypeAlpha, 0.25f, 1.0f, depth, 1.0f,
                                              500.0f, 0.0f);
         },
         2,
         59,
         {{'f', 0, {0.3f, 0.2f, 0.1f, 0.05f}},
          {'f', 1, {500.0f, 0.0f, 0.0f, 0.25f}},
          {'f', 2, {1.0f, 1.0f / 255, 1.0f / 65025, 1.0f / 16581375}}},
         kSfxAlpha,
         false},
        {"colour downsample of 640 x 480",
         [&] { return normalised([&] { return device->DrawSfxColorDownsample(vga); }); },
         60,
         95,
         {{'v', 0, {-0.00078125f, -0.0010416667f, 0, 0}},
          {'v', 1, {0.00078125f, -0.0010416667f, 0, 0}},
          {'v', 2, {0.00078125f, 0.0010416667f, 0, 0}},
          {'v', 3, {-0.00078125f, 0.0010416667f, 0, 0}},
          {'v', 4, {1, 1, 1, 1}}},
         kSfxOff,
         true},
        {"bright pass with last frame's bloom",
         [&] { return device->DrawSfxDownsampleHiPass2(pot256, rect, 0.75f, 0.6f, 0.2f); },
         61,
         96,
         {{'v', 5, {1, 1, 1, 1}}, {'f', 0, {0.6f, 0, 1, 0.75f}}, {'f', 1, {0.299f, 0.587f, 0.114f, 0.2f}}},
         kSfxOff,
         true},
        {"FXAA of a 1024 x 768 rectangle texture",
         [&] { return device->DrawSfxFXAA(rectXGA); },
         54,
         64 + 0x10000,
         {{'v', 1, {1024, 768, 1, 1}}, {'v', 2, {0.5f, 0.5f, 1, 1}}, {'f', 0, {2, 2, 0.5f, 0.5f}}},
         kSfxOff,
         false},
        {"luma into alpha",
         [&] { return device->DrawSfxLumaInAlpha(rect); },
         53,
         63 + 0x10000,
         {{'v', 1, {100, 60, 1, 1}}},
         kSfxOff,
         true},
        {"lens warp of a 1280 x 800 rectangle texture, left eye",
         [&] {
             // Fractions turn into texels of the 1280 x 800 texture: 0.3 * 1280 = 384 and 0.5 *
             // 800 = 400. The left eye is bounded by 0 and 640 x 800. The 0.8 equals 640 / 800,
             // that half's aspect, and multiplies the y output scale (0.4 * 800 = 320, then 256)
             // and divides the y input scale (4 / 800 / 0.8 = 0.00625).
             return device->DrawSfxHMDWarp(hmd, Vector2(0.3f, 0.5f), Vector2(0.25f, 0.5f),
                                           Vector2(2.0f, 4.0f), Vector2(0.5f, 0.4f),
                                           Vector4(1.0f, 0.22f, 0.24f, 0.0f));
         },
         58,
         101 + 0x10000,
         {{'f', 0, {1.0f, 0.22f, 0.24f, 0.0f}},
          {'f', 1, {384, 400, 0, 0}},
          {'f', 2, {0, 0, 0, 0.00001f}},
          {'f', 3, {640, 800, 0, 0.00001f}},
          {'f', 4, {640, 320 * 0.8f, 0, 0}},
          {'f', 5, {2.0f / 1280, 4.0f / 800 / 0.8f, 0, 0}}},
         kSfxOff,
         false},
        {"outline 0.4 thick uses one texel, threshold 0 is raised",
         [&] {
             // Thickness 0.4 would round to 0 and compare a texel with itself, so one texel is the
             // least. Threshold 0 is raised to 0.005. The equal distances 10 and 10 leave no range
             // to divide by, so the reciprocal in custom 2 is 0. From 1 and 101 come -100 / 101
             // and 1 / 100 = 0.01, and the factor 0.5 travels as the colour's alpha.
             return device->DrawSfxDepthOutline(GFXColor().SetR8G8B8A8(0xFF0000FFu),
                                                Device::kSfxBlendTypeAlpha, 0.5f, 0.0f, 0.4f, 10.0f, 10.0f,
                                                rect, 1.0f, 101.0f);
         },
         58,
         37 + 0x10000,
         {{'f', 0, {1.0f, -100.0f / 101.0f, 0.01f, 0.0f}},
          {'f', 1, {1, 0, 0, 0.5f}},
          {'f', 2, {10.0f, 0.0f, 1.0f, 0.005f}},
          {'f', 3, {1, 1, 0, 0}},
          {'f', 4, {1, 0, 0, 0}},
          {'f', 5, {1, -1, 0, 0}},
          {'f', 6, {0, 1, 0, 0}}},
         kSfxAlpha,
         true},
        {"outline 2.6 thick uses three texels",
         [&] {
             // The ordinary counterpart of the case above: 2.6 rounds to 3 texels, the range from
             // 1 to 5 gives 1 / 4 = 0.25, and 0.3 is above the least threshold and stays. Factor 1
             // with the alpha type leaves blending off.
             return device->DrawSfxDepthOutline(GFXColor().SetR8G8B8A8(0xFFFFFFFFu),
                                                Device::kSfxBlendTypeAlpha, 1.0f, 0.3f, 2.6f, 1.0f, 5.0f,
                                                rect, 1.0f, 101.0f);
         },
         58,
         37 + 0x10000,
         {{'f', 2, {1.0f, 0.25f, 1.0f, 0.3f}}, {'f', 3, {3, 3, 0, 0}}, {'f', 5, {3, -3, 0, 0}}},
         kSfxOff,
         true},
        {"linear depth packed with near 1 and far 101",
         [&] { return device->DrawSfxDepthLinearizeAndPack(depth, 1.0f, 101.0f); },
         58,
         76,
         {{'f', 0, {51, -50, 2, -1}},
          {'f', 1, {1, 255, 65025, 16581375}},
          {'f', 2, {1.0f / 255, 1.0f / 255, 1.0f / 255, 0}}},
         kSfxOff,
         true},
        {"depth packed with a near plane at 0 gives no infinities",
         [&] { return device->DrawSfxDepthLinearizeAndPack(depth, 0.0f, 10.0f); },
         58,
         76,
         {{'f', 0, {0, 0, 2, -1}}},
         kSfxOff,
         true},
        {"depth of field with focus max 1",
         [&] {
             // Two reciprocals stand side by side: 1 / 0.25 = 4, and the one for focus max 1,
             // where 1 - 1 leaves nothing to divide by and 0 is passed instead. Custom 2 carries
             // the sizes of both textures, frame first.
             return device->DrawSfxDepthBlend(pot256, Device::kSfxBlendTypeAlpha, 0.5f, depth, 1.0f, 1.0f,
                                              0.25f, 1.0f);
         },
         58,
         9,
         {{'f', 0, {4.0f, 0.25f, 0, 0.5f}},
          {'f', 1, {0.0f, 1.0f, 1, 0.5f}},
          {'f', 2, {256, 128, 64, 64}},
          {'f', 3, {1, 0, 0, 0}}},
         kSfxAlpha,
         false},
        {"camera motion blur: the amount only in the program",
         [&] {
             // An alpha type with 0.7 would turn blending on in SetupSfxBlendType, yet here it
             // must stay off, or the amount would be applied twice. With identity matrices, custom
             // 2 shows a first row and custom 9 a last row.
             return device->DrawSfxVelocityBlur(rect, Device::kSfxBlendTypeAlpha, 0.7f, rect, identity,
                                                identity);
         },
         58,
         10 + 0x30000,
         {{'f', 1, {0.05f, 0.5f, 1, 2}}, {'f', 2, {1, 0, 0, 0}}, {'f', 9, {0, 0, 0, 1}}},
         kSfxOff,
         false},
        {"gamma 0 passes exponent 0",
         [&] { return device->DrawSfxGamma(pot256, 0.0f); },
         53,
         61,
         {{'f', 0, {0, 0, 0, 0}}},
         kSfxOff,
         true},
        {"gamma 2 passes exponent one half",
         [&] { return device->DrawSfxGamma(pot256, 2.0f); },
         53,
         61,
         {{'f', 0, {0.5f, 0.5f, 0.5f, 0}}},
         kSfxOff,
         true},
        {"blended colour copy keeps blending on",
         [&] { return device->DrawSfxColorCopy(pot256, true); },
         58,
         60,
         {{'v', 0, {0, 0, 0, 0}}, {'v', 1, {1, 1, 1, 1}}},
         kSfxAlpha,
         true},
        {"plain colour copy is opaque",
         [&] { return device->DrawSfxColorCopy(pot256, false); },
         58,
         60,
         {},
         kSfxOff,
         true},
        {"saturation of rectangle textures keeps unit coordinates",
         [&] { return device->DrawSfxSaturation(rect, Device::kSfxBlendTypeAlpha, 0.5f, hmd, 0.3f); },
         58,
         8 + 0x30000,
         {{'v', 1, {1, 1, 1, 1}}, {'f', 0, {0.3f, 0.3f, 0.3f, 0.5f}}, {'f', 1, {100, 60, 1280, 800}}},
         kSfxAlpha,
         true},
        {"bright pass",
         [&] { return device->DrawSfxHiPass(pot256, Device::kSfxBlendTypeAlpha, 0.5f, 0.7f, 0.3f); },
         58,
         7,
         {{'v', 0, {0, 0, 0, 0}},
          {'v', 1, {1, 1, 1, 1}},
          {'f', 0, {0.7f, 0.7f, 0.7f, 0.5f}},
          {'f', 1, {0.299f, 0.587f, 0.114f, 0.3f}}},
         kSfxAlpha,
         false},
        {"bright pass of a rectangle texture with last frame's bloom",
         [&] { return device->DrawSfxHiPass2(rect, pot256, 0.25f, 0.6f, 0.1f); },
         8,
         80 + 0x10000,
         {{'v', 0, {0, 0, 0, 0}},
          {'v', 1, {100, 60, 1, 1}},
          {'v', 2, {0, 0, 0, 0}},
          {'v', 3, {256, 128, 1, 1}},
          {'f', 0, {0.6f, 0, 1, 0.25f}},
          {'f', 1, {0.299f, 0.587f, 0.114f, 0.1f}}},
         kSfxOff,
         false},
        {"downsampling bright pass of 640 x 480 at half strength",
         [&] {
             // The offsets are half a texel each way, 0.5 / 640 = 0.00078125 and 0.5 / 480 =
             // 0.0010416667, with customs 0 and 2 at opposite corners. Replace at strength 0.5 is
             // not opaque: it blends with source alpha and zero, as in the table of blend types.
             return normalised([&] {
                 return device->DrawSfxDownsampleHiPass(vga, Device::kSfxBlendTypeReplace, 0.5f, 0.4f, 0.2f);
             });
         },
         60,
         97,
         {{'v', 0, {-0.00078125f, -0.0010416667f, 0, 0}},
          {'v', 2, {0.00078125f, 0.0010416667f, 0, 0}},
          {'v', 4, {1, 1, 1, 1}},
          {'f', 0, {0.4f, 0, 1, 0.5f}},
          {'f', 1, {0.299f, 0.587f, 0.114f, 0.2f}}},
         {1, Ctx::kBlendSourceAlpha, Ctx::kBlendZero},
         true},
        {"bloom composite: only the first texture decides texel scales",
         [&] { return device->DrawSfxBloomComposite(pot256, 0.8f, rect, 0.3f); },
         8,
         94,
         {{'v', 1, {1, 1, 1, 1}}, {'v', 3, {1, 1, 1, 1}}, {'f', 0, {0.8f, 0.3f, 1, 0}}},
         kSfxOff,
         false},
        {"motion blur of a rectangle texture",
         [&] { return device->DrawSfxMotionBlur(rect, pot256, 0.6f); },
         8,
         93 + 0x10000,
         {{'v', 1, {100, 60, 1, 1}}, {'v', 3, {256, 128, 1, 1}}, {'f', 0, {0, 0, 1, 0.6f}}},
         kSfxOff,
         false},
        {"alpha replicated from a rectangle texture",
         [&] { return device->DrawSfxAlphaReplicate(rect); },
         58,
         57 + 0x10000,
         {{'v', 0, {0, 0, 0, 0}}, {'v', 1, {100, 60, 1, 1}}},
         kSfxOff,
         false},
        {"luminance",
         [&] { return device->DrawSfxLuminance(pot256, Device::kSfxBlendTypeModulate, 0.4f); },
         58,
         0,
         {{'f', 0, {0.299f, 0.587f, 0.114f, 0.4f}}},
         {1, Ctx::kBlendZero, Ctx::kBlendSourceColor},
         false},
        {"contrast",
         [&] { return device->DrawSfxContrast(pot256, Device::kSfxBlendTypeAlpha, 1.5f); },
         58,
         2,
         {{'f', 0, {0.5f, 0.5f, 0.5f, 0.5f}}, {'f', 1, {1.5f, 1.5f, 1.5f, 1.5f}}},
         kSfxOff,
         false},
        {"monochrome mixed by the program",
         [&] { return device->DrawSfxMonochrome(pot256, 0.6f, 1.0f, 0.9f, 0.7f); },
         58,
         66,
         {{'f', 0, {1.0f, 0.9f, 0.7f, 0.6f}}},
         kSfxOff,
         true},
        {"distortion clamps tiling, amplitude",
         [&] {
             // 2.0 lies above the largest amplitude, 1, and the closing 0.0 below the lowest
             // frequency, 0.1. The clamped values in custom 0 are checked in
             // PassesThatStandInForOthersOrClampTheirArguments; this case covers customs 1 and 2,
             // the latter being the texture's size.
             return device->DrawSfxDistortion(pot256, Device::kSfxBlendTypeReplace, 1.0f, 2.0f, 1.0f, 0.0f);
         },
         58,
         11,
         {{'f', 1, {2, -1, 1, 5}}, {'f', 2, {256, 128, 0, 0}}},
         kSfxOff,
         false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // The list keeps growing until it is cleared, and the checks below read entry 0, which
        // must belong to this case.
        aDraws.clear();
        ASSERT_TRUE(device->DrawSfxBegin());
        ASSERT_TRUE(c.fRun());
        // Fatal on purpose, because the next line indexes the list. It also pins each pass in the
        // table to exactly one draw.
        ASSERT_EQ(aDraws.size(), 1u);
        SfxDraw const &d = aDraws[0];
        // A handle of 0 means no program. If the lookup failed and the pass drew without a
        // program, both sides would be 0 and the equality below would hold, so zero is ruled out
        // first.
        EXPECT_NE(VertexProgram(c.iVertex), 0u);
        EXPECT_EQ(d.hVertexProgram, VertexProgram(c.iVertex));
        EXPECT_NE(FragmentProgram(c.iFragment), 0u);
        EXPECT_EQ(d.hFragmentProgram, FragmentProgram(c.iFragment));
        EXPECT_EQ(d.iMode, 6u); // a triangle fan
        for (SfxExpected const &e : c.aConstants) {
            SCOPED_TRACE(std::string(1, e.cKind) + std::to_string(e.iCustom));
            // Constants are read from the context after the pass, which works because they stay in
            // place until another pass writes them; a second pass before this point would spoil
            // the check.
            Ctx::ProgramConstant const &k = e.cKind == 'v' ? context->GetVertexProgramConstant(e.iCustom)
                                                           : context->GetFragmentProgramConstant(e.iCustom);
            EXPECT_TRUE(SfxConstantIs(k, e.aValue[0], e.aValue[1], e.aValue[2], e.aValue[3]));
        }
        // Blending is taken from the recorded draw, so a pass that sets it too late, after
        // drawing, would be caught.
        EXPECT_EQ(d.Word(Ctx::kStateBlending), c.oBlend.iOn);
        // Factors have no effect while blending is off, so a pass may leave any pair there.
        if (c.oBlend.iOn != 0) {
            EXPECT_EQ(d.Word(Ctx::kStateBlendSourceColor), c.oBlend.iSource);
            EXPECT_EQ(d.Word(Ctx::kStateBlendDestinationColor), c.oBlend.iDestination);
        }
        EXPECT_EQ(d.Nearest(0), c.bNearest0);
        // Stage 0 is linear again after the pass.
        EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageMinFilter], Ctx::kMinLinear);
        EXPECT_TRUE(device->DrawSfxEnd());
    }
}

// Missing textures, programs or usable tables, an unknown sample count and
// a mesh without subsets make a pass return false without drawing.
TEST_F(SfxFixture, PassesThatCannotDrawReturnFalseAndDrawNothing)
{
    GFXTexture *texture = Texture(64, 64);
    GFXTexture *rect = Texture(60, 40);
    // A flat texture, against the table with depth on the next line: the grading pass must refuse
    // it although it is not null.
    GFXTexture *flat = Texture(16, 16);
    GFXTexture *lut = Texture(16, 16, 16);
    GFXMesh *mesh = nullptr;
    // Created and left empty, so it is a valid mesh with no subset to draw, which is a different
    // failure from a null pointer.
    ASSERT_TRUE(GFXMesh::Create(&mesh));
    Matrix44 const identity = Matrix44().SetIdentity();
    GFXColor const white = GFXColor().SetR8G8B8A8(0xFFFFFFFFu);
    struct Case
    {
        char const *sName;
        std::function<bool()> fRun;
    } const cases[] = {
        {"copy of nothing", [&] { return device->DrawSfxColorCopy(nullptr, false); }},
        {"saturation without its second texture",
         [&] { return device->DrawSfxSaturation(texture, Device::kSfxBlendTypeAlpha, 1, nullptr, 1); }},
        {"bright pass without last frame's",
         [&] { return device->DrawSfxHiPass2(texture, nullptr, 0.5f, 0.5f, 0.5f); }},
        {"depth of field without depth",
         [&] {
             return device->DrawSfxDepthBlend(texture, Device::kSfxBlendTypeAlpha, 1, nullptr, 1, 10, 0, 1);
         }},
        {"ambient occlusion with 12 samples",
         [&] {
             // Both textures are given, so the count of 12 is the one thing this call can fail on.
             return device->DrawSfxSSAO(white, Device::kSfxBlendTypeModulate, 1, 1, 1, 0, 1, 2, 12, rect,
                                        rect, 1, 100, identity);
         }},
        {"ambient occlusion without a normal texture",
         [&] {
             // The count is 8 here and not 12, so that the missing normal texture is what makes
             // the call fail.
             return device->DrawSfxSSAO(white, Device::kSfxBlendTypeModulate, 1, 1, 1, 0, 1, 2, 8, rect,
                                        nullptr, 1, 100, identity);
         }},
        {"colour grading without tables",
         [&] { return device->DrawSfxColorGrading(texture, 1, nullptr, nullptr, 1, 0); }},
        {"colour grading with a flat table",
         [&] { return device->DrawSfxColorGrading(texture, 1, flat, lut, 1, 0); }},
        {"distortion map without a map",
         [&] {
             return device->DrawSfxDistortionMap(texture, Device::kSfxBlendTypeAlpha, 1, 1, nullptr, 0, 0, 1,
                                                 1, 1, 1);
         }},
        {"distortion mesh without subsets", [&] { return device->DrawSfxDistortionMesh(texture, mesh); }},
        {"distortion grid without a grid", [&] { return device->DrawSfxDistortionGrid(texture, nullptr); }},
        {"edge detection of nothing", [&] { return device->DrawSfxMLAAColorEdgeDetection(nullptr, 0.1f); }},
        {"blend weights without the area table",
         [&] { return device->DrawSfxMLAABlendWeightCalculation(texture, nullptr); }},
        {"monochrome without programs",
         [&] {
             // Switched back on inside the lambda, so that the case after it fails for its own
             // reason and not because programs are still off. The result is held until then.
             device->SetUseFragmentPrograms(false);
             bool const drawn = device->DrawSfxMonochrome(texture, Device::kSfxBlendTypeAlpha, 1, 1, 1, 1);
             device->SetUseFragmentPrograms(true);
             return drawn;
         }},
        {"FXAA of a texture read with normalised coordinates: no program has that form",
         [&] { return device->DrawSfxFXAA(texture); }},
    };
    // One run serves all the failing cases; since none may draw, a single check of the list after
    // the loop covers them together.
    ASSERT_TRUE(device->DrawSfxBegin());
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Not fatal, so one pass that wrongly succeeds does not hide the results of the others.
        EXPECT_FALSE(c.fRun());
    }
    EXPECT_TRUE(aDraws.empty());
    // The Sobel passes draw nothing and never fail.
    EXPECT_TRUE(device->DrawSfxSobelU(nullptr, Device::kSfxBlendTypeAlpha, 1.0f));
    EXPECT_TRUE(device->DrawSfxSobelV(texture, Device::kSfxBlendTypeAlpha, 1.0f));
    EXPECT_TRUE(aDraws.empty());
    // A pass whose programs are optional draws through the fixed-function
    // state instead.
    device->SetUseFragmentPrograms(false);
    // The contrast to the monochrome case: with programs off this pass still succeeds. The
    // recorded draw then has program handle 0 but still carries the texture on stage 0.
    EXPECT_TRUE(device->DrawSfxByPass(texture, Device::kSfxBlendTypeAlpha, 0.5f));
    device->SetUseFragmentPrograms(true);
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].hFragmentProgram, 0u);
    EXPECT_EQ(aDraws[0].aTextures[0], texture->GetDeviceHandle());
    device->DrawSfxEnd();
    // Released after the run has ended, since the test created the mesh and holds its reference.
    mesh->Release();
}

// Ambient occlusion with 32 samples fills fragment customs 0 to 40: the
// kernel after the fixed ones; the bias is passed as its size and a clip
// distance on the fade distance gives 0; the noise tiles over the normals.
TEST_F(SfxFixture, AmbientOcclusionPassesItsKernelAndGuardedTerms)
{
    // The two textures differ only in height, 90 against 96, so the constants below show which
    // texture each size was taken from.
    GFXTexture *packed = Texture(160, 90);
    GFXTexture *normals = Texture(160, 96);
    Matrix44 projection;
    projection.CreatePersp(0.5625f, 0.5f, 1.0f, 100.0f, false);
    ASSERT_TRUE(device->DrawSfxBegin());
    // The arguments are chosen for their edge cases: a negative bias of -0.25, and 20 given twice
    // so that the distance between the two is 0.
    ASSERT_TRUE(device->DrawSfxSSAO(GFXColor().SetR8G8B8A8(0x336699FFu), Device::kSfxBlendTypeModulate, 1.0f,
                                    2.0f, 0.8f, -0.25f, 20.0f, 20.0f, 32, packed, normals, 1.0f, 100.0f,
                                    projection));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].hVertexProgram, VertexProgram(55));
    EXPECT_EQ(aDraws[0].hFragmentProgram, FragmentProgram(75 + 0x10000));
    // One past the last index: nine fixed customs, 0 to 8, and 32 kernel entries, 9 to 40, make
    // 41.
    EXPECT_EQ(context->GetFragmentConstantHighest(), 41u);
    // The highest index alone would not reveal a gap, so each custom from 0 to 40 must also be
    // marked as written.
    for (uint32_t k = 0; k <= 40; ++k)
        EXPECT_TRUE(context->GetFragmentConstantMask().Get(k)) << k;
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(0), 160, 90, 0, 2.0f));
    // The strength is shared out over the samples, 0.8 / 32 = 0.025, so a different sample count
    // does not change the overall darkening.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(1), 100.0f, 0.5f, 0.5f, 0.8f / 32));
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(2), 1, 0.25f, 2, 0));
    // The reciprocal of 20 - 20 is replaced by 0, so the term drops out and no infinity reaches
    // the program.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(6), 20.0f, 0.0f, 0, 0));
    // The colour bytes as fractions: 0x33 is 51, and 51 / 255 = 0.2, then 0.4 and 0.6. The fourth
    // component is 0, so the colour's alpha of 0xFF is not passed on.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(8), 0x33 / 255.0f, 0x66 / 255.0f,
                              0x99 / 255.0f, 0));
    Matrix44 const &p = projection;
    // Elements of one row lie four apart in m, so 3, 7, 11 and 15 are the matrix's last row.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(5), p.m[3], p.m[7], p.m[11], p.m[15]));
    Vector4 const *kernel = device->GetRandomHemisphereKernel();
    // Compared with the device's own kernel and not with fixed numbers, so the test holds whatever
    // directions the kernel contains, as long as their order is kept.
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(9 + i), kernel[i].x, kernel[i].y,
                                  kernel[i].z, 0))
            << i;
    GFXTexture *noise = device->GetNoiseTexture();
    ASSERT_NE(noise, nullptr);
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(1), 160, 90, 1, 1));
    // The scale is the number of times the noise fits into the normal texture, so one noise texel
    // covers one normal texel. It uses the normals' 96 rows, not the 90 of the packed texture.
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(2), 160.0f / noise->GetWidth(),
                              96.0f / noise->GetHeight(), 1, 1));
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(7), 160, 96, 1, 1));
    // The projection's inverse, row by row.
    Matrix44 inverse = projection;
    // Inverts the copy in place and leaves the projection as it was. Row 0 of the inverse is
    // elements 0, 4, 8 and 12.
    ASSERT_TRUE(inverse.Invert());
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(3), inverse.m[0], inverse.m[4], inverse.m[8],
                              inverse.m[12]));
    for (uint32_t stage = 0; stage < 3; ++stage)
        EXPECT_TRUE(aDraws[0].Nearest(stage)) << stage;
    EXPECT_EQ(aDraws[0].aTextures[2], noise->GetDeviceHandle());
    // Coordinates run past 1 wherever the noise is smaller than the normal texture, so this stage
    // must repeat, where begin had set clamping.
    EXPECT_EQ(aDraws[0].aWrapU[2], Ctx::kAddressMirroredRepeat);
    EXPECT_EQ(aDraws[0].aWrapV[2], Ctx::kAddressMirroredRepeat);
    device->DrawSfxEnd();
}

// Colour grading weighs the current table in and the previous one out by
// the crossfade; filtering 0 and 3 read the tables nearest; the tables'
// stages are let go after the draw.
TEST_F(SfxFixture, ColourGradingWeighsItsTables)
{
    GFXTexture *frame = Texture(64, 64);
    GFXTexture *lut = Texture(16, 16, 16);
    // Larger than the current table, 32 against 16, so the scale and offset constants tell which
    // of the two was used.
    GFXTexture *previous = Texture(32, 32, 32);
    struct Case
    {
        char const *sName;
        // Either may be null but not both: the pass refuses to draw without any table, as the
        // failing cases show.
        GFXTexture *pLut, *pPrevious;
        float fMaster, fCrossfade;
        uint8_t iFiltering;
        uint64_t iFragment;
        // The weight is the master, held to at most 1, times the share of the table shown. A lone
        // current table counts by the crossfade, a lone previous one by the rest: min(2, 1) * (1 -
        // 0.5) = 0.5. With both, the master 0.8 stands alone and the crossfade goes to the
        // program.
        float fWeight;
        bool bNearestTables;
        // Only iOn is compared in this test. Across the rows blending is on exactly when the
        // weight is below 1, so the ungraded target shows through for the remainder.
        SfxBlend oBlend;
    } const cases[] = {
        {"current table fading in from nothing", lut, nullptr, 1.0f, 0.0f, 0, 77, 0.0f, true, {1, 256, 512}},
        {"current table in full", lut, nullptr, 1.0f, 1.0f, 3, 77, 1.0f, true, kSfxOff},
        {"previous table half gone, master clamped", nullptr, previous, 2.0f, 0.5f, 1, 77, 0.5f, false,
         kSfxAlpha},
        {"both tables mixed by the program", lut, previous, 0.8f, 0.25f, 2, 78, 0.8f, false, kSfxAlpha},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        aDraws.clear();
        ASSERT_TRUE(device->DrawSfxBegin());
        ASSERT_TRUE(
            device->DrawSfxColorGrading(frame, c.fMaster, c.pLut, c.pPrevious, c.fCrossfade, c.iFiltering));
        ASSERT_EQ(aDraws.size(), 1u);
        SfxDraw const &d = aDraws[0];
        EXPECT_EQ(d.hFragmentProgram, FragmentProgram(c.iFragment));
        // The table bound first: the current one if there is one, otherwise the previous one,
        // which then takes over its stage and its constant.
        GFXTexture *primary = c.pLut != nullptr ? c.pLut : c.pPrevious;
        float const n = float(primary->GetWidth());
        // Maps 0 to 1 onto the centres of the first and last texel. For n = 16 the scale is 15 /
        // 16 = 0.9375 and the offset 0.5 / 16 = 0.03125, so 1 lands on 0.96875, which is 15.5 /
        // 16; without this the ends would be read at the table's edges.
        EXPECT_TRUE(
            SfxConstantIs(context->GetFragmentProgramConstant(0), (n - 1) / n, 0.5f / n, c.fWeight, 0));
        // Program 78 is the one that mixes two tables, so only then is there a second constant.
        // Its 32 is the width of the previous table, and 0.25 is the crossfade.
        if (c.iFragment == 78) {
            EXPECT_TRUE(
                SfxConstantIs(context->GetFragmentProgramConstant(1), 31.0f / 32, 0.5f / 32, 0.25f, 0));
        }
        EXPECT_EQ(d.aTextures[1], primary->GetDeviceHandle());
        EXPECT_EQ(d.Nearest(1), c.bNearestTables);
        EXPECT_TRUE(d.Nearest(0));
        EXPECT_EQ(d.Word(Ctx::kStateBlending), c.oBlend.iOn);
        // Stages 1 and 2 must both be empty, including after the cases that used a single table.
        EXPECT_EQ(context->GetStage(1).pTexture, nullptr);
        EXPECT_EQ(context->GetStage(2).pTexture, nullptr);
        device->DrawSfxEnd();
    }
}

// Scissor of the offscreen soft particles from a rectangle of the
// viewport, clamped to it; additive or scaled-destination blending.
TEST_F(SfxFixture, SoftParticlesAreScissoredToTheirRectangle)
{
    GFXTexture *particles = Texture(32, 32);
    struct Case
    {
        // Low corner and then high corner, in viewport coordinates from -1 to 1. On the 64 x 64
        // target (-1, -1, 0, 0.5) reaches column (0 + 1) / 2 * 64 = 32 and row 1.5 / 2 * 64 = 48.
        // Values outside, such as -2 and 2, are cut back to the whole viewport.
        Vector4 vRect;
        bool bAdditive;
        // X, y, width and height, not two corners: the rectangle from (0, 0.5) to (1, 1) begins at
        // 32, 48 and is 32 wide but only 16 high.
        uint32_t aScissor[4];
        SfxBlend oBlend;
    } const cases[] = {
        {Vector4(-2, -2, 2, 2), true, {0, 0, 64, 64}, {1, Ctx::kBlendOne, Ctx::kBlendOne}},
        {Vector4(-1, -1, 0, 0.5f), false, {0, 0, 32, 48}, {1, Ctx::kBlendOne, Ctx::kBlendSourceAlpha}},
        {Vector4(0, 0.5f, 1, 1), false, {32, 48, 32, 16}, {1, Ctx::kBlendOne, Ctx::kBlendSourceAlpha}},
    };
    for (Case const &c : cases) {
        // The left edge, -2, -1 or 0, differs in each row and so is enough to name the case.
        SCOPED_TRACE(c.vRect.x);
        aDraws.clear();
        ASSERT_TRUE(device->DrawSfxBegin());
        ASSERT_TRUE(device->DrawSfxApplyOffscreenSoftParticles(particles, c.bAdditive, c.vRect));
        ASSERT_EQ(aDraws.size(), 1u);
        SfxDraw const &d = aDraws[0];
        // Read from the draw, because the scissor matters at that moment; the context could
        // already hold something else once the pass has returned.
        EXPECT_EQ(d.Word(Ctx::kStateScissorX), c.aScissor[0]);
        EXPECT_EQ(d.Word(Ctx::kStateScissorY), c.aScissor[1]);
        EXPECT_EQ(d.Word(Ctx::kStateScissorWidth), c.aScissor[2]);
        EXPECT_EQ(d.Word(Ctx::kStateScissorHeight), c.aScissor[3]);
        EXPECT_EQ(d.Word(Ctx::kStateBlendSourceColor), c.oBlend.iSource);
        EXPECT_EQ(d.Word(Ctx::kStateBlendDestinationColor), c.oBlend.iDestination);
        device->DrawSfxEnd();
    }
}

// On a device counting rows from the top, the scissor is measured down from
// the viewport's own (already counted from the top) rows: for the lower half
// of a 64-row target, the whole rectangle is rows 32 to 64.
TEST_F(SfxFixture, SoftParticleScissorOnRowsFromTheTop)
{
    GFXTexture *particles = Texture(32, 32);
    GFXRenderTarget *target = device->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    // Both the viewport and the capability flag are changed for this test, and both are put back
    // at its end.
    GFXViewport const saved = target->GetViewport();
    GFXViewport lower;
    lower.fHeight = 0.5f;
    target->SetViewport(lower);
    device->GetCaps().windowRowsFromTop = 1;
    struct Case
    {
        Vector4 vRect;
        // The viewport holds rows 32 to 64. The rectangle's upper edge, 0, is the viewport's
        // middle, 16 rows below its top, so the scissor starts at row 32 + 16 = 48 and is 16 high.
        // Counting from the bottom would give row 32 in its place.
        uint32_t aScissor[4];
    } const cases[] = {
        {Vector4(-2, -2, 2, 2), {0, 32, 64, 32}},
        {Vector4(-1, -1, 0, 0), {0, 48, 32, 16}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.vRect.w);
        aDraws.clear();
        ASSERT_TRUE(device->DrawSfxBegin());
        ASSERT_TRUE(device->DrawSfxApplyOffscreenSoftParticles(particles, true, c.vRect));
        ASSERT_EQ(aDraws.size(), 1u);
        // Steps through four neighbouring state words from kStateScissorX on, so it depends on x,
        // y, width and height following one another in that order.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(aDraws[0].Word(Ctx::StateWord(Ctx::kStateScissorX + k)), c.aScissor[k]) << k;
        device->DrawSfxEnd();
    }
    device->GetCaps().windowRowsFromTop = 0;
    target->SetViewport(saved);
}

// Stage states a pass sets during its draw and puts back after it.
TEST_F(SfxFixture, PassesPutBackTheStagesTheyChanged)
{
    GFXTexture *frame = Texture(64, 64);
    GFXTexture *map = Texture(32, 32);
    GFXTexture *depth = Texture(64, 64);
    ASSERT_TRUE(device->DrawSfxBegin());

    // A distortion map clamped across and repeated down.
    ASSERT_TRUE(device->DrawSfxDistortionMap(frame, Device::kSfxBlendTypeAlpha, 0.5f, 0.1f, map, 0.25f, 0.5f,
                                             2.0f, 3.0f, 1, 0));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].hVertexProgram, VertexProgram(8));
    EXPECT_EQ(aDraws[0].hFragmentProgram, FragmentProgram(12));
    EXPECT_EQ(aDraws[0].aTextures[1], map->GetDeviceHandle());
    EXPECT_EQ(aDraws[0].aWrapU[1], Ctx::kAddressClampToEdge);
    EXPECT_EQ(aDraws[0].aWrapV[1], Ctx::kAddressRepeat);
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(2), 0.25f, 0.5f, 0, 0));
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(3), 2, 3, 1, 1));
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(0), 64, 64, 0.1f, 0));
    // Turns a stored byte into a signed shift: byte 127 gives 2 * 127 / 255 - 254 / 255 = 0, so a
    // map filled with 127 moves nothing. An offset of -1 would leave a small constant drift.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(1), 2, -254.0f / 255, 0, 0));
    // From here on the context is read and not the draw: the map is gone from stage 1 and the
    // repeat set for it is clamping again.
    EXPECT_EQ(context->GetStage(1).pTexture, nullptr);
    EXPECT_EQ(context->GetStage(1).aValues[Ctx::kStageWrapU], Ctx::kAddressClampToEdge);
    EXPECT_EQ(context->GetStage(1).aValues[Ctx::kStageWrapV], Ctx::kAddressClampToEdge);

    // A depth copy writes depth only, then colour again and no depth.
    aDraws.clear();
    // Off only for this one call, so the copy runs through the fixed-function path and the passes
    // further down get their programs back.
    device->SetUseFragmentPrograms(false);
    ASSERT_TRUE(device->DrawSfxDepthCopy(depth));
    device->SetUseFragmentPrograms(true);
    ASSERT_EQ(aDraws.size(), 1u);
    // A write mask of 0 keeps the colour target untouched while depth is written; after the pass
    // the two are the other way round again, as begin set them.
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateColorWriteMask), 0u);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateDepthWrite), 1u);
    EXPECT_TRUE(aDraws[0].Nearest(0));
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateColorWriteMask), 15u);
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateDepthWrite), 0u);

    // A copy of colour and depth writes both, reading both nearest; then no
    // depth, and the depth stage let go and linear again.
    aDraws.clear();
    device->SetUseFragmentPrograms(false);
    ASSERT_TRUE(device->DrawSfxColorAndDepthCopy(frame, depth));
    device->SetUseFragmentPrograms(true);
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateColorWriteMask), 15u);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateDepthWrite), 1u);
    EXPECT_EQ(aDraws[0].aTextures[1], depth->GetDeviceHandle());
    EXPECT_TRUE(aDraws[0].Nearest(0));
    EXPECT_TRUE(aDraws[0].Nearest(1));
    EXPECT_EQ(context->GetRequestedState(Ctx::kStateDepthWrite), 0u);
    EXPECT_EQ(context->GetStage(1).pTexture, nullptr);
    EXPECT_EQ(context->GetStage(1).aValues[Ctx::kStageMinFilter], Ctx::kMinLinear);
    EXPECT_EQ(context->GetStage(0).aValues[Ctx::kStageMinFilter], Ctx::kMinLinear);

    // The camera motion blur reads depth nearest, then lets it go.
    aDraws.clear();
    Matrix44 const identity = Matrix44().SetIdentity();
    GFXTexture *rect = Texture(60, 40);
    // One texture serves as both colour and depth, which is enough here since only the filter and
    // binding of stage 1 matter.
    ASSERT_TRUE(
        device->DrawSfxVelocityBlur(rect, Device::kSfxBlendTypeReplace, 1.0f, rect, identity, identity));
    ASSERT_EQ(aDraws.size(), 1u);
    EXPECT_TRUE(aDraws[0].Nearest(1));
    EXPECT_EQ(context->GetStage(1).pTexture, nullptr);
    EXPECT_EQ(context->GetStage(1).aValues[Ctx::kStageMinFilter], Ctx::kMinLinear);
    device->DrawSfxEnd();
}

// Without a depth texture the depth-aware blur is the plain blur; the
// wave distortion clamps its frequency; a fill with a colour puts the
// colour times the factor in the vertex and emissive colours.
TEST_F(SfxFixture, PassesThatStandInForOthersOrClampTheirArguments)
{
    GFXTexture *frame = Texture(128, 64);
    ASSERT_TRUE(device->DrawSfxBegin());
    ASSERT_TRUE(device->DrawSfxBlurU(frame, Device::kSfxBlendTypeAlpha, 0.5f, 1.5f));
    // Copied by value, because the next pass overwrites the same constants and a reference would
    // end up comparing them with themselves.
    Ctx::ProgramConstant const plain[2] = {context->GetVertexProgramConstant(0),
                                           context->GetFragmentProgramConstant(1)};
    // Wiped between the two passes, so the match below can only come from the second pass writing
    // the steps anew. 64 is the tag of vertex custom 0.
    context->SetVertexProgramConstant(0, 64, 0, 0, 0, 0);
    // The null depth texture makes the closing arguments 1, 2 and 3 irrelevant: program and
    // constants must equal those of the plain blur.
    ASSERT_TRUE(device->DrawSfxSmartBlurU(frame, Device::kSfxBlendTypeAlpha, 0.5f, 1.5f, nullptr, 1, 2, 3));
    ASSERT_EQ(aDraws.size(), 2u);
    EXPECT_EQ(aDraws[1].hFragmentProgram, aDraws[0].hFragmentProgram);
    EXPECT_EQ(aDraws[1].hFragmentProgram, FragmentProgram(3));
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(0), plain[0].aValues[0], plain[0].aValues[1],
                              plain[0].aValues[2], 0));
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(1), plain[1].aValues[0],
                              plain[1].aValues[1], plain[1].aValues[2], plain[1].aValues[3]));

    // A frequency of 0 is raised to 0.1 and an amplitude of 2.0 lowered to 1.0, the values found
    // in components 0 and 3 below.
    ASSERT_TRUE(device->DrawSfxDistortion(frame, Device::kSfxBlendTypeAlpha, 1.0f, 2.0f, 10.0f, 0.0f));
    Ctx::ProgramConstant const wave = context->GetFragmentProgramConstant(0);
    EXPECT_EQ(wave.aValues[0], 0.1f);
    EXPECT_EQ(wave.aValues[1], 0.1f);
    EXPECT_EQ(wave.aValues[3], 1.0f);
    // The other end of the range: 2000 is cut to 1000, while amplitude 0.5 is within its limit and
    // stays. The tilings 10 and 20 give the same component 2, so both are at or above the tiling's
    // upper limit.
    ASSERT_TRUE(device->DrawSfxDistortion(frame, Device::kSfxBlendTypeAlpha, 1.0f, 0.5f, 20.0f, 2000.0f));
    Ctx::ProgramConstant const fast = context->GetFragmentProgramConstant(0);
    EXPECT_EQ(fast.aValues[0], 1000.0f);
    EXPECT_EQ(fast.aValues[2], wave.aValues[2]);
    EXPECT_EQ(fast.aValues[3], 0.5f);

    aDraws.clear();
    ASSERT_TRUE(device->DrawSfxColor(GFXColor().SetR8G8B8A8(0xFF8000FFu), Device::kSfxBlendTypeAlpha, 0.5f));
    ASSERT_EQ(aDraws.size(), 1u);
    // Computed with GFXColor's own scaling and packing, so the test does not depend on how half of
    // 0xFF is rounded.
    uint32_t const expected = (GFXColor().SetR8G8B8A8(0xFF8000FFu) * 0.5f).GetR8G8B8A8();
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateVertexColor), expected);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateMaterialEmissive), expected);
    EXPECT_EQ(aDraws[0].hVertexProgram, VertexProgram(59));
    EXPECT_EQ(aDraws[0].hFragmentProgram, FragmentProgram(41));
    // A fill has nothing to sample, so stage 0 must be empty at the draw and not hold a texture
    // from the pass before.
    EXPECT_EQ(aDraws[0].aTextures[0], 0u);

    // Soft shadows multiply the target by the shadow image over the
    // device's shadow ambient colour.
    aDraws.clear();
    device->SetShadowAmbient(GFXColor().SetR8G8B8A8(0x404040FFu));
    ASSERT_TRUE(device->DrawSfxApplySoftShadows(frame));
    ASSERT_EQ(aDraws.size(), 1u);
    // Source factor zero and destination factor source colour give target times shadow image, so a
    // white shadow texel leaves the target as it is.
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateBlending), 1u);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateBlendSourceColor), Ctx::kBlendZero);
    EXPECT_EQ(aDraws[0].Word(Ctx::kStateBlendDestinationColor), Ctx::kBlendSourceColor);
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(0), 0x40 / 255.0f, 0x40 / 255.0f,
                              0x40 / 255.0f, 1));
    device->DrawSfxEnd();
}

// On a device that addresses constants by their tag, fragment custom k
// lands in register 5 + k and vertex custom k in 64 + k.
TEST_F(SfxFixture, TagAddressedConstantsLandInTheConventionsRegisters)
{
    // Must be set before the pass, since it changes where the pass writes its constants, and set
    // back at the end for other tests.
    device->GetCaps().programConstantsBySecondIndex = 1;
    GFXTexture *rect = Texture(100, 50);
    ASSERT_TRUE(device->DrawSfxBegin());
    ASSERT_TRUE(device->DrawSfxDepthOutline(GFXColor().SetR8G8B8A8(0xFFFFFFFFu), Device::kSfxBlendTypeAlpha,
                                            1.0f, 0.1f, 2.0f, 1.0f, 2.0f, rect, 1.0f, 10.0f));
    // The thickness of 2 texels is fragment custom 3, so it is found at 5 + 3 = 8; the texture
    // size is vertex custom 1, at 64 + 1 = 65.
    EXPECT_TRUE(SfxConstantIs(context->GetFragmentProgramConstant(8), 2, 2, 0, 0));
    EXPECT_TRUE(SfxConstantIs(context->GetVertexProgramConstant(65), 100, 50, 1, 1));
    device->DrawSfxEnd();
    device->GetCaps().programConstantsBySecondIndex = 0;
}

// The frame drawn through a vertex grid: the grid is drawn as a triangle
// list, then the run's quad is the source again, for the passes after it.
TEST_F(SfxFixture, AGridDistortionPutsTheQuadBack)
{
    GFXTexture *frame = Texture(64, 64);
    GFXVertexBuffer *grid = nullptr;
    // Six vertices make two triangles. The count differs from the quad's four, so the recorded
    // draws show which buffer was used.
    ASSERT_TRUE(
        GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPT, GFXVertexBuffer::kUsageStatic, 0, 6, &grid));
    ASSERT_TRUE(device->DrawSfxBegin());
    GFXVertexBuffer *quad = nullptr;
    // Taken after begin, since the quad is the vertex source only during a run, and before the
    // grid pass replaces it.
    device->GetVertexSource(quad);
    ASSERT_TRUE(device->DrawSfxDistortionGrid(frame, grid));
    // An ordinary pass straight after the grid, to prove by a real draw that the quad is back and
    // not just that the source pointer says so.
    ASSERT_TRUE(device->DrawSfxByPass(frame, Device::kSfxBlendTypeReplace, 1.0f));
    ASSERT_EQ(aDraws.size(), 2u);
    EXPECT_EQ(aDraws[0].iMode, 4u); // triangles
    EXPECT_EQ(aDraws[0].iCount, 6u);
    EXPECT_EQ(aDraws[0].hFragmentProgram, FragmentProgram(60));
    EXPECT_EQ(aDraws[1].iMode, 6u);
    EXPECT_EQ(aDraws[1].iCount, 4u);
    GFXVertexBuffer *after = nullptr;
    device->GetVertexSource(after);
    EXPECT_EQ(after, quad);
    // The streams read the quad again, not the grid.
    Ctx::Stream const &position = context->GetStream(Ctx::kStreamPosition);
    // If both buffers had the same device object, the comparison below could not tell the quad's
    // stream from the grid's.
    ASSERT_NE(grid->GetDeviceObject(), quad->GetDeviceObject());
    EXPECT_EQ(position.hBuffer, quad->GetDeviceObject());
    // With a device object the stream's pointer is an offset into it, here null; without one, when
    // the handle is 0, it has to point at the quad's data in system memory.
    EXPECT_EQ(position.pPointer, quad->GetDeviceObject() != 0 ? nullptr : quad->GetSystemData());
    device->DrawSfxEnd();
    grid->Release();
}
