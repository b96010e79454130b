#pragma once

#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"
#include "object/Transform.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIController;
class AIInstance;
class AIVariable;
class MessageManager;
class Object;
class String;

// Pushes the arguments that follow an event's name, again for every message
// an event function sends; `context` is the caller's.
using EventArgumentPusher = void (*)(MessageManager &manager, void *context);

// The operations of the script object package on scene objects, shared by
// its faces: identity and kind tests, re-parenting, bounding volumes, sound
// and animation banks, and the transform in the package's spaces, with the
// rotations in the forms scripts give them. A null object stands for a
// handle that named nothing: setters then do nothing and getters answer
// their neutral values.
class ObjectOps
{
public:
    // The package's spaces, as scripts pass them.
    static constexpr uint32_t kGlobalSpace = 0;
    static constexpr uint32_t kParentSpace = 1;
    static constexpr uint32_t kLocalSpace = 2;
    // The package's controller indices (not the object's controller order).
    static constexpr uint32_t kControllerAny = 0;
    static constexpr uint32_t kControllerAI = 1;
    static constexpr uint32_t kControllerAnimation = 2;
    static constexpr uint32_t kControllerDynamics = 3;
    static constexpr uint32_t kControllerNavigation = 4;
    static constexpr uint32_t kControllerSound = 5;
    // The package's transform options.
    static constexpr uint32_t kOptionInheritsParentTranslation = 0;
    static constexpr uint32_t kOptionInheritsParentRotation = 1;
    static constexpr uint32_t kOptionInheritsParentScale = 2;
    static constexpr uint32_t kOptionTranslationAffectedByParentRotation = 3;
    static constexpr uint32_t kOptionTranslationAffectedByParentScale = 4;
    // Angles cross to and from scripts in degrees.
    static constexpr float kDegreesToRadians = 0.017453292f;
    static constexpr float kRadiansToDegrees = 57.29578f;
    // What the bounding-volume getters answer without an object.
    static constexpr float kLargestFloat = 3.4028235e38f;
    // Room for a hash code and its terminator.
    static constexpr uint32_t kHashCodeSize = 9;

    // Identity, kinds and controllers.
    // The identifier as eight lower-case hexadecimal digits; eight zeros
    // without an object.
    static void FormatHashCode(Object const *object, char (&text)[kHashCodeSize]);
    // Two missing objects are equal, one missing and one present are not.
    static bool IsEqual(Object const *object, Object const *other) { return object == other; }
    // Kind 0 asks for a dummy; any other value for at least one shared bit.
    static bool IsKindOf(Object const *object, uint32_t kind);
    static bool HasController(Object const *object, uint32_t controller);
    // The model's name; null without an object or model.
    static String const *GetModelName(Object const *object);

    // Hierarchy. Detaches the object from its parent keeping its global
    // placement (a parent left without children stops being a group), then
    // appends it to the new parent's sub-objects, which makes the parent a
    // group when it is not one.
    static void SetParent(Object *object, Object *parent, bool keepGlobalTransform);
    static void ForceInactive(Object *object, bool force, bool recursive);

    // Bounding volumes (global space), refreshed first when out of date.
    // The object's, its parent's and its descendants' volumes out of date.
    static void InvalidateBoundingVolumes(Object *object);
    static float GetBoundingSphereRadius(Object *object);
    static Vector3 GetBoundingSphereCenter(Object *object);
    static Vector3 GetBoundingBoxMin(Object *object);
    static Vector3 GetBoundingBoxMax(Object *object);
    // The distance between the two objects' global positions; false unless
    // both objects are given.
    static bool GetDistanceToObject(Object const *object, Object const *other, float &distance);

    // Gives the object the bank named (qualified for the running AI
    // instance's model), making its controller; an empty or null name
    // removes the controller and succeeds; a bank that cannot be found
    // removes it and fails.
    static bool SetSoundBank(Object *object, char const *name);
    static bool SetAnimBank(Object *object, char const *name);

    // Transform options, applied when the inheritance rules allow it (the
    // volumes are invalidated either way).
    static bool SetTransformOption(Object *object, uint32_t option, bool enable);
    static bool GetTransformOption(Object const *object, uint32_t option);
    // Binds the transform to the named joint of the skinned mesh of the
    // parent shape; false, changing nothing, when there is none.
    static bool BindTransformToParentSkeletonJoint(Object *object, char const *jointName);
    static void UnbindTransformFromParentSkeletonJoint(Object *object);

    // A script space as the transform takes it: 0, 1 and 2 are themselves,
    // any other value one space that is none of them.
    static Transform::Space ToSpace(uint32_t space);

    // Translation, scale and axes.
    static Vector3 GetTranslation(Object const *object, uint32_t space);
    static void SetTranslation(Object *object, Vector3 const &v, uint32_t space);
    static void Translate(Object *object, Vector3 const &v, uint32_t space);
    // From the current translation in the space toward the target by the
    // factor, limited to [0, 1].
    static void TranslateTo(Object *object, Vector3 const &target, uint32_t space, float factor);
    static void InterpolateTranslation(Object *object, Vector3 const &from, Vector3 const &to, uint32_t space,
                                       float factor);
    // The other object's translation in the space; nothing unless both are
    // given.
    static void MatchTranslation(Object *object, Object const *other, uint32_t space);
    static void SetScale(Object *object, Vector3 const &s);
    // (1, 1, 1) without an object.
    static Vector3 GetScale(Object const *object);
    // The axes in the space; (0, 0, 0) without an object. The direction is
    // the negated Z axis.
    static Vector3 GetXAxis(Object const *object, uint32_t space);
    static Vector3 GetYAxis(Object const *object, uint32_t space);
    static Vector3 GetZAxis(Object const *object, uint32_t space);
    static Vector3 GetDirection(Object const *object, uint32_t space);
    // A direction (turned and sheared, neither moved nor scaled) or a point
    // (everything) from one space to another; unchanged without an object
    // or for a space other than 0, 1 and 2.
    static Vector3 TransformVector(Object const *object, Vector3 const &v, uint32_t from, uint32_t to);
    static Vector3 TransformPoint(Object const *object, Vector3 const &p, uint32_t from, uint32_t to);

    // Rotations, built as the transform stores them (from the parent's
    // space into the object's), from the forms scripts use; angles in
    // degrees.
    static Quaternion EulerRotation(Vector3 const &degrees);
    static Quaternion YawPitchRollRotation(float yaw, float pitch, float roll);
    static Quaternion AxisAngleRotation(Vector3 const &axis, float degrees);
    static Quaternion ScriptQuaternionRotation(Quaternion const &q);
    // The forms in which scripts give a rotation, and the rotation of a form
    // from its numbers: three for Euler angles and yaw, pitch and roll, four
    // for an axis and angle or a quaternion.
    enum class RotationForm : uint8_t
    {
        eEuler,
        eYawPitchRoll,
        eAxisAngle,
        eQuaternion,
    };
    static uint32_t GetRotationNumberCount(RotationForm form);
    static Quaternion BuildRotation(RotationForm form, float const (&numbers)[4]);
    // A factor limited to [0, 1], not-a-number giving 0.
    static float ClampFactor(float factor);

    // The rotation as Euler angles in degrees, (0, 0, 0) without an object.
    static Vector3 GetRotationAngles(Object const *object, uint32_t space);
    // The rotation as scripts see a quaternion, (0, 0, 0, 1) without an
    // object.
    static Quaternion GetRotationQuaternion(Object const *object, uint32_t space);
    static void SetRotation(Object *object, Quaternion const &rotation, uint32_t space);
    static void Rotate(Object *object, Quaternion const &rotation, uint32_t space);
    // Slerps from the current rotation in the space toward the target by
    // the limited factor.
    static void RotateTo(Object *object, Quaternion const &target, uint32_t space, float factor);
    static void InterpolateRotation(Object *object, Quaternion const &from, Quaternion const &to,
                                    uint32_t space, float factor);
    static void MatchRotation(Object *object, Object const *other, uint32_t space);
    // Carries the translation around the pivot; the rotation stays.
    static void RotateAround(Object *object, Vector3 const &pivot, Quaternion const &rotation,
                             uint32_t space);
    // Turns the object's -Z axis toward the point (the factor is not
    // limited: 1 or more turns all the way, below 0 nothing).
    static void LookAt(Object *object, Vector3 const &point, Vector3 const &up, uint32_t space, float factor);

    // ---- Events and AI models ------------------------------------------

    // Handlers called at once take at most this many arguments.
    static constexpr uint32_t kMaxImmediateEventArguments = 64;
    // Immediate events sent from handlers of immediate events nest at most
    // this deep (counted on the running AI instance stack).
    static constexpr uint32_t kMaxImmediateEventDepth = 32;

    // Queues one message of the event for the target (an object or a user,
    // as `kind` says): the event's name, then the arguments `push` pushes;
    // posted messages wait `delay` seconds of game frames.
    static void QueueEventMessage(MessageManager &manager, void const *target, char const *model,
                                  uint8_t kind, char const *event, EventArgumentPusher push, void *context,
                                  bool posted = false, float delay = 0.0f);
    // Queues the event for the object's instance of the model (its name
    // taken after its last '/'), delivered by the current game's message
    // manager at its next delivery, or after `delay` seconds of game frames
    // when posted. Nothing without an object, a model name or a current
    // game.
    static void SendEvent(Object const *object, char const *model, char const *event,
                          EventArgumentPusher push, void *context);
    static void PostEvent(Object const *object, char const *model, char const *event, float delay,
                          EventArgumentPusher push, void *context);
    // Whether another immediate event may start now; logs why not.
    static bool CanSendEventImmediate(char const *prefix);
    // Calls the handler of the object's instance of the model at once.
    static void SendEventImmediate(Object const *object, char const *model, char const *event, uint32_t count,
                                   AIVariable const *values);
    // The object's instance of the model (compared as the AI controller
    // compares names); null without one.
    static AIInstance *FindAIInstance(Object const *object, char const *model);
    // Attaches an instance of the model, named for the running instance's
    // folder, making the AI controller when there is none; true when the
    // model was found (also when it already runs here).
    static bool AddAIModel(Object *object, char const *model);
    // Detaches the first instance of the model unless it is running; the
    // controller goes with its last instance. The model is named as the
    // AI controller compares names, or, byResourceName, by its whole
    // resource name ("Folder/Car"), byte for byte.
    static void RemoveAIModel(Object *object, char const *model, bool byResourceName = false);
    static void EnableAIModel(Object const *object, char const *model, bool enable,
                              bool byResourceName = false);
    static uint32_t GetAIModelCount(Object const *object);
    // Null without an instance at the index. The model's whole resource
    // name ("Folder/Car"), or, byLuaName, the name the AI controller
    // compares ("Car"), which the lookups by model name then find again.
    static String const *GetAIModelNameAt(Object const *object, uint32_t index, bool byLuaName = false);
    static bool HasAIEventHandler(Object const *object, char const *model, char const *handler);
    static AIVariable *GetAIVariable(Object const *object, char const *model, char const *variable);
    // Null without an instance or a current state.
    static char const *GetAIState(Object const *object, char const *model);

    // The same questions asked of any AI controller (an object's or a
    // user's; null answers as one without instances).
    static AIInstance *FindControllerInstance(AIController const *controller, char const *model);
    static uint32_t GetControllerModelCount(AIController const *controller);
    static String const *GetControllerModelNameAt(AIController const *controller, uint32_t index,
                                                  bool byLuaName = false);
    static bool ControllerHasEventHandler(AIController const *controller, char const *model,
                                          char const *handler);
    // Calls the handler of the controller's instance of the model (its name
    // taken after its last '/') at once.
    static void CallControllerHandler(AIController const *controller, char const *model, char const *event,
                                      uint32_t count, AIVariable const *values);
};

} // namespace Tovarin::EngineCore
