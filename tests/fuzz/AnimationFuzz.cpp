// Animation clips and banks: byte 0 picks the kind (bit 0 set: a bank),
// the rest is the whole file, loaded through the resource factory as the
// player loads it.
#include "ResourceFuzz.h"

using Tovarin::EngineCore::Resource;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    bool const bank = (input.TakeByte() & 1) != 0;
    ResourceFuzz::LoadAndRelease(bank ? Resource::kTypeAnimBank : Resource::kTypeAnimClip, "FuzzAnimation",
                                 bank ? "anb" : "ani", input.Data(), input.Size());
    return 0;
}
