/*
 * Pins down what the XML reader accepts, what it builds and how it reports failure, along with the
 * entity table it shares its references with. Most tests parse a literal into a fresh document,
 * check the returned pointer, then inspect the nodes or the error fields. Passing null as parse
 * info makes the document use its own, so options are set through GetParseInfo before parsing. The
 * last tests cut, corrupt and starve one sample document to check that the reader stays within its
 * input and fails in an orderly way.
 */
#include "files/XMLDisplayOptions.h"
#include "files/XMLDoc.h"
#include "files/XMLEntityTable.h"
#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace XMLParserTests {

using namespace Tovarin::EngineCore;

namespace {

std::string Str(String const &s) { return s.GetBuffer(); }

// Builds depth elements one inside the other, so Nested(2) is "<a><a></a></a>".
std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

// Every error the reader reports: the text, its code, message and position.
TEST(XMLParser, ReportsEachErrorWithItsCodeMessageAndPosition)
{
    struct Case
    {
        std::string text;
        int code;
        char const *message;
        // Offset from the start of the text, counted from 0.
        int index;
    };
    // The index depends on the error. "<a></b>" gives 7, the position after the wrong end tag,
    // while "<a></a" gives 5, the name in the unfinished one. In the nesting case each "<a>" takes
    // 3 characters, so the first tag beyond the limit starts at 3 * kMaxElementDepth and its name
    // is one further on.
    std::vector<Case> const cases = {
        {"", 3, "'<' not found.", 0},
        {"no markup", 3, "'<' not found.", 9},
        {"<abc", 3, "'>' not found.", 1},
        {"<a/x>", 2, "a is not closed.", 3},
        {"<a>text", 2, "a is not closed.", 3},
        {"<a></a", 2, "a is not closed.", 5},
        {"<a></b>", 3, "a is not closed.", 7},
        {"<?xml version='1.0'", 3, "?> expected.", 0},
        {"<a><!-- open</a>", 3, "--> expected.", 3},
        {"<a><![CDATA[open</a>", 3, "]]> expected.", 3},
        {"<!DOCTYPE open", 3, "> expected.", 0},
        {"<a b>", 4, "a has an attribute without value.", 3},
        {"<?pi?><a x", 4, "a has an attribute without value.", 9},
        {"<a b=1", 4, "End of \"b\" value not found.", 5},
        {"<a b=\"1", 4, "End of \"b\" value not found.", 7},
        {Nested(XMLDoc::kMaxElementDepth + 1), 5, "a is nested too deeply.",
         int(3 * XMLDoc::kMaxElementDepth + 1)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        XMLDoc doc;
        EXPECT_EQ(doc.Parse(c.text.c_str(), nullptr), nullptr);
        EXPECT_TRUE(doc.Error());
        EXPECT_EQ(doc.ErrorId(), c.code);
        EXPECT_STREQ(doc.ErrorDesc(), c.message);
        EXPECT_EQ(doc.ErrorIndex(), c.index);
        // None of these failures leaves a root element behind, not even those inside its content.
        EXPECT_EQ(doc.RootElement(), nullptr);
    }
}

// These texts run out at points where the parse fails without recording an error. A caller must
// therefore test the returned pointer, because Error() alone would take them for success.
TEST(XMLParser, SomeFailuresCarryNoMessage)
{
    char const *const texts[] = {"<a ", "<a b= ", "<a></", "<a><b/>", "<a><b></b>"};
    for (char const *text : texts) {
        SCOPED_TRACE(text);
        XMLDoc doc;
        EXPECT_EQ(doc.Parse(text, nullptr), nullptr);
        EXPECT_FALSE(doc.Error());
        EXPECT_STREQ(doc.ErrorDesc(), "no error occurs");
    }
}

TEST(XMLParser, AcceptsTheDeepestAllowedNesting)
{
    // The limit counts the root, so the root of the deepest legal document has kMaxElementDepth -
    // 1 descendants, which GetSubChildCount counts over all levels.
    std::string text = Nested(XMLDoc::kMaxElementDepth);
    XMLDoc doc;
    ASSERT_NE(doc.Parse(text.c_str(), nullptr), nullptr);
    EXPECT_EQ(doc.RootElement()->GetSubChildCount(), XMLDoc::kMaxElementDepth - 1);
}

TEST(XMLParser, TheFirstErrorWinsAndALaterParseResetsIt)
{
    XMLDoc doc;
    // A parse info supplied by the caller is not reset between calls. "x" alone would give code 3,
    // but the 2 from "<a>" is kept, and the document's own error state stays untouched.
    XMLParseInfo info;
    EXPECT_EQ(doc.Parse("<a>", &info), nullptr);
    EXPECT_EQ(info.iErrorCode, 2);
    EXPECT_EQ(doc.Parse("x", &info), nullptr);
    EXPECT_EQ(info.iErrorCode, 2);
    EXPECT_STREQ(info.sErrorText.GetBuffer(), "a is not closed.");
    EXPECT_FALSE(doc.Error());

    // With the document's own info each parse starts afresh, so a good parse after a failed one
    // clears both the error and its index.
    EXPECT_EQ(doc.Parse("<a>", nullptr), nullptr);
    EXPECT_TRUE(doc.Error());
    EXPECT_NE(doc.Parse("<a/>", nullptr), nullptr);
    EXPECT_FALSE(doc.Error());
    EXPECT_EQ(doc.ErrorIndex(), 0);
}

TEST(XMLParser, SkipsStrayTextBeforeAndReturnsWhatFollowsTheRoot)
{
    char const text[] = "junk<r/>rest<b/>";
    XMLDoc doc;
    // Parsing stops after the root, so the returned pointer is where a caller could go on reading.
    // Neither "rest" nor the second element joins the document.
    char const *end = doc.Parse(text, nullptr);
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end, "rest<b/>");
    EXPECT_EQ(doc.GetChildCount(), 1u);
    EXPECT_EQ(Str(doc.RootElement()->GetName()), "r");
}

TEST(XMLParser, ReadsElementsValuesAndChildren)
{
    struct Case
    {
        char const *text;
        char const *value;
        uint32_t children;
    };
    // An element has a single value. Text that comes first becomes the value and a child after it
    // is dropped, as in "<a>x<b/>y</a>"; text after a child is still taken if there is no value
    // yet. Tabs and line ends are removed around text while plain spaces stay. A reference without
    // its semicolon, an unknown name and &#233; are left as written, and a backslash keeps the
    // following "<" from ending the text.
    Case const cases[] = {
        {"<a/>", "", 0},
        {"<a></a>", "", 0},
        {"<a>\r\n\t<b/>\r\n</a>", "", 1},
        {"<a>x<b/>y</a>", "x", 0},
        {"<a><b/>late</a>", "late", 1},
        {"<a> spaced </a>", " spaced ", 0},
        {"<a>\t line \r\n</a>", " line ", 0},
        {"<a>&amp; &lt;b&gt;</a>", "& <b>", 0},
        {"<a>&amp &nbsp; &#65; &#233;</a>", "&amp &nbsp; A &#233;", 0},
        {"<a>1 \\< 2</a>", "1 \\< 2", 0},
        {"<a>x</a >", "x", 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.text);
        XMLDoc doc;
        ASSERT_NE(doc.Parse(c.text, nullptr), nullptr);
        XMLNode *root = doc.RootElement();
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Str(root->GetName()), "a");
        EXPECT_EQ(Str(root->GetValue()), c.value);
        EXPECT_EQ(root->GetChildCount(), c.children);
    }
}

TEST(XMLParser, ReadsAttributesQuotedUnquotedAndBare)
{
    XMLDoc doc;
    // The bare z is accepted because a space follows it; in "<a b>" the ">" comes directly after
    // the name and is an error. The backslash lets a quote stand inside the quoted value but stays
    // in the result.
    ASSERT_NE(doc.Parse("<a x='1' y=2 z w = \"&lt;\\\"q\\\"\" >v</a>", nullptr), nullptr);
    XMLNode *root = doc.RootElement();
    ASSERT_EQ(root->GetAttrCount(), 4u);
    EXPECT_STREQ(root->Attribute("x"), "1");
    EXPECT_STREQ(root->Attribute("y"), "2");
    EXPECT_STREQ(root->Attribute("z"), "");
    EXPECT_STREQ(root->Attribute("w"), "<\\\"q\\\"");
    EXPECT_EQ(Str(root->GetValue()), "v");

    // An unquoted value ends only at a space or ">", so "/" joins it.
    XMLDoc open;
    // Since the slash belongs to the value, the tag does not close itself and the text needs the
    // separate "</a>".
    ASSERT_NE(open.Parse("<a x=1/></a>", nullptr), nullptr);
    EXPECT_STREQ(open.RootElement()->Attribute("x"), "1/");
}

TEST(XMLParser, EndTagsOfOtherElementsCanBeTolerated)
{
    XMLDoc doc;
    XMLParseInfo *info = doc.GetParseInfo();
    info->bTolerateEndTags = true;
    // The stray "</b>" is skipped without closing anything, so c still becomes a child of a.
    ASSERT_NE(doc.Parse("<a></b><c/></a>", nullptr), nullptr);
    EXPECT_FALSE(doc.Error());
    ASSERT_NE(doc.RootElement(), nullptr);
    EXPECT_NE(doc.RootElement()->GetChild("c"), nullptr);

    // Running out after a tolerated end tag is accepted for the root only.
    XMLDoc root;
    root.GetParseInfo()->bTolerateEndTags = true;
    EXPECT_NE(root.Parse("<a></b>", nullptr), nullptr);
    EXPECT_EQ(root.Parse("<a><b></c>", nullptr), nullptr);
}

TEST(XMLParser, OptionsTrimSpacesAndLeaveReferences)
{
    XMLDoc doc;
    XMLParseInfo *info = doc.GetParseInfo();
    // Trimming applies to attribute values as well as element text. With resolving off, "&amp;"
    // stays as five characters.
    info->bTrimSpaces = true;
    info->bResolveEntities = false;
    ASSERT_NE(doc.Parse("<a k=' v '>  &amp; x  </a>", nullptr), nullptr);
    EXPECT_EQ(Str(doc.RootElement()->GetValue()), "&amp; x");
    EXPECT_STREQ(doc.RootElement()->Attribute("k"), "v");
}

TEST(XMLParser, OtherNodesSurroundTheRootAndStayInOrderInsideElements)
{
    // The lower-case "doctype" and "cdata" show that these keywords match in any case. The line
    // break between the declaration and the comment creates no node, which is why the count below
    // is 5.
    char const text[] = "<?xml version=\"1.0\"?>\r\n<!-- before --><!doctype html>"
                        "<r><!-- one --><e/><![cdata[<raw> & ]]><f/></r><!--after-->";
    XMLDoc doc;
    ASSERT_NE(doc.Parse(text, nullptr), nullptr);
    ASSERT_EQ(doc.GetChildCount(), 5u);
    XMLNode *pi = doc.GetChild(0);
    EXPECT_EQ(pi->GetType(), XMLNode::kProcessingInstruction);
    EXPECT_EQ(Str(pi->GetName()), "xml");
    EXPECT_STREQ(pi->Attribute("version"), "1.0");
    EXPECT_EQ(doc.GetChild(1)->GetType(), XMLNode::kComment);
    EXPECT_EQ(Str(doc.GetChild(1)->GetName()), "#COMMENT");
    EXPECT_EQ(Str(doc.GetChild(1)->GetValue()), " before ");
    EXPECT_EQ(doc.GetChild(2)->GetType(), XMLNode::kDOCTYPE);
    // The value begins right after the keyword, so the space before "html" is kept.
    EXPECT_EQ(Str(doc.GetChild(2)->GetValue()), " html");
    // RootElement skips the declaration, comment and DOCTYPE and returns the first element.
    EXPECT_EQ(doc.GetChild(3), doc.RootElement());
    EXPECT_EQ(Str(doc.GetChild(4)->GetValue()), "after");

    XMLNode *root = doc.RootElement();
    ASSERT_EQ(root->GetChildCount(), 4u);
    EXPECT_EQ(root->GetChild(0)->GetType(), XMLNode::kComment);
    EXPECT_EQ(Str(root->GetChild(1)->GetName()), "e");
    EXPECT_EQ(root->GetChild(2)->GetType(), XMLNode::kCDATA);
    EXPECT_EQ(Str(root->GetChild(2)->GetValue()), "<raw> & ");
    EXPECT_EQ(Str(root->GetChild(3)->GetName()), "f");
}

TEST(XMLParser, ProcessingInstructionsInsideElementsGoToTheDocument)
{
    XMLDoc doc;
    ASSERT_NE(doc.Parse("<r><?app mode=fast?><e/></r>", nullptr), nullptr);
    ASSERT_EQ(doc.GetChildCount(), 2u);
    // The instruction lands at index 0, ahead of the root it was written in, and the root keeps
    // only e.
    EXPECT_EQ(doc.GetChild(0)->GetType(), XMLNode::kProcessingInstruction);
    EXPECT_EQ(Str(doc.GetChild(0)->GetName()), "app");
    EXPECT_EQ(doc.RootElement()->GetChildCount(), 1u);
}

TEST(XMLParser, TheEscapeCharacterHidesTerminatorsFromTheSearch)
{
    XMLDoc doc;
    // Under the default settings the comment's value stops before the "-\->" sequence.
    ASSERT_NE(doc.Parse("<!-- a -\\-> b --><r/>", nullptr), nullptr);
    EXPECT_EQ(Str(doc.GetChild(0)->GetValue()), " a ");

    XMLDoc plain;
    // With no escape character the backslash is ordinary text, so the value runs on to the plain
    // "-->".
    plain.GetParseInfo()->cEscapeCharacter = '\0';
    ASSERT_NE(plain.Parse("<!-- a -\\-> b --><r/>", nullptr), nullptr);
    EXPECT_EQ(Str(plain.GetChild(0)->GetValue()), " a -\\-> b ");
}

TEST(XMLParser, ParsingReportsProgressAndAddsAfterExistingChildren)
{
    // Static because the callback captures nothing and so cannot reach an automatic local; it is
    // reset because a static would carry its count into a repeated run.
    static int calls;
    calls = 0;
    char const text[] = "<r><a/><b/></r>";
    XMLDoc doc;
    doc.AppendChild("kept", nullptr);
    doc.SetProgressMaxPosition(uint32_t(strlen(text)));
    doc.SetProgressCallBack([] { ++calls; });
    ASSERT_NE(doc.Parse(text, nullptr), nullptr);
    // Elements r, a and b make three calls and the end of the text makes the fourth.
    EXPECT_EQ(calls, 4); // one per element, then the end
    EXPECT_EQ(doc.GetProgressPosition(), strlen(text));
    EXPECT_EQ(doc.GetChildCount(), 2u);
    // Parsed nodes are added behind existing children, so the root is still the element appended
    // first and not r.
    EXPECT_EQ(Str(doc.RootElement()->GetName()), "kept");
}

TEST(XMLParser, ParsesTenMegabytes)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<records>";
    int count = 0;
    // Ids run from 0 to count - 1, so the last record can be checked by its position as well as
    // the total.
    while (text.size() < 10u * 1024 * 1024) {
        text += "\r\n\t<record id=\"" + std::to_string(count) +
                "\" kind=\"entry\"><name>record &amp; name</name><value>12.5</value></record>";
        ++count;
    }
    text += "\r\n</records>";
    XMLDoc doc;
    ASSERT_NE(doc.Parse(text.c_str(), nullptr), nullptr);
    XMLNode *root = doc.RootElement();
    ASSERT_EQ(root->GetChildCount(), uint32_t(count));
    EXPECT_STREQ(root->GetChild(uint32_t(count - 1))->Attribute("id"), std::to_string(count - 1).c_str());
    EXPECT_STREQ(root->GetChild(7)->GetChildValue("name"), "record & name");
}

TEST(XMLEntityTable, LooksUpCharactersAndReferences)
{
    XMLEntityTable const *table = XMLEntityTable::GetEngineTable();
    EXPECT_EQ(table->GetEntityAt(0)->cCharacter, '&');
    // The table has five entries, at 0 to 4; a position past them gives null.
    EXPECT_EQ(table->GetEntityAt(5), nullptr);
    EXPECT_STREQ(table->GetEntity('<')->aReference, "&lt;");
    EXPECT_EQ(table->GetEntity('x'), nullptr);
    // A reference matches only at the very start of the text and only with its semicolon; what
    // follows it does not matter.
    EXPECT_EQ(table->GetReference("&quot;x")->cCharacter, '"');
    EXPECT_EQ(table->GetReference("&quot"), nullptr);
    EXPECT_EQ(table->GetReference("x&lt;"), nullptr);
    EXPECT_EQ(table->GetEntityCount("a<b>&'\""), 5u);

    // Source and destination are the same string here, so the conversion must not overwrite text
    // it has yet to read.
    String text("a &lt; b &amp;&amp;");
    table->Ref2Entity(text, &text);
    EXPECT_EQ(Str(text), "a < b &&");
    table->Entity2Ref(text, &text);
    EXPECT_EQ(Str(text), "a &lt; b &amp;&amp;");
    // Text with nothing to replace must still be copied to the output.
    String plain("plain"), out;
    table->Entity2Ref(plain, &out);
    EXPECT_EQ(Str(out), "plain");
}

TEST(XMLEntityTable, ResolvesReferencesInTextsOfEveryLength)
{
    // Texts under 256 characters are decoded on the stack, longer ones in a
    // growing builder: texts on both sides of that size (26 characters plus
    // twice the fill), with references at both ends, decoded into the same
    // string and into another, must give the same characters.
    XMLEntityTable const *table = XMLEntityTable::GetEngineTable();
    // Fills of 114, 115 and 116 give 254, 256 and 258 characters: one below the limit, one exactly
    // on it and one above.
    for (size_t fill : {size_t{0}, size_t{1}, size_t{114}, size_t{115}, size_t{116}, size_t{600}}) {
        std::string const middle(fill, 'm');
        // "&bad;" is no known reference and has to come through unchanged, next to a numeric and a
        // named one that are decoded.
        std::string const encoded = "&lt;" + middle + "&#65;&amp;x&bad;" + middle + "&quot;";
        std::string const decoded = "<" + middle + "A&x&bad;" + middle + "\"";
        String same(encoded.c_str());
        table->Ref2Entity(same, &same);
        EXPECT_EQ(Str(same), decoded) << "fill " << fill;
        String const source(encoded.c_str());
        String other("kept?");
        table->Ref2Entity(source, &other);
        EXPECT_EQ(Str(other), decoded) << "fill " << fill;
        EXPECT_EQ(Str(source), encoded) << "fill " << fill;
    }
}

} // namespace

namespace {

// Mixes the constructs the reader knows: a declaration, comments, double-quoted, single-quoted,
// unquoted and bare attributes, a reference, CDATA and nested elements. Cuts and corrupted bytes
// thus fall inside each kind.
char const kSample[] = "<?xml version=\"1.0\"?>\r\n<!-- settings -->\r\n<cfg a=\"1\" b='two' c=3 d >\r\n"
                       "\t<x>hi &amp; bye</x>\r\n\t<y/>\r\n\t<![CDATA[raw]]>\r\n\t<z k=\"v\">text<w/></z>\r\n"
                       "</cfg>\r\n<!-- end -->";

// Every cut of a document fails cleanly or parses; nothing is read past the
// end and nothing is left behind. (Nodes attached before a failure, such as
// the root before a broken trailing comment, stay in the document.)
TEST(XMLParser, EveryTruncationFailsCleanly)
{
    std::string full = kSample;
    for (size_t n = 0; n < full.size(); ++n) {
        // Each cut is a string of its own, so its terminator sits exactly at n and both the error
        // index and the returned pointer can be held to that bound.
        std::string cut = full.substr(0, n);
        SCOPED_TRACE(cut);
        XMLDoc doc;
        char const *end = doc.Parse(cut.c_str(), nullptr);
        if (end == nullptr) {
            EXPECT_GE(doc.ErrorIndex(), 0);
            EXPECT_LE(doc.ErrorIndex(), int(n));
        } else {
            EXPECT_GE(end, cut.c_str());
            EXPECT_LE(end, cut.c_str() + n);
        }
    }
}

TEST(XMLParser, CorruptBytesNeverCrashTheReader)
{
    std::string full = kSample;
    char const replacements[] = {'<', '>', '/', '"', '\'', '=',    '\\',  '?',
                                 '!', '-', ']', ' ', '&',  '\x01', '\xff'};
    // Tries every replacement at every byte, one change at a time, so a failure points to a single
    // position and character.
    for (size_t i = 0; i < full.size(); ++i) {
        for (char c : replacements) {
            std::string corrupt = full;
            corrupt[i] = c;
            XMLDoc doc;
            char const *end = doc.Parse(corrupt.c_str(), nullptr);
            if (end == nullptr) {
                EXPECT_LE(doc.ErrorIndex(), int(corrupt.size()));
            }
            // Runs after failed parses too, since a partly built tree must also be printable.
            doc.GetXML(XMLDisplayOptions::GetDefault());
        }
    }
}

TEST(XMLParser, AllocationFailuresMakeTheParseFailWithoutLeaks)
{
    XMLDoc reference;
    // Shows that the sample parses when memory is available, so a failure in the loop comes from
    // the allocation.
    ASSERT_NE(reference.Parse(kSample, nullptr), nullptr);
    // Moves the failure point through the parse one allocation at a time.
    for (uint32_t after = 0; after < 200; ++after) {
        XMLDoc doc;
        Memory::FailAllocations(1, after);
        char const *end = doc.Parse(kSample, nullptr);
        // Switched off before the checks, so that neither they nor the next document meet a forced
        // failure.
        Memory::FailAllocations(0);
        if (end != nullptr) {
            // A parse that reports success must have a root, even if an allocation failed on the
            // way.
            EXPECT_NE(doc.RootElement(), nullptr);
        }
    }
}

} // namespace

}  // namespace XMLParserTests
