/*
 * Builds, loads and saves the settings of a ribbon trail. Load and Save go through the fields in
 * the same order, with the texture last, so a change to one must be made in the other. Work on the
 * texture pointer is left to the GFXEffectTexture helpers, which the setter, the destructor, the
 * reference search and the file code share.
 */
#include "graphics/resources/GFXPolygonTrail.h"

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/resources/GFXEffectTexture.h"
#include "graphics/resources/GFXTexture.h"

namespace Tovarin::EngineCore {

GFXPolygonTrail::GFXPolygonTrail()
{
    SetFlag(kFlagCanBeSaved, true);
    // The three defaults differ only in their last byte, alpha: 0x80, 0x40, then 0, so a new trail
    // fades out towards its end.
    oStartColor.SetR8G8B8A8(0x80808080u);
    oMiddleColor.SetR8G8B8A8(0x80808040u);
    oEndColor.SetR8G8B8A8(0x80808000u);
}

GFXPolygonTrail::~GFXPolygonTrail() { GFXEffectTexture::Set(pTexture, nullptr); }

bool GFXPolygonTrail::Create(GFXPolygonTrail **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate polygon trail");
        return false;
    }
    return true;
}

void GFXPolygonTrail::SetTexture(GFXTexture *texture) { GFXEffectTexture::Set(pTexture, texture); }

bool GFXPolygonTrail::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                                bool) const
{
    return GFXEffectTexture::Search(pTexture, filter, refs, onlyModified);
}

bool GFXPolygonTrail::Reload()
{
    // The old texture is dropped before reading, so if the file cannot be opened the trail is left
    // without one.
    GFXEffectTexture::Set(pTexture, nullptr);
    return Load();
}

bool GFXPolygonTrail::Load()
{
    File file;
    unsigned char version = 0;
    // Every row is read whatever the version byte says.
    if (!OpenForLoadAndCheckHeader(file, version, 0xFF))
        return false;
    file >> iFlags >> iSegmentMaxCount >> fLifeTime >> iMiddleTime >> fGenerationStep >> oStartColor >>
        oMiddleColor >> oEndColor >> fEndSpacing;
    if (GFXEffectTexture::Read(file, pTexture))
        Log::Warning(LogCategory::kLoadSave, "Could not load texture");
    // The stream writes straight into the members, so a short file returns false but does not
    // bring back the earlier values.
    bool const ok = !file.HasError();
    file.Close();
    if (!ok)
        Log::WarningF(LogCategory::kLoadSave, "Polygon trail file '%s' is cut short", GetName().GetBuffer());
    return ok;
}

bool GFXPolygonTrail::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        // StartSave has already run, so the failure path must call FinishSave too.
        FinishSave(!path.IsEmpty(), false);
        return false;
    }
    file << iFlags << iSegmentMaxCount << fLifeTime << iMiddleTime << fGenerationStep << oStartColor
         << oMiddleColor << oEndColor << fEndSpacing << GFXEffectTexture::SaveName(pTexture, *this);
    bool const written = file.Close();
    return FinishSave(!path.IsEmpty(), written) && written;
}

} // namespace Tovarin::EngineCore
