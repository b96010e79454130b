/*
 * Looks up, creates and removes an object's collider, taking the collider bit in the object's type
 * as the sign that it has one.
 */
#include "scriptapi/ops/ColliderOps.h"

#include "object/Object.h"
#include "object/attributes/ObjectColliderAttributes.h"

namespace Tovarin::EngineCore {

ObjectColliderAttributes *ColliderOps::GetCollider(Object const *object)
{
    if (object == nullptr || (object->GetType() & Object::kTypeCollider) == 0)
        return nullptr;
    return object->GetColliderAttributes();
}

bool ColliderOps::Create(Object *object)
{
    if (object == nullptr || (object->GetType() & Object::kTypeCollider) != 0)
        return false;
    return object->CreateColliderAttributes();
}

void ColliderOps::Destroy(Object *object)
{
    // The lookup filters out both a null object and one without a collider.
    if (GetCollider(object) != nullptr)
        object->DestroyColliderAttributes();
}

} // namespace Tovarin::EngineCore
