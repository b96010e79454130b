// The native camera package: each callback reads its records, reaches the
// object's camera attributes through CameraOps (the calls the Lua face
// makes) and writes its results. getAspectRatioScale fails with 1, every
// other getter with 0, false, nil or the empty text.

#include "scriptapi/native/AINativeAPI.h"

#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/CameraOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;
using Record = KVRX::AIVariable;
using Camera = ObjectCameraAttributes;

// What getAspectRatioScale answers for an object that is not a camera.
constexpr float kNativeNoCameraAspectRatioScale = 1.0f;

// Every callback in this package finds its camera here, from the object in argument 0. The result
// can be null, so each caller tests it before use; the setters then do nothing and the getters
// write their failure value.
Camera *NativeCamera(int count, Record const *arguments)
{
    return CameraOps::GetCamera(Args::ToObject(count, arguments, 0));
}

// Writes one number and returns 1, so that the count reported and the records filled cannot drift
// apart.
int NativeCameraNumber(Record *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

// The order of the two values is the order the script receives them in. Both records are written
// before 2 is returned, so the failure path can use this too, with two zeros.
int NativeCameraPair(Record *results, float a, float b)
{
    Results::Number(results[0], a);
    Results::Number(results[1], b);
    return 2;
}

// The setter is chosen by member pointer, so a new one-number setting needs only a one-line
// callback. The value is passed as read, with no range check here; any limit has to be kept by the
// attribute's own setter.
int NativeCameraSetValue(int count, Record const *arguments, void (Camera::*set)(float))
{
    // Argument 1 is read only once a camera is found; without one the call has no effect and still
    // returns 0 results.
    if (Camera *camera = NativeCamera(count, arguments))
        (camera->*set)(Args::Number(count, arguments, 1));
    return 0;
}

// The failure value defaults to 0, which a script cannot tell from a camera whose setting really
// is 0. getAspectRatioScale is the one caller that passes another value.
int NativeCameraGetValue(int count, Record const *arguments, Record *results, float (Camera::*get)() const,
                         float failure = 0.0f)
{
    Camera const *camera = NativeCamera(count, arguments);
    // The null test comes before the member call, and both outcomes go through the same writer, so
    // exactly one number is returned either way.
    return NativeCameraNumber(results, camera != nullptr ? (camera->*get)() : failure);
}

// The first setter takes argument 1 and the second takes argument 2. They run under one camera
// test, so either both values are set or neither is.
int NativeCameraSetPair(int count, Record const *arguments, void (Camera::*setU)(float),
                        void (Camera::*setV)(float))
{
    if (Camera *camera = NativeCamera(count, arguments)) {
        (camera->*setU)(Args::Number(count, arguments, 1));
        (camera->*setV)(Args::Number(count, arguments, 2));
    }
    return 0;
}

// The getters must be passed in the same order as the setters in NativeCameraSetPair, or a script
// that reads a pair and writes it back would swap the two values.
int NativeCameraGetPair(int count, Record const *arguments, Record *results, float (Camera::*getU)() const,
                        float (Camera::*getV)() const)
{
    Camera const *camera = NativeCamera(count, arguments);
    // Two zeros are still two results: a script that unpacks a pair gets the same count with or
    // without a camera.
    if (camera == nullptr)
        return NativeCameraPair(results, 0.0f, 0.0f);
    return NativeCameraPair(results, (camera->*getU)(), (camera->*getV)());
}

// The boolean counterpart of NativeCameraSetValue, with the switch in argument 1.
int NativeCameraSetSwitch(int count, Record const *arguments, void (Camera::*set)(bool))
{
    if (Camera *camera = NativeCamera(count, arguments))
        (camera->*set)(Args::Boolean(count, arguments, 1));
    return 0;
}

// A projection-like operation of arguments 1 to 3; zeros without a camera.
int NativeCameraTransform(int count, Record const *arguments, Record *results,
                          Vector3 (*transform)(Camera *, Vector3 const &))
{
    // Not const, unlike in the getters, because the transform functions take a plain Camera
    // pointer.
    Camera *camera = NativeCamera(count, arguments);
    if (camera == nullptr)
        return Results::Vector(results, Vector3(0.0f, 0.0f, 0.0f));
    // The transform is called only with a camera that is not null. The returned count comes from
    // Results::Vector, as it does on the failure path above.
    return Results::Vector(results, transform(camera, Args::Vector(count, arguments, 1)));
}

// The frustum tests give their answer through this, already joined with the camera test, so a
// missing camera reads as false.
int NativeCameraBoolean(Record *results, bool value)
{
    Results::Boolean(results[0], value);
    return 1;
}

} // namespace

// Pastes the given name after camera_, so getFieldOfView defines
// AINativeAPI::camera_getFieldOfView. The bodies rely on the parameter names count, arguments and
// results declared here. A callback that writes nothing casts results to void, which keeps the
// compiler from warning about an unused parameter.
#define NATIVE_CAMERA_CALLBACK(function)                                                                     \
    int AINativeAPI::camera_##function(int count, KVRX::AIVariable const *arguments,                         \
                                       KVRX::AIVariable *results)

NATIVE_CAMERA_CALLBACK(setFieldOfView)
{
    (void)results;
    // The field of view is set through a CameraOps function and not a Camera member, so
    // NativeCameraSetValue, which takes a member pointer, does not fit here.
    if (Camera *camera = NativeCamera(count, arguments))
        CameraOps::SetFieldOfView(camera, Args::Number(count, arguments, 1));
    return 0;
}

NATIVE_CAMERA_CALLBACK(getFieldOfView)
{
    Camera const *camera = NativeCamera(count, arguments);
    // For the same reason as in the setter, the null test is written out here instead of using
    // NativeCameraGetValue.
    return NativeCameraNumber(results, camera != nullptr ? CameraOps::GetFieldOfView(camera) : 0.0f);
}

NATIVE_CAMERA_CALLBACK(setMinViewDistance)
{
    (void)results;
    // The script's minimum view distance is the attribute's clip minimum. It is not compared with
    // the maximum here.
    return NativeCameraSetValue(count, arguments, &Camera::SetClipMin);
}

NATIVE_CAMERA_CALLBACK(getMinViewDistance)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetClipMin);
}

NATIVE_CAMERA_CALLBACK(setMaxViewDistance)
{
    (void)results;
    // The counterpart of the minimum: the script's maximum view distance is stored as the clip
    // maximum, again without comparing the two.
    return NativeCameraSetValue(count, arguments, &Camera::SetClipMax);
}

NATIVE_CAMERA_CALLBACK(getMaxViewDistance)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetClipMax);
}

NATIVE_CAMERA_CALLBACK(projectPoint)
{
    // The failure answer is the point (0, 0, 0), which can also be a real projection, so a script
    // has to know by itself that the object is a camera.
    return NativeCameraTransform(count, arguments, results, CameraOps::ProjectPoint);
}

NATIVE_CAMERA_CALLBACK(unprojectPoint)
{
    // Has the same argument layout and failure value as projectPoint; only the CameraOps function
    // differs.
    return NativeCameraTransform(count, arguments, results, CameraOps::UnprojectPoint);
}

NATIVE_CAMERA_CALLBACK(isPointInFrustum)
{
    Camera *camera = NativeCamera(count, arguments);
    // The short circuit keeps IsPointInFrustum from being called with a null camera. False
    // therefore means either outside the frustum or no camera at all.
    return NativeCameraBoolean(
        results, camera != nullptr && CameraOps::IsPointInFrustum(camera, Args::Vector(count, arguments, 1)));
}

NATIVE_CAMERA_CALLBACK(isSphereInFrustum)
{
    Camera *camera = NativeCamera(count, arguments);
    // The centre takes arguments 1 to 3, so the number that goes with it, the sphere's size, is
    // argument 4.
    return NativeCameraBoolean(
        results, camera != nullptr && CameraOps::IsSphereInFrustum(camera, Args::Vector(count, arguments, 1),
                                                                   Args::Number(count, arguments, 4)));
}

NATIVE_CAMERA_CALLBACK(setAspectRatioScale)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetAspect);
}

NATIVE_CAMERA_CALLBACK(getAspectRatioScale)
{
    // The failure value is 1 because a scale of 1 changes nothing: a script that multiplies a
    // ratio of 1.5 by it still has 1.5, where the usual 0 would wipe it out.
    return NativeCameraGetValue(count, arguments, results, &Camera::GetAspect,
                                kNativeNoCameraAspectRatioScale);
}

NATIVE_CAMERA_CALLBACK(setMotionBlurFactor)
{
    (void)results;
    // What scripts call a factor is called an amount in the attributes. The same pairing of names
    // holds for velocity blur, depth blur, distortion and the distortion map.
    return NativeCameraSetValue(count, arguments, &Camera::SetMotionBlurAmount);
}

NATIVE_CAMERA_CALLBACK(getMotionBlurFactor)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetMotionBlurAmount);
}

NATIVE_CAMERA_CALLBACK(setVelocityBlurFactor)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetVelocityBlurAmount);
}

NATIVE_CAMERA_CALLBACK(getVelocityBlurFactor)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetVelocityBlurAmount);
}

NATIVE_CAMERA_CALLBACK(setDepthBlurFactor)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDepthBlurAmount);
}

NATIVE_CAMERA_CALLBACK(getDepthBlurFactor)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDepthBlurAmount);
}

NATIVE_CAMERA_CALLBACK(setDepthBlurFocusRangeMin)
{
    (void)results;
    // The two ends of the focus range are set by separate calls and are not compared here, so a
    // script can for a time hold a minimum above the maximum.
    return NativeCameraSetValue(count, arguments, &Camera::SetDepthBlurFocusMin);
}

NATIVE_CAMERA_CALLBACK(getDepthBlurFocusRangeMin)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDepthBlurFocusMin);
}

NATIVE_CAMERA_CALLBACK(setDepthBlurFocusRangeMax)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDepthBlurFocusMax);
}

NATIVE_CAMERA_CALLBACK(getDepthBlurFocusRangeMax)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDepthBlurFocusMax);
}

NATIVE_CAMERA_CALLBACK(setDistortionFactor)
{
    (void)results;
    // The amount, amplitude, frequency and tiling of the distortion are four separate attributes;
    // setting one here does not touch the others.
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionAmount);
}

NATIVE_CAMERA_CALLBACK(getDistortionFactor)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionAmount);
}

NATIVE_CAMERA_CALLBACK(setDistortionAmplitude)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionAmplitude);
}

NATIVE_CAMERA_CALLBACK(getDistortionAmplitude)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionAmplitude);
}

NATIVE_CAMERA_CALLBACK(setDistortionFrequency)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionFrequency);
}

NATIVE_CAMERA_CALLBACK(getDistortionFrequency)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionFrequency);
}

NATIVE_CAMERA_CALLBACK(setDistortionTiling)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionTiling);
}

NATIVE_CAMERA_CALLBACK(getDistortionTiling)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionTiling);
}

NATIVE_CAMERA_CALLBACK(setDistortionMapFactor)
{
    (void)results;
    // This sets the map's amount. The map's amplitude is a separate attribute with its own setter,
    // so the two must not be mixed up when the callbacks are edited.
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionMapAmount);
}

NATIVE_CAMERA_CALLBACK(getDistortionMapFactor)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionMapAmount);
}

NATIVE_CAMERA_CALLBACK(setDistortionMapAmplitude)
{
    (void)results;
    return NativeCameraSetValue(count, arguments, &Camera::SetDistortionMapAmplitude);
}

// Plug-ins read the map's own amplitude (the Lua face reads the amount).
NATIVE_CAMERA_CALLBACK(getDistortionMapAmplitude)
{
    return NativeCameraGetValue(count, arguments, results, &Camera::GetDistortionMapAmplitude);
}

NATIVE_CAMERA_CALLBACK(setDistortionMapUVOffset)
{
    (void)results;
    // The script speaks of U and V, the attributes of X and Y: U goes to X and V to Y. The getter
    // below uses the same pairing.
    return NativeCameraSetPair(count, arguments, &Camera::SetDistortionMapOffsetX,
                               &Camera::SetDistortionMapOffsetY);
}

NATIVE_CAMERA_CALLBACK(getDistortionMapUVOffset)
{
    return NativeCameraGetPair(count, arguments, results, &Camera::GetDistortionMapOffsetX,
                               &Camera::GetDistortionMapOffsetY);
}

NATIVE_CAMERA_CALLBACK(setDistortionMapUVScale)
{
    (void)results;
    // Scale follows the same rule as the offset: argument 1 is U and goes to X, argument 2 is V
    // and goes to Y.
    return NativeCameraSetPair(count, arguments, &Camera::SetDistortionMapScaleX,
                               &Camera::SetDistortionMapScaleY);
}

NATIVE_CAMERA_CALLBACK(getDistortionMapUVScale)
{
    return NativeCameraGetPair(count, arguments, results, &Camera::GetDistortionMapScaleX,
                               &Camera::GetDistortionMapScaleY);
}

NATIVE_CAMERA_CALLBACK(setDistortionMap)
{
    (void)results;
    // Argument 1 is the map's name and argument 2 a number read as a byte. An empty name is not
    // filtered out here but goes on to SetDistortionMap.
    if (Camera *camera = NativeCamera(count, arguments))
        CameraOps::SetDistortionMap(camera, String(Args::String(count, arguments, 1)),
                                    Args::Byte(count, arguments, 2));
    return 0;
}

NATIVE_CAMERA_CALLBACK(setDistortionMapAddressingMode)
{
    (void)results;
    // One camera test covers both axes, so the modes for U and V are set together or not at all.
    if (Camera *camera = NativeCamera(count, arguments)) {
        camera->SetDistortionMapWrapU(Args::Byte(count, arguments, 1));
        camera->SetDistortionMapWrapV(Args::Byte(count, arguments, 2));
    }
    return 0;
}

NATIVE_CAMERA_CALLBACK(getDistortionMapAddressingMode)
{
    Camera const *camera = NativeCamera(count, arguments);
    if (camera == nullptr)
        return NativeCameraPair(results, 0.0f, 0.0f);
    // The modes are turned into floats by the parameters of NativeCameraPair. The setter reads
    // them as bytes, and a float holds each whole number from 0 to 255 exactly, so none is lost on
    // the way.
    return NativeCameraPair(results, camera->GetDistortionMapWrapU(), camera->GetDistortionMapWrapV());
}

NATIVE_CAMERA_CALLBACK(createDistortionMesh)
{
    Camera *camera = NativeCamera(count, arguments);
    // The mesh handed back is whatever CreateDistortionMesh returns, and a missing camera takes
    // the same path with a null pointer. A script must therefore be ready for an empty result in
    // both cases.
    Results::Handle(results[0], AIStack::eHandleMesh,
                    camera != nullptr ? CameraOps::CreateDistortionMesh(camera) : nullptr);
    return 1;
}

NATIVE_CAMERA_CALLBACK(getDistortionMesh)
{
    Camera const *camera = NativeCamera(count, arguments);
    // Only reads the mesh the camera already has; unlike createDistortionMesh it does not ask for
    // one to be made.
    Results::Handle(results[0], AIStack::eHandleMesh,
                    camera != nullptr ? camera->GetDistortionMesh() : nullptr);
    return 1;
}

NATIVE_CAMERA_CALLBACK(enableDistortionMesh)
{
    (void)results;
    // Sets only the enabled flag. The mesh itself comes from createDistortionMesh.
    return NativeCameraSetSwitch(count, arguments, &Camera::SetDistortionMeshEnabled);
}

NATIVE_CAMERA_CALLBACK(setDistortionMeshClearFlag)
{
    (void)results;
    // The flag for clearing is separate from the clear colour set below, so a colour given alone
    // does not turn the flag on.
    return NativeCameraSetSwitch(count, arguments, &Camera::SetDistortionMeshClearBefore);
}

NATIVE_CAMERA_CALLBACK(setDistortionMeshClearColor)
{
    (void)results;
    if (Camera *camera = NativeCamera(count, arguments)) {
        // Each channel is converted from the script's number by ToColorByte and set on its own.
        // There are three channels only: a fourth argument would be ignored.
        camera->SetDistortionMeshClearRed(CameraOps::ToColorByte(Args::Number(count, arguments, 1)));
        camera->SetDistortionMeshClearGreen(CameraOps::ToColorByte(Args::Number(count, arguments, 2)));
        camera->SetDistortionMeshClearBlue(CameraOps::ToColorByte(Args::Number(count, arguments, 3)));
    }
    return 0;
}

NATIVE_CAMERA_CALLBACK(setFrustumMargins)
{
    (void)results;
    // The four margins go over in one call, in the order the script gives them, so a script cannot
    // change one margin without passing the other three.
    if (Camera *camera = NativeCamera(count, arguments))
        camera->SetFrustumMargins(Args::Number(count, arguments, 1), Args::Number(count, arguments, 2),
                                  Args::Number(count, arguments, 3), Args::Number(count, arguments, 4));
    return 0;
}

NATIVE_CAMERA_CALLBACK(setRenderMap)
{
    (void)results;
    // Like the distortion map, the render map is given by name and goes through CameraOps; an
    // empty name is passed on too.
    if (Camera *camera = NativeCamera(count, arguments))
        CameraOps::SetRenderMap(camera, String(Args::String(count, arguments, 1)));
    return 0;
}

NATIVE_CAMERA_CALLBACK(getRenderMapName)
{
    Camera const *camera = NativeCamera(count, arguments);
    // The name is kept in a local String so that its buffer is still alive when it is written
    // below. Without a camera the String is empty, so the script gets a text and not nil.
    String const name = camera != nullptr ? CameraOps::GetRenderMapName(camera) : String();
    Results::String(results[0], name.GetBuffer());
    return 1;
}

} // namespace Tovarin::EngineCore
