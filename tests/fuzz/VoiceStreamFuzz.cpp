// The ADPCM voice decoder over bytes from a peer. The input's first bytes
// are the format a voice frame would carry (channel count, then the rate as
// 16 bits little-endian) and the length of one decode pass in
// milliseconds; the rest arrives as the stream's input, in two packets cut
// at its middle. The decoder must refuse formats a voice cannot have, read
// only inside its input, and give whole 16-bit samples.
#include "FuzzSupport.h"
#include "devices/SNDStream.h"

#include <vector>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    FuzzSupport::QuietLogs();
    Input input(data, size);
    unsigned const channels = input.TakeByte();
    unsigned frequency = input.TakeByte();
    frequency |= unsigned(input.TakeByte()) << 8;
    float const pass = float(1 + input.TakeByte()) / 1000.0f;
    // Exact copies, so that a read past either packet is seen.
    size_t const half = input.Size() / 2;
    std::vector<unsigned char> first(input.Data(), input.Data() + half);
    std::vector<unsigned char> second(input.Data() + half, input.Data() + input.Size());

    SNDStream stream;
    stream.SetModeFlags(SNDStream::kModeDecode | SNDStream::kModeMixed);
    stream.SetAudioChannelCount(int(channels));
    stream.SetAudioFrequency(int(frequency));
    bool const opened = stream.OpenStreamForDecode(nullptr, true);
    FUZZ_CHECK(opened == SNDStream::IsValidFormat(channels, frequency & 0xFFFF));
    if (!opened)
        return 0;
    for (auto const *packet : {&first, &second}) {
        stream.LockInputAudioBuffer();
        stream.ClearInputAudioBuffer();
        if (!packet->empty())
            stream.GetInputBuffer().AddData(uint32_t(packet->size()), packet->data());
        stream.UnlockInputAudioBuffer();
        for (int step = 0; step < 8; ++step) {
            stream.AdvanceClock(pass);
            stream.DecodeStep();
            FUZZ_CHECK(stream.GetConsumed() <= stream.GetInputBuffer().GetDataSize());
        }
    }
    FUZZ_CHECK(stream.GetOutputAudioBuffer().oBuffer.GetDataSize() % 2 == 0);
    return 0;
}
