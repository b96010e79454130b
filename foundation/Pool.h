#pragma once

#include "foundation/Memory.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Tovarin::EngineCore {

// Fixed block pool: one counted array block of nodes, each holding one
// payload, chained into a free list and a used list. Taking and giving back
// a payload costs a few pointer updates and no allocation. Every payload is
// constructed for the whole life of the block; a payload given back is
// destroyed and constructed afresh.
template <class T, unsigned char Category = 0> class Pool
{
public:
    Pool() = default;
    Pool(Pool const &) = delete;
    Pool &operator=(Pool const &) = delete;
    ~Pool() { Destroy(); }

    // Called on a pool without storage; n must be at least 1.
    bool Create(uint32_t n)
    {
        if (n == 0 || !Memory::AllocArray(n, pNodes))
            return false;
        iCapacity = n;
        pUsedHead = nullptr;
        pFreeHead = &pNodes[0];
        for (uint32_t k = 0; k < n; ++k) {
            pNodes[k].pPrev = k > 0 ? &pNodes[k - 1] : nullptr;
            pNodes[k].pNext = k + 1 < n ? &pNodes[k + 1] : nullptr;
            new (pNodes[k].aPayload) T();
        }
        return true;
    }

    T *New()
    {
        Node *node = pFreeHead;
        if (node == nullptr)
            return nullptr;
        pFreeHead = node->pNext;
        if (pFreeHead != nullptr)
            pFreeHead->pPrev = nullptr;
        node->pPrev = nullptr;
        node->pNext = pUsedHead;
        if (pUsedHead != nullptr)
            pUsedHead->pPrev = node;
        pUsedHead = node;
        ++iUsedCount;
        return node->GetPayload();
    }

    // Refuses (false) a pointer that is not a payload of this pool, so a
    // caller can offer a pointer to several pools in turn.
    bool Delete(T *payload)
    {
        Node *node = FindNode(payload);
        if (iUsedCount == 0 || node == nullptr)
            return false;
        if (node->pNext != nullptr)
            node->pNext->pPrev = node->pPrev;
        if (node->pPrev != nullptr)
            node->pPrev->pNext = node->pNext;
        if (pUsedHead == node)
            pUsedHead = node->pNext;
        node->pNext = pFreeHead;
        if (pFreeHead != nullptr)
            pFreeHead->pPrev = node;
        node->pPrev = nullptr;
        pFreeHead = node;
        --iUsedCount;
        payload->~T();
        new (node->aPayload) T();
        return true;
    }

    bool Contains(T const *payload) const { return iUsedCount > 0 && IsInBlock(payload); }

    // Whether the pointer lies in this pool's node block, in use or not.
    // Reads only what Create and Destroy write.
    bool IsInBlock(void const *pointer) const
    {
        auto address = reinterpret_cast<uintptr_t>(pointer);
        auto begin = reinterpret_cast<uintptr_t>(pNodes);
        return pNodes != nullptr && address >= begin && address < begin + size_t(iCapacity) * sizeof(Node);
    }
    // The address range of the node block (empty without storage).
    uintptr_t GetBlockBegin() const { return reinterpret_cast<uintptr_t>(pNodes); }
    uintptr_t GetBlockEnd() const { return GetBlockBegin() + size_t(iCapacity) * sizeof(Node); }
    bool IsFull() const { return pFreeHead == nullptr; }
    uint32_t GetCount() const { return iUsedCount; }

    // The used list runs from the most recently taken payload to the oldest.
    T *GetFirst() const { return pUsedHead != nullptr ? pUsedHead->GetPayload() : nullptr; }
    T *GetNext(T const *payload) const
    {
        Node *next = NodeOf(payload)->pNext;
        return next != nullptr ? next->GetPayload() : nullptr;
    }

    void Destroy()
    {
        for (uint32_t k = 0; k < iCapacity; ++k)
            pNodes[k].GetPayload()->~T();
        Memory::FreeArray(pNodes);
        pUsedHead = nullptr;
        pFreeHead = nullptr;
        iCapacity = 0;
        iUsedCount = 0;
    }

private:
    struct Node
    {
        Node *pNext;
        Node *pPrev;
        alignas(T) unsigned char aPayload[sizeof(T)];

        T *GetPayload() { return std::launder(reinterpret_cast<T *>(aPayload)); }
    };

    // The node of a payload of this pool, found from its offset in the block.
    Node *NodeOf(T const *payload) const
    {
        size_t offset = reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(pNodes);
        return &pNodes[offset / sizeof(Node)];
    }

    // The node whose payload `payload` is, or null for a pointer outside the
    // block or not at the start of a payload.
    Node *FindNode(T const *payload) const
    {
        if (!IsInBlock(payload))
            return nullptr;
        size_t offset = reinterpret_cast<uintptr_t>(payload) - reinterpret_cast<uintptr_t>(pNodes);
        if (offset % sizeof(Node) != offsetof(Node, aPayload))
            return nullptr;
        return &pNodes[offset / sizeof(Node)];
    }

    Node *pNodes = nullptr;
    Node *pUsedHead = nullptr;
    Node *pFreeHead = nullptr;
    uint32_t iCapacity = 0;
    uint32_t iUsedCount = 0;
};

} // namespace Tovarin::EngineCore
