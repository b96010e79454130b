#pragma once

namespace Tovarin::EngineCore {

class Object;

// Plays an object's animation clips and blends them onto its skeleton. Until the animation subsystem is built
// it holds no clip and a frame changes nothing.
class AnimController
{
public:
    AnimController() = default;
    AnimController(AnimController const &) = delete;
    AnimController &operator=(AnimController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    // The frame of the animation; the camera is the one the scene is
    // drawn from (null for none).
    void RunOneFrame(float, Object const *, bool) {}

private:
    Object *pObject = nullptr;
};

} // namespace Tovarin::EngineCore
