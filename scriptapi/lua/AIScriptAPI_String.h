#pragma once

struct lua_State;

namespace Tovarin::EngineCore {

class ScriptAPIPackage;

// The `string` package: byte tests and lengths, formatting, search and
// replace, splitting into a table, case changes, number parsing,
// sub-strings, checksums and digests, comparison, and HTML, URL, Base64 and
// UTF-8 coding. Texts are bytes and every index is 0-based. The table also
// hands scripts nine functions of Lua's own string library unchanged.
class AIScriptAPI_String
{
public:
    static ScriptAPIPackage &GetPackage();

    static int isEmpty(lua_State *state);
    static int getLength(lua_State *state);
    static int getByte(lua_State *state);
    static int format(lua_State *state);
    static int replace(lua_State *state);
    static int contains(lua_State *state);
    static int findFirst(lua_State *state);
    static int findFirstMatching(lua_State *state);
    static int explode(lua_State *state);
    static int lower(lua_State *state);
    static int upper(lua_State *state);
    static int toNumber(lua_State *state);
    static int getSubString(lua_State *state);
    static int crc32(lua_State *state);
    static int md5(lua_State *state);
    static int sha1(lua_State *state);
    static int hmacsha1(lua_State *state);
    static int reverse(lua_State *state);
    static int compare(lua_State *state);
    static int encodeHTML(lua_State *state);
    static int decodeHTML(lua_State *state);
    static int encodeURL(lua_State *state);
    static int decodeURL(lua_State *state);
    static int encodeBase64(lua_State *state);
    static int encodeUTF8(lua_State *state);
};

} // namespace Tovarin::EngineCore
