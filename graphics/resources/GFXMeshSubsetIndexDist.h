#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore {

// A vertex (or triangle corner) and the distance of its position to one box
// corner. Sorted by distance, an array of these is the spatial index of the
// coincident-vertex search: points at equal positions have equal distances
// and sort together.
struct GFXMeshSubsetIndexDist
{
    uint32_t iIndex;
    float fDist;
};

// Points count as coincident within this distance to the box corner, and
// then as equal when every coordinate differs by less than the second value.
constexpr float kGFXMeshSubsetCoincidentDistance = 0.001f;
constexpr float kGFXMeshSubsetCoincidentPosition = 0.0001f;

inline void GFXMeshSubsetSortIndexDist(std::vector<GFXMeshSubsetIndexDist> &entries)
{
    std::stable_sort(
        entries.begin(), entries.end(),
        [](GFXMeshSubsetIndexDist const &a, GFXMeshSubsetIndexDist const &b) { return a.fDist < b.fDist; });
}

// Collects, in array order, the indices of the sorted entries whose distance
// lies strictly within `tolerance` of `dist`. False when none does.
inline bool GFXMeshSubsetFindCoincident(std::vector<GFXMeshSubsetIndexDist> const &sorted, float dist,
                                        float tolerance, std::vector<uint32_t> &found)
{
    found.clear();
    auto it = std::lower_bound(sorted.begin(), sorted.end(), dist - tolerance,
                               [](GFXMeshSubsetIndexDist const &e, float value) { return e.fDist <= value; });
    for (; it != sorted.end() && it->fDist < dist + tolerance; ++it)
        found.push_back(it->iIndex);
    return !found.empty();
}

} // namespace Tovarin::EngineCore
