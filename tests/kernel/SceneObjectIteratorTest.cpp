/*
 * Checks which objects a SceneObjectIterator visits and in what order, for plain type filters and
 * for the per-controller tables. The fixture builds six objects for each test and keeps their
 * pointers by creation index, so expectations read as indices into that array. A walk begins with
 * one of the GetFirst calls, which picks the table and filter, and goes on through GetNextObject
 * until it returns null. The last test does the same against a scene without objects and needs no
 * fixture.
 */
#include "kernel/SceneObjectIterator.h"
#include "object/ObjectFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Tovarin::EngineCore {
namespace {

// One bit per controller type, so that a single spec can ask for several controllers at once.
constexpr uint32_t kAI = 1u << Object::kControllerTypeAI;
constexpr uint32_t kAnim = 1u << Object::kControllerTypeAnimation;
constexpr uint32_t kDYN = 1u << Object::kControllerTypeDynamics;
constexpr uint32_t kNAV = 1u << Object::kControllerTypeNavigation;
constexpr uint32_t kSound = 1u << Object::kControllerTypeSound;

// A small scene: two plain objects, a camera, a light, a light that is also
// a sensor, and a shape; some with controllers.
class SceneObjectIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct
        {
            uint32_t type;
            uint32_t controllers;
        } const specs[6] = {{Object::kTypeDummy, kAI},
                            {Object::kTypeCamera, kAnim},
                            {Object::kTypeLight, kAI | kDYN},
                            {Object::kTypeDummy, kNAV},
                            {Object::kTypeLight | Object::kTypeSensor, kSound},
                            {Object::kTypeShape, kAI}};
        for (int i = 0; i < 6; ++i) {
            // Creation order matters: the walks by ID are expected to give o[0] to o[5] in turn,
            // so IDs have to rise with the index.
            Object *object = ObjectFactory::CreateObjectInCurrentFactory(specs[i].type, 0);
            // A fatal failure here leaves SetUp, and GoogleTest then skips the test body, so no
            // test runs on a half-built scene.
            ASSERT_NE(object, nullptr);
            uint32_t const c = specs[i].controllers;
            // Each line reads "not wanted, or created": the short circuit calls Create only when
            // the bit is set. For index 2, kAI | kDYN creates those two controllers and passes
            // over the other three.
            ASSERT_TRUE(!(c & kAI) || object->CreateAIController());
            ASSERT_TRUE(!(c & kAnim) || object->CreateAnimController());
            ASSERT_TRUE(!(c & kDYN) || object->CreateDYNController());
            ASSERT_TRUE(!(c & kNAV) || object->CreateNAVController());
            ASSERT_TRUE(!(c & kSound) || object->CreateSoundController());
            oScene.AddObject(object);
            // Gives up the creation reference. This has to follow AddObject, since from here on
            // the scene's hold is what keeps the stored pointer valid.
            object->Release();
            aObjects[i] = object;
        }
    }

    // A single kind's table and the controller tables hold their objects in
    // address order; other walks go through the scene's objects by ID.
    static std::vector<Object const *> ByAddress(std::vector<Object const *> objects)
    {
        // std::less orders unrelated pointers consistently, which the built-in < doesn't promise.
        std::sort(objects.begin(), objects.end(), std::less<Object const *>());
        return objects;
    }

    // Collects a whole walk, with first coming from a GetFirst call on the same iterator. The
    // iterator is taken by reference, so it's read only after that call has set it up, whatever
    // order the arguments are evaluated in. A null first gives an empty list.
    std::vector<Object const *> Walk(Object *first, SceneObjectIterator &iterator)
    {
        std::vector<Object const *> found;
        for (Object *object = first; object != nullptr; object = iterator.GetNextObject())
            found.push_back(object);
        return found;
    }

    // The scene holds the objects.
    Scene oScene;
    // Plain pointers without a reference of their own, valid as long as oScene holds the objects.
    Object *aObjects[6] = {};
};

TEST_F(SceneObjectIteratorTest, TypeFiltersPickTheirObjects)
{
    Object *const *o = aObjects;
    struct Case
    {
        uint32_t type;
        std::vector<Object const *> expected;
    } const cases[] = {
        {Object::kTypeDummy, {o[0], o[3]}},
        {Object::kTypeLight | Object::kTypeCamera, {o[1], o[2], o[4]}},
        {Object::kTypeCamera, {o[1]}},
        {Object::kTypeLight, {o[2], o[4]}},
        {Object::kTypeSensor, {o[4]}},
        {Object::kTypeProjector, {}},
        {SceneObjectIterator::kNoFilter, {o[0], o[1], o[2], o[3], o[4], o[5]}},
    };
    for (Case const &c : cases) {
        SceneObjectIterator iterator(&oScene);
        // True when exactly one bit is set: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass the
        // second test too, so it's ruled out first. Only a one-bit filter is expected in address
        // order; combined filters keep the listed order.
        bool const oneKind = c.type != 0 && (c.type & (c.type - 1)) == 0;
        std::vector<Object const *> const expected = oneKind ? ByAddress(c.expected) : c.expected;
        // The filter value is printed on failure, because all cases share this line.
        EXPECT_EQ(Walk(iterator.GetFirstObject(Object::Type(c.type)), iterator), expected) << c.type;
        EXPECT_EQ(iterator.GetNextObject(), nullptr); // stays at the end
    }
}

TEST_F(SceneObjectIteratorTest, ControllerTablesWithTypeFilters)
{
    Object *const *o = aObjects;
    // One iterator serves all the walks below, so each GetFirst call must also drop the table and
    // filter of the walk before.
    SceneObjectIterator iterator(&oScene);
    auto all = Object::Type(SceneObjectIterator::kNoFilter);
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithAIController(all), iterator), ByAddress({o[0], o[2], o[5]}));
    // Three objects have an AI controller, but only o[0] among them is a dummy, so the type filter
    // must narrow the controller table.
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithAIController(Object::kTypeDummy), iterator),
              (std::vector<Object const *>{o[0]}));
    EXPECT_EQ(
        Walk(iterator.GetFirstObjectWithAIController(Object::Type(Object::kTypeLight | Object::kTypeShape)),
             iterator),
        ByAddress({o[2], o[5]}));
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithAnimController(all), iterator),
              (std::vector<Object const *>{o[1]}));
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithDYNController(all), iterator),
              (std::vector<Object const *>{o[2]}));
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithNAVController(all), iterator),
              (std::vector<Object const *>{o[3]}));
    // o[4] is both light and sensor; sharing one bit with the filter is enough to match.
    EXPECT_EQ(Walk(iterator.GetFirstObjectWithSoundController(Object::kTypeSensor), iterator),
              (std::vector<Object const *>{o[4]}));

    // A copy walks on from where the original stood.
    iterator.GetFirstObject(all);
    // The call above left the iterator on o[0]. Moving the copy first and then expecting o[1] from
    // the original as well shows that the two positions are independent.
    SceneObjectIterator copy = iterator;
    EXPECT_EQ(copy.GetNextObject(), o[1]);
    EXPECT_EQ(iterator.GetNextObject(), o[1]);
}

TEST(SceneObjectIterator, EmptySceneGivesNothing)
{
    Scene empty;
    SceneObjectIterator iterator(&empty);
    EXPECT_EQ(iterator.GetFirstObject(Object::kTypeDummy), nullptr);
    EXPECT_EQ(iterator.GetFirstObject(Object::kTypeCamera), nullptr);
    EXPECT_EQ(iterator.GetFirstObjectWithAIController(Object::kTypeDummy), nullptr);
    EXPECT_EQ(iterator.GetFirstObjectWithAnimController(Object::kTypeDummy), nullptr);
    EXPECT_EQ(iterator.GetFirstObjectWithDYNController(Object::kTypeDummy), nullptr);
    EXPECT_EQ(iterator.GetFirstObjectWithNAVController(Object::kTypeDummy), nullptr);
    EXPECT_EQ(iterator.GetFirstObjectWithSoundController(Object::kTypeDummy), nullptr);
    // Asking for the next object after a start that found nothing must still give null.
    EXPECT_EQ(iterator.GetNextObject(), nullptr);
}

} // namespace
} // namespace Tovarin::EngineCore
