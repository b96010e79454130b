// Components nested and actions chained as deep as a script or a template
// makes them: every walk over them keeps its own list of what is left, so
// each holds on a thread whose stack is only 256 KiB.
#include "HUDActionTestSupport.h"
#include "HUDTemplateTestSupport.h"
#include "HUDTestSupport.h"
#include "tests/SmallStack.h"

#include "foundation/Memory.h"
#include "foundation/String.h"
#include "foundation/Vector2.h"
#include "hud/HUDAction.h"
#include "hud/HUDElement.h"
#include "hud/HUDTemplate.h"
#include "hud/HUDTree.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;
using HUDTest::HUDTrees;
using HUDTest::N;
using HUDTest::P;
using HUDTest::WriteCommand;
using TestSupport::RunOnSmallStack;

namespace {

// Far deeper than a call per level fits in 256 KiB of stack.
constexpr uint32_t kLevels = 10000;

// Containers each inside the last, each filling its parent (size 2 x 2 at
// its centre) so that every level maps points as the screen does; the
// deepest holds a label 0.2 wide and high at (0.5, 0.5).
struct NestedContainers
{
    std::vector<HUDElement *> aContainers;
    HUDElement *pLabel = nullptr;

    NestedContainers(HUDTree *tree, uint32_t levels)
    {
        for (uint32_t i = 0; i < levels; ++i) {
            HUDElement *container = tree->CreateElement(HUDElement::kTypeContainer);
            container->SetSize(Vector2(2.0f, 2.0f));
            if (!aContainers.empty())
                aContainers.back()->ContainerAddChild(container);
            aContainers.push_back(container);
        }
        pLabel = tree->CreateElement(HUDElement::kTypeLabel);
        pLabel->SetPosition(Vector2(0.5f, 0.5f));
        pLabel->SetSize(Vector2(0.2f, 0.2f));
        aContainers.back()->ContainerAddChild(pLabel);
    }
};

uint32_t Depth(HUDElement const *e)
{
    uint32_t depth = 0;
    for (; e->GetParent() != nullptr; e = e->GetParent())
        ++depth;
    return depth;
}

struct NestingWalk
{
    char const *sWhat;
    std::function<void(HUDTree *, NestedContainers &)> run;
    std::vector<std::string> aWarnings = {};
};

} // namespace

// Each walk over the nesting, with its answer worked by hand: every
// container maps a point to itself, so the label's corners and the points
// under the cursor are those of the screen.
TEST_F(HUDTrees, EveryWalkOverNestedContainersHoldsOnASmallStack)
{
    std::vector<NestingWalk> const walks = {
        {"hit test on the label",
         [](HUDTree *t, NestedContainers &n) {
             int32_t sub = -7, row = -7;
             EXPECT_EQ(t->FindUnderCursorElement(Vector2(0.5f, 0.5f), sub, row), n.pLabel);
             EXPECT_EQ(sub, HUDTree::kSubElementNone);
             EXPECT_EQ(row, -1);
         }},
        {"hit test beside the label: the deepest container",
         [](HUDTree *t, NestedContainers &n) {
             EXPECT_EQ(t->FindUnderCoordElement(Vector2(-0.5f, -0.5f)), n.aContainers.back());
             int32_t sub = 0, row = 0;
             EXPECT_EQ(t->FindUnderCursorChild(Vector2(-0.5f, -0.5f), n.aContainers[1], 1.0f, sub, row),
                       n.aContainers.back());
         }},
        {"local to global: the label's top right corner",
         [](HUDTree *, NestedContainers &n) {
             Vector2 const corner = n.pLabel->LocalToGlobal(Vector2(1.0f, 1.0f), 1.0f);
             EXPECT_NEAR(corner.x, 0.6f, 1e-5f);
             EXPECT_NEAR(corner.y, 0.6f, 1e-5f);
         }},
        {"global to local: a point at the label's bottom right corner",
         [](HUDTree *, NestedContainers &n) {
             float factor = 1.0f;
             Vector2 const local = n.pLabel->GlobalToLocal(Vector2(0.6f, 0.4f), 1.0f, factor);
             EXPECT_NEAR(local.x, 1.0f, 1e-4f);
             EXPECT_NEAR(local.y, -1.0f, 1e-4f);
             // Each container: height 2 over width 2; the label: 0.2 over 0.2.
             EXPECT_FLOAT_EQ(factor, 1.0f);
         }},
        // Aspect-invariant containers at an inverse aspect of 0.5: the top
        // one is 2 x 0.5 = 1 wide on screen, so the level below has factor
        // 1 x 2 / 1 = 2; each further one is 2 x 0.5 x 2 = 2 wide, so the
        // factor stays 2 x 2 / 2 = 2.
        {"level factor under aspect-invariant containers",
         [](HUDTree *, NestedContainers &n) {
             for (HUDElement *container : n.aContainers)
                 container->SetAspectInvariant(true);
             EXPECT_FLOAT_EQ(n.pLabel->GetLevelFactor(0.5f), 2.0f);
             EXPECT_FLOAT_EQ(n.aContainers.back()->GetEffectiveWidth(0.5f), 2.0f);
             EXPECT_FLOAT_EQ(n.aContainers.front()->GetLevelFactor(0.5f), 1.0f);
         }},
        {"recursive sort by z-order reaches the deepest children",
         [](HUDTree *t, NestedContainers &n) {
             HUDElement *other = t->CreateElement(HUDElement::kTypeLabel);
             n.aContainers.back()->ContainerAddChild(other);
             t->EnableSortingByZOrder(false);
             n.pLabel->SetZOrder(200);
             other->SetZOrder(100);
             t->EnableSortingByZOrder(true);
             ASSERT_EQ(n.aContainers.back()->ContainerGetChildAt(0), n.pLabel);
             t->SortElementsByZOrder(true);
             EXPECT_EQ(n.aContainers.back()->ContainerGetChildAt(0), other);
             EXPECT_EQ(n.aContainers.back()->ContainerGetChildAt(1), n.pLabel);
         }},
        {"moving the chain under a new container, not under its own deepest child",
         [](HUDTree *t, NestedContainers &n) {
             HUDElement *top = t->CreateElement(HUDElement::kTypeContainer);
             top->ContainerAddChild(n.aContainers.front());
             EXPECT_EQ(Depth(n.pLabel), kLevels + 1);
             n.aContainers.back()->ContainerAddChild(top);
             EXPECT_EQ(top->GetParent(), nullptr);
         },
         {"Trying to add an element to itself or to one of its children"}},
        {"destroying the top container",
         [](HUDTree *t, NestedContainers &n) {
             HUDElement *button = t->CreateElement(HUDElement::kTypeButton);
             n.aContainers.back()->ContainerAddChild(button);
             ASSERT_TRUE(t->SetFocusedElement(button));
             t->DestroyElement(n.aContainers.front());
             EXPECT_EQ(t->GetElementCount(), 0u);
             EXPECT_EQ(t->GetTopLevelElementCount(), 0u);
             EXPECT_EQ(t->GetFocusedElement(), nullptr);
         }},
        {"resetting the tree",
         [](HUDTree *t, NestedContainers &) {
             t->Reset();
             EXPECT_EQ(t->GetElementCount(), 0u);
         }},
    };
    for (NestingWalk const &walk : walks) {
        SCOPED_TRACE(walk.sWhat);
        Lines().clear();
        RunOnSmallStack([&] {
            NestedContainers nesting(tree, kLevels);
            ASSERT_EQ(Depth(nesting.pLabel), kLevels);
            walk.run(tree, nesting);
        });
        EXPECT_EQ(Warnings(), walk.aWarnings);
        tree->Reset();
    }
}

// Lists each showing the next in the cell of their only row, the deepest a
// label 0.2 wide and high at (0.5, 0.5). Each list fills its parent and its
// row fills it (as high as the list, no scroll bar), so every cell maps a
// point to itself: the label's corners are those of the screen. Placement
// goes through every cell, and destroying the top list takes the whole
// chain, cell by cell.
TEST_F(HUDTrees, ListsNestedInCellsArePlacedAndDestroyedOnASmallStack)
{
    RunOnSmallStack([&] {
        std::vector<HUDElement *> lists;
        for (uint32_t i = 0; i < kLevels; ++i) {
            HUDElement *list = tree->CreateElement(HUDElement::kTypeList);
            list->SetSize(Vector2(2.0f, 2.0f));
            list->ListSetVScrollBarWidth(0.0f);
            list->ListSetItemsHeight(1.0f);
            list->ListAddItem(String("row"), nullptr);
            if (!lists.empty())
                lists.back()->ListSetItemChildAt(0, 0, list);
            lists.push_back(list);
        }
        HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
        label->SetPosition(Vector2(0.5f, 0.5f));
        label->SetSize(Vector2(0.2f, 0.2f));
        lists.back()->ListSetItemChildAt(0, 0, label);
        ASSERT_EQ(Depth(label), kLevels);

        Vector2 const corner = label->LocalToGlobal(Vector2(1.0f, 1.0f), 1.0f);
        EXPECT_NEAR(corner.x, 0.6f, 1e-5f);
        EXPECT_NEAR(corner.y, 0.6f, 1e-5f);
        float factor = 1.0f;
        Vector2 const local = label->GlobalToLocal(Vector2(0.6f, 0.4f), 1.0f, factor);
        EXPECT_NEAR(local.x, 1.0f, 1e-4f);
        EXPECT_NEAR(local.y, -1.0f, 1e-4f);

        tree->DestroyElement(lists.front());
        EXPECT_EQ(tree->GetElementCount(), 0u);
    });
    EXPECT_TRUE(tree->CheckValidity());
}

// A component takes everything it holds, a list's cells among them, however
// little memory is left for the list of those still to go: what finds no
// room there its destructor takes itself. Every allocation from the
// `after`-th on fails, for each `after` up to past what destroying this
// tree asks for. The list's first row is full (4 cells, as many as it has
// room for) and its second has none.
TEST_F(HUDTrees, DestroyingAComponentTakesAllItHoldsWhateverMemoryIsLeft)
{
    for (uint32_t after = 0; after < 24; ++after) {
        SCOPED_TRACE(after);
        HUDElement *kept = tree->CreateElement(HUDElement::kTypeLabel, "kept");
        HUDElement *root = tree->CreateElement(HUDElement::kTypeContainer, "root");
        HUDElement *list = tree->CreateElement(HUDElement::kTypeList);
        ASSERT_EQ(list->ListAddItem(String("full"), nullptr), 0u);
        ASSERT_EQ(list->ListAddItem(String("empty"), nullptr), 1u);
        root->ContainerAddChild(list);
        HUDElement *cells[4];
        for (uint32_t c = 0; c < 4; ++c) {
            cells[c] = tree->CreateElement(c == 1 ? HUDElement::kTypeContainer : HUDElement::kTypeButton);
            list->ListSetItemChildAt(0, c, cells[c]);
        }
        HUDElement *deep = tree->CreateElement(HUDElement::kTypeButton, "deep");
        cells[1]->ContainerAddChild(deep);
        HUDElement *loose = tree->CreateElement(HUDElement::kTypeLabel);
        list->ContainerAddChild(loose);
        HUDElement *box = tree->CreateElement(HUDElement::kTypeContainer, "box");
        root->ContainerAddChild(box);
        box->ContainerAddChild(tree->CreateElement(HUDElement::kTypeLabel));
        // kept, root, list, 4 cells, deep, loose, box and the label in it.
        ASSERT_EQ(tree->GetElementCount(), 11u);
        ASSERT_EQ(list->ContainerGetChildCount(), 5u);
        ASSERT_TRUE(tree->SetFocusedElement(deep));
        ASSERT_TRUE(tree->EnterModalLoop(box));

        Memory::FailAllocations(1000000, after);
        tree->DestroyElement(root);
        Memory::FailAllocations(0);

        EXPECT_EQ(tree->GetElementCount(), 1u);
        EXPECT_TRUE(tree->IsElementValid(kept));
        ASSERT_EQ(tree->GetTopLevelElementCount(), 1u);
        EXPECT_EQ(tree->GetTopLevelElementAt(0), kept);
        for (char const *tag : {"root", "deep", "box"})
            EXPECT_EQ(tree->GetElementFromTag(tag), nullptr) << tag;
        EXPECT_EQ(tree->GetFocusedElement(), nullptr);
        EXPECT_EQ(tree->GetModalElementCount(), 0u);
        EXPECT_TRUE(tree->CheckValidity());
        tree->Reset();
    }
    EXPECT_TRUE(Warnings().empty());
}

namespace {

// A chain of actions: each sets the label's opacity to its index (low 8
// bits), finishes the next one and then sets the label's foreground red to
// its index. `loop` makes the last finish the first again.
std::vector<HUDAction *> ChainOfFinishes(HUDTree *tree, HUDElement *label, uint32_t count, bool loop)
{
    std::vector<HUDAction *> chain;
    for (uint32_t i = 0; i < count; ++i)
        chain.push_back(tree->CreateAction());
    for (uint32_t i = 0; i < count; ++i) {
        float const index = float(i % 256);
        WriteCommand(chain[i], HUDAction::kCommandTypeSetOpacity, {P(label), N(index)});
        if (i + 1 < count || loop)
            WriteCommand(chain[i], HUDAction::kCommandTypeFinishAction, {P(chain[(i + 1) % count])});
        WriteCommand(chain[i], HUDAction::kCommandTypeSetForegroundColor,
                     {P(label), N(index), N(1), N(2), N(3)});
    }
    return chain;
}

struct FinishEntry
{
    char const *sWhat;
    std::function<void(HUDTree *, HUDAction *)> start;
};

} // namespace

// The chain finishes as the recursion did: every action's commands before
// its finish run down the chain (the last one sets the opacity: 9999 =
// 39 x 256 + 15), those after it run back up (the first one sets the red
// channel: 0), and each finished action is stopped at the next frame. A
// chain that finishes its first action again only stops it.
TEST_F(HUDTrees, AChainOfFinishedActionsRunsInOrderOnASmallStack)
{
    std::vector<FinishEntry> const entries = {
        {"finishing the first",
         [](HUDTree *t, HUDAction *first) {
             ASSERT_TRUE(t->CallAction(first));
             t->FinishAction(first, false);
         }},
        {"finishing all",
         [](HUDTree *t, HUDAction *first) {
             ASSERT_TRUE(t->CallAction(first));
             t->FinishAllActions(false);
         }},
        {"a frame step of the first",
         [](HUDTree *t, HUDAction *first) {
             ASSERT_TRUE(t->CallAction(first));
             t->RunOneFrame(0.02f);
         }},
    };
    for (FinishEntry const &entry : entries) {
        for (bool loop : {false, true}) {
            SCOPED_TRACE(std::string(entry.sWhat) + (loop ? ", looping back" : ""));
            HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
            std::vector<HUDAction *> const chain = ChainOfFinishes(tree, label, kLevels, loop);
            RunOnSmallStack([&] { entry.start(tree, chain.front()); });
            EXPECT_EQ(label->GetOpacity(), 15);
            EXPECT_EQ(label->GetForegroundColor().GetR8G8B8A8(), 0x00010203u);
            EXPECT_FALSE(tree->IsActionRunning(chain.front()));
            tree->RunOneFrame(0.02f);
            EXPECT_FALSE(tree->HasActionRunning());
            for (HUDAction *action : chain)
                EXPECT_EQ(action->GetReadCursorPosition(), 0u);
            tree->Reset();
        }
    }
    EXPECT_TRUE(Warnings().empty());
}

// Finishes that branch: A finishes B and then C, B finishes D and then E,
// C finishes F. Each action sets its own label's opacity to its number
// before its finishes and its foreground red after them; the shared label
// S takes the same writes, so it shows the last action to begin (F) and
// the last to end. Between its two finishes, B turns S by 180 degrees and
// A by 90: A's comes after B's whole branch. E sleeps 10000 s, longer than
// one finishing step, and takes a second one. A itself sleeps a second
// before its last command: run by a frame of 0.02 s it waits there with
// everything below it done (C ended last), and ends in the frame after
// its second has passed; finished at once, it ends at once.
TEST_F(HUDTrees, BranchingFinishesRunEachBranchWholeAndGoOnWhereTheyWaited)
{
    enum
    {
        kA,
        kB,
        kC,
        kD,
        kE,
        kF,
        kCount
    };
    std::vector<HUDAction *> actions;
    std::vector<HUDElement *> labels;
    for (int i = 0; i < kCount; ++i) {
        actions.push_back(tree->CreateAction());
        labels.push_back(tree->CreateElement(HUDElement::kTypeLabel));
    }
    HUDElement *shared = tree->CreateElement(HUDElement::kTypeLabel);
    for (HUDElement *label : labels)
        label->SetForegroundColor(GFXColor());
    shared->SetForegroundColor(GFXColor());
    auto begin = [&](int i) {
        for (HUDElement *label : {labels[i], shared})
            WriteCommand(actions[i], HUDAction::kCommandTypeSetOpacity, {P(label), N(float(i + 1))});
    };
    auto end = [&](int i) {
        for (HUDElement *label : {labels[i], shared})
            WriteCommand(actions[i], HUDAction::kCommandTypeSetForegroundColor,
                         {P(label), N(float(i + 1)), N(1), N(2), N(3)});
    };
    auto finish = [&](int i, int other) {
        WriteCommand(actions[i], HUDAction::kCommandTypeFinishAction, {P(actions[other])});
    };
    auto turn = [&](int i, float degrees) {
        WriteCommand(actions[i], HUDAction::kCommandTypeSetRotation, {P(shared), N(degrees)});
    };
    auto sleep = [&](int i, float milliseconds) {
        WriteCommand(actions[i], HUDAction::kCommandTypeSleep, {N(milliseconds)});
    };
    begin(kA), finish(kA, kB), turn(kA, 90), finish(kA, kC), sleep(kA, 1000), end(kA);
    begin(kB), finish(kB, kD), turn(kB, 180), finish(kB, kE), end(kB);
    begin(kC), finish(kC, kF), end(kC);
    begin(kD), end(kD);
    begin(kE), sleep(kE, 1.0e7f), end(kE);
    begin(kF), end(kF);

    auto red = [](HUDElement const *label) { return label->GetForegroundColor().GetR8G8B8A8() >> 24; };
    auto expectBelowADone = [&] {
        for (int i = kB; i < kCount; ++i) {
            EXPECT_EQ(labels[i]->GetOpacity(), i + 1) << char('A' + i);
            EXPECT_EQ(red(labels[i]), uint32_t(i + 1)) << char('A' + i);
        }
        EXPECT_EQ(labels[kA]->GetOpacity(), 1);
        EXPECT_EQ(shared->GetOpacity(), kF + 1);
        EXPECT_NEAR(shared->GetRotation(), 3.14159265f / 2, 1e-5f);
    };

    {
        SCOPED_TRACE("run by frames");
        ASSERT_TRUE(tree->CallAction(actions[kA]));
        tree->RunOneFrame(0.02f);
        expectBelowADone();
        EXPECT_EQ(red(labels[kA]), 0u) << "A waits in its sleep";
        EXPECT_EQ(red(shared), uint32_t(kC + 1));
        EXPECT_TRUE(tree->IsActionRunning(actions[kA]));
        tree->RunOneFrame(1.0f);
        EXPECT_EQ(red(labels[kA]), 0u) << "the second is spent";
        tree->RunOneFrame(0.02f);
        EXPECT_EQ(red(labels[kA]), uint32_t(kA + 1));
        EXPECT_EQ(red(shared), uint32_t(kA + 1));
        EXPECT_FALSE(tree->HasActionRunning());
    }
    for (HUDElement *label : labels)
        label->SetForegroundColor(GFXColor());
    shared->SetForegroundColor(GFXColor());
    {
        SCOPED_TRACE("finished at once");
        tree->FinishAction(actions[kA], false);
        expectBelowADone();
        EXPECT_EQ(red(labels[kA]), uint32_t(kA + 1));
        EXPECT_EQ(red(shared), uint32_t(kA + 1));
        EXPECT_FALSE(tree->HasActionRunning());
    }
    EXPECT_TRUE(Warnings().empty());
}

// An action that never ends, deep in a chain: its finishing gives up after
// 1024 steps with one warning, and the chain above it goes on. Each step
// turns the label by a degree: 1024 degrees are 2 turns and 304 degrees,
// 5.30580 radians.
TEST_F(HUDTrees, AnEndlessActionDeepInAChainIsStoppedAndTheChainGoesOn)
{
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    std::vector<HUDAction *> const chain = ChainOfFinishes(tree, label, 3000, false);
    WriteCommand(chain.back(), HUDAction::kCommandTypeRotate, {P(label), N(1)});
    WriteCommand(chain.back(), HUDAction::kCommandTypeRestart, {});
    RunOnSmallStack([&] { tree->FinishAction(chain.front(), false); });
    // 2999 = 11 x 256 + 183.
    EXPECT_EQ(label->GetOpacity(), 183);
    EXPECT_EQ(label->GetForegroundColor().GetR8G8B8A8(), 0x00010203u);
    EXPECT_NEAR(label->GetRotation(), 5.30580f, 1e-3f);
    std::vector<std::string> const warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "HUD : Action still running after 1024 finishing steps : stopped");
}

// An action finished by another's command, while it was running, stays in
// the running list until the next frame, as a deferred stop.
TEST_F(HUDTrees, AnActionFinishedByAnotherStopsAtTheNextFrame)
{
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    std::vector<HUDAction *> const chain = ChainOfFinishes(tree, label, 3, false);
    ASSERT_TRUE(tree->CallAction(chain[1]));
    tree->FinishAction(chain[0], false);
    EXPECT_EQ(label->GetOpacity(), 2);
    EXPECT_TRUE(tree->IsActionRunning(chain[1]));
    EXPECT_FALSE(tree->IsActionRunning(chain[2]));
    tree->RunOneFrame(0.02f);
    EXPECT_FALSE(tree->IsActionRunning(chain[1]));
}

// With no memory to keep its step waiting, a FinishAction command only
// stops the action it names (at the next frame, as a deferred stop), with
// one warning, and the rest of the step runs: the second action sets no
// opacity of its own and runs no more after the frame.
TEST_F(HUDTrees, AFinishWithoutMemoryToWaitOnlyStopsTheActionItNames)
{
    HUDElement *label = tree->CreateElement(HUDElement::kTypeLabel);
    std::vector<HUDAction *> const chain = ChainOfFinishes(tree, label, 3, false);
    ASSERT_TRUE(tree->CallAction(chain[1]));
    Memory::FailAllocations(1);
    tree->FinishAction(chain[0], false);
    Memory::FailAllocations(0);
    std::vector<std::string> const warnings = Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "HUD : Could not finish an action : no memory left");
    EXPECT_EQ(label->GetOpacity(), 0);
    EXPECT_EQ(label->GetForegroundColor().GetR8G8B8A8(), 0x00010203u);
    tree->RunOneFrame(0.02f);
    EXPECT_FALSE(tree->HasActionRunning());
    EXPECT_EQ(label->GetOpacity(), 0);
}

// A template whose components each name the one before as their parent:
// the instance nests them all, is sorted by z-order through every level
// and is destroyed by its prefix.
class HUDDeepTemplates : public Tovarin::EngineCore::HUDTemplateTest::TemplateFiles
{
};

TEST_F(HUDDeepTemplates, ATemplateNestingEveryComponentInTheLastIsInstancedAndDestroyed)
{
    HUDTree *tree = nullptr;
    ASSERT_NE(Memory::New(tree), nullptr);
    auto *tmpl = static_cast<HUDTemplate *>(pFactory->CreateTemporaryResource(Resource::kTypeHUDTemplate));
    ASSERT_NE(tmpl, nullptr);
    char name[16];
    for (uint32_t i = 0; i < kLevels; ++i) {
        std::snprintf(name, sizeof(name), "c%05u", i);
        HUDTemplate::ElementDesc *desc = tmpl->CreateElement(String(name), HUDElement::kTypeContainer);
        ASSERT_NE(desc, nullptr);
        desc->vSize = Vector2(2.0f, 2.0f);
        desc->SetVisible(true);
        desc->iOpacity = 255;
        if (i > 0) {
            std::snprintf(name, sizeof(name), "c%05u", i - 1);
            desc->sParentName = String(name);
        }
    }
    RunOnSmallStack([&] {
        ASSERT_TRUE(tree->InstanciateTemplate(tmpl, "deep"));
        std::snprintf(name, sizeof(name), "deep.c%05u", kLevels - 1);
        HUDElement *deepest = tree->GetElementFromTag(name);
        ASSERT_NE(deepest, nullptr);
        EXPECT_EQ(Depth(deepest), kLevels - 1);
        EXPECT_EQ(tree->GetTopLevelElementCount(), 1u);
        tree->DestroyTemplateInstance("deep");
        EXPECT_EQ(tree->GetElementCount(), 0u);
    });
    tmpl->Release();
    tree->Release();
}
