#pragma once

#include "foundation/Vector3.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class NAVController;
class Object;
class Scene;
class SceneNavigationManager;

// The operations of the script navigation package, shared by its faces:
// objects' navigation controllers and the nodes of scenes' navigation
// meshes. Nodes are named by their index in the scene's node array; the
// all-ones value names none.
class NavigationOps
{
public:
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;

    // The object's navigation controller; null for no object or an object
    // without one.
    static NAVController *GetController(Object const *object);
    // The navigation mesh of the scene, or of the object's scene; null
    // without one.
    static SceneNavigationManager *GetNavigation(Scene const *scene);
    static SceneNavigationManager *GetObjectNavigation(Object const *object);
    // The scene's navigation mesh when the node is one of its nodes.
    static SceneNavigationManager *GetNavigationWithNode(Scene const *scene, uint32_t node);

    // Makes the node the target; false without a controller, for a node
    // that is not one of the object's scene's nodes, or for a node outside
    // the controller's current cluster.
    static bool SetTargetNode(Object const *object, uint32_t node);
    // A node of the current cluster drawn at random becomes the target.
    static bool SetRandomTargetNode(Object const *object);
    // The enabled node of the current cluster nearest to the other object
    // becomes the target.
    static bool SetNearestTargetNode(Object const *object, Object const *other);
    // Places the object, given a controller when it has none, on the
    // enabled node nearest to the other object. Without another object the
    // object leaves its node, and the answer is true.
    static bool SetNearestNode(Object *object, Object const *other);

    // Values not above 0, and NaN, stop the object.
    static void SetSpeedLimit(Object const *object, float limit);

    // Entry `index` of the current path (goal end first); kNoNode without a
    // controller or for an index not below the path's length.
    static uint32_t GetPathNodeAt(Object const *object, uint32_t index);

    // The scene's nodes; a node number not below the node count names none:
    // enabling it changes nothing, its position is not found (false) and
    // every flag test answers false.
    static void EnableNode(Scene const *scene, uint32_t node, bool enable);
    static bool GetNodeTranslation(Scene const *scene, uint32_t node, Vector3 &position);
    using NodeFlagTest = bool (SceneNavigationManager::*)(uint32_t) const;
    // Whether the test of the node gives `expected`.
    static bool TestNode(Scene const *scene, uint32_t node, NodeFlagTest test, bool expected);

    static void EnableNodesInBox(Scene const *scene, Vector3 const &corner1, Vector3 const &corner2,
                                 bool enable);
};

} // namespace Tovarin::EngineCore
