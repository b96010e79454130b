/*
 * Exercises an object's sensor attributes through their public interface: creation and defaults,
 * the activity summary, copying between objects, volumes in world space, the owner's bounding box,
 * and binary records. The tests build a sensor object, add sensors to it and read the results back
 * by index, comparing vectors within a small tolerance. Transforms are updated before volumes are
 * read, because the expected positions depend on the owner's current translation, rotation and
 * scale. The record tests share one hand-written byte builder, which supplies the input for
 * loading and the expected output of saving.
 */
#include "object/attributes/ObjectSensorAttributes.h"
#include "ObjectAttributesTestSupport.h"
#include "foundation/Matrix44.h"
#include "foundation/Quaternion.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

constexpr float kSensorTestPi = 3.14159265f;

// Holds the reference that the factory returned and gives it up in the destructor, so a test that
// stops at a failed ASSERT still releases its object.
struct SensorObject
{
    explicit SensorObject(uint32_t id = 1)
        : object(ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeSensor, id))
    {
    }
    ~SensorObject() { object->Release(); }
    // Dereferences without a check, relying on the constructor having asked for kTypeSensor. The
    // reference must not be used after this SensorObject has gone.
    ObjectSensorAttributes &Sensors() const { return *object->GetSensorAttributes(); }
    Object *object;
};

uint32_t AddSensor(ObjectSensorAttributes &sensors)
{
    // Starts at the invalid index, so a creation that fails without writing the index is not
    // mistaken for sensor 0.
    uint32_t index = ObjectSensorAttributes::kInvalidIndex;
    EXPECT_TRUE(sensors.CreateSensor(index));
    return index;
}

// Compares each component by absolute difference, since sines, cosines and a rounded pi leave
// small float errors. EXPECT rather than ASSERT lets one failure report all three components.
void ExpectVector(Vector3 const &actual, Vector3 const &expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

Box MeasuredBox(Object *object)
{
    // The order matters: the transform is brought up to date first so that the box is measured at
    // the position just set, and the volumes are invalidated so that an earlier measurement is not
    // returned in its place.
    object->GetTransform().Update();
    object->InvalidateBoundingVolumes(false);
    object->UpdateBoundingVolumes();
    return object->GetBoundingBox();
}

TEST(ObjectSensorAttributes, NewSensorsTakeTheDefaults)
{
    SensorObject o;
    ObjectSensorAttributes &sensors = o.Sensors();
    EXPECT_FALSE(sensors.HasAtLeastOneActiveSensor());
    uint32_t const i = AddSensor(sensors);
    EXPECT_EQ(i, 0u);
    EXPECT_TRUE(sensors.HasAtLeastOneActiveSensor());
    EXPECT_TRUE(sensors.IsSensorActiveAt(i));
    EXPECT_EQ(sensors.GetSensorIDAt(i), 0);
    EXPECT_EQ(sensors.GetSensorTypeAt(i), kObjectSensorTypeCollision);
    EXPECT_EQ(sensors.GetSensorShapeTypeAt(i), kObjectSensorShapeTypeSphere);
    EXPECT_EQ(sensors.GetSensorCollisionCategoryAt(i).GetBits(), 0x0001);
    EXPECT_EQ(sensors.GetSensorCollisionMaskAt(i).GetBits(), 0x0001);
    EXPECT_EQ(sensors.GetSensorLocalSphereAt(i).GetRadius(), 1.0f);
    ExpectVector(sensors.GetSensorLocalSphereAt(i).GetCenter(), Vector3(0.0f, 0.0f, 0.0f));
    // A sensor holds a sphere and a box side by side whatever its shape type, so the box has a
    // default to check even though the shape is a sphere.
    ExpectVector(sensors.GetSensorLocalBoxAt(i).GetMax(), Vector3(0.0f, 0.0f, 0.0f));
    // The masks are the sensor's own.
    sensors.GetSensorCollisionMaskAt(i).SetBits(0x00F0);
    EXPECT_EQ(sensors.GetSensorCollisionMaskAt(i).GetBits(), 0x00F0);
}

TEST(ObjectSensorAttributes, TheSummaryFollowsDeactivation)
{
    struct Case
    {
        char const *what;
        uint32_t count;
        std::vector<uint32_t> deactivated;
        bool expected;
    };
    // Deactivating one sensor twice catches a summary kept as a plain counter: two sensors less
    // two deactivations would give 0 and report false, while sensor 0 is in fact still active.
    Case const cases[] = {
        {"the only sensor deactivated", 1, {0}, false},  {"one of two deactivated", 2, {0}, true},
        {"the second of two deactivated", 2, {1}, true}, {"both deactivated", 2, {0, 1}, false},
        {"one deactivated twice", 2, {1, 1}, true},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        SensorObject o;
        for (uint32_t i = 0; i < c.count; ++i)
            AddSensor(o.Sensors());
        for (uint32_t i : c.deactivated)
            o.Sensors().SetSensorActiveAt(i, false);
        EXPECT_EQ(o.Sensors().HasAtLeastOneActiveSensor(), c.expected);
        for (uint32_t i : c.deactivated)
            EXPECT_FALSE(o.Sensors().IsSensorActiveAt(i));
    }
    // The way back: activating the only sensor again must turn the summary true, so it cannot be a
    // flag that is merely cleared.
    SensorObject o;
    AddSensor(o.Sensors());
    o.Sensors().SetSensorActiveAt(0, false);
    o.Sensors().SetSensorActiveAt(0, true);
    EXPECT_TRUE(o.Sensors().HasAtLeastOneActiveSensor());
}

TEST(ObjectSensorAttributes, SensorsMadeFromAnotherObjectsSensor)
{
    SensorObject source(1);
    SensorObject target(2);
    uint32_t const s = AddSensor(source.Sensors());
    source.Sensors().SetSensorIDAt(s, 7);
    source.Sensors().SetSensorShapeTypeAt(s, kObjectSensorShapeTypeBox);
    source.Sensors().SetSensorLocalBoxAt(s, Box(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f)));
    source.Sensors().GetSensorCollisionCategoryAt(s).SetBits(0x0100);

    // The source has one sensor, so index 1 is just past its end. That call and the one with a
    // null source must both return false and leave the target empty.
    uint32_t index = 99;
    EXPECT_FALSE(target.Sensors().CreateSensor(index, source.object, 1));
    EXPECT_FALSE(target.Sensors().CreateSensor(index, nullptr, 0));
    EXPECT_EQ(target.Sensors().GetSensorCount(), 0u);

    Matrix44 move;
    move.CreateTranslation(10.0f, 0.0f, 0.0f);
    // The sensor made with the matrix becomes index 0 and the plain one index 1, which the checks
    // below rely on. Moving by 10 along X takes the first vector from (1, 2, 3) to (11, 2, 3).
    ASSERT_TRUE(target.Sensors().CreateSensor(index, source.object, s, &move));
    ASSERT_TRUE(target.Sensors().CreateSensor(index, source.object, s));
    ASSERT_EQ(target.Sensors().GetSensorCount(), 2u);
    // The matrix carries the first vector as a point and leaves the second.
    ExpectVector(target.Sensors().GetSensorLocalBoxAt(0).GetMin(), Vector3(11.0f, 2.0f, 3.0f));
    ExpectVector(target.Sensors().GetSensorLocalBoxAt(0).GetMax(), Vector3(4.0f, 5.0f, 6.0f));
    ExpectVector(target.Sensors().GetSensorLocalBoxAt(1).GetMin(), Vector3(1.0f, 2.0f, 3.0f));
    // The ID, shape type and category come across the same with or without a matrix.
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(target.Sensors().GetSensorIDAt(i), 7);
        EXPECT_EQ(target.Sensors().GetSensorShapeTypeAt(i), kObjectSensorShapeTypeBox);
        EXPECT_EQ(target.Sensors().GetSensorCollisionCategoryAt(i).GetBits(), 0x0100);
    }

    // A copy replaces the sensors; a copy from an object without any
    // leaves none.
    SensorObject copy(3);
    // Three sensors before the copy and one after it show that the target's own are dropped and
    // not appended to.
    AddSensor(copy.Sensors());
    AddSensor(copy.Sensors());
    AddSensor(copy.Sensors());
    EXPECT_TRUE(copy.Sensors().Copy(source.object));
    ASSERT_EQ(copy.Sensors().GetSensorCount(), 1u);
    EXPECT_EQ(copy.Sensors().GetSensorIDAt(0), 7);
    ExpectVector(copy.Sensors().GetSensorLocalBoxAt(0).GetMax(), Vector3(4.0f, 5.0f, 6.0f));
    // Copying from this object still returns true: having nothing to copy is a success, not a
    // failure. It is held by a bare pointer, so it needs its own Release below.
    Object *plain = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 4);
    EXPECT_TRUE(copy.Sensors().Copy(plain));
    EXPECT_EQ(copy.Sensors().GetSensorCount(), 0u);
    plain->Release();
}

TEST(ObjectSensorAttributes, WorldVolumesFollowTheOwner)
{
    SensorObject o;
    ObjectSensorAttributes &sensors = o.Sensors();
    uint32_t const i = AddSensor(sensors);
    sensors.SetSensorLocalSphereAt(i, Sphere(Vector3(1.0f, 0.0f, 0.0f), 0.5f));
    Transform &transform = o.object->GetTransform();
    transform.SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
    transform.SetScale(Vector3(2.0f, 3.0f, 4.0f));
    // A quarter turn about Y carries local +X onto the Z axis.
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kSensorTestPi / 2.0f);
    transform.SetRotation(turn, Transform::kSpaceGlobal);
    // Needed before the volumes are read, since translation, scale and rotation have all just
    // changed.
    transform.Update();

    Sphere const world = sensors.GetSensorSphereAt(i);
    // The local centre (1, 0, 0) times the X scale of 2. The call below adds just the rotation,
    // because the scale is already in this value and the translation of 10 is added in the
    // comparison.
    Vector3 expected(2.0f, 0.0f, 0.0f);
    transform.LocalToGlobal(expected, false, true, false, false);
    ExpectVector(world.GetCenter(), Vector3(10.0f, 0.0f, 0.0f) + expected);
    EXPECT_NEAR(world.GetCenter().x, 10.0f, 1e-4f);
    // The absolute value leaves open which way along Z the turn goes; the comparison with the
    // transform's own result above settles the sign.
    EXPECT_NEAR(std::fabs(world.GetCenter().z), 2.0f, 1e-4f);
    // With scales 2, 3 and 4 the radius grows by 3, giving 1.5. The largest scale does not decide
    // it, which would give 2.
    EXPECT_NEAR(world.GetRadius(), 0.5f * 3.0f, 1e-5f);

    // Each corner is multiplied axis by axis with (2, 3, 4), so the maximum (1, 2, 3) becomes (2,
    // 6, 12). Neither the quarter turn nor the translation enters, as the result stays in local
    // space.
    sensors.SetSensorLocalBoxAt(i, Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 2.0f, 3.0f)));
    Box const scaled = sensors.GetSensorLocalBoxScaledAt(i);
    ExpectVector(scaled.GetMin(), Vector3(-2.0f, -3.0f, -4.0f));
    ExpectVector(scaled.GetMax(), Vector3(2.0f, 6.0f, 12.0f));

    // The ends lie on both sides of the owner's position along its Z axis. The local box's centre,
    // (0, 0.5, 1), does not shift them. The factor 2 equals half the box's local Z size, (3 + 1) /
    // 2.
    Cylinder const cylinder = sensors.GetSensorCylinderAt(i);
    Vector3 const z = transform.GetZAxis(Transform::kSpaceParent);
    ExpectVector(cylinder.GetBound1(), Vector3(10.0f, 0.0f, 0.0f) - z * 2.0f);
    ExpectVector(cylinder.GetBound2(), Vector3(10.0f, 0.0f, 0.0f) + z * 2.0f);
    EXPECT_EQ(cylinder.GetRadius(), 2.0f);
}

TEST(ObjectSensorAttributes, AChildsSphereTurnsWithItsParent)
{
    Object *group = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 1);
    SensorObject child(2);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child.object, false));
    Quaternion turn;
    turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kSensorTestPi / 2.0f);
    group->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
    group->GetTransform().SetTranslation(Vector3(0.0f, 5.0f, 0.0f), Transform::kSpaceGlobal);
    // Passes the group's new rotation and translation on to the child. The sensor is added
    // afterwards, so its sphere has to be worked out from the child's current transform when asked
    // for.
    group->Update(true);
    uint32_t const i = AddSensor(child.Sensors());
    child.Sensors().SetSensorLocalSphereAt(i, Sphere(Vector3(1.0f, 0.0f, 0.0f), 1.0f));
    // The child's own transform is left as created, so the group's transform alone should carry
    // the local centre to its world position.
    Vector3 expected(1.0f, 0.0f, 0.0f);
    group->GetTransform().LocalToGlobal(expected, true, true, true, true);
    // Makes sure the turn really moved the point onto Z; otherwise the comparison below could pass
    // with no rotation applied on either side.
    EXPECT_NEAR(std::fabs(expected.z), 1.0f, 1e-4f);
    ExpectVector(child.Sensors().GetSensorSphereAt(i).GetCenter(), expected);
    // The child leaves the group before the group is released, and its SensorObject gives up its
    // own reference at the end of the scope.
    group->GetGroupAttributes()->RemoveSubObject(child.object, false);
    group->Release();
}

TEST(ObjectSensorAttributes, EverySensorShapesTheBoundingBox)
{
    // A box of half-width 1, doubled and turned 45 degrees about Y: its
    // corners reach 2 * sqrt(2) along X and Z.
    {
        SensorObject o;
        uint32_t const i = AddSensor(o.Sensors());
        o.Sensors().SetSensorShapeTypeAt(i, kObjectSensorShapeTypeBox);
        o.Sensors().SetSensorLocalBoxAt(i, Box(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
        Quaternion turn;
        turn.SetAxisAngle(Vector3(0.0f, 1.0f, 0.0f), kSensorTestPi / 4.0f);
        o.object->GetTransform().SetRotation(turn, Transform::kSpaceGlobal);
        o.object->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        o.object->GetTransform().SetTranslation(Vector3(0.0f, 10.0f, 0.0f), Transform::kSpaceGlobal);
        Box const box = MeasuredBox(o.object);
        // Y is not affected by a turn about Y: the half-height 1 doubles to 2 around the position
        // 10, giving 8 to 12.
        ExpectVector(box.GetMin(), Vector3(-2.828427f, 8.0f, -2.828427f));
        ExpectVector(box.GetMax(), Vector3(2.828427f, 12.0f, 2.828427f));
    }
    // An inactive sphere counts; a shape of another kind does not.
    {
        SensorObject o;
        uint32_t const sphere = AddSensor(o.Sensors());
        o.Sensors().SetSensorLocalSphereAt(sphere, Sphere(Vector3(3.0f, 0.0f, 0.0f), 2.0f));
        o.Sensors().SetSensorActiveAt(sphere, false);
        uint32_t const other = AddSensor(o.Sensors());
        o.Sensors().SetSensorShapeTypeAt(other, ObjectSensorShapeType(3));
        // Placed far out so that counting it would show: it would push the maximum X to 51, where
        // the first sphere alone spans 3 - 2 = 1 to 3 + 2 = 5.
        o.Sensors().SetSensorLocalSphereAt(other, Sphere(Vector3(50.0f, 0.0f, 0.0f), 1.0f));
        Box const box = MeasuredBox(o.object);
        ExpectVector(box.GetMin(), Vector3(1.0f, -2.0f, -2.0f));
        ExpectVector(box.GetMax(), Vector3(5.0f, 2.0f, 2.0f));
    }
    // Without a sensor that contributes, the object keeps the unit box
    // around its position.
    {
        SensorObject o;
        o.Sensors().SetSensorShapeTypeAt(AddSensor(o.Sensors()), ObjectSensorShapeType(3));
        o.object->GetTransform().SetTranslation(Vector3(4.0f, 0.0f, 0.0f), Transform::kSpaceGlobal);
        Box const box = MeasuredBox(o.object);
        ExpectVector(box.GetMin(), Vector3(3.5f, -0.5f, -0.5f));
        ExpectVector(box.GetMax(), Vector3(4.5f, 0.5f, 0.5f));
    }
}

// The parent has to be marked along with the owner, because a group whose volumes still counted as
// current would keep a box measured from the child's old sensors.
TEST(ObjectSensorAttributes, ChangingAVolumeMarksTheOwnerAndItsParentForMeasuring)
{
    Object *group = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 1);
    SensorObject child(2);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child.object, false));
    // Two sensors are needed: the removal case takes the first, and the second leaves something
    // for the removal of all.
    uint32_t const i = AddSensor(child.Sensors());
    AddSensor(child.Sensors());
    using Change = void (*)(ObjectSensorAttributes &, uint32_t);
    struct Case
    {
        char const *what;
        Change change;
    };
    // The cases share one child and run in this order, so the removals come last; the setters
    // before them need sensor 0 to exist. The lambdas capture nothing, which lets them convert to
    // the plain function pointer.
    Case const cases[] = {
        {"sphere", [](ObjectSensorAttributes &s, uint32_t i) { s.SetSensorLocalSphereAt(i, Sphere()); }},
        {"box", [](ObjectSensorAttributes &s, uint32_t i) { s.SetSensorLocalBoxAt(i, Box()); }},
        {"shape",
         [](ObjectSensorAttributes &s, uint32_t i) { s.SetSensorShapeTypeAt(i, kObjectSensorShapeTypeBox); }},
        {"removal", [](ObjectSensorAttributes &s, uint32_t i) { s.DestroySensorAt(i); }},
        {"removal of all", [](ObjectSensorAttributes &s, uint32_t) { s.DestroyAllSensors(); }},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from measured volumes, and the two assertions confirm it. Without them
        // a mark left by the previous case would let the checks below pass by themselves.
        group->Update(true);
        ASSERT_TRUE(group->AreBoundingVolumesUpToDate());
        ASSERT_TRUE(child.object->AreBoundingVolumesUpToDate());
        c.change(child.Sensors(), i);
        EXPECT_FALSE(child.object->AreBoundingVolumesUpToDate());
        EXPECT_FALSE(group->AreBoundingVolumesUpToDate());
    }
    EXPECT_EQ(child.Sensors().GetSensorCount(), 0u);
    // Removal keeps the summary as it was.
    EXPECT_TRUE(child.Sensors().HasAtLeastOneActiveSensor());
    // No sensors are left, so index 5 is out of range; the call must simply return.
    child.Sensors().DestroySensorAt(5);
    group->GetGroupAttributes()->RemoveSubObject(child.object, false);
    group->Release();
}

// ---------------------------------------------------------------------------
// Records

TestSupport::RecordBytes SensorRecord(uint8_t version, uint32_t count)
{
    TestSupport::RecordBytes bytes;
    // Begin puts four bytes ahead of the count, so the count sits at offset 4 of the finished
    // record.
    bytes.Begin().U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        // The second byte is the ID, 10 and 11 for two sensors. The last one is the shape,
        // alternating between 1 for the sphere and 2 for the box.
        bytes.U8(0).U8(uint8_t(10 + i)).U8(2).U8(uint8_t(1 + i % 2));
        // The box's minimum and maximum, then the sphere's radius. No further vector is written
        // for the sphere's centre.
        bytes.Vec3(1.0f, 2.0f, 3.0f).Vec3(4.0f, 5.0f, 6.0f).F32(0.5f);
        // Older versions carry strings that the reader must step over: one below 16, and two in 12
        // alone. If it skipped too few, the next sensor would be read from the wrong place, so the
        // load test uses two sensors.
        if (version < 16)
            bytes.Str("sensor name");
        if (version == 12)
            bytes.Str("second name");
        // The category and then the mask, present from version 50 on. Sensors from older records
        // are expected to have 0x0001 for both.
        if (version >= 50)
            bytes.U16(0x0102).U16(0x0304);
    }
    return bytes.End();
}

TEST(ObjectSensorAttributes, RecordsOfEveryVersionReadBackActive)
{
    struct Case
    {
        uint8_t version;
        uint16_t category;
        uint16_t mask;
    };
    // The versions stand on both sides of each change in the layout: 50 and 49, 16 and 15, 12 and
    // 11.
    Case const cases[] = {{52, 0x0102, 0x0304}, {50, 0x0102, 0x0304}, {49, 0x0001, 0x0001},
                          {16, 0x0001, 0x0001}, {15, 0x0001, 0x0001}, {12, 0x0001, 0x0001},
                          {11, 0x0001, 0x0001}};
    TestSupport::AttributeRecordFile scratch;
    for (Case const &c : cases) {
        SCOPED_TRACE(int(c.version));
        SensorObject o;
        // Loaded sensors come after those there are.
        AddSensor(o.Sensors());
        // With the existing sensor inactive, the summary can become true only through the loaded
        // ones, and loading must not wake this one.
        o.Sensors().SetSensorActiveAt(0, false);
        ASSERT_TRUE(scratch.Load(o.Sensors(), SensorRecord(c.version, 2).String(), c.version));
        ASSERT_EQ(o.Sensors().GetSensorCount(), 3u);
        EXPECT_TRUE(o.Sensors().HasAtLeastOneActiveSensor());
        EXPECT_FALSE(o.Sensors().IsSensorActiveAt(0));
        // Starts at 1 because index 0 is the sensor that was there before, so the expected IDs are
        // 10 + 1 - 1 = 10 and 10 + 2 - 1 = 11.
        for (uint32_t i = 1; i < 3; ++i) {
            EXPECT_TRUE(o.Sensors().IsSensorActiveAt(i));
            EXPECT_EQ(o.Sensors().GetSensorIDAt(i), 10 + i - 1);
            EXPECT_EQ(o.Sensors().GetSensorTypeAt(i), kObjectSensorTypeCollision);
            EXPECT_EQ(o.Sensors().GetSensorCollisionCategoryAt(i).GetBits(), c.category);
            EXPECT_EQ(o.Sensors().GetSensorCollisionMaskAt(i).GetBits(), c.mask);
            ExpectVector(o.Sensors().GetSensorLocalBoxAt(i).GetMin(), Vector3(1.0f, 2.0f, 3.0f));
            ExpectVector(o.Sensors().GetSensorLocalBoxAt(i).GetMax(), Vector3(4.0f, 5.0f, 6.0f));
            EXPECT_EQ(o.Sensors().GetSensorLocalSphereAt(i).GetRadius(), 0.5f);
        }
        EXPECT_EQ(o.Sensors().GetSensorShapeTypeAt(1), kObjectSensorShapeTypeSphere);
        EXPECT_EQ(o.Sensors().GetSensorShapeTypeAt(2), kObjectSensorShapeTypeBox);
    }
}

TEST(ObjectSensorAttributes, SavedRecordsReadBackWithTheSameBytes)
{
    TestSupport::AttributeRecordFile scratch;
    SensorObject o;
    AddSensor(o.Sensors());
    AddSensor(o.Sensors());
    o.Sensors().SetSensorIDAt(0, 10);
    o.Sensors().SetSensorLocalBoxAt(0, Box(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f)));
    // The centre repeats the box's minimum, so the single vector (1, 2, 3) in the expected record
    // is right for both volumes. Sensor 0 keeps the default sphere shape, matching the builder's
    // first entry.
    o.Sensors().SetSensorLocalSphereAt(0, Sphere(Vector3(1.0f, 2.0f, 3.0f), 0.5f));
    o.Sensors().GetSensorCollisionCategoryAt(0).SetBits(0x0102);
    o.Sensors().GetSensorCollisionMaskAt(0).SetBits(0x0304);
    o.Sensors().SetSensorIDAt(1, 11);
    o.Sensors().SetSensorShapeTypeAt(1, kObjectSensorShapeTypeBox);
    o.Sensors().SetSensorLocalBoxAt(1, Box(Vector3(1.0f, 2.0f, 3.0f), Vector3(4.0f, 5.0f, 6.0f)));
    o.Sensors().SetSensorLocalSphereAt(1, Sphere(Vector3(1.0f, 2.0f, 3.0f), 0.5f));
    o.Sensors().GetSensorCollisionCategoryAt(1).SetBits(0x0102);
    o.Sensors().GetSensorCollisionMaskAt(1).SetBits(0x0304);
    // Inactive sensors are written like active ones (and come back active).
    o.Sensors().SetSensorActiveAt(1, false);
    std::string const saved = scratch.Save(o.Sensors());
    // Comparing with hand-built bytes fixes the format itself. A round trip alone would still pass
    // if saving and loading changed in the same way.
    EXPECT_EQ(saved, SensorRecord(Object::kRecordVersion, 2).String());

    SensorObject back(2);
    ASSERT_TRUE(scratch.Load(back.Sensors(), saved, Object::kRecordVersion));
    EXPECT_EQ(scratch.Save(back.Sensors()), saved);
    EXPECT_TRUE(back.Sensors().IsSensorActiveAt(1));
}

TEST(ObjectSensorAttributes, ALyingCountFailsAndAddsNothing)
{
    TestSupport::AttributeRecordFile scratch;
    SensorObject o;
    TestSupport::RecordBytes lying = SensorRecord(52, 1);
    std::string bytes = lying.String();
    // The count says a million sensors follow one.
    uint32_t const million = 1000000;
    // Overwrites just the count and leaves one complete sensor behind it, so the failure has to
    // come from the count and not from a damaged first entry.
    bytes.replace(4, 4, std::string(reinterpret_cast<char const *>(&million), 4));
    EXPECT_FALSE(scratch.Load(o.Sensors(), bytes, 52));
    // Nothing may remain of the failed load, not even the one sensor whose bytes are complete, and
    // the summary must stay false.
    EXPECT_EQ(o.Sensors().GetSensorCount(), 0u);
    EXPECT_FALSE(o.Sensors().HasAtLeastOneActiveSensor());
}

} // namespace
} // namespace Tovarin::EngineCore
