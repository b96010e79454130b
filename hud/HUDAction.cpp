/*
 * Writes, reads back and finishes the byte-coded commands of a HUD action. A writer calls
 * BeginCommand, then the argument pushes, then EndCommand; bCommandOpen, bCommandDropped and
 * iCommandStart carry the state between those calls, so that a command that runs out of memory is
 * removed whole. The readers share one read cursor and consume a tag and then its payload, turning
 * a runtime value into a call argument, a register or something the tree knows. Finish drives the
 * action's steps to the end through RunFinishes, which also handles actions finished from inside
 * other actions. Handler slots that name an action are linked through it, so its destruction can
 * empty them.
 */
#include "hud/HUDAction.h"

#include "foundation/Array.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Vector2.h"
#include "foundation/WorkList.h"
#include "hud/HUDTree.h"
#include "kernel/GamePlayer.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace ActionStream {

constexpr int kLog = LogCategory::kScripting;
// Widths of the integer tags 2 to 7 (signed and unsigned 8, 16, 32 bits),
// which command buffers know and action streams never hold.
constexpr uint8_t kFirstIntegerTag = 2;
constexpr uint8_t kLastIntegerTag = 7;
// Indexed by the tag less kFirstIntegerTag: tag 5 takes entry 3, a payload of two bytes.
constexpr uint32_t kIntegerTagWidths[] = {1, 1, 2, 2, 4, 4};
// Last-clicked and cursor points go out in thousandths.
constexpr float kClickedPointScale = 1000.0f;

bool IsIntegerTag(uint8_t tag) { return tag >= kFirstIntegerTag && tag <= kLastIntegerTag; }

} // namespace ActionStream

// The base copies the stream. The list of referrers starts out empty, since the slots that name
// the other action do not name the copy.
HUDAction::HUDAction(HUDAction const &other) : CommandBuffer(other) { CopyStateFrom(other); }

HUDAction::~HUDAction()
{
    // Set(nullptr) unlinks the slot and moves pFirstReferrer on to the next one, which is what
    // ends the loop.
    while (pFirstReferrer != nullptr) {
        pFirstReferrer->Set(nullptr);
        ArrayWork::Count(1);
    }
}

// A slot joins the front of its action's list and leaves from wherever it
// stands: both in constant time.
void HUDActionRef::Set(HUDAction *action)
{
    if (action == pAction)
        return;
    // Leaving the old list: a slot without a predecessor is its head, so the action's own pointer
    // has to move on instead of a neighbour's.
    if (pAction != nullptr) {
        if (pPrevious != nullptr)
            pPrevious->pNext = pNext;
        else
            pAction->pFirstReferrer = pNext;
        if (pNext != nullptr)
            pNext->pPrevious = pPrevious;
        // Joining below sets pNext but not pPrevious, so a stale predecessor left here would make
        // the new head look like a middle slot when it next leaves.
        pPrevious = nullptr;
        pNext = nullptr;
    }
    pAction = action;
    if (action != nullptr) {
        pNext = action->pFirstReferrer;
        if (pNext != nullptr)
            pNext->pPrevious = this;
        action->pFirstReferrer = this;
    }
}

HUDAction &HUDAction::operator=(HUDAction const &other)
{
    // Going on with itself would reset the state of a step under way, because CopyStateFrom clears
    // bInStep and pFinishing.
    if (&other == this)
        return *this;
    CommandBuffer::operator=(other);
    CopyStateFrom(other);
    return *this;
}

// Shared by the copy constructor and the assignment, after the base has taken care of the stream.
// The places in the tree's lists and the chain of referrers are left out: they belong to the
// object, not to its contents.
void HUDAction::CopyStateFrom(HUDAction const &other)
{
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        aCallArguments[i].iType = other.aCallArguments[i].iType;
        aCallArguments[i].oValue = other.aCallArguments[i].oValue;
        aRegisters[i].iType = other.aRegisters[i].iType;
        aRegisters[i].oValue = other.aRegisters[i].oValue;
    }
    fElapsedTime = other.fElapsedTime;
    bCallPending = other.bCallPending;
    bCommandOpen = other.bCommandOpen;
    bPaused = other.bPaused;
    bCommandDropped = other.bCommandDropped;
    // A step under way belongs to the other action's call stack, so the copy starts outside any
    // step and finishes nobody.
    bInStep = false;
    bStopDeferred = false;
    pFinishing = nullptr;
    iCallArgumentCount = other.iCallArgumentCount;
    iCommandStart = other.iCommandStart;
    pTree = other.pTree;
}

// Writing ---------------------------------------------------------------------

// Room for n more bytes of the open command; when the stream cannot grow
// the whole command is taken back out and the rest of it refused.
unsigned char *HUDAction::RoomOrDrop(uint32_t n)
{
    // The room is part of the stream from here on, so the callers fill all the bytes they asked
    // for.
    if (unsigned char *room = AppendRoom(n))
        return room;
    // Cuts back to where the command began. With 40 bytes before it, a command that fails after
    // its code byte and one number (46 bytes) leaves 40 again.
    if (GetSize() > iCommandStart)
        SetDataSize(iCommandStart);
    // Closing the command makes the later pushes fail, and bCommandDropped tells them and
    // EndCommand why. A code byte that finds no room with no command open leaves both flags false.
    if (bCommandOpen) {
        bCommandOpen = false;
        bCommandDropped = true;
    }
    Log::Warning(ActionStream::kLog, "HUD : Could not write an action command : no memory left");
    return nullptr;
}

bool HUDAction::IsLockedForArguments() const
{
    if (bCommandOpen)
        return false;
    // A command already refused for want of memory has said so.
    if (!bCommandDropped)
        Log::Message(ActionStream::kLog, "HUD : Trying to push an argument into a locked action...");
    return true;
}

bool HUDAction::BeginCommand(CommandType type)
{
    // Noted before the code byte is written, so that taking the command back removes that byte
    // too.
    iCommandStart = GetSize();
    bCommandDropped = false;
    unsigned char *room = RoomOrDrop(1);
    if (room == nullptr)
        return false;
    room[0] = type;
    bCommandOpen = true;
    return true;
}

// Appends a tag byte and then the payload. Each case asks for its full length at once, so an
// argument is written whole or not at all. The text "OK" takes 8 bytes: the tag 9, a count of 3 in
// four bytes, the two letters and the zero.
bool HUDAction::PushCommandArgument(ArgumentType kind, uintptr_t value)
{
    if (IsLockedForArguments())
        return false;
    unsigned char *room = nullptr;
    switch (kind) {
    case kArgumentTypeBoolean:
        if ((room = RoomOrDrop(2)) == nullptr)
            return false;
        room[0] = kTagBoolean;
        room[1] = value != 0 ? 1 : 0;
        return true;
    case kArgumentTypeNumber: {
        // The value carries the bits of a float, not a number to convert, so they are copied as
        // they are.
        uint32_t const bits = uint32_t(value);
        if ((room = RoomOrDrop(5)) == nullptr)
            return false;
        room[0] = kTagNumber;
        memcpy(room + 1, &bits, 4);
        return true;
    }
    case kArgumentTypeString: {
        char const *text = reinterpret_cast<char const *>(value);
        // The count includes the closing zero, which keeps two cases apart: an absent text has
        // count 0 and reads back as null, an empty one has count 1 and reads back as an empty
        // text.
        uint32_t const count = text != nullptr ? uint32_t(strlen(text)) + 1 : 0;
        if ((room = RoomOrDrop(5 + count)) == nullptr)
            return false;
        room[0] = kTagString;
        // Copied bytewise because a payload can start at any address in the stream.
        memcpy(room + 1, &count, 4);
        if (count > 0)
            memcpy(room + 5, text, count);
        return true;
    }
    case kArgumentTypePointer:
        if ((room = RoomOrDrop(1 + sizeof(value))) == nullptr)
            return false;
        room[0] = kTagPointer;
        memcpy(room + 1, &value, sizeof(value));
        return true;
    default:
        return true;
    }
}

bool HUDAction::PushCommandRuntimeArgument(RuntimeValue value)
{
    if (IsLockedForArguments())
        return false;
    unsigned char *room = RoomOrDrop(2);
    if (room == nullptr)
        return false;
    // Only the name of the value goes into the stream; what it stands for is looked up when the
    // argument is read.
    room[0] = kTagRuntimeValue;
    room[1] = value;
    return true;
}

bool HUDAction::EndCommand()
{
    // The command it would close was taken out: no end mark of its own.
    if (bCommandDropped) {
        bCommandDropped = false;
        return false;
    }
    unsigned char *room = RoomOrDrop(1);
    // Cleared after the request for room: RoomOrDrop marks a command as dropped only while it is
    // still open.
    bCommandOpen = false;
    if (room == nullptr)
        return false;
    room[0] = kEndMark;
    return true;
}

// Reading ---------------------------------------------------------------------

// The text of a string payload; null for an absent text and for a count
// that runs past the end or bytes that do not end with their zero.
char const *HUDAction::ReadStringPayload()
{
    uint32_t count = 0;
    // ReadValue moves past the count even when it is zero, so an absent text leaves the cursor on
    // the next argument.
    if (!ReadValue(count) || count == 0)
        return nullptr;
    // A count that is too large leaves no way to find the next argument. Moving to the end makes
    // every later read meet the end mark.
    if (count > GetReadableSize()) {
        IncReadCursorPosition(GetReadableSize());
        return nullptr;
    }
    // Points into the stream itself, so the text is good only as long as the stream's bytes stay
    // where they are.
    char const *text = reinterpret_cast<char const *>(GetData() + GetReadCursorPosition());
    IncReadCursorPosition(count);
    return text[count - 1] == '\0' ? text : nullptr;
}

// Skips the payload of the tag just read.
void HUDAction::SkipPayload(uint8_t tag)
{
    // Stays 0 for a tag of no known kind, of which just the tag byte is then consumed.
    uint32_t width = 0;
    if (ActionStream::IsIntegerTag(tag))
        width = ActionStream::kIntegerTagWidths[tag - ActionStream::kFirstIntegerTag];
    else if (tag == kTagBoolean || tag == kTagRuntimeValue)
        width = 1;
    else if (tag == kTagNumber)
        width = 4;
    else if (tag == kTagPointer)
        width = sizeof(void *);
    else if (tag == kTagString) {
        ReadStringPayload();
        return;
    }
    // A payload cut short by the end of the stream is skipped as far as it goes, so the cursor
    // never passes the end.
    uint32_t const left = GetReadableSize();
    IncReadCursorPosition(width < left ? width : left);
}

bool HUDAction::CommandRead_Boolean()
{
    // Also true at the end of the stream, which is what guarantees TakeByte a byte to take.
    if (AtEndMark())
        return false;
    uint8_t const tag = TakeByte();
    if (tag == kTagBoolean) {
        uint8_t value = 0;
        ReadValue(value);
        return value != 0;
    }
    if (tag == kTagNumber) {
        float value = 0.0f;
        ReadValue(value);
        // Only numbers above zero count as true: 0.5 does, 0 and -1 do not.
        return value > 0.0f;
    }
    if (tag == kTagRuntimeValue)
        return EvalRuntime_Boolean();
    SkipPayload(tag);
    return false;
}

// Reached when the quick read in CommandRead_Number fails, that is for another tag or for a number
// whose bytes are not all there.
float HUDAction::CommandRead_OtherNumber()
{
    if (AtEndMark())
        return 0.0f;
    uint8_t const tag = TakeByte();
    switch (tag) {
    case kTagBoolean: {
        uint8_t value = 0;
        ReadValue(value);
        return value != 0 ? 1.0f : 0.0f;
    }
    // A number only gets here when it is cut short; ReadValue then gives 0 and moves to the end.
    case kTagNumber: {
        float value = 0.0f;
        ReadValue(value);
        return value;
    }
    case kTagRuntimeValue:
        return EvalRuntime_Number();
    default:
        SkipPayload(tag);
        return 0.0f;
    }
}

char const *HUDAction::CommandRead_String()
{
    if (AtEndMark())
        return nullptr;
    uint8_t const tag = TakeByte();
    if (tag == kTagString)
        return ReadStringPayload();
    if (tag == kTagRuntimeValue)
        return EvalRuntime_String();
    // An argument of another kind is consumed all the same, so that the reads after it stay in
    // step with the arguments.
    SkipPayload(tag);
    return nullptr;
}

// The counterpart of CommandRead_OtherNumber for pointers: a pointer tag seen here has an
// incomplete payload and gives null.
void *HUDAction::CommandRead_OtherPointer()
{
    if (AtEndMark())
        return nullptr;
    uint8_t const tag = TakeByte();
    if (tag == kTagPointer) {
        void *pointer = nullptr;
        ReadValue(pointer);
        return pointer;
    }
    if (tag == kTagRuntimeValue)
        return EvalRuntime_Pointer();
    SkipPayload(tag);
    return nullptr;
}

void HUDAction::CommandRead_Unknown()
{
    if (AtEndMark())
        return;
    SkipPayload(TakeByte());
}

void HUDAction::CommandRead_EndMark()
{
    // Goes argument by argument instead of searching for the byte 255, since a payload may contain
    // it: a text of 254 characters has the count 255. Each pass consumes at least a tag, so the
    // loop ends.
    while (GetReadableSize() > 0 && PeekByte(0) != kEndMark)
        CommandRead_Unknown();
    // A stream that ends without a mark has nothing to consume here.
    if (GetReadableSize() > 0)
        IncReadCursorPosition(1);
}

// Only peeks, at most two bytes ahead, so the cursor stays put and a reader can follow. Integer
// tags count as numbers here, although CommandRead_Number skips them and gives 0.
uint8_t HUDAction::CommandCheck_Type() const
{
    uint8_t const tag = PeekByte(0);
    if (tag == kTagBoolean)
        return kArgumentTypeBoolean;
    if (ActionStream::IsIntegerTag(tag) || tag == kTagNumber)
        return kArgumentTypeNumber;
    if (tag == kTagString)
        return kArgumentTypeString;
    if (tag == kTagPointer)
        return kArgumentTypePointer;
    // A runtime tag with no byte behind it returns itself, 11, the same answer as for a runtime
    // value without a known type.
    if (tag != kTagRuntimeValue || GetReadableSize() < 2)
        return tag;
    uint8_t const value = PeekByte(1);
    switch (value) {
    case kRuntimeValueLastClickedScreenPointX:
    case kRuntimeValueLastClickedScreenPointY:
    case kRuntimeValueCurrentCursorScreenPointX:
    case kRuntimeValueCurrentCursorScreenPointY:
    case kRuntimeValuePreviousCursorScreenPointX:
    case kRuntimeValuePreviousCursorScreenPointY:
        return kArgumentTypeNumber;
    case kRuntimeValueCurrentUserMainObject:
    case kRuntimeValueCurrentUserMainCamera:
    case kRuntimeValueCurrentUser:
        return kArgumentTypePointer;
    default: {
        // A slot answers with the type it holds now, so the same argument can change its kind
        // between runs; an empty slot answers 0.
        ValueSlot const *slot = RuntimeSlot(value);
        return slot != nullptr ? slot->iType : kCheckTypeUntypedRuntimeValue;
    }
    }
}

// Runtime values --------------------------------------------------------------

HUDAction::ValueSlot const *HUDAction::RuntimeSlot(uint8_t value) const
{
    // Value 9 is call argument 2, and value 15 below is register 1.
    if (value >= kRuntimeValueCallArgument0 && value <= kRuntimeValueCallArgument3)
        return &aCallArguments[value - kRuntimeValueCallArgument0];
    if (value >= kRuntimeValueRegister0 && value <= kRuntimeValueRegister3)
        return &aRegisters[value - kRuntimeValueRegister0];
    return nullptr;
}

bool HUDAction::EvalRuntime_Boolean()
{
    uint8_t value = 0;
    ReadValue(value);
    ValueSlot const *slot = RuntimeSlot(value);
    // A slot must hold a boolean; a number in it gives false and is not compared with zero as a
    // number argument in the stream would be.
    return slot != nullptr && slot->iType == kArgumentTypeBoolean && SlotBoolean(*slot);
}

float HUDAction::EvalRuntime_Number()
{
    uint8_t value = 0;
    ReadValue(value);
    // Slots come before the check of the tree, because they can be read without one.
    if (ValueSlot const *slot = RuntimeSlot(value))
        return slot->iType == kArgumentTypeNumber ? SlotNumber(*slot) : 0.0f;
    if (pTree == nullptr)
        return 0.0f;
    switch (value) {
    case kRuntimeValueLastClickedScreenPointX:
        // The last-clicked point is scaled here, so an x of 0.25 gives 250; the cursor positions
        // below are passed on as the tree returns them.
        return pTree->GetLastClickedPoint().x * ActionStream::kClickedPointScale;
    case kRuntimeValueLastClickedScreenPointY:
        return pTree->GetLastClickedPoint().y * ActionStream::kClickedPointScale;
    case kRuntimeValueCurrentCursorScreenPointX:
        return pTree->GetCursorPosition().x;
    case kRuntimeValueCurrentCursorScreenPointY:
        return pTree->GetCursorPosition().y;
    case kRuntimeValuePreviousCursorScreenPointX:
        return pTree->GetPreviousCursorPosition().x;
    case kRuntimeValuePreviousCursorScreenPointY:
        return pTree->GetPreviousCursorPosition().y;
    default:
        return 0.0f;
    }
}

char const *HUDAction::EvalRuntime_String()
{
    uint8_t value = 0;
    ReadValue(value);
    ValueSlot const *slot = RuntimeSlot(value);
    return slot != nullptr ? SlotString(*slot) : nullptr;
}

void *HUDAction::EvalRuntime_Pointer()
{
    uint8_t value = 0;
    // The byte is consumed before the player is checked, so that the cursor is right for the next
    // argument even when the answer is null.
    ReadValue(value);
    GamePlayer *user = pTree != nullptr ? pTree->GetPlayer() : nullptr;
    if (user == nullptr)
        return nullptr;
    switch (value) {
    case kRuntimeValueCurrentUserMainObject:
        return user->GetMainObject();
    case kRuntimeValueCurrentUserMainCamera:
        return user->GetMainCamera();
    case kRuntimeValueCurrentUser:
        return user;
    // Call arguments and registers end up here too: a pointer stored in a slot is not handed out.
    default:
        return nullptr;
    }
}

// Call arguments and registers -----------------------------------------------

bool HUDAction::CheckSlotIndex(uint32_t index, char const *what)
{
    if (index < kSlotCount)
        return true;
    Log::WarningF(ActionStream::kLog, "HUD : Action %s %u ignored : there are only %u", what, index,
                  kSlotCount);
    return false;
}

// Replaces slot index of the array with the value's type and bytes.
void HUDAction::StoreIn(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, uint8_t type,
                        uint32_t n, void const *bytes)
{
    if (!CheckSlotIndex(index, what))
        return;
    ValueSlot &slot = slots[index];
    // The old bytes go first, so that the slot holds the new value alone, whatever its former type
    // and length.
    slot.oValue.Empty(false);
    slot.iType = type;
    if (!slot.oValue.AddData(n, bytes)) {
        // Without its bytes the slot holds no value.
        slot.iType = kArgumentTypeUnknown;
        Log::Warning(ActionStream::kLog, "HUD : Could not store an action value : no memory left");
    }
}

void HUDAction::StoreBoolean(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, bool value)
{
    uint8_t const byte = value ? 1 : 0;
    StoreIn(slots, index, what, kArgumentTypeBoolean, 1, &byte);
}

// An absent text is kept as the empty one.
void HUDAction::StoreText(ValueSlot (&slots)[kSlotCount], uint32_t index, char const *what, char const *text)
{
    // The slot then holds one zero byte and reads back as an empty text, whereas an absent text in
    // the stream reads back as null.
    char const *stored = text != nullptr ? text : "";
    StoreIn(slots, index, what, kArgumentTypeString, uint32_t(strlen(stored)) + 1, stored);
}

bool HUDAction::SlotBoolean(ValueSlot const &slot)
{
    // Looks at the first byte whatever the slot's type; a caller that needs a real boolean tests
    // iType first, as EvalRuntime_Boolean does.
    return slot.oValue.GetDataSize() > 0 && slot.oValue.GetData()[0] != 0;
}

float HUDAction::SlotNumber(ValueSlot const &slot)
{
    float value = 0.0f;
    // A slot with fewer than four bytes, such as an empty or a boolean one, gives 0.
    if (slot.oValue.GetDataSize() >= sizeof(value))
        memcpy(&value, slot.oValue.GetData(), sizeof(value));
    return value;
}

// Only a text slot hands out its bytes: any other value would not end with
// its zero.
char const *HUDAction::SlotString(ValueSlot const &slot)
{
    if (slot.iType != kArgumentTypeString || slot.oValue.IsEmpty())
        return nullptr;
    return reinterpret_cast<char const *>(slot.oValue.GetData());
}

void HUDAction::ClearCallArguments()
{
    // Only the types are reset; the bytes stay in their buffers until the next store replaces
    // them.
    for (uint32_t i = 0; i < iCallArgumentCount && i < kSlotCount; ++i)
        aCallArguments[i].iType = kArgumentTypeUnknown;
    iCallArgumentCount = 0;
}

void HUDAction::PushCallArgumentBoolean(bool value)
{
    // The count goes up only for a valid index, so a fifth push leaves it at 4. It goes up even if
    // the value could not be stored, which keeps the following arguments at their own indices.
    if (CheckSlotIndex(iCallArgumentCount, kCallArgumentName))
        CallArgumentSet_Boolean(iCallArgumentCount++, value);
}

void HUDAction::PushCallArgumentNumber(float value)
{
    if (CheckSlotIndex(iCallArgumentCount, kCallArgumentName))
        CallArgumentSet_Number(iCallArgumentCount++, value);
}

void HUDAction::PushCallArgumentString(char const *text)
{
    if (CheckSlotIndex(iCallArgumentCount, kCallArgumentName))
        CallArgumentSet_String(iCallArgumentCount++, text);
}

void HUDAction::PushCallArgumentPointer(void const *pointer)
{
    if (CheckSlotIndex(iCallArgumentCount, kCallArgumentName))
        CallArgumentSet_Pointer(iCallArgumentCount++, pointer);
}

void HUDAction::CallArgumentSet_Unknown(uint32_t index)
{
    // The count of pushed arguments does not change, so the next push still goes behind the last
    // one.
    if (CheckSlotIndex(index, kCallArgumentName))
        aCallArguments[index].iType = kArgumentTypeUnknown;
}

void HUDAction::CallArgumentSet_Boolean(uint32_t index, bool value)
{
    StoreBoolean(aCallArguments, index, kCallArgumentName, value);
}

void HUDAction::CallArgumentSet_Number(uint32_t index, float value)
{
    StoreIn(aCallArguments, index, kCallArgumentName, kArgumentTypeNumber, sizeof(value), &value);
}

void HUDAction::CallArgumentSet_String(uint32_t index, char const *text)
{
    StoreText(aCallArguments, index, kCallArgumentName, text);
}

void HUDAction::CallArgumentSet_Pointer(uint32_t index, void const *pointer)
{
    StoreIn(aCallArguments, index, kCallArgumentName, kArgumentTypePointer, sizeof(pointer), &pointer);
}

void HUDAction::RegisterSet_Unknown(uint32_t index)
{
    if (!CheckSlotIndex(index, kRegisterName))
        return;
    aRegisters[index].iType = kArgumentTypeUnknown;
    // Unlike a cleared call argument, a cleared register gives up its bytes as well.
    aRegisters[index].oValue.Empty(false);
}

void HUDAction::RegisterSet_Boolean(uint32_t index, bool value)
{
    StoreBoolean(aRegisters, index, kRegisterName, value);
}

void HUDAction::RegisterSet_Number(uint32_t index, float value)
{
    StoreIn(aRegisters, index, kRegisterName, kArgumentTypeNumber, sizeof(value), &value);
}

void HUDAction::RegisterSet_String(uint32_t index, char const *text)
{
    StoreText(aRegisters, index, kRegisterName, text);
}

void HUDAction::RegisterSet_Pointer(uint32_t index, void const *pointer)
{
    StoreIn(aRegisters, index, kRegisterName, kArgumentTypePointer, sizeof(pointer), &pointer);
}

// State -------------------------------------------------------------------------

bool HUDAction::PrepareCall()
{
    if (IsEmpty())
        return false;
    // Steps back by the whole read position, which puts the cursor on the first command. Call
    // arguments and registers are kept, so the new run sees the values handed over before the
    // call.
    DecReadCursorPosition(GetReadCursorPosition());
    bCallPending = false;
    fElapsedTime = 0.0f;
    bPaused = false;
    return true;
}

bool HUDAction::IsRunning() const { return pTree != nullptr && pTree->IsActionRunning(this); }

void HUDAction::Finish()
{
    // An action that finishes itself from one of its own commands gets here while its step is
    // open; that step carries on and nothing is nested.
    if (bInStep)
        return;
    // A paused action's step does nothing and never reports the end, so the pause has to go first.
    bPaused = false;
    bool finished = true;
    bool const stepEnded = BeginStep(kFinishStepSeconds, finished);
    // The step just taken counts as the first of kMaxFinishSteps.
    RunFinishes(FinishLevel{this, kFinishStepSeconds, 1, true}, stepEnded, finished);
}

// A FinishAction command runs the other action's remaining commands before
// the command after it, and those may finish a third action, and so on, as
// long a chain as a game builds. The actions whose steps wait for the one
// being finished are kept in a list of their own, not on the call stack.
// Each action in the chain is inside its step meanwhile, so one that is
// finished again further up the chain (a loop) is only stopped.
void HUDAction::RunFinishes(FinishLevel current, bool stepEnded, bool &finished)
{
    // Holds the levels whose step is open at a FinishAction command, innermost last. If A finishes
    // B and B finishes C, it holds A and B while C runs; then B's step goes on, and A's after it.
    // The outermost step is the last to run, so its answer is the one left in finished.
    Array<FinishLevel> waiting;
    for (;;) {
        HUDAction *action = current.pAction;
        if (!stepEnded) {
            // Taken and cleared before anything else runs, because the continued step may meet
            // another FinishAction command and set it again.
            HUDAction *other = action->pFinishing;
            action->pFinishing = nullptr;
            if (!WorkListPush(waiting, current)) {
                Log::Warning(ActionStream::kLog, "HUD : Could not finish an action : no memory left");
                // Without room to remember the waiting step, the other action is stopped with its
                // remaining commands not run, and the step goes on behind the command.
                action->pTree->StopAction(other, true);
                stepEnded = action->ContinueStep(current.fSeconds, finished);
                continue;
            }
            // Needed for the same reason as in Finish: a paused action would take its steps
            // without getting anywhere.
            other->bPaused = false;
            current = FinishLevel{other, kFinishStepSeconds, 1, true};
            stepEnded = other->BeginStep(kFinishStepSeconds, finished);
            continue;
        }
        // An action being finished is stepped again until its stream ends. A level with bFinishing
        // false gets its single step and may end it still waiting.
        if (current.bFinishing && !finished) {
            if (current.iSteps < kMaxFinishSteps) {
                ++current.iSteps;
                stepEnded = action->BeginStep(current.fSeconds, finished);
                continue;
            }
            Log::WarningF(ActionStream::kLog, "HUD : Action still running after %u finishing steps : stopped",
                          kMaxFinishSteps);
            // Gives up on an action that does not end, so that one that keeps restarting itself
            // cannot hold the loop forever.
            if (action->pTree != nullptr)
                action->pTree->StopAction(action, true);
        }
        if (waiting.IsEmpty())
            return;
        // The rest of the waiting step's FinishAction command, then the
        // rest of that step.
        current = waiting.GetLast();
        waiting.RemoveLast();
        // Here action is still the one just finished, while current is already the level that
        // waited for it. That level goes on with its own time step, which for an ordinary frame is
        // not the long one used for finishing.
        current.pAction->pTree->StopAction(action, true);
        stepEnded = current.pAction->ContinueStep(current.fSeconds, finished);
    }
}

} // namespace Tovarin::EngineCore
