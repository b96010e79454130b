#pragma once

#include "foundation/Array.h"
#include "object/Object.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A scene and its object tables: one of all its objects, one per object
// type bit and one per controller kind, each in the order the objects were
// added. The scene does not own the objects listed here.
class Scene
{
public:
    using ObjectTable = Array<Object *>;

    // Lists the object in the table of all objects, in the table of each of
    // its type bits and in the table of each controller it has.
    void AddObject(Object *object);

    ObjectTable const &GetObjectTable() const { return aObjects; }
    // The table of one type bit; null when type is not exactly one bit.
    ObjectTable const *GetObjectTableOfType(uint32_t type) const;
    ObjectTable const &GetObjectTableWithController(Object::ControllerType controller) const
    {
        return aControlledObjects[controller];
    }

private:
    ObjectTable aObjects;
    ObjectTable aTypedObjects[Object::kTypeBitCount];
    ObjectTable aControlledObjects[Object::kControllerTypeCount];
};

} // namespace Tovarin::EngineCore
