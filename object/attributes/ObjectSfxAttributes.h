#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The sfx kind of an object: particle emitters and polygon trails. Until they are kept it gives no box.
class ObjectSfxAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
