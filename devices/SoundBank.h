#pragma once

#include "devices/SNDSound.h"
#include "files/ResourceKind.h"
#include "foundation/Array.h"

namespace Tovarin::EngineCore {

// The resource kind of sound banks, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the sound banks subsystem.
class SoundBank : public ResourceKind<SoundBank, Resource::kTypeSoundBank>
{
public:
    static constexpr char const *kClassName = "SoundBank";

    // Sounds by id, below the id limit; null where the bank has none. Until
    // bank bodies are read, sounds are placed with SetSound (not owned).
    uint32_t GetSoundIDLimit() const { return aSounds.GetCount(); }
    SNDSound *GetSound(uint32_t id) const { return id < aSounds.GetCount() ? aSounds[id] : nullptr; }
    void SetSound(uint32_t id, SNDSound *sound)
    {
        while (aSounds.GetCount() <= id)
            aSounds.Add(nullptr);
        aSounds[id] = sound;
    }

private:
    Array<SNDSound *> aSounds;
};

} // namespace Tovarin::EngineCore
