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
    if (model != nullptr)
        object->Copy(*model->GetDefaultObject(), true);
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
    if (!hRuntimeObjects.Add(id, object)) {
        Log::Warning(LogCategory::kDebug, "Could not create a runtime object : ID already in use...");
        return false;
    }
    object->AddRef();
    if (object->IsKindOf(Object::kTypeGroup)) {
        for (uint32_t i = 0; i < object->GetChildCount(); ++i) {
            Object *child = object->GetChildAt(i);
            uint32_t childID = iNextValidRuntimeObjectID++;
            child->SetID(childID);
            if (!AddRuntimeObjectRecursive(childID, child))
                return false;
        }
    }
    return true;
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

bool Game::DestroyRuntimeObjectNow(uint32_t id, bool withChildren)
{
    Object *object = GetRuntimeObject(id);
    if (object == nullptr)
        return false;
    hRuntimeObjects.Remove(id);
    if (object->IsActive()) {
        object->SetActive(false);
        object->OnDeactivate();
    }
    if (ObjectGroupAttributes *group = object->GetGroupAttributes()) {
        if (withChildren) {
            while (group->GetSubObjectCount() > 0) {
                Object *child = group->GetSubObjectAt(0);
                child->AddRef();
                if (!DestroyRuntimeObjectNow(child->GetID(), true) && child->GetParent() == object) {
                    // A child that is not a runtime object only leaves the group.
                    group->RemoveAllSubObjects(true);
                }
                child->Release();
            }
        } else
            group->RemoveAllSubObjects(true);
    }
    if (Object *parent = object->GetParent())
        parent->GetGroupAttributes()->RemoveSubObject(object, true);
    InvalidateObjectReferences(object);
    if (Scene *scene = object->GetScene())
        scene->RemoveObject(object, false);
    object->Release();
    return true;
}

void Game::DestroyRuntimeObjectDeferred(Object *object, bool withChildren)
{
    if (ObjectGroupAttributes *group = object->GetGroupAttributes()) {
        if (withChildren)
            for (uint32_t i = 0; i < group->GetSubObjectCount(); ++i) {
                Object *child = group->GetSubObjectAt(i);
                if (IsRuntimeID(child->GetID()) && GetRuntimeObject(child->GetID()) == child)
                    DestroyRuntimeObjectDeferred(child, true);
            }
        group->RemoveAllSubObjects(true);
        object->DestroyGroupAttributes();
    }
    object->SetToBeDeleted(true);
    aPendingRuntimeObjectDestructions.Add(object->GetID());
    InvalidateObjectReferences(object);
}

void Game::DestroyAllRuntimeObjects()
{
    while (!hRuntimeObjects.IsEmpty()) {
        Object *object = *hRuntimeObjects.GetAt(0);
        while (object->GetParent() != nullptr && IsRuntimeID(object->GetParent()->GetID()))
            object = object->GetParent();
        if (!DestroyRuntimeObjectNow(object->GetID(), false)) {
            Object *first = *hRuntimeObjects.GetAt(0);
            hRuntimeObjects.RemoveAt(0);
            first->Release();
        }
    }
    iNextValidRuntimeObjectID = kFirstRuntimeObjectID;
}

void Game::DestroyRuntimeObjectsOfScene(Scene *scene)
{
    for (uint32_t i = 0; i < hRuntimeObjects.GetCount();) {
        Object *object = *hRuntimeObjects.GetAt(i);
        if (object->GetScene() == scene && DestroyRuntimeObjectNow(*hRuntimeObjects.GetKeyAt(i), false))
            i = 0;
        else
            ++i;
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

void Game::InvalidateObjectReferences(Object const *object)
{
    if (pMessageManager != nullptr)
        pMessageManager->InvalidateObjectReferences(object);
    for (uint32_t i = 0; i < hPlayers.GetCount(); ++i)
        (*hPlayers.GetAt(i))->InvalidateObjectReferences(object);
}

} // namespace Tovarin::EngineCore
