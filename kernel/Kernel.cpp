#include "kernel/Kernel.h"

#include "foundation/StringManager.h"

namespace Tovarin::EngineCore {

// The string manager is made first, so that it outlives the kernel's strings.
Kernel::Kernel() { StringManager::GetInstance(); }

Kernel *Kernel::GetInstance()
{
    static Kernel oTheKernel;
    return &oTheKernel;
}

void Kernel::SetWorkPath(String const &path)
{
    sWorkPath = path;
    if (!sWorkPath.IsEmpty() && !sWorkPath.EndsBy("/") && !sWorkPath.EndsBy("\\"))
        sWorkPath += '/';
}

} // namespace Tovarin::EngineCore
