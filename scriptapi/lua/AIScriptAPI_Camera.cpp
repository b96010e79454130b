/*
 * Binds the `camera` script package to an object's camera attributes. Each call resolves argument
 * 1 to those attributes through CameraOf, then reads or writes them directly or through CameraOps.
 * When there is no camera, setters do nothing and getters still push their full number of results,
 * so a script's assignments keep their positions. Most functions are one line over a small set of
 * helpers that take pointers to the camera's member functions; those that need a conversion, a
 * name or a mesh are written out. No camera state is held here, and the order of calls is left to
 * the script.
 */
#include "scriptapi/lua/AIScriptAPI_Camera.h"

#include "graphics/resources/GFXMesh.h"
#include "object/Object.h"
#include "object/attributes/ObjectCameraAttributes.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/CameraOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// What "getAspectRatioScale" answers for an object that is not a camera.
constexpr float kNoCameraAspectRatioScale = 1.0f;

// A row ties a script name to its function, followed by the results and arguments as text. The
// functions read fixed stack positions whatever the text says: hObject is index 1, so the first
// value after it is index 2.
ScriptAPIFunction const aCameraFunctions[] = {
    {"setFieldOfView", AIScriptAPI_Camera::setFieldOfView, "", "hObject, nAngle", "", 0},
    {"getFieldOfView", AIScriptAPI_Camera::getFieldOfView, "nAngle", "hObject", "", 0},
    {"setMinViewDistance", AIScriptAPI_Camera::setMinViewDistance, "", "hObject, nDistance", "", 0},
    {"getMinViewDistance", AIScriptAPI_Camera::getMinViewDistance, "nDistance", "hObject", "", 0},
    {"setMaxViewDistance", AIScriptAPI_Camera::setMaxViewDistance, "", "hObject, nDistance", "", 0},
    {"getMaxViewDistance", AIScriptAPI_Camera::getMaxViewDistance, "nDistance", "hObject", "", 0},
    {"projectPoint", AIScriptAPI_Camera::projectPoint, "x, y, z", "hObject, x, y, z", "", 0},
    {"unprojectPoint", AIScriptAPI_Camera::unprojectPoint, "x, y, z", "hObject, x, y, z", "", 0},
    {"isPointInFrustum", AIScriptAPI_Camera::isPointInFrustum, "bInFrustum", "hObject, x, y, z", "", 0},
    {"isSphereInFrustum", AIScriptAPI_Camera::isSphereInFrustum, "bInFrustum", "hObject, x, y, z, nRadius",
     "", 0},
    {"setFrustumMargins", AIScriptAPI_Camera::setFrustumMargins, "", "hObject, nLeft, nRight, nTop, nBottom",
     "", 0},
    {"setRenderMap", AIScriptAPI_Camera::setRenderMap, "", "hObject, sRenderMap", "", 0},
    {"getRenderMapName", AIScriptAPI_Camera::getRenderMapName, "sRenderMap", "hObject", "", 0},
    {"setAspectRatioScale", AIScriptAPI_Camera::setAspectRatioScale, "", "hObject, nValue", "", 0},
    {"getAspectRatioScale", AIScriptAPI_Camera::getAspectRatioScale, "nValue", "hObject", "", 0},
    {"setMotionBlurFactor", AIScriptAPI_Camera::setMotionBlurFactor, "", "hObject, nValue", "", 0},
    {"getMotionBlurFactor", AIScriptAPI_Camera::getMotionBlurFactor, "nValue", "hObject", "", 0},
    {"setVelocityBlurFactor", AIScriptAPI_Camera::setVelocityBlurFactor, "", "hObject, nValue", "", 0},
    {"getVelocityBlurFactor", AIScriptAPI_Camera::getVelocityBlurFactor, "nValue", "hObject", "", 0},
    {"setDepthBlurFactor", AIScriptAPI_Camera::setDepthBlurFactor, "", "hObject, nValue", "", 0},
    {"getDepthBlurFactor", AIScriptAPI_Camera::getDepthBlurFactor, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMin", AIScriptAPI_Camera::setDepthBlurFocusRangeMin, "", "hObject, nValue", "",
     0},
    {"getDepthBlurFocusRangeMin", AIScriptAPI_Camera::getDepthBlurFocusRangeMin, "nValue", "hObject", "", 0},
    {"setDepthBlurFocusRangeMax", AIScriptAPI_Camera::setDepthBlurFocusRangeMax, "", "hObject, nValue", "",
     0},
    {"getDepthBlurFocusRangeMax", AIScriptAPI_Camera::getDepthBlurFocusRangeMax, "nValue", "hObject", "", 0},
    {"setDistortionFactor", AIScriptAPI_Camera::setDistortionFactor, "", "hObject, nValue", "", 0},
    {"getDistortionFactor", AIScriptAPI_Camera::getDistortionFactor, "nValue", "hObject", "", 0},
    {"setDistortionAmplitude", AIScriptAPI_Camera::setDistortionAmplitude, "", "hObject, nValue", "", 0},
    {"getDistortionAmplitude", AIScriptAPI_Camera::getDistortionAmplitude, "nValue", "hObject", "", 0},
    {"setDistortionFrequency", AIScriptAPI_Camera::setDistortionFrequency, "", "hObject, nValue", "", 0},
    {"getDistortionFrequency", AIScriptAPI_Camera::getDistortionFrequency, "nValue", "hObject", "", 0},
    {"setDistortionTiling", AIScriptAPI_Camera::setDistortionTiling, "", "hObject, nValue", "", 0},
    {"getDistortionTiling", AIScriptAPI_Camera::getDistortionTiling, "nValue", "hObject", "", 0},
    {"setDistortionMapFactor", AIScriptAPI_Camera::setDistortionMapFactor, "", "hObject, nValue", "", 0},
    {"getDistortionMapFactor", AIScriptAPI_Camera::getDistortionMapFactor, "nValue", "hObject", "", 0},
    {"setDistortionMapAmplitude", AIScriptAPI_Camera::setDistortionMapAmplitude, "", "hObject, nValue", "",
     0},
    {"getDistortionMapAmplitude", AIScriptAPI_Camera::getDistortionMapFactor, "nValue", "hObject", "", 0},
    {"setDistortionMapUVOffset", AIScriptAPI_Camera::setDistortionMapUVOffset, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVOffset", AIScriptAPI_Camera::getDistortionMapUVOffset, "u, v", "hObject", "", 0},
    {"setDistortionMapUVScale", AIScriptAPI_Camera::setDistortionMapUVScale, "", "hObject, u, v", "", 0},
    {"getDistortionMapUVScale", AIScriptAPI_Camera::getDistortionMapUVScale, "u, v", "hObject", "", 0},
    {"setDistortionMapAddressingMode", AIScriptAPI_Camera::setDistortionMapAddressingMode, "",
     "hObject, kAddressingModeU, kAddressingModeV", "", 0},
    {"getDistortionMapAddressingMode", AIScriptAPI_Camera::getDistortionMapAddressingMode,
     "kAddressingModeU, kAddressingModeV", "hObject", "", 0},
    {"setDistortionMap", AIScriptAPI_Camera::setDistortionMap, "", "hObject, sMapName, kMapType", "", 0},
    {"createDistortionMesh", AIScriptAPI_Camera::createDistortionMesh, "hMesh", "hObject", "", 0},
    {"getDistortionMesh", AIScriptAPI_Camera::getDistortionMesh, "hMesh", "hObject", "", 0},
    {"enableDistortionMesh", AIScriptAPI_Camera::enableDistortionMesh, "", "hObject, bEnable", "", 0},
    {"setDistortionMeshClearFlag", AIScriptAPI_Camera::setDistortionMeshClearFlag, "", "hObject, bClear", "",
     0},
    {"setDistortionMeshClearColor", AIScriptAPI_Camera::setDistortionMeshClearColor, "", "hObject, r, g, b",
     "", 0},
};

// The map types are for setDistortionMap and the addressing modes for
// setDistortionMapAddressingMode. Both are read back as bytes, so a new value has to be a whole
// number from 0 to 255. Repeat is 0 and clamp is 1, whatever the order of the rows suggests.
ScriptAPIConstant const aCameraConstants[] = {
    {"kMapTypeUnknown", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
    {"kMapTypeTexture", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kMapTypePixelMap", ScriptAPIConstant::eKindNumber, 5.0f, nullptr},
    {"kAddressingModeClamp", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kAddressingModeRepeat", ScriptAPIConstant::eKindNumber, 0.0f, nullptr},
};

using Camera = ObjectCameraAttributes;

// The camera attributes of the object of argument 1, or null.
Camera *CameraOf(lua_State *state)
{
    // The static_cast checks nothing at run time, so it relies on the handle kind asked for being
    // the one for objects. Changing one means changing the other.
    return CameraOps::GetCamera(
        static_cast<Object *>(ScriptAPILua::ToHandleTarget(state, 1, AIStack::eHandleObject)));
}

// Reads three consecutive arguments as x, y and z. With first = 2 these are indices 2, 3 and 4,
// the ones after hObject.
Vector3 CameraToVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// Lua hands results over in the order they were pushed, so x has to go first. The 3 returned must
// match the number of pushes.
int CameraPushVector(lua_State *state, Vector3 const &v)
{
    ScriptAPILua::PushNumber(state, v.x);
    ScriptAPILua::PushNumber(state, v.y);
    ScriptAPILua::PushNumber(state, v.z);
    return 3;
}

// The first value pushed is the first one the script receives, so a lands in u and b in v for the
// UV getters.
int CameraPushPair(lua_State *state, float a, float b)
{
    ScriptAPILua::PushNumber(state, a);
    ScriptAPILua::PushNumber(state, b);
    return 2;
}

// Shared body of the setters that store one number. The value is argument 2, and it is read only
// once a camera has been found.
int CameraSetValue(lua_State *state, void (Camera::*set)(float))
{
    // The parentheses around camera->*set are required, because a call binds more tightly than ->*
    // does.
    if (Camera *camera = CameraOf(state))
        (camera->*set)(ScriptAPILua::ToNumber(state, 2));
    return 0;
}

// Shared body of the getters that return one number. The fallback is what a script sees for an
// object that is not a camera: 0 unless the caller passes another value, as getAspectRatioScale
// does.
int CameraGetValue(lua_State *state, float (Camera::*get)() const, float fallback = 0.0f)
{
    Camera const *camera = CameraOf(state);
    ScriptAPILua::PushNumber(state, camera != nullptr ? (camera->*get)() : fallback);
    return 1;
}

// Shared body of the two-value setters. They write through two separate member functions, the
// first taking argument 2 and the second argument 3, so the order in which the setters are passed
// decides which value goes where.
int CameraSetPair(lua_State *state, void (Camera::*setU)(float), void (Camera::*setV)(float))
{
    if (Camera *camera = CameraOf(state)) {
        (camera->*setU)(ScriptAPILua::ToNumber(state, 2));
        (camera->*setV)(ScriptAPILua::ToNumber(state, 3));
    }
    return 0;
}

// Counterpart of CameraSetPair; the getters have to be passed in the same U, V order for a script
// to read back what it wrote.
int CameraGetPair(lua_State *state, float (Camera::*getU)() const, float (Camera::*getV)() const)
{
    Camera const *camera = CameraOf(state);
    // Two zeros rather than no result, so that u and v are numbers in the script even without a
    // camera.
    if (camera == nullptr)
        return CameraPushPair(state, 0.0f, 0.0f);
    return CameraPushPair(state, (camera->*getU)(), (camera->*getV)());
}

// Shared body of the on/off setters; the switch is argument 2.
int CameraSetSwitch(lua_State *state, void (Camera::*set)(bool))
{
    if (Camera *camera = CameraOf(state))
        (camera->*set)(ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

// A projection-like operation of arguments 2 to 4; zeros when no camera.
int CameraTransformPoint(lua_State *state, Vector3 (*transform)(Camera *, Vector3 const &))
{
    // Not const, unlike in the plain getters, because the operations passed in take a non-const
    // camera.
    Camera *camera = CameraOf(state);
    if (camera == nullptr)
        return CameraPushVector(state, Vector3(0.0f, 0.0f, 0.0f));
    // The operation takes one point and returns one, so projecting and unprojecting differ only in
    // the function passed. For a call with (hObject, 1, 2, 3) it receives Vector3(1, 2, 3).
    return CameraPushVector(state, transform(camera, CameraToVector(state, 2)));
}

// A name that yields no text becomes an empty String, which keeps a null pointer away from the
// constructor.
String CameraToName(lua_State *state, int index)
{
    char const *text = ScriptAPILua::ToString(state, index);
    return String(text != nullptr ? text : "");
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Camera::GetPackage()
{
    // Constructed on the first call only; later calls return the same package.
    static ScriptAPIPackage package("camera", "", aCameraFunctions, aCameraConstants);
    return package;
}

int AIScriptAPI_Camera::setFieldOfView(lua_State *state)
{
    // Goes through CameraOps instead of a member function of the camera, so it does not fit
    // CameraSetValue and is written out. The getter does the same, which keeps both on the same
    // side of whatever CameraOps does with the angle.
    if (Camera *camera = CameraOf(state))
        CameraOps::SetFieldOfView(camera, ScriptAPILua::ToNumber(state, 2));
    return 0;
}

int AIScriptAPI_Camera::getFieldOfView(lua_State *state)
{
    Camera const *camera = CameraOf(state);
    // Exactly one number is pushed in either case: the angle, or 0 when there is no camera.
    ScriptAPILua::PushNumber(state, camera != nullptr ? CameraOps::GetFieldOfView(camera) : 0.0f);
    return 1;
}

int AIScriptAPI_Camera::setMinViewDistance(lua_State *state)
{
    // What scripts call the minimum view distance is the camera's ClipMin; the maximum is its
    // ClipMax. The value is passed on as given.
    return CameraSetValue(state, &Camera::SetClipMin);
}
int AIScriptAPI_Camera::getMinViewDistance(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetClipMin);
}
int AIScriptAPI_Camera::setMaxViewDistance(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetClipMax);
}
int AIScriptAPI_Camera::getMaxViewDistance(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetClipMax);
}

int AIScriptAPI_Camera::projectPoint(lua_State *state)
{
    // Shares its argument reading and its zero result with unprojectPoint. A script that gets 0,
    // 0, 0 cannot tell from that alone whether the object had no camera.
    return CameraTransformPoint(state, CameraOps::ProjectPoint);
}

int AIScriptAPI_Camera::unprojectPoint(lua_State *state)
{
    return CameraTransformPoint(state, CameraOps::UnprojectPoint);
}

int AIScriptAPI_Camera::isPointInFrustum(lua_State *state)
{
    Camera *camera = CameraOf(state);
    // The && stops at a null camera, so the test is never run without one and the script gets
    // false.
    ScriptAPILua::PushBoolean(state, camera != nullptr &&
                                         CameraOps::IsPointInFrustum(camera, CameraToVector(state, 2)));
    return 1;
}

int AIScriptAPI_Camera::isSphereInFrustum(lua_State *state)
{
    Camera *camera = CameraOf(state);
    // The centre takes arguments 2 to 4, which puts the radius at 5. Without a camera the answer
    // is false, as for a point.
    ScriptAPILua::PushBoolean(state, camera != nullptr &&
                                         CameraOps::IsSphereInFrustum(camera, CameraToVector(state, 2),
                                                                      ScriptAPILua::ToNumber(state, 5)));
    return 1;
}

int AIScriptAPI_Camera::setFrustumMargins(lua_State *state)
{
    // The four margins go on in the script's order: left, right, top, bottom from arguments 2 to
    // 5. All four are set together, so a script changing one has to supply the others as well.
    if (Camera *camera = CameraOf(state))
        camera->SetFrustumMargins(ScriptAPILua::ToNumber(state, 2), ScriptAPILua::ToNumber(state, 3),
                                  ScriptAPILua::ToNumber(state, 4), ScriptAPILua::ToNumber(state, 5));
    return 0;
}

int AIScriptAPI_Camera::setRenderMap(lua_State *state)
{
    // The name is turned into a String first, so a missing argument reaches CameraOps as an empty
    // name and not as a null pointer.
    if (Camera *camera = CameraOf(state))
        CameraOps::SetRenderMap(camera, CameraToName(state, 2));
    return 0;
}

int AIScriptAPI_Camera::getRenderMapName(lua_State *state)
{
    Camera const *camera = CameraOf(state);
    // Without a camera an empty string is pushed, so the result can still be used as text.
    ScriptAPILua::PushString(state, camera != nullptr ? CameraOps::GetRenderMapName(camera) : String());
    return 1;
}

int AIScriptAPI_Camera::setAspectRatioScale(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetAspect);
}

int AIScriptAPI_Camera::getAspectRatioScale(lua_State *state)
{
    // Passes its own fallback: an object that is not a camera answers 1, a scale that changes
    // nothing, where the other number getters answer 0.
    return CameraGetValue(state, &Camera::GetAspect, kNoCameraAspectRatioScale);
}

int AIScriptAPI_Camera::setMotionBlurFactor(lua_State *state)
{
    // Script names and camera names differ here: the blur and distortion "Factor" functions work
    // on the camera's "Amount" values. Keep the pairing of setter and getter when adding another.
    return CameraSetValue(state, &Camera::SetMotionBlurAmount);
}
int AIScriptAPI_Camera::getMotionBlurFactor(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetMotionBlurAmount);
}
int AIScriptAPI_Camera::setVelocityBlurFactor(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetVelocityBlurAmount);
}
int AIScriptAPI_Camera::getVelocityBlurFactor(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetVelocityBlurAmount);
}
int AIScriptAPI_Camera::setDepthBlurFactor(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDepthBlurAmount);
}
int AIScriptAPI_Camera::getDepthBlurFactor(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDepthBlurAmount);
}
int AIScriptAPI_Camera::setDepthBlurFocusRangeMin(lua_State *state)
{
    // The near end of the focus range; setDepthBlurFocusRangeMax writes the far end on its own. A
    // script moving the whole range therefore makes two calls.
    return CameraSetValue(state, &Camera::SetDepthBlurFocusMin);
}
int AIScriptAPI_Camera::getDepthBlurFocusRangeMin(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDepthBlurFocusMin);
}
int AIScriptAPI_Camera::setDepthBlurFocusRangeMax(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDepthBlurFocusMax);
}
int AIScriptAPI_Camera::getDepthBlurFocusRangeMax(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDepthBlurFocusMax);
}
int AIScriptAPI_Camera::setDistortionFactor(lua_State *state)
{
    // This and the amplitude, frequency and tiling functions use the camera's Distortion members,
    // while those with Map in their name use the separate DistortionMap members. The names are
    // close enough to mix up when editing.
    return CameraSetValue(state, &Camera::SetDistortionAmount);
}
int AIScriptAPI_Camera::getDistortionFactor(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDistortionAmount);
}
int AIScriptAPI_Camera::setDistortionAmplitude(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDistortionAmplitude);
}
int AIScriptAPI_Camera::getDistortionAmplitude(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDistortionAmplitude);
}
int AIScriptAPI_Camera::setDistortionFrequency(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDistortionFrequency);
}
int AIScriptAPI_Camera::getDistortionFrequency(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDistortionFrequency);
}
int AIScriptAPI_Camera::setDistortionTiling(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDistortionTiling);
}
int AIScriptAPI_Camera::getDistortionTiling(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDistortionTiling);
}
int AIScriptAPI_Camera::setDistortionMapFactor(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDistortionMapAmount);
}
// Also the table's "getDistortionMapAmplitude": scripts reading the map's
// amplitude get its amount.
int AIScriptAPI_Camera::getDistortionMapFactor(lua_State *state)
{
    return CameraGetValue(state, &Camera::GetDistortionMapAmount);
}
int AIScriptAPI_Camera::setDistortionMapAmplitude(lua_State *state)
{
    return CameraSetValue(state, &Camera::SetDistortionMapAmplitude);
}

int AIScriptAPI_Camera::setDistortionMapUVOffset(lua_State *state)
{
    // U is the camera's X offset and V its Y offset. With (hObject, 0.25, 0.5) the X setter
    // receives 0.25 and the Y setter 0.5.
    return CameraSetPair(state, &Camera::SetDistortionMapOffsetX, &Camera::SetDistortionMapOffsetY);
}
int AIScriptAPI_Camera::getDistortionMapUVOffset(lua_State *state)
{
    // X comes before Y, matching the setter, so the script receives u and then v.
    return CameraGetPair(state, &Camera::GetDistortionMapOffsetX, &Camera::GetDistortionMapOffsetY);
}
int AIScriptAPI_Camera::setDistortionMapUVScale(lua_State *state)
{
    // Follows the offset functions, with U as X and V as Y. A scale left out by the script is
    // still written, from whatever ToNumber gives for a missing argument.
    return CameraSetPair(state, &Camera::SetDistortionMapScaleX, &Camera::SetDistortionMapScaleY);
}
int AIScriptAPI_Camera::getDistortionMapUVScale(lua_State *state)
{
    return CameraGetPair(state, &Camera::GetDistortionMapScaleX, &Camera::GetDistortionMapScaleY);
}

int AIScriptAPI_Camera::setDistortionMapAddressingMode(lua_State *state)
{
    if (Camera *camera = CameraOf(state)) {
        // Written out because the wrap setters are given bytes, while CameraSetPair works with
        // float setters. U and V are independent, so a map can repeat along one axis and clamp
        // along the other.
        camera->SetDistortionMapWrapU(ScriptAPILua::ToByte(state, 2));
        camera->SetDistortionMapWrapV(ScriptAPILua::ToByte(state, 3));
    }
    return 0;
}

int AIScriptAPI_Camera::getDistortionMapAddressingMode(lua_State *state)
{
    Camera const *camera = CameraOf(state);
    // The two zeros equal kAddressingModeRepeat, so an object without a camera reads as repeating
    // on both axes.
    if (camera == nullptr)
        return CameraPushPair(state, 0.0f, 0.0f);
    // CameraPushPair's float parameters convert the modes to script numbers. A camera holding 1
    // for U and 0 for V gives 1, 0, which a script can compare with kAddressingModeClamp and
    // kAddressingModeRepeat.
    return CameraPushPair(state, camera->GetDistortionMapWrapU(), camera->GetDistortionMapWrapV());
}

int AIScriptAPI_Camera::setDistortionMap(lua_State *state)
{
    if (Camera *camera = CameraOf(state)) {
        String const name = CameraToName(state, 2);
        // The type from argument 3 goes along with the name, as one of the kMapType constants: a
        // pixel map is passed as 5. CameraOps gets both in one call, so name and type cannot be
        // set separately from a script.
        CameraOps::SetDistortionMap(camera, name, ScriptAPILua::ToByte(state, 3));
    }
    return 0;
}

int AIScriptAPI_Camera::createDistortionMesh(lua_State *state)
{
    Camera *camera = CameraOf(state);
    // Creation is attempted only when there is a camera; otherwise the mesh stays null. A handle
    // push follows in both cases, so the script always gets one result.
    GFXMesh *mesh = camera != nullptr ? CameraOps::CreateDistortionMesh(camera) : nullptr;
    ScriptAPILua::PushHandle(state, AIStack::eHandleMesh, mesh);
    return 1;
}

int AIScriptAPI_Camera::getDistortionMesh(lua_State *state)
{
    Camera const *camera = CameraOf(state);
    // Only looks up the mesh the camera has at the moment and creates none, unlike
    // createDistortionMesh. The handle kind is the same for both, so scripts can use either result
    // in the same way.
    ScriptAPILua::PushHandle(state, AIStack::eHandleMesh,
                             camera != nullptr ? camera->GetDistortionMesh() : nullptr);
    return 1;
}

int AIScriptAPI_Camera::enableDistortionMesh(lua_State *state)
{
    // Sets only the switch; creating the mesh is left to createDistortionMesh.
    return CameraSetSwitch(state, &Camera::SetDistortionMeshEnabled);
}

int AIScriptAPI_Camera::setDistortionMeshClearFlag(lua_State *state)
{
    // Separate from the clear colour: setting a colour does not turn this flag on.
    return CameraSetSwitch(state, &Camera::SetDistortionMeshClearBefore);
}

int AIScriptAPI_Camera::setDistortionMeshClearColor(lua_State *state)
{
    if (Camera *camera = CameraOf(state)) {
        // Scripts give each channel as a number and the camera stores bytes, so
        // CameraOps::ToColorByte converts them one by one. Red, green and blue come from arguments
        // 2, 3 and 4; there is no alpha argument.
        camera->SetDistortionMeshClearRed(CameraOps::ToColorByte(ScriptAPILua::ToNumber(state, 2)));
        camera->SetDistortionMeshClearGreen(CameraOps::ToColorByte(ScriptAPILua::ToNumber(state, 3)));
        camera->SetDistortionMeshClearBlue(CameraOps::ToColorByte(ScriptAPILua::ToNumber(state, 4)));
    }
    return 0;
}

} // namespace Tovarin::EngineCore
