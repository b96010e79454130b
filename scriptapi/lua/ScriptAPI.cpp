/*
 * Keeps a list of packages with unique names and finds one by exact, case-sensitive name, scanning
 * from the front.
 */
#include "scriptapi/lua/ScriptAPI.h"

#include <cstring>

namespace Tovarin::EngineCore {

bool ScriptAPI::AddPackage(ScriptAPIPackage *package)
{
    // The null test comes first because the name test calls through the package pointer.
    if (package == nullptr || aPackages.Contains(package) || GetPackage(package->GetName()) != nullptr)
        return false;
    return aPackages.Add(package) != Array<ScriptAPIPackage *>::kInvalidIndex;
}

ScriptAPIPackage *ScriptAPI::GetPackage(char const *name) const
{
    if (name == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < aPackages.GetCount(); ++i) {
        if (strcmp(aPackages[i]->GetName(), name) == 0)
            return aPackages[i];
    }
    return nullptr;
}

} // namespace Tovarin::EngineCore
