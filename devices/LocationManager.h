#pragma once

namespace Tovarin::EngineCore {

// Location and heading input. Neither is supported on this platform, so
// both stay disabled and the last-known headings stay at -1.
class LocationManager
{
public:
    bool IsLocationSupported() const { return bLocationSupported; }
    bool IsLocationEnabled() const { return bLocationEnabled; }
    bool IsHeadingSupported() const { return bHeadingSupported; }
    bool IsHeadingEnabled() const { return bHeadingEnabled; }
    float GetLastKnownHeading() const { return fLastKnownHeading; }
    float GetLastKnownTrueHeading() const { return fLastKnownTrueHeading; }

private:
    bool bLocationSupported = false;
    bool bLocationEnabled = false;
    bool bHeadingSupported = false;
    bool bHeadingEnabled = false;
    float fLastKnownHeading = -1.0f;
    float fLastKnownTrueHeading = -1.0f;
};

} // namespace Tovarin::EngineCore
