/*
 * Smooths jagged edges with full-screen quads, by one of two routes. The short route writes luma
 * into alpha and then lets DrawSfxFXAA read that image. The long route is three calls in a fixed
 * order: edge detection, blend weights from the edge image, then blending of the colour image by
 * those weights. These three share one stencil bit, set by the first and tested by the other two,
 * so the same stencil buffer must stay bound and unchanged between them. A null texture or a
 * failed program setup returns false before any constant is set.
 */
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

// Post-process anti-aliasing of the finished frame: luma into alpha and
// FXAA over it, and the three morphological passes that mark edge pixels in
// the stencil buffer and restrict the later passes to them.

namespace Tovarin::EngineCore {

namespace {

using SfxAACtx = GFXDeviceContext;

constexpr uint32_t kSfxAAEdgeVP = 51;
constexpr uint32_t kSfxAAWeightsVP = 50;
constexpr uint32_t kSfxAAOneCoordHalfVP = 53;
constexpr uint32_t kSfxAAFXAAVP = 54;

} // namespace

bool GFXDevice::DrawSfxLumaInAlpha(GFXTexture *texture)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxAAOneCoordHalfVP, SfxFragmentProgram(63, texture), false, programs))
        return false;
    SetSfxStandardVertexConstants(texture);
    return FinishSfxPass(texture, true, kSfxBlendTypeReplace, 1.0f);
}

bool GFXDevice::DrawSfxFXAA(GFXTexture *texture)
{
    bool programs = false;
    if (texture == nullptr ||
        !SfxSetupPrograms(kSfxAAFXAAVP, SfxFragmentProgram(64, texture), false, programs))
        return false;
    Vector2 const step = SfxTexelStep(texture);
    SetSfxStandardVertexConstants(texture);
    SetSfxVertexConstant(2, 0.5f * step.x, 0.5f * step.y, 1.0f, 1.0f);
    // With a texel step of 0.001 the program gets offsets of 0.002 and 0.0005: two texels and half
    // a texel.
    SetSfxFragmentConstant(0, 2.0f * step.x, 2.0f * step.y, 0.5f * step.x, 0.5f * step.y);
    return FinishSfxPass(texture, false, kSfxBlendTypeReplace, 1.0f);
}

// Stencil bit 0 must be clear beforehand. A pixel the program discards keeps its old stencil
// value, so a leftover 1 would pass for an edge in the next two passes.
bool GFXDevice::DrawSfxMLAAColorEdgeDetection(GFXTexture *color, float threshold)
{
    bool programs = false;
    if (color == nullptr || !SfxSetupPrograms(kSfxAAEdgeVP, SfxFragmentProgram(52, color), false, programs))
        return false;
    Vector2 const step = SfxTexelStep(color);
    SetSfxVertexConstant(0, step.x, step.y, 0.0f, 0.0f);
    SetSfxFragmentConstant(0, threshold, 0.0f, 0.0f, 0.0f);
    // Stencil 1 wherever the program keeps the pixel.
    SetSfxStencil(1, SfxAACtx::kCompareAlways, SfxAACtx::kStencilReplace);
    BindSfxTexture(0, color, true);
    SetupSfxBlendType(kSfxBlendTypeReplace, 1.0f);
    SubmitSfxQuad();
    EndSfxStencil();
    return true;
}

bool GFXDevice::DrawSfxMLAABlendWeightCalculation(GFXTexture *edges, GFXTexture *area)
{
    bool programs = false;
    if (edges == nullptr || area == nullptr ||
        !SfxSetupPrograms(kSfxAAWeightsVP, SfxFragmentProgram(53, edges), false, programs))
        return false;
    Vector2 const step = SfxTexelStep(edges);
    SetSfxFragmentConstant(0, step.x, step.y, 0.0f, 0.0f);
    // Only where the edge pass left stencil 1.
    SetSfxStencil(0, SfxAACtx::kCompareEqual, SfxAACtx::kStencilKeep);
    BindSfxTexture(0, edges, true);
    // The edge image is bound a second time so that the program can read it under another
    // filtering setting, which is set per stage.
    BindSfxTexture(1, edges, false);
    SetSfxStageFiltering(1, false);
    BindSfxTexture(2, area, true);
    SetupSfxBlendType(kSfxBlendTypeReplace, 1.0f);
    SubmitSfxQuad();
    EndSfxStencil();
    return true;
}

bool GFXDevice::DrawSfxMLAANeighborhoodBlending(GFXTexture *color, GFXTexture *weights)
{
    bool programs = false;
    if (color == nullptr || weights == nullptr ||
        !SfxSetupPrograms(kSfxAAEdgeVP, SfxFragmentProgram(54, color), false, programs))
        return false;
    Vector2 const step = SfxTexelStep(color);
    SetSfxVertexConstant(0, step.x, step.y, 0.0f, 0.0f);
    // Pixels without the mark are skipped and keep what the target already held there.
    SetSfxStencil(0, SfxAACtx::kCompareEqual, SfxAACtx::kStencilKeep);
    BindSfxTexture(0, color, true);
    BindSfxTexture(1, weights, true);
    SetupSfxBlendType(kSfxBlendTypeReplace, 1.0f);
    SubmitSfxQuad();
    EndSfxStencil();
    return true;
}

// Offered by the device; they draw nothing.
bool GFXDevice::DrawSfxSobelU(GFXTexture *, SfxBlendType, float) { return true; }

bool GFXDevice::DrawSfxSobelV(GFXTexture *, SfxBlendType, float) { return true; }

// Reference and read mask are both 1, so the test looks at bit 0 alone: under the equal test a
// stored 5 passes and a stored 4 fails. One operation serves all three outcomes, so the result of
// the depth test cannot change what is written.
void GFXDevice::SetSfxStencil(uint32_t writeMask, uint32_t function, uint32_t operation)
{
    SfxAACtx *context = SfxAACtx::GetCurrent();
    context->SetState(SfxAACtx::kStateStencilTest, 1);
    context->SetState(SfxAACtx::kStateStencilWriteMask, writeMask);
    context->SetState(SfxAACtx::kStateStencilFunction, function);
    context->SetState(SfxAACtx::kStateStencilReference, 1);
    context->SetState(SfxAACtx::kStateStencilReadMask, 1);
    context->SetState(SfxAACtx::kStateStencilFailOperation, operation);
    context->SetState(SfxAACtx::kStateDepthFailOperation, operation);
    context->SetState(SfxAACtx::kStateDepthPassOperation, operation);
}

// Masks, function and operations stay as last set, so later stencil users must set their own.
void GFXDevice::EndSfxStencil() { SfxAACtx::GetCurrent()->SetState(SfxAACtx::kStateStencilTest, 0); }

} // namespace Tovarin::EngineCore
