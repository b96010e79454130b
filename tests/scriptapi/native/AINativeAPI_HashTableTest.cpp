#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "files/XMLObject.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace AINativeAPI_HashTableTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

namespace HashId {
constexpr unsigned int isEmpty = 0x618A33AEu;
constexpr unsigned int getSize = 0xF1FA5EEFu;
constexpr unsigned int get = 0xB2F5BD3Bu;
constexpr unsigned int getIndex = 0x1DA72AD4u;
constexpr unsigned int getAt = 0x76B14B62u;
constexpr unsigned int getKeyAt = 0x5CC6631Bu;
constexpr unsigned int set = 0xA9DAB697u;
constexpr unsigned int empty = 0x124C263Au;
constexpr unsigned int add = 0xB2D4E0ACu;
constexpr unsigned int remove = 0x32FF4930u;
constexpr unsigned int contains = 0xE2FCA5ECu;
constexpr unsigned int newInstance = 0x4FDB635Du;
constexpr unsigned int copy = 0xACFBED09u;
} // namespace HashId

// An argument: a record, or a handle the test named earlier ("@name").
struct Arg
{
    template <typename T> Arg(T value) : oRecord(value) {}
    Arg(char const *text) : oRecord(text)
    {
        if (text[0] == '@')
            pName = text + 1;
    }
    Record oRecord;
    char const *pName = nullptr;
};

// One call and what its first result reads as: a number "%g", a text in
// quotes, true/false, nil, "h<kind>" for a handle, or "-" for no result.
// A result "=name" names the handle written.
struct Step
{
    unsigned int iId;
    std::vector<Arg> aArgs;
    std::string sExpected;
};

class NativeHashTableTest : public NativeObjectFixture
{
protected:
    std::string Describe(int count, Record const &record)
    {
        if (count == 0)
            return "-";
        char text[64];
        switch (record.GetType()) {
        case Record::eTypeNumber:
            std::snprintf(text, sizeof text, "%g", double(record.GetNumberValue()));
            return text;
        case Record::eTypeString:
            return std::string("'") + (record.GetStringValue() != nullptr ? record.GetStringValue() : "") +
                   "'";
        case Record::eTypeBoolean:
            return record.GetBooleanValue() ? "true" : "false";
        case Record::eTypeHandle: {
            Handle const *entry = pStack->GetTemporaryHandle(HandleOf(record));
            return entry != nullptr ? "h" + std::to_string(entry->GetKind()) : "h?";
        }
        default:
            return "nil";
        }
    }

    void RunSteps(std::vector<Step> const &steps)
    {
        for (size_t i = 0; i < steps.size(); ++i) {
            Step const &step = steps[i];
            std::vector<Record> records;
            for (Arg const &arg : step.aArgs)
                records.push_back(arg.pName != nullptr ? hNamed.at(arg.pName) : arg.oRecord);
            aArguments = records;
            for (Record &result : aResults)
                result.SetNil();
            int const count = pCall(step.iId, int(aArguments.size()), aArguments.data(), aResults);
            if (step.sExpected[0] == '=') {
                ASSERT_EQ(count, 1) << "step " << i;
                hNamed[step.sExpected.substr(1)] = aResults[0];
                continue;
            }
            EXPECT_EQ(Describe(count, aResults[0]), step.sExpected) << "step " << i;
        }
    }

    std::map<std::string, Record> hNamed;
};

TEST_F(NativeHashTableTest, KeysKeepTheirOrderAndStoredTablesAreCopies)
{
    // An object script values can refer to.
    Object *object = NewObject(1, 7);
    hNamed["obj"] = H(object);
    hNamed["scene"] = H(pScene, AIStack::eHandleScene);
    XMLObject xml;
    ASSERT_TRUE(xml.CreateFromString("<a/>"));
    hNamed["xml"] = H(&xml, AIStack::eHandleXMLObject);
    Record const nil;
    RunSteps({
        {HashId::newInstance, {}, "=t"},
        {HashId::isEmpty, {"@t"}, "true"},
        // Shorter keys first, then by bytes: not the order of insertion.
        {HashId::add, {"@t", "bb", 1.0f}, "-"},
        {HashId::add, {"@t", "a", 2.0f}, "-"},
        {HashId::add, {"@t", "ab", 3.0f}, "-"},
        {HashId::getKeyAt, {"@t", 0.0f}, "'a'"},
        {HashId::getKeyAt, {"@t", 1.0f}, "'ab'"},
        {HashId::getKeyAt, {"@t", 2.0f}, "'bb'"},
        {HashId::getIndex, {"@t", "bb"}, "2"},
        {HashId::getAt, {"@t", 1.0f}, "3"},
        // add keeps a present key's value; set adds no absent key.
        {HashId::add, {"@t", "a", 9.0f}, "-"},
        {HashId::get, {"@t", "a"}, "2"},
        {HashId::set, {"@t", "zz", 1.0f}, "-"},
        {HashId::getSize, {"@t"}, "3"},
        {HashId::contains, {"@t", "zz"}, "false"},
        {HashId::getIndex, {"@t", "zz"}, "-1"},
        // A number key is its "%g" text.
        {HashId::add, {"@t", 5.0f, true}, "-"},
        {HashId::get, {"@t", "5"}, "true"},
        {HashId::get, {"@t", 5.0f}, "true"},
        {HashId::getKeyAt, {"@t", 0.0f}, "'5'"},
        // set with nil keeps the key, holding nothing.
        {HashId::set, {"@t", "a", nil}, "-"},
        {HashId::get, {"@t", "a"}, "nil"},
        {HashId::contains, {"@t", "a"}, "true"},
        {HashId::getSize, {"@t"}, "4"},
    });
    // Nil is stored as a reference to no object.
    auto const *table = static_cast<Tovarin::EngineCore::AIVariable::HashTable *>(
        pStack->GetTemporaryHandle(HandleOf(hNamed["t"]))->GetObject());
    uint32_t index = 0;
    ASSERT_TRUE(table->GetIndex("a", index));
    EXPECT_EQ(table->GetAt(index)->GetType(), Tovarin::EngineCore::AIVariable::eTypeObject);
    RunSteps({
        // Past the end.
        {HashId::getAt, {"@t", 4.0f}, "nil"},
        {HashId::getKeyAt, {"@t", 4.0f}, "''"},
        {HashId::getAt, {"@t", -1.0f}, "nil"},
        // Objects are referenced; a handle of another kind stores nothing,
        // so a new key holds nil and a present one keeps its value.
        {HashId::add, {"@t", "o", "@obj"}, "-"},
        {HashId::get, {"@t", "o"}, "h2"},
        {HashId::add, {"@t", "s", "@scene"}, "-"},
        {HashId::contains, {"@t", "s"}, "true"},
        {HashId::get, {"@t", "s"}, "nil"},
        {HashId::set, {"@t", "bb", "@scene"}, "-"},
        {HashId::get, {"@t", "bb"}, "1"},
        // An XML object is stored as a copy that reads back as a handle.
        {HashId::add, {"@t", "x", "@xml"}, "-"},
        {HashId::get, {"@t", "x"}, "h12"},
        {HashId::remove, {"@t", "x"}, "-"},
        // A stored hash table is a copy: later changes of either stay apart.
        {HashId::newInstance, {}, "=u"},
        {HashId::add, {"@u", "k", "v"}, "-"},
        {HashId::add, {"@t", "sub", "@u"}, "-"},
        {HashId::add, {"@u", "k2", "w"}, "-"},
        {HashId::get, {"@t", "sub"}, "=sub"},
        {HashId::getSize, {"@sub"}, "1"},
        {HashId::get, {"@sub", "k"}, "'v'"},
        {HashId::add, {"@sub", "k3", "x"}, "-"},
        {HashId::getSize, {"@u"}, "2"},
        // copy replaces the whole content; copying a table onto itself
        // changes nothing.
        {HashId::copy, {"@u", "@sub"}, "-"},
        {HashId::getSize, {"@u"}, "2"},
        {HashId::contains, {"@u", "k2"}, "false"},
        {HashId::contains, {"@u", "k3"}, "true"},
        {HashId::copy, {"@t", "@t"}, "-"},
        {HashId::getSize, {"@t"}, "7"},
        {HashId::remove, {"@t", "ab"}, "-"},
        {HashId::getIndex, {"@t", "bb"}, "4"},
        {HashId::empty, {"@u"}, "-"},
        {HashId::isEmpty, {"@u"}, "true"},
    });
}

TEST_F(NativeHashTableTest, InvalidHandlesGiveTheFailureValues)
{
    Object *object = AddObject();
    hNamed["obj"] = H(object);
    hNamed["none"] = HandleRecord(0);
    hNamed["above"] = HandleRecord(pStack->GetTemporaryHandleCount() + 1);
    for (char const *handle : {"@none", "@above", "@obj"}) {
        SCOPED_TRACE(handle);
        RunSteps({
            {HashId::isEmpty, {handle}, "true"},
            {HashId::getSize, {handle}, "0"},
            {HashId::get, {handle, "a"}, "nil"},
            {HashId::getIndex, {handle, "a"}, "-1"},
            {HashId::getAt, {handle, 0.0f}, "nil"},
            {HashId::getKeyAt, {handle, 0.0f}, "''"},
            {HashId::contains, {handle, "a"}, "false"},
            {HashId::add, {handle, "a", 1.0f}, "-"},
            {HashId::set, {handle, "a", 1.0f}, "-"},
            {HashId::remove, {handle, "a"}, "-"},
            {HashId::empty, {handle}, "-"},
            {HashId::copy, {handle, handle}, "-"},
        });
    }
    // The callbacks read missing arguments as nil.
    EXPECT_EQ(pCall(HashId::getSize, 0, nullptr, aResults), 1);
    EXPECT_EQ(aResults[0].GetNumberValue(), 0.0f);
}

TEST_F(NativeHashTableTest, ANewTableIsGoneWhenTheOutermostCallEnds)
{
    RunSteps({{HashId::newInstance, {}, "=t"},
              {HashId::add, {"@t", "a", 1.0f}, "-"},
              {HashId::isEmpty, {"@t"}, "false"}});
    AIModel *caller = NewModel("Caller");
    AddHandler(caller, "onGo", "", "");
    ASSERT_TRUE(NewInstance(caller)->CallHandler("onGo", 0, nullptr));
    RunSteps({{HashId::isEmpty, {"@t"}, "true"}, {HashId::getSize, {"@t"}, "0"}});
}

// hashtable.add stores a copy of a nested chain once per level: a chain
// 200 deep copied twice per level would take 2^200 copies.
TEST_F(NativeHashTableTest, ADeepChainIsAddedAtTheCostOfWhatItHolds)
{
    constexpr int kDepth = 200;
    hNamed["inner"] = Record(7.0f);
    for (int level = 0; level < kDepth; ++level) {
        RunSteps({{HashId::newInstance, {}, "=link"},
                  {HashId::add, {"@link", "n", "@inner"}, "-"},
                  {HashId::get, {"@link", "n"}, level == 0 ? "7" : "h11"}});
        hNamed["inner"] = hNamed["link"];
    }
    Record at = hNamed["link"];
    int depth = 0;
    for (; at.IsHandle() && depth <= kDepth; ++depth) {
        aArguments = {at, Record("n")};
        ASSERT_EQ(pCall(HashId::get, 2, aArguments.data(), aResults), 1);
        at = aResults[0];
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(at.GetNumberValue(), 7.0f);
}

} // namespace AINativeAPI_HashTableTests
