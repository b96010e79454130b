// Cost of splitting received QMBIN bytes into checked frames: a backlog of
// AI message frames (each record checked whole) and of small control frames.

#include "client/network/QMBINFrame.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

using Tovarin::ClientCore::QMBINFrame;
using Tovarin::ClientCore::QMBINFrameHeader;
using Tovarin::ClientCore::QMBINFrameSplitter;
using Tovarin::EngineCore::Buffer;

namespace {

// Counts the frames that pass the checks; malformed ones add nothing, so they would lower the
// reported item rate.
struct CountingSink : QMBINFrameSplitter::Sink
{
    uint64_t iFrames = 0;
    void OnFrame(QMBINFrameHeader const &, unsigned char const *) override { ++iFrames; }
    void OnMalformedFrame(QMBINFrameHeader const &, char const *) override {}
};

// Appends one complete message frame to out. The record is built in its own buffer first, because
// the header and the size field in front of it both need its final length.
void AppendMessageFrame(Buffer &out)
{
    Buffer record;
    QMBINFrame::AppendUInt8(record, 17);
    QMBINFrame::AppendUInt32(record, 9);
    QMBINFrame::AppendString(record, "CarController");
    QMBINFrame::AppendUInt8(record, 4);
    QMBINFrame::AppendUInt8(record, 9);
    QMBINFrame::AppendString(record, "onRemotePosition");
    for (int i = 0; i < 3; ++i) {
        QMBINFrame::AppendUInt8(record, 8);
        QMBINFrame::AppendUInt32(record, 0x3F800000u);
    }
    uint16_t const size = uint16_t(record.GetDataSize());
    // The announced length covers the two-byte size field plus the record: a 50-byte record is
    // announced as 52. The record's size must fit in 16 bits.
    QMBINFrame::AppendHeader(out, QMBINFrame::kMarkerNetwork, 'M', size + 2u, 6, 9);
    out.AddData(2, &size);
    out.AddData(record.GetDataSize(), record.GetData());
}

// Splits the same backlog again in each iteration, so the buffer is filled only once, before the
// timing.
void BM_SplitMessageFrames(benchmark::State &state)
{
    Buffer bytes;
    for (int64_t i = 0; i < state.range(0); ++i)
        AppendMessageFrame(bytes);
    CountingSink sink;
    for (auto _ : state) {
        uint32_t const used = QMBINFrameSplitter::Split(bytes.GetData(), bytes.GetDataSize(), "SMN3", sink);
        benchmark::DoNotOptimize(used);
    }
    // The sink keeps counting across iterations, so its total is not multiplied: 64 frames over
    // 100 iterations give 6,400. The bytes are counted per pass and do need the factor.
    state.SetItemsProcessed(int64_t(sink.iFrames));
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.GetDataSize());
}
BENCHMARK(BM_SplitMessageFrames)->Arg(1)->Arg(64)->Arg(1024);

// These frames announce a length of 0 and have no payload, so the time is that of the header
// handling alone.
void BM_SplitPingFrames(benchmark::State &state)
{
    Buffer bytes;
    for (int64_t i = 0; i < state.range(0); ++i)
        QMBINFrame::AppendHeader(bytes, QMBINFrame::kMarkerNetwork, 'S', 0, 6, QMBINFrame::eCodePing);
    CountingSink sink;
    for (auto _ : state) {
        uint32_t const used = QMBINFrameSplitter::Split(bytes.GetData(), bytes.GetDataSize(), "SMN3", sink);
        benchmark::DoNotOptimize(used);
    }
    state.SetItemsProcessed(int64_t(sink.iFrames));
}
BENCHMARK(BM_SplitPingFrames)->Arg(1024);

} // namespace
