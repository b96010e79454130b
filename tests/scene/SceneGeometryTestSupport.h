/*
 * Lets tests give scene code made-up meshes and terrain in place of real ones. A FakeGeometry
 * installs itself as the SceneGeometryAccess on construction; a test then registers meshes through
 * Mesh and fills in chunks and a height function. Queries find a mesh by the object's scene and ID
 * and give null, zero or false where there is none. Calls that write are recorded, so a test can
 * look at the light map data and the update counts afterwards.
 */
#pragma once

#include "foundation/Box.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXIndexBuffer.h"
#include "graphics/resources/GFXMaterial.h"
#include "graphics/resources/GFXTexture.h"
#include "graphics/resources/GFXVertexBuffer.h"
#include "object/Object.h"
#include "scene/SceneGeometryAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace Tovarin::EngineCore::SceneGeometryTest {

// One subset of a fake mesh instance: buffers the test made, one reference
// each held here.
struct FakeSubset
{
    // A slot left null stands for a buffer the subset lacks. Copying a subset copies bare pointers
    // without adding references, so two stored copies need a reference for each.
    GFXVertexBuffer *pVB = nullptr;
    GFXIndexBuffer *pIB = nullptr;
    GFXMaterial *pMaterial = nullptr;
    GFXVertexBuffer *pColorVB = nullptr;
    GFXVertexBuffer *pLightMapVB = nullptr;
};

struct FakeMesh
{
    std::vector<FakeSubset> aSubsets;
    bool bStaticOccluder = false;
    // An object with a mesh answers 1 unless told otherwise, while an object without one answers
    // 0.
    uint16_t iLightMask = 0x1;
    // Kept only for comparison: no reference is taken or released, so the texture's owner must
    // keep it alive while it is used.
    GFXTexture *pLightMapTexture = nullptr;
    // Counts every call that finds the mesh, including one that passes null or the same texture
    // again.
    int iLightMapTextureSets = 0;
};

// Stands for meshed shape objects (by scene and ID) and a terrain of boxes
// with a height function, and is in force while it lives. With
// bSceneTerrain the scene's own terrain answers instead of the boxes.
class FakeGeometry : public SceneGeometryAccess
{
public:
    // The current access is fetched before Install replaces it. The other way round, pSceneAccess
    // would point to this object and forwarding would call itself without end.
    FakeGeometry() : pSceneAccess(&Get()) { Install(this); }
    ~FakeGeometry() override
    {
        // Uninstalled first, so that no query can reach the fake while its buffers are being
        // released.
        Install(nullptr);
        for (auto &[key, mesh] : mMeshes)
            for (FakeSubset &s : mesh.aSubsets)
                for (RefCounter *held : std::initializer_list<RefCounter *>{s.pVB, s.pIB, s.pMaterial,
                                                                            s.pColorVB, s.pLightMapVB})
                    if (held != nullptr)
                        held->Release();
    }

    // Creates an empty mesh on first use, which already makes HasMesh true. The key is read now,
    // so the object needs its scene and final ID beforehand. The reference stays valid as further
    // meshes are added, as std::map does not move its entries.
    FakeMesh &Mesh(Object const *object) { return mMeshes[Key(object)]; }
    // The mesh an object of that scene and ID will have.
    FakeMesh &Mesh(void const *scene, uint32_t id) { return mMeshes[{scene, id}]; }
    // Looks up without inserting, so a query cannot create a mesh. The cast lets the const queries
    // and the light map setters share it.
    FakeMesh *Find(Object const *object) const
    {
        auto it = mMeshes.find(Key(object));
        return it != mMeshes.end() ? const_cast<FakeMesh *>(&it->second) : nullptr;
    }

    // A position-normal buffer with the given vertices.
    static GFXVertexBuffer *MakeVB(std::vector<Vector3> const &positions,
                                   std::vector<Vector3> const &normals = {},
                                   GFXVertexBuffer::VertexFormat format = GFXVertexBuffer::kFormatPNT)
    {
        // The reference from Create passes to the caller, who can store it in a FakeSubset and
        // leave its release to FakeGeometry.
        GFXVertexBuffer *vb = nullptr;
        EXPECT_TRUE(GFXVertexBuffer::Create(format, GFXVertexBuffer::kUsageStatic, 0,
                                            uint32_t(positions.size()), &vb));
        EXPECT_TRUE(vb->Lock(GFXVertexBuffer::kLockWrite, 0, 0, GFXVertexBuffer::kLockOptionNone));
        for (uint32_t i = 0; i < positions.size(); ++i) {
            vb->SetPosition(i, positions[i].x, positions[i].y, positions[i].z);
            // Normals may be fewer than positions: with four positions and one normal, only vertex
            // 0 gets a normal written.
            if (i < normals.size())
                vb->SetNormal(i, normals[i].x, normals[i].y, normals[i].z);
        }
        vb->Unlock();
        return vb;
    }

    // ---- SceneGeometryAccess
    bool HasMesh(Object const *o) const override { return Find(o) != nullptr; }
    uint32_t GetSubsetCount(Object const *o) const override
    {
        FakeMesh const *m = Find(o);
        return m != nullptr ? uint32_t(m->aSubsets.size()) : 0;
    }
    GFXVertexBuffer *GetSubsetVB(Object const *o, uint32_t i) const override { return Subset(o, i).pVB; }
    GFXIndexBuffer *GetSubsetIB(Object const *o, uint32_t i) const override { return Subset(o, i).pIB; }
    bool GetRenderOption(Object const *o, uint32_t option) const override
    {
        FakeMesh const *m = Find(o);
        // Any option other than the static occluder one reads as off.
        return m != nullptr && option == kRenderOptionStaticOccluder && m->bStaticOccluder;
    }
    uint16_t GetLightMask(Object const *o) const override
    {
        FakeMesh const *m = Find(o);
        return m != nullptr ? m->iLightMask : 0;
    }
    GFXMaterial *GetMaterial(Object const *o, uint32_t i) const override { return Subset(o, i).pMaterial; }
    GFXVertexBuffer *GetColorVB(Object const *o, uint32_t i) const override { return Subset(o, i).pColorVB; }
    GFXVertexBuffer *GetLightMapVB(Object const *o, uint32_t i) const override
    {
        return Subset(o, i).pLightMapVB;
    }
    void SetLightMapVB(Object *o, uint32_t i, GFXVertexBuffer *vb) override
    {
        FakeMesh *m = Find(o);
        if (m == nullptr || i >= m->aSubsets.size())
            return;
        // The new buffer gains its reference before the old one loses its own. When the same
        // buffer is set again with a count of 1, it goes to 2 and back to 1 instead of reaching 0.
        // Null just empties the slot.
        if (vb != nullptr)
            vb->AddRef();
        if (m->aSubsets[i].pLightMapVB != nullptr)
            m->aSubsets[i].pLightMapVB->Release();
        m->aSubsets[i].pLightMapVB = vb;
    }
    void SetLightMapTexture(Object *o, GFXTexture *texture) override
    {
        if (FakeMesh *m = Find(o)) {
            m->pLightMapTexture = texture;
            ++m->iLightMapTextureSets;
        }
    }

    uint32_t GetTerrainChunkCount(Scene const &scene) const override
    {
        return bSceneTerrain ? pSceneAccess->GetTerrainChunkCount(scene) : uint32_t(aChunks.size());
    }
    Box GetTerrainChunkBoundingBox(Scene const &scene, uint32_t i) const override
    {
        // The index is not checked against the boxes, so callers must stay below
        // GetTerrainChunkCount.
        return bSceneTerrain ? pSceneAccess->GetTerrainChunkBoundingBox(scene, i) : aChunks[i];
    }
    Box GetTerrainBoundingBox(Scene const &scene) const override
    {
        if (bSceneTerrain)
            return pSceneAccess->GetTerrainBoundingBox(scene);
        // Starts from the first chunk, so that the extent of a default Box cannot enter the union;
        // without chunks the default Box is the answer.
        Box box = aChunks.empty() ? Box() : aChunks[0];
        for (Box const &b : aChunks)
            box.Extend(b);
        return box;
    }
    float GetTerrainVertexHeight(Scene const &scene, float x, float z) const override
    {
        if (bSceneTerrain)
            return pSceneAccess->GetTerrainVertexHeight(scene, x, z);
        // Calling an empty std::function throws, so without a height function the ground is flat
        // at 0.
        return fHeight ? fHeight(x, z) : 0.0f;
    }
    void UpdateTerrainNodesSectors(Scene &scene) override
    {
        // Counted in both modes, before any forwarding.
        ++iTerrainNodeUpdates;
        if (bSceneTerrain)
            pSceneAccess->UpdateTerrainNodesSectors(scene);
    }

    std::vector<Box> aChunks;
    std::function<float(float, float)> fHeight;
    int iTerrainNodeUpdates = 0;
    // Read on every terrain call, so a test can switch it at any time.
    bool bSceneTerrain = false;

private:
    // Uses the object's present scene and ID, so an object that changes either no longer finds its
    // mesh.
    static std::pair<void const *, uint32_t> Key(Object const *o) { return {o->GetScene(), o->GetID()}; }
    FakeSubset const &Subset(Object const *o, uint32_t i) const
    {
        // Static because a reference to it is returned; its null pointers are the answer for an
        // unknown object or an index past the end.
        static FakeSubset const none;
        FakeMesh const *m = Find(o);
        return m != nullptr && i < m->aSubsets.size() ? m->aSubsets[i] : none;
    }

    std::map<std::pair<void const *, uint32_t>, FakeMesh> mMeshes;
    // The access in force before this one: the scene's own.
    SceneGeometryAccess *pSceneAccess;
};

} // namespace Tovarin::EngineCore::SceneGeometryTest
