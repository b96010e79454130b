#pragma once

#include "files/ResourceKind.h"
#include "foundation/IntegerHashTable.h"
#include "foundation/String.h"
#include "object/AnimCurve.h"

namespace Tovarin::EngineCore {

// What one animated thing follows (a skeleton joint or the object itself):
// at most one track per track type, plus baked copies of the tracks that are
// worth indexing per frame.
class AnimChannel
{
public:
    // Tracks longer than this many frames are not baked: a crafted range
    // would otherwise reserve and evaluate billions of keys.
    static constexpr uint32_t kMaxBakedFrames = 100000;

    AnimChannel() = default;
    AnimChannel(AnimChannel const &other) { Copy(other); }
    AnimChannel &operator=(AnimChannel const &other)
    {
        Copy(other);
        return *this;
    }

    bool AddTrack(AnimTrack::Type type);
    void RemoveTrack(AnimTrack::Type type);
    void RemoveTrackAt(uint32_t index);
    void RemoveAllTracks();
    AnimTrack const *GetTrack(AnimTrack::Type type, bool baked) const;
    AnimTrack *GetTrack(AnimTrack::Type type);
    AnimTrack *GetTrackAt(uint32_t index)
    {
        return index < oTracks.GetCount() ? oTracks.GetAt(index) : nullptr;
    }
    AnimTrack const *GetTrackAt(uint32_t index) const
    {
        return index < oTracks.GetCount() ? oTracks.GetAt(index) : nullptr;
    }
    uint32_t GetTrackCount() const { return oTracks.GetCount(); }
    bool GetTrackIndex(AnimTrack::Type type, uint32_t &index) const { return oTracks.GetIndex(type, index); }
    bool HasTracks() const { return !oTracks.IsEmpty(); }
    uint16_t GetTrackMask() const { return iTrackMask; }
    uint16_t GetBakedTrackMask() const { return iBakedTrackMask; }

    void SetName(String const &name) { sName = name; }
    String const &GetName() const { return sName; }
    void Copy(AnimChannel const &other);
    // Trades everything with the other channel, allocating nothing.
    void Swap(AnimChannel &other);

    bool Optimize();
    bool Scale(float factor);
    uint32_t ComputeSystemMemoryUsed() const;
    void ComputeBakedVersion();
    void DestroyBakedVersion();

    bool Load(File &file, unsigned char version);
    bool Save(File &file, bool compress) const;

    // The channel id of a name: the CRC-32 of its characters.
    static uint32_t ComputeID(String const &name);

private:
    void RefreshReferences();
    static bool IsValidType(uint32_t type) { return type >= 1 && type <= 15; }

    uint16_t iTrackMask = 0;
    uint16_t iBakedTrackMask = 0;
    IntegerHashTable<AnimTrack> oTracks;
    IntegerHashTable<AnimTrack> oBakedTracks;
    AnimTrack *pTranslationTrack = nullptr;
    AnimTrack *pRotationTrack = nullptr;
    AnimTrack *pScaleTrack = nullptr;
    AnimTrack *pBakedTranslationTrack = nullptr;
    AnimTrack *pBakedRotationTrack = nullptr;
    AnimTrack *pBakedScaleTrack = nullptr;
    String sName;
};

// The motion of a set of named channels, stored in an ".ani" file.
class AnimClip : public ResourceKind<AnimClip, Resource::kTypeAnimClip>
{
public:
    static constexpr char const *kClassName = "AnimClip";
    static constexpr unsigned char kMaxVersion = 6;

    // Clips are sampled into key frames when they load.
    static inline bool bBakeAnimations = true;
    static void EnableBaking(bool enable) { bBakeAnimations = enable; }

    // Clips are edited and saved by tools.
    AnimClip() { SetFlag(kFlagCanBeSaved, true); }

    static bool Create(AnimClip **out);

    bool AddChannel(String const &name) { return AddChannel(AnimChannel::ComputeID(name), name); }
    bool AddChannel(uint32_t id, String const &name);
    bool RemoveChannel(uint32_t id) { return oChannels.Remove(id); }
    void RemoveChannelAt(uint32_t index)
    {
        if (index < oChannels.GetCount())
            oChannels.RemoveAt(index);
    }
    void RemoveAllChannels() { oChannels.RemoveAll(); }
    bool HasChannel(uint32_t id) const { return oChannels.Contains(id); }
    bool HasChannel(String const &name) const { return HasChannel(AnimChannel::ComputeID(name)); }
    AnimChannel *GetChannel(uint32_t id) { return oChannels.Get(id); }
    AnimChannel const *GetChannel(uint32_t id) const { return oChannels.Get(id); }
    AnimChannel *GetChannelAt(uint32_t index)
    {
        return index < oChannels.GetCount() ? oChannels.GetAt(index) : nullptr;
    }
    uint32_t GetChannelIDAt(uint32_t index) const
    {
        return index < oChannels.GetCount() ? *oChannels.GetKeyAt(index) : 0;
    }
    bool GetChannelIndex(uint32_t id, uint32_t &index) const { return oChannels.GetIndex(id, index); }
    uint32_t GetChannelCount() const { return oChannels.GetCount(); }
    bool HasChannels() const { return !oChannels.IsEmpty(); }
    bool ChangeChannelNameAt(uint32_t index, String const &name);

    bool ComputeKeyFrameRange();
    uint32_t GetKeyFrameRangeMin() const { return iKeyFrameRangeMin; }
    uint32_t GetKeyFrameRangeMax() const { return iKeyFrameRangeMax; }
    bool Optimize();
    bool Scale(float factor);
    void ComputeBakedVersion();
    void DestroyBakedVersion();
    uint32_t ComputeSystemMemoryUsed() const override;

    bool Load() override;
    bool Save(String const &path) override;

private:
    IntegerHashTable<AnimChannel> oChannels;
    uint32_t iKeyFrameRangeMin = 0;
    uint32_t iKeyFrameRangeMax = 0;
};

} // namespace Tovarin::EngineCore
