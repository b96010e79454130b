#pragma once

#include "foundation/Buffer.h"
#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The operations of the script cache package, shared by its faces: the
// kernel's cache operations on names that scripts give. A script's name is
// one file of the cache ("filename.ext"): a name holding "/", "\", ":" or
// ".." is refused with a warning before the host hears of it, and answers
// as an invalid name does (-1, false, nil or nothing).
class CacheOps
{
public:
    // Whether a script's name may reach the cache; logs the refusal.
    static bool IsFileName(String const &name);

    static void AddFile(String const &name, String const &uri, String const &header, bool stream);
    static float GetFileStatus(String const &name);
    static void PauseFileReceiving(String const &name);
    static void ResumeFileReceiving(String const &name);
    // Deletes the file unless it has been received completely.
    static void CancelFileReceiving(String const &name);
    static bool SendFile(String const &name, String const &uri);
    static float GetFileSendStatus(String const &name);
    static void RemoveFile(String const &name);
    static void Empty();
    // False when the kernel has no value for that property of the file.
    static bool GetFileProperty(String const &name, uint32_t property, float &value);
    // The whole file as it lies in the cache, the preloaded files or the
    // open packs under its cache name; false (and nothing read) when it is
    // found nowhere there.
    static bool GetFileContent(String const &name, Buffer &content);
    static String GetFileHTTPHeader(String const &name);
    // The one string stored at the start of the file (a length, then the
    // text) under its cache name, else under the name itself, both looked
    // for in the preloaded files, the open packs and the cache; a stored
    // length beyond the file's size gives "". "" when the file is found
    // nowhere.
    static String GetFileStoredString(String const &name);
};

} // namespace Tovarin::EngineCore
