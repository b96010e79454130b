/*
 * Builds a binary tree of boxes over a mesh's triangles and uses it to fill an index buffer with
 * those that may be visible. Build collects the indices in a working list, computes the root box
 * and lets BuildRecursive sort triangles into child boxes; those that fit neither child stay with
 * the parent. Each node ends up owning one run of the shared array aIndices. UpdateIB then walks
 * the tree with a frustum and copies the runs of the nodes it meets, so Build has to succeed
 * before there is anything to draw.
 */
#include "renderer/GFXCullingTree.h"

#include "foundation/Frustum.h"
#include "foundation/Matrix44.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

float CullingTreeCoordinate(Vector3 const &p, GFXCullingTree::SplitAxis axis)
{
    return axis == GFXCullingTree::kSplitAxisX ? p.x : axis == GFXCullingTree::kSplitAxisY ? p.y : p.z;
}

void CullingTreeSetCoordinate(Vector3 &p, GFXCullingTree::SplitAxis axis, float value)
{
    (axis == GFXCullingTree::kSplitAxisX ? p.x : axis == GFXCullingTree::kSplitAxisY ? p.y : p.z) = value;
}

} // namespace

// What the recursion shares: the locked vertices, the working list and the
// two scratch lists, and the smallest budget at which a node was split.
struct GFXCullingTree::BuildState
{
    // One set of lists serves every level. A call owns only its own slice of aList, and the
    // scratch lists hold nothing that is still needed once a child is being built.
    GFXVertexBuffer *pVertices = nullptr;
    Array<uint16_t> aList;
    Array<uint16_t> aUpper;
    Array<uint16_t> aLower;
    uint32_t iMinBudget = 0;
};

void GFXCullingTree::Clear()
{
    iDepth = 0;
    aNodes.RemoveAll(true);
    aIndices.RemoveAll(true);
}

// Reads positions, so the vertex buffer must already be locked. The box starts at the first listed
// vertex rather than at the origin, which would otherwise be included even when the mesh lies far
// from it.
bool GFXCullingTree::ComputeRootNodeBoundingBox(GFXVertexBuffer *vertices, Array<uint16_t> const &list,
                                                Box &box) const
{
    if (list.IsEmpty())
        return false;
    Vector3 const first = vertices->GetPosition(list[0]);
    box.Set(first, first);
    for (uint32_t i = 1; i < list.GetCount(); ++i)
        box.AddPoint(vertices->GetPosition(list[i]));
    return true;
}

bool GFXCullingTree::Build(GFXVertexBuffer *vertices, GFXIndexBuffer *indices, unsigned int maxDepth)
{
    Clear();
    // Indices are stored in 16 bits, hence the limit on vertices. Since the tree was cleared
    // first, a rejected mesh leaves it empty and not with its old contents.
    if (vertices == nullptr || vertices->GetVertexCount() == 0 ||
        (indices != nullptr && indices->GetIndexCount() == 0) || vertices->GetVertexCount() > 65535)
        return false;
    uint32_t const vertexCount = vertices->GetVertexCount();
    uint32_t const n = indices != nullptr ? indices->GetIndexCount() : vertexCount;
    if (!aNodes.Reserve(n / 3))
        return false;

    BuildState state;
    state.pVertices = vertices;
    if (!state.aList.Reserve(n) || !state.aUpper.Reserve(n) || !state.aLower.Reserve(n) ||
        !aIndices.Reserve(n)) {
        Clear();
        return false;
    }
    if (indices != nullptr) {
        if (!indices->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
            Clear();
            return false;
        }
        bool inRange = true;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t const index = indices->GetIndex(i);
            // Narrowing can only change an index that is too large for 16 bits, and such an index
            // also fails this range test, so the damaged list is never used.
            inRange = inRange && index < vertexCount;
            state.aList.Add(uint16_t(index));
        }
        indices->Unlock();
        // An index past the vertices would read outside them.
        if (!inRange) {
            Clear();
            return false;
        }
    } else
        for (uint32_t i = 0; i < n; ++i)
            state.aList.Add(uint16_t(i));

    if (!vertices->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        Clear();
        return false;
    }
    Node root;
    bool const hasBox = ComputeRootNodeBoundingBox(vertices, state.aList, root.oBox);
    if (!hasBox || root.oBox.IsZero()) {
        vertices->Unlock();
        Clear();
        return false;
    }
    aNodes.Add(root);
    state.iMinBudget = maxDepth;
    BuildRecursive(0, maxDepth, state, 0, n);
    vertices->Unlock();
    aNodes.FreeExtra();
    // The smallest budget at which a split took place gives the depth: with maxDepth 8 and a last
    // split at budget 6 it is 8 - 6 + 1 = 3. A root that is never split gives 1.
    iDepth = maxDepth - state.iMinBudget + 1;
    return true;
}

// Picks the longest side of the box. Ties go to the later axis: sizes 4, 4, 2 give Y, and a cube
// gives Z.
GFXCullingTree::SplitAxis GFXCullingTree::FindBestSplitAxis(uint32_t node) const
{
    Vector3 const size = aNodes[node].oBox.GetSize();
    if (size.x > size.y && size.x > size.z)
        return kSplitAxisX;
    if (size.x <= size.y && size.y > size.z)
        return kSplitAxisY;
    return kSplitAxisZ;
}

void GFXCullingTree::BuildRecursive(uint32_t node, uint32_t budget, BuildState &state, uint32_t start,
                                    uint32_t n)
{
    GFXVertexBuffer *vertices = state.pVertices;
    // Recurses for the upper child and loops for the lower one. The budget is what guarantees an
    // end, because a split may put all triangles into one child and leave n unchanged.
    while (budget > 0 && n > kMaxLeafIndices) {
        if (budget < state.iMinBudget)
            state.iMinBudget = budget;
        SplitAxis const axis = FindBestSplitAxis(node);
        uint16_t const *list = state.aList.GetData() + start;
        // Summed in double, since adding many coordinates in float would lose precision.
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i)
            sum += CullingTreeCoordinate(vertices->GetPosition(list[i]), axis);
        float const mean = float(sum / n);
        // The split plane goes through the listed vertex closest to the mean. Coordinates 0, 1, 2
        // and 9 have mean 3, so the split is at 2.
        float split = CullingTreeCoordinate(vertices->GetPosition(list[0]), axis);
        for (uint32_t i = 1; i < n; ++i) {
            float const c = CullingTreeCoordinate(vertices->GetPosition(list[i]), axis);
            if (Math::Abs(c - mean) < Math::Abs(split - mean))
                split = c;
        }
        Box const box = aNodes[node].oBox;
        Vector3 upperMin = box.GetMin();
        CullingTreeSetCoordinate(upperMin, axis, split);
        Vector3 lowerMax = box.GetMax();
        CullingTreeSetCoordinate(lowerMax, axis, split);
        Box const upper(upperMin, box.GetMax());
        Box const lower(box.GetMin(), lowerMax);
        aNodes[node].eSplitAxis = axis;
        aNodes[node].fSplitValue = split;
        aNodes[node].iIndexStart = aIndices.GetCount();
        aNodes[node].iIndexCount = 0;

        state.aUpper.RemoveAll(false);
        state.aLower.RemoveAll(false);
        // Works on whole triangles. The upper box is tried first, so a triangle lying in the split
        // plane that fits both goes there. One that fits neither is appended to aIndices at once,
        // which keeps this node's run contiguous because no child has been built yet.
        for (uint32_t t = 0; t + 2 < n; t += 3) {
            Vector3 const p0 = vertices->GetPosition(list[t]);
            Vector3 const p1 = vertices->GetPosition(list[t + 1]);
            Vector3 const p2 = vertices->GetPosition(list[t + 2]);
            Array<uint16_t> *to = nullptr;
            if (upper.IsInside(p0) && upper.IsInside(p1) && upper.IsInside(p2))
                to = &state.aUpper;
            else if (lower.IsInside(p0) && lower.IsInside(p1) && lower.IsInside(p2))
                to = &state.aLower;
            else {
                to = &aIndices;
                aNodes[node].iIndexCount += 3;
            }
            to->Add(list[t]);
            to->Add(list[t + 1]);
            to->Add(list[t + 2]);
        }
        uint32_t const upperCount = state.aUpper.GetCount();
        uint32_t const lowerCount = state.aLower.GetCount();
        // Both groups go back into this node's slice before any recursion, upper first, because
        // the child calls empty the scratch lists. The slice cannot overflow, as the groups
        // together hold at most n indices.
        uint16_t *out = state.aList.GetData() + start;
        if (upperCount != 0)
            memcpy(out, state.aUpper.GetData(), upperCount * sizeof(uint16_t));
        if (lowerCount != 0)
            memcpy(out + upperCount, state.aLower.GetData(), lowerCount * sizeof(uint16_t));
        --budget;

        if (upperCount != 0) {
            Node child;
            child.iParent = int32_t(node);
            child.oBox = upper;
            uint32_t const index = aNodes.Add(child);
            // Nodes are reached by index each time, so no reference into aNodes is held across an
            // Add.
            aNodes[node].iFirstChild = int32_t(index);
            BuildRecursive(index, budget, state, start, upperCount);
        }
        if (lowerCount == 0)
            return;
        Node child;
        child.iParent = int32_t(node);
        child.oBox = lower;
        uint32_t const index = aNodes.Add(child);
        aNodes[node].iSecondChild = int32_t(index);
        node = index;
        start += upperCount;
        n = lowerCount;
    }
    // Reached by leaves only. A split node recorded its run above and either returned or handed
    // over to its lower child.
    aNodes[node].iIndexStart = aIndices.GetCount();
    aNodes[node].iIndexCount = n;
    for (uint32_t i = 0; i < n; ++i)
        aIndices.Add(state.aList[start + i]);
}

bool GFXCullingTree::UpdateIB(GFXIndexBuffer *target, Frustum const &frustum, bool writePositions,
                              Matrix44 const *toMeshSpace, Matrix44 const *fromMeshSpace) const
{
    if (target == nullptr || !target->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    target->SetUsableIndexCount(0);
    uint32_t count = 0;
    if (!aNodes.IsEmpty()) {
        if (toMeshSpace != nullptr) {
            // Moving a copy of the frustum into mesh space once avoids transforming the box of
            // every node visited.
            Frustum moved = frustum;
            moved.Transform(*toMeshSpace, fromMeshSpace);
            UpdateIBRecursive(0, target, moved, writePositions, count, target->GetIndexCount());
        } else
            UpdateIBRecursive(0, target, frustum, writePositions, count, target->GetIndexCount());
    }
    // The usable count is set only now, when the total is known. An empty tree leaves it at 0 and
    // still returns true.
    target->SetUsableIndexCount(count);
    target->Unlock();
    return true;
}

void GFXCullingTree::UpdateIBRecursive(uint32_t node, GFXIndexBuffer *target, Frustum const &frustum,
                                       bool writePositions, uint32_t &count, uint32_t capacity) const
{
    Node const &n = aNodes[node];
    // A box outside the frustum ends the whole branch, because child boxes lie within their
    // parent's.
    if (!frustum.IntersectFast(n.oBox))
        return;
    // Every write stays inside the target, whatever its size.
    uint32_t const room = capacity - count;
    // With room for 10 indices and a run of 12, 10 are copied; nodes visited later then find no
    // room and copy nothing.
    uint32_t const copied = n.iIndexCount < room ? n.iIndexCount : room;
    if (copied != 0) {
        // In this mode the target receives running numbers 0, 1, 2 and so on instead of the stored
        // vertex indices. Otherwise a 16-bit target matches the stored format and takes a block
        // copy, while other sizes are converted one by one.
        if (writePositions)
            for (uint32_t k = 0; k < copied; ++k)
                target->SetIndex(count + k, count + k);
        else if (target->GetIndexSize() == 2)
            memcpy(target->GetLockedData(count), aIndices.GetData() + n.iIndexStart,
                   copied * sizeof(uint16_t));
        else
            for (uint32_t k = 0; k < copied; ++k)
                target->SetIndex(count + k, aIndices[n.iIndexStart + k]);
        count += copied;
    }
    // A negative index means there is no child. The two are tested separately, since a split may
    // produce only one of them.
    if (n.iFirstChild >= 0)
        UpdateIBRecursive(uint32_t(n.iFirstChild), target, frustum, writePositions, count, capacity);
    if (n.iSecondChild >= 0)
        UpdateIBRecursive(uint32_t(n.iSecondChild), target, frustum, writePositions, count, capacity);
}

} // namespace Tovarin::EngineCore
