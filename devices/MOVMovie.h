#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of movies, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the movies subsystem.
class MOVMovie : public ResourceKind<MOVMovie, Resource::kTypeMovie>
{
public:
    static constexpr char const *kClassName = "MOVMovie";
};

} // namespace Tovarin::EngineCore
