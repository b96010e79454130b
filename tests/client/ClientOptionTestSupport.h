/*
 * Runs tests against a live kernel and lets them check what was logged. The fixture sends the
 * three log callbacks into one shared list before it starts the kernel, so start-up lines are kept
 * as well, and tests search that list by level and partial text. The list is static and outlives a
 * single test, which is why SetUp empties it.
 */
#pragma once

#include "foundation/Log.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ClientOptionTest {

using Tovarin::EngineCore::Kernel;
using Tovarin::EngineCore::Log;

struct LogLine
{
    char cLevel; // 'M', 'W' or 'E'
    int iCategory;
    std::string sText;
};

inline std::vector<LogLine> &Lines()
{
    static std::vector<LogLine> lines;
    return lines;
}

// An empty part matches any line of the given level.
inline bool Logged(char level, std::string const &part)
{
    for (LogLine const &line : Lines())
        if (line.cLevel == level && line.sText.find(part) != std::string::npos)
            return true;
    return false;
}

inline void WriteFile(std::filesystem::path const &path, std::string const &content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(std::filesystem::path const &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A running kernel, a temporary folder set as its work path, and every log
// line recorded.
class KernelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vantile-options-XXXXXX";
        // mkdtemp fills in the six X characters in place, so the pattern has to be a writable
        // array, not a string literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        oFolder = pattern;
        Lines().clear();
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
        pKernel = Kernel::GetInstance();
        ASSERT_TRUE(pKernel->Init(Kernel::kModeRuntime));
        pKernel->SetWorkPath((oFolder.string() + "/").c_str());
    }

    void TearDown() override
    {
        // Shutdown comes before the callbacks are cleared, so that lines logged on the way down
        // still reach the list.
        pKernel->Shutdown();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        std::filesystem::remove_all(oFolder);
    }

    std::string Path(char const *name) const { return (oFolder / name).string(); }

    std::filesystem::path oFolder;
    Kernel *pKernel = nullptr;
};

} // namespace ClientOptionTest
