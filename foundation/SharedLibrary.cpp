#include "foundation/SharedLibrary.h"

#include "foundation/FileUtils.h"

#include <dlfcn.h>

namespace Tovarin::EngineCore {

namespace {

void *GetProgramHandle()
{
    static void *handle = dlopen(nullptr, RTLD_NOW);
    return handle;
}

} // namespace

SharedLibrary::~SharedLibrary() { Close(); }

bool SharedLibrary::Open(String const &path)
{
    Close();
    if (path.IsEmpty()) {
        pHandle = GetProgramHandle();
        return pHandle != nullptr;
    }
    String local(path);
    FileUtils::ConvertToValidFileName(local);
    int slash = local.FindLast('/');
    if (slash > 0)
        sFolder = local.Left(uint32_t(slash));
    pHandle = dlopen(local.GetBuffer(), RTLD_NOW | RTLD_LOCAL);
    return pHandle != nullptr;
}

void SharedLibrary::Close()
{
    if (pHandle != nullptr && pHandle != GetProgramHandle()) {
        dlclose(pHandle);
        pHandle = nullptr;
    }
    sFolder.Empty();
}

void *SharedLibrary::GetSymbol(String const &name) const
{
    if (pHandle == nullptr || name.IsEmpty())
        return nullptr;
    return dlsym(pHandle, name.GetBuffer());
}

} // namespace Tovarin::EngineCore
