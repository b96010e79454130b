#include "devices/INPDevice.h"
#include "foundation/Memory.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"
#include "kernel/Kernel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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
// way in plain vectors, searched with the same rules (visible, not ignored
// by the mouse, opaque, of non-zero size inside containers, aspect-invariant
// widths, the origin's offset, the highest z-order winning with ties to the
// later entry, a hit checked against the sorted addresses of the live
// components), and the same scan of 256 keys, a word at a time. The
// engine's side handles no joypad, so neither side scans joypads.
struct BareComponent
{
    float x, y, width, height;
    uint8_t flags, opacity, zOrder, origin;
    std::vector<BareComponent> children;
};

constexpr uint8_t kBareVisible = 1;
constexpr uint8_t kBareAspectInvariant = 8;
constexpr uint8_t kBareIgnoredByMouse = 32;
constexpr float kBareOffsetX[] = {0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
constexpr float kBareOffsetY[] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f};

struct BareScene
{
    std::vector<BareComponent> top;
    std::vector<BareComponent const *> live;
    float inverseAspect = 1.0f;
};

BareComponent const *BareHit(BareScene const &scene, std::vector<BareComponent> const &list, float x, float y,
                             float factor, bool sized)
{
    BareComponent const *best = nullptr;
    float bestCx = 0.0f, bestCy = 0.0f, bestHx = 0.0f, bestHy = 0.0f;
    for (BareComponent const &c : list) {
        if ((c.flags & kBareVisible) == 0 || (c.flags & kBareIgnoredByMouse) != 0 || c.opacity == 0)
            continue;
        if (sized && (c.width == 0.0f || c.height == 0.0f))
            continue;
        float const w =
            (c.flags & kBareAspectInvariant) != 0 ? c.width * scene.inverseAspect * factor : c.width;
        float const hx = std::fabs(w * 0.5f), hy = std::fabs(c.height * 0.5f);
        uint8_t const o = c.origin < 9 ? c.origin : 0;
        float const cx = c.x + kBareOffsetX[o] * (w * 0.5f), cy = c.y + kBareOffsetY[o] * (c.height * 0.5f);
        if (x < cx - hx || x > cx + hx || y < cy - hy || y > cy + hy)
            continue;
        if (!std::binary_search(scene.live.begin(), scene.live.end(), &c))
            continue;
        if (best == nullptr || c.zOrder >= best->zOrder) {
            best = &c;
            bestCx = cx, bestCy = cy, bestHx = w * 0.5f, bestHy = c.height * 0.5f;
        }
    }
    if (best == nullptr || best->children.empty() || bestHx == 0.0f || bestHy == 0.0f)
        return best;
    float const lx = (x - bestCx) / bestHx, ly = (y - bestCy) / bestHy;
    float const childFactor = factor * best->height / (bestHx * 2.0f);
    BareComponent const *child = BareHit(scene, best->children, lx, ly, childFactor, true);
    return child != nullptr ? child : best;
}

BareComponent BareMake(float x, float y, float width, float height)
{
    return BareComponent{x, y, width, height, kBareVisible, 255, 127, 0, {}};
}

void BareCollect(std::vector<BareComponent> const &list, std::vector<BareComponent const *> &live)
{
    for (BareComponent const &c : list) {
        live.push_back(&c);
        BareCollect(c.children, live);
    }
}

struct BareInput
{
    uint32_t deviceKeys[8] = {};
    uint32_t down[8] = {}, pressed[8] = {}, released[8] = {};
};

// One frame, kept out of line as the tree's routing is, and so that a
// profiler sees it.
[[gnu::noinline]] BareComponent const *BareRoutingFrame(BareScene const &scene, BareInput &input,
                                                        Vector2 const &p)
{
    benchmark::DoNotOptimize(input.deviceKeys);
    for (int word = 0; word < 8; ++word) {
        uint32_t const now = input.deviceKeys[word];
        input.pressed[word] = now & ~input.down[word];
        input.released[word] = input.down[word] & ~now;
        input.down[word] = now;
    }
    benchmark::DoNotOptimize(input.pressed);
    benchmark::DoNotOptimize(input.released);
    return BareHit(scene, scene.top, p.x, p.y, 1.0f, false);
}

void RoutingBare(benchmark::State &state)
{
    BareScene scene;
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            Vector2 const c = GridCentre(column, row);
            BareComponent inner = BareMake(0.0f, 0.0f, 1.8f, 1.8f);
            inner.children.push_back(BareMake(-0.5f, 0.0f, 0.9f, 1.8f));
            inner.children.push_back(BareMake(0.5f, 0.0f, 0.9f, 1.8f));
            BareComponent middle = BareMake(0.0f, 0.0f, 1.8f, 1.8f);
            middle.children.push_back(inner);
            BareComponent top = BareMake(c.x, c.y, 1.8f / kColumns, 1.8f / kRows);
            top.children.push_back(middle);
            scene.top.push_back(top);
        }
    }
    BareCollect(scene.top, scene.live);
    std::sort(scene.live.begin(), scene.live.end());
    BareInput input;
    int frame = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(BareRoutingFrame(scene, input, PathPoint(frame++)));
}
BENCHMARK(RoutingBare)->Name("HUDInputRouting1000/Bare")->Unit(benchmark::kMicrosecond);

} // namespace
