#include "DeviceTestSupport.h"

#include "graphics/device/GFXRenderTarget.h"
#include "graphics/device/gl/GFXDeviceGL.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/GFXTexture.h"
#include "platform/gl/GLEntryPoints.h"

#include <SDL.h>

#include <cstddef>
#include <cstdlib>
#include <functional>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::DeviceTest;

namespace {

using Ctx = GFXDeviceContext;

constexpr uint16_t kDrawGLWidth = 64;
constexpr uint16_t kDrawGLHeight = 48;

// Opens the device's memory target to the tests.
class DrawGLDevice : public GFXDevice
{
public:
    using GFXDevice::CreateMemoryRenderTarget;
};

struct DrawGLVertex
{
    float aPosition[3];
    float aNormal[3];
    float aUV[2];
};

// A quad over the whole viewport facing the viewer, its texture
// coordinates running 0 to 1 across it.
constexpr DrawGLVertex kDrawGLQuad[4] = {{{-1, -1, 0}, {0, 0, 1}, {0, 0}},
                                         {{1, -1, 0}, {0, 0, 1}, {1, 0}},
                                         {{1, 1, 0}, {0, 0, 1}, {1, 1}},
                                         {{-1, 1, 0}, {0, 0, 1}, {0, 1}}};
constexpr uint16_t kDrawGLIndices[4] = {0, 1, 2, 3};

// 2 x 2 RGBA texels, bottom row first: each quarter of the quad shows one.
constexpr unsigned char kDrawGLTexels[16] = {0xFF, 0x80, 0x40, 0xFF, 0x40, 0xFF, 0x80, 0xFF,
                                             0x80, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Lights with the position's normal and scales by a fragment constant.
constexpr char kDrawGLVertexProgram[] = "!!ARBvp1.0\n"
                                        "PARAM mvp[4] = { state.matrix.mvp };\n"
                                        "TEMP d;\n"
                                        "DP4 result.position.x, mvp[0], vertex.position;\n"
                                        "DP4 result.position.y, mvp[1], vertex.position;\n"
                                        "DP4 result.position.z, mvp[2], vertex.position;\n"
                                        "DP4 result.position.w, mvp[3], vertex.position;\n"
                                        "DP3 d, vertex.normal, program.local[1];\n"
                                        "MAX d, d, 0;\n"
                                        "MUL result.color, program.local[0], d.x;\n"
                                        "MOV result.texcoord[0], vertex.texcoord[0];\n"
                                        "END\n";
constexpr char kDrawGLFragmentProgram[] = "!!ARBfp1.0\n"
                                          "TEMP t;\n"
                                          "TEX t, fragment.texcoord[0], texture[0], 2D;\n"
                                          "MUL t, t, fragment.color;\n"
                                          "MUL result.color, t, program.local[0];\n"
                                          "END\n";

// Each colour channel within a small tolerance.
::testing::AssertionResult DrawGLNear(uint32_t actual, uint32_t expected)
{
    for (int shift = 8; shift < 32; shift += 8) {
        int const a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 3)
            return ::testing::AssertionFailure()
                   << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// A texel modulated by a lit colour of one half.
uint32_t DrawGLHalf(unsigned char const *texel)
{
    auto half = [](unsigned char c) { return uint32_t((c * 128 + 127) / 255); };
    return half(texel[0]) << 24 | half(texel[1]) << 16 | half(texel[2]) << 8 | 0xFF;
}

// The quad in a hardware vertex buffer, bound as the context's position,
// normal and texture coordinate streams.
bool DrawGLQuadStreams(GFXDevice &device, Ctx &context, GFXHandle &vertices)
{
    if (!device.CreateHardwareVertexBuffer(vertices, sizeof(DrawGLVertex), sizeof(kDrawGLQuad), 0, 0, 0) ||
        !device.UpdateHardwareVertexBuffer(vertices, 0, sizeof(kDrawGLQuad), kDrawGLQuad, 1))
        return false;
    uint32_t const stride = sizeof(DrawGLVertex);
    context.SetStream(Ctx::kStreamPosition, nullptr, vertices, offsetof(DrawGLVertex, aPosition), stride,
                      true);
    context.SetStream(Ctx::kStreamNormal, nullptr, vertices, offsetof(DrawGLVertex, aNormal), stride, true);
    context.SetStream(Ctx::kStreamTexCoord0, nullptr, vertices, offsetof(DrawGLVertex, aUV), stride, true);
    return true;
}

// Flushes the context's states, clears to black, draws the quad and reads
// back the pixel at the centre of the bottom-left quarter.
uint32_t DrawGLQuadPixel(Ctx &context, GFXRenderTarget *target)
{
    context.FlushStates();
    EXPECT_TRUE(context.Clear(true, true, true, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true));
    context.DrawPrimitives(GL_QUADS, 0, 4);
    return DeviceTest::ReadTargetPixel(target, kDrawGLWidth / 4, kDrawGLHeight / 4);
}

// The window device with the 2 x 2 texture on unit 0 and the quad's
// streams: what the tests of one unit's states start from.
struct DrawGLTexturedQuad
{
    GFXRenderTarget *pTarget = nullptr;
    Ctx *pContext = nullptr;
    GFXHandle hTexture = 0, hPixelBuffer = 0, hThird = 0, hVertices = 0;

    void Start(DrawGLDevice &device)
    {
        ASSERT_TRUE(device.Init(0, 0, kDrawGLWidth, kDrawGLHeight, false, false, 0, false, nullptr, false,
                                false, false, false));
        pTarget = device.GetDefaultRenderTarget();
        pContext = Ctx::GetCurrent();
        ASSERT_NE(pContext, nullptr);
        pContext->SetViewport(0, 0, pContext->GetSurfaceWidth(), pContext->GetSurfaceHeight());
        ASSERT_TRUE(device.CreateHardwareTexture2D(hTexture, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0,
                                                   kDrawGLTexels, GFXTexture::kFormatRGBA8, hPixelBuffer,
                                                   hThird, 0));
        pContext->SetTexture(0, &hTexture, Ctx::kTextureKind2D);
        ASSERT_TRUE(DrawGLQuadStreams(device, *pContext, hVertices));
    }

    void Finish(DrawGLDevice &device)
    {
        pContext->ClearStreams();
        device.DestroyHardwareVertexBuffer(hVertices);
        device.DestroyHardwareTexture2D(hTexture, hPixelBuffer, hThird);
        device.Shutdown();
    }
};

class DrawGLFixture : public DeviceFixture
{
};

} // namespace

// A lit, textured quad drawn through the context's own state, stream and
// draw calls reads back each texel at half brightness, whatever the path:
// the fixed pipeline (a directional light on a grey material, the texture
// modulated by the lit colour) or programs (lit in the vertex program,
// scaled by a fragment constant), client or hardware arrays and indices,
// the window or the memory target, the hardware path or the software one.
TEST_F(DrawGLFixture, LitTexturedQuadReadsBackOnEveryPath)
{
    enum Indices
    {
        kArrays,
        kClientIndices,
        kHardwareIndices
    };
    struct Case
    {
        char const *sName;
        bool bSoftware;
        bool bMemoryTarget;
        bool bPrograms;
        bool bHardwareVertices;
        Indices eIndices;
        bool bNoFixedPipeline;
    } const cases[] = {
        {"fixed pipeline, window, client arrays", false, false, false, false, kArrays, false},
        {"fixed pipeline, window, hardware buffers", false, false, false, true, kHardwareIndices, false},
        {"programs, window, hardware buffers", false, false, true, true, kHardwareIndices, false},
        {"programs, memory target, client indices", false, true, true, false, kClientIndices, false},
        {"fixed pipeline, memory target", false, true, false, true, kArrays, false},
        {"nothing drawn without the fixed pipeline and without programs", false, false, false, false, kArrays,
         true},
        {"software renderer, fixed pipeline, window", true, false, false, false, kClientIndices, false},
        {"software renderer, memory target", true, true, false, false, kArrays, false},
        {"hardware path again after the software renderer", false, false, true, false, kArrays, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        DrawGLDevice device;
        ASSERT_TRUE(device.Init(0, 0, kDrawGLWidth, kDrawGLHeight, false, false, 0, false, nullptr, false,
                                c.bSoftware, false, false));
        GFXRenderTarget *target = device.GetDefaultRenderTarget();
        GFXRenderTarget *memory = nullptr;
        if (c.bMemoryTarget) {
            memory = device.CreateMemoryRenderTarget();
            ASSERT_NE(memory, nullptr);
            target = memory;
        }
        if (c.bNoFixedPipeline)
            device.GetCaps().fixedFunction = 0;
        Ctx *context = Ctx::GetCurrent();
        ASSERT_EQ(context, target->GetCurrentContext());
        uint16_t const width = context->GetSurfaceWidth();
        uint16_t const height = context->GetSurfaceHeight();
        context->SetViewport(0, 0, width, height);
        context->FlushStates();
        ASSERT_TRUE(
            context->Clear(true, true, true, GFXColor().SetR8G8B8A8(0x000000FFu), true, true, true, true));

        GFXHandle texture = 0, pixelBuffer = 0, third = 0;
        ASSERT_TRUE(device.CreateHardwareTexture2D(texture, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0,
                                                   kDrawGLTexels, GFXTexture::kFormatRGBA8, pixelBuffer,
                                                   third, 0));
        context->SetTexture(0, &texture, Ctx::kTextureKind2D);
        uint32_t const stage[][2] = {{Ctx::kStageColorOperation, Ctx::kOpModulate},
                                     {Ctx::kStageColorArgument0, Ctx::kArgTexture},
                                     {Ctx::kStageColorArgument1, Ctx::kArgVertexColor},
                                     {Ctx::kStageAlphaOperation, Ctx::kOpSelectArgument0},
                                     {Ctx::kStageAlphaArgument0, Ctx::kArgTexture},
                                     {Ctx::kStageMinFilter, Ctx::kMinNearest},
                                     {Ctx::kStageMagFilter, Ctx::kMagNearest},
                                     {Ctx::kStageWrapU, Ctx::kAddressClampToEdge},
                                     {Ctx::kStageWrapV, Ctx::kAddressClampToEdge}};
        for (auto const &v : stage)
            context->SetTextureStageState(0, v[0], v[1]);

        GFXDevice::VertexProgram vertexProgram;
        GFXDevice::FragmentProgram fragmentProgram;
        if (c.bPrograms) {
            ASSERT_TRUE(device.CompileVertexProgram(vertexProgram, kDrawGLVertexProgram, nullptr));
            ASSERT_TRUE(device.CompileFragmentProgram(fragmentProgram, kDrawGLFragmentProgram, nullptr));
            context->SetBoundVertexProgram(vertexProgram.iHandle, nullptr, 0);
            context->SetBoundFragmentProgram(fragmentProgram.iHandle, 0);
            context->SetVertexProgramConstant(0, 0, 1.0f, 1.0f, 1.0f, 1.0f);
            context->SetVertexProgramConstant(1, 1, 0.0f, 0.0f, 1.0f, 0.0f);
            context->SetFragmentProgramConstant(0, 0, 0.5f, 0.5f, 0.5f, 1.0f);
        } else {
            context->SetState(Ctx::kStateLighting, 1);
            context->SetState(Ctx::kStateMaterialDiffuse, 0x808080FFu);
            context->GetDirLights().Add({GFXColor().SetR8G8B8A8(0xFFFFFFFFu), Vector3(0.0f, 0.0f, 1.0f)});
        }

        GFXHandle vertices = 0, indices = 0;
        void const *client = kDrawGLQuad;
        if (c.bHardwareVertices) {
            ASSERT_TRUE(device.CreateHardwareVertexBuffer(vertices, sizeof(DrawGLVertex), sizeof(kDrawGLQuad),
                                                          0, 0, 0));
            ASSERT_TRUE(device.UpdateHardwareVertexBuffer(vertices, 0, sizeof(kDrawGLQuad), kDrawGLQuad, 1));
            client = nullptr;
        }
        uint32_t const stride = sizeof(DrawGLVertex);
        context->SetStream(Ctx::kStreamPosition, client, vertices, offsetof(DrawGLVertex, aPosition), stride,
                           true);
        context->SetStream(Ctx::kStreamNormal, client, vertices, offsetof(DrawGLVertex, aNormal), stride,
                           true);
        context->SetStream(Ctx::kStreamTexCoord0, client, vertices, offsetof(DrawGLVertex, aUV), stride,
                           true);

        context->FlushStates();
        switch (c.eIndices) {
        case kArrays:
            context->DrawPrimitives(GL_QUADS, 0, 4);
            break;
        case kClientIndices:
            context->DrawIndexedPrimitivesFromMemory(GL_QUADS, kDrawGLIndices, 4, 2, 0, 3);
            break;
        case kHardwareIndices:
            ASSERT_TRUE(device.CreateHardwareIndexBuffer(indices, 2, sizeof(kDrawGLIndices), 0, 0));
            ASSERT_TRUE(
                device.UpdateHardwareIndexBuffer(indices, 0, sizeof(kDrawGLIndices), kDrawGLIndices, 0));
            context->DrawIndexedPrimitives(GL_QUADS, 0, 4, 2, indices, 0, 3);
            break;
        }

        // The quarters of the surface, bottom left first.
        uint16_t const xs[2] = {uint16_t(width / 4), uint16_t(width * 3 / 4)};
        uint16_t const ys[2] = {uint16_t(height / 4), uint16_t(height * 3 / 4)};
        for (int t = 0; t < 4; ++t) {
            uint32_t const expected = c.bNoFixedPipeline ? 0x000000FFu : DrawGLHalf(kDrawGLTexels + 4 * t);
            EXPECT_TRUE(DrawGLNear(DeviceTest::ReadTargetPixel(target, xs[t % 2], ys[t / 2]), expected))
                << "texel " << t;
        }

        context->ClearStreams();
        context->ClearBoundPrograms();
        if (c.bPrograms) {
            device.DestroyVertexProgram(vertexProgram.iHandle);
            device.DestroyFragmentProgram(fragmentProgram.iHandle);
        }
        device.DestroyHardwareIndexBuffer(indices);
        device.DestroyHardwareVertexBuffer(vertices);
        device.DestroyHardwareTexture2D(texture, pixelBuffer, third);
        EXPECT_EQ(device.GetHardwareObjects(GFXDevice::kHardwareTextures2D).GetCount(), 0u);
        if (memory != nullptr)
            memory->Release();
        device.Shutdown();
    }
}

// Programs stay bound from one draw to the next, and a program is sent only
// the constants it does not already hold. Two fragment programs of the same
// text hold their constants apart: switching back to the first after the
// second took 0.5 must still send it 0.5. A draw without programs after
// them is drawn by the fixed pipeline again, with neither program left on.
TEST_F(DrawGLFixture, ProgramConstantsAndTheFixedPipelineFollowEachDraw)
{
    DrawGLDevice device;
    ASSERT_TRUE(device.Init(0, 0, kDrawGLWidth, kDrawGLHeight, false, false, 0, false, nullptr, false, false,
                            false, false));
    GFXRenderTarget *target = device.GetDefaultRenderTarget();
    Ctx *context = Ctx::GetCurrent();
    ASSERT_NE(context, nullptr);
    context->SetViewport(0, 0, context->GetSurfaceWidth(), context->GetSurfaceHeight());
    GFXHandle texture = 0, pixelBuffer = 0, third = 0;
    ASSERT_TRUE(device.CreateHardwareTexture2D(texture, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0,
                                               kDrawGLTexels, GFXTexture::kFormatRGBA8, pixelBuffer, third,
                                               0));
    context->SetTexture(0, &texture, Ctx::kTextureKind2D);
    uint32_t const stage[][2] = {{Ctx::kStageColorOperation, Ctx::kOpModulate},
                                 {Ctx::kStageColorArgument0, Ctx::kArgTexture},
                                 {Ctx::kStageColorArgument1, Ctx::kArgVertexColor},
                                 {Ctx::kStageMinFilter, Ctx::kMinNearest},
                                 {Ctx::kStageMagFilter, Ctx::kMagNearest}};
    for (auto const &v : stage)
        context->SetTextureStageState(0, v[0], v[1]);
    GFXDevice::VertexProgram vertexProgram;
    GFXDevice::FragmentProgram first, second;
    ASSERT_TRUE(device.CompileVertexProgram(vertexProgram, kDrawGLVertexProgram, nullptr));
    ASSERT_TRUE(device.CompileFragmentProgram(first, kDrawGLFragmentProgram, nullptr));
    ASSERT_TRUE(device.CompileFragmentProgram(second, kDrawGLFragmentProgram, nullptr));
    GFXHandle vertices = 0;
    ASSERT_TRUE(DrawGLQuadStreams(device, *context, vertices));
    context->SetVertexProgramConstant(0, 0, 1.0f, 1.0f, 1.0f, 1.0f);
    context->SetVertexProgramConstant(1, 1, 0.0f, 0.0f, 1.0f, 0.0f);

    // The bottom-left texel at full brightness, or at half.
    uint32_t const full = uint32_t(kDrawGLTexels[0]) << 24 | uint32_t(kDrawGLTexels[1]) << 16 |
                          uint32_t(kDrawGLTexels[2]) << 8 | 0xFF;
    uint32_t const half = DrawGLHalf(kDrawGLTexels);
    struct Step
    {
        char const *sName;
        GFXDevice::FragmentProgram const *pFragment; // null: the fixed pipeline
        float fScale;                                // < 0: no constant written
        uint32_t iExpected;
    } const steps[] = {
        {"first program, scale 1", &first, 1.0f, full},
        {"second program, scale 0.5", &second, 0.5f, half},
        {"first program again, scale 0.5", &first, 0.5f, half},
        {"first program, scale 1 again", &first, 1.0f, full},
        {"first program, nothing written: it keeps 1", &first, -1.0f, full},
        {"first program, scale 0.5 before the fixed pipeline", &first, 0.5f, half},
        {"fixed pipeline, white material: neither program is left on", nullptr, -1.0f, full},
        {"second program after the fixed pipeline keeps 0.5", &second, -1.0f, half},
    };
    for (Step const &step : steps) {
        SCOPED_TRACE(step.sName);
        if (step.pFragment != nullptr) {
            context->SetBoundVertexProgram(vertexProgram.iHandle, nullptr, 0);
            context->SetBoundFragmentProgram(step.pFragment->iHandle, 0);
            context->SetState(Ctx::kStateLighting, 0);
        } else {
            context->ClearBoundPrograms();
            context->SetState(Ctx::kStateLighting, 1);
            context->SetState(Ctx::kStateMaterialDiffuse, 0xFFFFFFFFu);
            context->GetDirLights().RemoveAll(false);
            context->GetDirLights().Add({GFXColor().SetR8G8B8A8(0xFFFFFFFFu), Vector3(0.0f, 0.0f, 1.0f)});
        }
        if (step.fScale >= 0.0f)
            context->SetFragmentProgramConstant(0, 0, step.fScale, step.fScale, step.fScale, 1.0f);
        EXPECT_TRUE(DrawGLNear(DrawGLQuadPixel(*context, target), step.iExpected));
    }

    context->ClearStreams();
    context->ClearBoundPrograms();
    device.DestroyVertexProgram(vertexProgram.iHandle);
    device.DestroyFragmentProgram(first.iHandle);
    device.DestroyFragmentProgram(second.iHandle);
    device.DestroyHardwareVertexBuffer(vertices);
    device.DestroyHardwareTexture2D(texture, pixelBuffer, third);
    device.Shutdown();
}

// A flush sends the texture units and the lights only where they differ
// from the flush before. What else touches them between two draws must not
// leave a draw with stale state: another texture created or updated (both
// bind it on unit 0), a second unit used and then emptied, a light's colour
// changed, every light switched off and one switched on again pointing
// elsewhere. Each draw reads back the bottom-left texel of texture A
// through the fixed pipeline, a white material and a white light.
TEST_F(DrawGLFixture, UnitsAndLightsFollowEachDraw)
{
    DrawGLDevice device;
    ASSERT_TRUE(device.Init(0, 0, kDrawGLWidth, kDrawGLHeight, false, false, 0, false, nullptr, false, false,
                            false, false));
    GFXRenderTarget *target = device.GetDefaultRenderTarget();
    Ctx *context = Ctx::GetCurrent();
    ASSERT_NE(context, nullptr);
    context->SetViewport(0, 0, context->GetSurfaceWidth(), context->GetSurfaceHeight());
    GFXHandle textures[3] = {}, pixelBuffers[3] = {}, thirds[3] = {};
    GFXHandle &a = textures[0], &b = textures[1], &grey = textures[2];
    constexpr unsigned char kOther[16] = {0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0xFF,
                                          0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0xFF};
    constexpr unsigned char kGrey[16] = {0x80, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x80, 0xFF,
                                         0x80, 0x80, 0x80, 0xFF, 0x80, 0x80, 0x80, 0xFF};
    ASSERT_TRUE(device.CreateHardwareTexture2D(a, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0, kDrawGLTexels,
                                               GFXTexture::kFormatRGBA8, pixelBuffers[0], thirds[0], 0));
    ASSERT_TRUE(device.CreateHardwareTexture2D(grey, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0, kGrey,
                                               GFXTexture::kFormatRGBA8, pixelBuffers[2], thirds[2], 0));
    context->SetTexture(0, &a, Ctx::kTextureKind2D);
    uint32_t const stages[][3] = {{0, Ctx::kStageColorOperation, Ctx::kOpModulate},
                                  {0, Ctx::kStageColorArgument0, Ctx::kArgTexture},
                                  {0, Ctx::kStageColorArgument1, Ctx::kArgVertexColor},
                                  {0, Ctx::kStageMinFilter, Ctx::kMinNearest},
                                  {0, Ctx::kStageMagFilter, Ctx::kMagNearest},
                                  {1, Ctx::kStageColorOperation, Ctx::kOpModulate},
                                  {1, Ctx::kStageColorArgument0, Ctx::kArgTexture},
                                  {1, Ctx::kStageColorArgument1, Ctx::kArgPrevious},
                                  {1, Ctx::kStageMinFilter, Ctx::kMinNearest},
                                  {1, Ctx::kStageMagFilter, Ctx::kMagNearest}};
    for (auto const &v : stages)
        context->SetTextureStageState(v[0], v[1], v[2]);
    context->SetState(Ctx::kStateLighting, 1);
    context->SetState(Ctx::kStateMaterialDiffuse, 0xFFFFFFFFu);
    context->SetState(Ctx::kStateMaterialAmbient, 0x000000FFu);
    context->SetState(Ctx::kStateMaterialEmissive, 0x000000FFu);
    auto const light = [&](uint32_t color, float z) {
        context->GetDirLights().RemoveAll(false);
        context->GetDirLights().Add({GFXColor().SetR8G8B8A8(color), Vector3(0.0f, 0.0f, z)});
    };
    light(0xFFFFFFFFu, 1.0f);
    GFXHandle vertices = 0;
    ASSERT_TRUE(DrawGLQuadStreams(device, *context, vertices));

    uint32_t const full = uint32_t(kDrawGLTexels[0]) << 24 | uint32_t(kDrawGLTexels[1]) << 16 |
                          uint32_t(kDrawGLTexels[2]) << 8 | 0xFF;
    uint32_t const half = DrawGLHalf(kDrawGLTexels);
    uint32_t const black = 0x000000FFu;
    struct Step
    {
        char const *sName;
        std::function<void()> fChange;
        uint32_t iExpected;
    } const steps[] = {
        {"texture A, one white light", [] {}, full},
        {"texture B created between the draws",
         [&] {
             ASSERT_TRUE(device.CreateHardwareTexture2D(b, GFXTexture::kFormatRGBA8, 2, 2, 1, 0, 0, kOther,
                                                        GFXTexture::kFormatRGBA8, pixelBuffers[1], thirds[1],
                                                        0));
         },
         full},
        {"texture B updated between the draws",
         [&] {
             ASSERT_TRUE(device.UpdateHardwareTexture2D(b, 0, 0, 0, 2, 2, 2, kGrey, GFXTexture::kFormatRGBA8,
                                                        pixelBuffers[1]));
         },
         full},
        {"a grey texture on unit 1 halves it", [&] { context->SetTexture(1, &grey, Ctx::kTextureKind2D); },
         half},
        {"unit 1 emptied again", [&] { context->SetTexture(1, nullptr, 0); }, full},
        {"the light's colour halved", [&] { light(0x808080FFu, 1.0f); }, half},
        {"a second half light beside it adds up",
         [&] {
             context->GetDirLights().Add({GFXColor().SetR8G8B8A8(0x808080FFu), Vector3(0.0f, 0.0f, 1.0f)});
         },
         full},
        {"back to the one half light", [&] { light(0x808080FFu, 1.0f); }, half},
        {"every light off", [&] { context->GetDirLights().RemoveAll(false); }, black},
        {"a white light on again, from behind", [&] { light(0xFFFFFFFFu, -1.0f); }, black},
        {"the white light in front again", [&] { light(0xFFFFFFFFu, 1.0f); }, full},
    };
    for (Step const &step : steps) {
        SCOPED_TRACE(step.sName);
        step.fChange();
        // The renderer applies every unit for each draw.
        context->SetStageCount(2);
        EXPECT_TRUE(DrawGLNear(DrawGLQuadPixel(*context, target), step.iExpected));
    }

    context->ClearStreams();
    device.DestroyHardwareVertexBuffer(vertices);
    for (int i = 0; i < 3; ++i)
        device.DestroyHardwareTexture2D(textures[i], pixelBuffers[i], thirds[i]);
    device.Shutdown();
}

// The combiner of unit 0 follows each draw: its operation (and the scale
// that goes with it) and its constant colour, also when only the colour
// changes. The bottom-left texel is (0xFF, 0x80, 0x40); a constant of 0x80
// is 0.502, so modulating halves the texel, modulating twice keeps it, and
// the signed sum (texel + constant - 0.5) keeps it too.
TEST_F(DrawGLFixture, CombinerOperationAndConstantFollowEachDraw)
{
    DrawGLDevice device;
    DrawGLTexturedQuad quad;
    ASSERT_NO_FATAL_FAILURE(quad.Start(device));
    GFXRenderTarget *target = quad.pTarget;
    Ctx *context = quad.pContext;
    context->SetTextureStageState(0, Ctx::kStageColorArgument0, Ctx::kArgTexture);
    context->SetTextureStageState(0, Ctx::kStageColorArgument1, Ctx::kArgConstant);
    context->SetTextureStageState(0, Ctx::kStageMinFilter, Ctx::kMinNearest);
    context->SetTextureStageState(0, Ctx::kStageMagFilter, Ctx::kMagNearest);

    uint32_t const full = uint32_t(kDrawGLTexels[0]) << 24 | uint32_t(kDrawGLTexels[1]) << 16 |
                          uint32_t(kDrawGLTexels[2]) << 8 | 0xFF;
    uint32_t const half = DrawGLHalf(kDrawGLTexels);
    struct Step
    {
        char const *sName;
        uint32_t iOperation;
        uint32_t iConstant;
        uint32_t iExpected;
    } const steps[] = {
        {"modulated by a half constant", Ctx::kOpModulate, 0x808080FFu, half},
        {"the texture alone", Ctx::kOpSelectArgument0, 0x808080FFu, full},
        {"modulated twice by the half constant", Ctx::kOpModulate2x, 0x808080FFu, full},
        {"added to a black constant, at scale 1 again", Ctx::kOpAdd, 0x000000FFu, full},
        {"modulated by the half constant again", Ctx::kOpModulate, 0x808080FFu, half},
        {"signed sum with the half constant", Ctx::kOpInterpolate, 0x808080FFu, full},
        // 0xFF + 0x80 and 0x80 + 0x80 saturate, 0x40 + 0x80 is 0xC0.
        {"signed sum with a white constant", Ctx::kOpInterpolate, 0xFFFFFFFFu, 0xFFFFC0FFu},
    };
    for (Step const &step : steps) {
        SCOPED_TRACE(step.sName);
        context->SetTextureStageState(0, Ctx::kStageColorOperation, step.iOperation);
        context->SetState(Ctx::kStateStageConstantColor, step.iConstant);
        context->SetStageCount(1);
        EXPECT_TRUE(DrawGLNear(DrawGLQuadPixel(*context, target), step.iExpected));
    }
    quad.Finish(device);
}

// A unit's depth comparison belongs to the texture it holds: a draw with
// the stage's comparison on leaves the bound texture comparing (R against
// the texel, passing when less or equal), a draw with it off leaves it
// returning plain texels, each time the stage changes between draws.
TEST_F(DrawGLFixture, DepthComparisonFollowsTheStage)
{
    DrawGLDevice device;
    DrawGLTexturedQuad quad;
    ASSERT_NO_FATAL_FAILURE(quad.Start(device));
    // The report keeps depth comparison for the vendors it knows; Mesa has
    // it too.
    device.GetCaps().shadowCompare = 1;
    using GetTexParameter = void(GLAPIENTRY *)(GLenum, GLenum, GLint *);
    auto const getTexParameter = reinterpret_cast<GetTexParameter>(SDL_GL_GetProcAddress("glGetTexParameteriv"));
    ASSERT_NE(getTexParameter, nullptr);
    Tovarin::Platform::GLEntryPoints const &gl = Tovarin::Platform::GLEntryPoints::Get();
    GFXRenderTarget *target = quad.pTarget;
    Ctx *context = quad.pContext;
    context->SetTextureStageState(0, Ctx::kStageColorOperation, Ctx::kOpSelectArgument0);
    context->SetTextureStageState(0, Ctx::kStageColorArgument0, Ctx::kArgTexture);

    struct Step
    {
        uint32_t iComparison;
        GLint iMode;
    } const steps[] = {{1, GL_COMPARE_R_TO_TEXTURE_ARB}, {0, GL_NONE}, {1, GL_COMPARE_R_TO_TEXTURE_ARB}};
    for (Step const &step : steps) {
        SCOPED_TRACE("comparison " + std::to_string(step.iComparison));
        context->SetTextureStageState(0, Ctx::kStageDepthComparison, step.iComparison);
        context->SetStageCount(1);
        DrawGLQuadPixel(*context, target);
        // Read through unit 0 and put back the unit the device left active.
        GLint active = 0;
        gl.GetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        gl.ActiveTextureARB(GL_TEXTURE0_ARB);
        GLint mode = -1, function = -1;
        getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, &mode);
        EXPECT_EQ(mode, step.iMode);
        if (step.iComparison != 0) {
            getTexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, &function);
            EXPECT_EQ(function, GL_LEQUAL);
        }
        gl.ActiveTextureARB(GLenum(active));
    }
    quad.Finish(device);
}
