#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLEntityTable;

// Options of the XML reader and the record of the first error it met.
class XMLParseInfo
{
public:
    // Error codes.
    static constexpr int kNoError = 0;
    static constexpr int kErrorNotClosed = 2;
    static constexpr int kErrorSyntax = 3;
    static constexpr int kErrorAttribute = 4;
    static constexpr int kErrorTooDeep = 5;

    XMLParseInfo();

    // The engine-wide default record.
    static XMLParseInfo *GetDefault();

    // Records an error unless one is recorded already: the first one wins.
    void SetError(int code, char const *position, String const &text);
    void ClearError(char const *noErrorText);

    // Options.
    bool bTrimSpaces = false;
    bool bResolveEntities = true;
    XMLEntityTable *pEntityTable;
    // Ignored by the terminator searches of comments, CDATA sections,
    // DOCTYPE declarations and processing instructions; 0 disables it.
    char cEscapeCharacter = '\\';
    bool bTolerateEndTags = false;

    // Error record.
    bool bErrorFlag = false;
    char const *pErrorPosition = nullptr;
    int32_t iErrorIndex = 0;
    int32_t iErrorCode = kNoError;
    String sErrorText;
};

} // namespace Tovarin::EngineCore
