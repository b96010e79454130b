/*
 * Declares typed access to a packed key-frame curve. The overloads for floats, vectors and
 * quaternions are thin: they pass the address of the first component, with a key type or a float
 * count, to shared private workers, so the rules on order, type and range live in one place. The
 * vector and quaternion classes must therefore keep their components as consecutive floats.
 * AnimTrack adds no state, only names for what a track drives.
 */
#pragma once

#include "foundation/Buffer.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector2.h"
#include "foundation/Vector3.h"
#include "foundation/Vector4.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;

// A key-frame curve: keys (a 32-bit frame and a value of one type) packed in
// one byte block, ascending by frame, evaluated by linear interpolation
// (spherical for rotations). A baked curve holds one key per whole frame and
// is indexed directly; a constant curve returns its first key without search.
class AnimCurve
{
public:
    // Save writes these values into files as a byte, so existing numbers must keep their meaning.
    enum KeyType : uint8_t
    {
        kKeyTypeNone = 0,
        kKeyTypeVector3 = 1,
        kKeyTypeQuaternion = 2,
        kKeyTypeFloat = 3,
        kKeyTypeVector2 = 4,
        kKeyTypeVector4 = 5
    };

    // State derived in memory: Load clears both flags and works out the constant one again from
    // the keys.
    static constexpr uint16_t kFlagConstant = 0x1;
    static constexpr uint16_t kFlagBaked = 0x2;

    // Stored key compression flags.
    static constexpr uint8_t kCompressFrame8 = 0x1;
    // Matters only when kCompressFrame8 is clear; with neither set, a frame takes 32 bits.
    static constexpr uint8_t kCompressFrame16 = 0x2;
    static constexpr uint8_t kCompressRotation = 0x4;
    static constexpr uint8_t kCompressRotationPrecise = 0x8;

    // Stands for the missing side in FindKeyInterval: no key before t, or none after it.
    static constexpr uint32_t kNoKey = 0xFFFFFFFF;

    AnimCurve() = default;
    AnimCurve(AnimCurve const &other) { *this = other; }
    AnimCurve &operator=(AnimCurve const &other);
    virtual ~AnimCurve() = default;

    // Does not convert keys already stored; they would be cut up with the new size. Call it on an
    // empty curve.
    void SetKeyType(uint8_t type);
    uint8_t GetKeyType() const { return iKeyType; }
    // The size is 0 until a valid type is set, so it is tested before the division.
    uint32_t GetKeysCount() const { return iKeySize == 0 ? 0 : oKeys.GetDataSize() / iKeySize; }
    bool IsEmpty() const { return oKeys.IsEmpty(); }
    bool IsConstant() const { return (iFlags & kFlagConstant) != 0; }
    bool IsBaked() const { return (iFlags & kFlagBaked) != 0; }
    uint32_t GetBakedFirstFrame() const { return iBakedFirstFrame; }
    uint32_t GetBakedLastFrame() const { return iBakedLastFrame; }

    uint32_t GetKeyOffset(uint32_t index) const { return index * iKeySize; }
    // The value follows the four bytes of the frame, so in a Vector3 curve key 2 starts at byte 32
    // and its value at byte 36.
    uint32_t GetKeyValueOffset(uint32_t index) const { return index * iKeySize + 4; }
    uint32_t GetKeyDataSize() const { return oKeys.GetDataSize(); }

    // Index at or past the key count gives frame 0 and leaves values untouched.
    uint32_t GetKeyFrameAt(uint32_t index) const;
    void GetKeyValueAt(uint32_t index, float &out) const { ReadKeyValue(index, &out, 1); }
    void GetKeyValueAt(uint32_t index, Vector2 &out) const { ReadKeyValue(index, &out.x, 2); }
    void GetKeyValueAt(uint32_t index, Vector3 &out) const { ReadKeyValue(index, &out.x, 3); }
    void GetKeyValueAt(uint32_t index, Vector4 &out) const { ReadKeyValue(index, &out.x, 4); }
    void GetKeyValueAt(uint32_t index, Quaternion &out) const { ReadKeyValue(index, &out.x, 4); }

    // The AddKey family refuses a frame that already has a key, while the SetKey family overwrites
    // its value. Both fail when the value's type is not the curve's.
    bool AddKey(uint32_t frame, float value) { return PutKey(frame, kKeyTypeFloat, &value, false); }
    bool AddKey(uint32_t frame, Vector2 const &value)
    {
        return PutKey(frame, kKeyTypeVector2, &value.x, false);
    }
    bool AddKey(uint32_t frame, Vector3 const &value)
    {
        return PutKey(frame, kKeyTypeVector3, &value.x, false);
    }
    bool AddKey(uint32_t frame, Vector4 const &value)
    {
        return PutKey(frame, kKeyTypeVector4, &value.x, false);
    }
    bool AddKey(uint32_t frame, Quaternion const &value)
    {
        return PutKey(frame, kKeyTypeQuaternion, &value.x, false);
    }
    bool SetKey(uint32_t frame, float value) { return PutKey(frame, kKeyTypeFloat, &value, true); }
    bool SetKey(uint32_t frame, Vector2 const &value)
    {
        return PutKey(frame, kKeyTypeVector2, &value.x, true);
    }
    bool SetKey(uint32_t frame, Vector3 const &value)
    {
        return PutKey(frame, kKeyTypeVector3, &value.x, true);
    }
    bool SetKey(uint32_t frame, Vector4 const &value)
    {
        return PutKey(frame, kKeyTypeVector4, &value.x, true);
    }
    bool SetKey(uint32_t frame, Quaternion const &value)
    {
        return PutKey(frame, kKeyTypeQuaternion, &value.x, true);
    }
    void RemoveKeyAt(uint32_t index);
    bool ReserveKeys(uint32_t count);

    // The Evaluate family returns the first key at once when the curve is constant. It gives
    // false, with the output unchanged, for an empty curve or a value of another size.
    bool Evaluate(float t, float &out) const { return EvaluateAs(t, &out, 1, true); }
    bool Evaluate(float t, Vector2 &out) const { return EvaluateAs(t, &out.x, 2, true); }
    bool Evaluate(float t, Vector3 &out) const { return EvaluateAs(t, &out.x, 3, true); }
    bool Evaluate(float t, Vector4 &out) const { return EvaluateAs(t, &out.x, 4, true); }
    bool Evaluate(float t, Quaternion &out) const { return EvaluateAs(t, &out.x, 4, true); }
    // The EvaluateInternal family ignores the constant flag and goes through the baked index or
    // the key search.
    bool EvaluateInternal(float t, float &out) const { return EvaluateAs(t, &out, 1, false); }
    bool EvaluateInternal(float t, Vector2 &out) const { return EvaluateAs(t, &out.x, 2, false); }
    bool EvaluateInternal(float t, Vector3 &out) const { return EvaluateAs(t, &out.x, 3, false); }
    bool EvaluateInternal(float t, Vector4 &out) const { return EvaluateAs(t, &out.x, 4, false); }
    bool EvaluateInternal(float t, Quaternion &out) const { return EvaluateAs(t, &out.x, 4, false); }

    bool FindKeyInterval(float t, uint32_t &lo, uint32_t &hi) const;
    void SetBaked(bool baked, uint32_t firstFrame, uint32_t lastFrame);
    void UpdateConstantFlag();
    bool CompareKeysAt(uint32_t a, uint32_t b) const;
    bool Optimize();
    bool Scale(float factor);
    bool MakeRotationsContinuous();

    static uint8_t ComputeKeySize(uint8_t type);
    static uint8_t ComputeCompressedKeySize(uint8_t type, uint8_t flags);
    static uint8_t ComputeValueCount(uint8_t type);

    bool Load(File &file, unsigned char version);
    bool Save(File &file, bool compress) const;

private:
    bool PutKey(uint32_t frame, uint8_t type, float const *value, bool replace);
    void ReadKeyValue(uint32_t index, float *out, uint8_t count) const;
    bool EvaluateAs(float t, float *out, uint8_t count, bool useConstant) const;
    bool FindKey(uint32_t frame, uint32_t &index) const;
    // False when memory runs out for a key.
    bool LoadKeys(File &file, uint32_t count, uint8_t storedKeySize, uint8_t frameWidth, uint8_t flags);

    // The type and key size must change together, through SetKeyType, since the size decides where
    // keys begin in the block.
    uint16_t iFlags = 0;
    uint8_t iKeyType = 0;
    uint8_t iKeySize = 0;
    Buffer oKeys;
    // First and last frame of a baked curve, both included; EvaluateAs subtracts the first to get
    // a key index.
    uint32_t iBakedFirstFrame = 0;
    uint32_t iBakedLastFrame = 0;
};

// A curve used as one track of an animation channel.
class AnimTrack : public AnimCurve
{
public:
    // A channel finds its tracks by these numbers and accepts types from 1 to 15, which fit the
    // bits of its 16-bit masks.
    enum Type : uint32_t
    {
        kTrackTypeTranslation = 1,
        kTrackTypeRotation = 2,
        kTrackTypeScale = 3
    };
};

} // namespace Tovarin::EngineCore
