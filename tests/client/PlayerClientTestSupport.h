#pragma once

// A temporary working folder with packs made by the pack writer, and the
// log lines of the client while a test runs.

#include "TempFolder.h"
#include "client/KVRClient.h"
#include "client/PlayerClient.h"
#include "foundation/Log.h"
#include "tools/kpx/PakWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace PlayerClientTest {

struct LogLine
{
    char cLevel;
    int iCategory;
    std::string sText;
};

inline std::vector<LogLine> &Lines()
{
    static std::vector<LogLine> lines;
    return lines;
}

class ClientFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using Tovarin::EngineCore::Log;
        Lines().clear();
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
        auto const *info = ::testing::UnitTest::GetInstance()->current_test_info();
        oFolder = TestSupport::MakeScratchFolder(std::string("vantile_client_") + info->test_suite_name() +
                                                 "_" + info->name());
    }

    void TearDown() override
    {
        using Tovarin::EngineCore::Log;
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        std::filesystem::remove_all(oFolder);
    }

    std::string Path(std::string const &name) const { return (oFolder / name).string(); }

    // A pack holding the given entries; a game "Demo" unless told otherwise.
    std::string WritePack(std::string const &name, std::vector<std::string> entries = {"Games/Demo.gam"})
    {
        Tovarin::Kpx::PakWriter writer;
        // A ".gam" entry is the smallest game file the engine reads: its
        // magic text and format version, with no content after them.
        for (std::string const &entry : entries)
            writer.AddEntry(entry, Tovarin::Kpx::Bytes{3, 0, 0, 0, 'N', 'c', 'X', 18});
        std::string path = Path(name);
        std::string error;
        EXPECT_TRUE(writer.WriteFile(path, &error)) << error;
        return path;
    }

    // A pack holding one game description with these bytes.
    std::string WriteGamePack(std::string const &name, Tovarin::Kpx::Bytes const &game)
    {
        Tovarin::Kpx::PakWriter writer;
        writer.AddEntry("Games/Demo.gam", game);
        std::string path = Path(name);
        std::string error;
        EXPECT_TRUE(writer.WriteFile(path, &error)) << error;
        return path;
    }

    static bool HasLine(char level, int category, std::string const &text)
    {
        for (LogLine const &line : Lines())
            if (line.cLevel == level && line.iCategory == category && line.sText == text)
                return true;
        return false;
    }

    std::filesystem::path oFolder;
};

// A client made through the C interface, working in the fixture's folder.
class RunningClientFixture : public ClientFixture
{
protected:
    void SetUp() override
    {
        ClientFixture::SetUp();
        ASSERT_TRUE(KVRClient_Init(Path("work").c_str()));
        client = Tovarin::ClientCore::PlayerClient::GetCurrent();
    }

    void TearDown() override
    {
        KVRClient_Shutdown();
        ClientFixture::TearDown();
    }

    Tovarin::ClientCore::PlayerClient *client = nullptr;
};

} // namespace PlayerClientTest
