#pragma once

#include "foundation/String.h"

namespace Tovarin::EngineCore {

class GFXTexture;
class MOVMovie;

// Plays movies on its own thread, which ends when the player is destroyed.
class MOVPlayer
{
public:
    // A movie resource ready to play with one reference for the caller, or
    // null when it cannot be opened.
    MOVMovie *OpenMovie(String const &) { return nullptr; }
    MOVMovie *OpenExternalMovie(String const &) { return nullptr; }
    // The texture of a movie the platform's own player shows over the
    // frame; null when there is none.
    GFXTexture *GetNativeOverlayPlayerTexture() const { return nullptr; }
    // Set while the platform forbids overlay movies.
    bool IsSuppressed() const { return bSuppressed; }
    void SetSuppressed(bool suppressed) { bSuppressed = suppressed; }

private:
    bool bSuppressed = false;
};

} // namespace Tovarin::EngineCore
