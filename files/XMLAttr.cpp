/*
 * Renames attributes through the owning node's name index and writes them as markup. GetXML is a
 * wrapper that gives AppendAttrXML a builder of its own and returns the text gathered there.
 */
#include "files/XMLAttr.h"

#include "files/XMLDisplayOptions.h"
#include "files/XMLNode.h"
#include "files/XMLTextBuilder.h"

namespace Tovarin::EngineCore {

void XMLAttr::SetName(String const &name)
{
    // The node must do the renaming itself: it finds the attribute's list by the old name, so
    // changing sName first would leave stale links.
    if (pIndexedBy != nullptr)
        pIndexedBy->RenameIndexedAttr(this, name);
    else
        sName = name;
}

String XMLAttr::GetXML(XMLDisplayOptions const *options) const
{
    XMLTextBuilder text;
    AppendAttrXML(text, *this, options);
    return text.ToString();
}

// Every attribute ends with a space; an empty value is always written in
// double quotes.
void AppendAttrXML(XMLTextBuilder &text, XMLAttr const &attr, XMLDisplayOptions const *options)
{
    if (attr.IsEmpty())
        return;
    text.Append(attr.GetName());
    if (attr.GetValue().IsEmpty()) {
        text.Append("=\"\" ");
        return;
    }
    char quote = options != nullptr ? options->cQuote : '"';
    bool encode = options != nullptr && options->bEncodeEntities;
    text.Append('=');
    text.Append(quote);
    text.AppendEncoded(attr.GetValue(), encode ? options->pEntityTable : nullptr);
    text.Append(quote);
    text.Append(' ');
}

} // namespace Tovarin::EngineCore
