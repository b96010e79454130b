#pragma once

// The level's light octree: a box and a tree of nodes, each with a colour
// byte (3 bits red, 3 green, 2 blue). Child k of a node covers the upper
// half of its box in x when bit 0 of k is set, in y by bit 1, in z by bit 2.

#include "platform/physkit/PKMath.h"

#include <cstdint>
#include <vector>

class VornakFile;

class LightOctree
{
public:
    // Deeper trees are refused.
    static constexpr uint32_t kMaxDepth = 16;

    struct Node
    {
        uint8_t childMask = 0;
        uint8_t value = 0;
        int32_t children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    };

    // The "ROCT" chunk's body: depth, box, node structure, node values.
    bool Read(VornakFile &file);
    void Clear();

    // The colour (0..1 per channel) of the deepest node whose box holds the
    // point; black when there is no tree.
    PK::Vector3 Lookup(PK::Vector3 point) const;

    std::vector<Node> const &GetNodes() const { return m_nodes; }
    PK::Vector3 GetMinimum() const { return m_minimum; }
    PK::Vector3 GetMaximum() const { return m_maximum; }

private:
    bool ReadNode(VornakFile &file, uint32_t depth);

    std::vector<Node> m_nodes;
    PK::Vector3 m_minimum;
    PK::Vector3 m_maximum;
};
