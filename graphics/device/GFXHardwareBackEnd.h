#pragma once

#include "graphics/device/GFXDeviceContext.h"

#include <cstdint>

namespace Tovarin::EngineCore {

class GFXDevice;
class GFXTexture;

// What a back end does for the device's hardware objects: the routines the
// device's resource entry points forward to for the driver kind in force.
// A null entry answers as a back end without the feature (false, or
// nothing for a destroy). The device keeps one table per driver kind.
struct GFXHardwareBackEnd
{
    bool (*CreateHardwareVertexBuffer)(GFXDevice &device, GFXHandle &handle, uint32_t stride, uint32_t size,
                                       uint8_t usage, uint32_t creationValue);
    bool (*UpdateHardwareVertexBuffer)(GFXDevice &device, GFXHandle handle, uint32_t offset, uint32_t size,
                                       void const *data, uint8_t lockOption);
    void (*DestroyHardwareVertexBuffer)(GFXDevice &device, GFXHandle &handle);
    bool (*CreateHardwareIndexBuffer)(GFXDevice &device, GFXHandle &handle, uint8_t indexSize, uint32_t size,
                                      uint8_t usage, uint32_t creationValue);
    bool (*UpdateHardwareIndexBuffer)(GFXDevice &device, GFXHandle handle, uint32_t offset, uint32_t size,
                                      void const *data, uint8_t lockOption);
    void (*DestroyHardwareIndexBuffer)(GFXDevice &device, GFXHandle &handle);
    bool (*CreateHardwareRenderBuffer)(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                       uint32_t height, GFXHandle &second);
    void (*DestroyHardwareRenderBuffer)(GFXDevice &device, GFXHandle &handle, GFXHandle &second);
    bool (*CreateHardwareTexture2D)(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                    uint32_t height, uint32_t mipCount, uint8_t usage, uint32_t flags,
                                    void const *data, uint32_t dataFormat, GFXHandle &second,
                                    GFXHandle &third, uint32_t borderColor);
    bool (*UpdateHardwareTexture2D)(GFXDevice &device, GFXHandle handle, uint32_t level, uint32_t x,
                                    uint32_t y, uint32_t width, uint32_t height, uint32_t rowLength,
                                    void const *data, uint32_t dataFormat, GFXHandle second, uint32_t last);
    void (*DestroyHardwareTexture2D)(GFXDevice &device, GFXHandle &handle, GFXHandle &second,
                                     GFXHandle &third);
    bool (*CreateHardwareTexture3D)(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t width,
                                    uint32_t height, uint32_t depth, uint32_t mipCount, uint8_t usage,
                                    uint32_t flags, void const *data, uint32_t dataFormat, GFXHandle &second,
                                    GFXHandle &third, uint32_t borderColor);
    void (*DestroyHardwareTexture3D)(GFXDevice &device, GFXHandle &handle, GFXHandle &second,
                                     GFXHandle &third);
    bool (*CreateHardwareTextureCUBE)(GFXDevice &device, GFXHandle &handle, uint32_t format, uint32_t edge,
                                      uint32_t levelCount, void const *const *faces, uint32_t dataSize);
    bool (*UpdateHardwareTextureCUBE)(GFXDevice &device, GFXHandle handle, uint32_t const *values,
                                      void const *const *faces, uint32_t dataSize);
    void (*DestroyHardwareTextureCUBE)(GFXDevice &device, GFXHandle &handle);
    bool (*CreateRenderToFramebufferObject)(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                            GFXTexture *secondColor, GFXHandle &handle);
    void (*DestroyRenderToFramebufferObject)(GFXDevice &device, GFXHandle &handle);
    bool (*EnableRenderToFramebuffer)(GFXDevice &device, GFXHandle handle);
    bool (*DisableRenderToFramebuffer)(GFXDevice &device);
    bool (*CreateRenderToTextureObject)(GFXDevice &device, GFXTexture *color, GFXTexture *depth,
                                        GFXTexture *secondColor, GFXHandle &handle);
    void (*DestroyRenderToTextureObject)(GFXDevice &device, GFXHandle &handle);
    bool (*EnableRenderToTexture)(GFXDevice &device, GFXHandle handle);
    bool (*DisableRenderToTexture)(GFXDevice &device);
    // Makes one query object; true when it exists.
    bool (*CreateOcclusionQuery)(GFXDevice &device, GFXHandle &handle);
    void (*DestroyOcclusionQuery)(GFXDevice &device, GFXHandle handle);
    bool (*BeginOcclusionQuery)(GFXDevice &device, GFXHandle handle);
    void (*EndOcclusionQuery)(GFXDevice &device, GFXHandle handle);
    // True with the count of samples passed once the result is in.
    bool (*CheckOcclusionQuery)(GFXDevice &device, GFXHandle handle, uint32_t &pixelCount);
    // Releases one interface object (Direct3D kinds): the device destroys
    // their vertex and index buffers itself through it.
    void (*ReleaseInterface)(GFXHandle handle);
};

} // namespace Tovarin::EngineCore
