#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of polygon trails, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the polygon trails subsystem.
class GFXPolygonTrail : public ResourceKind<GFXPolygonTrail, Resource::kTypePolygonTrail>
{
public:
    static constexpr char const *kClassName = "GFXPolygonTrail";
};

} // namespace Tovarin::EngineCore
