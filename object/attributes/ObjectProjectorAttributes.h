#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The projector kind of an object: a projected map. Until it is kept it gives no box.
class ObjectProjectorAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
