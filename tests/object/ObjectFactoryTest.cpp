/*
 * Exercises the kernel's object factory: handing out and reusing pool slots, numbering a
 * hierarchy, copying from objects and models, dumping, and destruction. The tests take objects
 * from the factory, let groups or a scene take references of their own, and then drop the
 * creator's. The factory's count, read before and after, shows whether a slot was taken or given
 * back. Because those counts are absolute, a test has to balance its creations and extra
 * references with releases before it checks for zero.
 */
#include "kernel/KernelTestSupport.h"

#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/ObjectModel.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "scene/Scene.h"

#include <vector>

namespace Tovarin::EngineCore::KernelTest {
namespace {

// Makes RecursivelyAssignID callable from the tests by naming it again in a struct whose members
// are public. It is called as a static function, so no FactoryAccess object is ever made.
struct FactoryAccess : ObjectFactory
{
    using ObjectFactory::RecursivelyAssignID;
};

class ObjectFactoryTest : public KernelFixture
{
protected:
    ObjectFactory *Factory() { return kernel->GetObjectFactory(); }
};

TEST_F(ObjectFactoryTest, ThePoolHandsOutItsSlotsThenTheHeap)
{
    ObjectFactory *factory = Factory();
    // The counts below are absolute, so the test stops here unless the pool starts out empty.
    ASSERT_EQ(factory->GetCount(), 0u);
    std::vector<Object *> objects;
    for (uint32_t i = 0; i < ObjectFactory::kDefaultPoolSize; ++i)
        objects.push_back(factory->CreateObject(Object::kTypeDummy, 0));
    EXPECT_EQ(factory->GetCount(), ObjectFactory::kDefaultPoolSize);
    EXPECT_TRUE(factory->IsFull());
    for (Object *object : objects)
        EXPECT_TRUE(factory->Contains(object));

    // With every slot taken, the next object has to live outside the pool. Contains therefore
    // denies it, and the count stays at the pool size both after its creation and after its
    // release.
    Object *extra = factory->CreateObject(Object::kTypeShape, 7);
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(factory->Contains(extra));
    EXPECT_EQ(extra->GetID(), 7u);
    EXPECT_EQ(factory->GetCount(), ObjectFactory::kDefaultPoolSize);
    extra->Release();
    EXPECT_EQ(factory->GetCount(), ObjectFactory::kDefaultPoolSize);

    // A released slot comes back freshly constructed.
    Object *used = objects.back();
    // Taken off the list because its only reference is released below; the closing loop would
    // otherwise release it a second time. The new object takes its place in the list further down.
    objects.pop_back();
    // Each property changed here is read back from the next object in the slot, so a value
    // surviving the reuse would fail one of the expectations below.
    used->SetID(0x80000001);
    used->SetVisible(true);
    used->SetActive(false);
    used->CreateAIController();
    used->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), Transform::kSpaceParent);
    used->Release();
    EXPECT_EQ(factory->GetCount(), ObjectFactory::kDefaultPoolSize - 1);
    Object *fresh = factory->CreateObject(Object::kTypeDummy, 0);
    // Only one slot is free, so the pool has to return the same address. The old pointer is
    // compared and not dereferenced.
    EXPECT_EQ(fresh, used);
    EXPECT_EQ(fresh->GetType(), 0u);
    EXPECT_EQ(fresh->GetID(), 0u);
    EXPECT_FALSE(fresh->IsVisible());
    EXPECT_TRUE(fresh->IsActive());
    EXPECT_FALSE(fresh->HasAIController());
    EXPECT_EQ(fresh->GetRefCount(), 1);
    EXPECT_EQ(fresh->GetSector(), Object::kNoSector);
    EXPECT_EQ(fresh->GetTransform().GetTranslation(Transform::kSpaceParent), Vector3(0.0f, 0.0f, 0.0f));
    objects.push_back(fresh);

    for (Object *object : objects)
        object->Release();
    EXPECT_EQ(factory->GetCount(), 0u);
}

TEST_F(ObjectFactoryTest, IdentifiersRunDepthFirstThroughAHierarchy)
{
    // root -> (a -> (a1, a2), b -> (b1))
    ObjectFactory *factory = Factory();
    Object *root = factory->CreateObject(Object::kTypeGroup, 0);
    Object *a = factory->CreateObject(Object::kTypeGroup, 0);
    Object *b = factory->CreateObject(Object::kTypeGroup, 0);
    Object *leaves[3] = {factory->CreateObject(Object::kTypeDummy, 0),
                         factory->CreateObject(Object::kTypeDummy, 0),
                         factory->CreateObject(Object::kTypeDummy, 0)};
    root->GetGroupAttributes()->AddSubObject(a, false);
    root->GetGroupAttributes()->AddSubObject(b, false);
    a->GetGroupAttributes()->AddSubObject(leaves[0], false);
    a->GetGroupAttributes()->AddSubObject(leaves[1], false);
    b->GetGroupAttributes()->AddSubObject(leaves[2], false);
    // The groups hold their own references from AddSubObject. Dropping the creator's leaves root
    // as the one handle to the whole tree, so releasing root at the end empties the pool.
    for (Object *object : {a, b, leaves[0], leaves[1], leaves[2]})
        object->Release();

    // The return value is the first ID not yet used: six objects starting at 10 take 10 to 15,
    // which gives 16. Depth first means b gets 14, after a (11) and both of its leaves (12 and
    // 13).
    EXPECT_EQ(FactoryAccess::RecursivelyAssignID(root, 10), 16u);
    EXPECT_EQ(root->GetID(), 10u);
    EXPECT_EQ(a->GetID(), 11u);
    EXPECT_EQ(leaves[0]->GetID(), 12u);
    EXPECT_EQ(leaves[1]->GetID(), 13u);
    EXPECT_EQ(b->GetID(), 14u);
    EXPECT_EQ(leaves[2]->GetID(), 15u);

    // A copy of the hierarchy made by the factory keeps ID 0 below its top.
    Object *copy = factory->CreateObject(root, 40);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), 40u);
    ASSERT_EQ(copy->GetChildCount(), 2u);
    EXPECT_EQ(copy->GetChildAt(0)->GetChildCount(), 2u);
    EXPECT_EQ(copy->GetChildAt(0)->GetID(), 0u);
    // Six originals and six copies, so the copy is deep and its objects take pool slots too.
    // Releasing the top of the copy has to free all six.
    EXPECT_EQ(factory->GetCount(), 12u);
    copy->Release();
    root->Release();
    EXPECT_EQ(factory->GetCount(), 0u);
}

TEST_F(ObjectFactoryTest, ModelsAndSourcesGiveCopiesOrPlainDummies)
{
    ObjectFactory *factory = Factory();
    ObjectModel *model = nullptr;
    // Two type bits are combined so that the check on the new object covers a whole mask and not
    // just a single kind.
    ASSERT_NE(Memory::New(model, String("Lamp"), uint32_t(Object::kTypeLight | Object::kTypeShape)), nullptr);
    Object *made = factory->CreateObject(model, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), uint32_t(Object::kTypeLight | Object::kTypeShape));
    EXPECT_EQ(made->GetModel(), model);
    EXPECT_EQ(made->GetID(), 5u);
    // The cast selects the overload. A null model still yields a plain object with the requested
    // ID, while a null source object, tried below, yields no object.
    Object *plain = factory->CreateObject(static_cast<ObjectModel *>(nullptr), 6);
    EXPECT_EQ(plain->GetType(), 0u);
    EXPECT_EQ(plain->GetID(), 6u);
    EXPECT_EQ(factory->CreateObject(static_cast<Object const *>(nullptr), 1), nullptr);
    made->Release();
    plain->Release();
    model->Release();
}

TEST_F(ObjectFactoryTest, DumpListsTheObjectsInUse)
{
    Object *object = Factory()->CreateObject(Object::kTypeDummy, 0);
    // The second reference is what the dump shows as (2) behind the object, and it is why the
    // object is released twice at the end.
    object->AddRef();
    Factory()->DumpContent();
    EXPECT_EQ(CountLines('M', 1, "Dumping Object Factory :"), 1);
    EXPECT_EQ(CountLines('M', 1, "1 Objects :"), 1);
    EXPECT_EQ(CountLines('M', 1, "    -> '' (2)"), 1);
    EXPECT_EQ(CountLines('M', 1, "========================"), 3);
    object->Release();
    object->Release();
}

// Objects held by a scene, a group, a creator and their own links all go
// exactly once: each holds the same resource, whose count comes back, and
// the pool and the heap are back where they started.
TEST_F(ObjectFactoryTest, EveryObjectIsDestroyedExactlyOnce)
{
    ObjectFactory *factory = Factory();
    Resource *resource = kernel->GetResourceFactory()->CreateTemporaryResource(Resource::Type(3));
    ASSERT_NE(resource, nullptr);
    // Both baselines are taken once the resource exists and before the scene and the objects do.
    // For the same reason the resource itself is released only after the final comparison.
    uint32_t const resourceCount = resource->GetRefCount();
    uint32_t const allocations = Memory::GetAllocCount();

    Scene *scene = nullptr;
    ASSERT_NE(Memory::New(scene, String("Yard")), nullptr);
    std::vector<Object *> made;
    // Each round makes five objects: a group in the scene, its three children, and one grandchild
    // under the first child.
    for (int round = 0; round < 3; ++round) {
        Object *group = factory->CreateObject(Object::kTypeGroup | Object::kTypeSfx, 0);
        made.push_back(group);
        scene->AddObject(group);
        for (int i = 0; i < 3; ++i) {
            Object *child = factory->CreateObject(i == 0 ? Object::kTypeGroup : Object::kTypeCamera, 0);
            made.push_back(child);
            group->GetGroupAttributes()->AddSubObject(child, false);
            if (i == 0) {
                Object *grandChild = factory->CreateObject(Object::kTypeDummy, 0);
                made.push_back(grandChild);
                child->GetGroupAttributes()->AddSubObject(grandChild, true);
            }
        }
    }
    // A hierarchy outside the scene goes with its top.
    Object *loose = factory->CreateObject(Object::kTypeGroup, 0);
    Object *looseChild = factory->CreateObject(Object::kTypeDummy, 0);
    loose->GetGroupAttributes()->AddSubObject(looseChild, false);
    made.push_back(looseChild);
    for (Object *object : made) {
        // One link per object turns the resource's count into a counter of living objects. Three
        // rounds of five plus the loose child give 16; the loose group is not in the list and
        // holds no link.
        ASSERT_TRUE(object->AddLinkedResource(resource));
        object->CreateSoundController();
    }
    uint32_t const held = uint32_t(made.size());
    EXPECT_EQ(resource->GetRefCount(), resourceCount + held);
    // Creators let go first, in creation order; the scene and the groups
    // still hold everything. Then the loose group and the scene go.
    for (Object *object : made)
        object->Release();
    EXPECT_EQ(resource->GetRefCount(), resourceCount + held);
    // The group's last reference goes, and its child goes with it. The child's link accounts for
    // the single count that is lost, while the other 15 objects are still held through the scene.
    loose->Release();
    EXPECT_EQ(resource->GetRefCount(), resourceCount + held - 1);
    scene->Release();

    EXPECT_EQ(resource->GetRefCount(), resourceCount);
    EXPECT_EQ(factory->GetCount(), 0u);
    EXPECT_EQ(Memory::GetAllocCount(), allocations);
    resource->Release();
}

} // namespace
} // namespace Tovarin::EngineCore::KernelTest
