#pragma once

#include <cstdint>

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
    bool Open(unsigned char const *data, uint32_t size, uint32_t start);

    // The next argument; false (and nothing read) when all are read, its
    // tag is unknown or its payload runs past the record.
    bool ReadArgument(AIMessageArgument &argument);
    // Reads the remaining arguments into the visitor; true when every
    // argument the count announces was read and accepted.
    bool VisitArguments(Visitor &visitor);

    uint8_t GetKind() const { return iKind; }
    bool IsObjectKind() const;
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

    static bool IsKnownKind(uint8_t kind);
    static bool IsObjectKind(uint8_t kind);

private:
    bool ReadString(char const *&text, uint32_t &size, bool allowEmpty);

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

} // namespace Tovarin::EngineCore
