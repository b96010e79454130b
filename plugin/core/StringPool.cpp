// The plug-in's own string pool: a static ring of 512 KiB that is never
// reset. A request that does not fit after the cursor starts again at the
// beginning; one larger than the ring fails.

#include "script/plugin/KVRX.h"

namespace KVRX {

namespace {
constexpr unsigned int kKessumPoolSize = 0x80000;
char gKessumPool[kKessumPoolSize];
} // namespace

char *AIVariable::pStringPool = gKessumPool;
unsigned int AIVariable::iStringPoolSize = kKessumPoolSize;
unsigned int AIVariable::iStringPoolCursor = 0;

char *AIVariable::GetStringPoolBuffer(unsigned int size)
{
    if (size > iStringPoolSize)
        return nullptr;
    if (size > iStringPoolSize - iStringPoolCursor)
        iStringPoolCursor = 0;
    char *buffer = pStringPool + iStringPoolCursor;
    iStringPoolCursor += size;
    return buffer;
}

} // namespace KVRX
