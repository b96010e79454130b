// The HTTP response reader: the input is a response as a server sends it,
// arriving in pieces (of a size the input's size picks), then the
// connection closes. Whatever the pieces, the reader must find the same header (ending
// at the first blank line), the same body and the same state as when the
// response arrives whole.
#include "FuzzSupport.h"
#include "client/network/HTTPRequest.h"

#include <cstring>
#include <string>

using namespace Tovarin::ClientCore;

namespace {

struct HTTPResponseFuzzResult
{
    std::string sHeader;
    bool bDone = false;
    bool bStatusOK = false;
    int32_t iContentLength = 0;
};

HTTPResponseFuzzResult HTTPResponseFuzzRead(uint8_t const *data, size_t size, size_t piece)
{
    HTTPRequest request;
    FuzzSupport::FeedInPieces(
        data, size, piece, [&](uint8_t const *bytes, size_t n) { request.ReceiveBytes(bytes, uint32_t(n)); });
    request.ReceiveBytes(nullptr, 0);
    HTTPResponseFuzzResult result;
    result.sHeader = request.GetResponseHeader().GetBuffer();
    result.bDone = request.IsDone();
    result.bStatusOK = request.IsStatusOK();
    result.iContentLength = request.GetContentLength();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size > HTTPRequest::kMaxHeaderSize)
        return 0;
    HTTPResponseFuzzResult const whole = HTTPResponseFuzzRead(data, size, size + 1);
    HTTPResponseFuzzResult const pieces = HTTPResponseFuzzRead(data, size, FuzzSupport::PieceSizeFor(size));
    FUZZ_CHECK(whole.sHeader == pieces.sHeader);
    FUZZ_CHECK(whole.bDone == pieces.bDone);
    FUZZ_CHECK(whole.bStatusOK == pieces.bStatusOK);
    FUZZ_CHECK(whole.iContentLength == pieces.iContentLength);

    // The header ends at the first blank line: no blank line inside it.
    int const end = HTTPRequest::FindHeaderEnd(data, uint32_t(size));
    if (end >= 0 && memchr(data, 0, size_t(end)) == nullptr) {
        FUZZ_CHECK(whole.sHeader.size() == size_t(end));
        std::string const header = whole.sHeader.substr(0, whole.sHeader.size() - 1);
        FUZZ_CHECK(header.find("\n\n") == std::string::npos);
        FUZZ_CHECK(header.find("\n\r\n") == std::string::npos);
    }
    return 0;
}
