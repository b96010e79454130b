#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "kernel/Game.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"
#include "kernel/MessageManager.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"
#include "script/AIVariable.h"

#include <algorithm>

namespace Tovarin::EngineCore {

namespace {

bool IsRuntimeID(uint32_t id) { return (id & Game::kRuntimeObjectIDFlag) != 0; }

} // namespace

Object *Game::GetRuntimeObject(uint32_t id) const
{
    Object *const *object = hRuntimeObjects.Get(id);
    return object != nullptr ? *object : nullptr;
}

Object *Game::CreateRuntimeObject(ObjectModel *model, uint32_t id)
{
    if (id == kRuntimeObjectIDFlag)
        id = iNextValidRuntimeObjectID++;
    else if (!IsRuntimeID(id)) {
        Log::Warning(LogCategory::kDebug,
                     "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    } else
        iNextValidRuntimeObjectID = std::max(iNextValidRuntimeObjectID, id + 1);

    ObjectFactory *factory = Kernel::GetInstance()->GetObjectFactory();
    Object *object = factory != nullptr ? factory->CreateObject(Object::kTypeDummy, id) : nullptr;
    if (object == nullptr) {
        Log::Warning(LogCategory::kDebug,
                     "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    // A model whose default object found no memory links the object alone.
    if (Object const *from = model != nullptr ? model->GetDefaultObject() : nullptr)
        object->Copy(*from, true);
    else if (model != nullptr)
        object->SetModel(model);
    if (!AddRuntimeObjectRecursive(id, object)) {
        // The entries already made for the object and its children go again.
        if (GetRuntimeObject(id) == object)
            DestroyRuntimeObjectNow(id, true);
        object->Release();
        return nullptr;
    }
    object->Release();
    return object;
}

bool Game::AddRuntimeObjectRecursive(uint32_t id, Object *object)
{
    // Depth first, each sub-object numbered as it is reached, with the
    // objects still to visit in a list rather than on the call stack.
    Array<Object *> pending;
    for (;;) {
        if (!hRuntimeObjects.Add(id, object)) {
            Log::Warning(LogCategory::kDebug, "Could not create a runtime object : ID already in use...");
            return false;
        }
        object->AddRef();
        if (object->IsKindOf(Object::kTypeGroup))
            for (uint32_t i = object->GetChildCount(); i-- > 0;)
                if (pending.AddDoubling(object->GetChildAt(i)) == Array<Object *>::kInvalidIndex) {
                    Log::Warning(LogCategory::kDebug, "Could not create a runtime object : out of memory");
                    return false;
                }
        if (pending.IsEmpty())
            return true;
        object = pending.GetLast();
        pending.RemoveLast();
        id = iNextValidRuntimeObjectID++;
        object->SetID(id);
    }
}

bool Game::DestroyRuntimeObject(uint32_t id, bool deferred, bool withChildren)
{
    if (!IsRuntimeID(id)) {
        Log::Warning(LogCategory::kDebug, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    if (!deferred)
        return DestroyRuntimeObjectNow(id, withChildren);
    if (Object *object = GetRuntimeObject(id))
        DestroyRuntimeObjectDeferred(object, withChildren);
    return true;
}

void Game::BeginRuntimeObjectDestruction(Object *object)
{
    hRuntimeObjects.Remove(object->GetID());
    if (object->IsActive()) {
        object->SetActive(false);
        object->OnDeactivate();
    }
}

void Game::EndRuntimeObjectDestruction(Object *object)
{
    if (Object *parent = object->GetParent())
        parent->GetGroupAttributes()->RemoveSubObject(object, true);
    InvalidateObjectReferences(object);
    if (Scene *scene = object->GetScene())
        scene->RemoveObject(object, false);
    object->Release();
}

bool Game::DestroyRuntimeObjectNow(uint32_t id, bool withChildren)
{
    Object *object = GetRuntimeObject(id);
    if (object == nullptr)
        return false;
    BeginRuntimeObjectDestruction(object);
    ObjectGroupAttributes *ownGroup = object->GetGroupAttributes();
    if (!withChildren || ownGroup == nullptr || ownGroup->GetSubObjectCount() == 0) {
        if (ownGroup != nullptr)
            ownGroup->RemoveAllSubObjects(true);
        EndRuntimeObjectDestruction(object);
        return true;
    }
    // Children go before their parent, each with its own children: the
    // objects being destroyed are kept in a list, each with the child it
    // holds a reference on while that child goes.
    struct Open
    {
        Object *object;
        Object *heldChild;
    };
    Array<Open> open;
    if (open.Add({object, nullptr}) == Array<Open>::kInvalidIndex) {
        Log::Warning(LogCategory::kDebug, "Runtime object destroyed without its children: out of memory");
        if (ObjectGroupAttributes *group = object->GetGroupAttributes())
            group->RemoveAllSubObjects(true);
        EndRuntimeObjectDestruction(object);
        return true;
    }
    while (!open.IsEmpty()) {
        Object *current = open.GetLast().object;
        ObjectGroupAttributes *group = current->GetGroupAttributes();
        if (group != nullptr && group->GetSubObjectCount() > 0) {
            Object *child = group->GetSubObjectAt(0);
            child->AddRef();
            Object *target = GetRuntimeObject(child->GetID());
            bool const listed = target != nullptr && open.Add({target, child}) != Array<Open>::kInvalidIndex;
            if (!listed) {
                // A child that is not a runtime object only leaves the group
                // (as do all, when the list cannot grow).
                if (target != nullptr)
                    Log::Warning(LogCategory::kDebug,
                                 "Runtime object destroyed without its children: out of memory");
                if (child->GetParent() == current || target != nullptr)
                    group->RemoveAllSubObjects(true);
                child->Release();
                continue;
            }
            BeginRuntimeObjectDestruction(target);
            continue;
        }
        Open const done = open.GetLast();
        open.RemoveLast();
        EndRuntimeObjectDestruction(done.object);
        if (done.heldChild != nullptr)
            done.heldChild->Release();
    }
    return true;
}

void Game::DestroyRuntimeObjectDeferred(Object *object, bool withChildren)
{
    // The runtime children are marked before their parent lets them go;
    // the parents waiting for their children are kept in a list.
    ObjectGroupAttributes const *ownGroup = object->GetGroupAttributes();
    bool const walk = withChildren && ownGroup != nullptr && ownGroup->GetSubObjectCount() > 0;
    Array<Object::WalkFrame> open;
    if (!walk || open.Add({object, 0, false, false}) == Array<Object::WalkFrame>::kInvalidIndex) {
        if (walk)
            Log::Warning(LogCategory::kDebug, "Runtime object destroyed without its children: out of memory");
        FinishDeferredRuntimeObjectDestruction(object);
        return;
    }
    while (!open.IsEmpty()) {
        Object::WalkFrame &frame = open.GetLast();
        ObjectGroupAttributes *group = frame.object->GetGroupAttributes();
        if (group != nullptr && frame.next < group->GetSubObjectCount()) {
            Object *child = group->GetSubObjectAt(frame.next++);
            if (IsRuntimeID(child->GetID()) && GetRuntimeObject(child->GetID()) == child &&
                open.AddDoubling({child, 0, false, false}) == Array<Object::WalkFrame>::kInvalidIndex)
                Log::Warning(LogCategory::kDebug,
                             "Runtime object destroyed without its children: out of memory");
            continue;
        }
        Object *done = frame.object;
        open.RemoveLast();
        FinishDeferredRuntimeObjectDestruction(done);
    }
}

void Game::FinishDeferredRuntimeObjectDestruction(Object *object)
{
    // An object that cannot be queued stays whole and unmarked, rather than
    // marked for a destruction that never comes; its marked children leave
    // it when they go.
    // A script may destroy any number of objects in one frame.
    if (aPendingRuntimeObjectDestructions.AddDoubling(object->GetID()) == Array<uint32_t>::kInvalidIndex) {
        Log::Warning(LogCategory::kDebug, "Runtime object not destroyed: out of memory");
        return;
    }
    if (ObjectGroupAttributes *group = object->GetGroupAttributes()) {
        group->RemoveAllSubObjects(true);
        object->DestroyGroupAttributes();
    }
    object->SetToBeDeleted(true);
    InvalidateObjectReferences(object);
}

void Game::DestroyAllRuntimeObjects()
{
    // The last entry of the table goes each time, so that no entry moves:
    // one taken from the front moved all the others, n times over. An
    // object going before its runtime parent leaves the parent's group; one
    // whose children are still there lets them go, and they follow.
    while (!hRuntimeObjects.IsEmpty()) {
        uint32_t const last = hRuntimeObjects.GetCount() - 1;
        if (!DestroyRuntimeObjectNow(*hRuntimeObjects.GetKeyAt(last), false)) {
            Object *object = *hRuntimeObjects.GetAt(last);
            hRuntimeObjects.RemoveAt(last);
            object->Release();
        }
    }
    iNextValidRuntimeObjectID = kFirstRuntimeObjectID;
}

void Game::DestroyRuntimeObjectsOfScene(Scene *scene)
{
    // From the last entry back, once over the table: an entry that goes
    // moves only those after it, which belong to other scenes.
    for (uint32_t i = hRuntimeObjects.GetCount(); i > 0;) {
        --i;
        Object *object = *hRuntimeObjects.GetAt(i);
        if (object->GetScene() == scene)
            DestroyRuntimeObjectNow(*hRuntimeObjects.GetKeyAt(i), false);
        // What a destruction releases may take other entries with it.
        i = std::min(i, hRuntimeObjects.GetCount());
    }
}

void Game::AdjustNextValidRuntimeObjectID()
{
    uint32_t next = kFirstRuntimeObjectID;
    for (uint32_t i = 0; i < hRuntimeObjects.GetCount(); ++i)
        next = std::max(next, *hRuntimeObjects.GetKeyAt(i) + 1);
    for (uint32_t i = 0; i < aPendingRuntimeObjectDestructions.GetCount(); ++i)
        next = std::max(next, aPendingRuntimeObjectDestructions[i] + 1);
    iNextValidRuntimeObjectID = next;
}

Object *Game::GetObjectA(uint32_t objectID, uint32_t sceneID) const
{
    if (sceneID == 0)
        return GetRuntimeObject(objectID);
    Scene *scene = GetReferencedScene(sceneID);
    return scene != nullptr && scene->IsLoaded() ? scene->GetObjectWithID(objectID) : nullptr;
}

// Script values name a runtime object with its serial number, and one that
// outlived its object names nothing: they are not walked for each object
// that goes, which made destroying n objects that a script's table holds
// cost n times the table.
void Game::InvalidateObjectReferences(Object const *object)
{
    if (object == nullptr)
        return;
    if (pMessageManager != nullptr)
        pMessageManager->InvalidateObjectReferences(object);
    if (IsRuntimeID(object->GetID()) && AIVariable::KeepsObjectSerials())
        return;
    for (uint32_t i = 0; i < hPlayers.GetCount(); ++i)
        (*hPlayers.GetAt(i))->InvalidateObjectReferences(object);
}

} // namespace Tovarin::EngineCore
