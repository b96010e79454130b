#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The shape kind of an object: a mesh or curves. Until they are kept it gives no box.
class ObjectShapeAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
