/*
 * Runs one instance of an AI model: it holds the instance's variables and current state and calls
 * the model's handlers and state hooks through the game's script stack. Variables are rebuilt from
 * the model's initial values, with per-instance overrides taking their place; those overrides are
 * what Save, Load and Copy carry. Each script call goes through BeginCall, which pushes the
 * instance on a stack shared by all instances, and CallEnd, which pops it and sets up the caller
 * again. Initialization is lazy: the first frame, activation, handler call or state change
 * triggers it.
 */
#include "script/AIInstance.h"

#include "files/File.h"
#include "files/XMLObject.h"
#include "foundation/Memory.h"
#include "kernel/Kernel.h"
#include "object/Object.h"
#include "script/AIModel.h"
#include "script/AIStack.h"
#include "script/plugin/KVRX.h"

namespace Tovarin::EngineCore {

// Instances with a call in progress, outermost first; the last one is running now. BeginCall adds
// to it and CallEnd removes, so the two must stay paired.
Array<AIInstance *> AIInstance::aRunningInstanceStack;

namespace {

// Override records of this version and later hold one override list; older
// ones hold two.
constexpr unsigned char kSingleOverrideListVersion = 3;

} // namespace

AIInstance::AIInstance() = default;

AIInstance::~AIInstance()
{
    // The native instance was created by the model, so it is deleted while the reference to the
    // model is still held.
    if (pNativeInstance != nullptr) {
        delete pNativeInstance;
        pNativeInstance = nullptr;
    }
    if (pModel != nullptr) {
        pModel->Release();
        pModel = nullptr;
    }
    // Must come before the variables are freed, since it walks them to find the handles that point
    // inside.
    ForgetHandlesIntoVariables();
    aVariables.RemoveAll(true, true);
    hVariableOverrides.RemoveAll(true);
}

void AIInstance::ForgetHandlesIntoVariables() const
{
    // A script may still hold what object.getAIVariable or
    // user.getAIVariable handed out into these variables.
    AIStack *stack = AIStack::GetCurrentGameAIStack();
    for (uint32_t i = 0; stack != nullptr && i < aVariables.GetCount(); ++i)
        stack->ForgetTemporaryHandlesInside(aVariables[i], true);
}

// ---------------------------------------------------------------------------
// The running-instance stack

AIInstance *AIInstance::GetRunningInstance()
{
    return aRunningInstanceStack.IsEmpty() ? nullptr : aRunningInstanceStack.GetLast();
}

bool AIInstance::IsInstanceRunning(AIInstance const *instance)
{
    for (uint32_t i = 0; i < aRunningInstanceStack.GetCount(); ++i) {
        if (aRunningInstanceStack[i] == instance)
            return true;
    }
    return false;
}

void AIInstance::EmptyRunningInstanceStack() { aRunningInstanceStack.RemoveAll(true, true); }

// ---------------------------------------------------------------------------
// Model and state

void AIInstance::SetModel(AIModel *model)
{
    // Setting the same model again changes nothing: variables and state are kept. To get fresh
    // variables, use Reinit.
    if (model == pModel)
        return;
    if (pModel != nullptr)
        pModel->Release();
    pModel = model;
    iCurrentStateIndex = -1;
    if (pModel != nullptr) {
        pModel->AddRef();
        uint32_t index;
        // This records the index without running any hook; the initial state is really entered by
        // Initialize, through CallState.
        if (!pModel->GetInitialStateName().IsEmpty() && pModel->GetInitialStateIndex(index))
            iCurrentStateIndex = int32_t(index);
    }
    RebuildVariablesMapping();
}

// Keeps variable i of the instance matched to variable i of the model, which GetVariable depends
// on. Values set at run time are lost, and pointers returned earlier by GetVariable become
// invalid.
bool AIInstance::RebuildVariablesMapping()
{
    ForgetHandlesIntoVariables();
    for (uint32_t i = 0; i < aVariables.GetCount(); ++i)
        aVariables[i].SetType(AIVariable::eTypeNil);
    aVariables.RemoveAll(true, true);
    if (pModel == nullptr)
        return true;
    uint32_t const count = pModel->GetVariablesCount();
    aVariables.Reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        AIVariable const *override = hVariableOverrides.Get(pModel->GetVariableNameAt(i));
        AIVariable const &source =
            override != nullptr ? *override : pModel->GetVariableAt(i)->GetInitialValue();
        // If the array cannot grow, the list stays shorter than the model's; GetVariable therefore
        // checks its index against the real count.
        uint32_t const index = aVariables.AddEmpty(1, true);
        if (index == Array<AIVariable>::kInvalidIndex)
            break;
        aVariables[index] = source;
        // An XML value always has a root element to work on.
        XMLObject *xml = aVariables[index].GetXMLObjectValue();
        if (xml != nullptr && xml->GetDocument().RootElement() == nullptr)
            xml->CreateFromString("<xml/>");
    }
    return true;
}

bool AIInstance::Reinit()
{
    // The variables return to their starting values at once, while the hooks wait for the next
    // Initialize. The overrides and the current state index are kept.
    RebuildVariablesMapping();
    iFlags &= ~kFlagInitialized;
    return true;
}

void AIInstance::Enable(bool enable)
{
    if (enable)
        iFlags |= kFlagEnabled;
    else
        iFlags &= ~kFlagEnabled;
}

char const *AIInstance::GetCurrentStateName() const
{
    // The sign is tested before the cast, because -1, meaning no state, would become a huge
    // unsigned index.
    if (pModel == nullptr || iCurrentStateIndex < 0 ||
        uint32_t(iCurrentStateIndex) >= pModel->GetStatesCount())
        return nullptr;
    return pModel->GetStateNameAt(uint32_t(iCurrentStateIndex)).GetBuffer();
}

AIState *AIInstance::GetCurrentState() const
{
    if (pModel == nullptr || iCurrentStateIndex < 0 ||
        uint32_t(iCurrentStateIndex) >= pModel->GetStatesCount())
        return nullptr;
    return pModel->GetStateAt(uint32_t(iCurrentStateIndex));
}

// ---------------------------------------------------------------------------
// Calls

bool AIInstance::HasBuiltInHandler(char const *name) const
{
    AIHandler const *handler = pModel != nullptr ? pModel->GetHandler(name) : nullptr;
    // A missing, custom or empty handler counts as absent, which spares the callers a script call
    // that would do nothing.
    return handler != nullptr && !handler->IsCustom() && !handler->IsEmpty();
}

bool AIInstance::Initialize()
{
    if (IsInitialized())
        return true;
    // Set before any hook runs: CallHandler and CallState initialize an uninitialized instance, so
    // a later flag would make them call back into here without end.
    iFlags |= kFlagInitialized;
    if (pModel == nullptr)
        return true;
    if (pModel->CanCreateNativeInstance() && pNativeInstance == nullptr)
        pNativeInstance = pModel->CreateNativeInstance();
    AIState const *current = GetCurrentState();
    if (current != nullptr && !pModel->GetInitialStateName().IsEmpty() && !current->IsOnLeaveScriptEmpty())
        CallStateOnLeave(GetCurrentStateName());
    // Cleared so that CallState below does not take the initial state for the current one and
    // return without running its onEnter.
    iCurrentStateIndex = -1;
    if (HasBuiltInHandler("onInit"))
        CallHandler("onInit", 0, nullptr);
    if (pObject != nullptr && pObject->IsActive() && HasBuiltInHandler("onActivate"))
        CallHandler("onActivate", 0, nullptr);
    if (!pModel->GetInitialStateName().IsEmpty()) {
        String const initial = pModel->GetInitialStateName();
        CallState(initial.GetBuffer());
    }
    return true;
}

bool AIInstance::RunOneFrame()
{
    if (!IsEnabled())
        return false;
    if (!IsInitialized()) {
        Initialize();
        // The first frame is spent on initialization; onEnterFrame and the state's loop start with
        // the next one.
        return true;
    }
    if (HasBuiltInHandler("onEnterFrame"))
        CallHandler("onEnterFrame", 0, nullptr);
    // Read after onEnterFrame, so if that handler changes the state, the new state's loop runs in
    // this same frame.
    AIState const *current = GetCurrentState();
    if (current != nullptr && !current->IsOnLoopScriptEmpty())
        CallStateOnLoop(GetCurrentStateName());
    return true;
}

void AIInstance::OnObjectActivate()
{
    // Initialize calls onActivate itself when the object is active, so calling it here as well
    // would run it twice.
    if (!IsInitialized()) {
        Initialize();
        return;
    }
    if (HasBuiltInHandler("onActivate"))
        CallHandler("onActivate", 0, nullptr);
}

void AIInstance::OnObjectDeactivate()
{
    // Unlike activation, this does not initialize: an instance that never started has nothing to
    // deactivate.
    if (IsInitialized() && HasBuiltInHandler("onDeactivate"))
        CallHandler("onDeactivate", 0, nullptr);
}

namespace {

// Whether a zero-terminated name is this handler name. The name is read
// byte by byte up to its terminator, never past it; handler names hold no
// zero.
[[gnu::always_inline]] inline bool IsHandlerName(String const &known, char const *name)
{
    char const *text = known.GetBuffer();
    uint32_t const length = known.GetLength();
    uint32_t i = 0;
    while (i < length && name[i] == text[i] && name[i] != '\0')
        ++i;
    // Both texts must end together: for the handler onInit, the name onInitX matches six
    // characters but fails here, as does the shorter onIn.
    return i == length && length > 0 && name[i] == '\0';
}

} // namespace

bool AIInstance::CallHandler(char const *name, unsigned char argc, AIVariable const *args)
{
    if (name == nullptr || !IsEnabled() || pModel == nullptr)
        return false;
    // Repeated calls to the same handler skip the lookup by name. The remembered index may stem
    // from another model, so its range and name are checked before use.
    uint32_t index = iLastHandlerIndex;
    if (index >= pModel->GetHandlersCount() || !IsHandlerName(pModel->GetHandlerNameAt(index), name)) {
        if (!pModel->GetHandlerIndex(name, index))
            return false;
        iLastHandlerIndex = index;
    }
    // May run other handlers that change iLastHandlerIndex; the local index is not affected.
    if (!IsInitialized())
        Initialize();
    // A null result means nothing was pushed, so CallEnd must not follow. The instance is not set
    // up here because SetupAIInstanceAndCallFunction does that.
    AIStack *stack = BeginCall(false);
    if (stack == nullptr)
        return false;
    // A model's handlers are fixed once it is loaded, so the index found
    // above still names this handler.
    bool const result =
        stack->SetupAIInstanceAndCallFunction(this, name, argc, args, &pModel->GetHandlerNameAt(index));
    CallEnd();
    return result;
}

bool AIInstance::CallNativeHandler(char const *, unsigned char, AIVariable const *) { return false; }

bool AIInstance::CallState(char const *name)
{
    if (name == nullptr || pModel == nullptr)
        return false;
    // The name may be the model's own text, which the calls below keep.
    String const stateName(name);
    if (!pModel->HasState(stateName) || !IsEnabled())
        return false;
    // This may already enter the model's initial state. If that is the state asked for, the
    // comparison below finds it current and returns true without running its hooks twice.
    if (!IsInitialized())
        Initialize();
    uint32_t index;
    if (!pModel->GetStateIndex(stateName, index))
        return true;
    if (iCurrentStateIndex == int32_t(index))
        return true;
    AIState const *current = GetCurrentState();
    if (current != nullptr && !current->IsOnLeaveScriptEmpty()) {
        String const leaving(GetCurrentStateName());
        // When the onLeave hook fails, the change is given up and the current state index is not
        // moved on.
        if (!CallStateOnLeave(leaving.GetBuffer()))
            return false;
    }
    // The onLeave hook may have changed the model's tables.
    if (!pModel->GetStateIndex(stateName, index))
        return true;
    // Changed between the two hooks, so onLeave runs with the old state as current and onEnter
    // with the new one.
    iCurrentStateIndex = int32_t(index);
    if (!pModel->GetStateAt(index)->IsOnEnterScriptEmpty())
        return CallStateOnEnter(stateName.GetBuffer());
    return true;
}

bool AIInstance::CallStateHook(char const *state, char const *suffix)
{
    if (state == nullptr || pModel == nullptr)
        return false;
    AIStack *stack = BeginCall(false);
    if (stack == nullptr)
        return false;
    // A state's hook is a script function named by the state name followed by the suffix.
    String const function = String(state) + suffix;
    bool const result = stack->SetupAIInstanceAndCallFunction(this, function.GetBuffer(), 0, nullptr);
    CallEnd();
    return result;
}

namespace {

// AIStack::GetCurrentGameAIStack, inlined: every call looks it up at its
// begin and again at its end.
AIStack *CurrentGameAIStack() { return AIStack::GetGameAIStack(Kernel::GetInstance()->GetCurrentGame()); }

} // namespace

AIStack *AIInstance::BeginCall(bool setUpInstance)
{
    // No current game gives no stack.
    AIStack *stack = CurrentGameAIStack();
    if (stack == nullptr)
        return nullptr;
    // The string pool is reset only for an outermost call; a nested call leaves it alone because
    // the outer one is still in progress.
    if (aRunningInstanceStack.IsEmpty() &&
        !KVRX::AIVariable::ResetStringPool(stack->GetNativeStringPoolSize()))
        return nullptr;
    if (aRunningInstanceStack.Add(this) == Array<AIInstance *>::kInvalidIndex)
        return nullptr;
    if (!stack->IsAIModelRegistered(pModel))
        stack->RegisterAIModel(pModel);
    if (setUpInstance)
        stack->SetupAIInstance(this);
    return stack;
}

// If A's handler calls B, the stack holds A then B. When B ends, A is set up again so its script
// continues as the current instance; when A ends, the stack is empty and the script stack is
// reset.
void AIInstance::CallEnd()
{
    aRunningInstanceStack.RemoveLast();
    // The called code may have changed the current game: look it up again.
    AIStack *stack = CurrentGameAIStack();
    if (stack == nullptr)
        return;
    if (aRunningInstanceStack.IsEmpty()) {
        stack->Reset();
        return;
    }
    stack->SetupAIInstance(aRunningInstanceStack.GetLast());
}

// ---------------------------------------------------------------------------
// Variables

AIVariable *AIInstance::GetVariable(String const &name)
{
    uint32_t index;
    if (pModel == nullptr || !pModel->GetVariableIndex(name, index) || index >= aVariables.GetCount())
        return nullptr;
    return &aVariables[index];
}

AIVariable *AIInstance::GetVariable(char const *name)
{
    uint32_t index;
    if (pModel == nullptr || name == nullptr || !pModel->GetVariableIndex(name, index) ||
        index >= aVariables.GetCount())
        return nullptr;
    return &aVariables[index];
}

AIVariable *AIInstance::CreateVariableOverride(String const &name)
{
    // An existing override is not returned: null here also means a duplicate, and LoadOverrideList
    // treats it as an error.
    if (pModel == nullptr || hVariableOverrides.Contains(name))
        return nullptr;
    AIVariableTemplate const *declaration = pModel->GetVariable(name);
    if (declaration == nullptr || !hVariableOverrides.AddEmpty(name))
        return nullptr;
    AIVariable *value = hVariableOverrides.Get(name);
    // Only the type is taken from the declaration; the caller fills in the value. The live
    // variable changes at the next RebuildVariablesMapping.
    value->SetType(declaration->GetInitialValue().GetType());
    return value;
}

void AIInstance::InvalidateObjectReferences(Object const *object)
{
    if (object == nullptr)
        return;
    for (uint32_t i = 0; i < aVariables.GetCount(); ++i)
        aVariables[i].InvalidateObjectReferences(object);
}

// ---------------------------------------------------------------------------
// Persistence

bool AIInstance::Save(File &file) const
{
    // The record's count is one byte: an instance holds at most 255
    // overrides.
    uint32_t const count = hVariableOverrides.GetCount() < 256 ? hVariableOverrides.GetCount() : 255;
    // The count must equal the number of name and value pairs that follow, so both use the capped
    // value: with 300 overrides, 255 is written and then 255 pairs.
    file << static_cast<unsigned char>(count);
    for (uint32_t i = 0; i < count; ++i) {
        file << *hVariableOverrides.GetKeyAt(i);
        hVariableOverrides.GetAt(i)->Save(file);
    }
    return true;
}

bool AIInstance::LoadOverrideList(File &file)
{
    unsigned char count = 0;
    file >> count;
    for (unsigned char i = 0; i < count; ++i) {
        String name;
        file >> name;
        // The model must be set before loading, since it supplies the type. An undeclared or
        // repeated name ends the load, as its value stays unread and the next name could not be
        // found; overrides read so far remain.
        AIVariable *value = CreateVariableOverride(name);
        if (value == nullptr || !value->Load(file))
            return false;
    }
    return true;
}

bool AIInstance::Load(File &file, unsigned char version)
{
    if (!LoadOverrideList(file))
        return false;
    // Both lists of an older record go into the same table, so a name present in both makes the
    // load fail. The live variables are not rebuilt here.
    if (version < kSingleOverrideListVersion)
        return LoadOverrideList(file);
    return true;
}

bool AIInstance::Copy(AIInstance const *other)
{
    if (other == nullptr)
        return false;
    // Model, state and live variables stay as they are; the copied overrides show after the next
    // RebuildVariablesMapping or Reinit.
    hVariableOverrides.Copy(other->hVariableOverrides);
    return true;
}

} // namespace Tovarin::EngineCore
