#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;

// A scene's rigid-body world, stepped at the start of each scene frame.
// Until the world is kept a step moves nothing.
//
// It also brings the dynamics library up and down for the whole process:
// Init and Shutdown calls are counted, the library is set up on the first
// Init and closed when the count falls back to zero.
class SceneDynamicsManager
{
public:
    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    void RunOneFrame(float) {}
    void Reinit() {}
    void Clear() {}

    static void Init();
    static void Shutdown();

    static uint32_t GetInitCount() { return iInitCount; }
    static bool IsLibraryOpen() { return bLibraryOpen; }

private:
    Scene *pScene = nullptr;

    static uint32_t iInitCount;
    static bool bLibraryOpen;
};

} // namespace Tovarin::EngineCore
