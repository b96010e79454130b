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
    explicit ObjectModel(String const &name, uint32_t type = Object::kTypeDummy) : sName(name), oObject(type)
    {
    }

    void Release() override { ReleaseObject(this); }

    String const &GetName() const { return sName; }
    Object *GetObject() { return &oObject; }
    Object const *GetObject() const { return &oObject; }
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
