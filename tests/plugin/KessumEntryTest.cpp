/*
 * Checks the plug-in as the engine sees it: its package tables, the registering of engine
 * callbacks, the start and stop of the services and the reading of script arguments. Most tests
 * drive the Kessum singleton linked into the test program and watch the global service pointers
 * and the recorded log. The singleton outlives each test, so what a test changes in it must be put
 * back by the test or by the fixture. The last test instead loads the built library and looks at
 * its exported symbols.
 */
#include "KessumTestSupport.h"
#include "plugin/Kessum.h"
#include "plugin/core/CallbackArguments.h"
#include "plugin/jobs/ThreadJobs.h"
#include "plugin/kessnet/Kessnet.h"
#include "plugin/matching/Matching.h"
#include "plugin/net/Net.h"
#include "plugin/ranking/Ranking.h"
#include "plugin/save/Save.h"
#include "plugin/store/Store.h"
#include "plugin/trophy/Trophy.h"
#include "plugin/vornak/Vornak.h"

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace KessumEntryTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;

using KessumEntry = KessumTest;

// Not the opposite of AllServicesSet: when only some of the nine services exist, both give false,
// so a partial start or stop fails either check.
bool AllServicesNull()
{
    return gThreadJobs == nullptr && gKessnet == nullptr && gNet == nullptr && gMatching == nullptr &&
           gSave == nullptr && gStore == nullptr && gTrophy == nullptr && gRanking == nullptr &&
           gVornak == nullptr;
}

bool AllServicesSet()
{
    return gThreadJobs != nullptr && gKessnet != nullptr && gNet != nullptr && gMatching != nullptr &&
           gSave != nullptr && gStore != nullptr && gTrophy != nullptr && gRanking != nullptr &&
           gVornak != nullptr;
}

TEST_F(KessumEntry, PluginSlotsAnswerAsTheEngineExpects)
{
    Kessum &plugin = Kessum::GetInstance();
    EXPECT_EQ(plugin.GetSDKVersion(), 0x01090200u);
    EXPECT_EQ(plugin.GetAIPackageCount(), 8u);
    EXPECT_EQ(plugin.GetAudioBackendCount(), 0u);
    EXPECT_EQ(plugin.GetAudioBackendAt(0), nullptr);
    EXPECT_EQ(plugin.GetAIEngineAPI(), KVRX::__pKVRXEAPIMI);

    // The order is part of the contract, since other tests address packages by index, such as 5
    // for matching, 6 for kessnet and 7 for net.
    char const *const names[] = {"vornak", "ranking",  "trophy",  "store",
                                 "save",   "matching", "kessnet", "net"};
    for (unsigned int i = 0; i < 8; ++i) {
        // An ASSERT, because the next line calls through the pointer.
        ASSERT_NE(plugin.GetAIPackageAt(i), nullptr) << i;
        EXPECT_STREQ(plugin.GetAIPackageAt(i)->GetName(), names[i]);
    }
    EXPECT_EQ(plugin.GetAIPackageAt(8), nullptr);
    // The largest unsigned index would be -1 if the bounds check were signed, and would then slip
    // under the upper limit.
    EXPECT_EQ(plugin.GetAIPackageAt(0xffffffffu), nullptr);
}

TEST_F(KessumEntry, PackagesCarryTheirConstantsAndFunctions)
{
    // Package -> "name=value" of every constant, in table order.
    std::map<std::string, std::string> const expected = {
        {"vornak", ""},
        {"ranking", "kProcessing=0 kError=2 kSuccess=4"},
        {"trophy", "kProcessing=0 kError=2 kSuccess=4"},
        {"store", "kProcessing=0 kError=2 kSuccess=4"},
        {"save", "kNotFound=5 kProcessing=0 kErrorUser=1 kError=2 kErrorNotEnoughSpace=3 kSuccess=4"},
        {"matching", "kNotSupported=6 kRoomInvalid=4 kLeftRoomRequested=0 kLeftRoomKicked=1 kLeftRoomError=2 "
                     "kConnecting=0 kConnected=1 kDisconnected=2 kRoomFull=3"},
        {"kessnet", "kConnecting=0 kConnected=1 kDisconnected=2 kSignedIn=5"},
        {"net", "kConnecting=0 kConnected=1 kDisconnected=2"},
    };
    Kessum &plugin = Kessum::GetInstance();
    for (unsigned int i = 0; i < 8; ++i) {
        KVRX::AIPackage *package = plugin.GetAIPackageAt(i);
        std::string constants;
        for (unsigned int c = 0; c < package->GetConstantCount(); ++c) {
            KVRX::AIConstant const *constant = package->GetConstantAt(c);
            EXPECT_TRUE(constant->vValue.IsNumber());
            EXPECT_STREQ(constant->pDescription, "");
            // Puts a space only between entries, so a package without constants gives an empty
            // text, as expected for vornak.
            if (c > 0)
                constants += ' ';
            constants += std::string(constant->pName) + "=" + std::to_string(int(constant->vValue));
        }
        // Comparing one joined text checks names, values, count and order at once. A package name
        // missing from the map makes at() throw, which fails the test.
        EXPECT_EQ(constants, expected.at(package->GetName())) << package->GetName();
        std::map<std::string, unsigned int> const functionCounts = {
            {"kessnet", 13u}, {"save", 7u},    {"trophy", 3u},    {"ranking", 8u},
            {"store", 4u},    {"vornak", 34u}, {"matching", 31u}, {"net", 20u}};
        // A package missing from the counts is expected to have no functions, rather than being
        // skipped.
        auto const counted = functionCounts.find(package->GetName());
        EXPECT_EQ(package->GetFunctionCount(), counted != functionCounts.end() ? counted->second : 0u);
    }
}

TEST_F(KessumEntry, RegisterCallbackStoresKnownIdsAndIgnoresOthers)
{
    KVRX::AIEngineAPI *api = Kessum::GetInstance().GetAIEngineAPI();
    // The lambda captures nothing, so it converts to a plain function pointer. Only its address is
    // compared; the 7 is never used.
    KVRX::AICallback const callback = [](int, KVRX::AIVariable const *, KVRX::AIVariable *) { return 7; };
    // From here on log lines are no longer recorded, as this replaces the fixture's log callback.
    api->RegisterCallback(0x7347F97Eu, callback); // log.message
    EXPECT_EQ(api->log_message, callback);
    api->RegisterCallback(0x93FD7202u, callback); // application.getCurrentUser
    EXPECT_EQ(api->application_getCurrentUser, callback);
    // A copy of the whole API object, so that the byte comparison below notices a write to any
    // member when the id is unknown.
    Kessum::__AIEngineAPI before(*static_cast<Kessum::__AIEngineAPI *>(api));
    // Points the global at the plug-in's own object after a second one has been built, in the same
    // order as FillEngineAPI.
    KVRX::__pKVRXEAPIMI = api;
    api->RegisterCallback(0x12345678u, callback);
    EXPECT_EQ(memcmp(static_cast<void const *>(&before), static_cast<void const *>(api), sizeof(before)), 0);
}

TEST_F(KessumEntry, ContentsDirectoryKeepsAtMostItsFieldLessTheTerminator)
{
    Kessum &plugin = Kessum::GetInstance();
    plugin.SetContentsDirectory("/games/demo/Plugins/Kessum/Contents");
    EXPECT_STREQ(plugin.GetContentsDirectory(), "/games/demo/Plugins/Kessum/Contents");
    std::string const longPath(5000, 'p');
    plugin.SetContentsDirectory(longPath.c_str());
    // Of 5000 characters 1023 are kept, which with the terminator fills 1024 bytes.
    EXPECT_EQ(std::string(plugin.GetContentsDirectory()), std::string(1023, 'p'));
    // The singleton keeps its directory between tests and the fixture does not reset it, so it is
    // emptied here.
    plugin.SetContentsDirectory("");
}

TEST_F(KessumEntry, GameStartCreatesTheServicesInOrderAndStopDestroysThemInOrder)
{
    Kessum &plugin = Kessum::GetInstance();
    ASSERT_TRUE(AllServicesNull());
    std::vector<std::string> const created = {
        "M KM: ThreadJobs: create", "M KM: Kessnet: create", "M KM: Net: create",
        "M KM: Matching: create",   "M KM: Save: create",    "M KM: Store: create",
        "M KM: Trophy: create",     "M KM: Ranking: create", "M KM: Vornak: create"};
    // The reverse of the creation order with one exception: ThreadJobs is created first and also
    // destroyed first. Matching and Net each log a shutdown before they are destroyed.
    std::vector<std::string> const destroyed = {
        "M KM: ThreadJobs: destroy", "M KM: Vornak: destroy",   "M KM: Ranking: destroy",
        "M KM: Trophy: destroy",     "M KM: Store: destroy",    "M KM: Save: destroy",
        "M KM: Matching shutdown",   "M KM: Matching: destroy", "M KM: Net shutdown",
        "M KM: Net: destroy",        "M KM: Kessnet: destroy"};
    // The second run shows that a stop leaves nothing behind that would keep a new start from
    // creating everything again.
    for (int run = 0; run < 2; ++run) {
        Engine().aLog.clear();
        plugin.OnEngineEvent(Kessum::kEventGameStarted, 0, nullptr);
        EXPECT_EQ(Engine().aLog, created) << "run " << run;
        EXPECT_TRUE(AllServicesSet());
        EXPECT_TRUE(gThreadJobs->HasThread());
        // The region is empty until Init has run, so this proves initialisation and not just
        // creation.
        EXPECT_EQ(gKessnet->GetRegion(), "eu"); // initialised last

        Engine().aLog.clear();
        plugin.OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
        EXPECT_EQ(Engine().aLog, destroyed) << "run " << run;
        EXPECT_TRUE(AllServicesNull());
    }
    // Stopping with nothing running does nothing.
    Engine().aLog.clear();
    plugin.OnEngineEvent(Kessum::kEventGameStopping, 0, nullptr);
    EXPECT_TRUE(Engine().aLog.empty());
}

TEST_F(KessumEntry, OtherEngineEventsChangeNothing)
{
    Kessum &plugin = Kessum::GetInstance();
    plugin.OnEngineEvent(Kessum::kEventGameStarted, 0, nullptr);
    // Compared after the loop: the same pointer and an empty log together show that the services
    // were not created anew.
    Kessnet *const kessnet = gKessnet;
    Engine().aLog.clear();
    // A second start while the services run keeps them.
    for (unsigned int code : {0x3458cd8du, 0x2d9073a7u, 0x9791c035u, 0x6a05f39au, 0x7d99beb9u, 0x5eccbef5u,
                              0u, Kessum::kEventGameStarted})
        plugin.OnEngineEvent(code, 0, nullptr);
    EXPECT_TRUE(Engine().aLog.empty());
    EXPECT_EQ(gKessnet, kessnet);
    EXPECT_TRUE(AllServicesSet());
}

TEST_F(KessumEntry, ArgumentsReadByTheLibraryRules)
{
    using namespace CallbackArguments;
    // By index: 0 and 1 are texts, 2 and 3 fractions of either sign, 4 is false, 5 is the number
    // zero and 6 is nil.
    KVRX::AIVariable const arguments[] = {
        KVRX::AIVariable("3"),   KVRX::AIVariable("three"), KVRX::AIVariable(2.75f), KVRX::AIVariable(-2.75f),
        KVRX::AIVariable(false), KVRX::AIVariable(0.0f),    KVRX::AIVariable()};
    int const count = 7;
    EXPECT_EQ(ReadNumber(count, arguments, 0), 3.0f);
    // A text that is not a number reads as 0.
    EXPECT_EQ(ReadNumber(count, arguments, 1), 0.0f);
    EXPECT_EQ(ReadInt(count, arguments, 2), 2);
    // Truncation goes toward zero; rounding down would give -3.
    EXPECT_EQ(ReadInt(count, arguments, 3), -2);
    EXPECT_FALSE(ReadBoolean(count, arguments, 4));
    EXPECT_TRUE(ReadBoolean(count, arguments, 5)); // a number, even 0, is true
    EXPECT_FALSE(ReadBoolean(count, arguments, 6));
    EXPECT_STREQ(ReadString(count, arguments, 2), "2.75");
    // Numbers turn into text but booleans do not, and the answer is a null pointer rather than an
    // empty text.
    EXPECT_EQ(ReadString(count, arguments, 4), nullptr);
    // Past the count: nil, so 0, false and no text.
    EXPECT_EQ(ReadNumber(2, arguments, 2), 0.0f);
    EXPECT_EQ(ReadInt(2, arguments, 5), 0);
    // Entry 5 read as true above; with a count of 4 it must not be looked at.
    EXPECT_FALSE(ReadBoolean(4, arguments, 5));
    EXPECT_EQ(ReadString(1, arguments, 1), nullptr);
}

TEST_F(KessumEntry, LibraryExportsOnlyItsEntry)
{
    // RTLD_NOW resolves the library's function references at load, so a missing one fails here and
    // not at a later call. RTLD_LOCAL keeps its symbols out of the lookup for other libraries.
    void *library = dlopen(VANTILE_KESSUM_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetPluginFunction = KVRX::Plugin *(*)();
    // The lookup uses the plain name, so GetPlugin must be exported with C linkage.
    auto getPlugin = reinterpret_cast<GetPluginFunction>(dlsym(library, "GetPlugin"));
    ASSERT_NE(getPlugin, nullptr);
    KVRX::Plugin *plugin = getPlugin();
    EXPECT_EQ(plugin->GetSDKVersion(), 0x01090200u);
    EXPECT_NE(plugin, &Kessum::GetInstance()); // the library's own instance, not the test's
    EXPECT_EQ(dlsym(library, "SteamAPI_Init"), nullptr);
    // The mangled C++ name of LogMessage(char const *, ...), an internal function that must stay
    // hidden.
    EXPECT_EQ(dlsym(library, "_Z10LogMessagePKcz"), nullptr);
    // Comes last because plugin and getPlugin point into the library and are invalid once it is
    // unloaded.
    dlclose(library);
}

} // namespace KessumEntryTests
