#pragma once

#include "foundation/Array.h"
#include "foundation/Vector3.h"

#include <cstdint>
#include <limits>

namespace Tovarin::EngineCore {

class File;
class Object;
class SceneNavigationManager;

// Moves an object over its scene's navigation mesh: from its current node
// towards a target node of the same cluster, along a searched path, at a
// speed that accelerates up to a limit. Nodes held by other navigating
// objects make it wait; a long wait drops the path so that it is searched
// again.
class NAVController
{
public:
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;
    static constexpr uint32_t kNoCluster = 0xFFFFFFFFu;
    static constexpr float kDefaultAcceleration = 1.0f;
    static constexpr float kDefaultSpeedLimit = 10.0f;
    static constexpr float kDefaultMaxWaitTime = 1.0f;

    NAVController() = default;
    NAVController(NAVController const &) = default;
    NAVController &operator=(NAVController const &) = default;
    ~NAVController();

    Object *GetObjectA() const { return pObject; }
    Object *GetObject() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }

    uint32_t GetCurrentPathNodeCount() const { return aPath.GetCount(); }
    uint32_t GetCurrentPathNodeAt(uint32_t i) const { return aPath[i]; }
    void ResetCurrentPath() { aPath.RemoveAll(false); }
    // Forgets the path being followed and frees its storage.
    void RemoveAllPathNodes() { aPath.RemoveAll(true); }

    float GetCurrentSpeed() const { return fCurrentSpeed; }
    uint32_t GetCurrentNode() const { return iCurrentNode; }
    uint32_t GetNextNode() const { return iNextNode; }
    uint32_t GetTargetNode() const { return iTargetNode; }
    uint32_t GetCurrentCluster() const { return iCurrentCluster; }
    float GetAcceleration() const { return fAcceleration; }
    void SetAcceleration(float a) { fAcceleration = a; }
    float GetSpeedLimit() const { return fSpeedLimit; }
    void SetSpeedLimit(float limit) { fSpeedLimit = limit < 0.0f ? 0.0f : limit; }
    Vector3 const &GetCurrentVelocity() const { return vCurrentVelocity; }
    float GetTargetNodeDistance() const { return fTargetNodeDistance; }
    float GetYOffset() const { return fYOffset; }
    void SetYOffset(float y);
    float GetPathMaxLength() const { return fPathMaxLength; }
    void SetPathMaxLength(float length);
    float GetMaxWaitTime() const { return fMaxWaitTime; }
    void SetMaxWaitTime(float t) { fMaxWaitTime = t; }
    float GetWaitTime() const { return fWaitTime; }

    // A node index past the mesh counts as none.
    void SetCurrentNode(uint32_t node);
    void SetNearestCurrentNode();
    // False when the node is in another cluster (the target is then none).
    bool SetTargetNode(uint32_t node);

    bool RunOneFrame(float dt);
    void RunOneFramePathFinding(float dt);
    bool Reinit();
    bool Copy(NAVController const *other);
    // The object record's navigation section is empty.
    bool Load(File &file);
    bool Save(File &file) const;

private:
    SceneNavigationManager *GetNavigation() const;
    void ReleaseNode(SceneNavigationManager *nav, uint32_t node) const;
    void HoldNode(SceneNavigationManager *nav, uint32_t node) const;
    void LimitCurrentPathLength();
    Vector3 ComputeNextPosition(uint32_t next);
    void Wait(float dt);

    Object *pObject = nullptr;
    Array<uint32_t> aPath;
    float fCurrentSpeed = 0.0f;
    float fSegmentProgress = 0.0f;
    uint32_t iPreviousNode = kNoNode;
    uint32_t iCurrentNode = kNoNode;
    uint32_t iNextNode = kNoNode;
    uint32_t iTargetNode = kNoNode;
    float fAcceleration = kDefaultAcceleration;
    float fSpeedLimit = kDefaultSpeedLimit;
    Vector3 vCurrentVelocity{0.0f, 0.0f, 0.0f};
    float fTargetNodeDistance = 0.0f;
    float fYOffset = 0.0f;
    float fPathMaxLength = std::numeric_limits<float>::max();
    uint32_t iCurrentCluster = kNoCluster;
    float fMaxWaitTime = kDefaultMaxWaitTime;
    float fWaitTime = 0.0f;
};

} // namespace Tovarin::EngineCore
