#pragma once

#include "foundation/Log.h"
#include "graphics/device/GFXDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore::DeviceTest {

struct LogLine
{
    char cLevel; // 'M', 'W' or 'E'
    int iCategory;
    std::string sText;
};

// Records every log line and owns one device, shut down after each test.
class DeviceFixture : public ::testing::Test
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
    }

    void TearDown() override
    {
        oDevice.Shutdown();
        GFXDevice::SetDriverProbes(nullptr);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }

    bool InitNull(uint16_t width = 640, uint16_t height = 480)
    {
        return oDevice.Init(10, 20, width, height, false, true, 0, true, nullptr, false, false, false, true);
    }

    static bool Logged(char level, std::string const &text)
    {
        for (LogLine const &line : Lines())
            if (line.cLevel == level && line.sText == text)
                return true;
        return false;
    }

    // Index of the first line with this text at or after `from`; -1 when
    // there is none.
    static int IndexOf(std::string const &text, int from = 0)
    {
        for (size_t i = size_t(from); i < Lines().size(); ++i)
            if (Lines()[i].sText == text)
                return int(i);
        return -1;
    }

    GFXDevice oDevice;
};

} // namespace Tovarin::EngineCore::DeviceTest
