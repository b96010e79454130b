#pragma once

// A static polygon mesh. Each polygon has 3 to 31 vertex indexes and a
// 28-bit attribute; it is kept as a fan of triangles that remember the
// polygon's attribute. Polygons without area are dropped.

#include "platform/physkit/CollisionObject.h"

#include <cstdint>
#include <vector>

namespace PK {

class CollisionObjectAABBMesh : public CollisionObject
{
public:
    static constexpr int kMaxSides = 31;
    static constexpr uint32_t kAttributeMask = 0x0fffffffu;

    CollisionObjectAABBMesh() : CollisionObject(Kind::kAABBMesh) {}

    void Reserve(uint32_t vertexCount, uint32_t polygonCount, uint32_t sideCount);
    void AddVertex(Vector3 v) { m_vertices.push_back(v); }
    // False (and nothing added) for a side count outside 3..31 or an index
    // past the vertices added so far. A polygon without area is dropped and
    // still counts as accepted.
    bool AddPolygon(uint16_t const *indexes, int sideCount, uint32_t attribute);

    std::vector<Vector3> const &GetVertices() const { return m_vertices; }
    // Three vertex indexes per triangle.
    std::vector<uint32_t> const &GetTriangles() const { return m_triangles; }
    uint32_t GetTriangleAttribute(size_t triangle) const;
    size_t GetTriangleCount() const { return m_attributes.size(); }

private:
    bool IsDegenerate(uint16_t const *indexes, int sideCount) const;

    std::vector<Vector3> m_vertices;
    std::vector<uint32_t> m_triangles;
    std::vector<uint32_t> m_attributes;
};

} // namespace PK
