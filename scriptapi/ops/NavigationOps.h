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

    static void EnableNodesInBox(Scene const *scene, Vector3 const &corner1, Vector3 const &corner2,
                                 bool enable);
};

} // namespace Tovarin::EngineCore
