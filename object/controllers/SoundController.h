#pragma once

namespace Tovarin::EngineCore {

class Object;

// Plays an object's sounds at its position. Until the sound controller is built it plays nothing.
class SoundController
{
public:
    SoundController() = default;
    SoundController(SoundController const &) = delete;
    SoundController &operator=(SoundController const &) = delete;

    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    void RunOneFrame(float) {}
    void Reinit() {}
    void OnObjectUpdate() {}
    // Pauses the playing sounds while the object is inactive, and resumes
    // those it paused.
    void AutoPauseAllSounds(bool) {}

private:
    Object *pObject = nullptr;
};

} // namespace Tovarin::EngineCore
