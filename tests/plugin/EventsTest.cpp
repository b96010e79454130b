/*
 * Tests drive the plug-in's log functions and its event queue against a fake engine, then compare
 * what the engine received: the lines in Log(), the sent events in aSent and the label text in
 * sLabel. Work is queued by logging, PushEvent or PushData, and ProcessAll delivers it, so checks
 * made before and after that call mean different things. Both suite names are aliases of one
 * fixture and share its setup. Some tests replace an engine function with a lambda that captures
 * nothing and reaches its data through Engine() or statics.
 */
#include "plugin/core/Events.h"
#include "KessumTestSupport.h"
#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace EventsTests {

using KessumTestSupport::Engine;
using KessumTestSupport::KessumTest;

using KessumLog = KessumTest;
using KessumEvents = KessumTest;

TEST_F(KessumLog, LinesArePrefixedAndErrorsGoToWarnings)
{
    LogMessage("Ranking: %s %d", "create", 3);
    LogWarning("careful");
    LogError("API check failed: %s (%s:%d)", "gNet", "Callback_kessnet_update", 106);
    // An error gets the same W as a warning. The 106 is only a format argument, not a line of this
    // file.
    std::vector<std::string> const expected = {"M KM: Ranking: create 3", "W KM: careful",
                                               "W KM: API check failed: gNet (Callback_kessnet_update:106)"};
    EXPECT_EQ(Log(), expected);
    // With the visual log off, logging queues nothing.
    EXPECT_EQ(Events::GetCount(), 0);
}

TEST_F(KessumLog, LongLinesAreCutToTheLineBuffer)
{
    std::string const text(3000, 'x');
    LogMessage("%s", text.c_str());
    ASSERT_EQ(Log().size(), 1u);
    // The 1023 characters kept include the four of "KM: ", which leaves 1019 of the 3000 x's. The
    // leading "M " does not count towards the limit.
    EXPECT_EQ(Log()[0], "M KM: " + std::string(1023 - 4, 'x'));
}

TEST_F(KessumLog, VisualLogShowsLinesCutAtNinetyNineCharacters)
{
    EnableVisualLog(true);
    struct Case
    {
        size_t length;
        size_t shown;
    };
    // 99 and 100 sit on either side of the limit: the first is shown whole, the second loses one
    // character.
    for (Case c : {Case{99, 99}, Case{100, 99}, Case{5, 5}, Case{500, 99}}) {
        // Without this the lines of earlier cases would still stand below the new one.
        Engine().sLabel.clear();
        std::string const text(c.length, 'a');
        LogMessage("%s", text.c_str());
        EXPECT_EQ(Events::GetCount(), 1);
        Events::ProcessAll();
        // A single line keeps its closing newline; nothing has been trimmed yet.
        EXPECT_EQ(Engine().sLabel, std::string(c.shown, 'a') + "\n") << c.length;
    }
}

TEST_F(KessumLog, VisualLogKeepsTheTenNewestLinesNewestFirst)
{
    EnableVisualLog(true);
    for (int i = 1; i <= 11; ++i)
        LogMessage("line %d", i);
    Events::ProcessAll();
    EXPECT_EQ(Engine().sLabel,
              "line 11\nline 10\nline 9\nline 8\nline 7\nline 6\nline 5\nline 4\nline 3\nline 2");
    LogMessage("line 12");
    Events::ProcessAll();
    EXPECT_EQ(Engine().sLabel,
              "line 12\nline 11\nline 10\nline 9\nline 8\nline 7\nline 6\nline 5\nline 4\nline 3");
}

TEST_F(KessumLog, VisualLogTrimmingStopsOnOneLongWrappedLine)
{
    EnableVisualLog(true);
    Engine().sLabel = "a very long line that the label wraps many times";
    // The label reports 30 lines whatever its text.
    Kessum::GetInstance().GetAIEngineAPI()->hud_getLabelTextTotalLineCount = [](int, KVRX::AIVariable const *,
                                                                                KVRX::AIVariable *r) {
        ++Engine().iLineCountCalls;
        // The count is handed back as text, so this also covers a label count that is not a number
        // variable.
        r[0] = KVRX::AIVariable("30");
        return 1;
    };
    LogMessage("new");
    Events::ProcessAll();
    EXPECT_EQ(Engine().sLabel, "new");
    // The count never falls below 30, so trimming has to stop once a single line is left; a loop
    // that waited for a smaller count would not end.
    EXPECT_EQ(Engine().iLineCountCalls, 2);
}

TEST_F(KessumLog, VisualLogLinesAreDroppedWithoutTheLabelOrAUser)
{
    EnableVisualLog(true);
    Engine().bHasLabel = false;
    LogMessage("one");
    Events::ProcessAll();
    // The label comes back before the user goes, so that "two" is dropped for the missing user
    // alone.
    Engine().bHasLabel = true;
    Engine().bHasUser = false;
    LogMessage("two");
    Events::ProcessAll();
    EXPECT_EQ(Engine().sLabel, "");
    // A dropped line must not stay queued for a later try.
    EXPECT_EQ(Events::GetCount(), 0);
}

TEST_F(KessumLog, LinesLoggedOffTheWindowThreadWaitForTheDrain)
{
    // Joining first means the push has finished before the checks. The test's own thread plays the
    // window thread.
    std::thread([] { LogMessage("from the job thread %d", 1); }).join();
    EXPECT_TRUE(Log().empty());
    // The visual log is off here, so the one event is the log line itself.
    EXPECT_EQ(Events::GetCount(), 1);
    Events::ProcessAll();
    std::vector<std::string> const expected = {"M KM: from the job thread 1"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(KessumEvents, EventWithoutModelReachesEveryModelWithTheHandlerInOrder)
{
    KVRX::AIVariable const values[] = {KVRX::AIVariable(7), KVRX::AIVariable("room")};
    // The nil model addresses all models; ModelB is missing from the expected list below.
    Events::PushEvent(values, 2, KVRX::AIVariable(), KVRX::AIVariable("onJoined"));
    Events::ProcessAll();
    std::vector<std::string> const expected = {"ModelA.onJoined(7,room)", "ModelC.onJoined(7,room)"};
    EXPECT_EQ(Engine().aSent, expected);
}

TEST_F(KessumEvents, EventToOneModelNeedsItsHandler)
{
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelC"), KVRX::AIVariable("onLeft"));
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelB"), KVRX::AIVariable("onLeft"));
    Events::ProcessAll();
    std::vector<std::string> const expected = {"ModelC.onLeft()"};
    EXPECT_EQ(Engine().aSent, expected);
    // A model without the handler is skipped silently, with no warning.
    EXPECT_TRUE(Log().empty());
}

TEST_F(KessumEvents, ElevenValuesAreDeliveredTwelveAreDropped)
{
    std::vector<KVRX::AIVariable> values;
    for (int i = 0; i < 12; ++i)
        values.emplace_back(i);
    Events::PushEvent(values.data(), 11, KVRX::AIVariable("ModelA"), KVRX::AIVariable("onMany"));
    Events::PushEvent(values.data(), 12, KVRX::AIVariable("ModelA"), KVRX::AIVariable("onMany"));
    Events::ProcessAll();
    std::vector<std::string> const sent = {"ModelA.onMany(0,1,2,3,4,5,6,7,8,9,10)"};
    EXPECT_EQ(Engine().aSent, sent);
    std::vector<std::string> const log = {
        "W KM: SendEventImmediateToModel: too many parameters (12); ignoring event"};
    EXPECT_EQ(Log(), log);
}

TEST_F(KessumEvents, QueuedTextsAreCopies)
{
    char model[] = "ModelA";
    char event[] = "onText";
    char value[] = "hello";
    KVRX::AIVariable const values[] = {KVRX::AIVariable(value)};
    Events::PushEvent(values, 1, KVRX::AIVariable(model), KVRX::AIVariable(event));
    // The originals are overwritten between push and drain: a queue that kept pointers would
    // deliver z's. The lengths 6, 6 and 5 leave the closing zeros in place.
    memset(model, 'z', 6);
    memset(event, 'z', 6);
    memset(value, 'z', 5);
    Events::ProcessAll();
    std::vector<std::string> const expected = {"ModelA.onText(hello)"};
    EXPECT_EQ(Engine().aSent, expected);
}

TEST_F(KessumEvents, EventsQueuedWhileDrainingAreDeliveredInTheSameDrain)
{
    Kessum::GetInstance().GetAIEngineAPI()->user_sendEventImmediate = [](int, KVRX::AIVariable const *a,
                                                                         KVRX::AIVariable *) {
        std::string const event = KessumTestSupport::Text(a[2]);
        Engine().aSent.push_back(event);
        if (event == "first") {
            // A handler queues another event and drains again on its own.
            Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("second"));
            // This call runs inside the outer ProcessAll on the same thread. It must neither block
            // nor deliver "first" again, which would recurse without end.
            Events::ProcessAll();
        }
        return 0;
    };
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("first"));
    Events::ProcessAll();
    std::vector<std::string> const expected = {"first", "second"};
    EXPECT_EQ(Engine().aSent, expected);
    EXPECT_EQ(Events::GetCount(), 0);
}

TEST_F(KessumEvents, UnknownAndOversizedRecordsAreLogged)
{
    unsigned char block[101] = {};
    Events::PushData(9, block, 4);
    Events::PushData(Events::kTypeLogLine, block, 101);
    Events::PushData(7, nullptr, 0);
    // The oversized block is refused at the push, while the two unknown types are queued and found
    // out only by the drain.
    EXPECT_EQ(Events::GetCount(), 2);
    // Platform blocks without a running game have no service to go to:
    // they are dropped.
    for (int type : {Events::kTypeMatchingData, Events::kTypeKessnetData, Events::kTypeSaveData})
        Events::PushData(type, block, 100);
    Events::ProcessAll();
    // For that reason the size warning comes first, although type 9 was pushed before it.
    std::vector<std::string> const expected = {"W KM: Events: event data too big: 101 (type=4)",
                                               "W KM: Events: unknown event type to process: 9",
                                               "W KM: Events: unknown event type to process: 7"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(KessumEvents, BlocksWithoutAPayloadAreRefusedAndNothingIsDelivered)
{
    // A script event as a block would carry no values, and bytes at a null
    // address cannot be copied: neither is queued.
    unsigned char const block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Events::PushData(Events::kTypeScriptEvent, nullptr, 0);
    Events::PushData(Events::kTypeScriptEvent, block, 8);
    // A null address is refused because the size is not zero; the test above queues a null block
    // of size 0.
    Events::PushData(Events::kTypeLogLine, nullptr, 5);
    EXPECT_EQ(Events::GetCount(), 0);
    Events::ProcessAll();
    EXPECT_TRUE(Engine().aSent.empty());
    std::vector<std::string> const expected = {
        "W KM: Events: event data without a payload refused (type=0, size=0)",
        "W KM: Events: event data without a payload refused (type=0, size=8)",
        "W KM: Events: event data without a payload refused (type=4, size=5)"};
    EXPECT_EQ(Log(), expected);
}

TEST_F(KessumEvents, PushesFromAnotherThreadWaitForTheDrainToEnd)
{
    std::atomic<bool> pushed{false};
    std::thread pusher;
    Kessum::GetInstance().GetAIEngineAPI()->user_sendEventImmediate = [](int, KVRX::AIVariable const *,
                                                                         KVRX::AIVariable *) {
        Engine().aSent.push_back("handled");
        return 0;
    };
    // One event for one named model keeps the handler check below to a single run. A second run
    // would assign over a std::thread that is still joinable, which ends the program.
    Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("first"));
    // The drain holds the queue: a push from another thread made during it
    // lands after the pass, for the next drain.
    static std::thread *sPusher = &pusher;
    static std::atomic<bool> *sPushed = &pushed;
    Kessum::GetInstance().GetAIEngineAPI()->user_hasAIEventHandler = [](int, KVRX::AIVariable const *,
                                                                        KVRX::AIVariable *r) {
        *sPusher = std::thread([] {
            Events::PushEvent(nullptr, 0, KVRX::AIVariable("ModelA"), KVRX::AIVariable("late"));
            sPushed->store(true);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The flag is set after PushEvent returns, so false after 50 ms means that the other
        // thread is still waiting in its push.
        EXPECT_FALSE(sPushed->load());
        r[0] = KVRX::AIVariable(true);
        return 1;
    };
    Events::ProcessAll();
    // The join has to come after the drain: inside the handler check it would wait for a push that
    // itself waits for the drain to end.
    pusher.join();
    EXPECT_TRUE(pushed.load());
    EXPECT_EQ(Engine().aSent.size(), 1u);
    // "late" is still queued, since no second drain has run.
    EXPECT_EQ(Events::GetCount(), 1);
}

TEST_F(KessumEvents, TextHelpers)
{
    // The lowest int is written as a difference because 2147483648 does not fit a 32-bit int. It
    // also has no positive counterpart, so a conversion that simply negates first would fail here.
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(IntToString(0), "0");
    KVRX::AIVariable const copy = CopyStringToPool("pooled");
    EXPECT_TRUE(copy.IsString());
    EXPECT_STREQ(copy.GetStringValue(), "pooled");
    // A null text gives nil, not an empty string.
    EXPECT_TRUE(CopyStringToPool(nullptr).IsNil());
}

} // namespace EventsTests
