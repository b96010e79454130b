#pragma once

// The steps every shape of the mesh generator shares: a new vertex buffer of
// the shape's format and count written vertex after vertex, attached to the
// subset with its primitive type, then the normal and welding passes.

#include "foundation/GFXColor.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "graphics/resources/GFXMesh.h"
#include "graphics/resources/GFXMeshSubset.h"
#include "graphics/resources/GFXVertexBuffer.h"

#include <cstdint>

namespace Tovarin::EngineCore::MeshGen {

// Writes vertices one after another into a locked buffer; writes past the
// buffer's count are dropped, and an unlocked (empty) buffer takes none.
class Writer
{
public:
    Writer(GFXVertexBuffer *vb, bool locked) : pVB(vb), bLocked(locked) {}

    // Position and texture coordinates set 0, when the format has them.
    void Add(Vector3 const &p, float u, float v)
    {
        if (!Room())
            return;
        pVB->SetPosition(iNext, p.x, p.y, p.z);
        if (pVB->HasTexCoordInfos(0))
            pVB->SetTexCoord(iNext, 0, u, v);
        ++iNext;
    }
    void Add(Vector3 const &p, Vector3 const &n, float u, float v)
    {
        if (Room() && pVB->HasNormalInfos())
            pVB->SetNormal(iNext, n.x, n.y, n.z);
        Add(p, u, v);
    }
    void Add(Vector3 const &p, GFXColor color)
    {
        if (!Room())
            return;
        pVB->SetPosition(iNext, p.x, p.y, p.z);
        pVB->SetColorRGBA(iNext, color);
        ++iNext;
    }
    uint32_t GetWritten() const { return iNext; }

private:
    bool Room() const { return bLocked && iNext < pVB->GetVertexCount(); }

    GFXVertexBuffer *pVB;
    bool bLocked;
    uint32_t iNext = 0;
};

// What runs after the vertices are written, in this order.
enum Pass : uint32_t
{
    kPassNone = 0,
    kPassFlatNormals = 1,
    kPassAverageNormals = 2,
    // Normals within 45 degrees of each other are averaged.
    kPassSmoothNormals = 4,
    kPassWeld = 8
};

// Logs why a shape was not made; false.
inline bool Refuse(char const *shape, char const *reason)
{
    Log::WarningF(LogCategory::kRendering, "Mesh generator: %s not made: %s", shape, reason);
    return false;
}

// A new subset appended to the mesh; null (with a warning for a missing
// mesh) when there is none.
inline GFXMeshSubset *NewSubset(char const *shape, GFXMesh *mesh)
{
    if (mesh == nullptr) {
        Refuse(shape, "no mesh given");
        return nullptr;
    }
    return mesh->CreateSubset();
}

inline void RunPasses(GFXMeshSubset *subset, uint32_t passes)
{
    if ((passes & kPassFlatNormals) != 0)
        subset->ComputeNormals();
    if ((passes & kPassAverageNormals) != 0)
        subset->AverageNormals();
    if ((passes & kPassSmoothNormals) != 0)
        subset->SmoothNormals(Math::kPi / 4.0f);
    if ((passes & kPassWeld) != 0) {
        subset->BuildIB();
        subset->OptimizeIB();
    }
}

// Makes the subset's vertex buffer (format, count, primitive type) with the
// vertices `write` gives a Writer, then runs the passes. Whatever the
// subset held before that followed its old vertices goes.
// (Buffer enumerators are named through the storage class in templates: the
// compiler fails on those brought in by `using enum`.)
template <class Write>
bool Fill(char const *shape, GFXMeshSubset *subset, GFXVertexBuffer::VertexFormat format, uint32_t count,
          GFXMeshSubset::PrimitiveType type, uint32_t passes, Write const &write)
{
    if (subset == nullptr)
        return Refuse(shape, "no subset given");
    GFXVertexBuffer *vb = nullptr;
    if (!GFXVertexBuffer::Create(format, GFXBufferStorage::kUsageStatic, 0, count, &vb)) {
        if (vb != nullptr)
            vb->Release();
        return false;
    }
    bool const locked =
        count != 0 && vb->Lock(GFXBufferStorage::kLockWrite, 0, 0, GFXBufferStorage::kLockOptionNone);
    Writer writer(vb, locked);
    write(writer);
    if (locked)
        vb->Unlock();
    subset->SetIB(nullptr);
    subset->RemoveAllLOD();
    subset->RemoveTangentSpace();
    subset->RemoveRuntimeUnindexedData();
    subset->RemoveCullingTree();
    subset->SetVB(vb);
    subset->SetPrimitiveType(type);
    vb->Release();
    RunPasses(subset, passes);
    return true;
}

// The camera model's tables (GFXMeshGeneratorCamera.cpp). Each triangle
// names, per corner, a position, then per corner a normal, then per corner a
// texture coordinate entry.
struct CameraModel
{
    uint8_t const (*pTriangles)[9];
    uint32_t iTriangleCount;
    float const (*pPositions)[3];
    float const (*pNormals)[3];
    float const (*pTexCoords)[2];
};
CameraModel const &GetCameraModel();

} // namespace Tovarin::EngineCore::MeshGen
