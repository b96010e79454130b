// Sound banks: the input is the whole ".snb" file, loaded through the
// resource factory; the sounds it names are looked up as the player looks
// them up (none of them exists).
#include "ResourceFuzz.h"
#include "SoundFuzz.h"

using Tovarin::EngineCore::Resource;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    SoundFuzz::OpenDevice();
    ResourceFuzz::LoadAndRelease(Resource::kTypeSoundBank, "FuzzSoundBank", "snb", data, size);
    SoundFuzz::ForgetPendingLoads();
    return 0;
}
