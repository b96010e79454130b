#pragma once

#include "foundation/Array.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class SceneDynamicsManager;

// The collider kind of an object: makes the object's shape mesh a static
// obstacle of the scene's dynamics. While the object is in a scene, the
// scene's dynamics manager holds one static triangle mesh per subset of the
// shape mesh; the collider keeps their IDs, moves them with the object and
// switches them on and off.
class ObjectColliderAttributes : public ObjectAttributes
{
public:
    static constexpr uint32_t kFlagDisableWhenObjectInactive = 0x1;
    static constexpr uint32_t kFlagAlwaysDisabled = 0x2;
    static constexpr uint32_t kStateEnabled = 0x1;

    ObjectColliderAttributes() = default;
    ~ObjectColliderAttributes() override;

    bool Load(File &file, unsigned char version) override;
    bool Save(File &file) override;
    bool Copy(Object const *source) override;

    void AddSceneStaticGeomID(uint32_t id) { aStaticGeomIDs.AddIfNotPresent(id); }
    void RemoveSceneStaticGeomID(uint32_t id) { aStaticGeomIDs.Remove(id); }
    uint32_t GetSceneStaticGeomIDCount() const { return aStaticGeomIDs.GetCount(); }
    uint32_t GetSceneStaticGeomIDAt(uint32_t i) const { return aStaticGeomIDs[i]; }

    bool IsEnabled() const { return (iState & kStateEnabled) != 0; }
    bool GetDisableWhenObjectInactive() const { return (iFlags & kFlagDisableWhenObjectInactive) != 0; }
    bool GetAlwaysDisabled() const { return (iFlags & kFlagAlwaysDisabled) != 0; }
    uint32_t GetFlags() const { return iFlags; }
    void SetDisableWhenObjectInactive(bool on);
    void SetAlwaysDisabled(bool on);
    // Rebuilds the geometries, for example after the shape's mesh changed.
    void UpdateSceneStaticGeomData();

protected:
    void EnableSceneStaticGeoms(bool enable);
    void OnObjectChanged() override;
    void OnObjectSceneWillChange() override;
    void OnObjectSceneChanged() override;
    void OnObjectUpdate() override;
    void OnObjectActivate() override;
    void OnObjectDeactivate() override;
    bool ComputeBoundingBox(Box &box) override { return ComputeZeroBoundingBox(box); }

private:
    SceneDynamicsManager *GetSceneDynamicsManager() const;

    uint32_t iFlags = 0;
    uint32_t iState = kStateEnabled;
    Array<uint32_t> aStaticGeomIDs;
};

} // namespace Tovarin::EngineCore
