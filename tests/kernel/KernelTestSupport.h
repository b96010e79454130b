#pragma once

#include "foundation/Log.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

struct LogLine
{
    char level; // 'M', 'W' or 'E'
    int category;
    std::string text;
};

// Records every log line and runs each test between Init and Shutdown of
// the one kernel.
class KernelFixture : public ::testing::Test
{
protected:
    static std::vector<LogLine> &Lines()
    {
        static std::vector<LogLine> lines;
        return lines;
    }

    void SetUp() override
    {
        Lines().clear();
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    }

    void TearDown() override
    {
        kernel->Shutdown();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    static int CountLines(char level, int category, std::string const &text)
    {
        int count = 0;
        for (LogLine const &line : Lines())
            if (line.level == level && line.category == category && line.text == text)
                ++count;
        return count;
    }

    Kernel *kernel = nullptr;
};

} // namespace Tovarin::EngineCore::KernelTest
