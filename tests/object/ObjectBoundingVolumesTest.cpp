#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectAttributes.h"
#include "object/attributes/ObjectGroupAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// An attribute whose box and answer are set by the test; it notes that it
// was asked.
class ScriptedAttributes : public ObjectAttributes
{
public:
    ScriptedAttributes(std::string name, Box box, bool answer, std::vector<std::string> &asked)
        : sName(std::move(name)), oBox(box), bAnswer(answer), rAsked(asked)
    {
    }
    bool Load(File &, unsigned char) override { return false; }
    bool Save(File &) override { return false; }

protected:
    bool ComputeBoundingBox(Box &box) override
    {
        rAsked.push_back(sName);
        box = oBox;
        return bAnswer;
    }

private:
    std::string sName;
    Box oBox;
    bool bAnswer;
    std::vector<std::string> &rAsked;
};

Box Cube(float min, float max) { return Box(Vector3(min), Vector3(max)); }

TEST(ObjectBoundingVolumes, AttributesBeforeTheFirstBoxWriteItAndLaterOnesMergeUnlessZero)
{
    Box const zero;
    struct Entry
    {
        Box box;
        bool answer;
    };
    struct Case
    {
        char const *name;
        std::vector<Entry> entries;
        bool obtained;
        Box expected;
    } const cases[] = {
        {"nothing to ask", {}, false, zero},
        {"one box", {{Cube(1, 2), true}}, true, Cube(1, 2)},
        // A refusing attribute still wrote the box; the next one overwrites it.
        {"refusal then box", {{Cube(-9, 9), false}, {Cube(1, 2), true}}, true, Cube(1, 2)},
        {"refusal only", {{Cube(-9, 9), false}}, false, Cube(-9, 9)},
        // Once a box is there, later boxes merge whatever they answer...
        {"merge after a box", {{Cube(1, 2), true}, {Cube(3, 4), false}}, true, Box(Vector3(1), Vector3(4))},
        // ...unless they leave the scratch box all zero.
        {"zero box ignored", {{Cube(1, 2), true}, {zero, true}}, true, Cube(1, 2)},
        {"three merged", {{Cube(0, 1), true}, {Cube(-2, -1), true}, {Cube(5, 6), false}}, true, Cube(-2, 6)},
    };
    for (Case const &c : cases) {
        std::vector<std::string> asked;
        std::vector<ScriptedAttributes *> attributes;
        for (size_t i = 0; i < c.entries.size(); ++i)
            attributes.push_back(
                new ScriptedAttributes(std::to_string(i), c.entries[i].box, c.entries[i].answer, asked));
        std::vector<ObjectAttributes *> ordered(attributes.begin(), attributes.end());
        ordered.insert(ordered.begin() + ordered.size() / 2, nullptr);
        Box box;
        bool const obtained =
            ObjectAttributes::MergeBoundingBoxes(ordered.data(), uint32_t(ordered.size()), box);
        EXPECT_EQ(obtained, c.obtained) << c.name;
        EXPECT_EQ(box.GetMin(), c.expected.GetMin()) << c.name;
        EXPECT_EQ(box.GetMax(), c.expected.GetMax()) << c.name;
        EXPECT_EQ(asked.size(), c.entries.size()) << c.name;
        for (ScriptedAttributes *a : attributes)
            delete a;
    }
}

class ObjectVolumes : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object *object : aObjects)
            object->Release();
    }
    Object *New(uint32_t kinds)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        aObjects.push_back(object);
        return object;
    }
    std::vector<Object *> aObjects;
};

// Objects whose attributes give no box (a dummy; a camera with a collider,
// which are never asked) get the unit cube around their position.
TEST_F(ObjectVolumes, ObjectsWithoutABoxGetTheUnitCubeAroundTheirPosition)
{
    for (uint32_t kinds :
         {uint32_t(Object::kTypeDummy), uint32_t(Object::kTypeCamera | Object::kTypeCollider),
          uint32_t(Object::kTypeLight), uint32_t(Object::kTypeGroup)}) {
        Object *object = New(kinds);
        object->GetTransform().SetTranslation(Vector3(3.0f, -2.0f, 1.0f), Transform::kSpaceGlobal);
        EXPECT_TRUE(object->Update(false));
        EXPECT_EQ(object->GetBoundingBox().GetMin(), Vector3(2.5f, -2.5f, 0.5f)) << kinds;
        EXPECT_EQ(object->GetBoundingBox().GetMax(), Vector3(3.5f, -1.5f, 1.5f)) << kinds;
        EXPECT_EQ(object->GetBoundingSphere().GetCenter(), Vector3(3.0f, -2.0f, 1.0f));
        EXPECT_NEAR(object->GetBoundingSphere().GetRadius(), 0.8660254f, 1e-6f);
        EXPECT_NEAR(object->GetBoundingSphereCenterDistToOrigin(), Vector3(3.0f, -2.0f, 1.0f).Length(),
                    1e-6f);
        EXPECT_TRUE(object->AreBoundingVolumesUpToDate());
        EXPECT_EQ(object->GetSector(), Object::kNoSector);
    }
}

// An object that a second group took stays with it when the first group
// lets its sub-objects go.
TEST_F(ObjectVolumes, AGroupLetsGoOnlyOfTheObjectsItStillHolds)
{
    Object *first = New(Object::kTypeGroup);
    Object *second = New(Object::kTypeGroup);
    Object *child = New(Object::kTypeDummy);
    ASSERT_TRUE(first->GetGroupAttributes()->AddSubObject(child, false));
    ASSERT_TRUE(second->GetGroupAttributes()->AddSubObject(child, false));
    ASSERT_EQ(child->GetParent(), second);
    int32_t const references = child->GetRefCount();
    first->GetGroupAttributes()->RemoveAllSubObjects(false);
    EXPECT_EQ(child->GetParent(), second);
    EXPECT_EQ(child->GetRefCount(), references);
}

// A group's box encloses its sub-objects' boxes; Update brings the whole
// hierarchy up to date once and then reports no change.
TEST_F(ObjectVolumes, AGroupEnclosesItsSubObjectsAndUpdateRunsOncePerChange)
{
    Object *group = New(Object::kTypeGroup);
    Object *left = New(Object::kTypeDummy);
    Object *right = New(Object::kTypeDummy);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(left, false));
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(right, false));
    group->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    left->GetTransform().SetTranslation(Vector3(-4.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    right->GetTransform().SetTranslation(Vector3(4.0f, 1.0f, 0.0f), Transform::kSpaceParent);

    EXPECT_TRUE(group->Update(false));
    EXPECT_EQ(group->GetBoundingBox().GetMin(), Vector3(5.5f, -0.5f, -0.5f));
    EXPECT_EQ(group->GetBoundingBox().GetMax(), Vector3(14.5f, 1.5f, 0.5f));
    EXPECT_TRUE(group->IsUpToDate(true));
    EXPECT_FALSE(group->Update(false));

    right->GetTransform().Translate(Vector3(0.0f, 0.0f, 2.0f), Transform::kSpaceParent);
    EXPECT_FALSE(group->IsUpToDate(true));
    EXPECT_TRUE(group->IsUpToDate(false));
    // A moved transform is enough, its volumes not marked yet.
    EXPECT_TRUE(right->AreBoundingVolumesUpToDate());
    EXPECT_FALSE(right->IsUpToDate(false));
    EXPECT_TRUE(group->UpdateTopLevelParent(false));
    EXPECT_EQ(group->GetBoundingBox().GetMax(), Vector3(14.5f, 1.5f, 2.5f));

    // Marking volumes reaches the parents, or the children, as asked.
    right->InvalidateBoundingVolumes(false);
    EXPECT_FALSE(group->AreBoundingVolumesUpToDate());
    EXPECT_TRUE(left->AreBoundingVolumesUpToDate());
    group->InvalidateBoundingVolumes(true);
    EXPECT_FALSE(left->AreBoundingVolumesUpToDate());
    group->UpdateBoundingVolumes();
    EXPECT_TRUE(left->AreBoundingVolumesUpToDate() && right->AreBoundingVolumesUpToDate() &&
                group->AreBoundingVolumesUpToDate());
    group->InvalidateBoundingVolumes(false);
    EXPECT_FALSE(group->AreBoundingVolumesUpToDate());
    EXPECT_TRUE(left->AreBoundingVolumesUpToDate() && right->AreBoundingVolumesUpToDate());
}

// Updating an object alone, as a scene finishes a hierarchy one object at a
// time, sub-objects first, leaves its sub-objects as they are.
TEST_F(ObjectVolumes, UpdatingAnObjectAloneLeavesItsSubObjectsAsTheyAre)
{
    Object *group = New(Object::kTypeGroup);
    Object *child = New(Object::kTypeDummy);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false));
    group->GetTransform().SetTranslation(Vector3(10.0f, 0.0f, 0.0f), Transform::kSpaceParent);
    child->GetTransform().SetTranslation(Vector3(2.0f, 0.0f, 0.0f), Transform::kSpaceParent);

    EXPECT_TRUE(child->UpdateAlone(false));
    EXPECT_EQ(child->GetBoundingBox().GetCenter(), Vector3(12.0f, 0.0f, 0.0f));
    // The child's update brought the group's transform up to date: only its
    // volumes are left, which is no change of its own.
    EXPECT_FALSE(group->UpdateAlone(false));
    EXPECT_EQ(group->GetBoundingBox().GetMin(), Vector3(11.5f, -0.5f, -0.5f));
    EXPECT_EQ(group->GetBoundingBox().GetMax(), Vector3(12.5f, 0.5f, 0.5f));
    EXPECT_TRUE(group->IsUpToDate(true));
    EXPECT_TRUE(group->UpdateAlone(true));

    group->GetTransform().Translate(Vector3(0.0f, 1.0f, 0.0f), Transform::kSpaceParent);
    EXPECT_TRUE(group->UpdateAlone(false));
    EXPECT_TRUE(group->GetTransform().IsUpToDate());
    EXPECT_FALSE(child->GetTransform().IsUpToDate());
    EXPECT_EQ(child->GetBoundingBox().GetCenter(), Vector3(12.0f, 0.0f, 0.0f));

    // A sub-object whose volumes are still out of date keeps its group's
    // marked, so that marks spreading up can stop at the group.
    child->InvalidateBoundingVolumes(false);
    EXPECT_TRUE(group->UpdateAlone(true));
    EXPECT_FALSE(group->AreBoundingVolumesUpToDate());
}

TEST_F(ObjectVolumes, DistancesAreFromTheGlobalPosition)
{
    Object *object = New(Object::kTypeDummy);
    object->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 2.0f), Transform::kSpaceGlobal);
    EXPECT_FLOAT_EQ(object->SqrDistTo(Vector3(0.0f, 0.0f, 0.0f)), 9.0f);
    EXPECT_FLOAT_EQ(object->DistTo(Vector3(0.0f, 0.0f, 0.0f)), 3.0f);
    EXPECT_FLOAT_EQ(object->FastDistTo(Vector3(1.0f, 2.0f, 0.0f)), 2.0f);
}

// The fade table: fade time 0.5, thresholds 100 and 125.
TEST_F(ObjectVolumes, DistanceClippingFadesFollowTheirTable)
{
    Object *object = New(Object::kTypeDummy);
    object->UpdateDistanceClipping(50.0f, 0.1f);
    EXPECT_EQ(object->GetDistanceClippingFadeCursor(), 0.0f) << "off unless the object uses clipping";
    object->SetUseDistanceClipping(true);

    struct Step
    {
        float distance;
        float cursor;
        float opacity;
    } const steps[] = {
        {50.0f, 0.1f, 0.2f},
        {50.0f, 0.2f, 0.4f},
        {50.0f, 0.3f, 0.6f},
        {50.0f, 0.4f, 0.8f},
        {50.0f, 0.5f, 1.0f},
        {50.0f, 0.5f, 1.0f},
        {110.0f, 0.5f, 1.0f},
        {200.0f, -0.1f, 0.8f},
        {110.0f, -0.2f, 0.6f},
        {200.0f, -0.3f, 0.4f},
        {200.0f, -0.4f, 0.2f},
        {200.0f, -0.5f, 0.0f},
        {110.0f, -0.5f, 0.0f},
        {200.0f, -0.5f, 0.0f},
        // A fade in from a faded-out object restarts at cursor 0.
        {100.0f, 0.1f, 0.2f},
        {110.0f, 0.2f, 0.4f},
        {125.0f, -0.1f, 0.8f},
    };
    for (Step const &step : steps) {
        object->UpdateDistanceClipping(step.distance, 0.1f);
        EXPECT_NEAR(object->GetDistanceClippingFadeCursor(), step.cursor, 1e-5f) << step.distance;
        EXPECT_NEAR(object->GetDistanceClippingFadeOpacity(), step.opacity, 1e-5f) << step.distance;
    }

    // Without a fade time the opacity jumps, and keeps its value between
    // the thresholds; the cursor stays.
    object->SetDistanceClippingFadeTime(0.0f);
    object->SetDistanceClippingFadeCursor(0.25f);
    struct Jump
    {
        float distance;
        float opacity;
    } const jumps[] = {{99.0f, 1.0f}, {110.0f, 1.0f}, {125.0f, 0.0f}, {110.0f, 0.0f}, {100.0f, 1.0f}};
    for (Jump const &jump : jumps) {
        object->UpdateDistanceClipping(jump.distance, 0.1f);
        EXPECT_EQ(object->GetDistanceClippingFadeOpacity(), jump.opacity) << jump.distance;
        EXPECT_EQ(object->GetDistanceClippingFadeCursor(), 0.25f);
    }
}

} // namespace
} // namespace Tovarin::EngineCore
