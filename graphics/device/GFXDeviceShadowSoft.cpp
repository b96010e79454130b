// The soft-shadow receiver pass: each receiving subset is drawn once more,
// reading shadow colour texture 0 (a screen-space shadow texture) at its own
// position on screen and multiplying the frame by it.
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXTexture.h"

namespace Tovarin::EngineCore {

namespace {

using SoftShadowCtx = GFXDeviceContext;

// Clip space of the current viewport onto the shadow texture: normalised
// coordinates, or texel coordinates of a rectangle texture, which cover
// half the target in each direction.
Matrix44 SoftShadowScreenMapping(GFXViewport const &viewport, float width, float height, bool texels)
{
    float const x = viewport.fX, y = viewport.fY, w = viewport.fWidth, h = viewport.fHeight;
    Matrix44 s;
    s.SetIdentity();
    if (texels) {
        s.SetAt(0, 0, width * w / 4.0f);
        s.SetAt(1, 1, height * h / 4.0f);
        s.SetAt(0, 3, width * (x / 2.0f + w / 4.0f));
        s.SetAt(1, 3, height * (y / 2.0f + h / 4.0f));
    } else {
        // The viewport's left edge (clip x = -1) maps to x and its right
        // edge to x + w.
        s.SetAt(0, 0, w / 2.0f);
        s.SetAt(1, 1, h / 2.0f);
        s.SetAt(0, 3, x + w / 2.0f);
        s.SetAt(1, 3, y + h / 2.0f);
    }
    return s;
}

} // namespace

bool GFXDevice::DrawSoftShadowBegin()
{
    GFXTexture *texture = aShadowColorTextures[0];
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (texture == nullptr || context == nullptr)
        return false;
    context->ResetStates();
    SetupViewport(1.0f, nullptr);
    context->SetProjectionMatrix(oProjection);
    context->SetViewMatrix(oView);

    bool const texels = (texture->GetShapeFlags() & SoftShadowCtx::kTextureKindRectangle) != 0;
    float const width = pCurrentRenderTarget != nullptr ? float(pCurrentRenderTarget->GetWidth()) : 0.0f;
    float const height = pCurrentRenderTarget != nullptr ? float(pCurrentRenderTarget->GetHeight()) : 0.0f;
    oSoftShadowScreenMatrix =
        SoftShadowScreenMapping(GetRenderTargetViewport(pCurrentRenderTarget), width, height, texels) *
        oProjection * oView;

    SetupShadowRenderStates(context, false);

    BindStageTexture(0, texture);
    SetStageWrapAndFilters(0, SoftShadowCtx::kAddressClampToEdge, SoftShadowCtx::kMinLinear,
                           SoftShadowCtx::kMagLinear);
    context->SetTextureStageState(0, SoftShadowCtx::kStageTexCoordGeneration,
                                  SoftShadowCtx::kTexGenEyeLinear);
    SetCombinerStage(0, SoftShadowCtx::kOpSelectArgument0, SoftShadowCtx::kArgTexture, 0, 0,
                     SoftShadowCtx::kOpSelectArgument0, SoftShadowCtx::kArgVertexColor, 0, 0);
    ClearTextureStagesFrom(1);
    bShadowPass = true;
    return true;
}

bool GFXDevice::DrawSoftShadow()
{
    GFXDeviceContext *context = GFXDeviceContext::GetCurrent();
    if (context == nullptr)
        return true;
    context->SetModelMatrix(oModel);
    Matrix44 planes = oSoftShadowScreenMatrix * oModel;
    planes.Transpose();
    context->SetTextureStageState(0, SoftShadowCtx::kStageTexCoordGeneration,
                                  SoftShadowCtx::kTexGenEyeLinear);
    context->SetTexGenPlanes(0, planes);
    // The planes follow the receiver while the generation stays.
    context->GetStage(0).iDirty |= 1u << SoftShadowCtx::kStageTexCoordGeneration;
    if (context->GetStageCount() < 1)
        context->SetStageCount(1);
    SetupTextureUnitConfig(0, 3, 0);

    SetupShadowCulling(context);
    if (!SetupVPU())
        return true;
    if (bUseVertexPrograms) {
        // Only the generic vertex program: the stages shade.
        bool const fragmentPrograms = bUseFragmentPrograms;
        bUseFragmentPrograms = false;
        bool const bound = SetupGenericLinkedProgram(GetGenericVertexProgramID(oVPUConfig), 0);
        bUseFragmentPrograms = fragmentPrograms;
        if (!bound) {
            PostDrawCleanup();
            return true;
        }
    }
    context->SetBoundFragmentProgram(0, 0);
    DrawPrimitives();
    PostDrawCleanup();
    return true;
}

bool GFXDevice::DrawSoftShadowEnd()
{
    bShadowPass = false;
    return true;
}

} // namespace Tovarin::EngineCore
