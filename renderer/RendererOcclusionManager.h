#pragma once

namespace Tovarin::EngineCore {

class Object;
class ObjectCameraAttributes;
class Renderer;

// Hardware occlusion queries of the renderer.
class RendererOcclusionManager
{
public:
    explicit RendererOcclusionManager(Renderer *owner = nullptr) : pRenderer(owner) {}

    Renderer *GetRenderer() const { return pRenderer; }
    void SetEnabled(bool enabled) { bEnabled = enabled; }
    bool IsEnabled() const { return bEnabled; }

    // Gathers the answers to the queries of the previous frame.
    void CollectResults(ObjectCameraAttributes *camera);
    void AddQuery(ObjectCameraAttributes *camera, Object *object);
    void AddOccluder(Object *object);
    bool IsOccluded(Object const *object) const;

    // Called by shape drawing: the queries of this frame, and the settings
    // they are submitted with.
    void SubmitQueries(ObjectCameraAttributes *camera);
    bool IsDebugDrawEnabled() const;
    void SetOccludeeMaxSize(float size);

private:
    Renderer *pRenderer;
    bool bEnabled = false;
};

} // namespace Tovarin::EngineCore
