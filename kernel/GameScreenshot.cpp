/*
 * Reads the main render target back into memory, encodes it as BMP, JPEG or TGA, and hands the
 * bytes to the player's save callback or to the kernel's cache. The frame passes through fixed
 * stages: copy, optional resize, format choice, rotation in place, encoding. Format helpers in the
 * unnamed namespace turn raw RGB rows into a Buffer. Rows arrive bottom first, and each encoder
 * path has to account for that. Pixel buffers must be unlocked on the way out of each locked
 * stage, while their release is left to a small holder.
 */
#include "kernel/Game.h"

#include "files/Resource.h"
#include "files/ResourceFactory.h"
#include "foundation/Buffer.h"
#include "foundation/Log.h"
#include "foundation/LogCategory.h"
#include "foundation/Memory.h"
#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXRenderTarget.h"
#include "graphics/resources/GFXPixelBuffer.h"
#include "graphics/resources/ImageUtils.h"
#include "kernel/GamePlayer.h"
#include "kernel/Kernel.h"

#include <cstring>

namespace Tovarin::EngineCore {

namespace {

// A BMP file header takes 14 bytes and the info header that follows takes 40, so pixel data starts
// at byte 54.
constexpr uint32_t kScreenshotBMPHeaderSize = 54;
constexpr uint8_t kScreenshotJPEGQuality = 90;

void ScreenshotPutLE16(unsigned char *p, uint32_t value)
{
    // The casts drop the higher bits, so 0x1234 is stored as 0x34, 0x12. ScreenshotPutLE32 relies
    // on this when it passes its whole value for the low half.
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

void ScreenshotPutLE32(unsigned char *p, uint32_t value)
{
    ScreenshotPutLE16(p, value);
    ScreenshotPutLE16(p + 2, value >> 16);
}

// Holds a pixel buffer and releases it when it goes.
struct ScreenshotPixels
{
    // The holder takes over the one reference obtained from Create. Copying the struct would
    // release that reference twice.
    GFXPixelBuffer *pBuffer = nullptr;
    ~ScreenshotPixels()
    {
        if (pBuffer != nullptr)
            pBuffer->Release();
    }
};

// The locked pixels of a whole buffer; null (with the buffer's warning)
// when it cannot be locked.
unsigned char *ScreenshotLock(GFXPixelBuffer *buffer, GFXPixelBuffer::LockMode mode)
{
    // A non-null result leaves the buffer locked, and the caller has to unlock it.
    if (!buffer->Lock(mode, 0, 0))
        return nullptr;
    return buffer->GetLockedData(0);
}

bool ScreenshotEncodeBMP(unsigned char const *pixels, uint32_t width, uint32_t height, uint32_t bytes,
                         Buffer &out)
{
    // BMP rows are padded to a multiple of four bytes. With 3 bytes per pixel, a width of 5 gives
    // 15 bytes, rounded up to 16, while a width of 4 gives 12 and needs no padding.
    uint32_t const rowSize = (width * bytes + 3u) & ~3u;
    uint32_t const imageSize = rowSize * height;
    unsigned char header[kScreenshotBMPHeaderSize] = {};
    header[0] = 'B';
    header[1] = 'M';
    ScreenshotPutLE32(header + 2, imageSize + kScreenshotBMPHeaderSize);
    ScreenshotPutLE32(header + 10, kScreenshotBMPHeaderSize);
    ScreenshotPutLE32(header + 14, 40);
    ScreenshotPutLE32(header + 18, width);
    // A positive height tells BMP readers that the bottom row comes first, which matches the
    // incoming rows, so no flip is needed here.
    ScreenshotPutLE32(header + 22, height);
    ScreenshotPutLE16(header + 26, 1);
    ScreenshotPutLE16(header + 28, bytes * 8);
    ScreenshotPutLE32(header + 34, imageSize);
    out.Empty(false);
    if (!out.Reserve(kScreenshotBMPHeaderSize + imageSize) || !out.AddData(kScreenshotBMPHeaderSize, header))
        return false;
    unsigned char pixel[4];
    unsigned char const padding[3] = {};
    for (uint32_t y = 0; y < height; ++y) {
        unsigned char const *row = pixels + size_t(y) * width * bytes;
        for (uint32_t x = 0; x < width; ++x, row += bytes) {
            // BMP stores blue, green, red, so the first and third channels trade places.
            pixel[0] = row[2];
            pixel[1] = row[1];
            pixel[2] = row[0];
            pixel[3] = bytes == 4 ? row[3] : 0;
            if (!out.AddData(bytes, pixel))
                return false;
        }
        // Padding is 1 to 3 bytes when present, which is why the array of three zeros is enough.
        // The test skips rows that are already aligned.
        if (rowSize > width * bytes && !out.AddData(rowSize - width * bytes, padding))
            return false;
    }
    return true;
}

// JPEG pictures store their top row first; the frame's rows come bottom
// first from OpenGL, so they are taken in reverse order.
bool ScreenshotEncodeJPEG(unsigned char const *pixels, uint32_t width, uint32_t height, uint32_t bytes,
                          bool bottomFirst, Buffer &out)
{
    // The picture is copied because the flip works in place and the four-byte case must lose its
    // alpha; the caller's pixels stay as they were.
    unsigned char *rgb = nullptr;
    size_t const rowSize = size_t(width) * 3;
    if (!Memory::AllocArray(uint32_t(rowSize * height), rgb))
        return false;
    bool ok = true;
    if (bytes == 4)
        ok = ImageUtils::Convert(width, height, pixels, ImageUtils::kPixelFormatRGBA8, rgb,
                                 ImageUtils::kPixelFormatRGB8);
    else
        std::memcpy(rgb, pixels, rowSize * height);
    if (ok && bottomFirst)
        ok = ImageUtils::Flip(width, height, 3, rgb, true);
    // The extra 1024 bytes leave room for JPEG headers, which can outweigh the pixels of a tiny
    // picture: 2x2 has 12 bytes of pixels and gets 1036.
    uint32_t capacity = uint32_t(rowSize * height + 1024);
    ok = ok && out.Reserve(capacity);
    if (ok) {
        out.Empty(false);
        // The encoder writes straight into the reserved memory, so the buffer's data size has to
        // be set afterwards.
        ok =
            ImageUtils::CompressJPG(width, height, 3, rgb, out.GetData(), capacity, kScreenshotJPEGQuality) &&
            out.SetDataSize(capacity);
    }
    Memory::FreeArray(rgb);
    return ok;
}

// The extension (lower case) when the name's fourth character from the end
// is a dot; empty otherwise.
String ScreenshotExtension(String const &name)
{
    uint32_t const length = name.GetLength();
    // The length test comes first because length - 4 is unsigned and would wrap for shorter names.
    // "Shot.JPG" gives "jpg", but "shot.jpeg" gives nothing, its fourth character from the end
    // being 'j'.
    if (length < 4 || name.GetBuffer()[length - 4] != '.')
        return String();
    String extension = name.Right(3);
    extension.ToLower();
    return extension;
}

} // namespace

bool Game::TakeScreenshot(String const &fileName, bool toCache, uint16_t width, uint16_t height)
{
    Kernel *kernel = Kernel::GetInstance();
    GamePlayer *user = GetCurrentPlayer();
    // Both a current player and a save callback are required, even when the picture goes to the
    // cache.
    if (user == nullptr || pPlayerFileSaveCallback == nullptr)
        return false;
    GFXDevice *device = kernel->GetGFXDevice();
    GFXRenderTarget *target = kernel->GetMainRenderTarget();
    if (device == nullptr || target == nullptr)
        return false;
    uint32_t frameWidth = target->GetWidth();
    uint32_t frameHeight = target->GetHeight();
    if (frameWidth == 0 || frameHeight == 0)
        return false;
    // Only Direct3D reads back four bytes per pixel.
    uint32_t const bytes = 3;

    ScreenshotPixels frame;
    if (!GFXPixelBuffer::Create(frameWidth * frameHeight, GFXPixelBuffer::kPixelFormatRGB, &frame.pBuffer))
        return false;
    if (device->GetDriver() != GFXDevice::kDriverOpenGL ||
        !target->CopyToPixelBuffer(frame.pBuffer, 0, 0, uint16_t(frameWidth), uint16_t(frameHeight)))
        return false;

    // Declared outside the resize block because image may point to this buffer until the end of
    // the method.
    ScreenshotPixels resized;
    GFXPixelBuffer *image = frame.pBuffer;
    if (width != 0 && height != 0 && width != frameWidth && height != frameHeight) {
        // The size comes from a script: a picture larger than the device
        // could draw would take up to gigabytes for nothing a texture can
        // show.
        uint32_t const largest = device->GetCaps().maxTextureSize;
        if (width > largest || height > largest) {
            Log::WarningF(LogCategory::kRendering,
                          "Refused screenshot '%s' : %ux%u is larger than the device draws (%u)",
                          fileName.GetBuffer(), uint32_t(width), uint32_t(height), largest);
            return false;
        }
        if (!GFXPixelBuffer::Create(uint32_t(width) * height, GFXPixelBuffer::kPixelFormatRGB,
                                    &resized.pBuffer))
            return false;
        unsigned char const *src = ScreenshotLock(frame.pBuffer, GFXPixelBuffer::kLockRead);
        // The target is locked only once the source is, so a null src means that neither buffer
        // needs unlocking.
        unsigned char *dst =
            src != nullptr ? ScreenshotLock(resized.pBuffer, GFXPixelBuffer::kLockWrite) : nullptr;
        if (dst != nullptr) {
            ImageUtils::Resample(frameWidth, frameHeight, bytes, src, width, height, dst);
            resized.pBuffer->Unlock();
        }
        if (src != nullptr)
            frame.pBuffer->Unlock();
        if (dst == nullptr)
            return false;
        // From here on the resized picture stands in for the frame, and its dimensions must change
        // along with it.
        image = resized.pBuffer;
        frameWidth = width;
        frameHeight = height;
    }

    String const extension = ScreenshotExtension(fileName);
    // A name without an extension is accepted for the cache, as TGA. For a player's file it is
    // refused, as is an extension such as "png".
    String const format = !extension.IsEmpty() ? extension : toCache ? String("tga") : String();
    bool const isBMP = format == "bmp";
    bool const isJPEG = format == "jpg";
    if (!isBMP && !isJPEG && format != "tga")
        return false;

    // Locked for reading and writing because the rotation below changes the pixels in place.
    unsigned char *pixels = ScreenshotLock(image, GFXPixelBuffer::kLockReadWrite);
    if (pixels == nullptr)
        return false;
    // Rows come bottom first: a clockwise quarter turn takes each output
    // row from an input column read from the right.
    int16_t const rotation = device->GetViewportRotation();
    if (rotation == 90 || rotation == -90) {
        ImageUtils::Rotate(frameWidth, frameHeight, bytes, pixels, rotation == -90);
        // A quarter turn exchanges the sides, so 640x480 must be encoded as 480x640.
        std::swap(frameWidth, frameHeight);
    } else if (rotation == 180) {
        // A half turn is made of two quarter turns the same way. The second call receives the
        // sides exchanged, and after it the picture has its first dimensions again.
        ImageUtils::Rotate(frameWidth, frameHeight, bytes, pixels, true);
        ImageUtils::Rotate(frameHeight, frameWidth, bytes, pixels, true);
    }
    Buffer encoded;
    bool encodedOK = false;
    if (isBMP)
        encodedOK = ScreenshotEncodeBMP(pixels, frameWidth, frameHeight, bytes, encoded);
    else if (isJPEG)
        encodedOK = ScreenshotEncodeJPEG(pixels, frameWidth, frameHeight, bytes, true, encoded);
    else {
        uint32_t size = 0;
        encodedOK =
            ImageUtils::CompressTGA(frameWidth, frameHeight, bytes, pixels, encoded, size, true, false);
    }
    // Unlocked before the result is tested, so a failed encoding does not leave the buffer locked.
    image->Unlock();
    if (!encodedOK)
        return false;

    if (!toCache)
        return pPlayerFileSaveCallback(user, fileName, encoded, pPlayerFileSaveOwner);
    // The cache file needs an extension and the texture name must not have one: "shot" is written
    // as "shot.tga" and "shot.jpg" keeps its name, while both refer to texture "shot".
    String cacheName = fileName;
    String textureName = fileName;
    if (!extension.IsEmpty())
        textureName = fileName.Left(fileName.GetLength() - 4);
    else
        cacheName += ".tga";
    bool const written = kernel->CreateCacheFile(cacheName, encoded);
    ResourceFactory *factory = kernel->GetResourceFactory();
    // A texture already loaded under this name still shows the old picture, so it is reloaded once
    // the new file exists. The returned result depends on the cache write alone.
    if (written && factory != nullptr && factory->IsResourceLoaded(Resource::kTypeTexture, textureName)) {
        if (Resource *texture = factory->GetResource(Resource::kTypeTexture, textureName)) {
            texture->Reload();
            texture->Release();
        }
    }
    return written;
}

} // namespace Tovarin::EngineCore
