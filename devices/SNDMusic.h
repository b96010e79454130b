#pragma once

#include "files/ResourceKind.h"
#include "foundation/Buffer.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// A music, streamed by the sound device's back end while it plays. When the
// back end streams musics from memory the file image stays here while the
// music is open; otherwise the back end finds the music by its name.
class SNDMusic : public ResourceKind<SNDMusic, Resource::kTypeMusic>
{
public:
    static constexpr char const *kClassName = "SNDMusic";

    SNDMusic() = default;
    ~SNDMusic() override;

    static bool Create(SNDMusic **out);

    // The back end's stream (0 = none) and the length in seconds.
    uint32_t GetDeviceObject() const { return iStreamID; }
    uint32_t GetStreamID() const { return iStreamID; }
    float GetLength() const { return fLength; }
    // Where the back end's stream is, in seconds; 0 without a stream or a
    // usable device.
    float GetCursor() const;

    bool Load() override;
    bool Reload() override;
    uint32_t ComputeSystemMemoryUsed() const override
    {
        return oFileImage.GetDataSize() + kSystemMemoryOverhead;
    }

private:
    static constexpr uint32_t kSystemMemoryOverhead = 28;

    void CloseStream();

    Buffer oFileImage;
    uint32_t iStreamID = 0;
    float fLength = 0.0f;
};

} // namespace Tovarin::EngineCore
