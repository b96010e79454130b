#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `shape` package: the mesh an object shows through its shape
// attributes: the instance's opacity, the mesh's name and counts, its
// skeleton, runtime meshes of the object's own, and per-object vertex
// colour buffers.
class AIScriptAPI_Shape
{
public:
    static ScriptAPIPackage &GetPackage();

    static int setMeshOpacity(lua_State *state);
    static int getMeshOpacity(lua_State *state);
    static int getMeshSubsetVertexColorCount(lua_State *state);
    static int createMeshSubsetVertexColorBuffer(lua_State *state);
    static int destroyMeshSubsetVertexColorBuffer(lua_State *state);
    static int lockMeshSubsetVertexColorBuffer(lua_State *state);
    static int unlockMeshSubsetVertexColorBuffer(lua_State *state);
    static int setMeshSubsetVertexColor(lua_State *state);
    static int getMeshSubsetVertexColor(lua_State *state);
    static int setMeshSubsetVertexColorBufferDynamic(lua_State *state);
    static int isMeshSubsetVertexColorBufferDynamic(lua_State *state);
    static int computeMeshSubsetVertexColors(lua_State *state);
    static int getMeshName(lua_State *state);
    static int getMeshTriangleCount(lua_State *state);
    static int getMeshVertexCount(lua_State *state);
    static int getSkeletonName(lua_State *state);
    static int getSkeletonJointCount(lua_State *state);
    static int getSkeletonJointNameAt(lua_State *state);
    static int createRuntimeMesh(lua_State *state);
    static int getMesh(lua_State *state);
    static int setMesh(lua_State *state);

    // Skeleton joints and curves.
    static int overrideSkeletonJointTranslation(lua_State *state);
    static int overrideSkeletonJointRotation(lua_State *state);
    static int overrideSkeletonJointRotationQuaternion(lua_State *state);
    static int setSkeletonJointCustomScale(lua_State *state);
    static int getSkeletonJointTranslation(lua_State *state);
    static int getSkeletonJointRotation(lua_State *state);
    static int getSkeletonJointXAxis(lua_State *state);
    static int getSkeletonJointYAxis(lua_State *state);
    static int getSkeletonJointZAxis(lua_State *state);
    static int getSkeletonJointParentJointName(lua_State *state);
    static int setSkeletonJointInheritsParentUniformScale(lua_State *state);
    static int addSkeletonCloneModifier(lua_State *state);
    static int addCurve(lua_State *state);
    static int removeCurve(lua_State *state);
    static int getCurveCount(lua_State *state);
    static int addCurvePoint(lua_State *state);
    static int removeCurvePoint(lua_State *state);
    static int getCurvePointCount(lua_State *state);
    static int getCurvePoint(lua_State *state);
    static int setCurvePoint(lua_State *state);
    static int setCurveStartColor(lua_State *state);
    static int setCurveEndColor(lua_State *state);
    static int setCurveStartOpacity(lua_State *state);
    static int setCurveEndOpacity(lua_State *state);
    static int getCurveStartColor(lua_State *state);
    static int getCurveEndColor(lua_State *state);
    static int evaluateCurve(lua_State *state);
    static int getCurveLength(lua_State *state);
    static int setSkeletonJointTranslation(lua_State *state);
    static int setSkeletonJointRotation(lua_State *state);
    static int setSkeletonJointUniformScale(lua_State *state);
};

} // namespace Tovarin::EngineCore
