#pragma once

#include "foundation/Matrix44.h"
#include "object/Object.h"
#include "object/attributes/ObjectShapeAttributes.h"
#include "renderer/RenderInfo.h"
#include "renderer/RendererShadowManager.h"

#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore::ShadowTest {

// One directional source filled by hand: `maps` cascades of the same light
// matrices (identity view, a projection looking down -Z), the casters given
// and the ground as the one receiver. Used where the source is drawn without
// the shadow frame choosing it.
inline void FillCascadedSource(RendererShadowManager &manager, uint32_t maps,
                               std::vector<Object *> const &casters, Object *ground)
{
    Matrix44 identity, projection, bias;
    identity.SetIdentity();
    projection.SetIdentity();
    projection.SetAt(2, 2, -1.0f);
    bias.SetIdentity();
    for (uint8_t r = 0; r < 3; ++r) {
        bias.SetAt(r, r, 0.5f);
        bias.SetAt(r, 3, 0.5f);
    }
    Array<RendererShadowManager::ShadowSource> &sources = manager.GetShadowSources();
    sources.RemoveAll(false);
    sources.AddEmpty(1, true);
    RendererShadowManager::ShadowSource &source = sources[0];
    source.iMethod = RendererShadowManager::kMethodCascaded;
    source.iMapCount = uint8_t(maps);
    source.vViewDirection = Vector3(0.0f, 0.0f, -1.0f);
    source.vClipRect = Vector4(-1.0f, -1.0f, 1.0f, 1.0f);
    for (uint32_t m = 0; m < maps; ++m) {
        source.aLightViewMatrices[m] = identity;
        source.aLightProjectionMatrices[m] = projection;
        source.aTextureMatrices[m] = bias * projection;
        source.aLightFrustums[m].Setup(projection);
        source.aBufferIndices[m] = int32_t(m);
        source.aSplitDistances[m] = 10.0f * float(m + 1);
    }
    for (Object *caster : casters)
        source.aCasters.Add(caster);
    source.aReceiverKeys.Add(0);
    manager.GetReceiverRenderInfos().Add(
        0, RenderInfo(ground, ground->GetShapeAttributes()->GetMeshInstance(), 0, 1.0f));
    manager.SetShadowSourceCount(1);
}

} // namespace Tovarin::EngineCore::ShadowTest
