// A component handing its children over to the tree's destruction list:
// either all of them go, in the order they are to be destroyed, or, when
// memory runs out on the way, none of them and the component holds them as
// before.
#include "HUDTestSupport.h"

#include "foundation/Array.h"
#include "foundation/Memory.h"
#include "foundation/String.h"
#include "hud/HUDElement.h"
#include "hud/HUDTree.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tovarin::EngineCore;

namespace {

class HUDTakeChildren : public HUDTest::HUDTrees
{
};

} // namespace

// A list of two rows, its first row holding cells in columns 0 and 1 and its
// second one in column 0, and two children of its own outside the rows. The
// list handed to the call already holds another component and has no room
// left, so that taking the children has to grow it: every allocation from
// the `after`-th on fails, for each `after` until the call goes through.
TEST_F(HUDTakeChildren, AllGoInDestructionOrderOrNoneWhenMemoryRunsOut)
{
    // A component without children hands over nothing and needs no memory
    // to do so.
    HUDElement *lone = tree->CreateElement(HUDElement::kTypeContainer);
    Array<HUDElement *> none;
    Memory::FailAllocations(1000000, 0);
    EXPECT_TRUE(lone->TakeChildren(none));
    Memory::FailAllocations(0);
    EXPECT_TRUE(none.IsEmpty());
    tree->Reset();

    uint32_t refused = 0;
    bool taken = false;
    for (uint32_t after = 0; !taken && after < 32; ++after) {
        SCOPED_TRACE(after);
        HUDElement *kept = tree->CreateElement(HUDElement::kTypeLabel);
        HUDElement *list = tree->CreateElement(HUDElement::kTypeList);
        ASSERT_EQ(list->ListAddItem(String("first"), nullptr), 0u);
        ASSERT_EQ(list->ListAddItem(String("second"), nullptr), 1u);
        HUDElement *cell00 = tree->CreateElement(HUDElement::kTypeButton);
        HUDElement *cell01 = tree->CreateElement(HUDElement::kTypeButton);
        HUDElement *cell10 = tree->CreateElement(HUDElement::kTypeButton);
        list->ListSetItemChildAt(0, 0, cell00);
        list->ListSetItemChildAt(0, 1, cell01);
        list->ListSetItemChildAt(1, 0, cell10);
        HUDElement *loose0 = tree->CreateElement(HUDElement::kTypeLabel);
        HUDElement *loose1 = tree->CreateElement(HUDElement::kTypeLabel);
        list->ContainerAddChild(loose0);
        list->ContainerAddChild(loose1);
        ASSERT_EQ(list->ContainerGetChildCount(), 5u);
        Array<HUDElement *> out;
        ASSERT_NE(out.Add(kept), Array<HUDElement *>::kInvalidIndex);
        out.FreeExtra();

        // Whether the list still holds its children, in its rows and
        // outside them, or none at all.
        auto held = [&](bool all) {
            EXPECT_EQ(list->ContainerGetChildCount(), all ? 5u : 0u);
            for (HUDElement *child : {cell00, cell01, cell10, loose0, loose1})
                EXPECT_EQ(child->GetParent(), all ? list : nullptr);
            EXPECT_EQ(list->ListGetItemChildAt(0, 0), all ? cell00 : nullptr);
            EXPECT_EQ(list->ListGetItemChildAt(0, 1), all ? cell01 : nullptr);
            EXPECT_EQ(list->ListGetItemChildAt(1, 0), all ? cell10 : nullptr);
        };

        Memory::FailAllocations(1000000, after);
        taken = list->TakeChildren(out);
        Memory::FailAllocations(0);

        if (taken) {
            // Popped from the end: the last row's cells first, each row's
            // columns in order, then the other children, the last one first.
            std::vector<HUDElement *> const expected = {kept, loose0, loose1, cell01, cell00, cell10};
            ASSERT_EQ(out.GetCount(), expected.size());
            for (uint32_t i = 0; i < out.GetCount(); ++i)
                EXPECT_EQ(out[i], expected[i]) << i;
            held(false);
        } else {
            ++refused;
            ASSERT_EQ(out.GetCount(), 1u);
            EXPECT_EQ(out[0], kept);
            held(true);
            // Still whole, the list takes its children along when it goes.
            tree->DestroyElement(list);
            EXPECT_EQ(tree->GetElementCount(), 1u);
            EXPECT_TRUE(tree->CheckValidity());
        }
        tree->Reset();
    }
    EXPECT_TRUE(taken);
    // The cells are gathered into a list of their own before any child is
    // handed over: more than one refusal means some came while the
    // destruction list was growing, after the cells were set apart.
    EXPECT_GT(refused, 1u);
}
