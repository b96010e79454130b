#pragma once

#include "files/ResourceKind.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The resource kind of musics, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the musics subsystem.
class SNDMusic : public ResourceKind<SNDMusic, Resource::kTypeMusic>
{
public:
    static constexpr char const *kClassName = "SNDMusic";

    // Length and playback position in seconds; both 0 until the body is
    // read and streamed.
    float GetLength() const { return fLength; }
    float GetCursor() const { return fCursor; }
    // The back end's stream number; 0 until the music is opened.
    uint32_t GetStreamID() const { return iStreamID; }

private:
    uint32_t iStreamID = 0;
    float fLength = 0.0f;
    float fCursor = 0.0f;
};

} // namespace Tovarin::EngineCore
