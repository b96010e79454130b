#pragma once

#include "files/ResourceKind.h"

namespace Tovarin::EngineCore {

// The resource kind of movies, created, found and loaded through the
// resource factory. Loading checks the file's header; reading the body is
// the work of the movies subsystem.
class MOVMovie : public ResourceKind<MOVMovie, Resource::kTypeMovie>
{
public:
    static constexpr char const *kClassName = "MOVMovie";

    void SetPaused(bool paused) { bPaused = paused; }
    bool IsPaused() const { return bPaused; }
    void SetStopAsked(bool asked) { bStopAsked = asked; }
    bool IsStopAsked() const { return bStopAsked; }
    // Ogg movies report how far playback has come, from 0 to 1.
    bool IsOggStream() const { return false; }
    float GetPlaybackProgress() const { return 0.0f; }

private:
    bool bPaused = true;
    bool bStopAsked = false;
};

} // namespace Tovarin::EngineCore
