#include "files/XMLAttr.h"
#include "files/XMLNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace XMLAttrRenameTests {

using namespace Tovarin::EngineCore;

namespace {

std::string Str(String const &s) { return s.GetBuffer(); }

// n attributes a0 .. a(n-1), looked up once so that the node indexes them,
// then each renamed to b<i> and both names looked up. Were a rename to make
// the index start again, each lookup after it would take in all n
// attributes again: n * n = 10,000 for 100 and 40,000 for 200. Kept up to
// date, the index takes in none after the first lookup.
TEST(XMLAttrRenameGrowth, RenamesBetweenLookupsTakeNoAttributeInAgain)
{
    for (uint32_t const n : {100u, 200u}) {
        SCOPED_TRACE(n);
        XMLNode element("e");
        std::vector<XMLAttr *> attrs;
        for (uint32_t i = 0; i < n; ++i)
            attrs.push_back(element.AppendAttr(("a" + std::to_string(i)).c_str(), std::to_string(i).c_str()));
        ASSERT_EQ(element.GetAttr("a0"), attrs[0]);
        uint64_t const before = XMLNode::GetAttrIndexedCount();
        for (uint32_t i = 0; i < n; ++i) {
            std::string const renamed = "b" + std::to_string(i);
            attrs[i]->SetName(String(renamed.c_str()));
            EXPECT_EQ(element.GetAttr(renamed.c_str()), attrs[i]);
            EXPECT_EQ(element.GetAttr(("a" + std::to_string(i)).c_str()), nullptr);
        }
        EXPECT_EQ(XMLNode::GetAttrIndexedCount() - before, 0u);
        EXPECT_EQ(Str(element.GetAttr(n - 1)->GetName()), "b" + std::to_string(n - 1));
    }
}

// The first attribute of each name, found by a walk of the list: what a
// lookup by name must give.
XMLAttr *FirstByWalk(XMLNode const &node, char const *name)
{
    for (uint32_t i = 0; i < node.GetAttrCount(); ++i)
        if (node.GetAttr(i)->GetName() == name)
            return node.GetAttr(i);
    return nullptr;
}

// Twelve attributes p0 .. p11, p2, p6 and p10 named "d", the others o<i>;
// after each change every name gives the first attribute of that name in
// the list, as a walk finds it.
TEST(XMLAttrRenameGrowth, RenamesKeepTheFirstOfEachNameInListOrder)
{
    XMLNode element("e");
    std::vector<XMLAttr *> p;
    for (int i = 0; i < 12; ++i) {
        std::string const name = i % 4 == 2 ? "d" : std::string("o") += std::to_string(i);
        p.push_back(element.AppendAttr(name.c_str(), std::to_string(i).c_str()));
    }
    ASSERT_EQ(element.GetAttr("d"), p[2]);
    struct Step
    {
        char const *what;
        std::function<void()> change;
        char const *name;
        int expected; // the index in p, or -1 for none
    } const steps[] = {
        {"a later one renamed into the middle of a name", [&] { p[8]->SetName(String("d")); }, "d", 2},
        {"the first of a name renamed away", [&] { p[2]->SetName(String("z")); }, "d", 6},
        {"the name it left for", [] {}, "z", 2},
        {"an earlier one renamed to the name", [&] { p[0]->SetName(String("d")); }, "d", 0},
        {"its old name", [] {}, "o0", -1},
        {"renamed back", [&] { p[0]->SetName(String("o0")); }, "d", 6},
        {"the first renamed away again", [&] { p[6]->SetName(String("q")); }, "d", 8},
        {"one before it renamed to its new name", [&] { p[4]->SetName(String("q")); }, "q", 4},
        {"the one in the middle of the list", [&] { p[8]->SetName(String("q")); }, "q", 4},
        {"the name it left", [] {}, "d", 10},
        {"the first of three renamed away", [&] { p[4]->SetName(String("o4")); }, "q", 6},
        {"the last of a name removed", [&] { element.RemoveAttr(p[10]); }, "d", -1},
        {"a renamed one removed", [&] { element.RemoveAttr(p[6]); }, "q", 8},
        {"emptied", [&] { p[8]->Empty(); }, "", 8},
        {"and its name gone", [] {}, "q", -1},
        {"a detached one renamed",
         [&] {
             element.DetachAttr(p[3]);
             p[3]->SetName(String("o1"));
         },
         "o1", 1},
        {"and appended again", [&] { element.AppendAttr(p[3]); }, "o1", 1},
        {"then the first of them renamed away", [&] { p[1]->SetName(String("x")); }, "o1", 3},
        {"an appended one renamed before a lookup",
         [&] {
             XMLAttr *late = element.AppendAttr("late", "12");
             late->SetName(String("x"));
         },
         "x", 1},
    };
    char const *const names[] = {"d", "o0", "o1", "o4", "q", "z", "x", "late", ""};
    for (Step const &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        XMLAttr *const expected = step.expected < 0 ? nullptr : p[size_t(step.expected)];
        EXPECT_EQ(element.GetAttr(step.name), expected);
        for (char const *name : names)
            EXPECT_EQ(element.GetAttr(name), FirstByWalk(element, name)) << "name " << name;
    }
}

} // namespace

} // namespace XMLAttrRenameTests
