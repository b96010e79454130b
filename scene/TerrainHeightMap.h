#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of terrain height maps, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the terrain height maps subsystem.
class TerrainHeightMap : public ResourceKind<TerrainHeightMap, Resource::kTypeTerrainHeightMap>
{
public:
    static constexpr char const *kClassName = "TerrainHeightMap";
};

} // namespace Tovarin::EngineCore
