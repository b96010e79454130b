#include "FuzzSupport.h"

// Set-up shared by every harness: quiet logs, and the cached-file hook that
// lets a File read an input from memory.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::QuietLogs();
    FuzzSupport::MemoryFiles::Install();
    return 0;
}
