#pragma once

#include "kernel/MessageManager.h"

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

// One argument of an AI message record: its tag and its value, read from
// the record's bytes. Integer tags and floats give a number; an object
// travels as its scene ID and object ID.
struct AIMessageArgument
{
    uint8_t iTag = 0;
    // Where its payload (after the tag byte) starts in the bytes read.
    uint32_t iPayload = 0;
    bool bBoolean = false;
    float fNumber = 0.0f;
    // Null for a string written with count 0.
    char const *pText = nullptr;
    // A string's bytes before the terminator the record gives it (an
    // earlier zero inside them ends the text sooner).
    uint32_t iTextSize = 0;
    uint32_t iSceneID = 0;
    uint32_t iObjectID = 0;
};

// The kinds as bits of a word (every kind is below 64), so that a record's
// kind is checked with one test.
namespace AIMessageRecordKinds {
constexpr uint64_t Bit(uint8_t kind) { return uint64_t(1) << kind; }
constexpr uint64_t kObject = Bit(MessageManager::eAIMessageTypeObjectHandler) |
                             Bit(MessageManager::eAIMessageTypeObjectState) |
                             Bit(MessageManager::eAIMessageTypeObjectVariable);
constexpr uint64_t kKnown = kObject | Bit(MessageManager::eAIMessageTypeUserHandler) |
                            Bit(MessageManager::eAIMessageTypeUserState) |
                            Bit(MessageManager::eAIMessageTypeUserVariable) |
                            Bit(MessageManager::eAIMessageTypeSceneUsersHandler);
} // namespace AIMessageRecordKinds

// The one checked reader of AI message records (see MessageManager for the
// layout): the u16 size of what follows, the kind, the target (8 bytes for
// an object kind, 4 otherwise), the terminated model name, the argument
// count and the tagged arguments. Every length and count is checked
// against the record's own end and the bytes there, so the queue, a
// network peer and a plug-in hook all read a record the same way.
class AIMessageRecordReader
{
public:
    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        // Arguments in order, the name first (index 0); false stops.
        virtual bool OnArgument(uint32_t index, AIMessageArgument const &argument) = 0;
    };

    // Reads the header of the record whose size field is at `start` of
    // the `size` bytes. False when the record runs past them, its kind is
    // unknown or its header does not fit its size.
    // Delivery reads every record through it: the readers are defined
    // below and always inlined (the compiler would otherwise keep them
    // out of line, a call and a zeroed argument per value).
    [[gnu::always_inline]] inline bool Open(unsigned char const *data, uint32_t size, uint32_t start);

    // The next argument; false (and nothing read) when all are read, its
    // tag is unknown or its payload runs past the record.
    [[gnu::always_inline]] inline bool ReadArgument(AIMessageArgument &argument);
    // Reads the remaining arguments into the visitor; true when every
    // argument the count announces was read and accepted.
    bool VisitArguments(Visitor &visitor);

    uint8_t GetKind() const { return iKind; }
    bool IsObjectKind() const { return IsObjectKind(iKind); }
    // Object kinds: scene and object IDs; other kinds: the user (or, for
    // a scene broadcast, the scene) in the first.
    uint32_t GetTarget() const { return iTarget; }
    uint32_t GetTargetObject() const { return iTargetObject; }
    uint32_t GetTargetOffset() const { return iStart + 3; }
    char const *GetModel() const { return pModel; }
    // The model name's bytes before its terminator (see iTextSize).
    uint32_t GetModelSize() const { return iModelSize; }
    uint32_t GetArgumentCount() const { return iCount; }
    uint32_t GetArgumentsRead() const { return iRead; }
    // The offset of the next argument, and of the record's end.
    uint32_t GetPosition() const { return iPosition; }
    uint32_t GetEnd() const { return iEnd; }

    static bool IsKnownKind(uint8_t kind) { return KindIn(kind, kKnownKinds); }
    static bool IsObjectKind(uint8_t kind) { return KindIn(kind, kObjectKinds); }

private:
    static bool KindIn(uint8_t kind, uint64_t kinds) { return kind < 64 && ((kinds >> kind) & 1) != 0; }
    static constexpr uint64_t kObjectKinds = AIMessageRecordKinds::kObject;
    static constexpr uint64_t kKnownKinds = AIMessageRecordKinds::kKnown;
    static constexpr uint32_t kSizeField = 2;

    static uint32_t ReadU32(unsigned char const *at)
    {
        return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    }
    // The payload width of a fixed-size tag; false for strings and unknown
    // tags.
    [[gnu::always_inline]] static inline bool FixedWidth(uint8_t tag, uint32_t &width);
    // The value of a fixed-size argument whose payload is at `at`.
    [[gnu::always_inline]] static inline void DecodeFixed(unsigned char const *at,
                                                          AIMessageArgument &argument);
    [[gnu::always_inline]] inline bool ReadString(char const *&text, uint32_t &size, bool allowEmpty);

    unsigned char const *pData = nullptr;
    uint32_t iStart = 0;
    uint32_t iEnd = 0;
    uint32_t iPosition = 0;
    uint8_t iKind = 0;
    uint32_t iTarget = 0;
    uint32_t iTargetObject = 0;
    char const *pModel = nullptr;
    uint32_t iModelSize = 0;
    uint32_t iCount = 0;
    uint32_t iRead = 0;
};

inline bool AIMessageRecordReader::FixedWidth(uint8_t tag, uint32_t &width)
{
    switch (tag) {
    case MessageManager::eTagNil:
        width = 0;
        return true;
    case MessageManager::eTagBoolean:
    case MessageManager::eTagInt8:
    case MessageManager::eTagUInt8:
        width = 1;
        return true;
    case MessageManager::eTagInt16:
    case MessageManager::eTagUInt16:
        width = 2;
        return true;
    case MessageManager::eTagInt32:
    case MessageManager::eTagUInt32:
    case MessageManager::eTagFloat:
        width = 4;
        return true;
    case MessageManager::eTagObject:
        width = 8;
        return true;
    default:
        return false;
    }
}

inline void AIMessageRecordReader::DecodeFixed(unsigned char const *at, AIMessageArgument &argument)
{
    auto const half = [at] { return uint16_t(at[0] | at[1] << 8); };
    auto const word = [at] { return ReadU32(at); };
    uint32_t bits = 0;
    switch (argument.iTag) {
    case MessageManager::eTagBoolean:
        argument.bBoolean = at[0] != 0;
        break;
    case MessageManager::eTagInt8:
        argument.fNumber = float(int8_t(at[0]));
        break;
    case MessageManager::eTagUInt8:
        argument.fNumber = float(at[0]);
        break;
    case MessageManager::eTagInt16:
        argument.fNumber = float(int16_t(half()));
        break;
    case MessageManager::eTagUInt16:
        argument.fNumber = float(half());
        break;
    case MessageManager::eTagInt32:
        argument.fNumber = float(int32_t(word()));
        break;
    case MessageManager::eTagUInt32:
        argument.fNumber = float(word());
        break;
    case MessageManager::eTagFloat:
        bits = word();
        memcpy(&argument.fNumber, &bits, sizeof(float));
        break;
    case MessageManager::eTagObject:
        argument.iSceneID = word();
        argument.iObjectID = ReadU32(at + 4);
        break;
    default:
        break;
    }
}

inline bool AIMessageRecordReader::ReadString(char const *&text, uint32_t &size, bool allowEmpty)
{
    if (iEnd - iPosition < 4)
        return false;
    uint32_t const count = ReadU32(pData + iPosition);
    if (count == 0) {
        if (!allowEmpty)
            return false;
        iPosition += 4;
        text = nullptr;
        size = 0;
        return true;
    }
    if (count > iEnd - iPosition - 4 || pData[iPosition + 4 + count - 1] != 0)
        return false;
    text = reinterpret_cast<char const *>(pData + iPosition + 4);
    size = count - 1;
    iPosition += 4 + count;
    return true;
}

inline bool AIMessageRecordReader::Open(unsigned char const *data, uint32_t size, uint32_t start)
{
    pData = data;
    iStart = start;
    iEnd = start;
    iPosition = start;
    iCount = 0;
    iRead = 0;
    pModel = nullptr;
    iModelSize = 0;
    if (data == nullptr || start > size || size - start < kSizeField + 1)
        return false;
    uint32_t const length = uint32_t(data[start]) | uint32_t(data[start + 1]) << 8;
    if (length > size - start - kSizeField)
        return false;
    iEnd = start + kSizeField + length;
    iKind = data[start + kSizeField];
    if (!KindIn(iKind, kKnownKinds))
        return false;
    iPosition = start + kSizeField + 1;
    uint32_t const targetSize = KindIn(iKind, kObjectKinds) ? 8 : 4;
    if (iEnd - iPosition < targetSize)
        return false;
    iTarget = ReadU32(data + iPosition);
    iTargetObject = targetSize == 8 ? ReadU32(data + iPosition + 4) : 0;
    iPosition += targetSize;
    if (!ReadString(pModel, iModelSize, false) || iPosition >= iEnd)
        return false;
    iCount = data[iPosition++];
    return true;
}

inline bool AIMessageRecordReader::ReadArgument(AIMessageArgument &argument)
{
    if (iRead >= iCount || iPosition >= iEnd)
        return false;
    uint32_t const start = iPosition;
    argument = AIMessageArgument();
    argument.iTag = pData[iPosition++];
    argument.iPayload = iPosition;
    uint32_t width = 0;
    if (argument.iTag == MessageManager::eTagString) {
        if (!ReadString(argument.pText, argument.iTextSize, true)) {
            iPosition = start;
            return false;
        }
    } else {
        if (!FixedWidth(argument.iTag, width) || iEnd - iPosition < width) {
            iPosition = start;
            return false;
        }
        DecodeFixed(pData + iPosition, argument);
        iPosition += width;
    }
    ++iRead;
    return true;
}

} // namespace Tovarin::EngineCore
