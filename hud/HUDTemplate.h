#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of HUD templates, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the HUD templates subsystem.
class HUDTemplate : public ResourceKind<HUDTemplate, Resource::kTypeHUDTemplate>
{
public:
    static constexpr char const *kClassName = "HUDTemplate";
};

} // namespace Tovarin::EngineCore
