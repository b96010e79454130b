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

    // Degrees; input coordinates follow the rotated view.
    void SetRotation(float degrees) { fRotation = degrees; }
    float GetRotation() const { return fRotation; }
    void SetHomeButtonMenuAllowed(bool allowed) { bHomeButtonMenuAllowed = allowed; }
    bool IsHomeButtonMenuAllowed() const { return bHomeButtonMenuAllowed; }
    void SetMaxAllowedJoypads(unsigned int count) { iMaxAllowedJoypads = count; }
    unsigned int GetMaxAllowedJoypads() const { return iMaxAllowedJoypads; }

private:
    bool bInitialized = false;
    bool bHomeButtonMenuAllowed = true;
    float fRotation = 0.0f;
    unsigned int iMaxAllowedJoypads = 8;
};

} // namespace Tovarin::EngineCore
