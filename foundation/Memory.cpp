/*
 * Wraps the C heap and keeps live counts, live sizes and their maxima, with a separate set for
 * device memory that callers report themselves. Allocations pass the failure hook first, then
 * malloc or realloc, and are counted only on success. Blocks do not record their size here, so the
 * caller must give back the same size it allocated. All atomics are relaxed because the counters
 * guard no other data.
 */
#include "foundation/Memory.h"
#include "foundation/MemoryPeak.h"

#include <cstdlib>

namespace Tovarin::EngineCore {

std::atomic<uint64_t> Memory::iAllocCountAndSize{0};
std::atomic<uint32_t> Memory::iMaxAllocCount{0};
std::atomic<uint32_t> Memory::iMaxAllocSize{0};
std::atomic<uint64_t> Memory::iDeviceAllocCountAndSize{0};
std::atomic<uint32_t> Memory::iMaxDeviceAllocCount{0};
std::atomic<uint32_t> Memory::iMaxDeviceAllocSize{0};

namespace {

// Failure injection for tests, per thread so that other threads keep
// allocating normally.
thread_local uint32_t iFailuresAfter = 0;
thread_local uint32_t iFailuresLeft = 0;

// The peak since MemoryPeak::Restart.
std::atomic<uint32_t> iPeakSinceRestart{0};

// The skipped allocations are used up before the failing ones. After FailAllocations(2, 1) the
// first request goes through, the next two fail and later ones proceed normally.
bool ShouldFailAllocation()
{
    if (iFailuresLeft == 0)
        return false;
    if (iFailuresAfter > 0) {
        --iFailuresAfter;
        return false;
    }
    --iFailuresLeft;
    return true;
}

void RaiseMaximum(std::atomic<uint32_t> &maximum, uint32_t value)
{
    // A failed exchange reloads current, so the loop ends once this value is stored or another
    // thread has stored one at least as high. The maximum therefore never goes down here.
    uint32_t current = maximum.load(std::memory_order_relaxed);
    while (current < value && !maximum.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

constexpr uint64_t kMemoryCountUnit = uint64_t(1) << 32;

uint32_t CountOf(uint64_t countAndSize) { return uint32_t(countAndSize >> 32); }
uint32_t SizeOf(uint64_t countAndSize) { return uint32_t(countAndSize); }

// Each half wraps on its own like a 32-bit counter: a size that wraps
// carries into (or borrows from) the count, which is then given back.
// Returns the size now counted.
uint32_t Add(std::atomic<uint64_t> &countAndSize, std::atomic<uint32_t> &maxCount,
             std::atomic<uint32_t> &maxSize, uint32_t bytes)
{
    uint64_t const before = countAndSize.fetch_add(kMemoryCountUnit + bytes, std::memory_order_relaxed);
    // Worked out from the value this call replaced, not from a second load, which could already
    // include the changes of other threads.
    uint32_t const size = SizeOf(before) + bytes;
    uint32_t count = CountOf(before) + 1;
    if (size < bytes) {
        countAndSize.fetch_sub(kMemoryCountUnit, std::memory_order_relaxed);
        --count;
    }
    RaiseMaximum(maxCount, count);
    RaiseMaximum(maxSize, size);
    return size;
}

void Subtract(std::atomic<uint64_t> &countAndSize, uint32_t bytes)
{
    // Releasing 0x20 bytes from a size of 0x10 leaves 0xFFFFFFF0 in the low half and borrows one
    // from the count, which the second operation returns. Between the two, a reader can see the
    // count one too low.
    uint64_t const before = countAndSize.fetch_sub(kMemoryCountUnit + bytes, std::memory_order_relaxed);
    if (SizeOf(before) < bytes)
        countAndSize.fetch_add(kMemoryCountUnit, std::memory_order_relaxed);
}

} // namespace

void *Memory::OptimizedMalloc(size_t size, uint8_t, char const *, uint32_t)
{
    if (ShouldFailAllocation())
        return nullptr;
    void *block = malloc(size);
    if (block != nullptr)
        RaiseMaximum(iPeakSinceRestart,
                     Add(iAllocCountAndSize, iMaxAllocCount, iMaxAllocSize, uint32_t(size)));
    return block;
}

void Memory::OptimizedFree(void *block, size_t size)
{
    // The count drops whatever block is, so callers must not pass null. Uncounting comes first, so
    // that the block is no longer counted when the heap can hand it to another thread.
    Subtract(iAllocCountAndSize, uint32_t(size));
    free(block);
}

void *Memory::OptimizedRealloc(void *block, size_t oldSize, size_t size)
{
    if (ShouldFailAllocation())
        return nullptr;
    void *resized = realloc(block, size);
    if (resized != nullptr) {
        // The old size is dropped only once realloc has succeeded, since a failure leaves the old
        // block alive. Subtracting before adding keeps the sum of both out of the maxima: growing
        // 100 bytes to 150 counts as 150, not 250.
        Subtract(iAllocCountAndSize, uint32_t(oldSize));
        RaiseMaximum(iPeakSinceRestart,
                     Add(iAllocCountAndSize, iMaxAllocCount, iMaxAllocSize, uint32_t(size)));
    }
    return resized;
}

void Memory::FailAllocations(uint32_t count, uint32_t after)
{
    iFailuresLeft = count;
    // A count of zero clears the delay too, so nothing of an earlier setting remains.
    iFailuresAfter = count == 0 ? 0 : after;
}

// Count and size are loaded by separate calls, so a pair read while other threads allocate may
// belong to different moments.
uint32_t Memory::GetAllocCount() { return CountOf(iAllocCountAndSize.load(std::memory_order_relaxed)); }
uint32_t Memory::GetAllocSize(bool) { return SizeOf(iAllocCountAndSize.load(std::memory_order_relaxed)); }
uint32_t Memory::GetMaxAllocCount() { return iMaxAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxAllocSize() { return iMaxAllocSize.load(std::memory_order_relaxed); }

// Starts from the bytes held now rather than zero, so work that only frees memory leaves the peak
// at this starting size.
void MemoryPeak::Restart() { iPeakSinceRestart.store(Memory::GetAllocSize(), std::memory_order_relaxed); }
uint32_t MemoryPeak::GetSize() { return iPeakSinceRestart.load(std::memory_order_relaxed); }

uint32_t Memory::GetDeviceAllocCount()
{
    return CountOf(iDeviceAllocCountAndSize.load(std::memory_order_relaxed));
}
uint32_t Memory::GetDeviceAllocSize()
{
    return SizeOf(iDeviceAllocCountAndSize.load(std::memory_order_relaxed));
}
uint32_t Memory::GetMaxDeviceAllocCount() { return iMaxDeviceAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxDeviceAllocSize() { return iMaxDeviceAllocSize.load(std::memory_order_relaxed); }

void Memory::AddDeviceAlloc(uint8_t, uint32_t size)
{
    // The returned size is dropped, so device memory never raises the peak that MemoryPeak
    // reports.
    Add(iDeviceAllocCountAndSize, iMaxDeviceAllocCount, iMaxDeviceAllocSize, size);
}

void Memory::RemoveDeviceAlloc(uint8_t, uint32_t size) { Subtract(iDeviceAllocCountAndSize, size); }

void Memory::RegisterCategory(uint8_t, char const *) {}
void Memory::AddStaticAlloc(uint8_t, uint32_t) {}
void Memory::RemoveStaticAlloc(uint8_t, uint32_t) {}
void Memory::DumpAllocsToFileStart(char const *) {}
void Memory::DumpAllocsToFileStop() {}
void Memory::DumpMemoryLeaks() {}
void Memory::SynchronizeDataCache() {}
void Memory::SynchronizeDataCacheRange(void const *, uint32_t) {}
uint32_t Memory::GetCategoryCount() { return 0; }
uint32_t Memory::GetCategoryAllocCount(uint8_t) { return 0; }
uint32_t Memory::GetCategoryAllocSize(uint8_t) { return 0; }
uint32_t Memory::GetCategoryMaxAllocCount(uint8_t) { return 0; }
uint32_t Memory::GetCategoryMaxAllocSize(uint8_t) { return 0; }
char const *Memory::GetCategoryName(uint8_t) { return nullptr; }

} // namespace Tovarin::EngineCore
