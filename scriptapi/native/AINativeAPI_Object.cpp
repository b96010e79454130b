// The native object package: identity, hierarchy, flags, bounding volumes,
// the transform and its interpolated forms. Each callback reads its records,
// calls the ObjectOps operation the Lua face calls too, and writes its
// results with the package's failure values. Events, AI models and banks
// are in AINativeAPI_ObjectEvent.cpp, the kept references (static handles)
// in AINativeAPI_Later.cpp.

#include "scriptapi/native/AINativeAPI.h"

#include "object/Object.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/GroupOps.h"
#include "scriptapi/ops/ObjectOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;

// The result can be null. The helpers below that call an Object member test it first, while
// callbacks that pass it straight to ObjectOps or GroupOps leave that case to the operation.
Object *NativeObjectAt(int count, Record const *arguments, int index)
{
    return Args::ToObject(count, arguments, index);
}

int NativeObjectBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

// Shared body of the on/off setters: record 0 is the object, record 1 the switch, and the member
// pointer picks the flag. Without an object nothing happens.
int NativeObjectSetSwitch(int count, Record const *arguments, void (Object::*set)(bool))
{
    if (Object *object = NativeObjectAt(count, arguments, 0))
        (object->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

// The && stops before the member call when there is no object. The script therefore gets false
// both for a missing object and for a flag that is off.
int NativeObjectGetSwitch(int count, Record const *arguments, Record *results, bool (Object::*get)() const)
{
    Object const *object = NativeObjectAt(count, arguments, 0);
    return NativeObjectBoolean(results, object != nullptr && (object->*get)());
}

// Shared body for setters of one or two numbers. `in` takes record 1 and must not be null; `out`
// takes record 2 and may be null.
int NativeObjectSetValues(int count, Record const *arguments, void (Object::*in)(float),
                          void (Object::*out)(float))
{
    if (Object *object = NativeObjectAt(count, arguments, 0)) {
        (object->*in)(Args::Number(count, arguments, 1));
        // With a null `out`, record 2 is not read at all, which is how a one-number setter such as
        // the fade time uses this helper.
        if (out != nullptr)
            (object->*out)(Args::Number(count, arguments, 2));
    }
    return 0;
}

// Getters of (hObject, kSpace) giving a vector; ObjectOps answers (0, 0, 0)
// without an object.
int NativeObjectSpaceVector(int count, Record const *arguments, Record *results,
                            Vector3 (*get)(Object const *, uint32_t))
{
    return Results::Vector(results, get(NativeObjectAt(count, arguments, 0), Args::Unsigned(count, arguments, 1)));
}

// The counterpart of NativeObjectSpaceVector for values that take no space, so only record 0 is
// read. The getter receives a non-const object, which is why the two helpers cannot share one
// pointer type.
int NativeObjectVolume(int count, Record const *arguments, Record *results, Vector3 (*get)(Object *))
{
    return Results::Vector(results, get(NativeObjectAt(count, arguments, 0)));
}

using NativeRotationForm = ObjectOps::RotationForm;

// The rotation whose numbers start at `first`; `next` is the position after
// them (the space).
Quaternion NativeObjectRotation(int count, Record const *arguments, int first, NativeRotationForm form, int &next)
{
    // The form decides how many records are read. For a form of three numbers with `first` = 1,
    // records 1 to 3 are read and `next` becomes 4; with four numbers, records 1 to 4 are read and
    // `next` becomes 5.
    uint32_t const numberCount = ObjectOps::GetRotationNumberCount(form);
    // Four is the most numbers a form may have here. A new form with more needs a larger array, or
    // the loop would write past its end. Entries that a shorter form does not fill stay 0.
    float numbers[4] = {};
    for (uint32_t i = 0; i < numberCount; ++i)
        numbers[i] = Args::Number(count, arguments, first + int(i));
    next = first + int(numberCount);
    return ObjectOps::BuildRotation(form, numbers);
}

using NativeRotationOperation = void (*)(Object *, Quaternion const &, uint32_t);

// Shared body of the setRotation and rotate families. The form says how the records become a
// quaternion, and the operation says what is done with it, so four forms and two operations need
// only this one function.
int NativeObjectApplyRotation(int count, Record const *arguments, NativeRotationForm form,
                              NativeRotationOperation operation)
{
    if (Object *object = NativeObjectAt(count, arguments, 0)) {
        // `space` holds the position of the space record, not the space itself.
        // NativeObjectRotation has to run first to set it, because the position depends on the
        // form.
        int space = 0;
        Quaternion const q = NativeObjectRotation(count, arguments, 1, form, space);
        operation(object, q, Args::Unsigned(count, arguments, space));
    }
    return 0;
}

// Shared body of the rotateTo family. It differs from NativeObjectApplyRotation in reading one
// more number after the space.
int NativeObjectRotateTo(int count, Record const *arguments, NativeRotationForm form)
{
    if (Object *object = NativeObjectAt(count, arguments, 0)) {
        int space = 0;
        Quaternion const q = NativeObjectRotation(count, arguments, 1, form, space);
        // The last number sits right after the space, wherever the form has put that. After three
        // rotation numbers the space is record 4 and the last number record 5; after four they are
        // records 5 and 6.
        ObjectOps::RotateTo(object, q, Args::Unsigned(count, arguments, space),
                            Args::Number(count, arguments, space + 1));
    }
    return 0;
}

// Shared body of transformVector and transformPoint. Records 1 to 3 are the vector, and 4 and 5
// are two spaces handed on in that order; swapping them would swap the two arguments of the
// conversion.
int NativeObjectConvert(int count, Record const *arguments, Record *results,
                        Vector3 (*convert)(Object const *, Vector3 const &, uint32_t, uint32_t))
{
    return Results::Vector(results, convert(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                                            Args::Unsigned(count, arguments, 4),
                                            Args::Unsigned(count, arguments, 5)));
}

} // namespace

// Only the signature is generated, so each use supplies its own body. The bodies depend on the
// parameter names fixed here.
#define NATIVE_OBJECT_CALLBACK(function)                                                                     \
    int AINativeAPI::object_##function(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)

// ---------------------------------------------------------------------------
// Identity, hierarchy, flags and bounding volumes

NATIVE_OBJECT_CALLBACK(getHashCode)
{
    // The buffer lives on the stack and is gone once the callback returns. FormatHashCode is
    // called even without an object and decides what text that case gives.
    char text[ObjectOps::kHashCodeSize];
    ObjectOps::FormatHashCode(NativeObjectAt(count, arguments, 0), text);
    Results::String(results[0], text);
    return 1;
}

NATIVE_OBJECT_CALLBACK(isEqualTo)
{
    return NativeObjectBoolean(
        results, ObjectOps::IsEqual(NativeObjectAt(count, arguments, 0), NativeObjectAt(count, arguments, 1)));
}

NATIVE_OBJECT_CALLBACK(isKindOf)
{
    // Record 1 is read as an unsigned number and passed on unchanged; its meaning is left to
    // ObjectOps. hasController works the same way.
    return NativeObjectBoolean(
        results, ObjectOps::IsKindOf(NativeObjectAt(count, arguments, 0), Args::Unsigned(count, arguments, 1)));
}

NATIVE_OBJECT_CALLBACK(hasController)
{
    return NativeObjectBoolean(results, ObjectOps::HasController(NativeObjectAt(count, arguments, 0),
                                                                 Args::Unsigned(count, arguments, 1)));
}

NATIVE_OBJECT_CALLBACK(getScene)
{
    // A handle is made even for an object outside any scene; it names
    // nothing then.
    Object const *object = NativeObjectAt(count, arguments, 0);
    // Nil is kept for a missing object. HandleOnAnyTarget is used in place of Handle because a
    // null scene must still produce a handle here.
    if (object == nullptr)
        Results::Nil(results[0]);
    else
        Results::HandleOnAnyTarget(results[0], AIStack::eHandleScene, object->GetScene());
    return 1;
}

NATIVE_OBJECT_CALLBACK(getParent)
{
    Object const *object = NativeObjectAt(count, arguments, 0);
    // A missing object and an object without a parent both pass a null target to Handle, so the
    // script cannot tell the two cases apart from the result.
    Results::Handle(results[0], AIStack::eHandleObject, object != nullptr ? object->GetParent() : nullptr);
    return 1;
}

NATIVE_OBJECT_CALLBACK(setParent)
{
    (void)results;
    // Records 0 and 1 are both objects, first the child and then its new parent, and record 2 is a
    // switch passed on to the operation.
    ObjectOps::SetParent(NativeObjectAt(count, arguments, 0), NativeObjectAt(count, arguments, 1),
                         Args::Boolean(count, arguments, 2));
    return 0;
}

NATIVE_OBJECT_CALLBACK(getModelName)
{
    // A null name becomes an empty string, so the script gets a string in every case and never
    // nil.
    String const *name = ObjectOps::GetModelName(NativeObjectAt(count, arguments, 0));
    Results::String(results[0], name != nullptr ? name->GetBuffer() : "");
    return 1;
}

NATIVE_OBJECT_CALLBACK(enableDistanceClipping)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetUseDistanceClipping);
}

NATIVE_OBJECT_CALLBACK(setDistanceClippingThresholds)
{
    (void)results;
    // The "in" threshold is set before the "out" one, from records 1 and 2. The two are separate
    // calls on the object, and no comparison between them is made here.
    return NativeObjectSetValues(count, arguments, &Object::SetDistanceClippingThresholdIn,
                                 &Object::SetDistanceClippingThresholdOut);
}

NATIVE_OBJECT_CALLBACK(setDistanceClippingFadeTime)
{
    (void)results;
    // The null second member marks this as a one-number setter.
    return NativeObjectSetValues(count, arguments, &Object::SetDistanceClippingFadeTime, nullptr);
}

NATIVE_OBJECT_CALLBACK(setCanBeReflected)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetReflectable);
}

NATIVE_OBJECT_CALLBACK(setCanBeRefracted)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetRefractable);
}

NATIVE_OBJECT_CALLBACK(canBeReflected)
{
    return NativeObjectGetSwitch(count, arguments, results, &Object::IsReflectable);
}

NATIVE_OBJECT_CALLBACK(canBeRefracted)
{
    return NativeObjectGetSwitch(count, arguments, results, &Object::IsRefractable);
}

NATIVE_OBJECT_CALLBACK(isActive) { return NativeObjectGetSwitch(count, arguments, results, &Object::IsActive); }

NATIVE_OBJECT_CALLBACK(setVisible)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetVisible);
}

NATIVE_OBJECT_CALLBACK(isVisible) { return NativeObjectGetSwitch(count, arguments, results, &Object::IsVisible); }

NATIVE_OBJECT_CALLBACK(getDistanceToObject)
{
    // The distance is written only when the operation returns true. Nil otherwise keeps "no
    // distance" apart from a real distance of 0 between two objects at the same place.
    float distance = 0.0f;
    if (ObjectOps::GetDistanceToObject(NativeObjectAt(count, arguments, 0), NativeObjectAt(count, arguments, 1),
                                       distance))
        Results::Number(results[0], distance);
    else
        Results::Nil(results[0]);
    return 1;
}

NATIVE_OBJECT_CALLBACK(getBoundingSphereRadius)
{
    Results::Number(results[0], ObjectOps::GetBoundingSphereRadius(NativeObjectAt(count, arguments, 0)));
    return 1;
}

NATIVE_OBJECT_CALLBACK(getBoundingSphereCenter)
{
    // The three volume getters differ only in the ObjectOps function they pass, and each writes
    // three numbers.
    return NativeObjectVolume(count, arguments, results, ObjectOps::GetBoundingSphereCenter);
}

NATIVE_OBJECT_CALLBACK(getBoundingBoxMin)
{
    return NativeObjectVolume(count, arguments, results, ObjectOps::GetBoundingBoxMin);
}

NATIVE_OBJECT_CALLBACK(getBoundingBoxMax)
{
    return NativeObjectVolume(count, arguments, results, ObjectOps::GetBoundingBoxMax);
}

NATIVE_OBJECT_CALLBACK(getChildCount)
{
    // The count comes from GroupOps because an object's children and a group's sub-objects are the
    // same thing to this package. It is converted to float, the form in which numbers go to the
    // script.
    Results::Number(results[0], float(GroupOps::GetSubObjectCount(NativeObjectAt(count, arguments, 0))));
    return 1;
}

NATIVE_OBJECT_CALLBACK(enableDistanceActivation)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetDistanceAutoActivation);
}

NATIVE_OBJECT_CALLBACK(setDistanceActivationThresholds)
{
    (void)results;
    // The same layout as the distance clipping thresholds, "in" from record 1 and "out" from
    // record 2, but set on separate members. Changing one pair leaves the other alone.
    return NativeObjectSetValues(count, arguments, &Object::SetDistanceAutoActivationThresholdIn,
                                 &Object::SetDistanceAutoActivationThresholdOut);
}

NATIVE_OBJECT_CALLBACK(enableFrustumActivation)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetFrustumAutoActivation);
}

NATIVE_OBJECT_CALLBACK(forceInactive)
{
    (void)results;
    // The two switches in records 1 and 2 have the same type, so swapping them would compile
    // without a complaint.
    ObjectOps::ForceInactive(NativeObjectAt(count, arguments, 0), Args::Boolean(count, arguments, 1),
                             Args::Boolean(count, arguments, 2));
    return 0;
}

NATIVE_OBJECT_CALLBACK(setCanBeOccluded)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetOccludable);
}

NATIVE_OBJECT_CALLBACK(canBeOccluded)
{
    return NativeObjectGetSwitch(count, arguments, results, &Object::IsOccludable);
}

NATIVE_OBJECT_CALLBACK(setReceivesCustomAIEventsWhenInactive)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetCanHandleCustomAIEventsWhenInactive);
}

NATIVE_OBJECT_CALLBACK(getReceivesCustomAIEventsWhenInactive)
{
    return NativeObjectGetSwitch(count, arguments, results, &Object::CanHandleCustomAIEventsWhenInactive);
}

NATIVE_OBJECT_CALLBACK(enableZoneActivation)
{
    (void)results;
    return NativeObjectSetSwitch(count, arguments, &Object::SetZoneAutoActivation);
}

// The group package's getSubObjectCount is the same callback.
int AINativeAPI::group_getSubObjectCount(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // The records are passed through untouched, so any change to the layout or the results of
    // getChildCount also changes the group package.
    return object_getChildCount(count, arguments, results);
}

// And the object package's getChildAt is the group package's getSubObjectAt.
int AINativeAPI::object_getChildAt(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *results)
{
    // Here the forwarding runs the other way, and the group callback holds the body. Both names
    // must go on accepting the same records.
    return group_getSubObjectAt(count, arguments, results);
}

// ---------------------------------------------------------------------------
// Reading and setting the transform

NATIVE_OBJECT_CALLBACK(setTransformOption)
{
    // Record 1 picks the option and record 2 its new state. The boolean returned is the
    // operation's answer, not the state of the option; getTransformOption reads that.
    return NativeObjectBoolean(results, ObjectOps::SetTransformOption(NativeObjectAt(count, arguments, 0),
                                                                      Args::Unsigned(count, arguments, 1),
                                                                      Args::Boolean(count, arguments, 2)));
}

NATIVE_OBJECT_CALLBACK(getTransformOption)
{
    return NativeObjectBoolean(results, ObjectOps::GetTransformOption(NativeObjectAt(count, arguments, 0),
                                                                      Args::Unsigned(count, arguments, 1)));
}

NATIVE_OBJECT_CALLBACK(getTranslation)
{
    return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetTranslation);
}

NATIVE_OBJECT_CALLBACK(getRotation)
{
    // Gives the rotation as three angles. getRotationQuaternion gives the same kind of value as
    // four numbers, so the two return different counts.
    return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetRotationAngles);
}

NATIVE_OBJECT_CALLBACK(getScale)
{
    // Scale takes no space, so this bypasses NativeObjectSpaceVector, which would read record 1 as
    // one. setScale and setUniformScale have no space record either.
    return Results::Vector(results, ObjectOps::GetScale(NativeObjectAt(count, arguments, 0)));
}

NATIVE_OBJECT_CALLBACK(getDirection)
{
    return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetDirection);
}

NATIVE_OBJECT_CALLBACK(getXAxis) { return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetXAxis); }

NATIVE_OBJECT_CALLBACK(getYAxis) { return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetYAxis); }

NATIVE_OBJECT_CALLBACK(getZAxis) { return NativeObjectSpaceVector(count, arguments, results, ObjectOps::GetZAxis); }

NATIVE_OBJECT_CALLBACK(resetTranslation)
{
    (void)results;
    // With no vector to read, the space is in record 1, while setTranslation and translate have it
    // in record 4. The reset is otherwise an ordinary SetTranslation to the origin of that space.
    ObjectOps::SetTranslation(NativeObjectAt(count, arguments, 0), Vector3(0.0f, 0.0f, 0.0f),
                              Args::Unsigned(count, arguments, 1));
    return 0;
}

NATIVE_OBJECT_CALLBACK(matchTranslation)
{
    (void)results;
    // The second object takes a single record, so the space follows in record 2. matchRotation has
    // the same layout.
    ObjectOps::MatchTranslation(NativeObjectAt(count, arguments, 0), NativeObjectAt(count, arguments, 1),
                                Args::Unsigned(count, arguments, 2));
    return 0;
}

NATIVE_OBJECT_CALLBACK(setTranslation)
{
    (void)results;
    // The vector fills records 1 to 3, which puts the space in record 4. translate reads the same
    // records and differs only in the operation called.
    ObjectOps::SetTranslation(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                              Args::Unsigned(count, arguments, 4));
    return 0;
}

NATIVE_OBJECT_CALLBACK(translate)
{
    (void)results;
    ObjectOps::Translate(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                         Args::Unsigned(count, arguments, 4));
    return 0;
}

NATIVE_OBJECT_CALLBACK(resetRotation)
{
    (void)results;
    // This is the identity quaternion, with w = 1 in last place. All four zeros would not be a
    // rotation.
    ObjectOps::SetRotation(NativeObjectAt(count, arguments, 0), Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                           Args::Unsigned(count, arguments, 1));
    return 0;
}

NATIVE_OBJECT_CALLBACK(matchRotation)
{
    (void)results;
    ObjectOps::MatchRotation(NativeObjectAt(count, arguments, 0), NativeObjectAt(count, arguments, 1),
                             Args::Unsigned(count, arguments, 2));
    return 0;
}

NATIVE_OBJECT_CALLBACK(setRotation)
{
    (void)results;
    // This and the next three callbacks replace the rotation, each from a different form of
    // numbers. The form also decides where the space record is, so it has to match what the script
    // passes.
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eEuler, ObjectOps::SetRotation);
}

NATIVE_OBJECT_CALLBACK(setRotationYPR)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eYawPitchRoll, ObjectOps::SetRotation);
}

NATIVE_OBJECT_CALLBACK(setRotationAxisAngle)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eAxisAngle, ObjectOps::SetRotation);
}

NATIVE_OBJECT_CALLBACK(setRotationQuaternion)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eQuaternion, ObjectOps::SetRotation);
}

NATIVE_OBJECT_CALLBACK(rotate)
{
    (void)results;
    // From here the operation is Rotate in place of SetRotation. The forms and record layouts are
    // those of the matching setRotation callbacks.
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eEuler, ObjectOps::Rotate);
}

NATIVE_OBJECT_CALLBACK(rotateYPR)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eYawPitchRoll, ObjectOps::Rotate);
}

NATIVE_OBJECT_CALLBACK(rotateAxisAngle)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eAxisAngle, ObjectOps::Rotate);
}

NATIVE_OBJECT_CALLBACK(rotateQuaternion)
{
    (void)results;
    return NativeObjectApplyRotation(count, arguments, NativeRotationForm::eQuaternion, ObjectOps::Rotate);
}

NATIVE_OBJECT_CALLBACK(getRotationQuaternion)
{
    Quaternion const q =
        ObjectOps::GetRotationQuaternion(NativeObjectAt(count, arguments, 0), Args::Unsigned(count, arguments, 1));
    // Vector fills results 0 to 2, so w has to go in result 3. The return value is 4 to match;
    // returning Vector's own count would leave w out.
    Results::Vector(results, Vector3(q.x, q.y, q.z));
    Results::Number(results[3], q.w);
    return 4;
}

NATIVE_OBJECT_CALLBACK(setUniformScale)
{
    (void)results;
    // The single number is used for all three axes: 2 gives a scale of (2, 2, 2).
    float const scale = Args::Number(count, arguments, 1);
    ObjectOps::SetScale(NativeObjectAt(count, arguments, 0), Vector3(scale, scale, scale));
    return 0;
}

NATIVE_OBJECT_CALLBACK(setScale)
{
    (void)results;
    ObjectOps::SetScale(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1));
    return 0;
}

NATIVE_OBJECT_CALLBACK(bindTransformToParentSkeletonJoint)
{
    // Record 1 is the joint's name. The script is told whether the binding worked, while the
    // unbinding below returns nothing.
    return NativeObjectBoolean(results, ObjectOps::BindTransformToParentSkeletonJoint(
                                            NativeObjectAt(count, arguments, 0), Args::String(count, arguments, 1)));
}

NATIVE_OBJECT_CALLBACK(unbindTransformFromParentSkeletonJoint)
{
    (void)results;
    ObjectOps::UnbindTransformFromParentSkeletonJoint(NativeObjectAt(count, arguments, 0));
    return 0;
}

// ---------------------------------------------------------------------------
// Interpolated motion, aiming and space conversion

NATIVE_OBJECT_CALLBACK(translateTo)
{
    (void)results;
    // Records 1 to 3 are the vector, 4 the space and 5 the number that translateTo has beyond
    // setTranslation.
    ObjectOps::TranslateTo(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                           Args::Unsigned(count, arguments, 4), Args::Number(count, arguments, 5));
    return 0;
}

NATIVE_OBJECT_CALLBACK(rotateTo)
{
    (void)results;
    // The rotateTo callbacks pass only a form, since NativeObjectRotateTo has its operation built
    // in.
    return NativeObjectRotateTo(count, arguments, NativeRotationForm::eEuler);
}

NATIVE_OBJECT_CALLBACK(rotateToYPR)
{
    (void)results;
    return NativeObjectRotateTo(count, arguments, NativeRotationForm::eYawPitchRoll);
}

NATIVE_OBJECT_CALLBACK(rotateToAxisAngle)
{
    (void)results;
    return NativeObjectRotateTo(count, arguments, NativeRotationForm::eAxisAngle);
}

NATIVE_OBJECT_CALLBACK(rotateToQuaternion)
{
    (void)results;
    return NativeObjectRotateTo(count, arguments, NativeRotationForm::eQuaternion);
}

NATIVE_OBJECT_CALLBACK(rotateAround)
{
    (void)results;
    // The object is tested before the other records are read, as in the rotation helpers. This
    // body is written out because a vector comes before the rotation here.
    if (Object *object = NativeObjectAt(count, arguments, 0)) {
        int space = 0;
        // The rotation starts at record 4, after the vector in records 1 to 3. With three angles
        // it takes records 4 to 6, and `space` becomes 7.
        Quaternion const q = NativeObjectRotation(count, arguments, 4, NativeRotationForm::eEuler, space);
        ObjectOps::RotateAround(object, Args::Vector(count, arguments, 1), q, Args::Unsigned(count, arguments, space));
    }
    return 0;
}

NATIVE_OBJECT_CALLBACK(lookAt)
{
    (void)results;
    // The up direction is fixed to the Y axis. The space is therefore in record 4 and the last
    // number in record 5, right after the target vector.
    ObjectOps::LookAt(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                      Vector3(0.0f, 1.0f, 0.0f), Args::Unsigned(count, arguments, 4),
                      Args::Number(count, arguments, 5));
    return 0;
}

NATIVE_OBJECT_CALLBACK(lookAtWithUp)
{
    (void)results;
    // The up vector takes records 4 to 6, which moves the later records by three compared with
    // lookAt: the space from 4 to 7 and the last number from 5 to 8.
    ObjectOps::LookAt(NativeObjectAt(count, arguments, 0), Args::Vector(count, arguments, 1),
                      Args::Vector(count, arguments, 4), Args::Unsigned(count, arguments, 7),
                      Args::Number(count, arguments, 8));
    return 0;
}

NATIVE_OBJECT_CALLBACK(transformVector)
{
    return NativeObjectConvert(count, arguments, results, ObjectOps::TransformVector);
}

NATIVE_OBJECT_CALLBACK(transformPoint)
{
    return NativeObjectConvert(count, arguments, results, ObjectOps::TransformPoint);
}

#undef NATIVE_OBJECT_CALLBACK

} // namespace Tovarin::EngineCore
