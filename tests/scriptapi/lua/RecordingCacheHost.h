/*
 * Puts a fake host cache behind the engine's cache and file hooks. Install hands the kernel and
 * the file layer callbacks that share one process-wide recorder; each kernel callback writes its
 * arguments as a line of text and, where a result is due, gives back a canned one. The file hook
 * writes no line and only looks names up in the contents table. A test installs the hooks, fills
 * the tables, runs the code and compares the lines. Remove has to come last, as it unhooks
 * everything and empties the shared state for the next test.
 */
#pragma once

// A host cache for tests of the cache package's faces: installed in the
// kernel, it records the calls the kernel hands it and serves file contents
// through the file layer's cache hook.

#include "files/File.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"

#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::CacheTestSupport {

// A host cache that records every call the kernel hands it, one line each,
// and answers statuses from a table (0.5 for names it does not list).
struct RecordingCacheHost
{
    std::vector<std::string> aCalls;
    std::map<std::string, float> hStatuses;
    // What the file hook hands over, by the name asked for.
    std::map<std::string, std::string> hCachedContents;

    static RecordingCacheHost &Get()
    {
        // The lambdas below capture nothing and ignore the user pointer they get, so they reach
        // their state through this one object.
        static RecordingCacheHost host;
        return host;
    }
    static void Note(std::string const &line) { Get().aCalls.push_back(line); }
    static float Status(String const &name)
    {
        // Only looks the name up; the line for the call is written by the status callback, so a
        // test may call this without adding to aCalls.
        auto found = Get().hStatuses.find(name.GetBuffer());
        return found != Get().hStatuses.end() ? found->second : 0.5f;
    }

    static void Install(Kernel *kernel)
    {
        void *user = &Get();
        kernel->SetCacheAddFileCallback(
            [](String const &name, String const &url, String const &header, bool stream, void *) {
                Note(std::string("add ") + name.GetBuffer() + " " + url.GetBuffer() + " [" +
                     header.GetBuffer() + "]" + (stream ? " stream" : ""));
            },
            user);
        kernel->SetCacheGetFileStatusCallback(
            [](String const &name, void *) {
                Note(std::string("status ") + name.GetBuffer());
                return Status(name);
            },
            user);
        kernel->SetCachePauseFileReceiveCallback(
            [](String const &name, void *) { Note(std::string("pause ") + name.GetBuffer()); }, user);
        kernel->SetCacheResumeFileReceiveCallback(
            [](String const &name, void *) { Note(std::string("resume ") + name.GetBuffer()); }, user);
        kernel->SetCacheGetFileSendStatusCallback(
            [](String const &name, void *) {
                // The answer, 0.25, differs from the 0.5 default of the receive status, so a test
                // can tell which of the two callbacks a value came from.
                Note(std::string("send status ") + name.GetBuffer());
                return 0.25f;
            },
            user);
        kernel->SetCacheGetFileHeaderCallback(
            [](String const &name, void *) {
                Note(std::string("header ") + name.GetBuffer());
                return String("HTTP/1.0 200 OK");
            },
            user);
        kernel->SetCacheDeleteFileCallback(
            [](String const &name, void *) {
                Note(std::string("delete ") + name.GetBuffer());
                return true;
            },
            user);
        kernel->SetCacheSendFileCallback(
            [](String const &name, String const &url, void *) {
                Note(std::string("send ") + name.GetBuffer() + " " + url.GetBuffer());
                return true;
            },
            user);
        File::SetOpenCacheFileCallback(
            [](String &path, Buffer *buffer, float *progress, uint32_t &, uint32_t &size, void *) {
                auto found = Get().hCachedContents.find(path.GetBuffer());
                if (found == Get().hCachedContents.end())
                    return false;
                // Without a buffer the caller only asks whether the file is there: the answer is
                // true, and size and progress stay untouched.
                if (buffer == nullptr)
                    return true;
                buffer->AddData(uint32_t(found->second.size()), found->second.data());
                size = uint32_t(found->second.size());
                *progress = 1.0f;
                return true;
            },
            user);
    }
    static void Remove(Kernel *kernel)
    {
        kernel->SetCacheAddFileCallback(nullptr, nullptr);
        kernel->SetCacheGetFileStatusCallback(nullptr, nullptr);
        kernel->SetCachePauseFileReceiveCallback(nullptr, nullptr);
        kernel->SetCacheResumeFileReceiveCallback(nullptr, nullptr);
        kernel->SetCacheGetFileSendStatusCallback(nullptr, nullptr);
        kernel->SetCacheGetFileHeaderCallback(nullptr, nullptr);
        kernel->SetCacheDeleteFileCallback(nullptr, nullptr);
        kernel->SetCacheSendFileCallback(nullptr, nullptr);
        // Install sets no clear callback; one that a test has set itself goes here too.
        kernel->SetCacheClearCallback(nullptr, nullptr);
        File::SetOpenCacheFileCallback(nullptr, nullptr);
        // Assigns over the object instead of replacing it, so references from Get() stay valid but
        // see empty tables.
        Get() = RecordingCacheHost();
    }
};

} // namespace Tovarin::EngineCore::CacheTestSupport
