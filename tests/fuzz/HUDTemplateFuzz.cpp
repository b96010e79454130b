// HUD templates: the input is the whole ".hud" file, loaded through the
// resource factory; a template that loads is instantiated in a tree (its
// command texts translated into action streams), run for one frame and
// destroyed again.
#include "ResourceFuzz.h"

#include "foundation/Memory.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTree.h"

using namespace Tovarin::EngineCore;

namespace {

constexpr float kFrameSeconds = 0.1f;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const *data, size_t size)
{
    Resource *resource = ResourceFuzz::Load(Resource::kTypeHUDTemplate, "FuzzHUDTemplate", "hud", data, size);
    if (resource == nullptr)
        return 0;
    HUDTree *tree = nullptr;
    FUZZ_CHECK(Memory::New(tree) != nullptr);
    FUZZ_CHECK(tree->InstanciateTemplate(static_cast<HUDTemplate *>(resource), "fuzz"));
    tree->RunOneFrame(kFrameSeconds);
    tree->DestroyTemplateInstance("fuzz");
    FUZZ_CHECK(tree->GetElementCount() == 0 && tree->GetActionCount() == 0 && tree->GetTimerCount() == 0);
    tree->Release();
    resource->Release();
    return 0;
}
