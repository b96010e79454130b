/*
 * Tests the base object: its defaults, kind bits, place in a hierarchy, deletion mark, frame order
 * and membership of a scene. The fixture creates objects through the factory and keeps one
 * reference to each until the test ends, so reference counts in the tests include that one. Groups
 * and scenes add references of their own. The frame order is observed through a trace callback
 * shared by all objects, which the fixture resets after each test.
 */
#include "object/Object.h"
#include "object/AIController.h"
#include "object/ObjectFactory.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

class ObjectTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The callback is static and may still point at a vector local to the finished test, so it
        // is cleared before releasing objects could run any more code.
        Object::SetFrameTraceCallback(nullptr, nullptr);
        // Releases in reverse order of creation, so in a chain the grandchild's reference goes
        // before those of its parents.
        for (auto it = aObjects.rbegin(); it != aObjects.rend(); ++it)
            (*it)->Release();
    }
    // Creates an object with ID 0 and hands its first reference to the fixture. Tests must not
    // release the result themselves.
    Object *New(uint32_t kinds)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(kinds, 0);
        aObjects.push_back(object);
        return object;
    }
    // parent -> child -> grandChild, each held by the fixture too.
    void MakeChain(Object *&parent, Object *&child, Object *&grandChild)
    {
        // The objects are made before they are linked, so the fixture holds all three even if
        // linking fails. A failed ASSERT here leaves this helper, not the calling test.
        parent = New(Object::kTypeGroup);
        child = New(Object::kTypeGroup);
        grandChild = New(Object::kTypeDummy);
        ASSERT_TRUE(parent->GetGroupAttributes()->AddSubObject(child, false));
        ASSERT_TRUE(child->GetGroupAttributes()->AddSubObject(grandChild, false));
    }
    std::vector<Object *> aObjects;
};

TEST_F(ObjectTest, ANewObjectIsAnActiveInvisibleDummyWithoutIDOrSector)
{
    // Built directly rather than by the factory, so these are the constructor's own defaults. It
    // starts with a reference count of 1 even on the stack.
    Object object;
    EXPECT_EQ(object.GetType(), 0u);
    EXPECT_FALSE(object.IsVisible());
    EXPECT_TRUE(object.IsActive());
    EXPECT_EQ(object.GetID(), 0u);
    EXPECT_EQ(object.GetSector(), Object::kNoSector);
    EXPECT_EQ(object.GetRefCount(), 1);
    EXPECT_EQ(object.GetDistanceClippingThresholdOut(), 125.0f);
    EXPECT_EQ(object.GetDistanceClippingFadeTime(), 0.5f);
    EXPECT_FALSE(object.GetTransform().IsUpToDate());
    EXPECT_FALSE(object.IsRunnable());
    EXPECT_TRUE(object.IsOccludable() && object.IsReflectable() && object.IsRefractable());
}

TEST_F(ObjectTest, KindBitsFollowTheirAttributesAndQueriesMatchTheirRules)
{
    // The rows fix the matching rule. A query of 0 matches only an object without kinds. A query
    // with several bits needs just one of them: 0x14 accepts a light, a shape or both, but not a
    // camera. kTypeAny matches everything here, even the object with no kind bits.
    struct Case
    {
        uint32_t type;
        uint32_t query;
        bool expected;
    } const cases[] = {
        {0, 0, true},
        {Object::kTypeLight, 0, false},
        {Object::kTypeLight, 0x14, true},
        {Object::kTypeShape, 0x14, true},
        {Object::kTypeLight | Object::kTypeShape, 0x14, true},
        {Object::kTypeCamera, 0x14, false},
        {0, Object::kTypeAny, true},
        {Object::kTypeProjector | Object::kTypeSensor, Object::kTypeAny, true},
    };
    for (Case const &c : cases) {
        Object *object = New(c.type);
        EXPECT_EQ(object->GetType(), c.type);
        EXPECT_EQ(object->IsKindOf(c.query), c.expected) << c.type << " " << c.query;
        // Walks over every kind bit, so the attributes must exist for exactly the bits in the
        // type, and each must point back to its object.
        for (uint32_t bit = 0; bit < Object::kTypeBitCount; ++bit) {
            auto kind = Object::Type(1u << bit);
            EXPECT_EQ(object->GetAttributes(kind) != nullptr, (c.type & kind) != 0);
            if (object->GetAttributes(kind) != nullptr) {
                EXPECT_EQ(object->GetAttributes(kind)->GetObjectA(), object);
            }
        }
    }
    Object *object = New(Object::kTypeLight);
    EXPECT_TRUE(object->CreateProjectorAttributes());
    EXPECT_NE(object->GetProjectorAttributes(), nullptr);
    // The type follows the attributes both ways: creating the projector attributes adds their bit,
    // destroying the light ones clears theirs, which leaves a pure projector.
    object->DestroyLightAttributes();
    EXPECT_EQ(object->GetType(), uint32_t(Object::kTypeProjector));
    EXPECT_EQ(object->GetLightAttributes(), nullptr);
}

TEST_F(ObjectTest, VisibilityReflectionAndRefractionFollowTheAncestors)
{
    Object *parent, *child, *grandChild;
    MakeChain(parent, child, grandChild);
    // Objects start out invisible, so all three are switched on before the effect of a hidden
    // ancestor can be seen.
    for (Object *o : {parent, child, grandChild})
        o->SetVisible(true);
    EXPECT_TRUE(grandChild->IsVisible());
    parent->SetVisible(false);
    // The grandchild's own flag is still set. The query takes the ancestors into account, here one
    // two levels up.
    EXPECT_FALSE(grandChild->IsVisible());
    EXPECT_FALSE(child->IsVisible());
    child->SetReflectable(false);
    EXPECT_FALSE(grandChild->IsReflectable());
    // The effect runs downwards only: switching reflection off on the child reaches the grandchild
    // but not the parent.
    EXPECT_TRUE(parent->IsReflectable());
    parent->SetRefractable(false);
    EXPECT_FALSE(grandChild->IsRefractable());

    EXPECT_TRUE(parent->IsAncestorOf(grandChild));
    EXPECT_FALSE(grandChild->IsAncestorOf(parent));
    EXPECT_TRUE(grandChild->IsParentKindOf(Object::kTypeGroup));
    // The top object has no parent, so the answer is false even for kTypeAny, which would match
    // any parent.
    EXPECT_FALSE(parent->IsParentKindOf(Object::kTypeAny));
    // No cycles: a group cannot take its own ancestor.
    EXPECT_FALSE(child->GetGroupAttributes()->AddSubObject(parent, false));
    // The refused add must leave the group as it was, with the grandchild as its one child.
    EXPECT_EQ(child->GetChildCount(), 1u);

    parent->SetNeverActive(true, true);
    EXPECT_TRUE(grandChild->IsNeverActive());
    parent->GetGroupAttributes()->SetAllSubObjectsVisible(true);
    EXPECT_TRUE(child->IsKindOf(Object::kTypeGroup));
}

TEST_F(ObjectTest, OnlyRuntimeObjectsCanBeMarkedForDeletion)
{
    Object *object = New(0);
    // With ID 0 the object is not temporary, and the request is dropped silently, without an error
    // to the caller.
    object->SetToBeDeleted(true);
    EXPECT_FALSE(object->IsToBeDeleted());
    EXPECT_FALSE(object->IsTemporary());
    // The new ID, which has its top bit set, makes the same object temporary. From here the mark
    // is accepted and can also be taken back.
    object->SetID(0x80000010);
    EXPECT_TRUE(object->IsTemporary());
    object->SetToBeDeleted(true);
    EXPECT_TRUE(object->IsToBeDeleted());
    object->SetToBeDeleted(false);
    EXPECT_FALSE(object->IsToBeDeleted());
}

// The frame runs navigation, sound, animation, AI and effects in this order;
// navigation only with a frame time above 1e-6; dynamics never.
TEST_F(ObjectTest, TheFrameRunsControllersInOrder)
{
    std::vector<std::string> trace;
    Object::SetFrameTraceCallback(
        [](Object const *, char const *step, void *owner) {
            // The vector arrives as the untyped owner pointer because the lambda captures nothing.
            // The cast must match the type of the address passed below.
            static_cast<std::vector<std::string> *>(owner)->push_back(step);
        },
        &trace);
    Object *object = New(Object::kTypeSfx);
    // The effects kind alone makes an object runnable; no controller exists yet.
    EXPECT_TRUE(object->IsRunnable());
    // The controllers are created in another order than the one expected below, so the trace
    // cannot simply mirror the order of creation.
    ASSERT_TRUE(object->CreateAIController() && object->CreateAnimController() &&
                object->CreateNAVController() && object->CreateDYNController() &&
                object->CreateSoundController());
    object->RunOneFrame(0.02f, nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"navigation", "sound", "animation", "ai", "sfx"}));
    trace.clear();
    // Exactly 1e-6 is not above the limit, so navigation drops out while the other steps still
    // run.
    object->RunOneFrame(1e-6f, nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"sound", "animation", "ai", "sfx"}));

    // Runnable with any of AI, animation, navigation or sound, not with
    // dynamics alone.
    Object *body = New(0);
    ASSERT_TRUE(body->CreateDYNController());
    EXPECT_FALSE(body->IsRunnable());
    trace.clear();
    body->RunOneFrame(0.02f, nullptr);
    EXPECT_TRUE(trace.empty());
    ASSERT_TRUE(body->CreateNAVController());
    EXPECT_TRUE(body->IsRunnable());
    // Without navigation just dynamics is left, so the object stops being runnable again.
    body->DestroyNAVController();
    EXPECT_FALSE(body->HasNAVController());
    EXPECT_FALSE(body->IsRunnable());
}

// The scene's tables follow the object's kinds and controllers, and the
// scene holds its own reference.
TEST_F(ObjectTest, TheSceneHoldsItsObjectsAndFollowsTheirKindsAndControllers)
{
    Scene scene;
    Object *object = New(Object::kTypeLight);
    scene.AddObject(object);
    EXPECT_EQ(object->GetScene(), &scene);
    // One reference belongs to the fixture, the other to the scene.
    EXPECT_EQ(object->GetRefCount(), 2);
    ASSERT_TRUE(object->CreateAIController());
    // The controller was created after the object joined, so the scene must hear of later changes
    // and not just sort objects when they are added.
    EXPECT_EQ(scene.GetFastAccessCache(Scene::kCacheAI).GetCount(), 1u);
    object->CreateShapeAttributes();
    EXPECT_EQ(scene.GetFastAccessCache(4).GetCount(), 1u);
    object->DestroyAIController();
    EXPECT_EQ(scene.GetFastAccessCache(Scene::kCacheAI).GetCount(), 0u);

    // A sub-object joins its group's scene.
    Object *group = New(Object::kTypeGroup);
    scene.AddObject(group);
    Object *child = New(0);
    ASSERT_TRUE(group->GetGroupAttributes()->AddSubObject(child, false, 0));
    EXPECT_EQ(child->GetScene(), &scene);
    // Three holders: the fixture, the group and the scene it joined through the group.
    EXPECT_EQ(child->GetRefCount(), 3);
    EXPECT_TRUE(scene.RemoveObject(child, false));
    // Removal gives back the scene's reference alone, so the fixture and the group still hold the
    // child.
    EXPECT_EQ(child->GetRefCount(), 2);
    EXPECT_TRUE(scene.RemoveObject(object, false));
    EXPECT_EQ(object->GetScene(), nullptr);
    EXPECT_EQ(object->GetRefCount(), 1);
    // Takes the group out while the scene still exists. The scene is local to the test and is gone
    // before the fixture releases its objects.
    scene.RemoveObject(group, false);
}

} // namespace
} // namespace Tovarin::EngineCore
