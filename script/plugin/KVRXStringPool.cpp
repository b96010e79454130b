// The player's string pool for values that cross the plug-in boundary: one
// buffer from the engine's counted allocator, filled from the front and
// emptied as a whole when an outermost script call begins. A request that
// does not fit fails with an error line; the pool is not a ring, so text the
// engine hands out stays valid until the next reset.

#include "script/plugin/KVRX.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;

namespace KVRX {

namespace {
} // namespace

char *AIVariable::pStringPool = nullptr;
unsigned int AIVariable::iStringPoolSize = 0;
unsigned int AIVariable::iStringPoolCursor = 0;

bool AIVariable::ResetStringPool(unsigned int size)
{
    // The pool never shrinks: a smaller request keeps the buffer and its size.
    if (iStringPoolSize < size) {
        if (pStringPool != nullptr)
            Memory::OptimizedFree(pStringPool, iStringPoolSize);
        pStringPool = static_cast<char *>(Memory::OptimizedMalloc(size, 0, __FILE__, __LINE__));
        iStringPoolCursor = 0;
        if (pStringPool == nullptr) {
            iStringPoolSize = 0;
            return false;
        }
        iStringPoolSize = size;
    }
    iStringPoolCursor = 0;
    return true;
}

char *AIVariable::GetStringPoolBuffer(unsigned int size)
{
    unsigned int available = iStringPoolSize - iStringPoolCursor;
    if (size > available) {
        Log::ErrorF(Tovarin::EngineCore::LogCategory::kDebug,
                    "KVRX::AIVariable::StringPool overflow: %d bytes requested, only %d on %d available",
                    int(size), int(available), int(iStringPoolSize));
        return nullptr;
    }
    if (pStringPool == nullptr)
        return nullptr;
    char *buffer = pStringPool + iStringPoolCursor;
    iStringPoolCursor += size;
    return buffer;
}

} // namespace KVRX
