#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `camera` package: an object's camera attributes (field of view,
// clipping distances, aspect ratio scale, projection of points and frustum
// tests for the current output, the render map it draws into, and the
// settings of its full-screen effects with their distortion map and mesh).
// An object that is not a camera changes nothing and reads the defaults.
class AIScriptAPI_Camera
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setFieldOfView(lua_State *state);
    static int getFieldOfView(lua_State *state);
    static int setMinViewDistance(lua_State *state);
    static int getMinViewDistance(lua_State *state);
    static int setMaxViewDistance(lua_State *state);
    static int getMaxViewDistance(lua_State *state);
    static int projectPoint(lua_State *state);
    static int unprojectPoint(lua_State *state);
    static int isPointInFrustum(lua_State *state);
    static int isSphereInFrustum(lua_State *state);
    static int setFrustumMargins(lua_State *state);
    static int setRenderMap(lua_State *state);
    static int getRenderMapName(lua_State *state);
    static int setAspectRatioScale(lua_State *state);
    static int getAspectRatioScale(lua_State *state);
    static int setMotionBlurFactor(lua_State *state);
    static int getMotionBlurFactor(lua_State *state);
    static int setVelocityBlurFactor(lua_State *state);
    static int getVelocityBlurFactor(lua_State *state);
    static int setDepthBlurFactor(lua_State *state);
    static int getDepthBlurFactor(lua_State *state);
    static int setDepthBlurFocusRangeMin(lua_State *state);
    static int getDepthBlurFocusRangeMin(lua_State *state);
    static int setDepthBlurFocusRangeMax(lua_State *state);
    static int getDepthBlurFocusRangeMax(lua_State *state);
    static int setDistortionFactor(lua_State *state);
    static int getDistortionFactor(lua_State *state);
    static int setDistortionAmplitude(lua_State *state);
    static int getDistortionAmplitude(lua_State *state);
    static int setDistortionFrequency(lua_State *state);
    static int getDistortionFrequency(lua_State *state);
    static int setDistortionTiling(lua_State *state);
    static int getDistortionTiling(lua_State *state);
    static int setDistortionMapFactor(lua_State *state);
    static int getDistortionMapFactor(lua_State *state);
    static int setDistortionMapAmplitude(lua_State *state);
    static int setDistortionMapUVOffset(lua_State *state);
    static int getDistortionMapUVOffset(lua_State *state);
    static int setDistortionMapUVScale(lua_State *state);
    static int getDistortionMapUVScale(lua_State *state);
    static int setDistortionMapAddressingMode(lua_State *state);
    static int getDistortionMapAddressingMode(lua_State *state);
    static int setDistortionMap(lua_State *state);
    static int createDistortionMesh(lua_State *state);
    static int getDistortionMesh(lua_State *state);
    static int enableDistortionMesh(lua_State *state);
    static int setDistortionMeshClearFlag(lua_State *state);
    static int setDistortionMeshClearColor(lua_State *state);
};

} // namespace Tovarin::EngineCore
