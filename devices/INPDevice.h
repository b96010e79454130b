#pragma once

namespace Tovarin::EngineCore {

// The input device: keyboard, mouse and joypads. The kernel creates it
// closed; the player client opens it when it starts a pack.
class INPDevice
{
public:
    bool Init()
    {
        bInitialized = true;
        return true;
    }
    bool IsInitialized() const { return bInitialized; }
    // Gathers this frame's input events.
    void Update() {}
    void Shutdown() { bInitialized = false; }

private:
    bool bInitialized = false;
};

} // namespace Tovarin::EngineCore
