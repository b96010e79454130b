/*
 * Base fixture with which kernel tests check the log output of the kernel's calls, by exact match
 * on level, category and text.
 */
#pragma once

#include "LogLineRecorder.h"
#include "foundation/Log.h"
#include "kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

using TestSupport::LogLine;

// Records every log line and runs each test between Init and Shutdown of
// the one kernel.
class KernelFixture : public ::testing::Test
{
protected:
    static std::vector<LogLine> &Lines() { return TestSupport::LogLineRecorder::Lines(); }

    void SetUp() override
    {
        // Recording starts before Init, so lines logged during startup can be counted too.
        TestSupport::LogLineRecorder::Start();
        kernel = Kernel::GetInstance();
        // If Init fails, the test body is skipped, but TearDown still runs and calls Shutdown.
        ASSERT_TRUE(kernel->Init(Kernel::kModeRuntime));
    }

    void TearDown() override
    {
        kernel->Shutdown();
        TestSupport::LogLineRecorder::Stop();
    }

    // The whole text must match: a recorded "abc" does not count for "ab".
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
