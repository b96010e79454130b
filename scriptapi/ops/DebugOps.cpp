#include "scriptapi/ops/DebugOps.h"

#include "kernel/Kernel.h"
#include "renderer/Renderer.h"
#include "renderer/RendererOcclusionManager.h"

namespace Tovarin::EngineCore {

void DebugOps::SetDisplayFilter(uint32_t filter, bool enable)
{
    if (filter != kDisplayFilterOcclusionVolumes)
        return;
    Renderer *renderer = Kernel::GetInstance()->GetMainRenderer();
    RendererOcclusionManager *occlusion = renderer != nullptr ? renderer->GetOcclusionManager() : nullptr;
    if (occlusion != nullptr)
        occlusion->EnableDebugDraw(enable);
}

} // namespace Tovarin::EngineCore
