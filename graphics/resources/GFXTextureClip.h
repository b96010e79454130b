#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of texture clips, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the texture clips subsystem.
class GFXTextureClip : public ResourceKind<GFXTextureClip, Resource::kTypeTextureClip>
{
public:
    static constexpr char const *kClassName = "GFXTextureClip";
};

} // namespace Tovarin::EngineCore
