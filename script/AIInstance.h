#pragma once

#include "foundation/Array.h"
#include "foundation/String.h"
#include "foundation/StringHashTable.h"
#include "script/AIVariable.h"

#include <cstdint>

namespace KVRX {
class AIModel;
}

namespace Tovarin::EngineCore {

class AIModel;
class AIStack;
class AIState;
class File;
class GamePlayer;
class Object;

// One running copy of an AI model on an object or a user: the per-owner
// values of the model's variables, the state it is in, whether it has been
// initialised and whether it is enabled. It is the only way engine code runs
// model code: every call brackets its Lua call with CallBegin and CallEnd.
//
// The running-instance stack records which instances execute script code
// right now (calls nest when a script sends an event handled at once); the
// script API takes its top as the current instance.
class AIInstance
{
public:
    static constexpr uint32_t kFlagInitialized = 0x1;
    static constexpr uint32_t kFlagEnabled = 0x2;

    AIInstance();
    ~AIInstance();
    AIInstance(AIInstance const &) = delete;
    AIInstance &operator=(AIInstance const &) = delete;

    // The running-instance stack.
    static AIInstance *GetRunningInstance();
    static bool IsInstanceRunning(AIInstance const *instance);
    static void EmptyRunningInstanceStack();
    static uint32_t GetRunningInstanceCount() { return aRunningInstanceStack.GetCount(); }

    // Model and state.
    AIModel *GetModel() const { return pModel; }
    void SetModel(AIModel *model);
    bool Reinit();
    void Enable(bool enable);
    bool IsEnabled() const { return (iFlags & kFlagEnabled) != 0; }
    bool IsInitialized() const { return (iFlags & kFlagInitialized) != 0; }
    int32_t GetCurrentStateIndex() const { return iCurrentStateIndex; }
    // Leaves the instance in no state without running any hook; its next
    // initialisation then enters the initial state without leaving one.
    void ClearCurrentState() { iCurrentStateIndex = -1; }
    char const *GetCurrentStateName() const;
    AIState *GetCurrentState() const;

    // Owners, set by the owner's AI controller or by the user.
    Object *GetObjectA() const { return pObject; }
    void SetObject(Object *object) { pObject = object; }
    GamePlayer *GetPlayer() const { return pPlayer; }
    void SetPlayer(GamePlayer *player) { pPlayer = player; }
    KVRX::AIModel *GetNativeInstance() const { return pNativeInstance; }

    // Calls.
    bool RunOneFrame();
    bool CallHandler(char const *name, unsigned char argc, AIVariable const *args);
    bool CallState(char const *name);
    bool CallNativeHandler(char const *name, unsigned char argc, AIVariable const *args);
    void OnObjectActivate();
    void OnObjectDeactivate();

    // Variables.
    AIVariable *GetVariable(String const &name);
    // The same by a zero-terminated name (scripts look variables up on
    // every access).
    AIVariable *GetVariable(char const *name);
    AIVariable *GetVariableAt(uint32_t index) { return &aVariables[index]; }
    uint32_t GetVariablesCount() const { return aVariables.GetCount(); }
    bool HasVariableOverride(String const &name) const { return hVariableOverrides.Contains(name); }
    AIVariable *GetVariableOverride(String const &name) { return hVariableOverrides.Get(name); }
    AIVariable *CreateVariableOverride(String const &name);
    void RemoveVariableOverride(String const &name) { hVariableOverrides.Remove(name); }
    void InvalidateObjectReferences(Object const *object);

    // Persistence of the variable overrides.
    bool Save(File &file) const;
    bool Load(File &file, unsigned char version);
    bool Copy(AIInstance const *other);

private:
    bool Initialize();
    bool CallBegin() { return BeginCall(true) != nullptr; }
    void CallEnd();
    // CallBegin giving the current game's AI stack (null when the call may
    // not run), so that the caller need not look it up again. Without
    // `setUpInstance` the caller sets the instance up in the AI stack itself
    // (AIStack::SetupAIInstanceAndCallFunction) before anything else runs.
    AIStack *BeginCall(bool setUpInstance);
    bool CallStateOnEnter(char const *state) { return CallStateHook(state, "_onEnter"); }
    bool CallStateOnLoop(char const *state) { return CallStateHook(state, "_onLoop"); }
    bool CallStateOnLeave(char const *state) { return CallStateHook(state, "_onLeave"); }
    bool CallStateHook(char const *state, char const *suffix);
    bool RebuildVariablesMapping();
    // Makes the script handles on the tables, hash tables and XML objects of
    // the variables name nothing: the variables are about to go.
    void ForgetHandlesIntoVariables() const;
    bool HasBuiltInHandler(char const *name) const;
    bool LoadOverrideList(File &file);

    static Array<AIInstance *> aRunningInstanceStack;

    AIModel *pModel = nullptr;
    uint32_t iFlags = kFlagEnabled;
    Object *pObject = nullptr;
    GamePlayer *pPlayer = nullptr;
    int32_t iCurrentStateIndex = -1;
    // The handler called last: messages and frames call one handler of an
    // instance many times in a row, so its name is tried first.
    uint32_t iLastHandlerIndex = 0;
    Array<AIVariable> aVariables;
    StringHashTable<AIVariable> hVariableOverrides;
    KVRX::AIModel *pNativeInstance = nullptr;
};

} // namespace Tovarin::EngineCore
