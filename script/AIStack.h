#pragma once

#include "foundation/Array.h"
#include "foundation/PointerHashTable.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "script/TemporaryHandleIndex.h"

#include <cstdint>

struct lua_State;

namespace KVRX {
class AIEngineAPI;
class Plugin;
struct AIFunction;
struct AIConstant;
} // namespace KVRX

namespace Tovarin::EngineCore {

class AIInstance;
class AIModel;
class Game;
class AIVariable;
template <class V> class BlockedStringHashTable;
class Script;
class ScriptAPI;
class XMLNode;
class ScriptAPIPackage;
struct ScriptAPIFunction;
struct ScriptAPIConstant;

// One entry of the temporary handle table: what a script handle names for
// the length of one outermost script call.
class Handle
{
public:
    Handle() = default;
    Handle(uint32_t kind, void *object) : iKind(kind), pObject(object) {}
    ~Handle()
    {
        iKind = 0;
        pObject = nullptr;
    }

    uint32_t GetKind() const { return iKind & 0xFF; }
    bool IsOwned() const { return (iKind & 0x100) != 0; }
    void *GetObject() const { return pObject; }

    bool operator==(Handle const &other) const { return iKind == other.iKind && pObject == other.pObject; }

private:
    friend class AIStack;

    uint32_t iKind = 0;
    void *pObject = nullptr;
};

// A game's script engine front: one Lua state and everything that ties it to
// the engine. It makes the script API and native plug-in packages visible
// to Lua, registers AI models with the Lua text generated for them, keeps the
// temporary handles through which scripts name engine objects, and calls Lua
// functions with engine script values as arguments. AI instances drive it:
// every call into a model's code goes through CallFunction, bracketed by the
// instance's call begin and end.
class AIStack
{
public:
    enum HandleKind : uint32_t
    {
        eHandleObject = 2,
        eHandleUser = 3,
        eHandleScene = 4,
        eHandleHUDComponent = 5,
        eHandleHUDAction = 6,
        eHandleHUDTimer = 7,
        eHandleTable = 8,
        eHandleServerInfos = 9,
        eHandleSessionInfos = 10,
        eHandleHashTable = 11,
        eHandleXMLObject = 12,
        eHandleXMLElement = 13,
        eHandleXMLAttribute = 14,
        eHandlePixelMap = 15,
        eHandleMesh = 16,
    };
    static constexpr uint32_t kHandleOwnedBit = 0x100;
    static constexpr uint32_t kInvalidHandle = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultNativeStringPoolSize = 0x100000;

    // A game passes itself, so that script code running for the kernel's
    // current game finds this stack (GetCurrentGameAIStack).
    explicit AIStack(Game *game = nullptr);
    ~AIStack();
    AIStack(AIStack const &) = delete;
    AIStack &operator=(AIStack const &) = delete;

    bool Reinit();
    // Ends an outermost call: empties the Lua stack and the handle table.
    void Reset()
    {
        Reset_Lua();
        pCurrentAIInstance = nullptr;
        // Only a table with entries can hold owned ones.
        if (!aTemporaryHandles.IsEmpty())
            ClearTemporaryHandles();
    }

    // The stack made for a game, and the one of the kernel's current game;
    // null when there is none.
    // Every script call looks its game's stack up, nearly always for the
    // same game: the last game found answers here.
    static AIStack *GetGameAIStack(Game const *game)
    {
        if (game != nullptr && game == pLastFoundGame)
            return pLastFoundStack;
        return FindGameAIStack(game);
    }
    static AIStack *GetCurrentGameAIStack();

    // Script API.
    bool LoadScriptAPI(ScriptAPI *api) { return LoadScriptAPI_Lua(api); }
    bool LoadNativeAPI(KVRX::AIEngineAPI *api);
    static bool RegisterNativeAPICallbacks(KVRX::AIEngineAPI *api);
    ScriptAPI *GetScriptAPI() const { return pScriptAPI; }
    KVRX::AIEngineAPI *GetLoadedNativeAPI() const { return pLoadedNativeAPI; }

    // AI models.
    bool RegisterAIModel(AIModel *model) { return RegisterAIModel_Lua(model); }
    void UnregisterAIModel(AIModel *model);
    void UnregisterAllAIModels();
    bool IsAIModelRegistered(AIModel *model) const;
    AIModel *GetRegisteredAIModelAt(uint32_t index) const;
    uint32_t GetRegisteredAIModelCount() const { return hRegisteredAIModels.GetCount(); }

    // Calls.
    AIInstance *GetAIInstance() const { return pCurrentAIInstance; }
    void SetupAIInstance(AIInstance *instance);
    bool CallFunction(Array<String> const &path, char const *table, char const *function, unsigned char argc,
                      AIVariable const *args)
    {
        return CallFunction_Lua(path, table, function, argc, args);
    }
    // SetupAIInstance followed by CallFunction of the function of the
    // instance's model table (the model's namespaces as the path, its Lua
    // name as the table), with the model's table looked up once for both.
    // `functionKey`, when given, is the function's name as the model keeps
    // it: its stored copy finds the Lua key without measuring the name again.
    bool SetupAIInstanceAndCallFunction(AIInstance *instance, char const *function, unsigned char argc,
                                        AIVariable const *args, String const *functionKey = nullptr);

    // Garbage collection.
    void CallGC(bool full) { CallGC_Lua(full); }
    uint32_t GetGCCount() const;
    uint32_t GetGCThreshold() const;

    // Handles.
    uint32_t CreateTemporaryHandle(uint32_t kind, void *object, bool owned);
    // Defined here: every package call that takes a handle resolves it.
    Handle *GetTemporaryHandle(uint32_t handle)
    {
        if (handle == 0 || handle > aTemporaryHandles.GetCount())
            return nullptr;
        return &aTemporaryHandles[handle - 1];
    }
    uint32_t GetTemporaryHandleCount() const { return aTemporaryHandles.GetCount(); }
    // Makes the handles on the tables, hash tables and XML objects nested in
    // `value` (and on its own one, with `itself`), and on the elements and
    // attributes of every XML document among them, name nothing: `value`
    // is about to release them, and a script must not reach freed storage
    // through a handle it still holds. Without `itself` the value's own
    // container stays but its content goes: an XML object's handle stays,
    // the handles into its document do not.
    void ForgetTemporaryHandlesInside(AIVariable const &value, bool itself);
    // The same, each with itself, for `count` values in a row: the elements
    // of a table or hash table about to be emptied.
    void ForgetTemporaryHandlesInside(AIVariable const *values, uint32_t count);
    // The same for the values of a hash table about to be emptied.
    void ForgetTemporaryHandlesInside(BlockedStringHashTable<AIVariable> const &table);
    // Makes the handles on the elements and attributes below an XML node
    // (and on the node, with `itself`) name nothing: they are about to be
    // destroyed.
    void ForgetTemporaryHandlesInsideXML(XMLNode const &node, bool itself);
    // Makes the handles on `object` name nothing: it is about to be
    // destroyed. Owned entries are left to the end of the call.
    void ForgetTemporaryHandlesOn(void const *object);
    // The same in the stack of every game: a counted resource (a mesh, a
    // pixel map) is being destroyed, and the handles scripts were given on
    // it hold no reference, so they must resolve to nothing from now on.
    static void ForgetTemporaryHandlesOnDestroyed(void const *object);
    // Handle entries looked at so far by the forgetting above: the work a
    // release costs in handles, for tests that bound it.
    uint64_t GetForgetVisitCount() const { return iForgetVisits; }

    // Native side.
    void SetNativeStringPoolSize(uint32_t size) { iNativeStringPoolSize = size; }
    uint32_t GetNativeStringPoolSize() const { return iNativeStringPoolSize; }
    bool ResetNativeStringPool();
    bool RegisterNativePlugin(KVRX::Plugin *plugin);
    bool RegisterAllNativePluginsAPIPackages();
    void UnregisterAllNativePluginsAPIPackages();
    void UnregisterAllNativePlugins();
    KVRX::AIFunction const *GetNativePluginFunction(uint32_t index) const;
    uint32_t GetNativePluginFunctionCount() const { return aNativePluginFunctions.GetCount(); }

    // The Lua state, for the script API functions that read their arguments
    // from it.
    lua_State *GetLuaState() const { return pLuaState; }

    // The handle a Lua value holds, or null.
    Handle *GetHandleValue(lua_State *state, int index);

    // Every generated line run (model lines, plug-in wrappers) is also
    // appended to the given list, in order; null stops it. For tools that
    // show what the engine made of a model, and for tests.
    void SetGeneratedTextLog(Array<String> *log) { pGeneratedTextLog = log; }

    // Whether a name can be pasted into generated Lua text: a Lua
    // identifier ([A-Za-z_][A-Za-z0-9_]*) that is not a reserved word.
    static bool IsValidLuaIdentifier(char const *name);

private:
    bool Reinit_Lua();
    void Reset_Lua();
    bool LoadScriptAPI_Lua(ScriptAPI *api);
    bool RegisterScriptAPIPackage(ScriptAPIPackage *package) { return RegisterScriptAPIPackage_Lua(package); }
    bool RegisterScriptAPIPackage_Lua(ScriptAPIPackage *package);
    bool RegisterAIModelAPIDependencies(AIModel *model) { return RegisterAIModelAPIDependencies_Lua(model); }
    bool RegisterAIModelAPIDependencies_Lua(AIModel *model);
    bool RegisterAIModel_Lua(AIModel *model);
    void SetupAIInstance_Lua(AIInstance *instance);
    bool CallFunction_Lua(Array<String> const &path, char const *table, char const *function,
                          unsigned char argc, AIVariable const *args);
    void CallGC_Lua(bool full);
    bool RunCommand(char const *text);
    bool RunGeneratedLine(String const &line);
    bool RunScript(Script *script, AIModel *model);
    void UnregisterAllAPIPackages() { hRegisteredPackages.RemoveAll(); }
    void UnregisterAllAPIFunctions() { hRegisteredFunctions.RemoveAll(); }
    void UnregisterAllAPIConstants() { hRegisteredConstants.RemoveAll(); }
    bool RegisterNativePluginAPIPackages(KVRX::Plugin *plugin)
    {
        return RegisterNativePluginAPIPackages_Lua(plugin);
    }
    bool RegisterNativePluginAPIPackages_Lua(KVRX::Plugin *plugin);
    void ClearTemporaryHandles();
    // What a release may leave dangling: the handles on containers and on
    // XML elements and attributes. A sweep walks the released values and
    // forgets, through the handle index, the handles naming a part of them.
    struct HandleSweep;
    // False when no such handle exists: nothing needs walking then.
    bool StartHandleSweep(HandleSweep &sweep) const;
    // Forgets every such handle when the walk could not finish.
    void FinishHandleSweep(HandleSweep const &sweep);
    // Forgets the handles that name `object` as `kind`, found by the index.
    void ForgetHandlesNaming(uint32_t kind, void const *object);
    // Makes one entry name nothing, keeping the live counts.
    void ForgetEntry(Handle &entry);
    // Forgets the handles into each of count values, at(i) giving the i-th;
    // nothing is looked at when none of them holds a container.
    template <class At> void ForgetTemporaryHandlesInsideEach(uint32_t count, At const &at);

    // Lua table helpers (each leaves the Lua stack as it found it, unless
    // said otherwise).
    void EnsurePackageTable(char const *name);
    void SetPackageConstant(char const *package, ScriptAPIConstant const *constant);
    bool CreateModelTables(String const &root, String const &leaf);
    void PushArgument(AIVariable const &arg);
    // Pushes the Lua string of a name the engine keeps (a model's Lua name
    // or namespace): the string made for the same text at the same place
    // last time is taken back from the registry, not interned again.
    // Defined inline in the stack's own file, its only user.
    inline void PushKey(String const &key);
    // The same for text at `source` (a caller's name buffer).
    void PushKey(char const *text, uint32_t length, void const *source);
    inline void PushModelTable(AIModel const *model);
    inline void PushThisKey();
    bool MakeKeyReferences();
    inline void PushFunctionOfTable(char const *function, String const *functionKey = nullptr);
    bool CallPushedFunction(int top, char const *table, char const *function, unsigned char argc,
                            AIVariable const *args);

    uint32_t iFlags = 0;
    AIInstance *pCurrentAIInstance = nullptr;
    ScriptAPI *pScriptAPI = nullptr;
    KVRX::AIEngineAPI *pLoadedNativeAPI = nullptr;
    uint32_t iNativeStringPoolSize = kDefaultNativeStringPoolSize;
    Array<Handle> aTemporaryHandles;
    PointerHashTable<AIModel *> hRegisteredAIModels;
    StringHashTable<String> hRegisteredNamespaceRoots;
    Array<KVRX::Plugin *> aNativePlugins;
    Array<KVRX::AIFunction const *> aNativePluginFunctions;
    Array<KVRX::AIConstant const *> aNativePluginConstants;
    PointerHashTable<ScriptAPIPackage const *> hRegisteredPackages;
    PointerHashTable<ScriptAPIFunction const *> hRegisteredFunctions;
    PointerHashTable<ScriptAPIConstant const *> hRegisteredConstants;
    lua_State *pLuaState = nullptr;
    Array<String> *pGeneratedTextLog = nullptr;
    uint64_t iForgetVisits = 0;
    // Where the handles the stack does not own are found by object, and how
    // many of them live on containers and on XML elements or attributes.
    TemporaryHandleIndex oHandleIndex;
    uint32_t iLiveSweptHandles = 0;
    uint32_t iLiveXMLPartHandles = 0;

    // Registry slots holding the Lua strings of recently pushed names, and
    // the one holding "this"; made with each Lua state.
    struct LuaKeyCacheEntry
    {
        void const *pSource = nullptr;
        String oText;
        int iReference = 0;
    };
    static constexpr uint32_t kLuaKeyCacheSize = 32;

    static AIStack *FindGameAIStack(Game const *game);
    // Cleared when a stack is made or destroyed.
    static inline Game const *pLastFoundGame = nullptr;
    static inline AIStack *pLastFoundStack = nullptr;
    LuaKeyCacheEntry aLuaKeyCache[kLuaKeyCacheSize];
    int iThisKeyReference = 0;
    bool bKeyReferencesMade = false;
};

} // namespace Tovarin::EngineCore
