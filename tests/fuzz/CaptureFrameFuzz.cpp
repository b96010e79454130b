// The camera frame converters over any frame, as a capture driver might
// hand it. Option bytes: the converter and its flags (bits 0-2 the
// converter, bit 3 mirror, bit 4 vertical flip, bit 5 through a device
// whose rows lie `pitch` bytes apart), the width (2 bytes), the
// destination's room (2 bytes) and the destination's extra pitch (1 byte);
// the rest is the frame. A converter must read only inside the frame's
// stated size, write only whole rows inside the destination, and leave
// every fourth byte of a 4-byte destination as it was.
#include "FuzzSupport.h"
#include "devices/VIDDeviceThread.h"
#include "platform/capture/CaptureSource.h"

#include <vector>

using namespace Tovarin::EngineCore;
using FuzzSupport::Input;
using Tovarin::Platform::CaptureFormat;
using Tovarin::Platform::CaptureFrameInfo;
using Tovarin::Platform::CaptureSource;

namespace {

constexpr uint8_t kUntouched = 0x5A;

using Converter = uint32_t (*)(uint8_t const *, size_t, VIDDeviceThread::Destination const &, bool, bool,
                               uint32_t);

struct ConverterKind
{
    Converter pConvert;
    CaptureFormat eFormat;
    uint32_t iUnitBytes, iUnitPixels, iOutBytes;
};

ConverterKind const kConverters[] = {
    {VIDDeviceThread::YUY2ToRGBA32, CaptureFormat::kYUY2, 4, 2, 4},
    {VIDDeviceThread::RGB16ToRGB24, CaptureFormat::kRGB565, 2, 1, 3},
    {VIDDeviceThread::RGB16ToRGBA32, CaptureFormat::kRGB565, 2, 1, 4},
    {VIDDeviceThread::RGB24ToRGB24, CaptureFormat::kRGB24, 3, 1, 3},
    {VIDDeviceThread::RGB24ToRGB32, CaptureFormat::kRGB24, 3, 1, 4},
};

// A device whose driver hands rows `stride` bytes apart.
class StridedDevice : public CaptureSource
{
public:
    StridedDevice(CaptureFormat format, uint32_t width, uint32_t height)
        : CaptureSource("fuzz"), eFormat(format), iWidth(width), iHeight(height)
    {
    }
    bool Deliver(uint8_t const *bytes, size_t count, size_t stride) { return Publish(bytes, count, stride); }

protected:
    bool Open(uint32_t, uint32_t, uint32_t, CaptureFrameInfo &info) override
    {
        info = {iWidth, iHeight, eFormat, 0};
        return true;
    }
    void Close() override {}

private:
    CaptureFormat eFormat;
    uint32_t iWidth, iHeight;
};

struct Conversion
{
    ConverterKind const *pKind;
    VIDDeviceThread::Destination oDestination;
    bool bMirror, bFlip;
    uint32_t iRows = 0;
};

bool ConvertVisited(void *user, uint8_t const *bytes, CaptureFrameInfo const &info)
{
    auto &c = *static_cast<Conversion *>(user);
    // The stored frame holds exactly its stated size.
    std::vector<uint8_t> const exact(bytes, bytes + info.iByteCount);
    c.iRows = c.pKind->pConvert(exact.data(), exact.size(), c.oDestination, c.bMirror, c.bFlip, info.iWidth);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Input input(data, size);
    uint8_t const options = input.TakeByte();
    ConverterKind const &kind = kConverters[(options & 7) % 5];
    bool const mirror = (options & 8) != 0;
    bool const flip = (options & 16) != 0;
    bool const strided = (options & 32) != 0;
    uint32_t const width = (uint32_t(input.TakeByte()) | uint32_t(input.TakeByte()) << 8) % 1024;
    size_t const room = size_t(input.TakeByte()) | size_t(input.TakeByte()) << 8;
    size_t const extraPitch = input.TakeByte();
    std::vector<uint8_t> const frame(input.Data(), input.Data() + input.Size());

    size_t const rowOut = size_t(width) * kind.iOutBytes;
    size_t const pitch = extraPitch != 0 ? rowOut + extraPitch : 0;
    std::vector<uint8_t> out(room, kUntouched);
    Conversion c{&kind, {out.empty() ? nullptr : out.data(), out.size(), pitch}, mirror, flip};
    size_t const rowIn = (size_t(width) + kind.iUnitPixels - 1) / kind.iUnitPixels * kind.iUnitBytes;
    size_t sourceRows = rowIn != 0 ? frame.size() / rowIn : 0;

    if (strided) {
        // The frame's rows lie rowIn + extra bytes apart; the height is what
        // the bytes would hold.
        size_t const stride = rowIn + extraPitch;
        uint32_t const height = stride != 0 ? uint32_t(frame.size() / stride % 64) + 1 : 1;
        StridedDevice device(kind.eFormat, width, height);
        if (!device.Start(width, height, 0))
            return 0;
        bool const taken = device.Deliver(frame.empty() ? nullptr : frame.data(), frame.size(), stride);
        if (taken)
            FUZZ_CHECK(frame.size() >= stride * (height - 1) + rowIn);
        uint64_t sequence = 0;
        FUZZ_CHECK(device.VisitNewFrame(sequence, ConvertVisited, &c) == taken);
        sourceRows = taken ? height : 0;
    } else {
        c.iRows = kind.pConvert(frame.empty() ? nullptr : frame.data(), frame.size(), c.oDestination, mirror,
                                flip, width);
    }

    // Whole rows only, inside both ends.
    size_t const step = pitch != 0 ? pitch : rowOut;
    FUZZ_CHECK(c.iRows <= sourceRows);
    if (c.iRows > 0)
        FUZZ_CHECK((c.iRows - 1) * step + rowOut <= out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        size_t const row = step != 0 ? i / step : 0;
        size_t const inRow = step != 0 ? i % step : 0;
        bool const written = row < c.iRows && inRow < rowOut && (kind.iOutBytes != 4 || inRow % 4 != 3);
        if (!written)
            FUZZ_CHECK(out[i] == kUntouched);
    }
    return 0;
}
