/*
 * Stores polygons as fans of indexed triangles, with one masked attribute per triangle so that the
 * index list stays three times as long as the attribute list. Vertices must be added before the
 * polygons that use them, because AddPolygon checks each index against the vertices present at
 * that moment.
 */
#include "platform/physkit/CollisionObjectAABBMesh.h"

namespace PK {

namespace {
// A polygon whose summed edge cross products are no longer than this
// fraction of its longest diagonal has no usable normal.
constexpr float kDegenerateRatio = 0.0001f;
} // namespace

void CollisionObjectAABBMesh::Reserve(uint32_t vertexCount, uint32_t polygonCount, uint32_t sideCount)
{
    m_vertices.reserve(vertexCount);
    (void)polygonCount;
    // A polygon of n sides becomes n - 2 triangles.
    m_triangles.reserve(sideCount * 3u);
    m_attributes.reserve(sideCount);
}

bool CollisionObjectAABBMesh::IsDegenerate(uint16_t const *indexes, int sideCount) const
{
    // The cross products taken from the first corner sum to twice the polygon's area along its
    // normal. A unit square gives length 2 against a threshold of about 0.00014. Indexes are not
    // checked here, so the caller must have done it.
    Vector3 normal;
    float longest = 0.0f;
    Vector3 const &first = m_vertices[indexes[0]];
    for (int i = 0; i < sideCount; ++i) {
        Vector3 const &a = m_vertices[indexes[i]];
        Vector3 const &b = m_vertices[indexes[(i + 1) % sideCount]];
        normal = normal + Cross(a - first, b - first);
        for (int j = i + 1; j < sideCount; ++j) {
            float const d = Length(m_vertices[indexes[j]] - a);
            longest = d > longest ? d : longest;
        }
    }
    return Length(normal) <= kDegenerateRatio * longest;
}

bool CollisionObjectAABBMesh::AddPolygon(uint16_t const *indexes, int sideCount, uint32_t attribute)
{
    if (sideCount < 3 || sideCount > kMaxSides)
        return false;
    for (int i = 0; i < sideCount; ++i)
        if (indexes[i] >= m_vertices.size())
            return false;
    if (IsDegenerate(indexes, sideCount))
        return true;
    // The fan turns around the first corner: a quad 0, 1, 2, 3 becomes (0, 1, 2) and (0, 2, 3).
    for (int i = 1; i + 1 < sideCount; ++i) {
        m_triangles.push_back(indexes[0]);
        m_triangles.push_back(indexes[i]);
        m_triangles.push_back(indexes[i + 1]);
        m_attributes.push_back(attribute & kAttributeMask);
    }
    return true;
}

uint32_t CollisionObjectAABBMesh::GetTriangleAttribute(size_t triangle) const
{
    return triangle < m_attributes.size() ? m_attributes[triangle] : 0u;
}

} // namespace PK
