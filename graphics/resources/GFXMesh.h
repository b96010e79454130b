#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Sphere.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXMeshSubset;
class GFXSkeleton;

// The mesh resource: an ordered list of subsets, mesh-wide bounds (a sphere
// centred on the mesh origin and a box) and an optional skeleton. Objects
// show a mesh through a mesh instance, which adds per-object materials and
// buffers.
class GFXMesh : public ResourceKind<GFXMesh, Resource::kTypeMesh>
{
public:
    static constexpr char const *kClassName = "GFXMesh";
    static constexpr unsigned char kVersion = 10;
    static constexpr uint32_t kFlagHasSkeleton = 0x1;
    // Subsets with more joints than this are skinned on the CPU.
    static constexpr uint32_t kMaxHardwareSkinningJoints = 64;

    GFXMesh() { SetFlag(kFlagCanBeSaved, true); }
    ~GFXMesh() override;
    GFXMesh(GFXMesh const &) = delete;
    GFXMesh &operator=(GFXMesh const &) = delete;

    static bool Create(GFXMesh **out);

    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    uint32_t ComputeDeviceMemoryUsed() const override;
    bool LoadFromFile(File &file);

    uint32_t GetFlags() const { return iFlags; }
    uint32_t GetSubsetCount() const { return aSubsets.GetCount(); }
    // Null past the subsets.
    GFXMeshSubset *GetSubsetAt(uint32_t i) const { return i < aSubsets.GetCount() ? aSubsets[i] : nullptr; }
    GFXMeshSubset *CreateSubset();
    void DestroySubsetAt(uint32_t i);
    void DestroyAllSubsets();

    Sphere const &GetBoundingSphere() const { return oBoundingSphere; }
    Box const &GetBoundingBox() const { return oBoundingBox; }
    void ComputeBoundingVolumes();
    void UpdateBoundingVolumes();

    GFXSkeleton *GetSkeleton() const { return pSkeleton; }
    bool HasSkeleton() const { return (iFlags & kFlagHasSkeleton) != 0; }
    void SetSkeleton(GFXSkeleton *skeleton);

    bool ComputeNormals();
    bool AverageNormals();
    bool ComputeAverageNormals();
    bool ComputeTexCoordsCubic(float scale);
    bool ComputeTexCoordsCylindrical(float) { return true; }
    bool ComputeTexCoordsPlanar(float) { return true; }
    bool ComputeTexCoordsSpherical(float) { return true; }
    bool OptimizeForHardwareSkinning(unsigned char) { return false; }
    bool Optimize();
    bool Copy(GFXMesh const *source);

private:
    uint32_t iFlags = 0;
    Sphere oBoundingSphere;
    Box oBoundingBox;
    Array<GFXMeshSubset *> aSubsets;
    GFXSkeleton *pSkeleton = nullptr;
};

} // namespace Tovarin::EngineCore
