#pragma once

#include "kernel/Kernel.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The operations of the script session package, shared by its faces: a
// session handle carries a session key, and only the current session of the
// current server answers.
class SessionOps
{
public:
    // The current session state when a server is current and the key is the
    // current session's; 0 otherwise.
    static int32_t GetStatus(uint32_t key);
    // The current session's record from the current server's list; null
    // when there is none or the key is not current.
    static Kernel::SessionInfos const *GetCurrentSession(uint32_t key);
};

} // namespace Tovarin::EngineCore
