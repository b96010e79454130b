#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The light kind of an object: a light. Until its data is kept it gives no box.
class ObjectLightAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
