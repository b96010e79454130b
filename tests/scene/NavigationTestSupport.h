#pragma once

// Navigation sections built byte by byte: regular grids stored as a mesh
// writer stores them, with every table.

#include "object/ObjectRecordBytes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace TestSupport {

constexpr uint32_t kNoNavNode = 0xFFFFFFFFu;

struct NavNode
{
    float x, y, z;
};

// A regular grid of w x h nodes at spacing p, in the stored order (X, then
// Z ascending): the node at column i and row j has index i * h + j.
inline std::vector<NavNode> GridNodes(uint32_t w, uint32_t h, float p)
{
    std::vector<NavNode> nodes;
    for (uint32_t i = 0; i < w; ++i)
        for (uint32_t j = 0; j < h; ++j)
            nodes.push_back({float(i) * p, 0.0f, float(j) * p});
    return nodes;
}

// A current-version section for a grid, with every table written as a
// mesh writer stores it.
inline RecordBytes GridSectionV6(uint32_t w, uint32_t h, float p)
{
    static constexpr int kOffsets[8][2] = {{0, -1}, {0, 1}, {1, 0},   {-1, 0},
                                           {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
    auto at = [&](int i, int j) -> uint32_t {
        return i < 0 || j < 0 || i >= int(w) || j >= int(h) ? kNoNavNode : uint32_t(i) * h + uint32_t(j);
    };
    std::vector<std::vector<uint32_t>> links(w * h);
    for (uint32_t i = 0; i < w; ++i)
        for (uint32_t j = 0; j < h; ++j)
            for (auto const &o : kOffsets)
                links[i * h + j].push_back(at(int(i) + o[0], int(j) + o[1]));
    // One cluster, listed depth first over the slots in order.
    std::vector<uint32_t> cluster;
    std::vector<bool> seen(w * h, false);
    std::function<void(uint32_t)> visit = [&](uint32_t n) {
        for (uint32_t g : links[n])
            if (g != kNoNavNode && !seen[g]) {
                seen[g] = true;
                cluster.push_back(g);
                visit(g);
            }
    };
    seen[0] = true;
    cluster.push_back(0);
    visit(0);

    RecordBytes b;
    b.U8(6).F32(p).U32(w * h);
    std::vector<NavNode> const nodes = GridNodes(w, h, p);
    for (uint32_t n = 0; n < w * h; ++n) {
        bool const border = links[n][0] == kNoNavNode || links[n][1] == kNoNavNode ||
                            links[n][2] == kNoNavNode || links[n][3] == kNoNavNode;
        b.U16(border ? 1 : 0).Vec3(nodes[n].x, nodes[n].y, nodes[n].z);
        for (uint32_t g : links[n])
            b.U32(g);
        b.U32(0);
    }
    b.U32(w);
    for (uint32_t i = 0; i < w; ++i)
        b.F32(float(i) * p).U32(i * h).U32(h);
    b.U32(1).U32(uint32_t(cluster.size()));
    for (uint32_t n : cluster)
        b.U32(n);
    return b;
}

} // namespace TestSupport
