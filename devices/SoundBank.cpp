#include "devices/SoundBank.h"

#include "files/ResourceFactory.h"
#include "files/ResourceRef.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"

#include <cstdint>

namespace Tovarin::EngineCore {

namespace {

// Ids are stored from this version on; older entries are numbered in order.
constexpr unsigned char kVersionWithIDs = 2;

// The fewest bytes an entry takes: its name length, and its id when stored.
uint32_t MinimumEntrySize(unsigned char version) { return version >= kVersionWithIDs ? 8 : 4; }

} // namespace

SoundBank::~SoundBank() { RemoveAllSounds(); }

bool SoundBank::Create(SoundBank **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::Error(LogCategory::kNone, "Not enough memory to allocate sound bank");
        return false;
    }
    return true;
}

bool SoundBank::SetSound(uint32_t id, SNDSound *sound)
{
    uint32_t index = 0;
    if (oSounds.GetIndex(id, index)) {
        SNDSound *&stored = *oSounds.GetAt(index);
        if (stored != sound) {
            stored->Release();
            if (sound == nullptr)
                oSounds.RemoveAt(index);
            else {
                stored = sound;
                sound->AddRef();
            }
        }
    } else if (sound != nullptr) {
        if (!oSounds.Add(id, sound))
            return false;
        sound->AddRef();
    }
    ComputeSoundIDLimit();
    return true;
}

void SoundBank::RemoveAllSounds()
{
    for (uint32_t i = 0; i < oSounds.GetCount(); ++i)
        (*oSounds.GetAt(i))->Release();
    oSounds.RemoveAll();
    iSoundIDLimit = 0;
}

SNDSound *SoundBank::GetSound(uint32_t id) const
{
    SNDSound *const *sound = oSounds.Get(id);
    return sound != nullptr ? *sound : nullptr;
}

// The limit of a bank holding the largest id would wrap to 0 and shut every
// sound out: it stays at the largest id instead, which only that one sound
// cannot be addressed below.
void SoundBank::ComputeSoundIDLimit()
{
    iSoundIDLimit = 0;
    for (uint32_t i = 0; i < oSounds.GetCount(); ++i) {
        uint32_t const id = *oSounds.GetKeyAt(i);
        if (id >= iSoundIDLimit)
            iSoundIDLimit = id == UINT32_MAX ? id : id + 1;
    }
}

bool SoundBank::SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified, bool) const
{
    if (filter != kTypeSound && filter != kTypeAny)
        return false;
    bool added = false;
    for (uint32_t i = 0; i < oSounds.GetCount(); ++i) {
        SNDSound const *sound = *oSounds.GetAt(i);
        if (onlyModified && !sound->HasBeenModified())
            continue;
        if (refs.AddIfNotPresent(ResourceRef(kTypeSound, sound->GetName())))
            added = true;
    }
    return added;
}

bool SoundBank::Load()
{
    RemoveAllSounds();
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kMaxVersion))
        return false;
    // A file that ends after its header is an empty bank.
    uint32_t count = 0;
    if (file.GetOffset() < file.GetLength())
        file >> count;
    // A count the rest of the file cannot hold is damage, refused before
    // any entry is read.
    uint32_t const left = file.GetLength() - file.GetOffset();
    if (count > left / MinimumEntrySize(version))
        file.MarkReadError("more sounds than the file holds");
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel->GetResourceFactory();
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        uint32_t id = i;
        if (version >= kVersionWithIDs)
            file >> id;
        String name;
        file >> name;
        if (name.IsEmpty() || file.HasError() || factory == nullptr)
            continue;
        String fullName = kernel->GetPackName();
        fullName += name;
        // The factory warns about a sound it cannot load; its id stays empty.
        Resource *sound = factory->GetResource(kTypeSound, fullName);
        if (sound == nullptr)
            continue;
        SetSound(id, static_cast<SNDSound *>(sound));
        sound->Release();
    }
    bool const damaged = file.HasError();
    file.Close();
    if (damaged)
        RemoveAllSounds();
    return !damaged;
}

// Names are written as the bank's own pack reads them back: without that
// pack's prefix, which the loader puts in front again.
bool SoundBank::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kMaxVersion, path)) {
        FinishSave(!path.IsEmpty(), false);
        return false;
    }
    file << oSounds.GetCount();
    for (uint32_t i = 0; i < oSounds.GetCount(); ++i)
        file << *oSounds.GetKeyAt(i) << (*oSounds.GetAt(i))->GetNameForSaveIn(*this);
    bool const written = file.Close();
    return FinishSave(!path.IsEmpty(), written) && written;
}

} // namespace Tovarin::EngineCore
