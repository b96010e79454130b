#pragma once

#include "foundation/RankedList.h"
#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The group kind: the ordered list of its owner's sub-objects, which is the
// object hierarchy. Every listed object has the owner as its parent and
// holds one reference on itself for it; the list adds none of its own.
class ObjectGroupAttributes : public ObjectAttributes
{
public:
    static constexpr uint32_t kAppend = 0xFFFFFFFF;
    static constexpr uint32_t kNotFound = 0xFFFFFFFF;

    ObjectGroupAttributes() = default;
    ~ObjectGroupAttributes() override;

    // False when the object is the owner or one of its ancestors; true at
    // once when it is already a sub-object.
    bool AddSubObject(Object *object, bool keepGlobalTransform, uint32_t index = kAppend);
    bool RemoveSubObject(Object *object, bool keepGlobalTransform);
    bool RemoveSubObjectAt(uint32_t index, bool keepGlobalTransform);
    void RemoveAllSubObjects(bool keepGlobalTransform);
    uint32_t FindSubObjectIndex(Object const *object) const;
    // Direct sub-objects only.
    void SetAllSubObjectsVisible(bool visible);
    // How many sub-objects group lists have moved to another place on this
    // thread (an insertion or a removal before them), for tests that count
    // the work.
    static uint64_t GetSubObjectsMoved();
    uint32_t GetSubObjectCount() const { return aSubObjects.GetCount(); }
    Object *GetSubObjectAt(uint32_t i) const { return aSubObjects.GetAt(i); }

    // The sub-objects' records, each in its own section; temporary and
    // runtime sub-objects are not saved.
    bool Load(File &file, unsigned char) override;
    bool Save(File &file) override;
    // Replaces the sub-objects by copies of the source group's, with no ID.
    bool Copy(Object const *source) override;
    bool SearchReferencedResources(Resource::Type type, ResourceRefList &out, bool onlyModified,
                                   bool skipModel) const override;
    bool SearchReferencedObjectModels(uint32_t kinds, ObjectModelList &out) const override;

protected:
    // The union of the sub-objects' boxes as they stand; false when empty.
    bool ComputeBoundingBox(Box &box) override;

private:
    // Where a sub-object is listed: its slot, kept in the object, and a
    // move to another slot counted.
    struct GroupSlot
    {
        static uint32_t Get(Object const *object);
        static void Set(Object *object, uint32_t slot);
    };

    void DetachSubObject(Object *object, bool keepGlobalTransform);
    // The owner's volumes are out of date, and so are its parent's.
    void MarkOwnerBoundingVolumes();

    // The sub-objects in order. Each keeps its slot while listed, so that
    // one put in or taken out anywhere moves none of the others, and an
    // index is found through the tree of the slots' order.
    RankedList<Object, GroupSlot> aSubObjects;
};

} // namespace Tovarin::EngineCore
