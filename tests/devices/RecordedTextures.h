#pragma once

// A hardware back end whose 2D textures live in test memory: every
// creation and upload is recorded, so that a test reads back the texels a
// device would have received.

#include "graphics/device/GFXDevice.h"
#include "graphics/device/GFXDeviceContext.h"
#include "graphics/resources/GFXTexture.h"
#include "tests/graphics/resources/TextureTestSupport.h"

#include <algorithm>
#include <map>
#include <vector>

namespace Tovarin::EngineCore::DevicesTest {

// What the device was handed for each texture: its size and format at
// creation, then the texels of every upload, kept in a copy of the whole
// texture; and the rectangle of the last upload.
struct TextureRecord
{
    uint32_t iWidth = 0, iHeight = 0, iFormat = 0;
    std::vector<unsigned char> aTexels;
    uint32_t iLastUploadWidth = 0, iLastUploadHeight = 0;
    uint32_t iUploads = 0;
};
inline std::map<GFXHandle, TextureRecord> gTextures;
inline GFXHandle gNextTexture = 100;

inline bool RecordingCreateTexture(GFXDevice &, GFXHandle &handle, uint32_t format, uint32_t width,
                                   uint32_t height, uint32_t, uint8_t, uint32_t, void const *, uint32_t,
                                   GFXHandle &, GFXHandle &, uint32_t)
{
    handle = gNextTexture++;
    TextureRecord &r = gTextures[handle];
    r.iWidth = width;
    r.iHeight = height;
    r.iFormat = format;
    r.aTexels.assign(size_t(width) * height * GFXTexture::GetTexelSize(uint8_t(format)), 0xAB);
    return true;
}

inline bool RecordingUpdateTexture(GFXDevice &, GFXHandle handle, uint32_t, uint32_t x, uint32_t y,
                                   uint32_t w, uint32_t h, uint32_t rowLength, void const *data,
                                   uint32_t format, GFXHandle, uint32_t)
{
    TextureRecord &r = gTextures[handle];
    uint32_t const texel = GFXTexture::GetTexelSize(uint8_t(format));
    auto const *bytes = static_cast<unsigned char const *>(data);
    for (uint32_t row = 0; row < h; ++row)
        std::copy(bytes + size_t(row) * rowLength * texel, bytes + (size_t(row) * rowLength + w) * texel,
                  r.aTexels.begin() + (size_t(y + row) * r.iWidth + x) * texel);
    r.iLastUploadWidth = w;
    r.iLastUploadHeight = h;
    ++r.iUploads;
    return true;
}

inline void RecordingDestroyTexture(GFXDevice &, GFXHandle &handle, GFXHandle &, GFXHandle &) { handle = 0; }

inline GFXHardwareBackEnd const &RecordingHardware()
{
    static GFXHardwareBackEnd const table = [] {
        GFXHardwareBackEnd t = TextureTestSupport::TextureHardware();
        t.CreateHardwareTexture2D = RecordingCreateTexture;
        t.UpdateHardwareTexture2D = RecordingUpdateTexture;
        t.DestroyHardwareTexture2D = RecordingDestroyTexture;
        return t;
    }();
    return table;
}

// Puts the device, opened on the null back end, on the recording textures:
// 32-bit RGBA colour textures of any size up to 2048.
inline void StartRecordingTextures(GFXDevice &device)
{
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, &RecordingHardware());
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverOpenGL);
    gTextures.clear();
    GFXDeviceCaps &caps = device.GetCaps();
    caps.maxTextureSize = 2048;
    caps.colorFormat32 = GFXTexture::kFormatRGBA8;
    caps.npotTextures = 1;
}

inline void StopRecordingTextures()
{
    GFXDevice::SetHardwareBackEnd(GFXDevice::kDriverOpenGL, nullptr);
    GFXDeviceContext::SetDriverKind(GFXDevice::kDriverNull);
}

} // namespace Tovarin::EngineCore::DevicesTest
