// Temporary: the passes of the frame that are built later. Each definition
// here is replaced by the real one.
#include "renderer/Renderer.h"

namespace Tovarin::EngineCore {

// Temporary: replaced by the real definition.
bool Renderer::PrepareRenderMaps() { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawBackgroundTexture(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainBase_BakedLayers(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainRoads(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawSkyBox(Object *) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawCurves(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawOcean(Object *, bool) { return true; }
// Temporary: replaced by the real definition.
bool Renderer::DrawTerrainVegetation(Object *, bool) { return true; }
// Temporary: replaced by the real definition (which makes the batch
// buffers among the other resources).
bool Renderer::CreateInternalResources() { return CreateBatchingBuffers(); }
// Temporary: replaced by the real definition.
void Renderer::DestroyInternalResources() { DestroyBatchingBuffers(); }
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

} // namespace Tovarin::EngineCore
