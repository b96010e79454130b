#pragma once

#include "files/File.h"
#include "files/Resource.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"

namespace Tovarin::EngineCore {

// What every resource kind shares beyond the base class: its static Create,
// its Release, and a Load, Reload and Save that handle the resource file
// header. A kind whose body is not read yet keeps the defaults, which open
// the file and check its header; a kind with a body overrides them.
template <class Derived, Resource::Type kKindType> class ResourceKind : public Resource
{
public:
    // The newest body format this kind reads.
    static constexpr unsigned char kMaxVersion = 0xFF;

    ResourceKind() : Resource(kKindType) {}

    // Allocates an empty resource of the kind with one reference.
    static bool Create(Derived **out)
    {
        if (Memory::New(*out) == nullptr) {
            Log::ErrorF(0, "Not enough memory to allocate %s", Derived::kClassName);
            return false;
        }
        return true;
    }

    void Release() override { ReleaseObject(static_cast<Derived *>(this)); }

    bool Load() override
    {
        File file;
        unsigned char version = 0;
        if (!OpenForLoadAndCheckHeader(file, version, kMaxVersion))
            return false;
        iVersion = version;
        file.Close();
        return true;
    }

    bool Reload() override { return Load() && FinishReload(); }

    bool Save(String const &path) override
    {
        File file;
        if (!OpenForSaveAndSaveHeader(file, iVersion, path))
            return false;
        return file.Close();
    }

    // The body version found in the header of the last file loaded.
    unsigned char GetVersion() const { return iVersion; }

private:
    unsigned char iVersion = 0;
};

} // namespace Tovarin::EngineCore
