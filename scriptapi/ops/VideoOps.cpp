/*
 * Answers capture requests from the kernel's video device, which is looked up again on each call
 * instead of being kept, so a missing kernel or device gives 0, an empty name or false. The two
 * converters bring script numbers into the range of the small integer types before they are cast.
 * Starting a capture takes the pixel map from the resource factory first and hands it to the
 * device only after its type is confirmed.
 */
#include "scriptapi/ops/VideoOps.h"

#include "devices/VIDDevice.h"
#include "files/ResourceFactory.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Math.h"
#include "foundation/String.h"
#include "graphics/resources/GFXPixelMap.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

VIDDevice *VideoOps::GetDevice()
{
    Kernel const *kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetVideoDevice() : nullptr;
}

uint32_t VideoOps::GetCaptureDeviceCount()
{
    VIDDevice const *device = GetDevice();
    return device != nullptr ? device->GetCaps().iDeviceCount : 0u;
}

char const *VideoOps::GetCaptureDeviceName(uint8_t index)
{
    VIDDevice const *device = GetDevice();
    return device != nullptr && index < device->GetCaps().iDeviceCount
               ? device->GetCaps().GetDeviceName(index)
               : "";
}

uint16_t VideoOps::GetCaptureSide(bool height)
{
    // Both sides start at 0 because without a device nothing fills them in.
    uint16_t sides[2] = {0, 0};
    if (VIDDevice const *device = GetDevice())
        device->CaptureGetImageSize(sides[0], sides[1]);
    return sides[height ? 1 : 0];
}

uint16_t VideoOps::ToCaptureSide(float value)
{
    // Not a number reads as 0.
    if (!(value > 0.0f))
        return 0;
    // Limiting comes before the cast, as converting a float beyond the integer's range is
    // undefined: 1500 gives 1024, 0.7 gives 0.
    return uint16_t(Math::Min(value, kMaxCaptureSide));
}

uint8_t VideoOps::ToCaptureRate(float value)
{
    // A value that is not a number fails the comparison and, like 0.5, ends as 1; 90 ends as 60.
    uint8_t const rate = value > 0.0f ? uint8_t(Math::Min(value, kMaxCaptureRate)) : 0;
    return rate != 0 ? rate : 1;
}

bool VideoOps::StartCaptureToPixelMap(char const *name)
{
    if (name == nullptr || name[0] == '\0') {
        Log::Warning(LogCategory::kLoadSave, "Bad resource file name");
        return false;
    }
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    VIDDevice *device = GetDevice();
    if (factory == nullptr || device == nullptr)
        return false;
    // The factory searches the loaded resources, then loads; it warns
    // "Could not load resource '...'" itself when neither gives one.
    Resource *resource =
        factory->GetResource(Resource::kTypePixelMap, String(name), kernel->GetDataProfileName());
    if (resource == nullptr)
        return false;
    // A temporary resource of another type may carry the same name.
    bool const started = resource->GetType() == Resource::kTypePixelMap &&
                         device->CaptureToPixelMapStart(static_cast<GFXPixelMap *>(resource));
    // The reference is given back whether or not the type matched and the capture started.
    resource->Release();
    return started;
}

void VideoOps::StopCapture()
{
    if (VIDDevice *device = GetDevice())
        device->CaptureToPixelMapStop();
}

} // namespace Tovarin::EngineCore
