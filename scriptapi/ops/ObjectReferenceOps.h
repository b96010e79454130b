#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class Object;

// References to scene objects that native plug-ins keep beyond a script
// call. Each kept reference holds one count of the object, so the object
// lives until every reference kept on it is given back. The references are
// listed, so an address a plug-in hands back is used only while a
// reference on it is still kept: an address never kept, or kept and given
// back as many times, names nothing.
class ObjectReferenceOps
{
public:
    // Raises the object's count and lists one more reference on it; the
    // object's address, or null for no object.
    static void *Keep(Object *object);
    // The object of a kept reference; null for any other address.
    static Object *Find(void const *address);
    // Gives one reference on the address back, lowering the object's count
    // (the last count gives the object back to its factory). False, and
    // nothing done, for an address with no kept reference.
    static bool Release(void const *address);
    // How many references on the address are kept.
    static uint32_t GetKeptCount(void const *address);
};

} // namespace Tovarin::EngineCore
