#include "DeviceTestSupport.h"

#include "foundation/Crc32.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/d3d11/GFXDeviceD3D11.h"
#include "platform/d3d11/D3D11StandIn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovarin::EngineCore::GFXDeviceD3D11Tests {

using namespace Tovarin::EngineCore::DeviceTest;
namespace D3D = Platform::D3D11;
using Context = GFXDeviceContext;

// The stand-in installed with a compiler library, one device started on it
// the way the player does when its options allow Direct3D 11.
class D3D11DeviceFixture : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().iCompilerVersion = 47;
    }

    void TearDown() override
    {
        DeviceFixture::TearDown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "every stand-in object is released at shutdown";
        D3D::Reset();
    }

    // Passes the result of Init on, so a test can expect a refused start as well as a good one.
    // The default 640 by 480 is what the start-up test expects in the swap chain, the surface size
    // and the depth texture.
    bool InitD3D11(uint16_t width = 640, uint16_t height = 480)
    {
        return oDevice.Init(0, 0, width, height, false, true, 0, false, nullptr, true, false, true, false);
    }

    // Matches by substring, so ".CreateBlendState" counts the call whatever object name stands
    // before the dot, and a longer part with arguments narrows the count. A line counts once even
    // if the part occurs in it twice.
    static int CountJournaled(std::string const &part)
    {
        return int(std::count_if(D3D::Journal().begin(), D3D::Journal().end(),
                                 [&](std::string const &line) { return line.find(part) != std::string::npos; }));
    }

    // Asked from the device on each call, not kept, so it stays right in tests that shut the
    // device down and start it again.
    Context *CurrentContext() const { return oDevice.GetCurrentRenderingContext(); }
    // This and Immediate go through the current context, so they belong after a start that
    // succeeded.
    D3D::Device *Device() const { return GetContextDevice_DX11(CurrentContext()); }
    D3D::DeviceContext *Immediate() const { return GetContextImmediate_DX11(CurrentContext()); }
};

// Follows one default start from the creation call through swap chain, views and first present to
// the log.
TEST_F(D3D11DeviceFixture, D3D11StartsOnTheStandInWhenTheOptionsAllowIt)
{
    // An ASSERT and not an EXPECT: the rest of the test dereferences the context, which a failed
    // start would not provide.
    ASSERT_TRUE(InitD3D11());
    EXPECT_EQ(oDevice.GetDriver(), GFXDevice::kDriverDirect3D11);
    EXPECT_EQ(Context::GetDriverKind(), GFXDevice::kDriverDirect3D11);
    Context *context = CurrentContext();
    ASSERT_NE(context, nullptr);
    ASSERT_NE(Device(), nullptr);
    EXPECT_EQ(GetContextDriverType_DX11(context), D3D::kDriverTypeHardware);
    EXPECT_EQ(GetContextFeatureLevel_DX11(context), D3D::kFeatureLevel11_0);
    // The three levels are 11.0, 10.1 and 10.0, as the fallback test shows. A count of one means
    // the hardware type was accepted at the first try, with no second request.
    EXPECT_EQ(CountJournaled("D3D11CreateDeviceAndSwapChain hardware levels=3 sdk=7"), 1);

    D3D::SwapChainDescription swap;
    ASSERT_EQ(GetContextSwapChain_DX11(context)->GetDesc(&swap), D3D::kOK);
    EXPECT_EQ(swap.iWidth, 640u);
    EXPECT_EQ(swap.iHeight, 480u);
    // Numerator and denominator together give the refresh rate: 60 / 1 is 60 Hz.
    EXPECT_EQ(swap.iRefreshNumerator, 60u);
    EXPECT_EQ(swap.iRefreshDenominator, 1u);
    EXPECT_EQ(swap.eFormat, 28u);
    EXPECT_EQ(swap.iSampleCount, 1u);
    EXPECT_EQ(swap.iBufferCount, 2u);
    EXPECT_TRUE(swap.bWindowed);
    EXPECT_EQ(swap.iFlags, 0u);
    EXPECT_EQ(context->GetSurfaceWidth(), 640);
    EXPECT_EQ(context->GetSurfaceHeight(), 480);

    // The window's views are bound and drawn into; the depth buffer is a
    // 24-bit depth, 8-bit stencil texture of the back-buffer size.
    D3D::DepthStencilView *depth = GetContextWindowDepthView_DX11(context);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(GetContextWindowColorView_DX11(context), nullptr);
    // No other target has been bound yet, so the context's current views have to be the window's
    // own, both in its records and on the immediate context.
    EXPECT_EQ(GetContextColorView_DX11(context), GetContextWindowColorView_DX11(context));
    EXPECT_EQ(GetContextDepthView_DX11(context), depth);
    EXPECT_EQ(Immediate()->GetBoundRenderTarget(), GetContextWindowColorView_DX11(context));
    EXPECT_EQ(Immediate()->GetBoundDepthStencil(), depth);
    // A view hands back a general resource. The cast gives null if that is not a 2D texture, which
    // the next check turns into a failure before the description is read.
    auto const *depthTexture = dynamic_cast<D3D::Texture2D *>(depth->GetResource());
    ASSERT_NE(depthTexture, nullptr);
    EXPECT_EQ(depthTexture->GetDescription().eFormat, 45u);
    EXPECT_EQ(depthTexture->GetDescription().iWidth, 640u);
    EXPECT_EQ(depthTexture->GetDescription().iHeight, 480u);
    EXPECT_EQ(depthTexture->GetDescription().iBindFlags, D3D::kBindDepthStencil);

    // Start-up clears the window to opaque black and presents once with no
    // interval; the frame's swap presents with interval 1.
    EXPECT_EQ(CountJournaled(".ClearRenderTargetView " + GetContextWindowColorView_DX11(context)->GetName() +
                             " 0.000 0.000 0.000 1.000"),
              1);
    // Read before Swap, which raises the count and overwrites the last interval, so the start-up
    // present is checked apart from the frame's.
    EXPECT_EQ(GetContextSwapChain_DX11(context)->GetPresentCount(), 1u);
    EXPECT_EQ(GetContextSwapChain_DX11(context)->GetLastSyncInterval(), 0u);
    oDevice.Swap();
    EXPECT_EQ(GetContextSwapChain_DX11(context)->GetPresentCount(), 2u);
    EXPECT_EQ(GetContextSwapChain_DX11(context)->GetLastSyncInterval(), 1u);

    // These lines must appear in this order, though other lines may stand between them.
    std::vector<std::string> const expected = {
        "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 11.0",
        "Using Direct3D device driver",
        "D3D Vendor : Microsoft",
        "Graphic device initialized !",
    };
    // Lowest index at which the next expected line may be found.
    int at = 0;
    for (std::string const &line : expected) {
        int const found = IndexOf(line, at);
        EXPECT_GE(found, at) << line;
        // Taking the maximum keeps the position from moving back when a line is missing, so the
        // remaining lines are still checked against the last good place.
        at = std::max(at, found);
    }
}

// Each row refuses some driver types or caps the feature level, then checks which combination the
// start settles on. Refusing type 1 gives 5 and refusing 1 and 5 gives 2, so the order is
// hardware, WARP, reference.
TEST_F(D3D11DeviceFixture, D3D11FallsBackThroughTheDriverTypesAndFeatureLevels)
{
    struct Case
    {
        char const *sName;
        std::vector<uint32_t> aRefused;
        uint32_t iMaxLevel;
        char const *sLine;
        // Driver type expected after the start; 0 marks a row in which the start has to fail.
        uint32_t eType;
    } const cases[] = {
        {"hardware", {}, 0xB000, "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 11.0", 1},
        {"warp", {1}, 0xB000, "Using DX11 driver D3D_DRIVER_TYPE_WARP with feature level 11.0", 5},
        {"reference", {1, 5}, 0xB000, "Using DX11 driver D3D_DRIVER_TYPE_REFERENCE with feature level 11.0", 2},
        {"level 10.1", {}, 0xA100, "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 10.1", 1},
        {"level 10.0", {}, 0xA0FF, "Using DX11 driver D3D_DRIVER_TYPE_HARDWARE with feature level 10.0", 1},
        {"none", {1, 5, 2}, 0xB000, "Could not initialize D3D", 0},
        {"level 9.3 only", {}, 0x9300, "Could not initialize D3D", 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Drops the refusals and level cap of the previous row. The compiler version from SetUp is
        // not set again here, since a start does not depend on it.
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().aRefusedDriverTypes = c.aRefused;
        D3D::GetSettings().iMaxFeatureLevel = c.iMaxLevel;
        // Logged searches the collected lines, so one left over from an earlier row could satisfy
        // this row's check.
        Lines().clear();
        bool const starts = c.eType != 0;
        EXPECT_EQ(InitD3D11(), starts);
        // The kind changes with the outcome: the driver report is logged as 'M', the failure as
        // 'W'.
        EXPECT_TRUE(Logged(starts ? 'M' : 'W', c.sLine));
        if (starts) {
            EXPECT_EQ(GetContextDriverType_DX11(CurrentContext()), c.eType);
            // The report follows the level obtained: every requested level
            // is above 9.3.
            EXPECT_EQ(oDevice.GetCaps().borderClamp, 1);
            EXPECT_EQ(oDevice.GetCaps().depthTextures, 1);
        } else {
            EXPECT_TRUE(Logged('W', "Could not create 3D window"));
            EXPECT_FALSE(oDevice.IsInitialized());
        }
        // Also called after a refused start, so Shutdown has to cope with a device that never came
        // up. It must come before the live count, which would otherwise include a running device.
        oDevice.Shutdown();
        EXPECT_EQ(D3D::LiveObjectCount(), 0u) << "a failed start releases what it made";
    }
}

// Varies which helper libraries are present and checks the warnings and the entry points found.
// The utility library is missed only when the compiler is absent too: with compiler 47 and no
// utility its warning stays silent, with neither both warnings appear.
TEST_F(D3D11DeviceFixture, D3D11LibrariesAndTheirWarnings)
{
    char const *const noCompiler = "Direct3D compiler may not be installed (d3dcompiler_??.dll not found)";
    char const *const noUtility = "DirectX 11 utilities may not be installed (d3dx11_??.dll not found)";
    char const *const noDXGI = "DXGI may not be installed (dxgi.dll not found)";
    struct Case
    {
        char const *sName;
        // Version of the compiler library present, 0 for none. 24 and 47 are found, while 65 lies
        // past the versions searched and counts as missing.
        uint32_t iCompiler;
        // Version of the utility library, 0 for none. With 43 present and no usable compiler,
        // CompileFromMemory is available instead of Compile, yet the compiler warning is still
        // logged.
        uint32_t iUtility;
        bool bDXGI;
        // Warnings that must be logged in this row.
        std::vector<char const *> aWarnings;
        // Warnings that must not be logged. A warning in neither list is left unchecked, as the
        // utility and DXGI ones are for the oldest compiler.
        std::vector<char const *> aSilent;
        // Whether the compiler library's entry point is expected to be found; bCompileFromMemory
        // says the same for the utility library's.
        bool bCompile;
        bool bCompileFromMemory;
    } const cases[] = {
        {"compiler 47", 47, 0, true, {}, {noCompiler, noUtility, noDXGI}, true, false},
        {"oldest compiler", 24, 0, true, {}, {noCompiler}, true, false},
        {"compiler past the range", 65, 43, true, {noCompiler}, {noUtility}, false, true},
        {"utility library only", 0, 43, true, {noCompiler}, {noUtility}, false, true},
        {"neither", 0, 0, true, {noCompiler, noUtility}, {}, false, false},
        {"no DXGI", 47, 0, false, {noDXGI}, {noCompiler}, true, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        D3D::Reset();
        D3D::GetSettings().bInstalled = true;
        D3D::GetSettings().iCompilerVersion = c.iCompiler;
        D3D::GetSettings().iUtilityVersion = c.iUtility;
        D3D::GetSettings().bDXGI = c.bDXGI;
        // Without this the silent checks would trip over warnings logged by earlier rows.
        Lines().clear();
        // Missing compilers and DXGI only warn: the device still starts.
        EXPECT_TRUE(InitD3D11());
        for (char const *w : c.aWarnings)
            EXPECT_TRUE(Logged('W', w)) << w;
        for (char const *w : c.aSilent)
            EXPECT_FALSE(Logged('W', w)) << w;
        // Read while the device is still up, so the pointers are those this row's start looked up.
        EXPECT_EQ(GetEntryPoints_DX11().Compile != nullptr, c.bCompile);
        EXPECT_EQ(GetEntryPoints_DX11().CompileFromMemory != nullptr, c.bCompileFromMemory);
        EXPECT_EQ(GetEntryPoints_DX11().CreateDXGIFactory != nullptr, c.bDXGI);
        oDevice.Shutdown();
    }

    // Without the core library nothing starts, and driver detection does
    // not offer Direct3D 11.
    D3D::Reset();
    // Leaves the availability query below as the source of the warning checked after it.
    Lines().clear();
    EXPECT_FALSE(GFXDevice::IsDirect3D11Available());
    EXPECT_TRUE(Logged('W', "DirectX 11 may not be installed (d3d11.dll not found)"));
    EXPECT_NE(oDevice.DetectBestDriver(true, false, true), GFXDevice::kDriverDirect3D11);
    // Installed without a Reset or a device start in between: the same query must now succeed, so
    // the earlier failure may not be remembered.
    D3D::GetSettings().bInstalled = true;
    EXPECT_TRUE(GFXDevice::IsDirect3D11Available());
    // Differs from the next call only in the last argument, which is what lets Direct3D 11 be
    // chosen.
    EXPECT_EQ(oDevice.DetectBestDriver(true, false, true), GFXDevice::kDriverDirect3D11);
    EXPECT_NE(oDevice.DetectBestDriver(true, false, false), GFXDevice::kDriverDirect3D11)
        << "only when the options allow it";
}

// Compares the capability record with fixed values, including the flags that must stay clear. A
// change to what the device reports has to be made in this table too.
TEST_F(D3D11DeviceFixture, D3D11CapabilityRecord)
{
    ASSERT_TRUE(InitD3D11());
    GFXDeviceCaps const &caps = oDevice.GetCaps();
    // Numbers, flags and floats all go through double, so one loop can compare them. The
    // comparison is exact: integers of this size fit a double without loss, and the depth bias is
    // expected as double(0.00001f) because widening that float does not give the same value as the
    // double literal 0.00001.
    struct Value
    {
        char const *sName;
        double fValue;
        double fExpected;
    } const values[] = {
        {"revision", double(caps.revision), 1},
        {"vendor", double(caps.vendor), double(GFXDeviceCaps::kVendorMicrosoft)},
        {"apiVersion", double(caps.apiVersion), 110},
        {"maxTextureUnits", double(caps.maxTextureUnits), 8},
        {"maxTextureSize", double(caps.maxTextureSize), 4096},
        {"maxRectangleTextureSize", double(caps.maxRectangleTextureSize), 0},
        {"maxVolumeTextureSize", double(caps.maxVolumeTextureSize), 0},
        {"maxCubeTextureSize", double(caps.maxCubeTextureSize), 256},
        {"maxPointSize", double(caps.maxPointSize), 1},
        {"minLineWidth", double(caps.minLineWidth), 1},
        {"maxLineWidth", double(caps.maxLineWidth), 1},
        {"maxHardwareLights", double(caps.maxHardwareLights), 0},
        {"maxDrawBuffers", double(caps.maxDrawBuffers), 4},
        {"maxVertexStreams", double(caps.maxVertexStreams), 16},
        {"maxVertexProgramParameters", double(caps.maxVertexProgramParameters), 256},
        {"maxVertexProgramLocalParameters", double(caps.maxVertexProgramLocalParameters), 256},
        {"maxVertexProgramAttributes", double(caps.maxVertexProgramAttributes), 16},
        {"maxFragmentProgramParameters", double(caps.maxFragmentProgramParameters), 256},
        {"maxFragmentProgramImageUnits", double(caps.maxFragmentProgramImageUnits), 8},
        {"maxAnisotropy", double(caps.maxAnisotropy), 16},
        {"colorFormat16", double(caps.colorFormat16), 0},
        {"colorFormat24", double(caps.colorFormat24), 4},
        {"colorFormat32", double(caps.colorFormat32), 3},
        // Flags set.
        {"staticVertexBuffers", double(caps.staticVertexBuffers), 1},
        {"dynamicIndexBuffers", double(caps.dynamicIndexBuffers), 1},
        {"dxtTextures", double(caps.dxtTextures), 1},
        {"npotTextures", double(caps.npotTextures), 1},
        {"vertexPrograms", double(caps.vertexPrograms), 1},
        {"fragmentPrograms", double(caps.fragmentPrograms), 1},
        {"framebufferObjects", double(caps.framebufferObjects), 1},
        {"blendFuncSeparate", double(caps.blendFuncSeparate), 1},
        {"linkedPrograms", double(caps.linkedPrograms), 1},
        {"programConstantsBySecondIndex", double(caps.programConstantsBySecondIndex), 1},
        {"swapControl", double(caps.swapControl), 1},
        {"fullShadowViewport", double(caps.fullShadowViewport), 1},
        {"depthOnlyRenderTargets", double(caps.depthOnlyRenderTargets), 1},
        {"dynamicSkinningBufferAppend", double(caps.dynamicSkinningBufferAppend), 1},
        {"clipDepthZeroToOne", double(caps.clipDepthZeroToOne), 1},
        {"windowRowsFromTop", double(caps.windowRowsFromTop), 1},
        {"colorOnlyRenderTargets", double(caps.colorOnlyRenderTargets), 1},
        {"renderMaps", double(caps.renderMaps), 1},
        {"shadowDepthBias", double(caps.shadowDepthBias), double(0.00001f)},
        // Flags left clear.
        {"fixedFunction", double(caps.fixedFunction), 0},
        {"occlusionQueries", double(caps.occlusionQueries), 0},
        {"volumeTextures", double(caps.volumeTextures), 0},
        {"luminanceTextures", double(caps.luminanceTextures), 0},
        {"alphaTextures", double(caps.alphaTextures), 0},
        {"rgb565Textures", double(caps.rgb565Textures), 0},
        {"interleavedMeshBuffers", double(caps.interleavedMeshBuffers), 0},
        {"bgraVertexColors", double(caps.bgraVertexColors), 0},
        {"cpuSkinning", double(caps.cpuSkinning), 0},
        {"textureEnvModulate2x", double(caps.textureEnvModulate2x), 0},
        {"dynamic2DBufferAppend", double(caps.dynamic2DBufferAppend), 0},
        {"alphaTest", double(caps.alphaTest), 0},
        {"keepTextureSystemCopy", double(caps.keepTextureSystemCopy), 0},
        {"renderToTextureLosesFramebuffer", double(caps.renderToTextureLosesFramebuffer), 0},
        {"separateShadowBuffers", double(caps.separateShadowBuffers), 0},
    };
    for (Value const &v : values)
        EXPECT_EQ(v.fValue, v.fExpected) << v.sName;
    EXPECT_STREQ(caps.driverName, "Microsoft DirectX 11.0");
    // The device's own answers must agree with the vertexPrograms and fragmentPrograms flags
    // checked above.
    EXPECT_TRUE(oDevice.UseVertexPrograms());
    EXPECT_TRUE(oDevice.UseFragmentPrograms());
}

TEST_F(D3D11DeviceFixture, D3D11StateObjectsTranslateTheirDescriptions)
{
    ASSERT_TRUE(InitD3D11());
    D3D::Device *device = Device();

    // Less and Equal both come out as less-or-equal, the same result as LessOrEqual itself;
    // Greater, Never and Always keep their meaning.
    struct DepthCase
    {
        uint32_t iFunction;
        uint32_t eExpected;
    } const depthCases[] = {
        {Context::kCompareLess, D3D::kComparisonLessEqual},
        {Context::kCompareLessOrEqual, D3D::kComparisonLessEqual},
        {Context::kCompareGreater, D3D::kComparisonGreater},
        {Context::kCompareNever, D3D::kComparisonNever},
        {Context::kCompareAlways, D3D::kComparisonAlways},
        {Context::kCompareEqual, D3D::kComparisonLessEqual},
    };
    for (DepthCase const &c : depthCases) {
        // The arguments are depth test, comparison and depth write, so this asks for a tested but
        // unwritten depth buffer, as the enable flag and write mask below confirm.
        D3D::DepthStencilState *state = GetDepthStencilState_DX11(device, 1, c.iFunction, 0);
        ASSERT_NE(state, nullptr) << c.iFunction;
        EXPECT_EQ(state->GetDescription().eDepthFunction, c.eExpected) << c.iFunction;
        EXPECT_TRUE(state->GetDescription().bDepthEnable);
        EXPECT_EQ(state->GetDescription().iDepthWriteMask, 0u);
        EXPECT_FALSE(state->GetDescription().bStencilEnable);
    }
    // The reverse combination, test off and write on, shows that the write mask follows its own
    // argument.
    EXPECT_EQ(GetDepthStencilState_DX11(device, 0, Context::kCompareLess, 1)->GetDescription().iDepthWriteMask, 1u);

    // Culling switched off wins over the face given, and culling switched on with an unknown face,
    // here 0, culls nothing either.
    struct CullCase
    {
        uint32_t iCulling;
        uint32_t iFace;
        uint32_t eExpected;
    } const cullCases[] = {
        {0, Context::kCullBack, D3D::kCullNone},
        {1, Context::kCullBack, D3D::kCullBack},
        {1, Context::kCullFront, D3D::kCullFront},
        {1, 0, D3D::kCullNone},
    };
    for (CullCase const &c : cullCases) {
        D3D::RasterizerState *state = GetRasterizerState_DX11(device, c.iCulling, c.iFace, 0);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetDescription().eCullMode, c.eExpected) << c.iCulling << " " << c.iFace;
        // Winding, scissor and depth clip do not depend on the inputs, so they must hold in every
        // row.
        EXPECT_TRUE(state->GetDescription().bFrontCounterClockwise);
        EXPECT_TRUE(state->GetDescription().bScissorEnable);
        EXPECT_TRUE(state->GetDescription().bDepthClipEnable);
    }
    // The bias travels in a state word as the bits of a float, not as a converted number: 2.5f
    // becomes 0x40200000. Copying the bytes reads those bits without breaking the aliasing rules.
    float const slope = 2.5f;
    uint32_t slopeWord = 0;
    std::memcpy(&slopeWord, &slope, 4);
    EXPECT_EQ(GetRasterizerState_DX11(device, 0, 0, slopeWord)->GetDescription().fSlopeScaledDepthBias, 2.5f);

    // Addressing, border colour and the one linear filter.
    D3D::SamplerState *sampler = GetSamplerState_DX11(device, Context::kAddressRepeat, Context::kAddressClampToBorder,
                                                      Context::kMinNearest, Context::kMagNearest, 4, 0xFF804000u);
    ASSERT_NE(sampler, nullptr);
    D3D::SamplerDescription const &s = sampler->GetDescription();
    EXPECT_EQ(s.eAddressU, D3D::kAddressWrap);
    EXPECT_EQ(s.eAddressV, D3D::kAddressBorder);
    // The request names addressing for U and V only, so W gets a fixed clamp.
    EXPECT_EQ(s.eAddressW, D3D::kAddressClamp);
    // Both filters were requested as nearest, yet the description is linear: the filter words do
    // not change what is created.
    EXPECT_EQ(s.eFilter, D3D::kFilterMinMagMipLinear);
    EXPECT_EQ(s.iMaxAnisotropy, 4u);
    // The border colour is unpacked from the top byte down: 0xFF804000 gives red 0xFF, green 0x80
    // = 128, blue 0x40 = 64 and alpha 0, each over 255.
    EXPECT_FLOAT_EQ(s.aBorderColor[0], 1.0f);
    EXPECT_FLOAT_EQ(s.aBorderColor[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.aBorderColor[2], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(s.aBorderColor[3], 0.0f);
    // The last row is a wrap word of 0, which falls back to clamping like clamp-to-edge.
    struct AddressCase
    {
        uint32_t iWrap;
        uint32_t eExpected;
    } const addressCases[] = {{Context::kAddressMirroredRepeat, D3D::kAddressMirror},
                              {Context::kAddressClampToEdge, D3D::kAddressClamp},
                              {0, D3D::kAddressClamp}};
    for (AddressCase const &c : addressCases)
        EXPECT_EQ(GetSamplerState_DX11(device, c.iWrap, c.iWrap, 0, 0, 1, 0)->GetDescription().eAddressU, c.eExpected);

    // With the separate flag clear the alpha words are ignored and the alpha factors become one
    // and one; with it set they are translated. Source colour as source factor and destination
    // colour as destination factor are not translated and fall back to one and zero, though the
    // "separate alpha" row accepts the same two the other way round. With blending off the factors
    // are one and zero whatever the words say.
    struct BlendCase
    {
        char const *sName;
        uint32_t aWords[7]; // blending, separate, mask, src, dst, alpha src, alpha dst
        // Expected description of the first render target. Its write mask keeps four channel bits,
        // so the mask word 0x1F in the third row becomes 0xF.
        D3D::RenderTargetBlendDescription oExpected;
    } const blendCases[] = {
        {"alpha blending, alpha one and one",
         {1, 0, 0xF, Context::kBlendSourceAlpha, Context::kBlendOneMinusSourceAlpha, Context::kBlendZero,
          Context::kBlendZero},
         {true, D3D::kBlendSourceAlpha, D3D::kBlendInverseSourceAlpha, D3D::kBlendOpAdd, D3D::kBlendOne,
          D3D::kBlendOne, D3D::kBlendOpAdd, 0xF}},
        {"separate alpha",
         {1, 1, 0x7, Context::kBlendDestinationColor, Context::kBlendSourceColor, Context::kBlendZero,
          Context::kBlendOneMinusSourceColor},
         {true, D3D::kBlendDestinationColor, D3D::kBlendSourceColor, D3D::kBlendOpAdd, D3D::kBlendZero,
          D3D::kBlendInverseSourceColor, D3D::kBlendOpAdd, 0x7}},
        {"unlisted factors",
         {1, 0, 0x1F, Context::kBlendSourceColor, Context::kBlendDestinationColor, 0, 0},
         {true, D3D::kBlendOne, D3D::kBlendZero, D3D::kBlendOpAdd, D3D::kBlendOne, D3D::kBlendOne, D3D::kBlendOpAdd,
          0xF}},
        {"blending off keeps one and zero",
         {0, 1, 0xF, Context::kBlendSourceAlpha, Context::kBlendOne, Context::kBlendOne, Context::kBlendOne},
         {false, D3D::kBlendOne, D3D::kBlendZero, D3D::kBlendOpAdd, D3D::kBlendOne, D3D::kBlendZero,
          D3D::kBlendOpAdd, 0xF}},
    };
    for (BlendCase const &c : blendCases) {
        SCOPED_TRACE(c.sName);
        uint32_t const *w = c.aWords;
        // The seven words are passed in the order in which aWords lists them.
        D3D::BlendState *state = GetBlendState_DX11(device, w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
        ASSERT_NE(state, nullptr);
        D3D::RenderTargetBlendDescription const &t = state->GetDescription().aRenderTarget[0];
        EXPECT_EQ(t.bBlendEnable, c.oExpected.bBlendEnable);
        EXPECT_EQ(t.eSourceBlend, c.oExpected.eSourceBlend);
        EXPECT_EQ(t.eDestinationBlend, c.oExpected.eDestinationBlend);
        EXPECT_EQ(t.eSourceBlendAlpha, c.oExpected.eSourceBlendAlpha);
        EXPECT_EQ(t.eDestinationBlendAlpha, c.oExpected.eDestinationBlendAlpha);
        EXPECT_EQ(t.iRenderTargetWriteMask, c.oExpected.iRenderTargetWriteMask);
        EXPECT_FALSE(state->GetDescription().bAlphaToCoverageEnable);
    }
}

// Checks how state objects are cached: which requests share an object, and what happens to a
// request whose creation fails.
TEST_F(D3D11DeviceFixture, D3D11StateObjectsAreMadeOncePerDescription)
{
    ASSERT_TRUE(InitD3D11());
    D3D::Device *device = Device();
    // Cleared after the start, so the counts cover this test's requests and not the device's own.
    D3D::Journal().clear();

    D3D::SamplerState *a = GetSamplerState_DX11(device, 19, 19, Context::kMinLinear, Context::kMagLinear, 1, 0);
    D3D::SamplerState *b = GetSamplerState_DX11(device, 19, 19, Context::kMinNearest, Context::kMagLinear, 1, 0);
    D3D::SamplerState *c = GetSamplerState_DX11(device, 19, 19, Context::kMinLinear, Context::kMagNearest, 1, 0);
    // Stages differing only in a filter get objects of their own with the
    // same (linear) description.
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    EXPECT_EQ(b->GetDescription().eFilter, a->GetDescription().eFilter);
    // Equal inputs share one object, also when asked again after others.
    EXPECT_EQ(GetSamplerState_DX11(device, 19, 19, Context::kMinLinear, Context::kMagLinear, 1, 0), a);
    EXPECT_EQ(GetSamplerState_DX11(device, 19, 19, Context::kMinLinear, Context::kMagLinear, 1, 0), a);
    // Asking for b after a has been asked for twice shows that older entries are found too, not
    // just the latest one.
    EXPECT_EQ(GetSamplerState_DX11(device, 19, 19, Context::kMinNearest, Context::kMagLinear, 1, 0), b);
    // Six requests, three different keys, three creations.
    EXPECT_EQ(CountJournaled(".CreateSamplerState"), 3);

    // Less and LessOrEqual translate to the same description, which makes them the right pair to
    // show that two objects are still made.
    D3D::DepthStencilState *depth = GetDepthStencilState_DX11(device, 1, Context::kCompareLess, 1);
    D3D::DepthStencilState *lessOrEqual = GetDepthStencilState_DX11(device, 1, Context::kCompareLessOrEqual, 1);
    EXPECT_NE(lessOrEqual, depth);
    EXPECT_EQ(GetDepthStencilState_DX11(device, 1, Context::kCompareLess, 1), depth);
    EXPECT_EQ(CountJournaled(".CreateDepthStencilState"), 2) << "keys are the inputs, not the description";

    // A refused creation gives null and keeps nothing: the same request is
    // answered null from memory, and tried again after another request.
    D3D::GetSettings().bStateCreationFails = true;
    // The creation counts below, 1 and then 3, run from here.
    D3D::Journal().clear();
    EXPECT_EQ(GetBlendState_DX11(device, 1, 0, 0xF, 256, 512, 0, 0), nullptr);
    EXPECT_EQ(GetBlendState_DX11(device, 1, 0, 0xF, 256, 512, 0, 0), nullptr);
    // The second request reached the remembered null without calling the device again.
    EXPECT_EQ(CountJournaled(".CreateBlendState"), 1);
    D3D::GetSettings().bStateCreationFails = false;
    // A different request replaces the last one remembered. Without it the refused key would go on
    // answering null even though creation works again.
    D3D::BlendState *other = GetBlendState_DX11(device, 0, 0, 0xF, 32, 16, 0, 0);
    ASSERT_NE(other, nullptr);
    D3D::BlendState *retried = GetBlendState_DX11(device, 1, 0, 0xF, 256, 512, 0, 0);
    ASSERT_NE(retried, nullptr);
    // One refused creation, one for the other key and one for the retry.
    EXPECT_EQ(CountJournaled(".CreateBlendState"), 3);
    // Once made, the object is kept like any other, so no further creation is needed.
    EXPECT_EQ(GetBlendState_DX11(device, 1, 0, 0xF, 256, 512, 0, 0), retried);
}

// Guards the cache against telling keys apart by checksum alone. It searches for two rasterizer
// keys with the same CRC-32 and expects two objects, each with its own bias.
TEST_F(D3D11DeviceFixture, D3D11StateObjectsWhoseChecksumsMeetStayApart)
{
    ASSERT_TRUE(InitD3D11());
    // Two slope-scaled biases whose three-word keys share a CRC-32, found by
    // a birthday search over an independent bitwise CRC-32.
    auto crc = [](uint32_t const *words, int count) {
        // Starts from all ones and inverts at the end, as the standard CRC-32 does.
        uint32_t c = 0xFFFFFFFFu;
        for (int i = 0; i < count * 4; ++i) {
            // Takes the bytes of each word lowest first, the order in which a little-endian
            // machine stores them: byte 5 is word 1 shifted right by 8. This makes the sum
            // comparable with one taken over the key's memory.
            c ^= (words[i / 4] >> (8 * (i % 4))) & 0xFFu;
            // One step per bit. Subtracting the low bit from 0 gives a mask of all ones or all
            // zeros, so the polynomial is mixed in only when the bit shifted out was set.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    // One word alone cannot meet another's checksum: the culled face
    // (unused with culling off) varies with the bias.
    std::unordered_map<uint32_t, uint32_t> seen;
    // Equal values mean nothing has been found yet. A hit sets first to the earlier and second to
    // the later index, which can never be equal.
    uint32_t first = 0, second = 0;
    // Two million keys form about 2 * 10^12 pairs against 2^32 possible sums, so some 465 meetings
    // can be expected if the sums spread evenly; the first one ends the loop.
    for (uint32_t i = 1; i < 2000000 && first == second; ++i) {
        // The words are culling, face and bias, in the order of the request's arguments.
        // Multiplying by an odd number modulo 2^32 keeps the faces distinct. The bias bits start
        // at 1.0f and rise by one step per index, staying below 1.24, so each is an ordinary float
        // different from the others.
        uint32_t const words[3] = {0, i * 2654435761u, 0x3F800000u + i};
        uint32_t const sum = crc(words, 3);
        auto const found = seen.find(sum);
        if (found != seen.end()) {
            first = found->second;
            second = i;
        }
        // Leaves the table unchanged if the sum is already present, which can only be in the last
        // round.
        seen.emplace(sum, i);
    }
    ASSERT_NE(first, second) << "no meeting checksums found";
    // Rebuilds both keys from their indices with the formulas of the loop; the two must stay in
    // step.
    uint32_t const faceA = first * 2654435761u, faceB = second * 2654435761u;
    uint32_t const biasA = 0x3F800000u + first, biasB = 0x3F800000u + second;
    uint32_t const keyA[3] = {0, faceA, biasA}, keyB[3] = {0, faceB, biasB};
    // The search used its own checksum, so this confirms that the pair also meets in the
    // foundation's one. The length of 12 is the three words in bytes.
    ASSERT_EQ(Crc32::Compute(12, keyA, 0), Crc32::Compute(12, keyB, 0)) << "the foundation checksum agrees";
    D3D::RasterizerState *a = GetRasterizerState_DX11(Device(), 0, faceA, biasA);
    D3D::RasterizerState *b = GetRasterizerState_DX11(Device(), 0, faceB, biasB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A lookup that trusted the checksum would return a for the second request, with the wrong
    // bias.
    EXPECT_NE(a, b);
    float fa, fb;
    // Turns the bias words back into floats, the form in which the description holds them.
    std::memcpy(&fa, &biasA, 4);
    std::memcpy(&fb, &biasB, 4);
    EXPECT_EQ(a->GetDescription().fSlopeScaledDepthBias, fa);
    EXPECT_EQ(b->GetDescription().fSlopeScaledDepthBias, fb);
    // The first key still finds its own object after the second, with the same checksum, was
    // added.
    EXPECT_EQ(GetRasterizerState_DX11(Device(), 0, faceA, biasA), a);
}

// Checks how the bound streams become input elements, and that a layout is reused only for the
// same vertex format and the same vertex program.
TEST_F(D3D11DeviceFixture, D3D11InputLayoutsAreMadeOncePerVertexFormat)
{
    ASSERT_TRUE(InitD3D11());
    Context *context = CurrentContext();
    // Static storage keeps the program bytes valid for as long as the context may point at them.
    // The sizes include the terminating zero.
    static char const programA[] = "vertex program A";
    static char const programB[] = "vertex program B";
    context->SetBoundVertexProgram(1, programA, sizeof(programA));

    struct Element
    {
        char const *sSemantic;
        uint32_t iIndex;
        uint32_t eFormat;
        // Streams of the main source share slot 0. Each other stream takes the next slot, so
        // weights, indices and tangents in the last case land in 1, 2 and 3.
        uint32_t iSlot;
        uint32_t iOffset;
    };
    // Offsets add up within the main vertex: position at 0, normal at 12, colour at 24 and one
    // texture set at 28, which with 8 bytes fills the stride of 36. A light map takes texture
    // index 0 and moves the other sets up by one, so the first set becomes TEXCOORD 1.
    struct Case
    {
        char const *sName;
        // slot, offset, stride, main source
        std::vector<std::array<uint32_t, 4>> aStreams;
        std::vector<Element> aExpected;
    } const cases[] = {
        {"position, normal, colour, one set",
         {{Context::kStreamPosition, 0, 36, 1},
          {Context::kStreamNormal, 12, 36, 1},
          {Context::kStreamColor, 24, 36, 1},
          {Context::kStreamTexCoord0, 28, 36, 1}},
         {{"POSITION", 0, 6, 0, 0}, {"NORMAL", 0, 6, 0, 12}, {"COLOR", 0, 28, 0, 24}, {"TEXCOORD", 0, 16, 0, 28}}},
        {"light map first among the sets",
         {{Context::kStreamPosition, 0, 36, 1},
          {Context::kStreamTexCoord0, 12, 36, 1},
          {Context::kStreamTexCoord1, 20, 36, 1},
          {Context::kStreamLightMap, 28, 36, 1}},
         {{"POSITION", 0, 6, 0, 0}, {"TEXCOORD", 1, 16, 0, 12}, {"TEXCOORD", 2, 16, 0, 20}, {"TEXCOORD", 0, 16, 0, 28}}},
        {"skinning and tangents from streams of their own",
         {{Context::kStreamPosition, 0, 12, 1},
          {Context::kStreamSkinWeights, 0, 4, 0},
          {Context::kStreamSkinIndices, 0, 4, 0},
          {Context::kStreamTangent, 0, 16, 0}},
         {{"POSITION", 0, 6, 0, 0}, {"BLENDWEIGHT", 0, 28, 1, 0}, {"BLENDINDICES", 0, 30, 2, 0}, {"TANGENT", 0, 2, 3, 0}}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // A stream left from the previous case would add an element of its own to this layout.
        context->ClearStreams();
        // The handles are 0x1000 plus the stream number and belong to no buffer created here, so
        // the layout has to come from offsets, strides and sources.
        for (auto const &s : c.aStreams)
            context->SetStream(s[0], nullptr, 0x1000 + s[0], s[1], s[2], s[3] != 0);
        // The count of one creation at the end of the round has to cover just this case, including
        // its repeated request.
        D3D::Journal().clear();
        D3D::InputLayout *layout = GetInputLayout_DX11(*context);
        ASSERT_NE(layout, nullptr);
        std::vector<D3D::InputElement> const &elements = layout->GetElements();
        // Stops the test on a different size, since the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(elements.size(), c.aExpected.size());
        for (size_t i = 0; i < elements.size(); ++i) {
            EXPECT_EQ(elements[i].sSemanticName, c.aExpected[i].sSemantic) << i;
            EXPECT_EQ(elements[i].iSemanticIndex, c.aExpected[i].iIndex) << i;
            EXPECT_EQ(elements[i].eFormat, c.aExpected[i].eFormat) << i;
            EXPECT_EQ(elements[i].iInputSlot, c.aExpected[i].iSlot) << i;
            EXPECT_EQ(elements[i].iAlignedByteOffset, c.aExpected[i].iOffset) << i;
        }
        // The same format and program asks again without a creation.
        EXPECT_EQ(GetInputLayout_DX11(*context), layout);
        EXPECT_EQ(CountJournaled(".CreateInputLayout"), 1);
    }
    // Another program gets its own layout for the same streams; the first
    // program's is found again.
    D3D::InputLayout *forA = GetInputLayout_DX11(*context);
    // The streams stay as they are, so the program is the sole difference between the two
    // requests.
    context->SetBoundVertexProgram(2, programB, sizeof(programB));
    D3D::InputLayout *forB = GetInputLayout_DX11(*context);
    EXPECT_NE(forA, forB);
    context->SetBoundVertexProgram(1, programA, sizeof(programA));
    EXPECT_EQ(GetInputLayout_DX11(*context), forA);
    // A different stride is a different vertex format.
    context->SetStream(Context::kStreamPosition, nullptr, 0x1000, 0, 24, true);
    // The last case used a stride of 12 for position. At 24 the elements, slots and offsets are
    // unchanged, so the stride itself has to be part of the key.
    EXPECT_NE(GetInputLayout_DX11(*context), forA);
    // Leaves the context with no streams and no program bound before teardown.
    context->ClearStreams();
    context->SetBoundVertexProgram(0, nullptr, 0);
}

// Checks what the context passes on for clears, and that requested states arrive at the flush.
TEST_F(D3D11DeviceFixture, D3D11ClearAndFlushReachTheImmediateContext)
{
    ASSERT_TRUE(InitD3D11());
    Context *context = CurrentContext();
    D3D::Journal().clear();
    context->SetViewport(10, 20, 300, 200);
    GFXColor color;
    // Red is the top byte: 0xFF800033 gives 1.000, 0x80 / 255 = 0.502, 0.000 and 0x33 / 255 =
    // 0.200, the figures expected in the journal.
    color.SetR8G8B8A8(0xFF800033u);
    // The first three flags choose colour, depth and stencil. Colour and depth are asked for here,
    // so the depth view is cleared with flags=1; stencil alone further down gives flags=2.
    EXPECT_TRUE(context->Clear(true, true, false, color, true, true, true, true));
    EXPECT_EQ(Immediate()->GetViewport().fTopLeftX, 10.0f);
    EXPECT_EQ(Immediate()->GetViewport().fHeight, 200.0f);
    EXPECT_EQ(Immediate()->GetViewport().fMaxDepth, 1.0f);
    // The names come from the views now bound, so the journal checks also tell that the right view
    // was cleared.
    std::string const colorName = GetContextColorView_DX11(context)->GetName();
    std::string const depthName = GetContextDepthView_DX11(context)->GetName();
    EXPECT_EQ(CountJournaled(".ClearRenderTargetView " + colorName + " 1.000 0.502 0.000 0.200"), 1);
    EXPECT_EQ(CountJournaled(".ClearDepthStencilView " + depthName + " flags=1 depth=1.0 stencil=0"), 1);
    EXPECT_TRUE(context->Clear(false, false, true, color, true, true, true, true));
    EXPECT_EQ(CountJournaled(".ClearDepthStencilView " + depthName + " flags=2 depth=1.0 stencil=0"), 1);
    // Still one after the second clear, which asked for stencil only and must leave the colour
    // alone.
    EXPECT_EQ(CountJournaled(".ClearRenderTargetView"), 1);

    // The flush applies the three state objects and the scissor from the
    // requested words.
    context->SetState(Context::kStateCulling, 1);
    // SetState records a wish; the immediate context is compared after FlushStates, which turns
    // the words into state objects and binds them.
    context->SetState(Context::kStateCulledFace, Context::kCullFront);
    context->SetState(Context::kStateDepthTest, 1);
    context->SetState(Context::kStateDepthFunction, Context::kCompareGreater);
    // Not part of the depth-stencil object in Direct3D 11 but passed along when it is bound, hence
    // the check on the context and not on a description.
    context->SetState(Context::kStateStencilReference, 7);
    context->SetState(Context::kStateBlending, 1);
    context->SetState(Context::kStateBlendSourceColor, Context::kBlendOne);
    context->SetState(Context::kStateBlendDestinationColor, Context::kBlendOne);
    // Given as position and size but handed on as edges: 5 + 70 = 75 for the right and 6 + 80 = 86
    // for the bottom.
    context->SetScissor(5, 6, 70, 80);
    context->FlushStates();
    ASSERT_NE(Immediate()->GetRasterizerState(), nullptr);
    EXPECT_EQ(Immediate()->GetRasterizerState()->GetDescription().eCullMode, D3D::kCullFront);
    ASSERT_NE(Immediate()->GetDepthStencilState(), nullptr);
    EXPECT_EQ(Immediate()->GetDepthStencilState()->GetDescription().eDepthFunction, D3D::kComparisonGreater);
    EXPECT_EQ(Immediate()->GetStencilReference(), 7u);
    ASSERT_NE(Immediate()->GetBlendState(), nullptr);
    EXPECT_EQ(Immediate()->GetBlendState()->GetDescription().aRenderTarget[0].eDestinationBlend, D3D::kBlendOne);
    EXPECT_EQ(Immediate()->GetScissor().iLeft, 5);
    EXPECT_EQ(Immediate()->GetScissor().iTop, 6);
    EXPECT_EQ(Immediate()->GetScissor().iRight, 75);
    EXPECT_EQ(Immediate()->GetScissor().iBottom, 86);
    // A depth bias that is off does not reach the rasterizer.
    context->SetStateFloat(Context::kStateDepthBiasValue, 3.0f);
    // The bias value is set but its switch is not, so the rasterizer still gets 0.
    context->FlushStates();
    EXPECT_EQ(Immediate()->GetRasterizerState()->GetDescription().fSlopeScaledDepthBias, 0.0f);
    // Turning the switch on is enough: the 3.0 set earlier was kept and now reaches the
    // description.
    context->SetState(Context::kStateDepthBias, 1);
    context->FlushStates();
    EXPECT_EQ(Immediate()->GetRasterizerState()->GetDescription().fSlopeScaledDepthBias, 3.0f);
}

// Checks that a resize carries through to the swap chain, the window's views, the depth texture
// and the bindings.
TEST_F(D3D11DeviceFixture, D3D11ResizeRemakesTheSwapChainBuffersAndViews)
{
    ASSERT_TRUE(InitD3D11());
    Context *context = CurrentContext();
    GFXRenderTarget *target = oDevice.GetDefaultRenderTarget();
    ASSERT_NE(target, nullptr);
    D3D::Journal().clear();
    ASSERT_TRUE(target->Resize(800, 600));
    // One call for both sizes, keeping the two buffers the swap chain was created with.
    EXPECT_EQ(CountJournaled(".ResizeBuffers 2 800x600"), 1);
    EXPECT_EQ(context->GetSurfaceWidth(), 800);
    // The views are asked for again after the resize; pointers taken before it would name the old
    // ones.
    auto const *back = dynamic_cast<D3D::Texture2D *>(GetContextWindowColorView_DX11(context)->GetResource());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDescription().iWidth, 800u);
    auto const *depth = dynamic_cast<D3D::Texture2D *>(GetContextWindowDepthView_DX11(context)->GetResource());
    EXPECT_EQ(depth->GetDescription().iHeight, 600u);
    // The new views also have to be bound again, or drawing would go on without the resized
    // buffers.
    EXPECT_EQ(Immediate()->GetBoundRenderTarget(), GetContextWindowColorView_DX11(context));
    EXPECT_EQ(GetContextDepthView_DX11(context), GetContextWindowDepthView_DX11(context));
}

// Sets up two vertex buffers, matrices and material state, issues one indexed and one plain draw,
// then compares the recorded draws and the program constants.
TEST_F(D3D11DeviceFixture, D3D11DrawsRecordTheirStreamsConstantsAndRanges)
{
    ASSERT_TRUE(InitD3D11());
    Context *context = CurrentContext();
    GFXHandle vertices = 0, indices = 0, colors = 0;
    // The sizes are 20 vertices of 20 bytes, 20 colours of 4 bytes and 30 indices of 2 bytes,
    // enough for the draws below, whose indexed one ends at index 3 + 27 = 30.
    ASSERT_TRUE(oDevice.CreateHardwareVertexBuffer(vertices, 20, 400, 0, 0, 0));
    ASSERT_TRUE(oDevice.CreateHardwareVertexBuffer(colors, 4, 80, 1, 0, 0));
    ASSERT_TRUE(oDevice.CreateHardwareIndexBuffer(indices, 2, 60, 0, 0));
    static char const program[] = "vertex program";
    context->SetBoundVertexProgram(0, program, sizeof(program));
    // Position and texture coordinates lie in one buffer, at 0 and 12 of a 20-byte vertex, and are
    // marked as the main source. The colours come from a buffer of their own and therefore get
    // slot 1.
    context->SetStream(Context::kStreamPosition, nullptr, vertices, 0, 20, true);
    context->SetStream(Context::kStreamTexCoord0, nullptr, vertices, 12, 20, true);
    context->SetStream(Context::kStreamColor, nullptr, colors, 0, 4, false);
    // Shifts the main source by two vertices, 2 * 20 bytes, which shows up as the offset of slot
    // 0.
    context->SetStreamBaseOffset(40);

    // Model-view of a view moved by (1, 2, 3) and a model scaled by 2.
    Matrix44 view, model, projection;
    view.CreateTranslation(1.0f, 2.0f, 3.0f);
    model.SetIdentity();
    // Scales the three axes by 2 and leaves the last diagonal element at 1.
    model.m[0] = model.m[5] = model.m[10] = 2.0f;
    projection.SetIdentity();
    context->SetViewMatrix(view);
    context->SetModelMatrix(model);
    context->SetProjectionMatrix(projection);
    context->SetState(Context::kStateMaterialEmissive, 0x336699FFu);
    context->SetState(Context::kStateAlphaTest, 1);
    context->SetStateFloat(Context::kStateAlphaReference, 0.5f);

    // Drops draws recorded so far, so the list holds exactly the two that follow.
    Immediate()->ForgetDraws();
    // First index 3 and 27 indices of 2 bytes. The first index is turned into a byte offset of 3 *
    // 2 = 6 for the index buffer, which is why the draw itself starts at 0.
    context->DrawIndexedPrimitives(D3D::kTopologyTriangleList, 3, 27, 2, indices, 0, 0);
    // Without indices the first vertex, 5, is passed as the start and not turned into an offset.
    context->DrawPrimitives(D3D::kTopologyLineStrip, 5, 7);
    std::vector<D3D::DrawRecord> const &draws = Immediate()->GetDraws();
    ASSERT_EQ(draws.size(), 2u);
    D3D::DrawRecord const &indexed = draws[0];
    EXPECT_TRUE(indexed.bIndexed);
    EXPECT_EQ(indexed.eTopology, D3D::kTopologyTriangleList);
    EXPECT_EQ(indexed.iCount, 27u);
    EXPECT_EQ(indexed.iStart, 0u);
    EXPECT_EQ(indexed.eIndexFormat, D3D::kFormatR16Uint);
    EXPECT_EQ(indexed.iIndexOffset, 6u) << "index size times first index";
    // Three streams but two strides, because position and texture coordinates share slot 0.
    ASSERT_EQ(indexed.aStrides.size(), 2u);
    EXPECT_EQ(indexed.aStrides[0], 20u);
    EXPECT_EQ(indexed.aOffsets[0], 40u) << "the main source at the base offset";
    EXPECT_EQ(indexed.aStrides[1], 4u);
    ASSERT_EQ(indexed.aLayout.size(), 3u);
    // Colour was set last yet stands before the texture coordinates, so elements do not follow the
    // order of the SetStream calls.
    EXPECT_EQ(indexed.aLayout[1].sSemanticName, "COLOR");
    EXPECT_EQ(indexed.aLayout[1].iInputSlot, 1u);
    EXPECT_EQ(indexed.aLayout[2].sSemanticName, "TEXCOORD");
    EXPECT_EQ(indexed.aLayout[2].iAlignedByteOffset, 12u);
    D3D::DrawRecord const &arrays = draws[1];
    EXPECT_FALSE(arrays.bIndexed);
    EXPECT_EQ(arrays.eTopology, D3D::kTopologyLineStrip);
    EXPECT_EQ(arrays.iCount, 7u);
    EXPECT_EQ(arrays.iStart, 5u);

    // The constants the programs read: model-view rows in 0-3, the inverse's
    // rows in 4-6, emissive colour in 37; the alpha reference plus 0.001 in
    // fragment register 2.
    float const expected[][4] = {
        {2, 0, 0, 1}, {0, 2, 0, 2}, {0, 0, 2, 3}, {0, 0, 0, 1}, {0.5f, 0, 0, -0.5f}, {0, 0.5f, 0, -1}, {0, 0, 0.5f, -1.5f},
    };
    // The scale applies before the move, so the model-view rows hold 2 on the diagonal and 1, 2, 3
    // at the end. The inverse halves, and its move is halved as well: -1 / 2, -2 / 2 and -3 / 2.
    for (uint32_t r = 0; r < 7; ++r)
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(context->GetVertexProgramConstant(r).aValues[i], expected[r][i]) << r << " " << i;
    // The emissive word is 0x336699FF, so its second component is 0x66 over 255 and its alpha is
    // 1.
    EXPECT_FLOAT_EQ(context->GetVertexProgramConstant(37).aValues[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(context->GetVertexProgramConstant(37).aValues[3], 1.0f);
    EXPECT_FLOAT_EQ(context->GetFragmentProgramConstant(2).aValues[0], 0.501f);
    // Whatever was bound for the draw is unbound after it.
    EXPECT_EQ(Immediate()->GetDraws().size(), 2u);
    // Streams and program are unbound before the buffers they refer to are destroyed.
    context->ClearStreams();
    context->SetBoundVertexProgram(0, nullptr, 0);
    oDevice.DestroyHardwareVertexBuffer(vertices);
    oDevice.DestroyHardwareVertexBuffer(colors);
    oDevice.DestroyHardwareIndexBuffer(indices);
}

// The fixed-function state the programs emulate, as its registers hold it.
// A view moved by (1, 2, 3), no model change and a projection scaling x by
// 2 and y by 3: the model-view-projection rows are (2, 0, 0, 2),
// (0, 3, 0, 6), (0, 0, 1, 3), (0, 0, 0, 1), the inverse model-view moves
// back by (-1, -2, -3).
TEST_F(D3D11DeviceFixture, D3D11FixedFunctionStateBecomesVertexRegisters)
{
    ASSERT_TRUE(InitD3D11());
    Context *context = CurrentContext();
    Matrix44 view, projection;
    view.CreateTranslation(1.0f, 2.0f, 3.0f);
    projection.SetIdentity();
    projection.m[0] = 2.0f;
    projection.m[5] = 3.0f;
    context->SetViewMatrix(view);
    context->SetModelMatrix(Matrix44().SetIdentity());
    context->SetProjectionMatrix(projection);

    // A directional light along (3, 0, 4) and a point light at (1, 1, 1);
    // lighting is off first.
    context->GetDirLights().Add({GFXColor().SetR8G8B8A8(0x80FF40FFu), Vector3(3.0f, 0.0f, 4.0f)});
    // The last value, 0.25, reappears in the fourth component of both registers of this light.
    context->GetPntLights().Add({GFXColor().SetR8G8B8A8(0x00FF00FFu), Vector3(1.0f, 1.0f, 1.0f), 0.25f});
    // Unpacks to (1, 128/255, 64/255), the factors by which the light colours are multiplied
    // below.
    context->SetState(Context::kStateMaterialDiffuse, 0xFF8040FFu);
    context->SetState(Context::kStateMaterialSpecular, 0x336699FFu);
    context->SetStateFloat(Context::kStateMaterialShininess, 20.0f);

    // Stage 2 generates coordinates from planes, stage 1 has a texture
    // matrix; each is written to the registers of its stage only.
    Matrix44 planes, matrix;
    // Gives every element its own value, so a plane or column that lands in the wrong register is
    // recognised at once.
    for (uint32_t i = 0; i < 16; ++i) {
        planes.m[i] = float(100 + i);
        matrix.m[i] = float(200 + i);
    }
    context->SetTexGenPlanes(2, planes);
    context->SetTextureStageState(2, Context::kStageTexCoordGeneration, Context::kTexGenObjectLinear);
    context->SetTextureMatrix(1, matrix);
    context->SetTextureStageState(1, Context::kStageTextureMatrix, 1);

    // Compares with a small tolerance because normalising directions and multiplying colours
    // leaves rounding errors.
    auto expectRegister = [&](uint32_t r, std::array<float, 4> const &v, char const *what) {
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_NEAR(context->GetVertexProgramConstant(r).aValues[i], v[i], 1e-5f) << what << " " << r << "." << i;
    };
    // Fills the program registers from the context's state without issuing a draw.
    PrepareDraw_DX11(*context);
    // Lights and material are already set, so zeros in 38 to 47 show that the lighting switch
    // alone decides.
    for (uint32_t r = 38; r < 48; ++r)
        expectRegister(r, {0, 0, 0, 0}, "lighting off");

    expectRegister(7, {2, 0, 0, 2}, "projection");
    expectRegister(8, {0, 3, 0, 6}, "projection");
    expectRegister(9, {0, 0, 1, 3}, "projection");
    expectRegister(10, {0, 0, 0, 1}, "projection");
    expectRegister(4, {1, 0, 0, -1}, "inverse");
    expectRegister(5, {0, 1, 0, -2}, "inverse");
    expectRegister(6, {0, 0, 1, -3}, "inverse");
    // Plane p of stage s goes to register 12 + 4 * p + s. For stage 2 and plane 1 that is 18,
    // holding 104 to 107, while stage 1 beside it, register 17, stays zero.
    for (uint32_t p = 0; p < 4; ++p) {
        float const b = float(100 + 4 * p);
        expectRegister(12 + 4 * p + 2, {b, b + 1, b + 2, b + 3}, "plane");
        expectRegister(12 + 4 * p + 1, {0, 0, 0, 0}, "no generation");
    }
    // Registers 29 and 33 belong to stage 1 and take the first eight values of its matrix; 30 and
    // 34 belong to stage 2, which has no matrix, and stay zero.
    expectRegister(29, {200, 201, 202, 203}, "first column");
    expectRegister(33, {204, 205, 206, 207}, "second column");
    expectRegister(30, {0, 0, 0, 0}, "no matrix");
    expectRegister(34, {0, 0, 0, 0}, "no matrix");

    // Lighting on. The direction, seen from the view (which only moves),
    // normalised and turned: (-0.6, 0, -0.8); the half vector is
    // (-0.6, 0, 0.2) over its length sqrt(0.4). Light colours are times the
    // diffuse colour (1, 128/255, 64/255).
    context->SetState(Context::kStateLighting, 1);
    // Switching lighting on does not touch the registers by itself, so they have to be prepared
    // again.
    PrepareDraw_DX11(*context);
    expectRegister(38, {20, 0, 0, 0}, "shininess");
    // From 0x336699FF: 51, 102 and 153 over 255 are 0.2, 0.4 and 0.6. The fourth component carries
    // the shininess instead of the alpha.
    expectRegister(39, {0.2f, 0.4f, 0.6f, 20}, "specular");
    // The vector (3, 0, 4) has length 5, so it becomes (0.6, 0, 0.8) and is then turned round.
    expectRegister(40, {-0.6f, 0, -0.8f, 0}, "direction");
    // Adding (0, 0, 1) to the direction gives (-0.6, 0, 0.2); divided by sqrt(0.4) = 0.6325 that
    // is about -0.9487 and 0.3162.
    expectRegister(41, {-0.9486833f, 0, 0.3162278f, 0}, "half vector");
    // The light is 0x80FF40, so red is 128/255 * 1, green 1 * 128/255 and blue 64/255 * 64/255 =
    // 4096/65025.
    expectRegister(42, {128 / 255.0f, 128 / 255.0f, 4096 / 65025.0f, 0}, "directional colour");
    expectRegister(46, {0, 128 / 255.0f, 0, 0.25f}, "point colour");
    // The point light is moved into view space by the view's (1, 2, 3), from (1, 1, 1) to (2, 3,
    // 4).
    expectRegister(47, {2, 3, 4, 0.25f}, "point position");
    // Empties both lists again, so the lights added here do not outlive the test.
    context->GetDirLights().RemoveAll();
    context->GetPntLights().RemoveAll();
}

} // namespace Tovarin::EngineCore::GFXDeviceD3D11Tests
