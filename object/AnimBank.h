/*
 * Declares a table from number to clip that can be read by number or by position. The two differ:
 * with a single clip under number 7, GetClipAt(0) finds it while GetClip(0) gives null.
 */
#pragma once

#include "files/ResourceKind.h"
#include "foundation/IntegerHashTable.h"

namespace Tovarin::EngineCore {

class AnimClip;

// The numbered list of clips an animated object can play, stored in an
// ".anb" file as clip names. Every stored clip holds one reference.
class AnimBank : public ResourceKind<AnimBank, Resource::kTypeAnimBank>
{
public:
    static constexpr char const *kClassName = "AnimBank";
    // Version 2 stores a number beside each name. Load branches on the version, so a change to
    // what Save writes needs a new version here.
    static constexpr unsigned char kMaxVersion = 2;

    AnimBank() { SetFlag(kFlagCanBeSaved, true); }
    ~AnimBank() override;

    static bool Create(AnimBank **out);

    // A null clip clears the number.
    bool SetClip(uint32_t number, AnimClip *clip);
    AnimClip *GetClip(uint32_t number) const;
    AnimClip *GetClipAt(uint32_t index) const
    {
        return index < oClips.GetCount() ? *oClips.GetAt(index) : nullptr;
    }
    // The 0 for a position past the end may also be a real number.
    uint32_t GetClipIDAt(uint32_t index) const
    {
        return index < oClips.GetCount() ? *oClips.GetKeyAt(index) : 0;
    }
    uint32_t GetClipCount() const { return oClips.GetCount(); }
    bool HasClips() const { return !oClips.IsEmpty(); }
    bool HasClip(AnimClip const *clip) const;
    uint32_t GetClipID(AnimClip const *clip) const;
    void RemoveAllClips();

    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;

    bool Load() override;
    bool Save(String const &path) override;

private:
    IntegerHashTable<AnimClip *> oClips;
};

} // namespace Tovarin::EngineCore
