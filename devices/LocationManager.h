#pragma once

#include "foundation/Vector3.h"

namespace Tovarin::EngineCore {

// The device's geographic location and compass heading, as a host that
// embeds the engine pushes them. The engine measures nothing: a kind is
// supported only when the host says so, and enabled only when the host's
// callback agrees. Values are kept and returned exactly as pushed.
class LocationManager
{
public:
    // Asked to switch the host's service on or off; the answer is whether
    // it now runs.
    using EnableCallback = bool (*)(bool enable, void *user);

    ~LocationManager() { Shutdown(); }

    void Init() { bInitialized = true; }
    void Shutdown() { bInitialized = false; }
    void Update() {}
    bool IsInitialized() const { return bInitialized; }

    bool IsLocationSupported();
    bool IsHeadingSupported();
    bool EnableLocation(bool enable);
    bool EnableHeading(bool enable);
    bool IsLocationEnabled() const { return bLocationEnabled; }
    bool IsHeadingEnabled() const { return bHeadingEnabled; }
    Vector3 const &GetLastKnownLocation() const { return vLastKnownLocation; }
    float GetLastKnownHeading() const { return fLastKnownHeading; }
    float GetLastKnownTrueHeading() const { return fLastKnownTrueHeading; }

    void ExternalUpdateLocation(float x, float y, float z);
    void ExternalUpdateHeading(float heading, float trueHeading);
    void ExternalSetLocationSupported(bool supported) { bLocationSupported = supported; }
    void ExternalSetHeadingSupported(bool supported) { bHeadingSupported = supported; }
    void ExternalSetEnableLocationCallback(EnableCallback callback, void *user);
    void ExternalSetEnableHeadingCallback(EnableCallback callback, void *user);

private:
    // A supported kind with a callback takes the callback's answer.
    static bool Enable(bool supported, EnableCallback callback, void *user, bool enable, bool &enabled);

    Vector3 vLastKnownLocation{0.0f, 0.0f, 0.0f};
    float fLastKnownHeading = -1.0f;
    float fLastKnownTrueHeading = -1.0f;
    bool bInitialized = false;
    bool bLocationSupported = false;
    bool bHeadingSupported = false;
    bool bLocationEnabled = false;
    bool bHeadingEnabled = false;
    EnableCallback pEnableLocationCallback = nullptr;
    void *pEnableLocationUser = nullptr;
    EnableCallback pEnableHeadingCallback = nullptr;
    void *pEnableHeadingUser = nullptr;
};

} // namespace Tovarin::EngineCore
