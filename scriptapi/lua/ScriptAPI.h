#pragma once

#include "foundation/Array.h"
#include "scriptapi/lua/ScriptAPIPackage.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// An ordered list of script API packages (not owned: packages are static
// objects). The order matters: the first package is registered whole in
// every Lua state, and the others only for what AI models use.
class ScriptAPI
{
public:
    ScriptAPI() = default;
    ScriptAPI(ScriptAPI const &) = delete;
    ScriptAPI &operator=(ScriptAPI const &) = delete;
    virtual ~ScriptAPI() = default;

    // Appends the package unless it (or a package of the same name) is
    // already listed.
    bool AddPackage(ScriptAPIPackage *package);
    uint32_t GetPackageCount() const { return aPackages.GetCount(); }
    // Null for an index at or beyond the count.
    ScriptAPIPackage *GetPackageAt(uint32_t index) const
    {
        return index < aPackages.GetCount() ? aPackages[index] : nullptr;
    }
    ScriptAPIPackage *GetPackage(char const *name) const;

private:
    Array<ScriptAPIPackage *> aPackages;
};

} // namespace Tovarin::EngineCore
