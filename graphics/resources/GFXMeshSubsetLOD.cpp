#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cmath>
#include <queue>
#include <unordered_set>
#include <vector>

namespace Tovarin::EngineCore {

namespace {

// Only edges scoring above this can be chosen for a collapse.
constexpr float kSubsetLODLowestScore = -999999.0f;

uint64_t SubsetLODEdgeKey(uint32_t a, uint32_t b)
{
    return a < b ? (uint64_t(a) << 32) | b : (uint64_t(b) << 32) | a;
}

} // namespace

// The state of one generation. Edges and triangles keep their list order and
// are marked gone rather than removed, so that "the earliest edge" and the
// triangle order of the working list are those of the plain lists; each
// vertex knows the edges and triangles that touch it, so that a collapse
// visits only its neighbourhood.
struct GFXMeshSubset::GFXLODWork
{
    // A scored edge waiting in the collapse queue; an entry whose edge changed
    // or went since it was queued carries an old version and is skipped.
    struct Candidate
    {
        float fScore;
        uint32_t iEdge;
        uint32_t iVersion;
    };

    // The best edge first: the highest score, then the earliest in list order.
    struct CandidateOrder
    {
        bool operator()(Candidate const &a, Candidate const &b) const
        {
            if (a.fScore != b.fScore)
                return a.fScore < b.fScore;
            return a.iEdge > b.iEdge;
        }
    };

    std::vector<GFXLODEdge> aEdges;
    std::vector<bool> aEdgeAlive;
    std::vector<uint32_t> aEdgeVersion;
    uint32_t iEdgeCount = 0;
    // Vertices at an end of an edge of one triangle only.
    std::vector<bool> aBoundary;
    // Three vertices per triangle.
    std::vector<uint32_t> aWorking;
    std::vector<bool> aTriangleAlive;
    std::vector<std::vector<uint32_t>> aVertexEdges;
    std::vector<std::vector<uint32_t>> aVertexTriangles;
    std::vector<Vector3> aPositions;
    std::vector<Vector3> aNormals;
    float fDiagonal = 1.0f;
    std::priority_queue<Candidate, std::vector<Candidate>, CandidateOrder> oQueue;
    // Visit marks, so that a neighbourhood list with repeats counts each
    // element once.
    std::vector<uint32_t> aEdgeMark;
    std::vector<uint32_t> aTriangleMark;
    uint32_t iMark = 0;

    void DeleteEdge(uint32_t e)
    {
        if (aEdgeAlive[e]) {
            aEdgeAlive[e] = false;
            --iEdgeCount;
        }
    }

    // Queues the edge with its current vertices.
    void Score(uint32_t e)
    {
        GFXLODEdge const &edge = aEdges[e];
        Vector3 const &pa = aPositions[edge.iFirst];
        Vector3 const &pb = aPositions[edge.iSecond];
        float const score = (1.0f - pa.DistTo(pb) / fDiagonal) +
                            2.0f * aNormals[edge.iFirst].DotProduct(aNormals[edge.iSecond]);
        if (score > kSubsetLODLowestScore)
            oQueue.push(Candidate{score, e, aEdgeVersion[e]});
    }

    // The live edges that touch vertex v, each once; v's list is pruned to
    // them.
    std::vector<uint32_t> const &EdgesOf(uint32_t v)
    {
        std::vector<uint32_t> &list = aVertexEdges[v];
        ++iMark;
        uint32_t kept = 0;
        for (uint32_t const e : list)
            if (aEdgeAlive[e] && aEdgeMark[e] != iMark && (aEdges[e].iFirst == v || aEdges[e].iSecond == v)) {
                aEdgeMark[e] = iMark;
                list[kept++] = e;
            }
        list.resize(kept);
        return list;
    }

    // The live triangles with a corner at v, each once.
    std::vector<uint32_t> const &TrianglesOf(uint32_t v)
    {
        std::vector<uint32_t> &list = aVertexTriangles[v];
        ++iMark;
        uint32_t kept = 0;
        for (uint32_t const t : list)
            if (aTriangleAlive[t] && aTriangleMark[t] != iMark) {
                aTriangleMark[t] = iMark;
                list[kept++] = t;
            }
        list.resize(kept);
        return list;
    }
};

void GFXMeshSubset::SetLOD(uint32_t index, GFXIndexBuffer *ib, float screenSize)
{
    if (index >= aLODs.GetCount())
        return;
    GFXLODInfo &level = aLODs[index];
    level.fScreenSize = screenSize;
    if (ib == level.pIB)
        return;
    if (ib != nullptr)
        ib->AddRef();
    if (level.pIB != nullptr)
        level.pIB->Release();
    level.pIB = ib;
    if (ib != nullptr)
        iFlags |= kFlagLOD;
}

void GFXMeshSubset::RemoveLOD(uint32_t index)
{
    if (index < aLODs.GetCount()) {
        if (aLODs[index].pIB != nullptr)
            aLODs[index].pIB->Release();
        aLODs.RemoveAt(index, 1);
    }
    if (aLODs.IsEmpty()) {
        aLODs.RemoveAll(true);
        iFlags &= ~kFlagLOD;
    }
}

bool GFXMeshSubset::FindCollapsableEdgeList(GFXLODWork &work) const
{
    if (pVB == nullptr || pIB == nullptr)
        return false;
    work = GFXLODWork();
    uint32_t const vertexCount = pVB->GetVertexCount();
    if (!pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return false;
    uint32_t const cornerCount = pIB->GetIndexCount() - pIB->GetIndexCount() % 3;
    std::vector<uint32_t> corners(cornerCount);
    bool inRange = true;
    for (uint32_t i = 0; i < cornerCount; ++i) {
        corners[i] = pIB->GetIndex(i);
        inRange = inRange && corners[i] < vertexCount;
    }
    pIB->Unlock();
    if (!inRange)
        return false;

    // Each edge (h, t) of each triangle, in order, is collapsible when some
    // other triangle has both h and t among its corners.
    uint32_t const triangleCount = cornerCount / 3;
    std::vector<std::vector<uint32_t>> vertexTriangles(vertexCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            std::vector<uint32_t> &list = vertexTriangles[corners[3 * t + k]];
            if (list.empty() || list.back() != t)
                list.push_back(t);
        }
    work.aBoundary.assign(vertexCount, false);
    std::vector<GFXLODEdge> found;
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t const h = corners[3 * t + k];
            uint32_t const tail = corners[3 * t + (k + 1) % 3];
            bool shared = false;
            for (uint32_t const other : vertexTriangles[h]) {
                uint32_t const *c = &corners[3 * other];
                if (other != t && (c[0] == tail || c[1] == tail || c[2] == tail)) {
                    shared = true;
                    break;
                }
            }
            if (shared)
                found.push_back(GFXLODEdge{h, tail});
            else {
                work.aBoundary[h] = true;
                work.aBoundary[tail] = true;
            }
        }

    // An interior edge is found once from each of its triangles: the first
    // stays. Then edges leave boundary vertices alone.
    std::unordered_set<uint64_t> seen;
    for (GFXLODEdge edge : found) {
        if (!seen.insert(SubsetLODEdgeKey(edge.iFirst, edge.iSecond)).second)
            continue;
        if (work.aBoundary[edge.iFirst]) {
            if (work.aBoundary[edge.iSecond])
                continue;
            std::swap(edge.iFirst, edge.iSecond);
        }
        work.aEdges.push_back(edge);
    }
    work.iEdgeCount = uint32_t(work.aEdges.size());
    return work.iEdgeCount != 0;
}

// Replaces vertex c by vertex b in the working list and in the edges.
void GFXMeshSubset::CollapseEdgeMoveVertex(GFXLODWork &work, uint32_t c, uint32_t b)
{
    // The working list: c becomes b.
    for (uint32_t const t : work.TrianglesOf(c))
        for (uint32_t k = 0; k < 3; ++k)
            if (work.aWorking[3 * t + k] == c) {
                work.aWorking[3 * t + k] = b;
                work.aVertexTriangles[b].push_back(t);
            }

    // Edges at c move to b, away from b when b is on the boundary.
    bool const bOnBoundary = work.aBoundary[b];
    for (uint32_t const e : work.EdgesOf(c)) {
        GFXLODEdge &edge = work.aEdges[e];
        if (edge.iSecond == c)
            edge.iSecond = b;
        if (edge.iFirst == c) {
            if (!bOnBoundary)
                edge.iFirst = b;
            else if (work.aBoundary[edge.iSecond]) {
                work.DeleteEdge(e);
                continue;
            } else {
                edge.iFirst = edge.iSecond;
                edge.iSecond = b;
            }
        }
        ++work.aEdgeVersion[e];
        work.aVertexEdges[b].push_back(e);
        work.Score(e);
    }
}

bool GFXMeshSubset::CollapseEdge(GFXLODWork &work, GFXVertexBuffer *,
                                 std::vector<uint32_t> &removedFaces) const
{
    removedFaces.clear();
    while (!work.oQueue.empty()) {
        GFXLODWork::Candidate const top = work.oQueue.top();
        if (work.aEdgeAlive[top.iEdge] && work.aEdgeVersion[top.iEdge] == top.iVersion)
            break;
        work.oQueue.pop();
    }
    if (work.oQueue.empty())
        return false;
    GFXLODEdge const chosen = work.aEdges[work.oQueue.top().iEdge];
    uint32_t const c = chosen.iFirst;
    uint32_t const b = chosen.iSecond;

    // An edge from a vertex to itself (a degenerate triangle's) moves
    // nothing; its triangle collapses below.
    if (c != b)
        CollapseEdgeMoveVertex(work, c, b);
    for (uint32_t const e : work.EdgesOf(b))
        if (work.aEdges[e].iFirst == b && work.aEdges[e].iSecond == b)
            work.DeleteEdge(e);

    // Triangles with two corners at b have collapsed; the edge along their
    // remaining side goes with them.
    for (uint32_t const t : work.TrianglesOf(b)) {
        uint32_t const *corner = &work.aWorking[3 * t];
        uint32_t remaining;
        if (corner[0] == b && corner[1] == b)
            remaining = corner[2];
        else if (corner[0] == b && corner[2] == b)
            remaining = corner[1];
        else if (corner[1] == b && corner[2] == b)
            remaining = corner[0];
        else
            continue;
        removedFaces.push_back(t);
        for (uint32_t const e : work.aVertexEdges[b]) {
            GFXLODEdge const &edge = work.aEdges[e];
            if (SubsetLODEdgeKey(edge.iFirst, edge.iSecond) == SubsetLODEdgeKey(b, remaining))
                work.DeleteEdge(e);
        }
    }
    for (uint32_t const t : removedFaces)
        work.aTriangleAlive[t] = false;
    return !removedFaces.empty();
}

uint32_t GFXMeshSubset::GenerateLOD(float screenSize, float keepRatio)
{
    if (pVB == nullptr)
        return 0;
    if (pIB == nullptr) {
        BuildIB();
        OptimizeIB();
    }
    GFXLODWork work;
    if (!FindCollapsableEdgeList(work))
        return 0;

    if (!(keepRatio >= 0.0f && keepRatio <= 1.0f)) {
        float const used = keepRatio < 0.0f ? 0.0f : 1.0f;
        Log::WarningF(LogCategory::kRendering,
                      "Level-of-detail keep ratio %g is outside 0 to 1: %g used instead", double(keepRatio),
                      double(used));
        keepRatio = used;
    }
    if (!pIB->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone))
        return 0;
    uint32_t const mainCount = pIB->GetIndexCount();
    work.aWorking.resize(mainCount - mainCount % 3);
    for (uint32_t i = 0; i < work.aWorking.size(); ++i)
        work.aWorking[i] = pIB->GetIndex(i);
    pIB->Unlock();
    uint64_t const target = uint64_t((1.0 - double(keepRatio)) * double(mainCount) / 3.0);

    if (!pVB->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return 0;
    uint32_t const vertexCount = pVB->GetVertexCount();
    work.aPositions.resize(vertexCount);
    work.aNormals.assign(vertexCount, Vector3(0.0f));
    for (uint32_t v = 0; v < vertexCount; ++v) {
        work.aPositions[v] = pVB->GetPosition(v);
        if (pVB->HasNormalInfos())
            work.aNormals[v] = pVB->GetNormal(v);
    }
    // A box never computed (all zero) would make every distance infinite:
    // the positions' own extent stands in for it.
    Box box = oBoundingBox;
    if (!(box.GetDiagonalLength() > 0.0f)) {
        box.Set(Vector3(9999999.0f), Vector3(-9999999.0f));
        for (Vector3 const &p : work.aPositions)
            box.AddPoint(p);
    }
    work.fDiagonal = box.GetDiagonalLength() > 0.0f ? box.GetDiagonalLength() : 1.0f;

    uint32_t const triangleCount = uint32_t(work.aWorking.size() / 3);
    work.aTriangleAlive.assign(triangleCount, true);
    work.aTriangleMark.assign(triangleCount, 0);
    work.aVertexTriangles.assign(vertexCount, {});
    for (uint32_t t = 0; t < triangleCount; ++t)
        for (uint32_t k = 0; k < 3; ++k)
            work.aVertexTriangles[work.aWorking[3 * t + k]].push_back(t);
    uint32_t const edgeCount = uint32_t(work.aEdges.size());
    work.aEdgeAlive.assign(edgeCount, true);
    work.aEdgeVersion.assign(edgeCount, 0);
    work.aEdgeMark.assign(edgeCount, 0);
    work.aVertexEdges.assign(vertexCount, {});
    for (uint32_t e = 0; e < edgeCount; ++e) {
        work.aVertexEdges[work.aEdges[e].iFirst].push_back(e);
        work.aVertexEdges[work.aEdges[e].iSecond].push_back(e);
        work.Score(e);
    }

    uint64_t removed = 0;
    std::vector<uint32_t> removedFaces;
    do {
        bool const collapsed = CollapseEdge(work, pVB, removedFaces);
        removed += removedFaces.size();
        if (work.iEdgeCount == 0 || !collapsed)
            break;
    } while (removed < target);
    pVB->Unlock();

    std::vector<uint32_t> list;
    list.reserve(work.aWorking.size());
    for (uint32_t t = 0; t < triangleCount; ++t)
        if (work.aTriangleAlive[t])
            list.insert(list.end(), &work.aWorking[3 * t], &work.aWorking[3 * t] + 3);
    if (!list.empty()) {
        GFXIndexBuffer *ib = nullptr;
        if (GFXIndexBuffer::Create(4, GFXIndexBuffer::kUsageStatic, 0, uint32_t(list.size()), &ib)) {
            if (ib->Lock(GFXIndexBuffer::kLockWrite, 0, 0, GFXIndexBuffer::kLockOptionNone)) {
                for (uint32_t i = 0; i < list.size(); ++i)
                    ib->SetIndex(i, list[i]);
                ib->Unlock();
            }
            ib->Optimize(ePrimitiveType == kPrimitiveTriangleList);
            AddLOD(ib, screenSize);
            ib->Release();
        } else {
            if (ib != nullptr)
                ib->Release();
            Log::Error(LogCategory::kNone, "Not enough memory to allocate index buffer");
        }
        Log::MessageF(LogCategory::kNone, "%d faces removed ( %d%% left )", int(removed),
                      int(uint64_t(list.size()) * 100 / mainCount));
        iFlags |= kFlagLOD;
    }
    return work.iEdgeCount;
}

} // namespace Tovarin::EngineCore
