/*
 * Calls the native API's math functions by id and checks what they answer. A name is looked up in
 * the engine's function table, the arguments are packed into records, and the results come back as
 * doubles in which NaN stands for nil. One test runs a shared case table; the others cover missed
 * ray hits, the seeded random generator and arguments that are not numbers. The generator's seed
 * outlives a test, so the fixture saves and restores it.
 */
#include "tests/scriptapi/MathCaseTable.h"
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "foundation/Math.h"
#include "scriptapi/native/AINativeAPI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace AINativeAPI_MathTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

// The API id of a math function, found by name in the engine's table.
unsigned int MathId(char const *name)
{
    for (unsigned int i = 0; i < AINativeAPI::GetFunctionCount(); ++i) {
        AINativeAPI::Function const &f = AINativeAPI::GetFunctionAt(i);
        if (std::strcmp(f.pPackage, "math") == 0 && std::strcmp(f.pName, name) == 0)
            return f.iID;
    }
    // This failure does not stop the test: the caller goes on with id 0.
    ADD_FAILURE() << "no math function " << name;
    return 0;
}

class NativeMathTest : public NativeObjectFixture
{
protected:
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        iSavedSeed = Math::GetRandomSeed();
    }
    void TearDown() override
    {
        Math::SetRandomSeed(iSavedSeed);
        NativeObjectFixture::TearDown();
    }

    // The results of a call, a nil record read as NaN.
    std::vector<double> Run(char const *name, std::vector<Record> const &arguments)
    {
        aArguments = arguments;
        // Cleared first, so that a value left by an earlier call cannot pass for a result of this
        // one.
        for (Record &result : aResults)
            result.SetNil();
        int const count = pCall(MathId(name), int(aArguments.size()), aArguments.data(), aResults);
        std::vector<double> values;
        for (int i = 0; i < count; ++i)
            values.push_back(aResults[i].GetType() == Record::eTypeNil
                                 ? std::nan("")
                                 : double(aResults[i].GetNumberValue()));
        return values;
    }
    std::vector<double> Run(char const *name, std::vector<double> const &numbers)
    {
        std::vector<Record> records;
        // Records are built from floats, so exact expectations must be rounded to float as well.
        for (double n : numbers)
            records.emplace_back(float(n));
        return Run(name, records);
    }
    double One(char const *name, std::vector<double> const &numbers)
    {
        std::vector<double> const values = Run(name, numbers);
        EXPECT_EQ(values.size(), 1u) << name;
        // NaN equals nothing, so a missing result also fails the caller's comparison.
        return values.empty() ? std::nan("") : values[0];
    }

    int32_t iSavedSeed = 1;
};

TEST_F(NativeMathTest, SharedCasesGiveTheSameResultsAsTheLuaFace)
{
    for (MathCaseTable::MathCaseGroup const &group : MathCaseTable::GetMathCaseGroups())
        for (MathCaseTable::MathCase const &c : group.aCases) {
            std::vector<double> const got = Run(c.sFunction, c.aArguments);
            SCOPED_TRACE(std::string(group.sName) + " " + c.sFunction);
            // Must stop the test on a mismatch, since the loop below indexes both lists by the
            // same i.
            ASSERT_EQ(got.size(), c.aExpected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // An expected NaN means nil and needs its own check, as NaN never compares equal.
                // A group tolerance of 0 asks for exact equality.
                if (std::isnan(c.aExpected[i]))
                    EXPECT_TRUE(std::isnan(got[i])) << "result " << i << " " << got[i];
                else if (group.fTolerance == 0)
                    EXPECT_EQ(got[i], c.aExpected[i]) << "result " << i;
                else
                    EXPECT_NEAR(got[i], c.aExpected[i], group.fTolerance) << "result " << i;
            }
        }
}

TEST_F(NativeMathTest, MissingRayHitsAreThreeNilRecords)
{
    // The ray starts at z = -10 and runs towards -z, away from the sphere of radius 2 at the
    // origin.
    Run("computeRaySphereIntersection", std::vector<double>{0, 0, -10, 0, 0, -1, 100, 0, 0, 0, 2});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(aResults[i].GetType(), Record::eTypeNil) << i;
}

TEST_F(NativeMathTest, RandomNumbersFollowTheSeed)
{
    EXPECT_EQ(Run("resetRandomSeed", std::vector<double>{1}).size(), 0u);
    // The first draw after seed 1 is 1 x 16807, divided by 2^31.
    EXPECT_EQ(One("random", {0, 1}), double(float(16807.0 / 2147483648.0)));

    // 42 x 16807 = 705894 by hand; a fractional seed is truncated.
    Run("resetRandomSeed", std::vector<double>{42.9});
    EXPECT_EQ(One("random", {0, 1}), double(float(705894.0 / 2147483648.0)));

    // Multiplying a state of 0 would give 0 for ever; seed 0 is expected to draw the same numbers
    // as seed 1.
    Run("resetRandomSeed", std::vector<double>{0});
    std::vector<double> zero;
    for (int i = 0; i < 3; ++i)
        zero.push_back(One("random", {0, 100}));
    Run("resetRandomSeed", std::vector<double>{1});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(One("random", {0, 100}), zero[size_t(i)]) << i;

    // An empty range answers its minimum without advancing the generator.
    Run("resetRandomSeed", std::vector<double>{1});
    EXPECT_EQ(One("random", {5, 5}), 5);
    EXPECT_EQ(One("random", {0, 1}), double(float(16807.0 / 2147483648.0)));

    int nearCenter = 0;
    int nearEdges = 0;
    for (int i = 0; i < 400; ++i) {
        double const g = One("gaussianRandom", {10, 2});
        EXPECT_TRUE(g >= 8 - 1e-5 && g <= 12 + 1e-5) << g;
        nearCenter += std::fabs(g - 10) < 0.5 ? 1 : 0;
        nearEdges += std::fabs(g - 10) > 1.5 ? 1 : 0;
    }
    // Both bands are 1 wide in a range 4 wide, so even spreading would put about 100 of the 400
    // draws in each. The factor of 4 shows a peak at the centre.
    EXPECT_GT(nearCenter, 4 * nearEdges);
}

TEST_F(NativeMathTest, ArgumentsOfOtherTypesReadAsNumbers)
{
    Record text;
    text.SetStringValue("2.5");
    Record yes;
    yes.SetBooleanValue(true);
    Record nil;
    nil.SetNil();
    EXPECT_EQ(Run("abs", std::vector<Record>{text}), std::vector<double>{2.5});
    // True reads as 0, not 1, or the maximum would be 1.
    EXPECT_EQ(Run("max", std::vector<Record>{yes, nil}), std::vector<double>{0});
    // The handle and the nil read as 0 and the text as 2.5: 0 + 1, 2.5 + 1, 0 + 1.
    EXPECT_EQ(Run("vectorAdd",
                  std::vector<Record>{HandleRecord(1), text, nil, Record(1.0f), Record(1.0f), Record(1.0f)}),
              (std::vector<double>{1, 3.5, 1}));
}

} // namespace AINativeAPI_MathTests
