#pragma once

// Compares texts of megabytes without the test framework's own listing of
// their differences, which costs far more than the comparison: a mismatch
// shows the lengths and where the texts part.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace LongText {

inline ::testing::AssertionResult Same(std::string const &actual, std::string const &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << "lengths " << actual.size() << " and " << expected.size() << ", parting at " << at << ": \""
           << actual.substr(at, 40) << "\" against \"" << expected.substr(at, 40) << "\"";
}

} // namespace LongText
