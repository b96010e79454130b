#include "app/CommandLine.h"
#include "app/StartupSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using Tovarin::ClientCore::CommandLine;
using Tovarin::ClientCore::StartupSettings;

namespace {

std::string TempPath(char const *name) { return (std::filesystem::temp_directory_path() / name).string(); }

TEST(CommandLine, ModeAndPack)
{
    std::string pack = TempPath("vantile_cmdline_game.kpx");
    std::ofstream(pack) << "pack";
    struct Case
    {
        std::string sText;
        CommandLine::Mode eMode;
        std::string sPackPath;
    } const cases[] = {
        {"", CommandLine::kModeGame, "Vantile.kpx"},
        {"--options", CommandLine::kModeOptions, "Vantile.kpx"},
        {"--about", CommandLine::kModeAbout, "Vantile.kpx"},
        {"--about --options", CommandLine::kModeOptions, "Vantile.kpx"},
        {pack, CommandLine::kModeGame, pack},
        {"\"" + pack + "\"", CommandLine::kModeGame, pack},
        {"/no/such/folder/game.kpx", CommandLine::kModeGame, "Vantile.kpx"},
    };
    for (auto const &c : cases) {
        CommandLine line;
        line.Parse(c.sText.c_str());
        EXPECT_EQ(line.eMode, c.eMode) << c.sText;
        EXPECT_EQ(std::string(line.sPackPath.GetBuffer()), c.sPackPath) << c.sText;
        EXPECT_EQ(std::string(line.sPackURL.GetBuffer()), "file://" + c.sPackPath) << c.sText;
    }
    CommandLine missing;
    missing.Parse("/no/such/folder/game.kpx");
    EXPECT_STREQ(missing.sRequestedPack.GetBuffer(), "/no/such/folder/game.kpx");
    std::filesystem::remove(pack);

    char const *argv[] = {"Vantile", "my", "game.kpx"};
    EXPECT_STREQ(CommandLine::Join(3, argv).GetBuffer(), "my game.kpx");
}

TEST(StartupSettings, ReadsOnlyTheEntryKeys)
{
    std::string path = TempPath("vantile_startup.cfg");
    std::ofstream(path) << "[Player]\nFullscreen=0\nWindowResWidth=800\nWindowResHeight=-5\nResWidth=1024\n"
                        << "Other=1\nWorkingDirectory=/tmp/w\nResHeight=768";
    StartupSettings settings;
    ASSERT_TRUE(settings.ReadFile(path.c_str()));
    EXPECT_FALSE(settings.bFullscreen);
    EXPECT_EQ(settings.iWindowResWidth, 800);
    EXPECT_EQ(settings.iWindowResHeight, 0);
    EXPECT_EQ(settings.iResWidth, 1024);
    // A last line without a line feed is ignored.
    EXPECT_EQ(settings.iResHeight, 0);
    EXPECT_STREQ(settings.sWorkingDirectory.GetBuffer(), "/tmp/w");

    // A carriage return stays in the value: "1\r" is not "1".
    std::ofstream(path) << "Fullscreen=1\r\nWindowResWidth=640\r\n";
    StartupSettings crlf;
    crlf.bFullscreen = true;
    ASSERT_TRUE(crlf.ReadFile(path.c_str()));
    EXPECT_FALSE(crlf.bFullscreen);
    EXPECT_EQ(crlf.iWindowResWidth, 640);
    std::filesystem::remove(path);
    EXPECT_FALSE(crlf.ReadFile(path.c_str()));
}

} // namespace
