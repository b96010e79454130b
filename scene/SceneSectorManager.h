#pragma once

#include "foundation/Box.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Scene;

// A scene's sector tree and visible sets. The scene holds it from
// construction; until sectors are kept the tree is empty, so objects keep
// no sector.
class SceneSectorManager
{
public:
    static constexpr uint32_t kNoSector = 0xFFFFFFFF;

    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }
    uint32_t GetSectorCount() const { return 0; }
    bool HasPVS() const { return false; }
    // The deepest sector from `sector` down whose box holds the box.
    uint32_t RecursivelyFindBestSector(uint32_t, Box const &) const { return kNoSector; }
    // Whether things in the two sectors may meet; a thing in no sector
    // meets everything.
    bool AreSectorsOverlapping(uint32_t a, uint32_t b) const
    {
        return a == b || a == kNoSector || b == kNoSector;
    }
    // Whether the root sector's box holds the box with a margin.
    bool RootSectorContains(Box const &) const { return false; }
    // Builds the tree over the scene's objects; it stays empty until
    // sectors are kept.
    bool Sectorize() { return true; }
    // Removes the sectors and the visible sets.
    void Clear() {}
    bool Copy(SceneSectorManager const &) { return true; }

private:
    Scene *pScene = nullptr;
};

} // namespace Tovarin::EngineCore
