#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/Box.h"
#include "foundation/Vector3.h"
#include "graphics/resources/GFXRenderable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class GFXPolygonTrail;
class ResourceRefList;
class Transform;

// One slot of a trail's ring: the edge left by the two anchors at one
// moment, in world space, and how long ago (in trail time).
struct GFXPolygonTrailSegment
{
    // 1 when a pause closed the segment: drawing starts a new strip after it.
    uint8_t iClosed;
    float fAge;
    Vector3 vPoint0;
    Vector3 vPoint1;
};

// The running trail of an object: a ring of segments laid behind the
// object's two anchors, aged every frame and dropped at the end of their
// life. The anchors live in the parent transform's space.
class GFXPolygonTrailInstance : public GFXRenderable
{
public:
    static constexpr uint32_t kFlagPaused = 0x2;
    static constexpr uint32_t kFlagRestartPending = 0x4;

    GFXPolygonTrailInstance() = default;
    ~GFXPolygonTrailInstance() override;
    GFXPolygonTrailInstance(GFXPolygonTrailInstance const &) = delete;
    GFXPolygonTrailInstance &operator=(GFXPolygonTrailInstance const &) = delete;

    // Holds one reference on the trail; a trail that does not start by
    // itself leaves the instance stopped.
    void SetPolygonTrail(GFXPolygonTrail *trail);
    GFXPolygonTrail *GetPolygonTrail() const { return pTrail; }

    // Advances the trail by dt seconds; true while a segment is alive.
    bool RunOneFrame(float dt);
    void Reinit();
    void Play() { iFlags &= ~kFlagPaused; }
    void Pause();
    void Stop();
    uint32_t GetFlags() const { return iFlags; }
    bool IsPaused() const { return (iFlags & kFlagPaused) != 0; }

    void SetOpacity(float v) { fOpacity = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
    float GetOpacity() const { return fOpacity; }
    void SetAnchorPosition0(Vector3 const &p) { vAnchor0 = p; }
    Vector3 const &GetAnchorPosition0() const { return vAnchor0; }
    void SetAnchorPosition1(Vector3 const &p) { vAnchor1 = p; }
    Vector3 const &GetAnchorPosition1() const { return vAnchor1; }
    void SetParentTransform(Transform const *parent) { pParentTransform = parent; }
    Transform const *GetParentTransform() const { return pParentTransform; }

    // What drawing reads: the ring, its capacity, the oldest live slot and
    // the live count (live slots follow the oldest, wrapping round).
    GFXPolygonTrailSegment const *GetSegmentList() const { return pSegments; }
    uint16_t GetSegmentCount() const { return iSegmentCount; }
    uint16_t GetSegmentAliveCount() const { return iAliveCount; }
    uint16_t GetSegmentAliveFirst() const { return iAliveFirst; }
    Box const &GetBoundingBox() const { return oBoundingBox; }

    bool CreateSegmentList();
    void DestroySegmentList();
    // Lays at most one new segment once the generation step has passed.
    void CreateSomeSegments(float dt);
    void UpdateBoundingBox(float blend);

    bool Load(File &file);
    bool Save(File &file) const;
    bool SearchReferencedResources(Resource::Type filter, ResourceRefList &refs, bool onlyModified) const;

private:
    Vector3 ToWorld(Vector3 p) const;

    uint32_t iFlags = 0;
    GFXPolygonTrail *pTrail = nullptr;
    GFXPolygonTrailSegment *pSegments = nullptr;
    uint16_t iSegmentCount = 0;
    uint16_t iAliveCount = 0;
    uint16_t iAliveFirst = 0;
    float fGenerationTime = 0.0f;
    float fOpacity = 1.0f;
    Vector3 vAnchor0{0.0f, 0.0f, 0.0f};
    Vector3 vAnchor1{0.0f, 0.0f, -1.0f};
    Transform const *pParentTransform = nullptr;
    Box oBoundingBox;
};

} // namespace Tovarin::EngineCore
