#include "devices/INPDevice.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <bitset>
#include <cmath>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// 200 top-level containers in a 20 x 10 grid over the viewport, each
// holding a container holding a container holding two buttons: 1,000
// components, the buttons three containers deep.
constexpr int kColumns = 20;
constexpr int kRows = 10;
constexpr int kPathPoints = 240;

Vector2 GridCentre(int column, int row)
{
    return Vector2(-1.0f + (float(column) + 0.5f) * 2.0f / kColumns,
                   -1.0f + (float(row) + 0.5f) * 2.0f / kRows);
}

// The cursor runs a Lissajous figure over the viewport, a new point each
// frame.
Vector2 PathPoint(int frame)
{
    float const t = float(frame % kPathPoints) / kPathPoints * 6.2831853f;
    return Vector2(0.95f * std::sin(3.0f * t), 0.95f * std::sin(2.0f * t));
}

HUDElement *Component(HUDTree *tree, uint8_t type, Vector2 const &position, Vector2 const &size)
{
    HUDElement *e = tree->CreateElement(type);
    e->SetPosition(position);
    e->SetSize(size);
    e->SetActive(true);
    e->SetFocusable(true);
    return e;
}

// Every button has mouse-enter and mouse-leave handlers, so hovering fills
// the action list.
void BuildTree(HUDTree *tree)
{
    HUDAction *enter = tree->CreateAction();
    HUDAction *leave = tree->CreateAction();
    for (HUDAction *action : {enter, leave}) {
        action->Write_uint8(1);
        action->Write_uint8(255);
    }
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            HUDElement *top = Component(tree, HUDElement::kTypeContainer, GridCentre(column, row),
                                        Vector2(1.8f / kColumns, 1.8f / kRows));
            HUDElement *middle = Component(tree, HUDElement::kTypeContainer, {0.0f, 0.0f}, {1.8f, 1.8f});
            HUDElement *inner = Component(tree, HUDElement::kTypeContainer, {0.0f, 0.0f}, {1.8f, 1.8f});
            top->ContainerAddChild(middle);
            middle->ContainerAddChild(inner);
            for (float x : {-0.5f, 0.5f}) {
                HUDElement *button = Component(tree, HUDElement::kTypeButton, {x, 0.0f}, {0.9f, 1.8f});
                button->SetEventHandlerOnMouseEnter(enter);
                button->SetEventHandlerOnMouseLeave(leave);
                inner->ContainerAddChild(button);
            }
        }
    }
}

// The tree's routing of one frame after the kernel's input device was
// updated, the cursor at a new point every frame. Once warm, the first
// engine allocation is made to fail: `allocated` reports 1 when the frames
// used it up, 0 when they allocated nothing.
void RoutingProject(benchmark::State &state)
{
    Kernel *kernel = Kernel::GetInstance();
    kernel->Init(Kernel::kModeRuntime);
    INPDevice *input = kernel->GetINPDevice();
    input->EnableMouseHandling();
    input->EnableKeyboardHandling();
    input->EnableKeyboardEventQueueHandling();
    HUDTree *tree = nullptr;
    Memory::New(tree);
    BuildTree(tree);
    int frame = 0;
    for (; frame < kPathPoints; ++frame) {
        input->ExternalSetMousePos(PathPoint(frame));
        input->Update();
        tree->UpdateFromInput(false);
    }

    Memory::FailAllocations(1);
    for (auto _ : state) {
        input->ExternalSetMousePos(PathPoint(frame++));
        input->Update();
        tree->UpdateFromInput(false);
    }
    void *probe = Memory::OptimizedMalloc(16, 0, nullptr, 0);
    Memory::FailAllocations(0);
    state.counters["allocated"] = probe != nullptr ? 1.0 : 0.0;
    if (probe != nullptr)
        Memory::OptimizedFree(probe, 16);
    benchmark::DoNotOptimize(tree->GetUnderCursorElement());
    tree->Release();
    kernel->Shutdown();
}
BENCHMARK(RoutingProject)->Name("HUDInputRouting1000/Project")->Unit(benchmark::kMicrosecond);

// The same frame without the engine: the same rectangles nested the same
// way in plain vectors, searched front to back with the same placement
// arithmetic, and the same scans of 256 keys, 8 buttons and 8 joypads of
// 32 buttons.
struct BareComponent
{
    float x, y, halfWidth, halfHeight;
    std::vector<BareComponent> children;
};

BareComponent const *BareHit(std::vector<BareComponent> const &list, float x, float y)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (std::fabs(x - it->x) > it->halfWidth || std::fabs(y - it->y) > it->halfHeight)
            continue;
        if (it->children.empty())
            return &*it;
        float const lx = (x - it->x) / it->halfWidth;
        float const ly = (y - it->y) / it->halfHeight;
        BareComponent const *child = BareHit(it->children, lx, ly);
        return child != nullptr ? child : &*it;
    }
    return nullptr;
}

void RoutingBare(benchmark::State &state)
{
    std::vector<BareComponent> top;
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            Vector2 const c = GridCentre(column, row);
            BareComponent inner{0.0f, 0.0f, 0.9f, 0.9f, {}};
            inner.children.push_back({-0.5f, 0.0f, 0.45f, 0.9f, {}});
            inner.children.push_back({0.5f, 0.0f, 0.45f, 0.9f, {}});
            BareComponent middle{0.0f, 0.0f, 0.9f, 0.9f, {inner}};
            top.push_back({c.x, c.y, 0.9f / kColumns, 0.9f / kRows, {middle}});
        }
    }
    std::bitset<256> down, pressed, released;
    uint32_t joypadButtons[8] = {};
    BareComponent const *hover = nullptr;
    int frame = 0;
    for (auto _ : state) {
        Vector2 const p = PathPoint(frame++);
        for (int key = 0; key < 256; ++key) {
            bool const now = false;
            pressed[key] = now && !down[key];
            released[key] = !now && down[key];
            down[key] = now;
        }
        for (uint32_t &bits : joypadButtons)
            for (int b = 0; b < 32; ++b)
                bits = (bits & ~(1u << b)) | (uint32_t(frame & 0) << b);
        hover = BareHit(top, p.x, p.y);
        benchmark::DoNotOptimize(hover);
        benchmark::DoNotOptimize(pressed);
        benchmark::DoNotOptimize(joypadButtons);
    }
}
BENCHMARK(RoutingBare)->Name("HUDInputRouting1000/Bare")->Unit(benchmark::kMicrosecond);

} // namespace
