#include "TempFolder.h"
#include "app/FrontEnd.h"

#include "foundation/Log.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using Tovarin::ClientCore::FrontEnd;
using Tovarin::ClientCore::MainWindow;
using Tovarin::ClientCore::WindowMessage;
using Tovarin::EngineCore::Log;

namespace {

// The player opens OpenAL. On OpenAL Soft's null driver it opens without a
// word whatever sound system the machine has, so that standard error holds
// the player's own messages alone.
[[maybe_unused]] int const gSilentOpenAL = setenv("ALSOFT_DRIVERS", "null", 1);

std::vector<std::string> &RunWarnings()
{
    static std::vector<std::string> warnings;
    return warnings;
}

// A window that records how the program made it and is closed after a few
// turns of the loop.
class RecordingWindow : public MainWindow
{
public:
    static constexpr int kPollsBeforeClose = 6;

    bool Create(int32_t width, int32_t height, char const *title, bool resizable) override
    {
        iWidth = width;
        iHeight = height;
        sTitle = title;
        bResizable = resizable;
        return true;
    }
    bool PollMessage(WindowMessage &message) override
    {
        if (++iPolls < kPollsBeforeClose)
            return false;
        message = WindowMessage{WindowMessage::kClose, 0};
        return true;
    }
    Rectangle GetClientRectangle() const override { return Rectangle{0, 0, iWidth, iHeight}; }
    void Minimize() override {}
    void Restore() override {}
    void ShowNormal() override {}
    void *GetHandle() const override { return nullptr; }

    int32_t iWidth = -1;
    int32_t iHeight = -1;
    std::string sTitle;
    bool bResizable = false;
    int iPolls = 0;
};

// The whole program in a scratch folder holding its configuration file and
// a few packs.
class FrontEndRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        oFolder = TestSupport::MakeScratchFolder("vantile_frontend_run");
        oPrevious = std::filesystem::current_path();
        std::filesystem::current_path(oFolder);
        char const *data = std::getenv("LOCALAPPDATA");
        bHadData = data != nullptr;
        sPreviousData = bHadData ? data : "";
        setenv("LOCALAPPDATA", oFolder.c_str(), 1);

        Tovarin::Kpx::PakWriter writer;
        writer.AddEntry("Games/Demo.gam", Tovarin::Kpx::Bytes{3, 0, 0, 0, 'N', 'c', 'X', 18});
        std::string error;
        ASSERT_TRUE(writer.WriteFile("game.kpx", &error)) << error;
        // A pack whose game entry fails its checksum.
        Tovarin::Kpx::PakWriter damaged = writer;
        damaged.SetRecordEditor(
            [](size_t, Tovarin::EngineCore::PakFormat::Record &record) { record.iCRC ^= 1; });
        ASSERT_TRUE(damaged.WriteFile("damaged.kpx", &error)) << error;
        std::ofstream("corrupt.kpx") << "some text, not a pack";
        std::ofstream("notes.txt") << "not a pack either";
        RunWarnings().clear();
        // The warnings about the pack named on the command line.
        Log::SetWarningCallback([](int category, char const *text) {
            if (category == 102 && std::string(text).find(" instead") != std::string::npos)
                RunWarnings().push_back(text);
        });
    }

    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        if (bHadData)
            setenv("LOCALAPPDATA", sPreviousData.c_str(), 1);
        else
            unsetenv("LOCALAPPDATA");
        std::filesystem::current_path(oPrevious);
        std::filesystem::remove_all(oFolder);
    }

    std::filesystem::path oFolder;
    std::filesystem::path oPrevious;
    bool bHadData = false;
    std::string sPreviousData;
};

// Each mode has its title, size and window style; a pack that cannot start
// ends the program with 1 and a message naming what the user gave and why,
// after the fallback to the default pack failed too.
TEST_F(FrontEndRun, ModesMakeTheirWindowAndBadPacksEndWithAMessage)
{
    std::string const windowed = "Fullscreen=0\nWindowResWidth=640\nWindowResHeight=400\n"
                                 "ResWidth=1024\nResHeight=768\n";
    std::string const fullscreen = "Fullscreen=1\nWindowResWidth=640\nWindowResHeight=400\n"
                                   "ResWidth=1024\nResHeight=768\n";
    struct Case
    {
        char const *what;
        std::vector<char const *> arguments;
        std::string config;
        char const *title;
        int32_t width;
        int32_t height;
        bool resizable;
        int exitCode;
        std::string message;
        std::vector<std::string> warnings;
    };
    // Packs are named by their canonical path.
    std::string const folder = std::filesystem::canonical(oFolder).string();
    Case const cases[] = {
        {"a game in a window", {"game.kpx"}, windowed, "Vornak", 640, 400, true, 0, "", {}},
        {"two packs",
         {"game.kpx", "corrupt.kpx"},
         windowed,
         "",
         -1,
         -1,
         false,
         2,
         "Vantile: the player runs one pack; 'corrupt.kpx' is one argument too many (a path that holds "
         "blanks goes in quotes)\n",
         {}},
        {"a pack whose game entry is damaged",
         {"damaged.kpx"},
         windowed,
         "Vornak",
         640,
         400,
         true,
         1,
         "Vantile: cannot start " + folder + "/damaged.kpx: entry 'Games/Demo.gam' of pack '" + folder +
             "/damaged.kpx' is damaged (it fails its checksum)\n",
         {}},
        {"the options",
         {"--options", "game.kpx"},
         windowed,
         "Tavek 3D Player Options",
         500,
         370,
         false,
         0,
         "",
         {}},
        {"the about box",
         {"--about", "game.kpx"},
         fullscreen,
         "About Tavek 3D Player",
         500,
         370,
         false,
         0,
         "",
         {}},
        {"a missing pack",
         {"missing.kpx"},
         fullscreen,
         "Vornak",
         1024,
         768,
         true,
         1,
         "Vantile: cannot start missing.kpx: the file cannot be opened (No such file or directory); nor the "
         "default pack, Vantile.kpx: the file cannot be opened\n",
         {"missing.kpx: the file cannot be opened (No such file or directory); starting Vantile.kpx "
          "instead"}},
        {"a file that is not named as a pack",
         {"notes.txt"},
         windowed,
         "Vornak",
         640,
         400,
         true,
         1,
         "Vantile: cannot start notes.txt: it is not a pack (a pack's file name ends in \".kpx\"); nor the "
         "default pack, Vantile.kpx: the file cannot be opened\n",
         {"notes.txt: it is not a pack (a pack's file name ends in \".kpx\"); starting Vantile.kpx instead"}},
        {"a pack that is not one",
         {"corrupt.kpx"},
         windowed,
         "Vornak",
         640,
         400,
         true,
         1,
         "Vantile: cannot start " + folder + "/corrupt.kpx: the file is not a readable pack\n",
         {}},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("KVRClient.cfg", std::ios::trunc) << c.config;
        RunWarnings().clear();
        std::vector<char const *> argv = {"Vantile"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        RecordingWindow window;
        FrontEnd frontEnd;
        ::testing::internal::CaptureStderr();
        int const exitCode = frontEnd.Run(int(argv.size()), argv.data(), window);
        std::string const message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(window.sTitle, c.title);
        EXPECT_EQ(window.iWidth, c.width);
        EXPECT_EQ(window.iHeight, c.height);
        EXPECT_EQ(window.bResizable, c.resizable);
        EXPECT_EQ(exitCode, c.exitCode);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(RunWarnings(), c.warnings);
        if (c.exitCode == 0) {
            EXPECT_EQ(window.iPolls, RecordingWindow::kPollsBeforeClose)
                << "the window's close ended the run";
        }
    }
}

// The log, the cache and the saves go to the user's data folder, not to the
// folder the player starts from; a game keeps one folder however its pack's
// path is spelled.
TEST_F(FrontEndRun, FilesGoToTheUsersDataFolder)
{
    std::filesystem::create_directories("inner");
    std::ofstream("KVRClient.cfg", std::ios::trunc) << "Fullscreen=0\n";
    std::filesystem::path const data = oFolder / "Quillmere";
    std::string const throughParent = "../" + oFolder.filename().string() + "/game.kpx";
    for (std::string const &spelling : {std::string("game.kpx"), std::string("./game.kpx"),
                                        std::string("inner/../game.kpx"), throughParent}) {
        SCOPED_TRACE(spelling);
        char const *argv[] = {"Vantile", spelling.c_str()};
        RecordingWindow window;
        FrontEnd frontEnd;
        EXPECT_EQ(frontEnd.Run(2, argv, window), 0);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(data / "Player" / "KVRClient.log"));
    // The folder the player started from holds what the test put there and
    // the data folder (LOCALAPPDATA points at it), nothing else.
    std::set<std::string> here;
    for (auto const &entry : std::filesystem::directory_iterator(oFolder))
        here.insert(entry.path().filename().string());
    EXPECT_EQ(here, (std::set<std::string>{"KVRClient.cfg", "Quillmere", "corrupt.kpx", "damaged.kpx",
                                           "game.kpx", "inner", "notes.txt"}));
    std::vector<std::string> games;
    for (auto const &entry : std::filesystem::directory_iterator(data))
        if (entry.path().filename() != "Player")
            games.push_back(entry.path().filename().string());
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].size(), 8u);
}

// A data folder that cannot take files is named on standard error; the
// game still runs.
TEST_F(FrontEndRun, AFolderThatCannotBeWrittenIsReported)
{
    std::ofstream("KVRClient.cfg", std::ios::trunc) << "Fullscreen=0\n";
    // A file where the folder should be: no folder can be made under it.
    std::ofstream("blocker") << "a file";
    std::string const blocker = (oFolder / "blocker").string();
    setenv("LOCALAPPDATA", blocker.c_str(), 1);
    char const *argv[] = {"Vantile", "game.kpx"};
    RecordingWindow window;
    FrontEnd frontEnd;
    ::testing::internal::CaptureStderr();
    int const exitCode = frontEnd.Run(2, argv, window);
    std::string const message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(message.find("Vantile: cannot write in the folder " + blocker +
                           "/Quillmere/Player/ (Not a directory); the log and the cache are not kept\n"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("; the game's saves are not kept\n"), std::string::npos) << message;
}

// The player's window carries its icon: a tile with transparent corners.
TEST(MainWindowIcon, TheWindowCarriesThePlayersIcon)
{
    unsigned char const *pixels = MainWindow::GetIconPixels();
    int32_t const size = MainWindow::kIconSize;
    auto alphaAt = [&](int32_t x, int32_t y) { return pixels[(y * size + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(0, 0), 0);
    EXPECT_EQ(alphaAt(size - 1, size - 1), 0);
    EXPECT_EQ(alphaAt(size / 2, size / 2), 255);
    EXPECT_EQ(alphaAt(2, 0), 255);

    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    MainWindow window;
    ASSERT_TRUE(window.Create(320, 200, "Vornak", true)) << SDL_GetError();
    EXPECT_TRUE(window.HasIcon());
}

} // namespace
