#include "kernel/MessageManager.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "kernel/AIMessageRecord.h"
#include "kernel/Kernel.h"
#include "script/AIInstance.h"

#include <algorithm>
#include <cstring>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kReservedQueue = 8192;
constexpr uint32_t kReservedScratch = 128;
// Length field, kind.
constexpr uint32_t kRecordHeaderSize = 3;
constexpr uint32_t kDelaySize = 4;

MessageManager::ObjectInstanceFinder pObjectFinder = nullptr;
MessageManager::PlayerInstanceFinder pPlayerFinder = nullptr;
MessageManager::PlayerIdentifier pPlayerIdentifier = nullptr;

struct GameManager
{
    Game const *pGame;
    MessageManager *pManager;
    bool operator==(GameManager const &other) const { return pManager == other.pManager; }
};

Array<GameManager> &GetGameManagers()
{
    static Array<GameManager> managers;
    return managers;
}

bool IsObjectKind(uint8_t kind) { return kind == 1 || kind == 2 || kind == 4; }
bool IsUserKind(uint8_t kind) { return kind == 17 || kind == 18 || kind == 20; }
bool IsHandlerKind(uint8_t kind) { return kind == 1 || kind == 17; }
bool IsVariableKind(uint8_t kind) { return kind == 4 || kind == 20; }

void MoveCursorTo(CommandBuffer &buffer, uint32_t position)
{
    buffer.DecReadCursorPosition(buffer.GetReadCursorPosition());
    buffer.IncReadCursorPosition(position);
}

uint32_t GetTargetSize(uint8_t kind) { return IsObjectKind(kind) ? 8 : 4; }

// Equality of a short text: model names are a few bytes, where a loop
// costs less than a library call.
bool MessageManagerSameText(char const *a, char const *b, uint32_t length)
{
    for (uint32_t i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The part of a model name after its last "/", and that part's length, in
// one pass.
char const *MessageManagerModelName(char const *model, uint32_t &length)
{
    char const *name = model;
    char const *at = model;
    for (; *at != '\0'; ++at) {
        if (*at == '/')
            name = at + 1;
    }
    length = uint32_t(at - name);
    return name;
}

uint16_t ReadU16At(Buffer const &buffer, uint32_t offset)
{
    uint16_t value = 0;
    if (offset + 2 <= buffer.GetDataSize())
        memcpy(&value, buffer.GetData(offset), 2);
    return value;
}

uint32_t ReadU32At(Buffer const &buffer, uint32_t offset)
{
    uint32_t value = 0;
    if (offset + 4 <= buffer.GetDataSize())
        memcpy(&value, buffer.GetData(offset), 4);
    return value;
}

void WriteU32At(Buffer &buffer, uint32_t offset, uint32_t value)
{
    if (offset + 4 <= buffer.GetDataSize())
        memcpy(buffer.GetData(offset), &value, 4);
}

uint64_t GoneKey(uint32_t sceneID, uint32_t objectID) { return uint64_t(sceneID) << 32 | objectID; }

uint32_t UnreadSize(CommandBuffer const &buffer) { return buffer.GetSize() - buffer.GetReadCursorPosition(); }

// Objects that went are rewritten in one pass over both buffers once they
// number more than one for each 16 unread bytes (about the smallest
// record): each pass is paid for by the objects that filled the set.
constexpr uint64_t kUnreadBytesPerGoneObject = 16;

// Calls `visit(offset)` for each (scene ID, object ID) pair of the record at
// `recordStart` that names an object: the target of an object kind, read
// wherever the buffer holds it (a record too short for its target reaches
// into the next), and the object arguments of handler and variable records.
template <class Visit>
void VisitObjectNames(unsigned char const *data, uint32_t size, uint32_t recordStart, Visit const &visit)
{
    uint8_t const kind = data[recordStart + 2];
    uint32_t const target = recordStart + kRecordHeaderSize;
    if (IsObjectKind(kind) && uint64_t(target) + 8 <= size)
        visit(target);
    if (!IsHandlerKind(kind) && !IsVariableKind(kind))
        return;
    AIMessageRecordReader reader;
    AIMessageArgument argument;
    if (!reader.Open(data, size, recordStart))
        return;
    while (reader.ReadArgument(argument)) {
        if (argument.iTag == MessageManager::eTagObject)
            visit(argument.iPayload);
    }
}

uint64_t ReadGoneKey(unsigned char const *at)
{
    uint32_t ids[2];
    memcpy(ids, at, sizeof(ids));
    return GoneKey(ids[0], ids[1]);
}

// Zeroes the names of gone objects in the record at `recordStart`.
template <class Gone> void CleanRecord(CommandBuffer &buffer, uint32_t recordStart, Gone const &gone)
{
    unsigned char *data = buffer.GetData();
    VisitObjectNames(data, buffer.GetSize(), recordStart, [data, &gone](uint32_t at) {
        if (gone(ReadGoneKey(data + at)))
            memset(data + at, 0, 8);
    });
}

// The records of `buffer` from `from` on (each after a prefix of `prefix`
// bytes), up to the first that runs past the buffer, rewritten but for those
// whose entry starts in [skipFrom, skipTo). Gives the records looked at.
template <class Gone>
uint64_t CleanRecords(CommandBuffer &buffer, uint32_t from, uint32_t prefix, Gone const &gone,
                      uint32_t skipFrom = 0, uint32_t skipTo = 0)
{
    uint64_t checked = 0;
    uint32_t offset = from;
    while (offset + prefix + kRecordHeaderSize <= buffer.GetSize()) {
        uint32_t const recordStart = offset + prefix;
        uint32_t const end = recordStart + 2 + ReadU16At(buffer, recordStart);
        if (end > buffer.GetSize())
            break;
        if (offset < skipFrom || offset >= skipTo) {
            CleanRecord(buffer, recordStart, gone);
            ++checked;
        }
        offset = end;
    }
    return checked;
}

// The queue, the delayed list and the pending delayed records rewritten
// from their read cursors, but for the records starting in [skipFrom,
// skipTo) of `skipIn`. A pending record is whole and long enough for its
// target, so that its rewrite touches its own bytes only: where it will
// stand in the list does not matter.
template <class Gone>
uint64_t CleanQueueAndDelayed(CommandBuffer &queue, CommandBuffer &delayed, CommandBuffer &pending,
                              Gone const &gone, CommandBuffer const *skipIn = nullptr, uint32_t skipFrom = 0,
                              uint32_t skipTo = 0)
{
    auto const clean = [&](CommandBuffer &buffer, uint32_t prefix) {
        bool const in = skipIn == &buffer;
        return CleanRecords(buffer, buffer.GetReadCursorPosition(), prefix, gone, in ? skipFrom : 0,
                            in ? skipTo : 0);
    };
    return clean(queue, 0) + clean(delayed, kDelaySize) + clean(pending, kDelaySize);
}

// Room for `n` bytes past the end of `buffer`, made as appends make it,
// without changing its size.
bool ReserveBehind(CommandBuffer &buffer, uint32_t n)
{
    if (buffer.AppendRoom(n) == nullptr)
        return false;
    buffer.SetDataSize(buffer.GetSize() - n);
    return true;
}

uint32_t DelayedEntrySize(unsigned char const *entry)
{
    uint16_t length;
    memcpy(&length, entry + kDelaySize, 2);
    return kDelaySize + 2 + length;
}

} // namespace

void MessageManager::CleanGone(CommandBuffer const *skipIn, uint32_t skipFrom, uint32_t skipTo)
{
    if (oGone.IsEmpty())
        return;
    auto const gone = [this](uint64_t key) { return oGone.Contains(key); };
    iRecordsChecked += CleanQueueAndDelayed(oQueue, oDelayedList, oPending, gone, skipIn, skipFrom, skipTo);
    oGone.RemoveAll();
}

void MessageManager::CleanQueuedRecord(uint32_t recordStart)
{
    if (oGone.IsEmpty() || recordStart + kRecordHeaderSize > oQueue.GetSize() ||
        recordStart + 2 + ReadU16At(oQueue, recordStart) > oQueue.GetSize())
        return;
    CleanRecord(oQueue, recordStart, [this](uint64_t key) { return oGone.Contains(key); });
    ++iRecordsChecked;
}

void MessageManager::AfterQueueing(CommandBuffer const &buffer, bool delayed, uint32_t from, uint32_t to)
{
    uint32_t const prefix = delayed ? kDelaySize : 0;
    bool named = false;
    for (uint32_t offset = from; offset + prefix + kRecordHeaderSize <= to;) {
        uint32_t const recordStart = offset + prefix;
        uint16_t const length = ReadU16At(buffer, recordStart);
        if (IsObjectKind(*buffer.GetData(recordStart + 2)) && length < 1 + 8) {
            // Its target takes bytes of the next record: from now on
            // objects are rewritten as they go.
            CleanGone(&buffer, from, to);
            bRewriteAtOnce = true;
            return;
        }
        if (!named && !oGone.IsEmpty()) {
            ++iRecordsChecked;
            VisitObjectNames(buffer.GetData(), buffer.GetSize(), recordStart, [&](uint32_t at) {
                named = named || oGone.Contains(ReadGoneKey(buffer.GetData(at)));
            });
        }
        offset = recordStart + 2 + length;
    }
    if (named)
        CleanGone(&buffer, from, to);
}

void MessageManager::ForgetGoneIfIdle()
{
    if (UnreadSize(oQueue) == 0 && UnreadSize(oDelayedList) == 0 && oPending.GetSize() == 0) {
        oGone.RemoveAll();
        bRewriteAtOnce = false;
    }
}

CommandBuffer const &MessageManager::GetQueue()
{
    CleanGone();
    return oQueue;
}

CommandBuffer const &MessageManager::GetDelayedList()
{
    MergePending();
    CleanGone();
    return oDelayedList;
}

void MessageManager::SetTargetFinders(ObjectInstanceFinder objects, PlayerInstanceFinder players,
                                      PlayerIdentifier identifier)
{
    pObjectFinder = objects;
    pPlayerFinder = players;
    pPlayerIdentifier = identifier;
}

// ---------------------------------------------------------------------------
// Life cycle

MessageManager::MessageManager(Game *game)
{
    oQueue.Reserve(kReservedQueue);
    oDelayedList.Reserve(kReservedQueue);
    oArguments.Reserve(kReservedScratch);
    oRecord.Reserve(kReservedScratch);
    aArgumentSlots.AddEmpty(kMaxNestingLevels * kMaxArguments, true);
    memset(aNameSlots, 0, sizeof(aNameSlots));
    Register(game);
}

MessageManager::MessageManager(MessageManager const &other) : MessageManager(nullptr) { CopyFrom(other); }

MessageManager &MessageManager::operator=(MessageManager const &other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

MessageManager::~MessageManager() { GetGameManagers().Remove({nullptr, this}); }

void MessageManager::Register(Game *game)
{
    GetGameManagers().Remove({nullptr, this});
    pGame = game;
    if (game != nullptr)
        GetGameManagers().Add({game, this});
}

void MessageManager::CopyFrom(MessageManager const &other)
{
    oQueue = other.oQueue;
    oDelayedList = other.oDelayedList;
    oArguments = other.oArguments;
    oRecord = other.oRecord;
    iMaxBouncesPerFrame = other.iMaxBouncesPerFrame;
    aArgumentSlots = other.aArgumentSlots;
    memcpy(aNameSlots, other.aNameSlots, sizeof(aNameSlots));
    fMaxDelay = other.fMaxDelay;
    // Pending records are kept again one by one, each with its room in the
    // list.
    oPending.Empty(false);
    aPending.RemoveAll(false);
    for (uint32_t i = 0; i < other.aPending.GetCount(); ++i) {
        unsigned char const *entry = other.oPending.GetData(other.aPending[i].iOffset);
        AddPending(other.aPending[i].fDelay, entry + kDelaySize, DelayedEntrySize(entry) - kDelaySize);
    }
    iPushedArgumentCount = other.iPushedArgumentCount;
    iFlags = other.iFlags;
    iNestingLevel = other.iNestingLevel;
    iInsertionOffset = other.iInsertionOffset;
    pFlushCallback = other.pFlushCallback;
    pFlushCallbackUser = other.pFlushCallbackUser;
    // The copies are rewritten against the objects that went from the
    // original, which keeps its own set.
    oGone.RemoveAll();
    if (!other.oGone.IsEmpty()) {
        auto const gone = [&other](uint64_t key) { return other.oGone.Contains(key); };
        iRecordsChecked += CleanQueueAndDelayed(oQueue, oDelayedList, oPending, gone);
    }
    bRewriteAtOnce = other.bRewriteAtOnce;
    // A copy is not the game's own manager: script code keeps finding the
    // one the game made.
}

MessageManager *MessageManager::GetGameMessageManager(Game const *game)
{
    if (game == nullptr)
        return nullptr;
    Array<GameManager> const &managers = GetGameManagers();
    // The latest made for the game answers.
    for (uint32_t i = managers.GetCount(); i-- > 0;) {
        if (managers[i].pGame == game)
            return managers[i].pManager;
    }
    return nullptr;
}

MessageManager *MessageManager::GetCurrentGameMessageManager()
{
    Kernel *kernel = Kernel::GetInstance();
    return kernel != nullptr ? GetGameMessageManager(kernel->GetCurrentGame()) : nullptr;
}

void MessageManager::Reset()
{
    oQueue.Empty(false);
    MoveCursorTo(oQueue, 0);
    oArguments.Empty(false);
    oDelayedList.Empty(false);
    MoveCursorTo(oDelayedList, 0);
    oPending.Empty(false);
    aPending.RemoveAll(false);
    iPushedArgumentCount = 0;
    fMaxDelay = 0.0f;
    iFlags &= ~kFlagDelivering;
    oGone.RemoveAll();
    bRewriteAtOnce = false;
}

void MessageManager::SetPrioritizeEventBounces(bool prioritize)
{
    if (prioritize)
        iFlags |= kFlagPrioritizeBounces;
    else
        iFlags &= ~kFlagPrioritizeBounces;
}

void MessageManager::SetAIMessageFlushCallback(FlushCallback callback, void *user)
{
    pFlushCallback = callback;
    pFlushCallbackUser = user;
}

// ---------------------------------------------------------------------------
// Building messages

namespace {

bool CanPush(uint32_t count)
{
    if (count < MessageManager::kMaxArguments)
        return true;
    Log::Warning(LogCategory::kScripting, "Too many message arguments (max 255)");
    return false;
}

} // namespace

void MessageManager::PushMessageArgument(bool value)
{
    if (!CanPush(iPushedArgumentCount))
        return;
    unsigned char const bytes[2] = {eTagBoolean, static_cast<unsigned char>(value ? 1 : 0)};
    oArguments.AddData(sizeof(bytes), bytes);
    ++iPushedArgumentCount;
}

void MessageManager::PushMessageArgument(float value)
{
    if (!CanPush(iPushedArgumentCount))
        return;
    unsigned char bytes[1 + sizeof(float)] = {eTagFloat};
    memcpy(bytes + 1, &value, sizeof(float));
    oArguments.AddData(sizeof(bytes), bytes);
    ++iPushedArgumentCount;
}

void MessageManager::PushMessageArgument(char const *text)
{
    if (!CanPush(iPushedArgumentCount))
        return;
    // Tag, size with the terminator, bytes: made room for once.
    size_t const size = strlen(text != nullptr ? text : "") + 1;
    if (size > UINT32_MAX - 1 - CommandBuffer::kStringLengthSize)
        return;
    unsigned char *at = oArguments.AppendRoom(uint32_t(1 + CommandBuffer::kStringLengthSize + size));
    if (at == nullptr)
        return;
    auto const count = uint32_t(size);
    at[0] = eTagString;
    memcpy(at + 1, &count, CommandBuffer::kStringLengthSize);
    memcpy(at + 1 + CommandBuffer::kStringLengthSize, text != nullptr ? text : "", size);
    ++iPushedArgumentCount;
}

void MessageManager::PushMessageArgument(Object const *object)
{
    if (!CanPush(iPushedArgumentCount))
        return;
    uint32_t sceneID = 0;
    uint32_t objectID = 0;
    AIVariable::IdentifyObject(object, sceneID, objectID);
    oArguments.Write_uint8(eTagObject);
    oArguments.Write_uint32(sceneID);
    oArguments.Write_uint32(objectID);
    ++iPushedArgumentCount;
}

void MessageManager::PushMessageArgument()
{
    if (!CanPush(iPushedArgumentCount))
        return;
    oArguments.Write_uint8(eTagNil);
    ++iPushedArgumentCount;
}

void MessageManager::ClearPushedArguments()
{
    oArguments.Empty(false);
    iPushedArgumentCount = 0;
}

// Measures the record of the pushed arguments for a model and finds its
// target: the header's fields, or false (after a warning) when the record
// would be too long.
// This and the other helpers of queueing and delivery used only in this
// file are always inlined: every message passes through them.
[[gnu::always_inline]] inline bool MessageManager::MeasureRecord(void const *target, char const *model,
                                                                 AIMessageType kind, uint32_t const *sceneID,
                                                                 RecordHead &head) const
{
    uint32_t nameLength = 0;
    char const *name = MessageManagerModelName(model != nullptr ? model : "", nameLength);
    uint32_t const nameSize = nameLength + 1;
    uint64_t const length = 1 + uint64_t(GetTargetSize(kind)) + 4 + nameSize + 1 + oArguments.GetSize();
    if (length > kMaxRecordLength) {
        Log::WarningF(LogCategory::kScripting, "AI message for '%s' too long (%llu bytes), refused", name,
                      static_cast<unsigned long long>(length));
        return false;
    }
    head.pName = name;
    head.iNameSize = nameSize;
    head.iLength = uint16_t(length);
    head.iKind = kind;
    head.iFirst = 0;
    head.iSecond = 0;
    if (kind < kUserTargetBit) {
        AIVariable::IdentifyObject(static_cast<Object const *>(target), head.iFirst, head.iSecond);
    } else if (sceneID != nullptr) {
        head.iFirst = *sceneID;
    } else if (pPlayerIdentifier != nullptr && target != nullptr) {
        uint32_t userID = 0;
        uint32_t userSceneID = 0;
        pPlayerIdentifier(target, userID, userSceneID);
        head.iFirst = kind == eAIMessageTypeSceneUsersHandler ? userSceneID : userID;
    }
    head.iHeadSize = 2 + 1 + GetTargetSize(kind) + CommandBuffer::kStringLengthSize + nameSize + 1;
    return true;
}

// Writes length, kind, target, model name and argument count: the head's
// size in bytes at `at`.
[[gnu::always_inline]] inline void MessageManager::WriteRecordHead(RecordHead const &head,
                                                                   unsigned char *at) const
{
    memcpy(at, &head.iLength, 2);
    at[2] = head.iKind;
    memcpy(at + 3, &head.iFirst, 4);
    uint32_t const targetSize = GetTargetSize(head.iKind);
    if (targetSize == 8)
        memcpy(at + 7, &head.iSecond, 4);
    at += 3 + targetSize;
    memcpy(at, &head.iNameSize, CommandBuffer::kStringLengthSize);
    memcpy(at + CommandBuffer::kStringLengthSize, head.pName, head.iNameSize);
    at[CommandBuffer::kStringLengthSize + head.iNameSize] = iPushedArgumentCount;
}

// Assembles the header in the record scratch buffer; the pushed argument
// bytes follow it.
bool MessageManager::BuildRecord(void const *target, char const *model, AIMessageType kind,
                                 uint32_t const *sceneID)
{
    RecordHead head;
    if (!MeasureRecord(target, model, kind, sceneID, head))
        return false;
    oRecord.Empty(false);
    unsigned char *at = oRecord.AppendRoom(head.iHeadSize);
    if (at == nullptr)
        return false;
    WriteRecordHead(head, at);
    return true;
}

bool MessageManager::SendAIMessage(void const *target, char const *model, AIMessageType kind)
{
    if (IsDelivering() && (iFlags & kFlagPrioritizeBounces) != 0) {
        if (!BuildRecord(target, model, kind)) {
            ClearPushedArguments();
            return false;
        }
        return QueueBuiltRecord();
    }
    // Appended: the header is written straight into the queue, in room
    // made once for the whole record, so that a queue that cannot grow is
    // left without half a record.
    RecordHead head;
    unsigned char *at = nullptr;
    uint32_t const from = oQueue.GetSize();
    if (MeasureRecord(target, model, kind, nullptr, head))
        at = oQueue.AppendRoom(head.iHeadSize + oArguments.GetSize());
    if (at != nullptr) {
        WriteRecordHead(head, at);
        if (oArguments.GetSize() > 0)
            memcpy(at + head.iHeadSize, oArguments.GetData(), oArguments.GetSize());
        AfterQueueing(oQueue, false, from, oQueue.GetSize());
    }
    ClearPushedArguments();
    return at != nullptr;
}

bool MessageManager::SendSceneAIMessage(uint32_t sceneID, char const *model)
{
    if (!BuildRecord(nullptr, model, eAIMessageTypeSceneUsersHandler, &sceneID)) {
        ClearPushedArguments();
        return false;
    }
    return QueueBuiltRecord();
}

bool MessageManager::QueueBuiltRecord()
{
    uint32_t const size = oRecord.GetSize() + oArguments.GetSize();
    if (IsDelivering() && (iFlags & kFlagPrioritizeBounces) != 0) {
        uint32_t const at = oQueue.GetReadCursorPosition() + iInsertionOffset;
        oQueue.InsertDataAt(oRecord.GetSize(), oRecord.GetData(), at);
        oQueue.InsertDataAt(oArguments.GetSize(), oArguments.GetData(), at + oRecord.GetSize());
        iInsertionOffset += size;
        AfterQueueing(oQueue, false, at, at + size);
    } else {
        // Room for the whole record is made first, so that a queue that
        // cannot grow is left without half a record.
        uint32_t const from = oQueue.GetSize();
        unsigned char *at = oQueue.AppendRoom(size);
        if (at == nullptr) {
            ClearPushedArguments();
            return false;
        }
        memcpy(at, oRecord.GetData(), oRecord.GetSize());
        if (oArguments.GetSize() > 0)
            memcpy(at + oRecord.GetSize(), oArguments.GetData(), oArguments.GetSize());
        AfterQueueing(oQueue, false, from, oQueue.GetSize());
    }
    ClearPushedArguments();
    return true;
}

bool MessageManager::InsertDelayed(float delay, unsigned char const *record, uint32_t size)
{
    if (delay >= fMaxDelay) {
        fMaxDelay = delay;
        uint32_t const from = oDelayedList.GetSize();
        // With room for the pending records kept too.
        if (!ReserveBehind(oDelayedList, kDelaySize + size + oPending.GetSize()))
            return false;
        oDelayedList.Write_float(delay);
        oDelayedList.AddData(size, record);
        iDelayedBytesMoved += kDelaySize + size;
        AfterQueueing(oDelayedList, true, from, oDelayedList.GetSize());
        return true;
    }
    // Below the greatest delay: kept pending until the list is read. But a
    // delay that is not a number goes after every record there is, and a
    // record too short for a target, or queued while objects are rewritten
    // as they go, is rewritten with the bytes after it: those are placed
    // now, after the pending ones.
    bool const ordered = delay == delay;
    if (ordered && !bRewriteAtOnce && size >= kRecordHeaderSize + 8) {
        uint32_t const from = oPending.GetSize();
        if (!AddPending(delay, record, size))
            return false;
        AfterQueueing(oPending, true, from, oPending.GetSize());
        return true;
    }
    if (!MergePending())
        return false;
    uint32_t const at = InsertInDelayedList(delay, record, size);
    if (at > oDelayedList.GetSize())
        return false;
    AfterQueueing(oDelayedList, true, at, at + kDelaySize + size);
    return true;
}

uint32_t MessageManager::InsertInDelayedList(float delay, unsigned char const *record, uint32_t size)
{
    CommandBuffer entry;
    entry.Reserve(kDelaySize + size);
    entry.Write_float(delay);
    entry.AddData(size, record);
    // Before the first record whose delay is greater: equal delays keep
    // their posting order.
    uint32_t offset = oDelayedList.GetReadCursorPosition();
    while (offset + kDelaySize + 2 <= oDelayedList.GetSize()) {
        float existing;
        memcpy(&existing, oDelayedList.GetData(offset), kDelaySize);
        ++iDelayedComparisons;
        if (existing > delay)
            break;
        offset += kDelaySize + 2 + ReadU16At(oDelayedList, offset + kDelaySize);
    }
    if (offset > oDelayedList.GetSize())
        offset = oDelayedList.GetSize();
    uint32_t const moved = oDelayedList.GetSize() - offset;
    if (!oDelayedList.InsertDataAt(entry.GetSize(), entry.GetData(), offset))
        return UINT32_MAX;
    iDelayedBytesMoved += entry.GetSize() + moved;
    return offset;
}

bool MessageManager::AddPending(float delay, unsigned char const *record, uint32_t size)
{
    uint32_t const from = oPending.GetSize();
    uint32_t const entrySize = kDelaySize + size;
    if (!ReserveBehind(oDelayedList, from + entrySize))
        return false;
    unsigned char *at = oPending.AppendRoom(entrySize);
    if (at == nullptr)
        return false;
    if (aPending.AddDoubling({delay, from}) == Array<PendingRecord>::kInvalidIndex) {
        oPending.SetDataSize(from);
        return false;
    }
    memcpy(at, &delay, kDelaySize);
    memcpy(at + kDelaySize, record, size);
    iDelayedBytesMoved += entrySize;
    return true;
}

bool MessageManager::MergePending()
{
    uint32_t const count = aPending.GetCount();
    if (count == 0)
        return true;
    uint32_t const pendingSize = oPending.GetSize();
    uint32_t const listSize = oDelayedList.GetSize();
    // The room was made when the records were kept.
    if (oDelayedList.AppendRoom(pendingSize) == nullptr) {
        Log::Warning(LogCategory::kScripting, "No room to merge delayed AI messages, kept for later");
        return false;
    }
    PendingRecord *records = aPending.GetData();
    std::sort(records, records + count, [](PendingRecord const &a, PendingRecord const &b) {
        ++iDelayedComparisons;
        return a.fDelay < b.fDelay || (a.fDelay == b.fDelay && a.iOffset < b.iOffset);
    });
    unsigned char *data = oDelayedList.GetData();
    unsigned char const *pending = oPending.GetData();
    // The records up to the first of a greater delay than the least pending
    // stay where they are.
    uint32_t write = oDelayedList.GetReadCursorPosition();
    while (write + kDelaySize + 2 <= listSize) {
        float delay;
        memcpy(&delay, data + write, kDelaySize);
        ++iDelayedComparisons;
        if (delay > records[0].fDelay)
            break;
        write += DelayedEntrySize(data + write);
    }
    if (write > listSize)
        write = listSize;
    // The rest moves up by the pending size, and comes back down record by
    // record, each pending record placed before the first of a greater
    // delay. What is written never reaches what is still to be read.
    memmove(data + write + pendingSize, data + write, listSize - write);
    iDelayedBytesMoved += listSize - write;
    uint32_t read = write + pendingSize;
    uint32_t const end = listSize + pendingSize;
    uint32_t next = 0;
    auto const place = [&](PendingRecord const &record) {
        uint32_t const size = DelayedEntrySize(pending + record.iOffset);
        memcpy(data + write, pending + record.iOffset, size);
        write += size;
        iDelayedBytesMoved += size;
    };
    while (next < count && read + kDelaySize + 2 <= end) {
        float delay;
        memcpy(&delay, data + read, kDelaySize);
        while (next < count && (++iDelayedComparisons, delay > records[next].fDelay))
            place(records[next++]);
        uint32_t size = DelayedEntrySize(data + read);
        if (size > end - read)
            size = end - read;
        memmove(data + write, data + read, size);
        write += size;
        read += size;
        iDelayedBytesMoved += size;
    }
    // Past the last listed record (or its few bytes too short to hold a
    // delay and a length) the rest go in order; once all are placed, the
    // records left stand where they are.
    while (next < count)
        place(records[next++]);
    oPending.Empty(false);
    aPending.RemoveAll(false);
    return true;
}

bool MessageManager::PostAIMessage(void const *target, char const *model, AIMessageType kind, float delay)
{
    if (!BuildRecord(target, model, kind)) {
        ClearPushedArguments();
        return false;
    }
    CommandBuffer record;
    record.Reserve(oRecord.GetSize() + oArguments.GetSize());
    record.AddData(oRecord.GetSize(), oRecord.GetData());
    record.AddData(oArguments.GetSize(), oArguments.GetData());
    InsertDelayed(delay, record.GetData(), record.GetSize());
    ClearPushedArguments();
    return true;
}

bool MessageManager::SendAIMessageBuffer(CommandBuffer const *buffer)
{
    if (buffer == nullptr || buffer->GetSize() == 0)
        return true;
    // Records from elsewhere are checked whole before they are queued: each
    // must lie inside the buffer and be of a known kind.
    uint32_t offset = 0;
    while (offset < buffer->GetSize()) {
        uint32_t const length = ReadU16At(*buffer, offset);
        uint8_t const kind = offset + 2 < buffer->GetSize() ? *buffer->GetData(offset + 2) : 0;
        bool const known = IsObjectKind(kind) || IsUserKind(kind) || kind == eAIMessageTypeSceneUsersHandler;
        if (offset + 2 > buffer->GetSize() || offset + 2 + length > buffer->GetSize() || !known) {
            Log::Warning(LogCategory::kScripting, "Malformed AI message buffer refused");
            return false;
        }
        offset += 2 + length;
    }
    uint32_t const from = oQueue.GetSize();
    if (!oQueue.AddData(buffer->GetSize(), buffer->GetData()))
        return false;
    AfterQueueing(oQueue, false, from, oQueue.GetSize());
    return true;
}

// ---------------------------------------------------------------------------
// Delivery

bool MessageManager::UpdateAIPendingMessages(float dt)
{
    MergePending();
    uint32_t const start = oDelayedList.GetReadCursorPosition();
    uint32_t offset = start;
    uint32_t movedEnd = start;
    while (offset + kDelaySize + 2 <= oDelayedList.GetSize()) {
        uint32_t const recordSize = 2 + ReadU16At(oDelayedList, offset + kDelaySize);
        if (offset + kDelaySize + recordSize > oDelayedList.GetSize())
            break;
        float delay;
        memcpy(&delay, oDelayedList.GetData(offset), kDelaySize);
        float const remaining = delay - dt;
        if (remaining < 0.0f) {
            oQueue.AddData(recordSize, oDelayedList.GetData(offset + kDelaySize));
            movedEnd = offset + kDelaySize + recordSize;
        } else {
            memcpy(oDelayedList.GetData(offset), &remaining, kDelaySize);
        }
        offset += kDelaySize + recordSize;
    }
    // Due records lie at the front: the list is sorted by delay.
    if (movedEnd > start)
        oDelayedList.RemoveMid(start, movedEnd);
    fMaxDelay -= dt;
    if (fMaxDelay <= 0.0f)
        fMaxDelay = 0.0f;
    return true;
}

[[gnu::always_inline]] inline bool MessageManager::ReadName(AIMessageArgument const &argument, char *slot)
{
    if (argument.iTag != eTagString)
        return false;
    char const *text = argument.pText;
    // The record gives the name's size; only a long one is measured, since
    // a zero inside it may end it within the slot.
    size_t length = argument.iTextSize;
    if (length >= kNameSlotSize && text != nullptr)
        length = strlen(text);
    if (length >= kNameSlotSize) {
        Log::WarningF(LogCategory::kScripting, "AI message name of %zu characters refused (max %u)", length,
                      kNameSlotSize - 1);
        return false;
    }
    memcpy(slot, text != nullptr ? text : "", length + 1);
    return true;
}

[[gnu::always_inline]] inline bool MessageManager::ReadArgument(AIMessageArgument const &argument,
                                                                AIVariable &out)
{
    switch (argument.iTag) {
    case eTagNil:
        out.SetType(AIVariable::eTypeNil);
        return true;
    case eTagBoolean:
        out.SetBooleanValue(argument.bBoolean);
        return true;
    case eTagString:
        out.SetStringValue(String(argument.pText != nullptr ? argument.pText : ""));
        return true;
    case eTagObject:
        out.SetObjectValue(AIVariable::ResolveObject(argument.iSceneID, argument.iObjectID));
        return true;
    default:
        // Every integer tag and floats.
        out.SetNumberValue(argument.fNumber);
        return true;
    }
}

// Reads the record whose length field is at `recordStart` and delivers it.
// The cursor stands at the record's end on return (before the handler
// runs, so that messages sent by the handler are inserted after this
// record).
bool MessageManager::DeliverRecord(Game *game, uint32_t recordStart, uint32_t recordEnd)
{
    AIMessageRecordReader reader;
    bool const opened = reader.Open(oQueue.GetData(), oQueue.GetSize(), recordStart);
    MoveCursorTo(oQueue, recordEnd);
    if (!opened)
        return false;
    uint8_t const kind = reader.GetKind();
    // Only the target lookup below reads it: a nested delivery started by
    // the handler may reuse it.
    // Messages in a row mostly name one model: the text kept from the last
    // record is taken again when the record holds it whole (the kept text
    // has no zero inside, so neither has a record that matches it).
    uint32_t const modelSize = reader.GetModelSize();
    if (sDeliveryModel.GetLength() != modelSize ||
        !MessageManagerSameText(sDeliveryModel.GetBuffer(), reader.GetModel(), modelSize))
        sDeliveryModel = reader.GetModel();
    String const &model = sDeliveryModel;
    AIInstance *instance = nullptr;
    if (IsObjectKind(kind))
        instance = GetObjectAIInstance(game, reader.GetTarget(), reader.GetTargetObject(), model);
    else if (IsUserKind(kind))
        instance = GetPlayerAIInstance(game, reader.GetTarget(), model);
    if (instance == nullptr)
        return false;

    uint32_t const level = uint32_t(iNestingLevel);
    char *name = aNameSlots[level];
    AIVariable *slots = &aArgumentSlots[level * kMaxArguments];
    // A state change reads its name only; a variable set one value.
    uint32_t const values = IsHandlerKind(kind) ? kMaxArguments - 1 : IsVariableKind(kind) ? 1 : 0;
    // The name first, then at most `values` values, read straight from the
    // record into the level's slots (a variable's value too).
    AIMessageArgument argument;
    if (!reader.ReadArgument(argument) || !ReadName(argument, name))
        return false;
    // The count bounds the values too, so that the end of a record is not
    // looked for past its last argument.
    uint32_t const announced = reader.GetArgumentCount() - reader.GetArgumentsRead();
    uint32_t const wanted = announced < values ? announced : values;
    uint32_t filled = 0;
    while (filled < wanted && reader.ReadArgument(argument))
        ReadArgument(argument, slots[filled++]);

    if (IsHandlerKind(kind)) {
        instance->CallHandler(name, static_cast<unsigned char>(filled), slots);
        return true;
    }
    if (IsVariableKind(kind)) {
        AIVariable *variable = instance->GetVariable(String(name));
        if (variable == nullptr || filled == 0)
            return true;
        switch (slots[0].GetType()) {
        case AIVariable::eTypeBoolean:
        case AIVariable::eTypeNumber:
        case AIVariable::eTypeString:
        case AIVariable::eTypeObject:
            *variable = slots[0];
            break;
        default:
            break;
        }
        return true;
    }
    instance->CallState(name);
    return true;
}

bool MessageManager::FlushAIMessages()
{
    Kernel *kernel = Kernel::GetInstance();
    Game *game = kernel != nullptr ? kernel->GetCurrentGame() : nullptr;
    if (game == nullptr)
        return false;
    ++iNestingLevel;
    if (iNestingLevel >= int16_t(kMaxNestingLevels)) {
        Log::WarningF(LogCategory::kScripting, "Too many recursive events flushing calls (max %d), ignored.",
                      int(kMaxNestingLevels));
        --iNestingLevel;
        return true;
    }

    bool const wasDelivering = IsDelivering();
    uint32_t const start = wasDelivering ? oQueue.GetReadCursorPosition() : 0;
    iFlags |= kFlagDelivering;
    MoveCursorTo(oQueue, start);
    uint32_t const sizeAtStart = oQueue.GetSize();
    uint32_t bounces = 0;
    bool limited = false;

    while (oQueue.GetReadCursorPosition() < oQueue.GetSize()) {
        uint32_t const recordStart = oQueue.GetReadCursorPosition();
        if (recordStart >= sizeAtStart && ++bounces >= iMaxBouncesPerFrame) {
            limited = true;
            break;
        }
        iInsertionOffset = 0;
        CleanQueuedRecord(recordStart);
        if (pFlushCallback != nullptr && pFlushCallback(&oQueue, pFlushCallbackUser)) {
            // Handled elsewhere (sent over the network). A hook that did not
            // move past the record would make this loop spin: skip it.
            uint32_t const next = recordStart + 2 + ReadU16At(oQueue, recordStart);
            if (oQueue.GetReadCursorPosition() <= recordStart) {
                Log::Warning(LogCategory::kScripting,
                             "AI message flush hook did not consume its record, skipped");
                oQueue.IncReadCursorPosition(2 + ReadU16At(oQueue, recordStart));
            }
            uint32_t const reached = oQueue.GetReadCursorPosition();
            if (reached != next) {
                // Records are read from elsewhere than a record's start
                // from now on: those after this one are rewritten against
                // the objects that went, as they were framed until now.
                MoveCursorTo(oQueue, next);
                CleanGone();
                MoveCursorTo(oQueue, reached);
            }
            continue;
        }
        uint32_t recordEnd = recordStart + 2 + ReadU16At(oQueue, recordStart);
        if (recordEnd > oQueue.GetSize())
            recordEnd = oQueue.GetSize();
        if (!DeliverRecord(game, recordStart, recordEnd))
            MoveCursorTo(oQueue, recordEnd);
    }

    if (!limited) {
        oQueue.SetDataSize(start < oQueue.GetSize() ? start : oQueue.GetSize());
    } else {
        oQueue.RemoveMid(start, oQueue.GetReadCursorPosition());
        Log::Warning(LogCategory::kScripting,
                     "New messages limit per frame reached, delaying some messages to next frame");
    }
    MoveCursorTo(oQueue, start);
    if (!wasDelivering)
        iFlags &= ~kFlagDelivering;
    --iNestingLevel;
    ForgetGoneIfIdle();
    return true;
}

AIInstance *MessageManager::GetObjectAIInstance(Game *game, unsigned sceneID, unsigned objectID,
                                                String const &model) const
{
    if (objectID == 0 || pObjectFinder == nullptr)
        return nullptr;
    AIInstance *instance = pObjectFinder(game, sceneID, objectID, model);
    return instance != nullptr && instance->IsEnabled() ? instance : nullptr;
}

AIInstance *MessageManager::GetPlayerAIInstance(Game *game, unsigned userID, String const &model) const
{
    if (pPlayerFinder == nullptr)
        return nullptr;
    AIInstance *instance = pPlayerFinder(game, userID, model);
    return instance != nullptr && instance->IsEnabled() ? instance : nullptr;
}

// ---------------------------------------------------------------------------
// Rewriting queued records

void MessageManager::InvalidateObjectReferences(Object const *object)
{
    if (object == nullptr)
        return;
    uint32_t sceneID = 0;
    uint32_t objectID = 0;
    if (!AIVariable::IdentifyObject(object, sceneID, objectID) || objectID == 0)
        return;
    uint64_t const unread = uint64_t(UnreadSize(oQueue)) + UnreadSize(oDelayedList) + oPending.GetSize();
    if (unread == 0) {
        ForgetGoneIfIdle();
        return;
    }
    uint64_t const key = GoneKey(sceneID, objectID);
    if (bRewriteAtOnce || (!oGone.Contains(key) && !oGone.AddIfNotPresent(key))) {
        // Rewritten now, for this object alone.
        auto const same = [key](uint64_t other) { return other == key; };
        iRecordsChecked += CleanQueueAndDelayed(oQueue, oDelayedList, oPending, same);
        return;
    }
    if (oGone.GetCount() * kUnreadBytesPerGoneObject > unread)
        CleanGone();
}

void MessageManager::RenameUsers(CommandBuffer &buffer, bool delayed, uint32_t oldID, uint32_t newID)
{
    uint32_t offset = buffer.GetReadCursorPosition();
    uint32_t const prefix = delayed ? kDelaySize : 0;
    while (offset + prefix + kRecordHeaderSize <= buffer.GetSize()) {
        uint32_t const recordStart = offset + prefix;
        uint32_t const end = recordStart + 2 + ReadU16At(buffer, recordStart);
        if (end > buffer.GetSize())
            return;
        uint8_t const kind = *buffer.GetData(recordStart + 2);
        uint32_t const target = recordStart + kRecordHeaderSize;
        if ((IsUserKind(kind) || kind == eAIMessageTypeSceneUsersHandler) &&
            ReadU32At(buffer, target) == oldID)
            WriteU32At(buffer, target, newID);
        offset = end;
    }
}

void MessageManager::ChangePlayerIDReferences(unsigned oldID, unsigned newID)
{
    RenameUsers(oQueue, false, oldID, newID);
    RenameUsers(oDelayedList, true, oldID, newID);
    RenameUsers(oPending, true, oldID, newID);
}

bool MessageManager::BackupObjectAIMessages(CommandBuffer *out)
{
    if (out == nullptr)
        return false;
    out->Empty(false);
    if (IsDelivering())
        return false;
    MergePending();
    CleanGone();
    CommandBuffer kept;
    uint32_t offset = oQueue.GetReadCursorPosition();
    while (offset + kRecordHeaderSize <= oQueue.GetSize()) {
        uint32_t const end = offset + 2 + ReadU16At(oQueue, offset);
        if (end > oQueue.GetSize())
            break;
        if (IsObjectKind(*oQueue.GetData(offset + 2))) {
            out->Write_float(0.0f);
            out->AddData(end - offset, oQueue.GetData(offset));
        } else {
            kept.AddData(end - offset, oQueue.GetData(offset));
        }
        offset = end;
    }
    oQueue.SetDataSize(oQueue.GetReadCursorPosition());
    oQueue.AddData(kept.GetSize(), kept.GetData());

    kept.Empty(false);
    offset = oDelayedList.GetReadCursorPosition();
    while (offset + kDelaySize + kRecordHeaderSize <= oDelayedList.GetSize()) {
        uint32_t const end = offset + kDelaySize + 2 + ReadU16At(oDelayedList, offset + kDelaySize);
        if (end > oDelayedList.GetSize())
            break;
        CommandBuffer *to = IsObjectKind(*oDelayedList.GetData(offset + kDelaySize + 2)) ? out : &kept;
        to->AddData(end - offset, oDelayedList.GetData(offset));
        offset = end;
    }
    oDelayedList.SetDataSize(oDelayedList.GetReadCursorPosition());
    oDelayedList.AddData(kept.GetSize(), kept.GetData());
    return true;
}

bool MessageManager::RestoreObjectAIMessages(CommandBuffer *in)
{
    if (in == nullptr)
        return false;
    uint32_t offset = 0;
    while (offset + kDelaySize + 2 <= in->GetSize()) {
        uint32_t const size = 2 + ReadU16At(*in, offset + kDelaySize);
        if (offset + kDelaySize + size > in->GetSize())
            break;
        float delay;
        memcpy(&delay, in->GetData(offset), kDelaySize);
        InsertDelayed(delay, in->GetData(offset + kDelaySize), size);
        offset += kDelaySize + size;
    }
    in->Empty(false);
    MoveCursorTo(*in, 0);
    return true;
}

} // namespace Tovarin::EngineCore
