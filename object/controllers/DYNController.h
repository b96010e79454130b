#pragma once

namespace Tovarin::EngineCore {

class Object;

// Gives an object a rigid body in its scene's dynamics. Until dynamics is built it has no body.
class DYNController
{
public:
    DYNController() = default;
    DYNController(DYNController const &) = delete;
    DYNController &operator=(DYNController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    void Reinit() {}
    // The object's transform changed: the body follows.
    void OnObjectUpdate() {}

private:
    Object *pObject = nullptr;
};

} // namespace Tovarin::EngineCore
