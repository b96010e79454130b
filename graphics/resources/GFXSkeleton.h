#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of skeletons, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the skeletons subsystem.
class GFXSkeleton : public ResourceKind<GFXSkeleton, Resource::kTypeSkeleton>
{
public:
    static constexpr char const *kClassName = "GFXSkeleton";
};

} // namespace Tovarin::EngineCore
