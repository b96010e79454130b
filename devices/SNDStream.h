#pragma once

#include "foundation/Buffer.h"
#include "foundation/Thread.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A voice stream: its captured input is encoded, and its received output
// decoded, by the converter thread; the output's buffer is what the audio
// back end plays.
class SNDStream
{
public:
    // What the audio back end reads of a stream's output: 16-bit signed
    // little-endian PCM at a frequency and channel count, taken and emptied
    // under its lock while the converter thread appends to it.
    class AudioBuffer
    {
    public:
        Buffer oBuffer;
        uint16_t iFrequency = 0;
        uint8_t iChannelCount = 0;
        Thread::Mutex oLock;
    };
};

} // namespace Tovarin::EngineCore
