#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The camera kind of an object: a camera: its view and projection. Until they are kept it occupies no space.
class ObjectCameraAttributes : public ObjectPlainAttributes<true>
{
};

} // namespace Tovarin::EngineCore
