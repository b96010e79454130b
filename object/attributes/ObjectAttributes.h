#pragma once

#include "files/Resource.h"
#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Box.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class Object;
class ObjectModel;
class ObjectModelList;

// Base of the data an object carries for one of its kind bits. The object
// creates and destroys its attributes, tells them what happens to it and
// asks them for what they occupy and what they refer to.
class ObjectAttributes
{
public:
    ObjectAttributes() = default;
    ObjectAttributes(ObjectAttributes const &) = delete;
    ObjectAttributes &operator=(ObjectAttributes const &) = delete;
    virtual ~ObjectAttributes() = default;

    // Each kind reads and writes its own record, one file section.
    virtual bool Load(File &file, unsigned char version) = 0;
    virtual bool Save(File &file) = 0;
    // Takes the attribute of the same kind from the source object.
    virtual bool Copy(Object const *) { return true; }
    // Appends what the attribute refers to (type Resource::kTypeAny takes
    // every type), each reference once; true when anything was appended.
    virtual bool SearchReferencedResources(Resource::Type, ResourceRefList &, bool, bool) const
    {
        return false;
    }
    virtual bool SearchReferencedObjectModels(uint32_t, ObjectModelList &) const { return false; }

    // Asks the attributes, in the order given (null entries skipped), for
    // their boxes. Until one gives a box each writes `box` directly; after
    // that each fills a zeroed scratch box, merged unless it stays all
    // zero, whatever the attribute answers. True when one gave a box.
    static bool MergeBoundingBoxes(ObjectAttributes *const *attributes, uint32_t count, Box &box);

    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object)
    {
        pObject = object;
        OnObjectChanged();
    }

protected:
    friend class Object;

    virtual void OnObjectModelChanged() {}
    virtual void OnObjectParentChanged() {}
    virtual void OnObjectSceneWillChange() {}
    virtual void OnObjectSceneChanged() {}
    virtual void OnObjectUpdate() {}
    virtual void OnObjectReinit() {}
    virtual void OnObjectRunOneFrame(float) {}
    virtual void OnObjectChanged() {}
    virtual void OnObjectActivate() {}
    virtual void OnObjectDeactivate() {}
    // The global-space box of what the attribute occupies; false when it
    // has none. An all-zero box counts as none.
    virtual bool ComputeBoundingBox(Box &box) = 0;

    // Passes over a record whose fields this kind does not keep; false when
    // no section can be opened.
    static bool SkipRecord(File &file);
    static bool SaveEmptyRecord(File &file);
    // The smallest global box holding the eight corners of a box in the
    // owner's local space.
    static void LocalBoxToGlobal(Object const &owner, Box const &local, Box &global);
    // For kinds that occupy no space of their own.
    static bool ComputeZeroBoundingBox(Box &box)
    {
        box.Reset();
        return true;
    }

private:
    Object *pObject = nullptr;
};

// Base of the kinds whose own data is not kept yet: their record is passed
// over and an empty one is written. A kind that occupies no space of its own gives
// the zero box; the others give no box.
template <bool OccupiesNoSpace> class ObjectPlainAttributes : public ObjectAttributes
{
public:
    bool Load(File &file, unsigned char) override { return SkipRecord(file); }
    bool Save(File &file) override { return SaveEmptyRecord(file); }

protected:
    bool ComputeBoundingBox(Box &box) override { return OccupiesNoSpace && ComputeZeroBoundingBox(box); }
};

} // namespace Tovarin::EngineCore
