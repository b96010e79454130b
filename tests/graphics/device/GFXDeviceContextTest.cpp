/*
 * Checks how a rendering context tracks its state: what a reset writes, which words a flush hands
 * to the back end, and how single setters behave. A back end is a table of function pointers
 * registered per driver kind, so one fixture registers a table whose flush hook copies the dirty
 * words into a static map. A changed value goes into the requested state and sets a dirty bit;
 * after FlushStates the bits are clear and the value counts as applied. Tests of single writes
 * therefore reset and flush first, to start from clear bits.
 */
#include "DeviceTestSupport.h"

#include "graphics/device/GFXDeviceContext.h"

#include <cstring>
#include <map>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

using Context = GFXDeviceContext;

// A back end that records the words its flush applies: exactly those whose
// dirty bits are set.
std::map<uint32_t, uint32_t> &FlushedWords()
{
    // The flush hook is a plain function pointer and gets no test object to write to, so the
    // record lives in static storage. It outlasts a test, and SetUp has to empty it for the next
    // one.
    static std::map<uint32_t, uint32_t> words;
    return words;
}

int &FlushCount()
{
    static int count = 0;
    return count;
}

// Selects words by the context's own dirty bits, so it depends on running before they are cleared.
// A later flush overwrites the entries of words it sees again and keeps the rest, which is why the
// tests empty the map between flushes.
void RecordingFlush(Context &context)
{
    ++FlushCount();
    for (uint32_t w = 0; w < Context::kStateWordCount; ++w)
        if (context.IsStateDirty(Context::StateWord(w)))
            FlushedWords()[w] = context.GetRequestedState(Context::StateWord(w));
}

// The table is registered under this kind and takes effect once the same kind is made current, so
// both calls in SetUp and the removal in TearDown must agree on it.
constexpr uint8_t kRecordingKind = 3;
// Entries are matched by position, the flush hook being the second. The table is registered by
// address, so it needs static storage.
Context::BackEnd const kRecordingBackEnd = {nullptr, RecordingFlush, nullptr, nullptr,
                                            nullptr, nullptr,        nullptr, nullptr};

// The driver kind and the registered tables belong to the context class, not to one context, so a
// change here reaches other tests in the same process. The fixture therefore puts back the kind it
// found.
class RecordingBackEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before SetDriverKind, which replaces the value that TearDown needs.
        iSavedKind = Context::GetDriverKind();
        Context::SetBackEnd(kRecordingKind, &kRecordingBackEnd);
        Context::SetDriverKind(kRecordingKind);
        FlushedWords().clear();
        FlushCount() = 0;
    }
    void TearDown() override
    {
        Context::SetBackEnd(kRecordingKind, nullptr);
        Context::SetDriverKind(iSavedKind);
    }

    uint8_t iSavedKind = 0;
    Context oContext;
};

uint32_t FloatBits(float f)
{
    uint32_t bits;
    // A state word holds a float as its bit pattern, not as a converted number: 1.0f becomes
    // 0x3F800000, not 1. Copying the bytes gives that pattern without breaking the aliasing rules.
    memcpy(&bits, &f, sizeof(bits));
    return bits;
}

} // namespace

TEST(GFXDeviceContext, ResetValuesMatchTheStateTable)
{
    struct Case
    {
        Context::StateWord eWord;
        uint32_t iValue;
    } const cases[] = {
        {Context::kStateBlending, 0},
        {Context::kStateBlendSourceColor, 256},
        {Context::kStateBlendDestinationColor, 512},
        {Context::kStateAlphaTest, 0},
        {Context::kStateAlphaFunction, 4096},
        {Context::kStateAlphaReference, 0},
        {Context::kStateColorMaterial, 0},
        {Context::kStateColorWriteMask, 15},
        {Context::kStateCulling, 0},
        {Context::kStateDepthTest, 0},
        {Context::kStateDepthWrite, 0},
        {Context::kStateFog, 0},
        {Context::kStateFogColor, 255},
        {Context::kStateFogDensity, 0},
        {Context::kStateLighting, 0},
        {Context::kStateNormalize, 0},
        {Context::kStateDepthBias, 0},
        {Context::kStateStencilTest, 0},
        {Context::kStateStencilWriteMask, 0xFFFFFFFFu},
        {Context::kStateStencilFunction, 32768},
        {Context::kStateStencilReference, 0},
        {Context::kStateStencilReadMask, 0xFFFFFFFFu},
        {Context::kStateStencilFailOperation, 262144},
        {Context::kStateDepthPassOperation, 262144},
        {Context::kStateDepthFailOperation, 262144},
        {Context::kStateShadeModel, 67108864},
        {Context::kStateCulledFace, 33554432},
        {Context::kStateFillMode, 256},
        {Context::kStateDepthFunction, 2048},
        {Context::kStateDepthBiasValue, 0},
        {Context::kStateLineWidth, FloatBits(1.0f)},
        {Context::kStateMaterialEmissive, 0},
        {Context::kStateMaterialAmbient, 0},
        {Context::kStateMaterialDiffuse, 255},
        {Context::kStateMaterialSpecular, 0},
        {Context::kStateMaterialShininess, 64},
        {Context::kStateStageConstantColor, 255},
        {Context::kStateLineSmoothing, 0},
        {Context::kStateViewportX, 0},
        {Context::kStateViewportY, 0},
        {Context::kStateViewportWidth, 0},
        {Context::kStateViewportHeight, 0},
        {Context::kStateSeparateAlphaBlending, 0},
        {Context::kStateBlendSourceAlpha, 32},
        {Context::kStateBlendDestinationAlpha, 16},
        {Context::kStateSlopeScaleDepthBias, 1},
        {Context::kStateScissorX, 0},
        {Context::kStateScissorY, 0},
        {Context::kStateScissorWidth, 0},
        {Context::kStateScissorHeight, 0},
    };
    // The filler 0x12345678 equals none of the reset values in the table, so a word that the reset
    // skipped cannot pass by chance.
    Context context;
    // Dirty the words, then reset: every listed word returns to its value.
    for (uint32_t w = 0; w < Context::kStateWordCount; ++w)
        context.SetState(Context::StateWord(w), 0x12345678u);
    // Flushing clears the dirty bits set by the loop, so the full masks checked at the end can
    // only come from ResetStates.
    context.FlushStates();
    context.ResetStates();
    for (Case const &c : cases)
        EXPECT_EQ(context.GetRequestedState(c.eWord), c.iValue) << "word " << c.eWord;
    // The constant vertex colour and the two fog parameters are not reset.
    for (Context::StateWord w :
         {Context::kStateVertexColor, Context::kStateFogParameter2, Context::kStateFogParameter3})
        EXPECT_EQ(context.GetRequestedState(w), 0x12345678u) << "word " << w;
    // Both masks are full although three words kept their values: a reset marks words for the next
    // flush whether or not it changed them.
    EXPECT_EQ(context.GetDirtyMask1(), 0xFFFFFFFFu);
    EXPECT_EQ(context.GetDirtyMask2(), 0xFFFFFFFFu);
}

TEST_F(DeviceFixture, NullDeviceFillsTheCapabilityRecordAndResetsEveryStage)
{
    GFXDeviceCaps zero;
    // The records are compared with memcmp, which also sees padding bytes; memset clears those
    // along with the fields.
    memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(memcmp(&oDevice.GetCaps(), &zero, sizeof(zero)), 0) << "a fresh record is all zero";

    ASSERT_TRUE(InitNull());
    // Starting from the zero record makes the comparison cover the fields not named below as well:
    // they must still be zero after the null device has started.
    GFXDeviceCaps expected = zero;
    expected.revision = 1;
    expected.maxTextureUnits = 8;
    expected.maxTextureSize = 4096;
    expected.maxVertexProgramParameters = 4096;
    expected.maxVertexProgramLocalParameters = 4096;
    expected.maxVertexProgramEnvParameters = 4096;
    expected.maxFragmentProgramImageUnits = 8;
    expected.colorFormat24 = 1;
    expected.colorFormat32 = 3;
    EXPECT_EQ(memcmp(&oDevice.GetCaps(), &expected, sizeof(expected)), 0);

    // With eight units every stage is reset to the stage table.
    uint32_t const stageReset[Context::kStageValueCount] = {15, 4,  7,  7,  7,  7,  15, 4, 7, 7, 7,
                                                            7,  31, 19, 19, 23, 29, 1,  0, 0, 0, 0};
    Context *context = oDevice.GetCurrentRenderingContext();
    ASSERT_NE(context, nullptr);
    // Gives each stage a write to undo. Writing to a stage also raises the stage count to cover
    // it, so the count checked below is the one the reset leaves.
    for (uint32_t stage = 0; stage < Context::kStageCount; ++stage)
        context->SetTextureStageState(stage, Context::kStageWrapU, Context::kAddressClampToEdge);
    context->ResetStates();
    EXPECT_EQ(context->GetStageCount(), 8u);
    for (uint32_t stage = 0; stage < Context::kStageCount; ++stage) {
        Context::Stage const &s = context->GetStage(stage);
        // As with the state words, a reset marks the whole stage dirty, including values that
        // already matched.
        EXPECT_EQ(s.iDirty, 0xFFFFFFFFu);
        for (uint32_t i = 0; i < Context::kStageValueCount; ++i)
            EXPECT_EQ(s.aValues[i], stageReset[i]) << "stage " << stage << " value " << i;
    }
}

TEST_F(RecordingBackEnd, FlushHandsOverExactlyTheDirtyWords)
{
    // After a reset every word is handed over, changed or not.
    oContext.ResetStates();
    oContext.FlushStates();
    // The map has one entry per word index, so its size equals the word count only if no word was
    // left out.
    EXPECT_EQ(FlushedWords().size(), size_t(Context::kStateWordCount));
    EXPECT_EQ(oContext.GetDirtyMask1(), 0u);
    EXPECT_EQ(oContext.GetDirtyMask2(), 0u);

    // A word changed and restored within the frame is written once; equal
    // writes mark nothing.
    FlushedWords().clear();
    oContext.SetState(Context::kStateColorWriteMask, 0);
    // The first write made 0 the requested value, so writing 15 is a change again. The bit stays
    // set and the flush hands over 15, although 15 is also what was applied last.
    oContext.SetState(Context::kStateColorWriteMask, 15);
    // The reset already requested this comparison, so the write changes nothing and the depth
    // function is absent from the expected map.
    oContext.SetState(Context::kStateDepthFunction, Context::kCompareLessOrEqual);
    // One call fills four separate state words, each with its own dirty bit and its own entry in
    // the map.
    oContext.SetScissor(1, 2, 3, 4);
    oContext.FlushStates();
    std::map<uint32_t, uint32_t> const expected = {{Context::kStateColorWriteMask, 15},
                                                   {Context::kStateScissorX, 1},
                                                   {Context::kStateScissorY, 2},
                                                   {Context::kStateScissorWidth, 3},
                                                   {Context::kStateScissorHeight, 4}};
    EXPECT_EQ(FlushedWords(), expected);
    // The flush also brings the applied copy up to date with the requested one.
    EXPECT_EQ(oContext.GetAppliedState(Context::kStateScissorHeight), 4u);

    FlushedWords().clear();
    // With no write since the last flush no bit is set, so the hook finds nothing to record.
    oContext.FlushStates();
    EXPECT_TRUE(FlushedWords().empty());
}

TEST_F(RecordingBackEnd, SettersFollowTheirRules)
{
    oContext.ResetStates();
    // Clears the bits that the reset set on every word; otherwise the check that blending is not
    // dirty would fail.
    oContext.FlushStates();

    // Blend modes set the two colour factors; unknown kinds change nothing.
    oContext.SetBlendMode(Context::kBlendModeAdd);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendSourceColor), 256u);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendDestinationColor), 32u);
    oContext.SetBlendMode(Context::kBlendModeModulate);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendSourceColor), 16u);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendDestinationColor), 64u);
    oContext.SetBlendMode(3);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendSourceColor), 16u);
    EXPECT_EQ(oContext.GetRequestedState(Context::kStateBlendDestinationColor), 64u);
    // Choosing a blend mode sets factors only. Blending itself is a separate word and has to be
    // switched on by its own write.
    EXPECT_FALSE(oContext.IsStateDirty(Context::kStateBlending));

    // Stage values raise the stage count to cover the stage.
    oContext.SetStageCount(2);
    // Stage indices start at 0, so a write to stage 5 raises the count from 2 to 6.
    oContext.SetTextureStageState(5, Context::kStageMagFilter, Context::kMagLinear);
    EXPECT_EQ(oContext.GetStageCount(), 6u);
    EXPECT_EQ(oContext.GetStage(5).iDirty & (1u << Context::kStageMagFilter), 1u << Context::kStageMagFilter);

    // A texture already bound keeps its kind byte.
    GFXHandle const handles[1] = {42};
    oContext.SetTexture(1, handles, Context::kTextureKindCube);
    // The same handle with another kind: the second call leaves the stage as a cube texture, so
    // binding again is no way to change the kind.
    oContext.SetTexture(1, handles, Context::kTextureKindVolume);
    EXPECT_EQ(oContext.GetStage(1).iTextureKind, Context::kTextureKindCube);

    // Constant register 200 is bit 8 of the mask's seventh word.
    oContext.SetVertexProgramConstant(200, 3, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(oContext.GetVertexConstantMask().GetWord(6), 1u << 8);
    EXPECT_EQ(oContext.GetVertexConstantLowest(), 200u);
    // The upper bound is one past the last register written, so the single register 200 gives the
    // range 200 to 201.
    EXPECT_EQ(oContext.GetVertexConstantHighest(), 201u);
    EXPECT_EQ(oContext.GetVertexProgramConstant(200).aValues[3], 4.0f);

    // Leaving a scene that was never entered fails.
    EXPECT_FALSE(oContext.EndScene());
}
