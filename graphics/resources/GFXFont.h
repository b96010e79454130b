#pragma once

#include "files/ResourceKind.h"

struct FT_LibraryRec_;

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

    // The font rasteriser library is one per process, shared by every font,
    // made on first use; null when it cannot be started.
    static FT_LibraryRec_ *GetRasteriserLibrary();
    static bool HasRasteriserLibrary();
    // Releases the rasteriser library when it was made (engine shutdown).
    static void Shutdown();

private:
    FontType eFontType = kFontTypeSystem;
};

} // namespace Tovarin::EngineCore
