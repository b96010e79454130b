#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/Transform.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "object/attributes/ObjectGroupAttributes.h"
#include "tests/LogLineRecorder.h"
#include "tests/SmallStack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace Tovarin::EngineCore::ObjectDeepHierarchyTests {
namespace {

constexpr auto kGlobal = Transform::kSpaceGlobal;
constexpr auto kParent = Transform::kSpaceParent;

// Deep enough that a walk recursing once per level overflows the small
// stack the tests run on.
constexpr uint32_t kDepth = 20000;

// A chain of groups, each one under the one before and placed one unit
// along its parent's x axis; the first holds the only reference the test
// keeps.
struct Chain
{
    Object *root = nullptr;
    Object *deepest = nullptr;
    uint32_t depth = 0;

    static Object *NewGroup()
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeGroup, 0);
        EXPECT_NE(object, nullptr);
        return object;
    }

    bool Build(uint32_t levels)
    {
        root = deepest = NewGroup();
        if (root == nullptr)
            return false;
        root->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), kParent);
        for (depth = 1; depth < levels; ++depth) {
            Object *next = NewGroup();
            if (next == nullptr || !deepest->GetGroupAttributes()->AddSubObject(next, false))
                return false;
            next->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), kParent);
            next->Release();
            deepest = next;
        }
        return true;
    }

    void Release()
    {
        if (root != nullptr)
            root->Release();
        root = deepest = nullptr;
    }
};

void ExpectVector(Vector3 const &v, float x, float y, float z, char const *what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

// The global values of the deepest object, read while its ancestors are out
// of date, then after the top object turns a half turn about z and doubles
// its size: every level below follows it. Worked by hand: the levels stand
// at x = 1, 2, ..., depth; turned and doubled about the top's place (1, 0, 0),
// level k stands at 1 - 2 (k - 1).
TEST(ObjectDeepHierarchy, GlobalValuesOfTheDeepestObjectOfAChain)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        Transform &root = chain.root->GetTransform();
        Transform const &deepest = chain.deepest->GetTransform();
        float const depth = float(kDepth);

        ExpectVector(deepest.GetTranslation(kGlobal), depth, 0.0f, 0.0f, "translation");
        EXPECT_TRUE(deepest.HasTranslation(kGlobal));
        EXPECT_TRUE(deepest.HasRotation(kGlobal));

        Quaternion const halfTurn(0.0f, 0.0f, 1.0f, 0.0f);
        root.SetRotation(halfTurn, kParent);
        root.SetScale(Vector3(2.0f, 2.0f, 2.0f));
        ASSERT_FALSE(deepest.IsUpToDate());
        ASSERT_FALSE(deepest.GetParent()->IsUpToDate());

        // Conversions that do not take the cache: each level's own values.
        ExpectVector(deepest.GetXAxis(kGlobal), -1.0f, 0.0f, 0.0f, "x axis");
        ExpectVector(deepest.GetYAxis(kGlobal), 0.0f, -1.0f, 0.0f, "y axis");
        Vector3 direction(0.0f, 3.0f, 0.0f);
        deepest.LocalToGlobal(direction, false, true, false, true);
        ExpectVector(direction, 0.0f, -3.0f, 0.0f, "direction turned, not scaled");
        Vector3 back(0.0f, 4.0f, 0.0f);
        deepest.GlobalToLocal(back, false, true, true, true);
        ExpectVector(back, 0.0f, -2.0f, 0.0f, "direction brought back");
        Quaternion rotation = halfTurn;
        deepest.GlobalToLocal(rotation);
        EXPECT_NEAR(std::fabs(rotation.w), 1.0f, 1e-6f) << "half turn undone";
        EXPECT_FLOAT_EQ(deepest.GetGlobalUniformScale(), 2.0f);

        float const x = 1.0f - 2.0f * (depth - 1.0f);
        ExpectVector(deepest.GetTranslation(kGlobal), x, 0.0f, 0.0f, "turned translation");
        Quaternion const global = deepest.GetRotation(kGlobal);
        EXPECT_NEAR(std::fabs(global.z), 1.0f, 1e-6f) << "the top's half turn";
        Vector3 point(0.5f, 0.0f, 0.0f);
        deepest.LocalToGlobal(point, true, true, true, true);
        ExpectVector(point, x - 1.0f, 0.0f, 0.0f, "point");
        deepest.GlobalToLocal(point, true, true, true, true);
        ExpectVector(point, 0.5f, 0.0f, 0.0f, "point brought back");
        Sphere sphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
        deepest.LocalToGlobal(sphere);
        ExpectVector(sphere.GetCenter(), x, 0.0f, 0.0f, "sphere centre");

        chain.Release();
    });
}

// The walks a frame makes over a hierarchy: transforms and volumes brought
// up to date children first, marks spread down, flags set on every level.
TEST(ObjectDeepHierarchy, HierarchyWalksReachTheDeepestObject)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        Object *root = chain.root;
        Object *deepest = chain.deepest;
        EXPECT_TRUE(root->Update(true));
        EXPECT_TRUE(root->IsUpToDate(true));
        // A group's box is its sub-objects': down the chain, that is the
        // deepest object's unit box about its place.
        float const depth = float(kDepth);
        ExpectVector(root->GetBoundingBox().GetMin(), depth - 0.5f, -0.5f, -0.5f, "top box min");
        ExpectVector(root->GetBoundingBox().GetMax(), depth + 0.5f, 0.5f, 0.5f, "top box max");

        root->InvalidateBoundingVolumes(true);
        EXPECT_FALSE(deepest->AreBoundingVolumesUpToDate());
        EXPECT_FALSE(root->IsUpToDate(true));
        root->GetTransform().Translate(Vector3(0.0f, 1.0f, 0.0f), kParent);
        EXPECT_FALSE(deepest->GetTransform().IsUpToDate());
        root->UpdateBoundingVolumes();
        EXPECT_TRUE(deepest->AreBoundingVolumesUpToDate());
        EXPECT_TRUE(root->Update(false));
        EXPECT_TRUE(root->IsUpToDate(true));
        ExpectVector(deepest->GetBoundingBox().GetCenter(), depth, 1.0f, 0.0f, "deepest box");
        ExpectVector(root->GetBoundingBox().GetMax(), depth + 0.5f, 1.5f, 0.5f, "top box max moved");

        root->SetNeverActive(true, true);
        EXPECT_TRUE(deepest->IsNeverActive());
        root->SetNeverActive(false, true);
        EXPECT_FALSE(deepest->IsNeverActive());
        // Not recursive: the sub-objects keep theirs.
        root->SetNeverActive(true, false);
        EXPECT_TRUE(root->IsNeverActive());
        EXPECT_FALSE(root->GetChildAt(0)->IsNeverActive());
        EXPECT_FALSE(deepest->IsNeverActive());

        // The last reference on the top destroys the chain, one object after
        // another.
        chain.Release();
    });
}

// An update that moves an object tells its attributes, however deep it
// sits: a camera one unit along the deepest object's x axis stands at
// x = depth + 1, and its view follows the top when the top moves.
TEST(ObjectDeepHierarchy, AnUpdateTellsTheAttributesOfEveryObjectItMoves)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        Object *camera = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeCamera, 0);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(chain.deepest->GetGroupAttributes()->AddSubObject(camera, false));
        camera->Release();
        camera->GetTransform().SetTranslation(Vector3(1.0f, 0.0f, 0.0f), kParent);
        float const depth = float(kDepth);
        EXPECT_TRUE(chain.root->Update(false));
        ExpectVector(camera->GetCameraAttributes()->GetViewInvMatrix().GetTranslation(), depth + 1.0f, 0.0f,
                     0.0f, "camera's place");
        chain.root->GetTransform().Translate(Vector3(0.0f, 0.0f, 2.0f), kParent);
        EXPECT_TRUE(chain.root->Update(false));
        ExpectVector(camera->GetCameraAttributes()->GetViewInvMatrix().GetTranslation(), depth + 1.0f, 0.0f,
                     2.0f, "camera's place moved");
        chain.Release();
    });
}

// Runs `walk` with one allocation failing after `after` that succeed, and
// gives the number of warnings it logged.
template <class Walk> size_t WarningsWithAFailedAllocation(uint32_t after, Walk walk)
{
    TestSupport::LogLineRecorder::Start();
    Memory::FailAllocations(1, after);
    walk();
    Memory::FailAllocations(0);
    TestSupport::LogLineRecorder::Stop();
    size_t warnings = 0;
    for (TestSupport::LogLine const &line : TestSupport::LogLineRecorder::Lines())
        warnings += line.level == 'W' ? 1 : 0;
    return warnings;
}

// A walk whose list cannot grow says so once and leaves what it did not
// reach out of date, for the next walk to bring up to date. The lists start
// with room for four objects and double: the sixth allocation is the one
// for the sixty-fifth level.
TEST(ObjectDeepHierarchy, WalksOutOfMemoryWarnOnceAndLeaveTheRestToTheNext)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        Object *root = chain.root;
        Object *deepest = chain.deepest;
        float const depth = float(kDepth);
        EXPECT_TRUE(root->Update(true));

        // Not knowing is not up to date.
        EXPECT_EQ(WarningsWithAFailedAllocation(0, [&] { EXPECT_FALSE(root->IsUpToDate(true)); }), 1u);
        EXPECT_TRUE(root->IsUpToDate(true));

        float y = 0.0f;
        for (uint32_t after : {0u, 5u}) {
            SCOPED_TRACE(after);
            root->GetTransform().Translate(Vector3(0.0f, 1.0f, 0.0f), kParent);
            y += 1.0f;
            EXPECT_EQ(WarningsWithAFailedAllocation(after, [&] { EXPECT_TRUE(root->Update(false)); }), 1u);
            EXPECT_FALSE(deepest->GetTransform().IsUpToDate());
            EXPECT_FALSE(root->IsUpToDate(true));
            EXPECT_TRUE(root->Update(false));
            EXPECT_TRUE(root->IsUpToDate(true));
            ExpectVector(deepest->GetBoundingBox().GetCenter(), depth, y, 0.0f, "deepest box");
            ExpectVector(root->GetBoundingBox().GetMax(), depth + 0.5f, y + 0.5f, 0.5f, "top box max");

            root->InvalidateBoundingVolumes(true);
            EXPECT_EQ(WarningsWithAFailedAllocation(after, [&] { root->UpdateBoundingVolumes(); }), 1u);
            EXPECT_FALSE(root->AreBoundingVolumesUpToDate());
            root->UpdateBoundingVolumes();
            EXPECT_TRUE(root->IsUpToDate(true));
        }

        // Marks spread down as far as the list lets them: the top at least.
        EXPECT_EQ(WarningsWithAFailedAllocation(0, [&] { root->InvalidateBoundingVolumes(true); }), 1u);
        EXPECT_FALSE(root->AreBoundingVolumesUpToDate());
        chain.Release();
    });
}

// Conversions up a chain too long for the memory left keep the value they
// were given (a scale of 1), with one warning; the first sixteen levels
// need no allocation, the seventeenth the first.
TEST(ObjectDeepHierarchy, ConversionsOutOfMemoryWarnAndKeepTheirValue)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        chain.root->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
        Transform const &deepest = chain.deepest->GetTransform();
        float scale = 0.0f;
        EXPECT_EQ(WarningsWithAFailedAllocation(0, [&] { scale = deepest.GetGlobalUniformScale(); }), 1u);
        EXPECT_EQ(scale, 1.0f);
        Vector3 v(3.0f, 4.0f, 5.0f);
        EXPECT_EQ(WarningsWithAFailedAllocation(0, [&] { deepest.GlobalToLocal(v, true, true, true, true); }),
                  1u);
        ExpectVector(v, 3.0f, 4.0f, 5.0f, "vector kept");
        Quaternion q(0.0f, 0.0f, 1.0f, 0.0f);
        EXPECT_EQ(WarningsWithAFailedAllocation(0, [&] { deepest.GlobalToLocal(q); }), 1u);
        EXPECT_EQ(q.z, 1.0f);
        EXPECT_EQ(q.w, 0.0f);
        // With memory, the same calls convert.
        EXPECT_FLOAT_EQ(deepest.GetGlobalUniformScale(), 2.0f);
        chain.Release();
    });
}

// Destroying a chain gives back every block it took: the memory in use
// shown to scripts comes back to what it was before the chain was built,
// also when no memory is left to take.
TEST(ObjectDeepHierarchy, DestroyingAChainGivesBackItsMemory)
{
    TestSupport::RunOnSmallStack([] {
        uint32_t const blocks = Memory::GetAllocCount();
        uint32_t const bytes = Memory::GetAllocSize();
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        EXPECT_GT(Memory::GetAllocCount(), blocks);
        chain.Release();
        EXPECT_EQ(Memory::GetAllocCount(), blocks);
        EXPECT_EQ(Memory::GetAllocSize(), bytes);

        // Waiting needs no memory: with every allocation failing, a chain
        // is still destroyed one object after another, and whole.
        ASSERT_TRUE(chain.Build(kDepth));
        Memory::FailAllocations(UINT32_MAX);
        chain.Release();
        Memory::FailAllocations(0);
        EXPECT_EQ(Memory::GetAllocCount(), blocks);
        EXPECT_EQ(Memory::GetAllocSize(), bytes);
    });
}

// A new leaf joins the deepest object of a chain: it is nobody's ancestor,
// and a chain's deepest object cannot take the top under it.
TEST(ObjectDeepHierarchy, ParentingIntoADeepChainRefusesCycles)
{
    TestSupport::RunOnSmallStack([] {
        Chain chain;
        ASSERT_TRUE(chain.Build(kDepth));
        EXPECT_TRUE(chain.root->IsAncestorOf(chain.deepest));
        EXPECT_FALSE(chain.deepest->IsAncestorOf(chain.root));
        EXPECT_FALSE(chain.deepest->GetGroupAttributes()->AddSubObject(chain.root, false));
        EXPECT_EQ(chain.root->GetParent(), nullptr);
        Object *leaf = Chain::NewGroup();
        EXPECT_FALSE(leaf->IsAncestorOf(chain.root));
        EXPECT_TRUE(chain.deepest->GetGroupAttributes()->AddSubObject(leaf, true));
        EXPECT_TRUE(chain.root->IsAncestorOf(leaf));
        leaf->Release();
        chain.Release();
    });
}

} // namespace
} // namespace Tovarin::EngineCore::ObjectDeepHierarchyTests
