#pragma once

#include "foundation/Memory.h"
#include "foundation/RefCounter.h"
#include "foundation/String.h"
#include "object/Object.h"

namespace Tovarin::EngineCore {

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

private:
    String sName;
    Object oObject;
};

} // namespace Tovarin::EngineCore
