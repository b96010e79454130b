// The stencil pattern of interleaved stereo output: every second row or
// column of the current render target gets stencil value 1, the others keep
// 0, so that each eye's pass can draw only where the stencil equals its own
// reference.
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXVertexBuffer.h"

namespace Tovarin::EngineCore {

namespace {

// The 2D buffer holds at least this many vertices before the pattern is
// written.
constexpr uint32_t kStereoStencil2DVertices = 4096;
// Position-only vertex program and the fragment program writing black.
constexpr uint64_t kStereoStencilVertexProgram = 9;
constexpr uint64_t kStereoStencilFragmentProgram = 43;

} // namespace

bool GFXDevice::PrepareStencilForStereoRendering(bool rows)
{
    GFXDeviceContext *context =
        pCurrentRenderTarget != nullptr ? pCurrentRenderTarget->GetCurrentContext() : nullptr;
    if (context == nullptr || !Check2DRenderingBuffer(kStereoStencil2DVertices))
        return false;
    context->ResetStates();
    SetupViewport(1.0f, nullptr);

    // One unit a pixel, the origin at the viewport's lower left corner.
    float const width = vViewportPixelSize.x, height = vViewportPixelSize.y;
    oModel.SetIdentity();
    oModelInverse.SetIdentity();
    oView.SetIdentity();
    oViewInverse.SetIdentity();
    oProjection.CreateOrtho(Vector2(0.0f, 0.0f), Vector2(width, height), -1.0f, 1.0f, false);
    SetupRS_Matrices();

    // A viewport wider or taller than the usual 2D buffer still gets every
    // line: the buffer grows to hold them.
    uint32_t const extent = uint32_t(rows ? height : width);
    uint32_t const count = extent & ~1u;
    if (count > kStereoStencil2DVertices && !Check2DRenderingBuffer(count))
        return false;
    SetIndexSource(nullptr);
    SetVertexSource(GetDynamicBuffer(kDynamicBuffer2DRendering));
    SetColorSource(nullptr);
    SetTangentSource(nullptr);
    SetupVPU_Streams();

    // Every drawn pixel fails the stencil test and inverts its stencil
    // value; no colour and no depth is written.
    using Ctx = GFXDeviceContext;
    context->SetState(Ctx::kStateColorWriteMask, 0);
    context->SetState(Ctx::kStateDepthTest, 0);
    context->SetState(Ctx::kStateDepthWrite, 0);
    context->SetState(Ctx::kStateStencilTest, 1);
    context->SetState(Ctx::kStateStencilWriteMask, 0xFFFFFFFFu);
    context->SetState(Ctx::kStateStencilFailOperation, Ctx::kStencilInvert);
    context->SetState(Ctx::kStateDepthPassOperation, Ctx::kStencilKeep);
    context->SetState(Ctx::kStateDepthFailOperation, Ctx::kStencilKeep);
    context->SetState(Ctx::kStateStencilFunction, Ctx::kCompareNever);
    context->SetState(Ctx::kStateStencilReference, 1);
    context->SetState(Ctx::kStateStencilReadMask, 1);

    if (!oCaps.fixedFunction &&
        !SetupSpecialLinkedProgram(kStereoStencilVertexProgram, kStereoStencilFragmentProgram))
        return false;

    bool written = true;
    if (count != 0) {
        uint32_t first = 0;
        GFXVertexBuffer *buffer = Lock2DVertices(count, true, first);
        written = buffer != nullptr;
        if (written) {
            // Pixel centres lie half a pixel inside under every back end
            // but Direct3D 9; a line along the edge between two rows (or
            // columns) could fall on either of them.
            float const centre = eDriver == kDriverDirect3D9 ? 0.0f : 0.5f;
            for (uint32_t i = 0; i < count; i += 2) {
                float const at = float(i) + centre;
                if (rows) {
                    buffer->SetPosition(i, 0.0f, at, 0.0f);
                    buffer->SetPosition(i + 1, width, at, 0.0f);
                } else {
                    buffer->SetPosition(i, at, 0.0f, 0.0f);
                    buffer->SetPosition(i + 1, at, height, 0.0f);
                }
            }
            buffer->Unlock();
            i2DWritePosition = first + count;
            // Drawn as 2D, with the 2D-drawing flag up for the draw only.
            bIn2DDrawing = true;
            Submit2D(kPrimitiveLineList, first, count);
            bIn2DDrawing = false;
        }
    }

    SetIndexSource(nullptr);
    SetVertexSource(nullptr);
    SetColorSource(nullptr);
    SetMaterial(nullptr);
    PostDrawCleanup();
    return written;
}

} // namespace Tovarin::EngineCore
