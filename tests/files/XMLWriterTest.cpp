/*
 * Checks the text that XML trees give through GetXML and GetText, and that the parser reads this
 * text back into an equal tree. The first tests compare small trees with literal strings. The
 * random test builds trees with TreeGenerator, looks up their nodes by path, writes and parses
 * them, then walks both trees side by side. The later tests send difficult values and oddly formed
 * input through write, read and write again, where both texts must be equal.
 */
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "files/XMLParseInfo.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace XMLWriterTests {

using namespace Tovarin::EngineCore;

namespace {

// The characters are copied while the String is still alive, so passing the temporary returned by
// GetXML works, and EXPECT_EQ compares and prints text.
std::string Str(String const &s) { return s.GetBuffer(); }

TEST(XMLWriter, WritesTheEngineLayoutByteForByte)
{
    XMLDoc doc;
    XMLNode *cfg = doc.AppendChild("cfg", nullptr);
    cfg->AppendAttr("a", "1");
    cfg->AppendChild("x", "hi");
    cfg->AppendChild("y", nullptr);
    EXPECT_EQ(Str(doc.GetXML(XMLDisplayOptions::GetDefault())),
              "\r\n\r\n<cfg a=\"1\" >\r\n\t<x>hi</x>\r\n\t<y/>\r\n</cfg>");
    // Children are written one tab deeper than their parent, yet the default options must show
    // level 0 afterwards, or later writes with them would start indented.
    EXPECT_EQ(XMLDisplayOptions::GetDefault()->iIndentLevel, 0u);
    // Null options leave out line breaks and tabs, but the blank after an attribute stays.
    EXPECT_EQ(Str(cfg->GetXML(nullptr)), "<cfg a=\"1\" ><x>hi</x><y/></cfg>");
}

TEST(XMLWriter, WritesEachKindOfNode)
{
    XMLDoc doc;
    ASSERT_NE(
        doc.Parse("<?xml version=\"1.0\"?><!--note--><!DOCTYPE r><r><![CDATA[a<b]]><e k=\"\"/></r>", nullptr),
        nullptr);
    EXPECT_EQ(Str(doc.GetXML(XMLDisplayOptions::GetDefault())),
              "\r\n\r\n<?xml version=\"1.0\" ?>\r\n<!--note-->\r\n<!DOCTYPE r>\r\n<r>\r\n\t<![CDATA[a<b]]>"
              "\r\n\t<e k=\"\" />\r\n</r>");
}

TEST(XMLWriter, EncodesValuesAndQuotesAsTheOptionsSay)
{
    XMLNode node("n");
    node.AppendAttr("v", "a < b");
    node.AppendAttr("e", "");
    node.SetValue("x & 'y'");
    XMLDisplayOptions options;
    options.bLayout = false;
    EXPECT_EQ(Str(node.GetXML(&options)), "<n v=\"a &lt; b\" e=\"\" >x &amp; &apos;y&apos;</n>");
    options.cQuote = '\'';
    options.bEncodeEntities = false;
    // The chosen quote applies to v only: the empty attribute keeps its double quotes. With
    // encoding off, '<' and '&' are written as they are.
    EXPECT_EQ(Str(node.GetXML(&options)), "<n v='a < b' e=\"\" >x & 'y'</n>");
    // With null options the values are not encoded either, and the quotes are double whatever the
    // options object above holds.
    EXPECT_EQ(Str(node.GetXML(nullptr)), "<n v=\"a < b\" e=\"\" >x & 'y'</n>");
    EXPECT_EQ(Str(node.GetAttr(0u)->GetXML(XMLDisplayOptions::GetDefault())), "v=\"a &lt; b\" ");
    EXPECT_EQ(Str(XMLAttr().GetXML(nullptr)), "");
}

TEST(XMLWriter, AValueFollowsTheChildrenAndIndentStartsAtTheOptionsLevel)
{
    XMLDoc doc;
    ASSERT_NE(doc.Parse("<m><c/>text</m>", nullptr), nullptr);
    XMLDisplayOptions options;
    options.iIndentLevel = 2;
    // Level 2 puts two tabs before m and three before c. The text follows c directly, without a
    // line break of its own.
    EXPECT_EQ(Str(doc.RootElement()->GetXML(&options)), "\r\n\t\t<m>\r\n\t\t\t<c/>text\r\n\t\t</m>");
    EXPECT_EQ(options.iIndentLevel, 2u);
}

TEST(XMLWriter, GetTextGathersTheTextContent)
{
    XMLDoc doc;
    ASSERT_NE(doc.Parse("<?p?><r><a>1 &lt; 2</a><!--c--><![CDATA[<raw>]]><b><c>deep</c></b></r>", nullptr),
              nullptr);
    XMLNode *root = doc.RootElement();
    XMLDisplayOptions plain;
    plain.bEncodeEntities = false;
    EXPECT_EQ(Str(root->GetChild("a")->GetText(&plain)), "1 < 2");
    EXPECT_EQ(Str(root->GetChild("a")->GetText(XMLDisplayOptions::GetDefault())), "1 &lt; 2");
    // Gathered from the parent, the text of a comes out encoded even with bEncodeEntities off,
    // while a asked directly gives "1 < 2". The CDATA text stays raw and the comment adds nothing.
    EXPECT_EQ(Str(root->GetText(&plain)), "1 &lt; 2<raw>deep");
    EXPECT_EQ(Str(doc.GetText(&plain)), "1 &lt; 2<raw>deep");
    EXPECT_EQ(Str(doc.GetChild(0)->GetText(&plain)), "");
    EXPECT_EQ(Str(root->GetChild(1)->GetText(&plain)), "");
}

// Random trees within the limits of what survives a round trip: no blank
// value, none starting or ending with a tab, CR or LF or ending with a
// backslash, and no element with both a value and children.
class TreeGenerator
{
public:
    explicit TreeGenerator(unsigned seed) : oRandom(seed) {}

    // Gives the node 0 to 2 attributes, about a quarter of them empty, then up to 4 children. The
    // root starts at depth 0 and nodes at depth 5 get no children, which ends the recursion.
    void Fill(XMLNode *node, int depth)
    {
        for (int i = Pick(3); i > 0; --i)
            node->AppendAttr(Name().c_str(), Pick(4) == 0 ? "" : Value().c_str());
        int children = depth < 5 ? Pick(5) : 0;
        // Only a childless node may get a value, and the return keeps the two cases apart.
        if (children == 0) {
            if (Pick(2) == 0)
                node->SetValue(Value().c_str());
            return;
        }
        for (int i = 0; i < children; ++i)
            Fill(node->AppendChild(Name().c_str(), nullptr), depth + 1);
    }

private:
    // Gives 0 to n - 1; n must be above zero, since it is the divisor.
    int Pick(int n) { return int(oRandom() % unsigned(n)); }

    std::string Name()
    {
        // With just five names, siblings often share one, so a path has to tell nodes of equal
        // name apart.
        static char const *const names[] = {"a", "b", "item", "x1", "Long_Name.2"};
        return names[Pick(5)];
    }

    std::string Value()
    {
        static char const chars[] = "abc XYZ 019 &<>\"'=/\\?!-;#\t\r\n";
        std::string value;
        // Lengths run from 1 to 12; the - 1 keeps the terminating zero of chars out of the draw.
        for (int n = 1 + Pick(12); n > 0; --n)
            value += chars[Pick(int(sizeof(chars) - 1))];
        // Fixed letters at both ends keep the value within the limits stated above the class. At
        // length 1 the second assignment wins and the value is "w".
        value[0] = 'v';
        value.back() = 'w';
        return value;
    }

    std::mt19937 oRandom;
};

// Compares names, values, attributes and children in order, but not node types. The counts are
// asserted before the loops so that no index runs past the actual tree. A failed ASSERT leaves
// only the current call, so the caller goes on with the next sibling.
void ExpectSameTree(XMLNode const *expected, XMLNode const *actual)
{
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(Str(actual->GetName()), Str(expected->GetName()));
    EXPECT_EQ(Str(actual->GetValue()), Str(expected->GetValue()));
    ASSERT_EQ(actual->GetAttrCount(), expected->GetAttrCount());
    for (uint32_t i = 0; i < expected->GetAttrCount(); ++i) {
        EXPECT_EQ(Str(actual->GetAttr(i)->GetName()), Str(expected->GetAttr(i)->GetName()));
        EXPECT_EQ(Str(actual->GetAttr(i)->GetValue()), Str(expected->GetAttr(i)->GetValue()));
    }
    ASSERT_EQ(actual->GetChildCount(), expected->GetChildCount());
    for (uint32_t i = 0; i < expected->GetChildCount(); ++i)
        ExpectSameTree(expected->GetChild(i), actual->GetChild(i));
}

void ExpectPathsFindEveryNode(XMLNode const *root, XMLNode const *node)
{
    for (uint32_t i = 0; i < node->GetChildCount(); ++i) {
        XMLNode const *child = node->GetChild(i);
        // Compares pointers, not contents: a path leading to a twin with the same name and value
        // must fail.
        ASSERT_EQ(root->GetFromPath(child->GetPath()), child) << Str(child->GetPath());
        ExpectPathsFindEveryNode(root, child);
    }
}

TEST(XMLWriter, WrittenTreesParseBackToTheSameTreeAndPathsFindEveryNode)
{
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        XMLDoc written;
        TreeGenerator generator(seed);
        XMLNode *root = written.AppendChild("root", nullptr);
        generator.Fill(root, 0);
        ExpectPathsFindEveryNode(root, root);

        String text = written.GetXML(XMLDisplayOptions::GetDefault());
        XMLDoc read;
        ASSERT_NE(read.Parse(text.GetBuffer(), nullptr), nullptr) << read.ErrorDesc();
        ExpectSameTree(root, read.RootElement());
        // Writing the tree that was read also shows differences ExpectSameTree does not look at,
        // such as the node type.
        EXPECT_EQ(Str(read.GetXML(XMLDisplayOptions::GetDefault())), Str(text));
    }
}

} // namespace

namespace {

// Texts that the reader would otherwise change: backslashes before the
// closing quote or '<', tabs and line breaks at the ends (stripped), texts
// of blanks only (dropped), and text that looks like a numeric reference.
TEST(XMLWriter, EveryValueTextReadsBackExactly)
{
    char const *const values[] = {
        "C:\\games\\", "\\",  "a\\\\", "\\\\\\", "\ttab at both ends\t", "\r\nline\n", " ",
        "   ",         " \t", "\t",    "\n",     "&#9; stays text",      "a\\b",       "space at the end ",
        "quote\\\"",   "x\\<"};
    for (char const *value : values) {
        SCOPED_TRACE(value);
        XMLDoc written;
        XMLNode *root = written.AppendChild("root", nullptr);
        // Each value is tried as element text, as an element's attribute and as an instruction's
        // attribute.
        root->AppendChild("e", nullptr)->SetValue(value);
        root->AppendChild("a", nullptr)->AppendAttr("v", value);
        XMLNode *instruction = XMLNode::CreateNode("pi", nullptr);
        instruction->SetType(XMLNode::kProcessingInstruction);
        instruction->AppendAttr("v", value);
        written.InsertBeforeChild(root, instruction);

        String const text = written.GetXML(XMLDisplayOptions::GetDefault());
        XMLDoc read;
        ASSERT_NE(read.Parse(text.GetBuffer(), nullptr), nullptr) << read.ErrorDesc();
        XMLNode const *readRoot = read.RootElement();
        ASSERT_NE(readRoot, nullptr);
        EXPECT_EQ(Str(readRoot->GetChild("e")->GetValue()), value);
        // EXPECT_STREQ compares the characters, and a null result counts as a failure.
        EXPECT_STREQ(readRoot->GetChildAttrValue("a", "v"), value);
        EXPECT_STREQ(read.GetChild("pi")->Attribute("v"), value);
        EXPECT_EQ(Str(read.GetXML(XMLDisplayOptions::GetDefault())), Str(text));
    }
}

TEST(XMLWriter, WriteReadWriteIsStableForAValueEndingInABackslash)
{
    // An instruction attribute read without quotes, then written with them.
    XMLDoc first;
    // Without quotes, i is a lone backslash and g a separate attribute without value. Once
    // written, the backslash stands right before the closing quote; if it escaped that quote, i
    // would run on into g, so both are checked again below.
    ASSERT_NE(first.Parse("<?d i=\\ g?><r/>", nullptr), nullptr);
    EXPECT_STREQ(first.GetChild("d")->Attribute("i"), "\\");
    String const written = first.GetXML(XMLDisplayOptions::GetDefault());
    XMLDoc second;
    ASSERT_NE(second.Parse(written.GetBuffer(), nullptr), nullptr);
    EXPECT_STREQ(second.GetChild("d")->Attribute("i"), "\\");
    EXPECT_STREQ(second.GetChild("d")->Attribute("g"), "");
    EXPECT_EQ(Str(second.GetXML(XMLDisplayOptions::GetDefault())), Str(written));
}

TEST(XMLParser, NumericReferencesOfSevenBitCharactersAreRead)
{
    struct Case
    {
        char const *text;
        char const *value;
    };
    // Code 9 and hexadecimal 5C (92, the backslash) are decoded. "&amp;#9;" is decoded once only,
    // giving the text "&#9;". Code 233 is above 127 and stays as written, as do code 0, a missing
    // semicolon, missing digits and the eight-digit form of 65.
    Case const cases[] = {
        {"<a>&#9;x&#x5C;</a>", "\tx\\"}, {"<a>&amp;#9;</a>", "&#9;"},
        {"<a>&#233;</a>", "&#233;"},     {"<a>&#0;x</a>", "&#0;x"},
        {"<a>&#9</a>", "&#9"},           {"<a>&#;</a>", "&#;"},
        {"<a>&#x;</a>", "&#x;"},         {"<a>&#00000065;</a>", "&#00000065;"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        XMLDoc doc;
        ASSERT_NE(doc.Parse(c.text, nullptr), nullptr);
        EXPECT_EQ(Str(doc.RootElement()->GetValue()), c.value);
    }
}

} // namespace

namespace {

// Trees the reader makes from unusual text write text that reads back to
// the same tree: attributes without name and value write nothing (not even
// the blank before them), a nameless empty element is not written as an end
// tag, and an end tag matches a name that starts with a vertical tab.
TEST(XMLWriter, UnusualParsedTreesWriteStableText)
{
    struct Case
    {
        char const *text;
        // Lets the parser accept "</b>" as the end of an element with another name.
        bool tolerateEndTags;
        char const *written;
    };
    Case const cases[] = {
        {"<?pi = \"unclosed?><r/>", false, "\r\n\r\n<?pi?>\r\n<r/>"},
        {"<r =\"\"/>", false, "\r\n\r\n<r/>"},
        {"< /><!-- c -->", false, "\r\n\r\n< />\r\n<!-- c -->"},
        {"<\v?>x</b>", true, "\r\n\r\n<\v?>x</\v?>"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        // A copy, so that setting the flag for one case leaves the default parse options unchanged
        // for the others.
        XMLParseInfo info = *XMLParseInfo::GetDefault();
        info.bTolerateEndTags = c.tolerateEndTags;
        XMLDoc first;
        ASSERT_NE(first.Parse(c.text, &info), nullptr);
        String const written = first.GetXML(XMLDisplayOptions::GetDefault());
        EXPECT_EQ(Str(written), c.written);
        XMLDoc second;
        // Parsed without the case's options: the written text has matching end tags and must not
        // need the tolerance.
        ASSERT_NE(second.Parse(written.GetBuffer(), nullptr), nullptr) << second.ErrorDesc();
        EXPECT_EQ(Str(second.GetXML(XMLDisplayOptions::GetDefault())), Str(written));
    }
}

} // namespace

}  // namespace XMLWriterTests
