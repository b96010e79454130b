#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of render maps, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the render maps subsystem.
class GFXRenderMap : public ResourceKind<GFXRenderMap, Resource::kTypeRenderMap>
{
public:
    static constexpr char const *kClassName = "GFXRenderMap";
};

} // namespace Tovarin::EngineCore
