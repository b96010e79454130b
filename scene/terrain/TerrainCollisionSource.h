#pragma once

#include "scene/SceneCollisionSources.h"

namespace Tovarin::EngineCore {

class Terrain;

// Hands a terrain's chunk height fields to the scene's static collision:
// samples in the height field's own order (a + side * b, b along X).
class TerrainCollisionSource : public SceneCollisionTerrainSource
{
public:
    explicit TerrainCollisionSource(Terrain const &terrain) : rTerrain(terrain) {}

    bool IsCollider() override;
    uint32_t GetChunkCount() override;
    bool HasHeightData(uint32_t chunk) override;
    uint32_t GetResolution(uint32_t chunk) override;
    float GetHeight(uint32_t chunk, uint32_t sample) override;
    float GetExtentX(uint32_t chunk) override;
    Vector3 GetNodeTranslation(uint32_t chunk) override;

private:
    Terrain const &rTerrain;
};

} // namespace Tovarin::EngineCore
