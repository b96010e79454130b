#pragma once

// Result records of a native callback as one line of text, so tests can
// compare whole answers: numbers "%g" (rounding noise below 1e-6 as 0),
// "nil", "true", "false" and "h" for a handle, separated by spaces.

#include "script/plugin/KVRX.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace Tovarin::EngineCore::NativeObjectFixtureSupport {

inline std::string DescribeResults(KVRX::AIVariable const *results, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        char buffer[32];
        KVRX::AIVariable const &r = results[i];
        if (r.IsNil())
            std::snprintf(buffer, sizeof(buffer), "nil");
        else if (r.IsNumber())
            std::snprintf(buffer, sizeof(buffer), "%g",
                          double(std::fabs(r.GetNumberValue()) < 1e-6f ? 0.0f : r.GetNumberValue()));
        else if (r.GetType() == KVRX::AIVariable::eTypeBoolean)
            std::snprintf(buffer, sizeof(buffer), "%s", r.GetBooleanValue() ? "true" : "false");
        else
            std::snprintf(buffer, sizeof(buffer), "h");
        if (i > 0)
            text += ' ';
        text += buffer;
    }
    return text;
}

} // namespace Tovarin::EngineCore::NativeObjectFixtureSupport
