/*
 * Answers sub-object queries only after testing the group bit of the object's type, so null and
 * non-group objects read as having no sub-objects.
 */
#include "scriptapi/ops/GroupOps.h"

#include "object/Object.h"

namespace Tovarin::EngineCore {

namespace {

bool IsGroup(Object const *object)
{
    return object != nullptr && (object->GetType() & Object::kTypeGroup) != 0;
}

} // namespace

uint32_t GroupOps::GetSubObjectCount(Object const *object)
{
    return IsGroup(object) ? object->GetChildCount() : 0;
}

Object *GroupOps::GetSubObjectAt(Object const *object, uint32_t index)
{
    return IsGroup(object) ? object->GetChildAt(index) : nullptr;
}

} // namespace Tovarin::EngineCore
