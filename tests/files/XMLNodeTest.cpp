/*
 * Checks how nodes and attributes are built, placed, looked up, copied and freed, and what each
 * operation gives back when it refuses. The fixture hands every test a new document with one
 * childless root, and the tests build their trees below it. Ownership runs through the checks: a
 * node passed by pointer belongs to the tree once it is accepted, one passed by reference is
 * copied, and a refused or detached one stays with the caller. Two tests count list growth through
 * capacities and allocator bytes. The last test makes random edits with a fixed seed and checks
 * the parent links after each step.
 */
#include "files/XMLNode.h"
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Makes the comparisons work on contents instead of buffer addresses. It is also used on empty
// strings, so GetBuffer has to give a non-null pointer there, as std::string cannot be built from
// null.
std::string Str(String const &s) { return s.GetBuffer(); }

// A root element "r" inside a document, children added by the tests.
class XMLNodeTest : public ::testing::Test
{
protected:
    // The null value matters: a node holding a value refuses new children, so a root made with
    // text would fail nearly every test here.
    void SetUp() override { root = doc.AppendChild("r", nullptr); }

    // Goes with the fixture after each test and takes the tree below it along. Tests therefore
    // free by hand only the nodes that are not attached to it.
    XMLDoc doc;
    // Owned by doc, so it dangles once a test empties the document.
    XMLNode *root = nullptr;
};

TEST_F(XMLNodeTest, NewNodeIsAnEmptyElement)
{
    XMLNode node("n");
    EXPECT_EQ(node.GetType(), XMLNode::kElement);
    EXPECT_EQ(Str(node.GetName()), "n");
    EXPECT_FALSE(node.HasValue());
    EXPECT_EQ(node.Parent(), nullptr);
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_EQ(node.GetAttrCount(), 0u);
    EXPECT_EQ(doc.GetType(), XMLNode::kDocument);
    EXPECT_STREQ(doc.ErrorDesc(), "no error occurs");
    EXPECT_EQ(doc.RootElement(), root);
    EXPECT_EQ(root->Parent(), &doc);
}

// Tries each road twice on the same target: with the value it must give null, and after
// RemoveValue it must succeed. The second half shows that the value caused the refusal, not the
// arguments.
TEST_F(XMLNodeTest, ANodeWithAValueTakesNoNewChildren)
{
    struct Case
    {
        char const *name;
        // Gives back the node now in the tree, which is either `fresh` or a newly made one, or
        // null on refusal. The lambdas below capture nothing, so they convert to this plain
        // pointer.
        XMLNode *(*add)(XMLNode &target, XMLNode *fresh);
    };
    // The target has no children, so the last rows pass a null reference node; inserting before,
    // inserting after and replacing null all then add the node as the only child.
    Case const cases[] = {
        {"append by name", [](XMLNode &t, XMLNode *) { return t.AppendChild("c", nullptr); }},
        {"append node", [](XMLNode &t, XMLNode *f) { return t.AppendChild(f); }},
        {"insert end", [](XMLNode &t, XMLNode *f) { return t.InsertEndChild(f); }},
        {"append copy", [](XMLNode &t, XMLNode *f) { return t.AppendChild(*f); }},
        {"insert before", [](XMLNode &t, XMLNode *f) { return t.InsertBeforeChild(nullptr, f); }},
        {"insert after", [](XMLNode &t, XMLNode *f) { return t.InsertAfterChild(nullptr, f); }},
        {"insert copy after", [](XMLNode &t, XMLNode *f) { return t.InsertAfterChild(nullptr, *f); }},
        {"replace missing", [](XMLNode &t, XMLNode *f) { return t.ReplaceChild(nullptr, f); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        XMLNode *target = XMLNode::CreateNode("t", "text");
        XMLNode *fresh = XMLNode::CreateNode("c", nullptr);
        // A refusal must leave `fresh` untouched and with the caller, because the same node is
        // offered again below.
        EXPECT_EQ(c.add(*target, fresh), nullptr);
        EXPECT_EQ(target->GetChildCount(), 0u);
        target->RemoveValue();
        XMLNode *added = c.add(*target, fresh);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->Parent(), target);
        EXPECT_EQ(target->GetChildCount(), 1u);
        // The roads that copy, or create by name, leave `fresh` with the test. Where it was taken
        // itself, the target owns it, and deleting it here would free it twice.
        if (added != fresh)
            Memory::Delete(fresh);
        // This node never hung under the document, so nothing else frees it. Its child goes with
        // it.
        Memory::Delete(target);
    }
}

TEST_F(XMLNodeTest, InsertBeforeAndAfterPlaceTheNodeNextToTheReference)
{
    XMLNode *a = root->AppendChild("a", nullptr);
    XMLNode *c = root->AppendChild("c", nullptr);
    // Placed between a and c although c was appended earlier. With the two insertions below, the
    // order becomes first, a, b, c, last.
    XMLNode *b = root->InsertAfterChild(a, XMLNode::CreateNode("b", nullptr));
    XMLNode *first = root->InsertBeforeChild(a, XMLNode::CreateNode("first", nullptr));
    // Lives on the stack, so it must go in by reference, which places a copy. Passed by pointer,
    // it would become the root's to free.
    XMLNode copy("last");
    XMLNode *last = root->InsertAfterChild(c, copy);
    ASSERT_EQ(root->GetChildCount(), 5u);
    EXPECT_EQ(root->GetChild(0), first);
    EXPECT_EQ(root->GetChild(1), a);
    EXPECT_EQ(root->GetChild(2), b);
    EXPECT_EQ(root->GetChild(3), c);
    EXPECT_EQ(root->GetChild(4), last);
    EXPECT_NE(last, &copy);
    EXPECT_EQ(last->Parent(), root);
    // The cast names the overload that takes a pointer. A null node is not inserted, and the
    // result is null.
    EXPECT_EQ(root->InsertBeforeChild(a, static_cast<XMLNode *>(nullptr)), nullptr);
}

// Children inserted one at a time reserve ahead as appended ones do: 10,000
// of them leave the list in 13 blocks in turn rather than the 18 of the
// list's 1,024 step. Up to 64 children the ones after the second make way,
// in blocks of 4, 8, ..., 64; from then on the first child moves down into
// room ahead of it, which each time it runs out is made as large as the
// children: blocks of 128, 256, 512 and 1,024. At 1,024 the end's room
// doubles (2,048) and, within the same insertion, the room ahead is made
// (3,072); then 2,048 + 1,024 + 2,048 = 5,120, 4,096 + 1,024 + 4,096 =
// 9,216 and 8,192 + 1,024 + 8,192 = 17,408.
TEST_F(XMLNodeTest, InsertingChildrenOneAtATimeDoublesTheRoom)
{
    constexpr uint32_t kChildren = 10000;
    XMLNode *first = root->AppendChild("first", nullptr);
    // Starts at one because appending the first child has already made a block.
    uint32_t blocks = 1, room = root->GetChilds().GetCapacity();
    for (uint32_t i = 1; i < kChildren; ++i) {
        // The value records when the child was inserted, so the order can be read back at the end.
        ASSERT_NE(root->InsertAfterChild(first, XMLNode::CreateNode("n", String(int(i)).GetBuffer())),
                  nullptr);
        uint32_t const now = root->GetChilds().GetCapacity();
        // Capacity is read once per insertion, so the two growths at 1,024 children count as one
        // change: 5 blocks up to 64, 4 more up to 1,024, that double step, then 5,120, 9,216 and
        // 17,408 make 13.
        blocks += now != room;
        room = now;
    }
    EXPECT_EQ(blocks, 13u);
    EXPECT_EQ(room, 17408u);
    ASSERT_EQ(root->GetChildCount(), kChildren);
    // Each went right after the first, so the latest comes second.
    EXPECT_EQ(Str(root->GetChild(1)->GetValue()), std::to_string(kChildren - 1));
    // The child inserted first after the head was pushed along by each later one, so it ends up
    // last.
    EXPECT_EQ(Str(root->GetChild(kChildren - 1)->GetValue()), "1");
}

// Attributes appended one at a time double their list's room as children
// do: 10,000 of them go through 13 blocks (4, 8, ..., 1,024, then 2,048,
// 4,096, 8,192 and 16,384) rather than the 18 of the list's 1,024 step. The
// list is seen through the bytes the engine's allocator holds: an append
// holds one attribute more, and more only when the list moves to a bigger
// block. Names and values past the string pools' largest block take heap
// blocks of their own, so every attribute holds the same bytes.
TEST_F(XMLNodeTest, AppendingAttributesOneAtATimeDoublesTheRoom)
{
    constexpr uint32_t kAttributes = 10000;
    std::string const value(300, 'v');
    // Adding 100000 keeps the number at six digits for every index, from 100000 to 109999. All
    // names are thus 306 characters long and need equal storage.
    auto nameOf = [](uint32_t i) { return std::string(300, 'n') + std::to_string(100000 + i); };
    struct Case
    {
        char const *name;
        XMLAttr *(*append)(XMLNode &node, char const *name, char const *value);
    };
    Case const cases[] = {
        {"by name and value",
         [](XMLNode &n, char const *name, char const *value) { return n.AppendAttr(name, value); }},
        {"made apart", [](XMLNode &n, char const *name,
                          char const *value) { return n.AppendAttr(XMLNode::CreateAttr(name, value)); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t const unheld = Memory::GetAllocSize();
        // Measures what one attribute costs with its name and value. It is deleted before `start`
        // is read, so it does not enter the totals below.
        XMLAttr *probe = XMLNode::CreateAttr(nameOf(0).c_str(), value.c_str());
        uint32_t const attribute = Memory::GetAllocSize() - unheld;
        Memory::Delete(probe);

        XMLNode node("n");
        uint32_t const start = Memory::GetAllocSize();
        uint32_t blocks = 0;
        for (uint32_t i = 0; i < kAttributes; ++i) {
            uint32_t const held = Memory::GetAllocSize();
            ASSERT_NE(c.append(node, nameOf(i).c_str(), value.c_str()), nullptr);
            // Counts an append whose growth differs from one attribute's bytes. The first append
            // counts too, since it makes the list's first block of 4 slots.
            blocks += Memory::GetAllocSize() - held != attribute;
        }
        EXPECT_EQ(blocks, 13u);
        // What the list holds at the end: its header and 16,384 slots.
        EXPECT_EQ(Memory::GetAllocSize() - start - kAttributes * attribute,
                  Memory::kArrayHeaderSize + 16384 * sizeof(XMLAttr *));
        ASSERT_EQ(node.GetAttrCount(), kAttributes);
        EXPECT_EQ(node.GetAttr(kAttributes - 1)->GetName().GetBuffer(), nameOf(kAttributes - 1));
    }
}

TEST_F(XMLNodeTest, RemovingByIndexChecksTheRange)
{
    root->AppendChild("only", nullptr);
    // Index 1 equals the child count, the first index out of range. The refusal must leave the
    // child in place.
    EXPECT_FALSE(root->RemoveChildAt(1));
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_TRUE(root->RemoveChildAt(0));
    EXPECT_FALSE(root->HasChildren());
    // The document is the root's parent, not its child. The call has to answer false without
    // freeing it, as the fixture still owns it.
    EXPECT_FALSE(root->RemoveChild(&doc));
}

TEST_F(XMLNodeTest, ReplaceChildPutsTheNewNodeAtTheOldIndexAndDestroysTheOld)
{
    root->AppendChild("a", nullptr);
    XMLNode *old = root->AppendChild("old", nullptr);
    // Gives the old node a subtree, so the searches below can show that the whole branch left with
    // it.
    old->AppendChild("deep", nullptr)->AppendAttr("k", "v");
    root->AppendChild("c", nullptr);
    XMLNode *fresh = XMLNode::CreateNode("new", nullptr);
    // From here `old` and the node below it are gone, and the pointer must not be used again.
    EXPECT_EQ(root->ReplaceChild(old, fresh), fresh);
    EXPECT_EQ(root->GetChild(1), fresh);
    EXPECT_EQ(fresh->Parent(), root);
    EXPECT_EQ(root->Find("old"), nullptr);
    EXPECT_EQ(root->Find("deep"), nullptr);

    XMLNode *appended = XMLNode::CreateNode("appended", nullptr);
    // With null as the node to replace, the new one is appended.
    EXPECT_EQ(root->ReplaceChild(nullptr, appended), appended);
    EXPECT_EQ(root->LastChild(), appended);

    // Replacing by null removes; a node with a value still replaces.
    EXPECT_EQ(root->ReplaceChild(appended, static_cast<XMLNode *>(nullptr)), nullptr);
    // Left are a, new and c.
    EXPECT_EQ(root->GetChildCount(), 3u);
    XMLNode *holder = root->AppendChild("holder", nullptr);
    XMLNode *inner = holder->AppendChild("inner", nullptr);
    // A value can be set on a node that already has children; it only stops further ones from
    // being added. Replacing keeps the count the same, so it still works below.
    holder->SetValue("text");
    XMLNode model("model");
    XMLNode *copy = holder->ReplaceChild(inner, model);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(holder->GetChild(0), copy);
    EXPECT_EQ(Str(copy->GetName()), "model");
}

TEST_F(XMLNodeTest, DetachedChildrenBelongToTheCaller)
{
    XMLNode *child = root->AppendChild("child", nullptr);
    XMLAttr *attr = root->AppendAttr("k", "v");
    EXPECT_EQ(root->DetachChild(child), child);
    // The node is no longer in the list, so a second detach finds nothing and gives null.
    EXPECT_EQ(root->DetachChild(child), nullptr);
    // Detaching leaves the parent pointer as it was. Parent() therefore does not tell whether a
    // node is still attached.
    EXPECT_EQ(child->Parent(), root);
    EXPECT_EQ(root->DetachAttr(attr), attr);
    EXPECT_EQ(root->GetAttrCount(), 0u);
    // The attribute is no longer the root's, so the call neither removes nor frees it, and it can
    // be given to another node below.
    EXPECT_FALSE(root->RemoveAttr(attr));

    // A detached child can be given to another node, then removed there.
    XMLNode *other = doc.AppendChild("other", nullptr);
    EXPECT_EQ(other->AppendChild(child), child);
    EXPECT_EQ(child->Parent(), other);
    EXPECT_EQ(other->AppendAttr(attr), attr);
    // Unlike detaching, removing frees the node, so `child` is dead after this line.
    EXPECT_TRUE(other->RemoveChild(child));
    EXPECT_TRUE(other->RemoveAttr(attr));
}

TEST_F(XMLNodeTest, RefusesNodesThatWouldMakeACycleOrHaveTwoOwners)
{
    XMLNode *a = root->AppendChild("a", nullptr);
    XMLNode *b = a->AppendChild("b", nullptr);
    // The root is above b, so accepting it would close a loop. The next line tries the shortest
    // loop, a node under itself.
    EXPECT_EQ(b->AppendChild(root), nullptr);
    EXPECT_EQ(b->AppendChild(b), nullptr);
    // b already hangs under a, and two parents would both free it. Its own parent refuses it a
    // second time as well.
    EXPECT_EQ(root->AppendChild(b), nullptr);
    EXPECT_EQ(a->AppendChild(b), nullptr);
    EXPECT_EQ(root->InsertBeforeChild(a, b), nullptr);
    // b lies inside the node to be replaced, so accepting it would destroy it together with a. The
    // refusal has to leave a in place too.
    EXPECT_EQ(root->ReplaceChild(a, b), nullptr);
    EXPECT_EQ(root->GetChildCount(), 1u);
    EXPECT_EQ(a->GetChildCount(), 1u);
    XMLAttr *attr = root->AppendAttr("k", "v");
    EXPECT_EQ(root->AppendAttr(attr), nullptr);
    EXPECT_EQ(root->GetAttrCount(), 1u);
}

TEST_F(XMLNodeTest, AssigningANodeFromItsOwnSubtreeIsSafe)
{
    XMLNode *a = root->AppendChild("a", nullptr);
    a->AppendAttr("k", "1");
    a->AppendChild("b", nullptr)->AppendChild("c", nullptr);
    *root = *a;
    EXPECT_EQ(Str(root->GetName()), "a");
    // Assignment takes over name, attributes and children but not the place in the tree, so the
    // root stays under its document.
    EXPECT_EQ(root->Parent(), &doc);
    EXPECT_STREQ(root->Attribute("k"), "1");
    ASSERT_NE(root->Find("c"), nullptr);
    // The nodes b and c. The former a has become the root itself and is not counted.
    EXPECT_EQ(root->GetSubChildCount(), 2u);

    // Looked up anew because the assignment replaced the root's old children, so the earlier
    // pointer `a` no longer leads to a live node.
    XMLNode *b = root->GetChild("b");
    // The target lies inside the branch being copied. The copy must show the tree as it was
    // before, a with b and c, rather than run into itself.
    XMLNode *copy = b->AppendChild(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSubChildCount(), 2u);
    // The 2 nodes from before plus the 3 of the copy.
    EXPECT_EQ(root->GetSubChildCount(), 5u);
}

TEST_F(XMLNodeTest, NameLookupsAreExactAndEmptyMatchesOnlyEmpty)
{
    XMLNode *comment = root->AppendChild("#COMMENT", nullptr);
    comment->SetType(XMLNode::kComment);
    XMLNode *unnamed = root->AppendChild("", nullptr);
    XMLNode *item = root->AppendChild("Item", nullptr);
    EXPECT_EQ(root->GetChild(""), unnamed);
    // Null counts as the empty name here, so it finds the unnamed child and not simply the first
    // one.
    EXPECT_EQ(root->GetChild(static_cast<char const *>(nullptr)), unnamed);
    EXPECT_EQ(root->GetChild("item"), nullptr);
    EXPECT_EQ(root->GetChild("Item"), item);
    // Here null means any name, unlike in GetChild. The result is a comment node, so the type is
    // not filtered either.
    EXPECT_EQ(root->FirstChildElement(nullptr), comment);
    EXPECT_EQ(root->FirstChildElement("Item"), item);
    EXPECT_EQ(root->GetChild(2), item);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ((*root)[0], comment);
}

TEST_F(XMLNodeTest, NavigatesSiblingsCountsAndFindsInDocumentOrder)
{
    XMLNode *a1 = root->AppendChild("a", nullptr);
    XMLNode *b = root->AppendChild("b", "vb");
    XMLNode *a2 = root->AppendChild("a", nullptr);
    XMLNode *deep = a1->AppendChild("x", "first");
    a2->AppendChild("x", "second");
    b->SetAttribute("k", "kv");

    EXPECT_EQ(a1->NextSiblingElement(nullptr), b);
    EXPECT_EQ(a1->NextSiblingElement("a"), a2);
    EXPECT_EQ(a2->NextSiblingElement("a"), nullptr);
    // The root is its document's only child. The document on the next line has no parent to look
    // in, and gives null as well.
    EXPECT_EQ(root->NextSiblingElement(nullptr), nullptr);
    EXPECT_EQ(doc.NextSiblingElement(nullptr), nullptr);
    // Goes down into the first a before moving on to its siblings, so the x there wins over the
    // one under the second a.
    EXPECT_EQ(root->Find("x"), deep);
    EXPECT_EQ(root->Find(a2), 2);
    // Looking up by pointer gives an index among direct children only. A grandchild gives -1,
    // though the search by name does reach it.
    EXPECT_EQ(root->Find(deep), -1);
    EXPECT_EQ(root->GetChildCount("a"), 2u);
    EXPECT_EQ(root->GetChilds("a").GetCount(), 2u);
    // Three children and the two x nodes below them.
    EXPECT_EQ(root->GetSubChildCount(), 5u);
    EXPECT_EQ(a2->GetPosition(), 2u);
    // Only siblings of the given name are counted, so the second a is at 1. An empty name counts
    // them all and gives 2 again.
    EXPECT_EQ(a2->GetPosition(String("a")), 1u);
    EXPECT_EQ(a2->GetPosition(String()), 2u);
    EXPECT_EQ(root->GetPosition(), 0u);
    EXPECT_STREQ(root->GetChildValue("b"), "vb");
    // A child without a value gives an empty text, a missing child gives null, and callers can
    // tell them apart.
    EXPECT_STREQ(root->GetChildValue("a"), "");
    EXPECT_EQ(root->GetChildValue("zz"), nullptr);
    EXPECT_STREQ(root->GetChildAttrValue("b", "k"), "kv");
    EXPECT_EQ(root->GetChildAttrValue("b", "zz"), nullptr);
    EXPECT_EQ(root->GetChildAttr("zz", "k"), nullptr);
    // The first a has no value of its own; the text comes from the x below it.
    EXPECT_EQ(Str(root->GetChildText("a", XMLDisplayOptions::GetDefault())), "first");
    EXPECT_EQ(Str(root->GetChildText("zz", nullptr)), "");
}

TEST_F(XMLNodeTest, PathsFollowSameNamedSiblings)
{
    root->AppendChild("a", nullptr);
    root->AppendChild("b", nullptr);
    XMLNode *secondA = root->AppendChild("a", nullptr);
    root->AppendChild("c", nullptr);
    // The number of slashes before a name tells which sibling of that name is meant: one for the
    // first, two for the second. The b between them does not count, and the root's own name is not
    // part of the path.
    EXPECT_EQ(Str(secondA->GetPath()), "//a");
    EXPECT_EQ(root->GetFromPath("//a"), secondA);
    // Reads as the first a, then the second a below it. That node has no children, so the result
    // is null.
    EXPECT_EQ(root->GetFromPath("a//a"), nullptr);
    EXPECT_EQ(root->GetFromPath("/d"), nullptr);
    EXPECT_EQ(root->GetFromPath("///a"), nullptr);
    // An empty path leads to the node itself, which matches the empty path the root reports.
    EXPECT_EQ(root->GetFromPath(""), root);
    EXPECT_EQ(Str(root->GetPath()), "");

    XMLNode *list = root->AppendChild("list", nullptr);
    list->AppendChild("item", nullptr);
    XMLNode *item2 = list->AppendChild("item", nullptr);
    EXPECT_EQ(Str(item2->GetPath()), "/list//item");
    // The leading slash may be left out, so this finds the same node as the path written above.
    EXPECT_EQ(root->GetFromPath("list//item"), item2);
}

TEST_F(XMLNodeTest, AttributesKeepOrderAndDuplicates)
{
    root->AppendAttr("k", "1");
    // Appending does not look for an attribute of the same name, so both are kept, and lookups by
    // name give the first.
    root->AppendAttr("k", "2");
    root->AppendAttr("empty", nullptr);
    EXPECT_EQ(root->GetAttrCount(), 3u);
    EXPECT_STREQ(root->Attribute("k"), "1");
    EXPECT_STREQ(root->Attribute("empty"), "");
    EXPECT_EQ(root->Attribute("none"), nullptr);
    EXPECT_EQ(root->GetAttrs("k").GetCount(), 2u);
    EXPECT_EQ(root->GetAttr(3), nullptr);
    EXPECT_EQ(Str(root->GetAttr(1)->GetValue()), "2");

    // Changes the first k in place. The second keeps its value and the count stays at 3.
    root->SetAttribute("k", "changed");
    EXPECT_STREQ(root->Attribute("k"), "changed");
    EXPECT_EQ(root->GetAttrCount(), 3u);
    root->SetAttribute("f", 2.5f);
    root->SetAttribute("i", -3);
    EXPECT_STREQ(root->Attribute("f"), "2.500000");
    EXPECT_STREQ(root->Attribute("i"), "-3");

    EXPECT_TRUE(root->RemoveAttrAt(0));
    EXPECT_FALSE(root->RemoveAttrAt(10));
    // With the first k removed, the duplicate behind it becomes visible.
    EXPECT_STREQ(root->Attribute("k"), "2");

    root->SetValue("own");
    // A null name asks for the node's own value instead of an attribute.
    EXPECT_STREQ(root->Attribute(nullptr), "own");
    int number = -1;
    EXPECT_EQ(root->Attribute("none", &number), nullptr);
    // A missing attribute sets the number to 0, so the old -1 does not survive. Callers that need
    // to tell it from a real 0 must look at the returned pointer.
    EXPECT_EQ(number, 0);
    root->SetAttribute("n", "42abc");
    root->Attribute("n", &number);
    // Conversion stops at the first character that is not a digit.
    EXPECT_EQ(number, 42);

    XMLAttr attr("a", "b");
    EXPECT_FALSE(attr.IsEmpty());
    attr.Empty();
    EXPECT_TRUE(attr.IsEmpty());
}

TEST_F(XMLNodeTest, FloatAttributesReadTheFirstSixteenCharacters)
{
    struct Case
    {
        char const *text;
        float expected;
    };
    // Only the first sixteen characters count: a 7 behind more blanks than that reads as 0, and
    // the nineteen digits are cut to 1234567890123456. A comma ends the number, so 12,5 gives 12.
    // A sign inside it does not simply end it: 3-1 gives 0 and 1+2 gives 12. An exponent too large
    // for a float gives HUGE_VALF.
    Case const cases[] = {
        {"1.5e2", 150.0f},
        {" -2", -2.0f},
        {"3-1", 0.0f},
        {"12,5", 12.0f},
        {"1e3", 1000.0f},
        {"  .5", 0.5f},
        {"-0.25", -0.25f},
        {"+7", 7.0f},
        {"abc", 0.0f},
        {"\t\n42", 42.0f},
        {"2.5e-1", 0.25f},
        {"                 7", 0.0f},
        {"", 0.0f},
        {"1+2", 12.0f},
        {"1e99999999999999", HUGE_VALF},
        {"1234567890123456789", 1234567890123456.0f},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        root->SetAttribute("f", c.text);
        // No row expects this number, so a call that left it unwritten would fail.
        float value = -99.0f;
        // The returned text is whole even where the conversion reads just its beginning.
        EXPECT_STREQ(root->Attribute("f", &value), c.text);
        EXPECT_FLOAT_EQ(value, c.expected);
    }
    float missing = -1.0f;
    EXPECT_EQ(root->Attribute("missing", &missing), nullptr);
    EXPECT_EQ(missing, 0.0f);
}

TEST_F(XMLNodeTest, TheStringFormOfSetValueClearsBlankValues)
{
    // The String overload treats blanks and line breaks alone as no value, while the character
    // pointer overload below stores them as they are. Text that holds anything else is not trimmed
    // by it.
    root->SetValue(String("  \r\n\t"));
    EXPECT_FALSE(root->HasValue());
    root->SetValue("  ");
    EXPECT_TRUE(root->HasValue());
    EXPECT_EQ(Str(root->GetValue()), "  ");
    root->SetValue(String(" x "));
    EXPECT_EQ(Str(root->GetValue()), " x ");
}

TEST_F(XMLNodeTest, CopiesAreDeepAndKeepEverythingOfTheOriginal)
{
    XMLNode *source = root->AppendChild("s", nullptr);
    source->AppendAttr("k", "v");
    source->AppendChild("child", "text")->AppendAttr("ck", "cv");

    XMLNode copy;
    copy = *source;
    EXPECT_EQ(Str(copy.GetName()), "s");
    ASSERT_EQ(copy.GetChildCount(), 1u);
    // Different addresses show that the child was copied and not shared. The change made to the
    // original below must then not show in the copy.
    EXPECT_NE(copy.GetChild(0), source->GetChild(0));
    EXPECT_EQ(copy.GetChild(0)->Parent(), &copy);
    EXPECT_STREQ(copy.GetChildAttrValue("child", "ck"), "cv");
    source->GetChild(0)->SetAttribute("ck", "changed");
    EXPECT_STREQ(copy.GetChildAttrValue("child", "ck"), "cv");

    // Nodes made by the parser may hold a value and children at once, and
    // values set by the text form may be blank: a copy keeps all of it and
    // writes the same text.
    struct Case
    {
        char const *text;
        uint32_t children;
    };
    // Text becomes the element's value and is not counted as a child. In the last document e comes
    // after t, when the element already has a value, so only c and d are children.
    Case const cases[] = {{"<m><c/>text</m>", 1}, {"<a><b>x</b>y</a>", 1}, {"<m><c/><d/>t<e/></m>", 2}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        XMLDoc parsed;
        ASSERT_NE(parsed.Parse(c.text, nullptr), nullptr);
        XMLNode *mixed = parsed.RootElement();
        ASSERT_EQ(mixed->GetChildCount(), c.children);
        XMLNode mixedCopy;
        mixedCopy = *mixed;
        EXPECT_EQ(mixedCopy.GetChildCount(), c.children);
        EXPECT_EQ(Str(mixedCopy.GetXML(XMLDisplayOptions::GetDefault())),
                  Str(mixed->GetXML(XMLDisplayOptions::GetDefault())));
    }
    XMLNode blank("b");
    // Set through the pointer overload, which keeps blanks. A copy made through the String
    // overload would lose this value.
    blank.SetValue("  ");
    XMLNode blankCopy;
    blankCopy = blank;
    EXPECT_EQ(Str(blankCopy.GetValue()), "  ");
}

TEST_F(XMLNodeTest, DocumentsCopyTreesAndErrorRecords)
{
    root->AppendChild("a", "1");
    XMLDoc failed;
    // The element is never closed, so parsing gives null and leaves an error record for the copies
    // below to carry.
    EXPECT_EQ(failed.Parse("<x>", nullptr), nullptr);
    ASSERT_TRUE(failed.Error());

    XMLDoc copy;
    copy.Copy(&doc);
    ASSERT_NE(copy.RootElement(), nullptr);
    EXPECT_NE(copy.RootElement(), root);
    EXPECT_EQ(copy.RootElement()->Parent(), &copy);
    EXPECT_STREQ(copy.RootElement()->GetChildValue("a"), "1");
    EXPECT_EQ(copy.Parent(), nullptr);

    // Replaces the tree copied before as well as the error state. The failed parse left no root,
    // so the copy has none either.
    copy = failed;
    EXPECT_TRUE(copy.Error());
    EXPECT_EQ(copy.ErrorId(), failed.ErrorId());
    EXPECT_EQ(copy.RootElement(), nullptr);

    doc.Empty();
    EXPECT_EQ(doc.RootElement(), nullptr);
    failed.Empty();
    // Emptying removes the tree but keeps the error; it takes ClearError to reset the id and the
    // description.
    EXPECT_TRUE(failed.Error());
    failed.ClearError();
    EXPECT_FALSE(failed.Error());
    EXPECT_EQ(failed.ErrorId(), 0);
    EXPECT_STREQ(failed.ErrorDesc(), "no error occurs");
}

} // namespace

namespace {

// Lists a node before its children, in document order. The pointers hold only until the next edit,
// which may free any of them.
void CollectNodes(XMLNode *node, std::vector<XMLNode *> &nodes)
{
    nodes.push_back(node);
    for (uint32_t i = 0; i < node->GetChildCount(); ++i)
        CollectNodes(node->GetChild(i), nodes);
}

// A failed ASSERT leaves only the current call, not the callers above it in the recursion. The
// test therefore wraps the outer call in ASSERT_NO_FATAL_FAILURE to stop there.
void ExpectParentsPointBack(XMLNode const *node)
{
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        ASSERT_EQ(node->GetChild(i)->Parent(), node);
        ExpectParentsPointBack(node->GetChild(i));
    }
}

// Random replace, remove, detach-and-move and copy-into-own-subtree edits;
// AddressSanitizer reports any node freed twice or left behind.
TEST(XMLNodeEditing, RandomEditsNeitherLeakNorFreeTwice)
{
    // The fixed seed gives the same edits on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Must not be called with 0, which would divide by zero; the choice of a child below checks
    // for that.
    auto pick = [&](size_t n) { return size_t(random() % n); };
    XMLDoc doc;
    XMLNode *root = doc.AppendChild("root", nullptr);
    for (int i = 0; i < 8; ++i)
        root->AppendChild("n", nullptr)->AppendAttr("i", "v");

    for (int step = 0; step < 3000; ++step) {
        // Collected anew in each step because the previous edit may have freed nodes from the old
        // list.
        std::vector<XMLNode *> nodes;
        CollectNodes(root, nodes);
        XMLNode *target = nodes[pick(nodes.size())];
        XMLNode *other = nodes[pick(nodes.size())];
        // Null when the target has no children, so the cases below also exercise a null child.
        XMLNode *child =
            target->GetChild(uint32_t(target->GetChildCount() > 0 ? pick(target->GetChildCount()) : 0));
        switch (pick(7)) {
        case 0:
            target->AppendChild("n", nullptr);
            break;
        case 1:
            // A copy may take in the whole tree and so double it. This case and the replacement by
            // a copy stop once there are 200 nodes.
            if (nodes.size() < 200)
                target->AppendChild(*other);
            break;
        case 2:
            // With a null child the new node is appended. No node here has a value, so it is not
            // refused and needs no freeing.
            target->ReplaceChild(child, XMLNode::CreateNode("r", nullptr));
            break;
        case 3:
            if (child != nullptr && nodes.size() < 200)
                target->ReplaceChild(child, *other);
            break;
        case 4:
            target->RemoveChild(child);
            break;
        case 5:
            if (XMLNode *detached = target->DetachChild(child)) {
                // Refused when `other` is the detached node or lies below it, as that would make a
                // cycle. The detached branch then belongs to nobody and is deleted here. If
                // `other` has no children, the reference is null and the node is still placed.
                XMLNode *moved = other->InsertBeforeChild(other->GetChild(0), detached);
                if (moved == nullptr)
                    Memory::Delete(detached);
            }
            break;
        default:
            // Reached for a pick of 6. `other` may be above or below the target, so the source can
            // be part of the branch being replaced.
            if (target != root && other != target)
                *target = *other;
            break;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectParentsPointBack(root));
    }
}

} // namespace
