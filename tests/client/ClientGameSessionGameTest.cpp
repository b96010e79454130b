/*
 * Runs a ClientGameSession against a live kernel and game: saving, loading and importing a user's
 * environment, the game key, remote users, and queued calls into HUD actions. The fixture builds
 * kernel, game and session in that order and points the work path at a temporary folder, so the
 * environment tests can inspect the files that the user's save calls produce. The call tests queue
 * argument text, process the queue, then read what was left on the action. Log warnings collect in
 * one static vector, cleared before a step that checks them.
 */
#include "client/ClientGameSession.h"
#include "foundation/Crc32.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "hud/HUDAction.h"
#include "hud/HUDTree.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ClientGameSessionGameTests {

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::FileUtils;
using Tovarin::EngineCore::GamePlayer;
using Tovarin::EngineCore::HUDAction;
using Tovarin::EngineCore::HUDTree;
using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(fs::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Unpacks a save image: one leading byte, the plain size in four bytes with the lowest first, then
// a zlib stream from offset 5. The image must hold at least five bytes, because the header is
// indexed directly.
std::string Inflate(std::string const &image)
{
    // The uint8_t casts matter where char is signed: a byte such as 0xF0 would otherwise turn
    // negative and set the higher bits. The bytes 02 01 00 00 give 2 + 1 * 256 = 258.
    uint32_t size = uint8_t(image[1]) | uint8_t(image[2]) << 8 | uint8_t(image[3]) << 16 |
                    uint32_t(uint8_t(image[4])) << 24;
    std::string out(size, '\0');
    // uncompress reads the room available from produced and writes back the bytes it made, so
    // comparing the two afterwards catches a header size larger than the real data.
    uLongf produced = size;
    EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef *>(out.data()), &produced,
                               reinterpret_cast<Bytef const *>(image.data() + 5), image.size() - 5));
    EXPECT_EQ(size, produced);
    return out;
}

// Builds a string as the image stores it: length, text, zero byte, with the zero byte counted. "b"
// becomes 02 00 00 00, the letter, then 00.
std::string Counted(char const *text)
{
    uint32_t length = uint32_t(strlen(text) + 1);
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(uint8_t(length >> (8 * i)));
    return out + text + std::string(1, '\0');
}

// A kernel, a running game with its own user, and a session whose saves
// folder is a temporary work path.
class SessionGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process number and the test name keep test runs going on at the same time out of
        // each other's folder.
        root = fs::temp_directory_path() / ("vantile_session_game_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        Log::SetWarningCallback([](int, char const *text) { warnings.push_back(text); });
        warnings.clear();
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
        // The kernel is a single shared instance, so the path it had is kept here and put back in
        // TearDown for later tests.
        oldWorkPath = kernel->GetWorkPath();
        kernel->SetWorkPath(String(root.c_str()));
        game = kernel->GetGameFactory()->CreateEmptyGame();
        ASSERT_NE(nullptr, game);
        game->SetName(String("Session test"));
        session = new ClientGameSession();
        session->SetGame(game, String("/packs/Session.kpx"));
        user = game->GetCurrentPlayer();
        ASSERT_NE(nullptr, user);
    }

    // Undoes SetUp from the inside out: the session goes before the game it was given, and the
    // game before the kernel shuts down.
    void TearDown() override
    {
        delete session;
        if (game != nullptr) {
            game->Stop();
            game->Release();
        }
        kernel->SetWorkPath(oldWorkPath);
        kernel->Shutdown();
        Log::SetWarningCallback(nullptr);
        fs::remove_all(root);
    }

    fs::path SavePath(char const *name) const { return root / "Saves" / (std::string(name) + ".qms"); }

    void Set(char const *name, AIVariable const &value) { user->SetEnvironmentVariable(String(name), value); }

    static AIVariable Number(float v)
    {
        AIVariable value;
        value.SetNumberValue(v);
        return value;
    }
    static AIVariable Str(char const *v)
    {
        AIVariable value;
        value.SetStringValue(String(v));
        return value;
    }
    static AIVariable Bool(bool v)
    {
        AIVariable value;
        value.SetBooleanValue(v);
        return value;
    }

    // Static because the log callback gets no user pointer through which it could reach the
    // fixture. SetUp empties it, so a test does not see warnings from an earlier one.
    static inline std::vector<std::string> warnings;
    fs::path root;
    String oldWorkPath;
    Kernel *kernel = nullptr;
    Tovarin::EngineCore::Game *game = nullptr;
    ClientGameSession *session = nullptr;
    GamePlayer *user = nullptr;
};

} // namespace

TEST_F(SessionGame, UserEnvironmentRoundTripsThroughItsQmsFile)
{
    EXPECT_EQ(root.string() + "/Saves", session->GetSavesFolder().GetBuffer());
    Set("n", Number(1.5f));
    Set("s", Str("<&\"'>"));
    Set("b", Bool(true));
    Set("z", AIVariable());
    ASSERT_TRUE(user->SaveEnvironment(false));
    EXPECT_EQ(1, user->GetEnvironmentLastSaveResult());

    std::string image = ReadAll(SavePath("Default"));
    ASSERT_GT(image.size(), 5u);
    EXPECT_EQ(2, image[0]);
    // The count 4 comes first, then name, type byte and value for each variable, sorted by name
    // although n was set first. Type 3 is a boolean in one byte, 1 a number, 2 a counted string,
    // and 0 nil without a value. 1.5f is 0x3FC00000, stored as 00 00 C0 3F. The pieces with zero
    // bytes need an explicit length, since a plain literal would end at the first zero.
    std::string expected = std::string("\x04\0\0\0", 4) + Counted("b") + "\x03\x01" + Counted("n") + "\x01" +
                           std::string("\x00\x00\xc0\x3f", 4) + Counted("s") + "\x02" + Counted("<&\"'>") +
                           Counted("z") + std::string(1, '\0');
    EXPECT_EQ(expected, Inflate(image));

    user->RemoveAllEnvironmentVariables();
    // This variable is not in the file, so its absence after the load shows that loading replaces
    // the set and does not merge into it.
    Set("stale", Number(9));
    ASSERT_TRUE(user->LoadEnvironment(String("Default")));
    EXPECT_EQ(1, user->GetEnvironmentLastLoadResult());
    EXPECT_EQ(4u, user->GetEnvironmentVariableCount());
    EXPECT_EQ(nullptr, user->GetEnvironmentVariable(String("stale")));
    EXPECT_EQ(1.5f, user->GetEnvironmentVariable(String("n"))->GetNumberValue());
    EXPECT_EQ(String("<&\"'>"), *user->GetEnvironmentVariable(String("s"))->GetStringValue());
    EXPECT_TRUE(user->GetEnvironmentVariable(String("b"))->GetBooleanValue());
    EXPECT_TRUE(user->GetEnvironmentVariable(String("z"))->IsNil());
    EXPECT_EQ(0u, user->GetEnvironmentVariableStatus(String("n")));
}

TEST_F(SessionGame, SavingOneVariableByPatternKeepsTheOthers)
{
    Set("coins", Number(3));
    Set("levelA", Number(1));
    ASSERT_TRUE(user->SaveEnvironment(false));
    // Memory now holds 100, 2 and 5 while the file holds 3 and 1. The pattern save writes levelA
    // and levelB, so the reload brings coins back as 3, not 100.
    Set("coins", Number(100));
    Set("levelA", Number(2));
    Set("levelB", Number(5));
    ASSERT_TRUE(user->SaveEnvironmentVariable(String("level*")));
    EXPECT_EQ(0u, user->GetEnvironmentVariableStatus(String("levelB")));

    ASSERT_TRUE(user->LoadEnvironment(String("Default")));
    EXPECT_EQ(3.0f, user->GetEnvironmentVariable(String("coins"))->GetNumberValue());
    EXPECT_EQ(2.0f, user->GetEnvironmentVariable(String("levelA"))->GetNumberValue());
    EXPECT_EQ(5.0f, user->GetEnvironmentVariable(String("levelB"))->GetNumberValue());

    // Loading one variable: the matching ones not in the file end as "none".
    Set("levelZ", Number(0));
    ASSERT_TRUE(user->LoadEnvironmentVariable(String("level*")));
    EXPECT_EQ(0u, user->GetEnvironmentVariableStatus(String("levelA")));
    EXPECT_EQ(1u, user->GetEnvironmentVariableStatus(String("levelZ")));
}

TEST_F(SessionGame, EmptyEnvironmentsAndFailedLoads)
{
    // A file without variables loads as the one nil variable "__Dummy__".
    ASSERT_TRUE(session->SaveLocalEnvironmentVariables(PlayerEnvironment::VariableTable(), String("Empty"),
                                                       String("x")));
    ASSERT_TRUE(user->LoadEnvironment(String("Empty")));
    ASSERT_EQ(1u, user->GetEnvironmentVariableCount());
    EXPECT_EQ(String("__Dummy__"), user->GetEnvironmentVariableNameAt(0));

    // Saving an environment the script emptied deletes its file.
    Set("a", Number(1));
    // The load made "Empty" the current environment, so this save goes to Empty.qms and not to
    // Default.qms.
    ASSERT_TRUE(user->SaveEnvironment(false));
    ASSERT_TRUE(fs::exists(SavePath("Empty")));
    user->RemoveAllEnvironmentVariables();
    ASSERT_TRUE(user->SaveEnvironment(false));
    EXPECT_FALSE(fs::exists(SavePath("Empty")));

    // A file that failed to load is not deleted by saving the environment
    // the failed load left empty.
    fs::create_directories(root / "Saves");
    // A header announcing 9 plain bytes, followed by two bytes that are no zlib stream. The length
    // 7 is passed because the literal contains zeros.
    std::ofstream(SavePath("Damaged"), std::ios::binary) << std::string("\x02\x09\0\0\0xx", 7);
    EXPECT_FALSE(user->LoadEnvironment(String("Damaged")));
    EXPECT_EQ(-1, user->GetEnvironmentLastLoadResult());
    EXPECT_EQ(0u, user->GetEnvironmentVariableCount());
    EXPECT_FALSE(user->SaveEnvironment(false));
    EXPECT_EQ(-1, user->GetEnvironmentLastSaveResult());
    EXPECT_TRUE(fs::exists(SavePath("Damaged")));
}

TEST_F(SessionGame, ImportedEnvironmentRecordReachesTheNamedUser)
{
    char const *text = "<R><VE i=\"0\" n=\"Net\"><V t=\"1\" n=\"score\">12</V><V n=\"skip\">3</V>"
                       "<V t=\"2\" n=\"who\">a&amp;b</V></VE></R>";
    ASSERT_NE(nullptr, session->GetDocument().Parse(text, nullptr));
    session->RunOneFrame();
    EXPECT_EQ(String("Net"), user->GetEnvironmentName());
    EXPECT_EQ(12.0f, user->GetEnvironmentVariable(String("score"))->GetNumberValue());
    EXPECT_EQ(String("a&b"), *user->GetEnvironmentVariable(String("who"))->GetStringValue());
    EXPECT_EQ(nullptr, user->GetEnvironmentVariable(String("skip")));
    // The frame empties the document once the record is imported, so a later frame does not apply
    // it again.
    EXPECT_EQ(nullptr, session->GetDocument().RootElement());

    XMLDoc unknown;
    unknown.Parse("<VE i=\"77\"><V t=\"1\" n=\"x\">1</V></VE>", nullptr);
    EXPECT_FALSE(session->ImportEnvironmentXML(unknown.RootElement(), game));
    EXPECT_FALSE(session->ImportEnvironmentXML(nullptr, game));
}

TEST_F(SessionGame, GameKeyAndRemoteUsers)
{
    uint32_t crcKey = session->GetGameKey();
    Tovarin::EngineCore::Crc32::Init();
    // 12 is the length of the game's name. The key shares its upper 16 bits with this CRC but
    // differs in the lower 16, so the full values are unequal.
    uint32_t crc = Tovarin::EngineCore::Crc32::Compute(12, "Session test", 0);
    EXPECT_EQ(crc & 0xFFFF0000u, crcKey & 0xFFFF0000u);
    EXPECT_NE(crc, crcKey);
    EXPECT_EQ(crcKey, ClientGameSession::ComputeGameKey(0, String("Session test")));
    // A nonzero first argument comes back unchanged, whereas the 0 above has the key computed from
    // the name.
    EXPECT_EQ(0x1234u, ClientGameSession::ComputeGameKey(0x1234, String("Session test")));
    char keyText[16];
    snprintf(keyText, sizeof(keyText), "%.8x", crcKey);
    EXPECT_EQ(String(keyText), session->GetGameKeyText());

    session->AddRemotePlayer(9, 42);
    ASSERT_NE(nullptr, session->GetPlayer(9));
    EXPECT_FALSE(session->IsLocalPlayer(9));
    EXPECT_TRUE(session->IsLocalPlayer(0));
    EXPECT_EQ(42u, session->GetPlayer(9)->GetSceneID());
    EXPECT_EQ(2u, session->GetPlayerCount());
    session->RemovePlayer(0); // a local user stays
    // Drops remote user 9 and keeps local user 0, hence the count of 1.
    session->Reset(false);
    EXPECT_EQ(nullptr, session->GetPlayer(9));
    EXPECT_EQ(1u, session->GetPlayerCount());

    session->SetGame(nullptr, String());
    EXPECT_EQ(0u, session->GetGameKey());
    EXPECT_EQ(0u, session->GetPlayerCount());
}

// Queued server and HUD calls find their action by tag in the current
// user's HUD tree and hand it their arguments: the server's text is cut at
// each ',' (the last argument takes the rest), empty stays an empty string,
// "true" and numbers are read as such; a HUD call's quoted argument loses
// its quotes. A missing action or more than four server arguments drop the
// call with their warnings; a running action holds the queue.
TEST_F(SessionGame, QueuedCallsRunTheTaggedHUDAction)
{
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(nullptr, tree);
    HUDAction *action = tree->CreateAction("Menu.go");
    ASSERT_NE(nullptr, action);

    // With a count of 4 this splits into true, 2.5, an empty string and "left,right": the fourth
    // argument is the last, so its comma is not a separator.
    ASSERT_TRUE(session->QueueServerCall("Menu.go", 4, "true,2.5,,left,right"));
    session->ProcessServerCalls();
    EXPECT_EQ(0u, session->GetServerCalls().GetCount());
    ASSERT_EQ(4u, action->GetCallArgumentCount());
    EXPECT_TRUE(action->CallArgumentGet_Boolean(0));
    EXPECT_FLOAT_EQ(2.5f, action->CallArgumentGet_Number(1));
    EXPECT_STREQ("", action->CallArgumentGet_String(2));
    EXPECT_STREQ("left,right", action->CallArgumentGet_String(3));

    // The count of 2 below leaves "x" unused. The quotes make 12 arrive as a string, while the
    // bare 7 arrives as a number.
    char const *arguments[] = {"\"12\"", "7", "x"};
    ASSERT_TRUE(session->QueueHUDActionCall("Menu.go", 2, arguments));
    session->ProcessHUDActionCalls();
    EXPECT_EQ(0u, session->GetHUDActionCalls().GetCount());
    ASSERT_EQ(2u, action->GetCallArgumentCount());
    EXPECT_STREQ("12", action->CallArgumentGet_String(0));
    EXPECT_FLOAT_EQ(7.0f, action->CallArgumentGet_Number(1));

    // A sleeping action is running: the call waits at the head of the
    // queue, with the one behind it, until the action has ended.
    HUDAction *sleeper = tree->CreateAction("Menu.wait");
    ASSERT_NE(nullptr, sleeper);
    float const seconds = 10.0f;
    uint32_t bits = 0;
    // The command takes its argument as a 32-bit word, so the float's bits are copied; converting
    // the value would store the integer 10 instead.
    std::memcpy(&bits, &seconds, sizeof(bits));
    ASSERT_TRUE(sleeper->BeginCommand(HUDAction::kCommandTypeSleep));
    ASSERT_TRUE(sleeper->PushCommandArgument(HUDAction::kArgumentTypeNumber, bits));
    ASSERT_TRUE(sleeper->EndCommand());
    ASSERT_TRUE(tree->CallAction(sleeper));
    warnings.clear();
    ASSERT_TRUE(session->QueueServerCall("Menu.wait", 1, "3"));
    ASSERT_TRUE(session->QueueServerCall("Menu.go", 0, ""));
    session->ProcessServerCalls();
    EXPECT_EQ(2u, session->GetServerCalls().GetCount());
    // One warning for two waiting calls: processing stops at the blocked head and does not try the
    // call behind it.
    EXPECT_EQ(std::vector<std::string>{"Action Menu.wait already running"}, warnings);
    tree->StopAction(sleeper, false);
    session->ProcessServerCalls();
    EXPECT_EQ(0u, session->GetServerCalls().GetCount());
    ASSERT_EQ(1u, sleeper->GetCallArgumentCount());
    EXPECT_FLOAT_EQ(3.0f, sleeper->CallArgumentGet_Number(0));

    warnings.clear();
    ASSERT_TRUE(session->QueueServerCall("Menu.none", 0, ""));
    ASSERT_TRUE(session->QueueServerCall("Menu.go", 5, "1,2,3,4,5"));
    session->ProcessServerCalls();
    EXPECT_EQ(0u, session->GetServerCalls().GetCount());
    // The extra parentheses stop the macro from taking the comma inside the braces as a separator
    // between its own arguments.
    EXPECT_EQ((std::vector<std::string>{"No Action found named Menu.none", "too much LUA arguments (max = 4)"}),
              warnings);
}

// Calls whose argument list does not hold what its count says are dropped
// with a warning and never run their action: a server text with fewer
// arguments than its count, a HUD argument that opens a quote it does not
// close; a HUD call with a count and no argument array is not queued.
TEST_F(SessionGame, MalformedCallArgumentsAreRefused)
{
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(nullptr, tree);
    HUDAction *action = tree->CreateAction("Menu.go");
    ASSERT_NE(nullptr, action);
    std::string const refused = "Malformed arguments for action Menu.go";

    // "a,b" yields two pieces for a count of 3 and is refused. An empty text is one empty
    // argument, enough for a count of 1 but not of 2. "a,," yields "a" and two empty strings, and
    // "a,b,c" with a count of 2 yields "a" and "b,c".
    struct ServerCase
    {
        uint32_t iCount;
        char const *sText;
        bool bRuns;
    } const serverCases[] = {
        {3, "a,b", false}, {2, "", false}, {4, "1,2,3", false},
        {3, "a,,", true},  {1, "", true},  {2, "a,b,c", true},
    };
    for (ServerCase const &c : serverCases) {
        SCOPED_TRACE(c.sText);
        warnings.clear();
        // Arguments stay on the action after a call, so without clearing them a refused case would
        // show the count of the case before.
        action->ClearCallArguments();
        ASSERT_TRUE(session->QueueServerCall("Menu.go", c.iCount, c.sText));
        session->ProcessServerCalls();
        EXPECT_EQ(0u, session->GetServerCalls().GetCount());
        EXPECT_EQ(c.bRuns ? c.iCount : 0u, action->GetCallArgumentCount());
        EXPECT_EQ(c.bRuns ? std::vector<std::string>{} : std::vector<std::string>{refused}, warnings);
        // A running action would hold the queue, so it is stopped before the next case.
        tree->StopAction(action, false);
    }

    // An argument that starts with a quote must end with its partner, so a lone quote and text
    // after the closing quote are refused, while two quotes make an empty string. A quote that is
    // not at the start is plain text and passes.
    struct HUDCase
    {
        char const *sArgument;
        bool bRuns;
    } const hudCases[] = {
        {"\"", false}, {"\"abc", false}, {"\"a\"b", false}, {"\"\"", true}, {"a\"", true},
    };
    for (HUDCase const &c : hudCases) {
        SCOPED_TRACE(c.sArgument);
        warnings.clear();
        action->ClearCallArguments();
        // The first argument is well formed, so an argument count of 0 shows that one bad argument
        // refuses the whole call.
        char const *arguments[] = {"1", c.sArgument};
        ASSERT_TRUE(session->QueueHUDActionCall("Menu.go", 2, arguments));
        session->ProcessHUDActionCalls();
        EXPECT_EQ(0u, session->GetHUDActionCalls().GetCount());
        EXPECT_EQ(c.bRuns ? 2u : 0u, action->GetCallArgumentCount());
        EXPECT_EQ(c.bRuns ? std::vector<std::string>{} : std::vector<std::string>{refused}, warnings);
        tree->StopAction(action, false);
    }
    EXPECT_FALSE(session->QueueHUDActionCall("Menu.go", 1, nullptr));
    EXPECT_TRUE(session->QueueHUDActionCall("Menu.go", 0, nullptr));
}

}  // namespace ClientGameSessionGameTests
