#include "files/XMLNode.h"

#include "files/XMLBranchWalk.h"
#include "foundation/BlockedStringHashTable.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "foundation/WorkList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// Attribute lists up to this long are searched by a walk; longer ones get an
// index of their names.
constexpr uint32_t kWalkedAttrCount = 8;
// Children are looked up by name through an index once there are more.
constexpr uint32_t kWalkedChildCount = 8;
constexpr uint32_t kNumberWindow = 16; // characters the float rule looks at
constexpr int kMaxExponent = 100000;   // beyond any float; keeps the exponent from overflowing

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsOnlyLineBlanks(String const &text)
{
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        if (!IsLineBlank(text.GetAt(i)))
            return false;
    }
    return true;
}

// The attribute number rule: a decimal number read from the first 16
// characters of the text only, in single precision.
float ParseAttributeFloat(char const *text)
{
    uint32_t i = 0;
    while (i < kNumberWindow && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        ++i;
    float value = 0.0f, weight = 1.0f;
    bool negative = false, inFraction = false, inExponent = false, negativeExponent = false;
    int exponent = 0;
    for (; i < kNumberWindow && text[i] != '\0'; ++i) {
        char c = text[i];
        if (c == '+')
            continue;
        if (c == '-') {
            if (inExponent)
                negativeExponent = true;
            else if (value == 0.0f)
                negative = true;
            else
                return 0.0f;
        } else if (c == '.') {
            inFraction = true;
        } else if (c == 'e' || c == 'E') {
            inExponent = true;
        } else if (c >= '0' && c <= '9') {
            int digit = c - '0';
            if (inExponent) {
                if (exponent < kMaxExponent)
                    exponent = exponent * 10 + digit;
            } else if (inFraction) {
                weight *= 0.1f;
                value += float(digit) * weight;
            } else {
                value = value * 10.0f + float(digit);
            }
        } else {
            break;
        }
    }
    if (inExponent)
        value *= powf(10.0f, float(negativeExponent ? -exponent : exponent));
    return negative ? -value : value;
}

// Looks from both ends at once: finding the entry at i costs no more than
// twice the entries a removal at i moves, nor than twice i.
template <class T> int FindFromBothEnds(T *const *items, uint32_t count, T const *item)
{
    uint32_t lo = 0;
    uint32_t hi = count;
    while (lo < hi) {
        if (items[lo] == item)
            return int(lo);
        --hi;
        if (items[hi] == item)
            return int(hi);
        ++lo;
    }
    return -1;
}

// Gives the slots before `gap` back, moving the entries after it down;
// gives the entries moved.
template <class T> uint32_t CloseGap(Array<T *> &items, uint32_t &gap)
{
    uint32_t const moved = items.GetCount() - gap;
    items.RemoveAt(0, gap);
    gap = 0;
    return moved;
}

// Takes the entry at `index` (counted from `gap`) off a list whose entries
// start at `gap`, keeping their order: the shorter side moves, the front
// side into the gap, so that removals from either end move no entry; the
// gap is given back once it outnumbers the entries. Gives the entries
// moved.
template <class T> uint32_t RemoveKeepingOrder(Array<T *> &items, uint32_t &gap, uint32_t index)
{
    uint32_t const count = items.GetCount() - gap;
    if (index >= count / 2) {
        items.RemoveAt(gap + index, 1);
        return count - 1 - index;
    }
    for (uint32_t i = gap + index; i > gap; --i)
        items[i] = items[i - 1];
    items[gap] = nullptr;
    ++gap;
    return gap > count - 1 ? index + CloseGap(items, gap) : index;
}

} // namespace

// The attributes of each name in list order, linked through the attributes,
// for the attributes before iIndexed; those appended later are taken in on
// the next lookup. An attribute renamed moves to its new name's list.
struct XMLNode::AttrNameIndex
{
    struct Named
    {
        XMLAttr *pFirst = nullptr;
        XMLAttr *pLast = nullptr;
    };
    BlockedStringHashTable<Named> hNames;
    uint32_t iIndexed = 0;
    // The order given to the next attribute taken in: attributes are only
    // ever appended, so this order is the list's.
    uint32_t iNextOrder = 0;
};

// The children of each name in list order. Every child of the list is in
// it; since the children know their slots, a child that joins the list finds
// its place among those of its name by halving, and a child's rank among
// them, or the first of them after a slot, is found the same way.
struct XMLNode::ChildNameIndex
{
    struct Named
    {
        Array<XMLNode *> aChildren;
    };
    BlockedStringHashTable<Named> hNames;

    Array<XMLNode *> const *Get(char const *name) const
    {
        Named const *named = hNames.Get(name != nullptr ? name : "");
        return named != nullptr ? &named->aChildren : nullptr;
    }
};

// ---------------------------------------------------------------- life

XMLNode::XMLNode() = default;

XMLNode::XMLNode(char const *name) : sName(name) {}

XMLNode::~XMLNode() { Close(); }

XMLNode &XMLNode::operator=(XMLNode const &other)
{
    XMLNode *parent = pParent;
    CopyBranch(&other);
    pParent = parent;
    return *this;
}

void XMLNode::Destroy(XMLNode *node) { Memory::Delete(node); }

void XMLNode::Destroy(XMLAttr *attr) { Memory::Delete(attr); }

// Attributes go first, then children, each list front to back.
void XMLNode::Close()
{
    DropAttrNameIndex();
    DropChildNameIndex();
    for (uint32_t i = iAttrGap; i < aAttributes.GetCount(); ++i)
        Destroy(aAttributes[i]);
    aAttributes.RemoveAll(true, true);
    iAttrGap = 0;
    for (uint32_t i = iChildGap; i < aChildren.GetCount(); ++i)
        DestroyBranch(aChildren[i]);
    aChildren.RemoveAll(true, true);
    iChildGap = 0;
}

// Frees a node and everything below it at any depth, with neither the call
// stack nor a list that could fail to grow: the walk goes down to the last
// child each time, frees the leaf it reaches and takes it off its parent's
// list, so no node that is freed has children left. Going down, each child
// is pointed at the node it is reached from, which is the way back up.
void XMLNode::DestroyBranch(XMLNode *top)
{
    XMLNode *node = top;
    for (;;) {
        if (node->HasChildren()) {
            // Children leave the list from its end below without telling
            // the index: it goes first.
            node->DropChildNameIndex();
            XMLNode *child = node->aChildren.GetLast();
            child->pParent = node;
            node = child;
            continue;
        }
        if (node == top)
            break;
        XMLNode *parent = node->pParent;
        parent->aChildren.RemoveLast();
        Destroy(node);
        node = parent;
    }
    Destroy(top);
}

// A child that its parent indexes moves to its new name's list.
void XMLNode::SetName(String const &name)
{
    XMLNode const *parent = pSameIndexedBy;
    if (parent == nullptr) {
        sName = name;
        return;
    }
    parent->UnlinkIndexedChild(this);
    sName = name;
    parent->IndexNewChild(this);
}

void XMLNode::SetValue(String const &value)
{
    if (IsOnlyLineBlanks(value))
        sValue.Empty();
    else
        sValue = value;
}

uint32_t XMLNode::GetPosition() const
{
    int index = pParent != nullptr ? pParent->Find(this) : -1;
    return index < 0 ? 0 : uint32_t(index);
}

uint32_t XMLNode::GetPosition(String const &name) const
{
    uint32_t index = GetPosition();
    if (name.IsEmpty() || pParent == nullptr)
        return index;
    if (pParent->Find(this) < 0)
        return 0;
    if (ChildNameIndex const *names = pParent->GetChildNameIndex()) {
        Array<XMLNode *> const *named = names->Get(name.GetBuffer());
        if (named == nullptr)
            return 0;
        if (sName == name && pSameIndexedBy == pParent)
            return pParent->RankAmongSameNamed(this, *named);
        return FirstFromPlace(*named, iPlace);
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < index; ++i) {
        ++iChildLooks;
        if (pParent->ChildAt(i)->sName == name.GetBuffer())
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------- attributes

XMLAttr *XMLNode::GetAttr(char const *name) const
{
    if (AttrNameIndex const *index = GetAttrNameIndex()) {
        AttrNameIndex::Named const *named = index->hNames.Get(name != nullptr ? name : "");
        return named != nullptr ? named->pFirst : nullptr;
    }
    for (uint32_t i = 0; i < GetAttrCount(); ++i) {
        ++iAttrNameCompares;
        if (AttrAt(i)->GetName() == name)
            return AttrAt(i);
    }
    return nullptr;
}

XMLNode::AttrNameIndex *XMLNode::GetAttrNameIndex() const
{
    uint32_t const count = GetAttrCount();
    if (pAttrNames == nullptr && count <= kWalkedAttrCount)
        return nullptr;
    if (pAttrNames == nullptr && Memory::New(pAttrNames) == nullptr)
        return nullptr;
    for (; pAttrNames->iIndexed < count; ++pAttrNames->iIndexed) {
        XMLAttr *attr = AttrAt(pAttrNames->iIndexed);
        ++iAttrsIndexed;
        attr->iIndexOrder = pAttrNames->iNextOrder++;
        if (!LinkIndexedAttr(attr)) {
            DropAttrNameIndex();
            return nullptr;
        }
    }
    return pAttrNames;
}

// The attribute goes after the last of its name that comes before it, found
// from the end of the name's list: an attribute taken in, and one renamed
// after every other of its new name, go last at once.
bool XMLNode::LinkIndexedAttr(XMLAttr *attr) const
{
    AttrNameIndex::Named *named = pAttrNames->hNames.Get(attr->GetName());
    if (named == nullptr) {
        if (!pAttrNames->hNames.Add(attr->GetName(), AttrNameIndex::Named{attr, attr}))
            return false;
        attr->pPreviousSame = attr->pNextSame = nullptr;
        attr->pIndexedBy = const_cast<XMLNode *>(this);
        return true;
    }
    XMLAttr *before = named->pLast;
    while (before != nullptr && before->iIndexOrder > attr->iIndexOrder) {
        ++iAttrNameCompares;
        before = before->pPreviousSame;
    }
    XMLAttr *after = before != nullptr ? before->pNextSame : named->pFirst;
    attr->pPreviousSame = before;
    attr->pNextSame = after;
    (before != nullptr ? before->pNextSame : named->pFirst) = attr;
    (after != nullptr ? after->pPreviousSame : named->pLast) = attr;
    attr->pIndexedBy = const_cast<XMLNode *>(this);
    return true;
}

void XMLNode::UnlinkIndexedAttr(XMLAttr *attr) const
{
    AttrNameIndex::Named *named = pAttrNames->hNames.Get(attr->GetName());
    if (named != nullptr) {
        (attr->pPreviousSame != nullptr ? attr->pPreviousSame->pNextSame : named->pFirst) = attr->pNextSame;
        (attr->pNextSame != nullptr ? attr->pNextSame->pPreviousSame : named->pLast) = attr->pPreviousSame;
        if (named->pFirst == nullptr)
            pAttrNames->hNames.Remove(attr->GetName());
    }
    attr->pPreviousSame = attr->pNextSame = nullptr;
    attr->pIndexedBy = nullptr;
}

void XMLNode::RenameIndexedAttr(XMLAttr *attr, String const &name)
{
    UnlinkIndexedAttr(attr);
    attr->sName = name;
    // Without memory for the new name the index goes, and the next lookup
    // makes it again.
    if (!LinkIndexedAttr(attr))
        DropAttrNameIndex();
}

void XMLNode::DropAttrNameIndex() const
{
    if (pAttrNames == nullptr)
        return;
    for (uint32_t i = 0; i < pAttrNames->iIndexed; ++i) {
        XMLAttr *attr = AttrAt(i);
        attr->pIndexedBy = nullptr;
        attr->pPreviousSame = attr->pNextSame = nullptr;
    }
    Memory::Delete(pAttrNames);
    pAttrNames = nullptr;
}

// An attribute that goes leaves its name's list; the next of that name, if
// any, becomes the first.
void XMLNode::UnindexAttrAt(uint32_t index)
{
    if (pAttrNames == nullptr || index >= pAttrNames->iIndexed)
        return;
    UnlinkIndexedAttr(AttrAt(index));
    --pAttrNames->iIndexed;
}

XMLAttr *XMLNode::GetAttr(uint32_t index) const { return index < GetAttrCount() ? AttrAt(index) : nullptr; }

Array<XMLAttr *> XMLNode::GetAttrs(char const *name) const
{
    Array<XMLAttr *> found;
    for (uint32_t i = 0; i < GetAttrCount(); ++i) {
        if (AttrAt(i)->GetName() == name)
            found.Add(AttrAt(i));
    }
    return found;
}

char const *XMLNode::Attribute(char const *name) const
{
    if (name == nullptr)
        return sValue.GetBuffer();
    XMLAttr const *attr = GetAttr(name);
    return attr != nullptr ? attr->GetValue().GetBuffer() : nullptr;
}

char const *XMLNode::Attribute(char const *name, int *out) const
{
    char const *text = Attribute(name);
    if (out != nullptr)
        *out = text != nullptr ? atoi(text) : 0;
    return text;
}

char const *XMLNode::Attribute(char const *name, float *out) const
{
    char const *text = Attribute(name);
    if (out != nullptr)
        *out = text != nullptr ? ParseAttributeFloat(text) : 0.0f;
    return text;
}

XMLAttr *XMLNode::CreateAttr(char const *name, char const *value)
{
    XMLAttr *attr = nullptr;
    return Memory::New(attr, name, value);
}

XMLAttr *XMLNode::AppendAttr(char const *name, char const *value)
{
    XMLAttr *attr = CreateAttr(name, value);
    if (attr == nullptr)
        return nullptr;
    // Children and attribute lists of large documents reach millions of
    // entries: they double their room, so that appending stays linear.
    if (aAttributes.AddDoubling(attr) == Array<XMLAttr *>::kInvalidIndex) {
        Destroy(attr);
        return nullptr;
    }
    return attr;
}

XMLAttr *XMLNode::AppendAttr(XMLAttr *attr)
{
    if (attr == nullptr || FindAttr(attr) >= 0)
        return nullptr;
    return aAttributes.AddDoubling(attr) != Array<XMLAttr *>::kInvalidIndex ? attr : nullptr;
}

XMLAttr *XMLNode::SetAttribute(char const *name, char const *value)
{
    XMLAttr *attr = GetAttr(name);
    if (attr == nullptr)
        return AppendAttr(name, value);
    attr->SetValue(value);
    return attr;
}

XMLAttr *XMLNode::SetAttribute(char const *name, int value)
{
    return SetAttribute(name, String(value).GetBuffer());
}

XMLAttr *XMLNode::SetAttribute(char const *name, float value)
{
    return SetAttribute(name, String(value).GetBuffer());
}

bool XMLNode::RemoveAttr(XMLAttr *attr)
{
    XMLAttr *detached = DetachAttr(attr);
    Destroy(detached);
    return detached != nullptr;
}

bool XMLNode::RemoveAttrAt(uint32_t index)
{
    if (index >= GetAttrCount())
        return false;
    XMLAttr *attr = AttrAt(index);
    UnindexAttrAt(index);
    RemoveAttrSlot(index);
    Destroy(attr);
    return true;
}

XMLAttr *XMLNode::DetachAttr(XMLAttr *attr)
{
    int const index = FindAttr(attr);
    if (attr == nullptr || index < 0)
        return nullptr;
    UnindexAttrAt(uint32_t(index));
    RemoveAttrSlot(uint32_t(index));
    return attr;
}

int XMLNode::FindAttr(XMLAttr const *attr) const
{
    return FindFromBothEnds(aAttributes.GetData() + iAttrGap, GetAttrCount(), attr);
}

// ---------------------------------------------------------------- child names

XMLNode::ChildNameIndex *XMLNode::GetChildNameIndex() const
{
    if (pChildNames != nullptr || GetChildCount() <= kWalkedChildCount)
        return pChildNames;
    if (Memory::New(pChildNames) == nullptr)
        return nullptr;
    // Taken in from the front, each child goes last among those of its name.
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        ++iChildrenIndexed;
        if (!LinkIndexedChild(ChildAt(i))) {
            DropChildNameIndex();
            return nullptr;
        }
    }
    return pChildNames;
}

void XMLNode::DropChildNameIndex() const
{
    if (pChildNames == nullptr)
        return;
    for (uint32_t i = 0; i < GetChildCount(); ++i)
        ChildAt(i)->pSameIndexedBy = nullptr;
    Memory::Delete(pChildNames);
    pChildNames = nullptr;
}

uint32_t XMLNode::RankAmongSameNamed(XMLNode const *child, Array<XMLNode *> const &named) const
{
    uint32_t const hint = child->iRankHint;
    if (hint < named.GetCount() && named[hint] == child)
        return hint;
    uint32_t const rank = FirstFromPlace(named, child->iPlace);
    child->iRankHint = rank;
    return rank;
}

// A child that goes after every other of its name (as when the list is
// read or built by appending) is put last at once.
bool XMLNode::LinkIndexedChild(XMLNode *child) const
{
    ChildNameIndex::Named *named = pChildNames->hNames.Get(child->sName);
    bool const newName = named == nullptr;
    if (newName) {
        if (!pChildNames->hNames.AddEmpty(child->sName))
            return false;
        named = pChildNames->hNames.Get(child->sName);
    }
    Array<XMLNode *> &same = named->aChildren;
    uint32_t rank = same.GetCount();
    if (rank > 0 && same.GetLast()->iPlace > child->iPlace)
        rank = FirstFromPlace(same, child->iPlace);
    bool linked;
    if (rank == same.GetCount()) {
        linked = same.AddDoubling(child) != Array<XMLNode *>::kInvalidIndex;
    } else {
        same.ReserveAhead(1);
        linked = same.InsertAt(rank, child);
    }
    if (!linked) {
        if (newName)
            pChildNames->hNames.Remove(child->sName);
        return false;
    }
    child->iRankHint = rank;
    child->pSameIndexedBy = this;
    return true;
}

// Called while the child still holds its slot.
void XMLNode::UnlinkIndexedChild(XMLNode *child) const
{
    if (child->pSameIndexedBy != this)
        return;
    if (ChildNameIndex::Named *named = pChildNames->hNames.Get(child->sName)) {
        Array<XMLNode *> &same = named->aChildren;
        uint32_t const rank = RankAmongSameNamed(child, same);
        if (rank < same.GetCount() && same[rank] == child)
            same.RemoveAt(rank, 1);
        if (same.IsEmpty())
            pChildNames->hNames.Remove(child->sName);
    }
    child->pSameIndexedBy = nullptr;
}

// Without memory for a new name the index goes, and the next lookup by
// name makes it again.
void XMLNode::IndexNewChild(XMLNode *child) const
{
    if (pChildNames != nullptr && !LinkIndexedChild(child))
        DropChildNameIndex();
}

void XMLNode::PlaceChildren(uint32_t from, uint32_t to)
{
    for (uint32_t slot = from; slot < to; ++slot)
        aChildren[slot]->iPlace = iPlaceBase + slot;
}

// Each child whose place is read counts as one looked at.
uint32_t XMLNode::FirstFromPlace(Array<XMLNode *> const &named, uint64_t place)
{
    uint32_t lo = 0;
    uint32_t hi = named.GetCount();
    while (lo < hi) {
        uint32_t const mid = lo + (hi - lo) / 2;
        ++iChildLooks;
        if (named[mid]->iPlace < place)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---------------------------------------------------------------- navigation

XMLNode *XMLNode::GetChild(uint32_t index) const
{
    if (index >= GetChildCount())
        return nullptr;
    return ChildAt(index);
}

XMLNode *XMLNode::GetChild(char const *name) const
{
    if (ChildNameIndex const *index = GetChildNameIndex()) {
        Array<XMLNode *> const *named = index->Get(name);
        return named != nullptr ? (*named)[0] : nullptr;
    }
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        ++iChildLooks;
        if (ChildAt(i)->sName == name)
            return ChildAt(i);
    }
    return nullptr;
}

XMLNode *XMLNode::FirstChild() const { return HasChildren() ? ChildAt(0) : nullptr; }

XMLNode *XMLNode::LastChild() const { return HasChildren() ? aChildren.GetLast() : nullptr; }

Array<XMLNode *> const &XMLNode::GetChilds() const
{
    // A node with room at the front has had children removed, so it is no
    // object defined const.
    if (iChildGap != 0) {
        auto *self = const_cast<XMLNode *>(this);
        self->iPlaceBase += iChildGap;
        iListMoves += CloseGap(self->aChildren, self->iChildGap);
    }
    return aChildren;
}

// Only the children that moved take new slots.
void XMLNode::RemoveChildSlot(uint32_t index)
{
    if (pChildNames != nullptr)
        UnlinkIndexedChild(ChildAt(index));
    uint32_t const count = GetChildCount();
    uint32_t const gap = iChildGap;
    iListMoves += RemoveKeepingOrder(aChildren, iChildGap, index);
    if (index >= count / 2) {
        PlaceChildren(iChildGap + index, aChildren.GetCount());
    } else {
        // The room given back, if it was, moved every slot down.
        if (iChildGap != gap + 1)
            iPlaceBase += gap + 1;
        PlaceChildren(iChildGap, iChildGap + index);
    }
}

void XMLNode::RemoveAttrSlot(uint32_t index)
{
    iListMoves += RemoveKeepingOrder(aAttributes, iAttrGap, index);
}

XMLNode *XMLNode::FirstChildElement(char const *name) const
{
    return name == nullptr ? FirstChild() : GetChild(name);
}

XMLNode *XMLNode::NextSiblingElement(char const *name) const
{
    if (pParent == nullptr)
        return nullptr;
    int index = pParent->Find(this);
    if (index < 0)
        return nullptr;
    bool const named = name != nullptr && name[0] != '\0';
    if (!named)
        return pParent->GetChild(uint32_t(index) + 1);
    if (ChildNameIndex const *names = pParent->GetChildNameIndex()) {
        Array<XMLNode *> const *same = names->Get(name);
        if (same == nullptr)
            return nullptr;
        uint32_t const next = sName == name && pSameIndexedBy == pParent
                                  ? pParent->RankAmongSameNamed(this, *same) + 1
                                  : FirstFromPlace(*same, iPlace + 1);
        return next < same->GetCount() ? (*same)[next] : nullptr;
    }
    for (uint32_t i = uint32_t(index) + 1; i < pParent->GetChildCount(); ++i) {
        ++iChildLooks;
        if (name == nullptr || name[0] == '\0' || pParent->ChildAt(i)->sName == name)
            return pParent->GetChild(i);
    }
    return nullptr;
}

char const *XMLNode::GetChildValue(char const *name) const
{
    XMLNode const *child = GetChild(name);
    return child != nullptr ? child->sValue.GetBuffer() : nullptr;
}

String XMLNode::GetChildText(char const *name, XMLDisplayOptions const *options) const
{
    XMLNode const *child = GetChild(name);
    return child != nullptr ? child->GetText(options) : String();
}

XMLAttr *XMLNode::GetChildAttr(char const *child, char const *attr) const
{
    XMLNode const *node = GetChild(child);
    return node != nullptr ? node->GetAttr(attr) : nullptr;
}

char const *XMLNode::GetChildAttrValue(char const *child, char const *attr) const
{
    XMLAttr const *found = GetChildAttr(child, attr);
    return found != nullptr ? found->GetValue().GetBuffer() : nullptr;
}

Array<XMLNode *> XMLNode::GetChilds(char const *name) const
{
    Array<XMLNode *> found;
    if (ChildNameIndex const *names = GetChildNameIndex()) {
        if (Array<XMLNode *> const *same = names->Get(name)) {
            found.Reserve(same->GetCount());
            for (uint32_t i = 0; i < same->GetCount(); ++i)
                found.Add((*same)[i]);
        }
        return found;
    }
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        ++iChildLooks;
        if (ChildAt(i)->sName == name)
            found.Add(ChildAt(i));
    }
    return found;
}

uint32_t XMLNode::GetChildCount(char const *name) const
{
    if (ChildNameIndex const *names = GetChildNameIndex()) {
        Array<XMLNode *> const *same = names->Get(name);
        return same != nullptr ? same->GetCount() : 0;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < GetChildCount(); ++i) {
        ++iChildLooks;
        if (ChildAt(i)->sName == name)
            ++count;
    }
    return count;
}

uint32_t XMLNode::GetSubChildCount() const
{
    uint32_t count = 0;
    XMLBranchWalk walk(*this);
    while (walk.Next() != nullptr)
        ++count;
    if (walk.Failed())
        Log::Warning(LogCategory::kLoadSave,
                     "Not enough memory to count the nodes of an XML document: the count "
                     "stops short");
    return count;
}

XMLNode *XMLNode::Find(char const *name) const
{
    XMLBranchWalk walk(*this);
    while (XMLNode *node = walk.Next()) {
        if (node->sName == name)
            return node;
    }
    if (walk.Failed())
        Log::WarningF(LogCategory::kLoadSave, "Not enough memory to search an XML document for %s: not found",
                      name != nullptr ? name : "");
    return nullptr;
}

int XMLNode::Find(XMLNode const *child) const
{
    if (child == nullptr)
        return -1;
    uint64_t const slot = child->iPlace - iPlaceBase;
    return slot >= iChildGap && slot < aChildren.GetCount() && aChildren[uint32_t(slot)] == child
               ? int(slot - iChildGap)
               : -1;
}

// Each step is k + 1 slashes and a name, k being the number of earlier
// siblings with the same name. The steps are gathered from this node up,
// then written from the top down.
String XMLNode::GetPath() const
{
    Array<XMLNode const *> steps;
    for (XMLNode const *node = this; node->pParent != nullptr && node->pParent->eType != kDocument;
         node = node->pParent) {
        if (!WorkListPush(steps, node)) {
            Log::Warning(LogCategory::kLoadSave, "Not enough memory for the path of an XML node");
            return String();
        }
    }
    String path;
    for (uint32_t i = steps.GetCount(); i > 0; --i) {
        XMLNode const *node = steps[i - 1];
        uint32_t slashes = node->GetPosition(node->sName) + 1;
        for (uint32_t k = 0; k < slashes; ++k)
            path += '/';
        path += node->sName;
    }
    return path;
}

XMLNode *XMLNode::GetFromPath(String const &path) const
{
    XMLNode *node = const_cast<XMLNode *>(this);
    char const *c = path.GetBuffer();
    while (*c != '\0' && node != nullptr) {
        uint32_t slashes = 0;
        while (*c == '/') {
            ++slashes;
            ++c;
        }
        // A plain scan to the name's end: a path a million steps long must
        // not be measured again at each step.
        char const *nameEnd = c;
        while (*nameEnd != '\0' && *nameEnd != '/')
            ++nameEnd;
        uint32_t length = uint32_t(nameEnd - c);
        String name;
        name.AddData(length, c);
        c += length;
        node = node->GetChild(name.GetBuffer());
        for (uint32_t i = 1; i < slashes && node != nullptr; ++i)
            node = node->NextSiblingElement(name.GetBuffer());
    }
    return node;
}

// ---------------------------------------------------------------- building

XMLNode *XMLNode::CreateNode(char const *name, char const *value)
{
    XMLNode *node = nullptr;
    if (Memory::New(node, name) != nullptr)
        node->SetValue(value);
    return node;
}

bool XMLNode::IsAncestorOrSelf(XMLNode const *node) const
{
    for (XMLNode const *n = this; n != nullptr; n = n->pParent) {
        if (n == node)
            return true;
    }
    return false;
}

// A node can be taken when this node has no value, and taking it would
// neither make a cycle nor give the node a second owner.
bool XMLNode::CanTake(XMLNode const *node) const
{
    if (node == nullptr || HasValue() || IsAncestorOrSelf(node))
        return false;
    return node->pParent == nullptr || node->pParent->Find(node) < 0;
}

bool XMLNode::AddChild(XMLNode *node)
{
    uint32_t const slot = aChildren.AddDoubling(node);
    if (slot == Array<XMLNode *>::kInvalidIndex)
        return false;
    node->pParent = this;
    node->iPlace = iPlaceBase + slot;
    IndexNewChild(node);
    return true;
}

// The children before the new one take new places when they are fewer than
// those after it, the others otherwise.
bool XMLNode::InsertChildAt(uint32_t index, XMLNode *node)
{
    uint32_t const count = GetChildCount();
    // A child put first takes a slot freed at the front, if there is one.
    if (index == 0 && iChildGap != 0) {
        aChildren[--iChildGap] = node;
    } else {
        aChildren.ReserveAhead(1);
        if (!aChildren.InsertAt(iChildGap + index, node))
            return false;
        if (index < count / 2) {
            --iPlaceBase;
            PlaceChildren(iChildGap, iChildGap + index);
        } else {
            PlaceChildren(iChildGap + index + 1, aChildren.GetCount());
        }
    }
    node->pParent = this;
    node->iPlace = iPlaceBase + iChildGap + index;
    IndexNewChild(node);
    return true;
}

XMLNode *XMLNode::MakeCopy(XMLNode const &node)
{
    XMLNode *copy = nullptr;
    if (Memory::New(copy) != nullptr)
        copy->CopyBranch(&node);
    return copy;
}

XMLNode *XMLNode::AppendChild(char const *name, char const *value)
{
    if (HasValue())
        return nullptr;
    XMLNode *node = CreateNode(name, value);
    if (node == nullptr)
        return nullptr;
    if (!AddChild(node)) {
        Destroy(node);
        return nullptr;
    }
    return node;
}

XMLNode *XMLNode::AppendChild(XMLNode *node)
{
    if (!CanTake(node))
        return nullptr;
    return AddChild(node) ? node : nullptr;
}

XMLNode *XMLNode::AppendChild(XMLNode const &node) { return InsertCopy(nullptr, node, 0); }

// A fresh node (a copy just made, which nothing lists) can neither close a
// cycle nor have another owner: the look up this node's ancestors, whose
// cost grows with its depth, is spared for it.
XMLNode *XMLNode::InsertChild(XMLNode *ref, XMLNode *node, uint32_t offset, bool fresh)
{
    if (fresh ? HasValue() : !CanTake(node))
        return nullptr;
    int index = ref != nullptr ? Find(ref) : -1;
    if (index < 0)
        return AddChild(node) ? node : nullptr;
    return InsertChildAt(uint32_t(index) + offset, node) ? node : nullptr;
}

// The copy is made before anything changes, so a node may be copied into
// its own subtree.
XMLNode *XMLNode::InsertCopy(XMLNode *ref, XMLNode const &node, uint32_t offset)
{
    if (HasValue())
        return nullptr;
    XMLNode *copy = MakeCopy(node);
    if (copy == nullptr)
        return nullptr;
    copy->pParent = nullptr;
    if (InsertChild(ref, copy, offset, true) == nullptr) {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

XMLNode *XMLNode::InsertBeforeChild(XMLNode *ref, XMLNode *node) { return InsertChild(ref, node, 0, false); }

XMLNode *XMLNode::InsertBeforeChild(XMLNode *ref, XMLNode const &node) { return InsertCopy(ref, node, 0); }

XMLNode *XMLNode::InsertAfterChild(XMLNode *ref, XMLNode *node) { return InsertChild(ref, node, 1, false); }

XMLNode *XMLNode::InsertAfterChild(XMLNode *ref, XMLNode const &node) { return InsertCopy(ref, node, 1); }

// Replacing a child is allowed even when this node has a value; only the
// fallback to appending is refused then.
XMLNode *XMLNode::ReplaceChild(XMLNode *old, XMLNode *node)
{
    int index = old != nullptr ? Find(old) : -1;
    if (index < 0)
        return AppendChild(node);
    if (node == old)
        return node;
    if (node != nullptr &&
        (IsAncestorOrSelf(node) || (node->pParent != nullptr && node->pParent->Find(node) >= 0)))
        return nullptr;
    if (node == nullptr) {
        RemoveChildSlot(uint32_t(index));
    } else {
        if (pChildNames != nullptr)
            UnlinkIndexedChild(old);
        aChildren.SetAt(iChildGap + uint32_t(index), node);
        node->pParent = this;
        node->iPlace = iPlaceBase + iChildGap + uint32_t(index);
        IndexNewChild(node);
    }
    Destroy(old);
    return node;
}

XMLNode *XMLNode::ReplaceChild(XMLNode *old, XMLNode const &node)
{
    int index = old != nullptr ? Find(old) : -1;
    if (index < 0)
        return AppendChild(node);
    XMLNode *copy = MakeCopy(node);
    if (copy == nullptr)
        return nullptr;
    copy->pParent = nullptr;
    return ReplaceChild(old, copy);
}

bool XMLNode::RemoveChild(XMLNode *child)
{
    XMLNode *detached = DetachChild(child);
    Destroy(detached);
    return detached != nullptr;
}

bool XMLNode::RemoveChildAt(uint32_t index)
{
    if (index >= GetChildCount())
        return false;
    XMLNode *child = ChildAt(index);
    RemoveChildSlot(index);
    Destroy(child);
    return true;
}

XMLNode *XMLNode::DetachChild(XMLNode *child)
{
    int index = child != nullptr ? Find(child) : -1;
    if (index < 0)
        return nullptr;
    RemoveChildSlot(uint32_t(index));
    return child;
}

// ---------------------------------------------------------------- copies

void XMLNode::CopyNode(XMLNode const *other)
{
    Close();
    SetName(other->sName);
    eType = other->eType;
    pParent = other->pParent;
    for (uint32_t i = 0; i < other->GetAttrCount(); ++i) {
        XMLAttr const *attr = other->AttrAt(i);
        AppendAttr(attr->GetName().GetBuffer(), attr->GetValue().GetBuffer());
    }
    // The value is copied as it is, blanks included, so that the copy
    // writes the same text as its original.
    sValue = other->sValue;
}

// A node may hold both a value and children (the reader makes such nodes
// from mixed content): the copy takes both, so nothing of the original is
// lost. A source inside this node's own subtree is copied aside first,
// since Close destroys it.
void XMLNode::CopyBranch(XMLNode const *other)
{
    if (other == nullptr || other == this)
        return;
    // A source around this node would see the copy grow inside it while it
    // is walked: it is copied aside first too.
    if (other->IsAncestorOrSelf(this) || IsAncestorOrSelf(other)) {
        XMLNode *parent = other->pParent;
        XMLNode aside;
        aside.CopyBranch(other);
        aside.pParent = nullptr;
        CopyBranch(&aside);
        pParent = parent;
        return;
    }
    CopyNode(other);
    CopyChildren(other);
}

// The branch below `other` is copied under this node level by level with a
// list of its own, so that a branch of any depth is copied. A node that
// cannot be made is left out with its branch, as is a branch the list has no
// room to reach.
void XMLNode::CopyChildren(XMLNode const *other)
{
    struct Frame
    {
        XMLNode const *pSource;
        XMLNode *pCopy;
        uint32_t iNext;
    };
    Array<Frame> frames;
    bool shortened = !WorkListPush(frames, Frame{other, this, 0});
    while (!frames.IsEmpty()) {
        Frame &frame = frames.GetLast();
        if (frame.iNext >= frame.pSource->GetChildCount()) {
            frames.RemoveLast();
            continue;
        }
        XMLNode const *source = frame.pSource->ChildAt(frame.iNext++);
        XMLNode *parent = frame.pCopy;
        XMLNode *copy = nullptr;
        if (Memory::New(copy) == nullptr) {
            shortened = true;
            continue;
        }
        copy->CopyNode(source);
        if (!parent->AddChild(copy)) {
            Destroy(copy);
            shortened = true;
            continue;
        }
        if (source->HasChildren() && !WorkListPush(frames, Frame{source, copy, 0}))
            shortened = true;
    }
    if (shortened)
        Log::Warning(LogCategory::kLoadSave, "Not enough memory to copy an XML document whole: "
                                             "a part of it is left out");
}

} // namespace Tovarin::EngineCore
