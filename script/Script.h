#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of scripts, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the scripts subsystem.
class Script : public ResourceKind<Script, Resource::kTypeScript>
{
public:
    static constexpr char const *kClassName = "Script";
};

} // namespace Tovarin::EngineCore
