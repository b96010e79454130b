/*
 * Sets up the reader's options with the engine's entity table and keeps one error until it is
 * cleared.
 */
#include "files/XMLParseInfo.h"

#include "files/XMLEntityTable.h"

namespace Tovarin::EngineCore {

XMLParseInfo::XMLParseInfo() : pEntityTable(XMLEntityTable::GetEngineTable()) {}

XMLParseInfo *XMLParseInfo::GetDefault()
{
    // Built on the first call and shared by all callers, so an error left in it blocks later ones
    // until ClearError.
    static XMLParseInfo oDefault;
    return &oDefault;
}

void XMLParseInfo::SetError(int code, char const *position, String const &text)
{
    if (bErrorFlag)
        return;
    bErrorFlag = true;
    iErrorCode = code;
    pErrorPosition = position;
    sErrorText = text;
}

void XMLParseInfo::ClearError(char const *noErrorText)
{
    bErrorFlag = false;
    iErrorCode = kNoError;
    iErrorIndex = 0;
    pErrorPosition = nullptr;
    sErrorText = noErrorText;
}

} // namespace Tovarin::EngineCore
