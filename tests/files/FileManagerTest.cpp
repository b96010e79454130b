/*
 * Tests the file manager through its public calls while its own thread reads and writes real files
 * in a scratch folder. A typical test queues a request, runs frames until it has settled, and may
 * then delete the file from disk, so that a later successful open can only have been served from
 * memory. The clock source and the log callback are global, so the tests that replace them also
 * reset them. Where something must not happen, a fixed number of frames runs instead of a wait for
 * a condition.
 */
#include "FileManagerTestSupport.h"
#include "foundation/Log.h"
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

using namespace FileManagerTestSupport;
using FileTestSupport::ReadAll;
using Tovarin::EngineCore::Buffer;
using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Timer;

namespace {

using FileManagerPreload = FileManagerFixture;

// A request for a missing file is accepted like any other; the failure shows later as a rejection,
// and opening the name then fails as well.
TEST_F(FileManagerPreload, ServesPreloadedFilesFromMemoryAndRejectsMissingOnes)
{
    std::vector<std::string> present;
    std::vector<std::string> missing;
    for (uint32_t i = 0; i < 25; ++i) {
        present.push_back("Resources/Textures/t" + std::to_string(i) + ".bin");
        oFolder.Put(present.back(), MakeContents(100 + i * 37, i));
        missing.push_back("Resources/Missing/m" + std::to_string(i) + ".bin");
    }
    for (uint32_t i = 0; i < 25; ++i) {
        // Names come with and without the work path in front.
        std::string const prefix = i % 2 == 0 ? sWorkPath : "";
        ASSERT_TRUE(Manager().PreloadFile((prefix + present[i]).c_str()));
        ASSERT_TRUE(Manager().PreloadFile((prefix + missing[i]).c_str()));
    }
    std::vector<std::string> all = present;
    all.insert(all.end(), missing.begin(), missing.end());
    ASSERT_TRUE(Settle(all));

    // From now on the disk has nothing: every byte comes from memory.
    std::vector<std::string> expected;
    for (uint32_t i = 0; i < 25; ++i)
        expected.push_back(ReadAll(oFolder / present[i]));
    // This must come after Settle and after the expected bytes are read, since both need the files
    // on disk.
    std::filesystem::remove_all(oFolder / "Resources");
    for (uint32_t i = 0; i < 25; ++i) {
        EXPECT_TRUE(Manager().IsFilePreloaded(present[i].c_str())) << present[i];
        File file;
        ASSERT_TRUE(file.OpenForLoad((sWorkPath + present[i]).c_str(), true)) << present[i];
        EXPECT_EQ(ToString(file), expected[i]) << present[i];
    }
    for (std::string const &name : missing) {
        EXPECT_TRUE(Manager().IsFileRejected(name.c_str())) << name;
        EXPECT_FALSE(Manager().IsFilePreloaded(name.c_str())) << name;
        File file;
        EXPECT_FALSE(file.OpenForLoad((sWorkPath + name).c_str(), true)) << name;
    }
}

TEST_F(FileManagerPreload, FindsFilesUnderTheWorkPathByTailAndLetterCase)
{
    oFolder.Put("Textures/Rock.JPG", "rock");
    oFolder.Put("grass.jpg", "grass");
    // Exact name, other letter case, and the tail after the first folder.
    std::vector<std::string> const names = {"Textures/Rock.JPG", "textures/rock.jpg", "Old/grass.jpg"};
    for (std::string const &name : names)
        ASSERT_TRUE(Manager().PreloadFile(name.c_str()));
    ASSERT_TRUE(Settle(names));
    for (std::string const &name : names)
        EXPECT_TRUE(Manager().IsFilePreloaded(name.c_str())) << name;
}

TEST_F(FileManagerPreload, SameNameQueuedOnceAndPreloadingAgainReloads)
{
    oFolder.Put("a.bin", "first");
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    // The second request reports success but adds no entry, so the count stays 1.
    EXPECT_EQ(Manager().GetPendingPreloadFileCount(), 1u);
    ASSERT_TRUE(Settle({"a.bin"}));
    ASSERT_TRUE(Manager().IsFilePreloaded("a.bin"));

    oFolder.Put("a.bin", "second!");
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    // Asking again drops the old copy at once, so until the reload is done the name does not count
    // as preloaded.
    EXPECT_FALSE(Manager().IsFilePreloaded("a.bin"));
    ASSERT_TRUE(Settle({"a.bin"}));
    std::filesystem::remove(oFolder / "a.bin");
    File file;
    ASSERT_TRUE(file.OpenForLoad("a.bin", true));
    EXPECT_EQ(ToString(file), "second!");
}

TEST_F(FileManagerPreload, SizeLimitIsExclusiveAndRejectionsLastUntilRemoved)
{
    // A size must be above 0 and below the limit: of 63, 64 and 0 bytes with a limit of 64, only
    // 63 is kept.
    Manager().SetMaxPreloadSize(64);
    oFolder.Put("fits.bin", std::string(63, 'f'));
    oFolder.Put("limit.bin", std::string(64, 'l'));
    oFolder.Put("empty.bin", "");
    for (char const *name : {"fits.bin", "limit.bin", "empty.bin"})
        ASSERT_TRUE(Manager().PreloadFile(name));
    ASSERT_TRUE(Settle({"fits.bin", "limit.bin", "empty.bin"}));

    EXPECT_TRUE(Manager().IsFilePreloaded("fits.bin"));
    EXPECT_TRUE(Manager().IsFileRejected("limit.bin"));
    EXPECT_TRUE(Manager().IsFileRejected("empty.bin"));
    EXPECT_TRUE(Manager().RemoveRejectedFile("limit.bin"));
    EXPECT_FALSE(Manager().IsFileRejected("limit.bin"));

    // A game reset drops the preloads and keeps the rejections.
    Manager().Reset();
    EXPECT_FALSE(Manager().IsFilePreloaded("fits.bin"));
    EXPECT_TRUE(Manager().IsFileRejected("empty.bin"));
    EXPECT_EQ(Manager().GetKeptSize(), 0u);
}

TEST_F(FileManagerPreload, CancelledPreloadFreesItsSlotForLaterRequests)
{
    // With one slot for waiting entries, the request for "b.bin" depends on the cancelled "a.bin"
    // having given its slot back.
    Manager().SetMaxPreloadingEntry(1);
    oFolder.Put("a.bin", "aaaa");
    oFolder.Put("b.bin", "bbbb");
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    EXPECT_TRUE(Manager().RemovePreloadingFile("a.bin"));
    EXPECT_FALSE(Manager().RemovePreloadingFile("a.bin"));
    ASSERT_TRUE(Manager().PreloadFile("b.bin"));
    ASSERT_TRUE(Settle({"a.bin", "b.bin"}));
    EXPECT_FALSE(Manager().IsFilePreloaded("a.bin"));
    EXPECT_TRUE(Manager().IsFilePreloaded("b.bin"));
    // A new request for the cancelled name is queued and served.
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    ASSERT_TRUE(Settle({"a.bin"}));
    EXPECT_TRUE(Manager().IsFilePreloaded("a.bin"));
}

// ---------------------------------------------------------------------------
// Keep budget

class FileManagerKeepBudget : public FileManagerFixture
{
protected:
    // Waits for each file before returning, so that entries enter the table in call order, which
    // matters when use counts are equal. A failed ASSERT leaves only this helper, not the calling
    // test.
    void PreloadSized(std::string const &name, uint32_t size)
    {
        oFolder.Put(name, MakeContents(size, uint32_t(name[0])));
        ASSERT_TRUE(Manager().PreloadFile(name.c_str()));
        ASSERT_TRUE(Settle({name}));
    }

    // Each pass opens and destroys its own File, which adds one to the use count that eviction
    // goes by.
    void Open(std::string const &name, int times)
    {
        for (int i = 0; i < times; ++i) {
            File file;
            ASSERT_TRUE(file.OpenForLoad(name.c_str(), true)) << name;
        }
    }

    // Asks for the letters in a fixed order, so the result does not depend on the order in the
    // table and can be compared with a literal such as "acd".
    std::string Preloaded()
    {
        std::string names;
        for (char const *name : {"a", "b", "c", "d", "e", "f"}) {
            if (Manager().IsFilePreloaded(name))
                names += name;
        }
        return names;
    }
};

TEST_F(FileManagerKeepBudget, EvictsTheLeastUsedOpenedFileFirst)
{
    // Three files of 100 bytes fill the budget exactly and are all kept, so each further preload
    // has to push one out.
    Manager().SetMaxKeepSize(300);
    PreloadSized("a", 100);
    PreloadSized("b", 100);
    PreloadSized("c", 100);
    EXPECT_EQ(Manager().GetKeptSize(), 300u);
    Open("a", 2);
    Open("b", 1);
    Open("c", 3);

    struct Step
    {
        char const *sPreload;
        char const *sOpen;
        int iOpenCount;
        char const *sLeft;
    };
    // a, b, c used 2, 1, 3 times. The first entry used once goes at once;
    // otherwise the least used, and of equal counts the later in the table.
    Step const steps[] = {
        {"d", "d", 2, "acd"},     // b (1) evicted
        {"e", "e", 2, "ace"},     // a (2) and d (2): d is later
        {"f", nullptr, 0, "acf"}, // a (2) and e (2): e is later
    };
    for (Step const &step : steps) {
        PreloadSized(step.sPreload, 100);
        EXPECT_EQ(Preloaded(), step.sLeft) << "after preloading " << step.sPreload;
        // The opens come after the check and set the new file's count for the next step; the last
        // file needs none.
        if (step.sOpen != nullptr)
            Open(step.sOpen, step.iOpenCount);
        EXPECT_LE(Manager().GetKeptSize(), 300u);
    }
}

TEST_F(FileManagerKeepBudget, UnopenedPreloadsAreNeverEvictedAndWaitForRoom)
{
    // Two files of 100 bytes need 200, so the second does not fit while the first is kept.
    Manager().SetMaxKeepSize(150);
    PreloadSized("a", 100);
    oFolder.Put("b", MakeContents(100, 2));
    ASSERT_TRUE(Manager().PreloadFile("b"));
    // "a" was never opened: "b" waits in the queue for room.
    for (int frame = 0; frame < 50; ++frame) {
        Manager().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Manager().IsFilePreloading("b"));
    EXPECT_TRUE(Manager().IsFilePreloaded("a"));
    // One open makes "a" evictable, and the waiting "b" takes its place without a new request.
    Open("a", 1);
    ASSERT_TRUE(Settle({"b"}));
    EXPECT_EQ(Preloaded(), "b");
}

TEST_F(FileManagerKeepBudget, WithoutBudgetAPreloadedFileServesOneOpen)
{
    // With a limit of 0 the preload is still held, but the first open uses it up; the second then
    // finds nothing in memory or on disk.
    Manager().SetMaxKeepSize(0);
    PreloadSized("a", 100);
    std::filesystem::remove(oFolder / "a");
    File first;
    ASSERT_TRUE(first.OpenForLoad("a", true));
    EXPECT_EQ(first.GetLength(), 100u);
    File second;
    EXPECT_FALSE(second.OpenForLoad("a", true));
    EXPECT_FALSE(Manager().AddPreloadedFile("a", 10, "0123456789", true));
}

TEST_F(FileManagerKeepBudget, FileLoadedFromDiskFillsItsWaitingPreloadEntry)
{
    oFolder.Put("x.bin", "from disk");
    ASSERT_TRUE(Manager().PreloadFile("x.bin"));
    // The load happens before the file thread is done with the entry.
    File file;
    // The entry was queued without the work path and the file is opened with it; both names must
    // lead to the same entry.
    ASSERT_TRUE(file.OpenForLoad((sWorkPath + "x.bin").c_str(), true));
    ASSERT_TRUE(Settle({"x.bin"}));
    std::filesystem::remove(oFolder / "x.bin");
    File again;
    ASSERT_TRUE(again.OpenForLoad("x.bin", true));
    EXPECT_EQ(ToString(again), "from disk");
}

// ---------------------------------------------------------------------------
// Writes

using FileManagerWrite = FileManagerFixture;

TEST_F(FileManagerWrite, WritesAndAppendsInQueueOrder)
{
    Buffer first;
    first.AddData(5, "hello");
    Buffer second;
    second.AddData(6, " world");
    std::string const path = oFolder / "out.txt";
    ASSERT_TRUE(Manager().WriteFile(path.c_str(), first));
    EXPECT_TRUE(Manager().IsFileWriting(path.c_str()));
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] { return !Manager().IsFileWriting(path.c_str()); }));

    FileManager::FileEntry entry;
    entry.sName = path.c_str();
    entry.oData.AddData(6, " world");
    // An argument of 1 appends, so the 5 bytes on disk grow to the 11 of "hello world".
    entry.iArgument = 1;
    // The manager sets its flags in this very entry, so it has to stay alive until the write has
    // ended.
    ASSERT_TRUE(Manager().WriteFile(&entry));
    ASSERT_TRUE(
        RunFramesUntil(Manager(), [&] { return entry.HasFlag(FileManager::FileEntry::kFlagComplete); }));
    EXPECT_FALSE(entry.HasFlag(FileManager::FileEntry::kFlagFailed));
    EXPECT_EQ(ReadAll(path), "hello world");
}

TEST_F(FileManagerWrite, UnfilledWriteBlocksLaterOnesUntilRemoved)
{
    std::string const blocked = oFolder / "blocked.txt";
    std::string const later = oFolder / "later.txt";
    Buffer data;
    data.AddData(3, "abc");
    // Without data the entry holds its place in the queue unfilled, and the writes behind it wait
    // even when they are ready.
    ASSERT_TRUE(Manager().WriteFile(blocked.c_str()));
    ASSERT_NE(Manager().GetPendingWrite(blocked.c_str()), nullptr);
    ASSERT_TRUE(Manager().WriteFile(later.c_str(), data));
    // A write that must not happen gives no event to wait for, so the thread gets at least 30
    // milliseconds in which it could wrongly make it.
    for (int frame = 0; frame < 30; ++frame) {
        Manager().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(std::filesystem::exists(later));
    EXPECT_TRUE(Manager().RemoveWriteFile(blocked.c_str()));
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] { return !Manager().IsFileWriting(later.c_str()); }));
    EXPECT_EQ(ReadAll(later), "abc");
    EXPECT_FALSE(std::filesystem::exists(blocked));
}

TEST_F(FileManagerWrite, WriteThatCannotBeMadeIsMarkedFailedForItsOwner)
{
    FileTestSupport::WarningRecorder warnings;
    FileManager::FileEntry entry;
    std::string const path = oFolder / "no/such/folder/out.txt";
    entry.sName = path.c_str();
    entry.oData.AddData(3, "abc");
    ASSERT_TRUE(Manager().WriteFile(&entry));
    // Waits for the name to leave the queue, which happens after a failed write too.
    ASSERT_TRUE(RunFramesUntil(Manager(), [&] { return !Manager().IsFileWriting(path.c_str()); }));
    EXPECT_TRUE(entry.HasFlag(FileManager::FileEntry::kFlagFailed));
    EXPECT_FALSE(entry.HasFlag(FileManager::FileEntry::kFlagReadyToWrite));
    ASSERT_FALSE(FileTestSupport::WarningRecorder::Lines().empty());
    EXPECT_NE(FileTestSupport::WarningRecorder::Lines().back().find("out.txt"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Streams and the thread

using FileManagerStream = FileManagerFixture;

// Takes the bytes a streamed file has received until it ends.
std::string Drain(FileManager &fileManager, File &file)
{
    std::string received;
    // The condition does the work: each time it is asked, it takes what has arrived and empties
    // the buffer. One lock spans the copy and the emptying, since bytes added between them would
    // be lost. A timeout is not reported here but shows as a short result.
    RunFramesUntil(fileManager, [&] {
        file.LockStream(true);
        received.append(reinterpret_cast<char const *>(file.GetData()), file.GetLength());
        file.Empty(false);
        bool const streaming = file.IsStreaming();
        file.LockStream(false);
        return !streaming;
    });
    // Takes whatever arrived after the loop last looked, as can happen when its time ran out.
    file.LockStream(true);
    received.append(reinterpret_cast<char const *>(file.GetData()), file.GetLength());
    file.LockStream(false);
    return received;
}

TEST_F(FileManagerStream, StreamedDiskFileEqualsItsSource)
{
    Manager().SetMaxStreamSize(1 << 20);
    // The length is 5243003 bytes, five times the stream limit and 123 more, so the end does not
    // fall on a multiple of the limit.
    std::string const contents = MakeContents(5 * (1 << 20) + 123, 7);
    oFolder.Put("Music/song.ogg", contents);
    File file;
    ASSERT_TRUE(file.OpenForLoad((sWorkPath + "Music/song.ogg").c_str(), true, " ", true, nullptr, true));
    EXPECT_TRUE(file.IsStreaming());
    EXPECT_EQ(file.GetFileSize(), contents.size());
    std::string const received = Drain(Manager(), file);
    // Compared inside EXPECT_TRUE so that a mismatch prints the two lengths and not megabytes of
    // data.
    EXPECT_TRUE(received == contents) << received.size() << " of " << contents.size() << " bytes";
    file.Close();
}

TEST_F(FileManagerStream, ClosingAStreamedFileTakesItOffTheList)
{
    // The file is 256 times this limit, so a close after a single frame can come in the middle of
    // the stream, and the 20 rounds give the file thread a chance to be at different points.
    Manager().SetMaxStreamSize(4096);
    oFolder.Put("long.bin", MakeContents(1 << 20, 3));
    for (int round = 0; round < 20; ++round) {
        File file;
        ASSERT_TRUE(file.OpenForLoad((sWorkPath + "long.bin").c_str(), true, " ", true, nullptr, true));
        EXPECT_TRUE(Manager().IsStreamFile(&file));
        Manager().Update();
        // Closed while the file thread may be filling it.
        file.Close();
        EXPECT_FALSE(Manager().IsStreamFile(&file));
    }
    // Destroyed without being closed first.
    File *open = new File;
    ASSERT_TRUE(open->OpenForLoad((sWorkPath + "long.bin").c_str(), true, " ", true, nullptr, true));
    EXPECT_TRUE(Manager().IsStreamFile(open));
    Manager().Update();
    // Keeps the address for the question after the delete, when only the pointer value is left to
    // look up.
    File const *const address = open;
    delete open;
    EXPECT_FALSE(Manager().IsStreamFile(address));
}

using FileManagerThread = FileManagerFixture;

// A clock the test moves by hand, so that idle time passes at once.
std::atomic<int64_t> iFakeNanoseconds{0};
// A billion ticks a second makes one tick of FakeCounter one nanosecond.
bool FakeFrequency(int64_t *frequency)
{
    *frequency = 1000000000;
    return true;
}
// The value is atomic because the file thread may read the clock while the test moves it.
int64_t FakeCounter() { return iFakeNanoseconds.load(); }
// A million nanoseconds make a millisecond: a counter of 1000000000 gives 1000.
uint32_t FakeMilliseconds() { return uint32_t(iFakeNanoseconds.load() / 1000000); }
Timer::ClockSource const kFakeClock = {FakeFrequency, FakeCounter, FakeMilliseconds};

TEST_F(FileManagerThread, ParksWhenIdleAndWakesForTheNextRequest)
{
    Timer::SetClockSource(&kFakeClock);
    oFolder.Put("a.bin", "a");
    oFolder.Put("b.bin", "b");
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    ASSERT_TRUE(Settle({"a.bin"}));
    EXPECT_TRUE(Manager().IsRunning());
    // Each check moves the clock a full second, so the idle time is reached by running frames
    // rather than by real waiting.
    bool const parked = RunFramesUntil(Manager(), [&] {
        iFakeNanoseconds += 1000000000;
        return Manager().IsPaused();
    });
    ASSERT_TRUE(parked);
    ASSERT_TRUE(Manager().PreloadFile("b.bin"));
    // Kept in a variable so that the clock source is reset before a failed check can leave the
    // test.
    bool const settled = Settle({"b.bin"});
    Timer::SetClockSource(nullptr);
    ASSERT_TRUE(settled);
    EXPECT_TRUE(Manager().IsFilePreloaded("b.bin"));
}

std::vector<std::string> aDumpLines;
// The function has no state of its own, so the lines go to a global list, which the test clears
// before use.
void RecordDump(int, char const *text) { aDumpLines.push_back(text); }

TEST_F(FileManagerThread, DumpListsEachSetUnderItsTitle)
{
    oFolder.Put("a.bin", "aaa");
    ASSERT_TRUE(Manager().PreloadFile("a.bin"));
    ASSERT_TRUE(Manager().PreloadFile("gone.bin"));
    ASSERT_TRUE(Settle({"a.bin", "gone.bin"}));
    aDumpLines.clear();
    // Set only around the dump, so that messages logged during the preloads stay out of the list.
    Log::SetMessageCallback(RecordDump);
    Manager().DumpFileManager();
    Log::SetMessageCallback(nullptr);
    // The sets come in a fixed order, and an empty one still prints its title; "aaa" is listed
    // with size 3.
    std::vector<std::string> const expected = {"Waiting for Preload :",
                                               "Preloaded file :",
                                               "a.bin\t\t\tAlloc size : 3",
                                               "Waiting for Validate :",
                                               "Validated file :",
                                               "Rejected file :",
                                               "gone.bin"};
    std::vector<std::string> lines;
    for (std::string const &line : aDumpLines) {
        if (line.find("=====") == std::string::npos)
            lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
}

} // namespace
