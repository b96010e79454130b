// Scene files: the input is a whole ".scn" file, loaded as the player loads
// a scene (objects, settings, every section, then sectorizing), and run for
// one frame.
#include "ResourceFuzz.h"
#include "foundation/Memory.h"
#include "scene/Scene.h"

using namespace Tovarin::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::Start();
    FuzzSupport::MemoryFiles::Serve("FuzzScene.scn", data, size);
    Scene *scene = nullptr;
    if (Memory::New(scene, String("FuzzScene")) == nullptr)
        return 0;
    scene->Load();
    scene->Release();
    return 0;
}
