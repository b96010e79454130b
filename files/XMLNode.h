#pragma once

#include "files/XMLAttr.h"
#include "foundation/Array.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class XMLDisplayOptions;
class XMLDoc;
class XMLParseInfo;

// A node of an XML tree: an element, a processing instruction, a comment, a
// CDATA section, a DOCTYPE declaration or a document. An element may hold a
// text value and children at once. A node owns its attributes and children,
// which are separate objects from the counted allocator: nodes and
// attributes given to a node must come from CreateNode and CreateAttr (or
// DetachChild and DetachAttr).
//
// Names compare as exact byte strings; an empty name equals a null name.
class XMLNode
{
public:
    enum NodeType : uint16_t
    {
        kElement = 1,
        kProcessingInstruction = 2,
        kComment = 3,
        kCDATA = 4,
        kDOCTYPE = 5,
        kDocument = 6,
    };

    XMLNode();
    explicit XMLNode(char const *name);
    XMLNode(XMLNode const &) = delete;
    ~XMLNode();
    // Deep copy of the other node; this node keeps its own parent.
    XMLNode &operator=(XMLNode const &other);

    // ------------------------------------------------------------ properties
    String const &GetName() const { return sName; }
    void SetName(String const &name);
    void SetName(char const *name) { SetName(String(name)); }
    String const &GetValue() const { return sValue; }
    // Stores the text exactly as given.
    void SetValue(char const *value) { sValue = value; }
    // A value made only of spaces, tabs, CR and LF clears the value.
    void SetValue(String const &value);
    void RemoveValue() { sValue.Empty(); }
    bool HasValue() const { return !sValue.IsEmpty(); }
    NodeType GetType() const { return eType; }
    void SetType(NodeType type) { eType = type; }
    XMLNode *Parent() const { return pParent; }
    bool HasChildren() const { return aChildren.GetCount() > iChildGap; }
    uint32_t GetChildCount() const { return aChildren.GetCount() - iChildGap; }
    uint32_t GetAttrCount() const { return aAttributes.GetCount() - iAttrGap; }
    // Index among the parent's children (0 without parent).
    uint32_t GetPosition() const;
    // Number of earlier siblings named `name` (the plain index for "").
    uint32_t GetPosition(String const &name) const;

    // ------------------------------------------------------------ attributes
    XMLAttr *GetAttr(char const *name) const;
    XMLAttr *GetAttr(uint32_t index) const;
    XMLAttr *GetAttr(int index) const { return GetAttr(uint32_t(index)); }
    Array<XMLAttr *> GetAttrs(char const *name) const;
    // Value text of the first attribute of that name ("" without value),
    // null when absent; with a null name, this node's own value.
    char const *Attribute(char const *name) const;
    char const *Attribute(char const *name, int *out) const;
    char const *Attribute(char const *name, float *out) const;
    static XMLAttr *CreateAttr(char const *name, char const *value);
    XMLAttr *AppendAttr(char const *name, char const *value);
    // The node owns the attribute once it is appended (non-null result).
    XMLAttr *AppendAttr(XMLAttr *attr);
    XMLAttr *SetAttribute(char const *name, char const *value);
    XMLAttr *SetAttribute(char const *name, int value);
    XMLAttr *SetAttribute(char const *name, float value);
    bool RemoveAttr(XMLAttr *attr);
    bool RemoveAttrAt(uint32_t index);
    XMLAttr *DetachAttr(XMLAttr *attr);
    // Index of that attribute among this node's, or -1.
    int FindAttr(XMLAttr const *attr) const;
    // Attribute names compared one by one by the lookups by name on this
    // thread so far: the work those lookups cost, for tests that bound it.
    static uint64_t GetAttrNameCompareCount() { return iAttrNameCompares; }
    // Child and attribute slots moved by removals on this thread so far.
    static uint64_t GetListMoveCount() { return iListMoves; }
    // Attributes taken into indexes of names on this thread so far.
    static uint64_t GetAttrIndexedCount() { return iAttrsIndexed; }
    // Children looked at by the lookups of a child by name, of the next
    // sibling and of a child's position on this thread so far.
    static uint64_t GetChildLookCount() { return iChildLooks; }
    // Children taken into indexes of names on this thread so far.
    static uint64_t GetChildIndexedCount() { return iChildrenIndexed; }

    // ------------------------------------------------------------ navigation
    XMLNode *GetChild(uint32_t index) const;
    XMLNode *GetChild(int index) const { return GetChild(uint32_t(index)); }
    XMLNode *GetChild(char const *name) const;
    XMLNode *operator[](uint32_t index) const { return GetChild(index); }
    XMLNode *FirstChild() const;
    XMLNode *LastChild() const;
    XMLNode *FirstChildElement(char const *name) const;
    XMLNode *NextSiblingElement(char const *name) const;
    char const *GetChildValue(char const *name) const;
    String GetChildText(char const *name, XMLDisplayOptions const *options) const;
    XMLAttr *GetChildAttr(char const *child, char const *attr) const;
    char const *GetChildAttrValue(char const *child, char const *attr) const;
    // The node's own list; the caller owns none of the nodes.
    Array<XMLNode *> const &GetChilds() const;
    Array<XMLNode *> GetChilds(char const *name) const;
    uint32_t GetChildCount(char const *name) const;
    uint32_t GetSubChildCount() const;
    // First descendant of that name, depth first, in document order.
    XMLNode *Find(char const *name) const;
    // Index of a child, or -1.
    int Find(XMLNode const *child) const;
    // Slash-separated path from the root element; GetFromPath inverts it.
    String GetPath() const;
    XMLNode *GetFromPath(String const &path) const;

    // ------------------------------------------------------------ building
    // Appending and inserting are refused (null) when this node has a value,
    // and when the node is this one, one of its ancestors, or a node that a
    // parent still lists.
    static XMLNode *CreateNode(char const *name, char const *value);
    XMLNode *AppendChild(char const *name, char const *value);
    XMLNode *AppendChild(XMLNode *node);
    XMLNode *AppendChild(XMLNode const &node);
    XMLNode *InsertEndChild(XMLNode *node) { return AppendChild(node); }
    XMLNode *InsertEndChild(XMLNode const &node) { return AppendChild(node); }
    XMLNode *InsertBeforeChild(XMLNode *ref, XMLNode *node);
    XMLNode *InsertBeforeChild(XMLNode *ref, XMLNode const &node);
    XMLNode *InsertAfterChild(XMLNode *ref, XMLNode *node);
    XMLNode *InsertAfterChild(XMLNode *ref, XMLNode const &node);
    XMLNode *ReplaceChild(XMLNode *old, XMLNode *node);
    XMLNode *ReplaceChild(XMLNode *old, XMLNode const &node);
    bool RemoveChild(XMLNode *child);
    bool RemoveChildAt(uint32_t index);
    // The child stays the caller's; it keeps its parent pointer.
    XMLNode *DetachChild(XMLNode *child);

    // ------------------------------------------------------------ text
    // The node and its subtree as text; null options give no layout, no
    // encoding and double quotes.
    String GetXML(XMLDisplayOptions const *options) const;
    // The text content of the node.
    String GetText(XMLDisplayOptions const *options) const;

protected:
    void Close();
    void CopyNode(XMLNode const *other);
    void CopyBranch(XMLNode const *other);
    void CopyChildren(XMLNode const *other);

    // Reader steps; each returns the position after what it consumed, or
    // null on failure. `depth` is the nesting level of the element (1 for
    // the root).
    char const *Load(char const *text, XMLDoc *doc, XMLParseInfo *info, uint32_t depth);
    char const *LoadAttributes(char const *text, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadAttributes(char const *text, char const *end, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadProcessingInstruction(char const *text, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadComment(char const *text, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadCDATA(char const *text, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadDTD(char const *text, XMLDoc *doc, XMLParseInfo *info);
    // `consumedForParent` tells that a comment, CDATA section or DOCTYPE was
    // read on behalf of the enclosing element.
    char const *LoadOtherNodes(char const *text, XMLDoc *doc, XMLParseInfo *info, bool *consumedForParent);

private:
    friend class XMLDoc;
    friend class XMLAttr;

    bool CanTake(XMLNode const *node) const;
    bool IsAncestorOrSelf(XMLNode const *node) const;
    bool AddChild(XMLNode *node);
    bool InsertChildAt(uint32_t index, XMLNode *node);
    XMLNode *InsertChild(XMLNode *ref, XMLNode *node, uint32_t offset, bool fresh);
    XMLNode *InsertCopy(XMLNode *ref, XMLNode const &node, uint32_t offset);
    static void Destroy(XMLNode *node);
    static void DestroyBranch(XMLNode *top);
    static void Destroy(XMLAttr *attr);
    static XMLNode *MakeCopy(XMLNode const &node);
    // The index of attribute names, brought up to date; null when the node
    // has few attributes or no memory was had for it.
    struct AttrNameIndex;
    AttrNameIndex *GetAttrNameIndex() const;
    // Keeps the index right when the attribute at `index` goes.
    void UnindexAttrAt(uint32_t index);
    void DropAttrNameIndex() const;
    // Links an indexed attribute among those of its name, in list order, or
    // takes it out; false when no memory was had for a new name.
    bool LinkIndexedAttr(XMLAttr *attr) const;
    void UnlinkIndexedAttr(XMLAttr *attr) const;
    // Gives an attribute this node indexes a new name.
    void RenameIndexedAttr(XMLAttr *attr, String const &name);
    // The index of child names, made on the first lookup by name among many
    // children and kept up to date from then on; null when the node has few
    // children or no memory was had for it.
    struct ChildNameIndex;
    ChildNameIndex *GetChildNameIndex() const;
    void DropChildNameIndex() const;
    // Puts a listed child among the indexed children of its name, in list
    // order, or takes it out; false when no memory was had for it.
    bool LinkIndexedChild(XMLNode *child) const;
    void UnlinkIndexedChild(XMLNode *child) const;
    // Keeps the index right for a child that joined the list (dropping the
    // index when memory runs out).
    void IndexNewChild(XMLNode *child) const;
    // The index of `child` among the indexed children of its name.
    uint32_t RankAmongSameNamed(XMLNode const *child, Array<XMLNode *> const &named) const;
    // Gives the children in slots [from, to) their places again.
    void PlaceChildren(uint32_t from, uint32_t to);
    // The first of `named` (children of one list, in list order) whose place
    // is `place` or later, found by halving.
    static uint32_t FirstFromPlace(Array<XMLNode *> const &named, uint64_t place);
    // The child or attribute at `index` among the live ones, unchecked.
    XMLNode *ChildAt(uint32_t index) const { return aChildren[iChildGap + index]; }
    XMLAttr *AttrAt(uint32_t index) const { return aAttributes[iAttrGap + index]; }
    // Take the child or attribute at `index` off its list.
    void RemoveChildSlot(uint32_t index);
    void RemoveAttrSlot(uint32_t index);

    // Reader helpers.
    char const *LoadText(char const *text, XMLDoc *doc, XMLParseInfo *info);
    char const *LoadEndTag(char const *text, XMLParseInfo *info, bool *closed);
    char const *LoadMarkedNode(char const *text, XMLDoc *doc, XMLParseInfo *info, NodeType type);
    XMLNode *AppendParsed(XMLNode *node);

    String sName;
    NodeType eType = kElement;
    // This node's place in its parent's list: its slot there plus the
    // parent's iPlaceBase, kept right through every change of that list, so
    // that a node is listed exactly when the slot it gives holds it, and
    // siblings compare their places. A change moves the shorter side of the
    // list, and only the children it moves take new places: when the front
    // side moves, the base moves the other way, which leaves the others'
    // places as they were.
    uint64_t iPlace = 0;
    uint64_t iPlaceBase = uint64_t(1) << 40;
    XMLNode *pParent = nullptr;
    // The lists of attributes and children start at their gaps: slots
    // before them were freed by removals from the front and are given back
    // once they outnumber the entries.
    Array<XMLAttr *> aAttributes;
    uint32_t iAttrGap = 0;
    Array<XMLNode *> aChildren;
    uint32_t iChildGap = 0;
    String sValue;
    // Made on the first lookup by name among many attributes.
    mutable AttrNameIndex *pAttrNames = nullptr;
    mutable ChildNameIndex *pChildNames = nullptr;
    // While the parent indexes its children's names: that parent, and where
    // this node was last seen among the parent's children of its name.
    mutable XMLNode const *pSameIndexedBy = nullptr;
    mutable uint32_t iRankHint = 0;
    static thread_local inline uint64_t iAttrNameCompares = 0;
    static thread_local inline uint64_t iListMoves = 0;
    static thread_local inline uint64_t iAttrsIndexed = 0;
    static thread_local inline uint64_t iChildLooks = 0;
    static thread_local inline uint64_t iChildrenIndexed = 0;
};

} // namespace Tovarin::EngineCore
