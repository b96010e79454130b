#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The sensor kind of an object: the sensor volumes. Until they are kept it gives no box.
class ObjectSensorAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
