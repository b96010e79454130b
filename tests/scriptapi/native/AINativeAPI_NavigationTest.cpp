/*
 * Drives the engine's navigation callbacks by numeric id, as a plug-in would, against a real scene
 * with a small loaded mesh. Objects and the scene go in as handle records; the answers come back
 * in aResults, which the tests read as one text through Text or as numbers through N. Each call
 * overwrites aResults, so a number needed later is copied out first. An object has no navigation
 * controller until setNearestNode places it, so the tests that steer or configure an object place
 * it first. Frames are run only where the object has to plan and walk a path.
 */
#include "tests/scriptapi/native/NativeObjectFixture.h"
#include "tests/scriptapi/native/NativeResultText.h"

#include "TempFolder.h"
#include "files/File.h"
#include "object/controllers/NAVController.h"
#include "scene/NavigationTestSupport.h"
#include "scene/SceneNavigationManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace AINativeAPI_NavigationTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::NativeObjectFixtureSupport;
using Record = KVRX::AIVariable;

// API ids of the navigation package.
namespace Id {
// pCall picks the callback by the number alone; the names serve the reader. None of the ids is 0,
// which the settings test uses to mark a row that has no setter.
constexpr unsigned int setTargetNode = 0x73239262u;
constexpr unsigned int setAcceleration = 0x215C1BC6u;
constexpr unsigned int getAcceleration = 0xEF42E1EAu;
constexpr unsigned int setSpeedLimit = 0x70D7CB86u;
constexpr unsigned int getSpeedLimit = 0x046907CAu;
constexpr unsigned int setHeightOffset = 0xCE9FAAFAu;
constexpr unsigned int getHeightOffset = 0x008150D6u;
constexpr unsigned int getNode = 0xF046C0B1u;
constexpr unsigned int getTargetNode = 0x079D5E2Eu;
constexpr unsigned int getTargetNodeDistance = 0x692AC3D4u;
constexpr unsigned int getSpeed = 0xB583F1DBu;
constexpr unsigned int getVelocity = 0xAF694808u;
constexpr unsigned int setRandomTargetNode = 0xA3FFB4A8u;
constexpr unsigned int setNearestTargetNode = 0x64960E87u;
constexpr unsigned int setNearestNode = 0x53E5A216u;
constexpr unsigned int setPathMaxLength = 0x643F7A15u;
constexpr unsigned int getPathMaxLength = 0x5629080Cu;
constexpr unsigned int getPathNodeCount = 0xB740E8F4u;
constexpr unsigned int getPathNodeAt = 0x0451EEC5u;
constexpr unsigned int enableNodesInBox = 0xA0299941u;
constexpr unsigned int enableNode = 0x667B9821u;
constexpr unsigned int getNodeTranslation = 0x86AC0B9Du;
constexpr unsigned int isNodeOnBorder = 0x1019F515u;
constexpr unsigned int isNodeEnabled = 0x643A6224u;
constexpr unsigned int isNodeInUse = 0xBD901EC2u;
constexpr unsigned int setWaitTimeout = 0x7DF10288u;
constexpr unsigned int getWaitTimeout = 0x02EFB1FFu;
} // namespace Id

// A scene whose navigation mesh is a 3 x 3 grid of spacing 2: node (i, j)
// is number 3i + j and stands at (2i, 0, 2j); all but node 4 lie on the
// border.
class NativeNavigationTest : public NativeObjectFixture
{
protected:
    // The base fixture runs first because the steps after it use pScene. A failed ASSERT here
    // keeps the test body from running, so no test works on a scene without its mesh.
    void SetUp() override
    {
        NativeObjectFixture::SetUp();
        std::string const path = oFolder.Put("nav.bin", TestSupport::GridSectionV6(3, 3, 2.0f).String());
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(pScene->GetNavigationManager()->Load(file));
        // Enabled loops over exactly nine nodes, and the tests use 9 as the first number that
        // names no node, so both depend on this count.
        ASSERT_EQ(pScene->GetNavigationManager()->GetNodeCount(), 9u);
    }

    // The results a call wrote, as text (DescribeResults). The records hold
    // a stale 7 before the call, as a plug-in's array may: every nil
    // answered must be written.
    std::string Text(unsigned int id, std::vector<Record> const &arguments)
    {
        // The callback gets a pointer into this member, so the records stay in place after the
        // call returns, until the vector is next assigned.
        aArguments = arguments;
        for (Record &result : aResults)
            result = 7;
        // The callback runs before DescribeResults reads the array, and its returned count says
        // how many records become text: a failed getNodeTranslation gives "nil nil nil", not a
        // single nil.
        return DescribeResults(aResults, pCall(id, int(aArguments.size()), aArguments.data(), aResults));
    }
    // Whether each node of the grid is enabled, as "1" and "0".
    std::string Enabled()
    {
        // The position in the text is the node number, so "111101111" means that only node 4 is
        // disabled. It makes nine calls through Text and so overwrites aResults.
        Record const scene = H(pScene, AIStack::eHandleScene);
        std::string flags;
        for (unsigned int node = 0; node < 9; ++node)
            flags += Text(Id::isNodeEnabled, {scene, node}) == "true" ? "1" : "0";
        return flags;
    }
    Vector3 Where(Object const *object) const
    {
        return object->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    }

    TestSupport::TempFolder oFolder;
};

// ---------------------------------------------------------------------------
// Placing and targeting

TEST_F(NativeNavigationTest, PlacedObjectIsSentToTheNodeNearestAnotherObject)
{
    // The walker stands closest to node 0 at (0, 0, 0) and the marker closest to node 8 at (4, 0,
    // 4), so the two ends of the path are opposite corners of the grid.
    Object *walker = AddObject(Object::kTypeDummy, Vector3(0.3f, 0.0f, 0.2f));
    Object *marker = AddObject(Object::kTypeDummy, Vector3(3.9f, 0.0f, 4.2f));
    Record const w = H(walker);
    Record const m = H(marker);
    Record const scene = H(pScene, AIStack::eHandleScene);
    // No controller yet: no target, and the failure values.
    EXPECT_EQ(Text(Id::setTargetNode, {w, 8u}), "false");
    // This is the largest float written with six digits: an object without a controller answers
    // that its path length has no practical limit.
    EXPECT_EQ(Text(Id::getPathMaxLength, {w}), "3.40282e+38");
    EXPECT_EQ(Text(Id::getNode, {w}), "nil");
    EXPECT_EQ(Text(Id::setNearestTargetNode, {w, m}), "false");
    // The refused calls above must not create a controller as a side effect.
    EXPECT_FALSE(walker->HasNAVController());

    // Placing makes the controller and stands the object on node 0.
    EXPECT_EQ(Text(Id::setNearestNode, {w, w}), "true");
    // Fatal, because the code below dereferences GetNAVController() without a test.
    ASSERT_TRUE(walker->HasNAVController());
    EXPECT_EQ(Text(Id::getNode, {w}), "0");
    EXPECT_EQ(Where(walker), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Text(Id::isNodeInUse, {scene, 0u}), "true");
    EXPECT_EQ(Text(Id::isNodeInUse, {scene, 1u}), "false");

    // A node number equal to the count names no node.
    EXPECT_EQ(Text(Id::setTargetNode, {w, 9u}), "false");
    EXPECT_EQ(Text(Id::getTargetNode, {w}), "nil");
    // -1 has to be refused too, whether it is taken as negative or as a very large unsigned
    // number.
    EXPECT_EQ(Text(Id::setTargetNode, {w, -1}), "false");

    // The node is searched from the marker's position, but the target is given to the walker.
    EXPECT_EQ(Text(Id::setNearestTargetNode, {w, m}), "true");
    EXPECT_EQ(Text(Id::getTargetNode, {w}), "8");
    // With 20 for the acceleration and frames of 0.1 s, the speed can grow by 2 in one frame,
    // which is the whole limit, so a single frame is enough to see movement.
    Call(Id::setSpeedLimit, {w, 2.0f});
    Call(Id::setAcceleration, {w, 20.0f});
    pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
    ASSERT_EQ(Call(Id::getPathNodeCount, {w}), 1);
    unsigned int const count = unsigned(N(0));
    // Fatal, because count - 1 below is unsigned and would wrap round for an empty path.
    ASSERT_GT(count, 0u);
    // Goal end first; the last entry is the next node walked to.
    EXPECT_EQ(Text(Id::getPathNodeAt, {w, 0u}), "8");
    EXPECT_EQ(Text(Id::getPathNodeAt, {w, count}), "nil");
    ASSERT_EQ(Call(Id::getPathNodeAt, {w, count - 1}), 1);
    // Copied before the next call replaces the result.
    unsigned int const next = unsigned(N(0));
    EXPECT_EQ(next, walker->GetNAVController()->GetNextNode());
    EXPECT_EQ(Text(Id::isNodeInUse, {scene, next}), "true");
    ASSERT_EQ(Call(Id::getSpeed, {w}), 1);
    EXPECT_GT(N(0), 0.0f);
    ASSERT_EQ(Call(Id::getTargetNodeDistance, {w}), 1);
    EXPECT_GT(N(0), 0.0f);
    // The first step may lead along x, along z or along both. From node 0 to node 8 neither should
    // be negative, so the sum is tested instead of one component.
    ASSERT_EQ(Call(Id::getVelocity, {w}), 3);
    EXPECT_GT(N(0) + N(2), 0.0f);

    // At 2 units a second a frame covers 0.2. Even the way along the grid's edges, 8 units, takes
    // about 40 frames, so the bound of 100 leaves room and still ends the loop if the walker gets
    // stuck.
    for (int frames = 0; frames < 100 && walker->GetNAVController()->GetCurrentNode() != 8; ++frames)
        pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
    EXPECT_EQ(Text(Id::getNode, {w}), "8");
    // The walker may count as being at node 8 shortly before it stands exactly on it, hence the
    // tolerance of 0.3, a little more than one frame's step.
    EXPECT_NEAR(Where(walker).x, 4.0f, 0.3f);
    EXPECT_NEAR(Where(walker).z, 4.0f, 0.3f);

    // The random target is drawn from the only cluster.
    EXPECT_EQ(Text(Id::setRandomTargetNode, {w}), "true");
    // The draw is random, so only its range can be checked; the type is tested first because nil
    // would mean that no target was set.
    ASSERT_EQ(Call(Id::getTargetNode, {w}), 1);
    ASSERT_TRUE(aResults[0].IsNumber());
    EXPECT_LT(N(0), 9.0f);

    // Without the other object the object leaves its node.
    EXPECT_EQ(Text(Id::setNearestNode, {w, Record()}), "true");
    EXPECT_EQ(Text(Id::getNode, {w}), "nil");
    EXPECT_EQ(Text(Id::isNodeInUse, {scene, 8u}), "false");
    // The two arguments differ: nil as the second is a valid request to leave the node, nil as the
    // first leaves no object to work on and fails.
    EXPECT_EQ(Text(Id::setNearestNode, {Record(), w}), "false");
}

TEST_F(NativeNavigationTest, PlacingPassesOverADisabledNearestNode)
{
    // The distances decide the outcome: node 4 is 0.1 away, node 7 at (4, 0, 2) 1.9, nodes 3 and 5
    // about 2.002 and node 1 2.1. The small shift in x makes node 7 the only second best once node
    // 4 is disabled.
    Object *walker = AddObject(Object::kTypeDummy, Vector3(2.1f, 0.0f, 2.0f));
    Record const w = H(walker);
    Record const scene = H(pScene, AIStack::eHandleScene);
    Call(Id::enableNode, {scene, 4u, false});
    Call(Id::enableNode, {scene, 6u, false});
    EXPECT_EQ(Text(Id::setNearestNode, {w, w}), "true");
    EXPECT_EQ(Text(Id::getNode, {w}), "7");
    EXPECT_EQ(Where(walker), Vector3(4.0f, 0.0f, 2.0f));
}

TEST_F(NativeNavigationTest, SettingsKeepTheirValuesAndLackingControllersGiveTheFailureValues)
{
    Object *walker = AddObject(Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
    Object *plain = AddObject(Object::kTypeDummy, Vector3(0.0f, 0.0f, 0.0f));
    Record const w = H(walker);
    Record const p = H(plain);
    Record const none;
    ASSERT_EQ(Text(Id::setNearestNode, {w, w}), "true");
    // The rows run in order on the same objects. A negative speed limit becomes 0 while a negative
    // acceleration is kept. For the object without a controller and for nil, the setters have no
    // effect and the getters give their fixed answers.
    struct Case
    {
        // 0 means that the row calls no setter and only checks the getter.
        unsigned int set;
        Record object;
        float value;
        unsigned int get;
        char const *expected;
    } const cases[] = {
        {Id::setSpeedLimit, w, -2.0f, Id::getSpeedLimit, "0"},
        {Id::setSpeedLimit, w, 2.5f, Id::getSpeedLimit, "2.5"},
        {Id::setAcceleration, w, -2.0f, Id::getAcceleration, "-2"},
        {Id::setWaitTimeout, w, 0.25f, Id::getWaitTimeout, "0.25"},
        {Id::setPathMaxLength, w, 3.0f, Id::getPathMaxLength, "3"},
        {Id::setHeightOffset, w, 1.5f, Id::getHeightOffset, "1.5"},
        {Id::setSpeedLimit, p, 2.0f, Id::getSpeedLimit, "0"},
        {Id::setAcceleration, p, 2.0f, Id::getAcceleration, "0"},
        {Id::setWaitTimeout, none, 2.0f, Id::getWaitTimeout, "0"},
        {Id::setHeightOffset, p, 2.0f, Id::getHeightOffset, "0"},
        {Id::setPathMaxLength, p, 2.0f, Id::getPathMaxLength, "3.40282e+38"},
        {0, p, 0.0f, Id::getSpeed, "0"},
        {0, p, 0.0f, Id::getTargetNodeDistance, "0"},
        {0, none, 0.0f, Id::getPathNodeCount, "0"},
        {0, p, 0.0f, Id::getVelocity, "0 0 0"},
        {0, p, 0.0f, Id::getTargetNode, "nil"},
        {0, none, 0.0f, Id::getNode, "nil"},
        {0, p, 0.0f, Id::setRandomTargetNode, "false"},
    };
    for (Case const &c : cases) {
        if (c.set != 0) {
            // Setters answer no results at all, even when the object is nil or has no controller.
            EXPECT_EQ(Call(c.set, {c.object, c.value}), 0);
        }
        EXPECT_EQ(Text(c.get, {c.object}), c.expected) << std::hex << c.set << " then " << c.get;
    }
    // None of the setters in the table may have created a controller for this object.
    EXPECT_FALSE(plain->HasNAVController());
    // The height offset lifts the object by the change.
    EXPECT_EQ(Where(walker), Vector3(0.0f, 1.5f, 0.0f));
    // Going from 1.5 to 0.5 is a change of -1, so the object sinks from y = 1.5 to 0.5; the new
    // offset is not added on top of the old one.
    Call(Id::setHeightOffset, {w, 0.5f});
    EXPECT_EQ(Where(walker), Vector3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(Text(Id::getPathNodeAt, {p, 0u}), "nil");
}

// ---------------------------------------------------------------------------
// The scene's nodes

TEST_F(NativeNavigationTest, NodesAreReadEnabledAndDisabledAndTheCountNamesNone)
{
    Record const scene = H(pScene, AIStack::eHandleScene);
    Record const none;
    struct Case
    {
        unsigned int id;
        std::vector<Record> arguments;
        char const *expected;
    };
    // Node 5 is 3 * 1 + 2, so it stands at (2, 0, 4). A bad node number or a nil scene still
    // yields three nils for a translation, and false for the yes-or-no questions.
    std::vector<Case> const cases = {
        {Id::getNodeTranslation, {scene, 5u}, "2 0 4"},
        {Id::getNodeTranslation, {scene, 9u}, "nil nil nil"},
        {Id::getNodeTranslation, {scene, -1}, "nil nil nil"},
        {Id::getNodeTranslation, {none, 5u}, "nil nil nil"},
        {Id::isNodeOnBorder, {scene, 4u}, "false"},
        {Id::isNodeOnBorder, {scene, 3u}, "true"},
        {Id::isNodeOnBorder, {scene, 9u}, "false"},
        {Id::isNodeEnabled, {scene, 4u}, "true"},
        {Id::isNodeEnabled, {scene, 9u}, "false"},
        {Id::isNodeEnabled, {none, 4u}, "false"},
        {Id::isNodeInUse, {scene, 9u}, "false"},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Text(c.id, c.arguments), c.expected) << std::hex << c.id;

    Call(Id::enableNode, {scene, 4u, false});
    EXPECT_EQ(Enabled(), "111101111");
    // The count is no node: nothing changes.
    Call(Id::enableNode, {scene, 9u, false});
    Call(Id::enableNode, {none, 3u, false});
    EXPECT_EQ(Enabled(), "111101111");
    // A number reads as true.
    Call(Id::enableNode, {scene, 4u, 0.0f});
    // The value passed was 0.0f, and node 4 is enabled all the same: only the boolean false
    // disables.
    EXPECT_EQ(Enabled(), "111111111");

    // Corners in any order; the bounds are inside.
    Call(Id::enableNodesInBox, {scene, 2.0f, 5.0f, 2.0f, 0.0f, 0.0f, 0.0f, false});
    // The box spans 0 to 2 in x and z, so it takes nodes 0, 1, 3 and 4, those on its faces
    // included.
    EXPECT_EQ(Enabled(), "001001111");
    Call(Id::enableNodesInBox, {scene, 4.0f, -1.0f, 4.0f, 2.0f, 1.0f, 2.0f, false});
    // This box spans 2 to 4 in x and z and takes nodes 4, 5, 7 and 8. Nodes 4 and the earlier ones
    // stay disabled, which leaves only 2 and 6.
    EXPECT_EQ(Enabled(), "001000100");
    Call(Id::enableNodesInBox, {none, -9.0f, -9.0f, -9.0f, 9.0f, 9.0f, 9.0f, true});
    EXPECT_EQ(Enabled(), "001000100");
    Call(Id::enableNodesInBox, {scene, 10.0f, 0.0f, 10.0f, -10.0f, 5.0f, -10.0f, true});
    // The box starts at y = 0, the height of every node, so this also shows that the lower bound
    // in y is inside.
    EXPECT_EQ(Enabled(), "111111111");
}

} // namespace AINativeAPI_NavigationTests
