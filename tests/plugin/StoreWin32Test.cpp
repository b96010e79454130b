/*
 * Drives the store package's DLC loading as a script would, with the engine's functions replaced
 * by lambdas that answer from and record into one StoreEngine. loadDLC looks for pack files in the
 * pack directory and hands them to the cache; each update then asks the cache for their status,
 * and getOperationStatus and enumDLCs report the outcome. The tests write the pack files, set the
 * cache's answers and step the frames by hand, so the order of load, status and update decides
 * what is seen.
 */
#include "KessumTestSupport.h"
#include "plugin/Kessum.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace StoreWin32Tests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;
using KessumTestSupport::Text;
using KVRX::AIVariable;

// The engine's side: the pack directory, the client type, the cache's
// files with their status, the options set and the table filled.
struct StoreEngine
{
    std::string sPackDirectory;
    // With the value 2 the packs are looked for in the Build folder below the pack directory.
    int iClientType = 0;
    std::vector<std::string> aAdded; // "name <- address"
    // Keyed by the pack's file name; a name without an entry answers -1, which means not in the
    // cache yet.
    std::map<std::string, AIVariable> mStatus;
    std::vector<std::string> aOptions;
    // Keeps only the added values, in the order of the calls; the table they were meant for is not
    // recorded.
    std::vector<int> aTable;
};

// The replaced engine functions capture nothing, so they reach the test's state through this one
// object.
StoreEngine &Host()
{
    static StoreEngine engine;
    return engine;
}

class KessumStore : public KessumTest
{
protected:
    void SetUp() override
    {
        KessumTest::SetUp();
        // The object outlives each test, so it is emptied before the next one fills it.
        Host() = StoreEngine();
        // The space and the percent sign are there to be encoded: they must come out as %20 and
        // %25 in the file address.
        std::filesystem::create_directories(oFolder / "game dir%");
        Host().sPackDirectory = (oFolder / "game dir%").string();
        KVRX::AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
        // Each replacement returns how many results it wrote to r: 1 for the functions that
        // answer, 0 for those that only record.
        api->application_getPackDirectory = [](int, AIVariable const *, AIVariable *r) {
            r[0] = AIVariable(AIVariable::GetStringPoolBufferAndCopy(Host().sPackDirectory.c_str()));
            return 1;
        };
        api->system_getClientType = [](int, AIVariable const *, AIVariable *r) {
            r[0] = AIVariable(Host().iClientType);
            return 1;
        };
        api->application_setOption = [](int, AIVariable const *a, AIVariable *) {
            Host().aOptions.push_back(std::to_string(int(a[0])) + "=" + std::to_string(int(a[1])));
            return 0;
        };
        api->cache_addFile = [](int, AIVariable const *a, AIVariable *) {
            Host().aAdded.push_back(Text(a[0]) + " <- " + Text(a[1]));
            return 0;
        };
        api->cache_getFileStatus = [](int, AIVariable const *a, AIVariable *r) {
            auto const found = Host().mStatus.find(Text(a[0]));
            r[0] = found != Host().mStatus.end() ? found->second : AIVariable(-1);
            return 1;
        };
        api->table_add = [](int, AIVariable const *a, AIVariable *) {
            Host().aTable.push_back(int(a[1]));
            return 0;
        };
    }

    static std::vector<AIVariable> StoreCall(char const *name, std::vector<AIVariable> const &arguments = {})
    {
        // The store's functions are in package 3, while the frame update that moves a load forward
        // is in package 6.
        return KessumTestSupport::CallPackage(3, name, arguments);
    }
    static int Status() { return int(StoreCall("getOperationStatus")[0]); }
    static void Update() { KessumTestSupport::CallPackage(6, "update"); }
    // The handle only has to be something other than nil, because the replaced table_add ignores
    // which table it is given.
    static int Enum()
    {
        AIVariable table;
        table.SetHandleValue(&Host());
        return int(StoreCall("enumDLCs", {table})[0]);
    }

    void MakePack(std::string const &folder, char const *name) const
    {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name) << "pack";
    }
};

// The status goes from 2 before any load to 0 while packs are pending, and to 4 once all of them
// are in.
TEST_F(KessumStore, FoundPacksAreLoadedThroughTheCacheAndListedOnce)
{
    MakePack(Host().sPackDirectory, "dlc01.kpx");
    MakePack(Host().sPackDirectory, "dlc03.kpx");
    // A folder of a pack's name is not a pack.
    std::filesystem::create_directories(Host().sPackDirectory + "/dlc02.kpx");
    KessumTestSupport::StartGame();
    EXPECT_EQ(Host().aOptions, std::vector<std::string>{"10=0"});
    EXPECT_EQ(Status(), 2);
    StoreCall("loadDLC");
    EXPECT_TRUE(Logged("M KM: Loading DLCs"));
    EXPECT_EQ(Status(), 0);
    // The address keeps the '%' and the space of the folder's name.
    std::string const folder = (oFolder / "game%20dir%25").string();
    EXPECT_EQ(Host().aAdded, (std::vector<std::string>{"dlc01.kpx <- file://" + folder + "/dlc01.kpx",
                                                       "dlc03.kpx <- file://" + folder + "/dlc03.kpx"}));
    Host().mStatus["dlc01.kpx"] = AIVariable(0);
    Host().mStatus["dlc03.kpx"] = AIVariable(1);
    Update();
    // The second update finds dlc03 finished again and must not add or log it twice.
    Update();
    EXPECT_EQ(Status(), 0);
    Host().mStatus["dlc01.kpx"] = AIVariable("1"); // a text status is parsed
    Update();
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(Enum(), 2);
    // dlc03 finished first and dlc01 last, so the expected order is that of finishing and also
    // that of falling numbers.
    EXPECT_EQ(Host().aTable, (std::vector<int>{3, 1}));
    int added = 0;
    for (std::string const &line : Log())
        added += line == "M KM: DLC: added dlc03" ? 1 : 0;
    EXPECT_EQ(added, 1);
    // Without a table only the count.
    EXPECT_EQ(int(StoreCall("enumDLCs")[0]), 2);
    EXPECT_EQ(Host().aTable.size(), 2u);
}

// A status below -1 ends the wait for a pack, -1 and 0 keep it waiting, and 1 finishes it.
TEST_F(KessumStore, AFailedPackIsLoggedAndLeftOut)
{
    MakePack(Host().sPackDirectory, "dlc02.kpx");
    MakePack(Host().sPackDirectory, "dlc04.kpx");
    MakePack(Host().sPackDirectory, "dlc10.kpx");
    KessumTestSupport::StartGame();
    StoreCall("loadDLC");
    Host().mStatus["dlc02.kpx"] = AIVariable(-2);
    Host().mStatus["dlc04.kpx"] = AIVariable(0);
    // Not in the cache yet: asked again, not waited for.
    Host().mStatus["dlc10.kpx"] = AIVariable(-1);
    Update();
    // One failure does not end the load: the status stays 0 while the other two packs are still on
    // their way.
    EXPECT_EQ(Status(), 0);
    Host().mStatus["dlc10.kpx"] = AIVariable(1);
    Update();
    Host().mStatus["dlc04.kpx"] = AIVariable(1);
    Update();
    int failures = 0;
    for (std::string const &line : Log())
        failures += line == "W KM: DLC: kpx load failed: dlc02; ret=-2" ? 1 : 0;
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(Logged("M KM: DLC: added dlc10"));
    // Once no pack is pending, the one failure decides the status, although the two packs that
    // came are still listed.
    EXPECT_EQ(Status(), 2);
    EXPECT_EQ(Enum(), 2);
    EXPECT_EQ(Host().aTable, (std::vector<int>{10, 4}));
    // A new load starts over.
    std::filesystem::remove(Host().sPackDirectory + "/dlc02.kpx");
    // Only dlc04 and dlc10 are found now, and the cache already answers 1 for both, so a single
    // update ends the load without the old failure.
    StoreCall("loadDLC");
    Update();
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(Enum(), 2);
}

TEST_F(KessumStore, NoPackEndsAtTheFirstFrameAndTheEditorLooksInBuild)
{
    KessumTestSupport::StartGame();
    StoreCall("loadDLC");
    Update();
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(Enum(), 0);
    EXPECT_TRUE(Host().aAdded.empty());

    // Changed after the game started, so the client type has to be asked again by the load itself.
    Host().iClientType = 2;
    MakePack(Host().sPackDirectory + "/Build", "dlc05.kpx");
    StoreCall("loadDLC");
    ASSERT_EQ(Host().aAdded.size(), 1u);
    EXPECT_NE(Host().aAdded[0].find("/Build/dlc05.kpx"), std::string::npos);
}

// The number is cut to a whole one and padded to two digits: 7 gives dlc07 and 12.7 gives dlc12.
TEST_F(KessumStore, NamesAndChecks)
{
    EXPECT_EQ(Text(StoreCall("getDLCName", {AIVariable(7)})[0]), "dlc07");
    EXPECT_EQ(Text(StoreCall("getDLCName", {AIVariable(12.7f)})[0]), "dlc12");
    // No game was started here, so there is no store: the call only logs the failed check and the
    // status reads 2.
    StoreCall("loadDLC");
    EXPECT_TRUE(Logged("W KM: API check failed: gStore (Callback_store_loadDLC:45)"));
    EXPECT_EQ(Status(), 2);
}

} // namespace StoreWin32Tests
