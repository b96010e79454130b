/*
 * Keeps an ordered list of textures and picks one by time, wrapping around the loop time. Each
 * list entry owns one reference, so a texture listed twice is held twice, and removing or
 * replacing an entry releases its share. Saving writes the frame count, the texture names and the
 * loop time; loading reads them in that order and gets each texture from the resource factory by
 * name.
 */
#include "graphics/resources/GFXTextureClip.h"

#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/LogCategory.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"

#include <cmath>

namespace Tovarin::EngineCore {

GFXTextureClip::GFXTextureClip() { SetFlag(kFlagCanBeSaved, true); }

GFXTextureClip::~GFXTextureClip() { RemoveAllTextures(); }

bool GFXTextureClip::Create(GFXTextureClip **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate texture clip.");
        return false;
    }
    return true;
}

bool GFXTextureClip::AddTexture(GFXTexture *texture)
{
    uint32_t index = 0;
    return AddTexture(texture, index);
}

bool GFXTextureClip::AddTexture(GFXTexture *texture, uint32_t &index)
{
    if (texture == nullptr)
        return false;
    // The count is raised even when the array cannot grow.
    texture->AddRef();
    index = aTextures.Add(texture);
    return true;
}

bool GFXTextureClip::SetTextureAt(uint32_t index, GFXTexture *texture)
{
    if (texture == nullptr || index >= aTextures.GetCount())
        return false;
    // Without this early return, the release below could drop the last reference to the very
    // texture being set.
    if (aTextures[index] == texture)
        return true;
    aTextures[index]->Release();
    aTextures[index] = texture;
    texture->AddRef();
    return true;
}

void GFXTextureClip::RemoveTexture(GFXTexture *texture)
{
    if (texture == nullptr)
        return;
    // Runs from the end so that a removal shifts only entries already checked. Duplicates all go,
    // with one release each.
    for (uint32_t i = aTextures.GetCount(); i-- > 0;)
        if (aTextures[i] == texture) {
            aTextures.RemoveAt(i, 1);
            texture->Release();
        }
}

void GFXTextureClip::RemoveTextureAt(uint32_t index)
{
    if (index >= aTextures.GetCount())
        return;
    GFXTexture *texture = aTextures[index];
    aTextures.RemoveAt(index, 1);
    texture->Release();
}

void GFXTextureClip::RemoveAllTextures()
{
    while (aTextures.GetCount() != 0)
        RemoveTextureAt(0);
}

GFXTexture *GFXTextureClip::GetTextureAtTime(float seconds) const
{
    uint32_t const count = aTextures.GetCount();
    if (count == 0)
        return nullptr;
    // A loop time of zero gives a position of 0, so the first frame is shown.
    float const inverse = fLoopTime != 0.0f ? 1.0f / fLoopTime : 0.0f;
    float const p = seconds * inverse;
    // The floor keeps the fraction positive for negative times too. With 4 frames and a loop of 2
    // s, 2.5 s gives 1.25, fraction 0.25, frame 1; -0.5 s gives -0.25, fraction 0.75, frame 3.
    uint32_t const index = uint32_t((p - std::floor(p)) * float(count));
    // A tiny negative position can round its fraction up to 1.0, which makes the index equal to
    // the count; that wraps to frame 0.
    return aTextures[index < count ? index : 0];
}

bool GFXTextureClip::Load()
{
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kVersion))
        return false;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && !file.HasError() && file.GetOffset() < file.GetLength(); ++i) {
        String name;
        file >> name;
        String fullName = kernel->GetPackName();
        fullName += name;
        // Tests the stored name, since the pack name in front could hide an empty one.
        if (name.IsEmpty()) {
            Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
            continue;
        }
        // The factory takes a loaded texture or loads it, and logs when it
        // cannot.
        Resource *resource = factory->GetResource(kTypeTexture, fullName);
        if (resource == nullptr) {
            Log::Warning(LogCategory::kLoadSave, "Could not load texture");
            continue;
        }
        // The entry keeps the reference that came from the factory, so none is added here.
        if (aTextures.Add(static_cast<GFXTexture *>(resource)) == Array<GFXTexture *>::kInvalidIndex)
            resource->Release();
    }
    // Version 1 files carry no loop time; the current value stays.
    if (version >= 2 && !file.HasError())
        file >> fLoopTime;
    return true;
}

bool GFXTextureClip::Reload()
{
    // Load appends to the list, so the old frames must go first.
    RemoveAllTextures();
    return Load() && FinishReload();
}

bool GFXTextureClip::Save(String const &path)
{
    StartSave(false);
    File file;
    if (!OpenForSaveAndSaveHeader(file, kVersion, path)) {
        FinishSave(false, false);
        return false;
    }
    file << aTextures.GetCount();
    for (uint32_t i = 0; i < aTextures.GetCount(); ++i)
        file << aTextures[i]->GetName();
    file << fLoopTime;
    return FinishSave(file.Close(), false);
}

bool GFXTextureClip::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                               bool) const
{
    if ((filter != kTypeTexture && filter != kTypeAny) || aTextures.GetCount() == 0)
        return false;
    bool added = false;
    for (uint32_t i = 0; i < aTextures.GetCount(); ++i) {
        GFXTexture const *texture = aTextures[i];
        if (onlyModified && !texture->HasBeenModified())
            continue;
        // The call stands left of the || so that it still runs once a reference was added.
        added = refs.AddIfNotPresent(ResourceRef(kTypeTexture, texture->GetName())) || added;
    }
    return added;
}

} // namespace Tovarin::EngineCore
