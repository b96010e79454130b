/*
 * Reads an object's sound controller to answer the name of a sound in its bank and the gain its
 * distance attenuation gives. Both answers start from GetController and fall back to a neutral
 * value as soon as a link in the chain is absent. The listener is looked up anew on each call, so
 * a change of camera shows at once.
 */
#include "scriptapi/ops/SoundOps.h"

#include "devices/SNDDevice.h"
#include "devices/SNDSound.h"
#include "devices/SoundBank.h"
#include "foundation/String.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "object/controllers/SoundController.h"

namespace Tovarin::EngineCore {

namespace {

// Closer than this the object is at the listener.
constexpr float kSoundGainMinimumDistance = 0.000001f;

// The game's own listener object wins over the current player's active camera; null when neither
// is there.
Object const *SoundListener()
{
    Kernel const *kernel = Kernel::GetInstance();
    Game const *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    if (game == nullptr)
        return nullptr;
    if (Object const *listener = game->GetGlobalAudioListenerObject())
        return listener;
    GamePlayer const *user = game->GetCurrentPlayer();
    return user != nullptr ? user->GetActiveCamera() : nullptr;
}

} // namespace

SoundController *SoundOps::GetController(Object const *object)
{
    return object != nullptr && object->HasSoundController() ? object->GetSoundController() : nullptr;
}

String SoundOps::GetSoundName(Object const *object, uint32_t index)
{
    SoundController const *controller = GetController(object);
    SoundBank const *bank = controller != nullptr ? controller->GetSoundBank() : nullptr;
    SNDSound const *sound = bank != nullptr ? bank->GetSound(index) : nullptr;
    return sound != nullptr ? sound->GetName() : String();
}

float SoundOps::GetSpatializationGain(Object const *object)
{
    SoundController const *controller = GetController(object);
    // A controller is only found on a valid object, so the object needs no further test below.
    if (controller == nullptr || !controller->UseDistanceAttenuation())
        return 1.0f;
    Object const *listener = SoundListener();
    if (listener == nullptr)
        return 1.0f;
    float const distance = object->GetTransform()
                               .GetTranslation(Transform::kSpaceGlobal)
                               .DistTo(listener->GetTransform().GetTranslation(Transform::kSpaceGlobal));
    // Keeps a distance of zero, or nearly so, out of the attenuation formula and answers full
    // gain.
    if (distance <= kSoundGainMinimumDistance)
        return 1.0f;
    return SNDDevice::ComputeSourceGainFromDistance(distance, controller->GetAttenuationRolloffFactor(),
                                                    controller->GetAttenuationReferenceDistance());
}

} // namespace Tovarin::EngineCore
