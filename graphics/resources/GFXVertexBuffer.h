#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// A buffer of vertices in system or device memory.
class GFXVertexBuffer
{
public:
    // The most skinning weights a vertex keeps (1 to 4).
    static inline uint32_t iMaxWeightsLimit = 4;
};

} // namespace Tovarin::EngineCore
