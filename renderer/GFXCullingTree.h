#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class Frustum;
class GFXIndexBuffer;
class GFXVertexBuffer;
class Matrix44;

// A large mesh subset split once into a binary tree of triangle groups with
// boxes, so that each frame only the triangles of the nodes a frustum
// touches are copied into a dynamic index buffer. A node keeps the
// triangles that straddle its split plane; a leaf keeps all of its own.
class GFXCullingTree
{
public:
    enum SplitAxis : uint8_t
    {
        kSplitAxisNone = 0,
        kSplitAxisX = 1,
        kSplitAxisY = 2,
        kSplitAxisZ = 3
    };

    struct Node
    {
        float fSplitValue = 0.0f;
        SplitAxis eSplitAxis = kSplitAxisNone;
        int32_t iFirstChild = -1;  // the upper half
        int32_t iSecondChild = -1; // the lower half
        int32_t iParent = -1;
        uint32_t iIndexStart = 0;
        uint32_t iIndexCount = 0;
        Box oBox;
    };

    // A node is split while it holds more indices than this.
    static constexpr uint32_t kMaxLeafIndices = 384;

    // Builds the tree over `indices` (or the vertices in order when null),
    // splitting at most `maxDepth` levels. The tree is left empty on
    // failure.
    bool Build(GFXVertexBuffer *vertices, GFXIndexBuffer *indices, unsigned int maxDepth);
    void Clear();
    // Rewrites `target` with the indices of the nodes the frustum touches
    // (their output positions when `writePositions`). `toMeshSpace` and
    // `fromMeshSpace`, when given, move the frustum into the mesh's space.
    bool UpdateIB(GFXIndexBuffer *target, Frustum const &frustum, bool writePositions,
                  Matrix44 const *toMeshSpace, Matrix44 const *fromMeshSpace) const;

    uint32_t GetDepth() const { return iDepth; }
    uint32_t GetNodeCount() const { return aNodes.GetCount(); }
    Node const &GetNodeAt(uint32_t i) const { return aNodes[i]; }
    uint32_t GetIndexCount() const { return aIndices.GetCount(); }
    uint16_t GetIndexAt(uint32_t i) const { return aIndices[i]; }

private:
    struct BuildState;

    SplitAxis FindBestSplitAxis(uint32_t node) const;
    bool ComputeRootNodeBoundingBox(GFXVertexBuffer *vertices, Array<uint16_t> const &list, Box &box) const;
    void BuildRecursive(uint32_t node, uint32_t budget, BuildState &state, uint32_t start, uint32_t n);
    void UpdateIBRecursive(uint32_t node, GFXIndexBuffer *target, Frustum const &frustum, bool writePositions,
                           uint32_t &count, uint32_t capacity) const;

    Array<Node> aNodes;
    Array<uint16_t> aIndices;
    uint32_t iDepth = 0;
};

} // namespace Tovarin::EngineCore
