/*
 * Builds small mesh subsets from plain vertex and index lists and reads them back into the same
 * form, so that geometry tests can compare values instead of buffers. MakeSubset fills and
 * attaches the buffers, ReadVertices and Corners turn them into vectors again, and FaceNormal and
 * VecNear serve the comparison. Buffers are locked while their contents are touched and unlocked
 * before a helper returns.
 */
#pragma once

#include "MeshTestSupport.h"
#include "graphics/resources/GFXMeshSubset.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovarin::EngineCore::SubsetGeometryTest {

// Lets a unique_ptr give the subset back through GFXMeshSubset::Delete, the counterpart of the New
// in MakeSubset, instead of a plain delete.
struct SubsetDeleter
{
    void operator()(GFXMeshSubset *s) const { GFXMeshSubset::Delete(s); }
};
using SubsetPtr = std::unique_ptr<GFXMeshSubset, SubsetDeleter>;

struct Vertex
{
    Vector3 p;
    Vector3 n;
    float u = 0.0f;
    float v = 0.0f;
};

// A subset of vertex-format-1 vertices and, when given, indices.
inline SubsetPtr MakeSubset(std::vector<Vertex> const &vertices, std::vector<uint32_t> const &indices = {})
{
    SubsetPtr s(GFXMeshSubset::New());
    GFXVertexBuffer *vb = nullptr;
    EXPECT_TRUE(GFXVertexBuffer::Create(GFXVertexBuffer::kFormatPNT, GFXVertexBuffer::kUsageStatic, 0,
                                        uint32_t(vertices.size()), &vb));
    // An empty list still gets a vertex buffer, of zero vertices, but no lock is attempted on it.
    if (!vertices.empty() && vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone)) {
        for (uint32_t i = 0; i < vertices.size(); ++i) {
            Vertex const &x = vertices[i];
            vb->SetPosition(i, x.p.x, x.p.y, x.p.z);
            vb->SetNormal(i, x.n.x, x.n.y, x.n.z);
            vb->SetTexCoord(i, 0, x.u, x.v);
        }
        vb->Unlock();
    }
    s->SetVB(vb);
    // The helper drops its own reference once the subset has been given the buffer; the index
    // buffer below is handled the same way.
    vb->Release();
    if (!indices.empty()) {
        // Two byte indices serve up to 65535 vertices, whose highest index is 65534; from 65536
        // vertices on the indices take four bytes.
        GFXIndexBuffer *ib = MeshTest::MakeIB(indices, vertices.size() < 0x10000 ? 2 : 4);
        s->SetIB(ib);
        ib->Release();
    }
    return s;
}

inline std::vector<Vertex> ReadVertices(GFXVertexBuffer *vb)
{
    std::vector<Vertex> out;
    if (vb == nullptr || vb->GetVertexCount() == 0 ||
        !vb->Lock(GFXVertexBuffer::kLockRead, 0, 0, GFXVertexBuffer::kLockOptionNone))
        return out;
    for (uint32_t i = 0; i < vb->GetVertexCount(); ++i) {
        Vertex x;
        x.p = vb->GetPosition(i);
        // A format without normals reads as zero normals, and missing texture coordinates keep the
        // zeros of Vertex.
        x.n = vb->HasNormalInfos() ? vb->GetNormal(i) : Vector3(0.0f);
        if (vb->HasTexCoordInfos(0)) {
            Vector2 const uv = vb->GetTexCoord(i, 0);
            x.u = uv.x;
            x.v = uv.y;
        }
        out.push_back(x);
    }
    vb->Unlock();
    return out;
}

// The subset's triangles as vertex numbers: through the given index buffer
// (the main one by default), else the vertices in order.
inline std::vector<uint32_t> Corners(GFXMeshSubset const &s, GFXIndexBuffer *ib = nullptr)
{
    if (ib == nullptr)
        ib = s.GetIB();
    if (ib != nullptr)
        return MeshTest::ReadIndices(ib);
    std::vector<uint32_t> out(s.GetVB() != nullptr ? s.GetVB()->GetVertexCount() : 0);
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = i;
    return out;
}

inline Vector3 FaceNormal(Vector3 const &a, Vector3 const &b, Vector3 const &c)
{
    // Using c - b instead of c - a gives the same cross product, because the two differ by b - a,
    // which is parallel to the first factor. For (0,0,0), (1,0,0), (0,1,0) the usual product
    // points to +z.
    return (b - a).CrossProduct(c - b).Normalized();
}

inline ::testing::AssertionResult VecNear(Vector3 const &a, Vector3 const &b, float eps)
{
    if (a.IsEqualTo(b, eps))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within "
                                         << eps << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// The fully qualified name lets the macro expand in a test of any namespace.
#define EXPECT_VEC_NEAR(a, b, eps)                                                                           \
    EXPECT_TRUE(::Tovarin::EngineCore::SubsetGeometryTest::VecNear((a), (b), (eps)))

} // namespace Tovarin::EngineCore::SubsetGeometryTest
