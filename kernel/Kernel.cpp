#include "kernel/Kernel.h"

#include "files/FileManager.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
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

bool Kernel::CreateFileManager()
{
    if (pFileManager != nullptr)
        return true;
    return Memory::New(pFileManager) != nullptr;
}

// The packs it destroys unlist themselves through the kernel's file manager,
// so the pointer is cleared only once it is gone.
void Kernel::DestroyFileManager()
{
    if (pFileManager == nullptr)
        return;
    FileManager *fileManager = pFileManager;
    Memory::Delete(fileManager);
    pFileManager = nullptr;
}

} // namespace Tovarin::EngineCore

namespace Tovarin::EngineCore {

Kernel::~Kernel()
{
    Memory::Delete(pResourceFactory);
    DestroyFileManager();
}

ResourceFactory *Kernel::GetResourceFactory()
{
    if (pResourceFactory == nullptr)
        Memory::New(pResourceFactory);
    return pResourceFactory;
}

void Kernel::PushPackName(String const &packName) { aPackNames.Add(packName); }

void Kernel::PopPackName()
{
    if (!aPackNames.IsEmpty())
        aPackNames.RemoveLast();
}

String const &Kernel::GetPackName() const
{
    static String const sNone;
    return aPackNames.IsEmpty() ? sNone : aPackNames.GetLast();
}

String const &Kernel::GetDataProfileName() const
{
    return sDataProfileName.IsEmpty() ? sStartupDataProfileName : sDataProfileName;
}

} // namespace Tovarin::EngineCore
