/*
 * Lets Lua scripts build and edit meshes by turning the arguments on the Lua stack into calls on
 * MeshOps and pushing back what those return. The rows of aMeshFunctions tie script names to the
 * static functions below, and GetPackage wraps the rows and the lock constants into one package.
 * Small helpers do the shared work: MeshAt, MeshInteger and MeshVector read arguments, the
 * MeshPush functions write results and give their count, and MeshMorph serves the four morph
 * calls. No state is kept between calls apart from the package itself, so each call names its mesh
 * again by handle.
 */
#include "scriptapi/lua/AIScriptAPI_Mesh.h"

#include "graphics/resources/GFXMesh.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/MeshOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

using MeshAPI = AIScriptAPI_Mesh;

// The rows in the package's fixed order: handles, subsets, buffers and
// locks (0 to 18), single vertices and indices, volumes, normals, morphing
// and sorting (19 to 35), then the look-up by name (36).
ScriptAPIFunction const aMeshFunctions[] = {
    {"getSubsetCount", MeshAPI::getSubsetCount, "nCount", "hMesh", "", 0},
    {"getSubsetVertexCount", MeshAPI::getSubsetVertexCount, "nCount", "hMesh, nSubset", "", 0},
    {"getSubsetIndexCount", MeshAPI::getSubsetIndexCount, "nCount", "hMesh, nSubset, nLOD", "", 0},
    {"getSubsetLODCount", MeshAPI::getSubsetLODCount, "nCount", "hMesh, nSubset", "", 0},
    {"addSubset", MeshAPI::addSubset, "bOK", "hMesh", "", 0},
    {"removeSubset", MeshAPI::removeSubset, "", "hMesh, nSubset", "", 0},
    {"createSubsetVertexBuffer", MeshAPI::createSubsetVertexBuffer, "bOK", "hMesh, nSubset, nVertexCount", "", 0},
    {"destroySubsetVertexBuffer", MeshAPI::destroySubsetVertexBuffer, "", "hMesh, nSubset", "", 0},
    {"createSubsetIndexBuffer", MeshAPI::createSubsetIndexBuffer, "bOK",
     "hMesh, nSubset, nLOD, nIndexCount, b32bpi, nLODThreshold", "", 0},
    {"destroySubsetIndexBuffer", MeshAPI::destroySubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", 0},
    {"destroySubsetIndexBuffers", MeshAPI::destroySubsetIndexBuffers, "", "hMesh, nSubset, bRebuildVertexBuffer",
     "", 0},
    {"lockSubsetVertexBuffer", MeshAPI::lockSubsetVertexBuffer, "bOK", "hMesh, nSubset, kLockMode", "", 0},
    {"unlockSubsetVertexBuffer", MeshAPI::unlockSubsetVertexBuffer, "", "hMesh, nSubset", "", 0},
    {"lockSubsetIndexBuffer", MeshAPI::lockSubsetIndexBuffer, "bOK", "hMesh, nSubset, nLOD, kLockMode", "", 0},
    {"unlockSubsetIndexBuffer", MeshAPI::unlockSubsetIndexBuffer, "", "hMesh, nSubset, nLOD", "", 0},
    {"setSubsetVertexBufferDynamic", MeshAPI::setSubsetVertexBufferDynamic, "", "hMesh, nSubset, bDynamic", "", 0},
    {"isSubsetVertexBufferDynamic", MeshAPI::isSubsetVertexBufferDynamic, "bDynamic", "hMesh, nSubset", "", 0},
    {"setSubsetIndexBufferDynamic", MeshAPI::setSubsetIndexBufferDynamic, "", "hMesh, nSubset, nLOD, bDynamic", "",
     0},
    {"isSubsetIndexBufferDynamic", MeshAPI::isSubsetIndexBufferDynamic, "bDynamic", "hMesh, nSubset, nLOD", "", 0},
    {"setSubsetVertexPosition", MeshAPI::setSubsetVertexPosition, "", "hMesh, nSubset, nVertex, x, y, z", "", 0},
    {"getSubsetVertexPosition", MeshAPI::getSubsetVertexPosition, "x, y, z", "hMesh, nSubset, nVertex", "", 0},
    {"setSubsetVertexNormal", MeshAPI::setSubsetVertexNormal, "", "hMesh, nSubset, nVertex, i, j, k", "", 0},
    {"getSubsetVertexNormal", MeshAPI::getSubsetVertexNormal, "i, j, k", "hMesh, nSubset, nVertex", "", 0},
    {"setSubsetVertexTexCoord", MeshAPI::setSubsetVertexTexCoord, "", "hMesh, nSubset, nVertex, nSet, u, v", "", 0},
    {"getSubsetVertexTexCoord", MeshAPI::getSubsetVertexTexCoord, "u, v", "hMesh, nSubset, nVertex, nSet", "", 0},
    {"setSubsetIndexValue", MeshAPI::setSubsetIndexValue, "", "hMesh, nSubset, nLOD, nIndex, nValue", "", 0},
    {"getSubsetIndexValue", MeshAPI::getSubsetIndexValue, "nValue", "hMesh, nSubset, nLOD, nIndex", "", 0},
    {"setSubsetBoundingBox", MeshAPI::setSubsetBoundingBox, "",
     "hMesh, nSubset, xmin, ymin, zmin, xmax, ymax, zmax", "", 0},
    {"computeSubsetVertexNormals", MeshAPI::computeSubsetVertexNormals, "", "hMesh, nSubset, nAngle", "", 0},
    {"computeSubsetVertexTangents", MeshAPI::computeSubsetVertexTangents, "", "hMesh, nSubset", "", 0},
    {"updateBoundingVolumes", MeshAPI::updateBoundingVolumes, "", "hMesh", "", 0},
    {"morphSubsetVertexPositions", MeshAPI::morphSubsetVertexPositions, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", 0},
    {"morphSubsetVertexPositionsAbsolute", MeshAPI::morphSubsetVertexPositionsAbsolute, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nMaxDistance", "", 0},
    {"morphSubsetVertexNormals", MeshAPI::morphSubsetVertexNormals, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", 0},
    {"morphSubsetVertexTangents", MeshAPI::morphSubsetVertexTangents, "",
     "hMesh, nSubset, hBaseMesh, nBaseSubset, hTargetMesh, nTargetSubset, nFactor", "", 0},
    {"sortSubsetIndexBuffersFromAxis", MeshAPI::sortSubsetIndexBuffersFromAxis, "",
     "hMesh, nSubset, nAxisX, nAxisY, nAxisZ", "", 0},
    {"getResourceHandle", MeshAPI::getResourceHandle, "hMesh", "sName", "", 0},
};

// The lock modes combine as bits: reading is 1, writing is 2, and 1 + 2 = 3 is both.
// kLockModeReadWrite and kLockReadWrite are two names for the same 3, so a change to one must be
// made to the other. Scripts pass these numbers back to the lock functions, where MeshLockMode
// keeps only the low 8 bits: 259 would arrive as 3.
ScriptAPIConstant const aMeshConstants[] = {
    {"kLockModeRead", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kLockModeWrite", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kLockModeReadWrite", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
    {"kLockReadWrite", ScriptAPIConstant::eKindNumber, 3.0f, nullptr},
};

// Reads the mesh behind the handle at the given argument. The cast is not checked at run time, so
// it relies on the eHandleMesh tag asked for in the same call, and the two must change together.
// MeshMorph tests the result for null itself; the other functions hand it to MeshOps as it is.
GFXMesh *MeshAt(lua_State *state, int index)
{
    return static_cast<GFXMesh *>(ScriptAPILua::ToHandleTarget(state, index, AIStack::eHandleMesh));
}

// Subset, level, vertex and index numbers all come through here as unsigned 32-bit values. No
// range is checked at this point, because the limits depend on the mesh.
uint32_t MeshInteger(lua_State *state, int index) { return ScriptAPILua::ToInteger(state, index); }

// Builds a vector from three arguments in a row, beginning at first: with first = 4 it takes x
// from argument 4, y from 5 and z from 6. Callers must therefore count the arguments that precede
// the vector.
Vector3 MeshVector(lua_State *state, int first)
{
    return Vector3(ScriptAPILua::ToNumber(state, first), ScriptAPILua::ToNumber(state, first + 1),
                   ScriptAPILua::ToNumber(state, first + 2));
}

// The return value is the number of results for Lua, not the count that was pushed, so a binding
// can return this call directly.
int MeshPushCount(lua_State *state, uint32_t count)
{
    ScriptAPILua::PushUnsigned(state, count);
    return 1;
}

// Pushes the one bOK or yes/no result and gives Lua its result count of 1, whichever value was
// pushed.
int MeshPushBoolean(lua_State *state, bool value)
{
    ScriptAPILua::PushBoolean(state, value);
    return 1;
}

// The values read, or as many nils where nothing could be read.
int MeshPushFloats(lua_State *state, bool read, float const *values, int count)
{
    // The number of results is the same for success and failure, so a script can always assign to
    // a fixed list of variables. Nil instead of 0 keeps a failed read apart from a real coordinate
    // of 0. When read is false the values are not pushed, so callers need not fill them in.
    for (int i = 0; i < count; ++i) {
        if (read)
            ScriptAPILua::PushNumber(state, values[i]);
        else
            lua_pushnil(state);
    }
    return count;
}

// Spreads the vector over three results in the order x, y, z. Copying the components by name
// avoids relying on how Vector3 is laid out in memory.
int MeshPushVector(lua_State *state, bool read, Vector3 const &v)
{
    float const xyz[3] = {v.x, v.y, v.z};
    return MeshPushFloats(state, read, xyz, 3);
}

// The lock mode as scripts pass it, truncated and stored unchecked.
uint8_t MeshLockMode(lua_State *state, int index) { return uint8_t(MeshInteger(state, index)); }

// Shared body of the four morph functions, which differ only in kind. The arguments are three
// pairs of mesh handle and subset number, at 1 and 2 for the mesh, 3 and 4 for the base and 5 and
// 6 for the target, followed by one amount at 7. That amount is a factor, except for
// eMorphPositionsAbsolute, where the rows name it a maximum distance.
int MeshMorph(lua_State *state, MeshOps::MorphKind kind)
{
    GFXMesh *mesh = MeshAt(state, 1);
    GFXMesh *base = MeshAt(state, 3);
    GFXMesh *target = MeshAt(state, 5);
    // All three meshes are needed, so one bad handle makes the whole call do nothing. The script
    // gets no result in either case and cannot tell the two apart.
    if (mesh == nullptr || base == nullptr || target == nullptr)
        return 0;
    MeshOps::Morph(kind, mesh, MeshInteger(state, 2), base, MeshInteger(state, 4), target,
                   MeshInteger(state, 6), ScriptAPILua::ToNumber(state, 7));
    return 0;
}

} // namespace

// Gives the one package object for this set of functions, made on the first call and returned
// again by later ones.
ScriptAPIPackage &AIScriptAPI_Mesh::GetPackage()
{
    // A function-local static is initialised once, even if several threads arrive together. The
    // two tables have static storage, so they last as long as the program and the package can
    // refer to them at any time.
    static ScriptAPIPackage package("mesh", "", aMeshFunctions,
                                    aMeshConstants);
    return package;
}

// Only the handle is needed here, as the count belongs to the whole mesh; the three counts that
// follow also need a subset number.
int AIScriptAPI_Mesh::getSubsetCount(lua_State *state)
{
    return MeshPushCount(state, MeshOps::GetSubsetCount(MeshAt(state, 1)));
}

int AIScriptAPI_Mesh::getSubsetVertexCount(lua_State *state)
{
    return MeshPushCount(state, MeshOps::GetSubsetVertexCount(MeshAt(state, 1), MeshInteger(state, 2)));
}

// Indices are counted per level of detail, hence the third argument. The vertex count has none,
// because a subset has one vertex buffer that its levels share.
int AIScriptAPI_Mesh::getSubsetIndexCount(lua_State *state)
{
    return MeshPushCount(
        state, MeshOps::GetSubsetIndexCount(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3)));
}

int AIScriptAPI_Mesh::getSubsetLODCount(lua_State *state)
{
    return MeshPushCount(state, MeshOps::GetSubsetLODCount(MeshAt(state, 1), MeshInteger(state, 2)));
}

// Reports success as a boolean and not the new subset's number; a script that needs the number has
// to ask for the subset count.
int AIScriptAPI_Mesh::addSubset(lua_State *state)
{
    return MeshPushBoolean(state, MeshOps::AddSubset(MeshAt(state, 1)));
}

int AIScriptAPI_Mesh::removeSubset(lua_State *state)
{
    MeshOps::RemoveSubset(MeshAt(state, 1), MeshInteger(state, 2));
    return 0;
}

// The third argument is a number of vertices, not a size in bytes.
int AIScriptAPI_Mesh::createSubsetVertexBuffer(lua_State *state)
{
    return MeshPushBoolean(state, MeshOps::CreateSubsetVertexBuffer(MeshAt(state, 1), MeshInteger(state, 2),
                                                                    MeshInteger(state, 3)));
}

int AIScriptAPI_Mesh::destroySubsetVertexBuffer(lua_State *state)
{
    MeshOps::DestroySubsetVertexBuffer(MeshAt(state, 1), MeshInteger(state, 2));
    return 0;
}

// Creates the index buffer of one level of detail. The first four arguments are the mesh, the
// subset, the level and the number of indices; the last two, 32-bit indices and the threshold, may
// be left out.
int AIScriptAPI_Mesh::createSubsetIndexBuffer(lua_State *state)
{
    // lua_gettop counts the arguments actually passed, including an explicit nil at the end. That
    // is what separates a missing threshold, which gets the default, from one given as nil.
    int const argc = lua_gettop(state);
    // Kept in a variable because it is used twice, as the level to create and in the default
    // threshold. Level 0 gets 1 / 1 = 1, level 1 gets 0.5 and level 3 gets 0.25, so the default
    // falls as the level rises. The sum is done in double, so even the largest 32-bit level cannot
    // wrap round to a division by zero.
    uint32_t const level = MeshInteger(state, 3);
    // The size of one index in bytes. Two bytes are used unless a fifth argument is given and
    // true; they can address vertices 0 to 65535 only, so a subset with more vertices needs the
    // 4-byte form.
    uint8_t const indexSize = argc > 4 && ScriptAPILua::ToBoolean(state, 5) ? 4 : 2;
    // Without a threshold, level k gets 1 / (1 + k); an explicit nil reads
    // as 0.
    float const threshold = argc > 5 ? ScriptAPILua::ToNumber(state, 6) : float(1.0 / (1.0 + double(level)));
    // The index size and threshold worked out above go last, while the index count still comes
    // straight from argument 4.
    return MeshPushBoolean(state,
                           MeshOps::CreateSubsetIndexBuffer(MeshAt(state, 1), MeshInteger(state, 2), level,
                                                            MeshInteger(state, 4), indexSize, threshold));
}

int AIScriptAPI_Mesh::destroySubsetIndexBuffer(lua_State *state)
{
    MeshOps::DestroySubsetIndexBuffer(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3));
    return 0;
}

// Works on a subset's index buffers together, so no level is passed. The third argument is
// bRebuildVertexBuffer, not a level as in destroySubsetIndexBuffer.
int AIScriptAPI_Mesh::destroySubsetIndexBuffers(lua_State *state)
{
    MeshOps::DestroySubsetIndexBuffers(MeshAt(state, 1), MeshInteger(state, 2),
                                       ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

// The mode is argument 3 here. A script should look at the boolean result before it relies on the
// lock, since the call can report failure.
int AIScriptAPI_Mesh::lockSubsetVertexBuffer(lua_State *state)
{
    return MeshPushBoolean(state, MeshOps::LockSubsetVertexBuffer(MeshAt(state, 1), MeshInteger(state, 2),
                                                                  MeshLockMode(state, 3)));
}

int AIScriptAPI_Mesh::unlockSubsetVertexBuffer(lua_State *state)
{
    MeshOps::UnlockSubsetVertexBuffer(MeshAt(state, 1), MeshInteger(state, 2));
    return 0;
}

// The level of detail takes argument 3 and so moves the lock mode to 4. The unlock call has to
// name the same level, because each level has its own buffer.
int AIScriptAPI_Mesh::lockSubsetIndexBuffer(lua_State *state)
{
    return MeshPushBoolean(state,
                           MeshOps::LockSubsetIndexBuffer(MeshAt(state, 1), MeshInteger(state, 2),
                                                          MeshInteger(state, 3), MeshLockMode(state, 4)));
}

int AIScriptAPI_Mesh::unlockSubsetIndexBuffer(lua_State *state)
{
    MeshOps::UnlockSubsetIndexBuffer(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3));
    return 0;
}

// The usage flag is kept per buffer: this one concerns the subset's single vertex buffer, while
// the index buffer version also takes a level and reads its flag from argument 4.
int AIScriptAPI_Mesh::setSubsetVertexBufferDynamic(lua_State *state)
{
    MeshOps::SetSubsetVertexBufferDynamic(MeshAt(state, 1), MeshInteger(state, 2),
                                          ScriptAPILua::ToBoolean(state, 3));
    return 0;
}

int AIScriptAPI_Mesh::isSubsetVertexBufferDynamic(lua_State *state)
{
    return MeshPushBoolean(state,
                           MeshOps::IsSubsetVertexBufferDynamic(MeshAt(state, 1), MeshInteger(state, 2)));
}

int AIScriptAPI_Mesh::setSubsetIndexBufferDynamic(lua_State *state)
{
    MeshOps::SetSubsetIndexBufferDynamic(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                                         ScriptAPILua::ToBoolean(state, 4));
    return 0;
}

int AIScriptAPI_Mesh::isSubsetIndexBufferDynamic(lua_State *state)
{
    return MeshPushBoolean(state, MeshOps::IsSubsetIndexBufferDynamic(MeshAt(state, 1), MeshInteger(state, 2),
                                                                      MeshInteger(state, 3)));
}

// The position starts at argument 4, after the mesh, the subset and the vertex number. Nothing is
// returned, so a script gets no sign of whether the vertex was written.
int AIScriptAPI_Mesh::setSubsetVertexPosition(lua_State *state)
{
    MeshOps::SetVertexPosition(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                               MeshVector(state, 4));
    return 0;
}

int AIScriptAPI_Mesh::getSubsetVertexPosition(lua_State *state)
{
    // Filled in by MeshOps. When it reports that nothing was read, MeshPushVector returns three
    // nils and p is not pushed.
    Vector3 p;
    bool const read =
        MeshOps::GetVertexPosition(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3), p);
    return MeshPushVector(state, read, p);
}

// The normal goes on exactly as given; it is not brought to length 1 here.
int AIScriptAPI_Mesh::setSubsetVertexNormal(lua_State *state)
{
    MeshOps::SetVertexNormal(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                             MeshVector(state, 4));
    return 0;
}

// Follows the same path as getSubsetVertexPosition: three numbers on success, three nils
// otherwise.
int AIScriptAPI_Mesh::getSubsetVertexNormal(lua_State *state)
{
    Vector3 n;
    bool const read =
        MeshOps::GetVertexNormal(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3), n);
    return MeshPushVector(state, read, n);
}

// A vertex can have several texture coordinate sets, so argument 4 picks the set and u and v
// follow at 5 and 6.
int AIScriptAPI_Mesh::setSubsetVertexTexCoord(lua_State *state)
{
    MeshOps::SetVertexTexCoord(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                               MeshInteger(state, 4), ScriptAPILua::ToNumber(state, 5),
                               ScriptAPILua::ToNumber(state, 6));
    return 0;
}

int AIScriptAPI_Mesh::getSubsetVertexTexCoord(lua_State *state)
{
    // An array rather than two variables, so that the pair can go to MeshPushFloats, which returns
    // either u and v or two nils.
    float uv[2] = {0.0f, 0.0f};
    bool const read = MeshOps::GetVertexTexCoord(MeshAt(state, 1), MeshInteger(state, 2),
                                                 MeshInteger(state, 3), MeshInteger(state, 4), uv[0], uv[1]);
    return MeshPushFloats(state, read, uv, 2);
}

// The two last numbers are easily swapped: argument 4 is the place in the index buffer and
// argument 5 is the value to store there.
int AIScriptAPI_Mesh::setSubsetIndexValue(lua_State *state)
{
    MeshOps::SetIndexValue(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                           MeshInteger(state, 4), MeshInteger(state, 5));
    return 0;
}

int AIScriptAPI_Mesh::getSubsetIndexValue(lua_State *state)
{
    // Pushed as an unsigned integer and not through MeshPushFloats, because a float holds whole
    // numbers exactly only up to 16777216. Nil marks a failed read, since 0 is a valid index
    // value.
    uint32_t value = 0;
    if (MeshOps::GetIndexValue(MeshAt(state, 1), MeshInteger(state, 2), MeshInteger(state, 3),
                               MeshInteger(state, 4), value))
        ScriptAPILua::PushUnsigned(state, value);
    else
        lua_pushnil(state);
    return 1;
}

// Six plain numbers make up the box: arguments 3 to 5 are the minimum corner and 6 to 8 the
// maximum. For a cube of side 2 round the origin a script passes -1, -1, -1, 1, 1, 1.
int AIScriptAPI_Mesh::setSubsetBoundingBox(lua_State *state)
{
    MeshOps::SetSubsetBoundingBox(MeshAt(state, 1), MeshInteger(state, 2),
                                  Box(MeshVector(state, 3), MeshVector(state, 6)));
    return 0;
}

// The angle is passed on as the script gave it, with no conversion of units at this point.
int AIScriptAPI_Mesh::computeSubsetVertexNormals(lua_State *state)
{
    MeshOps::ComputeSubsetVertexNormals(MeshAt(state, 1), MeshInteger(state, 2),
                                        ScriptAPILua::ToNumber(state, 3));
    return 0;
}

int AIScriptAPI_Mesh::computeSubsetVertexTangents(lua_State *state)
{
    MeshOps::ComputeSubsetVertexTangents(MeshAt(state, 1), MeshInteger(state, 2));
    return 0;
}

// Takes the whole mesh, unlike setSubsetBoundingBox, which sets the box of one subset from numbers
// the script supplies.
int AIScriptAPI_Mesh::updateBoundingVolumes(lua_State *state)
{
    MeshOps::UpdateBoundingVolumes(MeshAt(state, 1));
    return 0;
}

int AIScriptAPI_Mesh::morphSubsetVertexPositions(lua_State *state)
{
    return MeshMorph(state, MeshOps::eMorphPositions);
}

// The only morph whose seventh argument is a distance and not a factor, so the same number means
// something different here than in morphSubsetVertexPositions.
int AIScriptAPI_Mesh::morphSubsetVertexPositionsAbsolute(lua_State *state)
{
    return MeshMorph(state, MeshOps::eMorphPositionsAbsolute);
}

int AIScriptAPI_Mesh::morphSubsetVertexNormals(lua_State *state)
{
    return MeshMorph(state, MeshOps::eMorphNormals);
}

int AIScriptAPI_Mesh::morphSubsetVertexTangents(lua_State *state)
{
    return MeshMorph(state, MeshOps::eMorphTangents);
}

// The axis is arguments 3 to 5, taken as given without scaling it to length 1. No level of detail
// is passed, as the sort is asked for on the subset as a whole.
int AIScriptAPI_Mesh::sortSubsetIndexBuffersFromAxis(lua_State *state)
{
    MeshOps::SortSubsetIndexBuffers(MeshAt(state, 1), MeshInteger(state, 2), MeshVector(state, 3));
    return 0;
}

// Turns a mesh name into the handle that the other functions take as argument 1. There is one
// result whether or not a mesh was found.
int AIScriptAPI_Mesh::getResourceHandle(lua_State *state)
{
    char const *name = ScriptAPILua::ToString(state, 1);
    // ToString can give null, and the String is then built from an empty text instead of a null
    // pointer.
    GFXMesh *mesh = MeshOps::FindLoadedMesh(String(name != nullptr ? name : ""));
    ScriptAPILua::PushHandle(state, AIStack::eHandleMesh, mesh);
    return 1;
}

} // namespace Tovarin::EngineCore
