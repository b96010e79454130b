#pragma once

// Runs a piece of test code on a thread whose stack is small, so that a walk
// that still recurses once per level of what it walks overflows (and the
// sanitizer names it) within a few thousand levels, where the main thread's
// stack would hide the recursion until far deeper and the suite would take
// long to build such structures.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace TestSupport {

inline constexpr size_t kSmallStackBytes = 256 * 1024;

// Runs `work` to its end on a new thread of `bytes` of stack.
inline void RunOnSmallStack(std::function<void()> const &work, size_t bytes = kSmallStackBytes)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto start = [](void *argument) -> void * {
        (*static_cast<std::function<void()> const *>(argument))();
        return nullptr;
    };
    int const created =
        pthread_create(&thread, &attributes, start, const_cast<std::function<void()> *>(&work));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace TestSupport
