#pragma once

#include "foundation/Buffer.h"
#include "foundation/SlotList.h"
#include "hud/HUDActionRef.h"
#include "kernel/CommandBuffer.h"

#include <cstdint>
#include <cstring>

namespace Tovarin::EngineCore {

class GFXColor;
class HUDElement;
class HUDTimer;
class HUDTree;

// A small program of a HUD tree, run over several frames: its commands are
// the bytes of its command stream. Made and owned by the tree, which runs
// the actions that were called once per frame.
//
// A command is its code byte, its arguments (a tag byte and a payload each)
// and the end mark 255. A pointer argument is pointer-sized and means
// something only inside this process, so streams are never saved. Besides
// the stream an action holds four call arguments, handed over by whoever
// calls it, and four registers that its own commands fill for later ones.
//
// Every read stays inside the stream: a read at or past its end gives the
// neutral value (false, 0, null) and never wraps to the start.
class HUDAction : public CommandBuffer
{
public:
    enum CommandType : uint8_t
    {
        kCommandTypeSetViewMode = 1,
        kCommandTypeCallAction = 2,
        kCommandTypeSendEventToObject = 3,
        kCommandTypeSetVisible = 4,
        kCommandTypeSetActive = 5,
        kCommandTypeSetFocus = 6,
        kCommandTypeSetPosition = 7,
        kCommandTypeSetSize = 8,
        kCommandTypeSetOpacity = 9,
        kCommandTypeInterpolatePosition = 10,
        kCommandTypeInterpolateSize = 11,
        kCommandTypeInterpolateOpacity = 12,
        kCommandTypeSleep = 13,
        kCommandTypeSetCursorVisible = 14,
        kCommandTypeStartTimer = 15,
        kCommandTypePauseTimer = 16,
        kCommandTypeStopTimer = 17,
        kCommandTypeSetCursorPosition = 18,
        kCommandTypePlayMovie = 19,
        kCommandTypePauseMovie = 20,
        kCommandTypeStopMovie = 21,
        kCommandTypeInterpolateProgressValue = 22,
        kCommandTypeSendEventToUser = 23,
        kCommandTypeStopAction = 24,
        kCommandTypePlaySound = 25,
        kCommandTypeSetBackgroundColor = 26,
        kCommandTypeSetForegroundColor = 27,
        kCommandTypeSetBorderColor = 28,
        kCommandTypeSetLabelText = 29,
        kCommandTypeSetBackgroundImage = 30,
        kCommandTypeInterpolateBackgroundColor = 31,
        kCommandTypeInterpolateForegroundColor = 32,
        kCommandTypeInterpolateBorderColor = 33,
        kCommandTypeSetButtonText = 34,
        kCommandTypeSetEditText = 35,
        kCommandTypeEnterModalMode = 36,
        kCommandTypeLeaveModalMode = 37,
        kCommandTypeSetCheckText = 38,
        kCommandTypeSetCheckState = 39,
        kCommandTypeMatchScreenSpaceCenter = 40,
        kCommandTypeMatchScreenSpaceBottomLeftCorner = 41,
        kCommandTypeMatchScreenSpaceTopLeftCorner = 42,
        kCommandTypeMatchScreenSpaceBottomRightCorner = 43,
        kCommandTypeMatchScreenSpaceTopRightCorner = 44,
        kCommandTypeInterpolateWidth = 45,
        kCommandTypeInterpolateHeight = 46,
        kCommandTypeSetWidth = 47,
        kCommandTypeSetHeight = 48,
        kCommandTypeMatchScreenSpaceWidth = 49,
        kCommandTypeMatchScreenSpaceHeight = 50,
        kCommandTypeCopyEditTextToRegister = 51,
        kCommandTypeCopyTagToRegister = 52,
        kCommandTypeCopyCheckStateToRegister = 53,
        kCommandTypeCopyListItemTextToRegister = 54,
        kCommandTypeCopyListLastSelectedItemToRegister = 55,
        kCommandTypeCopyProgressValueToRegister = 56,
        kCommandTypeCopySliderValueToRegister = 57,
        kCommandTypeSetRotation = 58,
        kCommandTypeInterpolateRotation = 59,
        kCommandTypeSetBackgroundImageUVOffset = 60,
        kCommandTypeSetBackgroundImageUVScale = 61,
        kCommandTypeStopSound = 62,
        kCommandTypePauseSound = 63,
        kCommandTypeResumeSound = 64,
        kCommandTypePlaySoundLoop = 65,
        kCommandTypeRotate = 66,
        kCommandTypeRestart = 67,
        kCommandTypeFinishAction = 68,
        // The other names scripts know some commands by.
        kCommandTypeSendMetaEvent = kCommandTypeSendEventToObject,
        kCommandTypeSendMetaEventToObject = kCommandTypeSendEventToObject,
        kCommandTypeSendMetaEventToUser = kCommandTypeSendEventToUser,
    };
    // The kinds of value PushCommandArgument writes and slots hold; 0 is a
    // slot without value.
    enum ArgumentType : uint8_t
    {
        kArgumentTypeUnknown = 0,
        kArgumentTypeBoolean = 1,
        kArgumentTypeNumber = 2,
        kArgumentTypeString = 3,
        kArgumentTypePointer = 4,
    };
    enum RuntimeValue : uint8_t
    {
        kRuntimeValueLastClickedZoneObject = 1,
        kRuntimeValueLastClickedZoneID = 2,
        kRuntimeValueLastClickedScreenPointX = 3,
        kRuntimeValueLastClickedScreenPointY = 4,
        kRuntimeValueCurrentUserMainObject = 5,
        kRuntimeValueCurrentUserMainCamera = 6,
        kRuntimeValueCallArgument0 = 7,
        kRuntimeValueCallArgument1 = 8,
        kRuntimeValueCallArgument2 = 9,
        kRuntimeValueCallArgument3 = 10,
        kRuntimeValueCurrentCursorScreenPointX = 11,
        kRuntimeValueCurrentCursorScreenPointY = 12,
        kRuntimeValueCurrentUser = 13,
        kRuntimeValueRegister0 = 14,
        kRuntimeValueRegister1 = 15,
        kRuntimeValueRegister2 = 16,
        kRuntimeValueRegister3 = 17,
        kRuntimeValuePreviousCursorScreenPointX = 18,
        kRuntimeValuePreviousCursorScreenPointY = 19,
    };
    enum InterpolatorType : uint8_t
    {
        kInterpolatorTypeLinear = 1,
        kInterpolatorTypePower2 = 2,
        kInterpolatorTypePower3 = 3,
        kInterpolatorTypePower4 = 4,
        kInterpolatorTypeRoot2 = 5,
        kInterpolatorTypeRoot3 = 6,
        kInterpolatorTypeRoot4 = 7,
        kInterpolatorTypeSpring1 = 8,
        kInterpolatorTypeSpring2 = 9,
        kInterpolatorTypeSpring3 = 10,
        kInterpolatorTypeSpring4 = 11,
        kInterpolatorTypeSpring5 = 12,
        kInterpolatorTypeSpring6 = 13,
    };
    // Argument tags in the stream.
    static constexpr uint8_t kTagBoolean = 1;
    static constexpr uint8_t kTagNumber = 8;
    static constexpr uint8_t kTagString = 9;
    static constexpr uint8_t kTagPointer = 10;
    static constexpr uint8_t kTagRuntimeValue = 11;
    static constexpr uint8_t kEndMark = 255;
    // What CommandCheck_Type gives for a runtime value it cannot type.
    static constexpr uint8_t kCheckTypeUntypedRuntimeValue = 11;
    static constexpr uint32_t kSlotCount = 4;
    // The steps Finish takes at most before it gives up on an action that
    // never ends (one that restarts itself or waits on one that does).
    static constexpr uint32_t kMaxFinishSteps = 1024;
    // The time step Finish runs with: every wait up to that long ends
    // within two steps.
    static constexpr float kFinishStepSeconds = 9999.0f;

    HUDAction() = default;
    HUDAction(HUDAction const &other);
    // The slots that name the action are emptied.
    ~HUDAction() override;
    // Copies the stream, the read position, the call arguments and
    // registers and every state member.
    HUDAction &operator=(HUDAction const &other);

    // Writing ------------------------------------------------------------------
    // A command opens with its code and closes with the end mark; arguments
    // go in between, and only there: outside a command the action is locked.
    // When the stream cannot grow, the open command's bytes are taken back
    // out, the writer reports false and the rest of that command is refused,
    // so the stream never holds half a command.
    bool BeginCommand(CommandType type);
    // A number passes the bits of its float, a string the address of its
    // text (null for an absent text), a pointer the object's address. An
    // unknown kind writes nothing and succeeds.
    bool PushCommandArgument(ArgumentType kind, uintptr_t value);
    bool PushCommandRuntimeArgument(RuntimeValue value);
    bool EndCommand();
    bool IsCommandOpen() const { return bCommandOpen; }

    // Reading at the read position (the interpreter's primitives) ---------
    // A reader that meets the command's end mark (a left-out argument) reads
    // nothing and answers false, 0 or null: the mark stays for
    // CommandRead_EndMark, so that the next command is not taken for the
    // rest of this one.
    bool CommandRead_Boolean();
    // A number and a pointer written as such (the usual case) are read in
    // place here; every other argument goes through the general readers.
    float CommandRead_Number()
    {
        float value;
        return ReadTagged(kTagNumber, value) ? value : CommandRead_OtherNumber();
    }
    // The text inside the stream; null for an absent text and for any
    // argument that is not a text.
    char const *CommandRead_String();
    void *CommandRead_Pointer()
    {
        void *value;
        return ReadTagged(kTagPointer, value) ? value : CommandRead_OtherPointer();
    }
    // Skips one argument of any tag; nothing at the end mark.
    void CommandRead_Unknown();
    // Consumes the end mark. Arguments a command did not read are skipped
    // up to it, so that the next command starts where it should.
    void CommandRead_EndMark();
    // The kind of the next argument without consuming it: an ArgumentType,
    // 255 for the end mark (also at the end of the stream), 11 for a
    // runtime value of no known kind, else the tag itself.
    uint8_t CommandCheck_Type() const;
    bool CommandCheck_Boolean() const { return CommandCheck_Type() == kArgumentTypeBoolean; }
    bool CommandCheck_Number() const { return CommandCheck_Type() == kArgumentTypeNumber; }
    bool CommandCheck_String() const { return CommandCheck_Type() == kArgumentTypeString; }
    bool CommandCheck_Pointer() const { return CommandCheck_Type() == kArgumentTypePointer; }
    bool CommandCheck_EndMark() const { return CommandCheck_Type() == kEndMark; }
    // The value of the runtime value whose byte is next; consumes it.
    bool EvalRuntime_Boolean();
    float EvalRuntime_Number();
    char const *EvalRuntime_String();
    void *EvalRuntime_Pointer();

    // Call arguments and registers, index 0 to 3 ---------------------------
    // A fifth push and an index above 3 are ignored with a warning.
    void ClearCallArguments();
    void PushCallArgumentBoolean(bool value);
    void PushCallArgumentNumber(float value);
    void PushCallArgumentString(char const *text);
    void PushCallArgumentPointer(void const *pointer);
    uint32_t GetCallArgumentCount() const { return iCallArgumentCount; }
    void CallArgumentSet_Unknown(uint32_t index);
    void CallArgumentSet_Boolean(uint32_t index, bool value);
    void CallArgumentSet_Number(uint32_t index, float value);
    void CallArgumentSet_String(uint32_t index, char const *text);
    void CallArgumentSet_Pointer(uint32_t index, void const *pointer);
    uint8_t CallArgumentGet_Type(uint32_t index) const { return Slot(aCallArguments, index).iType; }
    bool CallArgumentGet_Boolean(uint32_t index) const { return SlotBoolean(Slot(aCallArguments, index)); }
    float CallArgumentGet_Number(uint32_t index) const { return SlotNumber(Slot(aCallArguments, index)); }
    char const *CallArgumentGet_String(uint32_t index) const
    {
        return SlotString(Slot(aCallArguments, index));
    }
    // Pointers are stored but never read back: the object may be gone.
    void *CallArgumentGet_Pointer(uint32_t) const { return nullptr; }
    void RegisterSet_Unknown(uint32_t index);
    void RegisterSet_Boolean(uint32_t index, bool value);
    void RegisterSet_Number(uint32_t index, float value);
    void RegisterSet_String(uint32_t index, char const *text);
    void RegisterSet_Pointer(uint32_t index, void const *pointer);
    void SetRegisterAsUnknown(uint32_t index) { RegisterSet_Unknown(index); }
    void SetRegisterAsBoolean(uint32_t index, bool value) { RegisterSet_Boolean(index, value); }
    void SetRegisterAsNumber(uint32_t index, float value) { RegisterSet_Number(index, value); }
    void SetRegisterAsString(uint32_t index, char const *text) { RegisterSet_String(index, text); }
    void SetRegisterAsPointer(uint32_t index, void const *pointer) { RegisterSet_Pointer(index, pointer); }
    uint8_t RegisterGet_Type(uint32_t index) const { return Slot(aRegisters, index).iType; }
    bool RegisterGet_Boolean(uint32_t index) const { return SlotBoolean(Slot(aRegisters, index)); }
    float RegisterGet_Number(uint32_t index) const { return SlotNumber(Slot(aRegisters, index)); }
    char const *RegisterGet_String(uint32_t index) const { return SlotString(Slot(aRegisters, index)); }
    void *RegisterGet_Pointer(uint32_t) const { return nullptr; }

    // State --------------------------------------------------------------------
    // Readies the action for a new run from its first command; false when
    // its stream holds no command.
    bool PrepareCall();
    bool IsRunning() const;
    // Carries out the remaining commands at once with their final values.
    void Finish();
    void SetPaused(bool paused) { bPaused = paused; }
    bool IsPaused() const { return bPaused; }
    bool IsEmpty() const { return GetSize() == 0; }
    float GetElapsedTime() const { return fElapsedTime; }
    // Whether the tree holds the action in its deferred-stop list; kept by
    // the tree, so that a long chain of deferred stops costs no search.
    bool IsStopDeferred() const { return bStopDeferred; }
    void SetStopDeferred(bool deferred) { bStopDeferred = deferred; }
    // The action's places in the tree's running and deferred-stop lists,
    // so that neither is searched for it.
    struct RunningSlot
    {
        static uint32_t Get(HUDAction const *action) { return action->iRunningSlot; }
        static void Set(HUDAction *action, uint32_t slot) { action->iRunningSlot = slot; }
    };
    struct DeferredStopSlot
    {
        static uint32_t Get(HUDAction const *action) { return action->iDeferredStopSlot; }
        static void Set(HUDAction *action, uint32_t slot) { action->iDeferredStopSlot = slot; }
    };
    using RunningList = SlotList<HUDAction, RunningSlot>;
    using DeferredStopList = SlotList<HUDAction, DeferredStopSlot>;
    void SetTree(HUDTree *tree) { pTree = tree; }
    HUDTree *GetTree() const { return pTree; }
    bool CheckValidity() const { return true; }

    // The interpreter (HUDActionInterpreter.cpp) -------------------------
    // One frame step of `seconds`: runs commands until one waits or the
    // stream ends (finished, rewound). A paused action does nothing and is
    // not finished. Always true.
    bool RunOneFrame(float seconds, bool &finished);
    // The fraction of the remaining distance an interpolation covers when
    // its time goes from t0 to t1.
    static float ComputeDeltaFactor(unsigned interpolator, float t0, float t1, float duration);

private:
    struct ValueSlot
    {
        uint8_t iType = kArgumentTypeUnknown;
        Buffer oValue;
    };

    // Stream access inside its bounds. The interpreter reads a few bytes at a
    // time, every frame, so these stay in the header where the compiler can
    // turn each fixed-width read into a single load.
    //
    // The byte at offset from the read position; the end mark at or past the
    // end of the stream, which ends every argument walk there.
    uint8_t PeekByte(uint32_t offset) const
    {
        return offset < GetReadableSize() ? GetData()[GetReadCursorPosition() + offset] : kEndMark;
    }
    // Whether the command's arguments are all read: its end mark, or the
    // end of the stream, comes next.
    bool AtEndMark() const { return PeekByte(0) == kEndMark; }
    // The byte at the read position, consumed; the caller made sure that one
    // is left.
    uint8_t TakeByte()
    {
        uint8_t const byte = GetData()[GetReadCursorPosition()];
        IncReadCursorPosition(1);
        return byte;
    }
    // Reads the tag and the value behind it when the next argument has that
    // tag and is whole; false, with nothing read, otherwise.
    template <class T> bool ReadTagged(uint8_t tag, T &out)
    {
        if (GetReadableSize() < 1 + sizeof(T) || GetData()[GetReadCursorPosition()] != tag)
            return false;
        memcpy(&out, GetData() + GetReadCursorPosition() + 1, sizeof(T));
        IncReadCursorPosition(1 + sizeof(T));
        return true;
    }
    float CommandRead_OtherNumber();
    void *CommandRead_OtherPointer();
    // Reads a value of its own width; when fewer bytes are left, the cursor
    // goes to the end and the value is zeroed.
    template <class T> bool ReadValue(T &out)
    {
        uint32_t const left = GetReadableSize();
        if (left < sizeof(T)) {
            memset(&out, 0, sizeof(T));
            IncReadCursorPosition(left);
            return false;
        }
        memcpy(&out, GetData() + GetReadCursorPosition(), sizeof(T));
        IncReadCursorPosition(sizeof(T));
        return true;
    }
    void SkipPayload(uint8_t tag);
    char const *ReadStringPayload();
    unsigned char *RoomOrDrop(uint32_t n);
    bool IsLockedForArguments() const;

    static bool CheckSlotIndex(uint32_t index, char const *what);
    static constexpr char const *kCallArgumentName = "call argument";
    static constexpr char const *kRegisterName = "register";
    static void StoreIn(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, uint8_t type,
                        uint32_t n, void const *bytes);
    static void StoreBoolean(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, bool value);
    static void StoreText(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, char const *text);
    // Slot index of the array; an index above 3 gives a slot without value.
    static ValueSlot const &Slot(ValueSlot const (&slots)[kSlotCount], uint32_t index)
    {
        static ValueSlot const none;
        return index < kSlotCount ? slots[index] : none;
    }
    static bool SlotBoolean(ValueSlot const &slot);
    static float SlotNumber(ValueSlot const &slot);
    static char const *SlotString(ValueSlot const &slot);
    // The slot a runtime value names (call arguments 7 to 10, registers 14
    // to 17); null for any other value.
    ValueSlot const *RuntimeSlot(uint8_t value) const;
    void CopyStateFrom(HUDAction const &other);

    // Interpreter steps (HUDActionInterpreter.cpp). A command reads all its
    // arguments and its end mark, whatever its target, then acts.
    enum Outcome : uint8_t
    {
        kOutcomeGoOn,
        kOutcomeWait,
        kOutcomeRestart,
        // A FinishAction command on another action: the step stays open
        // until that action has finished (pFinishing names it).
        kOutcomeFinishOther
    };
    // The frame step's opening: an empty stream is finished, a paused action
    // or one already inside its step is not. True when the step has ended;
    // false when it stopped open at a command that finishes another action.
    bool BeginStep(float seconds, bool &finished);
    // Runs commands from the read position until one waits or the stream
    // ends (true) or a command finishes another action (false, the step
    // stays open).
    bool ContinueStep(float seconds, bool &finished);
    // One action being finished, or whose step is open: the time step it
    // runs with and the steps it has taken.
    struct FinishLevel
    {
        HUDAction *pAction;
        float fSeconds;
        uint32_t iSteps;
        // Finished (stepped until its stream ends) rather than given one
        // step.
        bool bFinishing;
    };
    // Carries `current` on, its step open when `stepEnded` is false, through
    // the finishing of every action its commands finish, however long the
    // chain.
    static void RunFinishes(FinishLevel current, bool stepEnded, bool &finished);
    Outcome RunCommand(uint8_t code, float seconds);
    Outcome RunFinishAction();
    // False while the interpolation goes on.
    bool RunInterpolation(uint8_t code, float seconds);
    bool RunElementCommand(uint8_t code);
    bool RunCopyCommand(uint8_t code);
    void RunTreeCommand(uint8_t code);
    void RunSoundCommand(uint8_t code);
    Outcome RunCallAction();
    void PassCallArguments(HUDAction &target);
    Outcome RunSendEvent(bool toUser);
    // Pointer arguments name a component, action or timer of this tree, or
    // nothing.
    HUDElement *ReadElement();
    HUDAction *ReadAction();
    HUDTimer *ReadTimer();
    float ReadOptionalNumber(float fallback);
    static void SetElementText(HUDElement *element, uint8_t code, char const *text);
    static GFXColor const &ElementColor(HUDElement const *element, uint8_t code);
    static void SetElementColor(HUDElement *element, uint8_t code, uint32_t word);
    static void MatchElements(HUDElement *moved, HUDElement const *other, uint8_t code);

    ValueSlot aCallArguments[kSlotCount];
    ValueSlot aRegisters[kSlotCount];
    float fElapsedTime = 0.0f;
    bool bCallPending = false;
    bool bCommandOpen = false;
    bool bPaused = false;
    // The open command could not be written whole and was taken back out.
    bool bCommandDropped = false;
    // Inside its own frame step: a nested step or Finish (an action that
    // finishes itself) does nothing.
    bool bInStep = false;
    bool bStopDeferred = false;
    uint32_t iRunningSlot = 0;
    uint32_t iDeferredStopSlot = 0;
    uint8_t iCallArgumentCount = 0;
    uint32_t iCommandStart = 0;
    HUDTree *pTree = nullptr;
    // The action that a FinishAction command of the open step finishes.
    HUDAction *pFinishing = nullptr;
    // The handler slots that name this action (not copied with it).
    friend class HUDActionRef;
    HUDActionRef *pFirstReferrer = nullptr;
};

} // namespace Tovarin::EngineCore
