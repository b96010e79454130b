#pragma once

#include "foundation/Vector3.h"
#include "scriptapi/ops/ObjectOps.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GamePlayer;
class Object;
class Scene;
class String;

// The operations of the script scene package on a scene's objects, users,
// tags and runtime objects, its dynamics settings and its broadcasts,
// shared by its faces. A null scene stands for a handle that named
// nothing: setters do nothing, getters answer their neutral values.
class SceneObjectOps
{
public:
    // What the dynamics getters answer without a scene.
    static constexpr float kDefaultDynamicsTimeStep = 0.008333334f;
    static constexpr uint32_t kDefaultDynamicsIterationsPerStep = 10;

    // The user at the position of the scene's user list, as the current
    // game knows it; null for a position not below the count.
    static GamePlayer *GetUserAt(Scene const *scene, uint32_t index);
    // Tags by position; null for a position not below the tag count.
    static Object *GetTaggedObjectAt(Scene const *scene, uint32_t index);
    static String const *GetTaggedObjectTagAt(Scene const *scene, uint32_t index);
    static Object *GetTaggedObject(Scene const *scene, char const *tag);
    // The object's tag when it lies in this scene; null otherwise.
    static String const *GetObjectTag(Scene const *scene, Object const *object);
    // Tags the object of this scene, or takes its tag away for no text or
    // "": false for an object of another scene or a tag another object
    // bears.
    static bool SetObjectTag(Scene *scene, Object *object, char const *tag);
    // Objects by position, ascending IDs; null past the count.
    static Object *GetObjectAt(Scene const *scene, uint32_t index);

    // A new runtime object in the scene: a copy of the model's default
    // object (named for the running instance's folder), or a bare visible
    // object for no text or "". Null when the model or the object cannot be
    // had, or the scene refuses the object (which is then destroyed).
    static Object *CreateRuntimeObject(Scene *scene, char const *model);
    // Queues the destruction of a runtime object (for the game's next
    // frame), after taking its tag in this scene and its place in its
    // parent's group; other objects stay.
    static void DestroyRuntimeObject(Scene *scene, Object *object);
    // A new runtime object holding the merged meshes of the group's
    // sub-objects; null when the group cannot be combined.
    static Object *CombineRuntimeObjectsGroup(Scene *scene, Object *group);

    // The dynamics settings of the scene's dynamics manager.
    static void SetDynamicsTimeStep(Scene const *scene, float step);
    static float GetDynamicsTimeStep(Scene const *scene);
    static void SetDynamicsIterationsPerStep(Scene const *scene, uint32_t count);
    static uint32_t GetDynamicsIterationsPerStep(Scene const *scene);
    static void SetDynamicsGravity(Scene const *scene, Vector3 const &gravity);
    // (0, 0, 0) without a scene.
    static Vector3 GetDynamicsGravity(Scene const *scene);

    // Which users a broadcast to a scene's users walks: scripts reach the
    // local players, plug-ins every user of the game (remote ones too).
    enum UserScope
    {
        kLocalUsers,
        kAllGameUsers,
    };
    // Queues the event for the scene itself (for the hook that sends such
    // messages on), then for every user of the scope present in the scene.
    static void SendEventToAllUsers(Scene const *scene, char const *model, char const *event,
                                    EventArgumentPusher push, void *context, UserScope scope);
    // Queues the event for each AI instance of the scene's objects whose
    // model bears the name exactly, or, for the model "*", has a handler of
    // the event's name.
    static void SendEventToAllObjects(Scene const *scene, char const *model, char const *event,
                                      EventArgumentPusher push, void *context);
};

} // namespace Tovarin::EngineCore
