#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;
class SoundController;
class String;

// What the sound package and its native face share: an object's sound
// controller, its sounds' names and the gain its distance attenuation
// gives at the listener.
namespace SoundOps {

// The object's sound controller when the object has one; null otherwise.
SoundController *GetController(Object const *object);

// The name of the sound the controller's bank holds under `index`; "" when
// there is none.
String GetSoundName(Object const *object, uint32_t index);

// The gain distance attenuation gives the object's sounds at the current
// listener (the game's audio listener object, else the current user's
// active camera): 1 without attenuation, listener or distance.
float GetSpatializationGain(Object const *object);

} // namespace SoundOps

} // namespace Tovarin::EngineCore
