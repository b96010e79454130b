// Documents that a plug-in nests one element at a time through the
// callbacks, far deeper than the reader accepts: copying, printing, emptying
// and letting them go hold at any depth, and the handles into them are
// forgotten however deep they point.
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "files/XMLNode.h"
#include "files/XMLObject.h"

#include "tests/SmallStack.h"
#include "tests/files/LongText.h"
#include "tests/scriptapi/XMLDeepText.h"
#include "tests/scriptapi/XMLRecordingCache.h"

#include <gtest/gtest.h>

#include <string>

namespace AINativeAPI_XMLDeepTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace XmlId {
constexpr unsigned int getRootElement = 0xCC3FFF50u;
constexpr unsigned int getElementName = 0x7DF9C81Du;
constexpr unsigned int getElementValue = 0x97314B6Eu;
constexpr unsigned int setElementValue = 0x592FB142u;
constexpr unsigned int getElementChildCount = 0x29781627u;
constexpr unsigned int getElementFirstChild = 0xCCD11AAAu;
constexpr unsigned int appendElementChild = 0xE532D37Fu;
constexpr unsigned int appendElementChildElement = 0x3A37F30Au;
constexpr unsigned int removeElementChildAt = 0xE9E2BC37u;
constexpr unsigned int appendElementAttribute = 0xD7FE4C99u;
constexpr unsigned int getAttributeName = 0x47F23EB7u;
constexpr unsigned int empty = 0xF47DA3D4u;
constexpr unsigned int toString = 0xC04634D9u;
constexpr unsigned int newInstance = 0xFF6B159Bu;
constexpr unsigned int copy = 0xFE220246u;
constexpr unsigned int send = 0x14EB8309u;
} // namespace XmlId

using XMLTestSupport::XMLRecordingCache;

class NativeXMLDeepTest : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        XMLRecordingCache::Install(pKernel);
    }
    void TearDown() override
    {
        XMLRecordingCache::Remove(pKernel);
        NativeObjectFixture::TearDown();
    }

    Record One(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1) << std::hex << id;
        return aResults[0];
    }
    std::string Text(unsigned int id, std::initializer_list<Record> arguments)
    {
        Record const result = One(id, arguments);
        return result.GetStringValue() != nullptr ? result.GetStringValue() : "?";
    }
    Record Root(Record const &object) { return One(XmlId::getRootElement, {object}); }

    // Nests `levels` elements "e" under the root of the object, the deepest
    // with the value "x&y"; gives the deepest.
    Record Chain(Record const &object, int levels)
    {
        Record element = Root(object);
        for (int i = 0; i < levels; ++i)
            element = One(XmlId::appendElementChild, {element, "e", ""});
        Call(XmlId::setElementValue, {element, "x&y"});
        return element;
    }
    // The elements from `element` down its first children.
    int Depth(Record element)
    {
        int levels = 0;
        while (element.GetType() == Record::eTypeHandle) {
            ++levels;
            element = One(XmlId::getElementFirstChild, {element});
        }
        return levels;
    }

    // What a handle record names; null for nil.
    void *Target(Record const &record)
    {
        Handle const *entry = pStack->GetTemporaryHandle(HandleOf(record));
        return entry != nullptr ? entry->GetObject() : nullptr;
    }
    XMLObject *Object(Record const &record) { return static_cast<XMLObject *>(Target(record)); }

    // Copies a chain `levels` deep into an object, into an object of the
    // caller's and under an element, removes that copy, empties the source
    // with handles held on its deepest parts, and lets the owned objects go.
    // `byCalls` builds and measures the chains through the callbacks (one
    // handle per level); otherwise the chain is built in the document
    // directly, with a handle on its deepest element only.
    void CopyEmptyAndLetGo(int levels, bool byCalls)
    {
        Record const x = One(XmlId::newInstance, {});
        Record deepest;
        if (byCalls) {
            deepest = Chain(x, levels);
        } else {
            XMLNode *node = Object(x)->GetDocument().RootElement();
            for (int i = 0; i < levels; ++i)
                node = node->AppendChild("e", nullptr);
            node->SetValue("x&y");
            deepest = H(node, AIStack::eHandleXMLElement);
        }
        Record const attr = One(XmlId::appendElementAttribute, {deepest, "k", "v"});
        Record const y = One(XmlId::newInstance, {});
        Call(XmlId::copy, {y, x});
        if (byCalls) {
            EXPECT_EQ(Depth(Root(y)), levels + 1);
        }
        EXPECT_EQ(Object(y)->GetDocument().GetSubChildCount(), uint32_t(levels + 1));
        EXPECT_EQ(Text(XmlId::getElementValue, {One(XmlId::getElementFirstChild, {Root(y)})}), "");

        XMLObject kept;
        Call(XmlId::copy, {H(&kept, AIStack::eHandleXMLObject), y});
        EXPECT_EQ(kept.GetDocument().GetSubChildCount(), uint32_t(levels + 1));
        XMLNode const *last = kept.GetDocument().RootElement();
        while (last->HasChildren())
            last = last->FirstChild();
        EXPECT_STREQ(last->GetValue().GetBuffer(), "x&y");
        EXPECT_STREQ(last->Attribute("k"), "v");

        Record const z = One(XmlId::newInstance, {});
        Record const under = One(XmlId::appendElementChildElement, {Root(z), Root(y)});
        EXPECT_EQ(Object(z)->GetDocument().GetSubChildCount(), uint32_t(levels + 2));
        EXPECT_EQ(Text(XmlId::getElementName, {under}), "xml");
        Call(XmlId::removeElementChildAt, {Root(z), 0.0f});
        EXPECT_EQ(Object(z)->GetDocument().GetSubChildCount(), 1u);

        Call(XmlId::empty, {x});
        EXPECT_EQ(Text(XmlId::getElementName, {deepest}), "");
        EXPECT_EQ(Text(XmlId::getAttributeName, {attr}), "");
        EXPECT_EQ(One(XmlId::getElementChildCount, {Root(x)}).GetNumberValue(), 0.0f);
        // The owned objects go as an outermost call ends.
        pStack->Reset();
    }
};

using XMLDeepText::LaidOut;

// Built in the document, with handles on its roots and deepest element but
// none on the levels between: each removal and emptying walks the whole
// document for the handles to forget, on the small stack, where such a walk
// recursing once per level overflows.
TEST_F(NativeXMLDeepTest, ADocumentBuiltInPlaceIsCopiedEmptiedAndLetGo)
{
    TestSupport::RunOnSmallStack([this] { CopyEmptyAndLetGo(20000, false); });
}

TEST_F(NativeXMLDeepTest, DeepDocumentsHoldOnASmallStack)
{
    TestSupport::RunOnSmallStack([this] { CopyEmptyAndLetGo(20000, true); });
}

TEST_F(NativeXMLDeepTest, ADeepDocumentPrintsLevelByLevel)
{
    EXPECT_EQ(LaidOut(2), "<xml>\r\n\t<e>\r\n\t\t<e>x&amp;y</e>\r\n\t</e>\r\n</xml>");
    Record const x = One(XmlId::newInstance, {});
    Chain(x, 2);
    EXPECT_EQ(Text(XmlId::toString, {Root(x)}), LaidOut(2));
    TestSupport::RunOnSmallStack([this] {
        Record const deep = One(XmlId::newInstance, {});
        Chain(deep, 3000);
        // The text of a deep document outgrows the callbacks' string pool:
        // it is read where send leaves it, in the host cache's file.
        EXPECT_TRUE(One(XmlId::send, {deep, "http://host/up"}).GetBooleanValue());
        ASSERT_EQ(XMLRecordingCache::Get().hFiles.size(), 1u);
        EXPECT_TRUE(LongText::Same(XMLRecordingCache::Get().hFiles.begin()->second, LaidOut(3000)));
    });
}

} // namespace AINativeAPI_XMLDeepTests
