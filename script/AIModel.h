#pragma once

#include "files/Resource.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "script/AIVariable.h"
#include "script/plugin/KVRX.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class File;
class ResourceRefList;
class Script;
class ScriptAPI;
struct ScriptAPIConstant;
struct ScriptAPIFunction;
class ScriptAPIPackage;
class XMLObject;

// A variable declaration of a model: the value each new instance starts
// with, and what editing tools show of it.
class AIVariableTemplate
{
public:
    static constexpr unsigned char kFlagHidden = 0x01;

    // A new declaration holds the number 0.
    AIVariableTemplate() { oInitialValue.SetNumberValue(0.0f); }

    AIVariable &GetInitialValue() { return oInitialValue; }
    AIVariable const &GetInitialValue() const { return oInitialValue; }
    String const &GetDescription() const { return sDescription; }
    void SetDescription(String const &description) { sDescription = description; }
    unsigned char GetDesignerViewType() const { return iDesignerViewType; }
    void SetDesignerViewType(unsigned char type) { iDesignerViewType = type; }
    String const &GetDesignerViewParams() const { return sDesignerViewParams; }
    void SetDesignerViewParams(String const &params) { sDesignerViewParams = params; }
    bool IsExposedToDesigners() const { return (iFlags & kFlagHidden) == 0; }
    void SetExposedToDesigners(bool exposed)
    {
        iFlags = exposed ? (iFlags & ~kFlagHidden) : (iFlags | kFlagHidden);
    }
    unsigned char GetFlags() const { return iFlags; }
    void SetFlags(unsigned char flags) { iFlags = flags; }

private:
    AIVariable oInitialValue;
    String sDescription;
    unsigned char iDesignerViewType = 0;
    unsigned char iFlags = 0;
    String sDesignerViewParams;
};

// Holds one counted reference on a script: storing a script takes a
// reference and drops the one held before; copies take their own.
class AIScriptSlot
{
public:
    AIScriptSlot() = default;
    AIScriptSlot(AIScriptSlot const &other) { Set(other.pScript); }
    AIScriptSlot &operator=(AIScriptSlot const &other)
    {
        Set(other.pScript);
        return *this;
    }
    ~AIScriptSlot() { Set(nullptr); }

    Script *Get() const { return pScript; }
    void Set(Script *script);

private:
    Script *pScript = nullptr;
};

// A function of a model: the script that holds its code.
class AIFunction
{
public:
    Script *GetScript() const { return oScript.Get(); }
    void SetScript(Script *script) { oScript.Set(script); }

private:
    AIScriptSlot oScript;
};

// A state: its enter, loop and leave hooks. An empty hook is skipped by
// instances.
class AIState
{
public:
    static constexpr unsigned char kFlagOnEnterEmpty = 0x01;
    static constexpr unsigned char kFlagOnLoopEmpty = 0x02;
    static constexpr unsigned char kFlagOnLeaveEmpty = 0x04;

    Script *GetOnEnterScript() const { return oOnEnter.Get(); }
    Script *GetOnLoopScript() const { return oOnLoop.Get(); }
    Script *GetOnLeaveScript() const { return oOnLeave.Get(); }
    void SetOnEnterScript(Script *script) { oOnEnter.Set(script); }
    void SetOnLoopScript(Script *script) { oOnLoop.Set(script); }
    void SetOnLeaveScript(Script *script) { oOnLeave.Set(script); }

    KVRX::AINativeProcedure GetOnEnterNativeProc() const { return pOnEnterNativeProc; }
    KVRX::AINativeProcedure GetOnLoopNativeProc() const { return pOnLoopNativeProc; }
    KVRX::AINativeProcedure GetOnLeaveNativeProc() const { return pOnLeaveNativeProc; }
    void SetOnEnterNativeProc(KVRX::AINativeProcedure proc) { pOnEnterNativeProc = proc; }
    void SetOnLoopNativeProc(KVRX::AINativeProcedure proc) { pOnLoopNativeProc = proc; }
    void SetOnLeaveNativeProc(KVRX::AINativeProcedure proc) { pOnLeaveNativeProc = proc; }

    bool IsOnEnterScriptEmpty() const { return (iFlags & kFlagOnEnterEmpty) != 0; }
    bool IsOnLoopScriptEmpty() const { return (iFlags & kFlagOnLoopEmpty) != 0; }
    bool IsOnLeaveScriptEmpty() const { return (iFlags & kFlagOnLeaveEmpty) != 0; }
    void SetOnEnterScriptAsEmpty(bool empty) { SetFlag(kFlagOnEnterEmpty, empty); }
    void SetOnLoopScriptAsEmpty(bool empty) { SetFlag(kFlagOnLoopEmpty, empty); }
    void SetOnLeaveScriptAsEmpty(bool empty) { SetFlag(kFlagOnLeaveEmpty, empty); }

    unsigned char GetFlags() const { return iFlags; }
    void SetFlags(unsigned char flags) { iFlags = flags; }
    void SetFlag(unsigned char flag, bool set) { iFlags = set ? (iFlags | flag) : (iFlags & ~flag); }

private:
    AIScriptSlot oOnEnter;
    AIScriptSlot oOnLoop;
    AIScriptSlot oOnLeave;
    KVRX::AINativeProcedure pOnEnterNativeProc = nullptr;
    KVRX::AINativeProcedure pOnLoopNativeProc = nullptr;
    KVRX::AINativeProcedure pOnLeaveNativeProc = nullptr;
    unsigned char iFlags = 0;
};

// A handler of an engine event or of a user message. The engine raises its
// built-in events only on handlers that are neither custom nor empty.
class AIHandler
{
public:
    static constexpr unsigned char kFlagProtected = 0x01;
    static constexpr unsigned char kFlagCustom = 0x02;
    static constexpr unsigned char kFlagEmpty = 0x04;

    Script *GetScript() const { return oScript.Get(); }
    void SetScript(Script *script) { oScript.Set(script); }
    KVRX::AINativeProcedure GetNativeProc() const { return pNativeProc; }
    void SetNativeProc(KVRX::AINativeProcedure proc) { pNativeProc = proc; }

    bool IsProtected() const { return (iFlags & kFlagProtected) != 0; }
    bool IsCustom() const { return (iFlags & kFlagCustom) != 0; }
    void SetAsCustom(bool custom) { SetFlag(kFlagCustom, custom); }
    bool IsEmpty() const { return (iFlags & kFlagEmpty) != 0; }
    void SetAsEmpty(bool empty) { SetFlag(kFlagEmpty, empty); }

    unsigned char GetFlags() const { return iFlags; }
    void SetFlags(unsigned char flags) { iFlags = flags; }
    void SetFlag(unsigned char flag, bool set) { iFlags = set ? (iFlags | flag) : (iFlags & ~flag); }

private:
    AIScriptSlot oScript;
    KVRX::AINativeProcedure pNativeProc = nullptr;
    unsigned char iFlags = 0;
};

// The class of a scripted behaviour that objects and users run: the
// variables each instance carries, the functions, the states with their
// hooks, the handlers, the initial state, and the scripts that hold the
// code of each of them (found by names made from the model's and the
// element's names). Its file (".aim", under "AIModels/") holds the
// declarations; the code lives in script resources.
//
// The element tables keep their names in the string table order; an
// element's index is its position there. Instances keep their values in an
// array parallel to the variables and their current state as an index, so
// both orders are part of the model's contract with its instances.
class AIModel : public Resource
{
public:
    // The newest file layout, the one Save writes.
    static constexpr unsigned char kCurrentVersion = 10;
    static constexpr uint32_t kModelFlagNotOptimized = 0x01;
    static constexpr uint32_t kRuntimeFlagScriptsUnloaded = 0x01;

    using NativeInstanceCreator = KVRX::AIModel *(*)();

    struct APIFunctionsDependency
    {
        ScriptAPIPackage const *pPackage = nullptr;
        ScriptAPIFunction const *pFunction = nullptr;
    };

    struct APIConstantsDependency
    {
        ScriptAPIPackage const *pPackage = nullptr;
        ScriptAPIConstant const *pConstant = nullptr;
    };

    static bool Create(AIModel **out);

    void Release() override;
    ~AIModel() override;

    bool SearchReferencedResources(Type filter, ResourceRefList &refs, bool onlyModified,
                                   bool recursive) const override;
    bool Load() override;
    bool Reload() override;
    bool Save(String const &path) override;
    void SetName(String const &name) override;
    // Copies the model's file and its scripts under a new model name.
    bool Duplicate(String const &newName) const override;

    // ---- Naming ---------------------------------------------------------

    void ComputeLuaNameAndNamespaces();
    String const &GetLuaName() const { return sLuaName; }
    uint32_t GetLuaNamespaceCount() const { return aLuaNamespaces.GetCount(); }
    String const &GetLuaNamespaceAt(uint32_t index) const { return aLuaNamespaces[index]; }
    Array<String> const &GetLuaNamespaceList() const { return aLuaNamespaces; }

    uint32_t GetModelFlags() const { return iModelFlags; }
    uint32_t GetRuntimeFlags() const { return iRuntimeFlags; }

    // ---- Variables ------------------------------------------------------

    bool HasVariables() const { return !hVariables.IsEmpty(); }
    bool HasVariable(String const &name) const { return hVariables.Contains(name); }
    AIVariableTemplate *GetVariable(String const &name) { return hVariables.Get(name); }
    AIVariableTemplate const *GetVariable(String const &name) const { return hVariables.Get(name); }
    AIVariableTemplate *GetVariableAt(uint32_t index) { return hVariables.GetAt(index); }
    AIVariableTemplate const *GetVariableAt(uint32_t index) const { return hVariables.GetAt(index); }
    String const &GetVariableNameAt(uint32_t index) const { return *hVariables.GetKeyAt(index); }
    bool GetVariableIndex(String const &name, uint32_t &index) const
    {
        return hVariables.GetIndex(name, index);
    }
    // The same by a zero-terminated name, without making a String of it.
    bool GetVariableIndex(char const *name, uint32_t &index) const
    {
        return hVariables.GetIndex(name, index);
    }
    uint32_t GetVariablesCount() const { return hVariables.GetCount(); }

    // ---- Functions ------------------------------------------------------

    bool HasFunctions() const { return !hFunctions.IsEmpty(); }
    bool HasFunction(String const &name) const { return hFunctions.Contains(name); }
    AIFunction *GetFunction(String const &name) { return hFunctions.Get(name); }
    AIFunction const *GetFunction(String const &name) const { return hFunctions.Get(name); }
    AIFunction *GetFunctionAt(uint32_t index) { return hFunctions.GetAt(index); }
    AIFunction const *GetFunctionAt(uint32_t index) const { return hFunctions.GetAt(index); }
    String const &GetFunctionNameAt(uint32_t index) const { return *hFunctions.GetKeyAt(index); }
    bool GetFunctionIndex(String const &name, uint32_t &index) const
    {
        return hFunctions.GetIndex(name, index);
    }
    uint32_t GetFunctionsCount() const { return hFunctions.GetCount(); }

    // ---- States ---------------------------------------------------------

    bool HasStates() const { return !hStates.IsEmpty(); }
    bool HasState(String const &name) const { return hStates.Contains(name); }
    AIState *GetState(String const &name) { return hStates.Get(name); }
    AIState const *GetState(String const &name) const { return hStates.Get(name); }
    AIState *GetStateAt(uint32_t index) { return hStates.GetAt(index); }
    AIState const *GetStateAt(uint32_t index) const { return hStates.GetAt(index); }
    String const &GetStateNameAt(uint32_t index) const { return *hStates.GetKeyAt(index); }
    bool GetStateIndex(String const &name, uint32_t &index) const { return hStates.GetIndex(name, index); }
    uint32_t GetStatesCount() const { return hStates.GetCount(); }
    String const &GetInitialStateName() const { return sInitialStateName; }
    AIState *GetInitialState() { return hStates.Get(sInitialStateName); }
    AIState const *GetInitialState() const { return hStates.Get(sInitialStateName); }
    bool GetInitialStateIndex(uint32_t &index) const { return hStates.GetIndex(sInitialStateName, index); }

    // ---- Handlers -------------------------------------------------------

    bool HasHandlers() const { return !hHandlers.IsEmpty(); }
    bool HasHandler(String const &name) const { return hHandlers.Contains(name); }
    bool HasHandler(char const *name) const { return hHandlers.Contains(name); }
    AIHandler *GetHandler(String const &name) { return hHandlers.Get(name); }
    AIHandler const *GetHandler(String const &name) const { return hHandlers.Get(name); }
    AIHandler *GetHandler(char const *name) { return hHandlers.Get(name); }
    AIHandler const *GetHandler(char const *name) const { return hHandlers.Get(name); }
    AIHandler *GetHandlerAt(uint32_t index) { return hHandlers.GetAt(index); }
    AIHandler const *GetHandlerAt(uint32_t index) const { return hHandlers.GetAt(index); }
    String const &GetHandlerNameAt(uint32_t index) const { return *hHandlers.GetKeyAt(index); }
    bool GetHandlerIndex(String const &name, uint32_t &index) const
    {
        return hHandlers.GetIndex(name, index);
    }
    bool GetHandlerIndex(char const *name, uint32_t &index) const { return hHandlers.GetIndex(name, index); }
    uint32_t GetHandlersCount() const { return hHandlers.GetCount(); }

    // ---- Super class ----------------------------------------------------

    bool HasSuperClass() const { return pSuperClass != nullptr; }
    AIModel *GetSuperClass() const { return pSuperClass; }

    // ---- Script API dependencies ----------------------------------------

    // Lists the script API functions and constants whose package and own
    // names appear among the words of the model's compiled code. The AI
    // stack exposes only those to Lua.
    bool RebuildAPIDependencies(ScriptAPI const *api);
    uint32_t GetAPIFunctionsDependencyCount() const { return hAPIFunctionsDependencies.GetCount(); }
    ScriptAPIPackage const *GetAPIFunctionsDependencyPackageAt(uint32_t index) const
    {
        return hAPIFunctionsDependencies.GetAt(index)->pPackage;
    }
    ScriptAPIFunction const *GetAPIFunctionsDependencyFunctionAt(uint32_t index) const
    {
        return hAPIFunctionsDependencies.GetAt(index)->pFunction;
    }
    uint32_t GetAPIConstantsDependencyCount() const { return hAPIConstantsDependencies.GetCount(); }
    ScriptAPIPackage const *GetAPIConstantsDependencyPackageAt(uint32_t index) const
    {
        return hAPIConstantsDependencies.GetAt(index)->pPackage;
    }
    ScriptAPIConstant const *GetAPIConstantsDependencyConstantAt(uint32_t index) const
    {
        return hAPIConstantsDependencies.GetAt(index)->pConstant;
    }
    // The keys: the package name, a '.' and the function or constant name.
    String const &GetAPIFunctionsDependencyKeyAt(uint32_t index) const
    {
        return *hAPIFunctionsDependencies.GetKeyAt(index);
    }
    String const &GetAPIConstantsDependencyKeyAt(uint32_t index) const
    {
        return *hAPIConstantsDependencies.GetKeyAt(index);
    }

    // Frees the compiled code of every script of the model, once Lua has
    // taken it in. Only the first call does anything.
    void UnloadAllScripts();

    // ---- Native companion objects ---------------------------------------

    bool CanCreateNativeInstance() const { return pNativeInstanceCreator != nullptr; }
    KVRX::AIModel *CreateNativeInstance() const
    {
        return pNativeInstanceCreator != nullptr ? pNativeInstanceCreator() : nullptr;
    }
    void SetNativeInstanceCreator(NativeInstanceCreator creator) { pNativeInstanceCreator = creator; }
    bool ResolveNativeDependencies() { return false; }

    // ---- Editing --------------------------------------------------------

    bool AddVariable(String const &name);
    void RemoveVariable(String const &name) { hVariables.Remove(name); }
    void RemoveAllVariables() { hVariables.RemoveAll(true); }
    void SetVariableType(uint32_t index, AIVariable::Type type);
    void SetVariableDescription(uint32_t index, String const &description);
    void SetVariableDesignerViewType(uint32_t index, unsigned char type);
    void SetVariableDesignerViewParams(uint32_t index, String const &params);
    void SetVariableExposedToDesigners(uint32_t index, bool exposed);
    void SetVariableBooleanInitValue(uint32_t index, bool value);
    void SetVariableNumberInitValue(uint32_t index, float value);
    void SetVariableStringInitValue(uint32_t index, String const &value);
    void SetVariableTableInitValue(uint32_t index, Array<AIVariable> const &value);
    void SetVariableHashTableInitValue(uint32_t index, StringHashTable<AIVariable> const &value);
    void SetVariableXMLObjectInitValue(uint32_t index, XMLObject const *value);

    bool AddState(String const &name, String const &author, String const &onEnterBody,
                  String const &onLoopBody, String const &onLeaveBody);
    void RemoveState(String const &name) { hStates.Remove(name); }
    void RemoveStateAt(uint32_t index) { hStates.RemoveAt(index); }
    void RemoveAllStates() { hStates.RemoveAll(true); }
    void SetStateAsInitial(uint32_t index) { sInitialStateName = *hStates.GetKeyAt(index); }

    bool AddFunction(String const &name, String const &author, String const &body);
    void RemoveFunction(String const &name) { hFunctions.Remove(name); }
    void RemoveFunctionAt(uint32_t index) { hFunctions.RemoveAt(index); }
    void RemoveAllFunctions() { hFunctions.RemoveAll(true); }

    bool AddHandler(String const &name, String const &parameters, bool custom, String const &author,
                    String const &body);
    void RemoveHandler(String const &name) { hHandlers.Remove(name); }
    void RemoveHandlerAt(uint32_t index) { hHandlers.RemoveAt(index); }
    void RemoveAllHandlers() { hHandlers.RemoveAll(true); }

    // False for the names of the engine's built-in handlers.
    static bool IsValidCustomHandlerName(String const &name);
    // False for the names of the ai package's own functions.
    static bool IsValidCustomFunctionName(String const &name);

    // Recomputes the empty flags of state hooks and handlers from their
    // source texts.
    void Optimize();

protected:
    friend class Memory;

    AIModel();

    bool SearchReferencedScripts(Array<Script *> &scripts) const;

    // The version-5 layout (versions 5 to 10).
    bool LoadVariables(File &file, unsigned char version);
    bool LoadFunctions(File &file, unsigned char version);
    bool LoadStates(File &file, unsigned char version);
    bool LoadHandlers(File &file, unsigned char version);
    bool SaveVariables(File &file) const;
    bool SaveFunctions(File &file) const;
    bool SaveStates(File &file) const;
    bool SaveHandlers(File &file) const;

    // The old layout (versions 1 to 4), base and meta elements apart.
    bool LoadBaseVariables(File &file, unsigned char version);
    bool LoadBaseFunctions(File &file, unsigned char version);
    bool LoadBaseStates(File &file, unsigned char version);
    bool LoadMetaVariables(File &file, unsigned char version);
    bool LoadMetaFunctions(File &file, unsigned char version);
    bool LoadMetaHandlers(File &file, unsigned char version);

private:
    // The variables of the old layout: numbers, strings and booleans only.
    bool LoadOldVariables(File &file);
    void ReadVariableValue(File &file, unsigned char version, AIVariable &value);
    void ReadXMLValue(File &file, unsigned char version, AIVariable &value);
    void WriteVariableValue(File &file, AIVariable const &value) const;
    // The script of an element by its formatted name; null (with a warning)
    // when it cannot be had. The caller owns one reference. With an old
    // format, the player reads the old name and the editor takes the old
    // script over under the current name.
    Script *FetchScript(char const *format, String const &element, char const *oldFormat = nullptr);
    // Element readers' common step: fetch the scripts, add the element when
    // its name is new, and drop the fetched references.
    bool AddLoadedFunction(String const &name, char const *format, char const *oldFormat);
    bool AddLoadedState(String const &name, unsigned char flags, char const *const formats[3],
                        char const *const oldFormats[3]);
    bool AddLoadedHandler(String const &name, unsigned char flags, char const *format, char const *oldFormat);
    // An initial state name that names no state is emptied.
    void ReadInitialStateName(File &file);
    static String BuildModelFilePath(String const &name);
    void GiveScriptToMatchingElement(AIModel &model, Script *script) const;
    // A model loaded while a game is current joins that game's AI stack.
    void RegisterInCurrentGame();
    void UnregisterFromFirstGame();
    // The script of a new element: the one of that name, or a new one with
    // the source template saved at its default path.
    Script *ObtainNewElementScript(String const &scriptName, String const &source);
    String BuildScriptSource(char const *kindLine, String const &name, String const &author,
                             String const &signature, String const &body) const;
    void EmptyElements();
    // Whether the file's counts and section sizes fit in what is left.
    static bool CheckCount(File &file, uint32_t count, char const *what, String const &name);

    uint32_t iModelFlags = 0;
    uint32_t iRuntimeFlags = 0;
    String sLuaName;
    Array<String> aLuaNamespaces;
    StringHashTable<AIVariableTemplate> hVariables;
    StringHashTable<AIFunction> hFunctions;
    StringHashTable<AIState> hStates;
    StringHashTable<AIHandler> hHandlers;
    String sInitialStateName;
    AIModel *pSuperClass = nullptr;
    StringHashTable<APIFunctionsDependency> hAPIFunctionsDependencies;
    StringHashTable<APIConstantsDependency> hAPIConstantsDependencies;
    NativeInstanceCreator pNativeInstanceCreator = nullptr;
};

} // namespace Tovarin::EngineCore
