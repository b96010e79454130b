#pragma once

#include "foundation/RefCounter.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A buffer of vertices in system or device memory, shared by counted
// references.
class GFXVertexBuffer : public RefCounter
{
public:
    // The most skinning weights a vertex keeps (1 to 4).
    static inline uint32_t iMaxWeightsLimit = 4;

    void Release() override { ReleaseObject(this); }
};

} // namespace Tovarin::EngineCore
