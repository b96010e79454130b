#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The reflector kind of an object: a reflecting plane and its render maps. Until they are kept it gives no
// box.
class ObjectReflectorAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
