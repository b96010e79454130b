#include "kernel/AIMessageRecord.h"

#include "kernel/MessageManager.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kAIRecordSizeField = 2;

uint32_t AIRecordReadU32(unsigned char const *at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The payload width of a fixed-size tag; false for strings and unknown tags.
bool AIRecordFixedWidth(uint8_t tag, uint32_t &width)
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

// The value of a fixed-size argument whose payload is at `at`.
void AIRecordDecodeFixed(unsigned char const *at, AIMessageArgument &argument)
{
    auto const half = [at] { return uint16_t(at[0] | at[1] << 8); };
    auto const word = [at] { return AIRecordReadU32(at); };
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
        argument.iObjectID = AIRecordReadU32(at + 4);
        break;
    default:
        break;
    }
}

} // namespace

bool AIMessageRecordReader::IsObjectKind(uint8_t kind)
{
    return kind == MessageManager::eAIMessageTypeObjectHandler ||
           kind == MessageManager::eAIMessageTypeObjectState ||
           kind == MessageManager::eAIMessageTypeObjectVariable;
}

bool AIMessageRecordReader::IsKnownKind(uint8_t kind)
{
    return IsObjectKind(kind) || kind == MessageManager::eAIMessageTypeUserHandler ||
           kind == MessageManager::eAIMessageTypeUserState ||
           kind == MessageManager::eAIMessageTypeUserVariable ||
           kind == MessageManager::eAIMessageTypeSceneUsersHandler;
}

bool AIMessageRecordReader::IsObjectKind() const { return IsObjectKind(iKind); }

bool AIMessageRecordReader::Open(unsigned char const *data, uint32_t size, uint32_t start)
{
    pData = data;
    iStart = start;
    iEnd = start;
    iPosition = start;
    iCount = 0;
    iRead = 0;
    pModel = nullptr;
    iModelSize = 0;
    if (data == nullptr || start > size || size - start < kAIRecordSizeField + 1)
        return false;
    uint32_t const length = uint32_t(data[start]) | uint32_t(data[start + 1]) << 8;
    if (length > size - start - kAIRecordSizeField)
        return false;
    iEnd = start + kAIRecordSizeField + length;
    iKind = data[start + kAIRecordSizeField];
    if (!IsKnownKind(iKind))
        return false;
    iPosition = start + kAIRecordSizeField + 1;
    uint32_t const targetSize = IsObjectKind(iKind) ? 8 : 4;
    if (iEnd - iPosition < targetSize)
        return false;
    iTarget = AIRecordReadU32(data + iPosition);
    iTargetObject = targetSize == 8 ? AIRecordReadU32(data + iPosition + 4) : 0;
    iPosition += targetSize;
    if (!ReadString(pModel, iModelSize, false) || iPosition >= iEnd)
        return false;
    iCount = data[iPosition++];
    return true;
}

bool AIMessageRecordReader::ReadString(char const *&text, uint32_t &size, bool allowEmpty)
{
    if (iEnd - iPosition < 4)
        return false;
    uint32_t const count = AIRecordReadU32(pData + iPosition);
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

bool AIMessageRecordReader::ReadArgument(AIMessageArgument &argument)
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
        if (!AIRecordFixedWidth(argument.iTag, width) || iEnd - iPosition < width) {
            iPosition = start;
            return false;
        }
        AIRecordDecodeFixed(pData + iPosition, argument);
        iPosition += width;
    }
    ++iRead;
    return true;
}

bool AIMessageRecordReader::VisitArguments(Visitor &visitor)
{
    AIMessageArgument argument;
    while (iRead < iCount) {
        uint32_t const index = iRead;
        if (!ReadArgument(argument) || !visitor.OnArgument(index, argument))
            return false;
    }
    return true;
}

} // namespace Tovarin::EngineCore
