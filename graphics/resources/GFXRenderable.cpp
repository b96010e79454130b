#include "graphics/resources/GFXRenderable.h"

#include "foundation/Timer.h"
#include "kernel/Kernel.h"

namespace Tovarin::EngineCore {

GFXRenderable::GFXRenderable() : fLastRenderingTime(GetEngineTime()) {}

float GFXRenderable::GetEngineTime()
{
    Kernel *kernel = Kernel::GetInstance();
    Timer const *timer = kernel != nullptr ? kernel->GetMainTimer() : nullptr;
    return timer != nullptr ? timer->GetElapsed() : 0.0f;
}

void GFXRenderable::UpdateRenderingTime() { fLastRenderingTime = GetEngineTime(); }

float GFXRenderable::GetLastRenderingTimeDelta() const { return GetEngineTime() - fLastRenderingTime; }

} // namespace Tovarin::EngineCore
