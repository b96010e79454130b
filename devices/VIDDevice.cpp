/*
 * Serves camera frames to two kinds of consumer, counted texture users and a single pixel map,
 * from one capture held by VIDDeviceThread. Init has to come first, since starting and reading
 * frames are refused until bInitialized is set. The first consumer starts the capture, and it
 * stops once the user count is 0 and no pixel map is held. Frames are pulled, not pushed:
 * CaptureGetTexture and Update each have the thread object convert the newest frame into their own
 * staging buffer, then upload it. Each path keeps its own frame mark, so one consumer taking a
 * frame does not use it up for the other.
 */
#include "devices/VIDDevice.h"

#include "files/ResourceFactory.h"
#include "foundation/Math.h"
#include "foundation/Memory.h"
#include "foundation/RefCounter.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/resources/GFXPixelMap.h"
#include "graphics/resources/GFXTexture.h"
#include "kernel/Kernel.h"
#include "platform/capture/CaptureKit.h"

#include <cstring>
#include <utility>

namespace Tovarin::EngineCore {

namespace {

constexpr uint32_t kCapturePixelBytes = 4;
constexpr uint8_t kOpaqueBlack[kCapturePixelBytes] = {0, 0, 0, 255};
// Texture sides stay 16-bit.
constexpr uint32_t kLargestTextureSide = 32768;

// Red and blue trade places over the image's rectangle, for textures that
// keep blue first.
void SwapRedAndBlue(uint8_t *bytes, size_t pitch, uint32_t width, uint32_t height)
{
    // The pitch is the texture's row length while width and height are the image's, so the bytes
    // right of and below the image are left alone.
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t *pixel = bytes + y * pitch;
        for (uint32_t x = 0; x < width; ++x, pixel += kCapturePixelBytes)
            std::swap(pixel[0], pixel[2]);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Caps and buffers

void VIDDevice::Caps::SetDeviceName(uint32_t index, char const *name)
{
    if (index >= kMaxDeviceCount)
        return;
    char *place = aDeviceNames[index];
    // The length is capped at 255 and each place has 256 bytes, so the terminator written below
    // fits even after a cut. A null name gives the empty text.
    size_t const length = name != nullptr ? strnlen(name, kMaxDeviceNameLength) : 0;
    std::memcpy(place, name, length);
    place[length] = '\0';
}

void VIDDevice::Caps::Clear()
{
    iDeviceCount = 0;
    std::memset(aDeviceNames, 0, sizeof(aDeviceNames));
}

// The size comes in as 64 bits so that a product of width, height and pixel size is checked before
// it is narrowed; zero and anything above 32 bits are refused. On failure the buffer is left
// empty, because the old bytes are freed first.
bool VIDDevice::StagingBuffer::Allocate(uint64_t byteCount)
{
    Free();
    if (byteCount == 0 || byteCount > 0xFFFFFFFFu || !Memory::AllocArray(uint32_t(byteCount), pBytes)) {
        pBytes = nullptr;
        return false;
    }
    iByteCount = uint32_t(byteCount);
    // The frame converters write only three bytes of each 4-byte pixel, so the alpha of 255 set
    // here is what later uploads carry. Without this fill the fourth byte would be undefined.
    for (uint32_t i = 0; i + kCapturePixelBytes <= iByteCount; i += kCapturePixelBytes)
        std::memcpy(pBytes + i, kOpaqueBlack, kCapturePixelBytes);
    return true;
}

void VIDDevice::StagingBuffer::Free()
{
    if (pBytes != nullptr)
        Memory::FreeArray(pBytes);
    pBytes = nullptr;
    iByteCount = 0;
}

// ---------------------------------------------------------------------------
// Life cycle

VIDDevice::VIDDevice() { oTimer.Reset(); }

VIDDevice::~VIDDevice() { CaptureStop(); }

bool VIDDevice::Init()
{
    UpdateCaps();
    bInitialized = true;
    return true;
}

bool VIDDevice::Shutdown()
{
    if (bInitialized)
        CaptureStop();
    return true;
}

// Texture users keep a running capture alive through this call. The default size and device then
// count from the next start, while the default rate already paces Update. The flip setting is
// kept.
bool VIDDevice::Reset()
{
    CaptureToPixelMapStop();
    iDesiredWidth = kDefaultWidth;
    iDesiredHeight = kDefaultHeight;
    iDesiredRate = kDefaultRate;
    iDesiredDevice = 0;
    return false;
}

void VIDDevice::UpdateCaps()
{
    // Clearing first leaves the places past the new count empty when fewer devices are listed than
    // before. It also drops names and a count that the host set through the External functions, so
    // those have to be set again after this call.
    oCaps.Clear();
    uint32_t const count = Platform::CaptureKit::ListDevices();
    oCaps.iDeviceCount = uint8_t(count < kMaxDeviceCount ? count : kMaxDeviceCount);
    for (uint32_t i = 0; i < oCaps.iDeviceCount; ++i)
        oCaps.SetDeviceName(i, Platform::CaptureKit::GetDeviceName(i).c_str());
}

// ---------------------------------------------------------------------------
// Starting and stopping

bool VIDDevice::CaptureStart()
{
    if (!bInitialized || bCapturing)
        return bCapturing;
    // The thread object may already hold a started capture; it is then taken over as it is and the
    // desired settings are not applied.
    if (!oThread.IsCaptureStarted())
        oThread.CaptureStart(iDesiredDevice, iDesiredWidth, iDesiredHeight, iDesiredRate);
    bCapturing = oThread.IsCaptureStarted();
    return bCapturing;
}

// Ends the capture for all consumers at once, whatever the user count says. Both images are
// released and the count goes to 0, so a later CaptureToTextureRelease finds nothing left to
// subtract.
void VIDDevice::CaptureStop()
{
    bCapturing = false;
    ReleaseTexture();
    ReleasePixelMap();
    iTextureUsers = 0;
    oThread.CaptureStop();
}

bool VIDDevice::CaptureToTextureAddRef()
{
    if (!bInitialized || !CaptureStart())
        return false;
    // Counted only after a successful start, so a caller that got false holds no use and has none
    // to release.
    ++iTextureUsers;
    return true;
}

void VIDDevice::CaptureToTextureRelease()
{
    // The count stops at 0 instead of wrapping on a surplus release. Going from 2 to 1 keeps the
    // capture; going from 1 to 0 ends it unless a pixel map still needs it.
    iTextureUsers = iTextureUsers > 1 ? iTextureUsers - 1 : 0;
    if (iTextureUsers == 0 && pPixelMap == nullptr)
        CaptureStop();
}

bool VIDDevice::CaptureToPixelMapStart(GFXPixelMap *map)
{
    if (map == nullptr || !bInitialized || !CaptureStart())
        return false;
    // One pixel map is served at a time: the former map and its buffer go before the new map is
    // referenced and its frame mark starts again at 0.
    ReleasePixelMap();
    ReplaceCountedReference(pPixelMap, map);
    iPixelMapFrame = 0;
    // The first copy waits one period, as the following ones do.
    oTimer.Reset();
    // The buffer is sized by the map, not by the camera image: a 320 by 240 map takes 307200
    // bytes. Update relies on this when it checks a frame against the map's sides.
    if (!oPixelMapBuffer.Allocate(uint64_t(map->GetWidth()) * map->GetHeight() * kCapturePixelBytes)) {
        ReleasePixelMap();
        // A capture that this start began has no one to serve.
        if (iTextureUsers == 0)
            CaptureStop();
        return false;
    }
    return true;
}

void VIDDevice::CaptureToPixelMapStop()
{
    ReleasePixelMap();
    if (iTextureUsers == 0)
        CaptureStop();
}

void VIDDevice::ReleasePixelMap()
{
    ReplaceCountedReference(pPixelMap, static_cast<GFXPixelMap *>(nullptr));
    oPixelMapBuffer.Free();
}

void VIDDevice::CaptureSetDesiredDevice(uint8_t index)
{
    // Ignored while capturing, so the desired device stays the one the running capture was asked
    // for.
    if (!bCapturing)
        iDesiredDevice = index;
}

void VIDDevice::CaptureSetHorizontalFlip(bool flip)
{
    bHorizontalFlip = flip;
    // The thread object reads the setting for each frame it converts, so a change shows from the
    // next converted frame without a restart.
    oThread.CaptureEnableHorizontalFlip(flip);
}

// ---------------------------------------------------------------------------
// Frames

bool VIDDevice::CaptureGetImageSize(uint16_t &width, uint16_t &height) const
{
    if (bInitialized && bCapturing)
        return oThread.CaptureGetImageSize(width, height);
    width = height = 0;
    return false;
}

bool VIDDevice::CaptureGetImageData(VIDDeviceThread::Destination const &destination, uint64_t &lastFrame)
{
    return bInitialized && bCapturing && oThread.CaptureGetImageData(destination, lastFrame);
}

bool VIDDevice::Update()
{
    if (!bInitialized)
        return false;
    if (!bCapturing || pPixelMap == nullptr || oPixelMapBuffer.pBytes == nullptr)
        return true;
    oTimer.Update();
    // The default rate of 15 gives a period of about 0.067. The rate setter turns 0 into 1, which
    // keeps this division defined.
    if (oTimer.GetElapsed() < 1.0f / float(iDesiredRate))
        return true;
    // Restarted before the checks below, so a frame that is missing or too large also waits a full
    // period before the next try.
    oTimer.Reset();
    uint16_t width = 0, height = 0;
    // A frame larger than the pixel map is not copied.
    if (!CaptureGetImageSize(width, height) || width > pPixelMap->GetWidth() ||
        height > pPixelMap->GetHeight())
        return true;
    // A pitch of 0 packs the rows at the image's own width, which is the layout handed to
    // SetPixels with that width and height.
    VIDDeviceThread::Destination const destination{oPixelMapBuffer.pBytes, oPixelMapBuffer.iByteCount, 0};
    if (!CaptureGetImageData(destination, iPixelMapFrame) || !pPixelMap->Lock())
        return true;
    pPixelMap->SetPixels(oPixelMapBuffer.pBytes, width, height);
    pPixelMap->Unlock(true);
    return true;
}

GFXTexture *VIDDevice::CaptureGetTexture()
{
    // This may create, replace or drop the texture, so pTexture is read only afterwards. When no
    // new frame arrives, the texture is returned with its former picture.
    CaptureCheckTexture();
    uint16_t width = 0, height = 0;
    if (pTexture == nullptr || !bInitialized || !bCapturing || !CaptureGetImageSize(width, height))
        return pTexture;
    // Rows are spaced by the texture's width, not the image's: a 320 pixel wide image in a 512
    // pixel wide texture uses 1280 of each 2048 bytes.
    size_t const pitch = size_t(pTexture->GetWidth()) * kCapturePixelBytes;
    VIDDeviceThread::Destination const destination{oTextureBuffer.pBytes, oTextureBuffer.iByteCount, pitch};
    if (!CaptureGetImageData(destination, iTextureFrame))
        return pTexture;
    if (pTexture->GetFormat() == GFXTexture::kFormatBGRA8)
        SwapRedAndBlue(oTextureBuffer.pBytes, pitch, width, height);
    pTexture->UpdateData(oTextureBuffer.pBytes, 0, 0, 0, width, height, 0, 1);
    return pTexture;
}

void VIDDevice::CaptureCheckTexture()
{
    uint16_t width = 0, height = 0;
    if (!bCapturing || iTextureUsers == 0 || !bInitialized || !CaptureGetImageSize(width, height)) {
        ReleaseTexture();
        return;
    }
    // A texture at least as large as the image is kept, so a smaller image does not cause a new
    // one. Only growth on either side leads to a replacement.
    if (pTexture != nullptr && pTexture->GetWidth() >= width && pTexture->GetHeight() >= height)
        return;
    ReleaseTexture();
    if (!CreateTexture(width, height))
        ReleaseTexture();
}

// May return false with pTexture already set, when filling it or allocating its buffer fails. The
// caller has to call ReleaseTexture then, as CaptureCheckTexture does.
bool VIDDevice::CreateTexture(uint16_t imageWidth, uint16_t imageHeight)
{
    Kernel *kernel = Kernel::GetInstance();
    ResourceFactory *factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    GFXDevice *device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    uint32_t const width = Math::GetNextPowerOf2(imageWidth);
    uint32_t const height = Math::GetNextPowerOf2(imageHeight);
    // A reported limit of 0 is taken as no limit given. The fixed limit is still checked below,
    // because a side of 65536 would become 0 in the 16-bit casts.
    uint32_t const largest = device != nullptr && device->GetCaps().maxTextureSize != 0
                                 ? device->GetCaps().maxTextureSize
                                 : kLargestTextureSide;
    if (factory == nullptr || device == nullptr || width > largest || height > largest ||
        width > kLargestTextureSide || height > kLargestTextureSide)
        return false;
    auto const format = GFXTexture::Format(device->GetCaps().colorFormat32);
    // The converters write 4-byte pixels.
    if (GFXTexture::GetTexelSize(uint8_t(format)) != kCapturePixelBytes)
        return false;
    pTexture = static_cast<GFXTexture *>(factory->CreateTemporaryResource(Resource::kTypeTexture));
    if (pTexture == nullptr ||
        !pTexture->CreateFromMemory(format, GFXTexture::kUsageDynamic, 0, uint16_t(width), uint16_t(height),
                                    1, nullptr, 1, 0))
        return false;
    iTextureFrame = 0;
    return oTextureBuffer.Allocate(uint64_t(width) * height * kCapturePixelBytes);
}

void VIDDevice::ReleaseTexture()
{
    if (pTexture != nullptr)
        pTexture->Release();
    pTexture = nullptr;
    oTextureBuffer.Free();
}

// ---------------------------------------------------------------------------
// Host entry points

void VIDDevice::SetExternalCaptureStartCallback(VIDDeviceThread::ExternalCaptureStartCallback callback,
                                                void *user)
{
    oThread.SetExternalCaptureStartCallback(callback, user);
}

void VIDDevice::SetExternalCaptureStopCallback(VIDDeviceThread::ExternalCaptureStopCallback callback,
                                               void *user)
{
    oThread.SetExternalCaptureStopCallback(callback, user);
}

// Changes the count alone and leaves the names as they are. The cap keeps the count within the
// name table.
void VIDDevice::ExternalSetCaptureDeviceCount(uint8_t count)
{
    oCaps.iDeviceCount = uint8_t(count < kMaxDeviceCount ? count : kMaxDeviceCount);
}

void VIDDevice::ExternalSetCaptureDeviceName(uint32_t index, char const *name)
{
    oCaps.SetDeviceName(index, name);
}

} // namespace Tovarin::EngineCore
