/*
 * Shared helpers for tests: tolerant comparison of vectors, quaternions and matrices, heap counter
 * differences, and capture of log messages. The comparisons record a mismatch and let the test go
 * on. Captured lines sit in one static list behind one callback, so two captures must not overlap.
 */
#pragma once

#include "foundation/Log.h"
#include "foundation/Matrix44.h"
#include "foundation/Memory.h"
#include "foundation/Quaternion.h"
#include "foundation/Vector3.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FoundationTest {

using Tovarin::EngineCore::Matrix44;
using Tovarin::EngineCore::Quaternion;
using Tovarin::EngineCore::Vector3;

inline void ExpectNear(Vector3 const &a, Vector3 const &b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Compares component by component, so q and -q differ here although they stand for the same
// rotation.
inline void ExpectNear(Quaternion const &a, Quaternion const &b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
    EXPECT_NEAR(a.w, b.w, eps);
}

inline void ExpectNear(Matrix44 const &a, Matrix44 const &b, float eps)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
    }
}

// Snapshot of the heap counters, to compare before and after an operation.
struct MemoryCounters
{
    uint32_t count = Tovarin::EngineCore::Memory::GetAllocCount();
    uint32_t size = Tovarin::EngineCore::Memory::GetAllocSize();
    // The difference is unsigned: if the heap shrank from 100 to 60, this gives 4294967256, not
    // -40.
    uint32_t SizeAdded() const { return Tovarin::EngineCore::Memory::GetAllocSize() - size; }
    uint32_t CountAdded() const { return Tovarin::EngineCore::Memory::GetAllocCount() - count; }
};

// Collects the log's message lines as "category:text" while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        // Emptied before the callback is set, so lines from an earlier capture are gone. The
        // destructor leaves the list alone, so it can still be read afterwards.
        Lines().clear();
        Tovarin::EngineCore::Log::SetMessageCallback(Capture);
    }
    ~MessageCapture() { Tovarin::EngineCore::Log::SetMessageCallback(nullptr); }
    MessageCapture(MessageCapture const &) = delete;
    MessageCapture &operator=(MessageCapture const &) = delete;

    static std::vector<std::string> &Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }

private:
    static void Capture(int category, char const *text) { Lines().push_back(std::to_string(category) + ":" + text); }
};

} // namespace FoundationTest
