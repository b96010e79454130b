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
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        if (!GetSubObjectAt(i)->IsTemporary() && GetSubObjectAt(i)->GetParent() == owner)
            ++count;
    file << count;
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i) {
        Object *object = GetSubObjectAt(i);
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
    // The old parent's group lets go of it too, so that no list is left
    // holding an object it no longer has a reference on.
    if (Object *old = object->GetParent()) {
        ObjectGroupAttributes *oldGroup = old->GetGroupAttributes();
        uint32_t const oldIndex = oldGroup != nullptr ? oldGroup->FindSubObjectIndex(object) : kNotFound;
        if (oldIndex != kNotFound)
            oldGroup->RemoveSubObjectAt(oldIndex, keepGlobalTransform);
        else
            object->SetParent(nullptr, keepGlobalTransform);
    }
    object->SetParent(owner, keepGlobalTransform);
    uint32_t const count = GetSubObjectCount();
    bool listed = true;
    if (index == kAppend || index >= count) {
        object->iGroupSlot = aSubObjects.GetCount();
        listed = aSubObjects.AddDoubling(object) != Array<Object *>::kInvalidIndex;
    } else if (index == 0 && iFirst > 0) {
        aSubObjects[--iFirst] = object;
        object->iGroupSlot = iFirst;
    } else {
        uint32_t const slot = iFirst + index;
        aSubObjects.ReserveAhead(1);
        listed = aSubObjects.InsertAt(slot, object);
        if (listed) {
            object->iGroupSlot = slot;
            RenumberSlots(slot + 1, aSubObjects.GetCount());
        }
    }
    // Without memory to list it the object does not stay a sub-object.
    if (!listed)
        object->SetParent(nullptr, keepGlobalTransform);
    MarkOwnerBoundingVolumes();
    object->Release();
    return listed;
}

namespace {

thread_local uint64_t tSubObjectsMoved = 0;

} // namespace

uint64_t ObjectGroupAttributes::GetSubObjectsMoved() { return tSubObjectsMoved; }

void ObjectGroupAttributes::RenumberSlots(uint32_t from, uint32_t to)
{
    for (uint32_t slot = from; slot < to; ++slot) {
        aSubObjects[slot]->iGroupSlot = slot;
        ++tSubObjectsMoved;
    }
}

void ObjectGroupAttributes::CloseFrontGap()
{
    aSubObjects.RemoveAt(0, iFirst);
    iFirst = 0;
    RenumberSlots(0, aSubObjects.GetCount());
}

void ObjectGroupAttributes::DetachSubObject(Object *object, bool keepGlobalTransform)
{
    // An object that has since moved to another group stays with it.
    if (object->GetParent() != nullptr && object->GetParent() == GetObjectA())
        object->SetParent(nullptr, keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveSubObjectAt(uint32_t index, bool keepGlobalTransform)
{
    uint32_t const count = GetSubObjectCount();
    if (index >= count)
        return false;
    uint32_t const slot = iFirst + index;
    Object *object = aSubObjects[slot];
    if (index < count - 1 - index) {
        // Fewer before it than after: those before move up a slot, and the
        // gap at the front grows.
        for (uint32_t s = slot; s > iFirst; --s)
            aSubObjects[s] = aSubObjects[s - 1];
        aSubObjects[iFirst++] = nullptr;
        RenumberSlots(iFirst, slot + 1);
        // The gap is closed once it is larger than what is listed, so that
        // each removal moves one object at most, on average.
        if (iFirst > GetSubObjectCount())
            CloseFrontGap();
    } else {
        aSubObjects.RemoveAt(slot, 1);
        RenumberSlots(slot, aSubObjects.GetCount());
        if (GetSubObjectCount() == 0)
            CloseFrontGap();
    }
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
    uint32_t const first = iFirst;
    iFirst = 0;
    for (uint32_t i = first; i < subObjects.GetCount(); ++i)
        DetachSubObject(subObjects[i], keepGlobalTransform);
    MarkOwnerBoundingVolumes();
}

uint32_t ObjectGroupAttributes::FindSubObjectIndex(Object const *object) const
{
    if (object == nullptr)
        return kNotFound;
    uint32_t const slot = object->iGroupSlot;
    return slot >= iFirst && slot < aSubObjects.GetCount() && aSubObjects[slot] == object ? slot - iFirst
                                                                                          : kNotFound;
}

void ObjectGroupAttributes::SetAllSubObjectsVisible(bool visible)
{
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        GetSubObjectAt(i)->SetVisible(visible);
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
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        added = GetSubObjectAt(i)->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
    return added;
}

bool ObjectGroupAttributes::SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out) const
{
    bool added = false;
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        added = GetSubObjectAt(i)->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

bool ObjectGroupAttributes::ComputeBoundingBox(Box &box)
{
    if (GetSubObjectCount() == 0)
        return false;
    box = GetSubObjectAt(0)->GetBoundingBox();
    for (uint32_t i = 1; i < GetSubObjectCount(); ++i)
        box.Extend(GetSubObjectAt(i)->GetBoundingBox());
    return true;
}

} // namespace Tovarin::EngineCore
