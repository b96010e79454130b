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
};

} // namespace Tovarin::EngineCore
