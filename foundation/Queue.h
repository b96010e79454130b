#pragma once

#include "foundation/Memory.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// Fixed-capacity first-in, first-out ring of plain values, in one counted
// array block allocated by Create. A full queue refuses; it never grows.
template <class T, unsigned char Category = 0> class Queue
{
public:
    Queue() = default;
    Queue(Queue const &) = delete;
    Queue &operator=(Queue const &) = delete;
    ~Queue() { Destroy(); }

    // Called on a queue without storage. Zero slots give a queue that is
    // always full.
    bool Create(uint32_t n)
    {
        iCount = 0;
        iHead = 0;
        if (!Memory::AllocArray(n, pItems)) {
            iCapacity = 0;
            return false;
        }
        iCapacity = n;
        return true;
    }

    bool PushBack(T const &value)
    {
        if (iCount == iCapacity)
            return false;
        pItems[(iHead + iCount) % iCapacity] = value;
        ++iCount;
        return true;
    }

    void PopFirst()
    {
        if (iCount == 0)
            return;
        --iCount;
        iHead = (iHead + 1) % iCapacity;
    }

    T *GetFirst() { return GetAt(0); }
    T const *GetFirst() const { return GetAt(0); }
    T *GetAt(uint32_t i) { return i < iCount ? &pItems[(i + iHead) % iCapacity] : nullptr; }
    T const *GetAt(uint32_t i) const { return i < iCount ? &pItems[(i + iHead) % iCapacity] : nullptr; }

    bool Contains(T const &value) const
    {
        for (uint32_t i = 0; i < iCount; ++i) {
            if (*GetAt(i) == value)
                return true;
        }
        return false;
    }

    bool IsFull() const { return iCount == iCapacity; }
    bool IsEmpty() const { return iCount == 0; }
    uint32_t GetCount() const { return iCount; }
    uint32_t GetSize() const { return iCapacity; }

    void Empty()
    {
        iCount = 0;
        iHead = 0;
    }

    void Destroy()
    {
        Empty();
        Memory::FreeArray(pItems);
        iCapacity = 0;
    }

private:
    T *pItems = nullptr;
    uint32_t iCount = 0;
    uint32_t iCapacity = 0;
    uint32_t iHead = 0;
};

} // namespace Tovarin::EngineCore
