#pragma once

#include "object/attributes/ObjectAttributes.h"

namespace Tovarin::EngineCore {

// The occluder kind of an object: an occluder's triangles. Until they are kept it gives no box.
class ObjectOccluderAttributes : public ObjectPlainAttributes<false>
{
};

} // namespace Tovarin::EngineCore
