#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLAttr;
class XMLDisplayOptions;
class XMLEntityTable;

// Growable text used while writing XML: its storage doubles, so writing a
// large tree costs linear time instead of one reallocation per piece.
class XMLTextBuilder
{
public:
    XMLTextBuilder() = default;
    XMLTextBuilder(XMLTextBuilder const &) = delete;
    XMLTextBuilder &operator=(XMLTextBuilder const &) = delete;
    ~XMLTextBuilder();

    void Append(char c) { Append(&c, 1); }
    void Append(char const *text);
    void Append(String const &text) { Append(text.GetBuffer(), text.GetLength()); }
    void Append(char const *text, uint32_t n);
    void AppendRepeated(char c, uint32_t n);
    // Characters with an entry in the table are written as references; a
    // null table writes the text unchanged.
    void AppendEncoded(String const &text, XMLEntityTable const *table);

    // Stops the text where it is, as a failed growth does: what follows is
    // dropped, and the failure is logged once.
    void Abandon();

    bool IsEmpty() const { return iLength == 0; }
    String ToString() const;

private:
    bool Reserve(uint64_t extra);

    char *pText = nullptr;
    uint32_t iLength = 0;
    uint32_t iCapacity = 0;
    bool bFailed = false;
};

// Appends one attribute as the writer lays it out (XMLAttr::GetXML).
void AppendAttrXML(XMLTextBuilder &text, XMLAttr const &attr, XMLDisplayOptions const *options);

} // namespace Tovarin::EngineCore
