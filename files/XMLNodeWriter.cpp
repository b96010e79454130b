// The XML writer: a tree to indented text.
#include "files/XMLAttr.h"
#include "files/XMLBranchWalk.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "files/XMLNode.h"
#include "files/XMLTextBuilder.h"
#include "foundation/WorkList.h"

#include <cstdint>

namespace Tovarin::EngineCore {

namespace {

bool HasLayout(XMLDisplayOptions const *options) { return options != nullptr && options->bLayout; }

XMLEntityTable const *GetEncodingTable(XMLDisplayOptions const *options)
{
    return options != nullptr && options->bEncodeEntities ? options->pEntityTable : nullptr;
}

// Where the layout of one written branch stops. Nodes deeper than the
// reader accepts elements are written without line breaks or tabs: no reader
// of the engine takes such a text back, and one tab per level on each of
// their lines would make the text grow with the square of the depth instead
// of with the size of the branch. Up to that depth the layout is unchanged.
struct WriterLayout
{
    XMLDisplayOptions const *pOptions;
    // The level the branch starts at.
    uint32_t iTop;
};

bool HasLayout(WriterLayout const &layout, uint32_t level)
{
    return HasLayout(layout.pOptions) && level - layout.iTop < XMLDoc::kMaxElementDepth;
}

// Every node starts on a new line, indented by one tab per level.
void AppendPrefix(XMLTextBuilder &text, WriterLayout const &layout, uint32_t level)
{
    if (!HasLayout(layout, level))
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

void AppendMarked(XMLTextBuilder &text, char const *open, String const &body, char const *close)
{
    text.Append(open);
    text.Append(body);
    text.Append(close);
}

// The writer's place in one node whose children are being written: the
// level the node itself is written at and the next child to write.
struct WriterFrame
{
    XMLNode const *pNode;
    uint32_t iLevel;
    uint32_t iNext;
};

// Processing instructions, comments, CDATA sections, DOCTYPE declarations
// and elements with neither value nor children are written whole here.
// Documents and the other elements are opened: true tells that their
// children and their end (CloseNode) follow.
bool OpenNode(XMLTextBuilder &text, XMLNode const &node, WriterLayout const &layout, uint32_t level)
{
    XMLDisplayOptions const *options = layout.pOptions;
    AppendPrefix(text, layout, level);
    switch (node.GetType()) {
    case XMLNode::kDocument:
        return true;
    case XMLNode::kProcessingInstruction:
        text.Append("<?", 2);
        text.Append(node.GetName());
        AppendAttributes(text, node, options);
        text.Append("?>", 2);
        return false;
    case XMLNode::kComment:
        AppendMarked(text, "<!--", node.GetValue(), "-->");
        return false;
    case XMLNode::kCDATA:
        AppendMarked(text, "<![CDATA[", node.GetValue(), "]]>");
        return false;
    case XMLNode::kDOCTYPE:
        AppendMarked(text, "<!DOCTYPE", node.GetValue(), ">");
        return false;
    default:
        break;
    }
    text.Append('<');
    text.Append(node.GetName());
    AppendAttributes(text, node, options);
    if (!node.HasValue() && !node.HasChildren()) {
        // Without a name, "</>" would read as an end tag.
        if (node.GetName().IsEmpty() && !XMLWriterHasAttributeText(node))
            text.Append(' ');
        text.Append("/>", 2);
        return false;
    }
    text.Append('>');
    return true;
}

// Only an element with children puts its end tag on a line of its own, one
// level shallower than its children.
bool HasOwnLines(XMLNode const &node, WriterLayout const &layout, uint32_t level)
{
    return node.GetType() != XMLNode::kDocument && HasLayout(layout, level) && node.HasChildren();
}

// An element's value follows its children.
void CloseNode(XMLTextBuilder &text, XMLNode const &node, WriterLayout const &layout, uint32_t level)
{
    if (node.GetType() == XMLNode::kDocument)
        return;
    text.AppendEncoded(node.GetValue(), GetEncodingTable(layout.pOptions));
    if (HasOwnLines(node, layout, level))
        AppendPrefix(text, layout, level);
    text.Append("</", 2);
    text.Append(node.GetName());
    text.Append('>');
}

// Writes the branch in document order with a list of open nodes of its own,
// so that a branch of any depth is written: each node is opened before its
// children and closed after them.
void AppendBranch(XMLTextBuilder &text, XMLNode const &top, XMLDisplayOptions const *options, uint32_t level)
{
    WriterLayout const layout{options, level};
    if (!OpenNode(text, top, layout, level))
        return;
    Array<WriterFrame> frames;
    if (!WorkListPush(frames, WriterFrame{&top, level, 0})) {
        text.Abandon();
        return;
    }
    while (!frames.IsEmpty()) {
        WriterFrame &frame = frames.GetLast();
        XMLNode const &node = *frame.pNode;
        if (frame.iNext >= node.GetChildCount()) {
            CloseNode(text, node, layout, frame.iLevel);
            frames.RemoveLast();
            continue;
        }
        XMLNode const &child = *node.GetChild(frame.iNext++);
        uint32_t const childLevel = HasOwnLines(node, layout, frame.iLevel) ? frame.iLevel + 1 : frame.iLevel;
        if (OpenNode(text, child, layout, childLevel) &&
            !WorkListPush(frames, WriterFrame{&child, childLevel, 0})) {
            text.Abandon();
            return;
        }
    }
}

// The place in one node whose children give text: the options its children
// are read with and the next child.
struct TextFrame
{
    XMLNode const *pNode;
    XMLDisplayOptions const *pChildOptions;
    uint32_t iNext;
};

// A document passes its options on to its children; an element's children
// are read with the default options. Returns false when a frame was needed
// and found no room.
bool AppendTextOf(XMLTextBuilder &text, Array<TextFrame> &frames, XMLNode const &node,
                  XMLDisplayOptions const *options)
{
    switch (node.GetType()) {
    case XMLNode::kDocument:
        return WorkListPush(frames, TextFrame{&node, options, 0});
    case XMLNode::kCDATA:
        text.Append(node.GetValue());
        return true;
    case XMLNode::kElement:
        if (node.HasChildren())
            return WorkListPush(frames, TextFrame{&node, XMLDisplayOptions::GetDefault(), 0});
        text.AppendEncoded(node.GetValue(), GetEncodingTable(options));
        return true;
    default:
        return true;
    }
}

void AppendText(XMLTextBuilder &text, XMLNode const &top, XMLDisplayOptions const *options)
{
    Array<TextFrame> frames;
    if (!AppendTextOf(text, frames, top, options)) {
        text.Abandon();
        return;
    }
    while (!frames.IsEmpty()) {
        TextFrame &frame = frames.GetLast();
        if (frame.iNext >= frame.pNode->GetChildCount()) {
            frames.RemoveLast();
            continue;
        }
        XMLNode const &child = *frame.pNode->GetChild(frame.iNext++);
        if (!AppendTextOf(text, frames, child, frame.pChildOptions)) {
            text.Abandon();
            return;
        }
    }
}

} // namespace

// The indent level of the options is where writing starts; the options
// themselves are not changed, so shared options can serve several writers.
String XMLNode::GetXML(XMLDisplayOptions const *options) const
{
    XMLTextBuilder text;
    AppendBranch(text, *this, options, options != nullptr ? options->iIndentLevel : 0);
    return text.ToString();
}

String XMLNode::GetText(XMLDisplayOptions const *options) const
{
    XMLTextBuilder text;
    AppendText(text, *this, options);
    return text.ToString();
}

} // namespace Tovarin::EngineCore
