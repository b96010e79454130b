// Particle systems: the input is a whole "par" file, loaded through the resource factory
// as the player loads it.
#include "ResourceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::LoadAndRelease(Tovarin::EngineCore::Resource::kTypeParticleSystem, "FuzzParticleSystem", "par", data, size);
    return 0;
}
