#include "foundation/Memory.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTree.h"

#include <benchmark/benchmark.h>

using namespace Tovarin::EngineCore;

namespace {

// A template of `components` labels in containers of ten, with one action
// of three commands (a component, a number and a text argument each) per
// container and a timer.
HUDTemplate *MakeTemplate(uint32_t components)
{
    HUDTemplate *tmpl = nullptr;
    if (!HUDTemplate::Create(&tmpl))
        return nullptr;
    for (uint32_t i = 0; i < components; ++i) {
        bool const container = i % 10 == 0;
        String name;
        name.Format("C%04u", i);
        HUDTemplate::ElementDesc *element =
            tmpl->CreateElement(name, container ? HUDElement::kTypeContainer : HUDElement::kTypeLabel);
        element->SetVisible(true);
        element->vSize = Vector2(0.1f, 0.1f);
        element->iZOrder = uint8_t(i % 7);
        element->oLabelText.sText = "label";
        if (!container)
            element->sParentName.Format("C%04u", i - i % 10);
        else {
            String action;
            action.Format("A%04u", i);
            HUDTemplate::ActionDesc *desc = tmpl->CreateAction(action);
            String text;
            text.Format("<9><4,5>%s<1,3>128", name.GetBuffer());
            desc->aCommands.Add(text);
            text.Format("<29><4,5>%s<2,5>Hello", name.GetBuffer());
            desc->aCommands.Add(text);
            desc->aCommands.Add(String("<13><1,4>1500"));
            element->sOnMouseEnterAction = action;
        }
    }
    HUDTemplate::TimerDesc *timer = tmpl->CreateTimer("Tick");
    timer->iPeriod = 250;
    timer->sOnTickAction = "A0000";
    return tmpl;
}

// Instantiates the template `instances` times side by side, then destroys
// every instance: the tag tables grow to instances x components entries.
void HUDTemplateInstantiateAndDestroy(benchmark::State &state)
{
    auto const components = uint32_t(state.range(0));
    auto const instances = uint32_t(state.range(1));
    HUDTemplate *tmpl = MakeTemplate(components);
    HUDTree *tree = nullptr;
    Memory::New(tree);
    String names[64];
    for (uint32_t i = 0; i < instances && i < 64; ++i)
        names[i].Format("menu%u", i);
    for (auto _ : state) {
        for (uint32_t i = 0; i < instances; ++i)
            tree->InstanciateTemplate(tmpl, names[i].GetBuffer());
        for (uint32_t i = 0; i < instances; ++i)
            tree->DestroyTemplateInstance(names[i].GetBuffer());
    }
    state.counters["components"] = double(components) * instances;
    tree->Release();
    tmpl->Release();
}
BENCHMARK(HUDTemplateInstantiateAndDestroy)->Args({300, 1})->Args({300, 20})->Unit(benchmark::kMillisecond);

} // namespace
