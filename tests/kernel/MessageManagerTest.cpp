#include "foundation/Memory.h"
#include "script/AIScriptTestSupport.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using namespace Tovarin::EngineCore;
using namespace Tovarin::EngineCore::ScriptTest;

namespace {

// A user with a "Mailbox" AI whose handlers trace what they receive, and
// an object with the same model.
class MessageManagerTest : public ScriptFixture
{
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        gTest = this;
        lua_State *L = pStack->GetLuaState();
        lua_register(L, "trace", Trace);
        lua_register(L, "flush", Flush);

        pModel = NewModel("Players/Mailbox");
        AddVariable(pModel, "value", AIVariable::eTypeNumber);
        AddHandler(
            pModel, "onMsg", "a, b, c, d, e",
            "trace(tostring(a) .. ',' .. tostring(b) .. ',' .. tostring(c) .. ',' .. type(d) .. ',' .. "
            "tostring(e))");
        AddHandler(pModel, "onEcho", "", "trace('echo') this.sendEvent('onEcho')");
        AddHandler(
            pModel, "onDeep", "",
            "depth = (depth or 0) + 1 trace('deep') if depth < 33 then this.sendEvent('onDeep') flush() end");
        AddHandler(pModel, "onRelay", "", "trace('relay') this.sendEvent('onMsg', 'relayed')");

        pUserInstance = NewInstance(pModel);
        pUserInstance->SetPlayer(oUser.AsPlayer());
        ObjectWorld::Get().hUserInstances[{oUser.iUserID, "Mailbox"}] = pUserInstance;

        pObject = NewObject(7, 70);
        pObjectInstance = NewInstance(pModel);
        pObjectInstance->SetObject(pObject);
        ObjectWorld::Get().hObjectInstances[{7, 70, "Mailbox"}] = pObjectInstance;
    }

    static int Trace(lua_State *L)
    {
        gTest->aTrace.push_back(lua_tostring(L, 1));
        return 0;
    }
    static int Flush(lua_State *)
    {
        gTest->pMessages->FlushAIMessages();
        return 0;
    }

    void SendToUser(char const *handler, char const *text = nullptr, bool post = false, float delay = 0)
    {
        pMessages->PushMessageArgument(handler);
        if (text != nullptr)
            pMessages->PushMessageArgument(text);
        if (post)
            EXPECT_TRUE(pMessages->PostAIMessage(&oUser, "Players/Mailbox",
                                                 MessageManager::eAIMessageTypeUserHandler, delay));
        else
            EXPECT_TRUE(pMessages->SendAIMessage(&oUser, "Players/Mailbox",
                                                 MessageManager::eAIMessageTypeUserHandler));
    }

    // Records naming `argument` as an object argument after the handler name,
    // to the object `target` (kinds 1, 2) or to the user; posted with a
    // delay that is not negative.
    void SendNaming(MessageManager::AIMessageType kind, Object const *target, Object const *argument,
                    float delay = -1.0f, char const *handler = "onMsg")
    {
        pMessages->PushMessageArgument(handler);
        pMessages->PushMessageArgument(argument);
        void const *to =
            kind == MessageManager::eAIMessageTypeUserHandler ? static_cast<void const *>(&oUser) : target;
        if (delay >= 0.0f)
            EXPECT_TRUE(pMessages->PostAIMessage(to, "Mailbox", kind, delay));
        else
            EXPECT_TRUE(pMessages->SendAIMessage(to, "Mailbox", kind));
    }

    void Gone(Object *object)
    {
        pMessages->InvalidateObjectReferences(object);
        ObjectWorld::Get().hObjects[object].bAlive = false;
    }

    // The object sVanishing goes, and its IDs come back at once.
    static int Vanish(lua_State *)
    {
        gTest->Gone(sVanishing);
        gTest->NewObject(7, 71);
        return 0;
    }

    static inline MessageManagerTest *gTest = nullptr;
    static inline Object *sVanishing = nullptr;
    FakeUser oUser{5, 0};
    AIModel *pModel = nullptr;
    AIInstance *pUserInstance = nullptr;
    AIInstance *pObjectInstance = nullptr;
    Object *pObject = nullptr;
    std::vector<std::string> aTrace;
};

TEST_F(MessageManagerTest, RecordsKeepOnlyTheModelNameAndCountTheHandlerAsAnArgument)
{
    pMessages->PushMessageArgument("onMsg");
    pMessages->PushMessageArgument(2.0f);
    ASSERT_TRUE(
        pMessages->SendAIMessage(pObject, "Folder/Sub/Mailbox", MessageManager::eAIMessageTypeObjectHandler));
    CommandBuffer queue = pMessages->GetQueue();
    EXPECT_EQ(queue.Read_uint16(), queue.GetSize() - 2);
    EXPECT_EQ(queue.Read_uint8(), 1u);
    EXPECT_EQ(queue.Read_uint32(), 7u);
    EXPECT_EQ(queue.Read_uint32(), 70u);
    EXPECT_STREQ(queue.Read_string(), "Mailbox");
    EXPECT_EQ(queue.Read_uint8(), 2u);
    EXPECT_EQ(pMessages->GetPushedArgumentCount(), 0u);
}

// The same message as bytes written from the layout by hand: appended to
// the queue (its header written straight into the queue), posted (the
// delayed list: its delay, then the record) and sent to a scene's users
// (its header assembled in the record buffer first) all carry them.
TEST_F(MessageManagerTest, EveryWayOfQueueingWritesTheSameRecordBytes)
{
    auto const u32 = [](uint32_t value) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    auto const text = [&](std::string const &value) {
        return u32(uint32_t(value.size() + 1)) + value + '\0';
    };
    auto const record = [&](uint8_t kind, uint32_t target) {
        std::string body(1, char(kind));
        body += u32(target);
        body += text("Mailbox");
        body += char(5);
        body += char(9) + text("onMsg");
        body += char(8) + std::string("\x00\x00\x20\x40", 4); // 2.5f
        body += char(9) + text("ab");
        body += char(0);
        body += std::string("\x01\x01", 2);
        std::string out;
        out += char(body.size() & 0xFF);
        out += char(body.size() >> 8);
        return out + body;
    };
    auto const push = [&] {
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument(2.5f);
        pMessages->PushMessageArgument("ab");
        pMessages->PushMessageArgument();
        pMessages->PushMessageArgument(true);
    };
    auto const bytes = [](CommandBuffer const &buffer, uint32_t from) {
        return std::string(reinterpret_cast<char const *>(buffer.GetData(from)), buffer.GetSize() - from);
    };

    push();
    ASSERT_TRUE(
        pMessages->SendAIMessage(&oUser, "Players/Mailbox", MessageManager::eAIMessageTypeUserHandler));
    std::string const user = record(17, 5);
    EXPECT_EQ(bytes(pMessages->GetQueue(), 0), user);

    push();
    ASSERT_TRUE(pMessages->SendSceneAIMessage(9, "Players/Mailbox"));
    EXPECT_EQ(bytes(pMessages->GetQueue(), 0), user + record(34, 9));

    push();
    ASSERT_TRUE(
        pMessages->PostAIMessage(&oUser, "Players/Mailbox", MessageManager::eAIMessageTypeUserHandler, 0.5f));
    EXPECT_EQ(bytes(pMessages->GetDelayedList(), 0), std::string("\x00\x00\x00\x3F", 4) + user);

    // A record whose arguments are one byte: a lone nil.
    uint32_t const queued = pMessages->GetQueue().GetSize();
    pMessages->PushMessageArgument();
    ASSERT_TRUE(pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserHandler));
    std::string lone(1, char(17));
    lone += u32(5) + text("Mailbox") + char(1) + char(0);
    EXPECT_EQ(bytes(pMessages->GetQueue(), queued), std::string(1, char(lone.size())) + '\0' + lone);
}

TEST_F(MessageManagerTest, PostedMessagesWaitForTheirDelayAndEqualDelaysKeepTheirOrder)
{
    SendToUser("onMsg", "first", true, 0.5f);
    SendToUser("onMsg", "second", true, 0.5f);
    SendToUser("onMsg", "early", true, 0.2f);
    SendToUser("onMsg", "now", true, 0.0f);

    struct Frame
    {
        float dt;
        std::vector<std::string> delivered;
    };
    Frame const frames[] = {
        {0.0f, {}},
        {0.1f, {"now,nil,nil,nil,nil"}},
        {0.15f, {"early,nil,nil,nil,nil"}},
        {0.2f, {}},
        {0.1f, {"first,nil,nil,nil,nil", "second,nil,nil,nil,nil"}},
    };
    for (Frame const &frame : frames) {
        SCOPED_TRACE(frame.dt);
        aTrace.clear();
        pMessages->UpdateAIPendingMessages(frame.dt);
        ASSERT_TRUE(pMessages->FlushAIMessages());
        EXPECT_EQ(aTrace, frame.delivered);
    }
    EXPECT_EQ(pMessages->GetDelayedList().GetSize(), 0u);
    EXPECT_EQ(pMessages->GetMaxDelay(), 0.0f);
}

TEST_F(MessageManagerTest, ArgumentsOfEveryKindArriveAndDestroyedObjectsArriveAsNil)
{
    Object *victim = NewObject(0, 0x80000010u);
    auto send = [&](Object const *object) {
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument();
        pMessages->PushMessageArgument(true);
        pMessages->PushMessageArgument(2.5f);
        pMessages->PushMessageArgument(object);
        pMessages->PushMessageArgument("text");
        pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserHandler);
    };
    send(pObject);
    send(victim);
    // The victim goes away (its ID reused by a newcomer) before delivery.
    pMessages->InvalidateObjectReferences(victim);
    ObjectWorld::Get().hObjects[victim].bAlive = false;
    NewObject(0, 0x80000010u);

    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"nil,true,2.5,userdata,text", "nil,true,2.5,nil,text"}));
    EXPECT_EQ(pMessages->GetQueue().GetSize(), 0u);
}

TEST_F(MessageManagerTest, MessagesToADestroyedObjectAreDroppedEvenWhenItsIDIsReused)
{
    for (bool posted : {false, true}) {
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument("late");
        if (posted)
            pMessages->PostAIMessage(pObject, "Mailbox", MessageManager::eAIMessageTypeObjectHandler, 0.0f);
        else
            pMessages->SendAIMessage(pObject, "Mailbox", MessageManager::eAIMessageTypeObjectHandler);
    }
    pMessages->InvalidateObjectReferences(pObject);
    ObjectWorld::Get().hObjects[pObject].bAlive = false;
    Object *newcomer = NewObject(7, 70);
    AIInstance *heir = NewInstance(pModel);
    heir->SetObject(newcomer);
    ObjectWorld::Get().hObjectInstances[{7, 70, "Mailbox"}] = heir;

    pMessages->UpdateAIPendingMessages(0.1f);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_TRUE(aTrace.empty());

    // A message sent to the newcomer is delivered.
    pMessages->PushMessageArgument("onMsg");
    pMessages->SendAIMessage(newcomer, "Mailbox", MessageManager::eAIMessageTypeObjectHandler);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace.size(), 1u);
}

// Records written by hand from the layout, for the tests of objects that go:
// a handler record to the "Mailbox" model, its handler name, then one object
// argument.
std::string U32Bytes(uint32_t value)
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

std::string TextBytes(std::string const &value)
{
    return U32Bytes(uint32_t(value.size() + 1)) + value + '\0';
}

std::string FramedBytes(std::string const &body)
{
    return std::string(1, char(body.size() & 0xFF)) + char(body.size() >> 8) + body;
}

// Kind 1 or 2 to the object (scene, object), or kind 17 to user `scene`.
std::string NamingRecord(uint8_t kind, uint32_t scene, uint32_t object, char const *name, uint32_t argScene,
                         uint32_t argObject)
{
    std::string body(1, char(kind));
    body += U32Bytes(scene);
    if (kind != MessageManager::eAIMessageTypeUserHandler)
        body += U32Bytes(object);
    body += TextBytes("Mailbox") + char(2) + char(MessageManager::eTagString) + TextBytes(name);
    body += char(MessageManager::eTagObject) + U32Bytes(argScene) + U32Bytes(argObject);
    return FramedBytes(body);
}

std::string BufferBytes(CommandBuffer const &buffer)
{
    return std::string(reinterpret_cast<char const *>(buffer.GetData()), buffer.GetSize());
}

std::string FloatBytes(float value)
{
    std::string out(4, '\0');
    memcpy(out.data(), &value, 4);
    return out;
}

CommandBuffer BytesBuffer(std::string const &bytes)
{
    CommandBuffer buffer;
    buffer.AddData(uint32_t(bytes.size()), bytes.data());
    return buffer;
}

// What each reader of the queued records (the queue and the delayed list as
// read, the flush hook, the backup, a copy of the manager and delivery) sees
// of the records that name an object that went: the IDs zeroed as though
// every queued record had been rewritten at the moment the object went, and
// nothing rewritten in a record queued after it.
TEST_F(MessageManagerTest, RecordsNamingObjectsThatWentReadAsRewrittenWhenTheyWent)
{
    using Kind = MessageManager::AIMessageType;
    constexpr Kind kHandler = MessageManager::eAIMessageTypeObjectHandler;
    AddHandler(pModel, "onWho", "a", "trace(type(a))");
    AddHandler(pModel, "onVanish", "", "vanish()");
    lua_register(pStack->GetLuaState(), "vanish", Vanish);

    // This test's own class, through which the cases reach the fixture.
    using T = std::remove_pointer_t<decltype(this)>;
    struct Case
    {
        char const *pWhat;
        std::function<std::string(T &, Object *, Object *)> fRun;
        std::string sSeen;
    };
    auto const rec = [](uint32_t scene, uint32_t object, uint32_t argScene, uint32_t argObject) {
        return NamingRecord(1, scene, object, "onMsg", argScene, argObject);
    };
    // A is the object (7, 70), B the object (7, 71).
    std::vector<Case> const cases = {
        {"a target that went",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.Gone(a);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(0, 0, 7, 71)},
        {"an argument that went",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.Gone(b);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(7, 70, 0, 0)},
        {"a state change keeps its arguments",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(MessageManager::eAIMessageTypeObjectState, a, b);
             t.Gone(b);
             return BufferBytes(t.pMessages->GetQueue());
         },
         NamingRecord(2, 7, 70, "onMsg", 7, 71)},
        {"a user handler's argument",
         [](T &t, Object *, Object *b) {
             t.SendNaming(MessageManager::eAIMessageTypeUserHandler, nullptr, b);
             t.Gone(b);
             return BufferBytes(t.pMessages->GetQueue());
         },
         NamingRecord(17, 5, 0, "onMsg", 0, 0)},
        {"IDs that came back after the object went",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.Gone(b);
             t.SendNaming(kHandler, a, t.NewObject(7, 71));
             t.Gone(a);
             t.SendNaming(kHandler, t.NewObject(7, 70), nullptr);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(0, 0, 0, 0) + rec(0, 0, 7, 71) + rec(7, 70, 0, 0)},
        {"IDs that came back, posted and backed up",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.5f);
             t.Gone(b);
             t.SendNaming(kHandler, a, t.NewObject(7, 71), 0.25f);
             CommandBuffer backup;
             t.pMessages->BackupObjectAIMessages(&backup);
             t.Gone(a);
             t.pMessages->RestoreObjectAIMessages(&backup);
             return BufferBytes(t.pMessages->GetDelayedList());
         },
         FloatBytes(0.25f) + rec(7, 70, 7, 71) + FloatBytes(0.5f) + rec(7, 70, 0, 0)},
        {"IDs that came back in a buffer from elsewhere",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.Gone(b);
             CommandBuffer const outside = BytesBuffer(NamingRecord(1, 7, 70, "onMsg", 7, 71));
             t.pMessages->SendAIMessageBuffer(&outside);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(7, 70, 0, 0) + rec(7, 70, 7, 71)},
        {"the delayed list",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.5f);
             t.Gone(a);
             return BufferBytes(t.pMessages->GetDelayedList());
         },
         FloatBytes(0.5f) + rec(0, 0, 7, 71)},
        {"a delayed record posted below the greatest delay",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.5f);
             t.SendNaming(kHandler, b, a, 0.25f);
             t.Gone(a);
             return BufferBytes(t.pMessages->GetDelayedList());
         },
         FloatBytes(0.25f) + rec(7, 71, 0, 0) + FloatBytes(0.5f) + rec(0, 0, 7, 71)},
        // The backup leaves the list empty and the greatest delay as it was:
        // the next post is the only record left to rewrite, through a flush.
        {"the only record left was posted below the greatest delay",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.5f);
             CommandBuffer backup;
             t.pMessages->BackupObjectAIMessages(&backup);
             t.SendNaming(MessageManager::eAIMessageTypeUserHandler, nullptr, b, 0.25f);
             t.Gone(b);
             t.pMessages->FlushAIMessages();
             return BufferBytes(t.pMessages->GetDelayedList());
         },
         FloatBytes(0.25f) + NamingRecord(17, 5, 0, "onMsg", 0, 0)},
        {"posted, then due, then gone",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.0f);
             t.pMessages->UpdateAIPendingMessages(0.1f);
             t.Gone(b);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(7, 70, 0, 0)},
        {"posted, then gone, then due",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.0f);
             t.Gone(b);
             t.pMessages->UpdateAIPendingMessages(0.1f);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(7, 70, 0, 0)},
        {"the backup",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.Gone(b);
             CommandBuffer backup;
             t.pMessages->BackupObjectAIMessages(&backup);
             return BufferBytes(backup);
         },
         FloatBytes(0.0f) + rec(7, 70, 0, 0)},
        {"a copy of the manager",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.SendNaming(kHandler, b, a, 0.5f);
             t.Gone(a);
             MessageManager copy(*t.pMessages);
             return BufferBytes(copy.GetQueue()) + BufferBytes(copy.GetDelayedList());
         },
         rec(0, 0, 7, 71) + FloatBytes(0.5f) + rec(7, 71, 0, 0)},
        {"a copy of records posted below the greatest delay",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b, 0.5f);
             t.SendNaming(kHandler, b, a, 0.25f);
             t.Gone(a);
             MessageManager copy(*t.pMessages);
             return BufferBytes(copy.GetDelayedList());
         },
         FloatBytes(0.25f) + rec(7, 71, 0, 0) + FloatBytes(0.5f) + rec(0, 0, 7, 71)},
        {"the flush hook's records",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             t.SendNaming(kHandler, b, a);
             t.Gone(b);
             static std::string sSeen;
             sSeen.clear();
             t.pMessages->SetAIMessageFlushCallback(
                 [](CommandBuffer *queue, void *) {
                     uint32_t const at = queue->GetReadCursorPosition();
                     uint32_t const size = 2 + (queue->GetData(at)[0] | queue->GetData(at)[1] << 8);
                     sSeen.append(reinterpret_cast<char const *>(queue->GetData(at)), size);
                     queue->IncReadCursorPosition(size);
                     return true;
                 },
                 nullptr);
             t.pMessages->FlushAIMessages();
             t.pMessages->SetAIMessageFlushCallback(nullptr, nullptr);
             return sSeen;
         },
         rec(7, 70, 0, 0) + rec(0, 0, 7, 70)},
        {"a handler destroys what a later record names",
         [](T &t, Object *, Object *b) {
             sVanishing = b;
             t.SendToUser("onVanish");
             t.SendNaming(MessageManager::eAIMessageTypeUserHandler, nullptr, b, -1.0f, "onWho");
             t.pMessages->FlushAIMessages();
             std::string trace;
             for (std::string const &line : t.aTrace)
                 trace += line + ";";
             return trace;
         },
         "nil;"},
        {"gone without room to remember it",
         [](T &t, Object *a, Object *b) {
             t.SendNaming(kHandler, a, b);
             Memory::FailAllocations(1000);
             t.Gone(b);
             Memory::FailAllocations(0);
             return BufferBytes(t.pMessages->GetQueue());
         },
         rec(7, 70, 0, 0)},
        // A record too short for its target: its target is the first eight
        // bytes of the next record, whose own target goes first.
        {"a record too short for its target",
         [](T &t, Object *a, Object *) {
             std::string const next = NamingRecord(1, 7, 70, "onMsg", 0, 0);
             CommandBuffer const outside = BytesBuffer(std::string("\x01\x00\x01", 3) + next);
             t.pMessages->SendAIMessageBuffer(&outside);
             t.Gone(a);
             uint32_t ids[2];
             memcpy(ids, next.data(), 8);
             t.Gone(t.NewObject(ids[0], ids[1]));
             return BufferBytes(t.pMessages->GetQueue());
         },
         std::string("\x01\x00\x01", 3) + NamingRecord(1, 0, 0, "onMsg", 0, 0)},
        // The same, restored between delayed records: its target is the
        // first eight bytes of the record placed after it.
        {"a delayed record too short for its target",
         [](T &t, Object *, Object *b) {
             std::string const user = NamingRecord(17, 5, 0, "onMsg", 7, 71);
             t.SendNaming(MessageManager::eAIMessageTypeUserHandler, nullptr, b, 0.5f);
             t.SendNaming(MessageManager::eAIMessageTypeUserHandler, nullptr, b, 0.25f);
             CommandBuffer restored = BytesBuffer(FloatBytes(0.3f) + std::string("\x01\x00\x01", 3));
             t.pMessages->RestoreObjectAIMessages(&restored);
             std::string const after = FloatBytes(0.5f) + user;
             uint32_t ids[2];
             memcpy(ids, after.data(), 8);
             t.Gone(t.NewObject(ids[0], ids[1]));
             return BufferBytes(t.pMessages->GetDelayedList());
         },
         FloatBytes(0.25f) + NamingRecord(17, 5, 0, "onMsg", 7, 71) + FloatBytes(0.3f) +
             std::string("\x01\x00\x01", 3) + std::string(8, '\0') + NamingRecord(17, 5, 0, "onMsg", 7, 71).substr(4)},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        pMessages->Reset();
        aTrace.clear();
        Object *a = NewObject(7, 70);
        Object *b = NewObject(7, 71);
        EXPECT_EQ(c.fRun(*this, a, b), c.sSeen);
        for (auto &[object, entry] : ObjectWorld::Get().hObjects)
            entry.bAlive = false;
    }
}

// n records, each to an object of its own, then the objects go and the
// queue is read. Rewriting every record for each object that goes walked
// the queue n times (n^2 records); the records are now looked at once when
// read, and once more by a pass over both buffers whenever more than one
// object for each 16 unread bytes has gone.
TEST_F(MessageManagerTest, ObjectsThatGoAreLookedForInEachRecordOnce)
{
    struct Case
    {
        uint32_t iRecords;
        // Objects gone for each one named: the others name nothing queued.
        uint32_t iGonePerNamed;
        // Times each goes (a deferred destruction tells of it twice).
        uint32_t iTimes;
        uint64_t iChecked;
    };
    // Each record is 32 bytes: size 2, kind 1, target 8, model "Mail" 4 + 5,
    // count 1, handler tag 1 and "onMsg" 4 + 6. With n records the pass
    // comes when 2n + 1 objects have gone (16 (2n + 1) > 32 n), then the
    // set starts again: 4n objects make one pass (n records) and the read
    // another n; n objects make the read only, however often each goes.
    std::vector<Case> const cases = {
        {200, 1, 1, 200},  {800, 1, 1, 800}, {200, 4, 1, 400},
        {800, 4, 1, 1600}, {200, 1, 2, 200}, {800, 1, 2, 800},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << c.iRecords << " records, " << c.iGonePerNamed << " gone each, "
                                        << c.iTimes << " times");
        pMessages->Reset();
        std::vector<Object *> named;
        for (uint32_t i = 0; i < c.iRecords; ++i) {
            named.push_back(NewObject(9, 1000 + i));
            pMessages->PushMessageArgument("onMsg");
            ASSERT_TRUE(
                pMessages->SendAIMessage(named.back(), "Mail", MessageManager::eAIMessageTypeObjectHandler));
        }
        ASSERT_EQ(pMessages->GetQueue().GetSize(), 32u * c.iRecords);
        uint64_t const before = MessageManager::GetRecordsChecked();
        // The named objects go last first, each after its share of others.
        for (uint32_t i = c.iRecords; i-- > 0;) {
            for (uint32_t k = 1; k < c.iGonePerNamed; ++k)
                Gone(NewObject(9, 100000 + i * c.iGonePerNamed + k));
            for (uint32_t t = 0; t < c.iTimes; ++t)
                Gone(named[i]);
        }
        CommandBuffer const &queue = pMessages->GetQueue();
        EXPECT_EQ(MessageManager::GetRecordsChecked() - before, c.iChecked);
        for (uint32_t i = 0; i < c.iRecords; ++i) {
            uint32_t ids[2];
            memcpy(ids, queue.GetData(32 * i + 3), 8);
            ASSERT_EQ(ids[0], 0u) << i;
            ASSERT_EQ(ids[1], 0u) << i;
        }
    }
}

TEST_F(MessageManagerTest, AHandlerSendingToItselfStopsAtTheBounceLimitAndGoesOnNextFrame)
{
    SendToUser("onEcho");
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace.size(), 512u);
    EXPECT_EQ(CountLines('W', "New messages limit per frame reached, delaying some messages to next frame"),
              1);
    EXPECT_GT(pMessages->GetQueue().GetSize(), 0u);

    aTrace.clear();
    pMessages->SetMaxMessageBouncePerFrame(10);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace.size(), 10u);
    EXPECT_EQ(CountLines('W', "New messages limit per frame reached"), 2);
}

TEST_F(MessageManagerTest, PrioritisedBouncesFollowTheMessageThatSentThem)
{
    for (bool prioritise : {false, true}) {
        SCOPED_TRACE(prioritise);
        aTrace.clear();
        pMessages->SetPrioritizeEventBounces(prioritise);
        SendToUser("onRelay");
        SendToUser("onMsg", "queued");
        ASSERT_TRUE(pMessages->FlushAIMessages());
        std::vector<std::string> const expected =
            prioritise
                ? std::vector<std::string>{"relay", "relayed,nil,nil,nil,nil", "queued,nil,nil,nil,nil"}
                : std::vector<std::string>{"relay", "queued,nil,nil,nil,nil", "relayed,nil,nil,nil,nil"};
        EXPECT_EQ(aTrace, expected);
    }
}

TEST_F(MessageManagerTest, NestedFlushesStopAtTheNestingLimit)
{
    SendToUser("onDeep");
    ASSERT_TRUE(pMessages->FlushAIMessages());
    // Levels 0 to 31 each deliver (the handler at level k runs at depth
    // k + 1); the flush asked for at level 32 delivers nothing, so the last
    // message is delivered by level 31's own loop.
    EXPECT_EQ(aTrace.size(), 33u);
    EXPECT_EQ(CountLines('W', "Too many recursive events flushing calls (max 32), ignored."), 1);
    EXPECT_EQ(pMessages->GetNestingLevel(), -1);
    EXPECT_FALSE(pMessages->IsDelivering());
}

TEST_F(MessageManagerTest, OversizedRecordsAndTooManyArgumentsAreRefusedNotWrapped)
{
    std::string const big(70000, 'x');
    pMessages->PushMessageArgument("onMsg");
    pMessages->PushMessageArgument(big.c_str());
    EXPECT_FALSE(pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserHandler));
    EXPECT_EQ(pMessages->GetQueue().GetSize(), 0u);
    EXPECT_EQ(CountLines('W', "too long"), 1);

    for (int i = 0; i < 300; ++i)
        pMessages->PushMessageArgument(float(i));
    EXPECT_EQ(pMessages->GetPushedArgumentCount(), 255u);
    EXPECT_EQ(CountLines('W', "Too many message arguments (max 255)"), 45);
}

// A record that the queue has no room for is refused whole: no header is
// left behind without its arguments.
TEST_F(MessageManagerTest, ARecordTheQueueCannotHoldIsRefusedWhole)
{
    std::string const large(9000, 'x');
    pMessages->PushMessageArgument("onMsg");
    pMessages->PushMessageArgument(large.c_str());
    Memory::FailAllocations(1000);
    bool const sent = pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserHandler);
    Memory::FailAllocations(0);
    EXPECT_FALSE(sent);
    EXPECT_EQ(pMessages->GetQueue().GetSize(), 0u);
    EXPECT_EQ(pMessages->GetPushedArgumentCount(), 0u);

    SendToUser("onMsg", "after");
    pMessages->FlushAIMessages();
    EXPECT_EQ(aTrace, (std::vector<std::string>{"after,nil,nil,nil,nil"}));
}

TEST_F(MessageManagerTest, ChangingAUserIDRewritesQueuedRecords)
{
    SendToUser("onMsg", "queued");
    SendToUser("onMsg", "posted", true, 0.0f);
    pMessages->ChangePlayerIDReferences(5, 6);
    ObjectWorld::Get().hUserInstances.clear();
    ObjectWorld::Get().hUserInstances[{6, "Mailbox"}] = pUserInstance;
    pMessages->UpdateAIPendingMessages(0.1f);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"queued,nil,nil,nil,nil", "posted,nil,nil,nil,nil"}));
}

TEST_F(MessageManagerTest, ObjectMessagesBackUpAndComeBackThroughTheDelayedList)
{
    pMessages->PushMessageArgument("onMsg");
    pMessages->PushMessageArgument("object");
    pMessages->SendAIMessage(pObject, "Mailbox", MessageManager::eAIMessageTypeObjectHandler);
    SendToUser("onMsg", "user");
    CommandBuffer backup;
    ASSERT_TRUE(pMessages->BackupObjectAIMessages(&backup));
    EXPECT_GT(backup.GetSize(), 0u);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"user,nil,nil,nil,nil"}));

    aTrace.clear();
    ASSERT_TRUE(pMessages->RestoreObjectAIMessages(&backup));
    EXPECT_EQ(backup.GetSize(), 0u);
    pMessages->UpdateAIPendingMessages(0.1f);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"object,nil,nil,nil,nil"}));
}

TEST_F(MessageManagerTest, OutsideBuffersAreCheckedWholeBeforeQueueing)
{
    SendToUser("onMsg", "remote");
    CommandBuffer good = pMessages->GetQueue();
    pMessages->Reset();

    CommandBuffer truncated;
    truncated.AddData(good.GetSize() - 3, good.GetData());
    CommandBuffer unknownKind = good;
    unknownKind.Write_uint8(2, 99);
    for (CommandBuffer const *bad : {&truncated, &unknownKind}) {
        EXPECT_FALSE(pMessages->SendAIMessageBuffer(bad));
        EXPECT_EQ(pMessages->GetQueue().GetSize(), 0u);
    }
    EXPECT_TRUE(pMessages->SendAIMessageBuffer(&good));
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"remote,nil,nil,nil,nil"}));
}

// A user handler record written byte by byte, as a peer may send it: the
// model and handler texts are given with their terminators, so that a zero
// may also stand inside them.
CommandBuffer UserRecord(uint32_t userID, std::string const &model, std::string const &handler)
{
    CommandBuffer body;
    body.Write_uint8(MessageManager::eAIMessageTypeUserHandler);
    body.Write_uint32(userID);
    body.Write_uint32(uint32_t(model.size()));
    body.AddData(uint32_t(model.size()), model.data());
    body.Write_uint8(1);
    body.Write_uint8(MessageManager::eTagString);
    body.Write_uint32(uint32_t(handler.size()));
    body.AddData(uint32_t(handler.size()), handler.data());
    CommandBuffer record;
    record.Write_uint16(body.GetSize());
    record.AddData(body.GetSize(), body.GetData());
    return record;
}

// Model and handler names end at their first zero, whatever size the record
// gives them; a handler name of 255 characters or more is refused.
TEST_F(MessageManagerTest, RecordNamesEndAtTheirFirstZero)
{
    AddHandler(pModel, "onNote", "", "trace('note')");
    std::string const longTail(300, 'x');
    struct Case
    {
        char const *pWhat;
        std::string sModel;
        std::string sHandler;
        std::vector<std::string> aTrace;
        int iRefusals;
    };
    std::vector<Case> const cases = {
        {"plain", std::string("Mailbox\0", 8), std::string("onNote\0", 7), {"note"}, 0},
        {"model with a tail", std::string("Mailbox\0Other\0", 14), std::string("onNote\0", 7), {"note"}, 0},
        {"long handler with an early zero",
         std::string("Mailbox\0", 8),
         std::string("onNote\0", 7) + longTail + '\0',
         {"note"},
         0},
        {"handler of 254 characters", std::string("Mailbox\0", 8), std::string(254, 'y') + '\0', {}, 0},
        {"handler of 255 characters", std::string("Mailbox\0", 8), std::string(255, 'y') + '\0', {}, 1},
        {"model ending early", std::string("Mail\0box\0", 9), std::string("onNote\0", 7), {}, 0},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(c.pWhat);
        aTrace.clear();
        int const before = CountLines('W', "AI message name of");
        CommandBuffer const record = UserRecord(5, c.sModel, c.sHandler);
        ASSERT_TRUE(pMessages->SendAIMessageBuffer(&record));
        ASSERT_TRUE(pMessages->FlushAIMessages());
        EXPECT_EQ(aTrace, c.aTrace);
        EXPECT_EQ(CountLines('W', "AI message name of") - before, c.iRefusals);
    }
}

// Records to two models in turn each reach their own model, also when the
// names are of one length.
TEST_F(MessageManagerTest, RecordsToModelsInTurnReachEachModel)
{
    AIModel *other = NewModel("Lailbox");
    AddHandler(other, "onMsg", "a", "trace('lailbox ' .. tostring(a))");
    AIInstance *otherInstance = NewInstance(other);
    otherInstance->SetPlayer(oUser.AsPlayer());
    ObjectWorld::Get().hUserInstances[{oUser.iUserID, "Lailbox"}] = otherInstance;
    for (char const *model : {"Mailbox", "Lailbox", "Lailbox", "Players/Mailbox"}) {
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument(model);
        ASSERT_TRUE(pMessages->SendAIMessage(&oUser, model, MessageManager::eAIMessageTypeUserHandler));
    }
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(aTrace, (std::vector<std::string>{"Mailbox,nil,nil,nil,nil", "lailbox Lailbox",
                                                "lailbox Lailbox", "Players/Mailbox,nil,nil,nil,nil"}));
}

TEST_F(MessageManagerTest, VariableSetsAndStateChangesReachTheInstance)
{
    pMessages->PushMessageArgument("value");
    pMessages->PushMessageArgument(4.5f);
    pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserVariable);
    pMessages->PushMessageArgument("missing");
    pMessages->PushMessageArgument(1.0f);
    pMessages->SendAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserVariable);
    ASSERT_TRUE(pMessages->FlushAIMessages());
    EXPECT_EQ(pUserInstance->GetVariable(String("value"))->GetNumberValue(), 4.5f);

    pKernel->SetCurrentGame(nullptr);
    EXPECT_FALSE(pMessages->FlushAIMessages());
}

// A handler record written by hand from the layout: to user 5 (kind 17) or
// to the object (7, 70) (kind 1), of the "Mailbox" model, with the handler
// "onMsg" and one text.
std::string TextRecord(uint8_t kind, std::string const &text)
{
    std::string body(1, char(kind));
    body += U32Bytes(kind == MessageManager::eAIMessageTypeUserHandler ? 5 : 7);
    if (kind != MessageManager::eAIMessageTypeUserHandler)
        body += U32Bytes(70);
    body += TextBytes("Mailbox") + char(2) + char(MessageManager::eTagString) + TextBytes("onMsg");
    body += char(MessageManager::eTagString) + TextBytes(text);
    return FramedBytes(body);
}

// The delayed list as each record is placed the moment it is posted: a
// delay at least the greatest so far goes last, any other before the first
// record of a greater delay. A frame takes the due records (remaining delay
// below zero) to the queue, from the front to the last due one.
struct DelayedListModel
{
    struct Entry
    {
        float fDelay;
        std::string sRecord;
        std::string sText;
    };
    std::vector<Entry> aList;
    float fMaxDelay = 0.0f;

    void Post(Entry const &entry)
    {
        if (entry.fDelay >= fMaxDelay) {
            fMaxDelay = entry.fDelay;
            aList.push_back(entry);
            return;
        }
        size_t at = 0;
        while (at < aList.size() && !(aList[at].fDelay > entry.fDelay))
            ++at;
        aList.insert(aList.begin() + long(at), entry);
    }
    // The texts that come due, in order.
    std::vector<std::string> Frame(float dt)
    {
        std::vector<std::string> due;
        size_t dueEnd = 0;
        for (size_t i = 0; i < aList.size(); ++i) {
            float const remaining = aList[i].fDelay - dt;
            if (remaining < 0.0f) {
                due.push_back(aList[i].sText + ",nil,nil,nil,nil");
                dueEnd = i + 1;
            } else {
                aList[i].fDelay = remaining;
            }
        }
        aList.erase(aList.begin(), aList.begin() + long(dueEnd));
        fMaxDelay -= dt;
        if (fMaxDelay <= 0.0f)
            fMaxDelay = 0.0f;
        return due;
    }
    // The records to objects, taken out in order.
    std::vector<Entry> TakeObjectRecords()
    {
        std::vector<Entry> taken;
        std::vector<Entry> kept;
        for (Entry const &entry : aList)
            (entry.sRecord[2] == char(MessageManager::eAIMessageTypeObjectHandler) ? taken : kept)
                .push_back(entry);
        aList = kept;
        return taken;
    }
    void RenameUser(uint32_t from, uint32_t to)
    {
        for (Entry &entry : aList) {
            if (entry.sRecord[2] == char(MessageManager::eAIMessageTypeUserHandler) &&
                entry.sRecord.substr(3, 4) == U32Bytes(from))
                entry.sRecord.replace(3, 4, U32Bytes(to));
        }
    }
    static std::string Bytes(std::vector<Entry> const &entries)
    {
        std::string out;
        for (Entry const &entry : entries)
            out += FloatBytes(entry.fDelay) + entry.sRecord;
        return out;
    }
};

// Posts of every order of delay (rising, falling, equal, below zero, not a
// number), to the user and to an object, between frames, reads, backups and
// restores, copies and user renames: every read gives the list that placing
// each record as it came gives, and each frame delivers the same records in
// the same order.
TEST_F(MessageManagerTest, DelayedRecordsReadAsPlacedWhenPosted)
{
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const delays[] = {0.0f, 0.25f, 0.5f, 0.5f, 0.75f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, -0.25f, 0.125f};
    float const steps[] = {0.0f, 0.1f, 0.25f, 0.5f};
    DelayedListModel model;
    uint32_t seed = 12345;
    auto const next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    auto const post = [&](float delay, uint8_t kind, std::string const &text) {
        pMessages->PushMessageArgument("onMsg");
        pMessages->PushMessageArgument(text.c_str());
        void const *to =
            kind == MessageManager::eAIMessageTypeUserHandler ? static_cast<void const *>(&oUser) : pObject;
        ASSERT_TRUE(pMessages->PostAIMessage(to, "Mailbox", MessageManager::AIMessageType(kind), delay));
        model.Post({delay, TextRecord(kind, text), text});
    };
    uint32_t posted = 0;
    for (uint32_t step = 0; step < 600; ++step) {
        SCOPED_TRACE(step);
        uint32_t const op = next(40);
        if (op < 24) {
            uint8_t const kind = next(4) == 0 ? MessageManager::eAIMessageTypeObjectHandler
                                              : MessageManager::eAIMessageTypeUserHandler;
            float const delay = op == 0 ? nan : delays[next(std::size(delays))];
            post(delay, kind, "m" + std::to_string(posted++));
        } else if (op < 28) {
            // Falling delays, each below the last.
            for (uint32_t k = 5; k >= 1; --k)
                post(0.1f * float(k), MessageManager::eAIMessageTypeUserHandler,
                     "f" + std::to_string(posted++));
        } else if (op < 33) {
            float const dt = steps[next(std::size(steps))];
            aTrace.clear();
            pMessages->UpdateAIPendingMessages(dt);
            ASSERT_TRUE(pMessages->FlushAIMessages());
            EXPECT_EQ(aTrace, model.Frame(dt));
        } else if (op < 35) {
            ASSERT_EQ(BufferBytes(pMessages->GetDelayedList()), DelayedListModel::Bytes(model.aList));
        } else if (op < 37) {
            CommandBuffer backup;
            ASSERT_TRUE(pMessages->BackupObjectAIMessages(&backup));
            std::vector<DelayedListModel::Entry> const taken = model.TakeObjectRecords();
            ASSERT_EQ(BufferBytes(backup), DelayedListModel::Bytes(taken));
            if (next(2) == 0)
                post(delays[next(std::size(delays))], MessageManager::eAIMessageTypeUserHandler,
                     "b" + std::to_string(posted++));
            ASSERT_TRUE(pMessages->RestoreObjectAIMessages(&backup));
            for (DelayedListModel::Entry const &entry : taken)
                model.Post(entry);
        } else if (op < 39) {
            MessageManager copy(*pMessages);
            ASSERT_EQ(BufferBytes(copy.GetDelayedList()), DelayedListModel::Bytes(model.aList));
            EXPECT_EQ(copy.GetMaxDelay(), model.fMaxDelay);
        } else {
            pMessages->ChangePlayerIDReferences(5, 9);
            model.RenameUser(5, 9);
            ASSERT_EQ(BufferBytes(pMessages->GetDelayedList()), DelayedListModel::Bytes(model.aList));
            pMessages->ChangePlayerIDReferences(9, 5);
            model.RenameUser(9, 5);
        }
        ASSERT_EQ(pMessages->GetMaxDelay(), model.fMaxDelay);
    }
    EXPECT_EQ(BufferBytes(pMessages->GetDelayedList()), DelayedListModel::Bytes(model.aList));
}

// n posts, then the list is read. Each record here is 36 bytes (size 2,
// kind 1, user 4, "Mailbox" 4 + 8, count 1, "onMsg" 1 + 4 + 6, a number
// 1 + 4), 40 with its delay.
//   Falling delays n, n - 1, ..., 1: each used to go to the front, moving
//   every record before it: 40 (n + n (n - 1) / 2) bytes, 20,020,000 for
//   n = 1,000 and 320,080,000 for 4,000.
//   Rising delays 1, ..., n - 1 under a first of 10^6: each used to walk
//   the records before it, n (n - 1) / 2 comparisons: 499,500 and
//   7,998,000.
// Now the first is appended (40 bytes) and the others kept aside (40 each);
// the read moves the first up and back (80) and writes each kept one into
// place (40 each): 40 (2n + 1) bytes, 80,040 and 320,040, in either order.
// Comparisons: the sort of n - 1 records, at most 2 n log2 n, and one for
// each record against the first, with one more before: n in all.
TEST_F(MessageManagerTest, PostsBelowTheGreatestDelayCostAFewMovesEach)
{
    struct Case
    {
        char const *pWhat;
        uint32_t iCount;
        bool bFalling;
        uint64_t iBytes;
        uint64_t iMaxComparisons;
    };
    std::vector<Case> const cases = {
        {"falling", 1000, true, 80040, 1000 + 2 * 1000 * 10},
        {"falling", 4000, true, 320040, 4000 + 2 * 4000 * 12},
        {"rising under a greater one", 1000, false, 80040, 1000 + 2 * 1000 * 10},
        {"rising under a greater one", 4000, false, 320040, 4000 + 2 * 4000 * 12},
    };
    for (Case const &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pWhat << ", " << c.iCount);
        pMessages->Reset();
        uint64_t const bytesBefore = MessageManager::GetDelayedBytesMoved();
        uint64_t const comparedBefore = MessageManager::GetDelayedComparisons();
        for (uint32_t k = 0; k < c.iCount; ++k) {
            float const delay = c.bFalling ? float(c.iCount - k) : k == 0 ? 1e6f : float(k);
            pMessages->PushMessageArgument("onMsg");
            pMessages->PushMessageArgument(delay);
            ASSERT_TRUE(pMessages->PostAIMessage(&oUser, "Mailbox", MessageManager::eAIMessageTypeUserHandler,
                                                 delay));
        }
        CommandBuffer const &list = pMessages->GetDelayedList();
        EXPECT_EQ(MessageManager::GetDelayedBytesMoved() - bytesBefore, c.iBytes);
        EXPECT_LE(MessageManager::GetDelayedComparisons() - comparedBefore, c.iMaxComparisons);
        ASSERT_EQ(list.GetSize(), 40u * c.iCount);
        // In order: the delay before each record, and its number argument.
        for (uint32_t k = 0; k < c.iCount; ++k) {
            float const expected = c.bFalling ? float(k + 1) : k + 1 == c.iCount ? 1e6f : float(k + 1);
            float delay;
            float argument;
            memcpy(&delay, list.GetData(40 * k), 4);
            memcpy(&argument, list.GetData(40 * k + 36), 4);
            ASSERT_EQ(delay, expected) << k;
            ASSERT_EQ(argument, expected) << k;
        }
    }
}

} // namespace
