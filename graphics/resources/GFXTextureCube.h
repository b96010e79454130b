#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of texture cubes, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the texture cubes subsystem.
class GFXTextureCube : public ResourceKind<GFXTextureCube, Resource::kTypeTextureCube>
{
public:
    static constexpr char const *kClassName = "GFXTextureCube";
};

} // namespace Tovarin::EngineCore
