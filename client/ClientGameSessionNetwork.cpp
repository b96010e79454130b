/*
 * Loads a session's network configuration from a local file or over HTTP, with
 * ClientNetworkEnvironment::OnNetworkResponse as the one receiver for both. A file is read and
 * handed to that function before the call returns, so the result tells whether its content was
 * accepted. Any other URL becomes a GET request with the same function as its callback, and true
 * then says only that the request was handed to the manager.
 */
#include "client/ClientGameSession.h"
#include "client/network/ClientNetLink.h"
#include "client/network/ClientNetworkEnvironment.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/HTTPRequest.h"
#include "foundation/Buffer.h"
#include "foundation/FileUtils.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"

namespace Tovarin::ClientCore {

using EngineCore::Buffer;
using EngineCore::FileUtils;
using EngineCore::Log;

namespace {

} // namespace

bool ClientGameSession::LoadNetworkEnvironment(String const &url)
{
    if (url.IsEmpty())
        return false;
    if (url.Contains(String("file:/"))) {
        String path = url;
        FileUtils::ConvertToValidFileName(path);
        // "file:/home/x" (one slash) keeps its scheme through the
        // conversion: the path begins after it.
        if (path.BeginsBy("file:"))
            path.RemoveData(0, 5);
        Buffer contents;
        // An empty file counts as unreadable, so the parser is not called with zero bytes.
        if (!FileUtils::LoadFileBuffer(0, path, contents) || contents.GetDataSize() == 0) {
            Log::WarningF(EngineCore::LogCategory::kClientTraffic, "Network configuration %s cannot be read.",
                          path.GetBuffer());
            return false;
        }
        int32_t const size = int32_t(contents.GetDataSize());
        // Only kResultFinished counts as success; every other result makes the load fail.
        return ClientNetworkEnvironment::OnNetworkResponse(reinterpret_cast<char const *>(contents.GetData()),
                                                           size, size, 1, nullptr, nullptr,
                                                           pLink) == HTTPRequest::kResultFinished;
    }
    HTTPConnectionManager *manager = GetHTTPManager();
    if (manager == nullptr)
        return false;
    HTTPCallbacks callbacks;
    callbacks.pReceive = &ClientNetworkEnvironment::OnNetworkResponse;
    callbacks.pReceiveUser2 = pLink;
    manager->SendGetRequest(callbacks, pLink->MakeAbsoluteURL(String(), url), String());
    return true;
}

} // namespace Tovarin::ClientCore
