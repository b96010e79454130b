#include "graphics/resources/GFXRenderable.h"

#include <atomic>
#include <chrono>

namespace Tovarin::EngineCore {

namespace {

std::atomic<GFXRenderable::TimeSource> gRenderableTimeSource{nullptr};

double RenderableSteadySeconds()
{
    static auto const start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void GFXRenderable::SetTimeSource(TimeSource source) { gRenderableTimeSource.store(source); }

double GFXRenderable::GetCurrentTime()
{
    TimeSource source = gRenderableTimeSource.load();
    return source != nullptr ? source() : RenderableSteadySeconds();
}

} // namespace Tovarin::EngineCore
