/*
 * Manages the sub-objects of a group, keeping the list, each child's parent pointer, its scene and
 * its iGroupSlot in agreement. Adding an object brings it into the owner's scene, takes it out of
 * its old group and then lists it; removing unlists it first and then clears the parent. Load and
 * Copy make new children, hand them to AddSubObject and drop their own creation reference.
 * Searches and the bounding box are gathered by walking the list.
 */
#include "object/attributes/ObjectGroupAttributes.h"

#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModelList.h"
#include "object/ObjectRecord.h"
#include "scene/Scene.h"

namespace Tovarin::EngineCore {

ObjectGroupAttributes::~ObjectGroupAttributes() { RemoveAllSubObjects(true); }

bool ObjectGroupAttributes::Save(File &file)
{
    Object *owner = GetObjectA();
    file.BeginWriteSection();
    // Counted in a pass of its own because the number precedes the entries. The test must match
    // that of the writing loop: with three children, one of them temporary, the count is 2 and two
    // entries follow.
    uint32_t count = 0;
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        if (!GetSubObjectAt(i)->IsTemporary() && GetSubObjectAt(i)->GetParent() == owner)
            ++count;
    file << count;
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i) {
        Object *object = GetSubObjectAt(i);
        if (object->IsTemporary() || object->GetParent() != owner)
            continue;
        // A section for each child gives Load its size and a way to check that the record was read
        // to its end.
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
        // An object that cannot be made costs only its own entry; the loop goes on with the next.
        Object *object = Object::CreateFromRecord(file);
        if (object == nullptr)
            continue;
        // The object joins the group only if its section closes properly. The creation reference
        // is released either way, so a rejected object is not leaked.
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
    // Already a child: this succeeds without moving it, so index has no effect here.
    if (object->GetParent() == owner)
        return true;
    // Keeps the tree free of cycles: a group cannot be added to itself or to one of its own
    // descendants.
    if (object == owner || object->IsAncestorOf(owner))
        return false;
    // Leaving the old scene and the old group may drop the references held there, so this one
    // keeps the object alive until it is listed. The Release at the end pairs with it.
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
        // If the old parent has no group, or its group does not list the object, the parent
        // pointer is cleared directly.
        if (oldGroup == nullptr || !oldGroup->RemoveSubObject(object, keepGlobalTransform))
            object->SetParent(nullptr, keepGlobalTransform);
    }
    object->SetParent(owner, keepGlobalTransform);
    // The old slot belonged to another list. Resetting it makes GroupSlot::Set treat the object as
    // newly listed and not count a move.
    object->iGroupSlot = kNotFound;
    bool const listed = index == kAppend ? aSubObjects.Append(object) : aSubObjects.InsertAt(index, object);
    // Without memory to list it the object does not stay a sub-object.
    if (!listed)
        object->SetParent(nullptr, keepGlobalTransform);
    // Also runs when listing failed, since the parent was set and cleared again by then.
    MarkOwnerBoundingVolumes();
    object->Release();
    return listed;
}

namespace {

// Each thread has its own count, so no locking is needed and GetSubObjectsMoved reports only the
// moves made on the calling thread.
thread_local uint64_t tSubObjectsMoved = 0;

} // namespace

uint64_t ObjectGroupAttributes::GetSubObjectsMoved() { return tSubObjectsMoved; }

uint32_t ObjectGroupAttributes::GroupSlot::Get(Object const *object) { return object->iGroupSlot; }

// Going from slot 3 to 2 counts one move; going from kNotFound to 3, or writing 3 again, counts
// none.
void ObjectGroupAttributes::GroupSlot::Set(Object *object, uint32_t slot)
{
    // An object just listed takes its first slot; one listed already moves.
    if (object->iGroupSlot != kNotFound && object->iGroupSlot != slot)
        ++tSubObjectsMoved;
    object->iGroupSlot = slot;
}

void ObjectGroupAttributes::DetachSubObject(Object *object, bool keepGlobalTransform)
{
    // An object that has since moved to another group stays with it.
    if (object->GetParent() != nullptr && object->GetParent() == GetObjectA())
        object->SetParent(nullptr, keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveSubObjectAt(uint32_t index, bool keepGlobalTransform)
{
    return RemoveSubObject(aSubObjects.GetAt(index), keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveSubObject(Object *object, bool keepGlobalTransform)
{
    if (object == nullptr || !aSubObjects.Remove(object))
        return false;
    // Cleared only after the removal, so the list can still read the slot through GroupSlot while
    // it takes the object out.
    object->iGroupSlot = kNotFound;
    DetachSubObject(object, keepGlobalTransform);
    MarkOwnerBoundingVolumes();
    return true;
}

void ObjectGroupAttributes::RemoveAllSubObjects(bool keepGlobalTransform)
{
    // The list is emptied first, so that a release that destroys a
    // sub-object never sees it listed here; taken, not copied, so that no
    // sub-object is left behind when memory is short.
    Array<Object *> subObjects;
    aSubObjects.TakeAll(subObjects);
    for (uint32_t i = 0; i < subObjects.GetCount(); ++i) {
        subObjects[i]->iGroupSlot = kNotFound;
        DetachSubObject(subObjects[i], keepGlobalTransform);
    }
    // Marked once after the loop, not once per child.
    MarkOwnerBoundingVolumes();
}

uint32_t ObjectGroupAttributes::FindSubObjectIndex(Object const *object) const
{
    return aSubObjects.IndexOf(object);
}

void ObjectGroupAttributes::SetAllSubObjectsVisible(bool visible)
{
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        GetSubObjectAt(i)->SetVisible(visible);
}

void ObjectGroupAttributes::MarkOwnerBoundingVolumes()
{
    Object *owner = GetObjectA();
    // With no owner there are no volumes to mark, which lets the other methods call this
    // unconditionally.
    if (owner == nullptr)
        return;
    owner->InvalidateBoundingVolumesInternal(false, false);
    if (Object *parent = owner->GetParent())
        parent->InvalidateBoundingVolumes(false);
}

bool ObjectGroupAttributes::Copy(Object const *source)
{
    // The present children go first, even when the source is null or no group; the result is then
    // an empty group and still true.
    RemoveAllSubObjects(true);
    ObjectGroupAttributes const *group = source != nullptr ? source->GetGroupAttributes() : nullptr;
    if (group == nullptr)
        return true;
    for (uint32_t i = 0; i < group->GetSubObjectCount(); ++i) {
        Object const *subObject = group->GetSubObjectAt(i);
        Object *copy = ObjectFactory::CreateObjectInCurrentFactory(subObject->GetType(), 0);
        if (copy == nullptr)
            continue;
        // The copy is filled before it is added, so it enters the group and the owner's scene with
        // its contents in place.
        copy->Copy(*subObject, true);
        AddSubObject(copy, false, kAppend);
        copy->Release();
    }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(Resource::Type type, ResourceRefList &out,
                                                      bool onlyModified, bool skipModel) const
{
    bool added = false;
    // The call stands to the left of || so that each child is searched. With the operands swapped,
    // the first success would skip the rest.
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        added = GetSubObjectAt(i)->SearchReferencedResources(type, out, onlyModified, skipModel) || added;
    return added;
}

bool ObjectGroupAttributes::SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const
{
    bool added = false;
    // The same operand order matters here: later children must still add their models after an
    // earlier one has.
    for (uint32_t i = 0; i < GetSubObjectCount(); ++i)
        added = GetSubObjectAt(i)->SearchReferencedObjectModels(kinds, out) || added;
    return added;
}

bool ObjectGroupAttributes::ComputeBoundingBox(Box &box)
{
    // An empty group has no extent, so it reports false and leaves box untouched.
    if (GetSubObjectCount() == 0)
        return false;
    // Starts from the first child's box, not from a zero box, which would pull in the origin:
    // children spanning 5 to 6 and 8 to 9 in x give 5 to 9, not 0 to 9.
    box = GetSubObjectAt(0)->GetBoundingBox();
    for (uint32_t i = 1; i < GetSubObjectCount(); ++i)
        box.Extend(GetSubObjectAt(i)->GetBoundingBox());
    return true;
}

} // namespace Tovarin::EngineCore
