#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of pixel maps, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the pixel maps subsystem.
class GFXPixelMap : public ResourceKind<GFXPixelMap, Resource::kTypePixelMap>
{
public:
    static constexpr char const *kClassName = "GFXPixelMap";
};

} // namespace Tovarin::EngineCore
