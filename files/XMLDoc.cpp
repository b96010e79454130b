/*
 * Runs a parse and keeps its outcome with the tree it fills. Parse loads the root element into a
 * fresh node, adds it under the document, then lets a temporary node read what follows. On failure
 * it turns the error pointer into an index.
 */
#include "files/XMLDoc.h"

#include "foundation/Memory.h"

#include <cstring>

namespace Tovarin::EngineCore {

XMLDoc::XMLDoc() : XMLDoc(nullptr) {}

XMLDoc::XMLDoc(char const *name) : XMLNode(name)
{
    SetType(kDocument);
    oParseInfo.ClearError(kNoErrorText);
}

XMLDoc::~XMLDoc() { Close(); }

XMLDoc &XMLDoc::operator=(XMLDoc const &other)
{
    if (&other == this)
        return *this;
    Copy(&other);
    ProgressData::operator=(other);
    oParseInfo = other.oParseInfo;
    return *this;
}

XMLNode *XMLDoc::RootElement() const
{
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        if (GetChild(i)->GetType() == kElement)
            return GetChild(i);
    }
    return nullptr;
}

void XMLDoc::Empty() { Close(); }

// The document node keeps no parent.
void XMLDoc::Copy(XMLDoc const *other)
{
    if (other == nullptr || other == this)
        return;
    CopyBranch(other);
    // CopyBranch also takes over the source's parent pointer, which has to be cleared here.
    pParent = nullptr;
}

void XMLDoc::ClearError() { oParseInfo.ClearError(kNoErrorText); }

char const *XMLDoc::Parse(char const *text, XMLParseInfo *info)
{
    // The document's own record is cleared even when the caller passes another one, which is not
    // cleared here.
    oParseInfo.ClearError(kNoErrorText);
    if (info == nullptr)
        info = &oParseInfo;
    if (text == nullptr)
        text = "";
    pParseStart = text;
    pParsePosition = text;

    char const *end = nullptr;
    XMLNode *root = nullptr;
    if (Memory::New(root) != nullptr) {
        root->pParent = this;
        end = root->Load(text, this, info, 1);
        // The root has not joined the child list yet, so it has to be freed here.
        if (end == nullptr)
            Destroy(root);
        else
            AppendParsed(root);
    }
    if (end != nullptr) {
        // Processing instructions, comments, CDATA sections and DOCTYPE
        // declarations after the root element belong to the document.
        XMLNode reader;
        reader.pParent = this;
        bool consumedForParent = false;
        end = reader.LoadOtherNodes(end, this, info, &consumedForParent);
    }

    if (end == nullptr) {
        char const *textEnd = text + strlen(text);
        // The text's end counts as a valid position; a pointer outside the text leaves the index
        // untouched. An error at text + 12 gives index 12.
        if (info->pErrorPosition != nullptr && info->pErrorPosition >= text &&
            info->pErrorPosition <= textEnd)
            info->iErrorIndex = int32_t(info->pErrorPosition - text);
    } else {
        SetProgressPosition(GetProgressMaxPosition());
    }
    pParsePosition = end;
    pParseStart = nullptr;
    return end;
}

} // namespace Tovarin::EngineCore
