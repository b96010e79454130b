#pragma once

#include "files/ResourceKind.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The resource kind of textures, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the textures subsystem.
class GFXTexture : public ResourceKind<GFXTexture, Resource::kTypeTexture>
{
public:
    static constexpr char const *kClassName = "GFXTexture";

    static bool CreateEmpty(GFXTexture **out) { return Create(out); }

    // Texels along the third axis; above 1 the texture is a volume.
    uint16_t GetDepth() const { return iDepth; }
    void SetDepth(uint16_t depth) { iDepth = depth; }
    bool Is3D() const { return iDepth > 1; }

private:
    uint16_t iDepth = 1;
};

} // namespace Tovarin::EngineCore
