/*
 * Walks an object along a navigation mesh, node by node, towards a target node. RunOneFrame drives
 * it: it finds a path when none is held, reserves the next node, advances along the segment and
 * places the object on a curve through the nodes. The path is stored backwards, target first and
 * the node being walked to last, so each step taken is a RemoveLast. The scene's navigation
 * manager keeps the in-use marks, which is why changes of node go through ReleaseNode and
 * HoldNode. The setters drop the path when the current or target node changes, and the next frame
 * searches again.
 */
#include "object/controllers/NAVController.h"

#include "files/File.h"
#include "foundation/Math.h"
#include "object/Object.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"

namespace Tovarin::EngineCore {

namespace {

// A frame this short or shorter moves nothing.
constexpr float kNAVControllerMinFrameTime = 1e-6f;

} // namespace

// Reinit gives back the nodes still marked in use, so pObject must still be usable here if it is
// set.
NAVController::~NAVController()
{
    Reinit();
    aPath.RemoveAll(true);
}

// A non-null result also proves that pObject is set, which is why callers use pObject unchecked
// after testing it.
SceneNavigationManager *NAVController::GetNavigation() const
{
    Scene *scene = pObject != nullptr ? pObject->GetScene() : nullptr;
    return scene != nullptr ? scene->GetNavigationManager() : nullptr;
}

// An id at or beyond the node count is skipped, so callers can pass ids that name no node on the
// mesh.
void NAVController::ReleaseNode(SceneNavigationManager *nav, uint32_t node) const
{
    if (node < nav->GetNodeCount())
        nav->SetNodeInUseAt(node, false);
}

void NAVController::HoldNode(SceneNavigationManager *nav, uint32_t node) const
{
    if (node < nav->GetNodeCount())
        nav->SetNodeInUseAt(node, true);
}

// Puts the object on the node at once and forgets the walk, target included. Naming the node it
// already has changes nothing, not even the position; an id outside the mesh leaves the object
// where it stands, with no node.
void NAVController::SetCurrentNode(uint32_t node)
{
    SceneNavigationManager *nav = GetNavigation();
    if (nav == nullptr)
        return;
    if (node >= nav->GetNodeCount())
        node = kNoNode;
    if (node == iCurrentNode)
        return;
    // Release comes before hold: the new node may be the old previous or next one, and must end up
    // marked.
    ReleaseNode(nav, iPreviousNode);
    ReleaseNode(nav, iCurrentNode);
    ReleaseNode(nav, iNextNode);
    HoldNode(nav, node);
    iCurrentNode = node;
    fCurrentSpeed = 0.0f;
    fSegmentProgress = 0.0f;
    fTargetNodeDistance = 0.0f;
    iPreviousNode = kNoNode;
    iNextNode = kNoNode;
    iTargetNode = kNoNode;
    iCurrentCluster = kNoCluster;
    aPath.RemoveAll(false);
    if (node == kNoNode)
        return;
    Transform &transform = pObject->GetTransform();
    transform.SetTranslation(nav->GetNodePositionAt(node), Transform::kSpaceGlobal);
    transform.Translate(Vector3(0.0f, fYOffset, 0.0f), Transform::kSpaceGlobal);
    iCurrentCluster = nav->GetNodeClusterAt(node);
}

// The lookup table may answer with a disabled node; only then is the brute force search run.
void NAVController::SetNearestCurrentNode()
{
    SceneNavigationManager *nav = GetNavigation();
    if (nav == nullptr)
        return;
    Vector3 const p = pObject->GetTransform().GetTranslation(Transform::kSpaceParent);
    uint32_t node = nav->FindNearestNodeUsingLookupTable(p);
    if (node != kNoNode && nav->IsNodeDisabledAt(node))
        node = nav->FindNearestNodeUsingBruteForce(p);
    SetCurrentNode(node);
}

// True only if the request is now the target. A node in another cluster than the current one
// cannot be taken: the target becomes kNoNode and the old one is lost as well.
bool NAVController::SetTargetNode(uint32_t node)
{
    SceneNavigationManager *nav = GetNavigation();
    if (nav == nullptr)
        return node == iTargetNode;
    uint32_t const requested = node;
    if (node >= nav->GetNodeCount())
        node = kNoNode;
    if (node != iTargetNode) {
        iTargetNode = node != kNoNode && nav->GetNodeClusterAt(node) == iCurrentCluster ? node : kNoNode;
        // The node being moved to is given up: the walk restarts from the
        // current node, so that a new path holds its first node again.
        if (iNextNode != iCurrentNode) {
            ReleaseNode(nav, iNextNode);
            iNextNode = iCurrentNode;
        }
        fCurrentSpeed = 0.0f;
        fSegmentProgress = 0.0f;
        vCurrentVelocity = Vector3(0.0f, 0.0f, 0.0f);
        fTargetNodeDistance = 0.0f;
        aPath.RemoveAll(false);
    }
    return requested == iTargetNode;
}

// Moves the object by the difference only: going from 1 to 1.5 lifts it by 0.5. Outside a scene
// the value is just stored.
void NAVController::SetYOffset(float y)
{
    if (y == fYOffset)
        return;
    float const old = fYOffset;
    fYOffset = y;
    if (pObject != nullptr && pObject->GetScene() != nullptr)
        pObject->GetTransform().Translate(Vector3(0.0f, y - old, 0.0f), Transform::kSpaceGlobal);
}

void NAVController::SetPathMaxLength(float length)
{
    fPathMaxLength = length;
    LimitCurrentPathLength();
}

// Adds up segments from the near end of the path and cuts off the far nodes; the last node kept
// becomes the target. With segments of 3, 4 and 5 from the near end and a limit of 8, the sums are
// 3, 7 and 12, so three of four nodes stay. The nearest node is kept whatever the limit.
void NAVController::LimitCurrentPathLength()
{
    SceneNavigationManager *nav = GetNavigation();
    if (nav == nullptr || aPath.IsEmpty())
        return;
    uint32_t const count = aPath.GetCount();
    uint32_t kept = 1;
    float total = 0.0f;
    for (uint32_t k = count - 1; k-- > 0;) {
        total += (nav->GetNodePositionAt(aPath[k]) - nav->GetNodePositionAt(aPath[k + 1])).Length();
        if (total > fPathMaxLength)
            break;
        ++kept;
    }
    aPath.RemoveAt(0, count - kept);
    iTargetNode = aPath[0];
}

bool NAVController::RunOneFrame(float dt)
{
    if (dt > kNAVControllerMinFrameTime)
        RunOneFramePathFinding(dt);
    return true;
}

// Stands still for a node in use. Past fMaxWaitTime the path is dropped, so that the next frame
// searches again from the current node.
void NAVController::Wait(float dt)
{
    fWaitTime += dt;
    fCurrentSpeed = 0.0f;
    vCurrentVelocity = Vector3(0.0f, 0.0f, 0.0f);
    if (fWaitTime > fMaxWaitTime) {
        fSegmentProgress = 0.0f;
        fTargetNodeDistance = 0.0f;
        aPath.RemoveAll(false);
    }
}

void NAVController::RunOneFramePathFinding(float dt)
{
    SceneNavigationManager *nav = GetNavigation();
    if (nav == nullptr)
        return;
    // Arrival is noticed here, on the frame after the last node is reached. An idle controller,
    // with both nodes kNoNode, also ends here.
    if (iTargetNode == iCurrentNode) {
        iTargetNode = kNoNode;
        fCurrentSpeed = 0.0f;
        fTargetNodeDistance = 0.0f;
        fWaitTime = 0.0f;
        return;
    }
    if (iCurrentNode == kNoNode || iTargetNode == kNoNode)
        return;
    if (aPath.IsEmpty() && iCurrentNode < nav->GetNodeCount()) {
        if (nav->FindPath(iCurrentNode, iTargetNode, aPath)) {
            // The limit is applied while the path still ends with the current node, so that the
            // first segment counts. That node is then removed, leaving the first one to walk to.
            // If the limit kept nothing else, the path is now empty and the target is the current
            // node, which the next frame clears.
            LimitCurrentPathLength();
            fSegmentProgress = 0.0f;
            aPath.RemoveLast();
        }
    }
    // No path found, or a current node that is not on the mesh: nothing to
    // follow.
    if (aPath.IsEmpty())
        return;
    uint32_t const m = aPath.GetLast();
    // A node is reserved once, when it becomes the next one; on later frames it is already held by
    // this walk and must not be tested, or the object would wait for itself.
    if (m != iNextNode) {
        if (nav->IsNodeInUseAt(m)) {
            Wait(dt);
            return;
        }
        iNextNode = m;
        fWaitTime = 0.0f;
        HoldNode(nav, m);
    }
    fCurrentSpeed = Math::Min(fSpeedLimit, fCurrentSpeed + fAcceleration * 0.5f * dt);
    float w = 0.0f;
    if (fCurrentSpeed > 0.0f) {
        w = fCurrentSpeed * dt;
        // w is the distance to cover in this frame, r what is left of the segment. At speed 10 and
        // dt 0.5, w is 5; halfway along a segment of 4, r is 2, so the node is passed and 3 goes
        // into the next segment.
        float r = (nav->GetNodePositionAt(iNextNode) - nav->GetNodePositionAt(iCurrentNode)).Length() *
                  (1.0f - fSegmentProgress);
        while (w > r) {
            aPath.RemoveLast();
            fSegmentProgress = 0.0f;
            iPreviousNode = iCurrentNode;
            iCurrentNode = iNextNode;
            // Released first, then held, so the current node stays marked even if both ids are the
            // same.
            ReleaseNode(nav, iPreviousNode);
            HoldNode(nav, iCurrentNode);
            if (!aPath.IsEmpty()) {
                uint32_t const following = aPath.GetLast();
                // iNextNode still equals the current node here, so the next frame tests the
                // following node again.
                if (nav->IsNodeInUseAt(following)) {
                    Wait(dt);
                    return;
                }
                fWaitTime = 0.0f;
                iNextNode = following;
                HoldNode(nav, following);
            }
            // The path is used up: zeroing both ends the loop and leaves the position alone below.
            if (iCurrentNode == iNextNode) {
                w = 0.0f;
                r = 0.0f;
            } else {
                w -= r;
                r = (nav->GetNodePositionAt(iNextNode) - nav->GetNodePositionAt(iCurrentNode)).Length();
            }
        }
    }
    float const segment = (nav->GetNodePositionAt(iNextNode) - nav->GetNodePositionAt(iCurrentNode)).Length();
    fSegmentProgress = Math::Min(1.0f, fSegmentProgress + w * Math::InvIfNotNull(segment));
    Transform &transform = pObject->GetTransform();
    if (w > 0.0f) {
        Vector3 p = ComputeNextPosition(iNextNode);
        p.y += fYOffset;
        // The step gives the direction and fCurrentSpeed the length, so this must be read before
        // the object is moved.
        vCurrentVelocity = p - transform.GetTranslation(Transform::kSpaceGlobal);
        vCurrentVelocity.SetLength(fCurrentSpeed);
        transform.SetTranslation(p, Transform::kSpaceGlobal);
    }
    // Straight-line distance, not the length of path left.
    fTargetNodeDistance =
        (transform.GetTranslation(Transform::kSpaceParent) - nav->GetNodePositionAt(iTargetNode)).Length();
}

// x and z follow a Catmull-Rom curve, which needs the nodes before and after the segment; where
// one is missing, the segment's own end stands in. Height is linear, so it stays between the two
// nodes: from 2 to 4 at t 0.25 gives 2.5. The last path entry must be next, since the one before
// it is taken as the node after.
Vector3 NAVController::ComputeNextPosition(uint32_t next)
{
    SceneNavigationManager *nav = GetNavigation();
    Vector3 const &c = nav->GetNodePositionAt(iCurrentNode);
    if (next == iCurrentNode)
        return c;
    fSegmentProgress = Math::Clamp(fSegmentProgress, 0.0f, 1.0f);
    float const t = fSegmentProgress;
    Vector3 const &n = nav->GetNodePositionAt(next);
    Vector3 const &p = iPreviousNode != kNoNode ? nav->GetNodePositionAt(iPreviousNode) : c;
    Vector3 const &a = aPath.GetCount() >= 2 ? nav->GetNodePositionAt(aPath[aPath.GetCount() - 2]) : n;
    return Vector3(Math::EvaluateCatmullRom(p.x, c.x, n.x, a.x, t), c.y + (n.y - c.y) * t,
                   Math::EvaluateCatmullRom(p.z, c.z, n.z, a.z, t));
}

bool NAVController::Reinit()
{
    // The marks must go before the ids are cleared below, as the ids are the only record of which
    // nodes are held.
    if (SceneNavigationManager *nav = GetNavigation()) {
        ReleaseNode(nav, iPreviousNode);
        ReleaseNode(nav, iCurrentNode);
        ReleaseNode(nav, iNextNode);
    }
    fCurrentSpeed = 0.0f;
    iPreviousNode = kNoNode;
    iCurrentNode = kNoNode;
    iNextNode = kNoNode;
    iTargetNode = kNoNode;
    fAcceleration = kDefaultAcceleration;
    fSpeedLimit = kDefaultSpeedLimit;
    fPathMaxLength = std::numeric_limits<float>::max();
    aPath.RemoveAll(true);
    vCurrentVelocity = Vector3(0.0f, 0.0f, 0.0f);
    fMaxWaitTime = kDefaultMaxWaitTime;
    fWaitTime = 0.0f;
    return true;
}

// The path is not copied: if its own is empty, the copy searches for one when it next runs.
bool NAVController::Copy(NAVController const *other)
{
    if (other == nullptr)
        return false;
    iCurrentNode = other->iCurrentNode;
    fCurrentSpeed = other->fCurrentSpeed;
    iTargetNode = other->iTargetNode;
    fAcceleration = other->fAcceleration;
    fSpeedLimit = other->fSpeedLimit;
    fMaxWaitTime = other->fMaxWaitTime;
    return true;
}

bool NAVController::Load(File &file)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    return section.Close();
}

// Writes an empty section, which Load opens and closes; nothing of the walk is stored.
bool NAVController::Save(File &file) const
{
    file.BeginWriteSection();
    file.EndWriteSection();
    return true;
}

} // namespace Tovarin::EngineCore
