/*
 * Steers objects over a scene's navigation mesh and reads or switches the nodes of that mesh.
 * Requests for an object gather two things first, its controller and the mesh of its scene, and
 * give up if one is missing. Searches then run on the mesh, and the node found is handed to the
 * controller, which holds the target, the current node and the path. Requests for a node go
 * through one range check before the mesh is touched. No state is kept here.
 */
#include "scriptapi/ops/NavigationOps.h"

#include "foundation/Box.h"
#include "foundation/Math.h"
#include "object/Object.h"
#include "object/controllers/NAVController.h"
#include "scene/Scene.h"
#include "scene/SceneNavigationManager.h"

namespace Tovarin::EngineCore {

namespace {

// Sets a found node as the controller's target; false when none was found.
bool NavigationOpsTarget(NAVController *controller, uint32_t node)
{
    // The kNoNode test comes first, so a failed search is not passed on to the controller;
    // otherwise the controller's own answer is returned.
    return node != NavigationOps::kNoNode && controller->SetTargetNode(node);
}

// Reads the object without a null test, so callers check it before asking for the position.
Vector3 NavigationOpsPosition(Object const *object)
{
    return object->GetTransform().GetTranslation(Transform::kSpaceGlobal);
}

} // namespace

NAVController *NavigationOps::GetController(Object const *object)
{
    return object != nullptr && object->HasNAVController() ? object->GetNAVController() : nullptr;
}

SceneNavigationManager *NavigationOps::GetNavigation(Scene const *scene)
{
    return scene != nullptr ? scene->GetNavigationManager() : nullptr;
}

SceneNavigationManager *NavigationOps::GetObjectNavigation(Object const *object)
{
    return object != nullptr ? GetNavigation(object->GetScene()) : nullptr;
}

SceneNavigationManager *NavigationOps::GetNavigationWithNode(Scene const *scene, uint32_t node)
{
    SceneNavigationManager *navigation = GetNavigation(scene);
    // kNoNode is the largest 32-bit value, so it fails this comparison whatever the count and
    // needs no test of its own.
    return navigation != nullptr && node < navigation->GetNodeCount() ? navigation : nullptr;
}

bool NavigationOps::SetTargetNode(Object const *object, uint32_t node)
{
    NAVController *controller = GetController(object);
    SceneNavigationManager const *navigation = GetObjectNavigation(object);
    // The controller reads the node's cluster: only nodes of the mesh.
    if (controller == nullptr || navigation == nullptr || node >= navigation->GetNodeCount())
        return false;
    return controller->SetTargetNode(node);
}

bool NavigationOps::SetRandomTargetNode(Object const *object)
{
    NAVController *controller = GetController(object);
    SceneNavigationManager const *navigation = GetObjectNavigation(object);
    if (controller == nullptr || navigation == nullptr)
        return false;
    // The search is limited to the controller's current cluster because SetTargetNode refuses a
    // node outside it.
    return NavigationOpsTarget(controller,
                               navigation->FindRandomNodeInCluster(controller->GetCurrentCluster()));
}

bool NavigationOps::SetNearestTargetNode(Object const *object, Object const *other)
{
    NAVController *controller = GetController(object);
    SceneNavigationManager const *navigation = GetObjectNavigation(object);
    if (controller == nullptr || other == nullptr || navigation == nullptr)
        return false;
    return NavigationOpsTarget(
        controller,
        navigation->FindNearestNodeInCluster(NavigationOpsPosition(other), controller->GetCurrentCluster()));
}

bool NavigationOps::SetNearestNode(Object *object, Object const *other)
{
    if (object == nullptr)
        return false;
    if (other == nullptr) {
        // Leaving a node does not create a controller: an object without one has no node to leave,
        // and the answer is still true.
        if (NAVController *controller = GetController(object))
            controller->SetCurrentNode(kNoNode);
        return true;
    }
    SceneNavigationManager const *navigation = GetObjectNavigation(object);
    // The mesh is tested before a controller is created, so an object whose scene has no
    // navigation is not given one. A controller made here stays even if the search below finds no
    // node.
    if (navigation == nullptr || !object->CreateNAVController())
        return false;
    NAVController *controller = GetController(object);
    if (controller == nullptr)
        return false;
    Vector3 const position = NavigationOpsPosition(other);
    uint32_t node = navigation->FindNearestNodeUsingLookupTable(position);
    if (node == kNoNode)
        return false;
    // The lookup table can answer with a disabled node. Only in that case is the brute force
    // search run for the same position, and its result may again be kNoNode, hence the second
    // test.
    if (navigation->IsNodeDisabledAt(node))
        node = navigation->FindNearestNodeUsingBruteForce(position);
    if (node == kNoNode)
        return false;
    controller->SetCurrentNode(node);
    return true;
}

void NavigationOps::SetSpeedLimit(Object const *object, float limit)
{
    // Written as a greater-than test because NaN fails it and so becomes 0 like the negative
    // values.
    if (NAVController *controller = GetController(object))
        controller->SetSpeedLimit(limit > 0.0f ? limit : 0.0f);
}

uint32_t NavigationOps::GetPathNodeAt(Object const *object, uint32_t index)
{
    NAVController const *controller = GetController(object);
    if (controller == nullptr || index >= controller->GetCurrentPathNodeCount())
        return kNoNode;
    return controller->GetCurrentPathNodeAt(index);
}

void NavigationOps::EnableNode(Scene const *scene, uint32_t node, bool enable)
{
    if (SceneNavigationManager *navigation = GetNavigationWithNode(scene, node))
        navigation->SetNodeDisabledAt(node, !enable);
}

bool NavigationOps::GetNodeTranslation(Scene const *scene, uint32_t node, Vector3 &position)
{
    SceneNavigationManager const *navigation = GetNavigationWithNode(scene, node);
    if (navigation == nullptr)
        return false;
    position = navigation->GetNodePositionAt(node);
    return true;
}

bool NavigationOps::TestNode(Scene const *scene, uint32_t node, NodeFlagTest test, bool expected)
{
    SceneNavigationManager const *navigation = GetNavigationWithNode(scene, node);
    // For a node outside the mesh the answer is false whether `expected` is true or false, so a
    // false answer does not prove that the flag has the opposite value.
    return navigation != nullptr && (navigation->*test)(node) == expected;
}

void NavigationOps::EnableNodesInBox(Scene const *scene, Vector3 const &corner1, Vector3 const &corner2,
                                     bool enable)
{
    SceneNavigationManager *navigation = GetNavigation(scene);
    if (navigation == nullptr)
        return;
    // The corners may come in any order, as each axis is sorted by itself: (5, 0, 2) and (1, 3, 4)
    // give the minimum (1, 0, 2) and the maximum (5, 3, 4).
    Box const box(Vector3(Math::Min(corner1.x, corner2.x), Math::Min(corner1.y, corner2.y),
                          Math::Min(corner1.z, corner2.z)),
                  Vector3(Math::Max(corner1.x, corner2.x), Math::Max(corner1.y, corner2.y),
                          Math::Max(corner1.z, corner2.z)));
    navigation->EnableNodesInBox(box, enable);
}

} // namespace Tovarin::EngineCore
