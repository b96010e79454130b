#include "foundation/Memory.h"

#include <cstdlib>

namespace Tovarin::EngineCore {

std::atomic<uint32_t> Memory::iAllocCount{0};
std::atomic<uint32_t> Memory::iAllocSize{0};
std::atomic<uint32_t> Memory::iMaxAllocCount{0};
std::atomic<uint32_t> Memory::iMaxAllocSize{0};
std::atomic<uint32_t> Memory::iDeviceAllocCount{0};
std::atomic<uint32_t> Memory::iDeviceAllocSize{0};
std::atomic<uint32_t> Memory::iMaxDeviceAllocCount{0};
std::atomic<uint32_t> Memory::iMaxDeviceAllocSize{0};

namespace {

// Failure injection for tests, per thread so that other threads keep
// allocating normally.
thread_local uint32_t iFailuresAfter = 0;
thread_local uint32_t iFailuresLeft = 0;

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
    uint32_t current = maximum.load(std::memory_order_relaxed);
    while (current < value && !maximum.compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

void Add(std::atomic<uint32_t> &count, std::atomic<uint32_t> &size, std::atomic<uint32_t> &maxCount,
         std::atomic<uint32_t> &maxSize, uint32_t bytes)
{
    RaiseMaximum(maxCount, count.fetch_add(1, std::memory_order_relaxed) + 1);
    RaiseMaximum(maxSize, size.fetch_add(bytes, std::memory_order_relaxed) + bytes);
}

void Subtract(std::atomic<uint32_t> &count, std::atomic<uint32_t> &size, uint32_t bytes)
{
    count.fetch_sub(1, std::memory_order_relaxed);
    size.fetch_sub(bytes, std::memory_order_relaxed);
}

} // namespace

void *Memory::OptimizedMalloc(size_t size, uint8_t, char const *, uint32_t)
{
    if (ShouldFailAllocation())
        return nullptr;
    void *block = malloc(size);
    if (block != nullptr)
        Add(iAllocCount, iAllocSize, iMaxAllocCount, iMaxAllocSize, uint32_t(size));
    return block;
}

void Memory::OptimizedFree(void *block, size_t size)
{
    Subtract(iAllocCount, iAllocSize, uint32_t(size));
    free(block);
}

void *Memory::OptimizedRealloc(void *block, size_t oldSize, size_t size)
{
    if (ShouldFailAllocation())
        return nullptr;
    void *resized = realloc(block, size);
    if (resized != nullptr) {
        Subtract(iAllocCount, iAllocSize, uint32_t(oldSize));
        Add(iAllocCount, iAllocSize, iMaxAllocCount, iMaxAllocSize, uint32_t(size));
    }
    return resized;
}

void Memory::FailAllocations(uint32_t count, uint32_t after)
{
    iFailuresLeft = count;
    iFailuresAfter = count == 0 ? 0 : after;
}

uint32_t Memory::GetAllocCount() { return iAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetAllocSize(bool) { return iAllocSize.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxAllocCount() { return iMaxAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxAllocSize() { return iMaxAllocSize.load(std::memory_order_relaxed); }

uint32_t Memory::GetDeviceAllocCount() { return iDeviceAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetDeviceAllocSize() { return iDeviceAllocSize.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxDeviceAllocCount() { return iMaxDeviceAllocCount.load(std::memory_order_relaxed); }
uint32_t Memory::GetMaxDeviceAllocSize() { return iMaxDeviceAllocSize.load(std::memory_order_relaxed); }

void Memory::AddDeviceAlloc(uint8_t, uint32_t size)
{
    Add(iDeviceAllocCount, iDeviceAllocSize, iMaxDeviceAllocCount, iMaxDeviceAllocSize, size);
}

void Memory::RemoveDeviceAlloc(uint8_t, uint32_t size)
{
    Subtract(iDeviceAllocCount, iDeviceAllocSize, size);
}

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
