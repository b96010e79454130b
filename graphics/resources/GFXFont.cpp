#include "graphics/resources/GFXFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace Tovarin::EngineCore {

namespace {

// Fonts are opened and released on the window thread only.
FT_Library gRasteriserLibrary = nullptr;

} // namespace

FT_LibraryRec_ *GFXFont::GetRasteriserLibrary()
{
    if (gRasteriserLibrary == nullptr && FT_Init_FreeType(&gRasteriserLibrary) != 0)
        gRasteriserLibrary = nullptr;
    return gRasteriserLibrary;
}

bool GFXFont::HasRasteriserLibrary() { return gRasteriserLibrary != nullptr; }

void GFXFont::Shutdown()
{
    if (gRasteriserLibrary == nullptr)
        return;
    FT_Done_FreeType(gRasteriserLibrary);
    gRasteriserLibrary = nullptr;
}

} // namespace Tovarin::EngineCore
