/*
 * Maps numbers to animation clips and keeps one reference for each stored clip. SetClip does the
 * counting when a clip is stored, replaced or cleared, and RemoveAllClips gives back the rest,
 * both in the destructor and before a load. Load turns stored names into clips through the
 * resource factory; Save writes the numbers and names back.
 */
#include "object/AnimBank.h"

#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/AnimClip.h"

namespace Tovarin::EngineCore {

AnimBank::~AnimBank() { RemoveAllClips(); }

bool AnimBank::Create(AnimBank **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::ErrorF(LogCategory::kLoadSave, "Not enough memory to allocate anim Bank");
        return false;
    }
    return true;
}

bool AnimBank::SetClip(uint32_t number, AnimClip *clip)
{
    uint32_t index = 0;
    if (oClips.GetIndex(number, index)) {
        AnimClip *stored = *oClips.GetAt(index);
        // Setting the same clip again must not change its reference count.
        if (stored == clip)
            return true;
        if (stored != nullptr)
            stored->Release();
        if (clip == nullptr) {
            oClips.RemoveAt(index);
            return true;
        }
        *oClips.GetAt(index) = clip;
        clip->AddRef();
        return true;
    }
    if (clip == nullptr)
        return true;
    // The reference is taken only once the table has accepted the clip, so a failed Add leaves the
    // count as it was.
    if (!oClips.Add(number, clip))
        return false;
    clip->AddRef();
    return true;
}

AnimClip *AnimBank::GetClip(uint32_t number) const
{
    AnimClip *const *clip = oClips.Get(number);
    return clip != nullptr ? *clip : nullptr;
}

bool AnimBank::HasClip(AnimClip const *clip) const
{
    for (uint32_t i = 0; i < oClips.GetCount(); ++i)
        if (*oClips.GetAt(i) == clip)
            return true;
    return false;
}

uint32_t AnimBank::GetClipID(AnimClip const *clip) const
{
    for (uint32_t i = 0; i < oClips.GetCount(); ++i)
        if (*oClips.GetAt(i) == clip)
            return *oClips.GetKeyAt(i);
    // 0 can also be a number in use; HasClip tells the two cases apart.
    return 0;
}

void AnimBank::RemoveAllClips()
{
    for (uint32_t i = 0; i < oClips.GetCount(); ++i)
        if (*oClips.GetAt(i) != nullptr)
            (*oClips.GetAt(i))->Release();
    oClips.RemoveAll();
}

bool AnimBank::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified, bool) const
{
    if ((filter != kTypeAnimClip && filter != kTypeAny) || oClips.IsEmpty())
        return false;
    bool added = false;
    for (uint32_t i = 0; i < oClips.GetCount(); ++i) {
        AnimClip const *clip = *oClips.GetAt(i);
        if (onlyModified && !clip->HasBeenModified())
            continue;
        if (refs.AddIfNotPresent(ResourceRef(kTypeAnimClip, clip->GetName())))
            added = true;
    }
    return added;
}

bool AnimBank::Load()
{
    RemoveAllClips();
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kMaxVersion))
        return false;
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    uint32_t count = 0;
    file >> count;
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        // Files before version 2 have no numbers, so the position serves instead. An empty name
        // still uses up its position: the names a, empty, b give the numbers 0 and 2.
        uint32_t number = i;
        if (version >= 2)
            file >> number;
        String name;
        file >> name;
        if (name.IsEmpty() || file.HasError())
            continue;
        String fullName = kernel->GetPackName();
        fullName += name;
        Resource *clip = factory != nullptr ? factory->GetResource(kTypeAnimClip, fullName) : nullptr;
        // The factory logs a clip it cannot load; its number stays empty.
        if (clip == nullptr)
            continue;
        SetClip(number, static_cast<AnimClip *>(clip));
        // SetClip took its own reference, so the one from GetResource is given back.
        clip->Release();
    }
    file.Close();
    return true;
}

bool AnimBank::Save(String const &path)
{
    // StartSave is paired with FinishSave on both ways out; the flag says whether a path was
    // given.
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kMaxVersion, path)) {
        FinishSave(!path.IsEmpty(), false);
        return false;
    }
    file << oClips.GetCount();
    for (uint32_t i = 0; i < oClips.GetCount(); ++i)
        file << *oClips.GetKeyAt(i) << (*oClips.GetAt(i))->GetNameForSaveIn(*this);
    bool const written = file.Close();
    // FinishSave stands first so that it also runs after a failed write.
    return FinishSave(!path.IsEmpty(), written) && written;
}

} // namespace Tovarin::EngineCore
