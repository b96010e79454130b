/*
 * Binds text functions to Lua. GetPackage builds one table of rows: most point at the static
 * functions below, and the last nine point at functions taken from Lua's own string library. Each
 * binding reads its arguments from the Lua stack by position, starting at 1, hands the work to
 * StringOps, the engine String, Md5 or Sha1, pushes the results and returns how many it pushed.
 * The bindings share no state with each other, so scripts may call them in any order. Arguments
 * arrive either as a raw pointer, which may be null, or as an engine String copy.
 */
#include "scriptapi/lua/AIScriptAPI_String.h"

#include "foundation/Md5.h"
#include "foundation/Sha1.h"
#include "script/AIStack.h"
#include "scriptapi/lua/ScriptAPILua.h"
#include "scriptapi/lua/ScriptAPIPackage.h"
#include "scriptapi/ops/StringOps.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// The functions of Lua's own string library that the package passes on, in
// table order.
constexpr char const *aLuaStringLibraryNames[] = {"len",  "sub",  "char",  "rep", "byte",
                                                  "dump", "find", "gfind", "gsub"};
// Sizes both the function array and the load loop, so a name added to the list is fetched without
// further change. The rows in GetPackage pick their function by a written index and have to be
// extended by hand.
constexpr uint32_t kLuaStringLibraryCount =
    sizeof(aLuaStringLibraryNames) / sizeof(aLuaStringLibraryNames[0]);

// Slot i holds the function whose name is entry i of aLuaStringLibraryNames. Reordering the names
// without the rows in GetPackage would bind a script name to the wrong function.
struct LuaStringLibrary
{
    // Starts as all null, so each early way out of the loader still returns a well-defined
    // library.
    lua_CFunction aFunctions[kLuaStringLibraryCount] = {};
};

// Lua's library functions keep no state of their own, so they are taken
// once from a state of their own, which is then closed. A function that
// cannot be had stays null and its row is passed over.
LuaStringLibrary LoadLuaStringLibrary()
{
    LuaStringLibrary library;
    lua_State *state = luaL_newstate();
    // luaL_newstate gives null when it cannot allocate; the nine slots then stay null.
    if (state == nullptr)
        return library;
    lua_pushcfunction(state, luaopen_string);
    // The protected call turns an error raised while the library opens into a non-zero result
    // instead of a panic. On success the one result asked for, the library table, is on top of the
    // stack.
    if (lua_pcall(state, 0, 1, 0) == 0 && lua_istable(state, -1)) {
        for (uint32_t i = 0; i < kLuaStringLibraryCount; ++i) {
            lua_getfield(state, -1, aLuaStringLibraryNames[i]);
            // lua_tocfunction gives null for anything that is not a C function, so an absent name
            // leaves a null slot.
            library.aFunctions[i] = lua_tocfunction(state, -1);
            // Takes the function off again so that index -1 is the library table for the next
            // name.
            lua_pop(state, 1);
        }
    }
    lua_close(state);
    return library;
}

// The values of a format call: the first value after the format is
// argument 2. Positions past the last argument read as missing.
class LuaStringFormatArguments : public StringOps::FormatArguments
{
public:
    // The argument count is taken once, here, so values pushed later would not count as arguments.
    explicit LuaStringFormatArguments(lua_State *state) : pState(state), iTop(lua_gettop(state)) {}

    // A missing value reads as 0 here and as null in GetText, so a format that asks for more
    // values than the script passed still gets an answer.
    float GetNumber(uint32_t value) const override
    {
        int const position = Position(value);
        return position != 0 ? ScriptAPILua::ToNumber(pState, position) : 0.0f;
    }
    char const *GetText(uint32_t value) const override
    {
        int const position = Position(value);
        return position != 0 ? ScriptAPILua::ToString(pState, position) : nullptr;
    }

private:
    // Turns a 0-based value number into a stack position, with 0 meaning missing. With iTop 3 (the
    // format and two values), value 0 gives 2, value 1 gives 3, and value 2 fails 2 < 2 and gives
    // 0. With the format alone the bound is 0 and each value is missing.
    int Position(uint32_t value) const { return value < uint32_t(iTop) - 1 ? int(value) + 2 : 0; }

    lua_State *pState;
    int iTop;
};

char const *StringArgument(lua_State *state, int index) { return ScriptAPILua::ToString(state, index); }

// A copy of the text argument, as an engine text.
String StringArgumentCopy(lua_State *state, int index) { return String(StringArgument(state, index)); }

} // namespace

// The local statics are built on the first call and in this order: the rows copy function pointers
// out of the Lua library, so it has to be loaded before them, and the package is made from the
// finished rows.
ScriptAPIPackage &AIScriptAPI_String::GetPackage()
{
    static LuaStringLibrary const lua = LoadLuaStringLibrary();
    static ScriptAPIFunction const aStringFunctions[] = {
        {"isEmpty", AIScriptAPI_String::isEmpty, "bEmpty", "sString", "", 0},
        {"getLength", AIScriptAPI_String::getLength, "nLength", "sString", "", 0},
        {"getByte", AIScriptAPI_String::getByte, "nByte", "sString, nIndex", "", 0},
        {"format", AIScriptAPI_String::format, "sString", "sFormat, ...", "", 0},
        {"replace", AIScriptAPI_String::replace, "sString", "sString, sPattern0, sPattern1", "", 0},
        {"contains", AIScriptAPI_String::contains, "bYes", "sString, sPattern", "", 0},
        {"findFirst", AIScriptAPI_String::findFirst, "nIndex", "sString, sPattern, nStartIndex", "", 0},
        {"findFirstMatching", AIScriptAPI_String::findFirstMatching, "nIndex, nLength",
         "sString, sPattern, nStartIndex", "", 0},
        {"explode", AIScriptAPI_String::explode, "bOK", "sString, tResult, sDelimiter", "", 0},
        {"lower", AIScriptAPI_String::lower, "sString", "sString", "", 0},
        {"upper", AIScriptAPI_String::upper, "sString", "sString", "", 0},
        {"toNumber", AIScriptAPI_String::toNumber, "nNumber", "sString", "", 0},
        {"getSubString", AIScriptAPI_String::getSubString, "sString", "sString, nStart, nLength", "", 0},
        {"crc32", AIScriptAPI_String::crc32, "sString", "sString", "", 0},
        {"md5", AIScriptAPI_String::md5, "sString", "sString", "", 0},
        {"sha1", AIScriptAPI_String::sha1, "sString", "sString", "", 0},
        {"hmacsha1", AIScriptAPI_String::hmacsha1, "sString", "sString, sKey", "", 0},
        {"reverse", AIScriptAPI_String::reverse, "sString", "sString", "", 0},
        {"compare", AIScriptAPI_String::compare, "nResult", "sString, sOtherString", "", 0},
        {"encodeHTML", AIScriptAPI_String::encodeHTML, "sString", "sString", "", 0},
        {"decodeHTML", AIScriptAPI_String::decodeHTML, "sString", "sString", "", 0},
        {"encodeURL", AIScriptAPI_String::encodeURL, "sString", "sString", "", 0},
        {"decodeURL", AIScriptAPI_String::decodeURL, "sString", "sString", "", 0},
        {"encodeBase64", AIScriptAPI_String::encodeBase64, "sString", "sString, bHexadecimal", "", 0},
        {"encodeUTF8", AIScriptAPI_String::encodeUTF8, "sString", "sString, sFormat", "", 0},
        {"len", lua.aFunctions[0], "", "", "", 1},
        {"sub", lua.aFunctions[1], "", "", "", 1},
        {"char", lua.aFunctions[2], "", "", "", 1},
        {"rep", lua.aFunctions[3], "", "", "", 1},
        {"byte", lua.aFunctions[4], "", "", "", 1},
        {"dump", lua.aFunctions[5], "", "", "", 1},
        {"find", lua.aFunctions[6], "", "", "", 1},
        {"gfind", lua.aFunctions[7], "", "", "", 1},
        {"gsub", lua.aFunctions[8], "", "", "", 1},
    };
    static ScriptAPIPackage package("string", "", aStringFunctions);
    return package;
}

// A null text counts as empty, so the answer is true for it as well.
int AIScriptAPI_String::isEmpty(lua_State *state)
{
    char const *text = StringArgument(state, 1);
    ScriptAPILua::PushBoolean(state, text == nullptr || text[0] == '\0');
    return 1;
}

// Counts bytes up to the first zero byte, and 0 for a null text. The `len` row is Lua's own
// function and also counts zero bytes inside the string.
int AIScriptAPI_String::getLength(lua_State *state)
{
    char const *text = StringArgument(state, 1);
    ScriptAPILua::PushUnsigned(state, text != nullptr ? uint32_t(strlen(text)) : 0);
    return 1;
}

int AIScriptAPI_String::getByte(lua_State *state)
{
    char const *text = StringArgument(state, 1);
    ScriptAPILua::PushNumber(state, float(StringOps::GetByte(text, ScriptAPILua::ToInteger(state, 2))));
    return 1;
}

// The text is fully built before it is pushed, so the positions used by the argument reader still
// refer to the script's own arguments.
int AIScriptAPI_String::format(lua_State *state)
{
    char const *format = StringArgument(state, 1);
    LuaStringFormatArguments const arguments(state);
    ScriptAPILua::PushString(state, StringOps::Format(format, arguments));
    return 1;
}

// Works on a copy, which Replace changes in place; the script's string keeps its value.
int AIScriptAPI_String::replace(lua_State *state)
{
    String text = StringArgumentCopy(state, 1);
    text.Replace(StringArgumentCopy(state, 2), StringArgumentCopy(state, 3));
    ScriptAPILua::PushString(state, text);
    return 1;
}

int AIScriptAPI_String::contains(lua_State *state)
{
    ScriptAPILua::PushBoolean(state, StringArgumentCopy(state, 1).Contains(StringArgumentCopy(state, 2)));
    return 1;
}

// The result goes out as a signed number, so a negative index would reach the script unchanged.
// The `find` row differs: Lua's function counts from 1 and gives nil for no match.
int AIScriptAPI_String::findFirst(lua_State *state)
{
    String const text = StringArgumentCopy(state, 1);
    String const pattern = StringArgumentCopy(state, 2);
    int const index = text.FindFirst(pattern.GetBuffer(), ScriptAPILua::ToInteger(state, 3));
    ScriptAPILua::PushNumber(state, float(index));
    return 1;
}

// Gives two results in both cases, so a script can unpack them without a test. Only the start of
// the search can be chosen; its end is the String default.
int AIScriptAPI_String::findFirstMatching(lua_State *state)
{
    String const text = StringArgumentCopy(state, 1);
    char const *pattern = StringArgument(state, 2);
    int start = -1;
    int end = -1;
    if (text.FindFirstMatching(pattern, start, end, ScriptAPILua::ToInteger(state, 3), String::kDefaultEnd)) {
        ScriptAPILua::PushNumber(state, float(start));
        // The match is handed over as start and length: start 3 and end 7 give 3 and 4.
        ScriptAPILua::PushNumber(state, float(end - start));
    } else {
        ScriptAPILua::PushNumber(state, -1.0f);
        ScriptAPILua::PushNumber(state, 0.0f);
    }
    return 2;
}

int AIScriptAPI_String::explode(lua_State *state)
{
    // Only a table handle names a table: another kind of handle would let
    // the pieces be written into an object of another type.
    auto *table =
        static_cast<AIVariable::Table *>(ScriptAPILua::ToHandleTarget(state, 2, AIStack::eHandleTable));
    char const *text = StringArgument(state, 1);
    char const *delimiter = StringArgument(state, 3);
    // Without a table the test stops here, Explode is not called and the script reads false.
    ScriptAPILua::PushBoolean(state, table != nullptr && StringOps::Explode(text, *table, delimiter));
    return 1;
}

int AIScriptAPI_String::lower(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).ToLower());
    return 1;
}

int AIScriptAPI_String::upper(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).ToUpper());
    return 1;
}

// Nil marks a text that is no number, which keeps it apart from a text that parses to 0.
int AIScriptAPI_String::toNumber(lua_State *state)
{
    float value = 0.0f;
    if (StringOps::ToNumber(StringArgument(state, 1), value))
        ScriptAPILua::PushNumber(state, value);
    else
        lua_pushnil(state);
    return 1;
}

// Takes a start and a length, unlike the `sub` row, where Lua expects first and last positions
// counted from 1: sub("hello", 1, 3) gives "hel".
int AIScriptAPI_String::getSubString(lua_State *state)
{
    ScriptAPILua::PushString(state, StringOps::GetSubString(StringArgument(state, 1),
                                                            int32_t(ScriptAPILua::ToInteger(state, 2)),
                                                            int32_t(ScriptAPILua::ToInteger(state, 3))));
    return 1;
}

// The checksum goes out as text, which can carry all 32 bits; a 32-bit float is exact for whole
// numbers only up to 16777216.
int AIScriptAPI_String::crc32(lua_State *state)
{
    ScriptAPILua::PushString(state, StringOps::Crc32Text(StringArgument(state, 1)));
    return 1;
}

int AIScriptAPI_String::md5(lua_State *state)
{
    ScriptAPILua::PushString(state, Md5::Compute(StringArgumentCopy(state, 1)));
    return 1;
}

int AIScriptAPI_String::sha1(lua_State *state)
{
    ScriptAPILua::PushString(state, Sha1::Compute(StringArgumentCopy(state, 1)));
    return 1;
}

// Uses the two-argument form of Sha1::Compute, text first and key second, the same order as the
// script's arguments. Swapping them would change the digest.
int AIScriptAPI_String::hmacsha1(lua_State *state)
{
    ScriptAPILua::PushString(state,
                             Sha1::Compute(StringArgumentCopy(state, 1), StringArgumentCopy(state, 2)));
    return 1;
}

int AIScriptAPI_String::reverse(lua_State *state)
{
    // The copy is reversed in place, whatever its length.
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).Reverse());
    return 1;
}

// The result is pushed as a signed number, so its sign survives; swapping the two texts would
// change what that sign means to scripts.
int AIScriptAPI_String::compare(lua_State *state)
{
    int const result = StringOps::Compare(StringArgument(state, 1), StringArgument(state, 2));
    ScriptAPILua::PushNumber(state, float(result));
    return 1;
}

int AIScriptAPI_String::encodeHTML(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).HTMLEncode());
    return 1;
}

int AIScriptAPI_String::decodeHTML(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).HTMLDecode());
    return 1;
}

int AIScriptAPI_String::encodeURL(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).URLEncode());
    return 1;
}

int AIScriptAPI_String::decodeURL(lua_State *state)
{
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).URLDecode());
    return 1;
}

// The second argument, listed as bHexadecimal in the table, is passed on as a flag and does not
// alter the text here.
int AIScriptAPI_String::encodeBase64(lua_State *state)
{
    ScriptAPILua::PushString(
        state, StringOps::EncodeBase64(StringArgument(state, 1), ScriptAPILua::ToBoolean(state, 2)));
    return 1;
}

// A format that reads as null is replaced by an empty text, so UTF8Encode is not handed a null
// pointer.
int AIScriptAPI_String::encodeUTF8(lua_State *state)
{
    char const *format = StringArgument(state, 2);
    ScriptAPILua::PushString(state, StringArgumentCopy(state, 1).UTF8Encode(format != nullptr ? format : ""));
    return 1;
}

} // namespace Tovarin::EngineCore
