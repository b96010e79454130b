#include "app/CommandLine.h"
#include "TempFolder.h"
#include "app/StartupSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using Tovarin::ClientCore::CommandLine;
using Tovarin::ClientCore::StartupSettings;

namespace {

TEST(CommandLine, ModeAndPack)
{
    TestSupport::TempFolder folder;
    std::string pack = folder / "game.kpx";
    std::ofstream(pack) << "pack";
    // The problem is why a pack that was named does not run.
    std::string const unopened = "the file cannot be opened (No such file or directory)";
    std::string const unnamed = "it is not a pack (a pack's file name ends in \".kpx\")";
    // However the path is spelled, the pack's address is its canonical
    // path, so that its game keeps one save folder.
    std::string const url = "file://" + std::filesystem::canonical(pack).string();
    std::string const dotted = folder.Path() + "/./game.kpx";
    struct Case
    {
        std::string sText;
        CommandLine::Mode eMode;
        std::string sPackPath;
        std::string sProblem;
        std::string sURL = "file://Vantile.kpx";
    } const cases[] = {
        {"", CommandLine::kModeGame, "Vantile.kpx", ""},
        {"--options", CommandLine::kModeOptions, "Vantile.kpx", ""},
        {"--about", CommandLine::kModeAbout, "Vantile.kpx", ""},
        {"--about --options", CommandLine::kModeOptions, "Vantile.kpx", ""},
        {pack, CommandLine::kModeGame, pack, "", url},
        {"\"" + pack + "\"", CommandLine::kModeGame, pack, "", url},
        // Empty quotes name nothing.
        {"\"\"", CommandLine::kModeGame, "Vantile.kpx", ""},
        {dotted, CommandLine::kModeGame, dotted, "", url},
        // Web addresses are fetched through the download cache, whatever
        // their name ends in.
        {"http://example.org/games/Demo.kpx", CommandLine::kModeGame, "http://example.org/games/Demo.kpx", "",
         "http://example.org/games/Demo.kpx"},
        {"--options https://example.org/play?game=3", CommandLine::kModeOptions,
         "https://example.org/play?game=3", "", "https://example.org/play?game=3"},
        {"ftp://example.org/Demo.kpx", CommandLine::kModeGame, "Vantile.kpx", unopened},
        {"/no/such/folder/game.kpx", CommandLine::kModeGame, "Vantile.kpx", unopened},
        {"/etc/hostname", CommandLine::kModeGame, "Vantile.kpx", unnamed},
        // The switches are words of their own before the pack.
        {"--options " + pack, CommandLine::kModeOptions, pack, "", url},
        {"--about \"" + pack + "\"", CommandLine::kModeAbout, pack, "", url},
        {"--about --options " + pack, CommandLine::kModeOptions, pack, "", url},
        {"--optionsx " + pack, CommandLine::kModeOptions, "Vantile.kpx", unopened},
    };
    // One object parses every case in turn too: nothing of a case stays
    // for the next.
    CommandLine reused;
    for (auto const &c : cases) {
        CommandLine fresh;
        for (CommandLine *line : {&fresh, &reused}) {
            line->Parse(c.sText.c_str());
            EXPECT_EQ(line->eMode, c.eMode) << c.sText;
            EXPECT_EQ(std::string(line->sPackPath.GetBuffer()), c.sPackPath) << c.sText;
            EXPECT_EQ(std::string(line->sPackURL.GetBuffer()), c.sURL) << c.sText;
            EXPECT_EQ(std::string(line->sPackProblem.GetBuffer()), c.sProblem) << c.sText;
        }
    }
    CommandLine missing;
    missing.Parse("/no/such/folder/game.kpx");
    EXPECT_STREQ(missing.sRequestedPack.GetBuffer(), "/no/such/folder/game.kpx");

    char const *argv[] = {"Vantile", "my", "game.kpx"};
    EXPECT_STREQ(CommandLine::Join(3, argv).GetBuffer(), "my game.kpx");
}

// The player runs one pack: a second argument besides the mode switches is
// the one refused.
TEST(CommandLine, ASecondPackArgumentIsFound)
{
    struct Case
    {
        std::vector<char const *> arguments;
        char const *extra;
    } const cases[] = {
        {{}, ""},
        {{"game.kpx"}, ""},
        {{"--options", "--about", "game.kpx"}, ""},
        {{"--about", "my folder/game.kpx"}, ""},
        {{"my", "game.kpx"}, "game.kpx"},
        {{"--options", "a.kpx", "--about", "b.kpx", "c.kpx"}, "b.kpx"},
    };
    for (Case const &c : cases) {
        std::vector<char const *> argv = {"Vantile"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_STREQ(CommandLine::FindExtraArgument(int(argv.size()), argv.data()).GetBuffer(), c.extra)
            << argv.size();
    }
}

// Later files override the keys they hold; the working directory read
// from the first names the folder of the last.
TEST(StartupSettings, TheWorkingDirectorysFileComesLast)
{
    std::filesystem::path const folder = TestSupport::MakeScratchFolder("vantile_startup_settings");
    std::filesystem::create_directories(folder / "work");
    std::ofstream(folder / "KVRClient.cfg")
        << "WorkingDirectory=" << (folder / "work").string() << "\nWindowResWidth=800\nWindowResHeight=600\n";
    std::ofstream(folder / "work" / "KVRClient.cfg") << "WindowResWidth=1024\nFullscreen=0\n";
    auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    StartupSettings settings;
    settings.Load();
    std::filesystem::current_path(previous);
    EXPECT_EQ(settings.iWindowResWidth, 1024);
    EXPECT_EQ(settings.iWindowResHeight, 600);
    EXPECT_FALSE(settings.bFullscreen);
    std::filesystem::remove_all(folder);
}

} // namespace
