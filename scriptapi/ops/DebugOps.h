#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Tovarin::EngineCore {

// The operations of the script debug package, shared by its faces.
class GFXDevice;

class DebugOps
{
public:
    // The kernel's graphics device; null before it is made.
    static GFXDevice *GetDevice();
    // A last-frame counter or time of the device; 0 without a device.
    static uint32_t GetCount(uint32_t (GFXDevice::*get)() const);
    static float GetTime(float (GFXDevice::*get)() const);
    // The device's shader lists as text; "" without a device.
    static String GetFailedToCompileShaderList();
    static String GetCompiledShaderList();
    static String GetEstimatedShaderVariations(String const &list);
    static void CompileShaderList(String const &list);
    // The resource factory and the object model factory write their content
    // to the log.
    static void DumpLoadedResources();
    static void DumpLoadedModels();

    // The display filter of the occlusion volumes.
    static constexpr uint32_t kDisplayFilterOcclusionVolumes = 1;

    // Turns a display filter on or off; filters other than the occlusion
    // volumes do nothing. The main renderer is made when the graphics
    // device is ready and none exists yet.
    static void SetDisplayFilter(uint32_t filter, bool enable);
};

} // namespace Tovarin::EngineCore
