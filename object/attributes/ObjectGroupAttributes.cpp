#include "object/attributes/ObjectGroupAttributes.h"

#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

ObjectGroupAttributes::~ObjectGroupAttributes() { RemoveAllSubObjects(true); }

bool ObjectGroupAttributes::Save(File &file)
{
    Object *owner = GetObjectA();
    file.BeginWriteSection();
    uint32_t count = 0;
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
        if (!aSubObjects[i]->IsTemporary() && aSubObjects[i]->GetParent() == owner)
            ++count;
    file << count;
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i) {
        Object *object = aSubObjects[i];
        if (object->IsTemporary() || object->GetParent() != owner)
            continue;
        file.BeginWriteSection();
        object->Save(file);
        file.EndWriteSection();
    }
    file.EndWriteSection();
    return !file.HasError();
}

bool ObjectGroupAttributes::Load(File &file, unsigned char)
{
    ObjectRecord::ReadSection section(file);
    if (!section.IsOpen())
        return false;
    uint32_t count = 0;
    file >> count;
    // Each entry holds at least its section's length.
    if (!ObjectRecord::CountFits(file, section, count, 4, "a sub-object count larger than its group"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        ObjectRecord::ReadSection entry(file);
        if (!entry.IsOpen())
            return false;
        if (entry.GetSize() == 0)
            continue;
        Object *object = Object::CreateFromRecord(file);
        if (object == nullptr)
            continue;
        bool const whole = entry.Close();
        if (whole)
            AddSubObject(object, false, kAppend);
        object->Release();
        if (!whole)
            return false;
    }
    return section.Close();
}

bool ObjectGroupAttributes::AddSubObject(Object *object, bool keepGlobalTransform, uint32_t index)
{
    Object *owner = GetObjectA();
    if (object == nullptr || owner == nullptr)
        return false;
    if (object->GetParent() == owner)
        return true;
    if (object == owner || object->IsAncestorOf(owner))
        return false;
    object->AddRef();
    Scene *scene = owner->GetScene();
    if (object->GetScene() != scene) {
        if (object->GetScene() != nullptr)
            object->GetScene()->RemoveObject(object, true);
        if (scene != nullptr)
            scene->AddObject(object, !object->IsRuntime());
    }
    if (object->GetParent() != nullptr)
        object->SetParent(nullptr, keepGlobalTransform);
    object->SetParent(owner, keepGlobalTransform);
    if (index == kAppend || index >= aSubObjects.GetCount())
        aSubObjects.Add(object);
    else
        aSubObjects.InsertAt(index, object);
    MarkOwnerBoundingVolumes();
    object->Release();
    return true;
}

void ObjectGroupAttributes::DetachSubObject(Object *object, bool keepGlobalTransform)
{
    // An object that has since moved to another group stays with it.
    if (object->GetParent() != nullptr && object->GetParent() == GetObjectA())
        object->SetParent(nullptr, keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveSubObjectAt(uint32_t index, bool keepGlobalTransform)
{
    if (index >= aSubObjects.GetCount())
        return false;
    Object *object = aSubObjects[index];
    aSubObjects.RemoveAt(index, 1);
    DetachSubObject(object, keepGlobalTransform);
    MarkOwnerBoundingVolumes();
    return true;
}

bool ObjectGroupAttributes::RemoveSubObject(Object *object, bool keepGlobalTransform)
{
    uint32_t const index = FindSubObjectIndex(object);
    return index != kNotFound && RemoveSubObjectAt(index, keepGlobalTransform);
}

void ObjectGroupAttributes::RemoveAllSubObjects(bool keepGlobalTransform)
{
    // The list is emptied first, so that a release that destroys a
    // sub-object never sees it listed here; taken, not copied, so that no
    // sub-object is left behind when memory is short.
    Array<Object *> subObjects;
    subObjects.TakeAll(aSubObjects);
    for (uint32_t i = 0; i < subObjects.GetCount(); ++i)
        DetachSubObject(subObjects[i], keepGlobalTransform);
    MarkOwnerBoundingVolumes();
}

uint32_t ObjectGroupAttributes::FindSubObjectIndex(Object const *object) const
{
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
        if (aSubObjects[i] == object)
            return i;
    return kNotFound;
}

void ObjectGroupAttributes::SetAllSubObjectsVisible(bool visible)
{
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
        aSubObjects[i]->SetVisible(visible);
}

void ObjectGroupAttributes::MarkOwnerBoundingVolumes()
{
    Object *owner = GetObjectA();
    if (owner == nullptr)
        return;
    owner->InvalidateBoundingVolumesInternal(false, false);
    if (Object *parent = owner->GetParent())
        parent->InvalidateBoundingVolumes(false);
}

bool ObjectGroupAttributes::Copy(Object const *source)
{
    RemoveAllSubObjects(true);
    ObjectGroupAttributes const *group = source != nullptr ? source->GetGroupAttributes() : nullptr;
    if (group == nullptr)
        return true;
    for (uint32_t i = 0; i < group->GetSubObjectCount(); ++i) {
        Object const *subObject = group->GetSubObjectAt(i);
        Object *copy = ObjectFactory::CreateObjectInCurrentFactory(subObject->GetType(), 0);
        if (copy == nullptr)
            continue;
        copy->Copy(*subObject, true);
        AddSubObject(copy, false, kAppend);
        copy->Release();
    }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(Resource::Type type, Array<ResourceRef> &out,
                                                      bool onlyModified, bool skipModel) const
{
    bool added = false;
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
        added = aSubObjects[i]->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
    return added;
}

bool ObjectGroupAttributes::SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out) const
{
    bool added = false;
    for (uint32_t i = 0; i < aSubObjects.GetCount(); ++i)
        added = aSubObjects[i]->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

bool ObjectGroupAttributes::ComputeBoundingBox(Box &box)
{
    if (aSubObjects.IsEmpty())
        return false;
    box = aSubObjects[0]->GetBoundingBox();
    for (uint32_t i = 1; i < aSubObjects.GetCount(); ++i)
        box.Extend(aSubObjects[i]->GetBoundingBox());
    return true;
}

} // namespace Tovarin::EngineCore
