/*
 * Install points six kernel cache hooks and File's open hook at lambdas that capture nothing and
 * share one static object. A test fills the status tables and flags through Get, runs its script,
 * then reads aCalls and hFiles from the same object. What the create hook stores, later opens find
 * under the same name until the delete hook erases it. Remove ends the cycle by unhooking the
 * callbacks and emptying the shared state, so one test's records don't reach the next.
 */
#pragma once

// A host cache standing in for the player's in tests of the xml package's
// two faces: it records the calls the kernel hands it, keeps the files made
// in it and serves them to File, and answers download and upload statuses
// from tables (names it does not list: 0.5, and the default send status).

#include "files/File.h"
#include "foundation/Buffer.h"
#include "foundation/String.h"
#include "kernel/Kernel.h"

#include <map>
#include <string>
#include <vector>

namespace Tovarin::EngineCore::XMLTestSupport {

struct XMLRecordingCache
{
    // One line per noted call, in call order, such as "create a.xml" or "send a.xml url"; status
    // queries leave no line.
    std::vector<std::string> aCalls;
    std::map<std::string, std::string> hFiles;
    std::map<std::string, float> hStatuses;
    std::map<std::string, float> hSendStatuses;
    float fDefaultSendStatus = 0.25f;
    bool bRefuseCreate = false;
    // Whether File's reads are recorded too ("read name"), found or not.
    bool bNoteReads = false;

    static XMLRecordingCache &Get()
    {
        static XMLRecordingCache cache;
        return cache;
    }
    static void Note(std::string const &line) { Get().aCalls.push_back(line); }

    static void Install(Kernel *kernel)
    {
        // Passed with each hook, though the lambdas ignore it and reach the object through Get.
        void *user = &Get();
        kernel->SetCacheAddFileCallback(
            [](String const &name, String const &url, String const &header, bool, void *) {
                Note(std::string("add ") + name.GetBuffer() + " " + url.GetBuffer() + " [" +
                     header.GetBuffer() + "]");
            },
            user);
        kernel->SetCacheGetFileStatusCallback(
            [](String const &name, void *) {
                auto found = Get().hStatuses.find(name.GetBuffer());
                // Looking up with find keeps a listed 0 distinct from an unlisted name, and adds
                // no entry as operator[] would.
                return found != Get().hStatuses.end() ? found->second : 0.5f;
            },
            user);
        kernel->SetCacheGetFileSendStatusCallback(
            [](String const &name, void *) {
                auto found = Get().hSendStatuses.find(name.GetBuffer());
                return found != Get().hSendStatuses.end() ? found->second : Get().fDefaultSendStatus;
            },
            user);
        kernel->SetCacheCreateFileCallback(
            [](String const &name, Buffer const &content, void *) {
                // Tested before the note, so a refused create leaves neither a line nor a file.
                if (Get().bRefuseCreate)
                    return false;
                Note(std::string("create ") + name.GetBuffer());
                // A second create under the same name replaces the content. The explicit size
                // keeps zero bytes inside it.
                Get().hFiles[name.GetBuffer()] =
                    std::string(reinterpret_cast<char const *>(content.GetData()), content.GetDataSize());
                return true;
            },
            user);
        kernel->SetCacheDeleteFileCallback(
            [](String const &name, void *) {
                Note(std::string("delete ") + name.GetBuffer());
                // The call is noted even for an unknown name; erase then returns 0 and the hook
                // answers false.
                return Get().hFiles.erase(name.GetBuffer()) > 0;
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
                if (Get().bNoteReads)
                    Note(std::string("read ") + path.GetBuffer());
                auto found = Get().hFiles.find(path.GetBuffer());
                if (found == Get().hFiles.end())
                    return false;
                // Without a buffer only the file's presence is answered; size and progress stay
                // untouched.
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
        kernel->SetCacheGetFileSendStatusCallback(nullptr, nullptr);
        kernel->SetCacheCreateFileCallback(nullptr, nullptr);
        kernel->SetCacheDeleteFileCallback(nullptr, nullptr);
        kernel->SetCacheSendFileCallback(nullptr, nullptr);
        File::SetOpenCacheFileCallback(nullptr, nullptr);
        // Assigning a fresh object also restores the flags and the 0.25 default, while references
        // obtained from Get stay valid.
        Get() = XMLRecordingCache();
    }
};

} // namespace Tovarin::EngineCore::XMLTestSupport
