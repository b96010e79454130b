#pragma once

#include "foundation/IndexedArray.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class ObjectModel;

// What a search of referenced object models gathers: each model once, in the
// order first found.
class ObjectModelList : public IndexedArray<ObjectModel *, PointerHash>
{
};

} // namespace Tovarin::EngineCore
