// The QMBIN frame splitter and its record checks: the input is the bytes
// a peer sends, arriving in pieces (of a size the input's size picks). Every frame handed
// on lies inside the bytes, is of a known kind within its kind's limit, and
// the pieces give the same frames as the whole.
#include "FuzzSupport.h"
#include "client/network/QMBINFrame.h"

#include <string>
#include <vector>

using namespace Tovarin::ClientCore;

namespace {

class QMBINFrameFuzzSink : public QMBINFrameSplitter::Sink
{
public:
    explicit QMBINFrameFuzzSink(uint32_t size) : iSize(size) {}

    void OnFrame(QMBINFrameHeader const &header, unsigned char const *frame) override
    {
        FUZZ_CHECK(QMBINFrame::IsKnownKind(header.cKind));
        FUZZ_CHECK(header.iLength <= QMBINFrame::GetMaxPayload(header.cKind));
        FUZZ_CHECK(uint64_t(header.iLength) + QMBINFrame::kHeaderSize <= iSize);
        if (QMBINFrame::IsMessageKind(header.cKind)) {
            char const *reason = nullptr;
            FUZZ_CHECK(QMBINFrame::CheckAIRecord(header.cKind, frame + QMBINFrame::kHeaderSize,
                                                 header.iLength, reason));
        }
        aFrames.push_back(
            std::string(reinterpret_cast<char const *>(frame), QMBINFrame::kHeaderSize + header.iLength));
    }
    void OnMalformedFrame(QMBINFrameHeader const &, char const *reason) override
    {
        FUZZ_CHECK(reason != nullptr);
        ++iMalformed;
    }

    std::vector<std::string> aFrames;
    uint32_t iMalformed = 0;

private:
    uint32_t iSize;
};

// Feeds the bytes as a connection does: what the splitter leaves stays in
// front of the next piece.
QMBINFrameFuzzSink QMBINFrameFuzzSplit(uint8_t const *data, size_t size, size_t piece)
{
    QMBINFrameFuzzSink sink{uint32_t(size)};
    std::vector<unsigned char> pending;
    FuzzSupport::FeedInPieces(data, size, piece, [&](uint8_t const *bytes, size_t n) {
        pending.insert(pending.end(), bytes, bytes + n);
        // An exact copy, so that a read past the bytes is seen.
        std::vector<unsigned char> held(pending);
        uint32_t const used =
            QMBINFrameSplitter::Split(held.data(), uint32_t(held.size()), QMBINFrame::kMarkerNetwork, sink);
        FUZZ_CHECK(used <= held.size());
        pending.erase(pending.begin(), pending.begin() + used);
    });
    return sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    if (size == 0 || size > QMBINFrame::kMaxBufferedBytes)
        return 0;
    QMBINFrameFuzzSink const whole = QMBINFrameFuzzSplit(data, size, size);
    QMBINFrameFuzzSink const pieces = QMBINFrameFuzzSplit(data, size, FuzzSupport::PieceSizeFor(size));
    FUZZ_CHECK(whole.aFrames == pieces.aFrames);
    return 0;
}
