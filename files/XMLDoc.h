#pragma once

#include "files/XMLNode.h"
#include "files/XMLParseInfo.h"
#include "foundation/ProgressData.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// An XML document: the node that roots a tree (processing instructions,
// comments and the root element are its children), the progress of a parse
// and the record of the last parse error.
class XMLDoc : public XMLNode, public ProgressData
{
public:
    // Deepest element nesting the reader accepts; deeper text fails with
    // kErrorTooDeep instead of exhausting the stack.
    static constexpr uint32_t kMaxElementDepth = 256;
    static constexpr char const *kNoErrorText = "no error occurs";

    XMLDoc();
    explicit XMLDoc(char const *name);
    XMLDoc(XMLDoc const &) = delete;
    ~XMLDoc() override;
    // The tree, the progress state and the error record.
    XMLDoc &operator=(XMLDoc const &other);

    // The first element child, or null.
    XMLNode *RootElement() const;
    // Removes the tree; the error record stays.
    void Empty();
    // Replaces the tree by a deep copy of the other's.
    void Copy(XMLDoc const *other);

    bool Error() const { return oParseInfo.bErrorFlag; }
    char const *ErrorDesc() const { return oParseInfo.sErrorText.GetBuffer(); }
    int ErrorId() const { return oParseInfo.iErrorCode; }
    int ErrorIndex() const { return oParseInfo.iErrorIndex; }
    void ClearError();
    // The document's own parse options and error record.
    XMLParseInfo *GetParseInfo() { return &oParseInfo; }

    // Parses the text and adds its nodes under the document node. Returns
    // the position after the consumed part, or null on failure. A null
    // `info` means the document's own record.
    char const *Parse(char const *text, XMLParseInfo *info);

    // The start of the text being parsed (null outside Parse).
    char const *GetParseStart() const { return pParseStart; }

private:
    char const *pParseStart = nullptr;
    XMLParseInfo oParseInfo;
    String sScratch;
    char const *pParsePosition = nullptr;
};

} // namespace Tovarin::EngineCore
