#pragma once

#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/ProgressData.h"
#include "foundation/Vector3.h"
#include "scene/Octree.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Frustum;
class Object;
class Scene;

// The set of sectors visible from one sector: one bit per sector of the
// tree, lowest bit first. Without a set every sector counts as visible.
class SceneSectorPVS
{
public:
    SceneSectorPVS() = default;
    SceneSectorPVS(SceneSectorPVS const &other) { CopyFrom(other); }
    SceneSectorPVS &operator=(SceneSectorPVS const &other);
    ~SceneSectorPVS() { Destroy(); }

    // Frees any set; fewer than 8 sectors make none (false), otherwise a set
    // of zero bits.
    bool Create(uint32_t sectorCount);
    void Destroy();
    void SetSectorVisible(uint32_t i, bool visible);
    bool IsSectorVisible(uint32_t i) const;
    bool IsEmpty() const { return pBits == nullptr; }
    uint32_t GetByteCount() const { return iByteCount; }
    unsigned char *GetBytes() { return pBits; }
    unsigned char const *GetBytes() const { return pBits; }

private:
    void CopyFrom(SceneSectorPVS const &other);

    unsigned char *pBits = nullptr;
    uint32_t iByteCount = 0;
};

// A scene's sector tree: axis-aligned boxes split in two down from a root
// box, under which objects (and terrain nodes) are filed, and the visible
// sets computed between its leaves. The progress of a visible-set
// computation is reported through the progress record this manager is.
class SceneSectorManager : public ProgressData
{
public:
    // Sectors split along the same axes as the octree's nodes.
    using SplitAxis = Octree::SplitAxis;
    using enum Octree::SplitAxis;

    static constexpr uint32_t kNoSector = 0xFFFFFFFF;
    static constexpr uint32_t kFlagConstraintToTerrainHBounds = 0x1;
    static constexpr uint32_t kFlagAdaptiveSplits = 0x2;
    static constexpr uint32_t kFlagHasPVS = 0x4;
    // A deeper tree would reserve more sectors than memory holds.
    static constexpr uint16_t kMaxMaxDepth = 20;
    static constexpr uint16_t kMinPVSComputationResolution = 4;
    static constexpr uint16_t kMaxPVSComputationResolution = 512;

    struct Sector
    {
        uint32_t iParent = kNoSector;
        uint32_t iUpperChild = kNoSector;
        uint32_t iLowerChild = kNoSector;
        uint16_t iDepth = 0;
        uint8_t iFrustumMark = 0;
        uint8_t iSplitAxis = kSplitAxisNone;
        float fSplitValue = 0.0f;
        Box oBox;
        SceneSectorPVS oPVS;
    };

    SceneSectorManager() = default;
    ~SceneSectorManager() override;
    SceneSectorManager(SceneSectorManager const &) = delete;
    SceneSectorManager &operator=(SceneSectorManager const &) = delete;

    void SetScene(Scene *scene) { pScene = scene; }
    Scene *GetScene() const { return pScene; }

    // ---- Settings (taking effect at the next Sectorize) -------------------
    void SetMaxDepth(uint16_t depth) { iMaxDepth = depth < kMaxMaxDepth ? depth : kMaxMaxDepth; }
    uint16_t GetMaxDepth() const { return iMaxDepth; }
    void SetMinLeafObjects(uint16_t count) { iMinLeafObjects = count; }
    uint16_t GetMinLeafObjects() const { return iMinLeafObjects; }
    void SetMinLeafSize(Vector3 const &size) { vMinLeafSize = size; }
    Vector3 const &GetMinLeafSize() const { return vMinLeafSize; }
    void SetMaxArea(Box const &area) { oMaxArea = area; }
    Box const &GetMaxArea() const { return oMaxArea; }
    void SetPVSComputationArea(Box const &area) { oPVSComputationArea = area; }
    Box const &GetPVSComputationArea() const { return oPVSComputationArea; }
    void SetPVSComputationResolution(uint16_t resolution);
    uint16_t GetPVSComputationResolution() const { return iPVSComputationResolution; }
    void SetConstraintToTerrainHBounds(bool on) { SetFlag(kFlagConstraintToTerrainHBounds, on); }
    bool GetConstraintToTerrainHBounds() const { return (iFlags & kFlagConstraintToTerrainHBounds) != 0; }
    void SetUseAdaptiveSplits(bool on) { SetFlag(kFlagAdaptiveSplits, on); }
    bool UseAdaptiveSplits() const { return (iFlags & kFlagAdaptiveSplits) != 0; }
    bool HasPVS() const { return (iFlags & kFlagHasPVS) != 0; }
    uint32_t GetFlags() const { return iFlags; }

    // ---- Tree ---------------------------------------------------------------
    // Rebuilds the tree over the scene and files its objects again; false
    // only without a scene.
    bool Sectorize();
    // Removes the sectors and their visible sets.
    void Clear();
    uint32_t GetSectorsCount() const { return aSectors.GetCount(); }
    uint32_t GetSectorCount() const { return aSectors.GetCount(); }
    uint32_t GetLeafSectorsCount() const { return iLeafSectorCount; }
    Sector const &GetSectorAt(uint32_t i) const { return aSectors[i]; }
    Box const &GetSectorBoundingBox(uint32_t i) const { return aSectors[i].oBox; }
    bool DoSectorHasChildren(uint32_t i) const { return aSectors[i].iUpperChild != kNoSector; }

    // ---- Queries --------------------------------------------------------------
    // The deepest sector holding the point; kNoSector outside the root box.
    uint32_t FindSector(Vector3 const &p) const;
    uint32_t RecursivelyFindSector(uint32_t start, Vector3 const &p) const;
    // The deepest sector from `start` down whose box holds the box.
    uint32_t RecursivelyFindBestSector(uint32_t start, Box const &b) const;
    // Whether the root sector's box holds the box with a small margin.
    bool RootSectorContains(Box const &b) const;
    // Files the object under the sector of the box (its own box by
    // default); kNoSector when the box leaves the root. Nothing happens
    // without sectors.
    void UpdateObject(Object *object, Box const *b = nullptr) const;
    bool IsInValidPVSArea(Vector3 const &p) const { return oPVSComputationArea.IsInside(p); }
    bool MarkSectorsInFrustum(Frustum const &frustum);
    bool IsSectorMarkedInFrustum(uint32_t i) const;
    // A sector and its ancestors overlap; kNoSector overlaps everything.
    bool AreSectorsOverlapping(uint32_t a, uint32_t b) const;

    // ---- Visible sets -----------------------------------------------------------
    // Sectorizes again and computes the set of every leaf; false with fewer
    // than 8 sectors or when cancelled through the progress record.
    bool RebuildPVS();
    // Only a's set is read; sectors without sets see everything.
    bool AreSectorsMutuallyVisible(uint32_t a, uint32_t b) const;
    void ClearPVS();
    // The share of hidden leaf pairs.
    float ComputePVSAverageGain() const;
    Octree const *GetOctree() const { return pOctree; }

    // ---- Persistence and copying -------------------------------------------------
    bool Load(File &file, unsigned char sceneVersion);
    bool Save(File &file) const;
    bool Copy(SceneSectorManager const *other);
    bool Copy(SceneSectorManager const &other) { return Copy(&other); }

private:
    struct BoxStatistics
    {
        uint32_t iObjectCount = 0;
        uint32_t iChunkCount = 0;
        Array<Vector3> aCorners;
    };

    void SetFlag(uint32_t bit, bool on) { iFlags = on ? (iFlags | bit) : (iFlags & ~bit); }
    bool HasTerrainChunks() const;
    Box ComputeRootSectorBoundingBox() const;
    void ComputeBoxStatistics(Box const &box, bool collectCorners, BoxStatistics &out) const;
    SplitAxis FindBestSplitAxis(uint32_t sector, bool horizontal, bool vertical, float &split) const;
    void RecursivelySectorize(uint32_t sector, uint32_t depthLeft);
    void RecursivelyMarkSectorsInFrustum(uint32_t sector, Frustum const &frustum);
    bool FindTerrainHeightMaxInBox(Box const &b, float &top) const;
    void RemoveSectors();
    bool IsLeaf(uint32_t i) const { return aSectors[i].iSplitAxis == kSplitAxisNone; }
    bool ReadSectorRecords(File &file, uint32_t count);
    bool SkipSectorRecords(File &file, uint32_t count);
    bool AreSectorLinksValid() const;

    bool CreateOctree();
    void DestroyOctree();
    bool ComputeIfSectorIsVisible(uint32_t from, uint32_t to) const;
    // True when the line stays above the terrain it crosses.
    bool IsTerrainMarchClear(Vector3 const &from, Vector3 const &to) const;
    void RecursivelyUpdatePVS(uint32_t sector);
    void ComputeLeafVisibility(uint32_t i, uint32_t count, bool &cancelled);

    Scene *pScene = nullptr;
    Array<Sector> aSectors;
    uint32_t iFlags = 0;
    uint16_t iMaxDepth = 10;
    uint16_t iMinLeafObjects = 0;
    Vector3 vMinLeafSize{16.0f, 16.0f, 16.0f};
    Box oMaxArea{Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    Box oPVSComputationArea{Vector3(-9999.0f, -9999.0f, -9999.0f), Vector3(9999.0f, 9999.0f, 9999.0f)};
    uint16_t iPVSComputationResolution = 8;
    uint8_t iFrustumMark = 0;
    bool bSectorLimitReached = false;
    uint32_t iLeafSectorCount = 0;
    Octree *pOctree = nullptr;
};

} // namespace Tovarin::EngineCore
