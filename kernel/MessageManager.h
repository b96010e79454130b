#pragma once

#include "foundation/Array.h"
#include "foundation/IndexedArray.h"
#include "foundation/String.h"
#include "kernel/CommandBuffer.h"
#include "script/AIVariable.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class AIInstance;
struct AIMessageArgument;
class Game;
class Object;

// A game's queue of AI messages: requests to call a handler of an AI model,
// to change its state or to set one of its variables, addressed to the model
// of an object or of a user. Messages are compact records in command
// buffers; the game delivers them once per frame (UpdateAIPendingMessages,
// then FlushAIMessages).
//
// Record: u16 length L of what follows, u8 kind, the target (object: u32
// scene ID and u32 object ID; user: u32 user ID; kind 34: u32 scene ID),
// the model name (u32 length with the zero, bytes, zero), u8 argument count
// and the tagged arguments. The first argument is the handler, state or
// variable name. An object argument (tag 10) is stored as its scene ID and
// object ID, never as an address, so records from elsewhere (the network)
// cannot name memory of this process.
class MessageManager
{
public:
    enum AIMessageType : uint8_t
    {
        eAIMessageTypeObjectHandler = 1,
        eAIMessageTypeObjectState = 2,
        eAIMessageTypeObjectVariable = 4,
        eAIMessageTypeUserHandler = 17,
        eAIMessageTypeUserState = 18,
        eAIMessageTypeUserVariable = 20,
        eAIMessageTypeSceneUsersHandler = 34,
    };
    // Added to a kind, marks a user target.
    static constexpr uint8_t kUserTargetBit = 0x10;

    enum ArgumentTag : uint8_t
    {
        eTagNil = 0,
        eTagBoolean = 1,
        eTagInt8 = 2,
        eTagUInt8 = 3,
        eTagInt16 = 4,
        eTagUInt16 = 5,
        eTagInt32 = 6,
        eTagUInt32 = 7,
        eTagFloat = 8,
        eTagString = 9,
        eTagObject = 10,
    };

    static constexpr uint32_t kMaxArguments = 255;
    static constexpr uint32_t kMaxNestingLevels = 32;
    static constexpr uint32_t kDefaultMaxBouncesPerFrame = 512;
    static constexpr uint32_t kNameSlotSize = 255;
    static constexpr uint32_t kMaxRecordLength = 0xFFFF;

    using FlushCallback = bool (*)(CommandBuffer *queue, void *user);

    // How targets are found and named. The game installs them: the object
    // finder gives the first AI instance of the named model (its Lua name)
    // on the object of (scene ID, object ID) of the game, when the object is
    // active (or handles AI events while inactive) and has an AI controller;
    // the player finder does the same for a user ID; the player identifier
    // gives a user's ID and the ID of its scene. Without them no target is
    // found and users cannot be addressed.
    using ObjectInstanceFinder = AIInstance *(*)(Game *game, uint32_t sceneID, uint32_t objectID,
                                                 String const &model);
    using PlayerInstanceFinder = AIInstance *(*)(Game *game, uint32_t userID, String const &model);
    using PlayerIdentifier = bool (*)(void const *player, uint32_t &userID, uint32_t &sceneID);
    static void SetTargetFinders(ObjectInstanceFinder objects, PlayerInstanceFinder players,
                                 PlayerIdentifier identifier);

    // A game passes itself, so that script code running for the kernel's
    // current game finds this manager (GetCurrentGameMessageManager).
    explicit MessageManager(Game *game = nullptr);
    // Copies hold the same queues, settings and hook; the game's own manager
    // stays the one GetGameMessageManager finds.
    MessageManager(MessageManager const &other);
    MessageManager &operator=(MessageManager const &other);
    ~MessageManager();

    static MessageManager *GetGameMessageManager(Game const *game);
    static MessageManager *GetCurrentGameMessageManager();

    void Reset();
    void SetMaxMessageBouncePerFrame(unsigned count) { iMaxBouncesPerFrame = count; }
    void SetPrioritizeEventBounces(bool prioritize);

    void PushMessageArgument(bool value);
    void PushMessageArgument(float value);
    void PushMessageArgument(char const *text);
    void PushMessageArgument(Object const *object);
    void PushMessageArgument();
    uint32_t GetPushedArgumentCount() const { return iPushedArgumentCount; }

    bool SendAIMessage(void const *target, char const *model, AIMessageType kind);
    // The scene users handler's message for the scene of that ID, queued
    // whether anyone is in the scene or not.
    bool SendSceneAIMessage(uint32_t sceneID, char const *model);
    bool PostAIMessage(void const *target, char const *model, AIMessageType kind, float delay);
    bool SendAIMessageBuffer(CommandBuffer const *buffer);

    bool UpdateAIPendingMessages(float dt);
    bool FlushAIMessages();

    void SetAIMessageFlushCallback(FlushCallback callback, void *user);

    // Queued and delayed records naming the object (as target or as an
    // object argument) come to name nothing (scene and object ID zero), as
    // though they were rewritten now. They are rewritten when next read: the
    // object's IDs are kept until then, so that destroying n objects costs
    // O(n) in all, not n times the queue.
    void InvalidateObjectReferences(Object const *object);
    void ChangePlayerIDReferences(unsigned oldID, unsigned newID);

    bool BackupObjectAIMessages(CommandBuffer *out);
    bool RestoreObjectAIMessages(CommandBuffer *in);

    AIInstance *GetObjectAIInstance(Game *game, unsigned sceneID, unsigned objectID,
                                    String const &model) const;
    AIInstance *GetPlayerAIInstance(Game *game, unsigned userID, String const &model) const;

    // Read access for the network layer and tests, with the records of
    // objects that went rewritten.
    CommandBuffer const &GetQueue();
    CommandBuffer const &GetDelayedList();
    float GetMaxDelay() const { return fMaxDelay; }
    bool IsDelivering() const { return (iFlags & kFlagDelivering) != 0; }
    int GetNestingLevel() const { return iNestingLevel; }

    // Records looked at for objects that went, on this thread: read by tests
    // of how the work of destroying objects grows with the queue.
    static uint64_t GetRecordsChecked() { return iRecordsChecked; }
    // Bytes of delayed records written or moved, and delays compared, to
    // give posted records their place, on this thread: read by tests of how
    // the work of posting grows with the delayed list.
    static uint64_t GetDelayedBytesMoved() { return iDelayedBytesMoved; }
    static uint64_t GetDelayedComparisons() { return iDelayedComparisons; }

private:
    // The objects that went since the buffers were last rewritten against
    // them, as (scene ID << 32 | object ID) keys, each once.
    struct GoneKeyHash
    {
        static uint32_t Of(uint64_t const &key) { return uint32_t(key) ^ uint32_t(key >> 32); }
    };
    using GoneObjects = IndexedArray<uint64_t, GoneKeyHash>;

    static constexpr uint8_t kFlagDelivering = 0x1;
    static constexpr uint8_t kFlagPrioritizeBounces = 0x2;

    // A record's header before it is written: see MeasureRecord.
    struct RecordHead
    {
        char const *pName = nullptr;
        uint32_t iNameSize = 0;
        uint16_t iLength = 0;
        uint8_t iKind = 0;
        uint32_t iFirst = 0;
        uint32_t iSecond = 0;
        uint32_t iHeadSize = 0;
    };
    // `sceneID`, when given, is the target of a scene users record.
    bool MeasureRecord(void const *target, char const *model, AIMessageType kind, uint32_t const *sceneID,
                       RecordHead &head) const;
    void WriteRecordHead(RecordHead const &head, unsigned char *at) const;
    bool BuildRecord(void const *target, char const *model, AIMessageType kind,
                     uint32_t const *sceneID = nullptr);
    // Queues the record BuildRecord made with the pushed arguments.
    bool QueueBuiltRecord();
    void ClearPushedArguments();
    bool InsertDelayed(float delay, unsigned char const *record, uint32_t size);
    // Places a record in the delayed list now, before the first record of
    // a greater delay: where, or a value past the list's size when it
    // cannot grow.
    uint32_t InsertInDelayedList(float delay, unsigned char const *record, uint32_t size);
    // Keeps a record for the delayed list in the pending buffer, with room
    // made in the list for it, so that merging it needs no memory.
    bool AddPending(float delay, unsigned char const *record, uint32_t size);
    // Gives the pending records their places in the delayed list, in one
    // pass. False, with the records kept pending, when the list has no room.
    bool MergePending();
    bool DeliverRecord(Game *game, uint32_t recordStart, uint32_t recordEnd);
    // One argument of a record read by AIMessageRecordReader: a name into
    // a name slot, a value into an engine value.
    static bool ReadName(AIMessageArgument const &argument, char *slot);
    static bool ReadArgument(AIMessageArgument const &argument, AIVariable &out);
    // Rewrites both buffers from their read cursors against the objects
    // that went, all but the records starting in [skipFrom, skipTo) of the
    // buffer `skipIn` (records just queued), and empties the set.
    void CleanGone(CommandBuffer const *skipIn = nullptr, uint32_t skipFrom = 0, uint32_t skipTo = 0);
    // Rewrites the queue's record at `recordStart` before it is read.
    void CleanQueuedRecord(uint32_t recordStart);
    // Called once records starting in [from, to) of `buffer` are queued:
    // they are new, so an object of the set they name has come back since
    // it went. The older records are rewritten first, and the set emptied.
    void AfterQueueing(CommandBuffer const &buffer, bool delayed, uint32_t from, uint32_t to);
    // Empties the set when no unread record is left.
    void ForgetGoneIfIdle();
    void RenameUsers(CommandBuffer &buffer, bool delayed, uint32_t oldID, uint32_t newID);
    void CopyFrom(MessageManager const &other);
    void Register(Game *game);

    CommandBuffer oQueue;
    CommandBuffer oDelayedList;
    // Delayed records posted below the greatest delay queued since the list
    // was last read, in posting order, laid out as in the list; and where
    // each starts, with its delay. While records are pending the greatest
    // delay only grows, so none of them can share a delay with a record
    // listed after it was posted: merged in order of delay, and in posting
    // order for equal delays, after the listed records of the same delay,
    // they take the places they would have taken one at a time.
    struct PendingRecord
    {
        float fDelay;
        uint32_t iOffset;
    };
    CommandBuffer oPending;
    Array<PendingRecord> aPending;
    CommandBuffer oArguments;
    CommandBuffer oRecord;
    uint32_t iMaxBouncesPerFrame = kDefaultMaxBouncesPerFrame;
    Array<AIVariable> aArgumentSlots;
    char aNameSlots[kMaxNestingLevels][kNameSlotSize];
    float fMaxDelay = 0.0f;
    uint8_t iPushedArgumentCount = 0;
    uint8_t iFlags = 0;
    int16_t iNestingLevel = -1;
    uint32_t iInsertionOffset = 0;
    FlushCallback pFlushCallback = nullptr;
    void *pFlushCallbackUser = nullptr;
    Game *pGame = nullptr;
    // The model name of the record being delivered, kept between records so
    // that messages to models of the same name length reuse its storage.
    // Scratch only: not copied.
    String sDeliveryModel;
    GoneObjects oGone;
    // A record whose object target runs past its end is queued: the
    // rewrite of its target reaches the record after it, so that rewrites
    // for different objects do not commute. Objects that go are then
    // rewritten at once, one at a time.
    bool bRewriteAtOnce = false;
    static inline thread_local uint64_t iRecordsChecked = 0;
    static inline thread_local uint64_t iDelayedBytesMoved = 0;
    static inline thread_local uint64_t iDelayedComparisons = 0;
};

} // namespace Tovarin::EngineCore
