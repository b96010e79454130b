#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// The sub-objects of group objects as scripts walk them: both faces of the
// group package, and the object package's child functions, use these.
class GroupOps
{
public:
    // The number of sub-objects of a group object; 0 for no object and for
    // an object that is not a group.
    static uint32_t GetSubObjectCount(Object const *object);
    // The sub-object at a 0-based index; null for no object, an object that
    // is not a group, or an index not below the count.
    static Object *GetSubObjectAt(Object const *object, uint32_t index);
};

} // namespace Tovarin::EngineCore
