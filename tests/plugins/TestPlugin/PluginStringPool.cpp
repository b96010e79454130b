// The plug-in's own string pool: a static ring of 512 KiB. A request that
// does not fit after the cursor starts again at the beginning of the buffer;
// one larger than the buffer fails. Text the plug-in returns stays valid
// until the ring wraps over it; nothing is logged.

#include "script/plugin/KVRX.h"

namespace KVRX {

namespace {
constexpr unsigned int kPoolSize = 0x80000;
char gPool[kPoolSize];
} // namespace

char *AIVariable::pStringPool = gPool;
unsigned int AIVariable::iStringPoolSize = kPoolSize;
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
