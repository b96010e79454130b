/*
 * Finds numbered pack files on disk, hands them to the engine's file cache and follows them until
 * loading ends. LoadDLCs resets the state of the previous load, queues the files that exist and
 * sets bPending. Update then asks the cache about the packs marked in aLoading, moving loaded ones
 * to aLoaded and noting failures in bFailed. When no pack reports that it is loading, Update sets
 * the final status and goes idle until the next LoadDLCs.
 */
#include "plugin/store/StoreWin32.h"

#include "plugin/core/EngineCalls.h"
#include "plugin/core/Log.h"
#include "plugin/core/OperationStatus.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

namespace {

using KVRX::AIEngineAPI;
using KVRX::AIVariable;

constexpr int kOptionNetworkStreams = 10;
constexpr int kClientTypeEditor = 2;

// The path for a file:// address: bytes other than letters, digits, "-._~"
// and "/" as %XX, so that a '%' or a space in a folder name survives.
std::string PercentEncodePath(std::string const &path)
{
    std::string encoded;
    // The byte is unsigned because isalnum does not accept negative values, and so that %02X gives
    // just two digits. "My Game" becomes "My%20Game", and a byte of 0xE9 becomes "%E9".
    for (unsigned char c : path) {
        if (isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            encoded += char(c);
        } else {
            // Room for the percent sign, two hex digits and the terminator.
            char escape[4];
            snprintf(escape, sizeof(escape), "%%%02X", c);
            encoded += escape;
        }
    }
    return encoded;
}

bool IsFileNotFolder(std::string const &path)
{
    struct stat status;
    // A path that cannot be queried counts as no file, and a folder named like a pack is passed
    // over.
    return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string TextOf(AIVariable const &value)
{
    char const *text = value.IsNil() ? nullptr : value.GetStringValue();
    return text != nullptr ? text : "";
}

} // namespace

StoreWin32::StoreWin32()
{
    CallEngine(&AIEngineAPI::application_setOption, {AIVariable(kOptionNetworkStreams), AIVariable(0)});
}

void StoreWin32::LoadDLCs()
{
    LogMessage("Loading DLCs");
    iStatus = OperationStatus::kProcessing;
    aLoaded.clear();
    bFailed = false;
    std::string folder = TextOf(CallEngine(&AIEngineAPI::application_getPackDirectory, {}));
    // In the editor the packs are looked for in the "Build" folder under the pack directory.
    if (int(CallEngine(&AIEngineAPI::system_getClientType, {}).GetNumberValue()) == kClientTypeEditor)
        folder += "/Build";
    for (int n = kFirstDLC; n <= kLastDLC; ++n) {
        std::string const fileName = GetDLCFileName(n);
        // Cleared before the file test, so a pack that has gone since an earlier load is not asked
        // about in Update.
        aLoading[n] = false;
        if (!IsFileNotFolder(folder + "/" + fileName))
            continue;
        std::string const address = "file://" + PercentEncodePath(folder + "/" + fileName);
        // The cache knows the pack by its bare file name, and Update has to ask with that same
        // name. The address is only where the data comes from.
        CallEngine(&AIEngineAPI::cache_addFile, {AIVariable(fileName.c_str()), AIVariable(address.c_str())});
        aLoading[n] = true;
    }
    // Set even when no pack was found: the next Update then sees nothing loading and ends in
    // kSuccess with an empty list.
    bPending = true;
}

void StoreWin32::Update()
{
    if (!bPending)
        return;
    bool loading = false;
    for (int n = kFirstDLC; n <= kLastDLC; ++n) {
        // Only packs handed to the cache and not yet reported: each is
        // recorded once.
        if (!aLoading[n])
            continue;
        std::string const fileName = GetDLCFileName(n);
        int const status = int(
            CallEngine(&AIEngineAPI::cache_getFileStatus, {AIVariable(fileName.c_str())}).GetNumberValue());
        if (status == 1) {
            LogMessage("DLC: added %s", GetDLCName(n).c_str());
            aLoaded.push_back(n);
            aLoading[n] = false;
        } else if (status == 0) {
            // A single pack still loading keeps the whole operation in kProcessing.
            loading = true;
        } else if (status < -1) {
            LogError("DLC: kpx load failed: %s; ret=%d", GetDLCName(n).c_str(), status);
            aLoading[n] = false;
            bFailed = true;
        }
        // -1 (not in the cache, as yet) and other values: asked again next
        // frame, without holding the operation back.
    }
    if (!loading) {
        iStatus = bFailed ? OperationStatus::kError : OperationStatus::kSuccess;
        bPending = false;
    }
}
