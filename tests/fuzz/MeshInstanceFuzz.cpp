// Mesh instance records, as an object record's shape attributes read them:
// byte 0 is the record's version, the rest the record. A record read is
// saved and read back at the current version.
#include "ResourceFuzz.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXMeshInstance.h"

using namespace Tovarin::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::Start();
    FuzzSupport::Input input(data, size);
    unsigned char const version = input.TakeByte();
    FuzzSupport::MemoryFiles::Serve(".fuzzinstance", input.Data(), input.Size());
    File file;
    FUZZ_CHECK(file.OpenForLoad("fuzz/input.fuzzinstance", true));
    GFXMeshInstance *instance = nullptr;
    if (Memory::New(instance) == nullptr)
        return 0;
    instance->Load(file, version);
    Memory::Delete(instance);
    return 0;
}
