#include "foundation/Log.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "foundation/StringManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace StringThreadTests {

using Tovarin::EngineCore::Log;
using Tovarin::EngineCore::Memory;
using Tovarin::EngineCore::String;
using Tovarin::EngineCore::StringManager;

namespace {

// Warms every size class on the owning thread, so that later pooled
// requests allocate nothing and counters can be compared exactly.
void WarmPools()
{
    for (uint32_t n : {16u, 32u, 64u, 128u, 256u}) {
        char *block = StringManager::GetInstance()->GetBuffer(n);
        StringManager::GetInstance()->ReleaseBuffer(n, block);
    }
}

// A hand-over channel between threads (test code: std containers).
class Channel
{
public:
    void Push(String *s)
    {
        std::lock_guard<std::mutex> lock(oMutex);
        aItems.push_back(s);
        oReady.notify_one();
    }
    String *Pop()
    {
        std::unique_lock<std::mutex> lock(oMutex);
        oReady.wait(lock, [&] { return !aItems.empty(); });
        String *s = aItems.front();
        aItems.pop_front();
        return s;
    }

private:
    std::mutex oMutex;
    std::condition_variable oReady;
    std::deque<String *> aItems;
};

TEST(StringThreads, StringsMadeOffTheOwningThreadUseCountedHeapStorage)
{
    WarmPools();
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    std::thread worker([&] {
        String s("worker");
        EXPECT_EQ(Memory::GetAllocCount(), count + 1);
        EXPECT_EQ(Memory::GetAllocSize(), size + 7 + StringManager::kHeapLengthWordSize);
        s += " text";
        EXPECT_EQ(Memory::GetAllocSize(), size + 12 + StringManager::kHeapLengthWordSize);
        String n(255u, 2);
        EXPECT_STREQ(n.GetBuffer(), "11111111");
        String f;
        f.Format("%s/%d", s.GetBuffer(), 7);
        EXPECT_STREQ(f.GetBuffer(), "worker text/7");
    });
    worker.join();
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

TEST(StringThreads, AppendingToStorageMadeOnAnotherThreadKeepsTheCountsExact)
{
    // A short string made on a worker holds heap storage of exactly its
    // length; appends to it on the owning thread must not take it for a
    // larger pooled block.
    WarmPools();
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    String *made = nullptr;
    std::thread worker([&] { made = new String("abc"); });
    worker.join();
    *made += "defghijklmnop";
    EXPECT_STREQ(made->GetBuffer(), "abcdefghijklmnop");
    delete made;
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);

    // Long text built piece by piece on a worker, released on the owner.
    std::thread builder([&] {
        made = new String();
        for (int i = 0; i < 1000; ++i)
            *made += char('a' + i % 26);
    });
    builder.join();
    EXPECT_EQ(made->GetLength(), 1000u);
    EXPECT_EQ(made->GetAt(999), char('a' + 999 % 26));
    delete made;
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

// A pooled block made on the owning thread keeps its room when a worker
// appends to it: the appends fill the block, move on to heap storage, and
// every block is given back where it came from.
TEST(StringThreads, AppendingOnAWorkerToAPooledBlockFillsItsRoom)
{
    WarmPools();
    uint32_t const count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    String *made = new String("abc");
    std::string expected = "abc";
    std::thread worker([&] {
        for (int i = 0; i < 600; ++i)
            *made += char('a' + i % 26);
    });
    worker.join();
    for (int i = 0; i < 600; ++i)
        expected += char('a' + i % 26);
    EXPECT_EQ(std::string(made->GetBuffer()), expected);
    // Appended to and given back on a worker, within its pooled block.
    String *small = new String("x");
    std::thread appender([&] {
        for (int i = 0; i < 10; ++i)
            *small += 'y';
        delete small;
    });
    appender.join();
    delete made;
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
}

TEST(StringThreads, FormatAreasAreSeparatePerThread)
{
    std::atomic<int> mismatches{0};
    auto format = [&](int id) {
        for (int i = 0; i < 2000; ++i) {
            String s;
            s.Format("thread %d line %d", id, i);
            if (!(s == ("thread " + std::to_string(id) + " line " + std::to_string(i)).c_str()))
                ++mismatches;
        }
    };
    std::thread a(format, 1), b(format, 2);
    format(0);
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Strings are made and destroyed on the owning thread and two workers, and
// handed across in both directions; at the end every allocation is gone.
TEST(StringThreads, ChurnAcrossThreadsReturnsToTheBaseline)
{
    WarmPools();
    uint32_t count = Memory::GetAllocCount(), size = Memory::GetAllocSize();
    constexpr int kRounds = 3000;
    Channel toWorkers, toOwner;
    auto worker = [&](int id) {
        for (int i = 0; i < kRounds; ++i) {
            String local("w");
            local += String(i);
            local.InsertData(String(id), 0);
            toOwner.Push(new String(local)); // destroyed by the owning thread
            delete toWorkers.Pop();          // made by the owning thread
        }
    };
    std::thread first(worker, 1), second(worker, 2);
    for (int i = 0; i < 2 * kRounds; ++i) {
        String text("owner ");
        text += String(i);
        text += std::string(size_t(i % 300), 'x').c_str(); // every size class and the heap
        toWorkers.Push(new String(text));
        String *fromWorker = toOwner.Pop();
        EXPECT_TRUE(fromWorker->BeginsBy("1w") || fromWorker->BeginsBy("2w"));
        delete fromWorker;
    }
    first.join();
    second.join();
    EXPECT_EQ(Memory::GetAllocCount(), count);
    EXPECT_EQ(Memory::GetAllocSize(), size);
    // The pooled blocks the workers gave back went home: taking them again
    // allocates nothing.
    std::vector<String> again;
    for (int i = 0; i < 200; ++i)
        again.emplace_back(String("owner ") += String(i));
    EXPECT_EQ(Memory::GetAllocCount(), count);
}

int gWarnings = 0;
void CountWarning(int, char const *) { ++gWarnings; }

TEST(StringThreads, ExhaustedHeapLeavesStringsEmptyOrUnchanged)
{
    Log::SetWarningCallback(CountWarning);
    std::thread worker([] {
        // Off the owning thread every string uses the heap.
        Memory::FailAllocations(1);
        String made("abc");
        EXPECT_TRUE(made.IsEmpty());
        EXPECT_STREQ(made.GetBuffer(), "");

        String kept("abc");
        Memory::FailAllocations(4);
        kept += "def";
        kept.InsertData(String("x"), 1);
        kept.RemoveData(0, 1);
        EXPECT_STREQ(kept.GetBuffer(), "abc");
        Memory::FailAllocations(1);
        kept = "other";
        EXPECT_TRUE(kept.IsEmpty());
        Memory::FailAllocations(0);
    });
    worker.join();
    Log::SetWarningCallback(nullptr);
    // Logged once, not once per failure.
    EXPECT_LE(gWarnings, 1);
}

} // namespace

}  // namespace StringThreadTests
