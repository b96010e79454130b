#pragma once

#include "object/attributes/ObjectAttributes.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The sensor kind of an object: the sensor volumes. Until they are kept it
// gives no box and no sensor is active.
class ObjectSensorAttributes : public ObjectPlainAttributes<false>
{
public:
    bool HasAtLeastOneActiveSensor() const { return (iFlags & kFlagOneSensorActive) != 0; }

private:
    static constexpr uint32_t kFlagOneSensorActive = 0x1;
    uint32_t iFlags = 0;
};

} // namespace Tovarin::EngineCore
