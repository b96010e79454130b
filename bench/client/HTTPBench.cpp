// Costs of the HTTP layer: building a request, reading a reply header, and
// a whole download through the manager from a server on 127.0.0.1.

#include "client/network/ClientNetLink.h"
#include "client/network/HTTPConnectionManager.h"
#include "client/network/HTTPRequest.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Tovarin::ClientCore;
using Tovarin::EngineCore::String;

namespace {

// Creates and destroys one request per iteration from the same URL and cookie, so the figure
// includes freeing the request as well as building its text.
void BM_CreateGetRequest(benchmark::State &state)
{
    ClientNetLink link;
    String const url("http://packs.vornak.test/content/level-07.kpx?v=12");
    String const cookie("sid=3f2a9c; lang=fr");
    for (auto _ : state) {
        HTTPRequest *request = HTTPRequest::CreateGet(&link, url, cookie);
        // A null request counts as size 0, so a failed creation is not dereferenced here.
        uint32_t const size = request != nullptr ? request->GetRequestText().GetDataSize() : 0;
        benchmark::DoNotOptimize(size);
        HTTPRequest::Destroy(request);
    }
}
BENCHMARK(BM_CreateGetRequest);

// Puts three separate queries to the same header text in each iteration: the status, the length
// and the cookies. The header carries two Set-Cookie lines, so the cookie query has more than one
// to find.
void BM_ReadReplyHeader(benchmark::State &state)
{
    String const header("HTTP/1.1 200 OK\r\nServer: test\r\nContent-Type: application/octet-stream\r\n"
                        "Set-Cookie: sid=3f2a9c; Path=/\r\nSet-Cookie: lang=fr\r\nCache-Control: no-cache\r\n"
                        "Content-Length: 1048576\r\n\r\n");
    for (auto _ : state) {
        uint8_t ok = 0;
        int32_t length = 0;
        String cookies;
        HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryStatusOK, header, &ok);
        HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryContentLength, header, &length);
        HTTPRequest::QueryResponseHeader(HTTPRequest::kQueryCookies, header, &cookies);
        int32_t const found = length;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ReadReplyHeader);

// Serves `count` replies of `size` bytes, one per connection.
class BodyServer
{
public:
    // The port is left at 0, so the system picks a free one, and getsockname reads it back for
    // GetPort. The socket already listens before the thread starts, so a client may connect as
    // soon as the constructor returns.
    BodyServer(size_t size, int count)
        : sReply("HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n")
    {
        sReply.append(size, 'v');
        iListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(iListen, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        listen(iListen, 8);
        socklen_t length = sizeof(address);
        getsockname(iListen, reinterpret_cast<sockaddr *>(&address), &length);
        iPort = ntohs(address.sin_port);
        oThread = std::thread([this, count] {
            for (int served = 0; served < count;) {
                pollfd listener = {iListen, POLLIN, 0};
                // Five seconds without a connection end the thread, so the destructor's join does
                // not wait for downloads that never come.
                if (poll(&listener, 1, 5000) <= 0)
                    return;
                int fd = accept(iListen, nullptr, nullptr);
                char request[4096];
                // The request is read once and not examined: whatever is asked for, the same reply
                // goes out.
                recv(fd, request, sizeof(request), 0);
                // MSG_NOSIGNAL turns a connection closed by the client into an error return
                // instead of a SIGPIPE that would end the process.
                send(fd, sReply.data(), sReply.size(), MSG_NOSIGNAL);
                close(fd);
                ++served;
            }
        });
    }
    ~BodyServer()
    {
        // The thread polls and accepts on iListen, so it has to end before the socket is closed.
        oThread.join();
        close(iListen);
    }
    uint16_t GetPort() const { return iPort; }

private:
    std::string sReply;
    int iListen = -1;
    uint16_t iPort = 0;
    std::thread oThread;
};

// Receive callback of the download: user1 points to the waiting loop's flag. A negative length
// sets it just as done does, so the loop ends in both cases; otherwise the whole chunk is reported
// as consumed.
int32_t Consume(char const *, int32_t length, int32_t, uint8_t done, char const *, void *user1, void *)
{
    if (done || length < 0) {
        *static_cast<bool *>(user1) = true;
        return HTTPRequest::kResultFinished;
    }
    return length > 0 ? length : HTTPRequest::kResultNothingConsumed;
}

void BM_LoopbackDownload(benchmark::State &state)
{
    size_t const size = size_t(state.range(0));
    // Each iteration opens one connection, so the server must serve as many replies as there are
    // iterations: 8, as fixed at the registration.
    BodyServer server(size, int(state.max_iterations));
    ClientNetLink link;
    HTTPConnectionManager manager(&link);
    String const url(("http://127.0.0.1:" + std::to_string(server.GetPort()) + "/pack.kpx").c_str());
    for (auto _ : state) {
        // The callback writes to this local through its pointer, so the iteration must not end
        // before the flag is set.
        bool finished = false;
        HTTPCallbacks callbacks;
        callbacks.pReceive = &Consume;
        callbacks.pReceiveUser1 = &finished;
        manager.SendGetRequest(callbacks, url, String());
        while (!finished) {
            manager.RunOneFrame();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    manager.StopAndClear(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
// Wall time is used because the server's thread and the sleeps between frames would not show in
// this thread's CPU time.
BENCHMARK(BM_LoopbackDownload)
    ->Arg(64 << 10)
    ->Arg(4 << 20)
    ->Iterations(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
