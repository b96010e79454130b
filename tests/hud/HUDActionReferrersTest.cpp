// The handler slots that name an action: destroying it empties each of them,
// one step of array work apiece, without a look at the slots naming others.
#include "HUDTestSupport.h"

#include "foundation/Array.h"
#include "hud/HUDAction.h"
#include "hud/HUDTimer.h"
#include "hud/HUDTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Tovarin::EngineCore;

namespace {

class HUDActionReferrers : public HUDTest::HUDTrees
{
};

} // namespace

// The only action of the tree, named by the tick of 1 or of 4 timers, with
// 3 more timers naming none: destroyed, it leaves every slot that named it
// empty and the others as they were, and named 4 times it costs 3 steps
// more than named once, all else being the same.
TEST_F(HUDActionReferrers, EachSlotNamingADestroyedActionIsOneStep)
{
    uint64_t work[2] = {};
    uint32_t const naming[2] = {1, 4};
    for (uint32_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(naming[c]);
        HUDAction *action = tree->CreateAction();
        ASSERT_NE(action, nullptr);
        std::vector<HUDTimer *> timers;
        for (uint32_t i = 0; i < naming[c] + 3; ++i) {
            timers.push_back(tree->CreateTimer());
            ASSERT_NE(timers.back(), nullptr);
            if (i < naming[c])
                timers.back()->SetOnTickAction(action);
        }
        uint64_t const before = ArrayWork::Get();
        tree->DestroyAction(action);
        work[c] = ArrayWork::Get() - before;
        for (HUDTimer *timer : timers)
            EXPECT_EQ(timer->GetOnTickAction(), nullptr);
        tree->Reset();
    }
    EXPECT_EQ(work[1] - work[0], 3u);
}
