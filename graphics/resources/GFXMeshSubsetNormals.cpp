/*
 * Computes normals, tangents and cube-projected texture coordinates for a mesh subset, working
 * through locked vertex and index buffers. Flat normals and cubic coordinates need one value per
 * triangle corner, so an indexed subset is expanded for them and indexed again afterwards. The
 * averaging methods sort points by distance to the bounding box's minimum corner and search that
 * order for coincident ones, while SmoothNormals compares every pair. Tangents go into a separate
 * buffer that is attached to the subset once it is filled.
 */
#include "foundation/Math.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXMeshSubsetIndexDist.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <vector>

namespace Tovarin::EngineCore {

namespace {

// Positions closer than this on every axis share a normal in
// `SmoothNormals`.
constexpr float kSubsetNormalsSmoothPosition = 0.00001f;

// The normal of a triangle listed counter-clockwise points at its viewer.
Vector3 SubsetNormalsFaceNormal(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2)
{
    // Both edges are made unit length and so is the result, so a triangle's size carries no weight
    // when face normals are added up. For (0,0,0), (1,0,0), (0,1,0) the edges run along (1,0,0)
    // and (-1,1,0), and the normal is (0,0,1).
    return (p1 - p0).Normalized().CrossProduct((p2 - p1).Normalized()).Normalized();
}

// Whether a vertex buffer can be read and written as triangles with
// normals.
bool SubsetNormalsUsable(GFXVertexBuffer const *vb)
{
    return vb->HasPositionInfos() && vb->HasNormalInfos() && !vb->UseFixedPointValues();
}

// What a triangle-list operation does before it starts: true with the
// answer to give at once (false for another primitive type or a buffer
// without normals, true for no vertices), false to go on.
bool SubsetNormalsAnswerAtOnce(GFXMeshSubset const &subset, bool &answer)
{
    GFXVertexBuffer const *vb = subset.GetVB();
    answer = subset.GetPrimitiveType() == GFXMeshSubset::kPrimitiveTriangleList &&
             (vb == nullptr || vb->GetVertexCount() == 0 || SubsetNormalsUsable(vb));
    return !answer || vb == nullptr || vb->GetVertexCount() == 0;
}

// Locks the buffer whole, or answers false.
bool SubsetNormalsLock(GFXVertexBuffer *vb, GFXVertexBuffer::LockMode mode)
{
    return vb->Lock(mode, 0, 0, GFXVertexBuffer::kLockOptionNone);
}

bool SubsetNormalsLock(GFXIndexBuffer *ib)
{
    return ib->Lock(GFXIndexBuffer::kLockRead, 0, 0, GFXIndexBuffer::kLockOptionNone);
}

// Runs `write` over the subset expanded to one vertex per corner, then welds
// the result again when the subset was indexed. False when the vertex buffer
// can't be locked.
template <class Write> bool SubsetNormalsRewriteUnindexed(GFXMeshSubset &subset, Write const &write)
{
    bool const reindex = subset.GetIB() != nullptr;
    if (reindex)
        subset.RemoveIB();
    // Fetched only after RemoveIB, so that the pointer and the vertex count belong to the expanded
    // vertices.
    GFXVertexBuffer *vb = subset.GetVB();
    bool const locked = SubsetNormalsLock(vb, GFXBufferStorage::kLockReadWrite);
    if (locked) {
        // Seven vertices give t = 0 and t = 3; the seventh belongs to no whole triangle and is
        // left alone.
        for (uint32_t t = 0; t + 2 < vb->GetVertexCount(); t += 3)
            write(vb, t);
        vb->Unlock();
    }
    // Runs after a failed lock too, so that an indexed subset isn't left expanded.
    if (reindex) {
        subset.BuildIB();
        subset.OptimizeIB();
    }
    return locked;
}

} // namespace

bool GFXMeshSubset::ComputeNormals()
{
    bool answer = false;
    if (SubsetNormalsAnswerAtOnce(*this, answer))
        return answer;
    // Corners must be separate here: a vertex shared by two triangles could hold only one of their
    // face normals, the one written last.
    SubsetNormalsRewriteUnindexed(*this, [](GFXVertexBuffer *vb, uint32_t t) {
        Vector3 const n =
            SubsetNormalsFaceNormal(vb->GetPosition(t), vb->GetPosition(t + 1), vb->GetPosition(t + 2));
        for (uint32_t k = 0; k < 3; ++k)
            vb->SetNormal(t + k, n.x, n.y, n.z);
    });
    return true;
}

// Gives vertices at the same position the normalized sum of their stored normals. Triangles play
// no part, so the primitive type isn't tested and no index is read.
bool GFXMeshSubset::AverageNormals()
{
    if (pVB == nullptr || pVB->GetVertexCount() == 0)
        return true;
    if (!SubsetNormalsUsable(pVB))
        return false;
    ComputeBoundingBox();
    if (!SubsetNormalsLock(pVB, GFXVertexBuffer::kLockReadWrite))
        return false;
    uint32_t const count = pVB->GetVertexCount();
    Vector3 const corner = oBoundingBox.GetMin();
    std::vector<Vector3> positions(count);
    std::vector<Vector3> normals(count);
    std::vector<GFXMeshSubsetIndexDist> sorted(count);
    // Normals are copied before any is written, so that a sum doesn't pick up the new normals of
    // vertices handled earlier.
    for (uint32_t v = 0; v < count; ++v) {
        positions[v] = pVB->GetPosition(v);
        normals[v] = pVB->GetNormal(v);
        sorted[v] = GFXMeshSubsetIndexDist{v, corner.DistTo(positions[v])};
    }
    std::vector<float> dist(count);
    for (GFXMeshSubsetIndexDist const &e : sorted)
        dist[e.iIndex] = e.fDist;
    GFXMeshSubsetSortIndexDist(sorted);
    std::vector<uint32_t> found;
    for (uint32_t v = 0; v < count; ++v) {
        // Coincident points have equal distances, but the reverse doesn't hold: from corner
        // (0,0,0), both (1,0,0) and (0,1,0) are at distance 1. The search only narrows the
        // candidates, and the position test decides.
        GFXMeshSubsetFindCoincident(sorted, dist[v], kGFXMeshSubsetCoincidentDistance, found);
        Vector3 sum(0.0f);
        for (uint32_t const j : found)
            if (positions[j].IsEqualTo(positions[v], kGFXMeshSubsetCoincidentPosition))
                sum += normals[j];
        Vector3 const n = sum.Normalized();
        pVB->SetNormal(v, n.x, n.y, n.z);
    }
    pVB->Unlock();
    return true;
}

// Appends one normal per vertex to the array and leaves the vertex buffer unchanged. Face normals
// are summed by position rather than by vertex index, so vertices duplicated along a seam still
// come out alike.
bool GFXMeshSubset::ComputeAverageNormals(Array<Vector3> &normals)
{
    bool answer = false;
    if (SubsetNormalsAnswerAtOnce(*this, answer))
        return answer;
    uint32_t const vertexCount = pVB->GetVertexCount();

    // Per corner: its vertex, its position and its triangle's face normal.
    std::vector<uint32_t> cornerVertex;
    if (pIB != nullptr) {
        if (!SubsetNormalsLock(pIB))
            return false;
        cornerVertex.resize(pIB->GetIndexCount());
        for (uint32_t k = 0; k < cornerVertex.size(); ++k)
            cornerVertex[k] = pIB->GetIndex(k);
        pIB->Unlock();
    } else {
        cornerVertex.resize(vertexCount);
        for (uint32_t k = 0; k < vertexCount; ++k)
            cornerVertex[k] = k;
    }
    // Corners past the last whole triangle or naming no vertex take no part.
    cornerVertex.resize(cornerVertex.size() - cornerVertex.size() % 3);
    if (!SubsetNormalsLock(pVB, GFXVertexBuffer::kLockRead))
        return false;
    std::vector<Vector3> positions(cornerVertex.size());
    std::vector<Vector3> faceNormals(cornerVertex.size());
    std::vector<bool> valid(cornerVertex.size(), false);
    for (uint32_t t = 0; t < cornerVertex.size(); t += 3) {
        // One bad index drops the whole triangle: its three corners stay invalid and are kept out
        // of the sort and the sums.
        if (cornerVertex[t] >= vertexCount || cornerVertex[t + 1] >= vertexCount ||
            cornerVertex[t + 2] >= vertexCount)
            continue;
        for (uint32_t k = 0; k < 3; ++k)
            positions[t + k] = pVB->GetPosition(cornerVertex[t + k]);
        Vector3 const n = SubsetNormalsFaceNormal(positions[t], positions[t + 1], positions[t + 2]);
        for (uint32_t k = 0; k < 3; ++k) {
            faceNormals[t + k] = n;
            valid[t + k] = true;
        }
    }
    pVB->Unlock();

    ComputeBoundingBox();
    Vector3 const corner = oBoundingBox.GetMin();
    std::vector<GFXMeshSubsetIndexDist> sorted;
    std::vector<float> dist(cornerVertex.size(), 0.0f);
    for (uint32_t k = 0; k < cornerVertex.size(); ++k)
        if (valid[k]) {
            dist[k] = corner.DistTo(positions[k]);
            sorted.push_back(GFXMeshSubsetIndexDist{k, dist[k]});
        }
    GFXMeshSubsetSortIndexDist(sorted);

    uint32_t const first = normals.AddEmpty(vertexCount, true);
    // A vertex that no valid triangle uses keeps this zero normal.
    for (uint32_t v = 0; v < vertexCount; ++v)
        normals[first + v].SetNull();
    std::vector<uint32_t> found;
    for (uint32_t k = 0; k < cornerVertex.size(); ++k) {
        if (!valid[k])
            continue;
        GFXMeshSubsetFindCoincident(sorted, dist[k], kGFXMeshSubsetCoincidentDistance, found);
        // Each triangle counts once per corner at this position. At a cube corner where the +x
        // face has two triangles and +y and +z have one each, the sum is (2,1,1) and the normal
        // about (0.82,0.41,0.41).
        Vector3 sum(0.0f);
        for (uint32_t const j : found)
            if (positions[j].IsEqualTo(positions[k], kGFXMeshSubsetCoincidentPosition))
                sum += faceNormals[j];
        // Corners that share a vertex have the same position and so the same sum; writing the slot
        // again changes nothing.
        normals[first + cornerVertex[k]] = sum.Normalized();
    }
    return true;
}

bool GFXMeshSubset::ComputeAverageNormals()
{
    Array<Vector3> normals;
    if (!ComputeAverageNormals(normals))
        return false;
    if (normals.IsEmpty())
        return true;
    if (!SubsetNormalsLock(pVB, GFXVertexBuffer::kLockWrite))
        return false;
    for (uint32_t v = 0; v < pVB->GetVertexCount() && v < normals.GetCount(); ++v)
        pVB->SetNormal(v, normals[v].x, normals[v].y, normals[v].z);
    pVB->Unlock();
    return true;
}

bool GFXMeshSubset::SmoothNormals(float maxAngle)
{
    if (pVB == nullptr || pVB->GetVertexCount() == 0 || maxAngle <= 0.0f)
        return true;
    if (!SubsetNormalsUsable(pVB))
        return false;
    // For unit normals the dot product is the cosine of the angle between them, which falls as the
    // angle grows, so "within maxAngle" becomes "at least minDot".
    float const minDot = Math::Cos(maxAngle);
    if (!SubsetNormalsLock(pVB, GFXVertexBuffer::kLockReadWrite))
        return false;
    uint32_t const count = pVB->GetVertexCount();
    std::vector<Vector3> positions(count);
    std::vector<Vector3> normals(count);
    for (uint32_t v = 0; v < count; ++v) {
        positions[v] = pVB->GetPosition(v);
        normals[v] = pVB->GetNormal(v);
    }
    // The cost grows with the square of the count: 1,000 vertices take 1,000,000 position tests.
    // Joining isn't transitive: if B is within the angle of both A and C, but A and C are too far
    // apart, B averages all three while A leaves out C.
    for (uint32_t j = 0; j < count; ++j) {
        Vector3 sum(0.0f);
        for (uint32_t k = 0; k < count; ++k)
            if (positions[j].IsEqualTo(positions[k], kSubsetNormalsSmoothPosition) &&
                normals[j].DotProduct(normals[k]) >= minDot)
                sum += normals[k];
        Vector3 const n = sum.Normalized();
        pVB->SetNormal(j, n.x, n.y, n.z);
    }
    pVB->Unlock();
    return true;
}

bool GFXMeshSubset::BuildTangentSpace()
{
    if (ePrimitiveType != kPrimitiveTriangleList)
        return false;
    if (pVB == nullptr || pVB->GetVertexCount() == 0)
        return true;
    RemoveTangentSpace();
    if (!pVB->HasPositionInfos() || pVB->UseFixedPointValues())
        return false;
    uint32_t const vertexCount = pVB->GetVertexCount();
    GFXVertexBuffer *tangents = nullptr;
    if (!GFXVertexBuffer::Create(GFXVertexBuffer::kFormatTangent, GFXVertexBuffer::kUsageStatic, 0,
                                 vertexCount, &tangents))
        return false;
    if (!SubsetNormalsLock(tangents, GFXVertexBuffer::kLockWrite)) {
        tangents->Release();
        return false;
    }
    bool ok = pIB == nullptr || SubsetNormalsLock(pIB);
    // Once ok is false neither source buffer is locked, so the end of the method has just the
    // tangent buffer to unlock and release.
    if (ok && !SubsetNormalsLock(pVB, GFXVertexBuffer::kLockRead)) {
        if (pIB != nullptr)
            pIB->Unlock();
        ok = false;
    }
    if (ok) {
        bool const hasUV = pVB->HasTexCoordInfos(0);
        bool const hasNormals = pVB->HasNormalInfos();
        std::vector<Vector3> s(vertexCount, Vector3(0.0f));
        std::vector<Vector3> t(vertexCount, Vector3(0.0f));
        uint32_t const corners = pIB != nullptr ? pIB->GetIndexCount() : vertexCount;
        for (uint32_t c = 0; c + 2 < corners; c += 3) {
            uint32_t v[3];
            for (uint32_t k = 0; k < 3; ++k)
                v[k] = pIB != nullptr ? pIB->GetIndex(c + k) : c + k;
            if (v[0] >= vertexCount || v[1] >= vertexCount || v[2] >= vertexCount)
                continue;
            Vector3 const p0 = pVB->GetPosition(v[0]);
            Vector3 const q1 = pVB->GetPosition(v[1]) - p0;
            Vector3 const q2 = pVB->GetPosition(v[2]) - p0;
            // Without texture coordinates the differences below are all zero, so the triangle adds
            // nothing to either sum.
            Vector2 uv[3] = {Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f)};
            if (hasUV)
                for (uint32_t k = 0; k < 3; ++k)
                    uv[k] = pVB->GetTexCoord(v[k], 0);
            float const s1 = uv[1].x - uv[0].x;
            float const t1 = uv[1].y - uv[0].y;
            float const s2 = uv[2].x - uv[0].x;
            float const t2 = uv[2].y - uv[0].y;
            // Solves q1 = s1 * S + t1 * T and q2 = s2 * S + t2 * T for the directions in which u
            // and v grow. With q1 = (1,0,0), q2 = (0,1,0) and coordinates (0,0), (2,0), (0,1), r
            // is 0.5, sdir (0.5,0,0) and tdir (0,1,0).
            float const r = Math::InvIfNotNull(s1 * t2 - s2 * t1);
            Vector3 const sdir = (q1 * t2 - q2 * t1) * r;
            Vector3 const tdir = (q2 * s1 - q1 * s2) * r;
            for (uint32_t k = 0; k < 3; ++k) {
                s[v[k]] += sdir;
                t[v[k]] += tdir;
            }
        }
        for (uint32_t v = 0; v < vertexCount; ++v) {
            Vector3 const n = hasNormals ? pVB->GetNormal(v) : Vector3(0.0f);
            // Takes out the part of the sum that lies along the normal: n = (0,0,1) and s =
            // (1,0,1) give (1,0,0). Without normals n is zero and s is just normalized.
            Vector3 const tangent = (s[v] - n * n.DotProduct(s[v])).Normalized();
            // The sign records whether the v direction agrees with n x s, so mirrored coordinates
            // give -1. A zero product, as without normals, gives 1.
            float const w = n.CrossProduct(s[v]).DotProduct(t[v]) < 0.0f ? -1.0f : 1.0f;
            tangents->SetTangent(v, tangent.x, tangent.y, tangent.z, w);
        }
        pVB->Unlock();
        if (pIB != nullptr)
            pIB->Unlock();
    }
    tangents->Unlock();
    if (ok) {
        SetTangentSpaceVB(tangents);
        if (HasRuntimeUnindexedData())
            BuildRuntimeUnindexedData();
    }
    // Drops the reference from Create on both outcomes; after success the subset relies on the one
    // taken in SetTangentSpaceVB.
    tangents->Release();
    return ok;
}

Vector3 GFXMeshSubset::CalculateTangentSpaceVector(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2,
                                                   float u0, float v0, float u1, float v1, float u2,
                                                   float v2) const
{
    Vector3 const e1 = p0 - p1;
    Vector3 const e2 = p2 - p0;
    Vector3 const n = e2.CrossProduct(e1).Normalized();
    Vector3 const t = (e1 * (v2 - v0) - e2 * (v0 - v1)).Normalized();
    Vector3 const b = (e1 * (u2 - u0) - e2 * (u0 - u1)).Normalized();
    // Before this test t may point along u or against it. For (0,0,0), (1,0,0), (0,1,0) with
    // coordinates (0,0), (1,0), (0,1), t is (-1,0,0), b (0,1,0) and n (0,0,1); t x b is (0,0,-1),
    // so the result is (1,0,0), the way u grows.
    return t.CrossProduct(b).DotProduct(n) < 0.0f ? -t : t;
}

bool GFXMeshSubset::ComputeTexCoordsCubic(float scale)
{
    if (pVB == nullptr || ePrimitiveType != kPrimitiveTriangleList || pVB->GetVertexCount() == 0)
        return false;
    if (!SubsetNormalsUsable(pVB) || !pVB->HasTexCoordInfos(0))
        return false;
    // Corners are separated because neighbouring triangles may be projected along different axes
    // and then need different coordinates at the same vertex.
    return SubsetNormalsRewriteUnindexed(*this, [scale](GFXVertexBuffer *vb, uint32_t t) {
        Vector3 const n = vb->GetNormal(t) + vb->GetNormal(t + 1) + vb->GetNormal(t + 2);
        float const ax = Math::Abs(n.x);
        float const ay = Math::Abs(n.y);
        float const az = Math::Abs(n.z);
        for (uint32_t k = 0; k < 3; ++k) {
            Vector3 const p = vb->GetPosition(t + k);
            // Drops the axis with the largest normal component. A normal sum of (0.2,-2.9,0.5)
            // picks y, so a corner at (2,5,3) with scale 0.5 gets (1,1.5). On ties y wins over x,
            // and z over both.
            if (ax > ay && ax > az)
                vb->SetTexCoord(t + k, 0, p.y * scale, p.z * scale);
            else if (ay >= ax && ay > az)
                vb->SetTexCoord(t + k, 0, p.x * scale, p.z * scale);
            else
                vb->SetTexCoord(t + k, 0, p.x * scale, p.y * scale);
        }
    });
}

} // namespace Tovarin::EngineCore
