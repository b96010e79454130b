#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of HUD cursors, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the HUD cursors subsystem.
class HUDCursor : public ResourceKind<HUDCursor, Resource::kTypeHUDCursor>
{
public:
    static constexpr char const *kClassName = "HUDCursor";
};

} // namespace Tovarin::EngineCore
