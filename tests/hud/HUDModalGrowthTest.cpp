#include "HUDTestSupport.h"

#include "foundation/Array.h"

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

using HUDModalGrowth = HUDTest::HUDTrees;

// n components enter modal loops one after another and leave them, the
// innermost first. Were each entry to check the stack by a walk, the i-th
// would look at the i already there (n(n - 1) / 2 in all), and each leave
// that searched the stack would look at all of it (n(n + 1) / 2): n * n,
// 10,000 for 100 and 40,000 for 200. Each component knowing its place in
// the stack, neither looks at another entry nor moves one.
TEST_F(HUDModalGrowth, EnteringAndLeavingModalLoopsLooksAtNoOtherEntry)
{
    for (uint32_t const n : {100u, 200u}) {
        SCOPED_TRACE(n);
        std::vector<HUDElement *> made;
        for (uint32_t i = 0; i < n; ++i) {
            made.push_back(tree->CreateElement(HUDElement::kTypeContainer));
            ASSERT_NE(made.back(), nullptr);
        }
        uint64_t const before = ArrayWork::Get();
        for (HUDElement *element : made)
            ASSERT_TRUE(tree->EnterModalLoop(element));
        ASSERT_EQ(tree->GetModalElementCount(), n);
        EXPECT_EQ(tree->GetActiveModalElement(), made.back());
        for (uint32_t i = n; i-- > 0;) {
            EXPECT_EQ(tree->GetActiveModalElement(), made[i]);
            EXPECT_TRUE(tree->LeaveModalLoop(made[i]));
        }
        EXPECT_EQ(ArrayWork::Get() - before, 0u);
        EXPECT_EQ(tree->GetActiveModalElement(), nullptr);
        for (HUDElement *element : made)
            tree->DestroyElement(element);
    }
}

// The stack keeps its order through entries refused, leaves from the middle
// and components destroyed while in it.
TEST_F(HUDModalGrowth, TheInnermostLoopIsTheLastEnteredThatIsLeft)
{
    std::vector<HUDElement *> c;
    for (int i = 0; i < 5; ++i)
        c.push_back(tree->CreateElement(HUDElement::kTypeContainer));
    for (HUDElement *element : c)
        ASSERT_TRUE(tree->EnterModalLoop(element));
    EXPECT_FALSE(tree->EnterModalLoop(c[2]));
    EXPECT_EQ(tree->GetModalElementCount(), 5u);
    tree->LeaveModalLoop(c[1]);
    tree->LeaveModalLoop(c[1]);
    EXPECT_EQ(tree->GetModalElementCount(), 4u);
    EXPECT_EQ(tree->GetActiveModalElement(), c[4]);
    tree->DestroyElement(c[4]);
    EXPECT_EQ(tree->GetActiveModalElement(), c[3]);
    tree->LeaveModalLoop(c[3]);
    EXPECT_EQ(tree->GetActiveModalElement(), c[2]);
    // Entered again, a component left goes innermost.
    ASSERT_TRUE(tree->EnterModalLoop(c[1]));
    EXPECT_EQ(tree->GetActiveModalElement(), c[1]);
    EXPECT_EQ(tree->GetModalElementCount(), 3u);
    tree->LeaveModalLoop(c[1]);
    tree->LeaveModalLoop(c[2]);
    EXPECT_EQ(tree->GetActiveModalElement(), c[0]);
    tree->LeaveModalLoop(c[0]);
    EXPECT_EQ(tree->GetActiveModalElement(), nullptr);
    EXPECT_EQ(tree->GetModalElementCount(), 0u);
}

} // namespace
