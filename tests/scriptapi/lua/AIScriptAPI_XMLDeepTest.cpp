// Documents that a script nests one element at a time, far deeper than the
// reader accepts: copying, printing, emptying and letting them go hold at any
// depth, and the handles into them are forgotten however deep they point.
#include "script/AIScriptTestSupport.h"
#include "scriptapi/lua/PackageRunFixture.h"

#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Memory.h"
#include "foundation/MemoryPeak.h"

#include "tests/SmallStack.h"
#include "tests/files/LongText.h"
#include "tests/scriptapi/XMLDeepText.h"
#include "tests/scriptapi/XMLRecordingCache.h"

#include <string>

namespace AIScriptAPI_XMLDeepTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// chain(x, n) nests n elements "e" under the root of x, the deepest with
// the value "x&y", and gives the deepest; depth(e) counts the elements
// from e down its first children.
char const kChainHelpers[] = "local function chain(x, n) local e = xml.getRootElement(x) "
                             "  for i = 1, n do e = xml.appendElementChild(e, 'e', '') end "
                             "  xml.setElementValue(e, 'x&y') return e end "
                             "local function depth(e) local n = 0 "
                             "  while e do n = n + 1 e = xml.getElementFirstChild(e) end return n end ";

class XMLDeepPackageTest : public PackageRunFixture
{
protected:
    void SetUp() override
    {
        PackageRunFixture::SetUp();
        MakeModel("local _ = xml.getRootElement, xml.getElementName, xml.getElementValue, "
                  "xml.setElementValue, xml.getElementFirstChild, xml.appendElementChild, "
                  "xml.appendElementChildElement, xml.getElementChildCount, xml.appendElementAttribute, "
                  "xml.getAttributeName, xml.toString, xml.empty, xml.newInstance, xml.copy, "
                  "xml.removeElementChildAt, xml.send",
                  [this](AIModel *model) { AddVariable(model, "vx", AIVariable::eTypeXMLObject); });
    }

    Texts RunDeep(std::string const &code) { return Run(kChainHelpers + code); }

    // Builds, copies (into an object, into the model's variable and under
    // an element), counts, empties and lets go of a chain `levels` deep,
    // with handles held on its deepest parts.
    void CopyEmptyAndLetGo(int levels)
    {
        std::string const n = std::to_string(levels);
        EXPECT_EQ(
            RunDeep("local x = xml.newInstance() local deepest = chain(x, " + n +
                    ") "
                    "local attr = xml.appendElementAttribute(deepest, 'k', 'v') "
                    "local y = xml.newInstance() xml.copy(y, x) "
                    "local root = xml.getRootElement(y) "
                    "record(depth(root), xml.getElementValue(xml.getElementFirstChild(root))) "
                    "xml.copy(this.vx(), y) "
                    "local z = xml.newInstance() "
                    "local under = xml.appendElementChildElement(xml.getRootElement(z), root) "
                    "record(depth(xml.getRootElement(z)), xml.getElementName(under)) "
                    "xml.removeElementChildAt(xml.getRootElement(z), 0) "
                    "xml.empty(x) "
                    "record(xml.getElementName(deepest), xml.getAttributeName(attr), "
                    "       xml.getElementChildCount(xml.getRootElement(x)))"),
            (Texts{std::to_string(levels + 1) + " ''", std::to_string(levels + 2) + " 'xml'", "'' '' 0"}));
        ExpectKeptChain(levels);
    }

    // The model's variable holds the chain whole, with the deepest value and
    // attribute.
    void ExpectKeptChain(int levels)
    {
        XMLObject const *kept = pInstance->GetVariable("vx")->GetXMLObjectValue();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->GetDocument().GetSubChildCount(), uint32_t(levels + 1));
        XMLNode const *deepest = kept->GetDocument().RootElement();
        while (deepest->HasChildren())
            deepest = deepest->FirstChild();
        EXPECT_STREQ(deepest->GetValue().GetBuffer(), "x&y");
        EXPECT_STREQ(deepest->Attribute("k"), "v");
    }
};

using XMLDeepText::LaidOut;
using XMLTestSupport::XMLRecordingCache;

} // namespace

// The chain is built in the variable directly, with no handle into its
// levels: only the handles on the roots make each removal and emptying walk
// the whole document for handles to forget, on the small stack, where such
// a walk recursing once per level overflows.
TEST_F(XMLDeepPackageTest, ADocumentWithHandlesOnlyOnItsRootsIsCopiedEmptiedAndLetGo)
{
    constexpr int kLevels = 20000;
    XMLNode *node = pInstance->GetVariable("vx")->GetXMLObjectValue()->GetDocument().RootElement();
    ASSERT_NE(node, nullptr);
    for (int i = 0; i < kLevels; ++i)
        node = node->AppendChild("e", nullptr);
    node->SetValue("x&y");
    node->AppendAttr("k", "v");
    Texts recorded;
    TestSupport::RunOnSmallStack([&] {
        recorded =
            Run("local x = xml.newInstance() xml.copy(x, this.vx()) "
                "local y = xml.newInstance() xml.copy(y, x) "
                "local z = xml.newInstance() "
                "local under = xml.appendElementChildElement(xml.getRootElement(z), xml.getRootElement(y)) "
                "record(xml.getElementName(under), xml.getElementChildCount(xml.getRootElement(z))) "
                "xml.removeElementChildAt(xml.getRootElement(z), 0) "
                "xml.copy(this.vx(), y) local root = xml.getRootElement(x) xml.empty(x) "
                "record(xml.getElementName(root), xml.getElementChildCount(xml.getRootElement(z)))");
    });
    EXPECT_EQ(recorded, (Texts{"'xml' 1", "'' 0"}));
    ExpectKeptChain(kLevels);
}

TEST_F(XMLDeepPackageTest, DeepDocumentsHoldOnASmallStack)
{
    TestSupport::RunOnSmallStack([this] { CopyEmptyAndLetGo(20000); });
}

TEST_F(XMLDeepPackageTest, ADeepDocumentPrintsLevelByLevel)
{
    EXPECT_EQ(LaidOut(2), "<xml>\r\n\t<e>\r\n\t\t<e>x&amp;y</e>\r\n\t</e>\r\n</xml>");
    EXPECT_EQ(RunDeep("local x = xml.newInstance() chain(x, 2) record(xml.toString(xml.getRootElement(x)))"),
              (Texts{"'" + LaidOut(2) + "'"}));
    TestSupport::RunOnSmallStack([this] {
        Texts const printed = RunDeep("local x = xml.newInstance() chain(x, 3000) "
                                      "record(xml.toString(xml.getRootElement(x)))");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_TRUE(LongText::Same(printed[0], "'" + LaidOut(3000) + "'"));
    });
}

// Printing and sending a document far deeper than any reader takes back
// hold text that grows with the document's size, not with its depth: at
// their peak the calls hold less than half of what the document itself
// holds, and the script goes on with the whole text.
TEST_F(XMLDeepPackageTest, PrintingAndSendingADeepDocumentHoldLessThanTheDocument)
{
    constexpr int kLevels = 100000;
    XMLRecordingCache::Install(pKernel);
    uint32_t const before = Memory::GetAllocSize();
    XMLNode *node = pInstance->GetVariable("vx")->GetXMLObjectValue()->GetDocument().RootElement();
    ASSERT_NE(node, nullptr);
    for (int i = 0; i < kLevels; ++i)
        node = node->AppendChild("e", nullptr);
    node->SetValue("x&y");
    uint32_t const document = Memory::GetAllocSize() - before;
    std::string const text = LaidOut(kLevels);

    MemoryPeak::Restart();
    uint32_t const held = Memory::GetAllocSize();
    EXPECT_EQ(Run("local s = xml.toString(xml.getRootElement(this.vx())) "
                  "record(#s, xml.send(this.vx(), 'http://host/up'))"),
              (Texts{std::to_string(text.size()) + " true"}));
    uint32_t const peak = MemoryPeak::GetSize() - held;
    EXPECT_LT(peak, document / 2) << "document " << document;
    EXPECT_EQ(XMLRecordingCache::Get().hFiles.size(), 1u);
    if (!XMLRecordingCache::Get().hFiles.empty()) {
        EXPECT_TRUE(LongText::Same(XMLRecordingCache::Get().hFiles.begin()->second, text));
    }
    XMLRecordingCache::Remove(pKernel);
}

} // namespace AIScriptAPI_XMLDeepTests
