/*
 * Checks the sensor functions that scripts call on scene objects, going through the native call
 * interface rather than through a script. A test passes a function number and a list of script
 * values to Call, then reads the values left in aResults; the small helpers of the fixture do both
 * and check the count and type of the results. The fixture builds two objects for each test, and
 * the tests add the sensors themselves. In places the engine's own sensor attributes are read as
 * well, so that a stored value is checked apart from its getter. aResults is shared by the calls,
 * so a result must be read before the next Call.
 */
#include "tests/scriptapi/native/NativeUserFixture.h"

#include "foundation/Box.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "object/Object.h"
#include "object/Transform.h"
#include "object/attributes/ObjectSensorAttributes.h"
#include "scriptapi/lua/AIScriptAPI_Sensor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace AINativeAPI_SensorTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeUserFixtureSupport;
using Var = KVRX::AIVariable;

namespace SensorId {
// The tests reach the functions by these numbers alone, so a name must stay with its number; the
// argument order is fixed by the calls in the tests.
constexpr unsigned int getCount = 0x9d39fe26u;
constexpr unsigned int setActiveAt = 0xae727832u;
constexpr unsigned int isActiveAt = 0xe1c349b9u;
constexpr unsigned int setAllActive = 0x0580432eu;
constexpr unsigned int removeAll = 0xac0a5e7bu;
constexpr unsigned int removeAt = 0xaaa1d337u;
constexpr unsigned int add = 0x4e6cbd02u;
constexpr unsigned int getIDAt = 0xf90eba3fu;
constexpr unsigned int setIDAt = 0x6a9f02e2u;
constexpr unsigned int getShapeTypeAt = 0x02b1e7f9u;
constexpr unsigned int setSphereCenterAt = 0xff57dc2fu;
constexpr unsigned int setSphereRadiusAt = 0xd3398474u;
constexpr unsigned int getSphereCenterAt = 0x9b0e629du;
constexpr unsigned int getSphereRadiusAt = 0xb7603ac6u;
constexpr unsigned int setBoxCenterAt = 0xd8f5066au;
constexpr unsigned int setBoxSizeAt = 0x36cf7575u;
constexpr unsigned int getBoxCenterAt = 0xa7ebb51du;
constexpr unsigned int getBoxSizeAt = 0x39d1a3f6u;
constexpr unsigned int setCategoryBitAt = 0xc4632c2du;
constexpr unsigned int getCategoryBitAt = 0xf6755e34u;
constexpr unsigned int setMaskBitAt = 0xff8b568fu;
constexpr unsigned int getMaskBitAt = 0xf095800cu;
} // namespace SensorId

// Object 0 stands at (10, 0, 0), scaled by 2 and turned a quarter about Y,
// under no parent; object 1 has no sensors.
class NativeSensorPackage : public NativeUserFixture
{
protected:
    void SetUp() override
    {
        // The scene is set up first, then the sensor package, and only then the objects, which the
        // tests address by the order in which they are added here: aObjects[0] and aObjects[1].
        SceneEventFixture::SetUp();
        SetUpNative(AIScriptAPI_Sensor::GetPackage());
        AddObject(1);
        AddObject(2);
        Transform &transform = aObjects[0]->GetTransform();
        transform.SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
        Quaternion quarter;
        // The angle is in radians, a quarter turn of pi / 2. Together with the scale of 2 and the
        // offset of 10 it makes global and local coordinates differ, so a conversion left out
        // shows up in the centre tests.
        quarter.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 1.5707964f);
        transform.SetRotation(quarter, Transform::kSpaceGlobal);
        transform.SetScale(Vector3(2.0f, 2.0f, 2.0f));
    }

    // Turns an object into the handle that a script would pass. SetUp adds two objects, so i must
    // be 0 or 1.
    Var O(size_t i) { return H(aObjects[i], AIStack::eHandleObject); }

    // Calls a function that must give exactly one number and returns it. The checks are EXPECTs,
    // so a wrong count or type is reported and the test still goes on to read the first result.
    float Number(unsigned int id, std::initializer_list<Var> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Var::eTypeNumber);
        return aResults[0].GetNumberValue();
    }
    // Like Number, for functions that answer true or false. A nil answer fails the type check, so
    // Flag also proves that a missing sensor is answered with false and not with nil.
    bool Flag(unsigned int id, std::initializer_list<Var> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Var::eTypeBoolean);
        return aResults[0].GetBooleanValue();
    }
    // Reads three numbers as x, y and z in that order. It suits sensors that exist; for missing
    // ones ThreeNils is the matching check.
    Vector3 Three(unsigned int id, std::initializer_list<Var> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(aResults[i].GetType(), Var::eTypeNumber) << i;
        return Vector3(aResults[0].GetNumberValue(), aResults[1].GetNumberValue(), aResults[2].GetNumberValue());
    }
    // The count is tested first, and && stops there if it is wrong, so the records are looked at
    // only after a call that gave three results. The check on the fourth record catches a function
    // that writes one nil too many.
    bool ThreeNils(unsigned int id, std::initializer_list<Var> arguments)
    {
        // The fourth record keeps the 7 it was given.
        return Call(id, arguments) == 3 && aResults[0].IsNil() && aResults[1].IsNil() && aResults[2].IsNil() &&
               aResults[3].IsNumber();
    }
    // Expects exactly one result and expects it to be nil, which is how the one-value getters here
    // answer for a sensor that does not exist.
    bool OneNil(unsigned int id, std::initializer_list<Var> arguments)
    {
        return Call(id, arguments) == 1 && aResults[0].IsNil();
    }

    // Compares each axis on its own with a tolerance of 0.0001, because points that pass through
    // the rotation and back pick up rounding errors.
    static void ExpectNear(Vector3 const &actual, Vector3 const &expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f);
        EXPECT_NEAR(actual.y, expected.y, 1e-4f);
        EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    }
};

TEST_F(NativeSensorPackage, SensorsAreAddedStoredAsBytesAndRemovedWithTheirAttributes)
{
    EXPECT_EQ(Number(SensorId::getCount, {O(0)}), 0.0f);
    // Setting the active state on an object without sensors must not create sensor attributes as a
    // side effect, which the next check confirms.
    Call(SensorId::setAllActive, {O(0), false});
    EXPECT_FALSE(aObjects[0]->IsKindOf(Object::kTypeSensor));
    // A nil in place of the object gives false, a normal one-value answer.
    EXPECT_FALSE(Flag(SensorId::add, {Var(), 1.0f}));

    EXPECT_TRUE(Flag(SensorId::add, {O(0), 1.0f}));
    // The shape type is stored as given: 7 is accepted by add and read back below, so the getter
    // returns the number itself and not a corrected one.
    EXPECT_TRUE(Flag(SensorId::add, {O(0), 7.0f}));
    EXPECT_EQ(Number(SensorId::getCount, {O(0)}), 2.0f);
    // A new sensor: active, ID 0, category and mask bit 0, radius 1.
    EXPECT_TRUE(Flag(SensorId::isActiveAt, {O(0), 0.0f}));
    EXPECT_EQ(Number(SensorId::getIDAt, {O(0), 0.0f}), 0.0f);
    EXPECT_TRUE(Flag(SensorId::getCategoryBitAt, {O(0), 0.0f, 0.0f}));
    EXPECT_TRUE(Flag(SensorId::getMaskBitAt, {O(0), 0.0f, 0.0f}));
    EXPECT_EQ(Number(SensorId::getSphereRadiusAt, {O(0), 0.0f}), 1.0f);
    EXPECT_EQ(Number(SensorId::getShapeTypeAt, {O(0), 1.0f}), 7.0f);

    // An ID is kept in one byte, so 300 wraps to 300 - 256 = 44 and is not held at 255.
    Call(SensorId::setIDAt, {O(0), 0.0f, 300.0f});
    EXPECT_EQ(Number(SensorId::getIDAt, {O(0), 0.0f}), 44.0f);
    // A string that reads as a number is accepted too, and its fraction is cut off: "7.9" becomes
    // 7.
    Call(SensorId::setIDAt, {O(0), 1.0f, "7.9"});
    EXPECT_EQ(Number(SensorId::getIDAt, {O(0), 1.0f}), 7.0f);

    // An index equal to the count, and an object without sensors.
    EXPECT_TRUE(OneNil(SensorId::getIDAt, {O(0), 2.0f}));
    EXPECT_TRUE(OneNil(SensorId::getShapeTypeAt, {O(0), 2.0f}));
    EXPECT_TRUE(OneNil(SensorId::getSphereRadiusAt, {O(0), 2.0f}));
    EXPECT_TRUE(OneNil(SensorId::getIDAt, {O(1), 0.0f}));
    // The active state of a missing sensor is false, whereas the other one-value getters above
    // give nil.
    EXPECT_FALSE(Flag(SensorId::isActiveAt, {O(0), 2.0f}));
    EXPECT_TRUE(ThreeNils(SensorId::getBoxSizeAt, {O(0), 2.0f}));
    EXPECT_TRUE(ThreeNils(SensorId::getSphereCenterAt, {O(1), 0.0f, 0.0f}));

    // A nil counts as false, so this switches sensor 1 off and leaves sensor 0 on.
    Call(SensorId::setActiveAt, {O(0), 1.0f, Var()});
    EXPECT_FALSE(Flag(SensorId::isActiveAt, {O(0), 1.0f}));
    EXPECT_TRUE(Flag(SensorId::isActiveAt, {O(0), 0.0f}));
    Call(SensorId::setAllActive, {O(0), false});
    // Only sensor 0 is looked at here, since sensor 1 was already off before the call for all
    // sensors.
    EXPECT_FALSE(Flag(SensorId::isActiveAt, {O(0), 0.0f}));
    // The number 1 counts as true, so both sensors come back on, sensor 1 included, which had been
    // switched off on its own.
    Call(SensorId::setAllActive, {O(0), 1.0f});
    EXPECT_TRUE(Flag(SensorId::isActiveAt, {O(0), 0.0f}));
    EXPECT_TRUE(Flag(SensorId::isActiveAt, {O(0), 1.0f}));

    // An index out of range removes nothing; the last sensor's removal
    // takes the attributes with it, and an add brings them back.
    Call(SensorId::removeAt, {O(0), 5.0f});
    EXPECT_EQ(Number(SensorId::getCount, {O(0)}), 2.0f);
    Call(SensorId::removeAt, {O(0), 0.0f});
    // Sensor 1 has moved down to index 0, as its type 7 shows. Code that removes several sensors
    // by index has to allow for this shift.
    EXPECT_EQ(Number(SensorId::getShapeTypeAt, {O(0), 0.0f}), 7.0f);
    Call(SensorId::removeAt, {O(0), 0.0f});
    EXPECT_FALSE(aObjects[0]->IsKindOf(Object::kTypeSensor));
    EXPECT_EQ(Number(SensorId::getCount, {O(0)}), 0.0f);
    EXPECT_TRUE(Flag(SensorId::add, {O(0), 2.0f}));
    EXPECT_EQ(Number(SensorId::getCount, {O(0)}), 1.0f);
    // Removing all sensors in one call drops the attributes just as removing the last one by index
    // does.
    Call(SensorId::removeAll, {O(0)});
    EXPECT_FALSE(aObjects[0]->IsKindOf(Object::kTypeSensor));
}

// Setters write no results, whether they change a sensor or not.
TEST_F(NativeSensorPackage, SettersGiveNoResults)
{
    ASSERT_TRUE(Flag(SensorId::add, {O(0), 1.0f}));
    // Object 0 has one sensor and object 1 has none, so each setter runs once with a target and
    // once without.
    for (Var const &object : {O(0), O(1)}) {
        EXPECT_EQ(Call(SensorId::setActiveAt, {object, 0.0f, true}), 0);
        EXPECT_EQ(Call(SensorId::setAllActive, {object, true}), 0);
        EXPECT_EQ(Call(SensorId::setIDAt, {object, 0.0f, 3.0f}), 0);
        EXPECT_EQ(Call(SensorId::setSphereCenterAt, {object, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f}), 0);
        EXPECT_EQ(Call(SensorId::setSphereRadiusAt, {object, 0.0f, 2.0f}), 0);
        EXPECT_EQ(Call(SensorId::setBoxCenterAt, {object, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f}), 0);
        EXPECT_EQ(Call(SensorId::setBoxSizeAt, {object, 0.0f, 1.0f, 1.0f, 1.0f}), 0);
        EXPECT_EQ(Call(SensorId::setCategoryBitAt, {object, 0.0f, 1.0f, true}), 0);
        EXPECT_EQ(Call(SensorId::setMaskBitAt, {object, 0.0f, 1.0f, true}), 0);
    }
    // The radius is 2 and not the 1 of a new sensor, so the setter in the loop did reach object 0,
    // and the box and bit setters that ran after it left the radius alone.
    EXPECT_EQ(Number(SensorId::getSphereRadiusAt, {O(0), 0.0f}), 2.0f);
    EXPECT_EQ(Call(SensorId::removeAt, {O(0), 0.0f}), 0);
    // The line before has removed the only sensor, so this call finds nothing to remove and must
    // still give no results.
    EXPECT_EQ(Call(SensorId::removeAll, {O(0)}), 0);
}

TEST_F(NativeSensorPackage, CategoryAndMaskBitsNameOnlyBitsZeroToFifteen)
{
    ASSERT_TRUE(Flag(SensorId::add, {O(0), 1.0f}));
    // The attributes exist only while the object has a sensor, so the reference is taken after the
    // add, and it holds here because the test removes none.
    ObjectSensorAttributes const &sensors = *aObjects[0]->GetSensorAttributes();
    Call(SensorId::setCategoryBitAt, {O(0), 0.0f, 15.0f, true});
    Call(SensorId::setCategoryBitAt, {O(0), 0.0f, 16.0f, true});
    Call(SensorId::setCategoryBitAt, {O(0), 0.0f, 32.0f, false});
    Call(SensorId::setCategoryBitAt, {O(0), 0.0f, -1.0f, false});
    // Bit 0 is there from the start and bit 15 was added: 0x0001 + 0x8000 = 0x8001. Had 32 wrapped
    // round to bit 0, that bit would have been cleared and 0x8000 left.
    EXPECT_EQ(sensors.GetSensorCollisionCategoryAt(0).GetBits(), 0x8001u);
    Call(SensorId::setMaskBitAt, {O(0), 0.0f, 0.0f, false});
    Call(SensorId::setMaskBitAt, {O(0), 0.0f, 3.0f, "yes"});
    // Bit 0 was cleared and bit 3 set, as the string "yes" counts as true: 1 << 3 = 0x0008. The
    // category bits are kept apart from these.
    EXPECT_EQ(sensors.GetSensorCollisionMaskAt(0).GetBits(), 0x0008u);
    EXPECT_TRUE(Flag(SensorId::getCategoryBitAt, {O(0), 0.0f, 15.0f}));
    // Bits 0 and 15 are set, so reading 16 or 31 would give true if the number were reduced modulo
    // 16. Likewise 35 - 32 = 3 names a mask bit that is set. False shows that no such wrapping
    // happens.
    EXPECT_FALSE(Flag(SensorId::getCategoryBitAt, {O(0), 0.0f, 16.0f}));
    EXPECT_FALSE(Flag(SensorId::getCategoryBitAt, {O(0), 0.0f, 31.0f}));
    EXPECT_FALSE(Flag(SensorId::getMaskBitAt, {O(0), 0.0f, 35.0f}));
    EXPECT_TRUE(Flag(SensorId::getMaskBitAt, {O(0), 0.0f, 3.0f}));
    // Bit 3 is set on sensor 0, but there is no sensor 1, so the answer is false.
    EXPECT_FALSE(Flag(SensorId::getMaskBitAt, {O(0), 1.0f, 3.0f}));
}

// Object 0's local X axis points along global +Z and its Z axis along -X
// (the engine's quarter turn about Y), each local unit two global units
// long.
TEST_F(NativeSensorPackage, CentresAreSetAndReadInTheObjectsSpaces)
{
    ASSERT_TRUE(Flag(SensorId::add, {O(0), 1.0f}));
    ASSERT_TRUE(Flag(SensorId::add, {O(0), 2.0f}));

    // The global point (12, 4, 0) is 2 along local -Z and 4 up: (0, 2, -1).
    Call(SensorId::setSphereCenterAt, {O(0), 0.0f, 12.0f, 4.0f, 0.0f, 0.0f});
    ExpectNear(Three(SensorId::getSphereCenterAt, {O(0), 0.0f, 2.0f}), Vector3(0.0f, 2.0f, -1.0f));
    ExpectNear(Three(SensorId::getSphereCenterAt, {O(0), 0.0f, 0.0f}), Vector3(12.0f, 4.0f, 0.0f));
    // Space 1 gives the same point as space 0 because the object has no parent.
    ExpectNear(Three(SensorId::getSphereCenterAt, {O(0), 0.0f, 1.0f}), Vector3(12.0f, 4.0f, 0.0f));
    // Any space but 0 and 1 is local, negative numbers too.
    Call(SensorId::setSphereCenterAt, {O(0), 0.0f, 1.0f, 2.0f, 3.0f, -1.0f});
    ExpectNear(Three(SensorId::getSphereCenterAt, {O(0), 0.0f, 9.0f}), Vector3(1.0f, 2.0f, 3.0f));
    Call(SensorId::setSphereRadiusAt, {O(0), 0.0f, 2.5f});
    EXPECT_EQ(Number(SensorId::getSphereRadiusAt, {O(0), 0.0f}), 2.5f);
    // Setting the radius must leave the centre where it was.
    ExpectNear(Three(SensorId::getSphereCenterAt, {O(0), 0.0f, 2.0f}), Vector3(1.0f, 2.0f, 3.0f));

    // A box sized (2, 4, 6), centred at a global point, reads back the
    // same point and keeps its size; its local centre is (1, 3, -2).
    Call(SensorId::setBoxSizeAt, {O(0), 1.0f, 2.0f, 4.0f, 6.0f});
    // The size is set before the centre, so the checks below also show that moving a box keeps its
    // size. For the local centre, (14, 6, 2) less (10, 0, 0) is (4, 6, 2), halved (2, 3, 1);
    // global X then becomes local -Z and global Z local X, giving (1, 3, -2).
    Call(SensorId::setBoxCenterAt, {O(0), 1.0f, 14.0f, 6.0f, 2.0f, 0.0f});
    ExpectNear(Three(SensorId::getBoxCenterAt, {O(0), 1.0f, 0.0f}), Vector3(14.0f, 6.0f, 2.0f));
    ExpectNear(Three(SensorId::getBoxCenterAt, {O(0), 1.0f, 2.0f}), Vector3(1.0f, 3.0f, -2.0f));
    ExpectNear(Three(SensorId::getBoxSizeAt, {O(0), 1.0f}), Vector3(2.0f, 4.0f, 6.0f));
    Box const box = aObjects[0]->GetSensorAttributes()->GetSensorLocalBoxAt(1);
    // The size is the full extent in local units, not scaled by the object: half of (2, 4, 6) is
    // (1, 2, 3), and (1, 3, -2) minus and plus that gives (0, 1, -5) and (2, 5, 1).
    ExpectNear(box.GetMin(), Vector3(0.0f, 1.0f, -5.0f));
    ExpectNear(box.GetMax(), Vector3(2.0f, 5.0f, 1.0f));

    // The same centre given in local space.
    Call(SensorId::setBoxCenterAt, {O(0), 1.0f, 0.0f, 0.0f, 0.0f, 2.0f});
    // The local origin is where the object stands.
    ExpectNear(Three(SensorId::getBoxCenterAt, {O(0), 1.0f, 0.0f}), Vector3(10.0f, 0.0f, 0.0f));
    Call(SensorId::setBoxCenterAt, {O(0), 1.0f, 1.0f, 3.0f, -2.0f, 2.0f});
    ExpectNear(Three(SensorId::getBoxCenterAt, {O(0), 1.0f, 0.0f}), Vector3(14.0f, 6.0f, 2.0f));

    // Missing sensors change nothing.
    Call(SensorId::setBoxCenterAt, {O(0), 2.0f, 0.0f, 0.0f, 0.0f, 2.0f});
    Call(SensorId::setBoxSizeAt, {O(1), 0.0f, 1.0f, 1.0f, 1.0f});
    ExpectNear(Three(SensorId::getBoxCenterAt, {O(0), 1.0f, 2.0f}), Vector3(1.0f, 3.0f, -2.0f));
    EXPECT_TRUE(ThreeNils(SensorId::getBoxCenterAt, {O(0), 2.0f, 0.0f}));
}

} // namespace AINativeAPI_SensorTests
