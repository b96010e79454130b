#include "files/XMLDoc.h"
#include "files/XMLNode.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace XMLChildLookupTests {

using namespace Tovarin::EngineCore;

namespace {

std::string Name(uint32_t i) { return "c" + std::to_string(i); }

// Lookups by name of n children: each distinct name looked up once, and a
// walk by name over children of one name, in a document read from text and
// in one built by appending. Once the names are indexed (every child taken
// in once, on the first lookup), no child is looked at. A walk of the list
// from its front looked at i + 1 children for the i-th name, n (n + 1) / 2 in
// all (5,050 for 100 and 20,100 for 200); a read document's children did not
// know their place, and each step of the walk searched for it.
TEST(XMLChildLookupGrowth, LookupsByNameLookAtNoChildOnceIndexed)
{
    struct Case
    {
        char const *what;
        // Gives the node whose children are looked up: `own`, or the root
        // of `doc`.
        std::function<XMLNode *(uint32_t, XMLNode &own, XMLDoc &doc)> fill;
        std::function<uint32_t(XMLNode &)> look;
    };
    auto eachName = [](XMLNode &root) {
        uint32_t found = 0;
        for (uint32_t i = 0; i < root.GetChildCount(); ++i)
            found += root.GetChild(Name(i).c_str()) == root.GetChild(i) ? 1 : 0;
        return found;
    };
    // Every child named "c", reached from the first by name (the list is
    // read whole first, which tells no child its place).
    auto walk = [](XMLNode &root) {
        Array<XMLNode *> const &children = root.GetChilds();
        uint32_t found = 0;
        for (XMLNode *c = root.GetChild("c"); c != nullptr; c = c->NextSiblingElement("c"))
            found += found < children.GetCount() && c == children[found] ? 1 : 0;
        return found;
    };
    std::vector<Case> const cases = {
        {"each name once",
         [](uint32_t n, XMLNode &own, XMLDoc &) {
             for (uint32_t i = 0; i < n; ++i)
                 own.AppendChild(Name(i).c_str(), "");
             return &own;
         },
         eachName},
        {"a read document walked by name",
         [](uint32_t n, XMLNode &, XMLDoc &doc) {
             std::string text = "<r>";
             for (uint32_t i = 0; i < n; ++i)
                 text += "<c/>";
             text += "</r>";
             doc.Parse(text.c_str(), nullptr);
             return doc.RootElement();
         },
         walk},
        {"a built list walked by name",
         [](uint32_t n, XMLNode &own, XMLDoc &) {
             for (uint32_t i = 0; i < n; ++i)
                 own.AppendChild("c", "");
             return &own;
         },
         walk},
    };
    for (Case const &c : cases)
        for (uint32_t const n : {100u, 200u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << n);
            XMLNode own("r");
            XMLDoc doc;
            XMLNode *root = c.fill(n, own, doc);
            ASSERT_NE(root, nullptr);
            ASSERT_EQ(root->GetChildCount(), n);
            uint64_t const looks = XMLNode::GetChildLookCount();
            uint64_t const indexed = XMLNode::GetChildIndexedCount();
            EXPECT_EQ(c.look(*root), n);
            EXPECT_EQ(XMLNode::GetChildLookCount() - looks, 0u);
            EXPECT_EQ(XMLNode::GetChildIndexedCount() - indexed, uint64_t(n));
        }
}

// Lookups by a name among n children, the first half named "a" and the
// second "b": from each "a", the next "b" sibling and its rank among the
// "b"s, and the rank of each "b" among the "a"s; then the "b"s listed and
// counted. Each lookup halves the list of one name, n/2 children, which looks
// at no more than floor(log2(n/2)) + 1 of them: 9 for 1,000 and 11 for
// 4,000, so at most 500 x 3 x 9 = 13,500 and 2,000 x 3 x 11 = 66,000 in all,
// with nothing for the lists and counts. A walk of the list looked at the
// n/2 - i children between the i-th "a" and the first "b", n/2 (n/2 + 1) / 2
// in all (125,250 and 2,001,000), besides the children before each one for
// the ranks and the whole list for each list and count.
TEST(XMLChildLookupGrowth, OtherNamesRanksListsAndCountsHalveTheListOfTheName)
{
    for (uint32_t const n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        XMLNode root("r");
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NE(root.AppendChild(i < n / 2 ? "a" : "b", String(int(i)).GetBuffer()), nullptr);
        ASSERT_NE(root.GetChild("a"), nullptr); // the index is made here
        uint64_t const looks = XMLNode::GetChildLookCount();
        XMLNode *const firstB = root.GetChild(n / 2);
        uint32_t right = 0;
        for (uint32_t i = 0; i < n / 2; ++i) {
            XMLNode *a = root.GetChild(i);
            right += a->NextSiblingElement("b") == firstB ? 1 : 0;
            right += a->GetPosition(String("b")) == 0 ? 1 : 0;
            right += root.GetChild(n / 2 + i)->GetPosition(String("a")) == n / 2 ? 1 : 0;
        }
        EXPECT_EQ(right, 3 * (n / 2));
        Array<XMLNode *> const bs = root.GetChilds("b");
        ASSERT_EQ(bs.GetCount(), n / 2);
        EXPECT_EQ(bs[0], firstB);
        EXPECT_EQ(bs[n / 2 - 1], root.LastChild());
        EXPECT_EQ(root.GetChildCount("b"), n / 2);
        EXPECT_EQ(root.GetChildCount("c"), 0u);
        EXPECT_EQ(root.GetChilds("c").GetCount(), 0u);
        EXPECT_LE(XMLNode::GetChildLookCount() - looks, n == 1000 ? 13500u : 66000u);
    }
}

// A child taken out of the middle of a list of n, and one put in third:
// each child made before then is asked its place and the child after it.
// Only the children that the changes moved took new places, and asking
// looks at no child. Searching the list from both ends for each of the
// children before the middle, which both changes moved, looked at about
// n/4 of them each.
TEST(XMLChildLookupGrowth, ChildrenMovedByAChangeKnowTheirPlaces)
{
    for (uint32_t const n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        XMLNode root("r");
        std::vector<XMLNode *> made;
        for (uint32_t i = 0; i < n; ++i)
            made.push_back(root.AppendChild("c", String(int(i)).GetBuffer()));
        ASSERT_TRUE(root.RemoveChildAt(n / 2 - 1));
        made.erase(made.begin() + (n / 2 - 1));
        XMLNode *d = root.InsertBeforeChild(made[2], XMLNode("d"));
        ASSERT_NE(d, nullptr);
        made.insert(made.begin() + 2, d);
        uint64_t const looks = XMLNode::GetChildLookCount();
        uint32_t right = 0;
        for (uint32_t i = 0; i < n; ++i)
            right += made[i]->GetPosition() == i ? 1 : 0;
        for (uint32_t i = 0; i < n; ++i)
            right += made[i]->NextSiblingElement(nullptr) == (i + 1 < n ? made[i + 1] : nullptr) ? 1 : 0;
        EXPECT_EQ(right, 2 * n);
        EXPECT_EQ(XMLNode::GetChildLookCount() - looks, 0u);
        EXPECT_EQ(d->GetPosition(String("c")), 2u);
        EXPECT_EQ(made[3]->GetPosition(String("c")), 2u);
        EXPECT_EQ(made[n - 1]->GetPosition(String("c")), n - 2);
    }
}

// What a walk of the list gives: the first child of that name, and the
// first one after `from` (any child for an empty name).
XMLNode *FirstByWalk(XMLNode const &node, std::string const &name)
{
    for (uint32_t i = 0; i < node.GetChildCount(); ++i)
        if (node.GetChild(i)->GetName() == name.c_str())
            return node.GetChild(i);
    return nullptr;
}

XMLNode *NextByWalk(XMLNode const &node, uint32_t from, std::string const &name)
{
    for (uint32_t i = from + 1; i < node.GetChildCount(); ++i)
        if (name.empty() || node.GetChild(i)->GetName() == name.c_str())
            return node.GetChild(i);
    return nullptr;
}

// Twelve children named a, b and c in turn, indexed by a first lookup; after
// each change, every name gives the first child of that name in the list,
// and every child's next sibling of each name and rank among the children of
// each name, and the list and count of each name, are what a walk finds.
TEST(XMLChildLookup, EveryChangeKeepsTheFirstOfEachNameInListOrder)
{
    struct Change
    {
        char const *what;
        std::function<void(XMLNode &)> apply;
    };
    std::vector<Change> const changes = {
        {"append", [](XMLNode &r) { ASSERT_NE(r.AppendChild("b", ""), nullptr); }},
        {"insert first",
         [](XMLNode &r) { ASSERT_NE(r.InsertBeforeChild(r.GetChild(0u), XMLNode("c")), nullptr); }},
        {"insert in the middle",
         [](XMLNode &r) { ASSERT_NE(r.InsertAfterChild(r.GetChild(5u), XMLNode("a")), nullptr); }},
        {"insert a new name in the middle",
         [](XMLNode &r) { ASSERT_NE(r.InsertBeforeChild(r.GetChild(7u), XMLNode("d")), nullptr); }},
        {"insert before the only one of its name",
         [](XMLNode &r) { ASSERT_NE(r.InsertBeforeChild(r.GetChild(1u), XMLNode("d")), nullptr); }},
        {"insert before the last",
         [](XMLNode &r) { ASSERT_NE(r.InsertBeforeChild(r.LastChild(), XMLNode("b")), nullptr); }},
        {"remove the first", [](XMLNode &r) { ASSERT_TRUE(r.RemoveChildAt(0u)); }},
        {"remove in the middle", [](XMLNode &r) { ASSERT_TRUE(r.RemoveChild(r.GetChild(4u))); }},
        {"remove the last", [](XMLNode &r) { ASSERT_TRUE(r.RemoveChildAt(r.GetChildCount() - 1)); }},
        {"detach",
         [](XMLNode &r) {
             XMLNode *detached = r.DetachChild(r.GetChild(2u));
             ASSERT_NE(detached, nullptr);
             Memory::Delete(detached);
         }},
        {"replace by another name",
         [](XMLNode &r) { ASSERT_NE(r.ReplaceChild(r.GetChild(3u), XMLNode("a")), nullptr); }},
        {"replace by the same name",
         [](XMLNode &r) {
             ASSERT_NE(r.ReplaceChild(r.GetChild(6u), XMLNode(r.GetChild(6u)->GetName().GetBuffer())),
                       nullptr);
         }},
        {"rename in the middle", [](XMLNode &r) { r.GetChild(5u)->SetName("c"); }},
        {"rename the first", [](XMLNode &r) { r.GetChild(0u)->SetName("b"); }},
        {"rename the last to a new name", [](XMLNode &r) { r.LastChild()->SetName("e"); }},
        {"rename to nothing", [](XMLNode &r) { r.GetChild(1u)->SetName(""); }},
        {"copy over a child", [](XMLNode &r) { *r.GetChild(2u) = XMLNode("a"); }},
        {"the list read whole", [](XMLNode &r) { EXPECT_GT(r.GetChilds().GetCount(), 0u); }},
    };
    XMLNode root("r");
    char const *const names[] = {"a", "b", "c"};
    for (uint32_t i = 0; i < 12; ++i)
        ASSERT_NE(root.AppendChild(names[i % 3], ""), nullptr);
    ASSERT_EQ(root.GetChild("b"), root.GetChild(1u));
    // A child taken out keeps its parent but no next sibling.
    XMLNode *out = root.DetachChild(root.GetChild(4u));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->NextSiblingElement("b"), nullptr);
    out->SetName("a");
    EXPECT_EQ(root.GetChild("a"), root.GetChild(0u));
    Memory::Delete(out);
    for (Change const &change : changes) {
        SCOPED_TRACE(change.what);
        change.apply(root);
        for (std::string const name : {"a", "b", "c", "d", "e", ""}) {
            EXPECT_EQ(root.GetChild(name.c_str()), FirstByWalk(root, name)) << name;
            std::vector<XMLNode *> named;
            for (uint32_t i = 0; i < root.GetChildCount(); ++i) {
                XMLNode *child = root.GetChild(i);
                EXPECT_EQ(child->NextSiblingElement(name.c_str()), NextByWalk(root, i, name))
                    << name << " after " << i;
                EXPECT_EQ(child->GetPosition(String(name.c_str())), name.empty() ? i : uint32_t(named.size()))
                    << name << " at " << i;
                if (child->GetName() == name.c_str())
                    named.push_back(child);
            }
            Array<XMLNode *> const listed = root.GetChilds(name.c_str());
            EXPECT_EQ(std::vector<XMLNode *>(listed.GetData(), listed.GetData() + listed.GetCount()), named)
                << name;
            EXPECT_EQ(root.GetChildCount(name.c_str()), named.size()) << name;
        }
    }
    EXPECT_EQ(root.GetChild(static_cast<char const *>(nullptr)), FirstByWalk(root, ""));
}

// Forty children named "b", then k named "a" for k from 1 to 24, looked up
// by name once; one more "a" is then appended while every allocation fails.
// For some k the list of the "a"s has no room left, and the index cannot
// take the child: it goes, and every lookup by name still gives what a walk
// finds.
TEST(XMLChildLookup, AChildTheIndexCannotTakeLeavesLookupsRight)
{
    uint32_t refused = 0;
    for (uint32_t k = 1; k <= 24; ++k) {
        SCOPED_TRACE(k);
        XMLNode root("r");
        for (uint32_t i = 0; i < 40 + k; ++i)
            ASSERT_NE(root.AppendChild(i < 40 ? "b" : "a", ""), nullptr);
        ASSERT_EQ(root.GetChild("a"), root.GetChild(40u));
        XMLNode *node = XMLNode::CreateNode("a", "");
        ASSERT_NE(node, nullptr);
        Memory::FailAllocations(1000000, 0);
        bool const appended = root.AppendChild(node) != nullptr;
        Memory::FailAllocations(0);
        if (!appended) {
            ++refused;
            Memory::Delete(node);
            continue;
        }
        uint32_t const count = root.GetChildCount();
        for (std::string const name : {"a", "b"}) {
            EXPECT_EQ(root.GetChild(name.c_str()), FirstByWalk(root, name)) << name;
            EXPECT_EQ(root.GetChildCount(name.c_str()), name == "a" ? k + 1 : 40u) << name;
            EXPECT_EQ(root.GetChild(count - 2)->NextSiblingElement(name.c_str()),
                      NextByWalk(root, count - 2, name))
                << name;
            EXPECT_EQ(node->GetPosition(String(name.c_str())), name == "a" ? k : 40u) << name;
        }
    }
    EXPECT_LT(refused, 24u);
}

} // namespace
} // namespace XMLChildLookupTests
