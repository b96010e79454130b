#pragma once

#include "files/ResourceRef.h"
#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "foundation/RefCounter.h"
#include "foundation/String.h"
#include "object/Object.h"

namespace Tovarin::EngineCore {

class File;

// A named object template: the objects made from a model copy its template
// object. Shared by counted references.
class ObjectModel : public RefCounter
{
public:
    explicit ObjectModel(String const &name, uint32_t type = Object::kTypeDummy) : sName(name)
    {
        oObject.CreateAttributes(type, true);
        oObject.SetModel(this);
    }

    void Release() override { ReleaseObject(this); }

    String const &GetName() const { return sName; }
    // Whether what the model needs is loaded; models are read whole.
    bool IsReady() const { return true; }
    Object *GetObject() { return &oObject; }
    Object const *GetObject() const { return &oObject; }
    Object *GetDefaultObject() { return &oObject; }
    Object const *GetDefaultObject() const { return &oObject; }

    // What the template object refers to, its own model excepted (see
    // Object::SearchReferencedResources); true when anything was appended.
    bool SearchReferencedResources(Resource::Type type, Array<ResourceRef> &out, bool onlyModified,
                                   bool) const
    {
        return oObject.SearchReferencedResources(type, out, onlyModified, false);
    }
    // The models the template object's children were made from.
    bool SearchReferencedObjectModels(uint32_t kinds, Array<ObjectModel *> &out) const
    {
        return oObject.SearchReferencedObjectModels(kinds, out);
    }
    // Reads the model's file again; the template keeps what it has when
    // there is none.
    bool Reload() { return true; }

    // Reads the list of resources a model file refers to and appends those
    // not listed yet; the file's read position is kept. True when anything
    // was added; false for a file that is not a model file.
    static bool ReadReferencedResources(File &file, Array<ResourceRef> &references);

private:
    String sName;
    Object oObject;
};

} // namespace Tovarin::EngineCore
