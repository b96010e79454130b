/*
 * Tests how the client's settings are read from a text file of key=value lines and from the
 * system. Two readers are covered: ClientConfigTable, which feeds ClientOptionSet, and
 * ReadClientConfigFile, which fills plain variables for the program entry. They differ on
 * purpose-built cases: the table trims keys and values and takes the first of a repeated key,
 * while the entry reader trims neither and takes the last. Other tests follow a setting to where
 * it acts, such as the log file, PakFile, CodeSigning or the kernel's client options. Several of
 * these are process-wide, so those tests reset or restore them.
 */
#include "client/ClientConfigTable.h"
#include "client/ClientOptionSet.h"
#include "client/SystemInformation.h"
#include "files/CodeSigning.h"
#include "files/PakFile.h"
#include "foundation/SystemUtils.h"
#include "kernel/Game.h"
#include "kernel/GameFactory.h"

#include "ClientOptionTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace Tovarin::ClientCore;
using namespace ClientOptionTest;
using Tovarin::EngineCore::CodeSigning;
using Tovarin::EngineCore::Game;
using Tovarin::EngineCore::PakFile;

namespace {

class ClientConfig : public KernelFixture
{
protected:
    // Writes "KVRClient.cfg" into the work folder and gives its path.
    String WriteConfig(std::string const &content)
    {
        // The name is the same each time, so a second call replaces the content that an earlier
        // path referred to.
        WriteFile(Path("KVRClient.cfg"), content);
        return String(Path("KVRClient.cfg").c_str());
    }
};

// The defaults are what an option set reports when the file names nothing, so a case states only
// what differs. Two cases fill the members by position and therefore depend on their order.
struct OptionCase
{
    char const *sName;
    char const *sContent;
    int iResWidth = 0;
    int iResHeight = 0;
    int iRenderLevel = 2;
    int iAALevel = 0;
    int iPostRELevel = 0;
    int iShadowLevel = 0;
    int iReflectLevel = 0;
    int iSoundLevel = 100;
    int iMusicLevel = 100;
    bool bShowLog = true;
    bool bEmptyCacheOnQuit = false;
    char const *sUpdatePath = "";
    bool bAllowExperimentalRenderer = false;
};

TEST_F(ClientConfig, FileFillsTheOptionSet)
{
    static char const kAllKeys[] = "ResWidth=1280\nResHeight=720\nRenderLevel=1\nAALevel=3\nPostRELevel=1\n"
                                   "ShadowLevel=1\nReflectLevel=1\nSoundLevel=40\nMusicLevel=60\nShowLog=0\n"
                                   "EmptyCacheOnQuit=1\nUpdatePath=/opt/packs\nAllowExperimentalRenderer=1\n";
    // The same settings with carriage returns must give the same results, which holds because the
    // table trims the ends of values.
    static char const kAllKeysCRLF[] = "ResWidth=1280\r\nResHeight=720\r\nRenderLevel=1\r\nAALevel=3\r\n"
                                       "PostRELevel=1\r\nShadowLevel=1\r\nReflectLevel=1\r\nSoundLevel=40\r\n"
                                       "MusicLevel=60\r\nShowLog=0\r\nEmptyCacheOnQuit=1\r\n"
                                       "UpdatePath=/opt/packs\r\nAllowExperimentalRenderer=1\r\n";
    // Out-of-range values are not all treated alike. Sound and music lose their sign and stop at
    // 100: -40 becomes 40 and 250 becomes 100. RenderLevel=7 ends at 2, while PostRELevel=2 and
    // ReflectLevel=3 end at 0, not at 1. ShowLog is on for 5 and off for -1, but EmptyCacheOnQuit
    // and AllowExperimentalRenderer stay off for 2. A line in brackets is skipped even if it holds
    // "=", and a final line without a line feed sets nothing.
    OptionCase const cases[] = {
        {.sName = "empty file", .sContent = ""},
        {"LF lines", kAllKeys, 1280, 720, 1, 3, 1, 1, 1, 40, 60, false, true, "/opt/packs", true},
        {"CRLF lines", kAllKeysCRLF, 1280, 720, 1, 3, 1, 1, 1, 40, 60, false, true, "/opt/packs", true},
        {.sName = "clamps",
         .sContent =
             "SoundLevel=-40\nMusicLevel=250\nRenderLevel=7\nAALevel=-1\nPostRELevel=2\nShadowLevel=-1\n"
             "ReflectLevel=3\nShowLog=5\nEmptyCacheOnQuit=2\nAllowExperimentalRenderer=2\n",
         .iSoundLevel = 40,
         .iMusicLevel = 100},
        {.sName = "levels at their limits",
         .sContent = "RenderLevel=0\nAALevel=3\nSoundLevel=0\nMusicLevel=-100\nShowLog=-1\n",
         .iRenderLevel = 0,
         .iAALevel = 3,
         .iSoundLevel = 0,
         .iMusicLevel = 100,
         .bShowLog = false},
        {.sName = "repeated key takes the first value",
         .sContent = "AALevel=2\nAALevel=3\nAALevel=1\n",
         .iAALevel = 2},
        {.sName = "sections and lines without =",
         .sContent = "[Video]\nAALevel=2\nthis line has no equals sign\n[Sound=1]\n  SoundLevel \t=  30 \t\n",
         .iAALevel = 2,
         .iSoundLevel = 30},
        {.sName = "section after a blank line",
         .sContent = "\n\n[ShadowLevel=1]\nAALevel=2\n",
         .iAALevel = 2},
        {.sName = "last line without a line feed is ignored",
         .sContent = "AALevel=2\nSoundLevel=10",
         .iAALevel = 2},
        {.sName = "keys are case-sensitive", .sContent = "aalevel=2\nAALEVEL=2\n"},
        {.sName = "numbers stop at the first non-digit",
         .sContent = "ResWidth=  800px\nResHeight=abc\nUpdatePath= spaced value \n",
         .iResWidth = 800,
         .sUpdatePath = "spaced value"},
        {.sName = "sizes beyond 16 bits are not kept", .sContent = "ResWidth=70000\nResHeight=-1\n"},
        {.sName = "value holding =", .sContent = "UpdatePath=a=b\n", .sUpdatePath = "a=b"},
    };
    for (OptionCase const &c : cases) {
        SCOPED_TRACE(c.sName);
        ClientOptionSet options;
        // A new option set does not show the log, so it is switched on here to match the default
        // in OptionCase.
        options.SetShowLog(true);
        EXPECT_TRUE(options.ReadConfigFile(WriteConfig(c.sContent)));
        EXPECT_EQ(options.GetResWidth(), c.iResWidth);
        EXPECT_EQ(options.GetResHeight(), c.iResHeight);
        EXPECT_EQ(options.GetRawRenderLevel(), c.iRenderLevel);
        EXPECT_EQ(options.GetAALevel(), c.iAALevel);
        EXPECT_EQ(options.GetPostRELevel(), c.iPostRELevel);
        EXPECT_EQ(options.GetShadowLevel(), c.iShadowLevel);
        EXPECT_EQ(options.GetReflectLevel(), c.iReflectLevel);
        EXPECT_EQ(options.GetSoundLevel(), c.iSoundLevel);
        EXPECT_EQ(options.GetMusicLevel(), c.iMusicLevel);
        EXPECT_EQ(options.IsLogShown(), c.bShowLog);
        EXPECT_EQ(options.IsCacheEmptiedOnQuit(), c.bEmptyCacheOnQuit);
        EXPECT_STREQ(options.GetUpdatePath().GetBuffer(), c.sUpdatePath);
        EXPECT_EQ(options.IsExperimentalRendererAllowed(), c.bAllowExperimentalRenderer);
        // The user's accessibility setting is never read or replaced.
        EXPECT_EQ(options.GetStickyKeysFlags(), ClientOptionSet::kStickyKeysFlags);
    }
}

// 70000 does not fit the 16-bit width, whose largest value is 65535. The warning has to name the
// file, the key and the refused value.
TEST_F(ClientConfig, SizesBeyondSixteenBitsAreReportedWithTheFileName)
{
    ClientOptionSet options;
    String path = WriteConfig("ResWidth=70000\n");
    options.ReadConfigFile(path);
    EXPECT_TRUE(Logged('W', std::string(path.GetBuffer()) + ": ResWidth 70000 is not a screen size"));
}

TEST_F(ClientConfig, TableKeepsSixtyFourPairsAndSkipsOverlongLines)
{
    std::string content = "AALevel=2\n" + std::string(1100, 'x') + "=long line\nSoundLevel=30\n";
    for (int i = 0; i < 70; ++i)
        content += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    content += "MusicLevel=20\n";
    String path = WriteConfig(content);

    ClientConfigTable table(path);
    ASSERT_EQ(table.GetCount(), ClientConfigTable::kSlotCount);
    EXPECT_EQ(table.GetKeyAt(0), "AALevel");
    EXPECT_EQ(table.GetKeyAt(1), "SoundLevel");
    EXPECT_EQ(table.GetKeyAt(63), "Key61");
    EXPECT_EQ(table.GetValueAt(63), "61");
    EXPECT_TRUE(Logged('W', std::string(path.GetBuffer()) + ": line 2 is longer than 1023 characters"));
    EXPECT_TRUE(Logged('W', std::string(path.GetBuffer()) + ": more than 64 entries, line 66"));

    ClientOptionSet options;
    options.ReadConfigFile(path);
    EXPECT_EQ(options.GetAALevel(), 2);
    EXPECT_EQ(options.GetSoundLevel(), 30);
    // MusicLevel comes after the table is full, so the option keeps its default of 100 and not the
    // 20 in the file.
    EXPECT_EQ(options.GetMusicLevel(), 100);
}

TEST_F(ClientConfig, TableLookupsAndTheDefaultPath)
{
    WriteConfig("Name = Vornak \nCount=12\nCount=13\nEmpty=\n");
    // An empty path stands for "KVRClient.cfg" in the kernel's work path, which is the file just
    // written.
    ClientConfigTable table{String()};
    EXPECT_EQ(table.GetPath(), String(Path("KVRClient.cfg").c_str()));
    String text;
    int32_t number = -1;
    EXPECT_TRUE(table.GetText("Name", text));
    EXPECT_EQ(text, "Vornak");
    EXPECT_TRUE(table.GetInt("Count", number));
    EXPECT_EQ(number, 12);
    // A key with nothing after "=" is found and gives an empty text; only a missing key returns
    // false.
    EXPECT_TRUE(table.GetText("Empty", text));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_FALSE(table.GetText("Missing", text));
    EXPECT_FALSE(table.GetInt("Missing", number));
    // A failed lookup leaves the caller's variable untouched, so it still holds the 12 read
    // earlier. Callers can thus put a default in first.
    EXPECT_EQ(number, 12);

    // Without a work path the default name leads to no file, and the table is simply empty, as it
    // is for a named file that does not exist.
    pKernel->SetWorkPath(String());
    EXPECT_TRUE(ClientConfigTable(String()).IsEmpty());
    EXPECT_TRUE(ClientConfigTable(String(Path("missing.cfg").c_str())).IsEmpty());
}

// Leading blanks are skipped, then one sign and the digits directly after it are read up to the
// first other character. So "12abc" gives 12, while "- 5" gives 0 because a space follows the
// sign. Text without digits gives 0, and values beyond the range stop at the int32_t limits
// instead of wrapping.
TEST(ClientConfigInt, DecimalConversion)
{
    struct Case
    {
        char const *sText;
        int32_t iValue;
    } const cases[] = {
        {"0", 0},
        {"42", 42},
        {"  \t17", 17},
        {"-40", -40},
        {"+8", 8},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"1 2", 1},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"3\r", 3},
    };
    for (Case const &c : cases)
        EXPECT_EQ(ParseConfigInt(c.sText), c.iValue) << '"' << c.sText << '"';
}

TEST_F(ClientConfig, LogFileIsOpenedByShowLog)
{
    struct Case
    {
        char const *sName;
        char const *sContent;
        bool bOpened;
    } const cases[] = {
        {"shown by default", "AALevel=2\n", true},
        {"ShowLog=1", "ShowLog=1\n", true},
        {"ShowLog=0", "ShowLog=0\n", false},
    };
    int index = 0;
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sName);
        // Each case has its own log name, because the test asks whether the file exists and one
        // left by an earlier case would spoil the ShowLog=0 case.
        std::string logPath = Path(("run" + std::to_string(index++) + ".log").c_str());
        {
            ClientOptionSet options;
            options.SetShowLog(true);
            // The path has to be set before the file is read, since reading is what opens the log.
            options.SetLogFilePath(logPath.c_str());
            options.ReadConfigFile(WriteConfig(c.sContent));
            EXPECT_EQ(options.GetLogFile() != nullptr, c.bOpened);
            Log::Message(0, "a line for the file");
        }
        // Checked after the inner scope, when the option set that opened the log is gone.
        EXPECT_EQ(std::filesystem::exists(logPath), c.bOpened);
        if (c.bOpened) {
            EXPECT_NE(ReadFile(logPath).find("a line for the file"), std::string::npos);
        }
    }
}

// The first opening in a run moves an existing log to ".old" and starts a new one. Later openings
// append, whether they come from the same option set reading again or from another set.
TEST_F(ClientConfig, ReadingAgainKeepsTheLogOfTheRun)
{
    std::string logPath = Path("KVRClient.log");
    WriteFile(logPath, "log of an earlier run\n");
    String config = WriteConfig("ShowLog=1\n");
    {
        ClientOptionSet options;
        options.SetShowLog(true);
        options.SetLogFilePath(logPath.c_str());
        ASSERT_TRUE(options.ReadConfigFile(config));
        Log::Message(0, "before the pack");
        ASSERT_TRUE(options.ReadConfigFile(config));
        Log::Message(0, "after the pack");
    }
    {
        // Another option set of the same run appends too.
        ClientOptionSet options;
        options.SetShowLog(true);
        options.SetLogFilePath(logPath.c_str());
        ASSERT_TRUE(options.ReadConfigFile(config));
        Log::Message(0, "options client");
    }
    std::string text = ReadFile(logPath);
    EXPECT_EQ(text.find("log of an earlier run"), std::string::npos);
    // The earlier run's log is kept beside it, once.
    EXPECT_EQ(ReadFile(logPath + ".old"), "log of an earlier run\n");
    // The positions must rise in the order of writing, which shows that no opening cut off or
    // overwrote what was there.
    size_t before = text.find("before the pack");
    size_t after = text.find("after the pack");
    size_t other = text.find("options client");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    ASSERT_NE(other, std::string::npos);
    EXPECT_LT(before, after);
    EXPECT_LT(after, other);
}

// The folder does not exist, so the log cannot be opened. That costs only a warning: reading still
// succeeds, GetLogFile stays null, and later messages still reach the other log output.
TEST_F(ClientConfig, UnreadableLogFileLeavesLoggingWithoutAFile)
{
    ClientOptionSet options;
    options.SetShowLog(true);
    options.SetLogFilePath(Path("no/such/folder/KVRClient.log").c_str());
    EXPECT_TRUE(options.ReadConfigFile(WriteConfig("ShowLog=1\n")));
    EXPECT_EQ(options.GetLogFile(), nullptr);
    EXPECT_TRUE(Logged('W', "no/such/folder/KVRClient.log"));
    Log::Message(0, "still logged");
    EXPECT_TRUE(Logged('M', "still logged"));
}

TEST_F(ClientConfig, MissingFiles)
{
    std::string logPath = Path("KVRClient.log");
    ClientOptionSet options;
    options.SetShowLog(true);
    options.SetLogFilePath(logPath.c_str());
    options.SetConfigFilePath(Path("missing.cfg").c_str());
    // Its own file missing: nothing to read, nothing done.
    EXPECT_FALSE(options.ReadConfigFile(String()));
    EXPECT_EQ(options.GetLogFile(), nullptr);
    // A named file missing: the log still opens.
    EXPECT_TRUE(options.ReadConfigFile(String(Path("other.cfg").c_str())));
    EXPECT_NE(options.GetLogFile(), nullptr);
    EXPECT_EQ(options.GetAALevel(), 0);

    // SetConfigFile keeps the path and reads it.
    WriteFile(Path("set.cfg"), "AALevel=3\n");
    options.SetConfigFile(Path("set.cfg").c_str());
    EXPECT_EQ(options.GetConfigFilePath(), String(Path("set.cfg").c_str()));
    EXPECT_EQ(options.GetAALevel(), 3);
    // The empty argument now finds the path that SetConfigFile stored, so the same call that
    // failed above succeeds.
    EXPECT_TRUE(options.ReadConfigFile(String()));
}

TEST_F(ClientConfig, PackFlagsComeFromTheFile)
{
    // The flags belong to PakFile and are shared by the whole process, so their values are kept
    // here and put back at the end.
    bool extraction = PakFile::PluginsExtractionEnabled();
    bool external = PakFile::ExternalPluginsEnabled();
    // Just 1 enables a flag. In the last case 2 turns extraction off, although the case before had
    // left it on, so other values are not merely ignored.
    struct Case
    {
        char const *sContent;
        bool bExtraction;
        bool bExternal;
    } const cases[] = {
        {"ExtractPlugins=0\nExternalPlugins=1\n", false, true},
        {"ExtractPlugins=1\nExternalPlugins=0\n", true, false},
        {"ExtractPlugins=2\nExternalPlugins=2\n", false, false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sContent);
        ClientOptionSet options;
        options.ReadConfigFile(WriteConfig(c.sContent));
        EXPECT_EQ(PakFile::PluginsExtractionEnabled(), c.bExtraction);
        EXPECT_EQ(PakFile::ExternalPluginsEnabled(), c.bExternal);
    }
    // Absent keys leave the flags alone.
    PakFile::EnablePluginsExtraction(true);
    ClientOptionSet options;
    options.ReadConfigFile(WriteConfig("AALevel=1\n"));
    EXPECT_TRUE(PakFile::PluginsExtractionEnabled());
    PakFile::EnablePluginsExtraction(extraction);
    PakFile::EnableExternalPlugins(external);
}

TEST_F(ClientConfig, PlugInTrustComesFromTheFile)
{
    struct Case
    {
        char const *sContent;
        char const *sRoots;
        bool bUnsigned;
    } const cases[] = {
        {"TrustedPluginRoots=/opt/game/roots.pem\nAllowUnsignedPlugins=0\n", "/opt/game/roots.pem", false},
        {"AllowUnsignedPlugins=1\n", "", true},
        {"AllowUnsignedPlugins=2\n", "", false},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sContent);
        // Both settings are reset before each case, because a key absent from the file would
        // otherwise leave the value of the previous case in place.
        CodeSigning::SetTrustedRootsPath("");
        PakFile::EnableUnsignedPlugins(false);
        ClientOptionSet options;
        options.ReadConfigFile(WriteConfig(c.sContent));
        EXPECT_STREQ(CodeSigning::GetTrustedRootsPath(), c.sRoots);
        EXPECT_EQ(PakFile::UnsignedPluginsEnabled(), c.bUnsigned);
    }
    // A path longer than the setting holds is refused with a warning, and
    // absent keys leave the settings alone.
    CodeSigning::SetTrustedRootsPath("/kept.pem");
    PakFile::EnableUnsignedPlugins(true);
    ClientOptionSet options;
    // The slash and kTrustedRootsPathSize letters make a path one character longer than that size,
    // so the old path must survive. AllowUnsignedPlugins is absent and keeps its true.
    options.ReadConfigFile(
        WriteConfig("TrustedPluginRoots=/" + std::string(CodeSigning::kTrustedRootsPathSize, 'r') + "\n"));
    EXPECT_STREQ(CodeSigning::GetTrustedRootsPath(), "/kept.pem");
    EXPECT_TRUE(PakFile::UnsignedPluginsEnabled());
    CodeSigning::SetTrustedRootsPath("");
    PakFile::EnableUnsignedPlugins(false);
}

// ForwardClientOptions sends the pairs on in file order but holds back some keys: ResWidth,
// ShowLog, ExtractPlugins and Fullscreen do not arrive. ExternalPlugins and
// AllowExperimentalRenderer do, although ReadConfigFile acts on them too. What was sent is read
// from the log.
TEST_F(ClientConfig, UnknownKeysReachTheKernelAsClientOptions)
{
    Game *game = pKernel->GetGameFactory()->CreateEmptyGame();
    ASSERT_NE(game, nullptr);
    String path = WriteConfig("ResWidth=800\nCustomKey=abc\nExternalPlugins=1\n[Section]\n"
                              "AllowExperimentalRenderer=1\nWorkingDirectory=/srv/vornak\nShowLog=0\n"
                              "CustomKey=second\nExtractPlugins=0\nFullscreen=1\nUserWorkingDirectory=/v\n");
    // Lines logged while the game and the file were made are dropped, so that the list below comes
    // from the forwarding.
    Lines().clear();
    ClientOptionSet options;
    options.SetConfigFilePath(path);
    options.ForwardClientOptions(String());

    std::vector<std::string> received;
    for (LogLine const &line : Lines())
        if (line.sText.rfind("Client option: ", 0) == 0)
            received.push_back(line.sText.substr(15));
    std::vector<std::string> const expected = {
        "CustomKey = abc",
        "ExternalPlugins = 1",
        "AllowExperimentalRenderer = 1",
        "WorkingDirectory = /srv/vornak",
        "CustomKey = second",
        "UserWorkingDirectory = /v",
    };
    EXPECT_EQ(received, expected);
    ASSERT_NE(pKernel->GetClientOption("CustomKey"), nullptr);
    // Both CustomKey lines were sent, yet the kernel still answers with the first, in line with
    // how the table treats repeated keys.
    EXPECT_EQ(*pKernel->GetClientOption("CustomKey"), "abc");
    EXPECT_EQ(pKernel->GetClientOption("ResWidth"), nullptr);
    game->Release();
}

TEST(ClientOptionSetPure, FullscreenSizeAndRenderLevel)
{
    // The desktop size is an upper limit, and 0 means not known on either side. A wanted 4000 on a
    // 1920 desktop gives 1920, a wanted 0 gives the desktop size, and an unknown desktop leaves
    // 4000 as it is.
    struct SizeCase
    {
        uint16_t iRes;
        uint16_t iDesktop;
        uint16_t iExpected;
    } const sizes[] = {
        {4000, 1920, 1920}, {0, 1920, 1920}, {1280, 1920, 1280},
        {1920, 1920, 1920}, {4000, 0, 4000}, {0, 0, 0},
    };
    for (SizeCase const &c : sizes) {
        ClientOptionSet options;
        options.SetDesktopSize(c.iDesktop, c.iDesktop);
        options.SetResWidth(c.iRes);
        options.SetResHeight(c.iRes);
        EXPECT_EQ(options.GetFullscreenWidth(), c.iExpected) << c.iRes << " on " << c.iDesktop;
        EXPECT_EQ(options.GetFullscreenHeight(), c.iExpected) << c.iRes << " on " << c.iDesktop;
    }

    // The cap lowers level 2 to 1 but never raises a lower level, so 0 stays 0. The fail-safe
    // setting gives 0 and outweighs the cap.
    struct LevelCase
    {
        int32_t iLevel;
        bool bCapped;
        bool bFailSafe;
        int32_t iExpected;
    } const levels[] = {
        {2, false, false, 2}, {2, true, false, 1}, {1, true, false, 1},
        {0, true, false, 0},  {2, false, true, 0}, {2, true, true, 0},
    };
    for (LevelCase const &c : levels) {
        ClientOptionSet options;
        options.SetRenderLevel(c.iLevel);
        options.SetRenderLevelCapped(c.bCapped);
        options.SetFailSafeForced(c.bFailSafe);
        EXPECT_EQ(options.GetRenderLevel(), c.iExpected) << c.iLevel << c.bCapped << c.bFailSafe;
    }

    ClientOptionSet options;
    EXPECT_FALSE(options.IsFullscreen());
    options.SetFullscreenRequest(true);
    EXPECT_TRUE(options.IsFullscreen());
    // Withdrawing permission ends fullscreen without clearing the request, so the two are kept
    // apart and IsFullscreen needs both.
    options.SetFullscreenAllowed(false);
    EXPECT_FALSE(options.IsFullscreen());
    EXPECT_TRUE(options.IsFullscreenRequested());
}

// Five calls leave four entries, because the second value for id 3 replaces 7 with 9. The ids go
// in as 40, 3, 12 and 0, so the ascending order comes from the container and not from the calls.
TEST(ClientOptionSetPure, StoredGameOptionsStaySortedById)
{
    ClientOptionSet options;
    options.SetGameOption(40, 1);
    options.SetGameOption(3, 7);
    options.SetGameOption(12, 2);
    options.SetGameOption(3, 9);
    options.SetGameOption(0, 1);
    auto const &stored = options.GetGameOptions();
    ASSERT_EQ(stored.GetCount(), 4u);
    uint32_t const ids[] = {0, 3, 12, 40};
    uint32_t const values[] = {1, 9, 2, 1};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(*stored.GetKeyAt(i), ids[i]);
        EXPECT_EQ(*stored.GetAt(i), values[i]);
    }
}

// ---------------------------------------------------------------------------
// The program entry's reader

struct EntryCase
{
    // These defaults repeat the starting values that the test hands to the reader, so a case lists
    // just the settings its text changes. The two sets must be changed together.
    char const *sName;
    char const *sContent;
    int iWindowWidth = 640;
    int iWindowHeight = 480;
    int iFullscreenWidth = 0;
    int iFullscreenHeight = 0;
    bool bFullscreen = true;
    char const *sWorkingDirectory = ".";
};

// Values are taken exactly as written. With CRLF lines Fullscreen holds "1\r", which is not "1",
// so fullscreen turns off, and the directory keeps its "\r"; the number 1024 ends at the first
// non-digit and is unharmed. A key with a space next to it is unknown. UserWorkingDirectory is
// appended to the application data folder only if it starts with a separator; otherwise the
// directory stays ".".
TEST(ClientEntryConfig, ReaderTakesWhatTheFileNames)
{
    // UserWorkingDirectory is resolved against this folder, so it is fixed to make the expected
    // path known.
    setenv("LOCALAPPDATA", "/home/tester/appdata", 1);
    EntryCase const cases[] = {
        {.sName = "empty", .sContent = ""},
        {"LF lines",
         "Fullscreen=0\nWindowResWidth=800\nWindowResHeight=600\nResWidth=1920\nResHeight=1080\n"
         "WorkingDirectory=/data/game\n",
         800, 600, 1920, 1080, false, "/data/game"},
        {.sName = "CRLF: the carriage return stays in values",
         .sContent = "Fullscreen=1\r\nResWidth=1024\r\nWorkingDirectory=/data\r\n",
         .iFullscreenWidth = 1024,
         .bFullscreen = false,
         .sWorkingDirectory = "/data\r"},
        {.sName = "fullscreen only for exactly 1",
         .sContent = "Fullscreen=0\nFullscreen=yes\n",
         .bFullscreen = false},
        {.sName = "sizes of 0 or less keep the old value",
         .sContent = "WindowResWidth=0\nResWidth=-5\nResHeight=x\n"},
        {.sName = "sections and lines without =",
         .sContent = "[Video]\nFullscreen\n[ResWidth=1]\nResWidth=1280\n",
         .iFullscreenWidth = 1280},
        {.sName = "keys are not trimmed", .sContent = " ResWidth=1280\nResHeight =720\n"},
        {.sName = "last line without a line feed",
         .sContent = "ResWidth=1280\nResHeight=720",
         .iFullscreenWidth = 1280},
        {.sName = "the last of a repeated key wins",
         .sContent = "ResWidth=1280\nResWidth=800\n",
         .iFullscreenWidth = 800},
        {.sName = "user working directory",
         .sContent = "UserWorkingDirectory=/Vornak\n",
         .sWorkingDirectory = "/home/tester/appdata/Vornak"},
        {.sName = "user working directory without a leading separator",
         .sContent = "UserWorkingDirectory=Vornak\n"},
    };
    for (EntryCase const &c : cases) {
        SCOPED_TRACE(c.sName);
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        fputs(c.sContent, file);
        // Goes back to the start, which is also required between writing to a stream and reading
        // from it.
        rewind(file);
        // The reader changes a variable only for a key it accepts, so these starting values show
        // through in cases where a line is refused.
        int32_t windowWidth = 640, windowHeight = 480, fullscreenWidth = 0, fullscreenHeight = 0;
        bool fullscreen = true;
        String directory = ".";
        ReadClientConfigFile(file, windowWidth, windowHeight, fullscreenWidth, fullscreenHeight, fullscreen,
                             directory);
        fclose(file);
        EXPECT_EQ(windowWidth, c.iWindowWidth);
        EXPECT_EQ(windowHeight, c.iWindowHeight);
        EXPECT_EQ(fullscreenWidth, c.iFullscreenWidth);
        EXPECT_EQ(fullscreenHeight, c.iFullscreenHeight);
        EXPECT_EQ(fullscreen, c.bFullscreen);
        EXPECT_STREQ(directory.GetBuffer(), c.sWorkingDirectory);
    }
    unsetenv("LOCALAPPDATA");
}

// The overlong ResWidth line is dropped whole and leaves 0 rather than a number cut short, and
// reading resumes with the next line, so ResHeight is 720. The directory of 600 letters is refused
// as well and "." remains.
TEST(ClientEntryConfig, OverlongLinesAreSkipped)
{
    std::string content = "ResWidth=" + std::string(1100, '9') +
                          "\nResHeight=720\nWorkingDirectory=" + std::string(600, 'd') + "\n";
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    fputs(content.c_str(), file);
    rewind(file);
    ClientEntryConfig config;
    ReadClientConfigFile(file, config);
    fclose(file);
    EXPECT_EQ(config.iFullscreenWidth, 0);
    EXPECT_EQ(config.iFullscreenHeight, 720);
    EXPECT_EQ(config.sWorkingDirectory, ".");
}

// The cases remove one variable after another to show the order of choice: LOCALAPPDATA, APPDATA,
// XDG_DATA_HOME, then HOME with "/.local/share" added, and at last the current folder.
TEST(ClientEntryConfig, ApplicationDataFolder)
{
    struct Case
    {
        char const *sLocal;
        char const *sRoaming;
        char const *sXdg;
        char const *sHome;
        char const *sExpected;
    } const cases[] = {
        {"/l", "/r", "/x", "/h", "/l"},
        {nullptr, "/r", "/x", "/h", "/r"},
        {nullptr, nullptr, "/x", "/h", "/x"},
        {nullptr, nullptr, nullptr, "/h", "/h/.local/share"},
        {nullptr, nullptr, nullptr, nullptr, "."},
    };
    // The order must match the values array in the loop below, since both are indexed together.
    char const *const names[] = {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME", "HOME"};
    std::string saved[4];
    bool had[4];
    for (int i = 0; i < 4; ++i) {
        char const *value = getenv(names[i]);
        // Kept apart from the text, so that a variable that was unset is removed again afterwards
        // and not left as an empty one.
        had[i] = value != nullptr;
        saved[i] = had[i] ? value : "";
    }
    for (Case const &c : cases) {
        char const *const values[] = {c.sLocal, c.sRoaming, c.sXdg, c.sHome};
        for (int i = 0; i < 4; ++i) {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        // EXPECT lets the test go on after a mismatch, so the restoring loop below still runs; an
        // ASSERT would return before it.
        EXPECT_STREQ(GetApplicationDataFolder().GetBuffer(), c.sExpected);
    }
    for (int i = 0; i < 4; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

} // namespace

namespace {

// Runs with LC_ALL set to a locale, then gives the old value back.
class ScopedLocale
{
public:
    explicit ScopedLocale(char const *locale)
    {
        if (char const *old = getenv("LC_ALL")) {
            sOld = old;
            bHadOld = true;
        }
        setenv("LC_ALL", locale, 1);
        // Must follow the setenv: it clears the language already settled, so that the next query
        // uses the new locale.
        Tovarin::EngineCore::SystemUtils::SetLanguage(Tovarin::EngineCore::SystemUtils::kLanguageUnknown);
    }
    ~ScopedLocale()
    {
        if (bHadOld)
            setenv("LC_ALL", sOld.c_str(), 1);
        else
            unsetenv("LC_ALL");
        Tovarin::EngineCore::SystemUtils::SetLanguage(Tovarin::EngineCore::SystemUtils::kLanguageUnknown);
    }

private:
    std::string sOld;
    // False means that LC_ALL did not exist, in which case the destructor unsets it.
    bool bHadOld = false;
};

TEST_F(ClientConfig, DetectSystemBindsTheLanguageAndListsTheDisplayModes)
{
    struct Case
    {
        char const *sLocale;
        unsigned iLanguage;
    } const cases[] = {{"fr_FR.UTF-8", 1}, {"en_US.UTF-8", 2}, {"C", 3}};
    for (Case const &c : cases) {
        SCOPED_TRACE(c.sLocale);
        ScopedLocale locale(c.sLocale);
        ClientOptionSet options;
        options.DetectSystem();
        // The bound language is static and thus shared by all option sets, so each case has to
        // call DetectSystem again under its own locale.
        EXPECT_EQ(ClientOptionSet::GetBoundLanguage(), c.iLanguage);
    }

    // The display modes are the device's list (none without a display).
    Tovarin::EngineCore::Array<Tovarin::EngineCore::GFXDevice::DisplayMode> modes;
    pKernel->GetGFXDevice()->DetectValidDisplayModes(modes);
    ClientOptionSet options;
    options.DetectSystem();
    // An ASSERT, because the loop uses this one count to index both lists.
    ASSERT_EQ(options.GetDisplayModes().GetCount(), modes.GetCount());
    for (uint32_t i = 0; i < modes.GetCount(); ++i)
        EXPECT_TRUE(options.GetDisplayModes()[i] == modes[i]);
    // Without a running window system the desktop is unknown.
    EXPECT_EQ(options.GetDesktopWidth(), 0);
    EXPECT_EQ(options.GetDesktopPixelDensity(), 0);
    options.SetDesktopSize(1920, 1080);
    // The density is 0 while the desktop size is unknown and becomes a fixed constant once a size
    // is set; it is not measured.
    EXPECT_EQ(options.GetDesktopPixelDensity(), ClientOptionSet::kKnownPixelDensity);
}

TEST_F(ClientConfig, DefaultPathsComeFromTheWorkPathAndThePlayerDataFolder)
{
    char const *old = getenv("LOCALAPPDATA");
    std::string saved = old != nullptr ? old : "";
    // Points the player's data folder into the test's own folder, so the expected configuration
    // path lies inside it.
    setenv("LOCALAPPDATA", oFolder.c_str(), 1);
    ClientOptionSet options;
    EXPECT_FALSE(options.IsLogShown());
    options.SetDefaultPaths();
    // SetDefaultPaths also switches the log on, which a new option set leaves off.
    EXPECT_TRUE(options.IsLogShown());
    EXPECT_STREQ(options.GetLogFilePath().GetBuffer(), Path("KVRClient.log").c_str());
    // The file name is appended directly, so GetPlayerDataFolder has to end with a separator. The
    // log, by contrast, goes into the work path.
    EXPECT_STREQ(options.GetConfigFilePath().GetBuffer(),
                 (std::string(GetPlayerDataFolder().GetBuffer()) + "KVRClient.cfg").c_str());
    EXPECT_EQ(std::string(options.GetConfigFilePath().GetBuffer()).rfind(oFolder.string(), 0), 0u);
    if (old != nullptr)
        setenv("LOCALAPPDATA", saved.c_str(), 1);
    else
        unsetenv("LOCALAPPDATA");
}

} // namespace
