/*
 * Loads an octree of one-byte light values and looks up the value for a point. The file gives the
 * tree's shape first, depth first, and then one value per node in the same order, so m_nodes must
 * keep the order in which ReadNode appends.
 */
#include "plugin/carkit/LightOctree.h"

#include "plugin/carkit/VornakFile.h"
#include "plugin/core/Log.h"

namespace {
constexpr float kOctreeChannelScale = 1.0f / 255.0f;
} // namespace

void LightOctree::Clear()
{
    m_nodes.clear();
    m_minimum = {};
    m_maximum = {};
}

bool LightOctree::Read(VornakFile &file)
{
    Clear();
    uint32_t depth;
    if (!file.ReadU32(depth) || !file.ReadF32(m_minimum.x) || !file.ReadF32(m_minimum.y) ||
        !file.ReadF32(m_minimum.z) || !file.ReadF32(m_maximum.x) || !file.ReadF32(m_maximum.y) ||
        !file.ReadF32(m_maximum.z))
        return false;
    // Also bounds ReadNode's recursion, which goes one level deeper per unit of depth.
    if (depth > kMaxDepth) {
        LogError("Vornak: light octree too deep: %u", depth);
        return false;
    }
    if (!ReadNode(file, depth))
        return false;
    for (Node &node : m_nodes)
        if (!file.ReadU8(node.value))
            return false;
    return true;
}

bool LightOctree::ReadNode(VornakFile &file, uint32_t depth)
{
    // Every node has at least its value byte still to come.
    if (!file.Holds(m_nodes.size() + 1, 1)) {
        LogError("Vornak: light octree larger than its file");
        return false;
    }
    // An index rather than a reference, because the recursion grows m_nodes and may move its
    // elements.
    size_t const index = m_nodes.size();
    m_nodes.emplace_back();
    // Nodes at the lowest level have no mask byte in the file.
    if (depth == 0)
        return true;
    uint8_t mask;
    if (!file.ReadU8(mask))
        return false;
    m_nodes[index].childMask = mask;
    for (int k = 0; k < 8; ++k) {
        if ((mask & (1 << k)) == 0)
            continue;
        // The child appends itself first thing in ReadNode, so its index is the current size.
        m_nodes[index].children[k] = static_cast<int32_t>(m_nodes.size());
        if (!ReadNode(file, depth - 1))
            return false;
    }
    return true;
}

PK::Vector3 LightOctree::Lookup(PK::Vector3 point) const
{
    if (m_nodes.empty())
        return {};
    PK::Vector3 low = m_minimum, high = m_maximum;
    Node const *node = &m_nodes[0];
    for (;;) {
        PK::Vector3 const c = (low + high) * 0.5f;
        // A point exactly on the centre falls in the lower half. Points outside the bounds are not
        // rejected but follow the nearest side.
        int const octant = (point.x > c.x ? 1 : 0) + (point.y > c.y ? 2 : 0) + (point.z > c.z ? 4 : 0);
        // Where the tree has no finer node, the current node's value serves the whole octant.
        if (node->children[octant] < 0)
            break;
        (octant & 1 ? low.x : high.x) = c.x;
        (octant & 2 ? low.y : high.y) = c.y;
        (octant & 4 ? low.z : high.z) = c.z;
        node = &m_nodes[node->children[octant]];
    }
    // Packs three channels as 3, 3 and 2 bits, low bits first, each moved to the top of a byte:
    // 0xFF gives 224/255, 224/255 and 192/255.
    uint8_t const b = node->value;
    return {float((b & 7) << 5) * kOctreeChannelScale, float(((b >> 3) & 7) << 5) * kOctreeChannelScale,
            float(b & 0xC0) * kOctreeChannelScale};
}
