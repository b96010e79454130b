#pragma once

#include "foundation/IndexedArray.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class ObjectModel;

struct ObjectModelHash
{
    static uint32_t Of(ObjectModel *const &model)
    {
        auto const bits = reinterpret_cast<uintptr_t>(model);
        return uint32_t(bits) ^ uint32_t(uint64_t(bits) >> 32);
    }
};

// What a search of referenced object models gathers: each model once, in the
// order first found.
class ObjectModelList : public IndexedArray<ObjectModel *, ObjectModelHash>
{
};

} // namespace Tovarin::EngineCore
