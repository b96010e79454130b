#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;

// A scene's lightmaps by object ID. The scene holds it from construction;
// until lightmaps are kept it has none.
class SceneLightmapManager
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    uint32_t GetLightmapCount() const { return 0; }
    bool HasLightmap(uint32_t) const { return false; }
    void Clear() {}

private:
    Scene *pScene = nullptr;
};

} // namespace Tovarin::EngineCore
