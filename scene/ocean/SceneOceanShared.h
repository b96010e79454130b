#pragma once

#include "foundation/RefCounter.h"

namespace Tovarin::EngineCore {

class Object;

// Amplitudes and wind speeds below this count as none.
constexpr float kSceneOceanEpsilon = 1e-6f;

// The per-pixel ocean (vertex normals, normal map, refraction map) is used
// while the graphics device runs both vertex and fragment programs.
bool SceneOceanUsesPerPixelForm();
// Turns the reflector about X only (its plane faces up or down).
void SceneOceanSetReflectorRotation(Object *reflector, float angleX);

// Drops the held counted reference.
template <class T> void SceneOceanRelease(T *&held)
{
    ReplaceCountedReference(held, static_cast<T *>(nullptr));
}

} // namespace Tovarin::EngineCore
