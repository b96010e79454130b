/*
 * Tests the `xml` script package by running Lua snippets and comparing the texts they record with
 * expected ones. The snippets build, search, change, parse, copy and print documents, and hold on
 * to handles of elements and attributes to see when these stop naming anything. Sending and
 * receiving go through a recording cache put in place of the host's, so a test can check the order
 * of calls and play the part of a finished download by filling in the file and its status. One
 * last test calls the removal operations directly on nodes, because scripts don't see their
 * results.
 */
#include "script/AIScriptTestSupport.h"
#include "scriptapi/lua/PackageRunFixture.h"

#include "files/File.h"
#include "files/XMLAttr.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Buffer.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/AIScriptAPI.h"
#include "scriptapi/lua/AIScriptAPI_XML.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/XMLOps.h"

#include "tests/scriptapi/XMLRecordingCache.h"

#include <lua5.1/lua.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace AIScriptAPI_XMLTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using XMLTestSupport::XMLRecordingCache;

// name(h) is xml.getElementName; kids(e) lists the names of an element's
// children ("a,b,c").
char const kXMLHelpers[] =
    "local name = xml.getElementName "
    "local function kids(e) local text = '' "
    "  for i = 0, xml.getElementChildCount(e) - 1 do "
    "    text = text .. (i > 0 and ',' or '') .. name(xml.getElementChildAt(e, i)) end "
    "  return text end ";

// Gives each test a model with an XML object variable "vx" and a recording cache in the kernel.
// Code that needs a document known to the C++ side uses this.vx(); the other snippets make their
// own with xml.newInstance.
class XMLPackageTest : public PackageRunFixture
{
protected:
    void SetUp() override
    {
        PackageRunFixture::SetUp();
        // The model's script only looks these functions up and calls none of them. The callback
        // adds the variable that VariableCacheName and the transfer test rely on.
        MakeModel(
            "local _ = xml.getRootElement, xml.getElementName, xml.setElementName, xml.getElementValue, "
            "xml.setElementValue, xml.getElementChildCount, xml.getElementChildAt, "
            "xml.getElementAttributeCount, xml.getElementAttributeAt, xml.getElementAttributeWithName, "
            "xml.getElementParent, xml.getElementFirstChild, xml.getElementNextSibling, "
            "xml.getElementFirstChildWithName, xml.getElementNextSiblingWithName, xml.appendElementChild, "
            "xml.insertElementChildAt, xml.appendElementChildElement, xml.insertElementChildElementAt, "
            "xml.removeElementChildAt, xml.removeElementChild, xml.appendElementAttribute, "
            "xml.removeElementAttributeAt, xml.removeElementAttribute, xml.getAttributeName, "
            "xml.setAttributeName, xml.getAttributeValue, xml.setAttributeValue, xml.empty, xml.toString, "
            "xml.createFromString, xml.createFromResource, xml.send, xml.receive, xml.getSendStatus, "
            "xml.getReceiveStatus, xml.newInstance, xml.copy",
            [this](AIModel *model) { AddVariable(model, "vx", AIVariable::eTypeXMLObject); });
        // Needs the kernel from the base set-up, so it comes last here and is undone first in
        // TearDown.
        XMLRecordingCache::Install(pKernel);
    }
    void TearDown() override
    {
        XMLRecordingCache::Remove(pKernel);
        PackageRunFixture::TearDown();
    }

    // The helpers are Lua locals, so they must stand in the same chunk as the code that uses them
    // and are put in front of it on each run.
    Texts RunWithHelpers(std::string const &code) { return Run(kXMLHelpers + code); }
    // The cache file name of the model's XML variable.
    std::string VariableCacheName()
    {
        // The name is built from the object's serial number, so serial 7 gives
        // "Tovarin@@Cache@@Temp/xml7.xml". That is what keeps the files of two objects apart.
        return "Tovarin@@Cache@@Temp/xml" +
               std::to_string(pInstance->GetVariable("vx")->GetXMLObjectValue()->GetSerial()) + ".xml";
    }
};

TEST_F(XMLPackageTest, TheTableListsItsEntriesAndIsRegistered)
{
    // The order counts: entries are compared by position, and the checks after the loop pick
    // entries by index. A function added in the middle shifts the indexes used there.
    char const *const names[] = {"getRootElement",
                                 "getElementName",
                                 "setElementName",
                                 "getElementValue",
                                 "setElementValue",
                                 "getElementChildCount",
                                 "getElementChildAt",
                                 "getElementAttributeCount",
                                 "getElementAttributeAt",
                                 "getElementAttributeWithName",
                                 "getElementParent",
                                 "getElementFirstChild",
                                 "getElementNextSibling",
                                 "getElementFirstChildWithName",
                                 "getElementNextSiblingWithName",
                                 "appendElementChild",
                                 "insertElementChildAt",
                                 "appendElementChildElement",
                                 "insertElementChildElementAt",
                                 "removeElementChildAt",
                                 "removeElementChild",
                                 "appendElementAttribute",
                                 "removeElementAttributeAt",
                                 "removeElementAttribute",
                                 "getAttributeName",
                                 "setAttributeName",
                                 "getAttributeValue",
                                 "setAttributeValue",
                                 "empty",
                                 "toString",
                                 "createFromString",
                                 "createFromResource",
                                 "send",
                                 "receive",
                                 "getSendStatus",
                                 "getReceiveStatus",
                                 "newInstance",
                                 "copy"};
    ScriptAPIPackage &package = AIScriptAPI_XML::GetPackage();
    EXPECT_STREQ(package.GetName(), "xml");
    EXPECT_EQ(package.GetConstantCount(), 0u);
    // A different count ends the test before the loop reads entries by index.
    ASSERT_EQ(package.GetFunctionCount(), 38u);
    for (uint32_t i = 0; i < 38; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        EXPECT_STREQ(package.GetFunctionAt(i)->pNote, "");
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u);
    }
    // Entry 24, getAttributeName, and entry 1, getElementName, are the same function. This is why
    // the Lua helper `name` also works on attribute handles.
    EXPECT_EQ(package.GetFunctionAt(24)->pFunction, package.GetFunctionAt(1)->pFunction);
    EXPECT_STREQ(package.GetFunctionAt(33)->pParameters, "hXML, sURI, sOptionalHeader");
    EXPECT_STREQ(package.GetFunctionAt(16)->pParameters, "hXMLElement, nIndex, sName, sValue");
    // Compares addresses: the registered package at index 35 must be this very object, so moving
    // it in the registration order fails here.
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(35), &package);
}

TEST_F(XMLPackageTest, BuildsReadsAndPrintsADocument)
{
    // A new document has a root "xml" without a parent. Two attributes may share the name 'k':
    // looking it up by name finds the first, 'v', while index 1 gives 'w' and index 2 gives nil.
    // Removing index 1 leaves the handle of the first in use, so it can still be renamed to 'n'
    // and given 'q'. The printed text uses CRLF and tabs, puts a space before "/>" only after
    // attributes, and escapes the ampersand.
    EXPECT_EQ(RunWithHelpers("local x = xml.newInstance() local root = xml.getRootElement(x) "
                             "record(name(root), xml.getElementParent(root), xml.toString(root)) "
                             "local a = xml.appendElementChild(root, 'a', '') "
                             "local b = xml.appendElementChild(root, 'b', '1<2') "
                             "local attr = xml.appendElementAttribute(a, 'k', 'v') "
                             "xml.appendElementAttribute(a, 'k', 'w') "
                             "record(kids(root), xml.getElementAttributeCount(a), "
                             "       xml.getAttributeValue(xml.getElementAttributeWithName(a, 'k')), "
                             "       xml.getAttributeValue(xml.getElementAttributeAt(a, 1)), "
                             "       xml.getElementAttributeAt(a, 2), name(attr), xml.getElementValue(b), "
                             "       name(xml.getElementParent(a)), name(xml.getElementNextSibling(a)), "
                             "       xml.getElementNextSibling(b), name(xml.getElementFirstChild(root))) "
                             "xml.removeElementAttributeAt(a, 1) xml.setAttributeName(attr, 'n') "
                             "xml.setAttributeValue(attr, 'q') xml.setElementName(b, 'c') "
                             "xml.setElementValue(b, 'x&y') "
                             "record(xml.toString(root)) record(xml.toString(a))"),
              (Texts{"'xml' nil '<xml/>'", "'a,b' 2 'v' 'w' nil 'k' '1<2' 'xml' 'b' nil 'a'",
                     "'<xml>\r\n\t<a n=\"q\" />\r\n\t<c>x&amp;y</c>\r\n</xml>'", "'<a n=\"q\" />'"}));
}

TEST_F(XMLPackageTest, FindsChildrenAndSiblingsByName)
{
    // The children are p, q, p, r. The search for the next 'p' starts after the given sibling, so
    // it skips q and finds the child at index 2, then nothing more. Leaving the name out matches
    // the first child whatever it is called. Indexes 4 and -1 lie outside the four children and
    // give nil.
    EXPECT_EQ(RunWithHelpers(
                  "local x = xml.newInstance() local root = xml.getRootElement(x) "
                  "for _, n in ipairs({ 'p', 'q', 'p', 'r' }) do xml.appendElementChild(root, n, '') end "
                  "local p = xml.getElementFirstChildWithName(root, 'p') "
                  "local p2 = xml.getElementNextSiblingWithName(p, 'p') "
                  "record(name(p), name(p2), p2 == p, xml.getElementNextSiblingWithName(p2, 'p'), "
                  "       name(xml.getElementFirstChildWithName(root)), "
                  "       xml.getElementFirstChildWithName(root, 'z'), "
                  "       name(xml.getElementNextSibling(p2)), xml.getElementChildAt(root, 4), "
                  "       xml.getElementChildAt(root, -1), xml.getElementFirstChild(p))"),
              (Texts{"'p' 'p' false nil 'p' nil 'r' nil nil nil"}));
}

// The second half inserts copies. Starting from a,b, a copy of a at index 0 and another at the end
// give a,a,b,a. A copy of b at index 1 then goes after the second child: a,a,b,b,a. An element may
// even be inserted into itself: a takes a copy of its earlier state and so holds a,deep without
// going round in a circle.
TEST_F(XMLPackageTest, InsertPlacesBeforeTheFirstOrAfterTheIndexedChild)
{
    struct Case
    {
        char const *pIndex;
        char const *pExpected;
    };
    // Index 0 puts the new child before the first, while a higher index puts it after the child it
    // names: 1 gives a,b,n,c. Indexes past the end and negative ones append. None of these indexes
    // places n between a and b.
    for (Case const &c : {Case{"0", "'n,a,b,c' 'n'"}, Case{"1", "'a,b,n,c' 'n'"}, Case{"2", "'a,b,c,n' 'n'"},
                          Case{"3", "'a,b,c,n' 'n'"}, Case{"-1", "'a,b,c,n' 'n'"}}) {
        std::string const code = std::string("local x = xml.newInstance() local root = xml.getRootElement(x) "
                                             "for _, n in ipairs({ 'a', 'b', 'c' }) do "
                                             "  xml.appendElementChild(root, n, '') end "
                                             "local made = xml.insertElementChildAt(root, ") +
                                 c.pIndex + ", 'n', '') record(kids(root), name(made))";
        EXPECT_EQ(RunWithHelpers(code), (Texts{c.pExpected})) << c.pIndex;
    }
    // Copies of elements go to the same places, with everything below them.
    EXPECT_EQ(RunWithHelpers(
                  "local x = xml.newInstance() local root = xml.getRootElement(x) "
                  "local a = xml.appendElementChild(root, 'a', '') xml.appendElementChild(a, 'deep', 'v') "
                  "local b = xml.appendElementChild(root, 'b', '') "
                  "local copied = xml.insertElementChildElementAt(root, 0, a) "
                  "local appended = xml.appendElementChildElement(root, a) "
                  "record(kids(root), kids(copied), kids(appended), copied == a) "
                  "xml.insertElementChildElementAt(root, 1, b) record(kids(root)) "
                  "xml.insertElementChildElementAt(a, 0, a) record(kids(a))"),
              (Texts{"'a,a,b,a' 'deep' 'deep' false", "'a,a,b,b,a'", "'a,deep'"}));
}

// An element holds either a value or children. The 'v' element was made with 'text', so all four
// ways of adding a child give nil and its value still prints. An empty value doesn't count as one,
// which is why the other tests can pass '' and go on to add children.
TEST_F(XMLPackageTest, AnElementWithAValueTakesNoChildren)
{
    EXPECT_EQ(
        RunWithHelpers("local x = xml.newInstance() local root = xml.getRootElement(x) "
                       "local v = xml.appendElementChild(root, 'v', 'text') "
                       "local other = xml.appendElementChild(root, 'o', '') "
                       "record(xml.appendElementChild(v, 'c', ''), xml.insertElementChildAt(v, 0, 'c', ''), "
                       "       xml.appendElementChildElement(v, other), "
                       "       xml.insertElementChildElementAt(v, 0, other), xml.getElementChildCount(v), "
                       "       xml.toString(root))"),
        (Texts{"nil nil nil nil 0 '<xml>\r\n\t<v>text</v>\r\n\t<o/>\r\n</xml>'"}));
}

// A handle must not reach a node that is gone. Removing 'a' also empties the handles on 'deep' and
// on its attribute, and their names read as ''. Asking root to remove c does nothing, since c is a
// child of b, and its handle keeps working until b removes it. Emptying the document replaces the
// root as well: the old root handle gives '', while a newly fetched one gives 'xml'.
TEST_F(XMLPackageTest, HandlesOfRemovedNodesAndAttributesNameNothing)
{
    EXPECT_EQ(RunWithHelpers(
                  "local x = xml.newInstance() local root = xml.getRootElement(x) "
                  "local a = xml.appendElementChild(root, 'a', '') "
                  "local deep = xml.appendElementChild(a, 'deep', '') "
                  "local deepAttr = xml.appendElementAttribute(deep, 'k', 'v') "
                  "local b = xml.appendElementChild(root, 'b', '') "
                  "local attr = xml.appendElementAttribute(b, 'k', 'v') "
                  "xml.removeElementChildAt(root, 0) "
                  "record(name(a), name(deep), name(deepAttr), xml.getElementChildCount(a), kids(root)) "
                  "xml.removeElementAttribute(b, attr) record(name(attr), xml.getAttributeValue(attr)) "
                  "local c = xml.appendElementChild(b, 'c', '') xml.removeElementChild(root, c) "
                  "record(name(c)) xml.removeElementChild(b, c) record(name(c), kids(b)) "
                  "local k = xml.appendElementAttribute(b, 'k2', '1') xml.removeElementAttributeAt(b, 0) "
                  "record(name(k)) "
                  "xml.empty(x) record(name(b), name(xml.getRootElement(x)), kids(root), name(root))"),
              (Texts{"'' '' '' 0 'b'", "'' ''", "'c'", "'' ''", "''", "'' 'xml' '' ''"}));
    // Parsing and copying replace every node too.
    EXPECT_EQ(RunWithHelpers(
                  "local x = xml.newInstance() local root = xml.getRootElement(x) "
                  "xml.createFromString(x, '<r><s/></r>') local s = "
                  "xml.getElementFirstChild(xml.getRootElement(x)) "
                  "record(name(root), name(s)) "
                  "local y = xml.newInstance() xml.copy(x, y) record(name(s), kids(xml.getRootElement(x)))"),
              (Texts{"'' 's'", "'' ''"}));
}

// The two kinds of failed parse differ. With empty or missing text the call gives false and the
// document stays as it was, with root 'a'. With malformed text it gives false too, but the
// document is replaced by a bare 'xml' root. A copy is independent: parsing '<e/>' into y
// afterwards leaves the '<c>' document in x. Copying an object onto itself, or with nil or a
// number in place of an object, must not stop the script.
TEST_F(XMLPackageTest, ParsesTextsAndKeepsADefaultRoot)
{
    Lines().clear();
    EXPECT_EQ(
        RunWithHelpers("local x = xml.newInstance() "
                       "record(xml.createFromString(x, '<a k=\"1\"><b>t</b></a>'), "
                       "       xml.toString(xml.getRootElement(x))) "
                       "record(xml.createFromString(x, ''), xml.createFromString(x), "
                       "       name(xml.getRootElement(x))) "
                       "record(xml.createFromString(x, '<a><b></a>'), name(xml.getRootElement(x)), "
                       "       kids(xml.getRootElement(x))) "
                       "local y = xml.newInstance() xml.createFromString(y, '<c><d/></c>') xml.copy(x, y) "
                       "xml.copy(y, y) xml.createFromString(y, '<e/>') "
                       "record(xml.toString(xml.getRootElement(x)), xml.toString(xml.getRootElement(y))) "
                       "xml.copy(x, 0) xml.copy(nil, x) "
                       "record(xml.createFromString(nil, '<a/>'), xml.toString(nil), xml.getRootElement(0))"),
        (Texts{"true '<a k=\"1\" >\r\n\t<b>t</b>\r\n</a>'", "false false 'a'", "false 'xml' ''",
               "'<c>\r\n\t<d/>\r\n</c>' '<e/>'", "false '' nil"}));
}

TEST_F(XMLPackageTest, SendsAndReceivesThroughTheHostCache)
{
    // Taken before any transfer and used as the key for the whole test, so the variable must keep
    // its serial through the sends, receives and parses.
    std::string const name = VariableCacheName();
    XMLRecordingCache &cache = XMLRecordingCache::Get();
    EXPECT_EQ(Run("xml.createFromString(this.vx(), '<a><b/></a>') "
                  "record(xml.send(this.vx(), 'http://host/up'), xml.getSendStatus(this.vx()), "
                  "       xml.getSendStatus(nil), xml.send(nil, 'x'))"),
              (Texts{"true 0.25 -1 false"}));
    // Sending first creates the cache file with the printed document and then hands it over. The
    // send on nil leaves no call here, so it is turned down before it reaches the cache.
    EXPECT_EQ(cache.aCalls, (Texts{"create " + name, "send " + name + " http://host/up"}));
    EXPECT_EQ(cache.hFiles[name], "<a>\r\n\t<b/>\r\n</a>");

    // A receive starts afresh; the status polls the cache until the file is
    // complete, then parses it once.
    cache.aCalls.clear();
    // The third argument is the optional header: left out it arrives as an empty text, and the
    // number 7 is turned into the text "7".
    EXPECT_EQ(
        Run("record(xml.receive(this.vx(), 'http://host/doc'), xml.receive(this.vx(), 'http://h/2', 'H: 1'), "
            "       xml.receive(this.vx(), 'http://h/3', 7), xml.getReceiveStatus(this.vx()), "
            "       xml.getReceiveStatus(nil), xml.receive(nil, 'u'))"),
        (Texts{"true true true 0.5 -1 false"}));
    // Each receive runs delete, create and add in that order, so nothing from an earlier transfer
    // is left in the file. Three receives make nine calls, and the one on nil adds none.
    EXPECT_EQ(cache.aCalls, (Texts{"delete " + name, "create " + name, "add " + name + " http://host/doc []",
                                   "delete " + name, "create " + name, "add " + name + " http://h/2 [H: 1]",
                                   "delete " + name, "create " + name, "add " + name + " http://h/3 [7]"}));
    // Plays the finished download: the content is put into the file and the status set to 1, which
    // makes the next status query parse it.
    cache.hFiles[name] = "<got><it/></got>";
    cache.hStatuses[name] = 1.0f;
    cache.aCalls.clear();
    EXPECT_EQ(Run("record(xml.getReceiveStatus(this.vx()), xml.getReceiveStatus(this.vx()), "
                  "       xml.toString(xml.getRootElement(this.vx())))"),
              (Texts{"1 1 '<got>\r\n\t<it/>\r\n</got>'"}));
    // A single delete for two queries: the first parses the text and drops the file, and the
    // second answers 1 from what is already known.
    EXPECT_EQ(cache.aCalls, (Texts{"delete " + name}));

    // Text that does not parse gives -3 and one warning, however often the
    // status is asked.
    Lines().clear();
    EXPECT_EQ(Run("xml.receive(this.vx(), 'http://host/bad')"), Texts{});
    // Must come after the receive, which deletes the cache file before creating it again.
    cache.hFiles[name] = "this is <not xml";
    EXPECT_EQ(Run("record(xml.getReceiveStatus(this.vx()), xml.getReceiveStatus(this.vx()))"),
              (Texts{"-3 -3"}));
    EXPECT_EQ(CountLines('W', "Parse XML failed : "), 1);
    // The file is dropped after a failed parse too, so the second query has nothing to parse again
    // and answers the same -3 without another warning.
    EXPECT_EQ(cache.hFiles.count(name), 0u);

    // A cache that refuses the file fails the send and the receive.
    cache.bRefuseCreate = true;
    EXPECT_EQ(Run("record(xml.send(this.vx(), 'u'), xml.receive(this.vx(), 'u'))"), (Texts{"false false"}));
}

TEST_F(XMLPackageTest, MakesDocumentsFromXMLResources)
{
    std::filesystem::create_directories(sWorkPath + "Resources/XML");
    // Written in binary so that the CRLF line ends reach the file unchanged on each platform.
    std::ofstream(sWorkPath + "Resources/XML/Menu.xml", std::ios::binary) << "<menu>\r\n\t<item/>\r\n</menu>";
    // Neither element is closed, so the file can be read but not parsed. The script fills x with
    // '<before/>' ahead of loading it, to show that the failure resets the document to '<xml/>'
    // and doesn't just leave the earlier content. Empty text given to createFromString, by
    // contrast, keeps the old document.
    std::ofstream(sWorkPath + "Resources/XML/Broken.xml", std::ios::binary) << "<menu><item>";
    // A missing or unparsable file leaves the default document; without an
    // object the answer is false.
    EXPECT_EQ(Run("local x = xml.newInstance() "
                  "record(xml.createFromResource(x, 'Menu'), xml.toString(xml.getRootElement(x))) "
                  "record(xml.createFromResource(x, 'Missing'), xml.toString(xml.getRootElement(x))) "
                  "xml.createFromString(x, '<before/>') "
                  "record(xml.createFromResource(x, 'Broken'), xml.toString(xml.getRootElement(x))) "
                  "record(xml.createFromResource(nil, 'Menu'))"),
              (Texts{"true '<menu>\r\n\t<item/>\r\n</menu>'", "false '<xml/>'", "false '<xml/>'", "false"}));
}

TEST_F(XMLPackageTest, TwoObjectsUseTwoCacheFiles)
{
    XMLRecordingCache &cache = XMLRecordingCache::Get();
    EXPECT_EQ(Run("local x, y = xml.newInstance(), xml.newInstance() "
                  "record(xml.receive(x, 'u1'), xml.receive(y, 'u2'))"),
              (Texts{"true true"}));
    // Three calls for each receive: delete, create, add. The creates are therefore at indexes 1
    // and 4, and the size has to be right before those are read.
    ASSERT_EQ(cache.aCalls.size(), 6u);
    EXPECT_NE(cache.aCalls[1], cache.aCalls[4]);
    // A search limited to position 0 returns 0 only if the text starts with this prefix.
    EXPECT_EQ(cache.aCalls[1].rfind("create Tovarin@@Cache@@Temp/", 0), 0u);
}

// Each call misses for its own reason: root has one child and no attributes, a has one attribute
// and no children, attr belongs to a and not to root, and a is not its own child. The handles on a
// and attr must outlive all of these, so a handle may be forgotten only if the element really
// holds the part.
TEST_F(XMLPackageTest, RemovalsOfPartsAnElementDoesNotHoldChangeNothing)
{
    // Handles held on the parts make each removal look for the handles to
    // forget first.
    EXPECT_EQ(RunWithHelpers("local x = xml.newInstance() local root = xml.getRootElement(x) "
                             "local a = xml.appendElementChild(root, 'a', '') "
                             "local attr = xml.appendElementAttribute(a, 'k', 'v') "
                             "xml.removeElementChildAt(root, 1) xml.removeElementChildAt(a, 0) "
                             "xml.removeElementAttributeAt(a, 1) xml.removeElementAttributeAt(root, 0) "
                             "xml.removeElementAttribute(root, attr) xml.removeElementChild(a, a) "
                             "record(kids(root), name(a), name(attr), xml.getElementAttributeCount(a))"),
              (Texts{"'a' 'a' 'k' 1"}));
}

// The removals' results, which the faces drop: whether the element held
// the part.
TEST(XMLOpsTest, RemovalsSayWhetherTheElementHeldThePart)
{
    // Works on bare nodes, without kernel, script or handles.
    XMLNode root("r");
    XMLNode *a = root.AppendChild("a", nullptr);
    XMLNode *b = root.AppendChild("b", nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The parts are chosen to be near misses: deep is a grandchild of root, and other has the same
    // name "k" as first but sits on b.
    XMLNode *deep = a->AppendChild("deep", nullptr);
    XMLAttr *first = a->AppendAttr("k", "1");
    XMLAttr *second = a->AppendAttr("j", "2");
    XMLAttr *other = b->AppendAttr("k", "3");
    ASSERT_NE(deep, nullptr);

    // Index 2 is one past the last of two children. The next call shows that only direct children
    // count, and the attribute call with other shows that an attribute is matched by itself and
    // not by its name.
    EXPECT_FALSE(XMLOps::RemoveChildAt(root, 2));
    EXPECT_FALSE(XMLOps::RemoveChild(root, deep));
    EXPECT_FALSE(XMLOps::RemoveAttrAt(*a, 2));
    EXPECT_FALSE(XMLOps::RemoveAttr(*a, other));
    // The counts show that a false answer also means nothing was removed.
    EXPECT_EQ(root.GetChildCount(), 2u);
    EXPECT_EQ(a->GetAttrCount(), 2u);

    // Removing the later attribute must leave the earlier one in place, as the same object at
    // index 0.
    EXPECT_TRUE(XMLOps::RemoveAttr(*a, second));
    EXPECT_EQ(a->GetAttrCount(), 1u);
    EXPECT_EQ(a->GetAttr(0u), first);
    EXPECT_TRUE(XMLOps::RemoveAttrAt(*a, 0));
    EXPECT_EQ(a->GetAttrCount(), 0u);
    EXPECT_TRUE(XMLOps::RemoveChild(root, b));
    // With b gone, a is the only child left and stands at index 0.
    EXPECT_TRUE(XMLOps::RemoveChildAt(root, 0));
    EXPECT_EQ(root.GetChildCount(), 0u);
}

} // namespace

} // namespace AIScriptAPI_XMLTests
