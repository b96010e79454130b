#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

// The highest counted size of the engine's allocations (as
// Memory::GetAllocSize counts them) since the last Restart, so that a test or
// a benchmark can bound what one piece of work holds at its peak, whatever
// ran before it in the process. Memory::GetMaxAllocSize keeps the peak of the
// whole run.
class MemoryPeak
{
public:
    // The peak starts again from what is held now.
    static void Restart();
    static uint32_t GetSize();
};

} // namespace Tovarin::EngineCore
