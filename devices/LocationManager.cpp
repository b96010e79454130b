/*
 * Stores the location and heading a host pushes and passes requests to switch either service on or
 * off to the callback registered for it, together with the user pointer given at registration.
 */
#include "devices/LocationManager.h"

namespace Tovarin::EngineCore {

bool LocationManager::IsLocationSupported()
{
    // Asking about support also marks the manager as initialized, as Init does.
    bInitialized = true;
    return bLocationSupported;
}

bool LocationManager::IsHeadingSupported()
{
    bInitialized = true;
    return bHeadingSupported;
}

// Without support or a callback the request is dropped and the previous state is returned, so the
// result may differ from what was asked.
bool LocationManager::Enable(bool supported, EnableCallback callback, void *user, bool enable, bool &enabled)
{
    if (supported && callback != nullptr)
        enabled = callback(enable, user);
    return enabled;
}

bool LocationManager::EnableLocation(bool enable)
{
    return Enable(bLocationSupported, pEnableLocationCallback, pEnableLocationUser, enable, bLocationEnabled);
}

bool LocationManager::EnableHeading(bool enable)
{
    return Enable(bHeadingSupported, pEnableHeadingCallback, pEnableHeadingUser, enable, bHeadingEnabled);
}

void LocationManager::ExternalUpdateLocation(float x, float y, float z)
{
    vLastKnownLocation = Vector3(x, y, z);
}

void LocationManager::ExternalUpdateHeading(float heading, float trueHeading)
{
    fLastKnownHeading = heading;
    fLastKnownTrueHeading = trueHeading;
}

void LocationManager::ExternalSetEnableLocationCallback(EnableCallback callback, void *user)
{
    pEnableLocationCallback = callback;
    pEnableLocationUser = user;
}

void LocationManager::ExternalSetEnableHeadingCallback(EnableCallback callback, void *user)
{
    pEnableHeadingCallback = callback;
    pEnableHeadingUser = user;
}

} // namespace Tovarin::EngineCore
