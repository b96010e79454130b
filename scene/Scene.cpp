#include "scene/Scene.h"

#include "foundation/Crc32.h"
#include "kernel/SceneObjectIterator.h"

namespace Tovarin::EngineCore {

namespace {

// The position of the one set bit of type, or -1 when it has none or more.
int GetTypeBitIndex(uint32_t type)
{
    if (type == 0 || (type & (type - 1)) != 0)
        return -1;
    int index = 0;
    while ((type >> index) != 1u)
        ++index;
    return index < int(Object::kTypeBitCount) ? index : -1;
}

} // namespace

void Scene::SetName(String const &name)
{
    sName = name;
    iID = Crc32::Compute(name.GetLength(), name.GetBuffer(), 0);
}

Scene::~Scene()
{
    SetCurrentCamera(nullptr);
    while (!aObjects.IsEmpty())
        RemoveObject(aObjects.GetLast(), false);
}

void Scene::AddObject(Object *object)
{
    if (object == nullptr || aObjects.Contains(object))
        return;
    aObjects.Add(object);
    object->SetScene(this);
    UpdateFastAccessCacheForObject(object);
}

bool Scene::RemoveObject(Object *object, bool)
{
    if (object == nullptr || !aObjects.Remove(object))
        return false;
    for (uint32_t bit = 0; bit < Object::kTypeBitCount; ++bit)
        aTypedObjects[bit].Remove(object);
    for (uint32_t c = 0; c < Object::kControllerTypeCount; ++c)
        aControlledObjects[c].Remove(object);
    if (object == pCurrentCamera)
        SetCurrentCamera(nullptr);
    // The scene's reference goes last: it may be the object's final one.
    if (object->GetScene() == this)
        object->SetScene(nullptr);
    return true;
}

void Scene::UpdateFastAccessCacheForObject(Object *object)
{
    if (object == nullptr || !aObjects.Contains(object))
        return;
    for (uint32_t bit = 0; bit < Object::kTypeBitCount; ++bit) {
        if ((object->GetType() & (1u << bit)) != 0)
            aTypedObjects[bit].AddIfNotPresent(object);
        else
            aTypedObjects[bit].Remove(object);
    }
    for (uint32_t c = 0; c < Object::kControllerTypeCount; ++c) {
        if (object->HasController(Object::ControllerType(c)))
            aControlledObjects[c].AddIfNotPresent(object);
        else
            aControlledObjects[c].Remove(object);
    }
}

bool Scene::SearchReferencedResources(uint32_t kinds, Resource::Type type, Array<ResourceRef> &out,
                                      bool onlyModified, bool skip, bool) const
{
    // Objects are all the scene holds that refers to resources; it has no
    // terrain to skip.
    bool added = false;
    SceneObjectIterator iterator(this);
    for (Object *object = iterator.GetFirstObject(Object::Type(kinds)); object != nullptr;
         object = iterator.GetNextObject())
        added = object->SearchReferencedResources(type, out, onlyModified, skip) || added;
    return added;
}

bool Scene::SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out, bool skipObjects) const
{
    bool added = false;
    if (skipObjects)
        return false;
    SceneObjectIterator iterator(this);
    for (Object *object = iterator.GetFirstObject(Object::Type(kinds)); object != nullptr;
         object = iterator.GetNextObject())
        added = object->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

Object *Scene::GetObject(uint32_t id) const
{
    for (uint32_t i = 0; i < aObjects.GetCount(); ++i)
        if (aObjects[i]->GetID() == id)
            return aObjects[i];
    return nullptr;
}

void Scene::DeactivateAllObjects()
{
    // Each object that was active hears of it: its AI, its sounds and its
    // collider.
    for (uint32_t i = 0; i < aObjects.GetCount(); ++i) {
        Object *object = aObjects[i];
        if (!object->IsActive())
            continue;
        object->SetActive(false);
        object->OnDeactivate();
    }
}

void Scene::SetCurrentCamera(Object *camera)
{
    if (camera == pCurrentCamera)
        return;
    if (camera != nullptr)
        camera->AddRef();
    Object *previous = pCurrentCamera;
    pCurrentCamera = camera;
    if (previous != nullptr)
        previous->Release();
}

Scene::ObjectTable const *Scene::GetObjectTableOfType(uint32_t type) const
{
    int index = GetTypeBitIndex(type);
    return index < 0 ? nullptr : &aTypedObjects[index];
}

} // namespace Tovarin::EngineCore
