/*
 * Gives scripts the graphics device's counters, times and shader lists, along with log dumps and
 * one debug drawing switch. The device is fetched anew and tested on each call, so these readers
 * answer zero or an empty text while there is none. The dumps and the switch go to the kernel's
 * factories and main renderer instead.
 */
#include "scriptapi/ops/DebugOps.h"

#include "files/ResourceFactory.h"
#include "graphics/device/GFXDevice.h"
#include "kernel/Kernel.h"
#include "object/ObjectModelFactory.h"
#include "renderer/Renderer.h"
#include "renderer/RendererOcclusionManager.h"

namespace Tovarin::EngineCore {

GFXDevice *DebugOps::GetDevice() { return Kernel::GetInstance()->GetGFXDevice(); }

// The caller chooses the counter by passing a pointer to a GFXDevice getter, so one null test
// serves them all.
uint32_t DebugOps::GetCount(uint32_t (GFXDevice::*get)() const)
{
    GFXDevice const *device = GetDevice();
    return device != nullptr ? (device->*get)() : 0;
}

float DebugOps::GetTime(float (GFXDevice::*get)() const)
{
    GFXDevice const *device = GetDevice();
    return device != nullptr ? (device->*get)() : 0.0f;
}

String DebugOps::GetFailedToCompileShaderList()
{
    GFXDevice const *device = GetDevice();
    return device != nullptr ? device->GetShadersThatFailedToCompileAsString() : String();
}

String DebugOps::GetCompiledShaderList()
{
    GFXDevice const *device = GetDevice();
    return device != nullptr ? device->GetShadersThatDidCompileAsString(false) : String();
}

String DebugOps::GetEstimatedShaderVariations(String const &list)
{
    GFXDevice *device = GetDevice();
    return device != nullptr ? device->GetShadersEstimatedVariationsAsString(list) : String();
}

void DebugOps::CompileShaderList(String const &list)
{
    if (GFXDevice *device = GetDevice())
        device->CompileShadersList(list);
}

void DebugOps::DumpLoadedResources() { Kernel::GetInstance()->GetResourceFactory()->DumpContent(); }

void DebugOps::DumpLoadedModels()
{
    if (ObjectModelFactory const *models = Kernel::GetInstance()->GetObjectModelFactory())
        models->DumpContent();
}

void DebugOps::SetDisplayFilter(uint32_t filter, bool enable)
{
    // The filter is compared as a whole number, not tested as a bit: 1 is acted on, 3 is ignored.
    if (filter != kDisplayFilterOcclusionVolumes)
        return;
    Renderer *renderer = Kernel::GetInstance()->GetMainRenderer();
    RendererOcclusionManager *occlusion = renderer != nullptr ? renderer->GetOcclusionManager() : nullptr;
    if (occlusion != nullptr)
        occlusion->EnableDebugDraw(enable);
}

} // namespace Tovarin::EngineCore
