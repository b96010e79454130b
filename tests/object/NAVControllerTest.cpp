/*
 * Drives walkers over a small grid mesh frame by frame and checks where they stand, how fast they
 * go and which nodes they hold. The fixture loads the mesh into a scene's navigation manager, and
 * AddWalker puts objects on its nodes. Setting a target only records it; the path is searched for
 * when a frame of non-zero length runs. Walkers affect each other through the in-use marks kept by
 * the manager, so the tests compare those marks with each walker's own state.
 */
#include "kernel/KernelTestSupport.h"

#include "TempFolder.h"
#include "files/File.h"
#include "foundation/Memory.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/NAVController.h"
#include "scene/NavigationTestSupport.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"

#include <string>
#include <vector>

namespace Tovarin::EngineCore::KernelTest {

namespace {

// A scene whose navigation mesh is a 6 x 6 grid of spacing 2: node (i, j)
// has index i * 6 + j and stands at (2i, 0, 2j).
class NAVControllerTest : public KernelFixture
{
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        // New also stores the scene in pScene, which Nav() dereferences below, so a failure has to
        // stop here.
        ASSERT_NE(Memory::New(pScene, String("Paths")), nullptr);
        std::string const path = oFolder.Put("nav.bin", TestSupport::GridSectionV6(6, 6, 2.0f).String());
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(Nav()->Load(file));
    }
    void TearDown() override
    {
        // Reverse of SetUp: the scene was made after the base fixture's set-up, so it goes before
        // the base tear-down.
        pScene->Release();
        KernelFixture::TearDown();
    }
    SceneNavigationManager *Nav() const { return pScene->GetNavigationManager(); }
    NAVController *AddWalker(uint32_t id, uint32_t node)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        EXPECT_NE(object, nullptr);
        object->SetID(id);
        EXPECT_TRUE(pScene->RestoreObject(object));
        // Drops the creation reference; the scene's own reference keeps the object alive for the
        // rest of the test.
        object->Release();
        EXPECT_TRUE(object->CreateNAVController());
        NAVController *nav = object->GetNAVController();
        // Placing the controller on a node also moves the object to that node's position and marks
        // the node in use.
        nav->SetCurrentNode(node);
        return nav;
    }
    static Vector3 Where(NAVController const *nav)
    {
        return nav->GetObject()->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    }
    // Scans by index, so the result is in ascending order and can be compared with a literal list.
    std::vector<uint32_t> HeldNodes() const
    {
        std::vector<uint32_t> held;
        for (uint32_t i = 0; i < Nav()->GetNodeCount(); ++i)
            if (Nav()->IsNodeInUseAt(i))
                held.push_back(i);
        return held;
    }

    TestSupport::TempFolder oFolder;
    Scene *pScene = nullptr;
};

TEST_F(NAVControllerTest, WalksAStraightPathAcceleratingUpToTheLimit)
{
    NAVController *walker = AddWalker(1, 0);
    EXPECT_EQ(Where(walker), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(HeldNodes(), std::vector<uint32_t>{0});
    // Node 24 is (4, 0), at x = 8, so the path runs straight along x through 6, 12 and 18.
    ASSERT_TRUE(walker->SetTargetNode(24));
    walker->SetSpeedLimit(3.0f);
    walker->SetAcceleration(20.0f);
    float lastX = 0.0f;
    float expectedSpeed = 0.0f;
    int frames = 0;
    // The frame cap keeps a walker that never arrives from hanging the test; the assertion after
    // the loop then fails.
    for (; frames < 200 && walker->GetCurrentNode() != 24; ++frames) {
        walker->RunOneFrame(0.1f);
        // Each frame adds 20 * 0.5 * 0.1 = 1, so the speed goes 1, 2, 3 and then stays at the
        // limit.
        expectedSpeed = std::min(3.0f, expectedSpeed + 20.0f * 0.5f * 0.1f);
        ASSERT_FLOAT_EQ(walker->GetCurrentSpeed(), expectedSpeed) << frames;
        Vector3 const p = Where(walker);
        EXPECT_NEAR(p.z, 0.0f, 1e-5f) << frames;
        EXPECT_GE(p.x, lastX) << frames;
        lastX = p.x;
        EXPECT_NEAR(walker->GetTargetNodeDistance(), 8.0f - p.x, 1e-4f) << frames;
    }
    ASSERT_EQ(walker->GetCurrentNode(), 24u);
    // The last step ends on the node without moving the object further.
    EXPECT_NEAR(Where(walker).x, 8.0f, 0.3f);
    EXPECT_EQ(HeldNodes(), std::vector<uint32_t>{24});
    // Arrival alone does not clear the target; it takes one more frame to drop it and bring the
    // speed to zero.
    walker->RunOneFrame(0.1f);
    EXPECT_EQ(walker->GetTargetNode(), NAVController::kNoNode);
    EXPECT_EQ(walker->GetCurrentSpeed(), 0.0f);
    EXPECT_EQ(walker->GetTargetNodeDistance(), 0.0f);
    // A frame time of zero does nothing.
    walker->SetTargetNode(30);
    walker->RunOneFrame(0.0f);
    EXPECT_EQ(walker->GetCurrentPathNodeCount(), 0u);
}

TEST_F(NAVControllerTest, OneFrameCrossesSeveralSegmentsHoldingAndReleasingInOrder)
{
    NAVController *walker = AddWalker(1, 0);
    walker->SetSpeedLimit(50.0f);
    // High enough to reach the limit in one frame: 1000 * 0.5 * 0.1 = 50, which covers 50 * 0.1 =
    // 5 units.
    walker->SetAcceleration(1000.0f);
    ASSERT_TRUE(walker->SetTargetNode(24));
    walker->RunOneFrame(0.1f); // 5 units: past nodes 6 and 12, a unit towards 18
    EXPECT_EQ(walker->GetCurrentNode(), 12u);
    EXPECT_EQ(walker->GetNextNode(), 18u);
    // Between two nodes the walker holds both the one it left and the one it is heading for; 0 and
    // 6 are already released.
    EXPECT_EQ((HeldNodes()), (std::vector<uint32_t>{12, 18}));
    EXPECT_NEAR(Where(walker).x, 5.0f, 0.2f);
    EXPECT_NEAR(walker->GetCurrentVelocity().Length(), 50.0f, 1e-3f);
}

TEST_F(NAVControllerTest, AnOccupiedNodeMakesItWaitThenTheSearchRoutesAround)
{
    NAVController *walker = AddWalker(1, 0);
    walker->SetSpeedLimit(4.0f);
    walker->SetAcceleration(100.0f);
    ASSERT_TRUE(walker->SetTargetNode(24));
    walker->RunOneFrame(0.1f);
    ASSERT_EQ(walker->GetCurrentPathNodeCount(), 4u); // 24, 18, 12, 6
    // The blocker arrives after the path through 12 was found and before the walker holds 12, so
    // the walker meets it on the way.
    NAVController *blocker = AddWalker(2, 12);
    ASSERT_TRUE(Nav()->IsNodeInUseAt(12));

    int frames = 0;
    while (frames < 50 && walker->GetCurrentSpeed() > 0.0f) {
        walker->RunOneFrame(0.1f);
        ++frames;
    }
    ASSERT_EQ(walker->GetCurrentSpeed(), 0.0f);
    EXPECT_EQ(walker->GetCurrentNode(), 6u);
    EXPECT_EQ(walker->GetCurrentVelocity(), Vector3(0.0f, 0.0f, 0.0f));
    Vector3 const stopped = Where(walker);
    // The stopping frame waited 0.1 s; waiting up to the maximum (1 s)
    // keeps the path, past it the path goes.
    for (int k = 0; k < 3; ++k) {
        walker->RunOneFrame(0.25f);
        EXPECT_EQ(Where(walker), stopped);
        EXPECT_GT(walker->GetCurrentPathNodeCount(), 0u) << k;
    }
    // The wait so far is 0.1 + 3 * 0.25 = 0.85 s; this frame takes it to 1.1 s, past the maximum.
    walker->RunOneFrame(0.25f);
    EXPECT_EQ(walker->GetCurrentPathNodeCount(), 0u);

    // With the path gone, the next frames search again while 12 is in use, so the new path must
    // avoid it.
    for (frames = 0; frames < 200 && walker->GetCurrentNode() != 24; ++frames) {
        walker->RunOneFrame(0.1f);
        ASSERT_NE(walker->GetCurrentNode(), 12u);
    }
    EXPECT_EQ(walker->GetCurrentNode(), 24u);
    EXPECT_EQ(blocker->GetCurrentNode(), 12u);
    EXPECT_EQ((HeldNodes()), (std::vector<uint32_t>{12, 24}));
}

TEST_F(NAVControllerTest, PathLengthLimitTargetsAndOffsets)
{
    NAVController *walker = AddWalker(1, 0);
    // Nodes 6 and 12 lie 2 and 4 units along; 18 would make 6, over the limit, so the target is
    // cut back to 12.
    walker->SetPathMaxLength(5.0f);
    ASSERT_TRUE(walker->SetTargetNode(24));
    walker->RunOneFrame(0.1f);
    EXPECT_EQ(walker->GetTargetNode(), 12u);
    ASSERT_EQ(walker->GetCurrentPathNodeCount(), 2u);
    // The path is stored from the target backwards and leaves out the starting node.
    EXPECT_EQ(walker->GetCurrentPathNodeAt(0), 12u);

    walker->SetYOffset(2.0f);
    // Setting the same offset twice must not add up: the height stays 2, not 4.
    walker->SetYOffset(2.0f);
    EXPECT_NEAR(Where(walker).y, 2.0f, 1e-6f);

    // The current node as target is cleared by the next frame; nodes past
    // the mesh are refused.
    NAVController *other = AddWalker(2, 35);
    EXPECT_TRUE(other->SetTargetNode(35));
    other->RunOneFrame(0.1f);
    EXPECT_EQ(other->GetTargetNode(), NAVController::kNoNode);
    EXPECT_FALSE(other->SetTargetNode(36));
    // An index off the mesh leaves the walker with no node, and the one it held is released.
    other->SetCurrentNode(99);
    EXPECT_EQ(other->GetCurrentNode(), NAVController::kNoNode);
    EXPECT_FALSE(Nav()->IsNodeInUseAt(35));

    // A disabled node is refused by the nearest-node placement.
    other->GetObject()->GetTransform().SetTranslation(Vector3(10.1f, 0.0f, 9.9f), Transform::kSpaceGlobal);
    // From (10.1, 0, 9.9) node 35 is nearest, but disabled. Node 34 at (10, 0, 8) is about 1.90
    // away and node 29 at (8, 0, 10) about 2.10, so 34 is taken.
    Nav()->SetNodeDisabledAt(35, true);
    other->SetNearestCurrentNode();
    EXPECT_EQ(other->GetCurrentNode(), 34u);
    EXPECT_TRUE(other->Reinit());
    EXPECT_FALSE(Nav()->IsNodeInUseAt(34));
}

// A walker whose mesh was replaced by a smaller one stands on a node that
// is no longer there: with no path to follow it stays put.
TEST_F(NAVControllerTest, ACurrentNodeOffTheMeshFollowsNoPath)
{
    NAVController *walker = AddWalker(1, 30);
    // Node 4 exists in both meshes, as the 3 x 3 grid has nodes 0 to 8; only the walker's own node
    // 30 falls off.
    ASSERT_TRUE(walker->SetTargetNode(4));
    walker->ResetCurrentPath();
    std::string const path = oFolder.Put("small.bin", TestSupport::GridSectionV6(3, 3, 2.0f).String());
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
    ASSERT_TRUE(Nav()->Load(file));
    // Loading a mesh does not touch the walker's node index, so the stale 30 is what the next
    // frame starts from.
    ASSERT_EQ(walker->GetCurrentNode(), 30u);
    Vector3 const before = Where(walker);
    EXPECT_TRUE(walker->RunOneFrame(0.1f));
    EXPECT_EQ(walker->GetCurrentPathNodeCount(), 0u);
    EXPECT_EQ(Where(walker), before);
}

} // namespace

} // namespace Tovarin::EngineCore::KernelTest
