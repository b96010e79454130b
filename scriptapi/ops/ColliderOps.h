#pragma once

namespace Tovarin::EngineCore {

class Object;
class ObjectColliderAttributes;

// The operations of the script collider package, shared by its faces.
class ColliderOps
{
public:
    // The object's collider attributes; null for no object or an object
    // without a collider.
    static ObjectColliderAttributes *GetCollider(Object const *object);
    // Gives the object a collider; false for no object or one that already
    // has a collider (which it keeps, with its switches).
    static bool Create(Object *object);
    static void Destroy(Object *object);
};

} // namespace Tovarin::EngineCore
