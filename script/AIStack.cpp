/*
 * Builds and drives the Lua 5.1 state in which a game's AI models run. Reinit creates the state
 * and refills the script API and native plug-in packages; RegisterAIModel_Lua then turns a model
 * into Lua tables, generated wrapper functions and loaded scripts. A handler call sets the global
 * "this", finds the function through the model's namespaces with a small cache of interned names,
 * and runs it protected. Engine objects reach scripts as numbered temporary handles, indexed by
 * object so that releasing a value can also drop the handles that name it or its contents.
 */
#include "script/AIStack.h"

#include "files/XMLBranchWalk.h"
#include "files/XMLNode.h"
#include "files/XMLObject.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"
#include "script/AIModel.h"
#include "script/AIVariable.h"
#include "script/Script.h"
#include "script/plugin/KVRX.h"
#include "scriptapi/lua/ScriptAPI.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kReservedHandles = 64;
constexpr uint32_t kReservedModels = 64;
constexpr uint32_t kReservedPackages = 64;
constexpr uint32_t kReservedFunctions = 512;
constexpr uint32_t kReservedConstants = 256;
// Functions past this count in one package are not registered by RegisterScriptAPIPackage_Lua;
// constants have no such limit.
constexpr uint32_t kMaxPackageFunctions = 1023;
// Bit of iFlags set once an owned handle exists, so that ClearTemporaryHandles scans the entries
// for deletion only when there is something to delete.
constexpr uint32_t kFlagOwnedHandles = 0x1;

// Every byte Lua uses is counted by the engine's allocator.
void *LuaAllocate(void *, void *block, size_t oldSize, size_t newSize)
{
    // Lua asks for a free by passing a new size of zero, possibly with a null block.
    if (newSize == 0) {
        if (block != nullptr)
            Memory::OptimizedFree(block, oldSize);
        return nullptr;
    }
    // There is no resize in place: a block that grows or shrinks is allocated anew, copied and
    // freed. When the allocation fails the old block stays untouched, as Lua still owns it then.
    void *fresh = Memory::OptimizedMalloc(newSize, 0, __FILE__, __LINE__);
    if (fresh == nullptr)
        return nullptr;
    if (block != nullptr) {
        // Only the smaller of the two sizes is valid in both blocks: growing from 16 to 32 copies
        // 16 bytes, shrinking from 32 to 16 copies 16 as well.
        memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        Memory::OptimizedFree(block, oldSize);
    }
    return fresh;
}

// Reached only for an error raised outside a protected call. Lua 5.1 exits the process once this
// returns, so code that can raise belongs inside lua_pcall or lua_cpcall.
int LuaPanic(lua_State *)
{
    Log::Error(LogCategory::kScripting, "Panic in Lua!");
    return 0;
}

// unpack(t [, i [, j]]) as scripts written for Lua 5.0 expect it: without
// j, a numeric field "n" gives the count, so the nils a vararg's "arg"
// table holds (generated model functions pass "unpack(arg)" on) are passed
// on too, not cut at the table's first border.
int UnpackCounted(lua_State *state)
{
    luaL_checktype(state, 1, LUA_TTABLE);
    int first = luaL_optint(state, 2, 1);
    int last;
    if (lua_isnoneornil(state, 3)) {
        lua_pushliteral(state, "n");
        lua_rawget(state, 1);
        // For an "arg" table with n = 3 whose only value is 5 at index 1, this gives 3 and the
        // caller receives 5, nil, nil. A table without a numeric "n" falls back to its Lua length.
        last = lua_isnumber(state, -1) ? int(lua_tointeger(state, -1)) : int(lua_objlen(state, 1));
        lua_pop(state, 1);
    } else {
        last = luaL_checkint(state, 3);
    }
    // An empty range returns no values, which is what a wrapper called without arguments passes on
    // (n = 0 gives first 1, last 0).
    if (first > last)
        return 0;
    long const count = long(last) - long(first) + 1;
    // The values all go on the Lua stack at once, so room for them is asked for first; unpack(t,
    // 2, 4) needs 3 slots.
    if (count >= INT32_MAX || !lua_checkstack(state, int(count)))
        return luaL_error(state, "too many results to unpack");
    for (int i = first; i <= last; ++i)
        lua_rawgeti(state, 1, i);
    return int(count);
}

// Runs under lua_cpcall from Reinit_Lua. The order matters: the base library defines its own
// "unpack", which the counted version must then replace.
int OpenBaseLibrary(lua_State *state)
{
    lua_pushcfunction(state, luaopen_base);
    lua_call(state, 0, 0);
    lua_register(state, "unpack", UnpackCounted);
    return 0;
}

// The games' AI stacks, so that script code finds the stack of the kernel's
// current game.
struct GameStack
{
    Game const *pGame;
    AIStack *pStack;
    // Compares the stack alone, so that the destructor can remove its entry with {nullptr, this}
    // without knowing the game.
    bool operator==(GameStack const &other) const { return pStack == other.pStack; }
};

// A function-local static is built on first use, so the list is ready even for a stack created
// during the start-up of other static objects.
Array<GameStack> &GetGameStacks()
{
    static Array<GameStack> stacks;
    return stacks;
}

// Raw reads and writes by name: no script metamethod runs, so nothing here
// can raise a Lua error outside a protected call. `index` is a pseudo-index
// or a negative index taken before the call.
void RawGetField(lua_State *state, int index, char const *name)
{
    // The key pushed below shifts relative indexes by one: -2 becomes -3. Pseudo-indexes such as
    // LUA_REGISTRYINDEX and LUA_GLOBALSINDEX do not move and are used as given.
    int const at = index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index;
    lua_pushstring(state, name);
    lua_rawget(state, at);
}

// Pops the value on top into table[name].
void RawSetField(lua_State *state, int index, char const *name)
{
    int const at = index < 0 && index > LUA_REGISTRYINDEX ? index - 1 : index;
    lua_pushstring(state, name);
    // lua_rawset wants the key under the value, but the value was pushed first by the caller, so
    // the key is slid beneath it.
    lua_insert(state, -2);
    lua_rawset(state, at);
}

// Words the Lua 5.1 grammar keeps for itself. Matching is case-sensitive, so "end" is refused as a
// name while "End" is accepted.
char const *kReservedWords[] = {"and", "break",    "do",     "else", "elseif", "end",   "false",
                                "for", "function", "if",     "in",   "local",  "nil",   "not",
                                "or",  "repeat",   "return", "then", "true",   "until", "while"};

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

AIStack::AIStack(Game *game)
{
    aTemporaryHandles.Reserve(kReservedHandles);
    hRegisteredAIModels.Reserve(kReservedModels);
    hRegisteredNamespaceRoots.Reserve(kReservedModels);
    if (game != nullptr)
        GetGameStacks().Add({game, this});
    // FindGameAIStack remembers its last answer; this newer stack now takes precedence for its
    // game, so the remembered pair is dropped.
    pLastFoundGame = nullptr;
    pLastFoundStack = nullptr;
    Reinit();
}

// The stack leaves the shared list and the remembered pair first, so that no lookup can return it
// while it is being torn down. Models are released before the Lua state is closed, and clearing
// the temporary handles deletes the objects the stack still owns.
AIStack::~AIStack()
{
    GetGameStacks().Remove({nullptr, this});
    pLastFoundGame = nullptr;
    pLastFoundStack = nullptr;
    UnregisterAllAIModels();
    UnregisterAllAPIPackages();
    UnregisterAllAPIFunctions();
    UnregisterAllAPIConstants();
    aNativePlugins.RemoveAll();
    aNativePluginFunctions.RemoveAll();
    aNativePluginConstants.RemoveAll();
    ClearTemporaryHandles();
    if (pLuaState != nullptr) {
        lua_close(pLuaState);
        pLuaState = nullptr;
    }
}

// Searches from the newest entry to the oldest and remembers a hit. A miss returns null and leaves
// the remembered pair as it was.
AIStack *AIStack::FindGameAIStack(Game const *game)
{
    if (game == nullptr)
        return nullptr;
    Array<GameStack> const &stacks = GetGameStacks();
    // The latest made for the game answers.
    for (uint32_t i = stacks.GetCount(); i-- > 0;) {
        if (stacks[i].pGame == game) {
            pLastFoundGame = game;
            pLastFoundStack = stacks[i].pStack;
            return stacks[i].pStack;
        }
    }
    return nullptr;
}

AIStack *AIStack::GetCurrentGameAIStack()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? GetGameAIStack(kernel->GetCurrentGame()) : nullptr;
}

// Starts over with an empty Lua state. Registered models are released and not registered again, so
// the caller must do that; the script API, the engine API object and the plug-in list are kept and
// loaded into the new state. When Lua cannot be opened it returns false with no state, and methods
// that test pLuaState then refuse to work.
bool AIStack::Reinit()
{
    UnregisterAllAIModels();
    UnregisterAllAPIPackages();
    UnregisterAllAPIFunctions();
    UnregisterAllAPIConstants();
    // The plug-in loop below fills these lists again. Their indexes are written into the generated
    // Lua wrappers, so both lists and wrappers have to start afresh together.
    aNativePluginFunctions.RemoveAll();
    aNativePluginConstants.RemoveAll();
    if (!Reinit_Lua())
        return false;
    if (pScriptAPI != nullptr)
        LoadScriptAPI_Lua(pScriptAPI);
    // The engine API object is filled again only when another one became
    // the process's current one since.
    if (pLoadedNativeAPI != nullptr && pLoadedNativeAPI != KVRX::__pKVRXEAPIMI &&
        RegisterNativeAPICallbacks(pLoadedNativeAPI))
        KVRX::__pKVRXEAPIMI = pLoadedNativeAPI;
    Log::Message(LogCategory::kDebug, "Registered scripting packages");
    for (uint32_t i = 0; i < aNativePlugins.GetCount(); ++i)
        RegisterNativePluginAPIPackages_Lua(aNativePlugins[i]);
    KVRX::AIVariable::ResetStringPool(iNativeStringPoolSize);
    // A full collection clears the garbage left by compiling the generated lines.
    CallGC_Lua(true);
    return true;
}

bool AIStack::Reinit_Lua()
{
    // The cached references are positions in the old state's registry. With the flag down, key
    // pushes create plain strings until MakeKeyReferences has run on the new state.
    bKeyReferencesMade = false;
    if (pLuaState != nullptr) {
        CallGC_Lua(true);
        lua_close(pLuaState);
        pLuaState = nullptr;
    }
    pLuaState = lua_newstate(LuaAllocate, nullptr);
    if (pLuaState == nullptr)
        return false;
    lua_atpanic(pLuaState, LuaPanic);
    // Opening the library allocates: keep a failure inside a protected call.
    if (lua_cpcall(pLuaState, OpenBaseLibrary, nullptr) != 0) {
        Log::WarningF(LogCategory::kScripting, "Could not open the Lua base library : %s",
                      lua_tostring(pLuaState, -1));
        // A state without its base library is not kept: closing it and nulling the pointer makes
        // later calls fail early instead of running half set up.
        lua_close(pLuaState);
        pLuaState = nullptr;
        return false;
    }
    // Without the slots, names are interned on every push: slower, the same.
    MakeKeyReferences();
    Log::Message(LogCategory::kDebug, "Reinitialized Lua");
    return true;
}

void AIStack::Reset_Lua()
{
    // Drops leftover values on the Lua stack only; globals, packages and model tables stay.
    if (pLuaState != nullptr)
        lua_settop(pLuaState, 0);
}

// ---------------------------------------------------------------------------
// Script API packages

bool AIStack::LoadScriptAPI_Lua(ScriptAPI *api)
{
    // Stored even when the API is null or empty, since Reinit reads it again for the new state and
    // RegisterAIModelAPIDependencies_Lua needs it for each model.
    pScriptAPI = api;
    if (api == nullptr || api->GetPackageCount() == 0)
        return true;
    hRegisteredPackages.Reserve(kReservedPackages);
    hRegisteredFunctions.Reserve(kReservedFunctions);
    hRegisteredConstants.Reserve(kReservedConstants);
    // Only the first package is exposed whole. Functions and constants of the others are added one
    // by one when a model depends on them, which keeps unused API out of the globals.
    RegisterScriptAPIPackage_Lua(api->GetPackageAt(0));
    return true;
}

// Keeps a table that is already there, so that functions and constants added earlier survive. A
// global of that name holding something other than a table is overwritten.
void AIStack::EnsurePackageTable(char const *name)
{
    RawGetField(pLuaState, LUA_GLOBALSINDEX, name);
    bool const present = lua_istable(pLuaState, -1);
    lua_pop(pLuaState, 1);
    if (present)
        return;
    lua_newtable(pLuaState);
    RawSetField(pLuaState, LUA_GLOBALSINDEX, name);
}

// Leaves the Lua stack as it found it. A constant that is neither number nor string is stored as
// nil, which in Lua means the field does not exist, and a null string becomes an empty one.
void AIStack::SetPackageConstant(char const *package, ScriptAPIConstant const *constant)
{
    EnsurePackageTable(package);
    RawGetField(pLuaState, LUA_GLOBALSINDEX, package);
    if (constant->iKind == ScriptAPIConstant::eKindNumber)
        lua_pushnumber(pLuaState, constant->fNumber);
    else if (constant->iKind == ScriptAPIConstant::eKindString)
        lua_pushstring(pLuaState, constant->pString != nullptr ? constant->pString : "");
    else
        lua_pushnil(pLuaState);
    // With the value on top the package table sits at -2, and RawSetField pops the value, leaving
    // the table for the pop that follows.
    RawSetField(pLuaState, -2, constant->pName);
    lua_pop(pLuaState, 1);
}

// Exposes a whole package at once: functions are set while the package table stays on the stack,
// then constants through SetPackageConstant, which fetches the table itself. Each item is recorded
// by address, so that the dependency pass of a model later skips it.
bool AIStack::RegisterScriptAPIPackage_Lua(ScriptAPIPackage *package)
{
    if (package == nullptr || pLuaState == nullptr || package->GetName() == nullptr)
        return false;
    char const *name = package->GetName();
    EnsurePackageTable(name);
    RawGetField(pLuaState, LUA_GLOBALSINDEX, name);
    uint32_t count = package->GetFunctionCount();
    if (count > kMaxPackageFunctions)
        count = kMaxPackageFunctions;
    for (uint32_t i = 0; i < count; ++i) {
        ScriptAPIFunction const *function = package->GetFunctionAt(i);
        // An entry without a name or a C function cannot be called from Lua and is passed over;
        // the rest of the package still registers.
        if (function == nullptr || function->pName == nullptr || function->pFunction == nullptr)
            continue;
        lua_pushcfunction(pLuaState, function->pFunction);
        RawSetField(pLuaState, -2, function->pName);
        hRegisteredFunctions.Add(function, function);
    }
    lua_pop(pLuaState, 1);
    for (uint32_t i = 0; i < package->GetConstantCount(); ++i) {
        ScriptAPIConstant const *constant = package->GetConstantAt(i);
        if (constant == nullptr || constant->pName == nullptr || constant->pName[0] == '\0')
            continue;
        SetPackageConstant(name, constant);
        hRegisteredConstants.Add(constant, constant);
    }
    CallGC_Lua(true);
    hRegisteredPackages.Add(package, package);
    return true;
}

// Adds to the globals just the API items this model uses and no earlier registration supplied. It
// must run before the model's scripts, whose top-level code may already call the API. Without a
// script API it returns false, which makes RegisterAIModel_Lua fail too.
bool AIStack::RegisterAIModelAPIDependencies_Lua(AIModel *model)
{
    if (pScriptAPI == nullptr || model == nullptr || pLuaState == nullptr)
        return false;
    // The lists read below are the result of this rebuild against the current API, so it has to
    // come first.
    if (!model->RebuildAPIDependencies(pScriptAPI))
        return false;
    for (uint32_t i = 0; i < model->GetAPIFunctionsDependencyCount(); ++i) {
        ScriptAPIPackage const *package = model->GetAPIFunctionsDependencyPackageAt(i);
        ScriptAPIFunction const *function = model->GetAPIFunctionsDependencyFunctionAt(i);
        if (package == nullptr || function == nullptr || function->pName == nullptr ||
            function->pFunction == nullptr || hRegisteredFunctions.Contains(function))
            continue;
        // The package may be one that was not registered whole, so its table is made here on the
        // first function that needs it.
        EnsurePackageTable(package->GetName());
        hRegisteredPackages.Add(package, package);
        RawGetField(pLuaState, LUA_GLOBALSINDEX, package->GetName());
        lua_pushcfunction(pLuaState, function->pFunction);
        RawSetField(pLuaState, -2, function->pName);
        lua_pop(pLuaState, 1);
        hRegisteredFunctions.Add(function, function);
    }
    for (uint32_t i = 0; i < model->GetAPIConstantsDependencyCount(); ++i) {
        ScriptAPIPackage const *package = model->GetAPIConstantsDependencyPackageAt(i);
        ScriptAPIConstant const *constant = model->GetAPIConstantsDependencyConstantAt(i);
        if (package == nullptr || constant == nullptr || constant->pName == nullptr ||
            constant->pName[0] == '\0' || hRegisteredConstants.Contains(constant))
            continue;
        hRegisteredPackages.Add(package, package);
        // No table has to be ensured here, as SetPackageConstant does it.
        SetPackageConstant(package->GetName(), constant);
        hRegisteredConstants.Add(constant, constant);
    }
    CallGC_Lua(true);
    return true;
}

// ---------------------------------------------------------------------------
// AI models

bool AIStack::IsValidLuaIdentifier(char const *name)
{
    // Accepts ASCII letters, digits and underscores with no leading digit, and refuses keywords:
    // "_door2" passes, "2door", "my door" and "end" do not. Names that pass can be pasted into
    // generated Lua text without changing its meaning.
    if (name == nullptr || name[0] == '\0')
        return false;
    if (!(name[0] == '_' || (name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')))
        return false;
    for (char const *c = name + 1; *c != '\0'; ++c) {
        if (!(*c == '_' || (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9')))
            return false;
    }
    for (char const *word : kReservedWords) {
        if (strcmp(word, name) == 0)
            return false;
    }
    return true;
}

// A root this stack registered before keeps its table, so models in one namespace live side by
// side: "Level" with "Door", then "Level" with "Lamp", leaves both Level.Door and Level.Lamp. An
// unknown root gets a new table that replaces any global of that name. The names must already have
// passed IsValidLuaIdentifier.
bool AIStack::CreateModelTables(String const &root, String const &leaf)
{
    bool const known = hRegisteredNamespaceRoots.Contains(root);
    if (known) {
        RawGetField(pLuaState, LUA_GLOBALSINDEX, root.GetBuffer());
        // A script may have overwritten the global since the root was recorded, so the recorded
        // name alone does not prove that a table is there.
        if (!lua_istable(pLuaState, -1)) {
            lua_pop(pLuaState, 1);
            lua_newtable(pLuaState);
        }
    } else {
        lua_newtable(pLuaState);
    }
    // An empty leaf means a model without a namespace, whose own table is the root. Otherwise the
    // leaf always gets a new table, which discards the functions of an earlier model of that name.
    if (!leaf.IsEmpty()) {
        lua_newtable(pLuaState);
        RawSetField(pLuaState, -2, leaf.GetBuffer());
    }
    if (known) {
        RawSetField(pLuaState, LUA_GLOBALSINDEX, root.GetBuffer());
    } else {
        RawSetField(pLuaState, LUA_GLOBALSINDEX, root.GetBuffer());
        hRegisteredNamespaceRoots.Add(root, root);
    }
    return true;
}

// Order matters here: API dependencies, then the tables, then the generated wrappers, then the
// scripts. The generated lines and scripts assign fields of a table that must exist, and a script
// may replace a wrapper of the same name because it runs later. A script that fails is logged by
// RunScript and does not stop the registration.
bool AIStack::RegisterAIModel_Lua(AIModel *model)
{
    if (!RegisterAIModelAPIDependencies_Lua(model))
        return false;
    // The Lua name and namespaces are computed once and then read from the model on each later
    // call.
    if (model->GetLuaName().IsEmpty())
        model->ComputeLuaNameAndNamespaces();
    String const &luaName = model->GetLuaName();
    if (luaName.IsEmpty() || (luaName.GetAt(0) >= '0' && luaName.GetAt(0) <= '9'))
        return false;

    // Names end up in generated Lua text: each must be a plain identifier.
    String root = luaName;
    // With a namespace, the namespace becomes the global root and the model's name its leaf:
    // "Level" and "Door" give the full name "Level.Door". Without one, "Door" is itself the global
    // and the leaf stays empty.
    String leaf;
    if (model->GetLuaNamespaceCount() > 0) {
        root = model->GetLuaNamespaceAt(0);
        leaf = luaName;
    }
    if (!IsValidLuaIdentifier(root.GetBuffer()) ||
        (!leaf.IsEmpty() && !IsValidLuaIdentifier(leaf.GetBuffer()))) {
        Log::WarningF(LogCategory::kScripting,
                      "AIModel '%s' not registered : its name is not a Lua identifier",
                      model->GetName().GetBuffer());
        return false;
    }
    String const full = leaf.IsEmpty() ? root : root + "." + leaf;
    CreateModelTables(root, leaf);

    String line;
    for (uint32_t i = 0; i < model->GetVariablesCount(); ++i) {
        String const &name = model->GetVariableNameAt(i);
        // The name is written twice into the generated text, as a field and inside quotes. A bad
        // name costs only this accessor; the model still registers.
        if (!IsValidLuaIdentifier(name.GetBuffer())) {
            Log::WarningF(LogCategory::kScripting,
                          "AIModel '%s' : variable '%s' is not a Lua identifier, ignored", full.GetBuffer(),
                          name.GetBuffer());
            continue;
        }
        // Variable "speed" of "Level.Door" becomes Level.Door.speed=function(...)return
        // ai.setget("speed",unpack(arg))end. The body reads "arg" and not "..." because Lua 5.1
        // builds the "arg" table only for vararg functions that do not use "..." themselves.
        line = full + "." + name + "=function(...)return ai.setget(\"" + name + "\",unpack(arg))end\n";
        RunGeneratedLine(line);
    }
    // Wrappers given to every model, whatever it declares. Each is appended to the full model
    // name, so the text starts with the dot.
    static char const *const kFixedLines[] = {
        ".getObject=function()return ai.getLinkedObject()end\n",
        ".getUser=function()return ai.getLinkedUser()end\n",
        ".sendEvent=function(...)return ai.sendEvent(unpack(arg))end\n",
        ".postEvent=function(...)return ai.postEvent(unpack(arg))end\n",
        ".postStateChange=function(...)return ai.postStateChange(unpack(arg))end\n",
        ".sendStateChange=function(...)return ai.sendStateChange(unpack(arg))end\n",
        ".setBaseVariable=function(_a_,_b_)return ai.setBaseVariable(_a_,_b_)end\n",
    };
    for (char const *fixed : kFixedLines) {
        line = full + fixed;
        RunGeneratedLine(line);
    }
    for (uint32_t i = 0; i < model->GetFunctionsCount(); ++i) {
        if (Script *script = model->GetFunctionAt(i)->GetScript())
            RunScript(script, model);
    }
    for (uint32_t i = 0; i < model->GetStatesCount(); ++i) {
        AIState *state = model->GetStateAt(i);
        // The scripts of a state run even when its name is refused below; only the shortcut
        // function named after the state is left out then.
        for (Script *script :
             {state->GetOnEnterScript(), state->GetOnLoopScript(), state->GetOnLeaveScript()}) {
            if (script != nullptr)
                RunScript(script, model);
        }
        String const &name = model->GetStateNameAt(i);
        if (!IsValidLuaIdentifier(name.GetBuffer())) {
            Log::WarningF(LogCategory::kScripting,
                          "AIModel '%s' : state '%s' is not a Lua identifier, ignored", full.GetBuffer(),
                          name.GetBuffer());
            continue;
        }
        // Calling the function named after a state asks for a change to that state, passing on any
        // arguments.
        line =
            full + "." + name + "=function(...)return ai.sendStateChange(\"" + name + "\",unpack(arg))end\n";
        RunGeneratedLine(line);
    }
    for (uint32_t i = 0; i < model->GetHandlersCount(); ++i) {
        if (Script *script = model->GetHandlerAt(i)->GetScript())
            RunScript(script, model);
    }
    CallGC_Lua(true);

    // The model is entered only after its code has run. When there is no room for the entry, no
    // reference is taken and the call fails, though the Lua tables made above remain.
    if (!hRegisteredAIModels.Add(model, model)) {
        Log::WarningF(LogCategory::kScripting, "Failed registering AIModel '%s'", full.GetBuffer());
        return false;
    }
    // This reference keeps the model alive while it is registered; UnregisterAIModel gives it
    // back.
    model->AddRef();
    // Lua holds its own compiled copies by now. Unloading must stay after the last RunScript,
    // which reads the byte code or the text.
    model->UnloadAllScripts();
    Log::MessageF(LogCategory::kDebug, "Registered AIModel '%s'", full.GetBuffer());
    return true;
}

void AIStack::UnregisterAIModel(AIModel *model)
{
    // Removal from the table decides whether there is a reference to give back, so a second call
    // for the same model does nothing.
    if (model == nullptr || !hRegisteredAIModels.Remove(model))
        return;
    // The name is logged before the release, which may destroy the model.
    Log::MessageF(LogCategory::kDebug, "Unregistered AIModel '%s'", model->GetName().GetBuffer());
    model->Release();
}

void AIStack::UnregisterAllAIModels()
{
    // Each pass removes the last entry, so the count falls until the loop ends and no index is
    // skipped by the removal.
    while (!hRegisteredAIModels.IsEmpty())
        UnregisterAIModel(*hRegisteredAIModels.GetAt(hRegisteredAIModels.GetCount() - 1));
    hRegisteredNamespaceRoots.RemoveAll();
    Log::Message(LogCategory::kDebug, "Unregistered all AIModels");
}

bool AIStack::IsAIModelRegistered(AIModel *model) const { return hRegisteredAIModels.Contains(model); }

AIModel *AIStack::GetRegisteredAIModelAt(uint32_t index) const
{
    return index < hRegisteredAIModels.GetCount() ? *hRegisteredAIModels.GetAt(index) : nullptr;
}

// ---------------------------------------------------------------------------
// Running Lua code

bool AIStack::RunGeneratedLine(String const &line)
{
    // The log, when one is set, receives the line before it runs, so text that then fails to
    // compile or run is recorded too.
    if (pGeneratedTextLog != nullptr)
        pGeneratedTextLog->Add(line);
    return RunCommand(line.GetBuffer());
}

// Compiles and runs a piece of Lua text in the global environment. Empty or null text counts as
// success, even without a Lua state.
bool AIStack::RunCommand(char const *text)
{
    if (text == nullptr || text[0] == '\0')
        return true;
    if (pLuaState == nullptr)
        return false;
    if (luaL_loadbuffer(pLuaState, text, strlen(text), nullptr) != 0) {
        Log::Warning(LogCategory::kScripting, lua_tostring(pLuaState, -1));
        // A failed load leaves its message in place of the chunk; it is popped to keep the stack
        // level.
        lua_pop(pLuaState, 1);
        return false;
    }
    return lua_pcall(pLuaState, 0, 0, 0) == 0;
}

namespace {

// Pushes the table reached from the globals through the model's namespace
// (or nil when a step is not a table). Reads are raw, so no script
// metamethod runs outside a protected call.
void PushNamespaceTable(lua_State *state, AIModel const *model)
{
    // The walk starts from the globals and keeps exactly one value on the stack: each step looks
    // up the next name, then removes the parent. A model without namespaces therefore yields the
    // globals table itself.
    lua_pushvalue(state, LUA_GLOBALSINDEX);
    for (uint32_t i = 0; i < model->GetLuaNamespaceCount(); ++i) {
        // Tested before each step, so the value of the last step is not tested here; callers check
        // that it is a table.
        if (!lua_istable(state, -1)) {
            lua_pop(state, 1);
            lua_pushnil(state);
            return;
        }
        lua_pushstring(state, model->GetLuaNamespaceAt(i).GetBuffer());
        lua_rawget(state, -2);
        lua_remove(state, -2);
    }
}

} // namespace

// Loads one script and runs its top-level code, which defines the model's functions. In a
// namespaced model the chunk runs with the namespace table as its environment, so that a script
// writing "function Door.onEnter()" reaches Level.Door without naming Level. A failure to load or
// run stores the script in the Kernel as the last one in error.
bool AIStack::RunScript(Script *script, AIModel *model)
{
    if (script == nullptr || model == nullptr || pLuaState == nullptr)
        return false;
    // A script with neither compiled code nor source text defines nothing
    // and counts as a load failure.
    bool loaded = false;
    // Byte code is preferred when both forms are present; the source text is compiled only without
    // it.
    if (script->HasByteCode() || !script->GetText().IsEmpty()) {
        int status;
        if (script->HasByteCode()) {
            Buffer const &code = script->GetByteCode();
            status = luaL_loadbuffer(pLuaState, reinterpret_cast<char const *>(code.GetData()),
                                     code.GetDataSize(), nullptr);
        } else {
            String const text = script->BuildStrippedText(false, false);
            status = luaL_loadbuffer(pLuaState, text.GetBuffer(), text.GetLength(), nullptr);
        }
        loaded = status == 0;
        // The load left an error message instead of a chunk.
        if (!loaded)
            lua_pop(pLuaState, 1);
    }
    if (!loaded) {
        Log::Warning(LogCategory::kScripting, "LUA Error ! Unable to load buffer");
        Kernel::GetInstance()->SetLastAIErrorScript(script);
        return false;
    }
    bool const namespaced = model->GetLuaNamespaceCount() > 0;
    if (namespaced) {
        PushNamespaceTable(pLuaState, model);
        // lua_setfenv pops the table and attaches it to the chunk beneath. When the namespace is
        // not a table the value is dropped and the chunk runs with the real globals.
        if (lua_istable(pLuaState, -1))
            lua_setfenv(pLuaState, -2);
        else
            lua_pop(pLuaState, 1);
    }
    bool result = lua_pcall(pLuaState, 0, 0, 0) == 0;
    if (!result) {
        Log::WarningF(LogCategory::kScripting, "Lua error in a script of AIModel '%s' : %s",
                      model->GetName().GetBuffer(), lua_tostring(pLuaState, -1));
        lua_pop(pLuaState, 1);
        Kernel::GetInstance()->SetLastAIErrorScript(script);
    }
    // Done even after a run error, because functions defined before the error are already in the
    // table with the namespace as their environment.
    if (namespaced) {
        // The chunk defined the model's functions inside the namespace: they
        // must see the real globals, where the script API lives.
        PushModelTable(model);
        if (lua_istable(pLuaState, -1)) {
            // Only the environments of the values change, not the table's fields, so the lua_next
            // walk stays valid. The functions looked at are those directly in the model's table.
            lua_pushnil(pLuaState);
            while (lua_next(pLuaState, -2) != 0) {
                // C functions belong to the engine and keep their environment; only Lua functions
                // took theirs from the chunk.
                if (lua_isfunction(pLuaState, -1) && !lua_iscfunction(pLuaState, -1)) {
                    lua_pushvalue(pLuaState, LUA_GLOBALSINDEX);
                    lua_setfenv(pLuaState, -2);
                }
                // Pops the value and keeps the key, which lua_next needs to go on.
                lua_pop(pLuaState, 1);
            }
        }
        lua_pop(pLuaState, 1);
    }
    return result;
}

// Pushes the model's table (or nil when a step is not a table): the global
// named by the first namespace, or by the Lua name when there is none, read
// straight from the globals, then each later step.
[[gnu::always_inline]] inline void AIStack::PushModelTable(AIModel const *model)
{
    // There is one step more than there are namespaces, the last being the Lua name. With
    // namespace "Level" and name "Door", the global Level is read first and the single loop pass
    // reads Door from it.
    uint32_t const namespaces = model->GetLuaNamespaceCount();
    PushKey(namespaces > 0 ? model->GetLuaNamespaceAt(0) : model->GetLuaName());
    lua_rawget(pLuaState, LUA_GLOBALSINDEX);
    for (uint32_t i = 1; i <= namespaces; ++i) {
        if (!lua_istable(pLuaState, -1)) {
            lua_pop(pLuaState, 1);
            lua_pushnil(pLuaState);
            return;
        }
        PushKey(i < namespaces ? model->GetLuaNamespaceAt(i) : model->GetLuaName());
        lua_rawget(pLuaState, -2);
        // The child takes the parent's place, so the walk uses a constant number of stack slots
        // whatever its depth.
        lua_replace(pLuaState, -2);
    }
}

namespace {

// Copying through memcpy allows any alignment and breaks no aliasing rule; compilers turn it into
// a plain load.
uint64_t AIStackLoad64(char const *at)
{
    uint64_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

uint32_t AIStackLoad32(char const *at)
{
    uint32_t word;
    memcpy(&word, at, sizeof(word));
    return word;
}

// Equality of short names, a word at a time: a name of at least a word is
// compared in whole words, the last one overlapping the one before it when
// the length is not a multiple of the word; only names under four bytes go
// byte by byte.
[[gnu::always_inline]] inline bool AIStackSameBytes(char const *a, char const *b, uint32_t length)
{
    // For length 20 the loop compares bytes 0 to 7 and 8 to 15, and the final load bytes 12 to 19.
    // For length 8 the loop does not run and the final load covers the name exactly.
    if (length >= 8) {
        for (uint32_t i = 0; i + 8 < length; i += 8) {
            if (AIStackLoad64(a + i) != AIStackLoad64(b + i))
                return false;
        }
        return AIStackLoad64(a + length - 8) == AIStackLoad64(b + length - 8);
    }
    // For length 6 the two loads cover bytes 0 to 3 and 2 to 5, overlapping instead of reading
    // past the end.
    if (length >= 4)
        return AIStackLoad32(a) == AIStackLoad32(b) &&
               AIStackLoad32(a + length - 4) == AIStackLoad32(b + length - 4);
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Whether a key cache slot holds this text from `source`. The address only
// picks the slot: the text decides.
// Inlined into both key pushes: every handler call makes two such checks.
template <typename Entry>
[[gnu::always_inline]] inline bool AIStackSlotHolds(Entry const &entry, void const *source, char const *text,
                                                    uint32_t length)
{
    // The length must be equal before the bytes are compared, as AIStackSameBytes reads that many
    // from both buffers. Comparing the text also catches a source whose contents changed, or
    // another object now living at the same address.
    return entry.pSource == source && entry.oText.GetLength() == length &&
           AIStackSameBytes(entry.oText.GetBuffer(), text, length);
}

} // namespace

// Inlined into the call path's two key pushes; a miss goes out of line.
[[gnu::always_inline]] inline void AIStack::PushKey(String const &key)
{
    char const *text = key.GetBuffer();
    uint32_t const length = key.GetLength();
    // A slot's text holds no zero: the whole key matching it has none
    // either, so a name seen before is not measured again.
    if (bKeyReferencesMade && length > 0) {
        // With 32 slots, the address divided by 8 picks one: 0x1008 gives 513, so slot 1. Names
        // whose addresses are a multiple of 256 bytes apart share a slot and displace each other,
        // which costs time but never gives a wrong key.
        LuaKeyCacheEntry const &entry =
            aLuaKeyCache[(reinterpret_cast<uintptr_t>(&key) >> 3) % kLuaKeyCacheSize];
        if (AIStackSlotHolds(entry, &key, text, length)) {
            lua_rawgeti(pLuaState, LUA_REGISTRYINDEX, entry.iReference);
            return;
        }
    }
    // Text past an embedded zero is not part of the Lua name.
    PushKey(text, uint32_t(strnlen(text, length)), &key);
}

// Pushes one string in every case. A hit reads the interned string from the registry; a miss
// pushes it as new and then takes over the slot, replacing whatever text was there.
void AIStack::PushKey(char const *text, uint32_t length, void const *source)
{
    if (!bKeyReferencesMade || length == 0) {
        lua_pushlstring(pLuaState, text, length);
        return;
    }
    LuaKeyCacheEntry &entry = aLuaKeyCache[(reinterpret_cast<uintptr_t>(source) >> 3) % kLuaKeyCacheSize];
    if (AIStackSlotHolds(entry, source, text, length)) {
        lua_rawgeti(pLuaState, LUA_REGISTRYINDEX, entry.iReference);
        return;
    }
    // The push may raise a Lua memory error. Coming before any change to the slot, it leaves the
    // old text and the old registry value still matching each other.
    lua_pushlstring(pLuaState, text, length);
    entry.oText.Empty();
    entry.oText.AddData(length, text);
    if (entry.oText.GetLength() != length) {
        // No storage for the copy: the slot stays unused.
        entry.pSource = nullptr;
        // The string is on the stack already, so the caller gets its key even though nothing was
        // cached.
        return;
    }
    entry.pSource = source;
    // The slot exists already, so storing into it allocates nothing.
    lua_pushvalue(pLuaState, -1);
    lua_rawseti(pLuaState, LUA_REGISTRYINDEX, entry.iReference);
}

[[gnu::always_inline]] inline void AIStack::PushThisKey()
{
    // The reference is made together with the cache slots, so one flag covers both; without it the
    // literal is interned again on each push.
    if (bKeyReferencesMade)
        lua_rawgeti(pLuaState, LUA_REGISTRYINDEX, iThisKeyReference);
    else
        lua_pushliteral(pLuaState, "this");
}

namespace {

// Carries the places to fill through lua_cpcall, which passes a single pointer to the function it
// protects.
struct AIStackKeyReferences
{
    int *pThis;
    int *pSlots[32];
    uint32_t iCount;
};

int MakeAIStackKeyReferences(lua_State *state)
{
    auto *references = static_cast<AIStackKeyReferences *>(lua_touserdata(state, 1));
    lua_pushliteral(state, "this");
    *references->pThis = luaL_ref(state, LUA_REGISTRYINDEX);
    for (uint32_t i = 0; i < references->iCount; ++i) {
        // A placeholder is needed to reserve a slot: luaL_ref given nil returns LUA_REFNIL without
        // making one. The value false is never read, since an entry with no source has not been
        // filled.
        lua_pushboolean(state, 0);
        *references->pSlots[i] = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    return 0;
}

} // namespace

// Makes the registry slots of the key cache in a protected call (making
// them allocates), so that later pushes never allocate there.
bool AIStack::MakeKeyReferences()
{
    // Ties the size of the pointer array to that of the cache, so that changing one without the
    // other does not compile.
    static_assert(kLuaKeyCacheSize == sizeof(AIStackKeyReferences::pSlots) / sizeof(int *));
    // Stays false when the protected call fails, leaving the cache unused instead of half made.
    bKeyReferencesMade = false;
    AIStackKeyReferences references{&iThisKeyReference, {}, kLuaKeyCacheSize};
    for (uint32_t i = 0; i < kLuaKeyCacheSize; ++i) {
        aLuaKeyCache[i].pSource = nullptr;
        aLuaKeyCache[i].oText.Empty();
        references.pSlots[i] = &aLuaKeyCache[i].iReference;
    }
    if (lua_cpcall(pLuaState, MakeAIStackKeyReferences, &references) != 0) {
        lua_pop(pLuaState, 1);
        return false;
    }
    bKeyReferencesMade = true;
    return true;
}

// The current instance is recorded even when it is null or has no model; in those cases the Lua
// global "this" keeps its earlier value.
void AIStack::SetupAIInstance(AIInstance *instance)
{
    pCurrentAIInstance = instance;
    SetupAIInstance_Lua(instance);
}

void AIStack::SetupAIInstance_Lua(AIInstance *instance)
{
    if (instance == nullptr || instance->GetModel() == nullptr || pLuaState == nullptr)
        return;
    // The key goes first and the table second, the order lua_rawset expects. When the model's
    // table cannot be reached the value is nil, which removes "this" from the globals.
    PushThisKey();
    PushModelTable(instance->GetModel());
    lua_rawset(pLuaState, LUA_GLOBALSINDEX);
}

// Pushes exactly one value for each argument, as CallPushedFunction tells Lua how many there are.
// Kinds without a case of their own arrive in the script as nil.
void AIStack::PushArgument(AIVariable const &arg)
{
    switch (arg.GetType()) {
    case AIVariable::eTypeNumber:
        lua_pushnumber(pLuaState, arg.GetNumberValue());
        break;
    case AIVariable::eTypeString: {
        String const *text = arg.GetStringValue();
        // Pushed with its length, so a string holding zero bytes arrives whole.
        lua_pushlstring(pLuaState, text->GetBuffer(), text->GetLength());
        break;
    }
    case AIVariable::eTypeBoolean:
        lua_pushboolean(pLuaState, arg.GetBooleanValue());
        break;
    case AIVariable::eTypeObject: {
        Object *object = arg.GetObjectValue();
        if (object == nullptr) {
            lua_pushnil(pLuaState);
            break;
        }
        uint32_t handle = CreateTemporaryHandle(eHandleObject, object, false);
        // The pointer carries the handle number, not the object's address; GetHandleValue turns it
        // back into an entry. The stack does not own the object, so clearing the handles leaves it
        // alive.
        lua_pushlightuserdata(pLuaState, reinterpret_cast<void *>(uintptr_t(handle)));
        break;
    }
    default:
        lua_pushnil(pLuaState);
        break;
    }
}

// Calls a function by name, either a global one when table is null or one in a table reached
// through path. Unlike SetupAIInstanceAndCallFunction it sets neither the current instance nor
// "this".
bool AIStack::CallFunction_Lua(Array<String> const &path, char const *table, char const *function,
                               unsigned char argc, AIVariable const *args)
{
    if (pLuaState == nullptr || function == nullptr)
        return false;
    // Beyond the arguments, the lookup and the call need a few slots for the table, a key and the
    // function.
    if (!lua_checkstack(pLuaState, argc + 4))
        return false;
    int const top = lua_gettop(pLuaState);

    // Find the function. A step that is not a table ends the lookup: the
    // call then fails like a call of a missing function. The first step
    // reads the globals in place.
    if (table == nullptr) {
        lua_pushstring(pLuaState, function);
        lua_rawget(pLuaState, LUA_GLOBALSINDEX);
    } else {
        uint32_t const steps = path.GetCount();
        // With path {"Level"} and table "Door", this reads the global Level and the loop then
        // reads Door from it. With an empty path the table is itself the global and the loop does
        // not run.
        lua_pushstring(pLuaState, steps > 0 ? path[0].GetBuffer() : table);
        lua_rawget(pLuaState, LUA_GLOBALSINDEX);
        for (uint32_t i = 1; i <= steps && lua_istable(pLuaState, -1); ++i) {
            lua_pushstring(pLuaState, i < steps ? path[i].GetBuffer() : table);
            lua_rawget(pLuaState, -2);
            lua_replace(pLuaState, -2);
        }
        PushFunctionOfTable(function);
    }
    return CallPushedFunction(top, table, function, argc, args);
}

// Sets the current instance and "this" and calls a function of its model, walking the namespaces
// once for both. A null function still sets "this" but returns false. When functionKey is given,
// its text is the name looked up, and function serves only the error message.
bool AIStack::SetupAIInstanceAndCallFunction(AIInstance *instance, char const *function, unsigned char argc,
                                             AIVariable const *args, String const *functionKey)
{
    pCurrentAIInstance = instance;
    if (instance == nullptr || instance->GetModel() == nullptr || pLuaState == nullptr)
        return false;
    if (!lua_checkstack(pLuaState, argc + 4))
        return false;
    int const top = lua_gettop(pLuaState);
    AIModel const *model = instance->GetModel();
    // "this" and the function's table are the same lookup, made once.
    PushModelTable(model);
    // The stack now holds the model's table and the key; a copy of the table is added and
    // lua_rawset pops key and copy. The original stays for the function lookup.
    PushThisKey();
    lua_pushvalue(pLuaState, -2);
    lua_rawset(pLuaState, LUA_GLOBALSINDEX);
    if (function == nullptr) {
        lua_settop(pLuaState, top);
        return false;
    }
    PushFunctionOfTable(function, functionKey);
    return CallPushedFunction(top, model->GetLuaName().GetBuffer(), function, argc, args);
}

// Pushes the raw entry of that name of the value on top of the Lua stack
// when it is a table, nil otherwise. The value stays below: the call that
// follows takes only the function and its arguments, and the caller's
// lua_settop removes both.
[[gnu::always_inline]] inline void AIStack::PushFunctionOfTable(char const *function,
                                                                String const *functionKey)
{
    if (lua_istable(pLuaState, -1)) {
        // The address passed as source picks the cache slot, so a key or literal that stays at one
        // address hits the cache on repeated calls.
        if (functionKey != nullptr)
            PushKey(*functionKey);
        else
            PushKey(function, uint32_t(strlen(function)), function);
        lua_rawget(pLuaState, -2);
    } else {
        lua_pushnil(pLuaState);
    }
}

// Calls the function found on top of the Lua stack with the arguments and
// brings the stack back to `top`.
bool AIStack::CallPushedFunction(int top, char const *table, char const *function, unsigned char argc,
                                 AIVariable const *args)
{
    // A model need not define every handler or state hook: calling one it
    // lacks fails quietly, or a model without onLoop would log every frame.
    if (lua_isnil(pLuaState, -1)) {
        lua_settop(pLuaState, top);
        return false;
    }

    for (unsigned char i = 0; i < argc; ++i) {
        // Numbers, the common argument, without the conversion's call.
        if (args[i].GetType() == AIVariable::eTypeNumber)
            lua_pushnumber(pLuaState, args[i].GetNumberValue());
        else
            PushArgument(args[i]);
    }

    bool ok = false;
    // A C++ exception leaving the call would skip the lua_settop below; catching it turns it into
    // an ordinary failed call.
    try {
        ok = lua_pcall(pLuaState, argc, 0, 0) == 0;
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // The top may hold something other than text, since a Lua error value can be of any type,
        // so it is tested before being printed.
        Log::WarningF(LogCategory::kScripting, "Lua error calling '%s' of '%s' : %s", function,
                      table != nullptr ? table : "_G",
                      lua_isstring(pLuaState, -1) ? lua_tostring(pLuaState, -1) : "(no message)");
    }
    // Removes whatever is left above the starting height: the model's table under the function
    // and, after a failure, the error value.
    lua_settop(pLuaState, top);
    return ok;
}

void AIStack::CallGC_Lua(bool full)
{
    // A request that is not full does nothing and leaves collection to Lua's own pace.
    if (full && pLuaState != nullptr)
        lua_gc(pLuaState, LUA_GCCOLLECT, 0);
}

uint32_t AIStack::GetGCCount() const
{
    // LUA_GCCOUNT reports the heap in kilobytes.
    return pLuaState != nullptr ? uint32_t(lua_gc(pLuaState, LUA_GCCOUNT, 0)) : 0;
}

// Lua 5.1 keeps no readable threshold: the next cycle starts when the heap
// has grown by the collector's pause (twice the live size by default).
uint32_t AIStack::GetGCThreshold() const { return GetGCCount() * 2; }

// ---------------------------------------------------------------------------
// Temporary handles

namespace {

// A handle a release can leave dangling: one the stack does not own (owned
// things go only when the call ends) on a container or on a part of an XML
// document.
bool IsSweptHandle(Handle const &entry)
{
    // Decides which entries count in iLiveSweptHandles. An entry must give the same answer when
    // created and when forgotten, or the count drifts; ForgetEntry therefore asks before it clears
    // the fields.
    if (entry.IsOwned() || entry.GetObject() == nullptr)
        return false;
    switch (entry.GetKind()) {
    case AIStack::eHandleTable:
    case AIStack::eHandleHashTable:
    case AIStack::eHandleXMLObject:
    case AIStack::eHandleXMLElement:
    case AIStack::eHandleXMLAttribute:
        return true;
    default:
        return false;
    }
}

bool IsXMLPartHandle(Handle const &entry)
{
    return entry.GetKind() == AIStack::eHandleXMLElement || entry.GetKind() == AIStack::eHandleXMLAttribute;
}

bool HoldsContainer(AIVariable const &value)
{
    return value.IsTable() || value.IsHashTable() || value.IsXMLObject();
}

} // namespace

// Returns the entry's index plus one, so the first handle is 1. Entries keep their positions until
// ClearTemporaryHandles, which keeps handed-out numbers meaningful. Owned objects are not indexed,
// since they are deleted only there.
uint32_t AIStack::CreateTemporaryHandle(uint32_t kind, void *object, bool owned)
{
    Handle entry(owned ? (kind | kHandleOwnedBit) : kind, object);
    uint32_t const index = aTemporaryHandles.AddDoubling(entry);
    if (index == Array<Handle>::kInvalidIndex)
        return kInvalidHandle;
    if (owned) {
        iFlags |= kFlagOwnedHandles;
        return index + 1;
    }
    // A handle that could not be found again when its object goes is not
    // handed out.
    if (!oHandleIndex.Add(index, entry.GetKind(), object)) {
        // Undoes the entry just added, so that array, index and counters agree again.
        aTemporaryHandles.RemoveLast();
        return kInvalidHandle;
    }
    if (IsSweptHandle(entry)) {
        ++iLiveSweptHandles;
        iLiveXMLPartHandles += IsXMLPartHandle(entry) ? 1 : 0;
    }
    return index + 1;
}

// Blanks the entry but leaves it in the array, because removing it would shift the numbers of
// later handles. With the object null it is no longer a swept handle, so a second call does not
// lower the counters again.
void AIStack::ForgetEntry(Handle &entry)
{
    if (IsSweptHandle(entry)) {
        --iLiveSweptHandles;
        iLiveXMLPartHandles -= IsXMLPartHandle(entry) ? 1 : 0;
    }
    entry.iKind = 0;
    entry.pObject = nullptr;
}

void AIStack::ForgetHandlesNaming(uint32_t kind, void const *object)
{
    oHandleIndex.Take(kind, object, [&](uint32_t index) {
        ++iForgetVisits;
        // Entries forgotten another way since stay in the chain.
        if (index >= aTemporaryHandles.GetCount())
            return;
        Handle &entry = aTemporaryHandles[index];
        // The index only suggests candidates. The entry must still name this object with this
        // kind, and must not be owned, before it is blanked.
        if (entry.pObject == object && entry.GetKind() == kind && !entry.IsOwned())
            ForgetEntry(entry);
    });
}

// Ends the life of every handle: owned tables, hash tables and XML objects are deleted, other
// objects are left alone. Handle numbers start again from 1 afterwards, so a number a script kept
// from before must not be used.
void AIStack::ClearTemporaryHandles()
{
    if ((iFlags & kFlagOwnedHandles) != 0) {
        for (uint32_t i = 0; i < aTemporaryHandles.GetCount(); ++i) {
            Handle &entry = aTemporaryHandles[i];
            if (!entry.IsOwned() || entry.pObject == nullptr)
                continue;
            switch (entry.GetKind()) {
            case eHandleTable: {
                auto *table = static_cast<AIVariable::Table *>(entry.pObject);
                table->RemoveAll(true, true);
                Memory::Delete(table);
                break;
            }
            case eHandleHashTable: {
                auto *table = static_cast<AIVariable::HashTable *>(entry.pObject);
                Memory::Delete(table);
                break;
            }
            case eHandleXMLObject: {
                auto *xml = static_cast<XMLObject *>(entry.pObject);
                Memory::Delete(xml);
                break;
            }
            default:
                break;
            }
            entry.pObject = nullptr;
        }
        iFlags &= ~kFlagOwnedHandles;
    }
    // The array, the index and the two counters are reset together: the index stores array
    // positions, which would otherwise point at entries of a later call.
    aTemporaryHandles.RemoveAll(false, true);
    oHandleIndex.Clear();
    iLiveSweptHandles = 0;
    iLiveXMLPartHandles = 0;
}

// State of one search, run before a value is released, for the handles that name the value or
// something inside it. It only reads the values, which must stay alive and in place until the walk
// ends. StartHandleSweep prepares it and FinishHandleSweep completes it.
struct AIStack::HandleSweep
{
    explicit HandleSweep(AIStack &stack) : oStack(stack) {}

    AIStack &oStack;
    // Set by StartHandleSweep; when false, XML documents are not walked, as no handle names a part
    // of one.
    bool bXMLParts = false;
    // Set when the walk could not finish: all such handles go.
    bool bDoomAll = false;

    void Doom(uint32_t kind, void const *object)
    {
        // Once everything is to go, single lookups are pointless, as FinishHandleSweep clears all
        // swept handles.
        if (!bDoomAll)
            oStack.ForgetHandlesNaming(kind, object);
    }

    // Nested values are listed and visited in their turn, so that no stack
    // is used per level; without room for the list every swept handle goes.
    void DoomValue(AIVariable const &value, bool itself)
    {
        Array<AIVariable const *> pending;
        AIVariable const *current = &value;
        for (;;) {
            // For a table holding 5, a nested table and "a", with itself false, only the nested
            // table is listed; the next pass takes it and drops the handles naming it. The outer
            // table keeps its own handles.
            if (AIVariable::Table const *table = current->GetTableValue()) {
                if (itself)
                    Doom(eHandleTable, table);
                for (uint32_t i = 0; i < table->GetCount(); ++i)
                    List(pending, (*table)[i]);
            } else if (AIVariable::HashTable const *table = current->GetHashTableValue()) {
                if (itself)
                    Doom(eHandleHashTable, table);
                for (uint32_t i = 0; i < table->GetCount(); ++i)
                    List(pending, *table->GetAt(i));
            } else if (XMLObject const *xml = current->GetXMLObjectValue()) {
                if (itself)
                    Doom(eHandleXMLObject, xml);
                // The document node is the object's own storage: only what
                // hangs below it goes with the content.
                if (bXMLParts)
                    DoomNode(xml->GetDocument(), false);
            }
            // Once no handle on a container or XML part is left, the rest
            // of the value has nothing to find.
            if (pending.IsEmpty() || bDoomAll || oStack.iLiveSweptHandles == 0)
                return;
            current = pending.GetLast();
            pending.RemoveLast();
            // The flag speaks for the starting value alone; nested containers go along with it, so
            // handles on them are always dropped.
            itself = true;
        }
    }

    void List(Array<AIVariable const *> &pending, AIVariable const &value)
    {
        // Plain values cannot hold containers and are not listed, so the list grows only with the
        // nested containers.
        if (HoldsContainer(value) && !bDoomAll &&
            pending.AddDoubling(&value) == Array<AIVariable const *>::kInvalidIndex) {
            Log::Warning(LogCategory::kScripting,
                         "Out of memory while releasing a script value: every script "
                         "handle on a table, hash table or XML part is forgotten");
            bDoomAll = true;
        }
    }

    // The branch is walked with a list of its own, so a document of any
    // depth is; when that list cannot grow, every handle goes.
    void DoomNode(XMLNode const &node, bool itself)
    {
        if (itself)
            Doom(eHandleXMLElement, &node);
        DoomAttributes(node);
        XMLBranchWalk walk(node);
        // Stops as soon as no handle on an XML part is left, which spares the rest of a large
        // document.
        while (oStack.iLiveXMLPartHandles != 0) {
            XMLNode const *below = walk.Next();
            if (below == nullptr)
                break;
            Doom(eHandleXMLElement, below);
            DoomAttributes(*below);
        }
        if (walk.Failed() && !bDoomAll) {
            Log::Warning(LogCategory::kScripting, "Out of memory while walking an XML document: every script "
                                                  "handle on a table, hash table or XML part is forgotten");
            bDoomAll = true;
        }
    }

    void DoomAttributes(XMLNode const &node)
    {
        for (uint32_t i = 0; i < node.GetAttrCount() && oStack.iLiveXMLPartHandles != 0; ++i)
            Doom(eHandleXMLAttribute, node.GetAttr(i));
    }
};

// Returns false when no swept handle is live, so a release costs almost nothing in that case. The
// count includes the XML parts, which are also counted apart to decide whether documents need
// walking.
bool AIStack::StartHandleSweep(HandleSweep &sweep) const
{
    // Most calls hold no such handle: nothing is walked then.
    sweep.bXMLParts = iLiveXMLPartHandles != 0;
    return iLiveSweptHandles != 0;
}

void AIStack::FinishHandleSweep(HandleSweep const &sweep)
{
    // Normally the walk has already dropped what it found. Only after a failed walk is the whole
    // array scanned: losing handles that were still good is accepted, as keeping one to a released
    // object is not.
    if (!sweep.bDoomAll)
        return;
    for (uint32_t i = 0; i < aTemporaryHandles.GetCount(); ++i) {
        Handle &entry = aTemporaryHandles[i];
        ++iForgetVisits;
        if (IsSweptHandle(entry))
            ForgetEntry(entry);
    }
}

// Must be called while the value is still intact. Passing itself as false keeps the handles on the
// container and drops those on its contents, for a container that is emptied but lives on.
void AIStack::ForgetTemporaryHandlesInside(AIVariable const &value, bool itself)
{
    if (!HoldsContainer(value))
        return;
    HandleSweep sweep(*this);
    if (!StartHandleSweep(sweep))
        return;
    sweep.DoomValue(value, itself);
    FinishHandleSweep(sweep);
}

// Shared by the array and hash table overloads, with at(i) giving the i-th value. Leading plain
// values are skipped before a sweep is set up, and one sweep serves all values, so a failure on
// one covers the rest.
template <class At> void AIStack::ForgetTemporaryHandlesInsideEach(uint32_t count, At const &at)
{
    uint32_t first = 0;
    while (first < count && !HoldsContainer(at(first)))
        ++first;
    if (first == count)
        return;
    HandleSweep sweep(*this);
    if (!StartHandleSweep(sweep))
        return;
    for (uint32_t i = first; i < count; ++i) {
        if (HoldsContainer(at(i)))
            sweep.DoomValue(at(i), true);
    }
    FinishHandleSweep(sweep);
}

void AIStack::ForgetTemporaryHandlesInside(AIVariable const *values, uint32_t count)
{
    ForgetTemporaryHandlesInsideEach(count, [values](uint32_t i) -> AIVariable const & { return values[i]; });
}

// Covers the values stored in the table; handles on the table itself are not touched.
void AIStack::ForgetTemporaryHandlesInside(AIVariable::HashTable const &table)
{
    ForgetTemporaryHandlesInsideEach(table.GetCount(),
                                     [&table](uint32_t i) -> AIVariable const & { return *table.GetAt(i); });
}

void AIStack::ForgetTemporaryHandlesInsideXML(XMLNode const &node, bool itself)
{
    HandleSweep sweep(*this);
    // Only handles on XML parts matter for a branch, so live handles on tables alone do not start
    // a walk.
    if (!StartHandleSweep(sweep) || !sweep.bXMLParts)
        return;
    sweep.DoomNode(node, itself);
    FinishHandleSweep(sweep);
}

void AIStack::ForgetTemporaryHandlesOn(void const *object)
{
    // The caller knows only the address, so each kind the index reports is tried with it.
    oHandleIndex.ForEachKind([&](uint32_t kind) { ForgetHandlesNaming(kind, object); });
}

// Goes through the stacks of all games in the list, as scripts of more than one may hold a handle
// on the object.
void AIStack::ForgetTemporaryHandlesOnDestroyed(void const *object)
{
    Array<GameStack> const &stacks = GetGameStacks();
    for (uint32_t i = 0; i < stacks.GetCount(); ++i) {
        // Outside script calls the tables are empty: nothing to walk.
        if (stacks[i].pStack->GetTemporaryHandleCount() != 0)
            stacks[i].pStack->ForgetTemporaryHandlesOn(object);
    }
}

// ---------------------------------------------------------------------------
// Native plug-ins

bool AIStack::LoadNativeAPI(KVRX::AIEngineAPI *api)
{
    // An object that is already the current one is filled already.
    if (api == nullptr || api == KVRX::__pKVRXEAPIMI)
        return false;
    if (!RegisterNativeAPICallbacks(api))
        return false;
    // Recorded only after the callbacks were filled in. Reinit uses it to make this object current
    // again if another one has taken its place.
    pLoadedNativeAPI = api;
    KVRX::__pKVRXEAPIMI = api;
    return true;
}

bool AIStack::ResetNativeStringPool() { return KVRX::AIVariable::ResetStringPool(iNativeStringPoolSize); }

// A plug-in is accepted once; a null or repeated one is refused. It stays in the list even if
// filling its engine API object fails, in which case the result is false.
bool AIStack::RegisterNativePlugin(KVRX::Plugin *plugin)
{
    if (plugin == nullptr || aNativePlugins.Contains(plugin))
        return false;
    if (aNativePlugins.Add(plugin) == Array<KVRX::Plugin *>::kInvalidIndex)
        return false;
    // Does nothing without a Lua state; the plug-in is in the list by then, so the next successful
    // Reinit registers its packages.
    RegisterNativePluginAPIPackages_Lua(plugin);
    KVRX::AIEngineAPI *api = plugin->GetAIEngineAPI();
    return api != nullptr ? RegisterNativeAPICallbacks(api) : true;
}

bool AIStack::RegisterNativePluginAPIPackages_Lua(KVRX::Plugin *plugin)
{
    if (plugin == nullptr || pLuaState == nullptr)
        return false;
    for (unsigned int i = 0; i < plugin->GetAIPackageCount(); ++i) {
        KVRX::AIPackage *package = plugin->GetAIPackageAt(i);
        char const *packageName = package != nullptr ? package->GetName() : nullptr;
        if (packageName == nullptr || packageName[0] == '\0')
            continue;
        if (!IsValidLuaIdentifier(packageName)) {
            Log::WarningF(LogCategory::kScripting,
                          "Native package '%s' : its name is not a Lua identifier, ignored", packageName);
            continue;
        }
        // A new table replaces any global of this name, so a later package takes over entirely
        // from an earlier one of the same name.
        lua_newtable(pLuaState);
        RawSetField(pLuaState, LUA_GLOBALSINDEX, packageName);
        for (unsigned int j = 0; j < package->GetFunctionCount(); ++j) {
            KVRX::AIFunction const *function = package->GetFunctionAt(j);
            if (function == nullptr)
                continue;
            // The position in this list is the number the Lua wrapper passes back. It is taken
            // before the name check, so a function with a refused name still occupies an index.
            uint32_t const index = aNativePluginFunctions.Add(function);
            if (index == Array<KVRX::AIFunction const *>::kInvalidIndex)
                continue;
            if (!IsValidLuaIdentifier(function->pName)) {
                Log::WarningF(LogCategory::kScripting,
                              "Native function '%s.%s' : its name is not a Lua identifier, ignored",
                              packageName, function->pName != nullptr ? function->pName : "");
                continue;
            }
            String line;
            // For a function "play" of package "Sound" at index 2, the line is
            // Sound.play=function(...)return ai.callNativePluginFunction(2,unpack(arg))end. Both
            // names were checked, so they cannot break the text.
            line.Format("%s.%s=function(...)return ai.callNativePluginFunction(%u,unpack(arg))end\n",
                        packageName, function->pName, index);
            RunGeneratedLine(line);
        }
        for (unsigned int j = 0; j < package->GetConstantCount(); ++j) {
            KVRX::AIConstant const *constant = package->GetConstantAt(j);
            if (constant == nullptr)
                continue;
            aNativePluginConstants.Add(constant);
            if (constant->pName == nullptr || constant->pName[0] == '\0')
                continue;
            // Constants are set through the Lua API and not through generated text, so their names
            // need not be identifiers, only non-empty.
            RawGetField(pLuaState, LUA_GLOBALSINDEX, packageName);
            if (constant->vValue.IsNumber())
                lua_pushnumber(pLuaState, constant->vValue.GetNumberValue());
            else if (constant->vValue.IsString())
                lua_pushstring(pLuaState, constant->vValue.GetStringValue() != nullptr
                                              ? constant->vValue.GetStringValue()
                                              : "");
            else
                lua_pushnil(pLuaState);
            RawSetField(pLuaState, -2, constant->pName);
            lua_pop(pLuaState, 1);
        }
    }
    CallGC_Lua(true);
    return true;
}

bool AIStack::RegisterAllNativePluginsAPIPackages()
{
    bool result = true;
    // The call stands left of the &&, so every plug-in is tried even after one has failed.
    for (uint32_t i = 0; i < aNativePlugins.GetCount(); ++i)
        result = RegisterNativePluginAPIPackages_Lua(aNativePlugins[i]) && result;
    return result;
}

// The wrappers already in the Lua state are not removed; the indexes they carry find nothing in
// the emptied list, for which GetNativePluginFunction returns null.
void AIStack::UnregisterAllNativePluginsAPIPackages()
{
    aNativePluginFunctions.RemoveAll();
    aNativePluginConstants.RemoveAll();
}

void AIStack::UnregisterAllNativePlugins()
{
    aNativePlugins.RemoveAll();
    UnregisterAllNativePluginsAPIPackages();
}

// The index comes from outside the list's control, so one past its end gives null.
KVRX::AIFunction const *AIStack::GetNativePluginFunction(uint32_t index) const
{
    return index < aNativePluginFunctions.GetCount() ? aNativePluginFunctions[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Lua values and script values

Handle *AIStack::GetHandleValue(lua_State *state, int index)
{
    // Reverses the conversion in PushArgument: the pointer value is read back as a handle number
    // and looked up. Other Lua types, full userdata included, give null.
    if (lua_type(state, index) != LUA_TLIGHTUSERDATA)
        return nullptr;
    return GetTemporaryHandle(uint32_t(reinterpret_cast<uintptr_t>(lua_touserdata(state, index))));
}

} // namespace Tovarin::EngineCore
