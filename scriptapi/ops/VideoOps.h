#pragma once

#include <cstdint>

namespace Tovarin::EngineCore {

class VIDDevice;

// What the video package and its native face share: the kernel's video
// device, the capture settings as scripts give them and the start of a
// capture into a pixel map resource.
namespace VideoOps {

inline constexpr float kMaxCaptureSide = 1024.0f;
inline constexpr float kMaxCaptureRate = 60.0f;

VIDDevice *GetDevice();

// A capture width or height: clamped to 0..1024, then truncated.
uint16_t ToCaptureSide(float value);
// A capture rate: clamped to 0..60 and truncated; 0 becomes 1.
uint8_t ToCaptureRate(float value);

// Starts feeding the named pixel map (loaded when it is not) with the
// captured frames; false with a warning for an empty name or a pixel map
// that cannot be had, and false when the capture cannot start.
bool StartCaptureToPixelMap(char const *name);

} // namespace VideoOps

} // namespace Tovarin::EngineCore
