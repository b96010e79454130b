#include "KessumTestSupport.h"
#include "RecordingReplayStore.h"
#include "platform/steam/SteamAPI.h"
#include "plugin/Kessum.h"
#include "plugin/save/ReplayBlobStore.h"
#include "plugin/save/Save.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace SaveSTEAMTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;
using KessumTestSupport::Text;
using KVRX::AIVariable;

// One environment variable as the engine keeps it.
struct Variable
{
    std::string sName;
    // Holds an AIVariable type value and decides which of the three value fields below counts.
    unsigned char iType = 0;
    float fNumber = 0;
    std::string sText;
    bool bBoolean = false;
};

struct Environment
{
    std::vector<Variable> aVariables;
    int iHashTables = 0;
    int iHashTableAdds = 0;
};

// The engine callbacks are lambdas without captures, so they cannot reach the fixture; this one
// static object is how they and the tests share state.
Environment &Env()
{
    static Environment environment;
    return environment;
}

// The helpers fill Variable by position, so they must follow the order of its fields.
Variable Number(char const *name, float value) { return {name, AIVariable::eTypeNumber, value, "", false}; }
Variable String(char const *name, char const *value)
{
    return {name, AIVariable::eTypeString, 0, value, false};
}
Variable Boolean(char const *name, bool value) { return {name, AIVariable::eTypeBoolean, 0, "", value}; }
// A type the blob cannot hold (a handle).
Variable Other(char const *name) { return {name, AIVariable::eTypeHandle, 0, "", false}; }

// Returns the first match, or null. The pointer goes into the vector, so it is good only until the
// list is replaced or grows.
Variable *Find(std::string const &name)
{
    for (Variable &variable : Env().aVariables)
        if (variable.sName == name)
            return &variable;
    return nullptr;
}

class KessumSave : public KessumTest
{
protected:
    // Each callback returns the number of results it wrote to r; 0 stands for no answer.
    void SetUp() override
    {
        KessumTest::SetUp();
        // The static list outlives each test, so it is emptied here before the callbacks can see
        // it.
        Env() = Environment();
        gReplayBlobStore = &oReplays;
        SteamStandIn::SetRemoteWriteFailure("");
        SteamStandIn::SetRemoteReadLimit(-1);
        KVRX::AIEngineAPI *api = KVRX::__pKVRXEAPIMI;
        api->application_getCurrentUserEnvironmentVariableCount = [](int, AIVariable const *, AIVariable *r) {
            r[0] = AIVariable(int(Env().aVariables.size()));
            return 1;
        };
        api->application_getCurrentUserEnvironmentVariableNameAt = [](int, AIVariable const *a,
                                                                      AIVariable *r) {
            // An index outside the list gives no result instead of reading past the vector.
            int const i = int(a[0]);
            if (i < 0 || i >= int(Env().aVariables.size()))
                return 0;
            r[0] =
                AIVariable(AIVariable::GetStringPoolBufferAndCopy(Env().aVariables[size_t(i)].sName.c_str()));
            return 1;
        };
        api->application_getCurrentUserEnvironmentVariable = [](int, AIVariable const *a, AIVariable *r) {
            Variable const *variable = Find(Text(a[0]));
            if (variable == nullptr)
                return 0;
            // Only the field that belongs to the type is handed out. Other types become a handle,
            // for which the address of the environment serves as a ready non-null value.
            if (variable->iType == AIVariable::eTypeNumber)
                r[0] = AIVariable(variable->fNumber);
            else if (variable->iType == AIVariable::eTypeString)
                r[0] = AIVariable(AIVariable::GetStringPoolBufferAndCopy(variable->sText.c_str()));
            else if (variable->iType == AIVariable::eTypeBoolean)
                r[0] = AIVariable(variable->bBoolean);
            else
                r[0].SetHandleValue(&Env());
            return 1;
        };
        // Setting an unknown name creates the variable, so a test can tell from the list whether
        // loading tried to set one that was absent.
        api->application_setCurrentUserEnvironmentVariable = [](int, AIVariable const *a, AIVariable *) {
            Variable *variable = Find(Text(a[0]));
            if (variable == nullptr) {
                Env().aVariables.push_back(Number(Text(a[0]).c_str(), 0));
                // Taken after push_back, which may move the elements. The number type given to the
                // new entry is a placeholder that the lines below overwrite.
                variable = &Env().aVariables.back();
            }
            // The type and all three values are replaced together, so nothing of the former type
            // stays behind: a text set over the number 7 leaves fNumber at 0.
            variable->iType = a[1].GetType();
            variable->fNumber = a[1].IsNumber() ? a[1].GetNumberValue() : 0;
            variable->sText = a[1].IsString() ? Text(a[1]) : "";
            variable->bBoolean = a[1].IsBoolean() && a[1].GetBooleanValue();
            return 0;
        };
        api->hashtable_newInstance = [](int, AIVariable const *, AIVariable *r) {
            // Tables are only counted, not built; the tests look at how many were made and how
            // many entries were added.
            ++Env().iHashTables;
            r[0].SetHandleValue(&Env());
            return 1;
        };
        api->hashtable_add = [](int, AIVariable const *, AIVariable *) {
            ++Env().iHashTableAdds;
            return 0;
        };
    }
    void TearDown() override
    {
        // The global points at a member of this fixture and must be cleared before the fixture is
        // destroyed.
        gReplayBlobStore = nullptr;
        SteamStandIn::SetRemoteWriteFailure("");
        SteamStandIn::SetRemoteReadLimit(-1);
        KessumTest::TearDown();
    }

    // Calls a function of package 4 by name, the same package whose table the first test checks,
    // and returns its results.
    static std::vector<AIVariable> Call(char const *name, std::vector<AIVariable> const &arguments = {})
    {
        return KessumTestSupport::CallPackage(4, name, arguments);
    }
    // Relies on getOperationStatus giving at least one result, since the first is read without a
    // check.
    static int Status() { return int(Call("getOperationStatus")[0]); }

    std::filesystem::path RemoteFile(char const *name) const
    {
        return oFolder / "480" / "76561197960287930" / "remote" / name;
    }
    // A file that does not exist reads as an empty vector, so a comparison of bytes or size also
    // fails when nothing was stored.
    std::vector<unsigned char> ReadRemote(char const *name) const
    {
        std::ifstream file(RemoteFile(name), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
    }
    void WriteRemote(char const *name, std::vector<unsigned char> const &bytes) const
    {
        // An ofstream does not create folders, and a test may plant a file before any save has
        // made them.
        std::filesystem::create_directories(RemoteFile(name).parent_path());
        // The stream is a temporary: it is flushed and closed at the end of the statement, so the
        // next call sees the whole file.
        std::ofstream(RemoteFile(name), std::ios::binary)
            .write(reinterpret_cast<char const *>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Built with 3, which leaves 0 to 2 as the replay indexes; the fault test uses 3 as the first
    // one outside.
    KessumTestSupport::RecordingReplayStore oReplays{3};
};

TEST_F(KessumSave, PackageTableAndStatusBeforeAnyOperation)
{
    KVRX::AIPackage *package = Kessum::GetInstance().GetAIPackageAt(4);
    // Stops the test on a wrong count, because the loop below indexes seven functions.
    ASSERT_EQ(package->GetFunctionCount(), 7u);
    char const *const names[] = {"getSharedSave", "downloadShared", "uploadShared", "getOperationStatus",
                                 "startSaving",   "startLoading",   "startDeleting"};
    for (unsigned int i = 0; i < 7; ++i)
        EXPECT_STREQ(package->GetFunctionAt(i)->pName, names[i]);
    EXPECT_STREQ(package->GetFunctionAt(4)->pArgumentsDescription, "nReplayIndex");
    EXPECT_STREQ(package->GetFunctionAt(0)->pResultsDescription, "tData");
    KessumTestSupport::StartGame();
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("M KM: Save: create"));
}

TEST_F(KessumSave, TheBlobLeavesOutTemporaryVariables)
{
    // The temporary variable comes first, so the expected count of 1 also shows that skipped
    // variables are not counted.
    Env().aVariables = {Number("_temp", 3), Number("score", 12.5f)};
    KessumTestSupport::StartGame();
    Call("startSaving");
    EXPECT_EQ(Status(), 4);
    // Count 1, "score", type 1, 12.5 as a float (0x41480000), little-endian.
    std::vector<unsigned char> const expected = {1, 0, 's', 'c', 'o', 'r', 'e', 0, 1, 0x00, 0x00, 0x48, 0x41};
    EXPECT_EQ(ReadRemote("settings"), expected);
    EXPECT_TRUE(Logged("M KM: Saving (replay=-1)"));
    EXPECT_TRUE(Logged("M KM: Save: saved"));
    // No replay file without an index.
    EXPECT_FALSE(std::filesystem::exists(RemoteFile("replay0")));
}

TEST_F(KessumSave, SavedSettingsAndReplayComeBackAfterARestartAndGoWhenDeleted)
{
    Env().aVariables = {Number("score", 7), String("name", "Rhea"), Boolean("music", true),
                        Boolean("voice", false), Number("_temp", 1)};
    KessumTestSupport::StartGame();
    Call("startSaving", {AIVariable(1)});
    EXPECT_EQ(Status(), 4);
    EXPECT_TRUE(Logged("M KM: Saving (replay=1)"));
    std::vector<unsigned char> const replay = ReadRemote("replay1");
    // An assertion, not an expectation, because the next line reads byte 4.
    ASSERT_EQ(replay.size(), 97204u);
    EXPECT_EQ(replay[4], 101);

    KessumTestSupport::StopGame();
    // Every value differs from the saved one, so a match after loading can only come from the
    // file. The 9 in _temp must survive, as that variable was never stored.
    Env().aVariables = {Number("score", 0), String("name", ""), Boolean("music", false),
                        Boolean("voice", true), Number("_temp", 9)};
    KessumTestSupport::StartGame();
    Call("startLoading");
    EXPECT_EQ(Status(), 4);
    EXPECT_FLOAT_EQ(Find("score")->fNumber, 7);
    EXPECT_EQ(Find("name")->sText, "Rhea");
    EXPECT_TRUE(Find("music")->bBoolean);
    EXPECT_FALSE(Find("voice")->bBoolean);
    // Exactly the records of the count are read.
    for (std::string const &line : Log())
        EXPECT_EQ(line.find("not supported"), std::string::npos) << line;
    EXPECT_FLOAT_EQ(Find("_temp")->fNumber, 9);
    // Only replay 1 was saved, so a single decode is recorded although the store has three
    // indexes.
    EXPECT_EQ(oReplays.aDecoded, std::vector<std::string>{"1/0/0"});
    EXPECT_EQ(oReplays.aLastDecoded, replay);
    EXPECT_TRUE(Logged("M KM: Loading..."));
    EXPECT_TRUE(Logged("M KM: Save: loaded"));

    Call("startDeleting");
    EXPECT_EQ(Status(), 4);
    EXPECT_TRUE(Logged("M KM: Deleting..."));
    EXPECT_TRUE(Logged("M KM: Save: deleted"));
    EXPECT_FALSE(std::filesystem::exists(RemoteFile("settings")));
    EXPECT_FALSE(std::filesystem::exists(RemoteFile("replay1")));
    // The files are already gone, so a second delete reports 5 instead of 4.
    Call("startDeleting");
    EXPECT_EQ(Status(), 5);
    EXPECT_TRUE(Logged("M KM: Save: file to delete not found"));
}

TEST_F(KessumSave, LoadingAppliesOnlyVariablesOfTheSameType)
{
    // The order matters: the handle stands between "kept" and "after", so the load has one good
    // record before the unreadable one and one behind it.
    Env().aVariables = {Number("gone", 1), Number("changed", 2), Number("kept", 3), Other("handle"),
                        Number("after", 4)};
    KessumTestSupport::StartGame();
    Call("startSaving");
    // The warning does not keep the handle out of the blob; its record is what stops the decoder
    // further down.
    EXPECT_TRUE(Logged("W KM: startSaving: not supported variable type (128) of handle"));
    // "gone" is missing and "changed" is now a text, which gives one case for each warning. "kept"
    // and "after" start at 0 to show whether their saved 3 and 4 arrive.
    Env().aVariables = {String("changed", "text"), Number("kept", 0), Other("handle"), Number("after", 0)};
    Call("startLoading");
    EXPECT_TRUE(Logged("W KM: Load.DecodeData: loaded var gone not found in environment"));
    EXPECT_TRUE(Logged("W KM: Load.DecodeData: loaded var changed has different type"));
    EXPECT_EQ(Find("changed")->sText, "text");
    EXPECT_FLOAT_EQ(Find("kept")->fNumber, 3);
    // Decoding stops at the record it cannot read; those before it stay.
    EXPECT_TRUE(Logged("W KM: Load.DecodeData: not supported variable type (128) of handle"));
    EXPECT_FLOAT_EQ(Find("after")->fNumber, 0);
    // The setter would have added the name, so null proves that loading did not call it.
    EXPECT_EQ(Find("gone"), nullptr);
}

TEST_F(KessumSave, LoadingWithoutSettingsReadsNoReplay)
{
    KessumTestSupport::StartGame();
    // The replay has the full size, so only the missing settings can keep it from being looked at.
    WriteRemote("replay0", std::vector<unsigned char>(97204, 1));
    Call("startLoading");
    EXPECT_EQ(Status(), 5);
    EXPECT_TRUE(Logged("M KM: Save: not found"));
    EXPECT_TRUE(oReplays.aDecoded.empty());
}

TEST_F(KessumSave, StoredReplaysOfTheWrongShapeAreNotDecoded)
{
    Env().aVariables = {Number("score", 1)};
    KessumTestSupport::StartGame();
    Call("startSaving");
    std::vector<unsigned char> empty(97204, 0);
    std::vector<unsigned char> tooMany(97204, 0);
    tooMany[0] = 0xA5; // 8,101 = 0x1FA5
    tooMany[1] = 0x1F;
    // The count is stored low byte first: 0xA4 is 164, 0x1F is 31, and 164 + 31 * 256 = 8,100, the
    // highest count accepted.
    std::vector<unsigned char> fullest(97204, 0);
    fullest[0] = 0xA4; // 8,100
    fullest[1] = 0x1F;
    WriteRemote("replay0", empty);
    WriteRemote("replay1", tooMany);
    // One byte short, so this file is refused for its size and not for its frame count.
    WriteRemote("replay2", std::vector<unsigned char>(97203, 1));
    Call("startLoading");
    // Refused replays only leave warnings; the load still succeeds because the settings were read.
    EXPECT_EQ(Status(), 4);
    EXPECT_TRUE(Logged("W KM: Replay: replay 0 refused: 0 packed frames (1 to 8100)"));
    EXPECT_TRUE(Logged("W KM: Replay: replay 1 refused: 8101 packed frames (1 to 8100)"));
    EXPECT_TRUE(Logged("W KM: Replay: decoding replay 2 of 97203 bytes while it should be 97204 bytes"));
    EXPECT_TRUE(oReplays.aDecoded.empty());
    // Replays 0 and 2 are still bad, which shows that one refused replay does not hold back the
    // others.
    WriteRemote("replay1", fullest);
    Call("startLoading");
    EXPECT_EQ(oReplays.aDecoded, std::vector<std::string>{"1/0/0"});
}

TEST_F(KessumSave, StorageFaultsShowInTheStatus)
{
    Env().aVariables = {Number("score", 1)};
    KessumTestSupport::StartGame();
    SteamStandIn::SetRemoteWriteFailure("settings");
    Call("startSaving", {AIVariable(0)});
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Save: saving SETTINGS failed"));
    // Settings are written first, and their failure ends the save before the replay is tried.
    EXPECT_FALSE(std::filesystem::exists(RemoteFile("replay0")));

    // A replay that cannot be stored fails the save; the settings stay.
    SteamStandIn::SetRemoteWriteFailure("replay");
    Call("startSaving", {AIVariable(0)});
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Save: saving REPLAY0 failed"));
    // The 13 bytes are 2 for the count, 6 for "score" with its zero, 1 for the type and 4 for the
    // float.
    EXPECT_EQ(ReadRemote("settings").size(), 13u);
    // So does an index without a replay level.
    SteamStandIn::SetRemoteWriteFailure("");
    Call("startSaving", {AIVariable(3)});
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Save: saving REPLAY3 failed"));

    // Cuts the read to 10 of the 13 stored bytes; a short read must fail the load instead of
    // decoding part of the blob.
    SteamStandIn::SetRemoteReadLimit(10);
    Call("startLoading");
    EXPECT_EQ(Status(), 2);
    EXPECT_TRUE(Logged("W KM: Save: read 10 from SETTINGS; expected 13"));
}

TEST_F(KessumSave, SettingsTooBigForTheBufferAreNotStored)
{
    Env().aVariables = {Number("score", 5)};
    KessumTestSupport::StartGame();
    Call("startSaving");
    // Count 2, name "t" 2, type 1, text 4,090 + 1: 4,096 bytes fit exactly;
    // one more byte does not.
    std::string const long1(4090, 'a');
    Env().aVariables = {String("t", long1.c_str())};
    Call("startSaving");
    EXPECT_EQ(Status(), 4);
    EXPECT_EQ(ReadRemote("settings").size(), 4096u);
    std::string const long2(4091, 'a');
    Env().aVariables = {String("t", long2.c_str())};
    Call("startSaving");
    EXPECT_EQ(Status(), 3);
    EXPECT_TRUE(Logged("W KM: startSaving: save data does not fit in 4096 bytes"));
    // The blob of 4,097 bytes was refused before any write, so the earlier file of 4,096 bytes is
    // untouched.
    EXPECT_EQ(ReadRemote("settings").size(), 4096u);
    // Uploading runs into the same limit: with a small blob it ends in 4, as the next test shows.
    Call("uploadShared");
    EXPECT_EQ(Status(), 3);
}

TEST_F(KessumSave, SharedStorageIsEmptyOnSteam)
{
    Env().aVariables = {Number("score", 1)};
    KessumTestSupport::StartGame();
    // The upload reports success but writes no settings file, and the download then finds nothing.
    Call("uploadShared");
    EXPECT_EQ(Status(), 4);
    Call("downloadShared");
    EXPECT_EQ(Status(), 5);
    std::vector<AIVariable> const table = Call("getSharedSave");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_TRUE(table[0].IsHandle());
    // The script still gets a table, just one without entries, so it need not handle a missing
    // result.
    EXPECT_EQ(Env().iHashTables, 1);
    EXPECT_EQ(Env().iHashTableAdds, 0);
    EXPECT_FALSE(std::filesystem::exists(RemoteFile("settings")));
}

TEST_F(KessumSave, WithoutSteamEveryOperationFails)
{
    // Has to be set before StartGame, so that the game comes up without Steam.
    setenv("VANTILE_STEAM_FAIL", "1", 1);
    KessumTestSupport::StartGame();
    for (char const *operation : {"startSaving", "startLoading", "startDeleting"}) {
        // Cleared on each pass, so the warning must come from this operation and not from the one
        // before.
        Engine().aLog.clear();
        Call(operation);
        EXPECT_EQ(Status(), 2) << operation;
        EXPECT_TRUE(Logged("W KM: Steam not initialized")) << operation;
    }
}

TEST_F(KessumSave, WithoutAGameTheFunctionsCheckTheService)
{
    // No game was started, so there is no save service; the call must log the failed check and
    // return, and the status must still be readable.
    Call("startSaving");
    EXPECT_TRUE(Logged("W KM: API check failed: gSave (Callback_save_startSaving:62)"));
    EXPECT_EQ(Status(), 2);
}

TEST_F(KessumSave, RemoteStorageRefusesNamesOutsideItsFolder)
{
    KessumTestSupport::StartGame();
    ISteamRemoteStorage *storage = SteamRemoteStorage();
    ASSERT_NE(storage, nullptr);
    char const data[] = "x";
    // Names that climb out of the folder, hold a separator or start with a dot are refused for
    // writing and are not reported as existing.
    for (char const *name : {"", "../escape", "a/b", ".hidden"}) {
        EXPECT_FALSE(storage->FileWrite(name, data, 1)) << name;
        EXPECT_FALSE(storage->FileExists(name)) << name;
    }
    // Length 2 takes in the closing zero of "x", so the bytes read back form a complete string.
    EXPECT_TRUE(storage->FileWrite("plain", data, 2));
    EXPECT_EQ(storage->GetFileSize("plain"), 2);
    char read[4] = {};
    EXPECT_EQ(storage->FileRead("plain", read, 4), 2);
    EXPECT_STREQ(read, "x");
    EXPECT_TRUE(storage->FileDelete("plain"));
    EXPECT_FALSE(storage->FileDelete("plain"));
    // A missing file answers 0 for both size and read, not an error value.
    EXPECT_EQ(storage->GetFileSize("plain"), 0);
    EXPECT_EQ(storage->FileRead("plain", read, 4), 0);
}

} // namespace SaveSTEAMTests
