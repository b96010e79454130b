/*
 * Walks the arguments left in an opened record and hands each decoded one to a visitor until one
 * fails.
 */
#include "kernel/AIMessageRecord.h"

namespace Tovarin::EngineCore {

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
