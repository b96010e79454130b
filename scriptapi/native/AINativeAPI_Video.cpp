// The native video package: the capture devices of the kernel's video
// device, the desired capture settings, and capture into a pixel map
// resource, through VideoOps as the script face. Without a video device the
// getters answer 0, "" or false and the setters do nothing.

#include "scriptapi/native/AINativeAPI.h"

#include "devices/VIDDevice.h"
#include "scriptapi/native/AINativeAPIConventions.h"
#include "scriptapi/ops/VideoOps.h"

namespace Tovarin::EngineCore {

namespace {

using Args = AINativeArguments;
using Results = AINativeResults;

int NativeVideoNumber(KVRX::AIVariable *results, float value)
{
    Results::Number(results[0], value);
    return 1;
}

} // namespace

int AINativeAPI::video_getCaptureDeviceCount(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeVideoNumber(results, float(VideoOps::GetCaptureDeviceCount()));
}

// The low byte of the index chooses the entry: 256 names device 0.
int AINativeAPI::video_getCaptureDeviceNameAt(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    Results::String(results[0], VideoOps::GetCaptureDeviceName(Args::Byte(count, arguments, 0)));
    return 1;
}

// The device keeps its choice while a capture runs.
int AINativeAPI::video_setActiveCaptureDevice(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredDevice(Args::Byte(count, arguments, 0));
    return 0;
}

// The name is taken as given, not within the calling model's folders.
int AINativeAPI::video_startCaptureToPixelMap(int count, KVRX::AIVariable const *arguments,
                                              KVRX::AIVariable *results)
{
    Results::Boolean(results[0], VideoOps::StartCaptureToPixelMap(Args::String(count, arguments, 0)));
    return 1;
}

int AINativeAPI::video_stopCapture(int, KVRX::AIVariable const *, KVRX::AIVariable *)
{
    VideoOps::StopCapture();
    return 0;
}

int AINativeAPI::video_getCaptureWidth(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeVideoNumber(results, float(VideoOps::GetCaptureSide(false)));
}

int AINativeAPI::video_getCaptureHeight(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    return NativeVideoNumber(results, float(VideoOps::GetCaptureSide(true)));
}

int AINativeAPI::video_getCaptureHorizontalFlip(int, KVRX::AIVariable const *, KVRX::AIVariable *results)
{
    VIDDevice const *device = VideoOps::GetDevice();
    Results::Boolean(results[0], device != nullptr && device->CaptureGetHorizontalFlip());
    return 1;
}

int AINativeAPI::video_setCaptureWidth(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredWidth(VideoOps::ToCaptureSide(Args::Number(count, arguments, 0)));
    return 0;
}

int AINativeAPI::video_setCaptureHeight(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredHeight(VideoOps::ToCaptureSide(Args::Number(count, arguments, 0)));
    return 0;
}

int AINativeAPI::video_setCaptureRate(int count, KVRX::AIVariable const *arguments, KVRX::AIVariable *)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetDesiredRate(VideoOps::ToCaptureRate(Args::Number(count, arguments, 0)));
    return 0;
}

int AINativeAPI::video_setCaptureHorizontalFlip(int count, KVRX::AIVariable const *arguments,
                                                KVRX::AIVariable *)
{
    if (VIDDevice *device = VideoOps::GetDevice())
        device->CaptureSetHorizontalFlip(Args::Boolean(count, arguments, 0));
    return 0;
}

} // namespace Tovarin::EngineCore
