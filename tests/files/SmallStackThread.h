#pragma once

// Runs a piece of test code on a thread whose stack is small, so that a walk
// that still recurses once per level of what it walks overflows at a modest
// depth instead of at a depth that takes the suite long to build.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace SmallStackThread {

constexpr size_t kSmallStack = 256 * 1024;

inline void Run(std::function<void()> const &body, size_t stackSize = kSmallStack)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    pthread_t thread;
    auto start = [](void *argument) -> void * {
        (*static_cast<std::function<void()> const *>(argument))();
        return nullptr;
    };
    int const created =
        pthread_create(&thread, &attributes, start, const_cast<std::function<void()> *>(&body));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace SmallStackThread
