// The XML writer: a tree to indented text.
#include "files/XMLAttr.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLNode.h"
#include "files/XMLTextBuilder.h"

namespace Tovarin::EngineCore {

namespace {

bool HasLayout(XMLDisplayOptions const *options) { return options != nullptr && options->bLayout; }

XMLEntityTable const *GetEncodingTable(XMLDisplayOptions const *options)
{
    return options != nullptr && options->bEncodeEntities ? options->pEntityTable : nullptr;
}

// Every node starts on a new line, indented by one tab per level.
void AppendPrefix(XMLTextBuilder &text, XMLDisplayOptions const *options, uint32_t level)
{
    if (!HasLayout(options))
        return;
    text.Append("\r\n", 2);
    text.AppendRepeated('\t', level);
}

// An attribute without name and value writes nothing, so the blank that
// introduces the attributes is written only when one of them writes text:
// otherwise the text would read back without attributes and write
// differently.
bool XMLWriterHasAttributeText(XMLNode const &node)
{
    for (uint32_t i = 0; i < node.GetAttrCount(); ++i) {
        if (!node.GetAttr(i)->IsEmpty())
            return true;
    }
    return false;
}

void AppendAttributes(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options)
{
    if (!XMLWriterHasAttributeText(node))
        return;
    text.Append(' ');
    for (uint32_t i = 0; i < node.GetAttrCount(); ++i)
        AppendAttrXML(text, *node.GetAttr(i), options);
}

void AppendNode(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options, uint32_t level);

void AppendChildren(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options,
                    uint32_t level)
{
    Array<XMLNode *> const &children = node.GetChilds();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        AppendNode(text, *children[i], options, level);
}

// An element's value follows its children; only an element with children
// puts its end tag on a line of its own.
void AppendElement(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options,
                   uint32_t level)
{
    text.Append('<');
    text.Append(node.GetName());
    AppendAttributes(text, node, options);
    if (!node.HasValue() && !node.HasChildren()) {
        // Without a name, "</>" would read as an end tag.
        if (node.GetName().IsEmpty() && !XMLWriterHasAttributeText(node))
            text.Append(' ');
        text.Append("/>", 2);
        return;
    }
    text.Append('>');
    bool ownLine = HasLayout(options) && node.HasChildren();
    AppendChildren(text, node, options, ownLine ? level + 1 : level);
    text.AppendEncoded(node.GetValue(), GetEncodingTable(options));
    if (ownLine)
        AppendPrefix(text, options, level);
    text.Append("</", 2);
    text.Append(node.GetName());
    text.Append('>');
}

void AppendMarked(XMLTextBuilder &text, char const *open, String const &body, char const *close)
{
    text.Append(open);
    text.Append(body);
    text.Append(close);
}

void AppendNode(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options, uint32_t level)
{
    AppendPrefix(text, options, level);
    switch (node.GetType()) {
    case XMLNode::kDocument:
        AppendChildren(text, node, options, level);
        break;
    case XMLNode::kProcessingInstruction:
        text.Append("<?", 2);
        text.Append(node.GetName());
        AppendAttributes(text, node, options);
        text.Append("?>", 2);
        break;
    case XMLNode::kComment:
        AppendMarked(text, "<!--", node.GetValue(), "-->");
        break;
    case XMLNode::kCDATA:
        AppendMarked(text, "<![CDATA[", node.GetValue(), "]]>");
        break;
    case XMLNode::kDOCTYPE:
        AppendMarked(text, "<!DOCTYPE", node.GetValue(), ">");
        break;
    default:
        AppendElement(text, node, options, level);
        break;
    }
}

void AppendText(XMLTextBuilder &text, XMLNode const &node, XMLDisplayOptions const *options)
{
    Array<XMLNode *> const &children = node.GetChilds();
    switch (node.GetType()) {
    case XMLNode::kDocument:
        for (uint32_t i = 0; i < children.GetCount(); ++i)
            AppendText(text, *children[i], options);
        break;
    case XMLNode::kCDATA:
        text.Append(node.GetValue());
        break;
    case XMLNode::kElement:
        if (node.HasChildren()) {
            for (uint32_t i = 0; i < children.GetCount(); ++i)
                AppendText(text, *children[i], XMLDisplayOptions::GetDefault());
        } else {
            text.AppendEncoded(node.GetValue(), GetEncodingTable(options));
        }
        break;
    default:
        break;
    }
}

} // namespace

// The indent level of the options is where writing starts; the options
// themselves are not changed, so shared options can serve several writers.
String XMLNode::GetXML(XMLDisplayOptions const *options) const
{
    XMLTextBuilder text;
    AppendNode(text, *this, options, options != nullptr ? options->iIndentLevel : 0);
    return text.ToString();
}

String XMLNode::GetText(XMLDisplayOptions const *options) const
{
    XMLTextBuilder text;
    AppendText(text, *this, options);
    return text.ToString();
}

} // namespace Tovarin::EngineCore
