#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <vector>

namespace Tovarin::EngineCore {

class File;
class GFXCullingTree;
class GFXIndexBuffer;
class GFXMesh;
class GFXSkeleton;
class GFXVertexBuffer;
class String;

// One drawable part of a mesh: a vertex buffer drawn with one primitive
// type, optionally through an index buffer, with optional coarser index
// buffers, an optional tangent-space buffer, the skeleton joints its skinned
// vertices refer to and a bounding box. A frustum-culling tree and an
// unindexed copy of the vertices exist only at run time. The subset holds
// one reference on each buffer and owns its culling tree.
class GFXMeshSubset
{
public:
    enum PrimitiveType : uint32_t
    {
        kPrimitiveTriangleList = 0,
        kPrimitiveTriangleStrip = 1,
        kPrimitiveTriangleFan = 2,
        kPrimitiveLineList = 3,
        kPrimitiveLineStrip = 4,
        kPrimitiveQuadList = 5,
        kPrimitivePointList = 6
    };

    static constexpr uint32_t kFlagIndexBuffer = 0x01;
    static constexpr uint32_t kFlagLOD = 0x02;
    static constexpr uint32_t kFlagInfluencingJoints = 0x04;
    static constexpr uint32_t kFlagTangentSpace = 0x10;
    static constexpr uint32_t kFlagNoNullAreaPolygons = 0x20;
    static constexpr uint32_t kFlagCullingTree = 0x40;
    static constexpr uint32_t kFlagRuntimeUnindexedData = 0x80;

    struct GFXLODInfo
    {
        GFXIndexBuffer *pIB = nullptr;
        float fScreenSize = 1.0f;
    };
    struct GFXJointInfo
    {
        uint32_t iJointID = 0;
        uint8_t iJointIndex = 255;
    };

    GFXMeshSubset(GFXMeshSubset const &) = delete;
    GFXMeshSubset &operator=(GFXMeshSubset const &) = delete;

    // Made and freed by meshes and the shape generator.
    static GFXMeshSubset *New();
    static void Delete(GFXMeshSubset *subset);

    uint32_t GetFlags() const { return iFlags; }
    PrimitiveType GetPrimitiveType() const { return ePrimitiveType; }
    void SetPrimitiveType(PrimitiveType type) { ePrimitiveType = type; }
    Box const &GetBoundingBox() const { return oBoundingBox; }
    void SetBoundingBox(Box const &box) { oBoundingBox = box; }

    GFXVertexBuffer *GetVB() const { return pVB; }
    // Another buffer marks every index buffer of the subset for checking
    // against the vertices (GFXIndexBuffer::MarkIndicesForCheck).
    void SetVB(GFXVertexBuffer *vb);
    // Whether a checked index buffer of any level names a vertex the vertex
    // buffer lacks; such a level is not drawn.
    bool NamesVertexBeyond();
    // 0 is the main buffer, i the LOD level i - 1.
    GFXIndexBuffer *GetIB(uint32_t i = 0) const;
    void SetIB(GFXIndexBuffer *ib);
    bool HasIB() const { return (iFlags & kFlagIndexBuffer) != 0; }

    uint32_t GetLODCount() const { return (iFlags & kFlagLOD) != 0 ? aLODs.GetCount() : 0; }
    uint32_t GetLODCountIncludingBaseIB() const { return GetLODCount() + (pIB != nullptr ? 1 : 0); }
    float GetLODScreenSize(uint32_t i) const { return aLODs[i].fScreenSize; }
    void AddLOD(GFXIndexBuffer *ib, float screenSize);
    void RemoveAllLOD();
    GFXIndexBuffer *ChooseIB(float screenSize) const;

    uint8_t GetInfluencingJointsCount() const
    {
        return (iFlags & kFlagInfluencingJoints) != 0 ? uint8_t(aJoints.GetCount()) : 0;
    }
    uint32_t GetInfluencingJointAt(uint32_t i) const { return aJoints[i].iJointID; }
    uint8_t GetInfluencingJointIndexAt(uint32_t i) const { return aJoints[i].iJointIndex; }
    bool HasInfluencingJoints() const { return (iFlags & kFlagInfluencingJoints) != 0; }
    // False when the list is full (joint indices are 8-bit).
    bool AddInfluencingJoint(uint32_t jointID);
    // The joint named: its identifier is the CRC-32 of the name's bytes.
    bool AddInfluencingJoint(String const &jointName);
    void RemoveAllInfluencingJoints();
    void ComputeInfluencingJointsIndices(GFXSkeleton const *skeleton);
    void RemoveUnusedInfluencingJoints();

    // Moves the first vertices (as many as all three subsets have) from
    // `from`'s toward `to`'s by the factor (clamped to 0..1), or, with an
    // absolute distance above 0, by at most that distance whatever the
    // factor. Normals and tangents are blended, not renormalised. This
    // subset may also be the source or the target.
    bool Morph(GFXMeshSubset *from, GFXMeshSubset *to, float factor, bool positions, bool normals,
               bool tangents, float absoluteDistance);

    bool HasTangentSpace() const { return (iFlags & kFlagTangentSpace) != 0; }
    GFXVertexBuffer *GetTangentSpaceVB() const { return HasTangentSpace() ? pTangentSpaceVB : nullptr; }
    // A buffer with fewer vertices than the vertex buffer is refused (with
    // a warning) and leaves the subset without tangents; so does a vertex
    // buffer longer than the tangents (SetVB).
    void SetTangentSpaceVB(GFXVertexBuffer *vb);
    void RemoveTangentSpace();

    bool HasCullingTree() const { return (iFlags & kFlagCullingTree) != 0; }
    GFXCullingTree *GetCullingTree() const { return HasCullingTree() ? pCullingTree : nullptr; }
    bool BuildCullingTree(unsigned char maxDepth);
    void RemoveCullingTree();

    bool HasRuntimeUnindexedData() const { return (iFlags & kFlagRuntimeUnindexedData) != 0; }
    GFXVertexBuffer *GetRuntimeUnindexedVB() const
    {
        return HasRuntimeUnindexedData() ? pRuntimeVB : nullptr;
    }
    GFXVertexBuffer *GetRuntimeUnindexedTangentSpaceVB() const
    {
        return HasRuntimeUnindexedData() ? pRuntimeTangentSpaceVB : nullptr;
    }
    bool BuildRuntimeUnindexedData();
    void RemoveRuntimeUnindexedData();
    void InvalidateRuntimeUnindexedData();

    // True when the last check found a triangle of area below 1e-6.
    bool HasNullAreaPolygons() const { return (iFlags & kFlagNoNullAreaPolygons) == 0; }
    bool CheckNullAreaPolygons();

    bool BuildIB();
    bool OptimizeIB();
    void RemoveIB();
    bool SortIB(Vector3 const &axis);
    bool ComputeBoundingBox();
    bool Copy(GFXMeshSubset const *source);

    uint32_t ComputeDeviceMemoryUsed() const;
    uint32_t ComputeSystemMemoryUsed() const { return 0; }

    // ------------------------------------------------------------------
    // Normals, tangent space and texture coordinates
    // (GFXMeshSubsetNormals.cpp). Triangle lists only.

    // Flat normals: each triangle's face normal on its three corners.
    bool ComputeNormals();
    // Each vertex gets the normalised sum of the normals of the vertices at
    // its position.
    bool AverageNormals();
    // One smooth normal per vertex from the face normals of the triangles at
    // its position, appended to `normals`; the second form writes them.
    bool ComputeAverageNormals(Array<Vector3> &normals);
    bool ComputeAverageNormals();
    // Averages the normals at equal positions that differ by at most
    // `maxAngle` radians.
    bool SmoothNormals(float maxAngle);
    // One tangent (x, y, z, handedness) per vertex from positions, normals
    // and texture coordinates set 0, in a buffer of its own.
    bool BuildTangentSpace();
    // Box projection of the positions into texture coordinates set 0.
    bool ComputeTexCoordsCubic(float scale);
    bool ComputeTexCoordsCylindrical(float) { return true; }
    bool ComputeTexCoordsPlanar(float) { return true; }
    bool ComputeTexCoordsSpherical(float) { return true; }

    // ------------------------------------------------------------------
    // Levels of detail (GFXMeshSubsetLOD.cpp)

    // An edge that may be collapsed: the first vertex goes, the second stays.
    struct GFXLODEdge
    {
        uint32_t iFirst;
        uint32_t iSecond;
    };
    void SetLOD(uint32_t index, GFXIndexBuffer *ib, float screenSize);
    void RemoveLOD(uint32_t index);
    // Appends a coarser level made by collapsing edges until about
    // 1 - `keepRatio` of the triangles are gone; returns the number of
    // edges that could still be collapsed (0 too when nothing could be
    // collapsed and no level was added).
    uint32_t GenerateLOD(float screenSize, float keepRatio);

    // The subset record of mesh files; `version` is the mesh file's.
    bool Load(File &file, unsigned char version);
    bool Save(File &file);

private:
    friend class Memory;

    GFXMeshSubset() = default;
    ~GFXMeshSubset();

    void Clear();
    bool LoadIB(File &file, unsigned char version);
    bool LoadVB(File &file, unsigned char version);
    bool LoadTangentSpaceVB(File &file, unsigned char version);
    bool LoadLODInfos(File &file, unsigned char version);
    bool LoadSkinningInfos(File &file, unsigned char version);
    bool LoadBoundingBox(File &file, unsigned char version);
    bool SaveIB(File &file);
    bool SaveVB(File &file);
    bool SaveTangentSpaceVB(File &file);
    bool SaveLODInfos(File &file);
    bool SaveSkinningInfos(File &file);
    bool SaveBoundingBox(File &file);
    // Whether every index of `ib` names a vertex of the vertex buffer; the
    // buffer is marked for checking from then on.
    bool IndicesFitVertices(GFXIndexBuffer *ib) const;
    void MarkIndicesForCheck();
    // Whether a buffer read beside the vertex buffer has a value for each of
    // its vertices.
    bool CoversVertices(GFXVertexBuffer const *vb) const;
    // Drops the data that follows the vertex numbering.
    void DropVertexDerivedData();

    // Normals and levels of detail (GFXMeshSubsetNormals.cpp,
    // GFXMeshSubsetLOD.cpp).
    struct GFXLODWork;
    Vector3 CalculateTangentSpaceVector(Vector3 const &p0, Vector3 const &p1, Vector3 const &p2, float u0,
                                        float v0, float u1, float v1, float u2, float v2) const;
    bool FindCollapsableEdgeList(GFXLODWork &work) const;
    bool CollapseEdge(GFXLODWork &work, GFXVertexBuffer *vb, std::vector<uint32_t> &removedFaces) const;
    static void CollapseEdgeMoveVertex(GFXLODWork &work, uint32_t c, uint32_t b);

    uint32_t iFlags = 0;
    PrimitiveType ePrimitiveType = kPrimitiveTriangleList;
    Box oBoundingBox;
    GFXIndexBuffer *pIB = nullptr;
    GFXVertexBuffer *pVB = nullptr;
    GFXVertexBuffer *pTangentSpaceVB = nullptr;
    Array<GFXLODInfo> aLODs;
    Array<GFXJointInfo> aJoints;
    GFXCullingTree *pCullingTree = nullptr;
    GFXVertexBuffer *pRuntimeVB = nullptr;
    GFXVertexBuffer *pRuntimeTangentSpaceVB = nullptr;
};

} // namespace Tovarin::EngineCore
