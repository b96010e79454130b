/*
 * Manages the geometry of one part of a mesh: vertices, optional indices, tangents, coarser index
 * levels, influencing joints, a culling tree and unindexed runtime copies. The flags in iFlags
 * record which optional parts exist, and setters, loaders and removers keep them in step with the
 * pointers because saving relies on the flags alone. Vertices come first: tangents and indices are
 * measured against them, so loading and copying install the vertex buffer before the tangents.
 * Operations that renumber vertices must drop what was built on the old numbering. Buffers are
 * reference counted, and most functions here give back their creation reference once a setter has
 * taken its own.
 */
#include "graphics/resources/GFXMeshSubset.h"

#include "files/File.h"
#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubsetIndexDist.h"
#include "graphics/resources/GFXSkeleton.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "renderer/GFXCullingTree.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// Triangles with a smaller area count as degenerate: an area of 5e-7 does, one of 2e-6 does not.
constexpr float kMeshSubsetNullArea = 1e-6f;

// Takes the pointer by reference and leaves it null, so releasing the same member twice does
// nothing the second time.
template <class T> void MeshSubsetRelease(T *&p)
{
    if (p != nullptr)
        p->Release();
    p = nullptr;
}

// Used to bound element counts read from a file before anything is allocated for them. The
// subtraction is unsigned and needs an offset no larger than the length.
uint32_t MeshSubsetBytesLeft(File const &file) { return file.GetLength() - file.GetOffset(); }

// A new buffer with the format, usage and count of `source` and a copy of
// its vertices.
GFXVertexBuffer *MeshSubsetCloneVB(GFXVertexBuffer *source)
{
    // The caller owns the one reference of the returned buffer, or gets null when it cannot be
    // created.
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::Create(source->GetVertexFormat(), source->GetUsage(), 0, source->GetVertexCount(),
                                 &vb))
        return nullptr;
    vb->CopyRange(source, 0, 0, source->GetVertexCount(), nullptr);
    return vb;
}

GFXIndexBuffer *MeshSubsetCloneIB(GFXIndexBuffer *source)
{
    GFXIndexBuffer *ib = nullptr;
    if (!GFXIndexBuffer::Create(source->GetIndexSize(), source->GetUsage(), 0, source->GetIndexCount(), &ib))
        return nullptr;
    ib->CopyRange(source, 0, 0, source->GetIndexCount(), nullptr);
    return ib;
}

// Copies vertex index[i] of `source` to vertex i of `target` for every index
// position, the whole vertex whatever the format.
bool MeshSubsetExpand(GFXVertexBuffer *source, GFXIndexBuffer *ib, GFXVertexBuffer *target)
{
    // The index buffer must already be locked by the caller, as both callers do; only the two
    // vertex buffers are locked here. Source and target must share a format, since whole vertices
    // are copied with the stride of the source.
    if (!source->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return false;
    if (!target->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        // The source lock is already held at this point and has to be given back before leaving.
        source->Unlock();
        return false;
    }
    uint32_t const stride = source->GetVertexSize();
    // The shorter of the two lengths limits the loop, so a target smaller than the index list is
    // never written past its end.
    uint32_t const count =
        ib->GetIndexCount() < target->GetVertexCount() ? ib->GetIndexCount() : target->GetVertexCount();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const index = ib->GetIndex(i);
        // An index past the source leaves its target vertex unwritten rather than reading beyond
        // the buffer. For indices 0 1 2 0 2 3 over four vertices, the target gets six, with
        // positions 3 and 4 repeating vertices 0 and 2.
        if (index < source->GetVertexCount())
            memcpy(target->GetLockedData(i), source->GetLockedData(index), stride);
    }
    target->Unlock();
    source->Unlock();
    return true;
}

} // namespace

GFXMeshSubset *GFXMeshSubset::New()
{
    GFXMeshSubset *subset = nullptr;
    return Memory::New(subset);
}

void GFXMeshSubset::Delete(GFXMeshSubset *subset) { Memory::Delete(subset); }

GFXMeshSubset::~GFXMeshSubset() { Clear(); }

// Serves the destructor and Copy alike, so each step has to work on a subset that is only partly
// filled. The bounding box and the primitive type are left as they were.
void GFXMeshSubset::Clear()
{
    MeshSubsetRelease(pVB);
    MeshSubsetRelease(pIB);
    iFlags &= ~kFlagIndexBuffer;
    RemoveRuntimeUnindexedData();
    RemoveTangentSpace();
    RemoveAllLOD();
    aJoints.RemoveAll();
    iFlags &= ~kFlagInfluencingJoints;
    RemoveCullingTree();
}

void GFXMeshSubset::SetVB(GFXVertexBuffer *vb)
{
    // Setting the same buffer again does nothing, so after changing vertices in place a caller has
    // to request the index check through MarkIndicesForCheck itself.
    if (vb == pVB)
        return;
    ReplaceCountedReference(pVB, vb);
    // Tangents shorter than the new vertices would be read past their end;
    // without them the renderer builds them again from the new vertices
    // when a material asks for them.
    if (pTangentSpaceVB != nullptr && !CoversVertices(pTangentSpaceVB))
        RemoveTangentSpace();
    // Indices that fitted the old vertices may name vertices the new buffer
    // lacks: from now on every level is measured, and a draw refuses one
    // that reaches past the vertices.
    MarkIndicesForCheck();
}

void GFXMeshSubset::MarkIndicesForCheck()
{
    if (pIB != nullptr)
        pIB->MarkIndicesForCheck();
    for (uint32_t i = 0; i < aLODs.GetCount(); ++i)
        if (aLODs[i].pIB != nullptr)
            aLODs[i].pIB->MarkIndicesForCheck();
}

// Without a vertex buffer the count is 0, so an index of any value lies beyond it. The base
// indices and all coarser levels are tested, because any of them may be the one drawn.
bool GFXMeshSubset::NamesVertexBeyond()
{
    uint32_t const vertexCount = pVB != nullptr ? pVB->GetVertexCount() : 0;
    if (pIB != nullptr && pIB->NamesVertexBeyond(vertexCount))
        return true;
    for (uint32_t i = 0; i < aLODs.GetCount(); ++i)
        if (aLODs[i].pIB != nullptr && aLODs[i].pIB->NamesVertexBeyond(vertexCount))
            return true;
    return false;
}

void GFXMeshSubset::SetIB(GFXIndexBuffer *ib)
{
    if (ib == pIB)
        return;
    ReplaceCountedReference(pIB, ib);
    // The flag follows the pointer here. SaveIB relies on that and calls through pIB on the
    // strength of the flag alone.
    iFlags = ib != nullptr ? (iFlags | kFlagIndexBuffer) : (iFlags & ~kFlagIndexBuffer);
}

// Level 0 is the base buffer and level i is entry i - 1 of aLODs, so level 2 reads aLODs[1]. A
// level past the end gives null.
GFXIndexBuffer *GFXMeshSubset::GetIB(uint32_t i) const
{
    if (i == 0)
        return pIB;
    return i - 1 < GetLODCount() ? aLODs[i - 1].pIB : nullptr;
}

// A longer buffer is accepted, a shorter one is not. With no vertices set the requirement is 0 and
// any buffer passes.
bool GFXMeshSubset::CoversVertices(GFXVertexBuffer const *vb) const
{
    return vb->GetVertexCount() >= (pVB != nullptr ? pVB->GetVertexCount() : 0);
}

void GFXMeshSubset::SetTangentSpaceVB(GFXVertexBuffer *vb)
{
    if (vb != nullptr && !CoversVertices(vb)) {
        // pVB cannot be null here: CoversVertices fails only when there is a vertex buffer with
        // more vertices than vb.
        Log::WarningF(LogCategory::kRendering, "Tangent space of %u vertices for %u vertices: ignored",
                      vb->GetVertexCount(), pVB->GetVertexCount());
        RemoveTangentSpace();
        return;
    }
    ReplaceCountedReference(pTangentSpaceVB, vb);
    iFlags = vb != nullptr ? (iFlags | kFlagTangentSpace) : (iFlags & ~kFlagTangentSpace);
}

void GFXMeshSubset::RemoveTangentSpace()
{
    MeshSubsetRelease(pTangentSpaceVB);
    iFlags &= ~kFlagTangentSpace;
}

// Takes its own reference, so the caller still has to release the one it holds. Levels are kept in
// the order of the calls, and ChooseIB depends on that order being from the largest screen size to
// the smallest.
void GFXMeshSubset::AddLOD(GFXIndexBuffer *ib, float screenSize)
{
    if (ib == nullptr)
        return;
    ib->AddRef();
    aLODs.Add(GFXLODInfo{ib, screenSize});
    iFlags |= kFlagLOD;
}

void GFXMeshSubset::RemoveAllLOD()
{
    for (uint32_t i = 0; i < aLODs.GetCount(); ++i)
        MeshSubsetRelease(aLODs[i].pIB);
    aLODs.RemoveAll(true);
    iFlags &= ~kFlagLOD;
}

GFXIndexBuffer *GFXMeshSubset::ChooseIB(float screenSize) const
{
    GFXIndexBuffer *choice = pIB;
    if ((iFlags & kFlagLOD) == 0)
        return choice;
    // Walks on while the object is smaller than the threshold of the level, and keeps the last
    // level passed. With thresholds 0.5 and 0.25, a size of 0.5 keeps the base buffer, 0.3 takes
    // the first level and 0.1 the second. The walk ends at the first threshold not undercut, so a
    // larger one behind it would not be reached.
    for (uint32_t i = 0; i < aLODs.GetCount() && screenSize < aLODs[i].fScreenSize; ++i)
        choice = aLODs[i].pIB;
    return choice;
}

bool GFXMeshSubset::AddInfluencingJoint(uint32_t jointID)
{
    if (aJoints.GetCount() >= GFXSkeleton::kMaxJoints)
        return false;
    // The index starts at 255 and is resolved from the ID by ComputeInfluencingJointsIndices. IDs
    // are not compared with those already held, so a repeated ID takes another entry.
    aJoints.Add(GFXJointInfo{jointID, 255});
    iFlags |= kFlagInfluencingJoints;
    return true;
}

void GFXMeshSubset::ComputeInfluencingJointsIndices(GFXSkeleton const *skeleton)
{
    if (skeleton == nullptr || (iFlags & kFlagInfluencingJoints) == 0)
        return;
    for (uint32_t i = 0; i < aJoints.GetCount(); ++i) {
        unsigned char index = 0;
        // A joint the skeleton lacks keeps the index it had: 255 at first, or the one found in an
        // earlier skeleton.
        if (skeleton->GetJointIndex(aJoints[i].iJointID, index))
            aJoints[i].iJointIndex = index;
    }
}

void GFXMeshSubset::RemoveUnusedInfluencingJoints()
{
    if ((iFlags & kFlagInfluencingJoints) == 0 || pVB == nullptr || !pVB->HasSkinningInfos() ||
        !pVB->Lock(GFXVertexBuffer::kLockReadWrite, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return;
    uint32_t const vertexCount = pVB->GetVertexCount();
    // Matrix indices are bytes, so 256 entries cover whatever a vertex can hold.
    std::vector<bool> used(256, false);
    for (uint32_t v = 0; v < vertexCount; ++v)
        for (uint32_t k = 0; k < 4; ++k)
            if (pVB->GetSkinningWeight(v, k) != 0)
                used[pVB->GetSkinningMatrixIndex(v, k)] = true;
    // Going from the last joint to the first keeps the numbers in `used` valid, since removing
    // joint r only shifts those above it. With joints 0 to 3 and only 1 and 3 used, removing 2
    // turns index 3 into 2, then removing 0 turns 1 and 2 into 0 and 1.
    for (uint32_t r = aJoints.GetCount(); r-- > 0;) {
        if (used[r])
            continue;
        for (uint32_t v = 0; v < vertexCount; ++v) {
            unsigned char *indices = pVB->GetLockedData(v) + pVB->GetMatrixOffset();
            for (uint32_t k = 0; k < 4; ++k)
                if (indices[k] >= r && indices[k] != 0)
                    --indices[k];
        }
        aJoints.RemoveAt(r, 1);
    }
    pVB->Unlock();
}

// An existing tree object is filled again rather than replaced. If the build fails the tree is
// removed, so the flag is never left set for a failed build.
bool GFXMeshSubset::BuildCullingTree(unsigned char maxDepth)
{
    if (pCullingTree == nullptr && Memory::New(pCullingTree) == nullptr)
        return false;
    if (!pCullingTree->Build(pVB, pIB, maxDepth)) {
        RemoveCullingTree();
        return false;
    }
    iFlags |= kFlagCullingTree;
    return true;
}

void GFXMeshSubset::RemoveCullingTree()
{
    if (pCullingTree != nullptr) {
        pCullingTree->Clear();
        Memory::Delete(pCullingTree);
    }
    iFlags &= ~kFlagCullingTree;
}

// Produces vertices that can be drawn without indices, one per index position. Without an index
// buffer the source already has that form and is shared instead of copied.
bool GFXMeshSubset::BuildRuntimeUnindexedData()
{
    if (pIB == nullptr) {
        ReplaceCountedReference(pRuntimeVB, pVB);
        ReplaceCountedReference(pRuntimeTangentSpaceVB, pTangentSpaceVB);
        iFlags |= kFlagRuntimeUnindexedData;
        return true;
    }
    // A runtime buffer is always refilled, and a new one replaces the
    // source buffer itself when it was shared: filling the source through
    // the indices in place would overwrite its own vertices.
    struct Pair
    {
        GFXVertexBuffer *pSource;
        GFXVertexBuffer **ppRuntime;
    };
    Pair const pairs[2] = {{pVB, &pRuntimeVB}, {pTangentSpaceVB, &pRuntimeTangentSpaceVB}};
    // Tangents are optional but vertices are not: with none, the loop below ends at once and the
    // failure path clears up.
    bool ok = pVB != nullptr;
    uint32_t const count = pIB->GetIndexCount();
    for (Pair const &pair : pairs) {
        if (!ok)
            break;
        GFXVertexBuffer *&runtime = *pair.ppRuntime;
        if (pair.pSource == nullptr) {
            // A runtime copy left from tangents that have since been removed must not outlive
            // them.
            MeshSubsetRelease(runtime);
            continue;
        }
        // An earlier runtime buffer is reused only when it is a separate buffer of the right
        // length and format. Otherwise the old reference is released before a new buffer is
        // created.
        if (runtime == nullptr || runtime == pair.pSource || runtime->GetVertexCount() != count ||
            runtime->GetVertexFormat() != pair.pSource->GetVertexFormat()) {
            MeshSubsetRelease(runtime);
            ok = GFXVertexBuffer::Create(pair.pSource->GetVertexFormat(), pair.pSource->GetUsage(), 0, count,
                                         &runtime);
        }
    }
    if (ok && pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        for (Pair const &pair : pairs)
            if (pair.pSource != nullptr)
                ok = MeshSubsetExpand(pair.pSource, pIB, *pair.ppRuntime) && ok;
        pIB->Unlock();
    } else
        ok = false;
    if (!ok) {
        // The flag is raised first because RemoveRuntimeUnindexedData returns at once without it,
        // and buffers created before the failure would stay behind.
        iFlags |= kFlagRuntimeUnindexedData;
        RemoveRuntimeUnindexedData();
        return false;
    }
    iFlags |= kFlagRuntimeUnindexedData;
    return true;
}

void GFXMeshSubset::RemoveRuntimeUnindexedData()
{
    if ((iFlags & kFlagRuntimeUnindexedData) == 0)
        return;
    MeshSubsetRelease(pRuntimeVB);
    MeshSubsetRelease(pRuntimeTangentSpaceVB);
    iFlags &= ~kFlagRuntimeUnindexedData;
}

// Rebuilds the copies at once, and only where there are some. If the rebuild fails the copies are
// gone afterwards.
void GFXMeshSubset::InvalidateRuntimeUnindexedData()
{
    if (HasRuntimeUnindexedData())
        BuildRuntimeUnindexedData();
}

bool GFXMeshSubset::CheckNullAreaPolygons()
{
    // Assumes there are none until one is found. The return value is the reverse of the flag: true
    // means a degenerate triangle exists. If the vertices cannot be read, the flag stays set and
    // the result is false.
    iFlags |= kFlagNoNullAreaPolygons;
    if (pVB == nullptr || !pVB->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return false;
    uint32_t const vertexCount = pVB->GetVertexCount();
    // Positions are copied out so that the vertex lock is released before the index buffer is
    // locked.
    std::vector<Vector3> positions(vertexCount);
    for (uint32_t v = 0; v < vertexCount; ++v)
        positions[v] = pVB->GetPosition(v);
    pVB->Unlock();
    std::vector<uint32_t> list;
    if (pIB != nullptr && pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        list.resize(pIB->GetIndexCount());
        for (uint32_t i = 0; i < list.size(); ++i)
            list[i] = pIB->GetIndex(i);
        pIB->Unlock();
    } else {
        // Without an index list the vertices are taken in their own order.
        list.resize(vertexCount);
        for (uint32_t i = 0; i < vertexCount; ++i)
            list[i] = i;
    }
    // The bound leaves out an incomplete last triangle: of 8 entries, those starting at 0 and 3
    // are tested and the last two are ignored.
    for (size_t t = 0; t + 2 < list.size(); t += 3) {
        float points[9];
        bool inRange = true;
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const index = list[t + k];
            // Once one corner is out of range the whole triangle is skipped, since its area could
            // not be computed from points that were never filled.
            inRange = inRange && index < vertexCount;
            if (inRange)
                memcpy(points + 3 * k, &positions[index].x, 3 * sizeof(float));
        }
        if (inRange && Math::Calculate3DPolygonArea(points, 3) < kMeshSubsetNullArea) {
            iFlags &= ~kFlagNoNullAreaPolygons;
            break;
        }
    }
    return (iFlags & kFlagNoNullAreaPolygons) == 0;
}

bool GFXMeshSubset::BuildIB()
{
    if (pIB != nullptr)
        return true;
    if (pVB == nullptr || pVB->GetVertexCount() == 0)
        return false;
    uint32_t const count = pVB->GetVertexCount();
    GFXIndexBuffer *ib = nullptr;
    // With 65535 vertices the highest index is 65534 and two bytes are enough; from 65536 vertices
    // on, four bytes are used. The value 0xFFFF therefore never occurs in a two-byte buffer made
    // here.
    if (!GFXIndexBuffer::Create(count < 0x10000 ? 2 : 4, GFXIndexBuffer::kUsageStatic, 0, count, &ib))
        return false;
    if (ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < count; ++i)
            ib->SetIndex(i, i);
        ib->Unlock();
    }
    SetIB(ib);
    // SetIB holds a reference of its own, so the one from creation is given back.
    ib->Release();
    return true;
}

void GFXMeshSubset::DropVertexDerivedData()
{
    RemoveAllLOD();
    RemoveTangentSpace();
    RemoveRuntimeUnindexedData();
    RemoveCullingTree();
}

bool GFXMeshSubset::OptimizeIB()
{
    if (pIB == nullptr)
        return false;
    if (pIB->GetIndexCount() <= 2)
        return true;
    // Needed before the weld, which measures distances from the minimum corner. It locks the
    // vertex buffer itself and so has to run before the locks below.
    ComputeBoundingBox();
    bool changed = false;
    if (pVB != nullptr && pIB->Lock(GFXIndexBuffer::kLockReadWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        if (pVB->Lock(GFXVertexBuffer::kLockReadWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
            uint32_t const vertexCount = pVB->GetVertexCount();
            uint32_t const indexCount = pIB->GetIndexCount();
            // The short road is only for the buffer `BuildIB` makes: a
            // permuted buffer of the same length takes the general one.
            bool identity = indexCount == vertexCount;
            for (uint32_t i = 0; identity && i < indexCount; ++i)
                identity = pIB->GetIndex(i) == i;
            Vector3 const corner = oBoundingBox.GetMin();

            // Weld: each group of equal vertices ends up referred to by its
            // highest member below the last vertex.
            std::vector<GFXMeshSubsetIndexDist> sorted(vertexCount);
            // Distances are kept twice: `sorted` is reordered for the search, while `dist` stays
            // in vertex order so that the distance of vertex i can still be looked up.
            std::vector<float> dist(vertexCount);
            for (uint32_t v = 0; v < vertexCount; ++v) {
                // Equal positions have equal distances from the corner, so a search by distance
                // finds all candidates. Different positions can share a distance too, which is why
                // Compare decides below.
                dist[v] = corner.DistTo(pVB->GetPosition(v));
                sorted[v] = GFXMeshSubsetIndexDist{v, dist[v]};
            }
            GFXMeshSubsetSortIndexDist(sorted);
            std::vector<uint32_t> indices(indexCount);
            for (uint32_t i = 0; i < indexCount; ++i)
                indices[i] = pIB->GetIndex(i);
            std::vector<uint32_t> found;
            // Later groups overwrite earlier ones. If vertices 1, 4 and 5 of six are equal, i = 1
            // gathers them at 1 and i = 4 moves them to 4; vertex 5 is the last and gathers none.
            for (uint32_t i = 0; i + 1 < vertexCount; ++i) {
                GFXMeshSubsetFindCoincident(sorted, dist[i], kGFXMeshSubsetCoincidentDistance, found);
                for (uint32_t const j : found) {
                    // Vertex i is among those found: in the identity case
                    // it takes its own index back from an earlier member.
                    if (j != i && !pVB->Compare(i, j))
                        continue;
                    // In the identity case position j holds the only reference to vertex j, so one
                    // write replaces the search through the whole index list.
                    if (identity)
                        indices[j] = i;
                    else if (j != i)
                        for (uint32_t &index : indices)
                            if (index == j)
                                index = i;
                }
            }

            // Split, renumber and compact. The shift of each vertex is the
            // number of unreferenced vertices below it.
            std::vector<bool> referenced(vertexCount, false);
            for (uint32_t index : indices)
                if (index < vertexCount)
                    referenced[index] = true;
            std::vector<uint32_t> used;
            std::vector<uint32_t> shift(vertexCount, 0);
            uint32_t unreferenced = 0;
            // With vertices 1 and 5 of six unreferenced, the shifts are 0 0 1 1 1 1 and `used` is
            // 0 2 3 4. An index of 4 becomes 3, and the buffer shrinks to four vertices.
            for (uint32_t v = 0; v < vertexCount; ++v) {
                shift[v] = unreferenced;
                if (referenced[v])
                    used.push_back(v);
                else
                    ++unreferenced;
            }
            for (uint32_t i = 0; i < indexCount; ++i) {
                // The test keeps `shift` from being read past its end; an index beyond the
                // vertices is passed on unchanged.
                uint32_t const index = indices[i] < vertexCount ? indices[i] - shift[indices[i]] : indices[i];
                changed = changed || index != pIB->GetIndex(i);
                pIB->SetIndex(i, index);
            }
            // Copying forwards in place works because `used` ascends and used[j] is never below j:
            // a slot is overwritten only after its vertex has been moved or found unneeded.
            for (uint32_t j = 0; j < used.size(); ++j)
                if (used[j] != j && !pVB->Compare(j, used[j]))
                    memcpy(pVB->GetLockedData(j), pVB->GetLockedData(used[j]), pVB->GetVertexSize());
            pVB->Unlock();
            if (unreferenced != 0) {
                changed = true;
                // The buffer is resized only after its lock has been given back.
                pVB->Resize(uint32_t(used.size()));
            }
        }
        pIB->Unlock();
    }
    // Coarser index buffers, tangents, runtime copies and the culling tree
    // follow the old numbering: they go with it.
    if (changed)
        DropVertexDerivedData();
    // Runs even when the weld changed nothing, and only after the index lock is released.
    pIB->Optimize(ePrimitiveType == kPrimitiveTriangleList);
    return true;
}

void GFXMeshSubset::RemoveIB()
{
    if (pVB == nullptr || pIB == nullptr || ePrimitiveType != kPrimitiveTriangleList ||
        pVB->GetVertexCount() == 0)
        return;
    // One vertex per index position, so the mesh draws the same triangles without an index buffer,
    // at the price of repeating shared vertices.
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::Create(pVB->GetVertexFormat(), pVB->GetUsage(), 0, pIB->GetIndexCount(), &vb))
        return;
    if (pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
        MeshSubsetExpand(pVB, pIB, vb);
        pIB->Unlock();
    }
    SetVB(vb);
    vb->Release();
    SetIB(nullptr);
    // The coarser levels name vertices by the old numbering and would draw wrong triangles.
    RemoveAllLOD();
    // SetVB drops tangents only when they are too short. With fewer indices than old vertices they
    // would pass that test, yet still belong to the old order.
    RemoveTangentSpace();
}

// Reorders whole triangles by a key, smallest first. Vertex numbers and the order of corners
// within a triangle stay the same, so the winding is kept.
bool GFXMeshSubset::SortIB(Vector3 const &axis)
{
    if (pVB == nullptr || pIB == nullptr || ePrimitiveType != kPrimitiveTriangleList ||
        pVB->GetVertexCount() == 0 ||
        !pIB->Lock(GFXIndexBuffer::kLockReadWrite, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    if (!pVB->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        pIB->Unlock();
        return false;
    }
    // Uses the stored box as it is and does not recompute it, unlike OptimizeIB; call
    // ComputeBoundingBox first if the vertices have changed.
    Vector3 const m = oBoundingBox.GetMin();
    uint32_t const vertexCount = pVB->GetVertexCount();
    uint32_t const indexCount = pIB->GetIndexCount();
    // The triangles are written back over the same buffer, so the old order has to be read from a
    // copy.
    std::vector<uint32_t> copy(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
        copy[i] = pIB->GetIndex(i);
    std::vector<std::pair<float, uint32_t>> records;
    records.reserve(indexCount / 3);
    for (uint32_t t = 0; t + 2 < indexCount; t += 3) {
        float key = 0.0f;
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const index = copy[t + k];
            // An index past the vertices is given the corner itself as its position, which keeps
            // the read inside the buffer.
            Vector3 const p = index < vertexCount ? pVB->GetPosition(index) : m;
            float const d = axis.DotProduct(p - m);
            float const vertexKey = m.DistTo(Vector3(d, d, d));
            // The triangle takes the smallest key of its three corners.
            key = k == 0 ? vertexKey : Math::Min(key, vertexKey);
        }
        records.emplace_back(key, t);
    }
    // Triangles with equal keys keep their order. Keys 5, 2 and 2 for the triangles at 0, 3 and 6
    // give the order 3, 6, 0. Leftover indices after the last whole triangle have no record and
    // stay in place.
    std::stable_sort(records.begin(), records.end(),
                     [](auto const &a, auto const &b) { return a.first < b.first; });
    for (uint32_t s = 0; s < records.size(); ++s)
        for (uint32_t k = 0; k < 3; ++k)
            pIB->SetIndex(3 * s + k, copy[records[s].second + k]);
    pVB->Unlock();
    pIB->Unlock();
    return true;
}

// Returns true in every case. With no vertices, or if they cannot be locked, the box keeps its
// earlier value.
bool GFXMeshSubset::ComputeBoundingBox()
{
    if (pVB == nullptr)
        return true;
    if (pVB->GetVertexCount() != 0 &&
        pVB->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        // Starts inside out so that the first point sets both corners. This works for coordinates
        // between -9999999 and 9999999.
        oBoundingBox.Set(Vector3(9999999.0f), Vector3(-9999999.0f));
        for (uint32_t v = 0; v < pVB->GetVertexCount(); ++v)
            oBoundingBox.AddPoint(pVB->GetPosition(v));
        pVB->Unlock();
    }
    return true;
}

bool GFXMeshSubset::Copy(GFXMeshSubset const *source)
{
    if (source == nullptr)
        return false;
    Clear();
    // The bits for parts that are not copied are cleared, as are those that SetIB,
    // SetTangentSpaceVB and the runtime step set again once their buffer is there. Coarser levels
    // and the culling tree do not come along.
    iFlags = source->iFlags & ~(kFlagLOD | kFlagCullingTree | kFlagRuntimeUnindexedData | kFlagIndexBuffer |
                                kFlagTangentSpace);
    ePrimitiveType = source->ePrimitiveType;
    oBoundingBox = source->oBoundingBox;
    aJoints.Append(source->aJoints);
    if (source->pIB != nullptr) {
        GFXIndexBuffer *ib = MeshSubsetCloneIB(source->pIB);
        SetIB(ib);
        MeshSubsetRelease(ib);
    }
    if (source->pVB != nullptr) {
        // The clone arrives with a reference of its own, which the member simply keeps. It has to
        // be in place before the tangents, because SetTangentSpaceVB measures them against pVB.
        pVB = MeshSubsetCloneVB(source->pVB);
    }
    if (source->pTangentSpaceVB != nullptr) {
        GFXVertexBuffer *vb = MeshSubsetCloneVB(source->pTangentSpaceVB);
        SetTangentSpaceVB(vb);
        MeshSubsetRelease(vb);
    }
    if (source->HasRuntimeUnindexedData()) {
        GFXVertexBuffer *const sources[2] = {source->pRuntimeVB, source->pRuntimeTangentSpaceVB};
        GFXVertexBuffer *const owners[2] = {source->pVB, source->pTangentSpaceVB};
        GFXVertexBuffer *const mine[2] = {pVB, pTangentSpaceVB};
        GFXVertexBuffer **const runtime[2] = {&pRuntimeVB, &pRuntimeTangentSpaceVB};
        for (uint32_t k = 0; k < 2; ++k) {
            if (sources[k] == nullptr)
                continue;
            // A runtime buffer that was merely the source's own buffer becomes the copy's own
            // buffer, so the sharing is repeated within the copy and not across the two subsets.
            if (sources[k] == owners[k])
                ReplaceCountedReference(*runtime[k], mine[k]);
            else
                *runtime[k] = MeshSubsetCloneVB(sources[k]);
        }
        iFlags |= kFlagRuntimeUnindexedData;
    }
    return true;
}

// Counts the vertices, the tangents, the base indices and the coarser levels; runtime copies and
// the culling tree are left out. For 100 vertices of 32 bytes and 300 two-byte indices the result
// is 3200 + 600 = 3800.
uint32_t GFXMeshSubset::ComputeDeviceMemoryUsed() const
{
    uint32_t bytes = 0;
    if (pIB != nullptr)
        bytes += pIB->GetIndexSize() * pIB->GetIndexCount();
    for (GFXVertexBuffer const *vb : {pVB, pTangentSpaceVB})
        if (vb != nullptr)
            bytes += vb->GetVertexSize() * vb->GetVertexCount();
    for (uint32_t i = 0; i < GetLODCount(); ++i)
        if (aLODs[i].pIB != nullptr)
            bytes += aLODs[i].pIB->GetIndexSize() * aLODs[i].pIB->GetIndexCount();
    return bytes;
}

// ----------------------------------------------------------------------
// Record

bool GFXMeshSubset::IndicesFitVertices(GFXIndexBuffer *ib) const
{
    if (ib == nullptr)
        return true;
    // Marked, a loaded buffer stays measured when the vertices change later.
    ib->MarkIndicesForCheck();
    return ib->GetIndexCount() == 0 || !ib->NamesVertexBeyond(pVB != nullptr ? pVB->GetVertexCount() : 0);
}

bool GFXMeshSubset::LoadVB(File &file, unsigned char)
{
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::CreateEmpty(&vb))
        return false;
    // Every use of a subset's vertices reads their positions.
    bool const ok = vb->Load(file) && (vb->GetVertexCount() == 0 || vb->HasPositionInfos());
    // The buffer is installed even when loading failed, so the subset owns it and Clear releases
    // it.
    SetVB(vb);
    vb->Release();
    return ok;
}

bool GFXMeshSubset::LoadIB(File &file, unsigned char)
{
    if ((iFlags & kFlagIndexBuffer) == 0)
        return true;
    GFXIndexBuffer *ib = nullptr;
    // The bit from the file only said that a record follows. It is cleared until SetIB has a
    // buffer, so a failed allocation cannot leave a flag without one.
    iFlags &= ~kFlagIndexBuffer;
    if (!GFXIndexBuffer::CreateEmpty(&ib))
        return false;
    bool const ok = ib->Load(file) && IndicesFitVertices(ib);
    SetIB(ib);
    ib->Release();
    return ok;
}

bool GFXMeshSubset::LoadTangentSpaceVB(File &file, unsigned char version)
{
    // Before version 8 nothing is read here whatever the flag says, and the flag is cleared to
    // match.
    if (version < 8) {
        iFlags &= ~kFlagTangentSpace;
        return true;
    }
    if ((iFlags & kFlagTangentSpace) == 0)
        return true;
    iFlags &= ~kFlagTangentSpace;
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::CreateEmpty(&vb))
        return false;
    bool const ok = vb->Load(file) && (vb->GetVertexCount() == 0 || vb->HasTangentSpaceInfos());
    // Tangents that are too short are dropped here with a warning, and loading goes on; only an
    // unreadable buffer or one without tangent data fails.
    SetTangentSpaceVB(vb);
    vb->Release();
    return ok;
}

bool GFXMeshSubset::LoadLODInfos(File &file, unsigned char)
{
    if ((iFlags & kFlagLOD) == 0)
        return true;
    iFlags &= ~kFlagLOD;
    uint32_t count = 0;
    file >> count;
    // A level is at least its screen size and an index record's header.
    if (file.HasError() || count > MeshSubsetBytesLeft(file) / 8)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        float screenSize = 1.0f;
        file >> screenSize;
        GFXIndexBuffer *ib = nullptr;
        if (!GFXIndexBuffer::CreateEmpty(&ib)) {
            Log::Error(LogCategory::kNone, "Not enough memory to allocate index buffer");
            return false;
        }
        bool const ok = ib->Load(file);
        // A read error ends loading, as the position of the next level is then unknown. A level
        // that was read but is empty or does not fit the vertices is only left out.
        if (file.HasError()) {
            ib->Release();
            return false;
        }
        if (!ok || ib->GetIndexCount() == 0 || !IndicesFitVertices(ib)) {
            ib->Release();
            continue;
        }
        // The list takes over the creation reference, so there is no Release here; AddLOD would
        // have added a second one.
        aLODs.Add(GFXLODInfo{ib, screenSize});
        iFlags |= kFlagLOD;
    }
    return true;
}

bool GFXMeshSubset::LoadSkinningInfos(File &file, unsigned char version)
{
    if ((iFlags & kFlagInfluencingJoints) == 0)
        return true;
    iFlags &= ~kFlagInfluencingJoints;
    uint32_t count = 0;
    file >> count;
    if (file.HasError() || count > GFXSkeleton::kMaxJoints || count > MeshSubsetBytesLeft(file) / 4)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (version >= 7)
            file >> id;
        else {
            String name;
            file >> name;
            // Records before version 7 hold joint names. Hashing them yields IDs of the same kind
            // as newer records store, so the rest of the code deals with one form.
            id = Crc32::Compute(name.GetLength(), name.GetBuffer(), 0);
        }
        AddInfluencingJoint(id);
    }
    return !file.HasError();
}

bool GFXMeshSubset::LoadBoundingBox(File &file, unsigned char version)
{
    // Older records hold no box; it keeps its earlier value until ComputeBoundingBox is called.
    if (version < 9)
        return true;
    Vector3 min, max;
    file >> min >> max;
    oBoundingBox.Set(min, max);
    return !file.HasError();
}

// Expects an empty subset, since levels and joints are added to those already held. The flags are
// read first because they say which optional parts follow, and the parts come in the order in
// which Save writes them.
bool GFXMeshSubset::Load(File &file, unsigned char version)
{
    uint32_t type = 0;
    file >> iFlags >> type;
    ePrimitiveType = PrimitiveType(type);
    // A culling tree and runtime copies are never stored.
    iFlags &= ~(kFlagCullingTree | kFlagRuntimeUnindexedData);
    // The vertices have to be read before the indices and tangents, which are both checked against
    // them.
    bool ok = !file.HasError() && LoadVB(file, version) && LoadIB(file, version) &&
              LoadTangentSpaceVB(file, version);
    if (ok) {
        if (version == 1) {
            String obsolete;
            // Version 1 has a string at this place. It is read only to move on to the next part.
            file >> obsolete;
            iFlags &= ~kFlagInfluencingJoints;
        } else if (version < 6)
            iFlags &= ~kFlagInfluencingJoints;
        ok =
            LoadLODInfos(file, version) && LoadSkinningInfos(file, version) && LoadBoundingBox(file, version);
    }
    // Stricter than SetTangentSpaceVB: after loading, the two counts must be equal, so tangents
    // with extra vertices are dropped as well.
    if (ok && pTangentSpaceVB != nullptr && pTangentSpaceVB->GetVertexCount() != pVB->GetVertexCount())
        RemoveTangentSpace();
    return ok && !file.HasError();
}

// Without a vertex buffer saving fails; the flags and the primitive type have already been written
// by then.
bool GFXMeshSubset::SaveVB(File &file) { return pVB != nullptr && pVB->Save(file); }

bool GFXMeshSubset::SaveIB(File &file) { return (iFlags & kFlagIndexBuffer) == 0 || pIB->Save(file); }

bool GFXMeshSubset::SaveTangentSpaceVB(File &file)
{
    return (iFlags & kFlagTangentSpace) == 0 || pTangentSpaceVB->Save(file);
}

bool GFXMeshSubset::SaveLODInfos(File &file)
{
    if ((iFlags & kFlagLOD) == 0)
        return true;
    file << aLODs.GetCount();
    bool ok = true;
    for (uint32_t i = 0; i < aLODs.GetCount() && ok; ++i) {
        file << aLODs[i].fScreenSize;
        ok = aLODs[i].pIB->Save(file);
    }
    return ok;
}

bool GFXMeshSubset::SaveSkinningInfos(File &file)
{
    if ((iFlags & kFlagInfluencingJoints) == 0)
        return true;
    file << aJoints.GetCount();
    // Only the IDs are stored. The indices depend on the skeleton in use and are found again by
    // ComputeInfluencingJointsIndices.
    for (uint32_t i = 0; i < aJoints.GetCount(); ++i)
        file << aJoints[i].iJointID;
    return true;
}

bool GFXMeshSubset::SaveBoundingBox(File &file)
{
    file << oBoundingBox.GetMin() << oBoundingBox.GetMax();
    return true;
}

bool GFXMeshSubset::Save(File &file)
{
    // A flag left over an empty list would announce a part with nothing in it, so it is cleared
    // before the flags are written.
    if (aJoints.IsEmpty())
        iFlags &= ~kFlagInfluencingJoints;
    if (aLODs.IsEmpty())
        iFlags &= ~kFlagLOD;
    // Has to come before the flags are written, because it refreshes one of their bits from the
    // current geometry.
    CheckNullAreaPolygons();
    file << (iFlags & ~(kFlagCullingTree | kFlagRuntimeUnindexedData)) << uint32_t(ePrimitiveType);
    return SaveVB(file) && SaveIB(file) && SaveTangentSpaceVB(file) && SaveLODInfos(file) &&
           SaveSkinningInfos(file) && SaveBoundingBox(file);
}

} // namespace Tovarin::EngineCore
