/*
 * Draws through the engine's Direct3D 9 back end on a test double that keeps the device's state, a
 * journal of calls and a record of draws, and compares these with expected Direct3D values.
 * Lower-level tests request states on the context, flush them, and read back what the device holds
 * or count journal lines. The frame tests draw a whole scene through the kernel's device and
 * compare it with the same scene sent through the OpenGL back end. Tests that count calls must
 * clear the journal after their preparation, and whatever a test creates must be released before
 * the kernel goes, because TearDown expects no live Direct3D objects.
 */
#include "files/ResourceFactory.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/d3d9/GFXDeviceD3D9.h"
#include "graphics/device/GFXLight.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/KernelTestSupport.h"
#include "FrameComparisonSupport.h"
#include "platform/d3d9/D3D9StandIn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceDrawD3D9Tests {

namespace D3D = Platform::D3D9;
using Ctx = GFXDeviceContext;

// Direct3D 9 takes float render states as the raw bits in a 32-bit word, so expected values are
// written the same way: 1.0f becomes 0x3F800000. Copying the bytes avoids the undefined behaviour
// of reading a float through an integer pointer.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// The kernel's device started on the Direct3D 9 stand-in.
class D3D9KernelDeviceFixture : public KernelTest::KernelFixture
{
protected:
    void SetUp() override
    {
        // Reset comes first because it would undo the settings, and the settings come before the
        // kernel and the device start, so that Init finds Direct3D 9 installed.
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().iUtilityVersion = 43;
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, false, false));
        // Makes sure the device really started on Direct3D 9; on another driver the context has no
        // Direct3D device for the tests to look at.
        ASSERT_EQ(device->GetDriver(), GFXDevice::kDriverDirect3D9);
        context = Ctx::GetCurrent();
        ASSERT_NE(context, nullptr);
        d3d = GetContextDevice_DX9(context);
        ASSERT_NE(d3d, nullptr);
    }

    void TearDown() override
    {
        // The device's lights, sources and material are cleared before Release drops the objects
        // behind them. The live count is read after the kernel has gone and before Reset, the one
        // moment at which it shows what was left behind.
        device->RemoveAllLights();
        device->SetVertexSource(nullptr);
        device->SetIndexSource(nullptr);
        device->SetMaterial(nullptr);
        device->UseDrawOfDriver(GFXDevice::kDriverNone);
        Release();
        KernelFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "the device lets go of what it had bound";
        D3D::Reset();
    }
    // What a fixture made, released before the kernel goes.
    virtual void Release() {}

    GFXDevice *device = nullptr;
    Ctx *context = nullptr;
    D3D::Device *d3d = nullptr;
};

// The same device inside a scene, its context driven directly.
class StatesD3D9Fixture : public D3D9KernelDeviceFixture
{
protected:
    void SetUp() override
    {
        D3D9KernelDeviceFixture::SetUp();
        // A failed ASSERT in the base leaves just the base's SetUp, so it has to be checked here
        // before d3d is used.
        if (HasFatalFailure())
            return;
        // The scene is opened on the Direct3D device itself, since these tests draw through the
        // context and never call the engine device's BeginScene.
        ASSERT_EQ(d3d->BeginScene(), D3D::kOK);
    }
    void Release() override
    {
        // Gives back the one reference that CreateTexture returned; without it the live object
        // count in TearDown would not reach 0.
        for (D3D::Texture *t : aTextures)
            t->Release();
    }

    // A fresh requested block, applied once, with the journal emptied.
    void Settle()
    {
        // The reset renews the requested states and the flush brings the device in line with them.
        // Clearing the journal last keeps that traffic out of the counts a test makes afterwards.
        context->ResetStates();
        context->FlushStates();
        D3D::Journal().clear();
    }

    // Makes a small managed texture and returns the address of a stored handle, the form
    // SetTexture takes. Returns null when creation fails, which the callers check with an ASSERT.
    // The fixture keeps the reference and releases it in Release.
    GFXHandle *Texture()
    {
        D3D::Texture *t = nullptr;
        if (d3d->CreateTexture(4, 4, 1, 0, D3D::kFormatA8R8G8B8, D3D::kPoolManaged, t) != D3D::kOK)
            return nullptr;
        aTextures.push_back(t);
        aHandles.push_back(reinterpret_cast<GFXHandle>(t));
        return &aHandles.back();
    }

    // Counts journal lines containing the text, so the text has to be exact enough: ".SetTexture "
    // with its trailing space leaves out ".SetTextureStageState", and "27=" cannot match a state
    // whose number merely starts with 27.
    static int Count(std::string const &part)
    {
        int n = 0;
        for (std::string const &line : D3D::Journal())
            n += line.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    std::vector<D3D::Texture *> aTextures;
    // A deque, because adding at its end leaves existing elements where they are; a vector could
    // move them and break the pointers Texture has handed out.
    std::deque<GFXHandle> aHandles;
};

TEST_F(StatesD3D9Fixture, RequestedWordsBecomeRenderStates)
{
    // One row requests the words in order and then reads a single render state. Expected numbers
    // are Direct3D's own codes. Alpha reference 0.5 gives 0.5 x 255 = 127.5, cut to 127; write
    // mask 0x15 keeps its low four bits, 5; colour 0x11223344, with alpha in the last byte,
    // becomes 0x44112233 with alpha in front.
    struct Case
    {
        char const *sName;
        std::vector<std::pair<Ctx::StateWord, uint32_t>> aWords;
        uint32_t iState;
        uint32_t iExpected;
    } const cases[] = {
        {"blending on", {{Ctx::kStateBlending, 1}}, D3D::kRSAlphaBlendEnable, 1},
        {"source: destination colour", {{Ctx::kStateBlendSourceColor, 128}}, D3D::kRSSourceBlend, 9},
        {"source: inverse source alpha", {{Ctx::kStateBlendSourceColor, 512}}, D3D::kRSSourceBlend, 6},
        {"destination: source colour", {{Ctx::kStateBlendDestinationColor, 64}}, D3D::kRSDestinationBlend, 3},
        {"destination: inverse source colour",
         {{Ctx::kStateBlendDestinationColor, 1024}},
         D3D::kRSDestinationBlend,
         4},
        {"alpha test on", {{Ctx::kStateAlphaTest, 1}}, D3D::kRSAlphaTestEnable, 1},
        {"alpha function greater", {{Ctx::kStateAlphaFunction, 4096}}, D3D::kRSAlphaFunction, 5},
        {"alpha reference 0.5 truncates to 127",
         {{Ctx::kStateAlphaReference, Bits(0.5f)}},
         D3D::kRSAlphaReference,
         127},
        {"colour writes: the low four bits", {{Ctx::kStateColorWriteMask, 0x15}}, D3D::kRSColorWriteEnable, 5},
        {"culling off", {{Ctx::kStateCulling, 0}}, D3D::kRSCullMode, D3D::kCullNone},
        {"front faces culled: counter-clockwise",
         {{Ctx::kStateCulling, 1}, {Ctx::kStateCulledFace, Ctx::kCullFront}},
         D3D::kRSCullMode,
         D3D::kCullCounterClockwise},
        {"back faces culled: clockwise",
         {{Ctx::kStateCulling, 1}, {Ctx::kStateCulledFace, Ctx::kCullBack}},
         D3D::kRSCullMode,
         D3D::kCullClockwise},
        {"depth function never", {{Ctx::kStateDepthFunction, 16384}}, D3D::kRSZFunction, 1},
        {"depth function always", {{Ctx::kStateDepthFunction, 32768}}, D3D::kRSZFunction, 8},
        {"depth function greater", {{Ctx::kStateDepthFunction, 4096}}, D3D::kRSZFunction, 5},
        {"depth writes off", {{Ctx::kStateDepthWrite, 0}}, D3D::kRSZWriteEnable, 0},
        {"fog on", {{Ctx::kStateFog, 1}}, D3D::kRSFogEnable, 1},
        {"fog is exponential-squared", {{Ctx::kStateFogDensity, Bits(0.25f)}}, D3D::kRSFogTableMode, 2},
        {"fog density", {{Ctx::kStateFogDensity, Bits(0.25f)}}, D3D::kRSFogDensity, Bits(0.25f)},
        {"fog colour in alpha-red-green-blue order",
         {{Ctx::kStateFogColor, 0x11223344u}},
         D3D::kRSFogColor,
         0x44112233u},
        {"normalize on", {{Ctx::kStateNormalize, 1}}, D3D::kRSNormalizeNormals, 1},
        {"wireframe", {{Ctx::kStateFillMode, 512}}, D3D::kRSFillMode, D3D::kFillWireframe},
        {"points", {{Ctx::kStateFillMode, 2048}}, D3D::kRSFillMode, D3D::kFillPoint},
        {"depth bias with polygon offset on",
         {{Ctx::kStateDepthBias, 1}, {Ctx::kStateDepthBiasValue, Bits(-2.0f)}},
         D3D::kRSDepthBias,
         Bits(-2.0f)},
        {"no depth bias with polygon offset off",
         {{Ctx::kStateDepthBias, 0}, {Ctx::kStateDepthBiasValue, Bits(-2.0f)}},
         D3D::kRSDepthBias,
         0},
        {"line smoothing", {{Ctx::kStateLineSmoothing, 1}}, D3D::kRSAntialiasedLineEnable, 1},
        {"flat shading", {{Ctx::kStateShadeModel, Ctx::kShadeFlat}}, D3D::kRSShadeMode, D3D::kShadeFlat},
        {"smooth shading", {{Ctx::kStateShadeModel, Ctx::kShadeSmooth}}, D3D::kRSShadeMode, D3D::kShadeGouraud},
        {"texture factor", {{Ctx::kStateStageConstantColor, 0x80402010u}}, D3D::kRSTextureFactor, 0x10804020u},
        {"colour material takes vertex colour for diffuse",
         {{Ctx::kStateColorMaterial, 1}},
         D3D::kRSDiffuseMaterialSource,
         D3D::kMaterialSourceColor1},
        {"colour material takes vertex colour for ambient",
         {{Ctx::kStateColorMaterial, 1}},
         D3D::kRSAmbientMaterialSource,
         D3D::kMaterialSourceColor1},
        {"colour material keeps the material's emissive",
         {{Ctx::kStateColorMaterial, 1}},
         D3D::kRSEmissiveMaterialSource,
         D3D::kMaterialSourceMaterial},
        {"colour material makes the ambient state white", {{Ctx::kStateColorMaterial, 1}}, D3D::kRSAmbient,
         0xFFFFFFFFu},
    };
    for (Case const &c : cases) {
        Settle();
        for (auto const &[word, value] : c.aWords) {
            // A value equal to the applied one is not dirty: go through
            // another value first so that each case is a change.
            context->SetState(word, value + 1);
            context->FlushStates();
            context->SetState(word, value);
        }
        // Applies the last word's real value. With two words, the first one's real value has
        // already gone out with the flush inside the second word's round.
        context->FlushStates();
        EXPECT_EQ(d3d->GetRenderState(c.iState), c.iExpected) << c.sName;
    }

    // The alpha test knows less-or-equal and greater only: never and always
    // leave the function as it was.
    for (uint32_t other : {uint32_t(Ctx::kCompareNever), uint32_t(Ctx::kCompareAlways)}) {
        // Greater is applied anew in each round, so the 5 read afterwards is the kept value: as
        // the depth function rows show, never would translate to 1 and always to 8.
        context->SetState(Ctx::kStateAlphaFunction, Ctx::kCompareGreater);
        context->FlushStates();
        context->SetState(Ctx::kStateAlphaFunction, other);
        context->FlushStates();
        EXPECT_EQ(d3d->GetRenderState(D3D::kRSAlphaFunction), 5u) << other;
    }
}

// Counts calls in the journal in three steps: a flush with nothing changed, a flush with one
// change of each kind, and a flush after a device reset.
TEST_F(StatesD3D9Fixture, EachStateChangeReachesTheDeviceOnce)
{
    GFXHandle *texture = Texture();
    ASSERT_NE(texture, nullptr);
    Settle();
    // Binds the texture and flushes it before counting starts, so the binding itself is not among
    // the calls counted below.
    context->SetTexture(0, texture, 0);
    context->FlushStates();
    // Nothing changed: no state call at all, though stages are applied.
    D3D::Journal().clear();
    context->SetStageCount(Ctx::kStageCount);
    context->FlushStates();
    EXPECT_EQ(Count(".SetRenderState"), 0);
    EXPECT_EQ(Count(".SetTextureStageState"), 0);
    EXPECT_EQ(Count(".SetSamplerState"), 0);
    EXPECT_EQ(Count(".SetTexture "), 0);

    // One word, one stage value, one sampler value: one call each.
    context->SetState(Ctx::kStateBlending, context->GetAppliedState(Ctx::kStateBlending) != 0 ? 0 : 1);
    // The wrap mode belongs to the sampler and the colour operation to the texture stage, so the
    // two requests end in different calls. Journal keys are Direct3D numbers: sampler 0, state 1
    // (address U) becomes 3, clamp; stage 0, state 1 (colour operation) becomes 7, add.
    context->SetTextureStageState(0, Ctx::kStageWrapU, Ctx::kAddressClampToEdge);
    context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpAdd);
    context->FlushStates();
    EXPECT_EQ(Count(".SetRenderState"), 1);
    EXPECT_EQ(Count(".SetRenderState 27="), 1);
    EXPECT_EQ(Count(".SetTextureStageState"), 1);
    EXPECT_EQ(Count(".SetTextureStageState 0 1=0x7"), 1);
    EXPECT_EQ(Count(".SetSamplerState"), 1);
    EXPECT_EQ(Count(".SetSamplerState 0 1=0x3"), 1);

    // A reset puts the device's states back: the next flush sends again.
    D3D::Journal().clear();
    // Resetting a Direct3D 9 device returns its states to their defaults. If the context still
    // took its earlier values for applied, the next flush would see no difference and skip them.
    ASSERT_TRUE(device->HandleGraphicContextLoss(0, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_EQ(d3d->GetResetCount(), 1u);
    context->ResetStates();
    context->FlushStates();
    EXPECT_GT(Count(".SetRenderState 27="), 0);
}

// Every render, stage and sampler state a device holds, by call name.
std::map<std::string, uint32_t> HeldStates(D3D::Device const &d3d)
{
    // Keys are spelled like the journal's calls, state numbers included, so that a mismatch names
    // the call concerned.
    std::map<std::string, uint32_t> held;
    for (uint32_t s = 0; s < D3D::kRenderStateCount; ++s)
        held["SetRenderState " + std::to_string(s)] = d3d.GetRenderState(s);
    for (uint32_t stage = 0; stage < D3D::kStageCount; ++stage) {
        // Stage and sampler state numbers start at 1 in Direct3D 9, while render states are walked
        // from 0.
        for (uint32_t t = 1; t < D3D::kStageStateCount; ++t)
            held["SetTextureStageState " + std::to_string(stage) + " " + std::to_string(t)] =
                d3d.GetTextureStageState(stage, t);
        for (uint32_t t = 1; t < D3D::kSamplerStateCount; ++t)
            held["SetSamplerState " + std::to_string(stage) + " " + std::to_string(t)] =
                d3d.GetSamplerState(stage, t);
    }
    return held;
}

// A device made in the storage of a released one (the stand-in reuses it
// here, as an allocator may) starts from the default states: a flush of the
// same requested states leaves it holding what the first device held.
TEST_F(StatesD3D9Fixture, ADeviceMadeWhereAReleasedOneLayGetsEveryState)
{
    D3D::GetSettings().bReuseReleasedDeviceStorage = true;
    Settle();
    std::map<std::string, uint32_t> const first = HeldStates(*d3d);
    // Kept to compare addresses; the object behind it is gone after Shutdown.
    D3D::Device const *released = d3d;

    device->Shutdown();
    ASSERT_TRUE(device->Init(0, 0, 64, 48, false, false, 0, false, nullptr, true, false, false, false));
    context = Ctx::GetCurrent();
    ASSERT_NE(context, nullptr);
    d3d = GetContextDevice_DX9(context);
    // The test means something only if the new device has the old address: that is the case in
    // which remembered states of the old device could be mistaken for those of the new one.
    ASSERT_EQ(d3d, released);
    // The scene opened in SetUp belonged to the released device, so the new one needs its own
    // before states are flushed.
    ASSERT_EQ(d3d->BeginScene(), D3D::kOK);
    Settle();
    std::map<std::string, uint32_t> const second = HeldStates(*d3d);
    // Both maps are built by the same loops over fixed ranges, so their keys agree and at() finds
    // every call.
    for (auto const &[call, value] : first)
        EXPECT_EQ(second.at(call), value) << call;
}

TEST_F(StatesD3D9Fixture, StageOperationsArgumentsAndCoordinates)
{
    // iValue and iCode are the engine's stage value and its setting; iStageState is where the
    // result is read. The argument slots shift: the engine's arguments 0, 1 and 2 go to Direct3D's
    // 1, 2 and 0, since Direct3D keeps the third operand in argument 0. Some results combine
    // flags: 0x22 is texture (2) with alpha replicated (0x20), and 0x103 is three coordinates with
    // the projected flag 0x100.
    struct Case
    {
        char const *sName;
        uint32_t iValue;
        uint32_t iCode;
        uint32_t iStageState;
        uint32_t iExpected;
    } const cases[] = {
        {"colour modulate", Ctx::kStageColorOperation, Ctx::kOpModulate, D3D::kTSSColorOperation, 4},
        {"colour modulate 2x", Ctx::kStageColorOperation, Ctx::kOpModulate2x, D3D::kTSSColorOperation, 5},
        {"colour add", Ctx::kStageColorOperation, Ctx::kOpAdd, D3D::kTSSColorOperation, 7},
        {"colour interpolate is lerp", Ctx::kStageColorOperation, Ctx::kOpInterpolate, D3D::kTSSColorOperation,
         26},
        {"colour select", Ctx::kStageColorOperation, Ctx::kOpSelectArgument0, D3D::kTSSColorOperation, 2},
        {"colour bump map", Ctx::kStageColorOperation, Ctx::kOpBumpEnvMap, D3D::kTSSColorOperation, 22},
        {"alpha add", Ctx::kStageAlphaOperation, Ctx::kOpAdd, D3D::kTSSAlphaOperation, 7},
        {"alpha select", Ctx::kStageAlphaOperation, Ctx::kOpSelectArgument0, D3D::kTSSAlphaOperation, 2},
        {"alpha interpolate modulates", Ctx::kStageAlphaOperation, Ctx::kOpInterpolate, D3D::kTSSAlphaOperation,
         4},
        {"first colour argument: previous is current", Ctx::kStageColorArgument0, Ctx::kArgPrevious,
         D3D::kTSSColorArgument1, 1},
        {"second colour argument: constant is the factor", Ctx::kStageColorArgument1, Ctx::kArgConstant,
         D3D::kTSSColorArgument2, 3},
        {"third colour argument replicates alpha", Ctx::kStageColorArgument2, Ctx::kArgTexture0,
         D3D::kTSSColorArgument0, 0x22},
        {"vertex colour is diffuse", Ctx::kStageAlphaArgument0, Ctx::kArgVertexColor, D3D::kTSSAlphaArgument1, 0},
        {"second alpha argument", Ctx::kStageAlphaArgument1, Ctx::kArgTexture, D3D::kTSSAlphaArgument2, 2},
        {"third alpha argument", Ctx::kStageAlphaArgument2, Ctx::kArgPrevious, D3D::kTSSAlphaArgument0, 1},
        {"sphere map: camera-space normals", Ctx::kStageTexCoordGeneration, Ctx::kTexGenSphereMap,
         D3D::kTSSTexCoordIndex, 0x10000},
        {"sphere map: two coordinates", Ctx::kStageTexCoordGeneration, Ctx::kTexGenSphereMap,
         D3D::kTSSTextureTransformFlags, 2},
        {"object linear: camera-space positions", Ctx::kStageTexCoordGeneration, Ctx::kTexGenObjectLinear,
         D3D::kTSSTexCoordIndex, 0x20000},
        {"eye linear: three coordinates projected", Ctx::kStageTexCoordGeneration, Ctx::kTexGenEyeLinear,
         D3D::kTSSTextureTransformFlags, 0x103},
        {"no generation", Ctx::kStageTexCoordGeneration, Ctx::kTexGenNone, D3D::kTSSTextureTransformFlags, 0},
    };
    GFXHandle *texture = Texture();
    ASSERT_NE(texture, nullptr);
    for (Case const &c : cases) {
        Settle();
        // The stage needs a texture, because a stage without one has its operations disabled and
        // would hide the translated value.
        context->SetTexture(1, texture, 0);
        // Flushes a neighbouring code first, so that the real code is a change even where it
        // equals the default. What the neighbour translates to is not checked.
        context->SetTextureStageState(1, c.iValue, c.iCode + 1);
        context->FlushStates();
        context->SetTextureStageState(1, c.iValue, c.iCode);
        context->FlushStates();
        EXPECT_EQ(d3d->GetTextureStageState(1, c.iStageState), c.iExpected) << c.sName;
    }

    // The bump matrix goes with the bump operation.
    Settle();
    context->SetTexture(1, texture, 0);
    // Element 2 of the 2 x 2 matrix is row 1, column 0, which is why it is read back as matrix
    // entry 10. It is written straight into the stage, and the bump operation requested next has
    // to carry it to the device.
    context->GetStage(1).aBumpMatrix[2] = 0.75f;
    context->SetTextureStageState(1, Ctx::kStageColorOperation, Ctx::kOpBumpEnvMap);
    context->FlushStates();
    EXPECT_EQ(d3d->GetTextureStageState(1, D3D::kTSSBumpMatrix10), Bits(0.75f));

    // Sphere mapping with a texture matrix: the fixed matrix, then it.
    Settle();
    Matrix44 scale;
    scale.SetIdentity();
    // Doubles x alone, so x shows the product of both matrices while y still shows the fixed one.
    scale.m[0] = 2.0f;
    context->SetTexture(0, texture, 0);
    context->SetTextureMatrix(0, scale);
    context->SetTextureStageState(0, Ctx::kStageTextureMatrix, 1);
    context->SetTextureStageState(0, Ctx::kStageTexCoordGeneration, Ctx::kTexGenSphereMap);
    context->FlushStates();
    D3D::Matrix const &t = d3d->GetTransform(D3D::kTransformTexture0);
    // The fixed matrix maps a normal's x from -1..1 to 0..1 as 0.5x + 0.5; doubling that gives x +
    // 1, so both scale and translation are 1. In the opposite order the result would be x + 0.5,
    // and m[12] would tell the difference.
    EXPECT_FLOAT_EQ(t.m[0], 1.0f) << "0.5 x 2";
    EXPECT_FLOAT_EQ(t.m[5], 0.5f);
    EXPECT_FLOAT_EQ(t.m[12], 1.0f) << "translation 0.5 x 2";
    EXPECT_FLOAT_EQ(t.m[13], 0.5f);
}

// Takes the texture of stage 0 away and gives it back while the requested operations stay the
// same. The flush has to look at whether a texture is present, not just at which stage values
// changed, or the stage would stay disabled after the texture returns.
TEST_F(StatesD3D9Fixture, StagesLosingTheirTextureDisableAndComeBack)
{
    GFXHandle *texture = Texture();
    ASSERT_NE(texture, nullptr);
    Settle();
    context->SetTexture(0, texture, 0);
    // A modulate 2x operation, 5 in Direct3D, so that its return later cannot be confused with the
    // disabled operation.
    context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpModulate2x);
    context->FlushStates();
    EXPECT_EQ(d3d->GetTextureStageState(0, D3D::kTSSColorOperation), 5u);
    EXPECT_EQ(d3d->GetTexture(0), reinterpret_cast<D3D::Object *>(*texture));

    context->SetTexture(0, nullptr, 0);
    context->FlushStates();
    EXPECT_EQ(d3d->GetTexture(0), nullptr);
    EXPECT_EQ(d3d->GetTextureStageState(0, D3D::kTSSColorOperation), D3D::kOpDisable);
    EXPECT_EQ(d3d->GetTextureStageState(0, D3D::kTSSAlphaOperation), D3D::kOpDisable);

    // The texture returns with no stage value changed: its operations do.
    context->SetTexture(0, texture, 0);
    context->FlushStates();
    EXPECT_EQ(d3d->GetTextureStageState(0, D3D::kTSSColorOperation), 5u);
    EXPECT_EQ(d3d->GetTextureStageState(0, D3D::kTSSAlphaOperation), D3D::kOpSelectArgument1)
        << "the stage's own alpha operation, select";
}

TEST_F(StatesD3D9Fixture, SamplerStatesFollowTheCaps)
{
    // The three flags are device capabilities, the next three columns the engine's wrap, minify
    // and magnify codes, and the last four the Direct3D values expected. Missing capabilities
    // cause fallbacks: wrap code 20 gives address 2 with mirroring and 1 without, code 22 gives 4
    // with border clamping and 3 without. Minify code 28 gives linear filtering with mip filter 2,
    // which drops to 0 without mipmaps.
    struct Case
    {
        char const *sName;
        bool bMipmaps, bMirror, bBorder;
        uint32_t iWrap, iMin, iMag;
        uint32_t iAddress, iMinFilter, iMipFilter, iMagFilter;
    } const cases[] = {
        {"nearest", true, true, true, 19, 23, 29, 1, 1, 0, 1},
        {"nearest, nearest mip", true, true, true, 20, 24, 30, 2, 1, 1, 2},
        {"nearest, nearest mip without mipmaps", false, false, true, 20, 24, 30, 1, 1, 0, 2},
        {"nearest, linear mip", true, true, true, 21, 25, 30, 3, 1, 2, 2},
        {"nearest, linear mip without mipmaps", false, true, false, 22, 25, 30, 3, 2, 0, 2},
        {"linear", true, true, true, 22, 26, 30, 4, 2, 0, 2},
        {"linear, nearest mip", true, true, true, 19, 27, 30, 1, 2, 1, 2},
        {"linear, linear mip", true, true, true, 19, 28, 29, 1, 2, 2, 1},
        {"linear, linear mip without mipmaps", false, true, true, 19, 28, 29, 1, 2, 0, 1},
    };
    GFXHandle *texture = Texture();
    ASSERT_NE(texture, nullptr);
    // A reference, so the rows below change the capabilities the device itself holds; they are set
    // before the states are requested and flushed.
    GFXDeviceCaps &caps = device->GetCaps();
    for (Case const &c : cases) {
        caps.mipmaps = c.bMipmaps;
        caps.mirroredRepeat = c.bMirror;
        caps.borderClamp = c.bBorder;
        caps.anisotropicFiltering = 1;
        Settle();
        context->SetTexture(2, texture, 0);
        context->SetTextureStageState(2, Ctx::kStageWrapV, c.iWrap);
        context->SetTextureStageState(2, Ctx::kStageMinFilter, c.iMin);
        context->SetTextureStageState(2, Ctx::kStageMagFilter, c.iMag);
        // Asked for in every row: 4 has to arrive as the anisotropy limit while the minify filter
        // stays the one in the table.
        context->SetTextureStageState(2, Ctx::kStageMaxAnisotropy, 4);
        context->FlushStates();
        EXPECT_EQ(d3d->GetSamplerState(2, D3D::kSampAddressV), c.iAddress) << c.sName;
        EXPECT_EQ(d3d->GetSamplerState(2, D3D::kSampMinFilter), c.iMinFilter) << c.sName;
        EXPECT_EQ(d3d->GetSamplerState(2, D3D::kSampMipFilter), c.iMipFilter) << c.sName;
        EXPECT_EQ(d3d->GetSamplerState(2, D3D::kSampMagFilter), c.iMagFilter) << c.sName;
        EXPECT_EQ(d3d->GetSamplerState(2, D3D::kSampMaxAnisotropy), 4u) << c.sName;
    }
}

// Goes through four situations in turn: two lights with a material, lighting without lights,
// colour material, and more lights than the device has slots. The middle steps build on the states
// left by the one before, and Settle starts the last one afresh.
TEST_F(StatesD3D9Fixture, LightsMaterialAndUnlitColour)
{
    Settle();
    context->SetState(Ctx::kStateLighting, 1);
    // Colours are red, green, blue, alpha from the top byte down, so this diffuse is (128/255, 1,
    // 0). Multiplied by the directional light's (1, 128/255, 0) it gives 128/255 in red and in
    // green, and 0 in blue.
    context->SetState(Ctx::kStateMaterialDiffuse, 0x80FF00FFu);
    // Blue 1 of 255 is the smallest step above black, enough to have specular lighting switched
    // on.
    context->SetState(Ctx::kStateMaterialSpecular, 0x000001FFu);
    context->SetState(Ctx::kStateMaterialShininess, Bits(12.0f));
    context->GetDirLights().Add({GFXColor().SetR8G8B8A8(0xFF8000FFu), Vector3(0.0f, 0.0f, -1.0f)});
    context->GetPntLights().Add({GFXColor().SetR8G8B8A8(0xFFFFFFFFu), Vector3(1.0f, 2.0f, 3.0f), 0.25f});
    context->FlushStates();

    // Directional lights take the first slots and point lights follow, so the directional light is
    // light 0 and the point light is light 1.
    D3D::Light const &sun = d3d->GetLight(0);
    EXPECT_EQ(sun.eType, D3D::kLightDirectional);
    EXPECT_NEAR(sun.oDiffuse.r, 128.0f / 255.0f, 1e-6f) << "1 x 128/255";
    EXPECT_NEAR(sun.oDiffuse.g, 128.0f / 255.0f, 1e-6f) << "128/255 x 1";
    EXPECT_NEAR(sun.oDiffuse.b, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(sun.vDirection.z, -1.0f);
    EXPECT_TRUE(d3d->IsLightEnabled(0));
    D3D::Light const &lamp = d3d->GetLight(1);
    EXPECT_EQ(lamp.eType, D3D::kLightPoint);
    EXPECT_FLOAT_EQ(lamp.fRange, 10000.0f);
    EXPECT_FLOAT_EQ(lamp.fAttenuation0, 0.0f) << "no constant attenuation";
    // The single attenuation value serves as both the linear and the quadratic factor. With
    // Direct3D's 1 / (a0 + a1 d + a2 d²), a distance of 2 gives 1 / (0 + 0.5 + 1), about 0.67.
    EXPECT_FLOAT_EQ(lamp.fAttenuation1, 0.25f);
    EXPECT_FLOAT_EQ(lamp.fAttenuation2, 0.25f);
    EXPECT_FLOAT_EQ(lamp.vPosition.y, 2.0f);
    EXPECT_TRUE(d3d->IsLightEnabled(1));
    for (uint32_t i = 2; i < 8; ++i)
        EXPECT_FALSE(d3d->IsLightEnabled(i)) << i;
    // The light's colour already contains the material's diffuse, so the material itself is white;
    // sending the diffuse here too would apply it twice.
    EXPECT_FLOAT_EQ(d3d->GetMaterial().oDiffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(d3d->GetMaterial().fPower, 12.0f);
    EXPECT_EQ(d3d->GetRenderState(D3D::kRSSpecularEnable), 1u) << "blue 1 is a specular colour";
    EXPECT_EQ(d3d->GetRenderState(D3D::kRSLocalViewer), 1u);

    // No lights and no colour material: lit by nothing, showing the current
    // colour as emissive.
    context->GetDirLights().RemoveAll(false);
    context->GetPntLights().RemoveAll(false);
    context->SetState(Ctx::kStateVertexColor, 0x336699CCu);
    context->FlushStates();
    EXPECT_EQ(d3d->GetRenderState(D3D::kRSLighting), 1u);
    // The current colour 0x336699CC is split: green 0x66 shows up in the emissive colour, while
    // alpha 0xCC travels in the diffuse colour, whose red stays 0.
    EXPECT_NEAR(d3d->GetMaterial().oEmissive.g, 0x66 / 255.0f, 1e-6f);
    EXPECT_NEAR(d3d->GetMaterial().oDiffuse.a, 0xCC / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(d3d->GetMaterial().oDiffuse.r, 0.0f);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_FALSE(d3d->IsLightEnabled(i)) << i;
    EXPECT_EQ(Count(".LightEnable 8="), 0) << "the device has lights 0 to 7";

    // With colour material, lighting goes off.
    context->SetState(Ctx::kStateColorMaterial, 1);
    context->FlushStates();
    EXPECT_EQ(d3d->GetRenderState(D3D::kRSLighting), 0u);

    // More lights than the device has: the first eight.
    Settle();
    context->SetState(Ctx::kStateLighting, 1);
    // The x position numbers the lights, so finding x = 7 in slot 7 shows that the order is kept
    // and that the ninth light, x = 8, is the one left out.
    for (uint32_t i = 0; i < 9; ++i)
        context->GetPntLights().Add({GFXColor().SetR8G8B8A8(0xFFFFFFFFu), Vector3(float(i), 0.0f, 0.0f), 0.5f});
    context->FlushStates();
    EXPECT_EQ(Count(".SetLight 8 "), 0);
    EXPECT_EQ(Count(".LightEnable 8="), 0);
    EXPECT_FLOAT_EQ(d3d->GetLight(7).vPosition.x, 7.0f);
    EXPECT_TRUE(d3d->IsLightEnabled(7));
}

// Expects the viewport on the device once Clear has run, and the clear colour rearranged from
// 0x11223344 to 0x44112233, alpha first. Flags 0x3 are Direct3D's target flag 1 plus depth flag 2;
// the stencil flag 4 is absent.
TEST_F(StatesD3D9Fixture, ClearSetsTheViewportAndConvertsTheColour)
{
    Settle();
    context->SetViewport(4, 8, 16, 32);
    D3D::Journal().clear();
    ASSERT_TRUE(context->Clear(true, true, false, GFXColor().SetR8G8B8A8(0x11223344u), true, true, true, true));
    EXPECT_EQ(d3d->GetViewport().iX, 4u);
    EXPECT_EQ(d3d->GetViewport().iHeight, 32u);
    EXPECT_EQ(Count(".Clear flags=0x3 color=0x44112233 z=1 stencil=0"), 1);
}

// Positions in hardware buffers: stream 0 is the buffer, the stream base
// (one vertex here) moves the first vertex; indexed draws span min to max.
TEST_F(StatesD3D9Fixture, HardwareStreamsDrawFromTheirBuffers)
{
    D3D::Buffer *vertices = nullptr;
    D3D::Buffer *indices = nullptr;
    // Room for five vertices of three floats, 12 bytes each, and for six 16-bit indices. Vertex
    // format 0x2 is a bare position.
    ASSERT_EQ(d3d->CreateVertexBuffer(5 * 12, D3D::kUsageWriteOnly, 0x2, D3D::kPoolManaged, vertices), D3D::kOK);
    ASSERT_EQ(d3d->CreateIndexBuffer(6 * 2, D3D::kUsageWriteOnly, D3D::kFormatIndex16, D3D::kPoolManaged, indices),
              D3D::kOK);
    Settle();
    // A null pointer with a buffer handle makes this a hardware stream; further down a pointer
    // with handle 0 selects system memory instead.
    context->SetStream(Ctx::kStreamPosition, nullptr, reinterpret_cast<GFXHandle>(vertices), 0, 12, true);
    // Given in bytes: 12 over a stride of 12 is base vertex 1.
    context->SetStreamBaseOffset(12);
    context->SetBackEndWord(kContextWordFVF_DX9, 0x2);
    // Three vertices of a strip starting at vertex 1 make one triangle. A plain draw has no base
    // vertex parameter, so the base is added to the start: 1 + 1 = 2.
    context->DrawPrimitives(D3D::kPrimitiveTriangleStrip, 1, 3);
    // Three indices that lie between 1 and 3. Here the base vertex is passed on separately, so the
    // minimum stays 1 and the vertex count is 3 - 1 + 1 = 3.
    context->DrawIndexedPrimitives(D3D::kPrimitiveTriangleList, 0, 3, 2, reinterpret_cast<GFXHandle>(indices), 1,
                                   3);
    // A reference to the device's own list, so the draw from system memory made later appears in
    // it as the third record.
    std::vector<D3D::DrawRecord> const &draws = d3d->GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].sCall, "DrawPrimitive");
    EXPECT_EQ(draws[0].sVertices, vertices->GetName());
    EXPECT_EQ(draws[0].iStartIndex, 2u) << "first vertex 1 after the base vertex 1";
    EXPECT_EQ(draws[0].iPrimitiveCount, 1u);
    EXPECT_EQ(draws[0].iFVF, 0x2u);
    EXPECT_EQ(draws[1].sCall, "DrawIndexedPrimitive");
    EXPECT_EQ(draws[1].sIndices, indices->GetName());
    EXPECT_EQ(draws[1].iBaseVertex, 1);
    EXPECT_EQ(draws[1].iMinIndex, 1u);
    EXPECT_EQ(draws[1].iVertexCount, 3u) << "indices 1 to 3";

    // The same range from system memory.
    float const positions[5 * 3] = {};
    // The indices have to stay within the range 1 to 3 given to the draw, because that range is
    // what the vertex count is derived from.
    uint16_t const order[3] = {1, 2, 3};
    context->SetStream(Ctx::kStreamPosition, positions, 0, 0, 12, true);
    context->DrawIndexedPrimitivesFromMemory(D3D::kPrimitiveTriangleList, order, 3, 2, 1, 3);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].sCall, "DrawIndexedPrimitiveUP");
    EXPECT_EQ(draws[2].iMinIndex, 1u);
    EXPECT_EQ(draws[2].iVertexCount, 3u) << "indices 1 to 3";
    // The streams are cleared before the last references to the buffers are dropped, so the
    // context does not go on naming released objects.
    context->ClearStreams();
    vertices->Release();
    indices->Release();
}

// Checks two conversion functions that need no device, hence a plain TEST without a fixture.
TEST(StatesD3D9Tables, PrimitiveCountsAndVertexFormats)
{
    // Elements left over are dropped: 7 points of a line list make 3 lines and 8 of a triangle
    // list make 2 triangles. A strip or fan of triangles gives two fewer than its vertices, and a
    // line strip one fewer. Too few elements must give 0, as an unsigned 1 - 2 would wrap to a
    // huge count.
    struct Count
    {
        uint32_t iMode, iElements, iPrimitives;
    } const counts[] = {
        {D3D::kPrimitiveLineList, 7, 3},     {D3D::kPrimitiveLineStrip, 5, 4},
        {D3D::kPrimitiveLineStrip, 0, 0},    {D3D::kPrimitiveTriangleList, 8, 2},
        {D3D::kPrimitiveTriangleStrip, 6, 4}, {D3D::kPrimitiveTriangleFan, 5, 3},
        {D3D::kPrimitiveTriangleFan, 1, 0},  {D3D::kPrimitivePointList, 9, 9},
    };
    for (Count const &c : counts)
        EXPECT_EQ(PrimitiveCount_DX9(c.iMode, c.iElements), c.iPrimitives) << c.iMode << " " << c.iElements;
    // The result is a sum of Direct3D vertex format bits: 0x112 is position 0x2, normal 0x10 and
    // one texture set 0x100, while 0x252 adds diffuse 0x40 and has two sets. Formats without such
    // a code, including the numbers 0 and 21, give 0.
    struct Format
    {
        uint32_t iFormat, iFVF;
    } const formats[] = {
        {1, 0x112}, {3, 0x40},  {5, 0x42},  {6, 0x142}, {8, 0x252}, {9, 0x212}, {11, 0x352},
        {15, 0x152}, {20, 0x102}, {2, 0},    {4, 0},     {10, 0},    {0, 0},     {21, 0},
    };
    for (Format const &f : formats)
        EXPECT_EQ(VertexFormatFVF_DX9(f.iFormat), f.iFVF) << f.iFormat;
}

using FrameComparison::GLDraw;

// The kernel's device started on the Direct3D 9 stand-in draws the
// comparison scene; the same scene is drawn again through the OpenGL back
// end's submission into a recording context table.
class DrawD3D9Fixture : public D3D9KernelDeviceFixture
{
protected:
    void SetUp() override
    {
        D3D9KernelDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // With both kinds of programs off, the scene goes through the fixed-function states and
        // vertex formats that these tests compare.
        device->SetUseVertexPrograms(false);
        device->SetUseFragmentPrograms(false);
        oScene.Make(kernel);
        quad = oScene.quad;
        indices = oScene.indices;
        lit = oScene.lit;
        texture = oScene.texture;
    }

    void Release() override { oScene.Release(); }

    // One frame of the scene.
    void DrawScene() { oScene.Draw(device); }

    FrameComparison::Scene oScene;
    // These four are borrowed from oScene for short access; the fixture does not release them
    // itself.
    GFXVertexBuffer *quad = nullptr;
    GFXIndexBuffer *indices = nullptr;
    GFXMaterial *lit = nullptr;
    GFXTexture *texture = nullptr;
};

// Each render, stage and sampler state call of a frame changes the value
// the device held: none repeats what it already has.
TEST_F(DrawD3D9Fixture, AFrameSendsEachStateChangeOnce)
{
    DrawScene(); // the device learns the scene's states
    // The starting point is what the device holds after the first frame, under the same names the
    // journal uses. It is taken before the journal is cleared, so the second frame can be replayed
    // against it line by line.
    std::map<std::string, uint32_t> held;
    for (uint32_t s = 0; s < D3D::kRenderStateCount; ++s)
        held["SetRenderState " + std::to_string(s)] = d3d->GetRenderState(s);
    for (uint32_t stage = 0; stage < D3D::kStageCount; ++stage) {
        for (uint32_t t = 1; t < D3D::kStageStateCount; ++t)
            held["SetTextureStageState " + std::to_string(stage) + " " + std::to_string(t)] =
                d3d->GetTextureStageState(stage, t);
        for (uint32_t t = 1; t < D3D::kSamplerStateCount; ++t)
            held["SetSamplerState " + std::to_string(stage) + " " + std::to_string(t)] =
                d3d->GetSamplerState(stage, t);
    }
    D3D::Journal().clear();
    d3d->ForgetDraws();
    DrawScene();

    int calls = 0;
    for (std::string const &line : D3D::Journal()) {
        size_t const dot = line.find('.');
        size_t const equals = line.find('=');
        // Takes the text between the dot and the equals sign: a line ending in ".SetRenderState
        // 27=0x1" gives "SetRenderState 27". On a line without an equals sign the length wraps to
        // a huge number and substr takes the rest, which the name filter below then sorts out.
        std::string const call = line.substr(dot + 1, equals - dot - 1);
        if (call.rfind("SetRenderState", 0) != 0 && call.rfind("SetTextureStageState", 0) != 0 &&
            call.rfind("SetSamplerState", 0) != 0)
            continue;
        ++calls;
        // Journal values are hexadecimal; with base 16 stoul accepts the 0x in front.
        uint32_t const value = uint32_t(std::stoul(line.substr(equals + 1), nullptr, 16));
        auto const found = held.find(call);
        ASSERT_NE(found, held.end()) << line;
        EXPECT_NE(found->second, value) << "sent again: " << line;
        // Following the value along lets a state change and change back within one frame: 0 to 1
        // to 0 passes, while 1 followed by 1 fails.
        found->second = value;
    }
    // Without this a journal with no state calls would pass unnoticed.
    EXPECT_GT(calls, 0) << "the scene changes states within the frame";
    EXPECT_EQ(d3d->GetDraws().size(), 4u);
}

// The draws reaching the stand-in are the OpenGL back end's draws: the same
// primitives, counts, vertex ranges and textures.
TEST_F(DrawD3D9Fixture, DrawsMatchTheOpenGLBackEnd)
{
    DrawScene();
    // A copy, so this frame's records stay as they are while the scene is drawn a second time
    // below.
    std::vector<D3D::DrawRecord> const direct3D = d3d->GetDraws();

    std::vector<GLDraw> const openGL =
        FrameComparison::DrawThroughOpenGL(*device, GFXDevice::kDriverDirect3D9, [&]() { DrawScene(); });

    // The scene by hand: 6 indices over 4 vertices as 2 triangles, two
    // strips of 4 vertices (2 triangles), 4 vertices as 2 lines; stage 0
    // holds a texture for every draw (untextured materials get the
    // device's plain one).
    struct Expected
    {
        char const *sCall;
        uint32_t iGLMode, iD3DType, iPrimitives, iElements;
        // The material's texture, else the device's stand-in texture.
        bool bOwnTexture;
    } const expected[] = {
        {"DrawIndexedPrimitiveUP", 4 /* triangles */, D3D::kPrimitiveTriangleList, 2, 6, false},
        {"DrawPrimitiveUP", 5 /* triangle strip */, D3D::kPrimitiveTriangleStrip, 2, 4, true},
        {"DrawPrimitiveUP", 5, D3D::kPrimitiveTriangleStrip, 2, 4, true},
        {"DrawPrimitiveUP", 1 /* lines */, D3D::kPrimitiveLineList, 2, 4, false},
    };
    // The sizes are asserted first because the loop indexes all three lists together.
    ASSERT_EQ(direct3D.size(), std::size(expected));
    ASSERT_EQ(openGL.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        Expected const &e = expected[i];
        D3D::DrawRecord const &d = direct3D[i];
        GLDraw const &g = openGL[i];
        EXPECT_EQ(d.sCall, e.sCall) << i;
        EXPECT_EQ(g.iMode, e.iGLMode) << i;
        EXPECT_EQ(d.ePrimitive, e.iD3DType) << i;
        EXPECT_EQ(d.iPrimitiveCount, e.iPrimitives) << i;
        EXPECT_EQ(g.iCount, e.iElements) << i;
        EXPECT_EQ(d.iFVF, 0x112u) << "position, normal, one set";
        EXPECT_EQ(d.iStride, 32u) << "3 + 3 + 2 floats";
        // Indices passed from system memory are recorded under the name "user", which marks a
        // Direct3D draw as indexed.
        EXPECT_EQ(g.bIndexed, d.sIndices == "user") << i;
        if (g.bIndexed) {
            EXPECT_EQ(d.iMinIndex, g.iMin) << i;
            // OpenGL is given the first and last vertex, Direct3D the first and a count, so 0 to 3
            // becomes 3 - 0 + 1 = 4.
            EXPECT_EQ(d.iVertexCount, g.iMax - g.iMin + 1) << i;
            EXPECT_EQ(d.iVertexCount, 4u) << i;
            EXPECT_EQ(d.eIndexFormat, uint32_t(D3D::kFormatIndex16)) << i;
            EXPECT_EQ(g.iIndexSize, 2u) << i;
        }
        EXPECT_NE(g.hTexture0, 0u) << i;
        // Holds in both directions: rows marked false must have some texture bound, as the check
        // above demands, but not the material's.
        EXPECT_EQ(g.hTexture0 == texture->GetDeviceHandle(), e.bOwnTexture) << i;
        // The textures were created by the Direct3D device, so the handle seen by the recorded
        // OpenGL draw is still a Direct3D object and can be asked for its name.
        std::string const bound =
            g.hTexture0 != 0 ? reinterpret_cast<D3D::Object *>(g.hTexture0)->GetName() : std::string();
        EXPECT_EQ(d.aTextures[0], bound) << "the same texture object at stage 0, draw " << i;
    }
}

// Indexed draws: an index source of unknown range reaches the source's last
// vertex, a shadow pass draws every usable index (the shadow limit is the
// OpenGL back end's), and quads cannot be drawn.
TEST_F(DrawD3D9Fixture, IndexRangesShadowLimitAndQuads)
{
    GFXIndexBuffer *dynamic = nullptr;
    ASSERT_TRUE(GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageDynamic, 0, 6, &dynamic));
    dynamic->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone);
    for (uint32_t i = 0; i < 6; ++i)
        dynamic->SetIndex(i, (i * 5) % 4); // 0 1 2 3 0 1
    dynamic->Unlock();
    ASSERT_EQ(dynamic->GetIndexMax(), 0xFFFFFFFFu) << "a dynamic buffer keeps no range";
    // Limits the scene's own index buffer to 3 of its 6 indices for shadows, which the second draw
    // has to ignore.
    indices->SetShadowUsableIndexCount(3);

    Matrix44 identity;
    identity.SetIdentity();
    ASSERT_TRUE(device->BeginScene(true, true, false));
    device->SetModelMatrix(identity, nullptr);
    device->SetVertexSource(quad);
    device->SetMaterial(lit);
    device->SetPrimitiveType(GFXDevice::kPrimitiveTriangleList);
    device->SetIndexSource(dynamic);
    EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
    device->SetIndexSource(indices);
    // Set for this one draw and taken back right after, so the quad draw below runs as an ordinary
    // pass.
    device->SetShadowPass(true);
    EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
    device->SetShadowPass(false);
    // Cleared just before the unsupported draw, so the one warning counted below comes from it.
    Lines().clear();
    device->SetPrimitiveType(GFXDevice::PrimitiveType(5));
    // Draw still returns true for the unsupported type; the warning and the missing draw record
    // are what show that nothing was drawn.
    EXPECT_TRUE(device->Draw(false, false, false, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(CountLines('W', LogCategory::kRendering, "Unsupported Primitive Type"), 1) << "quads";
    // The sources are taken off the device before the test drops its reference to the dynamic
    // buffer.
    device->SetIndexSource(nullptr);
    device->SetVertexSource(nullptr);
    EXPECT_TRUE(device->EndScene());
    dynamic->Release();

    std::vector<D3D::DrawRecord> const &draws = d3d->GetDraws();
    // Three draws were asked for and two arrived: the quads never reached the Direct3D device.
    ASSERT_EQ(draws.size(), 2u);
    // With no known maximum, the range runs from 0 to the last of the quad's 4 vertices, which
    // gives a count of 3 - 0 + 1 = 4.
    EXPECT_EQ(draws[0].iMinIndex, 0u);
    EXPECT_EQ(draws[0].iVertexCount, 4u) << "indices 0 to the quad's last vertex, 3";
    // Six indices make 2 triangles; had the limit of 3 applied, there would be 1.
    EXPECT_EQ(draws[1].iPrimitiveCount, 2u) << "all 6 indices, not the 3 meant for shadows";
}

} // namespace Tovarin::EngineCore::GFXDeviceDrawD3D9Tests
