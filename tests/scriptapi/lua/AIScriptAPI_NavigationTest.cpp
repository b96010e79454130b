/*
 * Drives the navigation package on a small grid mesh and checks both what scripts read back and
 * where the objects stand. The fixture writes the mesh to a temporary file, loads it into the
 * scene's navigation manager and keeps the objects that scripts address as obj(i). An object has
 * to be placed on a node before it accepts a target, and it walks only while the scene runs
 * frames. The tests cover a complete walk, the settings of a placed object, the node flags, and
 * how placing and targeting choose among enabled nodes.
 */
#include "scriptapi/lua/AIScriptAPI_Navigation.h"
#include "TempFolder.h"
#include "files/File.h"
#include "object/Object.h"
#include "object/ObjectFactory.h"
#include "object/controllers/NAVController.h"
#include "scene/NavigationTestSupport.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"
#include "scriptapi/lua/ScriptAPI.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "tests/scriptapi/lua/PackageScriptFixture.h"

#include <lua5.1/lua.hpp>

#include <string>
#include <vector>

namespace AIScriptAPI_NavigationTests {

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

using Texts = std::vector<std::string>;
using TestSupport::PackageScriptFixture;

// A scene whose navigation mesh is a 3 x 3 grid of spacing 2 (node (i, j)
// is number 3i + j and stands at (2i, 0, 2j); all but node 4 lie on the
// border), seen from a running game's Lua state as the table
// "navigation".
class NavigationPackageTest : public PackageScriptFixture
{
protected:
    // The mesh takes the same way as real data, from a file through the manager's Load. The node
    // count is asserted because the tests rely on node numbers 0 to 8, with 9 as the first invalid
    // one.
    void SetUp() override
    {
        PackageScriptFixture::SetUp();
        ASSERT_NE(Memory::New(pScene, String("Paths")), nullptr);
        std::string const path = oFolder.Put("nav.bin", TestSupport::GridSectionV6(3, 3, 2.0f).String());
        File file;
        ASSERT_TRUE(file.OpenForLoad(path.c_str(), true));
        ASSERT_TRUE(pScene->GetNavigationManager()->Load(file));
        ASSERT_EQ(pScene->GetNavigationManager()->GetNodeCount(), 9u);
        SetUpPackage(AIScriptAPI_Navigation::GetPackage());
    }

    void TearDown() override
    {
        // Each object is asked for its own scene, as some are in none and one test puts an object
        // into pBare. Objects leave their scene before being released, and the scenes go after
        // them.
        for (Object *object : aObjects) {
            if (object->GetScene() != nullptr)
                object->GetScene()->RemoveObject(object, false);
            object->Release();
        }
        pScene->Release();
        if (pBare != nullptr)
            pBare->Release();
        PackageScriptFixture::TearDown();
    }

    // An object at a place, in the scene or not.
    size_t AddObject(Vector3 const &at, bool inScene = true)
    {
        Object *object = ObjectFactory::CreateObjectInCurrentFactory(Object::kTypeDummy, 0);
        // IDs start at 1 and follow the order of creation, so they are unique within a test and
        // differ from 0.
        object->SetID(uint32_t(aObjects.size() + 1));
        object->GetTransform().SetTranslation(at, Transform::kSpaceGlobal);
        if (inScene) {
            // An ASSERT cannot be used here, because it returns without a value and this function
            // returns an index.
            EXPECT_TRUE(pScene->RestoreObject(object));
        }
        // The index returned is the one scripts use in obj(i), so the order of the AddObject calls
        // in a test matters.
        aObjects.push_back(object);
        return aObjects.size() - 1;
    }
    Vector3 Where(size_t i) const
    {
        return aObjects[i]->GetTransform().GetTranslation(Transform::kSpaceGlobal);
    }

    // Holds the mesh file written in SetUp.
    TestSupport::TempFolder oFolder;
    // A scene without a navigation mesh, when a test makes one.
    Scene *pBare = nullptr;
};

// Order, names and flags are compared entry by entry, since functions are looked up by index. The
// count is asserted first, so the loop does not run past the end.
TEST_F(NavigationPackageTest, PackageListsItsEntriesInOrder)
{
    ScriptAPIPackage &package = AIScriptAPI_Navigation::GetPackage();
    EXPECT_STREQ(package.GetName(), "navigation");
    EXPECT_EQ(pKernel->GetAIScriptAPI()->GetPackageAt(18), &package);
    char const *names[] = {
        "setTargetNode",  "setAcceleration",  "getAcceleration",     "setSpeedLimit",
        "getSpeedLimit",  "setHeightOffset",  "getHeightOffset",     "setWaitTimeout",
        "getWaitTimeout", "getNode",          "getTargetNode",       "getTargetNodeDistance",
        "getSpeed",       "getVelocity",      "setRandomTargetNode", "setNearestTargetNode",
        "setNearestNode", "setPathMaxLength", "getPathMaxLength",    "getPathNodeCount",
        "getPathNodeAt",  "enableNodesInBox", "enableNode",          "getNodeTranslation",
        "isNodeOnBorder", "isNodeEnabled",    "isNodeInUse"};
    ASSERT_EQ(package.GetFunctionCount(), 27u);
    EXPECT_EQ(package.GetConstantCount(), 0u);
    for (uint32_t i = 0; i < 27; ++i) {
        EXPECT_STREQ(package.GetFunctionAt(i)->pName, names[i]);
        EXPECT_EQ(package.GetFunctionAt(i)->iFlags, 0u);
    }
}

// The walker starts near node 0 and is placed on it, then sent to node 8,
// the far corner, where a marker stands.
TEST_F(NavigationPackageTest, PlacedObjectWalksAlongAPathToItsTarget)
{
    // Nearest to node 0 at (0, 0, 0). The marker added next is nearest to node 8, which stands at
    // (4, 0, 4) as 3 * 2 + 2 = 8.
    size_t const walker = AddObject(Vector3(0.3f, 0.0f, 0.2f));
    AddObject(Vector3(3.9f, 0.0f, 4.2f));
    // No controller yet: no target, and the getters' neutral values.
    EXPECT_EQ(Run("record(navigation.setTargetNode(obj(0), 8), navigation.getSpeedLimit(obj(0)), "
                  "navigation.getPathMaxLength(obj(0)), navigation.getNode(obj(0)))"),
              (Texts{"false 0 3.40282e+38 nil"}));
    // Neither the refused target nor the getters may create a controller as a side effect.
    EXPECT_FALSE(aObjects[walker]->HasNAVController());

    // Placing creates the controller, so the second line now shows its defaults: speed limit 10,
    // acceleration 1, wait timeout 1, no height offset and the largest float as path length, which
    // means no limit. The node stood on counts as in use, its neighbour does not.
    EXPECT_EQ(Run("record(navigation.setNearestNode(obj(0), obj(0)), navigation.getNode(obj(0))) "
                  "record(navigation.getSpeedLimit(obj(0)), navigation.getAcceleration(obj(0)), "
                  "navigation.getWaitTimeout(obj(0)), navigation.getHeightOffset(obj(0)), "
                  "navigation.getPathMaxLength(obj(0)), navigation.getSpeed(obj(0)), "
                  "navigation.getTargetNode(obj(0))) "
                  "record(navigation.isNodeInUse(scn(), 0), navigation.isNodeInUse(scn(), 1))"),
              (Texts{"true 0", "10 1 1 0 3.40282e+38 0 nil", "true false"}));
    // Exact, because placing moves the object onto the node itself and drops the offset of 0.3 and
    // 0.2.
    EXPECT_EQ(Where(walker), Vector3(0.0f, 0.0f, 0.0f));

    // The node of the marker is the target.
    EXPECT_EQ(Run("record(navigation.setNearestTargetNode(obj(0), obj(1)), navigation.getTargetNode(obj(0))) "
                  "navigation.setSpeedLimit(obj(0), 2) navigation.setAcceleration(obj(0), 20)"),
              (Texts{"true 8"}));
    ASSERT_TRUE(aObjects[walker]->HasNAVController());
    pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
    // The path is listed from its end: index 0 is the target, node 8. The valid indices stop
    // before the count, so index n gives nil.
    EXPECT_EQ(Run("local n = navigation.getPathNodeCount(obj(0)) "
                  "record(n > 0, navigation.getPathNodeAt(obj(0), 0), navigation.getPathNodeAt(obj(0), n))"),
              (Texts{"true 8 nil"}));
    Vector3 last = Where(walker);
    int frames = 0;
    // The bound ends the test if the walker gets stuck. Even 8 units along the grid's edges at
    // speed 2 take about 4 seconds, or 40 frames of a tenth, so 100 leaves ample room.
    for (; frames < 100 && aObjects[walker]->GetNAVController()->GetCurrentNode() != 8; ++frames) {
        pScene->RunOneFrame(0.1f, Scene::kAnyFrame);
        Vector3 const at = Where(walker);
        // Along the grid towards the corner: never back, never off it.
        EXPECT_GE(at.x, last.x - 1e-5f) << frames;
        EXPECT_GE(at.z, last.z - 1e-5f) << frames;
        EXPECT_LE(at.x, 4.0f + 1e-5f);
        EXPECT_LE(at.z, 4.0f + 1e-5f);
        last = at;
    }
    ASSERT_LT(frames, 100);
    // Reaching the target in a frame or two would mean that the object was moved there and did not
    // walk.
    EXPECT_GT(frames, 2);
    // The controller may name node 8 as current before the object stands exactly on it, hence the
    // wide tolerance.
    EXPECT_NEAR(Where(walker).x, 4.0f, 0.3f);
    EXPECT_NEAR(Where(walker).z, 4.0f, 0.3f);
    // Use moves along with the walker: the target is taken and the starting node is free again.
    EXPECT_EQ(Run("record(navigation.getNode(obj(0)), navigation.isNodeInUse(scn(), 8), "
                  "navigation.isNodeInUse(scn(), 0))"),
              (Texts{"8 true false"}));

    // Leaving the mesh frees the node.
    EXPECT_EQ(Run("record(navigation.setNearestNode(obj(0), nil), navigation.getNode(obj(0)), "
                  "navigation.isNodeInUse(scn(), 8))"),
              (Texts{"true nil false"}));
}

// Settings of a placed walker, and targets refused.
TEST_F(NavigationPackageTest, SettingsAndTargetsOfAPlacedObject)
{
    size_t const walker = AddObject(Vector3(0.0f, 0.0f, 0.0f));
    // Created outside any scene, so it can have no mesh of its own, but its position can still be
    // read.
    AddObject(Vector3(0.0f, 0.0f, 0.0f), false);
    // Without this placement setTargetNode would be refused for the missing node, and the cases
    // would not test the node number.
    Run("navigation.setNearestNode(obj(0), obj(0))");
    // The cases share one walker and build on each other, so their order counts: the first expects
    // nil because no target is set yet. A negative or NaN speed limit becomes 0, while a negative
    // acceleration is kept as it is. Without an object the getters give 0, not the defaults of a
    // controller. No frame runs in between, so velocity and target distance stay 0.
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        // Node 9 is the count: no such node; -1 is none.
        {"record(navigation.setTargetNode(obj(0), 9), navigation.getTargetNode(obj(0)))", {"false nil"}},
        {"record(navigation.setTargetNode(obj(0), -1), navigation.setTargetNode(obj(0), 4), "
         "navigation.getTargetNode(obj(0)), navigation.setTargetNode(obj(0), 4))",
         {"false true 4 true"}},
        {"navigation.setSpeedLimit(obj(0), -3) record(navigation.getSpeedLimit(obj(0)))", {"0"}},
        {"navigation.setSpeedLimit(obj(0), 0 / 0) record(navigation.getSpeedLimit(obj(0)))", {"0"}},
        {"navigation.setSpeedLimit(obj(0), '2.5') record(navigation.getSpeedLimit(obj(0)))", {"2.5"}},
        {"navigation.setAcceleration(obj(0), -7) navigation.setWaitTimeout(obj(0), 0.25) "
         "navigation.setPathMaxLength(obj(0), 3) "
         "record(navigation.getAcceleration(obj(0)), navigation.getWaitTimeout(obj(0)), "
         "navigation.getPathMaxLength(obj(0)))",
         {"-7 0.25 3"}},
        {"record(navigation.getVelocity(obj(0)))", {"0 0 0"}},
        {"record(navigation.getTargetNodeDistance(obj(0)))", {"0"}},
        // The random target is drawn from the only cluster.
        {"local ok = navigation.setRandomTargetNode(obj(0)) local n = navigation.getTargetNode(obj(0)) "
         "record(ok, n ~= nil and n >= 0 and n < 9)",
         {"true true"}},
        // An object out of any scene, and no object.
        {"record(navigation.setNearestNode(obj(1), obj(0)), navigation.setRandomTargetNode(obj(1)), "
         "navigation.setNearestTargetNode(obj(0), obj(1)))",
         {"false false true"}},
        {"record(navigation.setNearestNode(nil, obj(0)), navigation.setNearestTargetNode(obj(0), nil), "
         "navigation.setTargetNode(nil, 1), navigation.getAcceleration(nil), "
         "navigation.getPathMaxLength(nil), "
         "navigation.getPathNodeCount(nil), navigation.getPathNodeAt(nil, 0), navigation.getTargetNode(nil))",
         {"false false false 0 3.40282e+38 0 nil nil"}},
        {"record(navigation.getVelocity(nil))", {"0 0 0"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;
    // Being refused a place and a random target must not leave a controller on the object outside
    // the scene.
    EXPECT_FALSE(aObjects[1]->HasNAVController());

    // The height offset lifts the object by the change.
    Run("navigation.setHeightOffset(obj(0), 1.5)");
    EXPECT_EQ(Where(walker), Vector3(0.0f, 1.5f, 0.0f));
    Run("navigation.setHeightOffset(obj(0), 0.5)");
    // The object moves by the difference between the offsets, 0.5 - 1.5 = -1, from 1.5 down to
    // 0.5. Adding the new offset to the height would have given 2.
    EXPECT_EQ(Where(walker), Vector3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(Run("record(navigation.getHeightOffset(obj(0)))"), (Texts{"0.5"}));
}

// Nodes are enabled, disabled and read; a node number equal to the count
// is none.
TEST_F(NavigationPackageTest, NodeFlagsAreSetClearedAndRead)
{
    // The cases run in order on one mesh and each starts from the flags left by the one before.
    // Node 5 is i = 1, j = 2 and so stands at (2, 0, 4); an invalid node gives three nils, one for
    // each coordinate. Leaving out the last argument of enableNode disables the node. The first
    // box covers x and z from 0 to 2 and so disables nodes 0, 1, 3 and 4, of which 1, 3 and 4 lie
    // on its bounds.
    struct Case
    {
        char const *pCall;
        Texts expected;
    } const cases[] = {
        {"record(navigation.getNodeTranslation(scn(), 5))", {"2 0 4"}},
        {"record(navigation.getNodeTranslation(scn(), 9))", {"nil nil nil"}},
        {"record(navigation.getNodeTranslation(scn(), -1))", {"nil nil nil"}},
        {"record(navigation.getNodeTranslation(nil, 5))", {"nil nil nil"}},
        {"record(navigation.isNodeOnBorder(scn(), 4), navigation.isNodeOnBorder(scn(), 3), "
         "navigation.isNodeOnBorder(scn(), 9))",
         {"false true false"}},
        {"record(navigation.isNodeEnabled(scn(), 4), navigation.isNodeEnabled(scn(), 9), "
         "navigation.isNodeInUse(scn(), 9))",
         {"true false false"}},
        {"navigation.enableNode(scn(), 4, false) navigation.enableNode(scn(), 9, false) "
         "record(navigation.isNodeEnabled(scn(), 4), navigation.isNodeEnabled(scn(), 3))",
         {"false true"}},
        {"navigation.enableNode(scn(), 4, true) record(navigation.isNodeEnabled(scn(), 4))", {"true"}},
        {"navigation.enableNode(scn(), 4) record(navigation.isNodeEnabled(scn(), 4))", {"false"}},
        {"navigation.enableNode(scn(), 4, 1) record(navigation.isNodeEnabled(scn(), 4))", {"true"}},
        // Corners in any order; the bounds are inside.
        {"navigation.enableNodesInBox(scn(), 2, 5, 2, 0, 0, 0, false) local t = {} "
         "for n = 0, 8 do t[#t + 1] = navigation.isNodeEnabled(scn(), n) end record(unpack(t))",
         {"false false true false false true true true true"}},
        {"navigation.enableNodesInBox(scn(), 0, 0, 0, 4, 0, 4, true) local t = {} "
         "for n = 0, 8 do t[#t + 1] = navigation.isNodeEnabled(scn(), n) end record(unpack(t))",
         {"true true true true true true true true true"}},
    };
    for (Case const &c : cases)
        EXPECT_EQ(Run(c.pCall), c.expected) << c.pCall;
    SceneNavigationManager const &nav = *pScene->GetNavigationManager();
    // The last case has enabled every node again, so bit 512 must be clear in the raw flags of
    // node 4, which had been disabled twice.
    EXPECT_EQ(nav.GetNodeFlagsAt(4) & 512, 0);
}

// Placing skips a disabled nearest node for the nearest enabled one; a
// target is chosen only among enabled nodes.
TEST_F(NavigationPackageTest, PlacingAndTargetingPassOverDisabledNodes)
{
    // Node 4 at (2, 0, 2) is only 0.1 away but gets disabled. Of the others node 7 at (4, 0, 2) is
    // nearest with 1.9, ahead of nodes 3 and 5 at just over 2 and node 1 at 2.1.
    size_t const walker = AddObject(Vector3(2.1f, 0.0f, 2.0f));
    // Half a unit from node 3 at (2, 0, 0), which stays enabled and is therefore the expected
    // target.
    AddObject(Vector3(2.0f, 0.0f, -0.5f));
    EXPECT_EQ(
        Run("navigation.enableNode(scn(), 4, false) navigation.enableNode(scn(), 6, false) "
            "record(navigation.setNearestNode(obj(0), obj(0)), navigation.getNode(obj(0))) "
            "record(navigation.setNearestTargetNode(obj(0), obj(1)), navigation.getTargetNode(obj(0)))"),
        (Texts{"true 7", "true 3"}));
    // Placing moves the object all the way to the chosen node, however far it is; here it jumps
    // 1.9 units.
    EXPECT_EQ(Where(walker), Vector3(4.0f, 0.0f, 2.0f));

    // With every node disabled there is nowhere to stand.
    EXPECT_EQ(Run("navigation.enableNodesInBox(scn(), -1, -1, -1, 5, 1, 5, false) "
                  "record(navigation.setNearestNode(obj(1), obj(1)), navigation.getNode(obj(1)))"),
              (Texts{"false nil"}));

    // A scene without a mesh has no node at all.
    ASSERT_NE(Memory::New(pBare, String("Bare")), nullptr);
    // Created outside the fixture's scene, because AddObject can only insert into that one; the
    // next line puts it into the bare scene. As the third object it is obj(2) in the script.
    size_t const lost = AddObject(Vector3(0.0f, 0.0f, 0.0f), false);
    ASSERT_TRUE(pBare->RestoreObject(aObjects[lost]));
    EXPECT_EQ(Run("record(navigation.setNearestNode(obj(2), obj(2)))"), (Texts{"false"}));
}

} // namespace

}  // namespace AIScriptAPI_NavigationTests
