#include "bench/GrowthBench.h"
#include "kernel/MessageManager.h"
#include "script/AIVariable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace MessageManagerBenches {

using namespace Tovarin::EngineCore;

namespace {

// Objects named by their address alone, never read: the k-th (from 1) is at
// address 8k and is the object k of scene 7.
Object const *BenchObject(uint32_t k) { return reinterpret_cast<Object const *>(uintptr_t(k) * 8); }

bool IdentifyBenchObject(Object const *object, uint32_t &sceneID, uint32_t &objectID)
{
    sceneID = 7;
    objectID = uint32_t(reinterpret_cast<uintptr_t>(object) / 8);
    return true;
}

struct Queued
{
    std::unique_ptr<MessageManager> pManager;
    uint32_t iCount = 0;
};

// n messages, the k-th to object k with object n + k as its argument; then
// the n targets go, the last first, and the queue is read.
void DestroyObjectsQueuedMessagesNameProject(benchmark::State &state)
{
    AIVariable::SetObjectResolver(nullptr, IdentifyBenchObject);
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            Queued queued{std::make_unique<MessageManager>(), n};
            for (uint32_t k = 1; k <= n; ++k) {
                queued.pManager->PushMessageArgument("onHit");
                queued.pManager->PushMessageArgument(BenchObject(n + k));
                queued.pManager->SendAIMessage(BenchObject(k), "Target",
                                               MessageManager::eAIMessageTypeObjectHandler);
            }
            return queued;
        },
        [](Queued &queued) {
            for (uint32_t k = queued.iCount; k >= 1; --k)
                queued.pManager->InvalidateObjectReferences(BenchObject(k));
            benchmark::DoNotOptimize(queued.pManager->GetQueue().GetData());
        },
        [&state](Queued &queued) {
            CommandBuffer const &queue = queued.pManager->GetQueue();
            uint32_t target[2] = {1, 1};
            if (queue.GetSize() >= 11)
                memcpy(target, queue.GetData(3), sizeof(target));
            if (target[0] != 0 || target[1] != 0)
                state.SkipWithError("a record still names an object that went");
            queued.pManager.reset();
        });
    AIVariable::SetObjectResolver(nullptr, nullptr);
}
BENCHMARK(DestroyObjectsQueuedMessagesNameProject)
    ->Name("MessageManager/DestroyObjectsQueuedMessagesName/Project")
    ->Apply(BenchSupport::GrowthSizes);

// The same records as bytes in a plain vector: each object that goes joins a
// set, and one pass zeroes the targets it holds.
void DestroyObjectsQueuedMessagesNameBare(benchmark::State &state)
{
    constexpr uint32_t kRecordSize = 43;
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            std::vector<unsigned char> records(size_t(n) * kRecordSize, 0);
            for (uint32_t k = 1; k <= n; ++k) {
                unsigned char *record = records.data() + size_t(k - 1) * kRecordSize;
                uint32_t const ids[2] = {7, k};
                memcpy(record + 3, ids, sizeof(ids));
            }
            return records;
        },
        [](std::vector<unsigned char> &records) {
            uint32_t const n = uint32_t(records.size() / kRecordSize);
            std::unordered_set<uint64_t> gone;
            for (uint32_t k = n; k >= 1; --k)
                gone.insert(uint64_t(7) << 32 | k);
            for (size_t at = 0; at < records.size(); at += kRecordSize) {
                uint32_t ids[2];
                memcpy(ids, records.data() + at + 3, sizeof(ids));
                if (gone.count(uint64_t(ids[0]) << 32 | ids[1]) != 0)
                    memset(records.data() + at + 3, 0, sizeof(ids));
            }
            benchmark::DoNotOptimize(records.data());
        },
        [](std::vector<unsigned char> &) {});
}
BENCHMARK(DestroyObjectsQueuedMessagesNameBare)
    ->Name("MessageManager/DestroyObjectsQueuedMessagesName/Bare")
    ->Apply(BenchSupport::GrowthSizes);

// n messages posted, each with a shorter delay than the one before: each
// takes its place at the front of the delayed list, which is kept in order of
// remaining delay.
void PostFallingDelaysProject(benchmark::State &state)
{
    BenchSupport::TimeGrowthRounds(
        state,
        [](uint32_t n) {
            return Queued{std::make_unique<MessageManager>(), n};
        },
        [&state](Queued &queued) {
            uint64_t const moved = MessageManager::GetDelayedBytesMoved();
            for (uint32_t k = queued.iCount; k >= 1; --k) {
                queued.pManager->PushMessageArgument("onHit");
                queued.pManager->PostAIMessage(nullptr, "Target", MessageManager::eAIMessageTypeObjectHandler,
                                               float(k));
            }
            benchmark::DoNotOptimize(queued.pManager->GetDelayedList().GetData());
            state.counters["bytes moved"] = double(MessageManager::GetDelayedBytesMoved() - moved);
        },
        [&state](Queued &queued) {
            float first = 0.0f;
            CommandBuffer const &delayed = queued.pManager->GetDelayedList();
            if (delayed.GetSize() >= sizeof(first))
                memcpy(&first, delayed.GetData(), sizeof(first));
            if (first != 1.0f)
                state.SkipWithError("the shortest delay is not first");
            queued.pManager.reset();
        });
}
BENCHMARK(PostFallingDelaysProject)
    ->Name("MessageManager/PostFallingDelays/Project")
    ->Apply(BenchSupport::GrowthSizes);

// The same entries (a delay and a 36-byte record) as bytes in a plain
// vector: appended as posted, then put in order of delay with a stable sort
// of their starts and gathered once.
void PostFallingDelaysBare(benchmark::State &state)
{
    constexpr uint32_t kEntrySize = 40;
    BenchSupport::TimeGrowthRounds(
        state, [](uint32_t n) { return n; },
        [](uint32_t const &n) {
            std::vector<unsigned char> posted;
            posted.reserve(size_t(n) * kEntrySize);
            unsigned char entry[kEntrySize] = {};
            for (uint32_t k = n; k >= 1; --k) {
                float const delay = float(k);
                memcpy(entry, &delay, sizeof(delay));
                posted.insert(posted.end(), entry, entry + kEntrySize);
            }
            std::vector<uint32_t> order(n);
            for (uint32_t i = 0; i < n; ++i)
                order[i] = i * kEntrySize;
            std::stable_sort(order.begin(), order.end(), [&posted](uint32_t a, uint32_t b) {
                float x;
                float y;
                memcpy(&x, posted.data() + a, sizeof(x));
                memcpy(&y, posted.data() + b, sizeof(y));
                return x < y;
            });
            std::vector<unsigned char> list(posted.size());
            for (uint32_t i = 0; i < n; ++i)
                memcpy(list.data() + size_t(i) * kEntrySize, posted.data() + order[i], kEntrySize);
            benchmark::DoNotOptimize(list.data());
        },
        [](uint32_t const &) {});
}
BENCHMARK(PostFallingDelaysBare)
    ->Name("MessageManager/PostFallingDelays/Bare")
    ->Apply(BenchSupport::GrowthSizes);

} // namespace
} // namespace MessageManagerBenches
