/*
 * Checks how HUD trees are tied to a game: two players get separate trees that point back to their
 * owners, and the current player's tree is empty once Run returns. The place of the HUD step
 * within a frame is read from the step names that TakeSteps returns.
 */
#include "HUDTestSupport.h"
#include "kernel/GamePlayer.h"
#include "kernel/GameTestSupport.h"

#include <algorithm>

using namespace Tovarin::EngineCore;

namespace {

using HUDGame = KernelTest::GameFixture;

// CallAction refuses an action with nothing in it, so two bytes are written to make this one
// callable.
HUDAction *RunnableAction(HUDTree *tree)
{
    HUDAction *action = tree->CreateAction();
    action->Write_uint8(1);
    action->Write_uint8(255);
    return action;
}

} // namespace

TEST_F(HUDGame, EveryUserHasATreeThatTheGameFrameRunsAfterTheScene)
{
    ASSERT_TRUE(game->Run());
    GamePlayer *user = game->GetCurrentPlayer();
    ASSERT_NE(user, nullptr);
    HUDTree *tree = user->GetHUDTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetPlayer(), user);
    GamePlayer *second = game->CreatePlayer(Game::kAnyPlayerID, 0, 0);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second->GetHUDTree(), nullptr);
    EXPECT_NE(second->GetHUDTree(), tree);
    EXPECT_EQ(second->GetHUDTree()->GetPlayer(), second);

    // A timer that ticks every frame calls its action during the frame's
    // HUD step; the action first runs in the frame after.
    HUDAction *action = RunnableAction(tree);
    HUDTimer *timer = tree->CreateTimer();
    // With a period of 0 a frame of any length makes the timer tick.
    timer->SetTickTime(0.0f);
    timer->SetOnTickAction(action);
    timer->Start();
    // The result is dropped on purpose: the searches below should see the steps of the next frame
    // alone.
    TakeSteps();
    ASSERT_TRUE(game->RunOneFrame());
    EXPECT_TRUE(tree->IsActionRunning(action));
    std::vector<std::string> const steps = TakeSteps();
    auto const input = std::find(steps.begin(), steps.end(), "hud input");
    auto const frame = std::find(steps.begin(), steps.end(), "hud frame");
    // A missing "hud frame" would leave its iterator at the end, and the order check would then
    // pass wrongly.
    ASSERT_NE(input, steps.end());
    ASSERT_NE(frame, steps.end());
    EXPECT_LT(input, frame);
    auto const user_ai = std::find(steps.begin(), steps.end(), "user ai");
    ASSERT_NE(user_ai, steps.end());
    EXPECT_LT(user_ai, frame);

    game->DestroyPlayer(second->GetID());
}

TEST_F(HUDGame, RunningTheGameEmptiesTheUsersTree)
{
    GamePlayer *user = game->CreatePlayer(Game::kAnyPlayerID, 0, 0);
    ASSERT_NE(user, nullptr);
    HUDTree *tree = user->GetHUDTree();
    tree->CreateElement(HUDElement::kTypeLabel, "left over");
    ASSERT_TRUE(game->Run());
    // Fetched anew from the current player, so the check doesn't depend on Run keeping the earlier
    // user or tree.
    HUDTree *running = game->GetCurrentPlayer()->GetHUDTree();
    EXPECT_EQ(running->GetElementCount(), 0u);
    EXPECT_EQ(running->GetElementFromTag("left over"), nullptr);
}
