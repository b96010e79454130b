#pragma once

#include "devices/SNDDevice.h"
#include "foundation/Buffer.h"
#include "foundation/Thread.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The worker that decodes one Ogg Vorbis sound to 16-bit PCM while the
// sound loads, so that a big sound does not stall the frame. It decodes
// once and ends; the sound reads the result only after the thread has
// ended and then destroys it.
class SNDDevice::OGGDecompressor : public Thread
{
public:
    static constexpr char const *kThreadName = "OGGDecompressorThread";
    static constexpr float kThreadPriority = -0.5f;

    OGGDecompressor();

    // Copies the image and makes room for the decoded size the header
    // gives, plus a margin. A size the header cannot give, or one the
    // image could not plausibly hold, is not trusted with an allocation:
    // the output then grows as the decode goes. False when memory runs out.
    bool Prepare(char const *data, uint32_t size, uint32_t decodedSize, uint32_t channels,
                 uint32_t frequency);
    // The decode, on the calling thread; Run does the same on the worker.
    void Decode();

    char const *GetOutput() const { return reinterpret_cast<char const *>(oOutput.GetData()); }
    uint32_t GetOutputSize() const { return iOutputSize; }
    uint32_t GetOutputCapacity() const { return iOutputCapacity; }
    uint32_t GetFrequency() const { return iFrequency; }
    uint32_t GetChannelCount() const { return iChannelCount; }
    bool IsOutputTooSmall() const { return bOutputTooSmall; }
    bool IsOutputGrowing() const { return bOutputGrows; }

protected:
    unsigned int Run() override;

private:
    Buffer oInput;
    uint32_t iInputSize = 0;
    uint32_t iOutputCapacity = 0;
    Buffer oOutput;
    uint32_t iOutputSize = 0;
    uint32_t iFrequency = 0;
    uint32_t iChannelCount = 0;
    bool bOutputTooSmall = false;
    bool bOutputGrows = false;
};

} // namespace Tovarin::EngineCore
