#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `cache` package: files received into the player's cache from URIs,
// their transfers, sending them on, their content, HTTP headers and
// properties, and emptying the cache. The host keeps the cache; every
// function goes through the kernel's cache operations.
class AIScriptAPI_Cache
{
public:
    static ScriptAPIPackage &GetPackage();

    static int addFile(lua_State *state);
    static int addStreamFile(lua_State *state);
    static int getFileStatus(lua_State *state);
    static int pauseFileReceiving(lua_State *state);
    static int resumeFileReceiving(lua_State *state);
    static int cancelFileReceiving(lua_State *state);
    static int sendFile(lua_State *state);
    static int getFileSendStatus(lua_State *state);
    static int removeFile(lua_State *state);
    static int empty(lua_State *state);
    static int getFileProperty(lua_State *state);
    static int getFileContentAsString(lua_State *state);
    static int getFileHTTPHeader(lua_State *state);
};

} // namespace Tovarin::EngineCore
