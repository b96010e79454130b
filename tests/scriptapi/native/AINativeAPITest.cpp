/*
 * Checks the table that describes the native script functions and the two ways callbacks get into
 * an API object: RegisterCallback for a single id and RegisterEngineCallbacks for the whole set.
 * The tests walk the table by index, take a function's id and member pointer from its entry, and
 * read the object's member through that pointer. Expected ids come from a checksum rule or from
 * literal lists, so a renamed, reordered or dropped entry shows up as a mismatch. Log output goes
 * to a shared list that the fixture empties before a test, because the registration message is
 * part of what is compared.
 */
#include "scriptapi/native/AINativeAPI.h"
#include "foundation/Log.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using KVRX::AICallback;
using KVRX::AIEngineAPI;
using KVRX::AIVariable;
using Tovarin::EngineCore::AINativeAPI;
using Tovarin::EngineCore::Log;

namespace {

// The markers serve as recognisable addresses to register and compare. Their different return
// values keep the two bodies distinct, so a linker that merges identical functions cannot give
// both the same address.
int MarkerA(int, AIVariable const *, AIVariable *) { return 11; }
int MarkerB(int, AIVariable const *, AIVariable *) { return 22; }

// A global because the log callback is a plain function with no context argument through which a
// fixture could be reached. Entries have the form "category:text", for example "1:Registered 1605
// native API functions".
std::vector<std::string> gMessages;
void RecordMessage(int category, char const *text)
{
    gMessages.push_back(std::to_string(category) + ":" + text);
}

class NativeAPITable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Emptied before the recorder is installed, so messages left by an earlier test cannot
        // break the comparisons against a one-element list.
        gMessages.clear();
        Log::SetMessageCallback(RecordMessage);
    }
    void TearDown() override { Log::SetMessageCallback(nullptr); }
};

// Computes the id a function gets from its names: the two are joined with an underscore, so hud
// and callAction are hashed as "hud_callAction", without a terminating zero.
uint32_t RuleId(char const *package, char const *function)
{
    std::string text = std::string(package) + "_" + function;
    // zlib's crc32 takes the checksum so far as its first argument. Starting from this constant
    // instead of 0 gives values that differ from a plain CRC-32 of the same text, so the constant
    // is part of the rule.
    return uint32_t(crc32(0xDAA5EA8Fu, reinterpret_cast<Bytef const *>(text.data()), uInt(text.size())));
}

// Searches the table in order by text and returns the first entry whose package and name both
// match, or nullptr. The package is needed because names repeat across packages: getStatus exists
// in both server and session. The result points at the table's own entry, which lets tests compare
// it with FindFunction by address.
AINativeAPI::Function const *Find(char const *package, char const *function)
{
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &f = AINativeAPI::GetFunctionAt(i);
        if (strcmp(f.pPackage, package) == 0 && strcmp(f.pName, function) == 0)
            return &f;
    }
    return nullptr;
}

// Copies the members in table order, so element i belongs to GetFunctionAt(i). Comparing two such
// copies shows any member that changed, not just the one a test expected to change.
std::vector<AICallback> Members(AIEngineAPI const &api)
{
    std::vector<AICallback> members;
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i)
        members.push_back(api.*AINativeAPI::GetFunctionAt(i).pMember);
    return members;
}

// A plug-in's API object that knows only some ids, as one built against an
// earlier set of functions does.
class PartialAPI : public AIEngineAPI
{
public:
    explicit PartialAPI(std::set<uint32_t> unknown) : sUnknown(std::move(unknown)) {}
    // Stands in for a plug-in's own registration: an id in sUnknown is counted and dropped, and
    // another id is stored through the table's member pointer. The two counters together give the
    // number of valid calls the engine made.
    void RegisterCallback(unsigned int id, AICallback callback) override
    {
        if (sUnknown.count(id) != 0) {
            ++iIgnored;
            return;
        }
        AINativeAPI::Function const *f = AINativeAPI::FindFunction(id);
        // A failed assertion leaves only this function, and before iStored is raised, so an id the
        // table lacks also shows up later as a wrong count.
        ASSERT_NE(f, nullptr);
        // The arrow binds tighter than the member-pointer operator, so f->pMember is read first
        // and then applied to this object. It works here because the members belong to
        // AIEngineAPI, the base class.
        this->*f->pMember = callback;
        ++iStored;
    }
    std::set<uint32_t> sUnknown;
    int iStored = 0;
    int iIgnored = 0;
};

TEST_F(NativeAPITable, IdsFollowTheRuleExceptTheFourFixedOnes)
{
    struct Case
    {
        char const *package;
        char const *function;
        uint32_t id;
    };
    Case const cases[] = {
        {"animation", "setCurrentClip", 0x0C0B94C3},
        {"log", "message", 0x7347F97E},
        {"xml", "getRootElement", 0xCC3FFF50},
        {"hud", "getLabelText", 0xCC3054FE},
        {"hud", "enableListFingerScrolling", 0x4CD93A47},
        {"hud", "setSliderThumbImage", 0x84408136},
        {"user", "setExtraNumber", 0x08A03076},
        {"user", "getExtraNumber", 0x8866FDD0},
    };
    for (Case const &c : cases) {
        AINativeAPI::Function const *f = Find(c.package, c.function);
        ASSERT_NE(f, nullptr) << c.package << "." << c.function;
        EXPECT_EQ(f->iID, c.id) << c.package << "." << c.function;
        // Compares addresses: the search by name and the search by id must arrive at the same
        // table entry, not just at equal contents.
        EXPECT_EQ(AINativeAPI::FindFunction(c.id), f);
    }

    std::set<uint32_t> ids;
    int offRule = 0;
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &f = AINativeAPI::GetFunctionAt(i);
        ids.insert(f.iID);
        // Counts the entries whose stored id differs from the computed one. The exact count
        // matters in both directions: a mistyped id raises it, and replacing a fixed id with the
        // computed one lowers it.
        offRule += f.iID != RuleId(f.pPackage, f.pName) ? 1 : 0;
    }
    EXPECT_EQ(offRule, 4);
    EXPECT_EQ(ids.size(), size_t(1608)) << "ids are not distinct";
}

TEST_F(NativeAPITable, PackagesComeInAlphabeticalOrderAndMembersInTableOrder)
{
    std::vector<std::string> packages;
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        char const *package = AINativeAPI::GetFunctionAt(i).pPackage;
        // Adds a package only where its name changes, so a package split into two runs would be
        // listed twice. That would break the count of 35, and the sort order too, since another
        // package lies between the runs.
        if (packages.empty() || packages.back() != package)
            packages.push_back(package);
    }
    ASSERT_EQ(packages.size(), size_t(35));
    EXPECT_TRUE(std::is_sorted(packages.begin(), packages.end()));
    EXPECT_EQ(packages.front(), "animation");
    EXPECT_EQ(packages.back(), "xml");

    // The binary layout plug-ins rely on: the virtual table, then one
    // pointer per function in table order.
    AINativeAPI api;
    char const *base = reinterpret_cast<char const *>(&api);
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        char const *member = reinterpret_cast<char const *>(&(api.*AINativeAPI::GetFunctionAt(i).pMember));
        // Slot 0 holds the virtual table pointer, so function i sits at slot i + 1: with 8-byte
        // pointers the first function is at offset 8 and the second at 16. Inserting a function in
        // the middle would shift the later ones.
        ASSERT_EQ(member - base, ptrdiff_t((i + 1) * sizeof(void *))) << AINativeAPI::GetFunctionAt(i).pName;
    }
}

TEST_F(NativeAPITable, RegisterCallbackWritesOnlyTheMemberOfItsId)
{
    AINativeAPI api;
    std::vector<AICallback> const before = Members(api);
    // None of these ids belongs to a function, so registering them must leave the members as they
    // were.
    for (uint32_t id : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        api.RegisterCallback(id, &MarkerA);
        EXPECT_EQ(Members(api), before) << std::hex << id;
    }

    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &f = AINativeAPI::GetFunctionAt(i);
        // Taken afresh in each round because the earlier rounds have already set their members to
        // MarkerA. Only element i may differ after the call.
        std::vector<AICallback> expected = Members(api);
        expected[i] = &MarkerA;
        api.RegisterCallback(f.iID, &MarkerA);
        ASSERT_EQ(Members(api), expected) << f.pPackage << "." << f.pName;
    }

    AINativeAPI::Function const *f = Find("hud", "callAction");
    api.RegisterCallback(f->iID, &MarkerB);
    EXPECT_EQ(api.*f->pMember, &MarkerB) << "the second registration wins";
    api.RegisterCallback(f->iID, nullptr);
    EXPECT_EQ(api.*f->pMember, nullptr);
}

TEST_F(NativeAPITable, EngineObjectIsFilledWholeAndItsEntriesWithoutCallbackAreHarmless)
{
    AINativeAPI api;
    ASSERT_TRUE(AINativeAPI::RegisterEngineCallbacks(&api));
    // The message counts the 1605 entries that have an engine callback, out of 1608 in the table;
    // the other three are counted further down. Comparing the whole list also proves that nothing
    // else was logged.
    EXPECT_EQ(gMessages, std::vector<std::string>{"1:Registered 1605 native API functions"});

    int withoutCallback = 0;
    AIVariable arguments[2] = {AIVariable(1), AIVariable("a")};
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &f = AINativeAPI::GetFunctionAt(i);
        AICallback member = api.*f.pMember;
        ASSERT_NE(member, nullptr) << f.pName;
        if (f.pEngineCallback == nullptr) {
            ++withoutCallback;
            // An entry without an engine callback still gets a callable function in the engine's
            // own object, so a caller need not test the member for null.
            EXPECT_EQ(member, &AINativeAPI::NoResults) << f.pName;
        } else {
            EXPECT_EQ(member, f.pEngineCallback) << f.pName;
        }
        // Called with a number and a text, every callback answers without
        // touching the results past those it reports.
        AIVariable results[12];
        // The value 7 marks untouched slots. If a callback reports 3 results, slots 3 to 11 must
        // still hold it afterwards.
        for (AIVariable &result : results)
            result = AIVariable(7);
        int const written = member(2, arguments, results);
        ASSERT_GE(written, 0) << f.pPackage << "." << f.pName;
        ASSERT_LE(written, 12) << f.pPackage << "." << f.pName;
        for (int r = written; r < 12; ++r)
            EXPECT_TRUE(results[r] == 7) << f.pPackage << "." << f.pName << " result " << r;
    }
    EXPECT_EQ(withoutCallback, 3);
}

TEST_F(NativeAPITable, TableServerSessionAndUserIdsAreRegisteredWithTheirCallbacks)
{
    // The ids of these packages' callbacks, from their tables.
    struct Case
    {
        char const *package;
        char const *function;
        uint32_t id;
    };
    Case const cases[] = {
        {"table", "isEmpty", 0x8e421fd4},        {"table", "getSize", 0x1e327295},
        {"table", "getAt", 0xfdf16c72},          {"table", "getRangeAt", 0x541c5b59},
        {"table", "getLast", 0xa329ff5f},        {"table", "getFirst", 0xbf9af38c},
        {"table", "setAt", 0x68915d30},          {"table", "setRangeAt", 0x7a597acb},
        {"table", "empty", 0x990c012a},          {"table", "add", 0xf935cc34},
        {"table", "removeAt", 0x9faa74a8},       {"table", "removeLast", 0xcb9228c7},
        {"table", "removeFirst", 0x4126532d},    {"table", "insertAt", 0x5d962875},
        {"table", "contains", 0x52c3f5e2},       {"table", "shuffle", 0xdc6c0a5f},
        {"table", "reverse", 0x45e5c239},        {"table", "swap", 0x3a4d29b0},
        {"table", "reserve", 0xf072b90c},        {"table", "newInstance", 0x49983e8e},
        {"table", "copy", 0x52641753},           {"server", "getStatus", 0xb1f6f61c},
        {"server", "getName", 0x66b9d127},       {"server", "getCurrentPingDelay", 0x31372229},
        {"server", "getAveragePingDelay", 0x14b214b3}, {"server", "getSessionCount", 0x76df1c7a},
        {"server", "getSessionNameAt", 0x0dabe20e}, {"server", "getSessionUserCountAt", 0xff7a8360},
        {"server", "setCurrentSession", 0x3b1409c8}, {"server", "getCurrentSession", 0x5f4db77a},
        {"server", "sendEvent", 0xe132789a},     {"session", "getStatus", 0xbe208a8f},
        {"session", "getName", 0x35bd7087},      {"user", "getSceneName", 0x6735adc0},
        {"user", "isLocal", 0xc35de65c},         {"user", "getID", 0x55f0fd7a},
        {"user", "sendEvent", 0x8fe9d183},       {"user", "postEvent", 0x227b0e1b},
        {"user", "sendEventImmediate", 0x943d49a3}, {"user", "getAIModelCount", 0xbefbec75},
        {"user", "getAIModelNameAt", 0x9ddcdb6f}, {"user", "hasAIModel", 0x8a61ef29},
        {"user", "hasAIEventHandler", 0xd6d5a226}, {"user", "getAIVariable", 0x0afbcd9b},
        {"user", "setAIVariable", 0x7e4501d7},   {"user", "getAIState", 0x58454c93},
        {"user", "addAIModel", 0x4a9db99e},      {"user", "removeAIModel", 0x043b05b8},
        {"user", "enableAIModel", 0x7ad7d0ac},
    };
    AINativeAPI api;
    ASSERT_TRUE(AINativeAPI::RegisterEngineCallbacks(&api));
    std::set<uint32_t> ids;
    for (Case const &c : cases) {
        AINativeAPI::Function const *f = Find(c.package, c.function);
        ASSERT_NE(f, nullptr) << c.package << "." << c.function;
        EXPECT_EQ(f->iID, c.id) << c.package << "." << c.function;
        // Checked before the member comparison, which would otherwise also pass if both pointers
        // were null.
        ASSERT_NE(f->pEngineCallback, nullptr) << c.package << "." << c.function;
        EXPECT_EQ(api.*f->pMember, f->pEngineCallback) << c.package << "." << c.function;
        ids.insert(c.id);
    }
    // A row entered twice, or an id copied from another row, makes the set smaller than the list.
    EXPECT_EQ(ids.size(), std::size(cases));
    // user.sendEvent is server.sendEvent's callback under a second id; both
    // members of a plug-in's object are filled.
    EXPECT_NE(AINativeAPI::FindFunction(0x8fe9d183), AINativeAPI::FindFunction(0xe132789a));
}

TEST_F(NativeAPITable, AnObjectKnowingFewerIdsKeepsItsOwnMembersForTheRest)
{
    // The game plug-in knows 1,579 of the functions.
    struct Missing
    {
        char const *package;
        std::vector<char const *> names;
    };
    std::vector<Missing> const missing = {
        {"mesh", {"sortSubsetIndexBuffersFromAxis"}},
        {"sfx",
         {"addParticleVortexField",
          "removeParticleVortexField",
          "removeAllParticleVortexFields",
          "setParticleVortexFieldStrength",
          "getParticleVortexFieldStrength",
          "setParticleVortexFieldOrbitalSpeed",
          "getParticleVortexFieldOrbitalSpeed",
          "setParticleVortexFieldOrbitalSpeedDamping",
          "getParticleVortexFieldOrbitalSpeedDamping",
          "setParticleVortexFieldRadialPull",
          "getParticleVortexFieldRadialPull",
          "setParticleVortexFieldRadialPullDamping",
          "getParticleVortexFieldRadialPullDamping",
          "setParticleVortexFieldAxialDrop",
          "getParticleVortexFieldAxialDrop",
          "setParticleVortexFieldAxialDropDamping",
          "getParticleVortexFieldAxialDropDamping",
          "setParticleVortexFieldPosition",
          "addParticleTurbulenceField",
          "removeParticleTurbulenceField",
          "removeAllParticleTurbulenceFields",
          "setParticleTurbulenceFieldStrength",
          "getParticleTurbulenceFieldStrength",
          "setParticleTurbulenceFieldFrequency",
          "getParticleTurbulenceFieldFrequency",
          "setTrailOpacityAt",
          "getTrailOpacityAt"}},
        {"string", {"encodeUTF8"}},
    };
    std::set<uint32_t> unknown;
    for (Missing const &m : missing)
        for (char const *name : m.names) {
            AINativeAPI::Function const *f = Find(m.package, name);
            ASSERT_NE(f, nullptr) << name;
            unknown.insert(f->iID);
        }
    // 1 mesh, 27 sfx and 1 string function. A name listed twice would make the set smaller and
    // falsify the counts below.
    ASSERT_EQ(unknown.size(), size_t(29));

    PartialAPI api(unknown);
    // These three functions are known to the object but have no engine callback. Markers set
    // before registration reveal whether the engine leaves such members alone or overwrites them.
    for (char const *name : {"getAngularSpeedLimit", "getLinearSpeedLimit"})
        api.*Find("dynamics", name)->pMember = &MarkerA;
    api.*Find("hud", "getListItemIconAt")->pMember = &MarkerB;

    ASSERT_TRUE(AINativeAPI::RegisterEngineCallbacks(&api));
    // 1605 registrations less the 29 ignored ones leave 1576. With the three functions that are
    // never registered, that makes the 1579 the object knows.
    EXPECT_EQ(api.iStored, 1576);
    EXPECT_EQ(api.iIgnored, 29);
    EXPECT_EQ(gMessages, std::vector<std::string>{"1:Registered 1605 native API functions"});
    EXPECT_EQ(api.*Find("dynamics", "getAngularSpeedLimit")->pMember, &MarkerA);
    EXPECT_EQ(api.*Find("dynamics", "getLinearSpeedLimit")->pMember, &MarkerA);
    EXPECT_EQ(api.*Find("hud", "getListItemIconAt")->pMember, &MarkerB);
    // An ignored id leaves its member as the object's construction set it, which is null; no
    // substitute function is put there.
    EXPECT_EQ(api.*Find("sfx", "setTrailOpacityAt")->pMember, nullptr);
    EXPECT_EQ(api.log_message, &AINativeAPI::log_message);
}

} // namespace
