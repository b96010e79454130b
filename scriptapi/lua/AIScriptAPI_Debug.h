#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `debug` package: the engine's memory and last-frame graphics
// counters, the graphics device's shader program lists and compilation on
// demand, dumps of the loaded resources and object models to the log, and
// the display filter that draws occlusion volumes.
class AIScriptAPI_Debug
{
public:
    static ScriptAPIPackage &GetPackage();

    static int drawLine(lua_State *state);
    static int getTotalMemoryUsed(lua_State *state);
    static int getGraphicMemoryUsed(lua_State *state);
    static int getLastFrameTotalDrawCalls(lua_State *state);
    static int getLastFrameTotalTriangles(lua_State *state);
    static int getLastFrameTotalVertices(lua_State *state);
    static int getLastFrameTotalCompiledShaders(lua_State *state);
    static int getLastFrameTotalLinkedShaders(lua_State *state);
    static int getLastFrameTotalShaderCompileTime(lua_State *state);
    static int getLastFrameTotalShaderLinkTime(lua_State *state);
    static int getFailedToCompileShaderList(lua_State *state);
    static int getCompiledShaderList(lua_State *state);
    static int getEstimatedShaderVariations(lua_State *state);
    static int compileShaderList(lua_State *state);
    static int destroyAllShaders(lua_State *state);
    static int dumpLoadedResources(lua_State *state);
    static int dumpLoadedModels(lua_State *state);
    static int setDisplayFilter(lua_State *state);
};

} // namespace Tovarin::EngineCore
