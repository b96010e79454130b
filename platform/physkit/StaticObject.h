#pragma once

// A static polygon mesh placed in the world. It holds (does not own) its
// mesh, which must outlive it.

#include "platform/physkit/CollisionObjectAABBMesh.h"

struct dxGeom;
struct dxTriMeshData;

namespace PK {

class World;

class StaticObject
{
public:
    explicit StaticObject(CollisionObjectAABBMesh const *mesh) : m_mesh(mesh) {}
    ~StaticObject();
    StaticObject(StaticObject const &) = delete;
    StaticObject &operator=(StaticObject const &) = delete;

    // Into and out of the current world; false without a world or without
    // a triangle, and (with a warning) for a vertex outside the kit's range
    // (Limits.h).
    bool AddToWorld();
    void RemoveFromWorld();
    bool IsInWorld() const { return m_geom != nullptr; }

    CollisionObjectAABBMesh const *GetMesh() const { return m_mesh; }
    dxGeom *GetGeom() const { return m_geom; }

private:
    CollisionObjectAABBMesh const *m_mesh;
    dxGeom *m_geom = nullptr;
    dxTriMeshData *m_data = nullptr;
    World *m_world = nullptr;
};

} // namespace PK
