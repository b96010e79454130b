#pragma once

namespace Tovarin::EngineCore {

class Object;

// Moves an object along paths over its scene's navigation mesh. Until navigation is built it has no path.
class NAVController
{
public:
    NAVController() = default;
    NAVController(NAVController const &) = delete;
    NAVController &operator=(NAVController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    void RunOneFramePathFinding(float) {}
    void Reinit() {}
    // Forgets the path being followed.
    void RemoveAllPathNodes() {}

private:
    Object *pObject = nullptr;
};

} // namespace Tovarin::EngineCore
