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

// The number of capture devices listed, and the name of one; "" for an
// index beyond the list.
uint32_t GetCaptureDeviceCount();
char const *GetCaptureDeviceName(uint8_t index);
// The width or height of the captured image; 0 unless a capture runs.
uint16_t GetCaptureSide(bool height);

// A capture width or height: clamped to 0..1024, then truncated.
uint16_t ToCaptureSide(float value);
// A capture rate: clamped to 0..60 and truncated; 0 becomes 1.
uint8_t ToCaptureRate(float value);

// Starts feeding the named pixel map (loaded when it is not) with the
// captured frames; false with a warning for an empty name or a pixel map
// that cannot be had, and false when the capture cannot start.
bool StartCaptureToPixelMap(char const *name);
// Stops the capture, if one runs.
void StopCapture();

} // namespace VideoOps

} // namespace Tovarin::EngineCore
