#include "HUDTestSupport.h"

#include <cstdint>
#include <functional>

using namespace Tovarin::EngineCore;

namespace {

// Scripts grow the HUD's lists one entry at a time: rows, columns and
// selected rows of a list, the children of a container, the components of
// the tree and its running actions. Each reserves ahead, so that growing to
// N entries takes a few blocks rather than one per 1,024 entries. The tests
// count allocations: what one entry costs when its list has room (the live
// blocks it adds), then the entries up to N are made with only that many
// per entry and the growth's blocks allowed; any allocation past them fails.
class HUDContainerGrowth : public HUDTest::HUDTrees
{
protected:
    // Makes entries with `add` (given the entry's number, true when made)
    // from `from` to `count`; the first 1,000 are made freely and entry
    // 1,000, with room in every list, shows the cost of one.
    uint32_t GrowWithin(uint32_t count, uint32_t growthBlocks, std::function<bool(uint32_t)> const &add)
    {
        for (uint32_t i = 0; i < 1000; ++i)
            EXPECT_TRUE(add(i));
        uint32_t const before = Memory::GetAllocCount();
        EXPECT_TRUE(add(1000));
        uint32_t const perEntry = Memory::GetAllocCount() - before;
        uint32_t made = 1001;
        Memory::FailAllocations(0xFFFFFFFF, perEntry * (count - made) + growthBlocks);
        while (made < count && add(made))
            ++made;
        Memory::FailAllocations(0);
        return made;
    }

    HUDElement *NewElement(uint8_t type = HUDElement::kTypeContainer)
    {
        HUDElement *element = tree->CreateElement(type);
        EXPECT_NE(element, nullptr);
        return element;
    }
};

// From the block of 1,024 the doubling goes to 2,048, 4,096, ..., 131,072
// for 100,000 entries: 7 blocks, where the 1,024 step takes 97.
TEST_F(HUDContainerGrowth, ListRowsColumnsAndSelectionsDoubleTheirRoom)
{
    constexpr uint32_t kEntries = 100000;
    HUDElement *list = NewElement(HUDElement::kTypeList);
    EXPECT_EQ(GrowWithin(kEntries, 7, [&](uint32_t) { return list->ListAddItem(String(), nullptr) != ~0u; }),
              kEntries);
    EXPECT_EQ(list->ListGetItemCount(), kEntries);
    EXPECT_EQ(GrowWithin(kEntries, 7, [&](uint32_t row) { return list->ListSelectItemAt(row, true); }),
              kEntries);
    EXPECT_EQ(list->ListGetSelectedItemCount(), kEntries);
    EXPECT_EQ(list->ListGetSelectedItemAt(kEntries - 1), int32_t(kEntries - 1));
    uint32_t const columns = list->ListGetColumnCount();
    EXPECT_EQ(GrowWithin(kEntries, 7, [&](uint32_t) { return list->ListAddColumn() != ~0u; }), kEntries);
    EXPECT_EQ(list->ListGetColumnCount(), columns + kEntries);
}

// Components are made and gathered 10,000 at a time: from the block of
// 1,024, 2,048 to 16,384 is 4 blocks, where the 1,024 step takes 9. A new
// component joins the top-level list and the tree's set of components (a
// key, a value and a live-flag array): 16 blocks. Its children and running actions are
// lists of their own: 4 blocks each.
TEST_F(HUDContainerGrowth, ComponentsChildrenAndRunningActionsDoubleTheirRoom)
{
    constexpr uint32_t kEntries = 10000;
    uint32_t const topLevel = tree->GetTopLevelElementCount();
    EXPECT_EQ(GrowWithin(kEntries, 16,
                         [&](uint32_t) { return tree->CreateElement(HUDElement::kTypeLabel) != nullptr; }),
              kEntries);
    EXPECT_EQ(tree->GetTopLevelElementCount(), topLevel + kEntries);

    HUDElement *container = NewElement();
    std::vector<HUDElement *> children;
    for (uint32_t i = 0; i < kEntries; ++i)
        children.push_back(tree->GetTopLevelElementAt(topLevel + i));
    EXPECT_EQ(GrowWithin(kEntries, 4,
                         [&](uint32_t i) {
                             container->ContainerAddChild(children[i]);
                             return container->GetChildren().GetCount() == i + 1;
                         }),
              kEntries);
    EXPECT_EQ(children.back()->GetParent(), container);

    std::vector<HUDAction *> actions;
    for (uint32_t i = 0; i < kEntries; ++i)
        actions.push_back(CreateRunnableAction());
    EXPECT_EQ(GrowWithin(kEntries, 4, [&](uint32_t i) { return tree->CallAction(actions[i]); }), kEntries);
    EXPECT_TRUE(tree->IsActionRunning(actions.back()));
}

} // namespace

// A container that finds no memory to list a new child leaves it at the top
// level, unparented: were it parented anyway, destroying the container (which
// destroys only what it lists) would leave the child pointing at freed memory.
TEST_F(HUDContainerGrowth, AChildTheContainerHasNoMemoryToListStaysAtTheTopLevel)
{
    HUDElement *container = NewElement();
    HUDElement *label = NewElement(HUDElement::kTypeLabel);
    uint32_t const topLevel = tree->GetTopLevelElementCount();
    Memory::FailAllocations(1);
    container->ContainerAddChild(label);
    Memory::FailAllocations(0);
    EXPECT_EQ(label->GetParent(), nullptr);
    EXPECT_EQ(container->GetChildren().GetCount(), 0u);
    EXPECT_EQ(tree->GetTopLevelElementCount(), topLevel);
    tree->DestroyElement(container);
    ASSERT_TRUE(tree->IsElementValid(label));
    EXPECT_EQ(label->GetParent(), nullptr);
    // With memory again it joins as usual.
    HUDElement *other = NewElement();
    other->ContainerAddChild(label);
    EXPECT_EQ(label->GetParent(), other);
    EXPECT_EQ(tree->GetTopLevelElementCount(), topLevel - 1);
}
