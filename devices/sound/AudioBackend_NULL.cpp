#include "devices/sound/AudioBackend_NULL.h"

namespace Tovarin::EngineCore {

AudioBackend_NULL &AudioBackend_NULL::GetInstance()
{
    // Lives for the whole program; the device only points at it.
    static struct Instance : AudioBackend_NULL {
    } instance;
    return instance;
}

} // namespace Tovarin::EngineCore
