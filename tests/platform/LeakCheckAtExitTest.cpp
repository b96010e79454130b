#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace Tovarin::Platform::LeakCheckAtExitTests {
namespace {

constexpr int kNoFixture = 3;
constexpr int kNoSuchBlock = 4;
constexpr uintptr_t kPage = 4096;
// Where the heap of a sanitized build puts a small block: 16 bytes past the
// start of its slot, the allocator's header coming first.
constexpr uintptr_t kBlockOffset = 16;

// Makes the calling thread's block of the fixture's thread-local storage
// start 16 bytes into a page, then leaves through exit(), where the leak
// check runs. Blocks of that size are handed out in rising order on a
// thread: small ones are taken until the last one starts 16 bytes before a
// page, so that the next one, the fixture's, starts 16 bytes into it.
[[noreturn]] void PlaceAThreadLocalBlockAtAPageThenExit()
{
    void *library = dlopen(VANTILE_THREAD_LOCAL_FIXTURE, RTLD_NOW);
    auto *bytesOf =
        library != nullptr ? reinterpret_cast<char *(*)()>(dlsym(library, "ThreadLocalBytes")) : nullptr;
    if (bytesOf == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", VANTILE_THREAD_LOCAL_FIXTURE, dlerror());
        std::_Exit(kNoFixture);
    }
    constexpr int kMostTaken = 4096;
    static void *taken[kMostTaken];
    int count = 0;
    while (count < kMostTaken) {
        taken[count] = std::malloc(9);
        if (reinterpret_cast<uintptr_t>(taken[count++]) % kPage == kPage - kBlockOffset)
            break;
    }
    char *block = bytesOf();
    block[0] = 1;
    for (int i = 0; i < count; ++i)
        std::free(taken[i]);
    if (reinterpret_cast<uintptr_t>(block) % kPage != kBlockOffset) {
        std::fprintf(stderr, "the thread-local block starts at %p, not 16 bytes into a page\n",
                     static_cast<void *>(block));
        std::_Exit(kNoSuchBlock);
    }
    std::exit(0);
}

// The leak check at exit reads every thread's storage, thread-local blocks
// of libraries loaded at run time included; one that starts 16 bytes into a
// page must not make it read elsewhere and crash ("Tracer caught signal
// 11"). The case runs in a process of its own, started afresh.
TEST(LeakCheckAtExit, AThreadLocalBlockSixteenBytesIntoAPageIsReadWithoutACrash)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "this build has no leak check";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlaceAThreadLocalBlockAtAPageThenExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Tovarin::Platform::LeakCheckAtExitTests
