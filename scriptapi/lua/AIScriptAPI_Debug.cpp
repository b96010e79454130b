/*
 * Exposes engine statistics, shader lists, resource dumps and a display filter to Lua scripts.
 * Most functions are thin: they read their arguments from the Lua stack, hand the work to DebugOps
 * and push what comes back. The last-frame counters and times go through two helpers that take a
 * pointer to the device getter, while the memory figures come straight from Memory. The two tables
 * bind script names to these functions and to the filter constant, and GetPackage builds the
 * package from them.
 */
#include "scriptapi/lua/AIScriptAPI_Debug.h"

#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/DebugOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

ScriptAPIFunction const aDebugFunctions[] = {
    {"drawLine", AIScriptAPI_Debug::drawLine, "", "x1, y1, z1, x2, y2, z2, r, g, b, a", "", 0},
    {"getTotalMemoryUsed", AIScriptAPI_Debug::getTotalMemoryUsed, "nBytes", "", "", 0},
    {"getGraphicMemoryUsed", AIScriptAPI_Debug::getGraphicMemoryUsed, "nBytes", "", "", 0},
    {"getLastFrameTotalDrawCalls", AIScriptAPI_Debug::getLastFrameTotalDrawCalls, "nCount", "", "", 0},
    {"getLastFrameTotalTriangles", AIScriptAPI_Debug::getLastFrameTotalTriangles, "nCount", "", "", 0},
    {"getLastFrameTotalVertices", AIScriptAPI_Debug::getLastFrameTotalVertices, "nCount", "", "", 0},
    {"getLastFrameTotalCompiledShaders", AIScriptAPI_Debug::getLastFrameTotalCompiledShaders, "nCount", "",
     "", 0},
    {"getLastFrameTotalLinkedShaders", AIScriptAPI_Debug::getLastFrameTotalLinkedShaders, "nCount", "", "",
     0},
    {"getLastFrameTotalShaderCompileTime", AIScriptAPI_Debug::getLastFrameTotalShaderCompileTime, "nTime", "",
     "", 0},
    {"getLastFrameTotalShaderLinkTime", AIScriptAPI_Debug::getLastFrameTotalShaderLinkTime, "nTime", "", "",
     0},
    {"getFailedToCompileShaderList", AIScriptAPI_Debug::getFailedToCompileShaderList, "sList", "", "", 0},
    {"getCompiledShaderList", AIScriptAPI_Debug::getCompiledShaderList, "sList", "", "", 0},
    {"getEstimatedShaderVariations", AIScriptAPI_Debug::getEstimatedShaderVariations, "sList", "sList", "",
     0},
    {"compileShaderList", AIScriptAPI_Debug::compileShaderList, "", "sList", "", 0},
    {"destroyAllShaders", AIScriptAPI_Debug::destroyAllShaders, "", "", "", 0},
    {"dumpLoadedResources", AIScriptAPI_Debug::dumpLoadedResources, "", "", "", 0},
    {"dumpLoadedModels", AIScriptAPI_Debug::dumpLoadedModels, "", "", "", 0},
    {"setDisplayFilter", AIScriptAPI_Debug::setDisplayFilter, "", "kFilter, bEnable", "", 0},
};

// Constants are stored as float, which holds whole numbers exactly up to 2^24, and powers of two
// beyond that. A filter value outside these would reach setDisplayFilter rounded.
ScriptAPIConstant const aDebugConstants[] = {
    {"kDisplayFilterOcclusionVolumes", ScriptAPIConstant::eKindNumber,
     float(DebugOps::kDisplayFilterOcclusionVolumes), nullptr},
};

// A counter as an unsigned number: counts of 2^31 and more stay positive.
int DebugPushCount(lua_State *state, uint32_t (GFXDevice::*get)() const)
{
    // The getter travels as a member pointer, so a new counter needs only a one-line function and
    // a table row; finding the device is left to DebugOps.
    ScriptAPILua::PushUnsigned(state, DebugOps::GetCount(get));
    return 1;
}

// The float counterpart of DebugPushCount, used for the shader compile and link times.
int DebugPushTime(lua_State *state, float (GFXDevice::*get)() const)
{
    ScriptAPILua::PushNumber(state, DebugOps::GetTime(get));
    return 1;
}

// ToString can give null, and the null is replaced before String is constructed, so a missing list
// becomes an empty text.
String DebugText(lua_State *state, int index)
{
    char const *text = ScriptAPILua::ToString(state, index);
    return String(text != nullptr ? text : "");
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Debug::GetPackage()
{
    static ScriptAPIPackage package("debug", "", aDebugFunctions, aDebugConstants);
    return package;
}

// Lines are not drawn on request: the function only keeps scripts that call
// it running.
int AIScriptAPI_Debug::drawLine(lua_State *) { return 0; }

int AIScriptAPI_Debug::getTotalMemoryUsed(lua_State *state)
{
    // Needs no graphics device, unlike the frame counters below: the number is asked of the
    // allocator.
    ScriptAPILua::PushUnsigned(state, Memory::GetAllocSize());
    return 1;
}

int AIScriptAPI_Debug::getGraphicMemoryUsed(lua_State *state)
{
    // The device share is a separate figure from Memory, pushed on its own and not added to the
    // total above.
    ScriptAPILua::PushUnsigned(state, Memory::GetDeviceAllocSize());
    return 1;
}

int AIScriptAPI_Debug::getLastFrameTotalDrawCalls(lua_State *state)
{
    return DebugPushCount(state, &GFXDevice::GetLastFrameTotalDrawCalls);
}

int AIScriptAPI_Debug::getLastFrameTotalTriangles(lua_State *state)
{
    return DebugPushCount(state, &GFXDevice::GetLastFrameTotalTriangles);
}

int AIScriptAPI_Debug::getLastFrameTotalVertices(lua_State *state)
{
    return DebugPushCount(state, &GFXDevice::GetLastFrameTotalVertices);
}

int AIScriptAPI_Debug::getLastFrameTotalCompiledShaders(lua_State *state)
{
    return DebugPushCount(state, &GFXDevice::GetLastFrameTotalCompiledShaders);
}

int AIScriptAPI_Debug::getLastFrameTotalLinkedShaders(lua_State *state)
{
    return DebugPushCount(state, &GFXDevice::GetLastFrameTotalLinkedShaders);
}

int AIScriptAPI_Debug::getLastFrameTotalShaderCompileTime(lua_State *state)
{
    return DebugPushTime(state, &GFXDevice::GetLastFrameTotalShaderCompileTime);
}

int AIScriptAPI_Debug::getLastFrameTotalShaderLinkTime(lua_State *state)
{
    return DebugPushTime(state, &GFXDevice::GetLastFrameTotalShaderLinkTime);
}

int AIScriptAPI_Debug::getFailedToCompileShaderList(lua_State *state)
{
    ScriptAPILua::PushString(state, DebugOps::GetFailedToCompileShaderList());
    return 1;
}

int AIScriptAPI_Debug::getCompiledShaderList(lua_State *state)
{
    ScriptAPILua::PushString(state, DebugOps::GetCompiledShaderList());
    return 1;
}

int AIScriptAPI_Debug::getEstimatedShaderVariations(lua_State *state)
{
    // Takes one list in argument 1 and answers with another, so a script can keep the result or
    // pass it on to compileShaderList.
    ScriptAPILua::PushString(state, DebugOps::GetEstimatedShaderVariations(DebugText(state, 1)));
    return 1;
}

int AIScriptAPI_Debug::compileShaderList(lua_State *state)
{
    // Pushes no result: the script is not told here whether the programs in the list compiled.
    DebugOps::CompileShaderList(DebugText(state, 1));
    return 0;
}

int AIScriptAPI_Debug::destroyAllShaders(lua_State *)
{
    // Carried out as a reload on the device. With no device the call does nothing, and the script
    // gets no result in either case.
    if (GFXDevice *device = DebugOps::GetDevice())
        device->ReloadShaders(0.0f);
    return 0;
}

int AIScriptAPI_Debug::dumpLoadedResources(lua_State *)
{
    DebugOps::DumpLoadedResources();
    return 0;
}

int AIScriptAPI_Debug::dumpLoadedModels(lua_State *)
{
    DebugOps::DumpLoadedModels();
    return 0;
}

int AIScriptAPI_Debug::setDisplayFilter(lua_State *state)
{
    // Argument 1 is a filter value such as kDisplayFilterOcclusionVolumes, argument 2 switches it
    // on or off.
    DebugOps::SetDisplayFilter(ScriptAPILua::ToInteger(state, 1), ScriptAPILua::ToBoolean(state, 2));
    return 0;
}

} // namespace Tovarin::EngineCore
