// Test helpers for voice streams: tones, an ADPCM reader written from the
// stream format alone (not from the engine's decoder), and a driver that
// encodes PCM through an engine stream.
#pragma once

#include "devices/SNDStream.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace vantile::test {

inline std::vector<int16_t> Tone(double frequency, int rate, int count, double amplitude, double phase = 0.0)
{
    std::vector<int16_t> samples(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] =
            int16_t(std::lround(amplitude * std::cos(2.0 * M_PI * frequency * i / rate + phase)));
    return samples;
}

inline std::string PCMBytes(std::vector<int16_t> const &samples)
{
    std::string bytes;
    for (int16_t s : samples) {
        bytes.push_back(char(uint16_t(s) & 0xFF));
        bytes.push_back(char(uint16_t(s) >> 8));
    }
    return bytes;
}

// The standard IMA ADPCM tables the stream format names.
inline constexpr int kADPCMSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
inline constexpr int kADPCMIndexAdjust[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// The stream as the format describes it: a 0x55 header (step index, int16
// predictor) before the first data byte and after every 256, then codes
// two to a byte, high nibble first.
struct ADPCMReading
{
    std::vector<int16_t> samples;
    // Offsets of the headers found, and whether each one carried the state
    // the codes before it had reached.
    std::vector<size_t> headers;
    bool bStateMatchesHeaders = true;
    bool bWellFormed = true;
};

inline ADPCMReading ReadADPCM(std::string const &bytes)
{
    ADPCMReading out;
    int predictor = 0;
    int index = 0;
    size_t position = 0;
    size_t dataBytes = 0;
    auto code = [&](int c) {
        int const step = kADPCMSteps[index];
        // The format's difference: a quarter step per unit of the code's
        // magnitude, plus an eighth of a step.
        int const diff = ((step * (c & 7)) >> 2) + (step >> 3);
        predictor += (c & 8) ? -diff : diff;
        predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
        index += kADPCMIndexAdjust[c & 7];
        index = index < 0 ? 0 : (index > 88 ? 88 : index);
        out.samples.push_back(int16_t(predictor));
    };
    while (position < bytes.size()) {
        if (dataBytes % 256 == 0) {
            if (position + 4 > bytes.size() || uint8_t(bytes[position]) != 0x55) {
                out.bWellFormed = false;
                return out;
            }
            int const headerIndex = uint8_t(bytes[position + 1]);
            int const headerPredictor =
                int16_t(uint16_t(uint8_t(bytes[position + 2]) | (uint8_t(bytes[position + 3]) << 8)));
            if (headerIndex != index || headerPredictor != predictor)
                out.bStateMatchesHeaders = false;
            out.headers.push_back(position);
            index = headerIndex;
            predictor = headerPredictor;
            position += 4;
            if (position >= bytes.size())
                break;
        }
        uint8_t const byte = uint8_t(bytes[position++]);
        code(byte >> 4);
        code(byte & 0x0F);
        ++dataBytes;
    }
    return out;
}

// Encodes PCM through an engine stream the way the converter thread does,
// taking each piece of output as a consumer would; what the encoder still
// waits for at the end stays unencoded.
inline std::string EncodeThroughStream(std::string const &pcm, int rate)
{
    using Tovarin::EngineCore::SNDStream;
    SNDStream stream;
    stream.SetModeFlags(SNDStream::kModeEncode);
    stream.SetAudioChannelCount(1);
    stream.SetAudioFrequency(rate);
    stream.SetQuality(0.1f);
    if (!stream.OpenStreamForEncode(nullptr, true))
        return std::string();
    stream.GetInputBuffer().AddData(uint32_t(pcm.size()), pcm.data());
    std::string encoded;
    for (;;) {
        uint32_t const before = stream.GetConsumed();
        stream.EncodeStep();
        auto &output = stream.GetOutputAudioBuffer().oBuffer;
        encoded.append(reinterpret_cast<char const *>(output.GetData()), output.GetDataSize());
        output.Empty(false);
        if (stream.GetConsumed() == before)
            break;
    }
    return encoded;
}

inline double SignalToNoiseDB(std::vector<double> const &reference, std::vector<double> const &measured)
{
    double signal = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < reference.size() && i < measured.size(); ++i) {
        signal += reference[i] * reference[i];
        noise += (measured[i] - reference[i]) * (measured[i] - reference[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-9));
}

} // namespace vantile::test
