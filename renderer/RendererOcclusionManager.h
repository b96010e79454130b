#pragma once

#include "foundation/Array.h"
#include "foundation/Matrix44.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXMaterial;
class GFXMesh;
class Object;
class ObjectCameraAttributes;
class Renderer;

// Hides objects that lie behind occluders by hardware occlusion queries.
// Each camera keeps its own state (ObjectCameraAttributes::OcclusionData).
// Per camera and frame: the display-list builder collects the results of
// the queries of an earlier frame, hides what was invisible in more
// consecutive results than the threshold, and lists new candidates; the
// opaque pass draws the occluders, then submits one query per candidate,
// drawing the candidate's world bounding box with a unit box. Results are
// read without waiting: one not ready yet stops the reading until a later
// frame, and no new query is made for that camera meanwhile.
class RendererOcclusionManager
{
public:
    static constexpr uint32_t kDefaultOccludedFramesThreshold = 1;
    static constexpr float kDefaultOccludeeMaxSize = 9999.0f;

    // Makes the unit box mesh and its material; without either, no query is
    // ever submitted.
    explicit RendererOcclusionManager(Renderer *owner = nullptr);
    // Destroys the occlusion queries the manager made, whichever camera
    // keeps them.
    ~RendererOcclusionManager();
    // The box mesh and material are held once: a manager is never copied.
    RendererOcclusionManager(RendererOcclusionManager const &) = delete;
    RendererOcclusionManager &operator=(RendererOcclusionManager const &) = delete;

    Renderer *GetRenderer() const { return pRenderer; }
    void Enable(bool enable) { bEnabled = enable; }
    bool IsEnabled() const { return bEnabled; }
    // Debug drawing shows the query boxes: the box material writes depth
    // exactly while it is on.
    void EnableDebugDraw(bool enable);
    bool IsDebugDrawEnabled() const { return bDebugDraw; }
    float GetOccludeeMaxSize() const { return fOccludeeMaxSize; }
    void SetOccludeeMaxSize(float size) { fOccludeeMaxSize = size; }
    uint32_t GetOccludedFramesThreshold() const { return iOccludedFramesThreshold; }
    GFXMesh *GetBoxMesh() const { return pBoxMesh; }
    GFXMaterial *GetBoxMaterial() const { return pBoxMaterial; }

    // Whether the object counts as hidden for the camera: invisible in more
    // consecutive results than the threshold. Never while disabled.
    bool IsOccluded(ObjectCameraAttributes *camera, Object *object) const;
    // Notes that an occluder was drawn for the camera this frame, unless its
    // results are pending.
    void AddOccluder(ObjectCameraAttributes *camera, Object *object) const;
    // Lists the object to be tested this frame, unless the camera's results
    // are pending.
    void AddQuery(ObjectCameraAttributes *camera, Object *object) const;
    // Issues this frame's queries of the camera in one instanced draw, with
    // the current colour and depth writes and the depth test on.
    void SubmitQueries(ObjectCameraAttributes *camera);
    // Reads the results of earlier queries of the camera, without waiting.
    void CollectResults(ObjectCameraAttributes *camera);
    // Draws the object's world bounding box with the current device set-up.
    void DrawObjectAABox(Object *object);

private:
    void SetUpDeviceForBoxes();

    Renderer *pRenderer;
    bool bEnabled = true;
    bool bDebugDraw = false;
    uint32_t iOccludedFramesThreshold = kDefaultOccludedFramesThreshold;
    float fOccludeeMaxSize = kDefaultOccludeeMaxSize;
    GFXMesh *pBoxMesh = nullptr;
    GFXMaterial *pBoxMaterial = nullptr;
    // The current submission: query ids and the boxes' model matrices.
    Array<uintptr_t> aQueryIds;
    Array<Matrix44> aQueryMatrices;
};

} // namespace Tovarin::EngineCore
