/*
 * Holds one CaptureKit device for its owner and turns that device's frames into 3 or 4 byte
 * pixels, red first. Starting and stopping go through bCaptureStarted, which makes repeated calls
 * harmless, and iCaptureDevice remembers which device to query and stop. A frame request passes
 * its destination and mirror setting through CaptureKit::VisitNewFrame to ConvertFrame, which
 * picks a converter by format. The public converters are all instances of the ConvertRows
 * template, differing only in unit size, output size and decoder. The thread's own loop takes no
 * part in this: conversion is done by the calls to CaptureGetImageData.
 */
#include "devices/VIDDeviceThread.h"

#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "graphics/device/GFXRenderTarget.h"
#include "kernel/Kernel.h"
#include "platform/capture/CaptureKit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace Tovarin::EngineCore {

using Platform::CaptureFormat;
using Platform::CaptureFrameInfo;
using Platform::CaptureKit;

namespace {

// Also bounds how quickly Run notices a stop request: it may sleep through one whole pass first.
constexpr auto kIdlePass = std::chrono::milliseconds(100);

[[gnu::always_inline]] inline uint8_t ClampChannel(int32_t value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// One YUY2 sample pair's luma with its shared chroma, in fixed point with
// 16 fraction bits. Forced inline: it runs twice a pixel pair, and as a
// call it took most of a frame's conversion time.
[[gnu::always_inline]] inline void YUVToRGB(int32_t y, int32_t u, int32_t v, uint8_t *rgb)
{
    // Luma 16 is black and chroma 128 is neutral. A grey sample of 235 gives 219 * 76283 >> 16 =
    // 254, and 255 gives 278, which is why the results are clamped. The sums stay well within 32
    // bits for byte inputs.
    int32_t const luma = (y - 16) * 76283;
    rgb[0] = ClampChannel((luma + 104595 * (v - 128)) >> 16);
    rgb[1] = ClampChannel((luma - 53280 * (v - 128) - 25624 * (u - 128)) >> 16);
    rgb[2] = ClampChannel((luma + 132251 * (u - 128)) >> 16);
}

// Four bytes hold two pixels in the order luma, U, luma, V. Both pixels take the same U and V, and
// only the luma differs.
[[gnu::always_inline]] inline void DecodeYUY2(uint8_t const *in, uint8_t (*rgb)[3])
{
    YUVToRGB(in[0], in[1], in[3], rgb[0]);
    YUVToRGB(in[2], in[1], in[3], rgb[1]);
}

void DecodeRGB16(uint8_t const *in, uint8_t (*rgb)[3])
{
    // The low byte comes first, with red in the top 5 bits, green in the middle 6 and blue in the
    // low 5. The missing low bits stay 0, so full white 0xFFFF becomes 248, 252, 248.
    uint32_t const value = uint32_t(in[0]) | uint32_t(in[1]) << 8;
    rgb[0][0] = uint8_t((value >> 8) & 0xF8);
    rgb[0][1] = uint8_t((value >> 3) & 0xFC);
    rgb[0][2] = uint8_t((value << 3) & 0xFF);
}

void DecodeRGB24(uint8_t const *in, uint8_t (*rgb)[3])
{
    // The source keeps blue first, so the outer bytes trade places to give red first.
    rgb[0][0] = in[2];
    rgb[0][1] = in[1];
    rgb[0][2] = in[0];
}

// Walks the source in units of `UnitBytes` bytes that each hold `UnitPixels`
// pixels and writes `OutBytes`-byte pixels. Only whole source rows that
// also fit whole in the destination are converted.
using PixelDecoder = void (*)(uint8_t const *, uint8_t (*)[3]);

// Returns the number of rows converted, and 0 when nothing can be. Three bytes are written per
// pixel whatever OutBytes is, so with 4-byte output the fourth byte keeps what the caller put
// there.
template <uint32_t UnitBytes, uint32_t UnitPixels, uint32_t OutBytes, PixelDecoder Decode>
uint32_t ConvertRows(uint8_t const *source, size_t sourceBytes,
                     VIDDeviceThread::Destination const &destination, bool mirror, bool verticalFlip,
                     uint32_t width)
{
    if (source == nullptr || destination.pBytes == nullptr || width == 0)
        return 0;
    // Rounded up, because an odd width still takes a whole last unit: a YUY2 row of 5 pixels is 3
    // units, or 12 bytes, and its sixth pixel is dropped in the loop.
    size_t const units = (size_t(width) + UnitPixels - 1) / UnitPixels;
    size_t const rowIn = units * UnitBytes;
    size_t const rowOut = size_t(width) * OutBytes;
    size_t const pitch = destination.iRowPitch != 0 ? destination.iRowPitch : rowOut;
    // A pitch shorter than a row would make rows overlap. The size check also keeps the unsigned
    // subtraction below from wrapping.
    if (pitch < rowOut || destination.iByteCount < rowOut)
        return 0;
    // The last row needs only its pixels, not a full pitch. For rows of 1280 bytes at pitch 2048
    // in 524288 bytes, (524288 - 1280) / 2048 + 1 gives 256 rows, and the shorter of source and
    // destination decides.
    size_t const rows = std::min(sourceBytes / rowIn, (destination.iByteCount - rowOut) / pitch + 1);
    for (size_t row = 0; row < rows; ++row) {
        uint8_t const *in = source + row * rowIn;
        // The flip is taken over the rows converted, not the destination's height, so a flipped
        // image still starts at the first destination row.
        uint8_t *out = destination.pBytes + (verticalFlip ? rows - 1 - row : row) * pitch;
        for (size_t unit = 0; unit < units; ++unit, in += UnitBytes) {
            uint8_t rgb[UnitPixels][3];
            Decode(in, rgb);
            for (size_t k = 0; k < UnitPixels; ++k) {
                size_t const column = unit * UnitPixels + k;
                if (column >= width)
                    break;
                // Mirroring reverses columns within the image width: at width 320, column 0 lands
                // at 319. The pitch beyond the image is not touched.
                uint8_t *pixel = out + (mirror ? width - 1 - column : column) * OutBytes;
                pixel[0] = rgb[k][0];
                pixel[1] = rgb[k][1];
                pixel[2] = rgb[k][2];
            }
        }
    }
    return uint32_t(rows);
}

// Carries the request through the untyped user pointer of the frame visit.
struct ImageRequest
{
    VIDDeviceThread::Destination oDestination;
    bool bMirror = false;
};

// Called back with the frame's bytes; user must point to an ImageRequest. Only a frame that yields
// exactly its stated number of rows counts as a success, so a cut frame or a destination that is
// too small gives false, though some rows may already be written.
bool ConvertFrame(void *user, uint8_t const *bytes, CaptureFrameInfo const &info)
{
    auto const &request = *static_cast<ImageRequest const *>(user);
    auto const &d = request.oDestination;
    bool const m = request.bMirror;
    uint32_t rows = 0;
    // Frames come top row first: none is turned upside down.
    switch (info.eFormat) {
    case CaptureFormat::kRGB24:
        rows = VIDDeviceThread::RGB24ToRGB32(bytes, info.iByteCount, d, m, false, info.iWidth);
        break;
    case CaptureFormat::kRGB565:
        rows = VIDDeviceThread::RGB16ToRGBA32(bytes, info.iByteCount, d, m, false, info.iWidth);
        break;
    case CaptureFormat::kYUY2:
        rows = VIDDeviceThread::YUY2ToRGBA32(bytes, info.iByteCount, d, m, false, info.iWidth);
        break;
    // An unknown format leaves rows at 0, which the final test turns into a failure.
    default:
        break;
    }
    return rows == info.iHeight && rows != 0;
}

bool HasMainWindow()
{
    Kernel *kernel = Kernel::GetInstance();
    GFXRenderTarget *target = kernel != nullptr ? kernel->GetMainRenderTarget() : nullptr;
    return target != nullptr && target->GetWindow() != nullptr;
}

} // namespace

VIDDeviceThread::VIDDeviceThread() { SetName("VIDDeviceThread"); }

VIDDeviceThread::~VIDDeviceThread()
{
    // The loop is ended and waited for before the capture is stopped, so Run is no longer active
    // while the members go away.
    SetWantStop();
    WaitUntilEnded();
    CaptureStop();
}

bool VIDDeviceThread::CaptureStart(uint8_t device, uint16_t width, uint16_t height, uint8_t rate)
{
    // While a capture is started the arguments are ignored and the call gives true. Changing
    // device or size takes a CaptureStop first.
    if (!bCaptureStarted)
        bCaptureStarted = InternalCaptureStart(device, width, height, rate);
    return bCaptureStarted;
}

void VIDDeviceThread::CaptureStop()
{
    if (!bCaptureStarted)
        return;
    InternalCaptureStop();
    bCaptureStarted = false;
}

bool VIDDeviceThread::InternalCaptureStart(uint8_t device, uint16_t width, uint16_t height, uint8_t rate)
{
    if (!HasMainWindow()) {
        Log::Warning(LogCategory::kNone, "You must have a main window in order to use video device...");
        return false;
    }
    // A device that is already set up is refused, so this object does not take over, and later
    // stop, a capture it did not begin. iCaptureDevice is set only after the setup succeeds.
    if (device > kMaxDeviceIndex || CaptureKit::IsDeviceSetup(device) ||
        !CaptureKit::SetupDevice(device, width, height, rate))
        return false;
    iCaptureDevice = device;
    CaptureFrameInfo const info = CaptureKit::GetFrameInfo(device);
    uint32_t const pixels = info.iWidth * info.iHeight;
    // The depth is worked out from the frame size: 153600 bytes for 320 by 240 pixels is 2 bytes
    // each, logged as 16. An empty frame logs 0 instead of dividing by zero.
    Log::MessageF(LogCategory::kDebug, "Digital video capture device infos : %dx%d, %dbpp", int(info.iWidth),
                  int(info.iHeight), pixels != 0 ? int(info.iByteCount / pixels * 8) : 0);
    return true;
}

void VIDDeviceThread::InternalCaptureStop()
{
    if (CaptureKit::IsDeviceSetup(iCaptureDevice))
        CaptureKit::StopDevice(iCaptureDevice);
}

bool VIDDeviceThread::CaptureGetImageSize(uint16_t &width, uint16_t &height) const
{
    CaptureFrameInfo const info =
        bCaptureStarted ? CaptureKit::GetFrameInfo(iCaptureDevice) : CaptureFrameInfo();
    // A frame without bytes has no known size yet. Sides above 65535 are refused because the casts
    // below would wrap them, 65536 becoming 0. Both outputs are 0 whenever the result is false.
    bool const known = info.iByteCount != 0 && info.iWidth <= 0xFFFF && info.iHeight <= 0xFFFF;
    width = known ? uint16_t(info.iWidth) : 0;
    height = known ? uint16_t(info.iHeight) : 0;
    return known;
}

bool VIDDeviceThread::CaptureGetImageData(Destination const &destination, uint64_t &lastFrame)
{
    if (!CaptureKit::IsDeviceSetup(iCaptureDevice))
        return false;
    // The mirror setting is read once, so a change during the conversion cannot split a frame. The
    // request lives on this stack frame and is valid only until the call returns.
    ImageRequest request{destination, bMirror.load()};
    return CaptureKit::VisitNewFrame(iCaptureDevice, lastFrame, ConvertFrame, &request);
}

void VIDDeviceThread::SetExternalCaptureStartCallback(ExternalCaptureStartCallback callback, void *user)
{
    pStartCallback = callback;
    pStartCallbackUser = user;
}

void VIDDeviceThread::SetExternalCaptureStopCallback(ExternalCaptureStopCallback callback, void *user)
{
    pStopCallback = callback;
    pStopCallbackUser = user;
}

unsigned int VIDDeviceThread::Run()
{
    // The loop only idles: it honours pause and stop requests and touches no capture state.
    while (!GetWantStop()) {
        CheckWantPause();
        std::this_thread::sleep_for(kIdlePass);
    }
    return 0;
}

uint32_t VIDDeviceThread::YUY2ToRGBA32(uint8_t const *source, size_t sourceBytes,
                                       Destination const &destination, bool mirror, bool verticalFlip,
                                       uint32_t width)
{
    // The arguments are bytes per source unit, pixels per unit and bytes per output pixel, here 4
    // bytes for 2 pixels.
    return ConvertRows<4, 2, 4, DecodeYUY2>(source, sourceBytes, destination, mirror, verticalFlip, width);
}

uint32_t VIDDeviceThread::RGB16ToRGB24(uint8_t const *source, size_t sourceBytes,
                                       Destination const &destination, bool mirror, bool verticalFlip,
                                       uint32_t width)
{
    return ConvertRows<2, 1, 3, DecodeRGB16>(source, sourceBytes, destination, mirror, verticalFlip, width);
}

uint32_t VIDDeviceThread::RGB16ToRGBA32(uint8_t const *source, size_t sourceBytes,
                                        Destination const &destination, bool mirror, bool verticalFlip,
                                        uint32_t width)
{
    return ConvertRows<2, 1, 4, DecodeRGB16>(source, sourceBytes, destination, mirror, verticalFlip, width);
}

uint32_t VIDDeviceThread::RGB24ToRGB24(uint8_t const *source, size_t sourceBytes,
                                       Destination const &destination, bool mirror, bool verticalFlip,
                                       uint32_t width)
{
    // Not a plain copy even though both sides use 3 bytes: the decoder still turns blue first into
    // red first.
    return ConvertRows<3, 1, 3, DecodeRGB24>(source, sourceBytes, destination, mirror, verticalFlip, width);
}

uint32_t VIDDeviceThread::RGB24ToRGB32(uint8_t const *source, size_t sourceBytes,
                                       Destination const &destination, bool mirror, bool verticalFlip,
                                       uint32_t width)
{
    // The fourth byte of each pixel is left as it was, so the destination has to hold the wanted
    // alpha beforehand, as the staging buffers of VIDDevice do.
    return ConvertRows<3, 1, 4, DecodeRGB24>(source, sourceBytes, destination, mirror, verticalFlip, width);
}

} // namespace Tovarin::EngineCore
