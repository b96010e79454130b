#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of meshes, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the meshes subsystem.
class GFXMesh : public ResourceKind<GFXMesh, Resource::kTypeMesh>
{
public:
    static constexpr char const *kClassName = "GFXMesh";
};

} // namespace Tovarin::EngineCore
