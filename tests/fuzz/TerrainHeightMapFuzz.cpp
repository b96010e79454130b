// Terrain height maps: the input is a whole "hmp" file, loaded through the resource factory
// as the player loads it.
#include "ResourceFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    ResourceFuzz::LoadAndRelease(Tovarin::EngineCore::Resource::kTypeTerrainHeightMap, "FuzzTerrainHeightMap", "hmp", data, size);
    return 0;
}
