// Documents nested far deeper than the reader accepts, as the building
// operations make them one element at a time: every walk over them (freeing,
// copying, writing, reading their text, searching, counting, paths) holds at
// any depth, including on a thread with a small stack.
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/String.h"

#include "tests/SmallStack.h"
#include "tests/files/LongText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Under the document: a root "r", then `depth` - 2 elements "e" each in the
// last, each "e" with an attribute k="<its level>", then a "leaf" with the
// value "x&y". Returns the leaf.
XMLNode *BuildChain(XMLDoc &doc, uint32_t depth)
{
    XMLNode *node = doc.AppendChild("r", nullptr);
    for (uint32_t level = 1; level + 1 < depth; ++level) {
        node = node->AppendChild("e", nullptr);
        node->AppendAttr("k", std::to_string(level).c_str());
    }
    return node->AppendChild("leaf", "x&y");
}

// A node's line break and tabs at `level` below the root: only the levels
// of elements the reader accepts (256 deep, the root included) are laid
// out, and deeper nodes follow each other without them.
std::string Prefix(uint32_t level) { return level < 256 ? "\r\n" + std::string(level, '\t') : std::string(); }

// The chain as the writer lays it out with the default options, worked out
// from the layout rules: every node on a new line indented one tab per
// level, each attribute followed by a blank, an element with children
// closing on a line of its own, the value's "&" as a reference.
std::string LaidOutChain(uint32_t depth)
{
    std::string text = "\r\n\r\n<r>";
    for (uint32_t level = 1; level + 1 < depth; ++level)
        text += Prefix(level) + "<e k=\"" + std::to_string(level) + "\" >";
    text += Prefix(depth - 1) + "<leaf>x&amp;y</leaf>";
    for (uint32_t level = depth - 2; level >= 1; --level)
        text += Prefix(level) + "</e>";
    return text + "\r\n</r>";
}

// The same without layout or encoding.
std::string PlainChain(uint32_t depth)
{
    std::string text = "<r>";
    for (uint32_t level = 1; level + 1 < depth; ++level)
        text += "<e k=\"" + std::to_string(level) + "\" >";
    text += "<leaf>x&y</leaf>";
    for (uint32_t level = 1; level + 1 < depth; ++level)
        text += "</e>";
    return text + "</r>";
}

// Walks two chains side by side: same names, values, attributes and one
// child per level down to the leaf. Returns the number of levels compared,
// 0 at the first difference.
uint32_t CompareChains(XMLNode const *a, XMLNode const *b)
{
    uint32_t levels = 0;
    while (a != nullptr && b != nullptr) {
        ++levels;
        if (a->GetName() != b->GetName().GetBuffer() || a->GetValue() != b->GetValue().GetBuffer() ||
            a->GetChildCount() != b->GetChildCount() || a->GetAttrCount() != b->GetAttrCount() || a == b)
            return 0;
        for (uint32_t i = 0; i < a->GetAttrCount(); ++i) {
            if (a->GetAttr(i)->GetValue() != b->GetAttr(i)->GetValue().GetBuffer())
                return 0;
        }
        if (a->GetChildCount() > 1)
            return 0;
        a = a->FirstChild();
        b = b->FirstChild();
    }
    return a == nullptr && b == nullptr ? levels : 0;
}

std::string PathOfLeaf(uint32_t depth)
{
    std::string path;
    for (uint32_t level = 1; level + 1 < depth; ++level)
        path += "/e";
    return path + "/leaf";
}

// Every walk over one chain: the test fails (the stack overflows) where a
// walk recurses once per level.
// `everyRoad` adds the paths and the other roads to a copy.
void WalkEverything(uint32_t depth, bool everyRoad)
{
    XMLDoc doc;
    XMLNode *leaf = BuildChain(doc, depth);
    XMLNode *root = doc.RootElement();

    EXPECT_EQ(doc.GetSubChildCount(), depth);
    EXPECT_EQ(root->GetSubChildCount(), depth - 1);
    EXPECT_EQ(doc.Find("leaf"), leaf);
    EXPECT_EQ(doc.Find("missing"), nullptr);
    if (everyRoad) {
        String const path = leaf->GetPath();
        EXPECT_TRUE(LongText::Same(path.GetBuffer(), PathOfLeaf(depth)));
        EXPECT_EQ(root->GetFromPath(path), leaf);
    }

    EXPECT_TRUE(LongText::Same(doc.GetXML(nullptr).GetBuffer(), PlainChain(depth)));
    // The children of an element give their text with the default options,
    // which encode.
    EXPECT_EQ(doc.GetText(nullptr).GetBuffer(), std::string("x&amp;y"));

    // Copies by each road: a document's copy, an assignment, a copy
    // appended under another node and a copy placed before a child.
    // Each copy goes before the next is made.
    {
        XMLDoc copied;
        copied.Copy(&doc);
        EXPECT_EQ(CompareChains(&doc, &copied), depth + 1);
    }
    if (everyRoad) {
        XMLDoc assigned;
        assigned = doc;
        EXPECT_EQ(CompareChains(&doc, &assigned), depth + 1);
    }
    if (everyRoad) {
        XMLNode holder("holder");
        XMLNode *appended = holder.AppendChild(*root);
        EXPECT_EQ(CompareChains(root, appended), depth);
        EXPECT_EQ(appended->Parent(), &holder);
        // A placed copy takes the place of the other, which goes first.
        XMLNode *before = holder.InsertBeforeChild(appended, *leaf);
        EXPECT_EQ(holder.GetChild(0u), before);
        EXPECT_TRUE(holder.RemoveChildAt(1));
        EXPECT_EQ(CompareChains(leaf, before), 1u);
    }

    // Removing a deep branch from the middle, then the rest as the
    // document and the copies go.
    XMLNode *middle = root;
    for (uint32_t level = 1; level < depth / 2; ++level)
        middle = middle->FirstChild();
    EXPECT_TRUE(middle->RemoveChildAt(0));
    EXPECT_EQ(doc.GetSubChildCount(), depth / 2);
}

} // namespace

// Past 65,536 levels, where a level or a count a walk kept in 16 bits would
// wrap and come out short. Recursion shows on the small stack below, at a
// fraction of this depth.
TEST(XMLDeepDocument, AChainPastSixteenBitsOfLevelsIsCountedSearchedWrittenCopiedAndFreed)
{
    WalkEverything(70000, false);
}

TEST(XMLDeepDocument, EveryWalkHoldsOnASmallStack)
{
    TestSupport::RunOnSmallStack([] { WalkEverything(20000, true); });
}

// The laid-out form at a depth that the small stack shows recursion at, and
// a short chain worked by hand.
TEST(XMLDeepDocument, ADeepChainIsLaidOutLevelByLevel)
{
    XMLDoc small;
    BuildChain(small, 3);
    EXPECT_EQ(std::string(small.GetXML(XMLDisplayOptions::GetDefault()).GetBuffer()),
              "\r\n\r\n<r>\r\n\t<e k=\"1\" >\r\n\t\t<leaf>x&amp;y</leaf>\r\n\t</e>\r\n</r>");
    EXPECT_EQ(LaidOutChain(3), "\r\n\r\n<r>\r\n\t<e k=\"1\" >\r\n\t\t<leaf>x&amp;y</leaf>\r\n\t</e>\r\n</r>");

    TestSupport::RunOnSmallStack([] {
        constexpr uint32_t kDepth = 4000;
        XMLObject object;
        BuildChain(object.GetDocument(), kDepth);
        EXPECT_TRUE(LongText::Same(object.GetDocument().GetXML(XMLDisplayOptions::GetDefault()).GetBuffer(),
                                   LaidOutChain(kDepth)));
        String dumped;
        ASSERT_TRUE(object.DumpToString(dumped));
        EXPECT_TRUE(LongText::Same(dumped.GetBuffer(), LaidOutChain(kDepth).substr(4)));
    });
}

// Around the deepest element the reader accepts, worked by hand: the element
// at that depth is the last on a line of its own, deeper ones follow it
// without line breaks or tabs, and the ends of the laid-out ones keep their
// lines. The text the reader accepts reads back and writes the same bytes.
TEST(XMLDeepDocument, ElementsDeeperThanTheReaderAcceptsAreWrittenWithoutLayout)
{
    std::string const t253(253, '\t');
    std::string const t254(254, '\t');
    std::string const t255(255, '\t');
    struct Case
    {
        uint32_t depth;
        // From the line of the element at level 253 to the end of its end tag.
        std::string middle;
        bool readsBack;
    };
    Case const cases[] = {
        {255, "\r\n" + t253 + "<e k=\"253\" >\r\n" + t254 + "<leaf>x&amp;y</leaf>\r\n" + t253 + "</e>", true},
        {256,
         "\r\n" + t253 + "<e k=\"253\" >\r\n" + t254 + "<e k=\"254\" >\r\n" + t255 +
             "<leaf>x&amp;y</leaf>\r\n" + t254 + "</e>\r\n" + t253 + "</e>",
         true},
        {257,
         "\r\n" + t253 + "<e k=\"253\" >\r\n" + t254 + "<e k=\"254\" >\r\n" + t255 +
             "<e k=\"255\" ><leaf>x&amp;y</leaf>\r\n" + t255 + "</e>\r\n" + t254 + "</e>\r\n" + t253 + "</e>",
         false},
        {258,
         "\r\n" + t253 + "<e k=\"253\" >\r\n" + t254 + "<e k=\"254\" >\r\n" + t255 +
             "<e k=\"255\" ><e k=\"256\" ><leaf>x&amp;y</leaf></e>\r\n" + t255 + "</e>\r\n" + t254 +
             "</e>\r\n" + t253 + "</e>",
         false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.depth);
        XMLObject object;
        BuildChain(object.GetDocument(), c.depth);
        std::string const text = object.GetDocument().GetXML(XMLDisplayOptions::GetDefault()).GetBuffer();
        EXPECT_TRUE(LongText::Same(text, LaidOutChain(c.depth)));
        size_t const start = text.find("\r\n" + t253 + "<e k=\"253\" >");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(text.substr(start, c.middle.size()), c.middle);
        // The 252 levels above and the root close on their own lines.
        EXPECT_EQ(text.size(), start + c.middle.size() + 252 * 6 + (252 * 253) / 2 + 6);

        // Writing from a deeper starting level moves every laid-out line and
        // no other: the cut is counted from where the branch starts.
        XMLDisplayOptions indented;
        indented.iIndentLevel = 2;
        std::string shifted;
        for (char ch : text)
            shifted += ch == '\n' ? std::string("\n\t\t") : std::string(1, ch);
        EXPECT_TRUE(LongText::Same(object.GetDocument().GetXML(&indented).GetBuffer(), shifted));

        String dumped;
        ASSERT_TRUE(object.DumpToString(dumped));
        XMLObject read;
        EXPECT_EQ(read.CreateFromString(dumped.GetBuffer()), c.readsBack);
        if (c.readsBack) {
            String again;
            ASSERT_TRUE(read.DumpToString(again));
            EXPECT_STREQ(again.GetBuffer(), dumped.GetBuffer());
        }
    }
}

// Mixed content (a value beside children) and the other node kinds, placed
// at several depths, write and copy as the short forms worked by hand.
TEST(XMLDeepDocument, WritingAndCopyingKeepDocumentOrderAroundDeepBranches)
{
    XMLDoc doc;
    XMLNode *root = doc.AppendChild("r", nullptr);
    XMLNode *a = root->AppendChild("a", nullptr);
    XMLNode *b = a->AppendChild("b", nullptr);
    b->AppendChild("c", nullptr);
    XMLNode *comment = b->AppendChild("#COMMENT", nullptr);
    comment->SetType(XMLNode::kComment);
    comment->SetValue(" n ");
    a->AppendChild("d", "1");
    a->SetValue("v");
    root->AppendChild("f", nullptr);
    char const *const plain = "<r><a><b><c/><!-- n --></b><d>1</d>v</a><f/></r>";
    char const *const laidOut =
        "\r\n\r\n<r>\r\n\t<a>\r\n\t\t<b>\r\n\t\t\t<c/>\r\n\t\t\t<!-- n -->\r\n\t\t</b>"
        "\r\n\t\t<d>1</d>v\r\n\t</a>\r\n\t<f/>\r\n</r>";
    EXPECT_STREQ(doc.GetXML(nullptr).GetBuffer(), plain);
    EXPECT_STREQ(doc.GetXML(XMLDisplayOptions::GetDefault()).GetBuffer(), laidOut);
    EXPECT_STREQ(doc.GetText(nullptr).GetBuffer(), "1");
    EXPECT_EQ(doc.Find("d"), a->GetChild(1u));
    EXPECT_EQ(doc.GetSubChildCount(), 7u);

    XMLDoc copy;
    copy.Copy(&doc);
    EXPECT_STREQ(copy.GetXML(nullptr).GetBuffer(), plain);
    EXPECT_STREQ(copy.GetXML(XMLDisplayOptions::GetDefault()).GetBuffer(), laidOut);
    XMLNode const *copiedB = copy.RootElement()->GetChild(0u)->GetChild(0u);
    EXPECT_EQ(copiedB->GetChild(1u)->GetType(), XMLNode::kComment);
    EXPECT_EQ(copiedB->Parent(), copy.RootElement()->GetChild(0u));
    EXPECT_EQ(copy.RootElement()->Parent(), &copy);
}

// When memory runs out while a deep document is written, the text is cut
// where the writer stopped, never with a gap, and one warning says so,
// whether the text or the writer's list of open elements could not grow.
int gXMLDeepWriterWarnings = 0;

TEST(XMLDeepDocument, WritingWithoutMemoryCutsTheTextWithOneWarning)
{
    constexpr uint32_t kDepth = 3000;
    XMLDoc doc;
    BuildChain(doc, kDepth);
    std::string const whole = PlainChain(kDepth);
    Log::SetWarningCallback([](int, char const *text) {
        if (std::strstr(text, "Not enough memory to write an XML text") != nullptr)
            ++gXMLDeepWriterWarnings;
    });
    uint32_t cut = 0;
    // The document writes nothing of its own before its list of open
    // elements; its root writes its start tag first.
    XMLNode const *const tops[] = {&doc, doc.RootElement()};
    for (XMLNode const *top : tops) {
        for (uint32_t after = 0; after < 200; ++after) {
            gXMLDeepWriterWarnings = 0;
            Memory::FailAllocations(2, after);
            String const text = top->GetXML(nullptr);
            Memory::FailAllocations(0);
            std::string const written = text.IsEmpty() ? std::string() : std::string(text.GetBuffer());
            ASSERT_LE(written.size(), whole.size()) << "allocation " << after << " failed";
            EXPECT_EQ(whole.compare(0, written.size(), written), 0) << "allocation " << after << " failed";
            // An empty text is a result string that got no memory, which the
            // string logs itself.
            if (!written.empty() && written.size() < whole.size()) {
                ++cut;
                EXPECT_EQ(gXMLDeepWriterWarnings, 1) << "allocation " << after << " failed";
            }
        }
    }
    Log::SetWarningCallback(nullptr);
    EXPECT_GT(cut, 0u) << "no allocation of the writer was made to fail";
}

// The same for a copy: whole, or cut with one warning, and whatever could
// not be placed is freed.
int gXMLDeepCopyWarnings = 0;

TEST(XMLDeepDocument, CopyingWithoutMemoryLeavesOutAPartWithOneWarning)
{
    constexpr uint32_t kDepth = 3000;
    XMLDoc doc;
    BuildChain(doc, kDepth);
    std::string const whole = PlainChain(kDepth);
    Log::SetWarningCallback([](int, char const *text) {
        if (std::strstr(text, "Not enough memory to copy an XML document whole") != nullptr)
            ++gXMLDeepCopyWarnings;
    });
    uint32_t shortened = 0;
    for (uint32_t after = 0; after < 200; ++after) {
        gXMLDeepCopyWarnings = 0;
        XMLDoc copy;
        Memory::FailAllocations(2, after);
        copy.Copy(&doc);
        Memory::FailAllocations(0);
        String const text = copy.GetXML(nullptr);
        std::string const written = text.IsEmpty() ? std::string() : std::string(text.GetBuffer());
        if (written == whole) {
            EXPECT_EQ(gXMLDeepCopyWarnings, 0) << "allocation " << after << " failed";
            continue;
        }
        ++shortened;
        EXPECT_EQ(gXMLDeepCopyWarnings, 1) << "allocation " << after << " failed";
    }
    Log::SetWarningCallback(nullptr);
    EXPECT_GT(shortened, 0u) << "no allocation of the copy was made to fail";
}

// When the walk's own list cannot grow, a search finds nothing, a count
// stops short and a path is empty, each with one warning; with memory they
// are whole and say nothing.
std::vector<std::string> gXMLDeepWalkWarnings;

int WalkWarnings(char const *part)
{
    int count = 0;
    for (std::string const &line : gXMLDeepWalkWarnings)
        count += line.find(part) != std::string::npos ? 1 : 0;
    gXMLDeepWalkWarnings.clear();
    return count;
}

TEST(XMLDeepDocument, WalksWithoutMemoryStopWithOneWarning)
{
    constexpr uint32_t kDepth = 40;
    XMLDoc doc;
    XMLNode *leaf = BuildChain(doc, kDepth);
    std::string const wholePath = PathOfLeaf(kDepth);
    Log::SetWarningCallback([](int, char const *text) { gXMLDeepWalkWarnings.emplace_back(text); });
    uint32_t notFound = 0;
    uint32_t shortCount = 0;
    uint32_t noPath = 0;
    for (uint32_t after = 0; after < 12; ++after) {
        SCOPED_TRACE(after);
        gXMLDeepWalkWarnings.clear();
        Memory::FailAllocations(1, after);
        XMLNode const *found = doc.Find("leaf");
        Memory::FailAllocations(0);
        EXPECT_TRUE(found == leaf || found == nullptr);
        EXPECT_EQ(WalkWarnings("Not enough memory to search an XML document for leaf"),
                  found == leaf ? 0 : 1);
        notFound += found == nullptr ? 1 : 0;

        Memory::FailAllocations(1, after);
        uint32_t const count = doc.GetSubChildCount();
        Memory::FailAllocations(0);
        EXPECT_LE(count, kDepth);
        EXPECT_EQ(WalkWarnings("Not enough memory to count the nodes"), count == kDepth ? 0 : 1);
        shortCount += count < kDepth ? 1 : 0;

        Memory::FailAllocations(1, after);
        String const path = leaf->GetPath();
        Memory::FailAllocations(0);
        int const pathWarnings = WalkWarnings("Not enough memory for the path of an XML node");
        if (path.IsEmpty()) {
            ++noPath;
            EXPECT_EQ(pathWarnings, 1);
        } else {
            // The path text itself may be cut by a failed allocation of the
            // string, which says so itself.
            EXPECT_EQ(pathWarnings, 0);
            EXPECT_EQ(wholePath.compare(0, path.GetLength(), path.GetBuffer()), 0);
        }
    }
    Log::SetWarningCallback(nullptr);
    EXPECT_GT(notFound, 0u);
    EXPECT_GT(shortCount, 0u);
    EXPECT_GT(noPath, 0u);
}
