#include "scriptapi/lua/PackageRunFixture.h"

#include "script/AIStack.h"

#include <cstdint>
#include <string>

namespace ReleaseHandleWorkTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// A script that holds a handle on every element of a container and then
// releases the elements one by one must not pay, for each release, a look
// at every handle the call holds: only at those on what goes.
class ReleaseHandleWork : public PackageRunFixture
{
protected:
    void SetUp() override
    {
        PackageRunFixture::SetUp();
        MakeModel("local _ = table.newInstance, table.add, table.getAt, table.setAt, table.removeLast, "
                  "table.getSize, hashtable.newInstance, hashtable.add, hashtable.get, hashtable.remove, "
                  "hashtable.getSize, xml.newInstance, xml.getRootElement, xml.appendElementChild, "
                  "xml.appendElementAttribute, xml.removeElementChildAt, xml.removeElementAttributeAt, "
                  "xml.getElementChildCount, xml.getElementAttributeCount, xml.getElementName, "
                  "xml.getAttributeName",
                  [](AIModel *) {});
    }

    // The handle entries the stack looked at while `code` ran with n set.
    uint64_t VisitsFor(std::string const &code, uint32_t n, std::string const &left)
    {
        uint64_t const before = pStack->GetForgetVisitCount();
        Texts const recorded = Run("local n = " + std::to_string(n) + " " + code);
        EXPECT_EQ(recorded, Texts{left}) << code;
        return pStack->GetForgetVisitCount() - before;
    }
};

// Each script holds n handles on the elements (and, for XML, n more on
// their attributes) and n on other things (the new tables it stores, each
// owned by the call); each release then looks at the handles on the element
// that goes: one for a table or hash table element, two for a child element
// with its attribute, one for an attribute. The handle on the first element
// resolves to nothing afterwards (an empty table, an empty name).
TEST_F(ReleaseHandleWork, EachReleaseLooksOnlyAtTheHandlesOnWhatGoes)
{
    struct Case
    {
        char const *pWhat;
        char const *pCode;
        uint32_t iPerRelease;
        char const *pLeft;
    } const cases[] = {
        {"table.removeLast",
         "local t = table.newInstance() "
         "for i = 1, n do table.add(t, table.newInstance()) end "
         "local first = table.getAt(t, 0) "
         "for i = 1, n - 1 do table.getAt(t, i) end "
         "for i = 1, n do table.removeLast(t) end "
         "record(table.getSize(t), table.getSize(first))",
         1, "0 0"},
        {"table.setAt",
         "local t = table.newInstance() "
         "for i = 1, n do table.add(t, table.newInstance()) end "
         "local first = table.getAt(t, 0) "
         "for i = 1, n - 1 do table.getAt(t, i) end "
         "for i = 0, n - 1 do table.setAt(t, i, table.newInstance()) end "
         "record(table.getSize(t), table.getSize(first))",
         1, "n 0"},
        {"hashtable.remove",
         "local h = hashtable.newInstance() "
         "for i = 1, n do hashtable.add(h, 'k' .. i, table.newInstance()) end "
         "local first = hashtable.get(h, 'k1') "
         "for i = 2, n do hashtable.get(h, 'k' .. i) end "
         "for i = 1, n do hashtable.remove(h, 'k' .. i) end "
         "record(hashtable.getSize(h), table.getSize(first))",
         1, "0 0"},
        {"xml.removeElementChildAt from the front",
         "local root = xml.getRootElement(xml.newInstance()) "
         "local first = xml.appendElementChild(root, 'c', '') "
         "xml.appendElementAttribute(first, 'a', '1') "
         "for i = 2, n do xml.appendElementAttribute(xml.appendElementChild(root, 'c', ''), 'a', '1') end "
         "for i = 1, n do xml.removeElementChildAt(root, 0) end "
         "record(xml.getElementChildCount(root), xml.getElementName(first))",
         2, "0 ''"},
        {"xml.removeElementAttributeAt from the front",
         "local root = xml.getRootElement(xml.newInstance()) "
         "local first = xml.appendElementAttribute(root, 'a', '1') "
         "for i = 2, n do xml.appendElementAttribute(root, 'a', '1') end "
         "for i = 1, n do xml.removeElementAttributeAt(root, 0) end "
         "record(xml.getElementAttributeCount(root), xml.getAttributeName(first))",
         1, "0 ''"},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        for (uint32_t n : {500u, 2000u}) {
            std::string left = c.pLeft;
            if (left[0] == 'n')
                left = std::to_string(n) + left.substr(1);
            EXPECT_EQ(VisitsFor(c.pCode, n, left), uint64_t(c.iPerRelease) * n) << n;
        }
    }
}

} // namespace

} // namespace ReleaseHandleWorkTests
