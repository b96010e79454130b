#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of textures, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the textures subsystem.
class GFXTexture : public ResourceKind<GFXTexture, Resource::kTypeTexture>
{
public:
    static constexpr char const *kClassName = "GFXTexture";

    static bool CreateEmpty(GFXTexture **out) { return Create(out); }
};

} // namespace Tovarin::EngineCore
