/*
 * Declares the entry points through which Lua scripts read and change an object's mesh, materials,
 * skeleton and curves. Apart from GetPackage, every member has the signature Lua expects of a C
 * function: arguments arrive on the state's stack, results are pushed there, and the returned int
 * is the number of results. The class declares no data members, so an entry point gets what it
 * works on through the Lua state and not from an instance. GetPackage gives C++ code the package
 * as a whole.
 */
#pragma once

// Has to stay at global scope. Inside the namespace it would name a different type, and the
// members below would no longer convert to lua_CFunction. The forward declaration also spares
// includers the Lua headers.
struct lua_State;

namespace Tovarin::EngineCore {

// An incomplete type is enough to return a reference. Code that calls into the package needs its
// full definition.
class ScriptAPIPackage;

// The `shape` package: the mesh an object shows through its shape
// attributes: the instance's opacity, the mesh's name and counts, its
// skeleton, runtime meshes of the object's own, per-object vertex colour
// buffers, and how the object draws the mesh: its subsets' materials and
// their overrides, masks, options and frustum culling.
class AIScriptAPI_Shape
{
public:
    // Returns a reference, so the caller does not take ownership and has no null case to handle.
    static ScriptAPIPackage &GetPackage();

    // Being static, these members have no this pointer, so their addresses can be stored as plain
    // function pointers. Keep the signature exact, or that conversion stops compiling.
    static int setMeshOpacity(lua_State *state);
    static int getMeshOpacity(lua_State *state);
    static int getMeshSubsetVertexColorCount(lua_State *state);
    // Creating, destroying, locking and unlocking are four separate script calls. No C++ scope
    // object ties them together, so the order and the pairing lie with the script.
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
    // Goes with getSkeletonJointNameAt: the count bounds the positions a script can ask names for.
    static int getSkeletonJointCount(lua_State *state);
    static int getSkeletonJointNameAt(lua_State *state);
    static int createRuntimeMesh(lua_State *state);
    static int getMesh(lua_State *state);
    static int setMesh(lua_State *state);

    // Subset materials, map, colour and value overrides, additional UV
    // transforms, effect map 0 movies, mask bits, mesh options and frustum
    // culling.
    static int getMeshSubsetCount(lua_State *state);
    // The subset form and the whole-mesh form are separate entry points, not one function with an
    // optional subset argument, so a change to one does not by itself reach the other.
    static int setMeshSubsetMaterial(lua_State *state);
    static int getMeshSubsetMaterialName(lua_State *state);
    static int setMeshMaterial(lua_State *state);
    static int compareMeshSubsetMaterial(lua_State *state);
    static int enableMeshFrustumCulling(lua_State *state);
    // Nine values can be overridden per subset. Of these, emissive, ambient, diffuse, specular and
    // fresnel also have a whole-mesh form further down. Shininess, opacity, opacity threshold and
    // effect intensity do not, so a script has to go through the subsets for those.
    static int overrideMeshSubsetMaterialEmissive(lua_State *state);
    static int overrideMeshSubsetMaterialAmbient(lua_State *state);
    static int overrideMeshSubsetMaterialDiffuse(lua_State *state);
    static int overrideMeshSubsetMaterialSpecular(lua_State *state);
    static int overrideMeshSubsetMaterialFresnel(lua_State *state);
    static int overrideMeshSubsetMaterialShininess(lua_State *state);
    static int overrideMeshSubsetMaterialOpacity(lua_State *state);
    static int overrideMeshSubsetMaterialOpacityThreshold(lua_State *state);
    static int overrideMeshSubsetMaterialEffectIntensity(lua_State *state);
    // One getter for each of the nine subset overrides above. None is declared for the whole mesh,
    // so overrides are read back subset by subset.
    static int getMeshSubsetMaterialEmissiveOverride(lua_State *state);
    static int getMeshSubsetMaterialAmbientOverride(lua_State *state);
    static int getMeshSubsetMaterialDiffuseOverride(lua_State *state);
    static int getMeshSubsetMaterialSpecularOverride(lua_State *state);
    static int getMeshSubsetMaterialFresnelOverride(lua_State *state);
    static int getMeshSubsetMaterialShininessOverride(lua_State *state);
    static int getMeshSubsetMaterialOpacityOverride(lua_State *state);
    static int getMeshSubsetMaterialOpacityThresholdOverride(lua_State *state);
    static int getMeshSubsetMaterialEffectIntensityOverride(lua_State *state);
    static int overrideMeshMaterialEmissive(lua_State *state);
    static int overrideMeshMaterialAmbient(lua_State *state);
    static int overrideMeshMaterialDiffuse(lua_State *state);
    static int overrideMeshMaterialSpecular(lua_State *state);
    static int overrideMeshMaterialFresnel(lua_State *state);
    // Each of the four maps has its subset form first and its whole-mesh form directly after it.
    static int overrideMeshSubsetMaterialEffectMap0(lua_State *state);
    static int overrideMeshMaterialEffectMap0(lua_State *state);
    static int overrideMeshSubsetMaterialEffectMap1(lua_State *state);
    static int overrideMeshMaterialEffectMap1(lua_State *state);
    static int overrideMeshSubsetMaterialNormalMap(lua_State *state);
    static int overrideMeshMaterialNormalMap(lua_State *state);
    static int overrideMeshSubsetMaterialSpecularMap(lua_State *state);
    static int overrideMeshMaterialSpecularMap(lua_State *state);
    // The four getters ending in Override and the four after them without that ending are distinct
    // queries. All share one signature, so binding a script name to the wrong one still compiles.
    static int getMeshSubsetMaterialEffectMap0Override(lua_State *state);
    static int getMeshSubsetMaterialEffectMap1Override(lua_State *state);
    static int getMeshSubsetMaterialNormalMapOverride(lua_State *state);
    static int getMeshSubsetMaterialSpecularMapOverride(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0(lua_State *state);
    static int getMeshSubsetMaterialEffectMap1(lua_State *state);
    static int getMeshSubsetMaterialNormalMap(lua_State *state);
    static int getMeshSubsetMaterialSpecularMap(lua_State *state);
    // Additional UV offset, scale and rotation are declared for effect maps 0 and 1, each with a
    // setter and a getter. The normal and specular maps have no such calls.
    static int setMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *state);
    static int setMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *state);
    static int setMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *state);
    static int setMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *state);
    static int setMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *state);
    static int setMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0AdditionalUVOffset(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0AdditionalUVScale(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0AdditionalUVRotation(lua_State *state);
    static int getMeshSubsetMaterialEffectMap1AdditionalUVOffset(lua_State *state);
    static int getMeshSubsetMaterialEffectMap1AdditionalUVScale(lua_State *state);
    static int getMeshSubsetMaterialEffectMap1AdditionalUVRotation(lua_State *state);
    // Movie calls are declared for effect map 0 alone, so a movie that scripts must control
    // belongs on that map.
    static int playMeshSubsetMaterialEffectMap0Movie(lua_State *state);
    static int pauseMeshSubsetMaterialEffectMap0Movie(lua_State *state);
    static int stopMeshSubsetMaterialEffectMap0Movie(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0MovieBufferingProgress(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0MoviePlaybackProgress(lua_State *state);
    static int getMeshSubsetMaterialEffectMap0MoviePlaybackCursor(lua_State *state);
    static int setMeshSubsetMaterialEffectMap0MovieTransparentColor(lua_State *state);
    static int setMeshLightMaskBit(lua_State *state);
    static int getMeshLightMaskBit(lua_State *state);
    static int setMeshProjectorMaskBit(lua_State *state);
    static int getMeshProjectorMaskBit(lua_State *state);
    static int setMeshOption(lua_State *state);
    static int getMeshOption(lua_State *state);
    // The additional colours have subset and whole-mesh setters but no getters. A script that
    // needs a value again has to remember it.
    static int setMeshSubsetAdditionalEmissive(lua_State *state);
    static int setMeshSubsetAdditionalAmbient(lua_State *state);
    static int setMeshSubsetAdditionalDiffuse(lua_State *state);
    static int setMeshAdditionalEmissive(lua_State *state);
    static int setMeshAdditionalAmbient(lua_State *state);
    static int setMeshAdditionalDiffuse(lua_State *state);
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
    // Curves and their points are added and removed by separate calls, each level with its own
    // count.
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
    // The two opacities can be set but have no getter here, unlike the start and end colours.
    static int setCurveStartOpacity(lua_State *state);
    static int setCurveEndOpacity(lua_State *state);
    static int getCurveStartColor(lua_State *state);
    static int getCurveEndColor(lua_State *state);
    static int evaluateCurve(lua_State *state);
    static int getCurveLength(lua_State *state);
    // Distinct from the override calls that open this group, though the signatures match, so the
    // compiler will not notice if one is registered in place of the other.
    static int setSkeletonJointTranslation(lua_State *state);
    static int setSkeletonJointRotation(lua_State *state);
    static int setSkeletonJointUniformScale(lua_State *state);
};

} // namespace Tovarin::EngineCore
