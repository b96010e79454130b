#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;

// A scene's navigation mesh: the nodes that navigation controllers walk.
// The scene holds it from construction; until nodes are kept it has none.
class SceneNavigationManager
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    uint32_t GetNodeCount() const { return 0; }
    // Empties the mesh.
    void Clear() {}
    // Takes the other manager's mesh and precision.
    bool Copy(SceneNavigationManager const &) { return true; }

private:
    Scene *pScene = nullptr;
};

} // namespace Tovarin::EngineCore
