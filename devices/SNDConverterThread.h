#pragma once

#include "devices/SNDStream.h"
#include "foundation/Array.h"
#include "foundation/Thread.h"
#include "foundation/Timer.h"

#include <atomic>
#include <cstdint>

namespace Tovarin::EngineCore {

class SNDDevice;

// Converts the registered voice streams about every millisecond: decodes
// received ADPCM into PCM at the pace of real time, encodes captured PCM
// into ADPCM, and mixes the decoded mono streams, each with its own left
// and right gain, into one stereo PCM stream that the device plays. It
// starts at the first registration and ends in the first pass that finds
// no stream registered.
class SNDConverterThread : public Thread
{
public:
    static constexpr uint16_t kDefaultMixFrequency = 22050;

    explicit SNDConverterThread(SNDDevice *device);
    // Asks the thread to end and waits until it has.
    ~SNDConverterThread() override;

    // Opens the stream for its mode and adds it; a mixed stream that cannot
    // join the mix is played by the device as a stream of its own. False
    // when the stream cannot be opened.
    bool RegisterStream(SNDStream *stream);
    // Removes and stops the stream; a stream of its own is withdrawn from
    // the device.
    void UnregisterStream(SNDStream *stream);
    bool IsStreamRegistered(SNDStream *stream);
    uint32_t GetMixedStreamCount();
    uint16_t GetMixFrequency();
    SNDStream::AudioBuffer &GetMixOutput() { return oMix; }

    // The caller drives the passes with its own clock: registration starts
    // no thread, and RunOnePass is called with the seconds since the last.
    void SetDrivenByCaller(bool driven) { bDrivenByCaller = driven; }
    // One pass over the streams and the mix; false when no stream is
    // registered.
    bool RunOnePass(float dt);
    void MixPCMStreams();

    // The mix output handed to and withdrawn from the device; the thread
    // does both itself at its start and end.
    void StartMixOutput();
    void StopMixOutput();
    void StopAndWait();

protected:
    unsigned int Run() override;

private:
    bool StartIfIdle();
    // The smallest output any mixing stream holds beyond what it owes, in
    // bytes, marking the streams loud enough to take part.
    uint32_t FindMixableBytes();
    void MixStreamsInto(unsigned char *out, uint32_t bytes);
    void DropMixedBytes(uint32_t bytes);

    SNDDevice *pDevice = nullptr;
    Thread::Mutex oListLock;
    Array<SNDStream *> aStreams;
    SNDStream::AudioBuffer oMix;
    uint32_t iMixedCount = 0;
    float fMixClock = 0.0f;
    float fMixedTime = 0.0f;
    float fLastStep = 0.0f;
    float fSlack = 0.0f;
    bool bDrivenByCaller = false;
    std::atomic<bool> bMixRegistered{false};
    // Set under the list lock by the pass that found the list empty.
    std::atomic<bool> bEnding{false};
    Timer oTimer;
};

} // namespace Tovarin::EngineCore
