// Sounds and musics: byte 0 picks the kind (bit 0 set: a music), the rest
// is the whole file, loaded through the resource factory onto the sound
// device's null back end, with which the engine decodes Ogg Vorbis sounds
// itself on their decoder thread.
#include "SoundFuzz.h"
#include "ResourceFuzz.h"

#include "devices/SNDSound.h"

using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::SNDSound;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    bool const music = (input.TakeByte() & 1) != 0;
    SoundFuzz::OpenDevice();
    Resource *resource = ResourceFuzz::Load(music ? Resource::kTypeMusic : Resource::kTypeSound, "FuzzSound",
                                            music ? "mus" : "snd", input.Data(), input.Size());
    if (resource != nullptr && !music)
        static_cast<SNDSound *>(resource)->WaitForLoading();
    if (resource != nullptr)
        resource->Release();
    SoundFuzz::ForgetPendingLoads();
    return 0;
}
