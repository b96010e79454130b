#pragma once

#include <cstdint>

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

    // Whether the player's window has the input focus.
    void SetFocus(bool focus) { bFocus = focus; }
    bool HasFocus() const { return bFocus; }
    // Input coordinates follow a rotated view (degrees).
    void SetViewportRotation(int16_t degrees) { iViewportRotation = degrees; }
    int16_t GetViewportRotation() const { return iViewportRotation; }
    void SetHomeButtonMenuAllowed(bool allowed) { bHomeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return bHomeButtonMenuAllowed; }
    void SetMaxAllowedJoypads(unsigned int count) { iMaxAllowedJoypads = count; }
    unsigned int GetMaxAllowedJoypads() const { return iMaxAllowedJoypads; }

private:
    bool bInitialized = false;
    bool bFocus = false;
    bool bHomeButtonMenuAllowed = true;
    int16_t iViewportRotation = 0;
    unsigned int iMaxAllowedJoypads = 8;
};

} // namespace Tovarin::EngineCore
