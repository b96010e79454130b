#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of materials, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the materials subsystem.
class GFXMaterial : public ResourceKind<GFXMaterial, Resource::kTypeMaterial>
{
public:
    static constexpr char const *kClassName = "GFXMaterial";
};

} // namespace Tovarin::EngineCore
