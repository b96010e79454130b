#pragma once

#include "files/ResourceKind.h"
#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "script/AIVariable.h"
#include "script/Script.h"
#include "scriptapi/lua/ScriptAPI.h"

#include <cstdint>

namespace KVRX {
class AIModel;
}

namespace Tovarin::EngineCore {

// A script slot of a model element: holds one counted reference.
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
    void Set(Script *script)
    {
        if (script != nullptr)
            script->AddRef();
        if (pScript != nullptr)
            pScript->Release();
        pScript = script;
    }

private:
    Script *pScript = nullptr;
};

// A variable declaration of a model.
class AIVariableTemplate
{
public:
    AIVariableTemplate() { oInitialValue.SetNumberValue(0.0f); }

    AIVariable &GetInitialValue() { return oInitialValue; }
    AIVariable const &GetInitialValue() const { return oInitialValue; }

private:
    AIVariable oInitialValue;
};

class AIFunction
{
public:
    Script *GetScript() const { return oScript.Get(); }
    void SetScript(Script *script) { oScript.Set(script); }

private:
    AIScriptSlot oScript;
};

class AIState
{
public:
    Script *GetOnEnterScript() const { return oOnEnter.Get(); }
    Script *GetOnLoopScript() const { return oOnLoop.Get(); }
    Script *GetOnLeaveScript() const { return oOnLeave.Get(); }
    void SetOnEnterScript(Script *script) { oOnEnter.Set(script); }
    void SetOnLoopScript(Script *script) { oOnLoop.Set(script); }
    void SetOnLeaveScript(Script *script) { oOnLeave.Set(script); }

    bool IsOnEnterScriptEmpty() const { return (iFlags & 1) != 0; }
    bool IsOnLoopScriptEmpty() const { return (iFlags & 2) != 0; }
    bool IsOnLeaveScriptEmpty() const { return (iFlags & 4) != 0; }
    void SetOnEnterScriptAsEmpty(bool empty) { SetFlag(1, empty); }
    void SetOnLoopScriptAsEmpty(bool empty) { SetFlag(2, empty); }
    void SetOnLeaveScriptAsEmpty(bool empty) { SetFlag(4, empty); }

private:
    void SetFlag(uint8_t bit, bool on) { iFlags = on ? uint8_t(iFlags | bit) : uint8_t(iFlags & ~bit); }

    AIScriptSlot oOnEnter;
    AIScriptSlot oOnLoop;
    AIScriptSlot oOnLeave;
    uint8_t iFlags = 0;
};

class AIHandler
{
public:
    Script *GetScript() const { return oScript.Get(); }
    void SetScript(Script *script) { oScript.Set(script); }

    bool IsProtected() const { return (iFlags & 1) != 0; }
    bool IsCustom() const { return (iFlags & 2) != 0; }
    bool IsEmpty() const { return (iFlags & 4) != 0; }
    void SetAsCustom(bool custom) { SetFlag(2, custom); }
    void SetAsEmpty(bool empty) { SetFlag(4, empty); }

private:
    void SetFlag(uint8_t bit, bool on) { iFlags = on ? uint8_t(iFlags | bit) : uint8_t(iFlags & ~bit); }

    AIScriptSlot oScript;
    uint8_t iFlags = 0;
};

// The resource kind of AI models, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the AI models subsystem.
//
// Until that subsystem lands, this holds the least the AI stack and AI
// instances read: the element tables, the Lua name and namespace, and
// in-memory forms of the editing operations that fill them.
class AIModel : public ResourceKind<AIModel, Resource::kTypeAIModel>
{
public:
    static constexpr char const *kClassName = "AIModel";

    using NativeInstanceCreator = KVRX::AIModel *(*)();

    void SetName(String const &name) override
    {
        Resource::SetName(name);
        ComputeLuaNameAndNamespaces();
    }

    void ComputeLuaNameAndNamespaces()
    {
        aLuaNamespaces.RemoveAll(true, true);
        String folder, name;
        if (GetName().SplitAfterLastSlash(folder, name, true)) {
            aLuaNamespaces.Add(folder);
            sLuaName = name;
        } else {
            sLuaName = GetName();
        }
    }
    String const &GetLuaName() const { return sLuaName; }
    uint32_t GetLuaNamespaceCount() const { return aLuaNamespaces.GetCount(); }
    String const &GetLuaNamespaceAt(uint32_t i) const { return aLuaNamespaces[i]; }
    Array<String> const &GetLuaNamespaceList() const { return aLuaNamespaces; }

    // Variables.
    bool HasVariables() const { return !hVariables.IsEmpty(); }
    bool HasVariable(String const &name) const { return hVariables.Contains(name); }
    AIVariableTemplate *GetVariable(String const &name) { return hVariables.Get(name); }
    AIVariableTemplate *GetVariableAt(uint32_t i) { return hVariables.GetAt(i); }
    AIVariableTemplate const *GetVariableAt(uint32_t i) const { return hVariables.GetAt(i); }
    String const &GetVariableNameAt(uint32_t i) const { return *hVariables.GetKeyAt(i); }
    bool GetVariableIndex(String const &name, uint32_t &index) const
    {
        return hVariables.GetIndex(name, index);
    }
    uint32_t GetVariablesCount() const { return hVariables.GetCount(); }

    // Functions.
    bool HasFunction(String const &name) const { return hFunctions.Contains(name); }
    AIFunction *GetFunction(String const &name) { return hFunctions.Get(name); }
    AIFunction *GetFunctionAt(uint32_t i) { return hFunctions.GetAt(i); }
    String const &GetFunctionNameAt(uint32_t i) const { return *hFunctions.GetKeyAt(i); }
    uint32_t GetFunctionsCount() const { return hFunctions.GetCount(); }

    // States.
    bool HasStates() const { return !hStates.IsEmpty(); }
    bool HasState(String const &name) const { return hStates.Contains(name); }
    AIState *GetState(String const &name) { return hStates.Get(name); }
    AIState *GetStateAt(uint32_t i) { return hStates.GetAt(i); }
    String const &GetStateNameAt(uint32_t i) const { return *hStates.GetKeyAt(i); }
    bool GetStateIndex(String const &name, uint32_t &index) const { return hStates.GetIndex(name, index); }
    uint32_t GetStatesCount() const { return hStates.GetCount(); }
    String const &GetInitialStateName() const { return sInitialStateName; }
    AIState *GetInitialState() { return hStates.Get(sInitialStateName); }
    bool GetInitialStateIndex(uint32_t &index) const { return hStates.GetIndex(sInitialStateName, index); }
    void SetStateAsInitial(uint32_t index) { sInitialStateName = *hStates.GetKeyAt(index); }

    // Handlers.
    bool HasHandlers() const { return !hHandlers.IsEmpty(); }
    bool HasHandler(String const &name) const { return hHandlers.Contains(name); }
    AIHandler *GetHandler(String const &name) { return hHandlers.Get(name); }
    AIHandler *GetHandlerAt(uint32_t i) { return hHandlers.GetAt(i); }
    String const &GetHandlerNameAt(uint32_t i) const { return *hHandlers.GetKeyAt(i); }
    uint32_t GetHandlersCount() const { return hHandlers.GetCount(); }

    // Script API dependencies: the functions and constants of the script
    // API whose package and own names appear as words in the compiled code
    // of the model's scripts.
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
    bool RebuildAPIDependencies(ScriptAPI const *api);
    uint32_t GetAPIFunctionsDependencyCount() const { return hAPIFunctions.GetCount(); }
    ScriptAPIPackage const *GetAPIFunctionsDependencyPackageAt(uint32_t i) const
    {
        return hAPIFunctions.GetAt(i)->pPackage;
    }
    ScriptAPIFunction const *GetAPIFunctionsDependencyFunctionAt(uint32_t i) const
    {
        return hAPIFunctions.GetAt(i)->pFunction;
    }
    uint32_t GetAPIConstantsDependencyCount() const { return hAPIConstants.GetCount(); }
    ScriptAPIPackage const *GetAPIConstantsDependencyPackageAt(uint32_t i) const
    {
        return hAPIConstants.GetAt(i)->pPackage;
    }
    ScriptAPIConstant const *GetAPIConstantsDependencyConstantAt(uint32_t i) const
    {
        return hAPIConstants.GetAt(i)->pConstant;
    }

    // Frees the compiled code of every script once Lua holds it.
    void UnloadAllScripts()
    {
        if ((iRuntimeFlags & 1) != 0)
            return;
        for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
            Unload(hStates.GetAt(i)->GetOnEnterScript());
            Unload(hStates.GetAt(i)->GetOnLoopScript());
            Unload(hStates.GetAt(i)->GetOnLeaveScript());
        }
        for (uint32_t i = 0; i < hFunctions.GetCount(); ++i)
            Unload(hFunctions.GetAt(i)->GetScript());
        for (uint32_t i = 0; i < hHandlers.GetCount(); ++i)
            Unload(hHandlers.GetAt(i)->GetScript());
        iRuntimeFlags |= 1;
    }

    bool CanCreateNativeInstance() const { return pNativeInstanceCreator != nullptr; }
    KVRX::AIModel *CreateNativeInstance() const
    {
        return pNativeInstanceCreator != nullptr ? pNativeInstanceCreator() : nullptr;
    }

    // Editing, in memory: new elements get a script holding the body wrapped
    // in the element's function.
    bool AddVariable(String const &name) { return hVariables.AddEmpty(name); }
    bool AddState(String const &name, String const & /*author*/, String const &onEnter, String const &onLoop,
                  String const &onLeave)
    {
        if (name.IsEmpty() || !hStates.AddEmpty(name))
            return false;
        AIState *state = hStates.Get(name);
        SetNewScript(state, &AIState::SetOnEnterScript, name + "_onEnter", onEnter);
        SetNewScript(state, &AIState::SetOnLoopScript, name + "_onLoop", onLoop);
        SetNewScript(state, &AIState::SetOnLeaveScript, name + "_onLeave", onLeave);
        return true;
    }
    bool AddFunction(String const &name, String const & /*author*/, String const &body)
    {
        if (name.IsEmpty() || !hFunctions.AddEmpty(name))
            return false;
        SetNewScript(hFunctions.Get(name), &AIFunction::SetScript, name, body);
        return true;
    }
    bool AddHandler(String const &name, String const &parameters, bool custom, String const & /*author*/,
                    String const &body)
    {
        if (name.IsEmpty() || !hHandlers.AddEmpty(name))
            return false;
        AIHandler *handler = hHandlers.Get(name);
        handler->SetAsCustom(custom);
        SetNewScript(handler, &AIHandler::SetScript, name, body, parameters);
        return true;
    }

private:
    static void Unload(Script *script)
    {
        if (script != nullptr)
            script->UnloadByteCode();
    }

    template <class Element>
    void SetNewScript(Element *element, void (Element::*setter)(Script *), String const &signature,
                      String const &body, String const &parameters = String())
    {
        Script *script = nullptr;
        if (!Script::Create(&script))
            return;
        String text = String("function ") + GetName() + "." + signature + " ( " + parameters + " )\n" + body +
                      "\nend\n";
        script->SetText(text);
        (element->*setter)(script);
        script->Release();
    }

    uint32_t iRuntimeFlags = 0;
    String sLuaName;
    Array<String> aLuaNamespaces;
    StringHashTable<AIVariableTemplate> hVariables;
    StringHashTable<AIFunction> hFunctions;
    StringHashTable<AIState> hStates;
    StringHashTable<AIHandler> hHandlers;
    String sInitialStateName;
    NativeInstanceCreator pNativeInstanceCreator = nullptr;
    StringHashTable<APIFunctionsDependency> hAPIFunctions;
    StringHashTable<APIConstantsDependency> hAPIConstants;
};

inline bool AIModel::RebuildAPIDependencies(ScriptAPI const *api)
{
    hAPIFunctions.RemoveAll(false);
    hAPIConstants.RemoveAll(false);
    if (api == nullptr)
        return true;
    StringHashTable<uint32_t> words;
    auto scan = [&words](Script const *script) {
        if (script != nullptr && script->HasByteCode())
            script->FindStringsInByteCode(3, 64, words);
    };
    for (uint32_t i = 0; i < hStates.GetCount(); ++i) {
        AIState const *state = hStates.GetAt(i);
        if (!state->IsOnEnterScriptEmpty())
            scan(state->GetOnEnterScript());
        if (!state->IsOnLoopScriptEmpty())
            scan(state->GetOnLoopScript());
        if (!state->IsOnLeaveScriptEmpty())
            scan(state->GetOnLeaveScript());
    }
    for (uint32_t i = 0; i < hFunctions.GetCount(); ++i)
        scan(hFunctions.GetAt(i)->GetScript());
    for (uint32_t i = 0; i < hHandlers.GetCount(); ++i) {
        if (!hHandlers.GetAt(i)->IsEmpty())
            scan(hHandlers.GetAt(i)->GetScript());
    }
    for (uint32_t p = 0; p < api->GetPackageCount(); ++p) {
        ScriptAPIPackage const *package = api->GetPackageAt(p);
        String const packageName(package->GetName());
        if (!words.Contains(packageName))
            continue;
        for (uint32_t f = 0; f < package->GetFunctionCount(); ++f) {
            ScriptAPIFunction const *function = package->GetFunctionAt(f);
            if (function != nullptr && function->pName != nullptr && words.Contains(String(function->pName)))
                hAPIFunctions.Add(packageName + "." + function->pName, {package, function});
        }
        for (uint32_t c = 0; c < package->GetConstantCount(); ++c) {
            ScriptAPIConstant const *constant = package->GetConstantAt(c);
            if (constant != nullptr && constant->pName != nullptr && words.Contains(String(constant->pName)))
                hAPIConstants.Add(packageName + "." + constant->pName, {package, constant});
        }
    }
    return true;
}

} // namespace Tovarin::EngineCore
