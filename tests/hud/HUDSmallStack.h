#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>

namespace Tovarin::EngineCore::HUDTest {

// Runs `work` to its end on a thread whose stack holds only `bytes`: a walk
// that still made a call per level of a structure a few thousand levels
// deep would overflow it, where the main thread's stack would hide the
// recursion until far deeper.
template <class Work> void RunOnSmallStack(Work work, size_t bytes = 256 * 1024)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto run = [](void *argument) -> void * {
        (*static_cast<Work *>(argument))();
        return nullptr;
    };
    int const created = pthread_create(&thread, &attributes, run, &work);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

} // namespace Tovarin::EngineCore::HUDTest
