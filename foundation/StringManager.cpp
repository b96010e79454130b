#include "foundation/StringManager.h"

#include <cstring>
#include <unistd.h>

namespace Tovarin::EngineCore {

namespace {

enum SizeClass : uint8_t
{
    kClass16,
    kClass32,
    kClass64,
    kClass128,
    kClass256
};

constexpr uint32_t kInvalidIndex = 0xFFFFFFFF;
constexpr uint32_t kBlocksPerPool[] = {8192, 8192, 4096, 2048, 1024};

// Makes the manager during static initialisation, so that its owning thread
// is the program's main thread whatever else is initialised first.
[[maybe_unused]] StringManager *const pMadeAtStart = StringManager::GetInstance();

// A queued block holds the next queued block and its size class.
struct QueuedBlockHeader
{
    char *pNext;
    uint8_t iSizeClass;
};
static_assert(sizeof(QueuedBlockHeader) <= sizeof(StringManager::MemoryBlock16));

} // namespace

uint32_t StringManager::LookUpCallingThreadId() { return uint32_t(gettid()); }

StringManager::StringManager() : iOwningThread(GetCallingThreadId()) {}

StringManager::~StringManager() = default;

char *StringManager::GetBuffer(uint32_t n)
{
    if (n == 0)
        return nullptr;
    if (n <= kMaxPooledSize && IsOwningThread()) {
        TakeBackQueuedBlocks();
        if (char *block = TakePooledBlock(n))
            return block;
    }
    return GetHeapBuffer(n);
}

void StringManager::ReleaseBuffer(uint32_t n, char *&pointer)
{
    if (n == 0 || pointer == nullptr)
        return;
    if (IsOwningThread()) {
        TakeBackQueuedBlocks();
        if (n <= kMaxPooledSize && GiveBackPooledBlock(GetSizeClass(n), pointer)) {
            pointer = nullptr;
            return;
        }
    } else {
        // Pooled storage must reach its pool on the owning thread.
        uint8_t sizeClass;
        if (FindPool(pointer, sizeClass)) {
            QueueForOwner(pointer, sizeClass);
            pointer = nullptr;
            return;
        }
    }
    ReleaseHeapBuffer(pointer);
    pointer = nullptr;
}

uint32_t StringManager::FindBufferCapacity(uint32_t n, char const *pointer)
{
    if (n == 0 || pointer == nullptr)
        return 0;
    if (n <= kMaxPooledSize) {
        // Off the owning thread a pooled block cannot be told from heap
        // storage without the lock; its size is then taken as n.
        if (!IsOwningThread())
            return n;
        uint8_t const sizeClass = GetSizeClass(n);
        if (IsPooledBlock(sizeClass, pointer))
            return kClassBlockSize[sizeClass];
    }
    uint32_t requested;
    memcpy(&requested, pointer - kHeapLengthWordSize, sizeof(requested));
    return requested;
}

void StringManager::DumpStatistics() {}

char *StringManager::TakePooledBlock(uint32_t n)
{
    uint8_t sizeClass = GetSizeClass(n);
    uint32_t blocks = kBlocksPerPool[sizeClass];
    switch (sizeClass) {
    case kClass16:
        return TakeBlock(aPools16, sizeClass, blocks);
    case kClass32:
        return TakeBlock(aPools32, sizeClass, blocks);
    case kClass64:
        return TakeBlock(aPools64, sizeClass, blocks);
    case kClass128:
        return TakeBlock(aPools128, sizeClass, blocks);
    default:
        return TakeBlock(aPools256, sizeClass, blocks);
    }
}

bool StringManager::GiveBackPooledBlock(uint8_t sizeClass, char *block)
{
    switch (sizeClass) {
    case kClass16:
        return GiveBackBlock(aPools16, sizeClass, block);
    case kClass32:
        return GiveBackBlock(aPools32, sizeClass, block);
    case kClass64:
        return GiveBackBlock(aPools64, sizeClass, block);
    case kClass128:
        return GiveBackBlock(aPools128, sizeClass, block);
    default:
        return GiveBackBlock(aPools256, sizeClass, block);
    }
}

bool StringManager::IsPooledBlock(uint8_t sizeClass, char const *block)
{
    uint32_t const hint = aLastReleasePool[sizeClass];
    uint32_t const firstFree = aFirstFreePool[sizeClass];
    switch (sizeClass) {
    case kClass16:
        return FindPoolIndex(aPools16, hint, firstFree, block) >= 0;
    case kClass32:
        return FindPoolIndex(aPools32, hint, firstFree, block) >= 0;
    case kClass64:
        return FindPoolIndex(aPools64, hint, firstFree, block) >= 0;
    case kClass128:
        return FindPoolIndex(aPools128, hint, firstFree, block) >= 0;
    default:
        return FindPoolIndex(aPools256, hint, firstFree, block) >= 0;
    }
}

// The index of the pool whose node block holds the pointer, or -1. Blocks
// are mostly given back to the pool that took the previous one back, or
// taken from the first pool with free blocks, so those are tried first and
// the walk over every pool is the exception.
template <class Block>
int32_t StringManager::FindPoolIndex(BlockPools<Block> const &pools, uint32_t hint, uint32_t firstFree,
                                     char const *block)
{
    uint32_t const count = pools.GetCount();
    if (hint < count && pools[hint].IsInBlock(block))
        return int32_t(hint);
    if (firstFree < count && pools[firstFree].IsInBlock(block))
        return int32_t(firstFree);
    for (uint32_t i = 0; i < count; ++i) {
        if (pools[i].IsInBlock(block))
            return int32_t(i);
    }
    return -1;
}

// The first pool of the class with a free block serves; when all are full a
// pool is added. Null when no pool could be made (the caller uses the heap).
template <class Block>
char *StringManager::TakeBlock(BlockPools<Block> &pools, uint8_t sizeClass, uint32_t blocksPerPool)
{
    uint32_t &firstFree = aFirstFreePool[sizeClass];
    for (uint32_t i = firstFree; i < pools.GetCount(); ++i) {
        if (Block *block = pools[i].New()) {
            firstFree = i;
            NoteServingPool(sizeClass, pools[i]);
            return block->a;
        }
    }
    firstFree = pools.GetCount();
    std::lock_guard<std::mutex> lock(oPoolsMutex);
    uint32_t index = pools.AddEmpty(1, true);
    if (index == kInvalidIndex)
        return nullptr;
    if (!pools[index].Create(blocksPerPool)) {
        pools.RemoveLast();
        return nullptr;
    }
    NoteServingPool(sizeClass, pools[index]);
    return pools[index].New()->a;
}

template <class Block>
void StringManager::NoteServingPool(uint8_t sizeClass, Pool<Block, kMemoryCategory> const &pool)
{
    aServingPoolBegin[sizeClass] = pool.GetBlockBegin();
    aServingPoolEnd[sizeClass] = pool.GetBlockEnd();
}

template <class Block>
bool StringManager::GiveBackBlock(BlockPools<Block> &pools, uint8_t sizeClass, char *block)
{
    int32_t const index = FindPoolIndex(pools, aLastReleasePool[sizeClass], aFirstFreePool[sizeClass], block);
    if (index < 0 || !pools[uint32_t(index)].Delete(reinterpret_cast<Block *>(block)))
        return false;
    aLastReleasePool[sizeClass] = uint32_t(index);
    if (uint32_t(index) < aFirstFreePool[sizeClass])
        aFirstFreePool[sizeClass] = uint32_t(index);
    return true;
}

template <class Block> bool StringManager::IsInPools(BlockPools<Block> const &pools, char const *block)
{
    for (uint32_t i = 0; i < pools.GetCount(); ++i) {
        if (pools[i].IsInBlock(block))
            return true;
    }
    return false;
}

// Off the owning thread: whether the block belongs to a pool, and which.
bool StringManager::FindPool(char const *block, uint8_t &sizeClass)
{
    std::lock_guard<std::mutex> lock(oPoolsMutex);
    if (IsInPools(aPools16, block))
        sizeClass = kClass16;
    else if (IsInPools(aPools32, block))
        sizeClass = kClass32;
    else if (IsInPools(aPools64, block))
        sizeClass = kClass64;
    else if (IsInPools(aPools128, block))
        sizeClass = kClass128;
    else if (IsInPools(aPools256, block))
        sizeClass = kClass256;
    else
        return false;
    return true;
}

void StringManager::QueueForOwner(char *block, uint8_t sizeClass)
{
    QueuedBlockHeader header{pQueuedBlocks.load(std::memory_order_relaxed), sizeClass};
    do {
        memcpy(block, &header, sizeof(header));
    } while (!pQueuedBlocks.compare_exchange_weak(header.pNext, block, std::memory_order_release,
                                                  std::memory_order_relaxed));
}

void StringManager::TakeBackQueuedBlocks()
{
    if (pQueuedBlocks.load(std::memory_order_relaxed) == nullptr)
        return;
    char *block = pQueuedBlocks.exchange(nullptr, std::memory_order_acquire);
    while (block != nullptr) {
        QueuedBlockHeader header;
        memcpy(&header, block, sizeof(header));
        GiveBackPooledBlock(header.iSizeClass, block);
        block = header.pNext;
    }
}

char *StringManager::GetHeapBuffer(uint32_t n)
{
    auto *block = static_cast<char *>(
        Memory::OptimizedMalloc(size_t(n) + kHeapLengthWordSize, kMemoryCategory, __FILE__, __LINE__));
    if (block == nullptr)
        return nullptr;
    memcpy(block, &n, sizeof(n));
    return block + kHeapLengthWordSize;
}

void StringManager::ReleaseHeapBuffer(char *pointer)
{
    char *block = pointer - kHeapLengthWordSize;
    uint32_t n;
    memcpy(&n, block, sizeof(n));
    Memory::OptimizedFree(block, size_t(n) + kHeapLengthWordSize);
}

} // namespace Tovarin::EngineCore
