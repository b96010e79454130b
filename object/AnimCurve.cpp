/*
 * Keeps key-frame curves as one packed block of bytes and edits, samples, loads and saves them.
 * Keys enter through PutKey, which asks FindKey for their place and so keeps the block ascending
 * by frame; loading takes the same route, and the binary searches rely on that order. EvaluateAs
 * uses the first key of a constant curve, a direct index in a baked one, and otherwise
 * FindKeyInterval with interpolation. The key type must be set before keys are added, because its
 * size divides the block into keys. Methods that alter keys refresh the constant flag afterwards.
 */
#include "object/AnimCurve.h"

#include "files/File.h"
#include "foundation/Math.h"

#include <cmath>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr float kAnimCurvePi = 3.1415927f;
constexpr float kAnimCurveTwoPi = 6.2831855f;

// Bytes of the keys left in the section that starts at `sectionStart`.
uint32_t AnimCurveBytesLeftInSection(File const &file, uint32_t sectionStart)
{
    // Summed in 64 bits, since a very large section size would wrap a 32-bit sum to a small end.
    // The four extra bytes are the size field between the section's start and its data.
    uint64_t const end = uint64_t(sectionStart) + sizeof(uint32_t) + file.GetCurrentSectionSize();
    return end > file.GetOffset() ? uint32_t(end - file.GetOffset()) : 0;
}

} // namespace

AnimCurve &AnimCurve::operator=(AnimCurve const &other)
{
    if (this == &other)
        return *this;
    iFlags = other.iFlags;
    iKeyType = other.iKeyType;
    iKeySize = other.iKeySize;
    oKeys = other.oKeys;
    iBakedFirstFrame = other.iBakedFirstFrame;
    iBakedLastFrame = other.iBakedLastFrame;
    return *this;
}

// Number of floats in one value of the type. An unknown type gives 0, which the callers take to
// mean that no key can be stored or read.
uint8_t AnimCurve::ComputeValueCount(uint8_t type)
{
    switch (type) {
    case kKeyTypeVector3:
        return 3;
    case kKeyTypeQuaternion:
    case kKeyTypeVector4:
        return 4;
    case kKeyTypeFloat:
        return 1;
    case kKeyTypeVector2:
        return 2;
    default:
        return 0;
    }
}

uint8_t AnimCurve::ComputeKeySize(uint8_t type)
{
    uint8_t const count = ComputeValueCount(type);
    return count == 0 ? 0 : uint8_t(4 + 4 * count);
}

// Size of one key in a compressed file. When both frame flags are set the 8-bit one wins, as it
// does in Load. Only quaternions are packed: three 16-bit numbers replace four floats, so with an
// 8-bit frame a key takes 1 + 6 = 7 bytes instead of 20.
uint8_t AnimCurve::ComputeCompressedKeySize(uint8_t type, uint8_t flags)
{
    uint8_t const count = ComputeValueCount(type);
    if (count == 0)
        return 0;
    uint8_t const frame = (flags & kCompressFrame8) != 0 ? 1 : ((flags & kCompressFrame16) != 0 ? 2 : 4);
    bool const packed =
        type == kKeyTypeQuaternion && (flags & (kCompressRotation | kCompressRotationPrecise)) != 0;
    return uint8_t(frame + (packed ? 6 : 4 * count));
}

void AnimCurve::SetKeyType(uint8_t type)
{
    iKeyType = type;
    iKeySize = ComputeKeySize(type);
}

uint32_t AnimCurve::GetKeyFrameAt(uint32_t index) const
{
    if (index >= GetKeysCount())
        return 0;
    uint32_t frame = 0;
    memcpy(&frame, oKeys.GetData(GetKeyOffset(index)), sizeof(frame));
    return frame;
}

// Copies no more floats than the stored type has. A bad index or type leaves the output as it was,
// so callers that go on to compute with the values start from zeroed buffers.
void AnimCurve::ReadKeyValue(uint32_t index, float *out, uint8_t count) const
{
    uint8_t const stored = ComputeValueCount(iKeyType);
    if (index >= GetKeysCount() || stored == 0)
        return;
    memcpy(out, oKeys.GetData(GetKeyValueOffset(index)), sizeof(float) * (count < stored ? count : stored));
}

bool AnimCurve::FindKeyInterval(float t, uint32_t &lo, uint32_t &hi) const
{
    lo = kNoKey;
    hi = kNoKey;
    uint32_t const count = GetKeysCount();
    if (count == 0)
        return false;
    if (t >= float(GetKeyFrameAt(count - 1))) {
        lo = count - 1;
        return true;
    }
    if (t <= float(GetKeyFrameAt(0))) {
        hi = 0;
        return true;
    }
    // From here the key at lo is at or before t, and the key at hi lies after t. hi starts one
    // past the end but comes down to a real key, because t is before the last frame. With frames
    // 0, 10, 20 and t = 12, mid 1 raises lo to 1, mid 2 lowers hi to 2, and the loop ends.
    lo = 0;
    hi = count;
    while (hi != lo + 1) {
        uint32_t const mid = (lo + hi) / 2;
        if (float(GetKeyFrameAt(mid)) <= t)
            lo = mid;
        else
            hi = mid;
    }
    return true;
}

// On a miss, index is where the frame would have to be inserted: with frames 0, 10, 20, asking for
// 15 gives 2, and asking for 30 gives 3, the key count.
bool AnimCurve::FindKey(uint32_t frame, uint32_t &index) const
{
    uint32_t lo = 0;
    uint32_t hi = GetKeysCount();
    while (lo < hi) {
        uint32_t const mid = (lo + hi) / 2;
        uint32_t const f = GetKeyFrameAt(mid);
        if (f == frame) {
            index = mid;
            return true;
        }
        if (f < frame)
            lo = mid + 1;
        else
            hi = mid;
    }
    index = lo;
    return false;
}

// Fails without touching the output when the curve is empty or its value has another number of
// floats. Quaternion and Vector4 both have four, so the stored type, not the caller's, decides
// between spherical and linear interpolation.
bool AnimCurve::EvaluateAs(float t, float *out, uint8_t count, bool useConstant) const
{
    uint32_t const keys = GetKeysCount();
    if (keys == 0 || ComputeValueCount(iKeyType) != count)
        return false;
    if (useConstant && IsConstant()) {
        ReadKeyValue(0, out, count);
        return true;
    }
    if (IsBaked()) {
        // Truncation toward zero; negative times hold the first frame.
        uint32_t frame = t <= float(iBakedFirstFrame) ? iBakedFirstFrame : uint32_t(t);
        if (frame >= iBakedLastFrame)
            frame = iBakedLastFrame;
        // Key 0 holds the first baked frame: with a range of 10 to 50, t = 12.7 becomes frame 12
        // and reads key 2. The clamp to the last key covers a curve with fewer keys than its range
        // has frames.
        uint32_t index = frame - iBakedFirstFrame;
        ReadKeyValue(index < keys ? index : keys - 1, out, count);
        return true;
    }
    uint32_t lo = kNoKey;
    uint32_t hi = kNoKey;
    if (!FindKeyInterval(t, lo, hi))
        return false;
    // Outside the keys the curve holds its end value instead of extrapolating.
    if (lo == kNoKey) {
        ReadKeyValue(hi, out, count);
        return true;
    }
    if (hi == kNoKey) {
        ReadKeyValue(lo, out, count);
        return true;
    }
    float const fl = float(GetKeyFrameAt(lo));
    float const u = (t - fl) * Math::InvIfNotNull(float(GetKeyFrameAt(hi)) - fl);
    float a[4] = {};
    float b[4] = {};
    ReadKeyValue(lo, a, count);
    ReadKeyValue(hi, b, count);
    if (iKeyType == kKeyTypeQuaternion) {
        Quaternion qa(a[0], a[1], a[2], a[3]);
        Quaternion qb(b[0], b[1], b[2], b[3]);
        Quaternion r;
        r.Slerp(qa, qb, u);
        out[0] = r.x;
        out[1] = r.y;
        out[2] = r.z;
        out[3] = r.w;
        return true;
    }
    for (uint8_t c = 0; c < count; ++c)
        out[c] = a[c] + (b[c] - a[c]) * u;
    return true;
}

bool AnimCurve::PutKey(uint32_t frame, uint8_t type, float const *value, bool replace)
{
    if (type != iKeyType || iKeySize == 0)
        return false;
    uint8_t const count = ComputeValueCount(type);
    float stored[4] = {};
    memcpy(stored, value, sizeof(float) * count);
    // Rotations are stored at unit length, whatever the caller or a file supplies, because Slerp
    // interpolates between them.
    if (type == kKeyTypeQuaternion) {
        Quaternion q(stored[0], stored[1], stored[2], stored[3]);
        q.Normalize();
        stored[0] = q.x;
        stored[1] = q.y;
        stored[2] = q.z;
        stored[3] = q.w;
    }
    uint32_t index = 0;
    if (FindKey(frame, index)) {
        if (!replace)
            return false;
        memcpy(oKeys.GetData(GetKeyValueOffset(index)), stored, sizeof(float) * count);
        UpdateConstantFlag();
        return true;
    }
    unsigned char key[20];
    memcpy(key, &frame, sizeof(frame));
    memcpy(key + 4, stored, sizeof(float) * count);
    if (!oKeys.InsertDataAt(iKeySize, key, GetKeyOffset(index)))
        return false;
    UpdateConstantFlag();
    return true;
}

void AnimCurve::RemoveKeyAt(uint32_t index)
{
    if (index >= GetKeysCount())
        return;
    oKeys.RemoveMid(GetKeyOffset(index), GetKeyOffset(index + 1));
    UpdateConstantFlag();
}

bool AnimCurve::ReserveKeys(uint32_t count)
{
    // Multiplied in 64 bits: 300 million keys of 20 bytes need 6 billion bytes, which 32 bits
    // would wrap to a small request that succeeds.
    uint64_t const bytes = uint64_t(count) * iKeySize;
    if (bytes > UINT32_MAX)
        return false;
    return bytes <= oKeys.GetCapacity() || oKeys.Reserve(uint32_t(bytes));
}

// Only records the state. The caller must already have stored one key per frame from firstFrame to
// lastFrame, since EvaluateAs turns a frame straight into a key index.
void AnimCurve::SetBaked(bool baked, uint32_t firstFrame, uint32_t lastFrame)
{
    if (baked)
        iFlags |= kFlagBaked;
    else
        iFlags &= uint16_t(~kFlagBaked);
    iBakedFirstFrame = firstFrame;
    iBakedLastFrame = lastFrame;
}

void AnimCurve::UpdateConstantFlag()
{
    // Looks at one or two keys only, to stay cheap on each edit. A longer flat curve becomes
    // constant once Optimize has cut it down to its two ends.
    uint32_t const count = GetKeysCount();
    bool const constant = iKeySize != 0 && (count == 1 || (count == 2 && CompareKeysAt(0, 1)));
    if (constant)
        iFlags |= kFlagConstant;
    else
        iFlags &= uint16_t(~kFlagConstant);
}

bool AnimCurve::CompareKeysAt(uint32_t a, uint32_t b) const
{
    uint8_t const count = ComputeValueCount(iKeyType);
    if (count == 0 || a >= GetKeysCount() || b >= GetKeysCount())
        return false;
    float va[4] = {};
    float vb[4] = {};
    ReadKeyValue(a, va, count);
    ReadKeyValue(b, vb, count);
    for (uint8_t c = 0; c < count; ++c)
        if (!Math::IsEqualEps(va[c], vb[c], Math::kEpsilon))
            return false;
    return true;
}

// Drops a key when both neighbours match it, so a flat run keeps its ends and interpolates as
// before. After a removal i stays put, because the next key has moved into that place: values 5,
// 5, 5, 5, 9 become 5, 5, 9.
bool AnimCurve::Optimize()
{
    if (GetKeysCount() > 2) {
        uint32_t i = 1;
        while (i < GetKeysCount() - 1) {
            if (CompareKeysAt(i - 1, i) && CompareKeysAt(i + 1, i))
                oKeys.RemoveMid(GetKeyOffset(i), GetKeyOffset(i + 1));
            else
                ++i;
        }
    }
    UpdateConstantFlag();
    return true;
}

// Rotations are refused, because a scaled quaternion would no longer have unit length.
bool AnimCurve::Scale(float factor)
{
    uint8_t const count = ComputeValueCount(iKeyType);
    if (count == 0 || iKeyType == kKeyTypeQuaternion)
        return false;
    uint32_t const keys = GetKeysCount();
    for (uint32_t i = 0; i < keys; ++i) {
        float v[4] = {};
        ReadKeyValue(i, v, count);
        for (uint8_t c = 0; c < count; ++c)
            v[c] *= factor;
        memcpy(oKeys.GetData(GetKeyValueOffset(i)), v, sizeof(float) * count);
    }
    UpdateConstantFlag();
    return true;
}

// Compares the Euler angles of neighbouring keys and takes a full turn off, or adds one, where an
// angle jumps by more than half a turn. From 2.97 to -2.97 radians the drop is 5.94, so the second
// becomes about 3.31. Keys are corrected in order, and each is compared with its already corrected
// predecessor.
bool AnimCurve::MakeRotationsContinuous()
{
    uint32_t const keys = GetKeysCount();
    if (iKeyType != kKeyTypeQuaternion || keys <= 2)
        return true;
    for (uint32_t i = 1; i < keys; ++i) {
        Quaternion previous;
        Quaternion current;
        GetKeyValueAt(i - 1, previous);
        GetKeyValueAt(i, current);
        Vector3 a;
        Vector3 b;
        if (!previous.GetAngles(a) || !current.GetAngles(b))
            continue;
        bool changed = false;
        float *pa = &a.x;
        float *pb = &b.x;
        for (int c = 0; c < 3; ++c) {
            if (pb[c] - pa[c] > kAnimCurvePi) {
                pb[c] -= kAnimCurveTwoPi;
                changed = true;
            } else if (pa[c] - pb[c] > kAnimCurvePi) {
                pb[c] += kAnimCurveTwoPi;
                changed = true;
            }
        }
        if (changed) {
            current.SetAngles(b);
            float const v[4] = {current.x, current.y, current.z, current.w};
            memcpy(oKeys.GetData(GetKeyValueOffset(i)), v, sizeof(v));
        }
    }
    UpdateConstantFlag();
    return true;
}

// Reads keys one by one in their stored layout and widens them to the layout in memory. A file
// error ends the loop early and still gives true, so the result speaks only of memory.
bool AnimCurve::LoadKeys(File &file, uint32_t count, uint8_t storedKeySize, uint8_t frameWidth, uint8_t flags)
{
    uint8_t const values = ComputeValueCount(iKeyType);
    bool const packed =
        iKeyType == kKeyTypeQuaternion && (flags & (kCompressRotation | kCompressRotationPrecise)) != 0;
    (void)storedKeySize;
    ReserveKeys(count);
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        uint32_t frame = 0;
        if (frameWidth == 1) {
            unsigned char f = 0;
            file >> f;
            frame = f;
        } else if (frameWidth == 2) {
            unsigned short f = 0;
            file >> f;
            frame = f;
        } else {
            unsigned int f = 0;
            file >> f;
            frame = f;
        }
        float v[4] = {};
        if (packed) {
            short s[3] = {};
            file >> s[0] >> s[1] >> s[2];
            Quaternion q;
            q.Uncompress(s[0], s[1], s[2], (flags & kCompressRotationPrecise) != 0);
            v[0] = q.x;
            v[1] = q.y;
            v[2] = q.z;
            v[3] = q.w;
        } else {
            for (uint8_t c = 0; c < values; ++c)
                file >> v[c];
        }
        // Keys go through the sorted insert: out-of-order or repeated frames
        // in a file cannot break the curve's order. A repeated frame keeps
        // the first key; any other refusal is a key without memory.
        uint32_t index = 0;
        if (!FindKey(frame, index) && !PutKey(frame, iKeyType, v, false))
            return false;
    }
    return true;
}

bool AnimCurve::Load(File &file, unsigned char version)
{
    uint32_t const sectionStart = file.GetOffset();
    if (!file.BeginReadSection())
        return false;
    // Cleared only once the section has opened, so a failed opening leaves the curve as it was.
    // The constant and baked flags are not stored in the file.
    oKeys.Empty(true);
    iFlags = 0;
    iBakedFirstFrame = 0;
    iBakedLastFrame = 0;
    uint8_t type = 0;
    uint32_t n = 0;
    file >> type >> n;
    SetKeyType(type);
    if (n != 0 && iKeySize != 0) {
        uint8_t flags = 0;
        if (version >= 6)
            file >> flags;
        uint8_t storedKeySize = iKeySize;
        uint8_t frameWidth = 4;
        // Up to version 3 frames take 16 bits, which makes a key two bytes shorter than in memory:
        // 6 for a float instead of 8. Versions 4 and 5 store keys at full size, and the flags byte
        // comes with version 6.
        if (version <= 3) {
            storedKeySize = uint8_t(iKeySize - 2);
            frameWidth = 2;
        } else if (flags != 0) {
            storedKeySize = ComputeCompressedKeySize(type, flags);
            frameWidth = (flags & kCompressFrame8) != 0 ? 1 : ((flags & kCompressFrame16) != 0 ? 2 : 4);
        }
        // The count stored is trusted no further than the bytes the
        // section really holds.
        uint32_t count = n / storedKeySize;
        uint32_t const available = AnimCurveBytesLeftInSection(file, sectionStart) / storedKeySize;
        if (count > available)
            count = available;
        if (!LoadKeys(file, count, storedKeySize, frameWidth, flags)) {
            file.EndReadSection();
            return false;
        }
    }
    UpdateConstantFlag();
    file.EndReadSection();
    return true;
}

bool AnimCurve::Save(File &file, bool compress) const
{
    file.BeginWriteSection();
    file << iKeyType;
    uint32_t const keys = GetKeysCount();
    uint8_t flags = 0;
    if (compress && keys != 0) {
        // Keys ascend, so the last frame bounds the others: 120 lets each frame fit one byte, 300
        // needs two, and from 65536 on frames keep four.
        uint32_t const last = GetKeyFrameAt(keys - 1);
        if (last < 256)
            flags |= kCompressFrame8;
        else if (last < 65536)
            flags |= kCompressFrame16;
        if (iKeyType == kKeyTypeQuaternion)
            flags |= kCompressRotationPrecise;
    }
    if (flags != 0) {
        uint8_t const size = ComputeCompressedKeySize(iKeyType, flags);
        uint8_t const values = ComputeValueCount(iKeyType);
        file << uint32_t(keys * size) << flags;
        for (uint32_t i = 0; i < keys; ++i) {
            uint32_t const frame = GetKeyFrameAt(i);
            if ((flags & kCompressFrame8) != 0)
                file << static_cast<unsigned char>(frame);
            else if ((flags & kCompressFrame16) != 0)
                file << static_cast<unsigned short>(frame);
            else
                file << frame;
            float v[4] = {};
            ReadKeyValue(i, v, values);
            if (iKeyType == kKeyTypeQuaternion) {
                short s[3] = {};
                Quaternion(v[0], v[1], v[2], v[3]).Compress(s[0], s[1], s[2], true);
                file << s[0] << s[1] << s[2];
            } else {
                for (uint8_t c = 0; c < values; ++c)
                    file << v[c];
            }
        }
    } else {
        uint32_t const n = oKeys.GetDataSize();
        file << n;
        // Load reads the flags byte only when the size is not zero, so an empty curve must not
        // write one.
        if (n != 0) {
            file << static_cast<unsigned char>(0);
            file.WriteBuffer(oKeys.GetData(), 1, n);
        }
    }
    file.EndWriteSection();
    return true;
}

} // namespace Tovarin::EngineCore
