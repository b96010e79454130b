#pragma once

#include "graphics/device/GFXDeviceContext.h"

namespace Tovarin::EngineCore {

// The render states the trail and particle passes share after their
// render-state set-up: solid fill, no lighting, source-alpha blending, no
// alpha test, culling, fog, normalisation or polygon offset, and the given
// shade model.
inline void GFXDeviceSetEffectPassStates(GFXDeviceContext &context, uint32_t shadeModel)
{
    using Ctx = GFXDeviceContext;
    context.SetState(Ctx::kStateFillMode, Ctx::kFillSolid);
    context.SetState(Ctx::kStateLighting, 0);
    context.SetState(Ctx::kStateBlendSourceColor, Ctx::kBlendSourceAlpha);
    context.SetState(Ctx::kStateAlphaTest, 0);
    context.SetState(Ctx::kStateAlphaReference, 0);
    context.SetState(Ctx::kStateCulling, 0);
    context.SetState(Ctx::kStateFog, 0);
    context.SetState(Ctx::kStateShadeModel, shadeModel);
    context.SetState(Ctx::kStateNormalize, 0);
    context.SetState(Ctx::kStateDepthBias, 0);
}

} // namespace Tovarin::EngineCore
