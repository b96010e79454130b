// Temporary: the passes of the frame that are built later. Each definition
// here is replaced by the real one.
#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool Renderer::PrepareShadows(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::PrepareFSFX(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainBase_BakedLayers(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainRoads(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawOpaqueShapeObjects(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTrailsRenderQueue(Object *, Array<RenderInfo> const &) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawParticlesRenderQueue(Object *, Array<RenderInfo> const &, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawOcean(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTransparentShapeObjects(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainVegetation(Object *, bool) { return true; }

// Temporary: replaced by the real definition.
void RendererHUDManager::EmptyQueries() {}
// Temporary: replaced by the real definition.
bool RendererHUDManager::DrawOffscreenOutputs() { return true; }
// Temporary: replaced by the real definition.
bool RendererHUDManager::IsEntireScreenCovered() { return false; }
// Temporary: replaced by the real definition (draws nothing yet, but does
// not let the queue grow from frame to frame).
bool RendererHUDManager::Draw(bool)
{
    Reset();
    return true;
}

// Temporary: replaced by the real definition.
void RendererOcclusionManager::CollectResults(ObjectCameraAttributes *) {}
// Temporary: replaced by the real definition.
void RendererOcclusionManager::AddQuery(ObjectCameraAttributes *, Object *) {}
// Temporary: replaced by the real definition.
void RendererOcclusionManager::AddOccluder(Object *) {}
// Temporary: replaced by the real definition.
bool RendererOcclusionManager::IsOccluded(Object const *) const { return false; }

// Temporary: replaced by the real definition.
bool RendererReflectionManager::Update() { return true; }

// Temporary: replaced by the real definition.
void RendererShadowManager::AddShadowCaster(Object *, uint16_t, bool) {}
// Temporary: replaced by the real definition.
void RendererShadowManager::AddShadowReceiver(Object *) {}
// Temporary: replaced by the real definition.
void RendererShadowManager::AddShadowLight(Object *) {}
// Temporary: replaced by the real definition.
bool RendererShadowManager::Draw(Object *) { return true; }

} // namespace Tovarin::EngineCore
