/*
 * Calls the XML callbacks by id, as plug-in code would, and checks what they answer for elements,
 * attributes, whole documents and transfers. Records go in through Call and come back in aResults;
 * small helpers check their count or type and unwrap them, so that one call's result can feed the
 * next. Whether two handles name the same node is decided by comparing the objects behind them. A
 * recording cache, shared through XMLRecordingCache::Get(), stands in for the host's, so a
 * transfer is a list of calls plus files and statuses that the test plants itself.
 */
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "files/File.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Buffer.h"
#include "kernel/Kernel.h"

#include "tests/scriptapi/XMLRecordingCache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace AINativeAPI_XMLTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace XmlId {
// The other XML tests repeat the ids they use under the same names, so a value changed here has to
// change there as well.
constexpr unsigned int getRootElement = 0xCC3FFF50u;
constexpr unsigned int getElementName = 0x7DF9C81Du;
constexpr unsigned int setElementName = 0x02E77B6Au;
constexpr unsigned int getElementValue = 0x97314B6Eu;
constexpr unsigned int setElementValue = 0x592FB142u;
constexpr unsigned int getElementChildCount = 0x29781627u;
constexpr unsigned int getElementChildAt = 0x13798F6Du;
constexpr unsigned int getElementAttributeCount = 0xCF6D3528u;
constexpr unsigned int getElementAttributeAt = 0xE0A6BB0Fu;
constexpr unsigned int getElementAttributeWithName = 0xBC1804D7u;
constexpr unsigned int getElementParent = 0xB6BA9EB6u;
constexpr unsigned int getElementFirstChild = 0xCCD11AAAu;
constexpr unsigned int getElementNextSibling = 0x2568E166u;
constexpr unsigned int getElementFirstChildWithName = 0xCFEFA36Bu;
constexpr unsigned int getElementNextSiblingWithName = 0x9C9E7823u;
constexpr unsigned int appendElementChild = 0xE532D37Fu;
constexpr unsigned int insertElementChildAt = 0xBDAB8EAEu;
constexpr unsigned int appendElementChildElement = 0x3A37F30Au;
constexpr unsigned int insertElementChildElementAt = 0xBE224D91u;
constexpr unsigned int removeElementChildAt = 0xE9E2BC37u;
constexpr unsigned int removeElementChild = 0xC2F7DDFAu;
constexpr unsigned int appendElementAttribute = 0xD7FE4C99u;
constexpr unsigned int removeElementAttributeAt = 0xADE647D3u;
constexpr unsigned int removeElementAttribute = 0x1460B1FAu;
constexpr unsigned int getAttributeName = 0x47F23EB7u;
constexpr unsigned int setAttributeName = 0x75E44CAEu;
constexpr unsigned int getAttributeValue = 0xA1080A6Eu;
constexpr unsigned int setAttributeValue = 0xC551B4DCu;
constexpr unsigned int empty = 0xF47DA3D4u;
constexpr unsigned int toString = 0xC04634D9u;
constexpr unsigned int createFromString = 0xDD46F9E5u;
constexpr unsigned int send = 0x14EB8309u;
constexpr unsigned int receive = 0x32060199u;
constexpr unsigned int getSendStatus = 0xDD3484F3u;
constexpr unsigned int getReceiveStatus = 0xD748C5B1u;
constexpr unsigned int newInstance = 0xFF6B159Bu;
constexpr unsigned int copy = 0xFE220246u;
} // namespace XmlId

using XMLTestSupport::XMLRecordingCache;

// The recording cache is one shared instance, so SetUp and TearDown install and remove it around
// each test. Tests mostly keep their XMLObject in a local variable and hand out handles to it, so
// the object has to outlive the records that name it.
class NativeXMLTest : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the cache is installed into and
        // removed from pKernel between the two.
        NativeObjectFixture::SetUp();
        XMLRecordingCache::Install(pKernel);
        // Uploads not yet known read -1, and reads are recorded.
        XMLRecordingCache::Get().fDefaultSendStatus = -1.0f;
        XMLRecordingCache::Get().bNoteReads = true;
    }
    void TearDown() override
    {
        XMLRecordingCache::Remove(pKernel);
        NativeObjectFixture::TearDown();
    }

    // The one result of a call, checked for its count.
    Record One(unsigned int id, std::initializer_list<Record> arguments)
    {
        // ASSERT macros only work in functions returning void, so a wrong count is reported and
        // the helper still returns whatever aResults[0] holds. One failed call can therefore bring
        // further failures after it.
        EXPECT_EQ(Call(id, arguments), 1) << std::hex << id;
        return aResults[0];
    }
    std::string Text(unsigned int id, std::initializer_list<Record> arguments)
    {
        Record const result = One(id, arguments);
        // The type check is what tells an empty text from nil: a null string is turned into ""
        // below, because a std::string must not be built from null.
        EXPECT_EQ(result.GetType(), Record::eTypeString) << std::hex << id;
        return result.GetStringValue() != nullptr ? result.GetStringValue() : "";
    }
    float Number(unsigned int id, std::initializer_list<Record> arguments)
    {
        Record const result = One(id, arguments);
        // Callers compare the number exactly. That works because the expected values, such as 3,
        // 0.5 and 0.25, have exact float forms.
        EXPECT_EQ(result.GetType(), Record::eTypeNumber) << std::hex << id;
        return result.GetNumberValue();
    }
    bool Flag(unsigned int id, std::initializer_list<Record> arguments)
    {
        Record const result = One(id, arguments);
        // A refusal has to be a boolean false; a nil result fails here even where the caller
        // expects false.
        EXPECT_EQ(result.GetType(), Record::eTypeBoolean) << std::hex << id;
        return result.GetBooleanValue();
    }
    // What a handle record names; null for nil or no entry.
    void *Target(Record const &record)
    {
        // Other record types are turned away before HandleOf is asked for a handle. Nil and
        // forgotten handles both give null, so two equal targets show a shared node only if one of
        // them is known to be there.
        if (record.GetType() != Record::eTypeHandle)
            return nullptr;
        Handle const *entry = pStack->GetTemporaryHandle(HandleOf(record));
        return entry != nullptr ? entry->GetObject() : nullptr;
    }
    // The names of an element's children, "a,b,c", read through the
    // callbacks.
    std::string Children(Record const &element)
    {
        std::string text;
        // The count is read once and then every index below it is fetched, so a comparison of
        // names also checks that getElementChildCount and getElementChildAt agree. An element
        // without children gives "".
        float const count = Number(XmlId::getElementChildCount, {element});
        for (int i = 0; i < int(count); ++i) {
            Record const child = One(XmlId::getElementChildAt, {element, float(i)});
            if (i > 0)
                text += ',';
            text += Text(XmlId::getElementName, {child});
        }
        return text;
    }
    Record Root(XMLObject &object, char const *text)
    {
        // Parses straight into the object, not through createFromString, and only then asks for
        // the root through the callback. The object stays the caller's and must live as long as
        // the returned record is used.
        EXPECT_TRUE(object.CreateFromString(text)) << text;
        return One(XmlId::getRootElement, {H(&object, AIStack::eHandleXMLObject)});
    }
    int Warnings(char const *start)
    {
        int found = 0;
        // rfind with position 0 can match only at the start of the line, so this counts warnings
        // beginning with `start`. It covers all lines held so far, so a test that wants only its
        // own clears Lines() first.
        for (ScriptTest::LogLine const &line : Lines())
            found += line.level == 'W' && line.text.rfind(start, 0) == 0 ? 1 : 0;
        return found;
    }
};

TEST_F(NativeXMLTest, InsertionPlacesBeforeTheFirstAfterTheIndexedOrAtTheEnd)
{
    struct Case
    {
        float index;
        char const *order;
        // Where the new child is expected, counted from 0. With three children, index 1 goes after
        // B and lands at 2, and index 2 goes after C and lands at 3, just as appending does. No
        // index in the table gives position 1, between A and B.
        int position;
    };
    // Index 0 goes first; 1 to n - 1 go after child `index`; n and beyond,
    // -1 included, go last.
    Case const cases[] = {
        {0.0f, "new,A,B,C", 0}, {1.0f, "A,B,new,C", 2}, {2.0f, "A,B,C,new", 3},
        {3.0f, "A,B,C,new", 3}, {7.0f, "A,B,C,new", 3}, {-1.0f, "A,B,C,new", 3},
    };
    // Both ways of inserting must follow the same index rule: one makes the element from a name
    // and a value, the other copies an element given by handle.
    for (unsigned int id : {XmlId::insertElementChildAt, XmlId::insertElementChildElementAt}) {
        for (Case const &c : cases) {
            // Both documents are made anew for each case, since an insertion changes the child
            // count on which the meaning of the index depends. The element to copy lives in an
            // object of its own, so the copy crosses from one document to another.
            XMLObject other;
            Record const made = Root(other, "<new v='1'><deep/></new>");
            XMLObject object;
            Record const root = Root(object, "<r><A/><B/><C/></r>");
            Record const inserted = id == XmlId::insertElementChildAt
                                        ? One(id, {root, c.index, "new", "text"})
                                        : One(id, {root, c.index, made});
            EXPECT_EQ(Children(root), c.order) << std::hex << id << " " << c.index;
            // The names alone would not show that the returned handle is the right one; this ties
            // it to the node found at the expected position.
            EXPECT_EQ(Target(inserted), Target(One(XmlId::getElementChildAt, {root, float(c.position)})))
                << c.index;
            if (id == XmlId::insertElementChildAt) {
                EXPECT_EQ(Text(XmlId::getElementValue, {inserted}), "text");
            } else {
                // A copy: the node copied stays, and is not the one placed.
                EXPECT_NE(Target(inserted), Target(made));
                // The one child is <deep/>, so the copy took the subtree along and not just the
                // element.
                EXPECT_EQ(Number(XmlId::getElementChildCount, {inserted}), 1.0f);
                // The source still prints whole. The printed form differs from the parsed text:
                // single quotes become double, a blank follows the last attribute, and lines end
                // in CR LF with a tab for each level.
                EXPECT_EQ(Text(XmlId::toString, {made}), "<new v=\"1\" >\r\n\t<deep/>\r\n</new>");
            }
        }
    }
    // The first child of an empty element goes in at any index.
    XMLObject object;
    Record const root = Root(object, "<r/>");
    // With no children there is nothing to go before or after, so index 0 has to work without a
    // neighbour.
    EXPECT_NE(Target(One(XmlId::insertElementChildAt, {root, 0.0f, "only", ""})), nullptr);
    EXPECT_EQ(Children(root), "only");
}

TEST_F(NativeXMLTest, AnElementWithAValueRefusesEveryNewChild)
{
    XMLObject object;
    Record const root = Root(object, "<r><a/></r>");
    // The handle is taken while the root has no value yet; it later serves as the element to copy.
    Record const a = One(XmlId::getElementFirstChild, {root});
    // A setter leaves no result, so Call gives 0. The value is accepted although the root already
    // has a child, and that child stays.
    EXPECT_EQ(Call(XmlId::setElementValue, {root, "v"}), 0);
    Record const nil;
    EXPECT_TRUE(One(XmlId::appendElementChild, {root, "b", ""}).IsNil());
    EXPECT_TRUE(One(XmlId::insertElementChildAt, {root, 0.0f, "b", ""}).IsNil());
    EXPECT_TRUE(One(XmlId::insertElementChildAt, {root, 5.0f, "b", ""}).IsNil());
    EXPECT_TRUE(One(XmlId::appendElementChildElement, {root, a}).IsNil());
    EXPECT_TRUE(One(XmlId::insertElementChildElementAt, {root, 0.0f, a}).IsNil());
    // None of the five refused calls left a partial change behind.
    EXPECT_EQ(Children(root), "a");
    // Without its value it takes them again.
    Call(XmlId::setElementValue, {root, ""});
    Record const b = One(XmlId::appendElementChild, {root, "b", "w"});
    EXPECT_EQ(Text(XmlId::getElementValue, {b}), "w");
    // The element appended is already a child of this root. It is copied and not moved, which is
    // why "a" then appears both first and last.
    EXPECT_NE(Target(One(XmlId::appendElementChildElement, {root, a})), nullptr);
    EXPECT_EQ(Children(root), "a,b,a");
    // A child handle that names nothing inserts nothing.
    EXPECT_TRUE(One(XmlId::insertElementChildElementAt, {root, 0.0f, nil}).IsNil());
    EXPECT_TRUE(One(XmlId::appendElementChildElement, {root, nil}).IsNil());
    EXPECT_EQ(Children(root), "a,b,a");
}

TEST_F(NativeXMLTest, WalksNamesAndEditsElementsAndAttributes)
{
    XMLObject object;
    // Two children share the name "a" with "b" between them, so a search by name from the first
    // has to skip a sibling to reach the third.
    Record const root = Root(object, "<r><a/><b>t</b><a/></r>");
    Record const nil;
    EXPECT_EQ(Text(XmlId::getElementName, {root}), "r");
    EXPECT_TRUE(One(XmlId::getElementParent, {root}).IsNil());
    Record const first = One(XmlId::getElementFirstChild, {root});
    EXPECT_EQ(Target(One(XmlId::getElementParent, {first})), Target(root));
    // Without a name the first child or next sibling of any name; an empty
    // name finds no child.
    EXPECT_EQ(Target(One(XmlId::getElementFirstChildWithName, {root, nil})), Target(first));
    EXPECT_TRUE(One(XmlId::getElementFirstChildWithName, {root, ""}).IsNil());
    // Anything but a text or a number names no child either: a boolean or a
    // handle also gives the first child; a number is its text.
    Record flag;
    // False is used so that the result cannot come from the value being true; the type alone
    // decides.
    flag.SetBooleanValue(false);
    EXPECT_EQ(Target(One(XmlId::getElementFirstChildWithName, {root, flag})), Target(first));
    EXPECT_EQ(Target(One(XmlId::getElementFirstChildWithName, {root, root})), Target(first));
    // The number is looked up as the text "5", and no child has that name yet. Only the later
    // renaming of the second child, also with a number, gives one.
    EXPECT_TRUE(One(XmlId::getElementFirstChildWithName, {root, 5.0f}).IsNil());
    EXPECT_EQ(Text(XmlId::getElementName, {One(XmlId::getElementFirstChildWithName, {root, "b"})}), "b");
    Record const second = One(XmlId::getElementNextSibling, {first});
    EXPECT_EQ(Text(XmlId::getElementName, {second}), "b");
    EXPECT_EQ(Target(One(XmlId::getElementNextSiblingWithName, {first, nil})), Target(second));
    Record const third = One(XmlId::getElementNextSiblingWithName, {first, "a"});
    EXPECT_EQ(Target(third), Target(One(XmlId::getElementChildAt, {root, 2.0f})));
    EXPECT_TRUE(One(XmlId::getElementNextSibling, {third}).IsNil());
    // The index equals the child count, the first one out of range.
    EXPECT_TRUE(One(XmlId::getElementChildAt, {root, 3.0f}).IsNil());
    EXPECT_EQ(Text(XmlId::getElementValue, {second}), "t");
    Call(XmlId::setElementName, {second, 5.0f});
    EXPECT_EQ(Text(XmlId::getElementName, {second}), "5");

    // Two attributes of one name: both are kept, the lookup finds the first.
    Record const x1 = One(XmlId::appendElementAttribute, {root, "x", "1"});
    One(XmlId::appendElementAttribute, {root, "x", "2"});
    Record const y = One(XmlId::appendElementAttribute, {root, "y", "3"});
    EXPECT_EQ(Number(XmlId::getElementAttributeCount, {root}), 3.0f);
    EXPECT_EQ(Target(One(XmlId::getElementAttributeWithName, {root, "x"})), Target(x1));
    EXPECT_TRUE(One(XmlId::getElementAttributeWithName, {root, ""}).IsNil());
    // Index 1 is the second "x", which the lookup by name does not reach.
    EXPECT_EQ(Text(XmlId::getAttributeValue, {One(XmlId::getElementAttributeAt, {root, 1.0f})}), "2");
    EXPECT_TRUE(One(XmlId::getElementAttributeAt, {root, 3.0f}).IsNil());
    // Both name ids read an element's or an attribute's name; the value
    // getter reads attributes only.
    EXPECT_EQ(Text(XmlId::getElementName, {y}), "y");
    EXPECT_EQ(Text(XmlId::getAttributeName, {y}), "y");
    EXPECT_EQ(Text(XmlId::getAttributeName, {root}), "r");
    EXPECT_EQ(Text(XmlId::getAttributeValue, {root}), "");
    EXPECT_EQ(Text(XmlId::getElementValue, {y}), "");
    EXPECT_EQ(Call(XmlId::setAttributeName, {y, "z"}), 0);
    EXPECT_EQ(Call(XmlId::setAttributeValue, {y, 4.5f}), 0);
    EXPECT_EQ(Text(XmlId::toString, {first}), "<a/>");
    // The attributes are x, x and the one now named z. Removing index 0 twice takes both x, as the
    // rest move down; index 9 removes nothing. One is left, and y still names it although its
    // position went from 2 to 0.
    Call(XmlId::removeElementAttributeAt, {root, 0.0f});
    Call(XmlId::removeElementAttributeAt, {root, 0.0f});
    Call(XmlId::removeElementAttributeAt, {root, 9.0f});
    EXPECT_EQ(Number(XmlId::getElementAttributeCount, {root}), 1.0f);
    EXPECT_EQ(Text(XmlId::getAttributeName, {y}), "z");
    // The number 4.5 given to the setter was stored as its text.
    EXPECT_EQ(Text(XmlId::getAttributeValue, {y}), "4.5");
    Call(XmlId::removeElementAttribute, {root, y});
    EXPECT_EQ(Number(XmlId::getElementAttributeCount, {root}), 0.0f);
    // The handle of a removed attribute names nothing.
    EXPECT_EQ(Text(XmlId::getAttributeName, {y}), "");

    // Removing out of range does nothing; removing a child by handle or
    // index takes it out.
    Call(XmlId::removeElementChildAt, {root, 5.0f});
    EXPECT_EQ(Children(root), "a,5,a");
    // The children go from a,5,a to a,a by handle, and then to the last a by index. The middle one
    // had been renamed to "5", but its handle still finds it.
    Call(XmlId::removeElementChild, {root, second});
    Call(XmlId::removeElementChildAt, {root, 0.0f});
    EXPECT_EQ(Children(root), "a");
    // The name was "5" before the removal; "" shows that the handle was forgotten along with its
    // element.
    EXPECT_EQ(Text(XmlId::getElementName, {second}), "");
}

TEST_F(NativeXMLTest, CopiesAreApartAndMissingHandlesGiveTheNeutralResults)
{
    XMLObject source;
    Record const from = Root(source, "<s><k>v</k></s>");
    XMLObject object;
    Record const root = Root(object, "<r/>");
    // The element comes from another object's document, so a change made through the copy would
    // show in the source if the two shared anything.
    Record const copied =
        One(XmlId::appendElementChildElement, {root, One(XmlId::getElementFirstChild, {from})});
    Call(XmlId::setElementValue, {copied, "changed"});
    EXPECT_EQ(Text(XmlId::toString, {from}), "<s>\r\n\t<k>v</k>\r\n</s>");
    EXPECT_EQ(Text(XmlId::toString, {root}), "<r>\r\n\t<k>changed</k>\r\n</r>");

    Record const nil;
    // A handle to a live object but of the wrong kind, so the callbacks have to check the kind and
    // not only that something is there.
    Record const wrongKind = H(&object, AIStack::eHandleXMLObject);
    // The result keeps its type even when the handle is of no use: "" for texts, 0 for counts, nil
    // for elements and attributes. Plug-in code can go on without a check after each call.
    for (Record const &bad : {nil, wrongKind}) {
        EXPECT_EQ(Text(XmlId::getElementName, {bad}), "");
        EXPECT_EQ(Text(XmlId::getElementValue, {bad}), "");
        EXPECT_EQ(Text(XmlId::toString, {bad}), "");
        EXPECT_EQ(Number(XmlId::getElementChildCount, {bad}), 0.0f);
        EXPECT_EQ(Number(XmlId::getElementAttributeCount, {bad}), 0.0f);
        EXPECT_TRUE(One(XmlId::getElementChildAt, {bad, 0.0f}).IsNil());
        EXPECT_TRUE(One(XmlId::getElementFirstChildWithName, {bad, nil}).IsNil());
        EXPECT_TRUE(One(XmlId::appendElementChild, {bad, "a", ""}).IsNil());
        EXPECT_TRUE(One(XmlId::appendElementAttribute, {bad, "a", ""}).IsNil());
        EXPECT_TRUE(One(XmlId::insertElementChildAt, {bad, 0.0f, "a", ""}).IsNil());
        EXPECT_EQ(Call(XmlId::setElementName, {bad, "n"}), 0);
    }
    EXPECT_TRUE(One(XmlId::getRootElement, {nil}).IsNil());
    // The mix-up the other way round: an element handle where the callback wants the object.
    EXPECT_TRUE(One(XmlId::getRootElement, {root}).IsNil());
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {root}), -1.0f);
    EXPECT_EQ(Number(XmlId::getSendStatus, {nil}), -1.0f);
    EXPECT_FALSE(Flag(XmlId::send, {nil, "u"}));
    EXPECT_FALSE(Flag(XmlId::receive, {nil, "u"}));
    EXPECT_FALSE(Flag(XmlId::createFromString, {root, "<a/>"}));
    // The refused createFromString must not have reached the document that the element belongs to.
    EXPECT_EQ(Text(XmlId::getElementName, {root}), "r");
    // The refused send and receive stopped before touching the cache.
    EXPECT_TRUE(XMLRecordingCache::Get().aCalls.empty());
}

TEST_F(NativeXMLTest, DocumentsAreMadeParsedEmptiedAndCopied)
{
    Record const made = One(XmlId::newInstance, {});
    Handle const *entry = pStack->GetTemporaryHandle(HandleOf(made));
    // ASSERT because the entry is dereferenced next.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), uint32_t(AIStack::eHandleXMLObject));
    Record const root = One(XmlId::getRootElement, {made});
    EXPECT_EQ(Text(XmlId::toString, {root}), "<xml/>");
    EXPECT_EQ(Number(XmlId::getElementChildCount, {root}), 0.0f);

    XMLObject object;
    Record const h = H(&object, AIStack::eHandleXMLObject);
    // Blanks around the root and between the elements do not hinder the parse.
    EXPECT_TRUE(Flag(XmlId::createFromString, {h, " <a>\n <b/></a> "}));
    EXPECT_EQ(Text(XmlId::getElementName, {One(XmlId::getRootElement, {h})}), "a");
    // No text, or an empty one, changes nothing.
    EXPECT_FALSE(Flag(XmlId::createFromString, {h, ""}));
    // Here the text argument is left out altogether, which counts the same as an empty one.
    EXPECT_FALSE(Flag(XmlId::createFromString, {h}));
    EXPECT_EQ(Text(XmlId::getElementName, {One(XmlId::getRootElement, {h})}), "a");
    // Text without its closing tag leaves the default document.
    EXPECT_FALSE(Flag(XmlId::createFromString, {h, "<a><b>"}));
    EXPECT_EQ(Text(XmlId::toString, {One(XmlId::getRootElement, {h})}), "<xml/>");

    // copy replaces the document; onto itself it changes nothing.
    ASSERT_TRUE(Flag(XmlId::createFromString, {h, "<a><b/></a>"}));
    // The destination comes first and the source second.
    Call(XmlId::copy, {made, h});
    EXPECT_EQ(Text(XmlId::toString, {One(XmlId::getRootElement, {made})}), "<a>\r\n\t<b/>\r\n</a>");
    // Copying onto itself must not empty the document before reading it. Nil as the source leaves
    // h alone too, and nil as the destination has nothing to write to; the check below covers all
    // three.
    Call(XmlId::copy, {h, h});
    Record const nil;
    Call(XmlId::copy, {h, nil});
    Call(XmlId::copy, {nil, h});
    EXPECT_EQ(Text(XmlId::toString, {One(XmlId::getRootElement, {h})}), "<a>\r\n\t<b/>\r\n</a>");
    // empty leaves the default document, and handles into the old one
    // name nothing.
    Record const b = One(XmlId::getElementFirstChild, {One(XmlId::getRootElement, {h})});
    // The handle to b was taken just before, so it pointed at a live element until this call.
    Call(XmlId::empty, {h});
    EXPECT_EQ(Text(XmlId::toString, {One(XmlId::getRootElement, {h})}), "<xml/>");
    EXPECT_EQ(Text(XmlId::getElementName, {b}), "");
}

TEST_F(NativeXMLTest, SendsAndReceivesThroughTheHostCache)
{
    XMLRecordingCache &cache = XMLRecordingCache::Get();
    XMLObject object;
    Record const h = H(&object, AIStack::eHandleXMLObject);
    // Uploads and downloads of one object use the same file name, made from its serial number. The
    // statuses and files planted below are found only under exactly this name.
    std::string const name = "Tovarin@@Cache@@Temp/xml" + std::to_string(object.GetSerial()) + ".xml";

    // The upload carries exactly the document's trimmed text; the status
    // is the cache's for the file.
    ASSERT_TRUE(Flag(XmlId::createFromString, {h, "<a>\n  <b/>\n</a>"}));
    EXPECT_EQ(Number(XmlId::getSendStatus, {h}), -1.0f);
    EXPECT_TRUE(Flag(XmlId::send, {h, "http://host/up"}));
    // The file has to be created before it is sent, and one send makes just these two calls.
    EXPECT_EQ(cache.aCalls, (std::vector<std::string>{"create " + name, "send " + name + " http://host/up"}));
    EXPECT_EQ(cache.hFiles[name], "<a>\r\n\t<b/>\r\n</a>");
    // Stands for the cache's progress on the upload; the callback passes the value on as it is.
    cache.hSendStatuses[name] = 0.5f;
    EXPECT_EQ(Number(XmlId::getSendStatus, {h}), 0.5f);
    cache.hSendStatuses[name] = 1.0f;
    EXPECT_EQ(Number(XmlId::getSendStatus, {h}), 1.0f);

    // A receive starts afresh, with the header when one is given.
    cache.aCalls.clear();
    EXPECT_TRUE(Flag(XmlId::receive, {h, "http://host/doc"}));
    EXPECT_TRUE(Flag(XmlId::receive, {h, "http://host/doc", "X-Key: 1"}));
    // Each receive drops the old file before creating and requesting it again, so nothing left
    // from an earlier transfer can be read as the new body. The brackets hold the header, empty
    // when none was given.
    EXPECT_EQ(cache.aCalls,
              (std::vector<std::string>{"delete " + name, "create " + name,
                                        "add " + name + " http://host/doc []", "delete " + name,
                                        "create " + name, "add " + name + " http://host/doc [X-Key: 1]"}));
    // A header with a line break would add request lines of its own.
    cache.aCalls.clear();
    // CR LF and a bare LF are both refused, and before any cache call, so not even the old file is
    // dropped.
    EXPECT_FALSE(Flag(XmlId::receive, {h, "http://host/doc", "X: 1\r\nEvil: 2"}));
    EXPECT_FALSE(Flag(XmlId::receive, {h, "http://host/doc", "X: 1\nEvil: 2"}));
    EXPECT_TRUE(cache.aCalls.empty());

    // Progress until complete; then one parse, one delete, and the answer
    // stays 1 without another read.
    EXPECT_TRUE(Flag(XmlId::receive, {h, "http://host/doc"}));
    // The whole body is already in the file, yet the next query still answers 0.5: it is the
    // status that decides when to parse, not the presence of data.
    cache.hFiles[name] = "<got><it>x</it></got>";
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), 0.5f);
    cache.hStatuses[name] = 1.0f;
    // Cleared so that the list below holds only what the two queries cause. The first reads,
    // parses and deletes; the second finds the outcome kept and leaves the cache alone.
    cache.aCalls.clear();
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), 1.0f);
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), 1.0f);
    EXPECT_EQ(cache.aCalls, (std::vector<std::string>{"read " + name, "delete " + name}));
    EXPECT_EQ(Text(XmlId::toString, {One(XmlId::getRootElement, {h})}), "<got>\r\n\t<it>x</it>\r\n</got>");

    // A body that does not parse: -3, one warning, an empty document.
    Lines().clear();
    EXPECT_TRUE(Flag(XmlId::receive, {h, "http://host/bad"}));
    // The status of 1 set above is not set again, so the first query already takes the download as
    // complete and tries to parse it.
    cache.hFiles[name] = "this is <not xml";
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), -3.0f);
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), -3.0f);
    EXPECT_EQ(Warnings("Parse XML failed : "), 1);
    // The file is deleted after a failed parse too.
    EXPECT_EQ(cache.hFiles.count(name), 0u);
    // There is no root at all here, whereas a failed createFromString leaves the default "<xml/>".
    EXPECT_TRUE(One(XmlId::getRootElement, {h}).IsNil());
    // The next receive starts over.
    EXPECT_TRUE(Flag(XmlId::receive, {h, "http://host/doc"}));
    // Any value but the kept -3 shows that the new receive cleared the old outcome and that the
    // cache is asked again.
    cache.hStatuses[name] = 0.25f;
    EXPECT_EQ(Number(XmlId::getReceiveStatus, {h}), 0.25f);
}

} // namespace AINativeAPI_XMLTests
