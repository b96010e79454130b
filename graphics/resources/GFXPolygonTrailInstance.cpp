/*
 * Runs a trail as a ring buffer of edges in world space. Each frame RunOneFrame first makes sure
 * that the ring fits the trail's maximum, then handles a pending restart, lays a segment if one is
 * due, ages the live ones, moves the newest edge to the anchors and updates the bounding box. The
 * ring is described by iAliveFirst, iAliveCount and iSegmentCount, and the live slots run on from
 * the first, modulo the capacity. Pause and Stop set flags that the next frame acts on.
 */
#include "graphics/resources/GFXPolygonTrailInstance.h"

#include "files/File.h"
#include "files/ResourceRef.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXEffectBoundingBox.h"
#include "graphics/resources/GFXEffectTexture.h"
#include "graphics/resources/GFXPolygonTrail.h"
#include "object/Transform.h"

namespace Tovarin::EngineCore {

namespace {

constexpr uint8_t kPolygonTrailInstanceRecordVersion = 1;
// Slots drawn at random to measure the box of a trail.
constexpr uint32_t kPolygonTrailInstanceBoxSamples = 16;

} // namespace

GFXPolygonTrailInstance::~GFXPolygonTrailInstance()
{
    if (pTrail != nullptr)
        pTrail->Release();
    pTrail = nullptr;
    DestroySegmentList();
}

void GFXPolygonTrailInstance::SetPolygonTrail(GFXPolygonTrail *trail)
{
    // Setting the same trail again changes nothing, not even the pause state. The check also keeps
    // the Release below from dropping the last reference to a trail that is about to be kept.
    if (trail == pTrail)
        return;
    if (pTrail != nullptr)
        pTrail->Release();
    pTrail = trail;
    if (pTrail == nullptr)
        return;
    pTrail->AddRef();
    // A trail that starts by itself does not clear the pause flag, so an instance stopped earlier
    // stays stopped until Play.
    if (!pTrail->UseAutoStart())
        Stop();
}

void GFXPolygonTrailInstance::Pause()
{
    iFlags |= kFlagPaused;
    // Closes the newest segment, so its edge stays where it is after Play instead of jumping to
    // the anchors. With 32 slots, first 30 and 4 alive, the newest is (30 + 4 - 1) % 32 = slot 1.
    if (iAliveCount > 0 && pSegments != nullptr)
        pSegments[(uint32_t(iAliveFirst) + iAliveCount - 1u) % iSegmentCount].iClosed = 1;
}

void GFXPolygonTrailInstance::Stop()
{
    // Play clears only the pause bit; the restart bit stays until RunOneFrame has called Reinit.
    iFlags |= kFlagPaused | kFlagRestartPending;
    iAliveCount = 0;
}

Vector3 GFXPolygonTrailInstance::ToWorld(Vector3 p) const
{
    // The parameter is a copy because the transform changes the point in place. Without a parent
    // the anchor already counts as a world position.
    if (pParentTransform != nullptr)
        pParentTransform->LocalToGlobal(p, true, true, true, true);
    return p;
}

// ---------------------------------------------------------------------------
// Ring

bool GFXPolygonTrailInstance::CreateSegmentList()
{
    DestroySegmentList();
    uint16_t const capacity = pTrail != nullptr ? pTrail->GetSegmentMaxCount() : 0;
    if (!Memory::AllocArray(capacity, pSegments))
        pSegments = nullptr;
    // After a failed allocation the capacity is 0, so it differs from any non-zero maximum and
    // RunOneFrame tries again on the next frame.
    iSegmentCount = pSegments != nullptr ? capacity : 0;
    return pSegments != nullptr;
}

void GFXPolygonTrailInstance::DestroySegmentList()
{
    if (pSegments != nullptr)
        Memory::FreeArray(pSegments);
    pSegments = nullptr;
    iSegmentCount = 0;
    iAliveCount = 0;
    iAliveFirst = 0;
}

void GFXPolygonTrailInstance::Reinit()
{
    fGenerationTime = 0.0f;
    iAliveCount = 0;
    iAliveFirst = 0;
    // The live count is already 0 here, so this shrinks the box to the first anchor rather than
    // blending it.
    UpdateBoundingBox(1.0f);
    iFlags &= ~kFlagRestartPending;
}

// ---------------------------------------------------------------------------
// Frame

bool GFXPolygonTrailInstance::RunOneFrame(float dt)
{
    if (pTrail == nullptr) {
        DestroySegmentList();
        return false;
    }
    if (iSegmentCount != pTrail->GetSegmentMaxCount()) {
        // First frame, or the resource's maximum changed: a new, empty ring.
        if (CreateSegmentList())
            Reinit();
        return iAliveCount > 0;
    }
    if (pSegments == nullptr) {
        if (CreateSegmentList())
            Reinit();
        return iAliveCount > 0;
    }
    if ((iFlags & kFlagRestartPending) != 0) {
        Reinit();
        return false;
    }
    // A pause only stops new segments; the existing ones still age and die. A segment laid here is
    // aged by dt in the loop below, in this same frame.
    if (!IsPaused())
        CreateSomeSegments(dt);
    if (iAliveCount == 0)
        return false;

    // Ageing, oldest first. Ages grow alike, so the segments that pass
    // their life are always the oldest ones.
    float const life = pTrail->GetSegmentLifeTime();
    // The loop changes both members as segments expire, so it walks from copies of their starting
    // values.
    uint32_t const live = iAliveCount;
    uint32_t const first = iAliveFirst;
    for (uint32_t k = 0; k < live; ++k) {
        uint32_t const slot = (first + k) % iSegmentCount;
        GFXPolygonTrailSegment &segment = pSegments[slot];
        segment.fAge += dt;
        if (segment.fAge > life) {
            if (iAliveCount > 0)
                --iAliveCount;
            iAliveFirst = uint16_t(slot + 1u < iSegmentCount ? slot + 1u : 0u);
        }
    }
    if (iAliveCount == 0)
        return false;

    // The newest edge follows the anchors until the next one is laid.
    GFXPolygonTrailSegment &newest = pSegments[(uint32_t(iAliveFirst) + iAliveCount - 1u) % iSegmentCount];
    if (!IsPaused() && newest.iClosed == 0) {
        newest.vPoint0 = ToWorld(vAnchor0);
        newest.vPoint1 = ToWorld(vAnchor1);
    }
    UpdateBoundingBox(dt);
    return true;
}

void GFXPolygonTrailInstance::CreateSomeSegments(float dt)
{
    if (pTrail == nullptr || pSegments == nullptr || iSegmentCount == 0)
        return;
    fGenerationTime += dt;
    // The elapsed time must exceed the step. With a step of 0.1 and frames of 0.04, the sums are
    // 0.04, 0.08 and 0.12, so the third call lays a segment.
    if (!(fGenerationTime > pTrail->GetSegmentGenerationStep()))
        return;
    // The surplus is dropped: at most one segment per call.
    fGenerationTime = 0.0f;
    // Worked out before the count changes. In a full ring of 32 with first 5, (5 + 32) % 32 = 5 is
    // the oldest slot itself; it gets reused and first moves on to 6.
    uint32_t const slot = (uint32_t(iAliveFirst) + iAliveCount) % iSegmentCount;
    if (uint32_t(iAliveCount) + 1u > iSegmentCount) {
        // The ring is full: the oldest segment is overwritten.
        iAliveCount = iSegmentCount;
        iAliveFirst = uint16_t(iAliveFirst + 1u < iSegmentCount ? iAliveFirst + 1u : 0u);
    } else {
        ++iAliveCount;
    }
    GFXPolygonTrailSegment &segment = pSegments[slot];
    segment.vPoint0 = ToWorld(vAnchor0);
    segment.vPoint1 = ToWorld(vAnchor1);
    segment.fAge = 0.0f;
    segment.iClosed = 0;
}

void GFXPolygonTrailInstance::UpdateBoundingBox(float blend)
{
    if (iAliveCount == 0 || pSegments == nullptr) {
        Vector3 const anchor = ToWorld(vAnchor0);
        oBoundingBox.Set(anchor, anchor);
        return;
    }
    // Sampling keeps the cost fixed however long the trail is, so the box of a single frame can
    // miss some segments.
    Vector3 const start = pSegments[iAliveFirst].vPoint0;
    Box box(start, start);
    for (uint32_t s = 0; s < kPolygonTrailInstanceBoxSamples; ++s) {
        uint32_t r = uint32_t(Math::Rand(1.0f, float(iAliveCount - 1)));
        // Keeps the index inside the live range; with one segment alive it can only be 0.
        if (r >= iAliveCount)
            r = iAliveCount - 1u;
        GFXPolygonTrailSegment const &segment = pSegments[(iAliveFirst + r) % iSegmentCount];
        box.AddPoint(segment.vPoint0);
        box.AddPoint(segment.vPoint1);
    }
    GFXEffectBlendBoundingBox(oBoundingBox, box, blend);
}

// ---------------------------------------------------------------------------
// Record

bool GFXPolygonTrailInstance::Load(File &file)
{
    if (!file.BeginReadSection())
        return false;
    Resource *trail = GFXEffectTexture::ReadInstanceResource(file, Resource::kTypePolygonTrail);
    bool const found = trail != nullptr;
    if (found) {
        SetPolygonTrail(static_cast<GFXPolygonTrail *>(trail));
        // SetPolygonTrail has taken its own reference, so the one that came with the read is given
        // back.
        trail->Release();
    }
    // The anchors are read even when the trail was not found, so the instance still gets its saved
    // positions.
    file >> vAnchor0 >> vAnchor1;
    file.EndReadSection();
    return found && !file.HasError();
}

bool GFXPolygonTrailInstance::Save(File &file) const
{
    if (!file.BeginWriteSection())
        return false;
    file << kPolygonTrailInstanceRecordVersion
         << (pTrail != nullptr ? pTrail->GetNameForSaveInPack() : String());
    file << vAnchor0 << vAnchor1;
    return file.EndWriteSection();
}

bool GFXPolygonTrailInstance::SearchReferencedResources(Resource::Type filter, ResourceRefList &refs,
                                                        bool onlyModified) const
{
    if (pTrail == nullptr)
        return false;
    bool const added =
        GFXEffectTexture::AddReference(pTrail, Resource::kTypePolygonTrail, filter, refs, onlyModified);
    // Kept as a separate statement: joined to the first call by ||, it would be skipped whenever
    // the trail itself was added, and the trail's texture would be missed.
    bool const inner = pTrail->SearchReferencedResources(filter, refs, onlyModified, false);
    return added || inner;
}

} // namespace Tovarin::EngineCore
