#pragma once

namespace Tovarin::EngineCore {

class Scene;

// A scene's terrain. Until its chunks are kept it holds only its scene.
class Terrain
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    bool Copy(Terrain const &) { return true; }

private:
    Scene *pScene = nullptr;
};

} // namespace Tovarin::EngineCore
