#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/RefCounter.h"
#include "foundation/String.h"
#include "object/Object.h"
#include "scene/SceneDynamicsManager.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A scene and its object tables: one of all its objects, one per object
// type bit and one per controller kind, each in the order the objects were
// added. Each listed object holds one reference for the scene. A scene is
// shared by counted references; its ID is the CRC-32 of its name.
class ObjectModel;

class Scene : public RefCounter
{
public:
    using ObjectTable = Array<Object *>;

    Scene() = default;
    explicit Scene(String const &name) { SetName(name); }
    ~Scene() override;

    void Release() override { ReleaseObject(this); }

    String const &GetName() const { return sName; }
    void SetName(String const &name);
    uint32_t GetID() const { return iID; }

    // Lists the object in the table of all objects, in the table of each of
    // its type bits and in the table of each controller it has.
    void AddObject(Object *object);
    // The same for a game's object; the flag tells whether the object's ID
    // is not a runtime ID. The object learns its scene.
    void AddObject(Object *object, bool) { AddObject(object); }
    // Unlists the object from every table; false when it was not listed.
    bool RemoveObject(Object *object, bool);
    // The listed object with that ID, or null.
    Object *GetObject(uint32_t id) const;
    void DeactivateAllObjects();

    // Lists a listed object again in the type and controller tables, after
    // its kinds or controllers changed.
    void UpdateFastAccessCacheForObject(Object *object);

    ObjectTable const &GetObjectTable() const { return aObjects; }
    // The table of one type bit; null when type is not exactly one bit.
    ObjectTable const *GetObjectTableOfType(uint32_t type) const;
    ObjectTable const &GetObjectTableWithController(Object::ControllerType controller) const
    {
        return aControlledObjects[controller];
    }

    // Collects what the scene's objects of the kinds refer to (kinds
    // 0x7FFFFFFF: every object; 0: objects without attributes; otherwise
    // objects with any of the kind bits), each reference appended once; skip
    // tells the objects to leave their models' templates out. True when
    // anything was appended.
    bool SearchReferencedResources(uint32_t kinds, Resource::Type type, Array<ResourceRef> &out,
                                   bool onlyModified, bool skip, bool skipTerrain) const;
    // Collects the models the scene's objects of the kinds were made from,
    // unless skipObjects; true when anything was appended.
    bool SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out, bool skipObjects) const;

    // Life of the scene's content.
    bool Load()
    {
        bLoaded = true;
        return true;
    }
    bool IsLoaded() const { return bLoaded; }
    void Clear()
    {
        bLoaded = false;
        oDynamicsManager.Clear();
    }
    void Reinit() { oDynamicsManager.Reinit(); }
    void RunOneFrame(float dt, uint32_t) { oDynamicsManager.RunOneFrame(dt); }

    // Background loading of the scene's resources; the status runs from 0
    // to 1, and is -1 while nothing is preloading.
    bool StartPreloading(Array<String> const &, unsigned char)
    {
        fPreloadingStatus = 0.0f;
        return true;
    }
    void StopPreloading(bool) { fPreloadingStatus = -1.0f; }
    void StepPreloading() {}
    float GetPreloadingStatus() const { return fPreloadingStatus; }

    // The IDs of the users in the scene, as the game last told it.
    void AddPlayer(uint32_t id) { hPlayers.Add(id, id); }
    void RemovePlayer(uint32_t id) { hPlayers.Remove(id); }
    bool HasPlayer(uint32_t id) const { return hPlayers.Contains(id); }
    uint32_t GetPlayerCount() const { return hPlayers.GetCount(); }
    uint32_t GetPlayerIDAt(uint32_t i) const { return *hPlayers.GetKeyAt(i); }
    void RemovePlayerAt(uint32_t i) { hPlayers.RemoveAt(i); }
    void RemoveAllPlayers() { hPlayers.RemoveAll(true); }

    // The camera the scene is drawn from, referenced.
    Object *GetCurrentCamera() const { return pCurrentCamera; }
    void SetCurrentCamera(Object *camera);
    void ForceDistanceClippingHardUpdate() {}

    // Rigid-body dynamics and static collision of the scene.
    SceneDynamicsManager &GetDynamicsManager() { return oDynamicsManager; }

private:
    String sName;
    uint32_t iID = 0;
    bool bLoaded = false;
    float fPreloadingStatus = -1.0f;
    Object *pCurrentCamera = nullptr;
    IntegerHashTable<uint32_t> hPlayers;
    ObjectTable aObjects;
    ObjectTable aTypedObjects[Object::kTypeBitCount];
    ObjectTable aControlledObjects[Object::kControllerTypeCount];
    // The destructor's body removes the objects, and with them their static
    // geometry, while the manager still exists.
    SceneDynamicsManager oDynamicsManager{this};
};

} // namespace Tovarin::EngineCore
