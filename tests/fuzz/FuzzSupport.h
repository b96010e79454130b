#pragma once

// Shared pieces of the fuzz harnesses: a check that aborts (so that both
// libFuzzer and the test driver report it with the input), a reader of the
// input's leading option bytes, quiet logging, and a File over the input
// through the download cache's hook.

#include "files/File.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace FuzzSupport {

using namespace Tovarin::EngineCore;

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// The harnesses read damaged input on purpose: the warnings it causes are
// the expected behaviour, so they are not printed (unless the environment
// sets VANTILE_FUZZ_LOGS, to follow what a reader did with an input).
inline void QuietLogs()
{
    if (std::getenv("VANTILE_FUZZ_LOGS") != nullptr) {
        Log::SetMessageCallback([](int, char const *text) { std::fprintf(stderr, "%s\n", text); });
        Log::SetWarningCallback([](int, char const *text) { std::fprintf(stderr, "warning: %s\n", text); });
        return;
    }
    Log::SetMessageCallback([](int, char const *) {});
    Log::SetWarningCallback([](int, char const *) {});
}

// Takes option bytes from the front of the input.
class Input
{
public:
    Input(uint8_t const *data, size_t size) : pData(data), iSize(size) {}

    uint8_t TakeByte()
    {
        if (iSize == 0)
            return 0;
        --iSize;
        return *pData++;
    }
    uint32_t TakeU32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(TakeByte()) << (8 * i);
        return value;
    }
    uint8_t const *Data() const { return pData; }
    size_t Size() const { return iSize; }

private:
    uint8_t const *pData;
    size_t iSize;
};

// Hands the bytes to `take(bytes, n)` in pieces, as a socket delivers them.
template <class Take> void FeedInPieces(uint8_t const *data, size_t size, size_t piece, Take take)
{
    for (size_t at = 0; at < size; at += piece)
        take(data + at, size - at < piece ? size - at : piece);
}

// The piece size for an input that has no option bytes: taken from its
// size, so that an input always arrives the same way.
inline size_t PieceSizeFor(size_t size) { return 1 + size % 61; }

// Serves the bytes of one input as the cached file "fuzz/<name>", so that a
// File (and every resource reader above it) reads it from memory.
class MemoryFiles
{
public:
    static void Install()
    {
        static int owner = 0;
        File::SetOpenCacheFileCallback(Open, &owner);
    }
    // The bytes served for every path that ends with `suffix`.
    static void Serve(char const *suffix, uint8_t const *data, size_t size)
    {
        Current().sSuffix = suffix;
        Current().pData = data;
        Current().iSize = uint32_t(size);
    }

private:
    struct Served
    {
        char const *sSuffix = "";
        uint8_t const *pData = nullptr;
        uint32_t iSize = 0;
    };
    static Served &Current()
    {
        static Served served;
        return served;
    }
    static bool Open(String &path, Buffer *buffer, float *progress, uint32_t &, uint32_t &fileSize, void *)
    {
        Served const &served = Current();
        size_t const n = strlen(served.sSuffix);
        if (path.GetLength() < n || strcmp(path.GetBuffer() + path.GetLength() - n, served.sSuffix) != 0)
            return false;
        if (buffer == nullptr)
            return true;
        buffer->Empty(false);
        if (served.iSize > 0 && !buffer->AddData(served.iSize, served.pData))
            return false;
        fileSize = served.iSize;
        *progress = 1.0f;
        return true;
    }
};

} // namespace FuzzSupport
