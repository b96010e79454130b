#pragma once

// Shared pieces of the resource harnesses: a running kernel whose device
// is started on the null back end with the recording hardware table in
// force (so that textures and buffers are made as the player makes them),
// and a load through the resource factory of bytes served from memory.

#include "FuzzSupport.h"
#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "tests/graphics/device/RecordingHardwareBackEnd.h"

namespace ResourceFuzz {

using namespace Tovarin::EngineCore;
using DeviceTest::RecordingHardware;

// Starts the kernel and its device once; later calls only forget what the
// hardware table recorded for the last input.
inline void Start()
{
    static bool const started = [] {
        Kernel *kernel = Kernel::GetInstance();
        FUZZ_CHECK(kernel->Init(Kernel::kModeRuntime));
        GFXDevice *device = kernel->GetGFXDevice();
        FUZZ_CHECK(device != nullptr &&
                   device->Init(0, 0, 64, 64, false, true, 0, true, nullptr, false, false, false, true));
        RecordingHardware::Install(GFXDevice::kDriverOpenGL);
        GFXDeviceCaps &caps = device->GetCaps();
        caps.maxTextureSize = 2048;
        caps.maxRectangleTextureSize = 1024;
        caps.colorFormat16 = 22;
        caps.colorFormat24 = 1;
        caps.colorFormat32 = 3;
        caps.mipmaps = 1;
        caps.npotTextures = 1;
        caps.dxtTextures = 1;
        caps.driverTextureCompression = 1;
        caps.pvrtcTextures = 1;
        caps.etc1Textures = 1;
        caps.atcTextures = 1;
        caps.rgb565Textures = 1;
        caps.luminanceTextures = 1;
        caps.luminanceAlphaTextures = 1;
        caps.alphaTextures = 1;
        caps.cubeTextures = 1;
        // The harnesses read damaged input on purpose (see QuietLogs).
        FuzzSupport::QuietLogs();
        return true;
    }();
    (void)started;
    RecordingHardware::Reset();
}

// Loads the resource "Fuzz<kind>" of the given type from the bytes, served
// for the path ending with "Fuzz<kind>.<extension>", and gives it (the
// caller releases it) or null.
inline Resource *Load(Resource::Type type, char const *name, char const *extension, uint8_t const *data,
                      size_t size)
{
    Start();
    // Kept: the served suffix is read when the file opens.
    static String path;
    path = name;
    path += ".";
    path += extension;
    FuzzSupport::MemoryFiles::Serve(path.GetBuffer(), data, size);
    return Kernel::GetInstance()->GetResourceFactory()->GetResource(type, String(name));
}

// Loads and releases.
inline void LoadAndRelease(Resource::Type type, char const *name, char const *extension, uint8_t const *data,
                           size_t size)
{
    if (Resource *resource = Load(type, name, extension, data, size))
        resource->Release();
}

} // namespace ResourceFuzz
