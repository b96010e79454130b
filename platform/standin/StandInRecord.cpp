#include "platform/standin/StandInRecord.h"

#include <cstdio>

namespace Tovarin::Platform::StandIn {

CountedObject::CountedObject(Record &record, char const *kind) : oRecord(record)
{
    ++oRecord.iLive;
    sName = std::string(kind) + "#" + std::to_string(++oRecord.iSerial);
}

uint32_t CountedObject::Release()
{
    uint32_t const left = --iRefCount;
    if (left == 0) {
        --oRecord.iLive;
        delete this;
    }
    return left;
}

bool CreationFails(int32_t &left)
{
    if (left < 0)
        return false;
    if (left == 0)
        return true;
    --left;
    return false;
}

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

} // namespace Tovarin::Platform::StandIn
