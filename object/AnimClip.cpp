/*
 * Holds an animation as channels found by id, each with at most one track per type. A channel
 * keeps its stored tracks and their baked copies, resampled to one key per frame, in two tables,
 * with bit masks and cached pointers for lookup; both must follow each change to the tables.
 * Loading gathers the channels in file order, sorts them by id and moves them into the clip, then
 * computes the frame range, optimises older files and bakes if asked. Saving writes the stored
 * tracks only.
 */
#include "object/AnimClip.h"

#include "foundation/Crc32.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

// The id is the CRC-32 of the name, so files that hold only names can be given their ids again.
// Two names with the same checksum share an id, and AddChannel refuses the second.
uint32_t AnimChannel::ComputeID(String const &name)
{
    return Crc32::Compute(name.GetLength(), name.GetBuffer(), 0);
}

// The pointers lead into the tables' own entries, which may move when a track is added or removed.
// Call this after each such change, before GetTrack is used again.
void AnimChannel::RefreshReferences()
{
    pTranslationTrack = oTracks.Get(AnimTrack::kTrackTypeTranslation);
    pRotationTrack = oTracks.Get(AnimTrack::kTrackTypeRotation);
    pScaleTrack = oTracks.Get(AnimTrack::kTrackTypeScale);
    pBakedTranslationTrack = oBakedTracks.Get(AnimTrack::kTrackTypeTranslation);
    pBakedRotationTrack = oBakedTracks.Get(AnimTrack::kTrackTypeRotation);
    pBakedScaleTrack = oBakedTracks.Get(AnimTrack::kTrackTypeScale);
}

bool AnimChannel::AddTrack(AnimTrack::Type type)
{
    if (!IsValidType(type) || oTracks.Contains(type) || !oTracks.AddEmpty(type))
        return false;
    iTrackMask = uint16_t(iTrackMask | (1u << type));
    RefreshReferences();
    return true;
}

void AnimChannel::RemoveTrack(AnimTrack::Type type)
{
    if (!IsValidType(type))
        return;
    // The baked copy goes with its source, so GetTrack cannot return a copy of a track that was
    // removed.
    iTrackMask = uint16_t(iTrackMask & ~(1u << type));
    iBakedTrackMask = uint16_t(iBakedTrackMask & ~(1u << type));
    oTracks.Remove(type);
    oBakedTracks.Remove(type);
    RefreshReferences();
}

void AnimChannel::RemoveTrackAt(uint32_t index)
{
    if (index < oTracks.GetCount())
        RemoveTrack(AnimTrack::Type(*oTracks.GetKeyAt(index)));
}

void AnimChannel::RemoveAllTracks()
{
    iTrackMask = 0;
    iBakedTrackMask = 0;
    oTracks.RemoveAll();
    oBakedTracks.RemoveAll();
    RefreshReferences();
}

AnimTrack const *AnimChannel::GetTrack(AnimTrack::Type type, bool baked) const
{
    if (!IsValidType(type))
        return nullptr;
    uint32_t const bit = 1u << type;
    // A baked copy is optional: without its bit the search goes on to the stored track, so callers
    // may ask for a baked track that was not made.
    if (baked && (iBakedTrackMask & bit) != 0) {
        switch (type) {
        case AnimTrack::kTrackTypeTranslation:
            return pBakedTranslationTrack;
        case AnimTrack::kTrackTypeRotation:
            return pBakedRotationTrack;
        case AnimTrack::kTrackTypeScale:
            return pBakedScaleTrack;
        default:
            return oBakedTracks.Get(type);
        }
    }
    if ((iTrackMask & bit) == 0)
        return nullptr;
    switch (type) {
    case AnimTrack::kTrackTypeTranslation:
        return pTranslationTrack;
    case AnimTrack::kTrackTypeRotation:
        return pRotationTrack;
    case AnimTrack::kTrackTypeScale:
        return pScaleTrack;
    default:
        return oTracks.Get(type);
    }
}

AnimTrack *AnimChannel::GetTrack(AnimTrack::Type type)
{
    // This channel is not const here, so the cast only takes back the const added for the call.
    // The result is the stored track; edits to it do not reach a baked copy until that is computed
    // again.
    return const_cast<AnimTrack *>(static_cast<AnimChannel const *>(this)->GetTrack(type, false));
}

void AnimChannel::Copy(AnimChannel const &other)
{
    if (this == &other)
        return;
    iTrackMask = other.iTrackMask;
    iBakedTrackMask = other.iBakedTrackMask;
    oTracks.Copy(other.oTracks);
    oBakedTracks.Copy(other.oBakedTracks);
    sName = other.sName;
    // The pointers are looked up afresh, as those of the other channel lead into its own tables.
    RefreshReferences();
}

// Channels move by their bytes, as the tables that hold them move them: the
// tracks and keys change hands whole, with nothing to copy that could fail.
void AnimChannel::Swap(AnimChannel &other)
{
    // memcpy may not be given the same memory as source and target.
    if (this == &other)
        return;
    // Held as raw bytes, so no destructor runs on this copy and nothing is freed twice.
    alignas(AnimChannel) unsigned char held[sizeof(AnimChannel)];
    memcpy(static_cast<void *>(held), static_cast<void const *>(this), sizeof(AnimChannel));
    memcpy(static_cast<void *>(this), static_cast<void const *>(&other), sizeof(AnimChannel));
    memcpy(static_cast<void *>(&other), static_cast<void const *>(held), sizeof(AnimChannel));
    RefreshReferences();
    other.RefreshReferences();
}

bool AnimChannel::Optimize()
{
    bool result = true;
    // Optimize stands left of && so that a failed track does not keep the later ones from their
    // turn.
    for (uint32_t i = 0; i < oTracks.GetCount(); ++i)
        result = oTracks.GetAt(i)->Optimize() && result;
    return result;
}

bool AnimChannel::Scale(float factor)
{
    AnimTrack *track = GetTrack(AnimTrack::kTrackTypeTranslation);
    // A channel without a translation track has nothing to scale and counts as a success.
    return track == nullptr || track->Scale(factor);
}

uint32_t AnimChannel::ComputeSystemMemoryUsed() const
{
    uint32_t bytes = 0;
    for (uint32_t i = 0; i < oTracks.GetCount(); ++i)
        bytes += oTracks.GetAt(i)->GetKeyDataSize();
    return bytes;
}

void AnimChannel::ComputeBakedVersion()
{
    iBakedTrackMask = 0;
    oBakedTracks.RemoveAll(false);
    for (uint32_t i = 0; i < oTracks.GetCount(); ++i) {
        uint32_t const type = *oTracks.GetKeyAt(i);
        AnimTrack const &source = *oTracks.GetAt(i);
        uint32_t const keys = source.GetKeysCount();
        // What is skipped from here on keeps its baked bit clear, so GetTrack falls back to the
        // stored track.
        if (source.IsEmpty() || source.IsConstant() || source.IsBaked() || type < 1 || type > 3 || keys <= 2)
            continue;
        // A track whose keys are not of its type's kind is played unbaked.
        uint8_t const kind = type == AnimTrack::kTrackTypeRotation ? AnimCurve::kKeyTypeQuaternion
                                                                   : AnimCurve::kKeyTypeVector3;
        if (source.GetKeyType() != kind)
            continue;
        uint32_t const first = source.GetKeyFrameAt(0);
        uint32_t const last = source.GetKeyFrameAt(keys - 1);
        // The frame count is last - first + 1, so a track of exactly kMaxBakedFrames frames is
        // still baked.
        if (last - first >= kMaxBakedFrames)
            continue;
        if (!oBakedTracks.AddEmpty(type))
            continue;
        AnimTrack *baked = oBakedTracks.Get(type);
        baked->SetKeyType(source.GetKeyType());
        baked->ReserveKeys(last - first + 1);
        // Keys at frames 10, 20 and 40 become one key for each frame from 10 to 40, 31 in all,
        // with the values between them evaluated from the source.
        for (uint32_t f = first; f <= last; ++f) {
            if (type == AnimTrack::kTrackTypeRotation) {
                Quaternion q;
                if (source.Evaluate(float(f), q))
                    baked->AddKey(f, q);
            } else {
                Vector3 v;
                if (source.EvaluateInternal(float(f), v))
                    baked->AddKey(f, v);
            }
        }
        baked->SetBaked(true, first, last);
        iBakedTrackMask = uint16_t(iBakedTrackMask | (1u << type));
    }
    // One refresh covers all the copies added above and also replaces the pointers of an earlier
    // bake.
    RefreshReferences();
}

void AnimChannel::DestroyBakedVersion()
{
    oBakedTracks.RemoveAll();
    iBakedTrackMask = 0;
    RefreshReferences();
}

// False when memory runs out for a track or a key, or a kept track's
// section cannot be read.
bool AnimChannel::Load(File &file, unsigned char version)
{
    // No section to open counts as a channel without tracks, not as a failure.
    if (!file.BeginReadSection())
        return true;
    uint32_t count = 0;
    file >> count;
    bool whole = true;
    for (uint32_t i = 0; i < count && whole && !file.HasError(); ++i) {
        uint32_t type = 0;
        file >> type;
        // A type without a mask bit, or one met twice, is read into a
        // scratch track and dropped.
        bool const kept = IsValidType(type) && !oTracks.Contains(type);
        AnimTrack scratch;
        // The track must still be read, since the next type starts behind it.
        if (!kept)
            scratch.Load(file, version);
        else
            whole = AddTrack(AnimTrack::Type(type)) && oTracks.Get(type)->Load(file, version);
    }
    RefreshReferences();
    file.EndReadSection();
    return whole;
}

bool AnimChannel::Save(File &file, bool compress) const
{
    file.BeginWriteSection();
    file << oTracks.GetCount();
    for (uint32_t i = 0; i < oTracks.GetCount(); ++i) {
        file << *oTracks.GetKeyAt(i);
        oTracks.GetAt(i)->Save(file, compress);
    }
    file.EndWriteSection();
    return true;
}

bool AnimClip::Create(AnimClip **out)
{
    if (Memory::New(*out) == nullptr) {
        Log::ErrorF(LogCategory::kLoadSave, "Not enough memory to allocate anim clip");
        return false;
    }
    return true;
}

bool AnimClip::AddChannel(uint32_t id, String const &name)
{
    // An id already in use is refused and its channel left alone. Whether the id fits the name is
    // not checked here.
    if (oChannels.Contains(id) || !oChannels.AddEmpty(id))
        return false;
    oChannels.Get(id)->SetName(name);
    return true;
}

bool AnimClip::ChangeChannelNameAt(uint32_t index, String const &name)
{
    if (index >= oChannels.GetCount())
        return false;
    uint32_t const oldID = *oChannels.GetKeyAt(index);
    uint32_t const newID = AnimChannel::ComputeID(name);
    // Nothing has changed yet when this fails. It also fails for the channel's present name if its
    // id came from that name, as the id is then taken.
    if (!AddChannel(newID, name))
        return false;
    AnimChannel *channel = oChannels.Get(newID);
    // Both channels are looked up after the add, which may have moved the table's entries. The
    // swap leaves the old entry with the new, trackless channel and brings the old name along, so
    // the name is set again below.
    channel->Swap(*oChannels.Get(oldID));
    channel->SetName(name);
    // The renamed channel now sits under another id, so its index may have changed.
    oChannels.Remove(oldID);
    return true;
}

bool AnimClip::ComputeKeyFrameRange()
{
    iKeyFrameRangeMin = 0;
    iKeyFrameRangeMax = 0;
    // The first track with keys must set both ends, or the starting 0 would stay the minimum.
    // Tracks covering 5 to 30 and 8 to 42 give 5 to 42; a clip without keys keeps 0 to 0.
    bool first = true;
    for (uint32_t c = 0; c < oChannels.GetCount(); ++c) {
        AnimChannel const *channel = oChannels.GetAt(c);
        for (uint32_t t = 0; t < channel->GetTrackCount(); ++t) {
            AnimTrack const *track = channel->GetTrackAt(t);
            uint32_t const keys = track->GetKeysCount();
            if (keys == 0)
                continue;
            // Reading only the two end keys relies on a track's keys lying in frame order.
            uint32_t const lo = track->GetKeyFrameAt(0);
            uint32_t const hi = track->GetKeyFrameAt(keys - 1);
            if (first || lo < iKeyFrameRangeMin)
                iKeyFrameRangeMin = lo;
            if (first || hi > iKeyFrameRangeMax)
                iKeyFrameRangeMax = hi;
            first = false;
        }
    }
    return true;
}

bool AnimClip::Optimize()
{
    bool result = true;
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i)
        result = oChannels.GetAt(i)->Optimize() && result;
    return result;
}

bool AnimClip::Scale(float factor)
{
    bool result = true;
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i)
        result = oChannels.GetAt(i)->Scale(factor) && result;
    return result;
}

void AnimClip::ComputeBakedVersion()
{
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i)
        oChannels.GetAt(i)->ComputeBakedVersion();
}

void AnimClip::DestroyBakedVersion()
{
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i)
        oChannels.GetAt(i)->DestroyBakedVersion();
}

uint32_t AnimClip::ComputeSystemMemoryUsed() const
{
    uint32_t bytes = 28;
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i)
        bytes += oChannels.GetAt(i)->ComputeSystemMemoryUsed();
    return bytes;
}

namespace {

// The position in file order of the first channel whose id an earlier one
// already has, or the channel count when the ids are all different; `order`
// is the channels' positions sorted by id, equal ids in file order.
uint32_t FirstRepeatedChannel(Array<uint32_t> const &ids, Array<uint32_t> const &order)
{
    // Ids 7, 3, 7, 3 sort to the positions 1, 3, 0, 2. Position 3 repeats id 3 and position 2
    // repeats id 7, so the result is 2, the earlier repeat in the file.
    uint32_t first = ids.GetCount();
    for (uint32_t k = 1; k < order.GetCount(); ++k) {
        if (ids[order[k]] == ids[order[k - 1]] && order[k] < first)
            first = order[k];
    }
    return first;
}

Array<uint32_t> OrderByID(Array<uint32_t> const &ids)
{
    Array<uint32_t> order;
    if (order.AddEmpty(ids.GetCount(), false) == Array<uint32_t>::kInvalidIndex)
        return order;
    for (uint32_t i = 0; i < ids.GetCount(); ++i)
        order[i] = i;
    // The sort must be stable: with equal ids kept in file order, the later of a pair is the one
    // reported as the repeat.
    std::stable_sort(order.GetData(), order.GetData() + order.GetCount(),
                     [&ids](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
    return order;
}

} // namespace

// The channels are read first and then taken into the table in id order,
// each at its end: taken in file order, each would move every channel with a
// greater id, and a file listing its ids from the greatest down would cost
// the square of its channel count.
bool AnimClip::Load()
{
    // The clip is emptied first and filled only at the end, so a failed load leaves it without
    // channels.
    RemoveAllChannels();
    File file;
    unsigned char version = 0;
    if (!OpenForLoadAndCheckHeader(file, version, kMaxVersion))
        return false;
    if (version > kMaxVersion)
        version = kMaxVersion;
    uint32_t count = 0;
    file >> count;
    Array<AnimChannel> channels;
    Array<uint32_t> ids;
    auto refuseRepeat = [&](Array<uint32_t> const &order) {
        uint32_t const repeated = FirstRepeatedChannel(ids, order);
        if (repeated == ids.GetCount())
            return false;
        Log::WarningF(LogCategory::kLoadSave, "Animation clip '%s' holds channel id %u twice",
                      GetName().GetBuffer(), ids[repeated]);
        return true;
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        String name;
        // Up to version 1 a channel has only a name, in version 2 only an id, and from version 3
        // on both. A version 2 channel therefore ends up with an empty name.
        if (version <= 1) {
            file >> name;
            id = AnimChannel::ComputeID(name);
        } else {
            file >> id;
            if (version >= 3)
                file >> name;
        }
        if (file.HasError()) {
            // A channel met twice before the end is what refuses the file.
            if (!refuseRepeat(OrderByID(ids)))
                Log::WarningF(LogCategory::kLoadSave, "Animation clip '%s' ends inside its channels",
                              GetName().GetBuffer());
            file.Close();
            return false;
        }
        // The two arrays grow in step, so ids[i] is the id of channels[i].
        channels.ReserveAhead(1);
        ids.ReserveAhead(1);
        uint32_t const at = channels.AddEmpty(1, true);
        if (at == Array<AnimChannel>::kInvalidIndex || ids.Add(id) == Array<uint32_t>::kInvalidIndex) {
            file.Close();
            return false;
        }
        channels[at].SetName(name);
        if (!channels[at].Load(file, version)) {
            file.Close();
            return false;
        }
    }
    file.Close();
    Array<uint32_t> const order = OrderByID(ids);
    // The counts are compared first, since an order left empty for lack of memory would pass as
    // free of repeats.
    if (order.GetCount() != ids.GetCount() || refuseRepeat(order) || !oChannels.Reserve(order.GetCount()))
        return false;
    for (uint32_t k = 0; k < order.GetCount(); ++k) {
        uint32_t const i = order[k];
        if (!oChannels.AddEmpty(ids[i])) {
            // Drops the channels already taken over, so that no partly filled clip remains.
            RemoveAllChannels();
            return false;
        }
        // The swap moves the tracks and the name into the table and leaves an empty channel in the
        // array.
        oChannels.Get(ids[i])->Swap(channels[i]);
    }
    ComputeKeyFrameRange();
    // Optimising comes before baking, so that the copies are made from the final keys. Files from
    // version 5 on are taken as they are.
    if (version < 5)
        Optimize();
    if (bBakeAnimations)
        ComputeBakedVersion();
    return true;
}

bool AnimClip::Save(String const &path)
{
    StartSave(!path.IsEmpty());
    File file;
    if (!OpenForSaveAndSaveHeader(file, kMaxVersion, path)) {
        FinishSave(!path.IsEmpty(), false);
        return false;
    }
    file << oChannels.GetCount();
    // Each channel goes out as id, name and tracks, the layout Load reads from version 3 on. Baked
    // copies are not written, as they can be computed again.
    for (uint32_t i = 0; i < oChannels.GetCount(); ++i) {
        AnimChannel const *channel = oChannels.GetAt(i);
        file << *oChannels.GetKeyAt(i) << channel->GetName();
        channel->Save(file, true);
    }
    bool const written = file.Close();
    // FinishSave stands first so that it runs even when closing the file reported a failure.
    return FinishSave(!path.IsEmpty(), written) && written;
}

} // namespace Tovarin::EngineCore
