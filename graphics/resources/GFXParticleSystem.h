#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of particle systems, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the particle systems subsystem.
class GFXParticleSystem : public ResourceKind<GFXParticleSystem, Resource::kTypeParticleSystem>
{
public:
    static constexpr char const *kClassName = "GFXParticleSystem";
};

} // namespace Tovarin::EngineCore
