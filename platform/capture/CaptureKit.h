#pragma once

#include "platform/capture/CaptureSource.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovarin::Platform {

// The machine's camera-capture devices, numbered from 0: devices that a
// program registered itself (tests register synthetic ones) first, then the
// Video4Linux capture devices /dev/video0 to /dev/video19. Calls come from
// the window thread.
class CaptureKit
{
public:
    static constexpr uint32_t kMaxDevices = 20;

    // Lists the devices again and gives their count; a device that runs
    // keeps its place and keeps running.
    static uint32_t ListDevices();
    static uint32_t GetDeviceCount();
    // The empty text past the count.
    static std::string GetDeviceName(uint32_t index);

    // Starts the device at about this size and rate (frames a second, 0:
    // the device's own); false past the count, when it already runs, or
    // when the device refuses.
    static bool SetupDevice(uint32_t index, uint32_t width, uint32_t height, uint32_t rate);
    static bool IsDeviceSetup(uint32_t index);
    static void StopDevice(uint32_t index);
    // The running device's frame size and layout; all 0 otherwise.
    static CaptureFrameInfo GetFrameInfo(uint32_t index);
    // Visits the device's newest frame when it is newer than `sequence`.
    static bool VisitNewFrame(uint32_t index, uint64_t &sequence, CaptureSource::FrameVisitor visit,
                              void *user);

    // Adds a device of the program's own before the system's; it is listed
    // from the next ListDevices. Unregistering stops it when it runs.
    static void RegisterDevice(std::shared_ptr<CaptureSource> const &device);
    static void UnregisterDevice(CaptureSource const *device);
};

} // namespace Tovarin::Platform
