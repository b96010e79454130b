#include "platform/physkit/StaticObject.h"

#include "platform/physkit/Limits.h"
#include "platform/physkit/Warning.h"
#include "platform/physkit/World.h"

#include "platform/physkit/ODEBridge.h"

namespace PK {

static_assert(sizeof(dTriIndex) == sizeof(uint32_t), "the mesh keeps 32-bit triangle indexes");

StaticObject::~StaticObject() { RemoveFromWorld(); }

bool StaticObject::AddToWorld()
{
    World *world = World::GetCurrent();
    // ODE cannot build a mesh without triangles; such a mesh has nothing to hit.
    if (world == nullptr || m_geom != nullptr || m_mesh == nullptr || m_mesh->GetTriangleCount() == 0)
        return false;
    std::vector<Vector3> const &vertices = m_mesh->GetVertices();
    std::vector<uint32_t> const &triangles = m_mesh->GetTriangles();
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!InRange(vertices[i])) {
            Warn("Physics kit: static mesh: vertex %zu (%g, %g, %g) refused: every value must be finite and "
                 "at "
                 "most %g; the mesh stays out of the world",
                 i, vertices[i].x, vertices[i].y, vertices[i].z, kMaxCoordinate);
            return false;
        }
    m_data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(m_data, vertices.data(), sizeof(Vector3), static_cast<int>(vertices.size()),
                                triangles.data(), static_cast<int>(triangles.size()), 3 * sizeof(uint32_t));
    m_geom = dCreateTriMesh(world->GetSpaceID(), m_data, nullptr, nullptr, nullptr);
    dGeomSetData(m_geom, this);
    m_world = world;
    world->AddStatic(this);
    return true;
}

void StaticObject::RemoveFromWorld()
{
    if (m_geom == nullptr)
        return;
    m_world->RemoveStatic(this);
    dGeomDestroy(m_geom);
    dGeomTriMeshDataDestroy(m_data);
    m_geom = nullptr;
    m_data = nullptr;
    m_world = nullptr;
}

} // namespace PK
