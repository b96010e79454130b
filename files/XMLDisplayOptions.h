#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLEntityTable;

// Options of the XML writer.
class XMLDisplayOptions
{
public:
    XMLDisplayOptions();

    // The engine-wide default options, used by every caller of the engine.
    static XMLDisplayOptions *GetDefault();

    // Every node on a new line (CR LF), indented by tabs.
    bool bLayout = true;
    // The five special characters of values written as references.
    bool bEncodeEntities = true;
    // Quote around non-empty attribute values.
    char cQuote = '"';
    XMLEntityTable *pEntityTable;
    // Depth of the first node written.
    uint32_t iIndentLevel = 0;
};

} // namespace Tovarin::EngineCore
