#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `mesh` package: scripts build and edit mesh resources at run time:
// subsets, their vertex buffer and index buffers (one per level of
// detail), locks and usage, single vertices and indices, bounding volumes,
// normals, tangents, morphing and triangle sorting. A mesh is shared: every
// object showing it sees the changes.
class AIScriptAPI_Mesh
{
public:
    static ScriptAPIPackage &GetPackage();

    static int getSubsetCount(lua_State *state);
    static int getSubsetVertexCount(lua_State *state);
    static int getSubsetIndexCount(lua_State *state);
    static int getSubsetLODCount(lua_State *state);
    static int addSubset(lua_State *state);
    static int removeSubset(lua_State *state);
    static int createSubsetVertexBuffer(lua_State *state);
    static int destroySubsetVertexBuffer(lua_State *state);
    static int createSubsetIndexBuffer(lua_State *state);
    static int destroySubsetIndexBuffer(lua_State *state);
    static int destroySubsetIndexBuffers(lua_State *state);
    static int lockSubsetVertexBuffer(lua_State *state);
    static int unlockSubsetVertexBuffer(lua_State *state);
    static int lockSubsetIndexBuffer(lua_State *state);
    static int unlockSubsetIndexBuffer(lua_State *state);
    static int setSubsetVertexBufferDynamic(lua_State *state);
    static int isSubsetVertexBufferDynamic(lua_State *state);
    static int setSubsetIndexBufferDynamic(lua_State *state);
    static int isSubsetIndexBufferDynamic(lua_State *state);
    static int setSubsetVertexPosition(lua_State *state);
    static int getSubsetVertexPosition(lua_State *state);
    static int setSubsetVertexNormal(lua_State *state);
    static int getSubsetVertexNormal(lua_State *state);
    static int setSubsetVertexTexCoord(lua_State *state);
    static int getSubsetVertexTexCoord(lua_State *state);
    static int setSubsetIndexValue(lua_State *state);
    static int getSubsetIndexValue(lua_State *state);
    static int setSubsetBoundingBox(lua_State *state);
    static int computeSubsetVertexNormals(lua_State *state);
    static int computeSubsetVertexTangents(lua_State *state);
    static int updateBoundingVolumes(lua_State *state);
    static int morphSubsetVertexPositions(lua_State *state);
    static int morphSubsetVertexPositionsAbsolute(lua_State *state);
    static int morphSubsetVertexNormals(lua_State *state);
    static int morphSubsetVertexTangents(lua_State *state);
    static int sortSubsetIndexBuffersFromAxis(lua_State *state);
    static int getResourceHandle(lua_State *state);
};

} // namespace Tovarin::EngineCore
