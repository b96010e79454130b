/*
 * Turns a TrueType file into an engine font file through a temporary font resource, with one flag
 * carrying a failure past the later steps to the release.
 */
#include "DemoFont.h"

#include "files/ResourceFactory.h"
#include "foundation/String.h"
#include "graphics/resources/GFXFont.h"
#include "kernel/Kernel.h"

#include <cstdio>

using Tovarin::EngineCore::GFXFont;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Resource;
using Tovarin::EngineCore::String;

bool WriteDemoFont(std::filesystem::path const &trueType, std::filesystem::path const &content,
                   std::string const &name)
{
    // A temporary resource has a name, which saving needs.
    Resource *resource =
        Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(Resource::kTypeFont);
    auto *font = static_cast<GFXFont *>(resource);
    bool ok = font != nullptr;
    if (ok)
        font->SetFontType(GFXFont::kFontTypeDynamic);
    if (ok && !font->DynamicFontImportData(String(trueType.string().c_str()))) {
        std::fprintf(stderr, "demopack: cannot read the font %s\n", trueType.string().c_str());
        ok = false;
    }
    // Worked out even after a failure, since the last message prints the path; the name "Demo"
    // gives Resources/Fonts/Demo.fnt.
    std::filesystem::path const folder = content / "Resources" / "Fonts";
    std::filesystem::create_directories(folder);
    std::string const path = (folder / (name + ".fnt")).string();
    // The short circuit keeps a null font, or one whose import failed, from being saved.
    ok = ok && font->Save(String(path.c_str()));
    // Tests the pointer, not the flag, so a failed import or save still releases the font.
    if (font != nullptr)
        font->Release();
    if (!ok)
        std::fprintf(stderr, "demopack: cannot write %s from %s\n", path.c_str(), trueType.string().c_str());
    return ok;
}
