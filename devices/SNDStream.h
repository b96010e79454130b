#pragma once

namespace Tovarin::EngineCore {

// A voice stream: its captured input is encoded, and its received output
// decoded, by the converter thread; the output's buffer is what the audio
// back end plays.
class SNDStream
{
public:
    class AudioBuffer;
};

} // namespace Tovarin::EngineCore
