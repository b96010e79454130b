#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The collider kind of an object: a collision shape. Until its data is kept it occupies no space.
class ObjectColliderAttributes : public ObjectPlainAttributes<true>
{
};

} // namespace Tovarin::EngineCore
