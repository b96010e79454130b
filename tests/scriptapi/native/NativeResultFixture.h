/*
 * Turns one native callback call into a C++ value that a test can compare. The readers pass the id
 * and arguments to the inherited Call and then read aResults at once, before another call can
 * overwrite it.
 */
#pragma once

// The object fixture with readers of what a callback wrote: its numbers,
// its one boolean, its one text, each checked for count and type.

#include "tests/scriptapi/native/NativeObjectFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::NativeObjectFixtureSupport {

class NativeResultFixture : public NativeObjectFixture
{
protected:
    std::vector<float> Numbers(unsigned int id, std::initializer_list<Record> arguments, int expected)
    {
        int const count = Call(id, arguments);
        // EXPECT, since ASSERT needs a void function; a wrong count is reported and reading goes
        // on.
        EXPECT_EQ(count, expected) << std::hex << id;
        std::vector<float> values;
        // A count above 8 is cut to eight values; zero or less gives an empty list.
        for (int i = 0; i < count && i < 8; ++i) {
            EXPECT_EQ(aResults[i].GetType(), Record::eTypeNumber) << std::hex << id << " [" << i << "]";
            values.push_back(aResults[i].GetNumberValue());
        }
        return values;
    }
    float Number(unsigned int id, std::initializer_list<Record> arguments)
    {
        std::vector<float> const values = Numbers(id, arguments, 1);
        // Marks a missing value, where 0 could match an expected answer.
        return values.empty() ? -12345.0f : values[0];
    }
    bool Flag(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1) << std::hex << id;
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeBoolean) << std::hex << id;
        return aResults[0].GetBooleanValue();
    }
    // All that the call wrote, as one line (DescribeResults).
    std::string Answer(unsigned int id, std::initializer_list<Record> arguments)
    {
        // Count and types go unchecked here: results 0.25 and true give "0.25 true", no results
        // give "".
        int const count = Call(id, arguments);
        return DescribeResults(aResults, count);
    }
    std::string Text(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1) << std::hex << id;
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeString) << std::hex << id;
        char const *text = aResults[0].GetStringValue();
        // A std::string must not be built from null.
        return text != nullptr ? text : "";
    }
};

} // namespace Tovarin::EngineCore::NativeObjectFixtureSupport
