#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of fonts, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the fonts subsystem.
class GFXFont : public ResourceKind<GFXFont, Resource::kTypeFont>
{
public:
    static constexpr char const *kClassName = "GFXFont";

    enum FontType : uint32_t
    {
        kFontTypeSystem = 0,
        kFontTypeTexture = 1
    };

    static bool Create(FontType type, GFXFont **out)
    {
        if (!ResourceKind::Create(out))
            return false;
        (*out)->eFontType = type;
        return true;
    }

    FontType GetFontType() const { return eFontType; }

private:
    FontType eFontType = kFontTypeSystem;
};

} // namespace Tovarin::EngineCore
