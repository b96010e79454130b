/*
 * Checks a progress record: its position and texts, its stack of child records, its stop flag and
 * its two callbacks. A record forwards a stop request to the child on top of its stack, and
 * popping that child copies the child's flag back into the parent. Each setter reports through the
 * progress callback first and the data-changed callback second, and the tests observe this through
 * a shared call log. The last test uses two threads: one changes the texts while the other reads
 * them and finally requests the stop.
 */
#include "foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Tovarin::EngineCore::ProgressData;
using Tovarin::EngineCore::String;

namespace {

// Global because the progress callback is a plain function without arguments and has nowhere else
// to record its call.
std::vector<std::string> gCalls;
void OnProgress() { gCalls.push_back("progress"); }
// userData must point to a null-terminated string. Logging its text shows that the pointer given
// at registration arrives with the call.
void OnDataChanged(void *userData) { gCalls.push_back(static_cast<char const *>(userData)); }

class ProgressDataTest : public ::testing::Test
{
protected:
    // The log outlives a single test, so entries from an earlier one would otherwise remain.
    void SetUp() override { gCalls.clear(); }
};

TEST_F(ProgressDataTest, NewRecordIsResetAndItsOwnProgressObject)
{
    ProgressData record;
    EXPECT_EQ(record.GetProgressPosition(), 0u);
    EXPECT_EQ(record.GetProgressMaxPosition(), 0u);
    EXPECT_EQ(record.GetProgressStep(), 0u);
    EXPECT_EQ(record.GetProgressStepTitleCount(), 0u);
    EXPECT_TRUE(record.GetProgressStepDescr().IsEmpty());
    EXPECT_TRUE(record.GetProgressAction().IsEmpty());
    EXPECT_TRUE(record.GetProgressTitle().IsEmpty());
    EXPECT_FALSE(record.GetProgressState());
    EXPECT_FALSE(record.HasChild());
    // With no child on the stack, the record itself is the active progress object.
    EXPECT_EQ(record.GetProgressObject(), &record);
    EXPECT_EQ(record.GetParentProgress(), nullptr);
}

TEST_F(ProgressDataTest, StopGoesToTheInnermostChildAndIsCarriedToTheParentWhenPopped)
{
    ProgressData outer, inner;
    outer.AddProgressChild(&inner);
    EXPECT_EQ(outer.GetProgressObject(), &inner);
    EXPECT_EQ(inner.GetParentProgress(), &outer);
    EXPECT_TRUE(outer.HasChild());

    outer.StopProgress();
    // While a child is attached only the child's flag is set; the parent learns of the request
    // when the child is popped.
    EXPECT_TRUE(inner.GetProgressState());
    EXPECT_FALSE(outer.GetProgressState());

    outer.RemoveProgressChild();
    EXPECT_TRUE(outer.GetProgressState());
    EXPECT_FALSE(outer.HasChild());
    EXPECT_EQ(outer.GetProgressObject(), &outer);
}

TEST_F(ProgressDataTest, PoppingAChildThatWasNotStoppedClearsTheParentsRequest)
{
    ProgressData outer, inner;
    outer.StopProgress();
    // The parent's flag is already set and the child's is not. Popping assigns the child's flag
    // instead of combining the two, so the earlier request is lost.
    outer.AddProgressChild(&inner);
    outer.RemoveProgressChild();
    EXPECT_FALSE(outer.GetProgressState());
}

TEST_F(ProgressDataTest, RemovingWithoutChildrenChangesNothing)
{
    ProgressData record;
    record.StopProgress();
    record.RemoveProgressChild();
    // With nothing to pop there is no child flag to copy, so the record's own request survives.
    EXPECT_TRUE(record.GetProgressState());
    EXPECT_EQ(record.GetProgressObject(), &record);
}

TEST_F(ProgressDataTest, ChildrenFormAStack)
{
    ProgressData outer, first, second;
    outer.AddProgressChild(&first);
    // Both children are added to outer, not nested in each other: the stack belongs to outer and
    // its last entry is the active one.
    outer.AddProgressChild(&second);
    EXPECT_EQ(outer.GetProgressObject(), &second);
    outer.RemoveProgressChild();
    EXPECT_EQ(outer.GetProgressObject(), &first);
}

TEST_F(ProgressDataTest, StepTitleAtAnIndexPastTheEndIsAppended)
{
    ProgressData record;
    record.AddProgressStepTitle("load");
    record.AddProgressStepTitle("check");
    // Two titles exist, so index 5 is past the end and the text lands at index 2, without empty
    // entries in between.
    record.SetProgressStepTitleAt(5, "build");
    ASSERT_EQ(record.GetProgressStepTitleCount(), 3u);
    EXPECT_TRUE(record.GetProgressStepTitleAt(2) == "build");
    record.SetProgressStepTitleAt(0, "open");
    EXPECT_TRUE(record.GetProgressStepTitleAt(0) == "open");
    EXPECT_EQ(record.GetProgressStepTitleCount(), 3u);
    // Reading past the end gives an empty string, unlike writing, which appends.
    EXPECT_TRUE(record.GetProgressStepTitleAt(3).IsEmpty());
}

TEST_F(ProgressDataTest, EveryChangeCallsTheProgressCallBackThenTheDataChangedCallBack)
{
    struct Case
    {
        char const *name;
        void (*change)(ProgressData &);
    };
    // Lambdas without captures convert to the plain function pointer in Case. Every change runs
    // four times with the same arguments, so setters must report even when the value stays the
    // same.
    Case const cases[] = {
        {"position", [](ProgressData &p) { p.SetProgressPosition(3); }},
        {"max position", [](ProgressData &p) { p.SetProgressMaxPosition(9); }},
        {"step", [](ProgressData &p) { p.SetProgressStep(1); }},
        {"description", [](ProgressData &p) { p.SetProgressStepDescr("d"); }},
        {"action", [](ProgressData &p) { p.SetProgressAction("a"); }},
        {"title", [](ProgressData &p) { p.SetProgressTitle("t"); }},
        {"add title", [](ProgressData &p) { p.AddProgressStepTitle("s"); }},
        {"title at", [](ProgressData &p) { p.SetProgressStepTitleAt(0, "s"); }},
    };
    // A writable array, since a string literal does not convert to void *.
    char userData[] = "changed";
    for (Case const &c : cases) {
        SCOPED_TRACE(c.name);
        ProgressData record;
        gCalls.clear();
        // Without callbacks the change is silent. For "title at" this first run appends the title,
        // so the later runs test replacing an existing one.
        c.change(record);
        EXPECT_TRUE(gCalls.empty());

        record.SetProgressCallBack(OnProgress);
        c.change(record);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"progress"}));

        gCalls.clear();
        record.SetProgressDataChangedCallBack(OnDataChanged, userData);
        c.change(record);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"progress", "changed"}));

        gCalls.clear();
        // Null switches off one callback and must leave the other in place.
        record.SetProgressCallBack(nullptr);
        c.change(record);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"changed"}));
    }
}

TEST_F(ProgressDataTest, ResetClearsEverythingButTheCallBacks)
{
    char userData[] = "changed";
    ProgressData record, child;
    record.SetProgressCallBack(OnProgress);
    record.SetProgressDataChangedCallBack(OnDataChanged, userData);
    record.SetProgressMaxPosition(10);
    record.SetProgressPosition(4);
    record.SetProgressStep(2);
    record.AddProgressStepTitle("x");
    record.SetProgressTitle("t");
    record.SetProgressAction("a");
    record.SetProgressStepDescr("d");
    record.AddProgressChild(&child);
    record.RemoveProgressChild();
    // Comes after the child is popped: earlier, the request would have gone to the child, and
    // popping a child that was not stopped would have cleared the record's flag.
    record.StopProgress();

    record.ResetProgress();
    EXPECT_EQ(record.GetProgressPosition(), 0u);
    EXPECT_EQ(record.GetProgressMaxPosition(), 0u);
    EXPECT_EQ(record.GetProgressStep(), 0u);
    EXPECT_EQ(record.GetProgressStepTitleCount(), 0u);
    EXPECT_TRUE(record.GetProgressTitle().IsEmpty());
    EXPECT_TRUE(record.GetProgressAction().IsEmpty());
    EXPECT_TRUE(record.GetProgressStepDescr().IsEmpty());
    EXPECT_FALSE(record.GetProgressState());

    gCalls.clear();
    // The callbacks were registered before the reset, so both entries in the log show that it kept
    // them.
    record.SetProgressPosition(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"progress", "changed"}));
}

TEST_F(ProgressDataTest, AssignmentCopiesStringsTitlesAndChildrenWithoutSharingThem)
{
    ProgressData source, child;
    source.SetProgressMaxPosition(8);
    source.SetProgressPosition(5);
    source.SetProgressTitle("title");
    source.AddProgressStepTitle("one");
    source.AddProgressChild(&child);

    ProgressData copy;
    copy = source;
    EXPECT_EQ(copy.GetProgressPosition(), 5u);
    EXPECT_EQ(copy.GetProgressMaxPosition(), 8u);
    EXPECT_TRUE(copy.GetProgressTitle() == "title");
    // The stack is copied but the child is not: both records point to the same object.
    EXPECT_EQ(copy.GetProgressObject(), &child);

    copy.SetProgressStepTitleAt(0, "changed");
    // Popping from the copy must not shorten the source's stack, just as changing its title must
    // not alter the source's title.
    copy.RemoveProgressChild();
    EXPECT_TRUE(source.GetProgressStepTitleAt(0) == "one");
    EXPECT_EQ(source.GetProgressObject(), &child);

    ProgressData constructed(source);
    EXPECT_TRUE(constructed.GetProgressStepTitleAt(0) == "one");
}

TEST_F(ProgressDataTest, DestroyingARecordStopsItsInnermostChild)
{
    // Declared outside the block so that it outlives the record, whose destructor sets the stop
    // flag on it.
    ProgressData child;
    {
        ProgressData record;
        record.AddProgressChild(&child);
    }
    EXPECT_TRUE(child.GetProgressState());
}

// A worker polls its cancel flag and changes the texts while a watcher on
// this thread reads them: every text read is one the worker wrote, whole,
// and the watcher finally asks the worker to stop.
TEST_F(ProgressDataTest, WatcherThreadReadsTextsWhileTheWorkerChangesThem)
{
    // The texts differ greatly in length, so a mix of old characters and new length would match
    // neither.
    std::string const texts[] = {"reading the first part of the pack, which takes a while", "reading"};
    ProgressData record;
    // All four texts are filled before the thread starts, because the watcher may read before the
    // worker's first round and an empty text would count as a failure.
    record.AddProgressStepTitle(texts[0].c_str());
    record.SetProgressAction(texts[0].c_str());
    record.SetProgressTitle(texts[0].c_str());
    record.SetProgressStepDescr(texts[0].c_str());
    // This is the flag StopProgress sets on a record without children, so the worker can poll it
    // directly.
    std::atomic<bool> *cancel = record.GetProgressCancel();
    std::atomic<uint32_t> rounds{0};
    std::thread worker([&] {
        while (!cancel->load()) {
            // Only the worker changes rounds, so a separate load and increment lose no count. Even
            // rounds write the long text, odd rounds the short one.
            uint32_t const round = rounds.load();
            String const text(texts[round % 2].c_str());
            record.SetProgressAction(text);
            record.SetProgressTitle(text);
            record.SetProgressStepDescr(text);
            record.SetProgressStepTitleAt(0, text);
            record.SetProgressPosition(round);
            rounds.fetch_add(1);
        }
    });
    uint32_t reads = 0;
    auto known = [&](String const &text) {
        // An empty String may have a null buffer, which std::string must not be built from; it is
        // mapped to "", which matches neither text.
        std::string const value = text.GetBuffer() != nullptr ? text.GetBuffer() : "";
        return value == texts[0] || value == texts[1];
    };
    // Reads go on until the worker has changed the texts many times.
    while (rounds.load() < 20000 || reads < 20000) {
        EXPECT_TRUE(known(record.GetProgressAction()));
        EXPECT_TRUE(known(record.GetProgressTitle()));
        EXPECT_TRUE(known(record.GetProgressStepDescr()));
        EXPECT_TRUE(known(record.GetProgressStepTitleAt(0)));
        ++reads;
        // Ends the loop at the first bad text. It breaks instead of returning, since the worker
        // must still be stopped and joined; destroying a joinable std::thread terminates the
        // program.
        if (HasFailure())
            break;
    }
    // Must come before join, which would otherwise wait forever for a worker whose loop ends only
    // on this flag.
    record.StopProgress();
    worker.join();
    EXPECT_TRUE(record.GetProgressState());
}

} // namespace
