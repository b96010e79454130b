/*
 * Tests two helpers, one that maps an argument's type byte to a small kind number and one that
 * puts namespaces in front of a bare resource name. Both tests walk tables of inputs that include
 * malformed or borderline ones.
 */
#include "script/plugin/NativeCallbackUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace NativeCallbackUtilitiesTests {

using KVRX::AIVariable;
using namespace Tovarin::EngineCore;

namespace {

// Forges type values that no constructor used here gives, by overwriting the first byte; this
// relies on the type being stored at offset 0.
AIVariable WithTypeByte(unsigned char type)
{
    AIVariable v;
    memcpy(static_cast<void *>(&v), &type, 1);
    return v;
}

TEST(NativeCallbackUtilities, ArgumentKindFollowsTheTypeByte)
{
    int target = 0;
    std::vector<AIVariable> const arguments = {AIVariable(),       AIVariable(1.5f),    AIVariable("text"),
                                               AIVariable(true),   AIVariable(&target), WithTypeByte(4),
                                               WithTypeByte(0x81), WithTypeByte(0xFF)};
    // Argument positions count from 1, hence i + 1 below. The whole byte counts: 0x81 gives -1 and
    // is not read as 1.
    int const expected[] = {0, 2, 3, 1, 4, -1, -1, -1};
    for (int i = 0; i < int(arguments.size()); ++i)
        EXPECT_EQ(GetNativeArgumentKind(arguments.data(), i + 1), expected[i]) << "argument " << i + 1;
}

TEST(NativeCallbackUtilities, BareResourceNamesGoToTheModelsFolder)
{
    struct Case
    {
        char const *name;
        std::vector<char const *> namespaces;
        char const *expected;
    };
    // A slash anywhere, even at the end, leaves the name alone, while an empty name still gets the
    // prefix. Several namespaces are joined in order, so A and B give A/B/Car.
    Case const cases[] = {
        {"Car", {"Vehicles"}, "Vehicles/Car"},
        {"", {"Vehicles"}, "Vehicles/"},
        {"Props/Car", {"Vehicles"}, "Props/Car"},
        {"Car/", {"Vehicles"}, "Car/"},
        {"Car", {}, "Car"},
        {"Car", {"A", "B"}, "A/B/Car"},
    };
    for (Case const &c : cases) {
        Array<String> namespaces;
        for (char const *n : c.namespaces)
            namespaces.Add(String(n));
        // Old content must be replaced, not appended to.
        String result("stale");
        EXPECT_STREQ(QualifyResourceName(result, String(c.name), namespaces).GetBuffer(), c.expected)
            << c.name;

        // Output and name are one object here, so clearing the result before reading the name
        // would lose the input.
        String inPlace(c.name);
        QualifyResourceName(inPlace, inPlace, namespaces);
        EXPECT_STREQ(inPlace.GetBuffer(), c.expected) << "result given as the name: " << c.name;
    }
}

} // namespace

}  // namespace NativeCallbackUtilitiesTests
