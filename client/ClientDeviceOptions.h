#pragma once

#include <cstdint>

struct SDL_Window;

namespace Tovarin::EngineCore {
class GFXDevice;
}

namespace Tovarin::ClientCore {

class ClientOptionSet;

// Turn the client's option set into device state. Each reads the option set
// and reaches the kernel's devices and renderer, and through the set's
// client (ClientOptionHost) the game, the download cache and the HTTP
// manager; none keeps state of its own. Nothing here touches a setting of
// the user's desktop beyond the player's own window.

// Requests fullscreen or windowed and switches at once when the graphics
// device runs; without a running device the request is only recorded (and
// told to the first game). A fullscreen request while fullscreen is not
// allowed is stored but switches nothing.
void ApplyDisplayMode(ClientOptionSet *options, bool fullscreen);
// Inverts the device window's current fullscreen state (Alt+Enter).
void ToggleFullscreen(ClientOptionSet *options);
// Brings the device's display state in line with the option set, with the
// viewport rotation, then switches dynamic shadows.
void ApplyDisplaySettings(ClientOptionSet *options);
// Master, sound and music volumes.
void ApplySoundLevels(ClientOptionSet const *options);
// Download cache flags and the HTTP manager's connection limit.
void ApplyCacheAndNetworkOptions(ClientOptionSet const *options);
// Hands the stored game options to the client's game, in ascending id order.
void ApplyStoredGameOptions(ClientOptionSet const *options);

// Chooses the device parameters from the option set and starts the kernel's
// graphics device on the window; null when it could not start.
EngineCore::GFXDevice *CreateGraphicsDevice(ClientOptionSet *options, SDL_Window *window);
// The common step behind CreateGraphicsDevice: resets a running device, or
// opens it with these values, then settles the fail-safe mode, the main
// render target, shadows and the viewport rotation.
EngineCore::GFXDevice *StartGraphicsDevice(int32_t antialiasingKind, ClientOptionSet *options, uint16_t x,
                                           uint16_t y, uint16_t width, uint16_t height, int32_t shadowsOff,
                                           int32_t postEffectsOff, SDL_Window *window);

// Whether the device starts on its null back end (the default while no
// drawing back end is part of the player) or on the back end it detects.
void SetNullGraphicsDriverForced(bool forced);
// Forces the fail-safe mode once after a start on a device without
// hardware rendering (unless the render level is already 0) and then drops
// a wide fullscreen resolution to the display's second-listed mode.
void SettleFailSafeMode(ClientOptionSet &options, bool capableDevice);
// Viewport rotation codes 0 to 3 in degrees (0, -90, 180, 90); false for
// any other code, which leaves the rotation alone.
bool GetViewportRotationDegrees(uint32_t code, int16_t &degrees);
// Anti-aliasing kind to multisample count: 2 gives 2, 3 gives 4, others 0.
uint8_t GetAntialiasingSampleCount(int32_t kind);
// The HTTP connection limit for a network stream count: its absolute value
// within 1 to 8.
uint32_t GetHTTPConnectionLimit(int16_t networkStreamCount);

} // namespace Tovarin::ClientCore
