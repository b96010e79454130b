// Temporary: the passes of the frame that are built later. Each definition
// here is replaced by the real one.
#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool Renderer::PrepareRenderMaps() { return true; }
// Temporary: replaced by the real definition.
bool Renderer::PrepareShadows(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::PrepareFSFX(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawBackgroundTexture(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainBase_BakedLayers(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainRoads(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawOpaqueShapeObjects(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawSkyBox(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawCurves(Object *, bool) { return true; }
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
bool Renderer::CreateInternalResources() { return true; }
// Temporary: replaced by the real definition.
void Renderer::DestroyInternalResources() {}
// Temporary: replaced by the real definition.
bool Renderer::DrawStereo(Scene *, float, float, Vector2 const &, Vector4 const &, Vector2 const &,
                          unsigned char, bool)
{
    return true;
}
// Temporary: replaced by the real definition.
bool Renderer::DrawOverlayMovie(MOVMovie *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawOverlayMovieTexture(GFXTexture *) { return true; }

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
void RendererShadowManager::AddShadowCaster(Object *, uint16_t, bool) {}
// Temporary: replaced by the real definition.
void RendererShadowManager::AddShadowReceiver(Object *) {}
// Temporary: replaced by the real definition.
void RendererShadowManager::AddShadowLight(Object *) {}
// Temporary: replaced by the real definition.
bool RendererShadowManager::Draw(Object *) { return true; }

} // namespace Tovarin::EngineCore
