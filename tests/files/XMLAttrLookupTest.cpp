#include "files/XMLDoc.h"
#include "files/XMLNode.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace XMLAttrLookupTests {

using namespace Tovarin::EngineCore;

namespace {

std::string Str(String const &s) { return s.GetBuffer(); }

// The value of the attribute a lookup by name gives, or "-" for none.
std::string ValueOf(XMLNode const &node, char const *name)
{
    XMLAttr const *attr = node.GetAttr(name);
    return attr != nullptr ? Str(attr->GetValue()) : "-";
}

// Setting n attributes by name on one element, then setting each again,
// compares names one by one only while the element has few attributes:
// the lookups into the first 9 attributes walk 0 + 1 + ... + 8 = 36 names,
// later ones none, whatever n is. (A walk for every lookup compares
// n(n - 1)/2 names for the first round and n(n + 1)/2 for the second.)
TEST(XMLAttrLookup, SettingAttributesByNameComparesNamesOnlyWhileTheyAreFew)
{
    for (uint32_t n : {1000u, 4000u}) {
        SCOPED_TRACE(n);
        XMLNode element("e");
        uint64_t const before = XMLNode::GetAttrNameCompareCount();
        for (uint32_t i = 0; i < n; ++i)
            ASSERT_NE(element.SetAttribute(("a" + std::to_string(i)).c_str(), "first"), nullptr);
        for (uint32_t i = 0; i < n; ++i)
            element.SetAttribute(("a" + std::to_string(i)).c_str(), int(i));
        EXPECT_EQ(XMLNode::GetAttrNameCompareCount() - before, 36u);
        ASSERT_EQ(element.GetAttrCount(), n);
        for (uint32_t i : {0u, 8u, 9u, n - 1}) {
            EXPECT_EQ(Str(element.GetAttr(i)->GetName()), "a" + std::to_string(i));
            EXPECT_EQ(Str(element.GetAttr(i)->GetValue()), std::to_string(i));
        }
    }
}

// Lookups by name give the first attribute of that name through every way
// the list or a name changes, on an element with enough attributes to be
// indexed: x0 to x9 (values v0 to v9), then d twice (d1, d2).
TEST(XMLAttrLookup, TheFirstAttributeOfANameIsFoundThroughEveryChange)
{
    XMLNode element("e");
    std::vector<XMLAttr *> x;
    for (int i = 0; i < 10; ++i)
        x.push_back(element.AppendAttr(("x" + std::to_string(i)).c_str(), ("v" + std::to_string(i)).c_str()));
    XMLAttr *d1 = element.AppendAttr("d", "d1");
    XMLAttr *d2 = element.AppendAttr("d", "d2");
    ASSERT_NE(d2, nullptr);
    struct Step
    {
        char const *pWhat;
        std::function<void()> change;
        char const *pName;
        char const *pValue;
    } const steps[] = {
        {"a duplicate name", [] {}, "d", "d1"},
        {"a name appended again", [&] { element.AppendAttr("x0", "again"); }, "x0", "v0"},
        {"a missing name", [] {}, "y", "-"},
        {"an earlier attribute renamed to the name", [&] { x[3]->SetName(String("d")); }, "d", "v3"},
        {"the renamed attribute's old name", [] {}, "x3", "-"},
        {"the renamed one removed", [&] { element.RemoveAttr(x[3]); }, "d", "d1"},
        {"the first of a name removed", [&] { element.RemoveAttrAt(uint32_t(element.FindAttr(d1))); }, "d",
         "d2"},
        {"a later attribute of the same name set", [&] { element.SetAttribute("d", "set"); }, "d", "set"},
        {"the last of a name detached",
         [&] {
             XMLAttr *detached = element.DetachAttr(d2);
             Memory::Delete(detached);
         },
         "d", "-"},
        {"a name set anew is appended", [&] { element.SetAttribute("d", "new"); }, "d", "new"},
        {"an emptied attribute", [&] { x[5]->Empty(); }, "", ""},
        {"no name is the empty name", [] {}, nullptr, ""},
        {"an attribute past the removals", [] {}, "x9", "v9"},
    };
    for (Step const &step : steps) {
        SCOPED_TRACE(step.pWhat);
        step.change();
        EXPECT_EQ(ValueOf(element, step.pName), step.pValue);
    }
    // Setting leaves the order and count as the list gives them: x0..x9
    // without x3, x0 again, then d.
    ASSERT_EQ(element.GetAttrCount(), 11u);
    EXPECT_EQ(Str(element.GetAttr(9u)->GetName()), "x0");
    EXPECT_EQ(Str(element.GetAttr(10u)->GetValue()), "new");

    // A copy, and a document read into the node, find their own attributes.
    XMLNode copy("c");
    copy = element;
    EXPECT_EQ(ValueOf(copy, "x9"), "v9");
    EXPECT_NE(copy.GetAttr("x9"), element.GetAttr("x9"));
    XMLDoc doc;
    ASSERT_TRUE(
        doc.Parse("<r a0='0' a1='1' a2='2' a3='3' a4='4' a5='5' a6='6' a7='7' a8='8' a0='dup' z='z'/>",
                  nullptr) != nullptr);
    XMLNode *root = doc.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ValueOf(*root, "a0"), "0");
    EXPECT_EQ(ValueOf(*root, "z"), "z");
}

// A child's place among its siblings stays right whichever way the list
// changes: the walk from sibling to sibling and the positions follow it.
TEST(XMLAttrLookup, SiblingWalksAndPositionsFollowEveryChangeOfTheList)
{
    XMLDoc doc;
    XMLNode *root = doc.AppendChild("r", nullptr);
    for (int i = 0; i < 12; ++i)
        root->AppendChild((std::string("c") += std::to_string(i)).c_str(), nullptr);
    auto names = [&] {
        std::string text;
        for (XMLNode const *node = root->FirstChild(); node != nullptr;
             node = node->NextSiblingElement(nullptr))
            text += Str(node->GetName()) + " ";
        for (uint32_t i = 0; i < root->GetChildCount(); ++i)
            EXPECT_EQ(root->GetChild(i)->GetPosition(), i) << text;
        return text;
    };
    struct Step
    {
        char const *pWhat;
        std::function<void()> change;
        char const *pNames;
    } const steps[] = {
        {"as made", [] {}, "c0 c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 "},
        {"the first removed", [&] { root->RemoveChildAt(0u); }, "c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 "},
        {"one inserted first",
         [&] { root->InsertBeforeChild(root->FirstChild(), XMLNode::CreateNode("n", nullptr)); },
         "n c1 c2 c3 c4 c5 c6 c7 c8 c9 c10 c11 "},
        {"one removed by pointer from the middle", [&] { root->RemoveChild(root->GetChild(5u)); },
         "n c1 c2 c3 c4 c6 c7 c8 c9 c10 c11 "},
        {"the last detached",
         [&] {
             XMLNode *detached = root->DetachChild(root->LastChild());
             Memory::Delete(detached);
         },
         "n c1 c2 c3 c4 c6 c7 c8 c9 c10 "},
        {"one replaced", [&] { root->ReplaceChild(root->GetChild(2u), XMLNode::CreateNode("m", nullptr)); },
         "n c1 m c3 c4 c6 c7 c8 c9 c10 "},
        {"one inserted after the second", [&] { root->InsertAfterChild(root->GetChild(1u), XMLNode("k")); },
         "n c1 k m c3 c4 c6 c7 c8 c9 c10 "},
    };
    for (Step const &step : steps) {
        SCOPED_TRACE(step.pWhat);
        step.change();
        EXPECT_EQ(names(), step.pNames);
    }
    // The list seen whole holds the same children in the same order.
    Array<XMLNode *> const &view = root->GetChilds();
    ASSERT_EQ(view.GetCount(), root->GetChildCount());
    for (uint32_t i = 0; i < view.GetCount(); ++i)
        EXPECT_EQ(view[i], root->GetChild(i));
    EXPECT_EQ(names(), "n c1 k m c3 c4 c6 c7 c8 c9 c10 ");
    XMLNode stranger("s");
    EXPECT_EQ(root->Find(&stranger), -1);
    EXPECT_EQ(root->Find(static_cast<XMLNode const *>(nullptr)), -1);
}

// Removing every child or attribute of an element one at a time from
// either end moves no entry per removal: removals from the front leave room
// there, given back (moving the m entries left) once it outnumbers them.
// From n, the room is given back after n/2 + 1 removals, moving n/2 - 1
// entries, then again from what is left: for 1,000, 499 + 249 + 124 + 61 +
// 30 + 14 + 6 + 2 = 985 moves in all; for 4,000, 1,999 + 999 + 499 + ... +
// 2 = 3,983. Removals from the back move nothing. (Moving every entry after
// the one removed costs n(n - 1)/2 for the front.)
TEST(XMLAttrLookup, RemovingChildrenOrAttributesFromEitherEndMovesFewEntries)
{
    struct Case
    {
        char const *pWhat;
        std::function<bool(XMLNode &)> remove;
        // The value of the entry at the front, and how many are left.
        std::function<std::string(XMLNode &)> first;
        std::function<uint32_t(XMLNode &)> left;
        uint64_t iMoves1000;
        uint64_t iMoves4000;
    };
    auto child = [](XMLNode &e) { return Str(e.GetChild(0u)->GetValue()); };
    auto children = [](XMLNode &e) { return e.GetChildCount(); };
    auto attr = [](XMLNode &e) { return Str(e.GetAttr(0u)->GetValue()); };
    auto attrs = [](XMLNode &e) { return e.GetAttrCount(); };
    Case const cases[] = {
        {"children from the front by index", [](XMLNode &e) { return e.RemoveChildAt(0u); }, child, children,
         985, 3983},
        {"children from the front by pointer", [](XMLNode &e) { return e.RemoveChild(e.FirstChild()); },
         child, children, 985, 3983},
        {"children from the back by index", [](XMLNode &e) { return e.RemoveChildAt(e.GetChildCount() - 1); },
         nullptr, children, 0, 0},
        {"children from the back by pointer", [](XMLNode &e) { return e.RemoveChild(e.LastChild()); },
         nullptr, children, 0, 0},
        {"attributes from the front by index", [](XMLNode &e) { return e.RemoveAttrAt(0u); }, attr, attrs,
         985, 3983},
        {"attributes from the front by pointer", [](XMLNode &e) { return e.RemoveAttr(e.GetAttr(0u)); }, attr,
         attrs, 985, 3983},
        {"attributes from the back by pointer",
         [](XMLNode &e) { return e.RemoveAttr(e.GetAttr(e.GetAttrCount() - 1)); }, nullptr, attrs, 0, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        for (uint32_t n : {1000u, 4000u}) {
            XMLNode element("e");
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_NE(element.AppendChild("c", String(int(i)).GetBuffer()), nullptr);
                ASSERT_NE(element.AppendAttr("a", String(int(i)).GetBuffer()), nullptr);
            }
            uint64_t const before = XMLNode::GetListMoveCount();
            for (uint32_t i = 0; i < n; ++i) {
                // The entry at the front is always the next one made.
                if (c.first != nullptr && i % 997 == 0) {
                    ASSERT_EQ(c.first(element), std::to_string(i));
                }
                ASSERT_TRUE(c.remove(element));
            }
            EXPECT_EQ(XMLNode::GetListMoveCount() - before, n == 1000 ? c.iMoves1000 : c.iMoves4000) << n;
            EXPECT_EQ(c.left(element), 0u);
            // The other list is whole, and the emptied one takes entries
            // again as a new one does.
            EXPECT_EQ(element.GetChildCount() + element.GetAttrCount(), n);
            ASSERT_NE(element.AppendChild("again", nullptr), nullptr);
            ASSERT_NE(element.AppendAttr("again", "v"), nullptr);
            EXPECT_EQ(Str(element.GetChild(element.GetChildCount() - 1)->GetName()), "again");
            EXPECT_EQ(Str(element.GetAttr(element.GetAttrCount() - 1)->GetName()), "again");
            EXPECT_EQ(element.GetChilds().GetCount(), element.GetChildCount());
            EXPECT_EQ(ValueOf(element, "again"), "v");
        }
    }
}

} // namespace

} // namespace XMLAttrLookupTests
