// The XML reader: a forgiving single-pass parser that keeps the first error
// it meets as a message, a code and a position.
#include "files/XMLDoc.h"
#include "files/XMLEntityTable.h"
#include "files/XMLNode.h"
#include "files/XMLParseInfo.h"
#include "foundation/Memory.h"

#include <cctype>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kReaderLinearGrowthStart = 1024;
constexpr uint32_t kCommentBodyOffset = 4; // "<!--"
constexpr uint32_t kMarkedBodyOffset = 9;  // "<![CDATA[" and "<!DOCTYPE"

bool IsBlank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool IsLineBreakOrTab(char c) { return c == '\t' || c == '\r' || c == '\n'; }

// The next `c` of the text, or null. (A plain loop: the text may be many
// megabytes long, and the search ends as soon as the character is found.)
char const *FindCharacter(char const *p, char c)
{
    for (; *p != '\0'; ++p) {
        if (*p == c)
            return p;
    }
    return nullptr;
}

bool EndsElementName(char c)
{
    return c == ' ' || c == '/' || c == '>' || c == '\t' || c == '\r' || c == '\n';
}

char const *SkipBlanks(char const *p)
{
    while (IsBlank(*p))
        ++p;
    return p;
}

bool BeginsNoCase(char const *p, char const *marker)
{
    for (; *marker != '\0'; ++marker, ++p) {
        if (*p == '\0' ||
            tolower(static_cast<unsigned char>(*p)) != tolower(static_cast<unsigned char>(*marker)))
            return false;
    }
    return true;
}

// Where a terminator begins at `c`, the position after it. Letters compare
// without regard to case; a single escape character inside the terminator
// is skipped, and an escape character never begins one.
char const *MatchTerminator(char const *c, char const *terminator, char escape)
{
    if (escape != '\0' && *c == escape)
        return nullptr;
    char const *q = c;
    for (uint32_t k = 0; terminator[k] != '\0'; ++k, ++q) {
        if (k > 0 && escape != '\0' && *q == escape)
            ++q;
        if (*q == '\0' ||
            tolower(static_cast<unsigned char>(*q)) != tolower(static_cast<unsigned char>(terminator[k])))
            return nullptr;
    }
    return q;
}

// The first terminator from `from`: its start, and in `after` the position
// behind it. Null when there is none.
char const *FindTerminator(char const *from, char const *terminator, char escape, char const **after)
{
    for (char const *c = from; *c != '\0'; ++c) {
        if (char const *end = MatchTerminator(c, terminator, escape)) {
            *after = end;
            return c;
        }
    }
    return nullptr;
}

// Element text and quoted values run to their terminator; a backslash
// shields the character after it. Null when the text ends first.
char const *FindRunEnd(char const *p, char terminator)
{
    for (;;) {
        char c = *p;
        if (c == '\0')
            return nullptr;
        if (c == terminator)
            return p;
        if (c == '\\') {
            if (p[1] == '\0')
                return nullptr;
            p += 2;
            continue;
        }
        ++p;
    }
}

// Takes [begin, end) into `out`: tabs, CR and LF go from both ends; a piece
// made only of spaces gives nothing; spaces go from both ends only when
// `trimSpaces` applies to the piece.
void TakeText(char const *begin, char const *end, bool trimSpaces, String &out)
{
    out.Empty();
    while (begin < end && IsLineBreakOrTab(*begin))
        ++begin;
    while (end > begin && IsLineBreakOrTab(end[-1]))
        --end;
    char const *c = begin;
    while (c < end && *c == ' ')
        ++c;
    if (c == end)
        return;
    if (trimSpaces) {
        begin = c;
        while (end > begin && end[-1] == ' ')
            --end;
    }
    out.AddData(uint32_t(end - begin), begin);
}

bool IsOnlyReaderBlanks(String const &text)
{
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        char c = text.GetAt(i);
        if (c != ' ' && !IsLineBreakOrTab(c))
            return false;
    }
    return true;
}

void ResolveReferences(XMLParseInfo const *info, String &text)
{
    if (info->bResolveEntities && info->pEntityTable != nullptr)
        info->pEntityTable->Ref2Entity(text, &text);
}

void Fail(XMLParseInfo *info, int code, char const *position, char const *format, char const *argument)
{
    if (info->bErrorFlag)
        return;
    String text;
    text.Format(format, argument);
    info->SetError(code, position, text);
}

void FailNotFound(XMLParseInfo *info, char const *position, char character)
{
    if (info->bErrorFlag)
        return;
    String text;
    text.Format("'%c' not found.", character);
    info->SetError(XMLParseInfo::kErrorSyntax, position, text);
}

char const *EndOf(char const *text) { return text + strlen(text); }

} // namespace

// ---------------------------------------------------------------- helpers

// Children lists of large documents reach millions of entries: past the
// array's own doubling range, capacity is doubled here so that appending
// stays linear.
XMLNode *XMLNode::AppendParsed(XMLNode *node)
{
    uint32_t count = aChildren.GetCount();
    bool room = count < kReaderLinearGrowthStart || (count & (count - 1)) != 0 || aChildren.Reserve(count);
    if (HasValue() || !room || aChildren.Add(node) == Array<XMLNode *>::kInvalidIndex) {
        Destroy(node);
        return nullptr;
    }
    node->pParent = this;
    node->iPlace = iPlaceBase + aChildren.GetCount() - 1;
    IndexNewChild(node);
    return node;
}

// ---------------------------------------------------------------- element

char const *XMLNode::Load(char const *text, XMLDoc *doc, XMLParseInfo *info, uint32_t depth)
{
    Close();
    doc->SetProgressPosition(uint32_t(text - doc->GetParseStart()));

    // Up to the "<" of the element, past processing instructions, comments,
    // CDATA sections and DOCTYPE declarations, and past stray text.
    char const *p = text;
    for (;;) {
        p = FindCharacter(p, '<');
        if (p == nullptr) {
            FailNotFound(info, EndOf(text), '<');
            return nullptr;
        }
        if (p[1] == '/')
            return p;
        bool consumedForParent = false;
        char const *after = LoadOtherNodes(p, doc, info, &consumedForParent);
        if (after == nullptr || consumedForParent)
            return after;
        if (after == p)
            break;
        p = after;
    }

    char const *nameStart = p + 1;
    char const *nameEnd = nameStart;
    while (*nameEnd != '\0' && !EndsElementName(*nameEnd))
        ++nameEnd;
    if (*nameEnd == '\0') {
        FailNotFound(info, nameStart, '>');
        return nullptr;
    }
    TakeText(nameStart, nameEnd, false, sName);
    if (depth > XMLDoc::kMaxElementDepth) {
        Fail(info, XMLParseInfo::kErrorTooDeep, nameStart, "%s is nested too deeply.", sName.GetBuffer());
        return nullptr;
    }

    p = LoadAttributes(nameEnd, doc, info);
    if (p == nullptr)
        return nullptr;
    if (*p == '/') {
        if (p[1] == '>')
            return p + 2;
        Fail(info, XMLParseInfo::kErrorNotClosed, p + 1, "%s is not closed.", sName.GetBuffer());
        return nullptr;
    }

    p = LoadText(p + 1, doc, info);
    while (p != nullptr) {
        if (*p == '\0')
            return p; // only after a tolerated end tag
        XMLNode *child = nullptr;
        if (Memory::New(child) == nullptr)
            return nullptr;
        child->pParent = this;
        char const *next = child->Load(p, doc, info, depth + 1);
        if (next == nullptr || *next == '\0') {
            Destroy(child);
            return nullptr;
        }
        if (child->sName.IsEmpty())
            Destroy(child);
        else
            AppendParsed(child);
        p = next;

        if (p[0] == '<' && p[1] == '/') {
            bool closed = false;
            p = LoadEndTag(p, info, &closed);
            if (p == nullptr || closed)
                return p;
        } else if (!HasValue() && *p != '<') {
            p = LoadText(p, doc, info);
        }
    }
    return nullptr;
}

// A run of element text up to the next "<"; the first run that holds more
// than spaces, tabs, CR and LF becomes the value.
char const *XMLNode::LoadText(char const *text, XMLDoc *, XMLParseInfo *info)
{
    char const *end = FindRunEnd(text, '<');
    if (end == nullptr) {
        Fail(info, XMLParseInfo::kErrorNotClosed, text, "%s is not closed.", sName.GetBuffer());
        return nullptr;
    }
    if (end > text && !HasValue()) {
        TakeText(text, end, info->bTrimSpaces, sValue);
        if (IsOnlyReaderBlanks(sValue))
            sValue.Empty();
        else
            ResolveReferences(info, sValue);
    }
    return end;
}

// At "</". `closed` tells that the tag ended this element; a tag naming
// another element is skipped when the record tolerates it.
char const *XMLNode::LoadEndTag(char const *text, XMLParseInfo *info, bool *closed)
{
    // Only the blanks that end an element name are skipped: a name may
    // start with the other two (vertical tab, form feed), and its end tag
    // must still match it.
    char const *nameStart = text + 2;
    while (*nameStart == ' ' || IsLineBreakOrTab(*nameStart))
        ++nameStart;
    if (*nameStart == '\0')
        return nullptr;
    char const *nameEnd = nameStart;
    while (*nameEnd != '\0' && *nameEnd != ' ' && *nameEnd != '>')
        ++nameEnd;
    if (*nameEnd == '\0') {
        Fail(info, XMLParseInfo::kErrorNotClosed, nameStart, "%s is not closed.", sName.GetBuffer());
        return nullptr;
    }
    // The name is compared where it stands: blanks are skipped before it,
    // and tabs, CR and LF are not part of it.
    char const *nameLast = nameEnd;
    while (nameLast > nameStart && IsLineBreakOrTab(nameLast[-1]))
        --nameLast;
    uint32_t nameLength = uint32_t(nameLast - nameStart);
    char const *after = nameEnd + 1;
    if (nameLength == sName.GetLength() && memcmp(nameStart, sName.GetBuffer(), nameLength) == 0) {
        // "</name >": the ">" belongs to the tag, not to the text after it.
        if (*nameEnd == ' ') {
            char const *close = SkipBlanks(after);
            if (*close == '>')
                after = close + 1;
        }
        *closed = true;
        return after;
    }
    if (info->bTolerateEndTags) {
        *closed = false;
        return after;
    }
    Fail(info, XMLParseInfo::kErrorSyntax, after, "%s is not closed.", sName.GetBuffer());
    return nullptr;
}

// ---------------------------------------------------------------- attributes

char const *XMLNode::LoadAttributes(char const *text, XMLDoc *, XMLParseInfo *info)
{
    char const *p = text;
    for (;;) {
        p = SkipBlanks(p);
        if (*p == '\0')
            return nullptr;
        if (*p == '/' || *p == '>')
            return p;

        char const *nameEnd = p;
        while (*nameEnd != '\0' && *nameEnd != ' ' && *nameEnd != '=')
            ++nameEnd;
        if (*nameEnd == '\0') {
            Fail(info, XMLParseInfo::kErrorAttribute, p, "%s has an attribute without value.",
                 sName.GetBuffer());
            return nullptr;
        }
        XMLAttr *attr = AppendAttr(nullptr, nullptr);
        if (attr == nullptr)
            return nullptr;
        TakeText(p, nameEnd, false, attr->sName);

        p = SkipBlanks(nameEnd);
        if (*p != '=')
            continue;
        p = SkipBlanks(p + 1);
        if (*p == '\0')
            return nullptr;

        char const *valueStart = p;
        char const *valueEnd;
        if (*p == '"' || *p == '\'') {
            valueStart = p + 1;
            valueEnd = FindRunEnd(valueStart, *p);
            if (valueEnd == nullptr) {
                Fail(info, XMLParseInfo::kErrorAttribute, EndOf(valueStart), "End of \"%s\" value not found.",
                     attr->sName.GetBuffer());
                return nullptr;
            }
            p = valueEnd + 1;
        } else {
            valueEnd = valueStart;
            while (*valueEnd != '\0' && *valueEnd != ' ' && *valueEnd != '>')
                ++valueEnd;
            if (*valueEnd == '\0') {
                Fail(info, XMLParseInfo::kErrorAttribute, valueStart, "End of \"%s\" value not found.",
                     attr->sName.GetBuffer());
                return nullptr;
            }
            p = valueEnd;
        }
        TakeText(valueStart, valueEnd, info->bTrimSpaces, attr->sValue);
        ResolveReferences(info, attr->sValue);
    }
}

// The attributes of a processing instruction, read up to `end` (its "?>").
// A value without its closing quote ends the list silently.
char const *XMLNode::LoadAttributes(char const *text, char const *end, XMLDoc *, XMLParseInfo *info)
{
    char const *p = text;
    for (;;) {
        p = SkipBlanks(p);
        if (p >= end || *p == '/' || *p == '>')
            return p;

        char const *nameEnd = p;
        while (nameEnd < end && *nameEnd != ' ' && *nameEnd != '=')
            ++nameEnd;
        XMLAttr *attr = AppendAttr(nullptr, nullptr);
        if (attr != nullptr)
            TakeText(p, nameEnd, false, attr->sName);
        if (attr == nullptr || nameEnd >= end)
            return nameEnd;

        p = SkipBlanks(nameEnd);
        if (*p != '=')
            continue;
        p = SkipBlanks(p + 1);
        if (p >= end)
            return p;

        char const *valueStart = p;
        char const *valueEnd;
        if (*p == '"' || *p == '\'') {
            valueStart = p + 1;
            valueEnd = FindRunEnd(valueStart, *p);
            if (valueEnd == nullptr || valueEnd >= end)
                return end;
            p = valueEnd + 1;
        } else {
            valueEnd = valueStart;
            while (*valueEnd != '\0' && *valueEnd != ' ' && *valueEnd != '>')
                ++valueEnd;
            p = valueEnd;
        }
        TakeText(valueStart, valueEnd, info->bTrimSpaces, attr->sValue);
        ResolveReferences(info, attr->sValue);
    }
}

// ---------------------------------------------------------------- other nodes

char const *XMLNode::LoadOtherNodes(char const *text, XMLDoc *doc, XMLParseInfo *info,
                                    bool *consumedForParent)
{
    *consumedForParent = false;
    bool underElement = pParent != nullptr && pParent->eType != kDocument;
    char const *p = text;
    for (;;) {
        bool consumed = false;
        struct Marked
        {
            char const *marker;
            NodeType type;
        };
        p = SkipBlanks(p);
        if (p[0] == '<' && p[1] == '?') {
            p = LoadProcessingInstruction(p, doc, info);
            if (p == nullptr)
                return nullptr;
            consumed = true;
        }
        static Marked const aMarked[] = {{"<!--", kComment}, {"<![CDATA[", kCDATA}, {"<!DOCTYPE", kDOCTYPE}};
        for (Marked const &marked : aMarked) {
            p = SkipBlanks(p);
            // Every marker starts with "<!": elements, the common case, are
            // told apart without comparing letters.
            if (p[0] != '<' || p[1] != '!' || !BeginsNoCase(p, marked.marker))
                continue;
            p = LoadMarkedNode(p, doc, info, marked.type);
            if (p == nullptr)
                return nullptr;
            consumed = true;
            if (underElement) {
                *consumedForParent = true;
                return p;
            }
        }
        if (!consumed)
            return p;
    }
}

char const *XMLNode::LoadProcessingInstruction(char const *text, XMLDoc *doc, XMLParseInfo *info)
{
    char const *after = nullptr;
    char const *end = FindTerminator(text, "?>", info->cEscapeCharacter, &after);
    if (end == nullptr) {
        Fail(info, XMLParseInfo::kErrorSyntax, text, "%s expected.", "?>");
        return nullptr;
    }
    XMLNode *node = nullptr;
    if (Memory::New(node) == nullptr)
        return nullptr;
    node->eType = kProcessingInstruction;
    char const *nameStart = text + 2;
    char const *nameEnd = nameStart;
    while (nameEnd < end && *nameEnd != ' ' && *nameEnd != '?' && *nameEnd != '>')
        ++nameEnd;
    if (nameEnd > nameStart)
        TakeText(nameStart, nameEnd, false, node->sName);
    node->LoadAttributes(nameEnd, end, doc, info);
    doc->AppendParsed(node);
    return after;
}

char const *XMLNode::LoadComment(char const *text, XMLDoc *doc, XMLParseInfo *info)
{
    return LoadMarkedNode(text, doc, info, kComment);
}

char const *XMLNode::LoadCDATA(char const *text, XMLDoc *doc, XMLParseInfo *info)
{
    return LoadMarkedNode(text, doc, info, kCDATA);
}

char const *XMLNode::LoadDTD(char const *text, XMLDoc *doc, XMLParseInfo *info)
{
    return LoadMarkedNode(text, doc, info, kDOCTYPE);
}

// A comment, CDATA section or DOCTYPE: its body, as written, becomes the
// value of a node appended to the parent of the node being read.
char const *XMLNode::LoadMarkedNode(char const *text, XMLDoc *, XMLParseInfo *info, NodeType type)
{
    char const *terminator = type == kComment ? "-->" : (type == kCDATA ? "]]>" : ">");
    char const *name = type == kComment ? "#COMMENT" : (type == kCDATA ? "#CDATA" : "#DOCTYPE");
    uint32_t bodyOffset = type == kComment ? kCommentBodyOffset : kMarkedBodyOffset;

    char const *after = nullptr;
    char const *end = FindTerminator(text, terminator, info->cEscapeCharacter, &after);
    if (end == nullptr) {
        Fail(info, XMLParseInfo::kErrorSyntax, text, "%s expected.", terminator);
        return nullptr;
    }
    XMLNode *node = nullptr;
    if (Memory::New(node, name) == nullptr)
        return nullptr;
    node->eType = type;
    char const *bodyStart = text + bodyOffset;
    if (end > bodyStart)
        node->sValue.AddData(uint32_t(end - bodyStart), bodyStart);
    if (pParent != nullptr)
        pParent->AppendParsed(node);
    else
        Destroy(node);
    return after;
}

} // namespace Tovarin::EngineCore
