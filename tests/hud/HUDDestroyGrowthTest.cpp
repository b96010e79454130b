#include "HUDTestSupport.h"

#include "foundation/Array.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

// Scripts make components, actions and timers one at a time and destroy
// them one at a time, to any number. The tests count the array work of the
// destructions (entries that shifts moved and searches looked at, and the
// entries moved when holes are closed) at two sizes. Entries that leave
// their tables and lists leave holes, closed once they outnumber the
// entries: each closing moves fewer entries than the holes made since the
// one before, so n removals from one table move fewer than n entries,
// whatever their order. Where each removal searched its list or moved every
// entry after it, n of them cost about n x n / 2.
class HUDDestroyGrowth : public HUDTest::HUDTrees
{
protected:
    static std::string Tag(char const *kind, uint32_t i)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%s%06u", kind, i);
        return text;
    }
};

// A component destroyed leaves the component set, both sides of the tag
// table and its sibling list (the top level or its container's children):
// four tables, so n components cost fewer than 4n, in the order made, last
// first or as children of one container alike. Halfway, the tree still
// gives the sibling order, the tags and the set's count.
TEST_F(HUDDestroyGrowth, ComponentsDestroyedOneAtATimeMoveEachEntryAFewTimes)
{
    enum Order
    {
        kMadeOrder,
        kLastFirst,
        kChildrenMadeOrder
    };
    for (Order order : {kMadeOrder, kLastFirst, kChildrenMadeOrder}) {
        for (uint32_t count : {1000u, 4000u}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", " << count << " components");
            HUDElement *container =
                order == kChildrenMadeOrder ? tree->CreateElement(HUDElement::kTypeContainer) : nullptr;
            std::vector<HUDElement *> made;
            for (uint32_t i = 0; i < count; ++i) {
                made.push_back(tree->CreateElement(HUDElement::kTypeLabel, Tag("label", i).c_str()));
                ASSERT_NE(made.back(), nullptr);
                if (container != nullptr)
                    container->ContainerAddChild(made.back());
            }
            auto siblingCount = [&] {
                return container != nullptr ? container->ContainerGetChildCount()
                                            : tree->GetTopLevelElementCount();
            };
            auto siblingAt = [&](uint32_t i) {
                return container != nullptr ? container->ContainerGetChildAt(i)
                                            : tree->GetTopLevelElementAt(i);
            };
            uint32_t const others = container != nullptr ? 1 : 0;
            uint64_t work = 0;
            for (uint32_t step = 0; step < count; ++step) {
                uint32_t const i = order == kLastFirst ? count - 1 - step : step;
                if (step == count / 2) {
                    uint32_t const left = count - step;
                    // The first and last left, in the order made.
                    uint32_t const first = order == kLastFirst ? 0 : step;
                    ASSERT_EQ(siblingCount(), left);
                    EXPECT_EQ(siblingAt(0), made[first]);
                    EXPECT_EQ(siblingAt(left / 2), made[first + left / 2]);
                    EXPECT_EQ(siblingAt(left - 1), made[first + left - 1]);
                    EXPECT_EQ(siblingAt(left), nullptr);
                    EXPECT_EQ(tree->GetElementCount(), left + others);
                    EXPECT_EQ(tree->GetElementFromTag(Tag("label", first + 1).c_str()), made[first + 1]);
                    EXPECT_STREQ(tree->GetElementTag(made[first + left - 1]),
                                 Tag("label", first + left - 1).c_str());
                    EXPECT_EQ(
                        tree->GetElementFromTag(Tag("label", order == kLastFirst ? count - 1 : 0).c_str()),
                        nullptr);
                }
                uint64_t const before = ArrayWork::Get();
                tree->DestroyElement(made[i]);
                work += ArrayWork::Get() - before;
            }
            EXPECT_LT(work, 4u * count);
            EXPECT_EQ(siblingCount(), 0u);
            EXPECT_EQ(tree->GetElementCount(), others);
            tree->DestroyElement(container);
        }
    }
}

// A component that joins its siblings, or changes z-order, among holes left
// by siblings gone, takes its place among the siblings left: a raised one
// first among its new equals, a lowered one last.
TEST_F(HUDDestroyGrowth, ZOrderPlacesAmongHolesAsAmongSiblings)
{
    std::vector<HUDElement *> made;
    for (uint32_t i = 0; i < 8; ++i)
        made.push_back(tree->CreateElement(HUDElement::kTypeLabel));
    // z-orders 10, 10, 20, 20, 30, 30, 40, 40; then 1, 3 and 5 go.
    for (uint32_t i = 0; i < 8; ++i)
        made[i]->SetZOrder(uint8_t(10 + 10 * (i / 2)));
    for (uint32_t i : {1u, 3u, 5u})
        tree->DestroyElement(made[i]);
    // Left: 0 (10), 2 (20), 4 (30), 6 (40), 7 (40).
    made[6]->SetZOrder(20); // lowered: last among the 20s
    made[0]->SetZOrder(30); // raised: first among the 30s
    HUDElement *late = tree->CreateElement(HUDElement::kTypeLabel);
    late->SetZOrder(25); // lowered from 127 past the 40s and the 30s
    HUDElement *const expected[] = {made[2], made[6], late, made[0], made[4], made[7]};
    ASSERT_EQ(tree->GetTopLevelElementCount(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(tree->GetTopLevelElementAt(i), expected[i]) << i;
}

// Calling an action that runs already is refused without a search of the
// running actions, and stopping them one at a time moves each entry of the
// running list a few times: n refused calls and n stops cost fewer than n
// (fewer than 2n at 1,000 and 4,000 with the stops' own holes), where the
// search of the list alone cost n x n.
TEST_F(HUDDestroyGrowth, RunningActionsAreFoundAndStoppedWithoutASearch)
{
    for (uint32_t count : {1000u, 4000u}) {
        SCOPED_TRACE(count);
        std::vector<HUDAction *> actions;
        for (uint32_t i = 0; i < count; ++i) {
            actions.push_back(CreateRunnableAction());
            ASSERT_TRUE(tree->CallAction(actions.back()));
        }
        uint64_t const before = ArrayWork::Get();
        for (HUDAction *action : actions) {
            EXPECT_FALSE(tree->CallAction(action));
            EXPECT_TRUE(tree->IsActionRunning(action));
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (i == count / 2) {
                EXPECT_TRUE(tree->HasActionRunning());
                EXPECT_FALSE(tree->IsActionRunning(actions[i - 1]));
                EXPECT_TRUE(tree->IsActionRunning(actions[count - 1]));
            }
            tree->StopAction(actions[i], i % 2 == 0);
            if (i % 2 == 0)
                tree->StopAction(actions[i], false);
        }
        EXPECT_LT(ArrayWork::Get() - before, 2u * count);
        EXPECT_FALSE(tree->HasActionRunning());
        for (HUDAction *action : actions)
            tree->DestroyAction(action);
    }
}

// Template instances of a container holding a label and a picture, with a
// timer, destroyed one at a time: each instance's objects are found by
// their tags' common beginning without a walk of every tag, and leave the
// set, both sides of the tag table and the sibling lists. Per instance four
// components' and one timer's worth: fewer than 4 x 3 + 3 = 15 entries each
// (the container's two children leave its list, the container the top
// level; the timer its set and two tag tables).
TEST_F(HUDDestroyGrowth, TemplateInstancesDestroyedOneAtATimeGoEachInAFewSteps)
{
    for (uint32_t count : {500u, 2000u}) {
        SCOPED_TRACE(count);
        for (uint32_t i = 0; i < count; ++i) {
            std::string const prefix = Tag("menu", i) + ".";
            HUDElement *panel = tree->CreateElement(HUDElement::kTypeContainer, (prefix + "Panel").c_str());
            panel->ContainerAddChild(tree->CreateElement(HUDElement::kTypeLabel, (prefix + "Title").c_str()));
            panel->ContainerAddChild(
                tree->CreateElement(HUDElement::kTypePicture, (prefix + "Logo").c_str()));
            ASSERT_NE(tree->CreateTimer((prefix + "Tick").c_str()), nullptr);
        }
        // A tag that only begins like an instance's prefix stays.
        HUDElement *alike = tree->CreateElement(HUDElement::kTypeLabel, (Tag("menu", 0) + "x.Panel").c_str());
        uint64_t const before = ArrayWork::Get();
        for (uint32_t i = 0; i < count; ++i) {
            if (i == count / 2) {
                EXPECT_EQ(tree->GetElementCount(), 3 * (count - i) + 1);
                EXPECT_EQ(tree->GetTimerCount(), count - i);
                EXPECT_NE(tree->GetElementFromTag((Tag("menu", i) + ".Logo").c_str()), nullptr);
                EXPECT_EQ(tree->GetElementFromTag((Tag("menu", i - 1) + ".Logo").c_str()), nullptr);
            }
            tree->DestroyTemplateInstance(Tag("menu", i).c_str());
        }
        EXPECT_LT(ArrayWork::Get() - before, 15u * count);
        EXPECT_EQ(tree->GetElementCount(), 1u);
        EXPECT_EQ(tree->GetTimerCount(), 0u);
        EXPECT_TRUE(tree->IsElementValid(alike));
        tree->DestroyElement(alike);
    }
}

// Actions destroyed one at a time, each named by a timer's tick (and the
// first ten by one button's handler slots), directly or as template
// instances' actions: each empties the slots that name it without a look at
// every component and timer. Per action: the timer's slot emptied (and
// eleven more in all: the button's ten and the default click's one), and
// its share of the action set's closings (fewer than one move per action in
// all); an instance's action also leaves both sides of the tag table
// (fewer than one more each): fewer than 2n + 11 directly and 4n + 11 by
// instances, where the walk of every timer alone cost n x n / 2.
TEST_F(HUDDestroyGrowth, ActionsDestroyedOneAtATimeEmptyOnlyTheSlotsNamingThem)
{
    for (bool byInstance : {false, true}) {
        for (uint32_t count : {1000u, 4000u}) {
            SCOPED_TRACE(testing::Message() << (byInstance ? "by instance, " : "directly, ") << count);
            std::vector<HUDAction *> actions;
            std::vector<HUDTimer *> timers;
            for (uint32_t i = 0; i < count; ++i) {
                std::string const prefix = Tag("menu", i) + ".";
                actions.push_back(tree->CreateAction(byInstance ? (prefix + "Blink").c_str() : nullptr));
                timers.push_back(tree->CreateTimer());
                ASSERT_NE(timers.back(), nullptr);
                timers.back()->SetOnTickAction(actions.back());
            }
            HUDElement *button = tree->CreateElement(HUDElement::kTypeButton);
            for (uint8_t which = 0; which < HUDElement::kEventHandlerCount; ++which)
                button->SetEventHandler(which, actions[which]);
            button->ButtonSetOnClickAction(actions[8]);
            button->ButtonSetOnClickedAction(actions[9]);
            // A slot that names another action, or none, is left alone.
            HUDAction *kept = tree->CreateAction();
            HUDElement *other = tree->CreateElement(HUDElement::kTypeButton);
            other->ButtonSetOnClickAction(kept);
            tree->SetDefaultOnClickAction(actions[count - 1]);
            tree->SetDefaultOnClickedAction(kept);
            uint64_t work = 0;
            for (uint32_t i = 0; i < count; ++i) {
                if (i == count / 2) {
                    EXPECT_EQ(timers[i - 1]->GetOnTickAction(), nullptr);
                    EXPECT_EQ(timers[i]->GetOnTickAction(), actions[i]);
                    EXPECT_EQ(timers[count - 1]->GetOnTickAction(), actions[count - 1]);
                    for (uint8_t which = 0; which < HUDElement::kEventHandlerCount; ++which)
                        EXPECT_EQ(button->GetEventHandler(which), nullptr) << int(which);
                    EXPECT_EQ(button->ButtonGetOnClickAction(), nullptr);
                    EXPECT_EQ(button->ButtonGetOnClickedAction(), nullptr);
                    EXPECT_EQ(tree->GetDefaultOnClickAction(), actions[count - 1]);
                }
                uint64_t const before = ArrayWork::Get();
                if (byInstance)
                    tree->DestroyTemplateInstance(Tag("menu", i).c_str());
                else
                    tree->DestroyAction(actions[i]);
                work += ArrayWork::Get() - before;
            }
            EXPECT_LT(work, (byInstance ? 4u : 2u) * count + 11);
            EXPECT_EQ(tree->GetActionCount(), 1u);
            EXPECT_EQ(timers[count - 1]->GetOnTickAction(), nullptr);
            EXPECT_EQ(tree->GetDefaultOnClickAction(), nullptr);
            EXPECT_EQ(tree->GetDefaultOnClickedAction(), kept);
            EXPECT_EQ(other->ButtonGetOnClickAction(), kept);
            // The slots that name an action leave its list with their owner.
            tree->DestroyElement(other);
            tree->DestroyAction(kept);
            EXPECT_EQ(tree->GetDefaultOnClickedAction(), nullptr);
            tree->DestroyElement(button);
            for (HUDTimer *timer : timers)
                tree->DestroyTimer(timer);
        }
    }
}

} // namespace
