/*
 * Points the three log callbacks at one shared list, so a test calls Start, runs the code, calls
 * Stop and then reads Lines.
 */
#pragma once

#include "foundation/Log.h"

#include <string>
#include <vector>

namespace TestSupport {

struct LogLine
{
    char level; // 'M', 'W' or 'E'
    int category;
    std::string text;
};

// Records every log line, at every level, from Start to Stop.
class LogLineRecorder
{
public:
    static std::vector<LogLine> &Lines()
    {
        // Static, so the callbacks can reach the list although they capture nothing.
        static std::vector<LogLine> lines;
        return lines;
    }

    static void Start()
    {
        using Tovarin::EngineCore::Log;
        // Cleared here and not in Stop, so recorded lines stay readable until the next Start.
        Lines().clear();
        Log::SetMessageCallback([](int c, char const *t) { Lines().push_back({'M', c, t}); });
        Log::SetWarningCallback([](int c, char const *t) { Lines().push_back({'W', c, t}); });
        Log::SetErrorCallback([](int c, char const *t) { Lines().push_back({'E', c, t}); });
    }

    static void Stop()
    {
        using Tovarin::EngineCore::Log;
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
    }
};

} // namespace TestSupport
