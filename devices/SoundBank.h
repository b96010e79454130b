#pragma once

#include "devices/SNDSound.h"
#include "files/ResourceKind.h"
#include "foundation/IntegerHashTable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The numbered sounds of a sound controller, a HUD tree or a script, stored
// in an ".snb" file as sound names under integer ids. Every stored sound
// holds one reference of the bank.
class SoundBank : public ResourceKind<SoundBank, Resource::kTypeSoundBank>
{
public:
    static constexpr char const *kClassName = "SoundBank";
    static constexpr unsigned char kMaxVersion = 2;

    SoundBank() { SetFlag(kFlagCanBeSaved, true); }
    ~SoundBank() override;

    static bool Create(SoundBank **out);

    // Puts, replaces or (null sound) removes the sound under id; false only
    // when the table cannot grow.
    bool SetSound(uint32_t id, SNDSound *sound);
    void RemoveAllSounds();
    SNDSound *GetSound(uint32_t id) const;
    uint32_t GetSoundCount() const { return oSounds.GetCount(); }
    SNDSound *GetSoundAt(uint32_t index) const
    {
        return index < oSounds.GetCount() ? *oSounds.GetAt(index) : nullptr;
    }
    uint32_t GetSoundIDAt(uint32_t index) const
    {
        return index < oSounds.GetCount() ? *oSounds.GetKeyAt(index) : 0;
    }
    // The largest id + 1; 0 when the bank is empty.
    uint32_t GetSoundIDLimit() const { return iSoundIDLimit; }
    bool HasSounds() const { return !oSounds.IsEmpty(); }

    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;
    bool Load() override;
    bool Save(String const &path) override;

private:
    void ComputeSoundIDLimit();

    IntegerHashTable<SNDSound *> oSounds;
    uint32_t iSoundIDLimit = 0;
};

} // namespace Tovarin::EngineCore
