/*
 * Supplies the clock for drawable instances: an installed source if there is one, otherwise the
 * kernel's main timer, or 0 when neither exists.
 */
#include "graphics/resources/GFXRenderable.h"

#include "foundation/Timer.h"
#include "kernel/Kernel.h"

#include <atomic>

namespace Tovarin::EngineCore {

namespace {

std::atomic<GFXRenderable::TimeSource> gRenderableTimeSource{nullptr};

} // namespace

void GFXRenderable::SetTimeSource(TimeSource source) { gRenderableTimeSource.store(source); }

GFXRenderable::TimeSource GFXRenderable::GetTimeSource() { return gRenderableTimeSource.load(); }

double GFXRenderable::GetCurrentTime()
{
    // The pointer is loaded once, so a source cleared by another thread after the test cannot lead
    // to a null call.
    if (TimeSource source = gRenderableTimeSource.load())
        return source();
    Kernel *kernel = Kernel::GetInstance();
    Timer const *timer = kernel != nullptr ? kernel->GetMainTimer() : nullptr;
    return timer != nullptr ? double(timer->GetElapsed()) : 0.0;
}

} // namespace Tovarin::EngineCore
