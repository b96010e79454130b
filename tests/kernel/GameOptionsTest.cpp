/*
 * Checks that option numbers set through Game::SetOption reach what they drive: the graphics
 * device, the renderer and its shadow manager, the main render target, the input and sound
 * devices, and a few static limits. The fixture brings the device up and then makes a game, whose
 * defaults are applied on creation. Tests then set options by number and read the effect back from
 * the driven object, or the stored value from GetOption. The large table remakes the game for each
 * case, so cases don't build on one another's options. Shorter tests cover the option callback,
 * numbers past the table and what Resume applies again.
 */
#include "KernelTestSupport.h"

#include "devices/INPDevice.h"
#include "devices/SNDDevice.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXParticleSystemInstance.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "object/AnimClip.h"
#include "renderer/Renderer.h"

#include <cstring>
#include <functional>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// Option values travel as uint32_t, so a float option is passed as its bit pattern, not converted:
// 0.25f becomes 0x3E800000, and a cast would have made it 0.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copying the bytes is well defined, where reading the float through a uint32_t pointer would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// An option number with its value. It serves as a call to replay, as an expected default, and as a
// record of what the option callback received.
struct OptionCall
{
    uint32_t iOption;
    uint32_t iValue;
};

// A game made once the graphics device, the main renderer and its render
// target exist, so that every option reaches what it drives.
class GameOptions : public KernelFixture
{
protected:
    // The order matters: capabilities, driver and main render target are set before the game is
    // made, because making it already applies the default options to them.
    void SetUp() override
    {
        KernelFixture::SetUp();
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 640, 480, false, false, 0, true, nullptr, false, false, false, true));
        // What an OpenGL driver with programs reports, and a back end that
        // may be suspended.
        device->GetCaps().fixedFunction = 1;
        device->GetCaps().vertexPrograms = 1;
        device->GetCaps().fragmentPrograms = 1;
        // Goes with the case that sets option 25 to 0 and expects the device to be suspended.
        device->GetCaps().suspendable = 1;
        device->SetReportedDriver(GFXDevice::kDriverOpenGL);
        kernel->SetMainRenderTarget(device->GetDefaultRenderTarget());
        renderer = kernel->GetMainRenderer();
        ASSERT_NE(renderer, nullptr);
        // Fetched once and kept while the table test replaces the game, since the manager belongs
        // to the renderer and not to the game.
        shadows = renderer->GetShadowManager();
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(game, nullptr);
    }

    // The game goes while the kernel is still up, and the reported driver is put back to the null
    // one before the base fixture takes the rest down.
    void TearDown() override
    {
        device->SetReportedDriver(GFXDevice::kDriverNull);
        game->Release();
        KernelFixture::TearDown();
    }

public:
    // These members are public because the checks in the case table reach them through a
    // GameOptions reference. TEST_F bodies live in a derived class, and C++ doesn't let a derived
    // class use protected members through a reference to its base. pKernel is read when the
    // fixture is constructed, before SetUp runs.
    Kernel *pKernel = Kernel::GetInstance();
    Game *game = nullptr;
    Renderer *renderer = nullptr;
    RendererShadowManager *shadows = nullptr;
    GFXDevice *device = nullptr;
};

} // namespace

// Reads back every option number of a new game and then the state that the defaults left in the
// devices. No SetOption call is made here, so whatever is seen comes from making the game.
TEST_F(GameOptions, EveryOptionStartsAtItsDefault)
{
    // Options missing from the list below are expected to be 0, so a new option with another
    // default has to be added there. Numbers in the list must stay below kOptionCount, as they
    // index this array.
    uint32_t expected[Game::kOptionCount] = {};
    OptionCall const defaults[] = {
        {1, 1},         {5, 1},     {10, 1},    {11, 2}, {16, 4},   {17, 1024},
        {18, 1},        {21, 1},    {23, 1},    {25, 1}, {27, 512}, {31, FloatBits(0.064f)},
        {33, 4096},     {37, 1},    {38, 1},    {39, 1}, {40, 1},   {41, 1},
        {43, 6},        {44, 12},   {50, 4096}, {51, 1}, {52, 1},   {53, 8},
        {54, 0x100000}, {55, 1},    {56, 5},    {57, 1}, {59, 4},   {60, 1},
        {61, 1},        {62, 8192}, {67, 1},    {68, 1}, {71, 128}, {72, 1},
        {73, 1}};
    for (OptionCall const &d : defaults)
        expected[d.iOption] = d.iValue;
    for (uint32_t option = 0; option < Game::kOptionCount; ++option)
        EXPECT_EQ(game->GetOption(option), expected[option]) << "option " << option;

    // Defaults applied in order: the anisotropy level (23) comes after the
    // texture quality (1), which would have made it 2.
    EXPECT_EQ(device->GetTextureAnisotropy(), 1u);
    // Option 2 defaults to 0, which on its own switches shadows off. Option 16 comes later with 4
    // and switches them on again, so this too depends on the order.
    EXPECT_TRUE(shadows->IsEnabled());
    EXPECT_EQ(shadows->GetRequestedShadowCascadeCount(), 4u);
    EXPECT_EQ(shadows->GetRequestedShadowMapSize(), 1024u);
    EXPECT_TRUE(renderer->GetUseBatching());
    EXPECT_EQ(renderer->GetMaxLightsPerMaterial(), 128u);
    EXPECT_TRUE(device->UseBlending());
    EXPECT_TRUE(kernel->GetMainRenderTarget()->GetFSFXBloomUseHighQualityDownsampling());
}

// Table test: each case replays its calls on a new game, then asks its check whether the effect is
// there.
TEST_F(GameOptions, EachOptionHasItsEffect)
{
    struct Case
    {
        char const *name;
        // Replayed in order, so an early call can move a value off its default before the call
        // under test.
        std::vector<OptionCall> calls;
        // Gets the fixture as a parameter because the table is built once, while `game` is
        // replaced for each case. It returns a single bool, so a failure names the case but not
        // the condition that failed.
        std::function<bool(GameOptions &)> check;
    };
    // The first number of each pair is the option. Quality options also write the options they
    // stand for: {1, 3} leaves 8 in option 23. Out of range values differ by option: some fall
    // back to a fixed setting, some leave the last good one in force, some are clamped.
    Case const cases[] = {
        {"fullscreen without a device window",
         {{14, 800}, {15, 600}, {0, 1}},
         [](GameOptions &t) { return !t.device->GetFullScreenState(); }},
        {"fullscreen off", {{0, 1}, {0, 0}}, [](GameOptions &t) { return !t.device->GetFullScreenState(); }},
        {"textures quality 3",
         {{1, 3}},
         [](GameOptions &t) { return t.device->GetTextureAnisotropy() == 8 && t.game->GetOption(23) == 8; }},
        {"textures quality out of range",
         {{1, 9}},
         [](GameOptions &t) { return t.device->GetTextureAnisotropy() == 1; }},
        {"shadows quality 4",
         {{2, 4}},
         [](GameOptions &t) {
             // Quality 4 spreads over options 16 to 19 (4 buffers, size 1024, blur on, 4 samples).
             // Both the shadow manager and the stored options are read, so that the two can't
             // drift apart.
             return t.shadows->IsEnabled() && t.shadows->GetRequestedShadowCascadeCount() == 4 &&
                    t.shadows->GetRequestedShadowPCFSampleCount() == 4 && t.game->GetOption(16) == 4 &&
                    t.game->GetOption(17) == 1024 && t.game->GetOption(18) == 1 && t.game->GetOption(19) == 4;
         }},
        {"shadows quality 1",
         {{2, 1}},
         [](GameOptions &t) {
             // Quality 1 asks for 3 cascades instead of the default 4, and turns the stored blur
             // option from 1 to 0.
             return t.shadows->GetRequestedShadowCascadeCount() == 3 &&
                    !t.shadows->IsSoftShadowsRequested() && t.game->GetOption(18) == 0;
         }},
        {"shadows off", {{2, 0}}, [](GameOptions &t) { return !t.shadows->IsEnabled(); }},
        {"swap interval", {{4, 2}}, [](GameOptions &t) { return t.device->GetSwapInterval() == 2; }},
        {"swap interval out of range",
         {{4, 5}},
         [](GameOptions &t) { return t.device->GetSwapInterval() == 0; }},
        {"bloom quality off",
         {{5, 0}},
         [](GameOptions &t) {
             return !t.pKernel->GetMainRenderTarget()->GetFSFXBloomUseHighQualityDownsampling();
         }},
        {"shaders quality 0 with fixed function",
         {{11, 0}},
         [](GameOptions &t) { return !t.device->UseVertexPrograms() && !t.device->UseFragmentPrograms(); }},
        {"shaders quality 1",
         {{11, 1}},
         [](GameOptions &t) { return t.device->UseVertexPrograms() && !t.device->UseFragmentPrograms(); }},
        {"shaders quality 2",
         {{11, 2}},
         [](GameOptions &t) { return t.device->UseVertexPrograms() && t.device->UseFragmentPrograms(); }},
        {"viewport rotation",
         {{12, 1}},
         [](GameOptions &t) {
             // Value 1 means -90 degrees, and the graphics and input devices must both get it.
             return t.device->GetViewportRotation() == -90 &&
                    t.pKernel->GetINPDevice()->GetViewportRotation() == -90;
         }},
        {"buffer count 0 switches shadows off",
         {{16, 0}},
         [](GameOptions &t) { return !t.shadows->IsEnabled(); }},
        {"buffer count 2",
         {{16, 0}, {16, 2}},
         [](GameOptions &t) {
             // The first call switches shadows off, so finding them enabled shows that a count of
             // 2 switches them back on.
             return t.shadows->IsEnabled() && t.shadows->GetRequestedShadowCascadeCount() == 2;
         }},
        {"buffer count 5 is refused",
         {{16, 5}},
         [](GameOptions &t) {
             // The default count of 4 stays in force. The single warning can only come from this
             // case, because the log is cleared after the game is made.
             return t.shadows->GetRequestedShadowCascadeCount() == 4 &&
                    CountLines('W', 0,
                               "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or "
                               "4)") == 1;
         }},
        {"buffer size 2048",
         {{17, 2048}},
         [](GameOptions &t) { return t.shadows->GetRequestedShadowMapSize() == 2048; }},
        {"buffer size 300 is refused but kept",
         {{17, 300}},
         [](GameOptions &t) {
             // GetOption gives back the number asked for, 300, even though the shadow manager
             // keeps 1024. A stored option is therefore no proof of what is in effect.
             return t.shadows->GetRequestedShadowMapSize() == 1024 && t.game->GetOption(17) == 300 &&
                    CountLines(
                        'W', 0,
                        "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, "
                        "2048 or 4096)") == 1;
         }},
        {"blur off", {{18, 0}}, [](GameOptions &t) { return !t.shadows->IsSoftShadowsRequested(); }},
        {"pcf 8",
         {{19, 8}},
         [](GameOptions &t) { return t.shadows->GetRequestedShadowPCFSampleCount() == 8; }},
        {"pcf 5 ignored",
         {{19, 5}},
         [](GameOptions &t) { return t.shadows->GetRequestedShadowPCFSampleCount() == 0; }},
        {"constant sampling",
         {{20, 1}},
         [](GameOptions &t) { return t.shadows->IsFixedResolutionEnabled(); }},
        {"hardware occlusion off",
         {{21, 0}},
         [](GameOptions &t) { return !t.renderer->GetOcclusionManager()->IsEnabled(); }},
        {"master volume",
         {{22, 50}},
         [](GameOptions &t) { return t.pKernel->GetSNDDevice()->GetMasterVolume() == 0.5f; }},
        {"anisotropy 16", {{23, 16}}, [](GameOptions &t) { return t.device->GetTextureAnisotropy() == 16; }},
        {"anisotropy 3 ignored",
         {{23, 3}},
         [](GameOptions &t) { return t.device->GetTextureAnisotropy() == 1; }},
        {"mipmap bias",
         {{24, FloatBits(-0.5f)}},
         [](GameOptions &t) { return t.device->GetTextureMipmapBias() == -0.5f; }},
        {"rendering disabled", {{25, 0}}, [](GameOptions &t) { return t.device->IsSuspended(); }},
        {"dump shaders", {{29, 1}}, [](GameOptions &t) { return t.device->IsShadersDumpingEnabled(); }},
        {"soft particles", {{34, 1}}, [](GameOptions &t) { return t.renderer->GetUseSoftParticles(); }},
        {"depth bias",
         {{36, FloatBits(0.25f)}},
         [](GameOptions &t) { return t.shadows->GetShadowDepthBias() == 0.25f; }},
        {"blur passes",
         {{37, 3}, {37, 9}},
         [](GameOptions &t) { return t.shadows->GetRequestedShadowScreenSpaceBlurPassCount() == 3; }},
        {"blur down scale",
         {{38, 2}, {39, 3}, {39, 4}},
         [](GameOptions &t) {
             // Option 39 is set to 3 and then to 4. The second value is not taken, so the vertical
             // scale stays at 3.
             return t.shadows->GetRequestedShadowScreenSpaceBlurBufferDownScaleU() == 2 &&
                    t.shadows->GetRequestedShadowScreenSpaceBlurBufferDownScaleV() == 3;
         }},
        {"batching off", {{40, 0}}, [](GameOptions &t) { return !t.renderer->GetUseBatching(); }},
        {"slope scale depth bias off",
         {{41, 0}},
         [](GameOptions &t) { return !t.device->UseSlopeScaleDepthBias(); }},
        {"lights per pass",
         {{43, 3}, {44, 7}},
         [](GameOptions &t) {
             // The two values differ from each other and from the defaults 6 and 12, so swapped or
             // ignored options would show.
             return t.device->GetMaxVertexLightPerPass() == 3 && t.device->GetMaxPixelLightPerPass() == 7;
         }},
        {"low resolution particles",
         {{45, 1}},
         [](GameOptions &t) { return t.renderer->GetUseLowResolutionParticles(); }},
        {"offscreen rendering",
         {{46, 1}, {47, 0x10280}, {48, 480}, {49, 1}},
         [](GameOptions &t) {
             // The width is given as 0x10280 and read back as 0x280, or 640: what lies above the
             // low 16 bits is dropped.
             GFXRenderTarget *target = t.pKernel->GetMainRenderTarget();
             // Requested as far as the device can render offscreen.
             return target->IsOffscreenRenderingEnabled() == target->SupportOffscreenRendering() &&
                    target->GetOffscreenRenderingDesiredWidth() == 0x280 &&
                    target->GetOffscreenRenderingDesiredHeight() == 480 &&
                    target->GetOffscreenRenderingBlitToScreen();
         }},
        {"particle rotations off",
         {{51, 0}},
         [](GameOptions &) { return !GFXParticleSystemInstance::bRotationsEnabled; }},
        {"home button menu",
         {{52, 0}},
         [](GameOptions &t) { return !t.pKernel->GetINPDevice()->IsHomeButtonMenuAllowed(); }},
        {"joypads",
         {{53, 2}},
         [](GameOptions &t) { return t.pKernel->GetINPDevice()->GetMaxAllowedJoypads() == 2; }},
        {"spatialization off",
         {{55, 0}},
         [](GameOptions &t) { return !t.pKernel->GetSNDDevice()->IsAudioSpatializationEnabled(); }},
        {"joints per vertex",
         {{59, 2}},
         [](GameOptions &) { return GFXVertexBuffer::iMaxWeightsLimit == 2; }},
        // From a value other than the default, so that only the clamp gives 4.
        {"joints per vertex at most four",
         {{59, 2}, {59, 9}},
         [](GameOptions &) { return GFXVertexBuffer::iMaxWeightsLimit == 4; }},
        {"joints per vertex at least one",
         {{59, 0}},
         [](GameOptions &) { return GFXVertexBuffer::iMaxWeightsLimit == 1; }},
        {"particles off",
         {{60, 0}},
         [](GameOptions &) { return !GFXParticleSystemInstance::bParticlesEnabled; }},
        {"bake animations off", {{61, 0}}, [](GameOptions &) { return !AnimClip::bBakeAnimations; }},
        {"particles per emitter",
         {{62, 10000}},
         [](GameOptions &t) {
             // The limit in force stops at 8192 while the option keeps the 10000 it was given.
             return GFXParticleSystemInstance::iParticlesMaxCountLimit == 8192 &&
                    t.game->GetOption(62) == 10000;
         }},
        {"lights per material",
         {{71, 4}},
         [](GameOptions &t) { return t.renderer->GetMaxLightsPerMaterial() == 4; }},
        {"blending off", {{72, 0}}, [](GameOptions &t) { return !t.device->UseBlending(); }},
        {"stored only",
         {{3, 7}, {30, 1}, {95, 9}},
         [](GameOptions &t) { return t.game->GetOption(3) == 7 && t.game->GetOption(95) == 9; }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults of a new game.
        game->Release();
        // This limit is a static member that outlives the released game, so it is put back by hand
        // before the next game is made.
        GFXParticleSystemInstance::iParticlesMaxCountLimit = 8192;
        game = kernel->GetGameFactory()->CreateEmptyGame();
        // Cleared only after the game is made, so messages from applying the defaults don't count
        // in a check.
        Lines().clear();
        // The last argument asks for the option to be applied as well as stored.
        for (OptionCall const &call : c.calls)
            game->SetOption(call.iOption, call.iValue, true);
        EXPECT_TRUE(c.check(*this));
    }
}

// With a callback set, switching to fullscreen is reported to it and the device is left as it was.
TEST_F(GameOptions, FullscreenWithACallbackIsLeftToTheCallback)
{
    // Static because the callback captures nothing and can only reach variables of static storage.
    // It is cleared first, since its content would survive into a repeated run of the test in the
    // same process.
    static std::vector<OptionCall> calls;
    calls.clear();
    game->SetOptionCallback(
        [](Game *, uint32_t option, uint32_t value, void *) {
            calls.push_back({option, value});
        },
        nullptr);
    game->SetOption(0, 1, true);
    EXPECT_FALSE(device->GetFullScreenState());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].iOption, 0u);
    // Stored without effect: no callback.
    game->SetOption(5, 0, false);
    EXPECT_EQ(calls.size(), 1u);
    // The same option set to 0 with `true` switches this off, as a case above shows. Here the
    // value is only stored.
    EXPECT_TRUE(kernel->GetMainRenderTarget()->GetFSFXBloomUseHighQualityDownsampling());
}

// 95 is still accepted in the table test, so 96 is the first number refused. The largest uint32_t
// is tried as well.
TEST_F(GameOptions, NumbersOutsideTheTableAreRefused)
{
    for (uint32_t option : {96u, 1000u, 0xFFFFFFFFu}) {
        Lines().clear();
        game->SetOption(option, 5, true);
        EXPECT_EQ(game->GetOption(option), 0u);
        // Two warnings: one from SetOption and one from GetOption, which gives 0 and not the 5
        // that was refused.
        EXPECT_EQ(CountLines('W', 0, "Invalid game option number : " + std::to_string(option)), 2);
    }
}

TEST_F(GameOptions, ResumeReappliesTheViewportRotation)
{
    game->Run();
    game->SetOption(12, 2, true);
    game->Pause();
    // Turns the device back without telling the game. Otherwise the 180 left by SetOption would
    // still be there, and the test would pass even if Resume did nothing.
    device->SetViewportRotation(0);
    game->Resume();
    EXPECT_EQ(device->GetViewportRotation(), 180);
}

} // namespace Tovarin::EngineCore::KernelTest
