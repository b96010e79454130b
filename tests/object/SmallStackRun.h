#pragma once

// Runs a test's body on a thread with a small stack, so that a walk left
// recursing once per level of a structure a few thousand levels deep
// overflows it (and the sanitizer names the walk), while the suite stays
// quick.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace Tovarin::EngineCore::SmallStack {

inline constexpr size_t kBytes = 256 * 1024;

inline void Run(std::function<void()> const &body, size_t bytes = kBytes)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto entry = [](void *argument) -> void * {
        (*static_cast<std::function<void()> const *>(argument))();
        return nullptr;
    };
    int const created =
        pthread_create(&thread, &attributes, entry, const_cast<std::function<void()> *>(&body));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace Tovarin::EngineCore::SmallStack
