/*
 * Binds the `cache` script package to CacheOps: each function takes its arguments from the Lua
 * stack, calls one CacheOps operation and returns the number of results it pushed. Functions that
 * need only a file name go through CacheOnName, which pushes nothing, or CachePushStatus, which
 * pushes one number. No transfer state is kept here; a file is identified by its name on each
 * call. The package that offers the functions is built from the two tables below.
 */
#include "scriptapi/lua/AIScriptAPI_Cache.h"

#include "foundation/Buffer.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/CacheOps.h"

#include <lua5.1/lua.hpp>

namespace Tovarin::EngineCore {

namespace {

// A row gives the name scripts use, the function behind it, then its results and its arguments as
// text. The text does not drive the argument reading, so a change to a function's arguments has to
// be made in both places.
ScriptAPIFunction const aCacheFunctions[] = {
    {"addFile", AIScriptAPI_Cache::addFile, "", "sFileName, sFileURI, sOptionalHeader", "", 0},
    {"addStreamFile", AIScriptAPI_Cache::addStreamFile, "", "sFileName, sFileURI", "", 0},
    {"getFileStatus", AIScriptAPI_Cache::getFileStatus, "nStatus", "sFileName", "", 0},
    {"pauseFileReceiving", AIScriptAPI_Cache::pauseFileReceiving, "", "sFileName", "", 0},
    {"resumeFileReceiving", AIScriptAPI_Cache::resumeFileReceiving, "", "sFileName", "", 0},
    {"cancelFileReceiving", AIScriptAPI_Cache::cancelFileReceiving, "", "sFileName", "", 0},
    {"sendFile", AIScriptAPI_Cache::sendFile, "bOK", "sFileName, sFileURI", "", 0},
    {"getFileSendStatus", AIScriptAPI_Cache::getFileSendStatus, "nStatus", "sFileName", "", 0},
    {"removeFile", AIScriptAPI_Cache::removeFile, "", "sFileName", "", 0},
    {"empty", AIScriptAPI_Cache::empty, "", "", "", 0},
    {"getFileProperty", AIScriptAPI_Cache::getFileProperty, "...", "sFileName, kProperty", "", 0},
    {"getFileContentAsString", AIScriptAPI_Cache::getFileContentAsString, "sContent", "sFileName", "", 0},
    {"getFileHTTPHeader", AIScriptAPI_Cache::getFileHTTPHeader, "sHTTPHeader", "sFileName", "", 0},
};

// Scripts pass these as the kProperty argument of getFileProperty, which hands the number on
// unchanged. They therefore have to agree with what CacheOps::GetFileProperty expects; the gap
// between 2 and 6 is not to be closed up.
ScriptAPIConstant const aCacheConstants[] = {
    {"kPropertyWidth", ScriptAPIConstant::eKindNumber, 1.0f, nullptr},
    {"kPropertyHeight", ScriptAPIConstant::eKindNumber, 2.0f, nullptr},
    {"kPropertySize", ScriptAPIConstant::eKindNumber, 6.0f, nullptr},
};

// A name, URI or header argument: a missing or non-string one is empty.
String CacheText(lua_State *state, int index)
{
    // The test keeps a null pointer away from String's constructor.
    char const *text = ScriptAPILua::ToString(state, index);
    return String(text != nullptr ? text : "");
}

// Shared body of the functions that act on one file name and give the script nothing back.
int CacheOnName(lua_State *state, void (*operation)(String const &))
{
    operation(CacheText(state, 1));
    return 0;
}

// Shared body of the status getters: one name in, one number out.
int CachePushStatus(lua_State *state, float (*status)(String const &))
{
    ScriptAPILua::PushNumber(state, status(CacheText(state, 1)));
    return 1;
}

} // namespace

ScriptAPIPackage &AIScriptAPI_Cache::GetPackage()
{
    // Built on the first call and kept until the program ends, so every caller shares the same
    // package.
    static ScriptAPIPackage package("cache", "", aCacheFunctions, aCacheConstants);
    return package;
}

int AIScriptAPI_Cache::addFile(lua_State *state)
{
    // The header is optional. With two arguments the top is 2 and the header stays empty; with
    // three the top is 3 and index 3 is read.
    String const header = lua_gettop(state) > 2 ? CacheText(state, 3) : String();
    CacheOps::AddFile(CacheText(state, 1), CacheText(state, 2), header, false);
    return 0;
}

int AIScriptAPI_Cache::addStreamFile(lua_State *state)
{
    // Same operation as addFile, with the last flag true and no header. A third script argument is
    // ignored.
    CacheOps::AddFile(CacheText(state, 1), CacheText(state, 2), String(), true);
    return 0;
}

int AIScriptAPI_Cache::getFileStatus(lua_State *state)
{
    return CachePushStatus(state, CacheOps::GetFileStatus);
}

int AIScriptAPI_Cache::pauseFileReceiving(lua_State *state)
{
    return CacheOnName(state, CacheOps::PauseFileReceiving);
}

int AIScriptAPI_Cache::resumeFileReceiving(lua_State *state)
{
    return CacheOnName(state, CacheOps::ResumeFileReceiving);
}

int AIScriptAPI_Cache::cancelFileReceiving(lua_State *state)
{
    return CacheOnName(state, CacheOps::CancelFileReceiving);
}

int AIScriptAPI_Cache::sendFile(lua_State *state)
{
    // The script gets the operation's immediate answer; getFileSendStatus is the one to ask
    // afterwards.
    ScriptAPILua::PushBoolean(state, CacheOps::SendFile(CacheText(state, 1), CacheText(state, 2)));
    return 1;
}

int AIScriptAPI_Cache::getFileSendStatus(lua_State *state)
{
    return CachePushStatus(state, CacheOps::GetFileSendStatus);
}

int AIScriptAPI_Cache::removeFile(lua_State *state) { return CacheOnName(state, CacheOps::RemoveFile); }

int AIScriptAPI_Cache::empty(lua_State *)
{
    CacheOps::Empty();
    return 0;
}

int AIScriptAPI_Cache::getFileProperty(lua_State *state)
{
    // One float carries the value of whichever property is asked for. Failure is pushed as nil
    // rather than 0, so a script can tell a missing property from one whose value is zero.
    float value = 0.0f;
    if (CacheOps::GetFileProperty(CacheText(state, 1), ScriptAPILua::ToInteger(state, 2), value))
        ScriptAPILua::PushNumber(state, value);
    else
        lua_pushnil(state);
    return 1;
}

int AIScriptAPI_Cache::getFileContentAsString(lua_State *state)
{
    Buffer content;
    // The length is passed explicitly, so zero bytes inside the content do not cut the string
    // short. Lua makes its own copy, which is why the local buffer may go away on return. A failed
    // read and an empty file both give an empty string, so a script cannot tell them apart from
    // this result.
    if (CacheOps::GetFileContent(CacheText(state, 1), content) && content.GetDataSize() > 0)
        lua_pushlstring(state, reinterpret_cast<char const *>(content.GetData()), content.GetDataSize());
    else
        lua_pushliteral(state, "");
    return 1;
}

int AIScriptAPI_Cache::getFileHTTPHeader(lua_State *state)
{
    ScriptAPILua::PushString(state, CacheOps::GetFileHTTPHeader(CacheText(state, 1)));
    return 1;
}

} // namespace Tovarin::EngineCore
