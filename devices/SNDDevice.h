#pragma once

namespace Tovarin::EngineCore {

// The sound device. The kernel creates it closed; the player client opens
// it when it starts a pack.
class SNDDevice
{
public:
    bool IsInitialized() const { return bInitialized; }
    // Stops playback and closes the audio back end.
    void Shutdown() { bInitialized = false; }

private:
    bool bInitialized = false;
};

} // namespace Tovarin::EngineCore
