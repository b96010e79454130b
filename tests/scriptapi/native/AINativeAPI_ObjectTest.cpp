/*
 * Exercises the calls a native plug-in makes on scene objects: identity, hierarchy, flags,
 * placement, rotation, scale, aiming and conversion between spaces. Each test takes objects from
 * the fixture, wraps them in handle records and invokes callbacks by their ObjectId number, then
 * checks either the answers or the engine object behind the handle. Answers land in the shared
 * aResults array, so a test reads or copies them before its next call. Spaces are passed as plain
 * numbers: 0 is global, 1 is the parent's and 2 is the object's own. Expected values are worked by
 * hand, and the last test repeats the work on a very deep hierarchy.
 */
#include "tests/SmallStack.h"
#include "tests/scriptapi/native/NativeObjectFixture.h"

#include "object/Transform.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace AINativeAPI_ObjectTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;
using Values = std::vector<float>;

// An absolute bound on each component, fit for the values up to a few tens compared here.
// Positions tens of thousands of units out need a wider bound, because neighbouring floats lie
// further apart there.
constexpr float kTolerance = 2e-5f;
// Sine and cosine of 45 degrees, so (kHalf, 0, 0, kHalf) in x, y, z, w order is a quarter turn
// about x.
float const kHalf = std::sqrt(0.5f);

// Adds typed readers on top of the fixture's Call. Their checks are EXPECTs, which record a
// mismatch and carry on, so a helper still returns a value after a failed check.
class NativeObjectTest : public NativeObjectFixture
{
protected:
    // The numbers a call wrote, checked against its count.
    Values Numbers(unsigned int id, std::initializer_list<Record> arguments, int expectedCount)
    {
        int const count = Call(id, arguments);
        EXPECT_EQ(count, expectedCount);
        Values values;
        // Runs to the count the call returned, not the expected one. A call that writes too few
        // numbers yields a shorter list, which the size check in ExpectNear then reports instead
        // of comparing leftover slots.
        for (int i = 0; i < count; ++i)
            values.push_back(aResults[i].GetNumberValue());
        return values;
    }
    // For getters that take an object and a space number and answer with x, y and z.
    Values Vector(unsigned int id, Record const &object, uint32_t space)
    {
        return Numbers(id, {object, Record(space)}, 3);
    }
    // Insists on exactly one boolean result, so a callback that answers nil or a number fails here
    // even if its value would read as false.
    bool Flag(unsigned int id, std::initializer_list<Record> arguments)
    {
        EXPECT_EQ(Call(id, arguments), 1);
        EXPECT_EQ(aResults[0].GetType(), Record::eTypeBoolean);
        return aResults[0].GetBooleanValue();
    }
    // Looks a handle record up on the stack and returns what it names. Two kinds of nothing are
    // kept apart: null means an entry of the right kind that holds no object, while the address -1
    // means no entry or one of another kind. A test expecting null therefore cannot pass on a
    // missing handle.
    void *Target(Record const &handle, uint32_t kind)
    {
        Handle const *entry = pStack->GetTemporaryHandle(HandleOf(handle));
        return entry != nullptr && entry->GetKind() == kind ? entry->GetObject()
                                                            : reinterpret_cast<void *>(-1);
    }
};

// Declared ahead of its definition because ExpectSameRotation calls it first.
void ExpectNear(Values const &actual, Values const &expected, std::string const &what);

// Quaternions q and -q are one rotation.
void ExpectSameRotation(Values actual, Values const &expected, std::string const &what)
{
    // The loop below reads four components of both lists. An ASSERT leaves just this helper, so
    // the calling test continues after the failure.
    ASSERT_EQ(actual.size(), 4u) << what;
    float dot = 0.0f;
    for (size_t i = 0; i < 4; ++i)
        dot += actual[i] * expected[i];
    // A negative dot product means the two lie on opposite signs of the same rotation. For example
    // (0, 0, -1, 0) against (0, 0, 1, 0) gives -1 and is flipped before comparing. The parameter
    // is taken by value, so the caller's numbers stay as they were.
    if (dot < 0.0f)
        for (float &v : actual)
            v = -v;
    ExpectNear(actual, expected, what);
}

void ExpectNear(Values const &actual, Values const &expected, std::string const &what)
{
    // Must come before the loop, which indexes the expected list by the length of the actual one.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << " [" << i << "]";
}

// ---------------------------------------------------------------------------
// Identity, hierarchy, flags and bounds

TEST_F(NativeObjectTest, TranslationSetThroughThePluginReadsBackInEachSpace)
{
    // The parent's offset of 10 along x is what separates parent space from global space in the
    // values below.
    Object *parent = AddObject(0, Vector3(10.0f, 0.0f, 0.0f));
    Object *object = AddObject();
    Record const p = H(parent);
    Record const o = H(object);
    EXPECT_EQ(Call(ObjectId::setTranslation, {o, Record(1.0f), Record(2.0f), Record(3.0f), Record(0)}), 0);
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {1, 2, 3}, "global");
    EXPECT_EQ(object->GetTransform().GetTranslation(Transform::kSpaceGlobal), Vector3(1.0f, 2.0f, 3.0f))
        << "the scene object itself moved";

    // The last argument asks to keep the global place. The object stays at global x = 1 under a
    // parent at x = 10, so its parent-space x becomes 1 - 10 = -9.
    Call(ObjectId::setParent, {o, p, Record(true)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 1), {-9, 2, 3}, "kept its place under the parent");
    // Here the 1 is measured from the parent, which puts the object at global x = 10 + 1 = 11.
    Call(ObjectId::setTranslation, {o, Record(1.0f), Record(0), Record(0), Record(1)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {11, 0, 0}, "set in parent space");
    Call(ObjectId::translate, {o, Record(0), Record(5), Record(0), Record(0)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {11, 5, 0}, "translated");
    // Zero in parent space is the parent's own position, hence global x = 10 and not 0. The y of 5
    // from the previous step goes as well.
    Call(ObjectId::resetTranslation, {o, Record(1)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {10, 0, 0}, "reset in parent space");

    Object *other = AddObject(0, Vector3(-4.0f, 0.0f, 0.0f));
    // 999 stands for a handle that names no object. The call has to leave the translation alone
    // rather than treat the missing object as the origin.
    Call(ObjectId::matchTranslation, {o, HandleRecord(999), Record(0)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {10, 0, 0}, "an invalid other changes nothing");
    Call(ObjectId::matchTranslation, {o, H(other), Record(0)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {-4, 0, 0}, "matched");
    EXPECT_FALSE(object->AreBoundingVolumesUpToDate());
}

TEST_F(NativeObjectTest, IdentityKindsAndControllers)
{
    Object *dummy = AddObject();
    Object *camera = AddObject(Object::kTypeCamera);
    Object *group = AddObject(Object::kTypeGroup);
    Object *both = AddObject(Object::kTypeCamera | Object::kTypeGroup);
    // The hash code is the object's ID as eight hexadecimal digits, padded with zeros on the left.
    dummy->SetID(0x1234);
    Record const d = H(dummy);
    EXPECT_EQ(Call(ObjectId::getHashCode, {d}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "00001234");

    // Two handles that name nothing count as equal, even with different numbers, while a live
    // object never equals one of them. A second record made for the same object must equal the
    // first.
    EXPECT_TRUE(Flag(ObjectId::isEqualTo, {HandleRecord(0), HandleRecord(77)}));
    EXPECT_FALSE(Flag(ObjectId::isEqualTo, {d, HandleRecord(77)}));
    EXPECT_TRUE(Flag(ObjectId::isEqualTo, {d, H(dummy)}));

    struct Case
    {
        Object *pObject;
        uint32_t iKind;
        bool bExpected;
    };
    // The kind is a bit mask and one shared bit is enough: 3 is 1 + 2 and accepts a camera or a
    // group, and 17 is 16 + 1 and accepts a camera through its 1. Zero is the exception, as it
    // matches an object with none of the kinds, so the dummy passes and the camera does not.
    std::vector<Case> const kinds = {
        {dummy, 0, true}, {camera, 0, false}, {camera, 3, true},  {group, 3, true},
        {both, 3, true},  {dummy, 6, false},  {camera, 17, true}, {group, 1, false},
    };
    for (Case const &c : kinds)
        EXPECT_EQ(Flag(ObjectId::isKindOf, {H(c.pObject), Record(c.iKind)}), c.bExpected) << c.iKind;
    // An invalid handle is not an object without a kind: it answers false even for kind 0, which a
    // plain dummy satisfies.
    EXPECT_FALSE(Flag(ObjectId::isKindOf, {HandleRecord(0), Record(0)}));
    EXPECT_FALSE(Flag(ObjectId::hasController, {d, Record(0)}));
    EXPECT_FALSE(Flag(ObjectId::hasController, {d, Record(6)}));

    EXPECT_EQ(Call(ObjectId::getModelName, {d}), 1);
    EXPECT_STREQ(aResults[0].GetStringValue(), "");
}

// Separates three answers: a handle to the scene, a handle that names nothing for an object
// outside a scene, and nil for an invalid object handle. Plug-in code that tests for nil alone
// will not notice the second.
TEST_F(NativeObjectTest, SceneHandleIsMadeEvenOutsideAScene)
{
    Record const inScene = H(AddObject());
    EXPECT_EQ(Call(ObjectId::getScene, {inScene}), 1);
    EXPECT_EQ(Target(aResults[0], AIStack::eHandleScene), pScene);

    // Made directly by the factory and not added to the scene, so the test holds this reference
    // itself and gives it back with Release once the checks are done.
    Object *loose = ObjectFactory::CreateObjectInCurrentFactory(0, 0);
    EXPECT_EQ(Call(ObjectId::getScene, {H(loose)}), 1);
    EXPECT_TRUE(aResults[0].IsHandle()) << "a handle, not nil";
    EXPECT_EQ(Target(aResults[0], AIStack::eHandleScene), nullptr) << "which names nothing";
    loose->Release();

    EXPECT_EQ(Call(ObjectId::getScene, {HandleRecord(0)}), 1);
    EXPECT_TRUE(aResults[0].IsNil());
}

TEST_F(NativeObjectTest, ReparentingDetachesAttachesAndRefusesCycles)
{
    Object *a = AddObject(0, Vector3(1.0f, 0.0f, 0.0f));
    Object *b = AddObject(0, Vector3(0.0f, 2.0f, 0.0f));
    Object *c = AddObject();
    Record const ha = H(a);
    Record const hb = H(b);
    Record const hc = H(c);

    // Kind 2 in the check below is the group bit. The parent starts as a plain object and gains
    // that bit by receiving its first child.
    Call(ObjectId::setParent, {hb, ha, Record(false)});
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_TRUE(Flag(ObjectId::isKindOf, {ha, Record(2)})) << "the parent became a group";
    EXPECT_EQ(Numbers(ObjectId::getChildCount, {ha}, 1), Values({1}));
    EXPECT_EQ(Numbers(ObjectId::groupGetSubObjectCount, {ha}, 1), Values({1})) << "the group package's alias";
    EXPECT_EQ(Call(ObjectId::getParent, {hb}), 1);
    EXPECT_EQ(Target(aResults[0], AIStack::eHandleObject), a);

    // Detaching with a nil parent keeps the global place whatever the flag.
    Call(ObjectId::setTranslation, {hb, Record(0), Record(2), Record(0), Record(0)});
    // An empty record is nil. The object stands at global (0, 2, 0) and its parent at x = 1, so
    // keeping the local place instead would have read back (-1, 2, 0).
    Call(ObjectId::setParent, {hb, Record(), Record(false)});
    EXPECT_EQ(b->GetParent(), nullptr);
    ExpectNear(Vector(ObjectId::getTranslation, hb, 0), {0, 2, 0}, "detached in place");
    EXPECT_FALSE(Flag(ObjectId::isKindOf, {ha, Record(2)})) << "a parent left empty is no group any more";
    EXPECT_EQ(Call(ObjectId::getParent, {hb}), 1);
    EXPECT_TRUE(aResults[0].IsNil());

    // Itself as parent only detaches; a descendant as parent attaches nowhere.
    Call(ObjectId::setParent, {hb, ha, Record(true)});
    // The object is attached again first, so that the null parent afterwards proves a real detach
    // and not a call that did nothing.
    Call(ObjectId::setParent, {hb, hb, Record(true)});
    EXPECT_EQ(b->GetParent(), nullptr);
    // Builds the chain a, b, c from the top down and then asks for a under c. That would close a
    // loop, so a stays without a parent while the links below it survive.
    Call(ObjectId::setParent, {hb, ha, Record(true)});
    Call(ObjectId::setParent, {hc, hb, Record(true)});
    Call(ObjectId::setParent, {ha, hc, Record(true)});
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), b);

    // The same parent again moves the child to the end of the list.
    Object *d = AddObject();
    // The list under a goes from (b) to (b, d), and attaching b once more makes it (d, b). Code
    // that keeps child indices across a setParent call has to expect this.
    Call(ObjectId::setParent, {H(d), ha, Record(true)});
    Call(ObjectId::setParent, {hb, ha, Record(true)});
    ObjectGroupAttributes const *list = a->GetGroupAttributes();
    // Both ASSERTs guard the reads after them: the first the pointer, the second the index 1.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetSubObjectCount(), 2u);
    EXPECT_EQ(list->GetSubObjectAt(1), b);
    EXPECT_FALSE(a->AreBoundingVolumesUpToDate());
}

TEST_F(NativeObjectTest, FlagsFollowTheParentWhereTheyShould)
{
    Object *parent = AddObject();
    Object *child = AddObject();
    Record const p = H(parent);
    Record const c = H(child);
    Call(ObjectId::setParent, {c, p, Record(true)});
    // The child's own flag is set to true explicitly, so a false answer from isVisible can come
    // just from the hidden parent. Showing the parent again brings the child back without touching
    // it.
    Call(ObjectId::setVisible, {c, Record(true)});
    Call(ObjectId::setVisible, {p, Record(false)});
    Call(ObjectId::setCanBeReflected, {p, Record(false)});
    Call(ObjectId::setCanBeRefracted, {p, Record(false)});
    Call(ObjectId::setCanBeOccluded, {p, Record(false)});
    EXPECT_FALSE(Flag(ObjectId::isVisible, {c}));
    EXPECT_FALSE(Flag(ObjectId::canBeReflected, {c}));
    EXPECT_FALSE(Flag(ObjectId::canBeRefracted, {c}));
    EXPECT_TRUE(Flag(ObjectId::canBeOccluded, {c})) << "the parent is not consulted";
    EXPECT_FALSE(Flag(ObjectId::canBeOccluded, {p}));
    Call(ObjectId::setVisible, {p, Record(true)});
    EXPECT_TRUE(Flag(ObjectId::isVisible, {c}));

    Call(ObjectId::setReceivesCustomAIEventsWhenInactive, {c, Record(true)});
    EXPECT_TRUE(Flag(ObjectId::getReceivesCustomAIEventsWhenInactive, {c}));
    // The last argument asks for the whole subtree. The later call passes false there and releases
    // the parent alone, which leaves the child forced inactive.
    Call(ObjectId::forceInactive, {p, Record(true), Record(true)});
    EXPECT_TRUE(parent->IsNeverActive());
    EXPECT_TRUE(child->IsNeverActive()) << "recursive";
    Call(ObjectId::forceInactive, {p, Record(false), Record(false)});
    EXPECT_FALSE(parent->IsNeverActive());
    EXPECT_TRUE(child->IsNeverActive());

    // The in threshold of 50 lies above the out threshold of 20 on purpose: the pair is neither
    // swapped nor clamped.
    Call(ObjectId::setDistanceClippingThresholds, {c, Record(50), Record(20)});
    EXPECT_EQ(child->GetDistanceClippingThresholdIn(), 50.0f) << "stored unchanged";
    EXPECT_EQ(child->GetDistanceClippingThresholdOut(), 20.0f);

    // For an invalid handle these getters still write one boolean, false. Flag checks the type
    // too, so nil would fail here.
    for (unsigned int id : {ObjectId::isVisible, ObjectId::canBeReflected, ObjectId::canBeOccluded,
                            ObjectId::isActive, ObjectId::getReceivesCustomAIEventsWhenInactive})
        EXPECT_FALSE(Flag(id, {HandleRecord(0)})) << id;
}

TEST_F(NativeObjectTest, DistanceAndBoundingVolumes)
{
    Record const a = H(AddObject());
    // An offset of (3, 4, 0) gives a distance of exactly 5, so the comparison can do without a
    // tolerance.
    Record const b = H(AddObject(0, Vector3(3.0f, 4.0f, 0.0f)));
    EXPECT_EQ(Numbers(ObjectId::getDistanceToObject, {a, b}, 1), Values({5}));
    EXPECT_EQ(Call(ObjectId::getDistanceToObject, {a, HandleRecord(0)}), 1);
    EXPECT_TRUE(aResults[0].IsNil()) << "nil, not 0";

    // Moving the object leaves its bounding volumes out of date. Reading the centre has to refresh
    // them first, or it would still report the old place at (3, 4, 0).
    Call(ObjectId::setTranslation, {b, Record(7), Record(0), Record(0), Record(0)});
    Values const center = Numbers(ObjectId::getBoundingSphereCenter, {b}, 3);
    ExpectNear(center, {7, 0, 0}, "the pending update runs first");
}

// ---------------------------------------------------------------------------
// Rotations, scale and options

TEST_F(NativeObjectTest, RotationBuildersRoundTrip)
{
    Record const o = H(AddObject());
    Object *object = nullptr;
    Call(ObjectId::setRotation, {o, Record(10), Record(20), Record(30), Record(1)});
    ExpectNear(Vector(ObjectId::getRotation, o, 1), {10, 20, 30}, "Euler");

    // A quarter turn about x is (sin 45, 0, 0, cos 45). The plug-in reads it in that form, while
    // the transform holds its inverse.
    Call(ObjectId::setRotation, {o, Record(90), Record(0), Record(0), Record(1)});
    ExpectNear(Numbers(ObjectId::getRotationQuaternion, {o, Record(1)}, 4), {kHalf, 0, 0, kHalf},
               "Euler quat");
    object = static_cast<Object *>(Target(o, AIStack::eHandleObject));
    Quaternion const stored = object->GetTransform().GetRotation(Transform::kSpaceParent);
    // The inverse of (kHalf, 0, 0, kHalf) is (-kHalf, 0, 0, kHalf), and this is the same rotation
    // with all signs flipped. ExpectNear is sensitive to sign, so the check pins the stored
    // components and not just the rotation.
    ExpectNear({stored.x, stored.y, stored.z, stored.w}, {kHalf, 0, 0, -kHalf}, "stored inverted");

    struct Case
    {
        char const *pName;
        unsigned int iID;
        std::vector<float> aArguments;
        Values aAngles;
    };
    // Yaw, pitch and roll turn about y, x and z in the opposite sense to the Euler angles, so a
    // yaw of 30 reads back as -30 about y. An axis is normalised first, which makes lengths 1 and
    // 2 agree, and an axis of length 0 gives no rotation.
    std::vector<Case> const cases = {
        {"yaw", ObjectId::setRotationYPR, {30, 0, 0}, {0, -30, 0}},
        {"pitch", ObjectId::setRotationYPR, {0, 30, 0}, {-30, 0, 0}},
        {"roll", ObjectId::setRotationYPR, {0, 0, 30}, {0, 0, -30}},
        {"axis and angle", ObjectId::setRotationAxisAngle, {0, 1, 0, 90}, {0, 90, 0}},
        {"axis of length 2", ObjectId::setRotationAxisAngle, {0, 2, 0, 90}, {0, 90, 0}},
        {"axis of length 0", ObjectId::setRotationAxisAngle, {0, 0, 0, 90}, {0, 0, 0}},
    };
    for (Case const &c : cases) {
        // The argument count differs from case to case, so the list is built at run time and
        // passed to pCall directly. The unqualified aArguments is the fixture's list, c.aArguments
        // the case's numbers. The object goes first and the space, here the parent's, last.
        aArguments = {o};
        for (float v : c.aArguments)
            aArguments.push_back(Record(v));
        aArguments.push_back(Record(1));
        pCall(c.iID, int(aArguments.size()), aArguments.data(), aResults);
        ExpectNear(Vector(ObjectId::getRotation, o, 1), c.aAngles, c.pName);
    }

    // A quaternion of length 2 is scaled to unit length, so (0, 0, 0, 2) reads back as (0, 0, 0,
    // 1).
    Call(ObjectId::setRotationQuaternion, {o, Record(0), Record(0), Record(0), Record(2), Record(1)});
    ExpectNear(Numbers(ObjectId::getRotationQuaternion, {o, Record(1)}, 4), {0, 0, 0, 1}, "normalised");
    Call(ObjectId::setRotationQuaternion,
         {o, Record(0.5f), Record(0.5f), Record(0.5f), Record(0.5f), Record(1)});
    ExpectNear(Numbers(ObjectId::getRotationQuaternion, {o, Record(1)}, 4), {0.5f, 0.5f, 0.5f, 0.5f},
               "quaternion");

    // The direction is the negative z axis, hence (0, 0, -1) for an object that is not rotated, in
    // local as in global space.
    Call(ObjectId::resetRotation, {o, Record(1)});
    ExpectNear(Vector(ObjectId::getDirection, o, 2), {0, 0, -1}, "direction without rotation");
    ExpectNear(Vector(ObjectId::getDirection, o, 0), {0, 0, -1}, "global direction");
    // A quarter turn about y carries (1, 0, 0) to (0, 0, -1). The next call adds to this rotation
    // instead of replacing it.
    Call(ObjectId::rotate, {o, Record(0), Record(90), Record(0), Record(0)});
    ExpectNear(Vector(ObjectId::getXAxis, o, 0), {0, 0, -1}, "rotated X axis");
    Call(ObjectId::rotateYPR, {o, Record(-90), Record(0), Record(0), Record(0)});
    ExpectNear(Vector(ObjectId::getYAxis, o, 0), {0, 1, 0}, "Y axis");
    // YPR (-90, 0, 0) is Euler (0, 90, 0): half a turn about Y in all.
    ExpectNear(Vector(ObjectId::getZAxis, o, 0), {0, 0, -1}, "half a turn");
}

TEST_F(NativeObjectTest, ScaleAndTransformOptions)
{
    Object *object = AddObject();
    Record const o = H(object);
    // Negative and zero factors are stored as given.
    Call(ObjectId::setScale, {o, Record(2), Record(-3), Record(0)});
    ExpectNear(Numbers(ObjectId::getScale, {o}, 3), {2, -3, 0}, "no check on factors");
    Call(ObjectId::setUniformScale, {o, Record(4)});
    ExpectNear(Numbers(ObjectId::getScale, {o}, 3), {4, 4, 4}, "uniform");

    // Brings the volumes up to date first, so that the check after the refused call shows that
    // this call marked them stale.
    object->UpdateBoundingVolumes();
    EXPECT_FALSE(Flag(ObjectId::setTransformOption, {o, Record(1), Record(false)}))
        << "rotation stays while scale is inherited";
    EXPECT_TRUE(Flag(ObjectId::getTransformOption, {o, Record(1)}));
    EXPECT_FALSE(object->AreBoundingVolumesUpToDate()) << "invalidated even when refused";
    // The answer tells whether the change was accepted, not the option's new state. Option 0 is
    // refused while 1 and 2 are on, and 1 while 2 is on, so they have to be switched off in the
    // order 2, 1, 0. Option 3 can be switched off on its own, and numbers such as 7 or 5 answer
    // false.
    EXPECT_FALSE(Flag(ObjectId::setTransformOption, {o, Record(0), Record(false)}));
    EXPECT_FALSE(Flag(ObjectId::setTransformOption, {o, Record(7), Record(true)}));
    EXPECT_TRUE(Flag(ObjectId::setTransformOption, {o, Record(2), Record(false)}));
    EXPECT_TRUE(Flag(ObjectId::setTransformOption, {o, Record(1), Record(false)}));
    EXPECT_TRUE(Flag(ObjectId::setTransformOption, {o, Record(0), Record(false)}));
    EXPECT_FALSE(Flag(ObjectId::getTransformOption, {o, Record(0)}));
    EXPECT_FALSE(Flag(ObjectId::getTransformOption, {o, Record(5)}));
    EXPECT_TRUE(Flag(ObjectId::setTransformOption, {o, Record(3), Record(false)}));
    EXPECT_FALSE(Flag(ObjectId::getTransformOption, {o, Record(3)}));

    // The object has no parent here, so there is no skeleton to bind to and the answer is false.
    EXPECT_FALSE(Flag(ObjectId::bindTransformToParentSkeletonJoint, {o, Record("Hip")}));
    EXPECT_EQ(Call(ObjectId::unbindTransformFromParentSkeletonJoint, {o}), 0) << "harmless when not bound";
    // The link is set on the engine object directly, which gives the unbind call something to undo
    // without needing a skeleton.
    object->SetTransformLinkedToParentSkeletonJoint(5);
    ASSERT_TRUE(object->IsTransformLinkedToParentSkeletonJoint());
    Call(ObjectId::unbindTransformFromParentSkeletonJoint, {o});
    EXPECT_FALSE(object->IsTransformLinkedToParentSkeletonJoint());
}

// Callbacks without declared results write nothing and return 0, also on a
// valid object.
TEST_F(NativeObjectTest, SettersWriteNoResults)
{
    Record const o = H(AddObject(0, Vector3(1.0f, 0.0f, 0.0f)));
    Record const n(0.5f);
    std::vector<unsigned int> const setters = {
        ObjectId::setParent,
        ObjectId::enableDistanceClipping,
        ObjectId::setDistanceClippingThresholds,
        ObjectId::setDistanceClippingFadeTime,
        ObjectId::setCanBeReflected,
        ObjectId::setCanBeRefracted,
        ObjectId::resetTranslation,
        ObjectId::matchTranslation,
        ObjectId::setTranslation,
        ObjectId::translate,
        ObjectId::translateTo,
        ObjectId::resetRotation,
        ObjectId::matchRotation,
        ObjectId::setRotation,
        ObjectId::setRotationYPR,
        ObjectId::setRotationAxisAngle,
        ObjectId::rotate,
        ObjectId::rotateYPR,
        ObjectId::rotateAxisAngle,
        ObjectId::rotateTo,
        ObjectId::rotateToYPR,
        ObjectId::rotateToAxisAngle,
        ObjectId::rotateAround,
        ObjectId::lookAt,
        ObjectId::lookAtWithUp,
        ObjectId::setUniformScale,
        ObjectId::setScale,
        ObjectId::setVisible,
        ObjectId::enableDistanceActivation,
        ObjectId::setDistanceActivationThresholds,
        ObjectId::enableFrustumActivation,
        ObjectId::unbindTransformFromParentSkeletonJoint,
        ObjectId::forceInactive,
        ObjectId::setCanBeOccluded,
        ObjectId::setRotationQuaternion,
        ObjectId::rotateQuaternion,
        ObjectId::rotateToQuaternion,
        ObjectId::setReceivesCustomAIEventsWhenInactive,
        ObjectId::enableZoneActivation,
    };
    // One argument list serves every setter, so many receive more values than they use, or a
    // number where a handle belongs, as setParent does. The same object goes through the whole
    // list and its state piles up, which is harmless because the checks look at the result count
    // and slot 0, not at the object.
    for (unsigned int id : setters) {
        EXPECT_EQ(Call(id, {o, n, n, Record(1), n, Record(0), Record(0), Record(0), Record(1)}), 0) << id;
        EXPECT_TRUE(aResults[0].IsNil()) << id;
    }
}

// ---------------------------------------------------------------------------
// Interpolated motion, aiming and conversions

TEST_F(NativeObjectTest, TranslateToMovesTheClampedShare)
{
    Record const o = H(AddObject());
    struct Case
    {
        float fFactor;
        Values aExpected;
    };
    // The factor is clamped to the range 0 to 1. From 0 towards 10, a factor of 0.5 gives 5, 2
    // acts as 1 and gives 10, and -1 acts as 0. The reset in each round keeps one case from
    // starting where the last one ended.
    for (Case const &c : std::vector<Case>{{0.5f, {5, 0, 0}}, {2.0f, {10, 0, 0}}, {-1.0f, {0, 0, 0}}}) {
        Call(ObjectId::resetTranslation, {o, Record(0)});
        Call(ObjectId::translateTo, {o, Record(10), Record(0), Record(0), Record(0), Record(c.fFactor)});
        ExpectNear(Vector(ObjectId::getTranslation, o, 0), c.aExpected, std::to_string(c.fFactor));
    }
}

TEST_F(NativeObjectTest, RotateToTurnsPartOfTheWay)
{
    Record const o = H(AddObject());
    Record const reference = H(AddObject());
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // The reference object obtains the goal through setRotation, so rotateTo is measured against
    // the plain setter rather than a quaternion worked out by hand.
    Call(ObjectId::setRotation, {reference, Record(20), Record(40), Record(0), Record(0)});
    Values const target = Numbers(ObjectId::getRotationQuaternion, {reference, Record(0)}, 4);
    Call(ObjectId::rotateTo, {o, Record(20), Record(40), Record(0), Record(0), Record(1)});
    ExpectSameRotation(Numbers(ObjectId::getRotationQuaternion, {o, Record(0)}, 4), target,
                       "factor 1 is setRotation");
    // The goal is now no rotation, so a factor that wrongly took effect would show. Zero, negative
    // and NaN factors all have to leave the earlier rotation in place.
    for (float factor : {0.0f, -0.5f, nan}) {
        Call(ObjectId::rotateTo, {o, Record(0), Record(0), Record(0), Record(0), Record(factor)});
        ExpectSameRotation(Numbers(ObjectId::getRotationQuaternion, {o, Record(0)}, 4), target, "unchanged");
    }

    // Factor 1 goes the whole way, so the result matches setRotationYPR: yaw 30 is -30 about y.
    Call(ObjectId::rotateToYPR, {o, Record(30), Record(0), Record(0), Record(0), Record(1)});
    ExpectNear(Vector(ObjectId::getRotation, o, 0), {0, -30, 0}, "YPR is not inverted");

    Call(ObjectId::resetRotation, {o, Record(0)});
    Call(ObjectId::rotateToAxisAngle,
         {o, Record(0), Record(1), Record(0), Record(90), Record(0), Record(0.5f)});
    ExpectNear(Vector(ObjectId::getRotation, o, 0), {0, 45, 0}, "half of a quarter turn");
    Call(ObjectId::resetRotation, {o, Record(0)});
    // (0, kHalf, 0, kHalf) is the same quarter turn about y as the axis and angle above, so half
    // the way is 45 degrees again.
    Call(ObjectId::rotateToQuaternion,
         {o, Record(0), Record(kHalf), Record(0), Record(kHalf), Record(0), Record(0.5f)});
    ExpectNear(Vector(ObjectId::getRotation, o, 0), {0, 45, 0}, "quaternion half way");

    // Adds a quarter turn to the 45 degrees already there, giving 135. The angle about y reads
    // back beyond 90 without being split over the other two axes.
    Call(ObjectId::rotateQuaternion, {o, Record(0), Record(kHalf), Record(0), Record(kHalf), Record(0)});
    ExpectNear(Vector(ObjectId::getRotation, o, 0), {0, 135, 0}, "composed");
    Call(ObjectId::setRotation, {o, Record(0), Record(0), Record(0), Record(0)});
    // The axis (0, 0, 3) is normalised, so its length does not change the angle.
    Call(ObjectId::rotateAxisAngle, {o, Record(0), Record(0), Record(3), Record(90), Record(0)});
    ExpectNear(Vector(ObjectId::getXAxis, o, 0), {0, 1, 0}, "a quarter turn about Z");
}

TEST_F(NativeObjectTest, RotateAroundCarriesTheTranslation)
{
    Object *object = AddObject(0, Vector3(1.0f, 0.0f, 0.0f));
    Record const o = H(object);
    // Starts from fresh volumes, to show that even a turn by zero marks them stale.
    object->UpdateBoundingVolumes();
    Call(ObjectId::rotateAround,
         {o, Record(0), Record(0), Record(0), Record(0), Record(0), Record(0), Record(0)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {1, 0, 0}, "a zero rotation stays");
    EXPECT_FALSE(object->AreBoundingVolumesUpToDate());
    // The arguments are the centre, the Euler angles and the space. An ordinary turn of +90 about
    // z would carry (1, 0, 0) to (0, 1, 0). The stored rotation is the inverse, so the object
    // arrives at (0, -1, 0), and its own orientation does not change.
    Call(ObjectId::rotateAround,
         {o, Record(0), Record(0), Record(0), Record(0), Record(0), Record(90), Record(0)});
    ExpectNear(Vector(ObjectId::getTranslation, o, 0), {0, -1, 0}, "carried by the stored turn");
    ExpectNear(Vector(ObjectId::getRotation, o, 0), {0, 0, 0}, "the rotation stays");
}

TEST_F(NativeObjectTest, LookAtAimsTheNegativeZAxis)
{
    Object *object = AddObject();
    Record const o = H(object);
    // The target point is followed by the space and the factor, where 1 turns the whole way.
    Call(ObjectId::lookAt, {o, Record(10), Record(0), Record(0), Record(0), Record(1)});
    ExpectNear(Vector(ObjectId::getDirection, o, 0), {1, 0, 0}, "aimed at +X");
    ExpectNear(Vector(ObjectId::getYAxis, o, 0), {0, 1, 0}, "up kept");

    object->UpdateBoundingVolumes();
    // The object stands at the origin, so the first target is its own position and offers no
    // direction to aim along. The second has a usable target but a negative factor. Both keep the
    // aim at +x.
    Call(ObjectId::lookAt, {o, Record(0), Record(0), Record(0), Record(0), Record(1)});
    Call(ObjectId::lookAt, {o, Record(0), Record(0), Record(-5), Record(0), Record(-0.5f)});
    ExpectNear(Vector(ObjectId::getDirection, o, 0), {1, 0, 0}, "own position or a negative factor");
    EXPECT_FALSE(object->AreBoundingVolumesUpToDate()) << "yet invalidated";

    // The target lies along the up hint, so the two span no plane from which to derive a sideways
    // axis. The x axis is checked for NaN because a zero-length vector normalised on the way would
    // show up there.
    Call(ObjectId::lookAt, {o, Record(0), Record(10), Record(0), Record(0), Record(1)});
    Values const up = Vector(ObjectId::getDirection, o, 0);
    ExpectNear(up, {0, 1, 0}, "straight above, along the up hint");
    for (float v : Vector(ObjectId::getXAxis, o, 0))
        EXPECT_FALSE(std::isnan(v));

    Call(ObjectId::resetRotation, {o, Record(0)});
    // The up hint (0, 0, 1) is perpendicular to the aim along +x, so the y axis can match it
    // exactly.
    Call(ObjectId::lookAtWithUp,
         {o, Record(5), Record(0), Record(0), Record(0), Record(0), Record(1), Record(0), Record(1)});
    ExpectNear(Vector(ObjectId::getYAxis, o, 0), {0, 0, 1}, "given up hint");
}

TEST_F(NativeObjectTest, VectorsAndPointsConvertBetweenSpaces)
{
    Object *object = AddObject(0, Vector3(5.0f, 0.0f, 0.0f));
    Record const o = H(object);
    Call(ObjectId::setRotation, {o, Record(0), Record(90), Record(0), Record(0)});
    // Sends the same input (0, 0, -1) through each conversion, so the cases differ just in
    // callback, handle and pair of spaces.
    auto convert = [&](unsigned int id, Record const &handle, uint32_t from, uint32_t to) {
        return Numbers(id, {handle, Record(0), Record(0), Record(-1), Record(from), Record(to)}, 3);
    };
    // The quarter turn about y takes (0, 0, -1) to (-1, 0, 0). A vector stops there, while a point
    // also gains the object's position: -1 + 5 = 4.
    ExpectNear(convert(ObjectId::transformVector, o, 2, 0), {-1, 0, 0}, "vector local to global");
    ExpectNear(convert(ObjectId::transformPoint, o, 2, 0), {4, 0, 0}, "point local to global");
    // The turn takes (x, y, z) to (z, y, -x); back from global: move by
    // (-5, 0, 0), then (x, y, z) to (-z, y, x).
    ExpectNear(convert(ObjectId::transformPoint, o, 0, 2), {1, 0, -5}, "point global to local");
    // Without a parent, parent space and global space coincide. The next case therefore repeats
    // the global to local result.
    ExpectNear(convert(ObjectId::transformPoint, o, 0, 1), {0, 0, -1}, "no parent: unchanged");
    ExpectNear(convert(ObjectId::transformPoint, o, 1, 2), {1, 0, -5}, "parent to local");
    ExpectNear(convert(ObjectId::transformPoint, o, 2, 2), {0, 0, -1}, "same space");
    // An unknown space or an invalid handle still yields three numbers, the input unchanged, so a
    // caller cannot tell the failure from the result.
    ExpectNear(convert(ObjectId::transformVector, o, 3, 0), {0, 0, -1}, "space 3");
    ExpectNear(convert(ObjectId::transformPoint, HandleRecord(0), 2, 0), {0, 0, -1}, "invalid handle");
}

// A plug-in hangs twenty thousand objects each under the last, one unit
// along its parent's x axis, then turns and doubles the top: the deepest
// object's global values follow and a frame brings the chain up to date. It
// runs on a thread whose small stack a walk recursing per level would
// overflow. Worked by hand: level k stands at x = k + 1, then at 1 - 2k
// once the top turns a half about z.
TEST_F(NativeObjectTest, AChainOfTwentyThousandObjectsReadsItsDeepestGlobalValues)
{
    constexpr uint32_t kDepth = 20000;
    std::vector<Object *> chain;
    // The objects are created before the switch to the small stack, so that just the hierarchy
    // work runs on it. The scene destroys them later, and the list merely points to them.
    for (uint32_t i = 0; i < kDepth; ++i)
        chain.push_back(AddObject());
    TestSupport::RunOnSmallStack([&] {
        Record last = H(chain[0]);
        Call(ObjectId::setTranslation, {last, Record(1.0f), Record(0.0f), Record(0.0f), Record(0)});
        for (uint32_t i = 1; i < kDepth; ++i) {
            Record const child = H(chain[i]);
            // The flag does not matter for the final place, because the next call sets the
            // translation in parent space to one unit along x.
            Call(ObjectId::setParent, {child, last, Record(false)});
            Call(ObjectId::setTranslation, {child, Record(1.0f), Record(0.0f), Record(0.0f), Record(1)});
            last = child;
        }
        ASSERT_EQ(chain.back()->GetParent(), chain[kDepth - 2]);
        Record const deepest = H(chain.back());
        // Compared exactly: the position is a sum of 20000 ones, and floats hold whole numbers of
        // this size without rounding.
        EXPECT_EQ(Vector(ObjectId::getTranslation, deepest, 0), (Values{float(kDepth), 0.0f, 0.0f}));

        Record const top = H(chain[0]);
        Call(ObjectId::setRotation, {top, Record(0.0f), Record(0.0f), Record(180.0f), Record(0)});
        Call(ObjectId::setUniformScale, {top, Record(2.0f)});
        // The top stays at x = 1, and each of the 19999 steps below it now measures 2 units the
        // other way: 1 - 2 * 19999 = -39997.
        float const x = 1.0f - 2.0f * float(kDepth - 1);
        // The half turn's quaternion is not exact in floats: its error, a
        // few parts in a hundred million, grows with the distance.
        Values const turned = Vector(ObjectId::getTranslation, deepest, 0);
        ASSERT_EQ(turned.size(), 3u);
        // Neighbouring floats near 40000 are about 0.004 apart, so kTolerance would be too strict
        // here.
        EXPECT_NEAR(turned[0], x, 0.01f);
        EXPECT_NEAR(turned[1], 0.0f, 0.01f);
        ExpectSameRotation(Numbers(ObjectId::getRotationQuaternion, {deepest, Record(0)}, 4), {0, 0, 1, 0},
                           "the top's half turn");
        // The axis has length 1 although the chain is scaled by 2, so scale does not enter into
        // it.
        ExpectNear(Vector(ObjectId::getXAxis, deepest, 0), {-1, 0, 0}, "x axis");
        // Undoing the half turn about z maps (0, 4, 0) to (0, -4, 0). Had the scale been undone as
        // well, the result would be -2.
        ExpectNear(Numbers(ObjectId::transformVector,
                           {deepest, Record(0.0f), Record(4.0f), Record(0.0f), Record(0), Record(2)}, 3),
                   {0, -4, 0}, "vector to local: turned, not scaled");

        // The frame updates the whole chain, so the sphere of the deepest object must end up at
        // the same x as its translation.
        pScene->RunOneFrame(0.02f, Scene::kAnyFrame);
        EXPECT_TRUE(chain[0]->IsUpToDate(true));
        EXPECT_NEAR(chain.back()->GetBoundingSphere().GetCenter().x, x, 0.01f);
        // Let go of from the top: the chain is destroyed when the scene goes.
        Call(ObjectId::setParent, {H(chain[1]), HandleRecord(0), Record(false)});
        // A handle that names no object detaches just as a nil parent does.
        EXPECT_FALSE(chain[1]->HasParent());
    });
}

} // namespace AINativeAPI_ObjectTests
