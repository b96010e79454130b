/*
 * Checks the package objects of the KVRX header twice over: first the layout and number type of
 * the members in each listed object, then chosen constants against exact values. The first test
 * turns objects of unrelated types into uniform rows, so that one loop can walk them as arrays of
 * AIVariable. The second reads members by name, which catches a value sitting in the wrong member,
 * something a count cannot show. Two compile-time checks keep two names out of the native types,
 * so breaking that rule stops the build instead of failing a test.
 */
#include "script/plugin/KVRX.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <type_traits>

namespace KVRXPackageConstantsTests {

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

namespace {

// Some script constants have no member in the native objects.
template <class T> constexpr bool kHasOSTypeHTML5 = requires(T t) { t.kOSTypeHTML5; };
// The member access must depend on T: a missing member then just makes the value false, while
// naming it on a concrete type would be a compile error.
template <class T> constexpr bool kHasTypeOccluder = requires(T t) { t.kTypeOccluder; };
static_assert(!kHasOSTypeHTML5<AIEngineAPI::SystemPackage>);
static_assert(!kHasTypeOccluder<AIEngineAPI::ObjectPackage>);

// One package object with its type erased. The row points at the object and does not copy it, so
// the object must outlive the row.
struct ObjectCase
{
    char const *name;
    AIVariable const *first;
    size_t size;
    // Kept apart from the size because sizeof an empty class is never 0, so the size alone cannot
    // show that there are no members.
    bool empty;
    size_t count;
};

// Takes size and emptiness while T is still known. Treating the object's address as its first
// AIVariable holds only while the object consists of nothing but AIVariable members.
template <class T> ObjectCase Object(char const *name, T const &object, size_t count)
{
    return {name, reinterpret_cast<AIVariable const *>(&object), sizeof(T), std::is_empty_v<T>, count};
}

TEST(KVRXPackageConstants, EveryObjectHoldsItsCountOfNumbers)
{
    // Adding or removing a constant in the header means changing its count here: animation passes
    // only at exactly 10 times the size of an AIVariable.
    ObjectCase const cases[] = {
        Object("animation", KVRX::animation, 10),
        Object("application", KVRX::application, 83),
        Object("cache", KVRX::cache, 3),
        Object("camera", KVRX::camera, 5),
        Object("collider", KVRX::collider, 0),
        Object("debug", KVRX::debug, 1),
        Object("dynamics", KVRX::dynamics, 6),
        Object("group", KVRX::group, 0),
        Object("hashtable", KVRX::hashtable, 0),
        Object("hud", KVRX::hud, 160),
        Object("input", KVRX::input, 134),
        Object("light", KVRX::light, 2),
        Object("log", KVRX::log, 0),
        Object("math", KVRX::math, 3),
        Object("mesh", KVRX::mesh, 4),
        Object("microphone", KVRX::microphone, 0),
        Object("music", KVRX::music, 0),
        Object("navigation", KVRX::navigation, 0),
        Object("network", KVRX::network, 6),
        Object("object", KVRX::object, 24),
        Object("pixelmap", KVRX::pixelmap, 8),
        Object("projector", KVRX::projector, 5),
        Object("scene", KVRX::scene, 11),
        Object("sensor", KVRX::sensor, 2),
        Object("server", KVRX::server, 3),
        Object("session", KVRX::session, 3),
        Object("sfx", KVRX::sfx, 1),
        Object("shape", KVRX::shape, 17),
        Object("sound", KVRX::sound, 0),
        Object("string", KVRX::string, 0),
        Object("system", KVRX::system, 80),
        Object("table", KVRX::table, 0),
        Object("user", KVRX::user, 18),
        Object("video", KVRX::video, 0),
        Object("xml", KVRX::xml, 0),
    };
    for (ObjectCase const &c : cases) {
        if (c.count == 0) {
            EXPECT_TRUE(c.empty) << c.name;
            continue;
        }
        // This has to stop the test, not just record a failure: the loop below indexes by the
        // expected count and would read past the end of a smaller object.
        ASSERT_EQ(c.size, c.count * sizeof(AIVariable)) << c.name;
        for (size_t i = 0; i < c.count; ++i) {
            AIVariable const &member = c.first[i];
            ASSERT_TRUE(member.IsNumber()) << c.name << " member " << i;
            float value = member.GetNumberValue();
            // The name becomes a std::string so that text is compared, not pointers. The math
            // object is exempt because it holds fractions such as kPi and kEpsilon.
            if (std::string(c.name) != "math") {
                EXPECT_EQ(value, std::trunc(value)) << c.name << " member " << i << " is not whole";
            }
        }
    }
}

TEST(KVRXPackageConstants, ValuesMatchTheScriptConstants)
{
    struct Case
    {
        char const *name;
        AIVariable const &member;
        float value;
    };
    Case const cases[] = {
        {"mesh.kLockModeReadWrite", KVRX::mesh.kLockModeReadWrite, 3},
        {"mesh.kLockReadWrite", KVRX::mesh.kLockReadWrite, 3},
        {"camera.kAddressingModeClamp", KVRX::camera.kAddressingModeClamp, 1},
        {"camera.kAddressingModeRepeat", KVRX::camera.kAddressingModeRepeat, 0},
        {"hud.kAddressingModeClamp", KVRX::hud.kAddressingModeClamp, 1},
        {"hud.kAddressingModeRepeat", KVRX::hud.kAddressingModeRepeat, 0},
        {"hud.kCursorShapeCross", KVRX::hud.kCursorShapeCross, 5},
        {"application.kOptionMaxParticlesPerEmitter", KVRX::application.kOptionMaxParticlesPerEmitter, 62},
        {"application.kResourceTypePixelMap", KVRX::application.kResourceTypePixelMap, 24},
        {"input.kKeyMenu", KVRX::input.kKeyMenu, 115},
        {"network.kDefaultServerPort", KVRX::network.kDefaultServerPort, 5354},
        {"object.kTypeProjector", KVRX::object.kTypeProjector, 512},
        {"system.kOSTypeLinux", KVRX::system.kOSTypeLinux, 4},
        {"user.kResultError", KVRX::user.kResultError, -1},
        {"user.kResultErrorNotEnoughIndexNodes", KVRX::user.kResultErrorNotEnoughIndexNodes, -9},
        {"math.kInfinity", KVRX::math.kInfinity, FLT_MAX},
        {"math.kEpsilon", KVRX::math.kEpsilon, 0.000001f},
        {"math.kPi", KVRX::math.kPi, float(M_PI)},
    };
    for (Case const &c : cases) {
        EXPECT_TRUE(c.member.IsNumber()) << c.name;
        // The comparison is exact, so expected values are floats too: pi is rounded to float
        // before it is compared.
        EXPECT_EQ(c.member.GetNumberValue(), c.value) << c.name;
    }
}

} // namespace

}  // namespace KVRXPackageConstantsTests
